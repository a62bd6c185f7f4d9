// Storage: a small key-value store that outlives the run, kept as one JSON object in the file
// ".tolvarine_storage.json" of the program's folder. Every call reads the whole file and every change
// writes it anew. Nothing is thrown: failures show as False or Nil.
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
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

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kStorageFileName = ".tolvarine_storage.json";
// Where a file that could not be read is kept before a new one takes its place.
constexpr const char* kSetAsideName = ".tolvarine_storage.unreadable";

enum class FileState { missing, readable, unreadable };

struct Store {
    Json members = Json::object();
    FileState state = FileState::missing;
};

std::optional<fs::path> storagePath(const Interpreter& interpreter) {
    // A packaged app's folder is new at every start: its host names a lasting folder of the app's own.
    if (std::optional<std::string> folder = interpreter.host().setting(RunSetting::storageFolder);
        folder && !folder->empty())
        return fs::path(*folder) / kStorageFileName;
    if (!interpreter.importBaseURL) return std::nullopt;
    return *interpreter.importBaseURL / kStorageFileName;
}

Store readStore(const Interpreter& interpreter) {
    Store store;
    std::optional<fs::path> path = storagePath(interpreter);
    if (!path) return store;
    std::optional<std::string> text = readRunFile(interpreter, *path);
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

// The file's layout: members sorted by key, one value per line, indented two spaces a level. Levels below
// kIndentedLevels are written on one line, so a deeply nested value takes room in proportion to its
// size. Written with a stack of its own: nesting is limited by memory only, and the reader (also without
// recursion) gives back whatever was written.
constexpr std::size_t kIndentedLevels = 16;

std::string layOut(const Json& root) {
    std::string out;
    auto scalar = [&out](const Json& json) {
        out += json.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // Before an element (indented as its level) or a closing bracket (as its container) of a container
    // `level` deep.
    auto lineBreak = [&out](std::size_t level, std::size_t indent) {
        if (level > kIndentedLevels) return;
        out += '\n';
        out.append(2 * indent, ' ');
    };
    struct Open {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Open> open;
    const Json* current = &root;
    while (current) {
        if (current->is_structured() && !current->empty()) {
            out += current->is_array() ? '[' : '{';
            open.push_back({current, current->cbegin()});
        } else if (current->is_structured()) {
            out += current->is_array() ? "[]" : "{}";
        } else {
            scalar(*current);
        }
        current = nullptr;
        while (!open.empty() && !current) {
            Open& top = open.back();
            const std::size_t level = open.size();
            if (top.next == top.container->cend()) {
                lineBreak(level, level - 1);
                out += top.container->is_array() ? ']' : '}';
                open.pop_back();
                continue;
            }
            if (top.next != top.container->cbegin()) out += ',';
            lineBreak(level, level);
            if (top.container->is_object()) {
                scalar(Json(top.next.key()));
                out += level > kIndentedLevels ? ":" : ": ";
            }
            current = &*top.next;
            ++top.next;
        }
    }
    return out;
}

// Written to a temporary file in the same folder and renamed over the old one, so that a crash or a full
// disk never leaves half a store behind.
bool writeStore(const Interpreter& interpreter, const Store& store) {
    std::optional<fs::path> path = storagePath(interpreter);
    if (!path) return false;
    const std::string text = layOut(store.members);
    if (store.state == FileState::unreadable && !setAside(*path)) return false;
    return writeRunFile(interpreter, *path, text);
}

// A value without containers; nothing for one JSON cannot hold (a double that is not finite).
std::optional<Json> scalarToJson(const TolvarineValue& value) {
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
    default:
        return Json(value.description());
    }
}

// Containers are filled top down with a stack of their own; the JSON a frame fills is never moved while
// the frames above it are open, since only the top frame adds to its container.
std::optional<Json> toJson(const TolvarineValue& value) {
    struct Open {
        const TolvarineValue* container;
        std::size_t next;
        Json* target;
    };
    auto emptyContainer = [](const TolvarineValue& v) {
        return v.isArray() ? Json::array() : Json::object();
    };
    if (!value.isArray() && !value.isDictionary()) return scalarToJson(value);
    Json root = emptyContainer(value);
    std::vector<Open> open{{&value, 0, &root}};
    while (!open.empty()) {
        Open& top = open.back();
        const bool isArray = top.container->isArray();
        const std::size_t count =
            isArray ? top.container->arrayItems().size() : top.container->dictionaryEntries().size();
        if (top.next == count) {
            open.pop_back();
            continue;
        }
        const TolvarineValue* item;
        Json* slot;
        if (isArray) {
            item = &top.container->arrayItems()[top.next];
            top.target->push_back(nullptr);
            slot = &top.target->back();
        } else {
            const auto& entry = top.container->dictionaryEntries().entries()[top.next];
            item = &entry.value;
            slot = &(*top.target)[entry.key];
        }
        ++top.next;
        if (item->isArray() || item->isDictionary()) {
            *slot = emptyContainer(*item);
            open.push_back({item, 0, slot});
        } else if (std::optional<Json> json = scalarToJson(*item)) {
            *slot = std::move(*json);
        } else {
            return std::nullopt;
        }
    }
    return root;
}

// Integers, doubles and Booleans come back as what they were stored as.
TolvarineValue scalarFromJson(const Json& json) {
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
    default:
        return {};
    }
}

// The reverse of toJson, filled top down the same way: each open container is held by one value only, so
// its storage is changed in place.
TolvarineValue fromJson(const Json& json) {
    struct Open {
        const Json* container;
        Json::const_iterator next;
        TolvarineValue* target;
    };
    auto emptyContainer = [](const Json& j) {
        if (j.is_array()) {
            std::vector<TolvarineValue> items;
            items.reserve(j.size());
            return TolvarineValue::makeArray(std::move(items));
        }
        return TolvarineValue::makeDictionary();
    };
    if (!json.is_structured()) return scalarFromJson(json);
    TolvarineValue root = emptyContainer(json);
    std::vector<Open> open{{&json, json.cbegin(), &root}};
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.container->cend()) {
            open.pop_back();
            continue;
        }
        const Json& item = *top.next;
        TolvarineValue converted = item.is_structured() ? emptyContainer(item) : scalarFromJson(item);
        TolvarineValue* slot;
        if (top.container->is_array()) {
            auto& items = top.target->mutableArrayItems();
            items.push_back(std::move(converted));
            slot = &items.back();
        } else {
            slot = &top.target->mutableDictionaryEntries().set(top.next.key(), std::move(converted));
        }
        ++top.next;
        if (item.is_structured()) open.push_back({&item, item.cbegin(), slot});
    }
    return root;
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

const ModuleFunction kStorageFunctions[] = {
    {"Set", 2, set},       // (key, value): True when the file was written
    {"Get", 1, get},       // (key): the stored value, or Nil
    {"Has", 1, has},       // (key): whether the key is stored
    {"Remove", 1, remove}, // (key): True when the key was stored and the file written without it
    {"GetAll", 0, getAll}, // (): every key with its value, as a dictionary
    {"Clear", 0, clear},   // (): True when an empty store was written
};

} // namespace

void registerStorageModule(Interpreter& interpreter) {
    bindModule(interpreter, "Storage", makeModuleObject("Storage", kStorageFunctions));
}

} // namespace tolvarine
