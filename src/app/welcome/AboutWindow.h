#pragma once
// The about window: the product symbol, title and tagline over a dark violet gradient, the makers'
// contact block and the version line. Fixed 500 x 420, no state.
//
// Interface for the app shell: `new AboutWindow` for the application menu's "About Tolvarine IDE"
// item; `AboutWindow::versionText()` is also what the runtime window's about sheet shows.

#include <QWidget>

namespace tolvarine {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // "Version " + the application version ("1.0" when none is set) + " (" + the build ("1" when the
    // application's "buildVersion" property holds no text) + ")". Read afresh on every call.
    static QString versionText();

    // The addresses are reserved example domains until the project has its own.
    static constexpr const char* kMakerName = "The Tolvarine IDE developers";
    static constexpr const char* kMakerLine = "Tolvarine IDE for Linux · free for schools and learners";
    static constexpr const char* kWebUrl = "https://tolvarine.example.org";
    static constexpr const char* kMailAddress = "hello@tolvarine.example.org";

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace tolvarine
