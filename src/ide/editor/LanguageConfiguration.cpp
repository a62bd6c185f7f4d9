#include "ide/editor/LanguageConfiguration.h"

#include "language/syntax/Token.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tolvarine {

namespace {

// The reserved words are the language's keywords (the token table's keyword column) and a few words it
// keeps for later: a keyword the table gains is coloured once it stands here too, which this checks.
constexpr std::string_view kReservedWordTexts[] = {
#define TOLVARINE_RESERVED_WORD_VIEW(word) #word,
    TOLVARINE_RESERVED_WORDS(TOLVARINE_RESERVED_WORD_VIEW)
#undef TOLVARINE_RESERVED_WORD_VIEW
};
constexpr bool reservesEveryKeyword() {
#define TOLVARINE_KEYWORD_RESERVED(kind, text, name, keyword)                                                \
    if (keyword && std::find(std::begin(kReservedWordTexts), std::end(kReservedWordTexts),                   \
                             std::string_view(text)) == std::end(kReservedWordTexts))                        \
        return false;
    TOLVARINE_TOKEN_KINDS(TOLVARINE_KEYWORD_RESERVED)
#undef TOLVARINE_KEYWORD_RESERVED
    return true;
}
static_assert(reservesEveryKeyword(),
              "a keyword of the token table is missing from TOLVARINE_RESERVED_WORDS");

} // namespace

LanguageConfiguration makeLanguageConfiguration(std::shared_ptr<TolvarineLanguageService> service) {
    LanguageConfiguration c;
    c.name = "Tolvarine";
    c.squareBracketsArePairs = true;
    c.curlyBracketsArePairs = false;
    c.caseInsensitiveReservedWords = true;
    c.indentationSensitiveScoping = false;
    c.stringPattern = R"(\$?"(?:[^"\\]|\\.)*")";
    c.numberPattern = R"([0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)";
    c.lineCommentPrefix = "//";
    c.identifierPattern = R"([a-zA-Z_][a-zA-Z0-9_]*)";
    c.operatorPattern = R"([+\-*\/\\^=<>&!]+)";
    c.reservedWords = {
#define TOLVARINE_RESERVED_WORD_TEXT(word) QStringLiteral(#word),
        TOLVARINE_RESERVED_WORDS(TOLVARINE_RESERVED_WORD_TEXT)
#undef TOLVARINE_RESERVED_WORD_TEXT
    };
    c.reservedOperators = {"+", "-", "*", "/", "\\", "^", "=", "<>", "<", "<=", ">", ">=", "->", "&"};
    c.languageService = std::move(service);
    return c;
}

} // namespace tolvarine
