// The project folder listing, the searches by name and the project search.

#include "StateTestSupport.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/ProjectSearch.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

// A slash marks an item whose children are set, so an empty folder still shows as one ("Empty/"),
// while a file or an unfollowed link stays bare. The order of the listing is kept, which lets one
// joined string check sorting, hiding and folders together.
QStringList names(const std::vector<ProjectFileItem>& items) {
    QStringList out;
    for (const ProjectFileItem& item : items)
        out << item.name + (item.children ? QStringLiteral("/") : QString());
    return out;
}

TEST(Listing, SortedByNameHiddenLeftOutLinksAreLeaves) {
    QTemporaryDir dir;
    // The names pin the sort order: alpha.code comes before Beta, so case is ignored, and
    // file10.code before file2.code, so digits compare as characters and not as numbers. Of the
    // dot names just .tolvarine_storage.json is listed.
    for (const char* file : {"Main.code", "alpha.code", "Beta/x.code", "file10.code", "file2.code",
                             ".hidden/a.code", ".tolvarine_storage.json", ".DS_Store", "Empty/.keep"})
        EXPECT_TRUE(writeText(dir.filePath(QString::fromLatin1(file)), QStringLiteral("text")));
    // The link leads back to the folder being listed; a scan that followed it would list the
    // folder inside itself again and again.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("loop"))));
    const auto items = DocumentManager::scanFolder(dir.path());
    EXPECT_EQ(names(items).join(QLatin1Char(' ')).toStdString(),
              ".tolvarine_storage.json alpha.code Beta/ Empty/ file10.code file2.code loop Main.code");
    // The indexes follow the string above: 3 is Empty, whose one file is hidden, so its children
    // are present but empty; 6 is the link; 1 is alpha.code, a file without children.
    EXPECT_TRUE(items[3].children->empty());
    EXPECT_TRUE(items[6].isLink && !items[6].isFolder);
    EXPECT_TRUE(items[1].content.isEmpty()); // listing reads no file
    EXPECT_FALSE(items[1].children);
    // Both entries are alpha.code, yet their ids differ: an id belongs to one scan and can't be
    // used to find the same file in the next.
    const auto again = DocumentManager::scanFolder(dir.path());
    EXPECT_NE(again[1].id, items[1].id);
    EXPECT_TRUE(DocumentManager::scanFolder(dir.filePath(QStringLiteral("missing"))).empty());
}

TEST(Listing, SearchesByName) {
    QTemporaryDir dir;
    // Main.code is a folder here in spite of its ending, so the searches can't take a name for
    // proof of a file.
    for (const char* file : {"Project-Logs/Target.code", ".git/Target.code", "Main.code/inner.code"})
        EXPECT_TRUE(writeText(dir.filePath(QString::fromLatin1(file)), QString()));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("loop"))));
    // Neither copy of Target.code is found, in Project-Logs or in .git, though the folder
    // Project-Logs itself is found by its name.
    EXPECT_FALSE(DocumentManager::findFile(QStringLiteral("Target.code"), dir.path()));
    EXPECT_EQ(DocumentManager::findFile(QStringLiteral("Project-Logs"), dir.path()),
              dir.filePath(QStringLiteral("Project-Logs")));
    EXPECT_EQ(DocumentManager::findFile(QStringLiteral("Main.code"), dir.path()),
              dir.filePath(QStringLiteral("Main.code")));

    const auto tree = DocumentManager::scanFolder(dir.path());
    const ProjectFileItem* found = DocumentManager::findFileItem(QStringLiteral("inner.code"), tree);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fileURL, dir.filePath(QStringLiteral("Main.code/inner.code")));
    EXPECT_EQ(DocumentManager::findFileItem(QStringLiteral("Main.code"), tree)->isFolder, true);
}

TEST(Search, HitsCarryTheirLineAndTwoLinesOfContext) {
    const QString text = QStringLiteral("Print 1\nx\nPRINT print Print\ny\nz\nlast print");
    const auto hits = ProjectSearch::searchText(QStringLiteral("A.code"), QStringLiteral("/p/A.code"), text,
                                                QStringLiteral("print"));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].line, 1);
    EXPECT_TRUE(hits[0].contextBefore.isEmpty());
    EXPECT_EQ(hits[0].contextAfter, (QStringList{QStringLiteral("x"), QStringLiteral("PRINT print Print")}));
    EXPECT_EQ(hits[1].matchedLine, QStringLiteral("PRINT print Print"));
    EXPECT_EQ(hits[1].contextBefore, (QStringList{QStringLiteral("Print 1"), QStringLiteral("x")}));
    EXPECT_EQ(hits[2].line, 6);
    EXPECT_TRUE(hits[2].contextAfter.isEmpty());
    // Case is ignored beyond ASCII too: "är" matches "ÄRGER" but not "äpfel".
    const auto unicode = ProjectSearch::searchText(QStringLiteral("B.code"), QString(),
                                                   QStringLiteral("ÄRGER\näpfel"), QStringLiteral("är"));
    EXPECT_EQ(unicode.size(), 1u);
    EXPECT_EQ(ProjectSearch::searchText(QString(), QString(), QStringLiteral("one"), QStringLiteral("one"))[0]
                  .contextAfter.size(),
              0);
}

TEST(Search, ProjectSearchRunsOnAWorkerAndRemembersRecentTexts) {
    Window window;
    // Two of these five files may give hits: the hidden folder, the .txt file and the upper-case
    // ending .CODE are passed over.
    const QString project = window.makeProject(
        QStringLiteral("Find"), {{QStringLiteral("Main.code"), QStringLiteral("Loop here\n")},
                                 {QStringLiteral("sub/Other.code"), QStringLiteral("a\nloop there\n")},
                                 {QStringLiteral(".hidden/Secret.code"), QStringLiteral("loop hidden\n")},
                                 {QStringLiteral("notes.txt"), QStringLiteral("loop text\n")},
                                 {QStringLiteral("Upper.CODE"), QStringLiteral("loop upper\n")}});
    // A link back to the project and one to a folder outside it are never searched.
    ASSERT_TRUE(QFile::link(project, project + QStringLiteral("/loop")));
    EXPECT_TRUE(writeText(window.path(QStringLiteral("outside/Far.code")), QStringLiteral("loop far away\n")));
    ASSERT_TRUE(QFile::link(window.path(QStringLiteral("outside")), project + QStringLiteral("/far")));
    AppState& s = *window.state;
    ASSERT_TRUE(s.openProject(project));
    // Three searches start without waiting in between. The results must be those of the last,
    // without leftovers from the earlier ones, while the recent texts keep all three, newest
    // first, with "Loop" and "loop" as separate entries.
    s.search().searchProject(QStringLiteral("x"));
    s.search().searchProject(QStringLiteral("loop"));
    s.search().searchProject(QStringLiteral("Loop"));
    EXPECT_EQ(s.windowLayout().bottomPanel(), BottomPanel::search);
    ASSERT_TRUE(waitUntil([&] { return !s.search().isSearching(); }));
    QStringList found;
    for (const SearchResult& hit : s.search().searchResults())
        found << hit.fileName + QLatin1Char(':') + QString::number(hit.line);
    // Sorted so that the check doesn't depend on the order in which files are searched.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Main.code:1"), QStringLiteral("Other.code:2")}));
    EXPECT_EQ(s.search().recentSearches(),
              (QStringList{QStringLiteral("Loop"), QStringLiteral("loop"), QStringLiteral("x")}));

    // With the three before, fifteen texts have been searched; the list keeps the newest ten, from
    // q11 down to q2.
    for (int i = 0; i < 12; ++i)
        s.search().searchProject(QStringLiteral("q%1").arg(i));
    s.search().cancelSearch();
    EXPECT_FALSE(s.search().isSearching());
    EXPECT_EQ(s.search().recentSearches().size(), 10);
    EXPECT_EQ(s.search().recentSearches().front(), QStringLiteral("q11"));

    // Opening a hit opens its file and scrolls to its line.
    s.search().searchProject(QStringLiteral("there"));
    ASSERT_TRUE(waitUntil([&] { return !s.search().isSearching(); }));
    ASSERT_EQ(s.search().searchResults().size(), 1u);
    s.search().openSearchResult(s.search().searchResults()[0]);
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("Other.code"));
    // The line to scroll to isn't set yet when the call returns; it arrives later, while events
    // are processed.
    EXPECT_FALSE(s.editor().scrollToLine());
    EXPECT_TRUE(waitUntil([&] { return s.editor().scrollToLine() == std::optional<std::int64_t>(2); }));

    // Without a project the request is dropped before it leaves a trace: no recent text is kept
    // and the console stays in front.
    Window noProject;
    noProject.state->search().searchProject(QStringLiteral("loop"));
    EXPECT_TRUE(noProject.state->search().recentSearches().isEmpty());
    EXPECT_EQ(noProject.state->windowLayout().bottomPanel(), BottomPanel::console);
}

TEST(Search, StopsAtItsLimitAndSaysSo) {
    QTemporaryDir dir;
    EXPECT_TRUE(writeText(dir.filePath(QStringLiteral("A.code")), QStringLiteral("hit\nhit\n")));
    EXPECT_TRUE(writeText(dir.filePath(QStringLiteral("sub/B.code")), QStringLiteral("hit\nhit\nhit\n")));
    QObject context;
    ProjectSearch search(&context);
    struct Case {
        std::size_t limit;
        std::size_t hits;
        bool capped;
    };
    // The folder holds five hits, two in A.code and three in B.code. Limit 3 stops with hits left
    // over and reports it; limit 5 is reached exactly by the last hit, so nothing was cut off and
    // capped stays false.
    for (const Case& c : {Case{3, 3, true}, Case{5, 5, false}, Case{2, 2, true}, Case{100, 5, false}}) {
        std::size_t hits = 0;
        bool done = false, capped = false;
        // Hits may come in several batches, so their sizes are added up, while done and capped are
        // overwritten and end with what the last batch says.
        search.start(
            dir.path(), QStringLiteral("HIT"),
            [&](std::vector<SearchResult> found, bool last, bool stopped) {
                hits += found.size();
                done = last;
                capped = stopped;
            },
            c.limit);
        // The callback writes to this round's locals, so the wait for the last batch must come
        // before they go out of scope.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(hits, c.hits) << c.limit;
        EXPECT_EQ(capped, c.capped) << c.limit;
    }
}

} // namespace
} // namespace tolvarine::testing
