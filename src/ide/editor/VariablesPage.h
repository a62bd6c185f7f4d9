#pragma once
// The Variables page of the debugger panel: the program's variables with their type badges, values and
// types, opened row by row; a click on a row chooses that variable for the detail view.

#include "language/debugger/VariableInspector.h"

#include <QWidget>

class QStackedLayout;
class QTreeView;

namespace tolvarine {

class VariablesModel;

class VariablesPage : public QWidget {
    Q_OBJECT
public:
    explicit VariablesPage(QWidget* parent = nullptr);
    ~VariablesPage() override;

    void setVariables(const std::vector<InspectedVariable>& variables);
    VariablesModel& model() const { return *model_; }
    QTreeView& tree() const { return *tree_; }
    bool showsPlaceholder() const;

signals:
    void variableChosen(const InspectedVariable& variable);

private:
    VariablesModel* model_;
    QTreeView* tree_;
    QWidget* placeholder;
    QStackedLayout* stack;
};

} // namespace tolvarine
