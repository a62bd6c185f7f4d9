/*
 * Maps each guide tab to its texts and finds its HTML page on disk. The four text lookups are
 * generated from the tab table in the header, so a new row there reaches all of them. A page is
 * found in two steps: `documentationFolder` picks the folder, then `documentationFile` adds the
 * tab's resource name and checks that the file exists.
 */
#include "app/welcome/DocumentationPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvarine {

// Expands to a whole function whose switch has one case per table row; `column` is the macro that
// picks the value to return. The final return covers a value outside the enum.
#define TOLVARINE_DOC_TAB_FIELD(function, column)                                                            \
    QString function(DocTab tab) {                                                                           \
        switch (tab) { TOLVARINE_DOC_TABS(column) }                                                          \
        return {};                                                                                           \
    }
#define TOLVARINE_DOC_TITLE(name, title, symbol, resource, placeholder)                                      \
    case DocTab::name:                                                                                       \
        return QStringLiteral(title);
#define TOLVARINE_DOC_SYMBOL(name, title, symbol, resource, placeholder)                                     \
    case DocTab::name:                                                                                       \
        return QStringLiteral(symbol);
#define TOLVARINE_DOC_RESOURCE(name, title, symbol, resource, placeholder)                                   \
    case DocTab::name:                                                                                       \
        return QStringLiteral(resource);
#define TOLVARINE_DOC_PLACEHOLDER(name, title, symbol, resource, placeholder)                                \
    case DocTab::name:                                                                                       \
        return QStringLiteral(placeholder);
TOLVARINE_DOC_TAB_FIELD(docTabTitle, TOLVARINE_DOC_TITLE)
TOLVARINE_DOC_TAB_FIELD(docTabSymbol, TOLVARINE_DOC_SYMBOL)
TOLVARINE_DOC_TAB_FIELD(docTabResource, TOLVARINE_DOC_RESOURCE)
TOLVARINE_DOC_TAB_FIELD(docTabPlaceholder, TOLVARINE_DOC_PLACEHOLDER)
#undef TOLVARINE_DOC_TITLE
#undef TOLVARINE_DOC_SYMBOL
#undef TOLVARINE_DOC_RESOURCE
#undef TOLVARINE_DOC_PLACEHOLDER
#undef TOLVARINE_DOC_TAB_FIELD

std::optional<DocTab> docTabFromRaw(const QString& raw) {
    // The title doubles as the raw value, so changing a title in the table also changes which text
    // is accepted here.
    for (DocTab tab : kAllDocTabs)
        if (docTabTitle(tab) == raw) return tab;
    return std::nullopt;
}

QString documentationFolder() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // Tried in this order, so installed guides win over those of the source tree.
    const QString candidates[] = {QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/tolvarine-ide/docs"))),
                                  QDir::cleanPath(programFolder.filePath(QStringLiteral(TOLVARINE_DOCS_SOURCE_DIR)))};
    // The language guide stands for the whole folder; a folder without it is passed over even if
    // it holds other guides.
    for (const QString& folder : candidates)
        if (QFileInfo::exists(folder + QStringLiteral("/LanguageGuide.html"))) return folder;
    return {};
}

QString documentationFile(DocTab tab) {
    const QString folder = documentationFolder();
    if (folder.isEmpty()) return {};
    const QString path = folder + QLatin1Char('/') + docTabResource(tab) + QStringLiteral(".html");
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace tolvarine
