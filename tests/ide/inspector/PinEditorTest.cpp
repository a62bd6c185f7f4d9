// The pin grid as a real widget (offscreen): where clicks land and what it draws for a pin text.
#include "ide/inspector/PinEditor.h"

#include <QSignalSpy>
#include <QTest>

using namespace tolvarine;

Q_DECLARE_METATYPE(tolvarine::PinEdge)

class PinEditorTest : public QObject {
    Q_OBJECT
private slots:
    void clicksOnStrutsAndDotsReportTheirEdge() {
        PinEditor editor;
        editor.resize(editor.sizeHint());
        QCOMPARE(editor.sizeHint(), QSize(188, 120));
        QSignalSpy spy(&editor, &PinEditor::edgeClicked);
        for (const PinEdge edge : kPinEdges) {
            for (const QRectF& hit : {editor.strutHitRect(edge), editor.dotHitRect(edge)}) {
                spy.clear();
                QTest::mouseClick(&editor, Qt::LeftButton, {}, hit.center().toPoint());
                QCOMPARE(spy.count(), 1);
                QCOMPARE(spy.at(0).at(0).value<PinEdge>(), edge);
            }
        }
        // The enlarged strut rectangles: the top one is 30 wide and 44 high.
        QCOMPARE(editor.strutHitRect(PinEdge::top).size(), QSizeF(30, 44));
        QCOMPARE(editor.strutHitRect(PinEdge::left).size(), QSizeF(66, 30));
        spy.clear();
        // The control's box and the window's corners take no clicks.
        const QPointF centre(editor.width() / 2.0, editor.height() / 2.0);
        QTest::mouseClick(&editor, Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(12, 8));
        QTest::mouseClick(&editor, Qt::RightButton, {}, editor.dotHitRect(PinEdge::top).center().toPoint());
        QCOMPARE(spy.count(), 0);
    }

    // The struts of the edges the pin names are drawn in the accent colour, the others dimmed.
    void drawsTheEdgesThePinHolds() {
        struct Case {
            QString pin;
            std::array<bool, 4> on;
        };
        const Case cases[] = {{"TopLeft", {true, false, true, false}},
                              {"aLL", {true, true, true, true}},
                              {"top right", {true, false, false, true}},
                              {"", {false, false, false, false}}};
        PinEditor editor;
        editor.resize(editor.sizeHint());
        const QColor accent = editor.palette().color(QPalette::Highlight);
        for (const Case& c : cases) {
            editor.setPin(c.pin);
            const QImage picture = editor.grab().toImage();
            for (const PinEdge edge : kPinEdges) {
                // The middle of the strut, halfway between its dot and the window's outline.
                const QRectF hit = editor.strutHitRect(edge);
                const QPointF dot = editor.dotHitRect(edge).center();
                const bool vertical = edge == PinEdge::top || edge == PinEdge::bottom;
                const QPoint probe = vertical ? QPoint(int(hit.center().x()), int((dot.y() * 0.25 + hit.center().y() * 0.75)))
                                              : QPoint(int((dot.x() * 0.25 + hit.center().x() * 0.75)), int(hit.center().y()));
                const bool isAccent = picture.pixelColor(probe).rgb() == accent.rgb();
                QVERIFY2(isAccent == c.on[std::size_t(edge)],
                         qPrintable(c.pin + QStringLiteral(": ") + QString::fromUtf8(pinEdgeWord(edge).data())));
            }
        }
    }
};

QTEST_MAIN(PinEditorTest)
#include "PinEditorTest.moc"
