#pragma once
// The six guides of the documentation window, and where their installed HTML pages are found.
//
// Interface for the app shell and the assistant: `documentationFile(DocTab::language)` is the language
// guide the assistant may read; the shell's `switchDocTab` command calls
// `DocumentationWindow::selectTab` with a `DocTab`.

#include <QString>
#include <optional>

namespace tolvarine {

// case, title (its raw value), symbol, resource name, search placeholder
#define TOLVARINE_DOC_TABS(X)                                                                                \
    X(language, "Language", "book", "LanguageGuide", "Search in Language Guide...")                          \
    X(application, "Application", "desktopcomputer", "ApplicationGuide", "Search in Application Guide...")   \
    X(beginner, "Beginner", "graduationcap", "BeginnerGuide", "Search in Beginner's Guide...")               \
    X(api, "API", "bolt", "APIReference", "Search in API Reference...")                                      \
    X(kids, "Kids", "sparkles", "KidsGuide", "Search in Kids Guide...")                                      \
    X(teacher, "Teacher", "person.fill", "TeacherGuide", "Search in Teacher's Guide...")

enum class DocTab {
#define TOLVARINE_DOC_TAB_ENUM(name, title, symbol, resource, placeholder) name,
    TOLVARINE_DOC_TABS(TOLVARINE_DOC_TAB_ENUM)
#undef TOLVARINE_DOC_TAB_ENUM
};

inline constexpr DocTab kAllDocTabs[] = {
#define TOLVARINE_DOC_TAB_LIST(name, title, symbol, resource, placeholder) DocTab::name,
    TOLVARINE_DOC_TABS(TOLVARINE_DOC_TAB_LIST)
#undef TOLVARINE_DOC_TAB_LIST
};

QString docTabTitle(DocTab tab);
QString docTabSymbol(DocTab tab);
QString docTabResource(DocTab tab);
QString docTabPlaceholder(DocTab tab);
// Exactly one of the six titles (case-sensitive); nothing for any other text.
std::optional<DocTab> docTabFromRaw(const QString& raw);

// The folder holding the installed guides ("share/tolvarine-ide/docs" beside the program), else the
// project's own "docs/guide" folder of a build tree; empty when neither has the language guide.
QString documentationFolder();
// The guide's page ("<resource>.html" in that folder), or the empty text when it is missing.
QString documentationFile(DocTab tab);

} // namespace tolvarine
