#include "ide/editor/LanguageConfiguration.h"

namespace tolvarine {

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
