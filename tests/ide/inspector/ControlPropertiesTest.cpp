// The kind-specific sections of the control inspector as real widgets (offscreen) on a window's state:
// which sections each kind shows and in what order, and what each row's edit writes, both as the writer
// calls a recording stand-in hears and as the exact program text the real writers leave.

#include "InspectorFixture.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/ListEntriesView.h"
#include "ide/inspector/PinEditor.h"

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Opens the program of each fixture here; the control lines are appended to it, so their f is the
// window declared on this line.
const QString kWindow = QStringLiteral("Var f As Object = Form.Window(\"Kinds\", 600, 500)\n");

// The writers as calls: "name(key, value)", without the control.
class RecordingWriters final : public InspectorWriters {
public:
    // Kept in the order heard, so a comparison with an expected list checks the order and number
    // of the writes as well as their arguments.
    QStringList calls;
    void updateFormTitle(const std::string& t) override { add("updateFormTitle", t); }
    void updateFormSize(std::int64_t w, std::int64_t h) override { add("updateFormSize", w, h); }
    void updateFormWindowType(FormWindowType t) override { add("updateFormWindowType", std::string(rawValue(t))); }
    void setFormBoolProperty(const std::string& p, bool v) override { add("setFormBoolProperty", p, v); }
    void setFormBackgroundColor(const std::string& p, const std::string& c) override {
        add("setFormBackgroundColor", p, c);
    }
    void setFormNumberProperty(const std::string& p, double v) override { add("setFormNumberProperty", p, v); }
    void removeFormProperty(const std::string& p) override { add("removeFormProperty", p); }
    void createWindowEventHandler(const std::string& e) override { add("createWindowEventHandler", e); }
    void goToEventHandler(const std::string& h) override { add("goToEventHandler", h); }
    void renameControlCode(FormControl&, const std::string& n) override { add("renameControlCode", n); }
    void updateControlPosition(FormControl&, std::int64_t x, std::int64_t y) override {
        add("updateControlPosition", x, y);
    }
    void updateControlWidth(FormControl&, std::int64_t w) override { add("updateControlWidth", w); }
    void updateControlHeight(FormControl&, std::int64_t h) override { add("updateControlHeight", h); }
    void updateControlParentTab(const FormControl&, const std::string& p) override { add("updateControlParentTab", p); }
    void updateControlText(const FormControl&, const std::string& t) override { add("updateControlText", t); }
    void setControlStringProperty(const FormControl&, const std::string& k, const std::string& t) override {
        add("setControlStringProperty", k, t);
    }
    void setControlNumberProperty(const FormControl&, const std::string& k, double v) override {
        add("setControlNumberProperty", k, v);
    }
    void setControlBoolProperty(const FormControl&, const std::string& k, bool v) override {
        add("setControlBoolProperty", k, v);
    }
    void setControlColorProperty(const FormControl&, const std::string& k, const std::string& c) override {
        add("setControlColorProperty", k, c);
    }
    void removeControlProperty(const FormControl&, const std::string& k) override { add("removeControlProperty", k); }
    void setControlLineBool(const FormControl&, const std::string& p, bool v) override {
        add("setControlLineBool", p, v);
    }
    void setControlLineString(const FormControl&, const std::string& p, const std::string& t) override {
        add("setControlLineString", p, t);
    }
    void setControlLineNumber(const FormControl&, const std::string& p, std::int64_t v) override {
        add("setControlLineNumber", p, v);
    }
    void updateControlItems(const FormControl&, const std::vector<std::string>& items) override {
        add("updateControlItems", join(items));
    }
    void updateControlTabs(const FormControl&, const std::vector<std::string>& tabs) override {
        add("updateControlTabs", join(tabs));
    }
    // The writer is handed the whole control, not the changed value, so the entry is read from the
    // model. Blur and both offsets are noted and the colour is not: a shadow just switched on
    // reads setControlShadow(8, 0, 4).
    void setControlShadow(const FormControl& c) override {
        add("setControlShadow", c.shadowBlur, c.shadowOffsetX, c.shadowOffsetY);
    }
    // Colours that are not set appear as empty text, so a gradient without colours is heard as
    // setControlGradient(, ).
    void setControlGradient(const FormControl& c) override { add("setControlGradient", c.gradientFrom, c.gradientTo); }
    // Only the item names are noted; a change to a label, an icon or a type would leave the same
    // entry.
    void updateToolbarItems(const FormControl&, const std::vector<ToolbarItemDef>& items) override {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.name);
        add("updateToolbarItems", join(names));
    }
    void createControlEventHandler(const FormControl&, const std::string& e) override {
        add("createControlEventHandler", e);
    }

private:
    // A separator is added once the output holds some text, so {"a", "Item 2"} gives a|Item 2. An
    // empty first entry leaves no trace: {"", "b"} gives just b.
    static std::string join(const std::vector<std::string>& list) {
        std::string out;
        for (const auto& s : list) out += (out.empty() ? "" : "|") + s;
        return out;
    }
    // These overloads choose the format by argument type. Text must arrive as std::string, because
    // a bare const char* would convert to bool and print True. A plain int does not compile, as it
    // fits the bool, double and int64 overloads equally well.
    static QString text(const std::string& s) { return QString::fromStdString(s); }
    static QString text(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
    // The shortest digits that read back as the same number, so 5.0 is noted as 5 and 0.35 as
    // 0.35, without rounding tails in the expected calls.
    static QString text(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }
    static QString text(std::int64_t n) { return QString::number(n); }
    // Each argument goes through the text overload for its type, and the braced list keeps them in
    // the order given: add("setFormNumberProperty", p, v) becomes one entry with p before v.
    template <class... A> void add(const char* name, const A&... args) {
        QStringList parts{text(args)...};
        calls << QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
};

// A fixture with one control under test, which must be named "c" in the lines passed in, since the
// constructor selects it and control() and addLine() look for that name. The helpers below drive
// the inspector's widgets by object name, in the form SECTION/Row, and end with settle() so that
// the next check or step meets the panel after the edit.
struct Designing : InspectorFixture {
    explicit Designing(const QString& controls) : InspectorFixture(kWindow + controls, 1400) {
        panel->setWindowInspectorTab(InspectorTab::events);
        select("c");
    }
    // Looked up by name at each call instead of being held, so a check made after an edit reads
    // the model as it stands then.
    std::shared_ptr<FormControl> control() const { return state.currentForm()->control("c"); }
    QStringList headers() const {
        QStringList titles;
        if (!panel->column()) return titles;
        // The titles come in the order in which findChildren returns the labels, so the section
        // order compared by the tests is that of the child widgets, not of positions on screen.
        for (QLabel* label : panel->column()->findChildren<QLabel*>(QStringLiteral("sectionHeader")))
            titles << label->text();
        return titles;
    }
    // The Add line of "c" as the file holds it.
    QString addLine() const {
        // The quote right after the parenthesis makes this match the line that creates "c", not
        // one for "t" or the window. The first match wins, and an empty string means there is
        // none.
        for (const QString& line : QString::fromStdString(code()).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("(\"c\""))) return line;
        return {};
    }
    // Returns a reference, so a missing widget has to end the whole run with qFatal; a failed
    // QVERIFY could not supply a value to return. Fetch the widget again after an edit, because
    // the panel may have built its rows anew, and names holding a count, such as ITEMS (1), change
    // with the list.
    template <class W> W& the(const QString& name) {
        W* found = child<W>(name);
        if (!found) qFatal("no %s", qPrintable(name));
        return *found;
    }
    // Sets and commits the text through the field's own interface, without key events. Cases that
    // depend on typing, such as the icon one, send keys instead.
    void commitText(const QString& field, const QString& text) {
        auto& f = the<InspectorFieldBase>(field);
        f.setText(text);
        f.commit();
        settle();
    }
    void choose(const QString& picker, const QString& label) {
        auto& p = the<InspectorPicker>(picker);
        // findText matches the whole label with its case, so the label must be written exactly as
        // the menu shows it, "(None)" included.
        const int index = p.findText(label);
        if (index < 0) qFatal("no option %s", qPrintable(label));
        p.setCurrentIndex(index);
        // A combo box emits activated only when a user picks an entry, not for setCurrentIndex, so
        // the signal is sent by hand to complete the choice.
        Q_EMIT p.activated(index);
        settle();
    }
    void click(const QString& name) {
        QAbstractButton& button = the<QAbstractButton>(name);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        settle();
    }
    // The dialog has to be open but not blocking when click() returns, otherwise the lines after
    // it could not run. Setting the current colour chooses nothing yet; accept() is what hands it
    // over.
    void pickColor(const QString& swatch, const QColor& colour) {
        click(swatch);
        QColorDialog* dialog = panel->colorDialog();
        if (!dialog) qFatal("no colour dialog");
        dialog->setCurrentColor(colour);
        dialog->accept(); // OK
        settle();
    }
    // Types into a list row's field and presses Return, as the user does.
    void commitEntry(const QString& list, int row, const QString& text) {
        auto& view = the<ListEntriesView>(list);
        // The click opens the editor on that row, and only then does indexWidget() have a line
        // edit to return. The rectangles are in viewport coordinates, so the viewport gets the
        // click and not the view.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.fieldRect(row).center());
        auto* editor = qobject_cast<QLineEdit*>(view.indexWidget(view.model()->index(row, 0)));
        if (!editor) qFatal("no editor");
        // The old text is selected so that the typed keys replace it; without this they would be
        // inserted into the existing entry.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    // Clicks the place of the remove button whether or not the list allows removal, which lets the
    // single tab case show that the click does nothing.
    void removeEntry(const QString& list, int row) {
        auto& view = the<ListEntriesView>(list);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.removeRect(row).center());
        settle();
    }
    // The grid is one widget that draws all its struts, so the edge is chosen by where the click
    // lands and not by a child button.
    void clickPin(PinEdge edge) {
        auto& grid = the<PinEditor>(QStringLiteral("PIN/Pin"));
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.strutHitRect(edge).center().toPoint());
        settle();
    }
};

// One inspector edit and its two expected results. The same act runs twice on fresh fixtures,
// first with the recording writers and then with the real ones, so any check inside it must hold
// in both runs.
struct RowCase {
    const char* name;
    const char* add;
    std::function<void(Designing&)> act;
    // Recording changes no program text, so a later call in this list can start from the original
    // entries and differ from what the written line suggests.
    QStringList calls;    // heard by the recording writers
    const char* written;  // the control's Add line after the real writers
};

// In the expected lines a newly written option stands before those already there: setting
// LineWidth and then Color gives Color first. Setting a value back to its default removes the
// option, and braces left empty go with it.
const RowCase kRowCases[] = {
    {"pin top strut", "f.AddLabel(\"c\", 1, 2)", [](Designing& d) { d.clickPin(PinEdge::top); },
     {"setControlStringProperty(Pin, Left)"}, "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"Left\"})"},
    {"pin back to the default", "f.AddLabel(\"c\", 1, 2, {\"Pin\": \"Left\"})",
     [](Designing& d) { d.clickPin(PinEdge::top); }, {"removeControlProperty(Pin)"}, "f.AddLabel(\"c\", 1, 2)"},
    {"fill colour", "f.AddRectangle(\"c\", 1, 2)",
     [](Designing& d) { d.pickColor(QStringLiteral("FILL & STROKE/Fill"), QColor(0x11, 0x22, 0x33)); },
     {"setControlColorProperty(FillColor, #112233)"},
     "f.AddRectangle(\"c\", 1, 2, {\"FillColor\": Color.FromHex(\"#112233\")})"},
    {"stroke", "f.AddRectangle(\"c\", 1, 2)",
     [](Designing& d) { d.commitText(QStringLiteral("FILL & STROKE/Stroke"), QStringLiteral("3")); },
     {"setControlLineNumber(BorderWidth, 3)"}, "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 3})"},
    {"a negative stroke is refused, with its reason, until Escape", "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 2})",
     [](Designing& d) {
         // The refused value must stay visible with its reason, not be clamped or dropped, and
         // Escape then brings back the stored 2. The empty call list shows that neither the commit
         // nor the Escape wrote anything.
         d.commitText(QStringLiteral("FILL & STROKE/Stroke"), QStringLiteral("-3"));
         auto& field = d.the<InspectorFieldBase>(QStringLiteral("FILL & STROKE/Stroke"));
         QCOMPARE(field.text(), QStringLiteral("-3"));
         QCOMPARE(field.refusal(), QStringLiteral("At least 0"));
         QTest::keyClick(&field, Qt::Key_Escape);
         QCOMPARE(field.text(), QStringLiteral("2"));
     },
     {}, "f.AddRectangle(\"c\", 1, 2, {\"BorderWidth\": 2})"},
    {"corner", "f.AddRectangle(\"c\", 1, 2)",
     [](Designing& d) { d.commitText(QStringLiteral("FILL & STROKE/Corner"), QStringLiteral("9")); },
     {"setControlLineNumber(CornerRadius, 9)"}, "f.AddRectangle(\"c\", 1, 2, {\"CornerRadius\": 9})"},
    {"opacity written once on release", "f.AddCircle(\"c\", 1, 2)",
     [](Designing& d) {
         // The slider counts in steps of 5 percent, so step 7 is 7 x 0.05 = 0.35. While it is held
         // down, the 13 moves from 19 to 7 change the model and the percent label but write
         // nothing.
         auto& slider = d.the<QSlider>(QStringLiteral("FILL & STROKE/Opacity"));
         slider.setSliderDown(true);
         for (int step = 19; step >= 7; --step) slider.setValue(step);
         settle();
         QCOMPARE(d.control()->opacity, 0.35);
         QCOMPARE(d.the<QLabel>(QStringLiteral("FILL & STROKE/Opacity#percent")).text(), QStringLiteral("35%"));
         // Letting go is what writes. The single expected call shows that the moves before it were
         // not written one by one.
         slider.setSliderDown(false);
         settle();
     },
     {"setControlNumberProperty(Opacity, 0.35)"}, "f.AddCircle(\"c\", 1, 2, {\"Opacity\": 0.35})"},
    {"gradient on and a colour", "f.AddRectangle(\"c\", 1, 2)",
     [](Designing& d) {
         // Switching the gradient on is a write of its own, with both colours still empty. The
         // pick then gives a second call with From set and To empty, and the final line leaves To
         // out.
         d.click(QStringLiteral("GRADIENT/Gradient"));
         d.pickColor(QStringLiteral("GRADIENT/From"), QColor(0xFF, 0, 0));
     },
     {"setControlGradient(, )", "setControlGradient(#FF0000, )"},
     "f.AddRectangle(\"c\", 1, 2, {\"Gradient\": {\"From\": Color.FromHex(\"#FF0000\")}})"},
    {"gradient off", "f.AddRectangle(\"c\", 1, 2, {\"Gradient\": {\"From\": Color.FromHex(\"#FF0000\")}})",
     [](Designing& d) { d.click(QStringLiteral("GRADIENT/Gradient")); }, {"removeControlProperty(Gradient)"},
     "f.AddRectangle(\"c\", 1, 2)"},
    {"shadow on, blur and offset", "f.AddCircle(\"c\", 1, 2)",
     [](Designing& d) {
         // Switching on brings blur 8 and offsets 0 and 4. The offset edit then sends the whole
         // shadow again with only X changed, so the blur and Y offset must survive it.
         d.click(QStringLiteral("SHADOW/Shadow"));
         d.commitText(QStringLiteral("SHADOW/Offset X"), QStringLiteral("-5"));
     },
     {"setControlShadow(8, 0, 4)", "setControlShadow(8, -5, 4)"},
     "f.AddCircle(\"c\", 1, 2, {\"Shadow\": {\"Blur\": 8, \"OffsetX\": -5, \"OffsetY\": 4, \"Color\": "
     "Color.FromHex(\"#00000040\")}})"},
    {"line width and colour", "f.AddLine(\"c\", 1, 2)",
     [](Designing& d) {
         // The line's width goes out through setControlNumberProperty, unlike a rectangle's
         // stroke, which uses setControlLineNumber; the recorded calls pin down which writer each
         // row uses.
         d.commitText(QStringLiteral("LINE STYLE/Width"), QStringLiteral("5"));
         d.pickColor(QStringLiteral("LINE STYLE/Color"), Qt::white);
     },
     {"setControlNumberProperty(LineWidth, 5)", "setControlColorProperty(Color, #FFFFFF)"},
     "f.AddLine(\"c\", 1, 2, {\"Color\": Color.FromHex(\"#FFFFFF\"), \"LineWidth\": 5})"},
    {"text style and its summary", "f.AddLabel(\"c\", 1, 2)",
     [](Designing& d) {
         d.choose(QStringLiteral("STYLE/Style"), QStringLiteral("Heading"));
         // The summary is checked only once the model has taken the new style. The recording run
         // writes no text, so there the style may still be the old one.
         if (d.control()->formStyle == "Heading")
             QCOMPARE(d.the<QLabel>(QStringLiteral("STYLE/Summary")).text(), QStringLiteral("24pt bold"));
     },
     {"setControlStringProperty(Style, Heading)"}, "f.AddLabel(\"c\", 1, 2, {\"Style\": \"Heading\"})"},
    {"text style none", "f.AddLabel(\"c\", 1, 2, {\"Style\": \"Heading\"})",
     [](Designing& d) { d.choose(QStringLiteral("STYLE/Style"), QStringLiteral("(None)")); },
     {"removeControlProperty(Style)"}, "f.AddLabel(\"c\", 1, 2)"},
    {"text field fill", "f.AddTextField(\"c\", 1, 2)",
     [](Designing& d) { d.pickColor(QStringLiteral("APPEARANCE/Fill Color"), QColor(0xFF, 0xEE, 0xDD)); },
     {"setControlColorProperty(BackgroundColor, #FFEEDD)"},
     "f.AddTextField(\"c\", 1, 2, {\"BackgroundColor\": Color.FromHex(\"#FFEEDD\")})"},
    {"password", "f.AddTextField(\"c\", 1, 2)", [](Designing& d) { d.click(QStringLiteral("TEXT/Password")); },
     {"setControlBoolProperty(Password, True)"}, "f.AddTextField(\"c\", 1, 2, {\"Password\": True})"},
    {"button style", "f.AddButton(\"c\", 1, 2)",
     [](Designing& d) { d.choose(QStringLiteral("BUTTON STYLE/Style"), QStringLiteral("Toggle")); },
     {"setControlStringProperty(ButtonStyle, Toggle)"}, "f.AddButton(\"c\", 1, 2, {\"ButtonStyle\": \"Toggle\"})"},
    {"icon written on commit only", "f.AddButton(\"c\", 1, 2)",
     [](Designing& d) {
         // The field is used again after the pause, so the half-typed text must survive settle()
         // without a write or a rebuilt row.
         auto& field = d.the<InspectorFieldBase>(QStringLiteral("BUTTON STYLE/Icon"));
         field.setFocus();
         QTest::keyClicks(&field, QStringLiteral("st"));
         settle();
         // With the real writers this catches a write made too early. In the recording run the
         // text cannot change, so there the one expected call, with star and not st, does that
         // job.
         QCOMPARE(d.addLine(), QStringLiteral("f.AddButton(\"c\", 1, 2)"));
         QTest::keyClicks(&field, QStringLiteral("ar"));
         QTest::keyClick(&field, Qt::Key_Return);
         settle();
     },
     {"setControlStringProperty(Icon, star)"}, "f.AddButton(\"c\", 1, 2, {\"Icon\": \"star\"})"},
    {"slider range", "f.AddSlider(\"c\", 1, 2, {\"Value\": 20})",
     [](Designing& d) {
         // The slider starts at 20 so that committing 50 is a real change. 50 is the slider's
         // default, so the option is removed instead of written, while the new minimum of -10
         // stays.
         d.commitText(QStringLiteral("RANGE/Min"), QStringLiteral("-10"));
         d.commitText(QStringLiteral("RANGE/Value"), QStringLiteral("50"));
     },
     {"setControlNumberProperty(Min, -10)", "removeControlProperty(Value)"},
     "f.AddSlider(\"c\", 1, 2, {\"Min\": -10})"},
    {"progress value 50 is written", "f.AddProgressBar(\"c\", 1, 2)",
     [](Designing& d) {
         QVERIFY(!d.child<QWidget>(QStringLiteral("RANGE/Min")));
         // The same 50 that a slider drops is written here, because it is not a progress bar's
         // default. The row must take the default from the kind, not from a shared number.
         d.commitText(QStringLiteral("RANGE/Value"), QStringLiteral("50"));
     },
     {"setControlNumberProperty(Value, 50)"}, "f.AddProgressBar(\"c\", 1, 2, {\"Value\": 50})"},
    {"date picker", "f.AddDatePicker(\"c\", 1, 2)",
     [](Designing& d) { d.choose(QStringLiteral("DATE PICKER/Mode"), QStringLiteral("DateTime")); },
     {"setControlStringProperty(Mode, DateTime)"}, "f.AddDatePicker(\"c\", 1, 2, {\"Mode\": \"DateTime\"})"},
    {"list add", "f.AddListBox(\"c\", 1, 2, {\"Items\": [\"a\"]})",
     [](Designing& d) { d.click(QStringLiteral("ITEMS (1)/Add")); }, {"updateControlItems(a|Item 2)"},
     "f.AddListBox(\"c\", 1, 2, {\"Items\": [\"a\", \"Item 2\"]})"},
    {"list commit and remove", "f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"a\", \"b\"]})",
     [](Designing& d) {
         d.commitEntry(QStringLiteral("ITEMS (2)/Entries"), 1, QStringLiteral("B"));
         // The recording run left the program at a, b, so removing row 0 is heard as b. With the
         // real writers the first edit has already made it a, B, and the same removal leaves B.
         d.removeEntry(QStringLiteral("ITEMS (2)/Entries"), 0);
     },
     {"updateControlItems(a|B)", "updateControlItems(b)"}, "f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"B\"]})"},
    {"a tab control keeps its last tab", "f.AddTabControl(\"c\", 1, 2, {\"Tabs\": [\"only\"]})",
     [](Designing& d) {
         // With one tab left the list must refuse removal both as a state and on a click. Only the
         // Add that follows is heard, and the new entry is numbered by its place: Tab 2.
         QVERIFY(!d.the<ListEntriesView>(QStringLiteral("TABS (1)/Entries")).removable());
         d.removeEntry(QStringLiteral("TABS (1)/Entries"), 0);
         d.click(QStringLiteral("TABS (1)/Add"));
     },
     {"updateControlTabs(only|Tab 2)"}, "f.AddTabControl(\"c\", 1, 2, {\"Tabs\": [\"only\", \"Tab 2\"]})"},
    {"tab position and selected tab", "f.AddTabControl(\"c\", 1, 2, {\"Tabs\": [\"x\", \"y\"]})",
     [](Designing& d) {
         d.choose(QStringLiteral("TAB POSITION/Position"), QStringLiteral("Top"));
         // The menu shows tab names but the option stores a position counted from 0, so y, the
         // second of x and y, is written as 1.
         d.choose(QStringLiteral("TAB POSITION/Selected"), QStringLiteral("y"));
     },
     {"setControlStringProperty(Position, Top)", "setControlNumberProperty(SelectedTab, 1)"},
     "f.AddTabControl(\"c\", 1, 2, {\"SelectedTab\": 1, \"Position\": \"Top\", \"Tabs\": [\"x\", \"y\"]})"},
    {"scale fit off, once a picture is set", "f.AddCanvas(\"c\", 1, 2, {\"Image\": \"/tmp/p.png\"})",
     [](Designing& d) { d.click(QStringLiteral("CANVAS/Scale Fit")); }, {"setControlBoolProperty(ScaleToFit, False)"},
     "f.AddCanvas(\"c\", 1, 2, {\"ScaleToFit\": False, \"Image\": \"/tmp/p.png\"})"},
    {"checked", "f.AddCheckBox(\"c\", 1, 2)", [](Designing& d) { d.click(QStringLiteral("CHECKBOX/Checked")); },
     {"setControlBoolProperty(Checked, True)"}, "f.AddCheckBox(\"c\", 1, 2, {\"Checked\": True})"},
    {"headers off", "f.AddTable(\"c\", 1, 2)", [](Designing& d) { d.click(QStringLiteral("DATA/Headers")); },
     {"setControlBoolProperty(HasHeaders, False)"}, "f.AddTable(\"c\", 1, 2, {\"HasHeaders\": False})"},
    {"disabled", "f.AddButton(\"c\", 1, 2)", [](Designing& d) { d.click(QStringLiteral("STATES/Enabled")); },
     {"setControlLineBool(Enabled, False)"}, "f.AddButton(\"c\", 1, 2, {\"Enabled\": False})"},
};

} // namespace

// Each slot builds its own Designing, so no test sees another's edits. Slots whose names end in
// _data supply the rows for the slot of the same name, which Qt Test runs once per row.
class ControlPropertiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsFollowTheKind_data() {
        QTest::addColumn<QString>("add");
        QTest::addColumn<QStringList>("sections");
        auto row = [](const char* name, const char* add, const QStringList& sections) {
            QTest::newRow(name) << QString::fromUtf8(add) << sections;
        };
        // The sections that open the list for most kinds. A label beside a tab control cannot use
        // this list, because TAB comes between CONTROL and PIN.
        const QStringList head = {"CONTROL", "PIN"};
        const QStringList shape = {"FILL & STROKE", "GRADIENT", "SHADOW"};
        row("rectangle", "f.AddRectangle(\"c\", 1, 2)\n", head + shape);
        row("circle", "f.AddCircle(\"c\", 1, 2)\n", head + shape);
        row("line", "f.AddLine(\"c\", 1, 2)\n", head + QStringList{"LINE STYLE"});
        row("separator", "f.AddSeparator(\"c\", 1, 2)\n", head + QStringList{"STYLE", "STATES"});
        row("button", "f.AddButton(\"c\", 1, 2)\n", head + QStringList{"STYLE", "TEXT", "BUTTON STYLE", "STATES"});
        row("text area", "f.AddTextArea(\"c\", 1, 2)\n", head + QStringList{"STYLE", "TEXT", "APPEARANCE", "STATES"});
        row("radio button", "f.AddRadioButton(\"c\", 1, 2)\n", head + QStringList{"STYLE", "TEXT", "RADIO", "STATES"});
        row("progress bar", "f.AddProgressBar(\"c\", 1, 2)\n", head + QStringList{"STYLE", "RANGE", "STATES"});
        row("canvas", "f.AddCanvas(\"c\", 1, 2)\n", head + QStringList{"STYLE", "CANVAS", "STATES"});
        row("table", "f.AddTable(\"c\", 1, 2)\n", head + QStringList{"STYLE", "DATA", "STATES"});
        row("date picker", "f.AddDatePicker(\"c\", 1, 2)\n", head + QStringList{"STYLE", "DATE PICKER", "STATES"});
        row("list box", "f.AddListBox(\"c\", 1, 2, {\"Items\": [\"a\", \"b\"]})\n",
            head + QStringList{"STYLE", "ITEMS (2)", "STATES"});
        // The line names no tabs, yet the header counts 2: a tab control without a Tabs option is
        // shown with two tabs.
        row("tab control, never TAB", "f.AddTabControl(\"c\", 1, 2)\n",
            head + QStringList{"STYLE", "TABS (2)", "TAB POSITION", "STATES"});
        row("toolbar without a style section", "f.AddToolbar(\"c\", 0, 0)\n",
            head + QStringList{"TOOLBAR ITEMS (0)", "STATES"});
        row("label beside a tab control", "f.AddTabControl(\"t\", 300, 2)\nf.AddLabel(\"c\", 1, 2)\n",
            QStringList{"CONTROL", "TAB", "PIN", "STYLE", "TEXT", "STATES"});
        // A tab control on the window is not enough for a TAB section: the label beside it gets
        // one and the rectangle does not.
        row("rectangle beside a tab control", "f.AddTabControl(\"t\", 300, 2)\nf.AddRectangle(\"c\", 1, 2)\n",
            head + shape);
    }
    void sectionsFollowTheKind() {
        QFETCH(QString, add);
        QFETCH(QStringList, sections);
        Designing d(add);
        QVERIFY(d.control());
        QStringList shown = d.headers();
        // The window section's own headers come first.
        shown = shown.mid(shown.indexOf(QStringLiteral("CONTROL")));
        // Had CONTROL not been found, indexOf would give -1 and mid(-1) the whole list, so the
        // comparison would fail and show every header.
        QCOMPARE(shown, sections);
    }

    // Each row against a recording stand-in of the writers, then against the real ones.
    void rowsWriteTheirEntries() {
        // All cases share one test slot, so the first failure ends the loop and later cases do not
        // run. The messages carry the case name to tell which one it was.
        for (const RowCase& c : kRowCases) {
            const QString add = QString::fromUtf8(c.add);
            {
                // The block ends the recording fixture before the second one is built, so the real
                // run starts again from the unedited line.
                Designing d(add + QLatin1Char('\n'));
                RecordingWriters recording;
                d.panel->setWriters(&recording);
                c.act(d);
                // The recorder is declared after the fixture and so is destroyed first. Taking it
                // out here, before any check can return, keeps the panel from holding a pointer to
                // a dead object.
                d.panel->setWriters(nullptr);
                // A failed QCOMPARE inside act returns only from the lambda, so the failure has to
                // be asked for here to stop this test as well.
                QVERIFY2(!QTest::currentTestFailed(), c.name);
                QVERIFY2(recording.calls == c.calls, qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") +
                                                                recording.calls.join(QStringLiteral("; "))));
            }
            Designing d(add + QLatin1Char('\n'));
            c.act(d);
            QVERIFY2(!QTest::currentTestFailed(), c.name);
            QVERIFY2(d.addLine() == QString::fromUtf8(c.written),
                     qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") + d.addLine()));
        }
    }

    // The toolbar's items and look are written; its style has no text-style row to fight over "Style".
    void toolbarItemsAndStyle() {
        Designing d(QStringLiteral("f.AddToolbar(\"c\", 0, 0)\n"));
        QVERIFY(!d.child<QWidget>(QStringLiteral("STYLE/Style")));
        // The item count is part of the section's name, so each step has to address the section
        // under the name left by the step before: 0, then 1, then 2.
        d.click(QStringLiteral("TOOLBAR ITEMS (0)/Add"));
        d.click(QStringLiteral("TOOLBAR ITEMS (1)/Add"));
        // Rows are named from 1, so this removes the first item. The one left keeps the name item2
        // and the label Action 2 and is not renumbered.
        d.click(QStringLiteral("TOOLBAR ITEMS (2)/1#remove"));
        d.choose(QStringLiteral("TOOLBAR ITEMS (1)/Style"), QStringLiteral("Compact"));
        QCOMPARE(d.addLine(), QStringLiteral("f.AddToolbar(\"c\", 0, 0, {\"Style\": \"unifiedCompact\", \"Items\": "
                                             "[{\"Name\": \"item2\", \"Label\": \"Action 2\", \"Icon\": \"star\", "
                                             "\"Type\": \"button\"}]})"));
        QVERIFY(d.headers().contains(QStringLiteral("TOOLBAR ITEMS (1)")));
        // Unified is the default look, so choosing it removes the Style option instead of writing
        // a value.
        d.choose(QStringLiteral("TOOLBAR ITEMS (1)/Style"), QStringLiteral("Unified"));
        QVERIFY(!d.addLine().contains(QStringLiteral("\"Style\"")));
    }

    // Tab goes through every row of the control inspector, the pin grid among them, and each stop shows
    // that it holds the keys: its picture with the focus differs from its picture without.
    void everyStopOfTheTabChainShowsItsFocus_data() {
        QTest::addColumn<QString>("add");
        QTest::addColumn<bool>("events");
        QTest::newRow("button") << QStringLiteral("f.AddButton(\"c\", 1, 2)\n") << false;
        QTest::newRow("text field") << QStringLiteral("f.AddTextField(\"c\", 1, 2)\n") << false;
        QTest::newRow("combo box") << QStringLiteral("f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"Red\", \"Green\"]})\n") << false;
        QTest::newRow("rectangle") << QStringLiteral("f.AddRectangle(\"c\", 1, 2)\n") << false;
        QTest::newRow("slider") << QStringLiteral("f.AddSlider(\"c\", 1, 2)\n") << false;
        // The program already has a handler for one event, so the events tab is walked with an
        // event that is in use.
        QTest::newRow("button events") << QStringLiteral("f.AddButton(\"c\", 1, 2, {\"OnRightClick\": C_OnRightClick})\n"
                                                         "Function C_OnRightClick(sender As Object, event As Object)\n"
                                                         "End Function\n") << true;
    }
    void everyStopOfTheTabChainShowsItsFocus() {
        QFETCH(QString, add);
        QFETCH(bool, events);
        Designing d(add);
        d.panel->setWindowInspectorTab(events ? InspectorTab::events : InspectorTab::properties);
        d.panel->setInspectorTab(events ? InspectorTab::events : InspectorTab::properties);
        // The rows for the chosen tab must exist before the focus chain is walked, so the rebuild
        // is not left for later.
        d.panel->rebuildNow();
        d.panel->activateWindow();
        // Keyboard focus needs an active window; without one focusWidget() returns null and the
        // walk below would end before its first stop.
        QVERIFY(QTest::qWaitForWindowActive(d.panel.get()));
        QWidget* column = d.panel->column();
        QWidget* first = column;
        // The focus chain is a ring that also runs through widgets outside the column, hence the
        // tests for tab focus, visibility, enabled state and ancestry. Coming back to the column
        // means that nothing qualified.
        while ((first = first->nextInFocusChain()) != column)
            if ((first->focusPolicy() & Qt::TabFocus) && first->isVisible() && first->isEnabled() &&
                column->isAncestorOf(first))
                break;
        QVERIFY(first != column);
        first->setFocus(Qt::TabFocusReason);
        // A ring a person sees: a few dozen pixels around the widget change clearly with the focus.
        const auto changedPixels = [](const QImage& a, const QImage& b) {
            int changed = 0;
            for (int y = 0; y < std::min(a.height(), b.height()); ++y)
                for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    // The comparison binds looser than the sums, so each pixel adds 0 or 1. Going
                    // from 255 to 200 in all three channels differs by 165 and counts; going to
                    // 220 differs by 105 and does not.
                    changed += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                   std::abs(p.blue() - q.blue()) > 120;
                }
            return changed;
        };
        QList<QWidget*> stops;
        QStringList unseen;
        // The walk ends when Tab leaves the column or reaches a stop already seen. The limit of
        // 200 is only a backstop against a chain that does neither.
        for (int i = 0; i < 200; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !column->isAncestorOf(focus) || stops.contains(focus)) break;
            stops << focus;
            // A widget scrolled out of view would not be in the grabbed picture, so it is brought
            // in first, with a margin wider than the 3 pixels grabbed around it.
            d.panel->scrollArea().ensureWidgetVisible(focus, 8, 8);
            QCoreApplication::processEvents();
            // Three pixels more on each side take in a ring drawn outside the widget: a 100 by 20
            // row is grabbed as 106 by 26. Both pictures use this rectangle, so they compare pixel
            // by pixel.
            const QRect around(focus->mapTo(d.panel.get(), QPoint(-3, -3)), focus->size() + QSize(6, 6));
            const QImage focused = d.panel->grab(around).toImage();
            focus->clearFocus();
            QCoreApplication::processEvents();
            const QImage plain = d.panel->grab(around).toImage();
            if (changedPixels(focused, plain) < 40)
                unseen << focus->objectName() + QLatin1Char('(') + QLatin1String(focus->metaObject()->className()) + QLatin1Char(')');
            // Taking the plain picture cleared the focus, so it is put back before Tab is pressed;
            // otherwise the walk could not go on from this stop.
            focus->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral(", "))));
        QStringList names;
        for (QWidget* stop : stops) names << stop->objectName();
        // The pin grid belongs to the properties tab, so it is not asked for when the events are
        // walked.
        if (!events) QVERIFY2(names.contains(QStringLiteral("PIN/Pin")), qPrintable(names.join(QStringLiteral(", "))));
    }

    // The pin grid and the switches are set from the keyboard: arrows choose an edge, Space or Return
    // flips it, and the grid built again keeps the keys and the edge chosen.
    void keysSetThePinAndTheSwitches() {
        Designing d(QStringLiteral("f.AddButton(\"c\", 1, 2)\n"));
        d.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.panel.get()));
        auto* pin = &d.the<PinEditor>(QStringLiteral("PIN/Pin"));
        pin->setFocus(Qt::TabFocusReason);
        // The arrow only moves the chosen edge; Space flips it. The default pin is top and left,
        // so adding right gives TopLeftRight.
        QTest::keyClick(pin, Qt::Key_Right);
        QTest::keyClick(pin, Qt::Key_Space);
        settle();
        QCOMPARE(d.addLine(), QStringLiteral("f.AddButton(\"c\", 1, 2, {\"Pin\": \"TopLeftRight\"})"));
        // The write rebuilds the grid, so the old pointer must not be used again. Taking the new
        // one from the focus widget also proves that the keyboard focus passed to it.
        pin = qobject_cast<PinEditor*>(QApplication::focusWidget());
        QVERIFY(pin && pin->objectName() == QStringLiteral("PIN/Pin"));
        QCOMPARE(pin->keyEdge(), PinEdge::right);
        QTest::keyClick(pin, Qt::Key_Up);
        QTest::keyClick(pin, Qt::Key_Return);
        settle();
        QCOMPARE(d.addLine(), QStringLiteral("f.AddButton(\"c\", 1, 2, {\"Pin\": \"LeftRight\"})"));

        auto& enabled = d.the<InspectorSwitch>(QStringLiteral("STATES/Enabled"));
        enabled.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&enabled, Qt::Key_Space);
        settle();
        QCOMPARE(d.addLine(), QStringLiteral("f.AddButton(\"c\", 1, 2, {\"Enabled\": False, \"Pin\": \"LeftRight\"})"));
        // Looked up again by name, because the write may have replaced the switch that received
        // the key.
        QVERIFY(!d.the<InspectorSwitch>(QStringLiteral("STATES/Enabled")).isChecked());
    }

    // A list of entries from the keyboard: Down chooses a row, Return opens its field, Delete removes it.
    void keysEditAndRemoveListEntries() {
        Designing d(QStringLiteral("f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"Red\", \"Green\"]})\n"));
        d.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.panel.get()));
        auto* list = &d.the<ListEntriesView>(QStringLiteral("ITEMS (2)/Entries"));
        list->setFocus(Qt::TabFocusReason);
        // Taking the focus is enough to make the first row current, so one Down leads to the
        // second row, Green.
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && list->isAncestorOf(editor));
        QCOMPARE(editor->text(), QStringLiteral("Green"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Blue"));
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        QCOMPARE(d.addLine(), QStringLiteral("f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"Red\", \"Blue\"]})"));
        // The entry was changed and not added or removed, so the section is still named with 2,
        // but the view has to be fetched again after the write.
        list = &d.the<ListEntriesView>(QStringLiteral("ITEMS (2)/Entries"));
        list->setFocus(Qt::TabFocusReason);
        // No arrow is pressed here, and Red is what goes: after the edit the list starts at its
        // first row again and does not stay on Blue.
        QTest::keyClick(list, Qt::Key_Delete);
        settle();
        QCOMPARE(d.addLine(), QStringLiteral("f.AddComboBox(\"c\", 1, 2, {\"Items\": [\"Blue\"]})"));
    }

    // The style menu follows the style editor: a new user style is listed after the built-in ones.
    void styleMenuFollowsTheSheet() {
        Designing d(QStringLiteral("f.AddLabel(\"c\", 1, 2, {\"Style\": \"Gone\"})\n"));
        auto& picker = d.the<InspectorPicker>(QStringLiteral("STYLE/Style"));
        // Built-in styles and the (None) entry together; the unknown style Gone is not added to
        // them.
        QCOMPARE(picker.count(), 6);
        QCOMPARE(picker.currentIndex(), -1); // a style neither built in nor the user's marks no entry
        // An unknown style still gets a summary, which falls back to 13pt regular.
        QCOMPARE(d.the<QLabel>(QStringLiteral("STYLE/Summary")).text(), QStringLiteral("13pt regular"));
        FormStyleDefinition style;
        style.fontSize = 30;
        // The picker fetched earlier is read again afterwards, so the menu must be refilled in
        // place, without an edit to the program. The new style goes last, at index 6 of 7.
        d.state.styleSheet().setUserStyle("Banner", style);
        QCOMPARE(picker.count(), 7);
        QCOMPARE(picker.itemText(6), QStringLiteral("Banner"));
    }
};

// The test object lives on the stack for the whole run, and the runner's result becomes the exit
// code.
int main(int argc, char** argv) {
    ControlPropertiesTest test;
    return runPanelTests(argc, argv, {&test});
}
#include "ControlPropertiesTest.moc"
