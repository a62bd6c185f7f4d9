#pragma once
// The style editor: the editor tab of the project's named text styles. A list of the five built-in
// styles and the project's own ones on the left, with "Add Style" and its "New Style" sheet; the selected
// style's property editor on the right (`StyleEditorPane`). It keeps no copy of the styles: every update
// reads the sheet through the window's state (`StyleSheetState`), and the selection is a style name.

#include "forms/model/StyleSheetState.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tolvarine {

class StyleEditorPane;
class StyleListRows;
class WheelGuard;

class StyleEditorView : public QWidget, private StyleSheetState::Listener {
    Q_OBJECT
public:
    explicit StyleEditorView(StyleSheetState& state, QWidget* parent = nullptr);
    ~StyleEditorView() override;

    const std::optional<std::string>& selectedStyleName() const { return selected; }
    void selectStyle(const std::string& name);

    // The "New Style" sheet: "Add Style" opens it; "Cancel" clears the name and closes it; "Create" adds a
    // style with no field set under the trimmed name, unless that name is empty, built in or taken.
    void showAddSheet();
    void cancelNewStyle();
    void createStyle();

    // The last step of every edit: stores the style under the name and saves the sheet, as a step of the
    // style editor's history (`mergeKey` as the sheet state's `editUserStyles` takes it).
    void storeUserStyle(const std::string& name, const FormStyleDefinition& definition,
                        const void* mergeKey = nullptr);
    // Removes the style, saves the sheet and clears the selection; Undo brings the style back.
    void deleteStyle(const std::string& name);

    // Edit > Undo and Redo while the style editor is shown: its own edits of the styles, never a
    // document that is not on screen. The style the step was about is selected, or none when it is gone.
    bool canUndo() const { return state.canUndoStyleEdit(); }
    bool canRedo() const { return state.canRedoStyleEdit(); }
    void undo();
    void redo();

    // The custom style names as listed: by code point after canonical composition.
    std::vector<std::string> customStyleNames() const;

    StyleListRows& listRows() const { return *rows; }
    QToolButton& addStyleButton() const { return *addButton; }
    QDialog& addSheet() const { return *sheet; }
    QLineEdit& newStyleField() const { return *nameField; }
    QPushButton& createButton() const { return *create; }
    QPushButton& cancelButton() const { return *cancel; }
    // The property editor, or null while no style is selected.
    StyleEditorPane* editorPane() const;
    QWidget& noSelectionPlaceholder() const { return *placeholder; }
    // The band above the editor while "Styles.style" comes from a later program: it says that changes are
    // not saved, and its button is the user's consent to save them (the old file kept as a ".bak").
    QWidget& laterVersionBand() const { return *laterBand; }
    QLabel& laterVersionMessage() const { return *laterMessage; }
    QPushButton& saveAnywayButton() const { return *saveAnyway; }

private:
    void refresh();
    void refreshDetail();
    void showStep(const std::optional<std::string>& name);
    void keepFocusHere();
    void refreshLaterVersionBand();
    void styleSheetChanged() override { refresh(); }
    void styleFileStateChanged() override { refreshLaterVersionBand(); }
    void styleFileReloaded() override;

    StyleSheetState& state;
    std::optional<std::string> selected;
    StyleListRows* rows;
    QToolButton* addButton;
    QScrollArea* detail;
    // The detail pane's pickers leave the wheel to its scroll until one is clicked (owned by `detail`).
    WheelGuard* wheelGuard = nullptr;
    QWidget* placeholder;
    StyleEditorPane* pane = nullptr;
    QDialog* sheet;
    QLineEdit* nameField;
    QPushButton* create;
    QPushButton* cancel;
    QWidget* laterBand;
    QLabel* laterMessage;
    QPushButton* saveAnyway;
};

} // namespace tolvarine
