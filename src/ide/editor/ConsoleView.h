#pragma once
// The console panel: the program's output one row per line, styled by its marker and kept scrolled to
// the newest line, and an input bar whose lines go to the running program.

#include <QTableView>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tolvarine {

class ConsoleRows;

// The output rows; with no rows it shows how to start. Copy (its key, its context menu and the Edit
// menu's item, which reaches the focused widget's `copy`) takes the selected rows: the view claims the
// key, so that the window's Edit > Copy and its own never both answer it.
class ConsoleOutputView : public QTableView {
    Q_OBJECT
public:
    ConsoleOutputView(ConsoleRows& rows, QWidget* parent);
    // The selected rows as text, one line each.
    QString selectedText() const;

public Q_SLOTS:
    void copy();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ConsoleRows& rows;
};

class ConsoleView : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleView(ConsoleRows& rows, QWidget* parent = nullptr);

    ConsoleRows& rows() const { return rows_; }
    ConsoleOutputView& output() const { return *output_; }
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
    ConsoleOutputView* output_;
    QLabel* inputIcon;
    QLineEdit* input_;
    QToolButton* submit;
    bool waiting = false;
};

} // namespace tolvarine
