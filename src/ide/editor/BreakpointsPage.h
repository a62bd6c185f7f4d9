#pragma once
// The Breakpoints page: a line field that adds a breakpoint to the file open in the editor, and every
// breakpoint of the window's engine with a switch and a remove button.

#include "language/debugger/DebugEngine.h"

#include <QAbstractListModel>
#include <QWidget>
#include <optional>

class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;

namespace tolvarine {

// The line number typed in the field: an optional sign and ASCII digits, within 64 bits; none otherwise.
std::optional<std::int64_t> parseBreakpointLine(const QString& text);

class BreakpointsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit BreakpointsModel(QObject* parent = nullptr);
    void setBreakpoints(const std::vector<Breakpoint>& breakpoints);
    const Breakpoint& breakpoint(int row) const { return list[std::size_t(row)]; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Breakpoint> list;
};

class BreakpointsPage : public QWidget {
    Q_OBJECT
public:
    BreakpointsPage(DebugEngine& engine, QWidget* parent = nullptr);

    void setCurrentFileName(const QString& name) { currentFileName = name; }
    // Shows the engine's breakpoints anew.
    void refresh();
    QLineEdit& lineField() const { return *field; }
    QToolButton& addButton() const { return *add; }
    QListView& list() const { return *list_; }
    bool showsPlaceholder() const;
    void addBreakpointFromInput();
    // The row's breakpoint, as the row showed it.
    void toggleBreakpoint(const Breakpoint& breakpoint);
    void removeBreakpoint(const Breakpoint& breakpoint);

private:
    DebugEngine& engine;
    QString currentFileName;
    BreakpointsModel* model;
    QLineEdit* field;
    QToolButton* add;
    QListView* list_;
    QWidget* placeholder;
    QStackedLayout* stack;
};

} // namespace tolvarine
