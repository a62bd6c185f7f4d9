#pragma once
// The per-user settings file "AppSettings.json" in the folder "Tolvarine IDE" of the user's data folder,
// as hosts without Qt find it: the IDE keeps it (with Qt's standard paths, which follow the same rule);
// the headless host only reads it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// "$XDG_DATA_HOME/Tolvarine IDE", else "$HOME/.local/share/Tolvarine IDE"; empty when neither is set.
std::filesystem::path userApplicationFolder();

// The text (or integer, in decimal) stored under `key` at the top level of the settings file; nothing when
// the file, the key or such a value is missing, or the file cannot be read as a JSON object.
std::optional<std::string> storedUserSetting(std::string_view key);

// Every text and integer stored at the top level of the settings file, read once (integers in decimal);
// empty when the file cannot be read as a JSON object.
std::map<std::string, std::string, std::less<>> storedUserSettings();

} // namespace tolvarine
