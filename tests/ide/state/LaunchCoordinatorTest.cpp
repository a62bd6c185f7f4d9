// Requests that arrive before launch has finished are kept; later ones, and those of a second start of
// the program, are announced.

#include "ide/state/LaunchCoordinator.h"

#include "StateTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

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
