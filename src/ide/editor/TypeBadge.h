#pragma once
// The two-letter type badge of a variable row and its colour; the variables list and the detail view
// differ only in the colour of dictionaries. The inspector's run-time variable list uses them too.

#include "ui/Theme.h"

#include <QString>

class QPainter;
class QRectF;

namespace tolvarine {

QString variableTypeAbbreviation(const QString& typeName);
NamedColor variableTypeColor(const QString& typeName);
QString detailTypeAbbreviation(const QString& typeName);
NamedColor detailTypeColor(const QString& typeName);

// A filled rounded rectangle with the text centred in white, bold and monospaced.
void paintBadge(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                int fontPixels, qreal radius);

} // namespace tolvarine
