#pragma once
// The Call Stack page: the frames of the run, innermost first, numbered from #0.

#include "language/debugger/DebugEngine.h"

#include <QAbstractListModel>
#include <QWidget>

class QListView;
class QStackedLayout;

namespace tolvarine {

class CallStackModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1, FileNameRole };
    explicit CallStackModel(QObject* parent = nullptr);
    // Frames oldest first, as the engine keeps them; row 0 is the last.
    void setFrames(const std::vector<DebugEngine::CallFrame>& frames);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<DebugEngine::CallFrame> frames;
};

class CallStackPage : public QWidget {
    Q_OBJECT
public:
    explicit CallStackPage(QWidget* parent = nullptr);
    void setFrames(const std::vector<DebugEngine::CallFrame>& frames);
    // Frames of this file show no file name.
    void setCurrentFileName(const QString& name);
    QString currentFileName() const { return fileName; }
    CallStackModel& model() const { return *model_; }
    QListView& list() const { return *list_; }
    bool showsPlaceholder() const;

private:
    CallStackModel* model_;
    QListView* list_;
    QWidget* placeholder;
    QStackedLayout* stack;
    QString fileName;
};

} // namespace tolvarine
