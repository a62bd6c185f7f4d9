// The documentation window: the guide table, the installed guides, tab changes and the in-page search
// (overlapping matches, letter case, wrap-around, clearing).

#include "app/welcome/DocumentationWindow.h"

#include "app/welcome/PageWidgets.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace tolvarine;

// Each slot builds its own window or document. The window's inner widgets are reached by object
// name (matchCounter, searchField, nextMatch, previousMatch, clearSearch, tab_ and the resource
// name), so renaming one there means renaming it here.
class DocumentationWindowTest : public QObject {
    Q_OBJECT

private:
    static QLabel* counter(DocumentationWindow& window) {
        return window.findChild<QLabel*>(QStringLiteral("matchCounter"));
    }

private Q_SLOTS:
    void guideTableAndPages() {
        QStringList titles;
        for (DocTab tab : kAllDocTabs) {
            titles << docTabTitle(tab);
            // A title must lead back to the tab it came from. The match is exact: the checks at
            // the end refuse "language" in small letters and "Language " with a trailing space.
            QCOMPARE(docTabFromRaw(docTabTitle(tab)), std::optional<DocTab>(tab));
            const QString file = documentationFile(tab);
            QVERIFY2(!file.isEmpty(), qPrintable(docTabResource(tab)));
            QFile page(file);
            QVERIFY(page.open(QIODevice::ReadOnly));
            QVERIFY(page.size() > 2000); // a real guide, not a stub
        }
        // The titles are gathered in the order of kAllDocTabs, so this fixes the order of the tabs
        // as well as their names.
        QCOMPARE(titles, (QStringList{"Language", "Application", "Beginner", "API", "Kids", "Teacher"}));
        QCOMPARE(docTabResource(DocTab::api), QStringLiteral("APIReference"));
        QCOMPARE(docTabPlaceholder(DocTab::beginner), QStringLiteral("Search in Beginner's Guide..."));
        QVERIFY(!docTabFromRaw(QStringLiteral("language")));
        QVERIFY(!docTabFromRaw(QStringLiteral("Language ")));
    }

    // Matches may overlap here, unlike the marked runs in the search results. Each of the three
    // bananas holds "ana" twice, which makes 6, and the third counts although bold type ends in
    // the middle of the word.
    void countsOverlappingMatchesIgnoringCase() {
        QTextDocument document;
        document.setHtml(QStringLiteral("<p>aaa Banana</p><p>BANANA <b>ban</b>ana</p><p>it's a \\ path</p>"));
        const struct {
            const char* term;
            int count;
        } cases[] = {{"aa", 2}, {"ana", 6}, {"ANA", 6},  {"banana", 3}, {"nothing", 0},
                     {"'s", 1}, {"\\", 1},  {"a\na", 2}, {"", 0}};
        // No paragraph ending in "a" is followed by one starting with "a", so the 2 expected for
        // "a\na" is not a match across a break; it equals the count for "aa". An empty term gives
        // 0.
        for (const auto& c : cases)
            QVERIFY2(findAllMatches(document, QString::fromUtf8(c.term)).size() == c.count, c.term);
        // Every starting position of "aa" in "aaa".
        const QList<SearchMatch> twice = findAllMatches(document, QStringLiteral("aa"));
        QCOMPARE(twice[0].position + 1, twice[1].position);
        // The arguments are index, step and count. Of 5 matches, one step on from 4 leads to 0 and
        // one step back from 0 leads to 4; with no matches the result is 0.
        QCOMPARE(wrappedIndex(4, 1, 5), 0);
        QCOMPARE(wrappedIndex(0, -1, 5), 4);
        QCOMPARE(wrappedIndex(0, 1, 0), 0);
    }

    void searchCounterWrapsAroundAndClears() {
        DocumentationWindow window;
        window.show();
        QTextBrowser* page = window.browser();
        QVERIFY(!page->toPlainText().isEmpty()); // the language guide is shown
        // A page of known text replaces the guide, so the counts do not depend on what the guide
        // says. It holds "fish" five times in mixed letter case, two of them in the third
        // paragraph.
        page->setHtml(QStringLiteral("<p>one fish</p><p>two Fish</p><p>red fish, blue fish</p><p>FISH</p>"));
        QVERIFY(!counter(window)->isVisible());

        window.setSearchText(QStringLiteral("fish"));
        QCOMPARE(window.matchCount(), 5);
        QCOMPARE(counter(window)->text(), QStringLiteral("1/5"));
        QCOMPARE(page->extraSelections().size(), 5);
        // The current match is counted from 1 and starts at 1, so five steps visit 2 to 5 and then
        // wrap to 1. A step back from there wraps to 5.
        for (int expected : {2, 3, 4, 5, 1}) {
            window.nextMatch();
            QCOMPARE(window.currentMatch(), expected);
        }
        window.previousMatch();
        QCOMPARE(counter(window)->text(), QStringLiteral("5/5"));
        // The current mark is amber, the others pale yellow.
        const auto marks = page->extraSelections();
        // The marks are in page order, so index 4 is the fifth match, the current one after the
        // step back.
        QCOMPARE(marks[4].format.background().color(), QColor(0xf59e0b));
        QCOMPARE(marks[0].format.background().color(), QColor(0xfde68a));
        // Return moves on; Shift+Return moves back.
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window.currentMatch(), 1);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(window.currentMatch(), 5);

        window.setSearchText(QStringLiteral("whale"));
        QCOMPARE(counter(window)->text(), QStringLiteral("No results"));
        // The counter keeps one ink however often it is updated.
        const QColor ink = counter(window)->palette().color(QPalette::WindowText);
        // The terms switch between none and some: "fis" and "fish" are found, and "w" is found in
        // "two", while the others are not. The counter's text therefore changes both ways before
        // the ink is compared.
        for (const char* typed : {"whales", "whalesh", "fis", "fish", "wh", "w"})
            window.setSearchText(QString::fromLatin1(typed));
        window.setSearchText(QStringLiteral("whale"));
        QCOMPARE(counter(window)->palette().color(QPalette::WindowText), ink);
        // The expected ink comes from the application's palette for this kind of widget, not from
        // the counter's own palette, which holds the colour being checked.
        QCOMPARE(ink, theme::text(TextStyle::secondary, QApplication::palette(counter(window))));
        QVERIFY(!window.findChild<QAbstractButton*>(QStringLiteral("nextMatch"))->isEnabled());
        QVERIFY(!window.findChild<QAbstractButton*>(QStringLiteral("previousMatch"))->isEnabled());
        window.nextMatch(); // does nothing without marks
        // 0 stands for no current match, as the first match is 1.
        QCOMPARE(window.currentMatch(), 0);

        window.setSearchText(QStringLiteral("fish"));
        window.findChild<QAbstractButton*>(QStringLiteral("clearSearch"))->click();
        QCOMPARE(window.searchText(), QString());
        QCOMPARE(page->extraSelections().size(), 0);
        QVERIFY(!counter(window)->isVisible());
        // Marks are extra selections laid over the page, so searching and clearing leave the
        // document's text as it was.
        QCOMPARE(page->toPlainText(), QStringLiteral("one fish\ntwo Fish\nred fish, blue fish\nFISH"));
    }

    void switchingTabsEmptiesTheSearchAndLoadsTheGuide() {
        DocumentationWindow window;
        window.show();
        QCOMPARE(window.selectedTab(), DocTab::language);
        window.setSearchText(QStringLiteral("the"));
        QVERIFY(window.matchCount() > 0);
        // Kept to show below that the other tab really loaded a different guide.
        const QString languagePage = window.browser()->toPlainText();

        window.selectTab(DocTab::language); // the selected tab: nothing changes
        QCOMPARE(window.searchText(), QStringLiteral("the"));
        QVERIFY(window.matchCount() > 0);

        window.findChild<QAbstractButton*>(QStringLiteral("tab_APIReference"))->click();
        QCOMPARE(window.selectedTab(), DocTab::api);
        QCOMPARE(window.searchText(), QString());
        QCOMPARE(window.matchCount(), 0);
        QCOMPARE(window.browser()->extraSelections().size(), 0);
        QVERIFY(window.browser()->toPlainText() != languagePage);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("searchField"))->placeholderText(),
                 QStringLiteral("Search in API Reference..."));
        // A tab once visited and left shows its title in the row's secondary colour again, never in the
        // selected tab's white.
        auto* api = window.findChild<QAbstractButton*>(QStringLiteral("tab_APIReference"));
        // The API tab has to be left first, as its colour is checked in the unselected state.
        window.selectTab(DocTab::language);
        // The colour is compared as text in the style sheet, so it must be written the same way
        // there: "#" with alpha first, then red, green and blue.
        const QString secondary = theme::text(TextStyle::secondary, window.palette()).name(QColor::HexArgb);
        QVERIFY2(api->styleSheet().contains(QStringLiteral("color: ") + secondary),
                 qPrintable(api->styleSheet()));
        // resize() keeps to a widget's minimum size, so asking for 300 by 200 shows that the
        // window does not go below 700 by 500.
        window.resize(300, 200);
        QVERIFY(window.width() >= 700 && window.height() >= 500);
    }
};

// QTEST_MAIN supplies main() and the QApplication the windows need.
QTEST_MAIN(DocumentationWindowTest)
#include "DocumentationWindowTest.moc"
