// The inspector panel as real widgets, offscreen, on a window's state designing a form of a project's
// program: the fields' commit rules, the faces per editor mode, the tabs each section remembers, the
// window rows against a recording stand-in of the writers and against the real ones (the exact code after
// each edit), the control's header, common rows, tab rows and events, and the panel following the model.

#include "InspectorFixture.h"
#include "forms/model/WindowVariable.h"
#include "ide/inspector/ColorCodec.h"
#include "ide/inspector/ControlEvents.h"
#include "ide/inspector/ControlRows.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Tests the inspector panel by typing, clicking and picking in its real widgets. Most tests build
// an InspectorFixture from this source or one of their own, select a control, act on a row found
// by its object name, and let the panel settle. The outcome is then read from the program text,
// from the form model, or from RecordingWriters when the writer calls themselves matter. Rows may
// be rebuilt after a write, so widgets are generally looked up again after each edit.
const QString kSource = QStringLiteral("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                       "win.AddButton(\"okButton\", 40, 40, {\"Text\": \"OK\"})\n"
                                       "win.AddLabel(\"nameLabel\", 200, 40, {\"Text\": \"Name\"})\n"
                                       "win.AddTextField(\"nameField\", 40, 80)\n"
                                       "win.Show()\n");

// Every writer call, as text.
class RecordingWriters final : public InspectorWriters {
public:
    // Kept in the order of the calls. Tests compare the whole list, so a surplus or repeated call
    // fails as well as a missing one.
    QStringList calls;
    void note(const QString& call) { calls << call; }
    static QString s(const std::string& text) { return QString::fromStdString(text); }
    static QString n(const FormControl& c) { return s(c.name); }

    void updateFormTitle(const std::string& t) override { note("updateFormTitle " + s(t)); }
    // Gets both sides even when one row changed: typing 500 as the width of a 480 by 320 window is
    // noted as "updateFormSize 500 320".
    void updateFormSize(std::int64_t w, std::int64_t h) override {
        note(QStringLiteral("updateFormSize %1 %2").arg(w).arg(h));
    }
    void updateFormWindowType(FormWindowType t) override {
        note("updateFormWindowType " + s(std::string(rawValue(t))));
    }
    void setFormBoolProperty(const std::string& p, bool v) override {
        note("setFormBoolProperty " + s(p) + (v ? " true" : " false"));
    }
    void setFormBackgroundColor(const std::string& p, const std::string& c) override {
        note("setFormBackgroundColor " + s(p) + " " + s(c));
    }
    // QString::number writes a double with up to six significant digits and no needless zeros, so
    // 0.9 is noted as "0.9" and 2.0 as "2".
    void setFormNumberProperty(const std::string& p, double v) override {
        note("setFormNumberProperty " + s(p) + " " + QString::number(v));
    }
    void removeFormProperty(const std::string& p) override { note("removeFormProperty " + s(p)); }
    void createWindowEventHandler(const std::string& e) override { note("createWindowEventHandler " + s(e)); }
    void goToEventHandler(const std::string& h) override { note("goToEventHandler " + s(h)); }
    // Notes the name the control has at the time of the call. The recorder changes neither the
    // control nor the code, so whatever a test sees changed in the model was done by the edit
    // itself.
    void renameControlCode(FormControl& c, const std::string& name) override {
        note("renameControlCode " + n(c) + " " + s(name));
    }
    void updateControlPosition(FormControl& c, std::int64_t x, std::int64_t y) override {
        note(QStringLiteral("updateControlPosition %1 %2 %3").arg(n(c)).arg(x).arg(y));
    }
    void updateControlWidth(FormControl& c, std::int64_t w) override {
        note(QStringLiteral("updateControlWidth %1 %2").arg(n(c)).arg(w));
    }
    void updateControlHeight(FormControl& c, std::int64_t h) override {
        note(QStringLiteral("updateControlHeight %1 %2").arg(n(c)).arg(h));
    }
    // Notes the parent passed in next to the parent and page the control already holds. The two
    // differ because the edit updates the control before it calls the writer: choosing "pages" for
    // a loose label gives '' now 'pages' page 0.
    void updateControlParentTab(const FormControl& c, const std::string& p) override {
        note(QStringLiteral("updateControlParentTab %1 '%2' now '%3' page %4")
                 .arg(n(c), s(p), s(c.tabParent))
                 .arg(c.tabIndex));
    }
    void updateControlText(const FormControl& c, const std::string& t) override {
        note("updateControlText " + n(c) + " " + s(t));
    }
    void setControlStringProperty(const FormControl& c, const std::string& k, const std::string& t) override {
        note("setControlStringProperty " + n(c) + " " + s(k) + " " + s(t));
    }
    void setControlNumberProperty(const FormControl& c, const std::string& k, double v) override {
        note("setControlNumberProperty " + n(c) + " " + s(k) + " " + QString::number(v));
    }
    void setControlBoolProperty(const FormControl& c, const std::string& k, bool v) override {
        note("setControlBoolProperty " + n(c) + " " + s(k) + (v ? " true" : " false"));
    }
    void setControlColorProperty(const FormControl& c, const std::string& k, const std::string& v) override {
        note("setControlColorProperty " + n(c) + " " + s(k) + " " + s(v));
    }
    void removeControlProperty(const FormControl& c, const std::string& k) override {
        note("removeControlProperty " + n(c) + " " + s(k));
    }
    void setControlLineBool(const FormControl& c, const std::string& p, bool v) override {
        note("setControlLineBool " + n(c) + " " + s(p) + (v ? " true" : " false"));
    }
    void setControlLineString(const FormControl& c, const std::string& p, const std::string& t) override {
        note("setControlLineString " + n(c) + " " + s(p) + " " + s(t));
    }
    void setControlLineNumber(const FormControl& c, const std::string& p, std::int64_t v) override {
        note(QStringLiteral("setControlLineNumber %1 %2 %3").arg(n(c), s(p)).arg(v));
    }
    // The entries are not noted, just the control, so a test of the items themselves has to look
    // at the model or the code.
    void updateControlItems(const FormControl& c, const std::vector<std::string>&) override {
        note("updateControlItems " + n(c));
    }
    void updateControlTabs(const FormControl& c, const std::vector<std::string>&) override {
        note("updateControlTabs " + n(c));
    }
    void setControlShadow(const FormControl& c) override { note("setControlShadow " + n(c)); }
    void setControlGradient(const FormControl& c) override { note("setControlGradient " + n(c)); }
    void updateToolbarItems(const FormControl& c, const std::vector<ToolbarItemDef>&) override {
        note("updateToolbarItems " + n(c));
    }
    void createControlEventHandler(const FormControl& c, const std::string& e) override {
        note("createControlEventHandler " + n(c) + " " + s(e));
    }
};

// Types `text` over the field's text and presses Return.
void enter(QLineEdit* field, const QString& text) {
    // QVERIFY returns from the function it stands in, so a null field ends this helper before any
    // key is sent.
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    // Deleting first makes an empty `text` work: with no keys to type, the selected old text would
    // otherwise stay.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    // The commit may make the panel rebuild its rows, so callers working on the panel should not
    // count on `field` afterwards and find it again by name.
    settle();
}

// Swaps the first occurrence and leaves the text as it is when `from` does not occur.
std::string replaced(const QString& source, const char* from, const char* to) {
    std::string text = source.toStdString();
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, std::strlen(from), to);
    return text;
}

// The titles come in the order of the widget tree, which the tests rely on when they compare or
// skip headers.
QStringList sectionTitles(QWidget* column) {
    QStringList titles;
    for (QLabel* header : column->findChildren<QLabel*>(QStringLiteral("sectionHeader"))) titles << header->text();
    return titles;
}

} // namespace

// Has no fields: each slot builds its own widgets or fixture, so no slot depends on what an
// earlier one left behind.
class InspectorViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldsCommitOnReturnAndFocusLossOnlyWhenChanged() {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QStringList texts;
        QList<std::int64_t> numbers;
        // The callbacks append to lists, so the tests can tell a commit that reports once from one
        // that reports twice.
        auto* text = new InspectorTextField(QStringLiteral("Orders"), [&](const QString& t) { texts << t; }, &host);
        auto* number = new InspectorNumberField(5, [&](std::int64_t n) { numbers << n; }, &host);
        // Gives the focus somewhere to go, so that leaving the text field can be tested.
        auto* other = new QLineEdit(&host);
        layout->addWidget(text);
        layout->addWidget(number);
        layout->addWidget(other);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Focus changes reach widgets of an active window, so the window is activated before any
        // commit by focus is tried.
        host.activateWindow();

        enter(text, QStringLiteral("Orders")); // unchanged: nothing
        QVERIFY(texts.isEmpty());
        // The blanks at both ends are reported as typed; unlike the name field, the text field
        // does not trim.
        enter(text, QStringLiteral(" Orders 2 "));
        QCOMPARE(texts, QStringList{QStringLiteral(" Orders 2 ")});
        other->setFocus(); // a later loss of focus after Return reports nothing more
        settle();
        QCOMPARE(texts.size(), 1);
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("!"));
        other->setFocus(); // focus loss commits
        settle();
        QCOMPARE(texts.last(), QStringLiteral(" Orders 2 !"));
        text->setInitialValue(QStringLiteral("From model"));
        QCOMPARE(text->text(), QStringLiteral("From model"));

        struct Case {
            const char* typed;
            std::optional<std::int64_t> reported;
        };
        // Each case starts from 5. No reported value means the callback must stay silent, either
        // because the number is unchanged, as with "+5", or because the text is refused.
        const Case cases[] = {{"+5", {}}, {"5.0", {}}, {" 5", {}}, {"abc", {}}, {"", {}},
                              {"99999999999999999999", {}}, {"6", 6}, {"-9223372036854775808", INT64_MIN}};
        for (const Case& c : cases) {
            // Puts the field back to 5 for each case, so that no typed text is left over from the
            // case before.
            number->setInitialValue(5);
            numbers.clear();
            enter(number, QString::fromLatin1(c.typed));
            if (c.reported) {
                QCOMPARE(numbers, QList<std::int64_t>{*c.reported});
                QCOMPARE(number->text(), QString::fromLatin1(c.typed)); // kept as typed
                QVERIFY(number->refusal().isEmpty());
            } else if (std::string_view(c.typed) == "+5") {
                QVERIFY(numbers.isEmpty()); // the same number: nothing, and the model's text again
                QCOMPARE(number->text(), QStringLiteral("5"));
                QVERIFY(number->refusal().isEmpty());
            } else {
                // Refused with a reason; what was typed stays until Escape.
                QVERIFY2(numbers.isEmpty(), c.typed);
                QCOMPARE(number->text(), QString::fromLatin1(c.typed));
                QVERIFY2(!number->refusal().isEmpty(), c.typed);
                QTest::keyClick(number, Qt::Key_Escape);
                QCOMPARE(number->text(), QStringLiteral("5"));
                QVERIFY(number->refusal().isEmpty());
            }
        }
        number->setInitialValue(5);
        number->setMinimum(0);
        number->setMaximum(10000);
        numbers.clear();
        // Unlike the longer number in the table, 99999999999 fits 64 bits, so it is the range and
        // not the reading that refuses it. The reason names both bounds as set above.
        for (const char* outside : {"-1", "10001", "99999999999"}) {
            enter(number, QString::fromLatin1(outside));
            QVERIFY2(numbers.isEmpty(), outside);
            QCOMPARE(number->text(), QString::fromLatin1(outside));
            QCOMPARE(number->refusal(), QStringLiteral("From 0 to 10000"));
        }
        enter(number, QStringLiteral("10000")); // mended: reported, and the reason goes
        QCOMPARE(numbers, QList<std::int64_t>{10000});
        QVERIFY(number->refusal().isEmpty());
    }

    void nameFieldRefusesWithAReasonUntilEscape() {
        FormControlList controls = {std::make_shared<FormControl>(FormControlType::Button, "okButton", 0, 0),
                                    std::make_shared<FormControl>(FormControlType::Label, "title", 0, 0)};
        QStringList names;
        // The field is given the id of "title", the control it names, so that this control does
        // not count as a duplicate of itself.
        InspectorNameField field(QStringLiteral("title"), controls, controls[1]->id,
                                 [&](const QString& n) { names << n; });
        // The window's variable is reserved too, ignoring case: "MainForm" below is refused
        // because of this line.
        field.setWindowVariable(QStringLiteral("mainForm"));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        struct Case {
            const char* typed;
            const char* reason;
        };
        const Case cases[] = {
            {"okButton", "Used by another control"},
            {"OKBUTTON", "Used by another control"},
            {"two words", "Letters, digits and _ only"},
            {"1st", "Starts with a digit"},
            {"", "A name is needed"},
            {"If", "A word of the language"},
            {"MainForm", "The window\u2019s variable"},
        };
        // No Escape is pressed between the cases, so each refused name is typed over the one
        // before and the reason has to change with it.
        for (const Case& c : cases) {
            enter(&field, QString::fromUtf8(c.typed));
            QVERIFY2(names.isEmpty(), c.typed);
            QVERIFY2(field.isInvalid(), c.typed);
            QCOMPARE(field.text(), QString::fromUtf8(c.typed)); // kept as typed
            QCOMPARE(field.refusal(), QString::fromUtf8(c.reason));
        }
        // Samples a pixel one column in from the left edge, half way down, and expects a strong
        // red part. It has to be read before the Escape below, which ends the invalid state.
        QVERIFY(field.grab().toImage().pixelColor(1, field.height() / 2).red() > 150);
        QTest::keyClick(&field, Qt::Key_Escape);
        QCOMPARE(field.text(), QStringLiteral("title"));
        QVERIFY(!field.isInvalid());
        // Passes the name rule but equals the starting value, so there is nothing to rename and no
        // report.
        enter(&field, QStringLiteral("title")); // its own name: nothing
        QVERIFY(names.isEmpty());
        // Trimmed before it is reported, so the blanks do not reach the callback.
        enter(&field, QStringLiteral("  heading  "));
        QCOMPARE(names, QStringList{QStringLiteral("heading")});
        QVERIFY(!field.isInvalid());
    }

    void facesFollowTheEditorMode() {
        InspectorFixture f(kSource);
        QVERIFY(f.child<QWidget>(QStringLiteral("windowHeader")));
        QVERIFY(!f.child<QWidget>(QStringLiteral("controlHeader")));
        // Selecting a control adds its section to the panel without taking the window's section
        // away.
        f.select("okButton");
        QVERIFY(f.child<QWidget>(QStringLiteral("controlHeader")));
        // The window section stays above the control's.
        QVERIFY(f.child<QWidget>(QStringLiteral("windowHeader"))->y() <
                f.child<QWidget>(QStringLiteral("controlHeader"))->y());
        // In each of these modes the overview replaces the form's sections, although okButton is
        // still selected.
        for (EditorMode mode : {EditorMode::code, EditorMode::projectSettings, EditorMode::styleEditor}) {
            f.state.editor().setEditorMode(mode);
            settle();
            QVERIFY(!f.child<QWidget>(QStringLiteral("windowHeader")));
            QVERIFY(f.child<QWidget>(QStringLiteral("codeOverview")));
        }
        f.state.editor().setEditorMode(EditorMode::form);
        settle();
        // The selection outlives the other modes: the control's header is back without selecting
        // it again.
        QVERIFY(f.child<QWidget>(QStringLiteral("controlHeader")));
    }

    void eachSectionRemembersItsTab() {
        InspectorFixture f(kSource);
        f.select("okButton");
        // button() returns a reference, while mouseClick wants a pointer, hence the address. The
        // click goes to the control's tab bar, so the window's tab must stay on properties.
        QTest::mouseClick(&f.child<InspectorTabBar>(QStringLiteral("controlTabs"))->button(InspectorTab::events),
                          Qt::LeftButton);
        settle();
        QCOMPARE(f.panel->inspectorTab(), InspectorTab::events);
        QCOMPARE(f.panel->windowInspectorTab(), InspectorTab::properties);
        // The tab belongs to the section and not to the control: another control opens on Events
        // as well, shown by its OnClick card.
        f.select("nameLabel");
        QVERIFY(f.child<EventCard>(QStringLiteral("eventCard/OnClick")));
        QVERIFY(f.child<QWidget>(QStringLiteral("WINDOW/Title"))); // the window still shows properties
        // Leaves form mode and returns, which replaces the panel's face; the chosen tab has to
        // survive that.
        f.state.editor().setEditorMode(EditorMode::code);
        settle();
        f.state.editor().setEditorMode(EditorMode::form);
        settle();
        QCOMPARE(f.panel->inspectorTab(), InspectorTab::events);
        // The stored form of a tab is matched with its exact case: "Events" is known and "events"
        // gives nothing.
        QCOMPARE(inspectorTabFromRawValue(QStringLiteral("Events")), InspectorTab::events);
        QVERIFY(!inspectorTabFromRawValue(QStringLiteral("events")));
    }

    void windowRowsCallTheirWriters() {
        InspectorFixture f(kSource);
        RecordingWriters rec;
        // From here the panel calls the recorder in place of the real writers, so the program text
        // is not touched by the rows.
        f.panel->setWriters(&rec);
        enter(f.child<QLineEdit>(QStringLiteral("WINDOW/Title")), QStringLiteral("Orders 2"));
        enter(f.child<QLineEdit>(QStringLiteral("WINDOW/Width")), QStringLiteral("500"));
        // Leaves no entry in the list compared at the end, which shows that a refused height does
        // not reach the writer.
        enter(f.child<QLineEdit>(QStringLiteral("WINDOW/Height")), QStringLiteral("0")); // below 1: reverts
        auto* type = f.child<InspectorPicker>(QStringLiteral("WINDOW/Type"));
        QVERIFY(type);
        // Emits the picker's signal directly, as if the user had chosen the entry at index 3,
        // which is expected to be written as "Sheet".
        type->activated(3);
        settle();
        // The row's label and the property can differ: "On Top" is written as AlwaysOnTop.
        // Resizable starts on and On Top starts off, so one click each gives false and true.
        for (const char* flag : {"Resizable", "On Top"})
            QTest::mouseClick(f.child<InspectorSwitch>(QStringLiteral("BEHAVIOR/") + QLatin1String(flag)),
                              Qt::LeftButton);
        settle();
        QCOMPARE(rec.calls, (QStringList{"updateFormTitle Orders 2", "updateFormSize 500 320",
                                          "updateFormWindowType Sheet", "setFormBoolProperty Resizable false",
                                          "setFormBoolProperty AlwaysOnTop true"}));
    }

    void windowRowsWriteTheCode() {
        InspectorFixture f(kSource);
        // Finds the switch anew on each click, because the write caused by the click before may
        // have replaced the row.
        const auto click = [&](const char* flag) {
            QTest::mouseClick(f.child<InspectorSwitch>(QStringLiteral("BEHAVIOR/") + QLatin1String(flag)),
                              Qt::LeftButton);
            settle();
        };
        enter(f.child<QLineEdit>(QStringLiteral("WINDOW/Title")), QStringLiteral("Say \"hi\"\\ now"));
        QCOMPARE(f.code(), replaced(kSource, "\"Orders\"", "\"Say \\\"hi\\\"\\\\ now\""));
        QCOMPARE(f.state.currentForm()->title, std::string("Say \"hi\"\\ now")); // reads back
        enter(f.child<QLineEdit>(QStringLiteral("WINDOW/Width")), QStringLiteral("500"));
        QVERIFY(f.code().find("Form.Window(\"Say \\\"hi\\\"\\\\ now\", 500, 320)") != std::string::npos);
        // A type other than the default becomes the fourth argument of the window call; choosing
        // the entry at index 0 again takes that argument away.
        f.child<InspectorPicker>(QStringLiteral("WINDOW/Type"))->activated(1);
        settle();
        QVERIFY(f.code().find("500, 320, \"Dialog\")") != std::string::npos);
        f.child<InspectorPicker>(QStringLiteral("WINDOW/Type"))->activated(0);
        settle();
        QVERIFY(f.code().find("500, 320)\n") != std::string::npos);

        // The text after the title and width edits. The switches below must return to exactly this
        // once they are back at their defaults.
        const std::string plain = f.code();
        click("Movable");
        QVERIFY(f.code().find("win.Movable = False\n") != std::string::npos);
        QVERIFY(!f.child<InspectorSwitch>(QStringLiteral("BEHAVIOR/Movable"))->isChecked());
        click("Movable");
        QCOMPARE(f.code(), plain); // back to the default: the line goes
        click("Close Btn");
        QVERIFY(f.code().find("win.CloseButton = False\n") != std::string::npos);
        click("Close Btn");
        click("On Top");
        QVERIFY(f.code().find("win.AlwaysOnTop = True\n") != std::string::npos);
        click("On Top");
        // Switches each flag there and back. Comparing the text afterwards proves that neither
        // flag leaves a line or a blank line behind.
        for (const char* flag : {"Resizable", "Minimizable"}) {
            click(flag);
            click(flag);
        }
        QCOMPARE(f.code(), plain);

        // The colour dialog: its colours show in the row and the model at once; OK writes the colour shown,
        // once.
        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("APPEARANCE/BG Color")), Qt::LeftButton);
        QColorDialog* dialog = f.panel->colorDialog();
        QVERIFY(dialog && dialog->isVisible());
        // The test needs Qt's own dialog, because it finds the OK and Cancel buttons as child
        // widgets, which a native dialog does not offer.
        QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
        // The alpha of 200 is meant to be lost: the row and the model show #123456.
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56, 200));
        settle();
        // A colour picked while the dialog is open is a preview in the model and the row; the code
        // waits for OK.
        QCOMPARE(f.code(), plain);
        QCOMPARE(f.child<QLabel>(QStringLiteral("APPEARANCE/BG Color#hex"))->text(), QStringLiteral("#123456"));
        QCOMPARE(f.state.currentForm()->backgroundColor, std::string("#123456"));
        // A second pick before OK. The code must hold this colour and no trace of the first,
        // #123456.
        dialog->setCurrentColor(QColor(0x65, 0x43, 0x21));
        settle();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons && buttons->isVisible());
        QAbstractButton* ok = buttons->button(QDialogButtonBox::Ok);
        QAbstractButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(ok && ok->isVisible() && cancel && cancel->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        settle();
        QVERIFY(!dialog->isVisible());
        QVERIFY(f.code().find("win.BackgroundColor = ") != std::string::npos);
        QVERIFY(f.code().find("#654321") != std::string::npos);
        QVERIFY(f.code().find("#123456") == std::string::npos);
        // The baseline for the steps below, none of which may change the code again.
        const std::string coloured = f.code();
        // Alpha alone is no colour: OK writes nothing.
        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("APPEARANCE/BG Color")), Qt::LeftButton);
        dialog->setCurrentColor(QColor(0x65, 0x43, 0x21, 100));
        settle();
        QTest::mouseClick(ok, Qt::LeftButton);
        settle();
        QCOMPARE(f.code(), coloured);
        // Cancel shows the row's colour again and writes nothing, picked or not.
        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("APPEARANCE/BG Color")), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Previewed in the model as #ABCDEF. Cancel then has to put back #654321 in the row as
        // well as in the model.
        dialog->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
        settle();
        QCOMPARE(f.state.currentForm()->backgroundColor, std::string("#ABCDEF"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        settle();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.code(), coloured);
        QCOMPARE(f.child<QLabel>(QStringLiteral("APPEARANCE/BG Color#hex"))->text(), QStringLiteral("#654321"));
        QCOMPARE(f.state.currentForm()->backgroundColor, std::string("#654321"));
        // Opened and cancelled without picking anything, the case where there is no preview to
        // undo.
        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("APPEARANCE/BG Color")), Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        settle();
        QCOMPARE(f.code(), coloured);

        // Opacity: the model follows the drag, the code is written once on release.
        auto* slider = f.child<QSlider>(QStringLiteral("APPEARANCE/Opacity"));
        QVERIFY(slider);
        const std::string before = f.code();
        // Acts as a mouse button held on the handle, which makes the value changes below part of
        // one drag.
        slider->setSliderDown(true);
        slider->setValue(990);
        // The slider counts in thousandths, so 980 stands for an opacity of 0.98.
        slider->setValue(980);
        settle();
        QCOMPARE(f.code(), before);
        QCOMPARE(f.state.currentForm()->opacity, 0.98);
        f.state.reparseForms(); // a read-back from elsewhere waits for the release
        settle();
        QCOMPARE(f.child<QSlider>(QStringLiteral("APPEARANCE/Opacity")), slider); // not replaced mid-drag
        // Set on the form and not through the slider, to check that the percent label agrees with
        // the model while the handle is still held.
        f.state.currentForm()->set<&FormDefinition::opacity>(0.98);
        settle();
        QCOMPARE(f.child<QLabel>(QStringLiteral("APPEARANCE/Opacity#percent"))->text(), QStringLiteral("98%"));
        // The release ends the drag and brings the single write, holding the last value of the
        // drag.
        slider->setSliderDown(false);
        settle();
        QVERIFY(f.code().find("win.Opacity = 0.98\n") != std::string::npos);
        // Found again because the write may have rebuilt the row, after which the old pointer
        // would dangle.
        slider = f.child<QSlider>(QStringLiteral("APPEARANCE/Opacity"));
        // No drag is in progress, so this change counts as complete at once. 995 means 0.995,
        // which is close enough to 1 to be stored as 1.0, and as that is the default the Opacity
        // line is removed.
        slider->setValue(995); // a click or a key: written at once, and near 1 the line goes
        settle();
        QVERIFY(f.code().find("Opacity") == std::string::npos);
        QCOMPARE(f.state.currentForm()->opacity, 1.0);
        QCOMPARE(f.child<QLabel>(QStringLiteral("APPEARANCE/Opacity#percent"))->text(), QStringLiteral("100%"));
    }

    void windowHandlersAddGoUnbindAndBindAgain() {
        InspectorFixture f(kSource);
        f.panel->setWindowInspectorTab(InspectorTab::events);
        settle();
        // Looks the card up at each use, so it still finds the right one after an edit has rebuilt
        // the cards.
        auto card = [&](const char* event) { return f.child<EventCard>(QStringLiteral("eventCard/") + QLatin1String(event)); };
        QVERIFY(card("OnLoad") && card("OnClose") && card("OnResize"));
        QVERIFY(!card("OnLoad")->isBound());
        // Adding does two things in the code: it binds the event and writes the function. The
        // handler's name joins the variable and the event, so win and OnLoad give Win_OnLoad.
        QTest::mouseClick(card("OnLoad")->addButton(), Qt::LeftButton);
        settle();
        QVERIFY(f.code().find("win.OnLoad = Win_OnLoad\n") != std::string::npos);
        QVERIFY(f.code().find("Function Win_OnLoad(sender As Object, event As Object)") != std::string::npos);
        QVERIFY(card("OnLoad")->isBound());
        QCOMPARE(card("OnLoad")->handlerLink()->text(), QStringLiteral("Win_OnLoad"));
        // The event cards belong to the form mode face, so this mode is set before the link is
        // clicked; the click itself must then lead to the code.
        f.state.editor().setEditorMode(EditorMode::form);
        settle();
        QTest::mouseClick(card("OnLoad")->handlerLink(), Qt::LeftButton);
        settle();
        QCOMPARE(f.state.editor().editorMode(), EditorMode::code);
        const auto lines = QString::fromStdString(f.code()).split(QLatin1Char('\n'));
        QVERIFY(f.state.editor().scrollToLine());
        // The editor shows the handler with the caret in its body, the line under the declaration.
        QVERIFY(lines[int(*f.state.editor().scrollToLine()) - 2].startsWith(
            QLatin1String("Function Win_OnLoad(")));

        f.state.editor().setEditorMode(EditorMode::form);
        settle();
        // Unbinding removes the assignment but keeps the function, since it may hold code the user
        // has written.
        QTest::mouseClick(card("OnLoad")->unbindButton(), Qt::LeftButton);
        settle();
        QVERIFY(f.code().find("win.OnLoad") == std::string::npos); // unbound in the code
        QVERIFY(f.code().find("Function Win_OnLoad(") != std::string::npos); // the function stays
        QVERIFY(!card("OnLoad")->isBound());
        // Adding again finds the function that was kept and binds to it; the count of 1 shows that
        // no second copy is written.
        QTest::mouseClick(card("OnLoad")->addButton(), Qt::LeftButton);
        settle();
        QVERIFY(f.code().find("win.OnLoad = Win_OnLoad\n") != std::string::npos);
        QCOMPARE(QString::fromStdString(f.code()).count(QStringLiteral("Function Win_OnLoad(")), 1);
    }

    void controlHeaderAndCommonRows() {
        InspectorFixture f(kSource);
        f.select("okButton");
        auto* header = f.child<QWidget>(QStringLiteral("controlHeader"));
        QCOMPARE(header->findChild<QLabel*>(QStringLiteral("titleText"))->text(), QStringLiteral("okButton"));
        QCOMPARE(header->findChild<QLabel*>(QStringLiteral("subtitleText"))->text(), QStringLiteral("Button"));
        // mid(3) skips the headers of the window's own section, WINDOW, APPEARANCE and BEHAVIOR,
        // which come before the control's.
        QCOMPARE(sectionTitles(f.panel->column()).mid(3),
                 (QStringList{"CONTROL", "PIN", "STYLE", "TEXT", "BUTTON STYLE", "STATES"}));

        // The position is the second and third argument of the Add call, so X changes the 40 after
        // the name.
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/X")), QStringLiteral("60"));
        QVERIFY(f.code().find("AddButton(\"okButton\", 60, 40") != std::string::npos);
        // Refused, with the reason one line under the row, until Escape brings the value back.
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Y")), QStringLiteral("-1"));
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("CONTROL/Y"))->text(), QStringLiteral("-1"));
        // X and Y share one row, so the reason label carries the row's name, Pos, and not that of
        // the field refused.
        auto* reason = f.child<QLabel>(QStringLiteral("CONTROL/Pos#reason"));
        QVERIFY(reason);
        // isHidden() tells whether the label itself was hidden, whatever the state of its parents,
        // where isVisible() would also depend on them.
        QVERIFY(!reason->isHidden());
        QCOMPARE(reason->text(), QStringLiteral("From 0 to 10000"));
        QTest::keyClick(f.child<QLineEdit>(QStringLiteral("CONTROL/Y")), Qt::Key_Escape);
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("CONTROL/Y"))->text(), QStringLiteral("40"));
        QVERIFY(reason->isHidden());
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Width")), QStringLiteral("99999999999"));
        QVERIFY(f.code().find("99999999999") == std::string::npos);
        // Brings the old width back before the next entry, which starts from a field without a
        // refusal.
        QTest::keyClick(f.child<QLineEdit>(QStringLiteral("CONTROL/Width")), Qt::Key_Escape);
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Width")), QStringLiteral("120"));
        QVERIFY(f.code().find("\"Width\": 120") != std::string::npos);
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Height")), QStringLiteral("0")); // reverts
        QVERIFY(f.code().find("\"Height\": 0") == std::string::npos);

        // This name belongs to the label, so it is refused and the button keeps its name in the
        // code.
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Name")), QStringLiteral("nameLabel"));
        QVERIFY(f.code().find("AddButton(\"okButton\"") != std::string::npos);
        // Trimmed and accepted. The renamed control must stay the selected one, and the header has
        // to show the new name.
        enter(f.child<QLineEdit>(QStringLiteral("CONTROL/Name")), QStringLiteral(" sendButton "));
        QVERIFY(f.code().find("AddButton(\"sendButton\"") != std::string::npos);
        QCOMPARE(f.state.selectedFormControl()->name, std::string("sendButton"));
        QCOMPARE(f.child<QWidget>(QStringLiteral("controlHeader"))->findChild<QLabel*>(QStringLiteral("titleText"))->text(),
                 QStringLiteral("sendButton"));
    }

    void aReadBackKeepsFocusCaretAndScroll() {
        // The low height makes the sections longer than the panel, so that there is something to
        // scroll.
        InspectorFixture f(kSource, 300);
        // hasFocus() below is true just for a widget in the active window.
        f.panel->activateWindow();
        f.select("okButton");
        auto* x = f.child<QLineEdit>(QStringLiteral("CONTROL/X"));
        f.panel->scrollArea().ensureWidgetVisible(x);
        settle();
        const int scrolled = f.panel->scrollArea().verticalScrollBar()->value();
        // Without a real scroll offset, the comparison after the edit would hold even if the
        // position were lost.
        QVERIFY(scrolled > 0);
        enter(x, QStringLiteral("70"));
        auto* again = f.child<QLineEdit>(QStringLiteral("CONTROL/X"));
        // Accepts either outcome of the read-back, the same field or a new one. What counts is
        // that the field found now has the focus, the caret and the scroll position.
        QVERIFY(again != x || f.code().find("\"okButton\", 70, 40") != std::string::npos);
        QVERIFY(f.code().find("\"okButton\", 70, 40") != std::string::npos);
        QVERIFY(again->hasFocus());
        // The caret stands after the two digits of "70", where typing left it.
        QCOMPARE(again->cursorPosition(), 2);
        QCOMPARE(f.panel->scrollArea().verticalScrollBar()->value(), scrolled);
        // A model change (a drag in the designer) updates the rows in place.
        f.state.selectedFormControl()->set<&FormControl::x>(12.9);
        settle();
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("CONTROL/X")), again);
        QCOMPARE(again->text(), QStringLiteral("12"));
    }

    void hintIsOneAddCallEntry() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                              "win.AddTextField(\"nameField\", 40, 80)\n"
                                              "win.GetControl(\"nameField\").Placeholder = \"Old\"\n"
                                              "win.Show()\n");
        InspectorFixture f(source);
        f.select("nameField");
        const InspectorEdits edits(*f.panel);
        // The old hint is a separate statement. Setting a new one must remove that line and write
        // a Placeholder entry into the Add call, or the later statement would win when the program
        // runs.
        edits.setHint(f.state.selectedFormControl(), "Your \"name\"");
        settle();
        QCOMPARE(f.code(), std::string("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                       "win.AddTextField(\"nameField\", 40, 80, {\"Placeholder\": \"Your \\\"name\\\"\"})\n"
                                       "win.Show()\n"));
        QCOMPARE(f.state.selectedFormControl()->placeholder, std::string("Your \"name\""));
        // An empty hint removes the entry, and as it was the only one the braces go with it.
        edits.setHint(f.state.selectedFormControl(), "");
        settle();
        QCOMPARE(f.code(), std::string("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                       "win.AddTextField(\"nameField\", 40, 80)\n"
                                       "win.Show()\n"));
    }

    void textsRoundTripThroughTheCode() {
        InspectorFixture f(kSource);
        f.select("nameField");
        const InspectorEdits edits(*f.panel);
        // Holds a line break, quotes, a backslash and a tab, which all need escaping inside a
        // string literal. The same text goes through three different writers: text, hint and
        // title.
        const std::string odd = "Line 1\nSay \"hi\" \\ ok\ttab";
        edits.setText(f.state.selectedFormControl(), odd);
        settle();
        QCOMPARE(f.state.selectedFormControl()->text, odd);
        edits.setHint(f.state.selectedFormControl(), odd);
        settle();
        QCOMPARE(f.state.selectedFormControl()->placeholder, odd);
        edits.setTitle(odd);
        settle();
        QCOMPARE(f.state.currentForm()->title, odd);
        // Each still a single statement: the text holds no raw line break of its own.
        QCOMPARE(QString::fromStdString(f.code()).count(QLatin1Char('\n')), kSource.count(QLatin1Char('\n')));
    }

    void tabSectionConditionsAndEdits() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                              "win.AddLabel(\"caption\", 10, 10)\n"
                                              "win.AddRectangle(\"box\", 10, 40)\n"
                                              "Var pages As Object = win.AddTabControl(\"pages\", 100, 100, "
                                              "{\"Tabs\": [\"One\", \"Two\", \"Three\"]})\n"
                                              "win.Show()\n");
        InspectorFixture f(source);
        // Neither the tab control itself nor a rectangle is offered a parent tab, although the
        // form has a tab control.
        for (const char* name : {"pages", "box"}) {
            f.select(name);
            QVERIFY2(!sectionTitles(f.panel->column()).contains(QStringLiteral("TAB")), name);
        }
        f.select("caption");
        QVERIFY(sectionTitles(f.panel->column()).contains(QStringLiteral("TAB")));
        auto* parent = f.child<InspectorPicker>(QStringLiteral("TAB/Parent"));
        // The two entries are "(None)" and the one tab control of the form.
        QCOMPARE(parent->count(), 2);
        QCOMPARE(parent->currentText(), QStringLiteral("(None)"));
        // The page picker depends on a parent being chosen, so it is absent at first.
        QVERIFY(!f.child<InspectorPicker>(QStringLiteral("TAB/Tab")));

        RecordingWriters rec;
        f.panel->setWriters(&rec);
        // The recorder writes no code, so the page picker that appears next must come from the
        // model: the edit itself sets the parent and starts on page 0.
        parent->activated(1);
        settle();
        QCOMPARE(rec.calls, QStringList{QStringLiteral("updateControlParentTab caption '' now 'pages' page 0")});
        auto* page = f.child<InspectorPicker>(QStringLiteral("TAB/Tab"));
        QVERIFY(page);
        // Pages are numbered from 0, so the third tab is labelled 2, and the value behind the
        // entry is the same number.
        QCOMPARE(page->itemText(2), QStringLiteral("2: Three"));
        QCOMPARE(page->valueAt(2).toLongLong(), 2);
        page->activated(0); // the page shown: written all the same
        settle();
        QCOMPARE(rec.calls.last(), QStringLiteral("setControlNumberProperty caption Tab 0"));
        // Back to no parent. The writer is told the old parent, "pages", while the control already
        // holds an empty one and page -1.
        f.child<InspectorPicker>(QStringLiteral("TAB/Parent"))->activated(0);
        settle();
        QCOMPARE(rec.calls.last(), QStringLiteral("updateControlParentTab caption 'pages' now '' page -1"));

        // A label alone in a form without tab controls has no TAB section.
        InspectorFixture plain(kSource);
        plain.select("nameLabel");
        QVERIFY(!sectionTitles(plain.panel->column()).contains(QStringLiteral("TAB")));
    }

    void eventsPerKindActionPickerTrashAndAddAgain() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                              "win.AddButton(\"button1\", 10, 10)\n"
                                              "win.AddCanvas(\"sketch\", 10, 60)\n"
                                              "win.AddProgressBar(\"bar\", 10, 200)\n"
                                              "win.Show()\n");
        InspectorFixture f(source);
        // Set before anything is selected; the controls selected below all open on this tab.
        f.panel->setInspectorTab(InspectorTab::events);
        f.select("sketch");
        QStringList cards;
        // Cards are named "eventCard/" plus the event, and mid(10) cuts off those ten characters.
        // The order of the cards must match the order in which a canvas lists its events.
        for (EventCard* card : f.panel->column()->findChildren<EventCard*>())
            cards << card->objectName().mid(10);
        QCOMPARE(cards, (QStringList{"OnClick", "OnMouseDown", "OnMouseDrag", "OnMouseUp", "OnMouseMove", "OnPaint",
                                     "OnRightClick"}));
        f.select("bar");
        QVERIFY(f.child<QWidget>(QStringLiteral("noEventsPlaceholder")));

        f.select("button1");
        auto* action = f.child<InspectorPicker>(QStringLiteral("buttonActionPicker"));
        QVERIFY(action);
        // Nothing in the source gives the button an action or a handler, so the picker shows the
        // default.
        QCOMPARE(action->currentText(), QStringLiteral("Close Window"));
        QVERIFY(f.child<EventCard>(QStringLiteral("eventCard/OnRightClick"))->addButton());
        action->activated(1);
        settle();
        QVERIFY(f.code().find("AddButton(\"button1\", 10, 10, {\"ButtonAction\": \"NoAction\"})") != std::string::npos);
        // Found again, since the write may have replaced the picker.
        action = f.child<InspectorPicker>(QStringLiteral("buttonActionPicker"));
        QCOMPARE(action->currentText(), QStringLiteral("No Action"));
        // The default action needs no entry, so choosing it removes ButtonAction together with the
        // braces around it.
        action->activated(0);
        settle();
        QVERIFY(f.code().find("AddButton(\"button1\", 10, 10)\n") != std::string::npos);
        action = f.child<InspectorPicker>(QStringLiteral("buttonActionPicker"));
        // Index 2 is the divider, which is why the entry after it is 3. Choosing it binds OnClick
        // and writes the function, and no ButtonAction may be left beside the handler.
        action->activated(3); // after the divider: Custom Function...
        settle();
        QVERIFY(f.code().find("\"OnClick\": Button1_OnClick") != std::string::npos);
        QVERIFY(f.code().find("ButtonAction") == std::string::npos);
        f.state.editor().setEditorMode(EditorMode::form);
        settle();
        auto* click = f.child<EventCard>(QStringLiteral("eventCard/OnClick"));
        QVERIFY(click && click->isBound());
        QVERIFY(click->findChild<QWidget*>(QStringLiteral("boundDot")));

        QTest::mouseClick(click->unbindButton(), Qt::LeftButton);
        settle();
        QVERIFY(f.code().find("\"OnClick\"") == std::string::npos);
        QVERIFY(f.code().find("Function Button1_OnClick(") != std::string::npos);
        // The action picker takes the place of the bound state again as soon as OnClick has no
        // handler.
        QVERIFY(f.child<InspectorPicker>(QStringLiteral("buttonActionPicker"))); // unbound: the picker again
        f.child<InspectorPicker>(QStringLiteral("buttonActionPicker"))->activated(3);
        settle();
        QVERIFY(f.code().find("\"OnClick\": Button1_OnClick") != std::string::npos);
        // The function kept by the unbinding is bound again and not written a second time.
        QCOMPARE(QString::fromStdString(f.code()).count(QStringLiteral("Function Button1_OnClick(")), 1);
    }

    // A line the palette has just placed has no colour of its own: a grey swatch and "—", not black.
    void aNewLineShowsNoColour() {
        InspectorFixture f(kSource);
        // Added to the form model directly, without any code, which gives a line whose colour has
        // not been set.
        const auto line = f.state.currentForm()->addControl(FormControlType::Line, 20, 200);
        f.state.setSelectedFormControl(line);
        settle();
        auto* hex = f.child<QLabel>(QStringLiteral("LINE STYLE/Color#hex"));
        QVERIFY(hex);
        QCOMPARE(hex->text(), QStringLiteral("\u2014"));
        auto* swatch = f.child<InspectorColorSwatch>(QStringLiteral("LINE STYLE/Color"));
        QVERIFY(swatch);
        QCOMPARE(swatch->hex(), QString());
    }

    // A row with no colour of its own: Cancel leaves the code exactly as it was (never an empty colour),
    // and the colours clicked before OK make one write.
    void theColourDialogWritesOnceOnOkAndNothingOnCancel() {
        InspectorFixture f(QStringLiteral("Var win As Object = Form.Window(\"Shapes\", 480, 320)\n"
                                          "win.AddRectangle(\"box\", 20, 20)\n"
                                          "win.Show()\n"));
        f.select("box");
        // The exact text to compare with; no step below may change a byte of it.
        const std::string source = f.code();
        RecordingWriters recording;
        f.panel->setWriters(&recording);
        auto* border = f.child<InspectorColorSwatch>(QStringLiteral("FILL & STROKE/Border"));
        QVERIFY(border);
        // An empty string means that no colour is set, which Cancel has to tell apart from a real
        // colour such as black.
        QCOMPARE(border->hex(), QString());
        QTest::mouseClick(border, Qt::LeftButton);
        QColorDialog* dialog = f.panel->colorDialog();
        QVERIFY(dialog && dialog->isVisible());
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            dialog->setCurrentColor(colour);
            settle();
        }
        // The last colour picked is already in the model while the dialog is open, so Cancel has
        // something to take back.
        QCOMPARE(f.state.selectedFormControl()->strokeColor, std::string("#0000FF"));
        dialog->reject();
        settle();
        QCOMPARE(recording.calls, QStringList());
        // Restored to empty and not to some default colour, and the row shows the dash again.
        QCOMPARE(f.state.selectedFormControl()->strokeColor, std::string());
        QCOMPARE(f.child<QLabel>(QStringLiteral("FILL & STROKE/Border#hex"))->text(), QStringLiteral("\u2014"));

        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("FILL & STROKE/Fill")), Qt::LeftButton);
        // Three picks but one expected call, holding the last: 0x33, 0x66 and 0x99 are written as
        // #336699.
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(0x33, 0x66, 0x99)}) {
            dialog->setCurrentColor(colour);
            settle();
        }
        dialog->accept();
        settle();
        QCOMPARE(recording.calls, QStringList{QStringLiteral("setControlColorProperty box FillColor #336699")});
        // Null hands the rows back to the real writers. The code is still the source, because the
        // Fill edit went to the recorder.
        f.panel->setWriters(nullptr);
        QCOMPARE(f.code(), source);

        // With the real writers: Cancel on the empty row leaves every byte.
        QTest::mouseClick(f.child<InspectorColorSwatch>(QStringLiteral("FILL & STROKE/Border")), Qt::LeftButton);
        dialog->setCurrentColor(QColor(Qt::yellow));
        settle();
        // Escape rejects a QDialog just as the Cancel button does, so this covers the keyboard way
        // out.
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.code(), source);
    }

    // A window that no variable holds cannot be written: its rows are greyed with the palette's reason
    // and take nothing, on both tabs; the tabs themselves still switch.
    void aWindowNoVariableHoldsIsGreyedWithTheReason() {
        // The window is created and shown in one expression, so no variable exists on which a
        // property line could be written.
        const QString source = QStringLiteral("Form.Window(\"Quiz\", 300, 200).Show()\n");
        InspectorFixture f(source);
        QCOMPARE(f.state.currentForm()->title, std::string("Quiz"));
        // The reason is converted by pointer and length, so the conversion does not depend on a
        // terminating zero.
        const QString reason = QString::fromUtf8(kNoWindowVariableReason.data(), qsizetype(kNoWindowVariableReason.size()));
        for (const char* name : {"WINDOW/Type", "WINDOW/Title", "WINDOW/Width", "WINDOW/Height", "APPEARANCE/BG Color",
                                 "APPEARANCE/Opacity", "BEHAVIOR/Resizable", "BEHAVIOR/On Top"}) {
            // Asked for as a plain QWidget because the list mixes pickers, text fields, swatches,
            // sliders and switches.
            auto* editor = f.child<QWidget>(QLatin1String(name));
            QVERIFY2(editor && !editor->isEnabled(), name);
            QCOMPARE(editor->toolTip(), reason);
        }
        auto* title = f.child<QLineEdit>(QStringLiteral("WINDOW/Title"));
        // Sends real clicks and keys, so the test covers the refusal of input and not just the
        // greyed look.
        QTest::mouseClick(title, Qt::LeftButton);
        QTest::keyClicks(title, QStringLiteral("Lesson"));
        QTest::keyClick(title, Qt::Key_Return);
        settle();
        QCOMPARE(f.code(), source.toStdString());
        QCOMPARE(title->text(), QStringLiteral("Quiz"));

        auto* tabs = f.child<InspectorTabBar>(QStringLiteral("windowTabs"));
        // The tab bar writes no code, so it stays enabled and the events can still be looked at.
        QVERIFY(tabs && tabs->isEnabled());
        QTest::mouseClick(&tabs->button(InspectorTab::events), Qt::LeftButton);
        settle();
        auto* card = f.child<EventCard>(QStringLiteral("eventCard/OnLoad"));
        // The add button exists but is disabled along with its card, and gives the same reason as
        // the property rows.
        QVERIFY(card && !card->isEnabled() && card->addButton() && !card->addButton()->isEnabled());
        QCOMPARE(card->addButton()->toolTip(), reason);
    }

    void symbolAndImageRows() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                                              "win.AddCanvas(\"sketch\", 10, 60, {\"SystemImage\": \"star\"})\n"
                                              "win.Show()\n");
        InspectorFixture f(source);
        f.select("sketch");
        // Rows of the canvas's own section, built here into a column of their own.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // A column can be built on any host widget. Its edits still go through the fixture's
        // panel, so they reach the fixture's code.
        InspectorColumn column(*f.panel, &host, layout);
        // The header has to be added before the rows: its title becomes the first part of their
        // object names, as in "CANVAS/Symbol".
        column.addHeader(QStringLiteral("CANVAS"));
        addSymbolRow(column, f.state.selectedFormControl());
        addImageRow(column, f.state.selectedFormControl());
        auto* browse = host.findChild<QToolButton*>(QStringLiteral("CANVAS/Symbol#browse"));
        QVERIFY(browse && !browse->isEnabled());
        QCOMPARE(browse->toolTip(), QStringLiteral("Symbol browser not available on this system"));
        QCOMPARE(host.findChild<QToolButton*>(QStringLiteral("CANVAS/Image#browse"))->toolTip(),
                 QStringLiteral("Browse for image file"));

        // An empty symbol removes the SystemImage entry and does not write an empty string.
        enter(host.findChild<QLineEdit*>(QStringLiteral("CANVAS/Symbol")), QString());
        QVERIFY(f.code().find("SystemImage") == std::string::npos);
        const InspectorEdits edits(*f.panel);
        // The fixture's project holds no such picture, so the path is written without the file
        // having to exist. It lies inside the project and is shortened to "pics/logo.png".
        edits.setImageFile(f.state.selectedFormControl(), f.project + QStringLiteral("/pics/logo.png"));
        settle();
        QVERIFY(f.code().find("{\"Image\": \"pics/logo.png\"}") != std::string::npos);
        // Outside the project the path stays absolute, and it replaces the earlier Image entry
        // instead of adding a second one.
        edits.setImageFile(f.state.selectedFormControl(), QStringLiteral("/opt/art/logo.png"));
        settle();
        QVERIFY(f.code().find("{\"Image\": \"/opt/art/logo.png\"}") != std::string::npos);
    }
};

// Uses its own main and not QTEST_MAIN, so that runPanelTests can do the setup and run the list of
// test objects. The object lives on the stack here and is passed by address.
int main(int argc, char** argv) {
    InspectorViewTest test;
    return runPanelTests(argc, argv, {&test});
}

#include "InspectorViewTest.moc"
