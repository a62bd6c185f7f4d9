/*
 * Keeps one process-wide handler behind a mutex and runs a copy of it for each panel request.
 */
#include "stdlib/core/FilePanels.h"

#include <mutex>

namespace tolvarine {

namespace {
std::mutex handlerMutex;
FilePanelHandler& installedHandler() {
    static FilePanelHandler handler;
    return handler;
}
} // namespace

void setFilePanelHandler(FilePanelHandler handler) {
    std::lock_guard lock(handlerMutex);
    installedHandler() = std::move(handler);
}

std::optional<std::string> runFilePanel(const FilePanelRequest& request) {
    FilePanelHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // Copied so that the lock is free while the handler waits for the user.
        handler = installedHandler();
    }
    if (!handler) return std::nullopt;
    return handler(request);
}

} // namespace tolvarine
