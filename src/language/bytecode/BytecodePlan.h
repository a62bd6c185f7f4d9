#pragma once
// Where a body's variables live while its bytecode runs (BytecodeCompiler.cpp writes the instructions
// from it): which of a Sub's, Function's or method's own variables take registers and which of the main
// file's variables take slots of the file's scope, found before any instruction is written; then, kept
// up to date by the compiler as it goes through the body, the loop scopes around the statement being
// compiled (whose For counters may stay in registers), the file variables a loop holds in registers and
// the file variables whose Var already ran. Its queries say where a name is found and whether a subtree
// left to the tree would reach one of those variables by name.

#include "language/syntax/SyntaxTree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tolvarine::bytecode {

// A For or For Each scope around the statement being compiled: the variable it binds first (its counter
// or item) and every name its body could bind in it or in a scope of its own; `open` when the body may
// bind names the compiler cannot list (an Import).
struct LoopScope {
    Symbol first;
    std::vector<Symbol> bound;
    bool open = false;
    // A For loop's counter register (a For Each loop's item register), which an operand may read in
    // place of the scope's binding while nothing in the body assigns the counter; else -1.
    int counterRegister = -1;
    // A For Each loop's: its register holds the item, a value of any kind.
    bool item = false;
};

struct BytecodePlan {
    // The most variables a body keeps in registers, or a file in its scope's slots.
    static constexpr std::size_t kMaxLocals = 4096;

    // The body's own variables live in registers (a Sub's, Function's or method's body), or the main
    // file's Vars in the file scope's slots (fileLevel). Neither: every name is found as the tree finds it.
    bool registers = false;
    bool fileLevel = false;
    // A body's own variables, each in the register of its position: its parameters first, then the
    // names its Var statements bind outside any loop (Chunk::localNames).
    std::vector<Symbol> localNames;
    std::unordered_map<Symbol, std::uint16_t> locals;
    std::uint32_t parameterCount = 0;
    // The main file's Vars that no scope of a loop binds too, each with its slot (Chunk::globalNames).
    std::vector<Symbol> globalNames;
    std::unordered_map<Symbol, std::uint16_t> globals;

    // Kept by the compiler as it goes: the loop scopes around the statement being compiled, innermost
    // last; the file's variables in registers while the loop being compiled runs; the file's variables
    // and the body's own whose Var is a statement of the file's or body's own list compiled already
    // (every statement compiled from then on runs after that Var ran, so reading the variable cannot
    // fail).
    std::vector<LoopScope> scopes;
    std::unordered_map<Symbol, std::uint16_t> held;
    std::vector<Symbol> settled;
    // The Vars of the loops being compiled that live in registers rather than in their loop's scope
    // (loopVariables), each with its register, while their loop's body is compiled; those of them read
    // where their register may hold nothing yet (unsettled), whose reads may fail.
    std::unordered_map<Symbol, std::uint16_t> scoped;
    std::vector<Symbol> unsettledScoped;

    void openScope(Symbol first, const StmtList& body);
    void closeScope() { scopes.pop_back(); }

    // The body's own variable a name is, in its register (before the resolver's placing of the node is
    // checked), or -1.
    int localOf(Symbol name) const {
        if (!registers) return -1;
        const auto found = locals.find(name);
        return found == locals.end() ? -1 : found->second;
    }
    // The main file's variable a name node reads or writes, or -1.
    int globalOf(Symbol name) const {
        if (!fileLevel) return -1;
        const auto found = globals.find(name);
        return found == globals.end() ? -1 : found->second;
    }
    // The register a file variable lives in while its loop runs, or a loop's Var in a register, or -1.
    int heldOf(Symbol name) const {
        if (!held.empty()) {
            const auto found = held.find(name);
            if (found != held.end()) return found->second;
        }
        if (scoped.empty()) return -1;
        const auto found = scoped.find(name);
        return found == scoped.end() ? -1 : found->second;
    }
    // The loop scope whose counter or item a name node reads, as hops from the innermost, or -1: the
    // nearest scope naming it is that loop's, and no body between binds the name.
    int counterOf(Symbol name) const;
    // The register of the For counter a name reads, where it may be read there; else -1.
    int counterRegister(Symbol name) const {
        const int hops = counterOf(name);
        return hops < 0 ? -1 : scopes[scopes.size() - 1 - std::size_t(hops)].counterRegister;
    }
    bool settledVariable(Symbol name) const;
    // A name always bound where the statement runs: a parameter, a For counter read in its register, a
    // held file variable, or a main file variable or the body's own whose Var already ran.
    bool alwaysBound(Symbol name) const;

    // Whether the subtree names one of the body's register variables (conservatively: deeper subtrees
    // count as naming one).
    bool names(const Expression& e) const;
    bool names(const Statement& s) const;
    // Whether a subtree reads a variable the bytecode keeps or finds itself (a register, a For counter's
    // register or a file slot): the tree's numeric forms would read it by name, the bytecode reads it
    // directly.
    bool reads(const Expression& e) const;
    // Whether anything in a loop's body may assign `name` (conservatively).
    bool assigns(const StmtList& body, Symbol name) const;
    // The same, or change its value in place: store an element or member through it, or read or call one
    // of its members (a container's may write back), conservatively.
    bool changes(const StmtList& body, Symbol name) const;
    // Whether a subtree names one of the loops' Vars in registers (scoped).
    bool namesScoped(const Expression& e) const;
};

// The Vars of a For or For Each body (`first`: its counter or item) that may live in registers while the
// loop runs: each bound by one Var of the body's own scope (in the body or in an If, Select, While or Do
// inside it) that nothing else in the body binds, and named nowhere in the body before that Var: only by
// the statements after it in its own list and, where that list is an If's, Select's, While's or Do's, by
// the statements after that statement. A read in its own list follows the Var's run in the same pass; a
// read after the statement holding it finds what the Var last wrote in the loop, as the tree's loop scope
// keeps it from pass to pass, or a register holding nothing, which sends the read by name around the
// loop as the tree finds it (those Vars go into `unsettled`: their reads may fail). Nothing before the
// Var can see an earlier pass's value or the name around the loop. None where the body declares a Sub,
// Function or Class (which would capture the loop's scope) or may Import. Whether nothing else reaches
// them by name is the compiler's to check on the instructions it wrote.
std::vector<Symbol> loopVariables(const StmtList& body, Symbol first,
                                  std::vector<Symbol>* unsettled = nullptr);

// A Sub's, Function's or method's body with its parameters and the names its Vars bind outside loops in
// registers; nothing where something would reach them by name the plan cannot place (an Import, a
// declaration inside the body, an inner scope binding one of their names).
std::optional<BytecodePlan> planRegisters(const std::vector<Parameter>& parameters, const StmtList& body);
// The main file's top level with its Vars in the file scope's slots; nothing where an Import may bind or
// rebind names the plan does not see.
std::optional<BytecodePlan> planMainFile(const StmtList& program);

} // namespace tolvarine::bytecode
