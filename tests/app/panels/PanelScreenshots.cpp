// Draws the project navigator and the search results of a sample project into PNG files, light and
// dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   panel_screenshots OUTPUT_FOLDER

#include "PanelsTestSupport.h"
#include "ScreenshotSupport.h"
#include "app/panels/FileTreeView.h"
#include "app/panels/ProjectNavigatorView.h"
#include "app/panels/ProjectSearchField.h"
#include "app/panels/SearchResultsView.h"

#include <QVBoxLayout>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// The search picture depends on this text: "Print" occurs twice here, and the later query is
// "print".
const char* kMain = R"(// Greets the class and counts to three
Var names As Array = Array("Ann", "Bo", "Cy")
Var total As Integer = 0

For Each name In names
    Print $"Hello, {name}!"
    total = total + 1
Next
Print $"Total: {total}"
)";

// Adds one more "Print" line in a second file, so the matches come from more than one place.
const char* kUtil = R"(// Small helpers
Function Shout(text As String) As String
    Print "Shouting"
    Return text.Upper()
End Function
)";

} // namespace

// The lambda draws one full set of pictures for the given appearance and returns whether all were
// saved. It builds windows and views anew on each call, so no hover, query or selection leaks from
// one appearance into the next.
int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "panel_screenshots", [](const Appearance& look) {
        bool ok = true;
        // Declared before the views that refer to its state, so it is destroyed after them.
        PanelsWindow window;
        const QString project =
            window.makeProject(QStringLiteral("Greeter"),
                               {{QStringLiteral("Main.code"), QString::fromUtf8(kMain)},
                                {QStringLiteral("lib/util.code"), QString::fromUtf8(kUtil)},
                                {QStringLiteral("lib/strings/Format.code"), QStringLiteral("Print 1\n")},
                                {QStringLiteral("assets/logo.png"), QStringLiteral("png")},
                                {QStringLiteral("assets/scores.db"), QStringLiteral("db")},
                                {QStringLiteral("notes.txt"), QStringLiteral("notes")},
                                {QStringLiteral("README.md"), QStringLiteral("# Greeter")},
                                {QStringLiteral("settings.json"), QStringLiteral("{}")},
                                {QStringLiteral("Project-Logs/app.log"), QStringLiteral("log")}});
        window.state->openProject(project);

        ProjectNavigatorView navigator(*window.state);
        navigator.resize(260, 440);
        navigator.show();
        settle();
        // Hover the "lib" folder so that its buttons show.
        FileTreeView& tree = navigator.tree();
        // Visits the displayed rows only, which is enough because lib is a top-level folder.
        for (QModelIndex at = tree.model()->index(0, 0); at.isValid(); at = tree.indexBelow(at))
            if (at.data().toString() == QLatin1String("lib")) tree.setHoveredRow(at);
        // saveGrab stands on the left of && so that it runs even after an earlier failure; one
        // failed picture keeps ok false without stopping the others.
        ok = saveGrab(navigator, look.file(QStringLiteral("navigator"))) && ok;

        // A second window without a project, needed for the placeholder picture while the first
        // keeps its project for the search.
        PanelsWindow empty;
        ProjectNavigatorView noProject(*empty.state);
        noProject.resize(260, 240);
        noProject.show();
        ok = saveGrab(noProject, look.file(QStringLiteral("navigator-empty"))) && ok;

        // Owns the field, the results view and the layout as its children, so they are deleted
        // along with it.
        QWidget results;
        auto* field = new ProjectSearchField(window.state->search(), &results);
        auto* view = new SearchResultsView(window.state->search(), &results);
        auto* layout = new QVBoxLayout(&results);
        layout->addWidget(field);
        layout->addWidget(view, 1);
        results.resize(640, 460);
        results.show();
        // Setting the query and running the search are separate steps, and both get the same text
        // so that the field matches the results.
        window.state->search().setSearchQuery(QStringLiteral("print"));
        window.state->search().searchProject(QStringLiteral("print"));
        // The search is still running when searchProject returns, so the picture has to wait for
        // its end.
        waitUntil([&] { return !window.state->search().isSearching(); });
        settle();
        // Rows count from 0, so this clicks the second one; it must come after the results are in.
        view->clickRow(1);
        ok = saveGrab(results, look.file(QStringLiteral("search-results"))) && ok;

        // None of the sample texts contains this word, which gives the picture without matches.
        window.state->search().setSearchQuery(QStringLiteral("nowhere"));
        window.state->search().searchProject(QStringLiteral("nowhere"));
        waitUntil([&] { return !window.state->search().isSearching(); });
        results.resize(640, 220);
        ok = saveGrab(results, look.file(QStringLiteral("search-empty"))) && ok;
        return ok;
    });
}
