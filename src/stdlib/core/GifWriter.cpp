/*
 * Turns a picture into a GIF in memory and writes it to disk once giflib has finished it.
 * indexPixels first reduces the picture to one colour index per pixel, a palette and an optional
 * transparent index. writeGif owns those buffers, pads the palette and then emits screen
 * descriptor, transparency extension, image descriptor and rows, in that order. A failing giflib
 * step gives false before the output path is touched.
 */
#include "stdlib/core/GifWriter.h"

#include "stdlib/core/ModuleSupport.h"

#include <gif_lib.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {
// Closes the giflib handle on early returns. Closing may still append output, so the text it
// appends to must outlive the handle.
struct GifCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        EGifCloseFile(file, &error);
    }
};
// The picture as colour indices: an exact palette when it has at most 255 colours, else giflib's
// median-cut quantizer. Mostly transparent pixels get an index of their own, returned as `transparent`.
bool indexPixels(const QImage& image, std::vector<GifByteType>& indices, std::vector<GifColorType>& palette,
                 int& transparent) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const std::size_t count = std::size_t(argb.width()) * std::size_t(argb.height());
    indices.assign(count, 0);
    transparent = -1;
    std::unordered_map<QRgb, GifByteType> exact;
    bool fits = true;
    for (int y = 0; y < argb.height() && fits; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // GIF pixels are either opaque or transparent, so alpha is cut at 128: alpha 127
            // becomes key 0, alpha 128 a fully opaque colour. Opaque keys carry alpha 255, so none
            // of them can equal 0.
            const QRgb p = qAlpha(line[x]) < 128 ? 0 : (line[x] | 0xff000000u);
            auto [at, added] = exact.try_emplace(p, GifByteType(exact.size()));
            // 256 keys fit, the transparent one included. The 257th would have its index wrapped
            // to 0, so the exact attempt ends before that index is stored.
            if (added && exact.size() > 256) {
                fits = false;
                break;
            }
            indices[std::size_t(y) * std::size_t(argb.width()) + std::size_t(x)] = at->second;
        }
    }
    if (fits) {
        palette.assign(exact.size(), GifColorType{0, 0, 0});
        for (const auto& [colour, index] : exact) {
            palette[index] = GifColorType{GifByteType(qRed(colour)), GifByteType(qGreen(colour)),
                                          GifByteType(qBlue(colour))};
            if (colour == 0) transparent = index;
        }
        return true;
    }
    std::vector<GifByteType> red(count), green(count), blue(count);
    bool anyTransparent = false;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(argb.width()) + std::size_t(x);
            red[i] = GifByteType(qRed(line[x]));
            green[i] = GifByteType(qGreen(line[x]));
            blue[i] = GifByteType(qBlue(line[x]));
            anyTransparent = anyTransparent || qAlpha(line[x]) < 128;
        }
    }
    // With transparent pixels the quantizer may use only 255 colours, which leaves one byte value
    // for them.
    int size = anyTransparent ? 255 : 256;
    palette.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(argb.width()), unsigned(argb.height()), &size, red.data(), green.data(),
                          blue.data(), indices.data(), palette.data()) != GIF_OK)
        return false;
    palette.resize(std::size_t(size));
    if (anyTransparent) {
        // The quantizer writes back how many colours it used, and the transparent entry goes right
        // after them: after 255 colours it is index 255, the largest a byte holds.
        transparent = size;
        palette.push_back(GifColorType{0, 0, 0});
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) < 128)
                    indices[std::size_t(y) * std::size_t(argb.width()) + std::size_t(x)] = GifByteType(transparent);
        }
    }
    return true;
}

} // namespace

bool writeGif(const QImage& image, const std::filesystem::path& path) {
    if (image.isNull()) return false;
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
    int transparentIndex = -1;
    if (!indexPixels(image, indices, palette, transparentIndex)) return false;
    // A GIF colour table has a power-of-two size: 5 colours need 3 bits and are padded to 8
    // entries, and a single colour still gets 1 bit and 2 entries.
    int bits = 1;
    while ((std::size_t(1) << bits) < palette.size()) ++bits;
    palette.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});

    // Encoded in memory, then written whole: a failed write never leaves half a file over the old one.
    std::string bytes;
    const OutputFunc append = [](GifFileType* gif, const GifByteType* data, int length) {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(length));
        return length;
    };
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> file(EGifOpen(&bytes, append, &error));
    if (!file) return false;
    // The graphics control extension that carries transparency belongs to GIF89a, hence the newer
    // version.
    EGifSetGifVersion(file.get(), true);
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
        GifMakeMapObject(int(palette.size()), palette.data()), GifFreeMapObject);
    if (!map) return false;
    if (EGifPutScreenDesc(file.get(), image.width(), image.height(), bits, 0, map.get()) != GIF_OK) return false;
    // The extension applies to the image that follows it, so it must come before the image
    // descriptor.
    if (transparentIndex >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(file.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) return false;
    }
    if (EGifPutImageDesc(file.get(), 0, 0, image.width(), image.height(), false, nullptr) != GIF_OK) return false;
    for (int y = 0; y < image.height(); ++y)
        if (EGifPutLine(file.get(), indices.data() + std::size_t(y) * std::size_t(image.width()), image.width()) !=
            GIF_OK)
            return false;
    // Released first so that the deleter does not close the handle a second time. Closing writes
    // the trailer, so the bytes are complete, and written to the path, only after it succeeds.
    GifFileType* done = file.release();
    return EGifCloseFile(done, &error) == GIF_OK && writeWholeFile(path, bytes);
}

} // namespace tolvarine
