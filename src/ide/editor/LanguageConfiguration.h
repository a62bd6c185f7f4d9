#pragma once
// What the code editor knows of a language: the patterns that colour its text, its comment prefix and
// its reserved words and operators, and optionally a language service that offers completions.

#include <QString>
#include <QStringList>
#include <memory>

namespace tolvarine {

class TolvarineLanguageService;

#define TOLVARINE_RESERVED_WORDS(X)                                                                          \
    X(If)                                                                                                    \
    X(Then)                                                                                                  \
    X(Else) X(ElseIf) X(End) X(For) X(To) X(Step) X(Next) X(Each) X(In) X(While) X(Do) X(Loop) X(Until)      \
        X(Select) X(Case) X(Var) X(Dim) X(As) X(Sub) X(Function) X(Return) X(Class) X(Interface) X(Module)   \
            X(New) X(Me) X(Self) X(Super) X(Inherits) X(Implements) X(Property) X(Method) X(Try) X(Catch)    \
                X(Finally) X(Throw) X(And) X(Or) X(Not) X(Xor) X(Mod) X(Import) X(Is) X(Break) X(Continue)   \
                    X(Exit) X(Print) X(PrintLn) X(Stop) X(True) X(False) X(Nil) X(String) X(Integer)         \
                        X(Double) X(Boolean) X(Array)

struct LanguageConfiguration {
    QString name;
    bool squareBracketsArePairs = false;
    bool curlyBracketsArePairs = false;
    bool caseInsensitiveReservedWords = false;
    bool indentationSensitiveScoping = false;
    QString stringPattern;
    QString characterPattern; // empty: none
    QString numberPattern;
    QString lineCommentPrefix;
    QString identifierPattern;
    QString operatorPattern;
    QStringList reservedWords;
    QStringList reservedOperators;
    std::shared_ptr<TolvarineLanguageService> languageService;
};

LanguageConfiguration makeLanguageConfiguration(std::shared_ptr<TolvarineLanguageService> service = nullptr);

} // namespace tolvarine
