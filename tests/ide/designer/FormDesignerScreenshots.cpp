// Draws the form designer into PNG files, light and dark, for a person to look at (run under xvfb-run
// with QT_QPA_PLATFORM=xcb, or offscreen): every kind at zoom 0.5, 1 and 2, events mode, each window kind
// and a drag with guides. Not a test.
//   form_designer_screenshots OUTPUT_FOLDER

#include "ScreenshotSupport.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "forms/model/FormCodeWriter.h"

#include <QApplication>
#include <QMouseEvent>
#include <string>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Feeds form source to a real designer view, sets up one situation at a time and saves what the
// view draws. The callback in main gets an appearance, which also supplies the file names, and
// makes a new Shot for each picture, so zoom, selection or a half-done drag does not carry over to
// the next one. Each Shot parses its source before its view is built. Failures are gathered into
// one result instead of ending the run.
const std::string kEveryKind =
    "Var win As Object = Form.Window(\"Every Kind\", 640, 560)\n"
    "win.AddButton(\"okButton\", 20, 20, {\"Text\": \"OK\", \"OnClick\": OkButton_OnClick})\n"
    "win.AddLabel(\"title\", 140, 25, {\"Text\": \"Customer\", \"FontSize\": 15, \"FontBold\": True})\n"
    "win.AddTextField(\"name\", 280, 20)\n"
    "win.AddTextArea(\"notes\", 20, 70, {\"Text\": \"Notes go here\"})\n"
    "win.AddCheckBox(\"agree\", 260, 70, {\"Text\": \"I agree\"})\n"
    "win.AddRadioButton(\"pick\", 260, 100, {\"Text\": \"Pick me\"})\n"
    "win.AddComboBox(\"choice\", 420, 70, {\"Items\": [\"Red\", \"Green\"]})\n"
    "win.AddListBox(\"list\", 420, 110, {\"Items\": [\"One\", \"Two\", \"Three\"]})\n"
    "win.AddProgressBar(\"progress\", 20, 190, {\"Value\": 40})\n"
    "win.AddSlider(\"slider\", 220, 190, {\"Value\": 70})\n"
    "win.AddDatePicker(\"date\", 420, 250)\n"
    "win.AddCanvas(\"sketch\", 20, 230)\n"
    "win.AddGroupBox(\"group\", 140, 230, {\"Text\": \"Group\"})\n"
    "win.AddSeparator(\"rule\", 20, 400)\n"
    "Var pages As Object = win.AddTabControl(\"pages\", 240, 300, {\"Tabs\": [\"General\", \"More\"], \"Width\": 280, \"Height\": 150})\n"
    "pages.AddButton(\"inner\", 20, 20, {\"Text\": \"Inside\", \"Tab\": 0})\n"
    "win.AddToolbar(\"bar\", 20, 500)\n"
    "win.AddRectangle(\"box\", 20, 420, {\"FillColor\": Color.FromHex(\"#3478F6\")})\n"
    "win.AddCircle(\"dot\", 150, 420)\n"
    "win.AddLine(\"stroke\", 540, 420)\n"
    "win.AddTable(\"grid\", 540, 20, {\"Width\": 90, \"Height\": 80})\n"
    "Function OkButton_OnClick(sender As Object, event As Object)\nEnd Function\n";

// The state is declared before the view because the view is built on a reference to it: it must
// exist first and be destroyed last.
struct Shot {
    MemoryFormDesignState state;
    FormEditorView view;
    explicit Shot(const std::string& source, QSize size = QSize(1100, 760)) : view(prepare(state, source)) {
        view.resize(size);
        view.show();
        // Lets the pending layout and paint events run, so that a grab or cellRect finds the view
        // laid out.
        QApplication::processEvents();
    }
    // Runs inside the initializer of the view, so the form is already parsed when the
    // FormEditorView constructor receives the state.
    static FormDesignState& prepare(MemoryFormDesignState& state, const std::string& source) {
        state.content = source;
        state.tabContent = source;
        FormCodeWriter(state).reparseForms();
        return state;
    }
};

// Delivers the event straight to the widget, before the call returns. As in Qt's own events, a
// move names no button of its own and shows the pressed one in `held`, which for a release must be
// without it.
void mouse(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

} // namespace

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "form_designer_screenshots", [](const Appearance& look) {
        bool ok = true;
        // Counts of quarter steps from 100%: two out give 50%, four in give 200%.
        for (int step : {-2, 0, 4}) {
            Shot shot(kEveryKind);
            for (int i = 0; i < std::abs(step); ++i) step < 0 ? shot.view.zoomOut() : shot.view.zoomIn();
            shot.view.selectControl(shot.state.form->control("okButton"));
            const QString stem = QStringLiteral("designer-zoom-%1").arg(int(shot.view.zoom() * 100));
            // The grab stands left of `&& ok` so that it still runs after an earlier picture has
            // failed.
            ok = saveGrab(shot.view, look.file(stem)) && ok;
        }
        {
            Shot shot(kEveryKind);
            shot.view.setShowEventsMode(true);
            ok = saveGrab(shot.view, look.file(QStringLiteral("designer-events"))) && ok;
        }
        for (const char* kind : {"Standard", "Dialog", "Utility", "Sheet", "Document", "FullScreen"}) {
            // The kind goes in as the fourth argument of Form.Window. The button lies just 10
            // units below the top of the content, where the chrome of each kind ends.
            Shot shot("Var win As Object = Form.Window(\"A " + std::string(kind) + " window\", 360, 200, \"" + kind +
                          "\")\nwin.AddButton(\"okButton\", 20, 10, {\"Text\": \"Near the top\"})\n",
                      QSize(800, 480));
            ok = saveGrab(shot.view, look.file(QStringLiteral("window-%1").arg(QLatin1String(kind)))) && ok;
        }
        {
            Shot shot(kEveryKind);
            DesignCanvas& canvas = shot.view.canvas();
            const QPointF from = canvas.cellRect(*shot.state.form->control("choice")).center();
            mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
            // The combo box moves straight down, so its left edge stays at 420 in line with the
            // list box and the date picker, which keeps a vertical guide on show.
            for (int i = 1; i <= 6; ++i)
                mouse(canvas, QEvent::MouseMove, from + QPointF(0, 21.5 * i / 6), Qt::LeftButton);
            ok = saveGrab(shot.view, look.file(QStringLiteral("designer-drag-guides"))) && ok;
            // Released after the grab, because a release clears the guides.
            mouse(canvas, QEvent::MouseButtonRelease, from, Qt::NoButton);
        }
        return ok;
    });
}
