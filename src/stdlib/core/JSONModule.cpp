// JSON: JSON texts to language values and back, checking and reformatting texts, and JSON files.
// Nothing here throws or writes to the console: failures give Nil, False or the input as text.
#include "stdlib/core/JSONModule.h"

#include "platform/JsonText.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tolvarine {

namespace {

TolvarineValue parse(Arguments args, Interpreter&);
TolvarineValue stringify(Arguments args, Interpreter&);
TolvarineValue isValid(Arguments args, Interpreter&);
TolvarineValue format(Arguments args, Interpreter&);
TolvarineValue readFile(Arguments args, Interpreter&);
TolvarineValue writeFile(Arguments args, Interpreter&);

const ModuleFunction kJSONFunctions[] = {
    {"Parse", 1, parse},          // JSON.Parse(text): the value, or Nil
    {"Stringify", -1, stringify}, // JSON.Stringify(value [, pretty]): compact JSON with sorted keys
    {"IsValid", 1, isValid},      // JSON.IsValid(text): True when it parses
    {"Format", 1, format},        // JSON.Format(text): pretty with sorted keys, or the text unchanged
    {"ReadFile", 1, readFile},    // JSON.ReadFile(path): the value, or Nil
    {"WriteFile", -1,
     writeFile}, // JSON.WriteFile(path, value [, pretty]): True when written (pretty by default)
};

// Deeper nesting is refused on both sides, so that neither reading nor writing can exhaust the stack.
constexpr std::size_t kMaxDepth = 512;

// ---- Reading ---------------------------------------------------------------------------------------------

// Builds language values straight from the reader's events. Only an array or an object may stand at the
// top; whole numbers below 2^63 in magnitude become integers, every other number a double.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<TolvarineValue> result;

    bool null() override { return add(TolvarineValue()); }
    bool boolean(bool value) override { return add(TolvarineValue::makeBoolean(value)); }
    bool number_integer(number_integer_t value) override {
        if (value == std::numeric_limits<std::int64_t>::min())
            return add(TolvarineValue::makeDouble(double(value)));
        return add(TolvarineValue::makeInteger(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (double(value) < 0x1.0p63) return add(TolvarineValue::makeInteger(std::int64_t(value)));
        return add(TolvarineValue::makeDouble(double(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 0x1.0p63)
            return add(TolvarineValue::makeInteger(std::int64_t(value)));
        return add(TolvarineValue::makeDouble(value));
    }
    bool string(string_t& value) override { return add(TolvarineValue::makeText(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& value) override {
        frames.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        bool isArray;
        std::vector<TolvarineValue> items;
        Dictionary entries;
        std::string key;
    };
    std::vector<Frame> frames;

    bool add(TolvarineValue value) {
        if (frames.empty()) {
            if (!value.isArray() && !value.isDictionary()) return false; // a scalar at the top
            result = std::move(value);
            return true;
        }
        Frame& frame = frames.back();
        if (frame.isArray)
            frame.items.push_back(std::move(value));
        else
            frame.entries.set(frame.key, std::move(value));
        return true;
    }
    bool open(bool isArray) {
        if (frames.size() >= kMaxDepth) return false;
        frames.push_back(Frame{isArray, {}, {}, {}});
        return true;
    }
    bool close() {
        Frame frame = std::move(frames.back());
        frames.pop_back();
        return add(frame.isArray ? TolvarineValue::makeArray(std::move(frame.items))
                                 : TolvarineValue::makeDictionary(std::move(frame.entries)));
    }
};

std::optional<TolvarineValue> parseJson(std::string_view text) {
    ValueBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!ok) return std::nullopt;
    return builder.result;
}

// ---- Writing ---------------------------------------------------------------------------------------------

class JsonWriter {
public:
    explicit JsonWriter(bool pretty) : pretty(pretty) {}

    // False when the value cannot be written: a scalar at the top, a NaN or infinite number, an object
    // that contains itself, or nesting deeper than the reader accepts.
    bool writeTop(const TolvarineValue& value) {
        if (!value.isArray() && !value.isDictionary() && !value.isObject()) return false;
        return write(value, 0);
    }

    std::string out;

private:
    bool pretty;
    std::vector<const TolvarineInstance*> objectsInProgress;

    void newline(std::size_t depth) {
        if (!pretty) return;
        out += '\n';
        out.append(depth * 2, ' ');
    }

    void writeString(std::string_view text) { appendJsonString(out, text); }

    bool writeNumber(double value) {
        if (!std::isfinite(value)) return false;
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
            writeString(sorted[i]->key);
            out += pretty ? " : " : ":";
            if (!write(sorted[i]->value, depth + 1)) return false;
        }
        if (!sorted.empty()) newline(depth);
        out += '}';
        return true;
    }

    bool write(const TolvarineValue& value, std::size_t depth) {
        if (depth >= kMaxDepth) return false;
        switch (value.type()) {
        case ValueType::Text:
            writeString(value.textValue());
            return true;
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
            writeString("<function>");
            return true;
        case ValueType::Array: {
            const std::vector<TolvarineValue>& items = value.arrayItems();
            out += '[';
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                newline(depth + 1);
                if (!write(items[i], depth + 1)) return false;
            }
            if (!items.empty()) newline(depth);
            out += ']';
            return true;
        }
        case ValueType::Dictionary:
            return writeMembers(value.dictionaryEntries(), depth);
        case ValueType::Object: {
            const TolvarineInstance* instance = &value.instance();
            if (std::find(objectsInProgress.begin(), objectsInProgress.end(), instance) !=
                objectsInProgress.end())
                return false;
            objectsInProgress.push_back(instance);
            bool ok = writeMembers(instance->properties, depth);
            objectsInProgress.pop_back();
            return ok;
        }
        }
        return false;
    }
};

std::optional<std::string> toJson(const TolvarineValue& value, bool pretty) {
    JsonWriter writer(pretty);
    if (!writer.writeTop(value) || !isValidUtf8(writer.out)) return std::nullopt;
    return std::move(writer.out);
}

// ---- Functions -------------------------------------------------------------------------------------------

TolvarineValue parse(Arguments args, Interpreter&) {
    return parseJson(args[0].description()).value_or(TolvarineValue());
}

TolvarineValue isValid(Arguments args, Interpreter&) {
    return TolvarineValue::makeBoolean(parseJson(args[0].description()).has_value());
}

TolvarineValue stringify(Arguments args, Interpreter&) {
    if (args.empty()) return TolvarineValue::makeText("null");
    std::optional<std::string> json = toJson(args[0], args.size() > 1 && args[1].isTruthy());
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

TolvarineValue readFile(Arguments args, Interpreter& interpreter) {
    std::optional<std::string> content = readWholeFile(jsonPath(interpreter, args[0]));
    if (!content) return {};
    return parseJson(*content).value_or(TolvarineValue());
}

TolvarineValue writeFile(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return TolvarineValue::makeBoolean(false);
    bool pretty = args.size() == 2 || args[2].isTruthy();
    std::optional<std::string> json = toJson(args[1], pretty);
    if (!json) return TolvarineValue::makeBoolean(false);
    return TolvarineValue::makeBoolean(writeWholeFile(jsonPath(interpreter, args[0]), *json));
}

} // namespace

std::optional<std::string> compactJson(const TolvarineValue& value) {
    return toJson(value, false);
}

void registerJSONModule(Interpreter& interpreter) {
    bindModule(interpreter, "JSON", makeModuleObject("JSON", kJSONFunctions));
}

} // namespace tolvarine
