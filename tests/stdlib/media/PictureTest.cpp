// Pixels of saved pictures, the files SaveToFile writes, and the run's picture registry.
#include "MediaTestSupport.h"
#include "language/tree/Interpreter.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/PictureHandle.h"

#include <QImageWriter>

namespace tolvarine {
namespace {

using testing::MediaFolder;

constexpr QRgb kWhite = 0xffffffff, kRed = 0xffff0000, kBlue = 0xff0000ff;

TEST(Picture, NewPicturesAndClearFillTheWholePicture) {
    MediaFolder folder;
    folder.run(R"(
Var opaque As Object = Graphics.CreatePicture(20, 10)
opaque.SaveToFile("opaque.png")
Var clear As Object = Graphics.CreatePicture(20, 10, "yes")
clear.SaveToFile("clear.png")
clear.SetFillColor(255, 0, 0)
clear.Clear()
clear.SaveToFile("cleared.png")
)");
    const QImage opaque = folder.image("opaque.png"), clear = folder.image("clear.png"),
                 cleared = folder.image("cleared.png");
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(opaque.pixel(x, y), kWhite);
            ASSERT_EQ(qAlpha(clear.pixel(x, y)), 0);
            ASSERT_EQ(cleared.pixel(x, y), kRed);
        }
}

TEST(Picture, ShapesAreDrawnTopDown) {
    MediaFolder folder;
    folder.run(R"(
Var p As Object = Graphics.CreatePicture(100, 100)
p.SetFillColor(255, 0, 0)
p.FillRectangle(0, 0, 10, 10)
p.SetColor(0, 0, 255)
p.SetLineWidth(4)
p.DrawRectangle(40, 40, 20, 20)
p.SetLineWidth(1)
p.DrawLine(0, 99.5, 100, 99.5)
p.SaveToFile("shapes.png")
)");
    const QImage image = folder.image("shapes.png");
    // The fill sits at the top-left corner, exactly.
    EXPECT_EQ(image.pixel(0, 0), kRed);
    EXPECT_EQ(image.pixel(9, 9), kRed);
    EXPECT_EQ(image.pixel(10, 10), kWhite);
    EXPECT_EQ(image.pixel(0, 90), kWhite);
    // A width-4 stroke covers 2 units each side of the edge x = 40 (pixels 38..41), and no more.
    EXPECT_EQ(image.pixel(37, 50), kWhite);
    for (int x = 38; x <= 41; ++x) EXPECT_EQ(image.pixel(x, 50), kBlue) << x;
    EXPECT_EQ(image.pixel(42, 50), kWhite);
    // The corners are closed.
    EXPECT_EQ(image.pixel(38, 38), kBlue);
    // The line at y 99.5 is on the bottom row.
    EXPECT_EQ(image.pixel(50, 99), kBlue);
}

TEST(Picture, TextBoxEndsOneFontSizeBelowY) {
    MediaFolder folder;
    folder.run(R"(
Var p As Object = Graphics.CreatePicture(120, 60)
p.DrawText("Hg", 0, 20)
p.SetFont("No Such Font At All", 14)
p.DrawText(42, 60, 20)
p.SaveToFile("text.png")
)");
    const QImage image = folder.image("text.png");
    int lowestInk = -1, highestInk = 1000, inkRight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) < 128) {
                lowestInk = std::max(lowestInk, y);
                highestInk = std::min(highestInk, y);
                if (x >= 60) ++inkRight;
            }
    // The layout box's lower edge is at 20 + 14: descenders end just above it, capitals start near y.
    EXPECT_LE(lowestInk, 34);
    EXPECT_GE(lowestInk, 30);
    EXPECT_GE(highestInk, 16);
    EXPECT_LE(highestInk, 25);
    // An unknown font draws in the system font.
    EXPECT_GT(inkRight, 10);
}

TEST(Picture, ColourObjectsWithAlphaBlend) {
    MediaFolder folder;
    folder.run(R"(
Var p As Object = Graphics.CreatePicture(10, 10)
Var half As Object = Color.RGBA(0, 0, 0, 0.5)
p.SetFillColor(half)
p.FillRectangle(0, 0, 10, 10)
p.SetFillColor(Graphics.CreatePicture(1, 1))
p.FillRectangle(0, 0, 2, 2)
p.SaveToFile("half.png")
)");
    const QImage image = folder.image("half.png");
    EXPECT_NEAR(qRed(image.pixel(5, 5)), 128, 2);
    // An object without Red/Green/Blue changed nothing: the corner got half black twice.
    EXPECT_NEAR(qRed(image.pixel(0, 0)), 64, 2);
}

TEST(Picture, CropCountsYFromTheTopAndDrawingOntoItselfUsesTheOldContent) {
    MediaFolder folder;
    folder.run(R"(
Var p As Object = Graphics.CreatePicture(40, 40)
p.SetFillColor(255, 0, 0)
p.FillRectangle(0, 0, 40, 20)
p.SetFillColor(0, 0, 255)
p.FillRectangle(0, 20, 40, 20)
Var q As Object = Graphics.CreatePicture(40, 40)
q.DrawPicture(p, 0, 0)
q.DrawPicture(q, 0, 10)
q.SaveToFile("self.png")
p.Crop(0, 0, 40, 20)
p.SaveToFile("top.png")
)");
    const QImage top = folder.image("top.png");
    EXPECT_EQ(top.size(), QSize(40, 20));
    EXPECT_EQ(top.pixel(20, 0), kRed);
    EXPECT_EQ(top.pixel(20, 19), kRed);
    const QImage self = folder.image("self.png");
    // Rows 10..29 now hold the old rows 0..19 (red), rows 30..39 the old 20..29 (blue).
    EXPECT_EQ(self.pixel(5, 5), kRed);
    EXPECT_EQ(self.pixel(5, 25), kRed);
    EXPECT_EQ(self.pixel(5, 35), kBlue);
}

TEST(Picture, SaveToFileChoosesTheFormatByExtension) {
    MediaFolder folder;
    folder.run(R"(
Var p As Object = Graphics.CreatePicture(16, 16, True)
p.SetFillColor(0, 128, 0)
p.FillRectangle(4, 4, 8, 8)
For Each name In ["a.JPG", "b.webp", "c.gif", "d", "e.TIF", "f.bmp"]
  p.SaveToFile(name)
Next
)");
    const struct {
        const char* file;
        std::string signature;
    } cases[] = {
        {"a.JPG", "\xFF\xD8\xFF"}, {"b.webp", "\x89PNG"}, {"c.gif", "GIF89a"},
        {"d", "\x89PNG"},          {"e.TIF", "II*"},      {"f.bmp", "BM"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder.bytes(c.file).substr(0, c.signature.size()), c.signature) << c.file;
    // The GIF keeps its transparent corner and its green middle.
    const QImage gif = folder.image("c.gif");
    EXPECT_EQ(qAlpha(gif.pixel(0, 0)), 0);
    EXPECT_EQ(qGreen(gif.pixel(8, 8)), 128);
}

TEST(Picture, AGifOfManyColoursKeepsThemClose) {
    MediaFolder folder;
    QImage gradient(256, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) gradient.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    ASSERT_TRUE(PictureHandle(gradient).save(folder.path("many.gif")));
    const QImage back = folder.image("many.gif");
    ASSERT_EQ(back.size(), QSize(256, 64));
    EXPECT_NEAR(qRed(back.pixel(200, 10)), 200, 24);
    EXPECT_NEAR(qBlue(back.pixel(200, 10)), 55, 24);
}

TEST(Picture, ALoadedFileHasItsPixelSizeWhateverItsResolution) {
    MediaFolder folder;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setDotsPerMeterX(5669); // 144 dpi
    image.setDotsPerMeterY(5669);
    ASSERT_TRUE(image.save(QString::fromStdString(folder.path("dense.png").string())));
    EXPECT_EQ(folder.run("Var p As Object = Graphics.LoadPicture(\"dense.png\")\nPrint p.Width + \" \" + p.Height"),
              "200 100\n");
}

// The primitives keep one painter open between calls: whatever reads the image sees every step drawn
// before it and none after, and no step's state leaks into the next.
TEST(Picture, ReadersSeeEveryStepDrawnBeforeThemAndNoneAfter) {
    PictureHandle picture(10, 10, true);
    picture.fillColor = QColor(255, 0, 0);
    picture.fillRect(0, 0, 5, 5);
    const QImage first = picture.snapshot();
    EXPECT_EQ(first.pixel(1, 1), kRed);
    picture.fillRect(5, 5, 5, 5);
    EXPECT_EQ(qAlpha(first.pixel(7, 7)), 0); // the earlier copy stays as it was
    EXPECT_EQ(picture.snapshot().pixel(7, 7), kRed);
    // After Clear's replacing fill, a half-transparent fill is laid over what is there, not put in its place.
    picture.fillColor = QColor(0, 0, 255);
    picture.clear();
    picture.fillColor = QColor(255, 0, 0, 128);
    picture.fillRect(0, 0, 10, 10);
    const QRgb mixed = picture.snapshot().pixel(3, 3);
    EXPECT_EQ(qAlpha(mixed), 255);
    EXPECT_GT(qRed(mixed), 100);
    EXPECT_GT(qBlue(mixed), 100);
    // A picture drawn onto itself draws what it held before the call; a new image replaces the drawing.
    picture.fillColor = QColor(255, 0, 0);
    picture.fillRect(0, 0, 5, 10);
    picture.drawPicture(picture, 5, 0);
    EXPECT_EQ(picture.snapshot().pixel(7, 3), kRed);
    QImage blue(4, 4, QImage::Format_ARGB32_Premultiplied);
    blue.fill(kBlue);
    picture.fillRect(0, 0, 1, 1);
    picture.replaceImage(blue, 4, 4);
    picture.fillRect(0, 0, 1, 1);
    EXPECT_EQ(picture.snapshot().pixel(2, 2), kBlue);
    EXPECT_EQ(picture.snapshot().pixel(0, 0), kRed);
}

// The registry: two objects of one handle, entries that go with their objects and with the run.
TEST(PictureRegistry, ObjectsShareTheirHandleAndTheirEntryEndsWithThem) {
    Interpreter interpreter([](const std::string&) {});
    registerStandardModules(interpreter);
    auto handle = std::make_shared<PictureHandle>(10, 10, false);
    TolvarineValue first = makePictureObject(interpreter, handle);
    TolvarineValue second = makePictureObject(interpreter, handle);
    EXPECT_NE(first.instance().properties.find("_id")->description(),
              second.instance().properties.find("_id")->description());
    EXPECT_EQ(pictureHandleOfObject(interpreter, first.instance()), handle);
    EXPECT_EQ(pictureHandleOfObject(interpreter, second.instance()), handle);
    // Both carry the drawing methods, which act on the one image.
    interpreter.call(*second.instance().member("Clear"), {});
    EXPECT_TRUE(second.instance().member("DrawLine").has_value());

    const TolvarineValue key = *first.instance().properties.find("_id");
    InstanceRef other = TolvarineInstance::make("Picture");
    other->properties.set("_id", key);
    first = TolvarineValue();
    EXPECT_EQ(pictureHandleOfObject(interpreter, *other), nullptr);
    EXPECT_EQ(handle.use_count(), 2); // the test's and the second object's entry

    interpreter.runState().tearDown();
    EXPECT_EQ(handle.use_count(), 1);
    EXPECT_EQ(pictureHandleOfObject(interpreter, second.instance()), nullptr);
}

} // namespace
} // namespace tolvarine
