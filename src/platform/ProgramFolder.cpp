/*
 * Joins a relative path to the folder of /proc/self/exe's target, folding dot segments by text
 * alone.
 */
#include "platform/ProgramFolder.h"

#include <system_error>

namespace tolvarine {

std::filesystem::path besideProgram(std::string_view relative) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (executable.parent_path() / relative).lexically_normal();
}

} // namespace tolvarine
