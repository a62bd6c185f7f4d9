#pragma once
// Text sums (InterpreterForms.cpp) that the bytecode shares with the tree's compiled forms.

#include "language/values/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarine::detail {

// Appends `value` to `out` as `+` on a text appends it; `extending` is the length of the text before
// `out` that the sum extends (textTooLong at `line` past the limit).
void appendAsSum(const TolvarineValue& value, std::string& out, std::size_t extending, std::int64_t line);
// The end of `s = s + ...` with s holding the text `left` (read before the sum's terms) and the terms'
// text forms in `tail`: where `now` (s's storage as found after the terms, or nullptr) still holds that
// text, `tail` is appended there in place (the text copied first only where another value shares it) and
// the result is `now`; else it is a new text, left + tail, which the caller stores. `left` is let go.
TolvarineValue* extendText(TolvarineValue* now, TolvarineValue& left, std::string_view tail,
                           TolvarineValue& joined);
} // namespace tolvarine::detail
