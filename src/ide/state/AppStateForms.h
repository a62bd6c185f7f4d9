#pragma once
// The window's state as the form-code writers see it: the editor text (as UTF-8), the active tab and its
// file, and the designed forms. Internal to AppState.

#include "ide/state/AppState.h"

#include <QString>
#include <string>

namespace tolvarine {

struct AppState::TextSource {
    std::string utf8;
    // The text ends its lines with CR alone: the writers see LF in their place (one byte for one, so every
    // offset holds) and what they write goes back with CR.
    bool carriageReturnsOnly = false;
};

class AppState::FormDesign final : public FormDesignState {
public:
    explicit FormDesign(AppState& state) : state(state) {}

    // The text as `currentFileContent` gives it, made on any thread (a file of megabytes read off the
    // window's thread brings it along: its making held the window tens of milliseconds).
    static TextSource sourceOf(const QString& text);
    // `source` as made of `text`, kept for when `text` is the editor's.
    void takeSource(const QString& text, TextSource source) const;

    const std::string& currentFileContent() const override;
    void setCurrentFileContent(const std::string& text) override;
    std::optional<std::string> activeTabContent() const override;
    void setActiveTabContent(const std::string& text) override;
    bool saveActiveTab(std::string& error) override;
    void setModified(bool modified) override;
    void reportError(const std::string& line, const std::string& status) override;

    std::vector<std::shared_ptr<FormDefinition>> readForms() override;
    void setParsedForms(std::vector<std::shared_ptr<FormDefinition>> forms) override;
    std::int64_t detectedFormCount() const override { return state.editor().detectedFormCount(); }
    void setDetectedFormCount(std::int64_t count) override { state.editor().setDetectedFormCount(count); }
    std::int64_t selectedFormIndex() const override { return state.designed.index; }
    void setSelectedFormIndex(std::int64_t index) override;
    std::shared_ptr<FormDefinition> currentForm() const override { return state.designed.current; }
    void setCurrentForm(std::shared_ptr<FormDefinition> form) override;
    std::shared_ptr<FormControl> selectedFormControl() const override { return state.designed.selected; }
    void setSelectedFormControl(std::shared_ptr<FormControl> control) override;
    void formsReadBack() override { state.announceForms(); }

    void showCodeEditor() override { state.editor().setEditorMode(EditorMode::code); }
    // A handler's declaration: the editor shows it with the caret in the body below and takes the keys.
    void setScrollToLine(std::optional<std::int64_t> line) override;

private:
    AppState& state;
    // The editor text as UTF-8, made again only when the text changed (`cachedFrom` shares its buffer).
    mutable QString cachedFrom;
    mutable TextSource cached;
    // The text of the last edit is in the tab's file: the window has nothing unsaved.
    bool written = false;

};

} // namespace tolvarine
