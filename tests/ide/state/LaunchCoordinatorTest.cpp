// Requests that arrive before launch has finished are kept; later ones, and those of a second start of
// the program, are announced.

#include "ide/state/LaunchCoordinator.h"

#include "StateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tolvarine::testing {
namespace {

TEST(LaunchCoordinator, EarlyRequestsAreKeptAndLaterOnesAnnounced) {
    LaunchCoordinator launch;
    QSignalSpy changed(&launch, &LaunchCoordinator::changed);
    launch.openPaths({QStringLiteral("/x/A.tApp"), QStringLiteral("/x/B.tolvarine"),
                      QStringLiteral("/x/c.TAPP"), QStringLiteral("/x/notes.txt"),
                      QStringLiteral("/x/C.tolvarine")});
    EXPECT_EQ(launch.runtimeURL(), QStringLiteral("/x/A.tApp"));
    EXPECT_TRUE(launch.isRuntimeMode());
    EXPECT_EQ(launch.projectToOpenInIDE(), QStringLiteral("/x/C.tolvarine"));
    const int count = changed.count();
    launch.setRuntimeURL(QStringLiteral("/x/A.tApp"));
    EXPECT_EQ(changed.count(), count);

    launch.finishLaunching();
    QSignalSpy packages(&launch, &LaunchCoordinator::openTAppRequested);
    QSignalSpy projects(&launch, &LaunchCoordinator::openProjectRequested);
    launch.openPaths({QStringLiteral("/y/D.tApp"), QStringLiteral("/y/E.tolvarine")});
    EXPECT_EQ(packages.count(), 1);
    EXPECT_EQ(projects.count(), 1);
    EXPECT_EQ(launch.runtimeURL(), QStringLiteral("/x/A.tApp"));
}

TEST(LaunchCoordinator, ASecondStartHandsItsPathsToTheFirst) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("ide.socket"));
    EXPECT_FALSE(LaunchCoordinator::handToRunningInstance(name, {QStringLiteral("/p/Demo.tolvarine")}));
    LaunchCoordinator first;
    first.finishLaunching();
    ASSERT_TRUE(first.listenForLaterStarts(name));
    QSignalSpy projects(&first, &LaunchCoordinator::openProjectRequested);
    EXPECT_TRUE(LaunchCoordinator::handToRunningInstance(name, {QStringLiteral("/p/Demo.tolvarine")}));
    ASSERT_TRUE(waitUntil([&] { return projects.count() == 1; }));
    EXPECT_EQ(projects[0][0].toString(), QStringLiteral("/p/Demo.tolvarine"));
}

// A connection of a program that is no start of ours, made by hand: non-blocking, -1 when refused.
int connectRaw(const QString& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection (what it sent is read and dropped).
bool closedByPeer(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
        if (got < 0) return false;
    }
}

int openDescriptors() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

TEST(LaunchCoordinator, ConnectionsThatNeverFinishAreBoundedAndEndInTime) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("ide.socket"));
    LaunchCoordinator first;
    first.finishLaunching();
    ASSERT_TRUE(first.listenForLaterStarts(name));
    QSignalSpy arrived(&first, &LaunchCoordinator::laterStartArrived);

    // Idle connections and half-written hand-offs, a few at a time so that the listening queue never
    // fills: the IDE's descriptors stay few whatever their number.
    const int before = openDescriptors();
    const QByteArray partial(200 * 1024, 'p');
    std::vector<int> peers;
    int mostHeldByTheIde = 0;
    for (int i = 0; i < 300; ++i) {
        int fd = connectRaw(name);
        // A full listening queue is waited out, as a patient program would.
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            QCoreApplication::processEvents();
            fd = connectRaw(name);
        }
        ASSERT_GE(fd, 0) << "the IDE stopped listening after " << peers.size() << " connections";
        if (i % 2 == 0) (void)::send(fd, partial.constData(), size_t(partial.size()), MSG_NOSIGNAL);
        peers.push_back(fd);
        QCoreApplication::processEvents();
        mostHeldByTheIde = std::max(mostHeldByTheIde, openDescriptors() - before - int(peers.size()));
    }
    EXPECT_LE(mostHeldByTheIde, 12);
    // Every one of them is closed by the IDE within its deadline, and none is taken for a start.
    EXPECT_TRUE(waitUntil([&] {
        for (int& fd : peers)
            if (fd >= 0 && closedByPeer(fd)) {
                ::close(fd);
                fd = -1;
            }
        return std::all_of(peers.begin(), peers.end(), [](int fd) { return fd < 0; });
    })) << std::count_if(peers.begin(), peers.end(), [](int fd) { return fd >= 0; })
        << " still open";
    for (int fd : peers)
        if (fd >= 0) ::close(fd);
    EXPECT_EQ(arrived.count(), 0);

    // A real start is still heard.
    QSignalSpy projects(&first, &LaunchCoordinator::openProjectRequested);
    EXPECT_TRUE(LaunchCoordinator::handToRunningInstance(name, {QStringLiteral("/p/After.tolvarine")}));
    ASSERT_TRUE(waitUntil([&] { return projects.count() == 1; }));
    EXPECT_EQ(projects[0][0].toString(), QStringLiteral("/p/After.tolvarine"));

    // One hand-off starts a few packages, never one process for each of its many.
    QSignalSpy packages(&first, &LaunchCoordinator::openTAppRequested);
    QStringList many;
    for (int i = 0; i < 8; ++i)
        many << QStringLiteral("/p/App%1.tApp").arg(i);
    EXPECT_TRUE(LaunchCoordinator::handToRunningInstance(name, many));
    ASSERT_TRUE(waitUntil([&] { return arrived.count() == 2; }));
    EXPECT_EQ(packages.count(), 4);
}

TEST(InstanceKey, OneIdePerUserAndDisplay) {
    // Two keys share an IDE exactly when their sockets are the same file.
    const struct {
        const char* title;
        InstanceKey first;
        InstanceKey second;
        bool shared;
    } cases[] = {
        {"same user, display and runtime folder",
         {"ann", ":0", "/run/user/1000"},
         {"ann", ":0", "/run/user/1000"},
         true},
        {"another screen of the display",
         {"ann", ":0", "/run/user/1000"},
         {"ann", ":0.1", "/run/user/1000"},
         true},
        {"another display (a VNC session)",
         {"ann", ":0", "/run/user/1000"},
         {"ann", ":1", "/run/user/1000"},
         false},
        {"another host's display",
         {"ann", "lab1:10.0", "/run/user/1000"},
         {"ann", "lab2:10.0", "/run/user/1000"},
         false},
        {"a Wayland display",
         {"ann", "wayland-0", "/run/user/1000"},
         {"ann", "wayland-1", "/run/user/1000"},
         false},
        {"another seat's runtime folder",
         {"lab", ":0", "/run/user/1000"},
         {"lab", ":0", "/run/user/1001"},
         false},
        {"another user", {"ann", ":0", "/run/user/1000"}, {"bob", ":0", "/run/user/1000"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString first = c.first.socketPath();
        EXPECT_TRUE(first.startsWith(c.first.runtimeFolder + QLatin1Char('/'))) << first.toStdString();
        EXPECT_EQ(first == c.second.socketPath(), c.shared) << first.toStdString();
    }
    // No private runtime folder: no socket, never one in a shared temporary folder.
    EXPECT_TRUE((InstanceKey{"ann", ":0", ""}.socketPath().isEmpty()));
    EXPECT_TRUE((InstanceKey{"ann", ":0", "relative"}.socketPath().isEmpty()));
    // Names the socket cannot hold are made harmless, and an overlong path is shortened to fit.
    EXPECT_EQ(QFileInfo(InstanceKey{"ann", "../../x/y:0", "/run/user/1000"}.socketPath()).path(),
              QStringLiteral("/run/user/1000"));
    const QString deep = QStringLiteral("/run/") + QString(60, QLatin1Char('d'));
    const InstanceKey longName{"ann", QString(80, QLatin1Char('w')), deep};
    EXPECT_LE(QFile::encodeName(longName.socketPath()).size(), 107);
    EXPECT_NE(longName.socketPath(), (InstanceKey{"ann", QString(81, QLatin1Char('w')), deep}.socketPath()));
}

} // namespace
} // namespace tolvarine::testing
