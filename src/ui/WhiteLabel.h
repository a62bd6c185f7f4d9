#pragma once
// Texts on the dark violet backgrounds of the about windows and the runtime window.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace tolvarine::theme {

// A centred label in white at `opacity` (0..1).
QLabel* makeWhiteLabel(const QString& text, const QFont& font, double opacity, QWidget* parent);

} // namespace tolvarine::theme
