#pragma once
// The desktop's trash (the freedesktop.org layout): a file or folder goes into the trash of its own
// volume, with the record the file manager needs to put it back. The home trash under the user's data
// folder serves files on its volume; a file on another volume goes to that volume's top folder trash
// (".Trash/<uid>" when the administrator made ".Trash" sticky, else ".Trash-<uid>"). Nothing is ever
// written anywhere else: when no trash of the file's volume can be used, nothing moves and the caller
// decides what to do.

#include <QString>

namespace tolvarine {

struct TrashOutcome {
    enum class Kind { moved, noTrash, failed };
    Kind kind = Kind::failed;
    QString error;     // why, when not moved
    QString trashedAs; // where the entry now lies, when moved
};

// `dataHome` empty: XDG_DATA_HOME when it names an absolute folder, else ~/.local/share.
TrashOutcome moveToDesktopTrash(const QString& path, const QString& dataHome = QString());

} // namespace tolvarine
