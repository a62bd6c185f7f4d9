#pragma once
// The standard library of the headless host, every module bound on a program's first look-up of its name
// (stdlib/core/LateModules.h): a module marked BOUND by its registration function; a module marked PLUGIN
// to a stand-in object with its methods (names and arities as the plugin has them, taken from the plugin
// when the host is built). The first call of any of these methods asks the host
// for its GUI thread (a host that makes it on demand makes it then), loads the module plugin, registers
// the plugin's modules and gives each bound object the real methods; that call and every later one run
// the module's own code.

#include <cstddef>
#include <cstdint>

namespace tolvarine {

class Interpreter;

// The same modules in the same order as registerStandardModules.
void registerStandardModulesLazily(Interpreter& interpreter);

// What the plugin's modules offer, written by tolvarine-module-surface when the host is built.
struct LazyMethod {
    const char* name;          // "Show"
    const char* qualifiedName; // "Form.Show", as messages name it
    std::int64_t arity;        // -1: any number
};
struct LazyModule {
    const char* name;
    const LazyMethod* methods;
    std::size_t methodCount;
};
extern const LazyModule kLazyModules[];
extern const std::size_t kLazyModuleCount;

} // namespace tolvarine
