// What the code overview finds in a program text, as tables: size, features, modules, file paths and
// forms; and the flow layout's arrangement rule.

#include "forms/model/FormModel.h"
#include "ide/inspector/CodeFigures.h"
#include "ide/inspector/FlowLayout.h"

#include <gtest/gtest.h>

#include <unicode/regex.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>

using namespace tolvarine;

namespace {

struct CountCase {
    const char* title;
    std::string text;
    std::int64_t lines;
    std::int64_t characters;
};

TEST(CodeOverviewTest, LinesAndCharacters) {
    const CountCase cases[] = {
        {"empty text", "", 1, 0},
        {"one line", "Print 1", 1, 7},
        {"a final line feed counts a line", "Print 1\n", 2, 8},
        {"two line feeds", "a\nb\n", 3, 4},
        {"CR LF is one character, one line feed", "a\r\nb", 2, 3},
        {"a lone CR splits no line", "a\rb", 1, 3},
        {"grapheme clusters", "e\xCC\x81 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9", 1, 3},
    };
    for (const CountCase& c : cases) {
        const CodeFigures figures = analyseCode(c.text);
        EXPECT_EQ(figures.lines, c.lines) << c.title;
        EXPECT_EQ(figures.characters, c.characters) << c.title;
        EXPECT_EQ(overviewLineCount(c.text), c.lines) << c.title;
    }
}

TEST(CodeOverviewTest, EmptyTextFindsNothing) {
    const CodeFigures figures = analyseCode("");
    EXPECT_TRUE(figures.features.empty());
    EXPECT_TRUE(figures.modules.empty());
    EXPECT_TRUE(figures.filePaths.empty());
    EXPECT_TRUE(figures.forms.empty());
}

using Labels = std::vector<std::string>;

TEST(CodeOverviewTest, FeaturesArePlainSubstringProbesInTableOrder) {
    const struct {
        const char* title;
        const char* text;
        Labels labels;
    } cases[] = {
        {"nothing", "Print 1", {}},
        {"var", "Var x = 1", {"Variables"}},
        {"const only when var is absent", "Const x = 1", {"Variables"}},
        {"var needs its space", "Variable = 1", {}},
        {"letter case is ignored", "FUNCTION F()\nSUB S()\nCLASS C", {"Functions", "Subs", "Classes"}},
        {"table order, not text order", "$\"x{y}\"\nImport \"a\"\nEnum E\nVar v", {"Variables", "Enums", "Imports",
                                                                                 "Interpolation"}},
        {"ElseIf followed by a space is an If", "ElseIf x", {"If/Else"}},
        {"try has no space: country counts", "country = 1", {"Try/Catch"}},
        // What the program does not run is no feature of it.
        {"words in a text", "Print \"class 7B: if you var for a sub\"", {}},
        {"words in a comment", "x = 1 // class 7B, try it $\"x\"", {}},
        {"an escaped quote stays inside", "Print \"say \\\"class \\\" now\" : Var v", {"Variables"}},
        {"a text ends at its line", "Print \"open\nClass C", {"Classes"}},
        {"loops and select", "For i = 1 To 3\nSelect Case x", {"Loops", "Select Case"}},
        {"an interpolated string's opening", "Print $\"a\"", {"Interpolation"}},
        {"a dollar without a quote", "Print $x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(detectedFeatures(c.text), c.labels) << c.title;
}

Labels names(const std::vector<StdlibModule>& modules) {
    Labels out;
    for (const StdlibModule& m : modules) out.push_back(m.name);
    return out;
}

TEST(CodeOverviewTest, ModulesByProbeInTableOrder) {
    const struct {
        const char* title;
        const char* text;
        Labels modules;
    } cases[] = {
        {"a call", "x = Math.Sqrt(4)", {"Math"}},
        {"in lower case", "x = math.sqrt(4)", {"Math"}},
        {"a longer word is no module", "x = Mathematics.Value", {}},
        {"once however often", "Console.Print(1)\nConsole.Print(2)", {"Console"}},
        {"table order", "Json.Parse(a)\nConsole.Print(1)\nMath.Abs(1)", {"Math", "Console", "JSON"}},
        {"form. inside platform.", "x = System.platform.name", {"System", "Form"}},
        {"a comment or string counts", "// uses Crypto.Hash\nPrint \"QRCode.Make\"", {"Crypto", "QRCode"}},
        {"the last rows", "Hardware.Battery()\nBluetooth.Scan()", {"Hardware", "Bluetooth"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(detectedModules(c.text)), c.modules) << c.title;
}

TEST(CodeOverviewTest, ModuleRowsCarryTheirSymbolAndTint) {
    const auto modules = detectedModules("Math.Pi\nQRCode.Make(x)\nFileAndFolder.Exists(p)");
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0], (StdlibModule{"Math", "function", NamedColor::blue}));
    EXPECT_EQ(modules[1], (StdlibModule{"FileAndFolder", "folder", NamedColor::orange}));
    // Drawn in the text colour: black on a dark panel would not show.
    EXPECT_EQ(modules[2], (StdlibModule{"QRCode", "qrcode", std::nullopt}));
    EXPECT_EQ(detectedModules("math. console. system. fileandfolder. network. database. form. dateandtime. json. "
                              "regex. color. graphics. crypto. ai. xml. audio. compression. speech. clipboard. "
                              "notification. shell. storage. qrcode. csv. pdf. synth. chart. translate. encoding. "
                              "screen. location. email. calendar. contacts. hardware. bluetooth.")
                  .size(),
              36u);
}

TEST(CodeOverviewTest, FilePathsFromThreePatternsWithoutRepeats) {
    const struct {
        const char* title;
        const char* text;
        Labels paths;
    } cases[] = {
        {"a literal with a slash and an extension", "x = \"/tmp/a.txt\"", {"/tmp/a.txt"}},
        {"a backslash counts", R"(x = "C:\data\b.csv")", {R"(C:\data\b.csv)"}},
        {"found by patterns 1 and 3, listed once", "t = FileAndFolder.ReadText(\"/tmp/a.txt\")", {"/tmp/a.txt"}},
        {"three times, listed once", "a = \"/x/y.md\"\nb = \"/x/y.md\"\nc = \"/x/y.md\"", {"/x/y.md"}},
        {"no slash: only as a module call's argument", "x = \"notes.txt\"\nFileAndFolder.ReadText(\"notes.txt\")",
         {"notes.txt"}},
        {"no slash and no call: nothing", "x = \"notes.txt\"", {}},
        {"no extension: nothing", "x = \"/tmp/folder\"", {}},
        {"an extension of six letters is too long", "x = \"/a/b.abcdef\"", {}},
        {"a base folder without spaces", "p = desktop+\"x.txt\"", {"desktop + \"x.txt\""}},
        {"a base folder with many spaces", "p = System.HomeDirectory   +   \"docs/a\"",
         {"System.HomeDirectory + \"docs/a\""}},
        {"order: pattern 1, then 2, then 3",
         "CSV.Read(\"c.csv\")\np = Home + \"h\"\nq = \"/z/p.txt\"\nr = \"/a/q.txt\"",
         {"/z/p.txt", "/a/q.txt", "Home + \"h\"", "c.csv"}},
        {"module calls in any letter case", "pdf.open( \"r.pdf\")", {"r.pdf"}},
        {"another module's call is no path", "Math.Sqrt(\"n.txt\")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(detectedFilePaths(c.text), c.paths) << c.title;
}

TEST(CodeOverviewTest, APatternThatRunsOutOfTimeGivesNothingAndTheOthersStillRun) {
    // A module call whose literal is long and has no extension makes the third pattern read through all
    // of it, some twenty of its steps. Under a budget of one step that pattern gives nothing, its earlier
    // find too; the others still run. The budget counts the work, not time, so this holds on any
    // machine, and on a text beyond ASCII as on an ASCII one.
    for (const char* first : {"", "// Caf\u00e9 \u4e2d\u6587\n"}) {
        std::string text = std::string(first) +
                           "q = \"/tmp/early.txt\"\nVar p = Home + \"base.txt\"\nFileAndFolder.ReadText(\"a.txt\")\n"
                           "x = FileAndFolder.ReadText(\"";
        for (int i = 0; i < 100000; ++i) text += "a.";
        text += "\"\n";
        EXPECT_EQ(detectedFilePaths(text, PathSearchLimits{1, 0}), (Labels{"/tmp/early.txt", "Home + \"base.txt\""}))
            << first;
        // The usual limits grow with the text: such a file is searched to its end.
        EXPECT_EQ(analyseCode(text).filePaths, (Labels{"/tmp/early.txt", "Home + \"base.txt\"", "a.txt"})) << first;
    }
}

TEST(CodeOverviewTest, ALongLiteralOfSlashesWithoutAnExtensionCostsTheQuotedPathsNothing) {
    // The quoted-path pattern would try every split of it, far past any limit; it is read in one pass.
    std::string text = "q = \"/tmp/early.txt\"\nVar p = Home + \"base.txt\"\nFileAndFolder.ReadText(\"a.txt\")\nx = \"";
    for (int i = 0; i < 150000; ++i) text += "/a";
    text += "\"\nr = \"/tmp/late.md\"\n";
    EXPECT_EQ(analyseCode(text).filePaths,
              (Labels{"/tmp/early.txt", "/tmp/late.md", "Home + \"base.txt\"", "a.txt"}));
}

// ICU's compiled form of an expression, made once for all the texts a test compares: compiling the
// file-path patterns again for each text took most of those tests' time.
const icu::RegexPattern& compiledOnce(const char* expression, uint32_t flags) {
    static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<icu::RegexPattern>> compiled;
    std::unique_ptr<icu::RegexPattern>& slot = compiled[{expression, flags}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        slot.reset(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expression), flags, parseError, status));
        if (U_FAILURE(status)) ADD_FAILURE() << expression;
    }
    return *slot;
}

// The finds of the quoted-path pattern as ICU's matcher makes them, without repeats.
Labels quotedPathsByTheMatcher(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(
        compiledOnce(R"re("([^"]*(?:/|\\)[^"]*\.\w{1,5})")re", 0).matcher(text, status));
    Labels finds;
    while (matcher->find(status)) {
        std::string find;
        matcher->group(1, status).toUTF8String(find);
        if (std::find(finds.begin(), finds.end(), find) == finds.end()) finds.push_back(find);
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return finds;
}

TEST(CodeOverviewTest, QuotedPathsAreWhatThePatternFinds) {
    // Random texts of quotes, separators, points and word characters of every kind the pattern's \w
    // takes (letters beyond the BMP, marks, digits of other scripts, connectors, joiners) or not.
    const char16_t* const pieces[] = {u"\"", u"/", u"\\", u".", u"a", u"Z", u"1", u"_", u" ", u"\n", u"-",
                                      u"\u00e9", u"\U0001D49C", u"\u0301", u"\u0663", u"\u203F", u"\u200D",
                                      u"\u017F", u"\u2603", u"txt", u"\"/", u".md\""};
    std::mt19937 random(54);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    int withFinds = 0;
    for (int round = 0; round < 20000; ++round) {
        icu::UnicodeString text;
        for (int n = length(random); n > 0; --n) text += icu::UnicodeString(pieces[piece(random)]);
        std::string utf8;
        text.toUTF8String(utf8);
        const Labels expected = quotedPathsByTheMatcher(text);
        ASSERT_EQ(detectedFilePaths(utf8), expected) << utf8;
        withFinds += !expected.empty();
    }
    EXPECT_GT(withFinds, 1000); // the texts do hold paths
}

// The finds of the three file-path patterns as ICU's matcher makes them, scanning the whole text, listed
// without repeats: quoted paths, then base folders ("Home + \"x\""), then module calls.
Labels filePathsByTheMatcher(const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    const struct {
        const char* pattern;
        uint32_t flags;
        bool baseFolder;
    } patterns[] = {
        {R"re("([^"]*(?:/|\\)[^"]*\.\w{1,5})")re", 0, false},
        {R"re((?:Home|Desktop|Documents|System\.TempDirectory|System\.HomeDirectory|System\.DesktopDirectory)\s*\+\s*"([^"]+)")re",
         UREGEX_CASE_INSENSITIVE, true},
        {R"re((?:FileAndFolder|Database|PDF|CSV|Audio|Graphics)\.\w+\(\s*"([^"]*\.\w{1,5})")re", UREGEX_CASE_INSENSITIVE,
         false},
    };
    Labels finds;
    for (const auto& p : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiledOnce(p.pattern, p.flags).matcher(text, status));
        while (matcher->find(status)) {
            std::string find;
            matcher->group(1, status).toUTF8String(find);
            if (p.baseFolder) {
                // The folder as written before the plus sign, without the spaces and tabs at its ends.
                std::string whole;
                matcher->group(status).toUTF8String(whole);
                std::string base = whole.substr(0, whole.find('+'));
                while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
                find = base + " + \"" + find + "\"";
            }
            if (std::find(finds.begin(), finds.end(), find) == finds.end()) finds.push_back(find);
        }
        EXPECT_TRUE(U_SUCCESS(status));
    }
    return finds;
}

struct PathRounds {
    int withFinds = 0; // texts with finds of more than one pattern
    int folded = 0;    // base folders named with letters beyond ASCII
};

// 20,000 random texts of the pieces, each searched and compared with the matcher's finds.
PathRounds comparePathsWithTheMatcher(const std::vector<std::string>& pieces, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    PathRounds rounds;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
        const Labels expected = filePathsByTheMatcher(text);
        EXPECT_EQ(detectedFilePaths(text), expected) << text;
        if (::testing::Test::HasFailure()) break;
        rounds.withFinds += expected.size() > 1;
        for (const std::string& find : expected) {
            const std::size_t plus = find.find(" + \"");
            rounds.folded += plus != std::string::npos &&
                             std::any_of(find.begin(), find.begin() + std::ptrdiff_t(plus),
                                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        }
    }
    return rounds;
}

TEST(CodeOverviewTest, FilePathsOfAnAsciiTextAreWhatThePatternsFind) {
    // A text is searched without the matcher: random texts of the names, the white space the patterns'
    // \s takes or not, quotes, calls and extensions, against the matcher's finds.
    const std::vector<std::string> pieces = {"Home", "hOME", "Desktop", "documents", "System.TempDirectory",
                                  "SYSTEM.homedirectory", "System.DesktopDirectory", "System.", "Directory",
                                  "FileAndFolder", "fileandfolder", "Database", "pdf", "CSV", "Audio", "graphics",
                                  ".", ".ReadText", "(", ")", "+", " ", "\t", "\n", "\v", "\f", "\r", "\x1c", "\"",
                                  "\"\"", "/", "\\", "txt", "a", "Z9", "_", "-", ".md\"", "abcdef", "x.y", "$\"",
                                  "// ", "Home + \"", "csv.a(\"", "Database.Open(\"s.db\")"};
    EXPECT_GT(comparePathsWithTheMatcher(pieces, 5454).withFinds, 1000); // paths of more than one pattern
}

TEST(CodeOverviewTest, FilePathsOfAnyTextAreWhatThePatternsFind) {
    // The same search on texts beyond ASCII: letters whose case folds to the names' letters ("ſ" is
    // an "s", the ligatures "ﬁ" and "ﬆ" stand for two), Unicode white space, word characters of
    // other scripts and beyond the BMP, marks, emoji, CR LF and ill-formed bytes, which a find shows as
    // U+FFFD.
    const std::vector<std::string> pieces = {"Home", "h\u00d6me", "Desktop", "documents", "System.TempDirectory",
                                  "\u017fYSTEM.homedirectory", "Sy\ufb06em.DesktopDirectory", "\ufb01leAndFolder",
                                  "Databa\u017fe", "Des\u212atop", "pdf", "C\u017fV", "Audio", "graphics", "Gra\u1e57hics",
                                  "\u0130", "\u00df", ".", ".ReadText", ".R\u00e9ad", ".\u8bfb", "(", ")", "+", " ",
                                  "\t", "\r\n", "\u00a0", "\u0085", "\u2028", "\u3000", "\x1c", "\"", "\"\"", "/",
                                  "\\", "txt", "t\u00e9x", "\U0001F4C4", "\U0001D49C", "e\u0301", "\u0663",
                                  "\u200d", "\u4e2d\u6587", "a", "Z9", "_", ".md\"", "abcdef", "\xFF", "\xE2\x82",
                                  "\xC3\xA9\xA9", "Home + \"", "csv.a(\"", "Database.Open(\"s.db\")",
                                  "\u017fystem.HomeDirectory\u3000+ \"", "Databa\u017fe.x(\""};
    const PathRounds rounds = comparePathsWithTheMatcher(pieces, 545454);
    EXPECT_GT(rounds.withFinds, 500);
    EXPECT_GT(rounds.folded, 50);
}

TEST(CodeOverviewTest, FormsInReaderOrder) {
    const char* text = "Var main As Object = Form.Window(\"Main\", 400, 300)\n"
                       "main.AddButton(\"ok\", 10, 10)\n"
                       "main.AddLabel(\"hello\", 10, 40)\n"
                       "Var about As Object = Form.Window(\"About\", 320, 200)\n";
    const auto forms = detectedForms(text);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0], (DetectedForm{"main", "Main", "400", "300", 2}));
    EXPECT_EQ(forms[1], (DetectedForm{"about", "About", "320", "200", 0}));
    EXPECT_TRUE(detectedForms("Print \"Form.Window\"").empty());
}

TEST(CodeOverviewTest, DetectedFormFromDefinition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* title;
        double width, height;
        const char* widthText;
        const char* heightText;
    } cases[] = {
        {"whole numbers", 400.0, 300.0, "400", "300"},
        {"the fraction is dropped", 399.9, 0.5, "399", "0"},
        {"toward zero", -12.7, -0.2, "-12", "0"},
        {"not a number", nan, 10, "—", "10"},
        {"infinite", inf, -inf, "—", "—"},
        {"beyond the 64-bit range", 1e19, -1e19, "—", "—"},
        {"the largest double below 2^63", 9223372036854774784.0, -9223372036854775808.0, "9223372036854774784",
         "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        FormDefinition form;
        form.name = "f";
        form.title = "T";
        form.formWidth = c.width;
        form.formHeight = c.height;
        const DetectedForm detected = makeDetectedForm(form);
        EXPECT_EQ(detected.width, c.widthText) << c.title;
        EXPECT_EQ(detected.height, c.heightText) << c.title;
        EXPECT_EQ(detected.controlCount, 0) << c.title;
        EXPECT_EQ(detected.varName, "f");
        EXPECT_EQ(detected.title, "T");
    }
}

TEST(FlowLayoutTest, Arrange) {
    using Sizes = std::vector<QSizeF>;
    using Points = std::vector<QPointF>;
    const struct {
        const char* title;
        Sizes sizes;
        std::optional<qreal> width;
        qreal spacing;
        Points origins;
        QSizeF size;
    } cases[] = {
        {"nothing", {}, 100, 4, {}, {0, 0}},
        {"one item: the spacing after it counts in the width", {{50, 20}}, 200, 6, {{0, 0}}, {56, 20}},
        {"wraps the third",
         {{40, 10}, {40, 10}, {40, 10}},
         100,
         10,
         {{0, 0}, {50, 0}, {0, 20}},
         {100, 30}},
        {"a row is as high as its highest",
         {{30, 10}, {30, 25}, {30, 12}},
         70,
         5,
         {{0, 0}, {35, 0}, {0, 30}},
         {70, 42}},
        {"an item wider than the width sits alone", {{20, 10}, {150, 10}, {20, 10}}, 100, 4,
         {{0, 0}, {0, 14}, {0, 28}}, {154, 38}},
        {"the first item is never wrapped", {{150, 10}}, 100, 4, {{0, 0}}, {154, 10}},
        {"no width: one row", {{40, 10}, {40, 10}, {40, 10}}, std::nullopt, 10, {{0, 0}, {50, 0}, {100, 0}},
         {150, 10}},
        {"an exact fit stays on the row", {{45, 10}, {45, 10}}, 100, 10, {{0, 0}, {55, 0}}, {110, 10}},
    };
    for (const auto& c : cases) {
        const FlowLayout::Arrangement a = FlowLayout::arrange(c.sizes, c.width, c.spacing);
        EXPECT_EQ(a.origins, c.origins) << c.title;
        EXPECT_EQ(a.size, c.size) << c.title;
    }
}

} // namespace
