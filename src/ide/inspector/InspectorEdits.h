#pragma once
// The inspector's edit bindings: what a row's commit does. Each binding ends in one writer of the panel's
// `InspectorWriters` (a few change only the model), run through `InspectorView::post` once the widget's
// own signal has returned, on the control of the current form that stands for the one the row showed.
// "Direct" bindings call one writer with the value; "default-aware" ones remove the option when the value
// is its default and write it otherwise, so the code carries only options that differ from defaults.

#include "ide/inspector/InspectorView.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvarine {

class InspectorEdits {
public:
    explicit InspectorEdits(InspectorView& panel) : panel(panel) {}

    // The shape of the writers that take a control, a key and a text.
    using StringWriter = void (InspectorWriters::*)(const FormControl&, const std::string&, const std::string&);

    // Runs `edit` with the writers and the live form (nothing when none is designed).
    void editForm(std::function<void(InspectorWriters&, FormDefinition&)> edit) const;
    // Runs `edit` with the writers and the live counterpart of `control` (nothing when it is gone).
    void editControl(const std::shared_ptr<FormControl>& control,
                     std::function<void(InspectorWriters&, FormControl&)> edit) const;
    // Changes the live counterpart of `control` in the model alone, at once: what the colour dialog shows
    // before OK.
    void showOnControl(const std::shared_ptr<FormControl>& control, const std::function<void(FormControl&)>& change) const;

    // ---- the window being designed
    void setTitle(const std::string& title) const;
    // One dimension; the other is read from the form, its fraction dropped.
    void setWindowWidth(std::int64_t width) const;
    void setWindowHeight(std::int64_t height) const;
    void setWindowType(FormWindowType type) const;
    void setWindowBackground(const std::string& hex) const;
    // The model alone (the colour dialog before OK).
    void showWindowBackground(const std::string& hex) const;
    // While the slider is dragged: the model only. On release: within 0.01 of 1 the "Opacity" line goes,
    // else it is written with two decimals.
    void dragWindowOpacity(double opacity) const;
    void commitWindowOpacity(double opacity) const;
    // A behaviour flag: its default removes the property line, the other value writes it.
    void applyWindowFlag(bool flag, bool defaultFlag, const std::string& property) const;
    void addWindowHandler(const std::string& event) const;
    // Unbinds: the window's event statement goes; the function stays, as user code.
    void removeWindowHandler(const std::string& event) const;
    void goToHandler(const std::string& handler) const;

    // ---- a control
    void rename(const std::shared_ptr<FormControl>& control, const std::string& name) const;
    void setX(const std::shared_ptr<FormControl>& control, std::int64_t x) const;
    void setY(const std::shared_ptr<FormControl>& control, std::int64_t y) const;
    void setWidth(const std::shared_ptr<FormControl>& control, std::int64_t width) const;
    void setHeight(const std::shared_ptr<FormControl>& control, std::int64_t height) const;
    void setText(const std::shared_ptr<FormControl>& control, const std::string& text) const;
    // Empty text removes the option `key`; any other text goes to `writer` (a control's Add-call entry for
    // the hint, the symbol and the image).
    void setOrRemoveControlString(const std::shared_ptr<FormControl>& control, const std::string& key,
                                  const std::string& text,
                                  StringWriter writer = &InspectorWriters::setControlStringProperty) const;
    // The hint: the "Placeholder" entry of the Add call, written or removed.
    void setHint(const std::shared_ptr<FormControl>& control, const std::string& text) const;
    // A chosen picture: a file inside the project folder is written relative to it.
    void setImageFile(const std::shared_ptr<FormControl>& control, const QString& path) const;
    // The tab control holding the control ("" for none): the model's parent and page, then the writer.
    void setParentTab(const std::shared_ptr<FormControl>& control, const std::string& parent) const;
    // The page on the parent tab control: the model first, then "Tab", also for the same page.
    void setTabPage(const std::shared_ptr<FormControl>& control, std::int64_t page) const;
    // A switch: with a key, its default removes the entry and the other value writes it; without a key
    // but with a statement property, the line is always written.
    void controlToggleCommit(const std::shared_ptr<FormControl>& control, bool flag,
                             const std::optional<std::string>& key, bool defaultFlag,
                             const std::optional<std::string>& lineProperty) const;
    // A whole number with a default: the default removes the entry `key`, any other writes it.
    void numberOrRemove(const std::shared_ptr<FormControl>& control, const std::string& key, std::int64_t value,
                        std::int64_t defaultValue) const;
    // A text with a default: the default removes `key`, any other text is written as a quoted entry.
    void textOrRemove(const std::shared_ptr<FormControl>& control, const std::string& key, const std::string& text,
                      const std::string& defaultText) const;

    // ---- a control's events
    void addControlHandler(const std::shared_ptr<FormControl>& control, const std::string& event) const;
    // Unbinds: the control's event entry goes from its Add call; the function stays, as user code.
    void removeEventBinding(const std::shared_ptr<FormControl>& control, const std::string& event) const;
    // The click action of a button without a click handler.
    void applyButtonAction(const std::shared_ptr<FormControl>& control, const std::string& action,
                           const std::string& event) const;

private:
    InspectorView& panel;
};

// The path written for a chosen picture: when the file lies inside `projectFolder`, relative to the
// program's folder (where a running program resolves it; the project folder when the program is not in
// it), so the project moves and exports whole; else absolute and clean.
QString imagePathForProject(const QString& path, const std::optional<QString>& projectFolder,
                            const QString& programFolder = {});

} // namespace tolvarine
