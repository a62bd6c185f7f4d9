#pragma once
// The records and choices an IDE window's state holds. Every record gets a new random id when it is made;
// tabs and tree entries are equal by id alone.

#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvarine {

// X(case, raw text, ...) lists: each choice and its raw text.
#define TOLVARINE_EDITOR_MODES(X)                                                                            \
    X(code, "Code") X(form, "Form") X(projectSettings, "ProjectSettings") X(styleEditor, "StyleEditor")
#define TOLVARINE_NAVIGATOR_MODES(X) X(files, "files") X(mail, "mail")
// The bottom panel's tabs in the header's order: case, raw text, the tab's symbol and its title.
#define TOLVARINE_BOTTOM_PANELS(X)                                                                           \
    X(console, "console", "terminal", "Console")                                                             \
    X(debugger, "debugger", "ant.fill", "Debugger")                                                          \
    X(chat, "chat", "sparkle", "AI Chat")                                                                    \
    X(search, "search", "magnifyingglass", "Search")
#define TOLVARINE_CHAT_ROLES(X) X(user, "user") X(assistant, "assistant")

#define TOLVARINE_ENUM_CASE(name, raw, ...) name,
enum class EditorMode { TOLVARINE_EDITOR_MODES(TOLVARINE_ENUM_CASE) };
enum class NavigatorMode { TOLVARINE_NAVIGATOR_MODES(TOLVARINE_ENUM_CASE) };
enum class BottomPanel { TOLVARINE_BOTTOM_PANELS(TOLVARINE_ENUM_CASE) };
enum class ChatMessageRole { TOLVARINE_CHAT_ROLES(TOLVARINE_ENUM_CASE) };
#undef TOLVARINE_ENUM_CASE

// A chat role's raw text ("user", "assistant"), as the assistant's requests name it.
inline QString rawText(ChatMessageRole role) {
#define TOLVARINE_ROLE_TEXT(name, raw)                                                                       \
    case ChatMessageRole::name:                                                                              \
        return QStringLiteral(raw);
    switch (role) { TOLVARINE_CHAT_ROLES(TOLVARINE_ROLE_TEXT) }
#undef TOLVARINE_ROLE_TEXT
    return {};
}

// An open editor tab: a copy of its file's text. `isModified` marks edits not yet written to the file.
struct EditorTab {
    QUuid id = QUuid::createUuid();
    QString fileName;
    QString content;
    QString fileURL; // absolute path; empty for a file never saved
    bool isModified = false;
    friend bool operator==(const EditorTab& a, const EditorTab& b) { return a.id == b.id; }
};

// One entry of the project tree. Listing never reads files, so `content` is empty for scanned entries.
struct ProjectFileItem {
    QUuid id = QUuid::createUuid();
    QString name;
    QString content;
    bool isFolder = false;
    std::optional<std::vector<ProjectFileItem>> children; // folders only
    QString fileURL;
    // A link in the project folder: listed as a leaf and never descended into.
    bool isLink = false;
    friend bool operator==(const ProjectFileItem& a, const ProjectFileItem& b) { return a.id == b.id; }
};

struct ConsoleError {
    QUuid id = QUuid::createUuid();
    QString message;
    std::int64_t line = 0;
    QString fileName;
};

struct SearchResult {
    QUuid id = QUuid::createUuid();
    QString fileName;
    QString fileURL;
    std::int64_t line = 0;
    QString matchedLine;
    QStringList contextBefore;
    QStringList contextAfter;
};

// What a chat message is to the provider: a real turn (a question, or an answer that came whole); an
// answer that ended before it was complete (failed, cut off or stopped), whose code is never handed on
// or inserted; a notice of the IDE's own, which is shown but never sent; or a correction request the IDE
// wrote itself, sent as a question, whose quoted lines are an excerpt and never code to insert.
enum class ChatMessageKind { turn, unfinished, notice, correction };

struct ChatMessage {
    QUuid id = QUuid::createUuid();
    ChatMessageRole role = ChatMessageRole::user;
    QString content;
    ChatMessageKind kind = ChatMessageKind::turn;
    // Of an unfinished answer: the length of the part of `content` the model wrote; the rest says why it
    // ended.
    qsizetype answerLength = 0;
};

} // namespace tolvarine
