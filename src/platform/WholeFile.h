#pragma once
// A whole file read into memory in one piece: program files, imported files, settings and data files.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tolvarine {

// The most a read takes past a file's own size: all of a file that has none (a device, a pipe or FIFO, a
// file under /proc) and what a file grew by while it was read. /dev/zero never ends by itself.
inline constexpr std::size_t kLargestUnsizedRead = std::size_t(64) << 20;
// Why a read that went past kLargestUnsizedRead failed, for the modules' error texts.
inline constexpr const char* kUnsizedReadLimitText =
    "a device, pipe or other file without a size is read to at most 64 MB";

// The whole content of a file as bytes, or nothing when it cannot be read (missing, a folder, no access);
// then `error`, when given, receives the reason as an errno value: EFBIG past kLargestUnsizedRead, and
// ECANCELED when `stopRequested` answered true. A regular file is read straight into a text of its size;
// anything else that opens is read on to its end. Nothing waits unseen: a FIFO is opened without waiting
// for a writer and then waited on (for a writer, for its bytes) in steps of 50 ms, and `stopRequested`,
// when given, is asked between steps and between reads.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error = nullptr,
                                         const std::function<bool()>& stopRequested = {});

} // namespace tolvarine
