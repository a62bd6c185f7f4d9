// The handlers of the compiled forms (EvaluationForms.h): numeric subtrees computed unboxed, comparisons
// decided without making values, and assignments straight into the resolved slot. The call form lives
// with the other calls (InterpreterCalls.cpp).
#include "language/BuiltinMembers.h"
#include "language/EvaluationForms.h"
#include "language/Interpreter.h"

#include <limits>

namespace tolvarine {

namespace {

using form::Number;

Number integerNumber(std::int64_t value) {
    Number n;
    n.integer = value;
    n.type = Number::integerNumber;
    return n;
}
Number doubleNumber(double value) {
    Number n;
    n.real = value;
    n.type = Number::doubleNumber;
    return n;
}
Number noNumber() {
    Number n;
    n.integer = 0;
    n.type = Number::none;
    return n;
}

// The same results, and the same refusals, as fastArithmetic: whatever it leaves to the general
// operator path is left to it here too.
Number arithmetic(TokenType op, Number a, Number b) {
    if (a.type == Number::integerNumber && b.type == Number::integerNumber) {
        std::int64_t r;
        switch (op) {
        case TokenType::plus:
            return __builtin_add_overflow(a.integer, b.integer, &r) ? noNumber() : integerNumber(r);
        case TokenType::minus:
            return __builtin_sub_overflow(a.integer, b.integer, &r) ? noNumber() : integerNumber(r);
        case TokenType::star:
            return __builtin_mul_overflow(a.integer, b.integer, &r) ? noNumber() : integerNumber(r);
        case TokenType::mod:
            return b.integer <= 0 ? noNumber() : integerNumber(a.integer % b.integer);
        case TokenType::backslash:
            return b.integer <= 0 ? noNumber() : integerNumber(a.integer / b.integer);
        default:
            return noNumber();
        }
    }
    if (a.type == Number::doubleNumber && b.type == Number::doubleNumber) {
        switch (op) {
        case TokenType::plus:
            return doubleNumber(a.real + b.real);
        case TokenType::minus:
            return doubleNumber(a.real - b.real);
        case TokenType::star:
            return doubleNumber(a.real * b.real);
        default:
            return noNumber();
        }
    }
    return noNumber();
}

// 1 or 0, or -1 for the general path; doubles ordered as compareValues orders them.
int comparison(TokenType op, Number a, Number b) {
    if (a.type == Number::integerNumber && b.type == Number::integerNumber) {
        switch (op) {
        case TokenType::equal:
            return a.integer == b.integer;
        case TokenType::notEqual:
            return a.integer != b.integer;
        case TokenType::less:
            return a.integer < b.integer;
        case TokenType::lessEqual:
            return a.integer <= b.integer;
        case TokenType::greater:
            return a.integer > b.integer;
        case TokenType::greaterEqual:
            return a.integer >= b.integer;
        default:
            return -1;
        }
    }
    if (a.type == Number::doubleNumber && b.type == Number::doubleNumber) {
        switch (op) {
        case TokenType::less:
            return a.real < b.real;
        case TokenType::lessEqual:
            return !(b.real < a.real);
        case TokenType::greater:
            return b.real < a.real;
        case TokenType::greaterEqual:
            return !(a.real < b.real);
        default:
            return -1;
        }
    }
    return -1;
}

TolvarineValue boxed(Number n) {
    return n.type == Number::integerNumber ? TolvarineValue::makeInteger(n.integer)
                                           : TolvarineValue::makeDouble(n.real);
}

// `x.ToString()`, as an interpolated string writes each of its expressions.
const MemberAccessExpr* toStringCall(const Expression& e) {
    if (e.kind != Expression::Kind::call) return nullptr;
    const auto& call = e.as<CallExpr>();
    if (!call.arguments.empty() || call.callee->kind != Expression::Kind::memberAccess) return nullptr;
    static const Symbol toString = Symbol::intern("ToString");
    const auto& m = call.callee->as<MemberAccessExpr>();
    return m.memberSymbol == toString ? &m : nullptr;
}

// As `+` on a text appends a value: a text measured before it is copied, anything else once written.
void appendAsSum(const TolvarineValue& value, std::string& out, std::size_t extending, std::int64_t line) {
    if (value.isText()) checkTextLength(extending + out.size() + value.textValue().size(), line);
    value.appendDescription(out);
    checkTextLength(extending + out.size(), line);
}

} // namespace

// An operand of a numeric form: variables and literals, the leaves of nearly every such subtree, are read
// here without a call of their own.
[[gnu::always_inline]] inline Interpreter::PureNumber Interpreter::pureOperand(const Expression& e) {
    switch (e.kind) {
    case Expression::Kind::integerLiteral:
        return integerNumber(e.as<IntegerLiteralExpr>().value);
    case Expression::Kind::doubleLiteral:
        return doubleNumber(e.as<DoubleLiteralExpr>().value);
    case Expression::Kind::identifier: {
        const auto& id = e.as<IdentifierExpr>();
        const TolvarineValue* value = variableSlot(id, id.symbol);
        if (!value) return noNumber();
        if (value->isInteger()) return integerNumber(value->integerValue());
        if (value->isDouble()) return doubleNumber(value->doubleValue());
        return noNumber();
    }
    default:
        return pureNumber(e);
    }
}

Interpreter::PureNumber Interpreter::pureNumber(const Expression& e) {
    switch (e.kind) {
    case Expression::Kind::integerLiteral:
    case Expression::Kind::doubleLiteral:
    case Expression::Kind::identifier:
        return pureOperand(e);
    case Expression::Kind::grouping:
        return pureOperand(*e.as<GroupingExpr>().expression);
    case Expression::Kind::unary: {
        Number n = pureOperand(*e.as<UnaryExpr>().operand);
        if (n.type == Number::doubleNumber) return doubleNumber(-n.real);
        if (n.type == Number::integerNumber && n.integer != std::numeric_limits<std::int64_t>::min())
            return integerNumber(-n.integer);
        return noNumber();
    }
    case Expression::Kind::binary: {
        const auto& b = e.as<BinaryExpr>();
        Number left = pureOperand(*b.left);
        if (left.type == Number::none) return left;
        return arithmetic(b.op, left, pureOperand(*b.right));
    }
    default:
        return noNumber();
    }
}

int Interpreter::pureComparison(const BinaryExpr& b) {
    Number left = pureOperand(*b.left);
    if (left.type == Number::none) return -1;
    return comparison(b.op, left, pureOperand(*b.right));
}

TolvarineValue Interpreter::evaluatePureNumber(const Expression& e) {
    Number n = pureNumber(e);
    if (n.type != Number::none) [[likely]]
        return boxed(n);
    if (e.kind == Expression::Kind::unary) return evaluateUnary(e.as<UnaryExpr>());
    return evaluateBinary(e.as<BinaryExpr>());
}

TolvarineValue Interpreter::evaluatePureComparison(const BinaryExpr& b) {
    int decided = pureComparison(b);
    if (decided >= 0) [[likely]]
        return TolvarineValue::makeBoolean(decided != 0);
    return evaluateBinary(b);
}

TolvarineValue Interpreter::evaluateAssignValue(const AssignmentExpr& e) {
    if (e.value->form == form::pureNumber) {
        // A number computed unboxed goes into the variable's storage as it is.
        Number n = pureNumber(*e.value);
        if (n.type != Number::none) [[likely]] {
            TolvarineValue value = boxed(n);
            if (TolvarineValue* slot = variableSlot(e, e.symbol)) [[likely]]
                *slot = value;
            else
                environment->assign(e.symbol, value, e.line);
            return value;
        }
        // `n = n + 1` with n a text extends it in place: the general handler knows how.
        return evaluateAssignment(e);
    }
    TolvarineValue value = evaluateExpression(*e.value);
    // Resolved after the value: evaluating it may change the scopes.
    if (TolvarineValue* slot = variableSlot(e, e.symbol))
        *slot = value;
    else
        environment->assign(e.symbol, value, e.line);
    return value;
}

TolvarineValue Interpreter::evaluateTextSum(const BinaryExpr& e) {
    const form::SumChain sums(e);
    std::string out = literalText(sums.innermost().left->as<StringLiteralExpr>()).textValue();
    for (std::size_t k = sums.size(); k-- > 0;)
        appendTerm(*sums[k].right, out, 0, sums[k].line);
    return TolvarineValue::makeText(std::move(out));
}

void Interpreter::appendTerm(const Expression& term, std::string& out, std::size_t extending,
                             std::int64_t line) {
    if (const MemberAccessExpr* m = toStringCall(term)) {
        // A number's or a text's own ToString() is what `+` would write of it: written in place.
        TolvarineValue receiver = evaluateExpression(*m->object);
        if (receiver.isInteger() || receiver.isText())
            appendAsSum(receiver, out, extending, line);
        else
            appendAsSum(callOnReceiver(*m, receiver, {}, term.line, nullptr), out, extending, line);
        return;
    }
    appendAsSum(evaluateExpression(term), out, extending, line);
}

} // namespace tolvarine
