#pragma once
// Shared by the inspector's widget tests and pictures: a window's state designing a form of a program in
// a project folder, with the inspector panel shown beside nothing else.

#include "PanelsTestSupport.h"
#include "ide/inspector/InspectorView.h"
#include "ide/state/AppState.h"

#include <QApplication>
#include <QWidget>
#include <memory>

namespace tolvarine::testing {

struct InspectorFixture {
    PanelsWindow window;
    AppState& state = *window.state;
    QString project;
    QString file;
    std::unique_ptr<InspectorView> panel;

    explicit InspectorFixture(const QString& source, int height = 900) {
        project = window.makeProject(QStringLiteral("Forms"), {{QStringLiteral("Main.code"), source}});
        state.openProject(project);
        file = project + QStringLiteral("/Main.code");
        state.openFileAt(file);
        state.chooseFirstForm();
        state.editor().setEditorMode(EditorMode::form);
        panel = std::make_unique<InspectorView>(state);
        panel->resize(280, height);
        panel->show();
        settle();
    }
    void select(const char* name) {
        state.setSelectedFormControl(name ? state.currentForm()->control(name) : nullptr);
        settle();
    }
    template <typename T> T* child(const QString& name) const {
        return panel->column() ? panel->column()->findChild<T*>(name) : nullptr;
    }
    std::string code() const { return state.editor().currentFileContent().toStdString(); }
};

} // namespace tolvarine::testing
