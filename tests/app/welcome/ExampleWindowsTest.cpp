// The gallery's examples that open windows, run through the real run pipeline with the Qt host's
// services on the offscreen platform: each one opens its window without an error and closes cleanly, and
// the ones with a dialog go through their main path (add an entry, see it listed).

#include "FormWindowTestSupport.h"
#include "ProgramRun.h"
#include "app/welcome/ExampleCatalog.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvarine;
using tolvarine::testing::ProgramRun;
using tolvarine::testing::child;
using tolvarine::testing::click;
using tolvarine::testing::waitUntil;

namespace {

QStringList rows(QAbstractItemView* view) {
    QStringList texts;
    if (!view || !view->model()) return texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, 0).data().toString();
    return texts;
}

// The program's window once shown; a question asked before it (a master key) is answered and accepted.
FormMainWindow* windowAnswering(const QString& title) {
    FormMainWindow* found = nullptr;
    waitUntil(
        [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (auto* field = dialog->findChild<QLineEdit*>()) field->setText(QStringLiteral("secret"));
                dialog->accept();
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<FormMainWindow*>(w); form && form->isVisible() && form->windowTitle() == title)
                    found = form;
            return found != nullptr;
        },
        15000);
    return found;
}

// Closes every form window still shown until the run ends (a program may show one after another).
bool closeUntilFinished(ProgramRun& run) {
    return waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<FormMainWindow*>(w) && w->isVisible()) w->close();
            return run.finished();
        },
        15000);
}

} // namespace

class ExampleWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // The examples keep their databases and files beside the program: a fresh folder each.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(folder->path()));
    }
    void cleanup() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void opensAndClosesWithoutAnError_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        const std::pair<const char*, const char*> windows[] = {
            {"form", "Registration"},          {"paint", "Tolvarine Paint"},
            {"addressbook", "Address Book"},   {"notepad", "Notepad"},
            {"todoapp", "Todo Manager"},       {"expensetracker", "Expense Tracker"},
            {"passwordmanager", "Password Manager"}, {"inventory", "Inventory"},
            {"dashboard", "Dashboard"},        {"benchmarkpro", "Benchmark Pro"},
            {"memorygame", "Memory Game"},
        };
        for (const auto& [key, title] : windows)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(title);
    }
    void opensAndClosesWithoutAnError() {
        QFETCH(QString, key);
        QFETCH(QString, title);
        ProgramRun run(exampleCode(key).toStdString());
        FormMainWindow* window = windowAnswering(title);
        QVERIFY2(window, qPrintable(QStringLiteral("no window \"%1\"; output: %2")
                                        .arg(title, QString::fromStdString(run.output()))));
        QTest::qWait(200); // its load handler has run
        QVERIFY(closeUntilFinished(run));
        QVERIFY2(run.outcome.status != RunOutcome::Status::failed, run.outcome.errorText.c_str());
        QVERIFY2(run.output().find("[ERROR]") == std::string::npos, run.output().c_str());
    }

    // New task… > Add lists the task; Mark done moves it to the done list.
    void todoManagerAddsAndFinishesATask() {
        ProgramRun run(exampleCode(QStringLiteral("todoapp")).toStdString());
        FormMainWindow* window = run.window(QStringLiteral("Todo Manager"));
        QVERIFY(window);
        click(child<QPushButton>(window, "btnAdd"));
        FormMainWindow* dialog = run.window(QStringLiteral("New task"));
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "txtTitle")->setText(QStringLiteral("Buy milk"));
        click(child<QPushButton>(dialog, "btnOk"));
        auto* open = child<QAbstractItemView>(window, "lstOpen");
        QVERIFY2(waitUntil([&] { return rows(open).join(u'|').contains(QStringLiteral("Buy milk")); }, 5000),
                 run.output().c_str());
        QVERIFY(rows(open).first().startsWith(QStringLiteral("!!! Buy milk  [Home]  due ")));
        open->setCurrentIndex(open->model()->index(0, 0));
        click(child<QPushButton>(window, "btnDone"));
        auto* done = child<QAbstractItemView>(window, "lstDone");
        QVERIFY(waitUntil([&] { return rows(done) == QStringList{QStringLiteral("✓ Buy milk")}; }, 5000));
        QVERIFY(rows(open).isEmpty());
        // A dialog closed without Add adds nothing.
        click(child<QPushButton>(window, "btnAdd"));
        dialog = run.window(QStringLiteral("New task"));
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "txtTitle")->setText(QStringLiteral("Never"));
        dialog->close();
        QTest::qWait(200);
        // Checked while the window stands: it is deleted once the run ends.
        QVERIFY(rows(open).isEmpty());
        QVERIFY(closeUntilFinished(run));
        QVERIFY2(run.output().find("[ERROR]") == std::string::npos, run.output().c_str());
    }

    // Add expense… > Add counts the amount in the total.
    void expenseTrackerAddsAnExpense() {
        ProgramRun run(exampleCode(QStringLiteral("expensetracker")).toStdString());
        FormMainWindow* window = run.window(QStringLiteral("Expense Tracker"));
        QVERIFY(window);
        click(child<QPushButton>(window, "btnAdd"));
        FormMainWindow* dialog = run.window(QStringLiteral("Add expense"));
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "txtAmount")->setText(QStringLiteral("12,50"));
        click(child<QPushButton>(dialog, "btnOk"));
        auto* total = child<QLabel>(window, "lblTotal");
        QVERIFY2(waitUntil([&] { return total && total->text() == QStringLiteral("Total: 12.5"); }, 5000),
                 run.output().c_str());
        QVERIFY(closeUntilFinished(run));
        QVERIFY2(run.output().find("[ERROR]") == std::string::npos, run.output().c_str());
    }

private:
    std::unique_ptr<QTemporaryDir> folder;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ExampleWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExampleWindowsTest.moc"
