#pragma once
// Small pieces the mail views share: labels in the design's text styles, the round avatar and status
// mark, a rounded button drawn in its own colours (tabs and actions of the reader, the count badge), and
// the copy of a text to the clipboard.

#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

class QPainter;

namespace tolvarine {

// A label at a pixel size and weight in a hierarchical text style; `selectable` lets the mouse and the
// keyboard select and copy it.
QLabel* mailLabel(const QString& text, int pixelSize, QFont::Weight weight, TextStyle style, QWidget* parent,
                  bool selectable = false);
// A circle filled with `color` (a gentle top-to-bottom gradient when `gradient`), with a letter or a
// symbol centred on it in white.
void paintAvatar(QPainter& painter, const QRectF& circle, const QColor& color, const QString& letter,
                 const QString& symbol, int pixelSize, bool gradient = false, bool bold = false);

// A widget that draws one avatar (the reader's header), with a soft shadow in its colour.
class AvatarMark : public QWidget {
public:
    AvatarMark(QColor color, QString letter, QString symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 50}; }
    const QString& shownLetter() const { return letter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color;
    QString letter;
    QString symbol;
};

// A borderless button drawn as a rounded area: symbol and title, background and text colour set by its
// owner (a tab of the reader shows as selected in the accent colour).
class MailPillButton : public QAbstractButton {
public:
    MailPillButton(QString symbol, const QString& title, QWidget* parent = nullptr);
    void setLook(QString symbol, QColor background, QColor foreground);
    void setMetrics(int symbolSize, int titleSize, QMargins padding, int spacing, qreal radius);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol;
    QColor background;
    QColor foreground;
    int symbolSize = 11;
    int titleSize = 12;
    QMargins padding{12, 6, 12, 6};
    int spacing = 5;
    qreal radius = 8;
};

// A borderless button with a symbol and a caption beside it (the detail views' "Open" and "Copy Raw
// Message").
QAbstractButton* mailLinkButton(const QString& symbol, const QString& caption, QWidget* parent);

// Replaces the clipboard's contents with one plain text.
void copyPlainText(const QString& text);

} // namespace tolvarine
