#pragma once
// Keeps the wheel for a scroll area: a picker, a spin box or a slider inside it takes the wheel only once
// it has the keyboard focus (a click on it), never as the content rolls past under the pointer; until
// then its wheel scrolls the area. `watch` is called again for content built anew.

#include <QObject>

class QAbstractScrollArea;
class QWidget;

namespace tolvarine {

class WheelGuard : public QObject {
public:
    // Owned by `scroll`.
    explicit WheelGuard(QAbstractScrollArea& scroll);
    // Guards every picker, spin box and slider inside `content` as it stands now.
    void watch(QWidget& content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea& scroll;
};

} // namespace tolvarine
