#pragma once
// User routines and their calls (InterpreterCalls.cpp): the argument buffer of a call, what a declared Sub,
// Function or method captured, and the function values of declarations, classes and instances.

#include "language/bytecode/Bytecode.h"
#include "language/syntax/Completion.h"

#include <memory>
#include <new>
#include <vector>

namespace tolvarine {
class Environment;
class Interpreter;
} // namespace tolvarine

namespace tolvarine::detail {

// Evaluated arguments of one call; a few live on the stack (made only as they are pushed), more spill to
// the heap.
class ArgumentBuffer {
public:
    ArgumentBuffer() = default;
    ~ArgumentBuffer() {
        for (std::size_t i = 0; i < inlineCount; ++i)
            inlineItem(i).~TolvarineValue();
    }
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

    void push(TolvarineValue value) {
        if (inlineCount < kInline && overflow.empty()) {
            new (&inlineStorage[inlineCount * sizeof(TolvarineValue)]) TolvarineValue(std::move(value));
            ++inlineCount;
            return;
        }
        if (overflow.empty()) {
            overflow.reserve(kInline * 2);
            for (std::size_t i = 0; i < inlineCount; ++i)
                overflow.push_back(std::move(inlineItem(i)));
        }
        overflow.push_back(std::move(value));
    }
    // The values' own storage, for a callee that takes them over (they are left moved from).
    TolvarineValue* ownedValues() {
        if (!overflow.empty()) return overflow.data();
        return inlineCount ? &inlineItem(0) : nullptr;
    }
    void reserve(std::size_t n) {
        if (n > kInline) overflow.reserve(n);
    }
    Arguments view() const {
        if (!overflow.empty()) return Arguments(overflow.data(), overflow.size());
        return Arguments(std::launder(reinterpret_cast<const TolvarineValue*>(inlineStorage)), inlineCount);
    }

private:
    static constexpr std::size_t kInline = 4;
    TolvarineValue& inlineItem(std::size_t i) {
        return *std::launder(reinterpret_cast<TolvarineValue*>(&inlineStorage[i * sizeof(TolvarineValue)]));
    }

    alignas(TolvarineValue) unsigned char inlineStorage[kInline * sizeof(TolvarineValue)];
    std::size_t inlineCount = 0; // values made in inlineStorage (moved-from ones included)
    std::vector<TolvarineValue> overflow;
};

// A declared Sub, Function or method: what its callable captured when it was made.
struct UserRoutine {
    Symbol name; // the declared name, or Class.Method for methods
    const std::vector<Parameter>* params = nullptr;
    const RoutineBody* body = nullptr; // read at the first call (a deferred body is parsed then)
    std::int64_t line = 0;
    Symbol fileName;
    std::shared_ptr<const StmtList> program; // keeps the declaring file's tree alive
    // No two parameters share a name (Me and Self are keywords, never parameters), so each binds a name
    // that a fresh call scope does not have yet.
    bool distinctParameters = false;
    // A Sub or Function: its body runs in a frame of its own under the globals (a method runs in the
    // scope its caller made, which may be the caller's own).
    bool ownFrame = false;
    // The body's bytecode, compiled at its first call in a run that uses bytecode; none when the body
    // gains nothing from it (it then walks the tree).
    mutable std::unique_ptr<bytecode::Chunk> compiled;
    mutable bool compileTried = false;
    // The compiled body where it keeps its variables in registers (the machine enters it itself), else
    // nullptr: what a call from the bytecode tests first.
    mutable const bytecode::Chunk* registerBody = nullptr;
};

// Whether no two of the parameters share a name (then each binds a name a fresh call scope lacks, and
// the body's bytecode may keep them in registers).
bool distinctParameters(const std::vector<Parameter>& params);

// The body of a user function's value (a named type, so that detachFunction can read its routine).
struct UserFunctionBody {
    std::shared_ptr<const UserRoutine> routine;
    TolvarineValue operator()(Arguments args, Interpreter& interpreter) const;
};

// Function values for declarations: Sub and Function (own scope under the globals, default values), and
// methods and initializers (run in the scope their caller opened; missing arguments are Nil).
TolvarineValue makeFunctionValue(Interpreter& in, const std::string& name, Symbol symbol,
                                 const std::vector<Parameter>& params, const RoutineBody& body,
                                 std::int64_t line);
CallableRef makeMethodCallable(Interpreter& in, const std::string& ownName, const std::string& qualifiedName,
                               const std::vector<Parameter>& params, const RoutineBody& body, std::int64_t line);
// The callable bound to a class name: makes an instance and runs its initializer.
TolvarineValue makeClassValue(std::shared_ptr<const ClassDefinition> definition);

// A new instance of a class, with copies of its property and method maps.
InstanceRef instantiate(const std::shared_ptr<const ClassDefinition>& definition,
                        const std::string& className);
// Runs an initializer or method with Me and Self bound to `self` in a new scope under the globals (a body
// keeping its variables in registers takes Me and the arguments there, and its scope stays empty).
TolvarineValue runWithSelf(Interpreter& in, const TolvarineValue& self, const TolvarineCallable& method,
                           Arguments args);

// The result of a completed body: the returned value, Nil, or a Break or Continue thrown out of the call.
TolvarineValue completionResult(Interpreter& in, Completion completion);

// What the bytecode machine's calls need of the tree (language/machine/BytecodeFrames.cpp), over the
// registers `r` of the calling body and its call instruction `i` (arguments in b .. b + c - 1, moved into
// the callee and left Nil; the result into a).
// Me, Self and the parameters bound in a method call's frame, the arguments moved in. Apart, so that the
// temporaries of the bindings leave the stack before the body runs.
[[gnu::noinline]] void bindMethodFrame(Environment& frame, const TolvarineValue& receiver,
                                       const UserRoutine& routine, TolvarineValue* arguments);
// The user method of an object `receiver` (may be null) that a call of `m` with `count` arguments runs
// straight, or nullptr: the member found where the site last found it, or looked for.
const TolvarineCallable* methodCalledStraight(const MemberAccessExpr& m, const TolvarineValue* receiver,
                                              std::size_t count);
// A call by name of `callee` that the machine does not run in its loop, made the tree's way.
void callNamedOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                     const TolvarineValue& callee);
// A member call the machine does not run in its loop, made the tree's way. `held`: the receiver where it
// is the calling body's own variable in a register, else nullptr.
void callMemberOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                      const TolvarineValue* held);
// The member call `i` on `receiver` where its member is a library function of an object (a module's) or
// a built-in method of a text, number or Boolean, called as the tree's member call calls it, with the same
// errors and the same debugger frame; false, with nothing done, for any other member and where the count
// of arguments is not the member's (the general call then says so). One function for each kind of
// receiver: an object's library function, which may call back into the program, and a built-in method of
// any other value, which runs none of the program's code.
bool callObjectMethodOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                            const TolvarineValue& receiver);
bool callBuiltinMethodOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                             const TolvarineValue& receiver);

} // namespace tolvarine::detail
