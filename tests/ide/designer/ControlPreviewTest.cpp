// The designer's control previews painted into pictures, offscreen: what each kind shows at three zooms,
// what its fields change, and that no field's value makes a preview fail or paint outside its bounds.

#include "ide/designer/ControlPreview.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace tolvarine;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kMargin = 30;

struct Picture {
    QImage image;
    QRectF frame; // in pixels
    double z = 1;
    // The pixel at (x, y) form units from the frame's top-left corner.
    QColor at(double x, double y) const {
        return image.pixelColor(int(std::floor(frame.left() + x * z)), int(std::floor(frame.top() + y * z)));
    }
    QColor px(int x, int y) const { return image.pixelColor(x, y); }
};

struct Render {
    double zoom = 1;
    bool dark = false;
    const FormStyleSheet* sheet = nullptr;
    int activeTab = 0;
    bool transparent = false; // an empty picture instead of the window body's colour
    QColor body{};            // the window body's own colour, when valid
};

Picture paint(const FormControl& c, const Render& r = {}) {
    const double w = std::isfinite(c.width * r.zoom) ? std::clamp(c.width * r.zoom, 0.0, 3000.0) : 10;
    const double h = std::isfinite(c.height * r.zoom) ? std::clamp(c.height * r.zoom, 0.0, 3000.0) : 10;
    Picture picture;
    picture.z = r.zoom;
    picture.image = QImage(int(std::ceil(w)) + 2 * kMargin, int(std::ceil(h)) + 2 * kMargin,
                           QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(r.transparent      ? QColor(Qt::transparent)
                       : r.body.isValid() ? r.body
                                          : controlPreviewSurface(r.dark));
    ControlPreviewOptions options;
    options.zoom = r.zoom;
    options.dark = r.dark;
    options.activeTab = r.activeTab;
    options.origin = QPointF(kMargin, kMargin);
    picture.frame = QRectF(kMargin, kMargin, w, h);
    QPainter painter(&picture.image);
    paintControlPreview(painter, c, r.sheet, options);
    return picture;
}

bool near(const QColor& a, const QColor& b, int tolerance = 14) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

#define EXPECT_NEAR_COLOR(actual, expected)                                                                  \
    QVERIFY2(near((actual), (expected)),                                                                     \
             qPrintable(QStringLiteral("got %1, expected %2").arg(describe(actual), describe(expected))))

// `color` at `opacity` over white.
QColor overWhite(const QColor& color, double opacity) {
    auto mix = [&](int v) { return int(std::lround(255 - opacity * (255 - v))); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

// Counts the pixels of a region (in picture pixels) for which `test` holds.
int count(const Picture& p, const QRect& region, const std::function<bool(const QColor&)>& test) {
    int n = 0;
    const QRect r = region.intersected(p.image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(p.image.pixelColor(x, y))) ++n;
    return n;
}

QRect pixels(const Picture& p, double x, double y, double w, double h) {
    return QRect(int(p.frame.left() + x * p.z), int(p.frame.top() + y * p.z), std::max(1, int(w * p.z)),
                 std::max(1, int(h * p.z)));
}

bool isBlue(const QColor& c) {
    return c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 160;
}
// Ink of text or a symbol, also where a small size leaves it thin and grey.
bool isDark(const QColor& c) {
    return c.lightness() < 150;
}
// Text drawn in a secondary grey: clearly darker than the background, nowhere near black.
bool isMidGrey(const QColor& c) {
    return c.lightness() > 80 && c.lightness() < 200 && std::abs(c.red() - c.blue()) < 20;
}

const QColor kWhite(255, 255, 255);
const QColor kBlue(0x00, 0x7A, 0xFF);
const QColor kGray(0x8E, 0x8E, 0x93);

std::unique_ptr<FormControl> control(FormControlType type) {
    return std::make_unique<FormControl>(type, "c", 0, 0);
}

} // namespace

class ControlPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp, false); }

    // The picture that matters for each kind, new as the palette places it, at three zooms.
    void everyKindAtEveryZoom_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("zoom");
        for (const FormControlTypeInfo& info : kFormControlTypes)
            for (double zoom : {0.5, 1.0, 2.0})
                QTest::addRow("%s@%g", info.rawValue.data(), zoom) << int(info.type) << zoom;
    }
    void everyKindAtEveryZoom() {
        QFETCH(int, kind);
        QFETCH(double, zoom);
        const auto c = control(FormControlType(kind));
        const Picture p = paint(*c, {zoom});
        const double w = c->width;
        const double h = c->height;
        switch (FormControlType(kind)) {
        case FormControlType::Button:
            // The style's push button in the palette's button colour.
            QVERIFY(p.at(8, h / 2).lightness() > 200);
            QVERIFY(count(p, pixels(p, 20, 0, 60, h), isDark) > 0); // "Button" in the middle
            QCOMPARE(count(p, pixels(p, 0, 0, 15, h), isDark), 0);
            break;
        case FormControlType::Label:
            QVERIFY(count(p, pixels(p, 0, 0, 40, h), isDark) > 0); // at the leading edge
            QCOMPARE(count(p, pixels(p, 60, 0, 60, h), isDark), 0);
            break;
        case FormControlType::TextField:
        case FormControlType::ComboBox:
        case FormControlType::DatePicker:
            EXPECT_NEAR_COLOR(p.at(w / 2, 2), kWhite);
            QVERIFY(near(p.px(int(p.frame.left()), int(p.frame.center().y())), overWhite(kGray, 0.3), 30));
            QVERIFY(count(p, pixels(p, 0, 0, w / 2, h), isDark) > 0);
            break;
        case FormControlType::TextArea:
            QVERIFY(count(p, pixels(p, 0, 0, w / 2, 25), isDark) > 0); // top-leading text
            QCOMPARE(count(p, pixels(p, 0, 40, w, 40), isDark), 0);
            break;
        case FormControlType::CheckBox:
            QCOMPARE(count(p, p.image.rect(), isBlue), 0); // not checked
            QVERIFY(count(p, pixels(p, 16, 0, 60, h), isDark) > 0);
            break;
        case FormControlType::RadioButton:
            QCOMPARE(count(p, p.image.rect(), isBlue), 0); // not selected: an empty ring
            QVERIFY(count(p, pixels(p, 0, 0, 15, h), [](const QColor& c) { return c.lightness() < 235; }) > 0);
            break;
        case FormControlType::ListBox:
            EXPECT_NEAR_COLOR(p.at(w - 10, 6), overWhite(kBlue, 0.15)); // the first row tinted
            EXPECT_NEAR_COLOR(p.at(w - 10, 25), kWhite);
            break;
        case FormControlType::ProgressBar:
            EXPECT_NEAR_COLOR(p.at(w * 0.45, h / 2), kBlue); // value 50 of 100
            EXPECT_NEAR_COLOR(p.at(w * 0.55, h / 2), overWhite(kGray, 0.15));
            break;
        case FormControlType::Slider:
            EXPECT_NEAR_COLOR(p.at(w / 2, h / 2), kBlue);
            EXPECT_NEAR_COLOR(p.at(w * 0.1, h / 2), overWhite(kGray, 0.2));
            EXPECT_NEAR_COLOR(p.at(w * 0.1, 1), kWhite);
            break;
        case FormControlType::Canvas:
            EXPECT_NEAR_COLOR(p.at(5, 5), overWhite(kGray, 0.1));
            QVERIFY(count(p, pixels(p, 30, 20, 40, 40), [](const QColor& c) {
                        return c.red() > 180 && c.green() > 80 && c.green() < 160 && c.blue() < 60;
                    }) > 0); // the orange brush
            break;
        case FormControlType::GroupBox:
            EXPECT_NEAR_COLOR(p.at(w / 2, h / 2), kWhite);
            QVERIFY(near(p.px(int(p.frame.left()), int(p.frame.center().y())), overWhite(kGray, 0.3), 30));
            QVERIFY(count(p, QRect(0, 0, p.image.width(), int(p.frame.top())), isMidGrey) > 0); // the title
            break;
        case FormControlType::Separator:
            QVERIFY(near(p.at(w / 2, h / 2), overWhite(kGray, 0.3), 20));
            EXPECT_NEAR_COLOR(p.px(int(p.frame.center().x()), int(p.frame.top()) - 2), kWhite);
            break;
        case FormControlType::Table:
            EXPECT_NEAR_COLOR(p.at(w - 20, 4), overWhite(kGray, 0.1)); // the header band
            EXPECT_NEAR_COLOR(p.at(w - 20, h - 10), kWhite);
            break;
        case FormControlType::TabControl:
            EXPECT_NEAR_COLOR(p.at(w - 10, 14), overWhite(kGray, 0.08)); // strip beyond the items
            EXPECT_NEAR_COLOR(p.at(w / 2, 28 + 40), kWhite);
            QCOMPARE(int(tabHeaderRects(*c, {zoom, false, 0, {}}).size()), 3);
            break;
        case FormControlType::Toolbar:
            QVERIFY(count(p, pixels(p, 0, 0, 40, h), isBlue) > 0); // the star at the leading edge
            QCOMPARE(count(p, pixels(p, w / 2, 0, w / 2, h), isBlue), 0);
            break;
        case FormControlType::Rectangle:
            EXPECT_NEAR_COLOR(p.at(2, 2), QColor(0x44, 0x88, 0xFF));
            EXPECT_NEAR_COLOR(p.at(w - 2, h - 2), QColor(0x44, 0x88, 0xFF));
            break;
        case FormControlType::Circle:
            EXPECT_NEAR_COLOR(p.at(w / 2, h / 2), QColor(0x44, 0x88, 0xFF));
            EXPECT_NEAR_COLOR(p.at(3, 3), kWhite);
            break;
        case FormControlType::Line:
            EXPECT_NEAR_COLOR(p.at(w / 2, h / 2), QColor(Qt::black));
            EXPECT_NEAR_COLOR(p.px(int(p.frame.center().x()), int(p.frame.center().y() + 2 * zoom + 2)), kWhite);
            break;
        }
    }

    // Whatever a kind paints lies within the bounds it reports, at every zoom.
    void nothingOutsideTheBounds() {
        for (const FormControlTypeInfo& info : kFormControlTypes) {
            auto c = control(info.type);
            c->text = "A text long enough to leave any frame of a control of its kind";
            c->shadowEnabled = true;
            c->strokeWidth = 6;
            c->shadowOffsetX = 10;
            for (double zoom : {0.5, 1.0, 2.0}) {
                const Picture p = paint(*c, {zoom, false, nullptr, 0, true});
                const QRectF bounds = controlPreviewBounds(*c, {zoom, false, 0, {kMargin, kMargin}});
                const QRect allowed = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
                const int outside = count(p, p.image.rect(), [](const QColor& c) { return c.alpha() > 0; }) -
                                    count(p, allowed, [](const QColor& c) { return c.alpha() > 0; });
                QVERIFY2(outside == 0, info.rawValue.data());
            }
        }
    }

    void buttonStyles() {
        const QColor accent = theme::lightPalette().color(QPalette::Highlight);
        auto c = control(FormControlType::Button);
        c->buttonStyle = "Primary";
        Picture p = paint(*c);
        EXPECT_NEAR_COLOR(p.at(3, 3), accent);
        QVERIFY(count(p, pixels(p, 20, 0, 60, 32), [](const QColor& c) { return c.lightness() > 240; }) > 0);
        // The name is compared exactly: "primary" is a standard button.
        c->buttonStyle = "primary";
        QCOMPARE(paint(*c).image, [&] {
            auto standard = control(FormControlType::Button);
            return paint(*standard).image;
        }());
        // Any other style, and a Toggle not selected, is the style's push button, as it runs: one face on a
        // light window and a dark one.
        const QImage standard = paint(*control(FormControlType::Button)).image;
        c->buttonStyle = "Toggle";
        QCOMPARE(paint(*c).image, standard);
        Render onDark;
        onDark.body = QColor(0x20, 0x20, 0x20);
        const Picture dark = paint(*control(FormControlType::Button), onDark);
        QVERIFY2(dark.at(8, 16).lightness() > 150, qPrintable(dark.at(8, 16).name()));
        QCOMPARE(dark.at(8, 16), paint(*control(FormControlType::Button)).at(8, 16));
        c->buttonSelected = true;
        EXPECT_NEAR_COLOR(paint(*c).at(3, 3), accent);
        c->buttonStyle = "Destructive";
        EXPECT_NEAR_COLOR(paint(*c).at(3, 3), overWhite(QColor(0xE0, 0x34, 0x2B), 0.85));
        c->buttonStyle = "Link";
        EXPECT_NEAR_COLOR(paint(*c).at(3, 3), kWhite);
        // An icon and no text: the symbol alone, in the middle; with neither only the background.
        c->buttonStyle = "Standard";
        c->buttonIcon = "star";
        c->text.clear();
        p = paint(*c);
        QVERIFY(count(p, pixels(p, 40, 8, 20, 16), isDark) > 0);
        c->buttonIcon.clear();
        p = paint(*c);
        QCOMPARE(count(p, p.image.rect(), isDark), 0);
    }

    // An empty field or area says what kind it is in grey; a field's own text is primary (a password
    // field's too), a placeholder grey.
    void emptyTextInputsShowTheirKindInGrey() {
        for (FormControlType type : {FormControlType::TextField, FormControlType::TextArea}) {
            auto c = control(type);
            c->text.clear();
            const Picture p = paint(*c);
            QVERIFY(count(p, p.image.rect(), isMidGrey) > 10);
            QCOMPARE(count(p, p.image.rect(), [](const QColor& c) { return c.lightness() < 60; }), 0);
        }
        auto field = control(FormControlType::TextField);
        field->text.clear();
        field->placeholder = "Name";
        QVERIFY(paint(*field).image != [&] {
            auto other = control(FormControlType::TextField);
            other->text.clear();
            return paint(*other).image;
        }());
        QCOMPARE(count(paint(*field), paint(*field).image.rect(), [](const QColor& c) { return c.lightness() < 60; }),
                 0);
        field->text = "Ann";
        field->isPassword = true;
        QVERIFY(count(paint(*field), paint(*field).image.rect(), [](const QColor& c) { return c.lightness() < 60; }) >
                0);
    }

    // The background colour of a text field from its text, and text that stays readable on it.
    void textInputBackground() {
        auto c = control(FormControlType::TextField);
        struct Case {
            const char* text;
            QColor expected;
        } cases[] = {{"", kWhite},
                     {"#FFFFFF", kWhite},
                     {"#ffffff", kWhite},
                     {"#FFF", QColor(0, 0x0F, 0xFF)},
                     {"#A1B2C3D4", QColor(0xB2, 0xC3, 0xD4)},
                     {"#202020", QColor(0x20, 0x20, 0x20)}};
        for (const Case& k : cases) {
            c->backgroundColor = k.text;
            const Picture p = paint(*c);
            QVERIFY2(near(p.at(c->width - 4, c->height / 2), k.expected, 2), k.text);
        }
        // Dark text on a dark field would vanish: it turns light.
        QVERIFY(count(paint(*c), paint(*c).image.rect(), [](const QColor& c) { return c.lightness() > 180; }) > 0);
    }

    void checkAndRadio() {
        auto box = control(FormControlType::CheckBox);
        for (double value : {0.0, 0.5, 2.0}) {
            box->value = value;
            QCOMPARE(count(paint(*box), paint(*box).image.rect(), isBlue), 0);
        }
        box->value = 1;
        QVERIFY(count(paint(*box), paint(*box).image.rect(), isBlue) > 0);
        // A radio button shows its dot only when it runs selected.
        auto radio = control(FormControlType::RadioButton);
        radio->value = 0;
        QCOMPARE(count(paint(*radio), paint(*radio).image.rect(), isBlue), 0);
        radio->value = 1;
        QVERIFY(count(paint(*radio), paint(*radio).image.rect(), isBlue) > 0);
    }

    void comboBoxAndListBoxItems() {
        auto combo = control(FormControlType::ComboBox);
        const QImage options = paint(*combo).image;
        combo->items.clear();
        QVERIFY(paint(*combo).image != options); // "Select..."
        combo->items = {"Option 1"};
        QCOMPARE(paint(*combo).image, options);

        auto list = control(FormControlType::ListBox);
        list->height = 300;
        list->items = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"};
        const Picture eight = paint(*list);
        list->items.resize(5);
        QCOMPARE(eight.image, paint(*list).image); // five rows at most
        list->items.clear();
        const Picture none = paint(*list);
        QCOMPARE(count(none, pixels(none, 4, 4, 170, 290), [](const QColor& c) { return c != QColor(Qt::white); }),
                 0);
    }

    // The bar and the knob keep within the track whatever the value; a maximum of 0 or below and numbers
    // that are not finite show no bar.
    void progressAndSliderNeverLeaveTheirTrack() {
        auto bar = control(FormControlType::ProgressBar);
        struct Case {
            double value, maximum, filled; // filled: the share of the width that is blue; -1 none
        } cases[] = {{50, 100, 0.5},  {150, 100, 1},    {-20, 100, -1}, {50, 0, -1},
                     {50, -5, -1},    {kNaN, 100, -1},  {50, kNaN, -1}, {kInf, 100, -1},
                     {100, 100, 1}};
        for (const Case& k : cases) {
            bar->value = k.value;
            bar->maxValue = k.maximum;
            bar->minValue = 40; // plays no part
            const Picture p = paint(*bar);
            const int blue = count(p, p.image.rect(), isBlue);
            const QString what = QStringLiteral("value %1 of %2").arg(k.value).arg(k.maximum);
            if (k.filled < 0) {
                QVERIFY2(blue == 0, qPrintable(what));
                EXPECT_NEAR_COLOR(p.at(5, 10), overWhite(kGray, 0.15)); // the track stays
            } else {
                QVERIFY2(std::abs(blue - k.filled * 180 * 20) < 180 * 20 * 0.03, qPrintable(what));
                EXPECT_NEAR_COLOR(p.px(int(p.frame.right()) + 1, int(p.frame.center().y())), kWhite);
            }
        }
        auto slider = control(FormControlType::Slider);
        auto knobCentre = [&] {
            const Picture p = paint(*slider);
            int sum = 0, n = 0;
            const int y = int(p.frame.center().y());
            for (int x = 0; x < p.image.width(); ++x)
                if (isBlue(p.px(x, y))) sum += x, ++n;
            return n ? double(sum) / n - p.frame.left() : -1.0;
        };
        slider->value = 0;
        QVERIFY(std::abs(knobCentre() - 0) < 1.5);
        slider->value = 100;
        QVERIFY(std::abs(knobCentre() - 180) < 1.5);
        slider->value = 500;
        QVERIFY(std::abs(knobCentre() - 180) < 1.5);
        slider->maxValue = 0;
        QVERIFY(std::abs(knobCentre() - 0) < 1.5);
        slider->value = kNaN;
        slider->maxValue = 100;
        QCOMPARE(knobCentre(), -1.0);
    }

    // Numbers that are not finite draw nothing, font sizes keep between 1 and 512 pixels, and none of
    // this fails.
    void unsoundNumbersNeverFail() {
        auto blank = [](const FormControl& c, Render r = {}) {
            r.transparent = true;
            const Picture p = paint(c, r);
            return count(p, p.image.rect(), [](const QColor& c) { return c.alpha() > 0; }) == 0;
        };
        for (const FormControlTypeInfo& info : kFormControlTypes) {
            auto c = control(info.type);
            c->width = kNaN;
            QVERIFY2(blank(*c), info.rawValue.data());
            c->width = 100;
            c->height = -kInf;
            QVERIFY2(blank(*c), info.rawValue.data());
            c->height = 40;
            QVERIFY2(blank(*c, {kInf}), info.rawValue.data());
            QVERIFY2(blank(*c, {kNaN}), info.rawValue.data());
            QVERIFY2(blank(*c, {0}), info.rawValue.data());
            QVERIFY(controlPreviewBounds(*c, {kNaN, false, 0, {}}).isEmpty());
        }
        auto shape = control(FormControlType::Rectangle);
        shape->opacity = kNaN;
        QVERIFY(blank(*shape));
        shape->opacity = 1;
        shape->strokeWidth = kInf;
        QVERIFY(blank(*shape));
        shape->strokeWidth = 0;
        shape->cornerRadius = kNaN;
        QVERIFY(blank(*shape));
        shape->cornerRadius = 0;
        shape->shadowEnabled = true;
        shape->shadowBlur = kNaN;
        QVERIFY(blank(*shape));
        shape->shadowBlur = 1e12; // kept to a sound size
        shape->shadowOffsetY = -1e12;
        QVERIFY(!blank(*shape));
        auto line = control(FormControlType::Line);
        line->lineWidth = kNaN;
        QVERIFY(blank(*line));

        // A size that is not a number leaves the text out and the rest standing.
        auto button = control(FormControlType::Button);
        button->fontSize = kNaN;
        Picture p = paint(*button);
        QCOMPARE(count(p, p.image.rect(), isDark), 0);
        QVERIFY(p.at(8, 16).lightness() > 200);
        // A huge size draws at 512 pixels at most, a size below 1 at 1 pixel.
        auto label = control(FormControlType::Label);
        label->height = 700;
        label->width = 700;
        label->text = "M";
        label->fontSize = 1e9;
        p = paint(*label);
        const int huge = count(p, p.image.rect(), isDark);
        label->fontSize = 512;
        QCOMPARE(huge, count(paint(*label), p.image.rect(), isDark));
        QVERIFY(huge > 0);
        label->fontSize = -5;
        p = paint(*label);
        QVERIFY(count(p, p.image.rect(), [](const QColor& c) { return c != QColor(Qt::white); }) <= 4);
    }

    // A label follows its named style on the sheet; without a sheet its own size and weight apply.
    void labelStyles() {
        FormStyleSheet sheet;
        auto label = control(FormControlType::Label);
        label->text = "Caption text";
        label->fontSize = 16;
        label->fontBold = true;
        const QImage own = paint(*label).image;
        label->formStyle = "Caption";
        QCOMPARE(paint(*label).image, own); // no sheet: the style name is ignored
        const Picture styled = paint(*label, {1, false, &sheet});
        QVERIFY(styled.image != own);
        // "#666666": the darkest ink is that grey, never black.
        int darkest = 255;
        for (int y = 0; y < styled.image.height(); ++y)
            for (int x = 0; x < styled.image.width(); ++x)
                darkest = std::min(darkest, styled.px(x, y).red());
        QVERIFY2(darkest >= 0x60 && darkest <= 0x80, qPrintable(QString::number(darkest)));
        // Letter spacing is in pixels at every zoom: the text grows by less than the zoom.
        FormStyleDefinition spaced;
        spaced.letterSpacing = 6;
        sheet.setUserStyle("Spaced", spaced);
        label->formStyle = "Spaced";
        label->text = "iiiiiiii";
        label->width = 400;
        auto inkWidth = [&](double zoom) {
            const Picture p = paint(*label, {zoom, false, &sheet});
            int first = -1, last = -1;
            for (int x = 0; x < p.image.width(); ++x)
                for (int y = 0; y < p.image.height(); ++y)
                    if (isDark(p.px(x, y))) {
                        if (first < 0) first = x;
                        last = x;
                    }
            return last - first;
        };
        const int one = inkWidth(1);
        const int two = inkWidth(2);
        QVERIFY2(two < 2 * one - 20, qPrintable(QStringLiteral("%1 %2").arg(one).arg(two)));
    }

    void tableRows() {
        auto table = control(FormControlType::Table);
        table->height = 400;
        const Picture headed = paint(*table);
        EXPECT_NEAR_COLOR(headed.at(290, 4), overWhite(kGray, 0.1));
        table->tableHasHeaders = false;
        EXPECT_NEAR_COLOR(paint(*table).at(290, 4), kWhite);
        // Ten data rows show six.
        table->tableHasHeaders = true;
        table->tableData = {{"H"}};
        for (int i = 0; i < 10; ++i)
            table->tableData.push_back({"Row"});
        const QImage ten = paint(*table).image;
        table->tableData.resize(7);
        QCOMPARE(paint(*table).image, ten);
        // No rows: an empty white box, with headers or without.
        table->tableData.clear();
        for (bool headers : {true, false}) {
            table->tableHasHeaders = headers;
            const Picture p = paint(*table);
            QCOMPARE(count(p, pixels(p, 4, 4, 290, 390), [](const QColor& c) { return c != QColor(Qt::white); }),
                     0);
        }
    }

    void datePickerModesAreExact() {
        auto picker = control(FormControlType::DatePicker);
        const QImage date = paint(*picker).image;
        picker->datePickerMode = "date";
        QCOMPARE(paint(*picker).image, date);
        picker->datePickerMode = "DateTime";
        const QImage dateTime = paint(*picker).image;
        QVERIFY(dateTime != date);
        picker->datePickerMode = "Time";
        QVERIFY(paint(*picker).image != date && paint(*picker).image != dateTime);
    }

    void tabControlStrips() {
        auto tabs = control(FormControlType::TabControl);
        for (double zoom : {0.5, 1.0, 2.0}) {
            const std::vector<QRectF> top = tabHeaderRects(*tabs, {zoom, false, 0, {}});
            QCOMPARE(int(top.size()), 3);
            for (std::size_t i = 0; i < top.size(); ++i) {
                QCOMPARE(top[i].top(), 0.0);
                QCOMPARE(top[i].height(), 28 * zoom);
                if (i > 0) QVERIFY(top[i].left() >= top[i - 1].right());
            }
        }
        // The active page's header is white, the others grey; the active index comes from the designer.
        Picture p = paint(*tabs, {1, false, nullptr, 1});
        const std::vector<QRectF> items = tabHeaderRects(*tabs, {1, false, 1, {kMargin, kMargin}});
        EXPECT_NEAR_COLOR(p.px(int(items[1].left()) + 3, int(items[1].top()) + 3), kWhite);
        QVERIFY(!near(p.px(int(items[0].left()) + 3, int(items[0].top()) + 3), kWhite, 8));

        tabs->tabPosition = "Left";
        const std::vector<QRectF> left = tabHeaderRects(*tabs, {2, false, 0, {}});
        QCOMPARE(left.front().width(), 140.0);
        QCOMPARE(left.front().left(), 0.0);
        p = paint(*tabs);
        EXPECT_NEAR_COLOR(p.at(35, 200), overWhite(kGray, 0.08));
        EXPECT_NEAR_COLOR(p.at(100, 5), kWhite);
        tabs->tabPosition = "None";
        QVERIFY(tabHeaderRects(*tabs, {}).empty());
        p = paint(*tabs);
        EXPECT_NEAR_COLOR(p.at(20, 10), kWhite);
        // Positions are compared exactly: "top" puts the strip on top.
        tabs->tabPosition = "top";
        const QImage lower = paint(*tabs).image;
        tabs->tabPosition = "Top";
        QCOMPARE(paint(*tabs).image, lower);
        // No entries: an empty grey strip.
        tabs->tabs.clear();
        QVERIFY(tabHeaderRects(*tabs, {}).empty());
        EXPECT_NEAR_COLOR(paint(*tabs).at(10, 14), overWhite(kGray, 0.08));
    }

    void toolbarItemKinds() {
        auto bar = control(FormControlType::Toolbar);
        auto with = [&](const std::string& type) {
            bar->toolbarItems = {ToolbarItemDef::make("i", "", "", type, "")};
            return paint(*bar).image;
        };
        // Only "separator" and "Separator" divide; other spellings are (empty) buttons.
        const QImage button = with("button");
        QVERIFY(with("separator") != button);
        QCOMPARE(with("Separator"), with("separator"));
        QCOMPARE(with("SEPARATOR"), button);
        // "search" in any letter case is the search field.
        QVERIFY(with("search") != button);
        QCOMPARE(with("SEARCH"), with("search"));
        // No items: the symbol and "Toolbar" at the leading edge.
        bar->toolbarItems.clear();
        const Picture p = paint(*bar);
        QVERIFY(count(p, pixels(p, 0, 0, 80, 38), isMidGrey) > 0);
        QCOMPARE(count(p, pixels(p, 100, 0, 300, 38), isMidGrey), 0);
    }

    void shapeStyling() {
        auto rect = control(FormControlType::Rectangle);
        // A gradient whose second colour does not read falls back to the plain fill.
        rect->gradientEnabled = true;
        rect->gradientFrom = "#FF0000";
        EXPECT_NEAR_COLOR(paint(*rect).at(60, 40), QColor(0x44, 0x88, 0xFF));
        rect->gradientTo = "#0000FF";
        Picture p = paint(*rect);
        QVERIFY(p.at(60, 2).red() > 200 && p.at(60, 78).blue() > 200); // vertical by default
        rect->gradientDirection = "Horizontal";
        p = paint(*rect);
        QVERIFY(p.at(2, 40).red() > 200 && p.at(118, 40).blue() > 200);
        rect->gradientEnabled = false;
        // Without a colour of its own a shape is not filled, as at run.
        rect->fillColor = "not a colour";
        EXPECT_NEAR_COLOR(paint(*rect).at(60, 40), kWhite);
        rect->fillColor.clear();
        EXPECT_NEAR_COLOR(paint(*rect).at(60, 40), kWhite);

        // A circle's outline: none at width 0, 3 pixels at width 2 and zoom 1.5.
        auto circle = control(FormControlType::Circle);
        circle->strokeColor = "#FF0000";
        auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
        QCOMPARE(count(paint(*circle, {1.5}), paint(*circle, {1.5}).image.rect(), isRed), 0);
        circle->strokeWidth = 2;
        p = paint(*circle, {1.5});
        const int y = int(p.frame.center().y());
        int red = 0;
        for (int x = 0; x < int(p.frame.center().x()); ++x)
            red += isRed(p.px(x, y)) ? 1 : 0;
        QVERIFY2(red >= 2 && red <= 4, qPrintable(QString::number(red)));
        // 120 by 60 is an ellipse of that size.
        circle->width = 120;
        circle->height = 60;
        circle->strokeWidth = 0;
        p = paint(*circle);
        EXPECT_NEAR_COLOR(p.at(2, 30), QColor(0x44, 0x88, 0xFF));
        EXPECT_NEAR_COLOR(p.at(60, 2), QColor(0x44, 0x88, 0xFF));
        EXPECT_NEAR_COLOR(p.at(10, 5), kWhite);

        // A shadow shows only when enabled, offset below the shape by default.
        rect = control(FormControlType::Rectangle);
        rect->shadowOffsetY = 10;
        rect->shadowColor = "#000000FF";
        EXPECT_NEAR_COLOR(paint(*rect).at(60, 84), kWhite);
        rect->shadowEnabled = true;
        QVERIFY(paint(*rect).at(60, 84).lightness() < 200);
        // Half opacity lets the background through.
        rect->shadowEnabled = false;
        rect->opacity = 0.5;
        EXPECT_NEAR_COLOR(paint(*rect).at(60, 40), QColor(0xA2, 0xC4, 0xFF));
    }

    void linesAndSeparators() {
        auto line = control(FormControlType::Line);
        line->toY = 500; // plays no part
        line->height = 10;
        Picture p = paint(*line, {2});
        EXPECT_NEAR_COLOR(p.at(75, 5), QColor(Qt::black));
        EXPECT_NEAR_COLOR(p.at(75, 1), kWhite);
        // Dashes: 8 on, 4 off in zoomed units, whatever the line's width.
        line->lineStyle = "Dashed";
        line->lineWidth = 3;
        p = paint(*line, {2});
        const int y = int(p.frame.center().y());
        int runs = 0;
        bool inside = false;
        for (int x = int(p.frame.left()); x < int(p.frame.right()); ++x) {
            const bool ink = isDark(p.px(x, y));
            if (ink && !inside) ++runs;
            inside = ink;
        }
        QVERIFY2(runs >= 12 && runs <= 13, qPrintable(QString::number(runs))); // 300 / 24
        line->lineStyle = "dashed";
        EXPECT_NEAR_COLOR(paint(*line, {2}).at(75.5, 5), QColor(Qt::black)); // solid

        // A separator 200 by 2 at zoom 2: a bar 400 by 2 in the middle of its 4 pixel frame.
        auto separator = control(FormControlType::Separator);
        p = paint(*separator, {2});
        const QColor grey = overWhite(kGray, 0.3);
        EXPECT_NEAR_COLOR(p.px(kMargin + 1, kMargin + 1), grey);
        EXPECT_NEAR_COLOR(p.px(kMargin + 398, kMargin + 2), grey);
        EXPECT_NEAR_COLOR(p.px(kMargin + 200, kMargin), kWhite);
        EXPECT_NEAR_COLOR(p.px(kMargin + 200, kMargin + 3), kWhite);
    }

    // In the dark appearance text and symbols turn light on the dark window body.
    void darkAppearanceStaysReadable() {
        for (FormControlType type : {FormControlType::Label, FormControlType::TextField, FormControlType::ListBox,
                                     FormControlType::Table, FormControlType::TabControl}) {
            auto c = control(type);
            const Picture p = paint(*c, {1, true});
            EXPECT_NEAR_COLOR(p.px(2, 2), controlPreviewSurface(true));
            QVERIFY2(count(p, p.image.rect(), [](const QColor& c) { return c.lightness() > 180; }) > 0,
                     rawValue(type).data());
        }
    }
};

QTEST_MAIN(ControlPreviewTest)
#include "ControlPreviewTest.moc"
