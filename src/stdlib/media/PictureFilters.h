#pragma once
// The named image filters of Picture.ApplyFilter, built on OpenCV: Gaussian blur, sepia tone, black and
// white ("noir"), chrome, colour inversion, luminance sharpening, vignette, bloom and pixellation.
// PictureFilters.cpp is built into the filter library (tolvarine-filters.so, beside the module plugin);
// everything else calls the function below through PictureFilterLibrary.cpp, which loads that library on
// the first call, so OpenCV loads only when a program first filters a picture.

#include <QImage>
#include <optional>
#include <string>

namespace tolvarine {

// The filtered picture, of the input's pixel size; nothing for a name outside the list ("blur", "sepia",
// "noir", "mono", "chrome", "invert", "sharpen", "vignette", "bloom", "pixellate"; lower case).
// `amount` is the filter's one parameter (radius, intensity, sharpness or cell size); out-of-range
// amounts are held to what the filter can use (a blur radius 0 to 200, a cell at least 1).
// Throws a run-time error naming the file when the filter library cannot be loaded.
std::optional<QImage> applyPictureFilter(const QImage& image, const std::string& name, double amount);

// The filter library's entry point (kPictureFilterEntry, a function without arguments) gives its
// applyPictureFilter.
using PictureFilterFunction = std::optional<QImage> (*)(const QImage&, const std::string&, double);
inline constexpr const char* kPictureFilterLibrary = "tolvarine-filters.so";
inline constexpr const char* kPictureFilterEntry = "tolvarinePictureFilter";

} // namespace tolvarine
