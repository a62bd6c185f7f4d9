#include "platform/UserSettingsFile.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace tolvarine {

std::filesystem::path userApplicationFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::filesystem::path(data) / "Tolvarine IDE";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / "Tolvarine IDE";
    return {};
}

std::optional<std::string> storedUserSetting(std::string_view key) {
    const std::filesystem::path folder = userApplicationFolder();
    if (folder.empty()) return std::nullopt;
    const std::filesystem::path file = folder / "AppSettings.json";
    // Only a regular file is read: a pipe named like it would block the host.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json object = nlohmann::json::parse(text.str(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace tolvarine
