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

// X(kind, designer width, designer height, runtime width, runtime height, tab-page width, tab-page height)
// - designer size: what a newly placed control gets in the designer.
// - runtime size: what the running window gives a control whose Add call names no "Width" or "Height"
//   (a Circle's comes from its default radius 40, a Line's from its default end point X + 100; a toolbar
//   has no size when running, so the designer's stands in).
// - tab-page size: the same for a control added on a tab control; 0 × 0 where a tab control offers no
//   builder for the kind.
#define TOLVARINE_FORM_CONTROL_TYPES(X)                                                                      \
    X(Button, 100, 32, 100, 32, 100, 32)                                                                     \
    X(Label, 120, 22, 200, 22, 200, 22)                                                                      \
    X(TextField, 180, 28, 200, 28, 200, 28)                                                                  \
    X(TextArea, 220, 100, 200, 100, 200, 100)                                                                \
    X(CheckBox, 140, 22, 200, 22, 140, 22)                                                                   \
    X(RadioButton, 140, 22, 200, 22, 140, 22)                                                                \
    X(ComboBox, 160, 28, 200, 28, 160, 28)                                                                   \
    X(ListBox, 180, 120, 200, 120, 180, 120)                                                                 \
    X(ProgressBar, 180, 20, 200, 20, 200, 20)                                                                \
    X(Slider, 180, 22, 200, 22, 200, 22)                                                                     \
    X(Canvas, 100, 100, 100, 100, 100, 100)                                                                  \
    X(GroupBox, 200, 150, 200, 150, 0, 0)                                                                    \
    X(Separator, 200, 2, 200, 2, 200, 2)                                                                     \
    X(Table, 300, 200, 300, 200, 300, 200)                                                                   \
    X(DatePicker, 160, 28, 160, 28, 0, 0)                                                                    \
    X(TabControl, 350, 250, 350, 250, 0, 0)                                                                  \
    X(Toolbar, 400, 38, 400, 38, 0, 0)                                                                       \
    X(Rectangle, 120, 80, 120, 80, 0, 0)                                                                     \
    X(Circle, 80, 80, 80, 80, 0, 0)                                                                          \
    X(Line, 150, 2, 100, 2, 0, 0)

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
};

inline constexpr FormControlTypeInfo kFormControlTypes[] = {
#define TOLVARINE_FORM_CONTROL_INFO(kind, dw, dh, rw, rh, tw, th)                                            \
    {FormControlType::kind, #kind, {dw, dh}, {rw, rh}, {tw, th}},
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

// The kind whose code name equals `name` exactly.
std::optional<FormControlType> formControlTypeFromRawValue(std::string_view name);

} // namespace tolvarine
