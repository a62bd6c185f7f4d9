#include "app/AppMenus.h"

#include "app/CommandBus.h"
#include "app/WindowRouter.h"
#include "ui/ActionText.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace tolvarine {

namespace {

QAction* addItem(QMenu& menu, const QString& title, const QString& shortcut) {
    QAction* action = menu.addAction(actionText(title));
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
    // The window's own shortcuts: two windows never fight over a key.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void addCommands(QMenu& menu, CommandMenu which, QWidget& window) {
    for (const CommandInfo& info : allCommands()) {
        if (info.menu != which) continue;
        if (info.dividerBefore && !menu.isEmpty()) menu.addSeparator();
        QAction* action = addItem(menu, QString::fromUtf8(info.title), QString::fromLatin1(info.shortcut));
        // The window finds the item by the command's name (the toolbar greys Export with its button).
        action->setObjectName(QString::fromLatin1(info.notification));
        const Command command = info.command;
        QObject::connect(action, &QAction::triggered, &window,
                         [command, target = &window] { CommandBus::shared().post(command, target); });
    }
}

// The focused widget while it is on screen: a hidden one (the code editor under a page) never takes an
// edit meant for what is shown.
QWidget* shownFocus() {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->isVisible() ? focus : nullptr;
}

// Whether `focus` takes the standard key itself, as it tells the window's shortcuts when the key is
// pressed: an inspector field with no typing of its own to take back lets Undo go on to the window.
bool claimsKey(QWidget& focus, QKeySequence::StandardKey key) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty()) return true;
    const QKeyCombination combination = bindings.first()[0];
    QKeyEvent query(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers());
    query.ignore();
    QApplication::sendEvent(&focus, &query);
    return query.isAccepted();
}

// The standard editing items act on whatever has the keyboard focus in the window; a widget that has no
// such action (the form designer's canvas, an inspector switch) or does not take its key leaves it to
// the window, whose Undo and Redo act on the open document.
QAction* addEditItem(QMenu& menu, const QString& title, QKeySequence::StandardKey key, const char* slot,
                     QWidget& window) {
    QAction* action = menu.addAction(actionText(title));
    // Every key the platform binds (Redo is Ctrl+Shift+Z and Ctrl+Y on the Linux desktops).
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (key == QKeySequence::Redo && !keys.contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))))
        keys << QKeySequence(QStringLiteral("Ctrl+Shift+Z"));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &menu, [slot, key, target = &window] {
        const QByteArray signature = QByteArray(slot) + "()";
        QWidget* focus = shownFocus();
        const bool history = key == QKeySequence::Undo || key == QKeySequence::Redo;
        if (focus && focus->metaObject()->indexOfMethod(signature) >= 0 && (!history || claimsKey(*focus, key)))
            QMetaObject::invokeMethod(focus, slot);
        else if (target->metaObject()->indexOfMethod(signature) >= 0)
            QMetaObject::invokeMethod(target, slot);
    });
    return action;
}

// Whether Undo (`redo` false) or Redo would change anything where it acts: the focused widget's own
// history when it has one and takes the key, else the window's (`canUndo`, `canRedo`); true for a widget that does not say.
bool historyAvailable(QWidget& window, bool redo) {
    QWidget* focus = shownFocus();
    if (focus && focus->metaObject()->indexOfMethod(redo ? "redo()" : "undo()") >= 0 &&
        claimsKey(*focus, redo ? QKeySequence::Redo : QKeySequence::Undo)) {
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            return redo ? line->isRedoAvailable() : line->isUndoAvailable();
        QTextDocument* document = nullptr;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) document = plain->document();
        if (auto* rich = qobject_cast<QTextEdit*>(focus)) document = rich->document();
        if (document) return redo ? document->isRedoAvailable() : document->isUndoAvailable();
        return true;
    }
    bool available = true;
    if (window.metaObject()->indexOfMethod(redo ? "canRedo()" : "canUndo()") >= 0)
        QMetaObject::invokeMethod(&window, redo ? "canRedo" : "canUndo", Q_RETURN_ARG(bool, available));
    return available;
}

void fillMenuBar(QMenuBar* bar, QWidget& window, WindowRouter& router) {
    bar->clear();

    QMenu* app = bar->addMenu(actionText(QStringLiteral("Tolvarine")));
    QObject::connect(addItem(*app, QStringLiteral("About Tolvarine"), {}), &QAction::triggered, &router,
                     [&router] { router.openAbout(); });
    QObject::connect(addItem(*app, QStringLiteral("Settings..."), QStringLiteral("Ctrl+,")),
                     &QAction::triggered, &router, [&router] { router.openSettings(); });
    app->addSeparator();
    QObject::connect(addItem(*app, QStringLiteral("Quit Tolvarine"), QStringLiteral("Ctrl+Q")),
                     &QAction::triggered, &router, [] { QApplication::closeAllWindows(); });

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QObject::connect(addItem(*file, QStringLiteral("New Project..."), QStringLiteral("Ctrl+Shift+N")),
                     &QAction::triggered, &router, [&router] { router.openWelcome(); });
    QObject::connect(addItem(*file, QStringLiteral("Open Project..."), QStringLiteral("Ctrl+Shift+O")),
                     &QAction::triggered, &window, [&router, &window] { router.chooseProject(&window); });
    addCommands(*file, CommandMenu::file, window);
    file->addSeparator();
    QObject::connect(addItem(*file, QStringLiteral("Close Window"), QStringLiteral("Ctrl+W")),
                     &QAction::triggered, &window, [&window] { window.close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    QAction* undo = addEditItem(*edit, QStringLiteral("Undo"), QKeySequence::Undo, "undo", window);
    QAction* redo = addEditItem(*edit, QStringLiteral("Redo"), QKeySequence::Redo, "redo", window);
    // Greyed while the menu shows when there is nothing to take back or bring back. The keys stay on
    // while it is closed: what they act on is known only when they are pressed.
    QObject::connect(edit, &QMenu::aboutToShow, edit, [undo, redo, &window] {
        undo->setEnabled(historyAvailable(window, false));
        redo->setEnabled(historyAvailable(window, true));
    });
    QObject::connect(edit, &QMenu::aboutToHide, edit, [undo, redo] {
        // After the triggered item has been handled.
        QTimer::singleShot(0, undo, [undo, redo] {
            undo->setEnabled(true);
            redo->setEnabled(true);
        });
    });
    edit->addSeparator();
    addEditItem(*edit, QStringLiteral("Cut"), QKeySequence::Cut, "cut", window);
    addEditItem(*edit, QStringLiteral("Copy"), QKeySequence::Copy, "copy", window);
    addEditItem(*edit, QStringLiteral("Paste"), QKeySequence::Paste, "paste", window);
    addEditItem(*edit, QStringLiteral("Select All"), QKeySequence::SelectAll, "selectAll", window);
    addCommands(*edit, CommandMenu::edit, window);

    QMenu* run = bar->addMenu(QStringLiteral("Run"));
    addCommands(*run, CommandMenu::run, window);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    addCommands(*view, CommandMenu::view, window);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    QObject::connect(addItem(*help, QStringLiteral("Documentation"), {}), &QAction::triggered, &router,
                     [&router] { router.openDocumentation(); });
}

} // namespace

void installMenus(QMainWindow& window, WindowRouter& router) {
    fillMenuBar(window.menuBar(), window, router);
}

void installShortcuts(QWidget& window, WindowRouter& router) {
    auto* bar = new QMenuBar(&window);
    bar->hide();
    fillMenuBar(bar, window, router);
    // Actions of a hidden menu bar answer no keys: the window takes them as its own.
    for (QAction* menu : bar->actions())
        if (menu->menu()) window.addActions(menu->menu()->actions());
}

} // namespace tolvarine
