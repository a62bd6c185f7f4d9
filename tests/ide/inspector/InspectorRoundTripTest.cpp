// What the inspector's rows write is what runs: each row set to a value other than the default on a placed
// control, the text saved and run in a real window (offscreen): the built widgets show it and the program
// runs on to its end.
#include "ProgramRun.h"
#include "forms/model/FormCodeWriter.h"
#include "forms/runtime/FormWidgets.h"
#include "ide/inspector/ControlEdits.h"
#include "ide/inspector/InspectorWriters.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>

using namespace tolvarine;
using namespace tolvarine::controlEdits;
using tolvarine::testing::ProgramRun;

// Drives one form through the inspector's edit functions and checks the result twice.
// MemoryFormDesignState holds the program text and the form parsed from it. The edit functions
// change a control and pass the change to CodeWriters, which puts it into the text. The test first
// reads the values back from the form, then adds Show and Print to the same text, runs it through
// ProgramRun and looks at the live widgets. The text must be parsed before the first edit, because
// controls are found by name in the parsed form.
class InspectorRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void everyRowRunsAsSet() {
        MemoryFormDesignState state;
        state.content = "Var f As Object = Form.Window(\"Rows\", 900, 700)\n"
                        "f.AddRectangle(\"rect\", 20, 20, {\"Width\": 120, \"Height\": 80})\n"
                        "f.AddCircle(\"dot\", 200, 20)\n"
                        "f.AddLine(\"ln\", 20, 200)\n"
                        "f.AddButton(\"btn\", 300, 200)\n"
                        "f.AddLabel(\"lbl\", 300, 260, {\"Text\": \"Hello\"})\n"
                        "f.AddTextField(\"txt\", 300, 320)\n"
                        "f.AddProgressBar(\"bar\", 20, 400)\n"
                        "f.AddSlider(\"sld\", 20, 460)\n"
                        "f.AddTabControl(\"tabs\", 500, 20)\n"
                        "f.AddToolbar(\"tb\", 0, 0)\n";
        // Fills state.form from the text; the lookups below dereference it.
        FormCodeWriter(state).reparseForms();
        CodeWriters writer(state);
        // Looks the control up by name on each use, so no reference is held across a write. The
        // result is dereferenced unchecked, so a name passed here must exist in the text above.
        auto c = [&](const char* name) -> FormControl& { return *state.form->control(name); };

        applyColorEdit(writer, c("rect"), ColorField::stroke, "#FF0000");
        setStrokeWidth(writer, c("rect"), 3);
        setCornerRadius(writer, c("rect"), 12);
        setGradientEnabled(writer, c("rect"), true);
        setGradientColor(writer, c("rect"), GradientColor::from, "#00FF00");
        setGradientColor(writer, c("rect"), GradientColor::to, "#0000FF");
        setShadowEnabled(writer, c("dot"), true);
        setShadowOffset(writer, c("dot"), ShadowOffset::x, -4);
        // The drag step gets no writer, so it cannot touch the text; the commit on the next line
        // puts the 0.5 into it. Without the commit the running program would not learn of the
        // value.
        dragControlOpacity(c("dot"), 0.5);
        commitControlOpacity(writer, c("dot"));
        setLineWidth(writer, c("ln"), 6);
        applyColorEdit(writer, c("ln"), ColorField::line, "#123456");
        writer.setControlLineBool(c("btn"), "Enabled", false);
        writer.setControlLineBool(c("lbl"), "Visible", false);
        togglePinEdge(writer, c("lbl"), PinEdge::right);
        setTextFieldFill(writer, c("txt"), "#FFEEDD");
        setRangeValue(writer, c("bar"), 50);
        setRangeMin(writer, c("sld"), -20);
        // Set after the minimum of -20, so that -10 lies inside the range at the moment it is
        // written.
        setRangeValue(writer, c("sld"), -10);
        // Has to come before the tab selection: pages count from 0, so index 2 is the third page,
        // which this call adds.
        addListEntry(writer, c("tabs"), ListField::tabs);
        setTabPosition(writer, c("tabs"), "Bottom");
        setSelectedTab(writer, c("tabs"), 2);
        // Two identical calls, which must still give two distinct items; the running toolbar is
        // expected to show "Action 1" and "Action 2".
        addToolbarItem(writer, c("tb"));
        addToolbarItem(writer, c("tb"));
        setToolbarStyle(writer, c("tb"), "unifiedCompact");

        // The model read back from the written text holds every value.
        QCOMPARE(c("rect").strokeWidth, 3.0);
        QCOMPARE(c("rect").cornerRadius, 12.0);
        QVERIFY(c("rect").gradientEnabled);
        QVERIFY(c("dot").shadowEnabled);
        QCOMPARE(c("dot").shadowOffsetX, -4.0);
        QCOMPARE(c("dot").opacity, 0.5);
        QCOMPARE(c("ln").lineWidth, 6.0);
        QVERIFY(!c("btn").enabled);
        QVERIFY(!c("lbl").visible);
        QCOMPARE(c("lbl").pin, std::string("TopLeftRight"));
        QCOMPARE(c("txt").backgroundColor, std::string("#FFEEDD"));
        QCOMPARE(c("bar").value, 50.0);
        QCOMPARE(c("sld").minValue, -20.0);
        QCOMPARE(c("sld").value, -10.0);
        QCOMPARE(c("tabs").tabs.size(), std::size_t(3)); // two tabs run without a "Tabs" entry
        QCOMPARE(c("tabs").selectedTab, std::int64_t(2));
        QCOMPARE(c("tb").toolbarItems.size(), std::size_t(2));
        QCOMPARE(c("tb").toolbarStyle, std::string("unifiedCompact"));

        // Show and Print are added just for the run, so the edits above worked on text that ends
        // with the controls.
        ProgramRun run(state.content + "f.Show()\nPrint(\"ran to the end\")\n");
        FormMainWindow* window = run.window(QStringLiteral("Rows"));
        QVERIFY2(window, run.output().c_str());

        auto* rect = window->findChild<FormShapeView*>(QStringLiteral("rect"));
        QVERIFY(rect);
        QCOMPARE(rect->borderWidth, 3.0);
        QCOMPARE(rect->cornerRadius, 12.0);
        // value_or turns a missing colour into an invalid QColor, which equals none of the
        // expected ones, so an unset border fails the comparison instead of reading an empty
        // optional.
        QCOMPARE(rect->borderColor.value_or(QColor()), QColor(0xFF, 0, 0));
        QCOMPARE(rect->gradientFrom.value_or(QColor()), QColor(0, 0xFF, 0));
        QCOMPARE(rect->gradientTo.value_or(QColor()), QColor(0, 0, 0xFF));
        auto* dot = window->findChild<FormShapeView*>(QStringLiteral("dot"));
        QVERIFY(dot);
        // No edit above sets a blur, so 8 is what a shadow has when it is merely switched on.
        QCOMPARE(dot->shadowBlur, 8.0);
        QCOMPARE(dot->shadowOffsetX, -4.0);
        QCOMPARE(dot->opacity, 0.5);
        auto* line = window->findChild<FormShapeView*>(QStringLiteral("ln"));
        QVERIFY(line);
        QCOMPARE(line->lineWidth, 6.0);
        QCOMPARE(line->lineColor.value_or(QColor()), QColor(0x12, 0x34, 0x56));
        auto* button = window->findChild<QPushButton*>(QStringLiteral("btn"));
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
        auto* label = window->findChild<QWidget*>(QStringLiteral("lbl"));
        QVERIFY(label);
        QVERIFY(!label->isVisible());
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("txt"));
        QVERIFY(field); // its fill is read back by the designer; a running field keeps its own background
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("bar"));
        QVERIFY(bar);
        // Read from the dynamic property because QProgressBar's own value is an int, while the
        // form's value is a double.
        QCOMPARE(bar->property("formValue").toDouble(), 50.0);
        auto* slider = window->findChild<FormDoubleSlider*>(QStringLiteral("sld"));
        QVERIFY(slider);
        QCOMPARE(slider->doubleValue(), -10.0);
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        // The toolbar is found under a prefixed object name, unlike the other controls, which
        // carry their plain form name.
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("tolvarine.tb"));
        QVERIFY(toolbar);
        QStringList labels;
        // Actions without a text are passed over, so the comparison concerns the labelled items
        // and their order.
        for (QAction* action : toolbar->actions())
            if (!action->text().isEmpty()) labels << action->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("Action 1"), QStringLiteral("Action 2")}));
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        // The window is closed before finish() is asked whether the program ended; the printed
        // line then proves that the statement after Show was reached.
        window->close();
        QVERIFY(run.finish());
        QVERIFY2(run.output().find("ran to the end") != std::string::npos, run.output().c_str());
    }
};

QTEST_MAIN(InspectorRoundTripTest)
#include "InspectorRoundTripTest.moc"
