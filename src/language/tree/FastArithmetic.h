#pragma once
// The arithmetic and comparisons of two integers or two doubles, the inner loops of numeric code, small
// enough to be inlined where operators are evaluated. The results are exactly those of the general
// operator paths (`Interpreter::applyBinaryOperator`): an integer result that would overflow, a Mod or
// integer division by a divisor that is not positive and every other mix of types are left to them.

#include "language/syntax/Token.h"
#include "language/values/Value.h"

#include <cmath>

namespace tolvarine {

// A double operation's result with the left operand's sign when both operands are NaNs. The hardware
// then returns one of the two, and which one depends on the order the compiler gave the operands of `+`
// and `*` where it inlined them (it may swap them), so a program would print "nan" in one build and
// "-nan" in another. Every double operation of the language goes through these.
[[gnu::always_inline]] inline double leftNanWins(double left, double result) {
    if (__builtin_expect(std::isnan(result), 0) && std::isnan(left)) return std::copysign(result, left);
    return result;
}
[[gnu::always_inline]] inline double addDoubles(double a, double b) {
    return leftNanWins(a, a + b);
}
[[gnu::always_inline]] inline double subtractDoubles(double a, double b) {
    return leftNanWins(a, a - b);
}
[[gnu::always_inline]] inline double multiplyDoubles(double a, double b) {
    return leftNanWins(a, a * b);
}
// A double times itself: its one NaN is both operands, so whichever the hardware returns is that NaN and
// the rule above has nothing to choose.
[[gnu::always_inline]] inline double squareDoubles(double a) {
    return a * a;
}
[[gnu::always_inline]] inline double divideDoubles(double a, double b) {
    return leftNanWins(a, a / b);
}

// The one order of numbers, which every comparison of two Integers or two Doubles goes through (the
// general operator's compareValues, fastArithmetic, the compiled forms and the bytecode); `op` is one of
// the six comparison operators. A NaN is neither before nor after anything: `<=` and `>=` hold against
// it, `<` and `>` do not, and it equals nothing.
[[gnu::always_inline]] inline bool integersCompare(TokenType op, std::int64_t a, std::int64_t b) {
    switch (op) {
    case TokenType::less:
        return a < b;
    case TokenType::lessEqual:
        return a <= b;
    case TokenType::greater:
        return a > b;
    case TokenType::greaterEqual:
        return a >= b;
    case TokenType::equal:
        return a == b;
    default:
        return a != b;
    }
}
[[gnu::always_inline]] inline bool doublesCompare(TokenType op, double a, double b) {
    switch (op) {
    case TokenType::less:
        return a < b;
    case TokenType::lessEqual:
        return !(b < a);
    case TokenType::greater:
        return b < a;
    case TokenType::greaterEqual:
        return !(a < b);
    case TokenType::equal:
        return a == b;
    default:
        return !(a == b);
    }
}
// Stores the result in `out` and returns true, or returns false when the general path must decide.
inline bool fastArithmetic(TokenType op, const TolvarineValue& left, const TolvarineValue& right,
                           TolvarineValue& out) {
    if (left.isInteger() && right.isInteger()) {
        const std::int64_t a = left.integerValue(), b = right.integerValue();
        std::int64_t r;
        switch (op) {
        case TokenType::plus:
            if (__builtin_add_overflow(a, b, &r)) return false;
            out = TolvarineValue::makeInteger(r);
            return true;
        case TokenType::minus:
            if (__builtin_sub_overflow(a, b, &r)) return false;
            out = TolvarineValue::makeInteger(r);
            return true;
        case TokenType::star:
            if (__builtin_mul_overflow(a, b, &r)) return false;
            out = TolvarineValue::makeInteger(r);
            return true;
        case TokenType::mod:
            if (b <= 0) return false;
            out = TolvarineValue::makeInteger(a % b);
            return true;
        case TokenType::backslash:
            if (b <= 0) return false;
            out = TolvarineValue::makeInteger(a / b);
            return true;
        case TokenType::equal:
        case TokenType::notEqual:
        case TokenType::less:
        case TokenType::lessEqual:
        case TokenType::greater:
        case TokenType::greaterEqual:
            out = TolvarineValue::makeBoolean(integersCompare(op, a, b));
            return true;
        default:
            return false;
        }
    }
    if (left.isDouble() && right.isDouble()) {
        // Equality of doubles is the general operator's.
        const double a = left.doubleValue(), b = right.doubleValue();
        switch (op) {
        case TokenType::plus:
            out = TolvarineValue::makeDouble(addDoubles(a, b));
            return true;
        case TokenType::minus:
            out = TolvarineValue::makeDouble(subtractDoubles(a, b));
            return true;
        case TokenType::star:
            out = TolvarineValue::makeDouble(multiplyDoubles(a, b));
            return true;
        case TokenType::less:
        case TokenType::lessEqual:
        case TokenType::greater:
        case TokenType::greaterEqual:
            out = TolvarineValue::makeBoolean(doublesCompare(op, a, b));
            return true;
        default:
            return false;
        }
    }
    return false;
}

} // namespace tolvarine
