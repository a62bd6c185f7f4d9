#pragma once
// The named text styles of forms: five built-in styles and the project's own ones from "Styles.style". A
// style name resolves to the full look a control shows: the defaults overlaid with the built-in style of
// that name or, only when no built-in style bears it, with the project's style of that name. Beside the
// sheet stand the small rules that the designer's previews, the style editor and the form runtime share:
// the colour-text reader, the case transformation and the weight names.

#include "forms/model/ModelListeners.h"
#include "platform/JsonOtherKeys.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// One named text style; every field is optional (unset fields leave the look underneath alone).
struct FormStyleDefinition {
    std::optional<double> fontSize{}; // points
    std::optional<std::string> fontWeight{};
    std::optional<std::string> foregroundColor{}; // "#RRGGBB"
    std::optional<std::string> fontFamily{};
    std::optional<bool> fontItalic{};
    std::optional<bool> fontUnderline{};
    std::optional<bool> fontStrikethrough{};
    std::optional<double> letterSpacing{}; // points
    std::optional<std::string> textTransform{};
    std::optional<double> lineHeight{};
    // Keys of the style this version does not know, each with its JSON value as text: written back as
    // they came, so a file of another version loses nothing through a save here.
    JsonOtherKeys otherKeys{};
    friend bool operator==(const FormStyleDefinition&, const FormStyleDefinition&) = default;
};

using FormStyleMap = std::map<std::string, FormStyleDefinition>;

// A style name resolved: what a control shows.
struct ResolvedStyle {
    double fontSize = 13;
    std::string fontWeight = "regular";
    std::optional<std::string> fontFamily;
    bool fontItalic = false;
    bool fontUnderline = false;
    bool fontStrikethrough = false;
    std::optional<std::string> foregroundColor;
    std::optional<double> letterSpacing;
    std::optional<std::string> textTransform;
    std::optional<double> lineHeight; // kept, not shown
    friend bool operator==(const ResolvedStyle&, const ResolvedStyle&) = default;
};

// The built-in styles in the order the style editor lists them.
inline constexpr std::array<std::string_view, 5> kBuiltInStyleNames = {"Heading", "Subheading", "Body",
                                                                       "Caption", "Footnote"};

// A window's sheet of the project's own styles. Observable: listeners hear of every change of the user
// styles to a different map, never of an assignment of an equal one.
class FormStyleSheet {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void userStylesChanged(FormStyleSheet& sheet) = 0;
    };

    // The project's styles by name (exact, case-sensitive); never written with the built-in ones.
    const FormStyleMap& userStyles() const { return styles; }
    void setUserStyles(FormStyleMap newStyles);
    // Inserts or replaces one style, as one change.
    void setUserStyle(const std::string& name, const FormStyleDefinition& definition);
    // Removes one style, as one change; nothing when there is none of that name.
    void removeUserStyle(const std::string& name);

    // Never fails: an empty name or a name no style bears gives the defaults (13 points, "regular").
    ResolvedStyle resolve(std::string_view name) const;

    // The five built-in styles, made once and never changed.
    static const FormStyleMap& builtInStyles();
    // The built-in style of that name (exact), or none.
    static const FormStyleDefinition* builtInStyle(std::string_view name);

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

private:
    FormStyleMap styles;
    ModelListeners<Listener> listeners;
};

// The version of the style file this program writes. A file of a later version may mean more than this
// program reads of it: it is read as far as it can be, never written over without asking.
inline constexpr std::uint64_t kStyleFileVersion = 1;

// The whole content of a project's "Styles.style": {"styles": {name: definition}, "version": 1}, and the
// top-level keys this version does not know (JSON values as text), kept for the next write.
struct StyleFileFormat {
    std::uint64_t version = kStyleFileVersion;
    FormStyleMap styles;
    JsonOtherKeys otherKeys{};
};

// Reads a style file's text. Both keys must be there with values of the right types ("version" a whole
// number from 0 to 2^64 - 1, "styles" an object), and every field of a definition must have its type; `null` reads as unset.
// Other keys, at the top and in each style, are kept in `otherKeys`. Anything else (not JSON included)
// gives nothing, and `error` says why. A file of a later version than `kStyleFileVersion` is read as far as
// it can be: a style that is no object and a field of another type are passed over.
std::optional<StyleFileFormat> readStyleFile(std::string_view jsonText, std::string* error = nullptr);

// The style file's text: pretty-printed JSON with sorted keys, unset fields left out, the other keys
// written back beside the known ones. A number that is not finite has no JSON form and is left out as if
// unset.
std::string styleFileText(const StyleFileFormat& file);

// A sheet with the styles of a style file's text; with no styles at all when the text does not read.
FormStyleSheet styleSheetFromText(std::string_view jsonText);

// The text as the style's transform shows it, by its lower-cased `textTransform`: "uppercase",
// "lowercase", or "capitalize" (the first letter of every word upper case, the other letters lower; words
// are split at blanks and line breaks only); any other transform, or none, leaves the text unchanged.
std::string applyTextTransform(std::string_view text, const ResolvedStyle& style);

// A colour read from a colour text, 0 to 255 each.
struct HexColor {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const HexColor&, const HexColor&) = default;
};

// The hexadecimal number at the start of a text: blanks and a "0x" or "0X" first are allowed, reading
// stops at the first character that is no hexadecimal digit; 0 when there is no digit.
std::uint64_t scanHexNumber(std::string_view text);

// Reads "#RRGGBB" or "#RRGGBBAA" (number signs at either end ignored). The length decides: six or eight
// characters; the value is the hexadecimal number at the start of the rest (blanks and a "0x" first
// allowed, reading stops at the first character that is no digit), so "#12GG56" is blue 0x12.
std::optional<HexColor> parseHexColor(std::string_view text);

// "#RRGGBB" of components between 0 and 1, each rounded to the nearest of 0 to 255 (halves away from
// zero); a component outside that range is clamped, one that is not a number counts as 0.
std::string styleColorToHex(double red, double green, double blue);

enum class StyleFontWeight { regular, medium, semibold, bold };
// A weight name in any letter case: "bold", "semibold" and "medium" name those weights, any other text
// (the empty one included) regular.
StyleFontWeight styleFontWeight(std::string_view name);

// A number field's text as the style editor stores it: the whole text must be one decimal number (an
// optional sign, digits with an optional point and fraction, an optional exponent), nothing before or
// after it; a text that is not a finite number gives none.
std::optional<double> readStyleNumber(std::string_view text);

} // namespace tolvarine
