#pragma once
// GIF files of pictures (Qt reads GIF but does not write it): the picture reduced to at most 256 colours,
// fully transparent pixels kept as the transparent colour.

#include <QImage>
#include <filesystem>

namespace tolvarine {

// True when the whole file was written.
bool writeGif(const QImage& image, const std::filesystem::path& path);

} // namespace tolvarine
