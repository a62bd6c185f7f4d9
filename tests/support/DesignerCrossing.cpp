/*
 * Plays a plan of user actions (typed edits, designer writes, undo and redo, tab switches, saves)
 * on a real main window over a temporary project, and checks the result against a model of its
 * own. The model keeps for both files the texts of the undo history and the text expected on disk.
 * A step acts on the window, lets the event loop settle, moves the model as the action should have
 * moved the program, and then compares editor, designer and files with it. The first mismatch ends
 * the run and is returned with the step's index. Plans can be drawn from random choices, written
 * as one line of text, read back, and shortened by running them again with steps left out.
 */
#include "DesignerCrossing.h"

#include "app/MainWindow.h"
#include "app/TestInput.h"
#include "app/WindowRouter.h"
#include "ide/designer/FormEditorView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/state/AppState.h"
#include "ide/state/LaunchCoordinator.h"
#include "ide/state/LineEnds.h"
#include "language/syntax/Parser.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>

namespace tolvarine::testing {

namespace {

// The two files of the project, as a person wrote them (before their line ends are chosen): windows whose
// handlers set the window's and the controls' properties (one adds a control, one reads a control in an
// interpolated text), a setting in a block, a call continued on the next line, and a second window in the
// first file whose handler, after its statement, sets a control of the first window and its own control of
// the same name.
const char* const kMainText = R"(// Tips
Var win As Object = Form.Window("Tips", 400, 300)
win.BackgroundColor = Color.FromHex("#FFFFFF")
Var dark As Boolean = False
If dark Then
    win.BackgroundColor = Color.FromHex("#202020")
    win.GetControl("lblTitle").Text = "Dark"
End If
Function BtnGo_OnClick(sender As Object, event As Object)
    win.BackgroundColor = Color.FromHex("#000000")
    win.GetControl("lblTitle").Text = $"Tip: {win.GetControl("txtAmount").Text} %"
    win.Resizable = False
End Function
Function BtnHint_OnClick(sender As Object, event As Object)
    win.AddLabel("lblHint", 20, 140, {"Text": "Hint"})
End Function
win.AddLabel("lblTitle", 20, 20, {"Text": "Tip Calculator"})
win.AddButton("btnGo", 20, 60, {"Text": "Go", "OnClick": BtnGo_OnClick})
win.AddTextField("txtAmount", 20, 100, _
    {"Placeholder": "Amount"})
Var about As Object = Form.Window("About", 200, 100)
about.AddLabel("lblAbout", 10, 10, {"Text": "About"})
about.AddLabel("lblTitle", 10, 40, {"Text": "About"})
Sub Footer_OnClick(sender As Object, event As Object)
    win.GetControl("lblTitle").Text = "Footer"
    about.GetControl("lblTitle").Text = "Footer"
End Sub
win.Show()
)";
const char* const kOtherText = R"(Var quiz As Object = Form.Window("Quiz", 300, 200)
Sub Check_OnClick(sender As Object, event As Object)
    quiz.Title = "Checked"
    quiz.GetControl("chkDone").Value = True
End Sub
quiz.AddCheckBox("chkDone", 10, 10, {"Text": "Done"})
quiz.AddButton("btnCheck", 10, 40, {"OnClick": Check_OnClick})
quiz.Show()
)";

// What a typed step puts at the start of a line (or, for the last, takes away: the whole line).
const std::array<const char*, 6> kTypedEdits = {
    "// a note\n",
    "Print \"typed\"\n",
    "Print (1 +\n",
    "win.Title = \"Typed\"\n",
    "    Print \"in a body\"\n",
    nullptr,
};
// The number of an "add" step is taken modulo the size, so "add 5" adds the kind at index 1, a
// button. Adding or reordering entries changes what saved plans do.
const std::array<FormControlType, 4> kAddedKinds = {FormControlType::Label, FormControlType::Button,
                                                    FormControlType::CheckBox, FormControlType::TextField};
// Has to equal the number of cases in the "row" switch of designed(), the default included:
// makePlan draws the row below this bound and designed() takes the row modulo it.
constexpr int kRows = 6;

// The names stand before the colon in a plan's text. describe writes them and planFromText looks
// them up, so a name must hold no colon and a renamed one makes saved plans unreadable.
const std::array<std::pair<LineEndKind, const char*>, 5> kEndNames = {{{LineEndKind::lf, "lf"},
                                                                       {LineEndKind::crlf, "crlf"},
                                                                       {LineEndKind::cr, "cr"},
                                                                       {LineEndKind::bomLf, "bom-lf"},
                                                                       {LineEndKind::bomCrlf, "bom-crlf"}}};

// The plain and the marked kind of a line end share a result here; lf and bomLf take the default.
// The mark is added apart, in onDisk.
QString lineEnd(LineEndKind kind) {
    switch (kind) {
    case LineEndKind::crlf:
    case LineEndKind::bomCrlf:
        return QStringLiteral("\r\n");
    case LineEndKind::cr:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

bool hasMark(LineEndKind kind) {
    return kind == LineEndKind::bomLf || kind == LineEndKind::bomCrlf;
}

// The byte order mark exists in the bytes alone: the model's texts leave it out, so a text from
// the editor can be compared with them directly.
QByteArray onDisk(const QString& text, LineEndKind kind) {
    return (hasMark(kind) ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

// The parsed program is thrown away; what counts is whether the parser throws.
bool parses(const QString& text) {
    try {
        Parser::parseSource(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The bodies of the text's Function and Sub handlers and of its If blocks, each as it closes.
std::vector<QString> handlerBodies(const QString& text) {
    // Works on trimmed lines with a stack of open bodies. The lines that open or close a body
    // belong to none, and an inner block comes out before the handler around it.
    std::vector<QString> bodies;
    const QStringList lines = asDocumentHolds(text).split(QLatin1Char('\n'));
    std::vector<QString> open;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Function ")) || trimmed.startsWith(QLatin1String("Sub ")) ||
            (trimmed.startsWith(QLatin1String("If ")) && trimmed.endsWith(QLatin1String(" Then")))) {
            open.emplace_back();
        } else if (trimmed == QLatin1String("End Function") || trimmed == QLatin1String("End Sub") ||
                   trimmed == QLatin1String("End If")) {
            // A typed step may have deleted the opening line, so an end with nothing open is
            // skipped.
            if (!open.empty()) {
                bodies.push_back(open.back());
                open.pop_back();
            }
        } else {
            // A line inside an If inside a Function goes into both bodies, so a change to it shows
            // in either.
            for (QString& body : open)
                body += line + QLatin1Char('\n');
        }
    }
    // Bodies still open at the end of the text are left out, as their extent is unknown.
    return bodies;
}

// Whether every If block, Function and Sub of the text has its end.
bool closesWhatItOpens(const QString& text) {
    int open = 0;
    for (const QString& line : asDocumentHolds(text).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Function ")) || trimmed.startsWith(QLatin1String("Sub ")) ||
            (trimmed.startsWith(QLatin1String("If ")) && trimmed.endsWith(QLatin1String(" Then"))))
            ++open;
        else if (trimmed == QLatin1String("End Function") || trimmed == QLatin1String("End Sub") ||
                 trimmed == QLatin1String("End If"))
            --open;
        // Catches an end that comes before its opening: "End If" followed by "If dark Then" would
        // otherwise count back to 0 and pass.
        if (open < 0) return false;
    }
    return open == 0;
}

// The names of the controls whose Add call on `var` a "_" continues with the whole of its dictionary on
// the next line.
std::vector<QString> continuedControls(const QString& text, const QString& var) {
    // %1 is the window's variable. The break after the underscore may be any of the three line
    // ends, and the dictionary must close on that next line with no braces nested in it. \d+ takes
    // no sign, so a call with a negative coordinate is not looked for.
    static const QString pattern =
        QStringLiteral(R"re(\b%1\.Add\w+\("(\w+)", \d+, \d+, _\r?[\n\r][ \t]*\{[^\n\r{}]*\}\))re");
    std::vector<QString> names;
    const QRegularExpression call(pattern.arg(QRegularExpression::escape(var)));
    for (auto it = call.globalMatch(text); it.hasNext();)
        names.push_back(it.next().captured(1));
    return names;
}

// One file's two histories as the user sees them: the texts of the editor's undo history, each marked
// when the designer wrote it, and what the file on disk holds.
struct FileModel {
    QString path;
    std::vector<std::pair<QString, bool>> history; // text, written by the designer
    // Index of the text the editor should show now; entries after it are the steps that Redo can
    // take. It must stay below history.size(), which holds because go() puts in the first text
    // before anything reads it.
    std::size_t at = 0;
    // Kept apart from the history, since typing moves the text without writing it. Held without
    // the byte order mark; onDisk gives the bytes to expect.
    QString disk;
    const QString& text() const { return history[at].first; }
    // Drops the steps that could still be redone, as an edit after an undo does. With four texts
    // and at = 1, the last two go, the new text becomes the third, and at is 2.
    void push(const QString& text, bool designer) {
        history.resize(at + 1);
        history.emplace_back(text, designer);
        ++at;
    }
};

// One run of one plan, with its own folder, project and window. An object is meant for a single
// call of go().
class Run {
public:
    // Keeps a reference to the plan, which must outlive the run.
    Run(const CrossingPlan& plan, bool checkHandlers) : plan(plan), checkHandlers(checkHandlers) {}

    // The files have to be on disk before the window opens the project. A failure in this setup
    // returns at once, with the step index left as the outcome has it.
    CrossingOutcome go() {
        if (!folder.isValid()) return fail("no temporary folder");
        const QString project = folder.filePath(QStringLiteral("Crossing.tolvarine"));
        QDir().mkpath(project);
        for (const auto& [name, text] :
             {std::pair{"Main.code", kMainText}, std::pair{"Other.code", kOtherText}}) {
            FileModel file;
            file.path = project + QLatin1Char('/') + QLatin1String(name);
            QString own = QString::fromUtf8(text);
            // The texts above are written with plain line feeds; here they take the plan's line
            // end, and the model starts from the same text that goes to disk.
            own.replace(QLatin1Char('\n'), lineEnd(plan.ends));
            QFile out(file.path);
            if (!out.open(QIODevice::WriteOnly) || out.write(onDisk(own, plan.ends)) < 0)
                return fail("cannot write the files");
            out.close();
            // The flag of this first entry is not read: undo looks at the flag of the entry it
            // leaves, redo at that of the entry it reaches, and neither can be entry 0.
            file.history.emplace_back(own, false);
            file.disk = own;
            files.emplace(QString::fromUtf8(name), std::move(file));
        }
        launch = std::make_unique<LaunchCoordinator>();
        router = std::make_unique<WindowRouter>(*launch);
        window = router->openMain(project);
        if (!window) return fail("no main window");
        // Both files get a tab because a "switch" step looks for the other file among the open
        // tabs.
        state().openFileNamed(QStringLiteral("Other.code"));
        state().openFileNamed(QStringLiteral("Main.code"));
        settle();
        CrossingOutcome outcome;
        for (std::size_t i = 0; i < plan.steps.size() && !outcome.failed(); ++i) {
            outcome = step(plan.steps[i]);
            // Set after every step, so on a failure it is the index of the failing one, where
            // shortenCrossing cuts the plan.
            outcome.step = i;
        }
        // The window goes first; the router and the launch coordinator it was opened through are
        // members and live until this object ends.
        delete window;
        return outcome;
    }

private:
    AppState& state() const { return window->state(); }
    // The file of the active tab (the current file's name is the page's while a page is shown).
    FileModel& current() {
        for (const EditorTab& tab : state().openTabs())
            if (tab.id == state().activeTabId()) return files.at(tab.fileName);
        // Reached when no open tab has the active id. files.at throws for a name that is neither
        // of the two files.
        return files.at(state().editor().currentFileName());
    }
    bool pageShown() const {
        return state().editor().editorMode() == EditorMode::styleEditor ||
               state().editor().editorMode() == EditorMode::projectSettings;
    }
    // As a click on the active tab, which leaves the page for the tab's code (writing the tab's unsaved
    // edits, as leaving a tab does).
    void backToTab() {
        // The model and the modified flags are read before the switch, since the switch itself may
        // write the edits and change the flags.
        FileModel& file = current();
        bool modified = state().editor().isModified();
        for (const EditorTab& tab : state().openTabs())
            if (tab.id == state().activeTabId()) {
                modified = modified || tab.isModified;
                // Passes a copy and then leaves the loop, so nothing here relies on the list of
                // tabs staying as it is during the call.
                state().switchToTab(EditorTab(tab));
                break;
            }
        settle();
        // With nothing unsaved the expected disk text stays, and check() would then notice a write
        // that should not have happened.
        if (modified) file.disk = file.text();
    }
    // As a click on the project's "Styles.style" or its project file in the navigator.
    void showPage(bool styles) {
        const QString name = styles ? QStringLiteral("Styles.style") : QStringLiteral("Tolvarine.project");
        for (const ProjectFileItem& item : state().project().projectFiles())
            if (item.name == name) {
                state().openProjectItem(ProjectFileItem(item));
                break;
            }
        settle();
    }
    // Ctrl+Z (Ctrl+Shift+Z) as the window system delivers it, then Edit > Undo (Redo) from the menu bar.
    void keyAndMenu(bool undo) {
        const Qt::KeyboardModifiers modifiers =
            undo ? Qt::ControlModifier : Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
        // The window's shortcuts take keys while it is the active window.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
        input::pressKey(*window, Qt::Key_Z, modifiers, QString());
        settle();
        const QString title = undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
        for (QAction* menu : window->menuBar()->actions())
            if (menu->menu() && menu->text() == QLatin1String("Edit")) {
                // The menu is not really popped up, so its signals are sent by hand: whatever the
                // window does as the menu opens, such as greying items, has run before isEnabled
                // is asked.
                Q_EMIT menu->menu()->aboutToShow();
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == title && item->isEnabled()) item->trigger();
                Q_EMIT menu->menu()->aboutToHide();
            }
        settle();
    }
    // handlerOnly marks the failures of the body comparison in designed(), which shortenCrossing
    // keeps apart from the rest. The step index is filled in by go().
    static CrossingOutcome fail(const std::string& why, bool handlerOnly = false) {
        CrossingOutcome outcome;
        outcome.failure = why;
        outcome.handlerBodiesOnly = handlerOnly;
        return outcome;
    }
    // Lets the event loop end the user action: its step of the history closes, later writes run.
    static void settle() {
        // Several rounds, because handling one event can post another.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    FormEditorView* designer() const { return qobject_cast<FormEditorView*>(window->editorAreaContent()); }
    // As the tab bar's Form button or menu: false, and nothing done, when the text holds no window
    // (the tab bar then offers neither).
    bool toForm(std::optional<std::int64_t> index = std::nullopt) {
        // Without an index a designer already on screen keeps the window it shows; with one, the
        // window is chosen anew even then.
        if (state().editor().editorMode() == EditorMode::form && !index) return true;
        const std::int64_t count = std::int64_t(state().formMenuCaptions().size());
        // Also keeps the modulo below from dividing by zero. With two windows, index 3 chooses the
        // second one.
        if (count == 0) return false;
        state().chooseForm(index.value_or(0) % count);
        state().editor().setEditorMode(EditorMode::form);
        settle();
        return true;
    }
    // Reads the current form without testing it, so call it after toForm() has returned true. The
    // pick wraps around: 7 among three controls gives index 1. A form without controls gives null,
    // and a step that needs a control then writes nothing.
    std::shared_ptr<FormControl> control(int pick) const {
        const auto& controls = state().currentForm()->controls;
        if (controls.empty()) return nullptr;
        return controls[std::size_t(pick) % controls.size()];
    }

    // A step is a verb and up to three numbers. A verb not known here falls through to designed(),
    // which may bring up the designer but writes nothing.
    CrossingOutcome step(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::vector<int> n;
        for (int value = 0; words >> value;)
            n.push_back(value);
        // Missing numbers count as 0 and extra ones are dropped, so n[0] to n[2] can be read
        // without a test: "drag 2 -5" gives 2, -5, 0.
        n.resize(3, 0);
        // Handled before the return to the tab, so that one page can be opened straight from the
        // other.
        if (verb == "styles" || verb == "settings") {
            showPage(verb == "styles");
            return check();
        }
        // Undo, redo and save are also tried with a page on screen; the other steps need the tab's
        // text. The file name is read after this, because while a page is shown it is the page's.
        if (pageShown() && verb != "undo" && verb != "redo" && verb != "save") backToTab();
        const QString name = state().editor().currentFileName();
        if (verb == "type") return typed(n[0], n[1]);
        if (verb == "code") {
            state().editor().setEditorMode(EditorMode::code);
            settle();
            return check();
        }
        if (verb == "form") {
            toForm(n[0]);
            return check();
        }
        if (verb == "undo" || verb == "redo") return history(verb == "undo");
        if (verb == "switch") {
            // Taken before the switch, after which current() is the other file.
            FileModel& left = current();
            bool modified = state().editor().isModified();
            for (const EditorTab& tab : state().openTabs())
                if (tab.id == state().activeTabId()) modified = modified || tab.isModified;
            const QString other = name == QLatin1String("Main.code") ? QStringLiteral("Other.code")
                                                                     : QStringLiteral("Main.code");
            for (const EditorTab& tab : state().openTabs())
                if (tab.fileName == other) state().switchToTab(tab);
            settle();
            // Leaving a tab writes its unsaved edits; an unmodified file must keep the bytes it
            // had.
            if (modified) left.disk = left.text();
            return check();
        }
        if (verb == "save") {
            // Saves as Run does before it starts: every tab, a page shown or not.
            state().saveAllTabs();
            for (auto& [fileName, model] : files)
                for (const EditorTab& tab : state().openTabs())
                    if (tab.fileName == fileName) model.disk = model.text();
            return check();
        }
        if (verb == "roundtrip") return roundTrip();
        return designed(verb, n);
    }

    // Puts the text at the start of the chosen line, or removes the line. The line number wraps
    // around: 13 in a document of ten lines means the fourth line.
    CrossingOutcome typed(int edit, int lineNumber) {
        if (state().editor().editorMode() != EditorMode::code) {
            state().editor().setEditorMode(EditorMode::code);
            settle();
        }
        TolvarineEditorView& editor = window->editor();
        QTextDocument* document = editor.document();
        const QString before = state().editor().currentFileContent();
        QTextCursor cursor(document->findBlockByNumber(lineNumber % std::max(1, document->blockCount())));
        // One step of the history, as a paste is.
        cursor.beginEditBlock();
        const char* text = kTypedEdits[std::size_t(edit) % kTypedEdits.size()];
        if (text) {
            cursor.insertText(QString::fromUtf8(text));
        } else {
            // On the last line there is no next block to move to, so nothing is selected or
            // removed and the history gets no step.
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
        settle();
        // The disk text is left alone: typing by itself writes nothing until a save, a change of
        // tab or a designer write.
        if (state().editor().currentFileContent() != before)
            current().push(state().editor().currentFileContent(), false);
        return check();
    }

    // Carries out one write of the designer, by its view or by the code writer, and then judges
    // the text it left. Where the text holds no window, nothing is done but the usual check.
    CrossingOutcome designed(const std::string& verb, const std::vector<int>& n) {
        if (!toForm()) return check();
        FormEditorView* view = designer();
        if (!view) return fail("the designer is not shown");
        const QString before = state().editor().currentFileContent();
        FormCodeWriter writer = state().formWriter();
        const auto target = control(n[0]);
        const QString var = QString::fromStdString(state().currentForm()->sourceVarName.value_or(""));
        std::optional<std::pair<std::string, std::string>> renamed;
        if (verb == "add") {
            view->addControlFromPalette(kAddedKinds[std::size_t(n[0]) % kAddedKinds.size()]);
        } else if (verb == "drag" && target) {
            // The numbers are offsets from the control's present place: "drag 1 -40 10" moves a
            // control at 20, 60 to -20, 70.
            writer.updateControlPosition(*target, std::int64_t(target->x) + n[1],
                                         std::int64_t(target->y) + n[2]);
        } else if (verb == "resize" && target) {
            writer.updateControlGeometry(*target, std::int64_t(target->x), std::int64_t(target->y),
                                         std::int64_t(target->width) + n[1],
                                         std::int64_t(target->height) + n[2]);
        } else if (verb == "rename" && target) {
            // The counter gives every rename of the run a new name, so two controls are not
            // renamed alike.
            const std::string fresh = "renamed" + std::to_string(++renames);
            // The old name is copied before the write, which may change the control it is read
            // from.
            renamed.emplace(target->name, fresh);
            writer.renameControlCode(*target, fresh);
        } else if (verb == "delete" && target) {
            view->selectControl(target);
            view->deleteSelectedControl();
        } else if (verb == "row") {
            // n[0] chooses the property and n[1] its value; for text and Enabled, n[1] chooses the
            // control as well. "row 3 5" gives the control that pick 5 lands on the text "Row text
            // 5".
            switch (n[0] % kRows) {
            case 0:
                writer.updateFormTitle("Row " + std::to_string(n[1]));
                break;
            case 1:
                writer.setFormBackgroundColor("BackgroundColor", n[1] % 2 ? "#336699" : "#FFEEDD");
                break;
            case 2:
                writer.setFormBoolProperty("Resizable", n[1] % 2 == 0);
                break;
            case 3:
                if (const auto row = control(n[1]))
                    writer.updateControlText(*row, "Row text " + std::to_string(n[1]));
                break;
            case 4:
                if (const auto row = control(n[1]))
                    writer.setControlBoolProperty(*row, "Enabled", n[1] % 2 == 0);
                break;
            default:
                writer.updateFormSize(300 + n[1] % 100, 200 + n[1] % 50);
                break;
            }
        }
        settle();
        const QString after = state().editor().currentFileContent();
        // A designer write goes to disk at once, together with any typed edits not yet saved, so
        // history and disk text move together. A write that changes nothing adds no step.
        if (after != before) {
            current().push(after, true);
            current().disk = after;
        }
        // A text that a typed step had already broken may stay broken.
        if (parses(before) && !parses(after))
            return fail("a designer write made a text that parsed one that does not");
        CrossingOutcome checked = check();
        if (checked.failed() || !checkHandlers) return checked;
        // A rename reaches every GetControl of the control on its window's variable, and only those.
        auto getControl = [&](const std::string& name) {
            // The closing quote belongs to the search, so "renamed1" is not found inside
            // "renamed10"; the variable in front keeps the other window's control of the same name
            // out.
            return var + QStringLiteral(".GetControl(\"") + QString::fromStdString(name) + QLatin1Char('"');
        };
        // Asked only when the text changed, since a rename that was not carried out rightly leaves
        // the old name.
        if (renamed && after != before && after.contains(getControl(renamed->first)))
            return fail("a rename left a GetControl of the old name");
        // Every handler and block the write kept has the body it had (the name of a renamed control changed
        // in it).
        std::vector<QString> was = handlerBodies(before);
        if (renamed)
            for (QString& body : was)
                body.replace(getControl(renamed->first), getControl(renamed->second));
        // Looks for the new bodies among the old ones and not the reverse, so a handler that went
        // away is accepted while a body that was not there before is a failure.
        for (const QString& body : handlerBodies(after))
            if (std::find(was.begin(), was.end(), body) == was.end())
                return fail("a designer write changed a handler's body to:\n" + body.toStdString(), true);
        return checked;
    }

    CrossingOutcome history(bool undo) {
        if (pageShown()) {
            // A page on screen: nothing of the document out of sight changes, and nothing is offered.
            if (undo ? window->canUndo() : window->canRedo())
                return fail(std::string(undo ? "Undo" : "Redo") +
                            " is offered on a page with no step of its own");
            keyAndMenu(undo);
            return check();
        }
        FileModel& file = current();
        const bool designing = state().editor().editorMode() == EditorMode::form;
        // In the designer a step counts only if the designer wrote it. With the texts start,
        // typed, designed and at = 2, the designer can undo once to at = 1; there the typed step
        // blocks it, though the code editor could still undo. Redo looks at the entry ahead in the
        // same way.
        const bool possible =
            undo ? file.at > 0 && (!designing || file.history[file.at].second)
                 : file.at + 1 < file.history.size() && (!designing || file.history[file.at + 1].second);
        if ((undo ? window->canUndo() : window->canRedo()) != possible)
            return fail(std::string(undo ? "Undo" : "Redo") + (possible
                                                                   ? " is greyed but has a step to take"
                                                                   : " is offered with no step to take"));
        // The length before the step, so that only output the step adds is searched for the
        // message below.
        const qsizetype console = state().program().consoleOutput().size();
        // Called even when no step is possible; check() then shows that nothing moved.
        if (undo)
            window->undo();
        else
            window->redo();
        settle();
        if (possible) {
            file.at += undo ? -1 : 1;
            // In the designer, undo and redo also write the text they bring back; in the code
            // editor the file waits for a save.
            if (designing) file.disk = file.text();
        }
        // Undo may bring back a text that does not parse, but the console must then say so.
        if (designing && possible && !parses(file.text()) &&
            !state().program().consoleOutput().mid(console).contains(
                QLatin1String("was saved with an error")))
            return fail("the designer saved a text that does not parse without a word");
        return check();
    }

    // Every step undone, then every one redone: the same text; on disk, in the designer, the bytes of
    // that text (its steps write what they bring back), in the code the bytes that were there.
    CrossingOutcome roundTrip() {
        const QString before = state().editor().currentFileContent();
        int steps = 0;
        // The bound ends the loop should Undo stay on offer. In the designer the loop stops at the
        // first typed step.
        for (; steps < 200 && window->canUndo(); ++steps) {
            window->undo();
            settle();
        }
        // Redoes exactly as many steps as were undone, so steps that were ahead beforehand stay
        // ahead and the model's index need not move.
        for (int i = 0; i < steps; ++i) {
            if (!window->canRedo())
                return fail("Redo stopped after " + std::to_string(i) + " of " + std::to_string(steps));
            window->redo();
            settle();
        }
        if (state().editor().currentFileContent() != before)
            return fail("undoing and redoing every step gave another text");
        if (steps > 0 && state().editor().editorMode() == EditorMode::form) current().disk = before;
        return check();
    }

    // The designer shows what runs as the window opens: no control an Add call in a handler adds, no
    // colour a block sets, and each control whose call a "_" continues.
    CrossingOutcome checkDesign() {
        // An empty outcome means there is nothing to object to; outside the designer there is
        // nothing to look at.
        if (state().editor().editorMode() != EditorMode::form) return {};
        const auto form = state().currentForm();
        if (!form || !form->sourceVarName) return {};
        const QString text = state().editor().currentFileContent();
        // While the handler and the block stand whole (typing may take a line of them away).
        static const QRegularExpression handler(QStringLiteral(
            R"re(Function BtnHint_OnClick\([^\r\n]*\)(?:\r\n|\r|\n)[ \t]*win\.AddLabel\("lblHint"[^\r\n]*(?:\r\n|\r|\n)[ \t]*End Function)re"));
        static const QRegularExpression block(QStringLiteral(
            R"re(If dark Then(?:\r\n|\r|\n)[ \t]*win\.BackgroundColor = Color\.FromHex\("#202020"\)(?:\r\n|\r|\n)[^\r\n]*(?:\r\n|\r|\n)End If)re"));
        // Both patterns repeat lines of kMainText, and a text they do not match skips its check
        // without notice. Change them together with that text.
        if (*form->sourceVarName == "win") {
            if (handler.match(text).hasMatch() && form->control("lblHint"))
                return fail("the designer shows a control that a handler adds");
            if (block.match(text).hasMatch() && form->backgroundColor == "#202020")
                return fail("the designer shows a colour that a block sets");
        }
        // A text that does not read as a program, or whose If, Function or Sub a typed step left open, may
        // hold the call in a body or block that runs on to its end.
        if (!parses(text) || !closesWhatItOpens(text)) return {};
        for (const QString& name : continuedControls(text, QString::fromStdString(*form->sourceVarName)))
            if (!form->control(name.toStdString()))
                return fail("the designer leaves out " + name.toStdString() +
                            ", whose call goes on a line, of:\n" + text.toStdString());
        return {};
    }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Runs after the steps. Pending writes are flushed first, as the files are compared byte for
    // byte. Both files are read each time, so a write that lands in the file out of sight is found
    // too.
    CrossingOutcome check() {
        state().flushFileWrites();
        const FileModel& file = current();
        if (CrossingOutcome designed = checkDesign(); designed.failed()) return designed;
        if (state().editor().currentFileContent() != file.text())
            return fail("the editor's text is not the one its history holds:\n" +
                        state().editor().currentFileContent().toStdString() + "\n--- expected\n" +
                        file.text().toStdString());
        if (window->editor().toPlainText() != asDocumentHolds(file.text()))
            return fail("the editor shows another text than the state");
        for (const auto& [name, model] : files) {
            const QByteArray disk = bytesOf(model.path);
            if (disk != onDisk(model.disk, plan.ends))
                return fail(name.toStdString() + " on disk is not the text last saved or written:\n" +
                            disk.toStdString() + "\n--- expected\n" + model.disk.toStdString());
            // The comparison above cannot find wrong line ends by itself, because the model takes
            // its later texts from the editor. With CRLF, three lines give six characters, 6 / 2 =
            // 3 repeats, and match; one stray line feed makes seven, still three repeats, and
            // fails.
            const QString end = lineEnd(plan.ends);
            QString ends;
            for (const char c : disk)
                if (c == '\r' || c == '\n') ends += QLatin1Char(c);
            if (ends != end.repeated(ends.size() / std::max<qsizetype>(1, end.size())))
                return fail(name.toStdString() + " on disk has other line ends");
        }
        return {};
    }

    const CrossingPlan& plan;
    const bool checkHandlers;
    // Declared before the router and the launch coordinator, so the folder is deleted after both
    // are gone.
    QTemporaryDir folder;
    std::map<QString, FileModel> files;
    std::unique_ptr<LaunchCoordinator> launch;
    // Made from *launch, and declared after it so that it is destroyed first.
    std::unique_ptr<WindowRouter> router;
    MainWindow* window = nullptr;
    int renames = 0;
};

} // namespace

// Gives a line such as "crlf: type 0 3; undo", which planFromText reads back.
std::string describe(const CrossingPlan& plan) {
    std::string out;
    for (const auto& [kind, name] : kEndNames)
        if (kind == plan.ends) out = name;
    out += ":";
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        out += (i ? "; " : " ") + plan.steps[i];
    return out;
}

// Gives nothing for a missing colon or an unknown line end. The steps themselves are not checked.
std::optional<CrossingPlan> planFromText(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    CrossingPlan plan;
    bool known = false;
    for (const auto& [kind, name] : kEndNames)
        if (text.substr(0, colon) == name) {
            plan.ends = kind;
            known = true;
        }
    if (!known) return std::nullopt;
    std::string rest(text.substr(colon + 1));
    std::istringstream steps(rest);
    for (std::string step; std::getline(steps, step, ';');) {
        // Spaces around a step are cut and empty steps skipped: "lf: undo;; save " gives "undo"
        // and "save".
        const auto first = step.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        plan.steps.push_back(step.substr(first, step.find_last_not_of(' ') - first + 1));
    }
    return plan;
}

CrossingPlan makePlan(ProgramChoices& choices, int steps) {
    CrossingPlan plan;
    plan.ends = kEndNames[choices.below(unsigned(kEndNames.size()))].first;
    auto number = [&](unsigned n) { return std::to_string(choices.below(n)); };
    // Offsets from -40 to 40, for "drag" and "resize".
    auto signedNumber = [&] { return std::to_string(int(choices.below(81)) - 40); };
    for (int i = 0; i < steps; ++i) {
        // Typing and undo take two of the sixteen numbers, the other cases one. The numbers drawn
        // for controls and lines may exceed what the text holds at that moment, since the steps
        // wrap them around.
        switch (choices.below(16)) {
        case 0:
        case 1:
            plan.steps.push_back("type " + number(6) + " " + number(16));
            break;
        case 2:
            plan.steps.push_back("add " + number(4));
            break;
        case 3:
            plan.steps.push_back("drag " + number(8) + " " + signedNumber() + " " + signedNumber());
            break;
        case 4:
            plan.steps.push_back("resize " + number(8) + " " + signedNumber() + " " + signedNumber());
            break;
        case 5:
            plan.steps.push_back("rename " + number(8));
            break;
        case 6:
            plan.steps.push_back("delete " + number(8));
            break;
        case 7:
            plan.steps.push_back("row " + number(kRows) + " " + number(8));
            break;
        case 8:
        case 9:
            plan.steps.push_back("undo");
            break;
        case 10:
            plan.steps.push_back("redo");
            break;
        case 11:
            plan.steps.push_back("code");
            break;
        case 12:
            plan.steps.push_back("form " + number(2));
            break;
        case 13:
            plan.steps.push_back("switch");
            break;
        case 14:
            // Three times in four a save; the rest is split between the two pages.
            plan.steps.push_back(choices.below(4) ? "save" : choices.below(2) ? "styles" : "settings");
            break;
        default:
            plan.steps.push_back("roundtrip");
            break;
        }
    }
    return plan;
}

// Every call builds a new project and window, so runs do not affect one another. handlerBodies
// turns on the checks of renames and handler bodies after designer writes.
CrossingOutcome runCrossing(const CrossingPlan& plan, bool handlerBodies) {
    return Run(plan, handlerBodies).go();
}

CrossingPlan shortenCrossing(const CrossingPlan& plan, const CrossingOutcome& outcome, bool handlerBodies) {
    CrossingPlan shortest = plan;
    // Steps after the failing one had no part in it: a failure at index 6 keeps seven steps.
    shortest.steps.resize(std::min(plan.steps.size(), outcome.step + 1));
    // Each step left out in turn, from the end, while the plan still fails alike.
    for (std::size_t i = shortest.steps.size(); i-- > 0;) {
        CrossingPlan shorter = shortest;
        shorter.steps.erase(shorter.steps.begin() + std::ptrdiff_t(i));
        const CrossingOutcome again = runCrossing(shorter, handlerBodies);
        // A failure of the other sort does not count, so a plan for a changed handler body does
        // not turn into one for something else. The message itself may differ.
        if (again.failed() && again.handlerBodiesOnly == outcome.handlerBodiesOnly) {
            shortest = std::move(shorter);
            shortest.steps.resize(std::min(shortest.steps.size(), again.step + 1));
            // The shorter plan may fail earlier and lose its tail. If leaving out step 5 makes it
            // fail at index 2, three steps remain, i becomes 3, and the loop goes on with step 2.
            i = std::min(i, shortest.steps.size());
        }
    }
    return shortest;
}

} // namespace tolvarine::testing
