// The window section of the form inspector: the window's header, its tab bar, and the Properties
// (name, kind, title, size, background, opacity, behaviour flags) or Events tab.

#include "forms/model/FormDesignState.h"
#include "forms/model/WindowVariable.h"
#include "ide/inspector/ControlEvents.h"
#include "ide/inspector/FormInspector.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tolvarine {

namespace {

// One on/off setting of the window. `field` lets a single loop read different members of
// FormDefinition, while `property` and `defaultFlag` go with each change to applyWindowFlag.
struct WindowFlag {
    const char* caption;
    const char* symbol;
    bool FormDefinition::*field;
    const char* property;
    bool defaultFlag;
};

// The property name can't be derived from the caption or the field: "Close Btn" reads
// showCloseButton and is applied as "CloseButton". On Top is the one flag whose default is off.
constexpr WindowFlag kWindowFlags[] = {
    {"Resizable", "arrow.up.left.and.arrow.down.right", &FormDefinition::resizable, "Resizable", true},
    {"Minimizable", "minus.circle", &FormDefinition::minimizable, "Minimizable", true},
    {"Close Btn", "xmark.circle", &FormDefinition::showCloseButton, "CloseButton", true},
    {"Movable", "hand.draw", &FormDefinition::movable, "Movable", true},
    {"On Top", "pin", &FormDefinition::alwaysOnTop, "AlwaysOnTop", false},
};

QString percentText(double opacity) {
    return QString::number(std::lround(opacity * 100)) + QLatin1Char('%');
}

// The slider counts in thousandths from 100 to 1000, so 0.855 gives 855 and 0.05 is raised to 100.
// NaN and infinities are caught first, since lround has no defined result for them; they give the
// fully opaque end.
int sliderValue(double opacity) {
    if (!std::isfinite(opacity)) return 1000;
    return std::clamp(int(std::lround(opacity * 1000)), 100, 1000);
}

// Builds the rows of the Properties tab. Rows get closures that read the form and, where it can be
// edited, closures that hand the change to InspectorEdits; the size and opacity widgets made by
// hand here follow the model through onRefresh. A current form must exist, as it is read without a
// check while the rows are built.
void addWindowProperties(InspectorColumn& column) {
    InspectorView& panel = column.panel();
    FormDesignState& design = panel.formDesign();
    const InspectorEdits edits(panel);
    // Fetches the form at each call instead of keeping it, so a row reads whichever form is
    // current at that moment. `design` is held by reference and must outlive these closures.
    auto form = [&design] { return design.currentForm(); };

    column.addHeader(QStringLiteral("WINDOW"));
    column.infoRow(QStringLiteral("tag"), QStringLiteral("Name"),
                   [form] { return QString::fromStdString(form()->name); });
    column.pickerRow(
        QStringLiteral("macwindow"), QStringLiteral("Type"),
        [](InspectorPicker& picker) {
// The option's text is the enumerator's own name and its value the enumerator as an int, which the
// closures below convert to and fro. Renaming an enumerator therefore changes the text in the
// picker.
#define TOLVARINE_WINDOW_KIND_OPTION(kind) picker.addOption(QStringLiteral(#kind), int(FormWindowType::kind));
            TOLVARINE_FORM_WINDOW_TYPES(TOLVARINE_WINDOW_KIND_OPTION)
#undef TOLVARINE_WINDOW_KIND_OPTION
        },
        [form] { return QVariant(int(form()->windowType)); },
        [edits](const QVariant& v) { edits.setWindowType(FormWindowType(v.toInt())); });
    column.textRow(QStringLiteral("textformat"), QStringLiteral("Title"), [form] { return form()->title; },
                   [edits](const std::string& title) { edits.setTitle(title); });

    auto* width = new InspectorNumberField(wholeNumber(form()->formWidth),
                                           [edits](std::int64_t w) { edits.setWindowWidth(w); });
    auto* height = new InspectorNumberField(wholeNumber(form()->formHeight),
                                            [edits](std::int64_t h) { edits.setWindowHeight(h); });
    width->setMinimum(1);
    height->setMinimum(1);
    width->setMaximum(kMaximumPoints);
    height->setMaximum(kMaximumPoints);
    column.keepField(width, QStringLiteral("Width"));
    column.keepField(height, QStringLiteral("Height"));
    column.addRow(QStringLiteral("arrow.left.and.right"), QStringLiteral("Size"),
                  {width, makeTertiaryText(QStringLiteral("\u00D7"), 11, nullptr), height});
    // QPointer turns null when a field is deleted, so a refresh that comes later skips it.
    column.onRefresh([width = QPointer(width), height = QPointer(height), form] {
        if (width) width->setInitialValue(wholeNumber(form()->formWidth));
        if (height) height->setInitialValue(wholeNumber(form()->formHeight));
    });

    column.addHeader(QStringLiteral("APPEARANCE"));
    column.colorRow(QStringLiteral("paintpalette"), QStringLiteral("BG Color"),
                    [form] { return form()->backgroundColor; },
                    [edits](const std::string& hex) { edits.setWindowBackground(hex); },
                    [edits](const std::string& hex) { edits.showWindowBackground(hex); });

    auto* slider = new InspectorSlider();
    slider->setObjectName(column.fieldName(QStringLiteral("Opacity")));
    slider->setAccessibleName(QStringLiteral("Opacity"));
    slider->setRange(100, 1000);
    // Set before valueChanged is connected, so filling in the starting value doesn't count as an
    // edit.
    slider->setValue(sliderValue(form()->opacity));
    auto* percent = makeTertiaryText(percentText(form()->opacity), 10, nullptr);
    percent->setObjectName(column.fieldName(QStringLiteral("Opacity")) + QStringLiteral("#percent"));
    percent->setFixedWidth(30);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column.addRow(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Opacity"), {slider, percent});
    // While dragged the model follows the slider; the code is written once, on release.
    QObject::connect(slider, &QSlider::valueChanged, slider, [edits, slider](int value) {
        // Dividing by 1000.0 keeps the fraction: 855 gives 0.855, where whole-number division
        // would give 0.
        edits.dragWindowOpacity(value / 1000.0);
        // Keys and the wheel change the value without holding the slider down, so no release
        // follows and the change is committed here.
        if (!slider->isSliderDown()) edits.commitWindowOpacity(value / 1000.0);
    });
    QObject::connect(slider, &QSlider::sliderReleased, slider,
                     [edits, slider] { edits.commitWindowOpacity(slider->value() / 1000.0); });
    column.onRefresh([slider = QPointer(slider), percent = QPointer(percent), form] {
        const double opacity = form()->opacity;
        if (percent) percent->setText(percentText(opacity));
        if (slider && !slider->isSliderDown()) {
            // Without the block, setValue would emit valueChanged and commit the slider's clamped
            // value: a form at 0.05 would be written back as 0.1 by a mere refresh.
            const QSignalBlocker quiet(slider);
            slider->setValue(sliderValue(opacity));
        }
    });

    column.addHeader(QStringLiteral("BEHAVIOR"));
    for (const WindowFlag& flag : kWindowFlags) {
        column.toggleRow(QString::fromUtf8(flag.symbol), QString::fromUtf8(flag.caption),
                         [form, field = flag.field] { return (*form()).*field; },
                         [edits, flag](bool on) { edits.applyWindowFlag(on, flag.defaultFlag, flag.property); });
    }
}

} // namespace

// The bar only reports a choice. `choose` is copied into a connection that ends with the bar, so
// whatever it refers to must live as long as the bar.
void addTabBar(InspectorColumn& column, InspectorTab shown, std::function<void(InspectorTab)> choose,
               const QString& name) {
    auto* holder = new QWidget(column.host());
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(inspector_metrics::kMargin, 0, inspector_metrics::kMargin, 6);
    auto* bar = new InspectorTabBar(shown, holder);
    bar->setObjectName(name);
    line->addWidget(bar);
    QObject::connect(bar, &InspectorTabBar::chosen, bar, [choose](InspectorTab tab) { choose(tab); });
    column.addWidget(holder);
}

// Builds a symbol beside two lines of text. The symbol is rendered once, with the palette and
// pixel ratio the box has now. The labels' object names are the handles by which addWindowSection
// finds them again on refresh.
QWidget* makeSectionTitle(const QString& symbol, NamedColor colour, const QString& title, const QString& subtitle,
                          QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("titleSymbol"));
    icon->setPixmap(icons::pixmap(symbol, theme::named(colour, box->palette()), 20, box->devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* first = new ElidedLabel(title, box);
    first->setObjectName(QStringLiteral("titleText"));
    first->setFont(theme::systemFont(13, QFont::DemiBold));
    auto* second = new ElidedLabel(subtitle, box);
    second->setObjectName(QStringLiteral("subtitleText"));
    second->setFont(theme::systemFont(11));
    theme::setTextStyle(*second, TextStyle::secondary);
    texts->addWidget(first);
    texts->addWidget(second);
    line->addLayout(texts, 1);
    return box;
}

// Adds the header, the tab bar and then the rows of one tab. The tab is read here, at build time,
// and no refresh set up here swaps the rows, so showing the other tab takes building the section
// again.
void addWindowSection(InspectorColumn& column) {
    InspectorView& panel = column.panel();
    const auto form = panel.formDesign().currentForm();
    QWidget* header = makeSectionTitle(
        QStringLiteral("macwindow"), NamedColor::blue, QString::fromStdString(form->title),
        QString::fromUtf8(rawValue(form->windowType).data(), qsizetype(rawValue(form->windowType).size())),
        column.host());
    header->setObjectName(QStringLiteral("windowHeader"));
    column.addWidget(header);
    column.onRefresh([header = QPointer(header), &panel] {
        if (!header) return;
        const auto f = panel.formDesign().currentForm();
        // The names looked up here must stay the same as in makeSectionTitle, since the labels
        // found are used at once.
        header->findChild<QLabel*>(QStringLiteral("titleText"))->setText(QString::fromStdString(f->title));
        const auto kind = rawValue(f->windowType);
        header->findChild<QLabel*>(QStringLiteral("subtitleText"))
            ->setText(QString::fromUtf8(kind.data(), qsizetype(kind.size())));
    });
    InspectorView* view = &panel;
    addTabBar(column, panel.windowInspectorTab(), [view](InspectorTab tab) { view->setWindowInspectorTab(tab); },
              QStringLiteral("windowTabs"));
    // Counted after the header and the tab bar are added, so the index given to disableFrom starts
    // at the tab's own rows and leaves those two out.
    const int first = column.layout().count();
    if (panel.windowInspectorTab() == InspectorTab::properties)
        addWindowProperties(column);
    else
        addWindowEvents(column);
    // No writer reaches a window that no variable holds: its rows say so instead of taking edits that
    // would come to nothing.
    if (!isKeptInVariable(*form))
        column.disableFrom(first, QString::fromUtf8(kNoWindowVariableReason.data(),
                                                    qsizetype(kNoWindowVariableReason.size())));
}

} // namespace tolvarine
