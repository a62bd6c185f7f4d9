#pragma once
// Whether a child a test started (or one that child started) still runs.

#include <fstream>
#include <string>
#include <sys/types.h>

namespace tolvarine::testing {

// A zombie whose parent is gone counts as ended.
inline bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return false;
    return state != "Z" && state != "X";
}

} // namespace tolvarine::testing
