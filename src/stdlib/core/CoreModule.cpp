// Core: the global functions Print, TypeOf, Array and IsNil, and the Core object with UUID.
#include "stdlib/core/ConsoleModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <cstdio>
#include <random>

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

TolvarineValue uuid(Arguments, Interpreter&) {
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (std::uint64_t(std::random_device{}()) << 32)};
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t r = generator();
        for (int k = 0; k < 8; ++k)
            bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return TolvarineValue::makeText(std::string(text, 36));
}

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
