// The headless test host: tolvarine-host FILE
// Lexes and parses FILE. Success prints nothing and exits 0; a failure prints one line
// "[ERROR] [<file name>] <error text>" on standard output and exits 1.

#include "language/Lexer.h"
#include "language/Parser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int reportError(const std::string& fileName, const std::string& text) {
    std::cout << "[ERROR] [" << fileName << "] " << text << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tolvarine-host FILE\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const std::string fileName = path.filename().string();

    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (file) contents << file.rdbuf();
    if (!file || file.bad()) {
        const int error = errno;
        return reportError(fileName, "File Error: Cannot read file '" + path.string() + "'" +
                                         (error ? std::string(": ") + std::strerror(error) : std::string()));
    }

    try {
        tolvarine::Parser parser(tolvarine::tokenize(contents.str()));
        parser.parseProgram();
    } catch (const tolvarine::ParseError& error) {
        return reportError(fileName, "Parse Error (line " + std::to_string(error.line) + "): " + error.message);
    }
    return 0;
}
