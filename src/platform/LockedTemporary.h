#pragma once
// The temporaries a whole file is written to beside its destination before it is renamed over it (saves of
// the IDE's files, exported packages): ".<name>.tolvarine-tmp-XXXXXX", locked for as long as their writer
// has them open, so that the ones a crash, a kill or a power cut left behind can be told from the ones
// another running IDE writes, and from the user's own files of a like name.

#include <string>
#include <string_view>

namespace tolvarine {

// A new temporary beside `destination`, open for writing and locked; its path in `name`. -1 and errno when
// none could be made. Closing it (the last descriptor of it) unlocks it.
int makeLockedTemporary(const std::string& destination, std::string& name);

// A file name as makeLockedTemporary makes them (the mark and six letters or digits).
bool isLockedTemporaryName(std::string_view name);

// Removes the temporary at `path` when no process holds it (a regular file, not a link, whose lock is
// free); true when removed.
bool removeUnheldTemporary(const std::string& path);

// Removes the temporaries of `destination` beside it that no process holds. The number removed.
int removeUnheldTemporariesOf(const std::string& destination);

} // namespace tolvarine
