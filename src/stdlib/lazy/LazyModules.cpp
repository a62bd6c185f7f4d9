#include "stdlib/lazy/LazyModules.h"

#include "language/tree/Interpreter.h"
#include "language/tree/RunHost.h"
#include "language/tree/RunState.h"
#include "language/values/Environment.h"
#include "stdlib/core/LateModules.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/StandardModuleList.h"
#include "stdlib/lazy/ModulePlugin.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvarine {

namespace {

// The objects bound in place of the plugin's modules, one set per global scope that registered them (a
// run's background interpreters share its state).
struct PluginModuleSet {
    const Environment* globals = nullptr;
    std::vector<InstanceRef> modules; // by position in kLazyModules
    bool loaded = false;
};

class LazyModulesSlot final : public RunSlot {
public:
    static constexpr RunSlotKind kKind = RunSlotKind::lazyModules;
    void tearDown() override {
        std::lock_guard lock(mutex);
        sets.clear();
    }
    std::mutex mutex;
    std::vector<PluginModuleSet> sets;
};

std::size_t lazyModuleIndex(const char* name) {
    for (std::size_t i = 0; i < kLazyModuleCount; ++i)
        if (std::strcmp(kLazyModules[i].name, name) == 0) return i;
    return kLazyModuleCount;
}

// Loads the plugin and registers its modules in the interpreter's global scope, then hands each bound
// object the real module's methods. The global names keep what they hold (the bound object, or what the
// program has put there meanwhile).
void loadPluginModules(Interpreter& interpreter, PluginModuleSet& set) {
    // The plugin's modules expect the host's GUI thread to exist, as it does in hosts that make it at start.
    interpreter.host().mainThread();
    std::string error;
    const ModulePluginApi* api = loadModulePlugin(&error);
    if (!api) throw TolvarineError::runtimeError(error, 0);
    Environment& globals = *interpreter.globals;
    std::vector<std::optional<TolvarineValue>> held(kLazyModuleCount);
    for (std::size_t i = 0; i < kLazyModuleCount; ++i)
        if (const TolvarineValue* value = globals.findLocal(Symbol::intern(kLazyModules[i].name))) held[i] = *value;
    api->registerModules(interpreter);
    for (std::size_t i = 0; i < kLazyModuleCount; ++i) {
        TolvarineValue* value = globals.findLocal(Symbol::intern(kLazyModules[i].name));
        if (!value) continue;
        if (value->isObject() && i < set.modules.size() && set.modules[i]) {
            const TolvarineInstance& real = value->instance();
            TolvarineInstance& bound = *set.modules[i];
            bound.methods = real.methods;
            bound.properties = real.properties;
        }
        // A name the program has not looked up yet keeps the real module.
        if (held[i]) *value = std::move(*held[i]);
    }
    set.loaded = true;
}

TolvarineValue callPluginMethod(std::size_t module, std::size_t method, Arguments arguments,
                                Interpreter& interpreter) {
    LazyModulesSlot& slot = interpreter.runState().slot<LazyModulesSlot>();
    InstanceRef bound;
    {
        std::lock_guard lock(slot.mutex);
        PluginModuleSet* set = nullptr;
        for (PluginModuleSet& candidate : slot.sets)
            if (candidate.globals == interpreter.globals.get()) set = &candidate;
        if (!set && !slot.sets.empty()) set = &slot.sets.front();
        if (!set) throw TolvarineError::runtimeError("The standard library of this run is gone", 0);
        if (!set->loaded) loadPluginModules(interpreter, *set);
        bound = set->modules[module];
    }
    const LazyMethod& m = kLazyModules[module].methods[method];
    const CallableRef* real = bound->methods.find(m.name);
    if (!real) throw TolvarineError::runtimeError(std::string("The module plugin lacks ") + m.qualifiedName, 0);
    return (*real)->body(arguments, interpreter);
}

void bindPluginModule(Interpreter& interpreter, PluginModuleSet& set, std::size_t module) {
    if (module >= kLazyModuleCount) return; // the build writes every PLUGIN module's surface
    const LazyModule& surface = kLazyModules[module];
    InstanceRef object = TolvarineInstance::make(surface.name);
    for (std::size_t method = 0; method < surface.methodCount; ++method) {
        const LazyMethod& m = surface.methods[method];
        object->addMethod(m.name, m.qualifiedName, m.arity, [module, method](Arguments arguments, Interpreter& in) {
            return callPluginMethod(module, method, arguments, in);
        });
    }
    set.modules[module] = object;
    bindModule(interpreter, surface.name, object);
}

// Binds the stand-in of a plugin module on the first look-up of its name, unless the plugin is loaded (its
// modules are bound then).
void bindStandIn(Interpreter& interpreter, const char* name) {
    LazyModulesSlot& slot = interpreter.runState().slot<LazyModulesSlot>();
    std::lock_guard lock(slot.mutex);
    for (PluginModuleSet& set : slot.sets)
        if (set.globals == interpreter.globals.get() && !set.loaded)
            bindPluginModule(interpreter, set, lazyModuleIndex(name));
}

#define TOLVARINE_SKIP_MODULE(name)
#define TOLVARINE_STAND_IN(name) \
    void bind##name##StandIn(Interpreter& interpreter) { bindStandIn(interpreter, #name); }
TOLVARINE_STANDARD_MODULES(TOLVARINE_SKIP_MODULE, TOLVARINE_STAND_IN)
#undef TOLVARINE_STAND_IN
#undef TOLVARINE_SKIP_MODULE

} // namespace

void registerStandardModulesLazily(Interpreter& interpreter) {
    {
        LazyModulesSlot& slot = interpreter.runState().slot<LazyModulesSlot>();
        std::lock_guard lock(slot.mutex);
        PluginModuleSet& set = slot.sets.emplace_back();
        set.globals = interpreter.globals.get();
        set.modules.resize(kLazyModuleCount);
    }
#define TOLVARINE_REGISTER_MODULE(name) register##name##Module,
#define TOLVARINE_STAND_IN(name) bind##name##StandIn,
    static constexpr ModuleRegistrar kRegistrars[] = {TOLVARINE_STANDARD_MODULES(TOLVARINE_REGISTER_MODULE, TOLVARINE_STAND_IN)};
#undef TOLVARINE_STAND_IN
#undef TOLVARINE_REGISTER_MODULE
    bindModulesOnFirstUse(interpreter, kRegistrars);
}

} // namespace tolvarine
