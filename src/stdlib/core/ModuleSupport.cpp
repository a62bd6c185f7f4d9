#include "stdlib/core/ModuleSupport.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

InstanceRef makeModuleObject(std::string_view moduleName, std::span<const ModuleFunction> functions) {
    InstanceRef module = TolvarineInstance::make(std::string(moduleName));
    for (const ModuleFunction& f : functions) {
        std::string qualified = std::string(moduleName) + "." + f.name;
        CallableRef function = TolvarineCallable::make(std::move(qualified), f.arity, f.body);
        function->function = f.body;
        module->methods.set(f.name, std::move(function));
    }
    return module;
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

std::int64_t integerArgument(Arguments args, std::size_t index, std::int64_t fallback) {
    if (index >= args.size()) return fallback;
    return args[index].asInteger().value_or(fallback);
}

double numberArgument(Arguments args, std::size_t index, double fallback) {
    if (index >= args.size()) return fallback;
    return args[index].asDouble().value_or(fallback);
}

bool booleanArgument(Arguments args, std::size_t index, bool fallback) {
    return index < args.size() ? args[index].isTruthy() : fallback;
}

TolvarineInstance* objectArgument(Arguments args, std::size_t index, std::string_view className) {
    if (index >= args.size() || !args[index].isObject()) return nullptr;
    TolvarineInstance& instance = args[index].instance();
    return instance.className == className ? &instance : nullptr;
}

std::filesystem::path resolveProgramPath(const Interpreter& interpreter, std::string_view path) {
    std::filesystem::path p{std::string(path)};
    if (p.is_absolute()) return p;
    if (interpreter.importBaseURL) return *interpreter.importBaseURL / p;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? p : cwd / p;
}

std::string expandHomeFolder(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') {
        std::size_t slash = path.find('/');
        std::string user(
            path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
            return std::string(path);
        return std::string(found->pw_dir) +
               (slash == std::string_view::npos ? "" : std::string(path.substr(slash)));
    }
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) home = found->pw_dir;
    }
    if (home.empty()) return std::string(path);
    return home + std::string(path.substr(1));
}

namespace {
bool writeAll(int descriptor, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(std::size_t(written));
    }
    return true;
}
} // namespace

std::optional<std::string> readRunFile(const Interpreter& interpreter, const std::filesystem::path& path,
                                       int* error) {
    int reason = 0;
    std::optional<std::string> bytes =
        readWholeFile(path, &reason, [&interpreter] { return interpreter.stopRequested(); });
    if (!bytes && reason == ECANCELED) throw TolvarineError::debugStopSignal();
    if (!bytes && error) *error = reason;
    return bytes;
}

bool writeWholeFile(const std::filesystem::path& path, std::string_view content, bool throughTemporaryFile) {
    // A FIFO or a device under the name is written to, not replaced by a file.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!throughTemporaryFile || (exists && !S_ISREG(existing.st_mode))) {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) return false;
        bool ok = writeAll(descriptor, content);
        return ::close(descriptor) == 0 && ok;
    }
    // A new name beside the file, opened exclusively with the usual permissions (the umask applies); a
    // file it replaces keeps its own.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) return false;
    }
    if (descriptor < 0) return false;
    if (exists) ::fchmod(descriptor, existing.st_mode & 07777);
    // Every step is checked: a full disk can first show at the flush or the close.
    bool ok = writeAll(descriptor, content) && ::fsync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

namespace {
// Lives exactly as long as the instance's property setter, that is, as long as the instance.
struct InstanceEndAction {
    explicit InstanceEndAction(std::function<void()> a) : action(std::move(a)) {}
    ~InstanceEndAction() {
        if (action) action();
    }
    InstanceEndAction(const InstanceEndAction&) = delete;
    InstanceEndAction& operator=(const InstanceEndAction&) = delete;
    std::function<void()> action;
};
} // namespace

void writeModuleError(Interpreter& interpreter, const std::string& text) {
    interpreter.output("[ERROR] " + text);
}

void whenInstanceEnds(TolvarineInstance& instance, std::function<void()> action) {
    auto guard = std::make_shared<InstanceEndAction>(std::move(action));
    instance.propertySetter = [guard](const std::string&, const TolvarineValue&) {};
}

} // namespace tolvarine
