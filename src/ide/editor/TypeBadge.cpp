/*
 * Maps a type name to a short badge text and a colour, and paints such badges. One table holds the
 * built-in types with a colour for each of the two places that show them, and the four lookups go
 * through the same search. A name missing from it is taken for a class.
 */
#include "ide/editor/TypeBadge.h"

#include <QPainter>

namespace tolvarine {

namespace {

// type name, badge text, colour in the variables list, colour in the detail view
#define TOLVARINE_TYPE_BADGES(X)                                                                             \
    X("String", "St", green, green)                                                                          \
    X("Integer", "In", blue, blue)                                                                           \
    X("Double", "Db", cyan, cyan)                                                                            \
    X("Boolean", "Bl", orange, orange)                                                                       \
    X("Array", "Ar", purple, purple)                                                                         \
    X("Dictionary", "Di", indigo, teal)                                                                      \
    X("Function", "Fn", pink, pink)                                                                          \
    X("Nil", "Nl", gray, gray)

// The two colours are separate so that a type can differ between the views: a "Dictionary" is
// indigo in the list and teal in the detail view.
struct BadgeRow {
    const char* typeName;
    const char* text;
    NamedColor listColor;
    NamedColor detailColor;
};

constexpr BadgeRow kBadges[] = {
#define TOLVARINE_TYPE_BADGE_ROW(type, text, list, detail) {type, text, NamedColor::list, NamedColor::detail},
    TOLVARINE_TYPE_BADGES(TOLVARINE_TYPE_BADGE_ROW)
#undef TOLVARINE_TYPE_BADGE_ROW
};

// The match is exact, letter case included. The pointer leads into the constant table and stays
// valid; null means the name has no row.
const BadgeRow* find(const QString& typeName) {
    for (const BadgeRow& row : kBadges)
        if (typeName == QLatin1String(row.typeName)) return &row;
    return nullptr;
}

// A class name: its first two characters, or the whole name when shorter.
QString abbreviation(const QString& typeName) {
    // "String" gives "St" from its row; a class "Point" gives "Po".
    const BadgeRow* row = find(typeName);
    return row ? QString::fromLatin1(row->text) : typeName.left(2);
}

} // namespace

QString variableTypeAbbreviation(const QString& typeName) {
    return abbreviation(typeName);
}

NamedColor variableTypeColor(const QString& typeName) {
    const BadgeRow* row = find(typeName);
    // Classes share indigo, here and in detailTypeColor.
    return row ? row->listColor : NamedColor::indigo;
}

QString detailTypeAbbreviation(const QString& typeName) {
    return abbreviation(typeName);
}

NamedColor detailTypeColor(const QString& typeName) {
    const BadgeRow* row = find(typeName);
    return row ? row->detailColor : NamedColor::indigo;
}

void paintBadge(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                int fontPixels, qreal radius) {
    // The painter belongs to the caller, a row delegate for instance, which goes on drawing with
    // it; save and restore keep the pen, brush, font and antialiasing set here from leaking into
    // that drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the rectangle would get an outline in the caller's pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(theme::monospacedFont(fontPixels, QFont::Bold));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace tolvarine
