/*
 * Builds the cells and rows of an overview panel: labels that recolour themselves, tinted
 * statistic cells, chips, icon rows, an On/Off switch and a list of variables. Labels and cells
 * keep a tint as a name and resolve it against the application's palette, labels again on a
 * palette change and cells on each paint. The variable list reports the summed height of its rows
 * for a given width, so that its surroundings can show it whole. Its delegate measures and paints
 * with the same helpers, textWidth and valueLineCount, and the two must stay in step or text would
 * not fit its row.
 */
#include "ide/inspector/OverviewCells.h"

#include "forms/model/FormModel.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/TypeBadge.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvarine {

namespace {

// The measuring and the painting of a variable's row both rely on these, so a change here moves
// both together; rowLayout uses the same padding to line the other rows up with them.
constexpr int kRowPadding = 12;
constexpr int kBadgeWidth = 22;
constexpr int kBadgeHeight = 18;
constexpr int kVariableSpacing = 8;

QFont nameFont() {
    return theme::monospacedFont(12, QFont::Medium);
}
QFont valueFont() {
    return theme::monospacedFont(11);
}
QFont typeFont() {
    return theme::systemFont(9);
}

QHBoxLayout* rowLayout(QWidget* row, int vertical, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPadding, vertical, kRowPadding, vertical);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The ignored width keeps a long text from widening its surroundings, and height-for-width lets
// the layout ask how tall the text becomes at the width it is given.
QSizePolicy wrappingPolicy() {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

QColor tintColor(const Tint& tint, const QPalette& palette) {
    if (const auto* named = std::get_if<NamedColor>(&tint)) return theme::named(*named, palette);
    // Reached when the tint is not a NamedColor. A further alternative in the variant would make
    // std::get throw here, so it needs its own branch above.
    return theme::text(std::get<TextStyle>(tint), palette);
}

Tint moduleTint(const StdlibModule& module) {
    if (module.color) return *module.color;
    return TextStyle::primary;
}

// ---- ThemedLabel --------------------------------------------------------------------------------------

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QLabel(text, parent), tint_(tint) {
    setFont(font);
    apply();
}

// The constructor's own apply() finds no icon name yet and sets just the colours, so apply() has
// to run again once name and size are stored. The frame can widen the label but not cut the icon:
// 10 pixels in a frame of 16 give 16 by 10, in a frame of 0 they give 10 by 10.
ThemedLabel* ThemedLabel::symbol(const QString& iconName, int pixels, Tint tint, int frameWidth,
                                 QWidget* parent) {
    auto* label = new ThemedLabel(QString(), QFont(), tint, parent);
    label->icon = iconName;
    label->iconPixels = pixels;
    label->setFixedSize(qMax(pixels, frameWidth), pixels);
    label->setAlignment(Qt::AlignCenter);
    label->apply();
    return label;
}

void ThemedLabel::setTint(Tint tint) {
    tint_ = tint;
    apply();
}

QColor ThemedLabel::tintColor() const {
    // Resolved against the application's palette and not the label's own, in which apply() has
    // already overwritten the text colours with the tint.
    return tolvarine::tintColor(tint_, QApplication::palette(this));
}

void ThemedLabel::paintEvent(QPaintEvent* event) {
    // Eliding applies to text alone; a label that carries a pixmap is left to QLabel.
    if (elided && pixmap().isNull())
        paintElidedText(*this);
    else
        QLabel::paintEvent(event);
}

void ThemedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // This is what carries a switch between light and dark to the label, since its colours are
    // stored as fixed values in its own palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) apply();
}

void ThemedLabel::apply() {
    // setPalette below sends a PaletteChange, which comes back here through changeEvent; without
    // this guard the two would call each other again.
    if (applying) return;
    applying = true;
    const QColor color = tintColor();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    // The colour is part of the pixmap, so a new tint or palette needs a newly drawn icon and not
    // just a new palette.
    if (!icon.isEmpty()) setPixmap(icons::pixmap(icon, color, iconPixels, devicePixelRatioF()));
    applying = false;
}

// ---- Statistics ---------------------------------------------------------------------------------------

QWidget* statCellHeader(const QString& iconName, NamedColor tint, const QString& caption, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(ThemedLabel::symbol(iconName, 10, tint, 0, header));
    // Shown in capitals; the caption itself stays as given.
    auto* text = new ThemedLabel(caption.toUpper(), theme::systemFont(9, QFont::Medium), TextStyle::secondary,
                                 header);
    text->setObjectName(QStringLiteral("caption"));
    layout->addWidget(text);
    return header;
}

StatCell::StatCell(const QString& iconName, NamedColor tint, const QString& caption, QWidget* parent)
    : QWidget(parent), tint_(tint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An explicit minimum replaces the one from the labels inside, so cells side by side can
    // shrink below the width of their captions.
    setMinimumWidth(10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(4);
    QWidget* header = statCellHeader(iconName, tint, caption, this);
    // Finds the first ThemedLabel in the header, which is the icon because statCellHeader creates
    // it before the caption. With the order swapped, setTint would recolour the caption instead.
    icon = header->findChild<ThemedLabel*>();
    layout->addWidget(header, 0, Qt::AlignHCenter);
    valueLabel = new ThemedLabel(QString(), theme::systemFont(16, QFont::Bold), tint, this);
    valueLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(valueLabel, 0, Qt::AlignHCenter);
}

void StatCell::setValue(const QString& value) {
    valueLabel->setText(value);
}

QString StatCell::value() const {
    return valueLabel->text();
}

// The two labels recolour themselves; the update() is for the cell's own background, which
// paintEvent derives from tint_.
void StatCell::setTint(NamedColor tint) {
    if (tint == tint_) return;
    tint_ = tint;
    icon->setTint(tint);
    valueLabel->setTint(tint);
    update();
}

void StatCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::named(tint_, QApplication::palette(this)), 0.05));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- Chips and rows -----------------------------------------------------------------------------------

QWidget* featureChip(const QString& label, QWidget* parent) {
    auto* chip = new Capsule(parent);
    chip->setObjectName(QStringLiteral("featureChip"));
    chip->setContent(QString(), label);
    chip->setFonts(theme::systemFont(10, QFont::Medium), 0);
    chip->setPadding(8, 3);
    chip->setCornerRadius(10);
    const QColor blue = theme::named(NamedColor::blue, QApplication::palette(chip));
    chip->setColors(blue, theme::withOpacity(blue, 0.10));
    return chip;
}

QWidget* moduleRow(const StdlibModule& module, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("moduleRow"));
    QHBoxLayout* layout = rowLayout(row, 2, 6);
    layout->addWidget(ThemedLabel::symbol(QString::fromStdString(module.icon), 10, moduleTint(module), 16, row));
    layout->addWidget(new ThemedLabel(QString::fromStdString(module.name), theme::systemFont(11, QFont::Medium),
                                      TextStyle::primary, row));
    layout->addStretch(1);
    return row;
}

QWidget* filePathRow(const QString& path, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("filePathRow"));
    QHBoxLayout* layout = rowLayout(row, 2, 6);
    auto* icon = ThemedLabel::symbol(QStringLiteral("doc"), 10, NamedColor::orange, 16, row);
    auto* text = new ThemedLabel(path, theme::monospacedFont(11), TextStyle::secondary, row);
    // symbol() fixed the label at the icon's 10 pixels. Here it gets the height of one text line,
    // and its centred alignment does the rest, even when the path takes two lines.
    icon->setFixedHeight(QFontMetrics(text->font()).height()); // centred on the first line
    layout->addWidget(icon, 0, Qt::AlignTop);
    text->setWordWrap(true);
    // Keeps a path that contains markup characters from being read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setCursor(Qt::IBeamCursor);
    // At most two lines; a path too long for them is cut at the second.
    text->setMaximumHeight(2 * QFontMetrics(text->font()).lineSpacing());
    text->setSizePolicy(wrappingPolicy());
    layout->addWidget(text, 1);
    return row;
}

// Title Main with 640 and 480 gives "Main" 640×480, quotes included. The three texts go into one
// arg() call, which replaces all places in a single pass; chained calls would also replace a %2
// that happens to stand in the title.
QString formSummary(const DetectedForm& form) {
    return QStringLiteral("\"%1\" %2×%3")
        .arg(QString::fromStdString(form.title), QString::fromStdString(form.width),
             QString::fromStdString(form.height));
}

QWidget* formRow(const DetectedForm& form, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("formRow"));
    QHBoxLayout* layout = rowLayout(row, 3, 6);
    layout->addWidget(ThemedLabel::symbol(QStringLiteral("macwindow"), 10, NamedColor::purple, 16, row));
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    auto* name = new ThemedLabel(QString::fromStdString(form.varName), theme::systemFont(11, QFont::Medium),
                                 TextStyle::primary, row);
    name->setObjectName(QStringLiteral("formName"));
    name->setTextFormat(Qt::PlainText);
    auto* summary = new ThemedLabel(formSummary(form), theme::systemFont(10), TextStyle::secondary, row);
    summary->setObjectName(QStringLiteral("formSummary"));
    summary->setTextFormat(Qt::PlainText);
    // A long title is cut by the panel's edge instead of widening the panel.
    summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    column->addWidget(summary);
    layout->addLayout(column, 1);
    // A negative count is raised to 0 before the cast, since as an unsigned size -1 would become a
    // huge number.
    auto* count = new ThemedLabel(QString::fromStdString(controlCountText(std::size_t(std::max<std::int64_t>(form.controlCount, 0)))),
                                  theme::systemFont(9),
                                  TextStyle::tertiary, row);
    count->setObjectName(QStringLiteral("formControls"));
    layout->addWidget(count);
    return row;
}

// ---- Runtime switch -----------------------------------------------------------------------------------

RuntimeToggle::RuntimeToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(theme::systemFont(10, QFont::Medium));
    setAccessibleName(QStringLiteral("Show run-time variables"));
    // "On" and "Off" differ in width and sizeHint measures the current one, so the layout must ask
    // again after each switch, besides the repaint.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateGeometry();
        update();
    });
}

QString RuntimeToggle::label() const {
    return isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
}

// Goes together with foreground(): both test isChecked(), so the highlight colour is paired with
// the highlighted text colour, and the faint fill with the secondary text.
QColor RuntimeToggle::background() const {
    const QPalette p = QApplication::palette(this);
    return isChecked() ? p.color(QPalette::Highlight) : theme::withOpacity(theme::text(TextStyle::primary, p), 0.06);
}

QColor RuntimeToggle::foreground() const {
    const QPalette p = QApplication::palette(this);
    return isChecked() ? p.color(QPalette::HighlightedText) : theme::text(TextStyle::secondary, p);
}

QSize RuntimeToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    // From left to right: margin 8, icon 9, gap 4, the text, margin 8. A text 14 wide and 12 high
    // gives 43 by 18. paintEvent repeats the same numbers, so the text starts at 21 there, and a
    // change must be made in both.
    return {8 + 9 + 4 + metrics.horizontalAdvance(label()) + 8, qMax(metrics.height(), 9) + 6};
}

void RuntimeToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends fully round; the focus outline reuses the same
    // shape and is drawn after the fill so that it stays visible.
    const qreal radius = area.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(area, radius, radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QApplication::palette(this).color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(area, radius, radius);
    }
    const QColor fg = foreground();
    painter.drawPixmap(8, (height() - 9) / 2, icons::pixmap(QStringLiteral("memorychip"), fg, 9, devicePixelRatioF()));
    painter.setPen(fg);
    painter.setFont(font());
    painter.drawText(QRect(8 + 9 + 4, 0, width() - 8 - 9 - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
}

// ---- Runtime variables --------------------------------------------------------------------------------

RuntimeVariableDelegate::RuntimeVariableDelegate(QObject* parent)
    : QStyledItemDelegate(parent), nameFont_(nameFont()), valueFont_(valueFont()), typeFont_(typeFont()),
      nameMetrics(nameFont_), valueMetrics(valueFont_), typeMetrics(typeFont_),
      charAdvance(QFontMetricsF(valueFont_).horizontalAdvance(QLatin1Char('x'))) {}

// Rounds down, so a width of 200 with an advance of 6.6 holds 30 characters. Both limits of 1
// matter: the inner one keeps the divisor from being zero, the outer one gives even a very narrow
// column one character, which valueLines needs to split a text.
qsizetype RuntimeVariableDelegate::charsPerLine(int width) const {
    return qMax<qsizetype>(1, qsizetype(width / qMax<qreal>(1, charAdvance)));
}

// Type names repeat a lot in a list, so each is measured once and then looked up. The width
// depends on the name and on the font set in the constructor, which is why the name alone can be
// the key.
int RuntimeVariableDelegate::typeWidth(const QString& typeName) const {
    auto known = typeWidths.constFind(typeName);
    if (known == typeWidths.constEnd()) known = typeWidths.insert(typeName, typeMetrics.horizontalAdvance(typeName));
    return *known;
}

// What is left for name and value after the paddings, the badge, its gap and a double gap before
// the type: 280 wide with a type of 30 leaves 280 - 24 - 22 - 8 - 16 - 30 = 180. Takes the full
// row width, padding included, and returns at least 1.
int RuntimeVariableDelegate::textWidth(const QString& typeName, int width) const {
    return qMax(1, width - 2 * kRowPadding - kBadgeWidth - kVariableSpacing - 2 * kVariableSpacing -
                       typeWidth(typeName));
}

// The answer is 1 or 2, as longer values are cut at the second line. A line break settles it at 2,
// whatever the width.
int RuntimeVariableDelegate::valueLineCount(const QString& value, int width) const {
    if (value.contains(QLatin1Char('\n'))) return 2;
    // In the monospaced font every narrow character takes one advance: most values are settled without
    // shaping their text, so a long list is laid out quickly.
    if (narrowText(value)) return value.size() <= charsPerLine(width) ? 1 : 2;
    return valueMetrics.horizontalAdvance(value) <= width ? 1 : 2;
}

QStringList RuntimeVariableDelegate::valueLines(const QString& value, int width, int maxLines) const {
    const qsizetype firstBreak = value.indexOf(QLatin1Char('\n'));
    const QString firstParagraph = firstBreak < 0 ? value : value.left(firstBreak);
    if (maxLines < 2) {
        // On a single line, a value with further paragraphs gets the ellipsis even if its first
        // paragraph would fit, to show that more follows.
        const QString shown = firstBreak < 0 ? value : firstParagraph + QChar(0x2026);
        return {valueMetrics.elidedText(shown, Qt::ElideRight, width)};
    }
    if (firstBreak < 0 && narrowText(value)) {
        // One advance a character: the lines are counted out, not shaped.
        const qsizetype perLine = charsPerLine(width);
        if (value.size() <= perLine) return {value};
        // At a space that ends the line or the last one in its second half, which then starts neither line.
        qsizetype end = perLine, next = perLine;
        // The search starts at index perLine, one past the line, so a space right after a full
        // line counts. With 10 a line, "hello big world" has its space at 9 and splits into "hello
        // big" and "world". Without a space at 5 or later, the text is cut hard after 10
        // characters, so the first line is not left mostly empty.
        const qsizetype space = value.lastIndexOf(QLatin1Char(' '), perLine);
        if (space >= perLine / 2) {
            end = space;
            next = space + 1;
        }
        QString rest = value.mid(next);
        // The ellipsis takes one of the places: of a rest of 25 characters at 10 a line, 9 are
        // shown and then the mark.
        if (rest.size() > perLine) rest = rest.left(perLine - 1) + QChar(0x2026);
        return {value.left(end), rest};
    }
    if (firstBreak < 0 && valueMetrics.horizontalAdvance(value) <= width) return {value};
    // The first line as the text would wrap; what follows fills the second, cut with "…".
    QString first = firstParagraph;
    // Without a line break this is 0, but such a value got past the width check above, so it is
    // too wide and the branch below sets the real count.
    qsizetype used = firstBreak + 1; // past the line break
    if (valueMetrics.horizontalAdvance(firstParagraph) > width) {
        QTextLayout layout(firstParagraph, valueFont_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        // At least one character is used up, so that the second line does not start with the same
        // text as the first when the width is too small for anything.
        used = qMax<qsizetype>(1, line.textLength());
        first = firstParagraph.left(used);
    }
    QString rest = value.mid(used);
    const qsizetype nextBreak = rest.indexOf(QLatin1Char('\n'));
    // A further break ends the second line: "ab\ncd\nef" shows as "ab" and "cd…".
    if (nextBreak >= 0) rest = rest.left(nextBreak) + QChar(0x2026);
    return {first, valueMetrics.elidedText(rest, Qt::ElideRight, width)};
}

// Must arrive at the line count that paint gets from valueLineCount. For narrow text the row
// carries its length in narrowLength, so the value need not be scanned again; a negative one has
// the value measured.
int RuntimeVariableDelegate::rowHeight(const RuntimeVariablesModel::Row& row, int width) const {
    const int available = textWidth(row.typeName, width);
    int lines = 2;
    if (!row.multiline)
        lines = row.narrowLength >= 0 ? (row.narrowLength <= charsPerLine(available) ? 1 : 2)
                                      : valueLineCount(row.value, available);
    // The outer 4s are the inset that paint takes off the rect. With a name 15 high and value
    // lines of 14, one line gives 4 + 30 + 4 = 38 and two give 52; the badge's height counts only
    // if the text is lower than that.
    return 4 + qMax(kBadgeHeight, nameMetrics.height() + 1 + lines * valueMetrics.height()) + 4;
}

int RuntimeVariableDelegate::rowHeight(const QModelIndex& index, int width) const {
    // An index from a different kind of model, such as a proxy, gets height 0, because the row
    // data can't be reached through it.
    if (const auto* model = qobject_cast<const RuntimeVariablesModel*>(index.model()))
        return rowHeight(model->row(index.row()), width);
    return 0;
}

QSize RuntimeVariableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width of the list itself, as in RuntimeVariableList's heightForWidth, so that the single
    // rows add up to the height the list asks for. 280 stands in when there is no widget.
    const int width = option.widget ? option.widget->width() : 280;
    return {width, rowHeight(index, width)};
}

void RuntimeVariableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QPalette palette = QApplication::palette(option.widget);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString value = index.data(RuntimeVariablesModel::ValueRole).toString();
    const QString typeName = index.data(RuntimeVariablesModel::TypeNameRole).toString();
    const QRect row = option.rect.adjusted(kRowPadding, 4, -kRowPadding, -4);
    painter->save();

    const QRectF badge(row.left(), row.center().y() - kBadgeHeight / 2.0 + 0.5, kBadgeWidth, kBadgeHeight);
    paintBadge(*painter, badge, variableTypeAbbreviation(typeName),
               theme::named(variableTypeColor(typeName), palette), 9, 4);

    const int typeWidth = this->typeWidth(typeName);
    painter->setFont(typeFont_);
    painter->setPen(theme::text(TextStyle::tertiary, palette));
    // QRect::right() is the last pixel inside the rect, hence the + 1 that makes the type end
    // exactly at the padding.
    painter->drawText(QRect(row.right() - typeWidth + 1, row.top(), typeWidth, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter, typeName);

    const int textLeft = row.left() + kBadgeWidth + kVariableSpacing;
    // Takes the width of the whole item and not of the inset row, because textWidth subtracts the
    // padding itself.
    const int width = textWidth(typeName, option.rect.width());
    const QStringList lines = valueLines(value, width, valueLineCount(value, width));
    const int blockHeight = nameMetrics.height() + 1 + int(lines.size()) * valueMetrics.height();
    // Centres name and value as one block, so a single value line does not stick to the top when
    // the badge makes the row taller than the text.
    int y = row.top() + (row.height() - blockHeight) / 2;
    painter->setFont(nameFont_);
    painter->setPen(theme::text(TextStyle::primary, palette));
    painter->drawText(QRect(textLeft, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, width));
    y += nameMetrics.height() + 1;
    painter->setFont(valueFont_);
    painter->setPen(theme::text(TextStyle::secondary, palette));
    for (const QString& line : lines) {
        painter->drawText(QRect(textLeft, y, width, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += valueMetrics.height();
    }
    painter->restore();
}

RuntimeVariableList::RuntimeVariableList(QWidget* parent)
    : QListView(parent), model_(new RuntimeVariablesModel(this)), delegate_(new RuntimeVariableDelegate(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are one or two value lines tall; with uniform sizes the view would take the first row's
    // height for all of them.
    setUniformItemSizes(false);
    // A long list is laid out a batch at a time, so the rows in sight show at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Together with the fixed vertical policy, this gives the list the full height of its rows at
    // the current width, which is why its own scroll bars are off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RuntimeVariableList::setVariables(const std::vector<InspectedVariable>& variables) {
    model_->setVariables(variables);
    // No real width is -1, so the next query adds the heights up anew. It has to be reset before
    // updateGeometry has the layout ask, or the old rows' height would be returned.
    cachedWidth = -1;
    updateGeometry();
}

bool RuntimeVariableList::hasHeightForWidth() const {
    return true;
}

// Adds up the heights from the model and not from the view's layout, which runs in batches and may
// not have reached the last rows yet. Layouts ask for the same width repeatedly, so the last
// result is kept; an empty list gives 0.
int RuntimeVariableList::heightForWidth(int width) const {
    if (width == cachedWidth) return cachedHeight;
    int height = 0;
    const int rows = model_->rowCount();
    for (int i = 0; i < rows; ++i) height += delegate_->rowHeight(model_->row(i), width);
    cachedWidth = width;
    cachedHeight = height;
    return height;
}

QSize RuntimeVariableList::sizeHint() const {
    // Before the list has been given a width, the preferred 280 is used to work out the height.
    const int width = this->width() > 0 ? this->width() : 280;
    return {280, heightForWidth(width)};
}

QSize RuntimeVariableList::minimumSizeHint() const {
    // Keeps the list from setting a lower limit on the size of the panel around it.
    return {0, 0};
}

// The layout is asked again only when the height at hand differs from what the rows need at the
// new width, so a resize that already fits ends here instead of starting another round.
void RuntimeVariableList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The rows' heights follow the width: a value that fitted one line may now take two.
    if (heightForWidth(width()) != height()) updateGeometry();
}

} // namespace tolvarine
