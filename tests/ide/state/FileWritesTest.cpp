// The designer's writes of the code reach the disk on a thread of their own: in the order they were made,
// never as half a file, seen by every later read or save of that file, and waited for when the window
// closes. Threads are ordered by gates, never by sleeping.

#include "StateTestSupport.h"
#include "ide/state/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvarine::testing {
namespace {

// Holds every thread that passes it until it is opened, and counts them.
class Gate {
public:
    void pass() {
        std::unique_lock guard(lock);
        ++passed;
        changed.notify_all();
        changed.wait(guard, [this] { return opened; });
    }
    void open() {
        {
            std::lock_guard guard(lock);
            opened = true;
        }
        changed.notify_all();
    }
    // False when `count` threads have not come within the ceiling.
    bool waitForPassed(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return passed >= count; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int passed = 0;
    bool opened = false;
};

// What a gated writer was asked to write, in order.
struct WriteLog {
    std::mutex lock;
    std::vector<QByteArray> texts;
    void add(const QByteArray& bytes) {
        std::lock_guard guard(lock);
        texts.push_back(bytes);
    }
    std::vector<QByteArray> all() {
        std::lock_guard guard(lock);
        return texts;
    }
};

QByteArray rawContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(BackgroundWrites, KeepTheirOrderAndEveryReadOrSaveOfTheFileWaitsForThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Main.code"));
    ASSERT_TRUE(writeText(path, QStringLiteral("old")));
    Gate gate;
    WriteLog log;
    std::thread reader, saver;
    QString read;
    {
        BackgroundFileWriter writer({}, [&](const QString&, const QByteArray& bytes) {
            log.add(bytes);
            if (bytes == "first") gate.pass(); // the first write stays under way
        });
        const struct OpenAtEnd {
            Gate& gate;
            ~OpenAtEnd() { gate.open(); } // a test that stops early never leaves the writer waiting
        } openAtEnd{gate};
        writer.write(path, "first");
        ASSERT_TRUE(gate.waitForPassed(1));
        // Queued behind the write under way: only the latest of these is written, after it.
        writer.write(path, "second");
        writer.write(path, "third");
        // A read started now sees the last queued text, never the file before it.
        reader = std::thread([&] { read = readTextFile(path).value_or(QStringLiteral("<unread>")); });
        EXPECT_EQ(rawContent(path), "old"); // nothing half-written while the first write is held
        gate.open();
        reader.join();
        EXPECT_EQ(read, QStringLiteral("third"));
        // A save of the same file made after the queued writes lands after them.
        writer.write(path, "fourth");
        saver = std::thread([&] { EXPECT_TRUE(writeFileAtomically(path, "saved").ok()); });
        saver.join();
        writer.flush();
    }
    EXPECT_EQ(log.all(), (std::vector<QByteArray>{"first", "third", "fourth"}));
    EXPECT_EQ(rawContent(path), "saved");
}

// Every read while large texts are written over and over finds one whole text, never a part.
TEST(BackgroundWrites, AReaderNeverSeesHalfAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Big.code"));
    const QByteArray a(1 << 20, 'a'), b(1 << 20, 'b');
    ASSERT_TRUE(writeFileAtomically(path, a).ok());
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        // Read beside the writer's lock and its queue: what the file system shows at each moment.
        while (writing.load() || reads.load() == 0) {
            const QByteArray seen = rawContent(path);
            if (seen != a && seen != b) ++torn;
            ++reads;
        }
    });
    {
        BackgroundFileWriter writer({});
        for (int i = 0; i < 20; ++i) {
            writer.write(path, i % 2 ? a : b);
            writer.flush();
        }
    }
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

struct DesignedWrites : ::testing::Test {
    Gate gate;
    WriteLog log;
    Window window{[this](AppStateOptions& options) {
        options.designedWriteStarting = [this](const QString&, const QByteArray& bytes) {
            log.add(bytes);
            gate.pass();
        };
    }};
    QString folder = window.path(QStringLiteral("Work"));
    QString file = folder + QStringLiteral("/Main.code");
    const QString text = QStringLiteral("Var f As Object = Form.Window(\"Main\", 400, 300)\n"
                                        "f.AddButton(\"ok\", 10, 20)\n"
                                        "f.Show()\n");
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeText(file, text));
        window.state->openFileAt(file);
        window.state->chooseFirstForm();
    }
    // A test that stops early never leaves the window's close waiting on a held write.
    void TearDown() override { gate.open(); }
    void move(int x) {
        AppState& s = *window.state;
        s.formWriter().updateControlPosition(*s.currentForm()->control("ok"), x, 20);
    }
};

// The write is under way when the window goes: the window waits for it and the file holds the move.
TEST_F(DesignedWrites, AreOffTheGuiThreadAndAClosingWindowWaitsForTheOneUnderWay) {
    move(30); // returns while its write is held
    ASSERT_TRUE(gate.waitForPassed(1));
    EXPECT_TRUE(window.state->editor().currentFileContent().contains(QStringLiteral("\"ok\", 30, 20")));
    EXPECT_FALSE(window.state->openTabs().front().isModified);
    EXPECT_EQ(rawContent(file), text.toUtf8());

    std::mutex lock;
    std::condition_variable changed;
    bool closing = false;
    std::thread opener([&] {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return closing; });
        gate.open();
    });
    {
        std::lock_guard guard(lock);
        closing = true;
    }
    changed.notify_all();
    window.state.reset();
    opener.join();
    EXPECT_TRUE(QString::fromUtf8(rawContent(file)).contains(QStringLiteral("\"ok\", 30, 20")));
    EXPECT_EQ(log.all().size(), 1u);
}

// A write that fails is named in the console and leaves its tab unsaved, so closing asks to save it.
TEST_F(DesignedWrites, ThatFailAreReportedAndAskedForAtTheClose) {
    gate.open();
    // The folder goes away under the open file: the write cannot make its temporary file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    move(40);
    window.state->flushFileWrites();
    EXPECT_TRUE(window.state->program().consoleOutput().contains(
        QStringLiteral("[ERROR] The designed form could not be saved: Main.code: ")))
        << window.state->program().consoleOutput().toStdString();
    EXPECT_TRUE(window.state->openTabs().front().isModified);
    EXPECT_TRUE(window.state->editor().isModified());
    window.prompts.saveChoices.push_back(StatePrompts::SaveChoice::cancel);
    EXPECT_FALSE(window.state->prepareToClose());
    EXPECT_EQ(window.prompts.asked.size(), 1);
}

// Two IDEs with one file in their designers: the second one's write never drops the first one's edit
// unseen. It asks; Cancel keeps its edit unsaved, Keep Mine writes it, Reload takes the other's text.
TEST_F(DesignedWrites, NeverWriteOverAnotherIdesSaveOfTheFileUnasked) {
    gate.open();
    Window other;
    other.state->openFileAt(file);
    other.state->chooseFirstForm();
    other.state->formWriter().updateControlPosition(*other.state->currentForm()->control("ok"), 111, 20);
    other.state->flushFileWrites();
    const QByteArray theirs = rawContent(file);
    ASSERT_TRUE(QString::fromUtf8(theirs).contains(QStringLiteral("\"ok\", 111, 20")));

    move(40);
    window.state->flushFileWrites();
    EXPECT_EQ(rawContent(file), theirs);
    EXPECT_EQ(window.prompts.asked, QStringList{QStringLiteral("changed? Main.code")});
    EXPECT_TRUE(window.state->openTabs().front().isModified);
    EXPECT_TRUE(window.state->program().consoleOutput().contains(
        QStringLiteral("[ERROR] The designed form could not be saved: Main.code: The file changed on disk")))
        << window.state->program().consoleOutput().toStdString();

    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::keepMine};
    move(50);
    window.state->flushFileWrites();
    window.state->flushFileWrites(); // the write Keep Mine queued
    EXPECT_TRUE(QString::fromUtf8(rawContent(file)).contains(QStringLiteral("\"ok\", 50, 20")));
    // Settled: the error of the write that was cancelled goes.
    EXPECT_FALSE(window.state->program().consoleOutput().contains(QStringLiteral("could not be saved")))
        << window.state->program().consoleOutput().toStdString();

    // The other window's next edit asks there in turn; it takes this one's text.
    other.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    other.state->formWriter().updateControlPosition(*other.state->currentForm()->control("ok"), 222, 20);
    other.state->flushFileWrites();
    EXPECT_EQ(other.prompts.asked, QStringList{QStringLiteral("changed? Main.code")});
    EXPECT_TRUE(other.state->editor().currentFileContent().contains(QStringLiteral("\"ok\", 50, 20")));
    EXPECT_FALSE(other.state->editor().isModified());
    EXPECT_TRUE(QString::fromUtf8(rawContent(file)).contains(QStringLiteral("\"ok\", 50, 20")));
    // Its next edit is written over the text it reloaded, without a question.
    other.state->formWriter().updateControlPosition(*other.state->currentForm()->control("ok"), 333, 20);
    other.state->flushFileWrites();
    EXPECT_EQ(other.prompts.asked.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(rawContent(file)).contains(QStringLiteral("\"ok\", 333, 20")))
        << rawContent(file).toStdString();
}

// Another program's save is never replaced by one of ours, however late in our write it lands: while our
// temporary is filled and synced, or as an edit in place of another length that puts the modification
// time back.
TEST(VersionedWrites, NeverReplaceASaveThatLandedMeanwhile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Main.code"));
    DiskVersions versions;
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("Print 1\n"), 0666, &versions).ok());

    // Between the fill of our temporary and its rename.
    setBeforeRenameForTesting(
        [](const QString& target) { writeText(target, QStringLiteral("Print 2 # theirs\n")); });
    const FileResult late = writeFileAtomically(path, QByteArray("Print 3 # mine\n"), 0666, &versions);
    setBeforeRenameForTesting({});
    EXPECT_TRUE(late.changedOnDisk) << late.error.toStdString();
    EXPECT_EQ(rawContent(path), QByteArray("Print 2 # theirs\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Main.code")});

    // Written in place, its modification time put back: its size tells.
    versions.remember(path, fileStamp(path));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("Print 7 # ours!!\n"), 0666, &versions).ok());
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &kept), 0);
    {
        QFile inPlace(path);
        ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
        ASSERT_EQ(inPlace.write("Print 9 # theirs!!\n"), 19);
    }
    const timespec times[2] = {kept.st_atim, kept.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const FileResult restored = writeFileAtomically(path, QByteArray("Print 4 # mine\n"), 0666, &versions);
    EXPECT_TRUE(restored.changedOnDisk) << restored.error.toStdString();
    EXPECT_EQ(rawContent(path), QByteArray("Print 9 # theirs!!\n"));

    // Once remembered again, our write goes through and its version is the one remembered.
    versions.remember(path, fileStamp(path));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("Print 5\n"), 0666, &versions).ok());
    EXPECT_FALSE(versions.changedOnDisk(path));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("Print 6\n"), 0666, &versions).ok());
}

// Cancel on the question leaves the error in the console while the file lacks the edit; a Reload later
// settles it, and the error goes with it (the console's other lines stay).
TEST_F(DesignedWrites, ASettledErrorLeavesTheConsole) {
    gate.open();
    Window other;
    other.state->openFileAt(file);
    other.state->chooseFirstForm();
    other.state->formWriter().updateControlPosition(*other.state->currentForm()->control("ok"), 111, 20);
    other.state->flushFileWrites();
    window.state->program().appendConsoleLine(QStringLiteral("a line before"));
    move(40);
    window.state->flushFileWrites();
    window.state->program().appendConsoleLine(QStringLiteral("a line after"));
    ASSERT_TRUE(window.state->program().consoleOutput().contains(QStringLiteral("could not be saved")));
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    move(50); // asks again: the file still changed on disk since this window read it
    window.state->flushFileWrites();
    EXPECT_TRUE(window.state->editor().currentFileContent().contains(QStringLiteral("\"ok\", 111, 20")));
    EXPECT_EQ(window.state->program().consoleOutput(), QStringLiteral("a line before\na line after\n"));
    EXPECT_FALSE(window.state->editor().isModified());
}

// A save or an export that a kill ended leaves its temporary; the project's next opening removes it, but
// never one that a running IDE still writes (it holds it locked), one in a hidden folder, nor a file that
// only looks alike (the user's own ".notes.tmp-backup").
TEST(StaleTemporaries, GoWhenTheProjectOpensUnlessAWriterHoldsThem) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Killed"), {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                   {QStringLiteral("lib/Util.code"), QStringLiteral("Print 2\n")}});
    const QString stale = project + QStringLiteral("/.Main.code.tolvarine-tmp-a1B2c3");
    const QString staleInside = project + QStringLiteral("/lib/.Util.code.tolvarine-tmp-Zz9Yy8");
    const QString staleExport = project + QStringLiteral("/.Game.tApp.tolvarine-tmp-Ex9Rt1");
    const QString held = project + QStringLiteral("/.Main.code.tolvarine-tmp-HeLd01");
    const QStringList alike = {project + QStringLiteral("/.Main.code.tolvarine-tmp-short"),
                               project + QStringLiteral("/Main.code.tolvarine-tmp-a1B2c3"),
                               project + QStringLiteral("/notes.txt"),
                               project + QStringLiteral("/.notes.tmp-backup"),
                               project + QStringLiteral("/.Main.code.tmp-a1B2c3"),
                               project + QStringLiteral("/.Game.tApp.a1B2c3"),
                               project + QStringLiteral("/.git/.HEAD.tolvarine-tmp-a1B2c3"),
                               project + QStringLiteral("/.data.tmp-123-45")};
    for (const QString& path : QStringList{stale, staleInside, staleExport, held} + alike)
        ASSERT_TRUE(writeText(path, QStringLiteral("a whole copy of the program")));
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleInside));
    EXPECT_FALSE(QFileInfo::exists(staleExport));
    EXPECT_TRUE(QFileInfo::exists(held));
    for (const QString& path : alike)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    ::close(holder);
    EXPECT_EQ(removeStaleTemporaries(project), 1);
    EXPECT_FALSE(QFileInfo::exists(held));

    // A writer in another process holds its temporary until that process is killed.
    const QString killed = project + QStringLiteral("/.Main.code.tolvarine-tmp-K1lLed");
    ASSERT_TRUE(writeText(killed, QStringLiteral("half a program")));
    const QByteArray killedName = QFile::encodeName(killed);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(killedName.constData(), O_RDWR);
        const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        for (;;)
            ::pause();
    }
    // Never left behind, whatever fails below.
    struct Reaped {
        pid_t pid;
        ~Reaped() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } reaped{writer};
    ::close(ready[1]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(locked, 'y');
    EXPECT_EQ(removeStaleTemporaries(project), 0);
    EXPECT_TRUE(QFileInfo::exists(killed));
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    reaped.pid = 0;
    EXPECT_EQ(removeStaleTemporaries(project), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    // A save leaves no temporary of its own behind.
    ASSERT_TRUE(writeFileAtomically(project + QStringLiteral("/Main.code"), QByteArray("Print 3\n")).ok());
    EXPECT_EQ(removeStaleTemporaries(project), 0);
}

} // namespace
} // namespace tolvarine::testing
