/*
 * Decides whether a text can name a control and, if not, why. Both public checks trim blanks, test
 * the identifier rule, then compare case-folded names with the other controls; one returns the
 * name to use, the other a message for the user, where no value means the name is fine.
 */
#include "forms/model/ControlNames.h"

#include "forms/model/FormCodeText.h"
#include "language/syntax/Token.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

bool isNameLetter(UChar32 c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isNameDigit(UChar32 c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Takes in every numeric type, not just decimal digits, so "x²" passes as a name.
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

bool isControlIdentifier(std::string_view name) {
    if (name.empty()) return false;
    std::int32_t at = 0;
    const auto length = std::int32_t(name.size());
    bool first = true;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(name.data(), at, length, c);
        // U8_NEXT moves `at` past the character it reads and gives a negative value for malformed
        // UTF-8, which refuses the whole name.
        if (c < 0) return false;
        const bool letter = c == '_' || isNameLetter(c);
        if (first ? !letter : !(letter || isNameDigit(c))) return false;
        first = false;
    }
    const KeywordTable& keywords = lowercaseKeywords();
    return keywords.find(foldCase(name)) == keywords.end();
}

namespace {

std::string_view withoutBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> controlNameProblem(std::string_view text, const FormControlList& controls,
                                              const Uuid& controlId, std::string_view windowVariable) {
    text = withoutBlanks(text);
    // Short enough for one line beside the inspector's field.
    if (text.empty()) return "A name is needed";
    if (!isControlIdentifier(text)) {
        // isControlIdentifier tells only yes or no, so the keyword look-up is repeated to pick the
        // message. "2nd" gets the digit message, while "my button" falls through to the general
        // one.
        const KeywordTable& keywords = lowercaseKeywords();
        if (keywords.find(foldCase(text)) != keywords.end()) return "A word of the language";
        if (text.front() >= '0' && text.front() <= '9') return "Starts with a digit";
        return "Letters, digits and _ only";
    }
    const std::string folded = foldCase(text);
    if (!windowVariable.empty() && foldCase(windowVariable) == folded) return "The window\u2019s variable";
    // The control's own id is skipped, so it can keep its name or change just the letter case, as
    // from "okbutton" to "OkButton".
    for (const auto& other : controls)
        if (other && other->id != controlId && foldCase(other->name) == folded) return "Used by another control";
    return std::nullopt;
}

// Does not know the window's variable, so it can accept a name that controlNameProblem refuses for
// that reason.
std::optional<std::string> acceptedControlName(std::string_view text, const FormControlList& controls,
                                               const Uuid& controlId) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!isControlIdentifier(text)) return std::nullopt;
    const std::string folded = foldCase(text);
    for (const auto& other : controls)
        if (other && other->id != controlId && foldCase(other->name) == folded) return std::nullopt;
    // The trimmed text goes back in the letter case it was typed in; folding serves the comparison
    // only.
    return std::string(text);
}

} // namespace tolvarine
