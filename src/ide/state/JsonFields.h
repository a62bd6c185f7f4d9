#pragma once
// Tolerant reading of one key of a JSON object, shared by the project file and the settings file: a key
// that is missing, null or of another type takes the field's default, and no key affects another.

#include "ide/state/LogWriter.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine::json_fields {

using Json = nlohmann::json;

// How deep the IDE's own JSON files may nest. Deeper documents are refused unread, like any unreadable
// file: copying or printing them would take stack and space that grow with the depth.
inline constexpr int kDeepestNesting = 256;

// Whether the arrays and objects of a JSON text nest no deeper than `limit`; one pass over the bytes,
// brackets inside strings not counted.
inline bool nestsWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

inline const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Each read answers false when the key holds a value of another type (which gives the default), true
// when it was read or is missing or null.
inline bool absent(const Json* value) {
    return !value || value->is_null();
}

inline bool read(const Json& object, const char* key, std::string& out, const std::string& fallback) {
    const Json* value = member(object, key);
    out = value && value->is_string() ? value->get<std::string>() : fallback;
    return absent(value) || value->is_string();
}

inline bool read(const Json& object, const char* key, QString& out, const QString& fallback) {
    const Json* value = member(object, key);
    out = value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
    return absent(value) || value->is_string();
}

// Whole numbers only: a fraction, a text or a Boolean take the default.
inline bool read(const Json& object, const char* key, std::int64_t& out, std::int64_t fallback) {
    const Json* value = member(object, key);
    out = fallback;
    if (absent(value)) return true;
    if (!value->is_number_integer() ||
        (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return false;
    out = value->get<std::int64_t>();
    return true;
}

inline bool read(const Json& object, const char* key, bool& out, bool fallback) {
    const Json* value = member(object, key);
    out = value && value->is_boolean() ? value->get<bool>() : fallback;
    return absent(value) || value->is_boolean();
}

inline bool read(const Json& object, const char* key, LogLevel& out, LogLevel fallback) {
    const Json* value = member(object, key);
    std::optional<LogLevel> level;
    if (value && value->is_string()) level = logLevelFromText(value->get<std::string>());
    out = level.value_or(fallback);
    return absent(value) || level.has_value();
}

// Taken whole or not at all: one element that is not a text gives the default.
inline bool read(const Json& object, const char* key, std::vector<std::string>& out,
                 const std::vector<std::string>& fallback) {
    const Json* value = member(object, key);
    out = fallback;
    if (absent(value)) return true;
    if (!value->is_array()) return false;
    std::vector<std::string> texts;
    for (const Json& element : *value) {
        if (!element.is_string()) return false;
        texts.push_back(element.get<std::string>());
    }
    out = std::move(texts);
    return true;
}

inline Json write(const std::string& value) {
    return value;
}
inline Json write(const QString& value) {
    return value.toStdString();
}
inline Json write(std::int64_t value) {
    return value;
}
inline Json write(bool value) {
    return value;
}
inline Json write(LogLevel value) {
    return logLevelText(value);
}
inline Json write(const std::vector<std::string>& value) {
    return value;
}

} // namespace tolvarine::json_fields
