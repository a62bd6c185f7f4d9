// Storage: a small key-value store that outlives the run, kept as one JSON object in the file
// ".tolvarine_storage.json" of the program's folder. Every call reads the whole file and every change
// writes it anew. Nothing is thrown: failures show as False or Nil.
#include "stdlib/core/ModuleSupport.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>

namespace tolvarine {

namespace {

TolvarineValue set(Arguments args, Interpreter& interpreter);
TolvarineValue get(Arguments args, Interpreter& interpreter);
TolvarineValue has(Arguments args, Interpreter& interpreter);
TolvarineValue remove(Arguments args, Interpreter& interpreter);
TolvarineValue getAll(Arguments args, Interpreter& interpreter);
TolvarineValue clear(Arguments args, Interpreter& interpreter);

const ModuleFunction kStorageFunctions[] = {
    {"Set", 2, set},       // (key, value): True when the file was written
    {"Get", 1, get},       // (key): the stored value, or Nil
    {"Has", 1, has},       // (key): whether the key is stored
    {"Remove", 1, remove}, // (key): True when the key was stored and the file written without it
    {"GetAll", 0, getAll}, // (): every key with its value, as a dictionary
    {"Clear", 0, clear},   // (): True when an empty store was written
};

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kStorageFileName = ".tolvarine_storage.json";
// Where a file that could not be read is kept before a new one takes its place.
constexpr const char* kSetAsideName = ".tolvarine_storage.unreadable";
// Deeper values in a file are not ours; they come back as Nil rather than overflow the stack.
constexpr int kMaxDepth = 512;

enum class FileState { missing, readable, unreadable };

struct Store {
    Json members = Json::object();
    FileState state = FileState::missing;
};

std::optional<fs::path> storagePath(const Interpreter& interpreter) {
    if (!interpreter.importBaseURL) return std::nullopt;
    return *interpreter.importBaseURL / kStorageFileName;
}

Store readStore(const Interpreter& interpreter) {
    Store store;
    std::optional<fs::path> path = storagePath(interpreter);
    if (!path) return store;
    std::optional<std::string> text = readWholeFile(*path);
    if (!text) {
        struct stat info {};
        if (::lstat(path->c_str(), &info) == 0) store.state = FileState::unreadable;
        return store;
    }
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        store.state = FileState::unreadable;
        return store;
    }
    store.members = std::move(parsed);
    store.state = FileState::readable;
    return store;
}

// Moves the file aside under a name no earlier unreadable file has taken.
bool setAside(const fs::path& path) {
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path.parent_path() /
                         (kSetAsideName + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json");
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Written to a temporary file in the same folder and renamed over the old one, so that a crash or a full
// disk never leaves half a store behind.
bool writeStore(const Interpreter& interpreter, const Store& store) {
    std::optional<fs::path> path = storagePath(interpreter);
    if (!path) return false;
    const std::string text = store.members.dump(2, ' ', false, Json::error_handler_t::replace);
    if (store.state == FileState::unreadable && !setAside(*path)) return false;
    return writeWholeFile(*path, text, true);
}

// Nothing for a value JSON cannot hold (a double that is not finite).
std::optional<Json> toJson(const TolvarineValue& value) {
    switch (value.type()) {
    case ValueType::Text:
        return Json(value.textValue());
    case ValueType::Integer:
        return Json(value.integerValue());
    case ValueType::Double:
        if (!std::isfinite(value.doubleValue())) return std::nullopt;
        return Json(value.doubleValue());
    case ValueType::Boolean:
        return Json(value.booleanValue());
    case ValueType::Null:
        return Json(nullptr);
    case ValueType::Array: {
        Json array = Json::array();
        for (const TolvarineValue& item : value.arrayItems()) {
            std::optional<Json> element = toJson(item);
            if (!element) return std::nullopt;
            array.push_back(std::move(*element));
        }
        return array;
    }
    case ValueType::Dictionary: {
        Json object = Json::object();
        for (const auto& entry : value.dictionaryEntries()) {
            std::optional<Json> member = toJson(entry.value);
            if (!member) return std::nullopt;
            object[entry.key] = std::move(*member);
        }
        return object;
    }
    default:
        return Json(value.description());
    }
}

// Integers, doubles and Booleans come back as what they were stored as.
TolvarineValue fromJson(const Json& json, int depth = 0) {
    if (depth > kMaxDepth) return {};
    switch (json.type()) {
    case Json::value_t::string:
        return TolvarineValue::makeText(json.get<std::string>());
    case Json::value_t::number_integer:
        return TolvarineValue::makeInteger(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        auto n = json.get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return TolvarineValue::makeInteger(std::int64_t(n));
        return TolvarineValue::makeDouble(double(n));
    }
    case Json::value_t::number_float:
        return TolvarineValue::makeDouble(json.get<double>());
    case Json::value_t::boolean:
        return TolvarineValue::makeBoolean(json.get<bool>());
    case Json::value_t::array: {
        std::vector<TolvarineValue> items;
        items.reserve(json.size());
        for (const Json& item : json)
            items.push_back(fromJson(item, depth + 1));
        return TolvarineValue::makeArray(std::move(items));
    }
    case Json::value_t::object: {
        Dictionary entries;
        for (const auto& [key, member] : json.items())
            entries.set(key, fromJson(member, depth + 1));
        return TolvarineValue::makeDictionary(std::move(entries));
    }
    default:
        return {};
    }
}

TolvarineValue set(Arguments args, Interpreter& interpreter) {
    std::optional<Json> value = toJson(args[1]);
    if (!value) return TolvarineValue::makeBoolean(false);
    Store store = readStore(interpreter);
    store.members[args[0].description()] = std::move(*value);
    return TolvarineValue::makeBoolean(writeStore(interpreter, store));
}

TolvarineValue get(Arguments args, Interpreter& interpreter) {
    Store store = readStore(interpreter);
    auto found = store.members.find(args[0].description());
    return found == store.members.end() ? TolvarineValue() : fromJson(*found);
}

TolvarineValue has(Arguments args, Interpreter& interpreter) {
    return TolvarineValue::makeBoolean(readStore(interpreter).members.contains(args[0].description()));
}

TolvarineValue remove(Arguments args, Interpreter& interpreter) {
    Store store = readStore(interpreter);
    if (store.members.erase(args[0].description()) == 0) return TolvarineValue::makeBoolean(false);
    return TolvarineValue::makeBoolean(writeStore(interpreter, store));
}

TolvarineValue getAll(Arguments, Interpreter& interpreter) {
    return fromJson(readStore(interpreter).members);
}

TolvarineValue clear(Arguments, Interpreter& interpreter) {
    Store store = readStore(interpreter);
    store.members = Json::object();
    return TolvarineValue::makeBoolean(writeStore(interpreter, store));
}

} // namespace

void registerStorageModule(Interpreter& interpreter) {
    bindModule(interpreter, "Storage", makeModuleObject("Storage", kStorageFunctions));
}

} // namespace tolvarine
