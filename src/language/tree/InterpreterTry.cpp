// Try, Catch and Finally, and Select Case.
#include "language/tree/CallFrames.h"
#include "language/tree/Interpreter.h"

namespace tolvarine {

using detail::ScopeSwap;

namespace {

// How a body ended: a completion, or an exception in flight (kept to be passed on after Finally).
struct Outcome {
    // Stays normal when the body throws, since the assignment in capture never happens; failure
    // alone then tells how the body ended.
    Completion completion = Completion::normal;
    std::exception_ptr failure;
    bool ended() const { return completion != Completion::normal || failure; }
};

// Turns an exception into a value, so that executeTry can run Finally before the exception travels
// on.
template <class Body> Outcome capture(Body body) {
    Outcome outcome;
    try {
        outcome.completion = body();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

} // namespace

Completion Interpreter::executeTry(const TryCatchStmt& s) {
    // The Try scope is whatever is current; every guard below restores it on the way out of a failure.
    Outcome outcome;
    // Set only for an error that Catch may handle. The test is on the optional, so an error with
    // an empty description still reaches Catch.
    std::optional<std::string> caught;
    try {
        outcome.completion = executeBlock(s.tryBody);
    } catch (TolvarineError& e) {
        // A signal travels as a TolvarineError too, but Catch must not swallow it: it is kept like
        // a foreign exception and rethrown after Finally.
        if (e.isSignal())
            outcome.failure = std::current_exception();
        else
            caught = e.errorDescription();
    } catch (...) {
        // Errors of other types are not caught; Finally still runs.
        outcome.failure = std::current_exception();
    }

    if (caught) {
        // Catch runs after the C++ handler has ended, and under capture, so an error raised in the
        // Catch body replaces the outcome and still lets Finally run.
        outcome = capture([&] {
            // The catch variable lives in a child scope that ends with this lambda, so Finally
            // runs in the Try scope again.
            ScopeSwap catchScope(*this, Environment::make(environment));
            if (s.catchVariable)
                environment->define(s.catchSymbol, TolvarineValue::makeText(std::move(*caught)));
            return executeBlock(s.catchBody);
        });
    }

    if (s.finallyBody) {
        // Finally's own failure or signal wins over whatever was on its way out.
        Completion f = executeBlock(*s.finallyBody);
        // Returning here drops a pending failure as well as a pending completion. Only a Finally
        // that ends normally lets the earlier outcome through.
        if (f != Completion::normal) return f;
    }
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    return outcome.completion;
}

// The type of `b` picks the rule. Types without a case, arrays for instance, compare unequal even
// to themselves.
bool Interpreter::valuesEqual(const TolvarineValue& a, const TolvarineValue& b) {
    if (a.isNil()) return b.isNil();
    switch (b.type()) {
    case ValueType::Text:
        if (!a.isText()) return false;
        // A negative answer means the bytes cannot decide, as when an accented letter may be one
        // code point or a letter plus a combining mark; the canonical comparison then settles it.
        if (const int byBytes = a.textEqualityByBytes(b); byBytes >= 0) return byBytes == 1;
        return textsCanonicallyEqual(a.textValue(), b.textValue());
    case ValueType::Integer:
        if (a.isInteger()) return a.integerValue() == b.integerValue();
        // Mixed numbers compare as doubles, so 3 equals 3.0.
        if (a.isDouble()) return a.doubleValue() == double(b.integerValue());
        return false;
    case ValueType::Double:
        if (a.isInteger()) return double(a.integerValue()) == b.doubleValue();
        if (a.isDouble()) return a.doubleValue() == b.doubleValue();
        return false;
    case ValueType::Boolean:
        return a.isBoolean() && a.booleanValue() == b.booleanValue();
    default:
        return false;
    }
}

Completion Interpreter::executeSelect(const SelectCaseStmt& s) {
    // Evaluated once, while case values are evaluated in order and only until one matches.
    TolvarineValue subject = evaluateExpression(*s.expression);
    for (const SelectCaseClause& clause : s.cases) {
        for (const ExprPtr& value : clause.values) {
            if (!value) continue;
            bool matches = false;
            // A null literal on the left marks a comparison whose left side is the subject: with
            // subject 7, operator greater and right side 5, order is positive and the clause
            // matches.
            if (value->kind == Expression::Kind::binary &&
                value->as<BinaryExpr>().left->kind == Expression::Kind::nullLiteral) {
                const auto& comparison = value->as<BinaryExpr>();
                TolvarineValue operand = evaluateExpression(*comparison.right);
                int order = compareValues(subject, operand, s.line);
                switch (comparison.op) {
                case TokenType::equal:
                    // Equality goes through valuesEqual rather than order, so it agrees with a
                    // plain case value.
                    matches = valuesEqual(subject, operand);
                    break;
                case TokenType::notEqual:
                    matches = !valuesEqual(subject, operand);
                    break;
                case TokenType::less:
                    matches = order < 0;
                    break;
                case TokenType::lessEqual:
                    matches = order <= 0;
                    break;
                case TokenType::greater:
                    matches = order > 0;
                    break;
                case TokenType::greaterEqual:
                    matches = order >= 0;
                    break;
                default:
                    matches = false;
                    break;
                }
            } else {
                matches = valuesEqual(subject, evaluateExpression(*value));
            }
            // The first match decides; later clauses are neither evaluated nor run.
            if (matches) return executeBlock(clause.body);
        }
    }
    if (s.elseBody) return executeBlock(*s.elseBody);
    return Completion::normal;
}

} // namespace tolvarine
