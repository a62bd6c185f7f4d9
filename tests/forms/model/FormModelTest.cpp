/*
 * Checks the form model by itself and together with the reader and the writer. The tests build
 * controls and forms directly or parse short sources, then look at defaults, change notices,
 * generated names, duplication and the matching of controls between two reads of the same text.
 * The matching matters because a read produces new control objects, so a selection has to be
 * carried over to its counterpart. The last test follows that path through the writer and its
 * design state.
 */
#include "forms/model/FormModel.h"

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"
#include "forms/model/FormDesignState.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// What a new control of each kind holds beyond the common defaults.
TEST(FormControl, NewControlsTakeTheirKindsDefaults) {
    // One expected row per kind. Value and fill colour have initializers, but the rows below spell
    // them out so the table reads evenly.
    struct Case {
        FormControlType type;
        double width, height;
        TextList items;
        double value = 0;
        std::string fillColor;
    };
    using T = FormControlType;
    const std::vector<Case> cases = {
        {T::Button, 100, 32, {}, 0, ""},
        {T::Label, 120, 22, {}, 0, ""},
        {T::TextField, 180, 28, {}, 0, ""},
        {T::TextArea, 220, 100, {}, 0, ""},
        {T::CheckBox, 140, 22, {}, 0, ""},
        {T::RadioButton, 140, 22, {}, 0, ""},
        {T::ComboBox, 160, 28, {"Option 1", "Option 2", "Option 3"}, 0, ""},
        {T::ListBox, 180, 120, {"Item 1", "Item 2", "Item 3"}, 0, ""},
        {T::ProgressBar, 180, 20, {}, 50, ""},
        {T::Slider, 180, 22, {}, 50, ""},
        {T::Canvas, 100, 100, {}, 0, ""},
        {T::GroupBox, 200, 150, {}, 0, ""},
        {T::Separator, 200, 2, {}, 0, ""},
        {T::Table, 300, 200, {}, 0, ""},
        {T::DatePicker, 160, 28, {}, 0, ""},
        {T::TabControl, 350, 250, {}, 0, ""},
        {T::Toolbar, 400, 38, {}, 0, ""},
        {T::Rectangle, 120, 80, {}, 0, "#4488FF"},
        {T::Circle, 80, 80, {}, 0, "#4488FF"},
        {T::Line, 150, 2, {}, 0, ""},
    };
    // Ties the table to the enumeration: a kind added without a row stops the test here instead of
    // going unchecked.
    ASSERT_EQ(cases.size(), std::size_t(kFormControlTypeCount));
    for (const Case& c : cases) {
        const FormControl control(c.type, "c", 10, 20);
        const std::string kind(rawValue(c.type));
        // A new control's text is the raw name of its kind, which is also why a label's text is
        // already "Label" in the listener test below.
        EXPECT_EQ(control.text, kind);
        EXPECT_EQ(control.width, c.width) << kind;
        EXPECT_EQ(control.height, c.height) << kind;
        EXPECT_EQ(control.items, c.items) << kind;
        EXPECT_EQ(control.value, c.value) << kind;
        EXPECT_EQ(control.maxValue, 100) << kind;
        EXPECT_EQ(control.fillColor, c.fillColor) << kind;
        // Tab titles, like the maximum of 100 and the shadow colour, are filled in for every kind
        // and not just for the one that shows them.
        EXPECT_EQ(control.tabs, (TextList{"Tab 1", "Tab 2", "Tab 3"})) << kind;
        EXPECT_EQ(control.tabIndex, -1) << kind;
        EXPECT_EQ(control.tabParent, "") << kind;
        EXPECT_EQ(control.shadowColor, "#00000040") << kind;
        EXPECT_EQ(control.tableData.size(), c.type == T::Table ? 3u : 0u) << kind;
        EXPECT_EQ(control.toolbarItems.size(), c.type == T::Toolbar ? 2u : 0u) << kind;
        EXPECT_EQ(control.lineColor, "") << kind; // a new line has no colour: drawn black, shown as none
        EXPECT_FALSE(control.sourceLine) << kind;
    }
    const FormControl line(T::Line, "line1", 10, 20);
    // A line's end point is derived from its start and default width: 10 + 150 = 160, with the y
    // of the start kept, so it begins horizontal.
    EXPECT_EQ(line.toX, 160);
    EXPECT_EQ(line.toY, 20);
    const FormControl table(T::Table, "table1", 0, 0);
    // Index 2 is the last of the three default rows.
    EXPECT_EQ(table.tableData[2], (TextList{"Row 2", "Data"}));
    const FormControl toolbar(T::Toolbar, "toolbar1", 0, 0);
    EXPECT_EQ(toolbar.toolbarItems[1].icon, "gear");
    // Items need distinct ids even when they are created together, as defaults of the same
    // toolbar.
    EXPECT_NE(toolbar.toolbarItems[0].id, toolbar.toolbarItems[1].id);
    EXPECT_EQ(fieldName(FormControlField::dragStartHeight), "dragStartHeight");
    // The last enumerator has the value 67; one more because counting starts at zero and one for
    // the id, which has no enumerator, makes 69. A field added to the enumeration moves this
    // number.
    EXPECT_EQ(int(FormControlField::dragStartHeight) + 2, 69); // with `id`, every field of a control
}

// Listens to both controls and forms and writes the field names into one list, so the order of
// notices can be compared as a whole.
struct Recorder : FormControl::Listener, FormDefinition::Listener {
    std::vector<std::string> heard;
    void formControlChanged(FormControl&, FormControlField field) override {
        heard.emplace_back(fieldName(field));
    }
    void formDefinitionChanged(FormDefinition&, FormDefinitionField field) override {
        heard.emplace_back(fieldName(field));
    }
};

TEST(FormModel, ListenersHearEachRealChangeOnce) {
    FormControl control(FormControlType::Label, "label1", 10, 20);
    Recorder recorder;
    control.addListener(&recorder);
    // Setting a value the field already holds returns false and stays silent, for numbers, strings
    // and lists alike.
    EXPECT_FALSE(control.set<&FormControl::x>(10.0));
    EXPECT_FALSE(control.set<&FormControl::text>("Label"));
    EXPECT_FALSE(control.set<&FormControl::tabs>(TextList{"Tab 1", "Tab 2", "Tab 3"}));
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_TRUE(control.set<&FormControl::x>(11.0));
    EXPECT_TRUE(control.set<&FormControl::formStyle>("Big"));
    // The optional line follows the same rule: going from none to 4 is a change, 4 to 4 is not.
    EXPECT_TRUE(control.set<&FormControl::sourceLine>(OptionalLine(4)));
    EXPECT_FALSE(control.set<&FormControl::sourceLine>(OptionalLine(4)));
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"x", "formStyle", "sourceLine"}));
    EXPECT_EQ(control.x, 11);

    FormDefinition form;
    // The recorder is still attached to the control, so the list is emptied to start the form's
    // part from nothing.
    recorder.heard.clear();
    form.addListener(&recorder);
    EXPECT_FALSE(form.set<&FormDefinition::title>("Tolvarine Form"));
    EXPECT_TRUE(form.set<&FormDefinition::title>("Mine"));
    // Adding a control gives two notices, the counter first and then the control list. The
    // successful removal gives one and the failed removal none, which with the title makes four.
    auto button = form.addControl(FormControlType::Button, 0, 0);
    EXPECT_TRUE(form.removeControl(button->id));
    EXPECT_FALSE(form.removeControl(button->id));
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"title", "controlCounters", "controls", "controls"}));
    control.removeListener(&recorder);
    // This is a real change, from 20 to 1, so the unchanged count shows that the removed listener
    // is no longer called.
    control.set<&FormControl::y>(1.0);
    EXPECT_EQ(recorder.heard.size(), 4u);
}

// Collects names in the order of the control list, so comparisons check order as well as names.
std::vector<std::string> namesOf(const FormDefinition& form) {
    std::vector<std::string> names;
    for (const auto& c : form.controls)
        names.push_back(c->name);
    return names;
}

TEST(FormDefinition, GeneratedNamesCountPerKindAndPassOverNamesInUse) {
    FormDefinition form;
    form.addControl(FormControlType::Button, 0, 0);
    form.addControl(FormControlType::Button, 0, 0);
    form.addControl(FormControlType::Label, 0, 0);
    form.addControl(FormControlType::RadioButton, 0, 0);
    // The stem is the kind's name in lower case without a separator, hence "radiobutton1".
    EXPECT_EQ(namesOf(form), (std::vector<std::string>{"button1", "button2", "label1", "radiobutton1"}));
    EXPECT_EQ(form.controlCounters, (FormControlCounters{{FormControlType::Button, 2},
                                                         {FormControlType::Label, 1},
                                                         {FormControlType::RadioButton, 1}}));

    // A form read from code starts with empty counters, yet never hands out a name the code holds: the
    // comparison ignores case, and names that only look alike ("button01", "button2x") do not count.
    const auto forms = FormCodeReader::parseForms("Var f As Object = Form.Window(\"T\", 300, 200)\n"
                                                  "f.AddButton(\"button1\", 1, 1)\n"
                                                  "f.AddButton(\"BUTTON2\", 1, 1)\n"
                                                  "f.AddButton(\"button4\", 1, 1)\n"
                                                  "f.AddButton(\"button01\", 1, 1)\n"
                                                  "f.AddLabel(\"button2x\", 1, 1)\n");
    ASSERT_EQ(forms.size(), 1u);
    FormDefinition& read = *forms[0];
    // The reader leaves the counters alone, so the next name must come from a look at the names
    // present.
    EXPECT_TRUE(read.controlCounters.empty());
    // Numbers 1 and 2 are taken, the second in capitals, so 3 is handed out. The next call starts
    // after 3, finds 4 taken and gives 5.
    EXPECT_EQ(read.addControl(FormControlType::Button, 0, 0)->name, "button3");
    EXPECT_EQ(read.addControl(FormControlType::Button, 0, 0)->name, "button5");
    // The counter holds the last number handed out, not how many controls were made: two were
    // added here, yet it stands at 5.
    EXPECT_EQ(read.controlCounters.at(FormControlType::Button), 5);
    EXPECT_EQ(read.addControl(FormControlType::TextField, 0, 0)->name, "textfield1");
}

// The copy is a new control of the same kind onto which selected fields are carried over. Fields
// that are not carried keep the kind's defaults, so each one set below is checked either for its
// copied value or for its default.
TEST(FormDefinition, DuplicateCopiesLookAndPlacementButNotContentOrCode) {
    FormDefinition form;
    auto label = form.addControl(FormControlType::Label, 30, 40);
    label->width = 150;
    label->text = "Hello";
    label->fontSize = 20;
    label->fontBold = true;
    label->foregroundColor = "#FF0000";
    label->formStyle = "Big";
    label->tabParent = "tabs1";
    label->tabIndex = 2;
    label->pin = "TopRight";
    label->enabled = false;
    label->eventHandlers = {{"Click", "Label1_Click"}};
    label->sourceLine = 7;
    label->propertyLines = {{"Visible", 9}};
    label->contextMenuItems = {{Uuid::make(), "Copy", "doc", false}};

    auto copy = form.duplicateControl(*label);
    // The copy takes its name from the same counter as a newly added control.
    EXPECT_EQ(copy->name, "label2");
    // The copy is shifted by 20 in both directions, 30 to 50 and 40 to 60, so it doesn't hide the
    // original.
    EXPECT_EQ(copy->x, 50);
    EXPECT_EQ(copy->y, 60);
    EXPECT_NE(copy->id, label->id);
    EXPECT_EQ(copy->width, 150);
    EXPECT_EQ(copy->text, "Hello");
    EXPECT_EQ(copy->fontSize, 20);
    EXPECT_TRUE(copy->fontBold);
    EXPECT_EQ(copy->formStyle, "Big");
    EXPECT_EQ(copy->tabParent, "tabs1");
    EXPECT_EQ(copy->tabIndex, 2);
    EXPECT_EQ(copy->pin, "TopRight");
    EXPECT_EQ(copy->contextMenuItems, label->contextMenuItems);
    // Text colour, enabled state, handlers and source lines are not carried over. Without a source
    // line the copy isn't mistaken for a control that already has its own statement in the code.
    EXPECT_EQ(copy->foregroundColor, "#000000");
    EXPECT_TRUE(copy->enabled);
    EXPECT_TRUE(copy->eventHandlers.empty());
    EXPECT_FALSE(copy->sourceLine);
    EXPECT_TRUE(copy->propertyLines.empty());
    EXPECT_EQ(form.controls.back(), copy);
    EXPECT_EQ(label->name, "label1");

    auto rectangle = form.addControl(FormControlType::Rectangle, 0, 0);
    rectangle->fillColor = "#00FF00";
    // The changed fill is not copied: the duplicate shows the default of its kind. The same holds
    // for the combo box items below.
    EXPECT_EQ(form.duplicateControl(*rectangle)->fillColor, "#4488FF");
    auto combo = form.addControl(FormControlType::ComboBox, 0, 0);
    combo->items = {"x"};
    EXPECT_EQ(form.duplicateControl(*combo)->items, (TextList{"Option 1", "Option 2", "Option 3"}));
    auto toolbar = form.addControl(FormControlType::Toolbar, 0, 0);
    EXPECT_EQ(form.duplicateControl(*toolbar)->toolbarItems, toolbar->toolbarItems); // ids included
    // One label was added and one duplicated, so duplication advances the counter too.
    EXPECT_EQ(form.controlCounters.at(FormControlType::Label), 2);
}

TEST(FormDefinition, ReadBackFindsTheSameControlByNameThenLine) {
    const std::string source = "Var f As Object = Form.Window(\"T\", 300, 200)\n"
                               "f.AddButton(\"ok\", 1, 1)\n"
                               "f.AddButton(\"twin\", 1, 1)\n"
                               "f.AddButton(\"twin\", 5, 5)\n";
    // Two reads of the same text give separate objects, so a match can't rest on pointer identity.
    const auto before = FormCodeReader::parseForms(source);
    const auto after = FormCodeReader::parseForms(source);
    ASSERT_EQ(after[0]->controls.size(), 3u);
    EXPECT_EQ(after[0]->counterpart(*before[0]->controls[2]), after[0]->controls[2]);
    EXPECT_EQ(after[0]->counterpart(*before[0]->controls[1]), after[0]->controls[1]);
    // Moved to another line: found by its name alone.
    FormControl moved(FormControlType::Button, "ok", 0, 0);
    moved.sourceLine = 40;
    EXPECT_EQ(after[0]->counterpart(moved), after[0]->controls[0]);
    moved.name = "gone";
    EXPECT_EQ(after[0]->counterpart(moved), nullptr);

    // The writers' read-back keeps the second of two equal names selected.
    MemoryFormDesignState state;
    state.content = source;
    FormCodeWriter writer(state);
    // The first read fills the form from the content; only after it are there controls to select.
    writer.reparseForms();
    ASSERT_EQ(state.form->controls.size(), 3u);
    state.selected = state.form->controls[2];
    writer.reparseForms();
    ASSERT_TRUE(state.selected);
    // The x of 5 tells the second twin from the first, which stands at 1. The next check makes
    // sure the selection points into the current form and not at an object from the earlier read.
    EXPECT_EQ(state.selected->x, 5);
    EXPECT_EQ(state.selected, state.form->controls[2]);
}

} // namespace
} // namespace tolvarine
