// From the resolved syntax tree to the register bytecode (Bytecode.h), writing instructions where the
// body's plan (BytecodePlan.h) says its variables live. What the compiler translates runs exactly as the
// tree's handler of that node would run it; everything else is left to the tree through the `evaluate`,
// `discard`, `test` and `execute` instructions, which call the tree's own handlers.
#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodePlan.h"
#include "language/syntax/EvaluationForms.h"
#include "language/syntax/Resolver.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/DebugHook.h"
#include "language/values/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace tolvarine::bytecode {

namespace {

// How deep the compiler follows an expression; deeper subtrees (long operator chains, which the tree
// walks in a loop) are left to the tree, so the compiler's own recursion stays small.
constexpr int kMaxDepth = 32;

// The op of a binary operator's node (`binary` for one it does not compute itself).
constexpr Op binaryOp(TokenType op) {
    switch (op) {
    case TokenType::plus:
        return Op::add;
    case TokenType::minus:
        return Op::subtract;
    case TokenType::star:
        return Op::multiply;
    case TokenType::mod:
        return Op::modulo;
    case TokenType::backslash:
        return Op::divideWhole;
    case TokenType::slash:
        return Op::divide;
    case TokenType::less:
        return Op::less;
    case TokenType::lessEqual:
        return Op::lessEqual;
    case TokenType::greater:
        return Op::greater;
    case TokenType::greaterEqual:
        return Op::greaterEqual;
    case TokenType::equal:
        return Op::equal;
    case TokenType::notEqual:
        return Op::notEqual;
    default:
        return Op::binary;
    }
}
// The compare-and-jump of a comparison's op: an order's own, else the one that reads the node's
// operator; none for an op that compares nothing.
constexpr std::optional<Op> compareJumpOp(Op op) {
    switch (op) {
    case Op::less:
        return Op::lessJump;
    case Op::lessEqual:
        return Op::lessEqualJump;
    case Op::greater:
        return Op::greaterJump;
    case Op::greaterEqual:
        return Op::greaterEqualJump;
    case Op::equal:
    case Op::notEqual:
        return Op::compareJump;
    default:
        return std::nullopt;
    }
}
// The operator that gives the same outcome with its operands swapped: itself where the operands commute
// (the sum and product of numbers, = and <>), the other way round for an order; none for -, Mod and \.
constexpr std::optional<TokenType> mirrored(TokenType op) {
    switch (op) {
    case TokenType::plus:
    case TokenType::star:
    case TokenType::equal:
    case TokenType::notEqual:
        return op;
    case TokenType::less:
        return TokenType::greater;
    case TokenType::lessEqual:
        return TokenType::greaterEqual;
    case TokenType::greater:
        return TokenType::less;
    case TokenType::greaterEqual:
        return TokenType::lessEqual;
    default:
        return std::nullopt;
    }
}

// An op that may keep a literal operand in the instruction, for the node's operator it runs (compareJump
// runs two): its form with an Integer literal, and its form with a Double literal where it has one.
struct ImmediateForms {
    TokenType on;
    Op op;
    Op withInteger;
    std::optional<Op> withDouble;
};
constexpr ImmediateForms kImmediateForms[] = {
    {TokenType::plus, Op::add, Op::addInteger, Op::addDouble},
    {TokenType::minus, Op::subtract, Op::subtractInteger, Op::subtractDouble},
    {TokenType::star, Op::multiply, Op::multiplyInteger, Op::multiplyDouble},
    {TokenType::less, Op::lessJump, Op::lessJumpInteger, Op::lessJumpDouble},
    {TokenType::lessEqual, Op::lessEqualJump, Op::lessEqualJumpInteger, Op::lessEqualJumpDouble},
    {TokenType::greater, Op::greaterJump, Op::greaterJumpInteger, Op::greaterJumpDouble},
    {TokenType::greaterEqual, Op::greaterEqualJump, Op::greaterEqualJumpInteger, Op::greaterEqualJumpDouble},
    {TokenType::equal, Op::compareJump, Op::equalJumpInteger, std::nullopt},
    {TokenType::notEqual, Op::compareJump, Op::notEqualJumpInteger, std::nullopt},
    {TokenType::mod, Op::modulo, Op::moduloInteger, std::nullopt},
    {TokenType::backslash, Op::divideWhole, Op::divideWholeInteger, std::nullopt},
    {TokenType::less, Op::less, Op::lessInteger, std::nullopt},
    {TokenType::lessEqual, Op::lessEqual, Op::lessEqualInteger, std::nullopt},
    {TokenType::greater, Op::greater, Op::greaterInteger, std::nullopt},
    {TokenType::greaterEqual, Op::greaterEqual, Op::greaterEqualInteger, std::nullopt},
    {TokenType::equal, Op::equal, Op::equalInteger, std::nullopt},
    {TokenType::notEqual, Op::notEqual, Op::notEqualInteger, std::nullopt},
};
// The forms for a literal on the left: those of the op of the same family (a compare-and-jump, or an
// operator making a value) on the mirrored operator; none where the operator has no mirror.
constexpr const ImmediateForms* mirrorOf(const ImmediateForms& forms) {
    const std::optional<TokenType> on = mirrored(forms.on);
    if (!on) return nullptr;
    for (const ImmediateForms& f : kImmediateForms)
        if (f.on == *on && comparesAndJumps(f.op) == comparesAndJumps(forms.op)) return &f;
    return nullptr;
}
// Every row is the op the compiler writes for its operator, its forms are that op's own with the literal's
// kind added (a compare-and-jump's forms compare and jump), and where the operator has a mirror, the
// mirror's row is of the same family, has a Double form where this one has, and mirrors back.
constexpr bool immediateFormsAgree() {
    for (const ImmediateForms& f : kImmediateForms) {
        if (f.op != binaryOp(f.on) && f.op != compareJumpOp(binaryOp(f.on))) return false;
        const std::uint16_t base = opProperties(f.op);
        if ((opProperties(f.withInteger) & ~kImmediateAboveZero) != (base | kIntegerImmediate)) return false;
        if (f.withDouble && opProperties(*f.withDouble) != (base | kDoubleImmediate)) return false;
        if (!mirrored(f.on)) continue;
        const ImmediateForms* m = mirrorOf(f);
        if (!m || mirrorOf(*m) != &f || opProperties(m->op) != base ||
            opProperties(m->withInteger) != opProperties(f.withInteger) ||
            bool(m->withDouble) != bool(f.withDouble))
            return false;
    }
    return true;
}
static_assert(immediateFormsAgree());

// The pair forms of add, subtract and multiply (Compiler::pickPairForms): with Integers, with Doubles.
struct PairForms {
    Op op;
    Op integers;
    Op doubles;
};
constexpr PairForms kPairForms[] = {
    {Op::add, Op::addIntegerPair, Op::addDoublePair},
    {Op::subtract, Op::subtractIntegerPair, Op::subtractDoublePair},
    {Op::multiply, Op::multiplyIntegerPair, Op::multiplyDoublePair},
};
// Each form that may know from its op that a storeLocal of its result follows, and that twin.
constexpr std::pair<Op, Op> kStoredForms[] = {
    {Op::addIntegerPair, Op::addIntegerPairStored},
    {Op::subtractIntegerPair, Op::subtractIntegerPairStored},
    {Op::multiplyIntegerPair, Op::multiplyIntegerPairStored},
    {Op::addDoublePair, Op::addDoublePairStored},
    {Op::subtractDoublePair, Op::subtractDoublePairStored},
    {Op::multiplyDoublePair, Op::multiplyDoublePairStored},
    {Op::squareInteger, Op::squareIntegerStored},
    {Op::squareDouble, Op::squareDoubleStored},
    {Op::addInteger, Op::addIntegerStored},
    {Op::subtractInteger, Op::subtractIntegerStored},
    {Op::multiplyInteger, Op::multiplyIntegerStored},
    {Op::addDouble, Op::addDoubleStored},
    {Op::subtractDouble, Op::subtractDoubleStored},
    {Op::multiplyDouble, Op::multiplyDoubleStored},
};

thread_local bool compilingForPauses = false;

// Writes the instructions of one body where its plan places the body's variables.
class Compiler {
public:
    // Without a plan, every name is found as the tree finds it.
    Compiler() = default;
    explicit Compiler(BytecodePlan bodyPlan) : plan(std::move(bodyPlan)) {
        chunk->localNames = plan.localNames;
        chunk->parameterCount = plan.parameterCount;
        chunk->localCount = std::uint32_t(plan.localNames.size());
        chunk->globalNames = plan.globalNames;
        chunk->globalPositions.assign(chunk->globalNames.size(), Chunk::kNoPosition);
        chunk->globalSlots.assign(chunk->globalNames.size(), Chunk::GlobalSlot{});
        if (plan.registers && !plan.fileLevel) {
            checkOnce = true;
            top = std::uint32_t(plan.locals.size());
            chunk->registerCount = top;
        }
    }

    std::unique_ptr<Chunk> chunk = std::make_unique<Chunk>();
    // Statements translated into instructions of their own; a body without any gains nothing.
    std::size_t translated = 0;
    // Calls, and reads and writes of members of Me, that the bytecode makes itself.
    std::size_t calls = 0;
    std::size_t membersOfMe = 0;
    // Register mode: the body's own variables live in registers. Set when something would reach one of
    // them by name (a node left to the tree that names one, or one the resolver did not place in the
    // body's own scope): the body then keeps them in its scope.
    bool refused = false;
    bool selfKept = false;

    // A method's Me in a register (its frame then binds no names), placed by finish.
    void keepSelfInRegister() { selfKept = true; }

    // Whether a member call's receiver is one the machine finds (Bytecode.h's callMember), not Me or Self:
    // a module's function or a text's member is called on it straight (callLibrary) until the call meets
    // anything else.
    static bool callsOnFoundReceiver(const Instruction& i) {
        const auto& e = i.node<CallExpr>();
        return i.target >= 0 || (e.form == form::callMethod &&
                                 e.callee->as<MemberAccessExpr>().object->kind == Expression::Kind::identifier);
    }
    // Ends the body and places the literal operands in registers above every other; false when the
    // registers would not fit their operands.
    bool finish() {
        emit(Op::end);
        chunk->opensLoops =
            !chunk->loops.empty() ||
            std::any_of(chunk->code.begin(), chunk->code.end(), [](const Instruction& i) {
                return i.op == Op::loopEnter || i.op == Op::forPrepare || i.op == Op::forEachPrepare;
            });
        const auto isCall = [](const Instruction& i) { return i.op == Op::callName || i.op == Op::callMember; };
        chunk->calls.resize(std::size_t(std::count_if(chunk->code.begin(), chunk->code.end(), isCall)));
        std::size_t call = 0;
        for (Instruction& i : chunk->code) {
            takeImmediate(i);
            // A call's record, with its list of loop Vars where the chunk keeps it from now on.
            if (!isCall(i)) continue;
            Chunk::CallRecord& record = chunk->calls[call++];
            if (i.immediate != 0) record.loopVariables = &chunk->loopVariables[std::size_t(i.immediate - 1)];
            i.immediate = reinterpret_cast<std::uintptr_t>(&record);
            if (i.op == Op::callMember && callsOnFoundReceiver(i)) i.op = Op::callLibrary;
        }
        // The literals still read from registers, in the order first met, without those no instruction
        // reads (an immediate's, an abandoned attempt's).
        std::vector<TolvarineValue> placed;
        std::vector<int> placeOf(chunk->preloaded.size(), -1);
        // Me above every register the exit scans (it releases Me apart), so a method's scan covers its
        // variables and temporaries alone. No instruction names Me's register.
        chunk->countedRegisters = chunk->registerCount;
        if (selfKept) chunk->selfRegister = chunk->registerCount++;
        chunk->plainExit = !chunk->opensLoops && !selfKept;
        chunk->quickExit = chunk->plainExit && chunk->countedRegisters >= 1 && chunk->countedRegisters <= 4;
        const std::uint32_t base = chunk->registerCount;
        for (Instruction& i : chunk->code) {
            if (!readsOperands(i.op) || hasImmediate(i.op)) continue;
            for (std::uint16_t* x : {&i.b, &i.c}) {
                if (!isLiteral(*x)) continue;
                int& at = placeOf[*x & ~kConstantOperand];
                if (at < 0) {
                    at = int(placed.size());
                    placed.push_back(chunk->preloaded[*x & ~kConstantOperand]);
                }
                *x = std::uint16_t(base + std::uint32_t(at));
            }
        }
        if (base + placed.size() >= kGlobalOperand) return false;
        chunk->preloaded = std::move(placed);
        chunk->preloadBase = base;
        chunk->registerCount = base + std::uint32_t(chunk->preloaded.size());
        pickPairForms();
        placeOffsets();
        // Every jump's target from here on a distance from the jump itself (jumpsToTarget).
        for (std::size_t at = 0; at < chunk->code.size(); ++at)
            if (Instruction& i = chunk->code[at]; jumpsToTarget(i.op)) i.target -= std::int32_t(at);
        return true;
    }

    // The typed arithmetic forms read their registers at byte offsets the instruction keeps, scaled here
    // once rather than at every run of it (a register is 16 bytes, past what an address's index scales
    // by): the result's in `target` (register a's, or the next storeLocal's variable for a twin that
    // stores), and the two operands' of a pair or square form in `immediate`, b's in its low half.
    void placeOffsets() {
        constexpr std::uint32_t size = sizeof(TolvarineValue);
        for (std::size_t at = 0; at < chunk->code.size(); ++at) {
            Instruction& i = chunk->code[at];
            // An op with an immediate reads no c: there b's index doubled, which an address scales by 8.
            if (hasImmediate(i.op)) i.c = std::uint16_t(i.b * 2);
            // The fused form reads its registers as the multiply it begins with.
            const Op placed = i.op == Op::multiplyAddIntegerPair || i.op == Op::multiplyCounters ||
                                      i.op == Op::multiplyAddCounters
                                  ? Op::multiplyIntegerPair
                                  : i.op;
            for (const auto& [form, stored] : kStoredForms) {
                if (placed != form && placed != stored) continue;
                const std::uint32_t into = placed == stored ? chunk->code[at + 1].b : i.a;
                i.target = std::int32_t(into * size);
                if (!hasImmediate(i.op))
                    i.immediate = std::uint64_t(i.b * size) | std::uint64_t(i.c * size) << 32;
                break;
            }
        }
    }

    // An add, subtract or multiply of two registers whose kinds the body suggests (a For counter, a
    // literal, what an operator on such values made, a variable as last stored before it in the body)
    // takes the pair form for them: the likely kinds tested first, no main file variable looked for. A
    // guess alone, made in one pass in the order of the instructions: every pair form takes any operands
    // as the general op does.
    void pickPairForms() {
        std::vector<ValueType> kinds(chunk->registerCount, ValueType::Null);
        for (std::size_t k = 0; k < chunk->preloaded.size(); ++k)
            kinds[chunk->preloadBase + k] = chunk->preloaded[k].type();
        // The main file's variables as last defined or stored, which a loop holding them loads first.
        std::vector<ValueType> globals(chunk->globalNames.size(), ValueType::Null);
        const auto kindAt = [&](std::uint32_t x) { return x < kinds.size() ? kinds[x] : ValueType::Null; };
        const auto noteGlobal = [&](std::uint32_t global, ValueType kind) {
            if (global < globals.size()) globals[global] = kind;
        };
        const auto isNumber = [](ValueType t) { return t == ValueType::Integer || t == ValueType::Double; };
        for (std::size_t at = 0; at < chunk->code.size(); ++at) {
            Instruction& i = chunk->code[at];
            ValueType made = ValueType::Null;
            switch (i.op) {
            case Op::constant:
                made = ValueType(i.b);
                break;
            case Op::forPrepare:
                // Start, end and step are Integers once prepared; the counter stays one (a counter in its
                // register is one no statement of its loop assigns).
                for (std::uint32_t k = 0; k < 3 && i.a + k < kinds.size(); ++k)
                    kinds[i.a + k] = ValueType::Integer;
                continue;
            // Nothing written into a register of the body.
            case Op::forTest:
            case Op::forStep:
            case Op::forStepUp:
            case Op::forExit:
            case Op::check:
            case Op::pausePoint:
            case Op::execute:
            case Op::hoist:
            case Op::jump:
            case Op::loopEnter:
            case Op::loopExit:
            case Op::passStop:
            case Op::breakLoop:
            case Op::continueLoop:
            case Op::print:
            case Op::end:
                continue;
            case Op::local:
                made = kindAt(i.b);
                break;
            case Op::storeLocal:
                if (i.b < kinds.size()) kinds[i.b] = kindAt(i.a);
                continue;
            case Op::defineLocal:
                if (i.b < kinds.size()) kinds[i.b] = (i.flag & kHasValue) ? kindAt(i.a) : ValueType::Null;
                continue;
            case Op::define: {
                const Symbol name = i.node<VariableDeclarationStmt>().symbol;
                const auto global = std::find(chunk->globalNames.begin(), chunk->globalNames.end(), name);
                if (global != chunk->globalNames.end())
                    noteGlobal(std::uint32_t(global - chunk->globalNames.begin()),
                               (i.flag & kHasValue) ? kindAt(i.a) : ValueType::Null);
                continue;
            }
            case Op::storeGlobal:
                noteGlobal(i.b, kindAt(i.a));
                continue;
            case Op::global:
                made = i.b < globals.size() ? globals[i.b] : ValueType::Null;
                break;
            case Op::add:
            case Op::subtract:
            case Op::multiply: {
                const ValueType x = kindAt(i.b), y = kindAt(i.c);
                if (i.b >= kGlobalOperand || i.c >= kGlobalOperand || !isNumber(x) || !isNumber(y)) break;
                const bool integers = x == ValueType::Integer && y == ValueType::Integer;
                const PairForms& pairs = *std::find_if(std::begin(kPairForms), std::end(kPairForms),
                                                       [&](const PairForms& p) { return p.op == i.op; });
                i.op = integers ? pairs.integers : pairs.doubles;
                // A register by itself reads and tests one operand.
                if (i.op == Op::multiplyIntegerPair && i.b == i.c) i.op = Op::squareInteger;
                if (i.op == Op::multiplyDoublePair && i.b == i.c) i.op = Op::squareDouble;
                // Two counters whose product is not stored next (its stored twin's case).
                if (i.op == Op::multiplyIntegerPair && (i.flag & kLeftCounter) && (i.flag & kRightCounter) &&
                    !(i.flag & kOperandStoresNext))
                    i.op = Op::multiplyCounters;
                if (i.op == Op::addIntegerPair && at > 0 && addsProductBefore(i, chunk->code[at - 1])) {
                    Instruction& product = chunk->code[at - 1];
                    product.op =
                        product.op == Op::multiplyCounters ? Op::multiplyAddCounters : Op::multiplyAddIntegerPair;
                }
                made = integers ? ValueType::Integer : ValueType::Double;
                break;
            }
            case Op::addInteger:
            case Op::subtractInteger:
            case Op::multiplyInteger:
                made = isNumber(kindAt(i.b)) ? kindAt(i.b) : ValueType::Null;
                break;
            case Op::moduloInteger:
            case Op::divideWholeInteger:
                made = kindAt(i.b) == ValueType::Integer ? ValueType::Integer : ValueType::Null;
                break;
            case Op::addDouble:
            case Op::subtractDouble:
            case Op::multiplyDouble:
            case Op::divide:
                made = ValueType::Double;
                break;
            default:
                // Whatever else the instruction writes, its kind is not known here.
                if (!comparesAndJumps(i.op) && i.a < kinds.size()) kinds[i.a] = ValueType::Null;
                continue;
            }
            // The result goes to register a, or with kOperandStoresNext into the next store's variable.
            if (readsOperands(i.op) && (i.flag & kOperandStoresNext) && at + 1 < chunk->code.size()) {
                const Instruction& store = chunk->code[at + 1];
                // Into a storeLocal's, by the form that knows so without a test.
                for (const auto& [form, stored] : kStoredForms)
                    if (i.op == form && store.op == Op::storeLocal) {
                        i.op = stored;
                        break;
                    }
                if (store.op == Op::storeLocal && store.b < kinds.size()) kinds[store.b] = made;
                if (store.op == Op::storeGlobal) noteGlobal(store.b, made);
                ++at;
                continue;
            }
            if (i.a < kinds.size()) kinds[i.a] = made;
        }
    }

    // Whether `sum`, an addIntegerPair, adds the product `before` it made (the node's right operand, just
    // made into the temporary the sum reads and releases) to another register, and keeps its result in
    // register a: the two then run as one where their operands are Integers (multiplyAddIntegerPair).
    // Nothing jumps between them: the product is the last instruction of the sum's right operand.
    static bool addsProductBefore(const Instruction& sum, const Instruction& before) {
        return (before.op == Op::multiplyIntegerPair || before.op == Op::multiplyCounters) &&
               (sum.flag & kOperandClearsRight) &&
               !(sum.flag & kOperandStoresNext) && sum.c == before.a && sum.b != sum.c &&
               &bare(*sum.node<BinaryExpr>().right) == &before.node<BinaryExpr>();
    }

    void block(const StmtList& statements) {
        ++blockDepth;
        if (std::any_of(statements.begin(), statements.end(), [](const StmtPtr& s) {
                return s->kind == Statement::Kind::functionDeclaration;
            })) {
            Instruction& h = emit(Op::hoist);
            h.setNode(&statements);
        }
        for (const StmtPtr& s : statements)
            statement(*s);
        --blockDepth;
    }

    // The names of the methods of the main file's classes, lowered as a member's look-up lowers them
    // (TolvarineInstance::member); none where the file imports another (whose classes are not seen here):
    // then no member call is held around.
    std::optional<std::unordered_set<std::string>> methodNames;
    void noteMethodNames(const StmtList& program) {
        std::unordered_set<std::string> names;
        for (const StmtPtr& p : program) {
            if (p->kind == Statement::Kind::importStatement) return;
            if (p->kind != Statement::Kind::classDeclaration) continue;
            for (const StmtPtr& method : p->as<ClassDeclarationStmt>().methods) {
                if (method->kind == Statement::Kind::subDeclaration)
                    names.insert(toLowerFull(method->as<SubDeclarationStmt>().name));
                else if (method->kind == Statement::Kind::functionDeclaration)
                    names.insert(toLowerFull(method->as<FunctionDeclarationStmt>().name));
            }
        }
        methodNames = std::move(names);
    }

private:
    // Where the body's variables live: settled before the first instruction, and kept up to date as the
    // compiler goes through the body's loops.
    BytecodePlan plan;
    // Statement lists being compiled, the body's own 1.
    int blockDepth = 0;
    static constexpr std::size_t kMaxConstantOperands = 1024;

    // A node about to be left to the tree: in register mode it must not name a register variable.
    void leaveToTree(const Expression& e) {
        if (plan.registers && plan.names(e)) refused = true;
    }
    void leaveToTree(const Statement& s) {
        if (plan.registers && plan.names(s)) refused = true;
    }
    // The register of the body's own variable that a name node reads or writes, or -1 (in its scope).
    int localOf(const CachedExpression& node, Symbol name) {
        const int local = plan.localOf(name);
        if (local < 0) return -1;
        // Every use of a register variable is one the resolver placed in the body's own scope (an inner
        // scope binding its name refused registers); anything else would be looked up by name.
        if (!resolution::isResolved(node.cache) || !resolution::isTop(node.cache)) {
            refused = true;
            return -1;
        }
        return local;
    }

    struct Loop {
        std::vector<std::int32_t> breaks, continues;
    };
    std::vector<Loop*> loops;
    std::uint32_t top = 0;
    std::int32_t line = 0;

    std::int32_t here() const { return std::int32_t(chunk->code.size()); }
    Instruction& emit(Op op) {
        chunk->code.push_back(Instruction{});
        Instruction& i = chunk->code.back();
        i.op = op;
        i.line = line;
        return i;
    }
    template <class Node> Instruction& emit(Op op, std::uint32_t a, const Node* node) {
        Instruction& i = emit(op);
        i.a = std::uint16_t(a);
        i.setNode(node);
        return i;
    }
    Instruction& emit(Op op, std::uint32_t a, std::nullptr_t) {
        Instruction& i = emit(op);
        i.a = std::uint16_t(a);
        return i;
    }
    void patch(const std::vector<std::int32_t>& jumps, std::int32_t target) {
        for (std::int32_t j : jumps)
            chunk->code[std::size_t(j)].target = target;
    }
    std::uint32_t allocate(std::uint32_t count = 1) {
        const std::uint32_t first = top;
        top += count;
        chunk->registerCount = std::max(chunk->registerCount, top);
        return first;
    }
    void release(std::uint32_t first) { top = first; }
    // a = a number or Boolean literal, kept in the instruction.
    void constant(std::uint32_t a, const Expression* node, TolvarineValue value) {
        Instruction& i = emit(Op::constant, a, node);
        i.b = std::uint16_t(value.type());
        std::memcpy(&i.immediate, &value, sizeof i.immediate);
    }

    void execute(const Statement& s) {
        leaveToTree(s);
        // The tree's statement may pause (its own checkpoint, a Stop, a nested statement): the body's
        // register variables go to its scope first.
        if (pausable) {
            Instruction& spill = emit(Op::pausePoint);
            spill.setNode(&s);
            spill.flag = kSpillsOnly;
            spill.immediate = DebugHook::kAlwaysSet;
        }
        emit(Op::execute).setNode(&s);
    }
    // Before a statement: the stop check. Inside a loop the loop makes it once per pass instead, on its
    // way back, so a tight loop still stops within a pass; every statement a pass runs is a finite
    // straight run of instructions, and whatever it calls checks for itself. Debug runs, which want
    // every statement, walk the tree.
    // In a Function, Sub or method body in registers, one check as the body's first checked statement
    // of its own list begins is enough: the statements after it in that list, and in the branches they
    // hold, run at most once each per call (a loop among them checks on every pass), and every call the
    // body makes checks for itself, so a stop still ends the run within a finite straight run.
    void check(const Statement& s) {
        ++translated;
        if (pausable) {
            Instruction& point = emit(Op::pausePoint);
            point.setNode(&s);
            point.immediate = DebugHook::pauseMask(point.line);
            return;
        }
        if (passChecked != 0 || bodyChecked) return;
        emit(Op::check).setNode(&s);
        if (checkOnce && blockDepth == 1) bodyChecked = true;
    }
    // Whether the body checks the stop flag once per call (a body in registers), and has made that check.
    bool checkOnce = false;
    bool bodyChecked = false;
    // A debug run's body (CompilingForPauses).
    const bool pausable = compilingForPauses;
    // Loops around the statement being compiled that check the stop flag once per pass.
    int passChecked = 0;
    // Whether a loop with this body checks the stop flag on its passes: always, but in a debug run only
    // where the body has no statement, as the tree's loop does; else its statements' pause points take
    // the stop where the tree's checkpoints take it (not after a last pass, which goes on to what follows).
    bool passesCheckStop(const StmtList& body) const { return !pausable || body.empty(); }
    // A loop's way back to its condition or next item, which checks the stop flag where the loop does.
    void jumpBack(std::int32_t target, const StmtList& body) {
        Instruction& j = emit(Op::jump);
        j.target = target;
        if (passesCheckStop(body)) j.flag = kBackEdge;
    }

    void statement(const Statement& s) {
        line = s.line;
        switch (s.kind) {
        case Statement::Kind::expression: {
            const Expression& e = *s.as<ExpressionStmt>().expression;
            check(s);
            const std::uint32_t r = allocate();
            if ((e.kind == Expression::Kind::indexAssignment &&
                 storeIndex(e.as<IndexAssignmentExpr>(), r, true, 1)) ||
                (e.kind == Expression::Kind::call && append(e.as<CallExpr>(), r))) {
                release(r);
                return;
            }
            // A number computed by the tree's unboxed form goes straight into its variable.
            if (e.kind == Expression::Kind::assignment && (e.form != form::assignValue || plan.registers) &&
                !extendsTextByName(e.as<AssignmentExpr>())) {
                const auto& a = e.as<AssignmentExpr>();
                const std::int32_t extend = extendInPlace(a, r, false);
                const int heldAt = plan.heldOf(a.symbol);
                // Not from a loop's Var: a method value called apart in its loop moves it into the loop's
                // scope (spillRegisters), its register then holding nothing, which the copy would store.
                const Symbol from = bareName(*a.value);
                const int copied = heldAt >= 0 && !plan.scoped.count(from) ? plan.heldOf(from) : -1;
                if (copied >= 0 && copied != heldAt) {
                    // One held variable into another: straight from register to register.
                    Instruction& i = emit(Op::storeLocal, std::uint32_t(copied), &a);
                    i.b = std::uint16_t(heldAt);
                    i.flag = kKeepsValue;
                    release(r);
                    return;
                }
                into(*a.value, r, 1);
                foldExtension(r);
                const int local = heldAt >= 0 ? heldAt : localOf(a, a.symbol);
                const int global = plan.globalOf(a.symbol);
                // An operator whose result the assignment stores may store it itself (an extension in
                // place before it goes past both).
                Instruction& last = chunk->code.back();
                if ((local >= 0 || global >= 0) && readsOperands(last.op) && !comparesAndJumps(last.op) &&
                    last.op != Op::index && last.op != Op::indexText && last.op != Op::member && last.a == r)
                    last.flag |= kOperandStoresNext;
                // A library call's result straight into the file variable the loop holds: the call writes
                // its register once it has its result, and the read-back after program code it ran leaves
                // that register alone (Machine::settleHeldCall).
                if (extend < 0 && last.a == r && plan.held.count(a.symbol) && callsAroundHeld(last)) {
                    last.a = std::uint16_t(heldAt);
                    release(r);
                    return;
                }
                if (local >= 0)
                    emit(Op::storeLocal, r, &a).b = std::uint16_t(local);
                else if (global >= 0)
                    emit(Op::storeGlobal, r, &a).b = std::uint16_t(global);
                else
                    emit(Op::storeMoving, r, &a);
                if (extend >= 0) chunk->code[std::size_t(extend)].target = here();
            } else if (e.kind == Expression::Kind::call && call(e.as<CallExpr>(), r, 0)) {
                // Its value is no one's: released at once, as the tree releases it.
                Instruction& made = chunk->code.back();
                if ((made.op == Op::callName || made.op == Op::callMember) && made.a == r) made.flag |= kDropsResult;
                emit(Op::nil, r, nullptr);
            } else if (e.kind == Expression::Kind::memberAssignment && ofMe(*e.as<MemberAssignmentExpr>().object)) {
                storeMemberOfMe(e.as<MemberAssignmentExpr>(), r, false);
            } else {
                leaveToTree(e);
                emit(Op::discard, r, &e);
            }
            release(r);
            return;
        }
        case Statement::Kind::variableDeclaration: {
            const auto& d = s.as<VariableDeclarationStmt>();
            check(s);
            if (const auto found = plan.scoped.find(d.symbol); found != plan.scoped.end()) {
                // Its register, written whatever it held: a later pass's Var gives it its value anew, as
                // the tree's binds it anew in the loop's scope.
                if (!d.value) {
                    emit(Op::nil, found->second, nullptr);
                    return;
                }
                const Attempt start = attempt();
                into(*d.value, found->second, 1);
                if (!spillsOverScratch(start.at.code, found->second)) return;
                // A call spilling the loop's Vars would take the value's scratch for the Var's own (or for
                // its last pass's, which the call may read by name): the value is made apart and copied in.
                rollBack(start);
                const std::uint32_t r = allocate();
                into(*d.value, r, 1);
                emit(Op::local, found->second, nullptr).b = std::uint16_t(r);
                emit(Op::nil, r, nullptr);
                release(r);
                return;
            }
            const std::uint32_t r = allocate();
            if (d.value) into(*d.value, r, 1);
            if (plan.registers && plan.scopes.empty() && !plan.fileLevel)
                emit(Op::defineLocal, r, &d).b = plan.locals.at(d.symbol);
            else
                emit(Op::define, r, &d);
            chunk->code.back().flag = d.value ? kHasValue : 0;
            if (blockDepth == 1 && (plan.globalOf(d.symbol) >= 0 || (!plan.fileLevel && plan.localOf(d.symbol) >= 0)))
                plan.settled.push_back(d.symbol);
            release(r);
            return;
        }
        case Statement::Kind::ifStatement:
            return ifStatement(s.as<IfStmt>());
        case Statement::Kind::forLoop:
        case Statement::Kind::forEachLoop:
        case Statement::Kind::whileLoop:
        case Statement::Kind::doWhileLoop:
            // A loop of the main file's own, unless inside one holding the file's variables already.
            if (plan.fileLevel && plan.held.empty()) return compileMainFileLoop(s);
            return plainLoop(s);
        case Statement::Kind::returnStatement: {
            const auto& ret = s.as<ReturnStmt>();
            check(s);
            // A register variable's value leaves the frame as it is, with no copy into another register.
            if (ret.value && ret.value->kind == Expression::Kind::identifier) {
                const auto& id = ret.value->as<IdentifierExpr>();
                if (plan.heldOf(id.symbol) < 0) {
                    if (const int local = localOf(id, id.symbol); local >= 0) {
                        emit(Op::returnLocal, std::uint32_t(local), &ret);
                        return;
                    }
                }
            }
            const std::uint32_t r = allocate();
            if (ret.value) into(*ret.value, r, 1);
            emit(Op::returnValue, r, &ret).flag = ret.value ? kHasValue : 0;
            release(r);
            return;
        }
        case Statement::Kind::printStatement: {
            if (!plan.registers) return execute(s);
            check(s);
            const std::uint32_t r = allocate();
            into(*s.as<PrintStmt>().value, r, 1);
            emit(Op::print, r, &s);
            release(r);
            return;
        }
        case Statement::Kind::breakStatement:
        case Statement::Kind::continueStatement: {
            // Only a loop of this body is known to be there: elsewhere the tree decides (it may pause a
            // debugger or fail).
            if (loops.empty()) return execute(s);
            check(s);
            const bool isBreak = s.kind == Statement::Kind::breakStatement;
            Instruction& j = emit(isBreak ? Op::breakLoop : Op::continueLoop);
            j.setNode(&s);
            (isBreak ? loops.back()->breaks : loops.back()->continues).push_back(here() - 1);
            return;
        }
        default:
            // Every other statement runs on the tree (execute), so a new kind needs no case here.
            return execute(s);
        }
    }

    // `s = s + ...` on a variable kept in a scope, which the tree extends in place when s holds a text.
    // A register variable takes the sum as any other value.
    bool extendsTextByName(const AssignmentExpr& a) const {
        return extendsText(a) && plan.localOf(a.symbol) < 0 && plan.globalOf(a.symbol) < 0 &&
               plan.heldOf(a.symbol) < 0;
    }
    // Before the general code of `s = s + ...`: where s holds a text, the instructions that extend it in
    // place, as the tree does (Interpreter::evaluateTextAppend), and go past the general code. With s in
    // a register (a body's own variable, or a file variable its loop holds), the sum's terms are
    // evaluated into registers and appended; a file variable in its scope is the tree's own storage,
    // where the tree extends it. The position of the jump past the general code, or -1.
    std::int32_t extendInPlace(const AssignmentExpr& a, std::uint32_t r, bool keep) {
        if (!extendsText(a)) return -1;
        if (const int reg = plan.heldOf(a.symbol); reg >= 0) return extendRegister(a, reg, r, keep);
        if (plan.registers && plan.globalOf(a.symbol) >= 0 && plan.namesScoped(*a.value))
            return extendGlobalHeld(a, r, keep);
        if (plan.registers && plan.globalOf(a.symbol) >= 0) {
            Instruction& i = emit(Op::extendGlobal, r, &a);
            i.b = std::uint16_t(plan.globalOf(a.symbol));
            i.flag = keep ? kKeepsValue : 0;
            return here() - 1;
        }
        if (plan.localOf(a.symbol) < 0) return -1;
        const int local = localOf(a, a.symbol);
        return local < 0 ? -1 : extendRegister(a, local, r, keep);
    }
    // `s = s + t1 + ... + tn` with s a file variable and terms reading loop Vars in registers, which the
    // tree's extension (extendGlobal) would read by name: s read into a register as its own first term is
    // (the sum's node reads it), its text moved from there (holdText), the terms, and s extended where it
    // is (appendTerms), which then holds the text's only other reference.
    std::int32_t extendGlobalHeld(const AssignmentExpr& a, std::uint32_t r, bool keep) {
        const auto& sum = *form::assignedSum(a);
        const form::SumChain sums(sum, form::SumChain::Extension{});
        if (sums.size() > kMaxDepth) return -1;
        const std::uint32_t text = allocate();
        emit(Op::global, text, &form::extendedTerm(sum).as<IdentifierExpr>()).b =
            std::uint16_t(plan.globalOf(a.symbol));
        const std::int32_t hold = here();
        const std::int32_t extend =
            extendHeld(a, sums, kHeldInGlobal, text, std::uint32_t(plan.globalOf(a.symbol)), nullptr, r, keep);
        chunk->code[std::size_t(hold)].target = here();
        release(text);
        return extend;
    }
    // `s = s + t1 + ... + tn` with s in register `variable`: the instructions that extend it (extendHeld)
    // before the general code. Where the sum's one add reads s in its register, that add extends the text
    // itself (foldExtension): a number there costs nothing more.
    std::int32_t extendRegister(const AssignmentExpr& a, int variable, std::uint32_t r, bool keep) {
        const auto& sum = *form::assignedSum(a);
        if (!form::isSum(*sum.left) && !keep && readsLeftInPlace(sum)) {
            foldedExtend = variable;
            return -1;
        }
        const form::SumChain sums(sum, form::SumChain::Extension{});
        if (sums.size() > kMaxDepth) return -1;
        const std::int32_t hold = here();
        const std::int32_t extend =
            extendHeld(a, sums, 0, std::uint32_t(variable), std::uint32_t(variable), nullptr, r, keep);
        chunk->code[std::size_t(hold)].target = here();
        return extend;
    }
    // The value of a member or index assignment into r. Where it is the sum `sum` of `Me.name = Me.name +
    // ...` or `v[k] = v[k] + ...` (form::extendsMemberOfMe, form::extendsElement; `holder` says which,
    // with the variable of an element): the place read as the general code reads it, then, where it holds
    // a text, its extension (extendHeld, an element's key read again after the terms as the store reads
    // it); else the rest of the sum as into() compiles it, which the caller's store follows. The position
    // of the extension's jump past that store, or -1 where the value was compiled as any other.
    std::int32_t valueOfPlace(const Expression& node, const Expression& value, const BinaryExpr* sum,
                              std::uint8_t holder, int variable, const Expression* key, std::uint32_t r,
                              bool keep, int depth) {
        if (!sum || depth > kMaxDepth) {
            into(value, r, depth);
            return -1;
        }
        const form::SumChain sums(*sum);
        if (sums.size() > kMaxDepth) {
            into(value, r, depth);
            return -1;
        }
        into(*sums.innermost().left, r, depth + 1);
        const std::int32_t hold = here();
        const std::int32_t extend = extendHeld(node, sums, holder, r, std::uint32_t(variable), key, r, keep);
        chunk->code[std::size_t(hold)].target = here();
        for (std::size_t k = sums.size(); k-- > 0;) {
            const BinaryExpr& b = sums[k];
            Instruction i{};
            i.op = Op::add;
            i.line = line;
            i.setNode(&b);
            i.a = i.b = std::uint16_t(r);
            const std::uint32_t free = top;
            rightOperand(b, i, depth);
            release(free);
            chunk->code.push_back(i);
        }
        return extend;
    }
    // Where the text a sum extends is held: its copy (from `source`, the variable's register) or itself
    // (from `source`, a register the place was read into, kHeldByMe or kHeldInElement) in the first of a
    // block of registers (holdText, whose jump where it holds no text the caller points at the general
    // code), the terms into the next ones in the tree's order, an element's key (`key`) into the last, and
    // the extension (appendTerms) of the register `variable` or of the main file's variable `variable`
    // (kHeldInGlobal). Its position, to be pointed past the general code.
    std::int32_t extendHeld(const Expression& node, const form::SumChain& sums, std::uint8_t holder,
                            std::uint32_t source, std::uint32_t variable, const Expression* key,
                            std::uint32_t r, bool keep) {
        // The key's register only for an element: a body's every other register is one more its frame's
        // exit scans.
        const std::uint32_t count = std::uint32_t(sums.size());
        const std::uint32_t first = allocate(count + (key ? 2 : 1));
        Instruction& h = emit(Op::holdText, first, &node);
        h.b = std::uint16_t(source);
        h.flag = holder;
        for (std::size_t k = sums.size(); k-- > 0;)
            into(*sums[k].right, first + std::uint32_t(sums.size() - k), 2);
        if (key) into(*key, first + count + 1, 2);
        Instruction& i = emit(Op::appendTerms, r, &node);
        i.b = std::uint16_t(variable);
        i.c = std::uint16_t(first);
        i.flag = std::uint8_t(holder | (keep ? kKeepsValue : 0));
        release(first);
        return here() - 1;
    }
    // The variable `a[i] = v` or `a.Append(v)` changes, when the machine may find it itself: a main file
    // variable (its slot, `global` >= 0) or a name the tree's handler finds (-1). A register variable
    // is left to the tree's handler, which refuses registers.
    bool elementVariable(const Expression& object, int& global) const {
        if (object.kind != Expression::Kind::identifier) return false;
        const Symbol name = object.as<IdentifierExpr>().symbol;
        if (plan.localOf(name) >= 0 || plan.heldOf(name) >= 0) return false;
        global = plan.globalOf(name);
        return true;
    }
    // `a[i] = v` on a variable: the value, then the key, then the store, in the tree's order. A loop's
    // Var in its register is stored into there (a text its element holds is extended as a sum).
    bool storeIndex(const IndexAssignmentExpr& x, std::uint32_t r, bool statement, int depth) {
        int global = -1;
        // Only a bare name: the tree stores into nothing through `(v)[i]`.
        const int scoped = x.object->kind == Expression::Kind::identifier
                               ? scopedRegister(x.object->as<IdentifierExpr>().symbol)
                               : -1;
        if ((scoped < 0 && !elementVariable(*x.object, global)) || depth > kMaxDepth) return false;
        const std::int32_t extend =
            valueOfPlace(x, *x.value, scoped >= 0 ? nullptr : form::extendsElement(x),
                         std::uint8_t(kHeldInElement | (global >= 0 ? kHeldInGlobal : 0)),
                         std::max(global, 0), x.index.get(), r, !statement, depth + 1);
        const std::uint32_t t = allocate();
        into(*x.index, t, depth + 1);
        Instruction& i = emit(Op::storeIndex, r, &x);
        i.b = std::uint16_t(t);
        i.c = std::uint16_t(scoped >= 0 ? scoped : global >= 0 ? global : 0);
        i.flag = std::uint8_t((global >= 0 ? kInGlobal : 0) | (scoped >= 0 ? kInRegister : 0) |
                              (statement ? kClearsValue : 0));
        release(t);
        if (extend >= 0) chunk->code[std::size_t(extend)].target = here();
        return true;
    }
    // The statement `a.Append(v)` on a variable (any case of the name; a receiver other than an array
    // takes the general member call on the argument already evaluated).
    bool append(const CallExpr& c, std::uint32_t r) {
        if (!plan.registers || c.arguments.size() != 1 || c.callee->kind != Expression::Kind::memberAccess)
            return false;
        const auto& m = c.callee->as<MemberAccessExpr>();
        const std::string& name = m.member();
        static constexpr std::string_view kAppend = "append";
        if (name.size() != kAppend.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k)
            if ((name[k] | 0x20) != kAppend[k]) return false;
        int global = -1;
        if (!elementVariable(*m.object, global)) return false;
        const std::uint32_t argument = allocate();
        into(*c.arguments[0], argument, 2);
        Instruction& i = emit(Op::append, r, &c);
        i.b = std::uint16_t(argument);
        i.c = 1;
        i.target = global;
        release(argument);
        return true;
    }
    // `s = s + ...` (or `s = "" + s + ...`), which the tree extends in place when s holds a text.
    static bool extendsText(const AssignmentExpr& a) { return form::extendsItself(a); }

    void ifStatement(const IfStmt& s) {
        check(s);
        std::vector<std::int32_t> ends;
        std::vector<std::int32_t> next;
        condition(*s.condition, false, next, 0);
        block(s.thenBranch);
        for (const ElseIfBranch& branch : s.elseIfBranches) {
            line = s.line;
            ends.push_back(here());
            emit(Op::jump);
            patch(next, here());
            next.clear();
            line = s.line;
            condition(*branch.condition, false, next, 0);
            block(branch.body);
        }
        if (s.elseBranch) {
            line = s.line;
            ends.push_back(here());
            emit(Op::jump);
            patch(next, here());
            next.clear();
            line = s.line;
            block(*s.elseBranch);
        }
        patch(next, here());
        patch(ends, here());
    }

    void plainLoop(const Statement& s) {
        // One of the four loops (statement's case).
        if (s.kind == Statement::Kind::forLoop) return loopWithVariables(s.as<ForLoopStmt>());
        if (s.kind == Statement::Kind::forEachLoop) return loopWithVariables(s.as<ForEachLoopStmt>());
        if (s.kind == Statement::Kind::whileLoop) return whileLoop(s.as<WhileLoopStmt>());
        return doWhileLoop(s.as<DoWhileLoopStmt>());
    }
    // Whether instructions from `from` on leave alone the file's variables a loop would hold in
    // registers: each keeps names away or spills them before a pause (the debugger reads the scope; the
    // loop's counters and Vars, whose scope the tree keeps up at every pass, stay there). Where the loop
    // was compiled with those variables in their scope (`extendingGlobals`), an op the compiler replaces
    // once they are held counts too: held, a text is extended in its register.
    // A library call (callsAroundHeld) counts too: the machine gives the held variables back to their
    // scope around whatever program code it runs.
    bool keepsNamesAway(std::size_t from, bool extendingGlobals) const {
        return std::all_of(
            chunk->code.begin() + std::ptrdiff_t(from), chunk->code.end(), [&](const Instruction& i) {
                return leavesHeldValuesAlone(i.op) || (extendingGlobals && replacedWhenHeld(i.op)) ||
                       callsAroundHeld(i);
            });
    }
    // Whether a member call may sit in a loop that holds the file's variables in registers: a call on a
    // receiver the machine finds (callLibrary's) of a member that no class of this file has as a method
    // and no container's method writes back, so that it reaches a built-in method or a library
    // function. Where it runs program code after all (a callback, a class of another file), the machine
    // stores the held variables to their scope first and reads them back after (kAroundHeld).
    bool callsAroundHeld(const Instruction& i) const {
        if (i.op != Op::callMember || (i.flag & kReceiverInLoop) || !callsOnFoundReceiver(i) || !methodNames)
            return false;
        const auto& e = i.node<CallExpr>();
        if (e.form != form::callMethod) return false;
        const std::string& name = e.callee->as<MemberAccessExpr>().member();
        return !writesBackReceiver(name) && !methodNames->contains(toLowerFull(name));
    }
    // Whether instructions from `from` on read no loop's counter by name: none reaches a name (as
    // above, a debug run's pause points too) and none reads a counter in its scope.
    bool readsNoCounterByName(std::size_t from) const {
        return std::all_of(
            chunk->code.begin() + std::ptrdiff_t(from), chunk->code.end(), [](const Instruction& i) {
                return leavesHeldValuesAlone(i.op) && !readsCounterInScope(i.op);
            });
    }
    // The file's variables that instructions from `from` on read or write, whose Var already ran.
    std::vector<Chunk::HeldGlobals::Held> usedGlobals(std::size_t from) const {
        std::vector<Chunk::HeldGlobals::Held> used;
        const auto use = [&](std::uint16_t g, bool writes) {
            if (!plan.settledVariable(chunk->globalNames[g])) return;
            for (Chunk::HeldGlobals::Held& h : used)
                if (h.global == g) {
                    h.written = h.written || writes;
                    return;
                }
            used.push_back(Chunk::HeldGlobals::Held{g, 0, writes});
        };
        for (std::size_t k = from; k < chunk->code.size(); ++k) {
            const Instruction& i = chunk->code[k];
            if (i.op == Op::global || i.op == Op::storeGlobal) use(i.b, i.op == Op::storeGlobal);
            // A call's receiver read from its slot: held, the call reads it from its register.
            if (callsAroundHeld(i) && i.target >= 0 && !(i.flag & kReceiverInRegister))
                use(std::uint16_t(i.target), false);
            if (!readsOperands(i.op)) continue;
            for (std::uint16_t x : {i.b, i.c})
                if (x >= kGlobalOperand && x < kCounterOperand) use(std::uint16_t(x - kGlobalOperand), false);
        }
        return used;
    }
    // Where the chunk stood before an attempt at a loop, to go back to. The literal operands an abandoned
    // attempt added stay in their table (no register is placed for them).
    struct Mark {
        std::size_t code = 0, loops = 0, heldGlobals = 0;
    };
    Mark mark() const { return Mark{chunk->code.size(), chunk->loops.size(), chunk->heldGlobals.size()}; }
    void rollBack(const Mark& m) {
        chunk->code.resize(m.code);
        chunk->loops.resize(m.loops);
        chunk->heldGlobals.resize(m.heldGlobals);
    }
    // A loop of the main file, compiled up to three times: as it stands, with the file's variables in
    // their scope; where nothing in it reaches a variable by name and it uses file variables whose Var
    // already ran, once more with those in registers (holdingGlobals); and where that form reaches a
    // name after all, as it stood at first. A loop some of whose loops kept their Vars by name because a
    // file variable's text extension named one (which holding that variable takes away) is tried held too.
    void compileMainFileLoop(const Statement& s) {
        const Mark start = mark();
        const std::size_t extended = extendedWithVariables;
        plainLoop(s);
        if (!keepsNamesAway(start.code, true) && extendedWithVariables == extended) return;
        Chunk::HeldGlobals hold;
        hold.held = usedGlobals(start.code);
        if (hold.held.empty() || hold.held.size() > 256) return;
        rollBack(start);
        if (holdingGlobals(s, std::move(hold))) return;
        // A text extended in place whose Var had not run: the tree extends it, reading the sum's terms by
        // name.
        rollBack(start);
        plainLoop(s);
    }
    // The loop with the file's variables of `hold` in registers, loaded before it and stored back after
    // it (and by the machine before an error or a stop leaves it); false where it reaches a name after
    // all, its instructions then to be rolled back.
    bool holdingGlobals(const Statement& s, Chunk::HeldGlobals hold) {
        line = s.line;
        const std::uint32_t base = allocate(std::uint32_t(hold.held.size()));
        for (std::size_t k = 0; k < hold.held.size(); ++k) {
            Chunk::HeldGlobals::Held& h = hold.held[k];
            h.reg = std::uint16_t(base + k);
            plan.held.emplace(chunk->globalNames[h.global], h.reg);
            emit(Op::global, h.reg, nullptr).b = h.global;
        }
        hold.begin = here();
        plainLoop(s);
        plan.held.clear();
        hold.end = here();
        const bool namesKeptAway = keepsNamesAway(std::size_t(hold.begin), false);
        if (namesKeptAway) {
            for (std::int32_t k = hold.begin; k < hold.end; ++k)
                if (Instruction& i = chunk->code[std::size_t(k)]; callsAroundHeld(i)) i.flag |= kAroundHeld;
            line = s.line;
            for (const Chunk::HeldGlobals::Held& h : hold.held) {
                if (h.written)
                    emit(Op::storeGlobal, h.reg, nullptr).b = h.global;
                else
                    emit(Op::nil, h.reg, nullptr);
            }
            chunk->heldGlobals.push_back(std::move(hold));
        }
        release(base);
        return namesKeptAway;
    }
    // Where the statement `v = v + term` on a variable in a register extends a text in its add (v's
    // register): the add compiled last is marked once the value is compiled.
    int foldedExtend = -1;
    void foldExtension(std::uint32_t r) {
        if (foldedExtend < 0) return;
        Instruction& last = chunk->code.back();
        if (last.op == Op::add && last.b == foldedExtend && last.a == r) last.flag |= kAddExtendsText;
        foldedExtend = -1;
    }

    // Where the compiler stood before an attempt at a loop with its Vars in registers, to go back to.
    struct Attempt {
        Mark at;
        std::uint32_t top = 0;
        std::size_t translated = 0, calls = 0, membersOfMe = 0;
        bool refused = false, bodyChecked = false;
    };
    Attempt attempt() const {
        return Attempt{mark(), top, translated, calls, membersOfMe, refused, bodyChecked};
    }
    void rollBack(const Attempt& a) {
        rollBack(a.at);
        top = a.top;
        translated = a.translated;
        calls = a.calls;
        membersOfMe = a.membersOfMe;
        refused = a.refused;
        bodyChecked = a.bodyChecked;
        foldedExtend = -1;
    }
    // Loops whose Vars stayed in their scope because a file variable's text extension names one: the tree
    // extends it, reading its terms by name.
    std::size_t extendedWithVariables = 0;
    // Loops being compiled with their Vars in registers: each may be compiled twice, so only so many nest,
    // and only loops so deep in other For and For Each loops are tried.
    int loopsTried = 0;
    static constexpr int kMostLoopsTried = 4;
    static constexpr std::size_t kDeepestLoopTried = 8;
    // A For or For Each loop with the Vars of its body in registers (loopVariables) where nothing reaches
    // them by name; else as it stands, their names bound in the loop's scope.
    template <class LoopStmt> void loopWithVariables(const LoopStmt& s) {
        std::vector<Symbol> names, unsettled;
        if (plan.registers && loopsTried < kMostLoopsTried && plan.scopes.size() < kDeepestLoopTried)
            names = loopVariables(s.body, s.variableSymbol, &unsettled);
        // A read of one that has not run yet goes by name around the loop: only where no register
        // keeps that name (the body's own, a held file variable, an outer loop's Var or counter).
        std::erase_if(unsettled, [&](Symbol name) {
            const bool lost = !foundByNameAround(name);
            if (lost) std::erase(names, name);
            return lost;
        });
        if (!names.empty()) {
            const Attempt start = attempt();
            ++loopsTried;
            const std::size_t before = plan.unsettledScoped.size();
            plan.unsettledScoped.insert(plan.unsettledScoped.end(), unsettled.begin(), unsettled.end());
            const bool kept = scopedLoop(s, names);
            plan.unsettledScoped.resize(before);
            --loopsTried;
            if (kept) return;
            rollBack(start);
        }
        scopedLoop(s, {});
    }
    // Whether a name read by name inside the loop being compiled finds what the tree's look-up would:
    // no register around keeps it.
    bool foundByNameAround(Symbol name) const {
        if (plan.localOf(name) >= 0 || plan.heldOf(name) >= 0) return false;
        return std::none_of(plan.scopes.begin(), plan.scopes.end(), [name](const LoopScope& scope) {
            return scope.first == name ||
                   std::find(scope.bound.begin(), scope.bound.end(), name) != scope.bound.end();
        });
    }
    // The registers of a loop's Vars (`names`), from `first` on, while its body is compiled.
    // Called before the loop's scope opens.
    void holdVariables(const std::vector<Symbol>& names, std::uint32_t first) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            plan.scoped[names[k]] = std::uint16_t(first + k);
            heldVariables.push_back(HeldVariable{names[k], std::uint16_t(first + k), plan.scopes.size()});
        }
    }
    // The loops' Vars in registers around the instruction being compiled, each with the position of its
    // loop's scope among plan.scopes.
    struct HeldVariable {
        Symbol name;
        std::uint16_t reg;
        std::size_t scope;
    };
    std::vector<HeldVariable> heldVariables;
    // Before a loop's first pass its Vars' registers hold nothing, as its scope binds none of them yet.
    void unbindVariables(std::uint32_t first, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            emit(Op::unbind, first + std::uint32_t(k), nullptr);
    }
    // A call whose loops hold Vars in registers: the list of them that a method value called apart in
    // the loop's scope moves there (Chunk::loopVariables), its position kept in the call's `immediate`
    // until finish places it.
    void noteLoopVariables(Instruction& call) {
        if (heldVariables.empty()) return;
        std::vector<LoopVariable> list;
        for (const HeldVariable& v : heldVariables)
            list.push_back(LoopVariable{v.name, v.reg, std::uint16_t(plan.scopes.size() - 1 - v.scope)});
        // The calls of one loop body mostly share theirs: the last list again where it is the same.
        const auto same = [](const LoopVariable& x, const LoopVariable& y) {
            return x.name == y.name && x.reg == y.reg && x.hops == y.hops;
        };
        auto& lists = chunk->loopVariables;
        if (lists.empty() || !std::equal(list.begin(), list.end(), lists.back().begin(), lists.back().end(), same))
            lists.push_back(std::move(list));
        call.immediate = lists.size();
    }
    // The register of a loop's Var that a member call's receiver is (around any parentheses, as an
    // interpolation writes it); else -1.
    int receiverScoped(const CallExpr& c) const {
        return scopedRegister(bareName(*c.callee->as<MemberAccessExpr>().object));
    }
    // The register of a file variable the loop being compiled holds that a method call's receiver is;
    // else -1.
    int receiverHeld(const CallExpr& c) const {
        if (plan.held.empty() || c.form != form::callMethod) return -1;
        const auto found = plan.held.find(bareName(*c.callee->as<MemberAccessExpr>().object));
        return found == plan.held.end() ? -1 : found->second;
    }
    // Whether the instructions from `from` on write register `reg` before a call that may move the loops'
    // Vars into their scopes (spillRegisters), which takes what that register holds for its Var: a call,
    // or a part left to the tree, which may hold one.
    bool spillsOverScratch(std::size_t from, std::uint32_t reg) const {
        bool written = false;
        for (std::size_t k = from; k < chunk->code.size(); ++k) {
            const Instruction& i = chunk->code[k];
            const bool mayCall = i.op == Op::callName || i.op == Op::callMember || i.op == Op::evaluate ||
                                 i.op == Op::test || i.op == Op::discard || i.op == Op::execute;
            if (written && mayCall) return true;
            written = written || i.a == reg;
        }
        return false;
    }
    // The register of a loop's Var a name is, or -1.
    int scopedRegister(Symbol name) const {
        if (plan.scoped.empty()) return -1;
        const auto found = plan.scoped.find(name);
        return found == plan.scoped.end() ? -1 : found->second;
    }
    // Whether the instructions of a loop's body, from `from` to `to`, leave its Vars in registers alone:
    // each keeps names away, or reaches by name only other names. A call reads its callee and receiver
    // from their registers where they are such Vars; what it runs reads names in a frame of its own, but
    // for a method value called apart from its object, which runs in the caller's scope and finds the
    // Vars there (noteLoopVariables). Called while plan.scoped still holds the Vars of every loop around.
    bool leavesVariablesAlone(std::int32_t from, std::int32_t to) {
        const auto apart = [&](const Expression& e) {
            return plainOperators(e, 0, true) && !plan.namesScoped(e);
        };
        for (std::int32_t k = from; k < to; ++k) {
            const Instruction& i = chunk->code[std::size_t(k)];
            if (bytecode::keepsNamesAway(i.op)) continue;
            switch (i.op) {
            case Op::variable:
                if (plan.heldOf(i.node<IdentifierExpr>().symbol) >= 0) return false;
                break;
            case Op::store:
            case Op::storeMoving:
                if (plan.heldOf(i.node<AssignmentExpr>().symbol) >= 0) return false;
                break;
            case Op::define:
                if (plan.heldOf(i.node<VariableDeclarationStmt>().symbol) >= 0) return false;
                break;
            case Op::evaluate:
            case Op::discard:
            case Op::test:
                if (!apart(i.node<Expression>())) return false;
                break;
            case Op::decideJump:
                if (!apart(i.node<BinaryExpr>())) return false;
                break;
            case Op::callName:
                break;
            case Op::callMember:
                if (!(i.flag & kReceiverInRegister) &&
                    plan.namesScoped(*i.node<CallExpr>().callee->as<MemberAccessExpr>().object))
                    return false;
                break;
            case Op::extendGlobal:
                if (!apart(*i.node<AssignmentExpr>().value)) {
                    // The file variable held in a register, the text would be extended there.
                    ++extendedWithVariables;
                    return false;
                }
                break;
            // Values and members read or written through registers, Me and its members, an element stored
            // into a variable other than these or into one of them in its register, an Append onto a
            // variable other than these, a Return.
            case Op::print:
            case Op::index:
            case Op::indexText:
            case Op::member:
            case Op::self:
            case Op::selfMember:
            case Op::selfObject:
            case Op::setSelfMember:
            case Op::addSelfMember:
            case Op::array:
            case Op::dictionary:
            case Op::storeIndex:
            case Op::append:
            case Op::returnValue:
            case Op::returnLocal:
                break;
            default:
                return false;
            }
        }
        return true;
    }
    // After a loop, its Vars' registers let go of their values, as the loop's scope goes.
    void releaseVariables(const std::vector<Symbol>& names) {
        for (Symbol name : names) {
            emit(Op::nil, plan.scoped.at(name), nullptr);
            plan.scoped.erase(name);
        }
        heldVariables.resize(heldVariables.size() - names.size());
    }

    // A loop's body, one pass of it, as the tree's executeLoopBody runs it.
    void loopBody(const StmtList& body, Loop& loop) {
        loops.push_back(&loop);
        ++passChecked;
        block(body);
        --passChecked;
        loops.pop_back();
    }
    // Loops of the body open around the instruction being compiled (each raises the loop depth).
    std::int32_t openLoops = 0;
    // Called while the loop still counts as open.
    void addRange(std::int32_t begin, std::int32_t end, std::int32_t breakTarget, std::int32_t continueTarget,
                  const Loop& loop) {
        patch(loop.breaks, breakTarget);
        patch(loop.continues, continueTarget);
        chunk->loops.push_back(LoopRange{begin, end, breakTarget, continueTarget, openLoops});
    }

    // The operands of the instructions from `begin` to `end` that read a loop's counter or item in register
    // `reg` unless names leaked (kCounterOperand) read the register as any other.
    // A For counter (`counter`) holds an Integer from forPrepare on, and only the loop's step writes it:
    // an operator then notes which of its operands are such counters.
    void readsInPlace(std::int32_t begin, std::int32_t end, std::uint32_t reg, bool counter = false) {
        for (std::int32_t k = begin; k < end; ++k) {
            Instruction& i = chunk->code[std::size_t(k)];
            if (!readsOperands(i.op)) continue;
            const bool notes = counter && opFlags(i.op) == Flags::operands;
            for (const auto& [x, side] : {std::pair{&i.b, kLeftCounter}, std::pair{&i.c, kRightCounter}})
                if (*x == (kCounterOperand | reg)) {
                    *x = std::uint16_t(reg);
                    if (notes) i.flag |= side;
                }
        }
    }
    // Whether the Vars `names` stayed in registers (they then must, else the loop is compiled anew).
    bool scopedLoop(const ForLoopStmt& s, const std::vector<Symbol>& names) {
        check(s);
        const std::uint32_t base = allocate(3);
        const std::uint32_t variables = allocate(std::uint32_t(names.size()));
        unbindVariables(variables, names.size());
        into(*s.start, base, 1);
        into(*s.end, base + 1, 1);
        if (s.step)
            into(*s.step, base + 2, 1);
        else
            constant(base + 2, nullptr, TolvarineValue::makeInteger(1));
        line = s.line;
        const std::int32_t prepare = here();
        emit(Op::forPrepare, base, &s);
        ++openLoops;
        const std::int32_t test = here();
        emit(Op::forTest, base, &s);
        Loop loop;
        const std::int32_t begin = here();
        // The body's own: the bounds and the collection, compiled before it, read the names around the loop.
        holdVariables(names, variables);
        plan.openScope(s.variableSymbol, s.body);
        if (!plan.assigns(s.body, s.variableSymbol)) plan.scopes.back().counterRegister = int(base);
        loopBody(s.body, loop);
        const bool inRegister =
            plan.scopes.back().counterRegister >= 0 && readsNoCounterByName(std::size_t(begin));
        const bool kept = leavesVariablesAlone(begin, here());
        plan.closeScope();
        line = s.line;
        const std::int32_t step = here();
        Instruction& stepping = emit(Op::forStep, base, &s);
        stepping.target = begin;
        if (!passesCheckStop(s.body)) stepping.flag |= kStepLeavesStop;
        const std::int32_t exit = here();
        emit(Op::forExit, base, &s);
        chunk->code[std::size_t(prepare)].target = exit;
        chunk->code[std::size_t(test)].target = exit;
        if (inRegister) {
            // Nothing in the body can bind a name that hides the counter (it calls nothing), so its
            // operands read the register as any other, and its binding in the scope is never read; but
            // by a debug run's pauses, whose debugger reads it there, so it then follows every pass.
            if (!pausable) {
                chunk->code[std::size_t(test)].flag |= kCounterInRegister;
                chunk->code[std::size_t(step)].flag |= kCounterInRegister;
                if (!s.step || (bare(*s.step).kind == Expression::Kind::integerLiteral &&
                                bare(*s.step).as<IntegerLiteralExpr>().value > 0))
                    chunk->code[std::size_t(step)].op = Op::forStepUp;
            }
            readsInPlace(begin, step, base, true);
        }
        addRange(begin, step, exit, step, loop);
        --openLoops;
        releaseVariables(names);
        release(base);
        return kept;
    }

    // x of a For Each's collection `x.Chars` (the member a text's Chars is), which the loop walks as the
    // characters of x where x is a text; else nullptr.
    static const Expression* charactersOf(const Expression& collection) {
        const Expression& e = bare(collection);
        if (e.kind != Expression::Kind::memberAccess) return nullptr;
        const auto& m = e.as<MemberAccessExpr>();
        static const void* const chars = builtinMemberRow(ValueType::Text, foldMemberName("Chars"));
        if (ofMe(*m.object) || !chars ||
            builtinMemberRow(ValueType::Text, foldMemberName(m.member())) != chars)
            return nullptr;
        return m.object.get();
    }
    bool scopedLoop(const ForEachLoopStmt& s, const std::vector<Symbol>& names) {
        check(s);
        // The collection, the place of the next item, the item.
        const std::uint32_t base = allocate(3);
        const std::uint32_t variables = allocate(std::uint32_t(names.size()));
        unbindVariables(variables, names.size());
        const Expression* const charsOf = charactersOf(*s.collection);
        into(charsOf ? *charsOf : *s.collection, base, 1);
        line = s.line;
        emit(Op::forEachPrepare, base, &s).flag = charsOf ? kWalksChars : 0;
        ++openLoops;
        // The step after the body, as a While's condition: a pass that goes on takes one jump.
        const std::int32_t enter = here();
        emit(Op::jump);
        Loop loop;
        const std::int32_t begin = here();
        holdVariables(names, variables);
        plan.openScope(s.variableSymbol, s.body);
        const std::uint32_t item = base + 2;
        // The item's register holds it while nothing in the body stores into it (an element stored or a
        // member called through the variable changes the scope's value, not the register's).
        const bool itemRegister = !plan.changes(s.body, s.variableSymbol);
        if (itemRegister) {
            plan.scopes.back().counterRegister = int(item);
            plan.scopes.back().item = true;
        }
        loopBody(s.body, loop);
        const bool inRegister = itemRegister && readsNoCounterByName(std::size_t(begin));
        const bool kept = leavesVariablesAlone(begin, here());
        plan.closeScope();
        line = s.line;
        const std::int32_t end = here();
        chunk->code[std::size_t(enter)].target = end;
        Instruction& stepping = emit(Op::forEachNext, base, &s);
        stepping.target = begin;
        if (!passesCheckStop(s.body)) stepping.flag |= kStepLeavesStop;
        if (itemRegister) stepping.flag |= kItemRegister;
        // As a For counter in its register (scopedLoop above): nothing in the body reads the item by name
        // or can hide it, but a debug run's pauses, whose debugger reads it in its scope.
        if (inRegister && !pausable) {
            stepping.flag |= kItemInRegister;
            readsInPlace(begin, end, item);
        }
        const std::int32_t exit = here();
        emit(Op::forExit, base, &s);
        addRange(begin, end, exit, end, loop);
        --openLoops;
        releaseVariables(names);
        release(base);
        return kept;
    }

    // The condition after the body, where a pass that goes on takes one jump: back to the body when
    // it holds. Those jumps check the stop flag; a condition deciding other than by comparisons is
    // preceded by a check of its own, and `While True` jumps straight back.
    void whileLoop(const WhileLoopStmt& s) {
        check(s);
        emit(Op::loopEnter);
        ++openLoops;
        const bool forever = bare(*s.condition).kind == Expression::Kind::booleanLiteral &&
                             bare(*s.condition).as<BooleanLiteralExpr>().value;
        const std::int32_t enter = here();
        if (!forever) emit(Op::jump);
        Loop loop;
        const std::int32_t begin = here();
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t test = here();
        if (!forever) chunk->code[std::size_t(enter)].target = test;
        std::vector<std::int32_t> again;
        if (forever) {
            jumpBack(begin, s.body);
        } else {
            condition(*s.condition, true, again, 0);
            const bool compared = std::all_of(again.begin(), again.end(), [&](std::int32_t j) {
                return comparesAndJumps(chunk->code[std::size_t(j)].op);
            });
            if (compared) {
                if (passesCheckStop(s.body))
                    for (std::int32_t j : again)
                        chunk->code[std::size_t(j)].flag |= kBackEdge;
            } else if (passesCheckStop(s.body)) {
                chunk->code.resize(std::size_t(test));
                again.clear();
                emit(Op::passStop);
                condition(*s.condition, true, again, 0);
            }
            patch(again, begin);
        }
        const std::int32_t exit = here();
        emit(Op::loopExit);
        addRange(begin, test, exit, test, loop);
        --openLoops;
    }

    // As in a While loop, the stop check is made on the way back where comparisons alone decide the
    // condition; else at the top of each pass.
    void doWhileLoop(const DoWhileLoopStmt& s) {
        check(s);
        emit(Op::loopEnter);
        ++openLoops;
        const std::int32_t top = here();
        const bool checks = passesCheckStop(s.body);
        if (checks) emit(Op::passStop);
        Loop loop;
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t test = here();
        std::vector<std::int32_t> again;
        condition(*s.condition, true, again, 0);
        const bool compared = !again.empty() && std::all_of(again.begin(), again.end(), [&](std::int32_t j) {
            return comparesAndJumps(chunk->code[std::size_t(j)].op);
        });
        if (compared && checks) {
            // The way back checks, and goes past the top's check, which the first pass alone makes.
            for (std::int32_t j : again)
                chunk->code[std::size_t(j)].flag |= kBackEdge;
            patch(again, top + 1);
        } else {
            patch(again, top);
        }
        const std::int32_t exit = here();
        emit(Op::loopExit);
        addRange(top, test, exit, test, loop);
        --openLoops;
    }

    // Jumps (added to `jumps`, to be patched) when the condition's truth is `jumpWhen`, as
    // Interpreter::evaluateCondition decides it: And and Or without making Boolean values.
    void condition(const Expression& e, bool jumpWhen, std::vector<std::int32_t>& jumps, int depth) {
        if (e.kind == Expression::Kind::grouping && depth < kMaxDepth)
            return condition(*e.as<GroupingExpr>().expression, jumpWhen, jumps, depth + 1);
        if (e.kind == Expression::Kind::logical) {
            if (depth >= kMaxDepth) {
                leaveToTree(e);
                const std::uint32_t t = allocate();
                emit(Op::test, t, &e);
                jumps.push_back(here());
                emit(jumpWhen ? Op::jumpIfTrue : Op::jumpIfFalse, t, nullptr);
                release(t);
                return;
            }
            const auto& l = e.as<LogicalExpr>();
            const bool isOr = l.op == TokenType::or_;
            if (isOr == jumpWhen) {
                // Or jumping when true, And jumping when false: either side decides alone.
                condition(*l.left, jumpWhen, jumps, depth + 1);
                condition(*l.right, jumpWhen, jumps, depth + 1);
            } else {
                std::vector<std::int32_t> decided;
                condition(*l.left, !jumpWhen, decided, depth + 1);
                condition(*l.right, jumpWhen, jumps, depth + 1);
                patch(decided, here());
            }
            return;
        }
        // Not is the negated truth of any value: its operand decides, jumping on the other truth.
        if (e.kind == Expression::Kind::unary && e.as<UnaryExpr>().op == TokenType::not_ && depth < kMaxDepth)
            return condition(*e.as<UnaryExpr>().operand, !jumpWhen, jumps, depth + 1);
        if (e.form == form::pureComparison && !(plan.registers && plan.reads(e))) {
            // Decided on unboxed operands by the tree's own form.
            jumps.push_back(here());
            emit(Op::decideJump, 0, &e).flag = jumpWhen ? kJumpWhenTrue : 0;
            return;
        }
        const std::uint32_t r = allocate();
        if (e.kind == Expression::Kind::binary && e.form != form::textSum && depth < kMaxDepth) {
            const auto& b = e.as<BinaryExpr>();
            if (letterJump(b, r, jumpWhen, jumps, depth)) {
                release(r);
                return;
            }
            if (const std::optional<Op> jump = compareJumpOp(binaryOp(b.op))) {
                Instruction i = operands(*jump, b, r, depth);
                i.flag |= jumpWhen ? kJumpWhenTrue : 0;
                jumps.push_back(here());
                chunk->code.push_back(i);
                release(r);
                return;
            }
        }
        into(e, r, depth + 1);
        jumps.push_back(here());
        emit(jumpWhen ? Op::jumpIfTrue : Op::jumpIfFalse, r, nullptr);
        release(r);
    }

    // The byte of a text literal of one ASCII byte, or -1.
    static int letterOf(const Expression& e) {
        const Expression& x = bare(e);
        if (x.kind != Expression::Kind::stringLiteral) return -1;
        const std::string& text = x.as<StringLiteralExpr>().value;
        return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80
                   ? static_cast<unsigned char>(text[0])
                   : -1;
    }
    // `x = "c"` or `x <> "c"`, either way round, with "c" a text of one ASCII byte (a walk comparing each
    // character with a letter): the letter's compare-and-jump, x read in place where it may be, else into
    // r (the literal, which runs nothing, is not read); else false.
    bool letterJump(const BinaryExpr& b, std::uint32_t r, bool jumpWhen, std::vector<std::int32_t>& jumps,
                    int depth) {
        if (b.op != TokenType::equal && b.op != TokenType::notEqual) return false;
        int letter = letterOf(*b.right);
        const bool literalLeft = letter < 0;
        if (literalLeft) letter = letterOf(*b.left);
        if (letter < 0) return false;
        const Expression& other = literalLeft ? *b.right : *b.left;
        Instruction i{};
        i.op = b.op == TokenType::equal ? Op::equalJumpLetter : Op::notEqualJumpLetter;
        i.line = line;
        i.setNode(&b);
        i.a = std::uint16_t(r);
        int x = directOperand(other);
        if (x < 0) {
            into(other, r, depth + 1);
            x = int(r);
        }
        i.b = i.c = std::uint16_t(x);
        i.flag = std::uint8_t((jumpWhen ? kJumpWhenTrue : 0) | (literalLeft ? kImmediateLeft : 0));
        i.immediate = std::uint64_t(letter);
        jumps.push_back(here());
        chunk->code.push_back(i);
        return true;
    }

    static const Expression& bare(const Expression& e) {
        const Expression* x = &e;
        for (int k = 0; x->kind == Expression::Kind::grouping && k < kMaxDepth; ++k)
            x = x->as<GroupingExpr>().expression.get();
        return *x;
    }
    // The operand an operator may read where it stands, with no copy into a register of its own: a
    // number literal (a register the frame fills on entry), a register variable, a main-file variable or
    // a For counter no statement of its loop assigns; else -1.
    int directOperand(const Expression& start) {
        const Expression& e = bare(start);
        switch (e.kind) {
        case Expression::Kind::integerLiteral:
            return constantOperand(TolvarineValue::makeInteger(e.as<IntegerLiteralExpr>().value));
        case Expression::Kind::doubleLiteral:
            return constantOperand(TolvarineValue::makeDouble(e.as<DoubleLiteralExpr>().value));
        case Expression::Kind::identifier: {
            const auto& id = e.as<IdentifierExpr>();
            // A loop's Var in its register before a name of the body's own it hides.
            if (const int reg = plan.heldOf(id.symbol); reg >= 0) return reg;
            if (plan.localOf(id.symbol) >= 0) return localOf(id, id.symbol);
            if (const int global = plan.globalOf(id.symbol); global >= 0) return kGlobalOperand | global;
            const int counter = plan.counterRegister(id.symbol);
            return counter >= 0 && counter < kMaxCounterOperand ? kCounterOperand | counter : -1;
        }
        default:
            return -1;
        }
    }
    bool isConstant(const Expression& e) const {
        const Expression& x = bare(e);
        return x.kind == Expression::Kind::integerLiteral || x.kind == Expression::Kind::doubleLiteral;
    }
    bool isLeaf(const Expression& e) const {
        const Expression& x = bare(e);
        return isConstant(x) || x.kind == Expression::Kind::identifier;
    }
    // The operands of an arithmetic or comparison node, its result register r. An operand is read in
    // place when reading it later reads the same value and fails the same way: the left one only where
    // the right one is a literal or a name too (nothing evaluated between can change or fail first).
    // Also where the left one is a variable whose reading cannot fail and the right one is operators over
    // literals and names: nothing there fails before the left one would or changes it.
    Instruction operands(Op op, const BinaryExpr& b, std::uint32_t r, int depth) {
        Instruction i{};
        i.op = op;
        i.line = line;
        i.setNode(&b);
        i.a = std::uint16_t(r);
        int left = readsLeftInPlace(b) ? directOperand(*b.left) : -1;
        if (left < 0) {
            into(*b.left, r, depth + 1);
            left = int(r);
        }
        i.b = std::uint16_t(left);
        rightOperand(b, i, depth);
        return i;
    }
    // The right operand of an operator's instruction: read in place, or evaluated into a temporary the
    // instruction releases once read (the caller gives back its register).
    void rightOperand(const BinaryExpr& b, Instruction& i, int depth) { rightOperand(*b.right, i, depth); }
    void rightOperand(const Expression& operand, Instruction& i, int depth) {
        int right = directOperand(operand);
        if (right < 0) {
            const std::uint32_t t = allocate();
            into(operand, t, depth + 1);
            right = int(t);
            i.flag = kOperandClearsRight;
        }
        i.c = std::uint16_t(right);
    }
    // Whether the left operand may be read in place (operands): a text literal on the right runs nothing
    // and cannot fail.
    bool readsLeftInPlace(const BinaryExpr& b) const { return readsInPlaceBefore(*b.left, *b.right); }
    bool readsInPlaceBefore(const Expression& left, const Expression& right) const {
        return isLeaf(right) || bare(right).kind == Expression::Kind::stringLiteral || isConstant(left) ||
               (readsLate(left) && plainOperators(right, 0));
    }
    // A name always bound where the statement runs (BytecodePlan::alwaysBound).
    bool readsLate(const Expression& start) const {
        const Expression& e = bare(start);
        return e.kind == Expression::Kind::identifier && plan.alwaysBound(e.as<IdentifierExpr>().symbol);
    }
    // Operators over literals and names (text literals too with `texts`): nothing in it assigns a
    // variable or runs a program's code.
    static bool plainOperators(const Expression& e, int depth, bool texts = false) {
        if (depth > 8) return false;
        switch (e.kind) {
        case Expression::Kind::integerLiteral:
        case Expression::Kind::doubleLiteral:
        case Expression::Kind::booleanLiteral:
        case Expression::Kind::identifier:
            return true;
        case Expression::Kind::stringLiteral:
            return texts;
        case Expression::Kind::grouping:
            return plainOperators(*e.as<GroupingExpr>().expression, depth + 1, texts);
        case Expression::Kind::unary:
            return plainOperators(*e.as<UnaryExpr>().operand, depth + 1, texts);
        case Expression::Kind::binary: {
            const auto& b = e.as<BinaryExpr>();
            return plainOperators(*b.left, depth + 1, texts) && plainOperators(*b.right, depth + 1, texts);
        }
        default:
            return false;
        }
    }
    // The name an expression is, around any parentheses; else the empty name.
    static Symbol bareName(const Expression& e) {
        const Expression& x = bare(e);
        return x.kind == Expression::Kind::identifier ? x.as<IdentifierExpr>().symbol : Symbol{};
    }
    static bool isLiteral(std::uint16_t x) { return (x & kConstantOperand) == kConstantOperand; }
    // An arithmetic instruction, a comparison or a compare-and-jump, with a literal number operand and a
    // register as the other: the literal goes into the instruction (the left one of an add or multiply,
    // whose numbers commute, of = or <>, or of an order, which the mirror order decides; not where the
    // right operand is a temporary to release). Only an Integer's equality is decided inline: = and <>
    // keep a Double, and so do the comparisons that make a Boolean; Mod and \ take an Integer above 0 on
    // the right alone.
    void takeImmediate(Instruction& i) const {
        const ImmediateForms* const found = immediateForms(i);
        if (!found) return;
        bool left = false;
        if (!isLiteral(i.c) || i.b >= kGlobalOperand) {
            if (!isLiteral(i.b) || i.c >= kGlobalOperand || (i.flag & (kOperandClearsRight | kAddExtendsText)))
                return;
            left = true;
        }
        const TolvarineValue& literal = chunk->preloaded[(left ? i.b : i.c) & ~kConstantOperand];
        const ImmediateForms* const taken = left ? mirrorOf(*found) : found;
        if (!taken) return;
        const ImmediateForms& forms = *taken;
        if (!literal.isInteger() && !forms.withDouble) return;
        // The machine's sums and products with a literal take it for no NaN (addLiteral).
        if (literal.isDouble() && std::isnan(literal.doubleValue())) return;
        if (immediateAboveZero(forms.withInteger) && literal.integerValue() <= 0) return;
        if (left) {
            i.b = i.c;
            i.flag |= kImmediateLeft;
        }
        i.op = literal.isInteger() ? forms.withInteger : *forms.withDouble;
        i.c = 0;
        std::memcpy(&i.immediate, &literal, sizeof i.immediate);
    }
    // The forms of an instruction's op (and of compareJump's operator), or nullptr.
    static const ImmediateForms* immediateForms(const Instruction& i) {
        const std::optional<TokenType> on =
            i.op == Op::compareJump ? std::optional(i.node<BinaryExpr>().op) : std::nullopt;
        for (const ImmediateForms& f : kImmediateForms)
            if (f.op == i.op && (!on || f.on == *on)) return &f;
        return nullptr;
    }
    int constantOperand(TolvarineValue value) {
        for (std::size_t k = 0; k < chunk->preloaded.size(); ++k) {
            const TolvarineValue& v = chunk->preloaded[k];
            if (v.type() == value.type() &&
                (v.isInteger() ? v.integerValue() == value.integerValue()
                               : std::memcmp(&v, &value, sizeof(double)) == 0))
                return kConstantOperand | int(k);
        }
        if (chunk->preloaded.size() >= kMaxConstantOperands) return -1;
        chunk->preloaded.push_back(value);
        return kConstantOperand | int(chunk->preloaded.size() - 1);
    }

    static bool ofMe(const Expression& object) { return object.kind == Expression::Kind::selfExpression; }
    // `Me.name = value`, as the tree's member assignment makes it: Me is read (and its failure reported)
    // before the value, and again after it; where Me is no object, the value goes the general store's
    // way (setSelfMember's), so the value may read registers.
    void storeMemberOfMe(const MemberAssignmentExpr& m, std::uint32_t r, bool keep) {
        const std::int32_t added = keep ? -1 : addSelfMember(m, r);
        Instruction& check = emit(Op::selfObject, r, &m);
        check.target = here();
        const std::int32_t extend =
            valueOfPlace(m, *m.value, form::extendsMemberOfMe(m), kHeldByMe, 0, nullptr, r, keep, 1);
        emit(Op::setSelfMember, r, &m).flag = keep ? kKeepsValue : 0;
        if (extend >= 0) chunk->code[std::size_t(extend)].target = here();
        if (added >= 0) chunk->code[std::size_t(added)].target = here();
        ++membersOfMe;
    }
    // The statement `Me.name = Me.name + x` with x a literal or a name read in place: the sum made where
    // the property is stored, ahead of the general read, sum and store (its position, to be pointed
    // past them); else -1.
    std::int32_t addSelfMember(const MemberAssignmentExpr& m, std::uint32_t r) {
        const BinaryExpr* sum = form::extendsMemberOfMe(m);
        if (!sum || sum->left->kind != Expression::Kind::memberAccess) return -1;
        const int operand = directOperand(*sum->right);
        if (operand < 0) return -1;
        Instruction& i = emit(Op::addSelfMember, r, &m);
        i.b = i.c = std::uint16_t(operand);
        return here() - 1;
    }

    // The main file variable a member call's receiver is, where the machine finds it without a search by
    // name (as the `global` instruction reads it); else -1.
    int receiverGlobal(const Expression& object) const {
        if (object.kind != Expression::Kind::identifier) return -1;
        const Symbol name = object.as<IdentifierExpr>().symbol;
        if (plan.localOf(name) >= 0 || plan.heldOf(name) >= 0) return -1;
        return plan.globalOf(name);
    }
    // The register of the body's own variable a method call's receiver is, where the call is by a name
    // no built-in member has (a text's, an array's or a dictionary's method may store the value back
    // into the variable it read it from, which the tree's call does by name); else -1.
    int receiverLocal(const CallExpr& c) {
        const auto& m = c.callee->as<MemberAccessExpr>();
        if (c.form != form::callMethod || plan.fileLevel || m.object->kind != Expression::Kind::identifier ||
            isBuiltinMemberName(m.member()))
            return -1;
        const auto& id = m.object->as<IdentifierExpr>();
        return localOf(id, id.symbol);
    }
    // How many scopes out the loop scope is whose counter or item a method call's receiver is (as the
    // `counter` instruction reads it); else -1.
    int receiverInLoop(const CallExpr& c) const {
        const Expression& object = *c.callee->as<MemberAccessExpr>().object;
        if (c.form != form::callMethod || object.kind != Expression::Kind::identifier) return -1;
        const Symbol name = object.as<IdentifierExpr>().symbol;
        if (plan.localOf(name) >= 0 || plan.heldOf(name) >= 0 || plan.globalOf(name) >= 0) return -1;
        const int hops = plan.counterOf(name);
        return hops < std::numeric_limits<std::int32_t>::max() ? hops : -1;
    }
    // A call by name or on a receiver that names no register variable but may be one: its arguments into
    // registers of their own, then the call as the tree's handlers make it. False when the tree must
    // take the call.
    bool call(const CallExpr& c, std::uint32_t r, int depth) {
        const Expression& callee = *c.callee;
        int calleeLocal = -1, receiver = -1;
        Op op;
        int evaluated = -1;
        if (const Expression* object = evaluatedReceiver(c)) {
            // Read before the call, as the tree reads it after arguments there are none of.
            evaluated = int(allocate());
            into(*object, std::uint32_t(evaluated), depth + 1);
            receiver = evaluated;
            op = Op::callMember;
        } else if (callee.kind == Expression::Kind::identifier) {
            const auto& id = callee.as<IdentifierExpr>();
            const int scoped = scopedRegister(id.symbol);
            calleeLocal = scoped >= 0 ? scoped : localOf(id, id.symbol);
            op = Op::callName;
        } else if (callee.kind == Expression::Kind::memberAccess &&
                   ((receiver = receiverScoped(c)) >= 0 || (receiver = receiverHeld(c)) >= 0 ||
                    !plan.names(*callee.as<MemberAccessExpr>().object) ||
                    (receiver = receiverLocal(c)) >= 0)) {
            op = Op::callMember;
        } else {
            return false;
        }
        if (c.arguments.size() > 255) return false;
        const std::uint32_t first = allocate(std::uint32_t(c.arguments.size()));
        for (std::size_t k = 0; k < c.arguments.size(); ++k)
            into(*c.arguments[k], first + std::uint32_t(k), depth + 1);
        Instruction& i = emit(op, r, &c);
        i.b = std::uint16_t(first);
        i.c = std::uint16_t(c.arguments.size());
        i.target = op == Op::callName ? calleeLocal
                   : receiver >= 0       ? receiver
                                         : receiverGlobal(*callee.as<MemberAccessExpr>().object);
        if (receiver >= 0) {
            i.flag = kReceiverInRegister;
        } else if (op == Op::callMember && i.target < 0) {
            if (const int hops = receiverInLoop(c); hops >= 0) {
                i.target = hops;
                i.flag = kReceiverInLoop;
            }
        }
        noteLoopVariables(i);
        release(first);
        if (evaluated >= 0) {
            emit(Op::nil, std::uint32_t(evaluated), nullptr);
            release(std::uint32_t(evaluated));
        }
        ++calls;
        return true;
    }
    // The receiver of a member call without arguments that names a variable in a register but is no
    // variable itself (`(n + 1).ToString()`, as an interpolation writes `{n + 1}`, or `p.Name.Trim()`):
    // reads of names, members and elements alone, which the bytecode evaluates into a register of its
    // own for the call (which a member writing back into a container reads again by name, once the
    // registers moved to the scope). Else nullptr.
    const Expression* evaluatedReceiver(const CallExpr& c) const {
        if (!plan.registers || !c.arguments.empty() || c.callee->kind != Expression::Kind::memberAccess)
            return nullptr;
        const Expression& object = *c.callee->as<MemberAccessExpr>().object;
        if (bareName(object) != Symbol{} || bare(object).kind == Expression::Kind::selfExpression ||
            !readsOnly(object, 0) || !(plan.names(object) || plan.namesScoped(object)))
            return nullptr;
        return &object;
    }
    // Names, literals, operators, members and elements over them: nothing that calls or assigns.
    static bool readsOnly(const Expression& e, int depth) {
        if (depth > 8) return false;
        switch (e.kind) {
        case Expression::Kind::memberAccess:
            return readsOnly(*e.as<MemberAccessExpr>().object, depth + 1);
        case Expression::Kind::indexAccess: {
            const auto& x = e.as<IndexAccessExpr>();
            return readsOnly(*x.object, depth + 1) && readsOnly(*x.index, depth + 1);
        }
        case Expression::Kind::selfExpression:
        case Expression::Kind::nullLiteral:
            return true;
        case Expression::Kind::grouping:
            return readsOnly(*e.as<GroupingExpr>().expression, depth + 1);
        case Expression::Kind::unary:
            return readsOnly(*e.as<UnaryExpr>().operand, depth + 1);
        case Expression::Kind::binary: {
            const auto& b = e.as<BinaryExpr>();
            return readsOnly(*b.left, depth + 1) && readsOnly(*b.right, depth + 1);
        }
        default:
            return plainOperators(e, 0, true);
        }
    }

    // The value of `e` into register `r` (allocated; the registers above it are free).
    void into(const Expression& e, std::uint32_t r, int depth) {
        // A numeric subtree over variables and literals: the tree's form computes it unboxed in one go.
        if (depth > kMaxDepth || (e.form == form::pureNumber && !(plan.registers && plan.reads(e)))) {
            leaveToTree(e);
            emit(Op::evaluate, r, &e);
            return;
        }
        switch (e.kind) {
        case Expression::Kind::integerLiteral:
            constant(r, &e, TolvarineValue::makeInteger(e.as<IntegerLiteralExpr>().value));
            return;
        case Expression::Kind::doubleLiteral:
            constant(r, &e, TolvarineValue::makeDouble(e.as<DoubleLiteralExpr>().value));
            return;
        case Expression::Kind::booleanLiteral:
            constant(r, &e, TolvarineValue::makeBoolean(e.as<BooleanLiteralExpr>().value));
            return;
        case Expression::Kind::nullLiteral:
            emit(Op::nil, r, &e);
            return;
        case Expression::Kind::stringLiteral:
            emit(Op::text, r, &e);
            return;
        case Expression::Kind::identifier: {
            const auto& id = e.as<IdentifierExpr>();
            const int heldAt = plan.heldOf(id.symbol);
            const int local = heldAt >= 0 ? heldAt : localOf(id, id.symbol);
            const int global = plan.globalOf(id.symbol);
            if (local >= 0)
                emit(Op::local, r, &e).b = std::uint16_t(local);
            else if (global >= 0)
                emit(Op::global, r, &e).b = std::uint16_t(global);
            else if (const int hops = plan.counterOf(id.symbol); hops >= 0 && hops < 0xFFFF) {
                Instruction& i = emit(Op::counter, r, &e);
                i.b = std::uint16_t(hops);
                if (const int counter = plan.counterRegister(id.symbol); counter >= 0) {
                    i.c = std::uint16_t(counter);
                    i.flag = plan.scopes[plan.scopes.size() - 1 - std::size_t(hops)].item
                                 ? kReadsItemRegister
                                 : kReadsCounterRegister;
                }
            }
            else
                emit(Op::variable, r, &e);
            return;
        }
        case Expression::Kind::selfExpression:
            emit(Op::self, r, &e);
            return;
        case Expression::Kind::grouping:
            into(*e.as<GroupingExpr>().expression, r, depth + 1);
            return;
        case Expression::Kind::binary: {
            // An interpolated text over register variables is summed term by term, as `+` does.
            if (e.form == form::textSum && !(plan.registers && plan.reads(e))) break;
            const auto& b = e.as<BinaryExpr>();
            const Op op = binaryOp(b.op);
            if (op == Op::binary) {
                into(*b.left, r, depth + 1);
                const std::uint32_t t = allocate();
                into(*b.right, t, depth + 1);
                Instruction& i = emit(op, r, &b);
                i.b = std::uint16_t(r);
                i.c = std::uint16_t(t);
                i.flag = kOperandClearsRight;
                release(t);
                return;
            }
            const std::uint32_t free = top;
            Instruction i = operands(op, b, r, depth);
            chunk->code.push_back(i);
            release(free);
            return;
        }
        case Expression::Kind::unary: {
            const auto& u = e.as<UnaryExpr>();
            into(*u.operand, r, depth + 1);
            emit(Op::unary, r, &u).b = std::uint16_t(r);
            return;
        }
        case Expression::Kind::assignment: {
            const auto& a = e.as<AssignmentExpr>();
            if (extendsTextByName(a)) break;
            const std::int32_t extend = extendInPlace(a, r, true);
            into(*a.value, r, depth + 1);
            const int heldAt = plan.heldOf(a.symbol);
            const int local = heldAt >= 0 ? heldAt : localOf(a, a.symbol);
            const int global = plan.globalOf(a.symbol);
            if (local >= 0 || global >= 0) {
                Instruction& i = emit(local >= 0 ? Op::storeLocal : Op::storeGlobal, r, &a);
                i.b = std::uint16_t(local >= 0 ? local : global);
                i.flag = kKeepsValue;
            } else {
                emit(Op::store, r, &a);
            }
            if (extend >= 0) chunk->code[std::size_t(extend)].target = here();
            return;
        }
        case Expression::Kind::call:
            if (call(e.as<CallExpr>(), r, depth)) return;
            break;
        case Expression::Kind::indexAssignment:
            if (storeIndex(e.as<IndexAssignmentExpr>(), r, false, depth)) return;
            break;
        case Expression::Kind::indexAccess: {
            if (!plan.registers) break;
            // The container read where it stands, as an operator's left operand is (no copy of it), and
            // the key likewise or in a temporary.
            const auto& x = e.as<IndexAccessExpr>();
            const std::uint32_t free = top;
            Instruction i{};
            i.op = Op::index;
            i.line = line;
            i.setNode(&x);
            i.a = std::uint16_t(r);
            // A key made of names and literals, texts too (`d["k" + i]`), cannot change the container.
            const bool inPlace = readsInPlaceBefore(*x.object, *x.index) ||
                                 (readsLate(*x.object) && plainOperators(*x.index, 0, true));
            int object = inPlace ? directOperand(*x.object) : -1;
            if (object < 0) {
                into(*x.object, r, depth + 1);
                object = int(r);
            }
            i.b = std::uint16_t(object);
            if (x.index->kind == Expression::Kind::stringLiteral) {
                // The key is the node's own text: nothing to make for it at each read.
                i.op = Op::indexText;
                i.c = i.b;
            } else {
                rightOperand(*x.index, i, depth);
            }
            chunk->code.push_back(i);
            release(free);
            return;
        }
        case Expression::Kind::memberAccess: {
            const auto& m = e.as<MemberAccessExpr>();
            if (ofMe(*m.object)) {
                emit(Op::selfMember, r, &m);
                ++membersOfMe;
                return;
            }
            if (!plan.registers) break;
            // A variable's value is read where it stands: nothing runs between its read and the member's.
            int object = directOperand(*m.object);
            if (object < 0) {
                into(*m.object, r, depth + 1);
                object = int(r);
            }
            Instruction& read = emit(Op::member, r, &m);
            read.b = read.c = std::uint16_t(object);
            return;
        }
        case Expression::Kind::memberAssignment: {
            const auto& m = e.as<MemberAssignmentExpr>();
            if (!ofMe(*m.object)) break;
            storeMemberOfMe(m, r, true);
            return;
        }
        case Expression::Kind::arrayLiteral: {
            const auto& list = e.as<ArrayLiteralExpr>().elements;
            if (!plan.registers || list.size() > 4096) break;
            const std::uint32_t first = allocate(std::uint32_t(list.size()));
            for (std::size_t k = 0; k < list.size(); ++k)
                into(*list[k], first + std::uint32_t(k), depth + 1);
            Instruction& i = emit(Op::array, r, &e);
            i.b = std::uint16_t(first);
            i.c = std::uint16_t(list.size());
            release(first);
            return;
        }
        case Expression::Kind::dictionaryLiteral: {
            const auto& entries = e.as<DictionaryLiteralExpr>().entries;
            if (!plan.registers || entries.size() > 2048) break;
            const std::uint32_t first = allocate(std::uint32_t(2 * entries.size()));
            for (std::size_t k = 0; k < entries.size(); ++k) {
                into(*entries[k].first, first + std::uint32_t(2 * k), depth + 1);
                into(*entries[k].second, first + std::uint32_t(2 * k + 1), depth + 1);
            }
            Instruction& i = emit(Op::dictionary, r, &e);
            i.b = std::uint16_t(first);
            i.c = std::uint16_t(entries.size());
            release(first);
            return;
        }
        default:
            break;
        }
        leaveToTree(e);
        emit(Op::evaluate, r, &e);
    }
};

// A body the Compiler finished with its variables in registers, marked so for its entry.
std::unique_ptr<Chunk> inRegisters(Compiler& registers) {
    Chunk& chunk = *registers.chunk;
    chunk.registers = true;
    chunk.plainEntry = chunk.parameterCount <= Chunk::kPlainEntryMost &&
                       chunk.localCount == chunk.parameterCount && chunk.preloadBase == chunk.registerCount;
    chunk.checksFirst = chunk.code.front().op == Op::check;
    return std::move(registers.chunk);
}

// Whether a Function's or Sub's body in registers may run without its frame current (Chunk::frameless).
bool runsFrameless(const Chunk& chunk) {
    if (!chunk.registers || !chunk.plainExit || chunk.localCount != chunk.parameterCount) return false;
    return std::all_of(chunk.code.begin(), chunk.code.end(),
                       [](const Instruction& i) { return runsWithoutScope(i.op); });
}

} // namespace

CompilingForPauses::CompilingForPauses(bool pausable) : before(compilingForPauses) {
    compilingForPauses = pausable;
}
CompilingForPauses::~CompilingForPauses() {
    compilingForPauses = before;
}

std::unique_ptr<Chunk> compileBody(const StmtList& body, const std::vector<Parameter>* parameters) {
    if (parameters) {
        if (std::optional<BytecodePlan> plan = planRegisters(*parameters, body)) {
            Compiler registers(std::move(*plan));
            registers.block(body);
            // A body without a loop too: a call by name moves its arguments straight into the registers
            // and keeps no scope of names, which costs less than the tree's call (a recursive Fibonacci
            // runs a third faster); a recursion takes about the memory per level it takes on the tree.
            if (!registers.refused && registers.translated != 0 && registers.finish()) {
                std::unique_ptr<Chunk> chunk = inRegisters(registers);
                chunk->frameless = runsFrameless(*chunk);
                chunk->leanEntry = chunk->frameless && chunk->plainEntry && chunk->checksFirst &&
                                   chunk->parameterCount != 0;
                return chunk;
            }
        }
    }
    Compiler compiler;
    compiler.block(body);
    // A body without a loop runs each statement once per call, which the tree does about as fast; on
    // the tree, a recursion through it also takes no more memory per level than it always did.
    if (compiler.translated == 0 || compiler.chunk->loops.empty()) return nullptr;
    if (!compiler.finish()) return nullptr;
    return std::move(compiler.chunk);
}

std::unique_ptr<Chunk> compileMethodBody(const StmtList& body, const std::vector<Parameter>* parameters) {
    // Kept by name, a body without a loop gains where it reads or writes members of Me (each found
    // through Me by name on the tree) and calls nothing: a recursion through it takes less of the native
    // stack per level on the tree.
    const auto gains = [](const Compiler& c) {
        return c.translated != 0 && (!c.chunk->loops.empty() || (c.membersOfMe != 0 && c.calls == 0));
    };
    if (parameters) {
        // Its parameters, Vars and Me in registers where nothing reaches them by name: a call from the
        // bytecode then binds no names at all, which costs less than the tree's call, loop or none (a
        // recursive method runs in about half the instructions), in no more memory per level.
        if (std::optional<BytecodePlan> plan = planRegisters(*parameters, body)) {
            Compiler registers(std::move(*plan));
            registers.keepSelfInRegister();
            registers.block(body);
            if (!registers.refused && registers.translated != 0 && registers.finish())
                return inRegisters(registers);
        }
    }
    Compiler compiler;
    compiler.block(body);
    if (!gains(compiler) || !compiler.finish()) return nullptr;
    return std::move(compiler.chunk);
}

std::unique_ptr<Chunk> compileMainFile(const StmtList& program) {
    std::optional<BytecodePlan> plan = planMainFile(program);
    if (!plan) return compileBody(program);
    Compiler file(std::move(*plan));
    file.noteMethodNames(program);
    file.block(program);
    if (file.translated == 0 || file.chunk->loops.empty()) return nullptr;
    if (!file.finish()) return nullptr;
    return std::move(file.chunk);
}

} // namespace tolvarine::bytecode
