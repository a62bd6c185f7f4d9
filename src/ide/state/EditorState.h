#pragma once
// The document on show in a main window's editor: its text, name and file, whether it holds unsaved edits,
// the caret, the editor's mode and how many windows the text declares. The status bar, the code overview
// and the bottom panel take this and nothing else of the window; the window (AppState) owns it and keeps
// it in step with the tab on show. GUI thread, like the window.

#include "ide/state/AppStateRecords.h"
#include "ide/state/StateFields.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace tolvarine {

class AppState;

// X(type, field, setter, default)
#define TOLVARINE_EDITOR_FIELDS(X)                                                                           \
    X(QString, currentFileContent, setCurrentFileContent, QString())                                         \
    X(QString, currentFileName, setCurrentFileName, QString())                                               \
    X(QString, currentFileURL, setCurrentFileURL, QString()) /* empty: not saved yet */                      \
    X(bool, isModified, setIsModified, false)                                                                \
    X(std::int64_t, cursorLine, setCursorLine, 1)                                                            \
    X(std::int64_t, cursorColumn, setCursorColumn, 1)                                                        \
    X(std::optional<std::int64_t>, scrollToLine, setScrollToLine, std::nullopt)                              \
    X(EditorMode, editorMode, setEditorMode, EditorMode::code)                                               \
    X(std::int64_t, detectedFormCount, setDetectedFormCount, 0)

class EditorState : public QObject {
    Q_OBJECT
public:
#define TOLVARINE_EDITOR_ACCESSORS(type, name, setter, fallback)                                             \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, editorChanged)
    TOLVARINE_EDITOR_FIELDS(TOLVARINE_EDITOR_ACCESSORS)
#undef TOLVARINE_EDITOR_ACCESSORS

Q_SIGNALS:
    void editorChanged();

private:
    // The window reads the text in place, where a copy of a large text would cost.
    friend class AppState;
    struct Fields {
#define TOLVARINE_EDITOR_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_EDITOR_FIELDS(TOLVARINE_EDITOR_MEMBER)
#undef TOLVARINE_EDITOR_MEMBER
    };
    Fields fields;
};

} // namespace tolvarine
