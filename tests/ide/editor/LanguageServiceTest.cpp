// Module member completions after a module name and a point, and the document it follows.

#include "ide/editor/TolvarineLanguageService.h"

#include <QTest>

using namespace tolvarine;

// Each test builds its own service, hands it a document as text and asks for completions at a
// character offset, so no state passes between tests or data rows. The static context splitter is
// checked on its own, without a document.
class LanguageServiceTest : public QObject {
    Q_OBJECT
private slots:
    void offersTheMembersOfTheModuleBeforeThePoint_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("firstInsert");
        // The empty list is not an expectation here: the test checks only the number of items for
        // text starting with "x = Math", then the first insert text.
        QTest::newRow("all of Math, PI first") << "x = Math." << QStringList() << "PI";
        QTest::newRow("any capitalisation, filtered") << "math.sq" << QStringList{"Sqrt"} << "Sqrt(";
        // Sorted without regard to case, Red would come before RGB, so this row fails if the items
        // are reordered that way.
        QTest::newRow("table order") << "Color.r" << QStringList{"RGB", "Red"} << "RGB(";
        QTest::newRow("property without parentheses")
            << "FileAndFolder.home" << QStringList{"HomeDirectory"} << "HomeDirectory";
        QTest::newRow("no arguments") << "DateAndTime.No" << QStringList{"Now"} << "Now()";
        QTest::newRow("not a module") << "Foo." << QStringList{} << "";
        QTest::newRow("no point") << "Sqr" << QStringList{} << "";
        QTest::newRow("point at the start") << ".P" << QStringList{} << "";
        QTest::newRow("nothing matches") << "Math.zz" << QStringList{} << "";
    }
    void offersTheMembersOfTheModuleBeforeThePoint() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, firstInsert);
        TolvarineLanguageService service;
        // The offset passed below is the length of the row's text, 7 for "math.sq", so the added
        // line lies after the cursor and must not affect the result.
        service.documentOpened(text + "\nmore text after the cursor");
        std::vector<CompletionItem> items = service.memberCompletions(text.size());
        if (text.startsWith("x = Math")) {
            QCOMPARE(items.size(), 24u);
        } else {
            QStringList got;
            for (const CompletionItem& item : items)
                got << item.name;
            QCOMPARE(got, names);
        }
        // Rows that expect no items leave firstInsert unchecked; otherwise the first item, and no
        // other, must be preselected.
        if (!items.empty()) {
            QCOMPARE(items.front().insertText, firstInsert);
            QVERIFY(items.front().preselected);
            for (std::size_t i = 1; i < items.size(); ++i)
                QVERIFY(!items[i].preselected);
        }
    }

    void followsTheDocumentAndAnswersNothingWhenClosed() {
        TolvarineLanguageService service;
        service.documentOpened("Math.");
        QVERIFY(service.documentIsOpen());
        service.documentChanged("Console.");
        // Offset 8 is the end of "Console."; two items rather than the 24 of Math show that the
        // changed text replaced the opened one.
        QCOMPARE(service.memberCompletions(8).size(), 2u);
        QCOMPARE(service.memberCompletions(1000).size(), 2u); // a location past the end is the end
        service.documentClosed();
        QVERIFY(!service.documentIsOpen());
        QVERIFY(service.memberCompletions(8).empty());
    }

    void contextSplitsQualifierAndWord() {
        // Accented letters, digits and underscores must all count as parts of a word.
        CompletionContext c = TolvarineLanguageService::completionContext(u"a = Dé_1.wörd");
        QCOMPARE(*c.qualifier, QString("Dé_1"));
        QCOMPARE(c.partialWord, QString("wörd"));
        QVERIFY(!TolvarineLanguageService::completionContext(u"x.").partialWord.size());
        // A point with only a space before it gives no qualifier.
        QVERIFY(!TolvarineLanguageService::completionContext(u" .x").qualifier);
    }
};

QTEST_MAIN(LanguageServiceTest)
#include "LanguageServiceTest.moc"
