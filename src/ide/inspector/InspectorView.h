#pragma once
// The right-hand panel of a main window: a scroll area over one column of sections. While a form is
// designed it shows the form inspector (the window section and, while a control is selected, the control
// section, each with a Properties and an Events tab); in every other editor mode it shows the code
// overview of the open file (`CodeOverview.h`).
//
// How it follows the model: a read-back of the forms, another selection, another tab or face builds the
// column anew (once the event that caused it is handled), keeping the scroll position and the focus and
// caret of the field being edited (of the pin grid, the edge its keys chose); a field of the designed form or control that changes in the model
// (a drag in the designer, the opacity slider) updates the rows in place. Rows never write the model or
// the code themselves: they call the edit bindings (`InspectorEdits.h`), which run the writer once the
// widget's own signal has returned, on the control of the current form.

#include "ide/inspector/InspectorWriters.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QColorDialog;
class QScrollArea;
class QVBoxLayout;

namespace tolvarine {

class AppState;
class EditorState;
class FormDesignState;
class InspectorColumn;
class OpenProject;
class StyleSheetState;
class WheelGuard;

// The two tabs of a section, in this order.
enum class InspectorTab { properties, events };
// "Properties", "Events".
QString rawValue(InspectorTab tab);
std::optional<InspectorTab> inspectorTabFromRawValue(const QString& text);

class InspectorView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorView(AppState& state, QWidget* parent = nullptr);
    ~InspectorView() override;

    // What the sections show: the designed window with its selection, the project (where a control's
    // picture is chosen from), the document on show (a picture's path is written from its file's folder)
    // and the sheet of named text styles with its listeners (the style picker follows the style editor).
    // The window's, for the panel's whole life.
    FormDesignState& formDesign() const;
    OpenProject& project() const;
    EditorState& editor() const;
    StyleSheetState& styleSheet() const;
    // The writers the edits call: the window's code writers, or a test's stand-in (not owned; null goes
    // back to the code writers).
    InspectorWriters& writers() const { return stand_in ? *stand_in : *codeWriters; }
    void setWriters(InspectorWriters* writers);

    // View state, fresh for every panel.
    InspectorTab inspectorTab() const { return controlTab; }
    InspectorTab windowInspectorTab() const { return windowTab; }
    void setInspectorTab(InspectorTab tab);
    void setWindowInspectorTab(InspectorTab tab);
    bool showRuntimeVars() const { return runtimeVars; }
    void setShowRuntimeVars(bool on);

    // Whether the column shows the form inspector (Form mode) or the code overview.
    bool showsFormInspector() const;
    QScrollArea& scrollArea() const { return *scroll; }
    // The column as last built.
    QWidget* column() const { return content; }

    // Runs `write` once the event being handled has returned (a widget's own signal never sees its rows
    // rebuilt under it). Writes run in the order posted.
    void post(std::function<void()> write);
    // The control of the current form that stands for `control` (itself, or its counterpart by name in a
    // form read back since); null when the form has none.
    std::shared_ptr<FormControl> liveControl(const std::shared_ptr<FormControl>& control) const;

    // The colour dialog of the colour rows: non-native, alpha shown, with the OK and Cancel buttons of a
    // colour dialog, owned by the panel so that it outlives the rows it was opened from. The colours it
    // reports (once per colour, the newest one when several come in one turn of the event loop) go to
    // `preview`, which shows them in the model only; OK hands the colour shown to `commit`, the dialog's
    // one write and so one undo step, once a colour was picked; Cancel, Escape or closing it run
    // `putBack`, which shows the row's colour again, and write nothing. While colours keep coming, a
    // column to be built anew waits until they pause or the dialog closes.
    void chooseColor(const QColor& initial, std::function<void(const QColor&)> preview,
                     std::function<void(const QColor&)> commit, std::function<void()> putBack);
    QColorDialog* colorDialog() const { return dialog; }

    // Builds the column now (tests; otherwise it is scheduled).
    void rebuildNow();
    // Re-reads every row's value from the model now.
    void refreshValues();

Q_SIGNALS:
    void showRuntimeVarsChanged(bool on);
    // The column was built anew.
    void rebuilt();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void scheduleRefresh();
    void dropColorChoice();
    void build(InspectorColumn& column);
    void buildFormInspector(InspectorColumn& column);

    AppState& state;
    std::unique_ptr<CodeWriters> codeWriters;
    InspectorWriters* stand_in = nullptr;
    InspectorTab controlTab = InspectorTab::properties;
    InspectorTab windowTab = InspectorTab::properties;
    bool runtimeVars = false;
    QScrollArea* scroll = nullptr;
    // Keeps the wheel of the column's pickers, spin boxes and sliders for the scroll (owned by `scroll`).
    WheelGuard* wheelGuard = nullptr;
    QWidget* content = nullptr;
    std::unique_ptr<InspectorColumn> current;
    QPointer<QWidget> overview;
    QColorDialog* dialog = nullptr;
    std::function<void(const QColor&)> dialogPreview;
    std::function<void(const QColor&)> dialogCommit;
    std::function<void()> dialogPutBack;
    // A colour of the open dialog was shown in the model.
    bool dialogPicked = false;
    QColor lastReported;
    QColor pendingColor;
    bool colorPending = false;
    // Since the dialog last reported a colour: while colours keep coming (a drag through the dialog) the
    // column is built again only once they pause.
    QElapsedTimer colorReported;
    bool rebuildPending = false;
    bool refreshPending = false;
    bool lastFace = false;
};

} // namespace tolvarine
