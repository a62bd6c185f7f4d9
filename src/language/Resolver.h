#pragma once
// Names resolved ahead of time: a pass over a parsed file that tells each variable read and assignment
// inside a Sub, Function or method body where its binding lives, so that the interpreter goes straight
// to that scope instead of searching every scope by name.
//
// Scopes are still the storage (the debugger lists them, Import and modules add to them); what the pass
// fixes is which scope to look in. Each resolved node keeps in its cache word:
//   - local:  how many scopes to pass on the way out (loop and Catch scopes that cannot bind the name)
//             and a position hint in the scope reached;
//   - global: a position hint in the global scope (the name is bound by no scope of its own function).
// A hint is checked by comparing the name at that position (one compare); on a mismatch the interpreter
// looks the name up from the scope reached and remembers the new position. A name is left unresolved
// (found by name, as before) wherever the rules make its scope unknowable: top-level code (it may run
// in the scope of an Import inside a function), a body that contains an Import, and the names of a
// method that its own body does not bind (a method value called through another name runs in its
// caller's scope).

#include "language/SyntaxTree.h"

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

} // namespace tolvarine
