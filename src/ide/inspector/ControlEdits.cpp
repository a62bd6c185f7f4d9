/*
 * Applies the inspector's edits to a form control. Most functions that change the control set its
 * field first and then pass the control to InspectorWriters, so a writer that reads the control
 * sees the new value. The functions taking a const control only write. Several properties have a
 * default that is expressed by the entry's absence, and for these the write helpers remove the
 * entry instead of storing the default. Negative sizes and list positions out of range change
 * nothing.
 */
#include "ide/inspector/ControlEdits.h"

#include <cmath>
#include <vector>

namespace tolvarine::controlEdits {

namespace {

constexpr std::string_view kWhite = "#FFFFFF";

// Writes `value` under `key`, or removes the entry when `value` is `absent`.
void writeNumberOrRemove(InspectorWriters& writer, const FormControl& control, const std::string& key,
                         std::int64_t value, double absent) {
    // Compared exactly, without a tolerance: whole numbers up to 2^53 convert to double without
    // loss.
    if (double(value) == absent)
        writer.removeControlProperty(control, key);
    else
        writer.setControlNumberProperty(control, key, double(value));
}

void writeStringOrRemove(InspectorWriters& writer, const FormControl& control, const std::string& key,
                         const std::string& value, std::string_view absent) {
    if (value == absent)
        writer.removeControlProperty(control, key);
    else
        writer.setControlStringProperty(control, key, value);
}

} // namespace

// Works out the new pin text from control.pin and writes it, or removes the entry when the result
// is the default. control.pin itself is not assigned here.
void togglePinEdge(InspectorWriters& writer, FormControl& control, PinEdge edge) {
    writeStringOrRemove(writer, control, "Pin", togglePin(control.pin, edge), kDefaultPin);
}

// The property keys differ from the field names: stroke is written as "BorderColor" and line as
// plain "Color". The colour is written whatever it is, with no default that removes the entry.
void applyColorEdit(InspectorWriters& writer, FormControl& control, ColorField field, const std::string& hex) {
    switch (field) {
    case ColorField::fill:
        control.set<&FormControl::fillColor>(hex);
        writer.setControlColorProperty(control, "FillColor", hex);
        return;
    case ColorField::stroke:
        control.set<&FormControl::strokeColor>(hex);
        writer.setControlColorProperty(control, "BorderColor", hex);
        return;
    case ColorField::line:
        control.set<&FormControl::lineColor>(hex);
        writer.setControlColorProperty(control, "Color", hex);
        return;
    }
}

// False means the width was refused and neither the control nor the written property has changed.
// Zero is accepted and written as 0.
bool setStrokeWidth(InspectorWriters& writer, FormControl& control, std::int64_t width) {
    if (width < 0) return false;
    control.set<&FormControl::strokeWidth>(double(width));
    writer.setControlLineNumber(control, "BorderWidth", width);
    return true;
}

bool setCornerRadius(InspectorWriters& writer, FormControl& control, std::int64_t radius) {
    if (radius < 0) return false;
    control.set<&FormControl::cornerRadius>(double(radius));
    writer.setControlLineNumber(control, "CornerRadius", radius);
    return true;
}

// 0.456 gives 0.46, 1.7 gives 1.0 and -0.2 gives 0.0. NaN and infinity are caught first and count
// as fully opaque, since clamping would let NaN through.
double roundedOpacity(double opacity) {
    if (!std::isfinite(opacity)) return 1.0;
    // Through whole hundredths, so the number written is the shortest one that reads back the same.
    return std::round(std::clamp(opacity, 0.0, 1.0) * 100.0) / 100.0;
}

// Changes only the control and writes nothing, so a drag can call it for each movement.
// commitControlOpacity then takes the value from the control.
void dragControlOpacity(FormControl& control, double opacity) {
    control.set<&FormControl::opacity>(opacity);
}

// Stores the rounded value back before writing, so the control and the written property agree: a
// drag that ended at 0.333 leaves 0.33 in both.
void commitControlOpacity(InspectorWriters& writer, FormControl& control) {
    const double value = roundedOpacity(control.opacity);
    control.set<&FormControl::opacity>(value);
    writer.setControlNumberProperty(control, "Opacity", value);
}

// The flag is set before setControlGradient receives the control. Switching off removes the entry
// but leaves gradientFrom and gradientTo in the control, so switching on again starts from the
// same colours.
void setGradientEnabled(InspectorWriters& writer, FormControl& control, bool on) {
    control.set<&FormControl::gradientEnabled>(on);
    if (on)
        writer.setControlGradient(control);
    else
        writer.removeControlProperty(control, "Gradient");
}

void setGradientColor(InspectorWriters& writer, FormControl& control, GradientColor which, const std::string& hex) {
    if (which == GradientColor::from)
        control.set<&FormControl::gradientFrom>(hex);
    else
        control.set<&FormControl::gradientTo>(hex);
    // While the gradient is off, the colour is kept in the control only. Writing it here would
    // bring back the entry that switching off removed.
    if (control.gradientEnabled) writer.setControlGradient(control);
}

void setShadowEnabled(InspectorWriters& writer, FormControl& control, bool on) {
    control.set<&FormControl::shadowEnabled>(on);
    if (on)
        writer.setControlShadow(control);
    else
        writer.removeControlProperty(control, "Shadow");
}

// Returns true for any accepted blur, even with the shadow off, when the value waits in the
// control until setShadowEnabled writes it.
bool setShadowBlur(InspectorWriters& writer, FormControl& control, std::int64_t blur) {
    if (blur < 0) return false;
    control.set<&FormControl::shadowBlur>(double(blur));
    if (control.shadowEnabled) writer.setControlShadow(control);
    return true;
}

// Unlike the blur, an offset may be negative, which moves the shadow the other way, so there is
// nothing to refuse.
void setShadowOffset(InspectorWriters& writer, FormControl& control, ShadowOffset which, std::int64_t offset) {
    if (which == ShadowOffset::x)
        control.set<&FormControl::shadowOffsetX>(double(offset));
    else
        control.set<&FormControl::shadowOffsetY>(double(offset));
    if (control.shadowEnabled) writer.setControlShadow(control);
}

// The control keeps the width even when it equals kDefaultLineWidth; only the written entry is
// left out then.
bool setLineWidth(InspectorWriters& writer, FormControl& control, std::int64_t width) {
    if (width < 0) return false;
    control.set<&FormControl::lineWidth>(double(width));
    writeNumberOrRemove(writer, control, "LineWidth", width, double(kDefaultLineWidth));
    return true;
}

void writeTextOrRemove(InspectorWriters& writer, const FormControl& control, const std::string& key,
                       const std::string& text) {
    writeStringOrRemove(writer, control, key, text, "");
}

// The comparison is exact, so only the upper-case "#FFFFFF" removes the entry. hexStringFromColor
// writes white in that form.
void setTextFieldFill(InspectorWriters& writer, const FormControl& control, const std::string& hex) {
    if (hex == kWhite)
        writer.removeControlProperty(control, "BackgroundColor");
    else
        writer.setControlColorProperty(control, "BackgroundColor", hex);
}

void setButtonStyle(InspectorWriters& writer, const FormControl& control, const std::string& style) {
    writeStringOrRemove(writer, control, "ButtonStyle", style, "Standard");
}

// The value that removes the entry depends on the control's type, whereas setRangeMin and
// setRangeMax use 0 and 100 for all types.
void setRangeValue(InspectorWriters& writer, const FormControl& control, std::int64_t value) {
    writeNumberOrRemove(writer, control, "Value", value, absentOptions(control.type).value);
}

void setRangeMin(InspectorWriters& writer, const FormControl& control, std::int64_t value) {
    writeNumberOrRemove(writer, control, "Min", value, 0);
}

void setRangeMax(InspectorWriters& writer, const FormControl& control, std::int64_t value) {
    writeNumberOrRemove(writer, control, "Max", value, 100);
}

void setDatePickerStyle(InspectorWriters& writer, const FormControl& control, const std::string& style) {
    writeStringOrRemove(writer, control, "Style", style, "Compact");
}

void setDatePickerMode(InspectorWriters& writer, const FormControl& control, const std::string& mode) {
    writeStringOrRemove(writer, control, "Mode", mode, "Date");
}

namespace {

// Returns a reference into the control. The callers copy it before editing, so the control's own
// list stays as it is and only the writer gets the new one.
const TextList& listOf(const FormControl& control, ListField list) {
    return list == ListField::items ? control.items : control.tabs;
}

void writeList(InspectorWriters& writer, const FormControl& control, ListField list, const TextList& entries) {
    if (list == ListField::items)
        writer.updateControlItems(control, entries);
    else
        writer.updateControlTabs(control, entries);
}

} // namespace

// With three entries, 0 to 2 are valid and any other index is ignored without a write. std::ssize
// gives a signed size, so a negative index is compared correctly.
void commitListEntry(InspectorWriters& writer, const FormControl& control, ListField list, std::int64_t index,
                     const std::string& text) {
    TextList entries = listOf(control, list);
    if (index < 0 || index >= std::ssize(entries)) return;
    entries[std::size_t(index)] = text;
    writeList(writer, control, list, entries);
}

// The last tab cannot be removed, so a tab list of one stays as it is. An item list may become
// empty.
void removeListEntry(InspectorWriters& writer, const FormControl& control, ListField list, std::int64_t index) {
    TextList entries = listOf(control, list);
    if (list == ListField::tabs && entries.size() < 2) return;
    if (index < 0 || index >= std::ssize(entries)) return;
    entries.erase(entries.begin() + index);
    writeList(writer, control, list, entries);
}

void addListEntry(InspectorWriters& writer, const FormControl& control, ListField list) {
    TextList entries = listOf(control, list);
    // The number is the count before adding plus one: two items are followed by "Item 3".
    entries.push_back((list == ListField::items ? "Item " : "Tab ") + std::to_string(entries.size() + 1));
    writeList(writer, control, list, entries);
}

void setTabPosition(InspectorWriters& writer, FormControl& control, const std::string& position) {
    control.set<&FormControl::tabPosition>(position);
    writer.setControlStringProperty(control, "Position", position);
}

void setSelectedTab(InspectorWriters& writer, FormControl& control, std::int64_t index) {
    control.set<&FormControl::selectedTab>(index);
    writer.setControlNumberProperty(control, "SelectedTab", double(index));
}

// With two items present, the new one gets "item3" and "Action 3". The same finished list goes
// into the control and to the writer, so the two cannot differ.
void addToolbarItem(InspectorWriters& writer, FormControl& control) {
    ToolbarItems items = control.toolbarItems;
    const std::string n = std::to_string(items.size() + 1);
    items.push_back(ToolbarItemDef::make("item" + n, "Action " + n, "star", "button", ""));
    control.set<&FormControl::toolbarItems>(items);
    writer.updateToolbarItems(control, items);
}

// Takes a copy and checks the index against it, so an index out of range leaves the control and
// the written items untouched.
void removeToolbarItem(InspectorWriters& writer, FormControl& control, std::int64_t index) {
    ToolbarItems items = control.toolbarItems;
    if (index < 0 || index >= std::ssize(items)) return;
    items.erase(items.begin() + index);
    control.set<&FormControl::toolbarItems>(items);
    writer.updateToolbarItems(control, items);
}

// "unified" is stored in the control like any other style, but its "Style" entry is removed
// instead of written.
void setToolbarStyle(InspectorWriters& writer, FormControl& control, const std::string& style) {
    control.set<&FormControl::toolbarStyle>(style);
    writeStringOrRemove(writer, control, "Style", style, "unified");
}

} // namespace tolvarine::controlEdits
