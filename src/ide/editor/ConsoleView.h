#pragma once
// The console panel: the program's output one row per line, styled by its marker and kept scrolled to
// the newest line, and an input bar whose lines go to the running program.

#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace tolvarine {

class ConsoleRows;

class ConsoleView : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleView(ConsoleRows& rows, QWidget* parent = nullptr);

    ConsoleRows& rows() const { return rows_; }
    QTableView& output() const { return *output_; }
    QLineEdit& input() const { return *input_; }
    QToolButton& submitButton() const { return *submit; }
    // Marks the input bar as awaited by the program; turning it on gives it the keyboard.
    void setInputWaiting(bool waiting);
    bool isInputWaiting() const { return waiting; }
    // Sends the typed line (when there is one) and empties the field.
    void submitInput();
    // The selected rows as text, one line each.
    QString selectedText() const;

signals:
    void inputSubmitted(const QString& line);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateInputBar();
    void scrollToBottom();

    ConsoleRows& rows_;
    QTableView* output_;
    QLabel* inputIcon;
    QLineEdit* input_;
    QToolButton* submit;
    bool waiting = false;
};

} // namespace tolvarine
