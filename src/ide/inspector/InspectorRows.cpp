/*
 * Builds the rows of the inspector: small label and button factories, controls that paint
 * themselves, and a column that stacks finished rows in one vertical layout. The column's row
 * functions take a getter for the model's value and, where the row can be edited, a callback for
 * the user's change. The getter runs once while the row is built and again at each refresh(), and
 * those updates are kept from coming back as edits. A header has to be added before its rows,
 * because the rows' object names start with its title. Before the rows are deleted, detach()
 * silences the edit fields and drops the refreshers.
 */
#include "ide/inspector/InspectorRows.h"

#include "ide/inspector/ColorCodec.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace tolvarine {

using namespace inspector_metrics;

QLabel* makeSectionHeader(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    QFont font = theme::systemFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    theme::setTextStyle(*label, TextStyle::secondary);
    label->setContentsMargins(kMargin, 12, kMargin, 6);
    label->setObjectName(QStringLiteral("sectionHeader"));
    return label;
}

QLabel* makeRowIcon(const QString& symbol, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedWidth(kIconColumn);
    icon->setAlignment(Qt::AlignCenter);
    const QColor colour = theme::text(TextStyle::secondary, parent ? parent->palette() : QPalette());
    // Colour and pixel ratio are baked into the pixmap here, taken from the parent. Without a
    // parent the default palette and a ratio of 1.0 are used.
    icon->setPixmap(icons::pixmap(symbol, colour, kIconSize, parent ? parent->devicePixelRatioF() : 1.0));
    // The finished pixmap cannot tell which symbol it was drawn from, so the name is kept as a
    // property.
    icon->setProperty("symbol", symbol);
    return icon;
}

QLabel* makeRowCaption(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFont(theme::systemFont(11));
    theme::setTextStyle(*label, TextStyle::secondary);
    // One fixed width for each caption, with the text at its right edge, keeps the editors of
    // different rows in line.
    label->setFixedWidth(kCaptionColumn);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* makeTertiaryText(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::systemFont(pixelSize));
    theme::setTextStyle(*label, TextStyle::tertiary);
    return label;
}

// ---- switch

InspectorSwitch::InspectorSwitch(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    // Painting uses fixed coordinates from the top left corner, so the layout must not stretch the
    // widget beyond its hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {
// The track's room for the focus ring around it.
constexpr int kRingRoom = 3;
} // namespace

QSize InspectorSwitch::sizeHint() const {
    // The track is 28 by 16; with 3 on each side for the ring the widget is 34 by 22.
    return {28 + 2 * kRingRoom, 16 + 2 * kRingRoom};
}

void InspectorSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset leaves a track from 3.5 to 30.5 across and from 3.5 to 18.5 down.
    const QRectF track = QRectF(kRingRoom, kRingRoom, 28, 16).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = on ? accent : theme::withOpacity(palette().color(QPalette::WindowText), 0.18);
    if (!isEnabled()) fill = theme::withOpacity(fill, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, 8, 8);
    const double knob = 12;
    // The knob keeps 1.5 clear of the track's end: its left edge is at 30.5 - 12 - 1.5 = 17 when
    // on and at 3.5 + 1.5 = 5 when off. Centred on the height of 15, it has the same 1.5 above and
    // below.
    const double x = on ? track.right() - knob - 1.5 : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(theme::withOpacity(Qt::black, 0.15), 0.5));
    painter.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
    // The ring stands clear of the track, so it shows on a switch that is on as on one that is off.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1.5));
        // The ring's line runs 2 outside the track, at 1.5 from the widget's left edge. Half the
        // pen's width reaches out to 0.75, so kRingRoom must grow if the ring moves out or gets
        // thicker.
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 10, 10);
    }
}

// ---- slider

void InspectorSlider::paintEvent(QPaintEvent* event) {
    // The style draws the slider first; the ring has to come after it or the handle would cover
    // it.
    QSlider::paintEvent(event);
    if (!hasFocus()) return;
    QStyleOptionSlider option;
    // The option carries the range, value and orientation. The style needs them to work out where
    // the handle is now, so the ring follows the handle.
    initStyleOption(&option);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The inset of 1 is half the pen's width, so the ring's outer edge falls on the handle's
    // rectangle and not beyond it.
    painter.drawRoundedRect(QRectF(knob).adjusted(1, 1, -1, -1), 3, 3);
}

// ---- picker

InspectorPicker::InspectorPicker(QWidget* parent) : QComboBox(parent) {
    setFont(theme::systemFont(11));
    // The width comes from the minimum of six characters plus the icon, not from the longest
    // option, so a long label cannot push the panel wider.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setIconSize(QSize(12, 12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt emits activated only for a choice by the user, even of the entry already shown, and not
    // for setCurrentIndex(). That is why showValue() never leads to chosen.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) Q_EMIT chosen(itemData(index));
    });
}

void InspectorPicker::addOption(const QString& label, const QVariant& value, const QString& symbol) {
    // The value is stored as the entry's data, by which showValue() finds it again. It must not be
    // null, since showValue() passes over entries without data.
    if (symbol.isEmpty())
        addItem(actionText(label), value);
    else
        addItem(icons::icon(symbol, theme::text(TextStyle::secondary, palette()), 12), actionText(label), value);
}

void InspectorPicker::addDivider() {
    // A divider takes up an index of its own but holds no value, so an entry's index is not the
    // number of its option.
    insertSeparator(count());
}

// Selects the first entry whose data equals the value. Entries without data are skipped, or a null
// value would match a divider: with options at 0, 1 and 3 and a divider at 2, null gives -1 and
// not 2. An index of -1 leaves the picker with nothing selected, which is also how a value outside
// the options appears.
void InspectorPicker::showValue(const QVariant& value) {
    int found = -1;
    for (int i = 0; i < count(); ++i)
        if (!itemData(i).isNull() && itemData(i) == value) {
            found = i;
            break;
        }
    // Keeps currentIndexChanged from reaching listeners when the model, and not the user, sets the
    // entry.
    const QSignalBlocker quiet(this);
    setCurrentIndex(found);
}

// ---- colour swatch

InspectorColorSwatch::InspectorColorSwatch(QWidget* parent) : QToolButton(parent) {
    setFixedSize(32, 20);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
}

void InspectorColorSwatch::setHex(const QString& hex) {
    if (hex == text_) return;
    text_ = hex;
    // The colour is only painted, so its text is given to assistive tools as the description.
    setAccessibleDescription(hex);
    update();
}

void InspectorColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in from the edge, the outline of width 1 lies wholly inside the widget instead
    // of being cut in half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(colorFromHex(text_));
    painter.setPen(QPen(theme::withOpacity(palette().color(QPalette::WindowText), 0.2), 1));
    painter.drawRoundedRect(box, 4, 4);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

// ---- tab bar

InspectorTabBar::InspectorTabBar(InspectorTab shown, QWidget* parent) : QWidget(parent), current(shown) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto make = [&](InspectorTab tab) {
        auto* button = new QPushButton(rawValue(tab), this);
        button->setCheckable(true);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The name follows the tab's raw value, which is also its caption, so changing the caption
        // changes the name by which the button is found.
        button->setObjectName(rawValue(tab).toLower() + QStringLiteral("Tab"));
        // The lambda keeps the tab by value because it outlives the constructor's locals. A
        // checkable button flips itself when clicked, so a click on the chosen tab would uncheck
        // it; restyle() checks it again from `current`. `current` is set before the signal, so
        // listeners find the bar already switched, and they are told even when the same tab is
        // clicked again.
        connect(button, &QPushButton::clicked, this, [this, tab] {
            current = tab;
            restyle();
            Q_EMIT chosen(tab);
        });
        row->addWidget(button, 1);
        return button;
    };
    properties = make(InspectorTab::properties);
    events = make(InspectorTab::events);
    // Needs both buttons, since it goes through both tabs; it cannot move into make().
    restyle();
}

// Brings both buttons in line with `current`. The colours go into the style sheets as text and
// would stay as they are when the palette changes, so changeEvent() calls this again. HexArgb
// keeps the alpha of a translucent colour, which the plain name would drop.
void InspectorTabBar::restyle() {
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = theme::text(TextStyle::secondary, palette());
    for (InspectorTab tab : {InspectorTab::properties, InspectorTab::events}) {
        QPushButton& b = button(tab);
        const bool on = tab == current;
        b.setChecked(on);
        b.setFont(theme::systemFont(11, on ? QFont::DemiBold : QFont::Normal));
        // The focus ring is the border: a deep accent round the chosen tab's accent, the accent round the other.
        b.setStyleSheet(
            QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 11px; padding: 2px 14px; "
                           "color: %1; background: %2; } QPushButton:focus { border-color: %3; }")
                .arg(on ? QStringLiteral("white") : secondary.name(QColor::HexArgb),
                     on ? accent.name(QColor::HexArgb) : QStringLiteral("transparent"),
                     (on ? accent.darker(180) : accent).name(QColor::HexArgb)));
        // Twice the style sheet's radius of 11, which makes the ends full half circles.
        b.setFixedHeight(22);
    }
}

void InspectorTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(palette().color(QPalette::WindowText), 0.06));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

void InspectorTabBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the buttons need this; paintEvent() reads the palette afresh each time.
    if (event->type() == QEvent::PaletteChange) restyle();
}

// ---- small buttons

QString focusRingRules(const char* type, const QPalette& palette) {
    // The border is there without focus too, only transparent, so gaining focus changes its colour
    // and does not shift the contents by 2. `type` is the style sheet selector and fills both
    // places marked %1.
    return QStringLiteral("%1 { border: 2px solid transparent; border-radius: 4px; } %1:focus { border-color: %2; }")
        .arg(QLatin1String(type), palette.color(QPalette::Highlight).name());
}

QPushButton* makeAddActionButton(const QString& title, int iconSize, QWidget* parent) {
    auto* button = new QPushButton(actionText(title), parent);
    const QColor blue = theme::named(NamedColor::blue, parent ? parent->palette() : QPalette());
    button->setIcon(icons::icon(QStringLiteral("plus.circle.fill"), blue, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFont(theme::systemFont(11));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    const QPalette palette = parent ? parent->palette() : QPalette();
    // The second rule has the same selector but sets other properties, so the focus border of the
    // first stays in force.
    button->setStyleSheet(focusRingRules("QPushButton", palette) +
                          QStringLiteral(" QPushButton { padding: 0px 1px; color: %1; text-align: left; }").arg(blue.name()));
    // Maximum stops the button at its hint, so the empty rest of a wide row is not clickable.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

QToolButton* makeSecondaryIconButton(const QString& symbol, int iconSize, const QString& toolTip,
                                     QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const QPalette palette = parent ? parent->palette() : QPalette();
    button->setIcon(icons::icon(symbol, theme::text(TextStyle::secondary, palette), iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(toolTip);
    // There is no caption to read out, so the tool tip serves as the name, or the symbol when the
    // tip is empty.
    button->setAccessibleName(toolTip.isEmpty() ? symbol : toolTip);
    // Leaves 4 on each side of the icon, 2 of them for the focus border: an icon of 12 gives a
    // button of 20.
    button->setFixedSize(iconSize + 8, iconSize + 8);
    button->setStyleSheet(focusRingRules("QToolButton", palette) +
                          QStringLiteral(" QToolButton:hover { background: %1; }")
                              .arg(theme::withOpacity(palette.color(QPalette::WindowText), 0.08).name(QColor::HexArgb)));
    return button;
}

// ---- column

InspectorColumn::InspectorColumn(InspectorView& panel, QWidget* host, QVBoxLayout* layout)
    : panel_(panel), host_(host), layout_(layout) {}

InspectorColumn::~InspectorColumn() = default;

void InspectorColumn::addHeader(const QString& title) {
    // Stays in force until the next header and prefixes the names of the rows added meanwhile.
    section = title;
    layout_->addWidget(makeSectionHeader(title, host_));
}

void InspectorColumn::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
}

QString InspectorColumn::fieldName(const QString& caption) const {
    // A caption "Width" under the header "Layout" gives "Layout/Width"; rows add suffixes such as
    // "#row". Two equal captions in one section would share a name.
    return section + QLatin1Char('/') + caption;
}

QWidget* InspectorColumn::addRow(const QString& symbol, const QString& caption,
                                 const std::vector<QWidget*>& editors, int vertical, int spacing) {
    auto* row = new QWidget(host_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kMargin, vertical, kMargin, vertical);
    line->setSpacing(spacing);
    line->addWidget(makeRowIcon(symbol, row));
    line->addWidget(makeRowCaption(caption, row));
    for (QWidget* editor : editors) {
        // The row becomes the owner here, so editors may be made without a parent and are deleted
        // with the row.
        editor->setParent(row);
        // An editor with a fixed width keeps it; the others share the remaining width equally.
        line->addWidget(editor, editor->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? 0 : 1);
    }
    row->setObjectName(fieldName(caption) + QStringLiteral("#row"));
    layout_->addWidget(row);
    // Why a field of the row refused what was typed: one line under it, gone once nothing is refused.
    std::vector<QPointer<InspectorFieldBase>> rowFields;
    for (QWidget* editor : editors)
        if (auto* field = qobject_cast<InspectorFieldBase*>(editor)) rowFields.emplace_back(field);
    if (!rowFields.empty()) {
        auto* reason = new QLabel(host_);
        reason->setObjectName(fieldName(caption) + QStringLiteral("#reason"));
        // A reason with characters such as "<" is shown as written and not read as markup.
        reason->setTextFormat(Qt::PlainText);
        reason->setFont(theme::systemFont(10));
        reason->setWordWrap(false);
        // The width hint is ignored, so a long reason is cut off rather than widening the panel;
        // the tool tip holds the whole text.
        reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Under the editors, past the icon and caption columns; red, as the field's outline.
        reason->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 0px %2px 2px %3px; }")
                                  .arg(theme::named(NamedColor::red, host_->palette()).name())
                                  .arg(kMargin)
                                  .arg(kMargin + kIconColumn + kCaptionColumn + 8));
        reason->hide();
        layout_->addWidget(reason);
        for (const auto& field : rowFields) {
            // The label is the connection's context, so Qt ends the connection when the label is
            // deleted and the plain pointer is not used after that. The fields are held by
            // QPointer and checked, as they may go first.
            QObject::connect(field, &InspectorFieldBase::refusalChanged, reason,
                             [reason, rowFields](const QString& why) {
                                 // A fresh reason wins; an empty one falls back to the first field
                                 // of the row that still holds a refusal. With two fields A and B
                                 // both refused, mending B brings up A's reason, and the label
                                 // hides only once A is mended too.
                                 QString shown = why;
                                 for (const auto& f : rowFields)
                                     if (shown.isEmpty() && f && !f->refusal().isEmpty()) shown = f->refusal();
                                 reason->setText(shown);
                                 reason->setToolTip(shown);
                                 reason->setVisible(!shown.isEmpty());
                             });
        }
    }
    return row;
}

void InspectorColumn::keepField(InspectorFieldBase* field, const QString& caption) {
    field->setObjectName(fieldName(caption));
    field->setAccessibleName(caption);
    // detach() reaches only the fields in this list, so a new kind of edit row must pass its field
    // through here.
    fields.emplace_back(field);
}

InspectorTextField* InspectorColumn::textRow(const QString& symbol, const QString& caption,
                                             std::function<std::string()> value,
                                             std::function<void(const std::string&)> onChange) {
    auto* field = new InspectorTextField(QString::fromStdString(value()),
                                         [onChange](const QString& text) { onChange(text.toStdString()); });
    keepField(field, caption);
    addRow(symbol, caption, {field});
    // The refresher may outlive the field, so it holds a QPointer and does nothing once the field
    // is gone.
    onRefresh([field = QPointer(field), value] {
        if (field) field->setInitialValue(QString::fromStdString(value()));
    });
    return field;
}

InspectorNumberField* InspectorColumn::numberRow(const QString& symbol, const QString& caption,
                                                 std::function<std::int64_t()> value,
                                                 std::function<void(std::int64_t)> onChange) {
    // No limits are set here, so the full 64-bit range is accepted until the caller sets a minimum
    // or maximum on the returned field. `onChange` can be moved because only the field needs it,
    // while `value` is still wanted by the refresher below.
    auto* field = new InspectorNumberField(value(), std::move(onChange));
    keepField(field, caption);
    addRow(symbol, caption, {field});
    onRefresh([field = QPointer(field), value] {
        if (field) field->setInitialValue(value());
    });
    return field;
}

InspectorSwitch* InspectorColumn::toggleRow(const QString& symbol, const QString& caption,
                                            std::function<bool()> value, std::function<void(bool)> onChange) {
    auto* row = new QWidget(host_);
    auto* line = new QHBoxLayout(row);
    // The switch carries the room for its focus ring: the row's padding is inside it.
    line->setContentsMargins(kMargin, 0, kMargin - kRingRoom, 0);
    line->setSpacing(4);
    line->addWidget(makeRowIcon(symbol, row));
    auto* label = new QLabel(caption, row);
    label->setFont(theme::systemFont(11));
    // The caption takes all the spare width, which puts the switch at the right edge; for this the
    // row is laid out here and not by addRow().
    line->addWidget(label, 1);
    auto* toggle = new InspectorSwitch(row);
    toggle->setChecked(value());
    toggle->setObjectName(fieldName(caption));
    toggle->setAccessibleName(caption);
    line->addWidget(toggle);
    row->setObjectName(fieldName(caption) + QStringLiteral("#row"));
    layout_->addWidget(row);
    // setChecked() does not emit clicked, so a refresh is not reported as the user's change. With
    // toggled it would depend on the blocker below.
    QObject::connect(toggle, &QCheckBox::clicked, toggle, [onChange](bool on) { onChange(on); });
    onRefresh([toggle = QPointer(toggle), value] {
        if (!toggle) return;
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(value());
    });
    return toggle;
}

InspectorColorSwatch* InspectorColumn::colorRow(const QString& symbol, const QString& caption,
                                                std::function<std::string()> hex,
                                                std::function<void(const std::string&)> onChange,
                                                std::function<void(const std::string&)> preview) {
    auto* swatch = new InspectorColorSwatch();
    swatch->setObjectName(fieldName(caption));
    swatch->setAccessibleName(caption);
    auto* text = new QLabel();
    text->setFont(theme::monospacedFont(10));
    text->setObjectName(fieldName(caption) + QStringLiteral("#hex"));
    // What the row shows: the model's text, or the colour the dialog shows before OK.
    auto showText = [swatch = QPointer(swatch), text = QPointer(text)](const QString& value) {
        // The colour dialog's callbacks hold this function too; if the row goes while the dialog
        // is open, it simply shows nothing.
        if (!swatch || !text) return;
        swatch->setHex(value);
        text->setText(value.isEmpty() ? QStringLiteral("\u2014") : value);
    };
    auto show = [showText, hex] { showText(QString::fromStdString(hex())); };
    show();
    auto* spacer = new QWidget();
    // Takes up spare width, which keeps the swatch and its text to the left.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addRow(symbol, caption, {swatch, text, spacer}, 3, 6);
    theme::setTextStyle(*text, TextStyle::tertiary);
    onRefresh(show);
    // The click handler captures the view and not the column, so it does not depend on the column
    // still existing.
    InspectorView* panel = &panel_;
    QObject::connect(swatch, &QToolButton::clicked, swatch, [panel, swatch, showText, onChange, preview] {
        // Read before the dialog opens, because previews overwrite the swatch's text. The first
        // callback shows and previews a colour, the second alone reports the change, and the third
        // puts the opening text back. Opening at "#336699" and cancelling after some previews
        // shows and previews "#336699" again without calling `onChange`. The text is restored as
        // it was, not rebuilt from a colour, so an empty value returns to the dash.
        const QString opening = swatch->hex();
        panel->chooseColor(
            colorFromHex(opening),
            [showText, preview](const QColor& colour) {
                const QString value = hexStringFromColor(colour);
                showText(value);
                if (preview) preview(value.toStdString());
            },
            [onChange](const QColor& colour) { onChange(hexStringFromColor(colour).toStdString()); },
            [showText, preview, opening] {
                showText(opening);
                if (preview) preview(opening.toStdString());
            });
    });
    return swatch;
}

QLabel* InspectorColumn::infoRow(const QString& symbol, const QString& caption, std::function<QString()> value) {
    auto* label = new QLabel(value());
    label->setFont(theme::systemFont(11));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(fieldName(caption));
    // A long value does not widen the panel. As the policy is not Fixed, addRow() still gives the
    // label the spare width.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addRow(symbol, caption, {label});
    onRefresh([label = QPointer(label), value] {
        if (label) label->setText(value());
    });
    return label;
}

InspectorPicker* InspectorColumn::pickerRow(const QString& symbol, const QString& caption,
                                            const std::function<void(InspectorPicker&)>& fill,
                                            std::function<QVariant()> value,
                                            std::function<void(const QVariant&)> onChoose) {
    auto* picker = new InspectorPicker(host_);
    // The options must be in place before showValue() looks for the current one, or nothing would
    // be selected. `fill` is used only during this call and is not stored, unlike the other
    // callbacks.
    fill(*picker);
    picker->showValue(value());
    picker->setObjectName(fieldName(caption));
    picker->setAccessibleName(caption);
    addRow(symbol, caption, {picker});
    QObject::connect(picker, &InspectorPicker::chosen, picker, [onChoose](const QVariant& v) { onChoose(v); });
    onRefresh([picker = QPointer(picker), value] {
        if (picker) picker->showValue(value());
    });
    return picker;
}

// Counts layout items, not rows: a header at 0 and a text row at 1 put that row's reason label at
// 2 and the next row at 3. Rows added later are not affected.
void InspectorColumn::disableFrom(int first, const QString& reason) {
    for (int i = first; i < layout_->count(); ++i)
        if (QWidget* widget = layout_->itemAt(i)->widget()) {
            // Disabling the row disables its children as well, but a child with a tool tip of its
            // own would show that one, so the reason is set on each of them.
            widget->setEnabled(false);
            widget->setToolTip(reason);
            for (QWidget* part : widget->findChildren<QWidget*>()) part->setToolTip(reason);
        }
}

void InspectorColumn::onRefresh(std::function<void()> refresh) {
    refreshers.push_back(std::move(refresh));
}

void InspectorColumn::refresh() {
    // Runs in the order of registration. A refresher must not call onRefresh() or detach(), which
    // would change the list during the loop.
    for (const auto& refresh : refreshers) refresh();
}

// To be called before the rows are deleted: a field losing focus on the way out would otherwise
// still commit. Switches, pickers and swatches keep their connections, as they report only on a
// user's action. With the refreshers cleared, a later refresh() does nothing.
void InspectorColumn::detach() {
    for (const auto& field : fields)
        if (field) field->detach();
    refreshers.clear();
}

} // namespace tolvarine
