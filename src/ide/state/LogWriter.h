#pragma once
// The project log: "app.log" (and the assistant's "claude.log") in the project's "Project-Logs" folder,
// one line per entry, moved aside to ".old" when it grows past its limit. The writer keeps no state; every
// entry takes the file writers' lock, so a run thread and the main thread never interleave their lines.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvarine {

// Levels in their order (a level passes a threshold at or below it): case, raw text, text in a line.
#define TOLVARINE_LOG_LEVELS(X)                                                                              \
    X(debug, "Debug", "DEBUG")                                                                               \
    X(info, "Info", "INFO")                                                                                  \
    X(warning, "Warning", "WARNING")                                                                         \
    X(error, "Error", "ERROR")

enum class LogLevel {
#define TOLVARINE_LOG_LEVEL_ENUM(name, raw, shown) name,
    TOLVARINE_LOG_LEVELS(TOLVARINE_LOG_LEVEL_ENUM)
#undef TOLVARINE_LOG_LEVEL_ENUM
};

// Exactly one of the four raw texts, case-sensitive; nothing for any other text.
std::optional<LogLevel> logLevelFromText(const std::string& text);
const char* logLevelText(LogLevel level);

inline constexpr std::int64_t kAppLogLimit = 500000;
inline constexpr std::int64_t kClaudeLogLimit = 1000000;

namespace LogWriter {

// Creates the folder with its parents when nothing is at its path.
void ensureLogDirectory(const QString& folder);
// Local time as "yyyy-MM-dd HH:mm:ss", the same whatever the desktop's locale.
QString timestamp();

} // namespace LogWriter

// One "app.log" entry of a project: nothing without a project folder or below the threshold.
void writeAppLog(const QString& message, LogLevel level, LogLevel threshold,
                 const std::optional<QString>& projectFolder);

// The same for "claude.log", without a level.
void writeClaudeLog(const QString& line, const std::optional<QString>& projectFolder);

} // namespace tolvarine
