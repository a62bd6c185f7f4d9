#pragma once
// What the desktop does for the IDE's windows outside them: showing a file or folder in the file manager.

#include <QString>

namespace tolvarine::desktop {

// A folder opens in the file manager; a file is shown selected in its folder. The freedesktop file
// manager interface is asked first; without it the folder (of the file) opens with the desktop's
// default handler. The path is handed over as a URL, never through a shell.
void revealInFileManager(const QString& path);

} // namespace tolvarine::desktop
