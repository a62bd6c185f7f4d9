#pragma once
// The narrow interface between the headless host and its module plugin (tolvarine-modules.so): the
// modules marked PLUGIN in StandardModuleList.h, the form runtime and Qt. The host binds no Qt library at
// start; it loads the plugin when a program first calls one of those modules, and the plugin then makes
// the Qt application on the host's main thread. The plugin resolves the language and the bound modules
// from the host's own executable, so there is one copy of each in the process.

#include <string>

namespace tolvarine {

class Interpreter;
class MainThreadDispatcher;

// The Qt application of a host that makes it on demand. Made, run and finished on the main thread.
class GuiSession {
public:
    virtual ~GuiSession() = default;
    // The dispatcher of the application's thread (the thread that made the session).
    virtual MainThreadDispatcher* dispatcher() = 0;
    // Main thread: runs the event loop until quit() is called.
    virtual void exec() = 0;
    // Any thread: ends the event loop (at once when it is running, else when it starts).
    virtual void quit() = 0;
    // Main thread, after the loop: delivers the events still queued.
    virtual void finish() = 0;
};

struct ModulePluginApi {
    // Registers the plugin's modules in their fixed order (each binds its global name).
    void (*registerModules)(Interpreter& interpreter);
    // Main thread: makes the Qt application, with widgets or GUI-only. `argc` and `argv` must outlive it.
    GuiSession* (*makeGuiSession)(int& argc, char** argv, bool widgets);
};

// The plugin, loaded once per process (any thread). Looked for next to the executable (the relative
// place the build and the install share), or at TOLVARINE_MODULE_PLUGIN when that is set; an executable
// that links the plugin's code itself (tolvarine_module_plugin_linked) uses that. nullptr when it
// cannot be loaded; `error` then says which file was tried and why.
const ModulePluginApi* loadModulePlugin(std::string* error);

} // namespace tolvarine

// The plugin's one exported symbol.
extern "C" const tolvarine::ModulePluginApi* tolvarineModulePlugin();
