#pragma once
// The form designer: a toolbar, the control palette and the stage with the designed window. It edits the
// current form of a window's state and shares the selected control with the inspector. Every command
// changes the model first; what must last is written into the code by the form-code writers, which read
// the forms back. A write that a widget's own event starts runs once that event has been handled, and
// the view then shows the form read back, never an object of the one before.

#include "forms/model/FormCodeWriter.h"
#include "forms/model/FormDesignState.h"
#include "forms/model/FormStyleSheet.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QKeyEvent;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace tolvarine {

class ControlPalette;
class DesignCanvas;

class FormEditorView : public QWidget {
    Q_OBJECT
public:
    explicit FormEditorView(FormDesignState& state, QWidget* parent = nullptr);
    ~FormEditorView() override;

    // View state, fresh for every view.
    bool showGrid() const { return grid; }
    bool snapToGrid() const { return snap; }
    double gridSize() const { return 10; }
    double zoom() const { return zoomValue; }
    bool showEventsMode() const { return eventsMode; }
    void setShowGrid(bool on);
    void setSnapToGrid(bool on);
    void setShowEventsMode(bool on);

    // The window's sheet of named text styles the previews resolve through; none ignores the names.
    void setStyleSheetSource(std::function<const FormStyleSheet*()> source);
    const FormStyleSheet* styleSheet() const { return styleSource ? styleSource() : nullptr; }

    std::shared_ptr<FormDefinition> form() const { return state.currentForm(); }
    std::shared_ptr<FormControl> selectedControl() const { return state.selectedFormControl(); }
    void selectControl(std::shared_ptr<FormControl> control);
    void clearSelection() { selectControl(nullptr); }

    // Whether controls can be added: the form's window statement is assigned to a variable, which the
    // Add calls are written on.
    bool canAddControls() const;

    // Commands of the toolbar, the palette and the keys.
    void zoomOut();
    void zoomIn();
    void bringToFront();
    void sendToBack();
    void deleteSelectedControl();
    void duplicateSelectedControl();
    void addControlFromPalette(FormControlType type);
    // Moves the selection in the model at once; the code follows on the key's release or every 100 ms
    // while the key is held.
    void moveSelectedControl(double dx, double dy);
    bool handleArrowKey(QKeyEvent& event);
    bool handleDeleteKey(QKeyEvent& event);
    void arrowKeyReleased();
    // Sends a pending keyboard move to the code (once the current event is handled).
    void flushNudge();

    // The ends of the canvas's gestures and its badge clicks, written once the event that ended them is
    // handled.
    void commitPosition(std::shared_ptr<FormControl> control);
    void commitGeometry(std::shared_ptr<FormControl> control);
    void goToHandler(const std::string& handler);

    DesignCanvas& canvas() const { return *canvas_; }
    ControlPalette& controlPalette() const { return *palette_; }
    QScrollArea& stage() const { return *stage_; }
    QToolButton* toolButton(const QString& objectName) const;
    QLabel& zoomLabel() const { return *zoomLabel_; }
    // The line under the toolbar that says the file has an error and the designer shows what it can
    // read of it; hidden while the file reads.
    QLabel& readNotice() const { return *readNotice_; }

public Q_SLOTS:
    // Shows the state's current form and selection again: after every write, and whenever the window's
    // state announces new forms.
    void reload();

Q_SIGNALS:
    // Zoom, grid, snap or events mode changed.
    void viewStateChanged();

private:
    QWidget* makeToolbar();
    QToolButton* addToolButton(QWidget* bar, const QString& name, const QString& symbol, const QString& help,
                               bool toggle);
    void refreshToolbar();
    void refreshReadNotice();
    // Bring to Front and Send to Back: the model's order at once, the code's once the click is handled.
    void restack(FormCodeWriter::StackEnd end);
    void refreshSymbols();
    // Runs `write` once the current event is handled, then shows the form read back.
    void writeLater(std::function<void()> write);
    // The object of the current form that stands for `control` (itself when still current), or null.
    std::shared_ptr<FormControl> current(const std::shared_ptr<FormControl>& control) const;

    FormDesignState& state;
    bool grid = true;
    bool snap = true;
    double zoomValue = 1.0;
    bool eventsMode = false;

    QLabel* titleLabel = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLabel* readNotice_ = nullptr;
    // The text the notice was last worked out for.
    std::string noticeSource;
    QSplitter* split = nullptr;
    ControlPalette* palette_ = nullptr;
    QScrollArea* stage_ = nullptr;
    DesignCanvas* canvas_ = nullptr;
    std::shared_ptr<FormDefinition> shown;
    std::function<const FormStyleSheet*()> styleSource;
    QTimer nudgeTimer;
    // The control moved by keys whose position the code does not hold yet.
    std::shared_ptr<FormControl> nudged;
};

} // namespace tolvarine
