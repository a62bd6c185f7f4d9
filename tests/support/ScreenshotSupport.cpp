/*
 * Takes a screenshot program from its command line to its exit code. runScreenshots sets up the
 * surroundings and the application, then hands `shoot` one Appearance per theme. Pictures reach
 * the disk through saveGrab and saveImage, whose bool results `shoot` can combine into its own.
 */
#include "ScreenshotSupport.h"

#include "TestSupport.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <clocale>
#include <cstdio>

namespace tolvarine::testing {

QString Appearance::file(const QString& stem) const {
    return folder + QLatin1Char('/') + stem + QLatin1Char('-') + name + QStringLiteral(".png");
}

int runScreenshots(int argc, char** argv, const char* program,
                   const std::function<bool(const Appearance&)>& shoot) {
    usePrivateHome();
    QApplication app(argc, argv);
    // Has to follow the application: on Unix its constructor takes over the user's locale, and a
    // decimal comma there would change how the C functions read and print numbers.
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", program);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(folder));
        return 1;
    }
    bool ok = true;
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        const Appearance look{app, folder, dark, dark ? QStringLiteral("dark") : QStringLiteral("light")};
        // `shoot` stands left of && so that the dark pictures are still made after a light one
        // failed.
        ok = shoot(look) && ok;
    }
    return ok ? 0 : 1;
}

bool saveImage(const QImage& image, const QString& path) {
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool saveGrab(QWidget& widget, const QString& path) {
    if (widget.isWindow() && !widget.isVisible()) widget.show();
    // Timers that lay out or repaint after a show or a change get a moment between two settles.
    settle();
    QTest::qWait(150);
    settle();
    return saveImage(widget.grab().toImage(), path);
}

} // namespace tolvarine::testing
