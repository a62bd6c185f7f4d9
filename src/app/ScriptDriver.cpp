/*
 * Plays a list of script lines against the running application, one step per timer tick, so the
 * event loop keeps working between steps. A tick either polls the condition a former line left
 * behind or hands the next line to run, which looks the verb up in the area tables and then among
 * the mail verbs. The position moves on only when a step is done, so a handler must advance
 * `index` or call wait; otherwise the same line runs again. The end of the script exits with 0, a
 * failure with 1.
 */
#include "app/ScriptDriver.h"

#include "app/MainWindow.h"
#include "app/WindowRouter.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/state/AppState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace tolvarine {

namespace {

// The words that name what real input goes to, as help prints them (read by findTarget).
constexpr const char* kTargets[] = {
    "canvas:NAME (a designed control's centre), canvas:NAME@HANDLE (topLeft, top, topRight, left, right,",
    "  bottomLeft, bottom, bottomRight), canvas:NAME!EVENT (its badge), canvas:NAME+X,Y (from its corner),",
    "  canvas:empty (the window's empty corner)",
    "named:OBJECT (a shown widget by object name, blanks allowed: the inspector's first, then any window's)",
    "row:OBJECT@N (the field of row N, from 0, of an inspector list of entries, to click into and type)",
    "bubble:N@OBJECT (a shown widget by object name in message N, from 0, of the chat panel)",
    "editor (the middle of the code editor)",
    "button:TEXT (a shown button, a dialog's first)",
    "class:CLASS+X,Y (the first shown widget of that class, a dialog's first, at X, Y from its corner)",
    "tab:FILE (the editor tab of that file)",
};

} // namespace

ScriptDriver::ScriptDriver(WindowRouter& router, QStringList lines)
    : router(router), lines(std::move(lines)) {
    // This timer drives the script. The dialog timer below is only prepared here, not started.
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    dialogs.setInterval(50);
    connect(&dialogs, &QTimer::timeout, this, [this] { answerDialog(); });
    timer.start();
    // A fast timer whose late ticks show how long the GUI thread was held by something else.
    watch.setInterval(5);
    // A coarse timer may drift by itself, and that drift would be counted as a held GUI thread.
    watch.setTimerType(Qt::PreciseTimer);
    connect(&watch, &QTimer::timeout, this, [this] {
        // The excess over the interval of 5 ms is the time held: a tick 105 ms after the last one
        // counts as 100. The first tick has nothing to compare with and only starts the clock.
        if (sinceWatch.isValid())
            longestBlock = qMax(longestBlock, sinceWatch.restart() - 5);
        else
            sinceWatch.start();
    });
    watch.start();
}

// Looked up anew at each use, as windows come and go during a script; the last in the router's
// list is taken, or null if there is none.
MainWindow* ScriptDriver::window() const {
    const auto windows = router.mainWindows();
    return windows.isEmpty() ? nullptr : windows.last();
}

void ScriptDriver::fail(const QString& why) {
    // Lines are counted from 1 for the reader. value() gives an empty string if the index is past
    // the end, where operator[] would not be allowed.
    std::fprintf(stderr, "FAIL line %d (%s): %s\n", index + 1, qPrintable(lines.value(index)),
                 qPrintable(why));
    if (MainWindow* main = window()) dump(*main);
    std::fflush(stderr);
    // exit only asks the event loop to end, so the timer is stopped as well to keep another tick
    // from running a further line.
    QApplication::exit(1);
    timer.stop();
}

// Lets a one-line script argument carry line breaks and tabs: a backslash followed by n becomes a
// real line break. `text` is a copy, so replacing in place leaves the caller's string alone.
QString ScriptDriver::unescape(QString text) const {
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\\t"), QStringLiteral("\t"));
}

void ScriptDriver::tick() {
    if (waiting) {
        // The condition is tested before the time limit, so one that comes true just after the
        // limit still passes.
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
    // The verb ends at the first blank and the rest stays whole: "type a b" gives "type" and "a
    // b". A second blank after the verb becomes part of the argument, while blanks at the line's
    // end are already trimmed.
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    run(verb, argument);
}

// Processor time used by all threads of the process, not time passed: it hardly grows while the
// program idles. Only the difference of two readings is of use.
double ScriptDriver::processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Returns at once; tick does the polling. `index` stays on the waiting line until the condition
// holds, so a timeout is reported against that line.
void ScriptDriver::wait(std::function<bool()> condition, qint64 limit) {
    clock.start();
    waitLimit = limit;
    waiting = std::move(condition);
}

void ScriptDriver::run(const QString& verb, const QString& argument) {
    MainWindow* main = window();
    // The area tables come first, so a verb listed there hides a mail verb of the same name. Where
    // an area needs no window, its handler may get a null window and state.
    for (const Area& area : areas)
        for (const Verb& row : area.verbs)
            if (row.name == verb) {
                if (area.needsMainWindow && !main) return fail(QStringLiteral("no main window"));
                return row.handler(Call{verb, argument, main, main ? &main->state() : nullptr});
            }
    if (!main) return fail(QStringLiteral("no main window"));
    if (MailDriverStep step = mail.run(verb, argument, *main); step.handled) {
        if (!step.failure.isEmpty()) return fail(step.failure);
        if (step.until)
            wait(std::move(step.until), step.limit);
        else
            ++index;
        return;
    }
    fail(QStringLiteral("unknown command"));
}

// Reads the same tables as run, so a verb added to an area shows up here without further work.
void ScriptDriver::printHelp() const {
    const auto print = [](const QString& name, const QString& usage) {
        std::printf("  %s %s\n", qPrintable(name), qPrintable(usage));
    };
    for (const Area& area : areas) {
        std::printf("%s%s:\n", qPrintable(area.title),
                    area.needsMainWindow ? "" : " (no main window needed)");
        for (const Verb& row : area.verbs)
            print(row.name, row.usage);
    }
    std::printf("Mail:\n");
    for (const auto& [name, usage] : MailDriver::verbUsage())
        print(name, usage);
    std::printf("TARGET, for real input:\n");
    for (const char* line : kTargets)
        std::printf("  %s\n", line);
    std::fflush(stdout);
}

void ScriptDriver::dump(MainWindow& main) {
    const AppState& state = main.state();
    QWidget* focus = QApplication::focusWidget();
    const QString focused = focus ? QLatin1String(focus->metaObject()->className()) + QLatin1Char(' ') +
                                        focus->objectName() + QStringLiteral(" in ") +
                                        focus->window()->windowTitle()
                                  : QStringLiteral("none");
    std::fprintf(stderr,
                 "running=%d waiting=%d mode=%d tabs=%d focus=%s\n--- console\n%s\n--- editor\n%s\n---\n",
                 state.program().isRunning(), state.program().consoleInputWaiting(),
                 int(state.editor().editorMode()), int(state.openTabs().size()), qPrintable(focused),
                 qPrintable(state.program().consoleOutput()), qPrintable(main.editor().text()));
}

void ScriptDriver::answerDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == dialogButton) {
                // The button's text must match exactly, including any & that marks its shortcut
                // key. The search ends after one click, because the click may close the box and
                // make the lists being walked out of date.
                button->click();
                return;
            }
    }
}

} // namespace tolvarine
