#pragma once
// The modal panels in which the user picks a file to open, a place to save or a folder
// (FileAndFolder.ChooseFile and ChooseFolder). A GUI host installs a handler that shows them as file
// dialogs on its main thread; tests install one that answers at once. Without a handler every panel
// counts as cancelled, so a program run without a window never waits for one.

#include "language/RunHost.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvarine {

// Shows the panel and waits for the user; called on the run thread. Gives the chosen file-system path,
// or none when the user cancelled.
using FilePanelHandler = std::function<std::optional<std::string>(const FilePanelRequest& request)>;

// Installs the process-wide handler (an empty one restores the headless answer: cancelled).
void setFilePanelHandler(FilePanelHandler handler);
// Runs the installed handler, or answers "cancelled" without one.
std::optional<std::string> runFilePanel(const FilePanelRequest& request);

} // namespace tolvarine
