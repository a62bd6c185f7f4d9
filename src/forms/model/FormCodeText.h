#pragma once
// A program text prepared for the form-code patterns: its UTF-16 form (what the patterns match), the
// byte offset of every UTF-16 position, a line-start index, and where comments and string literals
// stand (from the lexer), so that a pattern found inside one is not taken for a statement.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <vector>

namespace tolvarine {

class FormCodeText {
public:
    explicit FormCodeText(std::string_view utf8);

    const std::string& bytes() const { return source; }
    // The text as the patterns read it: UTF-16, with a line continuation read as blanks (see `continues`).
    const icu::UnicodeString& utf16() const { return text; }
    int32_t length() const { return text.length(); }

    std::size_t byteOffset(int32_t position) const;
    int32_t position(std::size_t byteOffset) const;
    // The UTF-8 text of [from, to).
    std::string slice(int32_t from, int32_t to) const;
    // The first `c` in [from, to), or -1.
    int32_t find(char16_t c, int32_t from, int32_t to) const;

    // 1 + the number of line feeds before `position`.
    std::int64_t lineOf(int32_t position) const;

    // When `position` lies inside a comment or a string literal, the position where that ends.
    std::optional<int32_t> maskedUntil(int32_t position) const;
    // The first comment or string literal that ends after `position` (it may begin before it), for walks
    // over a text that pass over them without a look-up at every position.
    struct MaskedRange {
        int32_t from = 0;
        int32_t to = 0;
        bool literal = false;
    };
    std::optional<MaskedRange> nextMasked(int32_t position) const;
    // Whether `range` is an interpolated text ("$\"..."), whose braces hold code.
    bool interpolated(const MaskedRange& range) const {
        return !range.literal && range.from < text.length() && text.charAt(range.from) == u'$';
    }
    // Where the first comment that starts in [from, to) starts.
    std::optional<int32_t> commentStartIn(int32_t from, int32_t to) const;
    // Where the first string literal that begins in [from, to) and runs to its line's end without a
    // closing quote begins: a text left open, which the run does not read either.
    std::optional<int32_t> unclosedLiteralIn(int32_t from, int32_t to) const;
    // The decoded contents of the string literal whose opening quote stands at `position`, and the
    // position after it.
    struct Literal {
        std::string contents;
        int32_t end = 0;
    };
    std::optional<Literal> stringLiteralAt(int32_t position) const;
    // The first "}" at or after `position`, outside comments and string literals, that a ")" follows
    // after optional white space: where an option dictionary opened before it ends.
    std::optional<int32_t> dictionaryCloserFrom(int32_t position) const;

    // A "." outside comments and strings with the word after it in ASCII lower case ("addlabel"); the
    // statement patterns are tried only at those whose word they can match.
    struct MemberSite {
        int32_t dot = 0;
        std::string word;
    };
    const std::vector<MemberSite>& memberSites() const { return sites; }
    // The member sites whose receiver (the word just before the ".") is `receiver` without regard to
    // case, as indices into `memberSites`, in text order; null when there is none.
    const std::vector<std::size_t>* sitesOn(std::string_view receiver) const;

    // The bodies of the Function, Sub and Class declarations and the blocks of the If, Select, For, While,
    // Do and Try statements, each from the start of its first line to the end of the line that closes it
    // ("End Function", "Next", "Loop", ...; to the end of the text when nothing does; an If with a
    // statement after its "Then" is a block of its own line), in order of their starts; `outer` is the
    // body that holds it, or -1. What stands in a body runs only when it is called (in a class, not at
    // all), what stands in a block only as its condition or loop has it: neither is what a window opens
    // with.
    struct Body {
        int32_t from = 0;
        int32_t to = 0;
        int outer = -1;
    };
    const std::vector<Body>& bodies() const { return bodyList; }
    // The innermost body that holds `position`, or -1 outside all of them.
    int bodyAt(int32_t position) const;
    // The bodies that meet [from, to), clipped to it and counted from `from`, in order.
    std::vector<std::pair<int32_t, int32_t>> bodiesIn(int32_t from, int32_t to) const;

    // Whether the line feed at `lineFeed` follows a "_" that continues the statement on the next line. The
    // "_" and the line break read as blanks in `utf16`, so that the patterns see the statement on one line.
    bool continues(int32_t lineFeed) const;
    // Where the statement that begins at `position` ends: the first line feed after it that ends a line to
    // the lexer (a "_" continues the statement past its line feed) with every bracket opened since closed.
    // -1 when the text ends first.
    int32_t statementEndFrom(int32_t position) const;

private:
    void findBodies();
    void joinContinuedLines(const std::vector<std::size_t>& lineEnds);

    struct Range {
        int32_t from = 0;
        int32_t to = 0;
        bool comment = false;
        std::size_t literal = 0; // index into `literals`
    };
    std::string source;
    icu::UnicodeString text;
    // The unit-to-byte map in runs: from `unit` on, each unit is one byte on from `byte`, up to the next
    // run. Empty when every unit is one byte.
    struct UnitRun {
        int32_t unit = 0;
        std::uint32_t byte = 0;
    };
    std::vector<UnitRun> unitRuns;
    std::vector<int32_t> lineFeeds;
    std::vector<int32_t> continuations; // the line feeds of continued lines, in order
    std::vector<int32_t> lineEndFeeds;  // the line feeds that end a line to the lexer, in order
    std::vector<Range> masked;          // ordered by `from`, not overlapping
    std::vector<int32_t> closers;
    std::vector<std::string> literals; // decoded string literals
    std::vector<MemberSite> sites;
    std::vector<Body> bodyList;
    std::vector<int32_t> unclosed; // starts of literals left open, in order
    std::unordered_map<std::string, std::vector<std::size_t>> sitesByReceiver; // folded receiver
};

// One match: the span of the whole match and of each capture (-1 when a capture took no part).
struct FormMatch {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<std::pair<int32_t, int32_t>> groups;

    bool has(int group) const { return group < int(groups.size()) && groups[std::size_t(group)].first >= 0; }
    int32_t groupStart(int group) const { return groups[std::size_t(group)].first; }
    int32_t groupEnd(int group) const { return groups[std::size_t(group)].second; }
};

// A compiled pattern. A pattern that does not compile finds nothing.
class FormPattern {
public:
    explicit FormPattern(std::string_view pattern, bool caseInsensitive = true);
    // A pattern that begins with "()" standing for a receiver: the word before the match. A match
    // without a word before it is none; with one, capture 1 is that word and the match starts there,
    // as if the pattern began with "\b(\w+)". The search then runs at the pattern's own first
    // character instead of at every word.
    // `members` are the words after the "." that the pattern can match, in lower case; a word that
    // begins with one of `memberPrefixes` counts as well.
    static FormPattern withReceiver(std::string_view pattern, bool caseInsensitive = true,
                                    std::vector<std::string> members = {},
                                    std::vector<std::string> memberPrefixes = {});
    // A pattern whose every match holds `key` (ASCII, in lower case, matched without case) with nothing
    // before it but the head of a statement: white space, word characters and "=". The pattern is tried
    // only from the start of that head before each occurrence of the key instead of at every position;
    // the matches are the same.
    static FormPattern withKey(std::string_view pattern, std::string key);
    FormPattern(FormPattern&&) noexcept;
    ~FormPattern();

    bool valid() const { return compiled != nullptr; }

    // Every match in [from, to) in text order, each starting after the one before; with `statements`,
    // a match that starts inside a comment or string literal is passed over and the search goes on
    // after that comment or literal.
    std::vector<FormMatch> findAll(const FormCodeText& text, int32_t from, int32_t to,
                                   bool statements = true) const;
    std::optional<FormMatch> findFirst(const FormCodeText& text, int32_t from, int32_t to,
                                       bool statements = true) const;
    // The matches of `findAll` (statements only) whose receiver is `receiver`, found through the
    // receiver's own member sites: for a pattern made `withReceiver` with its member words.
    std::vector<FormMatch> findAllOn(const FormCodeText& text, std::string_view receiver, int32_t from,
                                     int32_t to) const;
    // The matches of `findAll`, one at a time, until `visit` returns false.
    void forEach(const FormCodeText& text, int32_t from, int32_t to, const std::function<bool(FormMatch)>& visit,
                 bool statements = true) const;
    // Matches on a plain UTF-16 text (no masking).
    std::vector<FormMatch> findAll(const icu::UnicodeString& text, int32_t from, int32_t to) const;
    // Whether the whole of [from, to) is one match.
    bool matchesExactly(const icu::UnicodeString& text, int32_t from, int32_t to) const;

private:
    // `onlySites`, when given, are the member sites tried (indices into the text's, in order).
    template <class Visit>
    void search(const icu::UnicodeString& input, const FormCodeText* masks, int32_t from, int32_t to,
                Visit&& visit, const std::vector<std::size_t>* onlySites = nullptr) const;
    // Moves the matcher to the first match in [from, to) through the occurrences of the key.
    // `text`, when given, is `input` prepared.
    bool findByKey(icu::RegexMatcher& matcher, const icu::UnicodeString& input, const FormCodeText* text,
                   int32_t from, int32_t to, UErrorCode& status) const;
    std::shared_ptr<const icu::RegexPattern> compiled;
    std::string key;
    bool receiver = false;
    std::vector<std::string> members;
    std::vector<std::string> memberPrefixes;
};

// `name` with every character that means something in a pattern escaped, in the pattern's syntax.
std::string escapePattern(std::string_view name);

// A character of a word, as "\\w" takes it.
bool isWordCharacter(UChar32 c);

// ICU's case-insensitive equality of two UTF-8 texts.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The case-folded form of a UTF-8 text, for keys compared without case.
std::string foldCase(std::string_view text);

} // namespace tolvarine
