#pragma once
// The folder of one local personal-data store (calendars, contacts): where it is, its one writer lock,
// and files written whole (a temporary file renamed into place, mode 0600), so a crash or a full disk
// never leaves half a card or half a calendar.

#include "language/tree/RunHost.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

class Interpreter;

// The folder the host's setting names, else `defaultName` in the user's "Tolvarine IDE" data folder.
// Made (mode 0700) when missing; nothing when it cannot be.
std::optional<std::filesystem::path> personalStoreFolder(const Interpreter& interpreter, RunSetting setting,
                                                         std::string_view defaultName, std::string& error);

// Holds the store's writer lock (an flock on ".lock" in the folder) while it lives.
class StoreWriterLock {
public:
    explicit StoreWriterLock(const std::filesystem::path& folder);
    ~StoreWriterLock();
    StoreWriterLock(const StoreWriterLock&) = delete;
    StoreWriterLock& operator=(const StoreWriterLock&) = delete;

private:
    int descriptor = -1;
};

// Writes `content` as the whole file through a temporary file beside it, mode 0600. Empty text on
// success, else why not.
std::string writeStoreFile(const std::filesystem::path& path, std::string_view content);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readStoreFile(const std::filesystem::path& path);

} // namespace tolvarine
