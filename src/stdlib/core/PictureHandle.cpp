#include "stdlib/core/PictureHandle.h"

#include "language/MainThread.h"
#include "language/Uuid.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvarine {

namespace {

struct PictureRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, PictureHandleRef> handles;
    PictureMethodsBinder binder;
};

// Shared by every run of the process and never destroyed, so that late releases can still look up.
PictureRegistry& registry() {
    static PictureRegistry* instance = new PictureRegistry;
    return *instance;
}

} // namespace

PictureHandle::PictureHandle(MainThreadDispatcher* mainThread, std::int64_t width, std::int64_t height,
                             bool transparent)
    : width(width), height(height) {
    runOnMainAndWait(mainThread, [&] {
        image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    });
}

TolvarineValue makePictureObject(PictureHandleRef handle) {
    std::string id = Uuid::make().text();
    InstanceRef picture = TolvarineInstance::make("Picture");
    picture->properties.set("_id", TolvarineValue::makeText(id));
    picture->properties.set("Width", TolvarineValue::makeInteger(handle->width));
    picture->properties.set("Height", TolvarineValue::makeInteger(handle->height));
    PictureMethodsBinder binder;
    {
        std::lock_guard lock(registry().mutex);
        registry().handles.emplace(id, handle);
        binder = registry().binder;
    }
    if (binder) binder(*picture, handle);
    return TolvarineValue::makeObject(std::move(picture));
}

PictureHandleRef pictureHandleOfObject(const TolvarineInstance& instance) {
    const TolvarineValue* id = instance.properties.find("_id");
    if (!id) return nullptr;
    std::lock_guard lock(registry().mutex);
    auto found = registry().handles.find(id->description());
    return found == registry().handles.end() ? nullptr : found->second;
}

void setPictureMethodsBinder(PictureMethodsBinder binder) {
    std::lock_guard lock(registry().mutex);
    registry().binder = std::move(binder);
}

} // namespace tolvarine
