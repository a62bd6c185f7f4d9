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
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {

constexpr std::int64_t kLargestSide = 16384;
constexpr std::int64_t kLargestPixelCount = std::int64_t(1) << 28;

struct PictureTable;

// What pictureHandleOfObject finds through a Picture object: the object while it lives, and its handle
// held directly, so that the object's methods find its bitmap without the registry for as long as its
// "_id" is still the key it was made with. Made with the object; the end of the object's last copy
// (PictureEndWatch) ends it, and with it the object's entry.
struct PictureBinding {
    PictureBinding() = default;
    PictureBinding(const PictureBinding&) = delete;
    PictureBinding& operator=(const PictureBinding&) = delete;
    ~PictureBinding();

    TolvarineInstance* picture = nullptr;
    PictureHandleRef handle;
    // The "_id" text the object was made with, held so that its bytes stay its own: an "_id" whose bytes
    // lie at the same place is this very text.
    TolvarineValue key;
    Uuid id;
    std::weak_ptr<PictureTable> table;
    // The table's list of the live objects' bindings.
    PictureBinding* previous = nullptr;
    PictureBinding* next = nullptr;
};

// The bindings of the live picture objects. Shared with the ends of the picture objects, which may come
// after the run. The bindings are found by key only for objects that carry another object's key (or one
// that is none): the index by key is made on the first such look-up and kept from then on, so that a run
// that never asks makes and drops no entries.
struct PictureTable {
    std::mutex mutex;
    PictureBinding* first = nullptr;
    std::unordered_map<Uuid, PictureBinding*> index;
    bool indexed = false;
    bool open = true;

    void add(PictureBinding& binding) {
        binding.previous = nullptr;
        binding.next = first;
        if (first) first->previous = &binding;
        first = &binding;
        if (indexed) index.emplace(binding.id, &binding);
    }
    void remove(PictureBinding& binding) {
        (binding.previous ? binding.previous->next : first) = binding.next;
        if (binding.next) binding.next->previous = binding.previous;
        binding.previous = binding.next = nullptr;
        if (indexed) index.erase(binding.id);
    }
    PictureHandleRef find(const Uuid& key) {
        if (!indexed) {
            for (PictureBinding* binding = first; binding; binding = binding->next)
                index.emplace(binding->id, binding);
            indexed = true;
        }
        auto found = index.find(key);
        return found == index.end() ? nullptr : found->second->handle;
    }
};

// A picture object's end: its entry leaves the table. The handle's image and the key's text go after the
// lock, with the binding's members.
PictureBinding::~PictureBinding() {
    const std::shared_ptr<PictureTable> owner = table.lock();
    if (!owner) return;
    std::lock_guard lock(owner->mutex);
    if (owner->open) owner->remove(*this); // else the run's end let go of every binding already
}

// The property setter of every picture object: it watches no property; the end of its last copy is the
// object's end. Its own type lets pictureHandleOfObject tell a picture object made here from any other.
struct PictureEndWatch {
    std::shared_ptr<PictureBinding> binding;
    void operator()(const std::string&, const TolvarineValue&) const {}
};

// The methods of pictures for one list of rows the runs' modules contributed (the Graphics module's, then
// perhaps the AI module's). The rows are static tables, so each list's set is made once for the process
// and shared by every run and thread; the sets stay in a chain from a plain pointer, which nothing
// releases, so that they outlive every object that shares them.
struct PictureMethodsMade {
    std::vector<std::span<const PictureMethod>> rows;
    const SharedMethods* methods;
    const PictureMethodsMade* next;
};

const SharedMethods& pictureMethodsFor(const std::vector<std::span<const PictureMethod>>& contributed) {
    static std::mutex mutex;
    static const PictureMethodsMade* made = nullptr;
    const auto sameRows = [&contributed](const std::vector<std::span<const PictureMethod>>& rows) {
        return std::equal(rows.begin(), rows.end(), contributed.begin(), contributed.end(),
                          [](std::span<const PictureMethod> a, std::span<const PictureMethod> b) {
                              return a.data() == b.data() && a.size() == b.size();
                          });
    };
    std::lock_guard lock(mutex);
    for (const PictureMethodsMade* entry = made; entry; entry = entry->next)
        if (sameRows(entry->rows)) return *entry->methods;
    std::vector<std::string> qualifiedNames;
    std::vector<SharedMethodRow> rows;
    for (std::span<const PictureMethod> list : contributed)
        for (const PictureMethod& row : list)
            qualifiedNames.push_back(std::string("Picture.") + row.name);
    std::size_t at = 0;
    for (std::span<const PictureMethod> list : contributed)
        for (const PictureMethod& row : list)
            rows.push_back({row.name, qualifiedNames[at++], row.arity, row.body});
    const SharedMethods& methods = SharedMethods::lasting(rows, "Picture");
    made = std::make_unique<PictureMethodsMade>(PictureMethodsMade{contributed, &methods, made}).release();
    return methods;
}

struct PictureRegistry : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::pictures;
    void tearDown() override {
        std::vector<PictureHandleRef> handles;
        {
            std::lock_guard lock(table->mutex);
            table->open = false;
            while (PictureBinding* binding = table->first) {
                handles.push_back(std::move(binding->handle));
                table->remove(*binding);
            }
            table->index.clear();
        }
    }
    std::shared_ptr<PictureTable> table = std::make_shared<PictureTable>();
    std::vector<std::span<const PictureMethod>> methods;
    // The methods every picture made now shares, for the rows contributed when they were found
    // (`sharedFor` lists of them).
    const SharedMethods* sharedMethods = nullptr;
    std::size_t sharedFor = 0;
    // "_id", "Width" and "Height" with no values: every picture's properties start as a copy.
    Dictionary propertyLayout;
};

// The key a text names: the 36-character upper-case form Uuid::text writes, and nothing else.
std::optional<Uuid> keyOfText(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::uint64_t halves[2] = {0, 0};
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int value = 0;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return std::nullopt;
        std::uint64_t& half = halves[digits / 16];
        half = (half << 4) | std::uint64_t(value);
        ++digits;
    }
    return Uuid{halves[0], halves[1]};
}

QPen strokePen(const PictureHandle& handle, Qt::PenJoinStyle join) {
    QPen pen(handle.strokeColor);
    pen.setWidthF(handle.lineWidth);
    pen.setJoinStyle(join);
    return pen;
}

// The primitives' drawing step on the handle's image, with its kept painter.
template <class Step> void paint(PictureHandle& handle, Step&& step) {
    std::lock_guard lock(handle.mutex);
    if (handle.image.isNull()) return;
    step(keptPainter(handle));
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.filename().extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

// With the platform's default smoothing. Every primitive sets the pen, brush and composition it uses, so
// nothing one step leaves on the painter changes the next.
QPainter& keptPainter(PictureHandle& handle) {
    if (!handle.openPainter) {
        handle.openPainter = std::make_unique<QPainter>(&handle.image);
        handle.openPainter->setRenderHint(QPainter::Antialiasing);
        handle.openPainter->setRenderHint(QPainter::TextAntialiasing);
        handle.openPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    }
    return *handle.openPainter;
}

void PictureHandle::finishDrawing() const {
    openPainter.reset();
}

bool pictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide &&
           width * height <= kLargestPixelCount;
}

PictureHandle::PictureHandle(std::int64_t width, std::int64_t height, bool transparent)
    : image(int(width), int(height), QImage::Format_ARGB32_Premultiplied), width(width), height(height) {
    // Premultiplied white is all ones and transparent all zeros: the whole buffer at once.
    if (!image.isNull()) std::memset(image.bits(), transparent ? 0x00 : 0xFF, std::size_t(image.sizeInBytes()));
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
        other.finishDrawing();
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
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    });
}

QImage PictureHandle::snapshot() const {
    std::lock_guard lock(mutex);
    finishDrawing();
    return image;
}

void PictureHandle::replaceImage(QImage newImage, std::int64_t newWidth, std::int64_t newHeight) {
    std::lock_guard lock(mutex);
    finishDrawing();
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
    if (registry.sharedFor != registry.methods.size() || !registry.sharedMethods) {
        registry.sharedMethods = &pictureMethodsFor(registry.methods);
        registry.sharedFor = registry.methods.size();
    }
    if (registry.propertyLayout.empty()) {
        for (const char* name : {"_id", "Width", "Height"})
            registry.propertyLayout.set(name, TolvarineValue());
        registry.propertyLayout.layout();
    }

    const Uuid id = Uuid::make();
    InstanceRef picture = TolvarineInstance::make("Picture");
    picture->properties = registry.propertyLayout;
    picture->properties.valueAt(0) = TolvarineValue::makeText(id.text());
    {
        std::lock_guard lock(handle->mutex);
        picture->properties.valueAt(1) = TolvarineValue::makeInteger(handle->width);
        picture->properties.valueAt(2) = TolvarineValue::makeInteger(handle->height);
    }
    registry.sharedMethods->give(*picture);

    auto binding = std::make_shared<PictureBinding>();
    binding->picture = picture.get();
    binding->handle = std::move(handle);
    binding->key = picture->properties.valueAt(0);
    binding->id = id;
    binding->table = registry.table;
    {
        std::lock_guard lock(registry.table->mutex);
        registry.table->add(*binding);
    }
    picture->propertySetter = PictureEndWatch{std::move(binding)};
    return TolvarineValue::makeObject(std::move(picture));
}

PictureHandleRef pictureHandleOfObject(Interpreter& interpreter, const TolvarineInstance& instance) {
    const TolvarineValue* id = instance.properties.find("_id");
    if (!id) return nullptr;
    // A picture object made here whose "_id" is still the text it was made with: its own handle.
    if (const PictureEndWatch* watch = instance.propertySetter.target<PictureEndWatch>()) {
        const PictureBinding& binding = *watch->binding;
        if (binding.picture == &instance && binding.handle && id->isText() &&
            id->textView().data() == binding.key.textView().data())
            return binding.handle;
    }
    PictureRegistry* registry = interpreter.runState().existingSlot<PictureRegistry>();
    if (!registry) return nullptr;
    const std::optional<Uuid> key = id->isText() ? keyOfText(id->textView()) : keyOfText(id->description());
    if (!key) return nullptr;
    std::lock_guard lock(registry->table->mutex);
    return registry->table->find(*key);
}

PictureHandleRef pictureHandleOfValue(Interpreter& interpreter, const TolvarineValue& value) {
    return value.isObject() ? pictureHandleOfObject(interpreter, value.instance()) : nullptr;
}

} // namespace tolvarine
