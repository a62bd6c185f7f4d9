#pragma once
// The panel's face outside Form mode: the read-only overview of the open source file. The panel makes it
// when it turns to that face and drops it when it turns back to the form inspector; in between the
// overview follows the window's subjects it shows by itself. Its RUNTIME switch is the panel's
// `showRuntimeVars`.

#include <QWidget>

namespace tolvarine {

class EditorState;
class InspectorView;
class OpenProject;
class ProgramRunState;

// The overview of the window's document on show, its project and its runs.
QWidget* makeCodeOverview(InspectorView& panel, ProgramRunState& program, EditorState& editor,
                          OpenProject& project, QWidget* parent);

} // namespace tolvarine
