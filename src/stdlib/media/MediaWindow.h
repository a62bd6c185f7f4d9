#pragma once
// The windows of the media modules (a picture, a chart, a PDF preview, a Markdown page). They are made on
// the GUI thread of the run's host and deleted when closed. A run that shows one and waits does not block
// the rest of the application: it waits for its own window, or for the run's Stop, which closes it.
// Without a host that has a GUI thread and widgets (headless runs, the test host) nothing is shown.

#include <QWidget>
#include <functional>
#include <memory>

namespace tolvarine {

class Interpreter;

enum class WindowWait { untilClosed, no };

// Builds the window with `make` on the GUI thread and shows it. With untilClosed, returns when the
// window has closed (or the run was stopped, which closes it). False when no window could be shown.
bool showMediaWindow(Interpreter& interpreter, const std::function<std::unique_ptr<QWidget>()>& make,
                     WindowWait wait);

} // namespace tolvarine
