// Runs every case of every program table through the headless test host and compares its standard
// output and exit code with the table's expectation.

#include "ProgramTable.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// POSIX leaves this declaration to the program; runHost copies the list to build each case's
// environment.
extern char** environ;

namespace {

using tolvarine::testing::ProgramCase;
namespace fs = std::filesystem;

// A case still running after this has hung (longer in the sanitizer tree: tests/programs/CMakeLists.txt).
constexpr auto kCaseTimeout = std::chrono::seconds(TOLVARINE_CASE_SECONDS);

// A file that cannot be opened reads as an empty string, so output that was never created compares
// as no output.
std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream buffer;
    buffer << f.rdbuf();
    return buffer.str();
}

// Creates the parent folders first, so an extra file may be named with a subfolder, such as
// lib/Helper.code.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The exit code stays -1 when the host could not be started; errors then holds the reason instead
// of the program's standard error.
struct HostResult {
    std::string output;
    std::string errors;
    int exitCode = -1;
    bool timedOut = false;
};

// Writes the case's files into the folder, starts the host there and polls until it ends or the
// deadline passes. Output goes to files and not pipes, so the program cannot block on a full pipe
// while this loop only waits.
HostResult runHost(const ProgramCase& c, const fs::path& folder) {
    writeFile(folder / "Main.code", c.program);
    for (const auto& [name, text] : c.extraFiles) writeFile(folder / name, text);
    writeFile(folder / ".stdin", c.input);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they are added, before the host starts.
    // Each path is copied when added, so the temporary strings may go away.
    posix_spawn_file_actions_addopen(&actions, 0, (folder / ".stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Makes the case's folder the working directory, so relative names in the program resolve
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const auto& [name, value] : c.environment) {
        // The '=' is part of the comparison, so setting TZ does not drop TZDIR. Removing the old
        // entry leaves one per name, and a name repeated in the table keeps its last value.
        std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
        // "{folder}" in a value stands for the case's own folder (its files lie there).
        std::string expanded = value;
        // Searches again after each replacement, so a value may hold the placeholder several
        // times; 8 is its length.
        for (std::size_t at; (at = expanded.find("{folder}")) != std::string::npos;)
            expanded.replace(at, 8, folder.string());
        envStrings.push_back(name + "=" + expanded);
    }
    // These pointers refer into envStrings, so they are taken only once that list is complete:
    // growing it later could move the strings. The list must end with a null pointer.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string host = tolvarine::besideProgram(TOLVARINE_HOST_PATH).string();
    std::string mainPath = (folder / "Main.code").string();
    char* argv[] = {host.data(), mainPath.data(), nullptr};

    // Its own process group, so a timeout also ends whatever the program started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child's own pid its group id, which the kill of -pid below depends on.
    posix_spawnattr_setpgroup(&attr, 0);

    HostResult result;
    pid_t pid = 0;
    // The error number is the return value, not errno, so rc is what strerror gets.
    int rc = posix_spawn(&pid, host.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        result.errors = "could not start " + host + ": " + std::strerror(rc);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + kCaseTimeout;
    int status = 0;
    for (;;) {
        // With WNOHANG this returns 0 while the host still runs, so the loop can check the
        // deadline between polls.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // A negative pid signals the whole group. The blocking waitpid that follows reaps the
            // host, so no zombie is left and status is set for the exit code below.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.output = readFile(folder / ".stdout");
    result.errors = readFile(folder / ".stderr");
    // A death by signal is reported as a shell does, 128 plus the signal: SIGKILL, number 9, gives
    // 137.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// One table case as a GoogleTest test. The checks are EXPECTs, so a wrong output does not hide a
// wrong exit code, and the folder is still removed after a failure.
class ProgramCaseTest : public ::testing::Test {
public:
    explicit ProgramCaseTest(ProgramCase c) : programCase(std::move(c)) {}
    void TestBody() override {
        // The pid keeps runners working at the same time apart, and the counter separates the
        // cases within one runner.
        fs::path folder = fs::temp_directory_path() /
                          ("tolvarine-case-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
        // A folder left by an earlier process with the same pid would otherwise mix its files into
        // this case.
        fs::remove_all(folder);
        fs::create_directories(folder);
        HostResult r = runHost(programCase, folder);
        SCOPED_TRACE(programCase.tableFile + ":" + std::to_string(programCase.line) + " (" + programCase.name + ")");
        EXPECT_FALSE(r.timedOut) << "the program did not finish in time";
        EXPECT_EQ(tolvarine::testing::normalizeOutput(programCase.expectedOutput),
                  tolvarine::testing::normalizeOutput(r.output))
            << "standard error:\n" << r.errors;
        EXPECT_EQ(programCase.expectedExit, r.exitCode) << "standard error:\n" << r.errors;
        // With an error code given, a failed removal does not throw and so does not fail the case.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    ProgramCase programCase;
};

// Replaces each byte that is not a letter or digit, so "lang/if-else" becomes "lang_if_else". The
// cast matters because isalnum is undefined for negative char values.
std::string testName(const std::string& text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        out += std::isalnum(c) ? ch : '_';
    }
    return out;
}

} // namespace

// The second case puts env between input and output, which checks that it adds nothing to the
// input text.
TEST(ProgramTableFormat, ReadsEverySection) {
    auto cases = tolvarine::testing::parseProgramTable("# comment\n"
                                                       "### first\nPrint 1\n--- output\n1\n"
                                                       "### second\nImport Helper\n--- file Helper.code\nX = 1\n"
                                                       "--- input\nAnn\n--- env TZ=UTC\n--- output exit=1\nboom\n",
                                                       "t.tbl");
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].program, "Print 1\n");
    EXPECT_EQ(cases[0].expectedOutput, "1\n");
    EXPECT_EQ(cases[1].extraFiles.at("Helper.code"), "X = 1\n");
    EXPECT_EQ(cases[1].input, "Ann\n");
    EXPECT_EQ(cases[1].environment.at(0).second, "UTC");
    EXPECT_EQ(cases[1].expectedExit, 1);
    // A repeated name and text before the first case must both be refused.
    EXPECT_THROW(tolvarine::testing::parseProgramTable("### a\n### a\n", "t.tbl"), std::runtime_error);
    EXPECT_THROW(tolvarine::testing::parseProgramTable("stray\n", "t.tbl"), std::runtime_error);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // --engine=NAME: the host runs every case on that engine (a case's own "--- env" still wins).
    // --table=FILE: only the cases of that table (its path below the tables folder), which CTest runs
    // as one test: the runner then starts once for the table, not once for each case.
    std::string onlyTable;
    // InitGoogleTest has already taken its own flags out of argv. The engine is set in this
    // process's environment, which runHost copies for each host.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg.starts_with("--engine=")) ::setenv("TOLVARINE_ENGINE", std::string(arg.substr(9)).c_str(), 1);
        if (arg.starts_with("--table=")) onlyTable = arg.substr(8);
    }
    const fs::path tables = tolvarine::besideProgram(TOLVARINE_TABLES_DIR);
    std::vector<ProgramCase> cases;
    if (onlyTable.empty()) {
        cases = tolvarine::testing::loadProgramTables(tables.string());
    } else {
        // A filter from GTEST_FILTER (one case of the table, say) stays; otherwise the table's own cases
        // run without the runner's tests of the table format.
        if (GTEST_FLAG_GET(filter) == "*")
            GTEST_FLAG_SET(filter, testName(fs::path(onlyTable).replace_extension().string()) + ".*");
        if (!fs::is_regular_file(tables / onlyTable)) {
            std::fprintf(stderr, "no program table at %s\n", (tables / onlyTable).c_str());
            return 1;
        }
        // The table's relative path is passed as its name, as the folder loader does, so the suite
        // name built below matches the filter set above.
        cases = tolvarine::testing::parseProgramTable(readFile(tables / onlyTable), onlyTable);
    }
    for (auto& c : cases) {
        // The names are copied out first because c is moved into the factory within the same call,
        // where the order of evaluating arguments is not fixed. The factory copies its case for
        // each test it creates, so repeated runs still find it whole.
        std::string suite = testName(fs::path(c.tableFile).replace_extension().string());
        std::string name = testName(c.name);
        std::string file = c.tableFile;
        int line = c.line;
        ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), line,
                                [c = std::move(c)]() -> ::testing::Test* { return new ProgramCaseTest(c); });
    }
    // Registration has to be finished by now, since RUN_ALL_TESTS runs only the tests already
    // known.
    const int status = RUN_ALL_TESTS();
    // A filter that names no case (a mistyped case name) would otherwise pass with nothing run.
    if (!GTEST_FLAG_GET(list_tests) && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no case matches the filter '%s'\n", GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return status;
}
