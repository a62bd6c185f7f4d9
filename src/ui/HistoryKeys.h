#pragma once
// A line edit claims Undo and Redo even with nothing of its own to take back, and the window's shortcuts
// then never hear them. These let the keys go on to the window while the field's own history is empty
// (an inspector or style field whose edit is already the window's).

#include <QEvent>
#include <QLineEdit>

namespace tolvarine {

// Whether `event` asks `field` to take Undo or Redo while it has nothing of its own for that key.
bool leavesHistoryKeyToWindow(const QLineEdit& field, QEvent* event);

// Makes `field` leave Undo and Redo to the window whenever its own history for the key is empty.
void passHistoryKeysWhenEmpty(QLineEdit& field);

} // namespace tolvarine
