/*
 * Checks the exact program text that form edits leave behind, using short programs built around
 * one window statement. Table cases run through expectWrites, which opens a session on the source,
 * performs the writes and compares text, saved file and modified flag with what is expected. A
 * write that changes the text has the forms read again, so the cases look a control up by name
 * before the next write; one kept from an older text has outdated spans and is refused. Several
 * tests also read the written text back, to show that reader and writer agree on what an entry
 * means.
 */
#include "forms/model/FormCodeWriter.h"

#include "FormDump.h"
#include "WriterSession.h"

#include <functional>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// The tab has a file, and the first window is being designed.
struct Session : WriterSession {
    explicit Session(std::string source) : WriterSession(std::move(source), 0, true) {}
};

// The views may point into temporaries such as kF + "...". These live until the end of the full
// expression, so a table must be passed straight to expectWrites; stored in a variable first, its
// views would dangle.
struct WriteCase {
    std::string_view name;
    std::string_view source;
    // Receives the session and not a control, so that a case can make several writes and look the
    // control up anew before each.
    std::function<void(Session&)> write;
    std::string_view result;
};

// Compares the whole text, not just the edited statement, so a stray change elsewhere in the
// program fails the case as well.
void expectWrites(const std::vector<WriteCase>& cases) {
    for (const WriteCase& c : cases) {
        Session s{std::string(c.source)};
        c.write(s);
        EXPECT_EQ(s.state.content, c.result) << c.name;
        // Decided by the actual text: a case that ends where it began must not have applied
        // anything on the way, so a case that makes a change and undoes it does not belong in
        // these tables.
        if (s.state.content == c.source) {
            EXPECT_EQ(s.state.applyCount, 0) << c.name << ": an edit that changes nothing applies nothing";
        } else {
            // The session's tab has a file, so an applied text must also have been saved there.
            EXPECT_EQ(s.state.fileText, s.state.content) << c.name;
            // The tab counts as modified even though the save succeeded.
            EXPECT_TRUE(s.state.modified) << c.name;
        }
    }
}

const std::string kF = "Var f As Object = Form.Window(\"Old\", 400, 300)\n";

// A title is replaced only where the call holds a string literal: with the name T in its place the
// text stays, and the Form.Window in the trailing comment is not taken for the statement. Removing
// the window type also takes its comma and the blanks around it, so "300 , "Sheet" )" becomes
// "300)".
TEST(FormCodeWriter, WindowStatementAndProperties) {
    expectWrites({
        {"title", kF, [](Session& s) { s.writer.updateFormTitle("New \"one\""); },
         "Var f As Object = Form.Window(\"New \\\"one\\\"\", 400, 300)\n"},
        {"title kept when a name", "var f as object = form.window(T, 1, 2) // Form.Window(\"x\", 1, 2)\n",
         [](Session& s) { s.writer.updateFormTitle("New"); },
         "var f as object = form.window(T, 1, 2) // Form.Window(\"x\", 1, 2)\n"},
        {"size of a lower-case statement", "var f as object = form.window(T, 1, 2)\n",
         [](Session& s) { s.writer.updateFormSize(640, 480); },
         "var f as object = form.window(T, 640, 480)\n"},
        {"type set", kF, [](Session& s) { s.writer.updateFormWindowType(FormWindowType::Dialog); },
         "Var f As Object = Form.Window(\"Old\", 400, 300, \"Dialog\")\n"},
        {"type removed", "Var f As Object = Form.Window(\"Old\", 400, 300 , \"Sheet\" )\n",
         [](Session& s) { s.writer.updateFormWindowType(FormWindowType::Standard); }, kF},
        {"standard on a statement without a type", kF,
         [](Session& s) { s.writer.updateFormWindowType(FormWindowType::Standard); }, kF},
        {"properties inserted after the statement, each at the top", "  " + kF + "Print(1)\n",
         [](Session& s) {
             // New statements go directly below the window statement with its indentation, so the
             // later write ends up above the earlier one: Opacity stands before Resizable.
             s.writer.setFormBoolProperty("Resizable", false);
             s.writer.setFormNumberProperty("Opacity", 0.5);
         },
         "  " + kF + "  f.Opacity = 0.50\n  f.Resizable = False\nPrint(1)\n"},
        {"a recorded statement is replaced, and only it", kF + "f.Opacity = 0.8 : x = 1 // f\n",
         [](Session& s) { s.writer.setFormNumberProperty("Opacity", 1); },
         kF + "f.Opacity = 1 : x = 1 // f\n"},
        {"colour", kF + "f.BackgroundColor = Color.Red\n",
         [](Session& s) { s.writer.setFormBackgroundColor("BackgroundColor", "#112233"); },
         kF + "f.BackgroundColor = Color.FromHex(\"#112233\")\n"},
        {"remove deletes the line only when nothing else stands on it",
         kF + "f.Resizable = False\nf.Movable = False : Print(2)\n",
         [](Session& s) {
             // The three removals differ: Resizable has a line to itself and goes with its line
             // break, Movable shares its line and leaves " : Print(2)", and Opacity has no
             // statement, so nothing happens.
             s.writer.removeFormProperty("Resizable");
             s.writer.removeFormProperty("Movable");
             s.writer.removeFormProperty("Opacity");
         },
         kF + " : Print(2)\n"},
        {"CRLF: an inserted line takes the file's ending",
         "Var f As Object = Form.Window(\"T\", 1, 2)\r\nx\r\n",
         [](Session& s) { s.writer.setFormBoolProperty("Movable", false); },
         "Var f As Object = Form.Window(\"T\", 1, 2)\r\nf.Movable = False\r\nx\r\n"},
        {"after a last line without a break", "Var f As Object = Form.Window(\"T\", 1, 2)",
         [](Session& s) { s.writer.setFormBoolProperty("Movable", false); },
         "Var f As Object = Form.Window(\"T\", 1, 2)\nf.Movable = False"},
    });
}

TEST(FormCodeWriter, ControlEntries) {
    const std::string label = kF + "f.AddLabel(\"lbl\", 10, 10)\n";
    // Both labels have the same position and stand on the same line, so nothing but the name and
    // the statement's own span tells them apart.
    const std::string two =
        kF + "f.AddLabel(\"a\", 1, 2, {\"Text\": \"A\"}) : f.AddLabel(\"b\", 1, 2, {\"Text\": \"B\"})\n";
    // Two rules run through these cases. An entry that exists is replaced where it stands, with
    // its key spelled as before, and a new one goes to the front of the dictionary, apart from a
    // Height, which follows an existing Width.
    expectWrites({
        {"first entry makes the dictionary, the next goes first", label,
         [](Session& s) {
             // Without a dictionary the call gets a third option argument; the width then finds a
             // dictionary and is put in front of the text.
             s.writer.updateControlText(*s.control("lbl"), "Hello");
             s.writer.updateControlWidth(*s.control("lbl"), 250);
         },
         kF + "f.AddLabel(\"lbl\", 10, 10, {\"Width\": 250, \"Text\": \"Hello\"})\n"},
        {"only this statement of a shared line", two,
         [](Session& s) { s.writer.updateControlText(*s.control("b"), "Z"); },
         kF + "f.AddLabel(\"a\", 1, 2, {\"Text\": \"A\"}) : f.AddLabel(\"b\", 1, 2, {\"Text\": \"Z\"})\n"},
        {"same value changes nothing", two,
         [](Session& s) { s.writer.updateControlText(*s.control("a"), "A"); }, two},
        {"a size typed in two steps reads Width, Height",
         kF + "f.AddCanvas(\"cv\", 1, 2, {\"Text\": \"x\"})\n",
         [](Session& s) {
             s.writer.updateControlWidth(*s.control("cv"), 300);
             // Put at the front like other new entries, the height would come out before the
             // width; it goes behind the Width entry instead.
             s.writer.updateControlHeight(*s.control("cv"), 200);
         },
         kF + "f.AddCanvas(\"cv\", 1, 2, {\"Width\": 300, \"Height\": 200, \"Text\": \"x\"})\n"},
        {"resize keeps the other entry", kF + "f.AddButton(\"b\", 1, 2, {\"Width\": 120, \"Height\": 30})\n",
         [](Session& s) { s.writer.updateControlWidth(*s.control("b"), 150); },
         kF + "f.AddButton(\"b\", 1, 2, {\"Width\": 150, \"Height\": 30})\n"},
        {"keys case-insensitive, the key keeps its case",
         kF + "f.AddTextField(\"t\", 1, 2, {\"placeholder\": \"x\"})\n",
         [](Session& s) { s.writer.setControlStringProperty(*s.control("t"), "Placeholder", "a$1\\b"); },
         kF + "f.AddTextField(\"t\", 1, 2, {\"placeholder\": \"a$1\\\\b\"})\n"},
        {"numbers, booleans, colours, lists",
         kF + "f.AddSlider(\"s\", 1, 2, {\"Value\": 5, \"Items\": [\"a]\", \"b\"]})\n",
         [](Session& s) {
             // Value and Items exist and change in place, although one of the old items contains a
             // closing bracket. Editable, FillColor and Tabs are new and go to the front one after
             // another, so they read in reverse order of writing; an empty tab list is still
             // written, as [].
             s.writer.setControlNumberProperty(*s.control("s"), "Value", 12.25);
             s.writer.setControlBoolProperty(*s.control("s"), "Editable", true);
             s.writer.setControlColorProperty(*s.control("s"), "FillColor", "#ABCDEF");
             s.writer.updateControlItems(*s.control("s"), {"x", "y\"z"});
             s.writer.updateControlTabs(*s.control("s"), {});
         },
         kF + "f.AddSlider(\"s\", 1, 2, {\"Tabs\": [], \"FillColor\": Color.FromHex(\"#ABCDEF\"), "
              "\"Editable\": True, "
              "\"Value\": 12.25, \"Items\": [\"x\", \"y\\\"z\"]})\n"},
        {"a named colour is not the colour writer's",
         kF + "f.AddRectangle(\"r\", 1, 2, {\"FillColor\": Color.Red})\n",
         [](Session& s) { s.writer.setControlColorProperty(*s.control("r"), "FillColor", "#000000"); },
         kF + "f.AddRectangle(\"r\", 1, 2, {\"FillColor\": Color.FromHex(\"#000000\"), \"FillColor\": "
              "Color.Red})\n"},
        {"remove: middle, first, last one", kF + "f.AddLabel(\"l\", 1, 2, {\"Text\": \"A\", \"Value\": 5})\n",
         [](Session& s) {
             // Value is last, so the comma before it goes too. The check in between pins down this
             // state, because the next removal would hide a wrong comma.
             s.writer.removeControlProperty(*s.control("l"), "Value");
             EXPECT_EQ(s.state.content, kF + "f.AddLabel(\"l\", 1, 2, {\"Text\": \"A\"})\n");
             // With its last entry gone the dictionary is dropped together with its comma, and the
             // call is back to three arguments.
             s.writer.removeControlProperty(*s.control("l"), "Text");
         },
         kF + "f.AddLabel(\"l\", 1, 2)\n"},
        {"position, name with pattern characters", kF + "f.AddLabel(\"a.b+c\", 1, 2)\n",
         [](Session& s) { s.writer.updateControlPosition(*s.control("a.b+c"), 30, 40); },
         kF + "f.AddLabel(\"a.b+c\", 30, 40)\n"},
        {"a dictionary over several lines",
         kF + "f.AddLabel(\"l\", 1, 2, {\n    \"Text\": \"A\",\n    \"Width\": 5\n})\n",
         [](Session& s) { s.writer.updateControlWidth(*s.control("l"), 9); },
         kF + "f.AddLabel(\"l\", 1, 2, {\n    \"Text\": \"A\",\n    \"Width\": 9\n})\n"},
        {"lines and circles size by their own options",
         kF + "f.AddLine(\"ln\", 10, 2)\nf.AddCircle(\"c\", 1, 2)\n",
         [](Session& s) {
             // A line has no Width or Height entry: its width is the distance to ToX, here 10 +
             // 200 = 210, and its height is LineWidth. A circle stores half its width as Radius,
             // 50 / 2 = 25.
             s.writer.updateControlWidth(*s.control("ln"), 200);
             s.writer.updateControlHeight(*s.control("ln"), 3);
             s.writer.updateControlWidth(*s.control("c"), 50);
         },
         kF + "f.AddLine(\"ln\", 10, 2, {\"LineWidth\": 3, \"ToX\": 210})\nf.AddCircle(\"c\", 1, 2, "
              "{\"Radius\": 25})\n"},
    });
    // The same options read back must give the sizes that were written: 210 - 10 = 200, the line
    // width 3, and 2 * 25 = 50.
    Session s(kF + "f.AddLine(\"ln\", 10, 2, {\"LineWidth\": 3, \"ToX\": 210})\nf.AddCircle(\"c\", 1, 2, "
                   "{\"Radius\": 25})\n");
    EXPECT_EQ(s.control("ln")->width, 200);
    EXPECT_EQ(s.control("ln")->height, 3);
    EXPECT_EQ(s.control("c")->width, 50);
}

// The size entries depend on what the reader assumes for a call without them, 200x22 for a label,
// and not on the size a newly built FormControl starts with, 120x22.
TEST(FormCodeWriter, NewControlsTakeTheRuntimeSizes) {
    expectWrites({
        {"default size: no dictionary; after the last Add call, indented like it",
         kF + "    f.AddLabel(\"a\", 1, 2, {\n      \"Text\": \"x\"})\nPrint(1)\n",
         [](Session& s) {
             // With its width set to 200 the label has the size that is assumed anyway, so no size
             // entries are needed. The last Add call covers two lines: the new one goes below its
             // end but takes the four blanks of its first line, not the six of its second.
             FormControl label(FormControlType::Label, "label2", 40, 60);
             label.width = 200;
             s.writer.insertControlCode(label);
             FormControl button(FormControlType::Button, "button1", 5.9, 6);
             button.width = 150.7;
             // The button was built here and has no statement in the program, so writing its
             // position adds the whole call, now after label2. The width 150.7 loses its fraction
             // and is written as 150.
             s.writer.updateControlPosition(button, 5, 6);
         },
         kF + "    f.AddLabel(\"a\", 1, 2, {\n      \"Text\": \"x\"})\n    f.AddLabel(\"label2\", 40, 60, {\"Text\": \"Label\"})\n"
              "    f.AddButton(\"button1\", 5, 6, {\"Width\": 150, \"Height\": 32})\nPrint(1)\n"},
        {"the designer's own default size is written", kF,
         [](Session& s) {
             // The untouched size of 120x22 differs from the assumed 200x22; without the entries
             // the label would read back wider than it was designed.
             FormControl label(FormControlType::Label, "l", 1, 2);
             s.writer.insertControlCode(label);
         },
         kF + "f.AddLabel(\"l\", 1, 2, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"},
    });
}

TEST(FormCodeWriter, EntryWritersEditOnlyTheControlsOwnEntries) {
    // The nested dictionary uses the keys Color and Blur, which a search through the raw text of
    // the call would mistake for options of the line itself.
    const std::string shadow =
        kF + "f.AddLine(\"ln\", 1, 2, {\"Shadow\": {\"Color\": Color.FromHex(\"#000000\"), \"Blur\": 4}})\n";
    // An item has a Placeholder of its own, and two items are empty dictionaries; a clean-up after
    // a removal must not take those for the control's emptied dictionary.
    const std::string toolbar =
        kF + "f.AddToolbar(\"tb\", 0, 0, {\"Text\": \"a\", \"Items\": [{\"Name\": \"n\", \"Placeholder\": "
             "\"p\"}, {}, {}]})\n";
    // Keys count only at the top level of the control's dictionary. A key in a nested dictionary
    // or in a comment does not match, nor does a text value that happens to be spelled like one,
    // such as "Width" as the label's text.
    expectWrites({
        {"a shadow's colour is not the line's", shadow,
         [](Session& s) { s.writer.setControlColorProperty(*s.control("ln"), "Color", "#FF0000"); },
         kF + "f.AddLine(\"ln\", 1, 2, {\"Color\": Color.FromHex(\"#FF0000\"), \"Shadow\": {\"Color\": "
              "Color.FromHex(\"#000000\"), \"Blur\": 4}})\n"},
        {"a nested entry is not removed", shadow,
         [](Session& s) { s.writer.removeControlProperty(*s.control("ln"), "Blur"); }, shadow},
        {"a toolbar item's placeholder is not the toolbar's", toolbar,
         [](Session& s) { s.writer.setControlStringProperty(*s.control("tb"), "Placeholder", "q"); },
         kF + "f.AddToolbar(\"tb\", 0, 0, {\"Placeholder\": \"q\", \"Text\": \"a\", \"Items\": [{\"Name\": "
              "\"n\", \"Placeholder\": \"p\"}, {}, {}]})\n"},
        {"removing the last own entry keeps empty item dictionaries", toolbar,
         [](Session& s) { s.writer.removeControlProperty(*s.control("tb"), "Text"); },
         kF + "f.AddToolbar(\"tb\", 0, 0, {\"Items\": [{\"Name\": \"n\", \"Placeholder\": \"p\"}, {}, {}]})\n"},
        {"an entry in a comment is not the control's",
         kF + "f.AddLabel(\"l\", 1, 2, {\n  // \"Width\": 5,\n  \"Text\": \"Width\"\n})\n",
         [](Session& s) { s.writer.updateControlWidth(*s.control("l"), 9); },
         kF + "f.AddLabel(\"l\", 1, 2, {\"Width\": 9, \n  // \"Width\": 5,\n  \"Text\": \"Width\"\n})\n"},
    });
    // Reading back: the nested entries are still the shadow's and the item's.
    Session s(kF + "f.AddLine(\"ln\", 1, 2, {\"Color\": Color.FromHex(\"#FF0000\"), \"Shadow\": {\"Color\": "
                   "Color.FromHex(\"#000000\")}})\n");
    // The same key at two levels gives two different fields, the line's colour and its shadow's.
    EXPECT_EQ(s.control("ln")->lineColor, "#FF0000");
    EXPECT_EQ(s.control("ln")->shadowColor, "#000000");
}

// The properties a running window takes from the Add call's options: the line writers put them there and
// take out any GetControl statement of the property, which would run before the window is shown.
TEST(FormCodeWriter, OptionPropertiesGoIntoTheAddCall) {
    struct Case {
        std::string_view name;
        std::string kind;
        std::string existing; // a GetControl line of the property, or none
        std::function<void(Session&, const FormControl&)> write;
        std::string entries; // the option dictionary afterwards, without braces; empty for none
        std::string model;   // the control read back
    };
    // The first eight cases come in pairs, without and with an existing GetControl line, and both
    // must end in the same program. The last one writes a default value: the line still goes, but
    // no entry takes its place. The sizes in the dumps are those assumed for the type, as the
    // calls give none.
    const std::vector<Case> cases = {
        {"Enabled", "Button", "", [](Session& s, const FormControl& c) { s.writer.setControlLineBool(c, "Enabled", false); },
         "\"Enabled\": False, \"Text\": \"Go\"", "Button c @1,2 100x32 L2 text=\"Go\" enabled=false"},
        {"Enabled over a line", "Button", "f.GetControl(\"c\").Enabled = True",
         [](Session& s, const FormControl& c) { s.writer.setControlLineBool(c, "Enabled", false); },
         "\"Enabled\": False, \"Text\": \"Go\"", "Button c @1,2 100x32 L2 text=\"Go\" enabled=false"},
        {"Visible", "Label", "", [](Session& s, const FormControl& c) { s.writer.setControlLineBool(c, "Visible", false); },
         "\"Visible\": False, \"Text\": \"Go\"", "Label c @1,2 200x22 L2 text=\"Go\" visible=false"},
        {"Visible over a line", "Label", "  f.getcontrol( \"c\" ).VISIBLE = False // hidden",
         [](Session& s, const FormControl& c) { s.writer.setControlLineBool(c, "Visible", false); },
         "\"Visible\": False, \"Text\": \"Go\"", "Label c @1,2 200x22 L2 text=\"Go\" visible=false"},
        {"BorderWidth", "Rectangle", "",
         [](Session& s, const FormControl& c) { s.writer.setControlLineNumber(c, "BorderWidth", 3); },
         "\"BorderWidth\": 3, \"Text\": \"Go\"", "Rectangle c @1,2 120x80 L2 text=\"Go\" strokeWidth=3"},
        {"BorderWidth over a line", "Rectangle", "f.GetControl(\"c\").BorderWidth = 1",
         [](Session& s, const FormControl& c) { s.writer.setControlLineNumber(c, "BorderWidth", 3); },
         "\"BorderWidth\": 3, \"Text\": \"Go\"", "Rectangle c @1,2 120x80 L2 text=\"Go\" strokeWidth=3"},
        {"CornerRadius", "Rectangle", "",
         [](Session& s, const FormControl& c) { s.writer.setControlLineNumber(c, "CornerRadius", 8); },
         "\"CornerRadius\": 8, \"Text\": \"Go\"", "Rectangle c @1,2 120x80 L2 text=\"Go\" cornerRadius=8"},
        {"CornerRadius over a line", "Rectangle", "f.GetControl(\"c\").CornerRadius = 2",
         [](Session& s, const FormControl& c) { s.writer.setControlLineNumber(c, "CornerRadius", 8); },
         "\"CornerRadius\": 8, \"Text\": \"Go\"", "Rectangle c @1,2 120x80 L2 text=\"Go\" cornerRadius=8"},
        {"the default removes the line and writes no entry", "Button", "f.GetControl(\"c\").Enabled = False",
         [](Session& s, const FormControl& c) { s.writer.setControlLineBool(c, "Enabled", true); },
         "\"Text\": \"Go\"", "Button c @1,2 100x32 L2 text=\"Go\""},
    };
    for (const Case& c : cases) {
        const std::string call = "f.Add" + c.kind + "(\"c\", 1, 2, {\"Text\": \"Go\"})\n";
        // The closing Print line shows that removing the GetControl line takes its own line break
        // and nothing of the line after it.
        const std::string source = kF + call + (c.existing.empty() ? "" : c.existing + "\n") + "Print(1)\n";
        Session s(source);
        c.write(s, *s.control("c"));
        const std::string expected = kF + "f.Add" + c.kind + "(\"c\", 1, 2" +
                                     (c.entries.empty() ? "" : ", {" + c.entries + "}") + ")\nPrint(1)\n";
        EXPECT_EQ(s.state.content, expected) << c.name;
        // Stops here if the control can no longer be read, since the next check dereferences it.
        ASSERT_TRUE(s.control("c")) << c.name;
        EXPECT_EQ(dumpControl(*s.control("c")), c.model) << c.name;
    }

    // A GetControl line is removed only if it assigns a plain value. "Not busy" is computed by the
    // program and stays, while the line assigning True goes together with its comment. On a shared
    // line the statement alone goes, which leaves "x = 1 : ".
    expectWrites({
        {"a statement sharing the GetControl line stays", kF + "f.AddButton(\"b\", 1, 2)\n"
                                                              "x = 1 : f.GetControl(\"b\").Enabled = True\n",
         [](Session& s) { s.writer.setControlLineBool(*s.control("b"), "Enabled", false); },
         kF + "f.AddButton(\"b\", 1, 2, {\"Enabled\": False})\nx = 1 : \n"},
        {"a GetControl line of the program's own logic stays", kF + "f.AddButton(\"b\", 1, 2)\n"
                                                                   "f.GetControl(\"b\").Enabled = Not busy\n"
                                                                   "f.GetControl(\"b\").Enabled = True // ready\n",
         [](Session& s) { s.writer.setControlLineBool(*s.control("b"), "Enabled", false); },
         kF + "f.AddButton(\"b\", 1, 2, {\"Enabled\": False})\nf.GetControl(\"b\").Enabled = Not busy\n"},
        {"back to the default removes the entry",
         kF + "f.AddRectangle(\"r\", 1, 2, {\"BorderWidth\": 3, \"CornerRadius\": 8})\n",
         [](Session& s) {
             // For BorderWidth 0 is the default, so the entry goes; the corner radius of 4 is not,
             // so its entry changes from 8 to 4 in place.
             s.writer.setControlLineNumber(*s.control("r"), "BorderWidth", 0);
             s.writer.setControlLineNumber(*s.control("r"), "CornerRadius", 4);
         },
         kF + "f.AddRectangle(\"r\", 1, 2, {\"CornerRadius\": 4})\n"},
        {"other properties keep their GetControl line", kF + "  f.AddButton(\"btn\", 1, 2)\n",
         [](Session& s) {
             // Text is not one of the option properties: the first write adds a GetControl line
             // below the Add call with the same indentation, and the second must replace the value
             // in that line instead of adding another.
             s.writer.setControlLineString(*s.control("btn"), "Text", "Go");
             s.writer.setControlLineString(*s.control("btn"), "Text", "Stop");
         },
         kF + "  f.AddButton(\"btn\", 1, 2)\n  f.GetControl(\"btn\").Text = \"Stop\"\n"},
    });

    // The reader still takes GetControl lines and control-variable assignments; the last statement wins.
    Session read(kF + "Var v As Object = f.AddButton(\"b\", 1, 2, {\"Enabled\": False, \"Visible\": False})\n"
                      "f.GetControl(\"b\").Enabled = True\nv.Visible = True\n"
                      "f.AddButton(\"c\", 1, 2, {\"Visible\": True})\nf.GetControl(\"c\").Visible = False\n");
    // For b the Add call says False twice; one property is turned on through GetControl and the
    // other through the variable v, so both ways of writing count.
    EXPECT_TRUE(read.control("b")->enabled);
    EXPECT_TRUE(read.control("b")->visible);
    EXPECT_FALSE(read.control("c")->visible);
}

// An entry goes whatever its value, with one comma, wherever it stands in the dictionary.
TEST(FormCodeWriter, RemovalTakesEveryValueForm) {
    // The values carry what could be mistaken for their end: commas, quotes and closing brackets
    // inside strings, commas inside a call, and brackets within brackets.
    const std::pair<std::string_view, std::string_view> values[] = {
        {"text", R"("a, }\" b")"},
        {"number", "-2.5"},
        {"boolean", "True"},
        {"colour call", R"(Color.FromHex("#FF0000"))"},
        {"colour name", "Color.Red"},
        {"colour with commas", "Color.RGB(1, 2, 3)"},
        {"list", R"(["a]", {"b": [1]}, "c"])"},
        {"nested dictionary", R"({"Blur": 4, "Inner": {"X": 1}, "Note": "}"})"},
        {"bare word", "OnSave"},
    };
    // The neighbours that must survive. One of them is a list, so a removal that stops at the
    // wrong bracket damages it visibly.
    const std::string rest = R"("A": 1, "B": [2])";
    for (const auto& [form, value] : values) {
        const std::string k = "\"K\": " + std::string(value);
        // The position decides which comma goes: the one after the entry when it is first, the one
        // before it when it is last. The fourth layout also checks that the entry's line does not
        // stay behind empty.
        const std::pair<std::string, std::string> placed[] = {
            {"first", k + ", " + rest},
            {"middle", "\"A\": 1, " + k + ", \"B\": [2]"},
            {"last", rest + ", " + k},
            {"over lines", "\n  " + k + ",\n  " + rest + "\n"},
        };
        for (const auto& [where, entries] : placed) {
            Session s(kF + "f.AddRectangle(\"r\", 1, 2, {" + entries + "})\n");
            // The key is given in lower case while the entry says "K", as keys are matched without
            // regard to case.
            s.writer.removeControlProperty(*s.control("r"), "k");
            // Over several lines the first break and indentation stay once, and the next entry
            // moves up into the place of the removed one.
            const std::string kept = where == "over lines" ? "\n  " + rest + "\n" : rest;
            EXPECT_EQ(s.state.content, kF + "f.AddRectangle(\"r\", 1, 2, {" + kept + "})\n") << form << ", " << where;
        }
        // The blanks inside the braces belong to the dictionary, so they go with it and the call
        // ends right after its position.
        Session only(kF + "f.AddRectangle(\"r\", 1, 2, { " + k + " })\n");
        only.writer.removeControlProperty(*only.control("r"), "K");
        EXPECT_EQ(only.state.content, kF + "f.AddRectangle(\"r\", 1, 2)\n") << form << ", the only entry";
    }

    const std::string handler = "Function Save(s, e)\n  Print(1)\nEnd Function\n";
    // Repeated keys go in one call, wherever they stand. A comment after a removed last value
    // stays and ends up behind the entry before it. With "[1, 2}" the list is never closed, so
    // there is no telling where the value ends, and the text is left as it is.
    expectWrites({
        {"unbinding a handler leaves its function", kF + handler + "f.AddButton(\"b\", 1, 2, {\"OnClick\": Save})\n",
         [](Session& s) { s.writer.removeControlProperty(*s.control("b"), "OnClick"); },
         kF + handler + "f.AddButton(\"b\", 1, 2)\n"},
        {"every entry of the key goes", kF + "f.AddLabel(\"l\", 1, 2, {\"K\": 1, \"K\": Color.Red, \"A\": 2, \"K\": x})\n",
         [](Session& s) { s.writer.removeControlProperty(*s.control("l"), "K"); },
         kF + "f.AddLabel(\"l\", 1, 2, {\"A\": 2})\n"},
        {"a comment after the value stays", kF + "f.AddLabel(\"l\", 1, 2, {\n  \"A\": 1,\n  \"K\": [1, 2] // gone?\n})\n",
         [](Session& s) { s.writer.removeControlProperty(*s.control("l"), "K"); },
         kF + "f.AddLabel(\"l\", 1, 2, {\n  \"A\": 1 // gone?\n})\n"},
        {"a list left open stays, and so does the rest", kF + "f.AddLabel(\"l\", 1, 2, {\"A\": 1, \"K\": [1, 2})\n",
         [](Session& s) { s.writer.removeControlProperty(*s.control("l"), "K"); },
         kF + "f.AddLabel(\"l\", 1, 2, {\"A\": 1, \"K\": [1, 2})\n"},
        {"white clears a text field's fill", kF + "f.AddTextField(\"t\", 1, 2, {\"BackgroundColor\": Color.White})\n",
         [](Session& s) { s.writer.removeControlProperty(*s.control("t"), "BackgroundColor"); },
         kF + "f.AddTextField(\"t\", 1, 2)\n"},
    });
}

TEST(FormCodeWriter, ShadowAndGradientAreWrittenWhole) {
    const std::string rect = kF + "f.AddRectangle(\"r\", 1, 2, {\"Text\": \"a\"})\n";
    // The shadow lists its four entries in a fixed order. The gradient has no "To", because a
    // colour that is empty in the model gets no entry.
    const std::string written =
        "{\"Shadow\": {\"Blur\": 6, \"OffsetX\": -2, \"OffsetY\": 3.5, \"Color\": Color.FromHex(\"#11223344\")}, "
        "\"Gradient\": {\"From\": Color.FromHex(\"#4488FF\"), \"Direction\": \"Horizontal\"}, \"Text\": \"a\"}";
    expectWrites({
        {"inserted from the model", rect,
         [](Session& s) {
             // Each write reads the forms again, so each takes the control as read then.
             auto edited = [&] {
                 FormControl c = *s.control("r");
                 c.shadowBlur = 6, c.shadowOffsetX = -2, c.shadowOffsetY = 3.5, c.shadowColor = "#11223344";
                 c.gradientFrom = "#4488FF", c.gradientDirection = "Horizontal";
                 return c;
             };
             // The gradient is written first because new entries go to the front; this way the
             // shadow ends up before it, as in the expected text.
             s.writer.setControlGradient(edited());
             s.writer.setControlShadow(edited());
         },
         kF + "f.AddRectangle(\"r\", 1, 2, " + written + ")\n"},
        {"a model's defaults: every shadow entry, no gradient entry", kF + "f.AddRectangle(\"r\", 1, 2)\n",
         [](Session& s) {
             // The shadow's defaults, blur 8, offsets 0 and 4 and the colour "#00000040", are
             // spelled out, while a gradient without settings becomes an empty dictionary.
             s.writer.setControlShadow(*s.control("r"));
             s.writer.setControlGradient(*s.control("r"));
         },
         kF + "f.AddRectangle(\"r\", 1, 2, {\"Gradient\": {}, \"Shadow\": {\"Blur\": 8, \"OffsetX\": 0, "
              "\"OffsetY\": 4, \"Color\": Color.FromHex(\"#00000040\")}})\n"},
        {"replaced whole, over lines and with a quoted brace",
         kF + "f.AddRectangle(\"r\", 1, 2, {\"Shadow\": {\n  \"Blur\": 2, \"Color\": Color.Red // }\n}, "
              "\"Gradient\": {\"To\": Color.Blue, \"Note\": \"}\"}})\n",
         [](Session& s) {
             // The brace in the comment and the one in the Note string must not end the old
             // dictionaries. The new ones are built from the model alone: the missing offsets
             // appear with their defaults, Color.Red becomes its hex form, and Note and the
             // comment disappear.
             FormControl c = *s.control("r");
             c.shadowBlur = 1;
             s.writer.setControlShadow(c);
             c = *s.control("r");
             // With the start colour empty, "To" is the one gradient entry left to write.
             c.gradientFrom.clear();
             s.writer.setControlGradient(c);
         },
         kF + "f.AddRectangle(\"r\", 1, 2, {\"Shadow\": {\"Blur\": 1, \"OffsetX\": 0, \"OffsetY\": 4, "
              "\"Color\": Color.FromHex(\"#FF0000\")}, \"Gradient\": {\"To\": Color.FromHex(\"#0000FF\")}})\n"},
        {"turned off", kF + "f.AddRectangle(\"r\", 1, 2, " + written + ")\n",
         [](Session& s) {
             s.writer.removeControlProperty(*s.control("r"), "Shadow");
             s.writer.removeControlProperty(*s.control("r"), "Gradient");
         },
         rect},
    });
    // The writer puts no on or off entry into the text; that shadow and gradient read as enabled
    // follows from their entries being there.
    Session s(kF + "f.AddRectangle(\"r\", 1, 2, " + written + ")\n");
    EXPECT_EQ(dumpControl(*s.control("r")),
              "Rectangle r @1,2 120x80 L2 text=\"a\" shadowColor=\"#11223344\" gradientFrom=\"#4488FF\" "
              "gradientDirection=\"Horizontal\" shadowBlur=6 shadowOffsetX=-2 shadowOffsetY=3.5 "
              "shadowEnabled=true gradientEnabled=true");
}

TEST(FormCodeWriter, ToolbarItemsAreWrittenAsTheyRead) {
    // The third item is a button that is merely named "Separator" and has a label, so it must be
    // written as a dictionary and not shortened like the real separator before it. Labels and
    // placeholders contain closing brackets to test the quoting.
    const std::vector<ToolbarItemDef> items = {
        ToolbarItemDef::make("new", "New", "doc", "button", ""),
        ToolbarItemDef::make("separator", "", "", "separator", ""),
        ToolbarItemDef::make("Separator", "a } \"b\"", "", "button", ""),
        ToolbarItemDef::make("flexibleSpace", "", "", "flexibleSpace", ""),
        ToolbarItemDef::make("find", "", "magnifyingglass", "search", "Find ]"),
    };
    // Separators and flexible spaces are written as bare strings. The other items always carry
    // name, label, icon and type, even when empty, and Placeholder appears just for the item that
    // has one.
    const std::string list =
        R"([{"Name": "new", "Label": "New", "Icon": "doc", "Type": "button"}, "Separator", )"
        R"({"Name": "Separator", "Label": "a } \"b\"", "Icon": "", "Type": "button"}, "FlexibleSpace", )"
        R"({"Name": "find", "Label": "", "Icon": "magnifyingglass", "Type": "search", "Placeholder": "Find ]"}])";
    // The second case passes an empty list: the old one is replaced up to its own closing bracket,
    // past those inside its strings, and the Style entry behind it stays.
    expectWrites({
        {"inserted", kF + "f.AddToolbar(\"tb\", 0, 0)\n",
         [&](Session& s) { s.writer.updateToolbarItems(*s.control("tb"), items); },
         kF + "f.AddToolbar(\"tb\", 0, 0, {\"Items\": " + list + "})\n"},
        {"the whole list replaced, nested brackets and all",
         kF + "f.AddToolbar(\"tb\", 0, 0, {\"Items\": [{\"Name\": \"x]\", \"Label\": \"{\"}, \"Separator\"], "
              "\"Style\": \"expanded\"})\n",
         [&](Session& s) { s.writer.updateToolbarItems(*s.control("tb"), {}); },
         kF + "f.AddToolbar(\"tb\", 0, 0, {\"Items\": [], \"Style\": \"expanded\"})\n"},
    });
    Session s(kF + "f.AddToolbar(\"tb\", 0, 0, {\"Style\": \"expanded\"})\n");
    s.writer.updateToolbarItems(*s.control("tb"), items);
    const auto& read = s.control("tb")->toolbarItems;
    // The loop indexes both lists with the same counter, so a different number of items has to
    // stop the test here.
    ASSERT_EQ(read.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The bare strings "Separator" and "FlexibleSpace" must come back with the lower-case
        // names and types they were made from, or writing the list again would change the program.
        EXPECT_EQ(read[i].name, items[i].name) << i;
        EXPECT_EQ(read[i].label, items[i].label) << i;
        EXPECT_EQ(read[i].icon, items[i].icon) << i;
        EXPECT_EQ(read[i].type, items[i].type) << i;
        EXPECT_EQ(read[i].placeholder, items[i].placeholder) << i;
    }
    // Writing what was read changes nothing.
    s.state.applyCount = 0;
    // Depends on the reset above, since inserting the list has already counted as an application.
    s.writer.updateToolbarItems(*s.control("tb"), read);
    EXPECT_EQ(s.state.applyCount, 0);
}

TEST(FormCodeWriter, ScaleNumbersTakeASign) {
    expectWrites({
        {"a negative value is replaced, not doubled", kF + "f.AddSlider(\"s\", 1, 2, {\"Value\": -5, \"min\": -10})\n",
         [](Session& s) {
             // The minus sign is part of the old value: were the digits alone replaced, -5 would
             // become -3. The key "min" is found for "Min" and keeps its spelling.
             s.writer.setControlNumberProperty(*s.control("s"), "Value", 3);
             s.writer.setControlNumberProperty(*s.control("s"), "Min", -20.5);
             s.writer.setControlNumberProperty(*s.control("s"), "Max", -1);
             // The first Max is inserted and the second has to find it again; if the writer did
             // not recognise its own negative number, two Max entries would result.
             s.writer.setControlNumberProperty(*s.control("s"), "Max", -2);
         },
         kF + "f.AddSlider(\"s\", 1, 2, {\"Max\": -2, \"Value\": 3, \"min\": -20.5})\n"},
        {"sizes stay unsigned: a negative width is another entry", kF + "f.AddLabel(\"l\", 1, 2, {\"Width\": -5})\n",
         [](Session& s) { s.writer.updateControlWidth(*s.control("l"), 90); },
         kF + "f.AddLabel(\"l\", 1, 2, {\"Width\": 90, \"Width\": -5})\n"},
    });
    // The reader must take the sign as well, and must find the minimum under its lower-case key.
    Session s(kF + "f.AddSlider(\"s\", 1, 2, {\"Max\": -2, \"Value\": 3, \"min\": -20.5})\n");
    EXPECT_EQ(s.control("s")->maxValue, -2);
    EXPECT_EQ(s.control("s")->minValue, -20.5);
}

TEST(FormCodeWriter, WindowHandlersUnbind) {
    const std::string handler = "Function Start(s, e)\nEnd Function\n";
    // The handler is found as "OnLoad" although the program writes "onload", and the other event
    // bound to the same function keeps its statement.
    expectWrites({
        {"the statement goes, the function stays", kF + "f.onload = Start\nf.OnClose = Start\n" + handler,
         [](Session& s) { s.writer.removeFormProperty("OnLoad"); },
         kF + "f.OnClose = Start\n" + handler},
        {"a statement sharing its line", kF + "x = 1 : f.OnResize = Start\n",
         [](Session& s) { s.writer.removeFormProperty("OnResize"); }, kF + "x = 1 : \n"},
    });
    // A span that no longer holds the statement is left alone.
    Session stale(kF + "f.OnLoad = Start\n");
    // The text is exchanged directly, without reading the forms again, so the form still records
    // an OnLoad statement where the Opacity statement now stands.
    stale.state.content = kF + "f.Opacity = 0.5\n";
    stale.writer.removeFormProperty("OnLoad");
    EXPECT_EQ(stale.state.content, kF + "f.Opacity = 0.5\n");
}

// The hint is an entry of the Add call alone: setting or clearing it takes out the older GetControl lines.
TEST(FormCodeWriter, PlaceholderReplacesItsLine) {
    const std::string field = kF + "f.AddTextField(\"t\", 1, 2)\n";
    // The second line belongs to another name, u, and has to survive each case that removes the
    // line of t.
    const std::string lines = "f.GetControl(\"t\").Placeholder = \"old\"\nf.GetControl(\"u\").Placeholder = \"u\"\n";
    // In the second case t has two lines, one of them in lower case and sharing its line with x =
    // 1. Both go, and the shared line keeps " : x = 1". A Text entry, in contrast, leaves the
    // GetControl line for Text alone.
    expectWrites({
        {"set, no line", field, [](Session& s) { s.writer.setControlStringProperty(*s.control("t"), "Placeholder", "Name"); },
         kF + "f.AddTextField(\"t\", 1, 2, {\"Placeholder\": \"Name\"})\n"},
        {"set over a line", field + lines + "f.getcontrol(\"t\").placeholder = \"older\" : x = 1\n",
         [](Session& s) { s.writer.setControlStringProperty(*s.control("t"), "Placeholder", "Name"); },
         kF + "f.AddTextField(\"t\", 1, 2, {\"Placeholder\": \"Name\"})\nf.GetControl(\"u\").Placeholder = \"u\"\n : x = 1\n"},
        {"cleared with entry and line", kF + "f.AddTextField(\"t\", 1, 2, {\"Placeholder\": \"a\"})\n" + lines,
         [](Session& s) { s.writer.removeControlProperty(*s.control("t"), "Placeholder"); },
         field + "f.GetControl(\"u\").Placeholder = \"u\"\n"},
        {"cleared with a line alone", field + lines,
         [](Session& s) { s.writer.removeControlProperty(*s.control("t"), "Placeholder"); },
         field + "f.GetControl(\"u\").Placeholder = \"u\"\n"},
        {"other string properties keep their lines", field + "f.GetControl(\"t\").Text = \"x\"\n",
         [](Session& s) { s.writer.setControlStringProperty(*s.control("t"), "Text", "y"); },
         kF + "f.AddTextField(\"t\", 1, 2, {\"Text\": \"y\"})\nf.GetControl(\"t\").Text = \"x\"\n"},
    });
    // Reading back shows why the line has to go too: had it stayed, the field would still show
    // "old" after its hint was cleared.
    Session s(field + lines);
    s.writer.removeControlProperty(*s.control("t"), "Placeholder");
    EXPECT_EQ(s.control("t")->placeholder, "");
}

TEST(FormCodeWriter, HandlerStubs) {
    using T = FormControlType;
    struct Case {
        T type;
        std::string_view event;
        std::vector<std::string> lines;
    };
    // The wording depends on both control type and event: a canvas gets an extra line on the click
    // position for OnRightClick, which a button does not. OnMouseDown on a canvas gets a general
    // text that just names the event and the control.
    const Case cases[] = {
        {T::Button, "OnClick",
         {"Fires when the button is clicked", "sender[\"Value\"] = button text", "Print(sender[\"Value\"])",
          "win.GetControl(\"label1\").Text = \"Button clicked!\""}},
        {T::Button, "OnRightClick",
         {"Fires on right-click (context menu)", "Print($\"Right-clicked: {sender[\"Name\"]}\")"}},
        {T::Label, "OnClick", {"Fires when the label is clicked", "Print($\"Label clicked: {sender[\"Name\"]}\")"}},
        {T::Canvas, "OnRightClick",
         {"Fires on right-click (context menu)", "event[\"X\"], event[\"Y\"] = click position for shapes",
          "Print($\"Right-clicked: {sender[\"Name\"]}\")"}},
        {T::TextArea, "OnFocus", {"Fires when the text area receives keyboard focus", "Print($\"box got focus\")"}},
        {T::RadioButton, "OnChange",
         {"Fires when the checked state changes", "event[\"Value\"] = True or False",
          "If event[\"Value\"] = True Then", "    Print(\"box is checked\")", "End If"}},
        {T::Canvas, "OnMouseDown", {"Handle OnMouseDown for box", "Print(event[\"Value\"])"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        // The stub is made of comment lines, so inserting it leaves a handler without active code.
        // The four blanks come before the comment sign, and a nested line keeps its own
        // indentation after it.
        for (const std::string& line : c.lines)
            expected.push_back("    // " + line);
        EXPECT_EQ(FormCodeWriter::controlHandlerStub(c.type, c.event, "box", "win"), expected) << c.event;
    }
    EXPECT_EQ(FormCodeWriter::windowHandlerStub("OnShow", "win"),
              (std::vector<std::string>{"    // Handle OnShow for window win", "    // Print(event[\"Event\"])"}));
}

TEST(FormCodeWriter, ApplyingStoresSavesAndRereads) {
    // Both windows have a button of the same name, so an edit or a selection that ends up in the
    // wrong window would be noticed.
    const std::string two = kF + "f.AddButton(\"btnOK\", 1, 2)\nVar g As Object = Form.Window(\"G\", 1, 2)\n"
                                 "g.AddButton(\"btnOK\", 1, 2)\n";
    Session s(two);
    s.state.formIndex = 1;
    // Setting the index alone does not switch the form; reading the forms again does, and
    // state.form is then the second window.
    s.writer.reparseForms();
    s.state.selected = s.state.form->control("btnOK");
    auto before = s.state.selected;
    s.writer.updateControlText(*s.state.form->control("btnOK"), "OK");
    EXPECT_EQ(s.state.formIndex, 1);
    ASSERT_TRUE(s.state.selected);
    // Applying builds new form objects, so the selection has to move to the new button with the
    // same name; the old object would still show the old text.
    EXPECT_NE(s.state.selected, before);
    EXPECT_EQ(s.state.selected->text, "OK");
    EXPECT_EQ(s.state.formCount, 2);

    // A failed save is reported and the text stays, modified.
    s.state.failSave = true;
    s.writer.updateControlText(*s.state.form->control("btnOK"), "Yes");
    // The failed save adds one line to the error output and does not undo the edit.
    EXPECT_EQ(s.state.errorLines,
              std::vector<std::string>{"[ERROR] The designed form could not be saved: the disk is full"});
    EXPECT_TRUE(s.state.modified);
    EXPECT_EQ(s.state.tabContent, s.state.content);

    // When another tab is in front, its text and file are left alone.
    Session other(two);
    // A tab text that differs from the designed one stands for another file in front. The designed
    // text still changes, but neither the tab nor the file receives it.
    other.state.tabContent = "another file";
    other.writer.updateControlText(*other.control("btnOK"), "Hi");
    EXPECT_EQ(other.state.tabContent, "another file");
    EXPECT_FALSE(other.state.fileText);
    EXPECT_NE(other.state.content, two);

    // Removing the only window leaves no window of the old text shown; a window statement without a
    // variable is shown as it stands, with no variable to write on.
    Session gone(kF);
    // The old form is kept for comparison, to show that it does not stay on display once the
    // program has no window.
    auto form = gone.state.form;
    gone.writer.applyEditedSource("Print(1)\n");
    EXPECT_EQ(gone.state.formCount, 0);
    EXPECT_NE(gone.state.form, form);
    EXPECT_FALSE(gone.state.form);
    gone.writer.applyEditedSource("Form.Window(\"Bare\", 320, 240)\n");
    // Without this check a missing form would crash the two lines below instead of failing the
    // test.
    ASSERT_TRUE(gone.state.form);
    EXPECT_EQ(gone.state.form->title, "Bare");
    EXPECT_FALSE(gone.state.form->sourceVarName);

    // A control read from an older text: its statements are no longer where it says, so nothing changes.
    Session stale(kF + "f.AddButton(\"b\", 1, 2)\nf.GetControl(\"b\").Text = \"a\"\n"
                       "f.GetControl(\"b\").Enabled = False\n");
    const auto old = stale.control("b");
    // The new first line is 13 bytes long, so the spans recorded in the old control now point 13
    // bytes ahead of the statements they were read from.
    stale.writer.applyEditedSource("Print(12345)\n" + stale.state.content);
    const std::string shifted = stale.state.content;
    // Four ways of writing are tried with the outdated control: its own statement, an entry of the
    // Add call, a removal, and an option that would also take out a GetControl line. Each has to
    // notice that the text at its span is a different one.
    stale.writer.setControlLineString(*old, "Text", "z");
    stale.writer.updateControlText(*old, "z");
    stale.writer.removeControlProperty(*old, "Text");
    stale.writer.setControlLineBool(*old, "Enabled", false);
    EXPECT_EQ(stale.state.content, shifted);

    // Lines count from 1, and the text after the last break is a line too: this one has three, the
    // third empty. Asking for the indentation of a line past the end gives an empty string.
    Session lines("a\n\t  b\n");
    EXPECT_EQ(lines.writer.indentationOfLine(2), "\t  ");
    EXPECT_EQ(lines.writer.indentationOfLine(9), "");
    lines.writer.replaceSourceLine(0, "x");
    lines.writer.insertSourceLine(4, "x");
    EXPECT_EQ(lines.state.applyCount, 0);
    lines.writer.insertSourceLine(3, "c");
    EXPECT_EQ(lines.state.content, "a\n\t  b\n\nc");
}

} // namespace
} // namespace tolvarine
