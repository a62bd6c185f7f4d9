// The style editor: the list, the "New Style" sheet, the property editors and the file on disk after
// each edit.

#include "PanelsTestSupport.h"
#include "ide/designer/StyleEditorPane.h"
#include "ide/designer/StyleEditorView.h"
#include "ide/designer/StyleListRows.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace tolvarine;
using namespace tolvarine::testing;
using nlohmann::json;

namespace {

// A shown style editor on a window's state, with a project open unless `withProject` is false.
struct Shown {
    // Members are built in this order and destroyed in reverse. The window must stay above the
    // view, since the view's initializer dereferences `window.state`, and the view has to be gone
    // before the state it works on.
    PanelsWindow window;
    QString project;
    StyleEditorView view{*window.state};
    // Opens the project before the view is shown, so a test starts with its styles already loaded.
    // An empty `styleFile` leaves Styles.style out of the project altogether. Without a project,
    // `styleFile` is ignored and `project` stays empty, so `onDisk()` has no project file to read.
    explicit Shown(bool withProject = true, const QString& styleFile = QString()) {
        if (withProject) {
            std::vector<std::pair<QString, QString>> files = {
                {QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}};
            if (!styleFile.isEmpty()) files.emplace_back(QStringLiteral("Styles.style"), styleFile);
            project = window.makeProject(QStringLiteral("Styles"), files);
            window.state->openProject(project);
        }
        view.resize(820, 620);
        view.show();
        // A window that is not exposed in time is logged and the test goes on; it is the checks in
        // the test itself that then pass or fail.
        if (!QTest::qWaitForWindowExposed(&view)) qWarning("the style editor was not shown");
    }
    // The flush comes first because an edit may still be waiting to be written, and reading
    // without it could return the file from before the edit. The parser throws on text that is not
    // JSON, so a damaged file ends the test instead of comparing as an empty sheet.
    json onDisk() const {
        window.state->flushStyleSheet();
        return json::parse(readText(project + QStringLiteral("/Styles.style")).toStdString());
    }
    // A style missing from the file comes back as null, because `operator[]` on the temporary
    // object adds the key. Null differs from the `{}` of a style with nothing set, but
    // `contains()` is false on both, so check that the style exists where the difference matters.
    json styleOnDisk(const std::string& name) const { return onDisk()["styles"][name]; }
    const FormStyleMap& styles() const { return window.state->styleSheet().userStyles(); }
    // The kind is needed because one name can have both a built-in and a custom row. A failed
    // check returns from this helper alone: the failure is recorded, and the calling test
    // continues with its next line.
    void clickRow(const std::string& name, StyleListRows::RowKind kind) {
        const QRect frame = view.listRows().rowFrame(name, kind);
        QVERIFY(frame.isValid());
        QTest::mouseClick(&view.listRows(), Qt::LeftButton, {}, frame.center());
    }
    // Valid only while a style is selected: `editorPane()` is null otherwise, which several tests
    // check before they would call this.
    StyleEditorPane& pane() { return *view.editorPane(); }
    // Looks the control up by object name in the current pane and gives null when there is none.
    // Tests rely on that null to show that a control is left out, such as the size field of a
    // built-in style. A pane must exist.
    template <typename T> T* child(const char* name) {
        return view.editorPane()->findChild<T*>(QLatin1String(name));
    }
    // Types `text` into an empty field, as the user does.
    void type(const char* field, const QString& text) {
        QLineEdit* edit = child<QLineEdit>(field);
        edit->setFocus();
        // The old text is removed with a key press, so the field sees a user's edit even when
        // `text` is empty; `setText` would not emit `textEdited`. The new text then arrives one
        // key at a time, and the editor passes through every partial value on the way.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(edit, text);
    }
    // Picks an option by its visible text. `setCurrentIndex` changes the box but does not emit
    // `activated`, which Qt keeps for choices made by the user, so the signal is emitted by hand
    // after the index is set. An unknown option ends the helper before the box is touched.
    void choose(const char* picker, const QString& option) {
        QComboBox* box = child<QComboBox>(picker);
        const int index = box->findText(option);
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
};

} // namespace

// The private slots are run as separate tests. Each builds its own `Shown`, so the styles,
// selection and undo steps of one test do not reach the next. Most edit through the widgets and
// then compare the model, the pane and the file, since an edit has to arrive in all three.
// `Q_OBJECT` in a .cpp file is why the .moc file is included at the end.
class StyleEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createTrimsTheNameAndRefusesBuiltInAndTakenNames() {
        Shown shown;
        QDialog& sheet = shown.view.addSheet();
        QTest::mouseClick(&shown.view.addStyleButton(), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QVERIFY(!shown.view.createButton().isEnabled());
        QTest::keyClicks(&shown.view.newStyleField(), QStringLiteral(" \t "));
        QVERIFY(!shown.view.createButton().isEnabled());
        shown.view.newStyleField().clear();
        // Spaces and a tab around the name are dropped while the one inside stays, so "  My
        // Style\t " is stored as "My Style". The count below looks for exactly that key.
        QTest::keyClicks(&shown.view.newStyleField(), QStringLiteral("  My Style\t "));
        QVERIFY(shown.view.createButton().isEnabled());
        QTest::keyClick(&shown.view.newStyleField(), Qt::Key_Return); // "Create" is the default button
        QVERIFY(!sheet.isVisible());
        QCOMPARE(shown.styles().count("My Style"), std::size_t(1));
        // A new style is written as an empty object, not left out for having no values, so it
        // survives closing and reopening the project.
        QVERIFY((shown.onDisk()) == (json::parse(R"({"styles": {"My Style": {}}, "version": 1})")));
        QVERIFY((shown.view.selectedStyleName()) == (std::optional<std::string>("My Style")));
        QVERIFY(shown.view.editorPane() && !shown.pane().isBuiltIn());
        QCOMPARE(shown.child<QLabel>("styleTitle")->text(), QStringLiteral("Style: My Style"));

        // Reopened, the field is empty; a built-in name and a taken one leave it open and change nothing.
        shown.view.showAddSheet();
        QCOMPARE(shown.view.newStyleField().text(), QString());
        // " Heading " shows that the name is trimmed before it is compared with the built-in ones.
        // The field keeps the refused text with its spaces, so the user can correct it, and the
        // count stays at the one style made above.
        for (const char* refused : {"Body", "My Style", " Heading "}) {
            shown.view.newStyleField().setText(QLatin1String(refused));
            QTest::mouseClick(&shown.view.createButton(), Qt::LeftButton);
            QVERIFY(sheet.isVisible());
            QCOMPARE(shown.view.newStyleField().text(), QLatin1String(refused));
            QCOMPARE(shown.styles().size(), std::size_t(1));
        }
        // Names are compared case by case: "body" differs from the built-in "Body" and is
        // accepted. It is the second style, which the count of 2 after "Cancel" relies on.
        shown.view.newStyleField().setText(QStringLiteral("body"));
        QTest::mouseClick(&shown.view.createButton(), Qt::LeftButton);
        QCOMPARE(shown.styles().count("body"), std::size_t(1));

        // "Cancel" clears the field and closes the sheet without touching the styles.
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Draft"));
        QTest::mouseClick(&shown.view.cancelButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(shown.view.newStyleField().text(), QString());
        QCOMPARE(shown.styles().size(), std::size_t(2));
    }

    void listsSortedNamesAndSelectsByName() {
        // The expected order is that of plain string comparison, capitals before small letters:
        // "Alpha", "Body", "alpha", "beta". "Alpha" and "alpha" are two separate styles.
        Shown shown(true, QStringLiteral(R"({"version": 1, "styles": {"beta": {}, "alpha": {}, "Alpha": {},
                                             "Body": {"fontSize": 40}}})"));
        QVERIFY((shown.view.customStyleNames()) ==
                ((std::vector<std::string>{"Alpha", "Body", "alpha", "beta"})));
        // A project's style under a built-in name is listed twice, and both rows show the one selection,
        // which opens the built-in, read-only editor.
        shown.clickRow("Body", StyleListRows::RowKind::custom);
        QVERIFY((shown.view.selectedStyleName()) == (std::optional<std::string>("Body")));
        int highlighted = 0;
        for (const auto& row : shown.view.listRows().rows())
            highlighted += shown.view.listRows().isHighlighted(row);
        QCOMPARE(highlighted, 2);
        QVERIFY(shown.pane().isBuiltIn());
        QVERIFY(!shown.child<QPushButton>("deleteStyleButton"));
        // The built-in values win over the project's: the file gives "Body" a size of 40, yet the
        // preview says 13pt.
        QCOMPARE(shown.child<QLabel>("previewSummary")->text(), QStringLiteral("13pt regular System"));

        // A second editor whose project has no style file. The headings and the "No custom styles"
        // line are rows of the list too, so the comparison covers them along with the style names.
        Shown empty;
        std::vector<std::string> texts;
        for (const auto& row : empty.view.listRows().rows())
            texts.push_back(row.name);
        QVERIFY((texts) == ((std::vector<std::string>{"BUILT-IN", "Heading", "Subheading", "Body", "Caption",
                                                      "Footnote", "CUSTOM", "No custom styles"})));
        QVERIFY(!empty.view.editorPane());
        QVERIFY(empty.view.noSelectionPlaceholder().isVisible());
    }

    void builtInStylesShowTheirValuesReadOnly() {
        Shown shown;
        shown.clickRow("Caption", StyleListRows::RowKind::builtIn);
        QVERIFY(shown.pane().isBuiltIn());
        QVERIFY(!shown.child<QLineEdit>("fontSizeField"));
        QStringList texts;
        // The values of a built-in style are plain labels, so collecting the label texts is enough
        // to find them. Unset values must be spelled out as well, which is why "(System)",
        // "Default" and "(None)" are expected beside "11pt" and "#666666".
        for (QLabel* label : shown.view.editorPane()->findChildren<QLabel*>())
            texts << label->text();
        for (const char* expected : {"Built-in styles cannot be modified.", "(System)", "11pt", "regular",
                                     "Italic", "Default", "(None)", "#666666"})
            QVERIFY2(texts.contains(QLatin1String(expected)), expected);
        QCOMPARE(shown.child<QLabel>("previewSummary")->text(), QStringLiteral("11pt regular System italic"));
    }

    void numberFieldsStoreWholeTextsAsNumbersOrUnset() {
        Shown shown;
        shown.window.state->styleSheet().setUserStyle("Big", {});
        shown.view.selectStyle("Big");
        struct Case {
            const char* field;
            const char* key;
            QString typed;
            std::optional<double> stored;
        };
        // The cases run in order on one style, and a refused text follows a stored number on
        // purpose: after "1e1" has stored 10, " 14" must remove the key and not leave 10 behind.
        // Surrounding spaces, "inf" and "nan" count as no number. There is no lower limit, so -3
        // is stored, and 0 is a value of its own, distinct from unset.
        const std::vector<Case> cases = {
            {"fontSizeField", "fontSize", QStringLiteral("1e1"), 10.0},
            {"fontSizeField", "fontSize", QStringLiteral(" 14"), std::nullopt},
            {"fontSizeField", "fontSize", QStringLiteral("14 "), std::nullopt},
            {"fontSizeField", "fontSize", QStringLiteral("inf"), std::nullopt},
            {"fontSizeField", "fontSize", QStringLiteral("-3"), -3.0},
            {"fontSizeField", "fontSize", QStringLiteral("abc"), std::nullopt},
            {"fontSizeField", "fontSize", QStringLiteral("13.5"), 13.5},
            {"letterSpacingField", "letterSpacing", QStringLiteral("0"), 0.0},
            {"letterSpacingField", "letterSpacing", QStringLiteral("nan"), std::nullopt},
            {"lineHeightField", "lineHeight", QStringLiteral("1.25"), 1.25},
            {"lineHeightField", "lineHeight", QString(), std::nullopt},
        };
        for (const Case& c : cases) {
            shown.type(c.field, c.typed);
            const json disk = shown.styleOnDisk("Big");
            if (c.stored) {
                QVERIFY2(disk.contains(c.key), qPrintable(c.typed));
                QCOMPARE(disk[c.key].get<double>(), *c.stored);
            } else {
                QVERIFY2(!disk.contains(c.key), qPrintable(c.typed));
            }
        }
        // Typing stores on every keystroke: "14" stores 1, then 14; the field keeps the typed text.
        shown.type("fontSizeField", QStringLiteral("14"));
        QVERIFY((shown.styles().at("Big").fontSize) == (std::optional<double>(14)));
        // Leaving a field shows the stored value: the whole-number part of a size, "%.1f" of a height.
        shown.type("fontSizeField", QStringLiteral("13.5"));
        // Stands in for the user leaving the field, without moving the focus. The size is cut and
        // not rounded, so 13.5 appears as "13" both here and in the preview summary. The line
        // height was emptied by the last case above and must stay empty, not turn into "0.0".
        Q_EMIT shown.child<QLineEdit>("fontSizeField")->editingFinished();
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("13"));
        QCOMPARE(shown.child<QLabel>("previewSummary")->text(), QStringLiteral("13pt regular System"));
        Q_EMIT shown.child<QLineEdit>("lineHeightField")->editingFinished();
        QCOMPARE(shown.child<QLineEdit>("lineHeightField")->text(), QString());
    }

    void sizesWithoutAWholePartShowADash() {
        Shown shown(false);
        FormStyleDefinition odd;
        // Three values that cannot be shown as ordinary numbers: infinity, not-a-number, and a
        // finite one far beyond what a whole-number type holds. Set directly on the sheet, they
        // bypass the field's own check of typed text.
        odd.fontSize = std::numeric_limits<double>::infinity();
        odd.letterSpacing = std::nan("");
        odd.lineHeight = 1e300;
        shown.window.state->styleSheet().setUserStyle("Odd", odd);
        shown.view.selectStyle("Odd");
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("—"));
        QCOMPARE(shown.child<QLineEdit>("letterSpacingField")->text(), QStringLiteral("—"));
        QCOMPARE(shown.child<QLineEdit>("lineHeightField")->text(), QStringLiteral("—"));
        QVERIFY(shown.child<QLabel>("previewSummary")->text().startsWith(QStringLiteral("— ")));
        // Grabbing the pane forces it to be painted, so the preview has to cope with an infinite
        // size here and with a hugely negative one below.
        QVERIFY(!shown.view.editorPane()->grab().isNull());
        // -1e12 does not fit in 32 bits but does in 64, and it is shown in full, so the dash is
        // not used merely for large numbers. The style is not selected again: the open pane must
        // follow a change made to the sheet from elsewhere.
        odd.fontSize = -1e12;
        shown.window.state->styleSheet().setUserStyle("Odd", odd);
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("-1000000000000"));
        QVERIFY(!shown.view.editorPane()->grab().isNull());
    }

    void pickersAndFlagsStoreTheirValueOrUnset() {
        Shown shown;
        shown.window.state->styleSheet().setUserStyle("Big", {});
        shown.view.selectStyle("Big");
        shown.choose("fontWeightPicker", QStringLiteral("Bold"));
        shown.choose("textTransformPicker", QStringLiteral("UPPERCASE"));
        shown.choose("fontFamilyPicker", QStringLiteral("Georgia"));
        QTest::mouseClick(shown.child<QCheckBox>("italicBox"), Qt::LeftButton);
        QTest::mouseClick(shown.child<QCheckBox>("strikethroughBox"), Qt::LeftButton);
        // The whole object is compared, which also proves that untouched properties add no keys.
        // The stored words differ from the labels: "Bold" is written as "bold" and "UPPERCASE" as
        // "uppercase".
        QVERIFY((shown.styleOnDisk("Big")) ==
                (json::parse(R"({"fontWeight": "bold", "textTransform": "uppercase",
            "fontFamily": "Georgia", "fontItalic": true, "fontStrikethrough": true})")));
        QCOMPARE(shown.child<QLabel>("previewSample")->text(), QStringLiteral("AA SAMPLE TEXT 123"));
        QVERIFY(shown.child<QLabel>("previewSample")->font().italic());

        // Going back to the neutral option removes the key, and so does clearing the italic box,
        // which does not store false. Strikethrough is left on to show that undoing one property
        // spares the others.
        shown.choose("fontWeightPicker", QStringLiteral("(Inherit)"));
        shown.choose("textTransformPicker", QStringLiteral("(None)"));
        shown.choose("fontFamilyPicker", QStringLiteral("(System)"));
        QTest::mouseClick(shown.child<QCheckBox>("italicBox"), Qt::LeftButton);
        QVERIFY((shown.styleOnDisk("Big")) == (json::parse(R"({"fontStrikethrough": true})")));
        QCOMPARE(shown.child<QLabel>("previewSample")->text(), QStringLiteral("Aa Sample Text 123"));

        // A family typed into the file by hand marks no option.
        FormStyleDefinition typed;
        typed.fontFamily = "Comic";
        shown.window.state->styleSheet().setUserStyle("Big", typed);
        QCOMPARE(shown.child<QComboBox>("fontFamilyPicker")->currentIndex(), -1);
    }

    // The wheel over a picker scrolls the pane and changes nothing, as in the inspector; a picker clicked
    // into takes the wheel.
    void theWheelScrollsPastThePickers() {
        Shown shown;
        // The window is made low so that the pane is taller than its view. Without a scroll range,
        // the scroll bar could not move and the check on its value below would have nothing to
        // show.
        shown.view.resize(820, 300);
        shown.window.state->styleSheet().setUserStyle("Big", {});
        shown.view.selectStyle("Big");
        QComboBox* weight = shown.child<QComboBox>("fontWeightPicker");
        QVERIFY(weight);
        auto* detail = shown.view.findChild<QScrollArea*>(QStringLiteral("styleDetail"));
        QVERIFY(detail && detail->verticalScrollBar()->maximum() > 0);
        // Sends a wheel event straight to the widget. One notch is 120 units, and a negative
        // vertical delta scrolls down, so `roll(weight, 3)` sends -360 and `roll(picker, -2)`
        // sends +240. If the widget ignores the event, Qt passes it to the parents, which is how
        // it can reach the scroll area.
        const auto roll = [&](QWidget* under, int notches) {
            const QPointF at = QRectF(under->rect()).center();
            QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(under, &wheel);
        };
        const int index = weight->currentIndex();
        roll(weight, 3);
        QCOMPARE(weight->currentIndex(), index);
        QVERIFY(!shown.styles().at("Big").fontWeight);
        QVERIFY(detail->verticalScrollBar()->value() > 0);
        for (const char* other : {"fontFamilyPicker", "textTransformPicker"}) {
            QComboBox* picker = shown.child<QComboBox>(other);
            const int before = picker->currentIndex();
            roll(picker, -2);
            QCOMPARE(picker->currentIndex(), before);
        }
        QVERIFY(shown.styles().at("Big") == FormStyleDefinition{});
        // A widget has the keyboard focus only while its window is the active one, so the window
        // is activated and waited for before the picker is focused. After that, a single notch
        // must change the weight, which was still unset.
        shown.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        weight->setFocus(Qt::MouseFocusReason);
        roll(weight, 1);
        QVERIFY(shown.styles().at("Big").fontWeight);
    }

    void colorsFromPresetsPickerAndRemoveButton() {
        Shown shown;
        shown.window.state->styleSheet().setUserStyle("Tint", {});
        shown.view.selectStyle("Tint");
        auto* remove = shown.child<QToolButton>("removeColorButton");
        // `isHidden()` reports whether the widget itself was hidden, whatever its parents' state,
        // so this tests the editor's decision to hide the button.
        QVERIFY(remove->isHidden());
        QTest::mouseClick(shown.view.editorPane()->findChild<QAbstractButton*>(QStringLiteral("presetDark")),
                          Qt::LeftButton);
        QVERIFY((shown.styleOnDisk("Tint")) == (json::parse(R"({"foregroundColor": "#333333"})")));
        QVERIFY(!remove->isHidden());
        QCOMPARE(shown.child<QLabel>("colorText")->text(), QStringLiteral("#333333"));
        QCOMPARE(shown.child<QLabel>("previewSample")->palette().color(QPalette::WindowText),
                 QColor(0x33, 0x33, 0x33));

        shown.pane().openColorPicker();
        QColorDialog* dialog = shown.pane().colorDialog();
        // The checks below drive Qt's own dialog through `setCurrentColor`. There is no alpha
        // channel to choose, in keeping with the stored "#RRGGBB" form, which has no place for
        // one.
        QVERIFY(dialog && dialog->testOption(QColorDialog::DontUseNativeDialog) &&
                !dialog->testOption(QColorDialog::ShowAlphaChannel));
        // Half of 255 is 127.5, which is stored as 128, hence "#808080". The color reaches the
        // style as soon as it changes in the dialog, before anything is accepted.
        dialog->setCurrentColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
        QVERIFY((shown.styleOnDisk("Tint")) == (json::parse(R"({"foregroundColor": "#808080"})")));
        dialog->setCurrentColor(QColor::fromRgbF(1, 0, 0));
        QVERIFY((shown.styleOnDisk("Tint")) == (json::parse(R"({"foregroundColor": "#FF0000"})")));
        dialog->reject();

        QTest::mouseClick(remove, Qt::LeftButton);
        // Removing the last value leaves the style in the file as an empty object; the style
        // itself is not deleted.
        QVERIFY((shown.styleOnDisk("Tint")) == (json::object()));
        QVERIFY(remove->isHidden());
        QVERIFY(shown.child<QLabel>("colorText")->isHidden());
    }

    // Another program rewrote the file; "Add Style" asks, and Reload shows the file's styles: the new style
    // is neither listed nor shown on the right, and the next edit writes the file's styles with it.
    void afterReloadTheFilesStylesAreShownAndNothingDroppedComesBack() {
        Shown shown(true, QStringLiteral(R"({"version": 1, "styles": {"Title": {"fontSize": 20}}})"));
        shown.view.selectStyle("Title");
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("20"));
        QVERIFY(writeText(
            shown.project + QStringLiteral("/Styles.style"),
            QStringLiteral(R"({"version": 1, "styles": {"Title": {"fontSize": 30}, "Theirs": {}}})")));
        // The answer is set before the style is created, so that it is ready when the question
        // about the changed file comes up.
        shown.window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Mine"));
        shown.view.createStyle();
        // The question and the reload may come later through the event loop, so both are waited
        // for. "Theirs" exists only in the rewritten file; once it is in the sheet, the reload has
        // happened and the checks that "Mine" is absent mean something.
        QTRY_VERIFY_WITH_TIMEOUT(shown.window.prompts.asked.contains(QStringLiteral("changed? Styles.style")),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(shown.styles().count("Theirs"), 60000);
        QVERIFY(!shown.styles().count("Mine"));
        QVERIFY(!shown.view.selectedStyleName());
        QVERIFY(!shown.view.editorPane());
        QVERIFY(shown.view.noSelectionPlaceholder().isVisible());
        QVERIFY(!shown.view.listRows().rowFrame("Mine", StyleListRows::RowKind::custom).isValid());

        shown.view.selectStyle("Title");
        // 30 is the size from the rewritten file; the 20 read at the start must not linger in the
        // pane.
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("30"));
        shown.type("fontSizeField", QStringLiteral("31"));
        const json styles = shown.onDisk()["styles"];
        QVERIFY(styles.contains("Theirs"));
        QVERIFY(!styles.contains("Mine"));
        QCOMPARE(styles["Title"]["fontSize"].get<double>(), 31.0);
        // The edit after the reload must not raise the question again: the reloaded file now
        // counts as known, so one prompt is the total.
        QCOMPARE(shown.window.prompts.asked.size(), qsizetype(1));
    }

    void deletingClearsTheSelectionAndTheFile() {
        Shown shown;
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Gone"));
        shown.view.createStyle();
        QTest::mouseClick(shown.child<QPushButton>("deleteStyleButton"), Qt::LeftButton);
        // The file is kept with an empty "styles" object after the last style is deleted.
        QVERIFY((shown.onDisk()) == (json::parse(R"({"styles": {}, "version": 1})")));
        QVERIFY(!shown.view.selectedStyleName());
        QVERIFY(!shown.view.editorPane());
        QVERIFY(shown.view.noSelectionPlaceholder().isVisible());
        QCOMPARE(shown.view.listRows().rows().back().name, std::string("No custom styles"));
    }

    // Delete asks nothing, so Undo must bring a style back; each edit is one step (the keys typed into a
    // field one), and the style a step was about is shown again.
    void undoTakesBackEachEditAndBringsADeletedStyleBack() {
        Shown shown;
        QVERIFY(!shown.view.canUndo());
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Big"));
        shown.view.createStyle();
        // Four steps are recorded from the creation to the delete: create, size, italic, delete.
        // The two digits of "24" make one step, so four undos, one at a time below, lead back to
        // the empty sheet.
        shown.type("fontSizeField", QStringLiteral("24"));
        QTest::mouseClick(shown.child<QCheckBox>("italicBox"), Qt::LeftButton);
        QTest::mouseClick(shown.child<QPushButton>("deleteStyleButton"), Qt::LeftButton);
        QVERIFY(shown.styles().empty());

        const json big = json::parse(R"({"fontSize": 24.0, "fontItalic": true})");
        shown.view.undo();
        QVERIFY((shown.view.selectedStyleName()) == (std::optional<std::string>("Big")));
        QVERIFY((shown.styleOnDisk("Big")) == big);
        QVERIFY(shown.child<QCheckBox>("italicBox")->isChecked());
        shown.view.undo();
        QVERIFY(!shown.styles().at("Big").fontItalic);
        shown.view.undo();
        QVERIFY(!shown.styles().at("Big").fontSize);
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QString());
        shown.view.undo();
        QVERIFY(shown.styles().empty());
        QVERIFY(!shown.view.selectedStyleName());
        QVERIFY(!shown.view.canUndo());

        // Three redos replay create, size and italic but stop short of the delete, so the style is
        // back with both values.
        for (int i = 0; i < 3; ++i)
            shown.view.redo();
        QVERIFY((shown.styleOnDisk("Big")) == big);
        QVERIFY((shown.view.selectedStyleName()) == (std::optional<std::string>("Big")));
        // An edit after an Undo drops the steps that Redo would have brought back.
        shown.view.undo();
        // The undo just above took back italic, leaving italic and the delete to be redone. This
        // edit discards both, and the following `redo()` must do nothing, leaving the size at 30.
        shown.type("fontSizeField", QStringLiteral("30"));
        QVERIFY(!shown.view.canRedo());
        shown.view.redo();
        QVERIFY((shown.styles().at("Big").fontSize) == (std::optional<double>(30)));

        // A sheet read anew from another project has no steps that would take back what it holds.
        const QString other = shown.window.makeProject(
            QStringLiteral("Other"), {{QStringLiteral("Main.code"), QStringLiteral("Print 2\n")}});
        shown.window.state->openProject(other);
        QVERIFY(!shown.view.canUndo());
        QVERIFY(!shown.view.canRedo());
    }

    // Reads the styles from memory because there is no project folder for `onDisk()`. The empty
    // console shows that the lack of a file to write is not reported as an error.
    void withoutAProjectStylesChangeOnlyInMemory() {
        Shown shown(false);
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Loose"));
        shown.view.createStyle();
        QVERIFY((shown.view.selectedStyleName()) == (std::optional<std::string>("Loose")));
        shown.type("fontSizeField", QStringLiteral("20"));
        QVERIFY((shown.styles().at("Loose").fontSize) == (std::optional<double>(20)));
        QVERIFY(shown.window.state->program().consoleOutput().isEmpty());
    }

    void openingAnotherProjectShowsItsSheet() {
        Shown shown(true, QStringLiteral(R"({"version": 1, "styles": {"Old": {"fontSize": 30}}})"));
        shown.view.selectStyle("Old");
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QStringLiteral("30"));
        const QString other = shown.window.makeProject(
            QStringLiteral("Other"),
            {{QStringLiteral("Main.code"), QStringLiteral("Print 2\n")},
             {QStringLiteral("Styles.style"), QStringLiteral(R"({"version": 1, "styles": {"New": {}}})")}});
        shown.window.state->openProject(other);
        QVERIFY((shown.view.customStyleNames()) == (std::vector<std::string>{"New"}));
        // The selected name is in neither list now: an empty editable style, stored on its first edit.
        QCOMPARE(shown.child<QLineEdit>("fontSizeField")->text(), QString());
        shown.type("fontSizeField", QStringLiteral("12"));
        // The file is read through `other` because `onDisk()` looks in `shown.project`, which is
        // still the first project's folder.
        shown.window.state->flushStyleSheet();
        QVERIFY(
            (json::parse(readText(other + QStringLiteral("/Styles.style")).toStdString())["styles"]["Old"]) ==
            (json::parse(R"({"fontSize": 12.0})")));
    }

    void keysItDoesNotKnowSurviveTheFirstSave() {
        // Unknown keys sit at three levels: "author" at the top, "shadow" in the style that is
        // edited, and "glow" in one that is not. Changing the size from 14 to 18 must keep them
        // all.
        Shown shown(true, QStringLiteral(R"({"author": "Ann", "version": 1,
            "styles": {"Card": {"fontSize": 14, "shadow": {"blur": 2}}, "Other": {"glow": true}}})"));
        QVERIFY(shown.view.laterVersionBand().isHidden());
        shown.view.selectStyle("Card");
        shown.type("fontSizeField", QStringLiteral("18"));
        QVERIFY((shown.onDisk()) == (json::parse(R"({"author": "Ann", "version": 1,
            "styles": {"Card": {"fontSize": 18.0, "shadow": {"blur": 2}}, "Other": {"glow": true}}})")));
        // A file of the current version is saved over directly; a copy beside it is made only when
        // a later version is replaced.
        QVERIFY(!QFileInfo::exists(shown.project + QStringLiteral("/Styles.style.bak")));
        QVERIFY(shown.window.state->program().consoleOutput().isEmpty());
    }

    void aLaterVersionIsNotSavedOverUntilTheUserAgrees() {
        // Besides the higher version, the size is text where this version stores a number. The
        // style must still load with its italic flag, so one unreadable value does not cost the
        // rest.
        const QString later = QStringLiteral(R"({"version": 2, "theme": "dark",
            "styles": {"Card": {"fontSize": "large", "fontItalic": true, "shadow": 1}}})");
        Shown shown(true, later);
        // Read as far as it can be: the style is there with what this version understands of it.
        QVERIFY((shown.view.customStyleNames()) == (std::vector<std::string>{"Card"}));
        QVERIFY((shown.styles().at("Card").fontItalic) == (std::optional<bool>(true)));
        QVERIFY(shown.view.laterVersionBand().isVisible());
        const QString message = shown.view.laterVersionMessage().text();
        QVERIFY2(message.contains(QStringLiteral("newer version of Tolvarine (style file version 2)")) &&
                     message.contains(QStringLiteral("\u201CStyles.style.bak\u201D")),
                 qPrintable(message));

        // Edits change the styles in memory; the file stays as the later program wrote it.
        shown.view.selectStyle("Card");
        shown.type("fontSizeField", QStringLiteral("20"));
        shown.view.showAddSheet();
        shown.view.newStyleField().setText(QStringLiteral("Fresh"));
        shown.view.createStyle();
        QCOMPARE(shown.styles().size(), std::size_t(2));
        shown.window.state->flushStyleSheet();
        // Compared as raw text and not as parsed JSON, so even a rewrite with the same content in
        // another layout would fail here.
        QCOMPARE(readText(shown.project + QStringLiteral("/Styles.style")), later);
        QVERIFY(!QFileInfo::exists(shown.project + QStringLiteral("/Styles.style.bak")));
        QVERIFY(shown.view.laterVersionMessage().text().startsWith(QStringLiteral("Your style changes are not saved yet.")));

        // Agreed: the old file is kept beside, and the sheet is written in this version, the keys this
        // version does not know kept.
        QTest::mouseClick(&shown.view.saveAnywayButton(), Qt::LeftButton);
        QCOMPARE(readText(shown.project + QStringLiteral("/Styles.style.bak")), later);
        // The file drops to version 1, and the edited size of 20 replaces the text "large".
        // "theme" and "shadow" are carried over, and "Fresh", created while saving was held back,
        // is written as well.
        QVERIFY((shown.onDisk()) == (json::parse(R"({"version": 1, "theme": "dark",
            "styles": {"Card": {"fontSize": 20.0, "fontItalic": true, "shadow": 1}, "Fresh": {}}})")));
        QVERIFY(shown.view.laterVersionBand().isHidden());
        QVERIFY(!shown.window.state->laterStyleFileVersion());
        // From now on every edit saves again (the new style is the one selected).
        shown.type("fontSizeField", QStringLiteral("22"));
        QVERIFY2((shown.styleOnDisk("Fresh")["fontSize"]) == (json(22.0)), shown.onDisk().dump().c_str());
        QVERIFY(shown.window.state->program().consoleOutput().isEmpty());
    }

    void aLaterVersionThatCannotBeKeptStaysUnwritten() {
        const QString later = QStringLiteral(R"({"version": 3, "styles": {"A": {}}})");
        Shown shown(true, later);
        // Folders under every name the copy could take: it cannot be kept, so nothing is written.
        QVERIFY(QDir(shown.project).mkdir(QStringLiteral("Styles.style.bak")));
        // Blocks the nine numbered names after the plain one. The upper bound has to match the
        // names the program tries: with one of them free, the copy would succeed and the file
        // would be written.
        for (int number = 1; number <= 9; ++number)
            QVERIFY(QDir(shown.project).mkdir(QStringLiteral("Styles.style.bak.%1").arg(number)));
        shown.view.selectStyle("A");
        shown.type("fontSizeField", QStringLiteral("9"));
        QVERIFY(!shown.window.state->rewriteLaterStyleFile());
        // The flush after the refused rewrite checks that a failed attempt does not lift the hold
        // on saving. The band stays too, so the user can still see that the changes are unsaved.
        shown.window.state->flushStyleSheet();
        QCOMPARE(readText(shown.project + QStringLiteral("/Styles.style")), later);
        QVERIFY(shown.view.laterVersionBand().isVisible());
        QVERIFY2(shown.window.state->program().consoleOutput().contains(QStringLiteral(
                     "[ERROR] Could not save Styles.style: it could not be kept as Styles.style.bak")),
                 qPrintable(shown.window.state->program().consoleOutput()));
    }
};

// The test object lives on the stack and is passed by address, so it outlives the run, whose
// result becomes the exit code.
int main(int argc, char** argv) {
    StyleEditorTest test;
    return runPanelTests(argc, argv, {&test});
}

#include "StyleEditorTest.moc"
