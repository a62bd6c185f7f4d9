// The standard modules bound on a program's first look-up of their names.
#include "language/tree/Interpreter.h"
#include "language/values/Environment.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/LateModules.h"
#include "stdlib/core/StandardModuleList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvarine {
namespace {

// Reads the bindings that exist now and looks nothing up, because a look-up would itself bind a
// standard module's name. A set makes the order of binding irrelevant.
std::set<std::string> globalNames(const Interpreter& interpreter) {
    std::set<std::string> names;
    for (const Environment::Binding& binding : interpreter.globals->values())
        names.insert(binding.name.str());
    return names;
}

// A name a module binds that the first-use binding does not know would never be bound.
TEST(LateModulesTest, EachModuleBindsExactlyTheNamesItIsKnownBy) {
#define TOLVARINE_REGISTRAR(name) register##name##Module,
    // The registrars stand in the order of the module list, so index i here and
    // standardModuleNames(i) must mean the same module. The count is asserted first because the
    // loop relies on that match.
    const ModuleRegistrar registrars[] = {TOLVARINE_STANDARD_MODULES(TOLVARINE_REGISTRAR, TOLVARINE_REGISTRAR)};
#undef TOLVARINE_REGISTRAR
    ASSERT_EQ(std::size(registrars), standardModuleCount());
    for (std::size_t i = 0; i < std::size(registrars); ++i) {
        // A new interpreter for each module keeps the names of one out of the comparison for the
        // next.
        Interpreter interpreter([](const std::string&) {});
        registrars[i](interpreter);
        std::set<std::string> known;
        for (std::string_view name : standardModuleNames(i))
            known.insert(std::string(name));
        EXPECT_EQ(globalNames(interpreter), known) << "module " << i;
    }
}

TEST(LateModulesTest, EveryNameBindsOnItsFirstLookUpAndStaysOutOfTheVariableLists) {
    Interpreter interpreter([](const std::string&) {});
    registerStandardModules(interpreter);
    EXPECT_FALSE(globalNames(interpreter).count("Math"));
    // The program's own values under a module's names, bound before the module's first use.
    interpreter.globals->define(Symbol::intern("Math"), TolvarineValue::makeInteger(5));
    // A program's own value under a standard name must survive the look-ups below, yet it stays
    // out of the variable list, which is why only total is left there.
    interpreter.globals->define(Symbol::intern("TypeOf"), TolvarineValue::makeInteger(6));
    interpreter.globals->define(Symbol::intern("total"), TolvarineValue::makeInteger(7));
    for (std::size_t i = 0; i < standardModuleCount(); ++i)
        for (std::string_view name : standardModuleNames(i))
            EXPECT_NE(interpreter.globals->lookup(Symbol::intern(name)), nullptr) << name;
    EXPECT_EQ(interpreter.globals->lookup(Symbol::intern("Math"))->description(), "5");
    EXPECT_EQ(interpreter.globals->lookup(Symbol::intern("TypeOf"))->description(), "6");
    EXPECT_TRUE(interpreter.globals->lookup(Symbol::intern("IsNil"))->isCallable());
    // A name no module is known by gives null, even one that begins like a module's name.
    EXPECT_EQ(interpreter.globals->lookup(Symbol::intern("Maths")), nullptr);
    const auto variables = interpreter.globals->allUserVariables();
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0].first, "total");
}

} // namespace
} // namespace tolvarine
