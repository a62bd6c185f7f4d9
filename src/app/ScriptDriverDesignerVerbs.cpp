// The test driver's verbs for the form designer, the style editor, the inspector and running forms.
#include "app/MainWindow.h"
#include "app/ScriptDriver.h"
#include "app/TabBarView.h"
#include "app/TestInput.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "ide/designer/StyleEditorView.h"
#include "forms/runtime/FormWidgets.h"
#include "ide/editor/TypeBadge.h"
#include "ide/inspector/CodeOverviewView.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/OverviewCells.h"
#include "ide/state/AppState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

namespace tolvarine {

namespace {

// The overview the main window's inspector shows outside Form mode.
CodeOverviewView* codeOverview(MainWindow& main) {
    // Null covers three cases alike: no inspector, an inspector without a column, or a column
    // without an overview in it. The conditions below read it as not there yet and give false, so
    // a verb that comes too early waits instead of failing.
    InspectorView* panel = main.inspectorView();
    return panel && panel->column() ? panel->column()->findChild<CodeOverviewView*>() : nullptr;
}

// The first widget of that type and object name in a shown window other than a main window: a running
// form's.
template <class T> T* runningFormChild(const QString& name) {
    // Searches each shown window in turn, at any depth, and takes the first match. Only the window
    // has to be visible; the child itself may be hidden, so callers that care ask isVisible of
    // what they get. Two running forms with a control of the same name are not told apart.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!qobject_cast<MainWindow*>(top) && top->isVisible())
            if (auto* child = top->findChild<T*>(name)) return child;
    return nullptr;
}

} // namespace

// The form designer, the style editor, the inspector with its code overview, and running forms.
std::vector<ScriptDriver::Verb> ScriptDriver::designerVerbs() {
    // The initialiser of `areas` calls this function while the driver is still being constructed,
    // so it only builds the rows; the lambdas hold `this` and read the driver's state when a verb
    // runs. The area is marked needsMainWindow, which is why handlers use call.main and call.state
    // without a null check. This lambda serves both style verbs and tells them apart by call.verb.
    const auto styleEditorInput = [this](const Call& call) {
        const QString& verb = call.verb;
        const QString& argument = call.argument;
        MainWindow* main = call.main;
        QWidget* area = main->editorAreaContent();
        // For style-type, "title Big text" gives the object name title, and everything after the
        // first blank, "Big text", is typed. style-click uses the first word only.
        const QString name = argument.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("style-click")) {
            auto* button = area ? area->findChild<QAbstractButton*>(name) : nullptr;
            if (!button) return fail(QStringLiteral("no such button"));
            button->click();
        } else {
            auto* field = area ? area->findChild<QLineEdit*>(name) : nullptr;
            if (!field) return fail(QStringLiteral("no such field"));
            // setFocus gives a widget the keyboard only in the active window, so the window is
            // activated first. selectAll then makes the typed text replace what the field held
            // instead of adding to it.
            QApplication::setActiveWindow(main);
            field->setFocus();
            field->selectAll();
            input::typeText(*field, argument.section(QLatin1Char(' '), 1));
        }
        ++index;
    };
    // Serves inspector-set and inspector-color. The edit is made inside the wait's condition, in
    // the same poll that finds the row shown, so no pointer to a field or swatch is kept from one
    // poll to the next. Returning true straight after the edit keeps it from being made again.
    const auto inspectorValue = [this](const Call& call) {
        const QString& verb = call.verb;
        const QString& argument = call.argument;
        MainWindow* main = call.main;
        // The object name holds blanks ("FILL & STROKE/Stroke"): the value follows the last "=". Waits
        // for the row, as the column is built again after each write.
        const QString name = argument.section(QLatin1Char('='), 0, -2);
        // "FILL & STROKE/Stroke=#FF0000" gives the name "FILL & STROKE/Stroke", which is every
        // section but the last, and the value "#FF0000". A name may therefore hold "=", but a
        // value may not.
        const QString value = argument.section(QLatin1Char('='), -1);
        const bool colour = verb == QLatin1String("inspector-color");
        wait([main, name, value, colour] {
            InspectorView* panel = main->inspectorView();
            QWidget* column = panel ? panel->column() : nullptr;
            if (!column) return false;
            if (!colour) {
                auto* field = column->findChild<InspectorFieldBase*>(name);
                if (!field || !field->isVisible()) return false;
                field->setText(value);
                field->commit();
                return true;
            }
            auto* swatch = column->findChild<QAbstractButton*>(name);
            if (!swatch || !swatch->isVisible()) return false;
            // The click opens the colour panel, which is then reached through colorDialog(). While
            // there is none the condition gives false, and the next poll looks the swatch up and
            // clicks again.
            swatch->click();
            if (!panel->colorDialog()) return false;
            // The colour is set before accept, as accepting the dialog takes its current colour as
            // the chosen one.
            panel->colorDialog()->setCurrentColor(QColor(value));
            panel->colorDialog()->accept();
            return true;
        });
    };
    // Each handler below ends in one of three ways: it steps index itself, it hands a condition to
    // wait and leaves index alone, or it calls fail. A condition outlives its handler, while Call
    // only refers to the verb and the argument, so conditions capture copies of the strings they
    // need. Capturing state by reference refers to the AppState itself, not to the Call.
    return {
        {"form-mode", "(as the tab bar's Form button)",
         [this](const Call& call) {
             AppState& state = *call.state;
             // The form is chosen before the mode changes, so whatever reacts to the change
             // already finds that choice.
             state.chooseFirstForm();
             state.editor().setEditorMode(EditorMode::form);
             ++index;
         }},
        {"code-mode", "(as the tab bar's Code button)",
         [this](const Call& call) {
             AppState& state = *call.state;
             state.editor().setEditorMode(EditorMode::code);
             ++index;
         }},
        {"expect-mode", "code|form",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             // Only the word "form" asks for form mode; any other argument is taken as code.
             const EditorMode mode = argument == QLatin1String("form") ? EditorMode::form : EditorMode::code;
             wait([&state, mode] { return state.editor().editorMode() == mode; }, 3000);
         }},
        {"form-menu",
         "(the tab bar's Form menu built as when it opens: its item count and last item printed)",
         [this](const Call& call) {
             MainWindow* main = call.main;
             const auto items = main->tabBar().formMenuItems();
             // An empty menu prints 0 and no name; last() must not be called on an empty list,
             // hence the isEmpty test. The flush matters when stdout is a pipe: output is then
             // buffered in blocks, and a test reading along would not see the line yet.
             std::printf("form-menu-items %lld %s\n", static_cast<long long>(items.size()),
                         items.isEmpty() ? "" : qPrintable(items.last().first));
             std::fflush(stdout);
             ++index;
         }},
        {"designer-drag", "NAME DX DY (a control of the form designer dragged by DX, DY screen points)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // The cast gives null whenever something other than the form designer fills the
             // editor area, and the verb then fails at once instead of waiting for it.
             auto* designer = qobject_cast<FormEditorView*>(main->editorAreaContent());
             if (!designer) return fail(QStringLiteral("the form designer is not shown"));
             const auto control =
                 designer->form()->control(argument.section(QLatin1Char(' '), 0, 0).toStdString());
             if (!control) return fail(QStringLiteral("no such control in the designer"));
             DesignCanvas& canvas = designer->canvas();
             // The drag starts at the middle of the control's rectangle on the canvas. "button1 40
             // -10" moves from there 40 to the right and 10 up; an offset left out reads as 0.
             const QPointF from = canvas.cellRect(*control).center();
             const QPointF by(argument.section(QLatin1Char(' '), 1, 1).toDouble(),
                              argument.section(QLatin1Char(' '), 2, 2).toDouble());
             QApplication::setActiveWindow(main);
             input::drag(canvas, from, by);
             ++index;
         }},
        {"select-control", "NAME (the designer's selection)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             const auto control = state.currentForm()->control(argument.toStdString());
             if (!control) return fail(QStringLiteral("no such control in the form"));
             // Sets the selection in the state directly, without a click on the canvas;
             // expect-selected reads the same state back.
             state.setSelectedFormControl(control);
             ++index;
         }},
        {"expect-selected", "NAME|none",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             wait(
                 [&state, argument] {
                     // The word none stands for an empty selection, so a control of that name
                     // cannot be asked for. For other names the && makes sure that something is
                     // selected before its name is read.
                     const auto& selected = state.selectedFormControl();
                     return argument == QLatin1String("none")
                                ? !selected
                                : selected && QString::fromStdString(selected->name) == argument;
                 },
                 3000);
         }},
        {"expect-control", "NAME X Y W H (the designed form's model)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
             wait(
                 [&state, words] {
                     // The model's figures are rounded before they are compared: for "label1 10 20
                     // 80 24" an x of 9.6 passes, as qRound gives 10, and 9.4 does not. A missing
                     // word reads as 0. A control that is not there yet gives false, so the verb
                     // also waits for one to be added.
                     const auto control = state.currentForm()->control(words.value(0).toStdString());
                     return control && qRound(control->x) == words.value(1).toInt() &&
                            qRound(control->y) == words.value(2).toInt() &&
                            qRound(control->width) == words.value(3).toInt() &&
                            qRound(control->height) == words.value(4).toInt();
                 },
                 3000);
         }},
        {"expect-no-control", "NAME (the designed form has no control of that name)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             // Holds at the first check if the name was never there; a removal still under way
             // gets up to 3 s.
             wait([&state, argument] { return !state.currentForm()->control(argument.toStdString()); }, 3000);
         }},
        {"new-style", "NAME (in the style editor)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             auto* editor = qobject_cast<StyleEditorView*>(main->editorAreaContent());
             if (!editor) return fail(QStringLiteral("the style editor is not shown"));
             // The order is that of a person's clicks: add, then the name, then create, so the
             // field is filled by the time create is clicked. The name is the whole argument,
             // blanks included.
             editor->addStyleButton().click();
             editor->newStyleField().setText(argument);
             editor->createButton().click();
             ++index;
         }},
        {"style-type", "FIELD TEXT (in the style editor, by object name)", styleEditorInput},
        {"style-click", "BUTTON (in the style editor, by object name)", styleEditorInput},
        {"inspector-tab", "main|window TAB",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             InspectorView* panel = main->inspectorView();
             if (!panel) return fail(QStringLiteral("the inspector is not shown"));
             // TAB is everything after the first blank and has to be a raw value that
             // inspectorTabFromRawValue knows. The first word picks the setter: "window" sets the
             // window inspector's tab, any other word the inspector's own.
             const auto tab = inspectorTabFromRawValue(argument.section(QLatin1Char(' '), 1));
             if (!tab) return fail(QStringLiteral("no such tab"));
             if (argument.section(QLatin1Char(' '), 0, 0) == QLatin1String("window"))
                 panel->setWindowInspectorTab(*tab);
             else
                 panel->setInspectorTab(*tab);
             ++index;
         }},
        {"inspector-set", "FIELD=TEXT (an inspector field by object name, committed)", inspectorValue},
        {"inspector-color", "SWATCH=#RRGGBB (picked in the colour panel the swatch opens)", inspectorValue},
        {"inspector-type", "FIELD TEXT (typed, then Return)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Types into an inspector field once it is shown and presses Return.
             const QString name = argument.section(QLatin1Char(' '), 0, 0);
             const QString text = argument.section(QLatin1Char(' '), 1);
             wait([main, name, text] {
                 InspectorView* panel = main->inspectorView();
                 auto* field =
                     panel && panel->column() ? panel->column()->findChild<QLineEdit*>(name) : nullptr;
                 if (!field || !field->isVisible()) return false;
                 QApplication::setActiveWindow(main);
                 field->setFocus();
                 field->selectAll();
                 // insert puts the text in as one edit in place of the selection, without a key
                 // press for each character. Only Return is sent as a key, which makes a line edit
                 // report that its text was entered. Nothing touches the field after that, as a
                 // commit can rebuild the column it sits in.
                 field->insert(text);
                 input::pressKey(*field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                 return true;
             });
         }},
        {"inspector-click", "PART BUTTON (a button inside a part of the inspector: an event card)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Clicks the named button inside the named part of the inspector (an event card).
             const QString part = argument.section(QLatin1Char(' '), 0, 0);
             const QString name = argument.section(QLatin1Char(' '), 1, 1);
             wait([main, part, name] {
                 InspectorView* panel = main->inspectorView();
                 // The part narrows the search: if several cards have a button of the same object
                 // name, only the one below this part is clicked. Both names have to be single
                 // words, as a blank separates them.
                 QWidget* holder =
                     panel && panel->column() ? panel->column()->findChild<QWidget*>(part) : nullptr;
                 auto* button = holder ? holder->findChild<QAbstractButton*>(name) : nullptr;
                 if (!button || !button->isVisible()) return false;
                 button->click();
                 return true;
             });
         }},
        {"inspector-choose", "NAME=TEXT (an entry of a picker, by its text or value)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // NAME=TEXT where either may hold blanks (the value follows the last "="); the older "NAME
             // VALUE" still works. TEXT is an entry's shown text or its value.
             const bool equals = argument.contains(QLatin1Char('='));
             // "Align=Top left" gives Align and "Top left". "Align Top left" has no "=", so the
             // name ends at the first blank, with the same result. A name with blanks needs the
             // "=" form.
             const QString name = equals ? argument.section(QLatin1Char('='), 0, -2)
                                         : argument.section(QLatin1Char(' '), 0, 0);
             const QString value =
                 equals ? argument.section(QLatin1Char('='), -1) : argument.section(QLatin1Char(' '), 1);
             wait([main, name, value] {
                 InspectorView* panel = main->inspectorView();
                 auto* picker =
                     panel && panel->column() ? panel->column()->findChild<InspectorPicker*>(name) : nullptr;
                 if (!picker || !picker->isVisible()) return false;
                 // The shown text is tried first and the stored value only if no text matches, so
                 // one entry's text wins over another's value. With neither found the condition
                 // gives false, which leaves time for the entry to appear.
                 int at = picker->findText(value);
                 if (at < 0) at = picker->findData(value);
                 if (at < 0) return false;
                 picker->setCurrentIndex(at);
                 // Setting the index from code does not make a combo box send activated, which is
                 // kept for a choice made by the user. It is sent by hand so that whatever listens
                 // to it takes this as such a choice.
                 Q_EMIT picker->activated(at);
                 return true;
             });
         }},
        {"set-hint", "NAME TEXT (what the Hint row commits)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             // What the "Hint" row commits.
             InspectorView* panel = main->inspectorView();
             const auto control =
                 state.currentForm()->control(argument.section(QLatin1Char(' '), 0, 0).toStdString());
             if (!panel || !control) return fail(QStringLiteral("no inspector or no such control"));
             // Goes straight to the edit, without finding the row or typing in its field. "button1
             // Press me" sets the hint of button1 to "Press me".
             InspectorEdits(*panel).setHint(control, argument.section(QLatin1Char(' '), 1).toStdString());
             ++index;
         }},
        {"expect-inspector-name", "NAME (the inspector's Name field shows it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             wait(
                 [main, argument] {
                     InspectorView* panel = main->inspectorView();
                     QWidget* column = panel ? panel->column() : nullptr;
                     if (!column) return false;
                     // The whole argument is the expected text here, so unlike
                     // expect-inspector-field this check also works for a text with "=" in it.
                     auto* field = column->findChild<InspectorFieldBase*>(QStringLiteral("CONTROL/Name"));
                     return field && field->isVisible() && field->text() == argument;
                 },
                 3000);
         }},
        {"expect-inspector-field", "FIELD=TEXT (an inspector field shows it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // NAME=TEXT: the inspector's field NAME shows TEXT (the text follows the last "=").
             const QString name = argument.section(QLatin1Char('='), 0, -2);
             const QString text = argument.section(QLatin1Char('='), -1);
             wait(
                 [main, name, text] {
                     InspectorView* panel = main->inspectorView();
                     QWidget* column = panel ? panel->column() : nullptr;
                     // Looks the field up by type and object name just as inspector-set does, so a
                     // script can set a field and check it under the same name.
                     auto* field = column ? column->findChild<InspectorFieldBase*>(name) : nullptr;
                     return field && field->isVisible() && field->text() == text;
                 },
                 3000);
         }},
        {"expect-overview-stat", "lines|characters|runtime|errors VALUE",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // The code overview's figures of the editor's current text.
             static const QStringList stats = {"lines", "characters", "runtime", "errors"};
             // The position in stats becomes a CodeOverviewView::Stat by a cast: "characters" is
             // at 1 and reads Stat(1). The words must therefore stand in the order of the
             // enumerators, and a change there needs the same change here. An unknown word gives
             // -1 and fails before the cast.
             const qsizetype which = stats.indexOf(argument.section(QLatin1Char(' '), 0, 0));
             const QString value = argument.section(QLatin1Char(' '), 1);
             if (which < 0) return fail(QStringLiteral("no such statistic"));
             wait([main, which, value] {
                 CodeOverviewView* overview = codeOverview(*main);
                 // isUpToDate is tested before the figure, so one left from an earlier text does
                 // not pass. VALUE is compared with the cell's text, not as a number.
                 return overview && overview->isUpToDate() &&
                        overview->statCell(CodeOverviewView::Stat(which)).value() == value;
             });
         }},
        {"expect-overview-section", "TITLE (shown)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             wait([main, argument] {
                 CodeOverviewView* overview = codeOverview(*main);
                 if (!overview || !overview->isUpToDate()) return false;
                 // isVisibleTo(overview) asks whether the header would be shown if the overview
                 // were. A section hidden within the overview does not count, while an overview
                 // that is itself out of sight makes no difference.
                 for (QLabel* header : overview->findChildren<QLabel*>(QStringLiteral("sectionHeader")))
                     if (header->text() == argument && header->isVisibleTo(overview)) return true;
                 return false;
             });
         }},
        {"runtime-vars", "on|off (the code overview's switch)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             const bool on = argument == QLatin1String("on");
             wait([main, on] {
                 CodeOverviewView* overview = codeOverview(*main);
                 if (!overview) return false;
                 // The click toggles, so it is made only when the switch stands the other way, and
                 // repeating the verb leaves the switch as asked. The state is read again
                 // afterwards; if the click has not taken effect, the next poll tries again.
                 if (overview->showRuntimeVars() != on) overview->runtimeToggle().click();
                 return overview->showRuntimeVars() == on;
             });
         }},
        {"expect-runtime-var", "NAME BADGE (a listed variable)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // A row of the overview's variable list, with the badge its type gets.
             const QString name = argument.section(QLatin1Char(' '), 0, 0);
             const QString badge = argument.section(QLatin1Char(' '), 1);
             wait([main, name, badge] {
                 CodeOverviewView* overview = codeOverview(*main);
                 if (!overview || !overview->runtimeList().isVisible()) return false;
                 const RuntimeVariablesModel& rows = overview->runtimeList().variables();
                 for (int row = 0; row < rows.rowCount(); ++row) {
                     // This index is a place in the model, not the driver's line counter of the
                     // same name. The first row with the name decides: if its badge differs, later
                     // rows are not looked at and the next poll starts over. The badge is worked
                     // out from the row's type name, not read from the painted list.
                     const QModelIndex index = rows.index(row);
                     if (index.data().toString() == name)
                         return variableTypeAbbreviation(
                                    index.data(RuntimeVariablesModel::TypeNameRole).toString()) == badge;
                 }
                 return false;
             });
         }},
        {"expect-form-label", "NAME PIXELS COLOR (a label of a running form)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const QString name = argument.section(QLatin1Char(' '), 0, 0);
             const int pixels = argument.section(QLatin1Char(' '), 1, 1).toInt();
             const QColor color(argument.section(QLatin1Char(' '), 2, 2));
             wait([name, pixels, color] {
                 const QLabel* label = runningFormChild<QLabel>(name);
                 // pixelSize is -1 for a font sized in points, so the label's font has to be set
                 // in pixels to match. The colours are compared with their alpha: a
                 // half-transparent black is not #000000.
                 return label && label->font().pixelSize() == pixels &&
                        label->palette().color(QPalette::WindowText) == color;
             });
         }},
        {"expect-form-button", "NAME X Y TEXT (a button of a running form, at X, Y of its window)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const QString name = argument.section(QLatin1Char(' '), 0, 0);
             const QPoint at(argument.section(QLatin1Char(' '), 1, 1).toInt(),
                             argument.section(QLatin1Char(' '), 2, 2).toInt());
             const QString text = argument.section(QLatin1Char(' '), 3);
             wait([name, at, text] {
                 // The first shown window that has a button of this name decides, even if the
                 // button is hidden or differs. The window itself is needed too, for mapTo, which
                 // gives the button's top left corner inside it however deeply the button is
                 // nested.
                 for (QWidget* top : QApplication::topLevelWidgets())
                     if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                         if (auto* button = top->findChild<QAbstractButton*>(name))
                             return button->isVisible() && button->text() == text &&
                                    button->mapTo(top, QPoint(0, 0)) == at;
                 return false;
             });
         }},
        {"expect-form-shape", "NAME WORD... (a shape of a running form: border:WIDTH, gradient, shadow)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
             wait([words] {
                 const FormShapeView* shape = runningFormChild<FormShapeView>(words.value(0));
                 if (!shape) return false;
                 bool shows = shape->isVisible();
                 // Each demand is joined with &=, so one that fails cannot be made good by a later
                 // word. For "box border:2 shadow", mid(7) cuts off "border:" and leaves 2 to
                 // compare with the width, and then the blur has to be above 0. With the name
                 // alone, only visibility counts.
                 for (const QString& word : words.mid(1)) {
                     if (word.startsWith(QLatin1String("border:")))
                         shows &= shape->borderColor && shape->borderWidth == word.mid(7).toDouble();
                     else if (word == QLatin1String("gradient"))
                         shows &= shape->gradientFrom && shape->gradientTo;
                     else if (word == QLatin1String("shadow"))
                         shows &= shape->shadowBlur > 0;
                 }
                 return shows;
             });
         }},
        {"expect-form-disabled", "NAME (a control of a running form)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait([name = argument] {
                 const QWidget* control = runningFormChild<QWidget>(name);
                 // isEnabled is also false for a control inside a disabled parent, so the cause
                 // may lie further up.
                 return control && control->isVisible() && !control->isEnabled();
             });
         }},
        {"expect-form-placeholder", "NAME TEXT (a field of a running form)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const QString name = argument.section(QLatin1Char(' '), 0, 0);
             const QString text = argument.section(QLatin1Char(' '), 1);
             wait([name, text] {
                 const QLineEdit* field = runningFormChild<QLineEdit>(name);
                 return field && field->isVisible() && field->placeholderText() == text;
             });
         }},
        {"click-form-button", "NAME (a button of a running form)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait([argument] {
                 // Unlike expect-form-button, this goes on to the next window when the button
                 // found is hidden. The click is the last thing done, as it may close the form or
                 // destroy the button; returning true then keeps it from being clicked again.
                 for (QWidget* top : QApplication::topLevelWidgets())
                     if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                         if (auto* button = top->findChild<QAbstractButton*>(argument);
                             button && button->isVisible()) {
                             button->click();
                             return true;
                         }
                 return false;
             });
         }},
        {"close-forms", "(every window but the main windows)",
         [this](const Call&) {
             // topLevelWidgets returns a list of its own, so windows that close during the loop do
             // not disturb it. Open dialogs are closed along with the forms. close() only asks: a
             // window can refuse in its close event.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (top->isWindow() && top->isVisible() && !qobject_cast<MainWindow*>(top)) top->close();
             ++index;
         }},
    };
}

} // namespace tolvarine
