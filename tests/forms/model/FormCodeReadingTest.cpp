// The read-back after a designer's write reads only the windows the write can reach: whatever the write,
// the forms equal a whole reading of the new text, field for field, places and lines included.

#include "WriterSession.h"
#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace tolvarine {
namespace {

template <class T> bool same(const T& a, const T& b) {
    return a == b;
}
bool same(const ToolbarItems& a, const ToolbarItems& b) {
    // Identities are new at every reading.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.label == y.label && x.icon == y.icon && x.type == y.type &&
               x.placeholder == y.placeholder;
    });
}
bool same(const ContextMenuItems& a, const ContextMenuItems& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.text == y.text && x.icon == y.icon && x.isSeparator == y.isSeparator;
    });
}

// The first field in which two readings differ, or empty.
std::string difference(const FormControl& a, const FormControl& b) {
#define TOLVARINE_COMPARE(field, type, fallback, copied)                                                     \
    if (!same(a.field, b.field)) return a.name + "." #field;
    TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_COMPARE)
#undef TOLVARINE_COMPARE
    if (a.sourceSpan != b.sourceSpan) return a.name + ".sourceSpan";
    if (a.propertySpans != b.propertySpans) return a.name + ".propertySpans";
    return {};
}

std::string difference(const FormDefinition& a, const FormDefinition& b) {
#define TOLVARINE_COMPARE(field, type, fallback)                                                             \
    if constexpr (!std::is_same_v<type, FormControlList>)                                                    \
        if (!same(a.field, b.field)) return a.name + "." #field;
    TOLVARINE_FORM_DEFINITION_FIELDS(TOLVARINE_COMPARE)
#undef TOLVARINE_COMPARE
    if (a.sourceSpan != b.sourceSpan) return a.name + ".sourceSpan";
    if (a.windowPropertySpans != b.windowPropertySpans) return a.name + ".windowPropertySpans";
    if (a.sourceExtent != b.sourceExtent) return a.name + ".sourceExtent";
    if (a.controls.size() != b.controls.size()) return a.name + ".controls";
    for (std::size_t i = 0; i < a.controls.size(); ++i)
        if (auto d = difference(*a.controls[i], *b.controls[i]); !d.empty()) return a.name + ": " + d;
    return {};
}

std::string difference(const std::vector<std::shared_ptr<FormDefinition>>& a,
                       const std::vector<std::shared_ptr<FormDefinition>>& b) {
    if (a.size() != b.size())
        return "form count " + std::to_string(a.size()) + " != " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (auto d = difference(*a[i], *b[i]); !d.empty()) return d;
    return {};
}

// Windows of every kind of statement the reader takes: options, nested dictionaries, lists, tab pages,
// bindings, property statements through the window and through variables, window properties; between
// them a window kept in no variable, comments and strings that look like statements, an interpolated
// text whose expression runs over lines, and text that is no ASCII.
std::string fixture(int copies, bool crlf) {
    std::string out;
    for (int i = 0; i < copies; ++i) {
        const std::string n = std::to_string(i);
        out += "// Window " + n + ": f" + n + ".AddLabel(\"no\", 1, 2)\n";
        out += "Var f" + n + " As Object = Form.Window(\"Fenêtre " + n + "\", 400, 300)\n";
        out += "f" + n + ".AddLabel(\"title\", 10, 10, {\"Text\": \"Héllo \\\"x\\\"\", \"FontSize\": 14})\n";
        out += "Var ok As Object = f" + n +
               ".AddButton(\"ok\", 10, 80, {\"Text\": \"OK\", \"OnClick\": Ok_OnClick,\n"
               "    \"Shadow\": {\"Blur\": 3, \"Color\": Color.FromHex(\"#112233\")}})\n";
        out += "ok.Enabled = False // off\n";
        out += "f" + n + ".AddComboBox(\"pick\", 10, 120, {\"Items\": [\"a\", \"b]\", \"c\"]})\n";
        out += "Var tabs As Object = f" + n +
               ".AddTabControl(\"tc\", 200, 10, {\"Tabs\": [\"One\", \"Two\"]})\n";
        out += "tabs.AddCheckBox(\"check\", 5, 5, {\"Tab\": 1, \"Text\": \"Yes\"})\n";
        out += "f" + n + ".GetControl(\"title\").Text = \"Window " + n + "\"\n";
        out += "f" + n + ".BackgroundColor = Color.FromHex(\"#EEEEEE\")\n";
        out += "f" + n + ".Resizable = False : f" + n + ".OnLoad = Loaded\n";
        out += "Print $\"count {Len(\n  \"f" + n + ".AddButton(\\\"no\\\", 1, 2)\")}\"\n";
        out += "f" + n + ".Show()\n";
        if (i % 3 == 1)
            out += "Form.Window(\"Loose " + n + "\", 100, 100).Show()\nf" + n + ".Opacity = 0.5\n";
        // A handler's statements, and an Add call on the window before, after this window's statements.
        out += "Function Calc" + n + "(sender As Object, event As Object)\n  f" + n +
               ".BackgroundColor = Color.FromHex(\"#000000\")\n  f" + n + ".GetControl(\"title\").Text = \"Done\"\n";
        out += "End Function\n";
        if (i > 0 && i % 2 == 0)
            out += "Var late As Object = f" + std::to_string(i - 1) + ".AddLabel(\"late\", 5, 5, {\n  \"Text\": \"L\"})\n";
    }
    if (!crlf) return out;
    std::string lines;
    for (char c : out) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

// Small windows without a bracket, so that a text or comment opened in one runs on into the next.
std::string plainFixture(int copies) {
    std::string out;
    for (int i = 0; i < copies; ++i) {
        const std::string n = std::to_string(i);
        out += "Var g" + n + " As Object = Form.Window(\"G" + n + "\", 200, 100)\n";
        out += "g" + n + ".AddButton(\"b\", 1, 2)\nVar b As Object = g" + n + ".AddLabel(\"l\", 3, 4)\n";
        out += "b.Text = \"x\"\ng" + n + ".GetControl(\"b\").Visible = False\ng" + n + ".Movable = False\n";
    }
    return out;
}

// One designer write of a random kind on a random control or window of the session.
void randomWrite(WriterSession& s, std::mt19937& random) {
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // A window chosen as the designer chooses one: the read-back then keeps that index.
    if (s.state.formCount > 0 && pick(4) == 0) {
        s.state.formIndex = pick(int(s.state.formCount));
        s.writer.reparseForms();
    }
    auto form = s.state.form;
    if (!form) return;
    std::shared_ptr<FormControl> control =
        form->controls.empty() ? nullptr : form->controls[std::size_t(pick(int(form->controls.size())))];
    const int kind = pick(control ? 12 : 4);
    switch (kind) {
    case 0:
        s.writer.updateFormTitle("Title " + std::to_string(pick(1000)) + (pick(2) ? "\"q\"" : ""));
        return;
    case 1:
        s.writer.setFormBoolProperty("Movable", pick(2) == 0);
        return;
    case 2: {
        FormControl added(pick(2) ? FormControlType::Label : FormControlType::Button,
                          "added" + std::to_string(pick(100000)), pick(300), pick(300));
        if (pick(3) == 0) {
            added.tabParent = "tc";
            added.tabIndex = pick(2);
        }
        s.writer.insertControlCode(added);
        return;
    }
    case 3:
        s.writer.setFormBackgroundColor("BackgroundColor", pick(2) ? "#102030" : "#FFFFFF");
        return;
    case 4:
    case 5:
        s.writer.updateControlPosition(*control, pick(500), pick(500));
        return;
    case 6:
        s.writer.updateControlGeometry(*control, pick(500), pick(500), 1 + pick(300), 1 + pick(100));
        return;
    case 7:
        s.writer.updateControlText(*control, "Text\n" + std::to_string(pick(100)));
        return;
    case 8:
        s.writer.setControlBoolProperty(*control, "Visible", pick(2) == 0);
        return;
    case 9:
        s.writer.deleteControlCode(*control);
        return;
    case 10:
        s.writer.moveControlCode(*control,
                                 pick(2) ? FormCodeWriter::StackEnd::front : FormCodeWriter::StackEnd::back);
        return;
    default:
        s.writer.setControlNumberProperty(*control, "FontSize", 8 + pick(20));
        return;
    }
}

TEST(FormCodeReading, ReadingBackAfterDesignerWritesGivesWhatAWholeReadingGives) {
    for (const bool crlf : {false, true}) {
        std::mt19937 random(crlf ? 7u : 11u);
        WriterSession s(fixture(12, crlf), 3);
        ASSERT_EQ(s.state.forms.size(), 12u);
        for (int step = 0; step < 200; ++step) {
            randomWrite(s, random);
            const std::string d = difference(s.state.forms, FormCodeReader::parseForms(s.state.content));
            ASSERT_EQ(d, "") << "after write " << step << " of\n" << s.state.content;
        }
    }
}

// Edits of any kind, not only a designer's, in the places that change how the rest of the text reads:
// quotes, comment marks, interpolated texts left open, line breaks, window statements and their variables.
TEST(FormCodeReading, AnyEditGivesWhatAWholeReadingGives) {
    const std::string pieces[] = {"\"",
                                  "//",
                                  "$\"{",
                                  "}",
                                  "\n",
                                  "\r\n",
                                  ":",
                                  " ",
                                  "x",
                                  "Var g As Object = ",
                                  "Form.Window(\"W\", 1, 2)\n",
                                  "f1",
                                  ".AddButton(\"b\", 1, 2)",
                                  "{",
                                  ")",
                                  "\"Text\": \"é\"",
                                  ".Text = 5",
                                  "_\n",
                                  "é",
                                  "Function F()\n",
                                  "End Function\n",
                                  "\nSub S\n",
                                  "End Sub",
                                  "f3"};
    std::mt19937 random(5);
    const std::string starts[] = {fixture(6, false), plainFixture(12)};
    std::string text = starts[0];
    FormCodeReading reading(text);
    for (int step = 0; step < 1500; ++step) {
        // Never let the text drift too far from a program.
        if (step % 300 == 0) text = starts[step / 300 % 2];
        const std::size_t at = random() % (text.size() + 1);
        const std::size_t removed =
            random() % 3 == 0 ? std::min<std::size_t>(random() % 12, text.size() - at) : 0;
        const std::string& piece = pieces[random() % std::size(pieces)];
        text.replace(at, removed, piece);
        reading.update(text);
        const std::string d = difference(reading.forms(), FormCodeReader::parseForms(text));
        ASSERT_EQ(d, "") << "after edit " << step << " at " << at << " (" << removed << " bytes for \"" << piece
                         << "\") of\n"
                         << text;
    }
}

// A write into one window of many reads that window again, not the others; the copies handed out are
// new every time, so the designer's changes to them never reach the kept reading.
TEST(FormCodeReading, AWriteReadsOnlyTheWindowItReaches) {
    WriterSession s(fixture(40, false), 20);
    FormCodeReading reading(s.state.content);
    s.writer.updateControlPosition(*s.control("ok"), 33, 44);
    reading.update(s.state.content);
    EXPECT_EQ(reading.windowsRead(), 1u);

    auto first = reading.forms();
    first[0]->title = "changed";
    first[0]->controls[0]->x = 999;
    const auto second = reading.forms();
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0]->controls[0], second[0]->controls[0]);
    EXPECT_NE(first[0]->id, second[0]->id);
    EXPECT_EQ(difference(second, FormCodeReader::parseForms(s.state.content)), "");

    // The same text again reads nothing.
    reading.update(s.state.content);
    EXPECT_EQ(reading.windowsRead(), 0u);
}

} // namespace
} // namespace tolvarine
