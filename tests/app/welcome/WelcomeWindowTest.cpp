// The welcome window with real widgets on the offscreen platform: its cards and gallery, the panels'
// texts, and what confirming or cancelling them does.

#include "app/welcome/WelcomeWindow.h"

#include "app/welcome/PageWidgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvarine;

class WelcomeWindowTest : public QObject {
    Q_OBJECT

private:
    // A window whose panels answer `answer` and record what they were asked.
    WelcomeWindow* makeWindow(QString answer, QList<PathRequest>* asked) {
        auto* window = new WelcomeWindow;
        window->setPathChooser([answer, asked](const PathRequest& request, auto done) {
            asked->append(request);
            done(answer);
        });
        window->show();
        return window;
    }

private Q_SLOTS:
    void layoutHasFixedSizeCardsAndGallery() {
        WelcomeWindow window;
        window.show();
        // 720 high where the screen has room; a small screen gets a window that fits it.
        const int room = window.screen()->availableGeometry().height() - 40;
        const QSize size(500, qBound(480, room, 720));
        QCOMPARE(window.size(), size);
        window.resize(900, 1000);
        QCOMPARE(window.size(), size);
        const auto cards = window.findChildren<pages::ExampleCard*>();
        QCOMPARE(cards.size(), 59);
        QCOMPARE(cards.first()->key(), QStringLiteral("kidshello"));
        // Three to a row: the fourth card sits below the first.
        QTRY_VERIFY_WITH_TIMEOUT(cards[3]->y() > cards[0]->y(), 60000);
        QCOMPARE(cards[3]->x(), cards[0]->x());
        QCOMPARE(cards[1]->y(), cards[0]->y());
        // Every example's name shows whole, on two lines where one is too short ("Password Manager").
        for (const pages::ExampleCard* card : cards)
            QVERIFY2(card->showsWholeName(), qPrintable(card->name()));
        auto* newCard = window.findChild<pages::ActionCard*>(QStringLiteral("newProjectCard"));
        auto* openCard = window.findChild<pages::ActionCard*>(QStringLiteral("openProjectCard"));
        auto* docsCard = window.findChild<pages::ActionCard*>(QStringLiteral("documentationCard"));
        QVERIFY(newCard && openCard && docsCard);
        QCOMPARE(newCard->shortcutText(), QStringLiteral("Ctrl+Shift+N"));
        QCOMPARE(openCard->shortcutText(), QStringLiteral("Ctrl+Shift+O"));
        QVERIFY(docsCard->shortcutText().isEmpty());
        QCOMPARE(newCard->width(), openCard->width());
        QVERIFY(docsCard->width() > newCard->width() * 2);
        // Only the examples scroll.
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("examplesScroll"));
        QVERIFY(scroll->widget()->height() > scroll->viewport()->height());
        QVERIFY(!scroll->isAncestorOf(newCard));
    }

    void newProjectCreatesOpensAndCloses() {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("MyProject.tolvarine"));
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window = makeWindow(folder, &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        window->findChild<pages::ActionCard*>(QStringLiteral("newProjectCard"))->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Create New Project"));
        QCOMPARE(asked[0].message, QStringLiteral("Enter a name for the project"));
        QCOMPARE(asked[0].proposedName, QStringLiteral("MyProject.tolvarine"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toString(), folder);
        QVERIFY(QFile::exists(folder + QStringLiteral("/Main.code")));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000); // closed and deleted
    }

    void exampleCardProposesItsNameAndWritesItsCode() {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Fibonacci.tolvarine"));
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window = makeWindow(folder, &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        auto* card = window->findChild<pages::ExampleCard*>(QStringLiteral("example_fibonacci"));
        QVERIFY(card);
        card->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Create Example Project"));
        QCOMPARE(asked[0].message, QStringLiteral("Choose where to save the \"Fibonacci\" example"));
        QCOMPARE(asked[0].proposedName, QStringLiteral("Fibonacci.tolvarine"));
        QCOMPARE(opened.size(), 1);
        QFile main(folder + QStringLiteral("/Main.code"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(main.readAll()), exampleCode(QStringLiteral("fibonacci")));
    }

    void cancelledPanelsLeaveTheWindowOpen() {
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window = makeWindow(QString(), &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        window->findChild<pages::ActionCard*>(QStringLiteral("newProjectCard"))->click();
        window->findChild<pages::ActionCard*>(QStringLiteral("openProjectCard"))->click();
        window->findChild<pages::ExampleCard*>(QStringLiteral("example_sort"))->click();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[1].title, QStringLiteral("Open Project"));
        QCOMPARE(opened.size(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
        delete window.data();
    }

    void openProjectTakesAnyFolderOrFile() {
        QTemporaryDir temp;
        const QString plainFile = temp.filePath(QStringLiteral("notes.txt"));
        QFile(plainFile).open(QIODevice::WriteOnly);
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window = makeWindow(plainFile, &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        window->findChild<pages::ActionCard*>(QStringLiteral("openProjectCard"))->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toString(), plainFile);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000);
    }

    void documentationKeepsTheWindowOpen() {
        WelcomeWindow window;
        window.show();
        QSignalSpy docs(&window, &WelcomeWindow::documentationRequested);
        window.findChild<pages::ActionCard*>(QStringLiteral("documentationCard"))->click();
        QCOMPARE(docs.size(), 1);
        QVERIFY(window.isVisible());
    }

    void creatingIntoAnExistingProjectKeepsItsProgramAndSaysSo() {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Old"));
        QDir().mkpath(folder);
        QFile old(folder + QStringLiteral("/Main.code"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("Print 1");
        old.close();
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window = makeWindow(folder, &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        window->findChild<pages::ExampleCard*>(QStringLiteral("example_kidshello"))->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("Print 1"));
        QWidget* report = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("creationReport")) report = top;
        QVERIFY(report);
        delete report;
    }

    void aFolderThatCannotBeMadeIsReportedAndOpensNothing() {
        QTemporaryDir temp;
        QFile blocker(temp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QList<PathRequest> asked;
        QPointer<WelcomeWindow> window =
            makeWindow(temp.filePath(QStringLiteral("file/Inside.tolvarine")), &asked);
        QSignalSpy opened(window.data(), &WelcomeWindow::openProjectRequested);
        window->findChild<pages::ActionCard*>(QStringLiteral("newProjectCard"))->click();
        QCOMPARE(opened.size(), 0);
        QVERIFY(!window.isNull() && window->isVisible());
        QVERIFY(!window->lastCreation().ok());
        QWidget* report = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("creationReport")) report = top;
        QVERIFY(report);
        delete report;
        delete window.data();
    }
};

QTEST_MAIN(WelcomeWindowTest)
#include "WelcomeWindowTest.moc"
