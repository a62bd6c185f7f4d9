// The assistant's log: exact entries, flattening, cuts in characters, rotation, and silence when off.

#include "TestSupport.h"
#include "assistant/AssistantLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

using namespace ClaudeService;

// Appends the unit whole each time, so 1200 times a sign of two UTF-16 units gives 1200 characters
// but a size() of 2400.
QString repeatedText(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

TEST(AssistantLogTest, EntriesAreOneLineEach) {
    // A lone line feed and a CR LF pair each come out as one space. The inner quotes are kept
    // unescaped, so a quote inside an entry does not mark its end.
    EXPECT_EQ(questionEntry(QStringLiteral("Line one\nLine \"two\"\r\nthree"), QStringLiteral("claude-x")),
              QStringLiteral("[QUESTION] model=claude-x | \"Line one Line \"two\" three\""));
    EXPECT_EQ(answerEntry(QStringLiteral("short\nanswer")),
              QStringLiteral("[ANSWER] (12 chars) \"short answer\""));
    // 1,200 characters, each two UTF-16 units: counted and cut as the user sees them.
    const QString long1200 = repeatedText(QStringLiteral("𝄞"), 1200);
    // The count gives the full length, 1200, although just 500 characters are kept. A cut at 500
    // UTF-16 units would leave 250 signs and fail here.
    EXPECT_EQ(answerEntry(long1200), QStringLiteral("[ANSWER] (1200 chars) \"") +
                                         repeatedText(QStringLiteral("𝄞"), 500) + QLatin1Char('"'));
    // The cut comes before flattening: 200 characters with line feeds in them stay 200 characters.
    const QString code = repeatedText(QStringLiteral("a\n"), 150);
    // 150 pairs make 300 characters. The first 200 are 100 pairs, and each line feed then turns
    // into a space; the last space stays, so the entry is not trimmed after the cut.
    EXPECT_EQ(syntaxErrorEntry(code, QStringLiteral("Parse Error (line 2):\nbad")),
              QStringLiteral("[SYNTAX_ERROR] \"Parse Error (line 2): bad\" | code: \"") +
                  repeatedText(QStringLiteral("a "), 100) + QLatin1Char('"'));
    EXPECT_EQ(insertEntry(42), QStringLiteral("[INSERT] 42 chars, success=true"));
}

TEST(AssistantLogTest, WritesOnlyWhenTheProjectTurnsItOn) {
    QTemporaryDir project;
    const QString file = project.filePath(QStringLiteral("Project-Logs/claude.log"));
    ProjectSettings settings;
    settings.enableClaudeLog = false;
    logQuestion(QStringLiteral("q"), QStringLiteral("m"), project.path(), settings);
    EXPECT_FALSE(QFile::exists(file));
    settings.enableClaudeLog = true;
    // Logging is on here, but without a project path there is no folder to write to.
    logQuestion(QStringLiteral("q"), QStringLiteral("m"), std::nullopt, settings);
    EXPECT_FALSE(QFile::exists(file));
    // The temporary folder is still empty at this point, so the first entry also has to create
    // Project-Logs.
    logQuestion(QStringLiteral("q\nq"), QStringLiteral("m"), project.path(), settings);
    logAnswer(QStringLiteral("a"), project.path(), settings);
    logSyntaxError(QStringLiteral("c"), QStringLiteral("e"), project.path(), settings);
    logInsert(3, project.path(), settings);
    const QStringList lines = readText(file).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5); // four entries and the empty text after the last line feed
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    const QStringList entries = {QStringLiteral("[QUESTION] model=m | \"q q\""),
                                 QStringLiteral("[ANSWER] (1 chars) \"a\""),
                                 QStringLiteral("[SYNTAX_ERROR] \"e\" | code: \"c\""),
                                 QStringLiteral("[INSERT] 3 chars, success=true")};
    for (int i = 0; i < 4; ++i) {
        // The time differs from run to run, so just the shape of the stamp is matched; its matched
        // length is then cut off and the rest compared exactly.
        const QRegularExpressionMatch m = stamp.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(lines[i].mid(m.capturedLength()), entries[i]);
    }
    EXPECT_TRUE(lines[4].isEmpty());
}

TEST(AssistantLogTest, StartsAFreshFileAfterAMillionBytes) {
    QTemporaryDir project;
    const QString file = project.filePath(QStringLiteral("Project-Logs/claude.log"));
    ASSERT_TRUE(writeText(file, QString(1000001, QLatin1Char('x'))));
    ProjectSettings settings;
    settings.enableClaudeLog = true;
    logInsert(1, project.path(), settings);
    EXPECT_EQ(QFile(file + QStringLiteral(".old")).size(), 1000001);
    EXPECT_TRUE(readText(file).endsWith(QStringLiteral("[INSERT] 1 chars, success=true\n")));
    // The entry with its stamp is 53 bytes. Without this bound, an entry appended to the old
    // million bytes would still pass the check above.
    EXPECT_LT(QFile(file).size(), 100);
}

} // namespace
} // namespace tolvarine::testing
