#pragma once
// Pieces of the statements (InterpreterStatements.cpp) that the bytecode shares with the tree.

#include "language/values/Value.h"

#include <cstddef>
#include <cstdint>

namespace tolvarine::detail {

// What a For Each loop over `collection` visits, as an array: an array itself, a text's characters, a
// dictionary's keys in their order; typeError at `line` for anything else.
TolvarineValue forEachItems(TolvarineValue collection, std::int64_t line);

// The character of `text` that begins at byte `at` (before the text's end), as a text; `at` moves past
// it. A For Each over a text walks it this way as the loop goes, never holding a view across a pass.
TolvarineValue nextCharacter(const TolvarineValue& text, std::size_t& at);

} // namespace tolvarine::detail
