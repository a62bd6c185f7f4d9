#pragma once
// What the kind-specific rows of the control inspector do with a committed value: each sets the model
// field where the row owns one, then ends in exactly one form-code writer, which stores the text and
// reads the forms back. The control handed in is one of `currentForm`'s; after the call it belongs to an
// earlier reading and is not used again. An entry is removed only at the value a running window takes
// for an absent one, so the code carries only what differs from it.

#include "ide/inspector/InspectorWriters.h"
#include "ide/inspector/PinEdges.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarine::controlEdits {

// The pin: "TopLeft" removes the entry, any other value is written.
void togglePinEdge(InspectorWriters& writer, FormControl& control, PinEdge edge);

// Shape fill, border and a line's colour: the model field first, then `Color.FromHex("#RRGGBB")`.
enum class ColorField { fill, stroke, line };
void applyColorEdit(InspectorWriters& writer, FormControl& control, ColorField field, const std::string& hex);

// Stroke width and corner radius: whole numbers of at least 0 (the code has no signed form for them);
// false, with nothing changed, for a negative one. 0 removes the entry.
bool setStrokeWidth(InspectorWriters& writer, FormControl& control, std::int64_t width);
bool setCornerRadius(InspectorWriters& writer, FormControl& control, std::int64_t radius);

// A shape's opacity: the slider changes the model while it moves, and its release writes the value
// once, rounded to two decimals.
double roundedOpacity(double opacity);
void dragControlOpacity(FormControl& control, double opacity);
void commitControlOpacity(InspectorWriters& writer, FormControl& control);

// Gradient and shadow: the model fields, then the whole "Gradient" or "Shadow" dictionary from the
// model; switching one off removes its entry.
void setGradientEnabled(InspectorWriters& writer, FormControl& control, bool on);
enum class GradientColor { from, to };
void setGradientColor(InspectorWriters& writer, FormControl& control, GradientColor which, const std::string& hex);
void setShadowEnabled(InspectorWriters& writer, FormControl& control, bool on);
// Blur is at least 0 (false and nothing changed for a negative one); the offsets take any sign.
bool setShadowBlur(InspectorWriters& writer, FormControl& control, std::int64_t blur);
enum class ShadowOffset { x, y };
void setShadowOffset(InspectorWriters& writer, FormControl& control, ShadowOffset which, std::int64_t offset);

// A line's stroke: "LineWidth", removed at 2; at least 0 (false and nothing changed for a negative one).
inline constexpr std::int64_t kDefaultLineWidth = 2;
bool setLineWidth(InspectorWriters& writer, FormControl& control, std::int64_t width);

// Empty text removes the entry `key`, any other is written as a quoted text.
void writeTextOrRemove(InspectorWriters& writer, const FormControl& control, const std::string& key,
                       const std::string& text);
// A text field's or text area's fill: white removes "BackgroundColor", any other colour is written as
// `Color.FromHex`, the form the reader takes.
void setTextFieldFill(InspectorWriters& writer, const FormControl& control, const std::string& hex);

// "Standard" removes "ButtonStyle".
void setButtonStyle(InspectorWriters& writer, const FormControl& control, const std::string& style);

// Range rows: "Value" is removed at the kind's own value for an absent one (50 for a slider, 0 for a
// progress bar), "Min" at 0 and "Max" at 100; any sign is written.
void setRangeValue(InspectorWriters& writer, const FormControl& control, std::int64_t value);
void setRangeMin(InspectorWriters& writer, const FormControl& control, std::int64_t value);
void setRangeMax(InspectorWriters& writer, const FormControl& control, std::int64_t value);

// Date picker: "Compact" removes "Style", "Date" removes "Mode".
void setDatePickerStyle(InspectorWriters& writer, const FormControl& control, const std::string& style);
void setDatePickerMode(InspectorWriters& writer, const FormControl& control, const std::string& mode);

// Items of a combo box or list box, titles of a tab control. A row's commit names its position; a
// position no longer in the list is ignored. A tab control keeps at least one tab.
enum class ListField { items, tabs };
void commitListEntry(InspectorWriters& writer, const FormControl& control, ListField list, std::int64_t index,
                     const std::string& text);
void removeListEntry(InspectorWriters& writer, const FormControl& control, ListField list, std::int64_t index);
void addListEntry(InspectorWriters& writer, const FormControl& control, ListField list);

// Tab position (always written) and the tab shown first.
void setTabPosition(InspectorWriters& writer, FormControl& control, const std::string& position);
void setSelectedTab(InspectorWriters& writer, FormControl& control, std::int64_t index);

// A toolbar's items and look: the model, then its "Items" list whole or its "Style" ("unified"
// removes it).
void addToolbarItem(InspectorWriters& writer, FormControl& control);
void removeToolbarItem(InspectorWriters& writer, FormControl& control, std::int64_t index);
void setToolbarStyle(InspectorWriters& writer, FormControl& control, const std::string& style);

} // namespace tolvarine::controlEdits
