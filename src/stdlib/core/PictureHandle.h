#pragma once
// The bitmap behind every script "Picture" object: an image of a size in picture units (one pixel a
// unit) with the pen and font state that the drawing methods use. Handles live in the run's picture
// registry under the hidden "_id" of their picture object, so that any module handed a Picture finds its
// bitmap; an entry goes when its object ends, and the whole registry when the run ends.
//
// Drawing happens on the thread that calls (the run thread): QImage and QPainter need no GUI thread.
// Each handle has a mutex, so that a window showing the picture or another module reading it never sees
// half a drawing step. One painter stays open on the image from one drawing step to the next and is ended
// before anything reads or replaces the image (finishDrawing), so a reader always sees all that was drawn.

#include "language/values/Value.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace tolvarine {

class Interpreter;
class PictureHandle;
using PictureHandleRef = std::shared_ptr<PictureHandle>;

// Largest pictures we make: a side of 16384 units and 2^28 pixels (1 GiB of pixels). Larger requests
// give the neutral result instead of exhausting memory.
bool pictureSizeAllowed(std::int64_t width, std::int64_t height);

class PictureHandle {
public:
    // A width × height image, cleared to transparent or else filled white. Sizes must be allowed
    // (pictureSizeAllowed); callers check.
    PictureHandle(std::int64_t width, std::int64_t height, bool transparent);
    // Wraps an image of its own size.
    explicit PictureHandle(QImage image);

    // The image file at `path` (any format Qt reads), its size in pixels whatever resolution the file
    // records; nullptr when it is missing, unreadable or no image.
    static PictureHandleRef load(const std::filesystem::path& path);

    // Writes the picture in the format its extension names, in any case: "jpg"/"jpeg" (quality 90),
    // "tif"/"tiff", "bmp", "gif"; PNG for every other extension or none. True when the file was written.
    bool save(const std::filesystem::path& path) const;

    // Drawing primitives, in top-down picture coordinates (origin top-left, y downward).
    void strokeRect(double x, double y, double width, double height);
    void fillRect(double x, double y, double width, double height);
    void strokeEllipse(double x, double y, double width, double height);
    void fillEllipse(double x, double y, double width, double height);
    void strokeLine(double x1, double y1, double x2, double y2);
    // The lower edge of the text's layout box lies `fontSize` below y; the text starts at x.
    void drawText(const std::string& text, double x, double y);
    // The other picture's whole image at its own size, composited over (source over). Drawing a picture
    // onto itself draws its content from before the call.
    void drawPicture(const PictureHandle& other, double x, double y);
    // The whole picture takes the fill colour.
    void clear();

    // A copy of the image as it is now (shared until either side changes it).
    QImage snapshot() const;
    // Puts a new image of a new size in place.
    void replaceImage(QImage newImage, std::int64_t newWidth, std::int64_t newHeight);

    // Ends the drawing the primitives keep open from one call to the next, so that `image` holds all that
    // was drawn. Code that reads or replaces `image` directly calls it first, holding `mutex`; snapshot,
    // replaceImage and save do so themselves.
    void finishDrawing() const;

    // Guards every field below. The primitives, snapshot and replaceImage take it themselves; code that
    // reads or writes the fields directly takes it too when another thread may look.
    mutable std::mutex mutex;
    // Read only after finishDrawing (a painter may still be drawing into it).
    QImage image;
    std::int64_t width = 0;
    std::int64_t height = 0;
    QColor strokeColor{Qt::black};
    QColor fillColor{Qt::white};
    double lineWidth = 1.0;
    double fontSize = 14.0;
    QString fontName{QStringLiteral("Helvetica")};

private:
    friend QPainter& keptPainter(PictureHandle& handle);
    // The primitives' painter on `image`, begun by the first of them and kept until the image is read or
    // replaced (a painter costs more to begin than most shapes cost to draw). After `image`, so that it
    // ends before the image does.
    mutable std::unique_ptr<QPainter> openPainter;
};

// The family that draws a font name: the name itself when installed, its metric twin for the classic
// PostScript names (Helvetica, Times, Courier), else the system font's family.
QString resolveFontFamily(const QString& name);

// A method every Picture object has. Modules contribute their rows when they are registered for a run
// (the Graphics module its drawing methods, the AI module its image analysis); every Picture made during
// that run then shares all rows, in the order they were contributed, with the other pictures made for
// the same rows (TolvarineInstance::sharedMethods). The body receives the picture object it is called on
// and finds the handle with pictureHandleOfObject; a method read as a value holds its picture.
struct PictureMethod {
    const char* name;   // as "DrawLine"; the callable is named "Picture." + name
    std::int64_t arity; // -1: any number
    SharedMethodBody body;
};
// `rows` must outlive the run: a static table.
void addPictureMethods(Interpreter& interpreter, std::span<const PictureMethod> rows);

// A new object of class "Picture" for the handle: the handle is registered under a new UUID that the
// object keeps in its hidden "_id"; "Width" and "Height" come from the handle, and it shares the methods
// the run's modules contributed. The entry goes when the object ends. The object holds its handle too, so
// its methods find it without the registry while its "_id" is the text it was made with.
TolvarineValue makePictureObject(Interpreter& interpreter, PictureHandleRef handle);

// The handle registered under the text form of the instance's "_id"; nullptr when it has no "_id" or
// nothing is registered under it. The class name is not examined.
PictureHandleRef pictureHandleOfObject(Interpreter& interpreter, const TolvarineInstance& instance);
// The same for an argument: nullptr unless it is an object with a registered "_id".
PictureHandleRef pictureHandleOfValue(Interpreter& interpreter, const TolvarineValue& value);

} // namespace tolvarine
