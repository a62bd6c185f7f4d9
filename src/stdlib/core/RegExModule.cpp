// RegEx: test, find, replace and split text with ICU regular expressions. Nothing here prints: a pattern
// ICU rejects gives a neutral result and a search ICU cannot finish is a run-time error. Each thread keeps
// the patterns it compiled last, each with a matcher, so a pattern used in a loop is compiled once.
#include "stdlib/core/ModuleSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {

icu::UnicodeString unicode(const std::string& text) {
    return icu::UnicodeString::fromUTF8(text);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU calls this now and then during a long match or search; answering false abandons it, so that a
// pattern that backtracks for hours still ends with the run's stop.
UBool keepMatching(const void* context, int32_t) {
    return !static_cast<const Interpreter*>(context)->stopRequested();
}
UBool keepSearching(const void* context, int64_t) {
    return !static_cast<const Interpreter*>(context)->stopRequested();
}

// A pattern compiled with no options (case-sensitive, no multi-line mode, "." not matching line ends)
// and a matcher of it; both null when ICU rejects the pattern (which is kept too, so a bad pattern in a
// loop is not compiled again either).
struct CompiledPattern {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool inUse = false; // a matcher serves one search at a time
};

// The patterns this thread compiled last, by their text. Far more than a program uses in a loop; when it
// is full the ones not in use are let go.
class KeptPatterns {
public:
    CompiledPattern& get(const std::string& text) {
        auto found = kept_.find(text);
        if (found != kept_.end()) return *found->second;
        if (kept_.size() >= kKept)
            std::erase_if(kept_, [](const auto& entry) { return !entry.second->inUse; });
        auto made = std::make_unique<CompiledPattern>();
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        made->pattern.reset(icu::RegexPattern::compile(unicode(text), 0, where, status));
        if (U_SUCCESS(status) && made->pattern) made->matcher.reset(made->pattern->matcher(status));
        if (U_FAILURE(status) || !made->matcher) {
            made->pattern.reset();
            made->matcher.reset();
        }
        return *kept_.emplace(text, std::move(made)).first->second;
    }

private:
    static constexpr std::size_t kKept = 256;
    std::unordered_map<std::string, std::unique_ptr<CompiledPattern>> kept_;
};

KeptPatterns& keptPatterns() {
    thread_local KeptPatterns kept;
    return kept;
}

// One search of a text with a pattern: the kept matcher set to the text, or one of its own while the kept
// one is busy. `valid` is false when ICU rejects the pattern.
class Search {
public:
    Search(const std::string& text, const std::string& pattern, const Interpreter& interpreter)
        : subject(unicode(text)), run(interpreter) {
        CompiledPattern& compiled = keptPatterns().get(pattern);
        if (!compiled.matcher) return;
        UErrorCode status = U_ZERO_ERROR;
        if (compiled.inUse) {
            own.reset(compiled.pattern->matcher(status));
            if (U_FAILURE(status) || !own) return;
            matcher = own.get();
        } else {
            kept = &compiled;
            kept->inUse = true;
            matcher = compiled.matcher.get();
        }
        matcher->reset(subject);
        matcher->setMatchCallback(keepMatching, &run, status);
        matcher->setFindProgressCallback(keepSearching, &run, status);
        valid = U_SUCCESS(status);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    // The kept matcher lets go of the text (it holds a reference to it) and of this run.
    ~Search() {
        if (!kept) return;
        static const icu::UnicodeString kNothing;
        UErrorCode status = U_ZERO_ERROR;
        matcher->reset(kNothing);
        matcher->setMatchCallback(nullptr, nullptr, status);
        matcher->setFindProgressCallback(nullptr, nullptr, status);
        kept->inUse = false;
    }

    bool isValid() const { return valid; }
    // The next match in text order; false at the end. A stopped run ends the whole call.
    bool next() {
        UErrorCode status = U_ZERO_ERROR;
        bool found = matcher->find(status);
        if (status == U_REGEX_STOPPED_BY_CALLER || run.stopRequested())
            throw TolvarineError::debugStopSignal();
        // A search the engine gave up on (its backtracking stack full) has no answer: never report it as
        // "no match".
        if (status == U_REGEX_STACK_OVERFLOW || status == U_REGEX_TIME_OUT)
            throw TolvarineError::runtimeError("Pattern too complex for this text", 0);
        return found && U_SUCCESS(status);
    }
    std::int32_t groupCount() const { return matcher->groupCount(); }
    // Start and end (UTF-16) of a group of the current match; none when it took no part.
    std::optional<std::pair<std::int32_t, std::int32_t>> range(std::int32_t group) const {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t start = matcher->start(group, status);
        std::int32_t end = matcher->end(group, status);
        if (U_FAILURE(status) || start < 0 || end < start) return std::nullopt;
        return std::make_pair(start, end);
    }
    icu::UnicodeString piece(std::int32_t start, std::int32_t end) const {
        return icu::UnicodeString(subject, start, end - start);
    }
    const icu::UnicodeString& text() const { return subject; }

private:
    icu::UnicodeString subject;
    const Interpreter& run;
    CompiledPattern* kept = nullptr;
    std::unique_ptr<icu::RegexMatcher> own;
    icu::RegexMatcher* matcher = nullptr;
    bool valid = false;
};

TolvarineValue isMatch(Arguments args, Interpreter& interpreter) {
    Search search(textArgument(args, 0), textArgument(args, 1), interpreter);
    return TolvarineValue::makeBoolean(search.isValid() && search.next());
}

TolvarineValue match(Arguments args, Interpreter& interpreter) {
    Search search(textArgument(args, 0), textArgument(args, 1), interpreter);
    std::vector<TolvarineValue> matches;
    if (!search.isValid()) return TolvarineValue::makeArray();
    const std::int32_t groups = search.groupCount();
    while (search.next()) {
        auto whole = search.range(0);
        if (!whole) continue;
        TolvarineValue text = TolvarineValue::makeText(utf8(search.piece(whole->first, whole->second)));
        if (groups == 0) {
            matches.push_back(std::move(text));
            continue;
        }
        std::vector<TolvarineValue> parts{std::move(text)};
        for (std::int32_t g = 1; g <= groups; ++g) {
            auto r = search.range(g);
            parts.push_back(r ? TolvarineValue::makeText(utf8(search.piece(r->first, r->second)))
                              : TolvarineValue());
        }
        matches.push_back(TolvarineValue::makeArray(std::move(parts)));
    }
    return TolvarineValue::makeArray(std::move(matches));
}

// The template of one match: $ and digits name a group (as many digits as still name an existing group,
// at least one), a backslash makes the next character literal; a $ before anything else is itself.
void appendExpansion(icu::UnicodeString& out, const icu::UnicodeString& pattern, const Search& search) {
    const std::int32_t length = pattern.length();
    const std::int32_t groups = search.groupCount();
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = pattern.char32At(i);
        std::int32_t width = U16_LENGTH(c);
        if (c == u'\\' && i + width < length) {
            UChar32 literal = pattern.char32At(i + width);
            out.append(literal);
            i += width + U16_LENGTH(literal);
            continue;
        }
        if (c == u'$' && i + 1 < length && pattern.charAt(i + 1) >= u'0' && pattern.charAt(i + 1) <= u'9') {
            std::int32_t j = i + 1;
            std::int32_t group = pattern.charAt(j++) - u'0';
            while (j < length && pattern.charAt(j) >= u'0' && pattern.charAt(j) <= u'9') {
                std::int32_t longer = group * 10 + (pattern.charAt(j) - u'0');
                if (longer > groups) break;
                group = longer;
                ++j;
            }
            if (group <= groups)
                if (auto r = search.range(group)) out.append(search.text(), r->first, r->second - r->first);
            i = j;
            continue;
        }
        out.append(c);
        i += width;
    }
}

TolvarineValue replace(Arguments args, Interpreter& interpreter) {
    std::string text = textArgument(args, 0);
    Search search(text, textArgument(args, 1), interpreter);
    if (!search.isValid()) return TolvarineValue::makeText(std::move(text));
    const icu::UnicodeString pattern = unicode(textArgument(args, 2));
    icu::UnicodeString out;
    std::int32_t cursor = 0;
    while (search.next()) {
        auto whole = search.range(0);
        if (!whole) continue;
        out.append(search.text(), cursor, whole->first - cursor);
        appendExpansion(out, pattern, search);
        cursor = whole->second;
    }
    out.append(search.text(), cursor, search.text().length() - cursor);
    return TolvarineValue::makeText(utf8(out));
}

TolvarineValue split(Arguments args, Interpreter& interpreter) {
    std::string text = textArgument(args, 0);
    Search search(text, textArgument(args, 1), interpreter);
    std::vector<TolvarineValue> pieces;
    if (!search.isValid()) {
        pieces.push_back(TolvarineValue::makeText(std::move(text)));
        return TolvarineValue::makeArray(std::move(pieces));
    }
    std::int32_t cursor = 0;
    while (search.next()) {
        auto whole = search.range(0);
        if (!whole) continue;
        pieces.push_back(TolvarineValue::makeText(utf8(search.piece(cursor, whole->first))));
        cursor = whole->second;
    }
    pieces.push_back(TolvarineValue::makeText(utf8(search.piece(cursor, search.text().length()))));
    return TolvarineValue::makeArray(std::move(pieces));
}

TolvarineValue escape(Arguments args, Interpreter&) {
    // The characters that carry a meaning in a pattern outside a character class.
    static constexpr std::string_view kSpecial = "*?+[(){}^$|\\./";
    std::string text = textArgument(args, 0);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return TolvarineValue::makeText(std::move(out));
}

const ModuleFunction kRegExFunctions[] = {
    {"IsMatch", 2, isMatch}, // RegEx.IsMatch(text, pattern): True when the pattern matches somewhere
    {"Match", 2, match},     // RegEx.Match(text, pattern): the matches (with their groups, when it has any)
    {"Replace", 3, replace}, // RegEx.Replace(text, pattern, template): $0..$n and \x in the template
    {"Split", 2, split},     // RegEx.Split(text, pattern): the pieces between matches, empty ones kept
    {"Escape", 1, escape},   // RegEx.Escape(text): a pattern matching the text literally
};

} // namespace

void registerRegExModule(Interpreter& interpreter) {
    bindModule(interpreter, "RegEx", makeModuleObject("RegEx", kRegExFunctions));
}

} // namespace tolvarine
