#pragma once
// The register bytecode of plain runs: a body's statements and expressions as a flat list of
// instructions over a frame of registers, run by Interpreter::runCompiled without walking the tree.
//
// The syntax tree stays the reference. Every instruction keeps the node it came from, so its errors,
// lines and member sites are the tree's own, and a node the compiler does not translate is evaluated
// (or a statement executed) by the tree interpreter from inside the bytecode: a body never needs to
// be all of one form, and calls between the two forms go through the one call path. Scopes remain the
// storage of variables (the resolver's positions find them), so Import, modules and the debugger's
// views see what they always saw; registers hold a Function's own variables only where nothing can
// reach them by name. Debug runs walk the tree only.

#include "language/Environment.h"
#include "language/SyntaxTree.h"
#include "language/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvarine::bytecode {

// Every instruction, once. a, b and c are registers; `target` is a jump target or a constant's index.
// The operands b and c of the arithmetic and comparison instructions and of compareJump are operands
// (readsOperands): a register, which may be a variable's own, a For counter's or a literal's the frame
// fills on entry, or a main file variable (kGlobalOperand). Their result goes to register a.
#define TOLVARINE_BYTECODE_OPS(X) \
    X(check)        /* the stop flag (and a debugger, were one attached) before a statement outside loops */ \
    X(execute)      /* a statement the compiler left to the tree (node: the Statement) */ \
    X(hoist)        /* binds the Function declarations of a statement list (node: the StmtList) */ \
    X(evaluate)     /* a = the tree's value of an expression (node) */ \
    X(discard)      /* evaluates an expression (node) for its effects alone */ \
    X(test)         /* a = Boolean: the tree's truth of a condition (node) */ \
    X(constant)     /* a = constants[target] */ \
    X(text)         /* a = a string literal's text (node) */ \
    X(nil)          /* a = Nil */ \
    X(variable)     /* a = the variable an identifier (node) reads */ \
    X(self)         /* a = Me */ \
    X(add)          /* a = b + c; the node gives the line; the general operator when not two numbers */ \
    X(subtract) \
    X(multiply) \
    X(binary)       /* a = b op c by the node's operator */ \
    X(less)         /* a = b < c */ \
    X(lessEqual) \
    X(greater) \
    X(greaterEqual) \
    X(equal) \
    X(notEqual) \
    X(unary)        /* a = op b by the node's operator */ \
    X(store)        /* the assignment (node) stores a; a keeps the value */ \
    X(storeMoving)  /* the assignment (node) stores a, which is left Nil */ \
    X(define)       /* the declaration (node) binds a (Nil when flag is 0) */ \
    X(jump)         /* to target; flag 1: a loop's way back, which checks the stop flag first */ \
    X(jumpIfFalse)  /* to target unless a is true; a is left Nil */ \
    X(jumpIfTrue)   /* to target when a is true; a is left Nil */ \
    X(compareJump)  /* to target when comparison b ? c (the node's operator) is flag & 1; flag & kBackEdge:
                       a loop's way back, which checks the stop flag first */ \
    X(decideJump)   /* to target when the tree's comparison form (node) decides flag & 1 */ \
    X(modulo)       /* a = b Mod c */ \
    X(divideWhole)  /* a = b \ c */ \
    X(divide)       /* a = b / c, in doubles */ \
    X(returnValue)  /* returns a (Nil when flag is 0) */ \
    X(breakLoop)    /* Break of a loop of this body: notes the line and goes to target */ \
    X(continueLoop) /* Continue likewise */ \
    X(loopEnter)    /* a While or Do loop begins (loop depth) */ \
    X(loopExit) \
    X(passStop)     /* the stop check at the top of a pass where the way back makes none (and of a Do loop's
                       first pass) */ \
    X(forPrepare)   /* a, a+1, a+2 hold start, end and step; opens the loop scope; to target if step 0 */ \
    X(forTest)      /* to target once the counter a passed the end a+1; else the counter is stored
                       (flag: kCounterInRegister) */ \
    X(forStep)      /* checks the stop flag; counter a += step a+2 and, unless it passed the end a+1, is
                       stored and the next pass begins at target; else falls through */ \
    X(forExit)      /* closes the loop scope and the loop depth */ \
    X(forEachPrepare) /* a holds the collection: a = the items to visit, a+1 = 0; opens the scope */ \
    X(forEachNext)  /* binds item a+1 of a and counts on, or goes to target after the last */ \
    X(local)        /* a = the body's own variable in register b (node: the identifier) */ \
    X(storeLocal)   /* the assignment (node) stores a into register b; flag 1: a keeps the value */ \
    X(defineLocal)  /* the declaration (node) binds register b to a (Nil when flag is 0) */ \
    X(callName)     /* a = the call (node) by name on c arguments from register b; target: the callee's
                       register when the callee is a variable of the body, else -1 */ \
    X(callMember)   /* a = the member call (node) on c arguments from register b */ \
    X(print)        /* prints a as the Print statement (node) does */ \
    X(index)        /* a = b[c] as the index read (node) */ \
    X(member)       /* a = b.name as the member read (node) */ \
    X(selfMember)   /* a = Me.name as the member read (node) on Me or Self */ \
    X(selfObject)   /* to target unless Me is an object (node: the assignment to a member of Me or Self) */ \
    X(setSelfMember) /* the assignment (node) to a member of Me or Self stores a; flag 1: a keeps it */ \
    X(array)        /* a = an array of the c values from register b */ \
    X(dictionary)   /* a = a dictionary of the c key and value pairs from register b */ \
    X(storeIndex)   /* the index assignment (node) stores a at key b of its variable: the main file's
                       variable c when flag & kInGlobal, else found by name; flag & kClearsValue: a and b
                       are left Nil */ \
    X(append)       /* the statement `v.Append(x)` (node: the call) with x in register b, v the main
                       file's variable c when flag & kInGlobal, else found by name; a is a temporary */ \
    X(holdText)     /* `s = s + ...` (node: the assignment) with s held where flag says (kHeldByMe...): where
                       register b holds a text (the variable, copied; or the place read, moved), a = it and
                       the sum's terms follow into a+1 ..; else to target (the general code) */ \
    X(appendTerms)  /* then s extended in place by the text forms of the terms in registers c+1 .. (c: s
                       as held) as the tree extends it, and to target (a = the text with kKeepsText) */ \
    X(global)       /* a = the main file's variable b (node: the identifier) */ \
    X(counter)      /* a = the counter or item of the loop scope b scopes out (node: the identifier) */ \
    X(storeGlobal)  /* the assignment (node) stores a into the main file's variable b; flag 1: a keeps it */ \
    X(extendGlobal) /* `s = s + ...` (node) with s the main file's variable b: unless it holds something
                       other than a text, the tree runs the assignment (a = its value when flag is 1) and
                       the machine goes to target; else the general sum follows */

enum class Op : std::uint8_t {
#define TOLVARINE_BYTECODE_OP(name) name,
    TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_OP)
#undef TOLVARINE_BYTECODE_OP
};

// An operand at or above kGlobalOperand is the main file's variable (operand - kGlobalOperand), found as
// the `global` instruction finds it; at or above kCounterOperand, a For counter's register (operand -
// kCounterOperand), read by name once a method value called apart has bound names where they may hide
// the counter. The compiler marks literal operands kConstantOperand until it places them.
constexpr std::uint16_t kGlobalOperand = 0x8000;
constexpr std::uint16_t kCounterOperand = 0xA000;
constexpr int kMaxCounterOperand = 0x2000;
constexpr std::uint16_t kConstantOperand = 0xC000;
// In an instruction reading operands: the right operand is a temporary, released once read.
constexpr std::uint8_t kOperandClearsRight = 2;
// In an arithmetic or comparison instruction: the next is the storeLocal or storeGlobal (flag 0) of its
// result, which the instruction makes itself, skipping it, where the variable is in place.
constexpr std::uint8_t kOperandStoresNext = 4;

// In add: the statement `v = v + term` on a variable in register b, stored by the next instruction: where
// v holds a text, the term's text form is appended to it in place as the tree appends it, and the store
// is skipped.
constexpr std::uint8_t kAddExtendsText = 16;
// In holdText and appendTerms: where the text is held. Neither kHeldByMe nor kHeldInElement: the variable
// in register b. kHeldByMe: Me's property named by the node (a member assignment). kHeldInElement: the
// element or entry of the variable of the node (an index assignment) at the key in the register after the
// terms: the main file's variable b (of appendTerms) with kHeldInGlobal, else found by name.
constexpr std::uint8_t kHeldByMe = 2;
constexpr std::uint8_t kHeldInElement = 4;
constexpr std::uint8_t kHeldInGlobal = 8;
// In appendTerms: register a takes the text (the assignment's value is used).
constexpr std::uint8_t kKeepsText = 1;
// In compareJump: the jump is a loop's way back, which checks the stop flag first.
constexpr std::uint8_t kBackEdge = 8;
// In forTest and forStep: nothing in the loop's body reads its counter by name or can hide it (the body
// calls nothing), so its operands read the counter's register and its binding in the loop's scope keeps
// the start value.
constexpr std::uint8_t kCounterInRegister = 1;

// In storeIndex and append: the variable is the main file's (c).
constexpr std::uint8_t kInGlobal = 1;
// In storeIndex: the value and key registers are temporaries of a statement, released once stored.
constexpr std::uint8_t kClearsValue = 2;

constexpr bool readsOperands(Op op) {
    switch (op) {
    case Op::add:
    case Op::subtract:
    case Op::multiply:
    case Op::modulo:
    case Op::divideWhole:
    case Op::divide:
    case Op::less:
    case Op::lessEqual:
    case Op::greater:
    case Op::greaterEqual:
    case Op::equal:
    case Op::notEqual:
    case Op::compareJump:
        return true;
    default:
        return false;
    }
}

struct Instruction {
    Op op;
    std::uint8_t flag = 0;
    std::uint16_t a = 0, b = 0, c = 0;
    std::int32_t target = 0;
    // The line of the statement the instruction belongs to: what a failure to allocate reports, as the
    // tree reports it for the statement it ran.
    std::int32_t line = 0;
    const void* node = nullptr;
};

// The passes of a loop of the body: a Break or Continue thrown out of a call made in [begin, end)
// goes to breakTarget or continueTarget, as the tree's loop turns it back into its completion. `open`
// is how many loops of the body are open during a pass, this one included: the loop depth a signal
// thrown from an inner While's or Do's condition (outside that loop's passes) takes back.
struct LoopRange {
    std::int32_t begin = 0, end = 0, breakTarget = 0, continueTarget = 0, open = 0;
};

struct Chunk {
    std::vector<Instruction> code;
    // A Sub's or Function's own variables (its parameters first, then the names its Var statements
    // bind outside any loop) live in registers 0 .. localNames.size() - 1 when the body has no construct
    // that reaches them by name; else (and always for methods and files) in its scope.
    std::vector<Symbol> localNames;
    std::uint32_t parameterCount = 0;
    bool registers = false;
    // A method's body in registers: the register holding Me (its frame binds no names), else kNoSelf.
    static constexpr std::uint32_t kNoSelf = 0xFFFFFFFFu;
    std::uint32_t selfRegister = kNoSelf;
    // Numbers and Booleans only: texts are the run's own (Interpreter::literalText).
    std::vector<TolvarineValue> constants;
    // Numbers the frame places in registers preloadBase .. on entry: the literal operands.
    std::vector<TolvarineValue> preloaded;
    std::uint32_t preloadBase = 0;
    std::vector<LoopRange> loops; // inner loops before the loops around them
    // The main file's top level: the names its Vars bind in the file's scope that no scope of a loop
    // binds too. The `global` and `storeGlobal` instructions find them in that scope at the position
    // last found (the scope's bindings never move to another position), so a Function reading or
    // writing one by name sees the same storage; a position that holds another name (before the Var
    // ran) or names leaked into scopes send the instruction the tree's way, by name.
    std::vector<Symbol> globalNames;
    // Per run of the chunk (a file's top level runs once); kNoPosition until found.
    mutable std::vector<std::uint32_t> globalPositions;
    static constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
    // Each of those variables' storage as last found, with the scopes' shape then
    // (Environment::shapeEpoch): while no scope was made, released or gained a name since, the binding
    // is still there and nothing hides it, so an instruction reads it without looking. Epoch 0: none.
    struct GlobalSlot {
        TolvarineValue* value = nullptr;
        std::uint64_t epoch = 0;
    };
    mutable std::vector<GlobalSlot> globalSlots;
    // Loops of the main file's top level that nothing in them can reach a variable by name from (no
    // call, no node left to the tree, no declaration): the file's variables they use live in registers
    // while the loop runs, loaded before its first instruction and stored back after its exit, or
    // before an error or a stop leaves instructions [begin, end).
    struct HeldGlobals {
        std::int32_t begin = 0, end = 0;
        // The file's variable (an index of globalNames) and its register; `written` when the loop
        // assigns it, so the scope must have it back.
        struct Held {
            std::uint16_t global = 0, reg = 0;
            bool written = false;
        };
        std::vector<Held> held;
    };
    std::vector<HeldGlobals> heldGlobals;
    std::uint32_t registerCount = 0;
};

// The bytecode of a body (a Sub's, Function's or method's statements, or a file's top level), or
// nullptr when nothing in it would run faster than on the tree. `parameters` is given for a Sub's or
// Function's body whose parameters have distinct names: its variables may then live in registers.
std::unique_ptr<Chunk> compileBody(const StmtList& body, const std::vector<Parameter>* parameters = nullptr);
// The bytecode of a method's body (its frame binds Me, Self and the parameters by name): also a body
// without a loop that reads or writes members of Me and makes no calls. `parameters` is given where
// they have distinct names: the body may then keep them, its Vars and Me in registers.
std::unique_ptr<Chunk> compileMethodBody(const StmtList& body, const std::vector<Parameter>* parameters = nullptr);
// The bytecode of the main file's top level, run in the file's own scope with nothing around it; its
// Vars are read and written in that scope without a search by name when the file has no Import.
std::unique_ptr<Chunk> compileMainFile(const StmtList& program);

// A body running with its variables in registers, innermost last (Interpreter::registerFrame).
struct LiveFrame {
    TolvarineValue* registers = nullptr;
    const Chunk* chunk = nullptr;
    // The body's own scope (its call's frame).
    Environment* scope = nullptr;
    LiveFrame* outer = nullptr;
    // The variables moved into the scope: from then on the body reads and writes them there by name.
    bool spilled = false;
    // A method's Me while the body keeps it in its register and it is an object, else nullptr. The
    // register holds it (no instruction writes that register) until the variables move to the scope.
    TolvarineInstance* me = nullptr;
};

// A call by name that the machine makes itself, into a Function or Sub in registers, without a native
// frame between the two bodies' (Interpreter::enterCall): what the call changed, kept in the caller's
// frame and given back on every exit (Interpreter::leaveCall).
struct EnteredCall {
    TolvarineCallable* callable = nullptr; // counted while the call runs, whatever the body rebinds
    Symbol savedFile = Symbol::fromIdentity(nullptr);
    const std::shared_ptr<const StmtList>* savedProgram = nullptr;
    Environment* savedScope = nullptr; // its count moved here from the current scope
    Environment* savedFrameScope = nullptr;
    std::int32_t savedCallLoopDepth = 0;
    // A method's receiver, for a body keeping Me in a register (read before the body's first instruction).
    const TolvarineValue* self = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The stack segment the call began, if any (InterpreterCalls.cpp).
    bool segmentCut = false;
    const void* outerBottom = nullptr;
    std::size_t outerSize = 0;
    char* savedSegmentTop = nullptr;
#endif
};

// The name of an instruction, for tests and diagnostics.
const char* opName(Op op);

} // namespace tolvarine::bytecode
