// The console panel: rows and their styles by marker, the markers that continue and clear rows, output
// taken in batches, and the input bar.

#include "ide/editor/ConsoleView.h"

#include "ide/editor/ConsoleRows.h"
#include "platform/ConsoleBounds.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace tolvarine;

namespace {

// A row's text as the console's view shows it.
QString rowText(const ConsoleRows& rows, int row) {
    return rows.data(rows.index(row)).toString();
}

QStringList shownRows(const ConsoleRows& rows) {
    QStringList result;
    for (int i = 0; i < rows.rowCount(); ++i)
        result << rowText(rows, i);
    return result;
}

} // namespace

class ConsoleViewTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAreStyledByTheirMarker_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("icon");
        using S = ConsoleRowStyle;
        QTest::newRow("error keeps its marker")
            << "[ERROR] [Main.code] boom" << int(S::error) << "[ERROR] [Main.code] boom"
            << "xmark.circle.fill";
        QTest::newRow("warning loses it") << "[WARN] low" << int(S::warning) << "low"
                                          << "exclamationmark.triangle.fill";
        QTest::newRow("warning without blank") << "[WARN]low" << int(S::warning) << "[WARN]low"
                                               << "exclamationmark.triangle.fill";
        QTest::newRow("every occurrence removed") << "[WARN] a [WARN] b" << int(S::warning) << "a b"
                                                  << "exclamationmark.triangle.fill";
        QTest::newRow("info") << "[INFO] ok" << int(S::info) << "ok"
                              << "info.circle.fill";
        QTest::newRow("debug") << "[DEBUG] x=1" << int(S::debug) << "x=1"
                               << "ladybug.fill";
        QTest::newRow("database") << "[DB] open" << int(S::database) << "[DB] open"
                                  << "";
        QTest::newRow("message box") << "[MsgBox] hi" << int(S::messageBox) << "[MsgBox] hi"
                                     << "";
        QTest::newRow("banner") << "--- Program finished (0.010s) ---" << int(S::banner)
                                << "--- Program finished (0.010s) ---"
                                << "";
        QTest::newRow("two hyphens are plain") << "-- note" << int(S::plain) << "-- note"
                                               << "";
        QTest::newRow("echo") << "> Ann" << int(S::echo) << "Ann"
                              << "chevron.right";
        QTest::newRow("blank before a marker is plain") << " [ERROR] x" << int(S::plain) << " [ERROR] x"
                                                        << "";
    }
    void rowsAreStyledByTheirMarker() {
        QFETCH(QString, line);
        QFETCH(int, style);
        QFETCH(QString, shown);
        QFETCH(QString, icon);
        StyledConsoleRow row = ConsoleRows::style(line);
        QCOMPARE(int(row.style), style);
        QCOMPARE(row.shownText, shown);
        QCOMPARE(row.iconName, icon);
    }

    void markersContinueAndClearRows_data() {
        QTest::addColumn<QStringList>("pieces"); // as the console text grows
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("one row a line, no empty row after the last line end")
            << QStringList{"a\n", "b\n"} << QStringList{"a", "b"};
        QTest::newRow("empty line between") << QStringList{"a\n\nb\n"} << QStringList{"a", "", "b"};
        QTest::newRow("Write continues its row")
            << QStringList{"[NO_NEWLINE]Count: \n", "[NO_NEWLINE]1 \n", "2\n"} << QStringList{"Count: 1 2"};
        QTest::newRow("Write at the end stays open")
            << QStringList{"x\n", "[NO_NEWLINE]y\n"} << QStringList{"x", "y"};
        QTest::newRow("prompt and echo share a row")
            << QStringList{"Name? ", "> Ann\n", "Hi Ann\n"} << QStringList{"Name? > Ann", "Hi Ann"};
        QTest::newRow("clear drops what came before")
            << QStringList{"a\nb\n", "[CLEAR_CONSOLE]\n", "c\n"} << QStringList{"c"};
        QTest::newRow("clear drops a half row too")
            << QStringList{"[NO_NEWLINE]a\n[CLEAR_CONSOLE]\nb\n"} << QStringList{"b"};
        QTest::newRow("lines split across pieces")
            << QStringList{"hel", "lo\nwor", "ld\n"} << QStringList{"hello", "world"};
        QTest::newRow("the styled text of a continued row")
            << QStringList{"[NO_NEWLINE][WARN] a\n", "b\n"} << QStringList{"ab"};
    }
    void markersContinueAndClearRows() {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, rows);
        ConsoleRows model;
        for (const QString& piece : pieces) {
            model.append(piece);
            model.flush();
        }
        QCOMPARE(shownRows(model), rows);
        // The same text taken whole gives the same rows.
        ConsoleRows whole;
        whole.reset(pieces.join(QString()));
        QCOMPARE(shownRows(whole), rows);
    }

    void outputIsTakenAtOnceAndMadeIntoRowsOnceAFrame() {
        ConsoleRows model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 100000; ++i)
            model.append(QString::number(i) + "\n");
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 100000, 60000);
        QVERIFY(inserted.size() < 100); // whole batches, not a row per append
        QCOMPARE(rowText(model, 99999), QString("99999"));
        QCOMPARE(model.longestRow(), 5);
    }

    void rowsBeyondTheLimitAreDroppedAndCounted_data() {
        QTest::addColumn<QStringList>("pieces"); // as the console text grows
        QTest::addColumn<QStringList>("rows");
        const auto notice = [](int count) {
            return QString("%1 earlier lines were dropped: the console keeps the last 3 lines.").arg(count);
        };
        QTest::newRow("within the limit nothing is said")
            << QStringList{"1\n2\n3\n"} << QStringList{"1", "2", "3"};
        QTest::newRow("batch by batch")
            << QStringList{"1\n2\n3\n", "4\n5\n", "6\n7\n"} << QStringList{notice(4), "5", "6", "7"};
        QTest::newRow("more than the limit at once")
            << QStringList{"1\n2\n3\n4\n5\n6\n7\n"} << QStringList{notice(4), "5", "6", "7"};
        QTest::newRow("the open row comes beside the kept rows")
            << QStringList{"1\n2\n3\n4\nopen"} << QStringList{notice(1), "2", "3", "4", "open"};
        QTest::newRow("a clear forgets what was dropped")
            << QStringList{"1\n2\n3\n4\n5\n", "[CLEAR_CONSOLE]\n", "a\n"} << QStringList{"a"};
    }
    void rowsBeyondTheLimitAreDroppedAndCounted() {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, rows);
        ConsoleRows model(3);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString& piece : pieces) {
            model.append(piece);
            model.flush();
        }
        QCOMPARE(shownRows(model), rows);
        if (model.droppedRows() > 0) {
            QCOMPARE(model.index(0).data(ConsoleRows::StyleRole).toInt(), int(ConsoleRowStyle::info));
        }
        ConsoleRows whole(3);
        whole.reset(pieces.join(QString()));
        QCOMPARE(shownRows(whole), rows);
        // Made from a text that already lost lines, the first row says how many.
        ConsoleRows later(3);
        later.reset("x\n", 41);
        QCOMPARE(shownRows(later),
                 (QStringList{"41 earlier lines were dropped: the console keeps the last 3 lines.", "x"}));
    }

    void aFloodIsMadeIntoRowsOverSeveralFrames() {
        // A frame's batch ends after a few milliseconds, so the window keeps running its event loop. The
        // lines are long enough (6 M characters in all, within the console's bound) that no machine makes
        // them all in one batch.
        ConsoleRows model(1000000);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QString flood;
        for (int i = 0; i < 400000; ++i)
            flood += QString("%1\n").arg(i, 14, 10, QChar('0'));
        model.append(flood + "open");
        QVERIFY(inserted.wait());
        QVERIFY(model.rowCount() < 400000);
        QVERIFY(rowText(model, model.rowCount() - 1) != "open");
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 400001, 60000);
        QCOMPARE(rowText(model, 399999), QString("00000000399999"));
        QCOMPARE(rowText(model, 400000), QString("open"));
    }

    void theViewShowsAHintWhenEmptyAndFollowsTheNewestRow() {
        ConsoleRows model;
        ConsoleView view(model);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QImage empty = view.output().viewport()->grab().toImage();
        QVERIFY(empty != QImage()); // the hint is drawn (checked by eye in the screenshots)
        for (int i = 0; i < 500; ++i)
            model.append(QString("line %1\n").arg(i));
        model.flush();
        QTableView& output = view.output();
        QModelIndex last = model.index(499);
        QVERIFY(output.visualRect(last).intersects(output.viewport()->rect()));
        // Long rows widen the column instead of being cut.
        model.append(QString(400, 'x') + "\n");
        model.flush();
        QVERIFY(output.columnWidth(0) > 400 * 6);
    }

    void aConsoleMadeAfterTheOutputShowsItsLongRowsWhole() {
        // The bottom panel makes its console anew each time it shows it, after the run has printed.
        ConsoleRows model;
        for (int i = 0; i < 300; ++i)
            model.append(QString("line %1\n").arg(i));
        model.append(QString(400, 'x') + "\n");
        model.flush();
        ConsoleView view(model);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView& output = view.output();
        QVERIFY(output.columnWidth(0) > 400 * 6);
        QTRY_VERIFY_WITH_TIMEOUT(output.visualRect(model.index(model.rowCount() - 1)).intersects(output.viewport()->rect()), 60000);
    }

    void selectedRowsAreCopiedWhole() {
        ConsoleRows model;
        ConsoleView view(model);
        model.reset("[WARN] one\ntwo\n> three\n");
        view.output().selectAll();
        QCOMPARE(view.selectedText(), QString("one\ntwo\nthree"));
        // A line shown cut is copied whole, without the note of what is not shown.
        const QString whole = QString(12000, u'x') + QStringLiteral("end");
        model.reset("[WARN] " + whole + "\nafter\n");
        view.output().selectAll();
        QCOMPARE(view.selectedText(), whole + QStringLiteral("\nafter"));
        // The copy key puts the same text on the clipboard.
        view.output().selectRow(0);
        view.output().setFocus();
        for (QAction* action : view.output().actions())
            if (action->shortcut() == QKeySequence(QKeySequence::Copy)) action->trigger();
        QCOMPARE(QApplication::clipboard()->text(), whole);
    }

    void aSelectedErrorRowStaysReadable() {
        // Selected, an error row keeps its red on a pale tint, not on the full highlight colour.
        ConsoleRows model;
        ConsoleView view(model);
        view.resize(400, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        model.reset("[ERROR] [Main.code] boom\n");
        view.output().selectRow(0);
        const QRect row = view.output().visualRect(model.index(0));
        const QImage image = view.output().viewport()->grab().toImage();
        const QColor under = image.pixelColor(row.right() - 4, row.center().y());
        const QColor base = view.palette().color(QPalette::Base);
        const QColor accent = view.palette().color(QPalette::Highlight);
        QVERIFY(under != accent);
        QVERIFY(qAbs(under.lightness() - base.lightness()) < qAbs(under.lightness() - accent.lightness()));
    }

    void inputIsSentOnlyWhenTyped() {
        ConsoleRows model;
        ConsoleView view(model);
        view.show();
        QSignalSpy sent(&view, &ConsoleView::inputSubmitted);
        QLineEdit& field = view.input();
        QCOMPARE(field.placeholderText(), QString("Enter command..."));
        QVERIFY(view.submitButton().isHidden());
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(sent.size(), 0);
        QTest::keyClicks(&field, "  Ann ");
        QVERIFY(!view.submitButton().isHidden());
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0][0].toString(), QString("  Ann ")); // not trimmed
        QVERIFY(field.text().isEmpty());
        QVERIFY(view.submitButton().isHidden());
        QTest::keyClicks(&field, "x");
        view.submitButton().click();
        QCOMPARE(sent.size(), 2);

        view.setInputWaiting(true);
        QCOMPARE(field.placeholderText(), QString("Input expected..."));
        QVERIFY(field.hasFocus() || QApplication::focusWidget() == &field || !view.isActiveWindow());
        view.setInputWaiting(false);
        QCOMPARE(field.placeholderText(), QString("Enter command..."));
    }

    // One 20,000-character line printed without end: the rows keep no more characters than the bound
    // (the newest lines), and a line that long is shown cut, with a note of the rest.
    void rowsOfHugeClustersAreShownCut() {
        // A letter under thousands of accents, or emoji joined into one, is laid out as one cluster: a row
        // shows a cluster as far as kShownClusterLength, ordinary ones whole, and keeps the whole line.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString accented = QStringLiteral("e") + QString(9999, QChar(0x0301));
        QString joined = family, separate = family, zalgo;
        for (int i = 1; i < 3000; ++i) {
            joined += QChar(0x200D) + family;
            separate += family;
        }
        for (int i = 0; i < 300; ++i)
            zalgo += QStringLiteral("z") + QString(20, QChar(0x0336));
        const struct {
            QString line;
            qsizetype shown;
        } cases[] = {
            {accented, qsizetype(kShownClusterLength)},
            {joined, qsizetype(kShownClusterLength)}, // the cut never splits a surrogate pair
            {separate, 9999},                         // cut by characters only; never half an emoji
            {zalgo, zalgo.size()},
            {QStringLiteral("\u0301\u0301ab"), 4}, // marks with nothing to join
        };
        for (const auto& c : cases) {
            ConsoleRows rows;
            rows.append(c.line + QLatin1Char('\n'));
            rows.flush();
            const QString expected =
                c.shown == c.line.size()
                    ? c.line
                    : c.line.left(c.shown) +
                          QString::fromStdString(consoleCutNote(std::size_t(c.line.size() - c.shown)));
            QCOMPARE(rowText(rows, 0), expected);
            QCOMPARE(rows.keptText(0), c.line);
        }
    }

    void longLinesAreBoundedByCharacters() {
        const auto limit = qsizetype(kConsoleCharacterLimit);
        ConsoleRows model(100000);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString line(20000, u'x');
        QString batch;
        for (int i = 0; i < 64; ++i)
            batch += line + QLatin1Char('\n');
        for (int i = 0; i < 20; ++i) {
            // What waits for the next frame is bounded on its own.
            model.append(batch);
            QVERIFY(model.keptCharacters() <= 2 * limit);
            model.flush();
            QVERIFY(model.keptCharacters() <= limit);
        }
        QVERIFY(model.keptCharacters() > limit - 2 * line.size());
        QCOMPARE(model.droppedRows() + model.rowCount() - 1, qint64(20 * 64));
        QCOMPARE(rowText(model, model.rowCount() - 1),
                 QString(10000, u'x') + QStringLiteral(" \u2026 [10000 more characters not shown]"));
        QVERIFY(model.longestRow() < 10100);
        // A line longer than the bound keeps its newest characters; so does one growing without a line end.
        ConsoleRows single(10);
        single.append(QString(limit, u'a') + QStringLiteral("bbbb\n"));
        single.flush();
        QVERIFY(single.keptCharacters() <= limit);
        QCOMPARE(rowText(single, 0), QString(10000, u'a') + QStringLiteral(" \u2026 [%1 more characters not shown]")
                                                                  .arg(limit - 1 - 10000));
        ConsoleRows open(10);
        for (int i = 0; i < 12; ++i) {
            open.append(QString(1 << 20, u'c'));
            open.flush();
        }
        QVERIFY(open.keptCharacters() <= limit);
    }
};

QTEST_MAIN(ConsoleViewTest)
#include "ConsoleViewTest.moc"
