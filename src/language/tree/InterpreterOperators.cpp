// Operators and comparisons. Integer arithmetic stays in 64 bits; a result outside that range is a
// runtime error rather than a silent wrap-around.
#include "language/tree/BuiltinMembers.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"

#include <cmath>
#include <limits>

namespace tolvarine {

namespace {

// `what` is pasted into the sentence with its article, as in "an addition". Because this never
// returns, a caller can go straight on after its overflow test without another branch, and the
// wrapped result is never used.
[[noreturn]] void overflow(const char* what, std::int64_t line) {
    throw TolvarineError::runtimeError(std::string("Integer overflow: the result of ") + what +
                                           " is outside the range of 64-bit integers",
                                       line);
}

// The numeric reading of `-`, `*` and `/`: the same as asDouble.
inline std::optional<double> numeric(const TolvarineValue& v) {
    // The two number kinds are read directly and other kinds go through asDouble, where an empty
    // result means there is no numeric reading. An Integer beyond 2^53 may be rounded here, which
    // is why the callers that can keep an Integer result handle Integer pairs before calling this.
    if (v.isDouble()) return v.doubleValue();
    if (v.isInteger()) return double(v.integerValue());
    return v.asDouble();
}

// The integer reading shared by `\` and Mod. An empty result is left to the caller, which knows
// which operator to name in the type error.
inline std::optional<std::int64_t> integral(const TolvarineValue& v) {
    if (v.isInteger()) return v.integerValue();
    return v.asInteger();
}

// The order of the cases decides the meaning: Integer pairs stay exact, then a Text on either side
// turns `+` into joining, and only then do mixed numbers and Booleans count. Moving the number
// cases above the Text ones would make a number plus a Text a type error.
TolvarineValue add(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    if (left.isInteger() && right.isInteger()) {
        std::int64_t r;
        // The builtin reports overflow instead of performing a signed addition that C++ leaves
        // undefined: 9223372036854775807 + 1 raises the error.
        if (__builtin_add_overflow(left.integerValue(), right.integerValue(), &r))
            overflow("an addition", line);
        return TolvarineValue::makeInteger(r);
    }
    if (left.isDouble() && right.isDouble())
        return TolvarineValue::makeDouble(addDoubles(left.doubleValue(), right.doubleValue()));
    if (left.isText()) {
        // A pair accepted here is built in one step and returns before the length checks below.
        if (joinsTextAndInteger(left, right))
            return TolvarineValue::makeTextWithInteger(left.textView(), right.integerValue());
        // With two texts the joined length is known beforehand, so it is checked before the left
        // one is copied. For other kinds on the right the length is known only once the
        // description is appended, hence the second check.
        if (right.isText()) checkTextLength(left.textValue().size() + right.textValue().size(), line);
        std::string out = left.textValue();
        right.appendDescription(out);
        checkTextLength(out.size(), line);
        return TolvarineValue::makeText(std::move(out));
    }
    // The left side is not a Text here, so its description comes first and operand order is kept.
    if (right.isText()) {
        std::string out = left.description();
        checkTextLength(out.size() + right.textValue().size(), line);
        out += right.textValue();
        return TolvarineValue::makeText(std::move(out));
    }
    if (left.isDouble()) {
        if (right.isInteger())
            return TolvarineValue::makeDouble(addDoubles(left.doubleValue(), double(right.integerValue())));
        // A Boolean counts as 1 or 0: 2.5 + True gives 3.5.
        if (right.isBoolean())
            return TolvarineValue::makeDouble(addDoubles(left.doubleValue(), right.booleanValue() ? 1.0 : 0.0));
        if (right.isDouble()) return TolvarineValue::makeDouble(addDoubles(left.doubleValue(), right.doubleValue()));
        throw TolvarineError::typeError("Cannot add " + right.typeName() + " to Double", line);
    }
    if (left.isInteger()) {
        if (right.isDouble())
            return TolvarineValue::makeDouble(addDoubles(double(left.integerValue()), right.doubleValue()));
        // The sum stays an Integer, so 5 + True is 6, and the largest Integer plus True still has
        // to be caught as an overflow.
        if (right.isBoolean()) {
            std::int64_t r;
            if (__builtin_add_overflow(left.integerValue(), std::int64_t(right.booleanValue()), &r))
                overflow("an addition", line);
            return TolvarineValue::makeInteger(r);
        }
        throw TolvarineError::typeError("Cannot add " + right.typeName() + " to Integer", line);
    }
    // Reached when the left side is neither Text nor number and the right side is not Text. A
    // Boolean on the left therefore ends here, though one on the right of a number is added.
    throw TolvarineError::typeError("Cannot add " + left.typeName() + " and " + right.typeName(), line);
}

TolvarineValue subtract(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    if (left.isInteger() && right.isInteger()) {
        std::int64_t r;
        if (__builtin_sub_overflow(left.integerValue(), right.integerValue(), &r))
            overflow("a subtraction", line);
        return TolvarineValue::makeInteger(r);
    }
    // `l` is initialised before `r`, so the right side is read only if the left had a numeric
    // reading. One Double is enough to make the result a Double: 5 - 2.5 gives 2.5.
    std::optional<double> l = numeric(left), r = l ? numeric(right) : std::nullopt;
    if (!l || !r)
        throw TolvarineError::typeError("Cannot subtract " + right.typeName() + " from " + left.typeName(),
                                        line);
    return TolvarineValue::makeDouble(subtractDoubles(*l, *r));
}

TolvarineValue multiply(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    if (left.isInteger() && right.isInteger()) {
        std::int64_t r;
        if (__builtin_mul_overflow(left.integerValue(), right.integerValue(), &r))
            overflow("a multiplication", line);
        return TolvarineValue::makeInteger(r);
    }
    // A Text with an integer count on either side is repeated. If the other operand has no integer
    // reading, control falls through to the numeric reading below, which raises the type error
    // when either side lacks one.
    if (left.isText()) {
        if (std::optional<std::int64_t> n = right.asInteger())
            return TolvarineValue::makeText(repeatText(left.textValue(), *n, line));
    }
    if (right.isText()) {
        if (std::optional<std::int64_t> n = left.asInteger())
            return TolvarineValue::makeText(repeatText(right.textValue(), *n, line));
    }
    std::optional<double> l = numeric(left), r = l ? numeric(right) : std::nullopt;
    if (!l || !r)
        throw TolvarineError::typeError("Cannot multiply " + left.typeName() + " by " + right.typeName(),
                                        line);
    return TolvarineValue::makeDouble(multiplyDoubles(*l, *r));
}

// Division gives a Double even for two Integers: 7 / 2 is 3.5. Whole-number division is
// integerDivide's work.
TolvarineValue divide(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    std::optional<double> l = numeric(left), r = l ? numeric(right) : std::nullopt;
    if (!l || !r)
        throw TolvarineError::typeError("Cannot divide " + left.typeName() + " by " + right.typeName(), line);
    // Negative zero compares equal to 0.0, so both zeros are refused.
    if (*r == 0.0) throw TolvarineError::divisionByZero(line);
    return TolvarineValue::makeDouble(divideDoubles(*l, *r));
}

// `\` and Mod share one body because they need the same readings and the same guards before the
// division.
TolvarineValue integerDivide(const TolvarineValue& left, const TolvarineValue& right, bool remainder,
                             std::int64_t line) {
    std::optional<std::int64_t> l = integral(left), r = l ? integral(right) : std::nullopt;
    if (!l || !r)
        throw TolvarineError::typeError(
            remainder ? "Mod requires integer operands" : "Integer division requires integer operands", line);
    if (*r == 0) throw TolvarineError::divisionByZero(line);
    // The quotient would be 2^63, one past the largest Integer, and C++ leaves both `/` and `%`
    // undefined for this pair. The remainder is mathematically 0, so Mod answers without dividing.
    if (*l == std::numeric_limits<std::int64_t>::min() && *r == -1) {
        if (remainder) return TolvarineValue::makeInteger(0);
        overflow("an integer division", line);
    }
    return TolvarineValue::makeInteger(remainder ? *l % *r : *l / *r);
}

// The result is a Double even for Integers, 2 ^ 3 being 8.0, so a large power does not meet the
// 64-bit overflow error.
TolvarineValue power(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    std::optional<double> l = left.asDouble(), r = l ? right.asDouble() : std::nullopt;
    if (!l || !r)
        throw TolvarineError::typeError("Cannot raise " + left.typeName() + " to " + right.typeName(), line);
    return TolvarineValue::makeDouble(leftNanWins(*l, std::pow(*l, *r)));
}

} // namespace

// Only the sign of the result has meaning, since the text comparison's value is passed on as it
// is. Two texts or two numbers have an order; other pairs raise a type error.
int Interpreter::compareValues(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line) {
    if (left.isText() && right.isText()) return compareTextsCanonically(left.textValue(), right.textValue());
    // Integers are compared as such because doubles would merge neighbours: 9007199254740993 and
    // 9007199254740992 become the same Double.
    if (left.isInteger() && right.isInteger()) {
        const std::int64_t a = left.integerValue(), b = right.integerValue();
        return integersCompare(TokenType::less, a, b) ? -1 : (integersCompare(TokenType::greater, a, b) ? 1 : 0);
    }
    if (left.isNumber() && right.isNumber()) {
        const double a = left.isInteger() ? double(left.integerValue()) : left.doubleValue();
        const double b = right.isInteger() ? double(right.integerValue()) : right.doubleValue();
        return doublesCompare(TokenType::less, a, b) ? -1 : (doublesCompare(TokenType::greater, a, b) ? 1 : 0);
    }
    throw TolvarineError::typeError("Cannot compare " + left.typeName() + " and " + right.typeName(), line);
}

TolvarineValue Interpreter::applyBinaryOperator(TokenType op, const TolvarineValue& left,
                                                const TolvarineValue& right, std::int64_t line) {
    // The fast path gets the first try, and a false return sends the same operands through the
    // full rules below.
    if (TolvarineValue result; fastArithmetic(op, left, right, result)) return result;
    switch (op) {
    case TokenType::plus:
        return add(left, right, line);
    case TokenType::minus:
        return subtract(left, right, line);
    case TokenType::star:
        return multiply(left, right, line);
    case TokenType::slash:
        return divide(left, right, line);
    case TokenType::backslash:
        return integerDivide(left, right, false, line);
    case TokenType::mod:
        return integerDivide(left, right, true, line);
    case TokenType::caret:
        return power(left, right, line);
    case TokenType::xor_:
        return TolvarineValue::makeBoolean(left.isTruthy() != right.isTruthy());
    case TokenType::equal:
        // Equality does not go through compareValues, so a pair without an order, such as a Text
        // and an Integer, does not meet its type error.
        return TolvarineValue::makeBoolean(valuesEqual(left, right));
    case TokenType::notEqual:
        return TolvarineValue::makeBoolean(!valuesEqual(left, right));
    case TokenType::less:
        return TolvarineValue::makeBoolean(compareValues(left, right, line) < 0);
    case TokenType::lessEqual:
        return TolvarineValue::makeBoolean(compareValues(left, right, line) <= 0);
    case TokenType::greater:
        return TolvarineValue::makeBoolean(compareValues(left, right, line) > 0);
    case TokenType::greaterEqual:
        return TolvarineValue::makeBoolean(compareValues(left, right, line) >= 0);
    default:
        throw TolvarineError::runtimeError("Unknown operator '" + std::string(tokenTypeText(op)) + "'", line);
    }
}

TolvarineValue Interpreter::applyUnaryOperator(TokenType op, const TolvarineValue& operand,
                                               std::int64_t line) {
    if (op == TokenType::not_) return TolvarineValue::makeBoolean(!operand.isTruthy());
    if (op == TokenType::minus) {
        if (operand.isDouble()) return TolvarineValue::makeDouble(-operand.doubleValue());
        if (operand.isInteger()) {
            // The lowest Integer, -9223372036854775808, has no positive counterpart in 64 bits, so
            // it must be caught before the negation, which would be undefined. Negating a Double
            // only flips its sign and needs no such test.
            if (operand.integerValue() == std::numeric_limits<std::int64_t>::min())
                overflow("a negation", line);
            return TolvarineValue::makeInteger(-operand.integerValue());
        }
        throw TolvarineError::typeError("Cannot negate " + operand.typeName(), line);
    }
    throw TolvarineError::runtimeError("Unknown operator '" + std::string(tokenTypeText(op)) + "'", line);
}

} // namespace tolvarine
