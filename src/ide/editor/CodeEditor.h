#pragma once
// The code editor component: a plain-text editor with a line-number gutter (breakpoints are set by a
// click on a number), a minimap, wrapped lines, a colour theme, colouring by a language configuration
// and messages shown at lines (errors, and the line where a program is paused).

#include "ide/editor/EditorTheme.h"
#include "ide/editor/LanguageConfiguration.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>
#include <optional>
#include <vector>

namespace tolvarine {

class LineNumberGutter;
class Minimap;
class SyntaxHighlighter;

struct EditorMessage {
    enum class Kind { error, live };
    Kind kind = Kind::error;
    int line = 0; // zero-based, within the text
    int column = 0;
    int length = 1;
    QString summary;
};

struct BreakpointMark {
    int line = 0; // one-based
    bool enabled = true;
};

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(const LanguageConfiguration& configuration, QWidget* parent = nullptr);
    ~CodeEditor() override;

    // Lines longer than this wrap anywhere and are coloured only at their start: breaking a line of
    // hundreds of thousands of characters at word boundaries, or giving it a colour per token, takes time
    // that grows with the square of its length.
    static constexpr int kLongLine = 10000;
    // Replaces the text, choosing the wrapping for its longest line before the first layout.
    void setPlainText(const QString& text);
    // The text as saved and run: a line held as several blocks (see LinePieces.h) is one line here.
    QString text() const;
    // Replaces the whole text as one step of the undo history (joined to the step before with
    // `joinPrevious`), as the assistant puts code in.
    void replaceText(const QString& text, bool joinPrevious = false);
    // A document of this editor's kind holding `text` (laid out as plain text, coloured as the editor
    // colours, with no undo history yet), for `showDocument`; `parent` owns it.
    QTextDocument* makeDocument(const QString& text, QObject* parent) const;
    // Texts of at least this many characters are made into documents by `makeDocumentLater`: made at once,
    // one of millions of characters held the window for hundreds of milliseconds.
    static constexpr qsizetype kMadeLater = 256 * 1024;
    // What `makeDocument` makes, made on a pool thread and handed to `done` on the window's thread, owned by
    // `parent`. Nothing is handed when `parent` has gone by then (the document goes).
    void makeDocumentLater(const QString& text, QObject* parent,
                           std::function<void(QTextDocument*)> done) const;
    // Shows `document` (one of `makeDocument`'s), with its own text and undo history: one editor serves
    // many documents, one an open file. The editor's first document goes the first time.
    void showDocument(QTextDocument* document);

    const LanguageConfiguration& configuration() const { return configuration_; }
    const EditorTheme& theme() const { return theme_; }
    void setTheme(const EditorTheme& theme);
    SyntaxHighlighter& highlighter() const { return *highlighter_; }

    // Replaces the messages as a whole; lines outside the text are moved to its first or last line.
    void setMessages(std::vector<EditorMessage> messages);
    const std::vector<EditorMessage>& messages() const { return messages_; }

    // Where each message's summary is drawn, in viewport coordinates (empty for a hidden line): at the
    // right end of the first visual line of its line that leaves room, after the messages before it on
    // that line. `coversText` when no visual line has room: the summary then hides the code beneath.
    struct MessagePlace {
        QRectF rect;
        bool coversText = false;
    };
    std::vector<MessagePlace> messagePlaces() const;

    void setBreakpointMarks(std::vector<BreakpointMark> marks);
    const std::vector<BreakpointMark>& breakpointMarks() const { return marks; }

    // Puts the caret at the start of a one-based line (clamped to the text) and shows that line with
    // two lines above it.
    void showLine(qint64 line);
    // One-based line and column of the caret.
    int caretLine() const;
    int caretColumn() const;

    LineNumberGutter& gutter() const { return *gutter_; }
    Minimap& minimap() const { return *minimap_; }
    int gutterWidth() const;
    static constexpr int kMinimapWidth = 96;

    // For the gutter and the minimap.
    QTextBlock firstVisibleBlockOfView() const { return firstVisibleBlock(); }
    QRectF blockGeometry(const QTextBlock& block) const;
    QPointF contentOrigin() const { return contentOffset(); }

signals:
    // A click on the number of a one-based line.
    void breakpointToggleRequested(int line);
    // After every move of the caret: one-based line and column.
    void caretMoved(int line, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void updateMargins();
    // Wraps anywhere while the text has a line longer than `kLongLine`, at word boundaries otherwise.
    void chooseWrapping(bool longLine);
    void contentsChanged(int position, int removed, int added);
    // Messages at lines beyond the text stand at its last line until the text reaches them.
    void placeMessages();
    void updateExtraSelections();
    int clampedLine(qint64 oneBasedLine) const;

    LanguageConfiguration configuration_;
    EditorTheme theme_;
    SyntaxHighlighter* highlighter_; // the shown document's, which owns it
    QMetaObject::Connection contentsConnection;
    LineNumberGutter* gutter_;
    Minimap* minimap_;
    std::vector<EditorMessage> requestedMessages;
    std::vector<EditorMessage> messages_;
    std::vector<BreakpointMark> marks;
    bool wrapsAnywhere = false;
};

} // namespace tolvarine
