// Saves that fail part-way, as on a full disk: each module's save must answer False (or its error) and
// leave the old file exactly as it was, with no temporary file beside it.
#include "FileSizeCeiling.h"
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using testing::FileSizeCeiling;
using testing::MediaFolder;

TEST(FullDisk, AFailedSaveAnswersFalseAndKeepsTheOldFile) {
    // Each program must save under the same name as its `file` and print one line, True or False.
    // The XML save reports failure by raising an error, so its program turns that into the same
    // two answers.
    const struct {
        const char* file;
        const char* program;
    } saves[] = {
        {"doc.pdf", "Var d As Object = PDF.Create()\nd.AddPage()\nFor i = 1 To 60\n  d.DrawText(20, 10 * i, "
                    "\"Line \" + i + \" of a page that will not fit\")\nNext\nPrint d.SaveToFile(\"doc.pdf\")\n"},
        {"pic.bmp", "Var p As Object = Graphics.CreatePicture(300, 300)\nPrint p.SaveToFile(\"pic.bmp\")\n"},
        {"pic.png", "Var p As Object = Graphics.CreatePicture(300, 300)\nFor i = 1 To 300\n  p.SetFillColor(i Mod 256, "
                    "(i * 7) Mod 256, (i * 13) Mod 256)\n  p.FillRectangle(i, (i * 37) Mod 300, 3, 200)\nNext\n"
                    "Print p.SaveToFile(\"pic.png\")\n"},
        {"pic.gif", "Var p As Object = Graphics.CreatePicture(300, 300)\nFor i = 1 To 300\n  p.SetFillColor(i Mod 256, "
                    "(i * 7) Mod 256, 0)\n  p.FillRectangle(i, (i * 37) Mod 300, 3, 200)\nNext\n"
                    "Print p.SaveToFile(\"pic.gif\")\n"},
        {"data.xml", "Var x As Object = XML.ParseString(\"<a>\" + \"0123456789\".Repeat(1000) + \"</a>\")\n"
                     "Try\n  x.SaveToFile(\"data.xml\")\n  Print True\nCatch e\n  Print False\nEnd Try\n"},
        {"table.csv", "Var rows As Array = []\nFor i = 1 To 500\n  rows.Append([i, \"some text\"])\nNext\n"
                      "Print CSV.Write(\"table.csv\", rows)\n"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.file);
        MediaFolder folder;
        // The temporary stream closes at the end of this statement, so "old" is on disk before the
        // ceiling applies.
        std::ofstream(folder.path(save.file)) << "old";
        std::string output;
        {
            // The block ends the ceiling's life before the checks and the second run, which has to
            // write past 1024 bytes.
            FileSizeCeiling ceiling(1024);
            // Without an active ceiling the save would succeed and the checks below would mean
            // nothing, so the whole test stops here.
            ASSERT_TRUE(ceiling.isActive());
            output = folder.run(save.program);
        }
        EXPECT_EQ(output, "False\n");
        EXPECT_EQ(folder.bytes(save.file), "old");
        int files = 0;
        // Every entry counts, whatever its name, so a new program here may leave nothing in the
        // folder but its `file`.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.folder))
            ++files;
        EXPECT_EQ(files, 1) << "no temporary file is left";
        // Without the ceiling the same save succeeds.
        EXPECT_EQ(folder.run(save.program), "True\n");
        // Shows that the output really exceeds the ceiling: a program whose file fitted in 1024
        // bytes would never reach the failure part-way.
        EXPECT_GT(folder.bytes(save.file).size(), 1024u);
    }
}

} // namespace
} // namespace tolvarine
