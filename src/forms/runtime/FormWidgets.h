#pragma once
// The widgets of form windows that Qt does not offer as they are: the window (which reports the user's
// close and resizes), a button filled with a colour, the table model of tables and list boxes, a slider of doubles, the canvas (an
// image view that reports the mouse) and the shape view. GUI thread only.

#include "forms/runtime/FormWindowState.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <functional>
#include <optional>

namespace tolvarine {

class FormMainWindow : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
    // The user's close (title bar, keyboard); not called for closes the program or the run made.
    std::function<void()> onUserClose;
    std::function<void()> onResize;
    // Set when the program closed the window: the close event then only closes.
    bool closingByProgram = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Return and Enter press the window's "Primary" button wherever the focus is, except in a text area,
    // which takes them as a new line (and so never passes them on).
    void keyPressEvent(QKeyEvent* event) override;
};

// A "Primary", "Destructive" or selected "Toggle" button, filled as the designer's preview shows it. The
// window's style draws a coloured button paled and graded, which leaves white text on it hard to read; this
// one fills its rounded face with its palette's Button colour (a toggle: Highlight, once checked) and lets
// the style draw the text, icon and focus.
class FormFilledButton : public QPushButton {
    Q_OBJECT
public:
    enum class Fill { always, whenChecked };
    FormFilledButton(const QString& text, Fill fill, QWidget* parent);
    bool isFilled() const { return fill_ == Fill::always || isChecked(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill fill_;
};

// Rows of texts, optional headers, optionally editable; a cell beyond its row's length is empty.
class FormTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    FormTableModel(FormTableRows rows, std::optional<std::vector<std::string>> headers, int columns,
                   bool editable, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::shared_ptr<const FormTableRows>& rows() const { return data_; }
    void setRows(FormTableRows rows);
    void setHeaderTitle(int column, const std::string& title);
    bool hasHeaders() const { return headers_.has_value(); }

private:
    std::shared_ptr<const FormTableRows> data_;
    std::optional<std::vector<std::string>> headers_;
    std::vector<std::string> titles_;
    int columns_;
    bool editable_;
};

// A slider whose range and value are doubles: the widget's integer steps are a fine scale over the range,
// and a value the program set is kept exactly until the user moves the knob.
class FormDoubleSlider : public QSlider {
    Q_OBJECT
public:
    FormDoubleSlider(double minimum, double maximum, double value, QWidget* parent);
    double doubleValue() const;
    void setDoubleValue(double value);

private:
    static constexpr int kSteps = 10000;
    double minimum_, maximum_;
    std::optional<double> exact_;
};

// Canvas and image view: shows a picture and reports the mouse in its own top-left coordinates.
class FormCanvasView : public QLabel {
    Q_OBJECT
public:
    explicit FormCanvasView(QWidget* parent);
    using PointHandler = std::function<void(double x, double y)>;
    PointHandler onClick, onMouseMove, onRightClick, onMouseDown, onMouseDrag, onMouseUp;
    void setPicture(const QImage& image, bool scaleToFit);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();
    QImage picture;
    bool scaleToFit = true;
};

// A drawn rectangle, ellipse or line. The shape stands in an inner rectangle; the view is padded around
// it by half a line's stroke and by the shadow's reach, so that nothing drawn is cut off.
class FormShapeView : public QWidget {
    Q_OBJECT
public:
    enum class Shape { rectangle, circle, line };
    explicit FormShapeView(QWidget* parent);

    Shape shape = Shape::rectangle;
    std::optional<QColor> fillColor, borderColor, gradientFrom, gradientTo, shadowColor, lineColor;
    double borderWidth = 0, cornerRadius = 0, opacity = 1.0;
    QString gradientDirection = QStringLiteral("Vertical");
    double shadowBlur = 0, shadowOffsetX = 0, shadowOffsetY = 0;
    QPointF lineFrom, lineTo; // in the shape's own coordinates
    double lineWidth = 2.0;
    QString lineStyle = QStringLiteral("Solid");
    // The margin of the view around the shape, left and top (right and bottom alike).
    QMarginsF padding;

    std::function<void(double x, double y)> onClick, onRightClick;

    // The shape's own rectangle inside the view.
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath outline() const;
    void paintShape(QPainter& painter, bool asShadow) const;
    QImage shadowImage; // cached until the size changes
};

} // namespace tolvarine
