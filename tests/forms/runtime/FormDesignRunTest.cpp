// What the designer places is what runs: each kind placed in the model and written by the form-code
// writers runs in a real window (offscreen) with the kind, geometry, text, items, value and colours the
// model shows; and a kind added without options runs with the values of the absent-option table.
#include "ProgramRun.h"
#include "ide/designer/ControlPreview.h"
#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"
#include "forms/runtime/FormWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QSlider>
#include <QStyle>
#include <QToolBar>

#include "ui/Theme.h"

using namespace tolvarine;
using tolvarine::testing::ProgramRun;

namespace {

// What a running window shows of one control.
struct Shown {
    QString widget; // the widget's class
    QRect geometry;
    QString text;
    QStringList items; // list entries, table rows, tab titles or toolbar items
    double value = 0;
    QString fill; // "#RRGGBB", empty for none
};

Shown shownOf(QMainWindow& window, const QString& name) {
    Shown s;
    if (auto* bar = window.findChild<QToolBar*>(QStringLiteral("tolvarine.") + name)) {
        s.widget = QStringLiteral("QToolBar");
        for (QAction* action : bar->actions())
            if (!action->text().isEmpty()) s.items << action->text();
        return s;
    }
    QWidget* w = window.findChild<QWidget*>(name);
    if (!w) return s;
    s.widget = QString::fromLatin1(w->metaObject()->className());
    s.geometry = w->geometry();
    if (auto* shape = qobject_cast<FormShapeView*>(w)) {
        const QRectF inner = shape->shapeRect().translated(shape->pos());
        s.geometry = inner.toRect();
        if (shape->fillColor) s.fill = shape->fillColor->name(QColor::HexRgb).toUpper();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        s.text = b->text();
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        s.text = c->text();
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        s.text = r->text();
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !qobject_cast<FormCanvasView*>(w)) {
        s.text = l->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        s.text = e->text();
    } else if (auto* a = qobject_cast<QPlainTextEdit*>(w)) {
        s.text = a->toPlainText();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        s.text = g->title();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            s.items << combo->itemText(i);
    } else if (auto* table = qobject_cast<QTableView*>(w)) {
        for (int i = 0; i < table->model()->rowCount(); ++i)
            s.items << table->model()->index(i, 0).data().toString();
    } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        s.value = progress->property("formValue").toDouble();
    } else if (auto* slider = qobject_cast<FormDoubleSlider*>(w)) {
        s.value = slider->doubleValue();
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            s.items << tabs->tabText(i);
    }
    return s;
}

// What the model of the control leads one to expect of `shownOf`.
Shown expectedOf(const FormControl& c) {
    using T = FormControlType;
    Shown s;
    s.geometry = QRect(int(c.x), int(c.y), int(c.width), int(c.height));
    switch (c.type) {
    case T::Button:
    case T::Label:
    case T::CheckBox:
    case T::RadioButton:
    case T::GroupBox:
        s.text = QString::fromStdString(c.text);
        break;
    case T::TextField:
    case T::TextArea:
        // The kind's name is only the empty field's grey hint.
        s.text = c.text == rawValue(c.type) ? QString() : QString::fromStdString(c.text);
        break;
    case T::ComboBox:
    case T::ListBox:
        for (const std::string& item : c.items)
            s.items << QString::fromStdString(item);
        break;
    case T::Table:
        // The first row names the columns.
        for (std::size_t i = 1; i < c.tableData.size(); ++i)
            s.items << QString::fromStdString(c.tableData[i].front());
        break;
    case T::TabControl:
        for (const std::string& tab : c.tabs)
            s.items << QString::fromStdString(tab);
        break;
    case T::Toolbar:
        s.geometry = QRect();
        for (const ToolbarItemDef& item : c.toolbarItems)
            s.items << QString::fromStdString(item.label);
        break;
    case T::ProgressBar:
    case T::Slider:
        s.value = c.value;
        break;
    case T::Rectangle:
    case T::Circle:
        s.fill = QString::fromStdString(c.fillColor);
        break;
    case T::Line:
        // A level line's stroke box stands on its y, from x to its end.
        s.geometry = QRect(int(c.x), int(c.y - c.height), int(c.width), int(c.height));
        break;
    default:
        break;
    }
    return s;
}

void compare(const Shown& shown, const Shown& expected, const std::string& what) {
    QVERIFY2(!shown.widget.isEmpty(), what.c_str());
    QVERIFY2(shown.geometry == expected.geometry, qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                                                                 .arg(QString::fromStdString(what))
                                                                 .arg(shown.geometry.x())
                                                                 .arg(shown.geometry.y())
                                                                 .arg(shown.geometry.width())
                                                                 .arg(shown.geometry.height())));
    QVERIFY2(shown.text == expected.text, qPrintable(QString::fromStdString(what) + ": " + shown.text));
    QVERIFY2(shown.items == expected.items,
             qPrintable(QString::fromStdString(what) + ": " + shown.items.join(QLatin1Char('|'))));
    QVERIFY2(shown.value == expected.value, what.c_str());
    QVERIFY2(shown.fill == expected.fill, qPrintable(QString::fromStdString(what) + ": " + shown.fill));
}

} // namespace

class FormDesignRunTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each kind placed as the palette places it, written by the first move, saved and run.
    void everyPlacedKindRunsAsPlaced() {
        MemoryFormDesignState state;
        state.content = "Var f As Object = Form.Window(\"Placed\", 1000, 900)\n";
        FormCodeWriter writer(state);
        writer.reparseForms();
        std::vector<std::string> names;
        for (int i = 0; i < kFormControlTypeCount; ++i) {
            const FormControlType kind = kFormControlTypes[i].type;
            auto placed = state.form->addControl(kind, 0, 0);
            names.push_back(placed->name);
            writer.updateControlPosition(*placed, 10 + (i % 4) * 240, 50 + (i / 4) * 170);
        }
        QCOMPARE(state.form->controls.size(), std::size_t(kFormControlTypeCount));
        const auto model = state.form;
        ProgramRun run(state.content + "f.Show()\n");
        FormMainWindow* window = run.window(QStringLiteral("Placed"));
        QVERIFY(window);
        for (const std::string& name : names) {
            auto control = model->control(name);
            QVERIFY(control);
            compare(shownOf(*window, QString::fromStdString(name)), expectedOf(*control),
                    std::string(rawValue(control->type)));
            if (QTest::currentTestFailed()) break;
        }
        window->close();
        QVERIFY(run.finish());
    }

    // A kind added without options runs with what the absent-option table says, which is what the reader
    // gives it; on a tab page too.
    void absentOptionsAreWhatTheRuntimeGives() {
        std::string source = "Var f As Object = Form.Window(\"Absent\", 1000, 900)\n";
        for (int i = 0; i < kFormControlTypeCount; ++i)
            source += "f.Add" + std::string(kFormControlTypes[i].rawValue) + "(\"k" + std::to_string(i) +
                      "\", " + std::to_string(10 + (i % 4) * 240) + ", " +
                      std::to_string(50 + (i / 4) * 170) + ")\n";
        source +=
            "Var pages As Object = f.AddTabControl(\"pages\", 10, 700, {\"Width\": 900, \"Height\": 190})\n";
        for (int i = 0; i < kFormControlTypeCount; ++i)
            if (hasTabPageBuilder(kFormControlTypes[i].type))
                source += "pages.Add" + std::string(kFormControlTypes[i].rawValue) + "(\"t" +
                          std::to_string(i) + "\", 0, 0)\n";
        const auto forms = FormCodeReader::parseForms(source);
        QCOMPARE(forms.size(), std::size_t(1));
        ProgramRun run(source + "f.Show()\n");
        FormMainWindow* window = run.window(QStringLiteral("Absent"));
        QVERIFY(window);
        for (const auto& control : forms.front()->controls) {
            if (control->name == "pages") continue; // the holder of the page children has options
            const bool onPage = !control->tabParent.empty();
            // The reader's control is the table's.
            FormControl fromTable(control->type, control->name, control->x, control->y);
            fromTable.takeAbsentOptions(onPage);
            QCOMPARE(control->text, fromTable.text);
            QCOMPARE(control->width, fromTable.width);
            QCOMPARE(control->value, fromTable.value);
            QCOMPARE(control->tabs, fromTable.tabs);
            Shown expected = expectedOf(fromTable);
            if (control->type == FormControlType::Toolbar) expected.geometry = QRect();
            compare(shownOf(*window, QString::fromStdString(control->name)), expected,
                    std::string(rawValue(control->type)) + (onPage ? " on a page" : ""));
            if (QTest::currentTestFailed()) break;
        }
        window->close();
        QVERIFY(run.finish());
    }

    // Properties the designer's preview shows run the same: the window's background (set twice, the later
    // one runs), a text field's and a text area's fill, a Primary and a Destructive button's fill under white
    // text, a combo box on a tab page showing its first item, a check box designed as checked, radio buttons
    // as designed, and a line: black without a colour of its own (as the preview draws it and a new line has
    // none), else in its colour.
    void designedPropertiesRunAsThePreviewShowsThem() {
        const std::string source =
            "Var f As Object = Form.Window(\"Styled\", 600, 400)\n"
            "f.BackgroundColor = Color.White\n"
            "f.BackgroundColor = Color.FromHex(\"#FFFF00\")\n"
            "f.AddTextField(\"field\", 10, 10, {\"BackgroundColor\": Color.FromHex(\"#FFEEAA\")})\n"
            "f.AddTextArea(\"area\", 10, 50, {\"BackgroundColor\": Color.FromHex(\"#AAEEFF\")})\n"
            "f.AddButton(\"go\", 300, 10, {\"ButtonStyle\": \"Primary\", \"Text\": \"Go\"})\n"
            "f.AddButton(\"drop\", 300, 50, {\"ButtonStyle\": \"Destructive\", \"Text\": \"Drop\"})\n"
            "f.AddCheckBox(\"agree\", 300, 90, {\"Text\": \"Agree\", \"Checked\": True})\n"
            "f.AddRadioButton(\"pick\", 300, 120, {\"Text\": \"Pick\", \"Selected\": True})\n"
            "f.AddRadioButton(\"skip\", 300, 150, {\"Text\": \"Skip\"})\n"
            "Var pages As Object = f.AddTabControl(\"pages\", 10, 180, {\"Width\": 500, \"Height\": 200})\n"
            "pages.AddComboBox(\"size\", 10, 10, {\"Tab\": 0, \"Items\": [\"Option 1\", \"Option 2\"]})\n"
            "f.AddLine(\"rule\", 300, 140, {\"ToX\": 450, \"LineWidth\": 4})\n"
            "f.AddLine(\"red\", 300, 160, {\"ToX\": 450, \"LineWidth\": 4, \"Color\": Color.FromHex(\"#FF0000\")})\n";
        const auto forms = FormCodeReader::parseForms(source);
        QCOMPARE(forms.size(), std::size_t(1));
        const FormDefinition& model = *forms.front();
        ProgramRun run(source + "f.Show()\n");
        FormMainWindow* window = run.window(QStringLiteral("Styled"));
        QVERIFY(window);
        const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb).toUpper().toStdString(); };

        QWidget* content = window->centralWidget();
        QVERIFY(content);
        QVERIFY(content->autoFillBackground());
        QCOMPARE(model.backgroundColor, std::string("#FFFF00"));
        QCOMPARE(hex(content->palette().color(QPalette::Window)), model.backgroundColor);
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("field"));
        QVERIFY(field);
        QCOMPARE(hex(field->palette().color(QPalette::Base)), model.control("field")->backgroundColor);
        auto* area = window->findChild<QPlainTextEdit*>(QStringLiteral("area"));
        QVERIFY(area);
        QCOMPARE(hex(area->palette().color(QPalette::Base)), model.control("area")->backgroundColor);
        auto* go = window->findChild<QPushButton*>(QStringLiteral("go"));
        QVERIFY(go);
        QCOMPARE(go->palette().color(QPalette::Button), go->palette().color(QPalette::Highlight));
        QCOMPARE(go->palette().color(QPalette::ButtonText), QColor(Qt::white));
        auto* drop = window->findChild<QPushButton*>(QStringLiteral("drop"));
        QVERIFY(drop);
        QVERIFY(drop->palette().color(QPalette::Button).red() > 200);
        QCOMPARE(drop->palette().color(QPalette::ButtonText), QColor(Qt::white));
        auto* agree = window->findChild<QCheckBox*>(QStringLiteral("agree"));
        QVERIFY(agree);
        QCOMPARE(agree->isChecked(), model.control("agree")->value != 0);
        // A radio button is drawn selected only when it runs selected.
        for (const char* name : {"pick", "skip"}) {
            auto* radio = window->findChild<QRadioButton*>(QLatin1String(name));
            QVERIFY(radio);
            QCOMPARE(radio->isChecked(), model.control(name)->value == 1);
        }
        QVERIFY(window->findChild<QRadioButton*>(QStringLiteral("pick"))->isChecked());
        auto* size = window->findChild<QComboBox*>(QStringLiteral("size"));
        QVERIFY(size);
        QCOMPARE(size->currentText().toStdString(), model.control("size")->items.front());
        QVERIFY(!size->isEditable());
        QVERIFY(model.control("rule")->lineColor.empty());
        for (const auto& [name, ink] : {std::pair{"rule", QColor(Qt::black)}, std::pair{"red", QColor(Qt::red)}}) {
            auto* line = window->findChild<FormShapeView*>(QLatin1String(name));
            QVERIFY(line);
            const QImage picture = line->grab().toImage();
            const QPointF middle = (line->lineFrom + line->lineTo) / 2 + line->shapeRect().topLeft();
            QCOMPARE(picture.pixelColor((middle * picture.devicePixelRatio()).toPoint()).rgb(), ink.rgb());
        }
        window->close();
        QVERIFY(run.finish());
    }

    // A running window looks as the IDE's own windows and the designer's previews: its check box, radio
    // button, combo box, slider and plain button take the application's style and palette (the IDE's
    // theme, as its start applies it), a Primary, Destructive and selected Toggle button are filled as their
    // previews are, and the window's body without a background of its own is the colour the designer
    // paints under the previews. In the light and the dark theme.
    void runningWidgetsLookAsTheIdeAndThePreviews() {
        const std::string source =
            "Var f As Object = Form.Window(\"Look\", 400, 300)\n"
            "f.AddCheckBox(\"agree\", 10, 10, {\"Text\": \"Agree\"})\n"
            "f.AddRadioButton(\"one\", 10, 40, {\"Text\": \"One\"})\n"
            "f.AddComboBox(\"size\", 10, 70, {\"Items\": [\"Option 1\", \"Option 2\"]})\n"
            "f.AddSlider(\"level\", 10, 110, {\"Value\": 30})\n"
            "f.AddButton(\"plain\", 10, 150, {\"Text\": \"OK\"})\n"
            "f.AddButton(\"go\", 200, 10, {\"ButtonStyle\": \"Primary\", \"Text\": \"Go\"})\n"
            "f.AddButton(\"drop\", 200, 50, {\"ButtonStyle\": \"Destructive\", \"Text\": \"Drop\"})\n"
            "f.AddButton(\"on\", 200, 90, {\"ButtonStyle\": \"Toggle\", \"Selected\": True, \"Text\": \"On\"})\n";
        const auto forms = FormCodeReader::parseForms(source);
        QCOMPARE(forms.size(), std::size_t(1));
        const FormDefinition& model = *forms.front();
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            theme::apply(*qApp, dark);
            ProgramRun run(source + "f.Show()\n");
            FormMainWindow* window = run.window(QStringLiteral("Look"));
            QVERIFY(window);
            // A window of the IDE's own, beside it.
            QWidget ide;
            auto* ownBox = new QCheckBox(QStringLiteral("Own"), &ide);
            for (const char* name : {"agree", "one", "size", "level", "plain"}) {
                QWidget* w = window->findChild<QWidget*>(QLatin1String(name));
                QVERIFY2(w, name);
                QVERIFY2(w->style() == ownBox->style(), qPrintable(theme + ": " + QLatin1String(name)));
                QVERIFY2(w->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0, name);
                for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                                 QPalette::Text, QPalette::Button, QPalette::ButtonText,
                                                 QPalette::Highlight, QPalette::HighlightedText})
                    QVERIFY2(w->palette().color(role) == ownBox->palette().color(role),
                             qPrintable(theme + ": " + QLatin1String(name) + " role " + QString::number(role)));
            }
            window->resize(400, 300);
            const QImage shown = window->grab().toImage();
            const QPoint content = window->centralWidget()->mapTo(window, QPoint(0, 0));
            auto close = [](QColor a, QColor b, int tolerance) {
                return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
                       std::abs(a.blue() - b.blue()) <= tolerance;
            };
            const QColor body = designedWindowBody(model, qApp->palette());
            const QColor shownBody = shown.pixelColor(content + QPoint(380, 280));
            QVERIFY2(close(shownBody, body, 2), qPrintable(theme + ": body " + shownBody.name()));
            // Each filled button beside its preview, a point inside its face left of its text.
            for (const char* name : {"go", "drop", "on"}) {
                const FormControl& control = *model.control(name);
                QImage preview(int(control.width), int(control.height), QImage::Format_ARGB32_Premultiplied);
                preview.fill(body);
                {
                    QPainter painter(&preview);
                    ControlPreviewOptions options;
                    options.dark = dark;
                    paintControlPreview(painter, control, nullptr, options);
                }
                auto* button = window->findChild<QPushButton*>(QLatin1String(name));
                QVERIFY2(button, name);
                const QPoint inFace(6, button->height() / 2);
                const QColor run = shown.pixelColor(button->mapTo(window, inFace));
                const QColor designed = preview.pixelColor(inFace);
                QVERIFY2(close(run, designed, 40) && run.saturation() > 120,
                         qPrintable(theme + ": " + QLatin1String(name) + " runs " + run.name() + ", designed " +
                                    designed.name()));
                // Its text is white on the fill, as on the preview.
                const QImage face = shown.copy(QRect(button->mapTo(window, QPoint(0, 0)), button->size()));
                bool whiteText = false;
                for (int y = 0; y < face.height() && !whiteText; ++y)
                    for (int x = 0; x < face.width() && !whiteText; ++x)
                        whiteText = close(face.pixelColor(x, y), Qt::white, 24);
                QVERIFY2(whiteText, qPrintable(theme + ": " + QLatin1String(name)));
            }
            window->close();
            QVERIFY(run.finish());
        }
        theme::apply(*qApp, false);
    }

    // On a window of its own colour a plain button keeps its face and an unfilled shape shows the window
    // through it, in the designer as at run.
    void aDarkWindowsButtonAndAnUnfilledShapeAsTheyRun() {
        const std::string source = "Var f As Object = Form.Window(\"Dark\", 400, 300)\n"
                                   "f.BackgroundColor = Color.FromHex(\"#202020\")\n"
                                   "f.AddButton(\"plain\", 10, 10, {\"Text\": \"OK\"})\n"
                                   "f.AddRectangle(\"box\", 150, 10, {\"Width\": 100, \"Height\": 60})\n";
        const auto forms = FormCodeReader::parseForms(source);
        QCOMPARE(forms.size(), std::size_t(1));
        const FormDefinition& model = *forms.front();
        ProgramRun run(source + "f.Show()\n");
        FormMainWindow* window = run.window(QStringLiteral("Dark"));
        QVERIFY(window);
        window->resize(400, 300);
        const QImage shown = window->grab().toImage();
        const QPoint content = window->centralWidget()->mapTo(window, QPoint(0, 0));
        const QColor body = designedWindowBody(model, qApp->palette());
        QCOMPARE(body, QColor(0x20, 0x20, 0x20));
        for (const char* name : {"plain", "box"}) {
            const FormControl& control = *model.control(name);
            QImage preview(int(control.width), int(control.height), QImage::Format_ARGB32_Premultiplied);
            preview.fill(body);
            {
                QPainter painter(&preview);
                paintControlPreview(painter, control, nullptr, ControlPreviewOptions{});
            }
            const QPoint inside(8, int(control.height) / 2);
            const QColor runs = shown.pixelColor(content + QPoint(int(control.x), int(control.y)) + inside);
            const QColor designed = preview.pixelColor(inside);
            QVERIFY2(std::abs(runs.lightness() - designed.lightness()) <= 24,
                     qPrintable(QLatin1String(name) + " runs " + runs.name() + ", designed " + designed.name()));
        }
        window->close();
        QVERIFY(run.finish());
    }
};

QTEST_MAIN(FormDesignRunTest)
#include "FormDesignRunTest.moc"
