#include "ide/editor/DesignedSteps.h"

#include "ide/editor/LinePieces.h"

#include <QHash>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace tolvarine {

namespace {

// The oldest steps are forgotten beyond this many: the history of one document seldom holds more.
constexpr std::size_t kKeptSteps = 1000;

} // namespace

void replaceChangedStretch(QTextCursor& cursor, const QString& old, const QString& text) {
    qsizetype head = 0;
    const qsizetype shorter = std::min(old.size(), text.size());
    while (head < shorter && old[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const LinePieces pieces(*cursor.document());
    cursor.setPosition(pieces.documentPosition(int(head)));
    cursor.setPosition(pieces.documentPosition(int(old.size() - tail)), QTextCursor::KeepAnchor);
    // The stretch as it stands in `text`: a copy of megabytes held the window (fresh pages cost).
    insertTextInPieces(cursor, QString::fromRawData(text.constData() + head, text.size() - head - tail));
}

DesignedSteps::DesignedSteps(QTextDocument& document) : QObject(&document), document(document) {
    setObjectName(QStringLiteral("designedSteps"));
    // A step the code adds drops every step that stood above the depth it was added at (they could only
    // have been redone). That depth is the one the last change left: the signal of a new step comes
    // before the change's own announcement.
    settled = depth();
    connect(&document, &QTextDocument::contentsChange, this, [this] { settled = depth(); });
    connect(&document, &QTextDocument::undoCommandAdded, this, [this] {
        if (!applying) forgetStepsFrom(settled + 1);
    });
}

DesignedSteps& DesignedSteps::of(QTextDocument& document) {
    if (auto* steps =
            document.findChild<DesignedSteps*>(QStringLiteral("designedSteps"), Qt::FindDirectChildrenOnly))
        return *steps;
    return *new DesignedSteps(document);
}

std::size_t DesignedSteps::textHash() const {
    return qHash(documentText(document));
}

int DesignedSteps::depth() const {
    return document.availableUndoSteps();
}

void DesignedSteps::forgetStepsFrom(int from) {
    std::erase_if(steps, [from](const Step& step) { return step.after >= from; });
}

const DesignedSteps::Step* DesignedSteps::stepEndingHere() const {
    const int now = depth();
    const auto found =
        std::find_if(steps.rbegin(), steps.rend(), [now](const Step& s) { return s.after == now; });
    return found != steps.rend() && found->afterHash == textHash() ? &*found : nullptr;
}

const DesignedSteps::Step* DesignedSteps::stepBeginningHere() const {
    if (!document.isRedoAvailable()) return nullptr;
    const int now = depth();
    const auto found =
        std::find_if(steps.rbegin(), steps.rend(), [now](const Step& s) { return s.before == now; });
    return found != steps.rend() && found->beforeHash == textHash() ? &*found : nullptr;
}

void DesignedSteps::apply(const QString& text, bool joinPrevious, std::int64_t window) {
    const QString old = documentText(document);
    if (text == old) return;
    // Only the designer's own step just made is joined, never an edit of the code.
    const Step* previous = joinPrevious ? stepEndingHere() : nullptr;
    const int before = depth();
    applying = true;
    QTextCursor cursor(&document);
    if (previous)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    replaceChangedStretch(cursor, old, text);
    cursor.endEditBlock();
    applying = false;
    const std::size_t hash = qHash(text);
    if (previous) {
        Step& joined = steps[std::size_t(previous - steps.data())];
        joined.after = depth();
        joined.afterHash = hash;
        return;
    }
    forgetStepsFrom(before + 1);
    steps.push_back({before, depth(), qHash(old), hash, window});
    if (steps.size() > kKeptSteps) steps.erase(steps.begin());
}

bool DesignedSteps::canUndo() const {
    return document.isUndoAvailable() && stepEndingHere();
}

bool DesignedSteps::canRedo() const {
    return stepBeginningHere();
}

bool DesignedSteps::undo() {
    const Step* step = stepEndingHere();
    if (!step || !document.isUndoAvailable()) return false;
    const Step expected = *step;
    document.undo();
    if (depth() == expected.before && textHash() == expected.beforeHash) {
        moved = expected.window;
        return true;
    }
    // The history did not end in the step after all: what the undo took is given back.
    document.redo();
    return false;
}

bool DesignedSteps::redo() {
    const Step* step = stepBeginningHere();
    if (!step) return false;
    const Step expected = *step;
    document.redo();
    if (depth() == expected.after && textHash() == expected.afterHash) {
        moved = expected.window;
        return true;
    }
    document.undo();
    return false;
}

} // namespace tolvarine
