/*
 * Holds the named text styles of forms, moves them to and from JSON, and turns style values such
 * as colors, weights, numbers and letter case into usable form. Text enters through readStyleFile,
 * which checks the document and hands each style to readDefinition; styleFileText is the way back
 * through writeDefinition. One macro list of fields drives reading, writing and the test for known
 * keys, so the three agree on names. A FormStyleSheet keeps user styles and tells its listeners
 * after a change, while the built-in styles are one shared constant map. resolve starts from a
 * default ResolvedStyle and lays at most one definition over it.
 */
#include "forms/model/FormStyleSheet.h"

#include "language/values/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace tolvarine {

namespace {

// A field that the definition leaves unset keeps the value already in `style`. Fields copied
// without a dereference remain optional in the result, so callers such as applyTextTransform can
// still tell that nothing was set.
void overlay(ResolvedStyle& style, const FormStyleDefinition& d) {
    if (d.fontSize) style.fontSize = *d.fontSize;
    if (d.fontWeight) style.fontWeight = *d.fontWeight;
    if (d.fontFamily) style.fontFamily = d.fontFamily;
    if (d.fontItalic) style.fontItalic = *d.fontItalic;
    if (d.fontUnderline) style.fontUnderline = *d.fontUnderline;
    if (d.fontStrikethrough) style.fontStrikethrough = *d.fontStrikethrough;
    if (d.foregroundColor) style.foregroundColor = d.foregroundColor;
    if (d.letterSpacing) style.letterSpacing = d.letterSpacing;
    if (d.textTransform) style.textTransform = d.textTransform;
    if (d.lineHeight) style.lineHeight = d.lineHeight;
}

// X(field, JSON test)
#define TOLVARINE_STYLE_FIELDS(X)                                                                            \
    X(fontSize, is_number)                                                                                   \
    X(fontWeight, is_string)                                                                                 \
    X(foregroundColor, is_string)                                                                            \
    X(fontFamily, is_string)                                                                                 \
    X(fontItalic, is_boolean)                                                                                \
    X(fontUnderline, is_boolean)                                                                             \
    X(fontStrikethrough, is_boolean)                                                                         \
    X(letterSpacing, is_number)                                                                              \
    X(textTransform, is_string)                                                                              \
    X(lineHeight, is_number)

// Each field name serves both as the C++ member and, turned into a string, as the JSON key.
// Renaming a member therefore changes the file format.
#define TOLVARINE_STYLE_NAME(field, test) #field,
constexpr std::string_view kFieldNames[] = {TOLVARINE_STYLE_FIELDS(TOLVARINE_STYLE_NAME)};
#undef TOLVARINE_STYLE_NAME

// Tells the fields held in typed members from the keys carried along in `otherKeys`. The match is
// exact, including case.
bool isFieldName(std::string_view key) {
    return std::find(std::begin(kFieldNames), std::end(kFieldNames), key) != std::end(kFieldNames);
}

// `lenient`: a field of another type is passed over rather than failing the file.
std::optional<FormStyleDefinition> readDefinition(const nlohmann::json& object, const std::string& name,
                                                  bool lenient, std::string* error) {
    // This check comes before any lookup and fails even when `lenient` is set, so a caller that
    // wants to pass over such entries has to filter them first, as readStyleFile does.
    if (!object.is_object()) {
        if (error) *error = "the style \"" + name + "\" is not an object";
        return std::nullopt;
    }
    FormStyleDefinition d;
// An explicit null counts as an absent field in both modes. The target type comes from the member
// itself, so a number such as 12 is accepted for fontSize and stored as a double. In strict mode
// the first field of a wrong type ends the read, in the order of the field list.
#define TOLVARINE_STYLE_READ(field, test)                                                                    \
    if (auto it = object.find(#field); it != object.end() && !it->is_null()) {                               \
        if (it->test()) {                                                                                    \
            d.field = it->get<std::remove_reference_t<decltype(*d.field)>>();                                \
        } else if (!lenient) {                                                                               \
            if (error) *error = "\"" #field "\" of the style \"" + name + "\" has the wrong type";           \
            return std::nullopt;                                                                             \
        }                                                                                                    \
    }
    TOLVARINE_STYLE_FIELDS(TOLVARINE_STYLE_READ)
#undef TOLVARINE_STYLE_READ
    d.otherKeys = otherJsonKeys(object, isFieldName);
    // JSON has no form for these; a reader that made one of an overflowing literal leaves it unset.
    for (std::optional<double>* number : {&d.fontSize, &d.letterSpacing, &d.lineHeight})
        if (*number && !std::isfinite(**number)) number->reset();
    return d;
}

// Unset fields are left out rather than written as null. Numbers that are infinite or NaN are
// taken out again after the macro has run, because JSON cannot express them and the library would
// print null.
nlohmann::json writeDefinition(const FormStyleDefinition& d) {
    nlohmann::json object = nlohmann::json::object();
#define TOLVARINE_STYLE_WRITE(field, test)                                                                   \
    if (d.field) object[#field] = *d.field;
    TOLVARINE_STYLE_FIELDS(TOLVARINE_STYLE_WRITE)
#undef TOLVARINE_STYLE_WRITE
    for (const char* key : {"fontSize", "letterSpacing", "lineHeight"})
        if (auto it = object.find(key); it != object.end() && !std::isfinite(it->get<double>()))
            object.erase(it);
    // Entries named like a typed field are dropped here, so the member alone decides what is
    // written under that key, including nothing at all when it is unset.
    JsonOtherKeys others;
    for (const auto& [key, text] : d.otherKeys)
        if (!isFieldName(key)) others.emplace(key, text);
    writeOtherJsonKeys(object, others);
    return object;
}

// Only the first code point of the view is decoded, so a CR LF pair held in one view counts as a
// break through its CR. The vertical breaks are listed by hand because u_isblank covers just tabs
// and space separators. Punctuation is not a break.
bool isWordBreak(std::string_view character) {
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, std::int32_t(character.size()), c);
    // U8_NEXT gives a negative value for malformed UTF-8; such bytes are treated as part of a
    // word.
    if (c < 0) return false;
    switch (c) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return u_isblank(c);
    }
}

// Raises the first character of each word and lowers the rest, so "hELLO wORLD" becomes "Hello
// World". Whatever follows a break uses up the word start, even punctuation: "(abc" stays "(abc".
std::string capitalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    for (std::string_view character : characterViews(text)) {
        if (isWordBreak(character)) {
            out += character;
            wordStart = true;
        } else {
            out += wordStart ? toUpperFull(character) : toLowerFull(character);
            wordStart = false;
        }
    }
    return out;
}

} // namespace

// Setting an equal map does nothing, which keeps listeners from reacting to a change that did not
// happen. They are called after the assignment and so see the new styles.
void FormStyleSheet::setUserStyles(FormStyleMap newStyles) {
    if (newStyles == styles) return;
    styles = std::move(newStyles);
    listeners.notify([&](Listener& l) { l.userStylesChanged(*this); });
}

// Adds the style or replaces the whole definition under that name; fields of the old one are not
// merged in.
void FormStyleSheet::setUserStyle(const std::string& name, const FormStyleDefinition& definition) {
    if (auto it = styles.find(name); it != styles.end() && it->second == definition) return;
    styles[name] = definition;
    listeners.notify([&](Listener& l) { l.userStylesChanged(*this); });
}

// Listeners hear nothing when the name was not present.
void FormStyleSheet::removeUserStyle(const std::string& name) {
    if (styles.erase(name) == 0) return;
    listeners.notify([&](Listener& l) { l.userStylesChanged(*this); });
}

// Built once on first use and never changed, so references to it and the pointers from
// builtInStyle stay valid while the program runs.
const FormStyleMap& FormStyleSheet::builtInStyles() {
    static const FormStyleMap styles = [] {
        auto make = [](double size, std::string weight, std::optional<std::string> color, bool italic) {
            FormStyleDefinition d;
            d.fontSize = size;
            d.fontWeight = std::move(weight);
            d.foregroundColor = std::move(color);
            // Left unset instead of false, so a non-italic style says nothing about fontItalic and
            // the default stands.
            if (italic) d.fontItalic = true;
            return d;
        };
        return FormStyleMap{
            {"Heading", make(24, "bold", std::nullopt, false)},
            {"Subheading", make(18, "bold", std::nullopt, false)},
            {"Body", make(13, "regular", std::nullopt, false)},
            {"Caption", make(11, "regular", "#666666", true)},
            {"Footnote", make(10, "regular", "#999999", false)},
        };
    }();
    return styles;
}

const FormStyleDefinition* FormStyleSheet::builtInStyle(std::string_view name) {
    const FormStyleMap& styles = builtInStyles();
    auto it = styles.find(std::string(name));
    return it == styles.end() ? nullptr : &it->second;
}

// Built-in names win: a user style called "Body" can be stored but has no effect here, and the two
// are not combined. An empty or unknown name gives the default style.
ResolvedStyle FormStyleSheet::resolve(std::string_view name) const {
    ResolvedStyle style;
    if (name.empty()) return style;
    if (const FormStyleDefinition* builtIn = builtInStyle(name))
        overlay(style, *builtIn);
    else if (auto it = styles.find(std::string(name)); it != styles.end())
        overlay(style, it->second);
    return style;
}

// Returns nothing on failure and then describes the reason in `error`, which may be null. One bad
// style fails the whole file, except in files of a later version.
std::optional<StyleFileFormat> readStyleFile(std::string_view jsonText, std::string* error) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(jsonText);
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = std::string("it is not JSON (") + e.what() + ")";
        return std::nullopt;
    }
    if (!document.is_object()) {
        if (error) *error = "it is not a JSON object";
        return std::nullopt;
    }
    auto version = document.find("version");
    auto styles = document.find("styles");
    // A version too large for a 64-bit integer reads as a fraction: the file cannot say what it is.
    if (version == document.end() || !version->is_number_integer() ||
        (!version->is_number_unsigned() && version->get<std::int64_t>() < 0)) {
        if (error) *error = "\"version\" is missing or not a whole number from 0 to 18446744073709551615";
        return std::nullopt;
    }
    if (styles == document.end() || !styles->is_object()) {
        if (error) *error = "\"styles\" is missing or not an object";
        return std::nullopt;
    }
    StyleFileFormat file;
    // The test above has ruled out negatives and fractions, so the conversion loses nothing. A
    // version written as 1.0 was refused too, since the parser stores it as a floating-point
    // number.
    file.version = version->get<std::uint64_t>();
    // Files newer than kStyleFileVersion are read leniently: styles that are not objects and
    // fields of an unexpected type are passed over, so whatever is understood still loads.
    const bool later = file.version > kStyleFileVersion;
    for (const auto& [name, value] : styles->items()) {
        if (later && !value.is_object()) continue;
        std::optional<FormStyleDefinition> definition = readDefinition(value, name, later, error);
        if (!definition) return std::nullopt;
        file.styles.emplace(name, std::move(*definition));
    }
    file.otherKeys =
        otherJsonKeys(document, [](std::string_view key) { return key == "version" || key == "styles"; });
    return file;
}

// Writes the version held in `file` as it is, without raising it to kStyleFileVersion. The unknown
// keys kept by readStyleFile go back in at the top level, and writeDefinition does the same within
// each style.
std::string styleFileText(const StyleFileFormat& file) {
    nlohmann::json styles = nlohmann::json::object();
    for (const auto& [name, definition] : file.styles)
        styles[name] = writeDefinition(definition);
    nlohmann::json document = {{"styles", std::move(styles)}, {"version", file.version}};
    writeOtherJsonKeys(document, file.otherKeys);
    return document.dump(2);
}

// Text that cannot be read gives a sheet without user styles, where built-in names still resolve.
// The version and unknown top-level keys are not kept, so a caller that will save the file again
// needs readStyleFile.
FormStyleSheet styleSheetFromText(std::string_view jsonText) {
    FormStyleSheet sheet;
    if (std::optional<StyleFileFormat> file = readStyleFile(jsonText))
        sheet.setUserStyles(std::move(file->styles));
    return sheet;
}

// The transform name is matched without regard to case; an unset or unknown one returns the text
// unchanged.
std::string applyTextTransform(std::string_view text, const ResolvedStyle& style) {
    if (!style.textTransform) return std::string(text);
    const std::string transform = toLowerFull(*style.textTransform);
    if (transform == "uppercase") return toUpperFull(text);
    if (transform == "lowercase") return toLowerFull(text);
    if (transform == "capitalize") return capitalized(text);
    return std::string(text);
}

std::uint64_t scanHexNumber(std::string_view text) {
    // Blanks, an optional 0x, then hexadecimal digits up to the first other character.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    // `i` is at most the text's size here, which substr accepts by giving an empty view, so blank
    // text simply ends up as 0.
    if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") i += 2;
    std::uint64_t n = 0;
    // Without digits the result is 0. Beyond 16 significant digits the high ones are shifted out,
    // leaving the last 16.
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i)
        n = n * 16 + std::uint64_t(hexDigitValue(text[i]));
    return n;
}

// Any number of # signs at either end is ignored. The length is counted in characters, and what
// remains is read by scanHexNumber, so its rules on prefixes and stopping apply.
std::optional<HexColor> parseHexColor(std::string_view text) {
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    const std::int64_t length = characterCount(text);
    if (length != 6 && length != 8) return std::nullopt;

    const std::uint64_t n = scanHexNumber(text);
    auto byte = [&](int shift) { return std::uint8_t(n >> shift & 0xFF); };
    // Pairs are taken in text order: "80FF0040" gives 128, 255, 0, 64. With six digits the fourth
    // component is 255.
    if (length == 8) return HexColor{byte(24), byte(16), byte(8), byte(0)};
    return HexColor{byte(16), byte(8), byte(0), 255};
}

std::string styleColorToHex(double red, double green, double blue) {
    // Clamping comes before the conversion to int, so infinities never reach it and each component
    // fits two hex digits. For example, 0.5 gives 127.5, rounds to 128 and prints as 80.
    auto component = [](double v) {
        if (!(v >= 0)) return 0; // NaN and below 0
        if (v >= 1) return 255;
        return int(std::round(v * 255)); // halves away from zero
    };
    // Exactly # plus six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(red), component(green), component(blue));
    return text;
}

// Case is ignored, and any unrecognized name falls back to regular.
StyleFontWeight styleFontWeight(std::string_view name) {
    const std::string lower = toLowerFull(name);
    if (lower == "bold") return StyleFontWeight::bold;
    if (lower == "semibold") return StyleFontWeight::semibold;
    if (lower == "medium") return StyleFontWeight::medium;
    return StyleFontWeight::regular;
}

// The whole text must be one finite number, so "12px", " 5" and an empty text give nothing.
std::optional<double> readStyleNumber(std::string_view text) {
    std::string_view digits = text;
    // The C syntax allows a plus sign; the reader below takes only a minus.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // Without this test "+-5" would be read as -5 once the plus is gone.
        if (!digits.empty() && digits.front() == '-') return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts "inf" and "nan" and stops quietly at the first character it cannot use,
    // so both the end position and finiteness are checked besides the error code.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tolvarine
