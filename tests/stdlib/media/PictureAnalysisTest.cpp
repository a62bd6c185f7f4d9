// Picture analysis: codes made with libqrencode read back, drawn text read as lines, drawn rectangles
// found, blank pictures giving nothing; the box conversion and the classification cut-offs as tables.
#include "stdlib/net/PictureAnalysis.h"

#include "MediaTestSupport.h"

#include <cmath>

namespace tolvarine {
namespace {

std::string run(const std::string& program) {
    // The folder lives only for this call, so a program's files are gone when its output is
    // returned; tests here can judge printed text only.
    testing::MediaFolder folder;
    return folder.run(program);
}

TEST(PictureAnalysis, CodesAndRectanglesAreFound) {
    // The stroke is 4 wide and reaches 2 units to each side of the edge, so a detector may report
    // the outer outline (204 by 124) or the inner one (196 by 116). The tolerances admit both.
    EXPECT_EQ(run(R"(
Var q As Object = QRCode.Generate("https://example.org/tolvarine", 300)
Var codes As Object = q.DetectBarcodes()
Print codes.Count + " " + codes[0].Value + " " + codes[0].Type
Var r As Object = Graphics.CreatePicture(400, 300)
r.SetLineWidth(4)
r.DrawRectangle(50, 40, 200, 120)
Var boxes As Object = r.DetectRectangles()
Print boxes.Count
Var b As Object = boxes[0]
Print Math.Abs(b.X - 50) < 6 And Math.Abs(b.Y - 40) < 6 And Math.Abs(b.Width - 200) < 10 And Math.Abs(b.Height - 120) < 10
Print b.Confidence > 0.5 And b.Confidence <= 1
)"),
              "1 https://example.org/tolvarine QRCode\n1\nTrue\nTrue\n");
}

TEST(PictureAnalysis, DrawnTextReadsBackLineByLine) {
    EXPECT_EQ(run(R"(
Var p As Object = Graphics.CreatePicture(420, 200)
p.SetFont("Helvetica", 40)
p.DrawText("abc", 30, 20)
p.DrawText("def", 30, 100)
Print p.RecognizeText()
Var lines As Object = p.RecognizeTextLines()
Print lines.Count + " " + lines[0] + " " + lines[1]
)"),
              "abc\ndef\n2 abc def\n");
}

TEST(PictureAnalysis, ABlankOrLostPictureGivesNothing) {
    EXPECT_EQ(run(R"(
Var p As Object = Graphics.CreatePicture(200, 100)
Print p.RecognizeText() = ""
Print p.RecognizeTextLines().Count + " " + p.DetectBarcodes().Count + " " + p.DetectFaces().Count + " " + p.DetectRectangles().Count + " " + p.DetectAnimals().Count + " " + p.ClassifyImage().Count
p.FillRectangle(20, 20, 100, 50)
p._id = "gone"
Print p.DetectRectangles().Count + " " + (p.RecognizeText() = "")
Try
  p.DetectFaces(1)
Catch e
  Print e
End Try
)"),
              "True\n0 0 0 0 0 0\n0 True\nArgument Error (line 9): Expected 0 arguments but got 1\n");
}

TEST(PictureAnalysis, BoxesTurnIntoPictureUnitsFromTheTop) {
    struct Case {
        NormalisedBox box;
        double W, H;
        PictureBox expected;
    };
    // Boxes come as fractions measured from the lower left corner, so Y is H * (1 - y - height).
    // In the first row that is 200 * (1 - 0.5 - 0.25) = 50.
    const Case cases[] = {
        {{0.25, 0.5, 0.25, 0.25}, 400, 200, {100, 50, 100, 50}},
        {{0.0, 0.75, 0.5, 0.25}, 400, 200, {0, 0, 200, 50}},   // reaches the top: Y 0
        {{0.5, 0.0, 0.5, 0.4}, 400, 200, {200, 120, 200, 80}}, // on the bottom edge: Y = H - Height
        {{0.1, 0.1, 0.8, 0.8}, 1000, 10, {100, 1, 800, 8}},
    };
    for (const Case& c : cases) {
        const PictureBox got = pictureBoxOf(c.box, c.W, c.H);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x);
        EXPECT_DOUBLE_EQ(got.y, c.expected.y);
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
    }
}

TEST(PictureAnalysis, ClassificationsPassTheCutOffs) {
    // The cut-off is exclusive: exactly 0.05 is dropped and the next larger float is kept. NaN
    // fails the comparison and is dropped as well.
    std::vector<Label> labels = {
        {"at cut", 0.05f}, {"above", std::nextafter(0.05f, 1.0f)}, {"nan", std::nanf("")}};
    for (int i = 0; i < 25; ++i)
        labels.push_back({"label" + std::to_string(i), 0.5f});
    const std::vector<Label> kept = keptClassifications(labels);
    // 26 labels pass the cut-off, but only the first ten are kept, in input order: "above" stays
    // ahead of labels with far higher confidence, and label9 onwards are left out.
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept[0].identifier, "above");
    EXPECT_EQ(kept[1].identifier, "label0");
    EXPECT_EQ(kept[9].identifier, "label8");
    EXPECT_TRUE(keptClassifications({}).empty());
}

} // namespace
} // namespace tolvarine
