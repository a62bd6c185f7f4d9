// CSV: delimiter-separated text read into a table of texts (an array of rows, each an array of fields)
// and written back, from and to texts and files. Nothing here throws (the run's stop ends a long read or
// write) or writes to the console.
#include "stdlib/core/ModuleSupport.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

namespace {

// The first character of the argument's text form, "," when it is absent or empty. A character is what a
// reader sees as one (a letter with its accents), kept as its UTF-8 bytes.
std::string delimiterArgument(Arguments args, std::size_t index) {
    if (index >= args.size()) return ",";
    std::string text = args[index].description();
    if (text.empty()) return ",";
    if (static_cast<unsigned char>(text[0]) < 0x80) return text.substr(0, 1);
    return std::string(characterViews(text).front());
}

// Line feed, carriage return, form feed, vertical tab, next line, line separator, paragraph separator.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= '\n' && c <= '\r') return 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        unsigned char last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

// Long work looks at the run's stop every so many bytes or rows, so that Stop ends it at once.
constexpr std::size_t kStopCheckInterval = 1 << 16;

void endIfStopped(const Interpreter& interpreter) {
    if (interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
}

// A line of nothing but blanks that are not the delimiter is no row, as an empty line is not. Blanks at a
// line's ends are otherwise kept: they are the delimiter (a tab or space delimiter's empty fields) or belong
// to the first or last field.
bool isBlankLine(std::string_view line, std::string_view delimiter) {
    return line.find_first_not_of(" \t") == std::string_view::npos &&
           line.find(delimiter) == std::string_view::npos;
}

// Splits one line into fields. Quotes are honoured anywhere in a field; a doubled quote inside quotes is
// one quote; a quote never closed keeps the rest of the line.
TolvarineValue readRow(std::string_view line, std::string_view delimiter, const Interpreter& interpreter) {
    std::vector<std::string_view> characters;
    if (isAsciiText(line)) {
        characters.reserve(line.size());
        for (std::size_t i = 0; i < line.size(); ++i)
            characters.push_back(line.substr(i, 1));
    } else {
        characters = characterViews(line);
    }
    std::vector<TolvarineValue> fields;
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i % kStopCheckInterval == kStopCheckInterval - 1) endIfStopped(interpreter);
        std::string_view c = characters[i];
        if (inQuotes) {
            if (c == "\"") {
                if (i + 1 < characters.size() && characters[i + 1] == "\"") {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == "\"") {
            inQuotes = true;
        } else if (c == delimiter) {
            fields.push_back(TolvarineValue::makeText(std::move(field)));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(TolvarineValue::makeText(std::move(field)));
    return TolvarineValue::makeArray(std::move(fields));
}

// One row per line; a line break inside quotes that close later in the text belongs to its field, so that
// a written field holding a line break reads back whole (a quote never closed ends at its line).
TolvarineValue readTable(std::string_view text, std::string_view delimiter, const Interpreter& interpreter) {
    std::vector<TolvarineValue> rows;
    const std::size_t lastQuote = text.rfind('"');
    std::size_t start = 0;
    std::size_t nextStopCheck = kStopCheckInterval;
    bool inQuotes = false;
    auto takeLine = [&](std::size_t end) {
        std::string_view line = text.substr(start, end - start);
        if (!isBlankLine(line, delimiter)) rows.push_back(readRow(line, delimiter, interpreter));
    };
    for (std::size_t i = 0; i < text.size();) {
        if (i >= nextStopCheck) {
            endIfStopped(interpreter);
            nextStopCheck = i + kStopCheckInterval;
        }
        if (text[i] == '"') {
            inQuotes = !inQuotes;
            ++i;
        } else if (std::size_t length = lineBreakLength(text, i)) {
            if (!inQuotes || lastQuote == std::string_view::npos || lastQuote < i) {
                takeLine(i);
                start = i + length;
                inQuotes = false;
            }
            i += length;
        } else {
            ++i;
        }
    }
    takeLine(text.size());
    return TolvarineValue::makeArray(std::move(rows));
}

// Whether a field must be quoted to read back as it is: it holds a quote, a line break or the delimiter, or
// is the only field of its row and empty or blank (such a line is no row). A field that begins or ends
// with a blank is quoted as well, for readers that trim lines.
bool needsQuotes(std::string_view field, std::string_view delimiter, bool onlyField) {
    if (field.empty()) return onlyField;
    if (field.find('"') != std::string_view::npos || field.find(delimiter) != std::string_view::npos)
        return true;
    if (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' || field.back() == '\t')
        return true;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (lineBreakLength(field, i)) return true;
    return false;
}

// The table as text; nothing for a first argument that is not an array.
std::optional<std::string> writeTable(const TolvarineValue& table, std::string_view delimiter,
                                      const Interpreter& interpreter) {
    if (!table.isArray()) return std::nullopt;
    std::string out;
    bool firstLine = true;
    std::size_t rowsWritten = 0;
    for (const TolvarineValue& row : table.arrayItems()) {
        if (++rowsWritten % 4096 == 0) endIfStopped(interpreter);
        if (!row.isArray()) continue;
        if (!firstLine) out += '\n';
        firstLine = false;
        bool firstField = true;
        const bool onlyField = row.arrayItems().size() == 1;
        for (const TolvarineValue& value : row.arrayItems()) {
            if (!firstField) out += delimiter;
            firstField = false;
            std::string field = value.description();
            if (!needsQuotes(field, delimiter, onlyField)) {
                out += field;
                continue;
            }
            out += '"';
            for (char c : field) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

TolvarineValue parseCsv(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return TolvarineValue::makeArray();
    return readTable(args[0].description(), delimiterArgument(args, 1), interpreter);
}

TolvarineValue read(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return TolvarineValue::makeArray();
    std::optional<std::string> content =
        readRunFile(interpreter, resolveProgramPath(interpreter, args[0].description()));
    if (!content || !isValidUtf8(*content)) return TolvarineValue::makeArray();
    return readTable(*content, delimiterArgument(args, 1), interpreter);
}

TolvarineValue writeCsv(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return TolvarineValue::makeBoolean(false);
    // A second argument that is no array writes an empty file, as its text is the empty text.
    std::string text = writeTable(args[1], delimiterArgument(args, 2), interpreter).value_or("");
    return TolvarineValue::makeBoolean(
        writeRunFile(interpreter, resolveProgramPath(interpreter, args[0].description()), text));
}

TolvarineValue toString(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return TolvarineValue::makeText("");
    return TolvarineValue::makeText(
        writeTable(args[0], delimiterArgument(args, 1), interpreter).value_or(""));
}

const ModuleFunction kCSVFunctions[] = {
    {"Parse", -1, parseCsv},    // CSV.Parse(text [, delimiter]): the table
    {"Read", -1, read},         // CSV.Read(path [, delimiter]): the table of a UTF-8 file
    {"Write", -1, writeCsv},    // CSV.Write(path, table [, delimiter]): True when written
    {"ToString", -1, toString}, // CSV.ToString(table [, delimiter]): the table as text
};

} // namespace

void registerCSVModule(Interpreter& interpreter) {
    bindModule(interpreter, "CSV", makeModuleObject("CSV", kCSVFunctions));
}

} // namespace tolvarine
