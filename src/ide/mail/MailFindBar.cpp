/*
 * Searches a plain text editor that belongs to someone else and shows each match as that editor's
 * own selection. The editor's cursor is the only search position: typing, Return and the buttons
 * all lead to findNext(), which continues from there and wraps once. The bar starts hidden, and
 * its shortcut lives on the editor, which must outlive the bar because it is held by reference.
 */
#include "ide/mail/MailFindBar.h"

#include "ide/mail/MailWidgets.h"
#include "ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace tolvarine {

namespace {

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(symbol, theme::text(TextStyle::secondary, parent->palette()), 11));
    button->setIconSize(QSize(11, 11));
    button->setToolTip(tip);
    return button;
}

} // namespace

MailFindBar::MailFindBar(QPlainTextEdit& edit, bool incremental, QWidget* parent) : QWidget(parent), text(edit) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 8, 4);
    row->setSpacing(6);
    find = new QLineEdit(this);
    find->setPlaceholderText(QStringLiteral("Find"));
    find->setClearButtonEnabled(true);
    notFound = mailLabel(QStringLiteral("Not found"), 11, QFont::Normal, TextStyle::secondary, this);
    notFound->hide();
    auto* previous = symbolButton(QStringLiteral("chevron.up"), QStringLiteral("Previous (Shift+Return)"), this);
    auto* next = symbolButton(QStringLiteral("chevron.down"), QStringLiteral("Next (Return)"), this);
    auto* close = symbolButton(QStringLiteral("xmark"), QStringLiteral("Close (Escape)"), this);
    row->addWidget(find, 1);
    row->addWidget(notFound);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    hide();

    connect(find, &QLineEdit::returnPressed, this,
            [this] { findNext(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(); });
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    connect(find, &QLineEdit::textChanged, this, [this, incremental] {
        notFound->hide();
        // The "Not found" note belongs to the previous text, so it goes on every change, even in a
        // bar that does not search while typing.
        if (!incremental || find->text().isEmpty()) return;
        // Typing searches again from the start of the current match, so the match grows in place.
        QTextCursor cursor = text.textCursor();
        // With "ab" selected from 5 to 7, typing "c" has to search from 5; from 7 it would miss
        // "abc" at 5.
        cursor.setPosition(cursor.selectionStart());
        text.setTextCursor(cursor);
        findNext();
    });

    // The action belongs to the editor because the bar is hidden at first and could not receive
    // the shortcut itself. The context limits it to focus inside the editor.
    auto* shortcut = new QAction(&edit);
    shortcut->setShortcut(QKeySequence::Find);
    shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    edit.addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, &MailFindBar::open);
}

void MailFindBar::open() {
    show();
    const QString selected = text.textCursor().selectedText();
    // A selection over several lines is no search text (a long text's lines may end in line separators).
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator) && !selected.contains(QChar::LineSeparator))
        find->setText(selected);
    // Selecting the old search text lets typing replace it.
    find->selectAll();
    find->setFocus();
}

// An empty field returns false without showing the note.
bool MailFindBar::findNext(bool backward) {
    const QString wanted = find->text();
    if (wanted.isEmpty()) return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = text.find(wanted, flags);
    if (!found) {
        // Round the end: start again from the other end of the text.
        const QTextCursor kept = text.textCursor();
        // The retry moves the editor's real cursor, so a failed search has to put the former one
        // back, selection included. A text's only match is found again this way.
        QTextCursor from(text.document());
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        text.setTextCursor(from);
        found = text.find(wanted, flags);
        if (!found) text.setTextCursor(kept);
    }
    notFound->setVisible(!found);
    return found;
}

// Escape also returns the focus to the text, which the close button does not do.
void MailFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        text.setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvarine
