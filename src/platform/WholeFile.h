#pragma once
// A whole file read into memory in one piece: program files, imported files, settings and data files.

#include <filesystem>
#include <optional>
#include <string>

namespace tolvarine {

// The whole content of a file as bytes, or nothing when it cannot be read (missing, a folder, no access);
// then `error`, when given, receives the reason as an errno value. A regular file is read straight into a
// text of its size; anything else that opens (a pipe, a file under /proc, a file that grows meanwhile) is
// read on to its end.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error = nullptr);

} // namespace tolvarine
