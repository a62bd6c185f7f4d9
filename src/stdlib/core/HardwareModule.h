#pragma once
// Hardware: facts about the machine (processor, memory, battery, disks, uptime, thermal state, model,
// displays), read from the kernel's /proc and /sys trees (where the host's settings hardwareProcRoot and
// hardwareSysRoot say), statvfs and the GUI's screens.

namespace tolvarine {

class Interpreter;

void registerHardwareModule(Interpreter& interpreter);

} // namespace tolvarine
