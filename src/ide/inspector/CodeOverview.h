#pragma once
// The panel's face outside Form mode: the read-only overview of the open source file. The panel makes it
// when it turns to that face and drops it when it turns back to the form inspector; in between the
// overview follows the window's state by itself. Its RUNTIME switch is the panel's `showRuntimeVars`.

#include <QWidget>

namespace tolvarine {

class InspectorView;

QWidget* makeCodeOverview(InspectorView& panel, QWidget* parent);

} // namespace tolvarine
