// The members of integers, doubles and Booleans: conversions, rounding and clamping. Arguments that do not
// read as numbers leave the receiver unchanged; nothing here raises an error of its own.
#include "language/tree/BuiltinMembers.h"
#include "language/tree/BuiltinMembersSupport.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tolvarine {

namespace {

using members::kProperty;
using members::MemberCall;
using members::booleanTable;
using members::doubleTable;
using members::integerTable;
using members::MemberTable;

TolvarineValue integerOf(std::int64_t v) {
    return TolvarineValue::makeInteger(v);
}
TolvarineValue doubleOf(double v) {
    return TolvarineValue::makeDouble(v);
}

// Whole doubles below 1e15 in the six significant digits of "%g" (a ".0" added when neither a point nor an
// exponent shows); everything else in the shortest text that reads back, with an exponent from 1e15 on.
// to_chars is used because it ignores the process locale, which the GUI host sets from the environment.
std::string doubleToString(double x) {
    char buffer[64];
    // The finite test is needed because an infinity equals its own truncation and would otherwise
    // pass as a whole number.
    if (std::isfinite(x) && x == std::trunc(x)) {
        std::to_chars_result r;
        // Six digits give 5.0 as "5", completed below to "5.0", while 1234567.0 becomes
        // "1.23457e+06" and needs no suffix.
        if (std::fabs(x) < 1e15)
            r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
        else
            r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
        // to_chars writes no terminating zero, so the text must be cut at r.ptr.
        std::string text(buffer, r.ptr);
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        return text;
    }
    return shortestDoubleText(x);
}

double roundHalfEven(double v) {
    double r = std::round(v);
    // Only exact ties are redone. Halving, rounding and doubling lands on an even number: 2.5
    // gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

// `Round` fixes the tie rule at compile time, so Round and RoundBankers share the handling of the
// optional places argument.
template <double (*Round)(double)> TolvarineValue roundDouble(double x, const MemberCall& call) {
    if (call.has(0)) {
        // An argument that does not read as an integer falls through to rounding to a whole
        // number, as if it had not been given.
        if (std::optional<std::int64_t> places = call.arg(0).asInteger()) {
            // Scales, rounds and scales back: 3.14159 to 2 places goes through 314.159 and 314 to
            // 3.14. Negative places round left of the point: 1234 with -2 goes through 12.34 and
            // 12 to 1200.
            double f = std::pow(10.0, double(*places));
            return doubleOf(Round(x * f) / f);
        }
    }
    return doubleOf(Round(x));
}

double roundHalfAwayFromZero(double v) {
    return std::round(v);
}

} // namespace

const MemberTable& members::integerTable() {
    // Built on the first call and kept for the process, so references to the table stay valid. The
    // number after a name is its argument count, with kProperty for members read without a call
    // and -1 where the function itself checks for an optional argument.
    static const MemberTable table({
        {"ToString", 0,
         [](const TolvarineValue& n, const MemberCall&) {
             return TolvarineValue::makeText(n.description());
         }},
        {"ToDouble", 0,
         [](const TolvarineValue& n, const MemberCall&) { return doubleOf(double(n.integerValue())); }},
        {"Abs", 0,
         [](const TolvarineValue& n, const MemberCall&) {
             std::int64_t v = n.integerValue();
             // The smallest integer has no positive counterpart: it stays as it is.
             return integerOf(v < 0 && v != std::numeric_limits<std::int64_t>::min() ? -v : v);
         }},
        {"IsEven", kProperty,
         [](const TolvarineValue& n, const MemberCall&) {
             return TolvarineValue::makeBoolean(n.integerValue() % 2 == 0);
         }},
        {"IsOdd", kProperty,
         [](const TolvarineValue& n, const MemberCall&) {
             // Compared with 0 rather than 1 because the remainder takes the sign of the receiver:
             // -3 % 2 is -1.
             return TolvarineValue::makeBoolean(n.integerValue() % 2 != 0);
         }},
        {"Clamp", 2,
         [](const TolvarineValue& n, const MemberCall& call) {
             std::optional<std::int64_t> low = call.arg(0).asInteger(), high = call.arg(1).asInteger();
             // One unreadable bound is enough to leave the receiver unchanged; the other is not
             // applied alone.
             if (!low || !high) return n;
             // The low bound is applied last and so wins when the bounds are crossed: 5 with low
             // 10 and high 1 becomes 1, then 10.
             return integerOf(std::max(*low, std::min(n.integerValue(), *high)));
         }},
    });
    return table;
}


const MemberTable& members::doubleTable() {
    static const MemberTable table({
        {"ToString", 0,
         [](const TolvarineValue& x, const MemberCall&) {
             // Uses doubleToString, not description() as integers do, so a whole double keeps a
             // sign of its type in the text.
             return TolvarineValue::makeText(doubleToString(x.doubleValue()));
         }},
        {"ToInteger", 0,
         [](const TolvarineValue& x, const MemberCall&) {
             // NaN, the infinities and values outside 64 bits have no integer: Nil.
             std::optional<std::int64_t> n = x.asInteger();
             return n ? integerOf(*n) : TolvarineValue();
         }},
        {"Round", -1,
         [](const TolvarineValue& x, const MemberCall& call) {
             return roundDouble<roundHalfAwayFromZero>(x.doubleValue(), call);
         }},
        {"RoundBankers", -1,
         [](const TolvarineValue& x, const MemberCall& call) {
             // Differs from Round only on ties: 2.5 gives 2.0 here and 3.0 there.
             return roundDouble<roundHalfEven>(x.doubleValue(), call);
         }},
        {"Ceil", 0,
         [](const TolvarineValue& x, const MemberCall&) { return doubleOf(std::ceil(x.doubleValue())); }},
        {"Floor", 0,
         [](const TolvarineValue& x, const MemberCall&) { return doubleOf(std::floor(x.doubleValue())); }},
        {"Abs", 0,
         [](const TolvarineValue& x, const MemberCall&) { return doubleOf(std::fabs(x.doubleValue())); }},
        {"Clamp", 2,
         [](const TolvarineValue& x, const MemberCall& call) {
             std::optional<double> low = call.arg(0).asDouble(), high = call.arg(1).asDouble();
             if (!low || !high) return x;
             // Written with "not greater than" so that NaN bounds and receivers fall through as specified.
             double value = x.doubleValue();
             // Every comparison with NaN is false, so a NaN receiver takes the high bound: with
             // bounds 0 and 5 the result is 5.0. A NaN high bound gives NaN, and a NaN low bound
             // has no effect. As for integers, low wins over a smaller high.
             double t = !(*high > value) ? *high : value;
             return doubleOf(!(*low > t) ? t : *low);
         }},
    });
    return table;
}


const MemberTable& members::booleanTable() {
    static const MemberTable table({
        {"ToString", 0,
         [](const TolvarineValue& b, const MemberCall&) {
             return TolvarineValue::makeText(b.booleanValue() ? "True" : "False");
         }},
        {"ToInteger", 0,
         [](const TolvarineValue& b, const MemberCall&) { return integerOf(b.booleanValue() ? 1 : 0); }},
    });
    return table;
}

namespace {

// Whatever is neither integer nor double gets the Boolean table, so callers must pass one of these
// three types.
const MemberTable& tableOf(const TolvarineValue& v) {
    if (v.isInteger()) return integerTable();
    if (v.isDouble()) return doubleTable();
    return booleanTable();
}

// Common path of the three typed entry points below; typeName and kind serve only the error for a
// missing name.
TolvarineValue numberMember(Interpreter& interpreter, TolvarineValue receiver, const std::string& name,
                            std::int64_t line, std::string_view typeName, MemberListKind kind) {
    const members::MemberRow* row = tableOf(receiver).find(name);
    // Must not return when the row is null, since the next line dereferences it.
    if (!row) members::throwMissingMember(typeName, name, kind, line);
    return members::answerMember(*row, receiver, interpreter, line, nullptr);
}

} // namespace

TolvarineValue integerMember(Interpreter& interpreter, std::int64_t value, const std::string& name,
                             std::int64_t line) {
    return numberMember(interpreter, integerOf(value), name, line, "Integer", MemberListKind::integer);
}

TolvarineValue doubleMember(Interpreter& interpreter, double value, const std::string& name,
                            std::int64_t line) {
    return numberMember(interpreter, doubleOf(value), name, line, "Double", MemberListKind::double_);
}

TolvarineValue booleanMember(Interpreter& interpreter, bool value, const std::string& name,
                             std::int64_t line) {
    return numberMember(interpreter, TolvarineValue::makeBoolean(value), name, line, "Boolean",
                        MemberListKind::boolean);
}

namespace members {

std::optional<TolvarineValue> callNumberMethod(TolvarineValue& receiver, const std::string& name,
                                               const MemberCall& call) {
    // A name that is not found is not raised here as in numberMember: the null row goes to
    // callMemberRow, whose answer is passed back as it is.
    return callMemberRow(tableOf(receiver).find(name), receiver, call);
}

} // namespace members

} // namespace tolvarine
