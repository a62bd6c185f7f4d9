#pragma once
// The project file "Tolvarine.project": who made the project and when, the editor state to restore, the
// export values and the per-project settings. Reading is tolerant key by key; only a document that is not
// JSON or whose top level is not an object fails. Keys this IDE does not know are kept and written back.

#include "ide/state/FileStore.h"
#include "ide/state/LogWriter.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

// X(type, field, default): each list is one JSON object, its keys the field names.
#define TOLVARINE_PROJECT_STATE_FIELDS(X)                                                                    \
    X(std::vector<std::string>, openTabs, {})                                                                \
    X(std::string, activeTab, "")

#define TOLVARINE_EXPORT_SETTINGS_FIELDS(X)                                                                  \
    X(std::string, appName, "")                                                                              \
    X(std::string, version, "1.0")                                                                           \
    X(std::string, author, "")

#define TOLVARINE_PROJECT_INTERNAL_FIELDS(X)                                                                 \
    X(std::int64_t, formatVersion, 1)                                                                        \
    X(std::int64_t, interpreterVersion, 1)                                                                   \
    X(std::string, projectId, "")                                                                            \
    X(std::string, programName, "")                                                                          \
    X(std::string, createdWith, "")                                                                          \
    X(std::string, createdAt, "")                                                                            \
    X(std::string, lastOpenedWith, "")                                                                       \
    X(std::string, lastModifiedAt, "")                                                                       \
    X(std::string, lastModifiedByUser, "")                                                                   \
    X(std::string, lastModifiedByComputer, "")

inline constexpr const char* kDefaultApiModel = "claude-sonnet-4-5-20250929";

#define TOLVARINE_PROJECT_SETTINGS_FIELDS(X)                                                                 \
    X(std::string, apiKey, "")                                                                               \
    X(std::string, apiModel, kDefaultApiModel)                                                               \
    X(std::string, programName, "")                                                                          \
    X(LogLevel, logLevel, LogLevel::error)                                                                   \
    X(bool, enableClaudeLog, false)                                                                          \
    X(std::string, smtpHost, "")                                                                             \
    X(std::int64_t, smtpPort, 587)                                                                           \
    X(std::string, smtpUser, "")                                                                             \
    X(std::string, smtpPassword, "")                                                                         \
    X(std::string, emailFrom, "")                                                                            \
    X(std::string, imapHost, "")                                                                             \
    X(std::int64_t, imapPort, 993)                                                                           \
    X(std::string, imapUser, "")                                                                             \
    X(std::string, imapPassword, "")                                                                         \
    X(std::int64_t, mailRefreshInterval, 0)

#define TOLVARINE_RECORD_FIELD(type, name, fallback) type name = fallback;

struct ProjectState {
    TOLVARINE_PROJECT_STATE_FIELDS(TOLVARINE_RECORD_FIELD)
};

struct ExportSettings {
    TOLVARINE_EXPORT_SETTINGS_FIELDS(TOLVARINE_RECORD_FIELD)
};

struct ProjectInternal {
    TOLVARINE_PROJECT_INTERNAL_FIELDS(TOLVARINE_RECORD_FIELD)
    ProjectState state;
    ExportSettings exportSettings;
};

struct ProjectSettings {
    TOLVARINE_PROJECT_SETTINGS_FIELDS(TOLVARINE_RECORD_FIELD)
};

#undef TOLVARINE_RECORD_FIELD

// The interpreter version of this IDE; a project of a larger one asks before it opens.
inline constexpr std::int64_t kInterpreterVersion = 1;
inline constexpr const char* kProjectFileName = "Tolvarine.project";

struct ProjectConfig {
    ProjectInternal tolvarine;
    ProjectSettings settings;
    // What is written back as it was read, by object ("" for the top level, "settings",
    // "tolvarine.state") and key: every key this IDE does not know, and every known key whose value has a
    // type it does not read.
    std::map<std::string, std::map<std::string, std::string>> keptText;
    // The known keys of another type as paths ("settings.smtpPort"), in the order read; each keeps its
    // text until its field changes.
    std::vector<std::string> mistyped;
    // The values as read (with the defaults of missing and mistyped keys), to tell a changed field.
    ProjectInternal tolvarineAsRead;
    ProjectSettings settingsAsRead;

    // The values held now count as the ones read: defaults the IDE fills in on opening are no change.
    void acceptFilledDefaults();

    // Nothing when the bytes are not JSON, nest too deeply or the top level is not an object (the reason
    // in `error`).
    static std::optional<ProjectConfig> fromJson(const QByteArray& bytes, QString* error = nullptr);
    // Pretty-printed, keys of every object sorted, every known key present.
    QByteArray toJson() const;
    // Writes "Tolvarine.project" into the folder atomically; the reason when it fails. With `versions`, a
    // file changed on disk since the window read or wrote it is not written over (`changedOnDisk`).
    FileResult save(const QString& projectFolder, DiskVersions* versions = nullptr) const;
};

// The version of Tolvarine (the build's one version) that project files record.
QString appVersion();

} // namespace tolvarine
