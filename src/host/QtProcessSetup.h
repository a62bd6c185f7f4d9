#pragma once
// What every Qt host does around making its application object: a private runtime folder when the
// session gives none (so Qt does not warn on every start), and numbers in the C locale after Qt has
// adopted the user's (programs write and read "2.5", never "2,5").

#include <memory>

namespace tolvarine {

// Before the application object: when XDG_RUNTIME_DIR is unset, makes a folder of this user's with mode
// 0700 under the temporary folder and points XDG_RUNTIME_DIR at it.
void prepareQtProcess();
// Right after the application object exists: LC_NUMERIC back to "C".
void settleQtLocale();

// The application object (QGuiApplication for a headless host, QApplication for a host with windows),
// made between the two steps above. `argc` must outlive it.
template <class Application> std::unique_ptr<Application> makeQtApplication(int& argc, char** argv) {
    prepareQtProcess();
    auto application = std::make_unique<Application>(argc, argv);
    settleQtLocale();
    return application;
}

} // namespace tolvarine
