/*
 * Draws a label's plain text as one vertically centred line, elided when painted to whatever width
 * the layout grants, while the stored text and the size hint keep the full length.
 */
#include "ui/ElidedLabel.h"

#include <QPainter>

namespace tolvarine {

void paintElidedText(QLabel& label) {
    QPainter painter(&label);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(label.foregroundRole()));
    // Line breaks become spaces first, so "a\nb" is measured and elided as the single line "a b".
    const QString oneLine = QString(label.text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect box = label.contentsRect();
    painter.drawText(box, int(label.alignment()) | Qt::AlignVCenter,
                     label.fontMetrics().elidedText(oneLine, Qt::ElideRight, box.width()));
}

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // Ignored makes layouts disregard the hinted width, so a long text cannot widen its column.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    updateGeometry();
    update();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    paintElidedText(*this);
}

} // namespace tolvarine
