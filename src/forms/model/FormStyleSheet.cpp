#include "forms/model/FormStyleSheet.h"

#include "language/UnicodeText.h"

#include <array>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace tolvarine {

namespace {

struct BuiltInStyle {
    std::string_view name;
    FormStyleDefinition definition;
};

const std::array<BuiltInStyle, 5>& builtInStyles() {
    static const std::array<BuiltInStyle, 5> styles = [] {
        auto make = [](double size, std::optional<std::string> weight, bool italic,
                       std::optional<std::string> color) {
            FormStyleDefinition d;
            d.fontSize = size;
            d.fontWeight = std::move(weight);
            if (italic) d.fontItalic = true;
            d.foregroundColor = std::move(color);
            return d;
        };
        return std::array<BuiltInStyle, 5>{{
            {"Heading", make(24, "bold", false, std::nullopt)},
            {"Subheading", make(18, "bold", false, std::nullopt)},
            {"Body", make(13, std::nullopt, false, std::nullopt)},
            {"Caption", make(11, std::nullopt, true, "#666666")},
            {"Footnote", make(10, std::nullopt, false, "#999999")},
        }};
    }();
    return styles;
}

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

// Reads one optional number, text or truth value; false when it is there (and not null) with the wrong type.
template <typename T> bool readField(const nlohmann::json& object, const char* key, std::optional<T>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    bool fits = false;
    if constexpr (std::is_same_v<T, bool>)
        fits = it->is_boolean();
    else if constexpr (std::is_same_v<T, double>)
        fits = it->is_number();
    else {
        static_assert(std::is_same_v<T, std::string>);
        fits = it->is_string();
    }
    if (!fits) return false;
    out = it->get<T>();
    return true;
}

std::optional<FormStyleDefinition> readDefinition(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    FormStyleDefinition d;
    bool ok =
        readField(object, "fontSize", d.fontSize) && readField(object, "fontWeight", d.fontWeight) &&
        readField(object, "foregroundColor", d.foregroundColor) &&
        readField(object, "fontFamily", d.fontFamily) && readField(object, "fontItalic", d.fontItalic) &&
        readField(object, "fontUnderline", d.fontUnderline) &&
        readField(object, "fontStrikethrough", d.fontStrikethrough) &&
        readField(object, "letterSpacing", d.letterSpacing) &&
        readField(object, "textTransform", d.textTransform) && readField(object, "lineHeight", d.lineHeight);
    if (!ok) return std::nullopt;
    return d;
}

bool startsWithWhiteSpace(std::string_view character) {
    std::size_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, std::int32_t(character.size()), c);
    return c >= 0 && u_isUWhiteSpace(c);
}

std::string capitalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    for (std::string_view character : characterViews(text)) {
        if (startsWithWhiteSpace(character)) {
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

const FormStyleDefinition* FormStyleSheet::builtInStyle(std::string_view name) {
    for (const BuiltInStyle& style : builtInStyles())
        if (style.name == name) return &style.definition;
    return nullptr;
}

ResolvedStyle FormStyleSheet::resolve(std::string_view name) const {
    ResolvedStyle style;
    if (const FormStyleDefinition* builtIn = builtInStyle(name)) overlay(style, *builtIn);
    if (auto it = userStyles.find(std::string(name)); it != userStyles.end()) overlay(style, it->second);
    return style;
}

std::optional<StyleFileFormat> readStyleFile(std::string_view jsonText) {
    nlohmann::json document = nlohmann::json::parse(jsonText, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    auto version = document.find("version");
    auto styles = document.find("styles");
    if (version == document.end() || !version->is_number_integer() || styles == document.end() ||
        !styles->is_object())
        return std::nullopt;
    StyleFileFormat file;
    file.version = version->get<int>();
    for (const auto& [name, value] : styles->items()) {
        std::optional<FormStyleDefinition> definition = readDefinition(value);
        if (!definition) return std::nullopt;
        file.styles.emplace(name, std::move(*definition));
    }
    return file;
}

FormStyleSheet styleSheetFromText(std::string_view jsonText) {
    FormStyleSheet sheet;
    if (std::optional<StyleFileFormat> file = readStyleFile(jsonText))
        sheet.userStyles = std::move(file->styles);
    return sheet;
}

std::string applyTextTransform(std::string_view text, const ResolvedStyle& style) {
    if (!style.textTransform) return std::string(text);
    const std::string transform = toLowerFull(*style.textTransform);
    if (transform == "uppercase") return toUpperFull(text);
    if (transform == "lowercase") return toLowerFull(text);
    if (transform == "capitalize") return capitalized(text);
    return std::string(text);
}

} // namespace tolvarine
