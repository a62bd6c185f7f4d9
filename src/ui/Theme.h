#pragma once
// The one place that turns the look the windows ask for (named system colours, text styles, the
// light and dark appearance, the system and monospaced fonts) into Qt palettes, colours and fonts.
// No view picks a colour of its own.

#include <QColor>
#include <QFont>
#include <QPalette>

class QApplication;
class QWidget;

namespace tolvarine {

// name, light RGB, dark RGB
#define TOLVARINE_NAMED_COLORS(X)                                                                            \
    X(blue, 0x007AFF, 0x0A84FF)                                                                              \
    X(green, 0x28A745, 0x32D74B)                                                                             \
    X(orange, 0xE67E00, 0xFF9F0A)                                                                            \
    X(red, 0xE0342B, 0xFF453A)                                                                               \
    X(purple, 0x9B3FD1, 0xBF5AF2)                                                                            \
    X(pink, 0xE0245E, 0xFF375F)                                                                              \
    X(yellow, 0xC99A00, 0xFFD60A)                                                                            \
    X(teal, 0x1E9BAF, 0x40C8E0)                                                                              \
    X(cyan, 0x1D9BD6, 0x64D2FF)                                                                              \
    X(indigo, 0x5856D6, 0x5E5CE6)                                                                            \
    X(brown, 0x9C7A55, 0xAC8E68)                                                                             \
    X(gray, 0x8E8E93, 0x98989D)

enum class NamedColor {
#define TOLVARINE_NAMED_COLOR_ENUM(name, light, dark) name,
    TOLVARINE_NAMED_COLORS(TOLVARINE_NAMED_COLOR_ENUM)
#undef TOLVARINE_NAMED_COLOR_ENUM
};

// Hierarchical text styles: the window text at decreasing strength.
enum class TextStyle { primary, secondary, tertiary, quaternary };

namespace theme {

bool isDark(const QPalette& palette);
QColor named(NamedColor color, bool dark);
// The named colour for the appearance that `palette` shows.
QColor named(NamedColor color, const QPalette& palette);
QColor text(TextStyle style, const QPalette& palette);
// Draws the widget's text in a hierarchical style, whichever of the two text roles it paints with (a
// widget on a Base background paints with Text, one on Window with WindowText).
void setTextStyle(QWidget& widget, TextStyle style);
// For a field on a card: in the dark appearance a card and a field share the base colour, so the field
// takes the window colour to stand out. The light appearance keeps the field as it is.
void liftFromCard(QWidget& field);
// A one-pixel line across its layout in the separator colour (the design's divider).
QWidget* makeDivider(QWidget* parent);
// A panel's header band: a faint gradient of the secondary text colour from top to bottom behind its
// children (the navigator's files header, the mail column's section headers).
QWidget* makeHeaderBand(QWidget* parent);
// `color` with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);

QPalette lightPalette();
QPalette darkPalette();
// The Fusion style with the light or dark palette, for the whole application.
void apply(QApplication& application, bool dark);
// What the desktop asks for through the settings portal ("color-scheme" 1 = dark); false when no
// portal answers.
bool desktopPrefersDark();

// The application font at a pixel size (sizes given in points by the design are pixels here).
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The fixed-pitch font (DejaVu Sans Mono where installed) at a pixel size.
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace theme
} // namespace tolvarine
