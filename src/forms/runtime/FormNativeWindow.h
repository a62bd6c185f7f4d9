#pragma once
// Building a form window's widgets from the plain copy of its script object, and wiring their signals to
// the window's events. GUI thread only.

#include "forms/model/FormStyleSheet.h"
#include "forms/runtime/FormStyleRendering.h"
#include "forms/runtime/FormWindowState.h"

#include <QFont>
#include <Qt>
#include <memory>
#include <vector>

namespace tolvarine {

// The plain copy of a "FormWindow" object that the builder reads: its properties, and its control
// records in order (object entries of "controls" only), and the run's named text styles (none: the
// built-in styles alone).
struct FormWindowSpec {
    FormValue window;
    std::vector<FormValue> controls;
    std::shared_ptr<const FormStyleSheet> styles;
};

// The window's flags as its properties ask: "Dialog" and "Utility" ignore the three flags, "FullScreen"
// shows the window full screen; any other type takes the flags. One pure function, tested alone.
struct FormWindowFlags {
    Qt::WindowFlags flags;
    bool resizable = true;
    bool fullScreen = false;
};
FormWindowFlags formWindowFlags(const std::string& windowType, bool resizable, bool minimizable,
                                bool maximizable, bool closeButton, bool alwaysOnTop);

// Builds the hidden window, its controls, pins, toolbar and context menus, and wires every control's
// signals to events. The window is shown by showFormWindow once it is registered.
std::shared_ptr<FormWindowState> buildNativeWindow(const FormWindowSpec& spec, FormWindowId windowId,
                                                   std::shared_ptr<FormEventHub> hub);
// Shows the window, then posts "Load" for it and "Paint" for each canvas.
void showFormWindow(const std::shared_ptr<FormWindowState>& state);
// Closes and frees the window's widgets (every connection and filter goes with them).
void destroyFormWindow(FormWindowState& state);

} // namespace tolvarine
