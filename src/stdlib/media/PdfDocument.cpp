/*
 * Draws new PDF pages with a QPainter, and edits, reads, saves, renders and prints finished
 * documents. Drawing goes through a QPdfWriter into a memory buffer; finish() ends that phase,
 * loads the bytes into qpdf and only then adds form fields, links, page numbers and attributes. A
 * document from open() has no drawing phase and starts with its qpdf object. Page edits, field
 * access and saving work on that object, while text is read by poppler from the output of bytes().
 * Rendering and printing take plain PDF bytes.
 */
#include "stdlib/media/PdfDocument.h"

#include "stdlib/core/ModuleSupport.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPrinter>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <system_error>
#include <unistd.h>

namespace tolvarine {

namespace {

// In points. Both sides of a new page are held within this range by side().
constexpr double kSmallestSide = 3, kLargestSide = 14400;

QColor grey(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// The finite check comes first because std::clamp would hand a NaN straight back. Finite values
// are clamped, so 1 becomes 3 and 20000 becomes 14400; only NaN and infinities take the fallback.
double side(double value, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, kSmallestSide, kLargestSide);
}

std::shared_ptr<QPDF> newQpdf() {
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    return pdf;
}

// Poppler prints its complaints about odd files to stderr; a program's console is no place for them.
void quietPoppler() {
    // The initialiser of a local static runs once even when several threads arrive together, so
    // the handler is installed a single time however often text is read.
    static const bool once = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)once;
}

// Numbers are written with at most three decimals and without trailing zeros, so 0.5 stays 0.5.
QPDFObjectHandle numberArray(std::initializer_list<double> values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (double v : values)
        array.appendItem(QPDFObjectHandle::newReal(v, 3, true));
    return array;
}

// Page-space rectangle of a script rectangle on a page of height H; sides taken as absolute values.
QPDFObjectHandle pageRect(const PdfRect& r, double H) {
    // Script rectangles measure y downwards from the top of the page, PDF measures it upwards from
    // the bottom. With H = 842, a rectangle at (50, 100) of 200 by 20 becomes [50 722 250 742]:
    // lower left corner first, then upper right.
    const double w = std::fabs(r.width), h = std::fabs(r.height);
    return numberArray({r.x, H - r.y - h, r.x + w, H - r.y});
}

QPDFObjectHandle helvetica() {
    return QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// Gets a dictionary entry, putting an empty one in place when the key is missing or holds another
// type. The returned handle shares the stored object, so a replaceKey on the result changes the
// holder's entry too; applyWidgets() and applyPageNumbers() rely on this to nest calls.
QPDFObjectHandle dictionaryKey(QPDFObjectHandle holder, const char* key) {
    QPDFObjectHandle value = holder.getKey(key);
    if (!value.isDictionary()) {
        value = QPDFObjectHandle::newDictionary();
        holder.replaceKey(key, value);
    }
    return holder.getKey(key);
}

// The box need not start at 0, so the height is the difference of its edges.
double mediaHeight(QPDFPageObjectHelper page) {
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    return box.ury - box.lly;
}

double mediaWidth(QPDFPageObjectHelper page) {
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    return box.urx - box.llx;
}

// Strips the line ends, blanks and form feeds that close a page's text, so a page holding nothing
// else counts as empty in text().
std::string trimmedEnd(std::string text) {
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\f'))
        text.pop_back();
    return text;
}

} // namespace

PdfDocument::PdfDocument() {
    buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    writer = std::make_unique<QPdfWriter>(buffer.get());
    // At 72 dots per inch one painter unit is one point. With the margins at zero the origin is
    // the corner of the sheet, so script coordinates can go to the painter unchanged, and
    // applyWidgets() can place its annotations from the same numbers.
    writer->setResolution(72);
    writer->setCreator(QStringLiteral("Tolvarine"));
    writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

PdfDocument::~PdfDocument() {
    // A QPainter has to end before the device it paints on is destroyed.
    if (painter.isActive()) painter.end();
}

std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& path, const FileReader& read) {
    // Without stream exceptions: a folder or a read error is no document, never an escaping exception.
    std::optional<std::string> bytes = read ? read(path) : readWholeFile(path);
    if (!bytes) return nullptr;
    auto content = std::make_shared<std::string>(std::move(*bytes));
    auto document = std::make_unique<PdfDocument>();
    // Without a writer beginPage() returns at once, so the painter never starts and the drawing
    // methods do nothing on an opened document.
    document->writer.reset();
    document->buffer.reset();
    try {
        auto pdf = newQpdf();
        // qpdf reads from this memory later as well and does not copy it, so the string is kept in
        // `source` next to the QPDF object. Asking for the pages right away brings a broken page
        // tree to light here, where it gives a null result, and not in a later call.
        pdf->processMemoryFile(path.string().c_str(), content->data(), content->size());
        (void)pdf->getAllPages();
        document->pdf = std::move(pdf);
        document->source = std::move(content);
        document->currentPageIndex = 0;
    } catch (const std::exception&) {
        return nullptr;
    }
    return document;
}

QFont PdfDocument::currentFont() const {
    QFont font(resolveFontFamily(fontName));
    // Zero, negative and NaN sizes fail the first test and infinity the second; all of them become
    // 12, as Qt accepts only sizes above zero.
    font.setPointSizeF(fontSize > 0 && std::isfinite(fontSize) ? fontSize : 12);
    return font;
}

void PdfDocument::beginPage(double width, double height) {
    if (!writer) return;
    // A side that is not finite falls back to 595 by 842 points.
    currentPageSize = QSizeF(side(width, 595), side(height, 842));
    // The size must be set before begin() or newPage(), since it applies to the page that starts
    // next. ExactMatch keeps the given measures instead of snapping to a standard size close by.
    writer->setPageSize(QPageSize(currentPageSize, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (painter.isActive())
        writer->newPage();
    else
        painter.begin(writer.get());
    // The count before the increment is the zero-based index of the new page. addWidget() stores
    // it, and applyWidgets() uses it to find the page again in the finished file.
    currentPageIndex = createdPageCount;
    ++createdPageCount;
}

void PdfDocument::drawText(const std::string& text, double x, double y) {
    // Written as a negation so that a NaN size is refused too.
    if (!painter.isActive() || !(fontSize > 0)) return;
    painter.save();
    painter.setFont(currentFont());
    painter.setPen(colour);
    // Qt places text by its baseline, while y here marks the upper edge. With y = 100 and size 12
    // the baseline lies at 112.
    painter.drawText(QPointF(x, y + fontSize), QString::fromStdString(text));
    painter.restore();
}

void PdfDocument::drawLine(double x1, double y1, double x2, double y2) {
    if (!painter.isActive()) return;
    painter.save();
    painter.setPen(QPen(colour, lineWidth));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    painter.restore();
}

void PdfDocument::strokeRect(const PdfRect& r) {
    if (!painter.isActive()) return;
    painter.save();
    painter.setPen(QPen(colour, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
    painter.restore();
}

void PdfDocument::fillRect(const PdfRect& r) {
    if (!painter.isActive()) return;
    // This overload takes its colour directly and leaves pen and brush alone, so there is no state
    // to save.
    painter.fillRect(QRectF(r.x, r.y, r.width, r.height), colour);
}

void PdfDocument::drawImage(const PictureHandle& picture, double x, double y) {
    if (!painter.isActive()) return;
    std::int64_t width = 0, height = 0;
    QImage image;
    {
        // The picture's mutex covers only finishing its pending drawing and taking the image and
        // size together. QImage shares its data and copies on write, so painting can go on after
        // the lock is released, even if the picture is changed meanwhile.
        std::lock_guard lock(picture.mutex);
        picture.finishDrawing();
        image = picture.image;
        width = picture.width;
        height = picture.height;
    }
    if (image.isNull()) return;
    // The target has the picture's own width and height in points, and an image with another pixel
    // count is scaled into it.
    painter.drawImage(QRectF(x, y, double(width), double(height)), image);
}

void PdfDocument::drawTable(const std::vector<std::vector<std::string>>& rows, double x, double y) {
    std::size_t columns = 0;
    // The longest row sets the number of columns; shorter rows get empty cells at their end, so
    // the grid stays complete.
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    if (!painter.isActive() || columns == 0) return;
    const QFont font = currentFont();
    // Measured against the writer, so that widths come out in the same 72 dpi units the cells are
    // drawn in.
    const QFontMetricsF metrics(font, writer.get());
    // A column is at least 40 wide, otherwise as wide as its widest text plus 5 on either side. A
    // text of 62 gives 72, one of 20 leaves it at 40.
    std::vector<double> widths(columns, 40.0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], metrics.horizontalAdvance(QString::fromStdString(row[c])) + 10);
    // With font size 12 a row is 22 high, so the third row starts at y + 44 and its text has its
    // baseline 5 above the lower edge, at y + 61.
    const double rowHeight = fontSize + 10;
    painter.save();
    painter.setFont(font);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double top = y + double(r) * rowHeight;
        double left = x;
        for (std::size_t c = 0; c < columns; ++c) {
            const QRectF cell(left, top, widths[c], rowHeight);
            // The first row is the header. Its fill goes down before the outline and the text,
            // which would otherwise be covered.
            if (r == 0) painter.fillRect(cell, grey(0.9));
            painter.setPen(QPen(grey(0.3), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell);
            if (c < rows[r].size()) {
                painter.setPen(colour);
                painter.drawText(QPointF(left + 5, top + rowHeight - 5), QString::fromStdString(rows[r][c]));
            }
            left += widths[c];
        }
    }
    painter.restore();
}

void PdfDocument::addWidget(WidgetKind kind, const PdfRect& bounds, const std::string& name,
                            const std::vector<std::string>& options) {
    // Paints a plain face for the widget into the page itself; the interactive part follows in
    // applyWidgets(). Links have no face, and without a begun page the widget is only recorded.
    if (painter.isActive() && kind != WidgetKind::link) {
        // A checkbox is 14 by 14 whatever size was asked for. applyWidgets() uses the same figure,
        // and the two must agree or the field will not cover its painted box.
        const PdfRect box = kind == WidgetKind::checkbox ? PdfRect{bounds.x, bounds.y, 14, 14} : bounds;
        const QRectF rect(box.x, box.y, box.width, box.height);
        painter.save();
        painter.fillRect(rect, grey(kind == WidgetKind::button ? 0.92 : 0.98));
        const double outline = kind == WidgetKind::checkbox || kind == WidgetKind::button ? 0.55 : 0.65;
        painter.setPen(QPen(grey(outline), 0.75));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        if (kind == WidgetKind::button) {
            QFont font(resolveFontFamily(QStringLiteral("Helvetica")));
            font.setPointSizeF(11);
            const QString label = QString::fromStdString(name);
            const double t = QFontMetricsF(font, writer.get()).horizontalAdvance(label);
            painter.setFont(font);
            painter.setPen(grey(0.2));
            // Centres the label across the box and, taking 11 as the text height, down the box as
            // well: in a box 20 high the baseline is 4.5 above the lower edge.
            painter.drawText(
                QPointF(box.x + (box.width - t) * 0.5, box.y + box.height - (box.height - 11) * 0.5), label);
        }
        painter.restore();
    }
    // Fields cannot be made while the writer is still producing the file, so the request waits
    // here with its page index until finish().
    pendingWidgets.push_back({currentPageIndex, kind, bounds, name, options});
}

// ---- Finishing -----------------------------------------------------------------------------------------

bool PdfDocument::finish() {
    // Ending the painter completes the PDF in the buffer, so it must come before the bytes are
    // taken and before writer and buffer go. The byte array shares its data by reference count and
    // outlives the buffer.
    if (writer) {
        if (painter.isActive()) painter.end();
        pageStreamBytes = buffer->data();
        writer.reset();
        buffer.reset();
    }
    // Reached with no bytes by a repeated call or by an opened document: there is nothing left to
    // build, and the answer is whether a qpdf object exists.
    if (!pageStreamBytes) return pdf != nullptr;
    try {
        auto made = newQpdf();
        auto content =
            std::make_shared<std::string>(pageStreamBytes->constData(), std::size_t(pageStreamBytes->size()));
        // The writer puts out nothing until a painter begins on it, and qpdf would reject zero
        // bytes as a file.
        if (content->empty())
            made->emptyPDF(); // no page was begun
        else
            made->processMemoryFile("document", content->data(), content->size());
        pdf = std::move(made);
        source = std::move(content);
        // Dropped before the additions, so a later call cannot apply them twice. If one of them
        // throws, `pdf` is cleared and later calls answer false.
        pageStreamBytes.reset();
        applyWidgets();
        applyPageNumbers();
        applyAttributes();
    } catch (const std::exception&) {
        pdf.reset();
        return false;
    }
    changed();
    return true;
}

void PdfDocument::applyWidgets() {
    if (pendingWidgets.empty()) return;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    QPDFObjectHandle root = pdf->getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    bool anyField = false;
    for (const Widget& widget : pendingWidgets) {
        // A widget recorded for a page that does not exist is left out.
        if (widget.pageIndex < 0 || widget.pageIndex >= std::int64_t(pages.size())) continue;
        QPDFPageObjectHelper& page = pages[std::size_t(widget.pageIndex)];
        const double H = mediaHeight(page);
        PdfRect bounds = widget.bounds;
        if (widget.kind == WidgetKind::checkbox) bounds.width = bounds.height = 14;
        QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
        annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        // The height of the widget's own page is used for the flip, as pages may differ in size.
        annotation.replaceKey("/Rect", pageRect(bounds, H));
        annotation.replaceKey("/P", page.getObjectHandle());
        // Flag value 4 is the Print bit: the annotation appears on paper as well as on screen.
        annotation.replaceKey("/F", QPDFObjectHandle::newInteger(4));
        const QPDFObjectHandle border = QPDFObjectHandle::parse("<< /W 1 /S /S >>");
        const QPDFObjectHandle fieldName = QPDFObjectHandle::newUnicodeString(widget.name);
        switch (widget.kind) {
        case WidgetKind::textField:
            annotation.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
            annotation.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 12 Tf 0 g"));
            annotation.replaceKey("/MK", QPDFObjectHandle::parse("<< /BG [1] /BC [0.7] >>"));
            break;
        case WidgetKind::checkbox:
            annotation.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
            annotation.replaceKey("/MK", QPDFObjectHandle::parse("<< /BC [0.6] >>"));
            annotation.replaceKey("/AS", QPDFObjectHandle::newName("/Off"));
            break;
        case WidgetKind::dropdown: {
            annotation.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
            // The standard counts flag bits from 1, so the combo flag, bit 18, is 1 << 17 =
            // 131072. The push button flag below, bit 17, follows the same way.
            annotation.replaceKey("/Ff", QPDFObjectHandle::newInteger(1 << 17)); // a combo box
            QPDFObjectHandle choices = QPDFObjectHandle::newArray();
            for (const std::string& option : widget.options)
                choices.appendItem(QPDFObjectHandle::newUnicodeString(option));
            annotation.replaceKey("/Opt", choices);
            annotation.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 12 Tf 0 g"));
            annotation.replaceKey("/MK", QPDFObjectHandle::parse("<< /BG [1] /BC [0.7] >>"));
            break;
        }
        case WidgetKind::button:
            annotation.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
            annotation.replaceKey("/Ff", QPDFObjectHandle::newInteger(1 << 16)); // a push button
            // Viewers paint a button's face over the page: the caption keeps its label readable.
            annotation.replaceKey("/MK", QPDFObjectHandle::parse("<< /BG [0.92] /BC [0.6] >>"));
            // getKey() returns a handle to the same dictionary, so this adds to the /MK just
            // stored. The caption is a text string from the script and is set as an object, which
            // spares escaping it into the parsed literal.
            annotation.getKey("/MK").replaceKey("/CA", QPDFObjectHandle::newUnicodeString(widget.name));
            annotation.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 11 Tf 0.2 g"));
            break;
        case WidgetKind::link: {
            annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
            annotation.replaceKey("/Border", numberArray({0, 0, 0}));
            annotation.replaceKey("/C", numberArray({0, 0, 1}));
            // Only a name with a scheme becomes an action. A bare "notes.txt" is a valid relative
            // URL without one, so its link area is added but leads nowhere.
            const QUrl url(QString::fromStdString(widget.name), QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty()) {
                QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
                action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
                action.replaceKey("/URI", QPDFObjectHandle::newString(widget.name));
                annotation.replaceKey("/A", action);
            }
            break;
        }
        }
        // Field and widget are merged into one dictionary, which the standard allows for a field
        // with a single widget: /T and /FT belong to the field, /Rect and /BS to its appearance on
        // the page.
        if (widget.kind != WidgetKind::link) {
            annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
            annotation.replaceKey("/T", fieldName);
            annotation.replaceKey("/BS", border);
        }
        // Must be indirect, because the same object is listed in the page's /Annots and in the
        // form's /Fields. A direct dictionary would be written out twice, as two unrelated
        // objects.
        annotation = pdf->makeIndirectObject(annotation);
        QPDFObjectHandle pageObject = page.getObjectHandle();
        if (!pageObject.getKey("/Annots").isArray())
            pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray());
        pageObject.getKey("/Annots").appendItem(annotation);
        // Links are annotations but not form fields, so a document with links alone gets no
        // /AcroForm.
        if (widget.kind == WidgetKind::link) continue;
        if (!form.isDictionary()) {
            form = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            root.replaceKey("/AcroForm", form);
        }
        if (!form.getKey("/Fields").isArray()) form.replaceKey("/Fields", QPDFObjectHandle::newArray());
        form.getKey("/Fields").appendItem(annotation);
        anyField = true;
    }
    if (anyField) {
        // No appearance streams are written for the fields, so viewers are asked to build them.
        form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
        form.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
        // The /DA strings above name the font /Helv, and viewers look that name up in the form's
        // default resources.
        dictionaryKey(dictionaryKey(form, "/DR"), "/Font").replaceKey("/Helv", helvetica());
    }
}

// "n / total" in Helvetica 9, grey, centred in a box 60 wide and 15 high whose lower edge lies 15 points
// above the bottom of the page. The text is part of the page, so readers and text extraction see it.
void PdfDocument::applyPageNumbers() {
    if (!addPageNumbers) return;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    const std::string total = std::to_string(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper& page = pages[i];
        const std::string number = std::to_string(i + 1) + " / " + total;
        // Helvetica widths: digits 556, space and slash 278 thousandths of the size.
        double advance = 0;
        // For "1 / 3" there are two digits and three narrow characters: 2 * 0.556 + 3 * 0.278 =
        // 1.946, times 9 gives 17.514. On a page 595 wide the text then starts at 297.5 - 8.757 =
        // 288.743.
        for (char c : number)
            advance += (c >= '0' && c <= '9') ? 0.556 : 0.278;
        advance *= 9;
        const double x = mediaWidth(page) * 0.5 - advance / 2;
        // The box starts at 15; half of the 6 points left over by the text and one more lift the
        // baseline to 19.
        const double baseline = 15 + (15 - 9) / 2.0 + 1;
        QPDFObjectHandle resources = dictionaryKey(page.getObjectHandle(), "/Resources");
        // A content stream can use a font only through the page's resources. The name is
        // distinctive so that it does not replace a font the page already uses.
        dictionaryKey(resources, "/Font").replaceKey("/TvPageNumber", helvetica());
        char content[200];
        std::snprintf(content, sizeof content,
                      "\nQ\nq 0.5 g BT /TvPageNumber 9 Tf %.2f %.2f Td (%s) Tj ET Q\n", x, baseline,
                      number.c_str());
        // The page's own content is put between this q and the Q that opens the second stream.
        // Whatever transformation, clip or colour it leaves behind is undone, and the number is
        // placed in plain page coordinates with y upwards.
        page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), content), false);
    }
}

void PdfDocument::applyAttributes() {
    if (!title && !author) return;
    QPDFObjectHandle trailer = pdf->getTrailer();
    // An existing dictionary is added to, so the entries the writer made, such as the creator,
    // stay. A title or author that was not set leaves its key untouched.
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    if (title) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(*title));
    if (author) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(*author));
}

// ---- The finished document -------------------------------------------------------------------------------

std::int64_t PdfDocument::pageCount() const {
    // Until finish() has succeeded there is no qpdf object, and the count is 0 even if pages have
    // been drawn.
    if (!pdf) return 0;
    try {
        return std::int64_t(pdf->getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

bool PdfDocument::removePage(std::int64_t index) {
    // The upper bound also rejects every index of an empty document, so the lookup below stays in
    // range.
    if (!pdf || index < 0 || index >= pageCount()) return false;
    try {
        QPDFPageDocumentHelper pages(*pdf);
        pages.removePage(pages.getAllPages()[std::size_t(index)]);
    } catch (const std::exception&) {
        return false;
    }
    changed();
    return true;
}

bool PdfDocument::appendPagesOf(PdfDocument& other) {
    if (!pdf || !other.pdf) return false;
    try {
        QPDFPageDocumentHelper to(*pdf);
        QPDFAcroFormDocumentHelper toForm(*pdf);
        QPDFAcroFormDocumentHelper fromForm(*other.pdf);
        // The list is a copy taken before anything is added. When a document is appended to
        // itself, the loop therefore ends after the original pages: 3 pages become 6.
        const std::vector<QPDFPageObjectHelper> from = QPDFPageDocumentHelper(*other.pdf).getAllPages();
        const bool self = &other == this;
        for (const QPDFPageObjectHelper& page : from) {
            QPDFObjectHandle source = page.getObjectHandle();
            // copyForeignObject() refuses objects of the same document, and one page object should
            // not stand twice in the page tree; so a document's own pages are duplicated by a
            // shallow copy.
            QPDFObjectHandle copy = self ? source.shallowCopy() : pdf->copyForeignObject(source);
            to.addPage(QPDFPageObjectHelper(copy), false);
            // Copied form fields have to be made known to the receiving document's form, or their
            // widgets would lie on the page without belonging to a field.
            if (!self) toForm.fixCopiedAnnotations(copy, source, fromForm);
        }
    } catch (const std::exception&) {
        return false;
    }
    changed();
    return true;
}

QByteArray PdfDocument::bytes() {
    if (!pdf) return {};
    // The cached form is returned for as long as it is set, so any edit of `pdf` must empty it, or
    // text() and pageText() would go on reading the old state.
    if (cachedBytes) return *cachedBytes;
    try {
        // Written without the password, which only save() applies, so that the text functions can
        // load the result.
        QPDFWriter out(*pdf);
        out.setOutputMemory();
        out.write();
        std::shared_ptr<Buffer> written = out.getBufferSharedPointer();
        // This constructor copies the data, which is needed because the qpdf buffer is released at
        // the end of the block.
        cachedBytes =
            QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
    } catch (const std::exception&) {
        return {};
    }
    return *cachedBytes;
}

namespace {

// load_from_raw_data() does not copy, so the bytes must outlive the document. Members are
// destroyed in reverse order: the document goes first, which makes the order of these two fields
// matter.
struct PopplerText {
    QByteArray data;
    std::unique_ptr<poppler::document> document;
};

std::unique_ptr<PopplerText> loadText(QByteArray data) {
    quietPoppler();
    auto loaded = std::make_unique<PopplerText>();
    // Stored before loading, so the pointer handed to poppler belongs to the array that is kept.
    loaded->data = std::move(data);
    if (loaded->data.isEmpty()) return nullptr;
    loaded->document.reset(
        poppler::document::load_from_raw_data(loaded->data.constData(), int(loaded->data.size())));
    if (!loaded->document) return nullptr;
    return loaded;
}

std::string textOfPage(poppler::document& document, int index) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return {};
    // In the order the page draws it: physical layout joins small words ("1 / 3" reads "1/3").
    const poppler::byte_array utf8 = page->text(page->page_rect(), poppler::page::raw_order_layout).to_utf8();
    return trimmedEnd(std::string(utf8.begin(), utf8.end()));
}

} // namespace

std::string PdfDocument::text() {
    std::unique_ptr<PopplerText> loaded = loadText(bytes());
    if (!loaded) return {};
    std::string all;
    for (int i = 0; i < loaded->document->pages(); ++i) {
        const std::string page = textOfPage(*loaded->document, i);
        // Empty pages add no separator: pages reading "A", nothing and "B" give "A" and "B" on two
        // neighbouring lines.
        if (page.empty()) continue;
        if (!all.empty()) all += '\n';
        all += page;
    }
    return all;
}

std::optional<std::string> PdfDocument::pageText(std::int64_t index) {
    // No value means there is no such page or the document could not be read; a page without text
    // gives an empty string.
    if (index < 0 || index >= pageCount()) return std::nullopt;
    std::unique_ptr<PopplerText> loaded = loadText(bytes());
    if (!loaded || index >= loaded->document->pages()) return std::nullopt;
    return textOfPage(*loaded->document, int(index));
}

namespace {

// Every widget of the document in page and annotation order, with its field.
template <class Visit> bool forEachField(QPDF& pdf, const std::string& name, Visit visit) {
    QPDFAcroFormDocumentHelper form(pdf);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        for (QPDFAnnotationObjectHelper& widget : form.getWidgetAnnotationsForPage(page)) {
            // A field may own several widgets and is then visited once for each, until `visit`
            // returns true. The name must be the full one, with the names of parent fields joined
            // by dots.
            QPDFFormFieldObjectHelper field = form.getFieldForAnnotation(widget);
            if (field.isNull() || field.getFullyQualifiedName() != name) continue;
            if (visit(field)) return true;
        }
    return false;
}

} // namespace

std::optional<std::string> PdfDocument::fieldValue(const std::string& name) {
    if (!pdf) return std::nullopt;
    std::optional<std::string> found;
    try {
        forEachField(*pdf, name, [&](QPDFFormFieldObjectHelper& field) {
            std::string value = field.getValueAsString();
            // An empty value does not end the search, so another widget of that name may still
            // supply one. The caller cannot tell an empty field from a missing one: both give no
            // value.
            if (value.empty()) return false;
            found = std::move(value);
            return true;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return found;
}

bool PdfDocument::setFieldValue(const std::string& name, const std::string& value) {
    if (!pdf) return false;
    bool set = false;
    try {
        set = forEachField(*pdf, name, [&](QPDFFormFieldObjectHelper& field) {
            field.setV(QPDFObjectHandle::newUnicodeString(value));
            // Stops at the first match, so the value is set on one field only.
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
    if (set) changed();
    return set;
}

bool PdfDocument::save(const std::filesystem::path& path) {
    if (!pdf) return false;
    // Written in memory, then to the file whole through a temporary file: a full disk or a failed close
    // answers False and leaves the old file as it was.
    std::shared_ptr<Buffer> bytes;
    try {
        QPDFWriter out(*pdf);
        out.setOutputMemory();
        // The one password serves as user and owner password, every permission is granted, and
        // metadata is encrypted too. Because of this the file is written afresh here and not taken
        // from cachedBytes.
        if (password)
            out.setR6EncryptionParameters(password->c_str(), password->c_str(), true, true, true, true, true,
                                          true, qpdf_r3p_full, true);
        out.write();
        bytes = out.getBufferSharedPointer();
    } catch (const std::exception&) {
        return false;
    }
    return bytes && writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes->getBuffer()),
                                                          bytes->getSize()));
}

// ---- Pages as images and on paper ----------------------------------------------------------------------

std::vector<QImage> renderPdfPages(const QByteArray& pdf, double dpi, const std::function<bool()>& stopped,
                                   double fitWidth) {
    std::vector<QImage> images;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked()) return images;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // `stopped` is asked before each page; the pages finished until then are returned.
    for (int i = 0; i < document->numPages() && !(stopped && stopped()); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) {
            // A null image holds the place of an unreadable page, so that index i in the result
            // still means page i.
            images.emplace_back();
            continue;
        }
        const double points = page->pageSizeF().width();
        // fitWidth is in pixels and can only lower the resolution. At 150 dpi, a page 595 points
        // wide and a fitWidth of 400 give 72 * 400 / 595, about 48.4 dpi, and an image about 400
        // pixels wide.
        const double scaled = fitWidth > 0 && points > 0 ? std::min(dpi, 72.0 * fitWidth / points) : dpi;
        images.push_back(page->renderToImage(scaled, scaled));
    }
    return images;
}

bool printPdfPages(const QByteArray& pdf, QPrinter& printer) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked()) return false;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    QPainter paper;
    if (!paper.begin(&printer)) return false;
    // Capped at 300, as an image at the full resolution of a 1200 dpi printer would hold sixteen
    // times as many pixels.
    const double dpi = std::min(printer.resolution(), 300);
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) continue;
        if (i > 0) printer.newPage();
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        const QSizeF points = page->pageSizeF();
        // Turned a quarter when the page's orientation differs from the paper's.
        const bool turn = (points.width() > points.height()) != (area.width() > area.height());
        const QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1,
                                                 turn ? Poppler::Page::Rotate90 : Poppler::Page::Rotate0);
        if (image.isNull()) continue;
        // The image is scaled to the largest size that fits the printable area with its
        // proportions kept, then centred. An image of 1000 by 2000 in an area of 1500 by 2000
        // keeps its size and starts 250 from the left.
        const QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        paper.drawImage(target, image);
    }
    return paper.end();
}

} // namespace tolvarine
