// The Notification module against a recording notification service on a private session bus that the
// test starts: what reaches the service, the markup escaping, delays, and stopping a call that waits.
#include "ModuleRun.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tolvarine {
namespace {

using testing::ModuleRun;
using testing::ModuleRunOptions;
using testing::stoppedAfter;
using namespace std::chrono_literals;

// Answers like a notification server and keeps the arguments of every Notify call.
class RecordingService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // The lock covers both the recording and the reply. Returning false tells Qt that the message
    // was not handled, so the caller gets an error reply instead of waiting.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex);
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            // The call is recorded before the reply goes out, so a sender that has its reply can
            // rely on received() holding the call.
            calls.push_back(message.arguments());
            // The reply carries the notification's id, here the number of calls so far, so the
            // first is 1. Without answers the message still counts as handled, which leaves the
            // caller waiting for a reply.
            if (answers) connection.send(message.createReply(QVariant(uint(calls.size()))));
            return true;
        }
        return false;
    }
    // Returns a copy made under the lock, so a test can go through it while further calls arrive.
    std::vector<QVariantList> received() {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::mutex mutex;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool answers = true;
    std::vector<QVariantList> calls;
};

// One private bus for the whole test process, started before anything opens the session bus.
class PrivateBus {
public:
    // The bus starts on the first call and ends with the process, so all tests share one daemon
    // and one address.
    static PrivateBus& get() {
        static PrivateBus bus;
        return bus;
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    QString address;

private:
    PrivateBus() {
        // The daemon prints its address as the first line of its output. It must not fork, or the
        // process killed in the destructor would not be the one that serves the bus.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--print-address"),
                      QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        // If the daemon does not start or prints nothing within ten seconds, the address stays
        // empty, and SetUp fails the test on that.
        if (daemon.waitForReadyRead(10000)) address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Has to be set before the first use of the session bus, since Qt keeps the connection it
        // opened then.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    QProcess daemon;
};

class NotificationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application keeps references to argc and argv for as long as it lives, so they are
        // static. It is created once and left in place, because Qt allows only one per process.
        static int argc = 1;
        static char name[] = "stdlib_core_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_FALSE(PrivateBus::get().address.isEmpty()) << "dbus-daemon did not start";
        // Connecting under a name already in use gives back the existing connection, so each test
        // takes a new serial number.
        connectionName = QStringLiteral("recorder-%1").arg(++serial);
    }
    void TearDown() override {
        // Tests that never offered the service have nothing to take back.
        if (!registered) return;
        QDBusConnection server(connectionName);
        // The object and the service name go before the connection closes, so the next test can
        // claim the name and no call reaches a recorder that is about to be destroyed.
        server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(connectionName);
    }

    void offerService() {
        QDBusConnection server = QDBusConnection::connectToBus(PrivateBus::get().address, connectionName);
        ASSERT_TRUE(server.isConnected());
        // The object is in place before the service name is claimed, so whoever sees the name
        // finds something that answers.
        ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        registered = true;
    }

    // Runs the program on its own thread while this thread serves the bus, as the IDE's main thread does.
    ModuleRun run(const std::string& program, ModuleRunOptions options = {}) {
        ModuleRun result;
        std::atomic<bool> done{false};
        std::thread runner([&] {
            result = testing::runWithModules(program, options);
            done = true;
        });
        // The program may wait for the recorder's reply, which needs this thread to process
        // events; joining right away could leave both waiting. The result is read only after the
        // join.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        runner.join();
        return result;
    }

    // Serves the bus until `count` notifications have arrived or `rounds` × 20 ms have passed.
    std::vector<QVariantList> awaitNotifications(std::size_t count, int rounds = 250) {
        // The default of 250 rounds gives about 5 seconds at most; the loop ends early once enough
        // calls are there. Calls from earlier in the same test count too.
        for (int i = 0; i < rounds && service.received().size() < count; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(10ms);
        }
        return service.received();
    }

    RecordingService service;
    QString connectionName;
    bool registered = false;
    static inline int serial = 0;
};

TEST_F(NotificationTest, ANotificationReachesTheServiceWithTitleAndMessage) {
    offerService();
    EXPECT_EQ(run("Print Notification.Send(\"Backup\", \"All files copied\")\n").output, "True\n");
    const auto calls = awaitNotifications(1);
    ASSERT_EQ(calls.size(), 1u);
    const QVariantList& a = calls[0];
    // Notify takes eight arguments: the application's name is at 0, the title at 3, the body at 4
    // and the display time at 7, where -1 leaves the time to the service.
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "Tolvarine IDE");
    EXPECT_EQ(a[3].toString(), "Backup");
    EXPECT_EQ(a[4].toString(), "All files copied");
    EXPECT_EQ(a[7].toInt(), -1);
}

TEST_F(NotificationTest, QuotesBackslashesAndMarkupArriveAsWritten) {
    offerService();
    run("Notification.Send(\"Say \\\"hi\\\" \\\\ <b>\", \"a \\\"quote\\\", a \\\\ and <b>bold</b> & "
        "more\")\n");
    auto calls = awaitNotifications(1);
    ASSERT_EQ(calls.size(), 1u);
    // The title is plain text everywhere; the body is marked-up text for this service, so it is escaped.
    EXPECT_EQ(calls[0][3].toString(), "Say \"hi\" \\ <b>");
    EXPECT_EQ(calls[0][4].toString(), "a &quot;quote&quot;, a \\ and &lt;b&gt;bold&lt;/b&gt; &amp; more");

    // A service that shows bodies as plain text gets the message unchanged.
    service.capabilities = {QStringLiteral("body")};
    // The second run must see the changed capabilities, so an answer kept from the first would
    // fail here. The recorder still holds the first call, hence the wait for 2 and the index 1.
    run("Notification.Send(\"T\", \"<b>bold</b> & more\")\n");
    calls = awaitNotifications(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][4].toString(), "<b>bold</b> & more");
}

TEST_F(NotificationTest, TheSubtitleOpensTheBodyUnlessItIsEmpty) {
    offerService();
    // Without body markup the text arrives unescaped and can be compared as written.
    service.capabilities = {QStringLiteral("body")};
    EXPECT_EQ(run("Print Notification.SendWithSubtitle(\"Mail\", \"From Ann\", \"Lunch?\")\n"
                  "Print Notification.SendWithSubtitle(\"Mail\", \"\", \"Lunch?\")\n")
                  .output,
              "True\nTrue\n");
    const auto calls = awaitNotifications(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3].toString(), "Mail");
    EXPECT_EQ(calls[0][4].toString(), "From Ann\nLunch?");
    // An empty subtitle must not leave an empty line at the start of the body.
    EXPECT_EQ(calls[1][4].toString(), "Lunch?");
}

TEST_F(NotificationTest, FewerThanTwoArgumentsSendNothing) {
    offerService();
    EXPECT_EQ(run("Print Notification.Send(\"Only a title\")\nPrint Notification.Send()\n").output,
              "False\nFalse\n");
    // That nothing comes can only be shown by waiting a while: 25 rounds, about half a second.
    EXPECT_TRUE(awaitNotifications(1, 25).empty());
}

TEST_F(NotificationTest, ADelayedNotificationComesLaterWhileSendReturnsAtOnce) {
    offerService();
    EXPECT_EQ(run("Print Notification.Send(\"Tea\", \"Ready\", 1)\n").output, "True\n");
    // The program has ended by now and the delay of one second has not, so the notification must
    // still arrive after its run is over.
    EXPECT_TRUE(service.received().empty());
    const auto calls = awaitNotifications(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][3].toString(), "Tea");
    EXPECT_EQ(calls[0][4].toString(), "Ready");
}

TEST_F(NotificationTest, ADelayThatIsNoPositiveNumberShowsItNow) {
    offerService();
    // Zero, a negative number and a text each take the path without a delay.
    run("Notification.Send(\"A\", \"now\", 0)\nNotification.Send(\"B\", \"now\", -3)\n"
        "Notification.Send(\"C\", \"now\", \"later\")\n");
    // Each was handed over before Send returned.
    EXPECT_EQ(service.received().size(), 3u);
}

TEST_F(NotificationTest, WithoutAServiceSendingStillReturnsTrue) {
    // No service is offered here, so True does not mean that a notification was shown.
    EXPECT_EQ(run("Print Notification.Send(\"T\", \"M\")\nPrint Notification.SendWithSubtitle(\"T\", \"S\", "
                  "\"M\")\n")
                  .output,
              "True\nTrue\n");
}

TEST_F(NotificationTest, TheRunsStopEndsTheWaitForAServiceThatDoesNotAnswer) {
    offerService();
    service.answers = false;
    // The service takes the call but never replies, so the program is waiting inside Send when the
    // stop comes after 300 ms. The empty output shows that the line after Send did not run, and
    // the time is measured from the stop, not from the start.
    auto result = run("Notification.Send(\"T\", \"M\")\nPrint \"not reached\"\n", stoppedAfter(300ms));
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(result.output, "");
    EXPECT_LT(result.secondsAfterStop, 3.0);
}

} // namespace
} // namespace tolvarine
