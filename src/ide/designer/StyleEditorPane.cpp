/*
 * Builds the pane for one named style and turns what the user does in it into changed copies of a
 * `FormStyleDefinition`. The constructor picks read-only labels or editors once, from `builtIn`,
 * and leaves them blank; `showStyle` then fills them from the definition and the preview from the
 * resolved style. A user's action runs through `edit`, which changes a copy of `shown` and passes
 * it to `store`, leaving `shown` as it was. The owner therefore has to call `showStyle` with the
 * new definition, or the next edit starts from the old one. While `updating` is set, widgets are
 * being filled by code and `edit` drops whatever reaches it.
 */
#include "ide/designer/StyleEditorPane.h"

#include "forms/runtime/FormStyleRendering.h"
#include "ui/HistoryKeys.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace tolvarine {

namespace {

constexpr const char* kSample = "Aa Sample Text 123";
// Beyond this a number has no whole-number part that a 64-bit whole number holds.
constexpr double kWholeLimit = 9.2e18;

// Guards the cast to a 64-bit whole number in `wholeNumberText`, which is undefined behaviour for
// a value out of range. NaN and the infinities fail the first test; the limit itself is excluded,
// on the negative side too.
bool showable(double value) {
    return std::isfinite(value) && std::fabs(value) < kWholeLimit;
}

QLabel* makeLabel(const QString& text, QFont font, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    theme::setTextStyle(*label, style);
    return label;
}

QLabel* caption(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
    QFont font = theme::systemFont(size, weight);
    // Size 10 stands for a section heading here: "TYPOGRAPHY" and "COLORS" get the wider letter
    // spacing, while the "Preview" caption, at 11, does not.
    if (size == 10) font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return makeLabel(text, font, TextStyle::secondary, parent);
}

// A captioned section of rows ("TYPOGRAPHY", "COLORS"): the caption and then the rows, 8 apart.
QVBoxLayout* section(const QString& title, QWidget* parent, QWidget*& holder) {
    // Two things go back to the caller: the returned layout, to which it adds its rows, and
    // `holder`, which it must place in its own layout for the section to take its place in the
    // pane.
    holder = new QWidget(parent);
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(caption(title, 10, QFont::Bold, holder));
    return rows;
}

// Makes one form line: a label, then the `content` layout that the caller fills through the
// reference. `content` belongs to the row's own layout once added, so the caller never deletes it.
QWidget* row(const QString& label, QWidget* parent, QHBoxLayout*& content) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* name = makeLabel(label, theme::systemFont(12), TextStyle::secondary, widget);
    // One fixed width for the labels lines up the editors of all rows, in both sections; a longer
    // label needs a larger number here.
    name->setFixedWidth(100);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(name);
    content = new QHBoxLayout;
    content->setSpacing(8);
    layout->addLayout(content);
    // Takes up the spare width, so the editors stay next to their label instead of spreading out.
    layout->addStretch(1);
    return widget;
}

// One entry of a drop-down list. `label` is what the user reads and `value` what the definition
// stores; for a header the value is ignored.
struct PickerOption {
    const char* label;
    const char* value; // empty: stores unset
    bool header = false;
};

// The empty value of a header is not the same as that of "(System)": `makePicker` attaches no
// value to a header, so an unset family selects row 0 and not "Monospace".
const std::vector<PickerOption> kFamilies = {
    {"(System)", ""},
    {"Monospace", "", true},
    {"Menlo", "Menlo"},
    {"SF Mono", "SF Mono"},
    {"Courier New", "Courier New"},
    {"Sans-Serif", "", true},
    {"Helvetica Neue", "Helvetica Neue"},
    {"Arial", "Arial"},
    {"Serif", "", true},
    {"Georgia", "Georgia"},
    {"Times New Roman", "Times New Roman"},
    {"Palatino", "Palatino"},
};
// The values are the texts written to the definition. Renaming one here leaves styles that hold
// the old text without a matching option, and `selectOption` then shows a blank box for them.
const std::vector<PickerOption> kWeights = {
    {"(Inherit)", ""},        {"Regular", "regular"}, {"Medium", "medium"},
    {"Semibold", "semibold"}, {"Bold", "bold"},
};
const std::vector<PickerOption> kTransforms = {
    {"(None)", ""},
    {"UPPERCASE", "uppercase"},
    {"lowercase", "lowercase"},
    {"Capitalize", "capitalize"},
};

// Fills a combo box from a table, with the stored value of each choice under `Qt::UserRole`.
// `selectOption` and the edit handler in `buildEditors` both read that role, so the three must
// agree on it.
QComboBox* makePicker(const std::vector<PickerOption>& options, int width, const char* objectName,
                      QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setFixedWidth(width);
    // Parented to the box, so it is deleted with it.
    auto* model = new QStandardItemModel(box);
    for (const PickerOption& option : options) {
        auto* item = new QStandardItem(QString::fromUtf8(option.label));
        if (option.header) {
            // With no flags the header can be neither picked nor highlighted; it just divides the
            // list.
            item->setFlags(Qt::NoItemFlags);
            QFont font = theme::systemFont(11, QFont::Bold);
            item->setFont(font);
        } else {
            // A header gets no data at all, which reads back as an invalid variant. The unset
            // option holds an empty but valid text, and `selectOption` tells the two apart by
            // that.
            item->setData(QString::fromUtf8(option.value), Qt::UserRole);
        }
        model->appendRow(item);
    }
    box->setModel(model);
    return box;
}

// The option whose value is the stored text, the unset option for none, no option for an unknown text.
void selectOption(QComboBox& box, const std::optional<std::string>& stored) {
    // For example, no stored family becomes the empty text and selects row 0, "(System)"; "Arial"
    // passes the two headers above it and selects row 7.
    const QString value = QString::fromStdString(stored.value_or(""));
    for (int i = 0; i < box.count(); ++i)
        if (box.itemData(i, Qt::UserRole).isValid() && box.itemData(i, Qt::UserRole).toString() == value) {
            box.setCurrentIndex(i);
            return;
        }
    // A blank box shows that the stored text is none of the options. The text itself stays in the
    // definition until the user picks something.
    box.setCurrentIndex(-1);
}

// Reverse of the lookup in `selectOption`: picking "(System)" or "(None)" clears the field rather
// than storing an empty text.
std::optional<std::string> unsetIfEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

// Has no validator, so whatever is typed reaches `readStyleNumber`. The placeholder appears while
// the field is empty, which is how an unset value looks.
QLineEdit* numberField(const char* placeholder, int width, const char* objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(QLatin1String(placeholder));
    field->setFixedWidth(width);
    theme::liftFromCard(*field);
    // Its typing is already a style edit: with nothing typed to take back, Undo takes back the style's.
    passHistoryKeysWhenEmpty(*field);
    return field;
}

} // namespace

// Cuts toward zero instead of rounding: 13.9 gives "13" and -0.5 gives "0". The range test has to
// come before the cast.
QString wholeNumberText(double value) {
    if (!showable(value)) return QStringLiteral("—");
    return QString::number(std::int64_t(std::trunc(value)));
}

QString shortestNumberText(double value) {
    if (!showable(value)) return QStringLiteral("—");
    char buffer[64];
    // `std::to_chars` without a precision writes the fewest digits that read back as the same
    // number, and takes no notice of the locale, so the fraction mark is always a point.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Whole numbers come out bare, so 2 becomes "2" and then "2.0", while 1.25 is left alone. The
    // test for "e" keeps an exponent form such as "1e+18" from turning into "1e+18.0".
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

// Rounds for display alone: a stored 1.25 shows as "1.2", and the definition keeps 1.25.
QString oneDecimalText(double value) {
    if (!showable(value)) return QStringLiteral("—");
    return QString::asprintf("%.1f", value);
}

// Joins the parts with spaces: size 13.5, weight bold, family Menlo and italic on give "13pt bold
// Menlo italic". A size that cannot be shown is a lone dash without "pt".
QString styleSummary(const ResolvedStyle& style) {
    QStringList items;
    const QString size = wholeNumberText(style.fontSize);
    items << (showable(style.fontSize) ? size + QStringLiteral("pt") : size);
    items << QString::fromStdString(style.fontWeight);
    items << (style.fontFamily ? QString::fromStdString(*style.fontFamily) : QStringLiteral("System"));
    if (style.fontItalic) items << QStringLiteral("italic");
    if (style.fontUnderline) items << QStringLiteral("underline");
    if (style.fontStrikethrough) items << QStringLiteral("strikethrough");
    return items.join(QLatin1Char(' '));
}

// A square of a colour text: the parsed colour (transparent when it does not parse) in rounded corners,
// outlined in grey, or in the accent colour when marked.
class ColorSwatch : public QAbstractButton {
public:
    ColorSwatch(QSize size, QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }
    // Keeps the text exactly as given, without parsing it. `showEditors` compares it letter by
    // letter with the stored colour, so a normalised form here would change which preset is
    // marked.
    void setColorText(const std::string& text) {
        colorText = text;
        update();
    }
    const std::string& color() const { return colorText; }
    void setMarked(bool on) {
        marked = on;
        update();
    }
    bool isMarked() const { return marked; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The inset of 1 on each side leaves room for the outline, which is 2 wide when marked,
        // inside the widget's own area.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QPalette& p = palette();
        theme::paintRoundedPanel(painter, frame, 3, colorFromHexText(colorText).value_or(Qt::transparent),
                                 marked
                                     ? QPen(p.color(QPalette::Highlight), 2)
                                     : QPen(theme::withOpacity(theme::named(NamedColor::gray, p), 0.3), 1));
    }

private:
    std::string colorText;
    bool marked = false;
};

// The sample text on a rounded box in the text background colour.
class StylePreviewBox : public theme::RoundedPanel {
public:
    explicit StylePreviewBox(QWidget* parent) : RoundedPanel(6, previewLook, parent) {
        setObjectName(QStringLiteral("previewBox"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        sample = new QLabel(this);
        sample->setObjectName(QStringLiteral("previewSample"));
        // Ignoring the sample's own width keeps a large font or wide letter spacing from
        // stretching the pane; text that does not fit is cut off instead.
        sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(sample);
    }
    // Owned by the box as its child; `showPreview` sets its text, font and colours directly.
    QLabel* sample;

private:
    // Static because it is handed to the base class constructor, before this object exists. It
    // takes its colours from the palette it is given and holds none itself.
    static Look previewLook(const QPalette& p) {
        return {p.color(QPalette::Base), theme::withOpacity(theme::named(NamedColor::gray, p), 0.2)};
    }
};

// The first text is both what a click stores and what the marking compares with, by exact
// spelling: a stored "#bbbbbb" does not mark "Light", whose text is "#BBBBBB".
const std::vector<std::pair<const char*, const char*>>& StyleEditorPane::colorPresets() {
    static const std::vector<std::pair<const char*, const char*>> presets = {
        {"#000000", "Black"}, {"#333333", "Dark"},    {"#666666", "Gray"},  {"#999999", "Medium"},
        {"#BBBBBB", "Light"}, {"#DDDDDD", "Lighter"}, {"#FFFFFF", "White"},
    };
    return presets;
}

// Lays out the header, the rows and the preview from top to bottom, with the delete button last
// for an editable style. No style values are shown until `showStyle` is called. Both callbacks may
// be empty.
StyleEditorPane::StyleEditorPane(const std::string& styleName, bool isBuiltIn, Store storeStyle,
                                 Delete removeStyle, QWidget* parent)
    : QWidget(parent), name(styleName), builtIn(isBuiltIn), store(std::move(storeStyle)),
      remove(std::move(removeStyle)) {
    setObjectName(QStringLiteral("styleEditorPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QLabel* title = makeLabel(QStringLiteral("Style: ") + QString::fromStdString(name),
                              theme::systemFont(16, QFont::DemiBold), TextStyle::primary, header);
    title->setObjectName(QStringLiteral("styleTitle"));
    titleRow->addWidget(title);
    if (builtIn) {
        auto* lock = new QLabel(header);
        lock->setObjectName(QStringLiteral("lockSymbol"));
        lock->setPixmap(icons::pixmap(u"lock.fill", theme::text(TextStyle::secondary, palette()), 10,
                                      devicePixelRatioF()));
        titleRow->addWidget(lock);
    }
    titleRow->addStretch(1);
    headerLayout->addLayout(titleRow);
    if (builtIn)
        headerLayout->addWidget(makeLabel(QStringLiteral("Built-in styles cannot be modified."),
                                          theme::systemFont(11), TextStyle::secondary, header));
    layout->addWidget(header);
    layout->addWidget(theme::makeDivider(this));

    // Either call appends to this widget's layout, so it has to stand after the header and before
    // the preview. The widgets of the branch not taken stay null, which is why `showStyle` makes
    // the same choice.
    if (builtIn)
        buildReadOnly();
    else
        buildEditors();

    // Preview.
    layout->addWidget(theme::makeDivider(this));
    auto* previewSection = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewSection);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(8);
    previewLayout->addWidget(caption(QStringLiteral("Preview"), 11, QFont::DemiBold, previewSection));
    preview = new StylePreviewBox(previewSection);
    previewLayout->addWidget(preview);
    summary = makeLabel(QString(), theme::systemFont(10), TextStyle::tertiary, previewSection);
    summary->setObjectName(QStringLiteral("previewSummary"));
    previewLayout->addWidget(summary);
    layout->addWidget(previewSection);

    if (!builtIn) {
        layout->addSpacing(8 - layout->spacing() > 0 ? 8 - layout->spacing() : 0);
        auto* deleteButton = new QPushButton(QStringLiteral("Delete Style"), this);
        deleteButton->setObjectName(QStringLiteral("deleteStyleButton"));
        deleteButton->setFlat(true);
        const QColor red = theme::named(NamedColor::red, palette());
        deleteButton->setIcon(icons::icon(u"trash", red, 12));
        // Changed as a copy and set back, since a widget hands out its palette read-only.
        QPalette p = deleteButton->palette();
        p.setColor(QPalette::ButtonText, red);
        deleteButton->setPalette(p);
        deleteButton->setCursor(Qt::PointingHandCursor);
        connect(deleteButton, &QPushButton::clicked, this, [this] {
            // Calling an empty `std::function` would throw. The pane removes nothing itself; that
            // is left to the callback.
            if (remove) remove();
        });
        auto* deleteRow = new QHBoxLayout;
        deleteRow->addWidget(deleteButton);
        deleteRow->addStretch(1);
        layout->addLayout(deleteRow);
    }
    layout->addStretch(1);
}

void StyleEditorPane::buildReadOnly() {
    // The cast holds because the constructor installs a `QVBoxLayout` before it calls this method.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    QWidget* form = nullptr;
    QVBoxLayout* rows = section(QStringLiteral("TYPOGRAPHY"), this, form);
    // The order of these labels, without "Font Style", is the order of `values`, and
    // `showReadOnly` lists its texts in the same order. A row added or moved here must be added or
    // moved there.
    for (const char* label : {"Font Family", "Font Size", "Font Weight", "Font Style", "Letter Spacing",
                              "Text Transform", "Line Height"}) {
        QHBoxLayout* content = nullptr;
        rows->addWidget(row(QLatin1String(label), form, content));
        if (QLatin1String(label) == QLatin1String("Font Style")) {
            // A container rather than a label, since the number of decorations varies:
            // `showReadOnly` empties it and puts in one label for each that is on, or "Normal".
            fontStyleValue = new QWidget(form);
            fontStyleValue->setObjectName(QStringLiteral("fontStyleValue"));
            auto* flags = new QHBoxLayout(fontStyleValue);
            flags->setContentsMargins(0, 0, 0, 0);
            flags->setSpacing(8);
            content->addWidget(fontStyleValue);
            continue;
        }
        QLabel* value = makeLabel(QString(), theme::systemFont(12), TextStyle::primary, form);
        // Six labels end up here, because the "Font Style" row has left the loop body before this
        // point.
        values.push_back(value);
        content->addWidget(value);
    }
    outer->addWidget(form);
    outer->addWidget(theme::makeDivider(this));

    QWidget* colors = nullptr;
    QVBoxLayout* colorRows = section(QStringLiteral("COLORS"), this, colors);
    QHBoxLayout* content = nullptr;
    colorRows->addWidget(row(QStringLiteral("Text Color"), colors, content));
    // Refilled by `showReadOnly` with a swatch and its text, or with "System" when no colour is
    // set.
    colorValue = new QWidget(colors);
    colorValue->setObjectName(QStringLiteral("colorValue"));
    auto* colorLayout = new QHBoxLayout(colorValue);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->setSpacing(4);
    content->addWidget(colorValue);
    outer->addWidget(colors);
}

// Creates the editors and connects each to `edit`. The local helpers capture by reference and are
// used during this call alone; the handlers given to `connect` outlive it, so they capture by
// value. Each new row points `content` at its own layout, so a widget must be added before the
// next row is made.
void StyleEditorPane::buildEditors() {
    auto* outer = static_cast<QVBoxLayout*>(layout());
    QWidget* form = nullptr;
    QVBoxLayout* rows = section(QStringLiteral("TYPOGRAPHY"), this, form);
    QHBoxLayout* content = nullptr;
    auto unit = [&](QHBoxLayout* to) {
        QLabel* pt = makeLabel(QStringLiteral("pt"), theme::systemFont(11), TextStyle::secondary, form);
        to->addWidget(pt);
    };
    // The pointer to member lets one helper serve the font size, the letter spacing and the line
    // height.
    auto numberEdit = [this](QLineEdit* field, std::optional<double> FormStyleDefinition::*member,
                             QString (*format)(double)) {
        // `textEdited` reports the user's typing but not `setText`, so filling or reformatting the
        // field stores nothing.
        connect(field, &QLineEdit::textEdited, this, [this, field, member](const QString& text) {
            // Every keystroke is stored: typing "14" sends one edit for "1" and one for "14".
            // Passing the field as the merge key lets the two count as one step of the history.
            edit([&](FormStyleDefinition& d) { d.*member = readStyleNumber(text.toStdString()); }, field);
        });
        // While typing the field keeps the typed text; leaving it shows the stored value.
        connect(field, &QLineEdit::editingFinished, this, [this, field, member, format] {
            // Read when the field is left, not when the handler is connected, so it shows what the
            // last `showStyle` delivered. A stored size of 13.7 then reads "13", and since
            // `setText` sends no edit, 13.7 stays stored.
            const std::optional<double>& value = shown.*member;
            field->setText(value ? format(*value) : QString());
        });
    };
    auto pickerEdit = [this](QComboBox* box, std::optional<std::string> FormStyleDefinition::*member) {
        // `activated` is sent for a choice by the user and not for `setCurrentIndex`, so
        // `showEditors` can select an option without causing an edit. It is also sent when the
        // same option is picked again.
        connect(box, &QComboBox::activated, this, [this, box, member](int index) {
            const QString value = box->itemData(index, Qt::UserRole).toString();
            edit([&](FormStyleDefinition& d) { d.*member = unsetIfEmpty(value); });
        });
    };

    auto pickerRow = [&](const char* label, const std::vector<PickerOption>& options, int width,
                         const char* objectName, std::optional<std::string> FormStyleDefinition::*member) {
        rows->addWidget(row(QLatin1String(label), form, content));
        QComboBox* box = makePicker(options, width, objectName, form);
        content->addWidget(box);
        pickerEdit(box, member);
        return box;
    };
    // `points` adds the "pt" unit after the field; the line height goes without one. `format` has
    // to be the same function that `showEditors` uses for this field, or its text would change
    // when the user leaves it.
    auto numberRow = [&](const char* label, const char* placeholder, int width, const char* objectName,
                         std::optional<double> FormStyleDefinition::*member, QString (*format)(double),
                         bool points) {
        rows->addWidget(row(QLatin1String(label), form, content));
        QLineEdit* field = numberField(placeholder, width, objectName, form);
        content->addWidget(field);
        if (points) unit(content);
        numberEdit(field, member, format);
        return field;
    };
    family = pickerRow("Font Family", kFamilies, 160, "fontFamilyPicker", &FormStyleDefinition::fontFamily);
    size = numberRow("Font Size", "13", 80, "fontSizeField", &FormStyleDefinition::fontSize, wholeNumberText,
                     true);
    weight = pickerRow("Font Weight", kWeights, 120, "fontWeightPicker", &FormStyleDefinition::fontWeight);

    rows->addWidget(row(QStringLiteral("Font Style"), form, content));
    content->setSpacing(12);
    // Makes one decoration box whose own letter wears the decoration. `look` is called at once and
    // not kept, so taking it by reference is enough.
    auto flag = [&](const char* text, const char* objectName,
                    std::optional<bool> FormStyleDefinition::*member,
                    const std::function<void(QFont&)>& look) {
        auto* box = new QCheckBox(QLatin1String(text), form);
        box->setObjectName(QLatin1String(objectName));
        QFont font = theme::systemFont(12);
        look(font);
        box->setFont(font);
        theme::liftFromCard(*box);
        content->addWidget(box);
        // `clicked` comes from the user, whereas `setChecked` sends only `toggled`, so filling the
        // boxes stores nothing.
        connect(box, &QCheckBox::clicked, this, [this, member](bool on) {
            // Switching a box off clears the field instead of storing false, so the definition
            // goes back to saying nothing about that decoration.
            edit([&](FormStyleDefinition& d) { d.*member = on ? std::optional(true) : std::nullopt; });
        });
        return box;
    };
    italic = flag("I", "italicBox", &FormStyleDefinition::fontItalic, [](QFont& f) {
        f.setFamily(QStringLiteral("serif"));
        f.setItalic(true);
    });
    underline = flag("U", "underlineBox", &FormStyleDefinition::fontUnderline,
                     [](QFont& f) { f.setUnderline(true); });
    strikethrough = flag("S", "strikethroughBox", &FormStyleDefinition::fontStrikethrough,
                         [](QFont& f) { f.setStrikeOut(true); });

    spacing = numberRow("Letter Spacing", "0", 60, "letterSpacingField", &FormStyleDefinition::letterSpacing,
                        shortestNumberText, true);
    transform = pickerRow("Text Transform", kTransforms, 140, "textTransformPicker",
                          &FormStyleDefinition::textTransform);
    lineHeight = numberRow("Line Height", "1.0", 60, "lineHeightField", &FormStyleDefinition::lineHeight,
                           oneDecimalText, false);
    outer->addWidget(form);
    outer->addWidget(theme::makeDivider(this));

    // Colours.
    QWidget* colors = nullptr;
    QVBoxLayout* colorRows = section(QStringLiteral("COLORS"), this, colors);
    colorRows->addWidget(row(QStringLiteral("Text Color"), colors, content));
    content->setSpacing(4);
    for (const auto& [text, presetName] : colorPresets()) {
        auto* swatch = new ColorSwatch(QSize(22, 22), colors);
        swatch->setObjectName(QStringLiteral("preset") + QLatin1String(presetName));
        swatch->setColorText(text);
        swatch->setToolTip(QLatin1String(presetName));
        // Copied to a plain variable because, before C++20, a lambda cannot capture a name from a
        // structured binding.
        const std::string stored = text;
        connect(swatch, &QAbstractButton::clicked, this,
                [this, stored] { edit([&](FormStyleDefinition& d) { d.foregroundColor = stored; }); });
        presets.push_back(swatch);
        content->addWidget(swatch);
    }
    QWidget* divider = theme::makeDivider(colors);
    divider->setFixedSize(1, 20);
    content->addSpacing(2);
    content->addWidget(divider);
    content->addSpacing(2);
    picker = new ColorSwatch(QSize(28, 22), colors);
    picker->setObjectName(QStringLiteral("colorPicker"));
    picker->setToolTip(QStringLiteral("Choose a color"));
    connect(picker, &QAbstractButton::clicked, this, &StyleEditorPane::openColorPicker);
    content->addWidget(picker);
    // Clears the colour, which differs from storing black: the field becomes unset and this button
    // hides itself at the next `showStyle`.
    removeColor = new QToolButton(colors);
    removeColor->setObjectName(QStringLiteral("removeColorButton"));
    removeColor->setAutoRaise(true);
    removeColor->setToolTip(QStringLiteral("Remove color"));
    removeColor->setIcon(icons::icon(u"xmark.circle.fill", theme::text(TextStyle::secondary, palette()), 12));
    removeColor->setIconSize(QSize(12, 12));
    connect(removeColor, &QToolButton::clicked, this,
            [this] { edit([](FormStyleDefinition& d) { d.foregroundColor.reset(); }); });
    content->addWidget(removeColor);
    colorText = makeLabel(QString(), theme::monospacedFont(10), TextStyle::tertiary, colors);
    colorText->setObjectName(QStringLiteral("colorText"));
    content->addWidget(colorText);
    outer->addWidget(colors);
}

// Creates the dialog on first use and reuses it afterwards, so its signals are connected once;
// connecting on each opening would multiply the stores.
void StyleEditorPane::openColorPicker() {
    if (!dialog) {
        dialog = new QColorDialog(this);
        dialog->setObjectName(QStringLiteral("colorDialog"));
        dialog->setOptions(QColorDialog::DontUseNativeDialog);
        dialog->setWindowModality(Qt::WindowModal);
        // Serves both signals below: changes while the dialog is open are stored as they happen,
        // and the accepted colour is stored once more. Both pass the dialog as merge key, so they
        // can join into one step.
        auto storeColor = [this](const QColor& color) {
            if (updating) return;
            const QColor rgb = color.toRgb();
            const std::string hex = rgb.isValid() ? styleColorToHex(rgb.redF(), rgb.greenF(), rgb.blueF())
                                                  : std::string("#000000");
            edit([&](FormStyleDefinition& d) { d.foregroundColor = hex; }, dialog);
        };
        connect(dialog, &QColorDialog::currentColorChanged, this, storeColor);
        connect(dialog, &QColorDialog::colorSelected, this, storeColor);
    }
    // Setting the start colour can send `currentColorChanged`. Without the flag, merely opening
    // the picker on a style with no colour could store one.
    updating = true;
    // Two fallbacks lead to black: the first for an unset colour, the second for a stored text
    // that does not parse.
    dialog->setCurrentColor(colorFromHexText(shown.foregroundColor.value_or("#000000")).value_or(Qt::black));
    updating = false;
    // Returns at once, while the dialog is still open; the chosen colours arrive through the
    // signals.
    dialog->open();
}

// The one way from the editors to `store`. `mergeKey` is passed on untouched, and its null default
// makes the edit a step of its own, as for the pickers, the boxes and the presets.
void StyleEditorPane::edit(const std::function<void(FormStyleDefinition&)>& change, const void* mergeKey) {
    if (updating || builtIn) return;
    // Because the callback gets this local copy and not `shown`, it may call `showStyle` before it
    // returns, which overwrites `shown`, without changing the definition it was given.
    FormStyleDefinition copy = shown;
    change(copy);
    if (store) store(copy, mergeKey);
}

// Needs both forms of the style: the definition tells which fields are unset, and the resolved
// style supplies the preview. `shown` is assigned first because the methods below read it.
void StyleEditorPane::showStyle(const FormStyleDefinition& definition, const ResolvedStyle& resolved) {
    shown = definition;
    if (builtIn)
        showReadOnly();
    else
        showEditors();
    showPreview(resolved);
}

void StyleEditorPane::showEditors() {
    updating = true;
    selectOption(*family, shown.fontFamily);
    selectOption(*weight, shown.fontWeight);
    selectOption(*transform, shown.textTransform);
    // Fills a number field unless the user is in it. Once 1 is stored as line height, rewriting
    // the field to "1.0" would get in the way of typing "1.25"; the `editingFinished` handler
    // brings the field up to date later.
    auto number = [](QLineEdit* field, const std::optional<double>& value, QString (*text)(double)) {
        if (field->hasFocus()) return; // the typed text stays while the user types
        const QString shownText = value ? text(*value) : QString();
        // `setText` moves the cursor to the end and clears the field's own undo history, so an
        // unchanged text is left alone.
        if (field->text() != shownText) field->setText(shownText);
    };
    number(size, shown.fontSize, wholeNumberText);
    number(spacing, shown.letterSpacing, shortestNumberText);
    number(lineHeight, shown.lineHeight, oneDecimalText);
    // Unset and an explicit false look the same in the boxes.
    italic->setChecked(shown.fontItalic.value_or(false));
    underline->setChecked(shown.fontUnderline.value_or(false));
    strikethrough->setChecked(shown.fontStrikethrough.value_or(false));
    const std::string color = shown.foregroundColor.value_or("");
    for (ColorSwatch* swatch : presets)
        swatch->setMarked(swatch->color() == color);
    // Falls back to black for a text that does not parse. The label beside it still shows the
    // stored text as it is, and the remove button stays available for it.
    picker->setColorText(colorFromHexText(color) ? color : std::string("#000000"));
    removeColor->setVisible(!color.empty());
    colorText->setVisible(!color.empty());
    colorText->setText(QString::fromStdString(color));
    updating = false;
}

void StyleEditorPane::showReadOnly() {
    const FormStyleDefinition& d = shown;
    // One text for each entry of `values`, in row order, with a wording for unset fields. Letter
    // spacing has six fraction digits, so 0.5 reads "0.500000pt", and a size of 13 reads "13pt".
    const QString texts[] = {
        d.fontFamily ? QString::fromStdString(*d.fontFamily) : QStringLiteral("(System)"),
        d.fontSize ? (showable(*d.fontSize) ? wholeNumberText(*d.fontSize) + QStringLiteral("pt")
                                            : QStringLiteral("—"))
                   : QStringLiteral("System (13pt)"),
        d.fontWeight ? QString::fromStdString(*d.fontWeight) : QStringLiteral("regular"),
        d.letterSpacing ? (showable(*d.letterSpacing) ? QString::asprintf("%.6fpt", *d.letterSpacing)
                                                      : QStringLiteral("—"))
                        : QStringLiteral("Default"),
        d.textTransform ? QString::fromStdString(*d.textTransform) : QStringLiteral("(None)"),
        d.lineHeight ? oneDecimalText(*d.lineHeight) : QStringLiteral("Default"),
    };
    // The bound comes from `values` and not from `texts`, so both must have the same length, six;
    // a label without a text here would read past the end of the array.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i]->setText(texts[i]);

    // Deletes the widgets but not the layout, which is no widget and is used again for the new
    // ones. Deleting at once, rather than later, also takes the old labels out of the layout
    // before others are added. The loop runs over a list of its own, so deleting is no problem for
    // it.
    auto clear = [](QWidget* holder) {
        for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
    };
    clear(fontStyleValue);
    QStringList flags;
    if (d.fontItalic.value_or(false)) flags << QStringLiteral("Italic");
    if (d.fontUnderline.value_or(false)) flags << QStringLiteral("Underline");
    if (d.fontStrikethrough.value_or(false)) flags << QStringLiteral("Strikethrough");
    if (flags.isEmpty())
        fontStyleValue->layout()->addWidget(
            makeLabel(QStringLiteral("Normal"), theme::systemFont(12), TextStyle::secondary, fontStyleValue));
    for (const QString& flag : flags)
        fontStyleValue->layout()->addWidget(
            makeLabel(flag, theme::systemFont(12), TextStyle::primary, fontStyleValue));

    clear(colorValue);
    if (d.foregroundColor) {
        auto* swatch = new ColorSwatch(QSize(20, 20), colorValue);
        swatch->setColorText(*d.foregroundColor);
        // The swatch is a button by type; disabled, it takes no clicks and serves as plain
        // display.
        swatch->setEnabled(false);
        colorValue->layout()->addWidget(swatch);
        colorValue->layout()->addWidget(makeLabel(QString::fromStdString(*d.foregroundColor),
                                                  theme::monospacedFont(12), TextStyle::primary, colorValue));
    } else {
        colorValue->layout()->addWidget(
            makeLabel(QStringLiteral("System"), theme::systemFont(12), TextStyle::secondary, colorValue));
    }
}

// Works from the resolved style alone, so fields left unset in the definition still show their
// effect. Called for built-in and editable styles alike.
void StyleEditorPane::showPreview(const ResolvedStyle& resolved) {
    QLabel& sample = *preview->sample;
    sample.setText(QString::fromStdString(applyTextTransform(kSample, resolved)));
    sample.setFont(decoratedFontFromResolvedStyle(resolved));
    QPalette p = sample.palette();
    // Empty both for no colour and for a text that does not parse; either way the sample falls
    // back to the theme's primary text colour.
    const std::optional<QColor> color =
        resolved.foregroundColor ? colorFromHexText(*resolved.foregroundColor) : std::nullopt;
    const QColor ink = color.value_or(theme::text(TextStyle::primary, palette()));
    // A label on a Base background paints with Text, on a Window one with WindowText.
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    sample.setPalette(p);
    summary->setText(styleSummary(resolved));
}

} // namespace tolvarine
