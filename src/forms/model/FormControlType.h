#pragma once
// The kinds of designed controls and their sizes: the one table that the form-code reader and writers
// and the form runtime share, so that a control drawn in the designer has the size the running window
// gives it.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace tolvarine {

struct FormSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const FormSize&, const FormSize&) = default;
};

// X(kind, designer width, designer height, runtime width, runtime height, tab-page width, tab-page height,
//   symbol)
// - designer size: what a newly placed control gets in the designer.
// - runtime size: what the running window gives a control whose Add call names no "Width" or "Height"
//   (a Circle's comes from its default radius 40, a Line's from its default end point X + 100; a toolbar
//   has no size when running, so the designer's stands in).
// - tab-page size: the same for a control added on a tab control; 0 × 0 where a tab control offers no
//   builder for the kind.
// - symbol: the name of the kind's symbol in the icon table, shown by the palette and the inspector.
#define TOLVARINE_FORM_CONTROL_TYPES(X)                                                                      \
    X(Button, 100, 32, 100, 32, 100, 32, "rectangle.and.hand.point.up.left.fill")                            \
    X(Label, 120, 22, 200, 22, 200, 22, "textformat")                                                        \
    X(TextField, 180, 28, 200, 28, 200, 28, "character.cursor.ibeam")                                        \
    X(TextArea, 220, 100, 200, 100, 200, 100, "text.alignleft")                                              \
    X(CheckBox, 140, 22, 200, 22, 140, 22, "checkmark.square")                                               \
    X(RadioButton, 140, 22, 200, 22, 140, 22, "circle.inset.filled")                                         \
    X(ComboBox, 160, 28, 200, 28, 160, 28, "chevron.up.chevron.down")                                        \
    X(ListBox, 180, 120, 200, 120, 180, 120, "list.bullet.rectangle")                                        \
    X(ProgressBar, 180, 20, 200, 20, 200, 20, "chart.bar.fill")                                              \
    X(Slider, 180, 22, 200, 22, 200, 22, "slider.horizontal.3")                                              \
    X(Canvas, 100, 100, 100, 100, 100, 100, "paintbrush")                                                    \
    X(GroupBox, 200, 150, 200, 150, 0, 0, "rectangle.dashed")                                                \
    X(Separator, 200, 2, 200, 2, 200, 2, "minus")                                                            \
    X(Table, 300, 200, 300, 200, 300, 200, "tablecells")                                                     \
    X(DatePicker, 160, 28, 160, 28, 0, 0, "calendar")                                                        \
    X(TabControl, 350, 250, 350, 250, 0, 0, "rectangle.split.3x1")                                           \
    X(Toolbar, 400, 38, 400, 38, 0, 0, "menubar.rectangle")                                                  \
    X(Rectangle, 120, 80, 120, 80, 0, 0, "rectangle.fill")                                                   \
    X(Circle, 80, 80, 80, 80, 0, 0, "circle.fill")                                                           \
    X(Line, 150, 2, 100, 2, 0, 0, "line.diagonal")

// X(kind, text, text on a tab page, value): the options a running window gives a control whose Add call
// leaves them out, where they differ by kind. A kind that shows no text keeps its code name as text.
// Common to all kinds: the runtime size above, no items, no table rows, no toolbar items, no shape fill,
// the tabs "Tab 1" and "Tab 2", a line's end at its X + 100 and ScaleToFit on. The reader starts every
// control from these; the designer writes each option of a new control that differs from them.
#define TOLVARINE_FORM_ABSENT_OPTIONS(X)                                                                     \
    X(Button, "Button", "Button", 0)                                                                         \
    X(Label, "", "", 0)                                                                                      \
    X(TextField, "", "", 0)                                                                                  \
    X(TextArea, "", "", 0)                                                                                   \
    X(CheckBox, "", "CheckBox", 0)                                                                           \
    X(RadioButton, "", "Option", 0)                                                                          \
    X(ComboBox, "ComboBox", "ComboBox", 0)                                                                   \
    X(ListBox, "ListBox", "ListBox", 0)                                                                      \
    X(ProgressBar, "ProgressBar", "ProgressBar", 0)                                                          \
    X(Slider, "Slider", "Slider", 50)                                                                        \
    X(Canvas, "Canvas", "Canvas", 0)                                                                         \
    X(GroupBox, "", "", 0)                                                                                   \
    X(Separator, "Separator", "Separator", 0)                                                                \
    X(Table, "Table", "Table", 0)                                                                            \
    X(DatePicker, "DatePicker", "DatePicker", 0)                                                             \
    X(TabControl, "TabControl", "TabControl", 0)                                                             \
    X(Toolbar, "Toolbar", "Toolbar", 0)                                                                      \
    X(Rectangle, "Rectangle", "Rectangle", 0)                                                                \
    X(Circle, "Circle", "Circle", 0)                                                                         \
    X(Line, "Line", "Line", 0)

// The length of a line whose Add call names no end point, and the tabs of a tab control that names none.
inline constexpr double kAbsentLineLength = 100;
inline constexpr std::string_view kAbsentTabs[] = {"Tab 1", "Tab 2"};

enum class FormControlType : std::uint8_t {
#define TOLVARINE_FORM_CONTROL_ENUM(kind, ...) kind,
    TOLVARINE_FORM_CONTROL_TYPES(TOLVARINE_FORM_CONTROL_ENUM)
#undef TOLVARINE_FORM_CONTROL_ENUM
};

struct FormControlTypeInfo {
    FormControlType type;
    std::string_view rawValue;
    FormSize designerSize;
    FormSize runtimeSize;
    FormSize tabPageSize;
    std::string_view symbolName;
};

inline constexpr FormControlTypeInfo kFormControlTypes[] = {
#define TOLVARINE_FORM_CONTROL_INFO(kind, dw, dh, rw, rh, tw, th, symbol)                                    \
    {FormControlType::kind, #kind, {dw, dh}, {rw, rh}, {tw, th}, symbol},
    TOLVARINE_FORM_CONTROL_TYPES(TOLVARINE_FORM_CONTROL_INFO)
#undef TOLVARINE_FORM_CONTROL_INFO
};

inline constexpr int kFormControlTypeCount = int(std::size(kFormControlTypes));

constexpr const FormControlTypeInfo& formControlTypeInfo(FormControlType type) {
    return kFormControlTypes[std::size_t(type)];
}

// The kind's code name, as the Add calls write it after "Add" ("Button" ... "Line").
constexpr std::string_view rawValue(FormControlType type) {
    return formControlTypeInfo(type).rawValue;
}

// The name of the kind's symbol in the icon table ("textformat" for a label).
constexpr std::string_view symbolName(FormControlType type) {
    return formControlTypeInfo(type).symbolName;
}

// The size of a newly placed control in the designer.
constexpr FormSize defaultSize(FormControlType type) {
    return formControlTypeInfo(type).designerSize;
}

// The size a running window gives a control whose Add call sets none; for a control on a tab page the
// tab control's own builder sizes differ for some kinds.
constexpr FormSize runtimeSize(FormControlType type, bool onTabPage = false) {
    const FormControlTypeInfo& info = formControlTypeInfo(type);
    if (onTabPage && info.tabPageSize.width > 0) return info.tabPageSize;
    return info.runtimeSize;
}

// Whether a tab control offers a builder for the kind.
constexpr bool hasTabPageBuilder(FormControlType type) {
    return formControlTypeInfo(type).tabPageSize.width > 0;
}

struct FormAbsentOptions {
    std::string_view text;
    std::string_view tabPageText;
    double value = 0;
};

inline constexpr FormAbsentOptions kFormAbsentOptions[] = {
#define TOLVARINE_FORM_ABSENT_INFO(kind, text, tabText, value) {text, tabText, value},
    TOLVARINE_FORM_ABSENT_OPTIONS(TOLVARINE_FORM_ABSENT_INFO)
#undef TOLVARINE_FORM_ABSENT_INFO
};
static_assert(std::size(kFormAbsentOptions) == std::size(kFormControlTypes));

constexpr const FormAbsentOptions& absentOptions(FormControlType type) {
    return kFormAbsentOptions[std::size_t(type)];
}

// The kind whose code name equals `name` exactly.
std::optional<FormControlType> formControlTypeFromRawValue(std::string_view name);

} // namespace tolvarine
