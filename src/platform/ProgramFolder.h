#pragma once
// Files found from the running program's own place. The build tree and the install tree each keep their
// executables in one folder and the files those read at a fixed place relative to it, so a path written
// relative to that folder holds wherever the tree lies.

#include <filesystem>
#include <string_view>

namespace tolvarine {

// `relative`, a path written relative to the folder of the running executable, made whole.
std::filesystem::path besideProgram(std::string_view relative);

} // namespace tolvarine
