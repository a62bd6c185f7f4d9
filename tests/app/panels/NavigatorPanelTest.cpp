// The project navigator, its file tree rows and the new file and folder prompts.

#include "PanelsTestSupport.h"
#include "app/panels/FileTreeModel.h"
#include "app/panels/FileTreeRow.h"
#include "app/panels/FileTreeView.h"
#include "app/panels/ModeSwitch.h"
#include "app/panels/NewItemPrompt.h"
#include "app/panels/ProjectNavigatorView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Compares the whole entry text, letter case included, and returns the first match in menu order,
// or null when there is none. Callers trigger the result directly, so the text they pass must be
// the menu's exact wording.
QAction* menuAction(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

} // namespace

// Each test builds its own window and navigator on the stack, so neither project state nor layout
// carries over from one test to the next. The tests drive the view through clicks, mode presses or
// menu actions, then check the result in the application state, in the tree and on disk. Qt Test
// runs the private slots, and a slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class NavigatorPanelTest : public QObject {
    Q_OBJECT

    // A shown navigator on an opened project with a folder, files and an empty folder.
    struct Shown {
        // Must stay declared before the view: members are built in order and destroyed in reverse,
        // so the state behind window.state exists before the view takes a reference to it and
        // outlives the view.
        PanelsWindow window;
        QString project;
        ProjectNavigatorView view{*window.state};
        Shown() {
            // The entry "Empty/" ends in a slash and has no content; it appears in the tree as an
            // empty folder. The other entries pair a relative path with the file's text.
            project = window.makeProject(QStringLiteral("Demo"),
                                         {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                          {QStringLiteral("lib/util.code"), QStringLiteral("// util\n")},
                                          {QStringLiteral("notes.txt"), QStringLiteral("notes")},
                                          {QStringLiteral("Empty/"), QString()}});
            // The view is already built at this point, since members are built before the
            // constructor body runs. The tree therefore has to fill itself from the state's
            // change, not from what the state held when the view was created.
            window.state->openProject(project);
            // The tests click at positions taken from row rectangles, so the view needs a real
            // size and has to be shown first.
            view.resize(260, 420);
            view.show();
        }
        FileTreeView& tree() { return view.tree(); }
        // Walks the rows from top to bottom as displayed, so an item inside a collapsed folder is
        // not found and gives an invalid index, just like a missing one. Several tests use that to
        // show that a row has gone or that a folder is open. If two items share a name, the upper
        // one is returned.
        QModelIndex row(const QString& name) {
            FileTreeModel& model = tree().treeModel();
            for (QModelIndex at = model.index(0, 0); at.isValid(); at = tree().indexBelow(at))
                if (model.item(at)->name == name) return at;
            return {};
        }
        // Valid only for a row on display. An invalid index has an empty rectangle, whose centre
        // is the viewport's corner and not a useful place to click.
        QPoint centre(const QString& name) { return tree().visualRect(row(name)).center(); }
    };

private Q_SLOTS:
    void iconsFollowNamesAndEndingsWithLetterCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("colour");
        // Main.code and main.code differ only in case and get different icons, so the special name
        // is matched exactly. PHOTO.PNG gets the same generic icon as Makefile, which has no
        // ending at all.
        const std::vector<std::array<const char*, 3>> rows = {
            {"Tolvarine.project", "gearshape.fill", "gray"},
            {"Main.code", "brain.head.profile.fill", "purple"},
            {"main.code", "doc.text.fill", "accent"},
            {"Other.code", "doc.text.fill", "accent"},
            {"readme.txt", "doc.plaintext.fill", "secondary"},
            {".tolvarine_storage.json", "curlybraces.square.fill", "orange"},
            {"Guide.md", "doc.richtext.fill", "indigo"},
            {"page.html", "globe", "teal"},
            {"photo.jpeg", "photo.fill", "green"},
            {"PHOTO.PNG", "doc.fill", "secondary"},
            {"data.db", "cylinder.fill", "brown"},
            {"Styles.style", "paintbrush.pointed.fill", "pink"},
            {"app.log", "text.alignleft", "gray"},
            {"Makefile", "doc.fill", "secondary"},
        };
        // The file name serves as the row's tag too, so a failure report names the file that got
        // the wrong icon.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                                  << QString::fromUtf8(row[2]);
    }
    void iconsFollowNamesAndEndingsWithLetterCase() {
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QString, colour);
        // A fixed light palette keeps the expected colours independent of the desktop's theme.
        const QPalette palette = theme::lightPalette();
        QCOMPARE(FileTreeRow::iconName(name), symbol);
        // Translates the colour words of the data rows into real colours from the same palette
        // that iconColor receives. A new word in the table needs an entry here.
        const QHash<QString, QColor> colours = {
            {QStringLiteral("accent"), palette.color(QPalette::Highlight)},
            {QStringLiteral("secondary"), theme::text(TextStyle::secondary, palette)},
            {QStringLiteral("gray"), theme::named(NamedColor::gray, palette)},
            {QStringLiteral("purple"), theme::named(NamedColor::purple, palette)},
            {QStringLiteral("orange"), theme::named(NamedColor::orange, palette)},
            {QStringLiteral("indigo"), theme::named(NamedColor::indigo, palette)},
            {QStringLiteral("teal"), theme::named(NamedColor::teal, palette)},
            {QStringLiteral("green"), theme::named(NamedColor::green, palette)},
            {QStringLiteral("brown"), theme::named(NamedColor::brown, palette)},
            {QStringLiteral("pink"), theme::named(NamedColor::pink, palette)},
        };
        // For a word missing from the hash, value() returns an invalid QColor, so a misspelt word
        // is compared with that and not with a theme colour.
        QCOMPARE(FileTreeRow::iconColor(name, palette), colours.value(colour));
    }

    void rowsIndentByDepthAndLineUpTheirNames() {
        const QRect row(0, 0, 240, 22);
        // The padding is 8 plus 16 for each level: depth 0 gives 8, and depth 3 gives 8 + 3 * 16 =
        // 56. The chevron starts at that padding, so at depth 1 its left edge is 8 + 16 = 24.
        QCOMPARE(FileTreeRow::leadingPadding(0), 8);
        QCOMPARE(FileTreeRow::leadingPadding(3), 56);
        QCOMPARE(FileTreeRow::chevronRect(row, 1).left(), 24);
        QCOMPARE(FileTreeRow::chevronRect(row, 1).width(), 12);
        // At equal depth the flag must not shift the left edge of the name, otherwise neighbouring
        // rows would look ragged.
        QCOMPARE(FileTreeRow::nameRect(row, 2, false).left(), FileTreeRow::nameRect(row, 2, true).left());
        // From left to right the order is name, new file, new folder. QRect::right() is the last
        // column inside the rectangle, so a strict comparison lets two areas touch but never share
        // a column: a right edge of 99 passes beside a left edge of 100.
        QVERIFY(FileTreeRow::nameRect(row, 2, true).right() <
                FileTreeRow::buttonRect(row, FileTreeRow::Button::newFile).left());
        QVERIFY(FileTreeRow::buttonRect(row, FileTreeRow::Button::newFile).right() <
                FileTreeRow::buttonRect(row, FileTreeRow::Button::newFolder).left());
    }

    void withoutAProjectThePlaceholderShowsAndMailStartsNothing() {
        PanelsWindow window;
        ProjectNavigatorView view(*window.state);
        view.show();
        QCOMPARE(view.shownTitle(), QStringLiteral("TOLVARINE PROJECT"));
        QVERIFY(view.showsPlaceholder());
        // isVisible() is true only when the parents are shown too, so this check means something
        // only because the view was shown above.
        QVERIFY(!view.newFileButton().isVisible());
        auto* hint = view.findChild<QLabel*>(QStringLiteral("placeholderText"));
        QVERIFY(hint);
        QCOMPARE(hint->palette().color(hint->foregroundRole()),
                 theme::text(TextStyle::tertiary, view.palette()));
        QSignalSpy refresh(&view, &ProjectNavigatorView::mailRefreshRequested);
        // With a host set, the absent project is the one thing left that can hold back the refresh
        // request.
        window.settings->setImapHost(QStringLiteral("imap.example.org"));
        // A real click on the second segment covers the path from the switch to the stored mode.
        // Other steps call pressMode directly, with 0 for files and 1 for mail.
        QTest::mouseClick(&view.modeSwitch(), Qt::LeftButton, {}, view.modeSwitch().buttonRect(1).center());
        QCOMPARE(window.state->windowLayout().navigatorMode(), NavigatorMode::mail);
        QVERIFY(view.showsMail());
        QCOMPARE(refresh.size(), 0);
        // Without an inbox view the mail side says why it is empty, rather than showing a bare symbol.
        auto* mailHint = view.findChild<QLabel*>(QStringLiteral("mailPlaceholderText"));
        // The null check comes first in the condition, so a missing label fails the test instead
        // of being dereferenced.
        QVERIFY(mailHint && mailHint->isVisible());
        QVERIFY(mailHint->text().contains(QStringLiteral("not part of this build")));
        view.pressMode(0);
        QVERIFY(!view.showsMail());
        QCOMPARE(view.modeSwitch().current(), 0);
    }

    void mailIsFetchedOnlyWithAProjectAHostAndNoFetchYet() {
        // A project is open from the start, so only the host and the fetched flag vary in this
        // test.
        Shown shown;
        QSignalSpy refresh(&shown.view, &ProjectNavigatorView::mailRefreshRequested);
        shown.view.pressMode(1);
        QCOMPARE(refresh.size(), 0); // no incoming mail host
        shown.window.settings->setImapHost(QStringLiteral("imap.example.org"));
        // Going back to files makes the next press a change to mail, while the one after it
        // repeats the mode already shown. Both must ask for a refresh, which takes the count from
        // 0 to 2.
        shown.view.pressMode(0);
        shown.view.pressMode(1);
        shown.view.pressMode(1);
        QCOMPARE(refresh.size(), 2); // every press while no fetch has completed
        shown.view.setMailFetched(true);
        shown.view.pressMode(1);
        // The spy is never cleared, so an unchanged total of 2 means that the last press asked for
        // nothing.
        QCOMPARE(refresh.size(), 2);
        // The side follows the state also when something else changes it.
        shown.window.state->windowLayout().setNavigatorMode(NavigatorMode::files);
        // No events are processed between the change and this check, so the view has to follow the
        // state immediately.
        QVERIFY(!shown.view.showsMail());
    }

    void theTreeShowsTheProjectExpandedAndClicksOpenOrToggle() {
        Shown shown;
        // The project was created as "Demo"; the title shows its name in capitals.
        QCOMPARE(shown.view.shownTitle(), QStringLiteral("DEMO"));
        QVERIFY(shown.view.newFileButton().isVisible());
        QVERIFY(!shown.view.showsPlaceholder());
        FileTreeView& tree = shown.tree();
        QStringList names;
        // Puts one blank per level before each name, so a single list checks order and nesting
        // together: util.code at depth 1 becomes " util.code".
        for (QModelIndex at = tree.treeModel().index(0, 0); at.isValid(); at = tree.indexBelow(at))
            names << QString(tree.treeModel().depth(at), QLatin1Char(' ')) + tree.treeModel().item(at)->name;
        // Folders come before files, and each group is in alphabetical order. The walk reaches
        // only displayed rows, so seeing util.code also proves that lib starts expanded.
        // Styles.style and Tolvarine.project are in the project without being listed by Shown.
        QCOMPARE(names, (QStringList{"Empty", "lib", " util.code", "Main.code", "notes.txt", "Styles.style",
                                     "Tolvarine.project"}));

        // openProject opened Main.code: its row is the selected one.
        QVERIFY(tree.isSelectedRow(shown.row(QStringLiteral("Main.code"))));
        // Created after the project was opened, so it counts only what the click below causes.
        QSignalSpy opened(&tree, &FileTreeView::itemOpened);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, shown.centre(QStringLiteral("util.code")));
        QCOMPARE(shown.window.state->editor().currentFileName(), QStringLiteral("util.code"));
        QCOMPARE(shown.window.state->editor().currentFileContent(), QStringLiteral("// util\n"));
        QVERIFY(tree.isSelectedRow(shown.row(QStringLiteral("util.code"))));
        QCOMPARE(opened.size(), 1);

        // A folder toggles, on its chevron or anywhere else, and never takes the selection.
        const QModelIndex lib = shown.row(QStringLiteral("lib"));
        // lib is a top-level folder, hence depth 0 for its chevron. This click collapses the
        // folder, and the next one, in the middle of the row, expands it again.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          FileTreeRow::chevronRect(tree.visualRect(lib), 0).center());
        QVERIFY(!tree.isExpanded(lib));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(lib).center());
        QVERIFY(tree.isExpanded(lib));
        // The selection stays on util.code even though its row was hidden while lib was collapsed.
        QCOMPARE(shown.window.state->project().selectedFile()->name, QStringLiteral("util.code"));

        // The project file opens the settings page.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          shown.centre(QStringLiteral("Tolvarine.project")));
        QCOMPARE(shown.window.state->editor().editorMode(), EditorMode::projectSettings);

        // A rebuilt tree shows every folder expanded again.
        tree.setExpanded(lib, false);
        shown.window.state->rescanProject();
        // The row is looked up again because the rescan rebuilds the tree, and an index taken
        // before a rebuild must not be used after it.
        QVERIFY(tree.isExpanded(shown.row(QStringLiteral("lib"))));
    }

    void anOpenProjectWithoutFilesShowsAnEmptyTree() {
        PanelsWindow window;
        ProjectNavigatorView view(*window.state);
        // Sets the folder and an empty file list by hand to get a project that is open but has no
        // rows. The placeholder depends on whether a project is open, not on whether the tree has
        // anything to show.
        window.state->project().setProjectURL(window.dir.path());
        window.state->project().setProjectFiles({});
        QVERIFY(!view.showsPlaceholder());
        QCOMPARE(view.tree().treeModel().rowCount(), 0);
    }

    void contextMenusOfFilesAndFolders() {
        Shown shown;
        FileTreeView& tree = shown.tree();
        auto folderMenu = tree.contextMenuFor(shown.row(QStringLiteral("lib")));
        // A "-" in the list stands for a separator, so the grouping of the entries is checked
        // along with their order.
        QCOMPARE(menuTexts(*folderMenu),
                 (QStringList{"Create new file", "New subfolder", "-", "Expand/collapse folder",
                              "Show in file manager", "-", "Delete folder"}));
        auto fileMenu = tree.contextMenuFor(shown.row(QStringLiteral("notes.txt")));
        QCOMPARE(menuTexts(*fileMenu),
                 (QStringList{"Open", "-", "Show in file manager", "Copy path", "-", "Delete"}));
        auto projectMenu = tree.contextMenuFor(shown.row(QStringLiteral("Tolvarine.project")));
        // The project file's menu ends after "Copy path": it offers no Delete and no separator
        // before one.
        QCOMPARE(menuTexts(*projectMenu), (QStringList{"Open", "-", "Show in file manager", "Copy path"}));

        menuAction(*fileMenu, QStringLiteral("Copy path"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), shown.project + QStringLiteral("/notes.txt"));
        // lib starts expanded, so the toggle has to collapse it.
        menuAction(*folderMenu, QStringLiteral("Expand/collapse folder"))->trigger();
        QVERIFY(!tree.isExpanded(shown.row(QStringLiteral("lib"))));

        // Delete asks the window first, sends the entry to the trash and rebuilds the tree.
        menuAction(*fileMenu, QStringLiteral("Delete"))->trigger();
        // Comparing the whole list also shows that this was the only question asked, and that the
        // earlier menu actions asked none.
        QCOMPARE(shown.window.prompts.asked, QStringList{QStringLiteral("delete? notes.txt")});
        QVERIFY(!QFileInfo::exists(shown.project + QStringLiteral("/notes.txt")));
        // notes.txt lies at the top level, so the collapsed lib cannot be what hides it; an
        // invalid index means that the entry has left the tree.
        QVERIFY(!shown.row(QStringLiteral("notes.txt")).isValid());
    }

    void newItemNamesAreTrimmedAndFilesGetTheirExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("name");
        // A file gets ".code" only if its trimmed name holds no point at all: "hello" becomes
        // "hello.code", while ".hidden" and "name." stay as typed. Folder names are trimmed and
        // otherwise kept.
        QTest::newRow("plain file") << "hello" << true << "hello.code";
        QTest::newRow("blanks and tabs") << " \thello \t" << true << "hello.code";
        QTest::newRow("other extension") << "hello.txt" << true << "hello.txt";
        QTest::newRow("leading point") << ".hidden" << true << ".hidden";
        QTest::newRow("trailing point") << "name." << true << "name.";
        QTest::newRow("only blanks") << " \t " << true << "";
        QTest::newRow("folder keeps its name") << " v1.2 " << false << "v1.2";
        QTest::newRow("folder without point") << "Data" << false << "Data";
    }
    void newItemNamesAreTrimmedAndFilesGetTheirExtension() {
        QFETCH(QString, typed);
        QFETCH(bool, file);
        QFETCH(QString, name);
        auto made = newItemName(typed, file ? NewItemKind::file : NewItemKind::folder);
        // An absent result is turned into an empty string, which is how the "only blanks" row can
        // state that no usable name was made.
        QCOMPARE(made.value_or(QString()), name);
    }

    void promptsNameTheirTarget() {
        // Without a folder name the prompt speaks of the project folder; with one it quotes that
        // name.
        NewItemPrompt project(NewItemKind::file, std::nullopt);
        QCOMPARE(project.message(), QStringLiteral("Create new file"));
        QCOMPARE(project.informativeText(), QStringLiteral("Create file in project folder:"));
        QCOMPARE(project.nameField()->placeholderText(), QStringLiteral("File name"));
        NewItemPrompt folder(NewItemKind::folder, QStringLiteral("lib"));
        QCOMPARE(folder.message(), QStringLiteral("Create new folder"));
        QCOMPARE(folder.informativeText(), QStringLiteral("Create folder in \"lib\":"));
        QCOMPARE(folder.nameField()->placeholderText(), QStringLiteral("Folder name"));
        QCOMPARE(folder.nameField()->size(), QSize(300, 24));
    }

    void headerButtonsAndFolderButtonsCreateThroughThePrompt() {
        Shown shown;
        // The header's new file: the typed name, trimmed, with ".code", in the project folder.
        answerNextDialog([](QWidget* dialog) {
            auto* prompt = qobject_cast<NewItemPrompt*>(dialog);
            // A failed QVERIFY returns from the lambda only, not from the test. It stops the lines
            // below from using a null prompt if some other dialog came up.
            QVERIFY(prompt);
            prompt->nameField()->setText(QStringLiteral("  Tools "));
            prompt->createButton()->click();
        });
        // The answer has to be registered before this click, because the click opens the prompt
        // and the next line already reads the file it creates.
        shown.view.newFileButton().click();
        // "  Tools " is trimmed to "Tools", which has no point and so becomes "Tools.code". The
        // new file starts with its own name in a comment, followed by an empty line.
        QCOMPARE(readText(shown.project + QStringLiteral("/Tools.code")),
                 QStringLiteral("// Tools.code\n\n"));
        QVERIFY(shown.row(QStringLiteral("Tools.code")).isValid());
        QCOMPARE(shown.window.state->editor().currentFileName(),
                 QStringLiteral("Main.code")); // nothing opened

        // Cancel creates nothing.
        answerNextDialog([](QWidget* dialog) {
            auto* prompt = qobject_cast<NewItemPrompt*>(dialog);
            prompt->nameField()->setText(QStringLiteral("Never"));
            prompt->cancelButton()->click();
        });
        shown.view.newFolderButton().click();
        QVERIFY(!QFileInfo::exists(shown.project + QStringLiteral("/Never")));

        // A name that exists is refused by the state with a console line.
        answerNextDialog([](QWidget* dialog) {
            auto* prompt = qobject_cast<NewItemPrompt*>(dialog);
            // "Main" becomes "Main.code", which the project already has.
            prompt->nameField()->setText(QStringLiteral("Main"));
            prompt->createButton()->click();
        });
        shown.view.newFileButton().click();
        QVERIFY(shown.window.state->program().consoleOutput().startsWith(QStringLiteral("[ERROR] ")));
        // The refused request must leave the existing file's text as it was.
        QCOMPARE(readText(shown.project + QStringLiteral("/Main.code")), QStringLiteral("Print 1\n"));

        // A hovered folder's buttons: the folder is expanded first and the item goes inside it.
        FileTreeView& tree = shown.tree();
        // Collapsed beforehand so that the check for an expanded folder at the end proves
        // something.
        tree.setExpanded(shown.row(QStringLiteral("lib")), false);
        const QPoint libCentre = shown.centre(QStringLiteral("lib"));
        QTest::mouseMove(tree.viewport(), libCentre);
        // Names the hovered row outright, so the rest does not depend on the mouse move having
        // been delivered.
        tree.setHoveredRow(shown.row(QStringLiteral("lib")));
        // Taken after the collapse, as a row's rectangle is only good for the current layout.
        const QRect libRow = tree.visualRect(shown.row(QStringLiteral("lib")));
        answerNextDialog([](QWidget* dialog) {
            auto* prompt = qobject_cast<NewItemPrompt*>(dialog);
            QCOMPARE(prompt->informativeText(), QStringLiteral("Create folder in \"lib\":"));
            prompt->nameField()->setText(QStringLiteral("inner"));
            prompt->createButton()->click();
        });
        // The point lies inside the lib row but on its new folder button, so it has to open the
        // prompt for lib.
        tree.clickAt(FileTreeRow::buttonRect(libRow, FileTreeRow::Button::newFolder).center());
        QVERIFY(QFileInfo(shown.project + QStringLiteral("/lib/inner")).isDir());
        QVERIFY(tree.isExpanded(shown.row(QStringLiteral("lib"))));
        QVERIFY(shown.row(QStringLiteral("inner")).isValid());
        // Depth 1 is directly below lib, which itself is at depth 0.
        QCOMPARE(tree.treeModel().depth(shown.row(QStringLiteral("inner"))), 1);
    }
};

// The test object is built before runPanelTests gets the arguments, so the class keeps no widgets
// as members and each test makes its own.
int main(int argc, char** argv) {
    NavigatorPanelTest test;
    return runPanelTests(argc, argv, {&test});
}

#include "NavigatorPanelTest.moc"
