#pragma once
// The about sheet of a runtime window: the product symbol, the program's name, the wordmark, the
// tagline and the version line on a still violet mesh. Fixed 460 x 400, no buttons; Escape closes it.

#include <QDialog>
#include <QString>

namespace tolvarine {

class RuntimeAboutView : public QDialog {
    Q_OBJECT
public:
    // `programName` may be empty: the name line is then left out.
    explicit RuntimeAboutView(const QString& programName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvarine
