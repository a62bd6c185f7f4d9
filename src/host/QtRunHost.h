#pragma once
// The run host every Qt host starts from: the application's thread as the GUI thread, the Qt file panels
// and input dialog shown there while the run thread waits, and settings kept by key. System.Exit ends
// the run only (RunHost's default); a runtime window overrides programExit to end its process.

#include "host/QtMainThread.h"
#include "language/tree/RunHost.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tolvarine {

class QtRunHost : public RunHost {
public:
    std::optional<std::string> askForLine(const std::string& prompt) override;
    std::optional<std::string> chooseFile(const FilePanelRequest& request) override;
    MainThreadDispatcher* mainThread() override { return &dispatcher; }
    std::optional<std::string> setting(RunSetting which) const override;

    // Any thread: gives a setting a value (nothing: back to its default) for what runs read next.
    void setSetting(RunSetting which, std::optional<std::string> value);

private:
    QtMainThreadDispatcher dispatcher;
    mutable std::mutex settingsMutex;
    std::map<RunSetting, std::string> settings;
};

} // namespace tolvarine
