#pragma once
// The menu bar every window of the IDE carries: the application, File, Edit, Run, View and Help menus
// with their shortcuts. Items that open windows go through the router; every other item posts its
// command for the window the menu bar belongs to (a welcome window has no one to answer them).

class QMenuBar;
class QMainWindow;

namespace tolvarine {

class WindowRouter;

// Builds the menu bar of `window` (its own, as each window has one).
void installMenus(QMainWindow& window, WindowRouter& router);

} // namespace tolvarine
