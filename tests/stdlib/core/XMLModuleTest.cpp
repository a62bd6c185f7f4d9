// The XML element registry keeps only what programs still hold, and nothing past the run's end; files
// of other encodings are saved as the UTF-8 their declaration then names; xmllint reads what the writer
// writes as the program made it.
#include "stdlib/core/XMLModule.h"

#include "ModuleRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace tolvarine {
namespace {

TEST(XMLModule, TheElementRegistryLetsGoOfElementsWithTheirObjects) {
    std::size_t atEnd = 99;
    testing::ModuleRunOptions options;
    options.alsoRegister = [](Interpreter& interpreter) {
        interpreter.globals->define(
            Symbol::intern("RegistrySize"),
            TolvarineValue::makeCallable("RegistrySize", 0, [](Arguments, Interpreter& i) {
                return TolvarineValue::makeInteger(std::int64_t(xmlElementRegistrySize(i.runState())));
            }));
    };
    options.whenEnded = [&](Interpreter& i) { atEnd = xmlElementRegistrySize(i.runState()); };
    auto run = testing::runWithModules("Var kept As Array = []\n"
                                       "Var d As Object = XML.ParseString(\"<a><b/><c/></a>\")\n"
                                       "For i = 1 To 2000\n"
                                       "  Var e As Object = XML.CreateElement(\"x\")\n"
                                       "  Var children As Array = d.GetRootElement().GetChildren()\n"
                                       "Next\n"
                                       "kept.Append(XML.CreateElement(\"kept\"))\n"
                                       "kept.Append(d.GetRootElement())\n"
                                       "Print RegistrySize()\n",
                                       options);
    EXPECT_EQ(run.outcome.errorText, "");
    // The two kept elements, and at most the last objects of the loop's variables.
    const std::int64_t known = std::stoll(run.output);
    EXPECT_GE(known, 2);
    EXPECT_LE(known, 5);
    // The run's end emptied the registry while the program's globals still held elements.
    EXPECT_EQ(atEnd, 0u);
}

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("tolvarine-xml-" + std::to_string(::getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a command prints, and whether it ended well.
std::pair<std::string, bool> commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    return {out, pipe && ::pclose(pipe.release()) == 0};
}

TEST(XMLModule, FilesOfOtherEncodingsAreSavedAsTheUTF8TheirDeclarationNames) {
    ScratchFolder folder;
    // "café" in ISO-8859-1, and in UTF-16 with its byte order mark.
    writeBytes(folder.path / "latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>");
    std::string utf16("\xFF\xFE");
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>caf\xE9</a>")) {
        utf16 += c;
        utf16 += '\0';
    }
    writeBytes(folder.path / "utf16.xml", utf16);
    const std::string dir = folder.path.string() + "/";
    auto run = testing::runWithModules("For Each f In [\"latin\", \"utf16\"]\n"
                                       "  Var d As Object = XML.LoadFromFile(\"" +
                                       dir +
                                       "\" + f + \".xml\")\n"
                                       "  Print d.GetRootElement().TextContent\n"
                                       "  d.SaveToFile(\"" +
                                       dir +
                                       "\" + f + \"-saved.xml\")\n"
                                       "Next\n");
    EXPECT_EQ(run.outcome.errorText, "");
    EXPECT_EQ(run.output, "caf\xC3\xA9\ncaf\xC3\xA9\n");
    for (const char* name : {"latin-saved.xml", "utf16-saved.xml"})
        EXPECT_EQ(readBytes(folder.path / name),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>caf\xC3\xA9</a>")
            << name;
}

// The string value xmllint reads at an XPath in a file (it ends what it prints with a line feed).
std::string xmllintString(const std::string& path, const std::string& xpath) {
    std::string out = commandOutput("xmllint --nonet --xpath '" + xpath + "' '" + path + "'").first;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(XMLModule, XmllintReadsWhatTheWriterWritesAsTheProgramMadeIt) {
    if (!commandOutput("xmllint --version 2>&1").second) GTEST_SKIP() << "xmllint is not installed";
    ScratchFolder folder;
    const std::string path = (folder.path / "made.xml").string();
    auto run = testing::runWithModules(
        "Var t As Object = XML.CreateElement(\"t\")\n"
        "t.SetAttribute(\"a\", \" x\\ty\\nz\\r <&>\\\"q\\\"' \")\n"
        "Var c As Object = XML.CreateElement(\"c\", \"line1\\r\\nline2\\r]]> <&> caf\u00e9\")\n"
        "t.AddChild(c)\n"
        "Print XML.CreateDocument(t).SaveToFile(\"" +
        path + "\")\n");
    ASSERT_EQ(run.outcome.errorText, "");
    EXPECT_EQ(commandOutput("xmllint --noout --nonet '" + path + "' 2>&1"),
              std::make_pair(std::string(), true));
    EXPECT_EQ(xmllintString(path, "string(/t/@a)"), " x\ty\nz\r <&>\"q\"' ");
    EXPECT_EQ(xmllintString(path, "string(/t/c)"), "line1\r\nline2\r]]> <&> caf\xC3\xA9");
}

} // namespace
} // namespace tolvarine
