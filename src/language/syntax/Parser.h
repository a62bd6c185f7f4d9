#pragma once
// The recursive-descent parser: a token list in, the statements of one source text out.

#include "language/syntax/SyntaxMemory.h"
#include "language/syntax/SyntaxTree.h"
#include "language/syntax/Token.h"

#include <cstdint>
#include <exception>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace tolvarine {

// The first failure ends the parse. Its displayed form is "Parse Error (line N): " + message.
struct ParseError : std::exception {
    ParseError(std::string message, std::int64_t line) : message(std::move(message)), line(line) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    std::int64_t line = 0;
};

// Bounds on nesting, so that no input can overflow the stack of the parser, of the tree's destructor or
// of an interpreter walking the tree.
inline constexpr int kMaxExpressionDepth = 200;
inline constexpr int kMaxBlockDepth = 200;
// Operators of one chain of the same precedence (1 + 1 + ... + 1): walked in loops, not recursion, but
// still bounded so that no single line builds an unbounded tree.
inline constexpr int kMaxOperatorChain = 10000;

class Lexer;

class Parser {
public:
    // `tokens` is the lexer's output followed by its `eof` token (one is added when missing).
    explicit Parser(std::vector<Token> tokens);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Reads the whole token list; throws ParseError at the first failure.
    std::vector<StmtPtr> parseProgram();
    // Parser(tokenize(source)).parseProgram(), lexing as the parse goes and holding only the tokens it
    // still looks at, so that a long program's tokens never all exist at once.
    // Sub and Function bodies are checked as they are read but kept as text (RoutineBody) until first
    // asked for.
    static std::vector<StmtPtr> parseSource(std::string_view source);
    // A deferred body's statements, read from its text with their names resolved (RoutineBody's).
    static StmtList parseDeferred(const RoutineBody::Text& text);

    // One statement or expression at the current token; public for callers that parse fragments.
    StmtPtr parseStatement();
    ExprPtr parseExpression();

private:
    struct Streaming {};
    Parser(Streaming, std::unique_ptr<Lexer> lexer);

    // Token primitives
    const Token& peek() const { return tokens[current]; }
    bool isAtEnd() const { return tokens[current].type == TokenType::eof; }
    const Token& advance();
    bool check(TokenType type) const { return tokens[current].type == type; }
    bool checkNext(TokenType type) const;
    bool match(TokenType type) {
        if (!check(type)) return false;
        advance();
        return true;
    }
    void consume(TokenType type, const char* message);
    std::string consumeIdentifier(const char* message);
    void skipNewlines();
    [[noreturn]] void fail(std::string message, std::int64_t line) const;
    // Fails at a `lineContinuation` token, the lexer's mark of a character that begins no token (or of
    // interpolations nested too deeply), as soon as the parser reaches it.
    void refuseMark() const;

    // Statements
    enum BlockEnd : unsigned {
        kEndElse = 1u << 0,     // `Else`
        kEndElseIf = 1u << 1,   // `ElseIf`
        kEndIf = 1u << 2,       // End If
        kEndNext = 1u << 3,     // `Next`
        kEndFor = 1u << 4,      // End For
        kEndWhile = 1u << 5,    // End While
        kEndLoop = 1u << 6,     // `Loop`
        kEndSub = 1u << 7,      // End Sub
        kEndFunction = 1u << 8, // End Function
        kEndCatch = 1u << 9,    // `Catch`
        kEndFinally = 1u << 10, // `Finally`
        kEndTry = 1u << 11,     // End Try
        kEndCase = 1u << 12,    // `Case`
        kEndSelect = 1u << 13,  // End Select
    };
    bool isEnd(TokenType keyword) const;
    // End X: the `End` token, then the block's keyword, each with its own message.
    void consumeEnd(TokenType keyword, const char* endMessage, const char* keywordMessage);
    bool atBlockEnd(unsigned ends) const;
    StmtList parseBlock(unsigned ends);

    StmtPtr parseVarDeclaration();
    StmtPtr parseIf();
    StmtPtr parseSelectCase();
    StmtPtr parseFor();
    StmtPtr parseForEach(std::int64_t line);
    void consumeForEnd(const char* message);
    StmtPtr parseWhile();
    StmtPtr parseDo();
    std::shared_ptr<const Statement> parseSub(bool method);
    std::shared_ptr<const Statement> parseFunction(bool method);
    void parseRoutineBody(RoutineBody& body, const std::vector<Parameter>& params, bool function, bool method);
    std::vector<Parameter> parseParameters();
    std::string parseTypeName();
    StmtPtr parseReturn();
    StmtPtr parseClass();
    StmtPtr parseTry();
    StmtPtr parseThrow();
    StmtPtr parseExit();
    StmtPtr parsePrint();
    StmtPtr parseImport();
    StmtPtr parseExpressionStatement();

    // Expressions, one level each, lowest precedence first
    ExprPtr parseOr();
    ExprPtr parseXor();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parseComparison();
    ExprPtr parseAdditive();
    ExprPtr parseMultiplicative();
    ExprPtr parseUnary();
    ExprPtr parsePostfix();
    ExprPtr parsePrimary();
    std::string parseMemberName();
    ExprList parseArguments(bool skipLineBreaks);
    void skipArgumentLabel();

    template <class T> static std::shared_ptr<T> makeNode(std::int64_t line) {
        auto node = std::allocate_shared<T>(SyntaxAllocator<T>());
        // A source would need over two billion lines to pass this; such lines all read as the last one.
        node->line = std::int32_t(std::min<std::int64_t>(line, INT32_MAX));
        return node;
    }
    // Streaming: reads tokens until the current one and the next exist, dropping those already read.
    void pull();

    // Counts levels of expression nesting while it lives; each `bump` adds one.
    class DepthGuard {
    public:
        explicit DepthGuard(Parser& parser) : parser(parser), saved(parser.expressionDepth) {}
        ~DepthGuard() { parser.expressionDepth = saved; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        void bump();

    private:
        Parser& parser;
        int saved;
    };

    // Counts the operators of one left-leaning chain while it lives; each `extend` adds one.
    class ChainGuard {
    public:
        explicit ChainGuard(Parser& parser) : parser(parser) {}
        void extend();

    private:
        Parser& parser;
        int length = 0;
    };

    std::vector<Token> tokens;
    std::size_t current = 0;
    std::unique_ptr<Lexer> lexer; // while streaming and the source is not used up
    // Parsing source text, routine bodies are deferred: the file's text (`fileText`, copied into
    // `sharedText` for the bodies at the first one) and where this parser's own text begins in it.
    bool defersBodies = false;
    std::string_view fileText;
    std::shared_ptr<const std::string> sharedText;
    std::uint32_t textBase = 0;
    bool readsDeferredBody = false;
    bool allowAssignment = false;
    int expressionDepth = 0;
    int blockDepth = 0;
};

} // namespace tolvarine
