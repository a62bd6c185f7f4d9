#pragma once
// The bottom row of a main window: what the editor area shows, the unsaved-changes dot, figures of the
// current file (caret, lines, characters), and a breadcrumb of the project folder whose segments open
// that folder, or a parent of it, in the file manager.

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tolvarine {

class AppState;

// The breadcrumb of a project folder: the shown segments and, for each, the folder it opens.
struct Breadcrumb {
    bool ellipsis = false;
    QStringList segments;
    QStringList folders;
};
Breadcrumb breadcrumbFor(const QString& projectFolder, const QString& homeFolder);

// User-perceived characters: a letter with its combining marks, or a composed emoji, counts once.
qsizetype graphemeCount(const QString& text);
// Pieces between line feeds: an empty text is one line, a final line feed adds an empty one.
qsizetype lineCount(const QString& text);

class StatusBarView : public QWidget {
    Q_OBJECT
public:
    StatusBarView(AppState& state, QWidget* parent = nullptr);

    // The texts shown, left to right (for tests): name, then the details.
    QString nameText() const;
    QStringList detailTexts() const;
    bool showsModifiedDot() const;
    QList<QWidget*> breadcrumbButtons() const;
    // Opens a folder in the file manager; tests replace it.
    std::function<void(const QString&)> openFolder;

private:
    void refresh();
    void refreshBreadcrumb();
    void clearRow(QHBoxLayout* row);

    AppState& state;
    QLabel* symbol;
    QLabel* name;
    QWidget* dot;
    QHBoxLayout* details;
    QHBoxLayout* crumbs;
    QString shownProject;
    // The text last counted and its counts: the status is refreshed at each caret move, and counting a
    // text of megabytes each time would hold every keystroke. Held, its buffer cannot be reused by another
    // text, so the same data means the same text.
    bool counted = false;
    QString countedText;
    qsizetype countedLines = 0;
    qsizetype countedCharacters = 0;
};

} // namespace tolvarine
