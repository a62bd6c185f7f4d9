// Shell: runs one command line through the Z shell and hands back its output, error output and exit
// status as a ShellResult. The child reads from the null device, runs in the program's folder and in a
// process group of its own, so that the run's stop can end it together with everything it started. What
// one call keeps is bounded: a command that writes without end is stopped at the bound.
#include "platform/ChildProcess.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace tolvarine {

namespace {

// Both streams together, as Network.Get bounds a response: far more than a program reads as text, and
// little enough that a command that never stops writing cannot take the IDE's memory.
constexpr std::size_t kLargestOutputMegabytes = 64;
constexpr std::size_t kLargestOutput = kLargestOutputMegabytes << 20;

// The Z shell, as programs expect; the POSIX shell only where zsh is not installed.
const char* shellExecutable() {
    return ::access("/bin/zsh", X_OK) == 0 ? "/bin/zsh" : "/bin/sh";
}

TolvarineValue execute(Arguments args, Interpreter& interpreter) {
    ChildProcessOptions options;
    options.executable = shellExecutable();
    options.arguments = {"-c", textArgument(args, 0)};
    options.output = ChildProcessOptions::Stream::Capture;
    options.errorOutput = ChildProcessOptions::Stream::Capture;
    if (interpreter.importBaseURL) options.workingFolder = *interpreter.importBaseURL;
    options.stopRequested = [&interpreter] { return interpreter.stopRequested(); };
    options.largestCapture = kLargestOutput;
    const std::string shell = options.executable;
    ChildProcessOutcome child = runChildProcess(std::move(options));

    std::int64_t exitCode = -1;
    switch (child.ending) {
    case ChildProcessOutcome::Ending::NotStarted:
        child.errorOutput = "Cannot start " + shell + ": " + std::strerror(child.startError);
        break;
    case ChildProcessOutcome::Ending::Stopped:
        throw TolvarineError::debugStopSignal();
    case ChildProcessOutcome::Ending::Exited:
        exitCode = child.exitStatus;
        break;
    case ChildProcessOutcome::Ending::Signalled:
        exitCode = child.signal;
        break;
    case ChildProcessOutcome::Ending::OverLimit:
        // What was kept ends where the bound fell, perhaps inside a character.
        child.output.resize(codePointStartAtOrBefore(child.output, child.output.size()));
        child.errorOutput.resize(codePointStartAtOrBefore(child.errorOutput, child.errorOutput.size()));
        break;
    }
    std::string output = isValidUtf8(child.output) ? std::move(child.output) : std::string();
    if (!output.empty() && output.back() == '\n') output.pop_back();
    std::string errorOutput = isValidUtf8(child.errorOutput) ? std::move(child.errorOutput) : std::string();
    if (child.ending == ChildProcessOutcome::Ending::OverLimit) {
        if (!errorOutput.empty() && errorOutput.back() != '\n') errorOutput += '\n';
        errorOutput += "The command wrote more than " + std::to_string(kLargestOutputMegabytes) +
                       " MB, so it was stopped; the output holds what came before.\n";
    }

    InstanceRef result = TolvarineInstance::make("ShellResult");
    result->properties.set("Output", TolvarineValue::makeText(std::move(output)));
    result->properties.set("ErrorOutput", TolvarineValue::makeText(std::move(errorOutput)));
    result->properties.set("ExitCode", TolvarineValue::makeInteger(exitCode));
    return TolvarineValue::makeObject(std::move(result));
}

const ModuleFunction kShellFunctions[] = {
    {"Execute", 1, execute}, // Shell.Execute(command): a ShellResult with Output, ErrorOutput, ExitCode
};

} // namespace

void registerShellModule(Interpreter& interpreter) {
    bindModule(interpreter, "Shell", makeModuleObject("Shell", kShellFunctions));
}

} // namespace tolvarine
