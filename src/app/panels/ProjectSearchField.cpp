/*
 * Ties a one-line search field to the state's query and starts, repeats or clears project
 * searches. Typing writes the query into the state, and the state's `searchChanged` comes back
 * through `follow`, which refreshes the text and picks the button to show. Return and the recent
 * menu both pass a query to `searchProject`. The state holds the query, the results and the recent
 * list; the widget itself remembers only whether that list was cleared from here.
 */
#include "app/panels/ProjectSearchField.h"

#include "ide/state/SearchState.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace tolvarine {

namespace {

QToolButton* accessoryButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(16, 16);
    button->setIconSize(QSize(10, 10));
    button->setCursor(Qt::PointingHandCursor);
    // A tool button with a menu gets an arrow drawn into it, which would crowd these 16 pixels;
    // the second rule removes it.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

} // namespace

ProjectSearchField::ProjectSearchField(SearchState& searchState, QWidget* parent)
    : QWidget(parent), state(searchState) {
    setFixedWidth(200);
    const QPalette& p = palette();
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        icons::pixmap(u"magnifyingglass", theme::text(TextStyle::secondary, p), 11, devicePixelRatioF()));
    field = new QLineEdit(this);
    field->setFrame(false);
    field->setFont(theme::systemFont(11));
    field->setPlaceholderText(QStringLiteral("Search in Project"));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = field->palette();
    // `paintEvent` draws the rounded background of the whole widget, and an opaque base colour
    // here would cover it.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(fieldPalette);

    clear = accessoryButton(this);
    clear->setIcon(icons::icon(u"xmark.circle.fill", theme::text(TextStyle::secondary, p), 10));
    clear->setToolTip(QStringLiteral("Clear"));
    recent = accessoryButton(this);
    recent->setIcon(icons::icon(u"clock.arrow.circlepath", theme::text(TextStyle::tertiary, p), 10));
    recent->setToolTip(QStringLiteral("Recent Searches"));
    recent->setPopupMode(QToolButton::InstantPopup);
    menu = new QMenu(this);
    recent->setMenu(menu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(symbol);
    layout->addWidget(field, 1);
    layout->addWidget(clear);
    layout->addWidget(recent);

    // `textEdited` fires for the user's edits only, unlike `textChanged`, so the `setText` in
    // `follow` does not come back here as a new query.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { state.setSearchQuery(text); });
    connect(field, &QLineEdit::returnPressed, this, &ProjectSearchField::submit);
    connect(clear, &QToolButton::clicked, this, &ProjectSearchField::clearSearch);
    connect(menu, &QMenu::aboutToShow, this, &ProjectSearchField::fillRecentMenu);
    connect(&state, &SearchState::searchChanged, this, &ProjectSearchField::follow);
    follow();
}

void ProjectSearchField::follow() {
    // `setText` moves the cursor to the end even for equal text, so without the comparison someone
    // typing in the middle of the query would lose their place.
    if (field->text() != state.searchQuery()) field->setText(state.searchQuery());
    updateAccessory();
}

void ProjectSearchField::updateAccessory() {
    const bool hasText = !state.searchQuery().isEmpty();
    clear->setVisible(hasText);
    // The list is read anew whenever the field is drawn empty; nothing announces its changes.
    recent->setVisible(!hasText && !cleared && !state.recentSearches().isEmpty());
}

void ProjectSearchField::fillRecentMenu() {
    menu->clear();
    const QColor ink = theme::text(TextStyle::primary, palette());
    for (const QString& query : state.recentSearches()) {
        // The query is captured by copy, because the action runs after the loop's reference into
        // the recent list has ended.
        menu->addAction(icons::icon(u"clock", ink, 12), actionText(query), this, [this, query] {
            state.setSearchQuery(query);
            state.searchProject(query);
            Q_EMIT searchSubmitted(query);
        });
    }
    menu->addSeparator();
    menu->addAction(icons::icon(u"trash", theme::named(NamedColor::red, palette()), 12),
                    QStringLiteral("Clear Recent Searches"), this, [this] {
                        state.clearRecentSearches();
                        // Keeps the recent button hidden, whatever list the state returns, until
                        // the next `submit` resets the flag.
                        cleared = true;
                        updateAccessory();
                    });
}

void ProjectSearchField::submit() {
    const QString query = state.searchQuery();
    state.searchProject(query);
    cleared = false;
    updateAccessory();
    if (!query.isEmpty()) Q_EMIT searchSubmitted(query);
}

void ProjectSearchField::clearSearch() {
    state.cancelSearch();
    state.setSearchQuery(QString());
    state.setSearchResults({});
    updateAccessory();
}

void ProjectSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor primary = theme::text(TextStyle::primary, palette());
    // A 1 pixel pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    theme::paintRoundedPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6,
                             theme::withOpacity(primary, 0.04), QPen(theme::withOpacity(primary, 0.08), 1));
}

} // namespace tolvarine
