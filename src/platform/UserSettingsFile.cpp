/*
 * Finds the user's data folder from the environment and reads the flat settings stored there as
 * JSON. A lookup of one key goes through the full map, which in turn asks for the folder; nothing
 * is cached, so each call reads the file again. Every failure on the way ends in an empty map.
 */
#include "platform/UserSettingsFile.h"

#include "platform/WholeFile.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tolvarine {

std::filesystem::path userApplicationFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME decides, as the XDG base directory rules ask.
    if (data && data[0] == '/') return std::filesystem::path(data) / "Tolvarine IDE";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / "Tolvarine IDE";
    return {};
}

std::map<std::string, std::string, std::less<>> storedUserSettings() {
    std::map<std::string, std::string, std::less<>> values;
    const std::filesystem::path folder = userApplicationFolder();
    if (folder.empty()) return values;
    const std::filesystem::path file = folder / "AppSettings.json";
    // Only a regular file is read: a pipe named like it would block the host.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return values;
    const std::optional<std::string> text = readWholeFile(file);
    if (!text) return values;
    // With exceptions off, malformed JSON comes back as a discarded value, tested next.
    const nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return values;
    for (const auto& [key, value] : object.items()) {
        // Booleans, fractions, nulls and nested values are skipped.
        if (value.is_string()) values.emplace(key, value.get<std::string>());
        else if (value.is_number_integer()) values.emplace(key, std::to_string(value.get<std::int64_t>()));
    }
    return values;
}

std::optional<std::string> storedUserSetting(std::string_view key) {
    auto values = storedUserSettings();
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

} // namespace tolvarine
