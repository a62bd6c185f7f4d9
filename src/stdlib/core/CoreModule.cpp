// Core: the global functions Print, TypeOf, Array and IsNil, and the Core object with UUID.
#include "platform/Uuid.h"
#include "stdlib/core/ConsoleModule.h"
#include "stdlib/core/ModuleSupport.h"


namespace tolvarine {

namespace {

TolvarineValue typeOf(Arguments args, Interpreter&) {
    return TolvarineValue::makeText(args[0].typeName());
}

TolvarineValue array(Arguments args, Interpreter&) {
    return TolvarineValue::makeArray(std::vector<TolvarineValue>(args.begin(), args.end()));
}

TolvarineValue isNil(Arguments args, Interpreter&) {
    return TolvarineValue::makeBoolean(args[0].isNil());
}

TolvarineValue uuid(Arguments, Interpreter&) { return TolvarineValue::makeText(Uuid::make().text()); }

const ModuleFunction kCoreFunctions[] = {
    {"UUID", 0, uuid}, // Core.UUID(): a random version-4 UUID in upper case
};

} // namespace

void registerCoreModule(Interpreter& interpreter) {
    bindGlobalFunction(interpreter, "Print", -1, consoleWriteLine); // the body of Console.WriteLine
    bindGlobalFunction(interpreter, "TypeOf", 1, typeOf);
    bindGlobalFunction(interpreter, "Array", -1, array);
    bindGlobalFunction(interpreter, "IsNil", 1, isNil);
    bindModule(interpreter, "Core", makeModuleObject("Core", kCoreFunctions));
}

} // namespace tolvarine
