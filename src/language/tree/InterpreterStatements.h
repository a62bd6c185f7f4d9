#pragma once
// Pieces of the statements (InterpreterStatements.cpp) that the bytecode shares with the tree.

#include "language/values/Value.h"

#include <cstdint>

namespace tolvarine::detail {

// What a For Each loop over `collection` visits, as an array: an array itself, a text's characters, a
// dictionary's keys in their order; typeError at `line` for anything else.
TolvarineValue forEachItems(TolvarineValue collection, std::int64_t line);

} // namespace tolvarine::detail
