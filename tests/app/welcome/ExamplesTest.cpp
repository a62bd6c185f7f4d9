// The example gallery: the catalogue, the lookup of program texts, and every example program: each one
// parses, and each one that needs no device, network, window or missing service runs headless through
// the test host to its end.

#include "app/welcome/ExampleCatalog.h"
#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

enum class Mode {
    run,   // runs headless to its end: exit status 0, no error line
    parse, // needs a window, device, network or a service this system lacks: parsed only
};

struct ExampleRun {
    const char* key;
    Mode mode;
    const char* input; // lines typed into the console
};

// Test names show the key, not the row's bytes.
void PrintTo(const ExampleRun& row, std::ostream* out) {
    *out << row.key;
}

// One row per example, in gallery order.
const ExampleRun kExampleRuns[] = {
#include "ExampleRuns.inc"
};

TEST(ExampleCatalog, HoldsFiftyNineExamplesInEightCategories) {
    const auto categories = exampleCategories();
    QStringList titles;
    std::vector<std::size_t> sizes;
    for (const auto& category : categories) {
        titles << category.title;
        sizes.push_back(category.examples.size());
    }
    EXPECT_EQ(titles, (QStringList{"KIDS", "BASICS", "DATA & STORAGE", "TEXT & LANGUAGE", "SYSTEM & SECURITY",
                                   "GRAPHICS & MEDIA", "AI & VISION", "ANWENDUNGEN"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{9, 5, 8, 4, 14, 7, 2, 10}));
    const QStringList keys = exampleKeys();
    EXPECT_EQ(keys.size(), 59);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 59);
    EXPECT_EQ(categories.front().examples.front().name, "Hello World");
    EXPECT_EQ(categories.back().examples.back().key, "memorygame");

    QStringList tableKeys;
    for (const ExampleRun& row : kExampleRuns)
        tableKeys << QLatin1String(row.key);
    EXPECT_EQ(tableKeys, keys) << "the run table lists every example once, in gallery order";
}

TEST(ExampleCatalog, CodeIsFoundByExactKeyOnly) {
    EXPECT_FALSE(exampleCode(QStringLiteral("kidshello")).isEmpty());
    for (const char* key : {"KidsHello", "kidshello ", "", "../CMakeLists.txt", "nosuch"})
        EXPECT_EQ(exampleCode(QLatin1String(key)), QString()) << key;
}

TEST(ExampleCatalog, HelloWorldHasThirtyThreeLines) {
    const QString text = exampleCode(QStringLiteral("kidshello"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 33);
    QString firstProgramLine;
    for (const QString& line : lines)
        if (!line.startsWith(QStringLiteral("//")) && !line.trimmed().isEmpty()) {
            firstProgramLine = line;
            break;
        }
    EXPECT_EQ(firstProgramLine, QStringLiteral("Print(\"Hello, World!\")"));
}

TEST(ExampleCatalog, NoExampleIsEndedByALineTheConsoleNeverSends) {
    // The console sends no empty line: Return in an empty field leaves the program waiting.
    for (const QString& key : exampleKeys())
        EXPECT_FALSE(exampleCode(key).contains(QStringLiteral("empty line"), Qt::CaseInsensitive))
            << key.toStdString();
}

class ExampleProgram : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(ExampleProgram, ParsesAndRunsWhereItCan) {
    const ExampleRun& row = GetParam();
    const QString text = exampleCode(QLatin1String(row.key));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QLatin1Char('\t'))) << "indented with spaces";
    EXPECT_TRUE(text.startsWith(QStringLiteral("// "))) << "headed by comment lines";
    const std::string source = text.toStdString();
    try {
        Parser(tokenize(source)).parseProgram();
    } catch (const ParseError& error) {
        FAIL() << "Parse Error (line " << error.line << "): " << error.message;
    }
    if (row.mode != Mode::run) return;

    QTemporaryDir project;
    QTemporaryDir home;
    // The examples keep their scratch files in FileAndFolder.TempDirectory under fixed names; a folder of
    // this run's own keeps two test runs on one machine from writing and deleting each other's files.
    QTemporaryDir temporary;
    QFile main(project.filePath(QStringLiteral("Main.code")));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write(text.toUtf8());
    main.close();
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(project.path());
    host.start(QString::fromStdString(besideProgram(TOLVARINE_HOST_PATH).string()), {main.fileName()});
    ASSERT_TRUE(host.waitForStarted());
    host.write(row.input);
    host.closeWriteChannel();
    if (!host.waitForFinished(20000)) {
        host.kill();
        host.waitForFinished();
        FAIL() << "did not finish within 20 s";
    }
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    EXPECT_EQ(host.exitCode(), 0) << output.toStdString();
    // No error line: a run error of any file, or a module's failure text printed as a result.
    for (const char* error : {"[ERROR] [", "[Error"})
        EXPECT_FALSE(output.contains(QLatin1String(error))) << output.toStdString();
}

std::string rowName(const ::testing::TestParamInfo<ExampleRun>& info) {
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(Gallery, ExampleProgram, ::testing::ValuesIn(kExampleRuns), rowName);

} // namespace
} // namespace tolvarine

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
