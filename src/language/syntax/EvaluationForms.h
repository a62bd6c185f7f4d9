#pragma once
// The compiled evaluation form: after parsing, the pass that resolves names (Resolver.h) also picks, for
// the nodes where it pays, a handler of its own (the node's `form` byte); the interpreter's dispatch
// switches on that byte, so a node goes straight to the handler chosen for it.
//
// Why handlers chosen per node rather than a separate tree of closures or a bytecode: measured on the
// numeric and call benchmarks, the walk's cost was not the dispatch switch (about a tenth) but what
// happens between nodes: every operand boxed into a value, copied, checked for its type and destroyed,
// and every call searched for by name. Handlers that compute a whole numeric subtree on unboxed
// integers and doubles, assign straight into the resolved slot and call a user function without its
// general body remove exactly that, while the syntax tree stays the only form: error texts, lines,
// the debugger's checkpoints and describeExpression read the same nodes, nothing is allocated per node
// (the byte sits in padding of the node's header) and a file parsed without the pass (tests, tools) runs
// unchanged through the general handlers. A closure tree would add a second allocation and an indirect
// call per node for the same unboxing. The bytecode of plain runs (Bytecode.h) sits on top of these
// forms: it leaves the nodes it does not translate to the handlers chosen here.
//
// Every form gives exactly the general handlers' results and errors. The numeric forms read each operand
// once; where an operator needs the general rules (an overflow, a divisor of zero, a Boolean operand) the
// operands already read go to the general operator, and only when an operand is no number at all (a text,
// Nil, an unbound name) does the node's general handler start again, which changes nothing, as these
// forms read only variables and literals.

#include "language/syntax/SyntaxTree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvarine::form {

#define TOLVARINE_COUNT_KIND(kind) +1
// Forms below this number are the kinds' own general handlers.
constexpr std::uint8_t kKindCount = 0 TOLVARINE_EXPRESSION_KINDS(TOLVARINE_COUNT_KIND);
#undef TOLVARINE_COUNT_KIND

enum : std::uint8_t {
    // + - * Mod \ and negation over variables and number literals only, computed unboxed.
    pureNumber = kKindCount,
    // A comparison of two such operands, decided without making either value.
    pureComparison,
    // `name = value` for a resolved name, not a text being extended in place.
    assignValue,
    // `name(arguments)`: a user function is run directly, anything else as any call.
    callName,
    // `receiver.name(arguments)` with Me, Self or a name as the receiver: a user method is run directly,
    // anything else as any call.
    callMethod,
    // `"text" + a + b ...` (an interpolated string is one): every partial sum is a text, so the terms
    // are written one after another into a single buffer, a number's ToString() without a text of its own.
    textSum,
};

// An integer, double or Boolean read or computed by a numeric form, or `none` when an operand is
// something else (a text, Nil, an unbound name) and the general handlers must decide. A Boolean is an
// operand only: the operators promote it as the general ones do.
struct Number {
    union {
        std::int64_t integer;
        double real;
        bool boolean;
    };
    enum Type : std::uint8_t { none, integerNumber, doubleNumber, booleanValue } type;
};

// How deep a numeric form may nest: its evaluation recurses over the subtree.
constexpr int kPureDepth = 48;

// Chains of `+`, which lean left: the text sum form and a text extended in place walk them.
inline bool isSum(const Expression& e) {
    return e.kind == Expression::Kind::binary && e.as<BinaryExpr>().op == TokenType::plus;
}
// The innermost sum of the chain, whose left side is the chain's first term.
inline const BinaryExpr& innermostSum(const BinaryExpr& sum) {
    const BinaryExpr* innermost = &sum;
    while (isSum(*innermost->left))
        innermost = &innermost->left->as<BinaryExpr>();
    return *innermost;
}
// `"" + s`, also as an interpolation that begins with s writes it (`"" + (s).ToString()`): where s holds a
// text, that text itself, which a sum that begins so extends as it extends `s + ...`. The name s, else
// nullptr.
inline const IdentifierExpr* textOfName(const BinaryExpr& sum) {
    if (sum.op != TokenType::plus || sum.left->kind != Expression::Kind::stringLiteral ||
        !sum.left->as<StringLiteralExpr>().value.empty())
        return nullptr;
    const Expression* term = sum.right.get();
    if (term->kind == Expression::Kind::call) {
        const auto& call = term->as<CallExpr>();
        if (!call.arguments.empty() || call.callee->kind != Expression::Kind::memberAccess) return nullptr;
        const auto& member = call.callee->as<MemberAccessExpr>();
        if (member.member() != "ToString") return nullptr;
        term = member.object.get();
    }
    while (term->kind == Expression::Kind::grouping)
        term = term->as<GroupingExpr>().expression.get();
    return term->kind == Expression::Kind::identifier ? &term->as<IdentifierExpr>() : nullptr;
}
// The text a sum extends in place: its first term, or s where the chain begins with `"" + s` and has
// more terms after it (textOfName).
inline const Expression& extendedTerm(const BinaryExpr& sum) {
    const BinaryExpr& innermost = innermostSum(sum);
    if (&innermost != &sum)
        if (const IdentifierExpr* name = textOfName(innermost)) return *name;
    return *innermost.left;
}
// The sum an assignment stores, inside any parentheses (an interpolation is one parenthesised sum), else
// nullptr.
inline const BinaryExpr* assignedSum(const AssignmentExpr& a) {
    const Expression* value = a.value.get();
    while (value->kind == Expression::Kind::grouping)
        value = value->as<GroupingExpr>().expression.get();
    return isSum(*value) ? &value->as<BinaryExpr>() : nullptr;
}
// `s = s + x` (or `s = s + x + y ...`, or `s = "" + s + x ...`, or `s = $"{s}x..."`): the assignment that may
// extend a text in place.
inline bool extendsItself(const AssignmentExpr& a) {
    const BinaryExpr* sum = assignedSum(a);
    if (!sum) return false;
    const Expression& first = extendedTerm(*sum);
    return first.kind == Expression::Kind::identifier && first.as<IdentifierExpr>().symbol == a.symbol;
}
// The key of `a[k] = a[k] + ...` read twice with one result: the same text on both sides, made of
// literals, names and operators only. Such a key runs no code of the program's, so reading it twice (as
// the general code does, once for the read and once for the store) finds the same place unless a term
// of the sum changed a name it reads, which the extension notices (it appends only where the place
// stored into still holds the text read).
inline bool sameKey(const Expression& read, const Expression& stored, int depth = 0) {
    if (read.kind != stored.kind || depth > 16) return false;
    switch (read.kind) {
    case Expression::Kind::integerLiteral:
        return read.as<IntegerLiteralExpr>().value == stored.as<IntegerLiteralExpr>().value;
    case Expression::Kind::doubleLiteral:
        return read.as<DoubleLiteralExpr>().value == stored.as<DoubleLiteralExpr>().value;
    case Expression::Kind::stringLiteral:
        return read.as<StringLiteralExpr>().value == stored.as<StringLiteralExpr>().value;
    case Expression::Kind::booleanLiteral:
        return read.as<BooleanLiteralExpr>().value == stored.as<BooleanLiteralExpr>().value;
    case Expression::Kind::nullLiteral:
        return true;
    case Expression::Kind::identifier:
        return read.as<IdentifierExpr>().symbol == stored.as<IdentifierExpr>().symbol;
    case Expression::Kind::grouping:
        return sameKey(*read.as<GroupingExpr>().expression, *stored.as<GroupingExpr>().expression, depth + 1);
    case Expression::Kind::unary: {
        const auto& x = read.as<UnaryExpr>();
        const auto& y = stored.as<UnaryExpr>();
        return x.op == y.op && sameKey(*x.operand, *y.operand, depth + 1);
    }
    case Expression::Kind::binary: {
        const auto& x = read.as<BinaryExpr>();
        const auto& y = stored.as<BinaryExpr>();
        return x.op == y.op && sameKey(*x.left, *y.left, depth + 1) && sameKey(*x.right, *y.right, depth + 1);
    }
    case Expression::Kind::logical: {
        const auto& x = read.as<LogicalExpr>();
        const auto& y = stored.as<LogicalExpr>();
        return x.op == y.op && sameKey(*x.left, *y.left, depth + 1) && sameKey(*x.right, *y.right, depth + 1);
    }
    default:
        return false;
    }
}
// `Me.name = Me.name + x ...` (the name written alike), the same with a variable in place of Me
// (`b.name = b.name + x ...`), and `a[k] = a[k] + x ...` on a variable a (with sameKey): the assignments
// that may extend a text where its holder keeps it. The sum assigned, else nullptr.
inline const BinaryExpr* extendsMember(const MemberAssignmentExpr& a) {
    const Expression::Kind holder = a.object->kind;
    if ((holder != Expression::Kind::selfExpression && holder != Expression::Kind::identifier) ||
        !isSum(*a.value))
        return nullptr;
    const Expression& first = *innermostSum(a.value->as<BinaryExpr>()).left;
    if (first.kind != Expression::Kind::memberAccess) return nullptr;
    const auto& read = first.as<MemberAccessExpr>();
    if (read.object->kind != holder) return nullptr;
    if (holder == Expression::Kind::identifier &&
        read.object->as<IdentifierExpr>().symbol != a.object->as<IdentifierExpr>().symbol)
        return nullptr;
    // The same name in another case of its letters finds the same property (the extension checks that
    // the place read is the place stored into).
    const auto sameLetters = [](unsigned char x, unsigned char y) {
        return x == y || (x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y));
    };
    const bool sameName =
        std::equal(read.member().begin(), read.member().end(), a.member.begin(), a.member.end(), sameLetters);
    return sameName ? &a.value->as<BinaryExpr>() : nullptr;
}
inline const BinaryExpr* extendsMemberOfMe(const MemberAssignmentExpr& a) {
    return a.object->kind == Expression::Kind::selfExpression ? extendsMember(a) : nullptr;
}
inline const BinaryExpr* extendsElement(const IndexAssignmentExpr& a) {
    if (a.object->kind != Expression::Kind::identifier || !isSum(*a.value)) return nullptr;
    const Expression& first = *innermostSum(a.value->as<BinaryExpr>()).left;
    if (first.kind != Expression::Kind::indexAccess) return nullptr;
    const auto& read = first.as<IndexAccessExpr>();
    return read.object->kind == Expression::Kind::identifier &&
                   read.object->as<IdentifierExpr>().symbol == a.object->as<IdentifierExpr>().symbol &&
                   sameKey(*read.index, *a.index)
               ? &a.value->as<BinaryExpr>()
               : nullptr;
}
// The sums of the chain from the outermost to the innermost. It is taken each time such a chain is
// evaluated: chains of up to eight sums, nearly all of them, are held without an allocation.
class SumChain {
public:
    explicit SumChain(const BinaryExpr& outermost) : SumChain(outermost, nullptr) {}
    // The sums whose right sides a text extension appends: a first `"" + s` (extendedTerm) is not one.
    struct Extension {};
    SumChain(const BinaryExpr& outermost, Extension) : SumChain(outermost, textBase(outermost)) {}

private:
    static const BinaryExpr* textBase(const BinaryExpr& outermost) {
        const BinaryExpr& innermost = innermostSum(outermost);
        return &innermost != &outermost && textOfName(innermost) ? &innermost : nullptr;
    }
    // The chain down to the sum above `base`, or to the innermost.
    SumChain(const BinaryExpr& outermost, const BinaryExpr* base) {
        for (const BinaryExpr* b = &outermost;; b = &b->left->as<BinaryExpr>()) {
            if (count < kInline) {
                held[count] = b;
            } else {
                if (count == kInline) spilled.assign(held.begin(), held.end());
                spilled.push_back(b);
            }
            ++count;
            if (!isSum(*b->left) || b->left.get() == base) break;
        }
    }

public:
    std::size_t size() const { return count; }
    // 0 is the outermost sum.
    const BinaryExpr& operator[](std::size_t k) const { return *(count <= kInline ? held[k] : spilled[k]); }
    const BinaryExpr& innermost() const { return (*this)[count - 1]; }

private:
    static constexpr std::size_t kInline = 8;
    std::array<const BinaryExpr*, kInline> held;
    std::vector<const BinaryExpr*> spilled;
    std::size_t count = 0;
};

} // namespace tolvarine::form
