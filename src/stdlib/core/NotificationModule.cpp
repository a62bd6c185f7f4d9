// Notification: desktop notifications through the freedesktop notification service on the session
// bus. Texts travel as message arguments, so nothing in them can change what is sent; only the body's
// markup, where the service reads it, is escaped so that the message shows as written.
#include "stdlib/core/ModuleSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace tolvarine {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kApplicationName = QStringLiteral("Tolvarine IDE");
// A service that does not answer in this time is given up on; the notification is then lost, as when
// there is no service at all.
constexpr int kReplyTimeoutMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Waits for the reply, giving up when the run is stopped.
QDBusMessage await(const QDBusMessage& call, const std::atomic<bool>& stop) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, kReplyTimeoutMs);
    while (!pending.isFinished()) {
        if (stop.load(std::memory_order_relaxed)) return {};
        std::this_thread::sleep_for(kPollInterval);
    }
    return pending.reply();
}

bool serviceReadsMarkup(const std::atomic<bool>& stop) {
    QDBusMessage reply = await(
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")), stop);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
}

// Shows one notification and waits until the service has taken it. Failures are silent.
void showNotification(const std::string& title, const std::string& subtitle, const std::string& message,
                      const std::atomic<bool>& stop) {
    if (!QDBusConnection::sessionBus().isConnected()) return;
    QString body = QString::fromStdString(message);
    if (!subtitle.empty()) body = QString::fromStdString(subtitle) + QLatin1Char('\n') + body;
    if (serviceReadsMarkup(stop)) body = body.toHtmlEscaped();
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << kApplicationName << uint(0) << QString() << QString::fromStdString(title) << body
           << QStringList() << QVariantMap() << int(-1);
    await(notify, stop);
}

TolvarineValue send(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return TolvarineValue::makeBoolean(false);
    std::string title = args[0].description();
    std::string message = args[1].description();
    const double delay = numberArgument(args, 2, 0.0);
    if (delay > 0) {
        // Shown later whether or not the program still runs. The cap only keeps the wait within the
        // clock's range (it is decades).
        const auto wait = std::chrono::duration<double>(std::min(delay, 1e9));
        std::thread([wait, title = std::move(title), message = std::move(message)] {
            std::this_thread::sleep_for(wait);
            static const std::atomic<bool> never{false};
            showNotification(title, {}, message, never);
        }).detach();
        return TolvarineValue::makeBoolean(true);
    }
    showNotification(title, {}, message, *interpreter.stopFlag());
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue sendWithSubtitle(Arguments args, Interpreter& interpreter) {
    showNotification(args[0].description(), args[1].description(), args[2].description(),
                     *interpreter.stopFlag());
    return TolvarineValue::makeBoolean(true);
}

const ModuleFunction kNotificationFunctions[] = {
    {"Send", -1, send},                        // Notification.Send(title, message [, delaySeconds])
    {"SendWithSubtitle", 3, sendWithSubtitle}, // Notification.SendWithSubtitle(title, subtitle, message)
};

} // namespace

void registerNotificationModule(Interpreter& interpreter) {
    bindModule(interpreter, "Notification", makeModuleObject("Notification", kNotificationFunctions));
}

} // namespace tolvarine
