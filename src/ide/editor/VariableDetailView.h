#pragma once
// One variable in detail: its type in a coloured pill and its name, then for an array, dictionary or
// object its elements with one level of their parts below each (made a chunk at a time as the list is
// scrolled), and for any other value its whole text, selectable.

#include "ide/editor/VariableRowsModel.h"
#include "language/debugger/VariableInspector.h"

#include <QPlainTextEdit>
#include <QWidget>
#include <vector>

class QListView;
class QLabel;

namespace tolvarine {

// The element rows: each part of the variable followed by its own parts, indented.
class DetailRowsModel : public VariableRowsModel {
    Q_OBJECT
public:
    static constexpr std::size_t kChunk = 100;
    // Second-level rows shown under one element before a row that counts the rest.
    static constexpr std::size_t kNestedLimit = 100;

    explicit DetailRowsModel(const InspectedVariable& variable, QObject* parent = nullptr);
    std::size_t partCount() const { return parts.size(); }

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    InspectedChildren parts;
    std::size_t nextPart = 0;
};

// A value's text of any length, wrapped, selectable and copyable. It is held cut into pieces no longer
// than a line of the view, each a block of its own, so the view lays out the lines it shows and never a
// line of a million characters; a copy gives the text itself, without the cuts.
class WrappedValueText : public QPlainTextEdit {
    Q_OBJECT
public:
    // `columns`: the characters of a piece, as many as a line of the view shows.
    WrappedValueText(QString text, int columns, QWidget* parent = nullptr);
    const QString& text() const { return whole; }
    // The part of `text` under the selection.
    QString selectedText() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Where the text of a position of the document stands in `whole`.
    qsizetype offsetOf(int position) const;

    QString whole;
    std::vector<qsizetype> starts; // where each block's text begins in `whole`
};

class VariableDetailView : public QWidget {
    Q_OBJECT
public:
    explicit VariableDetailView(const InspectedVariable& variable, QWidget* parent = nullptr);

    const InspectedVariable& variable() const { return variable_; }
    // The element list (arrays, dictionaries, objects with parts), else none.
    QListView* elements() const { return elements_; }
    // The value text (values without parts), else none.
    WrappedValueText* valueText() const { return valueText_; }
    bool showsEmpty() const { return empty; }

private:
    InspectedVariable variable_;
    QListView* elements_ = nullptr;
    WrappedValueText* valueText_ = nullptr;
    bool empty = false;
};

} // namespace tolvarine
