#pragma once
// The bar the Find & Replace command shows above a main window's code editor: a text to find (Return
// finds the next, Shift+Return the one before, from the caret, round the end), a replacement for the found
// text or for every match at once (one undo step), and the number of matches. Escape closes it.

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace tolvarine {

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit& editor, QWidget* parent = nullptr);

    QLineEdit& findField() const { return *find; }
    QLineEdit& replaceField() const { return *replace; }
    // Shows the bar with the editor's selection (if any) as the text to find, ready to type.
    void open();
    // False when the text is not in the editor.
    bool findNext(bool backward = false);
    // Replaces the found text (the selection, when it is a match), then finds the next.
    void replaceOne();
    // The number of matches replaced.
    int replaceAll();
    int matchCount() const;

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    void updateCount();

    QPlainTextEdit& editor;
    QBoxLayout* rows;
    QLineEdit* find;
    QLineEdit* replace;
    QLabel* count;
};

} // namespace tolvarine
