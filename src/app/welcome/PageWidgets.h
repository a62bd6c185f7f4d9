#pragma once
// Small widgets the stand-alone pages share (welcome, gallery, settings, documentation, about): the
// named colours of the example catalogue, section labels, cards with a symbol, title and subtitle, and
// symbol buttons without chrome.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

namespace tolvarine::pages {

// A colour named by the catalogue ("blue", "mint", "brown", "black", ...) for the widget's appearance.
QColor namedColor(const QString& name, const QPalette& palette);

// Capitals at 10 px bold in the secondary style with letter tracking 1.5 ("GET STARTED").
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);
// A label showing a symbol of the icon table.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent = nullptr);

// One of the "get started" cards: symbol, optional shortcut text at the top right, title, subtitle, on
// a rounded rectangle tinted with the card colour. The whole card is the click target.
class ActionCard : public QAbstractButton {
    Q_OBJECT
public:
    ActionCard(QString symbol, QString colorName, QString shortcut, QString title, QString subtitle,
               QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }
    const QString& shortcutText() const { return shortcut; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol, colorName, shortcut;
};

// One example of the gallery: a small tinted symbol square and the name on one line (elided).
class ExampleCard : public QAbstractButton {
    Q_OBJECT
public:
    ExampleCard(QString name, QString key, QString symbol, QString colorName, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }
    const QString& key() const { return key_; }
    const QString& name() const { return name_; }
    // Whether the whole name shows at the card's width (on one line or two); else it is shortened.
    bool showsWholeName() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRect nameBox() const;

    QString name_, key_, symbol, colorName;
};

// A borderless button showing only a symbol (with a tool-tip), as the documentation's search buttons.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, int pixelSize, QWidget* parent = nullptr);
    void setSymbol(const QString& name);
    void setBoxed(bool boxed) {
        this->boxed = boxed;
        update();
    } // a 28 x 28 tinted square behind it
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol;
    int pixelSize;
    bool boxed = false;
};

} // namespace tolvarine::pages
