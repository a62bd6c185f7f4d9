// Database calls that wait: a database another connection keeps locked, and a statement that never ends.
// Both give way to the run's stop.
#include "ModuleRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ModuleRunOptions;
using testing::runWithModules;
using namespace std::chrono_literals;

TEST(DatabaseModule, TheRunsStopEndsAStatementThatNeverEnds) {
    ModuleRunOptions options;
    options.stopOnceOutput = "start\n";
    options.stopAfter = 300ms;
    auto run =
        runWithModules("Var db As Object = Database.InMemory()\n"
                       "Print \"start\"\n"
                       "Print db.Scalar(\"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                       "SELECT count(*) FROM n\")\n"
                       "Print \"not reached\"\n",
                       options);
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(run.output, "start\n");
    EXPECT_LT(run.secondsAfterStop, 5.0);
}

class LockedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("tolvarine-database-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // One connection holds a write lock while the other tries to write.
    static constexpr const char* kProgram = "Var a As Object = Database.Open(\"locked.db\")\n"
                                            "Var b As Object = Database.Open(\"locked.db\")\n"
                                            "a.Execute(\"CREATE TABLE t(x)\")\n"
                                            "a.Execute(\"BEGIN IMMEDIATE\")\n"
                                            "Print \"locked\"\n"
                                            "Try\n"
                                            "  b.Execute(\"INSERT INTO t VALUES (1)\")\n"
                                            "Catch e\n"
                                            "  Print e\n"
                                            "End Try\n";
    fs::path folder;
};

TEST_F(LockedDatabase, AWriterWaitsForALockAndThenReportsIt) {
    ModuleRunOptions options;
    options.importBase = folder;
    auto run = runWithModules(kProgram, options);
    EXPECT_EQ(run.output, "locked\nRuntime Error (line 7): SQL execution error: database is locked\n");
    EXPECT_GT(run.seconds, 4.0);
}

// Met as the statement is read (the other connection holds the file whole): the reading's own text.
TEST_F(LockedDatabase, AReaderMeetsTheLockAsItsStatementIsRead) {
    ModuleRunOptions options;
    options.importBase = folder;
    auto run = runWithModules("Var a As Object = Database.Open(\"locked.db\")\n"
                              "Var b As Object = Database.Open(\"locked.db\")\n"
                              "a.Execute(\"CREATE TABLE t(x)\")\n"
                              "a.Execute(\"BEGIN EXCLUSIVE\")\n"
                              "Try\n"
                              "  b.Query(\"SELECT x FROM t\")\n"
                              "Catch e\n"
                              "  Print e\n"
                              "End Try\n",
                              options);
    EXPECT_EQ(run.output, "Runtime Error (line 6): SQL error: database is locked\n");
}

TEST_F(LockedDatabase, TheRunsStopEndsTheWait) {
    ModuleRunOptions options;
    options.importBase = folder;
    options.stopOnceOutput = "locked\n";
    options.stopAfter = 300ms;
    auto run = runWithModules(kProgram, options);
    // The lock's wait lasts 5 s and ends in the error's text: a stop it ignored would print it.
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(run.output, "locked\n");
    EXPECT_LT(run.secondsAfterStop, 4.0);
}

} // namespace
} // namespace tolvarine
