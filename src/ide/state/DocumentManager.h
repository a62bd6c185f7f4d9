#pragma once
// The project folder on disk: the sorted tree the navigator shows, removal of entries, and the two searches
// by name. Links are outside input: they are listed as leaves and never descended into, so a link loop
// can never recurse and nothing outside the project is listed or searched.

#include "ide/state/AppStateRecords.h"

#include <QString>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace tolvarine::DocumentManager {

inline constexpr const char* kFileExtension = "code";
inline constexpr const char* kProjectExtension = "tolvarine";
inline constexpr const char* kLogFolderName = "Project-Logs";
inline constexpr const char* kStorageFileName = ".tolvarine_storage.json";

// The folder's entries, hidden ones left out (the storage file stays), sorted by name case-insensitively
// in the user's locale, folders filled recursively. Files are not read: listing stays fast however large
// the project is. A folder that cannot be listed gives no entries.
std::vector<ProjectFileItem> scanFolder(const QString& folder);

// Removes the file or folder for good (a folder with everything in it); the reason when it cannot.
std::optional<QString> deletePermanently(const QString& path);

// The first entry named `name` below `folder`, depth-first in listing order, never entering hidden
// folders, "Project-Logs" or links.
std::optional<QString> findFile(const QString& name, const QString& folder);

// The first entry named `name` in the tree, an entry before its children.
const ProjectFileItem* findFileItem(const QString& name, const std::vector<ProjectFileItem>& items);

// Every source file (extension exactly "code") below `folder`, depth-first in listing order, skipping
// hidden folders and links to folders. Stops early when `cancelled` becomes true.
std::vector<std::pair<QString, QString>> collectCodeFiles(const QString& folder,
                                                          const std::atomic<bool>* cancelled = nullptr);

} // namespace tolvarine::DocumentManager
