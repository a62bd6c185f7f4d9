// Draws the Properties tab of a control of each of the twenty kinds, light and dark, into PNG files for a
// person to look at: the whole column below the window section, as tall as its sections. Not a test.
//   control_properties_screenshots OUTPUT_FOLDER

#include "InspectorFixture.h"
#include "ScreenshotSupport.h"
#include "forms/model/FormControlType.h"

#include <QScrollArea>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// One control of every kind, some with options that show the rows they bring.
QString source() {
    QString text = QStringLiteral("Var win As Object = Form.Window(\"Kinds\", 900, 900)\n");
    // Entries are matched to kFormControlTypes by position alone, so there must be one for each
    // type, in the same order. A kind without extra options still needs its "{}". Adjacent string
    // literals without a comma between them form a single entry.
    const char* options[] = {
        "{\"Text\": \"Save\", \"ButtonStyle\": \"Primary\", \"Icon\": \"star\"}", // Button
        "{\"Text\": \"Total\", \"Style\": \"Heading\"}",                         // Label
        "{\"Placeholder\": \"Your name\", \"BackgroundColor\": Color.FromHex(\"#FFF4D6\")}",
        "{}",
        "{\"Text\": \"Remember me\", \"Checked\": True}",
        "{\"Text\": \"Express\"}",
        "{\"Items\": [\"Small\", \"Medium\", \"Large\"]}",
        "{\"Items\": [\"Apples\", \"Pears\"]}",
        "{\"Value\": 30}",
        "{\"Value\": 20, \"Min\": -10, \"Max\": 40}",
        "{\"Image\": \"/tmp/photo.png\", \"SystemImage\": \"star\"}",
        "{\"Text\": \"Options\"}",
        "{}",
        "{\"HasHeaders\": False}",
        "{\"Style\": \"Calendar\", \"Mode\": \"DateTime\"}",
        "{\"Tabs\": [\"General\", \"Advanced\", \"About\"], \"Position\": \"Bottom\", \"SelectedTab\": 1}",
        "{\"Items\": [{\"Name\": \"save\", \"Label\": \"Save\", \"Icon\": \"star\", \"Type\": \"button\"}, "
        "{\"Name\": \"gap\", \"Label\": \"\", \"Icon\": \"\", \"Type\": \"flexibleSpace\"}]}",
        "{\"FillColor\": Color.FromHex(\"#4488FF\"), \"BorderWidth\": 2, \"BorderColor\": Color.FromHex(\"#223344\"), "
        "\"CornerRadius\": 8, \"Gradient\": {\"From\": Color.FromHex(\"#FF8800\"), \"To\": Color.FromHex(\"#FFEE00\")}}",
        "{\"Opacity\": 0.6, \"Shadow\": {\"Blur\": 6, \"OffsetX\": -2, \"OffsetY\": 3, \"Color\": Color.FromHex(\"#00000040\")}}",
        "{\"Color\": Color.FromHex(\"#AA3300\"), \"LineWidth\": 4}",
    };
    // Places the controls on a grid of four columns, 200 apart across and 160 down: number 5 lands
    // at 220, 200. The name "kind5" is what main later selects by. The type name is read through a
    // bare pointer, so rawValue has to end in a null character.
    for (int i = 0; i < kFormControlTypeCount; ++i)
        text += QStringLiteral("win.Add%1(\"%2\", %3, %4, %5)\n")
                    .arg(QString::fromUtf8(kFormControlTypes[i].rawValue.data()))
                    .arg(QStringLiteral("kind%1").arg(i))
                    .arg(20 + (i % 4) * 200)
                    .arg(40 + (i / 4) * 160)
                    .arg(QString::fromUtf8(options[i]));
    return text + QStringLiteral("win.Show()\n");
}

} // namespace

// Each call of the lambda builds its own fixture for one appearance, then walks through the kinds
// by selecting them one after another.
int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "control_properties_screenshots", [](const Appearance& look) {
        bool ok = true;
        InspectorFixture f(source(), 900);
        f.panel->setWindowInspectorTab(InspectorTab::events);
        for (int i = 0; i < kFormControlTypeCount; ++i) {
            f.select(QStringLiteral("kind%1").arg(i).toLatin1().constData());
            QWidget* column = f.panel->column();
            // Without a column there is nothing to draw, so this appearance ends at once as
            // failed.
            if (!column) return false;
            // Fits the column to its content for the newly selected control before the grab;
            // otherwise the picture could keep the height of the previous kind.
            column->adjustSize();
            const QString name = QString::fromUtf8(kFormControlTypes[i].rawValue.data()).toLower();
            // The grab stands on the right of &=, so it runs even after an earlier failure: one
            // picture that cannot be saved does not stop the rest, but the result stays false.
            ok &= saveGrab(*column, look.file(QStringLiteral("properties-") + name));
        }
        return ok;
    });
}
