// Requests that arrive before launch has finished are kept; later ones, and those of a second start of
// the program, are announced.

#include "ide/state/LaunchCoordinator.h"

#include "StateTestSupport.h"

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

} // namespace
} // namespace tolvarine::testing
