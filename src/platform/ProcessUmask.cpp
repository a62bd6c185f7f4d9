#include "platform/ProcessUmask.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace tolvarine {

mode_t processUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask & 0777);
    }
    // Kernels before 4.7 do not show it: the only other way left.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace tolvarine
