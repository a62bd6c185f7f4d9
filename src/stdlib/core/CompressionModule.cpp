// Compression: zip archives of files and folders made and unpacked by the zip, unzip and zipinfo tools,
// and texts compressed in memory with zlib, LZ4, LZMA or LZFSE and handed over as Base64. The archive
// functions answer with Booleans; the in-memory ones throw runtime errors.
#include "platform/Base64.h"
#include "platform/ChildProcess.h"
#include "platform/Compression.h"
#include "platform/Hex.h"
#include "platform/Random.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tolvarine {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* message) {
    throw TolvarineError::runtimeError(message, 0);
}

// ---- Texts in memory ----------------------------------------------------------------------------------

// The block holds the text's length before the stream; this is the largest it may claim, and the largest
// text that is compressed.
constexpr std::uint64_t kMaxStoredLength = 99'999'999;
constexpr std::size_t kLengthBytes = 8;

CompressionAlgorithm algorithmArgument(Arguments args) {
    if (args.size() < 2) return CompressionAlgorithm::Zlib;
    std::string name = toLowerFull(args[1].description());
    if (name == "lz4") return CompressionAlgorithm::Lz4;
    if (name == "lzma") return CompressionAlgorithm::Lzma;
    if (name == "lzfse") return CompressionAlgorithm::Lzfse;
    return CompressionAlgorithm::Zlib;
}

TolvarineValue compressBytes(Arguments args, Interpreter&) {
    if (args.empty()) fail("Compression failed");
    const std::string text = args[0].description();
    // One limit both ways: a text DecompressBytes would refuse to restore is not compressed.
    if (text.size() > kMaxStoredLength) fail("Compression failed");
    Result<Bytes> stream = compressBuffer(algorithmArgument(args),
                                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!stream) fail("Compression failed");
    Bytes block(kLengthBytes);
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        block[i] = std::uint8_t(std::uint64_t(text.size()) >> (8 * i));
    block.insert(block.end(), stream.value().begin(), stream.value().end());
    return TolvarineValue::makeText(
        base64Encode({reinterpret_cast<const char*>(block.data()), block.size()}));
}

TolvarineValue decompressBytes(Arguments args, Interpreter&) {
    if (args.empty()) fail("Decompression failed");
    std::optional<Bytes> block = base64Decode(args[0].description());
    if (!block) fail("Invalid Base64 input");
    const CompressionAlgorithm algorithm = algorithmArgument(args);
    if (block->size() <= kLengthBytes) fail("Decompression failed");
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        length |= std::uint64_t((*block)[i]) << (8 * i);
    if (length > kMaxStoredLength) fail("Decompression failed");
    // The stream must decode to exactly the stored length: anything else is a damaged or foreign block.
    Result<Bytes> decoded = decompressBuffer(algorithm, std::span(*block).subspan(kLengthBytes),
                                             DecodeLimit{static_cast<std::size_t>(length), false});
    if (!decoded || decoded.value().size() != length) fail("Decompression failed");
    std::string text(decoded.value().begin(), decoded.value().end());
    if (!isValidUtf8(text)) fail("Decompressed data is not valid UTF-8");
    return TolvarineValue::makeText(std::move(text));
}

// ---- Child processes ----------------------------------------------------------------------------------

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

private:
    int fd = -1;
};

// The tools read default options from these; a program's environment must not change what they do.
const std::vector<std::string> kToolOptionVariables{"ZIPOPT",   "ZIP",     "UNZIP",
                                                    "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};

struct ToolRun {
    ToolRun(const char* executable, std::vector<std::string> arguments,
            std::optional<fs::path> workingFolder = {})
        : executable(executable), arguments(std::move(arguments)), workingFolder(std::move(workingFolder)) {}
    const char* executable;
    std::vector<std::string> arguments;
    std::optional<fs::path> workingFolder;
    // An archive opened by us, seen by the tool as "/dev/fd/3": the tool reads exactly the file we checked,
    // and no character of its name can be taken for a wildcard or an option.
    int archive = -1;
    bool captureOutput = false;
};

struct ToolResult {
    bool started = false;
    int exitStatus = -1;
    std::string output;
};

constexpr int kArchiveDescriptor = 3;
constexpr const char* kArchiveArgument = "/dev/fd/3";

// Runs a tool without a shell, its output (unless captured) and errors sent to the null device. When the
// run is stopped the tool is killed and the stop travels on.
ToolResult runTool(const ToolRun& run, const Interpreter& interpreter) {
    ChildProcessOptions options;
    options.executable = run.executable;
    options.arguments = run.arguments;
    options.workingFolder = run.workingFolder;
    if (run.archive >= 0) options.descriptors = {{run.archive, kArchiveDescriptor}};
    if (run.captureOutput) options.output = ChildProcessOptions::Stream::Capture;
    options.removedVariables = kToolOptionVariables;
    options.stopRequested = [&interpreter] { return interpreter.stopRequested(); };
    ChildProcessOutcome child = runChildProcess(std::move(options));
    if (child.ending == ChildProcessOutcome::Ending::Stopped) throw TolvarineError::debugStopSignal();
    ToolResult result;
    result.started = child.ending != ChildProcessOutcome::Ending::NotStarted;
    result.exitStatus = child.exitStatus;
    result.output = std::move(child.output);
    return result;
}

bool toolSucceeds(const ToolRun& run, const Interpreter& interpreter) {
    ToolResult result = runTool(run, interpreter);
    return result.started && result.exitStatus == 0;
}

// ---- Paths and archives -------------------------------------------------------------------------------

fs::path pathArgument(const Interpreter& interpreter, const TolvarineValue& value) {
    return resolveProgramPath(interpreter, expandHomeFolder(value.description()));
}

// A text a tool's command line cannot mistake for an option.
std::string toolPath(const fs::path& path) {
    std::string text = path.string();
    return !text.empty() && text[0] == '-' ? "./" + text : text;
}

// An archive to read, opened for the tools: only a regular file (a pipe would block us and the tool).
FileDescriptor openArchive(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return fd;
}

struct ArchiveEntry {
    std::string name;
    bool isLink = false;
    // Where the entry's data lies, for a link's target.
    std::uint32_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t localHeader = 0;
};

std::uint32_t readLittleEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

std::uint64_t read64(const std::uint8_t* p) {
    return readLittleEndian(p, 4) | std::uint64_t(readLittleEndian(p + 4, 4)) << 32;
}

bool readAt(int fd, std::uint64_t offset, std::size_t size, Bytes& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// The names and kinds of an archive's entries, from its central directory; nothing when the file is no
// zip archive we can read.
std::optional<std::vector<ArchiveEntry>> readArchiveEntries(int fd) {
    constexpr std::size_t kEndRecordSize = 22;
    constexpr std::size_t kMaxCommentSize = 65535;
    constexpr std::uint64_t kMaxDirectorySize = 256u << 20;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || std::uint64_t(info.st_size) < kEndRecordSize) return std::nullopt;
    const std::uint64_t size = std::uint64_t(info.st_size);
    const std::uint64_t tailStart =
        size > kEndRecordSize + kMaxCommentSize ? size - kEndRecordSize - kMaxCommentSize : 0;
    Bytes tail;
    if (!readAt(fd, tailStart, std::size_t(size - tailStart), tail)) return std::nullopt;
    std::optional<std::size_t> end;
    for (std::size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;)
        if (readLittleEndian(&tail[i], 4) == 0x06054b50) {
            end = i;
            break;
        }
    if (!end) return std::nullopt;
    const std::uint8_t* record = &tail[*end];
    std::uint64_t directorySize = readLittleEndian(record + 12, 4);
    // Where the directory ends: at the end record, or at the zip64 end record that precedes it.
    std::uint64_t directoryEnd = tailStart + *end;
    if (readLittleEndian(record + 10, 2) == 0xFFFF || directorySize == 0xFFFFFFFF ||
        readLittleEndian(record + 16, 4) == 0xFFFFFFFF) {
        Bytes locator, record64;
        if (directoryEnd < 20 || !readAt(fd, directoryEnd - 20, 20, locator) ||
            readLittleEndian(locator.data(), 4) != 0x07064b50)
            return std::nullopt;
        directoryEnd = read64(&locator[8]);
        if (!readAt(fd, directoryEnd, 56, record64) || readLittleEndian(record64.data(), 4) != 0x06064b50)
            return std::nullopt;
        directorySize = read64(&record64[40]);
    }
    if (directorySize > directoryEnd || directorySize > kMaxDirectorySize) return std::nullopt;
    Bytes directory;
    if (!readAt(fd, directoryEnd - directorySize, std::size_t(directorySize), directory)) return std::nullopt;
    std::vector<ArchiveEntry> entries;
    for (std::size_t p = 0; p < directory.size();) {
        constexpr std::size_t kHeaderSize = 46;
        if (directory.size() - p < kHeaderSize || readLittleEndian(&directory[p], 4) != 0x02014b50)
            return std::nullopt;
        const std::size_t nameSize = readLittleEndian(&directory[p + 28], 2);
        const std::size_t extraSize = readLittleEndian(&directory[p + 30], 2);
        const std::size_t commentSize = readLittleEndian(&directory[p + 32], 2);
        const std::uint32_t mode = readLittleEndian(&directory[p + 38], 4) >> 16;
        if (directory.size() - p - kHeaderSize < nameSize) return std::nullopt;
        ArchiveEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(&directory[p + kHeaderSize]), nameSize);
        // unzip makes a link of any entry whose mode says so, whatever host made it (Unix, macOS, BeOS,
        // Atari, ...); a FAT or NTFS host leaves the mode empty.
        entry.isLink = (mode & S_IFMT) == S_IFLNK;
        entry.method = readLittleEndian(&directory[p + 10], 2);
        entry.compressedSize = readLittleEndian(&directory[p + 20], 4);
        entry.localHeader = readLittleEndian(&directory[p + 42], 4);
        entries.push_back(std::move(entry));
        p += kHeaderSize + nameSize + extraSize + commentSize;
    }
    return entries;
}

std::vector<std::string> nameComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

std::string joinedComponents(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// A link entry's target (its data, stored or deflated); nothing when it cannot be read or is no short path.
std::optional<std::string> linkTarget(int fd, const ArchiveEntry& entry) {
    constexpr std::size_t kLocalHeaderSize = 30;
    constexpr std::uint64_t kMaxTargetSize = 4096;
    Bytes header;
    if (entry.compressedSize > kMaxTargetSize || !readAt(fd, entry.localHeader, kLocalHeaderSize, header) ||
        readLittleEndian(header.data(), 4) != 0x04034b50)
        return std::nullopt;
    const std::uint64_t dataStart = entry.localHeader + kLocalHeaderSize + readLittleEndian(&header[26], 2) +
                                    readLittleEndian(&header[28], 2);
    Bytes data;
    if (!readAt(fd, dataStart, std::size_t(entry.compressedSize), data)) return std::nullopt;
    if (entry.method == 8) {
        Result<Bytes> inflated = decompressBuffer(CompressionAlgorithm::Zlib, data, {kMaxTargetSize});
        if (!inflated) return std::nullopt;
        data = std::move(inflated.value());
    } else if (entry.method != 0) {
        return std::nullopt;
    }
    return std::string(data.begin(), data.end());
}

using LinkTargets = std::map<std::vector<std::string>, std::string>;

// Where `target`, read in the folder `from` (components below the destination), leads: followed component
// by component through the archive's other links; nothing where it leaves the destination, is absolute,
// passes a link already on disk or follows too many links (a loop).
std::optional<std::vector<std::string>> placeInside(std::vector<std::string> from, std::string_view target,
                                                    const LinkTargets& links, const fs::path& destination,
                                                    int& followed) {
    if (target.empty() || target[0] == '/' || target[0] == '\\') return std::nullopt;
    for (const std::string& part : nameComponents(target)) {
        if (part == ".") continue;
        if (part == "..") {
            if (from.empty()) return std::nullopt;
            from.pop_back();
            continue;
        }
        from.push_back(part);
        struct stat info {};
        if (::lstat((destination / joinedComponents(from)).c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return std::nullopt;
        if (auto link = links.find(from); link != links.end()) {
            constexpr int kMaxLinksFollowed = 40;
            if (++followed > kMaxLinksFollowed) return std::nullopt;
            from.pop_back();
            std::optional<std::vector<std::string>> place =
                placeInside(std::move(from), link->second, links, destination, followed);
            if (!place) return std::nullopt;
            from = std::move(*place);
        }
    }
    return from;
}

// Whether every entry lands inside the destination without passing through a link: no absolute names,
// no "..", no entry below a link stored in the archive or left in the destination by an earlier unzip,
// and no link that leads outside the destination.
bool safeToExtract(int fd, const std::vector<ArchiveEntry>& entries, const fs::path& destination) {
    LinkTargets links;
    for (const ArchiveEntry& e : entries) {
        if (!e.isLink) continue;
        std::optional<std::string> target = linkTarget(fd, e);
        if (!target) return false;
        links[nameComponents(e.name)] = std::move(*target);
    }
    for (const auto& [path, target] : links) {
        if (path.empty()) return false;
        int followed = 0;
        if (!placeInside({path.begin(), path.end() - 1}, target, links, destination, followed)) return false;
    }
    for (const ArchiveEntry& e : entries) {
        if (e.name.empty() || e.name[0] == '/' || e.name[0] == '\\') return false;
        std::vector<std::string> parts = nameComponents(e.name);
        if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
        std::vector<std::string> prefix;
        fs::path onDisk = destination;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            prefix.push_back(parts[i]);
            if (links.count(prefix)) return false;
            onDisk /= parts[i];
            struct stat info {};
            if (::lstat(onDisk.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
        }
    }
    return true;
}

// unzip reads entry names as patterns; these characters are taken literally when escaped.
std::string literalEntryPattern(const std::string& name) {
    std::string pattern;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || (i == 0 && c == '-'))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A name in `folder` that nothing else uses, for an archive written before it replaces the real one.
fs::path temporaryArchivePath(const fs::path& folder) {
    Result<Bytes> random = secureRandomBytes(8);
    std::string suffix = random ? hexString(random.value()) : std::to_string(::getpid());
    return folder / (".tolvarine-zip-" + suffix + ".zip");
}

bool writeEmptyArchive(const fs::path& path) {
    static const char kEndRecordOnly[22] = {0x50, 0x4b, 0x05, 0x06};
    return writeWholeFile(path, std::string_view(kEndRecordOnly, sizeof kEndRecordOnly));
}

TolvarineValue zipFolder(Arguments args, Interpreter& interpreter) {
    const fs::path folder = pathArgument(interpreter, args[0]);
    const fs::path archive = pathArgument(interpreter, args[1]);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return TolvarineValue::makeBoolean(false);
    // zip would add to an existing archive and append ".zip" to a name without it; a fresh archive under
    // a temporary name, renamed into place, gives a new archive at exactly the path asked for.
    const fs::path temporary = temporaryArchivePath(archive.parent_path());
    bool made = false;
    if (fs::is_empty(folder, ec) && !ec) {
        made = writeEmptyArchive(temporary);
    } else {
        // Links are stored as links, so the archive holds nothing from outside the folder.
        ToolRun run{"/usr/bin/zip", {"-r", "-y", "-q", "-nw", temporary.string(), "."}, folder};
        fs::path inside =
            fs::weakly_canonical(temporary, ec).lexically_relative(fs::weakly_canonical(folder, ec));
        if (!inside.empty() && *inside.begin() != "..") {
            run.arguments.push_back("-x");
            run.arguments.push_back("./" + inside.string());
        }
        made = toolSucceeds(run, interpreter);
    }
    if (made) fs::rename(temporary, archive, ec);
    if (!made || ec) fs::remove(temporary, ec);
    return TolvarineValue::makeBoolean(made && !ec);
}

TolvarineValue zipFile(Arguments args, Interpreter& interpreter) {
    const fs::path file = pathArgument(interpreter, args[0]);
    // The tool runs in the file's folder, so a relative archive path is taken from there.
    fs::path archive = expandHomeFolder(args[1].description());
    if (archive.is_relative()) archive = file.parent_path() / archive;
    ToolRun run{"/usr/bin/zip",
                {"-j", "-q", "-nw", archive.string(), "./" + file.filename().string()},
                file.parent_path()};
    return TolvarineValue::makeBoolean(toolSucceeds(run, interpreter));
}

TolvarineValue unzip(Arguments args, Interpreter& interpreter) {
    FileDescriptor archive = openArchive(pathArgument(interpreter, args[0]));
    const fs::path destination = pathArgument(interpreter, args[1]);
    if (!archive.valid()) return TolvarineValue::makeBoolean(false);
    std::optional<std::vector<ArchiveEntry>> entries = readArchiveEntries(archive.get());
    if (!entries || !safeToExtract(archive.get(), *entries, destination))
        return TolvarineValue::makeBoolean(false);
    // unzip calls an empty archive a failure; there is simply nothing to unpack.
    if (entries->empty()) {
        std::error_code ec;
        fs::create_directories(destination, ec);
        return TolvarineValue::makeBoolean(fs::is_directory(destination, ec));
    }
    ToolRun run{"/usr/bin/unzip", {"-o", "-q", kArchiveArgument, "-d", toolPath(destination)}};
    run.archive = archive.get();
    return TolvarineValue::makeBoolean(toolSucceeds(run, interpreter));
}

TolvarineValue unzipFile(Arguments args, Interpreter& interpreter) {
    FileDescriptor archive = openArchive(pathArgument(interpreter, args[0]));
    const fs::path destination = pathArgument(interpreter, args[2]);
    if (!archive.valid()) return TolvarineValue::makeBoolean(false);
    // Without its folder path the entry can only land in the destination itself.
    ToolRun run{"/usr/bin/unzip",
                {"-o", "-j", "-q", kArchiveArgument, literalEntryPattern(args[1].description()), "-d",
                 toolPath(destination)}};
    run.archive = archive.get();
    return TolvarineValue::makeBoolean(toolSucceeds(run, interpreter));
}

TolvarineValue listArchiveContent(Arguments args, Interpreter& interpreter) {
    std::vector<TolvarineValue> names;
    FileDescriptor archive = openArchive(pathArgument(interpreter, args[0]));
    if (!archive.valid()) return TolvarineValue::makeArray();
    // zipinfo answers an empty archive with a sentence, not with an empty list.
    std::optional<std::vector<ArchiveEntry>> entries = readArchiveEntries(archive.get());
    if (entries && entries->empty()) return TolvarineValue::makeArray();
    ToolRun run{"/usr/bin/zipinfo", {"-1", kArchiveArgument}};
    run.archive = archive.get();
    run.captureOutput = true;
    ToolResult result = runTool(run, interpreter);
    if (!isValidUtf8(result.output)) return TolvarineValue::makeArray();
    std::string_view rest = result.output;
    while (!rest.empty()) {
        std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0) names.push_back(TolvarineValue::makeText(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return TolvarineValue::makeArray(std::move(names));
}

const ModuleFunction kCompressionFunctions[] = {
    {"ZipFolder", 2, zipFolder},                   // (folder, archive): the folder's contents as a zip
    {"ZipFile", 2, zipFile},                       // (file, archive): adds the file under its bare name
    {"Unzip", 2, unzip},                           // (archive, folder): every entry
    {"UnzipFile", 3, unzipFile},                   // (archive, entry, folder): one entry, without its path
    {"ListArchiveContent", 1, listArchiveContent}, // (archive): the entry names
    {"CompressBytes", -1, compressBytes},          // (text [, algorithm]): Base64 of length and stream
    {"DecompressBytes", -1, decompressBytes},      // (Base64 [, algorithm]): the text back
};

} // namespace

void registerCompressionModule(Interpreter& interpreter) {
    bindModule(interpreter, "Compression", makeModuleObject("Compression", kCompressionFunctions));
}

} // namespace tolvarine
