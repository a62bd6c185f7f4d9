// FileAndFolder where a table cannot reach: panels answered by a host, and relative paths that resolve
// against the program's folder when it is not the working directory.
#include "ModuleRun.h"
#include "TestRunHost.h"

#include <fstream>
#include <gtest/gtest.h>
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

} // namespace
} // namespace tolvarine
