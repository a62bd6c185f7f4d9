// Math: lenient mathematical functions. Nothing here throws: an argument that is not a number gives the
// neutral result each function names.
#include "stdlib/core/MathModule.h"

#include "platform/Random.h"
#include "stdlib/core/ModuleSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tolvarine {

namespace {

// Integers, doubles, Booleans and numeric texts are numbers; nothing else is.
std::optional<double> numberReading(const TolvarineValue& value) {
    return value.asDouble();
}

// Results that are NaN read "nan" whatever sign bit the processor gave them.
TolvarineValue doubleResult(double value) {
    return TolvarineValue::makeDouble(std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value);
}

TolvarineValue doubleFunction(Arguments args, double (*function)(double)) {
    std::optional<double> x = numberReading(args[0]);
    return doubleResult(x ? function(*x) : 0.0);
}

TolvarineValue sqrtOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::sqrt(x); });
}
TolvarineValue sinOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::sin(x); });
}
TolvarineValue cosOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::cos(x); });
}
TolvarineValue tanOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::tan(x); });
}
TolvarineValue asinOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::asin(x); });
}
TolvarineValue acosOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::acos(x); });
}
TolvarineValue atanOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::atan(x); });
}
TolvarineValue logOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::log(x); });
}
TolvarineValue log10Of(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::log10(x); });
}
TolvarineValue expOf(Arguments args, Interpreter&) {
    return doubleFunction(args, [](double x) { return std::exp(x); });
}

TolvarineValue twoArgumentFunction(Arguments args, double (*function)(double, double)) {
    std::optional<double> a = numberReading(args[0]);
    std::optional<double> b = args[1].asDouble();
    return doubleResult(a && b ? function(*a, *b) : 0.0);
}

TolvarineValue atan2Of(Arguments args, Interpreter&) {
    return twoArgumentFunction(args, [](double y, double x) { return std::atan2(y, x); });
}
TolvarineValue powOf(Arguments args, Interpreter&) {
    return twoArgumentFunction(args, [](double x, double y) { return std::pow(x, y); });
}

TolvarineValue integerFunction(Arguments args, double (*function)(double)) {
    std::optional<double> x = numberReading(args[0]);
    return TolvarineValue::makeInteger(x ? integerFromDouble(function(*x)) : 0);
}

TolvarineValue floorOf(Arguments args, Interpreter&) {
    return integerFunction(args, [](double x) { return std::floor(x); });
}
TolvarineValue ceilOf(Arguments args, Interpreter&) {
    return integerFunction(args, [](double x) { return std::ceil(x); });
}

// Halves to the even neighbour; everything else to the nearest whole number.
double roundHalfEven(double x) {
    double rounded = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5) rounded = 2.0 * std::round(x / 2.0);
    return rounded;
}

TolvarineValue rounded(Arguments args, double (*rounding)(double)) {
    std::optional<double> x = args.empty() ? std::nullopt : numberReading(args[0]);
    if (!x) return TolvarineValue::makeInteger(0);
    std::optional<std::int64_t> digits = args.size() > 1 ? args[1].asInteger() : std::nullopt;
    if (!digits) return TolvarineValue::makeInteger(integerFromDouble(rounding(*x)));
    double scale = std::pow(10.0, double(*digits));
    double scaled = *x * scale;
    // Beyond the double range the rounding changes nothing (many digits) or leaves zero (very few).
    if (*digits > 0 && !std::isfinite(scaled) && std::isfinite(*x)) return TolvarineValue::makeDouble(*x);
    if (scale == 0.0) return TolvarineValue::makeDouble(std::isfinite(*x) ? std::copysign(0.0, *x) : *x);
    return doubleResult(rounding(scaled) / scale);
}

TolvarineValue round(Arguments args, Interpreter&) {
    return rounded(args, [](double x) { return std::round(x); });
}
TolvarineValue roundBankers(Arguments args, Interpreter&) {
    return rounded(args, roundHalfEven);
}

// Words from the secure source, drawn 64 at a time: each draw costs the source a lock and a system call,
// which asked for every number was most of the cost of Math.Random. Every word is handed out once, by the
// thread that drew it.
class SecureWords {
public:
    std::uint64_t next() {
        if (used_ == kWords) refill();
        return words_[used_++];
    }

private:
    static constexpr std::size_t kWords = 64;
    void refill() {
        used_ = 0;
        Result<Bytes> bytes = secureRandomBytes(sizeof words_);
        // The source only fails when the system cannot seed it at all; a constant is then the defined
        // answer, and the source is asked again for the next number.
        if (!bytes) {
            used_ = kWords - 1;
            words_[used_] = 0;
            return;
        }
        std::memcpy(words_, bytes.value().data(), sizeof words_);
    }
    std::uint64_t words_[kWords] = {};
    std::size_t used_ = kWords;
};

std::uint64_t randomWord() {
    thread_local SecureWords words;
    return words.next();
}

TolvarineValue random(Arguments, Interpreter&) {
    return TolvarineValue::makeDouble(double(randomWord() >> 11) * 0x1.0p-53);
}

TolvarineValue randomInt(Arguments args, Interpreter&) {
    std::optional<std::int64_t> low = args[0].asInteger();
    std::optional<std::int64_t> high = args[1].asInteger();
    if (!low || !high) return TolvarineValue::makeInteger(0);
    if (*low > *high) return {};
    std::uint64_t n = std::uint64_t(*high) - std::uint64_t(*low) + 1;
    if (n == 0) return TolvarineValue::makeInteger(std::int64_t(randomWord()));
    // Rejecting the few low products below 2^64 mod n makes every value equally likely.
    std::uint64_t threshold = (0 - n) % n;
    for (;;) {
        unsigned __int128 product = (unsigned __int128)randomWord() * n;
        if (std::uint64_t(product) >= threshold)
            return TolvarineValue::makeInteger(
                std::int64_t(std::uint64_t(*low) + std::uint64_t(product >> 64)));
    }
}

TolvarineValue abs(Arguments args, Interpreter&) {
    const TolvarineValue& x = args[0];
    if (x.isInteger()) {
        std::int64_t v = x.integerValue();
        // The smallest integer has no positive counterpart among integers; its exact magnitude is a double.
        if (v == std::numeric_limits<std::int64_t>::min()) return TolvarineValue::makeDouble(0x1.0p63);
        return TolvarineValue::makeInteger(v < 0 ? -v : v);
    }
    if (x.isDouble()) return TolvarineValue::makeDouble(std::fabs(x.doubleValue()));
    return TolvarineValue::makeInteger(0);
}

TolvarineValue min(Arguments args, Interpreter&) {
    std::optional<double> a = numberReading(args[0]);
    std::optional<double> b = args[1].asDouble();
    if (!a || !b) return {};
    if (args[0].isInteger() && args[1].isInteger())
        return TolvarineValue::makeInteger(std::min(args[0].integerValue(), args[1].integerValue()));
    return TolvarineValue::makeDouble(*a > *b ? *b : *a);
}

TolvarineValue max(Arguments args, Interpreter&) {
    std::optional<double> a = numberReading(args[0]);
    std::optional<double> b = args[1].asDouble();
    if (!a || !b) return {};
    if (args[0].isInteger() && args[1].isInteger())
        return TolvarineValue::makeInteger(std::max(args[0].integerValue(), args[1].integerValue()));
    return TolvarineValue::makeDouble(*a <= *b ? *b : *a);
}

TolvarineValue sign(Arguments args, Interpreter&) {
    std::optional<double> x = numberReading(args[0]);
    if (!x) return TolvarineValue::makeInteger(0);
    return TolvarineValue::makeInteger(*x > 0 ? 1 : *x < 0 ? -1 : 0);
}

const ModuleFunction kMathFunctions[] = {
    {"Sqrt", 1, sqrtOf},                // Math.Sqrt(x)
    {"Sin", 1, sinOf},                  // Math.Sin(radians)
    {"Cos", 1, cosOf},                  // Math.Cos(radians)
    {"Tan", 1, tanOf},                  // Math.Tan(radians)
    {"Asin", 1, asinOf},                // Math.Asin(x)
    {"Acos", 1, acosOf},                // Math.Acos(x)
    {"Atan", 1, atanOf},                // Math.Atan(x)
    {"Atan2", 2, atan2Of},              // Math.Atan2(y, x)
    {"Log", 1, logOf},                  // Math.Log(x): natural logarithm
    {"Log10", 1, log10Of},              // Math.Log10(x)
    {"Exp", 1, expOf},                  // Math.Exp(x)
    {"Pow", 2, powOf},                  // Math.Pow(base, exponent)
    {"Floor", 1, floorOf},              // Math.Floor(x): integer
    {"Ceil", 1, ceilOf},                // Math.Ceil(x): integer
    {"Round", -1, round},               // Math.Round(x [, digits]): integer, or double with digits
    {"RoundBankers", -1, roundBankers}, // Math.RoundBankers(x [, digits]): halves to even
    {"Random", 0, random},              // Math.Random(): double in [0, 1)
    {"RandomInt", 2, randomInt},        // Math.RandomInt(min, max): integer, both ends included
    {"Abs", 1, abs},                    // Math.Abs(x)
    {"Min", 2, min},                    // Math.Min(a, b)
    {"Max", 2, max},                    // Math.Max(a, b)
    {"Sign", 1, sign},                  // Math.Sign(x): -1, 0 or 1
};

} // namespace

std::int64_t integerFromDouble(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0x1.0p63) return std::numeric_limits<std::int64_t>::max();
    if (value < -0x1.0p63) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

void registerMathModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("Math", kMathFunctions);
    module->properties.set("PI", TolvarineValue::makeDouble(3.141592653589793));
    module->properties.set("E", TolvarineValue::makeDouble(2.718281828459045));
    module->properties.set("Infinity", TolvarineValue::makeDouble(std::numeric_limits<double>::infinity()));
    module->properties.set("NaN", TolvarineValue::makeDouble(std::numeric_limits<double>::quiet_NaN()));
    bindModule(interpreter, "Math", module);
}

} // namespace tolvarine
