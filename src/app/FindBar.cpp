/*
 * Searches, counts and replaces text in the code editor the bar is given. No list of matches is
 * kept: a search starts from the editor's own cursor, and a count reads the document anew. The
 * editor's selection is the only link between finding and replacing, since a found match becomes
 * the selection and replaceOne acts only on a selection equal to the text to find. The match count
 * follows the find field and, while the bar is visible, the editor's edits.
 */
#include "app/FindBar.h"

#include "app/ShellWidgets.h"
#include "ide/editor/LinePieces.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

namespace tolvarine {

namespace {

// Below this width the two fields on one line would each be narrower than a short word.
constexpr int kOneLineWidth = 660;

} // namespace

// The editor is held by reference, not owned, so it must outlive any use of the bar. The child
// widgets belong to the bar through their parent.
FindBar::FindBar(QPlainTextEdit& editor, QWidget* parent) : QWidget(parent), editor(editor) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    find = new QLineEdit(this);
    find->setPlaceholderText(QStringLiteral("Find"));
    find->setClearButtonEnabled(true);
    replace = new QLineEdit(this);
    replace->setPlaceholderText(QStringLiteral("Replace"));
    count = makeLabel(QString(), 11, QFont::Normal, TextStyle::secondary, this);
    count->setMinimumWidth(70);
    auto* previous =
        makeSymbolButton(QStringLiteral("chevron.up"), 11, QStringLiteral("Previous (Shift+Return)"), this);
    auto* next = makeSymbolButton(QStringLiteral("chevron.down"), 11, QStringLiteral("Next (Return)"), this);
    auto* one = new QPushButton(QStringLiteral("Replace"), this);
    auto* all = new QPushButton(QStringLiteral("Replace All"), this);
    auto* close = makeSymbolButton(QStringLiteral("xmark"), 9, QStringLiteral("Close (Escape)"), this);
    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(6);
    findRow->addWidget(find, 1);
    findRow->addWidget(count);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->setSpacing(6);
    replaceRow->addWidget(replace, 1);
    replaceRow->addWidget(one);
    replaceRow->addWidget(all);
    // Only the two field groups sit in this layout, whose direction resizeEvent turns. The close
    // button stays outside it, so it keeps its place at the top when the groups stack.
    rows = new QBoxLayout(QBoxLayout::LeftToRight);
    rows->setSpacing(6);
    rows->addLayout(findRow, 1);
    rows->addLayout(replaceRow, 1);
    row->addLayout(rows, 1);
    row->addWidget(close, 0, Qt::AlignTop);

    connect(find, &QLineEdit::textChanged, this, &FindBar::updateCount);
    // returnPressed carries no modifiers, so Shift is read from the keyboard state as the signal
    // arrives.
    connect(find, &QLineEdit::returnPressed, this,
            [this] { findNext(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(replace, &QLineEdit::returnPressed, this, &FindBar::replaceOne);
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    // The lambda drops the checked flag of clicked, which a direct connection would pass as
    // `backward`.
    connect(next, &QToolButton::clicked, this, [this] { findNext(); });
    connect(one, &QPushButton::clicked, this, &FindBar::replaceOne);
    connect(all, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    // The editor's signal, not its document's: it shows another document for each open file.
    connect(&editor, &QPlainTextEdit::textChanged, this, [this] {
        // A hidden bar skips the scan of the document on each edit; open() makes up for it.
        if (isVisible()) updateCount();
    });
}

void FindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Beside an editor column too narrow for both fields on one line (the smallest window), the
    // replacement goes on a line of its own, so the text to find stays readable.
    const auto direction = width() < kOneLineWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Only crossing the limit lays the bar out again: 660 gives one line, 659 gives two, and a
    // resize from 900 to 700 changes nothing.
    if (rows->direction() == direction) return;
    rows->setDirection(direction);
    updateGeometry(); // the height changes with the number of lines
}

void FindBar::open() {
    const QString selected = selectedText(editor.textCursor());
    // A selection with a line break leaves the last searched text in place, as the field holds a
    // single line.
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n'))) find->setText(selected);
    show();
    find->setFocus();
    find->selectAll();
    // Needed even after setText: an unchanged text emits no textChanged, and the document may have
    // been edited while the bar was hidden.
    updateCount();
}

bool FindBar::findNext(bool backward) {
    const QString text = find->text();
    if (text.isEmpty()) return false;
    QTextCursor found = findInText(*editor.document(), text, editor.textCursor(), backward);
    if (found.isNull()) {
        // Round the end (or the start) once.
        QTextCursor from(editor.document());
        // A new cursor stands at the document's start, which suits a forward search; a backward
        // one has to begin at the end.
        if (backward) from.movePosition(QTextCursor::End);
        found = findInText(*editor.document(), text, from, backward);
    }
    if (found.isNull()) return false;
    editor.setTextCursor(found);
    editor.ensureCursorVisible();
    return true;
}

// With no match selected this only moves to one, so the first press finds and the second replaces.
// Case is ignored in the check: with "cat" to find, a selected "Cat" is replaced.
void FindBar::replaceOne() {
    const QString text = find->text();
    if (text.isEmpty()) return;
    QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection() && selectedText(cursor).compare(text, Qt::CaseInsensitive) == 0) {
        insertTextInPieces(cursor, replace->text());
        // textCursor() returned a copy; handing it back makes findNext go on from the replacement.
        editor.setTextCursor(cursor);
    }
    findNext();
}

int FindBar::replaceAll() {
    const QString text = find->text();
    if (text.isEmpty()) return 0;
    const int replaced = replaceInText(*editor.document(), text, replace->text());
    // Counted again instead of set to zero, because a replacement may contain the searched text:
    // "a" replaced by "aa" still leaves matches.
    updateCount();
    return replaced;
}

int FindBar::matchCount() const {
    return countInText(*editor.document(), find->text());
}

void FindBar::updateCount() {
    // An empty field shows no count at all, while a text that is not found shows "0 matches".
    if (find->text().isEmpty()) {
        count->clear();
        return;
    }
    const int matches = matchCount();
    count->setText(matches == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(matches));
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        // Focus is set after hiding, since hiding a focused field makes Qt pass the focus to
        // another widget.
        editor.setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvarine
