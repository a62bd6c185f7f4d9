// PDF documents written by programs, read back with poppler and qpdf: text, tables, fields, page sizes,
// page numbers, passwords, merging, pixels of the pages and printing.
#include "MediaTestSupport.h"
#include "stdlib/media/PdfDocument.h"

#include <QPrinter>
#include <cstdlib>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace tolvarine {
namespace {

using testing::MediaFolder;

// qpdf's own structural check of a file (and, with a password, of its decryption).
bool passesQpdfCheck(const std::filesystem::path& file, const std::string& password = "") {
    std::string command = "qpdf --check ";
    if (!password.empty()) command += "--password=" + password + " ";
    command += "'" + file.string() + "' >/dev/null 2>&1";
    // The shell's status is zero only when qpdf ends without errors or warnings, so a mere warning
    // fails the check too, and so does a machine that has no qpdf tool.
    return std::system(command.c_str()) == 0;
}

std::unique_ptr<poppler::document> load(const std::filesystem::path& file, const std::string& password = "") {
    // The one password is passed as both owner and user password. The caller owns the document;
    // the pointer can be null, and a document that did load can still be locked, so callers test
    // for both.
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(file.string(), password, password));
}

std::string pageText(poppler::document& document, int index) {
    // The index counts from 0 and the created page belongs to the caller, hence the unique_ptr.
    // Raw order gives the text in the order the page's content stream holds it, without imitating
    // the layout.
    std::unique_ptr<poppler::page> page(document.create_page(index));
    const poppler::byte_array text = page->text(page->page_rect(), poppler::page::raw_order_layout).to_utf8();
    // The byte array carries no terminating zero, so the string is built from its two ends.
    return {text.begin(), text.end()};
}

void keep(const std::filesystem::path& file, const std::string& name) {
    // Without the variable nothing is copied, so ordinary runs leave no files behind once their
    // MediaFolder is gone. Overwriting lets a repeated run refresh the same picture folder instead
    // of throwing.
    if (const char* shots = std::getenv("TOLVARINE_SCREENSHOTS"))
        std::filesystem::copy_file(file, std::filesystem::path(shots) / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

// One program uses nearly the whole drawing and field interface, then four readers look at the
// same file: the program itself through PDF.Open, poppler, PdfDocument and qpdf.
TEST(Pdf, TextTableAndFieldsRoundTripThroughAFile) {
    MediaFolder folder;
    const std::string output = folder.run(R"(
Var doc As Object = PDF.Create()
doc.SetTitle("Quarterly")
doc.SetAuthor("Ann")
doc.AddPage()
doc.SetFont("Helvetica", 18)
doc.DrawText(72, 72, "Sales report")
doc.SetFont("Helvetica", 12)
doc.DrawTable(72, 120, [["Region", "Total"], ["North", "1200"], ["South"]])
doc.AddTextField(72, 300, 200, 20, "customer")
doc.AddTextField(72, 330, 200, 20, "customer")
doc.AddCheckbox(100, 100, "agree")
doc.AddDropdown(72, 360, 120, 20, "size", ["S", "M", "L"])
doc.AddButton(72, 400, 100, 24, "Send")
doc.AddLink(72, 440, 100, 20, "https://example.org/")
doc.AddPage(300, 200)
doc.DrawText(10, 10, "Second page")
doc.AddPage("wide", 300)
doc.AddPageNumbers()
Print doc.PageCount
Print IsNil(doc.GetFieldValue("customer"))
Print doc.SetFieldValue("customer", "Zoë") + " " + doc.SetFieldValue("nobody", "x")
Print doc.GetFieldValue("customer")
Print doc.SaveToFile("report.pdf")
doc.DrawText(10, 40, "too late")
doc.AddPage()
Print doc.PageCount + " " + doc.SaveToFile("report.pdf")
Var back As Object = PDF.Open("report.pdf")
Print back.PageCount + " " + IsNil(back.Title)
Print back.GetFieldValue("customer")
Print back.GetTextFromPage(3) = ""
)");
    // The unset field reads as Nil, and setting the unknown field "nobody" gives False. Once
    // saved, the document takes no more pages: AddPage leaves the count at 3, yet a second save
    // still succeeds. The reopened document has a Nil title but keeps the field value, and page
    // index 3, one past the last, reads as empty text.
    EXPECT_EQ(output, "3\nTrue\nTrue False\nZoë\nTrue\n3 True\n3 True\nZoë\nTrue\n");
    const std::filesystem::path file = folder.path("report.pdf");
    EXPECT_TRUE(passesQpdfCheck(file));
    std::unique_ptr<poppler::document> pdf = load(file);
    ASSERT_TRUE(pdf);
    // This has to stop the test on a wrong count, because the loop below uses each created page
    // without checking it.
    ASSERT_EQ(pdf->pages(), 3);
    // Page sizes: the default, two numbers, and a width that is no number.
    const double sizes[3][2] = {{595, 842}, {300, 200}, {595, 300}};
    // The third page shows that only the unreadable side falls back: "wide" becomes the default
    // width 595 while the given height 300 stays. One point of tolerance allows for rounding.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        EXPECT_NEAR(page->page_rect().width(), sizes[i][0], 1) << i;
        EXPECT_NEAR(page->page_rect().height(), sizes[i][1], 1) << i;
    }
    const poppler::byte_array title = pdf->get_title().to_utf8();
    EXPECT_EQ(std::string(title.begin(), title.end()), "Quarterly");
    const std::string first = pageText(*pdf, 0);
    EXPECT_NE(first.find("Sales report"), std::string::npos) << first;
    EXPECT_NE(first.find("Region"), std::string::npos) << first;
    EXPECT_NE(first.find("North"), std::string::npos) << first;
    EXPECT_NE(first.find("1200"), std::string::npos) << first;
    EXPECT_NE(first.find("Send"), std::string::npos) << first;
    // AddPageNumbers ran after the third AddPage, so the total on the first page already counts
    // all three.
    EXPECT_NE(first.find("1 / 3"), std::string::npos) << first;
    EXPECT_EQ(first.find("too late"), std::string::npos) << first;
    EXPECT_NE(pageText(*pdf, 2).find("3 / 3"), std::string::npos);
    std::unique_ptr<PdfDocument> opened = PdfDocument::open(file);
    ASSERT_TRUE(opened);
    // A page without readable text becomes an empty string, so the searches below fail with a
    // message instead of throwing on an empty optional.
    const std::string second = opened->pageText(1).value_or("");
    EXPECT_NE(second.find("Second page"), std::string::npos) << second;
    EXPECT_NE(second.find("2 / 3"), std::string::npos) << second;

    // The widgets: the check box at (100, 100) lies at (100, 728, 14, 14) in page space; the link has its
    // action; both "customer" fields are fields, and only the first took the value.
    QPDF parsed;
    parsed.processFile(file.string().c_str());
    QPDFObjectHandle firstPage = parsed.getAllPages()[0];
    QPDFObjectHandle annotations = firstPage.getKey("/Annots");
    ASSERT_TRUE(annotations.isArray());
    // Annotations keep the order of the program's calls: two text fields at 0 and 1, the check box
    // at 2, the dropdown at 3, the button at 4 and the link at 5.
    ASSERT_EQ(annotations.getArrayNItems(), 6);
    // PDF measures upwards from the page's lower edge while the program measures down from the
    // top. On the 842 point page the box's upper edge is 842 - 100 = 742, and its lower edge 742 -
    // 14 = 728.
    const QPDFObjectHandle::Rectangle box = annotations.getArrayItem(2).getKey("/Rect").getArrayAsRectangle();
    EXPECT_DOUBLE_EQ(box.llx, 100);
    EXPECT_DOUBLE_EQ(box.lly, 728);
    EXPECT_DOUBLE_EQ(box.urx, 114);
    EXPECT_DOUBLE_EQ(box.ury, 742);
    EXPECT_EQ(annotations.getArrayItem(0).getKey("/V").getUTF8Value(), "Zoë");
    // qpdf returns a null object for a key that is absent, so this holds when the second field has
    // no value at all.
    EXPECT_TRUE(annotations.getArrayItem(1).getKey("/V").isNull());
    EXPECT_EQ(annotations.getArrayItem(5).getKey("/A").getKey("/URI").getStringValue(),
              "https://example.org/");
    // One fewer than the annotations: the link is an annotation but no form field.
    EXPECT_EQ(parsed.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 5);
    keep(file, "pdf-report.pdf");
}

TEST(Pdf, PixelsLandWhereTheProgramPutThem) {
    PdfDocument document;
    document.beginPage(200, 100);
    document.colour = Qt::red;
    document.fillRect({0, 0, 50, 20});
    document.beginPage(100, 400);
    document.colour = Qt::blue;
    document.fillRect({60, 350, 40, 50});
    // Drawing before the first page and after finishing reaches no page.
    ASSERT_TRUE(document.finish());
    document.fillRect({0, 0, 100, 400});
    // At 72 dots per inch one point becomes one pixel, so the coordinates drawn above can be used
    // directly as pixel positions below.
    const std::vector<QImage> pages = renderPdfPages(document.bytes(), 72, {});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), QSize(200, 100));
    EXPECT_EQ(pages[0].pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(pages[0].pixelColor(10, 30), QColor(Qt::white));
    // (80, 390) lies inside the blue rectangle, which spans x 60 to 100 and y 350 to 400. The two
    // white samples after it would be blue if the fill made after finish() had reached the page.
    EXPECT_EQ(pages[1].pixelColor(80, 390), QColor(Qt::blue));
    EXPECT_EQ(pages[1].pixelColor(80, 300), QColor(Qt::white));
    EXPECT_EQ(pages[1].pixelColor(10, 10), QColor(Qt::white));
}

TEST(Pdf, ColoursTablesAndPageSidesFollowTheProgram) {
    MediaFolder folder;
    // The count is compared with its value before the run, so documents held elsewhere in the
    // process do not disturb the result.
    const std::size_t before = livePdfDocumentCount();
    folder.run(R"(
Var doc As Object = PDF.Create()
doc.AddPage(300, 200)
doc.SetColor(300, -5, 128)
doc.FillRectangle(200, 150, 50, 30)
doc.SetColor("red", 0, 0)
doc.FillRectangle(250, 150, 50, 30)
doc.SetColor(0, 0, 0)
doc.DrawTable(0, 0, [["a"], ["b", "c", "d"], ["e", "f"], "not a row"])
doc.AddPage(1, 100000)
doc.SaveToFile("shapes.pdf")
Var more As Object = PDF.Create()
Var andMore As Object = PDF.Open("shapes.pdf")
)");
    // The documents went with the run's objects.
    EXPECT_EQ(livePdfDocumentCount(), before);
    std::unique_ptr<PdfDocument> opened = PdfDocument::open(folder.path("shapes.pdf"));
    ASSERT_TRUE(opened);
    const std::vector<QImage> pages = renderPdfPages(opened->bytes(), 72, {});
    ASSERT_EQ(pages.size(), 2u);
    const QImage& page = pages[0];
    // Components held to 0 … 255; a colour that does not read changes nothing.
    EXPECT_EQ(page.pixelColor(220, 165), QColor(255, 0, 128));
    EXPECT_EQ(page.pixelColor(270, 165), QColor(255, 0, 128));
    // Three columns of 40 points in every row, rows 22 high; only the first row is shaded, also where
    // it has no cell; missing cells are outlined and empty.
    EXPECT_NEAR(page.pixelColor(100, 11).red(), 230, 1); // grey 0.9
    EXPECT_EQ(page.pixelColor(100, 11).red(), page.pixelColor(100, 11).blue());
    EXPECT_EQ(page.pixelColor(100, 55), QColor(Qt::white));
    EXPECT_LT(page.pixelColor(120, 55).lightness(), 200); // the right edge of the third column
    EXPECT_EQ(page.pixelColor(130, 55), QColor(Qt::white));
    EXPECT_LT(page.pixelColor(100, 66).lightness(), 200);   // the lower edge of the third row
    // Three rows end at 3 * 22 = 66. The entry "not a row" would have filled 66 to 88, so white
    // here shows that it was skipped.
    EXPECT_EQ(page.pixelColor(100, 80), QColor(Qt::white)); // no fourth row
    // Sides are held to 3 … 14400 points.
    std::unique_ptr<poppler::document> pdf = load(folder.path("shapes.pdf"));
    ASSERT_TRUE(pdf);
    std::unique_ptr<poppler::page> clamped(pdf->create_page(1));
    // The program asked for 1 by 100000, which breaks both limits at once.
    EXPECT_NEAR(clamped->page_rect().width(), 3, 1);
    EXPECT_NEAR(clamped->page_rect().height(), 14400, 1);
}

TEST(Pdf, PasswordFilesOpenOnlyWithTheirPassword) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Var doc As Object = PDF.Create()
doc.AddPage()
doc.DrawText(72, 72, "Secret plans")
doc.SetPassword("s3cret")
Print doc.SaveToFile("locked.pdf")
Print IsNil(PDF.Open("locked.pdf"))
Var empty As Object = PDF.Create()
empty.AddPage()
empty.SetPassword("")
Print empty.SaveToFile("empty.pdf")
)"),
              "True\nTrue\nTrue\n");
    EXPECT_TRUE(passesQpdfCheck(folder.path("locked.pdf"), "s3cret"));
    std::unique_ptr<poppler::document> withoutPassword = load(folder.path("locked.pdf"));
    // Either outcome is accepted: no document at all, or one that is present but still locked.
    EXPECT_TRUE(!withoutPassword || withoutPassword->is_locked());
    std::unique_ptr<poppler::document> unlocked = load(folder.path("locked.pdf"), "s3cret");
    ASSERT_TRUE(unlocked);
    EXPECT_FALSE(unlocked->is_locked());
    EXPECT_NE(pageText(*unlocked, 0).find("Secret plans"), std::string::npos);
    EXPECT_TRUE(unlocked->is_encrypted());
    // The empty password still encrypts.
    std::unique_ptr<poppler::document> empty = load(folder.path("empty.pdf"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->is_encrypted());
}

// The order of the program's calls matters: merged.pdf is saved before the removals, so it holds
// three pages although the document later shrinks to two and then doubles to four.
TEST(Pdf, MergeAppendsTheOtherPagesAndRemovePageTakesOneOut) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Var a As Object = PDF.Create()
a.AddPage()
a.DrawText(72, 72, "A one")
Var b As Object = PDF.Create()
b.AddPage()
b.DrawText(72, 72, "B one")
b.AddTextField(72, 100, 100, 20, "note")
b.AddPage(400, 400)
b.DrawText(72, 72, "B two")
Print a.RemovePage(0)
Print a.Merge(b) + " " + a.PageCount + " " + b.PageCount
Print a.Merge(Graphics.CreatePicture(10, 10))
Print a.SetFieldValue("note", "merged")
Print a.SaveToFile("merged.pdf")
Print a.RemovePage(5) + " " + a.RemovePage(0) + " " + a.PageCount
Print a.GetTextFromPage(1)
Print a.Merge(a) + " " + a.PageCount
Print b.SaveToFile("b.pdf")
)"),
              "False\nTrue 3 2\nFalse\nTrue\nTrue\nFalse True 2\nB two\nTrue 4\nTrue\n");
    EXPECT_TRUE(passesQpdfCheck(folder.path("merged.pdf")));
    EXPECT_TRUE(passesQpdfCheck(folder.path("b.pdf")));
    std::unique_ptr<poppler::document> merged = load(folder.path("merged.pdf"));
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->pages(), 3);
    EXPECT_NE(pageText(*merged, 0).find("A one"), std::string::npos);
    EXPECT_NE(pageText(*merged, 2).find("B two"), std::string::npos);
    std::unique_ptr<poppler::page> last(merged->create_page(2));
    EXPECT_NEAR(last->page_rect().width(), 400, 1);
    // The source keeps its own pages.
    std::unique_ptr<poppler::document> source = load(folder.path("b.pdf"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pages(), 2);
}

// The reopened document writes to the very file it was read from, so its remaining page must
// survive the replacing of that file. A folder that does not exist makes the save return False,
// not raise an error, which would fail the run.
TEST(Pdf, SavingOverTheOpenedFileKeepsItWhole) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Var doc As Object = PDF.Create()
doc.AddPage()
doc.DrawText(72, 72, "Kept")
doc.AddPage()
Print doc.SaveToFile("same.pdf")
Var back As Object = PDF.Open("same.pdf")
Print back.RemovePage(1) + " " + back.SaveToFile("same.pdf")
Print PDF.Open("same.pdf").GetText()
Print doc.SaveToFile("missing/folder/x.pdf")
)"),
              "True\nTrue True\nKept\nFalse\n");
    EXPECT_TRUE(passesQpdfCheck(folder.path("same.pdf")));
}

TEST(Pdf, PrintsEveryPageToAPdfPrinter) {
    MediaFolder folder;
    PdfDocument document;
    document.beginPage(595, 842);
    document.drawText("Printed first", 72, 72);
    document.beginPage(842, 595);
    document.drawText("Printed second", 72, 72);
    ASSERT_TRUE(document.finish());
    QPrinter printer(QPrinter::HighResolution);
    // Writing to a PDF file needs no real printer, and the result can be counted with poppler.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.path("printed.pdf").string()));
    ASSERT_TRUE(printPdfPages(document.bytes(), printer));
    std::unique_ptr<poppler::document> printed = load(folder.path("printed.pdf"));
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->pages(), 2);
    // Bytes that do not parse as a PDF are reported through the return value.
    EXPECT_FALSE(printPdfPages("not a pdf", printer));
}

} // namespace
} // namespace tolvarine
