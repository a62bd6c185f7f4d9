#pragma once
// A program run through the real run pipeline on its own run thread, with the Qt host's services, while
// the test's thread is the GUI thread: the test drives the form windows the program shows and waits for
// what the program prints.

#include "forms/runtime/FormWidgets.h"
#include "host/QtRunHost.h"
#include "language/run/RunPipeline.h"
#include "stdlib/StandardModules.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tolvarine::testing {

// Runs the event loop until `done` holds or the time is over; checks every few milliseconds without
// sleeping between events (QTest::qWaitFor sleeps), so a run that waits for the GUI thread many times is
// not slowed down by the test.
template <class Predicate> bool waitUntil(Predicate done, int milliseconds) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll, deadline;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    loop.exec();
    return done();
}

class ProgramRun {
public:
    // `settings`: what the host answers for these settings (the others keep their defaults).
    explicit ProgramRun(std::string source, const std::map<RunSetting, std::string>& settings = {}) {
        for (const auto& [which, value] : settings)
            host.setSetting(which, value);
        request.source = std::move(source);
        request.output = [this](const std::string& text) {
            std::lock_guard guard(lock);
            printed += text + "\n";
        };
        request.registerModules = registerStandardModules;
        request.host = &host;
        request.stopFlag = stopFlag;
        thread = std::make_unique<RunThread>([this] {
            outcome = runProgram(request);
            done.store(true);
        });
    }
    ~ProgramRun() {
        stopFlag->store(true);
        waitUntil([&] { return done.load(); }, 10000);
        thread->join();
    }

    // The visible form window with this title, once the program has shown it; nullptr after the wait.
    FormMainWindow* window(const QString& title, int milliseconds = 5000) {
        FormMainWindow* found = nullptr;
        waitUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* form = qobject_cast<FormMainWindow*>(w);
                        form && form->isVisible() && form->windowTitle() == title)
                        found = form;
                return found != nullptr;
            },
            milliseconds);
        return found;
    }
    bool waitForOutput(const std::string& piece, int milliseconds = 5000) {
        return waitUntil([&] { return output().find(piece) != std::string::npos; }, milliseconds);
    }
    bool finish(int milliseconds = 5000) {
        return waitUntil([&] { return done.load(); }, milliseconds);
    }
    std::string output() {
        std::lock_guard guard(lock);
        return printed;
    }
    void stop() { stopFlag->store(true); }
    bool finished() const { return done.load(); }
    RunOutcome outcome;

private:
    QtRunHost host;
    RunRequest request;
    std::shared_ptr<std::atomic<bool>> stopFlag = std::make_shared<std::atomic<bool>>(false);
    std::mutex lock;
    std::string printed;
    std::atomic<bool> done{false};
    std::unique_ptr<RunThread> thread;
};

// The number of form windows that still exist (shown or not).
inline int formWindowCount() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<FormMainWindow*>(w)) ++count;
    return count;
}

} // namespace tolvarine::testing
