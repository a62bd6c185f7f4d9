// The bytecode machine's slow paths (BytecodeMachine.cpp): what an instruction does when its operands are
// not the numbers, registers and variables in place that the loop handles inline. Each does what the
// tree's handler of the instruction's node does, mostly by calling it; each is out of line, so that what
// it holds (values with destructors, the tree's calls) stays off the loop's native frame, which a
// recursion takes once per level.
#include "language/machine/BytecodeMachineInternals.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/CallFrames.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/InterpreterCalls.h"
#include "language/tree/InterpreterForms.h"
#include "language/tree/InterpreterMembers.h"
#include "language/tree/InterpreterStatements.h"
#include "language/tree/MemberSites.h"
#include "language/tree/WriteBack.h"

#include <optional>
#include <type_traits>

namespace tolvarine::bytecode {

using namespace machine;

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void throwForBounds(std::int64_t line) {
    throw TolvarineError::typeError("For loop requires integer values", line);
}

// An operand where it stands, or nullptr where it must be read by name (operandValue): a register
// variable whose Var has not run, a counter while names leaked, a main file variable not found.
const TolvarineValue* operandInPlace(Interpreter& in, const Chunk& chunk, TolvarineValue* r, std::uint16_t x) {
    if (x < kGlobalOperand) return isUnbound(r[x]) ? nullptr : &r[x];
    if (x >= kCounterOperand) return detail::Internals::namesLeaked(in) ? nullptr : &r[x - kCounterOperand];
    return SlowPaths::findGlobal(in, chunk, x - kGlobalOperand);
}
} // namespace

// An operand as the tree reads it: where it stands, else by name (the node's operand is then that name).
[[gnu::noinline]] TolvarineValue SlowPaths::operandValue(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                         std::uint16_t x, const Expression& operand) {
    if (const TolvarineValue* value = operandInPlace(in, chunk, r, x)) return *value;
    return in.variableValue(bareOperand(operand).as<IdentifierExpr>());
}

namespace {
// An instruction's two operands b and c where they stand, read left first as the tree reads them; one
// read by name is copied here.
struct OperandsInPlace {
    OperandsInPlace(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i,
                    const Expression& leftNode, const Expression& rightNode) {
        left = operandInPlace(in, chunk, r, i.b);
        if (!left) left = &(leftByName = SlowPaths::operandValue(in, chunk, r, i.b, leftNode));
        right = operandInPlace(in, chunk, r, i.c);
        if (!right) right = &(rightByName = SlowPaths::operandValue(in, chunk, r, i.c, rightNode));
    }
    TolvarineValue leftByName, rightByName;
    const TolvarineValue* left;
    const TolvarineValue* right;
    // Two numbers may still be left to the loop's inline cases (a main file variable read here).
    static constexpr bool kMayBeNumbers = true;
};

// The operands of an instruction with an immediate: the literal, on the side its flag says, and b.
struct OperandsWithLiteral {
    OperandsWithLiteral(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i,
                        const Expression& leftNode, const Expression& rightNode)
        : literal(immediateValue(i)) {
        const bool literalLeft = i.flag & kImmediateLeft;
        const TolvarineValue* other = operandInPlace(in, chunk, r, i.b);
        if (!other) other = &(byName = SlowPaths::operandValue(in, chunk, r, i.b, literalLeft ? rightNode : leftNode));
        left = literalLeft ? &literal : other;
        right = literalLeft ? other : &literal;
    }
    TolvarineValue literal, byName;
    const TolvarineValue* left;
    const TolvarineValue* right;
    // The loop took every pair of numbers in place but an overflow: the general operator decides the rest
    // (it makes what fastArithmetic would).
    static constexpr bool kMayBeNumbers = false;
};
} // namespace

// The operator of a node on its two operands by the general rules, as the tree's evaluateBinary ends.
template <class Operands>
void SlowPaths::binaryInto(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i) {
    const auto& b = i.node<BinaryExpr>();
    TolvarineValue result;
    // A text and an integer in place, as keys are made (`"k" + i`): joined without copies of the operands
    // (an instruction with a literal has gone to the general operator, which joins them too).
    const TolvarineValue* left = nullptr;
    const TolvarineValue* right = nullptr;
    if constexpr (std::is_same_v<Operands, OperandsInPlace>) {
        left = b.op == TokenType::plus ? operandInPlace(in, chunk, r, i.b) : nullptr;
        right = left ? operandInPlace(in, chunk, r, i.c) : nullptr;
    }
    if (right && joinsTextAndInteger(*left, *right)) {
        result = TolvarineValue::makeTextWithInteger(left->textView(), right->integerValue());
    } else {
        const Operands operands(in, chunk, r, i, *b.left, *b.right);
        if (!Operands::kMayBeNumbers || !fastArithmetic(b.op, *operands.left, *operands.right, result))
            result = in.applyBinaryOperator(b.op, *operands.left, *operands.right, b.line);
    }
    if (i.flag & kOperandClearsRight) r[i.c] = TolvarineValue();
    r[i.a] = std::move(result);
}

[[gnu::noinline]] void SlowPaths::generalBinary(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction& i) {
    binaryInto<OperandsInPlace>(in, chunk, r, i);
}

[[gnu::noinline]] void SlowPaths::generalImmediate(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   const Instruction& i) {
    binaryInto<OperandsWithLiteral>(in, chunk, r, i);
}

namespace {
// Where a debug run may pause: the running body's register variables moved into its scope, where the
// debugger reads them as it reads the tree's, and from here on every body reads and binds its names there.
// A body running with its frame aside (Chunk::frameless) takes it first: the debugger reads the current
// scope.
void spillForPause(bytecode::Machine& m, Interpreter& in) {
    const bytecode::Frame* const live = m.registerFrame();
    if (!live || live->spilled) return;
    m.takeOwnScope();
    m.spillRegisters();
    detail::Internals::leakNames(in);
}
} // namespace

[[gnu::noinline]] void SlowPaths::pausePoint(Machine& m, Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                             const Instruction& i, std::int32_t at) {
    if (i.flag & kSpillsOnly) {
        spillForPause(m, in);
        return;
    }
    if (in.debugEngine->wantsEveryStatement() || in.stopRequested() || in.breakpointMarked(i.line)) {
        spillForPause(m, in);
        if (!chunk.heldGlobals.empty()) storeHeldGlobals(in, chunk, r, at, true);
        in.attentionCheckpoint(i.node<Statement>());
    }
}

[[gnu::noinline]] std::int32_t SlowPaths::executed(Interpreter& in, const Chunk& chunk, Completion c,
                                                   std::int32_t at) {
    if (c == Completion::returnValue) {
        passReturned(in);
        return -1;
    }
    const LoopRange* loop = loopAround(chunk, at);
    if (!loop) return -1;
    return c == Completion::breakLoop ? loop->breakTarget : loop->continueTarget;
}

[[gnu::noinline]] void SlowPaths::discard(Interpreter& in, const Instruction& i) {
    in.evaluateExpression(i.node<Expression>());
}

[[gnu::noinline]] void SlowPaths::test(Interpreter& in, TolvarineValue& out, const Instruction& i) {
    out = TolvarineValue::makeBoolean(in.evaluateCondition(i.node<Expression>()));
}

[[gnu::noinline]] void SlowPaths::readByTree(Interpreter& in, TolvarineValue& out, const Instruction& i) {
    switch (i.op) {
    case Op::variable:
    case Op::counter:
        out = in.variableValue(i.node<IdentifierExpr>());
        break;
    case Op::text:
        out = in.literalText(i.node<StringLiteralExpr>());
        break;
    default:
        out = in.selfValue(i.node<Expression>().line);
        break;
    }
}

[[gnu::noinline]] void SlowPaths::generalUnary(Interpreter& in, TolvarineValue& out, const Instruction& i) {
    const auto& u = i.node<UnaryExpr>();
    out = in.applyUnaryOperator(u.op, out, u.line);
}

[[gnu::noinline]] void SlowPaths::storeVariable(Interpreter& in, TolvarineValue& value, const Instruction& i) {
    const auto& e = i.node<AssignmentExpr>();
    TolvarineValue* slot = in.variableSlot(e, e.symbol);
    if (i.op == Op::store) {
        if (slot)
            *slot = value;
        else
            in.environment->assign(e.symbol, value, e.line);
        return;
    }
    if (slot)
        *slot = std::move(value);
    else
        in.environment->assign(e.symbol, std::move(value), e.line);
    value = TolvarineValue();
}

[[gnu::noinline]] void SlowPaths::defineVariable(Interpreter& in, TolvarineValue& value, const Instruction& i) {
    const auto& d = i.node<VariableDeclarationStmt>();
    in.environment->define(d.symbol, (i.flag & kHasValue) ? std::move(value) : TolvarineValue());
    value = TolvarineValue();
}

[[gnu::noinline]] int SlowPaths::decideComparison(Interpreter& in, const Instruction& i) {
    const auto& b = i.node<BinaryExpr>();
    const int decided = in.pureComparison(b);
    if (decided >= 0) [[likely]]
        return decided;
    return in.evaluateBinary(b).isTruthy() ? 1 : 0;
}

[[gnu::noinline]] void SlowPaths::setReturned(Interpreter& in, TolvarineValue& value, const Instruction& i) {
    TolvarineValue none;
    giveReturned(in.machine->returnedBits, (i.flag & kHasValue) ? value : none);
    in.signalLine = i.node<Statement>().line;
}

[[gnu::noinline, gnu::cold]] void SlowPaths::passReturned(Interpreter& in) {
    giveReturned(in.machine->returnedBits, in.returnedValue);
}

// Start, end and step read as integers; the loop's scope opened. False when the step is 0.
[[gnu::noinline]] bool SlowPaths::forPrepare(Interpreter& in, TolvarineValue* bounds, const Instruction& i) {
    const auto& s = i.node<ForLoopStmt>();
    std::optional<std::int64_t> start = bounds[0].asInteger();
    std::optional<std::int64_t> end = start ? bounds[1].asInteger() : std::nullopt;
    std::optional<std::int64_t> step = end ? bounds[2].asInteger() : std::nullopt;
    if (!start || !end || !step) throwForBounds(s.line);
    bounds[0] = TolvarineValue::makeInteger(*start);
    bounds[1] = TolvarineValue::makeInteger(*end);
    bounds[2] = TolvarineValue::makeInteger(*step);
    openLoopScope(in);
    // The counter is the first binding of the loop's own scope, so every pass writes it in place.
    in.environment->define(s.variableSymbol, TolvarineValue::makeInteger(*start));
    return *step != 0;
}

[[gnu::noinline]] void SlowPaths::forEachPrepare(Interpreter& in, TolvarineValue* state, const Instruction& i) {
    // `x.Chars` over a text walks the text: the array of its characters would hold what the walk
    // makes, and no program sees that array. Anything else answers the member as the tree reads it.
    if (i.flag & kWalksChars && !state[0].isText()) {
        const auto& chars = bareOperand(*i.node<ForEachLoopStmt>().collection).as<MemberAccessExpr>();
        TolvarineValue member = in.memberAtSite(chars, state[0]);
        state[0] = std::move(member);
    }
    // An array's elements are read from its own storage: the register holds it, so a change the body
    // makes to the array variable copies it first and the pass sees it as it was. A text is held alike
    // and walked a character a pass, the register after it counting bytes.
    if (!state[0].isArray() && !state[0].isText())
        state[0] = detail::forEachItems(std::move(state[0]), i.node<Statement>().line);
    state[1] = TolvarineValue::makeInteger(0);
    openLoopScope(in);
}

// Binds the next item; false after the last.
[[gnu::noinline]] bool SlowPaths::forEachNext(Interpreter& in, TolvarineValue* state, const Instruction& i) {
    const auto& s = i.node<ForEachLoopStmt>();
    const std::int64_t k = state[1].integerValue();
    TolvarineValue item;
    if (state[0].isText()) {
        std::size_t at = std::size_t(k);
        if (at >= state[0].textView().size()) return false;
        item = detail::nextCharacter(state[0], at);
        state[1] = TolvarineValue::makeInteger(std::int64_t(at));
    } else {
        if (std::size_t(k) >= state[0].arrayCount()) return false;
        item = state[0].arrayElement(std::size_t(k));
        state[1] = TolvarineValue::makeInteger(k + 1);
    }
    if (i.flag & kItemRegister) state[2] = item;
    // The element variable is the first binding of the loop's own scope; with its item in its register,
    // the binding keeps the first item.
    if (k == 0)
        in.environment->define(s.variableSymbol, std::move(item));
    else if (!(i.flag & kItemInRegister))
        in.environment->valueAt(0) = std::move(item);
    return true;
}

// A register variable that is not there (its Var has not run, or it moved to the scope): the tree's
// way by name, through the node.
[[gnu::noinline, gnu::cold]] void SlowPaths::localByName(Interpreter& in, TolvarineValue& out,
                                                         const Instruction& i) {
    out = in.variableValue(i.node<IdentifierExpr>());
}

[[gnu::noinline, gnu::cold]] void SlowPaths::returnByName(Interpreter& in, const Instruction& i) {
    const auto& ret = i.node<ReturnStmt>();
    TolvarineValue value = in.variableValue(ret.value->as<IdentifierExpr>());
    giveReturned(in.machine->returnedBits, value);
    in.signalLine = ret.line;
}

[[gnu::noinline, gnu::cold]] void SlowPaths::storeByName(Interpreter& in, TolvarineValue& value,
                                                         const Instruction& i) {
    const auto& e = i.node<AssignmentExpr>();
    if (TolvarineValue* slot = in.variableSlot(e, e.symbol))
        *slot = value;
    else
        in.environment->assign(e.symbol, value, e.line);
    if (!(i.flag & kKeepsValue)) value = TolvarineValue();
}

// A file variable not where it was last found (its Var has not run, names leaked into scopes): the
// tree's way by name, and its position in the file's scope for the next time.
[[gnu::noinline]] void SlowPaths::globalFound(Interpreter& in, const Chunk& chunk, const Instruction& i) {
    if (in.namesLeaked) return;
    const std::int64_t at = in.globals->positionOf(chunk.globalNames[i.b]);
    chunk.globalPositions[i.b] = at < 0 ? Chunk::kNoPosition : std::uint32_t(at);
}

// A file variable whose storage the scopes' shape no longer vouches for: in place where no name may
// hide it and it is bound in the file's scope (at the position last found, else looked for by name;
// then cached for the new shape), else nullptr and the instruction goes the tree's way.
[[gnu::noinline]] TolvarineValue* SlowPaths::findGlobal(Interpreter& in, const Chunk& chunk, std::uint32_t g) {
    if (in.namesLeaked) return nullptr;
    const auto& bindings = in.globals->values();
    std::uint32_t at = chunk.globalPositions[g];
    if (at >= bindings.size() || bindings[at].name != chunk.globalNames[g]) {
        const std::int64_t found = in.globals->positionOf(chunk.globalNames[g]);
        chunk.globalPositions[g] = found < 0 ? Chunk::kNoPosition : std::uint32_t(found);
        if (found < 0) return nullptr;
        at = std::uint32_t(found);
    }
    TolvarineValue* slot = &in.globals->valueAt(at);
    chunk.globalSlots[g] = Chunk::GlobalSlot{slot, Environment::shapeEpoch()};
    return slot;
}

// Without a node: a variable held in a register while a loop runs, loaded before the loop or
// stored after it, where nothing the compiler did not see binds the name (Chunk::heldGlobals).
[[gnu::noinline, gnu::cold]] void SlowPaths::globalByName(Interpreter& in, const Chunk& chunk,
                                                          TolvarineValue& out, const Instruction& i) {
    if (i.hasNode())
        out = in.variableValue(i.node<IdentifierExpr>());
    else
        out = in.environment->get(chunk.globalNames[i.b], i.line);
    globalFound(in, chunk, i);
}

[[gnu::noinline, gnu::cold]] void SlowPaths::storeGlobalByName(Interpreter& in, const Chunk& chunk,
                                                               TolvarineValue& value, const Instruction& i) {
    if (!i.hasNode()) {
        in.environment->assign(chunk.globalNames[i.b], std::move(value), i.line);
        value = TolvarineValue();
        globalFound(in, chunk, i);
        return;
    }
    const auto& e = i.node<AssignmentExpr>();
    if (TolvarineValue* slot = in.variableSlot(e, e.symbol))
        *slot = value;
    else
        in.environment->assign(e.symbol, value, e.line);
    if (!(i.flag & kKeepsValue)) value = TolvarineValue();
    globalFound(in, chunk, i);
}

[[gnu::noinline]] void SlowPaths::extendGlobal(Interpreter& in, const Chunk& chunk, TolvarineValue& out,
                                               const Instruction& i) {
    TolvarineValue value = in.evaluateExpression(i.node<Expression>());
    if (i.flag & kKeepsValue) out = std::move(value);
    // A number there takes the general sum from now on.
    globalFound(in, chunk, i);
}

// `s = s + ...` on the main file's variable b, found in place (`slot`) holding a text: the tree's
// extension in place (Interpreter::evaluateTextAppend) without finding the variable by name.
[[gnu::noinline]] void SlowPaths::extendGlobalText(Interpreter& in, const Chunk& chunk, TolvarineValue* slot,
                                                   TolvarineValue* r, const Instruction& i) {
    const auto& e = i.node<AssignmentExpr>();
    const form::SumChain sums(*form::assignedSum(e), form::SumChain::Extension{});
    TolvarineValue left = *slot;
    std::string tail;
    for (std::size_t k = sums.size(); k-- > 0;)
        in.appendTerm(*sums[k].right, tail, left.textView().size(), sums[0].line);
    // A term's call may have bound names where they hide the variable: found again as the tree finds it.
    const auto& bindings = in.globals->values();
    const std::uint32_t at = chunk.globalPositions[i.b];
    TolvarineValue* now = at < bindings.size() && bindings[at].name == e.symbol && !in.namesLeaked
                              ? &in.globals->valueAt(at)
                              : in.environment->lookup(e.symbol);
    TolvarineValue joined;
    if (const TolvarineValue* extended = detail::extendText(now, left, tail, joined)) {
        if (i.flag & kKeepsValue) r[i.a] = *extended;
        return;
    }
    in.environment->assign(e.symbol, joined, e.line);
    if (i.flag & kKeepsValue) r[i.a] = std::move(joined);
}

[[gnu::noinline]] void SlowPaths::printValue(Interpreter& in, TolvarineValue& value) {
    in.output(value.description());
    value = TolvarineValue();
}

// The callee of a call by name, read after the arguments, as every call reads it.
[[gnu::noinline]] const TolvarineValue& SlowPaths::calleeByName(Interpreter& in, TolvarineValue* r,
                                                                const Instruction& i) {
    if (i.target >= 0 && !isUnbound(r[i.target])) return r[i.target];
    // A name the tree reads where the body's own frame must be current.
    in.machine->takeOwnScope();
    return in.variableValue(i.node<CallExpr>().callee->as<IdentifierExpr>());
}

// The receiver of a method call read by name (a local, Me or Self), where it is, after the arguments as
// the tree's member call reads it; nullptr where it is not in place or the call is of another form.
[[gnu::noinline]] const TolvarineValue* SlowPaths::receiverByName(Interpreter& in, const Instruction& i) {
    const auto& e = i.node<CallExpr>();
    if (e.form != form::callMethod) [[unlikely]]
        return nullptr;
    return in.receiverInPlace(*e.callee->as<MemberAccessExpr>().object);
}

// A call's completion other than a Return: the result Nil, or the Break or Continue it throws.
[[gnu::noinline, gnu::cold]] void SlowPaths::calledResult(Interpreter& in, TolvarineValue& out,
                                                          Completion completion) {
    out = detail::completionResult(in, completion);
}

namespace {
// The sum of the assignment that holdText and appendTerms extend.
const BinaryExpr& extendedSum(const Instruction& i) {
    if (i.flag & kHeldByMe) return i.node<MemberAssignmentExpr>().value->as<BinaryExpr>();
    if (i.flag & kHeldInElement) return i.node<IndexAssignmentExpr>().value->as<BinaryExpr>();
    return *form::assignedSum(i.node<AssignmentExpr>());
}
} // namespace

// The tree's extension of a text in place (Interpreter::evaluateTextAppend and its forms for Me's
// properties and elements) with the text as held in register c and the sum's terms after it, the place
// found again after the terms (an element of the main file's variable `global`, found in place by the
// caller). A place that no longer holds that text takes a new one as the general code stores it.
[[gnu::noinline]] void SlowPaths::appendTerms(Interpreter& in, TolvarineValue* r, const Instruction& i,
                                              const Frame& live, TolvarineValue* global) {
    const form::SumChain sums(extendedSum(i), form::SumChain::Extension{});
    TolvarineValue left = std::move(r[i.c]);
    std::string tail;
    for (std::size_t k = 1; k <= sums.size(); ++k) {
        detail::appendAsSum(r[i.c + k], tail, left.textView().size(), sums[0].line);
        r[i.c + k] = TolvarineValue();
    }
    // Only an element's extension has a key's register (after the terms).
    TolvarineValue* const key = i.flag & kHeldInElement ? &r[i.c + sums.size() + 1] : nullptr;
    // The variable's register, where the variable is the body's own (b is a file variable's index with
    // kHeldInGlobal).
    TolvarineValue& local = r[i.flag & kHeldInGlobal ? i.c : i.b];
    TolvarineValue* now;
    if (i.flag & kHeldByMe) {
        TolvarineInstance* me = objectOfMe(*in.frameScope, live);
        now = me ? detail::propertyInPlace(*me, i.node<MemberAssignmentExpr>().member)
                 : nullptr;
    } else if (i.flag & kHeldInElement) {
        const auto& id = i.node<IndexAssignmentExpr>().object->as<IdentifierExpr>();
        TolvarineValue* container =
            i.flag & kHeldInGlobal ? global : in.variableSlot(id, id.symbol);
        now = container ? detail::mutableElementAt(*container, *key) : nullptr;
    } else if (i.flag & kHeldInGlobal) { // the main file's variable, found in place or by name
        now = global ? global : in.environment->lookup(i.node<AssignmentExpr>().symbol);
    } else { // a term's call may have moved the variable to the scope
        const auto& e = i.node<AssignmentExpr>();
        now = isUnbound(local) ? in.environment->lookup(e.symbol) : &local;
    }
    TolvarineValue joined;
    if (const TolvarineValue* extended = detail::extendText(now, left, tail, joined)) {
        if (i.flag & kKeepsValue) r[i.a] = *extended;
        if (key) *key = TolvarineValue();
        return;
    }
    if (i.flag & kHeldByMe) {
        const auto& m = i.node<MemberAssignmentExpr>();
        if (const TolvarineValue& self = in.selfValue(m.object->line); self.isObject())
            in.setPropertyAtSite(m, self.instance(), joined);
        else
            detail::assignMemberOfNoObject(in, m, joined);
    } else if (i.flag & kHeldInElement) {
        in.assignIndex(i.node<IndexAssignmentExpr>(), joined, std::move(*key));
    } else if (i.flag & kHeldInGlobal) {
        if (global)
            *global = joined;
        else
            in.environment->assign(i.node<AssignmentExpr>().symbol, joined, i.node<AssignmentExpr>().line);
    } else if (!isUnbound(local)) {
        local = joined;
    } else {
        const auto& e = i.node<AssignmentExpr>();
        in.environment->assign(e.symbol, joined, e.line);
    }
    if (key) *key = TolvarineValue();
    if (i.flag & kKeepsValue) r[i.a] = std::move(joined);
}

// `v = v + term` (kAddExtendsText) with v in register b holding a text: the term's text form appended
// in place, as the tree appends it.
[[gnu::noinline]] void SlowPaths::extendByTerm(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                               const Instruction& i) {
    const auto& sum = i.node<BinaryExpr>();
    std::string tail;
    detail::appendAsSum(hasImmediate(i.op) ? immediateValue(i) : operandValue(in, chunk, r, i.c, *sum.right), tail,
                        r[i.b].textView().size(), sum.line);
    if (i.flag & kOperandClearsRight) r[i.c] = TolvarineValue();
    r[i.b].appendText(tail);
}

// The index read on its operands, the container left where it stands.
[[gnu::noinline]] void SlowPaths::index(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i) {
    const auto& x = i.node<IndexAccessExpr>();
    TolvarineValue result;
    // An entry of a dictionary by a text key, both in place (most reads of a dictionary): found without
    // copies of operands read by name.
    const TolvarineValue* object = operandInPlace(in, chunk, r, i.b);
    const TolvarineValue* key = object && object->isDictionary() ? operandInPlace(in, chunk, r, i.c) : nullptr;
    if (key && key->isText()) {
        if (const TolvarineValue* entry = object->dictionaryEntries().find(key->textView())) result = *entry;
    } else {
        const OperandsInPlace operands(in, chunk, r, i, *x.object, *x.index);
        result = in.accessIndex(*operands.left, *operands.right, x.line);
    }
    if (i.flag & kOperandClearsRight) r[i.c] = TolvarineValue();
    r[i.a] = std::move(result);
}

// The index read with the node's text literal as the key (indexText): a dictionary's entry found by the
// literal's bytes where the dictionary stands, Nil where it has none, as the index read gives; anything
// else the tree's index read, on the operand where it stands or else read by name. `object` is the operand
// as the machine read it in place (unreadable() where it must be read by name).
[[gnu::noinline]] void SlowPaths::indexText(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                            const Instruction& i, const TolvarineValue& object) {
    const auto& x = i.node<IndexAccessExpr>();
    if (object.isDictionary()) [[likely]] {
        const TolvarineValue* entry = object.dictionaryEntries().find(x.index->as<StringLiteralExpr>().value);
        r[i.a] = entry ? *entry : TolvarineValue();
        return;
    }
    const TolvarineValue* inPlace = operandInPlace(in, chunk, r, i.b);
    TolvarineValue byName;
    if (!inPlace) inPlace = &(byName = operandValue(in, chunk, r, i.b, *x.object));
    TolvarineValue result = in.accessIndex(*inPlace, in.evaluateExpression(*x.index), x.line);
    r[i.a] = std::move(result);
}

// A member read (the machine's member case): a text's Length or a container's Count whose row the site
// holds counted into a register that counts nothing, with nothing else on the way; any other at member.
[[gnu::noinline]] void SlowPaths::readMember(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                             const Instruction& i, const TolvarineValue& object) {
    std::int64_t count;
    if (!r[i.a].hasPayload() && detail::builtinCountAtSite(i.node<MemberAccessExpr>().site, object, count))
        [[likely]] {
        writeBits(r[i.a], std::bit_cast<std::uint64_t>(count), ValueType::Integer);
        return;
    }
    member(in, chunk, r, i, object);
}

// The tree's member read at the site (memberAtSite: a text's, array's or dictionary's property whose row the
// site holds is its row's function on the value), on the operand where it stands or else read by name.
[[gnu::noinline]] void SlowPaths::member(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                         const Instruction& i, const TolvarineValue& object) {
    const auto& m = i.node<MemberAccessExpr>();
    TolvarineValue result;
    // The machine's read stands unless it found nothing in place (a Var not run, a variable not found).
    const bool readable = &object != &unreadable() && !isUnbound(object);
    if (const TolvarineValue* inPlace = readable ? &object : operandInPlace(in, chunk, r, i.b)) {
        result = in.memberAtSite(m, *inPlace);
    } else {
        const TolvarineValue byName = operandValue(in, chunk, r, i.b, *m.object);
        result = in.memberAtSite(m, byName);
    }
    r[i.a] = std::move(result);
}

// Me's member as the tree's member read finds it (Interpreter::evaluateMemberAccess).
[[gnu::noinline]] void SlowPaths::selfMember(Interpreter& in, TolvarineValue* r, const Instruction& i) {
    const auto& m = i.node<MemberAccessExpr>();
    TolvarineValue result = in.memberAtSite(m, in.selfValue(m.object->line));
    r[i.a] = std::move(result);
}

[[gnu::noinline, gnu::cold]] bool SlowPaths::selfObject(Interpreter& in, const Instruction& i) {
    const auto& m = i.node<MemberAssignmentExpr>();
    return in.selfValue(m.object->line).isObject();
}

// The value stored as the tree's member assignment stores it: Me read again, the value having
// run (a method value called in it may have moved Me's binding).
[[gnu::noinline]] void SlowPaths::setSelfMember(Interpreter& in, TolvarineValue& value, const Instruction& i) {
    const auto& m = i.node<MemberAssignmentExpr>();
    if (const TolvarineValue& me = in.selfValue(m.object->line); me.isObject())
        in.setPropertyAtSite(m, me.instance(), value);
    else
        detail::assignMemberOfNoObject(in, m, value);
    if (!(i.flag & kKeepsValue)) value = TolvarineValue();
}

[[gnu::noinline]] void SlowPaths::setWatchedProperty(TolvarineInstance& me, std::size_t index,
                                                     TolvarineValue& value, const Instruction& i) {
    if (i.flag & kKeepsValue)
        me.setPropertyAt(index, value);
    else
        me.setPropertyAt(index, std::move(value));
}

[[gnu::noinline]] void SlowPaths::array(TolvarineValue* r, const Instruction& i) {
    std::vector<TolvarineValue> items;
    items.reserve(i.c);
    for (std::uint32_t k = 0; k < i.c; ++k)
        items.push_back(std::move(r[i.b + k]));
    r[i.a] = TolvarineValue::makeArray(std::move(items));
}

[[gnu::noinline]] void SlowPaths::dictionary(TolvarineValue* r, const Instruction& i) {
    Dictionary entries;
    entries.reserve(i.c);
    for (std::uint32_t k = 0; k < i.c; ++k) {
        const TolvarineValue& key = r[i.b + 2 * k];
        entries.set(KeyText(key).view(), std::move(r[i.b + 2 * k + 1]));
        r[i.b + 2 * k] = TolvarineValue();
    }
    r[i.a] = TolvarineValue::makeDictionary(std::move(entries));
}

// `a[i] = v` (storeIndex) on the variable `slot` holds, or nullptr where the machine does not have
// it in place: an element of an array or an entry of a dictionary the variable keeps, in place (its
// storage copied first only when shared), else the tree's store (on the register itself for a
// variable no name reaches).
[[gnu::noinline]] void SlowPaths::storeElement(Interpreter& in, TolvarineValue* slot, TolvarineValue* r,
                                               const Instruction& i) {
    TolvarineValue& value = r[i.a];
    TolvarineValue& key = r[i.b];
    const bool clears = i.flag & kClearsValue;
    if (slot && slot->isArray() && key.isInteger()) {
        const std::int64_t k = key.integerValue();
        if (k >= 0 && std::uint64_t(k) < slot->arrayCount()) [[likely]] {
            if (clears)
                slot->mutableArrayStorage().set(std::size_t(k), std::move(value));
            else
                slot->mutableArrayStorage().set(std::size_t(k), value);
            return;
        }
    } else if (slot && slot->isDictionary() && key.isText()) {
        Dictionary& entries = slot->mutableDictionaryEntries();
        if (clears)
            entries.set(key.textValue(), std::move(value));
        else
            entries.set(key.textValue(), value);
        key = TolvarineValue();
        return;
    }
    if (slot && (i.flag & kInRegister))
        storeElementOfVariable(*slot, std::move(key), clears ? std::move(value) : TolvarineValue(value),
                               i.node<IndexAssignmentExpr>().line);
    else
        in.assignIndex(i.node<IndexAssignmentExpr>(), value, std::move(key));
    key = TolvarineValue();
    if (clears) value = TolvarineValue();
}

// `v.Append(x)` (append): onto the array the variable `slot` holds, else as the tree's member call
// goes on once its argument is evaluated.
[[gnu::noinline]] void SlowPaths::appendElement(Interpreter& in, TolvarineValue* slot, TolvarineValue* r,
                                                const Instruction& i) {
    if (!slot) {
        const auto& object = *i.node<CallExpr>().callee->as<MemberAccessExpr>().object;
        slot = in.variableSlot(object.as<IdentifierExpr>(), object.as<IdentifierExpr>().symbol);
    }
    if (slot && slot->isArray()) {
        slot->mutableArrayStorage().append(std::move(r[i.b]));
        r[i.b] = TolvarineValue();
        return;
    }
    in.machine->callMemberFromRegisters(i, r, nullptr);
    // The statement's result: nothing may keep holding it.
    r[i.a] = TolvarineValue();
}

} // namespace tolvarine::bytecode
