/*
 * Builds designed controls with the defaults of their kind, names them, edits a window's list of
 * controls and works out where tab pages lie. A new control starts with the designer's defaults,
 * which either the absent-option values or the fields carried over from a duplicated control then
 * overwrite. Adding and duplicating both generate a name first, which stores the raised counter,
 * and insert the control afterwards, so listeners hear of the counter before the list.
 */
#include "forms/model/FormModel.h"

#include "forms/model/FormCodeText.h"

#include <charconv>
#include <set>

namespace tolvarine {

namespace {

// Expanded from the same list as the enum, so an enum value is the index of its name; the two
// field tables below rely on this too.
constexpr std::string_view kWindowTypeNames[] = {
#define TOLVARINE_FORM_WINDOW_NAME(kind) #kind,
    TOLVARINE_FORM_WINDOW_TYPES(TOLVARINE_FORM_WINDOW_NAME)
#undef TOLVARINE_FORM_WINDOW_NAME
};

constexpr std::string_view kControlFieldNames[] = {
#define TOLVARINE_FORM_CONTROL_FIELD_NAME(field, type, fallback, copied) #field,
    TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_FORM_CONTROL_FIELD_NAME)
#undef TOLVARINE_FORM_CONTROL_FIELD_NAME
};

constexpr std::string_view kDefinitionFieldNames[] = {
#define TOLVARINE_FORM_DEFINITION_FIELD_NAME(field, type, fallback) #field,
    TOLVARINE_FORM_DEFINITION_FIELDS(TOLVARINE_FORM_DEFINITION_FIELD_NAME)
#undef TOLVARINE_FORM_DEFINITION_FIELD_NAME
};

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
    // pass the comparison.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The number n when `name` reads as `stem` followed by n (no leading zero), letter case aside.
std::optional<std::int64_t> generatedNumber(std::string_view name, std::string_view stem) {
    // Declared outside the branch because `name` may become a view into it and is read until the
    // function ends.
    std::string folded;
    if (!isAscii(name)) {
        // A name with other letters can still fold to the stem's (the Kelvin sign folds to "k").
        folded = foldCase(name);
        name = folded;
    }
    // A name no longer than the stem has no digits, and leaving here keeps `digits` non-empty for
    // front() below.
    if (name.size() <= stem.size()) return std::nullopt;
    for (std::size_t i = 0; i < stem.size(); ++i)
        if (asciiLower(name[i]) != stem[i]) return std::nullopt;
    const std::string_view digits = name.substr(stem.size());
    if (digits.front() == '0') return std::nullopt;
    std::int64_t n = 0;
    // The whole rest must be one number that fits 64 bits: "button12" gives 12, while "button12a"
    // and an overflowing number give nullopt.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

} // namespace

std::string_view rawValue(FormWindowType type) {
    return kWindowTypeNames[std::size_t(type)];
}

std::optional<FormWindowType> formWindowTypeFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kWindowTypeNames); ++i)
        if (kWindowTypeNames[i] == text) return FormWindowType(i);
    return std::nullopt;
}

std::string_view fieldName(FormControlField field) {
    return kControlFieldNames[std::size_t(field)];
}

std::string_view fieldName(FormDefinitionField field) {
    return kDefinitionFieldNames[std::size_t(field)];
}

ToolbarItemDef ToolbarItemDef::make(std::string name, std::string label, std::string icon, std::string type,
                                    std::string placeholder) {
    return ToolbarItemDef{Uuid::make(),    std::move(name), std::move(label),
                          std::move(icon), std::move(type), std::move(placeholder)};
}

FormControl::FormControl(FormControlType kind, std::string controlName, double atX, double atY)
    : name(std::move(controlName)), type(kind), x(atX), y(atY) {
    const FormSize size = defaultSize(kind);
    width = size.width;
    height = size.height;
    // Kinds without a case below keep this text and the defaults of the field table.
    text = std::string(rawValue(kind));
    switch (kind) {
    case FormControlType::ComboBox:
        items = {"Option 1", "Option 2", "Option 3"};
        break;
    case FormControlType::ListBox:
        items = {"Item 1", "Item 2", "Item 3"};
        break;
    case FormControlType::ProgressBar:
        value = 50;
        break;
    case FormControlType::Slider:
        value = 50;
        maxValue = 100;
        break;
    case FormControlType::Table:
        tableData = {{"Column 1", "Column 2"}, {"Row 1", "Data"}, {"Row 2", "Data"}};
        break;
    case FormControlType::Toolbar:
        toolbarItems = {ToolbarItemDef::make("item1", "Action", "star", "button", ""),
                        ToolbarItemDef::make("item2", "Settings", "gear", "button", "")};
        break;
    case FormControlType::Rectangle:
        fillColor = "#4488FF";
        cornerRadius = 0;
        break;
    case FormControlType::Circle:
        fillColor = "#4488FF";
        radius = 40;
        break;
    case FormControlType::Line:
        // The end point is absolute, not an offset: a line placed at (30, 10) ends at (180, 10).
        toX = x + 150;
        toY = y;
        // No colour of its own: the inspector shows none, and the preview and the run both draw black.
        break;
    default:
        break;
    }
}

// Needs `type`, `x` and `y` set beforehand, and writes without telling listeners. A CheckBox
// becomes 200 wide with no text, or on a tab page 140 wide with the text "CheckBox". Fields not
// assigned here, such as `maxValue` and `radius`, keep what the constructor gave them.
void FormControl::takeAbsentOptions(bool onTabPage) {
    const FormSize size = runtimeSize(type, onTabPage);
    width = size.width;
    height = size.height;
    const FormAbsentOptions& absent = absentOptions(type);
    text = std::string(onTabPage ? absent.tabPageText : absent.text);
    value = absent.value;
    items.clear();
    tableData.clear();
    toolbarItems.clear();
    tabs.assign(std::begin(kAbsentTabs), std::end(kAbsentTabs));
    fillColor.clear();
    if (type == FormControlType::Line) {
        toX = x + kAbsentLineLength;
        toY = y;
    }
    scaleToFit = true;
}

// The table's `copied` flag decides field by field, so a new field needs only its row there.
// Assignments bypass `set`, so no listener is told.
void FormControl::takeDuplicatedFields(const FormControl& source) {
#define TOLVARINE_FORM_CONTROL_DUPLICATE(field, type, fallback, copied)                                      \
    if constexpr (copied) field = source.field;
    TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_FORM_CONTROL_DUPLICATE)
#undef TOLVARINE_FORM_CONTROL_DUPLICATE
}

std::string FormDefinition::generateName(FormControlType kind) {
    std::string stem(rawValue(kind));
    for (char& c : stem)
        c = asciiLower(c);
    std::int64_t n = 1;
    if (auto counter = controlCounters.find(kind); counter != controlCounters.end()) n = counter->second + 1;
    // Sorted and free of duplicates, so one pass finds the first gap. With the counter at 1 and
    // controls button2, Button3 and button5, n starts at 2, moves past 2 and 3, stops at 4 because
    // 5 is next, and the name is "button4".
    std::set<std::int64_t> taken;
    for (const auto& c : controls)
        if (std::optional<std::int64_t> number = generatedNumber(c->name, stem); number && *number >= n)
            taken.insert(*number);
    for (std::int64_t t : taken) {
        if (t != n) break;
        ++n;
    }
    // Changed in a copy because `set` compares old and new: raising the counter in place would
    // leave nothing different and no listener would be told.
    FormControlCounters counters = controlCounters;
    counters[kind] = n;
    set<&FormDefinition::controlCounters>(std::move(counters));
    return stem + std::to_string(n);
}

std::shared_ptr<FormControl> FormDefinition::addControl(FormControlType kind, double atX, double atY) {
    auto control = std::make_shared<FormControl>(kind, generateName(kind), atX, atY);
    insertControl(controls.size(), control);
    return control;
}

std::shared_ptr<FormControl> FormDefinition::duplicateControl(const FormControl& source) {
    auto copy =
        std::make_shared<FormControl>(source.type, generateName(source.type), source.x + 20, source.y + 20);
    // Runs after construction so that the source's values replace the kind's defaults, and before
    // insertion so that listeners of the form see a finished copy.
    copy->takeDuplicatedFields(source);
    insertControl(controls.size(), copy);
    return copy;
}

void FormDefinition::insertControl(std::size_t index, std::shared_ptr<FormControl> control) {
    // An index past the end is cut to the size, so it appends: index 9 in a list of three inserts
    // at 3.
    controls.insert(controls.begin() + std::ptrdiff_t(std::min(index, controls.size())), std::move(control));
    notify(FormDefinitionField::controls);
}

bool FormDefinition::removeControl(const Uuid& controlId) {
    // Listeners are told only when something was removed; an unknown id changes nothing.
    if (std::erase_if(controls, [&](const auto& c) { return c->id == controlId; }) == 0) return false;
    notify(FormDefinitionField::controls);
    return true;
}

std::shared_ptr<FormControl> FormDefinition::control(std::string_view controlName) const {
    for (const auto& c : controls)
        if (c->name == controlName) return c;
    return nullptr;
}

std::shared_ptr<FormControl> FormDefinition::counterpart(const FormControl& previous) const {
    std::shared_ptr<FormControl> first;
    for (const auto& c : controls) {
        if (c->name != previous.name) continue;
        if (c->sourceLine == previous.sourceLine) return c;
        if (!first) first = c;
    }
    return first;
}

FormPoint tabPageOrigin(const FormControl& tab) {
    const std::string& strip = tab.tabPosition;
    // Any unrecognized position counts as a strip on top. For a tab control at (10, 20), "Top"
    // gives (10, 48), "Left" gives (80, 20) and the other three give (10, 20).
    const bool above = strip != "Bottom" && strip != "Left" && strip != "Right" && strip != "None";
    return {tab.x + (strip == "Left" ? kTabPageLeftStripWidth : 0), tab.y + (above ? kTabPageHeaderHeight : 0)};
}

FormSize tabPageSize(const FormControl& tab) {
    const std::string& strip = tab.tabPosition;
    const bool beside = strip == "Left" || strip == "Right";
    const bool none = strip == "None";
    // A strip at the right takes the same 70 as one at the left. A 350 × 250 control has pages of
    // 350 × 222 with the strip on top or at the bottom, 280 × 250 with it at a side and 350 × 250
    // with "None"; a control smaller than its strip gives 0, not a negative size.
    return {std::max(0.0, tab.width - (beside ? kTabPageLeftStripWidth : 0)),
            std::max(0.0, tab.height - (beside || none ? 0 : kTabPageHeaderHeight))};
}

std::string controlCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " Control" : " Controls");
}

} // namespace tolvarine
