#pragma once
// The menu bar every window of the IDE carries: the application, File, Edit, Run, View and Help menus
// with their shortcuts. Items that open windows go through the router; every other item posts its
// command for the window the menu bar belongs to (a welcome window has no one to answer them).

class QMenuBar;
class QMainWindow;
class QWidget;

namespace tolvarine {

class WindowRouter;

// Builds the menu bar of `window` (its own, as each window has one).
void installMenus(QMainWindow& window, WindowRouter& router);
// The same commands as keyboard shortcuts of a window without a menu bar (the welcome window and the
// stand-alone pages, which have a fixed layout of their own).
void installShortcuts(QWidget& window, WindowRouter& router);

} // namespace tolvarine
