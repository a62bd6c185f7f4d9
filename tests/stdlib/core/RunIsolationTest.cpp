// Runs share nothing of their host or module state: two programs at once on two threads, each with its
// own host, XML registry and pictures, where ending one (System.Exit, a stop, a failure) leaves the other alone; and
// what a run's end lets go of, in its order.
#include "ModuleRun.h"
#include "TestRunHost.h"
#include "stdlib/core/PictureHandle.h"
#include "stdlib/core/XMLModule.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using namespace std::chrono_literals;

// Named signals between programs running at once: Signal("x") raises one, WaitFor("x") waits for it
// (and gives way to its run's stop).
class Signals {
public:
    void raise(const std::string& name) {
        std::lock_guard lock(mutex);
        raised.insert(name);
        changed.notify_all();
    }
    void waitFor(const std::string& name, const Interpreter& interpreter) {
        std::unique_lock lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!raised.contains(name)) {
            if (interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
            if (std::chrono::steady_clock::now() > deadline)
                throw TolvarineError::runtimeError("waited too long", 0);
            changed.wait_for(lock, 10ms);
        }
    }
    // The probes a program of these tests calls, bound after the standard library.
    void bind(Interpreter& interpreter) {
        auto define = [&](const char* name, std::int64_t arity, CallableBody body) {
            interpreter.globals->define(Symbol::intern(name),
                                        TolvarineValue::makeCallable(name, arity, std::move(body)));
        };
        define("Signal", 1, [this](Arguments args, Interpreter&) {
            raise(args[0].description());
            return TolvarineValue();
        });
        define("WaitFor", 1, [this](Arguments args, Interpreter& i) {
            waitFor(args[0].description(), i);
            return TolvarineValue();
        });
        define("XmlKnown", 0, [](Arguments, Interpreter& i) {
            return TolvarineValue::makeInteger(std::int64_t(xmlElementRegistrySize(i.runState())));
        });
        define("PictureKnown", 1, [](Arguments args, Interpreter& i) {
            return TolvarineValue::makeBoolean(pictureHandleOfValue(i, args[0]) != nullptr);
        });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> raised;
};

struct StartedRun {
    RunOutcome outcome;
    std::string output;
    std::mutex outputMutex;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    TestRunHost host;
    std::vector<int> exitsSeen;
    std::unique_ptr<RunThread> thread;

    void start(const std::string& source, Signals& board) {
        host.onExit = [this](int status) { exitsSeen.push_back(status); };
        auto request = std::make_shared<RunRequest>();
        request->source = source;
        request->output = [this](const std::string& text) {
            std::lock_guard lock(outputMutex);
            output += text + "\n";
        };
        request->registerModules = [&board](Interpreter& interpreter) {
            registerStandardModules(interpreter);
            board.bind(interpreter);
        };
        request->host = &host;
        request->stopFlag = stop;
        thread = std::make_unique<RunThread>([this, request] { outcome = runProgram(*request); });
    }
    void join() { thread->join(); }
    std::string printed() {
        std::lock_guard lock(outputMutex);
        return output;
    }
};

TEST(RunIsolation, EndingOneOfTwoRunsAtOnceLeavesTheOthersStateAlone) {
    const struct {
        const char* how;
        const char* ending; // the second program's last line
        RunOutcome::Status status;
        std::optional<int> exitStatus;
    } endings[] = {
        {"System.Exit", "System.Exit(7)\n", RunOutcome::Status::stopped, 7},
        {"a stop", "WaitFor(\"never\")\n", RunOutcome::Status::stopped, std::nullopt},
        {"a failure", "Print notDefined\n", RunOutcome::Status::failed, std::nullopt},
    };
    for (const auto& e : endings) {
        Signals board;
        StartedRun keeps, ends;
        keeps.start("Var root As Object = XML.ParseString(\"<a><b/><c/></a>\").GetRootElement()\n"
                    "Var mine As Object = XML.CreateElement(\"mine\")\n"
                    "Var pic As Object = Graphics.CreatePicture(4, 3)\n"
                    "Signal(\"first ready\")\n"
                    "WaitFor(\"second ended\")\n"
                    "Print XmlKnown()\n"
                    "Print root.GetChildren().Count\n"
                    "Print XML.CreateDocument(mine).GetRootElement().Name\n"
                    "Print PictureKnown(pic)\n"
                    "Print pic.Width\n",
                    board);
        ends.start(std::string("Var theirs As Object = XML.CreateElement(\"theirs\")\n"
                               "Var theirPic As Object = Graphics.CreatePicture(2, 2)\n"
                               "WaitFor(\"first ready\")\n"
                               "Print XmlKnown()\n") +
                       e.ending,
                   board);
        if (std::string(e.how) == "a stop") {
            // Stopped once it waits for good.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (ends.printed().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            ends.stop->store(true);
        }
        ends.join();
        board.raise("second ended");
        keeps.join();

        EXPECT_EQ(ends.outcome.status, e.status) << e.how;
        EXPECT_EQ(ends.outcome.exitStatus, e.exitStatus) << e.how;
        EXPECT_EQ(ends.output, "1\n") << e.how << ": only its own element";
        EXPECT_EQ(ends.exitsSeen, e.exitStatus ? std::vector<int>{*e.exitStatus} : std::vector<int>{})
            << e.how;

        EXPECT_EQ(keeps.outcome.status, RunOutcome::Status::finished)
            << e.how << ": " << keeps.outcome.errorText;
        EXPECT_EQ(keeps.outcome.exitStatus, std::nullopt) << e.how;
        EXPECT_FALSE(keeps.stop->load()) << e.how;
        EXPECT_TRUE(keeps.exitsSeen.empty()) << e.how;
        // root, mine, and the root of the document just made; its picture is still in its registry.
        EXPECT_EQ(keeps.output, "2\n2\nmine\nTrue\n4\n") << e.how;
    }
}

// Whatever way the run ends, its end closes its databases, empties its XML registry and frees its pictures
// while the program's globals still hold the objects; the objects ending afterwards (when the interpreter
// goes) touch nothing freed. Run under the address sanitizer, this is the tear-down order's test.
TEST(RunIsolation, TheRunsEndClosesDatabasesEmptiesTheXmlRegistryAndFreesPictures) {
    const struct {
        const char* how;
        const char* ending;
        RunOutcome::Status status;
    } endings[] = {
        {"finished", "Print \"done\"\n", RunOutcome::Status::finished},
        {"System.Exit", "System.Exit(3)\n", RunOutcome::Status::stopped},
        {"a failure", "Print notDefined\n", RunOutcome::Status::failed},
    };
    for (const auto& e : endings) {
        const auto file =
            std::filesystem::temp_directory_path() / ("tolvarine-end-" + std::to_string(getpid()) + ".db");
        std::filesystem::remove(file);
        std::optional<bool> openAtEnd;
        std::size_t xmlAtEnd = 99;
        std::weak_ptr<PictureHandle> picture;
        bool pictureHeldAtEnd = true;
        testing::ModuleRunOptions options;
        options.alsoRegister = [&picture](Interpreter& interpreter) {
            interpreter.globals->define(
                Symbol::intern("KeepPicture"),
                TolvarineValue::makeCallable("KeepPicture", 1, [&picture](Arguments args, Interpreter& in) {
                    picture = pictureHandleOfValue(in, args[0]);
                    return TolvarineValue::makeBoolean(!picture.expired());
                }));
        };
        options.whenEnded = [&](Interpreter& interpreter) {
            // The program's globals still hold the connection, the element and the picture; the run's
            // state let go of what they stood for.
            const TolvarineValue* db = interpreter.globals->lookup(Symbol::intern("db"));
            if (db && db->isObject())
                if (const TolvarineValue* isOpen = db->instance().properties.find("IsOpen"))
                    openAtEnd = isOpen->isTruthy();
            xmlAtEnd = xmlElementRegistrySize(interpreter.runState());
            pictureHeldAtEnd = !picture.expired();
            // Nothing holds the file any more: another connection may change it at once.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; INSERT INTO t VALUES (2)", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(other);
        };
        auto run = testing::runWithModules("Var db As Object = Database.Open(\"" + file.string() +
                                               "\")\n"
                                               "db.Execute(\"CREATE TABLE t (x)\")\n"
                                               "db.Execute(\"BEGIN\")\n"
                                               "db.Execute(\"INSERT INTO t VALUES (1)\")\n"
                                               "Var element As Object = XML.CreateElement(\"kept\")\n"
                                               "Var pic As Object = Graphics.CreatePicture(8, 8)\n"
                                               "Print KeepPicture(pic)\n" +
                                               std::string(e.ending),
                                           options);
        EXPECT_EQ(run.outcome.status, e.status) << e.how << ": " << run.outcome.errorText;
        EXPECT_EQ(run.output.substr(0, 5), "True\n") << e.how;
        EXPECT_EQ(run.outcome.exitStatus, e.how == std::string("System.Exit") ? std::optional<int>(3)
                                                                              : std::nullopt)
            << e.how;
        EXPECT_EQ(openAtEnd, false) << e.how;
        EXPECT_EQ(xmlAtEnd, 0u) << e.how;
        EXPECT_FALSE(pictureHeldAtEnd) << e.how;
        EXPECT_TRUE(picture.expired()) << e.how;
        std::filesystem::remove(file);
    }
}

} // namespace
} // namespace tolvarine
