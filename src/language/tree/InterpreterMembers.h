#pragma once
// Stores into members and elements (InterpreterMembers.cpp) that the bytecode shares with the tree.

#include "language/syntax/SyntaxTree.h"
#include "language/values/Value.h"

#include <cstdint>
#include <string_view>

namespace tolvarine {
class Interpreter;
} // namespace tolvarine

namespace tolvarine::detail {

// The store of `object.name = value` where the object holds no object (an error, or a write-back), the
// value already evaluated: as the tree's member assignment stores it.
void assignMemberOfNoObject(Interpreter& in, const MemberAssignmentExpr& e, const TolvarineValue& value);

// The element or entry `container[key]` as an index read finds it, where a text extended in place may be
// held: an element of an array (not packed: those hold numbers) at an Integer key, a dictionary's entry;
// else nullptr. The mutable form makes the container its holder's own first, as storing into it does.
const TolvarineValue* elementAt(const TolvarineValue& container, const TolvarineValue& key);
TolvarineValue* mutableElementAt(TolvarineValue& container, const TolvarineValue& key);
// Character i of a text, as `text[i]` reads it (indexOutOfBounds at `line` outside it).
TolvarineValue characterAtByRules(const TolvarineValue& text, std::int64_t i, std::int64_t line);
// Inline: a walk by position over a text of one byte a character (ASCII) reads the byte.
inline TolvarineValue characterAt(const TolvarineValue& text, std::int64_t i, std::int64_t line) {
    const std::int64_t count = text.textCharacterCount();
    const std::string_view bytes = text.textView();
    if (std::uint64_t(i) < std::uint64_t(count) && std::size_t(count) == bytes.size()) [[likely]] {
        const auto byte = static_cast<unsigned char>(bytes[std::size_t(i)]);
        if (byte < 0x80) [[likely]]
            return TolvarineValue::makeAsciiCharacter(byte);
    }
    return characterAtByRules(text, i, line);
}

// The property of an object that a store of `name` lands in (its exact key, else the first equal ignoring
// case), where it lands in place: nullptr where a setter watches the object's properties or no property
// has that name.
TolvarineValue* propertyInPlace(TolvarineInstance& instance, std::string_view name);

} // namespace tolvarine::detail
