// Reading a long CSV text ends with the run's stop, not at the end of the text.
#include "ModuleRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a program that builds a large CSV text, writes it to a file, prints a marker and then
// counts the records, parsed from the text or read from the file. The stop must cut that last step
// short, leaving only the marker printed.
TEST(CSVModule, TheRunsStopEndsALongRead) {
    for (const char* read : {"CSV.Parse(t)", "CSV.Read(\"long.csv\")"}) {
        const fs::path folder = fs::temp_directory_path() / ("tolvarine-csv-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        testing::ModuleRunOptions options = testing::inFolder(folder);
        // Printed once the 72 MB text (3,000,000 records of 24 bytes) is built and written, so the
        // delay before the stop runs during the CSV call.
        options.stopOnceOutput = "ready";
        options.stopAfter = 50ms;
        auto run = testing::runWithModules(
            std::string("Var t As String = \"name,\\\"quoted, field\\\",42\\n\".Repeat(3000000)\n"
                        "FileAndFolder.WriteFile(\"long.csv\", t)\n"
                        "Print \"ready\"\n"
                        "Print ") +
                read + ".Count\n",
            options);
        fs::remove_all(folder);
        EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped) << read;
        EXPECT_EQ(run.output, "ready\n") << read;
    }
}

} // namespace
} // namespace tolvarine
