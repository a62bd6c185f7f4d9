#pragma once
// The rule a control's name keeps: it names the control in its Add call, in GetControl calls and in the
// handler names made from it ("OkButton_OnClick"), so it must stay an identifier of the language that no
// other control of the window shares, even in another letter case.

#include "forms/model/FormModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// An identifier of the language that is no keyword: a letter or "_" first, then letters, digits and "_"
// (letters and digits of any script, as the lexer reads them); keywords compared without case.
bool isControlIdentifier(std::string_view name);

// `text` with spaces and tabs removed from both ends, when that can be the new name of the control
// `controlId` among `controls`: an identifier (above) that no other control bears, compared without case.
// None when it cannot.
std::optional<std::string> acceptedControlName(std::string_view text, const FormControlList& controls,
                                               const Uuid& controlId);

// Why `text` cannot be the new name of the control `controlId`, in one line for the user; none when it can.
// Beside the rule above, the window's own variable `windowVariable` is refused: a control of that name
// would take the window's statements for its own.
std::optional<std::string> controlNameProblem(std::string_view text, const FormControlList& controls,
                                              const Uuid& controlId, std::string_view windowVariable);

} // namespace tolvarine
