#include "app/TestDriver.h"
#include "app/TestDriverMail.h"
#include "app/TestInput.h"

#include "app/BottomPanelView.h"
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "app/TabBarView.h"
#include "app/ToolbarView.h"
#include "app/WindowRouter.h"
#include "assistant/ClaudeChatView.h"
#include "assistant/MessageBubble.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "ide/designer/StyleEditorView.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/editor/TypeBadge.h"
#include "ide/inspector/CodeOverviewView.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/inspector/OverviewCells.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/ListEntriesView.h"
#include "forms/runtime/FormWidgets.h"
#include "ide/state/AppState.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"
#include "language/DebugEngine.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QWheelEvent>
#include <QWindow>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace tolvarine {

namespace {

// One command a line: "verb argument". Waits poll every 20 ms and fail after 15 s.
//   type TEXT (\n is Return)   key SHORTCUT      click run|debug|stop   breakpoint LINE
//   wait-console TEXT          wait-input        answer TEXT            wait-paused LINE
//   step | step-into | continue                   wait-idle              expect-editor TEXT
//   wait-editor TEXT (until the editor holds it: a reload after a question, say)
//   expect-file PATH TEXT      answer-dialogs BUTTON                     close | reopen | wait-window
//   screenshot PATH            set-size W H      wait-windows COUNT     dump   quit
//   screenshot-window PATH TITLE                theme light|dark (for windows opened after it)
//   open FILE   panel console|debugger|chat|search   navigator files|mail
//   find TEXT (typed into the open find bar)   cursor-end (the editor's caret to the last line) debugger-tab
//   0|1|2 (variables, breakpoints, call stack) wait-dropped COUNT (the console dropped at least COUNT lines)
//   wait-cpu-idle (the process used under a tenth of a core for 200 ms)   expect-rss-below MEGABYTES
//   figures (prints the peak memory, the longest the GUI thread was held and its CPU time since reset-figures,
//   the time from Stop to idle)   form-menu (the tab bar's Form menu built as when it opens: its item count and last item printed)
//   open-window documentation|settings|about|welcome   close-window TITLE   click-named OBJECT_NAME
//   select-console-error
//   reset-figures (the longest hold counts from here)   pause MILLISECONDS (lets a run go on)
//   ask TEXT (sent from the chat panel)   wait-stream (an answer arriving)   wait-chat TEXT (the answer holding it)
//   open-item NAME (as a click in the navigator)   wait-file PATH TEXT (until the file holds it)
//   new-style NAME   style-type FIELD TEXT   style-click BUTTON (in the style editor, by object name)
//   expect-form-label NAME PIXELS COLOR (a label of a running form)   close-forms
//   form-mode (as the tab bar's Form button)   designer-drag NAME DX DY (a control of the form designer dragged by DX, DY screen points)
//   expect-form-button NAME X Y TEXT (a button of a running form, at X, Y of its window)
//   inspector-set FIELD=TEXT (an inspector field by object name, committed)   inspector-color SWATCH=#RRGGBB
//   (picked in the colour panel the swatch opens)   expect-form-shape NAME WORD... (a shape of a running form:
//   border:WIDTH, gradient, shadow)   expect-form-disabled NAME (a control of a running form)
//   expect-overview-stat lines|characters|runtime|errors VALUE   expect-overview-section TITLE (shown)
//   runtime-vars on|off (the code overview's switch)   expect-runtime-var NAME BADGE (a listed variable)
// Real input, delivered as the window system delivers it (shortcuts, focus, grabs, the widget under the pointer):
//   press KEYS (Delete, Ctrl+Z, Shift+Left: to whatever has focus)   keys TEXT (typed where the focus is)
//   mouse-click TARGET   mouse-drag DX DY TARGET (pressed at TARGET, moved by DX, DY points, released)
//   wheel NOTCHES TARGET (positive rolls away from the user)   slider VALUE TARGET (its knob dragged there)
//   TARGET: canvas:NAME (a designed control's centre), canvas:NAME@HANDLE (topLeft, top, topRight, left,
//   right, bottomLeft, bottom, bottomRight), canvas:NAME!EVENT (its badge), canvas:NAME+X,Y (from its
//   corner), canvas:empty (the window's empty corner), named:OBJECT (a shown widget by object name, blanks
//   allowed: the inspector's first, then any window's), row:OBJECT@N (the field of row N, from 0, of an
//   inspector list of entries, to click into and type), bubble:N@OBJECT (a shown widget by object name in
//   message N, from 0, of the chat panel), editor (the middle of the code editor), button:TEXT (a shown
//   button, a dialog's first), class:CLASS+X,Y (the first shown widget of that class, a dialog's first,
//   at X, Y from its corner)
//   expect-absent TARGET (nothing of that description is shown)
//   tab-to OBJECT (Tab pressed until the keys are there)   snapshot-file PATH   expect-file-unchanged PATH
//   expect-focus CLASS|OBJECT (the focused widget or one of its parents)   expect-selected NAME|none
//   expect-control NAME X Y W H (the designed form's model)   expect-mode code|form   expect-editor-without TEXT
//   expect-inspector-name NAME (the inspector's Name field shows it)   code-mode (as the tab bar's Code button)
//   expect-dividers COUNT [TITLE] (so many dividers shown, each seen apart from its background in the picture
//   of the main window or of the window of that title)
//   expect-menu MENU ITEM enabled|disabled (the menu bar's MENU opened with a click, the item read, the menu
//   closed with Escape)   expect-line-ends PATH lf|crlf|cr [bom] (every line of the file ends so, and it
//   begins with a byte-order mark or not)   TARGET tab:FILE (the editor tab of that file)
//   and the mail commands of TestDriverMail.h
// Windows of any kind, and a package's runtime window (in its own process; the waits allow for a slow start):
//   wait-path PATH (until it exists)   wait-top-level CLASS   expect-no-top-level CLASS (a shown top-level window)
//   package-status TEXT   package-console TEXT (a line holding it)   package-input (the input row shown)
//   package-keys TEXT   package-press KEYS (real keys into the runtime window)   package-minimize
//   package-raised (shown again, not minimized)   package-screenshot PATH
//   save-panel FOLDER|NAME (a file panel shown in that folder, proposing that name, its accept button enabled)
//   expect-dialog TEXT (a message box saying it)
class Driver : public QObject {
public:
    Driver(WindowRouter& router, QStringList lines) : router(router), lines(std::move(lines)) {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
        dialogs.setInterval(50);
        connect(&dialogs, &QTimer::timeout, this, [this] { answerDialog(); });
        timer.start();
        // A fast timer whose late ticks show how long the GUI thread was held by something else.
        watch.setInterval(5);
        watch.setTimerType(Qt::PreciseTimer);
        connect(&watch, &QTimer::timeout, this, [this] {
            if (sinceWatch.isValid())
                longestBlock = qMax(longestBlock, sinceWatch.restart() - 5);
            else
                sinceWatch.start();
        });
        watch.start();
    }

private:
    MainWindow* window() const {
        const auto windows = router.mainWindows();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    void fail(const QString& why) {
        std::fprintf(stderr, "FAIL line %d (%s): %s\n", index + 1, qPrintable(lines.value(index)),
                     qPrintable(why));
        if (MainWindow* main = window()) dump(*main);
        std::fflush(stderr);
        QApplication::exit(1);
        timer.stop();
    }
    QString unescape(QString text) const {
        return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
            .replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    }

    void tick() {
        if (waiting) {
            if (waiting()) {
                waiting = nullptr;
                ++index;
            } else if (clock.elapsed() > waitLimit) {
                fail(QStringLiteral("timed out"));
            }
            return;
        }
        if (index >= lines.size()) {
            timer.stop();
            QApplication::exit(0);
            return;
        }
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            ++index;
            return;
        }
        std::fprintf(stderr, "> %s\n", qPrintable(line));
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        run(verb, argument);
    }

    static double processSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    // The CPU time of the calling thread (the GUI thread's own, without the pool's).
    static double threadCpuMilliseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    // A line of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
    static double memoryMegabytes(const char* field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& row : status.readAll().split('\n'))
            if (row.startsWith(field))
                return row.mid(row.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }

    void wait(std::function<bool()> condition, qint64 limit = 15000) {
        clock.start();
        waitLimit = limit;
        waiting = std::move(condition);
    }

    void run(const QString& verb, const QString& argument) {
        if (verb == QLatin1String("wait-window")) {
            wait([this] { return window() && window()->isVisible(); });
            return;
        }
        if (verb == QLatin1String("wait-windows")) {
            // Other windows come from other processes, which may take long to start on a busy machine.
            const int count = argument.toInt();
            wait([this, count] { return router.mainWindows().size() == count; }, 120000);
            return;
        }
        if (verb == QLatin1String("screenshot-window")) {
            // screenshot-window PATH TITLE: any top-level window by its title.
            const QString path = argument.section(QLatin1Char(' '), 0, 0);
            const QString title = argument.section(QLatin1Char(' '), 1);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == title) {
                    widget->grab().save(path);
                    ++index;
                    return;
                }
            return fail(QStringLiteral("no window titled ") + title);
        }
        if (verb == QLatin1String("open-window")) {
            // open-window documentation|settings|about|welcome
            ++index;
            if (argument == QLatin1String("documentation"))
                router.openDocumentation();
            else if (argument == QLatin1String("settings"))
                router.openSettings();
            else if (argument == QLatin1String("about"))
                router.openAbout();
            else
                openedWelcome = router.openWelcome();
            return;
        }
        if (verb == QLatin1String("close-window")) {
            // close-window TITLE: any top-level window by its title.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == argument) widget->close();
            ++index;
            return;
        }
        if (verb == QLatin1String("click-named")) {
            // click-named NAME: a button of any window by its object name.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* button = top->findChild<QAbstractButton*>(argument); button && top->isVisible()) {
                    ++index;
                    button->click();
                    return;
                }
            return fail(QStringLiteral("no button named ") + argument);
        }
        if (verb == QLatin1String("theme")) {
            theme::apply(*qApp, argument == QLatin1String("dark"));
            ++index;
            return;
        }
        if (verb == QLatin1String("quit")) {
            index = int(lines.size());
            return;
        }
        if (verb == QLatin1String("answer-dialogs")) {
            dialogButton = argument;
            dialogs.start();
            ++index;
            return;
        }
        if (verb == QLatin1String("reopen")) {
            ++index;
            router.openMain(closedFolder);
            return;
        }
        if (verb.startsWith(QLatin1String("package-")) || verb == QLatin1String("wait-path") ||
            verb == QLatin1String("wait-top-level") || verb == QLatin1String("expect-no-top-level") ||
            verb == QLatin1String("save-panel") || verb == QLatin1String("expect-dialog"))
            return runWindows(verb, argument);
        MainWindow* main = window();
        if (!main) return fail(QStringLiteral("no main window"));
        AppState& state = main->state();
        if (verb == QLatin1String("type")) {
            TolvarineEditorView& editor = main->editor();
            // Without a window manager (Xvfb) nothing activates windows: the driver does what a click would.
            QApplication::setActiveWindow(main);
            editor.setFocus();
            input::typeText(editor, unescape(argument));
            ++index;
        } else if (verb == QLatin1String("key")) {
            const QKeySequence sequence(argument);
            for (QAction* action : main->findChildren<QAction*>())
                if (action->shortcuts().contains(sequence)) {
                    ++index;
                    action->trigger();
                    return;
                }
            fail(QStringLiteral("no menu item has this shortcut"));
        } else if (verb == QLatin1String("click")) {
            ToolbarView& bar = main->toolbar();
            QToolButton* button = argument == QLatin1String("run")     ? &bar.runButton()
                                  : argument == QLatin1String("debug") ? &bar.debugButton()
                                  : argument == QLatin1String("stop")  ? &bar.stopButton()
                                                                       : nullptr;
            if (!button) return fail(QStringLiteral("unknown button"));
            if (!button->isEnabled()) return fail(QStringLiteral("button disabled"));
            ++index;
            if (button == &bar.stopButton()) sinceStop.start();
            if (button == &bar.runButton()) {
                sinceRun.start();
                runCpuFrom = processSeconds();
                runTime = -1;
                // The run's end as it happens, not at the next tick of the script.
                disconnect(runEnd);
                runEnd = connect(&state, &AppState::runChanged, this, [this, &state] {
                    if (state.isRunning() || !sinceRun.isValid()) return;
                    runTime = sinceRun.elapsed();
                    runCpu = 1000 * (processSeconds() - runCpuFrom);
                    sinceRun.invalidate();
                    disconnect(runEnd);
                });
            }
            button->click();
        } else if (verb == QLatin1String("breakpoint")) {
            Q_EMIT main->editor().breakpointToggleRequested(argument.toInt());
            ++index;
        } else if (verb == QLatin1String("wait-console")) {
            const QString text = unescape(argument);
            wait([&state, text] { return state.consoleOutput().contains(text); });
        } else if (verb == QLatin1String("wait-input")) {
            wait([&state] { return state.consoleInputWaiting(); });
        } else if (verb == QLatin1String("answer")) {
            state.setBottomPanel(BottomPanel::console);
            ConsoleView* console = main->bottomPanel().consoleView();
            if (!console) return fail(QStringLiteral("no console"));
            console->input().setText(argument);
            console->submitInput();
            ++index;
        } else if (verb == QLatin1String("wait-paused")) {
            const qint64 expected = argument.toLongLong();
            wait([&state, expected, main] {
                const DebugState& debug = state.debugEngine().state();
                return debug.isPaused() && debug.line == expected &&
                       main->editor().debugPausedLine() == expected;
            });
        } else if (verb == QLatin1String("step") || verb == QLatin1String("step-into") ||
                   verb == QLatin1String("continue")) {
            state.setBottomPanel(BottomPanel::debugger);
            DebuggerView* debugger = main->bottomPanel().debuggerView();
            if (!debugger) return fail(QStringLiteral("no debugger panel"));
            const DebuggerCommand command = verb == QLatin1String("step") ? DebuggerCommand::stepOver
                                            : verb == QLatin1String("step-into")
                                                ? DebuggerCommand::stepInto
                                                : DebuggerCommand::continueRun;
            QToolButton& button = debugger->commandButton(command);
            if (!button.isEnabled()) return fail(QStringLiteral("debugger button disabled"));
            ++index;
            button.click();
        } else if (verb == QLatin1String("wait-dropped")) {
            const qint64 count = argument.toLongLong();
            wait([&state, count] { return state.consoleDroppedLines() >= count; });
        } else if (verb == QLatin1String("wait-cpu-idle")) {
            cpuMark = processSeconds();
            cpuClock.start();
            wait([this] {
                if (cpuClock.elapsed() < 200) return false;
                const double used = processSeconds() - cpuMark;
                const bool idle = used < 0.1 * double(cpuClock.elapsed()) / 1000;
                if (idle) {
                    // The window went idle at the start of this quiet stretch.
                    if (sinceStop.isValid()) stopToIdle = sinceStop.elapsed() - cpuClock.elapsed();
                    return true;
                }
                cpuMark = processSeconds();
                cpuClock.start();
                return false;
            });
        } else if (verb == QLatin1String("expect-rss-below")) {
            const double rss = memoryMegabytes("VmRSS");
            std::printf("rss-mb %.1f\n", rss);
            std::fflush(stdout);
            if (rss < 0 || rss >= argument.toDouble()) return fail(QStringLiteral("memory %1 MB").arg(rss));
            ++index;
        } else if (verb == QLatin1String("pause")) {
            // Lets a run go on for a while (a benchmark's flood); never used to order anything.
            const qint64 milliseconds = argument.toLongLong();
            wait([this, milliseconds] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
        } else if (verb == QLatin1String("reset-figures")) {
            longestBlock = 0;
            sinceWatch.invalidate();
            guiCpuFrom = threadCpuMilliseconds();
            ++index;
        } else if (verb == QLatin1String("figures")) {
            std::printf("peak-rss-mb %.1f\nlongest-gui-block-ms %lld\ngui-cpu-ms %.1f\nstop-to-idle-ms %lld\n"
                        "run-ms %lld\nrun-cpu-ms %.1f\n",
                        memoryMegabytes("VmHWM"), static_cast<long long>(longestBlock),
                        threadCpuMilliseconds() - guiCpuFrom,
                        static_cast<long long>(stopToIdle), static_cast<long long>(runTime), runCpu);
            std::fflush(stdout);
            ++index;
        } else if (verb == QLatin1String("wait-idle")) {
            wait([this, &state] {
                return !state.isRunning();
            });
        } else if (verb == QLatin1String("wait-editor")) {
            const QString text = unescape(argument);
            wait([main, text] { return main->editor().toPlainText().contains(text); });
        } else if (verb == QLatin1String("expect-editor")) {
            if (!main->editor().toPlainText().contains(unescape(argument)))
                return fail(QStringLiteral("editor holds: ") + main->editor().toPlainText());
            ++index;
        } else if (verb == QLatin1String("expect-file")) {
            const QString path = argument.section(QLatin1Char(' '), 0, 0);
            awaitQueuedWrites(path); // the designer's writes reach the file on a thread of their own
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + path);
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.contains(unescape(argument.section(QLatin1Char(' '), 1))))
                return fail(QStringLiteral("file holds: ") + text);
            ++index;
        } else if (verb == QLatin1String("snapshot-file") || verb == QLatin1String("expect-file-unchanged")) {
            // snapshot-file PATH keeps the file's bytes; expect-file-unchanged PATH finds them the same.
            awaitQueuedWrites(argument);
            QFile file(argument);
            if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + argument);
            const QByteArray bytes = file.readAll();
            if (verb == QLatin1String("snapshot-file"))
                snapshots[argument] = bytes;
            else if (!snapshots.contains(argument))
                return fail(QStringLiteral("no snapshot of ") + argument);
            else if (snapshots[argument] != bytes)
                return fail(QStringLiteral("file holds: ") + QString::fromUtf8(bytes));
            ++index;
        } else if (verb == QLatin1String("tab-to")) {
            // Presses Tab, as a hand does, until the keys are on the widget of that object name.
            QApplication::setActiveWindow(main);
            int presses = 0;
            wait([argument, main, presses]() mutable {
                QWidget* focus = QApplication::focusWidget();
                if (focus && focus->objectName() == argument && focus->isVisible()) return true;
                if (++presses > 80) return false;
                input::pressKey(focusedOr(*main), Qt::Key_Tab, Qt::NoModifier, input::keyText(Qt::Key_Tab, Qt::NoModifier));
                return false;
            }, 8000);
        } else if (verb == QLatin1String("close")) {
            closedFolder = main->projectFolder();
            ++index;
            main->close();
        } else if (verb == QLatin1String("debugger-tab")) {
            state.setBottomPanel(BottomPanel::debugger);
            DebuggerView* debugger = main->bottomPanel().debuggerView();
            if (!debugger) return fail(QStringLiteral("no debugger panel"));
            debugger->selectTab(argument.toInt());
            ++index;
        } else if (verb == QLatin1String("open")) {
            state.openFileNamed(argument);
            ++index;
        } else if (verb == QLatin1String("panel")) {
            static const QStringList panels = {QStringLiteral("console"), QStringLiteral("debugger"),
                                               QStringLiteral("chat"), QStringLiteral("search")};
            if (!panels.contains(argument)) return fail(QStringLiteral("unknown panel"));
            state.setBottomPanel(BottomPanel(panels.indexOf(argument)));
            ++index;
        } else if (verb == QLatin1String("ask")) {
            state.setBottomPanel(BottomPanel::chat);
            auto* chat = main->findChild<ClaudeChatView*>();
            if (!chat) return fail(QStringLiteral("no chat panel"));
            chat->inputField().setText(unescape(argument));
            ++index;
            chat->sendMessage();
        } else if (verb == QLatin1String("wait-stream")) {
            wait([&state] { return state.chatStreamProgress() > 0; });
        } else if (verb == QLatin1String("wait-chat")) {
            const QString text = unescape(argument);
            wait([&state, text] {
                return !state.isChatLoading() && !state.chatMessages().empty() &&
                       state.chatMessages().back().content.contains(text);
            });
        } else if (verb == QLatin1String("navigator")) {
            state.setNavigatorMode(argument == QLatin1String("mail") ? NavigatorMode::mail
                                                                     : NavigatorMode::files);
            ++index;
        } else if (verb == QLatin1String("find")) {
            main->findBar().findField().setText(argument);
            ++index;
        } else if (verb == QLatin1String("cursor-end")) {
            QTextCursor cursor = main->editor().textCursor();
            cursor.movePosition(QTextCursor::End);
            main->editor().setTextCursor(cursor);
            main->editor().ensureCursorVisible();
            ++index;
        } else if (verb == QLatin1String("select-console-error")) {
            // Selects the first error row of the console, as a click on it does.
            state.setBottomPanel(BottomPanel::console);
            ConsoleView* console = main->bottomPanel().consoleView();
            if (!console) return fail(QStringLiteral("no console"));
            console->rows().flush();
            for (int row = 0; row < console->rows().rowCount(); ++row)
                if (console->rows().index(row).data(ConsoleRows::StyleRole).toInt() ==
                    int(ConsoleRowStyle::error)) {
                    console->output().selectRow(row);
                    console->output().setFocus();
                    ++index;
                    return;
                }
            fail(QStringLiteral("no error row"));
        } else if (verb == QLatin1String("open-item")) {
            const ProjectFileItem* item = DocumentManager::findFileItem(argument, state.projectFiles());
            if (!item) return fail(QStringLiteral("no such item"));
            state.openProjectItem(ProjectFileItem(*item));
            ++index;
        } else if (verb == QLatin1String("wait-file")) {
            const QString path = argument.section(QLatin1Char(' '), 0, 0);
            const QString text = unescape(argument.section(QLatin1Char(' '), 1));
            wait([path, text] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
            });
        } else if (verb == QLatin1String("new-style")) {
            auto* editor = qobject_cast<StyleEditorView*>(main->editorAreaContent());
            if (!editor) return fail(QStringLiteral("the style editor is not shown"));
            editor->addStyleButton().click();
            editor->newStyleField().setText(argument);
            editor->createButton().click();
            ++index;
        } else if (verb == QLatin1String("style-type") || verb == QLatin1String("style-click")) {
            QWidget* area = main->editorAreaContent();
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            if (verb == QLatin1String("style-click")) {
                auto* button = area ? area->findChild<QAbstractButton*>(name) : nullptr;
                if (!button) return fail(QStringLiteral("no such button"));
                button->click();
            } else {
                auto* field = area ? area->findChild<QLineEdit*>(name) : nullptr;
                if (!field) return fail(QStringLiteral("no such field"));
                QApplication::setActiveWindow(main);
                field->setFocus();
                field->selectAll();
                input::typeText(*field, argument.section(QLatin1Char(' '), 1));
            }
            ++index;
        } else if (verb == QLatin1String("expect-form-label")) {
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            const int pixels = argument.section(QLatin1Char(' '), 1, 1).toInt();
            const QColor color(argument.section(QLatin1Char(' '), 2, 2));
            wait([name, pixels, color] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* label = top->findChild<QLabel*>(name))
                            return label->font().pixelSize() == pixels &&
                                   label->palette().color(QPalette::WindowText) == color;
                return false;
            });
        } else if (verb == QLatin1String("form-mode")) {
            state.chooseFirstForm();
            state.setEditorMode(EditorMode::form);
            ++index;
        } else if (verb == QLatin1String("form-menu")) {
            const auto items = main->tabBar().formMenuItems();
            std::printf("form-menu-items %lld %s\n", static_cast<long long>(items.size()),
                        items.isEmpty() ? "" : qPrintable(items.last().first));
            std::fflush(stdout);
            ++index;
        } else if (verb == QLatin1String("code-mode")) {
            state.setEditorMode(EditorMode::code);
            ++index;
        } else if (verb == QLatin1String("expect-dividers")) {
            // expect-dividers COUNT [TITLE]: at least COUNT dividers are on show in the main window (or the
            // window of that title) and each one's line, as the window is drawn, stands apart from the
            // background two pixels beside it.
            const QString title = argument.section(QLatin1Char(' '), 1);
            QWidget* shown = title.isEmpty() ? main : nullptr;
            // The welcome page the script opened, not the one the start showed (perhaps in the other look).
            if (!shown && openedWelcome && openedWelcome->isVisible() && openedWelcome->windowTitle() == title)
                shown = openedWelcome;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!shown && top->isVisible() && top->windowTitle() == title) shown = top;
            if (!shown) return fail(QStringLiteral("no window titled ") + title);
            QImage picture = shown->grab().toImage();
            const double scale = picture.devicePixelRatio();
            int seen = 0;
            QStringList faint;
            for (QWidget* line : shown->findChildren<QWidget*>(QStringLiteral("divider"))) {
                if (!line->isVisible() || line->width() < 1 || line->height() < 1) continue;
                const QPoint centre = line->mapTo(shown, line->rect().center());
                const bool across = line->width() >= line->height();
                const QPoint beside = centre + (across ? QPoint(0, 2) : QPoint(2, 0));
                const QColor a = picture.pixelColor(centre * scale), b = picture.pixelColor(beside * scale);
                const int difference =
                    std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                ++seen;
                if (difference < 24)
                    faint << QStringLiteral("%1 at %2,%3 (%4 over %5)")
                                 .arg(line->parentWidget() ? QLatin1String(line->parentWidget()->metaObject()->className())
                                                           : QLatin1String("?"))
                                 .arg(centre.x())
                                 .arg(centre.y())
                                 .arg(a.name(), b.name());
            }
            if (seen < argument.section(QLatin1Char(' '), 0, 0).toInt())
                return fail(QStringLiteral("%1 dividers on show").arg(seen));
            if (!faint.isEmpty()) return fail(QStringLiteral("dividers not seen: ") + faint.join(QStringLiteral("; ")));
            ++index;
        } else if (verb == QLatin1String("designer-drag")) {
            auto* designer = qobject_cast<FormEditorView*>(main->editorAreaContent());
            if (!designer) return fail(QStringLiteral("the form designer is not shown"));
            const auto control = designer->form()->control(argument.section(QLatin1Char(' '), 0, 0).toStdString());
            if (!control) return fail(QStringLiteral("no such control in the designer"));
            DesignCanvas& canvas = designer->canvas();
            const QPointF from = canvas.cellRect(*control).center();
            const QPointF by(argument.section(QLatin1Char(' '), 1, 1).toDouble(),
                             argument.section(QLatin1Char(' '), 2, 2).toDouble());
            QApplication::setActiveWindow(main);
            input::drag(canvas, from, by);
            ++index;
        } else if (verb == QLatin1String("expect-form-button")) {
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            const QPoint at(argument.section(QLatin1Char(' '), 1, 1).toInt(), argument.section(QLatin1Char(' '), 2, 2).toInt());
            const QString text = argument.section(QLatin1Char(' '), 3);
            wait([name, at, text] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* button = top->findChild<QAbstractButton*>(name))
                            return button->isVisible() && button->text() == text && button->mapTo(top, QPoint(0, 0)) == at;
                return false;
            });
        } else if (verb == QLatin1String("inspector-set") || verb == QLatin1String("inspector-color")) {
            // The object name holds blanks ("FILL & STROKE/Stroke"): the value follows the last "=". Waits
            // for the row, as the column is built again after each write.
            const QString name = argument.section(QLatin1Char('='), 0, -2);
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
                swatch->click();
                if (!panel->colorDialog()) return false;
                panel->colorDialog()->setCurrentColor(QColor(value));
                panel->colorDialog()->accept();
                return true;
            });
        } else if (verb == QLatin1String("expect-form-shape")) {
            const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            wait([words] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* shape = top->findChild<FormShapeView*>(words.value(0))) {
                            bool shows = shape->isVisible();
                            for (const QString& word : words.mid(1)) {
                                if (word.startsWith(QLatin1String("border:")))
                                    shows &= shape->borderColor && shape->borderWidth == word.mid(7).toDouble();
                                else if (word == QLatin1String("gradient"))
                                    shows &= shape->gradientFrom && shape->gradientTo;
                                else if (word == QLatin1String("shadow"))
                                    shows &= shape->shadowBlur > 0;
                            }
                            return shows;
                        }
                return false;
            });
        } else if (verb == QLatin1String("expect-form-disabled")) {
            wait([name = argument] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* control = top->findChild<QWidget*>(name))
                            return control->isVisible() && !control->isEnabled();
                return false;
            });
        } else if (verb == QLatin1String("close-forms")) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isWindow() && top->isVisible() && !qobject_cast<MainWindow*>(top)) top->close();
            ++index;
        } else if (verb == QLatin1String("select-control")) {
            const auto control = state.currentForm()->control(argument.toStdString());
            if (!control) return fail(QStringLiteral("no such control in the form"));
            state.setSelectedFormControl(control);
            ++index;
        } else if (verb == QLatin1String("inspector-tab")) {
            InspectorView* panel = main->inspectorView();
            if (!panel) return fail(QStringLiteral("the inspector is not shown"));
            const auto tab = inspectorTabFromRawValue(argument.section(QLatin1Char(' '), 1));
            if (!tab) return fail(QStringLiteral("no such tab"));
            if (argument.section(QLatin1Char(' '), 0, 0) == QLatin1String("window"))
                panel->setWindowInspectorTab(*tab);
            else
                panel->setInspectorTab(*tab);
            ++index;
        } else if (verb == QLatin1String("inspector-type")) {
            // Types into an inspector field once it is shown and presses Return.
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            const QString text = argument.section(QLatin1Char(' '), 1);
            wait([main, name, text] {
                InspectorView* panel = main->inspectorView();
                auto* field = panel && panel->column() ? panel->column()->findChild<QLineEdit*>(name) : nullptr;
                if (!field || !field->isVisible()) return false;
                QApplication::setActiveWindow(main);
                field->setFocus();
                field->selectAll();
                field->insert(text);
                input::pressKey(*field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                return true;
            });
        } else if (verb == QLatin1String("inspector-click")) {
            // Clicks the named button inside the named part of the inspector (an event card).
            const QString part = argument.section(QLatin1Char(' '), 0, 0);
            const QString name = argument.section(QLatin1Char(' '), 1, 1);
            wait([main, part, name] {
                InspectorView* panel = main->inspectorView();
                QWidget* holder = panel && panel->column() ? panel->column()->findChild<QWidget*>(part) : nullptr;
                auto* button = holder ? holder->findChild<QAbstractButton*>(name) : nullptr;
                if (!button || !button->isVisible()) return false;
                button->click();
                return true;
            });
        } else if (verb == QLatin1String("inspector-choose")) {
            // NAME=TEXT where either may hold blanks (the value follows the last "="); the older "NAME VALUE"
            // still works. TEXT is an entry's shown text or its value.
            const bool equals = argument.contains(QLatin1Char('='));
            const QString name = equals ? argument.section(QLatin1Char('='), 0, -2) : argument.section(QLatin1Char(' '), 0, 0);
            const QString value = equals ? argument.section(QLatin1Char('='), -1) : argument.section(QLatin1Char(' '), 1);
            wait([main, name, value] {
                InspectorView* panel = main->inspectorView();
                auto* picker = panel && panel->column() ? panel->column()->findChild<InspectorPicker*>(name) : nullptr;
                if (!picker || !picker->isVisible()) return false;
                int at = picker->findText(value);
                if (at < 0) at = picker->findData(value);
                if (at < 0) return false;
                picker->setCurrentIndex(at);
                Q_EMIT picker->activated(at);
                return true;
            });
        } else if (verb == QLatin1String("set-hint")) {
            // What the "Hint" row commits.
            InspectorView* panel = main->inspectorView();
            const auto control = state.currentForm()->control(argument.section(QLatin1Char(' '), 0, 0).toStdString());
            if (!panel || !control) return fail(QStringLiteral("no inspector or no such control"));
            InspectorEdits(*panel).setHint(control, argument.section(QLatin1Char(' '), 1).toStdString());
            ++index;
        } else if (verb == QLatin1String("expect-caret-line")) {
            // The editor shows the code with the caret on a line that begins with the text.
            wait([main, &state, argument] {
                return state.editorMode() == EditorMode::code &&
                       main->editor().textCursor().block().text().startsWith(argument);
            });
        } else if (verb == QLatin1String("wait-file-without")) {
            const QString path = argument.section(QLatin1Char(' '), 0, 0);
            const QString text = unescape(argument.section(QLatin1Char(' '), 1));
            wait([path, text] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) && !QString::fromUtf8(file.readAll()).contains(text);
            });
        } else if (verb == QLatin1String("click-form-button")) {
            wait([argument] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* button = top->findChild<QAbstractButton*>(argument); button && button->isVisible()) {
                            button->click();
                            return true;
                        }
                return false;
            });
        } else if (verb == QLatin1String("expect-form-placeholder")) {
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            const QString text = argument.section(QLatin1Char(' '), 1);
            wait([name, text] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!qobject_cast<MainWindow*>(top) && top->isVisible())
                        if (auto* field = top->findChild<QLineEdit*>(name))
                            return field->isVisible() && field->placeholderText() == text;
                return false;
            });
        } else if (verb == QLatin1String("expect-overview-stat")) {
            // The code overview's figures of the editor's current text.
            static const QStringList stats = {"lines", "characters", "runtime", "errors"};
            const qsizetype which = stats.indexOf(argument.section(QLatin1Char(' '), 0, 0));
            const QString value = argument.section(QLatin1Char(' '), 1);
            if (which < 0) return fail(QStringLiteral("no such statistic"));
            wait([main, which, value] {
                CodeOverviewView* overview = codeOverview(*main);
                return overview && overview->isUpToDate() &&
                       overview->statCell(CodeOverviewView::Stat(which)).value() == value;
            });
        } else if (verb == QLatin1String("expect-overview-section")) {
            wait([main, argument] {
                CodeOverviewView* overview = codeOverview(*main);
                if (!overview || !overview->isUpToDate()) return false;
                for (QLabel* header : overview->findChildren<QLabel*>(QStringLiteral("sectionHeader")))
                    if (header->text() == argument && header->isVisibleTo(overview)) return true;
                return false;
            });
        } else if (verb == QLatin1String("runtime-vars")) {
            const bool on = argument == QLatin1String("on");
            wait([main, on] {
                CodeOverviewView* overview = codeOverview(*main);
                if (!overview) return false;
                if (overview->showRuntimeVars() != on) overview->runtimeToggle().click();
                return overview->showRuntimeVars() == on;
            });
        } else if (verb == QLatin1String("expect-runtime-var")) {
            // A row of the overview's variable list, with the badge its type gets.
            const QString name = argument.section(QLatin1Char(' '), 0, 0);
            const QString badge = argument.section(QLatin1Char(' '), 1);
            wait([main, name, badge] {
                CodeOverviewView* overview = codeOverview(*main);
                if (!overview || !overview->runtimeList().isVisible()) return false;
                const RuntimeVariablesModel& rows = overview->runtimeList().variables();
                for (int row = 0; row < rows.rowCount(); ++row) {
                    const QModelIndex index = rows.index(row);
                    if (index.data().toString() == name)
                        return variableTypeAbbreviation(index.data(RuntimeVariablesModel::TypeNameRole).toString()) ==
                               badge;
                }
                return false;
            });
        } else if (verb == QLatin1String("press")) {
            const QKeySequence sequence(argument);
            if (sequence.isEmpty()) return fail(QStringLiteral("no such key"));
            // Keys go to a dialog that holds the window, as they would for a person.
            QApplication::setActiveWindow(modalOr(*main));
            const QKeyCombination combination = sequence[0];
            const Qt::Key key = combination.key();
            const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
            ++index;
            // Pressed from the event loop, not from this step: a key that opens a modal dialog (a question
            // before replacing a file) holds its caller, and the next steps must run meanwhile.
            QTimer::singleShot(0, main, [target = QPointer<QWidget>(&focusedOr(*main)), key, modifiers] {
                if (target) input::pressKey(*target, key, modifiers, input::keyText(key, modifiers));
            });
        } else if (verb == QLatin1String("keys")) {
            QApplication::setActiveWindow(modalOr(*main));
            ++index;
            input::typeText(focusedOr(*main), unescape(argument));
        } else if (verb == QLatin1String("mouse-click") || verb == QLatin1String("mouse-drag")) {
            const bool drag = verb == QLatin1String("mouse-drag");
            const QString where = drag ? argument.section(QLatin1Char(' '), 2) : argument;
            const QPointF by = drag ? QPointF(argument.section(QLatin1Char(' '), 0, 0).toDouble(),
                                              argument.section(QLatin1Char(' '), 1, 1).toDouble())
                                    : QPointF();
            wait([this, main, where, by, drag] {
                const auto target = findTarget(*main, where);
                if (!target) return false;
                QApplication::setActiveWindow(target->first->window());
                if (drag)
                    input::drag(*target->first, target->second, by);
                else
                    input::click(*target->first, target->second);
                return true;
            });
        } else if (verb == QLatin1String("expect-absent")) {
            if (findTarget(*main, argument)) return fail(QStringLiteral("it is shown"));
            ++index;
        } else if (verb == QLatin1String("wheel")) {
            const int notches = argument.section(QLatin1Char(' '), 0, 0).toInt();
            const QString where = argument.section(QLatin1Char(' '), 1);
            wait([main, where, notches] {
                const auto target = findTarget(*main, where);
                if (!target) return false;
                input::wheel(*target->first, target->second, notches);
                return true;
            });
        } else if (verb == QLatin1String("slider")) {
            const int value = argument.section(QLatin1Char(' '), 0, 0).toInt();
            const QString where = argument.section(QLatin1Char(' '), 1);
            wait([main, where, value] {
                const auto target = findTarget(*main, where);
                auto* slider = target ? qobject_cast<QAbstractSlider*>(target->first) : nullptr;
                if (!slider) return false;
                // What a drag of the knob does: held down, moved through the values, let go.
                slider->setSliderDown(true);
                const int step = value >= slider->value() ? 1 : -1;
                for (int at = slider->value(); at != value; at += step)
                    slider->setSliderPosition(at + step);
                slider->setSliderDown(false);
                return true;
            });
        } else if (verb == QLatin1String("expect-focus")) {
            wait([argument] {
                for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                    if (w->objectName() == argument || w->inherits(argument.toLatin1().constData()))
                        return true;
                return false;
            }, 3000);
        } else if (verb == QLatin1String("expect-selected")) {
            wait([&state, argument] {
                const auto& selected = state.selectedFormControl();
                return argument == QLatin1String("none") ? !selected
                                                         : selected && QString::fromStdString(selected->name) == argument;
            }, 3000);
        } else if (verb == QLatin1String("expect-control")) {
            const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            wait([&state, words] {
                const auto control = state.currentForm()->control(words.value(0).toStdString());
                return control && qRound(control->x) == words.value(1).toInt() &&
                       qRound(control->y) == words.value(2).toInt() && qRound(control->width) == words.value(3).toInt() &&
                       qRound(control->height) == words.value(4).toInt();
            }, 3000);
        } else if (verb == QLatin1String("expect-no-control")) {
            wait([&state, argument] { return !state.currentForm()->control(argument.toStdString()); }, 3000);
        } else if (verb == QLatin1String("expect-mode")) {
            const EditorMode mode = argument == QLatin1String("form") ? EditorMode::form : EditorMode::code;
            wait([&state, mode] { return state.editorMode() == mode; }, 3000);
        } else if (verb == QLatin1String("expect-editor-without")) {
            if (main->editor().toPlainText().contains(unescape(argument)))
                return fail(QStringLiteral("editor holds: ") + main->editor().toPlainText());
            ++index;
        } else if (verb == QLatin1String("expect-inspector-name")) {
            wait([main, argument] {
                InspectorView* panel = main->inspectorView();
                QWidget* column = panel ? panel->column() : nullptr;
                if (!column) return false;
                auto* field = column->findChild<InspectorFieldBase*>(QStringLiteral("CONTROL/Name"));
                return field && field->isVisible() && field->text() == argument;
            }, 3000);
        } else if (verb == QLatin1String("expect-inspector-field")) {
            // NAME=TEXT: the inspector's field NAME shows TEXT (the text follows the last "=").
            const QString name = argument.section(QLatin1Char('='), 0, -2);
            const QString text = argument.section(QLatin1Char('='), -1);
            wait([main, name, text] {
                InspectorView* panel = main->inspectorView();
                QWidget* column = panel ? panel->column() : nullptr;
                auto* field = column ? column->findChild<InspectorFieldBase*>(name) : nullptr;
                return field && field->isVisible() && field->text() == text;
            }, 3000);
        } else if (verb == QLatin1String("expect-menu")) {
            expectMenuItem(*main, argument);
        } else if (verb == QLatin1String("expect-line-ends")) {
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
            if (bytes.startsWith("\xEF\xBB\xBF") != bom) return fail(QStringLiteral("the byte-order mark changed"));
            QByteArray ends;
            for (const char c : bytes)
                if (c == '\r' || c == '\n') ends += c;
            if (ends.isEmpty() || ends.size() % end.size() != 0 || ends != end.repeated(ends.size() / end.size()))
                return fail(QStringLiteral("the line ends changed: ") + QString::fromUtf8(bytes.toPercentEncoding(" \\/")));
            ++index;
        } else if (verb == QLatin1String("dump")) {
            dump(*main);
            ++index;
        } else if (verb == QLatin1String("set-size")) {
            main->resize(argument.section(QLatin1Char(' '), 0, 0).toInt(),
                         argument.section(QLatin1Char(' '), 1).toInt());
            ++index;
        } else if (verb == QLatin1String("screenshot")) {
            main->grab().save(argument);
            ++index;
        } else if (MailDriverStep step = mail.run(verb, argument, *main); step.handled) {
            if (!step.failure.isEmpty()) return fail(step.failure);
            if (step.until) wait(std::move(step.until), step.limit);
            else ++index;
        } else {
            fail(QStringLiteral("unknown command"));
        }
    }

    static QWidget* topLevel(const QString& className) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits(className.toLatin1().constData())) return top;
        return nullptr;
    }
    static RuntimeWindow* runtimeWindow() {
        return static_cast<RuntimeWindow*>(topLevel(QStringLiteral("tolvarine::RuntimeWindow")));
    }

    void runWindows(const QString& verb, const QString& argument) {
        constexpr qint64 kSlowStart = 120000;
        if (verb == QLatin1String("wait-path")) {
            wait([argument] { return QFileInfo::exists(argument); }, kSlowStart);
        } else if (verb == QLatin1String("wait-top-level")) {
            wait([argument] { return topLevel(argument) != nullptr; });
        } else if (verb == QLatin1String("expect-no-top-level")) {
            if (topLevel(argument)) return fail(QStringLiteral("a window of that class is shown"));
            ++index;
        } else if (verb == QLatin1String("save-panel")) {
            const QString folder = argument.section(QLatin1Char('|'), 0, 0);
            const QString name = argument.section(QLatin1Char('|'), 1);
            wait([folder, name] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* panel = qobject_cast<QFileDialog*>(top);
                    if (!panel || !panel->isVisible()) continue;
                    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                    QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
                    if (!accept && buttons) accept = buttons->button(QDialogButtonBox::Open);
                    if (panel->directory().absolutePath() == folder && field && field->text() == name && accept &&
                        accept->isEnabled())
                        return true;
                }
                return false;
            });
        } else if (verb == QLatin1String("expect-dialog")) {
            wait([argument] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->text().contains(argument))
                        return true;
                return false;
            });
        } else if (verb == QLatin1String("package-status")) {
            wait([argument] {
                RuntimeWindow* runtime = runtimeWindow();
                return runtime && runtime->session().statusText().contains(argument);
            }, kSlowStart);
        } else if (verb == QLatin1String("package-console")) {
            wait([argument] {
                RuntimeWindow* runtime = runtimeWindow();
                if (!runtime) return false;
                for (const QString& line : runtime->session().console().lines())
                    if (line.contains(argument)) return true;
                return false;
            }, kSlowStart);
        } else if (verb == QLatin1String("package-input")) {
            wait([] {
                RuntimeWindow* runtime = runtimeWindow();
                return runtime && runtime->session().consoleInputWaiting();
            }, kSlowStart);
        } else if (verb == QLatin1String("package-keys") || verb == QLatin1String("package-press")) {
            RuntimeWindow* runtime = runtimeWindow();
            if (!runtime) return fail(QStringLiteral("no runtime window"));
            QApplication::setActiveWindow(runtime);
            QWidget* focus = QApplication::focusWidget();
            QWidget& target = focus && focus->window() == runtime ? *focus : *runtime;
            ++index;
            if (verb == QLatin1String("package-keys")) return input::typeText(target, unescape(argument));
            const QKeyCombination combination = QKeySequence(argument)[0];
            input::pressKey(target, combination.key(), combination.keyboardModifiers(),
                            input::keyText(combination.key(), combination.keyboardModifiers()));
        } else if (verb == QLatin1String("package-minimize")) {
            RuntimeWindow* runtime = runtimeWindow();
            if (!runtime) return fail(QStringLiteral("no runtime window"));
            runtime->showMinimized();
            ++index;
        } else if (verb == QLatin1String("package-raised")) {
            wait([] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->inherits("tolvarine::RuntimeWindow") && top->isVisible() && !top->isMinimized())
                        return true;
                return false;
            }, kSlowStart);
        } else if (verb == QLatin1String("package-screenshot")) {
            RuntimeWindow* runtime = runtimeWindow();
            if (!runtime) return fail(QStringLiteral("no runtime window"));
            runtime->grab().save(argument);
            ++index;
        } else {
            fail(QStringLiteral("unknown command"));
        }
    }

    static QWidget* modalOr(MainWindow& main) {
        QWidget* modal = QApplication::activeModalWidget();
        return modal ? modal : &main;
    }

    // Where keys go: the window of the focused widget, else the main window.
    static QWidget& focusedOr(MainWindow& main) {
        QWidget* focus = QApplication::focusWidget();
        return focus ? *focus : main;
    }

    // As a person scrolls to what they mean to point at: the scroll areas around it show it.
    static void scrollIntoView(QWidget& widget) {
        for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(&widget, 0, 0);
    }

    // A widget and a point in it from a target's words (see the commands' list), or none while it is not shown.
    static std::optional<std::pair<QWidget*, QPointF>> findTarget(MainWindow& main, const QString& where) {
        const QString kind = where.section(QLatin1Char(':'), 0, 0);
        const QString rest = where.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("canvas")) {
            auto* designer = qobject_cast<FormEditorView*>(main.editorAreaContent());
            if (!designer || !designer->isVisible() || !designer->form()) return std::nullopt;
            DesignCanvas& canvas = designer->canvas();
            if (rest == QLatin1String("empty")) {
                const QRectF content = canvas.frames().content;
                return std::pair<QWidget*, QPointF>(&canvas, content.bottomRight() - QPointF(4, 4));
            }
            static const QRegularExpression shape(QStringLiteral(R"(^(\w+)(?:@(\w+)|!(\w+)|\+(-?[\d.]+),(-?[\d.]+))?$)"));
            const QRegularExpressionMatch m = shape.match(rest);
            if (!m.hasMatch()) return std::nullopt;
            const auto control = designer->form()->control(m.captured(1).toStdString());
            if (!control) return std::nullopt;
            const QRectF cell = canvas.cellRect(*control);
            if (cell.isNull()) return std::nullopt;
            QPointF at = cell.center();
            if (m.capturedLength(2)) {
                static const QStringList names = {"topLeft", "top", "topRight", "left", "right", "bottomLeft", "bottom",
                                                  "bottomRight"};
                static const designer::ResizeHandle handles[] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 0.5},
                                                                 {1, 0.5}, {0, 1}, {0.5, 1}, {1, 1}};
                const qsizetype which = names.indexOf(m.captured(2));
                if (which < 0 || canvas.handleRect(handles[which]).isNull()) return std::nullopt;
                at = canvas.handleRect(handles[which]).center();
            } else if (m.capturedLength(3)) {
                const QRectF badge = canvas.badgeRect(*control, m.captured(3).toStdString());
                if (badge.isNull()) return std::nullopt;
                at = badge.center();
            } else if (m.capturedLength(4)) {
                at = cell.topLeft() + QPointF(m.captured(4).toDouble(), m.captured(5).toDouble());
            }
            return std::pair<QWidget*, QPointF>(&canvas, at);
        }
        if (kind == QLatin1String("row")) {
            // row:OBJECT@N: the field of row N (from 0) of an inspector list of entries.
            InspectorView* panel = main.inspectorView();
            auto* list = panel && panel->column()
                             ? panel->column()->findChild<ListEntriesView*>(rest.section(QLatin1Char('@'), 0, -2))
                             : nullptr;
            const int row = rest.section(QLatin1Char('@'), -1).toInt();
            if (!list || !list->isVisible() || list->fieldRect(row).isEmpty()) return std::nullopt;
            scrollIntoView(*list);
            return std::pair<QWidget*, QPointF>(list->viewport(), QRectF(list->fieldRect(row)).center());
        }
        if (where == QLatin1String("editor")) {
            QWidget* page = main.editor().viewport();
            if (!page->isVisible()) return std::nullopt;
            return std::pair<QWidget*, QPointF>(page, QRectF(page->rect()).center());
        }
        if (kind == QLatin1String("bubble")) {
            // bubble:N@OBJECT: a widget by object name inside message N of the chat panel.
            auto* chat = main.findChild<ClaudeChatView*>();
            const std::size_t message = rest.section(QLatin1Char('@'), 0, 0).toULongLong();
            if (!chat || !chat->isVisible() || message >= chat->bubbles().size()) return std::nullopt;
            for (QWidget* widget : chat->bubbles()[message]->findChildren<QWidget*>(rest.section(QLatin1Char('@'), 1)))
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
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible()) {
                    if (top == &main)
                        tops.append(top);
                    else
                        tops.prepend(top);
                }
            const QString which = kind == QLatin1String("class") ? rest.section(QLatin1Char('+'), 0, 0) : rest;
            const QString offset = rest.section(QLatin1Char('+'), 1);
            for (QWidget* top : tops)
                for (QWidget* widget : top->findChildren<QWidget*>()) {
                    if (!widget->isVisible()) continue;
                    if (kind == QLatin1String("button")) {
                        auto* button = qobject_cast<QAbstractButton*>(widget);
                        if (button && QString(button->text()).remove(QLatin1Char('&')) == which)
                            return std::pair<QWidget*, QPointF>(widget, QRectF(widget->rect()).center());
                    } else if (widget->inherits(which.toLatin1().constData())) {
                        return std::pair<QWidget*, QPointF>(
                            widget, QPointF(offset.section(QLatin1Char(','), 0, 0).toDouble(),
                                            offset.section(QLatin1Char(','), 1, 1).toDouble()));
                    }
                }
            return std::nullopt;
        }
        if (kind == QLatin1String("tab")) {
            for (QWidget* tab : main.tabBar().findChildren<QWidget*>(QStringLiteral("tab")))
                if (tab->isVisible() && tab->property("fileName").toString() == rest) {
                    scrollIntoView(*tab);
                    // On the file's name, away from the close button at the right end.
                    return std::pair<QWidget*, QPointF>(tab, QPointF(tab->width() / 3.0, tab->height() / 2.0));
                }
            return std::nullopt;
        }
        if (kind == QLatin1String("named")) {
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

    // expect-menu MENU ITEM enabled|disabled: the menu opened as a click on its title opens it, the item's
    // state read while it shows (as a person reads it), the menu closed again with Escape.
    void expectMenuItem(MainWindow& main, const QString& argument) {
        const QString menuTitle = argument.section(QLatin1Char(' '), 0, 0);
        const QString itemTitle = argument.section(QLatin1Char(' '), 1, -2);
        const bool enabled = argument.section(QLatin1Char(' '), -1) == QLatin1String("enabled");
        QMenuBar* bar = main.menuBar();
        QAction* top = nullptr;
        for (QAction* action : bar->actions())
            if (action->menu() && action->text().remove(QLatin1Char('&')) == menuTitle) top = action;
        if (!top) return fail(QStringLiteral("no menu ") + menuTitle);
        QAction* item = nullptr;
        for (QAction* action : top->menu()->actions())
            if (action->text().remove(QLatin1Char('&')) == itemTitle) item = action;
        if (!item) return fail(QStringLiteral("no menu item ") + itemTitle);
        QApplication::setActiveWindow(&main);
        input::click(*bar, QRectF(bar->actionGeometry(top)).center());
        QMenu* menu = top->menu();
        wait([this, menu, item, enabled] {
            if (!menu->isVisible()) return false;
            const bool shown = item->isEnabled();
            input::pressKey(*menu, Qt::Key_Escape, Qt::NoModifier, QString());
            if (shown != enabled) fail(QStringLiteral("the item is %1").arg(shown ? "enabled" : "disabled"));
            return shown == enabled;
        }, 3000);
    }

    // The overview the main window's inspector shows outside Form mode.
    static CodeOverviewView* codeOverview(MainWindow& main) {
        InspectorView* panel = main.inspectorView();
        return panel && panel->column() ? panel->column()->findChild<CodeOverviewView*>() : nullptr;
    }

    static void dump(MainWindow& main) {
        const AppState& state = main.state();
        QWidget* focus = QApplication::focusWidget();
        const QString focused = focus ? QLatin1String(focus->metaObject()->className()) + QLatin1Char(' ') +
                                            focus->objectName() + QStringLiteral(" in ") + focus->window()->windowTitle()
                                      : QStringLiteral("none");
        std::fprintf(stderr, "running=%d waiting=%d mode=%d tabs=%d focus=%s\n--- console\n%s\n--- editor\n%s\n---\n",
                     state.isRunning(), state.consoleInputWaiting(), int(state.editorMode()),
                     int(state.openTabs().size()), qPrintable(focused), qPrintable(state.consoleOutput()),
                     qPrintable(main.editor().toPlainText()));
    }

    void answerDialog() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            for (QAbstractButton* button : box->buttons())
                if (button->text() == dialogButton) {
                    button->click();
                    return;
                }
        }
    }

    WindowRouter& router;
    QStringList lines;
    int index = 0;
    QTimer timer;
    QTimer dialogs;
    QString dialogButton;
    QElapsedTimer clock;
    QTimer watch;
    QElapsedTimer sinceWatch;
    qint64 longestBlock = 0;
    double guiCpuFrom = 0;
    QElapsedTimer sinceStop;
    QElapsedTimer sinceRun;
    qint64 runTime = -1;
    double runCpuFrom = 0;
    double runCpu = -1; // milliseconds of the whole process from Run to the run's end
    QMetaObject::Connection runEnd;
    qint64 waitLimit = 15000;
    qint64 stopToIdle = -1;
    QElapsedTimer cpuClock;
    double cpuMark = 0;
    std::function<bool()> waiting;
    QString closedFolder;
    MailDriver mail;
    QPointer<QWidget> openedWelcome;
    // The bytes of files as `snapshot-file` found them.
    QHash<QString, QByteArray> snapshots;
};

} // namespace

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported) {
            reported = true;
            // After this paint has been drawn.
            QTimer::singleShot(0, this, [] {
                std::printf("first-paint-ms %lld\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported = false;
};

} // namespace

void startStartupReportFromEnvironment(WindowRouter& router) {
    if (!qEnvironmentVariableIsSet("TOLVARINE_STARTUP_REPORT")) return;
    auto* watcher = new FirstPaint(&router);
    QObject::connect(&router, &WindowRouter::mainWindowOpened, watcher,
                     [watcher](MainWindow* window) { window->installEventFilter(watcher); });
}

void startTestDriverFromEnvironment(WindowRouter& router) {
    const QString path = qEnvironmentVariable("TOLVARINE_TEST_SCRIPT");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read the test script %s\n", qPrintable(path));
        std::exit(2);
    }
    new Driver(router, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
}

} // namespace tolvarine
