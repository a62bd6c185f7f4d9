#pragma once
// The style editor's right pane for one style: the header, the typography rows, the text colour, a live
// preview and, for the project's own styles, "Delete Style". Built-in styles show their values read-only.
// The pane keeps no state: `showStyle` hands it the style, and every edit copies the definition it was last
// shown with, changes one field and hands the copy to `store`. The editors are updated in place, so a
// field keeps its focus while the user types into it.

#include "forms/model/FormStyleSheet.h"

#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tolvarine {

class ColorSwatch;
class StylePreviewBox;

// The text of a number for the pane: the whole-number part, the shortest text that reads back as the
// number ("2.0"), or one fraction digit ("%.1f"); "—" for a number that is not finite, or whose whole
// part lies beyond the range of whole numbers.
QString wholeNumberText(double value);
QString shortestNumberText(double value);
QString oneDecimalText(double value);
// The summary under the preview: "13pt regular System" and the decorations that are on.
QString styleSummary(const ResolvedStyle& style);

class StyleEditorPane : public QWidget {
    Q_OBJECT
public:
    // The edited definition, and the widget whose edits that follow one another make one step of the
    // style editor's history (a field typed into, the colour picker), or null for a step of its own.
    using Store = std::function<void(const FormStyleDefinition&, const void* mergeKey)>;
    using Delete = std::function<void()>;

    StyleEditorPane(const std::string& name, bool builtIn, Store store, Delete remove,
                    QWidget* parent = nullptr);

    const std::string& styleName() const { return name; }
    bool isBuiltIn() const { return builtIn; }
    // Shows the definition's values in the editors (or the read-only texts) and the resolved style in the
    // preview.
    void showStyle(const FormStyleDefinition& definition, const ResolvedStyle& resolved);
    const FormStyleDefinition& definition() const { return shown; }

    // The colour picker, made when it is first opened.
    QColorDialog* colorDialog() const { return dialog; }
    void openColorPicker();

    // Presets: (stored text, name).
    static const std::vector<std::pair<const char*, const char*>>& colorPresets();

private:
    void buildReadOnly();
    void buildEditors();
    void edit(const std::function<void(FormStyleDefinition&)>& change, const void* mergeKey = nullptr);
    void showEditors();
    void showReadOnly();
    void showPreview(const ResolvedStyle& resolved);

    std::string name;
    bool builtIn;
    Store store;
    Delete remove;
    FormStyleDefinition shown;
    bool updating = false;

    // Editors of a project's style.
    QComboBox* family = nullptr;
    QLineEdit* size = nullptr;
    QComboBox* weight = nullptr;
    QCheckBox* italic = nullptr;
    QCheckBox* underline = nullptr;
    QCheckBox* strikethrough = nullptr;
    QLineEdit* spacing = nullptr;
    QComboBox* transform = nullptr;
    QLineEdit* lineHeight = nullptr;
    std::vector<ColorSwatch*> presets;
    ColorSwatch* picker = nullptr;
    QToolButton* removeColor = nullptr;
    QLabel* colorText = nullptr;
    QColorDialog* dialog = nullptr;

    // Read-only texts of a built-in style, in row order.
    std::vector<QLabel*> values;
    QWidget* fontStyleValue = nullptr;
    QWidget* colorValue = nullptr;

    StylePreviewBox* preview = nullptr;
    QLabel* summary = nullptr;
};

} // namespace tolvarine
