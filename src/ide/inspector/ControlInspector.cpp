// The control section of the form inspector: the control's header and tab bar, the common rows of its
// Properties tab ("CONTROL": name, position, size; "TAB": the tab control holding it and its page), then
// the sections of its kind, or its Events tab.

#include "forms/model/FormDesignState.h"
#include "ide/inspector/ControlEvents.h"
#include "ide/inspector/ControlRows.h"
#include "ide/inspector/ControlKindSections.h"
#include "ide/inspector/FormInspector.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

namespace tolvarine {

namespace {

QString text(std::string_view view) {
    // The length is passed along because a `string_view` need not end in a zero byte.
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

bool isShape(FormControlType type) {
    return type == FormControlType::Rectangle || type == FormControlType::Circle || type == FormControlType::Line;
}

std::vector<std::shared_ptr<FormControl>> tabControls(const FormDefinition& form) {
    std::vector<std::shared_ptr<FormControl>> found;
    // The result keeps the form's order, which fixes the order of the Parent menu and which
    // control wins if two bear the same name.
    for (const auto& c : form.controls)
        if (c->type == FormControlType::TabControl) found.push_back(c);
    return found;
}

void addCommonRows(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    InspectorView& panel = column.panel();
    const InspectorEdits edits(panel);
    const auto form = panel.formDesign().currentForm();

    column.addHeader(QStringLiteral("CONTROL"));
    addNameRow(column, control);

    // Makes a row of two number fields for two `double` members. Member pointers let one lambda
    // serve position and size, reading the same members for the first value and at each refresh.
    // Both fields share the minimum and the upper bound `kMaximumPoints`.
    auto pair = [&](const QString& symbol, const QString& caption, const QString& between, const QString& firstName,
                    const QString& secondName, double FormControl::*first, double FormControl::*second,
                    std::int64_t minimum, std::function<void(std::int64_t)> commitFirst,
                    std::function<void(std::int64_t)> commitSecond) {
        auto* a = new InspectorNumberField(wholeNumber((*control).*first), std::move(commitFirst));
        auto* b = new InspectorNumberField(wholeNumber((*control).*second), std::move(commitSecond));
        a->setMinimum(minimum);
        b->setMinimum(minimum);
        a->setMaximum(kMaximumPoints);
        b->setMaximum(kMaximumPoints);
        column.keepField(a, firstName);
        column.keepField(b, secondName);
        column.addRow(symbol, caption, {a, makeTertiaryText(between, 11, nullptr), b});
        // The refresh callback may outlive the fields, so it holds them through `QPointer` and
        // skips one that is gone. The control is held by shared pointer and needs no such test.
        column.onRefresh([a = QPointer(a), b = QPointer(b), control, first, second] {
            if (a) a->setInitialValue(wholeNumber((*control).*first));
            if (b) b->setInitialValue(wholeNumber((*control).*second));
        });
    };
    // The code holds no negative position and no size below 1: other numbers are bad input.
    pair(QStringLiteral("mappin.and.ellipse"), QStringLiteral("Pos"), QStringLiteral(","), QStringLiteral("X"),
         QStringLiteral("Y"), &FormControl::x, &FormControl::y, 0,
         [edits, control](std::int64_t x) { edits.setX(control, x); },
         [edits, control](std::int64_t y) { edits.setY(control, y); });
    pair(QStringLiteral("arrow.left.and.right"), QStringLiteral("Size"), QStringLiteral("\u00D7"),
         QStringLiteral("Width"), QStringLiteral("Height"), &FormControl::width, &FormControl::height, 1,
         [edits, control](std::int64_t w) { edits.setWidth(control, w); },
         [edits, control](std::int64_t h) { edits.setHeight(control, h); });

    // "TAB": for every kind but tab controls and shapes, once the form has a tab control.
    const auto holders = tabControls(*form);
    if (control->type == FormControlType::TabControl || isShape(control->type) || holders.empty()) return;
    column.addHeader(QStringLiteral("TAB"));
    column.pickerRow(
        QStringLiteral("rectangle.split.3x1"), QStringLiteral("Parent"),
        [&holders](InspectorPicker& picker) {
            // The option's value is an empty string, which equals the `tabParent` of a control
            // outside tab controls. Choosing it passes an empty name to `setParentTab`.
            picker.addOption(QStringLiteral("(None)"), QString());
            // `holders` is a local captured by reference, so this fill callback may run only while
            // `addCommonRows` does. The other two callbacks can run later and therefore capture by
            // value.
            for (const auto& holder : holders)
                picker.addOption(QString::fromStdString(holder->name), QString::fromStdString(holder->name));
        },
        [control] { return QVariant(QString::fromStdString(control->tabParent)); },
        [edits, control](const QVariant& v) { edits.setParentTab(control, v.toString().toStdString()); });
    std::shared_ptr<FormControl> parent;
    // The model links a control to its tab control by name, so the object has to be searched for;
    // the first match is taken.
    for (const auto& holder : holders)
        if (holder->name == control->tabParent) {
            parent = holder;
            break;
        }
    // Without a parent there are no pages to choose from. This covers an empty `tabParent` and one
    // naming a tab control that the form does not have.
    if (!parent) return;
    column.pickerRow(
        QStringLiteral("number"), QStringLiteral("Tab"),
        [parent](InspectorPicker& picker) {
            // The option's value is the page's position from 0, since titles may repeat. Titles
            // "General" and "More" give "0: General" and "1: More", with the values 0 and 1.
            for (std::size_t i = 0; i < parent->tabs.size(); ++i)
                picker.addOption(QString::number(i) + QStringLiteral(": ") + QString::fromStdString(parent->tabs[i]),
                                 qlonglong(i));
        },
        [control] { return QVariant(qlonglong(control->tabIndex)); },
        [edits, control](const QVariant& v) { edits.setTabPage(control, v.toLongLong()); });
    // Registered after the early returns, so it applies just when the Tab row was made.
    column.rebuildWhen(FormControlField::tabIndex);
}

} // namespace

// Adds the divider, the header, the tab bar and then the rows of one tab. The order of the
// `addWidget` calls is the order on screen, so the tab bar must come before the rows it switches.
void addControlSection(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    InspectorView& panel = column.panel();
    auto* divider = new QWidget(column.host());
    auto* inset = new QVBoxLayout(divider);
    inset->setContentsMargins(inspector_metrics::kMargin, 8, inspector_metrics::kMargin, 0);
    QWidget* line = theme::makeDivider(divider);
    line->setObjectName(QStringLiteral("sectionDivider"));
    inset->addWidget(line);
    column.addWidget(divider);

    QWidget* header = makeSectionTitle(text(symbolName(control->type)), NamedColor::orange,
                                       QString::fromStdString(control->name), text(rawValue(control->type)),
                                       column.host());
    header->setObjectName(QStringLiteral("controlHeader"));
    column.addWidget(header);
    InspectorView* view = &panel;
    // The callback keeps a plain pointer to the panel, so the panel must outlive the tab bar.
    addTabBar(column, panel.inspectorTab(), [view](InspectorTab tab) { view->setInspectorTab(tab); },
              QStringLiteral("controlTabs"));
    // The rows of one tab alone are built. A tab other than Properties ends up in the events
    // branch, so a third tab would need a case of its own here.
    if (panel.inspectorTab() == InspectorTab::properties) {
        addCommonRows(column, control);
        addControlKindSections(column, control);
    } else {
        addControlEvents(column, control);
    }
}

} // namespace tolvarine
