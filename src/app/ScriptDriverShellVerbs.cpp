// The test driver's verbs for the main window: menus, panels, real input, files and a benchmark's figures.
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "app/ScriptDriver.h"
#include "app/TabBarView.h"
#include "app/TestInput.h"
#include "assistant/ClaudeChatView.h"
#include "assistant/MessageBubble.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/ListEntriesView.h"
#include "ide/state/AppState.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace tolvarine {

namespace {

// The CPU time of the calling thread (the GUI thread's own, without the pool's).
double threadCpuMilliseconds() {
    // This clock counts time in which the calling thread itself ran, so waiting in the event loop
    // adds nothing. Two readings can be subtracted only if both came from the same thread, as
    // reset-figures and figures do.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts are brought to milliseconds: 1 s and 500,000,000 ns give 1000 + 500 = 1500.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
double memoryMegabytes(const char* field) {
    // Answers -1 both when the file can't be opened and when no row begins with `field`, so a
    // caller must test for a negative value before comparing it with a limit.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A row reads like "VmRSS:   204800 kB". The part after the colon is trimmed and cut at the
    // space, and 204800 / 1024 gives 200 megabytes.
    for (const QByteArray& row : status.readAll().split('\n'))
        if (row.startsWith(field))
            return row.mid(row.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// While a modal dialog is open it takes the input, so press and keys activate this widget first
// and then ask focusedOr where the keys go. Activating the main window beneath a dialog would send
// them to the wrong place.
QWidget* modalOr(MainWindow& main) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : &main;
}

// Where keys go: the window of the focused widget, else the main window.
QWidget& focusedOr(MainWindow& main) {
    // Asked after the right window was activated, because activation can move the focus. With no
    // focus at all, the main window itself takes the keys.
    QWidget* focus = QApplication::focusWidget();
    return focus ? *focus : main;
}

// As a person scrolls to what they mean to point at: the scroll areas around it show it.
void scrollIntoView(QWidget& widget) {
    // Goes from the innermost scroll area outwards, so that an outer area is moved according to
    // where the inner one has already brought the widget. The margins of 0 scroll no further than
    // needed.
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(&widget, 0, 0);
}

// A widget and a point in it from a target's words (see kTargets in ScriptDriver.cpp), or none while it is
// not shown.
std::optional<std::pair<QWidget*, QPointF>> findTarget(MainWindow& main, const QString& where) {
    // The kind is what stands before the first colon and `rest` is everything after it, so further
    // colons stay in `rest`. The point returned is in the coordinates of the returned widget,
    // which may be a viewport. An unknown kind falls through to the last line and gives none.
    const QString kind = where.section(QLatin1Char(':'), 0, 0);
    const QString rest = where.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("canvas")) {
        auto* designer = qobject_cast<FormEditorView*>(main.editorAreaContent());
        if (!designer || !designer->isVisible() || !designer->form()) return std::nullopt;
        DesignCanvas& canvas = designer->canvas();
        // Four points in from the bottom right corner of the form's content. This is tested before
        // control names, so a control called "empty" can't be reached by its bare name, though
        // "empty@top" still finds it.
        if (rest == QLatin1String("empty")) {
            const QRectF content = canvas.frames().content;
            return std::pair<QWidget*, QPointF>(&canvas, content.bottomRight() - QPointF(4, 4));
        }
        // A control's name, then at most one suffix: @HANDLE (group 2), !BADGE (group 3) or +X,Y
        // (groups 4 and 5). "box@left" fills groups 1 and 2, and "box+10,-5" fills 1, 4 and 5.
        // Exactly one branch below runs for a suffix, and a bare name keeps the centre of the
        // cell.
        static const QRegularExpression shape(
            QStringLiteral(R"(^(\w+)(?:@(\w+)|!(\w+)|\+(-?[\d.]+),(-?[\d.]+))?$)"));
        const QRegularExpressionMatch m = shape.match(rest);
        if (!m.hasMatch()) return std::nullopt;
        // The form is asked again at each call, so a control that a former step is still creating
        // is found on a later try. A missing control and a null cell both count as not shown.
        const auto control = designer->form()->control(m.captured(1).toStdString());
        if (!control) return std::nullopt;
        const QRectF cell = canvas.cellRect(*control);
        if (cell.isNull()) return std::nullopt;
        QPointF at = cell.center();
        if (m.capturedLength(2)) {
            // The two lists are paired by position and must be kept in the same order: "left" is
            // at 3, and handles[3] is {0, 0.5}, no way across and half the way down. A name added
            // to one needs its partner at the same place in the other.
            static const QStringList names = {"topLeft", "top",        "topRight", "left",
                                              "right",   "bottomLeft", "bottom",   "bottomRight"};
            static const designer::ResizeHandle handles[] = {{0, 0},   {0.5, 0}, {1, 0},   {0, 0.5},
                                                             {1, 0.5}, {0, 1},   {0.5, 1}, {1, 1}};
            const qsizetype which = names.indexOf(m.captured(2));
            // An unknown handle name gives -1, which is caught before it is used as an index. A
            // null rectangle means the canvas has no such handle to offer now, and the target
            // counts as not shown.
            if (which < 0 || canvas.handleRect(handles[which]).isNull()) return std::nullopt;
            at = canvas.handleRect(handles[which]).center();
        } else if (m.capturedLength(3)) {
            const QRectF badge = canvas.badgeRect(*control, m.captured(3).toStdString());
            if (badge.isNull()) return std::nullopt;
            at = badge.center();
        } else if (m.capturedLength(4)) {
            // The offset counts from the top left corner of the cell, not from its centre. With
            // that corner at 40,20, "+10,-5" gives 50,15.
            at = cell.topLeft() + QPointF(m.captured(4).toDouble(), m.captured(5).toDouble());
        }
        return std::pair<QWidget*, QPointF>(&canvas, at);
    }
    if (kind == QLatin1String("row")) {
        // row:OBJECT@N: the field of row N (from 0) of an inspector list of entries.
        InspectorView* panel = main.inspectorView();
        // The object name is everything before the last @ and the row number everything after it,
        // so a name may hold an @ itself. A number that can't be read becomes row 0.
        auto* list = panel && panel->column()
                         ? panel->column()->findChild<ListEntriesView*>(rest.section(QLatin1Char('@'), 0, -2))
                         : nullptr;
        const int row = rest.section(QLatin1Char('@'), -1).toInt();
        // An empty rectangle is treated as a row that isn't there, so the caller can go on waiting
        // for the row to appear.
        if (!list || !list->isVisible() || list->fieldRect(row).isEmpty()) return std::nullopt;
        scrollIntoView(*list);
        // The field's rectangle is used as a place in the viewport, so the viewport, not the list
        // around it, is handed back to receive the event.
        return std::pair<QWidget*, QPointF>(list->viewport(), QRectF(list->fieldRect(row)).center());
    }
    if (where == QLatin1String("editor")) {
        // The page inside the editor is the target, since in a scrolling view the viewport is what
        // receives mouse events.
        QWidget* page = main.editor().viewport();
        if (!page->isVisible()) return std::nullopt;
        return std::pair<QWidget*, QPointF>(page, QRectF(page->rect()).center());
    }
    if (kind == QLatin1String("bubble")) {
        // bubble:N@OBJECT: a widget by object name inside message N of the chat panel.
        auto* chat = main.findChild<ClaudeChatView*>();
        // Messages are counted from 0. The number is compared with the count of bubbles before it
        // is used as an index, so a message that hasn't arrived yet counts as not shown.
        const std::size_t message = rest.section(QLatin1Char('@'), 0, 0).toULongLong();
        if (!chat || !chat->isVisible() || message >= chat->bubbles().size()) return std::nullopt;
        // Several widgets in one message may share the object name, and the first that is visible
        // wins. Hidden ones are passed over without ending the search.
        for (QWidget* widget :
             chat->bubbles()[message]->findChildren<QWidget*>(rest.section(QLatin1Char('@'), 1)))
            if (widget->isVisible()) {
                scrollIntoView(*widget);
                return std::pair<QWidget*, QPointF>(widget, QRectF(widget->rect()).center());
            }
        return std::nullopt;
    }
    if (kind == QLatin1String("button") || kind == QLatin1String("class")) {
        // button:TEXT (a shown button with that text, mnemonics aside) or class:CLASS+X,Y (the first
        // shown widget of that class, at X, Y from its corner), in a dialog before the main window.
        QList<QWidget*> tops;
        // Other windows are put in front and the main window at the back, so when a dialog and the
        // main window both have a "Cancel" button, the one in the dialog is found.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) {
                if (top == &main)
                    tops.append(top);
                else
                    tops.prepend(top);
            }
        // Only a class target is cut at the plus sign. A button's text is kept whole, so a button
        // that reads "+" or "A+B" can still be named.
        const QString which = kind == QLatin1String("class") ? rest.section(QLatin1Char('+'), 0, 0) : rest;
        const QString offset = rest.section(QLatin1Char('+'), 1);
        for (QWidget* top : tops)
            for (QWidget* widget : top->findChildren<QWidget*>()) {
                if (!widget->isVisible()) continue;
                if (kind == QLatin1String("button")) {
                    auto* button = qobject_cast<QAbstractButton*>(widget);
                    // The whole text must match, not a part of it. The & that marks a mnemonic is
                    // taken out of a copy, so "&Save" answers to "Save" and the button keeps its
                    // own text.
                    if (button && QString(button->text()).remove(QLatin1Char('&')) == which)
                        return std::pair<QWidget*, QPointF>(widget, QRectF(widget->rect()).center());
                } else if (widget->inherits(which.toLatin1().constData())) {
                    // The class test accepts subclasses too, so a base class finds the first shown
                    // widget derived from it. "QLineEdit+5,8" points 5 across and 8 down from the
                    // corner, and without an offset both numbers are 0, the corner itself.
                    return std::pair<QWidget*, QPointF>(
                        widget, QPointF(offset.section(QLatin1Char(','), 0, 0).toDouble(),
                                        offset.section(QLatin1Char(','), 1, 1).toDouble()));
                }
            }
        return std::nullopt;
    }
    if (kind == QLatin1String("tab")) {
        // The tabs share one object name, so the "fileName" property is what tells them apart. It
        // must equal the target's words exactly.
        for (QWidget* tab : main.tabBar().findChildren<QWidget*>(QStringLiteral("tab")))
            if (tab->isVisible() && tab->property("fileName").toString() == rest) {
                scrollIntoView(*tab);
                // On the file's name, away from the close button at the right end.
                return std::pair<QWidget*, QPointF>(tab, QPointF(tab->width() / 3.0, tab->height() / 2.0));
            }
        return std::nullopt;
    }
    if (kind == QLatin1String("named")) {
        // The inspector's column is searched before the windows, so an object name used both there
        // and elsewhere finds the one in the inspector. The main window is among the windows
        // searched after it.
        QList<QWidget*> places;
        if (InspectorView* panel = main.inspectorView(); panel && panel->column()) places << panel->column();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) places << top;
        for (QWidget* place : places)
            for (QWidget* widget : place->findChildren<QWidget*>(rest))
                if (widget->isVisible()) {
                    scrollIntoView(*widget);
                    return std::pair<QWidget*, QPointF>(widget, QRectF(widget->rect()).center());
                }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The main window: its menus, panels and navigator, real input, files, and the figures of a benchmark.
std::vector<ScriptDriver::Verb> ScriptDriver::shellVerbs() {
    // Serves both mouse verbs and tells them apart by the verb's name. For "40 -10
    // canvas:box@right" the drag is 40,-10 and the rest is the target, which may hold spaces, as a
    // button's text often does.
    const auto mouseButton = [this](const Call& call) {
        const QString& verb = call.verb;
        const QString& argument = call.argument;
        MainWindow* main = call.main;
        const bool drag = verb == QLatin1String("mouse-drag");
        const QString where = drag ? argument.section(QLatin1Char(' '), 2) : argument;
        const QPointF by = drag ? QPointF(argument.section(QLatin1Char(' '), 0, 0).toDouble(),
                                          argument.section(QLatin1Char(' '), 1, 1).toDouble())
                                : QPointF();
        // The lookup is inside the wait, so the target may appear some time after the step begins.
        // Values are captured rather than `call`, because the test can run again once this handler
        // has returned.
        wait([this, main, where, by, drag] {
            const auto target = findTarget(*main, where);
            if (!target) return false;
            // The window is activated before the event is sent, so that focus set by the click
            // takes effect in an active window, as it would for a person.
            QApplication::setActiveWindow(target->first->window());
            if (drag)
                input::drag(*target->first, target->second, by);
            else
                input::click(*target->first, target->second);
            return true;
        });
    };
    // A verb of "NUMBER TARGET": `act` is tried with the number once the target is shown, until it answers
    // true (a target of the wrong kind keeps the driver waiting, then failing, as one not shown does).
    const auto numberAtTarget = [this](auto act) {
        return [this, act](const Call& call) {
            MainWindow* main = call.main;
            const int number = call.argument.section(QLatin1Char(' '), 0, 0).toInt();
            const QString where = call.argument.section(QLatin1Char(' '), 1);
            // `act` is copied into the test, so it outlives the call that made the handler. The
            // number is split off at the first space, and what follows it, spaces included, is the
            // target.
            wait([main, where, number, act] {
                const auto target = findTarget(*main, where);
                return target && act(*target->first, target->second, number);
            });
        };
    };
    // Waits until the file at PATH holds TEXT (`holds`) or no longer holds it.
    const auto fileHolds = [this](bool holds) {
        return [this, holds](const Call& call) {
            const QString path = call.argument.section(QLatin1Char(' '), 0, 0);
            const QString text = unescape(call.argument.section(QLatin1Char(' '), 1));
            wait([path, text, holds] {
                QFile file(path);
                // A file that can't be opened satisfies neither form: wait-file-without goes on
                // waiting while the file is missing, and does not take that as the text being
                // gone.
                return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text) == holds;
            });
        };
    };
    const auto fileSnapshot = [this](const Call& call) {
        const QString& verb = call.verb;
        const QString& argument = call.argument;
        // snapshot-file PATH keeps the file's bytes; expect-file-unchanged PATH finds them the same.
        awaitQueuedWrites(argument);
        // Read after the queued writes to this path have been awaited, so that the bytes kept or
        // compared are not those of a write still under way. The whole argument is the path here,
        // so it may hold spaces.
        QFile file(argument);
        if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + argument);
        const QByteArray bytes = file.readAll();
        // A later snapshot of the same path replaces the earlier one. Snapshots are found by the
        // path as written, so both verbs must spell it the same way.
        if (verb == QLatin1String("snapshot-file"))
            snapshots[argument] = bytes;
        else if (!snapshots.contains(argument))
            return fail(QStringLiteral("no snapshot of ") + argument);
        else if (snapshots[argument] != bytes)
            return fail(QStringLiteral("file holds: ") + QString::fromUtf8(bytes));
        ++index;
    };
    // An entry holds a verb, the words that describe its argument and its handler. A handler that
    // finishes at once moves `index` on itself, one that calls wait leaves `index` alone, and one
    // that fails returns before reaching it. A new verb must keep to this, or the script would
    // stall or skip a step.
    return {
        {"key", "SHORTCUT (the menu item that has it, triggered)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             const QKeySequence sequence(argument);
             // The action is triggered directly and no key event is sent, so the focus plays no
             // part. The first action that has the shortcut among its own is taken; to test the
             // keys themselves there is press.
             for (QAction* action : main->findChildren<QAction*>())
                 if (action->shortcuts().contains(sequence)) {
                     // Moved on before the trigger: an action that opens a modal dialog does not
                     // return until the dialog closes, and the steps that answer the dialog must
                     // be able to run meanwhile.
                     ++index;
                     action->trigger();
                     return;
                 }
             fail(QStringLiteral("no menu item has this shortcut"));
         }},
        {"come-back", "(the main window loses the keyboard and gets it back, as when the user returns to it)",
         [this](const Call& call) {
             // The window is made inactive first, since activating one that is already active
             // changes nothing and would not run what the program does on return.
             QApplication::setActiveWindow(nullptr);
             QApplication::setActiveWindow(call.main);
             ++index;
         }},
        {"close", "(the main window)",
         [this](const Call& call) {
             MainWindow* main = call.main;
             // The folder is noted while the window still has its project, and the step is counted
             // before close() is called, because closing may ask a question or take the window
             // down.
             closedFolder = main->projectFolder();
             ++index;
             main->close();
         }},
        {"open", "FILE (a file of the project, opened in the editor once it is read and shown)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             state.openFileNamed(argument);
             MainWindow* main = call.main;
             // The file is asked for once, above, and only its completion is tested here. Both
             // conditions are needed: the reading may be over while the documents are still being
             // made.
             wait([&state, main] { return !state.readingFiles() && !main->makingDocuments(); });
         }},
        {"open-item", "NAME (as a click in the navigator)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             const ProjectFileItem* item =
                 DocumentManager::findFileItem(argument, state.project().projectFiles());
             if (!item) return fail(QStringLiteral("no such item"));
             // A copy is handed over, so the call does not depend on the project's tree, into
             // which `item` points, staying as it is while the file is opened.
             state.openProjectItem(ProjectFileItem(*item));
             ++index;
         }},
        {"panel", "console|debugger|chat|search",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             // The position in this list is turned straight into a BottomPanel value, so the order
             // must be that of the enumeration: "chat" becomes the value 2. Unknown words are
             // refused first, as their position would be -1.
             static const QStringList panels = {QStringLiteral("console"), QStringLiteral("debugger"),
                                                QStringLiteral("chat"), QStringLiteral("search")};
             if (!panels.contains(argument)) return fail(QStringLiteral("unknown panel"));
             state.windowLayout().setBottomPanel(BottomPanel(panels.indexOf(argument)));
             ++index;
         }},
        {"navigator", "files|mail",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             // Any word other than "mail" shows the files.
             state.windowLayout().setNavigatorMode(argument == QLatin1String("mail") ? NavigatorMode::mail
                                                                                     : NavigatorMode::files);
             ++index;
         }},
        {"find", "TEXT (typed into the open find bar)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // The text replaces what the field held in one change, not letter by letter. To test
             // typing itself, focus the field and use keys.
             main->findBar().findField().setText(argument);
             ++index;
         }},
        {"expect-menu",
         "MENU ITEM enabled|disabled (the menu bar's MENU opened with a click, the item read, the menu "
         "closed with Escape)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             expectMenuItem(*main, argument);
         }},
        {"expect-dividers",
         "COUNT [TITLE] (so many dividers shown, each seen apart from its background in the picture of "
         "the main window or of the window of that title)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // expect-dividers COUNT [TITLE]: at least COUNT dividers are on show in the main window (or
             // the window of that title) and each one's line, as the window is drawn, stands apart from
             // the background two pixels beside it.
             const QString title = argument.section(QLatin1Char(' '), 1);
             // Without a title the main window is used. Otherwise `shown` stays null until a
             // window is found, and the loop below takes the first visible match and leaves it in
             // place.
             QWidget* shown = title.isEmpty() ? main : nullptr;
             // The welcome page the script opened, not the one the start showed (perhaps in the other
             // look).
             if (!shown && openedWelcome && openedWelcome->isVisible() &&
                 openedWelcome->windowTitle() == title)
                 shown = openedWelcome;
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (!shown && top->isVisible() && top->windowTitle() == title) shown = top;
             if (!shown) return fail(QStringLiteral("no window titled ") + title);
             // The window is drawn into a picture of its own, so other windows lying over it don't
             // matter. The picture has device pixels, and `scale` turns the widgets' coordinates
             // into them.
             QImage picture = shown->grab().toImage();
             const double scale = picture.devicePixelRatio();
             int seen = 0;
             QStringList faint;
             for (QWidget* line : shown->findChildren<QWidget*>(QStringLiteral("divider"))) {
                 // A hidden or collapsed divider is neither counted nor compared: it has no line
                 // in the picture.
                 if (!line->isVisible() || line->width() < 1 || line->height() < 1) continue;
                 const QPoint centre = line->mapTo(shown, line->rect().center());
                 // The background is sampled across the line, not along it: below a horizontal
                 // divider, to the right of a vertical one. At a scale of 2, a horizontal line
                 // centred at 100,40 is read at 200,80 and its background at 200,84.
                 const bool across = line->width() >= line->height();
                 const QPoint beside = centre + (across ? QPoint(0, 2) : QPoint(2, 0));
                 const QColor a = picture.pixelColor(centre * scale), b = picture.pixelColor(beside * scale);
                 // The differences of the three channels are added up. #202020 over #282828 gives
                 // 8 + 8 + 8 = 24 and just passes, while 7 in each channel gives 21 and is listed
                 // as faint.
                 const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                        std::abs(a.blue() - b.blue());
                 ++seen;
                 if (difference < 24)
                     faint << QStringLiteral("%1 at %2,%3 (%4 over %5)")
                                  .arg(line->parentWidget()
                                           ? QLatin1String(line->parentWidget()->metaObject()->className())
                                           : QLatin1String("?"))
                                  .arg(centre.x())
                                  .arg(centre.y())
                                  .arg(a.name(), b.name());
             }
             // The count is a lower limit: with 3 asked for, 4 on show pass. It is checked before
             // the faint ones, so too few dividers is what gets reported when both are true.
             if (seen < argument.section(QLatin1Char(' '), 0, 0).toInt())
                 return fail(QStringLiteral("%1 dividers on show").arg(seen));
             if (!faint.isEmpty())
                 return fail(QStringLiteral("dividers not seen: ") + faint.join(QStringLiteral("; ")));
             ++index;
         }},
        {"press", "KEYS (Delete, Ctrl+Z, Shift+Left: real keys to whatever has focus)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             const QKeySequence sequence(argument);
             // An unreadable key gives an empty sequence, which must be refused before its first
             // element is taken below.
             if (sequence.isEmpty()) return fail(QStringLiteral("no such key"));
             // Keys go to a dialog that holds the window, as they would for a person.
             QApplication::setActiveWindow(modalOr(*main));
             // Only the first combination is pressed. A sequence of several strokes, such as
             // "Ctrl+K, Ctrl+C", needs a step for each.
             const QKeyCombination combination = sequence[0];
             const Qt::Key key = combination.key();
             const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
             ++index;
             // Pressed from the event loop, not from this step: a key that opens a modal dialog (a
             // question before replacing a file) holds its caller, and the next steps must run meanwhile.
             QTimer::singleShot(0, main, [target = QPointer<QWidget>(&focusedOr(*main)), key, modifiers] {
                 // The receiver is chosen when the step runs, but the key arrives later. The
                 // guarded pointer turns null if the widget is deleted in between, and the key is
                 // then dropped.
                 if (target) input::pressKey(*target, key, modifiers, input::keyText(key, modifiers));
             });
         }},
        {"keys", "TEXT (typed where the focus is)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             QApplication::setActiveWindow(modalOr(*main));
             // Counted before the typing, since a typed character may set off something that holds
             // this call while later steps have to run.
             ++index;
             // The receiver is looked up once, so the whole text goes to the widget that had the
             // focus at the start, even if a character moves the focus.
             input::typeText(focusedOr(*main), unescape(argument));
         }},
        {"mouse-click", "TARGET", mouseButton},
        {"mouse-drag", "DX DY TARGET (pressed at TARGET, moved by DX, DY points, released)", mouseButton},
        {"wheel", "NOTCHES TARGET (positive rolls away from the user)",
         numberAtTarget([](QWidget& widget, QPointF at, int notches) {
             input::wheel(widget, at, notches);
             return true;
         })},
        {"slider", "VALUE TARGET (its knob dragged there)",
         numberAtTarget([](QWidget& widget, QPointF, int value) {
             auto* slider = qobject_cast<QAbstractSlider*>(&widget);
             // Answering false leaves the step waiting, so a target of another kind ends as a
             // failure by timeout.
             if (!slider) return false;
             // What a drag of the knob does: held down, moved through the values, let go.
             slider->setSliderDown(true);
             const int step = value >= slider->value() ? 1 : -1;
             // Moves one value at a time, so that listeners hear of the values between: from 3 to
             // 6 it sets 4, 5 and 6. The loop counts with its own `at`, so it ends even when the
             // slider holds its position at the end of its range.
             for (int at = slider->value(); at != value; at += step)
                 slider->setSliderPosition(at + step);
             // Letting go matters as much as the moves: a slider with tracking turned off takes
             // over its new value only on release.
             slider->setSliderDown(false);
             return true;
         })},
        {"expect-absent", "TARGET (nothing of that description is shown)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Looked up once, without waiting, so a thing that is still closing counts as shown.
             // First wait for some sign that it has gone.
             if (findTarget(*main, argument)) return fail(QStringLiteral("it is shown"));
             ++index;
         }},
        {"tab-to", "OBJECT (Tab pressed until the keys are there)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Presses Tab, as a hand does, until the keys are on the widget of that object name.
             QApplication::setActiveWindow(main);
             // Captured by value in a mutable lambda, so the count is carried from one try to the
             // next.
             int presses = 0;
             wait(
                 [argument, main, presses]() mutable {
                     QWidget* focus = QApplication::focusWidget();
                     // Tested before a press, so a widget that already has the keys gets no Tab
                     // and loses none.
                     if (focus && focus->objectName() == argument && focus->isVisible()) return true;
                     // After 80 presses no more are sent, and the step then ends by its time
                     // limit. A single Tab goes out in a try, so the focus has settled before it
                     // is tested again.
                     if (++presses > 80) return false;
                     input::pressKey(focusedOr(*main), Qt::Key_Tab, Qt::NoModifier,
                                     input::keyText(Qt::Key_Tab, Qt::NoModifier));
                     return false;
                 },
                 8000);
         }},
        {"expect-focus", "CLASS|OBJECT (the focused widget or one of its parents)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait(
                 [argument] {
                     // Starts at the focused widget and climbs, so naming a panel or view is
                     // enough when a field inside it has the keys. Class names match base classes
                     // too, so a very general one accepts nearly anything.
                     for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                         if (w->objectName() == argument || w->inherits(argument.toLatin1().constData()))
                             return true;
                     return false;
                 },
                 3000);
         }},
        {"expect-file", "PATH TEXT (the file holds it now)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const QString path = argument.section(QLatin1Char(' '), 0, 0);
             awaitQueuedWrites(path); // the designer's writes reach the file on a thread of their own
             QFile file(path);
             if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + path);
             const QString text = QString::fromUtf8(file.readAll());
             // The text may stand anywhere in the file. It is read once, so use wait-file for a
             // change that is still to come.
             if (!text.contains(unescape(argument.section(QLatin1Char(' '), 1))))
                 return fail(QStringLiteral("file holds: ") + text);
             ++index;
         }},
        {"write-file", "PATH TEXT (written in place, as another program writes it)",
         [this](const Call& call) {
             const QString path = call.argument.section(QLatin1Char(' '), 0, 0);
             QFile file(path);
             // The existing file is emptied and filled again, not replaced by a new one, so a
             // watcher sees changes to the same file. Its folder must exist already.
             if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                 file.write(unescape(call.argument.section(QLatin1Char(' '), 1)).toUtf8()) < 0)
                 return fail(QStringLiteral("cannot write ") + path);
             ++index;
         }},
        {"wait-file", "PATH TEXT (until the file holds it)", fileHolds(true)},
        {"wait-file-without", "PATH TEXT (until the file no longer holds it)", fileHolds(false)},
        {"snapshot-file", "PATH (the file's bytes, kept)", fileSnapshot},
        {"expect-file-unchanged", "PATH (the bytes snapshot-file kept)", fileSnapshot},
        {"expect-line-ends",
         "PATH lf|crlf|cr [bom] (every line of the file ends so, and it begins with a byte-order mark or "
         "not)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Missing words read as empty, which means lf for the line ends and no byte-order
             // mark. The words are split at spaces, so the path can't hold one.
             const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
             const QString path = words.value(0);
             awaitQueuedWrites(path);
             QFile file(path);
             if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + path);
             const QByteArray bytes = file.readAll();
             const QByteArray end = words.value(1) == QLatin1String("crlf") ? "\r\n"
                                    : words.value(1) == QLatin1String("cr") ? "\r"
                                                                            : "\n";
             const bool bom = words.value(2) == QLatin1String("bom");
             if (bytes.startsWith("\xEF\xBB\xBF") != bom)
                 return fail(QStringLiteral("the byte-order mark changed"));
             QByteArray ends;
             // Keeps just the line-end bytes, in order: "a\r\nb\r\n" leaves \r\n\r\n. What remains
             // must be the expected end repeated, whatever the lines say.
             for (const char c : bytes)
                 if (c == '\r' || c == '\n') ends += c;
             // Mixed ends fail: "a\r\nb\n" leaves three bytes, which is no multiple of two. A file
             // without any line end fails as well, but the last line may go without one. The
             // message is percent-encoded so that the ends can be read, as %0D and %0A.
             if (ends.isEmpty() || ends.size() % end.size() != 0 ||
                 ends != end.repeated(ends.size() / end.size()))
                 return fail(QStringLiteral("the line ends changed: ") +
                             QString::fromUtf8(bytes.toPercentEncoding(" \\/")));
             ++index;
         }},
        {"pause", "MILLISECONDS (lets a run go on)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Lets a run go on for a while (a benchmark's flood); never used to order anything.
             const qint64 milliseconds = argument.toLongLong();
             // The limit is a second longer than the pause, so the pause ends before the wait
             // gives up: 500 ms has a limit of 1500.
             wait([this, milliseconds] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
         }},
        {"wait-cpu-idle", "(the process used under a tenth of a core for 200 ms)",
         [this](const Call&) {
             // CPU time and clock are marked together, as the test compares the growth of one with
             // that of the other over the same stretch.
             cpuMark = processSeconds();
             cpuClock.start();
             wait([this] {
                 if (cpuClock.elapsed() < 200) return false;
                 const double used = processSeconds() - cpuMark;
                 // The limit grows with the stretch really measured, which may be longer than 200
                 // ms: 200 ms allows 0.1 * 200 / 1000 = 0.02 s of CPU time, 300 ms allows 0.03 s.
                 const bool idle = used < 0.1 * double(cpuClock.elapsed()) / 1000;
                 // The measured stretch is taken off the time since Stop: if Stop was 950 ms ago
                 // and the stretch lasted 200 ms, the figure is 750. If `sinceStop` was not
                 // started, the figure keeps its former value.
                 if (idle) {
                     // The window went idle at the start of this quiet stretch.
                     if (sinceStop.isValid()) stopToIdle = sinceStop.elapsed() - cpuClock.elapsed();
                     return true;
                 }
                 // A busy stretch is thrown away whole and a new one begins, so earlier work does
                 // not weigh on the next measurement.
                 cpuMark = processSeconds();
                 cpuClock.start();
                 return false;
             });
         }},
        {"expect-rss-below", "MEGABYTES (the memory the process holds now)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const double rss = memoryMegabytes("VmRSS");
             // Printed before the check, so the figure is in the output even when the step fails.
             // A negative value means it couldn't be read and fails too.
             std::printf("rss-mb %.1f\n", rss);
             std::fflush(stdout);
             if (rss < 0 || rss >= argument.toDouble()) return fail(QStringLiteral("memory %1 MB").arg(rss));
             ++index;
         }},
        {"reset-figures", "(the longest hold counts from here)",
         [this](const Call&) {
             // The watch is invalidated along with the maximum, so that a hold begun before the
             // reset is not counted after it.
             longestBlock = 0;
             sinceWatch.invalidate();
             guiCpuFrom = threadCpuMilliseconds();
             ++index;
         }},
        {"figures",
         "(prints the peak memory, the longest the GUI thread was held and its CPU time since "
         "reset-figures, the time from Stop to idle, the last run's time)",
         [this](const Call&) {
             // The CPU time is the difference from the mark set by reset-figures, so that verb has
             // to come first. The peak memory is the system's own mark for the whole process,
             // which reset-figures does not lower. The lines are flushed at once for a reader at
             // the other end of a pipe.
             std::printf(
                 "peak-rss-mb %.1f\nlongest-gui-block-ms %lld\ngui-cpu-ms %.1f\nstop-to-idle-ms %lld\n"
                 "run-ms %lld\nrun-cpu-ms %.1f\n",
                 memoryMegabytes("VmHWM"), static_cast<long long>(longestBlock),
                 threadCpuMilliseconds() - guiCpuFrom, static_cast<long long>(stopToIdle),
                 static_cast<long long>(runTime), runCpu);
             std::fflush(stdout);
             ++index;
         }},
        {"set-size", "W H (the main window resized)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             main->resize(argument.section(QLatin1Char(' '), 0, 0).toInt(),
                          argument.section(QLatin1Char(' '), 1).toInt());
             ++index;
         }},
        {"screenshot", "PATH (the main window's picture)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Just this window is drawn: a dialog over it is a window of its own and does not
             // appear. The path's suffix decides the picture's format.
             main->grab().save(argument);
             ++index;
         }},
        {"dump", "(the main window's state, to stderr)",
         [this](const Call& call) {
             MainWindow* main = call.main;
             dump(*main);
             ++index;
         }},
    };
}

// expect-menu MENU ITEM enabled|disabled: the menu opened as a click on its title opens it, the item's
// state read while it shows (as a person reads it), the menu closed again with Escape.
void ScriptDriver::expectMenuItem(MainWindow& main, const QString& argument) {
    // The first word is the menu, the last the state, and all between is the item, so "File Save
    // As enabled" asks for "Save As" in "File". A menu title must therefore be a single word, and
    // a last word other than "enabled" means disabled.
    const QString menuTitle = argument.section(QLatin1Char(' '), 0, 0);
    const QString itemTitle = argument.section(QLatin1Char(' '), 1, -2);
    const bool enabled = argument.section(QLatin1Char(' '), -1) == QLatin1String("enabled");
    QMenuBar* bar = main.menuBar();
    QAction* top = nullptr;
    // The text is a copy, so taking out the & leaves the menu as it was. The loop runs to the end,
    // so of two menus with the same title the last is used.
    for (QAction* action : bar->actions())
        if (action->menu() && action->text().remove(QLatin1Char('&')) == menuTitle) top = action;
    if (!top) return fail(QStringLiteral("no menu ") + menuTitle);
    QAction* item = nullptr;
    // Looks at the menu's direct items, not into submenus. The action is kept until the menu is
    // open, so it has to survive the menu being shown.
    for (QAction* action : top->menu()->actions())
        if (action->text().remove(QLatin1Char('&')) == itemTitle) item = action;
    if (!item) return fail(QStringLiteral("no menu item ") + itemTitle);
    QApplication::setActiveWindow(&main);
    // A real click on the title rather than a call that pops the menu up, so whatever the program
    // updates as the menu opens has run before the state is read.
    input::click(*bar, QRectF(bar->actionGeometry(top)).center());
    QMenu* menu = top->menu();
    wait(
        [this, menu, item, enabled] {
            // The menu may not be on screen right after the click, so the test is repeated until
            // it is.
            if (!menu->isVisible()) return false;
            const bool shown = item->isEnabled();
            // Escape is sent after the state was read and before a mismatch is reported, so the
            // menu is closed in both cases and can't catch the input of what follows.
            input::pressKey(*menu, Qt::Key_Escape, Qt::NoModifier, QString());
            if (shown != enabled) fail(QStringLiteral("the item is %1").arg(shown ? "enabled" : "disabled"));
            return shown == enabled;
        },
        3000);
}

} // namespace tolvarine
