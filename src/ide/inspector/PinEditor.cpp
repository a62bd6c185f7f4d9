/*
 * Draws the pin grid and turns presses and keys into edge reports. Painting and hit testing both
 * start from geometryOf and the widget's centre, so what is drawn and what can be clicked move
 * together. A press or a confirming key only emits edgeClicked; the shown pin changes when the
 * owner passes a new text to setPin, which repaints. The edge chosen by keys is kept apart from
 * the pin and affects only the focus ring and the next key report.
 */
#include "ide/inspector/PinEditor.h"

#include "ui/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvarine {

namespace {

constexpr QSizeF kArea{172, 112};
constexpr qreal kPadX = 8, kPadY = 4;

struct EdgeGeometry {
    QSizeF strut;
    QPointF strutOffset;
    QSizeF strutHit;
    QPointF dotOffset;
};

// Offsets run from the grid's centre to the centre of each piece, with y growing downwards. The
// top strut covers y -48 to -18, between the window outline at -50 and the control's box at -14.
// Its hit area covers x -15 to 15 and the left one ends at x -19, so hit areas of different edges
// don't meet.
EdgeGeometry geometryOf(PinEdge edge) {
    switch (edge) {
    case PinEdge::top: return {{4, 30}, {0, -33}, {30, 44}, {0, -16}};
    case PinEdge::bottom: return {{4, 30}, {0, 33}, {30, 44}, {0, 16}};
    case PinEdge::left: return {{52, 4}, {-52, 0}, {66, 30}, {-24, 0}};
    case PinEdge::right: return {{52, 4}, {52, 0}, {66, 30}, {24, 0}};
    }
    return {};
}

QRectF centred(QPointF centre, QSizeF size) {
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

constexpr QSizeF kDot{10, 10};

} // namespace

// fromUtf8 reads up to a terminating zero, which kDefaultPin has because it views a string
// literal.
PinEditor::PinEditor(QWidget* parent) : QWidget(parent), pinText(QString::fromUtf8(kDefaultPin.data())) {
    // Without tracking, move events come only while a button is held, and the pointer shape would
    // not follow the edges on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Click an edge to pin the control to it or to release it; or choose an edge with the arrow "
                  "keys and press Space"));
}

void PinEditor::setKeyEdge(PinEdge edge) {
    if (edge == chosen) return;
    chosen = edge;
    update();
}

void PinEditor::keyPressEvent(QKeyEvent* event) {
    // Arrow keys may carry the keypad modifier, as on macOS, so it is let through; any other
    // modifier leaves the key to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up: setKeyEdge(PinEdge::top); break;
    case Qt::Key_Down: setKeyEdge(PinEdge::bottom); break;
    case Qt::Key_Left: setKeyEdge(PinEdge::left); break;
    case Qt::Key_Right: setKeyEdge(PinEdge::right); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: Q_EMIT edgeClicked(chosen); break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void PinEditor::setPin(const QString& pin) {
    if (pin == pinText) return;
    pinText = pin;
    update();
}

QSize PinEditor::sizeHint() const {
    return QSize(int(kArea.width() + 2 * kPadX), int(kArea.height() + 2 * kPadY));
}

QPointF PinEditor::centre() const {
    return QPointF(width() / 2.0, height() / 2.0);
}

QRectF PinEditor::strutHitRect(PinEdge edge) const {
    const EdgeGeometry g = geometryOf(edge);
    return centred(centre() + g.strutOffset, g.strutHit);
}

QRectF PinEditor::dotHitRect(PinEdge edge) const {
    return centred(centre() + geometryOf(edge).dotOffset, kDot);
}

// The dots are tried first, so a dot would keep its click even if a neighbour's strut area were
// enlarged over it. As the numbers stand, each dot lies inside its own edge's strut area.
std::optional<PinEdge> PinEditor::edgeAt(QPointF point) const {
    for (const PinEdge edge : kPinEdges)
        if (dotHitRect(edge).contains(point)) return edge;
    for (const PinEdge edge : kPinEdges)
        if (strutHitRect(edge).contains(point)) return edge;
    return std::nullopt;
}

void PinEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const auto edge = edgeAt(event->position())) {
        event->accept();
        Q_EMIT edgeClicked(*edge);
    }
}

void PinEditor::mouseMoveEvent(QMouseEvent* event) {
    setCursor(edgeAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PinEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor secondary = theme::text(TextStyle::secondary, pal);
    const PinFlags on = pinEdgesShown(pinText.toStdString());
    const QPointF c = centre();

    // The window and the control: they show the layout and take no clicks.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::withOpacity(secondary, 0.25), 1.5));
    p.drawRoundedRect(centred(c, {160, 100}), 5, 5);
    p.setPen(QPen(theme::withOpacity(accent, 0.4), 1.5));
    p.setBrush(theme::withOpacity(accent, 0.2));
    p.drawRoundedRect(centred(c, {44, 28}), 4, 4);

    p.setPen(Qt::NoPen);
    for (const PinEdge edge : kPinEdges) {
        const EdgeGeometry g = geometryOf(edge);
        p.setBrush(on[std::size_t(edge)] ? accent : theme::withOpacity(secondary, 0.15));
        p.drawRoundedRect(centred(c + g.strutOffset, g.strut), 2, 2);
    }
    // A second pass, so that the dots lie over the struts: the top dot covers y -21 to -11 and
    // overlaps the strut's end at -18.
    for (const PinEdge edge : kPinEdges) {
        const bool isOn = on[std::size_t(edge)];
        p.setPen(QPen(isOn ? accent : theme::withOpacity(secondary, 0.3), 2));
        p.setBrush(isOn ? QBrush(accent) : QBrush(Qt::NoBrush));
        // The outline is drawn inside the dot's 10 x 10 square.
        p.drawEllipse(centred(c + geometryOf(edge).dotOffset, kDot).adjusted(1, 1, -1, -1));
    }
    // With the keys here: the window outline in the accent colour, and a ring round the chosen edge's dot.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 2));
        p.drawRoundedRect(centred(c, {160, 100}), 5, 5);
        p.setPen(QPen(accent, 1.5));
        p.drawEllipse(centred(c + geometryOf(chosen).dotOffset, {18, 18}));
    }
}

} // namespace tolvarine
