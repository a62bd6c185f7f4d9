// What the designer writes: a placed or duplicated control's Add call carries what its preview shows, a
// resize is one edit, front and back stay among the holder's own calls, and deleting leaves a program
// that still runs.

#include "FormDump.h"
#include "WriterSession.h"
#include "forms/model/FormCodeWriter.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// A single window on the variable `f`, ending in a newline so that calls can be appended directly.
// The tests compare whole program texts against it, and `inserted` cuts it off by its length, so
// added statements have to start on a line of their own.
const std::string kFormStatement = "Var f As Object = Form.Window(\"T\", 400, 300)\n";

// The text after the control is written into `source`.
std::string withInserted(const FormControl& control, const std::string& source) {
    // The session reads `source`, the writer edits it, and `state.content` is the program text
    // after the edit. The writer gets a local copy, so the caller's const control is the same
    // after the call whatever the insertion does to its argument.
    WriterSession s(source);
    FormControl copy = control;
    s.writer.insertControlCode(copy);
    return s.state.content;
}

// The code a control gets when it is written into a window that holds nothing yet.
std::string inserted(const FormControl& control) {
    // Cutting by length works because the new call goes after the window statement and leaves that
    // statement as it was.
    return withInserted(control, kFormStatement).substr(kFormStatement.size());
}

// Each kind is checked in both directions: the text written for a freshly made control, then the
// control read back from that text. A size or text left out of the call must therefore come back
// as the same value when it is read.
TEST(FormDesignerWrites, ANewControlOfEachKindCarriesWhatItsPreviewShows) {
    // The string is what follows the two coordinates in the Add call, starting with its comma. An
    // empty string means the call has no options at all, so Button gives `f.AddButton("c", 10,
    // 20)`. For Line, `ToX` is the start plus the width: 10 + 150 = 160.
    const std::pair<FormControlType, std::string> cases[] = {
        {FormControlType::Button, ""},
        {FormControlType::Label, ", {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"}"},
        // The grey kind name of an empty field is no text to run with.
        {FormControlType::TextField, ", {\"Width\": 180, \"Height\": 28}"},
        {FormControlType::TextArea, ", {\"Width\": 220, \"Height\": 100}"},
        {FormControlType::CheckBox, ", {\"Width\": 140, \"Height\": 22, \"Text\": \"CheckBox\"}"},
        {FormControlType::RadioButton, ", {\"Width\": 140, \"Height\": 22, \"Text\": \"RadioButton\"}"},
        {FormControlType::ComboBox,
         ", {\"Width\": 160, \"Height\": 28, \"Items\": [\"Option 1\", \"Option 2\", \"Option 3\"]}"},
        {FormControlType::ListBox,
         ", {\"Width\": 180, \"Height\": 120, \"Items\": [\"Item 1\", \"Item 2\", \"Item 3\"]}"},
        {FormControlType::ProgressBar, ", {\"Width\": 180, \"Height\": 20, \"Value\": 50}"},
        {FormControlType::Slider, ", {\"Width\": 180, \"Height\": 22}"},
        {FormControlType::Canvas, ""},
        {FormControlType::GroupBox, ", {\"Text\": \"GroupBox\"}"},
        {FormControlType::Separator, ""},
        {FormControlType::Table,
         ", {\"Data\": [[\"Column 1\", \"Column 2\"], [\"Row 1\", \"Data\"], [\"Row 2\", \"Data\"]]}"},
        {FormControlType::DatePicker, ""},
        {FormControlType::TabControl, ", {\"Tabs\": [\"Tab 1\", \"Tab 2\", \"Tab 3\"]}"},
        {FormControlType::Toolbar,
         ", {\"Items\": [{\"Name\": \"item1\", \"Label\": \"Action\", \"Icon\": \"star\", \"Type\": "
         "\"button\"}, "
         "{\"Name\": \"item2\", \"Label\": \"Settings\", \"Icon\": \"gear\", \"Type\": \"button\"}]}"},
        {FormControlType::Rectangle, ", {\"FillColor\": Color.FromHex(\"#4488FF\")}"},
        {FormControlType::Circle, ", {\"FillColor\": Color.FromHex(\"#4488FF\")}"},
        {FormControlType::Line, ", {\"ToX\": 160}"},
    };
    // A kind added to the enumeration without a row here stops the test at once, before the loop
    // could pass over it.
    ASSERT_EQ(std::size(cases), std::size_t(kFormControlTypeCount));
    for (const auto& [kind, options] : cases) {
        // The constructor alone supplies the preview values; nothing is set afterwards, so the
        // options written come from the kind's defaults.
        const FormControl control(kind, "c", 10, 20);
        // A tab control is declared with a variable, which its pages' controls are added on.
        const std::string declared = kind == FormControlType::TabControl ? "Var c As Object = " : "";
        // The method name is built from the kind's raw value, so Label gives `f.AddLabel("c", 10,
        // 20, {"Width": 120, "Height": 22, "Text": "Label"})`.
        EXPECT_EQ(inserted(control),
                  declared + "f.Add" + std::string(rawValue(kind)) + "(\"c\", 10, 20" + options + ")\n")
            << rawValue(kind);
        // Read back, the control is what was placed.
        WriterSession s(kFormStatement + inserted(control));
        // This second session starts from plain text and shares nothing with the one that wrote
        // it, so what it finds under "c" comes from reading the code.
        auto read = s.control("c");
        ASSERT_TRUE(read) << rawValue(kind);
        // These two kinds are written without a `Text` entry, so they read back empty while the
        // placed control may still hold its preview text. The other kinds must return their text
        // unchanged.
        const bool field = kind == FormControlType::TextField || kind == FormControlType::TextArea;
        EXPECT_EQ(read->text, field ? "" : control.text) << rawValue(kind);
        // Tying the members compares six of them in one expectation. Button writes no size, for
        // example, so its width and height match only if the reader fills in the same ones the
        // designer used.
        EXPECT_EQ(
            std::tie(read->width, read->height, read->items, read->value, read->tableData, read->fillColor),
            std::tie(control.width, control.height, control.items, control.value, control.tableData,
                     control.fillColor))
            << rawValue(kind);
        // Tab names are compared for the tab control alone. Toolbar items are compared by their
        // number only; their names, labels and icons are covered by the text expected above.
        if (kind == FormControlType::TabControl) {
            EXPECT_EQ(read->tabs, control.tabs);
        }
        EXPECT_EQ(read->toolbarItems.size(), control.toolbarItems.size()) << rawValue(kind);
    }
}

// The source sets more options than a duplicate takes over. `Enabled` is False on the original and
// missing from the copy's call, while look, icon, selection and pin are carried across.
TEST(FormDesignerWrites, ADuplicateWritesWhatItCopied) {
    WriterSession s(kFormStatement +
                    "f.AddButton(\"b\", 10, 20, {\"Text\": \"Go\", \"FontSize\": 18, \"FontBold\": True, "
                    "\"ButtonStyle\": \"Toggle\", \"Icon\": \"star\", \"Selected\": True, \"Pin\": "
                    "\"Right\", \"Style\": \"title\", \"Enabled\": False})\n");
    // The copy exists in the form under a fresh name but has no statement in the source yet. The
    // position update below finds no call to change and so writes the whole one, at 30, 40.
    auto copy = s.state.form->duplicateControl(*s.control("b"));
    EXPECT_EQ(copy->name, "button1");
    EXPECT_TRUE(copy->enabled); // enabled and visible keep their defaults
    s.writer.updateControlPosition(*copy, 30, 40);
    // `rfind` picks the copy's call because it is written after the original. The entries follow
    // the writer's order and not the source's: `Style` now stands before `ButtonStyle`, and `Pin`
    // comes last.
    EXPECT_EQ(s.state.content.substr(s.state.content.rfind("f.AddButton")),
              "f.AddButton(\"button1\", 30, 40, {\"Text\": \"Go\", \"FontSize\": 18, \"FontBold\": True, "
              "\"Style\": \"title\", \"ButtonStyle\": \"Toggle\", \"Icon\": \"star\", \"Selected\": True, "
              "\"Pin\": \"Right\"})\n");
    // The text is compared from the first space on, which leaves out the dump's leading word. The
    // size 100x32 is in no `Width` or `Height` entry; it is the button's running size.
    EXPECT_EQ(dumpControl(*s.control("button1")).substr(dumpControl(*s.control("button1")).find(' ')),
              " button1 @30,40 100x32 L3 text=\"Go\" buttonStyle=\"Toggle\" formStyle=\"title\" "
              "buttonIcon=\"star\" pin=\"Right\" fontSize=18 fontBold=true buttonSelected=true");
}

// The tab control is named "tc" but held in the variable `tabs`. A child's `tabParent` uses the
// first and its Add call the second, so a writer that mixed them up would fail the tests built on
// this text.
const std::string kTabs = kFormStatement + "f.AddLabel(\"a\", 1, 2)\n"
                                           "Var tabs As Object = f.AddTabControl(\"tc\", 0, 0)\n";

// The writer has to turn `tabParent` "tc" into the variable `tabs` and `tabIndex` into a `Tab`
// entry, which comes first among the options. The label on page 1 becomes `tabs.AddLabel("label1",
// 10, 20, {"Tab": 1, ...})`.
TEST(FormDesignerWrites, ATabPageChildGoesOnItsTabControlsVariable) {
    FormControl label(FormControlType::Label, "label1", 10, 20);
    label.tabParent = "tc";
    label.tabIndex = 1;
    // The holder's first child goes after its declaration, before the window's later calls.
    EXPECT_EQ(withInserted(label, kTabs + "f.AddLabel(\"z\", 1, 2)\n"),
              kTabs +
                  "tabs.AddLabel(\"label1\", 10, 20, {\"Tab\": 1, \"Width\": 120, \"Height\": 22, \"Text\": "
                  "\"Label\"})\nf.AddLabel(\"z\", 1, 2)\n");
    // After the holder's last call, over all its lines; a check box on a page reads "CheckBox" unwritten.
    FormControl box(FormControlType::CheckBox, "checkbox1", 0, 0);
    box.tabParent = "tc";
    box.tabIndex = 0;
    // On a page a check box runs at 140x22, against 200x22 directly on the window, so this width
    // needs no entry here. The same width on the window is written out as `"Width": 140`.
    box.width = 140;
    // The holder's last call is indented and closes on its second line. The new call must go below
    // that second line, or it would split the statement, and it takes over the two-space
    // indentation.
    const std::string source =
        kTabs + "  tabs.AddButton(\"b\", 1, 2, {\n    \"Tab\": 1})\nf.AddLabel(\"z\", 1, 2)\n";
    EXPECT_EQ(withInserted(box, source),
              kTabs + "  tabs.AddButton(\"b\", 1, 2, {\n    \"Tab\": 1})\n  tabs.AddCheckBox(\"checkbox1\", "
                      "0, 0, {\"Tab\": 0})\nf.AddLabel(\"z\", 1, 2)\n");

    // A duplicated child lands on the same page.
    WriterSession s(kTabs + "tabs.AddButton(\"b\", 1, 2, {\"Tab\": 1, \"Text\": \"B\"})\n");
    // The copy keeps its parent and page along with the text, so the position update writes it on
    // `tabs` with `"Tab": 1` and not on the window.
    auto copy = s.state.form->duplicateControl(*s.control("b"));
    s.writer.updateControlPosition(*copy, 21, 22);
    EXPECT_EQ(s.state.content, kTabs +
                                   "tabs.AddButton(\"b\", 1, 2, {\"Tab\": 1, \"Text\": \"B\"})\n"
                                   "tabs.AddButton(\"button1\", 21, 22, {\"Tab\": 1, \"Text\": \"B\"})\n");
    // Reading the new statement back gives the page link again, which shows that variable and
    // entry together are enough to restore it.
    ASSERT_TRUE(s.control("button1"));
    EXPECT_EQ(s.control("button1")->tabParent, "tc");
    EXPECT_EQ(s.control("button1")->tabIndex, 1);
}

TEST(FormDesignerWrites, GeometryIsOneEdit) {
    // `x`, `y`, `w` and `h` are the geometry requested, and `result` is the full call expected
    // afterwards, line breaks included.
    struct Case {
        std::string_view name;
        std::string call;
        std::int64_t x, y, w, h;
        std::string result;
    };
    // Entries that exist are changed in place and new ones go in front of them. Coordinates are
    // held at 0 or more and sizes at 1 or more, so -5, -3, 0, 10 gives 0, 0, 1, 10. The line
    // starts at 10, 20 and moves to 20, 25: `ToX` is 20 + 80 = 100, `ToY` moves by the same 5 from
    // 30 to 35, and the height 3 becomes `LineWidth`.
    const Case cases[] = {
        {"position and a new size", "f.AddButton(\"c\", 1, 2)", 5, 6, 150, 32,
         "f.AddButton(\"c\", 5, 6, {\"Width\": 150, \"Height\": 32})"},
        {"entries over lines", "f.AddLabel(\"c\", 1, 2, {\n  \"Width\": 50,\n  \"Text\": \"x\"})", 3, 4, 60,
         22, "f.AddLabel(\"c\", 3, 4, {\"Height\": 22, \n  \"Width\": 60,\n  \"Text\": \"x\"})"},
        {"the running size needs no entry", "f.AddButton(\"c\", 1, 2)", 1, 2, 100, 32,
         "f.AddButton(\"c\", 1, 2)"},
        {"no negative geometry", "f.AddButton(\"c\", 1, 2)", -5, -3, 0, 10,
         "f.AddButton(\"c\", 0, 0, {\"Width\": 1, \"Height\": 10})"},
        {"a circle by its radius", "f.AddCircle(\"c\", 1, 2)", 1, 2, 50, 50,
         "f.AddCircle(\"c\", 1, 2, {\"Radius\": 25})"},
        {"a line's end moves with it", "f.AddLine(\"c\", 10, 20, {\"ToY\": 30})", 20, 25, 80, 3,
         "f.AddLine(\"c\", 20, 25, {\"LineWidth\": 3, \"ToX\": 100, \"ToY\": 35})"},
    };
    for (const Case& c : cases) {
        WriterSession s(kFormStatement + c.call + "\n");
        s.writer.updateControlGeometry(*s.control("c"), c.x, c.y, c.w, c.h);
        EXPECT_EQ(s.state.content, kFormStatement + c.result + "\n") << c.name;
        // The program text may be applied once at most, even when position and size change
        // together. When the result equals the call it started from, nothing may be applied.
        EXPECT_EQ(s.state.applyCount, s.state.content == kFormStatement + c.call + "\n" ? 0 : 1) << c.name;
    }

    // A control with no code yet is written whole, and an object of an earlier reading writes nothing.
    WriterSession s(kFormStatement + "f.AddButton(\"b\", 1, 2)\n");
    // `addControl` changes only the form, so the geometry update has no call to edit and inserts
    // one. As the height differs from the running 32, both sizes are written, the unchanged width
    // of 100 too.
    auto added = s.state.form->addControl(FormControlType::Button, 0, 0);
    s.writer.updateControlGeometry(*added, 7, 8, 100, 40);
    EXPECT_EQ(s.state.content,
              kFormStatement + "f.AddButton(\"b\", 1, 2)\nf.AddButton(\"button1\", 7, 8, {\"Width\": 100, "
                               "\"Height\": 40})\n");
    // This object is kept across the next edit on purpose of the check: the edit of `button1`
    // makes the form be read anew, after which the held `b` belongs to the earlier reading. The
    // count is saved after that edit, so both writes through the old object must leave it alone.
    const auto stale = s.control("b");
    s.writer.updateControlGeometry(*s.control("button1"), 9, 9, 100, 40);
    const int applied = s.state.applyCount;
    s.writer.updateControlGeometry(*stale, 50, 50, 100, 32);
    s.writer.updateControlText(*stale, "stale");
    EXPECT_EQ(s.state.applyCount, applied);
}

// Calls on `f` and on `tabs` are mixed: `z` stands between two children of the tab control, and
// `c2` runs over two lines. A move therefore has to tell holders apart and carry whole statements.
const std::string kHolders = kFormStatement + "f.AddLabel(\"a\", 1, 2)\n"
                                              "Var tabs As Object = f.AddTabControl(\"tc\", 0, 0)\n"
                                              "tabs.AddButton(\"c1\", 1, 2)\n"
                                              "tabs.AddButton(\"c2\", 1, 2, {\n    \"Tab\": 1})\n"
                                              "f.AddLabel(\"z\", 1, 2)\n"
                                              "tabs.AddLabel(\"c3\", 1, 2)\n";

TEST(FormDesignerWrites, FrontAndBackStayAmongTheHoldersCalls) {
    using End = FormCodeWriter::StackEnd;
    // Joined as a + tc + c1 + c2 + z + c3, these pieces give `kHolders` without its window
    // statement, so each expected result is a reordering of them.
    const std::string a = "f.AddLabel(\"a\", 1, 2)\n",
                      tc = "Var tabs As Object = f.AddTabControl(\"tc\", 0, 0)\n",
                      c1 = "tabs.AddButton(\"c1\", 1, 2)\n",
                      c2 = "tabs.AddButton(\"c2\", 1, 2, {\n    \"Tab\": 1})\n",
                      z = "f.AddLabel(\"z\", 1, 2)\n", c3 = "tabs.AddLabel(\"c3\", 1, 2)\n";
    struct Case {
        std::string_view control;
        End to;
        std::string result;
    };
    // Front means after the holder's last call, back means before its first. Bringing `a` to the
    // front puts it after `z`, the last call on `f`, but still before `c3`, which is on `tabs`.
    // Sending `c3` back stops just after the declaration of `tabs`. In the last row `c3` is
    // already in front and the text stays as it is.
    const Case cases[] = {
        {"c1", End::front, a + tc + c2 + z + c3 + c1},
        {"c3", End::back, a + tc + c3 + c1 + c2 + z},
        {"c2", End::front, a + tc + c1 + z + c3 + c2},
        {"a", End::front, tc + c1 + c2 + z + a + c3},
        {"z", End::back, z + a + tc + c1 + c2 + c3},
        // The tab control takes the calls on its variable it passes, so none precedes the declaration.
        {"tc", End::front, a + z + tc + c1 + c2 + c3},
        {"tc", End::back, tc + a + c1 + c2 + z + c3},
        {"c3", End::front, a + tc + c1 + c2 + z + c3},
    };
    for (const Case& c : cases) {
        WriterSession s(kHolders);
        s.writer.moveControlCode(*s.control(c.control), c.to);
        EXPECT_EQ(s.state.content, kFormStatement + c.result) << c.control;
        // The program still reads every control on its own holder.
        EXPECT_EQ(s.state.form->controls.size(), 6u) << c.control;
    }
}

TEST(FormDesignerWrites, DeletingATabControlTakesItsPagesAlong) {
    // Besides the two page controls, the source has a line that names one of them, a property set
    // on `tabs`, and a handler used by `c1` alone.
    const std::string source = kFormStatement +
                               "Var tabs As Object = f.AddTabControl(\"tc\", 0, 0)\n"
                               "tabs.AddButton(\"c1\", 1, 2, {\"Tab\": 0, \"OnClick\": C1_OnClick})\n"
                               "tabs.AddLabel(\"c2\", 1, 2, {\n    \"Tab\": 1})\n"
                               "f.AddLabel(\"keep\", 1, 2)\n"
                               "f.GetControl(\"c1\").Text = \"x\"\n"
                               "tabs.SelectedTab = 1\n"
                               "f.Show()\n"
                               "\n"
                               "Function C1_OnClick(sender As Object, event As Object)\n"
                               "    Print(1)\n"
                               "End Function\n";
    WriterSession s(source);
    s.writer.deleteControlCode(*s.control("tc"));
    // Statements on `tabs` would have no variable left, so they go with the declaration, as do the
    // `GetControl` line for `c1` and its handler with the blank line before it. The window's own
    // label and `Show` stay.
    EXPECT_EQ(s.state.content, kFormStatement + "f.AddLabel(\"keep\", 1, 2)\nf.Show()\n");
    EXPECT_EQ(s.state.form->controls.size(), 1u);

    // A control declared with its own variable goes with the declaration and the statements on it.
    WriterSession bound(kFormStatement +
                        "  Var b As Object = f.AddButton(\"b\", 1, 2)\n  b.Text = \"Go\"\nf.Show()\n");
    // Leaving `b.Text = "Go"` behind would use a variable that is no longer declared, so both
    // lines have to go.
    bound.writer.deleteControlCode(*bound.control("b"));
    EXPECT_EQ(bound.state.content, kFormStatement + "f.Show()\n");
}

} // namespace
} // namespace tolvarine

namespace tolvarine {
namespace {

// A tab control made in the designer takes controls onto its pages, each placed from the page's corner, and
// gives them back to the window where they stood; a variable name already in use is not taken.
TEST(FormDesignerWrites, ADesignedTabControlTakesControlsOntoItsPagesAndBack) {
    // The integer `tc` already takes the name the tab control's variable would get. The writer
    // moves on to `tc2`, while the control itself is still named "tc".
    WriterSession s(kFormStatement +
                    "Var tc As Integer = 3\nf.AddButton(\"b\", 120, 150, {\"Text\": \"OK\"})\n");
    FormControl tab(FormControlType::TabControl, "tc", 100, 100);
    s.writer.insertControlCode(tab);
    EXPECT_EQ(s.state.content,
              kFormStatement + "Var tc As Integer = 3\nf.AddButton(\"b\", 120, 150, {\"Text\": \"OK\"})\n"
                               "Var tc2 As Object = f.AddTabControl(\"tc\", 100, 100, {\"Tabs\": [\"Tab 1\", "
                               "\"Tab 2\", \"Tab 3\"]})\n");
    auto b = s.control("b");
    ASSERT_TRUE(b);
    // The caller sets the new parent and page on the control first, then passes the old parent's
    // name, here empty for the window. The writer needs both to convert the coordinates between
    // the two holders.
    b->tabParent = "tc";
    b->tabIndex = 0;
    s.writer.updateControlParentTab(*b, "");
    // The tab control stands at 100, 100 and its page begins 28 below its top. The button at 120,
    // 150 is thus 120 - 100 = 20 across and 150 - 128 = 22 down on the page.
    EXPECT_NE(s.state.content.find("tc2.AddButton(\"b\", 20, 22, {\"Tab\": 0, \"Text\": \"OK\"})"),
              std::string::npos)
        << s.state.content;
    // The control is fetched again because the write led to a new reading, and an object from the
    // earlier one would write nothing.
    b = s.control("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->tabParent, "tc");
    b->tabParent = "";
    // An empty parent with page -1 puts the control on the window. The offsets are added back, 20
    // + 100 = 120 and 22 + 128 = 150, and the `Tab` entry disappears.
    b->tabIndex = -1;
    s.writer.updateControlParentTab(*b, "tc");
    EXPECT_NE(s.state.content.find("f.AddButton(\"b\", 120, 150, {\"Text\": \"OK\"})"), std::string::npos)
        << s.state.content;
}

// A handler's statements are the program's own: the designer shows the window as it opens and writes the
// window's own statements, never a line of a Function or Sub.
TEST(FormDesignerWrites, HandlerBodiesAreNeverWritten) {
    // These statements set the same properties on the same names as the edits below, so a writer
    // that searched the text without regard to function bodies would change them.
    const std::string handler = "Function BtnCalc_OnClick(sender As Object, event As Object)\n"
                                "    win.BackgroundColor = Color.FromHex(\"#000000\")\n"
                                "    win.Resizable = False\n"
                                "    win.GetControl(\"lblFooter\").Text = \"Calculated\"\n"
                                "    win.GetControl(\"chkRound\").Enabled = False\n"
                                "End Function\n";
    const std::string window = "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                               "win.BackgroundColor = Color.FromHex(\"#FFFFFF\")\n"
                               "win.AddLabel(\"lblFooter\", 10, 170, {\"Text\": \"Ready\"})\n"
                               "win.AddCheckBox(\"chkRound\", 10, 140)\n"
                               "win.AddButton(\"btnCalc\", 10, 100, {\"OnClick\": BtnCalc_OnClick})\n";
    const std::string source = window + "win.Show()\n\n" + handler;
    {
        WriterSession s(source);
        // The values come from the statements that run as the window opens. Had the handler been
        // read too, the background would be #000000 and the label "Calculated".
        EXPECT_EQ(s.state.form->backgroundColor, "#FFFFFF");
        EXPECT_EQ(s.control("lblFooter")->text, "Ready");
        // The window already has a background statement, so its colour is changed in place. It has
        // none for `Resizable`, and the handler's does not count, so a new line is added below the
        // window's declaration.
        s.writer.setFormBackgroundColor("BackgroundColor", "#336699");
        s.writer.setFormBoolProperty("Resizable", true);
        s.writer.setControlLineString(*s.control("lblFooter"), "Text", "Total");
        // The option's own value goes into the Add call, and the window's GetControl lines of it go.
        s.writer.setControlLineBool(*s.control("chkRound"), "Enabled", false);
        // Going back to True, the default, leaves neither an entry nor a line, so the check box
        // call ends as it began.
        s.writer.setControlLineBool(*s.control("chkRound"), "Enabled", true);
        EXPECT_EQ(s.state.content.substr(0, s.state.content.find("win.AddButton")),
                  "Var win As Object = Form.Window(\"Tips\", 300, 200)\nwin.Resizable = True\n"
                  "win.BackgroundColor = Color.FromHex(\"#336699\")\n"
                  "win.AddLabel(\"lblFooter\", 10, 170, {\"Text\": \"Ready\"})\n"
                  "win.GetControl(\"lblFooter\").Text = \"Total\"\nwin.AddCheckBox(\"chkRound\", 10, 140)\n");
        // The blank line is part of the text searched for, so the handler must be unchanged and
        // still set apart from the window's statements.
        EXPECT_NE(s.state.content.find("\n\n" + handler), std::string::npos) << s.state.content;
        EXPECT_EQ(s.state.form->backgroundColor, "#336699");
        // The Add call still says "Ready"; the later `GetControl` line overrides it when the
        // program is read.
        EXPECT_EQ(s.control("lblFooter")->text, "Total");
    }
    {
        // Deleting a control keeps the handler's lines that name it: the run warns of the missing name.
        WriterSession s(source);
        // `BtnCalc_OnClick` belongs to the button, which stays, and so the whole handler must
        // survive although it names the deleted check box.
        s.writer.deleteControlCode(*s.control("chkRound"));
        EXPECT_EQ(s.state.content.find("win.AddCheckBox"), std::string::npos);
        EXPECT_NE(s.state.content.find(handler), std::string::npos) << s.state.content;
    }
}

// An Add call in a handler is no design: a new control, and one brought to the front, go after the last
// call that runs as the window opens. A rename reaches every GetControl on the window's variable, in an
// interpolated text and after another window's statement, and no other window's.
TEST(FormDesignerWrites, HandlersAddCallsStayAndRenamesReachEveryUse) {
    // The second window has a label of the same name, and `Reset` uses both windows in
    // neighbouring lines. Only the variable before `GetControl` or the Add call tells which label
    // is meant.
    const std::string source =
        "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
        "win.AddSlider(\"sldTip\", 10, 10)\n"
        "win.AddLabel(\"lblFooter\", 10, 170, _\n    {\"Text\": \"Ready\"})\n"
        "Function BtnHint_OnClick(sender As Object, event As Object)\n"
        "    win.AddLabel(\"lblHint\", 10, 50)\n"
        "    win.GetControl(\"lblFooter\").Text = $\"Tip: {win.GetControl(\"sldTip\").Value} %\"\n"
        "End Function\n"
        "Var about As Object = Form.Window(\"About\", 200, 100)\n"
        "about.AddLabel(\"lblFooter\", 1, 2)\n"
        "Sub Reset(sender As Object, event As Object)\n"
        "    win.GetControl(\"lblFooter\").Text = \"\"\n"
        "    about.GetControl(\"lblFooter\").Text = \"\"\n"
        "End Sub\n";
    {
        WriterSession s(source);
        // `lblHint` is added only when the handler runs, so the form has no such control.
        EXPECT_FALSE(s.control("lblHint"));
        FormControl button(FormControlType::Button, "button1", 40, 80);
        // The new call goes below the continuation line of `lblFooter`, the last Add call on `win`
        // outside a function. The slider then moves behind the button just written, which shows
        // that the second edit works on the result of the first.
        s.writer.insertControlCode(button);
        s.writer.moveControlCode(*s.control("sldTip"), FormCodeWriter::StackEnd::front);
        EXPECT_EQ(s.state.content.substr(0, s.state.content.find("Function")),
                  "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                  "win.AddLabel(\"lblFooter\", 10, 170, _\n    {\"Text\": \"Ready\"})\n"
                  "win.AddButton(\"button1\", 40, 80)\nwin.AddSlider(\"sldTip\", 10, 10)\n");
    }
    {
        WriterSession s(source);
        s.writer.renameControlCode(*s.control("sldTip"), "sldShare");
        s.writer.renameControlCode(*s.control("lblFooter"), "lblStatus");
        std::string expected = source;
        // Each call replaces the first match only, so the search texts include `win.` or the
        // method name to hit the right place. A text that is not found makes
        // `std::string::replace` throw, so a mistyped expectation cannot go unnoticed.
        auto replace = [&](const std::string& from, const std::string& to) {
            expected.replace(expected.find(from), from.size(), to);
        };
        replace("AddSlider(\"sldTip\"", "AddSlider(\"sldShare\"");
        replace("win.GetControl(\"sldTip\")", "win.GetControl(\"sldShare\")");
        replace("win.AddLabel(\"lblFooter\"", "win.AddLabel(\"lblStatus\"");
        replace("win.GetControl(\"lblFooter\").Text = $", "win.GetControl(\"lblStatus\").Text = $");
        replace("win.GetControl(\"lblFooter\").Text = \"\"", "win.GetControl(\"lblStatus\").Text = \"\"");
        EXPECT_EQ(s.state.content, expected);
    }
    {
        // A control whose call goes on over a line is edited as one statement: moved, sized, deleted.
        WriterSession s(source);
        // The first line's coordinates and the second line's options are changed together, and the
        // ` _` with its line break stays. The new sizes go in front of `Text`, inside the braces
        // already there.
        s.writer.updateControlGeometry(*s.control("lblFooter"), 30, 40, 120, 30);
        EXPECT_NE(s.state.content.find("win.AddLabel(\"lblFooter\", 30, 40, _\n    {\"Width\": 120, "
                                       "\"Height\": 30, \"Text\": \"Ready\"})\n"),
                  std::string::npos)
            << s.state.content;
        // "Ready" stands on the continuation line. Removing only the first line would leave that
        // rest behind as a broken statement, which the error check below would report.
        s.writer.deleteControlCode(*s.control("lblFooter"));
        EXPECT_EQ(s.state.content.find("Ready"), std::string::npos) << s.state.content;
        EXPECT_FALSE(FormCodeReader::errorLine(s.state.content)) << s.state.content;
    }
    {
        WriterSession s(
            "Var win As Object = Form.Window(\"Tips\", _\n  300, 200)\nwin.AddButton(\"b\", _\n  10, 60)\n");
        // The numbers to change stand on the lines after the ` _`, for the button as for the
        // window's size. Only the digits are replaced; the breaks and the indentation stay.
        s.writer.updateControlPosition(*s.control("b"), 5, 6);
        s.writer.updateFormSize(320, 240);
        EXPECT_EQ(
            s.state.content,
            "Var win As Object = Form.Window(\"Tips\", _\n  320, 240)\nwin.AddButton(\"b\", _\n  5, 6)\n");
    }
}

} // namespace
} // namespace tolvarine
