/*
 * Lets a run thread show the host's dialogs on the GUI thread and wait for their answer, and keeps
 * the settings that runs read behind a mutex.
 */
#include "host/QtRunHost.h"

#include "host/QtDialogs.h"

namespace tolvarine {

std::optional<std::string> QtRunHost::askForLine(const std::string& prompt) {
    std::optional<std::string> answer;
    // The block writes to a local through a reference, which holds because this call waits for it.
    runOnMainAndWait(&dispatcher, [&] { answer = showInputDialog(prompt); });
    return answer;
}

std::optional<std::string> QtRunHost::chooseFile(const FilePanelRequest& request) {
    std::optional<std::string> answer;
    runOnMainAndWait(&dispatcher, [&] { answer = showFilePanel(request); });
    return answer;
}

std::optional<std::string> QtRunHost::setting(RunSetting which) const {
    std::lock_guard lock(settingsMutex);
    auto found = settings.find(which);
    if (found == settings.end()) return std::nullopt;
    // Copies the string while the lock is held, so a later setSetting cannot change it under the
    // caller.
    return found->second;
}

void QtRunHost::setSetting(RunSetting which, std::optional<std::string> value) {
    std::lock_guard lock(settingsMutex);
    if (value)
        settings[which] = std::move(*value);
    else
        settings.erase(which);
}

} // namespace tolvarine
