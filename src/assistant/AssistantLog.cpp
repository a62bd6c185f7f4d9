/*
 * Formats the events of an assistant conversation as tagged text entries and appends them to the
 * Claude log when the project settings enable it. The entry functions only build text; the log
 * functions pass it to `write`, which adds the time stamp and the closing line break. Free text is
 * flattened first, so that it cannot split an entry over several lines.
 */
#include "assistant/AssistantLog.h"

#include "assistant/TextCuts.h"
#include "ide/state/LogWriter.h"

namespace tolvarine::ClaudeService {

namespace {

constexpr std::int64_t kAnswerShown = 500;
constexpr std::int64_t kCodeShown = 200;

// A "\r\n" becomes one space, while a lone "\r" vanishes without one.
QString flattened(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.remove(QLatin1Char('\r'));
    return text;
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Every log function ends here, so this check alone decides whether something is written.
void write(const QString& entry, const std::optional<QString>& projectFolder, const ProjectSettings& settings) {
    if (!settings.enableClaudeLog) return;
    writeClaudeLog(QLatin1Char('[') + LogWriter::timestamp() + QStringLiteral("] ") + entry + QLatin1Char('\n'),
                   projectFolder);
}

} // namespace

// The question is logged in full, unlike answers and code.
QString questionEntry(const QString& question, const QString& model) {
    return QStringLiteral("[QUESTION] model=") + model + QStringLiteral(" | ") + quoted(flattened(question));
}

// The count covers the whole answer, not the part shown: an answer of 1200 characters logs "(1200
// chars)" and its first 500.
QString answerEntry(const QString& answer) {
    return QStringLiteral("[ANSWER] (") + QString::number(characterCount(answer)) + QStringLiteral(" chars) ") +
           quoted(flattened(firstCharacters(answer, kAnswerShown)));
}

QString syntaxErrorEntry(const QString& code, const QString& description) {
    return QStringLiteral("[SYNTAX_ERROR] ") + quoted(flattened(description)) + QStringLiteral(" | code: ") +
           quoted(flattened(firstCharacters(code, kCodeShown)));
}

// The success mark is fixed text, so the entry fits only an insertion that took place.
QString insertEntry(std::int64_t characters) {
    return QStringLiteral("[INSERT] ") + QString::number(characters) + QStringLiteral(" chars, success=true");
}

QString errorEntry(const QString& description) {
    return QStringLiteral("[ERROR] ") + quoted(flattened(description));
}

void logQuestion(const QString& question, const QString& model, const std::optional<QString>& projectFolder,
                 const ProjectSettings& settings) {
    // Checking before `write` does saves building the entry when logging is off.
    if (settings.enableClaudeLog) write(questionEntry(question, model), projectFolder, settings);
}

void logAnswer(const QString& answer, const std::optional<QString>& projectFolder,
               const ProjectSettings& settings) {
    if (settings.enableClaudeLog) write(answerEntry(answer), projectFolder, settings);
}

void logSyntaxError(const QString& code, const QString& description,
                    const std::optional<QString>& projectFolder, const ProjectSettings& settings) {
    if (settings.enableClaudeLog) write(syntaxErrorEntry(code, description), projectFolder, settings);
}

void logInsert(std::int64_t characters, const std::optional<QString>& projectFolder,
               const ProjectSettings& settings) {
    write(insertEntry(characters), projectFolder, settings);
}

void logError(const QString& description, const std::optional<QString>& projectFolder,
              const ProjectSettings& settings) {
    write(errorEntry(description), projectFolder, settings);
}

} // namespace tolvarine::ClaudeService
