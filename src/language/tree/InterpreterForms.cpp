// The handlers of the compiled forms (EvaluationForms.h): numeric subtrees computed unboxed, comparisons
// decided without making values, and assignments straight into the resolved slot. The call form lives
// with the other calls (InterpreterCalls.cpp).
#include "language/syntax/EvaluationForms.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterForms.h"

#include <charconv>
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

double real(Number n) {
    return n.type == Number::integerNumber ? double(n.integer) : n.real;
}

// The operators' results on two numbers, as the general operator paths give them: Integer with Integer
// stays Integer, a pair with a Double is computed in doubles. What is left (an overflow, a divisor of
// zero, a Double under Mod or `\`, a Boolean other than added to a number) comes back as `none`, and
// the caller hands the same operands to the general operator, which gives the result or the error; an
// operand that is none also gives none.
[[gnu::always_inline]] inline Number arithmetic(TokenType op, Number a, Number b) {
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
            return doubleNumber(addDoubles(a.real, b.real));
        case TokenType::minus:
            return doubleNumber(subtractDoubles(a.real, b.real));
        case TokenType::star:
            return doubleNumber(multiplyDoubles(a.real, b.real));
        default:
            return noNumber();
        }
    }
    // The right operand may be none: the left one never is.
    if (b.type == Number::none) return b;
    if (a.type == Number::booleanValue || b.type == Number::booleanValue) {
        // A Boolean added to a number counts as 1 or 0.
        if (op != TokenType::plus || b.type != Number::booleanValue) return noNumber();
        if (a.type == Number::doubleNumber) return doubleNumber(addDoubles(a.real, b.boolean ? 1.0 : 0.0));
        std::int64_t r;
        if (a.type != Number::integerNumber || __builtin_add_overflow(a.integer, std::int64_t(b.boolean), &r))
            return noNumber();
        return integerNumber(r);
    }
    // An Integer and a Double.
    switch (op) {
    case TokenType::plus:
        return doubleNumber(addDoubles(real(a), real(b)));
    case TokenType::minus:
        return doubleNumber(subtractDoubles(real(a), real(b)));
    case TokenType::star:
        return doubleNumber(multiplyDoubles(real(a), real(b)));
    default:
        return noNumber();
    }
}

// 1 or 0, or -1 when the general operator must decide (a Boolean operand) or an operand is none; `op` is
// a comparison. An Integer with a Double is compared in doubles.
[[gnu::always_inline]] inline int comparison(TokenType op, Number a, Number b) {
    if (a.type == Number::integerNumber && b.type == Number::integerNumber)
        return integersCompare(op, a.integer, b.integer);
    if (a.type == Number::doubleNumber && b.type == Number::doubleNumber) return doublesCompare(op, a.real, b.real);
    // The right operand may be none: the left one never is.
    if (b.type == Number::none || a.type == Number::booleanValue || b.type == Number::booleanValue) return -1;
    return doublesCompare(op, real(a), real(b));
}

TolvarineValue boxed(Number n) {
    switch (n.type) {
    case Number::integerNumber:
        return TolvarineValue::makeInteger(n.integer);
    case Number::doubleNumber:
        return TolvarineValue::makeDouble(n.real);
    case Number::booleanValue:
        return TolvarineValue::makeBoolean(n.boolean);
    case Number::none:
        break;
    }
    return {};
}

// The result of a numeric form's operator node, never a Boolean.
TolvarineValue boxedNumber(Number n) {
    return n.type == Number::integerNumber ? TolvarineValue::makeInteger(n.integer)
                                           : TolvarineValue::makeDouble(n.real);
}

Number unboxed(const TolvarineValue& value) {
    if (value.isInteger()) return integerNumber(value.integerValue());
    if (value.isDouble()) return doubleNumber(value.doubleValue());
    return noNumber();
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

} // namespace

// A text measured before it is copied, anything else once written.
void detail::appendAsSum(const TolvarineValue& value, std::string& out, std::size_t extending,
                         std::int64_t line) {
    // The two kinds nearly every sum and interpolation writes, without the general text form's way.
    if (value.isText()) {
        const std::string_view text = value.textView();
        checkTextLength(extending + out.size() + text.size(), line);
        out += text;
        return;
    }
    if (value.isInteger()) {
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, value.integerValue()).ptr;
        out.append(digits, std::size_t(end - digits));
    } else {
        value.appendDescription(out);
    }
    checkTextLength(extending + out.size(), line);
}

TolvarineValue* detail::extendText(TolvarineValue* now, TolvarineValue& left, std::string_view tail,
                                   TolvarineValue& joined) {
    if (now && now->sharesStorageWith(left)) {
        left = TolvarineValue(); // now the variable may be the text's only holder
        now->appendText(tail);
        return now;
    }
    std::string text = left.textValue();
    text += tail;
    left = TolvarineValue();
    joined = TolvarineValue::makeText(std::move(text));
    return nullptr;
}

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
        if (value->isBoolean()) {
            Number n;
            n.boolean = value->booleanValue();
            n.type = Number::booleanValue;
            return n;
        }
        return noNumber();
    }
    default:
        return pureNumber(e);
    }
}

// Operands read, the operator left to the general path: its result is a number, or it throws the error
// the general path would throw at this node.
Interpreter::PureNumber Interpreter::generalArithmetic(const Expression& e, PureNumber left, PureNumber right) {
    if (e.kind == Expression::Kind::unary)
        return unboxed(applyUnaryOperator(e.as<UnaryExpr>().op, boxed(left), e.line));
    const auto& b = e.as<BinaryExpr>();
    return unboxed(applyBinaryOperator(b.op, boxed(left), boxed(right), b.line));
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
        if (n.type == Number::none) return n;
        return generalArithmetic(e, n, n);
    }
    case Expression::Kind::binary: {
        const auto& b = e.as<BinaryExpr>();
        // Each operand is read once: past this point the result, or the error, is the general one.
        Number left = pureOperand(*b.left);
        if (left.type == Number::none) return left;
        Number right = pureOperand(*b.right);
        Number result = arithmetic(b.op, left, right);
        if (result.type != Number::none) [[likely]]
            return result;
        if (right.type == Number::none) return right;
        return generalArithmetic(e, left, right);
    }
    default:
        return noNumber();
    }
}

int Interpreter::pureComparison(const BinaryExpr& b) {
    Number left = pureOperand(*b.left);
    if (left.type == Number::none) return -1;
    Number right = pureOperand(*b.right);
    int decided = comparison(b.op, left, right);
    if (decided >= 0) [[likely]]
        return decided;
    if (right.type == Number::none) return -1;
    return applyBinaryOperator(b.op, boxed(left), boxed(right), b.line).isTruthy() ? 1 : 0;
}

TolvarineValue Interpreter::evaluatePureNumber(const Expression& e) {
    Number n = pureNumber(e);
    if (n.type != Number::none) [[likely]]
        return boxedNumber(n);
    return evaluateNumberInGeneral(e);
}

TolvarineValue Interpreter::evaluateNumberInGeneral(const Expression& e) {
    // An operand is not a number (a text, Nil, an unbound name): the general handlers decide.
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
            TolvarineValue value = boxedNumber(n);
            if (TolvarineValue* slot = variableSlot(e, e.symbol)) [[likely]]
                *slot = value;
            else
                environment->assign(e.symbol, value, e.line);
            return value;
        }
        // `n = n + 1` with n a text extends it in place: the general handler knows how.
        if (form::extendsItself(e)) return evaluateAssignment(e);
        return storeAssigned(e, evaluateNumberInGeneral(*e.value));
    }
    return storeAssigned(e, evaluateExpression(*e.value));
}

TolvarineValue Interpreter::storeAssigned(const AssignmentExpr& e, TolvarineValue value) {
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
    // A variable's Integer or text (around any parentheses) written from its storage, not copied first;
    // false for anything else, which is then evaluated (reading a variable again changes nothing).
    // Writing either kind runs nothing that could rebind the variable.
    const auto fromStorage = [&](const Expression& e) {
        const Expression* x = &e;
        while (x->kind == Expression::Kind::grouping)
            x = x->as<GroupingExpr>().expression.get();
        if (x->kind != Expression::Kind::identifier) return false;
        const TolvarineValue& value = variableValue(x->as<IdentifierExpr>());
        if (!value.isInteger() && !value.isText()) return false;
        detail::appendAsSum(value, out, extending, line);
        return true;
    };
    // An Integer computed unboxed by a numeric form (around any parentheses) written without a value
    // made for it; false for any other result, which is then evaluated (the form reads only variables
    // and literals, so computing it again changes nothing).
    const auto unboxedInteger = [&](const Expression& e) {
        const Expression* x = &e;
        while (x->kind == Expression::Kind::grouping)
            x = x->as<GroupingExpr>().expression.get();
        if (x->form != form::pureNumber) return false;
        const Number n = pureNumber(*x);
        if (n.type != Number::integerNumber) return false;
        detail::appendAsSum(TolvarineValue::makeInteger(n.integer), out, extending, line);
        return true;
    };
    const Expression* inner = &term;
    while (inner->kind == Expression::Kind::grouping)
        inner = inner->as<GroupingExpr>().expression.get();
    if (inner->kind == Expression::Kind::stringLiteral) {
        // An interpolation's fixed pieces: the literal's own bytes, as its text would append them.
        const std::string& text = inner->as<StringLiteralExpr>().value;
        checkTextLength(extending + out.size() + text.size(), line);
        out += text;
        return;
    }
    if (inner->form == form::textSum) {
        // An interpolated text (or a sum from a text literal) writes its pieces in place, as appending the
        // text it makes would write them; its own length is measured alone, as that text's would be (the
        // unsigned sum wraps to the length written since `start`).
        const form::SumChain sums(inner->as<BinaryExpr>());
        const std::size_t start = out.size();
        out += sums.innermost().left->as<StringLiteralExpr>().value;
        for (std::size_t k = sums.size(); k-- > 0;)
            appendTerm(*sums[k].right, out, std::size_t(0) - start, sums[k].line);
        checkTextLength(extending + out.size(), line);
        return;
    }
    if (const MemberAccessExpr* m = toStringCall(term)) {
        // A number's or a text's own ToString() is what `+` would write of it: written in place.
        if (fromStorage(*m->object) || unboxedInteger(*m->object)) return;
        TolvarineValue receiver = evaluateExpression(*m->object);
        if (receiver.isInteger() || receiver.isText())
            detail::appendAsSum(receiver, out, extending, line);
        else
            detail::appendAsSum(callOnReceiver(*m, receiver, {}, term.line, nullptr), out, extending, line);
        return;
    }
    if (fromStorage(*inner) || unboxedInteger(*inner)) return;
    detail::appendAsSum(evaluateExpression(term), out, extending, line);
}

} // namespace tolvarine
