/*
 * Lets panel tests run against a real AppState with nobody at the keyboard. PanelsWindow hands the
 * state its settings in a temporary folder and its scripted prompts, which note each question in
 * asked and answer at once. runPanelTests creates the QApplication, so widgets can exist only
 * inside the test functions it runs.
 */
#include "PanelsTestSupport.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <clocale>

namespace tolvarine::testing {

bool ConfirmingPrompts::confirmDelete(const QString& name, bool) {
    asked << QStringLiteral("delete? ") + name;
    return true;
}

StatePrompts::ChangedFileChoice ConfirmingPrompts::askChangedOnDisk(const QString& fileName) {
    asked << QStringLiteral("changed? ") + fileName;
    if (changedFileChoices.empty()) return ChangedFileChoice::cancel;
    const ChangedFileChoice choice = changedFileChoices.front();
    changedFileChoices.pop_front();
    return choice;
}

PanelsWindow::PanelsWindow() {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
    AppStateOptions options;
    // The options carry raw pointers to settings and prompts. Both members are declared before
    // state, so they are destroyed after it.
    options.settings = settings.get();
    options.prompts = &prompts;
    state = std::make_unique<AppState>(std::move(options));
}

QString PanelsWindow::makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files) {
    const QString folder = dir.filePath(name + QStringLiteral(".tolvarine"));
    writeFiles(folder, files);
    return folder;
}

QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Call it before the step that opens the dialog: the timers fire inside the dialog's own event
// loop, polling every 5 ms until a modal widget is active.
void answerNextDialog(const std::function<void(QWidget* dialog)>& answer) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, poll] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            answer(dialog);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

int runPanelTests(int argc, char** argv, const std::vector<QObject*>& tests) {
    usePrivateHome();
    QApplication app(argc, argv);
    // On Unix, QApplication takes the locale from the environment, so the decimal point is set
    // back to "." after it is built.
    std::setlocale(LC_NUMERIC, "C");
    theme::apply(app, false);
    int failed = 0;
    for (QObject* test : tests)
        failed += QTest::qExec(test, argc, argv);
    return failed;
}

} // namespace tolvarine::testing
