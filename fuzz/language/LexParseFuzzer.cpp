// Lexes and parses arbitrary bytes: neither may crash, hang or fail in any way but a ParseError.

#include "language/Lexer.h"
#include "language/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    try {
        tolvarine::Parser parser(tolvarine::tokenize(source));
        parser.parseProgram();
    } catch (const tolvarine::ParseError&) {
    }
    return 0;
}
