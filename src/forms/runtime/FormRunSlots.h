#pragma once
// The state a run keeps for its form windows, in the run's slots: the registered windows with the event
// hub, and the timers. Each is torn down when the run ends, windows first. The
// tables here are used on the run thread only; other threads reach a window through its FormWindowState
// and the hub.

#include "forms/model/FormStyleSheet.h"
#include "forms/runtime/FormEventHub.h"
#include "forms/runtime/FormTimerService.h"
#include "forms/runtime/FormWindowState.h"
#include "language/tree/RunState.h"
#include "language/values/MainThread.h"
#include "language/values/Value.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvarine {

class FormWindowsSlot : public RunSlot {
public:
    static constexpr RunSlotKind kKind = RunSlotKind::formWindows;
    struct Entry {
        std::shared_ptr<FormWindowState> state;
        InstanceRef window; // keeps the window object while it is shown
        bool closing = false;
    };

    std::shared_ptr<FormEventHub> hub = std::make_shared<FormEventHub>();
    MainThreadDispatcher* mainThread = nullptr;
    std::map<FormWindowId, Entry> windows;
    bool isRunning = false;
    // The run's named text styles, read from the host's style text when the first window is built.
    std::shared_ptr<const FormStyleSheet> styles;
    // The control values of windows at the moment they closed, for the Show that waits for them.
    std::map<FormWindowId, std::vector<FormCollectedValue>> closedValues;
    // Tables handed to the program, by window and name: the rows they were made from and the script value,
    // so that an unchanged table is handed over again without copying it.
    std::map<std::pair<FormWindowId, std::string>,
             std::pair<std::shared_ptr<const FormTableRows>, TolvarineValue>>
        tableValues;
    // The window titles and control names a GetControl found no control for, each warned of once a run.
    std::set<std::pair<std::string, std::string>> missingControlsWarned;

    // Closes every window without running handlers (the run is over or stopping).
    void closeAll();
    void tearDown() override { closeAll(); }
};

class FormTimersSlot : public RunSlot {
public:
    static constexpr RunSlotKind kKind = RunSlotKind::timers;
    struct Timer {
        std::uint64_t id = 0;
        // Set while a tick of this timer waits in the hub: ticks merge, at most one pending per timer.
        std::shared_ptr<std::atomic<bool>> pending;
    };
    FormTimerService service;
    std::map<std::pair<FormWindowId, std::string>, Timer> timers;

    void cancel(FormWindowId window, const std::string& name);
    void cancelWindow(FormWindowId window);
    // The tick of this timer was taken from the hub.
    void taken(FormWindowId window, const std::string& name);
    void tearDown() override;
};

} // namespace tolvarine
