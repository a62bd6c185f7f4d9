#pragma once
// The system text of every assistant request: the fixed instructions, the language guide reduced to plain
// text (read once per process), the file in the editor, the project's other source files and the end of
// the console.

#include <QString>
#include <atomic>
#include <vector>

namespace tolvarine {

struct ProjectSource {
    QString name;
    QString text;
};

namespace ClaudeService {

// The fixed instructions, held whole by the program.
const QString& systemInstructions();

// Names the language guide's HTML page; the shell calls it once at start, before the first request.
// Without it, or with a file that cannot be read, the guide adds nothing.
void setHandbookFile(const QString& path);
// The guide as plain text, reduced on the first call and kept for the whole process.
QString extractHandbookText();
// The reduction itself: from the main division (or the whole page) to plain text.
QString reduceHandbook(const QString& html);

QString buildSystemPrompt(const QString& currentFileText, const QString& currentFileName,
                          const QString& consoleText, const std::vector<ProjectSource>& otherFiles);

// Every ".code" file below the project folder but those named like the current file, each cut to 2,000
// characters; unreadable files are left out. Stops early, with what it has, when `cancel` is set.
std::vector<ProjectSource> gatherOtherFiles(const QString& projectFolder, const QString& currentFileName,
                                            const std::atomic<bool>* cancel = nullptr);

// How many characters the system text would have, counted part by part; the texts are remembered by
// identity, so a part that did not change is not counted again. For the panel's cost estimate.
class PromptSizer {
public:
    std::int64_t characters(const QString& currentFileText, const QString& currentFileName,
                            const QString& consoleText);

private:
    struct Counted {
        QString text;
        std::int64_t characters = 0;
    };
    std::int64_t count(Counted& memo, const QString& text);
    Counted file, name, console;
};

inline constexpr int kFileCharacterLimit = 2000;
inline constexpr int kConsoleCharacterLimit = 2000;

} // namespace ClaudeService

} // namespace tolvarine
