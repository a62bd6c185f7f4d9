#include "ide/inspector/CodeOverview.h"

#include "ide/inspector/CodeOverviewView.h"
#include "ide/inspector/InspectorView.h"

namespace tolvarine {

QWidget* makeCodeOverview(InspectorView& panel, ProgramRunState& program, EditorState& editor,
                          OpenProject& project, QWidget* parent) {
    auto* overview = new CodeOverviewView(program, editor, project, parent);
    // The switch is the panel's: it outlives this face, so the choice holds across Form mode.
    overview->setShowRuntimeVars(panel.showRuntimeVars());
    QObject::connect(overview, &CodeOverviewView::showRuntimeVarsChanged, &panel, &InspectorView::setShowRuntimeVars);
    QObject::connect(&panel, &InspectorView::showRuntimeVarsChanged, overview, &CodeOverviewView::setShowRuntimeVars);
    return overview;
}

} // namespace tolvarine
