/*
 * Shows one guide at a time in a text browser and searches inside it. Typing in the field runs
 * `performSearch`, which refills `matches` from the page's document and resets `current`; the
 * arrow buttons and Enter only move `current`. After either change `showMarks` redraws the marks
 * and scrolls, and `updateSearchRow` refreshes the counter and buttons. The positions in `matches`
 * belong to the document now shown, so they have to be cleared or searched anew whenever another
 * page is loaded.
 */
#include "app/welcome/DocumentationWindow.h"

#include "app/welcome/PageWidgets.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// A tab of the guide row: symbol and title on a capsule, filled with the accent colour when selected.
class DocTabButton : public QPushButton {
public:
    DocTabButton(DocTab tab, QWidget* parent) : QPushButton(docTabTitle(tab), parent), tab(tab) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(theme::systemFont(12, QFont::Medium));
        setIconSize(QSize(11, 11));
        restyle();
    }
    // Colours are worked out from the checked state at the time of the call and nothing calls this
    // on a toggle, so it must follow each `setChecked` that changes the state.
    void restyle() {
        const bool on = isChecked();
        // The row's palette, not the button's: the button's own takes the colours of its style sheet, so
        // a tab once selected would keep its white text.
        const QPalette row = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        const QColor text =
            on ? row.color(QPalette::HighlightedText) : theme::text(TextStyle::secondary, row);
        setIcon(icons::icon(docTabSymbol(tab), text, 11));
        // `HexArgb` keeps the alpha of the text colour, which a plain `name()` would drop.
        setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 13px; padding: 6px 12px; color: %1;"
                           " background: %2; }")
                .arg(text.name(QColor::HexArgb),
                     on ? row.color(QPalette::Highlight).name() : QStringLiteral("transparent")));
    }

private:
    DocTab tab;
};

} // namespace

DocumentationWindow::DocumentationWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Documentation"));
    setObjectName(QStringLiteral("documentation"));
    setMinimumSize(700, 500);
    // 900 by 700, or what a small screen (1024 by 600) has room for.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize room = shown ? shown->availableGeometry().size() - QSize(24, 40) : QSize(900, 700);
    // With 1024 by 600 available, the room is 1000 by 560 and the window opens at 900 by 560. On a
    // still smaller screen the minimum of 700 by 500 wins.
    resize(qBound(700, room.width(), 900), qBound(500, room.height(), 700));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabRow = new QWidget(this);
    tabRow->setAutoFillBackground(true);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(12, 8, 12, 8);
    tabLayout->setSpacing(2);
    tabLayout->addStretch(1);
    for (DocTab tab : kAllDocTabs) {
        auto* button = new DocTabButton(tab, tabRow);
        button->setObjectName(QStringLiteral("tab_") + docTabResource(tab));
        button->setChecked(tab == selected);
        button->restyle();
        connect(button, &QPushButton::clicked, this, [this, tab, button] {
            // Qt has already toggled the checkable button when `clicked` arrives. Undoing that
            // keeps the selected tab checked when it is clicked again, a case in which `selectTab`
            // returns without touching the buttons.
            button->setChecked(tab == selected); // the row, not the click, decides what is checked
            selectTab(tab);
        });
        tabButtons[tab] = button;
        tabLayout->addWidget(button);
    }
    tabLayout->addStretch(1);
    column->addWidget(tabRow);
    column->addWidget(theme::makeDivider(this));

    auto* searchRow = new QWidget(this);
    searchRow->setAutoFillBackground(true);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(pages::symbolLabel(QStringLiteral("magnifyingglass"),
                                               theme::text(TextStyle::secondary, palette()), 12, searchRow));
    field = new QLineEdit(searchRow);
    field->setObjectName(QStringLiteral("searchField"));
    field->setFrame(false);
    QPalette plain = field->palette();
    // A transparent base lets the row's background show through the field.
    plain.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(plain);
    field->setFont(theme::systemFont(13));
    field->setPlaceholderText(docTabPlaceholder(selected));
    // The filter sees key presses before the field does, which is how Shift+Enter can be told
    // apart from Enter.
    field->installEventFilter(this);
    searchLayout->addWidget(field, 1);
    counter = new QLabel(searchRow);
    counter->setObjectName(QStringLiteral("matchCounter"));
    searchLayout->addWidget(counter);
    previousButton = new pages::SymbolButton(QStringLiteral("chevron.up"), 10, searchRow);
    previousButton->setObjectName(QStringLiteral("previousMatch"));
    previousButton->setToolTip(QStringLiteral("Previous match (Shift+Enter)"));
    nextButton = new pages::SymbolButton(QStringLiteral("chevron.down"), 10, searchRow);
    nextButton->setObjectName(QStringLiteral("nextMatch"));
    nextButton->setToolTip(QStringLiteral("Next match (Enter)"));
    clearButton = new pages::SymbolButton(QStringLiteral("xmark.circle.fill"), 12, searchRow);
    clearButton->setObjectName(QStringLiteral("clearSearch"));
    searchLayout->addWidget(previousButton);
    searchLayout->addWidget(nextButton);
    searchLayout->addWidget(clearButton);
    column->addWidget(searchRow);
    column->addWidget(theme::makeDivider(this));

    page = new QTextBrowser(this);
    page->setObjectName(QStringLiteral("guidePage"));
    page->setFrameShape(QFrame::NoFrame);
    page->setOpenExternalLinks(true); // web links go to the browser; guide links stay here
    page->setOpenLinks(true);
    column->addWidget(page, 1);

    connect(field, &QLineEdit::textChanged, this, &DocumentationWindow::performSearch);
    connect(field, &QLineEdit::returnPressed, this, &DocumentationWindow::nextMatch);
    connect(previousButton, &QAbstractButton::clicked, this, &DocumentationWindow::previousMatch);
    connect(nextButton, &QAbstractButton::clicked, this, &DocumentationWindow::nextMatch);
    connect(clearButton, &QAbstractButton::clicked, field, &QLineEdit::clear);
    // A link followed inside the guide shows another page: its marks are those of the same term.
    connect(page, &QTextBrowser::sourceChanged, this, [this] {
        if (!searchText().isEmpty()) performSearch();
    });

    // Called directly because `selectTab` would return at once for the tab that is already
    // selected. The field is still empty, so the `sourceChanged` handler starts no search.
    loadTab(selected);
    updateSearchRow();
}

QString DocumentationWindow::searchText() const {
    return field->text();
}

void DocumentationWindow::setSearchText(const QString& text) {
    field->setText(text);
}

void DocumentationWindow::selectTab(DocTab tab) {
    if (tab == selected) return;
    selected = tab;
    for (auto& [each, button] : tabButtons) {
        button->setChecked(each == tab);
        // The cast holds because the constructor puts only `DocTabButton` objects into the map.
        static_cast<DocTabButton*>(button)->restyle();
    }
    field->setPlaceholderText(docTabPlaceholder(tab));
    // These positions refer to the page about to be replaced, so they are dropped before the new
    // one loads.
    matches.clear();
    current = 0;
    loadTab(tab);
    // Loading the page may have searched it for the old term through `sourceChanged`; clearing the
    // field afterwards discards that result. An already empty field emits no `textChanged`, hence
    // the two explicit calls that follow.
    field->clear(); // runs the search with an empty term, which clears the marks
    showMarks();
    updateSearchRow();
}

void DocumentationWindow::loadTab(DocTab tab) {
    const QString file = documentationFile(tab);
    if (file.isEmpty()) return; // a missing guide loads nothing; the page keeps what it shows
    // Set before the source so that files the page refers to can be looked up in its own folder.
    page->setSearchPaths({QFileInfo(file).absolutePath()});
    page->setSource(QUrl::fromLocalFile(file));
}

void DocumentationWindow::performSearch() {
    matches = findAllMatches(*page->document(), searchText());
    // A new search starts at the first match, which also keeps `current` within the new list.
    current = 0;
    showMarks();
    updateSearchRow();
}

void DocumentationWindow::nextMatch() {
    if (matches.isEmpty()) return;
    // With three matches, index 2 goes on to 0.
    current = wrappedIndex(current, 1, int(matches.size()));
    showMarks();
    updateSearchRow();
}

void DocumentationWindow::previousMatch() {
    if (matches.isEmpty()) return;
    // With three matches, index 0 goes back to 2.
    current = wrappedIndex(current, -1, int(matches.size()));
    showMarks();
    updateSearchRow();
}

void DocumentationWindow::showMarks() {
    // This replaces the earlier marks, so an empty list removes them; the page then stays where it
    // is scrolled.
    page->setExtraSelections(searchMarks(page->document(), matches, current));
    if (matches.isEmpty()) return;
    // Bring the current mark to the middle of the page.
    QTextCursor cursor(page->document());
    cursor.setPosition(matches[current].position);
    const QRect box = page->cursorRect(cursor);
    QScrollBar* bar = page->verticalScrollBar();
    // The rectangle is relative to the visible area, so it is added to the current scroll value.
    // With the bar at 1000, the mark at 700 and a viewport 500 high, the bar goes to 1000 + 700 -
    // 250 = 1450. The scroll bar limits values beyond its range, so marks near either end of the
    // page may stay off centre.
    bar->setValue(bar->value() + box.center().y() - page->viewport()->height() / 2);
}

void DocumentationWindow::updateSearchRow() {
    const bool searching = !searchText().isEmpty();
    counter->setVisible(searching);
    previousButton->setVisible(searching);
    nextButton->setVisible(searching);
    clearButton->setVisible(searching);
    // The arrows stay visible but disabled when a term has no match.
    previousButton->setEnabled(!matches.isEmpty());
    nextButton->setEnabled(!matches.isEmpty());
    // Faded from the application's ink, never from the counter's own, which is faded already.
    theme::setTextStyle(*counter, TextStyle::secondary);
    // This branch also runs for an empty term, but the counter is hidden then.
    if (matches.isEmpty()) {
        counter->setFont(theme::systemFont(11));
        counter->setText(QStringLiteral("No results"));
    } else {
        counter->setFont(theme::monospacedFont(11, QFont::Medium));
        counter->setText(QStringLiteral("%1/%2").arg(currentMatch()).arg(matchCount()));
    }
}

bool DocumentationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key and Enter the one on the keypad. Returning true keeps the press
        // from the field, whose `returnPressed` would otherwise call `nextMatch` and undo the step
        // back. Without Shift the press goes through and does just that.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ShiftModifier)) {
            previousMatch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvarine
