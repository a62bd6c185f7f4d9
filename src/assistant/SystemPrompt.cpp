/*
 * Assembles the system prompt sent with a chat request and measures its length without building
 * it. buildSystemPrompt joins the fixed instructions, the handbook's text, the current file, other
 * project files and the end of the console, leaving out what is empty. Instructions and handbook
 * are each read once and kept; the handbook's path must therefore be set before its text is first
 * asked for. PromptSizer::characters repeats the same separators as numbers, so a change to the
 * layout of one has to be made in the other.
 */
#include "assistant/SystemPrompt.h"

#include "assistant/TextCuts.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>
#include <optional>

namespace tolvarine::ClaudeService {

namespace {

const QString kFence = QStringLiteral("```");

// The mutex guards both fields. An unset text means not read yet; an empty one means there is
// nothing to show, and the file is not tried again.
struct Handbook {
    std::mutex mutex;
    QString file;
    std::optional<QString> text;
};

Handbook& handbook() {
    static Handbook* shared = new Handbook; // lives to the end
    return *shared;
}

// Needs a valid ok, which tells an empty file from one that could not be opened.
QString readUtf8(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok) return {};
    return QString::fromUtf8(file.readAll());
}

// The last `count` characters of the console, reading only its end.
QString consoleTail(const QString& console, std::int64_t count) {
    // A character is rarely more than a few UTF-16 units; read a window and widen it when it is short.
    for (qsizetype window = qsizetype(count) * 4;; window *= 4) {
        const QString part = console.right(window);
        const std::string bytes = part.toStdString();
        const std::string_view tail = lastCharacters(std::string_view(bytes), count);
        // Done when the window already holds the whole console, or when something was dropped from
        // its front, which shows it had more than count characters. For a count of 100 the windows
        // are 400, 1600, 6400 units. The count must be above zero, since the window grows by
        // multiplication.
        if (part.size() == console.size() || tail.size() < bytes.size())
            return QString::fromUtf8(tail.data(), qsizetype(tail.size()));
    }
}

} // namespace

const QString& systemInstructions() {
    static const QString text = [] {
        QFile file(QStringLiteral(":/assistant/AssistantInstructions.md"));
        if (!file.open(QIODevice::ReadOnly)) return QString();
        QString read = QString::fromUtf8(file.readAll());
        // Each section added later brings its own blank line, so line feeds at the end would only
        // widen the gap.
        while (read.endsWith(QLatin1Char('\n')))
            read.chop(1);
        return read;
    }();
    return text;
}

void setHandbookFile(const QString& path) {
    Handbook& shared = handbook();
    std::lock_guard lock(shared.mutex);
    shared.file = path;
}

// The order of the steps matters: style and script go first with their contents, because removing
// just their tags would leave the code behind as text. Entities are decoded after the tags are
// gone, or an escaped "&lt;b&gt;" would turn into a tag and be removed.
QString reduceHandbook(const QString& html) {
    QString text = html;
    const qsizetype main = text.indexOf(QStringLiteral("<div class=\"main\">"));
    // Drops what comes before the main column; a page without that element is reduced whole.
    if (main >= 0) text = text.mid(main);
    static const QRegularExpression kStyle(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"));
    static const QRegularExpression kScript(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"));
    static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression kBlankLines(QStringLiteral("\n{3,}"));
    text.remove(kStyle);
    text.remove(kScript);
    text.remove(kTag);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Removed tags leave runs of empty lines; three or more line feeds in a row become two, that
    // is, one blank line.
    text.replace(kBlankLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString extractHandbookText() {
    Handbook& shared = handbook();
    // Held while the file is read, so that threads arriving together wait for one reading instead
    // of each doing their own.
    std::lock_guard lock(shared.mutex);
    if (!shared.text) {
        bool ok = false;
        const QString html = shared.file.isEmpty() ? QString() : readUtf8(shared.file, &ok);
        shared.text = ok ? reduceHandbook(html) : QString();
    }
    return *shared.text;
}

QString buildSystemPrompt(const QString& currentFileText, const QString& currentFileName,
                          const QString& consoleText, const std::vector<ProjectSource>& otherFiles) {
    QString prompt = systemInstructions();
    const QString handbookText = extractHandbookText();
    if (!handbookText.isEmpty())
        prompt += QStringLiteral("\n\n## COMPLETE MODULE DOCUMENTATION (auto-extracted from Handbook)\n\n") +
                  handbookText;
    if (!currentFileText.isEmpty())
        prompt += QStringLiteral("\n\n## Current File: ") + currentFileName + QLatin1Char('\n') + kFence +
                  QStringLiteral("tolvarine\n") + currentFileText + QLatin1Char('\n') + kFence;
    if (!otherFiles.empty()) {
        prompt += QStringLiteral("\n\n## Other Project Files");
        for (const ProjectSource& file : otherFiles)
            prompt += QStringLiteral("\n### ") + file.name + QLatin1Char('\n') + kFence +
                      QStringLiteral("tolvarine\n") + file.text + QLatin1Char('\n') + kFence;
    }
    if (!consoleText.isEmpty())
        prompt += QStringLiteral("\n\n## Recent Console Output\n") + kFence + QLatin1Char('\n') +
                  consoleTail(consoleText, kConsoleCharacterLimit) + QLatin1Char('\n') + kFence;
    return prompt;
}

std::vector<ProjectSource> gatherOtherFiles(const QString& projectFolder, const QString& currentFileName,
                                            const std::atomic<bool>* cancel) {
    std::vector<ProjectSource> files;
    if (projectFolder.isEmpty()) return files;
    QDirIterator entries(projectFolder, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        // Checked before each file. A cancelled run returns what it has gathered so far, so the
        // caller has to look at the flag itself to tell a partial list.
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        const QFileInfo info = entries.nextFileInfo();
        // Qt gives a file named just ".code" the suffix "code" too, so it is excluded by name.
        if (info.suffix() != QLatin1String("code") || info.fileName() == QLatin1String(".code")) continue;
        // Compared by bare name, without the folder. The current file has a section of its own in
        // the prompt.
        if (!currentFileName.isEmpty() && info.fileName() == currentFileName) continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const std::string_view whole(bytes.constData(), std::size_t(bytes.size()));
        const std::string_view kept = firstCharacters(whole, kFileCharacterLimit);
        QString text = QString::fromUtf8(kept.data(), qsizetype(kept.size()));
        // A shorter result means the limit was reached; the marker tells the reader of the prompt
        // that the file goes on.
        if (kept.size() < whole.size()) text += QStringLiteral("\n// ... truncated");
        files.push_back({info.fileName(), std::move(text)});
    }
    return files;
}

std::int64_t PromptSizer::count(Counted& memo, const QString& text) {
    // Same buffer, same size: the text the count was made of.
    if (memo.text.constData() != text.constData() || memo.text.size() != text.size()) {
        // Keeping the string, not just its address, makes the test above valid: the buffer stays
        // alive, so its address cannot pass to another text, and a caller changing its own string
        // gets a new buffer because this one is shared.
        memo.text = text;
        memo.characters = characterCount(text);
    }
    return memo.characters;
}

std::int64_t PromptSizer::characters(const QString& currentFileText, const QString& currentFileName,
                                     const QString& consoleText) {
    // Every separator is ASCII, one character per unit; each part meets its neighbours at a line feed,
    // where characters always break, so the parts' counts add up.
    static const std::int64_t fixed = characterCount(systemInstructions());
    std::int64_t total = fixed;
    const QString handbookText = extractHandbookText();
    static const std::int64_t handbookCount = characterCount(handbookText);
    if (!handbookText.isEmpty())
        total += QStringLiteral("\n\n## COMPLETE MODULE DOCUMENTATION (auto-extracted from Handbook)\n\n").size() +
                 handbookCount;
    // The terms follow the section piece by piece, 1 for a line feed and 3 for a fence. For a name
    // of 6 characters and a text of 1: 19 + 6 + 1 + 3 + 10 + 1 + 1 + 3 = 44.
    if (!currentFileText.isEmpty())
        total += QStringLiteral("\n\n## Current File: ").size() + count(name, currentFileName) + 1 + 3 +
                 QStringLiteral("tolvarine\n").size() + count(file, currentFileText) + 1 + 3;
    if (!consoleText.isEmpty()) {
        // The memo is keyed on the whole console but holds the count of its shortened end, so
        // count cannot be used here. An unchanged console costs neither the cut nor the count.
        if (console.text.constData() != consoleText.constData() || console.text.size() != consoleText.size()) {
            console.text = consoleText;
            console.characters = characterCount(consoleTail(consoleText, kConsoleCharacterLimit));
        }
        total += QStringLiteral("\n\n## Recent Console Output\n").size() + 3 + 1 + console.characters + 1 + 3;
    }
    return total;
}

} // namespace tolvarine::ClaudeService
