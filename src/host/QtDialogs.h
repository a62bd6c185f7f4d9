#pragma once
// The dialogs a program run can ask a Qt host for: the file panels of FileAndFolder.ChooseFile and
// ChooseFolder, and the input dialog Console.ReadLine falls back on without a console. Both run on the
// GUI thread and need an application with widgets (QApplication); without one they answer "cancelled",
// as a headless host does.

#include "language/tree/RunHost.h"

#include <optional>
#include <string>

namespace tolvarine {

// A modal file dialog for the request; the chosen path, or nothing when the user cancelled.
std::optional<std::string> showFilePanel(const FilePanelRequest& request);

// A modal alert titled "Tolvarine" with the prompt, a text field and the buttons "OK" and "Cancel"; the
// field's text for OK, nothing for Cancel.
std::optional<std::string> showInputDialog(const std::string& prompt);

} // namespace tolvarine
