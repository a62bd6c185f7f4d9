#pragma once
// A capsule switch: a row of symbol-and-title buttons on a faint capsule, the chosen one on the accent
// colour in white. Every press is announced, also a press of the button already chosen.

#include <QString>
#include <QWidget>
#include <vector>

namespace tolvarine {

class ModeSwitch : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString symbol;
        QString title;
    };

    explicit ModeSwitch(std::vector<Choice> choices, QWidget* parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int index);
    // The area of one button, in the switch's coordinates.
    QRect buttonRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int buttonWidth(int index) const;

    std::vector<Choice> choices;
    int current_ = 0;
};

} // namespace tolvarine
