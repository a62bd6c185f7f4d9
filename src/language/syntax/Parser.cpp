// Token primitives and statements; expressions are in ParserExpressions.cpp.
#include "language/syntax/Parser.h"

#include "language/syntax/Lexer.h"
#include "language/syntax/Resolver.h"

#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

// Statement nesting; restored on every exit.
class BlockDepthGuard {
public:
    // The parameter hides the member, but both refer to the same counter, so the increment reaches
    // the parser's own count.
    explicit BlockDepthGuard(int& depth) : depth(depth) { ++depth; }
    ~BlockDepthGuard() { --depth; }
    // A copy would run the destructor twice for one increment and leave the count too low.
    BlockDepthGuard(const BlockDepthGuard&) = delete;
    BlockDepthGuard& operator=(const BlockDepthGuard&) = delete;

private:
    int& depth;
};

// A character as an error names it: in quotes, or by its code point where it would not show (a control or
// format character) or is no UTF-8 at all.
std::string quotedCharacter(std::string_view character) {
    // `character` must hold at least one byte: U8_NEXT reads the first one without looking at the
    // length. It leaves `c` negative when the bytes are not well-formed UTF-8.
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, int32_t(character.size()), c);
    // 24 bytes hold the longest result with its closing zero: "(byte 0xFF)" takes 12 and
    // "U+10FFFF" takes 9.
    char code[24];
    if (c < 0) {
        std::snprintf(code, sizeof code, "(byte 0x%02X)", unsigned(static_cast<unsigned char>(character[0])));
        return code;
    }
    const auto category = u_charType(c);
    // Only the first code point decides, but the whole text is quoted, so a letter followed by
    // combining marks is shown complete. A control character such as BEL falls through and is
    // named "U+0007".
    if (category != U_CONTROL_CHAR && category != U_FORMAT_CHAR) return "'" + std::string(character) + "'";
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    return code;
}

// Type keywords and `Next` may serve as names wherever consumeIdentifier is used. parseTypeName is
// narrower and does not take `Next`.
bool isNameKind(TokenType type) {
    return type == TokenType::identifier || isTypeKeyword(type) || type == TokenType::next;
}

} // namespace

Parser::Parser(std::vector<Token> tokenList) : tokens(std::move(tokenList)) {
    if (tokens.empty() || tokens.back().type != TokenType::eof) {
        const std::int64_t line = tokens.empty() ? 1 : tokens.back().line;
        tokens.push_back(Token{TokenType::eof, {}, line, 1});
    }
}

// The first batch has to be in the list before anything looks at the current token.
Parser::Parser(Streaming, std::unique_ptr<Lexer> source) : lexer(std::move(source)) {
    pull();
}

// Routine bodies are checked here but kept only as positions in the text, so resolveNames runs on
// a tree without their statements. parseDeferred resolves the names of each body when it is read.
std::vector<StmtPtr> Parser::parseSource(std::string_view source) {
    Parser parser(Streaming{}, std::make_unique<Lexer>(source));
    parser.defersBodies = true;
    parser.fileText = source;
    std::vector<StmtPtr> program = parser.parseProgram();
    resolveNames(program);
    return program;
}

// Builds the statements of one routine body from the range that parseRoutineBody recorded. The
// range includes the closing `End Sub` or `End Function`, so parseBlock finds its usual end.
StmtList Parser::parseDeferred(const RoutineBody::Text& text) {
    const std::string_view file(*text.source);
    Parser parser(Streaming{},
                  std::make_unique<Lexer>(file.substr(text.begin, text.end - text.begin), Lexer::StartingAt{text.line}));
    parser.defersBodies = true;
    parser.fileText = file;
    // Routines nested in this body then share the same copy of the file instead of making another.
    parser.sharedText = text.source;
    // The lexer counts offsets from the start of the part it was given. Adding the base turns them
    // into file offsets: with a body at 200, a token at 15 stands at 215, and that is what a
    // nested routine must record.
    parser.textBase = text.begin;
    parser.readsDeferredBody = true;
    // The same tokens as when the body was checked, up to its End Sub or End Function: the same tree.
    StmtList statements = parser.parseBlock(text.function ? kEndFunction : kEndSub);
    // This parser never saw the routine's header, so the parameters and the method flag come from
    // the record.
    resolveRoutineNames(*text.params, statements, text.method);
    return statements;
}

const StmtList& RoutineBody::readText() const {
    // Threads that ask for the same body at once wait here for a single parse. If the parse
    // throws, the flag stays unset and the next call tries again. `ready` is stored after `list`,
    // with release order, so a thread that acquires a true `ready` also sees the finished list.
    std::call_once(reading, [this] {
        list = Parser::parseDeferred(text);
        ready.store(true, std::memory_order_release);
    });
    return list;
}

Parser::~Parser() {
    // The nodes made so far keep their memory; the open block closes, so that it goes with them. A body
    // read from its text leaves it open for the next one: a run reads its routines a few nodes at a time.
    if (!readsDeferredBody) syntaxMemory::closeBlock();
}

// ---- Token primitives --------------------------------------------------------------------------------

void Parser::pull() {
    // Keeps the current token and the one after it in the list as long as the lexer lives;
    // checkNext and atBlockEnd rely on that single token of lookahead. Call it only while `lexer`
    // is set.
    if (tokens.size() >= current + 2) return;
    // Only the token before the current one is still referred to (what advance() returned).
    if (current > 1024) {
        // At most two tokens are left to move, since this point is reached only when the list is
        // nearly used up. With `current` at 1500, 1499 tokens go and the previous one lands at
        // index 0. References into the list die here, so callers copy a token's line or lexeme
        // before they advance again.
        tokens.erase(tokens.begin(), tokens.begin() + std::ptrdiff_t(current - 1));
        current = 1;
    }
    // The lexer appends to the parser's own list, a batch of tokens at a time.
    constexpr std::size_t kBatch = 64;
    std::vector<Token>& scanned = lexer->tokens();
    // The swap lends the parser's list to the lexer as its output, so new tokens land behind the
    // old ones without being copied over. The second swap after the loop takes it back.
    scanned.swap(tokens);
    // The lexer cannot be released inside the loop, because `scanned` refers to a list it owns.
    bool ended = false;
    // One scanToken may add several tokens or none, so the size of the list is tested, not the
    // number of scans.
    while (scanned.size() < current + kBatch) {
        if (lexer->isAtEnd()) {
            scanned.push_back(lexer->eofToken());
            ended = true;
            break;
        }
        lexer->beginToken();
        lexer->scanToken();
    }
    scanned.swap(tokens);
    if (ended) lexer.reset();
}

// Moves on by one token and returns the one just passed; at the end of the text the position stays
// where it is. The reference holds only until the next advance(), which may refill or shorten the
// list.
const Token& Parser::advance() {
    if (!isAtEnd()) ++current;
    if (lexer) pull();
    // Checks the token that has just become current, so a character the lexer could not place is
    // reported before any parsing method looks at it.
    refuseMark();
    return tokens[current == 0 ? 0 : current - 1];
}

void Parser::refuseMark() const {
    const Token& token = tokens[current];
    if (token.type != TokenType::lineContinuation) [[likely]]
        return;
    // The two-character lexeme cannot be mistaken for the other use of this kind, which holds a
    // single character.
    if (token.lexeme == "$\"") fail("Interpolated strings nested too deeply", token.line);
    fail("Unexpected character " + quotedCharacter(token.lexeme), token.line);
}

bool Parser::checkNext(TokenType type) const {
    // `eof` has no token after it, hence the bound.
    return current + 1 < tokens.size() && tokens[current + 1].type == type;
}

void Parser::consume(TokenType type, const char* message) {
    if (match(type)) return;
    // Names the token found, as in "Expected 'To', got 'x'". The `eof` token has an empty lexeme,
    // so a text that ends too early gives "got ''".
    fail(std::string(message) + ", got '" + peek().lexeme + "'", peek().line);
}

std::string Parser::consumeIdentifier(const char* message) {
    // Unlike consume, this reports the message alone, without the token found.
    if (!isNameKind(peek().type)) fail(message, peek().line);
    return advance().lexeme;
}

void Parser::skipNewlines() {
    // Comment tokens count as line ends between statements; they leave no node in the tree.
    while (check(TokenType::newline) || check(TokenType::comment))
        advance();
}

void Parser::fail(std::string message, std::int64_t line) const {
    throw ParseError(std::move(message), line);
}

// ---- Program and statements --------------------------------------------------------------------------

std::vector<StmtPtr> Parser::parseProgram() {
    std::vector<StmtPtr> statements;
    // Skipping first lets a text of nothing but blank lines and comments give an empty program.
    skipNewlines();
    while (!isAtEnd()) {
        statements.push_back(parseStatement());
        skipNewlines();
    }
    return statements;
}

StmtPtr Parser::parseStatement() {
    // advance() checks only tokens it moves to, so the very first token of a text has to be
    // checked here.
    refuseMark();
    skipNewlines();
    // The skip can run into the end of the text; an empty block is returned so that callers still
    // get a node they can dereference.
    if (isAtEnd()) return makeNode<BlockStmt>(peek().line);

    // The guard counts this statement before the test, so an outermost statement is at depth 1 and
    // exactly kMaxBlockDepth levels are accepted. Its destructor also runs when a parse error is
    // thrown.
    BlockDepthGuard guard(blockDepth);
    if (blockDepth > kMaxBlockDepth) fail("Blocks nested too deeply", peek().line);

    switch (peek().type) {
    case TokenType::var:
    case TokenType::dim:
        return parseVarDeclaration();
    case TokenType::if_:
        return parseIf();
    case TokenType::select:
        return parseSelectCase();
    case TokenType::for_:
        return parseFor();
    case TokenType::while_:
        return parseWhile();
    case TokenType::do_:
        return parseDo();
    case TokenType::sub:
        return parseSub(false);
    case TokenType::function:
        return parseFunction(false);
    case TokenType::return_:
        return parseReturn();
    case TokenType::class_:
        return parseClass();
    case TokenType::try_:
        return parseTry();
    case TokenType::throw_:
        return parseThrow();
    case TokenType::break_: {
        auto stmt = makeNode<BreakStmt>(advance().line);
        skipNewlines();
        return stmt;
    }
    case TokenType::continue_: {
        auto stmt = makeNode<ContinueStmt>(advance().line);
        skipNewlines();
        return stmt;
    }
    case TokenType::exit:
        return parseExit();
    case TokenType::print:
        return parsePrint();
    case TokenType::stop: {
        auto stmt = makeNode<StopStmt>(advance().line);
        skipNewlines();
        return stmt;
    }
    case TokenType::import_:
        return parseImport();
    default:
        return parseExpressionStatement();
    }
}

StmtPtr Parser::parseExpressionStatement() {
    const std::int64_t line = peek().line;
    // The flag is up only while the expression of a statement is parsed. The conditions, initial
    // values and arguments read elsewhere in this file do not raise it.
    allowAssignment = true;
    ExprPtr expression = parseExpression();
    allowAssignment = false;
    skipNewlines();
    auto stmt = makeNode<ExpressionStmt>(line);
    stmt->expression = std::move(expression);
    return stmt;
}

// Usually follows a parseBlock. When that stopped at the end of the text instead of at its end
// keyword, the first consume here is what reports the unclosed block.
void Parser::consumeEnd(TokenType keyword, const char* endMessage, const char* keywordMessage) {
    consume(TokenType::end, endMessage);
    consume(keyword, keywordMessage);
}

bool Parser::isEnd(TokenType keyword) const {
    return check(TokenType::end) && checkNext(keyword);
}

// Tests the current token against a set of kEnd flags and consumes nothing. A set is not
// inherited: an `If` inside a `For` looks for its own ends only, so `Next` does not close the
// `If`.
bool Parser::atBlockEnd(unsigned ends) const {
    switch (peek().type) {
    case TokenType::else_:
        return ends & kEndElse;
    case TokenType::elseIf:
        return ends & kEndElseIf;
    case TokenType::next:
        return ends & kEndNext;
    case TokenType::loop:
        return ends & kEndLoop;
    case TokenType::catch_:
        return ends & kEndCatch;
    case TokenType::finally:
        return ends & kEndFinally;
    case TokenType::case_:
        return ends & kEndCase;
    case TokenType::end:
        // `End` alone decides nothing; the keyword after it picks the flag. With the ends of an
        // `If`, `End If` stops the block while `End While` does not.
        if (current + 1 >= tokens.size()) return false;
        switch (tokens[current + 1].type) {
        case TokenType::if_:
            return ends & kEndIf;
        case TokenType::for_:
            return ends & kEndFor;
        case TokenType::while_:
            return ends & kEndWhile;
        case TokenType::sub:
            return ends & kEndSub;
        case TokenType::function:
            return ends & kEndFunction;
        case TokenType::try_:
            return ends & kEndTry;
        case TokenType::select:
            return ends & kEndSelect;
        default:
            return false;
        }
    default:
        return false;
    }
}

StmtList Parser::parseBlock(unsigned ends) {
    // Stops in front of the end keyword, which the caller consumes, or silently at the end of the
    // text. Callers skip newlines first: with an empty body, a newline still standing here would
    // send the loop into parseStatement, which would skip it and then take the end keyword for a
    // statement.
    StmtList body;
    while (!isAtEnd() && !atBlockEnd(ends)) {
        body.push_back(parseStatement());
        skipNewlines();
    }
    return body;
}

// Also reads the properties of a class, which parseClass turns into its own node type. Without `=`
// the value stays null.
StmtPtr Parser::parseVarDeclaration() {
    const std::int64_t line = advance().line;
    std::string name = consumeIdentifier("Expected variable name");
    if (!match(TokenType::as))
        fail("Expected 'As' followed by type name (e.g. Var " + name + " As Integer)", line);
    std::string typeName = parseTypeName();
    ExprPtr value;
    if (match(TokenType::equal)) value = parseExpression();
    skipNewlines();
    auto stmt = makeNode<VariableDeclarationStmt>(line);
    stmt->symbol = Symbol::intern(name);
    stmt->typeName = std::move(typeName);
    stmt->value = std::move(value);
    return stmt;
}

std::string Parser::parseTypeName() {
    const TokenType type = peek().type;
    if (type == TokenType::identifier || isTypeKeyword(type)) return advance().lexeme;
    // No return follows because fail always throws.
    fail("Expected type name", peek().line);
}

StmtPtr Parser::parseIf() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<IfStmt>(line);
    stmt->condition = parseExpression();
    consume(TokenType::then, "Expected 'Then' after if condition");

    // Anything but a line end or comment after `Then` makes this the one-line form: it holds one
    // statement and takes no `End If`. A comment there still opens the block form.
    if (!check(TokenType::newline) && !isAtEnd() && !check(TokenType::comment)) {
        stmt->thenBranch.push_back(parseStatement());
        skipNewlines();
        return stmt;
    }

    skipNewlines();
    stmt->thenBranch = parseBlock(kEndElse | kEndElseIf | kEndIf);
    while (match(TokenType::elseIf)) {
        ElseIfBranch branch;
        branch.condition = parseExpression();
        consume(TokenType::then, "Expected 'Then' after ElseIf condition");
        skipNewlines();
        branch.body = parseBlock(kEndElse | kEndElseIf | kEndIf);
        stmt->elseIfBranches.push_back(std::move(branch));
    }
    if (match(TokenType::else_)) {
        skipNewlines();
        // Only `End If` closes this block, so `Else` has to be the last branch.
        stmt->elseBranch = parseBlock(kEndIf);
    }
    consumeEnd(TokenType::if_, "Expected 'End If'", "Expected 'If' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseFor() {
    const std::int64_t line = advance().line;
    // `For` is already consumed, so its line is handed on.
    if (match(TokenType::each)) return parseForEach(line);

    auto stmt = makeNode<ForLoopStmt>(line);
    stmt->variable = consumeIdentifier("Expected loop variable");
    stmt->variableSymbol = Symbol::intern(stmt->variable);
    consume(TokenType::equal, "Expected '=' after loop variable");
    stmt->start = parseExpression();
    consume(TokenType::to, "Expected 'To'");
    stmt->end = parseExpression();
    // `step` stays null when the loop names none.
    if (match(TokenType::step)) stmt->step = parseExpression();
    skipNewlines();
    stmt->body = parseBlock(kEndNext | kEndFor);
    consumeForEnd("Expected 'End For'");
    // Accepts the loop variable repeated after the end, as in `Next i`. It must match the spelling
    // in the header exactly and stand on the same line; this runs before skipNewlines so that an
    // `i` opening the next line stays a statement of its own.
    if (check(TokenType::identifier) && peek().lexeme == stmt->variable) advance();
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseForEach(std::int64_t line) {
    auto stmt = makeNode<ForEachLoopStmt>(line);
    stmt->variable = consumeIdentifier("Expected loop variable");
    stmt->variableSymbol = Symbol::intern(stmt->variable);
    consume(TokenType::in, "Expected 'In'");
    stmt->collection = parseExpression();
    skipNewlines();
    stmt->body = parseBlock(kEndNext | kEndFor);
    consumeForEnd("Expected 'End For'");
    if (check(TokenType::identifier) && peek().lexeme == stmt->variable) advance();
    skipNewlines();
    return stmt;
}

void Parser::consumeForEnd(const char* message) {
    // `End For` is two tokens and is tested as a pair before either is taken; `Next` is one.
    if (isEnd(TokenType::for_)) {
        advance();
        advance();
    } else if (!match(TokenType::next)) {
        fail(message, peek().line);
    }
}

StmtPtr Parser::parseWhile() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<WhileLoopStmt>(line);
    stmt->condition = parseExpression();
    skipNewlines();
    stmt->body = parseBlock(kEndWhile);
    consumeEnd(TokenType::while_, "Expected 'End While'", "Expected 'While' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseDo() {
    const std::int64_t line = advance().line;
    // `Do While` tests before the first pass, so it yields the same node as a plain `While`,
    // closed by `Loop`. The other forms below run the body first.
    if (match(TokenType::while_)) {
        auto stmt = makeNode<WhileLoopStmt>(line);
        stmt->condition = parseExpression();
        skipNewlines();
        stmt->body = parseBlock(kEndLoop);
        consume(TokenType::loop, "Expected 'Loop'");
        skipNewlines();
        return stmt;
    }

    auto stmt = makeNode<DoWhileLoopStmt>(line);
    skipNewlines();
    stmt->body = parseBlock(kEndLoop);
    consume(TokenType::loop, "Expected 'Loop'");
    if (match(TokenType::until)) {
        // The node knows only a condition to go on, so `Loop Until x > 3` is stored as `Not (x >
        // 3)`.
        auto negated = makeNode<UnaryExpr>(line);
        negated->op = TokenType::not_;
        negated->operand = parseExpression();
        stmt->condition = std::move(negated);
    } else if (match(TokenType::while_)) {
        stmt->condition = parseExpression();
    } else {
        // A bare `Loop` gets a literal true as its condition, so the condition never ends the
        // loop.
        auto always = makeNode<BooleanLiteralExpr>(line);
        always->value = true;
        stmt->condition = std::move(always);
    }
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseClass() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<ClassDeclarationStmt>(line);
    stmt->name = consumeIdentifier("Expected class name");
    stmt->symbol = Symbol::intern(stmt->name);
    if (match(TokenType::inherits)) {
        stmt->superclass = consumeIdentifier("Expected superclass name");
        stmt->superclassSymbol = Symbol::intern(*stmt->superclass);
    }
    skipNewlines();

    while (!isAtEnd() && !isEnd(TokenType::class_)) {
        // The skip may uncover `End Class`, so it is tested again. If it uncovers the end of the
        // text, the default case below stays in place and the outer loop ends.
        skipNewlines();
        if (isEnd(TokenType::class_)) break;
        switch (peek().type) {
        case TokenType::var:
        case TokenType::dim: {
            StmtPtr parsed = parseVarDeclaration();
            const auto& declaration = parsed->as<VariableDeclarationStmt>();
            // `declaration` refers into `parsed`, which must live until the fields have been
            // copied.
            auto property = makeNode<PropertyDeclarationStmt>(declaration.line);
            property->name = declaration.name();
            property->symbol = declaration.symbol;
            property->typeName = declaration.typeName;
            property->defaultValue = declaration.value;
            stmt->properties.push_back(std::move(property));
            break;
        }
        case TokenType::sub:
            stmt->methods.push_back(parseSub(true));
            break;
        case TokenType::function:
            stmt->methods.push_back(parseFunction(true));
            break;
        default:
            // Anything else in a class body is passed over silently.
            advance();
            break;
        }
    }
    consumeEnd(TokenType::class_, "Expected 'End Class'", "Expected 'Class' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseSub(bool method) {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<SubDeclarationStmt>(line);
    stmt->name = consumeIdentifier("Expected sub name");
    stmt->symbol = Symbol::intern(stmt->name);
    stmt->params = parseParameters();
    skipNewlines();
    // The parameters must be complete before this call: a deferred body keeps the address of
    // `stmt->params`, so the vector has to stay inside this node.
    parseRoutineBody(stmt->body, stmt->params, false, method);
    consumeEnd(TokenType::sub, "Expected 'End Sub'", "Expected 'Sub' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseFunction(bool method) {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<FunctionDeclarationStmt>(line);
    stmt->name = consumeIdentifier("Expected function name");
    stmt->symbol = Symbol::intern(stmt->name);
    stmt->params = parseParameters();
    // Without `As`, the return type is left unset.
    if (match(TokenType::as)) stmt->returnType = parseTypeName();
    skipNewlines();
    parseRoutineBody(stmt->body, stmt->params, true, method);
    consumeEnd(TokenType::function, "Expected 'End Function'", "Expected 'Function' after 'End'");
    skipNewlines();
    return stmt;
}

void Parser::parseRoutineBody(RoutineBody& body, const std::vector<Parameter>& params, bool function,
                              bool method) {
    const unsigned ends = function ? kEndFunction : kEndSub;
    // Without deferral the statements are kept as a tree at once. Otherwise they are parsed just
    // to find errors, the end of the body and pausing statements, and parseDeferred parses the
    // same text again on demand.
    if (!defersBodies) {
        StmtList statements = parseBlock(ends);
        const bool pauses = holdsPausingStatement(statements);
        body.build(std::move(statements), pauses);
        return;
    }
    RoutineBody::Text text;
    // Callers have skipped the newlines, so the range starts at the first token of the body, and
    // `line` is that token's line.
    text.begin = textBase + peek().offset;
    text.line = std::int32_t(std::min<std::int64_t>(peek().line, INT32_MAX));
    // Read as parseBlock reads it, each statement let go once checked: what is kept is where the text
    // stands, and whether it pauses.
    bool pauses = false;
    while (!isAtEnd() && !atBlockEnd(ends)) {
        // The call must stand left of `||`. The other way round, once `pauses` was true
        // parseStatement would be skipped and the loop would never move on.
        pauses = holdsPausingStatement(*parseStatement()) || pauses;
        skipNewlines();
    }
    if (isAtEnd()) return; // no End: consumeEnd reports it
    // The loop stopped at `End`, so the next token is `Sub` or `Function`.
    const Token& keyword = tokens[current + 1];
    // The end lies just past that keyword. With a body at 40 and `Sub` at offset 60, the range is
    // 40 to 63 and still holds both words of `End Sub`.
    text.end = textBase + keyword.offset + keyword.length;
    // The first deferred body copies the whole text and later ones share it, so bodies can be read
    // after the caller's text is gone.
    if (!sharedText) sharedText = std::make_shared<const std::string>(fileText);
    text.source = sharedText;
    text.params = &params;
    text.function = function;
    text.method = method;
    body.defer(std::move(text), pauses);
}

std::vector<Parameter> Parser::parseParameters() {
    std::vector<Parameter> params;
    // A routine without parentheses has no parameters, just like one with an empty pair.
    if (!match(TokenType::leftParen)) return params;
    if (!check(TokenType::rightParen)) {
        // Each comma must be followed by another name, so `(a,)` is refused.
        do {
            Parameter param;
            param.name = consumeIdentifier("Expected parameter name");
            param.symbol = Symbol::intern(param.name);
            if (match(TokenType::as)) param.typeName = parseTypeName();
            if (match(TokenType::equal)) param.defaultValue = parseExpression();
            params.push_back(std::move(param));
        } while (match(TokenType::comma));
    }
    consume(TokenType::rightParen, "Expected ')' after parameters");
    return params;
}

StmtPtr Parser::parseReturn() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<ReturnStmt>(line);
    // A bare `Return` leaves the value null.
    if (!check(TokenType::newline) && !isAtEnd() && !check(TokenType::comment))
        stmt->value = parseExpression();
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseTry() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<TryCatchStmt>(line);
    skipNewlines();
    // `Catch` is the only end given here, so it is required even when a `Finally` follows.
    stmt->tryBody = parseBlock(kEndCatch);
    consume(TokenType::catch_, "Expected 'Catch'");
    // The variable is optional and must stand on the line of `Catch`, as a newline token would
    // come first otherwise.
    if (check(TokenType::identifier)) {
        stmt->catchVariable = advance().lexeme;
        stmt->catchSymbol = Symbol::intern(*stmt->catchVariable);
    }
    skipNewlines();
    stmt->catchBody = parseBlock(kEndFinally | kEndTry);
    if (match(TokenType::finally)) {
        skipNewlines();
        stmt->finallyBody = parseBlock(kEndTry);
    }
    consumeEnd(TokenType::try_, "Expected 'End Try'", "Expected 'Try' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseThrow() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<ThrowStmt>(line);
    stmt->value = parseExpression();
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseSelectCase() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<SelectCaseStmt>(line);
    consume(TokenType::case_, "Expected 'Case' after 'Select'");
    stmt->expression = parseExpression();
    skipNewlines();

    while (!isAtEnd() && !isEnd(TokenType::select)) {
        skipNewlines();
        if (isEnd(TokenType::select)) break;
        if (!match(TokenType::case_)) fail("Expected 'Case' in Select block", peek().line);
        if (match(TokenType::else_)) {
            skipNewlines();
            // `Case Else` takes everything up to `End Select`, so no further clause can follow it.
            stmt->elseBody = parseBlock(kEndSelect);
            break;
        }
        SelectCaseClause clause;
        // A clause may mix plain values and tests: `Case 1, 3, Is > 10` gives three entries in
        // `values`.
        do {
            if (match(TokenType::is)) {
                const TokenType op = advance().type;
                ExprPtr value = parseExpression();
                const std::int64_t valueLine = peek().line;
                // `Is > 10` becomes a comparison with a null literal on its left, where the value
                // being selected on would stand; `stmt->expression` is not copied into it.
                auto subject = makeNode<NullLiteralExpr>(valueLine);
                auto test = makeNode<BinaryExpr>(valueLine);
                test->left = std::move(subject);
                test->op = op;
                test->right = std::move(value);
                clause.values.push_back(std::move(test));
            } else {
                clause.values.push_back(parseExpression());
            }
        } while (match(TokenType::comma));
        skipNewlines();
        // `Case Else` also begins with `Case`, so these two ends cover every way a clause can
        // stop.
        clause.body = parseBlock(kEndCase | kEndSelect);
        stmt->cases.push_back(std::move(clause));
    }
    consumeEnd(TokenType::select, "Expected 'End Select'", "Expected 'Select' after 'End'");
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseExit() {
    const std::int64_t line = advance().line;
    StmtPtr stmt;
    // The loop keyword is consumed but not recorded: all three forms, and a bare `Exit`, give the
    // same BreakStmt. `Exit Sub` and `Exit Function` become a `Return` without a value.
    if (match(TokenType::for_) || match(TokenType::while_) || match(TokenType::do_))
        stmt = makeNode<BreakStmt>(line);
    else if (match(TokenType::sub) || match(TokenType::function))
        stmt = makeNode<ReturnStmt>(line);
    else
        stmt = makeNode<BreakStmt>(line);
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parsePrint() {
    const std::int64_t line = advance().line;
    const bool parenthesised = match(TokenType::leftParen);
    ExprPtr argument = parseExpression();
    // Only the parenthesised form takes several arguments. `Print(a, b, c)` is built as `(a + (" "
    // + b)) + (" " + c)`, so two arguments are never the direct operands of one `+`.
    if (parenthesised) {
        // Each further argument deepens the left-leaning chain of `+` nodes.
        DepthGuard depth(*this);
        while (check(TokenType::comma)) {
            advance();
            depth.bump();
            ExprPtr next = parseExpression();
            auto blank = makeNode<StringLiteralExpr>(line);
            blank->value.push_back(' '); // one blank between arguments
            auto spaced = makeNode<BinaryExpr>(line);
            spaced->left = std::move(blank);
            spaced->op = TokenType::plus;
            spaced->right = std::move(next);
            auto joined = makeNode<BinaryExpr>(line);
            joined->left = std::move(argument);
            joined->op = TokenType::plus;
            joined->right = std::move(spaced);
            argument = std::move(joined);
        }
        consume(TokenType::rightParen, "Expected ')' after Print argument");
    }
    auto stmt = makeNode<PrintStmt>(line);
    stmt->value = std::move(argument);
    skipNewlines();
    return stmt;
}

StmtPtr Parser::parseImport() {
    const std::int64_t line = advance().line;
    auto stmt = makeNode<ImportStmt>(line);
    if (check(TokenType::stringLiteral)) {
        // A quoted path is kept as the token's lexeme; a dotted name is joined again, so `Import
        // a.b.c` stores "a.b.c".
        stmt->path = advance().lexeme;
    } else {
        stmt->path = consumeIdentifier("Expected module name or file path after 'Import'");
        while (check(TokenType::dot)) {
            advance();
            stmt->path += '.';
            stmt->path += consumeIdentifier("Expected identifier after '.'");
        }
    }
    skipNewlines();
    return stmt;
}

} // namespace tolvarine
