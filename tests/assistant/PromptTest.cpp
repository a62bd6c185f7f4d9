// The system text: its parts and separators, the cuts in characters, the other files and the guide.

#include "TestSupport.h"
#include "assistant/CodeChecks.h"
#include "assistant/SystemPrompt.h"
#include "stdlib/core/StandardModuleList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

namespace tolvarine::testing {
namespace {

using ClaudeService::buildSystemPrompt;

// The bare fence. Code parts put the language name right after it, the console part a line feed.
const QString kFence = QStringLiteral("```");

QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

TEST(PromptTest, PartsFollowTheInstructionsWithTheirSeparators) {
    // The instructions and the guide (whatever this process holds) come first in every text.
    const QString base = buildSystemPrompt({}, {}, {}, {});
    ASSERT_TRUE(base.startsWith(ClaudeService::systemInstructions()));
    // Each part brings its own two line feeds in front, so a line feed at the end of the base
    // would widen the gap.
    EXPECT_FALSE(base.endsWith(QLatin1Char('\n')));
    struct Case {
        const char* name;
        QString file, fileName, console;
        std::vector<ProjectSource> others;
        // What the inputs add after the base text; empty where the result has to be the base
        // itself.
        QString tail;
    } cases[] = {
        {"nothing", {}, {}, {}, {}, {}},
        {"an empty file adds nothing whatever its name", {}, QStringLiteral("Main.code"), {}, {}, {}},
        {"the current file", QStringLiteral("Print 1"), QStringLiteral("Main.code"), {}, {},
         QStringLiteral("\n\n## Current File: Main.code\n") + kFence + QStringLiteral("tolvarine\nPrint 1\n") + kFence},
        {"other files, in list order",
         {},
         {},
         {},
         {{QStringLiteral("B.code"), QStringLiteral("b")}, {QStringLiteral("A.code"), QStringLiteral("a")}},
         QStringLiteral("\n\n## Other Project Files\n### B.code\n") + kFence + QStringLiteral("tolvarine\nb\n") + kFence +
             QStringLiteral("\n### A.code\n") + kFence + QStringLiteral("tolvarine\na\n") + kFence},
        {"the console", {}, {}, QStringLiteral("out\n"), {},
         QStringLiteral("\n\n## Recent Console Output\n") + kFence + QStringLiteral("\nout\n\n") + kFence},
        {"all, fences inside left as they are", QStringLiteral("x ``` y"), QStringLiteral("M.code"), QStringLiteral("c"),
         {{QStringLiteral("O.code"), QStringLiteral("o")}},
         QStringLiteral("\n\n## Current File: M.code\n") + kFence + QStringLiteral("tolvarine\nx ``` y\n") + kFence +
             QStringLiteral("\n\n## Other Project Files\n### O.code\n") + kFence + QStringLiteral("tolvarine\no\n") +
             kFence + QStringLiteral("\n\n## Recent Console Output\n") + kFence + QStringLiteral("\nc\n") + kFence},
    };
    // Comparing the whole text, not a fragment, also catches a changed order, a doubled separator
    // or a stray line feed at the end.
    for (const Case& c : cases)
        EXPECT_EQ(buildSystemPrompt(c.file, c.fileName, c.console, c.others), base + c.tail) << c.name;
}

TEST(PromptTest, TheConsoleContributesItsLastTwoThousandCharacters) {
    const QString base = buildSystemPrompt({}, {}, {}, {});
    // Returns just the console text from the prompt. It drops the base and the heading by length,
    // and at the end four characters: a line feed and the three backticks. The lengths are not
    // verified here; the table in the test above pins that layout.
    const auto consolePart = [&](const QString& console) {
        const QString prompt = buildSystemPrompt({}, {}, console, {});
        const QString head = QStringLiteral("\n\n## Recent Console Output\n") + kFence + QLatin1Char('\n');
        return prompt.mid(base.size() + head.size(), prompt.size() - base.size() - head.size() - 4);
    };
    const QString digits = repeated(QStringLiteral("0123456789"), 500); // 5,000 characters
    EXPECT_EQ(consolePart(digits), digits.right(2000));
    // Exactly 2,000 characters is still within the limit and comes back whole.
    EXPECT_EQ(consolePart(digits.left(2000)), digits.left(2000));
    // A character is what the user sees: a thumb with its skin tone is one, four UTF-16 units long.
    const QString thumbs = QStringLiteral("x") + repeated(QStringLiteral("👍🏽"), 2000);
    // The x makes it 2,001 characters, so the x alone is dropped and 8,000 UTF-16 units remain. A
    // cut by units would keep 500 thumbs.
    EXPECT_EQ(consolePart(thumbs), repeated(QStringLiteral("👍🏽"), 2000));
}

TEST(PromptTest, OtherFilesAreTheProjectsCodeFilesButThoseNamedLikeTheCurrentOne) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("P.tolvarine"));
    // 1,999 letters and two accented ones make 2,001 characters, so the cut keeps one é. In UTF-8
    // that é takes bytes 2,000 and 2,001, so a cut by bytes would split it.
    const QString long2001 = repeated(QStringLiteral("a"), 1999) + QStringLiteral("éé");
    // The files differ in one respect each: lib/Main.code shares just its name with the current
    // file and is left out, a hidden folder is searched like the others, and the ending .code is
    // matched with its case, which rules out Upper.CODE.
    ASSERT_TRUE(writeFiles(project, {{QStringLiteral("Main.code"), QStringLiteral("main")},
                                     {QStringLiteral("lib/Helper.code"), QStringLiteral("helper")},
                                     {QStringLiteral("lib/Main.code"), QStringLiteral("other main")},
                                     {QStringLiteral(".hidden/Secret.code"), QStringLiteral("hidden")},
                                     {QStringLiteral("Long.code"), long2001},
                                     {QStringLiteral("Exact.code"), repeated(QStringLiteral("b"), 2000)},
                                     {QStringLiteral("notes.txt"), QStringLiteral("no")},
                                     {QStringLiteral("Upper.CODE"), QStringLiteral("no")}}));
    // A link to nothing has the right ending but cannot be read. It must be missing from the list,
    // not appear as an empty file.
    ASSERT_TRUE(QFile::link(project + QStringLiteral("/missing"), project + QStringLiteral("/Broken.code")));
    std::vector<ProjectSource> files = ClaudeService::gatherOtherFiles(project, QStringLiteral("Main.code"));
    // The order in which files are gathered is not part of what is checked, so they are sorted by
    // name first. The names expected here are distinct, which makes the sorted order unambiguous.
    std::sort(files.begin(), files.end(), [](const ProjectSource& a, const ProjectSource& b) { return a.name < b.name; });
    std::vector<std::pair<QString, QString>> seen;
    for (const ProjectSource& file : files)
        seen.emplace_back(file.name, file.text);
    // Names come without their folder, so lib/Helper.code is listed as Helper.code. The file of
    // exactly 2,000 characters gets no truncation mark; the one of 2,001 gets it on a line of its
    // own.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("Exact.code"), repeated(QStringLiteral("b"), 2000)},
        {QStringLiteral("Helper.code"), QStringLiteral("helper")},
        {QStringLiteral("Long.code"), long2001.left(2000) + QStringLiteral("\n// ... truncated")},
        {QStringLiteral("Secret.code"), QStringLiteral("hidden")}};
    EXPECT_EQ(seen, expected);
    // The four files above plus Main.code and lib/Main.code. The broken link stays out here too.
    EXPECT_EQ(ClaudeService::gatherOtherFiles(project, {}).size(), 6u); // with no file open, Main.code twice
    EXPECT_TRUE(ClaudeService::gatherOtherFiles({}, {}).empty());
}

// Tags vanish without leaving a space, which is why Title and Body run together; line breaks come
// from the page's own line feeds. Escaped brackets have to be decoded after the tags are removed,
// or the <b> written as entities would be lost as a tag. With &amp; decoded first, &amp;lt;
// becomes &lt; and then <.
TEST(PromptTest, TheGuideIsReducedToPlainText) {
    struct Case {
        const char* name;
        QString html, text;
    } cases[] = {
        {"from the main division on",
         QStringLiteral("<html><nav>Menu</nav><div class=\"main\"><h1>Title</h1><p>Body</p></div></html>"),
         QStringLiteral("TitleBody")},
        {"the whole page without one", QStringLiteral("<nav>Menu</nav>\n<p>Body</p>"), QStringLiteral("Menu\nBody")},
        {"styles and scripts go with their content",
         QStringLiteral("<style type=\"x\">p { }</style>A<script>var x = 1 < 2;</script>B"), QStringLiteral("AB")},
        {"entities, &amp; first", QStringLiteral("&amp;lt; &lt;b&gt; &#39;q&#39; &quot;d&quot; a&nbsp;b"),
         QStringLiteral("< <b> 'q' \"d\" a b")},
        {"blank lines folded, ends trimmed", QStringLiteral("\n\n  a\n\n\n\n\nb  \n"), QStringLiteral("a\n\nb")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeService::reduceHandbook(c.html), c.text) << c.name;
}

TEST(PromptTest, TheGuideIsReadOnceForTheProcess) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("LanguageGuide.html"));
    ASSERT_TRUE(writeText(file, QStringLiteral("<div class=\"main\"><p>Guide &amp; more</p></div>")));
    // The path has to be set before the first reading in the process, because the text found then
    // is kept.
    ClaudeService::setHandbookFile(file);
    const QString first = ClaudeService::extractHandbookText();
    // The tests above build prompts, which include the guide, so in a shared process it may
    // already have been read, and found empty, before this file was named. The checks below count
    // when this test comes first, as in a process of its own.
    if (first.isEmpty()) GTEST_SKIP() << "an earlier test of this process read the guide first";
    EXPECT_EQ(first, QStringLiteral("Guide & more"));
    // With the file changed on disk, an equal second result can only come from the kept text.
    ASSERT_TRUE(writeText(file, QStringLiteral("changed")));
    EXPECT_EQ(ClaudeService::extractHandbookText(), first);
    EXPECT_TRUE(buildSystemPrompt({}, {}, {}, {}).endsWith(
        QStringLiteral("\n\n## COMPLETE MODULE DOCUMENTATION (auto-extracted from Handbook)\n\nGuide & more")));
}

TEST(InstructionsTest, ModuleLinesNameTheStandardLibraryInOrder) {
    const QString& text = ClaudeService::systemInstructions();
    const qsizetype section = text.indexOf(QStringLiteral("## STANDARD LIBRARY"));
    // indexOf gives -1 for a missing heading, and a negative offset would make the match below
    // start from the end of the text.
    ASSERT_GE(section, 0);
    QStringList named;
    // The multiline option lets ^ match after each line feed and not just at the start of the
    // text. The search has no end bound, so a line of the form "- Word: " in a later section would
    // be taken for a module as well.
    static const QRegularExpression line(QStringLiteral("^- (\\w+): "), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text, section); it.hasNext();)
        named << it.next().captured(1);
    QStringList standard;
// Turns each name of the module list into a statement that appends it as text. The list macro
// takes two macros; passing this one for both puts all its entries into the one list.
#define TOLVARINE_MODULE_NAME(name) standard << QStringLiteral(#name);
    TOLVARINE_STANDARD_MODULES(TOLVARINE_MODULE_NAME, TOLVARINE_MODULE_NAME)
#undef TOLVARINE_MODULE_NAME
    standard.removeAll(QStringLiteral("Core")); // Print and the built-ins have a section of their own
    // The instructions' own order; a module joins the list at its place here.
    const QStringList order = QStringLiteral(
        "Math Console System FileAndFolder Network Database DateAndTime JSON RegEx Color Graphics Crypto AI Form "
        "XML Audio Compression Speech Clipboard Notification Shell Storage QRCode CSV PDF Synth Chart Translate "
        "ImageFilter Email Encoding Screen Location Calendar Contacts Hardware Bluetooth Markdown")
                                  .split(QLatin1Char(' '));
    // Takes the names in the order above but keeps just those the standard library has, so a name
    // without a module there causes no failure.
    QStringList expected;
    for (const QString& name : order)
        if (standard.contains(name)) expected << name;
    EXPECT_EQ(named, expected);
    // A module absent from the order would also be absent from the expected list, so the
    // comparison above could not say what is wrong; this loop names it.
    for (const QString& name : standard)
        EXPECT_TRUE(order.contains(name)) << name.toStdString() << " has no place in the instructions' order";
}

TEST(InstructionsTest, HoldTheTwoRulesWordForWordAndExamplesThatPass) {
    const QString& text = ClaudeService::systemInstructions();
    EXPECT_TRUE(text.contains(QStringLiteral("3. NO compound operators: `+=`, `-=`, `*=`, `/=` do NOT exist. Use `i = i + 1`.")));
    EXPECT_TRUE(text.contains(QStringLiteral("5. NEVER generate `Email.Fetch()` or `Email.FetchUnread()` — these read the "
                                             "user's inbox via project settings, which is NOT permitted.")));
    EXPECT_TRUE(text.contains(QStringLiteral("on Linux")));
    int examples = 0;
    for (const ContentPart& part : parseContent(text)) {
        // Prose and blocks marked with another language are passed over, neither checked nor
        // counted.
        if (part.kind != ContentPart::Kind::code || part.language != QLatin1String("tolvarine")) continue;
        ++examples;
        EXPECT_EQ(syntaxError(part.text), std::nullopt) << part.text.toStdString();
        EXPECT_TRUE(checkCommonMistakes(part.text).isEmpty()) << part.text.toStdString();
    }
    // Without a minimum the loop would pass even if no example had been found. The count covers
    // the whole text, so it may exceed the fifteen of the section below.
    EXPECT_GE(examples, 15);
    // The section of complete examples holds fifteen of them.
    const qsizetype from = text.indexOf(QStringLiteral("## COMPLETE WORKING EXAMPLES"));
    const qsizetype to = text.indexOf(QStringLiteral("## SYNTAX QUICK REFERENCE"));
    ASSERT_LT(from, to);
    // The language name in the searched text makes this count opening fences only, one for each
    // example.
    EXPECT_EQ(text.mid(from, to - from).count(QStringLiteral("```tolvarine\n")), 15);
    for (const char* example : {"### 12. A chart image in a PDF", "### 14. Sending mail, and reading it with your own credentials"})
        EXPECT_TRUE(text.contains(QLatin1String(example))) << example;
}

TEST(InstructionsTest, FormNotesFollowExampleNineBInTheirOrder) {
    const QString& text = ClaudeService::systemInstructions();
    const qsizetype from = text.indexOf(QStringLiteral("### 9b. "));
    const qsizetype to = text.indexOf(QStringLiteral("### 10. "));
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    // Limits the search to example 9b, so a topic that turns up just in a later example does not
    // count.
    const QString example = text.mid(from, to - from);
    // After the example's closing fence: handler arguments, shapes, GetControl, timers, the dialogs,
    // several windows and tab controls, each named as a program writes it.
    qsizetype at = example.indexOf(QStringLiteral("\n```\n"));
    ASSERT_GT(at, 0);
    for (const char* topic : {"Handlers take two arguments", "win.AddRectangle(", "win.AddCircle(", "win.AddLine(",
                              "win.GetControl(", "win.SetTimer(", "win.ClearTimer(", "win.OnLoad", "Form.Alert(",
                              "Form.Confirm(", "Form.Ask(", "Several windows", "win.AddTabControl(", "tabs.AddLabel(",
                              "\"Tab\": 1"}) {
        // Each search starts where the previous topic was found, so a topic that stands only
        // before it gives -1 and fails.
        const qsizetype next = example.indexOf(QLatin1String(topic), at);
        EXPECT_GT(next, at) << topic;
        // After a miss the position stays at the last topic found, so the remaining ones are still
        // checked from a valid place instead of from -1.
        if (next > at) at = next;
    }
}

} // namespace
} // namespace tolvarine::testing
