// Reading and writing over a small corpus of form programs: unchanged values leave every byte, a new
// value changes only its statement and reads back with the rest of the model as it was.
#include "FormDump.h"
#include "WriterSession.h"
#include "forms/model/FormCodeWriter.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// The programs hold what could mislead a reader: Add calls inside a comment and a string, a byte
// order mark with CRLF and tabs, two windows, a control added through a tab variable, a dictionary
// over several lines, statements joined by a colon, and a last line without a break.
const std::string kCorpus[] = {
    "Var mainForm As Object = Form.Window(\"Main\", 480, 360)\n"
    "mainForm.Resizable = False\n"
    "mainForm.BackgroundColor = Color.FromHex(\"#EEEEEE\")\n"
    "mainForm.AddLabel(\"lblName\", 20, 20, {\"Text\": \"Name:\", \"Width\": 360})\n"
    "mainForm.AddButton(\"btnOK\", 20, 60, {\"Text\": \"OK\", \"OnClick\": BtnOK_OnClick})\n"
    "// mainForm.AddButton(\"ghost\", 1, 1)\n"
    "Print(\"mainForm.AddLabel(\\\"fake\\\", 1, 1)\")\n"
    "mainForm.GetControl(\"lblName\").Text = \"Hello\" // greeting\n"
    "mainForm.Show()\n"
    "\n"
    "Function BtnOK_OnClick(sender As Object, event As Object)\n"
    "    Print(\"clicked\")\n"
    "End Function\n",

    "\xEF\xBB\xBF// Two windows, CRLF, tabs\r\n"
    "Var a As Object = Form.Window(\"First\", 300, 200, \"Dialog\")\r\n"
    "\ta.AddTextField(\"txt\", 10, 10, {\"Placeholder\": \"type \\\"here\\\"\"})\r\n"
    "\ta.AddCheckBox(\"chk\", 10, 40, {\"Checked\": True})\r\n"
    "\ta.Opacity = 0.85\r\n"
    "Var b As Object = Form.Window(\"Second\", 640, 480)\r\n"
    "\tVar tabs As Object = b.AddTabControl(\"tc\", 0, 0, {\"Tabs\": [\"One\", \"Two\"]})\r\n"
    "\ttabs.AddButton(\"inTab\", 5, 5, {\"Tab\": 1, \"Text\": \"In\"})\r\n"
    "\tb.AddSlider(\"sl\", 10, 300, {\"Min\": 0, \"Max\": 10, \"Value\": 5})\r\n"
    "\tb.AddRectangle(\"r\", 1, 2, {\"FillColor\": Color.Red, \"Shadow\": {\"Blur\": 4, \"Color\": "
    "Color.Blue}})\r\n",

    "Var f As Object = Form.Window(Title, 400, 300)\n"
    "f.AddListBox(\"lst\", 1, 2, {\n"
    "    \"Items\": [\"a]\", \"b\"],\n"
    "    \"Width\": 150\n"
    "}) : f.AddLabel(\"l2\", 3, 4)\n"
    "Var lbl As Object = f.AddLabel(\"l3\", 5, 6)\n"
    "lbl.Text = \"via variable\"\n"
    "f.AddTable(\"t\", 0, 0, {\"Data\": [[\"x\", \"y\"], [\"z\"]], \"Tabs\": [\"p\"]})",
};

// The span counts bytes of the old text. What precedes it is compared from the front and what
// follows it from the back, so the statement may grow or shrink: with 100 bytes and a span of 10
// at offset 40, a new text of 93 bytes must match in its first 40 and last 50.
bool changedOnlyWithin(const std::string& before, const std::string& after, SourceSpan span) {
    // Sizes are unsigned, so this is tested as a sum; past it, front and tail fit into the new
    // text without overlapping and the subtraction below cannot wrap.
    if (after.size() + span.length < before.size()) return false;
    const std::size_t tail = before.size() - span.end();
    return after.compare(0, span.offset, before, 0, span.offset) == 0 &&
           after.compare(after.size() - tail, tail, before, span.end(), tail) == 0;
}

std::string dumpWithout(const FormDefinition& form, std::string_view controlName) {
    std::string out;
    for (const auto& c : form.controls)
        if (c->name != controlName) out += dumpControl(*c) + "\n";
    return out;
}

TEST(FormCodeRoundTrip, UnchangedValuesKeepEveryByte) {
    for (const std::string& source : kCorpus) {
        const auto forms = FormCodeReader::parseForms(source);
        ASSERT_FALSE(forms.empty());
        for (std::size_t i = 0; i < forms.size(); ++i) {
            WriterSession s(source, std::int64_t(i));
            auto form = s.state.form;
            s.writer.updateFormSize(std::int64_t(form->formWidth), std::int64_t(form->formHeight));
            s.writer.updateFormWindowType(form->windowType);
            // Properties without a recorded statement are not written, since setFormBoolProperty
            // can insert a line for them.
            for (const auto& [property, line] : form->windowPropertyLines) {
                if (property == "Resizable") s.writer.setFormBoolProperty(property, form->resizable);
                if (property == "BackgroundColor")
                    s.writer.setFormBackgroundColor(property, form->backgroundColor);
            }
            for (const auto& c : form->controls) {
                s.writer.updateControlPosition(*c, std::int64_t(c->x), std::int64_t(c->y));
                // A control with property statements is left out: lblName reads as "Hello" from
                // its GetControl statement while its Add call says "Name:", so writing the read
                // text into the call would change it.
                if (source.find("\"Text\": ") != std::string::npos && c->propertyLines.empty())
                    if (c->name == "lblName" || c->name == "btnOK" || c->name == "inTab")
                        s.writer.updateControlText(*c, c->text);
                // The hint contains quotes, so it must be escaped again exactly as the source has
                // it.
                if (c->name == "txt") s.writer.setControlStringProperty(*c, "Placeholder", c->placeholder);
                if (c->name == "lst") s.writer.updateControlItems(*c, c->items);
                if (c->name == "lst") s.writer.updateControlWidth(*c, std::int64_t(c->width));
                if (c->name == "lbl" || c->name == "lblName")
                    for (const auto& [property, line] : c->propertyLines)
                        s.writer.setControlLineString(*c, property, c->text);
            }
            EXPECT_EQ(s.state.content, source);
            // Equal text would also result from applying an identical copy; the count rules that
            // out.
            EXPECT_EQ(s.state.applyCount, 0) << "window " << i;
        }
    }
}

TEST(FormCodeRoundTrip, NewValuesChangeOnlyTheirStatement) {
    // Holds what could end the string, the dictionary or the call early, a backslash and a line
    // break that need escaping, and "$1", which a pattern replacement would expand.
    const std::string awkward = "a \"quoted\" }) back\\slash\nline $1";
    for (const std::string& source : kCorpus) {
        const auto forms = FormCodeReader::parseForms(source);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            for (const auto& original : forms[i]->controls) {
                const std::string name = original->name;
                WriterSession s(source, std::int64_t(i));
                auto control = s.state.form->control(name);
                // Taken before the first edit and valid for the source alone, which is why both
                // checks below compare with the source and not with the text between the two
                // writes.
                const SourceSpan span = *control->sourceSpan;
                // The two steps differ, so swapped coordinates would show: lblName goes from 20,
                // 20 to 27, 23.
                s.writer.updateControlPosition(*control, std::int64_t(control->x) + 7,
                                               std::int64_t(control->y) + 3);
                EXPECT_TRUE(changedOnlyWithin(source, s.state.content, span)) << name;
                // The control is looked up again because the first write had the forms reread; the
                // old one still carries the spans of the earlier text.
                s.writer.updateControlText(*s.state.form->control(name), awkward);
                EXPECT_TRUE(changedOnlyWithin(source, s.state.content, span)) << name;

                // Read back: the control has its new values, everything else is as it was.
                const auto reread = FormCodeReader::parseForms(s.state.content);
                ASSERT_EQ(reread.size(), forms.size()) << name;
                auto now = reread[i]->control(name);
                ASSERT_TRUE(now) << name << "\n" << s.state.content;
                EXPECT_EQ(now->x, original->x + 7);
                EXPECT_EQ(now->y, original->y + 3);
                // A Text statement runs after the Add call and wins over its entry, so such a
                // control still reads the statement's value.
                if (original->propertyLines.count("Text") == 0) {
                    EXPECT_EQ(now->text, awkward) << name;
                }
                // The dumps include line numbers, so a line break written unescaped into the text
                // would show here as controls moved down.
                EXPECT_EQ(dumpWithout(*reread[i], name), dumpWithout(*forms[i], name)) << name;
                FormControl expected = *original;
                expected.x = now->x;
                expected.y = now->y;
                expected.text = now->text;
                expected.imagePath = now->imagePath;
                // Cutting at the first space from index 12 drops type and name, and with short
                // names the position too: "Button btnOK @27,63" is compared from " @27,63",
                // "Rectangle r @8,5" from behind the position. The position was checked above.
                EXPECT_EQ(dumpControl(*now).substr(dumpControl(*now).find(' ', 12)),
                          dumpControl(expected).substr(dumpControl(expected).find(' ', 12)))
                    << name;
                for (std::size_t j = 0; j < forms.size(); ++j)
                    if (j != i) {
                        EXPECT_EQ(dumpForm(*reread[j]), dumpForm(*forms[j]));
                    }
            }
        }
    }
}

TEST(FormCodeRoundTrip, WindowEditsReadBack) {
    for (const std::string& source : kCorpus) {
        const auto forms = FormCodeReader::parseForms(source);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            WriterSession s(source, std::int64_t(i));
            s.writer.updateFormSize(123, 456);
            // Window "First" already has an Opacity statement, which is replaced; elsewhere these
            // writes insert lines.
            s.writer.setFormBoolProperty("Movable", false);
            s.writer.setFormNumberProperty("Opacity", 0.5);
            const auto reread = FormCodeReader::parseForms(s.state.content);
            ASSERT_EQ(reread.size(), forms.size());
            EXPECT_EQ(reread[i]->formWidth, 123);
            EXPECT_EQ(reread[i]->formHeight, 456);
            EXPECT_FALSE(reread[i]->movable);
            EXPECT_EQ(reread[i]->opacity, 0.5);
            std::string before, after;
            // Inserted lines move the controls down, so the dumps are cut before the line number
            // and compare type, name, position and size.
            for (const auto& c : forms[i]->controls)
                before += dumpControl(*c).substr(0, dumpControl(*c).find(" L")) + "\n";
            for (const auto& c : reread[i]->controls)
                after += dumpControl(*c).substr(0, dumpControl(*c).find(" L")) + "\n";
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
} // namespace tolvarine
