// Color: colour objects for programs. Nothing here throws: input that does not read gives Nil, and
// numbers out of range are clamped.
#include "stdlib/core/ColorModule.h"

#include "stdlib/core/MathModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

// Makes colour objects and binds them, with the named colours, as the program's Color module. A
// function reads its arguments, gives Nil when one does not read, and otherwise works out three
// components and an alpha for makeColorObject, the single place where they get their final
// clamping and their texts. Functions that take a colour read it back by member name through
// colorArgument, so results can be fed into further calls. Nothing is kept between calls.
struct NamedColor {
    const char* name;
    std::int64_t red, green, blue;
};

// Alpha is not listed because registerColorModule makes each of these fully opaque. Green is the
// half-strength 0, 128, 0, so it differs from RGB(0, 255, 0).
const NamedColor kNamedColors[] = {
    {"Red", 255, 0, 0},       {"Green", 0, 128, 0},      {"Blue", 0, 0, 255},
    {"White", 255, 255, 255}, {"Black", 0, 0, 0},        {"Yellow", 255, 255, 0},
    {"Orange", 255, 165, 0},  {"Purple", 128, 0, 128},   {"Cyan", 0, 255, 255},
    {"Magenta", 255, 0, 255}, {"Gray", 128, 128, 128},   {"LightGray", 211, 211, 211},
    {"DarkGray", 64, 64, 64}, {"Pink", 255, 192, 203},   {"Brown", 139, 69, 19},
    {"Gold", 255, 215, 0},    {"Silver", 192, 192, 192}, {"Navy", 0, 0, 128},
    {"Teal", 0, 128, 128},    {"Coral", 255, 127, 80},
};

// A colour as a program hands it over: the stored values, not clamped.
struct ColorReading {
    std::int64_t red, green, blue;
    double alpha;
};

// Accepts any object, whatever its class, whose Red, Green and Blue read as integers; one that is
// missing or does not read means no colour. Alpha is more lenient: absent or not a number, it
// counts as 1.0.
std::optional<ColorReading> colorArgument(const TolvarineValue& value) {
    if (!value.isObject()) return std::nullopt;
    const TolvarineInstance& object = value.instance();
    std::optional<std::int64_t> components[3];
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        std::optional<TolvarineValue> member = object.member(names[i]);
        if (!member) return std::nullopt;
        components[i] = member->asInteger();
        if (!components[i]) return std::nullopt;
    }
    double alpha = 1.0;
    if (std::optional<TolvarineValue> member = object.member("Alpha"))
        alpha = member->asDouble().value_or(1.0);
    return ColorReading{*components[0], *components[1], *components[2], alpha};
}

// A computed component as an integer; NaN (only reachable through NaN input) counts as 0, and every
// value is clamped later by makeColorObject, so clamping here first keeps the conversion defined.
std::int64_t roundedComponent(double value) {
    // Must come before the clamp, since std::clamp hands NaN through unchanged.
    if (std::isnan(value)) return 0;
    // The bounds lie one step outside 0 through 255, so the final clamp still gives the right end:
    // 300 becomes 256 here and 255 later. Halves round away from zero, so 127.5 gives 128.
    return integerFromDouble(std::round(std::clamp(value, -1.0, 256.0)));
}

// 0.0 through 1.0; NaN counts as 0 so that the colour stays as it is.
double unitAmount(double amount) {
    return std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 1.0);
}

TolvarineValue colorValue(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha) {
    return TolvarineValue::makeObject(makeColorObject(red, green, blue, alpha));
}

TolvarineValue rgb(Arguments args, Interpreter&) {
    std::optional<std::int64_t> r = args[0].asInteger(), g = args[1].asInteger(), b = args[2].asInteger();
    if (!r || !g || !b) return {};
    return colorValue(*r, *g, *b, 1.0);
}

TolvarineValue rgba(Arguments args, Interpreter&) {
    std::optional<std::int64_t> r = args[0].asInteger(), g = args[1].asInteger(), b = args[2].asInteger();
    std::optional<double> a = args[3].asDouble();
    if (!r || !g || !b || !a) return {};
    return colorValue(*r, *g, *b, *a);
}

// Removes Unicode white space and line ends at both ends.
std::string_view trimmedWhiteSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t start = 0, end = std::int32_t(text.size());
    while (start < end) {
        // U8_NEXT moves its index past the character it reads, so it works on a copy; start moves
        // only once that character proves to be white space.
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        // A malformed byte sequence comes back as a negative value and ends the trimming, so such
        // bytes stay in the text.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        // Steps back over one whole character, never before start, which leaves a text of nothing
        // but white space empty.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

// An unsigned 32-bit number in base 16, as the platform's reader takes it: an optional "+", or a "-"
// before a value of zero, then hexadecimal digits.
std::optional<std::uint32_t> parseHex32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + std::uint64_t(digit);
        // Checked after each digit, so value is below 2^32 before the next multiplication and
        // cannot overflow 64 bits, however many digits follow.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return std::uint32_t(value);
}

TolvarineValue hex(Arguments args, Interpreter&) {
    // The trimmed view is copied into a string within the same expression, before the text it
    // points into can go away.
    std::string text(trimmedWhiteSpace(args[0].description()));
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // Characters are counted, not bytes; a non-ASCII text never reads as hexadecimal anyway.
    if (!isAsciiText(text)) return {};
    // Each digit is doubled: "#1AF" becomes "11AAFF", that is 17, 170, 255.
    if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    if (text.size() != 6) return {};
    // A sign counts among the six characters, so "+12345" reads as 0x012345: red 1, green 35, blue
    // 69.
    std::optional<std::uint32_t> value = parseHex32(text);
    if (!value) return {};
    return colorValue((*value >> 16) & 0xFF, (*value >> 8) & 0xFF, *value & 0xFF, 1.0);
}

// Exactly six or eight hexadecimal digits after an optional "#"; anything else is no colour (Nil).
TolvarineValue fromHex(Arguments args, Interpreter&) {
    // Stricter than hex: a value that is not a text is refused, and white space, signs and the
    // three-digit form are not accepted.
    if (!args[0].isText()) return {};
    std::string_view text = args[0].textValue();
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return {};
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return {};
        // Eight digits fill the 32 bits exactly, so the length check above rules out overflow.
        value = value << 4 | std::uint32_t(digit);
    }
    if (text.size() == 6) return colorValue((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 1.0);
    // With eight digits red moves to the top byte and alpha takes the lowest: "#FF000080" is red
    // with alpha 128/255, about 0.502.
    return colorValue(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, double(value & 0xFF) / 255.0);
}

TolvarineValue hsl(Arguments args, Interpreter&) {
    std::optional<double> h = args[0].asDouble(), s = args[1].asDouble(), l = args[2].asDouble();
    if (!h || !s || !l) return {};
    // Hue is clamped, not wrapped around: 400 counts as 360, which is red just as 0 is.
    double hue = std::clamp(*h, 0.0, 360.0) / 360.0;
    double sat = std::clamp(*s, 0.0, 100.0) / 100.0;
    double light = std::clamp(*l, 0.0, 100.0) / 100.0;
    if (sat == 0) {
        std::int64_t grey = roundedComponent(light * 255.0);
        return colorValue(grey, grey, grey, 1.0);
    }
    // q is the highest and p the lowest value a channel can take; full saturation at half
    // lightness gives q = 1 and p = 0.
    double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
    double p = 2 * light - q;
    auto channel = [p, q](double t) {
        // The offsets of a third put t between -1/3 and 4/3, so one step either way brings it back
        // into 0 through 1.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 1.0 / 2) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // Red, green and blue read the same curve a third of a turn apart. Hue 120 at 100% and 50%
    // gives t = 2/3, 1/3 and 0, hence 0, 255, 0.
    return colorValue(roundedComponent(channel(hue + 1.0 / 3) * 255), roundedComponent(channel(hue) * 255),
                      roundedComponent(channel(hue - 1.0 / 3) * 255), 1.0);
}

// Half the sum with the remainder dropped, computed wide so that huge stored components cannot overflow.
std::int64_t average(std::int64_t a, std::int64_t b) {
    // The division truncates toward zero: 255 and 0 give 127, where roundedComponent would give
    // 128.
    return std::int64_t((__int128(a) + b) / 2);
}

TolvarineValue mix(Arguments args, Interpreter&) {
    std::optional<ColorReading> a = colorArgument(args[0]), b = colorArgument(args[1]);
    if (!a || !b) return {};
    return colorValue(average(a->red, b->red), average(a->green, b->green), average(a->blue, b->blue),
                      (a->alpha + b->alpha) * 0.5);
}

TolvarineValue lighten(Arguments args, Interpreter&) {
    std::optional<ColorReading> c = colorArgument(args[0]);
    std::optional<double> amount = args[1].asDouble();
    if (!c || !amount) return {};
    double t = unitAmount(*amount);
    // Moves v by the fraction t of its distance to 255: 100 with t = 0.5 gives 177.5, stored as
    // 178. Alpha is carried over untouched.
    auto toward = [t](std::int64_t v) { return roundedComponent((255.0 - double(v)) * t + double(v)); };
    return colorValue(toward(c->red), toward(c->green), toward(c->blue), c->alpha);
}

TolvarineValue darken(Arguments args, Interpreter&) {
    std::optional<ColorReading> c = colorArgument(args[0]);
    std::optional<double> amount = args[1].asDouble();
    if (!c || !amount) return {};
    // The amount is the share taken away: 0.25 leaves 0.75, so 200 becomes 150. A NaN amount
    // leaves the factor at 1.
    double f = 1.0 - unitAmount(*amount);
    auto scaled = [f](std::int64_t v) { return roundedComponent(double(v) * f); };
    return colorValue(scaled(c->red), scaled(c->green), scaled(c->blue), c->alpha);
}

const ModuleFunction kColorFunctions[] = {
    {"RGB", 3, rgb},         // Color.RGB(red, green, blue)
    {"RGBA", 4, rgba},       // Color.RGBA(red, green, blue, alpha)
    {"Hex", 1, hex},         // Color.Hex("#RRGGBB" or "#RGB")
    {"FromHex", 1, fromHex}, // Color.FromHex("#RRGGBB" or "#RRGGBBAA"): the colour texts of designed forms
    {"HSL", 3, hsl},         // Color.HSL(hue degrees, saturation %, lightness %)
    {"Mix", 2, mix},         // Color.Mix(colour, colour): the average
    {"Lighten", 2, lighten}, // Color.Lighten(colour, amount 0..1): toward white
    {"Darken", 2, darken},   // Color.Darken(colour, amount 0..1): toward black
};

} // namespace

InstanceRef makeColorObject(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha) {
    auto clampComponent = [](std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 255); };
    red = clampComponent(red);
    green = clampComponent(green);
    blue = clampComponent(blue);
    alpha = std::isnan(alpha) ? 1.0 : std::max(std::min(alpha, 1.0), 0.0);

    // Holds "#", six digits and the terminating zero exactly. %02X sets only a minimum width, so
    // the components must be clamped before this point or the text would be cut short.
    char hexText[8];
    std::snprintf(hexText, sizeof hexText, "#%02X%02X%02X", unsigned(red), unsigned(green), unsigned(blue));
    std::string text =
        "Color(" + std::to_string(red) + ", " + std::to_string(green) + ", " + std::to_string(blue);
    // An opaque colour shows three numbers; a fourth appears only when alpha is not 1.0.
    if (alpha != 1.0) text += ", " + formatDouble(alpha);
    text += ")";

    InstanceRef color = TolvarineInstance::make("Color");
    // colorArgument looks up Red, Green, Blue and Alpha by these exact names, so both places must
    // change together. Hex and the ToString text are fixed here and do not follow a later change
    // to a component.
    color->properties.set("Red", TolvarineValue::makeInteger(red));
    color->properties.set("Green", TolvarineValue::makeInteger(green));
    color->properties.set("Blue", TolvarineValue::makeInteger(blue));
    color->properties.set("Alpha", TolvarineValue::makeDouble(alpha));
    color->properties.set("Hex", TolvarineValue::makeText(std::string(hexText)));
    color->addMethod(
        "ToString", "Color.ToString", 0,
        [text = TolvarineValue::makeText(std::move(text))](Arguments, Interpreter&) { return text; });
    return color;
}

void registerColorModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("Color", kColorFunctions);
    // The named colours are built once, at registration, and sit beside the functions as
    // properties of the module.
    for (const NamedColor& named : kNamedColors)
        module->properties.set(named.name, colorValue(named.red, named.green, named.blue, 1.0));
    bindModule(interpreter, "Color", module);
}

} // namespace tolvarine
