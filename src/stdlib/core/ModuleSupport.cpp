/*
 * Turns tables of native functions into callable objects bound in a run's global scope, and gives
 * the function bodies shared ways to read arguments, find paths and reach files. A module object
 * is built first and bound afterwards, while a SharedMethods set is filled once and then lent to
 * many objects by pointer. The argument readers never throw for a missing argument but give the
 * fallback. The file helpers pass the run's stop request down as a callback and turn a cancelled
 * transfer into the stop signal.
 */
#include "stdlib/core/ModuleSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace tolvarine {

InstanceRef makeModuleObject(std::string_view moduleName, std::span<const ModuleFunction> functions) {
    InstanceRef module = TolvarineInstance::make(std::string(moduleName));
    for (const ModuleFunction& f : functions) {
        // The callable carries the long name while the object's key stays short: "Math" with
        // "Sqrt" gives "Math.Sqrt" stored under "Sqrt".
        std::string qualified = std::string(moduleName) + "." + f.name;
        CallableRef function = TolvarineCallable::make(std::move(qualified), f.arity, f.body);
        function->function = f.body;
        module->methods.set(f.name, std::move(function));
    }
    return module;
}

SharedMethods::SharedMethods(std::span<const SharedMethodRow> rows, std::string_view className) {
    for (const SharedMethodRow& row : rows) {
        // The ordinary body has no object to work on, so it only throws; the real body goes into
        // `sharedMethod`. The texts are copied into strings because a row's views may end before
        // this set does, as those pictureMethodsFor passes do.
        CallableRef callable = TolvarineCallable::make(
            std::string(row.qualifiedName), row.arity,
            [refusal = std::string(row.qualifiedName) + " is called on a " + std::string(className)](
                Arguments, Interpreter&) -> TolvarineValue { throw TolvarineError::typeError(refusal, 0); });
        callable->sharedMethod = row.body;
        // Shared by every thread: no count of it may ever reach zero.
        callable->makeImmortal();
        methods.set(row.name, std::move(callable));
    }
    // Laid out only after the last row is in. The empty map needs its layout here too, since
    // `give` copies it into each object.
    methods.layout();
    noOwnMethods.layout();
}

void bindModule(Interpreter& interpreter, std::string_view name, const InstanceRef& module) {
    Symbol symbol = Symbol::intern(name);
    interpreter.globals->define(symbol, TolvarineValue::makeObject(module));
    interpreter.globals->stdlibNames.insert(symbol);
}

void bindGlobalFunction(Interpreter& interpreter, std::string_view name, std::int64_t arity,
                        CallableBody body) {
    Symbol symbol = Symbol::intern(name);
    interpreter.globals->define(symbol,
                                TolvarineValue::makeCallable(std::string(name), arity, std::move(body)));
    interpreter.globals->stdlibNames.insert(symbol);
}

std::string textArgument(Arguments args, std::size_t index, std::string_view fallback) {
    return index < args.size() ? args[index].description() : std::string(fallback);
}

// The fallback covers both an index past the end and a value that asInteger cannot read.
std::int64_t integerArgument(Arguments args, std::size_t index, std::int64_t fallback) {
    if (index >= args.size()) return fallback;
    return args[index].asInteger().value_or(fallback);
}

double numberArgument(Arguments args, std::size_t index, double fallback) {
    if (index >= args.size()) return fallback;
    return args[index].asDouble().value_or(fallback);
}

// A value that is present never gives the fallback: a falsy one yields false even when the
// fallback is true.
bool booleanArgument(Arguments args, std::size_t index, bool fallback) {
    return index < args.size() ? args[index].isTruthy() : fallback;
}

// The pointer is borrowed and keeps no reference, so it must not be used after the object ends.
TolvarineInstance* objectArgument(Arguments args, std::size_t index, std::string_view className) {
    if (index >= args.size() || !args[index].isObject()) return nullptr;
    TolvarineInstance& instance = args[index].instance();
    return instance.className == className ? &instance : nullptr;
}

std::filesystem::path resolveProgramPath(const Interpreter& interpreter, std::string_view path) {
    std::filesystem::path p{std::string(path)};
    if (p.is_absolute()) return p;
    if (interpreter.importBaseURL) return *interpreter.importBaseURL / p;
    // The error code keeps a failing look-up of the working directory from throwing; the relative
    // path is then returned as it came.
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? p : cwd / p;
}

std::string expandHomeFolder(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') {
        // For "~guest/notes" the slash is at 6, so the name is the 5 characters from 1, and
        // "/notes" is appended to the folder found.
        std::size_t slash = path.find('/');
        std::string user(
            path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        // An unknown user can give 0 with `found` still null, so both are tested. `pw_dir` points
        // into `buffer` and must be copied before returning.
        if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
            return std::string(path);
        return std::string(found->pw_dir) +
               (slash == std::string_view::npos ? "" : std::string(path.substr(slash)));
    }
    std::string home;
    // An empty HOME counts as unset, and the password database is asked by user id instead.
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) home = found->pw_dir;
    }
    if (home.empty()) return std::string(path);
    // Only the "~" is dropped: with HOME "/home/u", "~/a" becomes "/home/u/a".
    return home + std::string(path.substr(1));
}

std::optional<std::string> readRunFile(const Interpreter& interpreter, const std::filesystem::path& path,
                                       int* error) {
    // Kept locally so that a cancellation is noticed even when the caller passes no `error`. The
    // caller's variable is written only on an ordinary failure, not on success or a stop.
    int reason = 0;
    std::optional<std::string> bytes =
        readWholeFile(path, &reason, [&interpreter] { return interpreter.stopRequested(); });
    if (!bytes && reason == ECANCELED) throw TolvarineError::debugStopSignal();
    if (!bytes && error) *error = reason;
    return bytes;
}

bool writeRunFile(const Interpreter& interpreter, const std::filesystem::path& path, std::string_view content,
                  bool throughTemporaryFile, int* error) {
    int reason = 0;
    const bool written = writeWholeFile(path, content, throughTemporaryFile, &reason,
                                        [&interpreter] { return interpreter.stopRequested(); });
    // A write that succeeded returns true even if a stop was asked for meanwhile; only a cancelled
    // one throws.
    if (!written && reason == ECANCELED) throw TolvarineError::debugStopSignal();
    if (!written && error) *error = reason;
    return written;
}

namespace {
// Lives exactly as long as the instance's property setter, that is, as long as the instance.
struct InstanceEndAction {
    explicit InstanceEndAction(std::function<void()> a) : action(std::move(a)) {}
    ~InstanceEndAction() {
        if (action) action();
    }
    // A copy would run the action a second time when it ended.
    InstanceEndAction(const InstanceEndAction&) = delete;
    InstanceEndAction& operator=(const InstanceEndAction&) = delete;
    std::function<void()> action;
};
} // namespace

void writeModuleError(Interpreter& interpreter, const std::string& text) {
    interpreter.output("[ERROR] " + text);
}

void whenInstanceEnds(TolvarineInstance& instance, std::function<void()> action) {
    // std::function needs a copyable target, so copies of the setter share one guard and the
    // action runs when the last of them goes. Assigning another setter later drops this one and
    // may run the action while the instance still lives.
    auto guard = std::make_shared<InstanceEndAction>(std::move(action));
    instance.propertySetter = [guard](const std::string&, const TolvarineValue&) {};
}

} // namespace tolvarine
