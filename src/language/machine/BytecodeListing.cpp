// The bytecode as text: one line per instruction, for tests and for `tolvarine-host --dump-bytecode`.
#include "language/bytecode/Bytecode.h"
#include "language/tree/InterpreterCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace tolvarine::bytecode {

namespace {

// Pairs one bit of an instruction's flag byte with the word the listing shows for it. The op's
// family decides which table applies, and the order within a table is the order the words are
// printed in.
struct FlagName {
    std::uint8_t bit;
    const char* name;
};

// The names of each flag family's bits (Flags).
constexpr FlagName kHasValueNames[] = {{kHasValue, "hasValue"}};
constexpr FlagName kKeepsValueNames[] = {{kKeepsValue, "keepsValue"}};
constexpr FlagName kOperandNames[] = {{kJumpWhenTrue, "jumpWhenTrue"},
                                      {kOperandClearsRight, "clearsRight"},
                                      {kOperandStoresNext, "storesNext"},
                                      {kBackEdge, "backEdge"},
                                      {kAddExtendsText, "extendsText"},
                                      {kImmediateLeft, "immediateLeft"},
                                      {kLeftCounter, "leftCounter"},
                                      {kRightCounter, "rightCounter"}};
constexpr FlagName kJumpNames[] = {{kJumpWhenTrue, "jumpWhenTrue"}, {kBackEdge, "backEdge"}};
constexpr FlagName kHeldNames[] = {{kKeepsValue, "keepsValue"},
                                   {kHeldByMe, "heldByMe"},
                                   {kHeldInElement, "heldInElement"},
                                   {kHeldInGlobal, "heldInGlobal"}};
constexpr FlagName kElementNames[] = {
    {kInGlobal, "inGlobal"}, {kClearsValue, "clearsValue"}, {kInRegister, "inRegister"}};
constexpr FlagName kCounterNames[] = {{kCounterInRegister, "counterInRegister"},
                                      {kReadsCounterRegister, "readsCounterRegister"},
                                      {kStepLeavesStop, "stepLeavesStop"},
                                      {kReadsItemRegister, "readsItemRegister"}};
constexpr FlagName kItemNames[] = {{kItemRegister, "itemRegister"},
                                   {kItemInRegister, "itemInRegister"},
                                   {kWalksChars, "walksChars"},
                                   {kStepLeavesStop, "stepLeavesStop"}};
constexpr FlagName kCallNames[] = {
    {kDropsResult, "dropsResult"}, {kReceiverInRegister, "receiverInRegister"}, {kReceiverInLoop, "receiverInLoop"},
    {kAroundHeld, "aroundHeld"}};

constexpr FlagName kPauseNames[] = {{kSpillsOnly, "spillsOnly"}};

// The spans view the constant tables above, so they stay valid for the whole run. The switch has
// no default, which lets a compiler warn when a family is added without a case here.
std::span<const FlagName> flagNames(Flags family) {
    switch (family) {
    case Flags::none:
        return {};
    case Flags::hasValue:
        return kHasValueNames;
    case Flags::keepsValue:
        return kKeepsValueNames;
    case Flags::operands:
        return kOperandNames;
    case Flags::jump:
        return kJumpNames;
    case Flags::held:
        return kHeldNames;
    case Flags::element:
        return kElementNames;
    case Flags::counter:
        return kCounterNames;
    case Flags::item:
        return kItemNames;
    case Flags::call:
        return kCallNames;
    case Flags::pause:
        return kPauseNames;
    }
    return {};
}

// Joins the names of the set bits with "|", in table order. For an op of the jump family with both
// of its bits set, the text is "jumpWhenTrue|backEdge"; a flag byte of zero gives an empty text,
// and the listing then prints no brackets.
std::string flagText(Op op, std::uint8_t flag) {
    std::string text;
    std::uint8_t named = 0;
    for (const FlagName& f : flagNames(opFlags(op)))
        if (flag & f.bit) {
            text += (text.empty() ? "" : "|") + std::string(f.name);
            // Remembered so that the bits left over after the loop can be told from those already
            // shown.
            named |= f.bit;
        }
    // Bits the op's family does not name: a fault of the compiler, shown as they are.
    if (const std::uint8_t rest = std::uint8_t(flag & ~named))
        text += (text.empty() ? "" : "|") + std::string("unnamed ") + std::to_string(rest);
    return text;
}

// Operands share one 16-bit number, split into ranges by base. Anything below kGlobalOperand is a
// plain register, so 5 prints as "r5"; above it, the base is subtracted to give the index within
// the range.
std::string operandText(std::uint16_t x) {
    // The bases must be tested from the highest down: a literal's number also passes the tests for
    // a counter and a global, and would be printed as one of those if they came first.
    if (x >= kConstantOperand) return "literal " + std::to_string(x - kConstantOperand);
    if (x >= kCounterOperand) return "counter r" + std::to_string(x - kCounterOperand);
    if (x >= kGlobalOperand) return "global " + std::to_string(x - kGlobalOperand);
    return "r" + std::to_string(x);
}

// The names' column: as wide as the longest.
constexpr std::size_t kNameWidth = std::max({
#define TOLVARINE_BYTECODE_NAME_WIDTH(name, node, properties, flags) sizeof(#name) - 1,
    TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_NAME_WIDTH)
#undef TOLVARINE_BYTECODE_NAME_WIDTH
});

// The literal of an op with an immediate (or a constant's), as its kind prints it.
std::string immediateText(const Instruction& i) {
    // The kinds are told apart one by one, and whatever is no text, Integer or Boolean is read as
    // a Double at the end, so a further kind of literal needs its own test before that.
    const TolvarineValue literal = immediateValue(i);
    if (literal.isText()) return "\"" + literal.textValue() + "\"";
    if (literal.isInteger()) return std::to_string(literal.integerValue());
    if (literal.isBoolean()) return literal.booleanValue() ? "True" : "False";
    char text[40];
    // Seventeen significant digits are enough to tell any two doubles apart, and 40 characters
    // hold the longest such text. The price is that 0.1 shows as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", literal.doubleValue());
    std::string out = text;
    // A whole double such as 3 prints as "3" and becomes "3.0", so that it cannot be taken for the
    // Integer 3. A text with a point, an exponent ("1e+20"), "inf" or "nan" is left alone.
    if (out.find_first_of(".eni") == std::string::npos) out += ".0";
    return out;
}

// The node type of the op's row, and whether the instruction's node is of it (some rows' instructions keep
// none at times: node<T> refuses to read one that is not there).
std::string nodeText(const Instruction& i) {
    // Each row of the op table expands to one case. The answer is empty where no node is kept, the
    // type's name where the node fits the row, and a visible complaint otherwise, so a bad chunk
    // can still be listed without reading its node.
    switch (i.op) {
#define TOLVARINE_BYTECODE_NODE_TEXT(name, kept, properties, flags) \
    case Op::name: \
        if (std::is_same_v<kept, NoNode>) return i.hasNode() ? "a node where none belongs" : ""; \
        if (!i.hasNode()) return ""; \
        return nodeFits<kept>(i.op, i.syntax) ? #kept : "not a " #kept;
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_NODE_TEXT)
#undef TOLVARINE_BYTECODE_NODE_TEXT
    }
    // Reached only by an op value that has no row in the table.
    return "";
}

// A null chunk stands for a body without bytecode, and is listed as such. The chunk is only
// borrowed for the call.
void listChunk(std::string& out, const Chunk* chunk) {
    if (!chunk) {
        out += "  (runs on the tree)\n";
        return;
    }
    out += disassemble(*chunk);
}

void listBody(std::string& out, const std::string& heading, const StmtList& body,
              const std::vector<Parameter>& params, bool method) {
    out += heading + "\n";
    // The compiler is given the parameter list only when distinctParameters accepts it, and a null
    // pointer otherwise.
    const std::vector<Parameter>* distinct = detail::distinctParameters(params) ? &params : nullptr;
    // The compiled chunk is a temporary that lives until this statement ends, so the pointer from
    // get() must not be kept beyond it.
    listChunk(out, (method ? compileMethodBody(body, distinct) : compileBody(body, distinct)).get());
}

// `owner` is empty outside a class and "Name." inside one, and also decides whether a body is
// compiled as a method. Only statements directly in the list are looked at, so a declaration
// inside an If or a loop is not reached.
void listDeclarations(std::string& out, const StmtList& statements, const std::string& owner) {
    for (const StmtPtr& s : statements) {
        if (s->is<FunctionDeclarationStmt>()) {
            const auto& f = s->as<FunctionDeclarationStmt>();
            listBody(out, "Function " + owner + f.name, f.body.statements(), f.params, !owner.empty());
            // Nested declarations follow their outer body and keep its owner, not its name: a
            // Helper declared inside Point's method Move is listed as "Point.Helper", and compiled
            // as a method.
            listDeclarations(out, f.body.statements(), owner);
        } else if (s->is<SubDeclarationStmt>()) {
            const auto& f = s->as<SubDeclarationStmt>();
            listBody(out, "Sub " + owner + f.name, f.body.statements(), f.params, !owner.empty());
            listDeclarations(out, f.body.statements(), owner);
        } else if (s->is<ClassDeclarationStmt>()) {
            const auto& c = s->as<ClassDeclarationStmt>();
            listDeclarations(out, c.methods, c.name + ".");
        }
    }
}

} // namespace

// Returns string literals, which the caller need not copy or free; a value outside the op table
// gives "?".
const char* opName(Op op) {
    switch (op) {
#define TOLVARINE_BYTECODE_NAME(name, node, properties, flags) \
    case Op::name: \
        return #name;
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_NAME)
#undef TOLVARINE_BYTECODE_NAME
    }
    return "?";
}

void nodeMismatch(Op op, const char* wanted) {
    std::fprintf(stderr, "bytecode: the node of a %s instruction read as %s, which its row does not keep\n",
                 opName(op), wanted);
    // Ends the process at once: an exception could be caught by the machine's own handlers and the
    // run would go on with a wrong node.
    std::abort();
}

// The machine's JUMP calls this before it moves, when kCheckedNodes is on, since the target field
// of such an op is no distance.
void jumpMismatch(Op op) {
    std::fprintf(stderr, "bytecode: a %s instruction jumped, whose row keeps no jump target\n", opName(op));
    std::abort();
}

std::string disassemble(const Chunk& chunk) {
    std::string out;
    for (std::size_t at = 0; at < chunk.code.size(); ++at) {
        // The op is shown as it stands now. The machine rewrites some call ops while it runs
        // (callLibrary becomes callMember), so a chunk listed after a run can differ from the same
        // chunk listed before it.
        const Instruction& i = chunk.code[at];
        std::string line = std::to_string(at);
        // Pads the index to four places, so 7 becomes "   7". The test keeps the unsigned
        // subtraction from wrapping once an index has five digits.
        line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
        std::string name = opName(i.op);
        // Only ever pads, as kNameWidth is the length of the longest name.
        name.resize(kNameWidth, ' ');
        line += "  " + name;
        // A compare-and-jump writes no register: its a is left unused.
        if (!comparesAndJumps(i.op)) line += "  a r" + std::to_string(i.a);
        // Tested first because a constant's b holds the kind of its value, not an operand.
        if (i.op == Op::constant)
            line += "  literal " + immediateText(i);
        else if (hasImmediate(i.op) || (opProperties(i.op) & kLetterImmediate))
            line += "  b " + operandText(i.b) + "  literal " + immediateText(i);
        else if (readsOperands(i.op))
            line += "  b " + operandText(i.b) + "  c " + operandText(i.c);
        else
            line += "  b " + std::to_string(i.b) + "  c " + std::to_string(i.c);
        // A jump's target as the instruction it goes to (the chunk keeps the distance to it).
        line += "  target " + std::to_string(jumpsToTarget(i.op) ? std::int32_t(at) + i.target : i.target);
        if (const std::string flags = flagText(i.op, i.flag); !flags.empty()) line += "  [" + flags + "]";
        line += "  line " + std::to_string(i.line);
        if (const std::string node = nodeText(i); !node.empty()) line += "  " + node;
        out += line + "\n";
    }
    return out;
}

// Every name is followed by a space, the last one too, which an exact comparison has to include.
std::string opNames(const Chunk& chunk) {
    std::string names;
    for (const Instruction& i : chunk.code)
        names += std::string(opName(i.op)) + " ";
    return names;
}

// Compiles the program afresh and runs nothing: the main file's own statements first, then each
// declared body in source order.
std::string disassembleProgram(const StmtList& program) {
    std::string out = "Main file\n";
    listChunk(out, compileMainFile(program).get());
    listDeclarations(out, program, "");
    return out;
}

} // namespace tolvarine::bytecode
