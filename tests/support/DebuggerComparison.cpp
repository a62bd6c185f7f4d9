#include "DebuggerComparison.h"

#include "EngineComparison.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace tolvarine::testing {

namespace fs = std::filesystem;

namespace {

// A breakpoint in a loop of a thousand passes would make a session of a thousand pauses: past this many
// the session stops the run, the same on both engines.
constexpr std::size_t kPauseCap = 200;
// Generated programs end in milliseconds, pauses included; past this a debug run counts as hung.
constexpr std::chrono::milliseconds kSessionCeiling{30000};
// A plain run that reaches this is cut short and not compared.
constexpr std::chrono::milliseconds kPlainCeiling{4000};
// Each try of the shortening runs the script three times; a try that hangs costs the session ceiling,
// so the shortening also ends after a while with what it has.
constexpr int kShorteningTries = 4000;
constexpr std::chrono::minutes kShorteningTime{3};

const char* const kLibraryName = "Lib.code";

struct Pause {
    std::int64_t line = 0;
    std::string fileName;
    std::size_t depth = 0;
    std::string text; // "line file | frames | variables"
    DebugCommand answer = DebugCommand::continueRun;
    std::vector<DebugEngine::CallFrame> frames;
};

struct ScriptRun {
    RunRequest::Engine engine = RunRequest::Engine::tree;
    std::vector<Pause> pauses;
    DebugSessionResult session;
    std::string finalVariables; // of a finished run, as the debugger shows them after it
    std::string passedOver;     // of the reference run: the first breakpoint it ran without pausing
    bool cutByScript = false;   // a stop answered a pause, or was asked for while the program ran
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

bool holdsWord(const std::string& line, const std::string& word) {
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
        const std::size_t after = at + word.size();
        const bool endsWord = after == line.size() || !std::isalnum(static_cast<unsigned char>(line[after]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

const char* commandName(DebugCommand command) {
    switch (command) {
    case DebugCommand::continueRun:
        return "continue";
    case DebugCommand::stepOver:
        return "over";
    case DebugCommand::stepInto:
        return "into";
    case DebugCommand::stepOut:
        return "out";
    case DebugCommand::stop:
        return "stop";
    }
    return "?";
}

const char* engineName(RunRequest::Engine engine) {
    return engine == RunRequest::Engine::bytecode ? "bytecode"
           : engine == RunRequest::Engine::tree   ? "tree"
                                                  : "?";
}

// What the debugger shows at a pause: position, call stack (oldest first) and the variable list.
std::string describePause(const DebugEngine& engine) {
    std::string text = std::to_string(engine.state().line) + " " + engine.state().fileName + " |";
    for (const DebugEngine::CallFrame& frame : engine.callStack())
        text += " " + frame.name + "@" + std::to_string(frame.line) + ":" + frame.fileName;
    text += " |";
    for (const InspectedVariable& v : engine.variableInspector().variables())
        text += " " + v.name + ":" + v.typeName + "=" + v.value;
    return text;
}

// Handed to the reference run in place of the engine: it never clears its attention, so the tree calls
// checkpoint before every statement, and it notes the first statement on a breakpoint line that came
// without that line among the breakpoint lines the tree gave (a breakpoint the run passed over).
class WatchingHook final : public DebugHook {
public:
    WatchingHook(DebugEngine& engine, const DebugScript& script) : engine(engine), script(script) {}
    bool checkpoint(std::int64_t line, const std::string& fileName, Environment& environment,
                    const std::set<std::int64_t>& breakpointLines) override {
        if (passedOver.empty() && !breakpointLines.contains(line) &&
            std::find(script.breakpoints.begin(), script.breakpoints.end(), std::pair(fileName, line)) !=
                script.breakpoints.end())
            passedOver = std::to_string(line) + " " + fileName;
        return engine.checkpoint(line, fileName, environment, breakpointLines);
    }
    bool pauseAtStop(std::int64_t line, const std::string& fileName, Environment& environment) override {
        return engine.pauseAtStop(line, fileName, environment);
    }
    void pushFrame(Symbol name, std::int64_t line, Symbol fileName) override {
        engine.pushFrame(name, line, fileName);
    }
    void popFrame() override { engine.popFrame(); }
    std::size_t frameDepth() const override { return engine.frameDepth(); }
    void insertFrames(std::size_t depth, const std::vector<EnteredFrame>& frames) override {
        engine.insertFrames(depth, frames);
    }
    bool isDebugging() const override { return engine.isDebugging(); }
    std::set<std::int64_t> breakpointLines(const std::string& fileName) override {
        return engine.breakpointLines(fileName);
    }
    void runStarting(const std::shared_ptr<std::atomic<bool>>& stopFlag,
                     MainThreadDispatcher* mainThread) override {
        engine.runStarting(stopFlag, mainThread);
    }
    // Run thread only until the run has ended.
    std::string passedOver;

private:
    DebugEngine& engine;
    const DebugScript& script;
};

ScriptRun runScript(const DebugScript& script, RunRequest::Engine requested, const fs::path& folder) {
    std::error_code ignored;
    if (script.library.empty())
        fs::remove(folder / kLibraryName, ignored);
    else
        std::ofstream(folder / kLibraryName, std::ios::binary | std::ios::trunc) << script.library;

    QueuedMainThread loop;
    DebugEngine engine;
    std::vector<Breakpoint> breakpoints;
    for (const auto& [file, line] : script.breakpoints)
        breakpoints.push_back(Breakpoint{Uuid::make(), file, line, true, std::nullopt});
    engine.setBreakpoints(breakpoints);

    ScriptRun run;
    std::size_t nextAnswer = 0;
    auto atPause = [&](const DebugEngine& paused) {
        Pause pause{paused.state().line,   paused.state().fileName,   paused.callStack().size(),
                    describePause(paused), DebugCommand::continueRun, paused.callStack()};
        if (run.pauses.size() + 1 >= kPauseCap)
            pause.answer = DebugCommand::stop;
        else if (nextAnswer < script.commands.size())
            pause.answer = script.commands[nextAnswer++];
        if (pause.answer == DebugCommand::stop) run.cutByScript = true;
        run.pauses.push_back(std::move(pause));
        return run.pauses.back().answer;
    };

    DebugSessionOptions options;
    options.fromFirstLine = script.fromFirstLine;
    options.importBase = folder;
    options.engine = requested;
    options.registerModules = registerGeneratedProgramModules;
    options.ceiling = kSessionCeiling;
    WatchingHook watching(engine, script);
    if (requested == RunRequest::Engine::tree) options.runHook = &watching;
    // The stop is given on the main thread while the run thread waits for it: the program stops before
    // the statement after that Print on every engine, never somewhere later by chance.
    std::size_t written = 0;
    std::atomic<bool> stopAsked{false};
    if (script.stopAfterOutput > 0)
        options.afterOutput = [&](const std::string&) {
            if (++written != script.stopAfterOutput) return;
            stopAsked = true;
            loop.runAndWait([&] { engine.stop(); });
        };
    run.session = runDebugSession(loop, engine, script.main, atPause, options);
    run.cutByScript = run.cutByScript || stopAsked;
    run.passedOver = watching.passedOver;
    if (run.session.outcome.status == RunOutcome::Status::finished)
        run.finalVariables = shownVariables(engine.variableInspector().variables());
    run.session.outcome.seconds = 0;

    RunRequest asked;
    asked.debugEngine = &engine;
    asked.engine = requested;
    run.engine = chosenEngine(asked, true);
    return run;
}

EngineRun asEngineRun(const ScriptRun& run) {
    EngineRun engineRun;
    engineRun.output = run.session.output;
    engineRun.outcome = run.session.outcome;
    engineRun.variables = run.finalVariables;
    engineRun.cutShort = run.session.hung;
    return engineRun;
}

std::string pauseDifference(const ScriptRun& tree, const ScriptRun& other) {
    for (std::size_t i = 0; i < std::max(tree.pauses.size(), other.pauses.size()); ++i) {
        const std::string a = i < tree.pauses.size() ? tree.pauses[i].text : "(no pause)";
        const std::string b = i < other.pauses.size() ? other.pauses[i].text : "(no pause)";
        if (a != b)
            return "pause " + std::to_string(i + 1) + " differs\n--- tree:\n" + a + "\n--- " +
                   engineName(other.engine) + ":\n" + b + "\n";
    }
    return {};
}

// The tree's own debugging, against what the steps and breakpoints ask for: every pause on a line with
// a statement; after Continue only where a breakpoint, Stop or Break is; after Step Over never deeper,
// after Step Out only shallower, unless such a line comes first. Each frame of the call stack is on a
// line that calls, and a pause inside a function or sub is in the file that declares it and shows its
// parameters.
std::string treeFault(const DebugScript& script, const ScriptRun& run) {
    const std::vector<std::string> mainLines = splitLines(script.main),
                                   libraryLines = splitLines(script.library);
    auto linesOf = [&](const std::string& fileName) -> const std::vector<std::string>* {
        return fileName == "Main.code" ? &mainLines : fileName == kLibraryName ? &libraryLines : nullptr;
    };
    auto textAt = [&](const std::string& fileName, std::int64_t line) -> std::optional<std::string> {
        const std::vector<std::string>* lines = linesOf(fileName);
        if (!lines || line < 1 || std::size_t(line) > lines->size()) return std::nullopt;
        return trimmed((*lines)[std::size_t(line) - 1]);
    };
    auto lineText = [&](const Pause& pause) { return textAt(pause.fileName, pause.line); };
    // The file and line that declare a top-level function or sub of that name, when exactly one does.
    auto declaration = [&](const std::string& name) -> std::optional<std::pair<std::string, std::string>> {
        std::optional<std::pair<std::string, std::string>> found;
        int count = 0;
        for (const char* file : {"Main.code", kLibraryName})
            for (const std::string& line : *linesOf(file))
                if (line.starts_with("Function " + name + "(") || line.starts_with("Sub " + name + "(")) {
                    found.emplace(file, line);
                    ++count;
                }
        if (count != 1) return std::nullopt;
        return found;
    };
    auto armed = [&](const Pause& pause) {
        const std::string text = lineText(pause).value_or("");
        return text == "Stop" || holdsWord(text, "Break") ||
               std::find(script.breakpoints.begin(), script.breakpoints.end(),
                         std::pair(pause.fileName, pause.line)) != script.breakpoints.end();
    };
    for (std::size_t i = 0; i < run.pauses.size(); ++i) {
        const Pause& pause = run.pauses[i];
        const std::string where = "\n" + pause.text + "\n";
        const std::optional<std::string> text = lineText(pause);
        if (!text || text->empty() || text->starts_with("'"))
            return "the tree paused on a line without a statement (pause " + std::to_string(i + 1) + ")" +
                   where;
        for (const DebugEngine::CallFrame& frame : pause.frames)
            // A call through a value (a Function variable, a method taken as a value) names the callee only
            // in the frame: the line must still hold a call.
            if (const std::string call = textAt(frame.fileName, frame.line).value_or("");
                !holdsWord(call, frame.name) && call.find('(') == std::string::npos)
                return "a frame of the tree's call stack is not a call on its line (pause " +
                       std::to_string(i + 1) + ", " + frame.name + ")" + where;
        // New pushes no frame, so a pause in a constructor shows its caller's frame on top.
        if (!pause.frames.empty() && pause.text.find(" Me:") == std::string::npos) {
            const std::string& callee = pause.frames.back().name;
            if (const auto declared = declaration(callee)) {
                if (declared->first != pause.fileName)
                    return "the tree paused inside " + callee + " but not in its file (pause " +
                           std::to_string(i + 1) + ")" + where;
                // Its parameters are in the variable list.
                const std::string& head = declared->second;
                std::istringstream parameters(
                    head.substr(head.find('(') + 1, head.find(')') - head.find('(') - 1));
                for (std::string parameter; std::getline(parameters, parameter, ',');) {
                    const std::string name = trimmed(parameter).substr(0, trimmed(parameter).find(' '));
                    if (!name.empty() && pause.text.find(" " + name + ":") == std::string::npos)
                        return "the tree's variables inside " + callee + " lack its parameter " + name +
                               " (pause " + std::to_string(i + 1) + ")" + where;
                }
            }
        }
        if (armed(pause)) continue;
        if (i == 0) {
            if (!script.fromFirstLine)
                return "the tree paused before anything asked for a pause (pause 1)" + where;
            continue;
        }
        const Pause& before = run.pauses[i - 1];
        const std::string both = "\n" + before.text + "\n" + pause.text + "\n";
        const std::string number = " (pause " + std::to_string(i + 1) + ")";
        switch (before.answer) {
        case DebugCommand::continueRun:
            return "the tree paused after Continue with no breakpoint or Stop there" + number + both;
        case DebugCommand::stepOver:
            if (pause.depth > before.depth)
                return "the tree's Step Over paused inside a call" + number + both;
            break;
        case DebugCommand::stepOut:
            if (pause.depth >= before.depth)
                return "the tree's Step Out paused before the call returned" + number + both;
            break;
        case DebugCommand::stepInto:
        case DebugCommand::stop:
            break;
        }
    }
    return {};
}

// The lines of the block that line `at` opens, its closing line included (1 for a line that opens
// none), read from the indentation the generator writes: Else, Case, Catch and Finally at the opener's
// depth belong to it, and End, Next or Loop there closes it.
std::size_t blockLength(const std::vector<std::string>& lines, std::size_t at) {
    auto depth = [](const std::string& line) { return line.find_first_not_of(' '); };
    const std::size_t opener = depth(lines[at]);
    auto startsWithAny = [](const std::string& text, std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* word) { return text.starts_with(word); });
    };
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        const std::string text = trimmed(lines[i]);
        if (text.empty() || depth(lines[i]) > opener) continue;
        if (depth(lines[i]) < opener) return i - at;
        if (startsWithAny(text, {"Else", "Case", "Catch", "Finally"})) continue;
        return i - at + (startsWithAny(text, {"End ", "Next", "Loop", "Wend"}) ? 1 : 0);
    }
    return lines.size() - at;
}

DebugScript withoutLines(const DebugScript& script, bool inLibrary, std::size_t at, std::size_t count) {
    DebugScript shorter = script;
    std::string& text = inLibrary ? shorter.library : shorter.main;
    std::vector<std::string> lines = splitLines(text);
    if (at >= lines.size()) return shorter;
    count = std::min(count, lines.size() - at);
    lines.erase(lines.begin() + std::ptrdiff_t(at), lines.begin() + std::ptrdiff_t(at + count));
    text = joinLines(lines);
    const std::string file = inLibrary ? kLibraryName : "Main.code";
    std::vector<std::pair<std::string, std::int64_t>> kept;
    for (auto [name, line] : shorter.breakpoints) {
        const auto index = std::size_t(line - 1);
        if (name == file && index >= at && index < at + count) continue;
        if (name == file && index >= at + count) line -= std::int64_t(count);
        kept.emplace_back(name, line);
    }
    shorter.breakpoints = std::move(kept);
    return shorter;
}

} // namespace

DebugScript makeDebugScript(const std::string& program, ProgramChoices& choices) {
    DebugScript script;
    std::vector<std::string> main = splitLines(program), library;
    // Some functions and subs to Lib.code, which runs first: breakpoints, steps and frames across files.
    if (choices.below(2)) {
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < main.size(); ++i) {
            const std::string& line = main[i];
            const char* end = line.starts_with("Function ") ? "End Function"
                              : line.starts_with("Sub ")    ? "End Sub"
                                                            : nullptr;
            std::size_t last = i;
            while (end && last < main.size() && main[last] != end)
                ++last;
            if (!end || last == main.size()) {
                kept.push_back(line);
                continue;
            }
            std::vector<std::string>& into = choices.below(2) ? library : kept;
            into.insert(into.end(), main.begin() + std::ptrdiff_t(i),
                        main.begin() + std::ptrdiff_t(last + 1));
            i = last;
        }
        main = std::move(kept);
        if (!library.empty()) main.insert(main.begin(), "Import Lib");
    }
    // Stop after some Prints (a Print is always a statement, so the line after it may hold one too).
    for (std::vector<std::string>* lines : {&main, &library}) {
        std::vector<std::string> with;
        for (const std::string& line : *lines) {
            with.push_back(line);
            const std::string text = trimmed(line);
            if ((text.starts_with("Print ") || text.starts_with("Print(")) && choices.below(12) == 0)
                with.push_back(line.substr(0, line.find_first_not_of(' ')) + "Stop");
        }
        *lines = std::move(with);
    }
    script.main = joinLines(main);
    script.library = joinLines(library);
    for (unsigned i = 0, n = choices.below(5); i < n; ++i) {
        const bool inLibrary = !library.empty() && choices.below(2);
        const std::size_t lines = inLibrary ? library.size() : main.size();
        script.breakpoints.emplace_back(inLibrary ? kLibraryName : "Main.code",
                                        1 + choices.below(unsigned(lines)));
    }
    script.fromFirstLine = choices.below(4) == 0;
    for (unsigned i = 0, n = choices.below(48); i < n; ++i) {
        const unsigned which = choices.below(100);
        script.commands.push_back(which == 0    ? DebugCommand::stop
                                  : which <= 30 ? DebugCommand::stepInto
                                  : which <= 60 ? DebugCommand::stepOver
                                  : which <= 80 ? DebugCommand::stepOut
                                                : DebugCommand::continueRun);
    }
    if (choices.below(5) == 0) script.stopAfterOutput = 1 + choices.below(30);
    return script;
}

DebugComparison compareDebugRuns(const DebugScript& script, const fs::path& folder) {
    DebugComparison comparison;
    const ScriptRun tree = runScript(script, RunRequest::Engine::tree, folder);
    comparison.pauses = tree.pauses.size();
    comparison.ending = outcomeSummary(asEngineRun(tree));
    if (tree.session.hung) {
        comparison.difference =
            "the tree's debug run did not end (pauses: " + std::to_string(tree.pauses.size()) + ")\n";
        return comparison;
    }
    if (!tree.passedOver.empty()) {
        comparison.difference =
            "the tree ran a statement on a breakpoint line without its breakpoint\n" + tree.passedOver + "\n";
        return comparison;
    }
    comparison.difference = treeFault(script, tree);
    if (!comparison.difference.empty()) return comparison;

    const ScriptRun other = runScript(script, kDebugRunEngine, folder);
    comparison.compared = other.engine;
    comparison.difference = pauseDifference(tree, other);
    if (comparison.difference.empty())
        comparison.difference = engineDifference(asEngineRun(tree), asEngineRun(other));
    if (!comparison.difference.empty()) return comparison;

    // The debugger changes nothing the program does, except that a Break outside every loop pauses
    // instead of failing; a run that met one is not held to the plain run.
    const bool metBreak = std::any_of(tree.pauses.begin(), tree.pauses.end(), [&](const Pause& pause) {
        const std::vector<std::string> lines =
            splitLines(pause.fileName == kLibraryName ? script.library : script.main);
        return pause.line >= 1 && std::size_t(pause.line) <= lines.size() &&
               holdsWord(lines[std::size_t(pause.line) - 1], "Break");
    });
    if (metBreak) return comparison;
    EngineRun plain = runOnEngine(script.main, RunRequest::Engine::bytecode, kPlainCeiling, folder);
    if (plain.cutShort) return comparison;
    comparison.plainCompared = true;
    if (tree.cutByScript) {
        if (!plain.output.starts_with(tree.session.output))
            comparison.difference =
                "the output before the stop is not how a plain run's output begins\n--- debug run:\n" +
                tree.session.output.substr(0, 2000) + "\n--- plain run:\n" + plain.output.substr(0, 2000) +
                "\n";
        return comparison;
    }
    EngineRun debugged = asEngineRun(tree);
    if (debugged.outcome.status != RunOutcome::Status::finished) debugged.variables = plain.variables = "";
    const std::string difference = engineDifference(debugged, plain);
    if (!difference.empty()) comparison.difference = "against a plain run on the bytecode: " + difference;
    return comparison;
}

std::string differenceKind(const std::string& difference) {
    std::string kind = difference.substr(0, difference.find('\n'));
    // "pause 12 differs" and "pause 3 differs" are the same kind of fault.
    if (kind.starts_with("pause ")) return "pause differs";
    const auto number = kind.find(" (pause ");
    if (number != std::string::npos) kind.erase(number);
    const auto fromLine = kind.find(" (from line ");
    if (fromLine != std::string::npos) kind.erase(fromLine, kind.find(')', fromLine) + 1 - fromLine);
    return kind;
}

DebugScript shortenFailure(const DebugScript& script, const fs::path& folder) {
    const std::string kind = differenceKind(compareDebugRuns(script, folder).difference);
    if (kind.empty()) return script;
    return shortenDebugScript(script, [&](const DebugScript& candidate) {
        return differenceKind(compareDebugRuns(candidate, folder).difference) == kind;
    });
}

DebugScript shortenDebugScript(DebugScript script, const std::function<bool(const DebugScript&)>& fails) {
    int tries = 0;
    const auto deadline = std::chrono::steady_clock::now() + kShorteningTime;
    auto stillFails = [&](const DebugScript& candidate) {
        if (++tries >= kShorteningTries || std::chrono::steady_clock::now() > deadline) {
            tries = kShorteningTries;
            return false;
        }
        return fails(candidate);
    };
    // Whole blocks first (a run of lines cut across a block rarely parses), then runs of lines, halving,
    // in each file; the breakpoints move with their lines.
    for (const bool inLibrary : {false, true}) {
        for (std::size_t at = 0; tries < kShorteningTries;) {
            const std::vector<std::string> lines = splitLines(inLibrary ? script.library : script.main);
            if (at >= lines.size()) break;
            DebugScript candidate = withoutLines(script, inLibrary, at, blockLength(lines, at));
            if (stillFails(candidate))
                script = std::move(candidate);
            else
                ++at;
        }
        for (std::size_t count =
                 std::max<std::size_t>(1, splitLines(inLibrary ? script.library : script.main).size() / 2);
             ; count /= 2) {
            for (std::size_t at = 0; tries < kShorteningTries;) {
                if (at >= splitLines(inLibrary ? script.library : script.main).size()) break;
                DebugScript candidate = withoutLines(script, inLibrary, at, count);
                if (stillFails(candidate))
                    script = std::move(candidate);
                else
                    at += count;
            }
            if (count <= 1) break;
        }
    }
    for (std::size_t i = script.commands.size(); i-- > 0 && tries < kShorteningTries;) {
        DebugScript candidate = script;
        candidate.commands.erase(candidate.commands.begin() + std::ptrdiff_t(i));
        if (stillFails(candidate)) script = std::move(candidate);
    }
    for (std::size_t i = script.breakpoints.size(); i-- > 0 && tries < kShorteningTries;) {
        DebugScript candidate = script;
        candidate.breakpoints.erase(candidate.breakpoints.begin() + std::ptrdiff_t(i));
        if (stillFails(candidate)) script = std::move(candidate);
    }
    DebugScript candidate = script;
    candidate.stopAfterOutput = 0;
    candidate.fromFirstLine = false;
    if (candidate.stopAfterOutput != script.stopAfterOutput ||
        candidate.fromFirstLine != script.fromFirstLine)
        if (stillFails(candidate)) script = std::move(candidate);
    return script;
}

std::string debugScriptText(const DebugScript& script) {
    std::string text;
    if (script.fromFirstLine) text += "first-line\n";
    for (const auto& [file, line] : script.breakpoints)
        text += "breakpoint " + file + " " + std::to_string(line) + "\n";
    if (!script.commands.empty()) {
        text += "commands";
        for (DebugCommand command : script.commands)
            text += std::string(" ") + commandName(command);
        text += "\n";
    }
    if (script.stopAfterOutput > 0)
        text += "stop-after-output " + std::to_string(script.stopAfterOutput) + "\n";
    text += "--- Main.code\n" + script.main;
    if (!script.library.empty()) text += std::string("--- ") + kLibraryName + "\n" + script.library;
    return text;
}

std::optional<DebugScript> parseDebugScript(const std::string& text) {
    DebugScript script;
    std::string* file = nullptr;
    for (const std::string& line : splitLines(text)) {
        if (line.starts_with("--- ")) {
            const std::string name = line.substr(4);
            if (name == "Main.code")
                file = &script.main;
            else if (name == kLibraryName)
                file = &script.library;
            else
                return std::nullopt;
            continue;
        }
        if (file) {
            *file += line + "\n";
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word.empty() || word.starts_with("#")) continue;
        if (word == "first-line") {
            script.fromFirstLine = true;
        } else if (word == "breakpoint") {
            std::string name;
            std::int64_t number = 0;
            if (!(words >> name >> number)) return std::nullopt;
            script.breakpoints.emplace_back(name, number);
        } else if (word == "commands") {
            for (std::string name; words >> name;) {
                const DebugCommand all[] = {DebugCommand::continueRun, DebugCommand::stepOver,
                                            DebugCommand::stepInto, DebugCommand::stepOut,
                                            DebugCommand::stop};
                const auto found = std::find_if(std::begin(all), std::end(all),
                                                [&](DebugCommand c) { return name == commandName(c); });
                if (found == std::end(all)) return std::nullopt;
                script.commands.push_back(*found);
            }
        } else if (word == "stop-after-output") {
            if (!(words >> script.stopAfterOutput)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (script.main.empty()) return std::nullopt;
    return script;
}

} // namespace tolvarine::testing
