/*
 * Answers a line edit's ShortcutOverride for Undo or Redo from an event filter: left unaccepted,
 * the key goes on to the window's shortcuts.
 */
#include "ui/HistoryKeys.h"

#include <QKeyEvent>
#include <QObject>

namespace tolvarine {

namespace {

class HistoryKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field || !leavesHistoryKeyToWindow(*field, event)) return false;
        // Returning true as well keeps the field's own handler from seeing the event and accepting
        // it.
        event->ignore();
        return true;
    }
};

} // namespace

bool leavesHistoryKeyToWindow(const QLineEdit& field, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return (key->matches(QKeySequence::Undo) && !field.isUndoAvailable()) ||
           (key->matches(QKeySequence::Redo) && !field.isRedoAvailable());
}

void passHistoryKeysWhenEmpty(QLineEdit& field) {
    // The field is the filter's parent and deletes it.
    field.installEventFilter(new HistoryKeyFilter(&field));
}

} // namespace tolvarine
