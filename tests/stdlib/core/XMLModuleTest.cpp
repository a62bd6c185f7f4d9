// The XML element registry keeps only what programs still hold, and nothing past the run's end.
#include "stdlib/core/XMLModule.h"

#include "ModuleRun.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(XMLModule, TheElementRegistryLetsGoOfElementsWithTheirObjects) {
    std::size_t atEnd = 0;
    auto run =
        testing::runWithModules("Var kept As Array = []\n"
                                "Var d As Object = XML.ParseString(\"<a><b/><c/></a>\")\n"
                                "For i = 1 To 2000\n"
                                "  Var e As Object = XML.CreateElement(\"x\")\n"
                                "  Var children As Array = d.GetRootElement().GetChildren()\n"
                                "Next\n"
                                "kept.Append(XML.CreateElement(\"kept\"))\n"
                                "kept.Append(d.GetRootElement())\n",
                                testing::whenEnded([&](Interpreter&) { atEnd = xmlElementRegistrySize(); }));
    EXPECT_EQ(run.outcome.errorText, "");
    // The two kept elements, and at most the last objects of the loop's variables.
    EXPECT_GE(atEnd, 2u);
    EXPECT_LE(atEnd, 5u);
    // runWithModules ran the run-end clean-up, as the IDE does.
    EXPECT_EQ(xmlElementRegistrySize(), 0u);
}

} // namespace
} // namespace tolvarine
