// The errors of a run and the signals that unwind through calls: how each is made and the text it shows.
#include "language/values/Value.h"

#include <string>

namespace tolvarine {

namespace {
// Made on first use, once for all threads, then copied into each new error.
Symbol blankName() {
    static const Symbol blank;
    return blank;
}
} // namespace

// Takes only what all kinds share. The index, count and thrown value are filled in afterwards by
// the factories whose kinds use them, and the file name stays blank until setOrigin.
TolvarineError::TolvarineError(Kind kind, std::string message, std::int64_t line)
    : kind_(kind), message_(std::move(message)), line_(line), originFile_(blankName()) {}

TolvarineError TolvarineError::runtimeError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::runtimeError, std::move(message), line);
}
TolvarineError TolvarineError::typeError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::typeError, std::move(message), line);
}
TolvarineError TolvarineError::undefinedVariable(std::string name, std::int64_t line) {
    return TolvarineError(Kind::undefinedVariable, std::move(name), line);
}
TolvarineError TolvarineError::undefinedFunction(std::string name, std::int64_t line) {
    return TolvarineError(Kind::undefinedFunction, std::move(name), line);
}
TolvarineError TolvarineError::argumentError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::argumentError, std::move(message), line);
}
TolvarineError TolvarineError::divisionByZero(std::int64_t line) {
    return TolvarineError(Kind::divisionByZero, {}, line);
}
TolvarineError TolvarineError::indexOutOfBounds(std::int64_t index, std::int64_t count, std::int64_t line) {
    TolvarineError e(Kind::indexOutOfBounds, {}, line);
    e.index_ = index;
    e.count_ = count;
    return e;
}
TolvarineError TolvarineError::propertyError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::propertyError, std::move(message), line);
}
TolvarineError TolvarineError::parseError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::parseError, std::move(message), line);
}
// No line is taken; the 0 stored in its place is not shown, as the text for this kind leaves the
// line out.
TolvarineError TolvarineError::fileError(std::string message) {
    return TolvarineError(Kind::fileError, std::move(message), 0);
}
// The thrown value is kept whole rather than turned into text, so its description is made only
// when errorDescription needs it.
TolvarineError TolvarineError::throwError(TolvarineValue value, std::int64_t line) {
    TolvarineError e(Kind::throwError, {}, line);
    e.value_ = std::move(value);
    return e;
}
// Signals travel as the same type as errors, so code that catches one must tell them apart by kind
// or with isSignal().
TolvarineError TolvarineError::breakSignal() {
    return TolvarineError(Kind::breakSignal, {}, 0);
}
TolvarineError TolvarineError::continueSignal() {
    return TolvarineError(Kind::continueSignal, {}, 0);
}
TolvarineError TolvarineError::debugStopSignal() {
    return TolvarineError(Kind::debugStopSignal, {}, 0);
}
// Turns a loop signal into an ordinary runtime error that carries a line, so isSignal() is false
// for the result. Every kind but breakSignal gets the 'Continue' text, so the call fits only the
// two loop signals.
TolvarineError TolvarineError::outsideLoop(Kind signal, std::int64_t line) {
    if (signal == Kind::breakSignal)
        return runtimeError(
            "'Break' can only be used inside a loop (For, While, Do). Use 'Stop' for debugger breakpoints.",
            line);
    return runtimeError("'Continue' can only be used inside a loop (For, While, Do).", line);
}

// A new kind that unwinds without being an error has to be added here, or it will count as an
// error.
bool TolvarineError::isSignal() const {
    return kind_ == Kind::breakSignal || kind_ == Kind::continueSignal || kind_ == Kind::debugStopSignal;
}

std::string TolvarineError::errorDescription() const {
    std::string n = std::to_string(line_);
    // Without a default case, compilers that check switches over enums can point out a kind that
    // has no text here.
    switch (kind_) {
    case Kind::runtimeError:
        return "Runtime Error (line " + n + "): " + message_;
    case Kind::typeError:
        return "Type Error (line " + n + "): " + message_;
    case Kind::undefinedVariable:
        return "Undefined variable '" + message_ + "' (line " + n + ")";
    case Kind::undefinedFunction:
        return "Undefined function '" + message_ + "' (line " + n + ")";
    case Kind::argumentError:
        return "Argument Error (line " + n + "): " + message_;
    case Kind::divisionByZero:
        return "Division by zero (line " + n + ")";
    case Kind::indexOutOfBounds:
        return "Index " + std::to_string(index_) + " out of bounds (count: " + std::to_string(count_) +
               ") (line " + n + ")";
    case Kind::propertyError:
        return "Property Error (line " + n + "): " + message_;
    case Kind::parseError:
        return "Parse Error (line " + n + "): " + message_;
    case Kind::fileError:
        return "File Error: " + message_;
    case Kind::throwError:
        return "Error (line " + n + "): " + value_.description();
    // The signals have no text of their own; these name the statement when one escapes a whole run.
    case Kind::breakSignal:
        return "'Break' used outside of a loop";
    case Kind::continueSignal:
        return "'Continue' used outside of a loop";
    case Kind::debugStopSignal:
        return "Stopped";
    }
    // Reached only if the kind is none of those listed, since every case returns.
    return message_;
}

const char* TolvarineError::what() const noexcept {
    try {
        // The text is stored in the error itself so that the returned pointer outlives this call;
        // the next call to what() replaces it.
        whatText_ = errorDescription();
    } catch (...) {
        // Building the text allocates and may throw, and an exception leaving a noexcept function
        // ends the process. A literal needs no allocation.
        return "Tolvarine error";
    }
    return whatText_.c_str();
}

// The flag is what tells a file name set here from the blank one of construction; a later call
// replaces the earlier name.
void TolvarineError::setOrigin(Symbol fileName) {
    hasOrigin_ = true;
    originFile_ = fileName;
}

} // namespace tolvarine
