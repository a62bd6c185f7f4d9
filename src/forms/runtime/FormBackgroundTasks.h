#pragma once
// Background work of form windows: each task runs on a worker thread of its own, from plain data taken on
// the run thread (see language/run/DetachedCall.h), and only posts its completion event to its window. The
// run's slot keeps the workers; the run's end stops them through the run's stop flag and joins them.

#include "forms/runtime/FormWindowState.h"
#include "language/run/DetachedCall.h"
#include "language/run/RunPipeline.h"
#include "language/tree/RunState.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tolvarine {

class FormBackgroundTasksSlot : public RunSlot {
public:
    static constexpr RunSlotKind kKind = RunSlotKind::backgroundTasks;
    ~FormBackgroundTasksSlot() override { tearDown(); }

    // Starts `work` on a worker; its result (or "[ERROR] " and the error's text) is posted to `window` as
    // the "BackgroundComplete" event under `key`. A stop ends the worker without an event.
    void start(DetachedFunction work, std::shared_ptr<std::atomic<bool>> stop,
               std::weak_ptr<FormWindowState> window, std::string key);
    // Sets the stop flag every worker polls and joins them all.
    void tearDown() override;

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> finished;
        std::unique_ptr<RunThread> thread;
    };
    std::shared_ptr<std::atomic<bool>> stop;
    std::vector<Worker> workers;
};

// The completion event of a background task.
FormEvent backgroundCompletion(const std::string& key, FormValue value);

} // namespace tolvarine
