// Expression evaluation: one dispatch over the expression kinds.
#include "language/bytecode/BytecodeMachine.h"
#include "language/syntax/EvaluationForms.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterForms.h"
#include "language/tree/InterpreterMembers.h"
#include "language/tree/MemberSites.h"

namespace tolvarine {

const TolvarineValue& Interpreter::makeLiteralText(const StringLiteralExpr& e) {
    literalTexts.emplace_back(&e, TolvarineValue::makeText(e.value));
    e.cache = literalTexts.size();
    return literalTexts.back().second;
}

TolvarineValue* Interpreter::resolvedMiss(const CachedExpression& node, Environment& scope, Symbol name) {
    if (std::int64_t position = scope.positionOf(name); position >= 0) {
        node.cache = resolution::withPosition(node.cache, std::size_t(position));
        return &scope.valueAt(std::size_t(position));
    }
    // Not declared yet in its own scope (a Var on a path not taken): the scopes around it decide.
    if (resolution::isGlobal(node.cache) || !scope.parent()) return nullptr;
    return scope.parent()->lookup(name);
}

TolvarineValue* Interpreter::resolveVariable(const CachedExpression& node, Symbol name) {
    if (resolution::isResolved(node.cache)) return environment->lookup(name);
    // Outside a loop of the running call a node runs once per call, and each call is a new scope.
    if (callLoopDepth == 0) return environment->lookup(name);
    const Environment* scope = environment.get();
    const std::uint64_t epoch = Environment::shapeEpoch();
    std::size_t position = node.cache;
    if (position != 0 && position <= resolvedVariables.size() &&
        resolvedVariables[position - 1].node == &node) {
        ResolvedVariable& r = resolvedVariables[position - 1];
        if (r.epoch == epoch && r.scope == scope) return r.slot;
        r.slot = environment->lookup(name);
        r.scope = scope;
        r.epoch = r.slot ? epoch : 0;
        return r.slot;
    }
    TolvarineValue* slot = environment->lookup(name);
    if (slot) {
        resolvedVariables.push_back(ResolvedVariable{&node, scope, epoch, slot});
        node.cache = resolvedVariables.size();
    }
    return slot;
}


TolvarineValue Interpreter::evaluateExpression(const Expression& expression) {
    // Every case is a value made in registers or a jump to the kind's own function, so this dispatch,
    // which every node of every expression passes, needs no stack frame of its own.
    switch (expression.form) {
    case std::uint8_t(Expression::Kind::integerLiteral):
        return TolvarineValue::makeInteger(expression.as<IntegerLiteralExpr>().value);
    case std::uint8_t(Expression::Kind::doubleLiteral):
        return TolvarineValue::makeDouble(expression.as<DoubleLiteralExpr>().value);
    case std::uint8_t(Expression::Kind::stringLiteral):
        return evaluateStringLiteral(expression.as<StringLiteralExpr>());
    case std::uint8_t(Expression::Kind::booleanLiteral):
        return TolvarineValue::makeBoolean(expression.as<BooleanLiteralExpr>().value);
    case std::uint8_t(Expression::Kind::nullLiteral):
        return {};
    case std::uint8_t(Expression::Kind::identifier):
        return evaluateIdentifier(expression.as<IdentifierExpr>());
    case std::uint8_t(Expression::Kind::binary):
        return evaluateBinary(expression.as<BinaryExpr>());
    case std::uint8_t(Expression::Kind::unary):
        return evaluateUnary(expression.as<UnaryExpr>());
    case std::uint8_t(Expression::Kind::logical):
        return evaluateLogical(expression.as<LogicalExpr>());
    case std::uint8_t(Expression::Kind::call):
        return evaluateCall(expression.as<CallExpr>());
    case std::uint8_t(Expression::Kind::memberAccess):
        return evaluateMemberAccess(expression.as<MemberAccessExpr>());
    case std::uint8_t(Expression::Kind::indexAccess):
        return evaluateIndexAccess(expression.as<IndexAccessExpr>());
    case std::uint8_t(Expression::Kind::assignment):
        return evaluateAssignment(expression.as<AssignmentExpr>());
    case std::uint8_t(Expression::Kind::memberAssignment):
        return evaluateMemberAssignment(expression.as<MemberAssignmentExpr>());
    case std::uint8_t(Expression::Kind::indexAssignment):
        return evaluateIndexAssignment(expression.as<IndexAssignmentExpr>());
    case std::uint8_t(Expression::Kind::arrayLiteral):
        return evaluateArrayLiteral(expression.as<ArrayLiteralExpr>());
    case std::uint8_t(Expression::Kind::dictionaryLiteral):
        return evaluateDictionaryLiteral(expression.as<DictionaryLiteralExpr>());
    case std::uint8_t(Expression::Kind::newExpression):
        return evaluateNew(expression.as<NewExpr>());
    case std::uint8_t(Expression::Kind::selfExpression):
        return evaluateSelf(expression);
    case std::uint8_t(Expression::Kind::superExpression):
        return evaluateSuper(expression.as<SuperExpr>());
    case std::uint8_t(Expression::Kind::grouping):
        return evaluateExpression(*expression.as<GroupingExpr>().expression);
    case form::pureNumber:
        return evaluatePureNumber(expression);
    case form::pureComparison:
        return evaluatePureComparison(expression.as<BinaryExpr>());
    case form::assignValue:
        return evaluateAssignValue(expression.as<AssignmentExpr>());
    case form::callName:
        return evaluateDirectFunctionCall(expression.as<CallExpr>());
    case form::callMethod:
        return evaluateDirectMethodCall(expression.as<CallExpr>());
    case form::textSum:
        return evaluateTextSum(expression.as<BinaryExpr>());
    }
    return {};
}

TolvarineValue Interpreter::evaluateStringLiteral(const StringLiteralExpr& e) {
    return literalText(e);
}

TolvarineValue Interpreter::evaluateIdentifier(const IdentifierExpr& id) {
    return variableValue(id);
}

const TolvarineValue& Interpreter::selfValue(std::int64_t line) {
    // Only the call that gives a method its own scope binds Me, first of all, and loops never do: in a
    // method's own scope Me is the first binding of the running body's scope.
    // A method's body in registers holds it in a register instead.
    const auto& bindings = frameScope->values();
    if (!bindings.empty() && bindings.front().name == meSymbol()) [[likely]]
        return frameScope->valueAt(0);
    if (const TolvarineValue* me = machine->meInRegisters()) return *me;
    return environment->get(meSymbol(), line);
}

TolvarineValue Interpreter::evaluateSelf(const Expression& e) {
    return selfValue(e.line);
}

TolvarineValue Interpreter::evaluateUnary(const UnaryExpr& u) {
    return applyUnaryOperator(u.op, evaluateExpression(*u.operand), u.line);
}

namespace {

const Expression& ungrouped(const Expression& e) {
    const Expression* inner = &e;
    while (inner->kind == Expression::Kind::grouping)
        inner = inner->as<GroupingExpr>().expression.get();
    return *inner;
}

} // namespace

namespace {

// Chains of operators lean left; a chain longer than this is walked in a loop rather than by recursion.
constexpr int kRecursiveChain = 32;

template <class Node> bool isLongChain(const Node& top) {
    int length = 0;
    for (const Expression* e = top.left.get(); e->kind == Node::kKind; e = e->template as<Node>().left.get())
        if (++length > kRecursiveChain) return true;
    return false;
}

} // namespace

// 1 + 1 + ... + 1: the leftmost operator first, then each one above it with its right operand, in the
// order the recursion would take, without a stack frame per operator.
TolvarineValue Interpreter::evaluateBinaryChain(const BinaryExpr& top) {
    std::vector<const BinaryExpr*> chain;
    for (const BinaryExpr* b = &top;; b = &b->left->as<BinaryExpr>()) {
        chain.push_back(b);
        if (b->left->kind != Expression::Kind::binary) break;
    }
    TolvarineValue value = evaluateBinary(*chain.back());
    for (std::size_t k = chain.size() - 1; k-- > 0;) {
        const BinaryExpr& b = *chain[k];
        TolvarineValue right = evaluateExpression(*b.right);
        TolvarineValue result;
        if (!fastArithmetic(b.op, value, right, result)) result = applyBinaryOperator(b.op, value, right, b.line);
        value = std::move(result);
    }
    return value;
}

TolvarineValue Interpreter::evaluateBinary(const BinaryExpr& b) {
    if (b.left->kind == Expression::Kind::binary && isLongChain(b)) [[unlikely]]
        return evaluateBinaryChain(b);
    const Expression& l = ungrouped(*b.left);
    const Expression& r = ungrouped(*b.right);
    // Operands are read where they are stored when nothing can change them before the operator runs: a
    // variable on the left when the right side is a variable or a number (which run no code), a variable
    // on the right always (it is read last).
    const bool leftInPlace =
        l.kind == Expression::Kind::identifier &&
        (r.kind == Expression::Kind::identifier || r.kind == Expression::Kind::integerLiteral ||
         r.kind == Expression::Kind::doubleLiteral);
    const TolvarineValue leftHeld = leftInPlace ? TolvarineValue() : evaluateExpression(l);
    const TolvarineValue* left = leftInPlace ? &variableValue(l.as<IdentifierExpr>()) : &leftHeld;
    const std::uint64_t shape = Environment::shapeEpoch();
    const bool rightInPlace = r.kind == Expression::Kind::identifier;
    const TolvarineValue rightHeld = rightInPlace ? TolvarineValue()
                                     : r.kind == Expression::Kind::integerLiteral
                                         ? TolvarineValue::makeInteger(r.as<IntegerLiteralExpr>().value)
                                         : evaluateExpression(r);
    const TolvarineValue& right = rightInPlace ? variableValue(r.as<IdentifierExpr>()) : rightHeld;
    // Reading the right name may have bound a standard module in the global scope, which moves its
    // bindings: the left one is found again.
    if (leftInPlace && Environment::shapeEpoch() != shape) [[unlikely]]
        left = &variableValue(l.as<IdentifierExpr>());
    TolvarineValue result;
    if (!fastArithmetic(b.op, *left, right, result)) result = applyBinaryOperator(b.op, *left, right, b.line);
    return result;
}

// The cases below live out of line so that the dispatch's own stack frame, which every nested
// expression and every call adds to the run thread's stack, stays small.

TolvarineValue Interpreter::evaluateLogical(const LogicalExpr& l) {
    return TolvarineValue::makeBoolean(evaluateCondition(l));
}

bool Interpreter::evaluateCondition(const Expression& e) {
    if (e.form == form::pureComparison) {
        const auto& b = e.as<BinaryExpr>();
        if (int decided = pureComparison(b); decided >= 0) [[likely]]
            return decided != 0;
        return evaluateBinary(b).isTruthy();
    }
    if (e.kind == Expression::Kind::logical) {
        const auto& l = e.as<LogicalExpr>();
        if (l.left->kind == Expression::Kind::logical && isLongChain(l)) [[unlikely]]
            return evaluateLogicalChain(l);
        const bool left = evaluateCondition(*l.left);
        if (l.op == TokenType::or_) return left || evaluateCondition(*l.right);
        return left && evaluateCondition(*l.right);
    }
    if (e.kind == Expression::Kind::binary) {
        const auto& b = e.as<BinaryExpr>();
        if (b.op == TokenType::equal) return operandsEqual(b);
        if (b.op == TokenType::notEqual) return !operandsEqual(b);
    }
    return evaluateExpression(e).isTruthy();
}

namespace {

// Whether evaluating `e` runs no code and binds nothing that could change a variable read before it.
bool readsOnly(const Expression& e) {
    switch (e.kind) {
    case Expression::Kind::identifier:
    case Expression::Kind::stringLiteral:
    case Expression::Kind::integerLiteral:
    case Expression::Kind::doubleLiteral:
    case Expression::Kind::booleanLiteral:
    case Expression::Kind::nullLiteral:
        return true;
    default:
        return false;
    }
}

// `=` on two values, as valuesEqual decides it; texts whose bytes decide it are compared here.
inline bool equalInPlace(const TolvarineValue& a, const TolvarineValue& b) {
    if (a.isText() && b.isText())
        if (const int byBytes = a.textEqualityByBytes(b); byBytes >= 0) return byBytes == 1;
    return detail::Internals::valuesEqual(a, b);
}

} // namespace

// `a = b` in a condition, decided without a Boolean made for it; a text literal is compared as the run
// keeps it, not copied. The forms a walk over a text compares come first: a name, or a character read by
// position, with a literal.
bool Interpreter::operandsEqual(const BinaryExpr& b) {
    const Expression& l = *b.left;
    if (b.right->kind == Expression::Kind::stringLiteral) {
        const auto& literal = b.right->as<StringLiteralExpr>();
        if (l.kind == Expression::Kind::identifier)
            return equalInPlace(variableValue(l.as<IdentifierExpr>()), literalText(literal));
        unsigned char character;
        if (l.kind == Expression::Kind::indexAccess && asciiCharacterInPlace(l.as<IndexAccessExpr>(), character))
            return literalText(literal).textEqualsAsciiLetter(character);
    }
    return operandsEqualInGeneral(b);
}

// The other operands are read where they are stored when nothing can change them before the comparison,
// as evaluateBinary reads them.
bool Interpreter::operandsEqualInGeneral(const BinaryExpr& b) {
    const Expression& l = ungrouped(*b.left);
    const Expression& r = ungrouped(*b.right);
    const bool leftInPlace = l.kind == Expression::Kind::identifier && readsOnly(r);
    const TolvarineValue leftHeld = leftInPlace ? TolvarineValue() : evaluateExpression(l);
    const TolvarineValue* left = leftInPlace ? &variableValue(l.as<IdentifierExpr>()) : &leftHeld;
    const std::uint64_t shape = Environment::shapeEpoch();
    TolvarineValue rightHeld;
    const TolvarineValue* right;
    if (r.kind == Expression::Kind::identifier)
        right = &variableValue(r.as<IdentifierExpr>());
    else if (r.kind == Expression::Kind::stringLiteral)
        right = &literalText(r.as<StringLiteralExpr>());
    else
        right = &(rightHeld = evaluateExpression(r));
    // Reading the right name may have bound a standard module in the global scope, which moves its
    // bindings: the left one is found again.
    if (leftInPlace && Environment::shapeEpoch() != shape) [[unlikely]]
        left = &variableValue(l.as<IdentifierExpr>());
    return equalInPlace(*left, *right);
}

// `name[k]` with the name holding a text of one byte a character (ASCII) and k a name, a literal or a
// numeric form coming to an Integer inside it: the character's byte where the text keeps it, and true.
// False for anything else, which the caller then evaluates as it is written: up to the point where this
// gave up, that evaluation reads what was read here, in the same order, and fails where this failed.
bool Interpreter::asciiCharacterInPlace(const IndexAccessExpr& i, unsigned char& character) {
    const Expression& index = *i.index;
    if (i.object->kind != Expression::Kind::identifier) return false;
    const auto& name = i.object->as<IdentifierExpr>();
    const TolvarineValue* text = variableSlot(name, name.symbol);
    if (!text || !text->isText()) return false;
    const std::uint64_t shape = Environment::shapeEpoch();
    std::int64_t k;
    if (index.kind == Expression::Kind::integerLiteral) {
        k = index.as<IntegerLiteralExpr>().value;
    } else if (index.kind == Expression::Kind::identifier) {
        const auto& position = index.as<IdentifierExpr>();
        const TolvarineValue* value = variableSlot(position, position.symbol);
        if (!value || !value->isInteger()) return false;
        k = value->integerValue();
    } else if (index.form == form::pureNumber) {
        const PureNumber n = pureNumber(index);
        if (n.type != PureNumber::integerNumber) return false;
        k = n.integer;
    } else {
        return false;
    }
    // Finding the index's names may have bound a standard module in the global scope, which moves its
    // bindings.
    if (Environment::shapeEpoch() != shape) [[unlikely]]
        return false;
    const std::int64_t count = text->textCharacterCount();
    const std::string_view bytes = text->textView();
    if (std::uint64_t(k) >= std::uint64_t(count) || std::size_t(count) != bytes.size()) return false;
    character = static_cast<unsigned char>(bytes[std::size_t(k)]);
    return character < 0x80;
}

// a Or b And c ...: the leftmost operator first, each one above it deciding from the value so far whether
// its right operand runs, as the recursion would, in a loop.
bool Interpreter::evaluateLogicalChain(const LogicalExpr& top) {
    std::vector<const LogicalExpr*> chain;
    for (const LogicalExpr* l = &top;; l = &l->left->as<LogicalExpr>()) {
        chain.push_back(l);
        if (l->left->kind != Expression::Kind::logical) break;
    }
    bool value = evaluateCondition(*chain.back()->left);
    for (std::size_t k = chain.size(); k-- > 0;) {
        const LogicalExpr& l = *chain[k];
        if (l.op == TokenType::or_ ? !value : value) value = evaluateCondition(*l.right);
    }
    return value;
}

// A variable read in place, without taking a reference to its value: member and index reads run no
// program code, so the binding cannot change while they look at it.
const TolvarineValue* Interpreter::variableInPlace(const Expression& e) {
    if (e.kind == Expression::Kind::identifier) return &variableValue(e.as<IdentifierExpr>());
    if (e.kind == Expression::Kind::selfExpression) return &selfValue(e.line);
    return nullptr;
}

TolvarineValue Interpreter::evaluateMemberAccess(const MemberAccessExpr& m) {
    if (const TolvarineValue* object = variableInPlace(*m.object)) return memberAtSite(m, *object);
    TolvarineValue object = evaluateExpression(*m.object);
    return memberAtSite(m, object);
}

// accessMember through the site's cache: an object's property or method where the site found it on an
// object with the same keys, a text's, array's or dictionary's member by the row found for that type.
TolvarineValue Interpreter::memberAtSite(const MemberAccessExpr& m, const TolvarineValue& object) {
    if (const members::MemberRow* property = detail::builtinPropertyAtSite(m.site, object))
        return detail::readBuiltinProperty(*this, *property, object, m);
    switch (object.type()) {
    case ValueType::Object: {
        const TolvarineInstance& instance = object.instance();
        if (detail::objectSiteHolds(m.site, instance) ||
            detail::locateObjectMember(instance, m.member(), m.site)) {
            if (m.site.where == detail::siteProperty)
                return instance.properties.entries()[m.site.index].value;
            return instance.methodValue(detail::methodAtSite(m.site, instance));
        }
        break;
    }
    case ValueType::Text:
    case ValueType::Array:
    case ValueType::Dictionary:
        if (const void* row = detail::builtinRowAtSite(m.site, object.type(), detail::foldedMemberName(m)))
            return answerBuiltinRow(*this, object, row, m.line, m.object);
        break;
    default:
        break;
    }
    return accessMember(object, m.member(), m.line, m.object);
}

TolvarineValue Interpreter::evaluateIndexAccess(const IndexAccessExpr& i) {
    // Only when the index cannot run code that changes the variable in between: a numeric form reads
    // variables and literals only.
    Expression::Kind indexKind = i.index->kind;
    if (indexKind == Expression::Kind::identifier || indexKind == Expression::Kind::integerLiteral ||
        indexKind == Expression::Kind::stringLiteral || i.index->form == form::pureNumber) {
        if (const TolvarineValue* object = variableInPlace(*i.object)) {
            const std::uint64_t shape = Environment::shapeEpoch();
            const bool indexInPlace = indexKind == Expression::Kind::identifier;
            const TolvarineValue indexHeld = indexInPlace ? TolvarineValue() : evaluateExpression(*i.index);
            const TolvarineValue& index = indexInPlace ? variableValue(i.index->as<IdentifierExpr>()) : indexHeld;
            // Reading the index may have bound a standard module in the global scope, which moves its
            // bindings: the object is found again.
            if (Environment::shapeEpoch() != shape) [[unlikely]]
                object = variableInPlace(*i.object);
            if (index.isInteger()) [[likely]] {
                const std::int64_t k = index.integerValue();
                // An element of an array read where it is stored.
                if (object->isArray() && k >= 0 && k < std::int64_t(object->arrayCount())) [[likely]]
                    return object->arrayElement(std::size_t(k));
                if (object->isText()) return detail::characterAt(*object, k, i.line);
            }
            return accessIndex(*object, index, i.line);
        }
    }
    TolvarineValue object = evaluateExpression(*i.object);
    TolvarineValue index = evaluateExpression(*i.index);
    return accessIndex(object, index, i.line);
}

TolvarineValue Interpreter::evaluateArrayLiteral(const ArrayLiteralExpr& a) {
    std::vector<TolvarineValue> items;
    items.reserve(a.elements.size());
    for (const ExprPtr& element : a.elements)
        items.push_back(evaluateExpression(*element));
    return TolvarineValue::makeArray(std::move(items));
}

TolvarineValue Interpreter::evaluateDictionaryLiteral(const DictionaryLiteralExpr& d) {
    Dictionary entries;
    entries.reserve(d.entries.size());
    for (const auto& [keyExpression, valueExpression] : d.entries) {
        TolvarineValue key = evaluateExpression(*keyExpression);
        TolvarineValue value = evaluateExpression(*valueExpression);
        entries.set(KeyText(key).view(), std::move(value));
    }
    return TolvarineValue::makeDictionary(std::move(entries));
}

TolvarineValue Interpreter::evaluateAssignment(const AssignmentExpr& e) {
    // s = s + x, also s = s + x + y (the sums lean left, so s is the leftmost operand), and
    // s = "" + s + x ... or s = $"{s}x..." (form::extendedTerm). Only a text grows in place; for any other
    // value the sum below gives the same result.
    if (e.value->kind != Expression::Kind::identifier && form::extendsItself(e)) {
        const TolvarineValue* current = variableSlot(e, e.symbol);
        if (!current || current->isText()) return evaluateTextAppend(e, *form::assignedSum(e));
    }
    TolvarineValue value = evaluateExpression(*e.value);
    // Resolved after the value: evaluating it may change the scopes.
    if (TolvarineValue* slot = variableSlot(e, e.symbol))
        *slot = value;
    else
        environment->assign(e.symbol, value, e.line);
    return value;
}

// `s = s + x` (or `s = s + x + y ...`) with s a text: the same result as evaluating the sum and assigning
// it, but the text is extended in place when the variable is its only holder, so building a text in a loop
// stays linear. Once the left side is a text every `+` appends the text form of its right side.
TolvarineValue Interpreter::evaluateTextAppend(const AssignmentExpr& e, const BinaryExpr& sum) {
    const form::SumChain sums(sum, form::SumChain::Extension{});
    const auto& id = form::extendedTerm(sum).as<IdentifierExpr>();
    const TolvarineValue* leftSlot = variableSlot(id, id.symbol);
    TolvarineValue left = leftSlot ? *leftSlot : environment->get(id.symbol, id.line);
    // `"" + s` makes a text of any other value: the sum as written.
    if (!left.isText() && (sums.size() > 1 || &id != sum.left.get())) {
        left = TolvarineValue();
        TolvarineValue value = evaluateExpression(sum);
        environment->assign(e.symbol, value, e.line);
        return value;
    }
    if (left.isText()) {
        const std::string tail = sumTail(sum, left.textView().size());
        TolvarineValue joined;
        if (const TolvarineValue* extended =
                detail::extendText(environment->lookup(e.symbol), left, tail, joined))
            return *extended;
        environment->assign(e.symbol, joined, e.line);
        return joined;
    }
    TolvarineValue right = evaluateExpression(*sum.right);
    TolvarineValue value = applyBinaryOperator(TokenType::plus, left, right, sum.line);
    left = TolvarineValue();
    if (TolvarineValue* slot = variableSlot(e, e.symbol))
        *slot = value;
    else
        environment->assign(e.symbol, value, e.line);
    return value;
}

std::string Interpreter::sumTail(const BinaryExpr& sum, std::size_t extending) {
    const form::SumChain sums(sum, form::SumChain::Extension{});
    std::string tail;
    for (std::size_t k = sums.size(); k-- > 0;)
        appendTerm(*sums[k].right, tail, extending, sum.line);
    return tail;
}

TolvarineValue Interpreter::sumFrom(TolvarineValue first, const BinaryExpr& sum) {
    if (!form::isSum(*sum.left)) // nearly always: `x = x + term`
        return applyBinaryOperator(TokenType::plus, first, evaluateExpression(*sum.right), sum.line);
    const form::SumChain sums(sum);
    for (std::size_t k = sums.size(); k-- > 0;) {
        TolvarineValue term = evaluateExpression(*sums[k].right);
        first = applyBinaryOperator(TokenType::plus, first, term, sums[k].line);
    }
    return first;
}

} // namespace tolvarine
