#include "stdlib/StandardModules.h"

#include "language/Interpreter.h"
#include "stdlib/StandardModuleList.h"

namespace tolvarine {

void registerStandardModules(Interpreter& interpreter) {
#define TOLVARINE_REGISTER_MODULE(name) register##name##Module(interpreter);
    TOLVARINE_STANDARD_MODULES(TOLVARINE_REGISTER_MODULE, TOLVARINE_REGISTER_MODULE)
#undef TOLVARINE_REGISTER_MODULE
}

} // namespace tolvarine
