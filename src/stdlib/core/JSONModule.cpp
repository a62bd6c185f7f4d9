// JSON: JSON texts to language values and back, checking and reformatting texts, and JSON files.
// Nothing here writes to the console; failures give Nil, False or the input as text, except a value
// Stringify cannot write inside an array or object (nested too deeply, a NaN or infinite number, a text
// that is not UTF-8, an object that holds itself), which is an error.
#include "stdlib/core/JSONModule.h"

#include "language/values/UnicodeText.h"
#include "platform/JsonText.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace tolvarine {

namespace {

// Deeper nesting is refused on both sides, so that neither reading nor writing can exhaust the stack.
constexpr std::size_t kMaxDepth = 512;

// ---- Reading ---------------------------------------------------------------------------------------------

// Reads JSON (RFC 8259, with a byte-order mark allowed at the start) straight into language values, in one
// pass without intermediate tokens. Only an array or an object may stand at the top; whole numbers below
// 2^63 in magnitude become integers, every other number a double; a later duplicate key replaces the
// value of the first and keeps its place.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : at(text.data()), end(text.data() + text.size()) {}

    std::optional<TolvarineValue> readTop() {
        if (end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
        skipSpace();
        if (at == end || (*at != '[' && *at != '{')) return std::nullopt;
        TolvarineValue value;
        if (!readValue(value, 0)) return std::nullopt;
        skipSpace();
        // A NUL byte ends the text, as it ends a C string.
        if (at != end && *at != '\0') return std::nullopt;
        return value;
    }

private:
    const char* at;
    const char* end;
    // Values and members of the arrays and objects being read, innermost last: one buffer for every level,
    // so that a container is allocated once, at its exact size, when it closes.
    std::vector<TolvarineValue> items;
    std::vector<std::pair<std::string, TolvarineValue>> members;

    void skipSpace() {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
    }

    bool literal(std::string_view word) {
        if (std::size_t(end - at) < word.size() || std::memcmp(at, word.data(), word.size()) != 0)
            return false;
        at += word.size();
        return true;
    }

    bool readValue(TolvarineValue& value, std::size_t depth) {
        if (at == end) return false;
        switch (*at) {
        case '{':
            return readObject(value, depth + 1);
        case '[':
            return readArray(value, depth + 1);
        case '"': {
            std::string text;
            if (!readString(text)) return false;
            value = TolvarineValue::makeText(std::move(text));
            return true;
        }
        case 't':
            value = TolvarineValue::makeBoolean(true);
            return literal("true");
        case 'f':
            value = TolvarineValue::makeBoolean(false);
            return literal("false");
        case 'n':
            value = TolvarineValue();
            return literal("null");
        default:
            return readNumber(value);
        }
    }

    bool readArray(TolvarineValue& value, std::size_t depth) {
        if (depth > kMaxDepth) return false;
        ++at;
        skipSpace();
        const std::size_t first = items.size();
        if (at != end && *at == ']') {
            ++at;
        } else {
            for (;;) {
                // Read into a value of its own: the buffer grows under the reading of a container.
                TolvarineValue item;
                skipSpace();
                if (!readValue(item, depth)) return false;
                items.push_back(std::move(item));
                skipSpace();
                if (at == end) return false;
                if (*at == ',') {
                    ++at;
                    continue;
                }
                if (*at != ']') return false;
                ++at;
                break;
            }
        }
        std::vector<TolvarineValue> array;
        if (depth == 1) {
            array.swap(items); // the array at the top takes the buffer as it stands
        } else {
            array.assign(std::make_move_iterator(items.begin() + std::ptrdiff_t(first)),
                         std::make_move_iterator(items.end()));
            items.resize(first);
        }
        value = TolvarineValue::makeArray(std::move(array));
        return true;
    }

    bool readObject(TolvarineValue& value, std::size_t depth) {
        if (depth > kMaxDepth) return false;
        ++at;
        skipSpace();
        const std::size_t first = members.size();
        if (at != end && *at == '}') {
            ++at;
        } else {
            for (;;) {
                skipSpace();
                if (at == end || *at != '"') return false;
                std::string key;
                if (!readString(key)) return false;
                skipSpace();
                if (at == end || *at != ':') return false;
                ++at;
                skipSpace();
                TolvarineValue item;
                if (!readValue(item, depth)) return false;
                members.emplace_back(std::move(key), std::move(item));
                skipSpace();
                if (at == end) return false;
                if (*at == ',') {
                    ++at;
                    continue;
                }
                if (*at != '}') return false;
                ++at;
                break;
            }
        }
        Dictionary entries;
        entries.reserve(members.size() - first);
        for (std::size_t i = first; i < members.size(); ++i)
            entries.set(members[i].first, std::move(members[i].second));
        members.resize(first);
        value = TolvarineValue::makeDictionary(std::move(entries));
        return true;
    }

    // The four hex digits after "\u", or -1.
    long readHex4() {
        if (end - at < 4) return -1;
        long code = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexDigitValue(at[i]);
            if (digit < 0) return -1;
            code = code * 16 + digit;
        }
        at += 4;
        return code;
    }

    // A string from its opening quote: control characters must be escaped, the rest must be valid UTF-8,
    // and a \u escape of a surrogate must be the first half of a pair followed by the second.
    bool readString(std::string& out) {
        ++at;
        const char* runStart = at;
        bool plain = true; // the run since runStart holds ASCII only
        for (;;) {
            if (at == end) return false;
            const unsigned char c = static_cast<unsigned char>(*at);
            if (c == '"' || c == '\\') {
                if (!plain && !isValidUtf8(std::string_view(runStart, std::size_t(at - runStart))))
                    return false;
                out.append(runStart, at);
                ++at;
                if (c == '"') return true;
                if (!readEscape(out)) return false;
                runStart = at;
                plain = true;
            } else if (c < 0x20) {
                return false;
            } else {
                plain &= c < 0x80;
                ++at;
            }
        }
    }

    bool readEscape(std::string& out) {
        if (at == end) return false;
        const char c = *at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u': {
            long code = readHex4();
            if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (end - at < 2 || at[0] != '\\' || at[1] != 'u') return false;
                at += 2;
                long low = readHex4();
                if (low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, char32_t(code));
            return true;
        }
        default:
            return false;
        }
    }

    static bool isDigit(const char* p, const char* end) { return p != end && *p >= '0' && *p <= '9'; }

    bool readNumber(TolvarineValue& value) {
        const char* start = at;
        const bool negative = *at == '-';
        if (negative) ++at;
        if (!isDigit(at, end)) return false;
        if (*at == '0') {
            ++at;
        } else {
            while (isDigit(at, end))
                ++at;
        }
        bool whole = true;
        if (at != end && *at == '.') {
            ++at;
            if (!isDigit(at, end)) return false;
            while (isDigit(at, end))
                ++at;
            whole = false;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            ++at;
            if (at != end && (*at == '+' || *at == '-')) ++at;
            if (!isDigit(at, end)) return false;
            while (isDigit(at, end))
                ++at;
            whole = false;
        }
        if (whole) {
            // Whole numbers are read exactly when they fit 64 bits; 2^63 and beyond, and -2^63, are doubles.
            if (negative) {
                std::int64_t number = 0;
                auto [rest, error] = std::from_chars(start, at, number);
                if (error == std::errc() && rest == at) {
                    value = number == std::numeric_limits<std::int64_t>::min()
                                ? TolvarineValue::makeDouble(double(number))
                                : TolvarineValue::makeInteger(number);
                    return true;
                }
            } else {
                std::uint64_t number = 0;
                auto [rest, error] = std::from_chars(start, at, number);
                if (error == std::errc() && rest == at) {
                    value = double(number) < 0x1.0p63 ? TolvarineValue::makeInteger(std::int64_t(number))
                                                      : TolvarineValue::makeDouble(double(number));
                    return true;
                }
            }
        }
        double number = 0;
        auto [rest, error] = std::from_chars(start, at, number);
        if (error == std::errc::result_out_of_range) {
            // Too large is refused; too small to tell from zero reads as zero.
            if (!isTiny(start, at)) return false;
            number = negative ? -0.0 : 0.0;
        } else if (error != std::errc() || rest != at || !std::isfinite(number)) {
            return false;
        }
        if (number == std::trunc(number) && std::fabs(number) < 0x1.0p63)
            value = TolvarineValue::makeInteger(std::int64_t(number));
        else
            value = TolvarineValue::makeDouble(number);
        return true;
    }

    // Whether a number out of the range of doubles is below it (a negative decimal exponent) rather than
    // above: the position of its first significant digit, shifted by its exponent, is left of the point.
    static bool isTiny(const char* start, const char* stop) {
        const char* p = start;
        if (*p == '-') ++p;
        std::int64_t position = 0; // the first significant digit's power of ten, before the exponent
        bool found = false, afterPoint = false;
        std::int64_t integerDigits = 0, leadingFractionZeros = 0;
        for (; p != stop && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                afterPoint = true;
            } else if (!found && *p == '0') {
                if (afterPoint) ++leadingFractionZeros;
            } else if (!found) {
                found = true;
                if (!afterPoint) ++integerDigits;
            } else if (!afterPoint) {
                ++integerDigits;
            }
        }
        if (!found) return true;
        position = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);
        std::int64_t exponent = 0;
        if (p != stop) {
            ++p;
            bool minus = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            for (; p != stop; ++p)
                exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
            if (minus) exponent = -exponent;
        }
        return position + exponent < 0;
    }
};

std::optional<TolvarineValue> parseJson(std::string_view text) {
    try {
        return JsonReader(text).readTop();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// ---- Writing ---------------------------------------------------------------------------------------------

class JsonWriter {
public:
    explicit JsonWriter(bool pretty) : pretty(pretty) {}

    // False when the value cannot be written: a scalar at the top, a NaN or infinite number or an object
    // that contains itself (then `unwritable`), or nesting deeper than the reader accepts (then `tooDeep`).
    bool writeTop(const TolvarineValue& value) {
        if (!value.isArray() && !value.isDictionary() && !value.isObject()) return false;
        return write(value, 0);
    }

    std::string out;
    bool tooDeep = false;
    // The value inside that JSON has no form for, as a program would name it; empty when there is none.
    std::string unwritable;

private:
    bool pretty;
    std::vector<const TolvarineInstance*> objectsInProgress;

    void newline(std::size_t depth) {
        if (!pretty) return;
        out += '\n';
        out.append(depth * 2, ' ');
    }

    // A text whose bytes are not UTF-8 (a file name, a database text written by another program) has no
    // JSON string; it is named with U+FFFD for its bad bytes, shortened when long.
    bool writeString(std::string_view text) {
        if (isValidUtf8(text)) {
            appendJsonString(out, text);
            return true;
        }
        constexpr std::size_t kShownBytes = 40;
        const std::size_t cut =
            text.size() > kShownBytes ? codePointStartAtOrBefore(text, kShownBytes) : text.size();
        std::string shown = replacingInvalidUtf8(text.substr(0, cut));
        if (cut < text.size()) shown += "...";
        unwritable = "the text \"" + shown + "\", which is not UTF-8";
        return false;
    }

    bool writeNumber(double value) {
        if (std::isnan(value)) {
            unwritable = "NaN, which JSON has no number for";
            return false;
        }
        if (std::isinf(value)) {
            unwritable = std::string(value < 0 ? "-" : "") + "Infinity, which JSON has no number for";
            return false;
        }
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
        return true;
    }

    // Members in sorted key order.
    template <typename Entries> bool writeMembers(const Entries& entries, std::size_t depth) {
        std::vector<const typename Entries::value_type*> sorted;
        for (const auto& entry : entries)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
        out += '{';
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i) out += ',';
            newline(depth + 1);
            if (!writeString(sorted[i]->key)) return false;
            out += pretty ? " : " : ":";
            if (!write(sorted[i]->value, depth + 1)) return false;
        }
        if (!sorted.empty()) newline(depth);
        out += '}';
        return true;
    }

    // `depth` counts the arrays and objects around the value: a container at depth 511 is the 512th level,
    // the deepest the reader accepts.
    bool write(const TolvarineValue& value, std::size_t depth) {
        const ValueType type = value.type();
        if ((type == ValueType::Array || type == ValueType::Dictionary || type == ValueType::Object) &&
            depth >= kMaxDepth) {
            tooDeep = true;
            return false;
        }
        switch (type) {
        case ValueType::Text:
            return writeString(value.textValue());
        case ValueType::Integer:
            out += std::to_string(value.integerValue());
            return true;
        case ValueType::Double:
            return writeNumber(value.doubleValue());
        case ValueType::Boolean:
            out += value.booleanValue() ? "true" : "false";
            return true;
        case ValueType::Null:
            out += "null";
            return true;
        case ValueType::Callable:
            return writeString("<function>");
        case ValueType::Array: {
            const std::size_t count = value.arrayCount();
            out += '[';
            for (std::size_t i = 0; i < count; ++i) {
                if (i) out += ',';
                newline(depth + 1);
                if (!write(value.arrayElement(i), depth + 1)) return false;
            }
            if (count) newline(depth);
            out += ']';
            return true;
        }
        case ValueType::Dictionary:
            return writeMembers(value.dictionaryEntries(), depth);
        case ValueType::Object: {
            const TolvarineInstance* instance = &value.instance();
            if (std::find(objectsInProgress.begin(), objectsInProgress.end(), instance) !=
                objectsInProgress.end()) {
                unwritable = value.description() + ", which holds itself";
                return false;
            }
            objectsInProgress.push_back(instance);
            bool ok = writeMembers(instance->properties, depth);
            objectsInProgress.pop_back();
            return ok;
        }
        }
        return false;
    }
};

// `refused`, when given, hears why a value inside an array or object could not be written.
std::optional<std::string> toJson(const TolvarineValue& value, bool pretty, std::string* refused = nullptr) {
    JsonWriter writer(pretty);
    const bool written = writer.writeTop(value);
    if (refused && writer.tooDeep)
        *refused = "the value is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    else if (refused && !writer.unwritable.empty())
        *refused = "the value holds " + writer.unwritable;
    // Every text was checked as it was written, and the rest is ASCII.
    if (!written) return std::nullopt;
    return std::move(writer.out);
}

// ---- Functions -------------------------------------------------------------------------------------------

// A text argument is read where it stands; any other value by its text form.
std::optional<TolvarineValue> parseArgument(const TolvarineValue& argument) {
    if (argument.isText()) return parseJson(argument.textValue());
    return parseJson(argument.description());
}

TolvarineValue parseJson(Arguments args, Interpreter&) {
    return parseArgument(args[0]).value_or(TolvarineValue());
}

TolvarineValue isValid(Arguments args, Interpreter&) {
    return TolvarineValue::makeBoolean(parseArgument(args[0]).has_value());
}

TolvarineValue stringify(Arguments args, Interpreter&) {
    if (args.empty()) return TolvarineValue::makeText("null");
    std::string refused;
    std::optional<std::string> json = toJson(args[0], args.size() > 1 && args[1].isTruthy(), &refused);
    // Its text form would pass for JSON that Parse refuses; said as an error the program can catch.
    if (!refused.empty()) throw TolvarineError::runtimeError("JSON.Stringify: " + refused, 0);
    return TolvarineValue::makeText(json ? std::move(*json) : args[0].description());
}

TolvarineValue format(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    std::optional<TolvarineValue> value = parseJson(text);
    std::optional<std::string> json = value ? toJson(*value, true) : std::nullopt;
    return TolvarineValue::makeText(json ? std::move(*json) : std::move(text));
}

std::filesystem::path jsonPath(const Interpreter& interpreter, const TolvarineValue& argument) {
    return resolveProgramPath(interpreter, expandHomeFolder(argument.description()));
}

TolvarineValue readJsonFile(Arguments args, Interpreter& interpreter) {
    std::optional<std::string> content = readRunFile(interpreter, jsonPath(interpreter, args[0]));
    if (!content) return {};
    return parseJson(*content).value_or(TolvarineValue());
}

TolvarineValue writeJsonFile(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return TolvarineValue::makeBoolean(false);
    bool pretty = args.size() == 2 || args[2].isTruthy();
    std::optional<std::string> json = toJson(args[1], pretty);
    if (!json) return TolvarineValue::makeBoolean(false);
    return TolvarineValue::makeBoolean(writeRunFile(interpreter, jsonPath(interpreter, args[0]), *json));
}

const ModuleFunction kJSONFunctions[] = {
    {"Parse", 1, parseJson},       // JSON.Parse(text): the value, or Nil
    {"Stringify", -1, stringify},  // JSON.Stringify(value [, pretty]): compact JSON with sorted keys
    {"IsValid", 1, isValid},       // JSON.IsValid(text): True when it parses
    {"Format", 1, format},         // JSON.Format(text): pretty with sorted keys, or the text unchanged
    {"ReadFile", 1, readJsonFile}, // JSON.ReadFile(path): the value, or Nil
    {"WriteFile", -1,
     writeJsonFile}, // JSON.WriteFile(path, value [, pretty]): True when written (pretty by default)
};

} // namespace

std::optional<std::string> compactJson(const TolvarineValue& value) {
    return toJson(value, false);
}

void registerJSONModule(Interpreter& interpreter) {
    bindModule(interpreter, "JSON", makeModuleObject("JSON", kJSONFunctions));
}

} // namespace tolvarine
