#pragma once
// The inspector's read-only overview of the file in the editor, shown while no form is designed: the
// file, its statistics, the language features, standard-library modules, file paths and forms it uses,
// and on request the variables of the last run or of the debugger's pause.
//
// Typing never waits for it: the text's figures are worked out on a copy, away from the GUI thread, once
// typing has paused for a moment, and shown when done; a result for a text that has changed since is
// dropped.

#include "ide/inspector/CodeFigures.h"

#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QLabel;
class QVBoxLayout;

namespace tolvarine {

class DebugEngineObserver;
class EditorState;
class FlowLayout;
class OpenProject;
class ProgramRunState;
class RuntimeToggle;
class RuntimeVariableList;
class StatCell;
class ThemedLabel;
class VariableInspector;

class CodeOverviewView : public QWidget {
    Q_OBJECT
public:
    // How long typing must pause before the text is looked at again.
    static constexpr int kAnalysisDelayMs = 150;

    enum class Stat { lines, characters, runtime, errors };
    // The sections that come and go with what the file holds.
    enum class Section { path, features, modules, filePaths, forms, runtime };

    // The document on show in `editor`, in `project`, and the runs of `program`: the window's, which
    // outlive the view.
    CodeOverviewView(ProgramRunState& program, EditorState& editor, OpenProject& project,
                     QWidget* parent = nullptr);
    ~CodeOverviewView() override;

    // Whether the RUNTIME section lists the variables; off for a new panel.
    bool showRuntimeVars() const { return showRuntimeVars_; }
    void setShowRuntimeVars(bool on);
    // The runtime switch's action.
    void toggleRuntimeVariables();

    // The figures on show, and whether they are those of the editor's current text.
    const CodeFigures& figures() const { return shown; }
    bool isUpToDate() const;
    // A copy of the text is being worked on.
    bool isAnalysing() const { return analysing; }

    StatCell& statCell(Stat stat) const;
    QWidget& section(Section section) const;
    QString sectionTitle(Section section) const;
    QString fileName() const;
    QString projectName() const;
    QString pathText() const;
    RuntimeToggle& runtimeToggle() const { return *toggle; }
    RuntimeVariableList& runtimeList() const { return *variableList; }
    QWidget& runtimeEmptyState() const { return *emptyState; }

Q_SIGNALS:
    // New figures are on show.
    void figuresShown();
    void showRuntimeVarsChanged(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct SectionParts {
        QWidget* box = nullptr;
        QLabel* title = nullptr;
        QVBoxLayout* rows = nullptr;
    };

    void buildStatic();
    SectionParts makeListSection(Section section, const QString& title);
    void editorFieldsChanged();
    void runFieldsChanged();
    void consoleFieldsChanged();
    void projectFieldsChanged();
    // The style editor or the project settings are on show, not the code.
    bool showsSettingsPage() const;
    void showPath();
    void variablesChanged();
    void startAnalysis();
    void analysisFinished();
    void showFigures(const CodeFigures& figures, bool rebuildAll);
    void showRuntimeSection();

    ProgramRunState& program;
    EditorState& editor;
    OpenProject& project;
    DebugEngineObserver* engineObserver;
    bool showRuntimeVars_ = false;
    // Whether the RUNTIME list shows the latest run's variables: only while the file in the editor is the
    // one that run ran.
    bool runtimeShowsRun = false;
    const VariableInspector* shownStoppedRun = nullptr;

    // The text as the editor holds it and the one the figures on show were made from.
    QString currentText;
    std::uint64_t textGeneration = 0;
    std::uint64_t shownGeneration = 0;
    std::uint64_t runningGeneration = 0;
    bool analysing = false;
    QTimer analysisTimer;
    QFutureWatcher<CodeFigures> watcher;
    CodeFigures shown;

    ThemedLabel* fileNameLabel = nullptr;
    ThemedLabel* projectLabel = nullptr;
    QWidget* statisticsBox = nullptr;
    StatCell* cells[4] = {};
    QWidget* codeBox = nullptr;
    QWidget* pathBox = nullptr;
    QLabel* pathLabel = nullptr;
    QWidget* featuresBox = nullptr;
    FlowLayout* chips = nullptr;
    SectionParts modules, filePaths, forms;
    QWidget* runtimeBox = nullptr;
    RuntimeToggle* toggle = nullptr;
    RuntimeVariableList* variableList = nullptr;
    QWidget* emptyState = nullptr;
    bool restyling = false;
};

} // namespace tolvarine
