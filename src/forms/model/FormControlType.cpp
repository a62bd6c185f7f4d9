/*
 * Looks a control kind up by its exact, case-sensitive code name; an unknown name gives nullopt.
 */
#include "forms/model/FormControlType.h"

namespace tolvarine {

std::optional<FormControlType> formControlTypeFromRawValue(std::string_view name) {
    for (const FormControlTypeInfo& info : kFormControlTypes)
        if (info.rawValue == name) return info.type;
    return std::nullopt;
}

} // namespace tolvarine
