// FileAndFolder where a table cannot reach: panels answered by a host, relative paths that resolve
// against the program's folder when it is not the working directory, and the stop of a run that waits
// for a FIFO's writer, or for its reader, in any of the modules that share the file reader and writer.
#include "ModuleRun.h"
#include "TestRunHost.h"

#include <fstream>
#include <utility>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvarine {
namespace {

TEST(FileAndFolderModule, PanelsAskTheHostAndGiveItsAnswer) {
    std::vector<FilePanelRequest> asked;
    TestRunHost host;
    host.answerPanel = [&](const FilePanelRequest& request) -> std::optional<std::string> {
        asked.push_back(request);
        if (request.kind == FilePanelRequest::Kind::chooseFolder) return std::nullopt; // cancelled
        return "/chosen/" + std::to_string(asked.size());
    };
    testing::ModuleRunOptions options;
    options.host = &host;
    auto run = testing::runWithModules("Print FileAndFolder.ChooseFile()\n"
                                       "Print FileAndFolder.ChooseFile(\"OPEN\")\n"
                                       "Print FileAndFolder.ChooseFile(\"save:Report.TXT\")\n"
                                       "Print FileAndFolder.ChooseFile(\"save\", \"ignored\")\n"
                                       "Print \"[\" + FileAndFolder.ChooseFolder() + \"]\"\n",
                                       options);
    EXPECT_EQ(run.output, "/chosen/1\n/chosen/2\n/chosen/3\n/chosen/4\n[]\n");
    ASSERT_EQ(asked.size(), 5u);
    using Kind = FilePanelRequest::Kind;
    EXPECT_EQ(asked[0].kind, Kind::openFile);
    EXPECT_EQ(asked[0].title, "Choose File");
    EXPECT_EQ(asked[1].kind, Kind::openFile);
    EXPECT_EQ(asked[2].kind, Kind::saveFile);
    EXPECT_EQ(asked[2].title, "Save File");
    EXPECT_EQ(asked[2].proposedName, "report.txt"); // the mode is read in lower case
    EXPECT_EQ(asked[3].kind, Kind::saveFile);
    EXPECT_EQ(asked[3].proposedName, "");
    EXPECT_EQ(asked[4].kind, Kind::chooseFolder);
    EXPECT_EQ(asked[4].title, "Choose Folder");
}

TEST(FileAndFolderModule, RelativePathsResolveInTheProgramsFolder) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolvarine-files-base-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_NE(std::filesystem::current_path(), folder);
    auto run = testing::runWithModules("FileAndFolder.WriteFile(\"made.txt\", \"here\")\n"
                                       "FileAndFolder.CreateFolder(\"sub\")\n"
                                       "FileAndFolder.AppendLine(\"sub/log.txt\", \"line\")\n"
                                       "Print FileAndFolder.ListAll(\"sub\")\n"
                                       "Print FileAndFolder.Open(\"made.txt\").ReadLine()\n",
                                       testing::inFolder(folder));
    EXPECT_EQ(run.outcome.errorText, "");
    EXPECT_EQ(run.output, "[log.txt]\nhere\n");
    std::ifstream made(folder / "made.txt");
    std::string text;
    EXPECT_TRUE(std::getline(made, text));
    EXPECT_EQ(text, "here");
    EXPECT_FALSE(std::filesystem::exists("made.txt"));
    std::filesystem::remove_all(folder);
}

TEST(FileAndFolderModule, TheStopEndsAReadThatWaitsForAWriter) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolvarine-files-fifo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"data", ".tolvarine_storage.json", "lib.code"})
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0) << name;
    const std::pair<const char*, const char*> cases[] = {
        {"FileAndFolder.ReadFile(\"data\")", "data"},
        {"FileAndFolder.Open(\"data\").ReadAll()", "data"},
        {"FileAndFolder.Open(\"data\").ReadLine()", "data"},
        {"JSON.ReadFile(\"data\")", "data"},
        {"CSV.Read(\"data\")", "data"},
        {"XML.LoadFromFile(\"data\")", "data"},
        {"PDF.Open(\"data\")", "data"},
        {"Storage.Get(\"key\")", ".tolvarine_storage.json"},
        {"Import lib", "lib.code"},
    };
    for (const auto& [call, fifo] : cases) {
        // The stop comes once the program reads: a writer's open succeeds only while a reader has the
        // FIFO open. The writer stays, silent, so the read goes on waiting for its bytes.
        int writer = -1;
        testing::ModuleRunOptions options = testing::inFolder(folder);
        options.stopWhen = [&writer, path = folder / fifo] {
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        };
        auto run = testing::runWithModules(std::string(call) + "\nPrint \"not reached\"\n", options);
        EXPECT_GE(writer, 0) << call;
        ::close(writer);
        EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped) << call << ": " << run.outcome.errorText;
        EXPECT_EQ(run.output, "") << call;
    }
    std::filesystem::remove_all(folder);
}

TEST(FileAndFolderModule, TheStopEndsAWriteThatWaitsForItsReader) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolvarine-files-fifo-write-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto fifo = folder / "data";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that never reads: a write of more than the pipe holds fills it and then waits for room.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const char* calls[] = {
        "FileAndFolder.WriteFile(\"data\", big)",
        "FileAndFolder.Open(\"data\").Write(big)",
        "FileAndFolder.AppendLine(\"data\", big)",
        "FileAndFolder.Open(\"data\").Append(big)",
        "JSON.WriteFile(\"data\", [big])",
        "CSV.Write(\"data\", [[big]])",
        "XML.ParseString(\"<a>\" + big + \"</a>\").SaveToFile(\"data\")",
        "Markdown.SaveHTML(big, \"data\")",
    };
    for (const char* call : calls) {
        // The stop comes once the pipe holds the write's first bytes.
        testing::ModuleRunOptions options = testing::inFolder(folder);
        options.stopWhen = [reader] {
            int waiting = 0;
            return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting > 0;
        };
        auto run = testing::runWithModules(
            "Var big As String = \"x\".Repeat(1000000)\n" + std::string(call) + "\nPrint \"not reached\"\n",
            options);
        EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped) << call << ": " << run.outcome.errorText;
        EXPECT_EQ(run.output, "") << call;
        // What the write left in the pipe goes before the next.
        char drain[65536];
        while (::read(reader, drain, sizeof drain) > 0) {
        }
    }
    ::close(reader);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tolvarine
