// The inspector's rules without widgets: the colour codec, the control name rule (and the rename writer
// that keeps it), whole numbers as the number field reads them, the path written for a chosen picture,
// the events of each kind, and Go to handler finding the function's own line.

#include "forms/model/ControlNames.h"
#include "forms/model/FormCodeWriter.h"
#include "ide/inspector/ColorCodec.h"
#include "ide/inspector/ControlEvents.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorFields.h"

#include <QDir>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvarine;

namespace {

// Checks the inspector's plain functions with tables of inputs and expected results, without
// opening any widget. Colour, name, number and image path cases call the functions directly and
// pin down what is accepted, cut off or refused. The rename and Go to handler cases go through
// FormCodeWriter on a MemoryFormDesignState, whose text, form and scroll line show what the writer
// did. Each test builds its own data, so they can run in any order.
TEST(ColorCodec, ReadsSixOrEightDigitsAndGivesGreyForAnythingElse) {
    const QColor orange(0xFF, 0x80, 0x00);
    struct Case {
        const char* text;
        QColor expected;
    };
    // The # signs at both ends are dropped, then six or eight characters must remain: "#FF80001"
    // leaves seven and gives grey. The digits read form one number, so "#12GGGG" yields 0x12,
    // which lands in the lowest byte, the blue one.
    const Case cases[] = {
        {"#FF8000", orange},
        {"FF8000", orange},
        {"##FF8000", orange},
        {"#FF8000#", orange},
        {"#ff8000", orange},
        {"#FF8000CC", orange},          // alpha read and dropped
        {"#12GGGG", QColor(0, 0, 0x12)}, // digits as far as they go
        {"GGGGGG", QColor(0, 0, 0)},     // six letters that are no digits: black
        {"", standardGray()},
        {"#", standardGray()},
        {"#ABC", standardGray()},
        {"#FF80001", standardGray()},
        {" FF8000", standardGray()}, // seven characters
    };
    for (const Case& c : cases) {
        const QColor got = colorFromHex(QString::fromLatin1(c.text));
        // rgba() includes the alpha, so the eight-digit case also proves that its CC is not kept.
        EXPECT_EQ(got.rgba(), c.expected.rgba()) << c.text;
        EXPECT_EQ(got.alpha(), 255) << c.text;
    }
}

TEST(ColorCodec, WritesTruncatedUpperCaseDigitsWithoutAlpha) {
    // Half of 255 is 127.5; cutting the fraction gives 127, written 7F, where rounding would give
    // 80.
    EXPECT_EQ(hexStringFromColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#7F7F7F"));
    EXPECT_EQ(hexStringFromColor(Qt::black), QStringLiteral("#000000"));
    EXPECT_EQ(hexStringFromColor(Qt::white), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hexStringFromColor(QColor(0xAB, 0x0C, 0xDE, 40)), QStringLiteral("#AB0CDE"));
    // An invalid colour holds zeros, yet it must come out as mid grey and not as black.
    EXPECT_EQ(hexStringFromColor(QColor()), QStringLiteral("#7F7F7F"));
    // Read back unchanged.
    for (const char* text : {"#000000", "#FFFFFF", "#12AB9F", "#F0F0F0"})
        EXPECT_EQ(hexStringFromColor(colorFromHex(QString::fromLatin1(text))), QString::fromLatin1(text));
}

TEST(NameRule, AnIdentifierThatIsNoKeywordAndUniqueWithoutCase) {
    FormControlList controls = {std::make_shared<FormControl>(FormControlType::Button, "okButton", 0, 0),
                                std::make_shared<FormControl>(FormControlType::Label, "title", 0, 0)};
    // The name is being chosen for the label "title". Passing its id lets the rule skip that
    // control when it looks for duplicates, so keeping the name or changing just its case is
    // allowed.
    const Uuid self = controls[1]->id;
    struct Case {
        const char* text;
        const char* accepted; // null: refused
    };
    const Case cases[] = {
        {"header", "header"},
        {"  header\t", "header"}, // blanks trimmed
        {"_private2", "_private2"},
        {"größe", "größe"},      // letters of any script
        {"a\u0663", "a\u0663"},  // an Arabic-Indic digit after the first letter
        {"title", "title"},      // its own name
        {"TITLE", "TITLE"},      // its own name in another case
        {"OKBUTTON", nullptr},   // another control's name in another case
        {"okButton", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"two words", nullptr},
        {"1st", nullptr},
        {"\u0663rd", nullptr},   // a Unicode digit first
        {"ok-button", nullptr},
        {"say\"hi", nullptr},
        {"line\nbreak", nullptr},
        {"If", nullptr},         // keywords, in any case
        {"function", nullptr},
        {"NEXT", nullptr},
    };
    for (const Case& c : cases) {
        // The accepted name comes back trimmed, so a caller has to use the result and not the text
        // that was typed.
        const auto got = acceptedControlName(c.text, controls, self);
        if (c.accepted) {
            // ASSERT leaves the test here, before the next line would dereference an empty
            // optional.
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.accepted);
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

TEST(NameRule, TheRenameWriterKeepsItToo) {
    MemoryFormDesignState state;
    state.content = "Var win As Object = Form.Window(\"T\", 300, 200)\n"
                    "win.AddButton(\"okButton\", 10, 10)\n"
                    "win.AddLabel(\"title\", 10, 50)\n";
    FormCodeWriter writer(state);
    // Builds state.form from the text, where the control to rename is looked up.
    writer.reparseForms();
    const std::string before = state.content;
    // "OkButton" clashes with okButton by case alone. A refused name must leave the whole text
    // byte for byte as it was, not merely keep the old label name.
    for (const char* bad : {"OkButton", "If", "two words", "9lives", "say\"hi", ""}) {
        writer.renameControlCode(*state.form->control("title"), bad);
        EXPECT_EQ(state.content, before) << bad;
    }
    // The control is still found as "title", so the refusals changed neither the text nor the
    // form, and a valid name goes through afterwards.
    writer.renameControlCode(*state.form->control("title"), "heading");
    EXPECT_NE(state.content.find("AddLabel(\"heading\""), std::string::npos);
}

TEST(NumberField, ReadsWholeDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // One sign and leading zeros are allowed, but nothing else besides ASCII digits.
    // 9223372036854775808 is one more than the largest 64-bit value and must be refused, not
    // wrapped or clamped.
    const Case cases[] = {
        {"42", 42},
        {"+5", 5},
        {"-7", -7},
        {"007", 7},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5.0", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"\u0665", std::nullopt}, // a digit of another script
    };
    for (const Case& c : cases) EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    // The fraction is cut towards zero: -3.9 gives -3, where rounding down would give -4.
    EXPECT_EQ(wholeNumber(50.7), 50);
    EXPECT_EQ(wholeNumber(-3.9), -3);
    // Converting NaN or a value out of range to an integer is undefined in C++, so these cases
    // need defined answers: 0 for NaN and the nearest limit for the rest.
    EXPECT_EQ(wholeNumber(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(wholeNumber(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(wholeNumber(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
}

TEST(ImagePath, InsideTheProjectRelativeToTheProgramElseAbsolute) {
    const QString root = QStringLiteral("/home/ann/Shop.tolvarine");
    // The arguments are the picture, the project folder and the program's folder. The path is
    // written from the program's folder, so a program in src has to climb out with "../" first.
    EXPECT_EQ(imagePathForProject(root + QStringLiteral("/pics/logo.png"), root, root), QStringLiteral("pics/logo.png"));
    EXPECT_EQ(imagePathForProject(root + QStringLiteral("/pics/logo.png"), root, root + QStringLiteral("/src")),
              QStringLiteral("../pics/logo.png"));
    // Without a third argument the path is relative to the project folder, and "pics/.." cancels
    // out before it is written.
    EXPECT_EQ(imagePathForProject(root + QStringLiteral("/pics/../logo.png"), root), QStringLiteral("logo.png"));
    // This folder's name starts with the project's whole path but is a neighbour of it. Comparing
    // the paths as plain text, without a separator at the end, would wrongly take the picture as
    // inside.
    EXPECT_EQ(imagePathForProject(QStringLiteral("/home/ann/Shop.tolvarine-old/a.png"), root),
              QStringLiteral("/home/ann/Shop.tolvarine-old/a.png"));
    EXPECT_EQ(imagePathForProject(QStringLiteral("/tmp/a.png"), root), QStringLiteral("/tmp/a.png"));
    // With no project there is nothing to be relative to; the absolute path is still cleaned of
    // "x/..".
    EXPECT_EQ(imagePathForProject(QStringLiteral("/tmp/x/../a.png"), std::nullopt), QStringLiteral("/tmp/a.png"));
}

TEST(Events, EachKindOffersItsEventsInOrder) {
    auto names = [](FormControlType type) {
        std::vector<std::string> out;
        for (std::string_view n : eventNamesForControlType(type)) out.emplace_back(n);
        return out;
    };
    using V = std::vector<std::string>;
    // Vectors compare element by element, so a changed order fails just as a missing event does.
    EXPECT_EQ(names(FormControlType::Button), (V{"OnClick", "OnRightClick"}));
    EXPECT_EQ(names(FormControlType::Circle), (V{"OnClick", "OnRightClick"}));
    EXPECT_EQ(names(FormControlType::TextArea), (V{"OnChange", "OnFocus", "OnBlur"}));
    EXPECT_EQ(names(FormControlType::ListBox), (V{"OnChange", "OnDoubleClick", "OnSelect"}));
    EXPECT_EQ(names(FormControlType::Canvas), (V{"OnClick", "OnMouseDown", "OnMouseDrag", "OnMouseUp",
                                                 "OnMouseMove", "OnPaint", "OnRightClick"}));
    EXPECT_EQ(names(FormControlType::Table), (V{"OnDoubleClick", "OnSelect"}));
    for (auto kind : {FormControlType::ProgressBar, FormControlType::GroupBox, FormControlType::Separator,
                      FormControlType::DatePicker, FormControlType::TabControl, FormControlType::Toolbar,
                      FormControlType::Line})
        EXPECT_TRUE(names(kind).empty()) << rawValue(kind);
}

TEST(GoToHandler, FindsTheFunctionLineNotALongerNameOrAComment) {
    MemoryFormDesignState state;
    state.content = "' see Function OkButton_OnClick( below\n"
                    "Function OkButton_OnClickTwice(sender As Object, event As Object)\n"
                    "End Function\n"
                    "Print \"Function OkButton_OnClick(\"\n"
                    "  function   okbutton_onclick (sender As Object, event As Object)\n"
                    "End Function\n";
    FormCodeWriter(state).goToEventHandler("OkButton_OnClick");
    EXPECT_TRUE(state.codeEditorShown);
    // Lines count from 1.
    EXPECT_EQ(state.scrollLine, 5);
    // Cleared so that the 5 from the first search cannot pass for a result of the second.
    state.scrollLine.reset();
    FormCodeWriter(state).goToEventHandler("Missing");
    EXPECT_FALSE(state.scrollLine);
}

} // namespace
