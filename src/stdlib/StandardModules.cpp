#include "stdlib/StandardModules.h"

#include "stdlib/core/StandardModuleList.h"
#include "stdlib/core/LateModules.h"

namespace tolvarine {

void registerStandardModules(Interpreter& interpreter) {
    // The modules every host links wait for a program's first use of their names; the others are bound
    // now, since Graphics and AI give pictures methods that a program reaches without naming either.
#define TOLVARINE_LATE_MODULE(name) register##name##Module,
#define TOLVARINE_MODULE_NOW(name) nullptr,
    static constexpr ModuleRegistrar kLate[] = {TOLVARINE_STANDARD_MODULES(TOLVARINE_LATE_MODULE, TOLVARINE_MODULE_NOW)};
#undef TOLVARINE_MODULE_NOW
#undef TOLVARINE_LATE_MODULE
    bindModulesOnFirstUse(interpreter, kLate);
#define TOLVARINE_SKIP_MODULE(name)
#define TOLVARINE_REGISTER_MODULE(name) register##name##Module(interpreter);
    TOLVARINE_STANDARD_MODULES(TOLVARINE_SKIP_MODULE, TOLVARINE_REGISTER_MODULE)
#undef TOLVARINE_REGISTER_MODULE
#undef TOLVARINE_SKIP_MODULE
}

} // namespace tolvarine
