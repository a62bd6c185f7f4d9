#pragma once
// The pin grid of the control inspector: a window outline, the control's box, and one strut and one dot
// per edge, drawn in the accent colour for each edge the pin holds. A click on a strut or a dot reports
// its edge; so does Space or Return for the edge the arrow keys chose, which the focused grid rings. The
// grid never changes the pin itself, it shows what the model holds.

#include "ide/inspector/PinEdges.h"

#include <QWidget>

namespace tolvarine {

class PinEditor final : public QWidget {
    Q_OBJECT
public:
    explicit PinEditor(QWidget* parent = nullptr);

    void setPin(const QString& pin);
    const QString& pin() const { return pinText; }

    // Where a click on the edge lands, in this widget's coordinates: the strut's enlarged rectangle and
    // the dot's own square.
    QRectF strutHitRect(PinEdge edge) const;
    QRectF dotHitRect(PinEdge edge) const;
    std::optional<PinEdge> edgeAt(QPointF point) const;

    // The edge the keys act on: chosen with the arrow key of its side.
    PinEdge keyEdge() const { return chosen; }
    void setKeyEdge(PinEdge edge);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void edgeClicked(tolvarine::PinEdge edge);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The centre of the grid's 172 x 112 area.
    QPointF centre() const;
    QString pinText;
    PinEdge chosen = PinEdge::top;
};

} // namespace tolvarine
