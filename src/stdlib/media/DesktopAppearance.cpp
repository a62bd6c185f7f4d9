/*
 * Asks the desktop over the session bus first and falls back on the application's palette. The
 * question blocks the caller, with the wait for a reply limited to 250 ms. A missing bus, an error
 * reply and a value that is no number all end as an empty optional, so the public function treats
 * them like a stated 0 and goes on to the palette.
 */
#include "stdlib/media/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <optional>

namespace tolvarine {

namespace {

// 1 dark, 2 light, 0 no preference; nothing when no portal answers within a moment.
std::optional<unsigned> portalColourScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    constexpr int kPatienceMs = 250;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kPatienceMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The value comes wrapped in one or two variants, depending on the portal's version.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}

} // namespace

bool desktopPrefersDark() {
    if (const std::optional<unsigned> scheme = portalColourScheme(); scheme && *scheme != 0) return *scheme == 1;
    // A program without a QGuiApplication has no palette to judge by, so the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace tolvarine
