#pragma once
// The small indeterminate progress mark of work under way (a run, an answer being received).

#include <QTimer>
#include <QWidget>

namespace tolvarine {

class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer;
    int angle = 0;
};

} // namespace tolvarine
