#pragma once
// The register bytecode of plain runs: a body's statements and expressions as a flat list of
// instructions over a frame of registers, run by bytecode::Machine (BytecodeMachine.h) without walking the
// tree.
//
// The syntax tree stays the reference. Every instruction keeps the node it came from, so its errors,
// lines and member sites are the tree's own, and a node the compiler does not translate is evaluated
// (or a statement executed) by the tree interpreter from inside the bytecode: a body never needs to
// be all of one form, and calls between the two forms go through the one call path. Scopes remain the
// storage of variables (the resolver's positions find them), so Import, modules and the debugger's
// views see what they always saw; registers hold a Function's own variables only where nothing can
// reach them by name. A debug run's bodies have a pause point before every statement, and a pause moves
// the running body's register variables into its scope, where the debugger reads them.

#include "language/syntax/SyntaxTree.h"
#include "language/values/Environment.h"
#include "language/values/Value.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tolvarine::bytecode {

// Every instruction, once: its name, the syntax node it keeps (NoNode: none; a base type such as Expression
// where the flag or the compiler's choice says which node it is, read through node<T>(), which checks the
// node's kind), its properties (OpProperty) and what its flag holds (Flags). a, b and c are registers;
// `target` is a jump target (in a finished chunk the distance from the jump to it: jumpsToTarget) or a
// constant's index. The operands b and c of the instructions that read operands (kReadsOperands) are a
// register, which may be a variable's own, a For counter's or a literal's the frame fills on entry, or a
// main file variable (kGlobalOperand). Their result goes to register a. The typed arithmetic forms (the
// pair, square and immediate ones and their twins that store) keep byte offsets from the frame's first
// register as well, placed by the compiler's last step: in `target` the result's register (a's, or the
// stored variable's in a twin), in `immediate` of a pair or square form b's (its low half) and c's; an op
// with an immediate keeps b's index doubled in c, which an address scales by 8.
#define TOLVARINE_BYTECODE_OPS(X) \
    X(check, Statement, kKeepsNamesAway | kRunsWithoutScope, none) /* the stop flag before a statement
                                                  outside loops */ \
    X(pausePoint, Statement, kSpillsBeforePause | kRunsWithoutScope, pause) /* a debug run's checkpoint
                                                  before every statement */ \
    X(execute, Statement, 0, none)             /* a statement the compiler left to the tree */ \
    X(hoist, StmtList, 0, none)                /* binds the Function declarations of a statement list */ \
    X(evaluate, Expression, 0, none)           /* a = the tree's value of an expression */ \
    X(discard, Expression, 0, none)            /* evaluates an expression for its effects alone */ \
    X(test, Expression, 0, none)               /* a = Boolean: the tree's truth of a condition */ \
    X(constant, Expression, kKeepsNamesAway | kRunsWithoutScope, none) /* a = the number or Boolean in
                                                  `immediate`, of the kind b (the literal, or no node) */ \
    X(text, StringLiteralExpr, kKeepsNamesAway | kRunsWithoutScope, none) /* a = a string literal's text */ \
    X(nil, Expression, kKeepsNamesAway | kRunsWithoutScope, none) /* a = Nil (the literal, or no node) */ \
    X(unbind, NoNode, kKeepsNamesAway | kRunsWithoutScope, none) /* register a holds no value: a loop's Var
                                                  in a register before its first run, which a spill passes
                                                  by */ \
    X(variable, IdentifierExpr, 0, none)       /* a = the variable the identifier reads */ \
    X(self, Expression, 0, none)               /* a = Me */ \
    X(add, BinaryExpr, kOperator, operands)    /* a = b + c; the general operator when not two numbers */ \
    X(subtract, BinaryExpr, kOperator, operands) \
    X(multiply, BinaryExpr, kOperator, operands) \
    X(binary, BinaryExpr, kKeepsNamesAway | kRunsWithoutScope, operands) /* a = b op c by the node's
                                                  operator */ \
    X(less, BinaryExpr, kOperator, operands) /* a = b < c */ \
    X(lessEqual, BinaryExpr, kOperator, operands) \
    X(greater, BinaryExpr, kOperator, operands) \
    X(greaterEqual, BinaryExpr, kOperator, operands) \
    X(equal, BinaryExpr, kOperator, operands) \
    X(notEqual, BinaryExpr, kOperator, operands) \
    X(unary, UnaryExpr, kKeepsNamesAway | kRunsWithoutScope, none) /* a = op b by the node's operator */ \
    X(store, AssignmentExpr, 0, none)          /* the assignment stores a; a keeps the value */ \
    X(storeMoving, AssignmentExpr, 0, none)    /* the assignment stores a, which is left Nil */ \
    X(define, VariableDeclarationStmt, 0, hasValue) /* the declaration binds a (Nil without kHasValue) */ \
    X(jump, NoNode, kKeepsNamesAway | kRunsWithoutScope | kJumps, jump) /* to target (kBackEdge: a loop's way
                                                  back, which checks the stop flag first) */ \
    X(jumpIfFalse, NoNode, kKeepsNamesAway | kRunsWithoutScope | kJumps, none) /* to target unless a is true;
                                                  a is left Nil */ \
    X(jumpIfTrue, NoNode, kKeepsNamesAway | kRunsWithoutScope | kJumps, none) /* to target when a is true; a
                                                  is left Nil */ \
    X(compareJump, BinaryExpr, kComparesAndJumps, operands) /* to target when comparison
                                                  b ? c (the node's operator) is kJumpWhenTrue */ \
    X(lessJump, BinaryExpr, kComparesAndJumps, operands) /* compareJump where the operator is
                                                  <, named by the op itself; the next three likewise */ \
    X(lessEqualJump, BinaryExpr, kComparesAndJumps, operands) \
    X(greaterJump, BinaryExpr, kComparesAndJumps, operands) \
    X(greaterEqualJump, BinaryExpr, kComparesAndJumps, operands) \
    X(decideJump, BinaryExpr, kJumps, jump)         /* to target when the tree's comparison form decides
                                                  kJumpWhenTrue */ \
    X(modulo, BinaryExpr, kOperator, operands) /* a = b Mod c */ \
    X(divideWhole, BinaryExpr, kOperator, operands) /* a = b \ c */ \
    X(divide, BinaryExpr, kOperator, operands) /* a = b / c, in doubles */ \
    X(addInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) /* add with the
                                     literal operand an Integer in `immediate` (c: b doubled); the next six
                                     likewise */ \
    X(subtractInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(multiplyInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(lessJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) \
    X(lessEqualJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) \
    X(greaterJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) \
    X(greaterEqualJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) \
    X(equalJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) /* compareJump
                                     on = with an Integer literal (a Double's equality is the general
                                     operator's); the next likewise on <> */ \
    X(notEqualJumpInteger, BinaryExpr, kComparesAndJumps | kIntegerImmediate, operands) \
    X(moduloInteger, BinaryExpr, kOperator | kIntegerImmediate | kImmediateAboveZero, operands) /* b Mod the
                                     Integer literal, which is above 0; the next likewise on \ */ \
    X(divideWholeInteger, BinaryExpr, kOperator | kIntegerImmediate | kImmediateAboveZero, operands) \
    X(lessInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) /* less with an
                                     Integer literal; the next five likewise */ \
    X(lessEqualInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(greaterInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(greaterEqualInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(equalInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(notEqualInteger, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(addDouble, BinaryExpr, kOperator | kDoubleImmediate, operands) /* the first seven
                                     with a Double literal */ \
    X(subtractDouble, BinaryExpr, kOperator | kDoubleImmediate, operands) \
    X(multiplyDouble, BinaryExpr, kOperator | kDoubleImmediate, operands) \
    X(lessJumpDouble, BinaryExpr, kComparesAndJumps | kDoubleImmediate, operands) \
    X(lessEqualJumpDouble, BinaryExpr, kComparesAndJumps | kDoubleImmediate, operands) \
    X(greaterJumpDouble, BinaryExpr, kComparesAndJumps | kDoubleImmediate, operands) \
    X(greaterEqualJumpDouble, BinaryExpr, kComparesAndJumps | kDoubleImmediate, operands) \
    X(addIntegerPair, BinaryExpr, kOperator, operands) /* add where b and c are registers
                                     the compiler expects to hold Integers: that pair tested first, with no
                                     test for a main file variable; anything else as add takes it. The next
                                     two likewise */ \
    X(subtractIntegerPair, BinaryExpr, kOperator, operands) \
    X(multiplyIntegerPair, BinaryExpr, kOperator, operands) \
    X(addDoublePair, BinaryExpr, kOperator, operands) /* add on two registers expected to
                                     hold numbers, a Double among them: as add, with no test for a main file
                                     variable; the next two likewise */ \
    X(subtractDoublePair, BinaryExpr, kOperator, operands) \
    X(multiplyDoublePair, BinaryExpr, kOperator, operands) \
    X(squareInteger, BinaryExpr, kOperator, operands) /* multiply of register b by
                                     itself (c is b), expected to hold an Integer: one operand to read and
                                     test; anything else as multiply takes it. The next likewise, a Double
                                     expected */ \
    X(squareDouble, BinaryExpr, kOperator, operands) \
    X(addIntegerPairStored, BinaryExpr, kOperator, operands) /* the pair and square
                                     forms above, in the same order, where kOperandStoresNext is set and the
                                     next instruction is a storeLocal: their result goes to its variable
                                     (where in place) with no test of the flag or of the next op */ \
    X(subtractIntegerPairStored, BinaryExpr, kOperator, operands) \
    X(multiplyIntegerPairStored, BinaryExpr, kOperator, operands) \
    X(addDoublePairStored, BinaryExpr, kOperator, operands) \
    X(subtractDoublePairStored, BinaryExpr, kOperator, operands) \
    X(multiplyDoublePairStored, BinaryExpr, kOperator, operands) \
    X(squareIntegerStored, BinaryExpr, kOperator, operands) \
    X(squareDoubleStored, BinaryExpr, kOperator, operands) \
    X(addIntegerStored, BinaryExpr, kOperator | kIntegerImmediate, operands) /* the
                                     forms with a literal, addInteger .. multiplyDouble in their order, as
                                     the pair forms' twins above */ \
    X(subtractIntegerStored, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(multiplyIntegerStored, BinaryExpr, kOperator | kIntegerImmediate, operands) \
    X(addDoubleStored, BinaryExpr, kOperator | kDoubleImmediate, operands) \
    X(subtractDoubleStored, BinaryExpr, kOperator | kDoubleImmediate, operands) \
    X(multiplyDoubleStored, BinaryExpr, kOperator | kDoubleImmediate, operands) \
    X(multiplyAddIntegerPair, BinaryExpr, kOperator, operands) /* multiplyIntegerPair where the next
                                     instruction is the addIntegerPair that adds its product, a temporary,
                                     to another register (the sum `s + b * c`): where the three hold
                                     Integers and neither step leaves the 64-bit range, the product goes to
                                     its register and the sum to the add's, and the add is skipped; else
                                     the product is made as multiplyIntegerPair makes it and the add
                                     follows */ \
    X(multiplyCounters, BinaryExpr, kOperator, operands) /* multiplyIntegerPair of two For counters in
                                     their registers (kLeftCounter and kRightCounter), which hold Integers
                                     while their loops run: no test of their kinds; the next likewise for
                                     multiplyAddIntegerPair */ \
    X(multiplyAddCounters, BinaryExpr, kOperator, operands) \
    X(returnValue, ReturnStmt, kRunsWithoutScope, hasValue) /* returns a (Nil without kHasValue) */ \
    X(returnLocal, ReturnStmt, kRunsWithoutScope, none) /* returns the body's own variable in register a,
                                                  the Return's value; the variable is left behind */ \
    X(end, NoNode, kRunsWithoutScope, none)    /* the end of the body: a normal completion */ \
    X(breakLoop, Statement, kKeepsNamesAway | kJumps, none) /* Break of a loop of this body: notes the line
                                                      and goes to target */ \
    X(continueLoop, Statement, kKeepsNamesAway | kJumps, none) /* Continue likewise */ \
    X(loopEnter, NoNode, kKeepsNamesAway, none) /* a While or Do loop begins (loop depth) */ \
    X(loopExit, NoNode, kKeepsNamesAway, none) \
    X(passStop, NoNode, kKeepsNamesAway | kRunsWithoutScope, none) /* the stop check at the top of a pass
                                                  where the way back makes none (and of a Do loop's first
                                                  pass) */ \
    X(forPrepare, ForLoopStmt, kKeepsNamesAway | kJumps, none) /* a, a+1, a+2 hold start, end and step; opens
                                                         the loop scope; to target if step 0 */ \
    X(forTest, ForLoopStmt, kKeepsNamesAway | kJumps, counter) /* to target once the counter a passed the end
                                                         a+1; else the counter is stored */ \
    X(forStep, ForLoopStmt, kKeepsNamesAway | kJumps, counter) /* checks the stop flag; counter a += step a+2
                                     and, unless it passed the end a+1, is stored and the next pass begins at
                                     target; else falls through */ \
    X(forStepUp, ForLoopStmt, kKeepsNamesAway | kJumps, counter) /* forStep where the counter is in its
                                     register (kCounterInRegister) and the step is an Integer literal above 0
                                     or none: no test of the step's sign or of where the counter is */ \
    X(forExit, Statement, kKeepsNamesAway, none) /* closes the For or For Each loop's scope and the loop
                                                    depth */ \
    X(forEachPrepare, ForEachLoopStmt, kKeepsNamesAway, item) /* a holds the collection (with kWalksChars
                                     the object of `x.Chars`, a text walked as itself, anything else
                                     replaced by its member): a = what to visit (a text, or an array of
                                     the items), a+1 = 0; opens the scope */ \
    X(forEachNext, ForEachLoopStmt, kKeepsNamesAway | kJumps, item) /* after the body (the loop enters here):
                                     checks the stop flag; binds the next item of a (a text's character at
                                     byte a+1, an array's element a+1), counts on and goes to target, the
                                     body; after the last falls through. The item goes to the scope's
                                     first binding and, with kItemRegister, to register a+2 */ \
    X(local, IdentifierExpr, kKeepsNamesAway | kRunsWithoutScope, none) /* a = the body's own variable in
                                                  register b */ \
    X(storeLocal, AssignmentExpr, kKeepsNamesAway | kRunsWithoutScope, keepsValue) /* the assignment stores
                                                  a into register b */ \
    X(defineLocal, VariableDeclarationStmt, 0, hasValue) /* the declaration binds register b to a (Nil
                                                            without kHasValue) */ \
    X(callName, CallExpr, kRunsWithoutScope, call) /* a = the call by name on c arguments from register b;
                                                  target: the callee's register when the callee is a
                                                  variable of the body or a loop's Var, else -1;
                                                  immediate: its record (Chunk::calls) */ \
    X(callLean, CallExpr, kRunsWithoutScope, call) /* a callName of a global callee whose body it entered
                                                  last was lean (Chunk::leanEntry): the machine turns
                                                  the one into the other, and back, as the call keeps
                                                  another body (Machine::prepareCall); no compiler
                                                  emits it */ \
    X(callMember, CallExpr, 0, call)           /* a = the member call on c arguments from register b;
                                                  target: the receiver's main file variable (an index
                                                  of globalNames) when it is one, its register with
                                                  kReceiverInRegister, the loop scope it is the first
                                                  binding of with kReceiverInLoop, else -1 */ \
    X(callLibrary, CallExpr, 0, call)          /* callMember (its operands alike) on a receiver the machine
                                                  finds, other than Me: where it holds an object whose
                                                  member is a library function, or a text, number,
                                                  Boolean, array or dictionary whose built-in member is
                                                  a method that writes nothing back (its row's
                                                  writesBack), that is called straight; else the op
                                                  turns into callMember for good (the compiler makes
                                                  every such call this op first) */ \
    X(print, PrintStmt, 0, none)               /* prints a as the Print statement does */ \
    X(index, IndexAccessExpr, kReadsOperands, operands) /* a = b[c] as the index read (operands; only
                                                  kOperandClearsRight) */ \
    X(indexText, IndexAccessExpr, kReadsOperands | kKeepsNamesAway, operands) /* index where the key is the node's text
                                                  literal (c repeats b): a dictionary's entry is found by the
                                                  literal's bytes, with no text value made for the key */ \
    X(member, MemberAccessExpr, kReadsOperands | kKeepsNamesAway, none) /* a = b.name as the member read (b an operand: the
                                                  object where it stands; c repeats it); a text's, array's or
                                                  dictionary's property whose row the site holds is read
                                                  by that row straight */ \
    X(selfMember, MemberAccessExpr, 0, none)   /* a = Me.name as the member read on Me or Self */ \
    X(selfObject, MemberAssignmentExpr, kJumps, none) /* to target unless Me is an object (before an
                                                    assignment to a member of Me or Self) */ \
    X(setSelfMember, MemberAssignmentExpr, 0, keepsValue) /* the assignment to a member of Me or Self
                                                             stores a */ \
    X(addSelfMember, MemberAssignmentExpr, kReadsOperands | kJumps, none) /* the statement
                                     `Me.name = Me.name + c` (b too names c): where both sites found the
                                     property, a number, and c is one, the sum is stored in place and the
                                     machine goes to target; else the general read, sum and store follow */ \
    X(array, ArrayLiteralExpr, 0, none)        /* a = an array of the c values from register b */ \
    X(dictionary, DictionaryLiteralExpr, 0, none) /* a = a dictionary of the c key and value pairs from
                                                     register b */ \
    X(storeIndex, IndexAssignmentExpr, 0, element) /* the index assignment stores a at key b of its
                                     variable: the main file's variable c with kInGlobal, register c
                                     with kInRegister, else found by name */ \
    X(append, CallExpr, 0, element)            /* the statement `v.Append(x)` with x in register b, v the
                                                  main file's variable c with kInGlobal, else found by
                                                  name; a is a temporary */ \
    X(holdText, Expression, kKeepsNamesAway | kJumps, held) /* `s = s + ...` (the assignment of the kind its
                                     flag names) with s held where the flag says: where register b holds a
                                     text (the variable, copied; or the place read, moved), a = it and the
                                     sum's terms follow into a+1 ..; else to target (the general code) */ \
    X(appendTerms, Expression, kKeepsNamesAway | kJumps, held) /* then s extended in place by the text forms
                                     of the terms in registers c+1 .. (c: s as held) as the tree extends it,
                                     and to target */ \
    X(global, IdentifierExpr, kKeepsNamesAway, none) /* a = the main file's variable b (the identifier, or
                                                        no node where a loop loads what it holds) */ \
    X(counter, IdentifierExpr, kKeepsNamesAway | kReadsCounterInScope, counter) /* a = the counter or item
                                     of the loop scope b scopes out (kReadsCounterRegister: register c) */ \
    X(storeGlobal, AssignmentExpr, kKeepsNamesAway, keepsValue) /* the assignment (or no node where a loop
                                     stores back what it holds) stores a into the main file's variable b */ \
    X(extendGlobal, AssignmentExpr, kReplacedWhenHeld | kJumps, keepsValue) /* `s = s + ...` with s the main
                                     file's variable b: unless it holds something other than a text, the tree
                                     runs the assignment (a = its value with kKeepsValue) and the machine goes
                                     to target; else the general sum follows */ \
    X(equalJumpLetter, BinaryExpr, kComparesAndJumps | kLetterImmediate, operands) /* compareJump on =
                                     with a text literal of one ASCII byte, which `immediate` holds (c is
                                     b): a text b is decided without composing it
                                     (TolvarineValue::textEqualsAsciiLetter); the next likewise on <> */ \
    X(notEqualJumpLetter, BinaryExpr, kComparesAndJumps | kLetterImmediate, operands)

enum class Op : std::uint8_t {
#define TOLVARINE_BYTECODE_OP(name, node, properties, flags) name,
    TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_OP)
#undef TOLVARINE_BYTECODE_OP
};

// An instruction that keeps no node.
struct NoNode {};

// What an op is, beyond what it does: the facts the compiler and the machine rely on, each read through
// its own function below.
enum OpProperty : std::uint16_t {
    // Its b and c are operands (see kGlobalOperand).
    kReadsOperands = 1,
    // It reaches no variable by name, calls nothing and binds nothing: a loop made only of such
    // instructions may keep the file's variables in registers while it runs (Chunk::HeldGlobals), and a
    // For loop its counter (kCounterInRegister). holdText and appendTerms reach one only where they
    // extend Me's property, an element or a variable a term's call moved: there the store or the call
    // that comes with them keeps the loop from holding anything.
    kKeepsNamesAway = 2,
    // Its operand c is no register: the literal operand (the right one, or the left one with
    // kImmediateLeft) is the Integer or the Double whose payload `immediate` holds, and b is a register.
    kIntegerImmediate = 4,
    kDoubleImmediate = 8,
    // It compares its operands and jumps to target on the outcome (compareJump and its forms).
    kJumpsOnComparison = 16,
    // It may run in a body whose frame is aside (Chunk::frameless), the caller's scope, frame scope and
    // loop count current: it reads and binds nothing through them, or makes its own frame current first
    // (Machine::takeOwnScope). Not holdText and appendTerms, which may read Me, an element's container
    // found by name or a variable a term's call moved to the scope; nor the ops of a loop's scope and
    // depth, which a frameless body never opens, nor those of the main file's variables, which search
    // the current scope where they find a variable out of place and which a Function's body never has.
    kRunsWithoutScope = 32,
    // It lets names be read (a debug run's pause) only once the values a loop holds in registers are
    // stored to their scope: such a loop may have it as it may have an op that keeps names away.
    kSpillsBeforePause = 64,
    // It reads a For counter in its loop's scope (or by name where names leaked): a loop whose body has
    // it keeps its counter stored there.
    kReadsCounterInScope = 128,
    // It reaches a file variable of the main file by name, but where its loop holds that variable in a
    // register the compiler writes the register's form of the same work instead (the text extended
    // there): compiled with the file's variables in their scope, the loop may still hold them.
    kReplacedWhenHeld = 256,
    // Its Integer literal is above 0 (the right operand of Mod and \), which the machine divides by with
    // no test.
    kImmediateAboveZero = 512,
    // Its literal operand is a text of one ASCII byte, the byte in `immediate`; b is an operand as any
    // other (c repeats it).
    kLetterImmediate = 1024,
    // It may go on at its target rather than at the next instruction. The finished chunk keeps that target
    // as a distance from the instruction itself (the machine's loop then steps by it with no reference to
    // the first instruction), as it keeps every compare-and-jump's.
    kJumps = 2048,
    // An operator on its operands: the arithmetic, the comparisons and their forms.
    kOperator = kReadsOperands | kKeepsNamesAway | kRunsWithoutScope,
    kComparesAndJumps = kOperator | kJumpsOnComparison,
};

constexpr std::uint16_t opProperties(Op op) {
    switch (op) {
#define TOLVARINE_BYTECODE_PROPERTIES(name, node, properties, flags) \
    case Op::name: \
        return properties;
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_PROPERTIES)
#undef TOLVARINE_BYTECODE_PROPERTIES
    }
    return 0;
}
constexpr bool readsOperands(Op op) {
    return opProperties(op) & kReadsOperands;
}
constexpr bool keepsNamesAway(Op op) {
    return opProperties(op) & kKeepsNamesAway;
}
constexpr bool hasImmediate(Op op) {
    return opProperties(op) & (kIntegerImmediate | kDoubleImmediate);
}
// compareJump, or one of its forms with the operator in the op (and the literal operand in the instruction).
constexpr bool comparesAndJumps(Op op) {
    return opProperties(op) & kJumpsOnComparison;
}
// Whether the op's target is where it may go on (a distance from it, in a finished chunk).
constexpr bool jumpsToTarget(Op op) {
    return opProperties(op) & (kJumps | kJumpsOnComparison);
}
constexpr bool runsWithoutScope(Op op) {
    return opProperties(op) & kRunsWithoutScope;
}
// Whether a loop that holds the file's variables or its counter in registers may have the op.
constexpr bool leavesHeldValuesAlone(Op op) {
    return opProperties(op) & (kKeepsNamesAway | kSpillsBeforePause);
}
constexpr bool readsCounterInScope(Op op) {
    return opProperties(op) & kReadsCounterInScope;
}
constexpr bool replacedWhenHeld(Op op) {
    return opProperties(op) & kReplacedWhenHeld;
}
constexpr bool immediateAboveZero(Op op) {
    return opProperties(op) & kImmediateAboveZero;
}

// An operand at or above kGlobalOperand is the main file's variable (operand - kGlobalOperand), found as
// the `global` instruction finds it; at or above kCounterOperand, a For counter's register (operand -
// kCounterOperand), read by name once a method value called apart has bound names where they may hide
// the counter. The compiler marks literal operands kConstantOperand until it places them.
constexpr std::uint16_t kGlobalOperand = 0x8000;
constexpr std::uint16_t kCounterOperand = 0xA000;
constexpr int kMaxCounterOperand = 0x2000;
constexpr std::uint16_t kConstantOperand = 0xC000;

// What an instruction's flag holds, by op (the fourth column of its row): each family's bits below.
enum class Flags : std::uint8_t { none, hasValue, keepsValue, operands, jump, held, element, counter, item, call, pause };

// hasValue (define, defineLocal, returnValue): register a holds the value; without it, Nil.
constexpr std::uint8_t kHasValue = 1;
// keepsValue (storeLocal, storeGlobal, setSelfMember, extendGlobal): register a keeps the value stored
// (the assignment's value is used); without it, the value may be moved out of a.
constexpr std::uint8_t kKeepsValue = 1;

// operands (the instructions reading operands) and jump (jump, decideJump):
// compareJump (and the orders' forms of it) and decideJump: the jump is taken when the comparison is
// true; without it, when false.
constexpr std::uint8_t kJumpWhenTrue = 1;
// The right operand is a temporary, released once read.
constexpr std::uint8_t kOperandClearsRight = 2;
// In an arithmetic or comparison instruction: the next is the storeLocal or storeGlobal (without
// kKeepsValue) of its result, which the instruction makes itself, skipping it, where the variable is in
// place.
constexpr std::uint8_t kOperandStoresNext = 4;
// In jump and compareJump: the jump is a loop's way back, which checks the stop flag first.
constexpr std::uint8_t kBackEdge = 8;
// In add: the statement `v = v + term` on a variable in register b, stored by the next instruction: where
// v holds a text, the term's text form is appended to it in place as the tree appends it, and the store
// is skipped.
constexpr std::uint8_t kAddExtendsText = 16;
// In an op with an immediate: the literal is the node's left operand (an add or multiply, whose numbers
// commute, or an order, whose op is the mirror of the node's operator); the general operator takes the
// operands in the node's order.
constexpr std::uint8_t kImmediateLeft = 32;
// In an operator: its left (kLeftCounter) or right operand is the register of a For counter that nothing
// in its loop assigns, an Integer from the loop's start to its end.
constexpr std::uint8_t kLeftCounter = 64;
constexpr std::uint8_t kRightCounter = 128;

// held (holdText, appendTerms): where the text is held. Neither kHeldByMe nor kHeldInElement: the
// variable in register b (an AssignmentExpr). kHeldByMe: Me's property named by the node (a
// MemberAssignmentExpr). kHeldInElement: the element or entry of the variable of the node (an
// IndexAssignmentExpr) at the key in the register after the terms: the main file's variable b (of
// appendTerms) with kHeldInGlobal, else found by name. kHeldInGlobal alone: the main file's variable b of
// appendTerms (found in place, else by name), read into register b of holdText, which moves it (so that
// the variable may hold the text's only other reference). appendTerms also takes kKeepsValue: register a
// takes the text.
// pausePoint: the register variables spilled for a statement the tree runs, with no checkpoint of its own.
// (A pause point's `immediate` is its mask against the debug engine's word, DebugHook::pauseMask.)
constexpr std::uint8_t kSpillsOnly = 1;
constexpr std::uint8_t kHeldByMe = 2;
constexpr std::uint8_t kHeldInElement = 4;
constexpr std::uint8_t kHeldInGlobal = 8;

// element (storeIndex, append): the variable is the main file's (c).
constexpr std::uint8_t kInGlobal = 1;
// In storeIndex: the value and key registers are temporaries of a statement, released once stored.
constexpr std::uint8_t kClearsValue = 2;
// In storeIndex: the variable is a loop's Var in register c (found by name while that holds nothing).
constexpr std::uint8_t kInRegister = 4;

// counter (forTest, forStep): nothing in the loop's body reads its counter by name or can hide it (the
// body calls nothing), so its operands read the counter's register and its binding in the loop's scope
// keeps the start value.
constexpr std::uint8_t kCounterInRegister = 1;
// counter (the read): the For counter no statement of its loop assigns, read from its register c, which
// its binding follows on every pass; by name where names leaked (a method run in the caller's scope may
// have rebound it).
constexpr std::uint8_t kReadsCounterRegister = 2;
// counter (forStep): the step leaves the stop to the pause points of the body's statements (a debug run's
// loop, see passesCheckStop in the compiler).
constexpr std::uint8_t kStepLeavesStop = 4;
// counter (the read): a For Each item no statement of its loop assigns, read from its register c as
// kReadsCounterRegister reads a counter.
constexpr std::uint8_t kReadsItemRegister = 8;

// item (forEachPrepare, forEachNext): no statement of the loop assigns its item, so its operands read
// the item's register a+2, which every pass writes.
constexpr std::uint8_t kItemRegister = 1;
// item: nothing in the body reads the item by name or can hide it (as kCounterInRegister): its binding
// in the loop's scope keeps the first item.
constexpr std::uint8_t kItemInRegister = 2;
// item (forEachPrepare): the collection is `x.Chars` (its node), of which register a holds x: a text
// is walked as itself, without the array of its characters, which nothing else can see.
constexpr std::uint8_t kWalksChars = 8;
// item (forEachNext): kStepLeavesStop, as a For's step has it (the same bit).
static_assert(kStepLeavesStop != kItemRegister && kStepLeavesStop != kItemInRegister && kStepLeavesStop != kWalksChars);

// call (callName, callMember, callLibrary): the call is a statement, followed by `nil a`, which releases its value.
// Where the machine ran a Sub itself (its value Nil), it writes no value and skips the nil.
constexpr std::uint8_t kDropsResult = 1;
// callMember: the receiver is in register `target`: the body's own variable, a loop's Var, or a value the
// bytecode read for the call (a call without arguments on an expression over such variables). A built-in
// member is called on that value; a container's member, which may write back, and any call the machine
// neither enters itself nor runs as a user method first move the body's variables to its scope, where
// the tree's call reads them.
constexpr std::uint8_t kReceiverInRegister = 2;
// callMember: the receiver is a loop's counter or item, the first binding of the loop scope `target`
// scopes out (as `counter` reads it).
constexpr std::uint8_t kReceiverInLoop = 4;
// callMember, callLibrary: the call sits in a loop holding the file's variables in registers
// (Chunk::HeldGlobals). Where it may run program code, the machine stores them to their scope before that
// code runs and reads them back after: at once for a call on anything but a built-in method of a text,
// number or container, and for a library function only once it calls back into the program
// (Machine::heldCall).
constexpr std::uint8_t kAroundHeld = 8;

constexpr Flags opFlags(Op op) {
    switch (op) {
#define TOLVARINE_BYTECODE_FLAGS(name, node, properties, flags) \
    case Op::name: \
        return Flags::flags;
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_FLAGS)
#undef TOLVARINE_BYTECODE_FLAGS
    }
    return Flags::none;
}

// Whether an instruction of `op` may keep `node` read as a T: T is the node type of op's row (or a
// base of it), or derives from it and the node is of T's kind.
template <class T> bool nodeFits(Op op, const void* node);
// Reports a node read as a type its op does not keep, and ends the process.
[[noreturn]] void nodeMismatch(Op op, const char* wanted);
// Reports a jump by an op whose target is no jump's (jumpsToTarget), and ends the process.
[[noreturn]] void jumpMismatch(Op op);

#if !defined(NDEBUG) || defined(TOLVARINE_CHECKED_BYTECODE)
constexpr bool kCheckedNodes = true;
#else
constexpr bool kCheckedNodes = false;
#endif

struct Instruction {
    Op op;
    std::uint8_t flag = 0;
    std::uint16_t a = 0, b = 0, c = 0;
    std::int32_t target = 0;
    // The line of the statement the instruction belongs to: what a failure to allocate reports, as the
    // tree reports it for the statement it ran.
    std::int32_t line = 0;
    // The literal operand of an op with an immediate: an Integer's or a Double's payload, as the op's row
    // names (so the frame places no register for it, and the op reads no kind), or a letter's byte; a
    // constant's literal; a pair or square form's operands as byte offsets.
    std::uint64_t immediate = 0;
    // The syntax node of the op's row: set and read only through setNode and node<T>.
    const void* syntax = nullptr;

    template <class T> [[gnu::always_inline]] const T& node() const {
        if constexpr (kCheckedNodes)
            if (!nodeFits<T>(op, syntax)) nodeMismatch(op, typeid(T).name());
        return *static_cast<const T*>(syntax);
    }
    bool hasNode() const { return syntax != nullptr; }
    template <class T> void setNode(const T* node) {
        if constexpr (kCheckedNodes)
            if (node && !nodeFits<T>(op, node)) nodeMismatch(op, typeid(T).name());
        syntax = node;
    }
    void setNode(std::nullptr_t) { syntax = nullptr; }
};

// The literal an instruction keeps in `immediate`, as a value: a constant's, of the kind its b names; an
// op's with an immediate, of the kind its row names.
inline TolvarineValue immediateValue(const Instruction& i) {
    if (opProperties(i.op) & kLetterImmediate) return TolvarineValue::makeAsciiCharacter(std::uint8_t(i.immediate));
    if (i.op == Op::constant && ValueType(i.b) == ValueType::Boolean)
        return TolvarineValue::makeBoolean(i.immediate != 0);
    if (i.op == Op::constant ? ValueType(i.b) == ValueType::Integer : bool(opProperties(i.op) & kIntegerImmediate))
        return TolvarineValue::makeInteger(std::bit_cast<std::int64_t>(i.immediate));
    return TolvarineValue::makeDouble(std::bit_cast<double>(i.immediate));
}

// Whether `node`, kept by an op whose row names Kept, may be read as a Want: one of the two derives from
// the other (or they are one type), and the more derived one's kind is the node's.
template <class Want, class Kept> bool nodeOfKind(const void* node) {
    if constexpr (!std::is_same_v<Want, Kept> && !std::is_base_of_v<Want, Kept> && !std::is_base_of_v<Kept, Want>) {
        return false;
    } else {
        using Concrete = std::conditional_t<std::is_base_of_v<Kept, Want>, Want, Kept>;
        if constexpr (requires { Concrete::kKind; }) {
            using Base = std::conditional_t<std::is_base_of_v<Expression, Concrete>, Expression, Statement>;
            return static_cast<const Base*>(node)->kind == Concrete::kKind;
        } else {
            return true;
        }
    }
}

template <class T> bool nodeFits(Op op, const void* node) {
    if (!node) return false;
    switch (op) {
#define TOLVARINE_BYTECODE_NODE(name, kept, properties, flags) \
    case Op::name: \
        return nodeOfKind<T, kept>(node);
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_NODE)
#undef TOLVARINE_BYTECODE_NODE
    }
    return false;
}

// The passes of a loop of the body: a Break or Continue thrown out of a call made in [begin, end)
// goes to breakTarget or continueTarget, as the tree's loop turns it back into its completion. `open`
// is how many loops of the body are open during a pass, this one included: the loop depth a signal
// thrown from an inner While's or Do's condition (outside that loop's passes) takes back.
struct LoopRange {
    std::int32_t begin = 0, end = 0, breakTarget = 0, continueTarget = 0, open = 0;
};

// A Var of a loop around a call that lives in a register (BytecodePlan.h's loopVariables): its register
// and how many loop scopes out from the call's current scope its loop's scope lies. A method value called
// apart from its object runs in the caller's scope and reads and binds names there; only then
// (Machine::spillRegisters) do the Vars move into their scopes, after which they are read by name until
// their Var runs again.
struct LoopVariable {
    Symbol name;
    std::uint16_t reg = 0, hops = 0;
};

struct Chunk {
    std::vector<Instruction> code;
    // A Sub's or Function's own variables (its parameters first, then the names its Var statements
    // bind outside any loop) live in registers 0 .. localNames.size() - 1 when the body has no construct
    // that reaches them by name; else (and always for methods and files) in its scope.
    std::vector<Symbol> localNames;
    std::uint32_t parameterCount = 0;
    // localNames.size(), as every entry of the body reads it.
    std::uint32_t localCount = 0;
    bool registers = false;
    // A body in registers whose frame takes its parameters (and a method's Me) alone on entry, no more
    // than two parameters: no Var outside a loop, no literal operand in a register. A call from the
    // bytecode then copies them in without a loop and has nothing else to place.
    static constexpr std::uint32_t kPlainEntryMost = 2;
    bool plainEntry = false;
    // A method's body in registers: the register holding Me (its frame binds no names), else kNoSelf.
    static constexpr std::uint32_t kNoSelf = 0xFFFFFFFFu;
    std::uint32_t selfRegister = kNoSelf;
    // Numbers the frame places in registers preloadBase .. on entry: the literal operands.
    std::vector<TolvarineValue> preloaded;
    std::uint32_t preloadBase = 0;
    // Registers 0 .. countedRegisters - 1 may hold a counted value when the body ends; Me's register and
    // the literals' lie above them.
    std::uint32_t countedRegisters = 0;
    std::vector<LoopRange> loops; // inner loops before the loops around them
    // Whether the body's instructions open a loop (raise the loop depths, open a loop's scope). A body
    // that opens none ends with the depths and the current scope as it began: whatever it runs on the
    // tree, and every call it makes, gives them back on every way out.
    bool opensLoops = false;
    // A body that opens no loop and keeps no Me in a register: its exit has its registers alone to give
    // back, which one test tells.
    bool plainExit = false;
    // A plain exit with one to four registers 0 .. countedRegisters - 1 to look at: what the common exit
    // asks alone.
    bool quickExit = false;
    // The body's first instruction is its one check of the stop flag (Op::check), which the common call
    // by name makes inline as it enters.
    bool checksFirst = false;
    // A Function's or Sub's body in registers that binds nothing and reads nothing by name while it runs:
    // its parameters are its only variables, it opens no loop and keeps no Me, and each of its
    // instructions may run without its scope (kRunsWithoutScope). A call the machine enters into it
    // leaves the caller's scope current and its own frame aside (Machine::enterFrame); where the body
    // comes to need that frame (a call by name that the machine does not enter itself, a callee read by
    // name, an entry after names leaked) it makes the frame current first (Machine::takeOwnScope), and
    // the call's exit gives it back.
    bool frameless = false;
    // A frameless body with a plain entry of one or two parameters whose first instruction is its check of
    // the stop flag: a call by name that keeps it is made by its own op (callLean), which asks nothing of
    // the body.
    bool leanEntry = false;
    // The file and parsed file current while the body runs (its routine's, or the main file's, as they
    // were when it was compiled): a call the machine enters from the body puts them back from here on its
    // way out, rather than keeping the caller's in every call.
    Symbol fileName;
    const std::shared_ptr<const StmtList>* program = nullptr;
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
    // The Vars in registers of the loops around each call (LoopVariable).
    std::vector<std::vector<LoopVariable>> loopVariables;
    // What the chunk keeps of each callName and callMember, whose `immediate` points at its record.
    struct CallRecord {
        // A call of a Function by a global name: the binding's storage as last found, with the scopes'
        // shape then (Environment::shapeEpoch); epoch 0 when not found.
        mutable std::uint64_t calleeEpoch = 0;
        mutable TolvarineValue* calleeSlot = nullptr;
        // The serial (TolvarineCallable::serial) of the user Function, Sub or method the call last
        // entered straight, a body in registers taking its count of arguments, and that body
        // (Machine::enterCall), written together: a callee with the serial has that body, as a
        // routine's body in registers never changes once compiled. Kept per chunk rather than in the
        // call's node, which the bodies of two routines made from one declaration share. The start
        // value is no callable's.
        mutable std::uint64_t calleeSerial = ~std::uint64_t(0);
        mutable const Chunk* enteredBody = nullptr;
        // Its list of loop Vars, or nullptr where no loop around it holds a Var.
        const std::vector<LoopVariable>* loopVariables = nullptr;
    };
    std::vector<CallRecord> calls;
    std::uint32_t registerCount = 0;
};

// The record of a callName or callMember (Chunk::calls).
inline const Chunk::CallRecord& callRecordOf(const Instruction& call) {
    return *reinterpret_cast<const Chunk::CallRecord*>(static_cast<std::uintptr_t>(call.immediate));
}
// The list of a call's loop Vars in registers (Chunk::loopVariables), or nullptr; nullptr also for an
// instruction with no record (an append, which keeps its call's node too).
inline const std::vector<LoopVariable>* loopVariablesOf(const Instruction& call) {
    return call.immediate != 0 &&
                   (call.op == Op::callName || call.op == Op::callLean || call.op == Op::callMember ||
                    call.op == Op::callLibrary)
               ? callRecordOf(call).loopVariables
               : nullptr;
}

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
// While one lives on this thread, the compiler puts a pause point (Op::pausePoint) before every statement
// it translates, where the tree's checkpoint comes: the bodies of a debug run.
class CompilingForPauses {
public:
    explicit CompilingForPauses(bool pausable);
    ~CompilingForPauses();
    CompilingForPauses(const CompilingForPauses&) = delete;
    CompilingForPauses& operator=(const CompilingForPauses&) = delete;

private:
    bool before;
};

// The name of an instruction, for tests and diagnostics.
const char* opName(Op op);
// A chunk's instructions, one a line: position, name, registers, target, flags by name, line and the
// node's type. A node that does not fit its op's row is listed as such.
std::string disassemble(const Chunk& chunk);
// Just the instructions' names, separated by spaces: what the tests compare.
std::string opNames(const Chunk& chunk);
// Every chunk the bytecode would make of a parsed file: its main file's top level, then each Sub,
// Function and method body, each under a heading; bodies that stay on the tree are named as such.
std::string disassembleProgram(const StmtList& program);

// The bytes to skip from `registers` so that the first `firstBytes` of a frame there share no page
// offset (the low twelve address bits) with the `codeBytes` of instructions at `code`: 0 where they share
// none already, or where no place in a page keeps them apart. The processor compares a load with the
// stores before it by those bits alone, and takes a load of the next instruction from the offset of a
// register just stored as waiting on that store: a loop a third slower, by where two allocations fell.
constexpr std::size_t bytesKeepingRegistersApart(std::uintptr_t registers, std::uintptr_t code,
                                                 std::size_t codeBytes, std::size_t firstBytes) {
    constexpr std::uintptr_t page = 4096;
    if (firstBytes == 0 || codeBytes + firstBytes > page) return 0;
    // Where the registers begin, counted up from the code's first offset within a page.
    const std::uintptr_t fromCode = (registers + page - code % page) % page;
    if (fromCode >= codeBytes && fromCode + firstBytes <= page) return 0;
    return (codeBytes + page - fromCode) % page;
}

// The same where the loop also loads `words` (8 bytes each, null for none) before every statement: a
// debug run's test of the debugger's pause word. A register stored just before such a load, at the word's
// page offset, made that debug run a fifth slower by where the debugger's allocation fell. The frame moves
// past a word it would share an offset with where it then still keeps apart from the code; else the code
// alone decides.
constexpr std::size_t bytesKeepingRegistersApart(std::uintptr_t registers, std::uintptr_t code,
                                                 std::size_t codeBytes, std::size_t firstBytes,
                                                 const std::uintptr_t (&words)[2]) {
    constexpr std::uintptr_t page = 4096;
    constexpr std::uintptr_t wordBytes = 8;
    const std::size_t apartFromCode = bytesKeepingRegistersApart(registers, code, codeBytes, firstBytes);
    std::size_t skip = apartFromCode;
    // Each pass moves the frame past one word it meets; two words, so three passes settle it or fail.
    for (int pass = 0; pass < 3; ++pass) {
        const std::uintptr_t start = registers + skip;
        bool met = false;
        for (const std::uintptr_t word : words) {
            if (word == 0) continue;
            // The word's offset counted up from the frame's first within a page.
            const std::uintptr_t fromFrame = (word + page - start % page) % page;
            if (fromFrame < firstBytes || fromFrame + wordBytes > page) {
                skip += (fromFrame + wordBytes) % page;
                met = true;
                break;
            }
        }
        if (!met) {
            if (skip == apartFromCode) return skip;
            const std::uintptr_t fromCode = (registers + skip + page - code % page) % page;
            const bool apart =
                codeBytes + firstBytes > page || (fromCode >= codeBytes && fromCode + firstBytes <= page);
            return apart && skip < page ? skip : apartFromCode;
        }
    }
    return apartFromCode;
}

} // namespace tolvarine::bytecode
