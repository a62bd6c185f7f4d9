#pragma once
// A layout that sets its items left to right in their ideal sizes and starts a new row when the next
// item would pass the width it is given; the code overview's chips wrap with it. Items are never
// squeezed: the first item of a row stays on it even when it is wider than the row.

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace tolvarine {

class FlowLayout : public QLayout {
public:
    struct Arrangement {
        std::vector<QPointF> origins; // one per item, in item order
        QSizeF size;                  // the width includes the spacing after the widest row's last item
    };
    // The rule itself, without widgets: no width gives one row.
    static Arrangement arrange(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing);

    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Every item removed and its widget deleted.
    void clear();

private:
    Arrangement arrangeItems(std::optional<qreal> width) const;

    QList<QLayoutItem*> items;
};

} // namespace tolvarine
