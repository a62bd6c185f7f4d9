#pragma once
// The about window: the product symbol, title and tagline over a dark violet gradient, the makers'
// contact block and the version line. Fixed 500 x 420, no state.
//
// Interface for the app shell: `new AboutWindow` for the application menu's "About Tolvarine IDE"
// item; `AboutWindow::versionText()` is also what the runtime window's about sheet shows.

#include "ui/AppVersion.h"

#include <QWidget>

namespace tolvarine {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // The version line (ui/AppVersion.h), which the runtime window's about sheet shows too.
    static QString versionText() { return tolvarine::versionText(); }

    // The addresses are reserved example domains until the project has its own.
    static constexpr const char* kMakerName = "The Tolvarine IDE developers";
    static constexpr const char* kMakerLine = "Tolvarine IDE for Linux · free for schools and learners";
    static constexpr const char* kWebUrl = "https://tolvarine.example.org";
    static constexpr const char* kMailAddress = "hello@tolvarine.example.org";

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace tolvarine
