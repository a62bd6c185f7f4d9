#include "forms/model/FormStyleSheet.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

FormStyleSheet sampleSheet() {
    FormStyleSheet sheet;
    FormStyleDefinition big;
    big.fontSize = 30;
    big.foregroundColor = "#FF0000";
    sheet.userStyles["Heading"] = big; // a project's style over a built-in one
    FormStyleDefinition shout;
    shout.textTransform = "UPPERCASE";
    shout.fontUnderline = true;
    shout.fontFamily = "Serif";
    sheet.userStyles["Shout"] = shout;
    return sheet;
}

TEST(FormStyleSheet, ResolvesDefaultsThenBuiltInThenUserStyle) {
    struct Case {
        std::string name;
        double size;
        std::string weight;
        bool italic;
        std::optional<std::string> color;
    };
    const FormStyleSheet empty;
    for (const Case& c : std::vector<Case>{{"Heading", 24, "bold", false, std::nullopt},
                                           {"Subheading", 18, "bold", false, std::nullopt},
                                           {"Body", 13, "regular", false, std::nullopt},
                                           {"Caption", 11, "regular", true, "#666666"},
                                           {"Footnote", 10, "regular", false, "#999999"},
                                           {"heading", 13, "regular", false, std::nullopt},
                                           {"Nothing", 13, "regular", false, std::nullopt},
                                           {"", 13, "regular", false, std::nullopt}}) {
        const ResolvedStyle style = empty.resolve(c.name);
        EXPECT_EQ(style.fontSize, c.size) << c.name;
        EXPECT_EQ(style.fontWeight, c.weight) << c.name;
        EXPECT_EQ(style.fontItalic, c.italic) << c.name;
        EXPECT_EQ(style.foregroundColor, c.color) << c.name;
        EXPECT_FALSE(style.fontUnderline || style.fontStrikethrough || style.fontFamily ||
                     style.letterSpacing || style.textTransform)
            << c.name;
    }

    const FormStyleSheet sheet = sampleSheet();
    const ResolvedStyle heading = sheet.resolve("Heading");
    EXPECT_EQ(heading.fontSize, 30);
    EXPECT_EQ(heading.fontWeight, "bold"); // unset in the user's style: the built-in one shows through
    EXPECT_EQ(heading.foregroundColor, "#FF0000");
    const ResolvedStyle shout = sheet.resolve("Shout");
    EXPECT_EQ(shout.fontSize, 13);
    EXPECT_EQ(shout.fontWeight, "regular");
    EXPECT_TRUE(shout.fontUnderline);
    EXPECT_EQ(shout.fontFamily, "Serif");
    EXPECT_EQ(shout.textTransform, "UPPERCASE");
    EXPECT_EQ(FormStyleSheet::builtInStyle("Shout"), nullptr);
}

TEST(FormStyleSheet, TextTransforms) {
    struct Case {
        std::optional<std::string> transform;
        std::string text, expected;
    };
    for (const Case& c : std::vector<Case>{
             {"uppercase", "Hello world", "HELLO WORLD"},
             {"UpperCase", "straße", "STRASSE"},
             {"lowercase", "HeLLo ÄÖÜ", "hello äöü"},
             {"capitalize", "hELLO wORLD", "Hello World"},
             {"capitalize", "  two\tspaces\nélan", "  Two\tSpaces\nÉlan"},
             {"capitalize", "", ""},
             {"Capitalize", "o'neil mc-gee", "O'neil Mc-gee"},
             {"smallcaps", "Hello", "Hello"},
             {"", "Hello", "Hello"},
             {std::nullopt, "Hello", "Hello"},
         }) {
        ResolvedStyle style;
        style.textTransform = c.transform;
        EXPECT_EQ(applyTextTransform(c.text, style), c.expected)
            << c.transform.value_or("(none)") << " " << c.text;
    }
}

TEST(FormStyleSheet, ReadsTheStyleFile) {
    const std::string good = R"({
  "styles": {
    "Title": {"fontSize": 20, "fontWeight": "semibold", "fontItalic": true, "letterSpacing": 1.5,
              "foregroundColor": "#112233", "textTransform": "uppercase", "lineHeight": null}
  },
  "version": 1
})";
    std::optional<StyleFileFormat> file = readStyleFile(good);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, 1);
    ASSERT_EQ(file->styles.count("Title"), 1u);
    const ResolvedStyle title = styleSheetFromText(good).resolve("Title");
    EXPECT_EQ(title.fontSize, 20);
    EXPECT_EQ(title.fontWeight, "semibold");
    EXPECT_TRUE(title.fontItalic);
    EXPECT_EQ(title.letterSpacing, 1.5);
    EXPECT_EQ(title.foregroundColor, "#112233");
    EXPECT_FALSE(title.lineHeight);
    // The file a new project starts with.
    EXPECT_TRUE(readStyleFile("{\n  \"styles\": {},\n  \"version\": 1\n}"));

    for (const char* bad :
         {"", "not json", "[]", R"({"styles": {}})", R"({"version": 1})", R"({"version": "1", "styles": {}})",
          R"({"version": 1, "styles": []})", R"({"version": 1, "styles": {"A": {"fontSize": "big"}}})",
          R"({"version": 1, "styles": {"A": {"fontItalic": 1}}})", R"({"version": 1, "styles": {"A": 5}})",
          R"({"version": 1, "styles": {)"}) {
        EXPECT_FALSE(readStyleFile(bad)) << bad;
        // A file that does not read gives no styles of the project; the built-in ones still resolve.
        const FormStyleSheet sheet = styleSheetFromText(bad);
        EXPECT_TRUE(sheet.userStyles.empty()) << bad;
        EXPECT_EQ(sheet.resolve("Heading").fontSize, 24);
    }
}

} // namespace
} // namespace tolvarine
