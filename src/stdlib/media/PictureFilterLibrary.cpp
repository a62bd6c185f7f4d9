/*
 * Passes picture filtering on to a plugin library, looked up on the first call. The outcome is
 * kept, so a failed lookup throws its error on every call.
 */
#include "language/values/Value.h"
#include "platform/PluginFiles.h"
#include "stdlib/media/PictureFilters.h"

namespace tolvarine {

std::optional<QImage> applyPictureFilter(const QImage& image, const std::string& name, double amount) {
    static std::string error;
    // `error` is declared first because this initializer fills it.
    static const PictureFilterFunction filter = [] {
        void* entry = pluginLibraryEntry(kPictureFilterLibrary, kPictureFilterEntry, &error);
        return entry ? reinterpret_cast<PictureFilterFunction (*)()>(entry)() : nullptr;
    }();
    if (!filter) throw TolvarineError::runtimeError(error, 0);
    return filter(image, name, amount);
}

} // namespace tolvarine
