#pragma once
// Translate: language detection on this machine (CLD2) and translation through a web service (there is
// no on-device translator here).

#include <string_view>

namespace tolvarine {

class Interpreter;

void registerTranslateModule(Interpreter& interpreter);

// The translation service's base address (scheme, host and optional port) when the host's setting
// translationService gives none. It is reached over HTTPS with its certificate checked; plain HTTP is
// accepted only for this machine itself.
inline constexpr std::string_view kDefaultTranslationService = "https://api.mymemory.translated.net";

} // namespace tolvarine
