#pragma once
// The find bar over a reader's Source or Headers text: Ctrl+F opens it, Return finds the next match and
// Shift+Return the one before (round the end), Escape closes it. An incremental bar finds as the text is
// typed.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tolvarine {

class MailFindBar : public QWidget {
    Q_OBJECT
public:
    MailFindBar(QPlainTextEdit& text, bool incremental, QWidget* parent = nullptr);

    QLineEdit& field() const { return *find; }
    void open();
    // False when the text does not hold it (the bar says so).
    bool findNext(bool backward = false);

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    QPlainTextEdit& text;
    QLineEdit* find;
    QLabel* notFound;
};

} // namespace tolvarine
