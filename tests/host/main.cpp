// The headless test host: tolvarine-host FILE
// Runs FILE through the run pipeline with FILE's folder as the import base. Every text the program
// outputs is written to standard output followed by a line end, exactly as the console receives it
// (markers included); input requests are answered with lines from standard input (the empty text at
// its end). A failed run then prints "[ERROR] [<file name>] <error text>" and the call stack below it.
// Exit status: 0 finished, 1 failed, 3 stopped (SIGINT or SIGTERM stop the run before its next
// statement), or the status the program gave System.Exit, which ends the run at once.
// Like the IDE, it has a Qt application whose main thread runs the event loop (on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise) while the program runs on its own thread, so that modules reach
// the clipboard, screens, pictures and form windows through the main thread. Widgets are made on a real
// display (QT_QPA_PLATFORM=xcb: form windows as a user sees them) or when TOLVARINE_HOST_WIDGETS=1; the
// form runtime's own lines (the GetControl warning, the copy of a failing handler's line) go to standard
// error.

#include "host/QtProcessSetup.h"
#include "host/QtRunHost.h"
#include "language/RunPipeline.h"
#include "stdlib/StandardModules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::atomic<bool>* stopFlagForSignals = nullptr;

extern "C" void requestStop(int) {
    if (stopFlagForSignals) stopFlagForSignals->store(true);
}

// Output in large writes: a program may print hundreds of thousands of lines.
class OutputBuffer {
public:
    void line(const std::string& text) {
        buffer.append(text);
        buffer.push_back('\n');
        if (buffer.size() >= 1 << 16) flush();
    }
    void flush() {
        if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        buffer.clear();
        std::fflush(stdout);
    }

private:
    std::string buffer;
};

// The Qt host's services, but file panels count as cancelled, as before the host had widgets: a table
// run never waits for a person. Form windows and their dialogs are the programs' own and do show.
class TestRunHost final : public tolvarine::QtRunHost {
public:
    std::optional<std::string> chooseFile(const tolvarine::FilePanelRequest&) override { return std::nullopt; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tolvarine-host FILE\n";
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    const std::string fileName = path.filename().string();
    OutputBuffer out;

    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (file) contents << file.rdbuf();
    if (!file || file.bad()) {
        const int error = errno;
        out.line("[ERROR] [" + fileName + "] File Error: Cannot read file '" + path.string() + "'" +
                 (error ? std::string(": ") + std::strerror(error) : std::string()));
        out.flush();
        return 1;
    }

    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    stopFlagForSignals = stopFlag.get();
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    tolvarine::RunRequest request;
    request.source = std::move(contents).str();
    request.fileName = fileName;
    request.importBase = path.parent_path();
    request.output = [&out](const std::string& text) { out.line(text); };
    request.input = [&out](const std::string&) {
        out.flush();
        std::string line;
        if (!std::getline(std::cin, line)) return std::string();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    request.registerModules = tolvarine::registerStandardModules;
    request.stopFlag = stopFlag;

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1; // the application keeps a reference to it
    // Deliberately never destroyed: tearing the application down loads the font configuration only to
    // free it again, which costs every run several milliseconds; the process ends right after the run.
    // Widgets (form windows, dialogs, the media windows that wait until closed) on a real display, or
    // offscreen when TOLVARINE_HOST_WIDGETS=1 asks for them (the form tables); otherwise a GUI-only
    // application, in which those windows count as not shown and nothing waits for a person.
    const bool widgets = qgetenv("QT_QPA_PLATFORM") != "offscreen" || qgetenv("TOLVARINE_HOST_WIDGETS") == "1";
    static QGuiApplication* const application =
        widgets ? tolvarine::makeQtApplication<QApplication>(qtArgc, argv).release()
                : tolvarine::makeQtApplication<QGuiApplication>(qtArgc, argv).release();
    QGuiApplication& app = *application;
    // A program's form windows end with the program, not with the last window: the run decides.
    app.setQuitOnLastWindowClosed(false);
    // The Qt host's services: its main thread, and panels that count as cancelled.
    // Input comes from standard input through the request; System.Exit's status becomes the host's own.
    TestRunHost host;
    request.host = &host;

    tolvarine::RunOutcome outcome;
    {
        tolvarine::RunThread thread([&] {
            outcome = tolvarine::runProgram(request);
            QMetaObject::invokeMethod(
                &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        app.exec();
        thread.join();
    }
    QCoreApplication::sendPostedEvents();

    int status = 0;
    if (outcome.status == tolvarine::RunOutcome::Status::failed) {
        out.line("[ERROR] [" + outcome.fileName + "] " + outcome.errorText);
        if (!outcome.callStack.empty()) out.line(outcome.callStack);
        status = 1;
    } else if (outcome.exitStatus) {
        status = *outcome.exitStatus;
    } else if (outcome.status == tolvarine::RunOutcome::Status::stopped) {
        status = 3;
    }
    out.flush();
    stopFlagForSignals = nullptr;
    return status;
}
