#pragma once
// What the code editor knows of a language: the patterns that colour its text, its comment prefix and
// its reserved words and operators, and optionally a language service that offers completions.

#include <QString>
#include <QStringList>
#include <memory>

namespace tolvarine {

class TolvarineLanguageService;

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
    QStringList reservedWords; // coloured as keywords
    QStringList reservedOperators;
    std::shared_ptr<TolvarineLanguageService> languageService;
};

LanguageConfiguration makeLanguageConfiguration(std::shared_ptr<TolvarineLanguageService> service = nullptr);

} // namespace tolvarine
