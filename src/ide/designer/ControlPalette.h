#pragma once
// The designer's column of control kinds: a "CONTROLS" header and the 20 kinds in nine categories. A
// click on a row asks for a new control of that kind; the rows are disabled, with a tooltip saying why,
// while the designed form has no variable to add controls to.

#include "forms/model/FormControlType.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <string_view>
#include <vector>

namespace tolvarine {

struct PaletteCategory {
    std::string_view name;
    std::vector<FormControlType> kinds;
};
// The nine categories in display order, the kinds of each in the kinds' own order.
const std::vector<PaletteCategory>& paletteCategories();

// One clickable row: the kind's symbol and name.
class PaletteRow : public QAbstractButton {
    Q_OBJECT
public:
    PaletteRow(FormControlType type, QWidget* parent = nullptr);
    FormControlType type() const { return kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FormControlType kind;
    bool hovered = false;
};

class ControlPalette : public QWidget {
    Q_OBJECT
public:
    explicit ControlPalette(QWidget* parent = nullptr);

    // Enables the rows, or disables them with `reason` as their tooltip.
    void setAddingEnabled(bool enabled, const QString& reason = QString());
    PaletteRow* row(FormControlType type) const;

Q_SIGNALS:
    void kindChosen(tolvarine::FormControlType type);

private:
    std::vector<PaletteRow*> rows;
};

} // namespace tolvarine
