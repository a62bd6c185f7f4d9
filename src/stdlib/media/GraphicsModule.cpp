// Graphics: pictures programs create or load, and the drawing methods every Picture object carries.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"
#include "stdlib/media/MediaWindow.h"
#include "stdlib/media/PictureFilters.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace tolvarine {

namespace {

// ---- Arguments ------------------------------------------------------------------------------------------

// All arguments as numbers, or nothing when one does not convert.
template <std::size_t N> std::optional<std::array<double, N>> numbers(Arguments args, std::size_t first = 0) {
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        // Too few arguments count like one that does not convert, so a caller gets all N numbers
        // or none and never draws with half of them. DrawText and DrawPicture pass first = 1 to
        // skip their leading argument.
        if (first + i >= args.size()) return std::nullopt;
        const std::optional<double> value = args[first + i].asDouble();
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    return values;
}

// A colour given as an object with Red, Green, Blue (and Alpha) or as three numbers 0 to 255.
std::optional<QColor> colourArguments(Arguments args) {
    // Red, Green and Blue must all be present and convert to integers, or there is no colour.
    if (args.size() == 1 && args[0].isObject()) {
        const Dictionary& properties = args[0].instance().properties;
        std::int64_t rgb[3];
        const char* names[3] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            const TolvarineValue* component = properties.find(names[i]);
            const std::optional<std::int64_t> value = component ? component->asInteger() : std::nullopt;
            if (!value) return std::nullopt;
            rgb[i] = *value;
        }
        const TolvarineValue* alphaValue = properties.find("Alpha");
        // Alpha runs from 0 to 1, unlike the other components, and counts as opaque when it is
        // missing or no number.
        const double alpha = alphaValue ? alphaValue->asDouble().value_or(1.0) : 1.0;
        // Components outside 0..255 are held to it: Qt has no colours beyond.
        auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return QColor::fromRgbF(float(unit(double(rgb[0]) / 255.0)), float(unit(double(rgb[1]) / 255.0)),
                                float(unit(double(rgb[2]) / 255.0)), float(unit(alpha)));
    }
    if (args.size() == 3) {
        int rgb[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const std::optional<std::int64_t> value = args[i].asInteger();
            if (!value) return std::nullopt;
            // Clamped while still 64 bits wide: narrowing first could wrap a huge number round to
            // some value inside the range.
            rgb[i] = int(std::clamp<std::int64_t>(*value, 0, 255));
        }
        return QColor(rgb[0], rgb[1], rgb[2]);
    }
    // Any other number of arguments gives no colour, and setColour then leaves the old one in
    // place.
    return std::nullopt;
}

// The result may be null, so the methods below test it before use and then do nothing or return
// False.
PictureHandleRef handleOf(TolvarineInstance& picture, Interpreter& interpreter) {
    return pictureHandleOfObject(interpreter, picture);
}

// Width and Height are plain properties that do not follow the image by themselves. Any method
// that changes the size has to call this after replaceImage, as resize and crop do.
void setSizeProperties(TolvarineInstance& picture, std::int64_t width, std::int64_t height) {
    picture.properties.set("Width", TolvarineValue::makeInteger(width));
    picture.properties.set("Height", TolvarineValue::makeInteger(height));
}

// ---- Module functions -----------------------------------------------------------------------------------

TolvarineValue createPicture(Arguments args, Interpreter& interpreter) {
    // Registered with a count of -1 because the third argument is optional, so the number of
    // arguments is checked here.
    if (args.size() < 2) return {};
    const std::optional<std::int64_t> width = args[0].asInteger(), height = args[1].asInteger();
    // The size is tested before the handle is made, so a refused size gives the program an empty
    // value and no image is allocated.
    if (!width || !height || !pictureSizeAllowed(*width, *height)) return {};
    const bool transparent = args.size() > 2 && args[2].isTruthy();
    return makePictureObject(interpreter, std::make_shared<PictureHandle>(*width, *height, transparent));
}

TolvarineValue loadPicture(Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = PictureHandle::load(resolveProgramPath(interpreter, args[0].description()));
    // A file that could not be loaded gives an empty value instead of a picture, which a program
    // can test for.
    return handle ? makePictureObject(interpreter, std::move(handle)) : TolvarineValue();
}

// ---- Picture methods ------------------------------------------------------------------------------------

template <void (PictureHandle::*primitive)(double, double, double, double)>
TolvarineValue fourNumbers(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const auto values = numbers<4>(args);
    // The drawing call is a template argument, so each small function below is an ordinary
    // function that fits the method table. One argument that is no number cancels the whole
    // drawing.
    if (handle && values) ((*handle).*primitive)((*values)[0], (*values)[1], (*values)[2], (*values)[3]);
    return {};
}

TolvarineValue drawRectangle(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return fourNumbers<&PictureHandle::strokeRect>(p, a, i);
}
TolvarineValue fillRectangle(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return fourNumbers<&PictureHandle::fillRect>(p, a, i);
}
TolvarineValue drawEllipse(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return fourNumbers<&PictureHandle::strokeEllipse>(p, a, i);
}
TolvarineValue fillEllipse(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return fourNumbers<&PictureHandle::fillEllipse>(p, a, i);
}
TolvarineValue drawLine(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return fourNumbers<&PictureHandle::strokeLine>(p, a, i);
}

TolvarineValue drawText(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const auto at = numbers<2>(args, 1);
    if (handle && at) handle->drawText(args[0].description(), (*at)[0], (*at)[1]);
    return {};
}

TolvarineValue drawPicture(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    PictureHandleRef other = pictureHandleOfValue(interpreter, args[0]);
    const auto at = numbers<2>(args, 1);
    // An argument that is no picture gives no handle, and nothing is drawn.
    if (handle && other && at) handle->drawPicture(*other, (*at)[0], (*at)[1]);
    return {};
}

TolvarineValue setColour(QColor PictureHandle::*field, TolvarineInstance& picture, Arguments args,
                         Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const std::optional<QColor> colour = colourArguments(args);
    if (handle && colour) {
        // The drawing state is shared with whoever else holds this handle, so it is written under
        // the handle's mutex. The arguments are converted beforehand, which keeps the lock short.
        std::lock_guard lock(handle->mutex);
        (*handle).*field = *colour;
    }
    return {};
}
TolvarineValue setColor(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return setColour(&PictureHandle::strokeColor, p, a, i);
}
TolvarineValue setFillColor(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return setColour(&PictureHandle::fillColor, p, a, i);
}

// Serves SetLineWidth and SetFontSize, with the field to write passed as a member pointer. A value
// that is no number leaves the field as it was.
TolvarineValue setNumber(double PictureHandle::*field, TolvarineInstance& picture, Arguments args,
                         Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const std::optional<double> value = args[0].asDouble();
    if (handle && value) {
        std::lock_guard lock(handle->mutex);
        (*handle).*field = *value;
    }
    return {};
}
TolvarineValue setLineWidth(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return setNumber(&PictureHandle::lineWidth, p, a, i);
}
TolvarineValue setFontSize(TolvarineInstance& p, Arguments a, Interpreter& i) {
    return setNumber(&PictureHandle::fontSize, p, a, i);
}

TolvarineValue setFont(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    if (!handle) return {};
    // One lock covers both fields, so no other holder of the mutex sees the new name with the old
    // size. The name is set in any case; a size that is no number keeps the previous one.
    std::lock_guard lock(handle->mutex);
    handle->fontName = QString::fromStdString(args[0].description());
    if (const std::optional<double> size = args[1].asDouble()) handle->fontSize = *size;
    return {};
}

TolvarineValue clear(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    if (PictureHandleRef handle = handleOf(picture, interpreter)) handle->clear();
    return {};
}

TolvarineValue saveToFile(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    // Without a handle the path is not even resolved and the answer is False.
    return TolvarineValue::makeBoolean(handle &&
                                       handle->save(resolveProgramPath(interpreter, args[0].description())));
}

TolvarineValue applyFilter(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    if (!handle || args.empty()) return TolvarineValue::makeBoolean(false);
    std::string name = args[0].description();
    // Makes filter names independent of case, so "Blur" and "BLUR" are the same. The lambda takes
    // unsigned char because tolower is undefined for negative values, which bytes beyond ASCII can
    // be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The amount is 1.0 when it is left out or is no number.
    const double amount = args.size() > 1 ? args[1].asDouble().value_or(1.0) : 1.0;
    // The filter works on a snapshot, so the picture stays as it was when no result comes back and
    // the method returns False.
    std::optional<QImage> filtered = applyPictureFilter(handle->snapshot(), name, amount);
    if (!filtered) return TolvarineValue::makeBoolean(false);
    // A filter keeps the picture's size.
    const std::int64_t width = filtered->width(), height = filtered->height();
    // Width and height were read above because the image is moved away here. The size properties
    // need no update.
    handle->replaceImage(std::move(*filtered), width, height);
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue resize(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const std::optional<std::int64_t> width = args[0].asInteger(), height = args[1].asInteger();
    if (!handle || !width || !height || !pictureSizeAllowed(*width, *height)) return {};
    const QImage old = handle->snapshot();
    QImage resized(int(*width), int(*height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it is cleared before anything is painted on
    // it.
    resized.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the handle; a QPainter
        // must not outlive its hold on the image.
        QPainter painter(&resized);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source mode replaces the pixels, alpha included, so half-transparent parts are carried
        // over as they are instead of being blended.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Stretches the old image over the whole new one without keeping its proportions: 200 by
        // 100 resized to 100 by 100 is squeezed to half its width.
        painter.drawImage(QRectF(0, 0, double(*width), double(*height)), old);
    }
    handle->replaceImage(std::move(resized), *width, *height);
    setSizeProperties(picture, *width, *height);
    return {};
}

TolvarineValue crop(TolvarineInstance& picture, Arguments args, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    const auto rect = numbers<4>(args);
    if (!handle || !rect) return {};
    const auto [x, y, w, h] = *rect;
    // Tested before the conversions to integers below, which are undefined for infinities and NaN.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return {};
    // The size is cut toward zero while the corner is rounded down: a width of 10.9 becomes 10,
    // and an x of -0.5 becomes -1.
    const double wholeWidth = std::trunc(w), wholeHeight = std::trunc(h);
    if (!pictureSizeAllowed(std::int64_t(std::max(wholeWidth, 0.0)), std::int64_t(std::max(wholeHeight, 0.0))))
        return {};
    const QImage old = handle->snapshot();
    // y counts from the top edge, like every drawing method.
    const QRect wanted(int(std::floor(x)), int(std::floor(y)), int(wholeWidth), int(wholeHeight));
    // A rectangle wholly outside leaves the picture unchanged. One that overlaps keeps its full
    // size: on a 100 by 100 picture, (80, 80, 50, 50) gives 50 by 50 with the old pixels in the
    // upper left 20 by 20.
    if (!wanted.intersects(old.rect())) return {};
    // Parts of the rectangle beyond the picture come out transparent.
    QImage cut = old.copy(wanted);
    // A null copy, as when memory runs out, must not replace the image that is still there.
    if (cut.isNull()) return {};
    handle->replaceImage(std::move(cut), std::int64_t(wholeWidth), std::int64_t(wholeHeight));
    setSizeProperties(picture, std::int64_t(wholeWidth), std::int64_t(wholeHeight));
    return {};
}

TolvarineValue show(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    PictureHandleRef handle = handleOf(picture, interpreter);
    if (!handle) return {};
    std::int64_t width = 0, height = 0;
    QImage image;
    {
        // Pending drawing is finished first, and size and image are taken under the same lock so
        // that they belong together. The block releases the lock before the window opens; held
        // until the user closes it, it would block every other user of the picture.
        std::lock_guard lock(handle->mutex);
        handle->finishDrawing();
        width = handle->width;
        height = handle->height;
        image = handle->image;
    }
    showMediaWindow(
        interpreter,
        [&] {
            auto window = std::make_unique<QLabel>();
            window->setWindowTitle(QStringLiteral("Picture (%1 x %2)").arg(width).arg(height));
            window->setPixmap(QPixmap::fromImage(image));
            window->setFixedSize(int(width), int(height));
            window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return std::unique_ptr<QWidget>(std::move(window));
        },
        WindowWait::untilClosed);
    return {};
}

// A count of -1 marks a function that checks args.size() itself. Those with a fixed count index
// args directly and depend on the number in the table, which holds for the picture methods below
// as well.
const ModuleFunction kGraphicsFunctions[] = {
    {"CreatePicture", -1, createPicture}, // Graphics.CreatePicture(width, height [, transparent])
    {"LoadPicture", 1, loadPicture},      // Graphics.LoadPicture(path)
};

// Every Picture's drawing methods, in the order the objects list them.
const PictureMethod kPictureMethods[] = {
    {"DrawRectangle", 4, drawRectangle}, // outline of (x, y, width, height)
    {"FillRectangle", 4, fillRectangle}, // filled with the fill colour
    {"DrawEllipse", 4, drawEllipse},     // outline of the ellipse inside (x, y, width, height)
    {"FillEllipse", 4, fillEllipse},
    {"DrawLine", 4, drawLine},           // (x1, y1, x2, y2)
    {"DrawText", 3, drawText},           // (text, x, y)
    {"DrawPicture", 3, drawPicture},     // (picture, x, y)
    {"SetColor", -1, setColor},          // (colour object) or (red, green, blue)
    {"SetFillColor", -1, setFillColor},
    {"SetLineWidth", 1, setLineWidth},
    {"SetFont", 2, setFont},             // (name, size)
    {"SetFontSize", 1, setFontSize},
    {"Clear", 0, clear},                 // the whole picture in the fill colour
    {"SaveToFile", 1, saveToFile},       // (path): True when written
    {"ApplyFilter", -1, applyFilter},    // (name [, amount]): True when applied
    {"Resize", 2, resize},               // (width, height)
    {"Crop", 4, crop},                   // (x, y, width, height)
    {"Show", 0, show},                   // a window until the user closes it
};

} // namespace

void registerGraphicsModule(Interpreter& interpreter) {
    bindModule(interpreter, "Graphics", makeModuleObject("Graphics", kGraphicsFunctions));
    // Handed over apart from the module's own table, because pictures also come from elsewhere,
    // such as a chart's ToPicture.
    addPictureMethods(interpreter, kPictureMethods);
}

} // namespace tolvarine
