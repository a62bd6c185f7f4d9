// Screen: the screens' sizes, scale and appearance, the mouse position, and screenshots of the first
// screen as pictures, PNG files or the colour of one pixel. Screens are read on the host's GUI thread.
// Screenshots work where the desktop lets programs read the screen (X11); elsewhere they give Nil/False.
#include "language/tree/RunHost.h"
#include "language/values/MainThread.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"
#include "stdlib/media/DesktopAppearance.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>
#include <optional>

namespace tolvarine {

namespace {

// Runs `read` on the host's GUI thread; a host without one has no screens.
template <class T> T onScreens(Interpreter& interpreter, T fallback, const std::function<T()>& read) {
    if (!interpreter.host().mainThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fallback;
    T result = fallback;
    runOnMainAndWait(interpreter, [&] { result = read(); });
    return result;
}

TolvarineValue width(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeInteger(onScreens<std::int64_t>(interpreter, 0, [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? std::int64_t(screen->geometry().width()) : 0;
    }));
}

TolvarineValue height(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeInteger(onScreens<std::int64_t>(interpreter, 0, [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? std::int64_t(screen->geometry().height()) : 0;
    }));
}

TolvarineValue scaleFactor(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeDouble(onScreens<double>(interpreter, 1.0, [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->devicePixelRatio() : 1.0;
    }));
}

TolvarineValue darkMode(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeBoolean(onScreens<bool>(interpreter, false, [] { return desktopPrefersDark(); }));
}

struct DisplayFacts {
    std::string name;
    std::int64_t width, height;
    double scale;
};

TolvarineValue displays(Arguments, Interpreter& interpreter) {
    const std::vector<DisplayFacts> screens = onScreens<std::vector<DisplayFacts>>(interpreter, {}, [] {
        std::vector<DisplayFacts> facts;
        for (QScreen* screen : QGuiApplication::screens())
            facts.push_back({screen->name().toStdString(), screen->geometry().width(), screen->geometry().height(),
                             screen->devicePixelRatio()});
        return facts;
    });
    std::vector<TolvarineValue> records;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        Dictionary record;
        record.set("Name", TolvarineValue::makeText(screens[i].name));
        record.set("Width", TolvarineValue::makeInteger(screens[i].width));
        record.set("Height", TolvarineValue::makeInteger(screens[i].height));
        record.set("Scale", TolvarineValue::makeDouble(screens[i].scale));
        record.set("Index", TolvarineValue::makeInteger(std::int64_t(i)));
        records.push_back(TolvarineValue::makeDictionary(std::move(record)));
    }
    return TolvarineValue::makeArray(std::move(records));
}

QPoint pointer(Interpreter& interpreter) {
    return onScreens<QPoint>(interpreter, QPoint(), [] { return QCursor::pos(); });
}

TolvarineValue mouseX(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeInteger(pointer(interpreter).x());
}

TolvarineValue mouseY(Arguments, Interpreter& interpreter) {
    return TolvarineValue::makeInteger(pointer(interpreter).y());
}

// The part of the first screen inside the rectangle (the whole screen without one), one pixel a point;
// a null image when nothing of it lies on the screen or the desktop refuses to be read.
QImage capture(Interpreter& interpreter, std::optional<QRect> wanted) {
    return onScreens<QImage>(interpreter, QImage(), [&] {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.isEmpty()) return QImage();
        QScreen* screen = screens.first();
        const QRect whole(QPoint(0, 0), screen->geometry().size());
        const QRect part = wanted ? (*wanted & whole) : whole;
        if (part.isEmpty()) return QImage();
        QImage image = screen->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
        if (image.isNull()) return QImage();
        // High-density screens give more pixels than points.
        if (image.size() != part.size())
            image = image.scaled(part.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
}

TolvarineValue pictureOf(Interpreter& interpreter, QImage image) {
    if (image.isNull()) return {};
    return makePictureObject(interpreter, std::make_shared<PictureHandle>(std::move(image)));
}

TolvarineValue screenshot(Arguments, Interpreter& interpreter) {
    return pictureOf(interpreter, capture(interpreter, std::nullopt));
}

std::optional<QRect> rectangle(Arguments args) {
    std::int64_t values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<std::int64_t> value = args[i].asInteger();
        if (!value || *value < -(1 << 24) || *value > (1 << 24)) return std::nullopt;
        values[i] = *value;
    }
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

TolvarineValue screenshotRegion(Arguments args, Interpreter& interpreter) {
    const std::optional<QRect> wanted = rectangle(args);
    if (!wanted) return {};
    return pictureOf(interpreter, capture(interpreter, wanted));
}

TolvarineValue screenshotToFile(Arguments args, Interpreter& interpreter) {
    const QImage image = capture(interpreter, std::nullopt);
    if (image.isNull()) return TolvarineValue::makeBoolean(false);
    QImageWriter writer(QString::fromStdString(resolveProgramPath(interpreter, args[0].description()).string()),
                        "png");
    return TolvarineValue::makeBoolean(writer.write(image));
}

TolvarineValue pixelColor(Arguments args, Interpreter& interpreter) {
    const std::optional<std::int64_t> x = args[0].asInteger(), y = args[1].asInteger();
    if (!x || !y || *x < 0 || *y < 0 || *x > (1 << 24) || *y > (1 << 24)) return {};
    const QImage pixel = capture(interpreter, QRect(int(*x), int(*y), 1, 1));
    if (pixel.isNull()) return {};
    const QColor colour = pixel.pixelColor(0, 0);
    Dictionary result;
    result.set("R", TolvarineValue::makeInteger(colour.red()));
    result.set("G", TolvarineValue::makeInteger(colour.green()));
    result.set("B", TolvarineValue::makeInteger(colour.blue()));
    return TolvarineValue::makeDictionary(std::move(result));
}

const ModuleFunction kScreenFunctions[] = {
    {"Width", 0, width},                       // the main screen's width in points
    {"Height", 0, height},                     // its height
    {"ScaleFactor", 0, scaleFactor},           // device pixels per point
    {"DarkMode", 0, darkMode},                 // True when the desktop asks for a dark appearance
    {"Displays", 0, displays},                 // one dictionary per screen
    {"MouseX", 0, mouseX},                     // the pointer, from the left edge
    {"MouseY", 0, mouseY},                     // the pointer, from the top edge
    {"Screenshot", 0, screenshot},             // a Picture of the first screen, or Nil
    {"ScreenshotRegion", 4, screenshotRegion}, // (x, y, width, height): a Picture of that part, or Nil
    {"ScreenshotToFile", 1, screenshotToFile}, // (path): True when a PNG of the first screen was written
    {"PixelColor", 2, pixelColor},             // (x, y): {"R", "G", "B"}, or Nil
};

} // namespace

void registerScreenModule(Interpreter& interpreter) {
    bindModule(interpreter, "Screen", makeModuleObject("Screen", kScreenFunctions));
}

} // namespace tolvarine
