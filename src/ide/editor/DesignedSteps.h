#pragma once
// Which steps of a code document's undo history the form designer made, so that the designer's Undo and
// Redo take back and bring back its own writes only and stop at the last edit made in the code (the
// editor's Undo goes on from there). A step is known by the depth of the history on each side of it and
// by the text there, so that no step the code's own edits have buried or dropped is taken for the
// designer's.

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace tolvarine {

// Makes the document of `cursor`, whose text (pieces of a line joined) is `old`, hold `text` by replacing only the stretch that
// differs, so that the caret, the scroll position and the undo steps before stay (within the cursor's
// edit block, when one is open).
void replaceChangedStretch(QTextCursor& cursor, const QString& old, const QString& text);

class DesignedSteps : public QObject {
    Q_OBJECT
public:
    // The record of `document`, made on first use; it goes with the document.
    static DesignedSteps& of(QTextDocument& document);

    // Puts `text` in place of the document's text as a step of the designer's: only the stretch that
    // changed is replaced, so the caret, the scroll position and the earlier steps stay. `joinPrevious`
    // makes it part of the designer's step just made (the writes of one user action are one step).
    // `window` marks the step with the designed window it was made in (the designer shows that window
    // again when the step is taken back or brought back); -1: none.
    void apply(const QString& text, bool joinPrevious, std::int64_t window = -1);
    // Whether the step at the top of the history (for Redo: the next one to bring back) is the designer's.
    bool canUndo() const;
    bool canRedo() const;
    // Takes back (brings back) that step; false, with the document unchanged, when it is not the designer's.
    bool undo();
    bool redo();
    // The window the step last taken back or brought back was made in (-1: none known).
    std::int64_t movedWindow() const { return moved; }

private:
    explicit DesignedSteps(QTextDocument& document);
    struct Step {
        int before = 0, after = 0; // the history's depth without and with the step
        std::size_t beforeHash = 0, afterHash = 0;
        std::int64_t window = -1;
    };
    std::size_t textHash() const;
    int depth() const;
    // The designer's step that ends (begins) where the document stands now, or none.
    const Step* stepEndingHere() const;
    const Step* stepBeginningHere() const;
    void forgetStepsFrom(int depth);

    QTextDocument& document;
    std::vector<Step> steps;
    int settled = 0; // the history's depth when the last change ended
    bool applying = false;
    std::int64_t moved = -1;
};

} // namespace tolvarine
