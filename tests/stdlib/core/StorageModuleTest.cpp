// Storage across runs of a program in the same folder, and a run that has no folder at all.
#include "ModuleRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ModuleRunOptions;
using testing::runWithModules;

// Both runs use the same folder, which is where the values are kept. The first finds no "runs",
// counts from 0, stores 1 and sets done to 0 > 0, False. The second reads 1 back, stores 2 and
// sets done to True.
TEST(StorageModule, ValuesOutliveTheRunThatStoredThem) {
    const fs::path folder = fs::temp_directory_path() / ("tolvarine-storage-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ModuleRunOptions options;
    options.importBase = folder;
    const std::string program = "Var runs As Object = Storage.Get(\"runs\")\n"
                                "If IsNil(runs) Then\n"
                                "  runs = 0\n"
                                "End If\n"
                                "Print Storage.Set(\"runs\", runs + 1)\n"
                                "Print Storage.Set(\"last\", {\"ratio\": 0.5, \"done\": runs > 0})\n"
                                "Print Storage.GetAll()\n";
    // GetAll lists names alphabetically, in inner objects too: "done" comes before "ratio"
    // although the program writes them the other way round.
    EXPECT_EQ(runWithModules(program, options).output,
              "True\nTrue\n{last: {done: False, ratio: 0.5}, runs: 1}\n");
    EXPECT_EQ(runWithModules(program, options).output,
              "True\nTrue\n{last: {done: True, ratio: 0.5}, runs: 2}\n");
    // Only the store itself is left in the folder: no temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Comparing the whole list makes any extra file in the folder fail the test.
    EXPECT_EQ(names, std::vector<std::string>{".tolvarine_storage.json"});
    fs::remove_all(folder);
}

// With no folder set in the options, each call still answers instead of failing. Changes report
// False, Get gives Nil and GetAll an empty object, and the value just passed to Set is not
// remembered within the run either.
TEST(StorageModule, WithoutAFolderNothingIsStored) {
    auto run = runWithModules("Print Storage.Set(\"k\", 1)\n"
                              "Print Storage.Get(\"k\")\n"
                              "Print Storage.Has(\"k\")\n"
                              "Print Storage.Remove(\"k\")\n"
                              "Print Storage.GetAll()\n"
                              "Print Storage.Clear()\n");
    EXPECT_EQ(run.output, "False\nNil\nFalse\nFalse\n{}\nFalse\n");
}

} // namespace
} // namespace tolvarine
