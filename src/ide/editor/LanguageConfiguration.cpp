#include "ide/editor/LanguageConfiguration.h"

#include "language/syntax/Token.h"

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
    // The language's keywords and no other word: a name a program may use for its own variable
    // (Module, Method, Property...) is coloured as the name it is.
    for (std::string_view word : kKeywordTexts)
        c.reservedWords << QString::fromLatin1(word.data(), qsizetype(word.size()));
    c.reservedOperators = {"+", "-", "*", "/", "\\", "^", "=", "<>", "<", "<=", ">", ">=", "->", "&"};
    c.languageService = std::move(service);
    return c;
}

} // namespace tolvarine
