#include "stdlib/lazy/ModulePlugin.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <mutex>
#include <system_error>

// Defined when the plugin's code is linked into the executable itself (the module tests): the modules
// are then taken from there, through the same path, and nothing is loaded.
extern "C" const tolvarine::ModulePluginApi* tolvarineModulePlugin() __attribute__((weak));

namespace tolvarine {

namespace {

std::filesystem::path pluginPath() {
    if (const char* path = std::getenv("TOLVARINE_MODULE_PLUGIN"); path && *path) return path;
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (executable.parent_path() / TOLVARINE_MODULE_PLUGIN_PATH).lexically_normal();
}

} // namespace

void* pluginLibraryEntry(const char* fileName, const char* entryName, std::string* error) {
    const std::filesystem::path path = pluginPath().parent_path() / fileName;
    // Loading the same file again returns the handle of the first load.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, entryName) : nullptr;
    if (!entry && error) {
        const char* reason = dlerror();
        *error = "Cannot load the library '" + path.string() + "': " + (reason ? reason : "unknown error");
    }
    return entry;
}

const ModulePluginApi* loadModulePlugin(std::string* error) {
    static std::once_flag once;
    static const ModulePluginApi* api = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        if (tolvarineModulePlugin) {
            api = tolvarineModulePlugin();
            return;
        }
        const std::filesystem::path path = pluginPath();
        // Functions bind on their first call: one program calls few of the plugin's. The build loads the
        // plugin with every symbol bound (LD_BIND_NOW), so one that is missing stops the build instead.
        // RTLD_GLOBAL: the Qt plugins the modules load later resolve against the Qt libraries it brings.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
        if (!handle) {
            const char* reason = dlerror();
            failure = "Cannot load the module plugin '" + path.string() + "': " + (reason ? reason : "unknown error");
            return;
        }
        auto entry = reinterpret_cast<decltype(&tolvarineModulePlugin)>(dlsym(handle, "tolvarineModulePlugin"));
        if (!entry) {
            failure = "The module plugin '" + path.string() + "' lacks its entry point";
            return;
        }
        api = entry();
    });
    if (!api && error) *error = failure;
    return api;
}

} // namespace tolvarine
