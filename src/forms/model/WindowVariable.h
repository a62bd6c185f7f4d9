#pragma once
// Whether the designer can write a window: every form-code writer finds the window's statements through
// the variable its `Form.Window` call is kept in, so a window kept in none is shown and not edited. The
// palette and the window's inspector rows say why with the one reason below.

#include "forms/model/FormModel.h"

#include <string_view>

namespace tolvarine {

inline bool isKeptInVariable(const FormDefinition& form) {
    return form.sourceVarName && !form.sourceVarName->empty();
}

inline constexpr std::string_view kNoWindowVariableReason =
    "The designer writes to the window's variable: assign this Form.Window(\u2026) to one "
    "(Var window As Object = Form.Window(\u2026)) to add controls and change the window here";

} // namespace tolvarine
