#include "forms/model/FormModel.h"

namespace tolvarine {

namespace {

constexpr std::string_view kWindowTypeNames[] = {
#define TOLVARINE_FORM_WINDOW_NAME(kind) #kind,
    TOLVARINE_FORM_WINDOW_TYPES(TOLVARINE_FORM_WINDOW_NAME)
#undef TOLVARINE_FORM_WINDOW_NAME
};

} // namespace

std::string_view rawValue(FormWindowType type) {
    return kWindowTypeNames[std::size_t(type)];
}

std::optional<FormWindowType> formWindowTypeFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kWindowTypeNames); ++i)
        if (kWindowTypeNames[i] == text) return FormWindowType(i);
    return std::nullopt;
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
    // The text a running window shows for the kind when the code names none.
    if (kind == FormControlType::Button) text = "Button";
}

std::shared_ptr<FormControl> FormDefinition::control(std::string_view controlName) const {
    for (const auto& c : controls)
        if (c->name == controlName) return c;
    return nullptr;
}

} // namespace tolvarine
