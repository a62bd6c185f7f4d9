/*
 * Exercises the writer operations that change the structure of form code: moving a control to
 * another tab page, changing its stacking order, deleting, renaming and adding event handlers.
 * Each case loads source text into a session, asks the writer for one edit or several in turn, and
 * mostly compares the complete resulting text, so stray changes to spacing or neighbouring code
 * fail as well. The tests fetch a control by name again after an edit, since writing leads to a
 * new read of the model. Where an edit must be refused, the count of applied changes stands in for
 * the text.
 */
#include "forms/model/FormCodeWriter.h"

#include "WriterSession.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

const std::string kStructureWindow = "Var f As Object = Form.Window(\"T\", 400, 300)\n";
// Built from the string above, so it has to stay below it: within one file, such constants are
// initialized in order of definition.
const std::string kStructureTabs = kStructureWindow +
                                   "Var tabs As Object = f.AddTabControl(\"tabControl1\", 0, 0)\n"
                                   "Var more As Object = f.AddTabControl(\"tabControl2\", 0, 0)\n";

// The caller changes the model first and then passes the name of the former parent, with an empty
// string for the window itself. The writer needs both to convert the position and to choose the
// variable that the Add call is made on.
TEST(FormStructureWriter, ParentTab) {
    // The capital F is deliberate input: the variable is matched without regard to case.
    WriterSession s(kStructureTabs + "F.AddButton(\"b\", 20, 40, {\"Text\": \"OK\"})\n");
    auto b = s.control("b");
    b->tabParent = "tabControl1";
    // No page is chosen yet, and the writer then uses page 0, as the "Tab" entry in the result
    // shows.
    b->tabIndex = -1;
    // The strip of tabs is 28 high, so with the tab control at 0, 0 the y becomes 40 - 28 = 12 and
    // x stays 20.
    s.writer.updateControlParentTab(*b, "");
    // Placed from the page's corner, below the strip of tabs, where it stood on the window.
    EXPECT_EQ(s.state.content,
              kStructureTabs + "tabs.AddButton(\"b\", 20, 12, {\"Tab\": 0, \"Text\": \"OK\"})\n");
    ASSERT_TRUE(s.control("b"));
    EXPECT_EQ(s.control("b")->tabParent, "tabControl1");

    b = s.control("b");
    b->tabParent = "tabControl2";
    // Both tab controls stand at the same place, so the position stays 20, 12 and only the
    // variable in front of the call changes.
    s.writer.updateControlParentTab(*b, "tabControl1");
    EXPECT_EQ(s.state.content,
              kStructureTabs + "more.AddButton(\"b\", 20, 12, {\"Tab\": 0, \"Text\": \"OK\"})\n");

    b = s.control("b");
    b->tabParent = "";
    // The way back adds the strip again, 12 + 28 = 40, and takes the "Tab" entry out while leaving
    // the other option, so the call is as it was apart from the spelling of the variable.
    s.writer.updateControlParentTab(*b, "tabControl2");
    EXPECT_EQ(s.state.content, kStructureTabs + "f.AddButton(\"b\", 20, 40, {\"Text\": \"OK\"})\n");

    // A "Tab" that is a value, not a key, is no entry of the control.
    WriterSession text(kStructureTabs + "f.AddButton(\"b\", 1, 2, {\"Text\": \"Tab\"})\n");
    b = text.control("b");
    b->tabParent = "tabControl1";
    // The y would be 2 - 28 = -26 and is raised to 0, so the control does not start above the
    // page.
    text.writer.updateControlParentTab(*b, "");
    EXPECT_EQ(text.state.content,
              kStructureTabs + "tabs.AddButton(\"b\", 1, 0, {\"Tab\": 0, \"Text\": \"Tab\"})\n");

    // A page cuts what hangs out of it: a control moved onto one is placed inside it as far as it fits,
    // and one larger than the page at its corner.
    const std::string narrow =
        kStructureWindow +
        "Var pages As Object = f.AddTabControl(\"tc\", 10, 10, {\"Width\": 200, \"Height\": 120})\n";
    WriterSession fit(narrow + "f.AddComboBox(\"cbo\", 120, 200, {\"Width\": 160})\n"
                               "f.AddTextArea(\"big\", 5, 5, {\"Width\": 300})\n");
    auto cbo = fit.control("cbo");
    cbo->tabParent = "tc";
    // Relative to the tab control at 10, 10 the x would be 110, but 200 - 160 leaves 40 at most.
    // The y would be 200 - 10 - 28 = 162, but the page is 120 - 28 = 92 high and the combo box 28
    // by default, which leaves 64.
    fit.writer.updateControlParentTab(*cbo, "");
    EXPECT_EQ(fit.state.content,
              narrow + "pages.AddComboBox(\"cbo\", 40, 64, {\"Tab\": 0, \"Width\": 160})\nf.AddTextArea(\"big\", 5, 5, {\"Width\": 300})\n");
    auto big = fit.control("big");
    big->tabParent = "tc";
    // At 300 wide and, by default, 100 high the text area exceeds the page of 200 by 92 in both
    // directions, so both coordinates become 0.
    fit.writer.updateControlParentTab(*big, "");
    EXPECT_NE(fit.state.content.find("pages.AddTextArea(\"big\", 0, 0, {\"Tab\": 0, \"Width\": 300})"), std::string::npos)
        << fit.state.content;

    // Without a Var declaration of the tab control nothing changes; a window without a variable stops.
    WriterSession plain(kStructureWindow + "f.AddTabControl(\"tc\", 0, 0)\nf.AddLabel(\"l\", 1, 2)\n");
    auto l = plain.control("l");
    l->tabParent = "tc";
    // The tab control exists in the model, but its call isn't assigned to a variable, so there is
    // no name on which the label's Add call could be made.
    plain.writer.updateControlParentTab(*l, "");
    EXPECT_EQ(plain.state.applyCount, 0);
    WriterSession only(kStructureTabs + "tabs.AddLabel(\"l\", 1, 2, {\"Tab\": 1})\n");
    // Simulates a window whose variable is unknown. Moving the label back to the window would need
    // that name in front of the call.
    only.state.form->sourceVarName.reset();
    auto child = only.control("l");
    child->tabParent = "";
    only.writer.updateControlParentTab(*child, "tabControl1");
    EXPECT_EQ(only.state.applyCount, 0);
}

// Stacking order is the order of the Add calls: front means after the window's last one, back
// means before its first one.
TEST(FormStructureWriter, FrontAndBack) {
    const std::string three =
        kStructureWindow +
        "f.AddLabel(\"a\", 1, 2)\n  f.AddLabel(\"b\", 1, 2)\nf.AddLabel(\"c\", 1, 2)\nPrint(1)";
    WriterSession s(three);
    // The line goes below "c" but stays above Print(1), since that is no control of the window.
    // The indentation of "b" stays with its own line.
    s.writer.moveControlCode(*s.control("a"), FormCodeWriter::StackEnd::front);
    EXPECT_EQ(s.state.content,
              kStructureWindow +
                  "  f.AddLabel(\"b\", 1, 2)\nf.AddLabel(\"c\", 1, 2)\nf.AddLabel(\"a\", 1, 2)\nPrint(1)");
    s.writer.moveControlCode(*s.control("c"), FormCodeWriter::StackEnd::back);
    EXPECT_EQ(s.state.content,
              kStructureWindow +
                  "f.AddLabel(\"c\", 1, 2)\n  f.AddLabel(\"b\", 1, 2)\nf.AddLabel(\"a\", 1, 2)\nPrint(1)");
    const int applied = s.state.applyCount;
    // Both controls already stand at the requested end, so nothing is applied and no needless edit
    // arises.
    s.writer.moveControlCode(*s.control("a"), FormCodeWriter::StackEnd::front);
    s.writer.moveControlCode(*s.control("c"), FormCodeWriter::StackEnd::back);
    EXPECT_EQ(s.state.applyCount, applied);

    const std::string crlf = "Var f As Object = Form.Window(\"T\", 1, 2)\r\n";
    // The last line has no line break, so moving it needs care: the two lines must not run
    // together and the text must not gain a break at its end.
    WriterSession last(crlf + "f.AddLabel(\"a\", 1, 2)\r\nf.AddLabel(\"b\", 1, 2)");
    last.writer.moveControlCode(*last.control("b"), FormCodeWriter::StackEnd::back);
    EXPECT_EQ(last.state.content, crlf + "f.AddLabel(\"b\", 1, 2)\r\nf.AddLabel(\"a\", 1, 2)");
    // The opposite move restores the starting text exactly, with the CRLF between the lines and
    // none after the last.
    last.writer.moveControlCode(*last.control("b"), FormCodeWriter::StackEnd::front);
    EXPECT_EQ(last.state.content, crlf + "f.AddLabel(\"a\", 1, 2)\r\nf.AddLabel(\"b\", 1, 2)");
}

// Deleting a control removes its Add call, the statements that set it through the window's
// variable, and its handler function if nothing else uses that function.
TEST(FormStructureWriter, Delete) {
    const std::string source = kStructureWindow +
                               "f.AddButton(\"b1\", 1, 2, {\"OnClick\": B1_OnClick})\n"
                               "f.AddButton(\"b2\", 1, 2, {\"OnClick\": Shared})\n"
                               "f.AddButton(\"b3\", 1, 2, {\"OnClick\": Shared})\n"
                               "f.GetControl(\"b1\").Text = \"x\"\n"
                               "other.GetControl(\"b1\").Text = \"y\" // another window's\n"
                               "\n"
                               "Function B1_OnClick(sender As Object, event As Object)\n"
                               "    Print(1)\n"
                               "End Function\n"
                               "\n\n\n\n"
                               "Function Shared(sender As Object, event As Object)\n"
                               "End Function\n"
                               "x = 1\n\n\n\ny = 2\n";
    WriterSession s(source);
    // The line on "other" stays because its variable belongs to a different window. Removing the
    // function would leave one blank line before and four after it in a row; these shrink to two.
    // The three blank lines between x and y are away from the cut and stay.
    s.writer.deleteControlCode(*s.control("b1"));
    EXPECT_EQ(s.state.content, kStructureWindow +
                                   "f.AddButton(\"b2\", 1, 2, {\"OnClick\": Shared})\n"
                                   "f.AddButton(\"b3\", 1, 2, {\"OnClick\": Shared})\n"
                                   "other.GetControl(\"b1\").Text = \"y\" // another window's\n"
                                   "\n\n"
                                   "Function Shared(sender As Object, event As Object)\n"
                                   "End Function\n"
                                   "x = 1\n\n\n\ny = 2\n");
    // The button "b3" still names the same handler, so the function has to survive.
    s.writer.deleteControlCode(*s.control("b2"));
    EXPECT_NE(s.state.content.find("Function Shared"), std::string::npos);

    // Only statements that begin with the control's GetControl go, whole; a line that merely uses it stays
    // whole, so the program still reads.
    const std::string uses = kStructureWindow + "f.AddLabel(\"lblFooter\", 1, 2)\n"
                                                "  f.GetControl(\"lblFooter\").Text = \"x\" // set\n"
                                                "If f.GetControl(\"lblFooter\").Text <> \"\" Then\n"
                                                "    Print \"Footer: \" + f.GetControl(\"lblFooter\").Text\n"
                                                "End If\n"
                                                "x = 1 : f.GetControl(\"lblFooter\").Visible = False\n";
    WriterSession usedInLines(uses);
    // The pure assignment goes with its indentation and trailing comment. The condition and the
    // Print line only read the control and stay, and so does the last line, which begins with
    // another statement.
    usedInLines.writer.deleteControlCode(*usedInLines.control("lblFooter"));
    EXPECT_EQ(usedInLines.state.content, kStructureWindow +
                                             "If f.GetControl(\"lblFooter\").Text <> \"\" Then\n"
                                             "    Print \"Footer: \" + f.GetControl(\"lblFooter\").Text\n"
                                             "End If\n"
                                             "x = 1 : f.GetControl(\"lblFooter\").Visible = False\n");

    // A handler called elsewhere stays; a statement sharing the line stays.
    WriterSession used(kStructureWindow +
                       "f.AddButton(\"b\", 1, 2, {\"OnClick\": Go}) : x = 1\nGo(Nil, Nil)\n"
                       "Function Go(sender As Object, event As Object)\nEnd Function\n");
    // The call Go(Nil, Nil) counts as a use of its own, so the function stays although no control
    // names it any longer.
    used.writer.deleteControlCode(*used.control("b"));
    EXPECT_EQ(used.state.content,
              kStructureWindow +
                  " : x = 1\nGo(Nil, Nil)\nFunction Go(sender As Object, event As Object)\nEnd Function\n");
}

// A rename has to reach every place that refers to the control and nothing that merely looks like
// it.
TEST(FormStructureWriter, Rename) {
    const std::string source =
        kStructureWindow +
        "f.AddButton(\"button1\", 1, 2, {\"OnClick\": Button1_OnClick, \"OnFocus\": Mine})\n"
        "f.GetControl(\"button1\").Text = \"a\"\n"
        "s = \"f.GetControl(\\\"button1\\\")\"\n"
        "Function Button1_OnClick(sender As Object, event As Object)\nEnd Function\n"
        "Button1_OnClick(Nil, Nil)\n"
        "Var g As Object = Form.Window(\"G\", 1, 2)\ng.GetControl(\"button1\").Text = \"b\"\n";
    WriterSession s(source);
    s.state.selected = s.control("button1");
    // The handler whose name is built from the control's name is renamed in the option, the
    // definition and the direct call. "Mine" doesn't follow that pattern and stays. The text
    // inside the string literal and the control of the same name in window g are left alone.
    s.writer.renameControlCode(*s.control("button1"), "btnSave");
    EXPECT_EQ(s.state.content,
              kStructureWindow +
                  "f.AddButton(\"btnSave\", 1, 2, {\"OnClick\": BtnSave_OnClick, \"OnFocus\": Mine})\n"
                  "f.GetControl(\"btnSave\").Text = \"a\"\n"
                  "s = \"f.GetControl(\\\"button1\\\")\"\n"
                  "Function BtnSave_OnClick(sender As Object, event As Object)\nEnd Function\n"
                  "BtnSave_OnClick(Nil, Nil)\n"
                  "Var g As Object = Form.Window(\"G\", 1, 2)\ng.GetControl(\"button1\").Text = \"b\"\n");
    // The selection must survive although the name it was known by is gone from the code after the
    // read-back.
    ASSERT_TRUE(s.state.selected);
    EXPECT_EQ(s.state.selected->name, "btnSave");
    EXPECT_EQ(s.state.selected->eventHandlers.at("OnFocus"), "Mine");

    WriterSession clash(kStructureWindow + "f.AddLabel(\"a\", 1, 2)\nf.AddLabel(\"b\", 1, 2)\n");
    // A name already used in the window and an empty name are both refused before anything is
    // written.
    clash.writer.renameControlCode(*clash.control("a"), "b");
    clash.writer.renameControlCode(*clash.control("a"), "");
    EXPECT_EQ(clash.state.applyCount, 0);
}

// Creating a handler takes two edits that have to agree: an entry naming the function and the
// function itself. The cases cover where each goes and what happens when they exist already.
TEST(FormStructureWriter, EventHandlers) {
    // The first letter is raised, a name starting with a digit gets a prefix, and a space becomes
    // an underscore, so the result can be used as a function name.
    EXPECT_EQ(FormCodeWriter::handlerName("button1", "OnClick"), "Button1_OnClick");
    EXPECT_EQ(FormCodeWriter::handlerName("1st", "OnClick"), "Control1st_OnClick");
    EXPECT_EQ(FormCodeWriter::handlerName("my label", "OnClick"), "My_label_OnClick");

    WriterSession s(kStructureWindow + "  f.AddCanvas(\"pad\", 1, 2)\n");
    // The call has no options yet, so a braces block is added to it.
    s.writer.createControlEventHandler(*s.control("pad"), "OnMouseDown");
    EXPECT_EQ(s.state.content, kStructureWindow +
                                   "  f.AddCanvas(\"pad\", 1, 2, {\"OnMouseDown\": Pad_OnMouseDown})\n"
                                   "\nFunction Pad_OnMouseDown(sender As Object, event As Object)\n"
                                   "    // Handle OnMouseDown for pad\n    // Print(event[\"Value\"])\n"
                                   "End Function\n\n");
    EXPECT_EQ(s.state.scrollLine, 4);
    // Again: no second function and no second entry; the editor goes to the handler.
    const std::string once = s.state.content;
    // Cleared so that the 4 below must come from the second call and is not left over from the
    // first.
    s.state.scrollLine.reset();
    s.writer.createControlEventHandler(*s.control("pad"), "OnMouseDown");
    EXPECT_EQ(s.state.content, once);
    EXPECT_EQ(s.state.scrollLine, 4);
    EXPECT_TRUE(s.state.codeEditorShown);

    // The block follows the window's last control line, never between two of them, and its example
    // lines write to a label the window has.
    WriterSession two(kStructureWindow +
                      "f.AddButton(\"ok\", 1, 2)\nf.AddLabel(\"lblStatus\", 1, 30)\nf.Show()\n");
    // The function lands after the label and before f.Show(), although the button's own line is
    // further up.
    two.writer.createControlEventHandler(*two.control("ok"), "OnClick");
    EXPECT_EQ(two.state.content, kStructureWindow +
                                     "f.AddButton(\"ok\", 1, 2, {\"OnClick\": Ok_OnClick})\n"
                                     "f.AddLabel(\"lblStatus\", 1, 30)\n\n"
                                     "Function Ok_OnClick(sender As Object, event As Object)\n"
                                     "    // Fires when the button is clicked\n"
                                     "    // sender[\"Value\"] = button text\n"
                                     "    // Print(sender[\"Value\"])\n"
                                     "    // f.GetControl(\"lblStatus\").Text = \"Button clicked!\"\n"
                                     "End Function\n\nf.Show()\n");

    // A control without an Add call gets one first.
    WriterSession fresh(kStructureWindow);
    // This control is not part of the session's form; the writer takes its kind, name and position
    // from the object to write the call.
    FormControl button(FormControlType::Button, "button1", 40, 60);
    fresh.writer.createControlEventHandler(button, "OnClick");
    auto made = fresh.control("button1");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->eventHandlers.at("OnClick"), "Button1_OnClick");
    EXPECT_NE(fresh.state.content.find("f.AddButton(\"button1\", 40, 60, {\"OnClick\": Button1_OnClick})"),
              std::string::npos);
    EXPECT_EQ(fresh.state.content.find("GetControl"), std::string::npos) << "the window has no label";

    // A window's handler goes where a control's goes: below the window statement and its controls, never
    // above the window statement at the top of the file. A window without a label gets no line naming one.
    WriterSession window("Var mainForm As Object = Form.Window(\"T\", 1, 2)\r\n");
    // The handler's name comes from the window's variable, mainForm, and not from its title. The
    // inserted lines take over the CRLF endings of the source.
    window.writer.createWindowEventHandler("OnLoad");
    EXPECT_EQ(window.state.content,
              "Var mainForm As Object = Form.Window(\"T\", 1, 2)\r\n"
              "mainForm.OnLoad = MainForm_OnLoad\r\n"
              "\r\nFunction MainForm_OnLoad(sender As Object, event As Object)\r\n"
              "    // Fires once when the window is displayed\r\n    // Use this to initialize controls or "
              "load data\r\n"
              "    // Print(\"Window is ready\")\r\n"
              "End Function\r\n\r\n");
    EXPECT_EQ(window.state.form->windowEventHandlers.at("OnLoad"), "MainForm_OnLoad");
    // The window is indented and its last Add call spans two lines, so a search by single lines
    // would split that call.
    WriterSession below(
        "x = 1\n    Var w As Object = Form.Window(\"T\", 1, 2)\n    w.AddLabel(\"lblA\", 1, 2)\n"
        "    w.AddButton(\"ok\", 1, 30, {\n        \"Text\": \"OK\"})\n    w.Show()\n");
    // The assignment goes right below the window statement with the same indentation. The function
    // follows the end of the two-line call, starts at the margin and leaves w.Show() after it.
    below.writer.createWindowEventHandler("OnClose");
    EXPECT_EQ(below.state.content,
              "x = 1\n    Var w As Object = Form.Window(\"T\", 1, 2)\n    w.OnClose = W_OnClose\n"
              "    w.AddLabel(\"lblA\", 1, 2)\n    w.AddButton(\"ok\", 1, 30, {\n        \"Text\": \"OK\"})\n"
              "\nFunction W_OnClose(sender As Object, event As Object)\n"
              "    // Fires when the window is about to close\n    // Use this for cleanup or saving state\n"
              "    // Print(\"Window closing...\")\nEnd Function\n\n    w.Show()\n");

    WriterSession go(kStructureWindow +
                     "Function Button1_OnClickTwice()\nEnd Function\nFunction Button1_OnClick()\n");
    // The name is given in lower case and still matches, because the search ignores case.
    go.writer.goToEventHandler("button1_onclick");
    EXPECT_EQ(go.state.scrollLine, 4); // the function of that name, not the longer one before it
    go.state.scrollLine.reset();
    // With no such function the scroll position stays unset, yet the code editor is still brought
    // up.
    go.writer.goToEventHandler("Nope");
    EXPECT_FALSE(go.state.scrollLine);
    EXPECT_TRUE(go.state.codeEditorShown);
}

} // namespace
} // namespace tolvarine
