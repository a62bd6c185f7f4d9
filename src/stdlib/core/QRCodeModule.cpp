// QRCode: QR code pictures made from texts (libqrencode), and the text of a QR code read from a picture
// (ZXing).
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"

#define ZX_USE_UTF8 // texts as UTF-8 std::string
#include <QImage>
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <qrencode.h>
#include <string>
#include <vector>

namespace tolvarine {

namespace {

constexpr std::int64_t kDefaultSize = 256;
// Far larger pictures would only cost memory (4 bytes a pixel) without making the code any easier to read.
constexpr std::int64_t kLargestSize = 4096;
// White modules around the code, as wide as one module.
constexpr int kQuietZone = 1;

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// The code's dark modules on white, scaled to exactly size × size pixels (each pixel takes the module it
// falls in, so edges stay sharp at any scale).
QImage renderCode(const QRcode& code, int size) {
    const int modules = code.width + 2 * kQuietZone;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    std::vector<int> moduleAt(std::size_t(size), 0);
    for (int p = 0; p < size; ++p)
        moduleAt[std::size_t(p)] = int(std::int64_t(p) * modules / size) - kQuietZone;
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int row = moduleAt[std::size_t(y)];
        for (int x = 0; x < size; ++x) {
            const int column = moduleAt[std::size_t(x)];
            const bool dark = row >= 0 && row < code.width && column >= 0 && column < code.width &&
                              (code.data[row * code.width + column] & 1);
            line[x] = dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return image;
}

TolvarineValue generate(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return {};
    const std::string text = args[0].description();
    const std::int64_t size = integerArgument(args, 1, kDefaultSize);
    if (size < 1 || size > kLargestSize || text.empty()) return {};

    std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
        int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code) return {}; // too long for any QR code version
    QImage rendered = renderCode(*code, int(size));
    if (rendered.isNull()) return {};

    auto handle = std::make_shared<PictureHandle>(size, size, false);
    handle->image = std::move(rendered);
    return makePictureObject(interpreter, std::move(handle));
}

// Grey levels of the picture as seen on white: transparent parts read as background, not as black.
std::vector<std::uint8_t> luminanceOnWhite(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint8_t> grey(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int background = 255 - qAlpha(p);
            const int r = qRed(p) + background, g = qGreen(p) + background, b = qBlue(p) + background;
            grey[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)] =
                std::uint8_t((r * 299 + g * 587 + b * 114) / 1000);
        }
    }
    return grey;
}

// The text of the first QR code the reader finds in a grey picture.
std::optional<std::string> firstCode(const std::vector<std::uint8_t>& grey, int width, int height,
                                     const ZXing::DecodeHints& hints = {}) {
    const ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid() || result.format() != ZXing::BarcodeFormat::QRCode) continue;
        // Our codes carry UTF-8 without a character-set mark; take the bytes as they are when they read
        // as UTF-8 rather than trusting the reader's guess of the character set.
        const auto& bytes = result.bytes();
        std::string payload(bytes.begin(), bytes.end());
        if (!isValidUtf8(payload)) payload = result.text();
        return payload;
    }
    return std::nullopt;
}

// A code drawn at two or three pixels a module, each module as many whole pixels as falls to it (as Generate
// draws at a size that is no multiple of the code's width), can defeat the reader's sampling. An upright
// code on white is sampled again at its modules' centres onto a clean grid of whole modules with a wide
// quiet zone, for each code width near the one its top-left finder pattern (7 modules wide) suggests.
std::optional<std::string> codeOnWholeModules(const std::vector<std::uint8_t>& grey, int width, int height) {
    constexpr std::uint8_t kDark = 128;
    auto dark = [&](int x, int y) {
        return grey[std::size_t(y) * std::size_t(width) + std::size_t(x)] < kDark;
    };
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y)) {
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (top < 0) return std::nullopt;
    int finder = 0;
    while (left + finder <= right && dark(left + finder, top))
        ++finder;
    const double spanX = right - left + 1, spanY = bottom - top + 1;
    constexpr int kSmallest = 21, kLargest = 177, kStep = 4, kPixels = 3, kQuiet = 4;
    if (finder < 7 || spanX < kSmallest || std::abs(spanX - spanY) > spanX / 8) return std::nullopt;
    const int guess = kSmallest + kStep * int(std::lround((spanX * 7 / finder - kSmallest) / kStep));
    for (int shift : {0, -1, 1, -2, 2}) {
        const int modules = guess + kStep * shift;
        if (modules < kSmallest || modules > kLargest || modules > spanX) continue;
        const int side = (modules + 2 * kQuiet) * kPixels;
        std::vector<std::uint8_t> grid(std::size_t(side) * std::size_t(side), 255);
        for (int row = 0; row < modules; ++row)
            for (int column = 0; column < modules; ++column) {
                if (!dark(left + int((column + 0.5) * spanX / modules),
                          top + int((row + 0.5) * spanY / modules)))
                    continue;
                for (int dy = 0; dy < kPixels; ++dy)
                    for (int dx = 0; dx < kPixels; ++dx)
                        grid[std::size_t((row + kQuiet) * kPixels + dy) * std::size_t(side) +
                             std::size_t((column + kQuiet) * kPixels + dx)] = 0;
            }
        if (std::optional<std::string> text =
                firstCode(grid, side, side, ZXing::DecodeHints().setIsPure(true)))
            return text;
    }
    return std::nullopt;
}

TolvarineValue read(Arguments args, Interpreter& interpreter) {
    if (!args[0].isObject()) return {};
    PictureHandleRef handle = pictureHandleOfObject(interpreter, args[0].instance());
    if (!handle) return {};
    const QImage image = handle->snapshot();
    if (image.isNull()) return {};

    const std::vector<std::uint8_t> grey = luminanceOnWhite(image);
    std::optional<std::string> text = firstCode(grey, image.width(), image.height());
    if (!text) text = codeOnWholeModules(grey, image.width(), image.height());
    return text ? TolvarineValue::makeText(std::move(*text)) : TolvarineValue();
}

const ModuleFunction kQRCodeFunctions[] = {
    {"Generate", -1, generate}, // QRCode.Generate(text [, size]): a size × size Picture, 256 by default
    {"Read", 1, read},          // QRCode.Read(picture): the first QR code's text, or Nil
};

} // namespace

void registerQRCodeModule(Interpreter& interpreter) {
    bindModule(interpreter, "QRCode", makeModuleObject("QRCode", kQRCodeFunctions));
}

} // namespace tolvarine
