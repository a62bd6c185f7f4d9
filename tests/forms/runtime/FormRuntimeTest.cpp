// The form runtime against real widgets on the offscreen platform: programs run through the run pipeline
// on their own thread while the test clicks, types and resizes their windows.
#include "FormWindowTestSupport.h"
#include "ProgramRun.h"
#include "forms/runtime/FormNativeWindow.h"
#include "forms/runtime/FormWidgets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <iostream>
#include <sstream>

using namespace tolvarine;
using tolvarine::testing::ProgramRun;
using tolvarine::testing::child;
using tolvarine::testing::click;

// Runs small form programs and checks them from both sides: what their real widgets look like and
// what the programs print. A test hands the program's text to a ProgramRun, fetches the window by
// its title, finds widgets by the names the program gave them and clicks, types or resizes. The
// program runs on its own thread, so a test waits for the expected output before a step that
// depends on a handler having run. Most tests end by closing the window, which lets Show return,
// and then require finish() to succeed before they compare the whole output. Tests with dialogs
// act from a timer instead, because the test's own thread is then inside the dialog's event loop.
class FormRuntimeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, also when one has
    // failed, so that windows of one program are gone before the next starts. Lookups by title and
    // the count of form windows would otherwise meet leftovers.
    void cleanup() {
        QApplication::processEvents();
        // Objects released with deleteLater wait for a DeferredDelete event, which processEvents
        // alone does not reliably deliver here. Sending these events by hand destroys the widgets
        // now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A click runs the button's handler and the window stays; a button without handler closes it and
    // Show returns the values with "_clickedButton"; OnClose runs once.
    void clicksAndTheDefaultButtonAction() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Clicks", 300, 200)
f.AddButton("go", 10, 10, {"Text": "Go", "OnClick": Clicked})
f.AddButton("keep", 10, 50, {"Text": "Keep", "ButtonAction": "NoAction"})
f.AddButton("ok", 10, 90, {"Text": "OK"})
f.AddTextField("name", 120, 10, {"Text": "Ann"})
Function Clicked(s, e)
  Print "clicked " + s.Name + " " + e.Value + " " + s.name
End Function
Function Closing(s, e)
  Print "closing"
End Function
f.OnClose = Closing
Var r As Dictionary = f.Show()
Print r
)");
        FormMainWindow* window = run.window("Clicks");
        QVERIFY(window);
        click(child<QPushButton>(window, "go"));
        // The line shows that names are told apart by case: s.Name is the button's own name "go",
        // e.Value its text "Go", while s.name reads the field called "name" and gives "Ann".
        QVERIFY(run.waitForOutput("clicked go Go Ann\n"));
        // Had NoAction closed the window, the remaining steps would fail: the text set next would
        // not reach the result and "ok" could not be the button reported.
        click(child<QPushButton>(window, "keep"));
        // Set before the closing click, because Show's result holds the values at the close: "Bob"
        // must appear there and not the designed "Ann".
        child<QLineEdit>(window, "name")->setText("Bob");
        click(child<QPushButton>(window, "ok"));
        QVERIFY(run.finish());
        // The order matters as much as the text: OnClose prints before Show returns its
        // dictionary. "_clickedButton" holds the button's text "OK", not its name "ok", and the
        // buttons themselves have no entries.
        QCOMPARE(QString::fromStdString(run.output()),
                 QString::fromStdString(
                     std::string("clicked go Go Ann\nclosing\n{_clickedButton: OK, name: Bob}\n")));
    }

    // A window without handlers shown from a handler waits like a dialog; clicks on the first window made
    // meanwhile run their handlers after it returns.
    void nestedModalShow() {
        ProgramRun run(R"(
Var main As Object = Form.Window("Main", 300, 200)
main.AddButton("ask", 10, 10, {"Text": "Ask", "OnClick": Asked})
main.AddButton("note", 10, 50, {"Text": "Note", "OnClick": Noted})
Var question As Object = Form.Window("Question", 200, 100)
question.AddTextField("answer", 10, 10, {"Text": "yes"})
question.AddButton("ok", 10, 50, {"Text": "OK"})
Function Asked(s, e)
  Print "asked"
  Print question.Show()
End Function
Function Noted(s, e)
  Print "noted"
  main.Close()
End Function
main.Show()
)");
        FormMainWindow* main = run.window("Main");
        QVERIFY(main);
        click(child<QPushButton>(main, "ask"));
        FormMainWindow* question = run.window("Question");
        QVERIFY(question);
        // Clicked while the first handler still waits in question.Show(), so this click can only
        // be held back until that handler is done.
        click(child<QPushButton>(main, "note"));
        child<QLineEdit>(question, "answer")->setText("no");
        // Nothing can be waited for when the point is that nothing happens. The pause gives a
        // "noted" printed too early time to arrive, and the exact comparison below would then
        // fail.
        QTest::qWait(50);
        QCOMPARE(QString::fromStdString(run.output()), QStringLiteral("asked\n"));
        // This one click releases everything: the inner Show returns and its result is printed,
        // the handler ends, the held click runs Noted, and Noted closes the main window so that
        // the program can finish.
        click(child<QPushButton>(question, "ok"));
        QVERIFY(run.finish());
        QCOMPARE(QString::fromStdString(run.output()),
                 QStringLiteral("asked\n{_clickedButton: OK, answer: no}\nnoted\n"));
    }

    // Closing by the title bar runs OnClose once and ends Show without "_clickedButton".
    void titleBarCloseRunsOnCloseOnce() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Closing", 200, 100)
f.AddCheckBox("c", 10, 10, {"Checked": True})
Var n As Integer = 0
Function Closing(s, e)
  n = n + 1
End Function
f.OnClose = Closing
Print f.Show()
Print n
)");
        FormMainWindow* window = run.window("Closing");
        QVERIFY(window);
        window->close();
        QVERIFY(run.finish());
        // n is printed after Show has returned, so a handler run twice on the way out would print
        // 2. The dictionary holds the check box's value alone, as no button ended the window.
        QCOMPARE(QString::fromStdString(run.output()), QString::fromStdString(std::string("{c: True}\n1\n")));
    }

    // Return and Enter press the Primary button once, from a text field or another button; in a text
    // area Return makes a new line and clicks nothing.
    void returnPressesThePrimaryButton() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Keys", 400, 200)
f.AddButton("save", 10, 10, {"Text": "Save", "ButtonStyle": "Primary", "OnClick": Saved})
f.AddButton("other", 10, 50, {"Text": "Other", "OnClick": Other})
f.AddTextField("name", 120, 10, {"Text": "Ann"})
f.AddTextArea("notes", 120, 50, {"Text": ""})
Var clicks As Integer = 0
Function Saved(s, e)
  clicks = clicks + 1
  Print "saved " + clicks
End Function
Function Other(s, e)
  Print "other"
End Function
f.Show()
)");
        FormMainWindow* window = run.window("Keys");
        QVERIFY(window);
        QTest::keyClick(child<QLineEdit>(window, "name"), Qt::Key_Return);
        QVERIFY(run.waitForOutput("saved 1\n"));
        QWidget* notes = child<QWidget>(window, "notes");
        QVERIFY(notes);
        // A widget may pass its keyboard focus on to another one. Keys sent by the test go
        // straight to the widget named, so the proxy, where there is one, has to be named to type
        // as a user would.
        QWidget* typed = notes->focusProxy() ? notes->focusProxy() : notes;
        // No wait follows, as this key should print nothing. If it did press Save, the count would
        // be one ahead and the final comparison would find a third "saved" line.
        QTest::keyClick(typed, Qt::Key_Return);
        // The keypad's Enter is a key code of its own, apart from Return, and is tried with the
        // focus target being another button: Save must answer, and "other" must not appear in the
        // output.
        QTest::keyClick(child<QPushButton>(window, "other"), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(run.waitForOutput("saved 2\n"));
        window->close();
        QVERIFY(run.finish());
        QCOMPARE(QString::fromStdString(run.output()), QStringLiteral("saved 1\nsaved 2\n"));
    }

    // Kinds, geometry and fonts of the built widgets; table headers and widths; events of lists, check
    // boxes, combo boxes and tables reach their handlers with their values.
    void kindsGeometryAndSelectionEvents() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Kinds", 500, 400)
f.AddLabel("lbl", 10, 10, {"Text": "Big", "FontSize": 20, "FontBold": True})
f.AddListBox("list", 10, 40, {"Items": ["a", 2, 2.5], "OnChange": Show, "OnSelect": Show})
f.AddTable("grid", 200, 40, {"Data": [["Name", "Age", "City"], ["Ann", 30, "Oslo"]], "HasColumnWidths": [120, "x", 80], "OnSelect": Show})
f.AddCheckBox("agree", 10, 200, {"Text": "Agree", "OnChange": Show})
f.AddComboBox("size", 10, 240, {"Items": ["S", "M"], "OnChange": Show})
f.AddDatePicker("when", 10, 280, {"Value": "2024-05-17", "OnClick": Dated})
Function Show(s, e)
  Print e.Event + " " + e.Control + " " + e.Value
End Function
Function Dated(s, e)
  Print e.Event + " " + e.Control + " " + e.Value.Year + " " + s.when.Month
End Function
f.Show()
)");
        FormMainWindow* window = run.window("Kinds");
        QVERIFY(window);
        auto* label = child<QLabel>(window, "lbl");
        QVERIFY(label);
        // Only the position and font are given, so the size is the label's default of 200 by 22;
        // the larger font does not stretch it.
        QCOMPARE(label->geometry(), QRect(10, 10, 200, 22));
        QCOMPARE(label->font().pixelSize(), 20);
        QVERIFY(label->font().bold());
        auto* list = child<QTableView>(window, "list");
        // The items are a text, a whole number and a fraction; all three become rows, and the
        // numbers are shown as text.
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->model()->index(2, 0).data().toString(), QStringLiteral("2.5"));
        auto* grid = child<QTableView>(window, "grid");
        // The first of the two Data rows becomes the header, which leaves one row in the model.
        // Row numbers in events therefore count from the first row below the header.
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Age"));
        QCOMPARE(grid->model()->rowCount(), 1);
        // The widths given are 120, "x" and 80. The entry that is no number is dropped without
        // keeping its place, so 80 moves up to the second column and the third, left without an
        // entry, gets the computed default.
        QCOMPARE(grid->columnWidth(0), 120);
        QCOMPARE(grid->columnWidth(1), 80);
        QCOMPARE(grid->columnWidth(2), 96); // max(300 / 3 - 4, 60)
        // One selection raises both events, Change before Select, each with the row's index
        // counted from 0.
        list->selectRow(1);
        QVERIFY(run.waitForOutput("Change list 1\nSelect list 1\n"));
        grid->selectRow(0);
        QVERIFY(run.waitForOutput("Select grid 0\n"));
        child<QCheckBox>(window, "agree")->click();
        QVERIFY(run.waitForOutput("Change agree True\n"));
        auto* combo = child<QComboBox>(window, "size");
        combo->setCurrentIndex(1);
        // QComboBox sends activated only when a user picks an entry, not when code sets the index.
        // The test sends it by hand so that the two steps together stand for a user's choice.
        emit combo->activated(1);
        QVERIFY(run.waitForOutput("Change size M\n"));
        click(child<QWidget>(window, "when"));
        // e.Value arrives as a date with parts that can be read, not as the designed text, and the
        // same date is reachable through the sender as s.when.
        QVERIFY(run.waitForOutput("Click when 2024 5\n"));
        window->close();
        QVERIFY(run.finish());
    }

    // Named text styles: the built-in ones and the project's from the run's style text. A label takes the
    // style's font, colour and transform; a text field the font only; a tab control the size only; a
    // name no style bears gives the defaults, whatever "FontSize" says.
    void namedStyles() {
        const std::string styles = R"({"version": 1, "styles": {
            "Loud": {"fontSize": 15, "foregroundColor": "#FF0000", "textTransform": "uppercase", "fontUnderline": true},
            "Caption": {"fontWeight": "Bold"}}})";
        // The style text goes in as a run setting beside the program. It defines "Loud" and a
        // "Caption" that clashes with a built-in name, but no "Heading", so whatever "Heading"
        // gives below comes from the built-in styles.
        ProgramRun run(R"(
Var f As Object = Form.Window("Styles", 500, 400)
f.AddLabel("head", 10, 10, {"Text": "Title", "Style": "Heading"})
f.AddLabel("loud", 10, 40, {"Text": "hello there", "Style": "Loud"})
f.AddLabel("none", 10, 70, {"Text": "plain", "Style": "Nope", "FontSize": 30, "FontBold": True})
f.AddLabel("sized", 10, 100, {"Text": "plain", "FontSize": 30})
f.AddTextField("field", 10, 130, {"Text": "typed text", "Style": "Loud"})
f.AddLabel("caption", 10, 160, {"Text": "note", "Style": "Caption"})
Var tabs As Object = f.AddTabControl("tabs", 10, 200, {"Tabs": ["One"], "Style": "Heading", "FontSize": 9})
f.Show()
)",
                       {{RunSetting::formStyles, styles}});
        FormMainWindow* window = run.window("Styles");
        QVERIFY(window);
        auto* head = child<QLabel>(window, "head");
        QCOMPARE(head->font().pixelSize(), 24);
        QVERIFY(head->font().bold());
        auto* loud = child<QLabel>(window, "loud");
        // The transform changes the text the label shows. The field further down has the same
        // style and keeps its text as typed, since there the text is the value the program reads
        // back.
        QCOMPARE(loud->text(), QStringLiteral("HELLO THERE"));
        QCOMPARE(loud->font().pixelSize(), 15);
        QVERIFY(!loud->font().bold());
        QVERIFY(loud->font().underline());
        QCOMPARE(loud->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        auto* none = child<QLabel>(window, "none");
        // The unknown style name also switches off FontSize 30 and FontBold, leaving 13 pixels and
        // no bold. The "sized" label below has the same FontSize without a style and does get 30,
        // so it is the style name that makes the difference.
        QCOMPARE(none->font().pixelSize(), 13);
        QVERIFY(!none->font().bold());
        QCOMPARE(child<QLabel>(window, "sized")->font().pixelSize(), 30);
        auto* field = child<QLineEdit>(window, "field");
        QCOMPARE(field->text(), QStringLiteral("typed text"));
        // Of "Loud" the field takes the size of 15, but not the underline.
        QCOMPARE(field->font().pixelSize(), 15);
        QVERIFY(!field->font().underline());
        // The built-in "Caption" alone counts, whatever the project's style of that name says: 11 points
        // italic grey, not bold.
        auto* caption = child<QLabel>(window, "caption");
        QCOMPARE(caption->font().pixelSize(), 11);
        QVERIFY(caption->font().italic());
        QVERIFY(!caption->font().bold());
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(0x66, 0x66, 0x66));
        // Both a style and a FontSize are given: the 24 of "Heading" wins over the 9.
        QCOMPARE(child<QTabWidget>(window, "tabs")->tabBar()->font().pixelSize(), 24);
        window->close();
        QVERIFY(run.finish());
    }

    // Without style text (the runtime window) the built-in styles still resolve.
    void builtInStylesWithoutStyleText() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Plain styles", 300, 200)
f.AddLabel("head", 10, 10, {"Text": "Title", "Style": "Subheading"})
f.Show()
)");
        FormMainWindow* window = run.window("Plain styles");
        QVERIFY(window);
        // No run setting is passed here, so 18 pixels and bold can only come from the built-in
        // "Subheading".
        QCOMPARE(child<QLabel>(window, "head")->font().pixelSize(), 18);
        QVERIFY(child<QLabel>(window, "head")->font().bold());
        window->close();
        QVERIFY(run.finish());
    }

    // Tabs: children on their pages at page coordinates; a page switch posts Change with the tab's index
    // and title; a tab-page button honours NoAction.
    void tabControl() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Tabs", 400, 300)
Var tabs As Object = f.AddTabControl("tabs", 10, 10, {"Tabs": ["One", "Two"], "OnChange": Changed})
tabs.AddLabel("first", 10, 10, {"Text": "On one"})
tabs.AddButton("stay", 10, 40, {"Tab": 1, "Text": "Stay", "ButtonAction": "NoAction"})
Function Changed(s, e)
  Print e.Event + " " + e.TabIndex + " " + e.TabName + " " + e.Value
End Function
f.Show()
)");
        FormMainWindow* window = run.window("Tabs");
        QVERIFY(window);
        auto* tabs = child<QTabWidget>(window, "tabs");
        QVERIFY(tabs);
        // The label names no "Tab" and so lands on the first page. Its position counts from the
        // page's corner: it stays 10, 10 although the tab control itself is placed at 10, 10 in
        // the window.
        QCOMPARE(child<QLabel>(window, "first")->parentWidget(), tabs->widget(0));
        QCOMPARE(child<QLabel>(window, "first")->pos(), QPoint(10, 10));
        // Besides raising Change, this brings the second page to the front, where the button
        // clicked next is placed.
        tabs->setCurrentIndex(1);
        QVERIFY(run.waitForOutput("Change 1 Two 1\n"));
        click(child<QPushButton>(window, "stay"));
        // A close caused by the click would come a little later, so the window gets time to vanish
        // before it is checked as still visible.
        QTest::qWait(50);
        QVERIFY(window->isVisible());
        window->close();
        QVERIFY(run.finish());
    }

    // Toolbar items and context-menu items reach their handlers.
    void toolbarAndContextMenu() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Bars", 400, 200)
f.AddToolbar("tools", {"Items": [{"Name": "save", "Label": "Save", "Icon": "arrow.down.to.line", "OnClick": Saved}, "FlexibleSpace", {"Name": "find", "Type": "Search", "OnChange": Found}]})
f.AddTextArea("notes", 10, 10, {"ContextMenu": [{"Text": "Clear", "Shortcut": "k", "OnClick": Cleared}, "separator"]})
Function Saved(s, e)
  Print "saved " + e.Value + " " + s.Type
End Function
Function Found(s, e)
  Print "find " + e.Value
End Function
Function Cleared(s, e)
  Print "menu " + e.Value + " " + e.Control
End Function
f.Show()
)");
        FormMainWindow* window = run.window("Bars");
        QVERIFY(window);
        // Toolbars and their items carry the prefix "tolvarine." in their object names, so the
        // program's name "tools" alone would not find them.
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("tolvarine.tools"));
        QVERIFY(toolbar);
        QVERIFY(!toolbar->isMovable());
        auto* save = toolbar->findChild<QAction*>(QStringLiteral("tolvarine.save"));
        QVERIFY(save);
        save->trigger();
        // A toolbar item's event carries its label "Save" as the value, while its name "save"
        // serves for the lookup; the sender reports its type as "ToolbarItem".
        QVERIFY(run.waitForOutput("saved Save ToolbarItem\n"));
        auto* search = toolbar->findChild<QLineEdit*>(QStringLiteral("tolvarine.find"));
        QVERIFY(search);
        // The item has no "Placeholder" entry, so the search field shows the default hint.
        QCOMPARE(search->placeholderText(), QStringLiteral("Search..."));
        // The letters arrive one by one and may raise a Change for "a" first; the wait is for the
        // line with both.
        QTest::keyClicks(search, "ab");
        QVERIFY(run.waitForOutput("find ab\n"));
        // The menu bears the same object name as the text area it belongs to; the widget type in
        // the search tells them apart.
        auto* menu = window->findChild<QMenu*>(QStringLiteral("notes"));
        QVERIFY(menu);
        // The separator counts as an action too, hence two for one usable item.
        QCOMPARE(menu->actions().size(), 2);
        // A shortcut given as the bare letter "k" is taken together with Ctrl.
        QCOMPARE(menu->actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
        menu->actions()[0]->trigger();
        QVERIFY(run.waitForOutput("menu Clear notes\n"));
        window->close();
        QVERIFY(run.finish());
    }

    // The entries the designer's inspector writes reach the widgets: a shape's shadow and gradient, toolbar
    // items with a search hint, a text field's hint, a scale below zero.
    void designedEntries() {
        // The toolbar is added here with a position before its options, where the test above
        // passes the options directly; both forms are accepted. The item types are in lower case
        // here, and "search" still has to make a search field as "Search" does.
        ProgramRun run(R"(
Var f As Object = Form.Window("Inspected", 360, 240)
f.AddToolbar("tb", 0, 0, {"Items": [{"Name": "new", "Label": "New", "Icon": "doc", "Type": "button"}, "Separator", {"Name": "find", "Label": "", "Icon": "", "Type": "search", "Placeholder": "Find"}, "FlexibleSpace"]})
)"
                       // A plain literal: moc takes a "#" in a raw string for the start of a directive.
                       "f.AddRectangle(\"r\", 20, 60, {\"Shadow\": {\"Blur\": 6, \"OffsetX\": -2, \"OffsetY\": 3.5, "
                       "\"Color\": Color.FromHex(\"#11223344\")}, \"Gradient\": {\"From\": Color.FromHex(\"#4488FF\"), "
                       "\"Direction\": \"Horizontal\"}})\n"
                       R"(
f.AddTextField("name", 160, 60, {"Placeholder": "Your name"})
f.AddSlider("level", 160, 100, {"Max": -2, "Value": -5, "Min": -20.5})
f.Show()
)");
        FormMainWindow* window = run.window("Inspected");
        QVERIFY(window);
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("tolvarine.tb"));
        QVERIFY(toolbar);
        QVERIFY(toolbar->findChild<QAction*>(QStringLiteral("tolvarine.new")));
        auto* search = toolbar->findChild<QLineEdit*>(QStringLiteral("tolvarine.find"));
        QVERIFY(search);
        QCOMPARE(search->placeholderText(), QStringLiteral("Find"));
        auto* shape = child<FormShapeView>(window, "r");
        QVERIFY(shape);
        QCOMPARE(shape->shadowBlur, 6.0);
        QCOMPARE(shape->shadowOffsetX, -2.0);
        QCOMPARE(shape->shadowOffsetY, 3.5);
        QVERIFY(shape->shadowColor);
        // The program's colour text puts alpha last, so "#11223344" has alpha 0x44. QColor reads
        // eight digits with alpha first and would give 0x11, so such a text cannot be handed to it
        // unchanged.
        QCOMPARE(shape->shadowColor->alpha(), 0x44);
        // The gradient has a "From" and no "To"; the start colour must reach the shape all the
        // same.
        QVERIFY(shape->gradientFrom);
        QCOMPARE(shape->gradientFrom->name(), QStringLiteral("#4488ff"));
        QCOMPARE(shape->gradientDirection, QStringLiteral("Horizontal"));
        auto* name = child<QLineEdit>(window, "name");
        QVERIFY(name);
        QCOMPARE(name->placeholderText(), QStringLiteral("Your name"));
        auto* level = child<FormDoubleSlider>(window, "level");
        QVERIFY(level);
        // The options come as Max -2, Value -5, Min -20.5, so the value is named before its lower
        // bound. It lies inside the range and must come out as exactly -5, whatever the order.
        QCOMPARE(level->doubleValue(), -5.0);
        window->close();
        QVERIFY(run.finish());
    }

    // Pinned controls follow the edges they are pinned to; unpinned ones stay.
    void pinsOnResize() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Pins", 400, 300)
f.AddButton("corner", 300, 250, {"Width": 80, "Height": 22, "Pin": "BottomRight"})
f.AddTextArea("all", 10, 10, {"Width": 100, "Height": 50, "Pin": "All"})
f.AddLabel("stay", 10, 100)
f.AddButton("wide", 10, 150, {"Width": 100, "Pin": "top left right"})
f.Show()
)");
        FormMainWindow* window = run.window("Pins");
        QVERIFY(window);
        // The window grows by 100 in width and 50 in height. A control pinned at the bottom right
        // moves by that much, 300, 250 to 400, 300, and keeps its size; one pinned on all sides
        // keeps its place and grows from 100 by 50 to 200 by 100.
        window->resize(500, 350);
        // The controls may follow the resize only after some events, so the first check retries.
        // Those after it compare at once and rely on the controls having been moved together.
        QTRY_COMPARE_WITH_TIMEOUT(child<QWidget>(window, "corner")->geometry(), QRect(400, 300, 80, 22), 60000);
        QCOMPARE(child<QWidget>(window, "all")->geometry(), QRect(10, 10, 200, 100));
        QCOMPARE(child<QWidget>(window, "stay")->geometry(), QRect(10, 100, 200, 22));
        // Pinned at the top, left and right but not the bottom: the width follows, the height
        // stays at the default 32. The pins may be written as separate words in lower case.
        QCOMPARE(child<QWidget>(window, "wide")->geometry(), QRect(10, 150, 200, 32));
        window->resize(50, 50);
        // The window is now 350 narrower than designed, which would make the width 100 - 350 =
        // -250; the size stops at 1 by 1 instead of going below zero.
        QTRY_COMPARE_WITH_TIMEOUT(child<QWidget>(window, "all")->geometry(), QRect(10, 10, 1, 1), 60000);
        window->resize(400, 300);
        // Back at the designed size the control stands exactly where it was designed, so the
        // shrinking in between leaves no trace in its position.
        QTRY_COMPARE_WITH_TIMEOUT(child<QWidget>(window, "corner")->geometry(), QRect(300, 250, 80, 22), 60000);
        window->close();
        QVERIFY(run.finish());
    }

    // Shapes: fill, border inside the frame, a dashed line with gaps, lines drawn whole.
    void shapePixels() {
        ProgramRun run(R"(
Var f As Object = Form.Window("Shapes", 300, 200)
f.BackgroundColor = Color.White
f.AddRectangle("box", 10, 10, {"Width": 60, "Height": 40, "FillColor": Color.Red, "BorderColor": Color.Blue, "BorderWidth": 4})
f.AddLine("flat", 10, 100, {"ToX": 210, "Color": Color.Black, "LineWidth": 6})
f.AddLine("dash", 10, 150, {"ToX": 210, "Color": Color.Black, "LineWidth": 2, "Style": "Dashed"})
f.AddCircle("dot", 100, 10, {"Radius": 20, "FillColor": Color.Green, "Gradient": {"From": Color.Red}})
f.Show()
)");
        FormMainWindow* window = run.window("Shapes");
        QVERIFY(window);
        QTest::qWait(50);
        // Taken from the central widget and not from the window, so that pixel positions are the
        // program's own coordinates.
        QImage image = window->centralWidget()->grab().toImage();
        // The tolerance of 40 per channel allows for smoothed edges but still separates the
        // colours compared here.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
                   std::abs(a.blue() - b.blue()) < 40;
        };
        // The box spans 10 to 70 across and 10 to 50 down, so this is its middle. A border of 4
        // drawn inside covers x from 10 to 13; drawn centred on the edge it would reach out to 8
        // and colour the pixel at 9, which must be white.
        QVERIFY(near(image.pixelColor(40, 30), Qt::red));
        QVERIFY(near(image.pixelColor(11, 30), Qt::blue)); // the whole border lies inside the frame
        QVERIFY(near(image.pixelColor(9, 30), Qt::white));
        // The circle's position is the corner of its frame: 100, 10 with radius 20 puts the centre
        // at 120, 30.
        QVERIFY(near(image.pixelColor(120, 30), QColor(0, 128, 0))); // a gradient needs both colours
        // A 6-pixel line is drawn whole: 3 pixels above and below its y.
        QVERIFY(near(image.pixelColor(100, 98), Qt::black));
        QVERIFY(near(image.pixelColor(100, 102), Qt::black));
        QVERIFY(near(image.pixelColor(100, 104), Qt::white));
        // Dashes of 8 on and 4 off, in pixels whatever the width.
        int on = 0, off = 0;
        // The line is 200 pixels long. With periods of 12 that is 16 whole ones and 8 pixels more,
        // so about 16 * 8 + 8 = 136 on and 64 off. The bounds leave room for smoothed dash ends,
        // while a solid line would count 200 on.
        for (int x = 10; x < 210; ++x)
            (near(image.pixelColor(x, 150), Qt::black) ? on : off)++;
        QVERIFY2(on > 120 && on < 150 && off > 50,
                 qPrintable(QStringLiteral("%1 on %2 off").arg(on).arg(off)));
        window->close();
        QVERIFY(run.finish());
    }

    // Each dialog is a modal widget; its answer comes back to the program.
    void dialogs() {
        ProgramRun run(R"(
Print Form.MsgBox("Save?", "Editor", 3)
Print Form.InputBox("Name:", "Who", "Ann")
Print Form.Confirm("Sure?")
Print Form.Ask("Pick", ["Red", "Green", "Blue"], "Colours")
Print Form.Alert("Done")
)");
        // Dialogs run nested event loops: the answers are given from a timer, in order, one per dialog.
        struct Answer {
            // An empty typed text means that the dialog's field, if it has one, is left alone.
            QString button, typed;
        };
        // One entry per dialog in the order the program opens them, so a dialog added to the
        // program needs its answer at the same place here.
        QList<Answer> answers{{"No", {}}, {"OK", "Bob"}, {"Cancel", {}}, {"Green", {}}, {"OK", {}}};
        QWidget* answered = nullptr;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The timer can fire again while the dialog just answered is still the active one.
            // Remembering it keeps the next dialog's answer from being spent on it.
            if (!modal || modal == answered || answers.isEmpty()) return;
            Answer answer = answers.takeFirst();
            answered = modal;
            if (!answer.typed.isEmpty())
                if (auto* field = modal->findChild<QLineEdit*>()) field->setText(answer.typed);
            // The button is found by its exact text; the options of Ask are buttons as well. If
            // none matches, the dialog stays open and is not tried again, and the run does not
            // finish.
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->text() == answer.button) b->click();
        });
        clicker.start(20);
        QVERIFY(run.finish());
        // The lines follow the dialogs: No gives 7, the typed text replaces the suggested "Ann",
        // Cancel makes Confirm false, Ask returns the option's text, and Alert has no result and
        // prints Nil.
        QCOMPARE(QString::fromStdString(run.output()),
                 QString::fromStdString(std::string("7\nBob\nFalse\nGreen\nNil\n")));
    }

    // Stop ends a run that waits in Show, in a handler or in a dialog within 100 ms, and closes its windows.
    void stopEndsAWaitingRun_data() {
        // Each row keeps the program busy in a different way. All end with a Print after Show, so
        // empty output proves that stopping did not merely let Show return and the program carry
        // on.
        QTest::addColumn<QString>("program");
        QTest::addRow("Show") << "Var f As Object = Form.Window(\"W\", 100, 100)\nf.Show()\nPrint \"after\"";
        QTest::addRow("dialog") << "Var f As Object = Form.Window(\"W\", 100, 100)\nFunction L(s, e)\n  "
                                   "Form.Alert(\"x\")\nEnd Function\n"
                                   "f.OnLoad = L\nf.Show()\nPrint \"after\"";
        // This handler loops without ever waiting, so the stop has to reach code that is running
        // and not only a wait.
        QTest::addRow("handler")
            << "Var f As Object = Form.Window(\"W\", 100, 100)\nFunction L(s, e)\n  While True\n  End While\n"
               "End Function\nf.OnLoad = L\nf.Show()\nPrint \"after\"";
        // The loop runs as background work while the window stays open. D is to follow Spin, which
        // never ends, so "never" must not be printed either.
        QTest::addRow("background work")
            << "Var f As Object = Form.Window(\"W\", 100, 100)\nFunction Spin()\n  While True\n  End While\n"
               "End Function\nFunction D(s, e)\n  Print \"never\"\nEnd Function\nFunction L(s, e)\n"
               "  f.RunInBackground(Spin, D)\nEnd Function\nf.OnLoad = L\nf.Show()\nPrint \"after\"";
    }
    void stopEndsAWaitingRun() {
        QFETCH(QString, program);
        ProgramRun run(program.toStdString());
        // From a timer, set before anything waits: a dialog's nested event loop may be running by then.
        std::chrono::steady_clock::time_point start;
        bool shown = false;
        // The delay lets the program open its window and reach the state of its row. The clock
        // starts right at the stop, so neither the delay nor the start of the program counts in
        // the time measured below.
        QTimer::singleShot(300, [&] {
            shown = run.window(QStringLiteral("W"), 0) != nullptr;
            start = std::chrono::steady_clock::now();
            run.stop();
        });
        QVERIFY(run.finish(3000));
        QVERIFY(shown);
        auto took = std::chrono::steady_clock::now() - start;
        // Show and the dialogs look at the stop flag every 20 ms; the bound leaves room for a busy machine.
        QVERIFY2(took < std::chrono::milliseconds(500), "stopped late");
        // Compared as numbers so that a failure prints both values.
        QCOMPARE(int(run.outcome.status), int(RunOutcome::Status::stopped));
        QCOMPARE(QString::fromStdString(run.output()), QString::fromStdString(std::string()));
        // The windows and a dialog may go a little after the run has ended, so both checks retry
        // while events are handled.
        QTRY_COMPARE_WITH_TIMEOUT(tolvarine::testing::formWindowCount(), 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 60000);
    }

    // Every close path lets the window's widgets go.
    void showAndCloseCyclesLeaveNoWindow() {
        ProgramRun run(R"(
Var n As Integer = 0
Function L(s, e)
  n = n + 1
  e.Window.Close()
End Function
For i = 1 To 200
  Var f As Object = Form.Window("Cycle", 200, 100)
  f.AddButton("b", 10, 10)
  f.AddTable("t", 10, 40, {"Data": [["a"], ["b"]]})
  f.OnLoad = L
  f.Show()
Next
Print n
)");
        // No user is needed: each window closes itself from its load handler. The longer limit is
        // for the 200 rounds of building and closing.
        QVERIFY(run.finish(15000));
        // 200 means that each window's load handler ran exactly once; the count of windows after
        // it checks that their widgets were let go too.
        QCOMPARE(QString::fromStdString(run.output()), QString::fromStdString(std::string("200\n")));
        QTRY_COMPARE_WITH_TIMEOUT(tolvarine::testing::formWindowCount(), 0, 60000);
    }

    // Designed Enabled and Visible entries hold at the start for every kind; GetControl in a handler
    // reads them without a warning.
    void designedStateWithoutWarning() {
        std::ostringstream captured;
        std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
        {
            ProgramRun run(R"(
Var f As Object = Form.Window("Designed", 300, 200)
f.AddButton("b", 10, 10, {"Enabled": False})
f.AddLabel("l", 10, 50, {"Visible": False})
f.AddSlider("s", 10, 80, {"Enabled": False, "Visible": False})
Function L(s, e)
  Print f.GetControl("b").Enabled + " " + f.GetControl("l").Visible + " " + f.GetControl("s").Enabled
  f.Close()
End Function
f.OnLoad = L
f.Show()
)");
            QVERIFY(run.finish());
            // Nothing changes the controls before the handler reads them, so the three False
            // values are the designed ones.
            QCOMPARE(QString::fromStdString(run.output()),
                     QString::fromStdString(std::string("False False False\n")));
        }
        std::cerr.rdbuf(saved);
        // The run was destroyed at the end of the block above, so the capture covers its whole
        // life. Any text on std::cerr, not only a warning about GetControl, fails the test.
        QCOMPARE(captured.str(), std::string());
    }

    // Screenshots of typical windows for a person to look at: set TOLVARINE_SCREENSHOTS to a folder and
    // run under Xvfb with QT_QPA_PLATFORM=xcb.
    void screenshots_data() {
        // The title is used to find the window; an empty one marks a program that shows only a
        // dialog. The row's name becomes part of the picture's file name.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("program");
        QTest::addRow("data-entry") << "Entry"
                                    << R"(
Var f As Object = Form.Window("Entry", 380, 300)
f.AddLabel("h", 20, 16, {"Text": "New member", "FontSize": 18, "FontBold": True})
f.AddLabel("l1", 20, 60, {"Text": "Name", "Width": 90})
f.AddTextField("name", 110, 56, {"Text": "Ann Berg", "Width": 240})
f.AddLabel("l2", 20, 100, {"Text": "Password", "Width": 90})
f.AddTextField("pw", 110, 96, {"Text": "secret", "Password": True, "Width": 240})
f.AddLabel("l3", 20, 140, {"Text": "Notes", "Width": 90})
f.AddTextArea("notes", 110, 136, {"Text": "Joined in spring.", "Width": 240, "Height": 70})
f.AddCheckBox("news", 110, 216, {"Text": "Send the newsletter", "Checked": True, "Width": 240})
f.AddButton("cancel", 150, 252, {"Text": "Cancel"})
f.AddButton("save", 260, 252, {"Text": "Save", "ButtonStyle": "Primary", "Width": 90})
f.Show()
)";
        QTest::addRow("list-table-date") << "Lists"
                                         << R"(
Var f As Object = Form.Window("Lists", 560, 320)
f.AddListBox("list", 20, 20, {"Items": ["Apples", "Pears", "Plums", "Cherries"], "Width": 160, "Height": 120})
f.AddComboBox("size", 20, 160, {"Items": ["Small", "Medium", "Large"], "Width": 160})
f.AddDatePicker("when", 20, 210, {"Value": "2024-05-17", "Width": 160})
f.AddSlider("level", 20, 260, {"Value": 70, "Width": 160})
f.AddTable("grid", 200, 20, {"Data": [["Name", "Age", "City"], ["Ann", 31, "Oslo"], ["Bo", 45, "Lund"], ["Cy", 27, "Turku"]], "Width": 330, "Height": 150})
f.AddProgressBar("p", 200, 190, {"Value": 40, "Width": 330})
f.AddGroupBox("g", 200, 220, {"Text": "Options", "Width": 330, "Height": 80})
f.AddRadioButton("r1", 215, 250, {"Text": "Fast", "Selected": True, "Width": 100})
f.AddRadioButton("r2", 325, 250, {"Text": "Careful", "Width": 100})
f.Show()
)";
        QTest::addRow("tabs") << "Tabs"
                              << R"(
Var f As Object = Form.Window("Tabs", 420, 300)
Var t As Object = f.AddTabControl("tabs", 10, 10, {"Tabs": ["General", "Advanced", "About"], "Width": 400, "Height": 280})
t.AddLabel("a", 16, 16, {"Text": "Display name"})
t.AddTextField("b", 16, 42, {"Text": "Tolvarine user", "Width": 300})
t.AddCheckBox("c", 16, 84, {"Text": "Start with the system", "Width": 300})
t.AddButton("d", 16, 120, {"Text": "Apply"})
t.AddLabel("e", 16, 16, {"Text": "Advanced settings", "Tab": 1})
f.Show()
)";
        QTest::addRow("shapes") << "Shapes"
                                << R"(
Var f As Object = Form.Window("Shapes", 420, 260)
f.BackgroundColor = Color.White
f.AddRectangle("r", 20, 20, {"Width": 160, "Height": 90, "CornerRadius": 12, "Gradient": {"From": Color.Navy, "To": Color.Teal, "Direction": "Diagonal"}, "Shadow": {"Blur": 8, "OffsetX": 3, "OffsetY": 5}})
f.AddCircle("c", 220, 20, {"Radius": 45, "FillColor": Color.Coral, "BorderColor": Color.Brown, "BorderWidth": 4})
f.AddRectangle("g", 330, 20, {"Width": 70, "Height": 90, "Gradient": {"From": Color.Yellow, "To": Color.Orange, "Direction": "Radial"}})
f.AddLine("l1", 20, 150, {"ToX": 400, "Color": Color.Black, "LineWidth": 4})
f.AddLine("l2", 20, 180, {"ToX": 400, "Color": Color.Blue, "LineWidth": 2, "Style": "Dashed"})
f.AddLine("l3", 20, 210, {"ToX": 400, "ToY": 240, "Color": Color.Red, "LineWidth": 3, "Style": "Dotted"})
f.Show()
)";
        QTest::addRow("toolbar") << "Toolbar"
                                 << R"(
Var f As Object = Form.Window("Toolbar", 480, 200)
f.AddToolbar("main", {"Items": [{"Name": "new", "Label": "New", "Icon": "doc.fill"}, {"Name": "open", "Label": "Open", "Icon": "folder"}, {"Name": "save", "Label": "Save", "Icon": "arrow.down.to.line"}, "Separator", {"Name": "run", "Label": "Run", "Icon": "play.fill"}, "FlexibleSpace", {"Name": "find", "Type": "Search"}]})
f.AddTextArea("text", 10, 10, {"Text": "Print 6 * 7", "Width": 460, "Height": 150})
f.Show()
)";
        QTest::addRow("styles") << "Styles"
                                << R"(
Var f As Object = Form.Window("Styles", 380, 240)
f.AddLabel("h", 20, 14, {"Text": "Heading text", "Style": "Heading", "Width": 340, "Height": 32})
f.AddLabel("s", 20, 54, {"Text": "Subheading text", "Style": "Subheading", "Width": 340, "Height": 26})
f.AddLabel("b", 20, 90, {"Text": "Body text in thirteen pixels", "Style": "Body", "Width": 340})
f.AddLabel("c", 20, 118, {"Text": "Caption text, grey and italic", "Style": "Caption", "Width": 340})
f.AddLabel("n", 20, 144, {"Text": "Footnote text", "Style": "Footnote", "Width": 340})
f.AddTextField("t", 20, 172, {"Text": "A field in the caption font", "Style": "Caption", "Width": 340})
f.Show()
)";
        QTest::addRow("dialog")
            << ""
            << "Print Form.MsgBox(\"Save the changes to Untitled.code?\", \"Unsaved changes\", 3)";
    }
    void screenshots() {
        QFETCH(QString, title);
        QFETCH(QString, program);
        // Without a folder every row is skipped before a program is started, so an ordinary test
        // run writes no pictures.
        const QString folder = qEnvironmentVariable("TOLVARINE_SCREENSHOTS");
        if (folder.isEmpty()) QSKIP("TOLVARINE_SCREENSHOTS names no folder");
        const QString file = folder + "/form-" + QString::fromLatin1(QTest::currentDataTag()) + ".png";
        ProgramRun run(program.toStdString());
        bool saved = false;
        if (title.isEmpty()) {
            // A dialog runs its own event loop: it is taken and answered from a timer.
            QTimer grabber;
            // The timer keeps firing until a dialog is up, then takes one picture. The dialog is
            // rejected even if saving failed, so the program still ends and the failure shows in
            // the check of saved below.
            QObject::connect(&grabber, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || saved) return;
                saved = modal->grab().save(file);
                static_cast<QDialog*>(modal)->reject();
            });
            grabber.start(300);
            // Finished inside this branch because the timer that answers the dialog lives only as
            // long as the branch.
            QVERIFY(run.finish());
        } else {
            QWidget* shown = run.window(title);
            QVERIFY(shown);
            // Gives the window time to be laid out and painted before the picture is taken.
            QTest::qWait(300);
            saved = shown->grab().save(file);
            shown->close();
        }
        QVERIFY(saved);
        QVERIFY(run.finish());
    }

    // Needs no program, as the flags are worked out from plain arguments alone.
    void windowFlags() {
        // "Dialog" overrides what is asked for: it gets a fixed size and no minimise button,
        // although the arguments before the last are all true.
        FormWindowFlags dialog = formWindowFlags("Dialog", true, true, true, true, false);
        QVERIFY(!dialog.resizable);
        QVERIFY(dialog.flags.testFlag(Qt::Dialog));
        QVERIFY(!dialog.flags.testFlag(Qt::WindowMinimizeButtonHint));
        FormWindowFlags utility = formWindowFlags("Utility", true, true, true, true, true);
        QVERIFY(utility.flags.testFlag(Qt::Tool));
        QVERIFY(utility.flags.testFlag(Qt::WindowStaysOnTopHint));
        // The kind is matched with its case: "dialog" is not "Dialog", so the window stays
        // resizable.
        FormWindowFlags lower = formWindowFlags("dialog", true, false, false, true, false);
        QVERIFY(lower.resizable);
        QVERIFY(!lower.flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!lower.flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(formWindowFlags("FullScreen", false, false, false, false, false).fullScreen);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the code moc makes for a Q_OBJECT class declared in a source file.
QTEST_MAIN(FormRuntimeTest)
#include "FormRuntimeTest.moc"
