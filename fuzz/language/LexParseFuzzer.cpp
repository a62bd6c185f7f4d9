// Lexes and parses arbitrary bytes: neither may crash, hang or fail in any way but a ParseError. The
// parse that lexes as it goes must end exactly as the parse of the whole token list does, and the names
// of whatever it parsed are resolved as a run would resolve them. The Sub and Function bodies that parse
// kept as text are read then, and every statement, at any depth, stands where the token list's parse put it.

#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"
#include "language/syntax/Resolver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Every statement's kind and line, nested ones included.
void describe(const tolvarine::StmtList& statements, std::string& out) {
    for (const tolvarine::StmtPtr& s : statements) {
        out += std::to_string(int(s->kind)) + "@" + std::to_string(s->line) + " ";
        tolvarine::forEachNestedBody(*s, [&out](const tolvarine::StmtList& body, tolvarine::NestedBody) {
            out += "{";
            describe(body, out);
            out += "}";
        });
    }
}

// The statements of a parse, or its error as "line: message".
std::string outcomeOf(auto parse) {
    try {
        std::string out;
        describe(parse(), out);
        return out;
    } catch (const tolvarine::ParseError& e) {
        return std::to_string(e.line) + ": " + e.message;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const std::string whole = outcomeOf([&] { return tolvarine::Parser(tolvarine::tokenize(source)).parseProgram(); });
    const std::string streamed = outcomeOf([&] {
        auto program = tolvarine::Parser::parseSource(source);
        tolvarine::resolveNames(program);
        return program;
    });
    if (whole != streamed) std::abort();
    return 0;
}
