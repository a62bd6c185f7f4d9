#pragma once
// Running a user function on another thread. Syntax nodes keep caches of the interpreter that runs them
// and reference counts are not atomic, so no tree or value of a run may be used by a second thread.
// Instead the run thread takes from the function value only plain data (the text of the file that
// declares it, its name and line), and the other thread parses its own copy of that text and calls its
// own copy of the function in an interpreter of its own.

#include "language/values/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvarine {

class Interpreter;

struct DetachedFunction {
    std::shared_ptr<const std::string> source; // the declaring file's text, never changed
    std::string name;
    std::int64_t line = 0;
    // The engine of the run it came from.
    bool bytecode = false;
};

// On the run thread: the plain data of `callee` when it is a Sub or Function declared in a file of the
// run, at its top level or nested in a block or another Sub; nullopt for anything else (a built-in, a
// method of a class, which needs its object).
std::optional<DetachedFunction> detachFunction(Interpreter& in, const TolvarineValue& callee);

// On any thread: parses the text, finds the declaration and calls it with no arguments in a fresh
// interpreter (empty globals, output discarded, no input, no debugger) that polls `stop`. `useResult`
// sees the result while that interpreter still exists. Throws the call's TolvarineError (a stop as the
// debug stop signal).
void runDetached(const DetachedFunction& function, std::shared_ptr<std::atomic<bool>> stop,
                 const std::function<void(const TolvarineValue&)>& useResult);

} // namespace tolvarine
