#pragma once
// The native state of one shown form window. Made by the window builder on the GUI thread; every widget
// field is read and written on the GUI thread only. The open flag and the queue of property writes are
// the only fields other threads touch.

#include "forms/runtime/FormEventHub.h"
#include "forms/runtime/FormValue.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QTabWidget;

namespace tolvarine {

class FormDoubleSlider;
class FormTableModel;
class FormCanvasView;
class FormShapeView;

// The rows of a table or list box as the user sees them; shared and copied on write, so handing the
// current rows to the run thread costs one reference.
using FormTableRows = std::vector<std::vector<std::string>>;

struct FormPinEntry {
    std::string name;
    std::string pin;
    double x = 0, y = 0, width = 0, height = 0;
    std::optional<QRect> builtGeometry; // lines: their view as built
};

// A control value collected for the program: a plain value, or the rows of a table.
struct FormCollectedValue {
    std::string name;
    FormValue value;
    std::shared_ptr<const FormTableRows> rows;
};

// What a GetControl object reads of one control.
struct FormControlSnapshot {
    std::string text;
    bool enabled = true;
    bool visible = true;
    double value = 0;
    std::int64_t selectedRow = -1;
    std::optional<double> date;
    std::optional<bool> on; // check boxes and radio buttons: ticked
};

class FormWindowState {
public:
    FormWindowState(FormWindowId windowId, std::shared_ptr<FormEventHub> hub)
        : windowId(windowId), hub(std::move(hub)) {}

    const FormWindowId windowId;
    const std::shared_ptr<FormEventHub> hub;

    bool isOpen() const { return open.load(); }
    // Clears the open flag; true for the one caller that closed it.
    bool markClosed() { return open.exchange(false); }
    // Any thread: posts an event of this window while it is open.
    void post(FormEvent event) const {
        if (isOpen()) hub->post(windowId, std::move(event));
    }

    // ---- GUI thread only ---------------------------------------------------------------------------
    QPointer<QMainWindow> window;
    std::map<std::string, QPointer<QWidget>> controlViews; // the main view of every control
    std::map<std::string, std::string> controlTypes;
    struct Named {
        std::string name;
        QPointer<QWidget> widget;
    };
    struct NamedButton {
        std::string name;
        std::string text; // as built: the value of its clicks
        QPointer<QAbstractButton> button;
    };
    struct NamedTable {
        std::string name;
        QPointer<QTableView> view;
        FormTableModel* model = nullptr; // owned by the view
    };
    std::vector<NamedButton> buttons;
    std::vector<Named> textFields, textAreas, checkBoxes, radioButtons, comboBoxes, sliders, progressBars,
        datePickers, canvasViews;
    std::vector<NamedTable> listBoxes, tableViews;
    std::map<std::string, QPointer<FormShapeView>> shapeViews;
    bool showFullScreen = false;
    std::optional<QSize> shownSize; // the size last reported, once shown
    double originalWidth = 0, originalHeight = 0;
    std::vector<FormPinEntry> pinData;

    // The current value of every input control (GUI thread).
    std::vector<FormCollectedValue> collectControlValues() const;
    FormControlSnapshot readControlSnapshot(const std::string& name, const std::string& type) const;
    void applyControlProperty(const std::string& name, const std::string& type, const std::string& property,
                              const FormValue& value, const QImage& image);
    // Places the pinned controls for the window's current size.
    void relayoutPinnedControls();

    // ---- Property writes: queued from the run thread, applied on the GUI thread --------------------
    struct PendingWrite {
        std::string name, type, property; // property lower-cased
        FormValue value;
        QImage image;
    };
    // Run thread: queues the write. Writes to the same property of the same control merge (the last value
    // wins, in the place of the first), so a program that sets a label's text in a tight loop does not
    // flood the GUI thread. True when the caller must post a flush.
    bool queueWrite(PendingWrite write);
    // GUI thread: applies and empties the queue.
    void flushWrites();

private:
    std::atomic<bool> open{true};
    std::mutex writesLock;
    std::vector<PendingWrite> pendingWrites;
    bool flushQueued = false;
};

} // namespace tolvarine
