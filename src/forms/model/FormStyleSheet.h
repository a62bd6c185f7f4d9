#pragma once
// The named text styles of forms: five built-in styles under the project's own ones from "Styles.style".
// A style name resolves to the full look a control shows: the defaults, then the built-in style of that
// name, then the project's style of that name, each field overriding only where it is set.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// One named text style; every field is optional (unset fields leave the look underneath alone).
struct FormStyleDefinition {
    std::optional<double> fontSize; // points
    std::optional<std::string> fontWeight;
    std::optional<std::string> foregroundColor; // "#RRGGBB" or "#RRGGBBAA"
    std::optional<std::string> fontFamily;
    std::optional<bool> fontItalic;
    std::optional<bool> fontUnderline;
    std::optional<bool> fontStrikethrough;
    std::optional<double> letterSpacing; // points
    std::optional<std::string> textTransform;
    std::optional<double> lineHeight;
};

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
};

class FormStyleSheet {
public:
    // The project's styles by name; the built-in ones are never among them (and never written to a file).
    std::map<std::string, FormStyleDefinition> userStyles;

    // Never fails: a name no style bears gives the defaults (13 points, "regular").
    ResolvedStyle resolve(std::string_view name) const;

    // The built-in style of that name ("Heading", "Subheading", "Body", "Caption", "Footnote"), or none.
    static const FormStyleDefinition* builtInStyle(std::string_view name);
};

// The whole content of a project's "Styles.style": {"version": 1, "styles": {name: definition}}.
struct StyleFileFormat {
    int version = 1;
    std::map<std::string, FormStyleDefinition> styles;
};

// Reads a style file's text. Both keys must be there with values of the right types, and every field of
// a definition must have its type; anything else (not JSON included) gives nothing.
std::optional<StyleFileFormat> readStyleFile(std::string_view jsonText);

// A sheet with the styles of a style file's text; with no styles at all when the text does not read.
FormStyleSheet styleSheetFromText(std::string_view jsonText);

// The text as the style's transform shows it, by its lower-cased `textTransform`: "uppercase",
// "lowercase", or "capitalize" (the first letter of every word upper case, the other letters lower);
// any other transform, or none, leaves the text unchanged.
std::string applyTextTransform(std::string_view text, const ResolvedStyle& style);

} // namespace tolvarine
