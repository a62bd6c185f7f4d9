/*
 * Passes the three vision calls on to a library that is loaded when the first of them is made.
 * Each goes through vision(), which returns the library's function table or throws.
 */
#include "language/values/Value.h"
#include "platform/PluginFiles.h"
#include "stdlib/net/PictureAnalysis.h"

namespace tolvarine {

namespace {

// The static initialiser runs once, even with several threads calling. A failed load is therefore
// not retried: functions stays null, and later calls throw the same kept error text. That is why
// error is static too and is declared first.
const PictureVisionFunctions& vision() {
    static std::string error;
    static const PictureVisionFunctions* const functions = [] {
        void* entry = pluginLibraryEntry(kPictureVisionLibrary, kPictureVisionEntry, &error);
        return entry ? reinterpret_cast<const PictureVisionFunctions* (*)()>(entry)() : nullptr;
    }();
    if (!functions) throw TolvarineError::runtimeError(error, 0);
    return *functions;
}

} // namespace

std::vector<Finding> findRectangles(const QImage& image, std::size_t most) {
    return vision().findRectangles(image, most);
}

std::vector<Finding> findFaces(const QImage& image) {
    return vision().findFaces(image);
}

std::vector<std::string> recognizeLines(const QImage& image) {
    return vision().recognizeLines(image);
}

} // namespace tolvarine
