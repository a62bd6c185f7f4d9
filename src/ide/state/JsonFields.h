#pragma once
// Tolerant reading of one key of a JSON object, shared by the project file and the settings file: a key
// that is missing, null or of another type takes the field's default, and no key affects another.

#include "ide/state/LogWriter.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tolvarine::json_fields {

using Json = nlohmann::json;

inline const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline void read(const Json& object, const char* key, std::string& out, const std::string& fallback) {
    const Json* value = member(object, key);
    out = value && value->is_string() ? value->get<std::string>() : fallback;
}

inline void read(const Json& object, const char* key, QString& out, const QString& fallback) {
    const Json* value = member(object, key);
    out = value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

// Whole numbers only: a fraction, a text or a Boolean take the default.
inline void read(const Json& object, const char* key, std::int64_t& out, std::int64_t fallback) {
    const Json* value = member(object, key);
    if (value && value->is_number_integer())
        out = value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX
                  ? fallback
                  : value->get<std::int64_t>();
    else
        out = fallback;
}

inline void read(const Json& object, const char* key, bool& out, bool fallback) {
    const Json* value = member(object, key);
    out = value && value->is_boolean() ? value->get<bool>() : fallback;
}

inline void read(const Json& object, const char* key, LogLevel& out, LogLevel fallback) {
    const Json* value = member(object, key);
    std::optional<LogLevel> level;
    if (value && value->is_string()) level = logLevelFromText(value->get<std::string>());
    out = level.value_or(fallback);
}

// Taken whole or not at all: one element that is not a text gives the default.
inline void read(const Json& object, const char* key, std::vector<std::string>& out,
                 const std::vector<std::string>& fallback) {
    const Json* value = member(object, key);
    out = fallback;
    if (!value || !value->is_array()) return;
    std::vector<std::string> texts;
    for (const Json& element : *value) {
        if (!element.is_string()) return;
        texts.push_back(element.get<std::string>());
    }
    out = std::move(texts);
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
