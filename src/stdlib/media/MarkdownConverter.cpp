#include "stdlib/media/MarkdownConverter.h"

#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The line patterns, compiled once per process; each use makes its own matcher, so threads never share one.
struct Patterns {
    Patterns() {
        heading = compile(R"(^(#{1,6})\s+(.+))");
        ordered = compile(R"(^(\d+)\.\s+(.+))");
    }
    static std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }
    std::unique_ptr<icu::RegexPattern> heading, ordered;
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// ---- Inline rules --------------------------------------------------------------------------------------
// Each rule is a delimited span, matched leftmost first and without overlap as a regular expression's
// replace-all would match it ("**(.+?)**": the shortest text between two markers, on one line), but found
// through tables of where each marker next occurs, so that every rule takes time linear in the text
// whatever it holds (an unclosed "[a](" repeated a hundred thousand times included).
//
// The rules rewrite one text, and what a rule wrote is markup, never text again: a later rule finds its
// markers only in the input's own text (never inside a tag or an attribute an earlier rule wrote), and a
// span's two ends lie inside the same elements, so that every tag written closes inside its parent.

// Where each position's next occurrence of something is, at or after it; `npos` past the last.
constexpr int32_t kNone = INT32_MAX;

template <class At>
std::vector<int32_t> nextWhere(int32_t length, At at) {
    std::vector<int32_t> next(std::size_t(length) + 1, kNone);
    for (int32_t i = length - 1; i >= 0; --i)
        next[std::size_t(i)] = at(i) ? i : next[std::size_t(i) + 1];
    return next;
}

int32_t lookup(const std::vector<int32_t>& next, int32_t at) {
    return at < int32_t(next.size()) ? next[std::size_t(at)] : kNone;
}

// A block's text as the rules rewrite it: each UTF-16 unit is the input's text or markup, and the first
// unit of a tag that opens or closes an element says so.
struct Marked {
    enum Kind : std::int8_t { text, markup, opens, closes };
    icu::UnicodeString units;
    std::vector<Kind> kinds;

    int32_t length() const { return units.length(); }
    bool isText(int32_t at) const { return kinds[std::size_t(at)] == text; }
    void append(const Marked& from, int32_t start, int32_t count) {
        units.append(from.units, start, count);
        kinds.insert(kinds.end(), from.kinds.begin() + start, from.kinds.begin() + start + count);
    }
    void appendMarkup(const icu::UnicodeString& tag, Kind first) {
        if (tag.isEmpty()) return;
        units.append(tag);
        kinds.push_back(first);
        kinds.insert(kinds.end(), std::size_t(tag.length() - 1), markup);
    }
    // The text units of a range, without the markup between them (an image's alt text).
    icu::UnicodeString textOf(int32_t start, int32_t end) const {
        icu::UnicodeString out;
        for (int32_t i = start; i < end; ++i)
            if (isText(i)) out += units[i];
        return out;
    }
    // How many elements are open before each position.
    std::vector<int32_t> depths() const {
        std::vector<int32_t> depth(std::size_t(length()) + 1, 0);
        for (int32_t i = 0; i < length(); ++i)
            depth[std::size_t(i) + 1] =
                depth[std::size_t(i)] + (kinds[std::size_t(i)] == opens) - (kinds[std::size_t(i)] == closes);
        return depth;
    }
};

// For each position, the next position at or after it where `at` holds inside the same elements: at the
// same depth, with no element closing between them. One pass from the end: a position at a lower depth
// cuts off what lies deeper beyond it.
template <class At>
std::vector<int32_t> nextInSameElement(const std::vector<int32_t>& depth, int32_t length, At at) {
    std::vector<int32_t> next(std::size_t(length) + 1, kNone);
    std::vector<int32_t> nearest;
    for (int32_t i = length - 1; i >= 0; --i) {
        const std::size_t d = std::size_t(depth[std::size_t(i)]);
        if (nearest.size() > d + 1) nearest.resize(d + 1);
        if (nearest.size() < d + 1) nearest.resize(d + 1, kNone);
        if (at(i)) nearest[d] = i;
        next[std::size_t(i)] = nearest[d];
    }
    return next;
}

bool isLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A word character as "\b" sees it: letters, digits, marks and connector punctuation ("_").
bool isWordCharacter(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    const int8_t type = u_charType(c);
    return u_isalnum(c) || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_CONNECTOR_PUNCTUATION;
}

// The marker in the input's text at `at`.
bool markerAt(const Marked& text, int32_t at, std::u16string_view marker) {
    if (at + int32_t(marker.size()) > text.length()) return false;
    for (std::size_t k = 0; k < marker.size(); ++k)
        if (text.units[at + int32_t(k)] != marker[k] || !text.isText(at + int32_t(k))) return false;
    return true;
}

// The closing marker for an opening one whose inner text starts at `inner`: the first in the same
// element after at least one unit of inner text.
int32_t closingAfter(const std::vector<int32_t>& next, int32_t inner) {
    const int32_t end = lookup(next, inner);
    return end == inner ? lookup(next, inner + 1) : end;
}

// "marker(.+?)marker" replaced by open + text + close; with `wordEdges`, the opening marker must follow
// no word character and the closing one be followed by none (as "\b_(.+?)_\b").
Marked replaceDelimited(const Marked& text, std::u16string_view marker, bool wordEdges,
                        std::u16string_view open, std::u16string_view close) {
    const int32_t length = text.length(), width = int32_t(marker.size());
    const std::vector<int32_t> depth = text.depths();
    const std::vector<int32_t> nextClose = nextInSameElement(depth, length, [&](int32_t i) {
        return markerAt(text, i, marker) &&
               (!wordEdges || i + width >= length || !isWordCharacter(text.units[i + width]));
    });
    const std::vector<int32_t> nextLineEnd =
        nextWhere(length, [&](int32_t i) { return isLineEnd(text.units[i]); });
    Marked out;
    int32_t copied = 0;
    for (int32_t i = 0; i < length;) {
        const bool opens =
            markerAt(text, i, marker) && (!wordEdges || i == 0 || !isWordCharacter(text.units[i - 1]));
        const int32_t inner = i + width;
        const int32_t end = opens ? closingAfter(nextClose, inner) : kNone;
        if (end == kNone || lookup(nextLineEnd, inner) < end) {
            ++i;
            continue;
        }
        out.append(text, copied, i - copied);
        out.appendMarkup(icu::UnicodeString(open.data(), int32_t(open.size())), Marked::opens);
        out.append(text, inner, end - inner);
        out.appendMarkup(icu::UnicodeString(close.data(), int32_t(close.size())), Marked::closes);
        i = copied = end + width;
    }
    out.append(text, copied, length - copied);
    return out;
}

// "`code`": any text but a backtick, line ends included.
Marked replaceCode(const Marked& text) {
    const int32_t length = text.length();
    const std::vector<int32_t> nextTick =
        nextInSameElement(text.depths(), length, [&](int32_t i) { return markerAt(text, i, u"`"); });
    Marked out;
    int32_t copied = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t end = markerAt(text, i, u"`") ? lookup(nextTick, i + 1) : kNone;
        if (end == kNone || end == i + 1) {
            ++i;
            continue;
        }
        out.append(text, copied, i - copied);
        out.appendMarkup(u"<code>", Marked::opens);
        out.append(text, i + 1, end - i - 1);
        out.appendMarkup(u"</code>", Marked::closes);
        i = copied = end + 1;
    }
    out.append(text, copied, length - copied);
    return out;
}

// "[label](target)" and, with `image`, "![alt](target)": label and target each without their closing
// bracket, the label of a link and every target not empty; the label lies inside one element and the
// target is the input's own text. `build(out, text, labelStart, labelEnd, target)` writes the replacement.
template <class Build>
Marked replaceTargets(const Marked& text, bool image, Build build) {
    const int32_t length = text.length();
    const std::vector<int32_t> depth = text.depths();
    const auto isBracket = [&](int32_t i) { return markerAt(text, i, u"]"); };
    const std::vector<int32_t> nextBracket = nextWhere(length, isBracket);
    const std::vector<int32_t> nextBracketInElement = nextInSameElement(depth, length, isBracket);
    const std::vector<int32_t> nextParen =
        nextWhere(length, [&](int32_t i) { return markerAt(text, i, u")"); });
    const std::vector<int32_t> nextMarkup = nextWhere(length, [&](int32_t i) { return !text.isText(i); });
    Marked out;
    int32_t copied = 0;
    const int32_t lead = image ? 2 : 1;
    for (int32_t i = 0; i < length;) {
        const bool opens = image ? markerAt(text, i, u"![") : markerAt(text, i, u"[");
        const int32_t labelStart = i + lead;
        // The label holds no "]" (as "[^\]]"), and the first one closes it in the element it opened in.
        const int32_t bracket = opens ? lookup(nextBracket, labelStart) : kNone;
        const bool labelOk = bracket != kNone && lookup(nextBracketInElement, labelStart) == bracket &&
                             (image || bracket > labelStart) && bracket + 1 < length &&
                             markerAt(text, bracket + 1, u"(");
        const int32_t paren = labelOk ? lookup(nextParen, bracket + 2) : kNone;
        if (paren == kNone || paren == bracket + 2 || lookup(nextMarkup, bracket + 2) < paren) {
            ++i;
            continue;
        }
        out.append(text, copied, i - copied);
        build(out, text, labelStart, bracket,
              icu::UnicodeString(text.units, bracket + 2, paren - bracket - 2));
        i = copied = paren + 1;
    }
    out.append(text, copied, length - copied);
    return out;
}

// A target that would run script or reach into the reader's machine when the page is opened.
bool unsafeTarget(const icu::UnicodeString& target) {
    icu::UnicodeString scheme;
    for (int32_t i = 0; i < target.length(); ++i) {
        const char16_t c = target[i];
        if (c == u':') break;
        // Browsers ignore blanks and control characters inside a scheme ("java\tscript:").
        if (c <= 0x20) continue;
        scheme += c;
    }
    scheme.toLower();
    if (target.indexOf(u':') < 0) return false;
    return scheme == u"javascript" || scheme == u"vbscript" || scheme == u"file" || scheme == u"data";
}

icu::UnicodeString attribute(const icu::UnicodeString& text) {
    icu::UnicodeString quoted(text);
    quoted.findAndReplace(u"\"", u"&quot;");
    return quoted;
}

bool isBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The text without blanks (Unicode space separators and tabs) at either end.
std::string_view trimBlanks(std::string_view text) {
    std::int32_t start = 0, end = std::int32_t(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (start < end) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!isBlank(c)) break;
        start = next;
    }
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!isBlank(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Group texts of a whole-line pattern match at the start of `text`, or nothing.
bool matchGroups(const icu::RegexPattern* pattern, std::string_view text, std::string& one, std::string& two) {
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return false;
    one = utf8(matcher->group(1, status));
    two = utf8(matcher->group(2, status));
    return U_SUCCESS(status);
}

struct Conversion {
    std::string html;
    bool inCodeBlock = false;
    std::string codeText;
    bool inTable = false;
    std::vector<std::vector<std::string>> tableRows;
    bool inList = false;
    std::string listTag;

    void closeList() {
        if (!inList) return;
        html += "</" + listTag + ">\n";
        inList = false;
        listTag.clear();
    }
    void flushTable() {
        if (!inTable) return;
        html += "<table>\n";
        for (std::size_t row = 0; row < tableRows.size(); ++row) {
            html += "<tr>";
            const char* cell = row == 0 ? "th" : "td";
            for (const std::string& text : tableRows[row])
                html += std::string("<") + cell + ">" + inlineMarkdownToHTML(text) + "</" + cell + ">";
            html += "</tr>\n";
        }
        html += "</table>\n";
        tableRows.clear();
        inTable = false;
    }
    void flushCode() { html += "<pre><code>" + escapeMarkdownText(codeText) + "</code></pre>\n"; }
    void listItem(const char* tag, std::string_view text) {
        if (inList && listTag != tag) closeList();
        if (!inList) html += std::string("<") + tag + ">\n";
        inList = true;
        listTag = tag;
        html += "<li>" + inlineMarkdownToHTML(text) + "</li>\n";
    }

    void line(std::string_view raw) {
        if (startsWith(raw, "```")) {
            if (!inCodeBlock) {
                closeList();
                flushTable();
                inCodeBlock = true;
                codeText.clear();
            } else {
                flushCode();
                codeText.clear();
                inCodeBlock = false;
            }
            return;
        }
        if (inCodeBlock) {
            if (!codeText.empty()) codeText += '\n';
            codeText += raw;
            return;
        }
        const std::string_view t = trimBlanks(raw);
        if (t.find('|') != std::string_view::npos && startsWith(t, "|")) {
            closeList();
            std::vector<std::string> cells;
            std::size_t from = 0;
            while (from <= t.size()) {
                std::size_t bar = t.find('|', from);
                if (bar == std::string_view::npos) bar = t.size();
                const std::string_view piece = t.substr(from, bar - from);
                if (!piece.empty()) cells.emplace_back(trimBlanks(piece));
                from = bar + 1;
            }
            bool separator = true;
            for (const std::string& cell : cells) separator = separator && isTableSeparatorCell(cell);
            if (!separator) {
                inTable = true;
                tableRows.push_back(std::move(cells));
            }
            return;
        }
        flushTable();
        std::string one, two;
        if (t.empty()) {
            closeList();
            html += "<br>\n";
        } else if (t == "---" || t == "***" || t == "___") {
            closeList();
            html += "<hr>\n";
        } else if (startsWith(t, "#") && matchGroups(patterns().heading.get(), t, one, two)) {
            closeList();
            const std::string level = std::to_string(one.size());
            html += "<h" + level + ">" + inlineMarkdownToHTML(two) + "</h" + level + ">\n";
        } else if (startsWith(t, "> ")) {
            closeList();
            html += "<blockquote>" + inlineMarkdownToHTML(t.substr(2)) + "</blockquote>\n";
        } else if (startsWith(t, "- ") || startsWith(t, "* ")) {
            listItem("ul", t.substr(2));
        } else if (matchGroups(patterns().ordered.get(), t, one, two)) {
            listItem("ol", two);
        } else {
            closeList();
            html += "<p>" + inlineMarkdownToHTML(t) + "</p>\n";
        }
    }
};

} // namespace

std::string escapeMarkdownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool isTableSeparatorCell(std::string_view cell) {
    for (char c : cell)
        if (c != '-' && c != ':') return false;
    return true;
}

std::string inlineMarkdownToHTML(std::string_view text) {
    const std::string escaped = escapeMarkdownText(text);
    if (escaped.find_first_of("*_~`[") == std::string::npos) return escaped;
    struct Rule {
        std::u16string_view marker;
        bool wordEdges;
        std::u16string_view open, close;
    };
    static constexpr Rule kRules[] = {
        {u"***", false, u"<strong><em>", u"</em></strong>"},
        {u"**", false, u"<strong>", u"</strong>"},
        {u"__", false, u"<strong>", u"</strong>"},
        {u"*", false, u"<em>", u"</em>"},
        {u"_", true, u"<em>", u"</em>"},
        {u"~~", false, u"<del>", u"</del>"},
    };
    Marked subject;
    subject.units = unicode(escaped);
    subject.kinds.assign(std::size_t(subject.length()), Marked::text);
    for (const Rule& rule : kRules)
        if (subject.units.indexOf(rule.marker[0]) >= 0)
            subject = replaceDelimited(subject, rule.marker, rule.wordEdges, rule.open, rule.close);
    if (subject.units.indexOf(u'`') >= 0) subject = replaceCode(subject);
    if (subject.units.indexOf(u'[') < 0) return utf8(subject.units);
    // An image's alt text is an attribute: the text of its description, without the markup in it.
    subject = replaceTargets(subject, true, [](Marked& out, const Marked& text, int32_t start, int32_t end,
                                               const icu::UnicodeString& target) {
        if (unsafeTarget(target)) return out.append(text, start, end - start);
        out.appendMarkup(icu::UnicodeString(u"<img src=\"") + attribute(target) + u"\" alt=\"" +
                             attribute(text.textOf(start, end)) + u"\">",
                         Marked::markup);
    });
    subject = replaceTargets(subject, false, [](Marked& out, const Marked& text, int32_t start, int32_t end,
                                                const icu::UnicodeString& target) {
        if (unsafeTarget(target)) return out.append(text, start, end - start);
        out.appendMarkup(icu::UnicodeString(u"<a href=\"") + attribute(target) + u"\">", Marked::opens);
        out.append(text, start, end - start);
        out.appendMarkup(u"</a>", Marked::closes);
    });
    return utf8(subject.units);
}

std::string markdownToHTML(std::string_view markdown, const std::function<bool()>& stopped) {
    Conversion conversion;
    std::size_t from = 0;
    for (std::size_t lines = 0;; ++lines) {
        if (stopped && lines % 256 == 0 && stopped()) return {};
        const std::size_t end = markdown.find('\n', from);
        std::string_view line = markdown.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        // A carriage return of a Windows line end is not part of the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        conversion.line(line);
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    if (conversion.inCodeBlock) conversion.flushCode();
    conversion.closeList();
    conversion.flushTable();
    return std::move(conversion.html);
}

} // namespace tolvarine
