/*
 * Gives Picture objects their analysis methods and turns the results into script values. A call
 * passes through subjectOf, which yields an opaque copy of the image and the picture's size in
 * units; the detector works on the pixels, and boxObject scales its normalised boxes to those
 * units. Without a usable image the methods return an empty array or empty text rather than an
 * error. The animal and classification methods do not look at the picture at all.
 */
#include "stdlib/net/PictureAnalysis.h"

#define ZX_USE_UTF8 // texts as UTF-8 std::string

#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"

#include <QPainter>
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace tolvarine {

namespace {

// The picture's image as opaque 32-bit pixels over white (transparent parts read as paper).
QImage analysedImage(const PictureHandle& picture) {
    // Works on a snapshot, so the picture itself is not painted on. A null image goes straight
    // back, because a painter cannot work on one; subjectOf then rejects it.
    QImage image = picture.snapshot();
    if (image.isNull()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // The inner block destroys the painter, and so finishes the painting, before the image is
        // returned.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque;
}

// Builds a script object of the given class from one finding, in the picture's units with y
// counted downward. The confidence is widened from float, so 0.1 shows up as about 0.10000000149.
TolvarineValue boxObject(const char* className, const Finding& finding, double W, double H) {
    const PictureBox box = pictureBoxOf(finding.box, W, H);
    InstanceRef object = TolvarineInstance::make(className);
    object->properties.set("X", TolvarineValue::makeDouble(box.x));
    object->properties.set("Y", TolvarineValue::makeDouble(box.y));
    object->properties.set("Width", TolvarineValue::makeDouble(box.width));
    object->properties.set("Height", TolvarineValue::makeDouble(box.height));
    object->properties.set("Confidence", TolvarineValue::makeDouble(double(finding.confidence)));
    return TolvarineValue::makeObject(std::move(object));
}

TolvarineValue labelObject(const char* className, const Label& label) {
    InstanceRef object = TolvarineInstance::make(className);
    object->properties.set("Label", TolvarineValue::makeText(label.identifier));
    object->properties.set("Confidence", TolvarineValue::makeDouble(double(label.confidence)));
    return TolvarineValue::makeObject(std::move(object));
}

// The analysed image and the picture's size in units; nothing without a handle.
struct Subject {
    // Pixels here and units in W and H may differ; normalised boxes are what links the two.
    QImage image;
    double W = 0, H = 0;
};
// Gathers what a detector needs, or nothing when the object has no handle or its image has no
// pixels. Callers must test the result before using it.
std::optional<Subject> subjectOf(TolvarineInstance& picture, Interpreter& interpreter) {
    PictureHandleRef handle = pictureHandleOfObject(interpreter, picture);
    if (!handle) return std::nullopt;
    Subject subject;
    subject.image = analysedImage(*handle);
    {
        // The lock covers just the two size reads and is gone before the slow analysis starts.
        std::lock_guard lock(handle->mutex);
        subject.W = double(handle->width);
        subject.H = double(handle->height);
    }
    if (subject.image.isNull() || subject.image.width() == 0 || subject.image.height() == 0)
        return std::nullopt;
    return subject;
}

TolvarineValue detectBarcodes(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    std::vector<TolvarineValue> found;
    if (std::optional<Subject> subject = subjectOf(picture, interpreter)) {
        const QImage& image = subject->image;
        // The view only points at the image's pixels, so the subject must outlive the reading.
        // Format_RGB32 lies in memory as blue, green, red and an unused byte on little-endian
        // machines, which is BGRX; the line length is passed because rows may be padded.
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                    ZXing::ImageFormat::BGRX, int(image.bytesPerLine()));
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view)) {
            // Codes that were located but not decoded, or that hold no text, are left out.
            if (!result.isValid() || result.text().empty()) continue;
            InstanceRef code = TolvarineInstance::make("Barcode");
            code->properties.set("Value", TolvarineValue::makeText(result.text()));
            // The type is ZXing's own name for the format, such as QRCode.
            code->properties.set("Type", TolvarineValue::makeText(ZXing::ToString(result.format())));
            found.push_back(TolvarineValue::makeObject(std::move(code)));
        }
    }
    return TolvarineValue::makeArray(std::move(found));
}

TolvarineValue detectFaces(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    std::vector<TolvarineValue> found;
    if (std::optional<Subject> subject = subjectOf(picture, interpreter))
        for (const Finding& face : findFaces(subject->image))
            found.push_back(boxObject("Face", face, subject->W, subject->H));
    return TolvarineValue::makeArray(std::move(found));
}

// Reports at most 10 rectangles, largest first, as findRectangles orders them.
TolvarineValue detectRectangles(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    std::vector<TolvarineValue> found;
    if (std::optional<Subject> subject = subjectOf(picture, interpreter))
        for (const Finding& box : findRectangles(subject->image, 10))
            found.push_back(boxObject("Rectangle", box, subject->W, subject->H));
    return TolvarineValue::makeArray(std::move(found));
}

// Shared by both text methods, so they see the same lines; no subject gives no lines.
std::vector<std::string> linesOf(TolvarineInstance& picture, Interpreter& interpreter) {
    std::optional<Subject> subject = subjectOf(picture, interpreter);
    return subject ? recognizeLines(subject->image) : std::vector<std::string>();
}

// Joins the lines with a newline between them and none at the end: "a" and "b" give "a\nb".
// Testing for empty text to spot the first line works because recognizeLines drops blank lines.
TolvarineValue recognizeText(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    std::string text;
    for (const std::string& line : linesOf(picture, interpreter))
        text += (text.empty() ? "" : "\n") + line;
    return TolvarineValue::makeText(text);
}

TolvarineValue recognizeTextLines(TolvarineInstance& picture, Arguments, Interpreter& interpreter) {
    std::vector<TolvarineValue> lines;
    for (std::string& line : linesOf(picture, interpreter))
        lines.push_back(TolvarineValue::makeText(std::move(line)));
    return TolvarineValue::makeArray(std::move(lines));
}

// No animal model ships: the labels of no observation.
TolvarineValue detectAnimals(TolvarineInstance&, Arguments, Interpreter&) {
    return TolvarineValue::makeArray({});
}

// No classification model ships: nothing passes the cut-offs.
TolvarineValue classifyImage(TolvarineInstance&, Arguments, Interpreter&) {
    std::vector<TolvarineValue> kept;
    for (const Label& label : keptClassifications({}))
        kept.push_back(labelObject("Classification", label));
    return TolvarineValue::makeArray(std::move(kept));
}

// Ties each script name to its function. The functions share one signature, so those that need no
// picture or arguments still take them.
const PictureMethod kAnalysisMethods[] = {
    {"DetectBarcodes", 0, detectBarcodes},     {"DetectFaces", 0, detectFaces},
    {"RecognizeText", 0, recognizeText},       {"RecognizeTextLines", 0, recognizeTextLines},
    {"DetectAnimals", 0, detectAnimals},       {"ClassifyImage", 0, classifyImage},
    {"DetectRectangles", 0, detectRectangles},
};

} // namespace

void addPictureAnalysisMethods(Interpreter& interpreter) {
    addPictureMethods(interpreter, kAnalysisMethods);
}

// Flips the y axis and scales. For a 200 × 100 picture, the box x 0.1, y 0.2, width 0.3, height
// 0.4 becomes x 20, y (1 − 0.2 − 0.4) × 100 = 40, width 60, height 40.
PictureBox pictureBoxOf(const NormalisedBox& box, double W, double H) {
    return {box.x * W, (1.0 - box.y - box.height) * H, box.width * W, box.height * H};
}

// Does not sort: the ten kept are the first to pass, so the input must come best first if the best
// are wanted.
std::vector<Label> keptClassifications(std::span<const Label> all) {
    std::vector<Label> kept;
    for (const Label& label : all) {
        // Written as a negated comparison so that a NaN confidence is dropped too; exactly 0.05f
        // also fails.
        if (!(label.confidence > 0.05f)) continue;
        kept.push_back(label);
        if (kept.size() == 10) break;
    }
    return kept;
}

} // namespace tolvarine
