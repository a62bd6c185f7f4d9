#pragma once
// The private "TApp-<UUID>" folder a package run unpacks into, in the user's temporary folder. It holds
// the decrypted sources, so it must not outlive the run however the process ends:
// - a normal end, a failure or closing the window removes it (the run thread, when the run is over);
// - SIGTERM or SIGHUP (log-out, a closed terminal) removes it on the GUI thread, told by a self-pipe that
//   the signal handler only writes one byte to, and then ends the application;
// - a crash or SIGKILL leaves it: each folder is locked (flock) by the process that made it for as long
//   as that process lives, and the next package run of the user removes every such folder whose lock
//   is free, i.e. whose process is gone: on a thread of its own once that run has started, since such a
//   folder may hold many files.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace tolvarine::unpack_folder {

// A new folder, private to the user, locked and registered for removal on a signal; the empty path and
// the reason when it cannot be made. Any thread.
std::pair<std::filesystem::path, std::string> make();

// Removes the folder and forgets it. Any thread; failures are ignored.
void remove(const std::filesystem::path& folder);

// Removes the "TApp-" folders of this user in the temporary folder whose process is gone, leaving any
// changed in the last `graceSeconds` (a folder another start is making right now). Any thread.
// Returns how many were removed.
int removeStale(int graceSeconds = 10);

// removeStale on a thread of its own, detached: the caller never waits for it, and the process may end
// before it is done (what is left goes at a later start).
void removeStaleInBackground();
// Called on that thread before it looks at any folder (tests hold the removal back with it).
void setStaleRemovalStarting(std::function<void()> hook);
// Waits until no such removal runs (tests that count folders).
void waitForStaleRemovals();

// Removes every folder of this process, at once (the process is about to end without its runs).
void removeAll();

// GUI thread, once a QCoreApplication exists: on SIGTERM or SIGHUP every registered folder is removed
// and the application exits with 128 + the signal. Later calls do nothing.
void removeOnTerminationSignals();

} // namespace tolvarine::unpack_folder
