/*
 * Custom widgets for form windows, mostly Qt event overrides that turn user input into calls of
 * std::function handlers, which may be left empty. The table model keeps its rows behind a shared
 * pointer to constant data and replaces the whole table on a change, so a holder of the old
 * pointer is undisturbed. The slider maps doubles to integer steps and remembers the exact value
 * last set from code. The shape view paints through one routine that runs first for the shadow
 * mask and then for the shape itself, with padding separating view coordinates from shape
 * coordinates.
 */
#include "forms/runtime/FormWidgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace tolvarine {

// ---- Window ---------------------------------------------------------------------------------------------

void FormMainWindow::closeEvent(QCloseEvent* event) {
    if (!closingByProgram && onUserClose) onUserClose();
    // The event is accepted whatever the handler did, so onUserClose can react to the close but
    // cannot veto it.
    event->accept();
}

// Qt hands a key to the window once the focused widget and its parents have ignored it. A main
// window gives default buttons no Enter handling of its own, unlike a dialog, so the search for
// the button is done here.
void FormMainWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out along with Shift.
    // Ctrl+Enter or Alt+Enter still has a modifier left and goes to the base class.
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (enter && others == Qt::NoModifier) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            // isVisible is also false for a button whose parent is hidden, such as one on a tab
            // page that is not showing. The first match is clicked and the loop left, so one key
            // press gives at most one click.
            if (!button->isDefault() || !button->isVisible() || !button->isEnabled()) continue;
            button->click();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void FormMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onResize) onResize();
}

// ---- Filled buttons ------------------------------------------------------------------------------------

FormFilledButton::FormFilledButton(const QString& text, Fill fill, QWidget* parent)
    : QPushButton(text, parent), fill_(fill) {}

// Asks isFilled at each paint, so a toggle switches between the style's own look and the filled
// one as it is checked and unchecked. The filled look is built in layers: face, focus ring, then
// the label.
void FormFilledButton::paintEvent(QPaintEvent* event) {
    if (!isFilled()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QPalette& own = palette();
    // The colours come from the Active group whatever the real state, so the face does not change
    // when the window loses focus. The disabled look is made below by transparency instead.
    QColor face = fill_ == Fill::always ? own.color(QPalette::Active, QPalette::Button)
                                        : own.color(QPalette::Active, QPalette::Highlight);
    const QColor ink = fill_ == Fill::always ? own.color(QPalette::Active, QPalette::ButtonText)
                                             : own.color(QPalette::Active, QPalette::HighlightedText);
    if (isDown()) face = face.darker(115);
    // Multiplying keeps a face that is already translucent in proportion: an alpha of 0.8 becomes
    // 0.36.
    if (!isEnabled()) face.setAlphaF(face.alphaF() * 0.45f);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    // The half pixel inset keeps the antialiased edge inside the widget: a button 100 wide is
    // filled from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (hasFocus()) {
        QColor ring = own.color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its path, so with an inset of 1 the ring covers the outermost
        // two pixels and is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    // The text stays white when the button is disabled or its window inactive.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        option.palette.setColor(group, QPalette::ButtonText, ink);
    // The ring is already painted, so the style is told there is no focus and adds no mark of its
    // own.
    option.state &= ~QStyle::State_HasFocus;
    // Draws the label part alone; drawing the whole button control would put the style's bevel
    // over the face.
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

// ---- Tables -----------------------------------------------------------------------------------------------

FormTableModel::FormTableModel(FormTableRows rows, std::optional<std::vector<std::string>> headers,
                               int columns, bool editable, QObject* parent)
    : QAbstractTableModel(parent), data_(std::make_shared<const FormTableRows>(std::move(rows))),
      headers_(std::move(headers)), columns_(columns), editable_(editable) {
    // Fills titles_ with exactly columns_ entries, which setHeaderTitle relies on for its range
    // check. Three columns with the headers "Name" and "Age" give "Name", "Age" and "Column 3";
    // surplus headers are left out.
    for (int i = 0; i < columns_; ++i)
        titles_.push_back(headers_ && std::size_t(i) < headers_->size() ? (*headers_)[std::size_t(i)]
                                                                        : "Column " + std::to_string(i + 1));
}

int FormTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(data_->size());
}

int FormTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// The edit role returns the same text as the display role, so an editor opens with the current
// content. Casting to size_t turns a negative index into a huge one, which the range checks
// reject.
QVariant FormTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (!index.isValid() || std::size_t(index.row()) >= data_->size()) return {};
    const std::vector<std::string>& row = (*data_)[std::size_t(index.row())];
    if (std::size_t(index.column()) >= row.size()) return {};
    return QString::fromStdString(row[std::size_t(index.column())]);
}

bool FormTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid()) return false;
    std::size_t r = std::size_t(index.row()), c = std::size_t(index.column());
    // A cell past the end of a short row is refused, so an edit does not change the length of a
    // row.
    if (r >= data_->size() || c >= (*data_)[r].size()) return false;
    // Copy on write: a copy handed to the program keeps what it saw.
    auto changed = std::make_shared<FormTableRows>(*data_);
    (*changed)[r][c] = value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
    // The pointer is replaced before the signal because views answer dataChanged by calling data()
    // again.
    data_ = std::move(changed);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags FormTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

QVariant FormTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers count from 1, while model rows count from 0.
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || std::size_t(section) >= titles_.size()) return {};
    return QString::fromStdString(titles_[std::size_t(section)]);
}

// The reset brackets tell attached views that all indexes are void, so they read the model afresh
// and drop their selection. The column count stays as constructed, whatever the length of the new
// rows.
void FormTableModel::setRows(FormTableRows rows) {
    beginResetModel();
    data_ = std::make_shared<const FormTableRows>(std::move(rows));
    endResetModel();
}

void FormTableModel::setHeaderTitle(int column, const std::string& title) {
    // A column out of range is ignored, so a caller may pass on a header row longer than the table
    // is wide. The change goes to titles_ alone and leaves hasHeaders as it was.
    if (column < 0 || column >= columns_) return;
    titles_[std::size_t(column)] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---- Slider -----------------------------------------------------------------------------------------------

FormDoubleSlider::FormDoubleSlider(double minimum, double maximum, double value, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum) {
    // The range has to come before the value: QSlider clamps to its current range, which starts as
    // 0 to 99, and step 5000 would end up at 99.
    setRange(0, kSteps);
    setDoubleValue(value);
    // These two signals come from the user's drags, keys and groove clicks, not from setValue.
    // They arrive before the slider takes its new value, so a valueChanged handler already reads
    // the new step.
    connect(this, &QSlider::sliderMoved, this, [this] { exact_.reset(); });
    connect(this, &QSlider::actionTriggered, this, [this] { exact_.reset(); });
}

double FormDoubleSlider::doubleValue() const {
    if (exact_) return *exact_;
    if (maximum_ <= minimum_) return minimum_;
    // The arithmetic is in doubles from left to right, so no integer division occurs: for the
    // range -1 to 1, step 7500 gives -1 + 2 * 7500 / 10000 = 0.5.
    return minimum_ + (maximum_ - minimum_) * value() / kSteps;
}

void FormDoubleSlider::setDoubleValue(double value) {
    double clamped = maximum_ > minimum_ ? std::clamp(value, minimum_, maximum_) : minimum_;
    // A NaN passes through std::clamp unchanged, and lround has no defined result for it, so it
    // becomes the minimum.
    if (std::isnan(clamped)) clamped = minimum_;
    int step =
        maximum_ > minimum_ ? int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * kSteps)) : 0;
    // Blocks valueChanged, so a write by the program is not reported as a change. In the range 0
    // to 1, 0.33337 puts the knob on step 3334, while exact_ still gives back 0.33337 rather than
    // 0.3334.
    const QSignalBlocker quiet(this);
    setValue(step);
    exact_ = clamped;
}

// ---- Canvas -----------------------------------------------------------------------------------------------

FormCanvasView::FormCanvasView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // Without tracking Qt sends moves just while a button is held, and onMouseMove would get no
    // plain hovering.
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); }"));
}

void FormCanvasView::setPicture(const QImage& image, bool scale) {
    // The picture is kept at its full size, so each resize scales from the original and not from a
    // copy already shrunk.
    picture = image;
    scaleToFit = scale;
    showScaled();
}

void FormCanvasView::showScaled() {
    if (picture.isNull()) {
        clear();
        return;
    }
    // A 400 by 200 picture in a 100 by 100 area is shown as 100 by 50. Unscaled, it keeps its own
    // size.
    QImage shown = scaleToFit
                       ? picture.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture;
    setPixmap(QPixmap::fromImage(shown));
}

void FormCanvasView::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showScaled();
}

// Both onMouseDown and onClick run at the press, in that order, without waiting for the release.
// The coordinates are the widget's, so they include the space around a centred picture.
void FormCanvasView::mousePressEvent(QMouseEvent* event) {
    QPointF p = event->position();
    if (event->button() == Qt::RightButton) {
        if (onRightClick) onRightClick(p.x(), p.y());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (onMouseDown) onMouseDown(p.x(), p.y());
    if (onClick) onClick(p.x(), p.y());
}

void FormCanvasView::mouseMoveEvent(QMouseEvent* event) {
    QPointF p = event->position();
    // A move event names no single button, so the held ones are tested. Qt keeps sending moves
    // here while the button is down, so a drag may report negative coordinates or ones beyond the
    // widget's size.
    if (event->buttons() & Qt::LeftButton) {
        if (onMouseDrag) onMouseDrag(p.x(), p.y());
    } else if (onMouseMove && window()->isActiveWindow()) {
        onMouseMove(p.x(), p.y());
    }
}

void FormCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onMouseUp)
        onMouseUp(event->position().x(), event->position().y());
}

// ---- Shapes -----------------------------------------------------------------------------------------------

namespace {

// A blur of the alpha channel: three box passes each way approximate a Gaussian of the given radius.
QImage blurredAlpha(const QImage& source, double radius) {
    // This format has 32 bits per pixel, which the casts of scan lines to QRgb below depend on.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box reaches r pixels to either side: a radius of 10 gives r = 5 and a window of 11
    // pixels. At least 1 is used, so a tiny radius still blurs.
    int r = std::max(1, int(std::lround(radius / 2)));
    const int w = image.width(), h = image.height();
    std::vector<int> line(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            int count = horizontal ? h : w, length = horizontal ? w : h;
            for (int i = 0; i < count; ++i) {
                auto pixel = [&](int j) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[j]
                                      : reinterpret_cast<QRgb*>(image.scanLine(j))[i];
                };
                // The alphas are copied out first because the loop below overwrites pixels whose
                // old values later windows still need.
                for (int j = 0; j < length; ++j)
                    line[std::size_t(j)] = qAlpha(pixel(j));
                // Sums the window around pixel 0, repeating the edge value outside the line. With
                // r = 1 and alphas 0, 90, 90 the sum is 90, giving 30; sliding on gives 180 and
                // 270, so 60 and 90.
                int sum = 0;
                for (int j = -r; j <= r; ++j)
                    sum += line[std::size_t(std::clamp(j, 0, length - 1))];
                // The window slides by adding the value that enters and taking off the one that
                // leaves, so the cost per pixel does not grow with r.
                for (int j = 0; j < length; ++j) {
                    QRgb& p = pixel(j);
                    int a = sum / (2 * r + 1);
                    int oa = std::max(1, qAlpha(p));
                    // Premultiplied colours have to shrink with their alpha: when alpha goes from
                    // 200 to 100, a red of 80 becomes 40. The lower bound of 1 on the old alpha
                    // avoids a division by zero.
                    p = qRgba(qRed(p) * a / oa, qGreen(p) * a / oa, qBlue(p) * a / oa, a);
                    sum += line[std::size_t(std::min(j + r + 1, length - 1))] -
                           line[std::size_t(std::max(j - r, 0))];
                }
            }
        }
    }
    return image;
}

} // namespace

FormShapeView::FormShapeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF FormShapeView::shapeRect() const {
    return QRectF(rect()).marginsRemoved(padding);
}

QPainterPath FormShapeView::outline() const {
    QPainterPath path;
    QRectF r = shapeRect();
    if (shape == Shape::line) {
        path.moveTo(lineFrom + r.topLeft());
        path.lineTo(lineTo + r.topLeft());
        return path;
    }
    // A stroke is centred on its path, so the path is drawn in by half the border: for a shape 100
    // wide with a border of 4 it runs from 2 to 98, and the stroke fills 0 to 100.
    QRectF inset = r.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    if (shape == Shape::circle)
        path.addEllipse(inset);
    else
        path.addRoundedRect(inset, cornerRadius, cornerRadius);
    return path;
}

// Draws either the shape in its own colours or, for the mask in paintEvent, the same outline in
// the shadow colour. Sharing outline() keeps the two congruent.
void FormShapeView::paintShape(QPainter& painter, bool asShadow) const {
    QPainterPath path = outline();
    QColor shadow = shadowColor.value_or(QColor(0, 0, 0, int(0.3 * 255)));
    if (shape == Shape::line) {
        QPen pen(asShadow ? shadow : lineColor.value_or(Qt::black), lineWidth);
        // Other caps would lengthen the line and its dashes by half the pen's width at either end.
        pen.setCapStyle(Qt::FlatCap);
        // Qt measures dashes in pen widths; the pattern is given in pixels.
        double unit = std::max(lineWidth, 0.001);
        if (lineStyle == QLatin1String("Dashed"))
            pen.setDashPattern({8 / unit, 4 / unit});
        else if (lineStyle == QLatin1String("Dotted"))
            pen.setDashPattern({2 / unit, 3 / unit});
        painter.strokePath(path, pen);
        return;
    }
    QRectF r = path.boundingRect();
    if (asShadow) {
        painter.fillPath(path, shadow);
    } else if (gradientFrom && gradientTo) {
        QGradient* gradient = nullptr;
        QLinearGradient linear;
        QRadialGradient radial(r.center(), std::max(r.width(), r.height()) / 2);
        if (gradientDirection == QLatin1String("Horizontal"))
            linear = QLinearGradient(r.left(), r.center().y(), r.right(), r.center().y());
        else if (gradientDirection == QLatin1String("Diagonal"))
            linear = QLinearGradient(r.topLeft(), r.bottomRight());
        else
            linear = QLinearGradient(r.center().x(), r.top(), r.center().x(), r.bottom());
        // Both gradients live on the stack and the pointer picks one. A direction with no name of
        // its own above, "Vertical" included, runs from top to bottom.
        gradient = gradientDirection == QLatin1String("Radial") ? static_cast<QGradient*>(&radial) : &linear;
        gradient->setColorAt(0, *gradientFrom);
        gradient->setColorAt(1, *gradientTo);
        gradient->setSpread(QGradient::PadSpread);
        if (gradientDirection == QLatin1String("Radial")) {
            // Nothing beyond the radius: the corners of a rectangle stay unpainted.
            QPainterPath circle;
            circle.addEllipse(r.center(), std::max(r.width(), r.height()) / 2,
                              std::max(r.width(), r.height()) / 2);
            painter.fillPath(path.intersected(circle), *gradient);
        } else {
            painter.fillPath(path, *gradient);
        }
    } else if (fillColor) {
        // The plain fill is used when at least one of the two gradient colours is missing.
        painter.fillPath(path, *fillColor);
    }
    if (!asShadow && borderWidth > 0 && borderColor)
        painter.strokePath(path, QPen(*borderColor, borderWidth));
}

void FormShapeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    if (shadowBlur > 0) {
        if (shadowImage.isNull() || shadowImage.size() != size()) {
            // The mask is as large as the view, so the shape lies at the same place in both. The
            // offset is applied when the finished image is drawn and is not part of the cache.
            QImage mask(size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, which would show up in the blur.
            mask.fill(Qt::transparent);
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            paintShape(maskPainter, true);
            // The painter has to finish before the image it draws on is read and converted.
            maskPainter.end();
            shadowImage = blurredAlpha(mask, shadowBlur);
        }
        painter.drawImage(QPointF(shadowOffsetX, shadowOffsetY), shadowImage);
    }
    paintShape(painter, false);
}

void FormShapeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shadowImage = QImage();
}

void FormShapeView::mousePressEvent(QMouseEvent* event) {
    // Positions count from the shape's corner: with a padding of 10, a press at (4, 4) is reported
    // as (-6, -6). Presses on the padding are reported too.
    QPointF p = event->position() - shapeRect().topLeft();
    if (event->button() == Qt::LeftButton && onClick)
        onClick(p.x(), p.y());
    else if (event->button() == Qt::RightButton && onRightClick)
        onRightClick(p.x(), p.y());
    else
        QWidget::mousePressEvent(event);
}

} // namespace tolvarine
