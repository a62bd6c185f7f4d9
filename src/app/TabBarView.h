#pragma once
// The row of open files above a main window's editor area: a click on a tab shows that file, its cross
// closes it; while the current file builds form windows, a Code and Form switch sits at the right end.
// Also the placeholder shown while no file is open.

#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace tolvarine {

class AppState;
class Capsule;

class TabBarView : public QWidget {
    Q_OBJECT
public:
    TabBarView(AppState& state, QWidget* parent = nullptr);

    // The tab items in order (for tests): each has a close button as its child named "close".
    QList<QWidget*> tabItems() const { return items; }
    Capsule* codeButton() const { return code; }
    Capsule* formButton() const { return form; }
    // Shown while the current file builds two forms or more.
    Capsule* formMenuButton() const { return formMenu; }
    // The form menu's items as they would be built now (titles, and which one is bold).
    QList<QPair<QString, bool>> formMenuItems() const;
    void chooseForm(int index);
    QWidget* modeSwitch() const { return modes; }

protected:
    // A mouse wheel turned over the row scrolls it sideways: it has no scroll bar to drag.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshModes();

    void showFormMenu();

    AppState& state;
    QScrollArea* scroll;
    QWidget* row;
    QHBoxLayout* rowLayout;
    QList<QWidget*> items;
    QWidget* modes;
    QWidget* divider;
    Capsule* code;
    Capsule* form;
    Capsule* formMenu;
};

// "No file open": what the editor area shows while no tab is open.
class EditorPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EditorPlaceholder(QWidget* parent = nullptr);
};

} // namespace tolvarine
