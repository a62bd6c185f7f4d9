// The chat panel and its message bubbles as real widgets, offscreen, against the loopback server.

#include "AssistantTestSupport.h"
#include "TestSupport.h"
#include "assistant/ChatConversation.h"
#include "assistant/ClaudeChatView.h"
#include "assistant/MessageBubble.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

ChatMessage message(ChatMessageRole role, const QString& content) {
    return ChatMessage{QUuid::createUuid(), role, content};
}

// The last line has no line break, so numberedLines(16) is exactly 16 lines and can be compared
// directly with copied or inserted code.
QString numberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Print %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Searches all descendants, hidden ones included, for labels with exactly this object name.
// Callers compare whole lists, so the order in which findChildren returns the labels matters as
// much as their texts.
QStringList labelTexts(QWidget& widget, const QString& name) {
    QStringList texts;
    for (QLabel* label : widget.findChildren<QLabel*>(name))
        texts << label->text();
    return texts;
}

} // namespace

// QtTest runs the private slots one after another, in the order declared here. The class has no
// fields: a test that needs a server, window or view builds its own, so no chat carries over. The
// clipboard is shared by the whole application, so a test that reads it first puts its own content
// there.
class ChatPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressTexts();
    void emptyMessagesShowTheirRoleAndProgress();
    void partsAndCodeHeaders();
    void longCodeShowsFifteenLines();
    void copyReplacesTheClipboard();
    void introductionWhileEmpty();
    void introductionKeepsItsHintsWholeWhenLow();
    void inputIsTrimmedAndSent();
    void noKeyKeepsTheQuestion();
    void stopWhileLoading();
    void streamingShowsTheTextAsItArrives();
    void unfinishedAnswersOfferNoInsertForTheirOpenBlock();
    void correctionExcerptsOfferNoInsert();
    void longAnswersAreBoundedByTheirText();
    void longLinesAreCut();
    void aHugeLineIsShownCutAndCopiedWhole();
    void costTable();
    void costCountsCharacters();
};

void ChatPanelTest::progressTexts() {
    // 1023 and 1024 sit on either side of the switch from whole bytes to kilobytes with one
    // decimal; 1536 / 1024 gives 1.5.
    const std::pair<std::int64_t, QString> cases[] = {{0, QStringLiteral("Connecting...")},
                                                      {512, QStringLiteral("Receiving... 512 B")},
                                                      {1023, QStringLiteral("Receiving... 1023 B")},
                                                      {1024, QStringLiteral("Receiving... 1.0 KB")},
                                                      {1536, QStringLiteral("Receiving... 1.5 KB")}};
    for (const auto& [bytes, text] : cases)
        QCOMPARE(MessageBubble::progressText(bytes), text);
}

void ChatPanelTest::emptyMessagesShowTheirRoleAndProgress() {
    // The 700 is a progress value that a user's bubble must ignore: only an assistant message
    // without text gets a progress label.
    MessageBubble user(message(ChatMessageRole::user, {}), 700, nullptr);
    QCOMPARE(labelTexts(user, QStringLiteral("role")), QStringList{QStringLiteral("You")});
    QVERIFY(!user.progressLabel());
    MessageBubble answer(message(ChatMessageRole::assistant, {}), 0, nullptr);
    QCOMPARE(labelTexts(answer, QStringLiteral("role")), QStringList{QStringLiteral("Claude")});
    QVERIFY(answer.progressLabel());
    QCOMPARE(answer.progressLabel()->text(), QStringLiteral("Connecting..."));
    // The label changes in place, without a new bubble: 2048 / 1024 shows as 2.0 KB.
    answer.setStreamProgress(2048);
    QCOMPARE(answer.progressLabel()->text(), QStringLiteral("Receiving... 2.0 KB"));
}

void ChatPanelTest::partsAndCodeHeaders() {
    QStringList inserted;
    // The fences split this text into two labels and three code blocks. A language is shown with
    // its capitals as written, and a fence that names none is headed "Code".
    MessageBubble bubble(message(ChatMessageRole::assistant,
                                 QStringLiteral("Try this:\n```Tolvarine\nPrint 1\n```\nThen\n```Plain-Text\na\nb\n```\n```\nx = 1\n```")),
                         0, [&](const QString& code) { inserted << code; });
    QCOMPARE(labelTexts(bubble, QStringLiteral("text")), (QStringList{QStringLiteral("Try this:"), QStringLiteral("Then")}));
    QCOMPARE(labelTexts(bubble, QStringLiteral("language")),
             (QStringList{QStringLiteral("Tolvarine"), QStringLiteral("Plain-Text"), QStringLiteral("Code")}));
    QCOMPARE(labelTexts(bubble, QStringLiteral("lineCount")),
             (QStringList{QStringLiteral("·  1 lines"), QStringLiteral("·  2 lines"), QStringLiteral("·  1 lines")}));
    const QList<QToolButton*> inserts = bubble.findChildren<QToolButton*>(QStringLiteral("insert"));
    QCOMPARE(inserts.size(), 3);
    // The middle button must hand over the middle block, without its fences or a closing line
    // break. This shows that each button is tied to its own block and not to the first or last
    // one.
    inserts[1]->click();
    QCOMPARE(inserted, QStringList{QStringLiteral("a\nb")});
    QVERIFY(bubble.findChildren<QLabel*>(QStringLiteral("moreLines")).isEmpty());
}

void ChatPanelTest::longCodeShowsFifteenLines() {
    // Fifteen lines fit exactly and get no note; sixteen show the first fifteen and "... 1 more
    // lines". The header gives the full count in both cases.
    for (int lines : {15, 16}) {
        QString inserted;
        MessageBubble bubble(message(ChatMessageRole::assistant, QStringLiteral("```\n") + numberedLines(lines) + QStringLiteral("\n```")),
                             0, [&](const QString& code) { inserted = code; });
        auto* code = bubble.findChild<QTextEdit*>(QStringLiteral("code"));
        QVERIFY(code);
        QCOMPARE(code->toPlainText(), numberedLines(15));
        QCOMPARE(labelTexts(bubble, QStringLiteral("lineCount")), QStringList{QStringLiteral("·  %1 lines").arg(lines)});
        QCOMPARE(labelTexts(bubble, QStringLiteral("moreLines")),
                 lines == 16 ? QStringList{QStringLiteral("... 1 more lines")} : QStringList{});
        // Insert passes on the whole code, not what the box shows: with 16 lines the callback gets
        // all 16 although only 15 are displayed.
        bubble.findChild<QToolButton*>(QStringLiteral("insert"))->click();
        QCOMPARE(inserted, numberedLines(lines));
    }
}

void ChatPanelTest::copyReplacesTheClipboard() {
    // The clipboard starts with HTML next to its text. If Copy replaced only the text, a program
    // that prefers rich text would still paste the old content. setMimeData takes ownership of the
    // object, so it is not deleted here.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>old</b>"));
    rich->setText(QStringLiteral("old"));
    QApplication::clipboard()->setMimeData(rich);
    MessageBubble bubble(message(ChatMessageRole::assistant, QStringLiteral("```\n") + numberedLines(16) + QStringLiteral("\n```")), 0,
                         nullptr);
    bubble.findChild<QToolButton*>(QStringLiteral("copy"))->click();
    // Fetch the data again after the click: the clipboard deletes the earlier object when new
    // content replaces it, so `rich` must not be used from here on.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), numberedLines(16));
    QVERIFY(!data->hasHtml());
}

void ChatPanelTest::introductionWhileEmpty() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    view.resize(600, 400);
    // isVisible() is true only when the parents are shown as well, so without this call the
    // visibility checks below would fail whatever the panel does.
    view.show();
    QVERIFY(view.introduction().isVisible());
    QVERIFY(!view.messageList().isVisible());
    QCOMPARE(labelTexts(view.introduction(), QStringLiteral("hint")),
             (QStringList{QStringLiteral("Write a function"), QStringLiteral("Explain this code"), QStringLiteral("Fix an error")}));
    QCOMPARE(labelTexts(view.introduction(), QStringLiteral("notice")).size(), 1);
    // The chat is changed directly, not through the input field, and the checks follow without
    // waiting: the view has to switch between introduction and message list within the call
    // itself.
    window.state->chat().setChatMessages({message(ChatMessageRole::user, QStringLiteral("Hi"))});
    QVERIFY(view.messageList().isVisible());
    QCOMPARE(view.bubbles().size(), std::size_t(1));
    window.state->chat().clearChat();
    QVERIFY(view.introduction().isVisible());
    QVERIFY(view.bubbles().empty());
}

// At the bottom panel's usual height (the panel 200 high leaves the introduction about 100) and lower, the
// three hints and the notice stay whole and apart; the symbol and then the title give way, and come back
// when the panel is tall.
void ChatPanelTest::introductionKeepsItsHintsWholeWhenLow() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    view.show();
    auto* area = qobject_cast<QScrollArea*>(&view.introduction());
    QVERIFY(area);
    QLabel* title = nullptr;
    // The title is found by its wording, so changing that text in the panel makes the check after
    // the loop fail.
    for (QLabel* label : area->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Claude Code Assistant")) title = label;
    QVERIFY(title);
    for (const int height : {400, 170, 150}) {
        view.resize(600, height);
        // A resize only posts layout work, and handling that work can post more, so the events are
        // processed twice before positions are read.
        QApplication::processEvents();
        QApplication::processEvents();
        QList<QLabel*> texts = area->findChildren<QLabel*>(QStringLiteral("hint"));
        texts << area->findChildren<QLabel*>(QStringLiteral("notice"));
        // A title that has given way is left out of the checks for size and overlap; only at
        // height 400 must it be visible.
        if (title->isVisible()) texts << title;
        QList<QRect> taken;
        const QRect shown = area->viewport()->rect();
        for (QLabel* label : texts) {
            QVERIFY(label->isVisible());
            // The labels may have different parents, so their places are converted to viewport
            // coordinates before they are compared with each other and with the visible area.
            const QRect at(label->mapTo(area->viewport(), QPoint(0, 0)), label->size());
            QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->text()));
            // At 150 the texts may reach outside the viewport and need scrolling, but they must
            // still be a full line high and must not overlap.
            if (height >= 170) QVERIFY2(shown.contains(at), qPrintable(label->text() + QString::number(height)));
            for (const QRect& other : taken)
                QVERIFY2(!other.intersects(at), qPrintable(label->text()));
            taken << at;
        }
        if (height == 400) QVERIFY(title->isVisible());
    }
    // Growing from 150 back to 400 checks that hiding the title is not permanent.
    view.resize(600, 400);
    QApplication::processEvents();
    QVERIFY(title->isVisible());
}

void ChatPanelTest::inputIsTrimmedAndSent() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    server.answer(streamReply(eventStream({"Hello back."})));
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    view.show();
    // Blank input is tried by both routes: the button is disabled, and Return leaves the field as
    // it was and adds no message.
    view.inputField().setText(QStringLiteral("  \t"));
    QVERIFY(!view.sendButton().isEnabled());
    QTest::keyClick(&view.inputField(), Qt::Key_Return);
    QCOMPARE(view.inputField().text(), QStringLiteral("  \t"));
    QVERIFY(window.state->chat().chatMessages().empty());
    view.inputField().setText(QStringLiteral("  hello  "));
    QVERIFY(view.sendButton().isEnabled());
    QTest::keyClick(&view.inputField(), Qt::Key_Return);
    QCOMPARE(view.inputField().text(), QString());
    // Wait before reading the messages: until the request is over, the last one may hold only part
    // of the reply. The first one is the question, stored without its surrounding spaces.
    QVERIFY(window.waitUntilIdle());
    QCOMPARE(window.state->chat().chatMessages().front().content, QStringLiteral("hello"));
    QCOMPARE(window.lastMessage(), QStringLiteral("Hello back."));
}

void ChatPanelTest::noKeyKeepsTheQuestion() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    AssistantWindow window(server, certificate);
    // The window comes with a key, so it is removed before anything is sent. The question then has
    // to stay in the field for another try, while the chat gains a single message.
    window.settings->setApiKey(QString());
    ClaudeChatView view(window.state->chat());
    view.show();
    view.inputField().setText(QStringLiteral("Keep me"));
    view.sendButton().click();
    QCOMPARE(view.inputField().text(), QStringLiteral("Keep me"));
    QCOMPARE(window.state->chat().chatMessages().size(), std::size_t(1));
}

void ChatPanelTest::stopWhileLoading() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    HttpReply silent;
    // With this reply the request is expected to stay under way until Stop is pressed, so the
    // loading state can be checked without a race against an arriving answer.
    silent.silent = true;
    server.answer(silent);
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    view.show();
    view.inputField().setText(QStringLiteral("Wait"));
    view.sendButton().click();
    // Nothing waits between the clicks and the checks, here or after Stop: the controls must
    // change within the click itself.
    QVERIFY(!view.inputField().isEnabled());
    QVERIFY(view.stopButton().isVisible());
    QVERIFY(!view.sendButton().isVisible());
    QCOMPARE(view.bubbles().back()->progressLabel()->text(), QStringLiteral("Connecting..."));
    view.stopButton().click();
    QVERIFY(view.inputField().isEnabled());
    QVERIFY(view.sendButton().isVisible());
    QVERIFY(!view.stopButton().isVisible());
    QCOMPARE(window.state->chat().chatMessages().size(), std::size_t(2));
}

void ChatPanelTest::unfinishedAnswersOfferNoInsertForTheirOpenBlock() {
    const QString answer = QStringLiteral("Two blocks:\n```tolvarine\nPrint 1\n```\n```tolvarine\nIf x Then\n");
    // In the first two cases the second block is never closed, so only the first block may be
    // inserted. The third has one closed block, which stays insertable although the answer was
    // stopped.
    const struct {
        QString content;
        QString failure;
        int inserts;
    } cases[] = {
        {answer + QStringLiteral("\n\n[ERROR] The network connection was lost."),
         QStringLiteral("[ERROR] The network connection was lost."), 1},
        {answer, QStringLiteral("Stopped before the answer was complete."), 1},
        {QStringLiteral("```\nPrint 1\n```"), QStringLiteral("Stopped before the answer was complete."), 1},
    };
    for (const auto& c : cases) {
        ChatMessage unfinished = message(ChatMessageRole::assistant, c.content);
        unfinished.kind = ChatMessageKind::unfinished;
        // answerLength marks where the answer ends within the content. In the first case the error
        // text lies behind that mark and becomes the failure label; in the other two nothing
        // follows it, and the standard sentence about stopping is shown.
        unfinished.answerLength = c.content.startsWith(answer) ? answer.size() : c.content.size();
        QStringList inserted;
        MessageBubble bubble(unfinished, 0, [&](const QString& code) { inserted << code; });
        bubble.show();
        QCOMPARE(labelTexts(bubble, QStringLiteral("failure")), QStringList{c.failure});
        int visible = 0;
        // Buttons are counted by visibility, since one may exist but be hidden. That is why the
        // bubble is shown first.
        for (QToolButton* insert : bubble.findChildren<QToolButton*>(QStringLiteral("insert")))
            if (insert->isVisible()) {
                ++visible;
                insert->click();
            }
        QCOMPARE(visible, c.inserts);
        QCOMPARE(inserted, QStringList{QStringLiteral("Print 1")}); // the error text is never code
        for (QTextEdit* code : bubble.findChildren<QTextEdit*>(QStringLiteral("code")))
            QVERIFY(!code->toPlainText().contains(QStringLiteral("[ERROR]")));
    }
}

void ChatPanelTest::correctionExcerptsOfferNoInsert() {
    // The IDE's own request quotes numbered lines: they can be read and copied, never inserted.
    const QString code = QStringLiteral("Var x As Integer = 1\nIf x > 0 Then\n    Print x");
    const QString request = syntaxCorrectionRequest(code, QStringLiteral("Parse Error (line 3): Expected End If"));
    QVERIFY(request.contains(QStringLiteral(" \u2192 3: ")));
    const struct {
        ChatMessageKind kind;
        int inserts;
    } cases[] = {{ChatMessageKind::correction, 0}, {ChatMessageKind::turn, 1}};
    // Both bubbles hold the same text and role, so only the message kind can decide whether Insert
    // is offered: none for a correction, one for an ordinary turn. Copy is there in both.
    for (const auto& c : cases) {
        ChatMessage asked = message(ChatMessageRole::user, request);
        asked.kind = c.kind;
        int inserted = 0;
        MessageBubble bubble(asked, 0, [&](const QString&) { ++inserted; });
        bubble.show();
        QCOMPARE(bubble.findChildren<QWidget*>(QStringLiteral("codeBlock")).size(), 1);
        QCOMPARE(bubble.findChild<QToolButton*>(QStringLiteral("copy"))->isVisible(), true);
        int shown = 0;
        for (QToolButton* insert : bubble.findChildren<QToolButton*>(QStringLiteral("insert")))
            shown += insert->isVisible() ? 1 : 0;
        QCOMPARE(shown, c.inserts);
        QCOMPARE(inserted, 0);
    }
}

void ChatPanelTest::longAnswersAreBoundedByTheirText() {
    QString fences;
    // 2000 blocks follow each other with no text between them, which makes 2000 parts. The note
    // speaks of 1960 more, so 40 get widgets of their own and the rest shares one plain text box,
    // which must still reach the last block.
    for (int i = 0; i < 2000; ++i)
        fences += QStringLiteral("```\nx\n```\n");
    MessageBubble many(message(ChatMessageRole::assistant, fences), 0, nullptr);
    QCOMPARE(std::size_t(many.findChildren<QTextEdit*>(QStringLiteral("code")).size()), kShownParts);
    QCOMPARE(labelTexts(many, QStringLiteral("moreParts")), QStringList{QStringLiteral("... 1960 more parts:")});
    auto* rest = many.findChild<QPlainTextEdit*>(QStringLiteral("restText"));
    QVERIFY(rest);
    QVERIFY(rest->toPlainText().endsWith(QStringLiteral("```\nx\n```")));

    // One unbroken line far beyond the limits, used once as text and once as code. The two have
    // separate limits, and the extra 1 in each expected size is the ellipsis.
    const QString huge(kLongText * 5, QLatin1Char('w'));
    MessageBubble one(message(ChatMessageRole::assistant, huge + QStringLiteral("\n```\n") + huge + QStringLiteral("\n```")),
                      0, nullptr);
    // Short text is a QLabel named "text"; long text has the same name but is a QPlainTextEdit.
    // Searching by type as well as name therefore also checks which widget was chosen.
    auto* text = one.findChild<QPlainTextEdit*>(QStringLiteral("text"));
    QVERIFY(text);
    QCOMPARE(text->toPlainText().size(), kShownTextLineLength + 1);
    auto* code = one.findChild<QTextEdit*>(QStringLiteral("code"));
    QVERIFY(code);
    QCOMPARE(code->toPlainText().size(), qsizetype(kShownLineLength + 1));
}

void ChatPanelTest::longLinesAreCut() {
    const QString ellipsis(QChar(0x2026));
    const QString clef = QStringLiteral("\U0001D11E"); // two UTF-16 units
    // The limit is 3 units per line. "abc" fits and stays as it is, "abcd" becomes "abc" and an
    // ellipsis, and empty lines and a final line break survive. In the last case the third unit is
    // the first half of the clef, so the cut moves back to "ab".
    const struct {
        QString text, shown;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("abc\nabcd\n"), QStringLiteral("abc\nabc") + ellipsis + QStringLiteral("\n")},
        {QStringLiteral("abcd\nab\nabcde"), QStringLiteral("abc") + ellipsis + QStringLiteral("\nab\nabc") + ellipsis},
        {QStringLiteral("\n\nabc"), QStringLiteral("\n\nabc")},
        {QStringLiteral("ab") + clef + QStringLiteral("d"), QStringLiteral("ab") + ellipsis}, // never half a character
    };
    for (const auto& c : cases)
        QCOMPARE(MessageBubble::cutLongLines(c.text, 3), c.shown);

    // A letter under thousands of accents is laid out as one piece however short the line: it is cut
    // where the cluster grows too long, whole or arriving in pieces that split it anywhere.
    const QString accents(9999, QChar(0x0301));
    const QString lines = QStringLiteral("x\ne") + accents + QStringLiteral("\nafter");
    // The letter itself counts towards the cluster limit, which is why one accent fewer is kept.
    // The line after it has to appear untouched.
    const QString shown =
        QStringLiteral("x\ne") + accents.left(kShownClusterLength - 1) + ellipsis + QStringLiteral("\nafter");
    QCOMPARE(MessageBubble::cutLongLines(lines, kShownTextLineLength), shown);
    MessageBubble arriving(message(ChatMessageRole::assistant, {}), 1, nullptr);
    // The 10008 units arrive as 1430 pieces of at most 7, and most of them begin in the middle of
    // the accents. The length of the cluster must therefore be carried from piece to piece:
    // counted within a single piece, it would never pass 7 and nothing would be cut.
    for (qsizetype at = 0; at < lines.size(); at += 7)
        arriving.appendStreamText(QStringView(lines).mid(at, 7));
    QCOMPARE(arriving.streamText(), shown);
}

void ChatPanelTest::aHugeLineIsShownCutAndCopiedWhole() {
    // One line of 4 MB: what is laid out is bounded by the line limit, not by the answer.
    const QString line = QString(4 * 1024 * 1024 - 1, QLatin1Char('z')) + QStringLiteral("!");
    MessageBubble bubble(message(ChatMessageRole::assistant, QStringLiteral("Start\n") + line + QStringLiteral("\nEnd")), 0,
                         nullptr);
    bubble.resize(500, 400);
    bubble.show();
    auto* text = bubble.findChild<QPlainTextEdit*>(QStringLiteral("text"));
    QVERIFY(text);
    // A block's length includes its separator, so a cut line takes the limit plus one for the
    // ellipsis and one for the separator.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= kShownTextLineLength + 2);
    QCOMPARE(text->toPlainText(),
             QStringLiteral("Start\n") + line.left(kShownTextLineLength) + QChar(0x2026) + QStringLiteral("\nEnd"));
    QCOMPARE(labelTexts(bubble, QStringLiteral("cutNote")),
             QStringList{QStringLiteral("Long lines are shortened here; Copy takes the whole text.")});
    auto* copy = bubble.findChild<QToolButton*>(QStringLiteral("copyText"));
    QVERIFY(copy && copy->isVisible());
    copy->click();
    // The "!" is the last of the line's 4 MB, so a copy taken from the shortened text, or one cut
    // anywhere on the way, would not match.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Start\n") + line + QStringLiteral("\nEnd"));
    // A text that needs no cut has no note and no copy of its own.
    MessageBubble plain(message(ChatMessageRole::assistant, QStringLiteral("Short")), 0, nullptr);
    QVERIFY(labelTexts(plain, QStringLiteral("cutNote")).isEmpty());
    QVERIFY(!plain.findChild<QToolButton*>(QStringLiteral("copyText")));

    // A provider's error text as long as an answer is shown the same way.
    ChatMessage failed = message(ChatMessageRole::assistant, QStringLiteral("[ERROR] API error 500: ") + line);
    failed.kind = ChatMessageKind::unfinished;
    MessageBubble failedBubble(failed, 0, nullptr);
    // A short failure is a label; one this long moves to a plain text box, with the line limit
    // applied and a copy button added. The "[ERROR]" prefix counts towards the limit too.
    auto* failure = failedBubble.findChild<QPlainTextEdit*>(QStringLiteral("failure"));
    QVERIFY(failure);
    QCOMPARE(failure->toPlainText().size(), kShownTextLineLength + 1);
    QVERIFY(failedBubble.findChild<QToolButton*>(QStringLiteral("copyText")));

    // While it arrives, in pieces of any size, each line is shown as far as the limit.
    MessageBubble arriving(message(ChatMessageRole::assistant, {}), 1, nullptr);
    // The long line comes in parts of 3000, 9000 and 100000 units, so the bubble must remember how
    // much of it is already shown, add the ellipsis once, and start counting again after the line
    // break for "End" to appear. The 112000 units sent have to stay above the line limit for this
    // expectation to hold.
    const QString pieces[] = {QStringLiteral("Start\n"), line.left(3000), line.mid(3000, 9000), line.mid(12000, 100000),
                              QStringLiteral("\nEnd")};
    for (const QString& piece : pieces)
        arriving.appendStreamText(piece);
    QCOMPARE(arriving.streamText(),
             QStringLiteral("Start\n") + line.left(kShownTextLineLength) + QChar(0x2026) + QStringLiteral("\nEnd"));
}

void ChatPanelTest::streamingShowsTheTextAsItArrives() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    // The pause of 200 ms between pieces leaves time to look at the panel in mid-answer. The
    // opening fence directly follows the b's on the same line and must still start a code block.
    server.answer(slowStream({std::string(600, 'a'), std::string(600, 'b'), "```\nPrint 1\n```"}, 200));
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    // The panel is kept low so that the finished answer is taller than the list and there is
    // something to scroll.
    view.resize(420, 160);
    view.show();
    view.inputField().setText(QStringLiteral("Stream"));
    view.sendButton().click();
    MessageBubble* answer = view.bubbles().back();
    // At 600 the first piece is in, but the second may already have arrived too, so the texts
    // below are compared by their beginning only.
    QVERIFY(waitUntil([&] { return window.state->chat().chatStreamProgress() >= 600; }));
    QCOMPARE(view.bubbles().back(), answer); // the same bubble, its text added to
    QVERIFY(answer->progressLabel()->text().startsWith(QStringLiteral("Receiving... ")));
    QVERIFY(answer->streamText().startsWith(QString(600, QLatin1Char('a'))));
    // A panel opened while the answer arrives shows what came before it.
    ClaudeChatView late(window.state->chat());
    QVERIFY(late.bubbles().back()->streamText().startsWith(QString(600, QLatin1Char('a'))));
    QVERIFY(window.waitUntilIdle());
    // The bubble is fetched from the view again, so these checks hold even if the finished answer
    // is shown in a new one. The progress label must be gone and the fenced part laid out as code.
    QVERIFY(!view.bubbles().back()->progressLabel());
    QCOMPARE(view.bubbles().back()->findChildren<QTextEdit*>(QStringLiteral("code")).size(), 1);
    // The newest bubble is scrolled into view once it has its text.
    QScrollBar* bar = view.messageList().verticalScrollBar();
    // The scroll range grows only once the new text is laid out, hence the wait. Without the test
    // for a maximum above 0, an unscrollable list would pass with both values at 0.
    QVERIFY(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
}

void ChatPanelTest::costTable() {
    // The rate follows from a part of the model's name: "opus" is matched before "haiku", and
    // capitals matter, so "CLAUDE-OPUS" falls back to 3.0.
    QCOMPARE(ClaudeChatView::rate(QStringLiteral("claude-opus-4")), 15.0);
    QCOMPARE(ClaudeChatView::rate(QStringLiteral("claude-3-haiku")), 0.8);
    QCOMPARE(ClaudeChatView::rate(QStringLiteral("haiku-opus")), 15.0);
    QCOMPARE(ClaudeChatView::rate(QStringLiteral("CLAUDE-OPUS")), 3.0);
    // The amounts fit four characters per token and a rate per million tokens: 2000 / 4 = 500
    // tokens at 0.8 make $0.0004, and 40000 / 4 = 10000 at 3.0 make $0.030. The smaller amount
    // gets four decimals, the larger three, and without a model there is no text at all.
    QCOMPARE(ClaudeChatView::costText(2000, QStringLiteral("claude-3-haiku")), QStringLiteral("$0.0004"));
    QCOMPARE(ClaudeChatView::costText(40000, QStringLiteral("claude-sonnet")), QStringLiteral("$0.030"));
    QCOMPARE(ClaudeChatView::costText(40000, QString()), QString());
}

void ChatPanelTest::costCountsCharacters() {
    TestCertificate certificate;
    HttpServer server(&certificate);
    AssistantWindow window(server, certificate);
    ClaudeChatView view(window.state->chat());
    // Even an idle panel has a cost, since the system prompt with the open file and the console
    // output goes along with a question. This count is the base for the next check.
    const std::int64_t empty = view.estimatedCharacters();
    QCOMPARE(empty, ClaudeService::buildSystemPrompt(window.state->editor().currentFileContent(),
                                                     window.state->editor().currentFileName(),
                                                     window.state->program().consoleOutput(), {})
                        .size()); // ASCII here: one unit, one character
    // The thumb and its skin tone are two code points and four UTF-16 units but one visible
    // character, so the estimate may grow by 1 only.
    view.inputField().setText(QStringLiteral("👍🏽"));
    QCOMPARE(view.estimatedCharacters(), empty + 1);
    window.state->program().setConsoleOutput(QStringLiteral("é\n"));
    window.state->chat().setChatMessages({message(ChatMessageRole::user, QStringLiteral("ab"))});
    // The prompt is built again because the console output is now part of it; its é is one UTF-16
    // unit, so size() still equals the number of characters. To that come 2 for the message "ab"
    // and 1 for the emoji still in the input field.
    QCOMPARE(view.estimatedCharacters(),
             ClaudeService::buildSystemPrompt(window.state->editor().currentFileContent(),
                                              window.state->editor().currentFileName(),
                                              window.state->program().consoleOutput(), {})
                     .size() +
                 2 + 1);
    window.settings->setApiModel(QString());
    QCOMPARE(view.costEstimate(), QString());
}

int main(int argc, char** argv) {
    // Keep this call first, so that it takes effect before Qt starts up and before a test creates
    // settings. The QApplication has to exist before the first widget, and qExec's result, which
    // is not zero when a test fails, becomes the exit code.
    usePrivateHome();
    QApplication app(argc, argv);
    ChatPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChatPanelTest.moc"
