// The shared look: every icon of the table draws something in the asked colour, unknown names draw
// nothing, and the named colours and text styles follow the appearance.

#include "forms/model/FormControlType.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QTest>

using namespace tolvarine;

namespace {

// Covered pixels and whether every covered pixel has the hue of `color`.
struct Coverage {
    int covered = 0;
    bool inColour = true;
};

Coverage coverageOf(const QPixmap& picture, const QColor& color) {
    Coverage result;
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 200) continue;
            ++result.covered;
            if (qAbs(pixel.red() - color.red()) > 2 || qAbs(pixel.green() - color.green()) > 2 ||
                qAbs(pixel.blue() - color.blue()) > 2)
                result.inColour = false;
        }
    return result;
}

} // namespace

class ThemeAndIconsTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolTheViewsNameDrawsInItsColour_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"circle",
                                 "circle.fill",
                                 "record.circle",
                                 "play.fill",
                                 "stop.fill",
                                 "pause.circle.fill",
                                 "arrow.turn.down.right",
                                 "arrow.down.to.line",
                                 "arrow.up.to.line",
                                 "arrow.right",
                                 "arrow.right.circle.fill",
                                 "chevron.right",
                                 "chevron.right.circle.fill",
                                 "return",
                                 "xmark.circle.fill",
                                 "exclamationmark.triangle.fill",
                                 "info.circle.fill",
                                 "ladybug.fill",
                                 "checkmark.circle.fill",
                                 "list.bullet.rectangle",
                                 "square.stack.3d.up",
                                 "tray",
                                 "plus.circle.fill",
                                 "trash"})
            QTest::newRow(name) << QString(name);
        // The control kinds' symbols, as the palette and the inspector show them.
        for (const FormControlTypeInfo& kind : kFormControlTypes)
            QTest::newRow(kind.rawValue.data()) << QString::fromLatin1(kind.symbolName);
    }
    void everySymbolTheViewsNameDrawsInItsColour() {
        QFETCH(QString, name);
        QVERIFY(icons::has(name));
        QColor red(220, 30, 40);
        QPixmap picture = icons::pixmap(name, red, 32, 2.0);
        QCOMPARE(picture.size(), QSize(64, 64));
        Coverage coverage = coverageOf(picture, red);
        // Something is drawn, far from a filled square, and only in the asked colour.
        QVERIFY2(coverage.covered > 64 && coverage.covered < 64 * 64 * 3 / 4, qPrintable(name));
        QVERIFY(coverage.inColour);
    }

    void cutOutSymbolsLeaveTheirInnerShapeOpen() {
        // Even-odd filling: the centre of the play symbol is drawn, the centre of the pause circle's
        // bars too, but the gap between the bars is a hole.
        QImage pause = icons::pixmap(u"pause.circle.fill", Qt::black, 20).toImage();
        QVERIFY(qAlpha(pause.pixel(8, 10)) < 50);   // a bar (hole)
        QVERIFY(qAlpha(pause.pixel(10, 10)) > 200); // between the bars (filled)
    }

    void anUnknownOrEmptyNameDrawsNothing() {
        for (QString name : {QString("no.such.symbol"), QString()}) {
            QVERIFY(!icons::has(name));
            QCOMPARE(coverageOf(icons::pixmap(name, Qt::black, 16), Qt::black).covered, 0);
        }
    }

    void namedColoursAndTextStylesFollowTheAppearance() {
        QPalette light = theme::lightPalette();
        QPalette dark = theme::darkPalette();
        QVERIFY(!theme::isDark(light));
        QVERIFY(theme::isDark(dark));
        QCOMPARE(theme::named(NamedColor::teal, light), theme::named(NamedColor::teal, false));
        QCOMPARE(theme::named(NamedColor::teal, dark), theme::named(NamedColor::teal, true));
        QVERIFY(theme::named(NamedColor::red, false) != theme::named(NamedColor::red, true));
        QCOMPARE(theme::text(TextStyle::primary, light).alphaF(), 1.0f);
        QVERIFY(qAbs(theme::text(TextStyle::secondary, dark).alphaF() - 0.55f) < 0.01f);
        QCOMPARE(theme::text(TextStyle::tertiary, dark).rgb(), dark.color(QPalette::WindowText).rgb());
    }

    void fontsAreSizedInPixels() {
        QFont mono = theme::monospacedFont(13, QFont::Medium);
        QCOMPARE(mono.pixelSize(), 13);
        QVERIFY(QFontInfo(mono).fixedPitch());
        QCOMPARE(theme::systemFont(11, QFont::Bold).weight(), QFont::Bold);
    }
};

QTEST_MAIN(ThemeAndIconsTest)
#include "ThemeAndIconsTest.moc"
