#pragma once
// The rows of the style editor's list, drawn in one widget so that a sheet of a thousand styles lists at
// once: the "BUILT-IN" caption and the five built-in styles, the "CUSTOM" caption and the project's styles
// (or "No custom styles"). A click on a row selects its style by name.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

class StyleListRows : public QWidget {
    Q_OBJECT
public:
    enum class RowKind { caption, builtIn, custom, note };
    struct Row {
        RowKind kind;
        std::string name;
        QRect frame; // the clickable rectangle (rows) or the text's box (captions, the note)
    };

    explicit StyleListRows(QWidget* parent = nullptr);

    void setRows(const std::vector<std::string>& customNames, const std::optional<std::string>& selected);
    const std::vector<Row>& rows() const { return rows_; }
    // The frame of the row of that name in the built-in or the custom list; empty when there is none.
    QRect rowFrame(const std::string& name, RowKind kind) const;
    bool isHighlighted(const Row& row) const {
        return selected && row.kind != RowKind::caption && row.kind != RowKind::note && row.name == *selected;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void styleClicked(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutRows();

    std::vector<std::string> custom;
    std::optional<std::string> selected;
    std::vector<Row> rows_;
    int height_ = 0;
};

} // namespace tolvarine
