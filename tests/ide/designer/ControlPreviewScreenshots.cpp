// Draws every kind of control preview, with the variants a person should check, at zoom 0.5, 1 and 2 in
// the light and the dark appearance into PNG files, for a person to look at. Not a test.
//   control_preview_screenshots OUTPUT_FOLDER

#include "ScreenshotSupport.h"
#include "ide/designer/ControlPreview.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Builds a list of form controls with captions and paints them, two to a row, onto pages saved as
// PNG files. The list starts with an untouched control of each known type and goes on with
// variants that change a few properties. For one appearance, the drawing function lays the same
// list out again at each zoom: it first sizes the columns, then fills a page with rows until the
// next would not fit, and only then creates the image, whose height depends on those rows. List
// order is page order, so a sample added in the middle moves the later ones.
struct Sample {
    QString caption;
    std::shared_ptr<FormControl> control;
    int activeTab = 0;
};

// Position 0, 0 is enough, because the page places the preview through the paint options. What a
// sample does not change stays as the constructor leaves it.
std::shared_ptr<FormControl> make(FormControlType type) {
    return std::make_shared<FormControl>(type, "c", 0, 0);
}

std::vector<Sample> samples() {
    std::vector<Sample> list;
    // Driven by the type table, so a type added there gets its plain sample without a change here.
    // The size is passed along because the raw value is not taken to end in a null character.
    for (const FormControlTypeInfo& info : kFormControlTypes)
        list.push_back({QString::fromLatin1(info.rawValue.data(), qsizetype(info.rawValue.size())) +
                            QStringLiteral(" (new)"),
                        make(info.type)});
    // Makes a fresh control for each call, so one variant's changes do not reach another. `change`
    // is `auto` because every lambda has a type of its own. The tab is kept beside the control, as
    // it goes to the paint options.
    auto add = [&](const QString& caption, FormControlType type, auto change, int tab = 0) {
        auto control = make(type);
        change(*control);
        list.push_back({caption, control, tab});
    };
    add("Button Primary", FormControlType::Button, [](FormControl& c) { c.buttonStyle = "Primary"; });
    add("Button Destructive + icon", FormControlType::Button, [](FormControl& c) {
        c.buttonStyle = "Destructive";
        c.buttonIcon = "trash";
        c.text = "Delete";
    });
    add("Button Link", FormControlType::Button, [](FormControl& c) { c.buttonStyle = "Link"; });
    add("Button Toggle on", FormControlType::Button, [](FormControl& c) {
        c.buttonStyle = "Toggle";
        c.buttonSelected = true;
    });
    // The caption is cleared so that the icon stands alone, whatever text a new button starts
    // with.
    add("Button icon only", FormControlType::Button, [](FormControl& c) {
        c.buttonIcon = "star";
        c.text.clear();
    });
    // Only the text changes: the button keeps its default width, which is what makes the caption
    // too long.
    add("Button long text", FormControlType::Button,
        [](FormControl& c) { c.text = "A very long caption that does not fit"; });
    add("Label Heading", FormControlType::Label, [](FormControl& c) {
        c.formStyle = "Heading";
        c.text = "Heading text";
        c.width = 200;
        c.height = 30;
    });
    add("Label Caption", FormControlType::Label, [](FormControl& c) {
        c.formStyle = "Caption";
        c.text = "caption text";
    });
    add("Label bold 16", FormControlType::Label, [](FormControl& c) {
        c.fontBold = true;
        c.fontSize = 16;
        c.text = "Bold sixteen";
    });
    // The text is cleared because a placeholder belongs to an empty field. The next sample is as
    // empty but sets no placeholder, so the two can be compared.
    add("TextField placeholder", FormControlType::TextField, [](FormControl& c) {
        c.text.clear();
        c.placeholder = "Name";
    });
    add("TextField empty", FormControlType::TextField, [](FormControl& c) { c.text.clear(); });
    add("TextField yellow", FormControlType::TextField, [](FormControl& c) {
        c.text = "Ann";
        c.backgroundColor = "#FFF3B0";
    });
    add("TextArea text", FormControlType::TextArea, [](FormControl& c) {
        c.text = "The quick brown fox jumps over the lazy dog, and again, and again, until the box is full of "
                 "words that wrap onto several lines.";
    });
    add("TextArea empty", FormControlType::TextArea, [](FormControl& c) { c.text.clear(); });
    add("CheckBox checked", FormControlType::CheckBox, [](FormControl& c) { c.value = 1; });
    add("ComboBox no items", FormControlType::ComboBox, [](FormControl& c) { c.items.clear(); });
    // Cleared first, so the list holds exactly "Item 1" to "Item 8" and none of the items a new
    // list box may bring.
    add("ListBox 8 items", FormControlType::ListBox, [](FormControl& c) {
        c.items.clear();
        for (int i = 1; i <= 8; ++i)
            c.items.push_back("Item " + std::to_string(i));
    });
    add("ProgressBar 100 %", FormControlType::ProgressBar, [](FormControl& c) { c.value = 100; });
    // The range is not set here, so the caption is right only as long as a new slider's maximum is
    // 100.
    add("Slider at max", FormControlType::Slider, [](FormControl& c) { c.value = 100; });
    add("Slider at 0", FormControlType::Slider, [](FormControl& c) { c.value = 0; });
    add("Canvas image path", FormControlType::Canvas,
        [](FormControl& c) { c.imagePath = "/home/ann/pictures/holiday.png"; });
    add("Canvas symbol", FormControlType::Canvas, [](FormControl& c) { c.systemImage = "star"; });
    add("GroupBox titled", FormControlType::GroupBox, [](FormControl& c) { c.text = "Options"; });
    add("Table no headers", FormControlType::Table, [](FormControl& c) { c.tableHasHeaders = false; });
    add("DatePicker DateTime", FormControlType::DatePicker, [](FormControl& c) { c.datePickerMode = "DateTime"; });
    add("DatePicker Time", FormControlType::DatePicker, [](FormControl& c) { c.datePickerMode = "Time"; });
    // Tabs count from 0, so the 1 at the end opens page 2. The other tab samples leave it out and
    // show the first page.
    add("TabControl Left, page 2", FormControlType::TabControl, [](FormControl& c) { c.tabPosition = "Left"; }, 1);
    add("TabControl Bottom", FormControlType::TabControl, [](FormControl& c) { c.tabPosition = "Bottom"; });
    add("TabControl Right", FormControlType::TabControl, [](FormControl& c) { c.tabPosition = "Right"; });
    add("TabControl None", FormControlType::TabControl, [](FormControl& c) { c.tabPosition = "None"; });
    // The three items are added behind whatever a new toolbar already holds. One kind is written
    // in capitals, unlike the other two, so the page also shows how the preview treats case.
    add("Toolbar mixed", FormControlType::Toolbar, [](FormControl& c) {
        c.toolbarItems.push_back(ToolbarItemDef::make("s", "", "", "separator", ""));
        c.toolbarItems.push_back(ToolbarItemDef::make("f", "", "", "flexibleSpace", ""));
        c.toolbarItems.push_back(ToolbarItemDef::make("q", "", "", "SEARCH", "Find"));
    });
    add("Toolbar empty", FormControlType::Toolbar, [](FormControl& c) { c.toolbarItems.clear(); });
    add("Rectangle gradient, stroke, shadow", FormControlType::Rectangle, [](FormControl& c) {
        c.gradientEnabled = true;
        c.gradientFrom = "#FF5E3A";
        c.gradientTo = "#FFDB4C";
        c.gradientDirection = "Diagonal";
        c.strokeWidth = 3;
        c.strokeColor = "#333333";
        c.cornerRadius = 12;
        c.shadowEnabled = true;
    });
    // A wide stroke in a strong colour makes it easy to see how opacity acts where stroke and fill
    // meet.
    add("Rectangle half opaque", FormControlType::Rectangle, [](FormControl& c) {
        c.opacity = 0.5;
        c.strokeWidth = 4;
        c.strokeColor = "#FF0000";
    });
    // Unequal sides show what the preview makes of a circle in a box that is not square. With the
    // fill colour cleared, the stroke is what there is to look at.
    add("Circle 120x60 stroked", FormControlType::Circle, [](FormControl& c) {
        c.width = 120;
        c.height = 60;
        c.strokeWidth = 2;
        c.strokeColor = "#FF0000";
        c.fillColor.clear();
    });
    add("Line dashed", FormControlType::Line, [](FormControl& c) {
        c.lineStyle = "Dashed";
        c.lineColor = "#FF3B30";
        c.height = 6;
    });
    add("Line dotted", FormControlType::Line, [](FormControl& c) {
        c.lineStyle = "Dotted";
        c.lineWidth = 3;
        c.height = 6;
    });
    return list;
}

} // namespace

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "control_preview_screenshots", [](const Appearance& look) {
        const bool dark = look.dark;
        FormStyleSheet sheet;
        // Held in a local for the whole call, since the layout refers to samples by index and the
        // painting reads them in place.
        const std::vector<Sample> list = samples();
        bool ok = true;
        for (double zoom : {0.5, 1.0, 2.0}) {
            // Pages of two columns, each row a caption and the preview on the window body's colour.
            const double captionWidth = 190;
            // The widest control of the whole list sets the width, so columns line up across the
            // pages of one zoom. A control 200 wide at zoom 2 needs 400 + 40 = 440.
            double columnWidth = 0;
            for (const Sample& sample : list)
                columnWidth = std::max(columnWidth, sample.control->width * zoom + 40);
            auto rowHeight = [&](std::size_t i) { return std::max(24.0, list[i].control->height * zoom + 30); };
            std::size_t next = 0;
            // The inner loop moves `next` on; the header only counts pages, which start at 1 for
            // the file names.
            for (int page = 1; next < list.size(); ++page) {
                // Rows of pairs until the page is full.
                std::vector<std::pair<std::size_t, double>> rows; // first sample, height
                // 10 above the first row, where `y` starts, and 10 below the last.
                double height = 20;
                while (next < list.size()) {
                    double h = rowHeight(next);
                    // The taller of the pair sets the row's height. With an odd number of samples
                    // the last one has no partner.
                    if (next + 1 < list.size()) h = std::max(h, rowHeight(next + 1));
                    // At 960, a row of 90 would make 1050, so it starts the next page. The test
                    // for an empty page lets a row that is too tall by itself through; otherwise
                    // `next` would stand still and pages would never end.
                    if (!rows.empty() && height + h > 1000) break;
                    rows.push_back({next, h});
                    height += h;
                    // Can step one past the end when the number of samples is odd, so comparisons
                    // with the size use "less than" and not "unequal".
                    next += 2;
                }
                // With columns of 440 this is 2 * (190 + 440) + 20 = 1280 wide.
                QImage image(int(2 * (captionWidth + columnWidth) + 20), int(height), QImage::Format_ARGB32);
                // A new QImage holds undefined pixels, so it has to be filled before anything is
                // painted.
                image.fill(controlPreviewSurface(dark));
                QPainter p(&image);
                p.setFont(theme::systemFont(11));
                double y = 10;
                for (const auto& [first, h] : rows) {
                    for (std::size_t i = first; i < first + 2 && i < list.size(); ++i) {
                        // The left column starts at 10, the right one at 10 + 190 + 440 = 640 for
                        // columns of 440.
                        const double x = 10 + double(i - first) * (captionWidth + columnWidth);
                        // Set again for each caption, because the preview is painted with the same
                        // painter and the caption's colour should not depend on the pen it leaves
                        // behind.
                        p.setPen(theme::text(TextStyle::secondary, look.app.palette()));
                        p.drawText(QRectF(x, y, captionWidth - 10, 24), Qt::AlignLeft | Qt::AlignVCenter,
                                   list[i].caption);
                        ControlPreviewOptions options;
                        options.zoom = zoom;
                        options.dark = dark;
                        options.activeTab = list[i].activeTab;
                        options.origin = QPointF(x + captionWidth, y + 12);
                        paintControlPreview(p, *list[i].control, &sheet, options);
                    }
                    y += h;
                }
                // Painting has to be finished before the image is saved.
                p.end();
                // The zoom is written in its shortest form, so 0.5 gives "zoom0.5" and 1.0 gives
                // "zoom1".
                const QString name = QStringLiteral("%1/control-previews-zoom%2-%3-%4.png")
                                         .arg(look.folder)
                                         .arg(zoom)
                                         .arg(look.name)
                                         .arg(page);
                // Saving stands on the left of the && so that it still happens after an earlier
                // failure: one bad page does not keep the others from being written, yet the
                // result stays false.
                ok = saveImage(image, name) && ok;
            }
        }
        return ok;
    });
}
