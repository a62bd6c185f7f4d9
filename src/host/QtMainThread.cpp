/*
 * Carries blocks to the thread of the application object as queued calls: post and postAfter
 * return at once, runAndWait after the block has run.
 */
#include "host/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace tolvarine {

bool QtMainThreadDispatcher::isMainThread() const {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void QtMainThreadDispatcher::post(std::function<void()> block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        block();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void QtMainThreadDispatcher::postAfter(int milliseconds, std::function<void()> block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // With no event loop to time it, the block runs now and the delay is dropped.
        block();
        return;
    }
    // The timer is made on the main thread, whose event loop runs it.
    QMetaObject::invokeMethod(
        app, [app, milliseconds, block = std::move(block)]() mutable {
            QTimer::singleShot(milliseconds, app, std::move(block));
        },
        Qt::QueuedConnection);
}

void QtMainThreadDispatcher::runAndWait(std::function<void()> block) {
    // A blocking queued call to one's own thread would deadlock. This branch also takes the case
    // without an application object, so the pointer below is not null.
    if (isMainThread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::BlockingQueuedConnection);
}

} // namespace tolvarine
