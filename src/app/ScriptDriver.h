#pragma once
// The driver behind TOLVARINE_TEST_SCRIPT (TestDriver.h), for the end-to-end tests: it runs the script a
// line at a time, "verb argument", as a person would use the IDE; blank lines and lines from "#" are
// skipped. Waits poll every 20 ms and fail after 15 s unless a verb allows more. The verbs are the rows of
// a table per area, each area a file of its own (ScriptDriverWindowVerbs.cpp, ScriptDriverShellVerbs.cpp,
// ScriptDriverEditorVerbs.cpp, ScriptDriverDesignerVerbs.cpp), and the mail verbs of TestDriverMail.cpp;
// the verb `help` prints them all with what they take.

#include "app/TestDriverMail.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace tolvarine {

class AppState;
class MainWindow;
class WindowRouter;

class ScriptDriver : public QObject {
public:
    ScriptDriver(WindowRouter& router, QStringList lines);

private:
    // What a verb is handed: its own name (a handler may serve several), the rest of the line, and the main
    // window with its state (both null for the verbs that need no main window).
    struct Call {
        const QString& verb;
        const QString& argument;
        MainWindow* main;
        AppState* state;
    };

    // One row of the tables: the verb, what it takes and does (help prints it), and what runs it.
    struct Verb {
        QString name;
        QString usage;
        std::function<void(const Call&)> handler;
    };

    struct Area {
        QString title;
        bool needsMainWindow;
        std::vector<Verb> verbs;
    };

    MainWindow* window() const;
    void fail(const QString& why);
    QString unescape(QString text) const;
    void tick();
    static double processSeconds();
    void wait(std::function<bool()> condition, qint64 limit = 15000);
    void run(const QString& verb, const QString& argument);
    void printHelp() const;
    // The tables of the areas, one file each.
    std::vector<Verb> windowVerbs();
    std::vector<Verb> shellVerbs();
    std::vector<Verb> editorVerbs();
    std::vector<Verb> designerVerbs();
    void expectMenuItem(MainWindow& main, const QString& argument);
    static void dump(MainWindow& main);
    void answerDialog();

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
    // After the state the handlers use; mail's table is the mail driver's own.
    const std::vector<Area> areas = {
        {QStringLiteral("Windows, packages and the script"), false, windowVerbs()},
        {QStringLiteral("The main window"), true, shellVerbs()},
        {QStringLiteral("Editor and console"), true, editorVerbs()},
        {QStringLiteral("Designer and inspector"), true, designerVerbs()},
    };
};

} // namespace tolvarine
