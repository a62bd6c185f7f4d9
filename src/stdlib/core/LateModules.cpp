#include "stdlib/core/LateModules.h"

#include "language/tree/Interpreter.h"
#include "language/values/Environment.h"
#include "stdlib/core/StandardModuleList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvarine {

namespace {

// Core binds the functions every program calls by their own names, and itself.
constexpr std::string_view kCoreNames[] = {"Print", "TypeOf", "Array", "IsNil", "Core"};

#define TOLVARINE_MODULE_NAME(name) std::string_view(#name),
constexpr std::string_view kModuleNames[] = {
    TOLVARINE_STANDARD_MODULES(TOLVARINE_MODULE_NAME, TOLVARINE_MODULE_NAME)};
#undef TOLVARINE_MODULE_NAME
constexpr std::size_t kModuleCount = std::size(kModuleNames);
static_assert(kModuleNames[0] == "Core", "Core comes first in the module list");

// The lengths of the names, one bit each: most names a look-up misses are let go on their length alone.
constexpr std::uint64_t namesLengths() {
    std::uint64_t lengths = 0;
    for (std::string_view name : kCoreNames)
        lengths |= std::uint64_t(1) << name.size();
    for (std::string_view name : kModuleNames)
        lengths |= std::uint64_t(1) << name.size();
    return lengths;
}
constexpr std::uint64_t kNameLengths = namesLengths();

// The module that binds `name`, or kModuleCount. Asked only when a look-up finds nothing, so a scan of
// the few dozen names serves.
std::size_t moduleBinding(std::string_view name) {
    if (name.size() >= 64 || !((kNameLengths >> name.size()) & 1) || name.front() < 'A' || name.front() > 'Z')
        return kModuleCount;
    for (std::string_view core : kCoreNames)
        if (core == name) return 0;
    for (std::size_t i = 1; i < kModuleCount; ++i)
        if (kModuleNames[i] == name) return i;
    return kModuleCount;
}

class ModulesOnFirstUse final : public LateBindings {
public:
    ModulesOnFirstUse(Interpreter& interpreter, std::span<const ModuleRegistrar> registrars)
        : interpreter(interpreter) {
        for (std::size_t i = 0; i < kModuleCount && i < registrars.size(); ++i)
            pending[i] = registrars[i];
    }

    bool bind(Symbol name) override {
        const std::size_t module = moduleBinding(name.str());
        if (module == kModuleCount || !pending[module]) return false;
        const ModuleRegistrar registrar = pending[module];
        pending[module] = nullptr; // its own definitions look names up no more than once
        // The module's other names the program bound already keep what the program put there.
        const std::span<const std::string_view> names = standardModuleNames(module);
        std::vector<std::pair<Symbol, TolvarineValue>> kept;
        for (std::string_view other : names)
            if (const TolvarineValue* value = interpreter.globals->findLocal(Symbol::intern(other)))
                kept.emplace_back(Symbol::intern(other), *value);
        registrar(interpreter);
        for (auto& [symbol, value] : kept)
            interpreter.globals->define(symbol, std::move(value));
        return true;
    }

    bool owns(Symbol name) const override { return moduleBinding(name.str()) != kModuleCount; }

private:
    Interpreter& interpreter;
    std::array<ModuleRegistrar, kModuleCount> pending{};
};

} // namespace

std::size_t standardModuleCount() { return kModuleCount; }

std::span<const std::string_view> standardModuleNames(std::size_t position) {
    if (position == 0) return kCoreNames;
    if (position >= kModuleCount) return {};
    return {&kModuleNames[position], 1};
}

void bindModulesOnFirstUse(Interpreter& interpreter, std::span<const ModuleRegistrar> registrars) {
    interpreter.globals->stdlibNames.setLateBindings(std::make_unique<ModulesOnFirstUse>(interpreter, registrars));
}

} // namespace tolvarine
