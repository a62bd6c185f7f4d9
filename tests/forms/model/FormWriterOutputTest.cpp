// The code the writers write, byte for byte, for a table of edits on texts that stress their line and
// call look-ups: line ends of every kind, a long comment line above the edited statement, Add calls
// that are not whole calls (variables for arguments, an unclosed dictionary, a call inside another
// call's options) and tab pages. The expected texts are what the writers wrote before they were made
// linear; a change of any byte here is a change of what users get in their files.

#include "forms/model/FormCodeWriter.h"

#include "WriterSession.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tolvarine {
namespace {

// A comment line long enough that a look-up that walks it for each control would show, placed above the
// window so that every offset after it is large.
const std::string kLong = "// " + std::string(20000, 'x');

// Both texts are written with "\n" and without the long line. The test supplies line end and long
// line itself, so each case runs in four forms from one pair of texts.
struct Case {
    const char* name;
    std::string source; // after kLong and a line end of its own kind
    // Gets a session that has already taken in `source`; the writer changes the session's text in
    // place, and that text is what gets compared.
    std::function<void(WriterSession&)> edit;
    std::string expected; // after the same
};

// `text` with "\n" as `lineEnd`.
std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    // Expects plain "\n" in the input: text that already held "\r\n" would come out as "\r\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

// The edit shared by the insert cases. The control joins the form first, which gives it the name
// "label1" seen in the expected texts, and only then is its code written.
void addLabel(WriterSession& s) {
    FormControl& label = *s.state.form->addControl(FormControlType::Label, 30, 40);
    s.writer.insertControlCode(label);
}

// Every source starts with this line. The expected texts spell it out, as the last case rewrites
// the size in it.
const std::string kWindow = "Var f As Object = Form.Window(\"T\", 400, 300)\n";

// The rows go from inserting through moving and restacking to handlers, deletion and renaming.
// Text an edit has no business with, such as calls with variables for arguments, must come through
// unchanged. Deleting "b1" takes its call, its GetControl line and its handler function, but
// leaves two of the blank lines that stood before that function.
std::vector<Case> cases() {
    // A new call gets its own line below the line of the window's last Add call and copies that
    // line's indent, four spaces in the first case. A call with variables or an open dictionary
    // still counts as the last one, and a call nested in another's options must not draw the new
    // line inside the outer call. Without any call, the new line follows the window's own line and
    // takes its indent, not that of the indented Show.
    return {
        {"insert after the last call", kWindow + "f.AddButton(\"b1\", 1, 2)\n    f.AddButton(\"b2\", 3, 4, {\"Text\": \"B\"})\nf.Show()\n",
         addLabel,
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "    f.AddButton(\"b2\", 3, 4, {\"Text\": \"B\"})\n"
         "    f.AddLabel(\"label1\", 30, 40, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"
         "f.Show()\n"},
        {"insert after calls with variables for arguments",
         kWindow + "f.AddButton(\"b1\", 1, 2)\nf.AddButton(name, x, y)\nf.AddButton(\"b3\", 5, 6)\nf.AddLabel(other, 1, 2)\nf.Show()\n",
         addLabel,
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "f.AddButton(name, x, y)\n"
         "f.AddButton(\"b3\", 5, 6)\n"
         "f.AddLabel(other, 1, 2)\n"
         "f.AddLabel(\"label1\", 30, 40, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"
         "f.Show()\n"},
        {"insert after a call whose dictionary stays open",
         kWindow + "f.AddButton(\"b1\", 1, 2)\nf.AddButton(\"b2\", 3, 4, {\"Text\": \"B\"\nf.Show()\n", addLabel,
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "f.AddButton(\"b2\", 3, 4, {\"Text\": \"B\"\n"
         "f.AddLabel(\"label1\", 30, 40, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"
         "f.Show()\n"},
        {"insert after a call inside another call's options",
         kWindow + "f.AddButton(\"b1\", 1, 2, {\"Items\": [f.AddButton(\"b2\", 3, 4)], \"Text\": \"B\"})\nf.Show()\n",
         addLabel,
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2, {\"Items\": [f.AddButton(\"b2\", 3, 4)], \"Text\": \"B\"})\n"
         "f.AddLabel(\"label1\", 30, 40, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"
         "f.Show()\n"},
        {"insert into a window without calls", kWindow + "  f.Show()\n", addLabel,
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddLabel(\"label1\", 30, 40, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\n"
         "  f.Show()\n"},
        {"insert a tab control and a control on its page", kWindow + "f.AddButton(\"b1\", 1, 2)\nf.Show()\n",
         [](WriterSession& s) {
             // The tab control's code has to be written first: it introduces the variable
             // `tabcontrol1`, on which the page controls' calls are then made.
             FormControl& tab = *s.state.form->addControl(FormControlType::TabControl, 10, 10);
             s.writer.insertControlCode(tab);
             FormControl& button = *s.state.form->addControl(FormControlType::Button, 20, 30);
             // Naming the tab control as parent is what turns the call from `f.AddButton` into
             // `tabcontrol1.AddButton`. The page index is not set here and comes out as "Tab": 0.
             button.tabParent = "tabcontrol1";
             s.writer.insertControlCode(button);
             FormControl& second = *s.state.form->addControl(FormControlType::CheckBox, 25, 35);
             second.tabParent = "tabcontrol1";
             // Pages count from 0, so 1 is the page titled "Tab 2".
             second.tabIndex = 1;
             s.writer.insertControlCode(second);
         },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "Var tabcontrol1 As Object = f.AddTabControl(\"tabcontrol1\", 10, 10, {\"Tabs\": [\"Tab 1\", \"Tab 2\", \"Tab 3\"]})\n"
         "tabcontrol1.AddButton(\"button1\", 20, 30, {\"Tab\": 0})\n"
         "tabcontrol1.AddCheckBox(\"checkbox1\", 25, 35, {\"Tab\": 1})\n"
         "f.Show()\n"},
        {"drag one control among many",
         kWindow + "f.AddButton(\"b1\", 1, 2)\nf.AddButton(\"b2\", 3, 4, {\"Width\": 90, \"Height\": 40})\nf.AddLabel(\"l\", 5, 6)\nf.Show()\n",
         [](WriterSession& s) {
             // The edits do not follow the order of the text, and the longer numbers written here
             // shift the label's call, so the next edit must find it at its new place.
             s.writer.updateControlGeometry(*s.control("b2"), 30, 40, 150, 60);
             // This call has no Width or Height entry and gets none: only the position changes,
             // and 200 by 22 leaves no trace in the code.
             s.writer.updateControlGeometry(*s.control("l"), 7, 8, 200, 22);
             s.writer.updateControlPosition(*s.control("b1"), 9, 10);
         },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 9, 10)\n"
         "f.AddButton(\"b2\", 30, 40, {\"Width\": 150, \"Height\": 60})\n"
         "f.AddLabel(\"l\", 7, 8)\n"
         "f.Show()\n"},
        {"bring to front and send to back",
         kWindow + "f.AddButton(\"b1\", 1, 2)\nf.AddButton(name, x, y)\nf.AddButton(\"b2\", 3, 4)\nf.AddLabel(\"l\", 5, 6)\nf.Show()\n",
         [](WriterSession& s) {
             // Front means last among the Add calls and back means first. With b1, the variable
             // call, b2, l, the first move gives variable call, b2, l, b1 and the second puts l at
             // the head. In the case after this one, the tab control's page controls move with it
             // and stay below the line that declares their variable.
             s.writer.moveControlCode(*s.control("b1"), FormCodeWriter::StackEnd::front);
             s.writer.moveControlCode(*s.control("l"), FormCodeWriter::StackEnd::back);
         },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddLabel(\"l\", 5, 6)\n"
         "f.AddButton(name, x, y)\n"
         "f.AddButton(\"b2\", 3, 4)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "f.Show()\n"},
        {"a tab control to the front with its pages' controls",
         kWindow + "Var tabs As Object = f.AddTabControl(\"t\", 0, 0)\ntabs.AddButton(\"in\", 1, 2, {\"Tab\": 0})\nf.AddLabel(\"l\", 5, 6)\nf.Show()\n",
         [](WriterSession& s) { s.writer.moveControlCode(*s.control("t"), FormCodeWriter::StackEnd::front); },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddLabel(\"l\", 5, 6)\n"
         "Var tabs As Object = f.AddTabControl(\"t\", 0, 0)\n"
         "tabs.AddButton(\"in\", 1, 2, {\"Tab\": 0})\n"
         "f.Show()\n"},
        {"handlers of a control and of the window",
         kWindow + "f.AddButton(\"b1\", 1, 2)\nf.AddLabel(\"l\", 5, 6, {\"Text\": \"L\"})\nf.Show()\n",
         [](WriterSession& s) {
             // Adds the entry to the call and a commented stub above `f.Show()`. The function name
             // is the control's name with a capital first letter, an underscore and the event:
             // B1_OnClick.
             s.writer.createControlEventHandler(*s.control("b1"), "OnClick");
             // The window has no options to hold the entry, so the handler is assigned on a line
             // below the window's. Its stub lands above the one for "b1", although it was made
             // later.
             s.writer.createWindowEventHandler("OnLoad");
         },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.OnLoad = F_OnLoad\n"
         "f.AddButton(\"b1\", 1, 2, {\"OnClick\": B1_OnClick})\n"
         "f.AddLabel(\"l\", 5, 6, {\"Text\": \"L\"})\n"
         "\n"
         "Function F_OnLoad(sender As Object, event As Object)\n"
         "    // Fires once when the window is displayed\n"
         "    // Use this to initialize controls or load data\n"
         "    // f.GetControl(\"l\").Text = \"Window loaded!\"\n"
         "    // Print(\"Window is ready\")\n"
         "End Function\n"
         "\n"
         "Function B1_OnClick(sender As Object, event As Object)\n"
         "    // Fires when the button is clicked\n"
         "    // sender[\"Value\"] = button text\n"
         "    // Print(sender[\"Value\"])\n"
         "    // f.GetControl(\"l\").Text = \"Button clicked!\"\n"
         "End Function\n"
         "\n"
         "f.Show()\n"},
        {"a handler for a control that has no call yet", kWindow + "f.AddButton(\"b1\", 1, 2)\nf.Show()\n",
         [](WriterSession& s) {
             // The slider is on the form but insertControlCode is not called for it, so making the
             // handler has to write the Add call too. Both the event entry and the size entries
             // are expected in that one call.
             FormControl& slider = *s.state.form->addControl(FormControlType::Slider, 40, 50);
             s.writer.createControlEventHandler(slider, "OnChange");
         },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.AddButton(\"b1\", 1, 2)\n"
         "f.AddSlider(\"slider1\", 40, 50, {\"OnChange\": Slider1_OnChange, \"Width\": 180, \"Height\": 22})\n"
         "\n"
         "Function Slider1_OnChange(sender As Object, event As Object)\n"
         "    // Fires when the slider value changes\n"
         "    // event[\"Value\"] = current slider value (Double)\n"
         "    // Var val As Double = event[\"Value\"]\n"
         "End Function\n"
         "\n"
         "f.Show()\n"},
        {"delete a control with its handler and lines",
         kWindow + "f.AddButton(\"b1\", 1, 2, {\"OnClick\": B1_OnClick})\nf.GetControl(\"b1\").Enabled = False\nf.Show()\n\n\n\nFunction B1_OnClick(sender As Object, event As Object)\n    Print(1)\nEnd Function\n",
         [](WriterSession& s) { s.writer.deleteControlCode(*s.control("b1")); },
         "Var f As Object = Form.Window(\"T\", 400, 300)\n"
         "f.Show()\n"
         "\n"
         "\n"},
        {"rename, a line property and an entry",
         kWindow + "f.AddButton(\"b1\", 1, 2, {\"OnClick\": B1_OnClick})\nf.Show()\nFunction B1_OnClick(sender As Object, event As Object)\nEnd Function\n",
         [](WriterSession& s) {
             // The new name reaches the call, the handler's entry and the function itself,
             // B1_OnClick becoming Save_OnClick. From here on the control has to be looked up as
             // "save".
             s.writer.renameControlCode(*s.control("b1"), "save");
             // Written as a GetControl line below the call, not as an entry in its options.
             s.writer.setControlLineString(*s.control("save"), "Text", "Save");
             // This one does become an entry, placed ahead of the OnClick that was already there,
             // and 14 is written without a decimal part.
             s.writer.setControlNumberProperty(*s.control("save"), "FontSize", 14);
             s.writer.setFormBoolProperty("Resizable", false);
             // Replaces the two numbers in the Window call and leaves the title alone.
             s.writer.updateFormSize(500, 320);
         },
         "Var f As Object = Form.Window(\"T\", 500, 320)\n"
         "f.Resizable = False\n"
         "f.AddButton(\"save\", 1, 2, {\"FontSize\": 14, \"OnClick\": Save_OnClick})\n"
         "f.GetControl(\"save\").Text = \"Save\"\n"
         "f.Show()\n"
         "Function Save_OnClick(sender As Object, event As Object)\n"
         "End Function\n"},
    };
}

TEST(FormWriterOutput, EveryByteAsBefore) {
    // Lines that the writer adds must use the line end of the text it was given: a bare "\n"
    // written into CRLF text fails the comparison.
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        for (const bool longLine : {false, true}) {
            for (const Case& c : cases()) {
                const std::string& end = lineEnd;
                // The long line closes with the same line end as the rest, so the text never mixes
                // two kinds. Without it, the window's line starts at offset 0.
                const std::string head = longLine ? kLong + end : std::string();
                // A new session for every run, so no edit sees controls or text left by another.
                WriterSession s(head + withLineEnds(c.source, end));
                c.edit(s);
                const std::string& written = s.state.content;
                // All combinations run in one test body, so the message has to say which one
                // failed.
                const std::string where = std::string(c.name) + (longLine ? ", long line" : "") +
                                          (end == "\r\n" ? ", CRLF" : "");
                // Must stop the test, not just note the failure: the substr below throws if the
                // text is shorter than `head`, and otherwise would compare the wrong part.
                ASSERT_EQ(written.compare(0, head.size(), head), 0) << where;
                // Leaving out the head also keeps its 20,000 characters out of the failure
                // message.
                EXPECT_EQ(written.substr(head.size()), withLineEnds(c.expected, end)) << where;
                // The session holds the text in two places, and an edit must leave both the same.
                EXPECT_EQ(s.state.tabContent, written) << where;
            }
        }
    }
}

} // namespace
} // namespace tolvarine
