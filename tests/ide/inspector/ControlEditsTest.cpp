// The kind-specific inspector edits against the real form-code writers: the exact source after each
// edit, and what the reader then puts into the model.
#include "ide/inspector/ControlEdits.h"

#include "WriterSession.h"
#include "ide/inspector/InspectorWriters.h"

#include <functional>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace controlEdits;

// Checks the inspector's edits by the exact text they leave behind. The pin tests work on bare
// strings; the others describe each edit as a Case, which expectEdits turns into a fresh Session
// holding kF plus one Add line. The edit runs through that session's writers, and checks inside it
// look at the model, the return values or the apply count on the way, since the final comparison
// sees only the resulting source. Entry order, spacing and the disappearance of an emptied options
// dictionary are therefore all part of what is checked.
TEST(TogglePin, FollowsTheEdgesInTheirFixedOrder) {
    struct Step {
        std::string_view from;
        PinEdge edge;
        std::string_view to;
    };
    // A run of clicks that starts from an empty pin, then single clicks from other spellings.
    const Step steps[] = {
        {"", PinEdge::bottom, "TopBottomLeft"},
        {"TopBottomLeft", PinEdge::right, "All"},
        {"All", PinEdge::right, "TopBottomLeft"},
        {"TopBottomLeft", PinEdge::top, "BottomLeft"},
        {"BottomLeft", PinEdge::bottom, "Left"},
        {"Left", PinEdge::left, "TopLeft"},
        {"top left", PinEdge::bottom, "TopBottomLeft"},
        {"TOP LEFT", PinEdge::top, "Left"},
        {"", PinEdge::top, "Left"},
        {"aLL", PinEdge::right, "TopBottomLeft"},
        {"Right", PinEdge::right, "TopLeft"},
        {"Right", PinEdge::top, "TopRight"},
        {"LeftRight", PinEdge::bottom, "BottomLeftRight"},
        {"Left", PinEdge::top, "TopLeft"},
        {"TopBottomRight", PinEdge::left, "All"},
        {"centre", PinEdge::right, "Right"},
    };
    // An empty pin counts as top and left, so "" plus bottom gives "TopBottomLeft" and "" plus top
    // gives "Left". The result names its edges in the order top, bottom, left, right however the
    // input was spelled, uses "All" for four, and falls back to "TopLeft" when the last edge goes.
    // Text without an edge word, such as "centre", starts from no edges, so adding right gives
    // just "Right".
    for (const Step& s : steps)
        EXPECT_EQ(togglePin(s.from, s.edge), s.to) << "'" << s.from << "' + " << pinEdgeWord(s.edge);
}

// Showing differs from toggling for an empty pin: here it yields no flags, while togglePin starts
// from top and left. Case and spaces between the words do not matter.
TEST(TogglePin, ShowsTheWordsTheTextHolds) {
    EXPECT_EQ(pinEdgesShown("TopLeft"), (PinFlags{true, false, true, false}));
    EXPECT_EQ(pinEdgesShown("all"), (PinFlags{true, true, true, true}));
    EXPECT_EQ(pinEdgesShown("top left"), (PinFlags{true, false, true, false}));
    EXPECT_EQ(pinEdgesShown(""), (PinFlags{}));
    EXPECT_EQ(pinEdgesShown("centre"), (PinFlags{}));
}

// A designer session with the writers as the inspector calls them.
struct Session : WriterSession {
    using WriterSession::WriterSession;
    // The base is constructed first, so state exists by the time this initialiser uses it, and the
    // inherited constructors run the initialiser too. Edits made through writers show up in
    // state.content, which the cases compare.
    CodeWriters writers{state};
};

// Every Add line calls a method on f, so the variable name here has to match. The closing newline
// lets an Add line be appended directly.
const std::string kF = "Var f As Object = Form.Window(\"Demo\", 400, 300)\n";

// Both add and result end in a newline and leave out kF, which expectEdits puts in front of each.
struct Case {
    std::string_view name;
    std::string add;                          // the control's Add line after kF
    std::function<void(Session&)> edit; // on the control named "c"
    std::string result;                       // the Add line afterwards
};

void expectEdits(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Session s(kF + c.add);
        // A failed ASSERT returns from this helper, so the remaining cases of the table do not
        // run. It has to come before the edit because ctl dereferences the lookup without a check
        // of its own.
        ASSERT_TRUE(s.control("c")) << c.name;
        c.edit(s);
        EXPECT_EQ(s.state.content, kF + c.result) << c.name;
    }
}

// Looks the control up again at each call, so a step that follows an edit reads what the model
// holds then and keeps no reference from before. The control must exist.
FormControl& ctl(Session& s) {
    return *s.control("c");
}

// A missing Pin means top and left. Switching top off therefore writes "Left", and switching it on
// again removes the entry together with the braces it leaves empty. Switching off a lone Right
// also ends at the default, so only Pin goes and Text stays.
TEST(ControlEdits, PinWritesTheValueAndRemovesTheDefault) {
    expectEdits({
        {"top off", "f.AddLabel(\"c\", 1, 2)\n",
         [](Session& s) { togglePinEdge(s.writers, ctl(s), PinEdge::top); },
         "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"Left\"})\n"},
        {"back to top and left", "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"Left\"})\n",
         [](Session& s) { togglePinEdge(s.writers, ctl(s), PinEdge::top); },
         "f.AddLabel(\"c\", 1, 2)\n"},
        {"the only edge off", "f.AddLabel(\"c\", 1, 2, {\"Text\": \"a\", \"Pin\": \"Right\"})\n",
         [](Session& s) { togglePinEdge(s.writers, ctl(s), PinEdge::right); },
         "f.AddLabel(\"c\", 1, 2, {\"Text\": \"a\"})\n"},
        {"four edges", "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"TopBottomRight\"})\n",
         [](Session& s) { togglePinEdge(s.writers, ctl(s), PinEdge::left); },
         "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"All\"})\n"},
    });
}

// Stroke width has a default of 0 that removes its entry, whereas opacity is written even at its
// full value.
TEST(ControlEdits, ShapeFillStrokeAndOpacity) {
    expectEdits({
        {"fill", "f.AddRectangle(\"c\", 1, 2)\n",
         [](Session& s) { applyColorEdit(s.writers, ctl(s), ColorField::fill, "#112233"); },
         "f.AddRectangle(\"c\", 1, 2, {\"FillColor\": Color.FromHex(\"#112233\")})\n"},
        {"border", "f.AddCircle(\"c\", 1, 2)\n",
         [](Session& s) { applyColorEdit(s.writers, ctl(s), ColorField::stroke, "#FF0000"); },
         "f.AddCircle(\"c\", 1, 2, {\"BorderColor\": Color.FromHex(\"#FF0000\")})\n"},
        {"stroke and corner", "f.AddRectangle(\"c\", 1, 2)\n",
         [](Session& s) {
             // The radius is set second but stands first in the expected text, because a new entry
             // goes in front of those already there.
             EXPECT_TRUE(setStrokeWidth(s.writers, ctl(s), 3));
             EXPECT_TRUE(setCornerRadius(s.writers, ctl(s), 8));
         },
         "f.AddRectangle(\"c\", 1, 2, {\"CornerRadius\": 8, \"BorderWidth\": 3})\n"},
        {"stroke back to 0 removes it", "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 3})\n",
         [](Session& s) { setStrokeWidth(s.writers, ctl(s), 0); }, "f.AddRectangle(\"c\", 1, 2)\n"},
        {"a negative stroke or corner changes nothing", "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 3})\n",
         [](Session& s) {
             // A refused value has to leave no trace: the setter returns false, the model keeps 3
             // and nothing is applied to the source.
             EXPECT_FALSE(setStrokeWidth(s.writers, ctl(s), -3));
             EXPECT_FALSE(setCornerRadius(s.writers, ctl(s), -1));
             EXPECT_EQ(ctl(s).strokeWidth, 3);
             EXPECT_EQ(s.state.applyCount, 0);
         },
         "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 3})\n"},
        {"opacity follows the drag in the model, written once on release", "f.AddRectangle(\"c\", 1, 2)\n",
         [](Session& s) {
             // Repeated subtraction of 0.05 gathers rounding error, so the last value dragged is
             // only close to 0.35. The exact comparison below and the expected text both require a
             // clean 0.35 after the commit.
             for (double v = 1.0; v > 0.3; v -= 0.05)
                 dragControlOpacity(ctl(s), v);
             EXPECT_EQ(s.state.applyCount, 0);
             // The commit takes no value of its own; it writes the opacity that the last drag left
             // in the model, so a whole drag costs one apply.
             commitControlOpacity(s.writers, ctl(s));
             EXPECT_EQ(s.state.applyCount, 1);
             EXPECT_EQ(ctl(s).opacity, 0.35);
         },
         "f.AddRectangle(\"c\", 1, 2, {\"Opacity\": 0.35})\n"},
        {"full opacity is written", "f.AddRectangle(\"c\", 1, 2, {\"Opacity\": 0.5})\n",
         [](Session& s) {
             // Opacity 1 replaces the 0.5 in place and is written without decimals; the entry is
             // not dropped as a stroke width of 0 is.
             dragControlOpacity(ctl(s), 1.0);
             commitControlOpacity(s.writers, ctl(s));
         },
         "f.AddRectangle(\"c\", 1, 2, {\"Opacity\": 1})\n"},
    });
}

// Gradient and Shadow are nested dictionaries. Changing one part must keep the others, and
// switching off removes the whole entry whatever parts it holds.
TEST(ControlEdits, GradientAndShadowAreWrittenWholeAndRemovedWhenOff) {
    expectEdits({
        {"gradient on, colours, off", "f.AddRectangle(\"c\", 1, 2)\n",
         [](Session& s) {
             setGradientEnabled(s.writers, ctl(s), true);
             EXPECT_TRUE(ctl(s).gradientEnabled) << "the reader takes the written entry";
             // Each call changes one end only, so the text checked after both calls shows that
             // setting To did not lose the From written before it.
             setGradientColor(s.writers, ctl(s), GradientColor::from, "#FF0000");
             setGradientColor(s.writers, ctl(s), GradientColor::to, "#0000FF");
             EXPECT_EQ(s.state.content,
                       kF + "f.AddRectangle(\"c\", 1, 2, {\"Gradient\": {\"From\": Color.FromHex(\"#FF0000\"), "
                            "\"To\": Color.FromHex(\"#0000FF\")}})\n");
             EXPECT_EQ(ctl(s).gradientTo, "#0000FF");
             setGradientEnabled(s.writers, ctl(s), false);
         },
         "f.AddRectangle(\"c\", 1, 2)\n"},
        {"shadow on with its defaults, signed offsets", "f.AddCircle(\"c\", 1, 2, {\"Text\": \"x\"})\n",
         [](Session& s) {
             // Switching on writes all four parts at once: blur 8, offsets 0 and 4, and the
             // colour. The new entry lands in front of Text.
             setShadowEnabled(s.writers, ctl(s), true);
             EXPECT_EQ(s.state.content,
                       kF + "f.AddCircle(\"c\", 1, 2, {\"Shadow\": {\"Blur\": 8, \"OffsetX\": 0, \"OffsetY\": 4, "
                            "\"Color\": Color.FromHex(\"#00000040\")}, \"Text\": \"x\"})\n");
             EXPECT_TRUE(setShadowBlur(s.writers, ctl(s), 3));
             // Blur may not be negative, so -3 is refused and the 3 from the line before survives
             // into the result. Offsets carry a sign, and -5 and -6 are accepted.
             EXPECT_FALSE(setShadowBlur(s.writers, ctl(s), -3));
             setShadowOffset(s.writers, ctl(s), ShadowOffset::x, -5);
             setShadowOffset(s.writers, ctl(s), ShadowOffset::y, -6);
             EXPECT_EQ(ctl(s).shadowOffsetX, -5);
             EXPECT_EQ(ctl(s).shadowOffsetY, -6);
         },
         "f.AddCircle(\"c\", 1, 2, {\"Shadow\": {\"Blur\": 3, \"OffsetX\": -5, \"OffsetY\": -6, "
         "\"Color\": Color.FromHex(\"#00000040\")}, \"Text\": \"x\"})\n"},
        {"shadow off", "f.AddCircle(\"c\", 1, 2, {\"Shadow\": {\"Blur\": 3}, \"Text\": \"x\"})\n",
         [](Session& s) { setShadowEnabled(s.writers, ctl(s), false); },
         "f.AddCircle(\"c\", 1, 2, {\"Text\": \"x\"})\n"},
    });
}

// White counts as a real colour for a line and is written, unlike the text field fill, where white
// removes the entry. The width that removes its entry is 2, not 0.
TEST(ControlEdits, LineColourAndWidth) {
    expectEdits({
        {"white is written", "f.AddLine(\"c\", 1, 2)\n",
         [](Session& s) { applyColorEdit(s.writers, ctl(s), ColorField::line, "#FFFFFF"); },
         "f.AddLine(\"c\", 1, 2, {\"Color\": Color.FromHex(\"#FFFFFF\")})\n"},
        {"width written, then removed at 2", "f.AddLine(\"c\", 1, 2)\n",
         [](Session& s) {
             setLineWidth(s.writers, ctl(s), 5);
             EXPECT_EQ(s.state.content, kF + "f.AddLine(\"c\", 1, 2, {\"LineWidth\": 5})\n");
             EXPECT_EQ(ctl(s).lineWidth, 5);
             // The refused -1 leaves the 5 in place, so the next call is a real change from 5 to 2
             // and takes the entry out.
             EXPECT_FALSE(setLineWidth(s.writers, ctl(s), -1));
             setLineWidth(s.writers, ctl(s), 2);
         },
         "f.AddLine(\"c\", 1, 2)\n"},
    });
}

TEST(ControlEdits, StylesFillAndButton) {
    expectEdits({
        {"style set and removed", "f.AddLabel(\"c\", 1, 2)\n",
         [](Session& s) {
             // Empty text is the signal to remove the key. As Style was the only entry, the braces
             // go with it.
             writeTextOrRemove(s.writers, ctl(s), "Style", "Heading");
             EXPECT_EQ(ctl(s).formStyle, "Heading");
             writeTextOrRemove(s.writers, ctl(s), "Style", "");
         },
         "f.AddLabel(\"c\", 1, 2)\n"},
        {"a text style replaces a date picker's style", "f.AddDatePicker(\"c\", 1, 2, {\"Style\": \"Calendar\"})\n",
         [](Session& s) {
             // The text style and the picker style share the single Style key. Once "Heading"
             // overwrites "Calendar", the reader fills formStyle and the picker style reads as
             // "Compact" again.
             writeTextOrRemove(s.writers, ctl(s), "Style", "Heading");
             EXPECT_EQ(ctl(s).formStyle, "Heading");
             EXPECT_EQ(ctl(s).datePickerStyle, "Compact");
         },
         "f.AddDatePicker(\"c\", 1, 2, {\"Style\": \"Heading\"})\n"},
        {"text field fill as a colour, white removes it", "f.AddTextField(\"c\", 1, 2)\n",
         [](Session& s) {
             // The colour has to be written as a Color.FromHex call, not as a plain string, and
             // the reader must turn it back into the same hex text.
             setTextFieldFill(s.writers, ctl(s), "#FFEEDD");
             EXPECT_EQ(s.state.content,
                       kF + "f.AddTextField(\"c\", 1, 2, {\"BackgroundColor\": Color.FromHex(\"#FFEEDD\")})\n");
             EXPECT_EQ(ctl(s).backgroundColor, "#FFEEDD") << "the reader takes the colour back";
             setTextFieldFill(s.writers, ctl(s), "#FFFFFF");
         },
         "f.AddTextField(\"c\", 1, 2)\n"},
        {"button style and icon", "f.AddButton(\"c\", 1, 2)\n",
         [](Session& s) {
             setButtonStyle(s.writers, ctl(s), "Toggle");
             // The leading space in " star" must survive, so the text is written untrimmed.
             // "Standard" and the empty icon below then remove both entries.
             writeTextOrRemove(s.writers, ctl(s), "Icon", " star");
             EXPECT_EQ(s.state.content,
                       kF + "f.AddButton(\"c\", 1, 2, {\"Icon\": \" star\", \"ButtonStyle\": \"Toggle\"})\n");
             setButtonStyle(s.writers, ctl(s), "Standard");
             writeTextOrRemove(s.writers, ctl(s), "Icon", "");
         },
         "f.AddButton(\"c\", 1, 2)\n"},
    });
}

// The value that removes an entry depends on the kind of control: a slider's Value goes at 50, a
// progress bar's at 0.
TEST(ControlEdits, RangeRemovesOnlyAtTheRunningDefault) {
    expectEdits({
        {"slider", "f.AddSlider(\"c\", 1, 2)\n",
         [](Session& s) {
             // The three setters act independently: Max 0 is written although Value is 75, and
             // nothing is clamped to the range from -10 to 0. Going back to 50, 0 and 100 removes
             // the entries one by one.
             setRangeValue(s.writers, ctl(s), 75);
             setRangeMin(s.writers, ctl(s), -10);
             setRangeMax(s.writers, ctl(s), 0);
             EXPECT_EQ(s.state.content,
                       kF + "f.AddSlider(\"c\", 1, 2, {\"Max\": 0, \"Min\": -10, \"Value\": 75})\n");
             EXPECT_EQ(ctl(s).minValue, -10);
             setRangeValue(s.writers, ctl(s), 50);
             setRangeMin(s.writers, ctl(s), 0);
             setRangeMax(s.writers, ctl(s), 100);
         },
         "f.AddSlider(\"c\", 1, 2)\n"},
        {"progress bar keeps 50, removes 0", "f.AddProgressBar(\"c\", 1, 2)\n",
         [](Session& s) {
             setRangeValue(s.writers, ctl(s), 50);
             EXPECT_EQ(s.state.content, kF + "f.AddProgressBar(\"c\", 1, 2, {\"Value\": 50})\n");
             // A negative value is accepted here, unlike a stroke width, and reaches the model as
             // -5.
             setRangeValue(s.writers, ctl(s), -5);
             EXPECT_EQ(ctl(s).value, -5);
             setRangeValue(s.writers, ctl(s), 0);
         },
         "f.AddProgressBar(\"c\", 1, 2)\n"},
        {"date picker", "f.AddDatePicker(\"c\", 1, 2, {\"Style\": \"Heading\"})\n",
         [](Session& s) {
             // The reverse of the text style case: "Calendar" replaces "Heading" in place, which
             // empties formStyle. Mode is new and goes in front. "Compact" and "Date" are the
             // values that remove the two entries.
             setDatePickerStyle(s.writers, ctl(s), "Calendar");
             setDatePickerMode(s.writers, ctl(s), "DateTime");
             EXPECT_EQ(ctl(s).formStyle, "") << "the picker style took the one Style entry";
             EXPECT_EQ(s.state.content,
                       kF + "f.AddDatePicker(\"c\", 1, 2, {\"Mode\": \"DateTime\", \"Style\": \"Calendar\"})\n");
             setDatePickerStyle(s.writers, ctl(s), "Compact");
             setDatePickerMode(s.writers, ctl(s), "Date");
         },
         "f.AddDatePicker(\"c\", 1, 2)\n"},
    });
}

TEST(ControlEdits, ListsAndTabs) {
    expectEdits({
        {"items: add, edit, remove, stale position", "f.AddListBox(\"c\", 1, 2, {\"Items\": [\"a\", \"b\"]})\n",
         [](Session& s) {
             // The new entry is numbered by the new length, so two items gain "Item 3". Editing
             // position 0 and removing position 1 then leaves two entries, A "q" and "Item 3",
             // with the quotes escaped in the source.
             addListEntry(s.writers, ctl(s), ListField::items);
             commitListEntry(s.writers, ctl(s), ListField::items, 0, "A \"q\"");
             removeListEntry(s.writers, ctl(s), ListField::items, 1);
             const int applied = s.state.applyCount;
             // With two entries left, 2 is the first position past the end. It is tried along with
             // -1 and 5, and none of them may cause an apply.
             commitListEntry(s.writers, ctl(s), ListField::items, 2, "gone");
             commitListEntry(s.writers, ctl(s), ListField::items, -1, "gone");
             removeListEntry(s.writers, ctl(s), ListField::items, 5);
             EXPECT_EQ(s.state.applyCount, applied) << "positions no longer in the list are ignored";
         },
         "f.AddListBox(\"c\", 1, 2, {\"Items\": [\"A \\\"q\\\"\", \"Item 3\"]})\n"},
        {"every item removed", "f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"a\"]})\n",
         [](Session& s) { removeListEntry(s.writers, ctl(s), ListField::items, 0); },
         "f.AddComboBox(\"c\", 1, 2, {\"Items\": []})\n"},
        {"a tab control keeps one tab", "f.AddTabControl(\"c\", 1, 2, {\"Tabs\": [\"a\", \"b\"]})\n",
         [](Session& s) {
             removeListEntry(s.writers, ctl(s), ListField::tabs, 0);
             // Only "b" is left by now, so this second removal is ignored. The added tab becomes
             // "Tab 2" because one tab is still there.
             removeListEntry(s.writers, ctl(s), ListField::tabs, 0);
             addListEntry(s.writers, ctl(s), ListField::tabs);
         },
         "f.AddTabControl(\"c\", 1, 2, {\"Tabs\": [\"b\", \"Tab 2\"]})\n"},
        {"position always written, selected tab", "f.AddTabControl(\"c\", 1, 2)\n",
         [](Session& s) {
             // "Top" and 0 are both written; neither value makes its entry disappear.
             setTabPosition(s.writers, ctl(s), "Top");
             setSelectedTab(s.writers, ctl(s), 0);
         },
         "f.AddTabControl(\"c\", 1, 2, {\"SelectedTab\": 0, \"Position\": \"Top\"})\n"},
    });
}

TEST(ControlEdits, ToolbarItemsAndStyleAreWritten) {
    expectEdits({
        {"add to the standard items, remove, style", "f.AddToolbar(\"c\", 0, 0)\n",
         [](Session& s) {
             // The list starts out empty when the source has no Items, so the first click yields
             // one item labelled "Action 1".
             addToolbarItem(s.writers, ctl(s));
             EXPECT_EQ(ctl(s).toolbarItems.size(), 1u) << "a toolbar without Items runs without items";
             EXPECT_EQ(ctl(s).toolbarItems[0].label, "Action 1");
             addToolbarItem(s.writers, ctl(s));
             // Removing position 0 keeps the second item with its own name and label, "item2" and
             // "Action 2"; nothing is renumbered. Position 4 lies past the end and is ignored.
             removeToolbarItem(s.writers, ctl(s), 0);
             removeToolbarItem(s.writers, ctl(s), 4);
             setToolbarStyle(s.writers, ctl(s), "unifiedCompact");
             EXPECT_EQ(ctl(s).toolbarStyle, "unifiedCompact");
         },
         "f.AddToolbar(\"c\", 0, 0, {\"Style\": \"unifiedCompact\", \"Items\": [{\"Name\": \"item2\", \"Label\": "
         "\"Action 2\", \"Icon\": \"star\", \"Type\": \"button\"}]})\n"},
        {"unified removes the style", "f.AddToolbar(\"c\", 0, 0, {\"Style\": \"expanded\"})\n",
         [](Session& s) { setToolbarStyle(s.writers, ctl(s), "unified"); }, "f.AddToolbar(\"c\", 0, 0)\n"},
    });
}

} // namespace
} // namespace tolvarine
