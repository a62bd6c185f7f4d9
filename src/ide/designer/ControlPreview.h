#pragma once
// The designer's picture of one control: what the running form will show, drawn with QPainter into the
// control's frame at the designer's zoom (no widget per control). A preview reads the control's fields,
// the zoom and the window's style sheet; it changes nothing. It never fails: numbers that are not
// finite draw nothing, proportions are kept between 0 and 1 and font sizes between 1 and 512 pixels.

#include "forms/model/FormModel.h"
#include "forms/model/FormStyleSheet.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <vector>

class QPainter;

namespace tolvarine {

struct ControlPreviewOptions {
    // Screen pixels per form unit (the designer offers 0.5 to 2).
    double zoom = 1.0;
    // The dark appearance: text, symbols and the window body take the dark palette's colours.
    bool dark = false;
    // The tab control's page shown in the designer (its header drawn active); ignored by other kinds.
    int activeTab = 0;
    // Where the frame's top-left corner lies in the painter's coordinates.
    QPointF origin;
};

// The frame of a control's preview: `width`·zoom by `height`·zoom at the options' origin. Empty when a
// size or the zoom is not a finite number, or not above 0.
QRectF controlPreviewFrame(const FormControl& control, const ControlPreviewOptions& options);

// Everything a preview may paint: the frame with the room a shape's shadow or a group box's title take
// outside it. For repainting only what changed.
QRectF controlPreviewBounds(const FormControl& control, const ControlPreviewOptions& options);

// Paints the control's preview. `styleSheet` is the window's sheet of named text styles; without one a
// control's `formStyle` is ignored and its own font size and bold flag apply. The painter's state is
// left as it was.
void paintControlPreview(QPainter& painter, const FormControl& control, const FormStyleSheet* styleSheet,
                         const ControlPreviewOptions& options);

// The header items of a tab control's strip, one per entry of `tabs`, in the painter's coordinates of
// `paintControlPreview` (for hit-testing a click that activates a page). Empty for other kinds and for
// the tab position "None".
std::vector<QRectF> tabHeaderRects(const FormControl& control, const ControlPreviewOptions& options);

// The colour of the designed window's body that the previews stand on: white in the light appearance,
// the dark palette's base colour in the dark one (so that the dark appearance's light text stays
// readable on it).
QColor controlPreviewSurface(bool dark);

// The designed window's body as the running window shows it: the background colour its code sets, or
// without one the window colour of `palette`, the palette a running window takes from the application.
QColor designedWindowBody(const FormDefinition& form, const QPalette& palette);

// The text attributes a control's preview uses: its named style on the sheet when it names one and there
// is a sheet, otherwise its own font size and bold flag.
ResolvedStyle previewResolvedStyle(const FormControl& control, const FormStyleSheet* styleSheet);

} // namespace tolvarine
