/*
 * Applies a filter, chosen by name, to a copy of a picture and returns it as premultiplied ARGB.
 * applyPictureFilter picks the filter, and the exported function at the end hands out its address.
 * Filters that treat each pixel alone go through mapColours, which works on plain colour without
 * alpha mixed in. Blur, sharpen, bloom and pixellate combine neighbouring pixels, so they lay an
 * OpenCV matrix over the image's own memory; their results must be written into that same memory
 * to appear in the picture.
 */
#include "stdlib/media/PictureFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tolvarine {

namespace {

constexpr double kLargestBlurRadius = 200.0;

// The image's pixels as a 4-channel OpenCV matrix sharing its memory (B, G, R, A on little-endian).
cv::Mat matOf(QImage& image) {
    // The non-const bits() first detaches the image from any shared copy, so the caller's picture
    // stays unchanged. The matrix does not own the pixels: the image must outlive it.
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), std::size_t(image.bytesPerLine()));
}

// A Gaussian blur of any radius in bounded time: wide radii blur a reduced copy and scale it back, which
// looks the same and keeps a 12-megapixel picture well under a second.
void gaussianBlur(cv::Mat& pixels, double radius) {
    radius = std::clamp(radius, 0.0, kLargestBlurRadius);
    // Written this way round so that a NaN radius also returns.
    if (!(radius > 0.0)) return;
    constexpr double kDirectLimit = 6.0;
    if (radius <= kDirectLimit) {
        cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
        return;
    }
    // A radius of 60 gives a scale of 0.1: blurring the tenth-size copy by 6 spreads as far as 60
    // does at full size.
    const double scale = kDirectLimit / radius;
    cv::Mat small;
    cv::resize(pixels, small, cv::Size(), scale, scale, cv::INTER_AREA);
    if (small.empty()) return;
    cv::GaussianBlur(small, small, cv::Size(0, 0), kDirectLimit, kDirectLimit, cv::BORDER_REPLICATE);
    // `pixels` already has the target size and type, so OpenCV writes into its memory and the
    // result lands in the QImage.
    cv::resize(small, pixels, pixels.size(), 0, 0, cv::INTER_LINEAR);
}

// Runs `change` on the colour of every pixel (non-premultiplied B, G, R in 0..1), alpha kept.
template <class Change> QImage mapColours(const QImage& source, Change change) {
    // Plain colour is needed here: inverting premultiplied values, for example, could push a
    // colour above its alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            std::array<double, 3> rgb{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
            change(rgb, x, y);
            // Filters may leave 0..1, as the clamp catches it: 1.2 becomes 255 and 0.5 becomes
            // 128.
            auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
            line[x] = qRgba(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), qAlpha(p));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The weights add up to 1, so a grey keeps its value.
double luminance(const std::array<double, 3>& rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

QImage sepia(const QImage& source, double intensity) {
    return mapColours(source, [intensity](std::array<double, 3>& c, int, int) {
        // All three tones are computed before `c` changes, since each needs the original colour.
        // Intensity 0 keeps the picture and 1 gives the full tone, where white becomes 255, 255,
        // 239.
        const std::array<double, 3> toned{0.393 * c[0] + 0.769 * c[1] + 0.189 * c[2],
                                          0.349 * c[0] + 0.686 * c[1] + 0.168 * c[2],
                                          0.272 * c[0] + 0.534 * c[1] + 0.131 * c[2]};
        for (int i = 0; i < 3; ++i) c[i] += (toned[i] - c[i]) * intensity;
    });
}

QImage noir(const QImage& source) {
    return mapColours(source, [](std::array<double, 3>& c, int, int) {
        // Black and white with the harder contrast of a film noir print.
        const double v = std::clamp((luminance(c) - 0.5) * 1.35 + 0.5, 0.0, 1.0);
        // Luminance 0.8 gives 0.3 × 1.35 + 0.5 = 0.905; below about 0.13 all is black, above about
        // 0.87 white.
        c = {v, v, v};
    });
}

QImage chrome(const QImage& source) {
    return mapColours(source, [](std::array<double, 3>& c, int, int) {
        // Richer colours and a little more contrast, as the chrome photo effect gives.
        const double l = luminance(c);
        // Distance from the grey `l` grows first, then contrast around 0.5. A grey has no such
        // distance, so 0.7 just becomes 0.72.
        for (double& v : c) v = ((l + (v - l) * 1.3) - 0.5) * 1.1 + 0.5;
    });
}

QImage invert(const QImage& source) {
    return mapColours(source, [](std::array<double, 3>& c, int, int) {
        for (double& v : c) v = 1.0 - v;
    });
}

QImage vignette(const QImage& source, double intensity, double radius) {
    const double cx = source.width() / 2.0, cy = source.height() / 2.0;
    // With radius 2 the reach is half the diagonal, so corners darken by about the intensity and
    // points halfway out by a quarter of it. The lower bound of 0.01 prevents a division by zero.
    const double reach = std::hypot(cx, cy) * std::max(radius, 0.01) / 2.0;
    return mapColours(source, [=](std::array<double, 3>& c, int x, int y) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / reach;
        const double darken = std::clamp(intensity * d * d, 0.0, 1.0);
        for (double& v : c) v *= 1.0 - darken;
    });
}

QImage sharpen(const QImage& source, double sharpness) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cv::Mat pixels = matOf(image);
    cv::Mat blurred;
    cv::GaussianBlur(pixels, blurred, cv::Size(0, 0), 1.69, 1.69, cv::BORDER_REPLICATE);
    // Unsharp mask: original + sharpness × (original − blurred).
    cv::addWeighted(pixels, 1.0 + sharpness, blurred, -sharpness, 0.0, pixels);
    // With sharpness 1, a value of 120 over a blurred 100 has become 240 - 100 = 140.
    return image;
}

QImage bloom(const QImage& source, double intensity, double radius) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cv::Mat pixels = matOf(image);
    // A real copy, because the blur works in place and the original is still needed.
    cv::Mat glow = pixels.clone();
    gaussianBlur(glow, radius);
    // Screen the glow over the picture: bright parts spill light into their surroundings.
    cv::Mat inverse, inverseGlow;
    cv::subtract(cv::Scalar::all(255), pixels, inverse);
    cv::subtract(cv::Scalar::all(255), glow, inverseGlow, cv::noArray(), CV_8UC4);
    cv::Mat lifted;
    cv::multiply(inverse, inverseGlow, lifted, 1.0 / 255.0);
    // A value of 100 under a glow of 200 screens to 255 - 155 × 55 / 255, about 222; intensity 0.5
    // then gives 161.
    cv::addWeighted(pixels, 1.0 - intensity, cv::Scalar::all(255) - lifted, intensity, 0.0, pixels);
    // Premultiplied colour may not exceed alpha.
    std::vector<cv::Mat> channels;
    cv::split(pixels, channels);
    for (int i = 0; i < 3; ++i) cv::min(channels[std::size_t(i)], channels[3], channels[std::size_t(i)]);
    cv::merge(channels, pixels);
    return image;
}

QImage pixellate(const QImage& source, double cell) {
    const int side = int(std::clamp(std::floor(cell), 1.0, double(std::max(source.width(), source.height()))));
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (side <= 1) return image;
    cv::Mat pixels = matOf(image);
    cv::Mat small;
    // Cell counts are rounded up so the enlarged copy covers the picture: 100 pixels with side 30
    // give 4 cells, 120 pixels, cut back to 100 below.
    cv::resize(pixels, small, cv::Size((image.width() + side - 1) / side, (image.height() + side - 1) / side), 0, 0,
               cv::INTER_AREA);
    cv::Mat big;
    cv::resize(small, big, cv::Size(small.cols * side, small.rows * side), 0, 0, cv::INTER_NEAREST);
    big(cv::Rect(0, 0, image.width(), image.height())).copyTo(pixels);
    return image;
}

QImage blur(const QImage& source, double radius) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cv::Mat pixels = matOf(image);
    gaussianBlur(pixels, radius);
    return image;
}

} // namespace

std::optional<QImage> applyPictureFilter(const QImage& image, const std::string& name, double amount) {
    // An empty result stands for a null image or an unknown name.
    if (image.isNull()) return std::nullopt;
    if (!std::isfinite(amount)) amount = 1.0;
    if (name == "blur") return blur(image, amount);
    if (name == "sepia") return sepia(image, amount);
    if (name == "noir" || name == "mono") return noir(image);
    if (name == "chrome") return chrome(image);
    if (name == "invert") return invert(image);
    if (name == "sharpen") return sharpen(image, amount);
    if (name == "vignette") return vignette(image, amount, 2.0);
    if (name == "bloom") return bloom(image, amount, 10.0);
    if (name == "pixellate") return pixellate(image, amount);
    return std::nullopt;
}

} // namespace tolvarine

// C linkage and default visibility keep the name findable when the library is loaded at run time.
extern "C" __attribute__((visibility("default"))) tolvarine::PictureFilterFunction tolvarinePictureFilter() {
    return &tolvarine::applyPictureFilter;
}
