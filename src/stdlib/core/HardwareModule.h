#pragma once
// Hardware: facts about the machine (processor, memory, battery, disks, uptime, thermal state, model,
// displays), read from the kernel's /proc and /sys trees, statvfs and the GUI's screens.

#include <filesystem>

namespace tolvarine {

class Interpreter;

void registerHardwareModule(Interpreter& interpreter);

// Where the kernel's facts are read; tests point these at fixture trees.
struct HardwareSources {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
};
void setHardwareSources(HardwareSources sources);

} // namespace tolvarine
