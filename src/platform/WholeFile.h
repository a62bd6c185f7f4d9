#pragma once
// A whole file read into memory in one piece, or written from it: program files, imported files, settings
// and data files.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Writes `content` as the whole file, creating or replacing it; no folders are made. The content goes to a
// temporary file beside it that then replaces the file (which keeps its permissions), so that a failed or
// stopped write or close leaves the old content intact; a path naming something other than a
// regular file (a FIFO, a device), or `throughTemporaryFile` false, is written in place. False when a step
// failed, `error` then receiving the reason as an errno value: ECANCELED when `stopRequested` answered true.
// Nothing waits unseen, as for readWholeFile: the file is opened without waiting and written in pieces, a
// pipe or device that takes nothing for now waited on in steps of 50 ms with the stop asked between them; a
// FIFO without a reader is waited for likewise when there is a stop to end the wait (else ENXIO at once).
// The end of a pipe's reader is an error (EPIPE), never a signal that ends the process.
bool writeWholeFile(const std::filesystem::path& path, std::string_view content, bool throughTemporaryFile = true,
                    int* error = nullptr, const std::function<bool()>& stopRequested = {});

// Adds `content` at the end of the existing file (none is created), with the waits and the stop of
// writeWholeFile. False when a step failed, `error` then receiving the reason as an errno value; `opened`,
// when given, tells whether the file opened.
bool appendToFile(const std::filesystem::path& path, std::string_view content, int* error = nullptr,
                  const std::function<bool()>& stopRequested = {}, bool* opened = nullptr);

// Writes what the descriptor (which does not block) takes now, taking it off the front of `pending`. False
// on an error, errno set (EAGAIN and EINTR are none); SIGPIPE is held back on this thread for the write, so
// that a pipe whose reader has gone gives EPIPE and cannot end the process.
bool writeSomeQuietly(int fd, std::string_view& pending);

} // namespace tolvarine
