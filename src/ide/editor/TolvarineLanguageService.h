#pragma once
// Completions for the members of a standard-library module, offered after the module's name and a
// point ("Math." offers "PI", "Sqrt", ...). It follows the open document's text; the code editor
// can be given it through its language configuration.
// No window attaches it yet: the editor is made without a language service, so it shows no completion
// list. The service stays whole, with its own tests, as the completions the configuration's
// `languageService` slot is for; a window that attaches it uses all of it.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvarine {

struct CompletionItem {
    QString name;       // shown, sorted and filtered by
    QString insertText; // "Sqrt(", "Random()" or "PI"
    bool preselected = false;
};

struct CompletionContext {
    std::optional<QString> qualifier; // the module name before the point, if any
    QString partialWord;
};

class TolvarineLanguageService {
public:
    bool documentIsOpen() const { return open; }
    const QString& text() const { return text_; }
    void documentOpened(const QString& text);
    // The four change numbers of the editor are not needed: the whole new text is kept.
    void documentChanged(const QString& newText);
    void documentClosed();

    // Characters after which the editor asks for completions.
    QStringList triggerCharacters() const { return {}; }
    // The members of the module named before the point at `location` (an offset into the text),
    // filtered by the word typed after it; all of them a complete list.
    std::vector<CompletionItem> memberCompletions(qsizetype location) const;

    static CompletionContext completionContext(QStringView textBeforeCursor);

private:
    bool open = false;
    QString text_;
};

} // namespace tolvarine
