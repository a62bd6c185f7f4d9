// The windows of the media modules, made through the run's host: their titles and content, a program
// that waits for its own window, and Stop closing it. The main thread pumps events while the program runs
// on its own thread, as in the IDE. Screenshots go to TOLVARINE_SCREENSHOTS when it names a folder.
#include "MediaTestSupport.h"
#include "host/QtRunHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QTextBrowser>
#include <QWidget>
#include <future>
#include <thread>

namespace tolvarine {
namespace {

using namespace std::chrono_literals;
using testing::ModuleRun;
using testing::ModuleRunOptions;

// Runs the program; whenever a new window shows, hands it to `look` and then closes it (unless `look`
// answers false). Returns the run once it has ended.
ModuleRun runWithWindows(const std::string& source, const std::function<bool(QWidget&)>& look,
                         ModuleRunOptions options = {}) {
    // The options passed to the run hold a plain pointer to this host. It is declared before the
    // future, so it is destroyed after it, and a future from std::async waits for its thread when
    // destroyed.
    QtRunHost host;
    options.host = &host;
    // The program gets its own thread because this one must stay free to pump events. A program
    // blocked in Show() could not otherwise get its window made, painted or closed.
    std::future<ModuleRun> run =
        std::async(std::launch::async, [&] { return testing::runWithModules(source, options); });
    QElapsedTimer waited;
    waited.start();
    std::set<QWidget*> seen;
    // A wait of 0ms just asks whether the run is finished, so each turn goes straight on to the
    // events. After 20 seconds the loop gives up, and the check below reports a program that
    // hangs.
    while (run.wait_for(0ms) != std::future_status::ready && waited.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // A window left open by `look` turns up in the list on every pass. The set makes sure
            // it is handed over once, which the window count in the Stop test relies on.
            if (!window->isVisible() || seen.count(window)) continue;
            seen.insert(window);
            // Delivers what is still pending for the window just shown, so that `look` measures
            // and grabs it after those layout and paint events.
            QApplication::processEvents();
            if (look(*window)) window->close();
        }
    }
    EXPECT_EQ(run.wait_for(5s), std::future_status::ready) << "the program did not end";
    return run.get();
}

void keepScreenshot(QWidget& window, const char* name) {
    // With the variable unset nothing is grabbed or written, so an ordinary run leaves no pictures
    // behind.
    if (const char* folder = std::getenv("TOLVARINE_SCREENSHOTS"))
        window.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name) + ".png");
}

TEST(MediaWindows, PictureShowWaitsForItsWindow) {
    std::vector<QString> titles;
    ModuleRun run = runWithWindows(R"(
Var p As Object = Graphics.CreatePicture(300, 200)
p.SetFillColor(30, 120, 200)
p.FillEllipse(50, 25, 200, 150)
p.SetColor(255, 255, 255)
p.SetFontSize(24)
p.DrawText("Hello", 115, 80)
p.Show()
Print "after"
)",
                                   [&](QWidget& window) {
                                       titles.push_back(window.windowTitle());
                                       EXPECT_EQ(window.size(), QSize(300, 200));
                                       keepScreenshot(window, "picture");
                                       return true;
                                   });
    // Comparing the whole list also checks that exactly one window appeared. A second window, even
    // with the right title, would make the list longer.
    EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Picture (300 x 200)")});
    EXPECT_EQ(run.output, "after\n");
}

TEST(MediaWindows, StopClosesTheWindowARunWaitsFor) {
    // Atomic because the window callback counts on the main thread, while the stop condition is
    // handed to a run that lives on another thread.
    std::atomic<int> windows = 0;
    ModuleRunOptions options;
    options.stopWhen = [&] { return windows > 0; };
    ModuleRun run = runWithWindows(
        "Graphics.CreatePicture(50, 50).Show()\nPrint \"not reached\"",
        [&](QWidget&) {
            ++windows;
            // Leaves the window open, so that nothing but the stop can end the wait in Show().
            // Closing it here would let the program go on to its Print.
            return false;
        },
        options);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    // One more round of events lets a close that was queued from the run's side take effect before
    // the windows are looked at.
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible());
}

TEST(MediaWindows, MarkdownShowsItsPageLightOrDarkAsTheDesktopDoes) {
    const std::string program = R"(
Markdown.Show("# Notes\n\nSome **bold** text and `code`, a [link](https://example.org).\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n> quoted\n\n- one\n- two", "Notes <1>")
)";
    // The palette belongs to the whole application and outlives this test, so the original is kept
    // and set again after both rounds.
    const QPalette original = QApplication::palette();
    for (bool dark : {false, true}) {
        QPalette palette = original;
        // The grey values sit well beyond the limits checked below: lightness 30 against a limit
        // of 80, and 240 against 200. A page that ignored the palette would fail one of the two
        // rounds.
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        QApplication::setPalette(palette);
        QString title;
        QImage shot;
        runWithWindows(program, [&](QWidget& window) {
            title = window.windowTitle();
            // A fixed size comes before the grab, so the sampled point lies at the middle of the
            // bottom edge, below the short page's text. At a pixel ratio of 1 that is x 350, y
            // 480.
            window.resize(700, 500);
            shot = window.grab().toImage();
            keepScreenshot(window, dark ? "markdown-dark" : "markdown-light");
            return true;
        });
        // The angle brackets must come through as written, so the title is not treated as markup.
        EXPECT_EQ(title, QStringLiteral("Notes <1>"));
        ASSERT_FALSE(shot.isNull());
        // The page's background: a corner well inside the view.
        const int lightness = QColor(shot.pixel(shot.width() / 2, shot.height() - 20)).lightness();
        if (dark)
            EXPECT_LT(lightness, 80);
        else
            EXPECT_GT(lightness, 200);
    }
    QApplication::setPalette(original);
}

TEST(MediaWindows, PdfPreviewShowsEveryPageUntilClosed) {
    QString title;
    int pages = 0;
    ModuleRun run = runWithWindows(R"(
Var doc As Object = PDF.Create()
doc.AddPage()
doc.SetFont("Helvetica", 28)
doc.DrawText(72, 72, "Preview")
doc.SetFont("Helvetica", 12)
doc.DrawTable(72, 140, [["Item", "Qty"], ["Apples", "3"], ["Pears", "12"]])
doc.AddTextField(72, 260, 200, 22, "name")
doc.AddPage(400, 300)
doc.DrawText(20, 20, "Second")
doc.AddPageNumbers()
doc.Show()
Print "after"
)",
                                   [&](QWidget& window) {
                                       title = window.windowTitle();
                                       // Takes each label in the window for one page. findChildren
                                       // searches at every depth, so any further label added to
                                       // the preview, such as a caption, would change this count.
                                       pages = int(window.findChildren<QLabel*>().size());
                                       keepScreenshot(window, "pdf-preview");
                                       return true;
                                   });
    EXPECT_EQ(run.output, "after\n");
    EXPECT_EQ(title, QStringLiteral("PDF Preview (2 pages)"));
    EXPECT_EQ(pages, 2);
}

// Runs only on an X11 display (the CTest entry starts Xvfb at 1024 x 768): the offscreen platform has no
// pointer and no screen to read.
TEST(ScreenUnderX11, SizesPointerAndPixelsOfTheScreen) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X11 display";
    QWidget marker;
    // Without a frame the geometry set below is exactly the painted area. A title bar or border
    // could shift the colour away from the point that the program reads.
    marker.setWindowFlags(Qt::FramelessWindowHint);
    marker.setAutoFillBackground(true);
    QPalette red = marker.palette();
    red.setColor(QPalette::Window, QColor(200, 30, 40));
    marker.setPalette(red);
    // Covers x 100 to 299 and y 100 to 199. The program's pixel at 150,150 is inside it, while the
    // pointer's place at 300,200 is just outside.
    marker.setGeometry(100, 100, 200, 100);
    marker.show();
    QElapsedTimer waited;
    waited.start();
    // Showing a window under X11 is asynchronous. Half a second of events gives the server time to
    // map it and Qt time to paint it before the screen is read.
    while (waited.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(std::system("xdotool mousemove 300 200"), 0);
    // The region at 1000,700 asks for 100 x 100 but is cut at the screen's edge: 1024 - 1000 = 24
    // wide and 768 - 700 = 68 high. One that starts at x 2000 has nothing left and gives Nil, as
    // does a coordinate that is text.
    ModuleRun run = runWithWindows(R"(
Print Screen.Width() + " x " + Screen.Height()
Print Screen.Displays().Count + " " + Screen.Displays()[0]["Width"]
Print Screen.MouseX() + "," + Screen.MouseY()
Var part As Object = Screen.ScreenshotRegion(1000, 700, 100, 100)
Print part.Width + " x " + part.Height
Print Screen.PixelColor(150, 150)
Print IsNil(Screen.ScreenshotRegion(2000, 0, 10, 10))
Print IsNil(Screen.PixelColor("left", 1))
Print Screen.ScreenshotToFile("screen.png") + " " + Screen.ScreenshotToFile("missing/screen.png")
)",
                                   [](QWidget&) { return false; },
                                   testing::inFolder(std::filesystem::temp_directory_path()));
    EXPECT_EQ(run.outcome.errorText, "");
    EXPECT_EQ(run.output,
              "1024 x 768\n1 1024\n300,200\n24 x 68\n{R: 200, G: 30, B: 40}\nTrue\nTrue\nTrue False\n");
}

} // namespace
} // namespace tolvarine
