#pragma once
// The default of the per-user passphrase from which package keys are derived ("packagePassphrase" in
// AppSettings.json). Every copy of the IDE ships the same text, so a package made by any copy opens in
// any other; a user who changes the setting opens only packages made under the new text. Never log it.
// Free of Qt, so the package reader and writer (and their tests and fuzzer) use it alone.

#include <string_view>

namespace tolvarine {

// 24 ASCII characters, the same in every build.
inline constexpr std::string_view kDefaultPackagePassphrase = "Tolvarine-App-Package-v1";
static_assert(kDefaultPackagePassphrase.size() == 24);

} // namespace tolvarine
