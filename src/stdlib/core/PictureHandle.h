#pragma once
// The bitmap behind every script "Picture" object: an image of a size fixed at creation and the drawing
// state that the picture's drawing methods use. Handles live in a process-wide registry under the hidden
// "_id" of their picture object, so that any module handed a Picture finds its bitmap.

#include "language/MainThread.h"
#include "language/Value.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tolvarine {

class PictureHandle {
public:
    // A width × height image, cleared to transparent or else filled white. The image is prepared on the
    // given GUI thread (the run's host's; directly when the caller is on it or there is none).
    PictureHandle(MainThreadDispatcher* mainThread, std::int64_t width, std::int64_t height,
                  bool transparent);

    // May be replaced by another image of the same size.
    QImage image;
    const std::int64_t width;
    const std::int64_t height;
    QColor strokeColor{Qt::black};
    QColor fillColor{Qt::white};
    double lineWidth = 1.0;
    double fontSize = 14.0;
    QString fontName{QStringLiteral("Helvetica")};
};

using PictureHandleRef = std::shared_ptr<PictureHandle>;

// A new object of class "Picture" for the handle: the handle is registered under a new UUID that the
// object keeps in its hidden "_id"; "Width" and "Height" come from the handle, and the drawing methods
// are bound by the installed binder. The registry keeps every handle for the life of the process.
TolvarineValue makePictureObject(PictureHandleRef handle);

// The handle registered under the text form of the instance's "_id"; nullptr when it has no "_id" or
// nothing is registered under it. The class name is not examined.
PictureHandleRef pictureHandleOfObject(const TolvarineInstance& instance);

// Binds the drawing methods on each new picture object. The graphics module installs it when it is
// registered; until then pictures carry only their size.
using PictureMethodsBinder = std::function<void(TolvarineInstance& picture, const PictureHandleRef& handle)>;
void setPictureMethodsBinder(PictureMethodsBinder binder);

} // namespace tolvarine
