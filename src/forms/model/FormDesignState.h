#pragma once
// What the form-code writers need of an IDE window's state: the text being designed, its editor tab and
// file, and the designer's selection. The IDE state implements it; tests use `MemoryFormDesignState`.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

class FormDesignState {
public:
    virtual ~FormDesignState() = default;

    virtual const std::string& currentFileContent() const = 0;
    virtual void setCurrentFileContent(const std::string& text) = 0;

    // The text of the tab in front, or none when no tab is active.
    virtual std::optional<std::string> activeTabContent() const = 0;
    virtual void setActiveTabContent(const std::string& text) = 0;
    // Writes the active tab's text to its file atomically. A tab without a file has nothing to write and
    // succeeds; a failure gives the reason.
    virtual bool saveActiveTab(std::string& error) = 0;

    virtual void setModified(bool modified) = 0;
    // Shows `line` (which begins with "[ERROR] ") in the output and `status` in the status line.
    virtual void reportError(const std::string& line, const std::string& status) = 0;

    // The forms of the text as it stands, for a read-back to keep. The default reads them, after a
    // read-back of an earlier text only where the two texts differ; a state that already holds a read of
    // this very text hands it over.
    virtual std::vector<std::shared_ptr<FormDefinition>> readForms() {
        const std::string& text = currentFileContent();
        if (!FormCodeReader::mayHoldWindow(text)) {
            reading.reset();
            return {};
        }
        if (!reading)
            reading = std::make_shared<FormCodeReading>(text);
        else
            reading->update(text);
        return reading->forms();
    }
    virtual void setParsedForms(std::vector<std::shared_ptr<FormDefinition>> forms) = 0;
    virtual std::int64_t detectedFormCount() const = 0;
    virtual void setDetectedFormCount(std::int64_t count) = 0;
    virtual std::int64_t selectedFormIndex() const = 0;
    virtual void setSelectedFormIndex(std::int64_t index) = 0;
    virtual std::shared_ptr<FormDefinition> currentForm() const = 0;
    virtual void setCurrentForm(std::shared_ptr<FormDefinition> form) = 0;
    virtual std::shared_ptr<FormControl> selectedFormControl() const = 0;
    virtual void setSelectedFormControl(std::shared_ptr<FormControl> control) = 0;
    // A read-back of the forms has stored all it changes (forms, index, current form, selection): a
    // state that announces its changes does so here, once, so no one sees half of a read-back.
    virtual void formsReadBack() {}

    virtual void showCodeEditor() = 0;
    virtual void setScrollToLine(std::optional<std::int64_t> line) = 0;

protected:
    // A reading made elsewhere (of any text) to read the next text after: kept when this state has none,
    // or when it is of the text as it stands (`current`).
    void offerReading(std::shared_ptr<FormCodeReading> made, bool current = false) {
        if (made && (!reading || current)) reading = std::move(made);
    }

private:
    // The last read-back's reading, kept for the next: a designer's write changes a few lines, and only
    // the windows around them are read again. Any text can follow it, so a copied state may share it.
    std::shared_ptr<FormCodeReading> reading;
};

// The state kept in memory, for tests and tools. `tabContent` stands for the active tab; `fileText` for
// its file, written only when `hasFile`; `failSave` makes saving fail.
class MemoryFormDesignState : public FormDesignState {
public:
    std::string content;
    std::optional<std::string> tabContent;
    bool hasFile = false;
    bool failSave = false;
    std::optional<std::string> fileText;
    bool modified = false;
    std::vector<std::string> errorLines;
    std::string status;
    std::vector<std::shared_ptr<FormDefinition>> forms;
    std::int64_t formCount = 0;
    std::int64_t formIndex = 0;
    std::shared_ptr<FormDefinition> form = std::make_shared<FormDefinition>();
    std::shared_ptr<FormControl> selected;
    bool codeEditorShown = false;
    std::optional<std::int64_t> scrollLine;
    int applyCount = 0;

    const std::string& currentFileContent() const override { return content; }
    void setCurrentFileContent(const std::string& text) override {
        content = text;
        ++applyCount;
    }
    std::optional<std::string> activeTabContent() const override { return tabContent; }
    void setActiveTabContent(const std::string& text) override { tabContent = text; }
    bool saveActiveTab(std::string& error) override {
        if (!hasFile) return true;
        if (failSave) {
            error = "the disk is full";
            return false;
        }
        fileText = tabContent;
        return true;
    }
    void setModified(bool value) override { modified = value; }
    void reportError(const std::string& line, const std::string& text) override {
        errorLines.push_back(line);
        status = text;
    }
    void setParsedForms(std::vector<std::shared_ptr<FormDefinition>> list) override {
        forms = std::move(list);
    }
    std::int64_t detectedFormCount() const override { return formCount; }
    void setDetectedFormCount(std::int64_t count) override { formCount = count; }
    std::int64_t selectedFormIndex() const override { return formIndex; }
    void setSelectedFormIndex(std::int64_t index) override { formIndex = index; }
    std::shared_ptr<FormDefinition> currentForm() const override { return form; }
    void setCurrentForm(std::shared_ptr<FormDefinition> value) override { form = std::move(value); }
    std::shared_ptr<FormControl> selectedFormControl() const override { return selected; }
    void setSelectedFormControl(std::shared_ptr<FormControl> control) override {
        selected = std::move(control);
    }
    void showCodeEditor() override { codeEditorShown = true; }
    void setScrollToLine(std::optional<std::int64_t> line) override { scrollLine = line; }
};

} // namespace tolvarine
