#pragma once
// Reads program tables: files of Tolvarine programs, each with the exact console output expected from
// the test host.
//
//   ### case name
//   <program text: Main.code>
//   --- file Other.code      an extra file in the program's folder
//   --- input                lines handed to the program on standard input
//   --- env NAME=VALUE       an environment variable for the run (may repeat)
//   --- output [exit=N]      the expected standard output; the host's exit code (default 0)
//
// Lines that begin with "#" before the first case are comments.

#include <map>
#include <string>
#include <vector>

namespace tolvarine::testing {

struct ProgramCase {
    std::string tableFile;  // path relative to the tables folder
    std::string name;
    int line = 0;            // line of the case header in the table file
    std::string program;
    std::map<std::string, std::string> extraFiles;
    std::string input;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string expectedOutput;
    int expectedExit = 0;
};

// Parses one table; throws std::runtime_error naming the file and line for a malformed table.
std::vector<ProgramCase> parseProgramTable(const std::string& text, const std::string& tableFile);

// Every case of every ".tbl" file below `folder`, in path order.
std::vector<ProgramCase> loadProgramTables(const std::string& folder);

// Drops trailing blank lines and trailing carriage returns, so both sides compare alike.
std::string normalizeOutput(const std::string& text);

} // namespace tolvarine::testing
