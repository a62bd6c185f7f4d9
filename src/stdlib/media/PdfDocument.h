#pragma once
// The native document behind one PDFDocument object. A new document is painted page by page with
// QPdfWriter into memory; widgets and links are queued. When the document is first needed whole (saved,
// read, merged, shown, printed) the page stream is ended once, the bytes are parsed with qpdf, and the
// queued widgets and links, page numbers, title and author are added. An opened document starts finished.
//
// Script coordinates are points with the origin at the top-left of the page, y downward; text positions
// name the top of the text (its baseline lies one font size lower). Used on the run thread only.

#include "stdlib/core/PictureHandle.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPDF;
class QPrinter;

namespace tolvarine {

struct PdfRect {
    double x, y, width, height;
};

class PdfDocument {
public:
    // A new document: no page begun, 595 × 842 points, "Helvetica" 12, black, line width 1.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The PDF file at `path`, read whole into memory; nullptr when it is missing or no PDF (an encrypted
    // file that needs a password included). `read`, when given, reads the file (a run's read, which its
    // stop ends).
    using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    static std::unique_ptr<PdfDocument> open(const std::filesystem::path& path, const FileReader& read = {});

    // ---- Writing (a new document until it is finished) ----
    bool hasPageStream() const { return writer != nullptr; }
    // Ends the open page and begins one of this size; sides are held to 3 … 14400 points.
    void beginPage(double width, double height);
    void drawText(const std::string& text, double x, double y);
    void drawLine(double x1, double y1, double x2, double y2);
    void strokeRect(const PdfRect& rect);
    void fillRect(const PdfRect& rect);
    void drawImage(const PictureHandle& picture, double x, double y);
    // Rows of cell texts: columns 10 points wider than their widest text (at least 40), rows font size
    // + 10 high, the first row shaded.
    void drawTable(const std::vector<std::vector<std::string>>& rows, double x, double y);

    enum class WidgetKind { textField, checkbox, dropdown, button, link };
    // Draws the widget's box on the open page and queues the widget for the page `currentPageIndex`.
    void addWidget(WidgetKind kind, const PdfRect& bounds, const std::string& name,
                   const std::vector<std::string>& options = {});

    std::int64_t createdPageCount = 0;
    std::int64_t currentPageIndex = -1;
    QString fontName = QStringLiteral("Helvetica");
    double fontSize = 12;
    QColor colour = Qt::black;
    double lineWidth = 1;
    std::optional<std::string> title, author, password;
    bool addPageNumbers = false;

    // ---- The finished document ----
    // Ends the page stream once and makes the document; false when there is none (the bytes did not
    // parse: they are kept and tried again next time).
    bool finish();
    bool isFinished() const { return pdf != nullptr; }
    std::int64_t pageCount() const;
    bool removePage(std::int64_t index);
    // Appends copies of the other document's pages (with their widgets). Both must be finished.
    bool appendPagesOf(PdfDocument& other);
    // The text of every page, pages joined by a line feed; or of one page.
    std::string text();
    std::optional<std::string> pageText(std::int64_t index);
    // The first field of this name, in page and widget order, with a value that is not empty.
    std::optional<std::string> fieldValue(const std::string& name);
    // Sets the first field of this name; false when none has it.
    bool setFieldValue(const std::string& name, const std::string& value);
    // Writes the document (encrypted with AES-256 when a password is set) through a temporary file
    // beside the destination, so a failure keeps the old file.
    bool save(const std::filesystem::path& path);
    // The document as PDF bytes, as it is now.
    QByteArray bytes();

private:
    void applyWidgets();
    void applyPageNumbers();
    void applyAttributes();
    void changed() { cachedBytes.reset(); }
    QFont currentFont() const;
    double pageHeight() const { return currentPageSize.height(); }

    struct Widget {
        std::int64_t pageIndex;
        WidgetKind kind;
        PdfRect bounds;
        std::string name;
        std::vector<std::string> options;
    };
    std::vector<Widget> pendingWidgets;
    QSizeF currentPageSize{595, 842};

    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::optional<QByteArray> pageStreamBytes;

    // qpdf reads from memory it does not copy: `source` lives as long as `pdf`.
    std::shared_ptr<std::string> source;
    std::shared_ptr<QPDF> pdf;
    std::optional<QByteArray> cachedBytes;
};

// How many documents program objects hold now, in all runs: an entry goes when its object ends.
std::size_t livePdfDocumentCount();

// Prints the PDF's pages, each scaled to fit the paper and centred, rotated when that fits better. False
// when the printer cannot be painted on or the bytes are no PDF.
bool printPdfPages(const QByteArray& pdf, QPrinter& printer);

// Each page of the PDF as an image at `dpi`, or smaller where a page would be wider than `fitWidth`
// pixels (0: no limit).
std::vector<QImage> renderPdfPages(const QByteArray& pdf, double dpi, const std::function<bool()>& stopped,
                                   double fitWidth = 0);

} // namespace tolvarine
