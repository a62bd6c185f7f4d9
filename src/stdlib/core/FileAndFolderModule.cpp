// FileAndFolder: whole-file reading and writing, line appending, copying, moving and deleting, folders and
// their listings, path texts, the user's standard folders, file panels, and the FileHandle object that
// reads a file line by line. Files are UTF-8 text. Wrong argument kinds throw typeError, refusals of the
// file system fileError, both with line 0.
//
// Relative paths resolve against the program's folder (else the working directory) and a leading "~"
// names a home folder; error messages name a path as the program wrote it.
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tolvarine {

namespace {

namespace fs = std::filesystem;

// ---- Arguments and paths ---------------------------------------------------------------------------

// Every function but the panels takes texts only; `usage` is its typeError message.
void requireTexts(Arguments args, const char* usage) {
    for (const TolvarineValue& argument : args)
        if (!argument.isText()) throw TolvarineError::typeError(usage, 0);
}

// Where a path text of the program points: "~" expanded, relative paths in the program's folder. The
// empty text names nothing, so that it never stands for the program's folder itself.
fs::path localPath(const Interpreter& interpreter, const std::string& text) {
    if (text.empty()) return {};
    return resolveProgramPath(interpreter, expandHomeFolder(text));
}

TolvarineError fileError(const std::string& message) {
    return TolvarineError::fileError(message);
}

bool existsAt(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Something is there, a dangling link included (it can still be deleted or be in the way).
bool anythingAt(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

// ---- File contents ----------------------------------------------------------------------------------

// The file as UTF-8 text; else the error to throw, which names the path as the program wrote it.
std::string readText(const Interpreter& interpreter, const fs::path& path, const std::string& pathText) {
    int reason = 0;
    std::optional<std::string> bytes = readRunFile(interpreter, path, &reason);
    if (!bytes && reason == EFBIG)
        throw fileError("Cannot read file: " + pathText + " (" + kUnsizedReadLimitText + ")");
    if (!bytes || !isValidUtf8(*bytes)) throw fileError("Cannot read file: " + pathText);
    return std::move(*bytes);
}

// Replaces a whole file through a temporary file beside it, so that a failure leaves the old file whole.
bool writeAtomically(const Interpreter& interpreter, const fs::path& path, std::string_view bytes) {
    return !path.empty() && writeRunFile(interpreter, path, bytes);
}

// Adds bytes at the end of an existing file (it is not created); a stop asked for meanwhile ends the run.
enum class AppendResult { done, cannotOpen, cannotWrite };
AppendResult appendToRunFile(const Interpreter& interpreter, const fs::path& path, std::string_view bytes) {
    int error = 0;
    bool opened = false;
    if (appendToFile(path, bytes, &error, [&interpreter] { return interpreter.stopRequested(); }, &opened))
        return AppendResult::done;
    if (error == ECANCELED) throw TolvarineError::debugStopSignal();
    return opened ? AppendResult::cannotWrite : AppendResult::cannotOpen;
}

// ---- Whole files -----------------------------------------------------------------------------------

TolvarineValue readFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.ReadFile expects a String path");
    const std::string& path = args[0].textValue();
    return TolvarineValue::makeText(readText(interpreter, localPath(interpreter, path), path));
}

TolvarineValue writeFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.WriteFile expects (String, String)");
    const std::string& path = args[0].textValue();
    if (!writeAtomically(interpreter, localPath(interpreter, path), args[1].textValue()))
        throw fileError("Cannot write file: " + path);
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue appendLine(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.AppendLine expects (String, String)");
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    const std::string line = args[1].textValue() + "\n";
    if (existsAt(local)) {
        AppendResult result = appendToRunFile(interpreter, local, line);
        if (result == AppendResult::cannotOpen) throw fileError("Cannot open file for appending: " + path);
        if (result == AppendResult::cannotWrite) throw fileError("Cannot write file: " + path);
    } else if (!writeAtomically(interpreter, local, line)) {
        throw fileError("Cannot write file: " + path);
    }
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue fileExists(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.FileExists expects a String path");
    const fs::path local = localPath(interpreter, args[0].textValue());
    return TolvarineValue::makeBoolean(existsAt(local) && !isFolder(local));
}

TolvarineValue folderExists(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.FolderExists expects a String path");
    return TolvarineValue::makeBoolean(isFolder(localPath(interpreter, args[0].textValue())));
}

TolvarineValue getFileSize(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.GetFileSize expects a String path");
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    struct stat info {};
    if (local.empty() || ::stat(local.c_str(), &info) != 0) throw fileError("Cannot get file size: " + path);
    return TolvarineValue::makeInteger(std::int64_t(info.st_size));
}

// ---- Deleting ---------------------------------------------------------------------------------------

TolvarineValue deleteFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.DeleteFile expects a String path");
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    std::error_code ec;
    // A folder goes only through DeleteFolder: a file name that happens to name a folder must not take
    // the folder's contents with it. A link to a folder is a file here; deleting it deletes the link.
    if (fs::is_directory(fs::symlink_status(local, ec)))
        throw fileError("Cannot delete file: " + path + " (it is a folder; use DeleteFolder)");
    if (!anythingAt(local) || !fs::remove(local, ec) || ec) throw fileError("Cannot delete file: " + path);
    return TolvarineValue::makeBoolean(true);
}

// The root, the home folder and an empty path are never deleted as a whole: one mistyped call must not
// wipe a disk or a home folder.
bool isProtectedFolder(const fs::path& local) {
    if (local.empty()) return true;
    std::error_code ec;
    fs::path target = fs::weakly_canonical(local, ec);
    if (ec) target = local.lexically_normal();
    if (target == target.root_path()) return true;
    fs::path home = fs::weakly_canonical(expandHomeFolder("~"), ec);
    return !ec && target == home;
}

TolvarineValue deleteFolder(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.DeleteFolder expects a String path");
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    if (isProtectedFolder(local))
        throw fileError("Cannot delete folder: " + path +
                        " (the root folder, the home folder and an empty path are never deleted)");
    std::error_code ec;
    if (!anythingAt(local)) throw fileError("Cannot delete folder: " + path);
    fs::remove_all(local, ec);
    if (ec) throw fileError("Cannot delete folder: " + path);
    return TolvarineValue::makeBoolean(true);
}

// ---- Copying and moving -----------------------------------------------------------------------------

std::string reasonText(const std::error_code& ec) {
    return ec.message();
}

// Whether `destination` lies inside the folder `source` (links followed): a copy there would copy its own
// copy again and again until the paths grow too long.
bool insideFolder(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(source, ec))) return false;
    const fs::path folder = fs::weakly_canonical(source, ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(destination, ec);
    if (ec) return false;
    const auto [inFolder, inTarget] =
        std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    return inFolder == folder.end() && inTarget != target.end();
}

// Copies a file, a link or a whole folder to a destination where nothing is yet.
std::error_code copyItem(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (source.empty() || destination.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    fs::file_status status = fs::symlink_status(source, ec);
    if (ec || !fs::exists(status))
        return ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
    if (anythingAt(destination)) return std::make_error_code(std::errc::file_exists);
    // As the system refuses to move a folder into itself.
    if (insideFolder(source, destination)) return std::make_error_code(std::errc::invalid_argument);
    if (fs::is_directory(status))
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    else if (fs::is_symlink(status))
        fs::copy_symlink(source, destination, ec);
    else
        fs::copy_file(source, destination, fs::copy_options::none, ec);
    return ec;
}

std::error_code moveItem(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (source.empty() || destination.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (!anythingAt(source)) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (anythingAt(destination)) return std::make_error_code(std::errc::file_exists);
    fs::rename(source, destination, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: copy, then remove the original once the copy is whole.
        ec = copyItem(source, destination);
        if (!ec) fs::remove_all(source, ec);
    }
    return ec;
}

TolvarineValue copyFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.CopyFile expects (String, String)");
    const std::string& source = args[0].textValue();
    const std::string& destination = args[1].textValue();
    const fs::path from = localPath(interpreter, source);
    const fs::path to = localPath(interpreter, destination);
    const std::string failure = "Cannot copy file from '" + source + "' to '" + destination + "': ";
    if (!anythingAt(to) && insideFolder(from, to))
        throw fileError(failure + "the destination is inside the folder being copied");
    if (std::error_code ec = copyItem(from, to)) throw fileError(failure + reasonText(ec));
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue moveFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.MoveFile expects (String, String)");
    const std::string& source = args[0].textValue();
    const std::string& destination = args[1].textValue();
    if (std::error_code ec = moveItem(localPath(interpreter, source), localPath(interpreter, destination)))
        throw fileError("Cannot move file from '" + source + "' to '" + destination + "': " + reasonText(ec));
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue renameFile(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.RenameFile expects (String, String)");
    const std::string& path = args[0].textValue();
    const std::string& newName = args[1].textValue();
    const fs::path local = localPath(interpreter, path);
    // The new name is taken as it stands, in the item's own folder.
    const fs::path target = newName.empty() ? fs::path() : local.parent_path() / newName;
    if (std::error_code ec = moveItem(local, target))
        throw fileError("Cannot rename file '" + path + "' to '" + newName + "': " + reasonText(ec));
    return TolvarineValue::makeBoolean(true);
}

// ---- Folders ----------------------------------------------------------------------------------------

TolvarineValue createFolder(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.CreateFolder expects a String path");
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    std::error_code ec;
    if (local.empty()) throw fileError("Cannot create folder: " + path);
    fs::create_directories(local, ec);
    if (ec || !isFolder(local)) throw fileError("Cannot create folder: " + path);
    return TolvarineValue::makeBoolean(true);
}

enum class Listing { files, folders, all };

TolvarineValue list(Arguments args, Interpreter& interpreter, Listing which, const char* usage,
                    const char* failure) {
    requireTexts(args, usage);
    const std::string& path = args[0].textValue();
    const fs::path local = localPath(interpreter, path);
    std::vector<TolvarineValue> names;
    std::error_code ec;
    if (local.empty() || !isFolder(local)) throw fileError(failure + path);
    fs::directory_iterator entries(local, ec);
    if (ec) throw fileError(failure + path);
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
        if (ec) throw fileError(failure + path);
        const fs::path entry = it->path();
        if (which != Listing::all) {
            // Links count as what they point to; a dangling one is neither a file nor a folder.
            if (!existsAt(entry) || isFolder(entry) != (which == Listing::folders)) continue;
        }
        names.push_back(TolvarineValue::makeText(entry.filename().string()));
    }
    if (ec) throw fileError(failure + path);
    return TolvarineValue::makeArray(std::move(names));
}

TolvarineValue listFiles(Arguments args, Interpreter& interpreter) {
    return list(args, interpreter, Listing::files, "FileAndFolder.ListFiles expects a String path",
                "Cannot list files in: ");
}

TolvarineValue listFolders(Arguments args, Interpreter& interpreter) {
    return list(args, interpreter, Listing::folders, "FileAndFolder.ListFolders expects a String path",
                "Cannot list folders in: ");
}

TolvarineValue listAll(Arguments args, Interpreter& interpreter) {
    return list(args, interpreter, Listing::all, "FileAndFolder.ListAll expects a String path",
                "Cannot list contents of: ");
}

// ---- Path texts -------------------------------------------------------------------------------------
// Operations on the text alone: runs of "/" count as one, and a trailing "/" is ignored.

std::string tidySlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Index of the last component's first character in a tidied path.
std::size_t lastComponentStart(const std::string& tidy) {
    std::size_t slash = tidy.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string lastComponent(std::string_view path) {
    std::string tidy = tidySlashes(path);
    if (tidy.size() <= 1) return tidy;
    return tidy.substr(lastComponentStart(tidy));
}

TolvarineValue getFileName(Arguments args, Interpreter&) {
    requireTexts(args, "FileAndFolder.GetFileName expects a String path");
    return TolvarineValue::makeText(lastComponent(args[0].textValue()));
}

TolvarineValue getExtension(Arguments args, Interpreter&) {
    requireTexts(args, "FileAndFolder.GetExtension expects a String path");
    std::string name = lastComponent(args[0].textValue());
    std::size_t point = name.rfind('.');
    // A name that begins with its only point (".profile") has no extension.
    if (name == "/" || point == std::string::npos || point == 0 || name == "..")
        return TolvarineValue::makeText("");
    return TolvarineValue::makeText(name.substr(point + 1));
}

TolvarineValue getDirectory(Arguments args, Interpreter&) {
    requireTexts(args, "FileAndFolder.GetDirectory expects a String path");
    std::string tidy = tidySlashes(args[0].textValue());
    if (tidy.empty() || tidy == "/") return TolvarineValue::makeText(tidy);
    std::size_t start = lastComponentStart(tidy);
    if (start == 0) return TolvarineValue::makeText("");
    if (start == 1) return TolvarineValue::makeText("/");
    return TolvarineValue::makeText(tidy.substr(0, start - 1));
}

TolvarineValue combine(Arguments args, Interpreter&) {
    requireTexts(args, "FileAndFolder.Combine expects (String, String)");
    const std::string& folder = args[0].textValue();
    const std::string& name = args[1].textValue();
    if (name.empty()) return TolvarineValue::makeText(tidySlashes(folder));
    if (folder.empty()) return TolvarineValue::makeText(tidySlashes(name));
    return TolvarineValue::makeText(tidySlashes(folder + "/" + name));
}

// ---- Panels -----------------------------------------------------------------------------------------

TolvarineValue panelAnswer(Interpreter& interpreter, const FilePanelRequest& request) {
    std::optional<std::string> chosen = interpreter.host().chooseFile(request);
    return TolvarineValue::makeText(chosen ? std::move(*chosen) : std::string());
}

TolvarineValue chooseFile(Arguments args, Interpreter& interpreter) {
    std::string mode = args.empty() ? std::string("open") : toLowerFull(args[0].description());
    FilePanelRequest request;
    if (mode == "open") {
        request.kind = FilePanelRequest::Kind::openFile;
        request.title = "Choose File";
    } else {
        request.kind = FilePanelRequest::Kind::saveFile;
        request.title = "Save File";
        if (mode.rfind("save:", 0) == 0) request.proposedName = mode.substr(5);
    }
    return panelAnswer(interpreter, request);
}

TolvarineValue chooseFolder(Arguments, Interpreter& interpreter) {
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::chooseFolder;
    request.title = "Choose Folder";
    return panelAnswer(interpreter, request);
}

// ---- FileHandle -------------------------------------------------------------------------------------

// The state behind one FileHandle object: a path with a line cursor. No file stays open between calls.
struct FileHandleWrapper {
    fs::path path;
    std::optional<std::vector<std::string>> lines;
    std::size_t lineIndex = 0;
    bool isClosed = false;
    // The object, while it lives (Close updates its IsOpen).
    TolvarineInstance* owner = nullptr;

    std::string pathText() const { return path.string(); }
    void requireOpen() const {
        if (isClosed) throw fileError("FileHandle is closed");
    }
    void rewind() {
        lines.reset();
        lineIndex = 0;
    }
};

using WrapperRef = std::shared_ptr<FileHandleWrapper>;

TolvarineValue makeFileHandle(fs::path path) {
    auto wrapper = std::make_shared<FileHandleWrapper>();
    wrapper->path = std::move(path);
    InstanceRef handle = TolvarineInstance::make("FileHandle");
    wrapper->owner = handle.get();
    whenInstanceEnds(*handle, [weak = std::weak_ptr<FileHandleWrapper>(wrapper)] {
        if (auto w = weak.lock()) w->owner = nullptr;
    });
    handle->properties.set("Path", TolvarineValue::makeText(wrapper->pathText()));
    handle->properties.set("IsOpen", TolvarineValue::makeBoolean(true));

    handle->addMethod("ReadAll", "FileHandle.ReadAll", 0, [wrapper](Arguments, Interpreter& interpreter) {
        wrapper->requireOpen();
        return TolvarineValue::makeText(readText(interpreter, wrapper->path, wrapper->pathText()));
    });
    handle->addMethod("ReadLine", "FileHandle.ReadLine", 0, [wrapper](Arguments, Interpreter& interpreter) {
        wrapper->requireOpen();
        if (!wrapper->lines) {
            // An unreadable file is an error here as in ReadAll, never a silent empty line.
            const std::string text = readText(interpreter, wrapper->path, wrapper->pathText());
            std::vector<std::string> lines;
            std::size_t start = 0;
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                lines.push_back(text.substr(start, end - start));
            lines.push_back(text.substr(start));
            wrapper->lines = std::move(lines);
        }
        if (wrapper->lineIndex >= wrapper->lines->size()) return TolvarineValue();
        return TolvarineValue::makeText((*wrapper->lines)[wrapper->lineIndex++]);
    });
    handle->addMethod("Write", "FileHandle.Write", 1, [wrapper](Arguments args, Interpreter& interpreter) {
        wrapper->requireOpen();
        if (!writeAtomically(interpreter, wrapper->path, args[0].description()))
            throw fileError("Cannot write to file: " + wrapper->pathText());
        wrapper->rewind();
        return TolvarineValue::makeBoolean(true);
    });
    handle->addMethod("Append", "FileHandle.Append", 1, [wrapper](Arguments args, Interpreter& interpreter) {
        wrapper->requireOpen();
        if (appendToRunFile(interpreter, wrapper->path, args[0].description()) != AppendResult::done)
            throw fileError("Cannot open file for appending: " + wrapper->pathText());
        wrapper->rewind();
        return TolvarineValue::makeBoolean(true);
    });
    handle->addMethod("Close", "FileHandle.Close", 0, [wrapper](Arguments, Interpreter&) {
        wrapper->isClosed = true;
        if (wrapper->owner) wrapper->owner->properties.set("IsOpen", TolvarineValue::makeBoolean(false));
        return TolvarineValue();
    });
    return TolvarineValue::makeObject(std::move(handle));
}

TolvarineValue openFileHandle(Arguments args, Interpreter& interpreter) {
    requireTexts(args, "FileAndFolder.Open expects a String path");
    const std::string& path = args[0].textValue();
    fs::path local = localPath(interpreter, path);
    if (!existsAt(local)) throw fileError("File not found: " + path);
    return makeFileHandle(std::move(local));
}

// ---- Standard folders -------------------------------------------------------------------------------

// The desktop's user-dirs settings, read once for every folder they name; empty when there are none.
std::string userDirsSettings(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path settings =
        (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
    return readWholeFile(settings).value_or(std::string());
}

// The folder the user-dirs settings name for `key` ("DESKTOP"), else home + fallback.
std::string userFolder(std::string_view settings, const std::string& home, const std::string& key,
                       const char* fallback) {
    const std::string prefix = "XDG_" + key + "_DIR=";
    while (!settings.empty()) {
        const std::size_t end = settings.find('\n');
        const std::string_view line = settings.substr(0, end);
        settings.remove_prefix(end == std::string_view::npos ? settings.size() : end + 1);
        if (!line.starts_with(prefix)) continue;
        std::string value(line.substr(prefix.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (value.empty()) break;
        if (value.front() != '/') value = home + "/" + value;
        return value;
    }
    return home + fallback;
}

const ModuleFunction kFileAndFolderFunctions[] = {
    {"ReadFile", 1, readFile},         // (path): the whole file as text
    {"WriteFile", 2, writeFile},       // (path, content): True; replaces the file atomically
    {"AppendLine", 2, appendLine},     // (path, line): True; the line and a line feed at the end
    {"FileExists", 1, fileExists},     // (path): something that is not a folder is there
    {"DeleteFile", 1, deleteFile},     // (path): True; refuses a folder
    {"CopyFile", 2, copyFile},         // (source, destination): True; a folder with its contents
    {"MoveFile", 2, moveFile},         // (source, destination): True
    {"RenameFile", 2, renameFile},     // (path, new name): True; stays in its folder
    {"GetFileSize", 1, getFileSize},   // (path): bytes
    {"Open", 1, openFileHandle},       // (path): a FileHandle
    {"CreateFolder", 1, createFolder}, // (path): True; with every missing parent
    {"DeleteFolder", 1, deleteFolder}, // (path): True; with everything in it
    {"FolderExists", 1, folderExists}, // (path): a folder is there
    {"ListFiles", 1, listFiles},       // (folder): names of the entries that are not folders
    {"ListFolders", 1, listFolders},   // (folder): names of the entries that are folders
    {"ListAll", 1, listAll},           // (folder): names of all entries
    {"GetFileName", 1, getFileName},   // (path): the last component
    {"GetExtension", 1, getExtension}, // (path): the last component's extension, without the point
    {"GetDirectory", 1, getDirectory}, // (path): the path without its last component
    {"Combine", 2, combine},           // (folder, name): joined by one "/"
    {"ChooseFile", -1, chooseFile},    // ([mode]): "open" (default) or a save panel ("save:name")
    {"ChooseFolder", 0, chooseFolder}, // (): a folder the user picks
};

} // namespace

void registerFileAndFolderModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("FileAndFolder", kFileAndFolderFunctions);
    const std::string home = expandHomeFolder("~");
    std::error_code ec, cwdError;
    fs::path temporary = fs::temp_directory_path(ec);
    fs::path current = fs::current_path(cwdError);
    module->properties.set("HomeDirectory", TolvarineValue::makeText(home));
    module->properties.set("TempDirectory",
                           TolvarineValue::makeText(temporary.empty() ? "/tmp" : temporary.string()));
    const std::string settings = userDirsSettings(home);
    module->properties.set("DesktopDirectory",
                           TolvarineValue::makeText(userFolder(settings, home, "DESKTOP", "/Desktop")));
    module->properties.set("DocumentsDirectory",
                           TolvarineValue::makeText(userFolder(settings, home, "DOCUMENTS", "/Documents")));
    module->properties.set("DownloadsDirectory",
                           TolvarineValue::makeText(userFolder(settings, home, "DOWNLOAD", "/Downloads")));
    module->properties.set("CurrentDirectory",
                           TolvarineValue::makeText(cwdError ? std::string() : current.string()));
    bindModule(interpreter, "FileAndFolder", module);
}

} // namespace tolvarine
