#pragma once
// The register machine of one run (Bytecode.h): the state its bodies share while they run (the innermost
// body in registers, the transfer slot of a Return, the scopes a body set aside) and the calls it makes
// between its own bodies. The interpreter owns one and reaches it through run, runFromTree and the few
// questions the tree asks of a running body (Me in a register, the registers spilled into a scope, the
// body's own scope made current). Its members are defined in language/machine/: its loop in
// BytecodeMachine.cpp; entering and leaving a call's frame in BytecodeCall.h (inline) and
// BytecodeFrames.cpp (its cold half, and the calls that leave the loop, which make the tree's part
// through the functions of language/tree/InterpreterCalls.h).

#include "language/syntax/Completion.h"
#include "language/syntax/SyntaxTree.h"
#include "language/values/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvarine {
class Environment;
class Interpreter;
} // namespace tolvarine

namespace tolvarine::detail {
struct UserRoutine;
} // namespace tolvarine::detail

namespace tolvarine::bytecode {

struct Chunk;
struct Instruction;
struct Frame;
struct LoopVariable;

class Machine {
public:
    explicit Machine(Interpreter& in);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- What the interpreter asks of the machine -----------------------------------------------------
    // Runs a body's bytecode in the current scope; completes as the tree's executeBlock would. A body with
    // its variables in registers takes its parameters from `arguments` (moved), or else from the current
    // scope, the call's frame; a method's Me from `self`, always an object.
    Completion run(const Chunk& chunk, TolvarineValue* arguments = nullptr,
                   const TolvarineValue* self = nullptr);
    // run where the tree takes the completion: a Return's value left in the interpreter's returnedValue,
    // as the tree's Return leaves it.
    Completion runFromTree(const Chunk& chunk, TolvarineValue* arguments = nullptr,
                           const TolvarineValue* self = nullptr);
    // Me where the running body is a method keeping it in a register; else nullptr.
    const TolvarineValue* meInRegisters() const;
    // Moves the register variables of the body whose scope is current into that scope, for code about
    // to read and bind names there (a method value called apart from its object).
    void spillRegisters();
    Interpreter& owner() const { return interpreter; }
    // The calls this machine entered between its own bodies report nothing to the debugger as they
    // begin and end, while nothing needs their frames. When something comes to (a run turned to the
    // tree): every call in progress written into the debugger's stack where the tree would have pushed
    // it, and from here on each call entered or left reported as the tree's calls report theirs.
    void reportEnteredFrames();

    // ---- The state the machine's files share ----------------------------------------------------------
    // The innermost running body with its variables in registers, or nullptr: the top frame of the frame
    // stack that has registers (bodies keeping their names in scopes lie between), found as it is asked,
    // so that a call into registers keeps nothing up for it: in one step, as each frame without
    // registers notes how far down the one below it lies as it is pushed (Frame::registersBelow).
    Frame* registerFrame() const;
    // Makes the running body's frame current where the body runs with it aside (Chunk::frameless), for
    // code about to read or bind names or run in the current scope (the machine's own ways to the tree):
    // the next frame of the frame stack, which such a call does not take as it enters; the call's exit
    // gives it back (giveOwnScopeBack, from leaveCall).
    void takeOwnScope();
    // The value of a Return the bytecode ran, on its way to whatever ran the body: the machine's call
    // takes it straight into its register, the tree's ways in (runFromTree) into returnedValue. Bits
    // alone, counting nothing of their own, so neither side tests what the other left: it holds a value
    // only from the Return to its taker, with nothing between the two that may fail.
    alignas(TolvarineValue) unsigned char returnedBits[sizeof(TolvarineValue)] = {};
    // What a body that took its frame (takeOwnScope) set aside, innermost last: the caller's current
    // scope (its count held here), frame scope and loop count, the depth of the frame taken, and the
    // call that took it.
    struct SetAsideScope {
        Environment* scope;
        Environment* frameScope;
        std::int64_t callLoopDepth;
        std::size_t used;
        const Frame* taker;
    };
    std::vector<SetAsideScope> scopesSetAside;
    // The call from the bytecode running outside the machine's loop (callNamed, callMemberFromRegisters)
    // whose loops hold Vars in registers (Chunk::loopVariables): those Vars, the calling body's registers
    // and the scope current at the call. A method value called apart in that scope moves the Vars there
    // first (spillRegisters). Each such call notes itself and puts back the one it found.
    struct LoopCall {
        const std::vector<LoopVariable>* variables = nullptr;
        TolvarineValue* registers = nullptr;
        Environment* scope = nullptr;
    };
    LoopCall loopCall;
    // The call of a loop holding the file's variables in registers (kAroundHeld) running outside the
    // machine's loop: the main file's body (nullptr while none runs), its registers and the call's
    // position. Program code entered from native code while it runs (a library function's callback)
    // first stores those variables to their scope (storeHeldForCall); the call reads them back as it
    // ends. Only the main file's loops hold its variables, and program code never runs the main file's
    // body, so one such call runs at a time.
    struct HeldCall {
        const Chunk* chunk = nullptr;
        TolvarineValue* registers = nullptr;
        const Instruction* call = nullptr;
        bool stored = false;
    };
    HeldCall heldCall;
    // What entering program code from native code does first (Internals::enteringFromNative).
    void storeHeldForCall();
    // The noted call's end, however it ends: the variables read back where they were stored, and the
    // note taken away. A call that `completed` wrote its result to its register a, which may be a held
    // variable's (the assignment's store made by the call): that one stays as the call left it.
    void settleHeldCall(bool completed);
    // ---- The call depth. A call the loop enters counts in it with nothing counted: the calls entered lie
    // above each level's first frame on the frame stack (a level: one run of the loop, innermost last),
    // and the depth a level began at bounds its calls (Machine::run).
    // The innermost level's first frame; nullptr while no loop runs.
    const Frame* levelFirst = nullptr;
    // The calls the loops of the levels below the innermost entered.
    std::int64_t callsBelow = 0;
    // The calls every level's loop entered and has not left.
    std::int64_t enteredCalls() const;
    // Set by reportEnteredFrames: the loop reports the calls it enters and leaves.
    bool reportsFrames = false;
    // Whether a call's exit has more to do than its common case: frames to report, or a scope set aside.
    // The one fact a call's exit reads of either (noteExitsApart keeps it).
    bool exitsApart = false;
    void noteExitsApart();

    // ---- Calls from the bytecode ----------------------------------------------------------------------
    // The calls of the bytecode (Bytecode.h's callName and callMember `i` over the registers `r`): the
    // arguments in registers b .. b + c - 1 move into the callee, which leaves each with a kind that counts
    // nothing (a number, a Boolean or Nil, over bits nothing reads: takeArgument), and the result
    // goes to register a, as the tree's calls make them. A Function whose body keeps its variables in
    // registers takes the arguments straight into them; a user method of an object held in a variable,
    // Me or Self runs in a frame of its own without the general member path. `callee` is the value the
    // name read after the arguments; it is copied before anything runs and held while the call does.
    // Whole calls here, so that the machine's own helper leaves no frame on the stack of a recursion.
    void callNamed(const Instruction& i, TolvarineValue* r, const TolvarineValue& callee);
    // `held`: the receiver where it is the body's own variable in a register, else nullptr.
    void callMemberFromRegisters(const Instruction& i, TolvarineValue* r, const TolvarineValue* held);
    // A call of a loop holding the file's variables (kAroundHeld) that leaves callLibrary: with those
    // variables in their scope while it runs. (callLibrary's own call on an object notes itself in
    // heldCall, so that they go there only if the call runs program code.)
    void callMemberAroundHeld(const Chunk& chunk, const Instruction& i, TolvarineValue* r);
    // callLibrary's call on an object the machine found: true once made, false (nothing done) where the
    // object's member is no library function. (A built-in method of any other value goes to its row at
    // once: detail::callBuiltinMethodOnTree.)
    bool callLibraryFromRegisters(const Instruction& i, TolvarineValue* r, const TolvarineValue& receiver);
    // The call by name of instruction `i` (on i.c arguments) that the machine makes itself, running the
    // callee's body in its own loop (no native frame between the two bodies' frames): in a plain run, a
    // Function or Sub whose body keeps its variables in registers. Enters the call (counted against the depth
    // limit, its frame current, the callee held) and gives the callee's bytecode, or nullptr, having changed
    // nothing, when the call goes through callNamed. leaveCall gives back what enterCall changed. `caller` is
    // the address of the caller's native frame; `site` is the call's node, which keeps the serial of the
    // callee it last entered, as the call's record keeps its body (Chunk::CallRecord).
    // `in` is the interpreter this machine serves, passed by the loop, which holds it in a machine register
    // (read again through the machine it would cost a load after every store).
    const Chunk* enterCall(Interpreter& in, Frame& call, const TolvarineValue& callee, const CallExpr& site,
                           const Instruction& i, char* caller, const Frame* depthEnd);
    // What enterCall does not find in place checked (a Function or Sub taking i.c arguments) and made
    // ready (the body compiled, the depth checked, the frame made), then the call taken again.
    const Chunk* prepareCall(Frame& call, const TolvarineValue& callee, const CallExpr& site,
                             const Instruction& i, char* caller);
    // The same for the member call of instruction `i` on a variable, Me or Self, its arguments in
    // registers from `r`: a user method whose body has bytecode, in a plain run. Its frame binds Me, Self
    // and the parameters (the arguments moved in); leaveCall gives back what it changed. `receiver`: the
    // receiver's storage where the machine found it, else nullptr (read by name). Inline in the machine's
    // loop, where a method call's every level passes; every entry it does not find in place goes to
    // enterMethodCallApart.
    const Chunk* enterMethodCall(Interpreter& in, Frame& call, const Instruction& i, TolvarineValue* r,
                                 const TolvarineValue* receiver, char* caller, const Frame* depthEnd);
    [[gnu::noinline, gnu::cold]] const Chunk* enterMethodCallApart(Frame& call, const Instruction& i,
                                                                   TolvarineValue* r,
                                                                   const TolvarineValue* receiver,
                                                                   char* caller);
    // What both entries change once nothing can fail any more: the callee held, call frame `used` (made
    // ready) current (the call takes no entry on the call stack: see leaveCallFailing); `frameless` for a
    // body that runs with its frame aside (Chunk::frameless), which leaves the caller's scope current.
    void enterFrame(Interpreter& in, Frame& call, const TolvarineCallable& callable,
                    const detail::UserRoutine& routine, std::size_t used, char* caller, bool frameless);
    // `caller`: the calling body's bytecode, whose file and parsed file the exit makes current again.
    // `mayHaveSetAside`: exitsApart as read on the way out.
    void leaveCall(Interpreter& in, Frame& call, const Chunk& caller, bool mayHaveSetAside = true);
    // `failure` is the error leaving the call (noted where it happened), a foreign exception's when null.
    void leaveCallFailing(Frame& call, const Chunk& caller, TolvarineError* failure);
    // The frame of depth `used` given back as a call's exit takes it from the current scope.
    void giveFrameBack(Environment* frame, std::size_t used);
    void giveOwnScopeBack(const Frame& call);

private:
    Interpreter& interpreter;
    // The frame stack: a Frame for each body running in the loop, innermost last (BytecodeMachine.cpp).
    struct Frames;
    std::unique_ptr<Frames> frames;
};

} // namespace tolvarine::bytecode
