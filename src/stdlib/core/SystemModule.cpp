// System: Sleep, Exit, Environment and CurrentTimeMillis, and the values Platform, OSVersion and UserName
// taken once per run when the module is registered.
#include "stdlib/core/SystemModule.h"

#include "stdlib/core/DateAndTimeModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace tolvarine {

namespace {

// How often a sleeping run looks at its stop flag.
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);

TolvarineValue sleepMilliseconds(Arguments args, Interpreter& interpreter) {
    std::optional<std::int64_t> milliseconds = args[0].asInteger();
    if (!milliseconds || *milliseconds <= 0) return {};
    // Far beyond any real pause; keeps the deadline from overflowing.
    const std::int64_t capped = std::min<std::int64_t>(*milliseconds, std::int64_t(1) << 40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capped);
    while (true) {
        if (interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {};
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, kStopPollInterval));
    }
}

TolvarineValue exitProgram(Arguments args, Interpreter& interpreter) {
    std::int64_t requested = args.empty() ? 0 : args[0].asInteger().value_or(0);
    const int status = int(std::clamp<std::int64_t>(requested, INT_MIN, INT_MAX));
    interpreter.runState().exitStatus = status;
    // A runtime window ends its process here; the IDE's host ends the run only.
    interpreter.host().programExit(status);
    // Nothing of the program runs after Exit, not even a Finally.
    interpreter.stopFlag()->store(true);
    throw TolvarineError::debugStopSignal();
}

TolvarineValue environment(Arguments args, Interpreter&) {
    std::string name = textArgument(args, 0);
    const char* value = std::getenv(name.c_str());
    return value ? TolvarineValue::makeText(value) : TolvarineValue();
}

// The kernel's release as major.minor.patch ("6.1.0-18-amd64" gives 6.1.0): always three numbers.
std::string osVersion() {
    utsname names{};
    if (::uname(&names) != 0) return "0.0.0";
    std::string release = names.release;
    std::string parts[3] = {"0", "0", "0"};
    std::size_t at = 0;
    for (int part = 0; part < 3 && at < release.size(); ++part) {
        std::size_t end = at;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9')
            ++end;
        if (end == at) break;
        parts[part] = release.substr(at, end - at);
        if (end >= release.size() || release[end] != '.') break;
        at = end + 1;
    }
    return parts[0] + "." + parts[1] + "." + parts[2];
}

std::string userName() {
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return "";
}

const ModuleFunction kSystemFunctions[] = {
    {"Sleep", 1, sleepMilliseconds},           // System.Sleep(milliseconds)
    {"Exit", -1, exitProgram},                 // System.Exit([status]): ends the program
    {"Environment", 1, environment},           // System.Environment(name): the value, or Nil
    {"CurrentTimeMillis", 0, timestampMillis}, // System.CurrentTimeMillis(): milliseconds since 1970
};

} // namespace

void registerSystemModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("System", kSystemFunctions);
    module->properties.set("Platform", TolvarineValue::makeText("Linux"));
    module->properties.set("OSVersion", TolvarineValue::makeText(osVersion()));
    module->properties.set("UserName", TolvarineValue::makeText(userName()));
    bindModule(interpreter, "System", module);
}

} // namespace tolvarine
