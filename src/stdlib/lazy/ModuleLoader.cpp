#include "stdlib/lazy/ModulePlugin.h"

#include "platform/PluginFiles.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <mutex>

// Defined when the plugin's code is linked into the executable itself (the module tests): the modules
// are then taken from there, through the same path, and nothing is loaded.
extern "C" const tolvarine::ModulePluginApi* tolvarineModulePlugin() __attribute__((weak));

namespace tolvarine {

const ModulePluginApi* loadModulePlugin(std::string* error) {
    static std::once_flag once;
    static const ModulePluginApi* api = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        if (tolvarineModulePlugin) {
            api = tolvarineModulePlugin();
            return;
        }
        const std::filesystem::path path = modulePluginPath();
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
