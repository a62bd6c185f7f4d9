// The window as its runs see it, and the window's end, which stops its run.

#include "ide/state/AppState.h"
#include "ide/state/AppStateForms.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/LogWriter.h"
#include "ide/state/ProjectSearch.h"

#include <QTimer>

namespace tolvarine {

class AppState::RunWindow final : public ProgramRunWindow {
public:
    explicit RunWindow(AppState& state) : state(state) {}

    const QString& documentText() const override { return state.fields.currentFileContent; }
    const QString& documentName() const override { return state.fields.currentFileName; }
    const QString& documentPath() const override { return state.fields.currentFileURL; }
    std::optional<QUuid> documentTab() const override { return state.fields.activeTabId; }
    std::optional<QString> projectFolder() const override { return state.projectFolder(); }
    QString projectName() const override { return state.fields.projectName; }
    LogLevel logThreshold() const override { return state.logThreshold(); }
    std::string styleFileText() const override { return state.styleFileText(); }
    void saveAllTabs() override { state.saveAllTabs(); }
    void showDebugger() override { state.setBottomPanel(BottomPanel::debugger); }
    void showError(const QString& fileName, std::optional<std::int64_t> line) override {
        bool switched = false;
        if (fileName != state.fields.currentFileName && !fileName.isEmpty()) {
            state.openFileNamed(fileName);
            switched = true;
        }
        if (!line) return;
        // Through none, so that the same line twice still scrolls.
        state.setScrollToLine(std::nullopt);
        if (switched) {
            const std::int64_t target = *line;
            QTimer::singleShot(150, &state, [&state = state, target] { state.setScrollToLine(target); });
        } else {
            state.setScrollToLine(*line);
        }
    }

private:
    AppState& state;
};

std::unique_ptr<ProgramRunWindow> AppState::makeRunWindow() {
    return std::make_unique<RunWindow>(*this);
}

AppState::~AppState() {
    programRun->windowClosing();
    // Mail transfers are abandoned; their workers end within moments and apply nothing.
    mailClient->stopMail();
    mailClient.reset();
    // The last edits of the designer and the style editor reach the disk before the window goes.
    codeFileWriter.reset();
    styleFileWriter.reset();
    search.reset();
    // Closing the window stops its program, and waits for it.
    programRun.reset();
}

} // namespace tolvarine
