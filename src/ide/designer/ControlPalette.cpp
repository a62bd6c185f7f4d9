/*
 * Lays out the designer's list of control kinds and reports a click on one as a signal. The
 * constructor walks the static category table once, adds a title per category and a PaletteRow per
 * kind, and connects each row's click to kindChosen with that row's kind. Rows paint themselves
 * from their kind, hover flag and enabled state. The palette keeps pointers to them in display
 * order, which setAddingEnabled and row() go through later.
 */
#include "ide/designer/ControlPalette.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

using T = FormControlType;

QString kindLabel(FormControlType type) {
    const std::string_view raw = rawValue(type);
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = theme::systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    theme::setTextStyle(*label, TextStyle::tertiary);
    label->setContentsMargins(12, 8, 12, 2);
    return label;
}

} // namespace

const std::vector<PaletteCategory>& paletteCategories() {
    // Built on the first call and kept for the life of the process, so callers may hold the
    // reference. The order written here is the order on screen.
    static const std::vector<PaletteCategory> categories = {
        {"General", {T::Button, T::Label}},
        {"Input", {T::TextField, T::TextArea, T::ComboBox}},
        {"Selection", {T::CheckBox, T::RadioButton}},
        {"Lists", {T::ListBox}},
        {"Data", {T::Table}},
        {"Display", {T::ProgressBar, T::Slider, T::DatePicker}},
        {"Media", {T::Canvas}},
        {"Layout", {T::GroupBox, T::Separator, T::TabControl, T::Toolbar}},
        {"Shapes", {T::Rectangle, T::Circle, T::Line}},
    };
    return categories;
}

PaletteRow::PaletteRow(FormControlType type, QWidget* parent) : QAbstractButton(parent), kind(type) {
    setObjectName(QStringLiteral("paletteRow") + kindLabel(type));
    setText(kindLabel(type));
    setAccessibleName(kindLabel(type));
    setCursor(Qt::PointingHandCursor);
    // A click on a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PaletteRow::sizeHint() const {
    // Left margin 12, symbol column 20, gap 8, the text and right margin 12; the height is at
    // least 20 + 8 = 28. paintEvent uses the same numbers, so change both together.
    const QFontMetrics metrics(theme::systemFont(12));
    return QSize(12 + 20 + 8 + metrics.horizontalAdvance(text()) + 12, std::max(20, metrics.height()) + 8);
}

void PaletteRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    // The enabled state is tested as well, so a row disabled under the pointer loses its highlight
    // although the hover flag stays set.
    if (hovered && isEnabled()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::text(TextStyle::primary, pal), 0.07));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 5, 5);
    }
    const double opacity = isEnabled() ? 1.0 : 0.4;
    const QColor symbolColour = theme::withOpacity(theme::named(NamedColor::blue, pal), opacity);
    const QPixmap symbol = icons::pixmap(QString::fromLatin1(symbolName(kind).data(), qsizetype(symbolName(kind).size())), symbolColour, 14, devicePixelRatioF());
    const int y = (height() - 14) / 2;
    // Centres the 14 pixel symbol in its 20 pixel column: 3 + 14 + 3.
    painter.drawPixmap(12 + 3, y, symbol);
    painter.setFont(theme::systemFont(12));
    painter.setPen(theme::withOpacity(theme::text(TextStyle::primary, pal), opacity));
    // The text starts at 40 and stops 12 short of the right edge, so a row 200 wide leaves it 148.
    painter.drawText(QRect(12 + 20 + 8, 0, width() - 40 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void PaletteRow::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaletteRow::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PaletteRow::changeEvent(QEvent* event) {
    // The hand cursor promises a click, so it goes while the row is disabled.
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

ControlPalette::ControlPalette(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("controlPalette"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(6);
    auto* tray = new QLabel(header);
    tray->setPixmap(icons::pixmap(u"tray.full", theme::text(TextStyle::secondary, palette()), 12, devicePixelRatioF()));
    headerRow->addWidget(tray);
    auto* title = new QLabel(QStringLiteral("CONTROLS"), header);
    QFont font = theme::systemFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    title->setFont(font);
    theme::setTextStyle(*title, TextStyle::secondary);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(theme::makeDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("paletteScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, which lets the expanding rows fill it without a
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget(scroll);
    list->setBackgroundRole(QPalette::Base);
    auto* rowsLayout = new QVBoxLayout(list);
    rowsLayout->setContentsMargins(0, 0, 0, 8);
    rowsLayout->setSpacing(2);
    for (const PaletteCategory& category : paletteCategories()) {
        // A category without kinds would otherwise leave a title with nothing under it.
        if (category.kinds.empty()) continue;
        rowsLayout->addWidget(sectionTitle(QString::fromUtf8(category.name.data(), qsizetype(category.name.size())), list));
        for (FormControlType type : category.kinds) {
            auto* row = new PaletteRow(type, list);
            // The kind is captured by value, as the loop variable is gone by the time of a click.
            connect(row, &QAbstractButton::clicked, this, [this, type] { Q_EMIT kindChosen(type); });
            rowsLayout->addWidget(row);
            // The list widget owns the row as its parent; this vector just points at it.
            rows.push_back(row);
        }
    }
    // Takes up spare height, so a short list stays at the top.
    rowsLayout->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setBackgroundRole(QPalette::Base);
    column->addWidget(scroll, 1);
}

void ControlPalette::setAddingEnabled(bool enabled, const QString& reason) {
    for (PaletteRow* row : rows) {
        row->setEnabled(enabled);
        // The reason counts only when disabling; an enabled row gets its own hint, made from its
        // label.
        row->setToolTip(enabled ? QStringLiteral("Add a %1 to the form").arg(row->text()) : reason);
    }
}

// Null for a kind that stands in no category.
PaletteRow* ControlPalette::row(FormControlType type) const {
    for (PaletteRow* row : rows)
        if (row->type() == type) return row;
    return nullptr;
}

} // namespace tolvarine
