/*
 * Draws the rows of the project tree and holds the geometry that painting and clicking share. The
 * rect functions build on one another, from the left for chevron, icon and name and from the right
 * edge for the buttons, so FileTreeView can hit-test the same areas that paint fills. paint asks
 * the model for the entry and its depth, and the view for selection, hover and expansion. Symbols
 * and colours of files come from a fixed rule table.
 */
#include "app/panels/FileTreeRow.h"

#include "app/panels/FileTreeModel.h"
#include "app/panels/FileTreeView.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QPainter>

namespace tolvarine {

namespace {

enum class Tint { named, accent, secondary };

struct IconRule {
    const char* name;   // an exact name ("" for none)
    const char* ending; // how the name ends ("" for none)
    const char* symbol;
    Tint tint;
    NamedColor color;
};

// Exact names first, then endings in order; the first match decides. Letter case counts.
constexpr IconRule kIconRules[] = {
    {"Tolvarine.project", "", "gearshape.fill", Tint::named, NamedColor::gray},
    {"Main.code", "", "brain.head.profile.fill", Tint::named, NamedColor::purple},
    {"", ".code", "doc.text.fill", Tint::accent, NamedColor::blue},
    {"", ".txt", "doc.plaintext.fill", Tint::secondary, NamedColor::gray},
    {"", ".json", "curlybraces.square.fill", Tint::named, NamedColor::orange},
    {"", ".md", "doc.richtext.fill", Tint::named, NamedColor::indigo},
    {"", ".html", "globe", Tint::named, NamedColor::teal},
    {"", ".png", "photo.fill", Tint::named, NamedColor::green},
    {"", ".jpg", "photo.fill", Tint::named, NamedColor::green},
    {"", ".jpeg", "photo.fill", Tint::named, NamedColor::green},
    {"", ".sqlite", "cylinder.fill", Tint::named, NamedColor::brown},
    {"", ".db", "cylinder.fill", Tint::named, NamedColor::brown},
    {"", ".style", "paintbrush.pointed.fill", Tint::named, NamedColor::pink},
    {"", ".log", "text.alignleft", Tint::named, NamedColor::gray},
};

// Two passes keep an exact name ahead of an ending wherever it stands in the table: Main.code gets
// the purple rule, while main.code falls through to .code. The emptiness test matters in the
// second pass, since endsWith is true for an empty ending and the first row would match every
// name.
const IconRule* ruleFor(const QString& fileName) {
    for (const IconRule& rule : kIconRules)
        if (*rule.name && fileName == QLatin1String(rule.name)) return &rule;
    for (const IconRule& rule : kIconRules)
        if (*rule.ending && fileName.endsWith(QLatin1String(rule.ending))) return &rule;
    return nullptr;
}

constexpr int kChevronWidth = 12;
constexpr int kSpacing = 4;
constexpr int kIconSize = 12;
constexpr int kButtonSize = 16;
constexpr int kTrailing = 8;

QFont nameFont() {
    return theme::systemFont(13);
}

} // namespace

FileTreeRow::FileTreeRow(FileTreeView* view) : QStyledItemDelegate(view), view(view) {}

QString FileTreeRow::iconName(const QString& fileName) {
    const IconRule* rule = ruleFor(fileName);
    return rule ? QString::fromLatin1(rule->symbol) : QStringLiteral("doc.fill");
}

QColor FileTreeRow::iconColor(const QString& fileName, const QPalette& palette) {
    const IconRule* rule = ruleFor(fileName);
    // A name without a rule counts as secondary, so README gets doc.fill in the secondary text
    // colour.
    if (!rule || rule->tint == Tint::secondary) return theme::text(TextStyle::secondary, palette);
    if (rule->tint == Tint::accent) return palette.color(QPalette::Highlight);
    return theme::named(rule->color, palette);
}

QRect FileTreeRow::chevronRect(const QRect& row, int depth) {
    return {row.left() + leadingPadding(depth), row.top(), kChevronWidth, row.height()};
}

// right() of a QRect is its last pixel, hence the + 1. In a row starting at x 0, depth 1 gives a
// padding of 24: the chevron covers 24 to 35, the icon starts at 40 and the name at 56.
QRect FileTreeRow::iconRect(const QRect& row, int depth) {
    const QRect chevron = chevronRect(row, depth);
    return {chevron.right() + 1 + kSpacing, row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize};
}

// In a row 200 wide from x 0, right is 192: newFolder has index 0 and starts at 176, newFile has
// index 1 and starts at 156, with 4 pixels between them.
QRect FileTreeRow::buttonRect(const QRect& row, Button button) {
    const int right = row.right() + 1 - kTrailing;
    const int index = button == Button::newFile ? 1 : 0; // counted from the right
    const int left = right - (index + 1) * kButtonSize - index * kSpacing;
    return {left, row.top() + (row.height() - kButtonSize) / 2, kButtonSize, kButtonSize};
}

// With buttons the name ends 4 pixels before the left one, at 152 instead of 192 in a row 200
// wide. qMax keeps the width from going negative when a deep entry sits in a narrow panel.
QRect FileTreeRow::nameRect(const QRect& row, int depth, bool withButtons) {
    const int left = iconRect(row, depth).right() + 1 + kSpacing;
    const int right =
        withButtons ? buttonRect(row, Button::newFile).left() - kSpacing : row.right() + 1 - kTrailing;
    return {left, row.top(), qMax(0, right - left), row.height()};
}

QSize FileTreeRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The height depends on the font alone, so it fits the uniform row heights that the view
    // declares.
    return {100, QFontMetrics(nameFont()).height() + 6};
}

void FileTreeRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const auto* model = qobject_cast<const FileTreeModel*>(index.model());
    const ProjectFileItem* item = model ? model->item(index) : nullptr;
    if (!item) return;
    const QPalette& palette = option.palette;
    const QRect row = option.rect;
    const int depth = model->depth(index);
    const bool selected = view->isSelectedRow(index);
    const bool hovered = view->isHoveredRow(index);
    const qreal ratio = painter->device()->devicePixelRatioF();

    // The view paints its rows with one painter, so the font, pen and hint set below must be
    // undone by restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    if (selected)
        fill = theme::withOpacity(palette.color(QPalette::Highlight), 0.2);
    else if (hovered)
        fill = theme::withOpacity(theme::text(TextStyle::secondary, palette), 0.08);
    theme::paintRoundedPanel(*painter, QRectF(row), 4, fill);

    const QRect icon = iconRect(row, depth);
    if (item->isFolder) {
        const bool expanded = view->isExpanded(index);
        const QRect chevron = chevronRect(row, depth);
        const int chevronSize = 9;
        painter->drawPixmap(chevron.left() + (chevron.width() - chevronSize) / 2,
                            chevron.top() + (chevron.height() - chevronSize) / 2,
                            icons::pixmap(expanded ? u"chevron.down" : u"chevron.right",
                                          theme::text(TextStyle::secondary, palette), chevronSize, ratio));
        painter->drawPixmap(icon.topLeft(),
                            icons::pixmap(expanded ? u"folder.fill" : u"folder",
                                          theme::named(NamedColor::yellow, palette), kIconSize, ratio));
    } else {
        painter->drawPixmap(icon.topLeft(), icons::pixmap(iconName(item->name),
                                                          iconColor(item->name, palette), kIconSize, ratio));
    }

    // clickAt tests the same condition, so a button reacts only on a row that shows it.
    const bool buttons = item->isFolder && hovered;
    const QRect name = nameRect(row, depth, buttons);
    painter->setFont(nameFont());
    painter->setPen(theme::text(TextStyle::primary, palette));
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont()).elidedText(item->name, Qt::ElideRight, name.width()));

    if (buttons) {
        const QColor tint = theme::text(TextStyle::secondary, palette);
        const std::pair<Button, const char16_t*> kButtons[] = {{Button::newFile, u"plus"},
                                                               {Button::newFolder, u"folder.badge.plus"}};
        for (auto [button, symbol] : kButtons) {
            const QRect area = buttonRect(row, button);
            painter->drawPixmap(area.left() + 3, area.top() + 3, icons::pixmap(symbol, tint, 10, ratio));
        }
    }
    painter->restore();
}

} // namespace tolvarine
