// The windows around packages, offscreen: a run of a package or a folder from start to end (console,
// status, the application's end, the private folder gone), the runtime window's names, colours and input
// row, its about sheet, the default icon, and the export dialog with its panels replaced by recorders.

#include "PackageCraft.h"
#include "TestSupport.h"
#include "app/WindowRouter.h"
#include "ide/state/AppSettings.h"
#include "ide/state/AppState.h"
#include "ide/state/LaunchCoordinator.h"
#include "ide/state/StatePrompts.h"
#include "packaging/ExportAppView.h"
#include "packaging/PackageExporter.h"
#include "packaging/PackageLoader.h"
#include "packaging/RuntimeAboutView.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"
#include "packaging/UnpackFolder.h"
#include "platform/ConsoleBounds.h"
#include "ui/AppVersion.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QThreadPool>
#include <QVariantAnimation>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <semaphore>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace tolvarine {

using namespace test;
namespace fs = std::filesystem;

namespace {

// Answers every personal-data question at once, and records it as "<program>: <kind>".
class AnsweringPrompts : public StatePrompts {
public:
    // The list is held by reference, so it has to outlive the session that owns these prompts. In
    // exchange, one list can gather the questions of several sessions.
    AnsweringPrompts(QStringList& asked, bool allow) : asked(asked), allow(allow) {}
    // Calls the callback before returning, so by the time the asking code gets control back the
    // question is already settled. The empty function returned reflects that nothing is left
    // pending.
    std::function<void()> askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                std::function<void(std::optional<bool>)> answered) override {
        // Recorded before the answer is given, so the entry is already in the list when the
        // callback continues the program.
        asked << projectName + QStringLiteral(": ") +
                     QString::fromLatin1(which == PersonalData::calendar ? "calendar" : "other");
        // The plain bool becomes a filled optional, so a session under test gets a definite yes or
        // no and not an empty answer.
        answered(allow);
        return {};
    }

private:
    QStringList& asked;
    bool allow;
};

// What a session's terminator was asked for.
struct Ending {
    // Empty until the terminator is called. The data rows of runs() write that state as -1, which
    // is why the comparison there uses value_or(-1).
    std::optional<int> status;
};

// The settings of the runtime's runs: the default passphrase, no answers, storage below the scratch folder.
AppSettings& runtimeSettings() {
    // Built at the first call and not at program start: QDir::tempPath() follows TMPDIR, which
    // initTestCase() sets first. One instance serves the tests that call this, so Storage kept
    // below its folder lasts from one session to the next.
    static AppSettings settings(QDir::tempPath() + QStringLiteral("/runtime-settings"));
    return settings;
}

// Makes a session whose end is recorded in the given Ending. The Ending is captured by reference,
// so callers declare it before the session and it is destroyed after it.
std::unique_ptr<RuntimeSession> session(const fs::path& path, Ending& ending) {
    auto s = std::make_unique<RuntimeSession>(QString::fromStdString(path.string()), runtimeSettings());
    // Only notes the status. The test process goes on after a program's end that asks the
    // application to quit.
    s->setTerminator([&ending](int status) { ending.status = status; });
    return s;
}

// True once the terminator was called, or once nothing runs and the status has moved past
// "Starting...". Without the look at the status text, a poll made before the run has got going
// could take "not running yet" for "over".
bool ended(const RuntimeSession& s, const Ending& ending) {
    return ending.status.has_value() || (!s.isRunning() && s.statusText() != QLatin1String("Starting..."));
}

// The console with the timings taken out.
QString withoutTimes(QString text) {
    // Matches a bracketed decimal number of seconds, so "(0.02s)" becomes "(T)". It needs a point
    // between the digits, which fits the "C" number format that main() sets.
    static const QRegularExpression time(QStringLiteral("\\(\\d+\\.\\d+s\\)"));
    // The text came in by value, so replacing inside it leaves the caller's string as it was.
    return text.replace(time, QStringLiteral("(T)"));
}

// The program's form window once it is shown.
QWidget* shownFormWindow() {
    // Goes through hidden top-level widgets too, hence the visibility check. The class is matched
    // by its qualified name as text, so renaming the class or its namespace would make this find
    // nothing without a compile error.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("tolvarine::FormMainWindow")) return top;
    // Null while no form is up, so callers can poll this until it gives a window.
    return nullptr;
}

// Counts the unpacked folders now present in the temporary folder. A link to a folder counts as
// well, so a test that makes such a link has to remove it before a later check expects 0.
int tappFolders() {
    return int(QDir(QDir::tempPath()).entryList({QStringLiteral("TApp-*")}, QDir::Dirs).size());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, all on this one object. They
// share the scratch folder, the environment set in initTestCase() and the settings of
// runtimeSettings(), and many of them expect no "TApp-" folder to be left over, so a test that
// leaves one behind makes later ones fail.
class PackagingWindowsTest : public QObject {
    Q_OBJECT

    ScratchFolder scratch;

private Q_SLOTS:
    // Qt Test calls this once before the first test. The environment has to be in place before any
    // session is made or runtimeSettings() is first called, since both work with paths below the
    // temporary folder.
    void initTestCase() {
        // Every "TApp-" folder of these runs lands here, so none can hide among others'.
        fs::create_directories(scratch / "tmp");
        // Changes the environment of the whole process, so code that asks Qt for the temporary
        // folder from here on gets the scratch one.
        qputenv("TMPDIR", QByteArray::fromStdString((scratch / "tmp").string()));
        // The stores programs reach (calendars, the outbox) are the scratch folder's too.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((scratch / "data").string()));
        // Proves that Qt follows the variable. If this fails, Qt Test skips the remaining tests,
        // which would otherwise count and age folders in a place shared with other programs.
        QCOMPARE(QDir::tempPath(), QString::fromStdString((scratch / "tmp").string()));
    }

    // One row is one call of runs(). The rows cover normal ends, errors in the program and targets
    // that cannot be started at all, for both packages and folders.
    void runs_data() {
        // Tells runs() how to build the target. A value beginning with "folder" makes a project
        // folder, the others write a file; the word after the dash picks the deviation, such as
        // "-sub" for a Main.code below a sub-folder.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("status");
        // The status the application was asked to quit with; -1: the window stays.
        QTest::addColumn<int>("ending");
        // Begins with a line end of its own: after output that ended its last line, it shows as a
        // blank row before the dashes, and for a program that printed nothing the console starts
        // with that blank row.
        const QString finished = QStringLiteral("\n--- Program finished (T) ---");
        // Output to read keeps the window open after a normal end; a program that showed none quits.
        QTest::newRow("package prints") << "package"
                                        << "Print \"hi\"\nPrint 1 + 1"
                                        << "hi\n2\n" + finished << "Program finished (T)" << -1;
        QTest::newRow("folder prints") << "folder"
                                       << "Print \"from the folder\""
                                       << "from the folder\n" + finished << "Program finished (T)" << -1;
        // The counterpart to the printing rows: the same final text and status, but with nothing
        // to read the terminator gets 0.
        QTest::newRow("empty program") << "package"
                                       << "" << finished << "Program finished (T)" << 0;
        // The first statement's output stays in the console, followed by a blank row and the
        // error. So statements before the failing one have run.
        QTest::newRow("runtime error") << "package"
                                       << "Print \"a\"\nPrint Missing()"
                                       << "a\n\n[ERROR] Undefined variable 'Missing'"
                                       << "Error occurred" << -1;
        // The expected console starts with the error, so "never" was not printed: the whole source
        // is parsed before its first statement runs.
        QTest::newRow("parse error") << "folder"
                                     << "Print \"never\"\nIf"
                                     << "\n[ERROR] Parse Error (line 2)"
                                     << "Error occurred" << -1;
        // System.Exit(3) arrives at the terminator as 3. The status text is expected to read
        // "Running..." still, since no finishing status replaces it, and this end does not count
        // as an error.
        QTest::newRow("exit status") << "package"
                                     << "Print \"bye\"\nSystem.Exit(3)\nPrint \"not\""
                                     << "bye\n"
                                     << "Running..." << 3;
        // The folder is created but no Main.code is put into it.
        QTest::newRow("folder without Main.code") << "folder-empty"
                                                  << ""
                                                  << "[ERROR] Main.code not found in project\n"
                                                  << "Error: Main.code not found" << -1;
        // The text in the second column is a marker that runs() replaces by bytes. The bytes
        // cannot stand here themselves, because a QString column turned into a std::string always
        // gives UTF-8.
        QTest::newRow("folder Main.code not UTF-8") << "folder"
                                                    << "<not utf-8>"
                                                    << "[ERROR] Could not read Main.code\n"
                                                    << "Error: Could not read Main.code" << -1;
        // The file has the right extension but plain text inside, so loading it fails before
        // anything is unpacked.
        QTest::newRow("not a package") << "not-package"
                                       << ""
                                       << "[ERROR] Invalid .tApp file format\n"
                                       << "Failed to load app" << -1;
        // The source is stored as "src/Main.code". Only a Main.code at the top of the package
        // starts a program, so this ends like a package without one.
        QTest::newRow("Main.code only in a sub-folder") << "package-sub"
                                                        << "Print 1"
                                                        << "[ERROR] Main.code not found in app\n"
                                                        << "Error: Main.code not found" << -1;
        // Main.code unpacks as a folder: its read fails on the run thread, which reports it.
        QTest::newRow("Main.code is a folder") << "package-dir"
                                               << "Print 1"
                                               << "[ERROR] Main.code not found in app\n"
                                               << "Error: Main.code not found" << -1;
        // One entry name that climbs out of the folder is enough to refuse the package, although
        // its Main.code alone would run. The message names the offending entry.
        QTest::newRow("a path leaving the folder")
            << "package-escape"
            << "Print 1"
            << "[ERROR] Failed to prepare app: Invalid path in package: ../x.txt\n"
            << "Failed to prepare app" << -1;
        // The content is a valid package, but it is stored as "App.TAPP". The extension is
        // compared with its case, so the file is treated as a project folder, which shows in "not
        // found in project" where a package would say "in app".
        QTest::newRow("other extension case takes the folder road")
            << "package-upper"
            << "Print 1"
            << "[ERROR] Main.code not found in project\n"
            << "Error: Main.code not found" << -1;
    }

    // Builds the target that the row describes, runs it to its end in a session without a window,
    // and compares the console, status, exit status and error flag. It also checks that no
    // unpacked folder remains.
    void runs() {
        QFETCH(QString, kind);
        QFETCH(QString, main);
        QFETCH(QString, console);
        QFETCH(QString, status);
        QFETCH(int, ending);
        // FF and FE occur nowhere in UTF-8, so these two bytes are enough to make the source
        // unreadable as text.
        const std::string source =
            main == QLatin1String("<not utf-8>") ? std::string("\xff\xfe") : main.toStdString();
        fs::path target;
        // Covers both "folder" and "folder-empty".
        if (kind.startsWith(QLatin1String("folder"))) {
            // The number in the name gives the row a folder of its own. In a shared one, the
            // "folder-empty" row would find the Main.code of an earlier row and run it.
            target = scratch / ("Project-" + std::to_string(rand()));
            fs::create_directories(target);
            if (kind == QLatin1String("folder")) writeText(target / "Main.code", source);
        } else {
            // The package rows reuse one file name, and each writes its own content before its
            // run. What is left for the last branch below, "package" and "package-upper", gets the
            // same valid package, so those two differ in the extension alone.
            target = scratch / (kind == QLatin1String("package-upper") ? "App.TAPP" : "App.tApp");
            if (kind == QLatin1String("not-package"))
                writeText(target, "plain text\n");
            else if (kind == QLatin1String("package-sub"))
                writeBytes(target, validPackage({{"src/Main.code", source}}));
            else if (kind == QLatin1String("package-dir"))
                writeBytes(target, validPackage({{"Main.code/x", source}}));
            else if (kind == QLatin1String("package-escape"))
                writeBytes(target, validPackage({{"Main.code", source}, {"../x.txt", "x"}}));
            else
                writeBytes(target, validPackage({{"Main.code", source}, {"data/n.txt", "n"}}));
        }
        // Declared before the session so that it is destroyed after it; the terminator writes into
        // it.
        Ending end;
        auto s = session(target, end);
        // The run goes on after this call returns, so its results may be read only after the wait
        // that follows.
        s->startRun();
        QVERIFY(testing::waitUntil([&] { return ended(*s, end); }));
        // The times are replaced before the cut to the expected length. The other way round, a
        // time of varying length would shift where the text is cut.
        QCOMPARE(withoutTimes(s->consoleOutput()).left(console.size()), console);
        QCOMPARE(withoutTimes(s->statusText()), status);
        // A terminator that was not called gives -1, the value the rows use for a window that
        // stays open.
        QCOMPARE(end.status.value_or(-1), ending);
        // The expected error flag follows from two columns. "Program finished (T)" with -1 gives
        // false, "Error occurred" with -1 gives true, and "Running..." with 3 gives false because
        // the program chose its own status.
        QCOMPARE(s->hasError(), ending < 0 && !status.startsWith(QLatin1String("Program finished")));
        QVERIFY(s->hasEnded());
        // The session still exists here, so the folder was removed at the end of the run and not
        // by the destructor. The rows that fail while being prepared must leave nothing behind
        // either.
        QCOMPARE(tappFolders(), 0);
    }

    // Follows a program through two questions, one with a prompt and one without. On the way it
    // looks at the unpacked folder, which exists only while the program is running.
    void input() {
        writeBytes(
            scratch / "Ask.tApp",
            validPackage(
                {{"Main.code",
                  "Var n As String = Console.ReadLine(\"Name?\")\nVar e As String = Console.ReadLine(\"\")\n"
                  "Print \"Hello, \" + n + e"}}));
        Ending end;
        auto s = session(scratch / "Ask.tApp", end);
        // Must be dropped and not kept for later. A queued line would answer the first ReadLine,
        // and the console would no longer stop at "Name? ".
        s->submitInput(QStringLiteral("too early")); // nothing awaits it: ignored
        s->startRun();
        QVERIFY(testing::waitUntil([&] { return s->consoleInputWaiting(); }));
        // The prompt was given as "Name?". The space after it is added by the console, and the row
        // stays open for the answer.
        QCOMPARE(s->consoleOutput(), QStringLiteral("Name? "));
        QCOMPARE(tappFolders(), 1);
        // The count above was 1, so the first entry is the folder of this run.
        const fs::path unpacked =
            scratch / "tmp" / QDir(QDir::tempPath()).entryList({"TApp-*"}, QDir::Dirs).first().toStdString();
        // The folder holds the program's source, so it is closed to other accounts: with 0700 the
        // masked bits are empty, with 0750 they are not and the check fails.
        QVERIFY((fs::status(unpacked).permissions() & (fs::perms::group_all | fs::perms::others_all)) ==
                fs::perms::none);
        // After the prefix comes a UUID in upper-case hexadecimal, in groups of 8, 4, 4, 4 and 12
        // digits.
        QVERIFY(QRegularExpression("^TApp-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QString::fromStdString(unpacked.filename().string()))
                    .hasMatch());
        // The answer is echoed as "> Ann" with a line end, on the row that the prompt left open.
        s->submitInput(QStringLiteral("Ann"));
        QVERIFY(testing::waitUntil([&] { return s->consoleInputWaiting(); }));
        // An empty prompt adds nothing before the line.
        QCOMPARE(s->consoleOutput(), QStringLiteral("Name? > Ann\n"));
        // An empty line is an answer too: the second ReadLine returns "", and the echo is just ">
        // ".
        s->submitInput(QString());
        QVERIFY(testing::waitUntil([&] { return s->hasEnded(); }));
        // Compared as a whole and not only at its beginning, so nothing else may appear between
        // the echoes, the output and the finishing line.
        QCOMPARE(withoutTimes(s->consoleOutput()),
                 QStringLiteral("Name? > Ann\n> \nHello, Ann\n\n--- Program finished (T) ---"));
        QStringList lines;
        // The same output seen as rows. The line end in front of "--- Program finished" gives the
        // blank fourth row, and the last row counts although no line end follows it.
        for (const QString& line : s->console().lines())
            lines << withoutTimes(line);
        QCOMPARE(lines, (QStringList{"Name? > Ann", "> ", "Hello, Ann", "", "--- Program finished (T) ---"}));
        QCOMPARE(tappFolders(), 0);
    }

    // Closing the window while the program waits for input ends the run and removes its folder.
    void closingWhileWaiting() {
        // The program stops in ReadLine and gets no answer, so only the destruction of the session
        // can end it.
        writeBytes(scratch / "Wait.tApp",
                   validPackage({{"Main.code", "Var n As String = Console.ReadLine(\"?\")"}}));
        Ending end;
        auto s = session(scratch / "Wait.tApp", end);
        s->startRun();
        QVERIFY(testing::waitUntil([&] { return s->consoleInputWaiting(); }));
        // Stands for closing the window. The folder is counted right after without waiting, so the
        // destructor has to end the blocked program and remove the folder before it returns.
        s.reset();
        QCOMPARE(tappFolders(), 0);
        // A run cut off by closing is no end of its own, so the application is not asked to quit
        // with a status.
        QVERIFY(!end.status);
    }

    // Folders of runs whose process is gone (its lock is free) are removed at the next start; a folder
    // another process still holds, one made a moment ago, a link and other names stay.
    void staleFoldersOfDeadRunsAreRemoved() {
        // The removals the runs before started on their own are over.
        unpack_folder::waitForStaleRemovals();
        const fs::path tmp = scratch / "tmp";
        // Makes a folder with a file one level down, so removing it has to go through its
        // contents. With "old" set, its modification time is put back by an hour.
        auto folder = [&](const std::string& name, bool old) {
            fs::create_directories(tmp / name / "sub");
            writeText(tmp / name / "sub" / "Main.code", "Print 1");
            if (old) {
                // The first entry leaves the access time alone, the second sets the modification
                // time to now minus 3600 seconds. This has to come after the contents are written,
                // because creating "sub" gives the folder a new modification time.
                const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
                ::utimensat(AT_FDCWD, (tmp / name).c_str(), times, 0);
            }
            return tmp / name;
        };
        // Old, free of a lock and rightly named: the one folder of this set that meets all the
        // conditions for removal.
        const fs::path dead = folder("TApp-DEAD", true);
        const fs::path alive = folder("TApp-ALIVE", true);
        // No lock is held on it either, so its recent modification time is all that keeps it.
        const fs::path fresh = folder("TApp-FRESH", false);
        // As old and as free as the dead one, but without the "TApp-" prefix.
        const fs::path other = folder("Other-OLD", true);
        // The link has a matching name and leads to the other folder. The check for
        // other/sub/Main.code below shows that nothing was deleted through it.
        fs::create_directory_symlink(other, tmp / "TApp-LINK");
        // Held as a running process holds its folder.
        const int held = ::open(alive.c_str(), O_RDONLY | O_DIRECTORY);
        // LOCK_NB makes a lock that is already taken fail at once, where the test would otherwise
        // hang.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        // The return value is the number of folders removed, here "TApp-DEAD" alone.
        QCOMPARE(unpack_folder::removeStale(), 1);
        QVERIFY(!fs::exists(dead));
        QVERIFY(fs::exists(alive / "sub/Main.code") && fs::exists(fresh) &&
                fs::exists(other / "sub/Main.code"));
        ::close(held);
        // Closing the descriptor gave up the lock, while the folder's time is still an hour old.
        // So the same folder that was spared before goes now, and again nothing else does.
        QCOMPARE(unpack_folder::removeStale(), 1);
        QVERIFY(!fs::exists(alive));
        // Later tests expect tappFolders() to be 0, and both the fresh folder and the link would
        // count. On a link, remove_all() takes away the link itself and not what it points to.
        for (const fs::path& left : {fresh, other, tmp / "TApp-LINK"})
            fs::remove_all(left);
        QCOMPARE(tappFolders(), 0);
    }

    // Feeds the console pieces that do not match its rows and checks how they are joined, then
    // which beginnings of a row give it a colour.
    void consoleLinesAndColours() {
        RuntimeConsole console;
        // The empty piece adds nothing, while "\n\n" gives two blank rows. "par" has no line end,
        // so its row stays open and the next append() completes it to "partial".
        console.append({"a\n", "", "\n\n", "[ERROR] x\n", "--- y\n", "> z\n", "[WARN] w\n", "par"});
        console.append({"tial\n", "Name? ", "> Ann\n"});
        // Every line end ends a row: Print "" shows as a blank line; the piece after the last one is no row.
        QCOMPARE(console.lines(), (QStringList{"a", "", "", "[ERROR] x", "--- y", "> z", "[WARN] w",
                                               "partial", "Name? > Ann"}));
        // The output ended with a line end, and that does not open a tenth row.
        QCOMPARE(console.rowCount(), 9);
        const QColor red = theme::named(NamedColor::red, true), green = theme::named(NamedColor::green, true),
                     teal = theme::named(NamedColor::teal, true);
        // The beginning decides, exactly as written: "[ERROR]" alone is red, but ">z" without the
        // space is white, and so is "Name? > Ann", where the mark stands in the middle. "[WARN]"
        // has no colour of its own.
        const std::pair<const char*, QColor> colours[] = {
            {"[ERROR] x", red},         {"[ERROR]", red},
            {"--- y", green},           {"> z", teal},
            {">z", Qt::white},          {"[WARN] w", Qt::white},
            {"Name? > Ann", Qt::white}, {"[CLEAR_CONSOLE]", Qt::white}};
        for (const auto& [line, colour] : colours)
            QCOMPARE(RuntimeConsole::lineColor(QString::fromUtf8(line)), colour);
        // Row 3 is "[ERROR] x", counted from 0. This checks that the model hands the view the same
        // colour that lineColor() gives.
        QCOMPARE(console.data(console.index(3), Qt::ForegroundRole).value<QColor>(), red);
    }

    // The console keeps the newest lines, as the IDE's does; its text holds exactly the rows kept.
    void consoleKeepsTheNewestLines() {
        RuntimeConsole console;
        // Small enough that a few pieces go over it; the default bound is checked at the end of
        // this test.
        console.setLineLimit(3);
        // The pieces make the rows 1, 2, 3, 4, 5 and "six". With room for three, the first three
        // go, which is the count droppedLines() reports. The unfinished "six" takes up a place
        // like the others.
        console.append({"1\n2\n", "3\n4", "\n5\n", "six"});
        QCOMPARE(console.lines(), (QStringList{"4", "5", "six"}));
        QCOMPARE(console.text(), QStringLiteral("4\n5\nsix"));
        QCOMPARE(console.droppedLines(), 3);
        // Completes the open row without adding one, so nothing further is dropped.
        console.append({" more\n"});
        QCOMPARE(console.lines(), (QStringList{"4", "5", "six more"}));
        QCOMPARE(RuntimeConsole().rowCount(), 0);
        // Pins the default bound. The value is written as qsizetype because QCOMPARE wants the
        // same type on both sides.
        QCOMPARE(kConsoleLineLimit, qsizetype(100000));
    }

    // A program that prints without end waits for the window once ConsoleBridge::kBatchLimit
    // characters wait, so its output never outgrows the memory; closing the window still ends it.
    // Rows are bounded by characters too: earlier rows go whole, a newest row alone longer than the
    // bound loses its beginning, and a long row is shown cut with a note.
    void consoleKeepsBoundedCharacters() {
        RuntimeConsole console;
        // The bound covers the text with its line ends, as the numbers below show.
        console.setCharacterLimit(100);
        const auto row = [](char c, int n) { return QString(n, QLatin1Char(c)); };
        // Four rows of 30 characters and a line end make 4 x 31 = 124. Dropping the first leaves 3
        // x 31 = 93, which fits into 100.
        console.append({row('a', 30) + "\n", row('b', 30) + "\n", row('c', 30) + "\n", row('d', 30) + "\n"});
        QCOMPARE(console.lines(), (QStringList{row('b', 30), row('c', 30), row('d', 30)}));
        QCOMPARE(console.text().size(), 93);
        QCOMPARE(console.droppedLines(), 1);
        // 93 + 150 is over the bound, so the three older rows go first, raising the dropped count
        // from 1 to 4. The new row alone is still too long and keeps its last 100 characters.
        console.append({row('e', 150)});
        QCOMPARE(console.lines(), QStringList{row('e', 100)});
        QCOMPARE(console.text(), row('e', 100));
        // Shortening a row is not counted: only rows that went as a whole are in this number.
        QCOMPARE(console.droppedLines(), 4);
        // The open row of 100 grows by "f" and a line end to 102, so two characters go from its
        // front: 98 + 1 + 1 = 100.
        console.append({"f\n"});
        QCOMPARE(console.lines(), QStringList{row('e', 98) + "f"});
        QCOMPARE(console.text(), row('e', 98) + "f\n");
        // The real bound, under a 20,000-character line printed again and again.
        RuntimeConsole flooded;
        // With its line end a row takes 20,001 characters. A thousand of them stay far below the
        // limit of 100,000 rows, so whatever is dropped here is dropped for its characters.
        const QString line = row('x', 20000) + "\n";
        for (int i = 0; i < 1000; ++i)
            flooded.append({line});
        QVERIFY(flooded.text().size() <= qsizetype(kConsoleCharacterLimit));
        // Adds one for the line end of each row. The sum has to equal the size of the text, which
        // shows that rows and text were trimmed together.
        qsizetype kept = 0;
        for (const QString& each : flooded.lines())
            kept += each.size() + 1;
        QCOMPARE(kept, flooded.text().size());
        // Each row printed is either still there or counted as dropped.
        QCOMPARE(flooded.droppedLines() + flooded.rowCount(), 1000);
        // Only what is displayed is cut: the first 10,000 of 20,000 characters, then a note with
        // the remaining 10,000. The count of kept characters above shows that lines() still holds
        // the rows in full.
        QCOMPARE(flooded.data(flooded.index(0), Qt::DisplayRole).toString(),
                 row('x', 10000) + QStringLiteral(" \u2026 [10000 more characters not shown]"));
    }

    // A program that shows a form and ends once its window is closed quits at once, whatever it printed.
    void anEndAfterAFormWindowQuitsAtOnce() {
        // The program prints after its form is closed. Without the form, that output would keep
        // the window open, as in the "package prints" row of runs().
        writeBytes(scratch / "Form.tApp",
                   validPackage({{"Main.code", "Var f As Object = Form.Window(\"F\", 240, 120)\nf.Show()\n"
                                               "Print \"closed\""}}));
        Ending end;
        auto s = session(scratch / "Form.tApp", end);
        s->startRun();
        QWidget* form = nullptr;
        // The predicate stores the window it finds, so the pointer can be used as soon as the wait
        // succeeds.
        QVERIFY(testing::waitUntil([&] { return (form = shownFormWindow()) != nullptr; }));
        form->close();
        QVERIFY(testing::waitUntil([&] { return end.status.has_value(); }));
        // 0 although there is output to read: the form having been shown outweighs it.
        QCOMPARE(*end.status, 0);
        // Still true after the form is gone, as the decision to quit is made only after it has
        // closed.
        QVERIFY(s->showedFormWindow());
        QCOMPARE(s->console().lines().value(0), QStringLiteral("closed"));
    }

    // A package's windows take the named styles of its own Styles.style, as in the IDE's run.
    void aPackagesLabelsTakeItsStyles() {
        // The label asks for the style "Title" by name, and only the package's own Styles.style
        // defines it here. The checks below find each of its three settings on the finished label.
        writeBytes(
            scratch / "Styled.tApp",
            validPackage({{"Main.code", "Var f As Object = Form.Window(\"Styled\", 300, 120)\n"
                                        "f.AddLabel(\"title\", 10, 10, {\"Text\": \"Hello\", "
                                        "\"Style\": \"Title\"})\nf.Show()\n"},
                          {"Styles.style", "{\"version\": 1, \"styles\": {\"Title\": {\"fontSize\": 26, "
                                           "\"fontWeight\": \"Bold\", \"foregroundColor\": "
                                           "\"#00007F\"}}}"}}));
        Ending end;
        auto s = session(scratch / "Styled.tApp", end);
        s->startRun();
        QWidget* form = nullptr;
        QVERIFY(testing::waitUntil([&] { return (form = shownFormWindow()) != nullptr; }));
        // The first argument of AddLabel becomes the object name of the widget, which is how the
        // label is found.
        const auto* title = form->findChild<QLabel*>(QStringLiteral("title"));
        QVERIFY(title);
        // The style's fontSize is in pixels. Had it been set in points, pixelSize() would give -1.
        QCOMPARE(title->font().pixelSize(), 26);
        QVERIFY(title->font().bold());
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x7F));
        // The program waits behind its open form. Closing it lets the run end before the session
        // is destroyed.
        form->close();
        QVERIFY(testing::waitUntil([&] { return end.status.has_value(); }));
    }

    // Removing the folders of earlier runs never holds a start back: the program runs while the removal
    // is held, and the removal goes on once let go.
    void staleFoldersGoAfterTheStart() {
        // Removals begun by earlier runs must be over first. One still going could delete the
        // folder made below, and the test would no longer see the removal it is holding.
        unpack_folder::waitForStaleRemovals();
        const fs::path stale = scratch / "tmp" / "TApp-STALE";
        fs::create_directories(stale / "sub");
        writeText(stale / "sub" / "Main.code", "Print 1");
        // Set after the contents are in place, as creating "sub" renews the folder's time. An hour
        // back makes it old enough to be removed.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, stale.c_str(), times, 0);
        // Both objects are shared and the hook holds its own copies. If a check fails and this
        // function returns early, a removal still waiting in the hook keeps valid objects.
        auto letGo = std::make_shared<std::binary_semaphore>(0);
        auto started = std::make_shared<std::atomic<bool>>(false);
        // Called as a removal starts: it reports that it got there and then blocks until the test
        // releases it.
        unpack_folder::setStaleRemovalStarting([letGo, started] {
            started->store(true);
            letGo->acquire();
        });
        // The program stays at ReadLine after its first output, so it is still running when the
        // folder is finally removed.
        writeBytes(scratch / "Quick.tApp",
                   validPackage({{"Main.code", "Print \"running\"\nVar x As String = Console.ReadLine(\"\")"}}));
        Ending end;
        auto s = session(scratch / "Quick.tApp", end);
        s->startRun();
        QVERIFY(testing::waitUntil([&] { return s->consoleInputWaiting(); }));
        QCOMPARE(s->console().lines().value(0), QStringLiteral("running"));
        // Makes sure that the removal has really begun and is being held. Otherwise the folder
        // could still exist merely because nobody had started on it.
        QVERIFY(testing::waitUntil([&] { return started->load(); }));
        QVERIFY(fs::exists(stale));
        // Taken out before the release. The semaphore is released once, so a later run whose
        // removal still met this hook would block for good.
        unpack_folder::setStaleRemovalStarting({});
        letGo->release();
        // The folder goes while the program is still waiting for its input, so the removal does
        // not need the run to end.
        QVERIFY(testing::waitUntil([&] { return !fs::exists(stale); }));
        s->submitInput(QString());
        QVERIFY(testing::waitUntil([&] { return s->hasEnded(); }));
    }

    // Lets a program print without pause while this thread takes nothing, to see it held at the
    // limit, and then lets events through to see it continue.
    void endlessOutputWaitsForTheWindow() {
        writeBytes(scratch / "Endless.tApp",
                   validPackage({{"Main.code", "While True\n  Print \"0123456789\"\nEnd While"}}));
        Ending end;
        auto s = session(scratch / "Endless.tApp", end);
        s->startRun();
        // No event is processed here: nothing reaches the window, so the program must stop at the limit.
        const auto reached = [&] { return s->pendingOutputSize() >= ConsoleBridge::kBatchLimit; };
        // Sleeps and does not use waitUntil(), which would process events and empty the waiting
        // output. A thousand steps of 10 ms allow about ten seconds.
        for (int i = 0; i < 1000 && !reached(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QVERIFY(reached());
        // Looks twenty times over a fifth of a second, so an output that merely grows slowly past
        // the limit is noticed. One line is 11 characters with its line end; added at one below
        // the limit, it reaches limit - 1 + 11 = limit + 10.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QVERIFY(s->pendingOutputSize() <= ConsoleBridge::kBatchLimit + 10);
        }
        // The window takes it, and the program goes on.
        QVERIFY(testing::waitUntil([&] { return s->console().rowCount() > 30000; }));
        // The program has no end of its own and may be held at the limit just now. The destructor
        // has to stop it in either state and remove its folder before returning.
        s.reset();
        QCOMPARE(tappFolders(), 0);
    }

    // A packaged app keeps its Storage between starts, in a folder of its own under the settings
    // folder keyed by its project id; another app (another id) has its own.
    void storageLastsBetweenStarts() {
        // Prints which start this is: 1 when Storage has no entry yet, otherwise the stored number
        // plus one.
        const std::string counter = "Var n As Integer = 1\nIf Storage.Has(\"starts\") Then\n"
                                    "  n = Storage.Get(\"starts\") + 1\nEnd If\nStorage.Set(\"starts\", n)\n"
                                    "Print n";
        writeBytes(scratch / "Counter.tApp", validPackage({{"Main.code", counter}}));
        // Used directly as a folder name, this id would lead out of "App Storage". That is why a
        // name made of hexadecimal digits is expected for it below.
        const std::string otherId = "../Other App";
        // Put together by hand because the id is needed in two places, the manifest and the
        // sealing of the archive.
        writeBytes(scratch / "Other.tApp",
                   packageBytes(manifestJson("Other", "1.0", 1, otherId),
                                seal(frameOf(rawArchive(1, {{"Main.code", counter}})), otherId)));
        // Runs the package in a new session and returns its first row. Whatever carries over
        // between two calls must therefore have come from the disk.
        auto firstLine = [&](const char* file) {
            Ending end;
            auto s = session(scratch / file, end);
            s->startRun();
            // On failure QVERIFY executes a bare "return;", which does not compile in a function
            // that returns a value. The inner lambda returns nothing, so it can hold the check; a
            // failure leaves only that lambda.
            [&] { QVERIFY(testing::waitUntil([&] { return s->hasEnded(); })); }();
            return s->console().lines().value(0);
        };
        QCOMPARE(firstLine("Counter.tApp"), QStringLiteral("1"));
        QCOMPARE(firstLine("Counter.tApp"), QStringLiteral("2"));
        QCOMPARE(firstLine("Counter.tApp"), QStringLiteral("3"));
        // The same program under another id starts again at 1, after three starts of the first
        // one.
        QCOMPARE(firstLine("Other.tApp"), QStringLiteral("1"));
        const QString storage = runtimeSettings().folder() + QStringLiteral("/App Storage/");
        // The id of the ordinary test package is usable as a folder name and appears in the path
        // unchanged.
        QVERIFY(QFileInfo::exists(storage + kCraftProjectId + "/.tolvarine_storage.json"));
        TAppExporter::Manifest other;
        other.projectId = otherId;
        const QString otherFolder = storageFolderFor(runtimeSettings(), other);
        // The id with "../" in it is replaced by 64 lower-case hexadecimal digits, directly below
        // "App Storage".
        QVERIFY(QRegularExpression("/App Storage/[0-9a-f]{64}$").match(otherFolder).hasMatch());
        QVERIFY(QFileInfo::exists(otherFolder + "/.tolvarine_storage.json"));
        // An app without an id is keyed by its name.
        TAppExporter::Manifest a, b;
        a.name = "A";
        b.name = "B";
        // Both have an empty id. Keyed by that alone, the two would share one folder and read each
        // other's values.
        QVERIFY(storageFolderFor(runtimeSettings(), a) != storageFolderFor(runtimeSettings(), b));
        QCOMPARE(tappFolders(), 0);
    }

    // A packaged program reaches what an IDE run reaches: the user is asked in the runtime window about
    // personal data once, the answer kept in the settings, and Email.Send has the user's account.
    void personalDataAndMailAccount() {
        // Separate settings, because the answer given here is stored in them and would otherwise
        // apply to the other tests that use runtimeSettings().
        AppSettings settings(QString::fromStdString((scratch / "consent-settings").string()));
        settings.setSmtpHost(QStringLiteral("127.0.0.1"));
        settings.setSmtpPort(1); // nothing listens: the send fails, but with the account
        settings.setEmailFrom(QStringLiteral("me@example.com"));
        // Both lines are expected to print False: the first because allowed access gives a
        // calendar result that is not nil, the second because the mail cannot be delivered.
        writeBytes(scratch / "Personal.tApp",
                   validPackage({{"Main.code", "Print IsNil(Calendar.Today())\n"
                                               "Print Email.Send(\"bob@example.com\", \"Hi\", \"Body\")"}},
                                manifestJson("Diary")));
        QStringList asked;
        // Runs the package once in a new session over the same settings and the same list of
        // questions, so a second call shows what was remembered.
        auto run = [&] {
            Ending end;
            auto s = std::make_unique<RuntimeSession>(
                QString::fromStdString((scratch / "Personal.tApp").string()), settings);
            s->setTerminator([&end](int status) { end.status = status; });
            // The session takes ownership of the prompts, so each run gets a new object. They all
            // write into the one list outside.
            s->setPrompts(std::make_unique<AnsweringPrompts>(asked, true));
            // Reads the name from the manifest before the start. The recorded question then says
            // "Diary", where the file name would have given "Personal".
            s->loadProgramName();
            s->startRun();
            [&] { QVERIFY(testing::waitUntil([&] { return s->hasEnded(); }, 30000)); }();
            return s->console().lines();
        };
        const QStringList first = run();
        QCOMPARE(first.value(0), QStringLiteral("False"));
        QCOMPARE(first.value(1), QStringLiteral("False"));
        QCOMPARE(asked, QStringList{"Diary: calendar"});
        // The answer went from the prompts into the settings, where the second run finds it.
        QCOMPARE(settings.personalDataAnswer(PersonalData::calendar), std::optional<bool>(true));
        run();
        QCOMPARE(asked.size(), 1); // the kept answer holds
    }

    // A package run in the runtime window sends with the account of the user's settings file, and the
    // mail reaches the server: the SMTP sink of the mail tests, whose outbox TOLVARINE_MAIL_SINK names
    // (the CTest fixture that starts it runs this case alone; without it the case is skipped).
    void emailSendUsesUserAccount() {
        // Names the folder in which the server started by the fixture puts what it receives.
        const QString outbox = qEnvironmentVariable("TOLVARINE_MAIL_SINK");
        if (outbox.isEmpty()) QSKIP("needs the SMTP sink of the mail tests (TOLVARINE_MAIL_SINK)");
        const fs::path folder = scratch / "mail-settings";
        // The account is written as a settings file and loaded from there, so the way from the
        // file to the mail is tested, not just the setters.
        writeText(folder / "AppSettings.json",
                  R"({"smtpHost": "127.0.0.61", "smtpPort": 2525, "smtpUser": "package.tester",)"
                  R"( "smtpPassword": "secret", "emailFrom": "Pat <package.send@example.com>"})");
        AppSettings settings(QString::fromStdString(folder.string()));
        settings.load();
        // An empty text means that the file was read without a complaint. Checked first, so a
        // mistake in the JSON does not show up later as a failed delivery.
        QCOMPARE(settings.takeLoadProblem(), QString());
        // The server files mails under the address of the sender, so this sender's mail is found
        // by name.
        const QString delivered = outbox + QStringLiteral("/package.send@example.com.txt");
        // A mail left by an earlier run would satisfy the checks below even if nothing was sent
        // this time.
        QFile::remove(delivered);
        writeBytes(scratch / "Mailer.tApp",
                   validPackage({{"Main.code", "Print Email.Send(\"Bob <bob@example.com>\", \"From a package\", "
                                               "\"Sent by a packaged program\")"}},
                                manifestJson("Mailer")));
        RuntimeWindow window(QString::fromStdString((scratch / "Mailer.tApp").string()), settings);
        // Does nothing, so that an end of the program that wants to quit leaves the test
        // application running.
        window.session().setTerminator([](int) {});
        // Nothing here calls startRun(): the window runs its package once it is shown.
        window.show();
        QVERIFY(testing::waitUntil([&] { return !window.session().console().lines().isEmpty(); }, 60000));
        QCOMPARE(window.session().console().lines().value(0), QStringLiteral("True"));
        const QString mail = testing::readText(delivered);
        QVERIFY2(mail.startsWith(QStringLiteral("MAIL FROM:<package.send@example.com>\nRCPT TO:<bob@example.com>\n")),
                 qPrintable(mail));
        QVERIFY(mail.contains(QStringLiteral("\nFrom: Pat <package.send@example.com>\n")));
        // Shows that the sender logged in with the user name from the settings file.
        QVERIFY(testing::readText(outbox + QStringLiteral("/auth.log")).contains(QStringLiteral("2525 package.tester")));
    }

    // The header is the name in capitals and the title is the name as it stands. The rows differ
    // in where the name comes from: the manifest, or the file or folder name without its
    // extension.
    void windowNamesAndTitle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("title");
        QTest::newRow("manifest name") << "Named.tApp"
                                       << "MY GAME"
                                       << "My Game";
        QTest::newRow("unreadable manifest: file name") << "Broken.tApp"
                                                        << "BROKEN"
                                                        << "Broken";
        // A manifest that can be read but has an empty name is taken at its word: there is no
        // falling back to "Empty", unlike for the unreadable package above.
        QTest::newRow("empty manifest name") << "Empty.tApp"
                                             << ""
                                             << "";
        QTest::newRow("project folder with extension") << "Game.tolvarine"
                                                       << "GAME"
                                                       << "Game";
    }

    void windowNamesAndTitle() {
        QFETCH(QString, file);
        QFETCH(QString, header);
        QFETCH(QString, title);
        // All four targets are written for each row and "file" picks one. The programs wait in
        // ReadLine, so the window is not already at its end when it is looked at.
        writeBytes(scratch / "Named.tApp",
                   validPackage({{"Main.code", "Var x As String = Console.ReadLine(\"\")"}},
                                manifestJson("My Game")));
        writeText(scratch / "Broken.tApp", "TAPP?");
        writeBytes(
            scratch / "Empty.tApp",
            validPackage({{"Main.code", "Var x As String = Console.ReadLine(\"\")"}}, manifestJson("")));
        // The folder has no Main.code, so its run fails. The name in the window does not depend on
        // the run succeeding.
        fs::create_directories(scratch / "Game.tolvarine");
        RuntimeWindow window(QString::fromStdString((scratch / file.toStdString()).string()),
                             runtimeSettings());
        window.session().setTerminator([](int) {});
        window.show();
        // Waits for both, as the title and the start of the run need not come in a fixed order.
        QVERIFY(testing::waitUntil(
            [&] { return window.windowTitle() == title && window.session().statusText() != "Starting..."; }));
        auto* name = window.findChild<QLabel*>(QStringLiteral("programName"));
        // An empty name hides the label, so the header keeps no blank line for it.
        QCOMPARE(name->isVisible(), !header.isEmpty());
        QCOMPARE(name->text(), header);
        QCOMPARE(window.size(), QSize(700, 550));
        QVERIFY(window.minimumSize() == QSize(500, 400));
    }

    // Takes one window through a question, an answer typed with the keyboard and a runtime error,
    // checking at each stage which parts are visible.
    void windowConsoleAndInputRow() {
        writeBytes(scratch / "Row.tApp",
                   validPackage(
                       {{"Main.code",
                         "Var x As String = Console.ReadLine(\"\")\nPrint \"got \" + x\nPrint Missing()"}}));
        // No terminator is set here: the run ends in an error, which leaves the window open and
        // does not ask the application to quit.
        RuntimeWindow window(QString::fromStdString((scratch / "Row.tApp").string()), runtimeSettings());
        window.show();
        auto* console = window.findChild<QListView*>(QStringLiteral("console"));
        auto* row = window.findChild<QWidget*>(QStringLiteral("inputRow"));
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("inputField"));
        QVERIFY(testing::waitUntil([&] { return row->isVisible(); }));
        auto* animation = window.findChild<QVariantAnimation*>();
        // The background moves while the program is running, also while it is waiting for input.
        // This is the counterpart to the check for a stopped animation at the end.
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        // An empty prompt: the input row, and no console above it yet.
        QVERIFY(!console->isVisible());
        QCOMPARE(field->placeholderText(), QStringLiteral("Enter input..."));
        QTest::keyClicks(field, QStringLiteral("5"));
        // Return submits the text of the field, just as submitInput() does in the tests without a
        // window.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(testing::waitUntil([&] { return window.session().hasError(); }));
        QVERIFY(console->isVisible());
        QVERIFY(!row->isVisible());
        // The prompt was empty, so the echo of the answer stands alone on the first row.
        QCOMPARE(window.session().console().lines().first(), QStringLiteral("> 5"));
        QCOMPARE(window.session().console().lines().at(1), QStringLiteral("got 5"));
        QVERIFY(window.session().console().lines().last().startsWith(
            QLatin1String("[ERROR] Undefined variable")));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("status"))->text(),
                 QStringLiteral("Error occurred"));
        // Left open on the error, the window is idle: no animation repaints it.
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        // Back at the start and not stopped halfway, so an idle window has the same picture
        // whenever the run ended.
        QCOMPARE(window.gradientPhase(), 0.0);
    }

    // A line longer than the console is wide wraps onto as many rows of text as it needs (a damaged
    // package's error is read whole, not cut with "..."); short lines keep one row each.
    void longConsoleLinesWrap() {
        // The entry name leaves the folder, so the package is refused, and the message repeats the
        // name. Its 240 letters without a space make one long row.
        const std::string longPath = "../" + std::string(240, 'p') + ".txt";
        writeBytes(scratch / "Damaged.tApp", validPackage({{"Main.code", "Print 1"}, {longPath, "x"}}));
        RuntimeWindow window(QString::fromStdString((scratch / "Damaged.tApp").string()), runtimeSettings());
        window.show();
        auto* console = window.findChild<QListView*>(QStringLiteral("console"));
        QVERIFY(testing::waitUntil([&] { return window.session().hasEnded() && console->isVisible(); }));
        const QString line = window.session().console().lines().value(0);
        QVERIFY(line.startsWith(QLatin1String("[ERROR] Failed to prepare app: Invalid path in package: ../ppp")));
        // As tall as its text laid out at the view's width: several lines, each drawn whole.
        const QFontMetrics metrics(console->font());
        // The height that the view really gives the first row, measured anew at each call.
        const auto rowHeight = [&] { return console->visualRect(console->model()->index(0, 0)).height(); };
        // Lays the same text out independently of the view and returns the height it needs, as the
        // value to compare with.
        const auto laidOut = [&] {
            QTextLayout layout(line, console->font());
            QTextOption wrapping;
            // The long name has no space to break at, so wrapping at words would leave it on one
            // line running out of the view.
            wrapping.setWrapMode(QTextOption::WrapAnywhere);
            layout.setTextOption(wrapping);
            layout.beginLayout();
            qreal height = 0;
            // createLine() gives an invalid line once the text is used up. The width has to be set
            // on each line before its height is added, because it decides how much text the line
            // takes.
            for (QTextLine each = layout.createLine(); each.isValid(); each = layout.createLine()) {
                // The spacing lies on both sides of an item, hence twice.
                each.setLineWidth(console->viewport()->width() - 2 * console->spacing());
                height += each.height();
            }
            layout.endLayout();
            return int(std::ceil(height));
        };
        // Retried for a while, because the view lays its rows out only after events have been
        // processed.
        QTRY_COMPARE(rowHeight(), laidOut());
        // Without this, a row of a single line that happened to match the computed height would
        // pass.
        QVERIFY(rowHeight() >= 3 * metrics.lineSpacing());
        const int narrow = rowHeight();
        // Wider, it needs fewer.
        window.resize(1400, 550);
        // First waits until the row has become lower than before, so the comparison after it is
        // made with the new width.
        QTRY_VERIFY(rowHeight() < narrow);
        QTRY_COMPARE(rowHeight(), laidOut());
    }

    // A package opened at launch shows the runtime window, which runs it.
    void routerOpensPackagesInTheRuntimeWindow() {
        TAppExporter::ExportRequest request;
        writeText(scratch / "Routed/Main.code",
                  "Print \"routed output\"\nVar x As String = Console.ReadLine(\"\")");
        request.projectFolder = scratch / "Routed";
        request.destination = scratch / "Routed.tApp";
        request.name = "Routed";
        // The test hands the router no settings of its own, so the package is sealed with the
        // passphrase that a run without further setup uses.
        request.passphrase = std::string(kDefaultPackagePassphrase);
        // The result is an error, if there was one, so an empty one means success.
        QVERIFY(!TAppExporter::exportPackage(request));
        LaunchCoordinator launch;
        // Both the path and the mode are set before the router is asked for its window, since they
        // decide which window that is.
        launch.setRuntimeURL(QString::fromStdString(request.destination.string()));
        launch.setIsRuntimeMode(true);
        WindowRouter router(launch);
        QWidget* window = router.openWelcome();
        auto* runtime = qobject_cast<RuntimeWindow*>(window);
        // Null if the router had opened some other window, such as the welcome window its method
        // is named after.
        QVERIFY(runtime);
        QVERIFY(testing::waitUntil([&] { return runtime->session().consoleInputWaiting(); }));
        QCOMPARE(runtime->session().console().lines(), QStringList{"routed output"});
        QCOMPARE(runtime->windowTitle(), QStringLiteral("Routed"));
        window->close();
    }

    void aboutSheet() {
        RuntimeAboutView named(QStringLiteral("Tic tac Toe"));
        QCOMPARE(named.size(), QSize(460, 400));
        QCOMPARE(named.findChild<QLabel*>(QStringLiteral("programName"))->text(),
                 QStringLiteral("TIC TAC TOE"));
        QCOMPARE(named.findChild<QLabel*>(QStringLiteral("versionLine"))->text(), versionText());
        QCOMPARE(named.findChild<QLabel*>(QStringLiteral("wordmark"))->text(), QStringLiteral("TOLVARINE"));
        // The divider over the version line is seen on the gradient: its middle stands apart from the
        // picture two pixels below.
        named.show();
        auto* divider = named.findChild<QWidget*>(QStringLiteral("divider"));
        QVERIFY(divider && divider->isVisible());
        const QImage picture = named.grab().toImage();
        // The picture is in device pixels and the widget's coordinates are not, so the point is
        // scaled. On a display with a ratio of 2, (230, 300) becomes (460, 600).
        const QPoint middle = divider->mapTo(&named, divider->rect().center()) * picture.devicePixelRatio();
        const QColor line = picture.pixelColor(middle), below = picture.pixelColor(middle + QPoint(0, 2));
        // Lightness runs from 0 to 255. The line has to be brighter than its surroundings by at
        // least 12, so a divider that nearly matches the gradient fails.
        QVERIFY2(line.lightness() - below.lightness() >= 12, qPrintable(line.name() + " over " + below.name()));
        named.hide();
        // The braces matter: with round brackets this line would declare a function and not make
        // an object.
        RuntimeAboutView unnamed{QString()};
        QVERIFY(!unnamed.findChild<QLabel*>(QStringLiteral("programName")));
        unnamed.show();
        // Escape closes the sheet without any button being involved.
        QTest::keyClick(&unnamed, Qt::Key_Escape);
        QVERIFY(!unnamed.isVisible());
        // Without a version set, the line falls back to "1.0" and "1".
        QCOMPARE(versionText(), QStringLiteral("Version 1.0 (1)"));
    }

    void defaultIcon() {
        const QImage icon = TAppExporter::defaultIcon(QStringLiteral("ab"));
        QCOMPARE(icon.size(), QSize(256, 256));
        QCOMPARE(qAlpha(icon.pixel(1, 1)), 0); // the rounded corner
        // Two points equally far from opposite corners, 40 and 255 - 215 = 40, so the comparison
        // follows the gradient along the diagonal. The tolerance of 0.05 leaves room for rounding.
        const QColor upperLeft = icon.pixelColor(40, 40), lowerRight = icon.pixelColor(215, 215);
        QVERIFY(qAbs(upperLeft.redF() - 0.43) < 0.05 && qAbs(upperLeft.blueF() - 0.88) < 0.05);
        QVERIFY(qAbs(lowerRight.redF() - 0.32) < 0.05 && qAbs(lowerRight.blueF() - 0.72) < 0.05);
        // Two characters, upper-cased, whatever follows; the letters are white in the middle.
        QCOMPARE(icon, TAppExporter::defaultIcon(QStringLiteral("ABcdef")));
        QCOMPARE(TAppExporter::defaultIcon(QStringLiteral("x")),
                 TAppExporter::defaultIcon(QStringLiteral("X")));
        // The second letter counts too. Without this, an icon drawn from the first letter alone
        // would pass the comparisons above.
        QVERIFY(icon != TAppExporter::defaultIcon(QStringLiteral("AC")));
        // Counts nearly white pixels along the middle row, between x = 60 and 195, where the
        // letters cross it. More than ten are asked for, so a few stray pixels are not enough.
        int white = 0;
        for (int x = 60; x < 196; ++x)
            if (icon.pixelColor(x, 128).lightnessF() > 0.95) ++white;
        QVERIFY(white > 10);
    }

    // Both are declared here because Qt Test finds its tests among the slots of the class, and
    // they run at this place in the order. Their bodies follow below the class.
    void exportDialog();
    void exportTakesWhatTheUserSees();

    // Another program changed the project file: "Export..." asks, and Reload shows the file's texts and
    // exports nothing; the next "Export..." stores and exports those, asking nothing.
    void exportAfterReloadShowsTheFilesTexts() {
        // Answers the question about a changed file with Reload and keeps the file names asked
        // about, so the test can tell one question from two.
        class ReloadingPrompts : public StatePrompts {
        public:
            QStringList asked;
            ChangedFileChoice askChangedOnDisk(const QString& fileName) override {
                asked << fileName;
                return ChangedFileChoice::reload;
            }
        };
        const fs::path project = scratch / "Fair.tolvarine";
        writeText(project / "Main.code", "Print 1\n");
        AppSettings settings(QString::fromStdString((scratch / "reload-settings").string()));
        ReloadingPrompts prompts;
        // The state gets plain pointers to the settings and the prompts. They are declared before
        // it and are therefore destroyed after it.
        AppStateOptions options;
        options.settings = &settings;
        options.prompts = &prompts;
        AppState state(options);
        QVERIFY(state.openProject(QString::fromStdString(project.string())));
        ExportAppView view(state);
        QStringList chosen;
        // Returning an empty path stands for a cancelled panel. The proposed name is recorded, so
        // an empty list proves that the panel was not opened.
        view.setDestinationChooser([&](QWidget*, const QString& name, const QString&) {
            chosen << name;
            return QString();
        });
        // Texts that exist only in the dialog. After Reload they have to give way to the ones in
        // the file.
        view.findChild<QLineEdit*>(QStringLiteral("appName"))->setText(QStringLiteral("Mine"));
        view.findChild<QLineEdit*>(QStringLiteral("version"))->setText(QStringLiteral("2.0"));
        view.findChild<QLineEdit*>(QStringLiteral("author"))->setText(QStringLiteral("Me"));

        const QString file = QString::fromStdString((project / "Tolvarine.project").string());
        // Takes the file as it is and replaces only the export settings in it, so the rest of the
        // project stays readable for the reload.
        QJsonObject root = QJsonDocument::fromJson(testing::readText(file).toUtf8()).object();
        QJsonObject internal = root.value(QStringLiteral("tolvarine")).toObject();
        internal.insert(QStringLiteral("exportSettings"),
                        QJsonObject{{QStringLiteral("appName"), QStringLiteral("Theirs")},
                                    {QStringLiteral("version"), QStringLiteral("3.1")},
                                    {QStringLiteral("author"), QStringLiteral("They")}});
        root.insert(QStringLiteral("tolvarine"), internal);
        QVERIFY(testing::writeText(file, QString::fromUtf8(QJsonDocument(root).toJson())));
        // Read back after writing, to compare the whole text later and notice even a rewrite with
        // the same values.
        const QString theirs = testing::readText(file);

        view.startExport();
        // Gives work that the export may have queued a chance to run, so the checks that nothing
        // happened are not made too early.
        QCoreApplication::processEvents();
        QCOMPARE(prompts.asked, QStringList{QStringLiteral("Tolvarine.project")});
        // Storing "Mine" before or after the question would show here: the other program's text
        // has to stay exactly as it was.
        QCOMPARE(testing::readText(file), theirs);
        QCOMPARE(view.appName(), QStringLiteral("Theirs"));
        QCOMPARE(view.version(), QStringLiteral("3.1"));
        QCOMPARE(view.author(), QStringLiteral("They"));
        QVERIFY(!view.isExporting());
        // The panel for the destination was not opened, so the export stopped at the question.
        QVERIFY(chosen.isEmpty());

        view.startExport();
        // This time the panel does open. It is cancelled, so the export ends without a package,
        // but the settings were stored before.
        QVERIFY(testing::waitUntil([&] { return !chosen.isEmpty() && !view.isExporting(); }));
        // Still the one question from before: the reload took over the state of the file, so it no
        // longer counts as changed.
        QCOMPARE(prompts.asked.size(), qsizetype(1));
        const QJsonObject stored = QJsonDocument::fromJson(testing::readText(file).toUtf8())
                                       .object()
                                       .value(QStringLiteral("tolvarine"))
                                       .toObject()
                                       .value(QStringLiteral("exportSettings"))
                                       .toObject();
        QCOMPARE(stored.value(QStringLiteral("appName")).toString(), QStringLiteral("Theirs"));
        QCOMPARE(stored.value(QStringLiteral("author")).toString(), QStringLiteral("They"));
    }

    // SIGTERM or SIGHUP while a package runs: the GUI thread removes its folder (told through a pipe,
    // not in the handler) and ends the application. Last: the handler stays installed.
    void terminationSignalRemovesTheFolder() {
        // The program waits without end, so the folder can only go because of the signal.
        writeBytes(scratch / "Term.tApp",
                   validPackage({{"Main.code", "Var n As String = Console.ReadLine(\"?\")"}}));
        // Two rounds with a new session each. The second shows that the handler still works after
        // it has dealt with one signal.
        for (int signo : {SIGHUP, SIGTERM}) {
            Ending end;
            auto s = session(scratch / "Term.tApp", end);
            s->startRun();
            QVERIFY(testing::waitUntil([&] { return s->consoleInputWaiting(); }));
            QCOMPARE(tappFolders(), 1);
            QCOMPARE(::raise(signo), 0);
            // raise() has returned by now, but the removal is done by the GUI thread once its
            // events are processed, so it has to be waited for. The session still exists, so its
            // destructor is not what removes the folder.
            QVERIFY(testing::waitUntil([&] { return tappFolders() == 0; }));
        }
    }

    // Not a check: with TOLVARINE_SCREENSHOTS set to a folder, pictures of the windows for a person to
    // look at (the runtime window running, waiting and failed, the about sheet, the export dialog).
    void screenshots() {
        const QString folder = qEnvironmentVariable("TOLVARINE_SCREENSHOTS");
        if (folder.isEmpty()) QSKIP("TOLVARINE_SCREENSHOTS is not set");
        QDir().mkpath(folder);
        // Two lines and three from the loop make the five rows waited for below. The pause of 1.5
        // seconds then leaves time to take the picture of the running state before the question
        // comes up.
        writeBytes(
            scratch / "Shots.tApp",
            validPackage({{"Main.code", "Print \"Welcome to the number quiz!\"\n"
                                        "Print \"[WARN] Three questions, no time limit\"\n"
                                        "For i = 1 To 3\n    Print \"Question \" + i + \" is ready\"\nNext\n"
                                        "System.Sleep(1500)\n"
                                        "Var a As String = Console.ReadLine(\"What is 6 x 7?\")\n"
                                        "Print \"You said \" + a\nPrint Score(a)\n"}},
                         manifestJson("Number Quiz")));
        RuntimeWindow window(QString::fromStdString((scratch / "Shots.tApp").string()), runtimeSettings());
        window.show();
        QVERIFY(testing::waitUntil([&] { return window.session().console().rowCount() >= 5; }));
        QTest::qWait(300);
        QVERIFY(window.grab().save(folder + "/runtime-running.png"));
        QVERIFY(testing::waitUntil([&] { return window.session().consoleInputWaiting(); }));
        // Typed but not submitted, so the picture shows the input row with text in it. The "2"
        // added afterwards makes the answer "42".
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("inputField")), QStringLiteral("4"));
        QTest::qWait(100);
        QVERIFY(window.grab().save(folder + "/runtime-waiting.png"));
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("inputField")), QStringLiteral("2"));
        QTest::keyClick(window.findChild<QLineEdit*>(QStringLiteral("inputField")), Qt::Key_Return);
        // The program ends by calling Score, which is defined nowhere, and that gives the failed
        // state for the third picture.
        QVERIFY(testing::waitUntil([&] { return window.session().hasError(); }));
        QTest::qWait(100);
        QVERIFY(window.grab().save(folder + "/runtime-failed.png"));
        RuntimeAboutView about(QStringLiteral("Number Quiz"));
        about.show();
        QVERIFY(about.grab().save(folder + "/runtime-about.png"));

        const fs::path project = scratch / "Number Quiz.tolvarine";
        writeText(project / "Main.code", "Print 1\n");
        AppSettings settings(QString::fromStdString((scratch / "shot-settings").string()));
        AppStateOptions options;
        options.settings = &settings;
        AppState state(options);
        QVERIFY(state.openProject(QString::fromStdString(project.string())));
        ExportAppView dialog(state);
        dialog.show();
        QTest::qWait(100);
        QVERIFY(dialog.grab().save(folder + "/export-dialog.png"));
        // The folder "none" does not exist, so the export fails and the dialog has an error to
        // show in the last picture.
        dialog.setDestinationChooser([&](QWidget*, const QString&, const QString&) {
            return QString::fromStdString((scratch / "none/x.tApp").string());
        });
        dialog.startExport();
        QVERIFY(testing::waitUntil([&] { return !dialog.errorMessage().isEmpty(); }));
        QTest::qWait(100);
        QVERIFY(dialog.grab().save(folder + "/export-dialog-failed.png"));
    }
};

// Goes through the life of the export dialog on one project: defaults, icon, cancelled panel,
// failure, success, a refused replacement and Cancel during the export. The steps build on each
// other, since stored settings and the last destination carry over from one dialog to the next.
void PackagingWindowsTest::exportDialog() {
    const fs::path project = scratch / "Quiz.tolvarine";
    writeText(project / "Main.code", "Print 1\n");
    AppSettings settings(QString::fromStdString((scratch / "settings").string()));
    AppStateOptions options;
    options.settings = &settings;
    AppState state(options);
    QVERIFY(state.openProject(QString::fromStdString(project.string())));

    // These variables are filled by the replaced panels and outlive the single dialogs, so a check
    // can look at what happened after a dialog has gone.
    QStringList revealed;
    QStringList iconsSet;
    QString proposed;
    QString startedIn;
    QString storedWhenAsked;
    QStringList replaceAsked;
    QString destination = QString::fromStdString((scratch / "Quiz.tApp").string());
    // Makes a dialog that deletes itself when closed, so a QPointer to it turns null and tells the
    // test that it has gone. The replaced panels use the current value of "destination": the test
    // changes that variable to choose what the next panel answers, and an empty one means
    // cancelled.
    auto make = [&] {
        auto* view = new ExportAppView(state);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setRevealer([&](const QString& path) { revealed << path; });
        view->setFileIconSetter([&](const QString& path, const QImage&) { iconsSet << path; });
        // Records the path and answers No, so a test in which this question comes up must end
        // without a new package.
        view->setReplaceQuestion([&](QWidget*, const QString& path) {
            replaceAsked << path;
            return false;
        });
        view->setDestinationChooser([&](QWidget*, const QString& name, const QString& folder) {
            proposed = name;
            startedIn = folder;
            // Reads the project file at the moment the panel opens, which is how the test proves
            // that the settings are stored before it.
            storedWhenAsked =
                testing::readText(QString::fromStdString((project / "Tolvarine.project").string()));
            return destination;
        });
        return view;
    };

    // Defaults from the folder and the user.
    QPointer<ExportAppView> view = make();
    QCOMPARE(view->appName(), QStringLiteral("Quiz"));
    QCOMPARE(view->version(), QStringLiteral("1.0"));
    // Compared with the same function the default comes from, as the name depends on the account
    // running the test.
    QCOMPARE(view->author(), QString::fromStdString(userFullName()));
    auto* exportButton = view->findChild<QPushButton*>(QStringLiteral("export"));
    auto* reset = view->findChild<QPushButton*>(QStringLiteral("resetIcon"));
    // The dialog has to be shown first: a child of a hidden window is invisible in any case, and
    // the check of the reset button would say nothing.
    view->show();
    QVERIFY(!reset->isVisible());

    // An empty name: no export, "My App" and the icon of "App".
    view->findChild<QLineEdit*>(QStringLiteral("appName"))->clear();
    QVERIFY(!exportButton->isEnabled());
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("previewName"))->text(), QStringLiteral("My App"));
    QCOMPARE(view->previewImage(), TAppExporter::defaultIcon(QStringLiteral("App")));
    view->findChild<QLineEdit*>(QStringLiteral("appName"))->setText(QStringLiteral("  "));
    // Two spaces count as a name. Only a really empty field switches the button off.
    QVERIFY(exportButton->isEnabled());

    // A custom icon, then reset.
    const QString iconFile = QString::fromStdString((scratch / "icon.png").string());
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(iconFile));
    view->setIconFileChooser([&](QWidget*) { return iconFile; });
    view->chooseIcon();
    QVERIFY(view->customIcon());
    QVERIFY(reset->isVisible());
    QTest::mouseClick(reset, Qt::LeftButton);
    QVERIFY(!view->customIcon());
    // A file that cannot be read as a picture leaves the dialog without a custom icon, as it was
    // after the reset.
    view->setIconFileChooser(
        [&](QWidget*) { return QString::fromStdString((scratch / "missing.png").string()); });
    view->chooseIcon();
    QVERIFY(!view->customIcon());

    // Cancelling the save panel: settings stored before it opened, nothing written.
    view->findChild<QLineEdit*>(QStringLiteral("appName"))->setText(QStringLiteral("Quiz Night"));
    view->findChild<QLineEdit*>(QStringLiteral("version"))->setText(QStringLiteral("2.1"));
    // The panel now answers with an empty path, as if it had been cancelled.
    destination.clear();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return !view->isExporting(); }));
    QCOMPARE(proposed, QStringLiteral("Quiz Night.tApp"));
    // Nothing has been exported in these settings yet, so the panel starts in the home folder.
    // After the first success further down it starts elsewhere.
    QCOMPARE(startedIn, QDir::homePath());
    QVERIFY(storedWhenAsked.contains(QLatin1String("\"appName\": \"Quiz Night\"")));
    QVERIFY(storedWhenAsked.contains(QLatin1String("\"version\": \"2.1\"")));
    // The settings are not only in the file but also in the open project, from which the next
    // dialog reads them.
    QCOMPARE(state.project().projectConfig().tolvarine.exportSettings.appName, std::string("Quiz Night"));
    QVERIFY(exportButton->isEnabled());
    QVERIFY(!fs::exists(scratch / "Quiz.tApp"));
    QVERIFY(revealed.isEmpty());

    // A failing export shows its text in red; the next "Export..." clears it before the panel opens.
    destination = QString::fromStdString((scratch / "no-such-folder/Quiz.tApp").string());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return !view->errorMessage().isEmpty(); }));
    QVERIFY(view->errorMessage().contains(QLatin1String("No such file or directory")));
    // A starting value that the dialog does not produce. If the panel were not opened at all, this
    // text would remain and the comparison with an empty one would fail.
    QString errorWhenAsked = QStringLiteral("unset");
    // Replaces the panel of this one dialog; the next one made gets the usual recorder again.
    view->setDestinationChooser([&](QWidget*, const QString&, const QString&) {
        errorWhenAsked = view->errorMessage();
        return QString();
    });
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return !view->isExporting(); }));
    QCOMPARE(errorWhenAsked, QString());
    view->close();
    // The deletion after closing comes with a later event, so the pointer is not null at once.
    QVERIFY(testing::waitUntil([&] { return view.isNull(); }));

    // A version and an author stored without a name are shown as stored, and an Export... whose panel is
    // cancelled keeps them.
    ProjectConfig config = state.project().projectConfig();
    // The fields are name, version and author in this order; the name is the empty one.
    config.tolvarine.exportSettings = {"", "3.2", "Ann Teacher"};
    state.project().setProjectConfig(config);
    view = make();
    // Only the missing name is filled in from the folder. The other two must not fall back to
    // "1.0" and the user's name along with it.
    QCOMPARE(view->appName(), QStringLiteral("Quiz"));
    QCOMPARE(view->version(), QStringLiteral("3.2"));
    QCOMPARE(view->author(), QStringLiteral("Ann Teacher"));
    view->show();
    destination.clear();
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return !view->isExporting(); }));
    // This text was read by the new dialog's panel, so the values were written again and not just
    // left over from before.
    QVERIFY(storedWhenAsked.contains(QLatin1String("\"version\": \"3.2\"")));
    QVERIFY(storedWhenAsked.contains(QLatin1String("\"author\": \"Ann Teacher\"")));
    QCOMPARE(state.project().projectConfig().tolvarine.exportSettings.version, std::string("3.2"));
    view->close();
    QVERIFY(testing::waitUntil([&] { return view.isNull(); }));

    // Stored values come back as they are, empty ones included.
    config = state.project().projectConfig();
    // The opposite case: with a name stored, an empty version and author are taken as a choice and
    // shown empty.
    config.tolvarine.exportSettings = {"Quiz Night", "", ""};
    state.project().setProjectConfig(config);
    destination = QString::fromStdString((scratch / "Quiz.tApp").string());
    view = make();
    QCOMPARE(view->appName(), QStringLiteral("Quiz Night"));
    QCOMPARE(view->version(), QString());
    QCOMPARE(view->author(), QString());
    view->show();
    // Success: revealed, icon set, closed.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    // A dialog that closes by itself is the sign of success; after a failure it stays open with
    // its message.
    QVERIFY(testing::waitUntil([&] { return view.isNull(); }));
    QCOMPARE(revealed, QStringList{destination});
    QCOMPARE(iconsSet, QStringList{destination});
    // Opened with the passphrase of the same settings the export used, so this reads the package
    // as the application would.
    auto loaded = TAppLoader::load(destination.toStdString(), settings.packagePassphrase());
    QVERIFY(loaded.ok());
    QCOMPARE(loaded.app->manifest.name, std::string("Quiz Night"));

    // The next panel starts where this package went. A name chosen without the extension, whose package
    // exists, is not replaced unasked: the answer No leaves it as it was.
    const auto bytesOf = [](const QString& path) {
        // Gives an empty array if the file cannot be opened, which would differ from the contents
        // remembered below.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(destination);
    view = make();
    view->show();
    // Takes off ".tApp", which is five characters, so the panel returns a path to which the export
    // has to add the extension itself.
    destination.chop(5);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return !view->isExporting(); }));
    // The folder of the last successful export has replaced the home folder as the starting place,
    // although a failed one lay in between.
    QCOMPARE(startedIn, QFileInfo(destination).absolutePath());
    // The question names the path with the extension added. So it is the final name that is
    // checked for an existing file, not the one typed.
    QCOMPARE(replaceAsked, QStringList{destination + ".tApp"});
    destination += ".tApp";
    QCOMPARE(bytesOf(destination), before);
    // Still the one entry from the successful export: a refused replacement reveals nothing.
    QCOMPARE(revealed.size(), 1);
    // The dialog stayed open after the No, so it is removed by hand; the QPointer turns null with
    // it.
    delete view;

    // Cancel while the export runs: the dialog goes, the package is still shown.
    revealed.clear();
    view = make();
    view->show();
    // "destination" has its extension again and the package exists. The replace question would
    // answer No, yet the package is expected to be written, so a path chosen with the extension is
    // not asked about here.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return view->isExporting() && !proposed.isEmpty(); }));
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    QVERIFY(testing::waitUntil([&] { return view.isNull(); }));
    // The file is revealed after the dialog has gone, so the callback must not depend on the
    // dialog still existing.
    QVERIFY(testing::waitUntil([&] { return revealed == QStringList{destination}; }));
    // The export may still occupy a thread of the pool. It has to be done before the state and the
    // recorders of this function are destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

// The package holds the unsaved edit (tabs are saved first, and the console says so and where the
// package went); the file name is always a safe "<name>.tApp" while the manifest keeps the name as
// typed; the icon chosen comes back for the next export.
void PackagingWindowsTest::exportTakesWhatTheUserSees() {
    const fs::path project = scratch / "Seen.tolvarine";
    writeText(project / "Main.code", "Print \"on disk\"\n");
    AppSettings settings(QString::fromStdString((scratch / "seen-settings").string()));
    AppStateOptions options;
    options.settings = &settings;
    AppState state(options);
    QVERIFY(state.openProject(QString::fromStdString(project.string())));
    state.openFileAt(QString::fromStdString((project / "Main.code").string()));
    // Changes the text in the editor only; the file still says "on disk", so the package shows
    // which of the two was taken.
    state.editText(QStringLiteral("Print \"as seen\"\n"));
    QVERIFY(state.editor().isModified());

    const QString iconFile = QString::fromStdString((scratch / "seen-icon.png").string());
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(iconFile));
    QString proposed;
    // The package is expected at this path with ".tApp" added, as the variable "written" has it
    // below.
    const QString chosen = QString::fromStdString((scratch / "Seen-package").string());
    auto make = [&] {
        auto* view = new ExportAppView(state);
        view->setAttribute(Qt::WA_DeleteOnClose);
        // Does nothing, so the test does not open a file manager after the export.
        view->setRevealer([](const QString&) {});
        view->setIconFileChooser([&](QWidget*) { return iconFile; });
        view->setDestinationChooser([&](QWidget*, const QString& name, const QString&) {
            proposed = name;
            return chosen; // typed without the suffix
        });
        return view;
    };
    QPointer<ExportAppView> view = make();
    view->findChild<QLineEdit*>(QStringLiteral("appName"))->setText(QStringLiteral("Todo \"Pro\" 6b/7a"));
    view->chooseIcon();
    view->show();
    view->startExport();
    // Ends on either outcome, so a failed export is reported with its message and not as a wait
    // that ran out.
    QVERIFY2(testing::waitUntil([&] { return view.isNull() || !view->errorMessage().isEmpty(); }),
             "the export did not end");
    if (view) QFAIL(qPrintable(view->errorMessage()));
    // Quotes and the slash each become a dash in the proposed file name; the spaces stay.
    QCOMPARE(proposed, QStringLiteral("Todo -Pro- 6b-7a.tApp"));
    const QString written = chosen + QStringLiteral(".tApp");
    QVERIFY(state.program().consoleOutput().contains(QStringLiteral("App exported to ") + written +
                                                     QStringLiteral(" (1 modified file was saved first)")));
    // The tab was really saved and not merely read for the package.
    QVERIFY(!state.editor().isModified());
    auto loaded = TAppLoader::load(written.toStdString(), settings.packagePassphrase());
    QVERIFY(loaded.ok());
    // Only the file name was altered. The manifest has the quotes and the slash as they were
    // typed.
    QCOMPARE(loaded.app->manifest.name, std::string("Todo \"Pro\" 6b/7a"));
    // The content is the edited text, byte for byte, under a name without any folder.
    QVERIFY(loaded.app->files.at(0) == (PackageEntry{"Main.code", bytes("Print \"as seen\"\n")}));
    QVERIFY(loaded.app->iconData);

    // The next export starts with the icon chosen last; Reset forgets it.
    view = make();
    // This is a new dialog on the same state, so the icon was remembered outside the dialog that
    // chose it.
    QVERIFY(view->customIcon());
    QCOMPARE(view->customIcon()->pixelColor(0, 0), QColor(Qt::blue));
    // The dialog is deleted right after without an export, so the reset has to take effect at once
    // and not with the next export.
    view->resetIcon();
    delete view;
    view = make();
    QVERIFY(!view->customIcon());
    delete view;

    // Names that are nothing but unsafe characters, dots or spaces still make a file name.
    const std::pair<const char*, const char*> names[] = {{"Quiz 6b/7a", "Quiz 6b-7a.tApp"},
                                                         {"", "App.tApp"},
                                                         {"   ", "App.tApp"},
                                                         {".hidden", "-hidden.tApp"},
                                                         {"a\\b:c*d?e<f>g|h", "a-b-c-d-e-f-g-h.tApp"},
                                                         {"tab\there", "tab-here.tApp"},
                                                         {"Grüße", "Grüße.tApp"}};
    // A name that is empty or only spaces becomes "App", and a leading dot becomes a dash, so the
    // file is not hidden. Tabs count as unsafe, while letters outside ASCII are kept.
    for (const auto& [name, file] : names)
        QCOMPARE(TAppExporter::packageFileName(QString::fromUtf8(name)), QString::fromUtf8(file));
    // A file name holds 255 bytes: a longer name is shortened to fit, at the end of a whole character.
    QCOMPARE(TAppExporter::packageFileName(QString(264, u'n')), QString(250, u'n') + ".tApp");
    // Counted in bytes, not characters: "ü" takes 2 in UTF-8, so 200 of them would need 400. With
    // 5 bytes for ".tApp", 250 are left, which is 125 letters.
    const QString umlauts = TAppExporter::packageFileName(QString(200, u'\u00fc'));
    QCOMPARE(umlauts, QString(125, u'\u00fc') + ".tApp");
    // 249 bytes of "a" leave one byte free, but "é" needs two. It is left out as a whole and not
    // split, so the name has 249 + 5 = 254 bytes.
    QCOMPARE(TAppExporter::packageFileName(QString(249, u'a') + QString(3, u'\u00e9')).toUtf8().size(), 254);
    // A path that has the extension already stays as it is; the next line shows one that gets it.
    QCOMPARE(TAppExporter::withPackageSuffix(QStringLiteral("/x/App.tApp")), QStringLiteral("/x/App.tApp"));
    QCOMPARE(TAppExporter::withPackageSuffix(QStringLiteral("/x/App")), QStringLiteral("/x/App.tApp"));
    // As in exportDialog(): no export thread may outlive the state declared in this function.
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace tolvarine

// Runs the tests in a fixed order of setup. The private home comes before QApplication, so that
// whatever looks up the user's folders from then on finds the private ones.
int main(int argc, char** argv) {
    tolvarine::testing::usePrivateHome();
    QApplication app(argc, argv);
    // Has to come after QApplication, whose constructor takes over the locale of the environment
    // on Unix. A locale with a decimal comma would otherwise change how C functions read and write
    // numbers such as "1.5".
    std::setlocale(LC_NUMERIC, "C");
    // Created after the application object and destroyed before it, as widgets and timers used by
    // the tests need the application to exist.
    tolvarine::PackagingWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PackagingWindowsTest.moc"
