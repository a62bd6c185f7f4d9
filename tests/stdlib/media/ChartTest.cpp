// Chart pixels: where bars, slices and points land, and their colours.
#include "MediaTestSupport.h"

namespace tolvarine {
namespace {

using testing::MediaFolder;

// Close to the colour, allowing for smoothing at edges.
void expectColour(const QImage& image, int x, int y, QColor expected) {
    const QColor got = image.pixelColor(x, y);
    EXPECT_NEAR(got.red(), expected.red(), 3) << x << "," << y;
    EXPECT_NEAR(got.green(), expected.green(), 3) << x << "," << y;
    EXPECT_NEAR(got.blue(), expected.blue(), 3) << x << "," << y;
}

void keep(const MediaFolder& folder, const char* name) {
    if (const char* shots = std::getenv("TOLVARINE_SCREENSHOTS"))
        std::filesystem::copy_file(folder.path(name), std::filesystem::path(shots) / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

const QColor kFirst = QColor::fromRgbF(0.25f, 0.52f, 0.96f), kSecond = QColor::fromRgbF(0.92f, 0.34f, 0.34f),
             kFourth = QColor::fromRgbF(0.98f, 0.74f, 0.18f);

TEST(Chart, BarsStandOnTheAxisInTheirColour) {
    MediaFolder folder;
    folder.run(R"(
Var c As Object = Chart.Bar(["A", "skipped", "B"], [3, "x", 5])
c.Title = "Sales"
c.SaveToFile("bar.png")
c.SetColor(255, 0, 0)
c.SaveToFile("red.png")
Chart.Bar(["down", "further"], [-3, -5]).SaveToFile("negative.png")
)");
    // Two bars (the value that is no number went with its label): 520 points of plot, gaps of 39.
    const QImage bars = folder.image("bar.png");
    expectColour(bars, 200, 330, kFirst);
    expectColour(bars, 440, 330, kSecond);
    expectColour(bars, 200, 60, Qt::white); // above the shorter bar
    expectColour(bars, 440, 60, kSecond);   // the taller one reaches the top of the plot
    expectColour(folder.image("red.png"), 200, 330, Qt::red);
    expectColour(folder.image("red.png"), 440, 330, Qt::red);
    // All-negative bars hang from the zero line at the top and stay inside the picture.
    const QImage negative = folder.image("negative.png");
    expectColour(negative, 200, 100, kFirst);
    expectColour(negative, 440, 340, kSecond);
    expectColour(negative, 440, 380, Qt::white);
    keep(folder, "bar.png");
}

TEST(Chart, PieSlicesRunClockwiseFromTwelveOClock) {
    MediaFolder folder;
    folder.run(R"(
Var c As Object = Chart.Pie(["North", "East", "South", "West"], [1, 1, 1, 1])
c.SetColor(255, 0, 0)
c.SaveToFile("pie.png")
Chart.Line(["Mon", "Tue", "Wed", "Thu"], [3, 7, 4, 9]).SaveToFile("line.png")
Chart.Scatter(["1", "2", "10"], [2, 4, 3]).SaveToFile("scatter.png")
Chart.Scatter([], [2, 4, 3]).SaveToFile("scatter-unlabelled.png")
)");
    // Centre (230, 205), radius 175; SetColor does not touch a pie.
    const QImage pie = folder.image("pie.png");
    expectColour(pie, 250, 60, kFirst);
    expectColour(pie, 210, 60, kFourth);
    expectColour(pie, 250, 350, kSecond);
    expectColour(pie, 210, 350, QColor::fromRgbF(0.3f, 0.78f, 0.4f));
    // The scatter's third point (x 10) sits at the right end of the plot, value 3 of 4.
    const QImage scatter = folder.image("scatter.png");
    expectColour(scatter, 580, 350 - 340 * 3 / 4, kFirst);
    // Without labels there is nowhere to put the points.
    const QImage unlabelled = folder.image("scatter-unlabelled.png");
    for (int x = 61; x < 580; x += 3)
        for (int y = 11; y < 349; y += 3)
            ASSERT_NE(unlabelled.pixelColor(x, y), kFirst) << x << "," << y;
    keep(folder, "pie.png");
    keep(folder, "line.png");
    keep(folder, "scatter.png");
}

} // namespace
} // namespace tolvarine
