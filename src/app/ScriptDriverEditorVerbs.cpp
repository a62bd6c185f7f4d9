// The test driver's verbs for the code editor, the console, the debugger and the chat panel.
#include "app/BottomPanelView.h"
#include "app/MainWindow.h"
#include "app/ScriptDriver.h"
#include "app/TestInput.h"
#include "app/ToolbarView.h"
#include "assistant/ClaudeChatView.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/LinePieces.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/state/AppState.h"
#include "language/debugger/DebugEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>

namespace tolvarine {

// The code editor, the console, the debugger and the chat panel.
std::vector<ScriptDriver::Verb> ScriptDriver::editorVerbs() {
    // Serves step, step-into and continue, told apart by call.verb; a verb that is neither of the
    // first two means continue. As with the designer's verbs, the rows are built while the driver
    // is being constructed and their handlers run later.
    const auto debuggerCommand = [this](const Call& call) {
        const QString& verb = call.verb;
        MainWindow* main = call.main;
        AppState& state = *call.state;
        // The bottom panel is switched to the debugger before its view is asked for, so a script
        // need not open the panel first.
        state.windowLayout().setBottomPanel(BottomPanel::debugger);
        DebuggerView* debugger = main->bottomPanel().debuggerView();
        if (!debugger) return fail(QStringLiteral("no debugger panel"));
        const DebuggerCommand command = verb == QLatin1String("step")        ? DebuggerCommand::stepOver
                                        : verb == QLatin1String("step-into") ? DebuggerCommand::stepInto
                                                                             : DebuggerCommand::continueRun;
        QToolButton& button = debugger->commandButton(command);
        // click() on a disabled button does nothing, so without this test a step that cannot be
        // taken would pass unnoticed.
        if (!button.isEnabled()) return fail(QStringLiteral("debugger button disabled"));
        // index moves on before the click, so whatever the click sets off before it returns
        // already finds the script at its next line. The run buttons and the chat verb below keep
        // the same order.
        ++index;
        button.click();
    };
    return {
        {"type", "TEXT (\\n is Return)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             TolvarineEditorView& editor = main->editor();
             // Without a window manager (Xvfb) nothing activates windows: the driver does what a click
             // would.
             QApplication::setActiveWindow(main);
             editor.setFocus();
             // The text goes in at the caret and nothing is selected first, so a script places the
             // caret beforehand, for example with cursor-end.
             input::typeText(editor, unescape(argument));
             ++index;
         }},
        {"cursor-end", "(the editor's caret to the last line)",
         [this](const Call& call) {
             MainWindow* main = call.main;
             // textCursor returns a copy: moving it changes nothing in the editor until
             // setTextCursor hands it back. Only then does ensureCursorVisible scroll to the new
             // place.
             QTextCursor cursor = main->editor().textCursor();
             cursor.movePosition(QTextCursor::End);
             main->editor().setTextCursor(cursor);
             main->editor().ensureCursorVisible();
             ++index;
         }},
        {"wait-editor", "TEXT (until the editor holds it: a reload after a question, say)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Unescaped once, before the wait, so the condition holds a plain string and needs no
             // access to the driver.
             const QString text = unescape(argument);
             wait([main, text] { return main->editor().text().contains(text); });
         }},
        {"expect-editor", "TEXT (the editor holds it now)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Checked once, without a wait, so a change still on its way counts as missing;
             // wait-editor is the verb for that. A failure shows the editor's whole text.
             if (!main->editor().text().contains(unescape(argument)))
                 return fail(QStringLiteral("editor holds: ") + main->editor().text());
             ++index;
         }},
        {"expect-editor-without", "TEXT (the editor does not hold it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             if (main->editor().text().contains(unescape(argument)))
                 return fail(QStringLiteral("editor holds: ") + main->editor().text());
             ++index;
         }},
        {"expect-caret-line", "TEXT (the code shown, the caret on a line that begins with it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             // The editor shows the code with the caret on a line that begins with the text.
             wait([main, &state, argument] {
                 // The caret's line from its first block: a long line is held as several.
                 const LinePieces pieces(*main->editor().document());
                 // With the caret in the third block of a long line, lineOf gives the line that
                 // block belongs to and firstBlockOf its first block, whose text is compared. The
                 // caret's own block would hold text from the middle of the line.
                 const QTextBlock line =
                     pieces.firstBlockOf(pieces.lineOf(main->editor().textCursor().block()));
                 return state.editor().editorMode() == EditorMode::code && line.text().startsWith(argument);
             });
         }},
        {"click", "run|debug|stop",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             ToolbarView& bar = main->toolbar();
             // An unknown word gives null and fails below. A disabled button fails too, as click()
             // on it would do nothing and the script would go on as if it had worked.
             QToolButton* button = argument == QLatin1String("run")     ? &bar.runButton()
                                   : argument == QLatin1String("debug") ? &bar.debugButton()
                                   : argument == QLatin1String("stop")  ? &bar.stopButton()
                                                                        : nullptr;
             if (!button) return fail(QStringLiteral("unknown button"));
             if (!button->isEnabled()) return fail(QStringLiteral("button disabled"));
             ++index;
             // Started before the click, so the time measured from here includes what the click
             // itself does.
             if (button == &bar.stopButton()) sinceStop.start();
             if (button == &bar.runButton()) {
                 // The clock, the CPU mark and the connection are all set up before the click, so
                 // even a run that ends during the click is measured. sinceRun being valid marks a
                 // run whose end is still awaited, and -1 in runTime means no result yet.
                 sinceRun.start();
                 runCpuFrom = processSeconds();
                 runTime = -1;
                 // The run's end as it happens, not at the next tick of the script.
                 disconnect(runEnd);
                 // runChanged may also come while the program runs, hence the isRunning test. At
                 // the end the CPU seconds used become milliseconds: from 2.5 to 3.1 gives 600.
                 // Invalidating the clock and disconnecting then make this work once for each
                 // click on run.
                 runEnd = connect(&state.program(), &ProgramRunState::runChanged, this, [this, &state] {
                     if (state.program().isRunning() || !sinceRun.isValid()) return;
                     runTime = sinceRun.elapsed();
                     runCpu = 1000 * (processSeconds() - runCpuFrom);
                     sinceRun.invalidate();
                     disconnect(runEnd);
                 });
             }
             button->click();
         }},
        {"breakpoint", "LINE (toggled, as a click in the margin does)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             // Sends the editor's own signal instead of a mouse click, so the line need not be in
             // view. The same verb sets a breakpoint and takes it away again.
             Q_EMIT main->editor().breakpointToggleRequested(argument.toInt());
             ++index;
         }},
        {"wait-console", "TEXT (until the console holds it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             const QString text = unescape(argument);
             // Searches all the output the console holds, so a text left there from before
             // satisfies it at once.
             wait([&state, text] { return state.program().consoleOutput().contains(text); });
         }},
        {"expect-console-without", "TEXT (the console does not hold it now)",
         [this](const Call& call) {
             // Looks at the output of this moment only. A script has to wait for the run first,
             // with wait-idle for example, or text printed later goes unnoticed.
             if (call.state->program().consoleOutput().contains(unescape(call.argument)))
                 return fail(QStringLiteral("the console holds it"));
             ++index;
         }},
        {"wait-input", "(the console waits for input)",
         [this](const Call& call) {
             AppState& state = *call.state;
             wait([&state] { return state.program().consoleInputWaiting(); });
         }},
        {"answer", "TEXT (typed into the console's input row)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             state.windowLayout().setBottomPanel(BottomPanel::console);
             ConsoleView* console = main->bottomPanel().consoleView();
             if (!console) return fail(QStringLiteral("no console"));
             // The answer is entered as it stands, without unescape. This verb does not wait for
             // the program to ask; wait-input before it does that.
             console->input().setText(argument);
             console->submitInput();
             ++index;
         }},
        {"select-console-error", "(the console's first error row, selected)",
         [this](const Call& call) {
             MainWindow* main = call.main;
             AppState& state = *call.state;
             // Selects the first error row of the console, as a click on it does.
             state.windowLayout().setBottomPanel(BottomPanel::console);
             ConsoleView* console = main->bottomPanel().consoleView();
             if (!console) return fail(QStringLiteral("no console"));
             // flush comes before the rows are counted, so that output not yet turned into rows is
             // searched as well.
             console->rows().flush();
             for (int row = 0; row < console->rows().rowCount(); ++row)
                 if (console->rows().index(row).data(ConsoleRows::StyleRole).toInt() ==
                     int(ConsoleRowStyle::error)) {
                     // Only the first error row is selected, and the return skips the fail after
                     // the loop, which is reached when no row has the error style.
                     console->output().selectRow(row);
                     console->output().setFocus();
                     ++index;
                     return;
                 }
             fail(QStringLiteral("no error row"));
         }},
        {"wait-dropped", "COUNT (the console dropped at least COUNT lines)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             AppState& state = *call.state;
             const qint64 count = argument.toLongLong();
             // How soon depends on how fast the run prints and the console takes it: a machine under load
             // is many times slower than an idle one.
             wait([&state, count] { return state.program().consoleDroppedLines() >= count; }, 180000);
         }},
        {"wait-idle", "[SECONDS] (no run, no file being read, no tab's document being made; 15 s unless given)",
         [this](const Call& call) {
             AppState& state = *call.state;
             MainWindow* main = call.main;
             // No argument, or one that is not a number, reads as 0 and gives the default of 15000
             // ms; "60" gives 60000.
             const qint64 seconds = call.argument.toLongLong();
             wait(
                 [&state, main] {
                     return !state.program().isRunning() && !state.readingFiles() && !main->makingDocuments();
                 },
                 seconds > 0 ? seconds * 1000 : 15000);
         }},
        {"wait-paused", "LINE (until the debugger stops there)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             const qint64 expected = argument.toLongLong();
             wait([&state, expected, main] {
                 // Both the engine and the editor have to report the line. With the engine alone,
                 // the next verb could run before the editor has marked the place.
                 const DebugState& debug = state.program().debugEngine().state();
                 return debug.isPaused() && debug.line == expected &&
                        main->editor().debugPausedLine() == expected;
             });
         }},
        {"step", "(the debugger's Step Over)", debuggerCommand},
        {"step-into", "(the debugger's Step Into)", debuggerCommand},
        {"continue", "(the debugger's Continue)", debuggerCommand},
        {"debugger-tab", "0|1|2 (variables, breakpoints, call stack)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             state.windowLayout().setBottomPanel(BottomPanel::debugger);
             DebuggerView* debugger = main->bottomPanel().debuggerView();
             if (!debugger) return fail(QStringLiteral("no debugger panel"));
             // The number is passed on as the tab's position; without an argument it is 0, the
             // variables.
             debugger->selectTab(argument.toInt());
             ++index;
         }},
        {"ask", "TEXT (sent from the chat panel)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             MainWindow* main = call.main;
             AppState& state = *call.state;
             state.windowLayout().setBottomPanel(BottomPanel::chat);
             // The chat view is searched for after the panel is switched, so one that is made when
             // the panel opens is found too.
             auto* chat = main->findChild<ClaudeChatView*>();
             if (!chat) return fail(QStringLiteral("no chat panel"));
             chat->inputField().setText(unescape(argument));
             ++index;
             chat->sendMessage();
         }},
        {"wait-stream", "(an answer arriving)",
         [this](const Call& call) {
             const ChatState& chat = call.state->chat();
             wait([&chat] { return chat.chatStreamProgress() > 0; });
         }},
        {"wait-chat", "TEXT (the answer holding it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             const ChatState& chat = call.state->chat();
             const QString text = unescape(argument);
             wait([&chat, text] {
                 // The order matters: back() must not be called on an empty list. Only the last
                 // message is searched, and only once loading has ended, so a text seen in a
                 // half-finished answer does not count yet.
                 return !chat.isChatLoading() && !chat.chatMessages().empty() &&
                        chat.chatMessages().back().content.contains(text);
             });
         }},
    };
}

} // namespace tolvarine
