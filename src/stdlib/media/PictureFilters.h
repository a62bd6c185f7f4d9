#pragma once
// The named image filters of Picture.ApplyFilter, built on OpenCV: Gaussian blur, sepia tone, black and
// white ("noir"), chrome, colour inversion, luminance sharpening, vignette, bloom and pixellation.

#include <QImage>
#include <optional>
#include <string>

namespace tolvarine {

// The filtered picture, of the input's pixel size; nothing for a name outside the list ("blur", "sepia",
// "noir", "mono", "chrome", "invert", "sharpen", "vignette", "bloom", "pixellate"; lower case).
// `amount` is the filter's one parameter (radius, intensity, sharpness or cell size); out-of-range
// amounts are held to what the filter can use (a blur radius 0 to 200, a cell at least 1).
std::optional<QImage> applyPictureFilter(const QImage& image, const std::string& name, double amount);

} // namespace tolvarine
