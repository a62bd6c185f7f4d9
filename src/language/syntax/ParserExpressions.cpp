// The expression grammar of the parser, lowest precedence first.
#include "language/syntax/Parser.h"

#include <charconv>
#include <limits>

namespace tolvarine {

namespace {

// A literal reads as its value only when the whole lexeme is consumed without error; otherwise it
// reads as 0. On overflow the partial result is discarded, so 9223372036854775808, one past the
// 64-bit maximum, yields 0 and raises no ParseError.
std::int64_t integerValue(std::string_view lexeme) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
    if (error != std::errc() || end != lexeme.data() + lexeme.size()) return 0;
    return value;
}

// The fixed format takes no exponent: in "1e5" from_chars would stop at the `e`, and the end check
// below would turn the literal into 0.0.
double doubleValue(std::string_view lexeme) {
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero, as strtod would have it.
        const std::string_view whole = lexeme.substr(0, lexeme.find('.'));
        // from_chars reports both directions with the same error, so the digits before the point
        // decide: 0.000...1 has only zeros there and becomes 0.0, while a 1 followed by 400 digits
        // becomes infinity. Without a point, the whole lexeme is examined.
        return whole.find_first_not_of('0') == std::string_view::npos
                   ? 0.0
                   : std::numeric_limits<double>::infinity();
    }
    if (error != std::errc() || end != lexeme.data() + lexeme.size()) return 0.0;
    return value;
}

} // namespace

// Raises the parser's shared counter, which the guard's destructor sets back even when a
// ParseError unwinds through it. Level 200 still passes; level 201 fails at the current token's
// line.
void Parser::DepthGuard::bump() {
    if (++parser.expressionDepth > kMaxExpressionDepth)
        parser.fail("Expression nested too deeply", parser.peek().line);
}

// The length belongs to this one guard, so each precedence level and each nested expression counts
// its own operators. The 10000th operator passes and the next one fails.
void Parser::ChainGuard::extend() {
    if (++length > kMaxOperatorChain) parser.fail("Expression nested too deeply", parser.peek().line);
}

// Parses an operator expression first and learns only afterwards whether it was an assignment
// target. The `=` is still there to match because parseComparison leaves it alone while
// `allowAssignment` is set; with the flag clear, it has already been consumed as a comparison.
ExprPtr Parser::parseExpression() {
    refuseMark();
    DepthGuard depth(*this);
    depth.bump();
    ExprPtr left = parseOr();
    if (!match(TokenType::equal)) return left;

    // Cleared before the right side is read, so that further `=` signs compare: `a = b = c` stores
    // the result of `b = c` in `a`. The flag is not restored here.
    allowAssignment = false;
    ExprPtr value = parseExpression();
    // The target was built as a node that reads, so its parts go into a new node that writes:
    // `a[0] = 5` becomes an index assignment with object `a`, index 0 and value 5. The pointers
    // are copied, leaving `left` intact for its line.
    switch (left->kind) {
    case Expression::Kind::identifier: {
        const auto& target = left->as<IdentifierExpr>();
        auto node = makeNode<AssignmentExpr>(left->line);
        node->name = target.name();
        node->symbol = target.symbol;
        node->value = std::move(value);
        return node;
    }
    case Expression::Kind::memberAccess: {
        const auto& target = left->as<MemberAccessExpr>();
        auto node = makeNode<MemberAssignmentExpr>(left->line);
        node->object = target.object;
        node->member = target.member();
        node->memberSymbol = target.memberSymbol;
        node->value = std::move(value);
        return node;
    }
    case Expression::Kind::indexAccess: {
        const auto& target = left->as<IndexAccessExpr>();
        auto node = makeNode<IndexAssignmentExpr>(left->line);
        node->object = target.object;
        node->index = target.index;
        node->value = std::move(value);
        return node;
    }
    // Groupings, calls and literals land here, so `(a) = 1` is refused. The value has been parsed
    // by now, so an error inside it is reported before this one.
    default:
        fail("Invalid assignment target", left->line);
    }
}

namespace {

template <class Node> std::shared_ptr<Node> joined(ExprPtr left, TokenType op, ExprPtr right) {
    auto node = std::allocate_shared<Node>(SyntaxAllocator<Node>());
    // Must be read before `left` is moved away. A chain spread over several lines thus carries the
    // line of its first operand.
    node->line = left->line;
    node->left = std::move(left);
    node->op = op;
    node->right = std::move(right);
    return node;
}

} // namespace

// A left-associative loop builds a chain that leans left: it deepens the tree without deepening the
// parser's own recursion, and the interpreter and the tree's destructor walk such chains in loops, so
// its length counts apart from the nesting (ChainGuard), against a bound of its own.
ExprPtr Parser::parseOr() {
    ChainGuard chain(*this);
    ExprPtr left = parseXor();
    // Each round wraps the tree so far as the left operand: `a Or b Or c` becomes `(a Or b) Or c`.
    while (match(TokenType::or_)) {
        chain.extend();
        left = joined<LogicalExpr>(std::move(left), TokenType::or_, parseXor());
    }
    return left;
}

ExprPtr Parser::parseXor() {
    ChainGuard chain(*this);
    ExprPtr left = parseAnd();
    while (match(TokenType::xor_)) {
        chain.extend();
        left = joined<BinaryExpr>(std::move(left), TokenType::xor_, parseAnd());
    }
    return left;
}

ExprPtr Parser::parseAnd() {
    ChainGuard chain(*this);
    ExprPtr left = parseNot();
    while (match(TokenType::and_)) {
        chain.extend();
        left = joined<LogicalExpr>(std::move(left), TokenType::and_, parseNot());
    }
    return left;
}

// Binds looser than comparison and tighter than `And`: `Not a < b` negates the whole comparison,
// while `Not a And b` negates just `a`. Repeated `Not` recurses, so each one counts as a nesting
// level, not as a chain link.
ExprPtr Parser::parseNot() {
    if (!check(TokenType::not_)) return parseComparison();
    const std::int64_t line = advance().line;
    DepthGuard depth(*this);
    depth.bump();
    auto node = makeNode<UnaryExpr>(line);
    node->op = TokenType::not_;
    node->operand = parseNot();
    return node;
}

ExprPtr Parser::parseComparison() {
    ChainGuard chain(*this);
    ExprPtr left = parseAdditive();
    // While assignment is allowed, a bare `=` ends the loop and is left for parseExpression. Other
    // comparisons chain to the left, so `a < b < c` compares the result of `a < b` with `c`.
    while (isComparison(peek().type) && !(allowAssignment && check(TokenType::equal))) {
        const TokenType op = advance().type;
        chain.extend();
        left = joined<BinaryExpr>(std::move(left), op, parseAdditive());
    }
    return left;
}

ExprPtr Parser::parseAdditive() {
    ChainGuard chain(*this);
    ExprPtr left = parseMultiplicative();
    while (check(TokenType::plus) || check(TokenType::minus)) {
        const TokenType op = advance().type;
        chain.extend();
        left = joined<BinaryExpr>(std::move(left), op, parseMultiplicative());
    }
    return left;
}

ExprPtr Parser::parseMultiplicative() {
    ChainGuard chain(*this);
    ExprPtr left = parseUnary();
    while (check(TokenType::star) || check(TokenType::slash) || check(TokenType::backslash) ||
           check(TokenType::mod)) {
        const TokenType op = advance().type;
        chain.extend();
        left = joined<BinaryExpr>(std::move(left), op, parseUnary());
    }
    return left;
}

// Minus takes a whole power as its operand, so `-2 ^ 2` is `-(2 ^ 2)`. The exponent is read by
// this same method, which makes `^` group to the right, `2 ^ 3 ^ 2` being `2 ^ (3 ^ 2)`, and
// admits `2 ^ -1`. Both paths recurse and therefore bump the depth.
ExprPtr Parser::parseUnary() {
    DepthGuard depth(*this);
    if (check(TokenType::minus)) {
        const std::int64_t line = advance().line;
        depth.bump();
        auto node = makeNode<UnaryExpr>(line);
        node->op = TokenType::minus;
        node->operand = parseUnary();
        return node;
    }
    ExprPtr base = parsePostfix();
    if (!match(TokenType::caret)) return base;
    depth.bump();
    return joined<BinaryExpr>(std::move(base), TokenType::caret, parseUnary());
}

// Drops the label of an argument such as `width: 5`; the name is not recorded, so arguments are
// matched by position alone. The colon must be seen before anything is consumed, since a name
// without one starts an ordinary expression.
void Parser::skipArgumentLabel() {
    if ((check(TokenType::identifier) || isTypeKeyword(peek().type)) && checkNext(TokenType::colon)) {
        advance();
        advance();
    }
}

// Expects the opening parenthesis to be consumed already. With `skipLineBreaks`, breaks may follow
// `(` or a comma and precede `)`, but not precede a comma. A trailing comma fails, because an
// expression must follow it.
ExprList Parser::parseArguments(bool skipLineBreaks) {
    ExprList arguments;
    if (skipLineBreaks) skipNewlines();
    if (!check(TokenType::rightParen)) {
        do {
            if (skipLineBreaks) skipNewlines();
            skipArgumentLabel();
            arguments.push_back(parseExpression());
        } while (match(TokenType::comma));
    }
    if (skipLineBreaks) skipNewlines();
    consume(TokenType::rightParen, "Expected ')' after arguments");
    return arguments;
}

// Wraps the primary once per suffix, so `a.b(c)[0]` is an index of a call of a member access. The
// bumps add up until the method returns: at top level `a.b.c` reaches depth 3, one for the
// expression and two for the links. Arguments and indexes are parsed on top of the levels counted
// so far.
ExprPtr Parser::parsePostfix() {
    DepthGuard depth(*this);
    ExprPtr expression = parsePrimary();
    while (true) {
        if (check(TokenType::leftParen) || check(TokenType::dot) || check(TokenType::leftBracket))
            depth.bump();
        if (check(TokenType::leftParen)) {
            advance();
            auto node = makeNode<CallExpr>(expression->line);
            node->arguments = parseArguments(true);
            // Moved in last, because the new node's line is taken from `expression` above.
            node->callee = std::move(expression);
            expression = std::move(node);
        } else if (check(TokenType::dot)) {
            advance();
            auto node = makeNode<MemberAccessExpr>(expression->line);
            node->memberSymbol = Symbol::intern(parseMemberName());
            node->object = std::move(expression);
            expression = std::move(node);
        } else if (match(TokenType::leftBracket)) {
            skipNewlines();
            auto node = makeNode<IndexAccessExpr>(expression->line);
            node->index = parseExpression();
            skipNewlines();
            consume(TokenType::rightBracket, "Expected ']' after index");
            node->object = std::move(expression);
            expression = std::move(node);
        } else {
            return expression;
        }
    }
}

// Keywords are accepted as well, since after a dot they can only be names: `item.Next` is a member
// access.
std::string Parser::parseMemberName() {
    const TokenType type = peek().type;
    if (type == TokenType::identifier || isKeyword(type)) return advance().lexeme;
    fail("Expected member name after '.'", peek().line);
}

ExprPtr Parser::parsePrimary() {
    const Token& token = peek();
    // Copied because `advance` may drop tokens already read while streaming, after which `token`
    // must not be used.
    const std::int64_t line = token.line;
    switch (token.type) {
    case TokenType::integerLiteral: {
        auto node = makeNode<IntegerLiteralExpr>(line);
        node->value = integerValue(advance().lexeme);
        return node;
    }
    case TokenType::doubleLiteral: {
        auto node = makeNode<DoubleLiteralExpr>(line);
        node->value = doubleValue(advance().lexeme);
        return node;
    }
    case TokenType::stringLiteral: {
        auto node = makeNode<StringLiteralExpr>(line);
        node->value = advance().lexeme;
        return node;
    }
    case TokenType::true_:
    case TokenType::false_: {
        auto node = makeNode<BooleanLiteralExpr>(line);
        node->value = advance().type == TokenType::true_;
        return node;
    }
    case TokenType::null:
        advance();
        return makeNode<NullLiteralExpr>(line);
    case TokenType::me:
    case TokenType::self:
        advance();
        return makeNode<SelfExpr>(line);
    case TokenType::super:
        advance();
        return makeNode<SuperExpr>(line);
    case TokenType::new_: {
        advance();
        auto node = makeNode<NewExpr>(line);
        node->className = consumeIdentifier("Expected class name after 'New'");
        node->classSymbol = Symbol::intern(node->className);
        // The parentheses are optional, and `New Thing` leaves the arguments empty. Taking them
        // here keeps parsePostfix from reading them as a call on the new object. Line breaks
        // inside them are not skipped, unlike in a call.
        if (match(TokenType::leftParen)) node->arguments = parseArguments(false);
        return node;
    }
    case TokenType::leftParen: {
        advance();
        // The parentheses stay in the tree as a node of their own, which is how parseExpression
        // can tell `(a)` from `a`.
        auto node = makeNode<GroupingExpr>(line);
        node->expression = parseExpression();
        consume(TokenType::rightParen, "Expected ')' after expression");
        return node;
    }
    case TokenType::leftBracket: {
        advance();
        auto node = makeNode<ArrayLiteralExpr>(line);
        skipNewlines();
        if (!check(TokenType::rightBracket)) {
            do {
                // Needed after each comma, so elements can stand on separate lines; the first time
                // round the breaks are already gone.
                skipNewlines();
                node->elements.push_back(parseExpression());
            } while (match(TokenType::comma));
        }
        skipNewlines();
        consume(TokenType::rightBracket, "Expected ']' after array literal");
        return node;
    }
    case TokenType::leftBrace: {
        advance();
        auto node = makeNode<DictionaryLiteralExpr>(line);
        skipNewlines();
        if (!check(TokenType::rightBrace)) {
            do {
                skipNewlines();
                // A key is a full expression: in `{a: 1}` it is the name `a`, not the text "a".
                // Repeated keys are all kept, in source order.
                ExprPtr key = parseExpression();
                consume(TokenType::colon, "Expected ':' after dictionary key");
                ExprPtr value = parseExpression();
                node->entries.emplace_back(std::move(key), std::move(value));
            } while (match(TokenType::comma));
        }
        skipNewlines();
        consume(TokenType::rightBrace, "Expected '}' after dictionary literal");
        return node;
    }
    case TokenType::identifier:
    case TokenType::typeString:
    case TokenType::typeInteger:
    case TokenType::typeDouble:
    case TokenType::typeBoolean:
    // Type keywords double as names here, so `String(5)` parses as a call whose callee is an
    // identifier.
    case TokenType::typeArray: {
        auto node = makeNode<IdentifierExpr>(line);
        node->symbol = Symbol::intern(advance().lexeme);
        return node;
    }
    // Nothing has been advanced on this path, so `token` is still valid. A missing operand, as in
    // `1 + )`, ends up here.
    default:
        fail("Unexpected token: '" + token.lexeme + "'", line);
    }
}

} // namespace tolvarine
