/*
 * Reads project folders straight from the directory stream, classing entries as file, folder or
 * link, and builds on that a sorted tree, a search by name, a list of source files and a removal.
 * The tree and both searches recurse through one shared listing step, and only into entries
 * classed as folders. The tree is sorted at each level, while the searches on disk keep the file
 * system's own order. A folder that cannot be opened counts as empty in all of them, so callers
 * get no error for it.
 */
#include "ide/state/DocumentManager.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace tolvarine::DocumentManager {

namespace {

enum class EntryKind { file, folder, link };

struct Entry {
    QString name;
    EntryKind kind;
};

// Uses the type that came with the directory entry, so most file systems need no extra call per
// entry. Only DT_UNKNOWN falls back to lstat, which reports a link itself and not its target. An
// entry whose lstat fails counts as a file, so nothing descends into it.
EntryKind kindOf(const QByteArray& path, unsigned char type) {
    if (type == DT_DIR) return EntryKind::folder;
    if (type == DT_LNK) return EntryKind::link;
    if (type != DT_UNKNOWN) return EntryKind::file;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return EntryKind::file;
    if (S_ISLNK(info.st_mode)) return EntryKind::link;
    return S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::file;
}

// The folder's entries in the order the file system gives them; nothing when it cannot be listed.
std::optional<std::vector<Entry>> listFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    DIR* directory = ::opendir(path.constData());
    if (!directory) return std::nullopt;
    std::vector<Entry> entries;
    while (dirent* item = ::readdir(directory)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        entries.push_back({QFile::decodeName(name), kindOf(path + '/' + name, item->d_type)});
    }
    ::closedir(directory);
    return entries;
}

bool isHidden(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

void scanInto(const QString& folder, std::vector<ProjectFileItem>& out, const QCollator& collator) {
    auto entries = listFolder(folder);
    if (!entries) return;
    // Drops hidden entries before any sort key is made; hidden folders are therefore never
    // scanned.
    std::erase_if(*entries, [](const Entry& e) {
        return isHidden(e.name) && e.name != QLatin1String(kStorageFileName);
    });
    // Sorts keys paired with indexes, so each name is folded and keyed once and the entries stay
    // in place. Names equal after folding, such as "A.code" and "a.code", keep their listing order
    // because the sort is stable.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries->size());
    // Folded first: in the C locale the collator itself ignores its case setting.
    for (std::size_t i = 0; i < entries->size(); ++i)
        keys.emplace_back(collator.sortKey((*entries)[i].name.toCaseFolded()), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    out.reserve(entries->size());
    for (const auto& key : keys) {
        const Entry& entry = (*entries)[key.second];
        ProjectFileItem item;
        item.name = entry.name;
        item.fileURL = folder + QLatin1Char('/') + entry.name;
        item.isLink = entry.kind == EntryKind::link;
        if (entry.kind == EntryKind::folder) {
            item.isFolder = true;
            // Set before the scan, so an empty or unreadable folder still has a child list, unlike
            // a file or link.
            item.children.emplace();
            scanInto(item.fileURL, *item.children, collator);
        }
        out.push_back(std::move(item));
    }
}

} // namespace

std::vector<ProjectFileItem> scanFolder(const QString& folder) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as characters: "form10" comes before "form2".
    collator.setNumericMode(false);
    std::vector<ProjectFileItem> items;
    scanInto(folder, items, collator);
    return items;
}

std::optional<QString> deletePermanently(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link needs the second test to be removable.
    if (!info.exists() && !info.isSymLink()) return QStringLiteral("No such file or folder.");
    // A link goes as a link: what it points at stays.
    const bool removed =
        info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (removed) return std::nullopt;
    return QStringLiteral("It could not be removed.");
}

std::optional<QString> findFile(const QString& name, const QString& folder) {
    auto entries = listFolder(folder);
    if (!entries) return std::nullopt;
    for (const Entry& entry : *entries) {
        const QString path = folder + QLatin1Char('/') + entry.name;
        // Compared before the descent rules, so a hidden entry, a link or the log folder can
        // itself be the match. A match inside an earlier folder wins over a later entry of this
        // folder.
        if (entry.name == name) return path;
        if (entry.kind == EntryKind::folder && !isHidden(entry.name) &&
            entry.name != QLatin1String(kLogFolderName)) {
            if (auto found = findFile(name, path)) return found;
        }
    }
    return std::nullopt;
}

// The pointer leads into `items` and holds only while that tree is unchanged; null when no name
// matches.
const ProjectFileItem* findFileItem(const QString& name, const std::vector<ProjectFileItem>& items) {
    for (const ProjectFileItem& item : items) {
        if (item.name == name) return &item;
        if (item.children) {
            if (const ProjectFileItem* found = findFileItem(name, *item.children)) return found;
        }
    }
    return nullptr;
}

namespace {

void collectInto(const QString& folder, std::vector<std::pair<QString, QString>>& out,
                 const std::atomic<bool>* cancelled) {
    // Checked once per folder: files of a folder already being listed are still added. Relaxed
    // order is enough, as the flag guards no other data here.
    if (cancelled && cancelled->load(std::memory_order_relaxed)) return;
    auto entries = listFolder(folder);
    if (!entries) return;
    for (const Entry& entry : *entries) {
        const QString path = folder + QLatin1Char('/') + entry.name;
        if (entry.kind == EntryKind::folder) {
            if (!isHidden(entry.name)) collectInto(path, out, cancelled);
        } else if (entry.name.endsWith(QLatin1String(".code")) && entry.name.size() > 5) {
            // A link to a source file is searched like the file; a link to a folder is not a source file.
            if (entry.kind == EntryKind::link && QFileInfo(path).isDir()) continue;
            out.emplace_back(entry.name, path);
        }
    }
}

} // namespace

// A cancelled run returns the files found so far, with nothing to mark the list as partial.
std::vector<std::pair<QString, QString>> collectCodeFiles(const QString& folder,
                                                          const std::atomic<bool>* cancelled) {
    std::vector<std::pair<QString, QString>> files;
    collectInto(folder, files, cancelled);
    return files;
}

} // namespace tolvarine::DocumentManager
