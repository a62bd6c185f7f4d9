#pragma once
// Helpers that build standard-library module objects and read their arguments.
//
// A module is one file pair (FooModule.cpp) that defines its functions, lists its whole surface in one
// table after them (so nothing is declared twice) and registers it with one call:
//
//     namespace {
//     TolvarineValue sqrt(Arguments args, Interpreter&) { ... }
//     TolvarineValue random(Arguments args, Interpreter&) { ... }
//
//     const ModuleFunction kMathFunctions[] = {
//         {"Sqrt", 1, sqrt},     // Math.Sqrt(x)
//         {"Random", -1, random}, // Math.Random([low, high]); -1: any number of arguments
//     };
//     } // namespace
//
//     void registerMathModule(Interpreter& interpreter) {
//         InstanceRef module = makeModuleObject("Math", kMathFunctions);
//         module->properties.set("PI", TolvarineValue::makeDouble(3.141592653589793));
//         bindModule(interpreter, "Math", module);
//     }
//
// and adds its one line to the list of StandardModuleList.h. The call path checks the argument count
// against the arity before a body runs, so a body with a fixed arity may read its arguments by position.
// Bodies read arguments with the readers below (neutral defaults for missing or unreadable values),
// write through `interpreter.output`, resolve relative paths with `resolveProgramPath`, and poll
// `interpreter.stopRequested()` while they wait for anything outside.

#include "language/tree/Interpreter.h"
#include "language/values/Value.h"
#include "platform/WholeFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvarine {

using ModuleFunctionBody = NativeFunction;

struct ModuleFunction {
    const char* name;   // short name, as "Sqrt"
    std::int64_t arity; // -1: any number
    ModuleFunctionBody body;
};

// A module object: class name = module name, methods named "Module.Function" from the table.
InstanceRef makeModuleObject(std::string_view moduleName, std::span<const ModuleFunction> functions);
// Binds the object in the global scope under `name` and marks the name as the standard library's.
void bindModule(Interpreter& interpreter, std::string_view name, const InstanceRef& module);
// Binds a global function (Core's Print, TypeOf, Array, IsNil).
void bindGlobalFunction(Interpreter& interpreter, std::string_view name, std::int64_t arity,
                        CallableBody body);

// A method that every object of a native class shares (TolvarineInstance::sharedMethods), run with the
// object it is called on.
struct SharedMethodRow {
    std::string_view name;          // as programs call it, "Format"
    std::string_view qualifiedName; // as messages name it, "Date.Format"
    std::int64_t arity;             // -1: any number
    SharedMethodBody body;
};

// The methods the objects of a native class share, and the empty map of methods of their own that each
// of those objects copies: its key layout stands for this set at member sites, so that objects sharing
// another set (of the same class) are told apart. Made once and never released (`lasting`): an object
// may outlive the run that made it, and every thread may share one set.
class SharedMethods {
public:
    // A method called with no object at hand (not through one of the objects) refuses: "<qualified
    // name> is called on a <className>". A later row of a name takes the place of an earlier one.
    SharedMethods(std::span<const SharedMethodRow> rows, std::string_view className);
    // Such a set, made for the process and never released.
    static const SharedMethods& lasting(std::span<const SharedMethodRow> rows, std::string_view className) {
        return *std::make_unique<SharedMethods>(rows, className).release();
    }
    // The object shares these methods and has none of its own.
    void give(TolvarineInstance& object) const {
        object.methods = noOwnMethods;
        object.sharedMethods = &methods;
    }

private:
    OrderedMap<CallableRef> methods;
    OrderedMap<CallableRef> noOwnMethods;
};

// Argument readers: argument `index` read by the convention of its kind, or the fallback when it is
// missing or does not read.
// Text: the text form of any value.
std::string textArgument(Arguments args, std::size_t index, std::string_view fallback = "");
// Integer: asInteger.
std::int64_t integerArgument(Arguments args, std::size_t index, std::int64_t fallback = 0);
// Number: asDouble.
double numberArgument(Arguments args, std::size_t index, double fallback = 0.0);
// Boolean: truthiness.
bool booleanArgument(Arguments args, std::size_t index, bool fallback = false);
// An object of the given class, or nullptr.
TolvarineInstance* objectArgument(Arguments args, std::size_t index, std::string_view className);

// A path a program handed over: absolute paths stay, relative ones resolve against the program's base
// folder (importBaseURL), else the working directory.
std::filesystem::path resolveProgramPath(const Interpreter& interpreter, std::string_view path);
// A leading "~", alone or before "/", replaced by the user's home folder, and "~name" by that user's
// home folder; any other text (and "~name" of an unknown user) unchanged.
std::string expandHomeFolder(std::string_view path);

// The whole file for a module of a run: readWholeFile with the run's stop. A stop asked for meanwhile
// ends the run (the stop signal is thrown), as every wait of a module does.
std::optional<std::string> readRunFile(const Interpreter& interpreter, const std::filesystem::path& path,
                                       int* error = nullptr);

// Writes the whole file for a module of a run: writeWholeFile with the run's stop (a FIFO waits for its
// reader until then). A stop asked for meanwhile ends the run (the stop signal is thrown), as every wait
// of a module does. True when every step succeeded.
bool writeRunFile(const Interpreter& interpreter, const std::filesystem::path& path, std::string_view content,
                  bool throughTemporaryFile = true, int* error = nullptr);

// Writes `text` to the run's console as an error line ("[ERROR] " before it), for a module that answers a
// failure with a quiet result and tells the user why.
void writeModuleError(Interpreter& interpreter, const std::string& text);

// Runs `action` when the instance ends (its last reference goes), so that native state behind an object
// can refer back to it without keeping it alive. It takes the instance's property setter, which then
// does nothing else.
void whenInstanceEnds(TolvarineInstance& instance, std::function<void()> action);

} // namespace tolvarine
