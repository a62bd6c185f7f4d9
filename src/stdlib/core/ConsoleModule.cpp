/*
 * Builds the Console object and hands its output to the interpreter as strings. Partial lines,
 * level messages and clearing travel through the same output call as ordinary lines, told apart
 * only by a bracketed marker at the front of the text. Scripts reach the functions through
 * kConsoleFunctions, which registerConsoleModule binds under the name Console. Nothing is stored
 * here between calls; output, input handler and host all come from the interpreter passed in.
 */
#include "stdlib/core/ConsoleModule.h"

#include "stdlib/core/ModuleSupport.h"

#include <optional>
#include <string>
#include <unicode/unistr.h>

namespace tolvarine {

namespace {

// Puts a blank before every argument but the first, so three arguments get two blanks and an empty
// list gives an empty string.
std::string joined(Arguments args) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ' ';
        args[i].appendDescription(text);
    }
    return text;
}

TolvarineValue writeWithoutNewline(Arguments args, Interpreter& interpreter) {
    interpreter.output("[NO_NEWLINE]" + joined(args));
    return {};
}

// Reads args[0] without checking the count, so its callers need at least one argument; their table
// entries declare exactly one.
TolvarineValue marked(const char* marker, Arguments args, Interpreter& interpreter) {
    interpreter.output(marker + args[0].description());
    return {};
}

TolvarineValue error(Arguments args, Interpreter& interpreter) {
    return marked("[ERROR] ", args, interpreter);
}
TolvarineValue warn(Arguments args, Interpreter& interpreter) {
    return marked("[WARN] ", args, interpreter);
}
TolvarineValue info(Arguments args, Interpreter& interpreter) {
    return marked("[INFO] ", args, interpreter);
}
TolvarineValue debug(Arguments args, Interpreter& interpreter) {
    return marked("[DEBUG] ", args, interpreter);
}

// Exactly `width` UTF-16 code units: padded with blanks or cut.
std::string fitted(const std::string& text, int width) {
    // Length is measured after conversion from UTF-8, because counting bytes would make accented
    // or non-Latin text come out too narrow. For width 3, "7" gains two blanks, while "é" counts
    // as one unit although it takes two bytes.
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    if (u.length() > width) u.truncate(width);
    while (u.length() < width)
        u.append(char16_t(' '));
    std::string out;
    u.toUTF8String(out);
    return out;
}

TolvarineValue table(Arguments args, Interpreter& interpreter) {
    const TolvarineValue& value = args[0];
    // A value that isn't an array is written as a plain line, without a frame.
    if (!value.isArray()) {
        interpreter.output(value.description());
        return {};
    }
    // The frame is fixed text, so its widths must agree with the fitted calls below: 3 units plus
    // a blank on each side fill the 5 dashes of the first column, and 26 plus 2 fill the second.
    // An empty array leaves just the header and the bottom border.
    std::string text = "┌─────┬────────────────────────────┐\n"
                       "│ #   │ Value                      │\n"
                       "├─────┼────────────────────────────┤\n";
    const auto& items = value.arrayItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "│ " + fitted(std::to_string(i), 3) + " │ " + fitted(items[i].description(), 26) + " │\n";
    text += "└─────┴────────────────────────────┘";
    interpreter.output(text);
    return {};
}

TolvarineValue readLine(Arguments args, Interpreter& interpreter) {
    std::string prompt = args.empty() ? std::string("Input:") : args[0].description();
    // An installed input handler takes precedence, and the host is then not asked at all.
    if (interpreter.inputHandler) return TolvarineValue::makeText(interpreter.inputHandler(prompt));
    // Without a console to type into, the host's input dialog asks; a cancelled one answers "".
    std::optional<std::string> line = interpreter.host().askForLine(prompt);
    return TolvarineValue::makeText(line ? std::move(*line) : std::string());
}

TolvarineValue clear(Arguments, Interpreter& interpreter) {
    interpreter.output("[CLEAR_CONSOLE]");
    return {};
}

// Each entry holds the script name, the argument count and the function; -1 marks those that cope
// with a varying number, such as ReadLine with its optional prompt.
const ModuleFunction kConsoleFunctions[] = {
    {"Write", -1, writeWithoutNewline},  // "[NO_NEWLINE]" + arguments joined by blanks
    {"WriteLine", -1, consoleWriteLine}, // arguments joined by blanks
    {"Error", 1, error},                 // "[ERROR] " + value
    {"Warn", 1, warn},                   // "[WARN] " + value
    {"Info", 1, info},                   // "[INFO] " + value
    {"Debug", 1, debug},                 // "[DEBUG] " + value
    {"Table", 1, table},                 // an array as a two-column box table
    {"ReadLine", -1, readLine},          // one line of input for an optional prompt
    {"Clear", 0, clear},                 // "[CLEAR_CONSOLE]"
};

} // namespace

// Defined outside the unnamed namespace because other modules link to it; with no arguments it
// outputs an empty string.
TolvarineValue consoleWriteLine(Arguments args, Interpreter& interpreter) {
    interpreter.output(joined(args));
    return {};
}

void registerConsoleModule(Interpreter& interpreter) {
    bindModule(interpreter, "Console", makeModuleObject("Console", kConsoleFunctions));
}

} // namespace tolvarine
