// The form designer as real widgets, offscreen, on a designer state kept in memory: the toolbar, the
// palette, selecting, moving with guides, resizing, tab pages, badges, keys, the chrome of each window
// kind and the grid, with the code checked after each write.

#include "ide/designer/ControlPalette.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "forms/model/FormCodeWriter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>

using namespace tolvarine;

namespace {

// Drives the designer with synthetic mouse and key events and compares three things: the widgets,
// the form model and the code text held in the state. An event changes the model at once, while
// the code is written by a queued handler, so tests look at the model first, call settle and then
// look at the code. A write is followed by a read-back that replaces the form's controls, which is
// why controls are looked up by name again instead of being kept. Each test builds its own
// Designer, so nothing passes from one to the next.
const std::string kSource = "Var win As Object = Form.Window(\"Orders\", 400, 300)\n"
                            "win.AddButton(\"okButton\", 40, 40, {\"Text\": \"OK\"})\n"
                            "win.AddLabel(\"nameLabel\", 200, 40, {\"Text\": \"Name\"})\n"
                            "win.Show()\n";

// A designer on `source`, shown.
struct Designer {
    // Declared before the view so that it outlives it: the view writes a pending move into this
    // state while it is being destroyed.
    MemoryFormDesignState state;
    std::unique_ptr<FormEditorView> view;

    explicit Designer(const std::string& source = kSource) {
        state.content = source;
        state.tabContent = source;
        FormCodeWriter(state).reparseForms();
        // Whatever the first parse counted is dropped, so a test's count covers the designer's own
        // writes.
        state.applyCount = 0;
        view = std::make_unique<FormEditorView>(state);
        view->resize(1000, 700);
        view->show();
        // A window that never appears gives a warning here and the test goes on.
        if (!QTest::qWaitForWindowExposed(view.get())) qWarning("the designer was not shown");
    }
    DesignCanvas& canvas() { return view->canvas(); }
    // Looks in the form of the moment. A pointer taken before a read-back still refers to the
    // control of the earlier form.
    std::shared_ptr<FormControl> control(const char* name) { return state.form->control(name); }
    // The name must be in the form, as the pointer is dereferenced without a check. On a page that
    // is not shown the cell is null and so has no useful centre.
    QPointF centreOf(const char* name) { return canvas().cellRect(*control(name)).center(); }
    // Lets the writes queued by the events run.
    void settle() {
        // Several rounds, because a handler run in one round may post work that is due in the
        // next.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    bool codeHas(const std::string& text) const { return state.content.find(text) != std::string::npos; }

    // Sent directly instead of posted, so the canvas has handled the event on return and a test
    // can look at the model before any queued write runs.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, canvas().mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    // The released button is named as the cause but is no longer among those held.
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // A drag in steps of a few points, as a hand makes it.
    void drag(QPointF from, QPointF to, bool andRelease = true) {
        press(from);
        // The last step, 8 / 8, lands exactly on the target, so the release adds no travel of its
        // own. Without the release the drag stays open for a test to look at its guides or sizes,
        // and the test must then release it.
        for (int i = 1; i <= 8; ++i) moveTo(from + (to - from) * (i / 8.0));
        if (andRelease) release(to);
    }
    // Press and release are separate calls, so a test can hold a key down: a press, then repeats
    // with `autoRepeat` set, then the release.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
             QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&canvas(), &event);
    }
    // Qt offers a key that a widget ignores to its parents up to the window, so false means that
    // neither the canvas nor a parent took it.
    bool sendKey(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
        return event.isAccepted();
    }
};

// Wide bounds, so that a shaded or blended red still counts while greys and white do not.
bool isRedish(QColor c) {
    return c.red() > 180 && c.green() < 110 && c.blue() < 110;
}

} // namespace

// Qt Test runs the private slots one after another as separate tests. A failed QVERIFY or QCOMPARE
// returns from the slot it stands in, and the Designer on its stack is then destroyed as usual.
class FormEditorViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbarZoomAndSelectionButtons() {
        Designer d;
        QCOMPARE(d.view->zoomLabel().text(), QStringLiteral("100%"));
        QCOMPARE(d.view->findChild<QLabel*>(QStringLiteral("formTitle"))->text(), QStringLiteral("Orders"));
        for (const char* name : {"bringToFrontButton", "sendToBackButton", "deleteButton", "duplicateButton"})
            QVERIFY2(!d.view->toolButton(QLatin1String(name))->isEnabled(), name);
        QCOMPARE(d.view->toolButton(QStringLiteral("showGridButton"))->toolTip(), QStringLiteral("Show grid"));
        QCOMPARE(d.view->toolButton(QStringLiteral("deleteButton"))->toolTip(),
                 QStringLiteral("Delete selected element"));
        QToolButton* out = d.view->toolButton(QStringLiteral("zoomOutButton"));
        // From 100% two clicks reach 50%; the third shows that the lower limit holds.
        for (int i = 0; i < 3; ++i) QTest::mouseClick(out, Qt::LeftButton);
        QCOMPARE(d.view->zoomLabel().text(), QStringLiteral("50%"));
        // A 400 × 300 form at half size sits in the smallest stage.
        QCOMPARE(d.canvas().size(), QSize(500, 400));
        QToolButton* in = d.view->toolButton(QStringLiteral("zoomInButton"));
        // Six quarter steps lead from 50% to 200%, and the last two clicks change nothing.
        for (int i = 0; i < 8; ++i) QTest::mouseClick(in, Qt::LeftButton);
        QCOMPARE(d.view->zoomLabel().text(), QStringLiteral("200%"));
        // 400 × 2 + 80 = 880 and 300 × 2 + 108 = 708, now above the smallest stage.
        QCOMPARE(d.canvas().size(), QSize(880, 708));
        d.view->selectControl(d.control("okButton"));
        for (const char* name : {"bringToFrontButton", "sendToBackButton", "deleteButton", "duplicateButton"})
            QVERIFY2(d.view->toolButton(QLatin1String(name))->isEnabled(), name);
        // Zooming and selecting belong to the view and never reach the code.
        QCOMPARE(d.state.applyCount, 0);
    }

    void toolbarDividesItsGroups() {
        Designer d;
        QWidget* bar = d.view->findChild<QWidget*>(QStringLiteral("formDesignerToolbar"));
        QVERIFY(bar);
        // The groups as they stand left to right, each with the divider that ends it: the heading, the
        // grid toggles, the zoom, the stacking buttons, the events toggle, then Delete and Duplicate.
        QList<QWidget*> lines = bar->findChildren<QWidget*>(QStringLiteral("divider"));
        // findChildren returns the widgets in the order of the object tree, so they are sorted by
        // position before being matched with the gaps.
        std::sort(lines.begin(), lines.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        QCOMPARE(lines.size(), 5);
        const auto leftOf = [&](const char* name) { return d.view->toolButton(QLatin1String(name))->x(); };
        const auto rightOf = [&](const char* name) {
            return d.view->toolButton(QLatin1String(name))->geometry().right();
        };
        QLabel* heading = nullptr;
        // The heading is found by its text, unlike the title, which has an object name.
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("FORM DESIGNER")) heading = label;
        QVERIFY(heading);
        // Each row holds the right edge of the last widget before a divider and the left edge of
        // the first one after it. The divider must lie strictly between the two, touching neither.
        const int bounds[5][2] = {{heading->geometry().right(), d.view->findChild<QLabel*>(QStringLiteral("formTitle"))->x()},
                                  {rightOf("snapToGridButton"), leftOf("zoomOutButton")},
                                  {rightOf("zoomInButton"), leftOf("bringToFrontButton")},
                                  {rightOf("sendToBackButton"), leftOf("eventsModeButton")},
                                  {rightOf("eventsModeButton"), leftOf("deleteButton")}};
        // The picture is in device pixels and the geometry in widget points, so the points below
        // are multiplied by the ratio before a pixel is read.
        const QImage picture = bar->grab().toImage();
        const double scale = picture.devicePixelRatio();
        for (int i = 0; i < 5; ++i) {
            QWidget* line = lines[i];
            QVERIFY2(line->x() > bounds[i][0] && line->geometry().right() < bounds[i][1], qPrintable(QString::number(i)));
            QCOMPARE(line->size(), QSize(1, 16));
            // Seen apart from the bar's background beside it.
            const QPoint centre = line->geometry().center();
            const QColor on = picture.pixelColor(centre * scale), beside = picture.pixelColor((centre + QPoint(3, 0)) * scale);
            // Lightness runs from 0 to 255. A difference either way counts, so the check holds for
            // light and dark toolbars.
            QVERIFY2(std::abs(on.lightness() - beside.lightness()) >= 12, qPrintable(QString::number(i)));
        }
    }

    void paletteWritesTheNewControlAtOnce() {
        Designer d;
        std::size_t rows = 0;
        // The kinds are summed over the categories, so a kind dropped from the palette or listed
        // twice changes the total.
        for (const PaletteCategory& category : paletteCategories()) rows += category.kinds.size();
        QCOMPARE(rows, std::size_t(20));
        QCOMPARE(paletteCategories().size(), std::size_t(9));
        PaletteRow* row = d.view->controlPalette().row(FormControlType::Button);
        QVERIFY(row && row->isEnabled());
        QTest::mouseClick(row, Qt::LeftButton);
        // In the model at once, centred and selected; in the code once the click is handled.
        QCOMPARE(d.state.selected->name, std::string("button1"));
        // A new button is 100 × 32, so in a 400 × 300 window it is centred at (400 - 100) / 2 =
        // 150 and (300 - 32) / 2 = 134. The 134 also shows that the grid does not round the place
        // of a new control.
        QCOMPARE(d.state.selected->x, 150.0);
        QCOMPARE(d.state.selected->y, 134.0);
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"button1\", 150, 134"));
        // The selection now means the control read back from the code, which knows its source
        // line. It was carried over by name, as the object is a new one.
        QVERIFY(d.state.selected && d.state.selected->sourceLine);
        QCOMPARE(d.state.selected->name, std::string("button1"));
        // A second one lies on top, with the next name, and editing another control keeps both.
        QTest::mouseClick(row, Qt::LeftButton);
        d.settle();
        QCOMPARE(d.state.form->controls.back()->name, std::string("button2"));
        d.view->selectControl(d.control("okButton"));
        // okButton lies near the top left, clear of the two centred buttons, so the press cannot
        // pick one of them by mistake.
        d.drag(d.centreOf("okButton"), d.centreOf("okButton") + QPointF(0, 60));
        d.settle();
        QVERIFY(d.control("button1") && d.control("button2"));
    }

    // A control is added in code as a call on the window's variable. Here the window is created
    // and shown in one expression, so there is nothing to write such a call on and the palette
    // refuses.
    void paletteAndDuplicateNeedTheWindowsVariable() {
        Designer d("Form.Window(\"Loose\", 300, 200).Show()\n");
        PaletteRow* row = d.view->controlPalette().row(FormControlType::Label);
        QVERIFY(!row->isEnabled());
        QVERIFY(row->toolTip().contains(QStringLiteral("variable")));
        QTest::mouseClick(row, Qt::LeftButton);
        // Goes past the disabled row, so the refusal must also hold inside the view and not just
        // in the palette.
        d.view->addControlFromPalette(FormControlType::Label);
        d.settle();
        QVERIFY(d.state.form->controls.empty());
    }

    void pressSelectsAndASmallWobbleWritesNothing() {
        Designer d;
        const QPointF at = d.centreOf("nameLabel");
        d.press(at);
        QCOMPARE(d.state.selected, d.control("nameLabel"));
        // The press already notes where the control started, in case a drag follows; the release
        // clears it again.
        QVERIFY(d.control("nameLabel")->dragStartX.has_value());
        // One point each way is a distance of about 1.4, inside the dead zone of 2 points, so this
        // is still a click.
        d.moveTo(at + QPointF(1, 1));
        d.release(at + QPointF(1, 1));
        d.settle();
        QCOMPARE(d.state.applyCount, 0);
        QVERIFY(!d.state.selected->dragStartX.has_value());
        // A click on the empty window clears the selection; one on the margin does not.
        d.view->selectControl(d.control("okButton"));
        const QRectF window = d.canvas().frames().window;
        // A point 20 outside the window's corner lies on the margin of the canvas, where a press
        // leaves the selection alone.
        d.press(window.topLeft() - QPointF(20, 20));
        d.release(window.topLeft() - QPointF(20, 20));
        QVERIFY(d.state.selected);
        // The source puts no control near the bottom right corner, so this press meets the bare
        // window.
        d.press(window.bottomRight() - QPointF(5, 5));
        d.release(window.bottomRight() - QPointF(5, 5));
        QVERIFY(!d.state.selected);
    }

    void moveSnapsToTheGridAndToEdgesWithGuides() {
        Designer d;
        // Kept across the writes on purpose, to show at the end that the read-back made new
        // control objects.
        const auto ok = d.control("okButton");
        // Down 57 points: the grid takes y to 100.
        d.drag(d.centreOf("okButton"), d.centreOf("okButton") + QPointF(0, 57));
        QVERIFY(d.canvas().snapGuides().empty());
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 40, 100,"));
        // Right until its left edge is 1.5 from the label's left edge at 200: one guide while moving.
        d.drag(d.centreOf("okButton"), d.centreOf("okButton") + QPointF(158.5, 0), false);
        QCOMPARE(int(d.canvas().snapGuides().size()), 1);
        QCOMPARE(d.canvas().snapGuides()[0].position, 200.0);
        // The model follows the pointer during the drag, although the code still has x 40.
        QCOMPARE(d.state.form->controls[0]->x, 200.0);
        // The write waits for the release and its handler.
        QCOMPARE(d.state.applyCount, 1);
        d.release(d.centreOf("okButton"));
        QVERIFY(d.canvas().snapGuides().empty());
        // The release only queues the write, so the count is still that of the first drag until
        // settle runs.
        QCOMPARE(d.state.applyCount, 1);
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 200, 100,"));
        // The view shows the form read back, not the one before it.
        QVERIFY(d.state.form->control("okButton") != ok);
        // Hit testing must return the control of the form just read. Had the canvas kept the
        // earlier form, a press would select and change an object that no longer belongs to the
        // state.
        QVERIFY(d.canvas().controlAt(d.centreOf("okButton")) == d.control("okButton"));
    }

    void moveNeverGoesBelowZero() {
        Designer d;
        // 200 up and left from 40, 40 would give -160 on both axes; each is held at 0.
        d.drag(d.centreOf("okButton"), d.centreOf("okButton") - QPointF(200, 200));
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 0, 0,"));
    }

    void resizeWritesSizeAndPosition() {
        Designer d;
        d.view->selectControl(d.control("okButton"));
        // The top-left corner, up and left by 20: x and y 20, 120 × 52.
        const QPointF corner = d.canvas().handleRect({0, 0}).center();
        d.drag(corner, corner - QPointF(20, 20), false);
        QVERIFY(d.canvas().isResizing());
        // Never moved while resizing.
        QCOMPARE(d.control("okButton")->width, 120.0);
        d.release(corner - QPointF(20, 20));
        QVERIFY(!d.canvas().isResizing());
        // As with a move, the release writes nothing itself.
        QCOMPARE(d.state.applyCount, 0);
        d.settle();
        // One resize, one edit of the text and one read-back.
        QCOMPARE(d.state.applyCount, 1);
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 20, 20, {"));
        QVERIFY(d.codeHas("\"Width\": 120"));
        // The height grows from 32 to 52 and the 10-unit grid rounds it to 50. The size is rounded
        // by itself, so the bottom edge goes from 72 to 70.
        QVERIFY(d.codeHas("\"Height\": 50"));
        // Position and size are rewritten within the existing call, and properties that the resize
        // did not touch have to survive.
        QVERIFY(d.codeHas("\"Text\": \"OK\""));
        QCOMPARE(d.state.selected->name, std::string("okButton"));
    }

    // The model moves on the key press and the code follows later, so that holding a key does not
    // rewrite the text on every repeat. The steps below take one control through a held key, a
    // view closed with a move pending, the lower limit and both delete keys, each building on the
    // position the last one left.
    void keysMoveCoalesceAndDelete() {
        Designer d;
        // No selection: the keys change nothing and pass on.
        d.sendKey(Qt::Key_Right);
        // Not taking the key lets a parent widget have it when there is nothing to delete.
        QVERIFY(!d.sendKey(Qt::Key_Delete));
        d.settle();
        QCOMPARE(d.state.applyCount, 0);
        QCOMPARE(d.control("okButton")->x, 40.0);
        d.view->selectControl(d.control("okButton"));
        d.canvas().setFocus();
        // A held key: the model moves on every repeat; the code follows at the release.
        d.key(Qt::Key_Right);
        // One press and five repeats are six steps of 1, from 40 to 46, and the grid does not
        // round them.
        for (int i = 0; i < 5; ++i) d.key(Qt::Key_Right, Qt::NoModifier, true);
        QCOMPARE(d.state.selected->x, 46.0);
        d.key(Qt::Key_Right, Qt::NoModifier, false, QEvent::KeyRelease);
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 46, 40,"));
        // A bound and not an exact count: six steps may cost at most two writes.
        QVERIFY(d.state.applyCount <= 2);
        // A move the code has not followed when the designer closes is written as it goes.
        d.key(Qt::Key_Down);
        d.view.reset();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 46, 41,"));
        // A second view on the same state starts without the selection of the first, so the
        // control is selected again below.
        d.view = std::make_unique<FormEditorView>(d.state);
        d.view->show();
        d.view->selectControl(d.control("okButton"));
        // Shift moves 5, never below 0.
        d.state.selected->set<&FormControl::x>(3.0);
        d.key(Qt::Key_Left, Qt::ShiftModifier);
        d.key(Qt::Key_Left, Qt::ShiftModifier, false, QEvent::KeyRelease);
        d.settle();
        QVERIFY(d.codeHas("win.AddButton(\"okButton\", 0, 41,"));
        // Backspace and Delete both delete.
        QVERIFY(d.sendKey(Qt::Key_Backspace));
        // The selection is empty at once, before the code has changed, so no later event can act
        // on the deleted control.
        QVERIFY(!d.state.selected);
        d.settle();
        QVERIFY(!d.codeHas("okButton"));
        d.view->selectControl(d.control("nameLabel"));
        QVERIFY(d.sendKey(Qt::Key_Delete));
        d.settle();
        QVERIFY(!d.codeHas("nameLabel"));
        QVERIFY(d.state.form->controls.empty());
    }

    void frontBackAndDuplicate() {
        Designer d;
        d.view->selectControl(d.control("okButton"));
        QTest::mouseClick(d.view->toolButton(QStringLiteral("bringToFrontButton")), Qt::LeftButton);
        // The last control in the list is the frontmost one, so bringing to front means moving to
        // the end.
        QCOMPARE(d.state.form->controls.back()->name, std::string("okButton"));
        d.settle();
        // The stacking order is kept in the code as the order of the Add calls, so the text has to
        // be reordered as well.
        QVERIFY(d.state.content.find("nameLabel") < d.state.content.find("okButton"));
        // The selection survives the read-back, which lets the next button act on the same control
        // without a new click.
        QCOMPARE(d.state.selected->name, std::string("okButton"));
        QTest::mouseClick(d.view->toolButton(QStringLiteral("sendToBackButton")), Qt::LeftButton);
        d.settle();
        QVERIFY(d.state.content.find("okButton") < d.state.content.find("nameLabel"));
        QTest::mouseClick(d.view->toolButton(QStringLiteral("duplicateButton")), Qt::LeftButton);
        // The copy takes the next free name of its kind, not one derived from okButton, and
        // becomes the selection.
        QCOMPARE(d.state.selected->name, std::string("button1"));
        d.settle();
        // Written at once, 20 right and down, with the text it copied.
        QVERIFY(d.codeHas("win.AddButton(\"button1\", 60, 60"));
        QCOMPARE(d.control("button1")->text, std::string("OK"));
    }

    void tabHeadersSwitchThePageShown() {
        Designer d("Var win As Object = Form.Window(\"Tabs\", 500, 400)\n"
                   "Var pages As Object = win.AddTabControl(\"pages\", 20, 20, {\"Tabs\": [\"One\", \"Two\"]})\n"
                   "pages.AddButton(\"first\", 10, 10, {\"Tab\": 0})\n"
                   "pages.AddButton(\"second\", 10, 10, {\"Tab\": 1})\n");
        QVERIFY(d.control("first") && d.control("second"));
        // The first page is shown at the start. A control on another page has a null cell, which
        // is how the checks below tell which page is open.
        QVERIFY(!d.canvas().cellRect(*d.control("first")).isNull());
        QVERIFY(d.canvas().cellRect(*d.control("second")).isNull());
        // The child is drawn below the 28-unit strip.
        QCOMPARE(d.canvas().cellRect(*d.control("first")).top(),
                 d.canvas().frames().content.top() + 20 + 28 + 10);
        const QRectF header = d.canvas().tabHeaderItemRect(*d.control("pages"), 1);
        QVERIFY(!header.isNull());
        d.press(header.center());
        d.release(header.center());
        QVERIFY(d.canvas().cellRect(*d.control("first")).isNull());
        QVERIFY(!d.canvas().cellRect(*d.control("second")).isNull());
        // The open page is the designer's own state, so switching it leaves the code untouched.
        QCOMPARE(d.state.applyCount, 0);
        // Moving the tab control carries its children without writing them.
        d.drag(d.centreOf("pages"), d.centreOf("pages") + QPointF(30, 0));
        d.settle();
        QVERIFY(d.codeHas("win.AddTabControl(\"pages\", 50, 20,"));
        // Child coordinates count from the tab control, so they stay at 10, 10 wherever it goes.
        QVERIFY(d.codeHas("pages.AddButton(\"second\", 10, 10,"));
    }

    void badgesGoToTheirHandlers() {
        Designer d("Var win As Object = Form.Window(\"Events\", 400, 300)\n"
                   "win.AddButton(\"go\", 20, 20, {\"OnClick\": Go_OnClick})\n"
                   "Function Go_OnClick(sender As Object, event As Object)\nEnd Function\n");
        const auto go = d.control("go");
        QVERIFY(!go->eventHandlers.empty());
        // Outside events mode a badge has no rectangle, even for a control that has a handler.
        QVERIFY(d.canvas().badgeRect(*go, go->eventHandlers.begin()->first).isNull());
        QTest::mouseClick(d.view->toolButton(QStringLiteral("eventsModeButton")), Qt::LeftButton);
        QVERIFY(d.view->showEventsMode());
        const QRectF badge = d.canvas().badgeRect(*go, go->eventHandlers.begin()->first);
        QVERIFY(!badge.isNull());
        QCOMPARE(badge.left(), d.canvas().cellRect(*go).right() + 4);
        d.press(badge.center());
        d.release(badge.center());
        d.settle();
        QVERIFY(d.state.codeEditorShown);
        // Source lines count from 1: the window, the button and then the handler's Function line.
        QCOMPARE(d.state.scrollLine, std::optional<std::int64_t>(3));
    }

    // The first beside its control's top right corner, whatever stands there (a neighbour, the window's
    // edge), and a further handler's beside the one before, each taking its own clicks.
    void badgesStandBesideTheTopRightOfTheirControls() {
        // Both awkward places are here: the badge of "go" starts at 124 and runs into "next" at
        // 130, and "edge" ends at 300 + 100 = 400, the right edge of the window, so its badge lies
        // outside the window.
        Designer d("Var win As Object = Form.Window(\"Events\", 400, 300)\n"
                   "win.AddButton(\"go\", 20, 20, {\"Width\": 100, \"OnClick\": Go_OnClick, "
                   "\"OnRightClick\": Go_OnRightClick})\n"
                   "win.AddButton(\"next\", 130, 20, {\"Width\": 100})\n"
                   "win.AddButton(\"edge\", 300, 250, {\"Width\": 100, \"OnClick\": Edge_OnClick})\n"
                   "Function Go_OnClick(sender As Object, event As Object)\nEnd Function\n"
                   "Function Go_OnRightClick(sender As Object, event As Object)\nEnd Function\n");
        QTest::mouseClick(d.view->toolButton(QStringLiteral("eventsModeButton")), Qt::LeftButton);
        QVERIFY(d.view->showEventsMode());
        for (const char* name : {"go", "edge"}) {
            const auto control = d.control(name);
            QVERIFY(control);
            const QRectF cell = d.canvas().cellRect(*control);
            QPointF expected(cell.right() + 4, cell.top());
            // The badges stand in the order of the handler map, so the expected place is moved on
            // inside the same loop: each starts 4 points after the right edge of the one before.
            for (const auto& entry : control->eventHandlers) {
                const QRectF badge = d.canvas().badgeRect(*control, entry.first);
                QVERIFY2(!badge.isNull(), name);
                QCOMPARE(badge.topLeft(), expected);
                QVERIFY2(QRectF(d.canvas().rect()).contains(badge), name); // drawn whole, not cut off
                expected.setX(badge.right() + 4);
            }
        }
        const auto go = d.control("go");
        // The handlers' Function lines are the fifth and seventh of the source, after the window,
        // three buttons and, for the second, the first handler's two lines.
        for (const auto& [event, line] :
             {std::pair<std::string, std::int64_t>{"OnClick", 5}, {"OnRightClick", 7}}) {
            const QRectF badge = d.canvas().badgeRect(*go, event);
            // Reset each time, so that the second badge has to open the code editor by its own
            // click.
            d.state.codeEditorShown = false;
            d.press(badge.center());
            d.release(badge.center());
            d.settle();
            QVERIFY(d.state.codeEditorShown);
            QCOMPARE(d.state.scrollLine, std::optional<std::int64_t>(line));
        }
    }

    void chromeFollowsTheWindowKind() {
        struct Case {
            const char* kind;
            bool red;
        };
        // An empty kind leaves out the fourth argument and so gives the default window. Of these
        // four, the sheet alone has no red button.
        for (const Case& c : {Case{"", true}, Case{", \"Sheet\"", false}, Case{", \"Utility\"", true},
                              Case{", \"Document\"", true}}) {
            Designer d("Var win As Object = Form.Window(\"Kinds\", 400, 300" + std::string(c.kind) + ")\n");
            const QImage image = d.canvas().grab().toImage();
            const QRectF window = d.canvas().frames().window;
            bool red = false;
            // Scans the top left 30 × 28 points of the window, where the close button is drawn.
            // One red pixel is enough, so the exact place and shape of the button do not matter.
            for (int x = int(window.left()); x < int(window.left()) + 30; ++x)
                for (int y = int(window.top()); y < int(window.top()) + 28; ++y)
                    red = red || isRedish(image.pixelColor(x, y));
            QVERIFY2(red == c.red, c.kind);
        }
        Designer closed("Var win As Object = Form.Window(\"Kinds\", 400, 300)\nwin.CloseButton = False\n");
        // Checked in the model first, so a failure here points to the reading of the property and
        // not to the drawing.
        QVERIFY(!closed.state.form->showCloseButton);
        const QImage image = closed.canvas().grab().toImage();
        const QRectF window = closed.canvas().frames().window;
        for (int x = int(window.left()); x < int(window.left()) + 30; ++x)
            for (int y = int(window.top()); y < int(window.top()) + 28; ++y)
                QVERIFY(!isRedish(image.pixelColor(x, y)));
    }

    // A page shows its controls cut at its edges, as a running window does, and what it cuts off takes no
    // click: the control under it does.
    void pageChildrenAreCutAtThePageEdge() {
        // The page spans x 10 to 210. The text area starts at 10 + 110 = 120 and is 160 wide, so
        // it runs to 280, which is 70 past the page's edge and across "beside" at 220. It is also
        // added last, so without the cut it would cover that button.
        Designer d("Var win As Object = Form.Window(\"Pages\", 400, 300)\n"
                   "Var pages As Object = win.AddTabControl(\"tc\", 10, 10, {\"Width\": 200, \"Height\": 120})\n"
                   "win.AddButton(\"beside\", 220, 60, {\"Text\": \"Beside\"})\n"
                   "pages.AddTextArea(\"notes\", 110, 20, {\"Width\": 160, \"Height\": 60, "
                   "\"BackgroundColor\": Color.FromHex(\"#FF0000\")})\n");
        const QImage image = d.canvas().grab().toImage();
        const QRectF cell = d.canvas().cellRect(*d.control("notes"));
        const QRectF page = d.canvas().cellRect(*d.control("tc"));
        // cellRect gives the whole cell, not the part left after the cut, which is what the checks
        // below rely on.
        QVERIFY(cell.right() > page.right() + 40);
        const int y = int(cell.center().y());
        // First a point inside the page, to be sure that the red is drawn at all; otherwise its
        // absence further right would prove nothing.
        QVERIFY(isRedish(image.pixelColor(int(page.right()) - 20, y)));
        for (int x = int(page.right()) + 4; x < int(cell.right()) - 4; ++x)
            QVERIFY2(!isRedish(image.pixelColor(x, y)), qPrintable(QString::number(x)));
        const QPointF onBeside = d.canvas().cellRect(*d.control("beside")).center();
        // The point lies within the uncut cell of the text area, so a hit test that looked at
        // cells alone would select "notes" instead.
        QVERIFY(cell.contains(onBeside));
        d.press(onBeside);
        d.release(onBeside);
        d.settle();
        QVERIFY(d.state.selected);
        QCOMPARE(d.state.selected->name, std::string("beside"));
    }

    // A broken line costs only what it holds, and the designer says so above the canvas.
    void aFileWithAnErrorIsShownAsFarAsItReads() {
        Designer good;
        QVERIFY(good.view->readNotice().isHidden());
        // The string on the third line is never closed. The lines before and after it must still
        // give their controls.
        Designer d("Var big As Object = Form.Window(\"Big\", 400, 300)\n"
                   "big.AddButton(\"first\", 10, 40)\n"
                   "big.AddLabel(\"label1\", 10, 10, {\"Text\": \"Label})\n"
                   "big.AddButton(\"button1\", 10, 80, {\"Text\": \"OK\"})\n");
        QVERIFY(d.view->readNotice().isVisible());
        QCOMPARE(d.view->readNotice().text(),
                 QStringLiteral("This file has an error on line 3: the designer shows what it can read."));
        QVERIFY(d.control("first") && d.control("button1"));
        // Mended, the notice goes with the next read-back.
        d.state.content.replace(d.state.content.find("Label})"), 7, "Label\"})");
        d.state.tabContent = d.state.content;
        FormCodeWriter(d.state).reparseForms();
        // The text was changed behind the view's back, so it has to be told to take up the new
        // form and the state of the notice.
        d.view->reload();
        QVERIFY(d.view->readNotice().isHidden());
        QVERIFY(d.control("label1"));
    }

    void gridDotsFollowTheToggle() {
        Designer d("Var win As Object = Form.Window(\"Grid\", 300, 200)\n");
        const QRectF content = d.canvas().frames().content;
        // Dots on the grid's points stand out from the window's body between them.
        const auto darkness = [&](const QImage& image) {
            // The point 15, 55 lies midway between grid points on both axes, so it gives the plain
            // colour of the window's body.
            const QColor body = image.pixelColor(int(content.left() + 15), int(content.top() + 55));
            int dots = 0;
            // Looks at x 10 to 290 along y 50, leaving out the window's two edges at 0 and 300,
            // whose own drawing could pass for a dot. That makes 29 points.
            for (int i = 1; i < 30; ++i) {
                const QColor c = image.pixelColor(int(content.left() + 10 * i), int(content.top() + 50));
                // A dot has to be darker than the body by more than 4 of 255, so slight shading is
                // not counted.
                dots += c.lightness() < body.lightness() - 4;
            }
            return dots;
        };
        QCOMPARE(darkness(d.canvas().grab().toImage()), 29);
        // The grid is on at the start, so one click turns it off.
        QTest::mouseClick(d.view->toolButton(QStringLiteral("showGridButton")), Qt::LeftButton);
        QVERIFY(!d.view->showGrid());
        QCOMPARE(darkness(d.canvas().grab().toImage()), 0);
    }
};

// Creates the QApplication that widgets need before running the slots. The moc file is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(FormEditorViewTest)
#include "FormEditorViewTest.moc"
