/*
 * Checks how named form styles resolve, how style files are read and written, and how color,
 * weight and number texts are parsed. Style file text goes through readStyleFile into a
 * StyleFileFormat and back through styleFileText, and several tests hold one direction against the
 * other; styleSheetFromText takes the same text straight to a sheet that resolves names. Many
 * checks run over tables and stream the input into the message, so a failure names its row. The
 * sheet tests share the user styles of one helper and depend on its exact values.
 */
#include "forms/model/FormStyleSheet.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

namespace tolvarine {
namespace {

// Ignores which sheet calls and just counts, so a test can tell one notification from none or two.
// The sheet is handed a plain pointer to it, which the listener test takes back before the counter
// goes out of scope.
struct SheetCounter : FormStyleSheet::Listener {
    int changes = 0;
    void userStylesChanged(FormStyleSheet&) override { ++changes; }
};

// Four styles for four kinds of look-up: "Heading" collides with a built-in name, "heading"
// differs from it in case alone, "Shout" sets some fields and "Empty" none. Two calls must build
// equal styles, since the listener test sets the result of a second call and expects no
// notification.
FormStyleSheet sampleSheet() {
    FormStyleSheet sheet;
    // The weight is left unset, so "heading" must resolve to "regular" and not borrow the bold of
    // the built-in "Heading".
    FormStyleDefinition big{.fontSize = 30, .foregroundColor = "#FF0000"};
    FormStyleDefinition shout;
    shout.textTransform = "UPPERCASE";
    shout.fontUnderline = true;
    shout.fontFamily = "Serif";
    // A project's style that bears a built-in name (only a hand-edited file makes one) never takes effect.
    sheet.setUserStyles({{"Heading", big}, {"heading", big}, {"Shout", shout}, {"Empty", {}}});
    return sheet;
}

// Defaults are size 13, weight "regular", no italic and no color; the named style then replaces
// just the fields it sets. A built-in style wins over a user style of the same name.
TEST(FormStyleSheet, ResolvesDefaultsThenBuiltInOrUserStyle) {
    struct Case {
        std::string name;
        double size;
        std::string weight;
        bool italic;
        std::optional<std::string> color;
    };
    const FormStyleSheet sheet = sampleSheet();
    // "Heading" expects the built-in 24 although the user style of that name says 30, while
    // "heading" does get 30 and red: names are case-sensitive. An unknown or empty name is no
    // error and gives the plain defaults.
    for (const Case& c : std::vector<Case>{{"Heading", 24, "bold", false, std::nullopt},
                                           {"Subheading", 18, "bold", false, std::nullopt},
                                           {"Body", 13, "regular", false, std::nullopt},
                                           {"Caption", 11, "regular", true, "#666666"},
                                           {"Footnote", 10, "regular", false, "#999999"},
                                           {"heading", 30, "regular", false, "#FF0000"},
                                           {"Nothing", 13, "regular", false, std::nullopt},
                                           {"", 13, "regular", false, std::nullopt}}) {
        const ResolvedStyle style = sheet.resolve(c.name);
        EXPECT_EQ(style.fontSize, c.size) << c.name;
        EXPECT_EQ(style.fontWeight, c.weight) << c.name;
        EXPECT_EQ(style.fontItalic, c.italic) << c.name;
        EXPECT_EQ(style.foregroundColor, c.color) << c.name;
        // No style in this table sets one of these fields, so a single check serves all rows. A
        // new row whose style sets one needs its own checks, as "Shout" has below.
        EXPECT_FALSE(style.fontUnderline || style.fontStrikethrough || style.fontFamily ||
                     style.letterSpacing || style.textTransform)
            << c.name;
    }
    // Size and weight come from the defaults, the other three from the style. The transform name
    // is passed on as it was written, in capitals; matching it without regard to case is left to
    // applyTextTransform.
    const ResolvedStyle shout = sheet.resolve("Shout");
    EXPECT_EQ(shout.fontSize, 13);
    EXPECT_EQ(shout.fontWeight, "regular");
    EXPECT_TRUE(shout.fontUnderline);
    EXPECT_EQ(shout.fontFamily, "Serif");
    EXPECT_EQ(shout.textTransform, "UPPERCASE");
    // A style with no field set is a name no style bears.
    EXPECT_EQ(sheet.resolve("Empty"), sheet.resolve("Nothing"));
    EXPECT_EQ(FormStyleSheet::builtInStyle("Shout"), nullptr);
    // Equal sizes plus a hit for every listed name keep the list of names and the built-in styles
    // in step: a name added to one of them alone fails here.
    EXPECT_EQ(FormStyleSheet::builtInStyles().size(), kBuiltInStyleNames.size());
    for (std::string_view name : kBuiltInStyleNames)
        EXPECT_NE(FormStyleSheet::builtInStyle(name), nullptr) << name;
}

TEST(FormStyleSheet, ListenersHearOnlyRealChanges) {
    FormStyleSheet sheet = sampleSheet();
    SheetCounter counter;
    sheet.addListener(&counter);
    // These styles are separate objects with the same contents, so the sheet has to compare by
    // value to stay silent.
    sheet.setUserStyles(sampleSheet().userStyles());
    FormStyleDefinition big{.fontSize = 30, .foregroundColor = "#FF0000"};
    // `big` equals what is already stored under "Heading", and "Missing" was never there; neither
    // call changes the sheet.
    sheet.setUserStyle("Heading", big);
    sheet.removeUserStyle("Missing");
    EXPECT_EQ(counter.changes, 0);
    // From here each call changes something: 30 becomes 31, "Shout" goes, then the rest is
    // cleared. Clearing drops three styles at once but counts as one change, hence 3 in all and
    // not 5.
    big.fontSize = 31;
    sheet.setUserStyle("Heading", big);
    sheet.removeUserStyle("Shout");
    sheet.setUserStyles({});
    EXPECT_EQ(counter.changes, 3);
    // A copy starts without listeners.
    FormStyleSheet copy = sheet;
    // The counter is still registered with `sheet` at this point, so a count that stays at 3 shows
    // that the listener list was not copied along with the styles.
    copy.setUserStyle("New", {});
    EXPECT_EQ(counter.changes, 3);
    // The same edit is now made on the original, which held the listener, to show that removal
    // took effect.
    sheet.removeListener(&counter);
    sheet.setUserStyle("New", {});
    EXPECT_EQ(counter.changes, 3);
}

TEST(FormStyleSheet, TextTransforms) {
    struct Case {
        std::optional<std::string> transform;
        std::string text, expected;
    };
    // Transform names match in any case; an unknown, empty or unset one leaves the text alone.
    // Case mapping is not limited to ASCII and can change the number of letters: "straße" becomes
    // "STRASSE". "capitalize" also lowers the rest of a word, so "hELLO" gives "Hello". A word
    // starts after a space, tab or line end but not after an apostrophe or hyphen ("Mc-gee"), and
    // the white space itself is kept.
    for (const Case& c : std::vector<Case>{
             {"uppercase", "Hello world", "HELLO WORLD"},
             {"UpperCase", "straße", "STRASSE"},
             {"lowercase", "HeLLo ÄÖÜ", "hello äöü"},
             {"capitalize", "hELLO wORLD", "Hello World"},
             {"capitalize", "  two\tspaces\nélan", "  Two\tSpaces\nÉlan"},
             {"capitalize", "", ""},
             {"Capitalize", "o'neil mc-gee hello-world", "O'neil Mc-gee Hello-world"},
             {"UPPERCASE", "hello WORLD", "HELLO WORLD"},
             {"title", "hello WORLD", "hello WORLD"},
             {"smallcaps", "Hello", "Hello"},
             {"", "Hello", "Hello"},
             {std::nullopt, "Hello", "Hello"},
         }) {
        // Filled by hand and not through a sheet, so that an unset transform can be tested as well
        // as a named one.
        ResolvedStyle style;
        style.textTransform = c.transform;
        EXPECT_EQ(applyTextTransform(c.text, style), c.expected)
            << c.transform.value_or("(none)") << " " << c.text;
    }
}

TEST(FormStyleSheet, ReadsTheStyleFile) {
    // Besides plain fields this holds a known field set to null and a key that is no style field;
    // neither may make the file fail.
    const std::string good = R"({
  "styles": {
    "Title": {"fontSize": 20, "fontWeight": "semibold", "fontItalic": true, "letterSpacing": 1.5,
              "foregroundColor": "#112233", "textTransform": "uppercase", "lineHeight": null, "other": [1]}
  },
  "version": 7
})";
    std::optional<StyleFileFormat> file = readStyleFile(good);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, 7u); // read like version 1
    ASSERT_EQ(file->styles.count("Title"), 1u);
    const ResolvedStyle title = styleSheetFromText(good).resolve("Title");
    EXPECT_EQ(title.fontSize, 20);
    EXPECT_EQ(title.fontWeight, "semibold");
    EXPECT_TRUE(title.fontItalic);
    EXPECT_EQ(title.letterSpacing, 1.5);
    EXPECT_EQ(title.foregroundColor, "#112233");
    // A null in the file reads as a field that is not set.
    EXPECT_FALSE(title.lineHeight);
    // The file a new project starts with.
    EXPECT_TRUE(readStyleFile("{\n  \"styles\": {},\n  \"version\": 1\n}")->styles.empty());
    // An overflowing literal is no number the file can hold: the file does not decode, like any other
    // bad file (the project keeps it aside before anything is written).
    EXPECT_FALSE(readStyleFile(R"({"version": 1, "styles": {"A": {"fontSize": 1e400}}})"));

    // Versions past a signed 64-bit number are versions still: later than this one, never older.
    for (const auto& [text, version] : {std::pair{"9223372036854775808", 9223372036854775808u},
                                        std::pair{"18446744073709551615", 18446744073709551615u}}) {
        // 9223372036854775808 is 2^63, one more than a signed 64-bit number holds, and
        // 18446744073709551615 is the largest unsigned one. The version is spliced in as text
        // because the same digits are looked for in the written file, which a detour through a
        // double would alter.
        const std::optional<StyleFileFormat> huge =
            readStyleFile(std::string(R"({"styles": {"A": {"fontSize": 3}}, "version": )") + text + "}");
        ASSERT_TRUE(huge) << text;
        EXPECT_EQ(huge->version, version);
        EXPECT_NE(styleFileText(*huge).find(text), std::string::npos) << styleFileText(*huge);
    }

    // A version must be a whole number from 0 to 2^64 - 1 written without an exponent, so "1",
    // 1.5, -1, 1e3 and 18446744073709551616 all fail. Both "version" and "styles" are required.
    // One bad field fails the whole file: the 1 given for fontItalic in "B" is not taken as true,
    // and the good "A" beside it is not kept.
    for (const char* bad :
         {"", "not json", "[]", R"({"styles": {}})", R"({"version": 1})", R"({"version": "1", "styles": {}})",
          R"({"version": 1.5, "styles": {}})", R"({"version": 1, "styles": []})",
          R"({"version": -1, "styles": {}})", R"({"version": 18446744073709551616, "styles": {}})",
          R"({"version": 1e3, "styles": {}})",
          R"({"version": 1, "styles": {"A": {"fontSize": "big"}}})",
          R"({"version": 1, "styles": {"A": {}, "B": {"fontItalic": 1}}})",
          R"({"version": 1, "styles": {"A": 5}})", R"({"version": 1, "styles": {)"}) {
        // Fresh for every text, so a reason left by an earlier row cannot stand in for a missing
        // one.
        std::string why;
        EXPECT_FALSE(readStyleFile(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        // A file that does not read gives no styles of the project; the built-in ones still resolve.
        const FormStyleSheet sheet = styleSheetFromText(bad);
        EXPECT_TRUE(sheet.userStyles().empty()) << bad;
        EXPECT_EQ(sheet.resolve("Heading").fontSize, 24);
    }
}

TEST(FormStyleSheet, WritesSortedKeysAndOnlySetFields) {
    StyleFileFormat file;
    FormStyleDefinition plain;
    plain.fontItalic = false; // false is a value: written
    FormStyleDefinition full{.fontSize = 24,
                             .fontWeight = "bold",
                             .letterSpacing = std::numeric_limits<double>::infinity(), // no JSON form: left out
                             .lineHeight = 1.5};
    // Keys come out in byte order, capitals before small letters, so "Empty" precedes "a" whatever
    // the order here. A style without fields is still written, as {}, or its name would be lost.
    file.styles = {{"b", plain}, {"a", full}, {"Empty", {}}};
    const std::string text = styleFileText(file);
    // Compared byte for byte: indent of two, no line end after the last brace, and 24 written as
    // 24.0 because sizes are doubles.
    EXPECT_EQ(text, R"({
  "styles": {
    "Empty": {},
    "a": {
      "fontSize": 24.0,
      "fontWeight": "bold",
      "lineHeight": 1.5
    },
    "b": {
      "fontItalic": false
    }
  },
  "version": 1
})");
    // What is written reads back as it was, less what JSON cannot hold.
    full.letterSpacing.reset();
    // The infinite spacing was left out of the text, so it had to be reset in `full` first or the
    // two maps would differ.
    EXPECT_EQ(readStyleFile(text)->styles, (FormStyleMap{{"b", plain}, {"a", full}, {"Empty", {}}}));
    EXPECT_EQ(styleFileText({}), "{\n  \"styles\": {},\n  \"version\": 1\n}");
}

TEST(FormStyleSheet, KeysItDoesNotKnowSurviveAWrite) {
    const std::string original = R"({
  "author": {"name": "Ann", "tags": ["a", 2, null]},
  "styles": {
    "Title": {"fontSize": 20, "shadow": {"blur": 3}, "lineHeight": null},
    "Plain": {}
  },
  "version": 1,
  "zeta": 0.25
})";
    std::optional<StyleFileFormat> file = readStyleFile(original);
    ASSERT_TRUE(file);
    // "author" and "zeta"; "version" and "styles" have members of their own and are not counted.
    EXPECT_EQ(file->otherKeys.size(), 2u);
    // An unknown value is kept as compact JSON text under its key. The null lineHeight is not
    // among them, as it is a known field that is merely unset.
    EXPECT_EQ(file->styles["Title"].otherKeys, (std::map<std::string, std::string>{{"shadow", R"({"blur":3})"}}));
    EXPECT_EQ(file->styles["Title"].fontSize, 20);
    // The editor changes a field of the style: the keys it does not know stay with it.
    file->styles["Title"].fontItalic = true;
    const std::string written = styleFileText(*file);
    // The kept texts are laid out anew with the file's indent and sorted in among the known
    // fields, so "shadow" follows "fontSize". The size passed through a double and gains ".0",
    // while the 2 inside "tags" stays as it was. The null lineHeight is gone.
    EXPECT_EQ(written, R"({
  "author": {
    "name": "Ann",
    "tags": [
      "a",
      2,
      null
    ]
  },
  "styles": {
    "Plain": {},
    "Title": {
      "fontItalic": true,
      "fontSize": 20.0,
      "shadow": {
        "blur": 3
      }
    }
  },
  "version": 1,
  "zeta": 0.25
})");
    EXPECT_EQ(readStyleFile(written)->styles, file->styles);
    // A known key among the other keys (made in code) never hides or doubles the known field.
    StyleFileFormat clash;
    // The known members win: the size stays 12 and not 99, the version 1 and not 5, and the styles
    // are not replaced by an empty array. "extra" clashes with nothing and is kept.
    clash.styles["A"].fontSize = 12;
    clash.styles["A"].otherKeys = {{"fontSize", "99"}, {"extra", "\"x\""}};
    clash.otherKeys = {{"version", "5"}, {"styles", "[]"}};
    // Compared as parsed JSON, where 12 and 12.0 are equal and layout does not matter.
    EXPECT_EQ(nlohmann::json::parse(styleFileText(clash)),
              nlohmann::json::parse(R"({"styles": {"A": {"fontSize": 12, "extra": "x"}}, "version": 1})"));
}

TEST(FormStyleSheet, ALaterVersionReadsAsFarAsItCan) {
    // What this version cannot read of a later one is passed over, not the whole file.
    const auto later = readStyleFile(R"({"version": 2, "styles": {"A": {"fontSize": "large", "fontItalic": true,
        "glow": 1}, "B": 5, "C": {"fontWeight": "bold"}}, "theme": "dark"})");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->version, 2);
    // "B" is no object and is dropped, while "A" stays although its size cannot be read: the loss
    // is limited to the smallest part that does not fit.
    EXPECT_EQ(later->styles.size(), 2u);
    EXPECT_FALSE(later->styles.at("A").fontSize);
    EXPECT_EQ(later->styles.at("A").fontItalic, true);
    EXPECT_EQ(later->styles.at("A").otherKeys.count("glow"), 1u);
    EXPECT_EQ(later->styles.at("C").fontWeight, "bold");
    // The quotes belong to the value, since other keys are kept as JSON text and not as decoded
    // strings.
    EXPECT_EQ(later->otherKeys.at("theme"), "\"dark\"");
    // Its frame must still be there.
    EXPECT_FALSE(readStyleFile(R"({"version": 2, "styles": []})"));
    EXPECT_FALSE(readStyleFile(R"({"version": 2})"));
    // This version's own files stay strict: a field of another type fails the file.
    EXPECT_FALSE(readStyleFile(R"({"version": 1, "styles": {"A": {"fontSize": "large"}}})"));
}

TEST(FormStyleRules, ParseHexColor) {
    struct Case {
        std::string text;
        std::optional<HexColor> color;
    };
    // Hash marks are stripped from both ends, then exactly six or eight characters must remain.
    // The last two of eight are alpha, so 80 gives 128; with six, alpha is 255. The digits are
    // read as one hex number as far as they go: "12GG56" yields 0x12, which lands in the lowest
    // byte, blue. Leading blanks and a "0x" count towards the six but add no value, so both forms
    // of 1234 give 0, 0x12, 0x34.
    for (const Case& c : std::vector<Case>{
             {"#FF0000", HexColor{255, 0, 0, 255}},
             {"FF0000", HexColor{255, 0, 0, 255}},
             {"##FF0000#", HexColor{255, 0, 0, 255}},
             {"#ff8000", HexColor{255, 128, 0, 255}},
             {"#FF000080", HexColor{255, 0, 0, 128}},
             {"#00000040", HexColor{0, 0, 0, 64}},
             {"#12GG56", HexColor{0, 0, 0x12, 255}}, // six characters; the scan stops at G
             {"  1234", HexColor{0, 0x12, 0x34, 255}},
             {"0x1234", HexColor{0, 0x12, 0x34, 255}},
             {"#F00", std::nullopt},
             {"#1234567", std::nullopt},
             {"", std::nullopt},
             {"###", std::nullopt},
             {"red", std::nullopt},
             {"#ABCDEF0123", std::nullopt},
         })
        EXPECT_EQ(parseHexColor(c.text), c.color) << c.text;
}

TEST(FormStyleRules, ColorToHexAndWeightNamesAndNumbers) {
    EXPECT_EQ(styleColorToHex(1, 0, 0), "#FF0000");
    EXPECT_EQ(styleColorToHex(0.5, 0.5, 0.5), "#808080"); // 127.5 rounds up
    // Parts are clamped to 0 to 1 before scaling, and a NaN counts as 0.
    EXPECT_EQ(styleColorToHex(-0.2, 1.7, std::nan("")), "#00FF00");
    // 0.2 * 255 is 51, hex 33; likewise 0.4 gives 102 (66) and 0.6 gives 153 (99).
    EXPECT_EQ(styleColorToHex(0.2, 0.4, 0.6), "#336699");

    // Names match in any case; one that is not known, "light" included, falls back to regular and
    // is no error.
    for (auto [name, weight] :
         std::vector<std::pair<std::string, StyleFontWeight>>{{"Bold", StyleFontWeight::bold},
                                                              {"SEMIBOLD", StyleFontWeight::semibold},
                                                              {"Medium", StyleFontWeight::medium},
                                                              {"regular", StyleFontWeight::regular},
                                                              {"heavy", StyleFontWeight::regular},
                                                              {"light", StyleFontWeight::regular},
                                                              {"", StyleFontWeight::regular}})
        EXPECT_EQ(styleFontWeight(name), weight) << name;

    // The whole text must be one finite decimal number. A single leading plus is allowed, but
    // blanks, units, a second sign, hex, infinity, NaN and an overflow such as 1e400 give no
    // value.
    for (auto [text, number] :
         std::vector<std::pair<std::string, std::optional<double>>>{{"14", 14.0},
                                                                    {"1e1", 10.0},
                                                                    {"-3", -3.0},
                                                                    {"+2.5", 2.5},
                                                                    {"0", 0.0},
                                                                    {".5", 0.5},
                                                                    {"13.5", 13.5},
                                                                    {"", std::nullopt},
                                                                    {"abc", std::nullopt},
                                                                    {" 14", std::nullopt},
                                                                    {"14 ", std::nullopt},
                                                                    {"14pt", std::nullopt},
                                                                    {"+-3", std::nullopt},
                                                                    {"0x10", std::nullopt},
                                                                    {"inf", std::nullopt},
                                                                    {"-infinity", std::nullopt},
                                                                    {"nan", std::nullopt},
                                                                    {"1e400", std::nullopt}})
        EXPECT_EQ(readStyleNumber(text), number) << '"' << text << '"';
}

} // namespace
} // namespace tolvarine
