#include "host/QtProcessSetup.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvarine {

namespace {

// Whether `path` is a folder only this user can enter: ours and a real folder (no link); its mode is set
// to 0700 when it is wider.
bool makePrivateFolder(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return false;
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != geteuid()) return false;
    return (facts.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

std::string privateRuntimeFolder() {
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    // One folder per user, made once and kept, so that a host started often leaves no trail behind.
    const std::string fixed = (temporary / ("tolvarine-runtime-" + std::to_string(geteuid()))).string();
    if ((mkdir(fixed.c_str(), 0700) == 0 || errno == EEXIST) && makePrivateFolder(fixed)) return fixed;
    // Someone else's folder or link sits at that name: a fresh one of our own instead.
    std::string pattern = (temporary / "tolvarine-runtime-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) return name.data();
    return {};
}

} // namespace

void prepareQtProcess() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    const std::string folder = privateRuntimeFolder();
    if (!folder.empty()) setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

void settleQtLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace tolvarine
