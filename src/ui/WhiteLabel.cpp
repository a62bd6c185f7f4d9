/*
 * Builds a centred label with white text at a given opacity, set in the label's own palette so
 * that the application's text colour does not apply.
 */
#include "ui/WhiteLabel.h"

#include <QLabel>

namespace tolvarine::theme {

QLabel* makeWhiteLabel(const QString& text, const QFont& font, double opacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, float(opacity)));
    label->setPalette(palette);
    return label;
}

} // namespace tolvarine::theme
