/*
 * Turns table text into cases one line at a time: a "### " line opens a case, "--- " lines mostly
 * choose which field of the newest case receives text, and other lines are appended to that field.
 * Loading a folder feeds its table files to this parser in sorted order and joins the results.
 * Output normalization is separate from parsing and is applied to text when it is compared.
 */
#include "ProgramTable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvarine::testing {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A text of nothing but blanks gives an empty string, which the callers use as their test for a
// blank line or an absent name.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

std::vector<ProgramCase> parseProgramTable(const std::string& text, const std::string& tableFile) {
    std::vector<ProgramCase> cases;
    enum class Section { None, Program, File, Input, Output };
    Section section = Section::None;
    std::string fileName;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read when it is called. It
    // always throws, so the code after a call relies on not being reached.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(tableFile + ":" + std::to_string(lineNo) + ": " + why);
    };
    // Looks the field up afresh for each text line, because adding a case can move the earlier
    // ones in memory and a kept reference would dangle.
    auto target = [&]() -> std::string& {
        ProgramCase& c = cases.back();
        switch (section) {
        case Section::Program: return c.program;
        case Section::File: return c.extraFiles[fileName];
        case Section::Input: return c.input;
        case Section::Output: return c.expectedOutput;
        case Section::None: break;
        }
        fail("text outside a case");
        // Not reached, since fail throws; it only gives the lambda a return on this path.
        return c.program;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before the section is considered, so a line starting with "### " opens a new case
        // even in the middle of a program or an expected output.
        if (startsWith(line, "### ")) {
            ProgramCase c;
            c.tableFile = tableFile;
            c.name = trim(line.substr(4));
            c.line = lineNo;
            if (c.name.empty()) fail("case without a name");
            for (const auto& other : cases)
                if (other.name == c.name) fail("duplicate case name '" + c.name + "'");
            cases.push_back(std::move(c));
            section = Section::Program;
            continue;
        }
        // Directives before the first case also end here with an error, so cases.back() below has
        // a case to refer to.
        if (section == Section::None) {
            if (trim(line).empty() || startsWith(line, "#")) continue;
            fail("text before the first case");
        }
        if (startsWith(line, "--- ")) {
            std::string directive = trim(line.substr(4));
            if (startsWith(directive, "file ")) {
                section = Section::File;
                fileName = trim(directive.substr(5));
                if (fileName.empty() || fileName.find("..") != std::string::npos) fail("bad file name");
                // Creates the entry at once, so a file directive with no text after it still
                // yields an empty file.
                cases.back().extraFiles[fileName];
            } else if (directive == "input") {
                section = Section::Input;
            } else if (startsWith(directive, "env ")) {
                // Leaves the section unchanged, so text after an env line still goes to the
                // section before it. The split is at the first '=': A=b=c gives the name A and the
                // value b=c, and an empty value is allowed.
                std::string assignment = trim(directive.substr(4));
                auto eq = assignment.find('=');
                if (eq == std::string::npos || eq == 0) fail("env needs NAME=VALUE");
                cases.back().environment.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
            } else if (startsWith(directive, "output")) {
                section = Section::Output;
                std::string rest = trim(directive.substr(6));
                if (startsWith(rest, "exit=")) {
                    // stoi throws for text without a number and for one out of range; both become
                    // an error with the table's file and line.
                    try {
                        cases.back().expectedExit = std::stoi(rest.substr(5));
                    } catch (const std::exception&) {
                        fail("bad exit code");
                    }
                } else if (!rest.empty()) {
                    fail("unknown output option '" + rest + "'");
                }
            } else {
                fail("unknown directive '" + directive + "'");
            }
            continue;
        }
        std::string& t = target();
        // Each line gets its newline back, the last one too, even if the table ends without one.
        t += line;
        t += '\n';
    }
    return cases;
}

std::vector<ProgramCase> loadProgramTables(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".tbl") files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of cases the same from
    // run to run.
    std::sort(files.begin(), files.end());
    std::vector<ProgramCase> all;
    for (const auto& path : files) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream buffer;
        buffer << f.rdbuf();
        auto cases = parseProgramTable(buffer.str(), fs::relative(path, folder).string());
        all.insert(all.end(), std::make_move_iterator(cases.begin()), std::make_move_iterator(cases.end()));
    }
    return all;
}

// Each line that stays ends in one newline, so "a" and "a\r\n\n" both become "a\n". Blank lines at
// the start or in the middle, and spaces at the end of a line with text, still count as
// differences.
std::string normalizeOutput(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    for (const auto& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

} // namespace tolvarine::testing
