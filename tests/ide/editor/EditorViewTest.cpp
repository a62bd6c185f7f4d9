// The code editor as a user meets it: colouring by token kind, the gutter's numbers and breakpoint
// clicks, the minimap, messages at lines, the caret report and scrolling to a requested line.

#include "ide/editor/DesignedSteps.h"
#include "ide/editor/LineNumberGutter.h"
#include "ide/editor/LinePieces.h"
#include "ide/editor/Minimap.h"
#include "ide/editor/SyntaxHighlighter.h"
#include "ide/editor/TolvarineEditorView.h"
#include "language/syntax/Token.h"

#include <QClipboard>
#include <cstring>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

using namespace tolvarine;

Q_DECLARE_METATYPE(std::vector<HighlightSpan>)

namespace {

QString numberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString("Var x%1 As Integer = %1 // line %1").arg(i);
    return lines.join('\n');
}

std::vector<std::pair<EditorMessage::Kind, int>> placed(const CodeEditor& editor) {
    std::vector<std::pair<EditorMessage::Kind, int>> result;
    for (const EditorMessage& m : editor.messages())
        result.emplace_back(m.kind, m.line);
    return result;
}

} // namespace

class EditorViewTest : public QObject {
    Q_OBJECT
private slots:
    void highlightsEachTokenKind_data() {
        using K = TokenKind;
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::vector<HighlightSpan>>("spans");
        QTest::newRow("keywords any case, identifier, number")
            << "var Total As integer = 42"
            << std::vector<HighlightSpan>{{0, 3, K::keyword},  {4, 5, K::identifier},     {10, 2, K::keyword},
                                          {13, 7, K::keyword}, {21, 1, K::operatorToken}, {23, 2, K::number}};
        QTest::newRow("string with escape and interpolation")
            << "Print $\"a\\\"b {n}\"" << std::vector<HighlightSpan>{{0, 5, K::keyword}, {6, 11, K::string}};
        QTest::newRow("comment runs to the end, not inside a string")
            << "s = \"http://x\" // note"
            << std::vector<HighlightSpan>{
                   {0, 1, K::identifier}, {2, 1, K::operatorToken}, {4, 10, K::string}, {15, 7, K::comment}};
        QTest::newRow("numbers with fraction and exponent, operators")
            << "y = 1.5e-3 <> 2"
            << std::vector<HighlightSpan>{{0, 1, K::identifier},
                                          {2, 1, K::operatorToken},
                                          {4, 6, K::number},
                                          {11, 2, K::operatorToken},
                                          {14, 1, K::number}};
        QTest::newRow("unterminated string is no string")
            << "x = \"abc"
            << std::vector<HighlightSpan>{
                   {0, 1, K::identifier}, {2, 1, K::operatorToken}, {5, 3, K::identifier}};
    }
    void highlightsEachTokenKind() {
        QFETCH(QString, line);
        QFETCH(std::vector<HighlightSpan>, spans);
        TolvarineEditorView editor;
        QCOMPARE(editor.highlighter().spans(line), spans);
    }

    // Every keyword of the language is coloured as one, in any case, and a word the language does not
    // have is a name a program may give its own variable.
    void coloursTheLanguagesKeywordsAndNoOtherWord() {
        TolvarineEditorView editor;
        for (std::string_view word : kKeywordTexts) {
            const QString text = QString::fromLatin1(word.data(), qsizetype(word.size()));
            for (const QString& written : {text, text.toLower(), text.toUpper()}) {
                const std::vector<HighlightSpan> expected{{0, int(written.size()), TokenKind::keyword}};
                QVERIFY2(editor.highlighter().spans(written) == expected, qPrintable(written));
            }
        }
        for (const char* word : {"Null", "Module", "Method", "Property", "Interface", "Implements", "PrintLn"}) {
            const std::vector<HighlightSpan> expected{{0, int(std::strlen(word)), TokenKind::identifier}};
            QVERIFY2(editor.highlighter().spans(QString::fromLatin1(word)) == expected, word);
        }
    }

    void documentFormatsCarryTheThemeColours() {
        TolvarineEditorView editor;
        editor.setPlainText("If x Then // c");
        QTextBlock block = editor.document()->firstBlock();
        auto colorAt = [&](int position) {
            for (const QTextLayout::FormatRange& r : block.layout()->formats())
                if (position >= r.start && position < r.start + r.length)
                    return r.format.foreground().color();
            return QColor();
        };
        QCOMPARE(colorAt(0), makeLightTheme().keyword);
        QCOMPARE(colorAt(11), makeLightTheme().comment);
        editor.setDarkTheme(true);
        QCOMPARE(colorAt(0), makeDarkTheme().keyword);
        QCOMPARE(editor.palette().color(QPalette::Base), makeDarkTheme().background);
    }

    // A double-click selects the name under it, also a member's after a point.
    void aDoubleClickSelectsTheNameUnderIt() {
        TolvarineEditorView editor;
        editor.resize(600, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setPlainText(QStringLiteral("Var tries As Array = []\ntries.Add(guess)\n"));
        const struct {
            int at;
            const char* word;
        } cases[] = {{32, "Add"}, {26, "tries"}, {38, "guess"}};
        for (const auto& c : cases) {
            QTextCursor place(editor.document());
            place.setPosition(c.at);
            const QPoint point = editor.cursorRect(place).center() + QPoint(2, 0);
            QTest::mouseDClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QCOMPARE(editor.textCursor().selectedText(), QString::fromLatin1(c.word));
        }
    }

    void aVeryLongLineWrapsAnywhereAndIsColouredAtItsStartOnly() {
        TolvarineEditorView editor;
        editor.resize(600, 400);
        editor.show();
        const QString longLine = QStringLiteral("If ") +
                                 QString(CodeEditor::kLongLine + 5000, QLatin1Char('x')) +
                                 QStringLiteral(" Then // end");
        editor.setPlainText(QStringLiteral("Print 1\n") + longLine);
        QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAnywhere);
        QTextBlock block = editor.document()->lastBlock();
        int colouredUpTo = 0;
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            colouredUpTo = std::max(colouredUpTo, r.start + r.length);
        QVERIFY(colouredUpTo > 0);
        QVERIFY(colouredUpTo <= SyntaxHighlighter::kLongestColouredLine);
        // Removing the long line brings word wrapping back; typing one in takes it away again.
        QTextCursor cursor(block);
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
        QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        editor.textCursor().insertText(QString(CodeEditor::kLongLine + 1, QLatin1Char('y')));
        QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAnywhere);
        editor.setPlainText(numberedLines(3));
        QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // A line where one letter carries thousands of accents is drawn without placing its marks one by one
    // (that costs the text engine tens of milliseconds a line); a line of ordinary accents keeps it.
    void onlyLinesWithAnOverlongClusterAreDrawnUnshaped() {
        TolvarineEditorView editor;
        editor.setPlainText(QStringLiteral("Print \"cafe\u0301\"\n") + QStringLiteral("Print \"e") +
                            QString(9999, QChar(0x0301)) + QStringLiteral("\"\n"));
        // Per line: whether every format is drawn unshaped, and whether the line is still coloured.
        auto drawn = [&](int line) {
            const QTextBlock block = editor.document()->findBlockByNumber(line);
            bool unshaped = true, coloured = false;
            for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
                unshaped = unshaped && (r.format.fontStyleStrategy() & QFont::PreferNoShaping);
                coloured =
                    coloured || (r.start == 0 && r.format.foreground().color() == editor.theme().keyword);
            }
            return std::pair{unshaped, coloured};
        };
        QCOMPARE(drawn(0), std::pair(false, true));
        QCOMPARE(drawn(1), std::pair(true, true));
    }

    // A line of hundreds of thousands of characters, and lines of one letter under thousands of accents,
    // as the assistant puts them in (the whole text replaced as one edit) and as a file opens: what the
    // editor gives back (its text, a copy, a find, undo and redo) is what was put in, also after typing
    // on such a line, at its end and at the end of the text.
    void costlyLinesKeepTheirWholeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nearTheEnd");
        QTest::newRow("a line of 400,000 characters")
            << QStringLiteral("Print 1\nVar s = \"") + QString(400'000, QLatin1Char('x')) +
                   QStringLiteral("needle\"\nPrint 2\n")
            << QStringLiteral("needle");
        const QString accented = QStringLiteral("e") + QString(9999, QChar(0x0301));
        QString accentedLines;
        for (int i = 0; i < 20; ++i)
            accentedLines += accented + QLatin1Char('\n');
        QTest::newRow("lines of a letter under 9,999 accents")
            << accentedLines + QStringLiteral("Print \"after\"") << QStringLiteral("after");
    }
    void costlyLinesKeepTheirWholeText() {
        QFETCH(QString, text);
        QFETCH(QString, nearTheEnd);
        for (const bool opened : {false, true}) {
            TolvarineEditorView editor;
            editor.resize(700, 400);
            editor.show();
            editor.setFocus();
            if (opened) {
                editor.showDocument(editor.makeDocument(text, &editor));
            } else {
                editor.setPlainText(QStringLiteral("Print 0\n"));
                editor.replaceText(text);
            }
            QCoreApplication::processEvents();
            editor.viewport()->grab();
            QCOMPARE(editor.text(), text);
            editor.selectAll();
            editor.copy();
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
            QVERIFY(!editor.document()->find(nearTheEnd).isNull());

            QTextBlock costly = editor.document()->firstBlock();
            while (costly.length() < 1000)
                costly = costly.next();
            QString expected = text;
            editor.setTextCursor(QTextCursor(costly));
            QTest::keyClicks(&editor, "ab");
            expected.insert(costly.position(), QStringLiteral("ab"));
            editor.moveCursor(QTextCursor::EndOfBlock);
            QTest::keyClick(&editor, Qt::Key_Left);
            QTest::keyClick(&editor, Qt::Key_Right);
            expected.insert(costly.position() + costly.length() - 1, QStringLiteral("c"));
            QTest::keyClicks(&editor, "c");
            QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(&editor, "z");
            expected += QStringLiteral("z");
            editor.viewport()->grab();
            QCOMPARE(editor.text(), expected);
            while (editor.document()->isUndoAvailable())
                editor.undo();
            QCOMPARE(editor.text(), opened ? text : QStringLiteral("Print 0\n"));
            if (!opened) {
                editor.redo();
                QCOMPARE(editor.text(), text);
            }
        }
    }

    // A line longer than a block may be is held as pieces; the caret report, scrolling to a line, the
    // gutter, messages, find and the designer's edits count it as one line, and its text as one line.
    void aLongLineHeldInPiecesIsOneLine() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        const QString line = QStringLiteral("Var s = \"") +
                             QString(3 * kLongestBlock + 123, QLatin1Char('x')) + QStringLiteral("needle\"");
        const QString text = QStringLiteral("Print 1\n") + line + QStringLiteral("\nPrint 3\n");
        editor.setPlainText(text);
        QCOMPARE(editor.text(), text);
        QCOMPARE(editor.document()->blockCount(), 3 + 4);
        for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= kLongestBlock);

        editor.showLine(3);
        QCOMPARE(editor.textCursor().block().text(), QStringLiteral("Print 3"));
        QVERIFY(editor.viewport()->rect().contains(editor.cursorRect()));
        QTest::keyClick(&editor, Qt::Key_Left);
        QCOMPARE(std::pair(editor.caretLine(), editor.caretColumn()), std::pair(2, int(line.size()) + 1));
        const QTextCursor found = editor.document()->find(QStringLiteral("needle"));
        QVERIFY(!found.isNull());
        editor.setTextCursor(found);
        QCOMPARE(editor.caretLine(), 2);
        QCOMPARE(found.selectedText(), QStringLiteral("needle"));

        // The gutter numbers the line once, at its first piece, and a click on any piece is on line 2.
        editor.setErrorLines({3});
        QCOMPARE(placed(editor),
                 (std::vector<std::pair<EditorMessage::Kind, int>>{{EditorMessage::Kind::error, 2}}));
        const QList<QTextEdit::ExtraSelection> bands = editor.extraSelections();
        QVERIFY(std::any_of(bands.begin(), bands.end(), [](const QTextEdit::ExtraSelection& band) {
            return band.cursor.block().text() == QStringLiteral("Print 3");
        }));
        editor.setTextCursor(QTextCursor(editor.document()->findBlockByNumber(5)));
        editor.ensureCursorVisible();
        QCoreApplication::processEvents();
        for (const auto& [block, number] : {std::pair(4, 2), std::pair(5, 3)}) {
            const QRectF geometry = editor.blockGeometry(editor.document()->findBlockByNumber(block));
            QCOMPARE(editor.gutter().lineAt(QPoint(10, int(geometry.bottom()) - 2)), number);
        }

        // The designer's write of the statement after the long line and of the line's own end.
        QString written = text;
        written.replace(QStringLiteral("needle\"\nPrint 3"), QStringLiteral("pin\"\nPrint 4"));
        DesignedSteps::of(*editor.document()).apply(written, false);
        QCOMPARE(editor.text(), written);
        editor.undo();
        QCOMPARE(editor.text(), text);
    }

    // A document made on a pool thread is the one made at once: the same blocks and pieces, the same
    // colours, no undo history, and it shows, edits and undoes as any. One whose owner went first is
    // never handed over.
    void aDocumentMadeLaterIsTheOneMadeAtOnce() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        const QString text = QStringLiteral("Print 1 // one\nVar s = \"") +
                             QString(3 * kLongestBlock + 7, QLatin1Char('x')) +
                             QStringLiteral("\"\nIf True Then\n");
        QTextDocument* atOnce = editor.makeDocument(text, &editor);
        QTextDocument* later = nullptr;
        editor.makeDocumentLater(text, &editor, [&](QTextDocument* made) { later = made; });
        auto* gone = new QObject;
        bool handedToGone = false;
        editor.makeDocumentLater(text, gone, [&](QTextDocument*) { handedToGone = true; });
        delete gone;
        QVERIFY(QTest::qWaitFor([&] { return later != nullptr; }, 60000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!handedToGone);
        QCOMPARE(later->thread(), editor.thread());
        QCOMPARE(later->parent(), &editor);
        QVERIFY(!later->isUndoAvailable() && !later->isModified());
        QCOMPARE(documentText(*later), text);
        QCOMPARE(later->blockCount(), atOnce->blockCount());
        QCOMPARE(later->defaultFont(), atOnce->defaultFont());
        for (QTextBlock a = atOnce->begin(), b = later->begin(); a.isValid(); a = a.next(), b = b.next()) {
            QCOMPARE(b.text(), a.text());
            QCOMPARE(LinePieces(*later).continues(b), LinePieces(*atOnce).continues(a));
            QCOMPARE(b.layout()->formats(), a.layout()->formats());
        }
        editor.showDocument(later);
        QCOMPARE(editor.document(), later);
        QCOMPARE(editor.highlighter().document(), later);
        QCoreApplication::processEvents();
        QVERIFY(editor.verticalScrollBar()->maximum() > 1000); // the long line laid out at the width
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("End If"));
        QCOMPARE(editor.text(), text + QStringLiteral("End If"));
        QVERIFY(!editor.document()->firstBlock().layout()->formats().isEmpty());
        editor.undo();
        QCOMPARE(editor.text(), text);
    }

    // A document opened with a long line is laid out only once it is shown at the editor's width: its
    // scroll bar then reaches the whole line, and the text's end can be brought into view.
    void anOpenedLongLineScrollsToItsEnd() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QString text = QStringLiteral("Print 1\nVar s = \"") +
                             QString(3 * kLongestBlock, QLatin1Char('x')) + QStringLiteral("\"\nPrint 3");
        editor.showDocument(editor.makeDocument(text, &editor));
        QCoreApplication::processEvents();
        // Rows of about a hundred characters: thousands of rows, not one per piece.
        QVERIFY(editor.verticalScrollBar()->maximum() > 1000);
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(editor.caretLine(), 3);
        QVERIFY(editor.viewport()->rect().contains(editor.cursorRect()));
        QCOMPARE(editor.text(), text);
    }

    // At the seam of two pieces the keys edit the line as if it were whole: Backspace and Delete take the
    // character on the far side, a line end typed there starts a line of its own.
    void keysAtTheSeamOfTwoPiecesEditTheLine_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("atPieceStart");
        QTest::addColumn<int>("removedFrom"); // relative to the seam
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<int>("caret"); // where it stands in the text after the key, relative to the seam
        const QString none;
        const QString lineEnd = QStringLiteral("\n");
        QTest::newRow("backspace at a piece's start")
            << int(Qt::Key_Backspace) << true << -1 << 1 << none << -1;
        QTest::newRow("backspace at a piece's end")
            << int(Qt::Key_Backspace) << false << -1 << 1 << none << -1;
        QTest::newRow("delete at a piece's end") << int(Qt::Key_Delete) << false << 0 << 1 << none << 0;
        QTest::newRow("delete at a piece's start") << int(Qt::Key_Delete) << true << 0 << 1 << none << 0;
        QTest::newRow("enter at a piece's start") << int(Qt::Key_Return) << true << 0 << 0 << lineEnd << 1;
        QTest::newRow("enter at a piece's end") << int(Qt::Key_Return) << false << 0 << 0 << lineEnd << 1;
        QTest::newRow("a letter at a piece's start")
            << int(Qt::Key_Q) << true << 0 << 0 << QStringLiteral("q") << 1;
        QTest::newRow("right at a piece's end") << int(Qt::Key_Right) << false << 0 << 0 << none << 1;
        QTest::newRow("left at a piece's start") << int(Qt::Key_Left) << true << 0 << 0 << none << -1;
    }
    void keysAtTheSeamOfTwoPiecesEditTheLine() {
        QFETCH(int, key);
        QFETCH(bool, atPieceStart);
        QFETCH(int, removedFrom);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(int, caret);
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        editor.setFocus();
        // The first piece ends in "L", the second begins with "R".
        const QString text = QStringLiteral("Print 1\n") + QString(kLongestBlock - 1, QLatin1Char('a')) +
                             QStringLiteral("LR") + QString(100, QLatin1Char('b')) +
                             QStringLiteral("\nPrint 3");
        const int seam = 8 + kLongestBlock;
        editor.setPlainText(text);
        const QTextBlock second = editor.document()->findBlockByNumber(2);
        QVERIFY(second.text().startsWith(QLatin1Char('R')));
        QTextCursor cursor(editor.document());
        cursor.setPosition(atPieceStart ? second.position() : second.position() - 1);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key(key), Qt::NoModifier);
        QString expected = text;
        expected.replace(seam + removedFrom, removed, inserted);
        QCOMPARE(editor.text(), expected);
        QCOMPARE(LinePieces(*editor.document()).textPosition(editor.textCursor().position()), seam + caret);
        QCOMPARE(editor.caretLine(), inserted == QStringLiteral("\n") ? 3 : 2);
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor.caretLine(), inserted == QStringLiteral("\n") ? 4 : 3);
        editor.undo();
        QCOMPARE(editor.text(), text);
    }

    // Find, the match count and replace see a line held in pieces whole: a match that spans a seam, or
    // begins or ends at one, is found (forward and backward), counted and replaced in one undo step.
    void findSeesTheLineAcrossItsPieces_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("from");  // text position the search starts at, relative to the seam
        QTest::addColumn<int>("found"); // where the match found begins, relative to the seam
        QTest::addColumn<int>("count");
        QTest::newRow("across the seam") << QStringLiteral("lr") << false << -100 << -1 << 2;
        QTest::newRow("across the seam, backward") << QStringLiteral("lr") << true << 50 << -1 << 2;
        QTest::newRow("ending at the seam") << QStringLiteral("aaL") << false << -100 << -3 << 1;
        QTest::newRow("beginning at the seam") << QStringLiteral("Rbb") << false << -100 << 0 << 1;
        QTest::newRow("beginning at the seam, backward") << QStringLiteral("Rbb") << true << 50 << 0 << 1;
        QTest::newRow("from the match's start, forward") << QStringLiteral("lr") << false << -1 << -1 << 2;
        QTest::newRow("from inside, backward") << QStringLiteral("rb") << true << 1 << 0 << 1;
    }
    void findSeesTheLineAcrossItsPieces() {
        QFETCH(QString, needle);
        QFETCH(bool, backward);
        QFETCH(int, from);
        QFETCH(int, found);
        QFETCH(int, count);
        TolvarineEditorView editor;
        // The first piece ends in "L", the second begins with "R"; the last line holds the only other "LR".
        const QString text = QStringLiteral("Print 1\n") + QString(kLongestBlock - 1, QLatin1Char('a')) +
                             QStringLiteral("LR") + QString(100, QLatin1Char('b')) +
                             QStringLiteral("\nPrint LR 3");
        const int seam = 8 + kLongestBlock;
        editor.setPlainText(text);
        QCOMPARE(editor.document()->blockCount(), 4);
        QTextCursor start(editor.document());
        start.setPosition(LinePieces(*editor.document()).documentPosition(seam + from));
        const QTextCursor match = findInText(*editor.document(), needle, start, backward);
        QVERIFY(!match.isNull());
        QCOMPARE(selectedText(match), text.mid(seam + found, needle.size()));
        QCOMPARE(LinePieces(*editor.document()).textPosition(match.selectionStart()), seam + found);
        editor.setTextCursor(match);
        QCOMPARE(editor.caretLine(), 2);
        QCOMPARE(countInText(*editor.document(), needle), count);

        QCOMPARE(replaceInText(*editor.document(), needle, QStringLiteral("<>")), count);
        QCOMPARE(editor.text(), QString(text).replace(needle, QStringLiteral("<>"), Qt::CaseInsensitive));
        QCOMPARE(LinePieces(*editor.document()).lineCount(), 3);
        QCOMPARE(countInText(*editor.document(), needle), 0);
        editor.undo();
        QCOMPARE(editor.text(), text);
    }

    // A copy across a seam is the line's text; a pasted line longer than a block goes in as pieces.
    void copyAndPasteKeepTheLineWhole() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        QString text = QStringLiteral("Print 1\n") + QString(kLongestBlock + 10, QLatin1Char('a')) +
                       QStringLiteral("\nPrint 3");
        editor.setPlainText(text);
        const int seam = 8 + kLongestBlock;
        QTextCursor cursor(editor.document());
        cursor.setPosition(seam - 3);
        cursor.setPosition(seam + 4, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        editor.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(seam - 3, 6));

        const QString pasted = QString(2 * kLongestBlock + 5, QLatin1Char('p')) + QStringLiteral("\nq");
        QGuiApplication::clipboard()->setText(pasted);
        cursor.setPosition(5); // inside "Print 1"
        editor.setTextCursor(cursor);
        const int blocksBefore = editor.document()->blockCount();
        editor.paste();
        text.insert(5, pasted);
        QCOMPARE(editor.text(), text);
        QCOMPARE(editor.document()->blockCount(), blocksBefore + 3);
        QCOMPARE(editor.caretLine(), 2);
        editor.undo();
        QCOMPARE(editor.text(), QString(text).remove(5, pasted.size()));
    }

    // A copy and a cut keep a no-break space (and a line separator) as they stand, over two lines; pasted
    // back, the text is the one copied.
    void copyKeepsEveryCharacterAsItStands() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        const QString text = QStringLiteral("Print \"a\u00A0b\"\nPrint \"c\u2028d\u00A0\"\n");
        editor.setPlainText(text);
        editor.selectAll();
        editor.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QTextCursor cursor(editor.document());
        cursor.setPosition(7);
        cursor.setPosition(20, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        editor.cut();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(7, 13));
        editor.paste();
        QCOMPARE(editor.text(), text);
    }

    // Text pasted into a piece of a long line or at a line's start, with line ends of each kind and lines
    // long and short: the text reads as the one pasted into, lines count as its lines, no block outgrows
    // two pieces, and one Undo takes the paste back.
    void aPasteIntoALongLineKeepsItsLines_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("intoAPiece");
        const QString longLine = QString(kLongestBlock + 7, QLatin1Char('p'));
        const QString splitPair = QString(kLongestBlock - 1, QLatin1Char('s')) + QStringLiteral("\U0001F600s");
        for (const bool intoAPiece : {true, false}) {
            const char* where = intoAPiece ? "into a piece" : "at a line's start";
            QTest::addRow("short lines %s", where) << QStringLiteral("x\ny\nz") << intoAPiece;
            QTest::addRow("line ends of each kind %s", where) << QStringLiteral("a\r\nb\rc\n") << intoAPiece;
            QTest::addRow("long and short lines %s", where)
                << QStringLiteral("q\n") + longLine + QStringLiteral("\nr\ns\n") + longLine << intoAPiece;
            QTest::addRow("a pair of surrogates at a seam %s", where) << splitPair << intoAPiece;
        }
    }
    void aPasteIntoALongLineKeepsItsLines() {
        QFETCH(QString, pasted);
        QFETCH(bool, intoAPiece);
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        const QString text = QStringLiteral("Print 1\n") + QString(2 * kLongestBlock + 10, QLatin1Char('a')) +
                             QStringLiteral("\nPrint 3");
        editor.setPlainText(text);
        const int at = intoAPiece ? 8 + kLongestBlock + 5 : 8;
        QTextCursor cursor(editor.document());
        cursor.setPosition(LinePieces(*editor.document()).documentPosition(at));
        editor.setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(pasted);
        editor.paste();
        // The document ends each line with a line feed.
        const QString expected = QString(text).insert(at, pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QCOMPARE(editor.text(), expected);
        const LinePieces pieces(*editor.document());
        QCOMPARE(pieces.lineCount(), int(expected.count(QLatin1Char('\n'))) + 1);
        for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
            QVERIFY(block.length() - 1 <= 2 * kLongestBlock);
            QVERIFY(block.text().isEmpty() || !block.text().front().isLowSurrogate() || !pieces.continues(block));
        }
        editor.undo();
        QCOMPARE(editor.text(), text);
    }

    void messagesFollowErrorLinesAndThePausedLine() {
        TolvarineEditorView editor;
        editor.setPlainText(numberedLines(5));
        QVERIFY(editor.messages().empty());
        editor.setErrorLines({3, 3});
        editor.setDebugPausedLine(2);
        using K = EditorMessage::Kind;
        QCOMPARE(placed(editor),
                 (std::vector<std::pair<K, int>>{{K::error, 2}, {K::error, 2}, {K::live, 1}}));
        QCOMPARE(editor.messages()[0].summary, QString("Error in line 3"));
        QCOMPARE(editor.messages()[2].summary, QString("▶ Paused at line 2"));
        // Lines outside the text stand at its first and last line, and move when the text grows.
        editor.setErrorLines({0, 99});
        editor.setDebugPausedLine(std::nullopt);
        QCOMPARE(placed(editor), (std::vector<std::pair<K, int>>{{K::error, 0}, {K::error, 4}}));
        editor.setPlainText(numberedLines(120));
        QCOMPARE(placed(editor), (std::vector<std::pair<K, int>>{{K::error, 0}, {K::error, 98}}));
        editor.setErrorLines({});
        QVERIFY(editor.messages().empty());
    }

    void messageSummariesNeverDrawOverCode() {
        // A summary stands where its line leaves room: after the code of a short line, on a lower
        // visual line of a long wrapped one, and two summaries of one line side by side.
        TolvarineEditorView editor;
        editor.resize(520, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setPlainText(QStringLiteral("Print 1\nPrint \"") + QString(60, QLatin1Char('a')) +
                            QStringLiteral("\"\nPrint 3\n"));
        for (const int line : {1, 2}) {
            editor.setErrorLines({line});
            editor.setDebugPausedLine(line);
            const auto places = editor.messagePlaces();
            QCOMPARE(places.size(), std::size_t(2));
            QVERIFY(!places[0].rect.intersects(places[1].rect));
            const QTextBlock block = editor.document()->findBlockByNumber(line - 1);
            const QRectF geometry = editor.blockGeometry(block);
            if (line == 2) QVERIFY(block.layout()->lineCount() > 1); // the long line wraps
            for (const auto& place : places) {
                QVERIFY(!place.coversText);
                QVERIFY(place.rect.right() <= editor.viewport()->width());
                for (int i = 0; i < block.layout()->lineCount(); ++i) {
                    const QTextLine visual = block.layout()->lineAt(i);
                    const QRectF text(geometry.left() + visual.x(), geometry.top() + visual.y(),
                                      visual.naturalTextWidth(), visual.height());
                    QVERIFY2(!place.rect.intersects(text), qPrintable(QString::number(line)));
                }
            }
        }
    }

    void caretReportUsesLineAndPositionInLine() {
        TolvarineEditorView editor;
        editor.setPlainText("héllo\nwörld\n");
        QSignalSpy spy(&editor, &CodeEditor::caretMoved);
        QTextCursor cursor(editor.document());
        cursor.setPosition(0);
        editor.setTextCursor(cursor);
        cursor.setPosition(6); // just after the first line end
        editor.setTextCursor(cursor);
        cursor.setPosition(9);
        editor.setTextCursor(cursor);
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        QCOMPARE(spy.size(), 3); // the first move to offset 0 is no change
        QCOMPARE(spy[0], (QList<QVariant>{2, 1}));
        QCOMPARE(spy[1], (QList<QVariant>{2, 4}));
        QCOMPARE(spy[2], (QList<QVariant>{3, 1}));
    }

    void scrollRequestsMoveTheCaretAndAreClampedAndCleared() {
        TolvarineEditorView editor;
        editor.resize(600, 300);
        editor.show();
        editor.setPlainText(numberedLines(200));
        QSignalSpy handled(&editor, &TolvarineEditorView::scrollRequestHandled);
        editor.handleScrollRequest(std::nullopt);
        QCOMPARE(handled.size(), 0);
        struct Case {
            qint64 requested;
            int caretLine;
            int topBlock;
        };
        for (Case c : {Case{10, 10, 7}, Case{1, 1, 0}, Case{2, 2, 0}, Case{10, 10, 7}, Case{5000, 200, -1},
                       Case{-4, 1, 0}}) {
            editor.handleScrollRequest(c.requested);
            QCOMPARE(editor.caretLine(), c.caretLine);
            QCOMPARE(editor.caretColumn(), 1);
            if (c.topBlock >= 0) QCOMPARE(editor.firstVisibleBlockOfView().blockNumber(), c.topBlock);
        }
        QCOMPARE(handled.size(), 6);
    }

    void gutterNumbersEveryLineAndAClickAsksForABreakpoint() {
        TolvarineEditorView editor;
        editor.resize(500, 300);
        editor.show();
        editor.setPlainText(numberedLines(30));
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        LineNumberGutter& gutter = editor.gutter();
        QCOMPARE(gutter.width(), editor.gutterWidth());
        QCOMPARE(editor.viewport()->geometry().left(), gutter.geometry().right() + 1);
        QRectF third = editor.blockGeometry(editor.document()->findBlockByNumber(2));
        QCOMPARE(gutter.lineAt(QPoint(10, int(third.center().y()))), 3);
        QSignalSpy toggles(&editor, &CodeEditor::breakpointToggleRequested);
        QTest::mouseClick(&gutter, Qt::LeftButton, {}, QPoint(gutter.width() / 2, int(third.center().y())));
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(toggles[0][0].toInt(), 3);
        // Wider numbers widen the gutter.
        int narrow = editor.gutterWidth();
        editor.setPlainText(numberedLines(1200));
        QVERIFY(editor.gutterWidth() > narrow);
        QCOMPARE(gutter.width(), editor.gutterWidth());
    }

    void minimapScrollsWithTheEditorAndAClickScrollsTheEditor() {
        TolvarineEditorView editor;
        editor.resize(700, 400);
        editor.show();
        editor.setPlainText(numberedLines(2000));
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        Minimap& map = editor.minimap();
        QCOMPARE(map.width(), CodeEditor::kMinimapWidth);
        QVERIFY(map.geometry().left() > editor.viewport()->geometry().right());
        QCOMPARE(map.firstDrawnBlock(), 0);
        QCOMPARE(map.visibleBand().top(), 0);
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
        int lastDrawn = map.firstDrawnBlock() + map.height() / Minimap::kLineHeight;
        QVERIFY(lastDrawn >= 1999);
        QVERIFY(map.visibleBand().bottom() <= map.height() + Minimap::kLineHeight);
        // A click brings the line drawn under it into the middle of the editor.
        int target = map.blockAt(map.height() / 2 - 40);
        int before = editor.firstVisibleBlockOfView().blockNumber();
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(20, map.height() / 2 - 40));
        int top = editor.firstVisibleBlockOfView().blockNumber();
        QVERIFY(top < before);
        QVERIFY(top <= target && target < top + 30);
    }

    void typingEditsTheTextAndBreakpointMarksAreShown() {
        TolvarineEditorView editor;
        editor.setPlainText("Print 1");
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, "23");
        QCOMPARE(editor.toPlainText(), QString("Print 123"));
        editor.setBreakpointMarks({{1, true}, {4, false}});
        QCOMPARE(editor.breakpointMarks().size(), 2u);
    }
    // One editor, one document per open file: each keeps its text, colours and undo history; a theme
    // changed while another document showed reaches it when it shows again.
    void documentsKeepTheirOwnHistoryWhileAnotherShows() {
        TolvarineEditorView editor;
        editor.show();
        QTextDocument* first = editor.makeDocument(QStringLiteral("Print 1\n"), &editor);
        QTextDocument* second = editor.makeDocument(QStringLiteral("// two\n"), &editor);
        QVERIFY(!first->isUndoAvailable());
        editor.showDocument(first);
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("Print 2"));
        editor.showDocument(second);
        QCOMPARE(editor.toPlainText(), QStringLiteral("// two\n"));
        editor.setDarkTheme(true);
        editor.showDocument(first);
        QCOMPARE(editor.toPlainText(), QStringLiteral("Print 1\nPrint 2"));
        QVERIFY(editor.highlighter().theme().isDark);
        QCOMPARE(editor.highlighter().document(), first);
        editor.undo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("Print 1\n"));
    }

    // The designer's Undo and Redo take back and bring back its own steps, one user action a step, and
    // stop at an edit made in the code; a step buried by the code's edits is never taken for one of its.
    void theDesignersStepsAreTakenBackAndStopAtTheCode() {
        TolvarineEditorView editor;
        editor.show();
        QTextDocument* document = editor.makeDocument(QStringLiteral("a\nb\nc\n"), &editor);
        editor.showDocument(document);
        DesignedSteps& steps = DesignedSteps::of(*document);
        QCOMPARE(&DesignedSteps::of(*document), &steps);
        QVERIFY(!steps.canUndo());
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("typed"));
        steps.apply(QStringLiteral("a\nB\nc\ntyped"), false);
        steps.apply(QStringLiteral("A\nB\nc\ntyped"), true); // the same action: one step
        steps.apply(QStringLiteral("A\nB\nC\ntyped"), false);
        QCOMPARE(editor.textCursor().position(), int(QStringLiteral("A\nB\nC\ntyped").size()));
        QVERIFY(steps.undo());
        QCOMPARE(document->toPlainText(), QStringLiteral("A\nB\nc\ntyped"));
        QVERIFY(steps.undo());
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\nc\ntyped"));
        QVERIFY(!steps.canUndo());
        QVERIFY(!steps.undo()); // the typing is the editor's to take back
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\nc\ntyped"));
        QVERIFY(steps.redo());
        QCOMPARE(document->toPlainText(), QStringLiteral("A\nB\nc\ntyped"));
        // The editor's own Undo takes the designer's step back too; the designer's Redo brings it back.
        editor.undo();
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\nc\ntyped"));
        QVERIFY(steps.canRedo());
        // A paste of lines (a step of several parts) drops what could have been redone, the designer's
        // step too, even once the paste is undone.
        editor.moveCursor(QTextCursor::End);
        editor.insertPlainText(QStringLiteral("!\n!"));
        QVERIFY(!steps.canRedo());
        QVERIFY(!steps.redo());
        QVERIFY(!steps.canUndo());
        editor.undo();
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\nc\ntyped"));
        QVERIFY(!steps.canRedo());
        editor.redo();
        // A step made after the typing is the designer's again.
        steps.apply(QStringLiteral("x\nb\nc\ntyped!\n!"), false);
        QVERIFY(steps.canUndo());
        QVERIFY(steps.undo());
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\nc\ntyped!\n!"));
        QVERIFY(!steps.canUndo());
    }
    // A paste of several lines is a step of many parts: the designer's step it drops from the redo side
    // is never offered again, even once the paste is undone.
    void aDesignersStepThePasteDroppedIsNotOfferedAgain() {
        TolvarineEditorView editor;
        editor.show();
        QTextDocument* document = editor.makeDocument(QStringLiteral("a\nb\n"), &editor);
        editor.showDocument(document);
        DesignedSteps& steps = DesignedSteps::of(*document);
        steps.apply(QStringLiteral("A\nb\n"), false);
        QVERIFY(steps.undo());
        editor.moveCursor(QTextCursor::End);
        editor.insertPlainText(QStringLiteral("one\ntwo\nthree\n"));
        editor.undo();
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\n"));
        QVERIFY(!steps.canRedo());
        QVERIFY(!steps.redo());
        QCOMPARE(document->toPlainText(), QStringLiteral("a\nb\n"));
    }
};

QTEST_MAIN(EditorViewTest)
#include "EditorViewTest.moc"
