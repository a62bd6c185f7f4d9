/*
 * Finds the module plugin, from the environment or beside the executable, and resolves exported
 * symbols from libraries in the plugin's folder, so overriding the plugin's path redirects those
 * lookups too.
 */
#include "platform/PluginFiles.h"

#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <dlfcn.h>

namespace tolvarine {

std::filesystem::path modulePluginPath() {
    if (const char* path = std::getenv("TOLVARINE_MODULE_PLUGIN"); path && *path) return path;
    return besideProgram(TOLVARINE_MODULE_PLUGIN_PATH);
}

void* pluginLibraryEntry(const char* fileName, const char* entryName, std::string* error) {
    const std::filesystem::path path = modulePluginPath().parent_path() / fileName;
    // Loading the same file again returns the handle of the first load.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, entryName) : nullptr;
    if (!entry && error) {
        // One dlerror call covers both cases, since it describes whichever of dlopen and dlsym
        // failed last.
        const char* reason = dlerror();
        *error = "Cannot load the library '" + path.string() + "': " + (reason ? reason : "unknown error");
    }
    return entry;
}

} // namespace tolvarine
