#pragma once
// The design surface behind the designed controls: the white window body with its soft shadow, the dot
// grid over the content area, the window chrome of the form's window kind (buttons, title, a document
// window's toolbar strip), the dim layer of events mode and the snap guide lines. The design canvas
// paints these layers around its controls; the shadow and one tile of grid dots are kept between paints.

#include "ide/designer/DesignCanvasGeometry.h"
#include "forms/model/FormModel.h"

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tolvarine::designer {

// How the chrome of a window kind is drawn.
struct ChromeStyle {
    bool windowButtons = true;
    double titleFontSize = 11;
    double titlePadding = 6;
    double topCornerRadius = 8;
    bool toolbarStrip = false;
};
ChromeStyle chromeStyle(FormWindowType type);

class DesignSurface {
public:
    // The surface's frame rectangles, the surface's top-left corner at `origin`.
    struct Frames {
        QRectF window;  // body, click area and events dim layer: W × (H + 28)
        QRectF content; // where form coordinates start: W × H
    };
    static Frames frames(QPointF origin, double formWidth, double formHeight, double zoom);

    // Layer 1: the body (white in the light appearance) and its shadow.
    void paintWindowBody(QPainter& painter, const QRectF& window, const QColor& body);
    // Layer 2: the grid dots over the content area, from one cached tile.
    void paintGridDots(QPainter& painter, const QRectF& content, double gridSize, double zoom,
                       qreal devicePixelRatio);
    // Layer 3: title bar and, for a document window, the toolbar strip.
    static void paintWindowChrome(QPainter& painter, const FormDefinition& form, const QRectF& window,
                                  double zoom, const QPalette& palette);
    // Layer 6's dim rectangle.
    static void paintEventsDim(QPainter& painter, const QRectF& window);
    // Layer 7: one guide (canvas units) across the content area.
    static void paintSnapGuide(QPainter& painter, const SnapGuide& guide, const QRectF& content, double zoom,
                               const QPalette& palette);
    static QRectF snapGuideRect(const SnapGuide& guide, const QRectF& content, double zoom);

private:
    QImage shadow;
    QSizeF shadowFor;
    QPixmap gridTile;
    double tileStep = 0;
    int tileSteps = 0;
    qreal tileRatio = 0;
};

} // namespace tolvarine::designer
