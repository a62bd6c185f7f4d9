// The questions a main window asks its user without waiting for them: the personal-data question and the
// magic-code mail's, answered both ways and withdrawn, against the real message box offscreen.

#include "app/WindowPrompts.h"

#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <optional>

using namespace tolvarine;

namespace {

// Compares the whole text and gives null when no button has it, so the tests also use it to check
// that a button exists.
QPushButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// Clicks the button of that text, or withdraws the question when there is none; true once the box went.
bool settle(QMessageBox* box, const char* click, const std::function<void()>& withdraw) {
    // The box may be deleted while the click or the withdrawal is handled; the guarded pointer
    // then turns null instead of dangling.
    QPointer<QMessageBox> watched = box;
    if (click)
        QTest::mouseClick(buttonNamed(box, QString::fromUtf8(click)), Qt::LeftButton);
    else
        withdraw();
    const bool gone = testing::waitUntil([&] { return !watched || !watched->isVisible(); });
    // A box that deletes itself later is removed here, so the next case's search by object name
    // cannot find the previous one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone;
}

} // namespace

// Opens real questions through `WindowPrompts` on a shown window. Each test runs a table with one
// row per ending: accepted, refused and withdrawn.
class PromptsTest : public QObject {
    Q_OBJECT
private slots:
    void personalDataQuestion() {
        QWidget window;
        window.resize(560, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowPrompts prompts(&window);

        // An empty `answer` stands for a question withdrawn, after which the callback must not
        // have run at all.
        struct Case {
            PersonalData which;
            const char* text;
            const char* click; // nullptr: withdrawn
            std::optional<bool> answer;
        };
        const Case cases[] = {
            {PersonalData::contacts, "\u201CClass List\u201D would like to access your contacts.", "Allow", true},
            {PersonalData::calendar, "\u201CClass List\u201D would like to access your calendars.", "Don't Allow",
             false},
            {PersonalData::reminders, "\u201CClass List\u201D would like to access your reminders.", nullptr,
             std::nullopt},
        };
        for (const Case& c : cases) {
            int answers = 0;
            std::optional<bool> answer;
            // The call returns at once with a function that withdraws the question. The callback
            // writes to locals of this round, which outlive the box because `settle` waits for it
            // to go.
            std::function<void()> withdraw = prompts.askPersonalDataAccess(
                QStringLiteral("Class List"), c.which, [&](std::optional<bool> given) {
                    ++answers;
                    answer = given;
                });
            auto* box = window.findChild<QMessageBox*>(QStringLiteral("personalDataAccess"));
            QVERIFY(box);
            QVERIFY(box->isVisible());
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->text(), QString::fromUtf8(c.text));
            QCOMPARE(box->defaultButton(), buttonNamed(box, QStringLiteral("Allow")));
            QVERIFY(buttonNamed(box, QStringLiteral("Don't Allow")));
            // Pictures are taken only when the variable names a folder, and here only for the
            // allowed case.
            if (const char* folder = std::getenv("TOLVARINE_SCREENSHOTS"); folder && c.answer == true)
                box->grab().save(QString::fromUtf8(folder) + QStringLiteral("/personal-data-question.png"));
            QCOMPARE(answers, 0); // nothing waits here: the answer comes when the user gives it
            QVERIFY(settle(box, c.click, withdraw));
            // One answer for a click, none for a withdrawal; a second call of the callback would
            // show as 2.
            QCOMPARE(answers, c.answer ? 1 : 0);
            QCOMPARE(answer, c.answer);
        }
    }

    // A magic-code mail: the sender and the request as the mail gives them (never read as markup), a long
    // request cut with all of it in the details, Ignore the default; either answer, or withdrawn.
    void magicCodeMailQuestion() {
        QWidget window;
        window.resize(560, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowPrompts prompts(&window);
        // Both strings look like markup, so a label that guessed its format would show them as
        // rich text and lose the tags.
        const QString from = QStringLiteral("<b>Tester</b> <tester@example.com>");
        const QString shortRequest =
            QStringLiteral("Write a program that prints the <i>times table</i> of 7.");
        QString longRequest;
        // Makes 40 lines and 1071 characters, over both limits checked below.
        for (int line = 1; line <= 40; ++line)
            longRequest += QStringLiteral("Line %1 of a long request.\n").arg(line);
        struct Case {
            QString request;
            const char* click; // nullptr: withdrawn
            std::optional<bool> answer;
        };
        const Case cases[] = {{shortRequest, "Act on Mail", true},
                              {longRequest, "Ignore Mail", false},
                              {shortRequest, nullptr, std::nullopt}};
        for (const Case& c : cases) {
            int answers = 0;
            std::optional<bool> answer;
            std::function<void()> withdraw =
                prompts.askMagicCodeMail(from, c.request, [&](std::optional<bool> given) {
                    ++answers;
                    answer = given;
                });
            auto* box = window.findChild<QMessageBox*>(QStringLiteral("magicCodeMail"));
            QVERIFY(box);
            QVERIFY(box->isVisible());
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QCOMPARE(box->text(),
                     QStringLiteral("Let the assistant act on the \u201CMagic Code\u201D mail from ") + from +
                         QLatin1Char('?'));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // Qt's own name for the label of the informative text. It is a label apart from the
            // main text, so its format is checked separately.
            auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            QVERIFY(informative);
            QCOMPARE(informative->textFormat(), Qt::PlainText);
            // The limits the question is held to: a request of more than 600 characters or more
            // than 12 line breaks is shown cut.
            const bool cut = c.request.size() > 600 || c.request.count(QLatin1Char('\n')) > 12;
            QVERIFY(box->informativeText().contains(cut ? c.request.left(100) : c.request));
            QCOMPARE(box->informativeText().contains(QStringLiteral("Line 13 ")), false);
            QCOMPARE(box->detailedText(), cut ? c.request : QString());
            QCOMPARE(box->defaultButton(), buttonNamed(box, QStringLiteral("Ignore Mail")));
            QVERIFY(buttonNamed(box, QStringLiteral("Act on Mail")));
            // Tests that there is an answer, not that it is true, so both the short and the long
            // question are pictured.
            if (const char* folder = std::getenv("TOLVARINE_SCREENSHOTS"); folder && c.answer)
                box->grab().save(QString::fromUtf8(folder) +
                                 QStringLiteral("/magic-code-question-%1.png").arg(cut ? "long" : "short"));
            QCOMPARE(answers, 0);
            QVERIFY(settle(box, c.click, withdraw));
            QCOMPARE(answers, c.answer ? 1 : 0);
            QCOMPARE(answer, c.answer);
        }
    }
};

int main(int argc, char** argv) {
    testing::usePrivateHome();
    QApplication app(argc, argv);
    // Must follow the application object, whose constructor takes the locale from the environment;
    // a decimal comma from there would change how C functions read and write numbers.
    std::setlocale(LC_NUMERIC, "C");
    PromptsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PromptsTest.moc"
