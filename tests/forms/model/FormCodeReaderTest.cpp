/*
 * Runs small programs through FormCodeReader and compares the forms it finds with an expected
 * text. Whole sources go through expectReads, which dumps the forms with their controls; control
 * statements go through controlsOf, which puts a fixed window line before them and dumps the
 * controls of the first form. In the dumps, L and a number is the line where a window or control
 * statement starts, and Name@L and a number is the line of the property statement that counted.
 * Adding or removing a line inside a source therefore changes the expected text too. The last
 * tests call the reader's error line, bracket, colour, type and table functions directly.
 */
#include "FormDump.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// One row of a table: name labels a failure, source is a whole program and model its complete
// dump. Forms and controls are separated by line breaks, with controls indented by two spaces; an
// empty model says that no form may be found.
struct ReadCase {
    std::string_view name;
    std::string_view source;
    std::string_view model;
};

// Takes a pair of pointers so that tables of different lengths can share it; end is one past the
// last case. EXPECT_EQ lets the remaining cases run after a mismatch, and the message carries the
// name and source because the line number is the same for all of them.
void expectReads(const ReadCase* begin, const ReadCase* end) {
    for (const ReadCase* c = begin; c != end; ++c)
        EXPECT_EQ(dumpForms(c->source), c->model) << c->name << "\n" << c->source;
}

// A window is read from a Var declaration with As Object and a Form.Window call whose title is
// plain text or a bare word and whose sizes are written as digits. Keywords match in either case,
// but the window type does not: "Dialog" is kept and "dialog" is dropped, with the window still
// read.
TEST(FormCodeReader, WindowStatements) {
    const ReadCase cases[] = {
        {"none", "Print(1)\nVar w = Form.Window(\"A\", 1, 2)\n", ""},
        {"plain", "Var f As Object = Form.Window(\"Hello\", 400, 300)", "form f \"Hello\" 400x300 L1"},
        {"bare title, type, lower case", "\n var  F as object=form.window( Title ,640,480 , \"Dialog\")",
         "form F \"Title\" 640x480 L2 type=Dialog"},
        {"type case counts", "Var f As Object = Form.Window(\"T\", 1, 2, \"dialog\")", "form f \"T\" 1x2 L1"},
        {"interpolated title is none", "Var f As Object = Form.Window($\"T{x}\", 1, 2)", ""},
        {"variable size is none", "Var f As Object = Form.Window(\"T\", w, 2)", ""},
        {"huge numbers fall back", "Var f As Object = Form.Window(\"T\", 99999999999999999999, 2)",
         "form f \"T\" 400x2 L1"},
        {"escaped title", "Var f As Object = Form.Window(\"Say \\\"hi\\\"\", 1, 2)",
         "form f \"Say \"hi\"\" 1x2 L1"},
        {"in a comment or string, none",
         "// Var f As Object = Form.Window(\"T\", 1, 2)\n"
         "x = \"Var g As Object = Form.Window(\\\"T\\\", 1, 2)\"",
         ""},
        {"inside a function", "Function Make()\n  Var f As Object = Form.Window(\"T\", 1, 2)\nEnd Function",
         "form f \"T\" 1x2 L2"},
        {"CRLF and BOM lines", "\xEF\xBB\xBFx = 1\r\n\r\nVar f As Object = Form.Window(\"T\", 1, 2)\r\n",
         "form f \"T\" 1x2 L3"},
        {"one that does not read, then one whose head runs over lines",
         "x = Form.Window(\"T\", w, 2)\nVar g As Object =\n  FORM.window(\"U\", 3, 4)", "form g \"U\" 3x4 L2"},
        {"after a word in another script", "\xC3\xA9t\xC3\xA9 = 1 : Var g As Object = Form.Window(\"U\", 3, 4)",
         "form g \"U\" 3x4 L1"},
    };
    expectReads(std::begin(cases), std::end(cases));
}

TEST(FormCodeReader, WindowPropertiesAndExtents) {
    const ReadCase cases[] = {
        // A property set twice runs with the later value, so the later statement is the one read.
        {"flags, colours, opacity, handlers",
         "Var f As Object = Form.Window(\"T\", 1, 2)\n"
         "f.Resizable = false\nf.ALWAYSONTOP = True\nf.Resizable = True\n"
         "f.BackgroundColor = Color.FromHex(\"#abcdef\")\nf.Opacity = 0.5\n"
         "f.OnLoad = Start\nf.onclose = Bye\nf.OnLoad = Other\n",
         "form f \"T\" 1x2 L1 alwaysOnTop=true background=#abcdef opacity=0.5 OnClose->Bye "
         "OnLoad->Other AlwaysOnTop@L3 BackgroundColor@L5 OnClose@L8 OnLoad@L9 Opacity@L6 Resizable@L4"},
        {"the later background and opacity count, an unread later colour too",
         "Var f As Object = Form.Window(\"T\", 1, 2)\n"
         "f.BackgroundColor = Color.White\nf.Opacity = 0.5\nf.BackgroundColor = Color.FromHex(\"#FFFF00\")\n"
         "f.Opacity = 0.25\n"
         "Var g As Object = Form.Window(\"U\", 1, 2)\n"
         "g.BackgroundColor = Color.Red\ng.BackgroundColor = Color.RGB(1, 2, 3)\n",
         "form f \"T\" 1x2 L1 background=#FFFF00 opacity=0.25 BackgroundColor@L4 Opacity@L5\n"
         "form g \"U\" 1x2 L6 BackgroundColor@L8"},
        {"colour names, Color.RGB",
         "Var f As Object = Form.Window(\"T\", 1, 2)\nf.BackgroundColor = Color.Grey",
         "form f \"T\" 1x2 L1 background=#808080 BackgroundColor@L2"},
        {"unread colour still records its line",
         "Var f As Object = Form.Window(\"T\", 1, 2)\nf.BackgroundColor = Color.RGB(1, 2, 3)\nf.Opacity = .5",
         "form f \"T\" 1x2 L1 BackgroundColor@L2"},
        {"another variable ending in the name is not this window",
         "Var f As Object = Form.Window(\"T\", 1, 2)\nmyf.Resizable = False\nmyf.AddLabel(\"l\", 1, 2)",
         "form f \"T\" 1x2 L1"},
        {"a statement in a comment or string is not read",
         "Var f As Object = Form.Window(\"T\", 1, 2)\n// f.Resizable = False\ns = \"f.Movable = False\"\n"
         "// f.AddLabel(\"a\", 1, 2)\nx = 1 // f.AddButton(\"b\", 1, 2)\n",
         "form f \"T\" 1x2 L1"},
        // As the run has it: an Add call on the variable adds to the window it holds, after other windows'
        // statements too, until the variable is declared again.
        {"Add calls count until the variable holds another window",
         "Var f As Object = Form.Window(\"A\", 1, 2)\nf.AddLabel(\"a\", 1, 2)\n"
         "g = Form.Window(\"B\", 1, 2)\nf.AddLabel(\"b\", 1, 2)\n"
         "Var f As Object = Form.Window(\"C\", 3, 4)\nf.AddLabel(\"c\", 1, 2)\n",
         "form f \"A\" 1x2 L1\n  Label a @1,2 200x22 L2\n  Label b @1,2 200x22 L4\n"
         "form f \"C\" 3x4 L5\n  Label c @1,2 200x22 L6"},
        {"an Add call after a second window's lines",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\nwin.AddButton(\"ok\", 1, 2)\n"
         "Var about As Object = Form.Window(\"About\", 200, 100)\nabout.AddLabel(\"info\", 3, 4)\n"
         "Var foot As Object = win.AddLabel(\"lblFooter\", 10, 170, {\"Text\": \"Ready\"})\n"
         "foot.Text = \"Set\"\nwin.Show()\n",
         "form win \"Tips\" 300x200 L1\n  Button ok @1,2 100x32 L2\n"
         "  Label lblFooter @10,170 200x22 L5 text=\"Ready\"\n"
         "form about \"About\" 200x100 L3\n  Label info @3,4 200x22 L4"},
    };
    expectReads(std::begin(cases), std::end(cases));
}

constexpr std::string_view kReaderWindow = "Var f As Object = Form.Window(\"T\", 400, 300)\n";

// Returns the dumped controls of the first form, joined by line breaks with none at the end, so a
// body without a readable control gives an empty string.
std::string controlsOf(std::string_view body) {
    const std::string source = std::string(kReaderWindow) + std::string(body);
    auto forms = FormCodeReader::parseForms(source);
    // Keeps a window that was not read apart from a window without controls, and keeps forms[0]
    // from being taken from an empty list.
    if (forms.empty()) return "<no form>";
    std::string out;
    for (const auto& c : forms[0]->controls)
        out += (out.empty() ? "" : "\n") + dumpControl(*c);
    return out;
}

// Option names match in either case, and an entry of the wrong kind is passed over without losing
// the others: "Height": "30" is a text, so the label keeps its height of 22 while WIDTH gives 120.
// What an option sets depends on the control: Style becomes buttonStyle, toolbarStyle,
// datePickerStyle or formStyle. A handler has to be a bare name, so "OnBlur": "x" binds nothing.
TEST(FormCodeReader, AddCallsAndOptions) {
    // These rows have no name; the body itself is printed when a case fails.
    struct Case {
        std::string_view body;
        std::string_view controls;
    };
    // Some sizes are worked out: a circle with Radius 20 is 2 * 20 = 40 high, while its explicit
    // Width of 10 wins over the radius, and a line from x 1 to ToX 50 is 49 wide. Of two Items
    // entries the first counts, and an empty text in the list stays, giving A||B]. Numbers in
    // Items give no items. A Shadow entry switches the shadow on even when its dictionary is
    // empty. A toolbar item without a Name is called item, and a Tab of 1.5 is dropped because it
    // is not whole.
    const Case cases[] = {
        {"f.AddButton(\"ok\", 10, 20)", "Button ok @10,20 100x32 L2"},
        {"f.addimageview(\"pic\", 1, 2)\nf.AddLabel(\"l\", -1, 2)\nf.AddLabel(\"l\", 1, 2, 3)",
         "Canvas pic @1,2 100x100 L2"},
        {"f.AddLabel(\"l\", 99999999999999999999, 2)", "Label l @0,2 200x22 L2"},
        {"f.AddLabel(\"l\", 1, 2, {\"WIDTH\": 120, \"Height\": \"30\", \"Text\": \"a \\\"b\\\" })\",\n"
         "  \"FontBold\": true, \"Enabled\": False, \"Visible\": FALSE, \"ForegroundColor\": Color.Red})",
         "Label l @1,2 120x22 L2 text=\"a \"b\" })\" fontBold=true enabled=false visible=false"},
        {"f.AddButton(\"b\", 1, 2, {\"Style\": \"Primary\", \"Selected\": True, \"OnClick\": Go, "
         "\"onDoubleClick\": Twice, \"onfocus\": F, \"OnBlur\": \"x\"})",
         "Button b @1,2 100x32 L2 buttonStyle=\"Primary\" buttonSelected=true OnClick->Go "
         "OnDoubleClick->Twice "
         "Onfocus->F"},
        {"f.AddLabel(\"l\", 1, 2, {\"Style\": \"primary\", \"Image\": \"a.png\", \"Pin\": \"Right\"})",
         "Label l @1,2 200x22 L2 text=\"a.png\" imagePath=\"a.png\" formStyle=\"primary\" pin=\"Right\""},
        {"f.AddCircle(\"c\", 1, 2, {\"Radius\": 20, \"Width\": 10, \"FillColor\": "
         "Color.FromHex(\"#112233\"), "
         "\"BorderColor\": Color.Nope, \"BorderWidth\": 3, \"CornerRadius\": 8})",
         "Circle c @1,2 10x40 L2 fillColor=\"#112233\" strokeWidth=3 cornerRadius=8 radius=20"},
        {"f.AddLine(\"ln\", 1, 2, {\"ToX\": 50, \"ToY\": 60.5, \"LineWidth\": 4, \"Color\": Color.Blue})",
         "Line ln @1,2 49x4 L2 lineColor=\"#0000FF\" toX=50 toY=60.5 lineWidth=4"},
        {"f.AddCheckBox(\"c\", 1, 2, {\"Checked\": True})\nf.GetControl(\"c\").Checked = False",
         "CheckBox c @1,2 200x22 L2 Checked@L3"},
        {"f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"A\", \"\", \"B]\"], \"Items\": [\"Z\"]})\n"
         "f.AddListBox(\"n\", 1, 2, {\"Items\": [1, 2]})",
         "ComboBox c @1,2 200x28 L2 items=A||B]\nListBox n @1,2 200x120 L3"},
        {"f.AddTable(\"t\", 1, 2, {\"Data\": [[\"a\", \"b\"], [\"c\"]], \"Tabs\": [\"x\"], \"HasHeaders\": "
         "False})",
         "Table t @1,2 300x200 L2 tableHasHeaders=false tabs=x data=[a,b][c]"},
        {"f.AddRectangle(\"r\", 1, 2, {\"Shadow\": {\"Blur\": 4, \"OffsetY\": 2, \"Color\": Color.Red, "
         "\"Opacity\": 0.5}, \"Gradient\": {\"From\": Color.FromHex(\"#4488FF\"), \"To\": Color.White, "
         "\"Direction\": \"Horizontal\"}})",
         "Rectangle r @1,2 120x80 L2 shadowColor=\"#FF0000\" gradientFrom=\"#4488FF\" gradientTo=\"#FFFFFF\" "
         "gradientDirection=\"Horizontal\" shadowBlur=4 shadowOffsetY=2 shadowEnabled=true "
         "gradientEnabled=true"},
        {"f.AddToolbar(\"tb\", 0, 0, {\"Style\": \"expanded\", \"Items\": [{\"Name\": \"New\"}, "
         "\"Separator\", "
         "{\"Label\": \"Open\", \"Icon\": \"folder\"}, \"flexiblespace\"]})",
         "Toolbar tb @0,0 400x38 L2 toolbarStyle=\"expanded\" item(New,,,button,) "
         "item(separator,,,separator,) "
         "item(item,Open,folder,button,) item(flexibleSpace,,,flexibleSpace,)"},
        {"f.AddTabControl(\"tc\", 1, 2, {\"Position\": \"Bottom\", \"SelectedTab\": 1, \"Tab\": 1.5})\n"
         "f.AddDatePicker(\"d\", 1, 2, {\"Mode\": \"Time\", \"Style\": \"Calendar\", \"Position\": \"X\"})",
         "TabControl tc @1,2 350x250 L2 tabPosition=\"Bottom\" selectedTab=1\n"
         "DatePicker d @1,2 160x28 L3 datePickerMode=\"Time\" datePickerStyle=\"Calendar\""},
        {"f.AddLabel(\"l\", 1, 2, {\n  \"Text\": \"a\",\n  \"Shadow\": {}\n})",
         "Label l @1,2 200x22 L2 text=\"a\" shadowEnabled=true"},
    };
    // The loop goes on after a mismatch, so one run shows all the bodies that read differently.
    for (const Case& c : cases)
        EXPECT_EQ(controlsOf(c.body), c.controls) << c.body;
}

// A scale's value and ends and a shadow's offsets take a sign; positions, sizes, strokes, tabs and blur do not.
TEST(FormCodeReader, SignedEntries) {
    struct Case {
        std::string_view body;
        std::string_view controls;
    };
    // A refused entry leaves the control's default and does not stop the rest: Width -5 leaves
    // 120, while Height 9 beside it is taken, giving 120x9. The sign has to stand directly before
    // the digits and only once, so "- 5" and "--1" set nothing.
    const Case cases[] = {
        {"f.AddSlider(\"s\", 1, 2, {\"Value\": -5, \"MIN\": -10.5, \"Max\": -1})",
         "Slider s @1,2 200x22 L2 value=-5 minValue=-10.5 maxValue=-1"},
        {"f.AddRectangle(\"r\", 1, 2, {\"Width\": -5, \"Height\": 9, \"BorderWidth\": -1, \"CornerRadius\": -2, "
         "\"FontSize\": -3, \"Opacity\": -1, \"Tab\": -1})",
         "Rectangle r @1,2 120x9 L2"},
        {"f.AddRectangle(\"r\", 1, 2, {\"Shadow\": {\"Blur\": -3, \"OffsetX\": -2, \"OffsetY\": -0.5}})",
         "Rectangle r @1,2 120x80 L2 shadowOffsetX=-2 shadowOffsetY=-0.5 shadowEnabled=true"},
        {"f.AddSlider(\"s\", 1, 2, {\"Value\": - 5, \"Min\": --1})", "Slider s @1,2 200x22 L2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlsOf(c.body), c.controls) << c.body;
}

// Braces inside quoted text must not end or open a dictionary, and a dictionary that is never
// closed gives no item.
TEST(FormCodeReader, ToolbarItemDictionariesEndAtTheirOwnBrace) {
    // The argument is the inside of an Items list, without its outer brackets. The label "x } y"
    // stays whole, and the label "{" does not swallow what follows it. A dictionary named
    // Separator is still a button; the bare text "separator" is what makes a separator. The last
    // dictionary, c, has no closing brace and is missing from the result.
    const auto items = FormCodeReader::parseToolbarItems(
        R"({"Name": "a", "Label": "x } y"}, {"Name": "Separator", "Icon": "FlexibleSpace"}, "separator", )"
        R"({"Name": "b", "Label": "{"}, {"Name": "c")");
    // The fields are joined by slashes so that one comparison covers number, order and content of
    // the items; empty fields show as neighbouring slashes.
    std::string out;
    for (const ToolbarItemDef& item : items)
        out += item.name + "/" + item.label + "/" + item.icon + "/" + item.type + " ";
    EXPECT_EQ(out, "a/x } y//button Separator//FlexibleSpace/button separator///separator b/{//button ");
}

// Covers controls added through a variable that holds a tab control, and property statements that
// reach a control through its variable, its own name or GetControl.
TEST(FormCodeReader, TabChildrenAndAssignments) {
    struct Case {
        std::string_view body;
        std::string_view controls;
    };
    const Case cases[] = {
        {"Var tabs As Object = f.AddTabControl(\"tc\", 0, 0)\ntabs.AddCheckBox(\"c\", 1, 2, {\"Tab\": 1})\n"
         "tabs.AddDatePicker(\"d\", 1, 2)\nVar g As Object = f.AddGroupBox(\"g\", 0, 0)\ng.AddLabel(\"x\", "
         "1, 2)",
         "TabControl tc @0,0 350x250 L2\nGroupBox g @0,0 200x150 L5\nCheckBox c @1,2 140x22 L3 "
         "tabParent=\"tc\" "
         "tabIndex=1"},
        {"f.AddTabControl(\"tc\", 0, 0)\ntabs.AddLabel(\"x\", 1, 2)", "TabControl tc @0,0 350x250 L2"},
        {"Var a As Object = f.AddLabel(\"l1\", 1, 2)\nVar b As Object = f.AddLabel(\"l2\", 1, 2)\n"
         "a.Text = \"one\"\nb.Text = two // note\nf.GetControl(\"L1\").Width = 50\nl2.Width = wide\n"
         "f.GetControl(\"l2\").enabled = no\nl1.Visible = False\nf.GetControl(\"l1\").Checked = maybe",
         "Label l1 @1,2 50x22 L2 text=\"one\" visible=false Text@L4 Visible@L9 Width@L6\n"
         "Label l2 @1,2 200x22 L3"},
        {"f.AddLabel(\"l\", 1, 2)\r\nf.GetControl(\"l\").Enabled = False\r\nf.GetControl(\"l\").Width = "
         "5\r\n",
         "Label l @1,2 5x22 L2 enabled=false Enabled@L3 Width@L4"},
        {"f.AddLabel(\"l\", 1, 2)\nf.AddLabel(\"l\", 3, 4)\nl.Text = $\"n={n}\"",
         "Label l @1,2 200x22 L2\nLabel l @3,4 200x22 L3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlsOf(c.body), c.controls) << c.body;
}

// Only a literal is a designed value: a value worked out at run time leaves the Add call's own value shown
// and no line recorded, so the inspector writes the Add call, which the canvas then shows.
TEST(FormCodeReader, AssignmentsOfExpressionsAreNoDesignedValues) {
    struct Case {
        std::string_view statement;
        std::string_view controls;
    };
    const std::string_view add = "f.AddCheckBox(\"c\", 1, 2, {\"Text\": \"Add\"})\n";
    // The rows up to the literals expect the control exactly as the Add call made it, with no @L3.
    // It is not enough that a value begins with a literal: "a" + name and 5 * 10 are refused as a
    // whole. In the accepted rows a comment, a colon with another statement or a trailing space
    // may follow, and the colon inside "a:b" is part of the text. Checked = true is stored as
    // value=1.
    const Case cases[] = {
        {"f.GetControl(\"c\").Text = $\"Tip: {val} %\"", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Text = \"a\" + name", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Text = name + \"a\"", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Text = \"a\".ToUpper()", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Text = other.Text", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Width = 5 * 10", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Height = h", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").FontSize = size + 1", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Checked = x > 1", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Enabled = Not busy", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Visible = True And shown", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Value = slider.Value", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        {"f.GetControl(\"c\").Placeholder = hint", "CheckBox c @1,2 200x22 L2 text=\"Add\""},
        // Literals, with what may follow a statement.
        {"f.GetControl(\"c\").Text = \"Tip: {val}\" // note", "CheckBox c @1,2 200x22 L2 text=\"Tip: {val}\" Text@L3"},
        {"f.GetControl(\"c\").Text = \"a:b\" : x = 1", "CheckBox c @1,2 200x22 L2 text=\"a:b\" Text@L3"},
        {"f.GetControl(\"c\").Width = 75 ", "CheckBox c @1,2 75x22 L2 text=\"Add\" Width@L3"},
        {"f.GetControl(\"c\").Checked = true", "CheckBox c @1,2 200x22 L2 text=\"Add\" value=1 Checked@L3"},
    };
    // string_view has no + of its own for joining, so both parts are made into strings first.
    for (const Case& c : cases)
        EXPECT_EQ(controlsOf(std::string(add) + std::string(c.statement)), c.controls) << c.statement;
}

// Statements in a Function or Sub run only when it is called, after the window opened: the window is
// designed by the statements that run as it is built, the last of them counting.
TEST(FormCodeReader, StatementsInBodiesAreNoDesignedValues) {
    const ReadCase cases[] = {
        {"window properties and handlers in a handler",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
         "win.BackgroundColor = Color.FromHex(\"#FFFFFF\")\nwin.Resizable = True\n"
         "win.AddLabel(\"lblFooter\", 10, 170, {\"Text\": \"Ready\"})\nwin.Show()\n"
         "Function BtnCalc_OnClick(sender As Object, event As Object)\n"
         "    win.BackgroundColor = Color.FromHex(\"#000000\")\n    win.Resizable = False\n"
         "    win.OnLoad = Later\n    win.Opacity = 0.5\n"
         "    win.GetControl(\"lblFooter\").Text = \"Calculated\"\n    lblFooter.Visible = False\n"
         "End Function\n"
         "Sub Reset\n  win.AlwaysOnTop = True\nEnd Sub\n"
         "Class Keeper\n  Function Go()\n    win.Movable = False\n  End Function\nEnd Class\n",
         "form win \"Tips\" 300x200 L1 background=#FFFFFF BackgroundColor@L2 Resizable@L3\n"
         "  Label lblFooter @10,170 200x22 L4 text=\"Ready\""},
        {"a window made in a function reads that function's own statements",
         "Function ShowAbout()\n  Var about As Object = Form.Window(\"About\", 200, 100)\n"
         "  about.Resizable = False\n  about.AddLabel(\"info\", 3, 4)\n"
         "  about.GetControl(\"info\").Text = \"Hi\"\n  about.Show()\nEnd Function\n"
         "about.Movable = False\n",
         "form about \"About\" 200x100 L2 resizable=false Resizable@L3\n"
         "  Label info @3,4 200x22 L4 text=\"Hi\" Text@L5"},
        {"words that only begin like a declaration, and one in a comment, open no body",
         "Var f As Object = Form.Window(\"T\", 1, 2)\nsubtotal = 1\nfunctional = 2\n"
         "// Function Commented()\nclassy = 3\nf.Resizable = False\n",
         "form f \"T\" 1x2 L1 resizable=false Resizable@L6"},
    };
    expectReads(std::begin(cases), std::end(cases));
}

// The run adds a control of an Add call in a handler when the handler is called, and runs a statement in
// an If, Select, loop or Try only as its condition has it: neither is how the window opens. A line that
// a "_" continues is one statement with the next.
TEST(FormCodeReader, AddCallsInBodiesBlocksAndContinuedLines) {
    const ReadCase cases[] = {
        {"an Add call in a handler is no control; the handler's GetControl is no value",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
         "win.AddButton(\"btnHint\", 10, 10, {\"OnClick\": BtnHint_OnClick})\n"
         "Function BtnHint_OnClick(sender As Object, event As Object)\n"
         "    win.AddLabel(\"lblHint\", 10, 50, {\"Text\": \"Hint\"})\n"
         "    win.GetControl(\"lblHint\").Text = \"More\"\n"
         "End Function\n"
         "win.AddLabel(\"lblLast\", 10, 90)\n",
         "form win \"Tips\" 300x200 L1\n  Button btnHint @10,10 100x32 L2 OnClick->BtnHint_OnClick\n"
         "  Label lblLast @10,90 200x22 L7"},
        {"a window made in a function keeps its own Add calls there, not a nested handler's",
         "Function ShowAbout()\n  Var about As Object = Form.Window(\"About\", 200, 100)\n"
         "  about.AddLabel(\"info\", 3, 4)\n  If wide Then\n    about.AddLabel(\"more\", 3, 40)\n  End If\n"
         "End Function\n",
         "form about \"About\" 200x100 L2\n  Label info @3,4 200x22 L3"},
        {"statements in blocks are no designed values",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
         "win.AddLabel(\"lbl\", 1, 2)\n"
         "If dark Then\n  win.BackgroundColor = Color.FromHex(\"#202020\")\n"
         "ElseIf x Then\n  win.Resizable = False\nElse\n  win.AddLabel(\"lblElse\", 1, 2)\nEnd If\n"
         "If dark Then win.Opacity = 0.5\n"
         "For i = 1 To 3\n  win.GetControl(\"lbl\").Text = \"loop\"\nNext\n"
         "While busy\n  lbl.Width = 5\nEnd While\n"
         "Do\n  win.Movable = False\nLoop Until done\n"
         "Select Case n\n  Case 1\n    win.AddButton(\"b\", 1, 2)\nEnd Select\n"
         "Try\n  win.AlwaysOnTop = True\nCatch e\n  win.AlwaysOnTop = False\nEnd Try\n"
         "win.Minimizable = False\n",
         "form win \"Tips\" 300x200 L1 minimizable=false Minimizable@L29\n  Label lbl @1,2 200x22 L2"},
        {"an If whose Then ends its line before a comment is a block; words that begin like keywords open "
         "none",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
         "If dark Then // the theme\n  win.Resizable = False\nEnd If\n"
         "iffy = 1\nforward = 2\ndone = 3\nwin.Movable = False\n",
         "form win \"Tips\" 300x200 L1 movable=false Movable@L8"},
        {"a line continued with _ is one statement, a name ending in _ continues nothing",
         "Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
         "win.AddLabel(\"lblA\", 10, 20, _\n    {\"Text\": \"A\"})\n"
         "win.AddButton(\"btnB\", _\r\n  10, 60)\n"
         "win.GetControl(\"lblA\").Text = _\n  \"Long\"\n"
         "win.BackgroundColor = _\n  Color.FromHex(\"#112233\")\n"
         "x_ = 1\nwin.AddLabel(\"lblC\", 1, 2)\n"
         "// a comment _\nwin.AddLabel(\"lblD\", 1, 3)\n",
         "form win \"Tips\" 300x200 L1 background=#112233 BackgroundColor@L8\n"
         "  Label lblA @10,20 200x22 L2 text=\"Long\" Text@L6\n  Button btnB @10,60 100x32 L4\n"
         "  Label lblC @1,2 200x22 L11\n  Label lblD @1,3 200x22 L13"},
    };
    expectReads(std::begin(cases), std::end(cases));
}

// A text left open runs its line out: the reader passes over the call that holds it and reads the lines
// after it, and says on which line the file stops reading as a program.
TEST(FormCodeReader, ATextLeftOpenCostsOnlyItsOwnCall) {
    const std::string source = "Var big As Object = Form.Window(\"Big\", 400, 300)\n"
                               "big.AddLabel(\"label1\", 10, 10, {\"Text\": \"Label})\n"
                               "big.AddButton(\"button1\", 10, 40, {\"Text\": \"OK\"})\n"
                               "big.AddLabel(\"label2\", 10, 80, {\"Text\": \"Two\"})\n";
    // label1 is gone, but the two controls after it are complete and keep their true lines, 3 and
    // 4.
    EXPECT_EQ(dumpForms(source), "form big \"Big\" 400x300 L1\n  Button button1 @10,40 100x32 L3 text=\"OK\"\n"
                                 "  Label label2 @10,80 200x22 L4 text=\"Two\"");
    EXPECT_EQ(FormCodeReader::errorLine(source), 2);
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"Var x As Integer = 1\nPrint(\"a \\\"quoted\\\" \\\\\")\n", std::nullopt},
        {"Print(1)\nIf x Then\n  Print(2)\n", 4},
        {"Print($\"open {1}\n)\nPrint(\"\")\n", 1},
        {"x = \"\\\"\n", 1},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(FormCodeReader::errorLine(text), line) << text;
}

// Checks the reader's helper functions by themselves, without a window around the input.
TEST(FormCodeReader, SharedFunctions) {
    // The result is the offset of the closing bracket in UTF-16 units, counted from 0. The inner
    // pair at 4 and 9 raises and lowers the depth, so the outer bracket closes at 13.
    EXPECT_EQ(FormCodeReader::matchingBracketOffset(u"[1, [2, 3], 4] more", u'[', u']'), 13u);
    // The inner bracket is still open when the text ends, so there is no match to give.
    EXPECT_EQ(FormCodeReader::matchingBracketOffset(u"[1, [2", u'[', u']'), std::nullopt);
    // Quotes mean nothing to this function: the bracket inside the quoted text at offset 2 counts
    // as the closing one, not the one at 4. Callers have to allow for that when the text can hold
    // brackets.
    EXPECT_EQ(FormCodeReader::matchingBracketOffset(u"[\"]\"]", u'[', u']'), 2u);
    // The names match in either case and the result is in capital hex digits. The values are the
    // language's own and not those of CSS, where green is #008000 and orange #FFA500, so they
    // cannot be swapped for a CSS or Qt colour table.
    const std::pair<std::string_view, std::string_view> colors[] = {
        {"red", "#FF0000"},    {"Green", "#00FF00"},  {"BLUE", "#0000FF"},  {"black", "#000000"},
        {"white", "#FFFFFF"},  {"yellow", "#FFFF00"}, {"orange", "#FF8000"}, {"purple", "#800080"},
        {"cyan", "#00FFFF"},   {"gray", "#808080"},   {"pink", "#FF69B4"},   {"brown", "#8B4513"}};
    for (const auto& [name, hex] : colors)
        EXPECT_EQ(FormCodeReader::colorHexFromName(name), hex) << name;
    // Both spellings, gray and grey, give the same colour.
    EXPECT_EQ(FormCodeReader::colorHexFromName("GREY"), "#808080");
    // An unknown name gives no value instead of a fallback colour, which lets a caller tell it
    // from black.
    EXPECT_EQ(FormCodeReader::colorHexFromName("teal"), std::nullopt);
    // A missing name is accepted and passes through as a missing colour, so a caller can hand on
    // an optional without testing it first.
    EXPECT_EQ(FormCodeReader::colorHexFromName(std::nullopt), std::nullopt);
    // ImageView is another name for the Canvas type, which is why addimageview above is dumped as
    // Canvas.
    EXPECT_EQ(FormCodeReader::controlTypeFromName("imageVIEW"), FormControlType::Canvas);
    EXPECT_EQ(FormCodeReader::controlTypeFromName("Form"), std::nullopt);
    const auto rows = FormCodeReader::parseTableRows("[[\"a\"], [\"b\", \"c\"]], \"X\": [\"d\"]");
    // Given a text that runs on, a later list reads as a row; the reader hands it only the table itself.
    ASSERT_EQ(rows.size(), 3u);
    // Rows may differ in length: the first has one cell and the second has two. This index is
    // reached only after the row count was asserted.
    EXPECT_EQ(rows[1][1], "c");
    // A row has to be a list itself, so a flat list of texts gives no rows rather than a single
    // one.
    EXPECT_TRUE(FormCodeReader::parseTableRows("[\"a\", \"b\"]").empty());
}

} // namespace
} // namespace tolvarine
