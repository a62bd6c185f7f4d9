#include "stdlib/core/PictureHandle.h"

#include "language/tree/RunState.h"
#include "platform/Uuid.h"
#include "stdlib/core/GifWriter.h"
#include "stdlib/core/ModuleSupport.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {

constexpr std::int64_t kLargestSide = 16384;
constexpr std::int64_t kLargestPixelCount = std::int64_t(1) << 28;

// Keys to handles. Shared with the end actions of the picture objects, which may run after the run.
struct PictureTable {
    std::mutex mutex;
    std::unordered_map<std::string, PictureHandleRef> handles;
};

struct PictureRegistry : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::pictures;
    void tearDown() override {
        std::lock_guard lock(table->mutex);
        table->handles.clear();
    }
    std::shared_ptr<PictureTable> table = std::make_shared<PictureTable>();
    std::vector<std::span<const PictureMethod>> methods;
    // The methods' names in their order, with placeholders for the callables: every picture copies it and
    // binds its own callables in place (no search or growth while filling, and one layout for all).
    // Made with the first picture, once every module has contributed its rows.
    OrderedMap<CallableRef> methodLayout;
    std::size_t methodCount = 0;
};

// What a bound method knows of its object: nothing once the object has ended (a method value a program
// kept must not reach a freed object).
struct PictureLink {
    TolvarineInstance* picture = nullptr;
};

QPen strokePen(const PictureHandle& handle, Qt::PenJoinStyle join) {
    QPen pen(handle.strokeColor);
    pen.setWidthF(handle.lineWidth);
    pen.setJoinStyle(join);
    return pen;
}

// A painter on the handle's image with the platform's default smoothing.
void paint(PictureHandle& handle, const std::function<void(QPainter&)>& step) {
    std::lock_guard lock(handle.mutex);
    if (handle.image.isNull()) return;
    QPainter painter(&handle.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    step(painter);
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.filename().extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

bool pictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide &&
           width * height <= kLargestPixelCount;
}

PictureHandle::PictureHandle(std::int64_t width, std::int64_t height, bool transparent)
    : image(int(width), int(height), QImage::Format_ARGB32_Premultiplied), width(width), height(height) {
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
}

PictureHandle::PictureHandle(QImage picture)
    : image(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)), width(picture.width()),
      height(picture.height()) {}

PictureHandleRef PictureHandle::load(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    QImage loaded = reader.read();
    if (loaded.isNull()) return nullptr;
    return std::make_shared<PictureHandle>(std::move(loaded));
}

bool PictureHandle::save(const std::filesystem::path& path) const {
    const QImage picture = snapshot();
    if (picture.isNull()) return false;
    const std::string extension = lowerExtension(path);
    if (extension == "gif") return writeGif(picture, path);
    QByteArray format = "png";
    int quality = -1;
    if (extension == "jpg" || extension == "jpeg") {
        format = "jpeg";
        quality = 90;
    } else if (extension == "tif" || extension == "tiff") {
        format = "tiff";
    } else if (extension == "bmp") {
        format = "bmp";
    }
    // Encoded in memory, then written whole through a temporary file, so a failed save keeps the old file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    bool encoded = false;
    // JPEG and BMP keep no transparency: see-through parts go onto white, as a viewer shows them.
    if (format == "jpeg" || format == "bmp") {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, picture);
        encoded = writer.write(flat);
    } else {
        encoded = writer.write(picture);
    }
    return encoded && writeWholeFile(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void PictureHandle::strokeRect(double x, double y, double w, double h) {
    paint(*this, [&](QPainter& painter) {
        painter.setPen(strokePen(*this, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(x, y, w, h));
    });
}

void PictureHandle::fillRect(double x, double y, double w, double h) {
    paint(*this, [&](QPainter& painter) { painter.fillRect(QRectF(x, y, w, h).normalized(), fillColor); });
}

void PictureHandle::strokeEllipse(double x, double y, double w, double h) {
    paint(*this, [&](QPainter& painter) {
        painter.setPen(strokePen(*this, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x, y, w, h));
    });
}

void PictureHandle::fillEllipse(double x, double y, double w, double h) {
    paint(*this, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor);
        painter.drawEllipse(QRectF(x, y, w, h));
    });
}

void PictureHandle::strokeLine(double x1, double y1, double x2, double y2) {
    paint(*this, [&](QPainter& painter) {
        QPen pen = strokePen(*this, Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    });
}

QString resolveFontFamily(const QString& name) {
    static const std::pair<const char*, const char*> kTwins[] = {
        {"Helvetica", "Nimbus Sans"},      {"Helvetica Neue", "Nimbus Sans"},   {"Arial", "Nimbus Sans"},
        {"Times", "Nimbus Roman"},         {"Times New Roman", "Nimbus Roman"}, {"Courier", "Nimbus Mono PS"},
        {"Courier New", "Nimbus Mono PS"},
    };
    if (!name.isEmpty() && QFontDatabase::hasFamily(name)) return name;
    for (const auto& [classic, twin] : kTwins)
        if (name.compare(QLatin1String(classic), Qt::CaseInsensitive) == 0 && QFontDatabase::hasFamily(twin))
            return QString::fromLatin1(twin);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

void PictureHandle::drawText(const std::string& text, double x, double y) {
    paint(*this, [&](QPainter& painter) {
        QFont font(resolveFontFamily(fontName));
        font.setPixelSize(std::max(1, int(std::lround(fontSize))));
        const QFontMetricsF metrics(font);
        const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
        // The box of n lines ends `fontSize` below y and grows upward, as a string placed at a point does.
        const double boxHeight = metrics.height() + double(lines.size() - 1) * metrics.lineSpacing();
        const double top = y + fontSize - boxHeight;
        painter.setFont(font);
        painter.setPen(strokeColor);
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(x, top + metrics.ascent() + double(i) * metrics.lineSpacing()),
                             lines[i]);
    });
}

void PictureHandle::drawPicture(const PictureHandle& other, double x, double y) {
    // Taken before this picture's lock: the same handle may be on both sides.
    QImage source;
    std::int64_t sourceWidth = 0, sourceHeight = 0;
    {
        std::lock_guard lock(other.mutex);
        source = other.image;
        sourceWidth = other.width;
        sourceHeight = other.height;
    }
    if (source.isNull()) return;
    paint(*this, [&](QPainter& painter) {
        painter.drawImage(QRectF(x, y, double(sourceWidth), double(sourceHeight)), source);
    });
}

void PictureHandle::clear() {
    paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, double(width), double(height)), fillColor);
    });
}

QImage PictureHandle::snapshot() const {
    std::lock_guard lock(mutex);
    return image;
}

void PictureHandle::replaceImage(QImage newImage, std::int64_t newWidth, std::int64_t newHeight) {
    std::lock_guard lock(mutex);
    image = std::move(newImage);
    width = newWidth;
    height = newHeight;
}

// ---- The registry and the picture objects ---------------------------------------------------------------

void addPictureMethods(Interpreter& interpreter, std::span<const PictureMethod> rows) {
    interpreter.runState().slot<PictureRegistry>().methods.push_back(rows);
}

TolvarineValue makePictureObject(Interpreter& interpreter, PictureHandleRef handle) {
    PictureRegistry& registry = interpreter.runState().slot<PictureRegistry>();
    std::string id = Uuid::make().text();
    InstanceRef picture = TolvarineInstance::make("Picture");
    picture->properties.set("_id", TolvarineValue::makeText(id));
    {
        std::lock_guard lock(handle->mutex);
        picture->properties.set("Width", TolvarineValue::makeInteger(handle->width));
        picture->properties.set("Height", TolvarineValue::makeInteger(handle->height));
    }
    {
        std::lock_guard lock(registry.table->mutex);
        registry.table->handles.emplace(id, std::move(handle));
    }
    auto link = std::make_shared<PictureLink>(PictureLink{picture.get()});
    whenInstanceEnds(*picture, [link, id, table = std::weak_ptr<PictureTable>(registry.table)] {
        link->picture = nullptr;
        if (auto held = table.lock()) {
            std::lock_guard lock(held->mutex);
            held->handles.erase(id);
        }
    });
    std::size_t rowCount = 0;
    for (std::span<const PictureMethod> rows : registry.methods)
        rowCount += rows.size();
    if (registry.methodCount != rowCount) {
        registry.methodLayout = {};
        CallableRef placeholder =
            TolvarineCallable::make("Picture", 0, [](Arguments, Interpreter&) { return TolvarineValue(); });
        for (std::span<const PictureMethod> rows : registry.methods)
            for (const PictureMethod& row : rows)
                registry.methodLayout.set(row.name, placeholder);
        registry.methodLayout.layout();
        registry.methodCount = rowCount;
    }
    picture->methods = registry.methodLayout;
    for (std::span<const PictureMethod> rows : registry.methods)
        for (const PictureMethod& row : rows) {
            // A later row of the same name takes the place of the earlier one, as setting it again does.
            const std::int64_t at = picture->methods.indexOf(row.name);
            picture->methods.valueAt(std::size_t(at)) =
                TolvarineCallable::make(std::string("Picture.") + row.name, row.arity,
                                        [link, body = row.body](Arguments args, Interpreter& running) {
                                            if (!link->picture) return TolvarineValue();
                                            return body(*link->picture, args, running);
                                        });
        }
    return TolvarineValue::makeObject(std::move(picture));
}

PictureHandleRef pictureHandleOfObject(Interpreter& interpreter, const TolvarineInstance& instance) {
    const TolvarineValue* id = instance.properties.find("_id");
    if (!id) return nullptr;
    PictureRegistry* registry = interpreter.runState().existingSlot<PictureRegistry>();
    if (!registry) return nullptr;
    std::lock_guard lock(registry->table->mutex);
    auto found = registry->table->handles.find(id->description());
    return found == registry->table->handles.end() ? nullptr : found->second;
}

PictureHandleRef pictureHandleOfValue(Interpreter& interpreter, const TolvarineValue& value) {
    return value.isObject() ? pictureHandleOfObject(interpreter, value.instance()) : nullptr;
}

} // namespace tolvarine
