#pragma once
// Bytes in a charset to UTF-8 through an ICU converter, the one conversion loop the Encoding module and
// the mail reader share. The converter's callbacks decide what a byte sequence the charset does not hold
// becomes (a failure with the stopping callbacks, U+FFFD with ICU's default).

#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace tolvarine {

// The bytes as UTF-8, or nothing when the converter stops on them (or they are over 2 GiB).
std::optional<std::string> convertToUtf8(UConverter* converter, std::string_view bytes);

} // namespace tolvarine
