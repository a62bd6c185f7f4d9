#pragma once
// What other modules use of the JSON module: a value written as JSON text.

#include "language/values/Value.h"

#include <optional>
#include <string>

namespace tolvarine {

// The value as compact JSON text, or nothing when it has no JSON form (a callable, a cycle, bad UTF-8).
std::optional<std::string> compactJson(const TolvarineValue& value);

} // namespace tolvarine
