// Markdown: Markdown text to HTML, shown as a styled page in a window, saved as an HTML page or printed
// to a PDF file.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/media/DesktopAppearance.h"
#include "stdlib/media/MarkdownConverter.h"
#include "stdlib/media/MediaWindow.h"

#include <QDesktopServices>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace tolvarine {

namespace {

// The page's style sheet: light rules, then the dark overrides, which apply in dark appearance.
struct StyleRule {
    const char* selector;
    const char* declarations;
};
const StyleRule kLightRules[] = {
    {":root", "color-scheme: light dark;"},
    {"body", "font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Helvetica, Arial, sans-serif; "
             "max-width: 800px; margin: 40px auto; padding: 0 20px; line-height: 1.6; color: #1d1d1f;"},
    {"h1", "font-size: 2em; border-bottom: 1px solid #ddd; padding-bottom: 0.3em;"},
    {"h2", "font-size: 1.5em; border-bottom: 1px solid #eee; padding-bottom: 0.2em;"},
    {"h3", "font-size: 1.25em;"},
    {"code", "background: #f0f0f0; padding: 2px 6px; border-radius: 3px; font-size: 0.9em;"},
    {"pre", "background: #f6f6f6; padding: 16px; border-radius: 6px; overflow-x: auto;"},
    {"pre code", "background: none; padding: 0;"},
    {"blockquote", "border-left: 4px solid #ddd; margin: 0; padding: 0 16px; color: #666;"},
    {"table", "border-collapse: collapse; width: 100%; margin: 16px 0;"},
    {"th, td", "border: 1px solid #ddd; padding: 8px 12px; text-align: left;"},
    {"th", "background: #f6f6f6; font-weight: 600;"},
    {"img", "max-width: 100%;"},
    {"hr", "border: none; border-top: 1px solid #ddd; margin: 24px 0;"},
    {"a", "color: #0066cc; text-decoration: none;"},
    {"a:hover", "text-decoration: underline;"},
    {"del", "color: #999;"},
};
const StyleRule kDarkRules[] = {
    {"body", "color: #f5f5f7; background: #1d1d1f;"},
    {"code, pre", "background: #2d2d2f;"},
    {"blockquote", "border-color: #555; color: #aaa;"},
    {"table, th, td", "border-color: #555;"},
    {"a", "color: #6cb4ee;"},
};
// Header cells keep their light background in the dark rules above, under light text; pages we render
// ourselves give them the dark code background instead, so that headers stay readable.
const StyleRule kRenderedDarkRules[] = {
    {"th", "background: #2d2d2f;"},
};

std::string rules(std::span<const StyleRule> list, const char* indent) {
    std::string css;
    for (const StyleRule& rule : list) css += std::string(indent) + rule.selector + " { " + rule.declarations + " }\n";
    return css;
}

enum class Appearance { followSystem, light, dark };

// The page around a fragment. Saved pages follow the reader's system through a media query; pages we
// render ourselves are given the appearance directly, since Qt's renderer knows no media features.
std::string htmlPage(const std::string& body, const std::string& title, Appearance appearance) {
    std::string css = rules(kLightRules, "");
    if (appearance == Appearance::followSystem)
        css += "@media (prefers-color-scheme: dark) {\n" + rules(kDarkRules, "  ") + "}\n";
    else if (appearance == Appearance::dark)
        css += rules(kDarkRules, "") + rules(kRenderedDarkRules, "");
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + escapeMarkdownText(title) +
           "</title>\n<style>\n" + css + "</style>\n</head>\n<body>\n" + body + "\n</body>\n</html>";
}

// A page view that loads nothing (no images, no style files, nothing remote) and hands web and mail links
// to the desktop's browser.
class MarkdownView : public QTextBrowser {
public:
    MarkdownView() {
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, [](const QUrl& url) {
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                scheme == QLatin1String("mailto"))
                QDesktopServices::openUrl(url);
        });
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The conversion, ending early (with "") once the run is asked to stop.
std::string converted(const TolvarineValue& markdown, const Interpreter& interpreter) {
    return markdownToHTML(markdown.description(), [&interpreter] { return interpreter.stopRequested(); });
}

TolvarineValue toHTML(Arguments args, Interpreter& interpreter) {
    return TolvarineValue::makeText(converted(args[0], interpreter));
}

TolvarineValue show(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return {};
    const std::string body = converted(args[0], interpreter);
    const std::string title = args.size() > 1 ? args[1].description() : "Markdown";
    showMediaWindow(
        interpreter,
        [&] {
            auto view = std::make_unique<MarkdownView>();
            const Appearance appearance = desktopPrefersDark() ? Appearance::dark : Appearance::light;
            // List bullets and the margins take the view's own colours.
            QPalette colours = view->palette();
            const bool dark = appearance == Appearance::dark;
            colours.setColor(QPalette::Base, dark ? QColor(0x1d, 0x1d, 0x1f) : QColor(Qt::white));
            colours.setColor(QPalette::Text, dark ? QColor(0xf5, 0xf5, 0xf7) : QColor(0x1d, 0x1d, 0x1f));
            view->setPalette(colours);
            view->setHtml(QString::fromStdString(htmlPage(body, title, appearance)));
            view->setWindowTitle(QString::fromStdString(title));
            view->resize(700, 500);
            return std::unique_ptr<QWidget>(std::move(view));
        },
        WindowWait::untilClosed);
    return {};
}

TolvarineValue saveHTML(Arguments args, Interpreter& interpreter) {
    const std::string page = htmlPage(converted(args[0], interpreter), "Markdown", Appearance::followSystem);
    return TolvarineValue::makeBoolean(
        writeRunFile(interpreter, resolveProgramPath(interpreter, args[1].description()), page));
}

// The light page laid out on US Letter and printed to the file, which is replaced only when the whole
// PDF was written.
TolvarineValue toPDF(Arguments args, Interpreter& interpreter) {
    const std::string page = htmlPage(converted(args[0], interpreter), "Markdown", Appearance::light);
    QSaveFile file(QString::fromStdString(resolveProgramPath(interpreter, args[1].description()).string()));
    if (!file.open(QIODevice::WriteOnly)) return TolvarineValue::makeBoolean(false);
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setTitle(QStringLiteral("Markdown"));
        QTextDocument document;
        document.setHtml(QString::fromStdString(page));
        document.print(&writer);
    }
    return TolvarineValue::makeBoolean(file.commit());
}

const ModuleFunction kMarkdownFunctions[] = {
    {"ToHTML", 1, toHTML},     // Markdown.ToHTML(text): the HTML fragment
    {"Show", -1, show},        // Markdown.Show(text [, title]): a page window, until it is closed
    {"ToPDF", 2, toPDF},       // Markdown.ToPDF(text, path): True when the PDF was written
    {"SaveHTML", 2, saveHTML}, // Markdown.SaveHTML(text, path): True when the page was written
};

} // namespace

void registerMarkdownModule(Interpreter& interpreter) {
    bindModule(interpreter, "Markdown", makeModuleObject("Markdown", kMarkdownFunctions));
}

} // namespace tolvarine
