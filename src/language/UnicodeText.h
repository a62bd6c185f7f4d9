#pragma once
// Unicode text helpers shared by the lexer, the values and the built-in members: user-perceived
// characters (extended grapheme clusters, one character breaker for the whole core), canonical
// normalisation, full case mapping and UTF-8 checks. Texts are UTF-8 throughout.

#include "platform/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvarine {

bool isAsciiText(std::string_view text);
// The bytes as UTF-8 text: each ill-formed sequence (its longest well-formed start, else one byte)
// replaced by U+FFFD, every other byte kept.
std::string replacingInvalidUtf8(std::string_view bytes);

// Calls `visit(context, begin, end)` with the byte range of each user-perceived character of `text`, in
// order. Invalid UTF-8 is segmented as U+FFFD but keeps its own bytes; a CR LF pair is one character.
using CharacterVisitor = void (*)(void* context, std::size_t begin, std::size_t end);
void visitCharacters(std::string_view text, CharacterVisitor visit, void* context);
// The same with any callable taking (begin, end).
template <class Visit> void forEachCharacter(std::string_view text, Visit&& visit) {
    using V = std::remove_reference_t<Visit>;
    visitCharacters(
        text, [](void* context, std::size_t begin, std::size_t end) { (*static_cast<V*>(context))(begin, end); },
        const_cast<void*>(static_cast<const void*>(&visit)));
}
// The user-perceived characters of a text, in order.
std::vector<std::string_view> characterViews(std::string_view text);
std::int64_t characterCount(std::string_view text);

// Canonical composition (NFC); ASCII texts are returned unchanged.
std::string canonicalComposition(std::string_view text);
// Equality under canonical equivalence (letter case matters).
bool textsCanonicallyEqual(std::string_view a, std::string_view b);
// -1, 0 or 1: the code-point order of the canonically composed forms.
int compareTextsCanonically(std::string_view a, std::string_view b);

// Full Unicode lower-casing, independent of locale; ASCII texts take a fast path.
std::string toLowerFull(std::string_view text);
// Full Unicode upper-casing, independent of locale; ASCII texts take a fast path.
std::string toUpperFull(std::string_view text);

} // namespace tolvarine
