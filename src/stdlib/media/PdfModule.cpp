// PDF: documents laid out page by page (text, lines, rectangles, pictures, tables, form fields, buttons and
// links), or opened from files; their text and field values read, pages removed and merged, saved with an
// optional password, shown in a preview window and printed.
#include "language/tree/RunHost.h"
#include "language/values/MainThread.h"
#include "platform/Uuid.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/media/MediaWindow.h"
#include "stdlib/media/PdfDocument.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tolvarine {

namespace {

// Documents by the hidden "_id" of their objects. An entry goes when its object ends.
struct PdfRegistry {
    // The lock guards the map alone, not the documents in it. It is held just for a lookup,
    // insert, erase or count, so slow work on one document does not hold up other runs.
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<PdfDocument>> documents;
};
// One registry for the whole process, made on first use; C++ makes that first use thread-safe.
PdfRegistry& registry() {
    static PdfRegistry shared;
    return shared;
}

// Gives a shared owner rather than a plain pointer, so a document in use stays alive even if its
// entry is erased meanwhile. Null when the object has no "_id" or its entry is gone.
std::shared_ptr<PdfDocument> documentOf(const TolvarineInstance& object) {
    const TolvarineValue* id = object.properties.find("_id");
    if (!id) return nullptr;
    PdfRegistry& table = registry();
    std::lock_guard lock(table.mutex);
    auto found = table.documents.find(id->description());
    return found == table.documents.end() ? nullptr : found->second;
}

// The document finished for reading; nullptr when there is none.
std::shared_ptr<PdfDocument> finishedDocumentOf(const TolvarineInstance& object) {
    // Finishing ends the page stream, so asking for a document here also closes it for further
    // pages. merge uses this for the document it copies from.
    std::shared_ptr<PdfDocument> document = documentOf(object);
    return document && document->finish() ? document : nullptr;
}

using MethodBody = TolvarineValue (*)(TolvarineInstance& self, PdfDocument& document, Arguments args,
                                      Interpreter& interpreter);

// Reads the first four arguments without checking how many there are, so a method that uses it
// needs an arity of at least 4. One value that is no number makes the whole result empty, and the
// callers then draw nothing.
std::optional<PdfRect> rectArguments(Arguments args) {
    const auto x = args[0].asDouble(), y = args[1].asDouble(), w = args[2].asDouble(), h = args[3].asDouble();
    if (!x || !y || !w || !h) return std::nullopt;
    return PdfRect{*x, *y, *w, *h};
}

// Shared by the widget methods whose arguments run x, y, width, height, name.
TolvarineValue addWidget(PdfDocument& document, Arguments args, PdfDocument::WidgetKind kind) {
    const std::optional<PdfRect> bounds = rectArguments(args);
    if (!bounds) return {};
    std::vector<std::string> options;
    // The kind is tested first because only AddDropdown has a sixth argument; reading args[5] for
    // the others would go past their five.
    if (kind == PdfDocument::WidgetKind::dropdown && args[5].isArray())
        for (const TolvarineValue& item : args[5].arrayItems())
            options.push_back(item.description());
    document.addWidget(kind, *bounds, args[4].description(), options);
    return {};
}

// Takes any number of arguments: with none or one the page is 595 × 842, and with two or more each
// side that is no number falls back by itself. AddPage("wide", 300), where "wide" has no number
// value, gives 595 × 300.
TolvarineValue addPage(TolvarineInstance& self, PdfDocument& document, Arguments args, Interpreter&) {
    double width = 595, height = 842;
    if (args.size() >= 2) {
        width = args[0].asDouble().value_or(595);
        height = args[1].asDouble().value_or(842);
    }
    // An opened document has no page stream, so the call leaves it and its PageCount as they are.
    if (!document.hasPageStream()) return {};
    document.beginPage(width, height);
    // PageCount is a copy kept on the object, not a live view. Whatever changes the number of
    // pages has to set it again, as RemovePage and merge do.
    self.properties.set("PageCount", TolvarineValue::makeInteger(document.createdPageCount));
    return {};
}

// Components are held to 0 … 255 and scaled to 0 … 1: 300 becomes 1.0, -5 becomes 0 and 51 becomes
// 0.2. If one of the three is no integer, the old colour stays.
TolvarineValue setColor(TolvarineInstance&, PdfDocument& document, Arguments args, Interpreter&) {
    const auto r = args[0].asInteger(), g = args[1].asInteger(), b = args[2].asInteger();
    if (!r || !g || !b) return {};
    auto unit = [](std::int64_t v) { return float(std::clamp<std::int64_t>(v, 0, 255)) / 255.0f; };
    document.colour = QColor::fromRgbF(unit(*r), unit(*g), unit(*b));
    return {};
}

TolvarineValue drawTable(TolvarineInstance&, PdfDocument& document, Arguments args, Interpreter&) {
    const auto x = args[0].asDouble(), y = args[1].asDouble();
    if (!x || !y || !args[2].isArray()) return {};
    std::vector<std::vector<std::string>> rows;
    for (const TolvarineValue& item : args[2].arrayItems()) {
        // A row that is no array is left out, so later rows move up; an empty array still makes a
        // row, one without cells.
        if (!item.isArray()) continue;
        // The reference stays valid because nothing is added to `rows` until this row is filled.
        std::vector<std::string>& row = rows.emplace_back();
        for (const TolvarineValue& cell : item.arrayItems())
            row.push_back(cell.description());
    }
    document.drawTable(rows, *x, *y);
    return {};
}

// Both documents are finished before any page is copied, the other one first. The other stays
// finished even when this one then fails, and `other` keeps it alive during the copying.
TolvarineValue merge(TolvarineInstance& self, PdfDocument& document, Arguments args, Interpreter&) {
    if (!args[0].isObject()) return TolvarineValue::makeBoolean(false);
    std::shared_ptr<PdfDocument> other = finishedDocumentOf(args[0].instance());
    if (!other || !document.finish()) return TolvarineValue::makeBoolean(false);
    if (!document.appendPagesOf(*other)) return TolvarineValue::makeBoolean(false);
    self.properties.set("PageCount", TolvarineValue::makeInteger(document.pageCount()));
    return TolvarineValue::makeBoolean(true);
}

// Width of the preview window in pixels. Pages are held to 620 - 40 = 580: a page of 595 points
// would be about 793 pixels wide at 96 dpi and is made smaller.
constexpr int kPreviewWidth = 620;

TolvarineValue show(TolvarineInstance&, PdfDocument& document, Arguments, Interpreter& interpreter) {
    if (!document.finish()) return {};
    // Without a GUI thread there is no window to show: nothing to render.
    MainThreadDispatcher* gui = interpreter.host().mainThread();
    if (!gui || gui->isMainThread()) return {};
    const std::int64_t pages = document.pageCount();
    // Rendered here, on the run thread, so the window opens at once; a Stop ends the rendering. Pages fit
    // the window's width.
    const std::vector<QImage> images = renderPdfPages(
        document.bytes(), 96, [&interpreter] { return interpreter.stopRequested(); }, kPreviewWidth - 40);
    // The function below captures `images` and `pages` by reference, so it has to run before show
    // returns.
    showMediaWindow(
        interpreter,
        [&] {
            auto window = std::make_unique<QScrollArea>();
            window->setWindowTitle(QStringLiteral("PDF Preview (%1 pages)").arg(pages));
            window->setBackgroundRole(QPalette::Dark);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setSpacing(12);
            for (const QImage& image : images) {
                auto* page = new QLabel;
                // Pixmaps belong to the GUI thread while QImage may be used on any, which is why
                // the pages arrive as images and are converted here.
                page->setPixmap(QPixmap::fromImage(image));
                layout->addWidget(page, 0, Qt::AlignHCenter);
            }
            // The scroll area takes ownership of the column, which owns the labels through its
            // layout. Qt wants the layout in place before setWidget, so this comes after the loop.
            window->setWidget(column);
            window->setAlignment(Qt::AlignHCenter);
            window->resize(kPreviewWidth, 820);
            return std::unique_ptr<QWidget>(std::move(window));
        },
        WindowWait::untilClosed);
    return {};
}

// With the panel, the dialog is a window of its own on the GUI thread: the run waits for its answer or
// its Stop (which closes it), and the rest of the application stays usable meanwhile.
bool printWithPanel(Interpreter& interpreter, const QByteArray& bytes) {
    MainThreadDispatcher* gui = interpreter.host().mainThread();
    // The loop below blocks its thread until the dialog is gone. On the GUI thread that would also
    // block the dialog, so the panel is refused there.
    if (!gui || gui->isMainThread()) return false;
    // Shared between the waiting run and the dialog's handlers. The flags are atomic because the
    // handlers set them on the GUI thread while the run reads them; `dialog` turns null by itself
    // when the dialog is deleted.
    struct Job {
        std::atomic<bool> done{false};
        std::atomic<bool> printed{false};
        QPointer<QPrintDialog> dialog;
    };
    auto job = std::make_shared<Job>();
    bool opened = false;
    gui->runAndWait([&] {
        // Widgets need a full QApplication. With a plain QCoreApplication `opened` stays false and
        // the result is false instead of an endless wait.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        // The dialog holds just a plain pointer to the printer. The copies captured by both
        // handlers keep the printer alive for as long as the dialog may use it.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        auto* dialog = new QPrintDialog(printer.get());
        // Closing deletes the dialog whether it was accepted or rejected, and `destroyed` is what
        // ends the wait. Without this attribute `done` would stay false after the user's answer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Printing runs inside the accepted signal, before the dialog is deleted. So `printed` has
        // its final value by the time `done` is set.
        QObject::connect(dialog, &QDialog::accepted,
                         [job, printer, bytes] { job->printed = printPdfPages(bytes, *printer); });
        QObject::connect(dialog, &QObject::destroyed, [job, printer] { job->done = true; });
        job->dialog = dialog;
        // open() returns at once, unlike exec(), so the GUI thread goes back to its own event loop
        // while the run waits below.
        dialog->open();
        opened = true;
    });
    if (!opened) return false;
    using namespace std::chrono_literals;
    while (!job->done) {
        // A Stop does not leave the loop directly: it rejects the dialog and goes on waiting for
        // its deletion. The request may be repeated on later passes, hence the null check. A
        // rejected dialog prints nothing, so the result is then false.
        if (interpreter.stopRequested()) {
            gui->runAndWait([job] {
                if (job->dialog) job->dialog->reject();
            });
        }
        std::this_thread::sleep_for(15ms);
    }
    return job->printed;
}

TolvarineValue print(TolvarineInstance&, PdfDocument& document, Arguments args, Interpreter& interpreter) {
    // Without an argument the panel is shown; a false first argument prints directly.
    const bool panel = args.empty() || args[0].isTruthy();
    if (!document.finish()) return TolvarineValue::makeBoolean(false);
    // The bytes are taken on the run thread, where the document may be used. The GUI thread gets
    // these bytes and does not touch the document.
    const QByteArray bytes = document.bytes();
    if (panel) return TolvarineValue::makeBoolean(printWithPanel(interpreter, bytes));
    QPrinter printer(QPrinter::HighResolution);
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty())
        return TolvarineValue::makeBoolean(false); // no printer here
    return TolvarineValue::makeBoolean(printPdfPages(bytes, printer));
}

// An arity of -1 marks methods that look at args.size() themselves. The others index their
// arguments unchecked, so the arity must cover the highest index the body reads.
struct Method {
    const char* name;
    std::int64_t arity;
    MethodBody body;
};

#define PDF_FALSE TolvarineValue::makeBoolean(false)

// makeDocumentObject puts each entry on every new object. The lambdas capture nothing, which lets
// them convert to the plain function pointer in `body`. A new method that fails with something
// other than Nil also needs a case in neutralResult.
const Method kDocumentMethods[] = {
    {"AddPage", -1, addPage},
    {"SetPage", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         // The index is stored as given, with no range check here; widgets added afterwards are
         // queued for that page.
         if (auto index = a[0].asInteger()) d.currentPageIndex = *index;
         return TolvarineValue();
     }},
    {"RemovePage", 1,
     [](TolvarineInstance& self, PdfDocument& d, Arguments a, Interpreter&) {
         const auto index = a[0].asInteger();
         // Asks isFinished() instead of calling finish(), so a document still being written
         // refuses the removal and its page stream stays open.
         if (!index || !d.isFinished() || !d.removePage(*index)) return PDF_FALSE;
         self.properties.set("PageCount", TolvarineValue::makeInteger(d.pageCount()));
         return TolvarineValue::makeBoolean(true);
     }},
    {"DrawText", 3,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         const auto x = a[0].asDouble(), y = a[1].asDouble();
         if (x && y) d.drawText(a[2].description(), *x, *y);
         return TolvarineValue();
     }},
    {"SetFont", 2,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         d.fontName = QString::fromStdString(a[0].description());
         // The name changes in any case, the size only when the second argument is a number.
         if (auto size = a[1].asDouble()) d.fontSize = *size;
         return TolvarineValue();
     }},
    {"SetColor", 3, setColor},
    {"SetLineWidth", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         if (auto width = a[0].asDouble()) d.lineWidth = *width;
         return TolvarineValue();
     }},
    {"DrawLine", 4,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         // The four slots hold two points here: width and height are the end point, not a size.
         // DrawLine(10, 20, 110, 20) runs from (10, 20) to (110, 20).
         if (auto r = rectArguments(a)) d.drawLine(r->x, r->y, r->width, r->height);
         return TolvarineValue();
     }},
    {"DrawRectangle", 4,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         if (auto r = rectArguments(a)) d.strokeRect(*r);
         return TolvarineValue();
     }},
    {"FillRectangle", 4,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         if (auto r = rectArguments(a)) d.fillRect(*r);
         return TolvarineValue();
     }},
    {"DrawImage", 3,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter& interpreter) {
         const auto x = a[0].asDouble(), y = a[1].asDouble();
         PictureHandleRef picture = pictureHandleOfValue(interpreter, a[2]);
         if (x && y && picture) d.drawImage(*picture, *x, *y);
         return TolvarineValue();
     }},
    {"DrawTable", 3, drawTable},
    {"AddTextField", 5,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         return addWidget(d, a, PdfDocument::WidgetKind::textField);
     }},
    {"AddCheckbox", 3,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         const auto x = a[0].asDouble(), y = a[1].asDouble();
         // Checkboxes have a fixed side of 14 points and take three arguments, too few for
         // rectArguments.
         if (x && y) d.addWidget(PdfDocument::WidgetKind::checkbox, {*x, *y, 14, 14}, a[2].description());
         return TolvarineValue();
     }},
    {"AddDropdown", 6,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         return addWidget(d, a, PdfDocument::WidgetKind::dropdown);
     }},
    {"AddButton", 5,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         return addWidget(d, a, PdfDocument::WidgetKind::button);
     }},
    {"AddLink", 5,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         return addWidget(d, a, PdfDocument::WidgetKind::link);
     }},
    {"GetFieldValue", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         // Widgets are queued until the document is finished, so fields added just before can be
         // read only after this step.
         if (!d.finish()) return TolvarineValue();
         const std::optional<std::string> value = d.fieldValue(a[0].description());
         return value ? TolvarineValue::makeText(*value) : TolvarineValue();
     }},
    {"SetFieldValue", 2,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         if (!d.finish()) return PDF_FALSE;
         return TolvarineValue::makeBoolean(d.setFieldValue(a[0].description(), a[1].description()));
     }},
    {"GetText", 0,
     [](TolvarineInstance&, PdfDocument& d, Arguments, Interpreter&) {
         return TolvarineValue::makeText(d.finish() ? d.text() : std::string());
     }},
    {"GetTextFromPage", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         const auto index = a[0].asInteger();
         // The index is checked first, so a call with a bad argument does not end the page stream.
         if (!index || !d.finish()) return TolvarineValue::makeText("");
         return TolvarineValue::makeText(d.pageText(*index).value_or(""));
     }},
    {"SetTitle", 1,
     [](TolvarineInstance& self, PdfDocument& d, Arguments a, Interpreter&) {
         // Kept twice: the document carries the title into the PDF, and the property lets the
         // program read it back.
         d.title = a[0].description();
         self.properties.set("Title", TolvarineValue::makeText(*d.title));
         return TolvarineValue();
     }},
    {"SetAuthor", 1,
     [](TolvarineInstance& self, PdfDocument& d, Arguments a, Interpreter&) {
         d.author = a[0].description();
         self.properties.set("Author", TolvarineValue::makeText(*d.author));
         return TolvarineValue();
     }},
    {"AddPageNumbers", 0,
     [](TolvarineInstance&, PdfDocument& d, Arguments, Interpreter&) {
         d.addPageNumbers = true;
         return TolvarineValue();
     }},
    {"SetPassword", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter&) {
         // Only stored here. Encryption happens in save, so the password has to be set before
         // SaveToFile.
         d.password = a[0].description();
         return TolvarineValue();
     }},
    {"Merge", 1, merge},
    {"SaveToFile", 1,
     [](TolvarineInstance&, PdfDocument& d, Arguments a, Interpreter& interpreter) {
         if (!d.finish()) return PDF_FALSE;
         return TolvarineValue::makeBoolean(d.save(resolveProgramPath(interpreter, a[0].description())));
     }},
    {"Show", 0, show},
    {"Print", -1, print},
};

#undef PDF_FALSE

// The neutral result of each method when its object has no document.
TolvarineValue neutralResult(std::string_view method) {
    // These values must match what the table's methods return on failure, and the names must be
    // spelled as there. A method not listed gives Nil.
    if (method == "RemovePage" || method == "SetFieldValue" || method == "Merge" || method == "SaveToFile" ||
        method == "Print")
        return TolvarineValue::makeBoolean(false);
    if (method == "GetText" || method == "GetTextFromPage") return TolvarineValue::makeText("");
    return {};
}

// A plain back pointer, since the object holds its methods and the methods hold this link: an
// owning reference would form a cycle and the object would not end.
struct DocumentLink {
    TolvarineInstance* object = nullptr;
};

TolvarineValue makeDocumentObject(std::shared_ptr<PdfDocument> document) {
    const std::string id = Uuid::make().text();
    InstanceRef object = TolvarineInstance::make("PDFDocument");
    object->properties.set("_id", TolvarineValue::makeText(id));
    // An opened document has created no pages but counts those it was parsed with: with three
    // pages this is max(0, 3) = 3.
    object->properties.set("PageCount", TolvarineValue::makeInteger(
                                            std::max(document->createdPageCount, document->pageCount())));
    object->properties.set("Title",
                           document->title ? TolvarineValue::makeText(*document->title) : TolvarineValue());
    object->properties.set("Author",
                           document->author ? TolvarineValue::makeText(*document->author) : TolvarineValue());
    {
        // `document` is moved into the registry here, so everything read from it has to come
        // earlier.
        std::lock_guard lock(registry().mutex);
        registry().documents.emplace(id, std::move(document));
    }
    auto link = std::make_shared<DocumentLink>(DocumentLink{object.get()});
    // Clearing the link comes with erasing the entry: a method value that outlives its object then
    // finds null instead of a dangling pointer. The captures are by value because this runs long
    // after the function has returned.
    whenInstanceEnds(*object, [link, id] {
        link->object = nullptr;
        std::lock_guard lock(registry().mutex);
        registry().documents.erase(id);
    });
    for (const Method& method : kDocumentMethods)
        object->addMethod(method.name, std::string("PDFDocument.") + method.name, method.arity,
                          [link, method](Arguments args, Interpreter& interpreter) {
                              if (!link->object) return neutralResult(method.name);
                              // Looked up on each call, and the local owner keeps the document
                              // alive until the body returns.
                              std::shared_ptr<PdfDocument> document = documentOf(*link->object);
                              if (!document) return neutralResult(method.name);
                              return method.body(*link->object, *document, args, interpreter);
                          });
    return TolvarineValue::makeObject(std::move(object));
}

TolvarineValue create(Arguments, Interpreter&) {
    return makeDocumentObject(std::make_shared<PdfDocument>());
}

// The path is the program's own (relative to its folder), as every other file a module opens.
TolvarineValue open(Arguments args, Interpreter& interpreter) {
    std::unique_ptr<PdfDocument> document =
        PdfDocument::open(resolveProgramPath(interpreter, args[0].description()),
                          [&interpreter](const std::filesystem::path& path) { return readRunFile(interpreter, path); });
    if (!document) return {};
    return makeDocumentObject(std::shared_ptr<PdfDocument>(std::move(document)));
}

const ModuleFunction kPDFFunctions[] = {
    {"Create", 0, create}, // PDF.Create(): a new document without pages
    {"Open", 1, open},     // PDF.Open(path): the document in the file, or Nil
};

} // namespace

std::size_t livePdfDocumentCount() {
    std::lock_guard lock(registry().mutex);
    return registry().documents.size();
}

void registerPDFModule(Interpreter& interpreter) {
    bindModule(interpreter, "PDF", makeModuleObject("PDF", kPDFFunctions));
}

} // namespace tolvarine
