#pragma once
// Names resolved ahead of time: a pass over a parsed file that tells each variable read and assignment
// where its binding lives, so that the interpreter goes straight to that scope instead of searching every
// scope by name. The same pass picks the nodes' compiled forms (EvaluationForms.h).
//
// Scopes are still the storage (the debugger lists them, Import and modules add to them); what the pass
// fixes is which scope to look in. Each resolved node keeps in its cache word:
//   - top:    the running body's own scope (a call's scope, or the scope its file's top level runs in);
//   - local:  how many scopes to pass on the way out (loop and Catch scopes that cannot bind the name);
//   - global: the global scope (a Sub or Function name that no scope of the body declares);
// and a position hint in that scope (for Me, Self and the parameters of a call's own scope, the position
// the call binds them at). A hint is checked by comparing the name at that position (one
// compare); on a mismatch the interpreter looks the name up in that scope, remembers the new position and,
// when the scope does not bind it (yet), goes on outward by name. What the rules leave unknowable before
// run time falls back to the search by name: a scope where an Import runs may bind any name, a method's
// names that its own body does not declare may be its caller's (a method value called through another
// name runs in its caller's scope), and once a method has bound names in a scope it did not make, the
// whole run searches by name (Interpreter::namesLeaked).

#include "language/syntax/SyntaxTree.h"

#include <cstdint>

namespace tolvarine {

namespace resolution {
constexpr std::uintptr_t kResolved = std::uintptr_t(1) << 63;
constexpr std::uintptr_t kGlobal = std::uintptr_t(1) << 62;
// The scope its body's run made: a call's own scope, or the scope a file's top level runs in.
constexpr std::uintptr_t kTop = std::uintptr_t(1) << 61;
constexpr unsigned kHopsShift = 32;
constexpr std::uintptr_t kHopsMask = 0xFFFF;
constexpr std::uintptr_t kPositionMask = 0xFFFFFFFFu;

inline bool isResolved(std::uintptr_t cache) { return (cache & kResolved) != 0; }
inline bool isGlobal(std::uintptr_t cache) { return (cache & kGlobal) != 0; }
inline bool isTop(std::uintptr_t cache) { return (cache & kTop) != 0; }
inline unsigned hops(std::uintptr_t cache) { return unsigned((cache >> kHopsShift) & kHopsMask); }
inline std::uint32_t position(std::uintptr_t cache) { return std::uint32_t(cache & kPositionMask); }
inline std::uintptr_t withPosition(std::uintptr_t cache, std::size_t position) {
    return (cache & ~kPositionMask) | (std::uintptr_t(position) & kPositionMask);
}
} // namespace resolution

// Resolves the names of every Sub, Function and method body of a parsed file (nested ones included).
// Runs once, before the file's first statement; a file it never saw simply runs with names found by name.
void resolveNames(const StmtList& program);
// Resolves one Sub's, Function's or method's body (and the bodies declared in it) on its own: a body
// whose parse was deferred (RoutineBody), which resolveNames passes over.
void resolveRoutineNames(const std::vector<Parameter>& params, const StmtList& body, bool method);

} // namespace tolvarine
