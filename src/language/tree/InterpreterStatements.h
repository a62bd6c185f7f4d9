#pragma once
// Pieces of the statements (InterpreterStatements.cpp) that the bytecode shares with the tree.

#include "language/values/Value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvarine::detail {

// What a For Each loop over `collection` visits, as an array: an array itself, a text's characters, a
// dictionary's keys in their order; typeError at `line` for anything else.
TolvarineValue forEachItems(TolvarineValue collection, std::int64_t line);

// The character of `text` that begins at byte `at` (before the text's end), as a text; `at` moves past
// it. A For Each over a text walks it this way as the loop goes, never holding a view across a pass.
TolvarineValue nextCharacterByRules(const TolvarineValue& text, std::size_t& at);
// Inline: a letter of ASCII that the next byte, ASCII too, leaves alone is most of most texts.
inline TolvarineValue nextCharacter(const TolvarineValue& text, std::size_t& at) {
    const std::string_view view = text.textView();
    const auto byte = static_cast<unsigned char>(view[at]);
    if (byte >= 0x20 && byte < 0x7F &&
        (at + 1 == view.size() || static_cast<unsigned char>(view[at + 1]) < 0x80)) {
        ++at;
        return TolvarineValue::makeAsciiCharacter(byte);
    }
    return nextCharacterByRules(text, at);
}

} // namespace tolvarine::detail
