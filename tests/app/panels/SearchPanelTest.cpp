// The project search field with its recent searches, the marked runs of a hit, and the results panel.

#include "PanelsTestSupport.h"
#include "app/panels/ProjectSearchField.h"
#include "app/panels/SearchHighlight.h"
#include "app/panels/SearchResultsView.h"
#include "ide/state/ProjectSearch.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Writes the runs as one string, so that a failed comparison is easy to read: marked runs stand in
// brackets and "|" separates neighbours. Splitting "banana" at "a" gives "b|[a]|n|[a]|n|[a]".
QString describe(const std::vector<HighlightRun>& runs) {
    QStringList parts;
    for (const HighlightRun& run : runs)
        parts << (run.isMatch ? QLatin1Char('[') + run.text + QLatin1Char(']') : run.text);
    return parts.join(QLatin1Char('|'));
}

// A window with a project of two source files, and the field and the results panel bound to it.
struct Searching {
    // Tests create this before the field or the view they bind to its state, so those widgets are
    // destroyed while the state still exists.
    PanelsWindow window;
    QString project;
    Searching() {
        project = window.makeProject(QStringLiteral("Find"),
                                     {{QStringLiteral("Main.code"),
                                       QStringLiteral("Var a = 1\nPrint a\nPRINT \"print print\"\nend\n")},
                                      {QStringLiteral("sub/Other.code"), QStringLiteral("print 2\n")}});
        window.state->openProject(project);
    }
    // Sets the query as well as running it, because the results panel takes the text it shows from
    // the query. The search finishes later, so this waits until the searching flag drops before
    // the caller looks at the results.
    void search(const QString& query) {
        window.state->search().setSearchQuery(query);
        window.state->search().searchProject(query);
        QVERIFY(waitUntil([&] { return !window.state->search().isSearching(); }));
    }
};

} // namespace

// The slots share no fixture: those that need a window build their own, so recent searches and
// results from one do not reach the next.
class SearchPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the slot of the same name without "_data" and runs that slot once
    // per row. The "runs" column is in the notation of describe().
    void runsMarkEveryOccurrenceInTheLinesOwnLetters_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("runs");
        QTest::newRow("banana") << "banana"
                                << "a"
                                << "b|[a]|n|[a]|n|[a]";
        // The scan goes on after the end of a match: "aa" is taken at 0, the next try starts at 2,
        // and the single "a" left there stays unmarked.
        QTest::newRow("no overlap") << "aaa"
                                    << "aa"
                                    << "[aa]|a";
        QTest::newRow("letter case") << "PRINT x"
                                     << "print"
                                     << "[PRINT]| x";
        QTest::newRow("three times") << "Print print PRINT"
                                     << "print"
                                     << "[Print]| |[print]| |[PRINT]";
        QTest::newRow("no occurrence") << "Var a"
                                       << "zz"
                                       << "Var a";
        // An empty query must not match at every position; the line comes back as one unmarked
        // run.
        QTest::newRow("empty query") << "Var a"
                                     << ""
                                     << "Var a";
        QTest::newRow("whole line") << "end"
                                    << "END"
                                    << "[end]";
        // The lower case of İ is two units long: the match takes the whole letter.
        QTest::newRow("longer lower case")
            << QString::fromUtf8("İstanbul") << "i" << QString::fromUtf8("[İ]|stanbul");
        // Positions found in the lower-case text have to be mapped back to the line. Lowered,
        // "İxa" has four units and "a" sits at 3, while in the line itself it sits at 2.
        QTest::newRow("after a longer letter")
            << QString::fromUtf8("İxa") << "a" << QString::fromUtf8("İx|[a]");
    }
    void runsMarkEveryOccurrenceInTheLinesOwnLetters() {
        QFETCH(QString, line);
        QFETCH(QString, query);
        QFETCH(QString, runs);
        const auto made = highlightRuns(line, query);
        QCOMPARE(describe(made), runs);
        // Whatever is marked, the runs put together must give the line back: no letter lost,
        // repeated or changed to lower case.
        QString joined;
        for (const HighlightRun& run : made)
            joined += run.text;
        QCOMPARE(joined, line);
    }

    // Follows one query through the field: typing changes only the shared query, Return runs the
    // search, and the clear button empties both query and results. The clear button and the recent
    // button take turns: the first shows while there is text, the second while the field is empty
    // and there are recent searches.
    void theFieldEditsTheQuerySearchesOnReturnAndClears() {
        Searching s;
        AppState& state = *s.window.state;
        ProjectSearchField field(state.search());
        // Shown first because isVisible() is false for every child of a hidden widget, which would
        // make the checks on the buttons meaningless.
        field.show();
        QVERIFY(!field.clearButton().isVisible());
        QVERIFY(!field.recentButton().isVisible()); // no recent searches yet
        QTest::keyClicks(&field.lineEdit(), QStringLiteral("print"));
        QCOMPARE(state.search().searchQuery(), QStringLiteral("print"));
        QVERIFY(state.search().searchResults().empty()); // typing starts nothing
        QVERIFY(field.clearButton().isVisible());

        // Created after the typing, so the single signal counted below belongs to the Return key.
        QSignalSpy submitted(&field, &ProjectSearchField::searchSubmitted);
        QTest::keyClick(&field.lineEdit(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !state.search().isSearching(); }));
        QCOMPARE(state.search().searchResults().size(), 3u);
        // Submitting also brings the search panel to the front at the bottom of the window.
        // Clearing the field further down leaves that panel open.
        QCOMPARE(state.windowLayout().bottomPanel(), BottomPanel::search);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(state.search().recentSearches(), QStringList{QStringLiteral("print")});

        field.clearButton().click();
        QVERIFY(state.search().searchQuery().isEmpty());
        QVERIFY(field.lineEdit().text().isEmpty());
        QVERIFY(state.search().searchResults().empty());
        QCOMPARE(state.windowLayout().bottomPanel(), BottomPanel::search);
        QVERIFY(field.recentButton().isVisible());

        // Return in an empty field empties the results and records nothing.
        QTest::keyClick(&field.lineEdit(), Qt::Key_Return);
        QCOMPARE(state.search().recentSearches(), QStringList{QStringLiteral("print")});
    }

    // Covers the menu's order, choosing an entry, and emptying the list. The menu is read after
    // aboutToShow is emitted by hand, which lets it refresh its entries without a popup on the
    // screen.
    void recentSearchesFillTheFieldAndCanBeCleared() {
        Searching s;
        AppState& state = *s.window.state;
        s.search(QStringLiteral("Print"));
        s.search(QStringLiteral("end"));
        // The query has to be empty again before the field is made, as the recent button shows
        // only beside an empty field.
        state.search().setSearchQuery(QString());
        ProjectSearchField field(state.search());
        field.show();
        QVERIFY(field.recentButton().isVisible());
        Q_EMIT field.recentMenu().aboutToShow();
        // The newest search comes first, in the letters it was typed in: "Print" ran before "end",
        // so it is second, at index 1.
        QCOMPARE(menuTexts(field.recentMenu()), (QStringList{"end", "Print", "-", "Clear Recent Searches"}));

        // Choosing a query fills the field and searches; the clear button replaces the menu.
        field.recentMenu().actions()[1]->trigger();
        QCOMPARE(field.lineEdit().text(), QStringLiteral("Print"));
        QVERIFY(waitUntil([&] { return !state.search().isSearching(); }));
        QCOMPARE(state.search().searchResults().size(), 3u);
        QVERIFY(field.clearButton().isVisible());
        QVERIFY(!field.recentButton().isVisible());
        // Searching again for a listed query moves it to the front and does not list it twice:
        // "end, Print" becomes "Print, end".
        QCOMPARE(state.search().recentSearches(), (QStringList{"Print", "end"}));

        // Cleared: no menu until a search is submitted from the field and the field is empty again.
        field.clearButton().click();
        Q_EMIT field.recentMenu().aboutToShow();
        // The clearing entry is found by its place as the last action, after the separator, so an
        // entry added below it would be triggered instead.
        field.recentMenu().actions().last()->trigger();
        QVERIFY(state.search().recentSearches().isEmpty());
        QVERIFY(!field.recentButton().isVisible());
        QTest::keyClicks(&field.lineEdit(), QStringLiteral("var"));
        QTest::keyClick(&field.lineEdit(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !state.search().isSearching(); }));
        field.clearButton().click();
        QVERIFY(field.recentButton().isVisible());
        Q_EMIT field.recentMenu().aboutToShow();
        QCOMPARE(menuTexts(field.recentMenu()), (QStringList{"var", "-", "Clear Recent Searches"}));
    }

    // Walks the panel through its states in order: nothing asked, nothing found, searching, cards,
    // a selected card, an edited query, and empty again. Each part starts from the state the one
    // before it left.
    void resultsShowAnEmptyStateOrOneCardPerHit() {
        Searching s;
        AppState& state = *s.window.state;
        SearchResultsView view(state.search());
        view.resize(500, 400);
        view.show();
        QVERIFY(view.showsEmptyState());
        QCOMPARE(view.emptyText(), QStringLiteral("Search in project files"));
        s.search(QStringLiteral("nothing"));
        QCOMPARE(view.emptyText(), QStringLiteral("No results for \"nothing\""));
        state.search().setSearchQuery(QStringLiteral("nothing more")); // the text in the field now
        QCOMPARE(view.emptyText(), QStringLiteral("No results for \"nothing more\""));

        // While a search runs the header shows, with what has been found so far.
        state.search().setIsSearching(true);
        QVERIFY(!view.showsEmptyState());
        QCOMPARE(view.headerText(), QStringLiteral("0 results for \"nothing more\""));
        // The flag was raised by hand with no search running, so nothing else would lower it.
        state.search().setIsSearching(false);

        s.search(QStringLiteral("print"));
        QVERIFY(!view.showsEmptyState());
        QCOMPARE(view.headerText(), QStringLiteral("3 results for \"print\""));
        QCOMPARE(view.model().rowCount(), 3);
        // Cards grow with their context lines: line 3 of Main.code has two before and one after.
        // The folder is walked in the order the file system lists it: find the rows by their hits.
        auto rowOf = [&](const QString& file, std::int64_t line) {
            // The index in searchResults() serves as the row in the model too, as the view lists
            // the hits in the same order. The result is -1 when no hit fits, which is ruled out
            // before it is used as an index.
            for (std::size_t i = 0; i < state.search().searchResults().size(); ++i)
                if (state.search().searchResults()[i].fileName == file &&
                    state.search().searchResults()[i].line == line)
                    return static_cast<int>(i);
            return -1;
        };
        const int other = rowOf(QStringLiteral("Other.code"), 1);
        const int third = rowOf(QStringLiteral("Main.code"), 3);
        QVERIFY(other >= 0 && third >= 0);
        QListView& list = view.list();
        const QSize lone = list.itemDelegate()->sizeHint({}, view.model().index(other));
        const QSize withContext = list.itemDelegate()->sizeHint({}, view.model().index(third));
        QCOMPARE(state.search().searchResults()[static_cast<std::size_t>(third)].contextBefore.size(), 2);
        QVERIFY(withContext.height() > lone.height());

        // A click selects the card and opens its file at the line.
        QSignalSpy opened(&view, &SearchResultsView::resultOpened);
        // visualRect() is in viewport coordinates and may lie outside the visible part, where a
        // click would miss the card. Scrolling first brings the row into the 400 pixel high panel.
        list.scrollTo(view.model().index(other));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(view.model().index(other)).center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][1].toLongLong(), 1);
        QCOMPARE(view.selectedId(), state.search().searchResults()[static_cast<std::size_t>(other)].id);
        QCOMPARE(state.editor().currentFileName(), QStringLiteral("Other.code"));
        // The file is current right after the click, but the line to scroll to may be set later,
        // so it is waited for.
        QVERIFY(waitUntil([&] { return state.editor().scrollToLine() == std::optional<std::int64_t>(1); }));
        view.clickRow(third);
        QCOMPARE(view.selectedId(), state.search().searchResults()[static_cast<std::size_t>(third)].id);

        // Editing the query keeps the cards and drops the selection.
        state.search().setSearchQuery(QStringLiteral("prin"));
        QVERIFY(!view.selectedId());
        QCOMPARE(view.model().rowCount(), 3);
        // The header joins the query as it is now with the hits of the last search, so "prin"
        // stands beside the 3 hits found for "print".
        QCOMPARE(view.headerText(), QStringLiteral("3 results for \"prin\""));

        // The field's clear button empties the results: the empty state again.
        state.search().setSearchQuery(QString());
        // Emptying the query alone is not the whole of what the clear button does; the results are
        // emptied in a step of their own.
        state.search().setSearchResults({});
        QVERIFY(view.showsEmptyState());
        QCOMPARE(view.emptyText(), QStringLiteral("Search in project files"));
    }

    // Needs more matching lines than kSearchResultLimit: 400 files of 30 lines give 12000. If the
    // limit is raised to that number or above, the project must grow with it, or the search is no
    // longer capped.
    void hitsArriveInBatchesAndACappedSearchSaysSo() {
        PanelsWindow window;
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("needle %1\n").arg(i);
        std::vector<std::pair<QString, QString>> files;
        for (int i = 0; i < 400; ++i)
            files.emplace_back(QStringLiteral("f%1.code").arg(i), text);
        window.state->openProject(window.makeProject(QStringLiteral("Many"), files));
        SearchResultsView view(window.state->search());
        view.show();
        window.state->search().setSearchQuery(QStringLiteral("needle"));
        window.state->search().searchProject(QStringLiteral("needle"));
        QVERIFY(waitUntil([&] { return !window.state->search().isSearching(); }));
        QCOMPARE(window.state->search().searchResults().size(), kSearchResultLimit);
        QVERIFY(window.state->search().searchResultsCapped());
        // The model must end with one row for each hit kept, however many batches brought them.
        QCOMPARE(view.model().rowCount(), static_cast<int>(kSearchResultLimit));
        // One arg() call fills both places marked %1, so the limit appears twice in the expected
        // header.
        QCOMPARE(view.headerText(),
                 QStringLiteral("%1 results (the first %1 shown) for \"needle\"").arg(kSearchResultLimit));
    }
};

// Uses runPanelTests instead of QTEST_MAIN to get the private home. The test object is built
// before the QApplication, so it must not have widgets as members.
int main(int argc, char** argv) {
    SearchPanelTest test;
    return runPanelTests(argc, argv, {&test});
}

#include "SearchPanelTest.moc"
