// Import: runs a further source file of the program, once per run, in the current scope.
#include "language/bytecode/BytecodeMachine.h"
#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/CallFrames.h"
#include "language/tree/Interpreter.h"
#include "platform/WholeFile.h"

#include <cerrno>

namespace tolvarine {

namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches at every position and the
// loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// With the error_code overload, a path that cannot be examined counts as absent instead of
// throwing a filesystem error.
bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string notFoundMessage(const Interpreter& in, const std::string& path, const std::string& fileName,
                            std::int64_t line) {
    std::string message = "Cannot find module '" + path + "'";
    if (in.importBaseURL) {
        // After normalising, a base written with a trailing slash has an empty filename, so the
        // name comes from its parent: "/work/lib/" gives "lib".
        fs::path base = in.importBaseURL->lexically_normal();
        std::string folder = base.filename().string();
        if (folder.empty()) folder = base.parent_path().filename().string();
        message += " (searched in " + folder + "/)";
        // Subfolders are written with dots for the comparison: "util/Text.code" is compared as
        // "util.text.code" with the entries directly inside the base folder.
        std::string searchName = toLowerFull(replaceAll(fileName, "/", "."));
        std::error_code ec;
        // A folder that cannot be opened or read further ends the loop through `ec`, which leaves
        // the message without a suggestion.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            // The size test comes first because a shorter name would make the unsigned subtraction
            // wrap and compare() throw.
            if (entry.size() < 5 || entry.compare(entry.size() - 5, 5, ".code") != 0) continue;
            // The first entry close enough is suggested, not the closest one, and directory order
            // is unspecified.
            if (editDistance(searchName, toLowerFull(entry)) <= 3) {
                message += ". Did you mean '" + replaceAll(entry, ".code", "") + "'?";
                break;
            }
        }
    }
    return message + " (line " + std::to_string(line) + ")";
}

// Restores the current file and its breakpoints on every exit.
class FileContext {
public:
    // The current values are saved in the initialiser list, before the body replaces them.
    // `program` is kept as a pointer to the caller's variable, which must therefore outlive this
    // object.
    FileContext(Interpreter& in, Symbol fileName, const std::shared_ptr<const StmtList>* program)
        : interpreter(in), savedFile(Internals::currentFileName(in)),
          savedBreakpoints(Internals::breakpointLines(in)), savedProgram(Internals::currentProgram(in)) {
        Internals::currentFileName(in) = fileName;
        if (Internals::debugEngine(in))
            Internals::setBreakpointLines(in, Internals::debugEngine(in)->breakpointLines(fileName.str()));
        Internals::currentProgram(in) = program;
    }
    ~FileContext() {
        Internals::currentFileName(interpreter) = savedFile;
        Internals::setBreakpointLines(interpreter, std::move(savedBreakpoints));
        Internals::currentProgram(interpreter) = savedProgram;
    }
    FileContext(const FileContext&) = delete;
    FileContext& operator=(const FileContext&) = delete;

private:
    Interpreter& interpreter;
    Symbol savedFile;
    std::set<std::int64_t> savedBreakpoints;
    const std::shared_ptr<const StmtList>* savedProgram;
};

} // namespace

Completion Interpreter::executeImport(const std::string& path, std::int64_t line) {
    // A path ending in ".code" is used as written; otherwise its dots separate folders, so
    // "util.text" becomes "util/text.code".
    std::string fileName = path.size() >= 5 && path.compare(path.size() - 5, 5, ".code") == 0
                               ? path
                               : replaceAll(path, ".", "/") + ".code";

    fs::path found;
    // The import base wins over a file of the same name found relative to the process's working
    // directory.
    if (importBaseURL && entryExists(*importBaseURL / fileName))
        found = *importBaseURL / fileName;
    else if (entryExists(fs::path(fileName)))
        found = fs::path(fileName);
    else
        throw TolvarineError::fileError(notFoundMessage(*this, path, fileName, line));

    std::error_code ec;
    // The key is the absolute path with "." and ".." folded away, so two spellings of one path
    // count as one file. This works on the text alone: symbolic links are not resolved.
    fs::path absolute = fs::absolute(found, ec).lexically_normal();
    std::string key = absolute.string();
    std::string shortName = absolute.filename().string();
    if (importedFiles.count(key)) {
        output("[WARN] Circular import of '" + shortName + "' \u2014 skipped (line " + std::to_string(line) +
               ")");
        return Completion::normal;
    }

    // A file that cannot be read as text fails in a way Try can catch, and counts as not imported.
    int reason = 0;
    std::optional<std::string> read = readWholeFile(absolute, &reason, [this] { return stopRequested(); });
    // A read cancelled by a stop request must end as the stop signal, so it is tested before the
    // ordinary read failure.
    if (!read && reason == ECANCELED) throw TolvarineError::debugStopSignal();
    if (!read)
        throw TolvarineError::fileError("Cannot read '" + shortName + "' (line " + std::to_string(line) + ")");
    std::string source = std::move(*read);
    if (!isValidUtf8(source))
        throw TolvarineError::fileError("Cannot read '" + shortName + "' as UTF-8 text (line " +
                                        std::to_string(line) + ")");
    // Entered before the file runs, so that an import leading back to it is skipped above instead
    // of recursing without end.
    importedFiles.insert(key);

    // An empty program stands in while parsing. `context` points to this variable, so the parsed
    // program assigned below becomes the current one without another update.
    auto program = std::make_shared<const StmtList>();
    FileContext context(*this, Symbol::intern(shortName), &program);
    try {
        try {
            program = std::make_shared<const StmtList>(Parser::parseSource(source));
        } catch (const ParseError& e) {
            // Converted inside the outer try, so a syntax error also passes through
            // noteFailureOrigin below. `context` is declared outside that try and is destroyed
            // only after the handlers, so the imported file is still the current one when the
            // origin is noted.
            throw TolvarineError::parseError(e.message, e.line);
        }
        programSources[program.get()] = std::make_shared<const std::string>(std::move(source));
        // A file that may pause (its Stop, or a breakpoint set in it since the run started) needs the
        // scopes the tree keeps: the run walks the tree from here on.
        if (pauseWalksTree && (holdsPausingStatement(*program) || !breakpointLines.empty())) {
            bytecodeEnabled = false;
            // A pause shows the calls in progress, those the bytecode entered too.
            machine->reportEnteredFrames();
        }
        detail::FrameScope frame(*this);
        return executeBlock(*program);
    } catch (TolvarineError& e) {
        noteFailureOrigin(e);
        throw;
    } catch (...) {
        noteFailureOrigin(std::current_exception());
        throw;
    }
}

} // namespace tolvarine
