#pragma once
// The assistant's own log, "claude.log" in the project's "Project-Logs": every question sent, every
// complete answer, every failed request, every parse error of the assistant's code and every accepted
// insertion, one line each.
// Written only with a project open whose settings turn the log on.

#include "ide/state/ProjectConfig.h"

#include <QString>
#include <optional>

namespace tolvarine::ClaudeService {

// The entries' lines, without the time stamp's "[...]" and the line feed (for the tests).
QString questionEntry(const QString& question, const QString& model);
QString answerEntry(const QString& answer);
QString syntaxErrorEntry(const QString& code, const QString& description);
QString insertEntry(std::int64_t characters);
// "[ERROR] " and the failure's description in quotes, flattened.
QString errorEntry(const QString& description);

void logQuestion(const QString& question, const QString& model, const std::optional<QString>& projectFolder,
                 const ProjectSettings& settings);
void logAnswer(const QString& answer, const std::optional<QString>& projectFolder,
               const ProjectSettings& settings);
void logSyntaxError(const QString& code, const QString& description,
                    const std::optional<QString>& projectFolder, const ProjectSettings& settings);
void logInsert(std::int64_t characters, const std::optional<QString>& projectFolder,
               const ProjectSettings& settings);
void logError(const QString& description, const std::optional<QString>& projectFolder,
              const ProjectSettings& settings);

} // namespace tolvarine::ClaudeService
