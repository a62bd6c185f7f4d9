#pragma once
// A small label of a symbol and a text on an optional rounded background: the debugger's paused-line
// badge, its state badge and its tab buttons (which take clicks).

#include "ui/Theme.h"

#include <QWidget>

namespace tolvarine {

class Capsule : public QWidget {
    Q_OBJECT
public:
    explicit Capsule(QWidget* parent = nullptr);

    void setContent(const QString& iconName, const QString& text);
    void setColors(const QColor& foreground, const QColor& background = Qt::transparent);
    void setFonts(const QFont& textFont, int iconPixels);
    void setPadding(int horizontal, int vertical);
    // The background's corner radius; a negative one rounds the ends fully (a capsule). 4 at first.
    void setCornerRadius(qreal radius);
    void setClickable(bool clickable);
    QString text() const { return text_; }
    QString iconName() const { return icon; }
    QColor foreground() const { return fg; }
    QColor background() const { return bg; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString icon;
    QString text_;
    QColor fg;
    QColor bg = Qt::transparent;
    QFont font_;
    int iconPixels = 10;
    int padX = 8;
    int padY = 3;
    qreal radius = 4;
    bool clickable = false;
};

// The centred symbol, title and hint that a list shows while it is empty.
QWidget* makeEmptyPlaceholder(const QString& iconName, const QString& title, const QString& hint,
                              QWidget* parent);

} // namespace tolvarine
