#pragma once
// The window of a package or project folder opened outside the IDE: a slowly moving violet background,
// the program's name, the wordmark and the run's status, the console (coloured lines, scrolled to the
// end, long lines wrapped) and, while the program waits, the input row. The run starts half a second
// after the window is first shown. When the run is over and the window stays (a failure, or output to
// read: see RuntimeSession) its background rests, so that it uses no processor time while the user
// reads. Closing the window ends the run.

#include <QWidget>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;
class QVariantAnimation;

namespace tolvarine {

class AppSettings;
class RuntimeSession;

class RuntimeWindow : public QWidget {
    Q_OBJECT
public:
    // `settings` outlives the window (see RuntimeSession).
    RuntimeWindow(const QString& projectURL, AppSettings& settings, QWidget* parent = nullptr);
    ~RuntimeWindow() override;

    RuntimeSession& session() { return *session_; }
    // The animation's position between the two point sets (0..1).
    double gradientPhase() const { return phase; }

    // Opens the about sheet (the info button).
    void showAbout();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void configureWindow();
    void scrollToEnd();
    void updateRowSizing();

    std::unique_ptr<RuntimeSession> session_;
    QToolButton* aboutButton;
    QLabel* nameLabel;
    QLabel* statusLabel;
    QListView* consoleView;
    QWidget* inputRow;
    QLineEdit* inputField;
    QVariantAnimation* animation;
    double phase = 0;
    bool appeared = false;
};

} // namespace tolvarine
