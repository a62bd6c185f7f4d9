// The XML element registry keeps only what programs still hold, and nothing past the run's end.
#include "stdlib/core/XMLModule.h"

#include "ModuleRun.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tolvarine
