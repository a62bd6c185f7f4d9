#include "stdlib/media/MarkdownConverter.h"

#include <memory>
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

// The patterns, compiled once per process; each use makes its own matcher, so threads never share one.
struct Patterns {
    Patterns() {
        const char* const simple[] = {
            R"(\*\*\*(.+?)\*\*\*)", R"(\*\*(.+?)\*\*)", R"(__(.+?)__)", R"(\*(.+?)\*)",
            R"(\b_(.+?)_\b)",       R"(~~(.+?)~~)",     R"(`([^`]+)`)",
        };
        for (const char* p : simple) inline_.push_back(compile(p));
        image = compile(R"(!\[([^\]]*)\]\(([^)]+)\))");
        link = compile(R"(\[([^\]]+)\]\(([^)]+)\))");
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
    std::vector<std::unique_ptr<icu::RegexPattern>> inline_;
    std::unique_ptr<icu::RegexPattern> image, link, heading, ordered;
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// The replacement templates of the simple inline rules, in order with their patterns; each rule only runs
// when its marker character occurs, which keeps plain lines fast.
struct InlineRule {
    const char* replacement;
    char16_t marker;
};
const InlineRule kInlineRules[] = {
    {"<strong><em>$1</em></strong>", u'*'}, {"<strong>$1</strong>", u'*'}, {"<strong>$1</strong>", u'_'},
    {"<em>$1</em>", u'*'},                  {"<em>$1</em>", u'_'},         {"<del>$1</del>", u'~'},
    {"<code>$1</code>", u'`'},
};

icu::UnicodeString replaceAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text,
                              const icu::UnicodeString& replacement) {
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    return U_SUCCESS(status) ? result : text;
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

// Images and links: the matched text replaced piece by piece, so that targets can be checked and
// attribute values quoted.
template <class Build>
icu::UnicodeString replaceTargets(const icu::RegexPattern* pattern, const icu::UnicodeString& text, Build build) {
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result;
    int32_t last = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status), end = matcher->end(status);
        result.append(text, last, start - last);
        result.append(build(matcher->group(1, status), matcher->group(2, status)));
        last = end;
    }
    result.append(text, last, text.length() - last);
    return result;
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
    const Patterns& compiled = patterns();
    icu::UnicodeString subject = unicode(escaped);
    for (std::size_t i = 0; i < std::size(kInlineRules); ++i)
        if (subject.indexOf(kInlineRules[i].marker) >= 0)
            subject = replaceAll(compiled.inline_[i].get(), subject,
                                 icu::UnicodeString::fromUTF8(kInlineRules[i].replacement));
    if (subject.indexOf(u'[') < 0) return utf8(subject);
    subject = replaceTargets(compiled.image.get(), subject, [](const icu::UnicodeString& alt,
                                                                const icu::UnicodeString& target) {
        if (unsafeTarget(target)) return alt;
        return icu::UnicodeString(u"<img src=\"") + attribute(target) + u"\" alt=\"" + attribute(alt) + u"\">";
    });
    subject = replaceTargets(compiled.link.get(), subject, [](const icu::UnicodeString& label,
                                                               const icu::UnicodeString& target) {
        if (unsafeTarget(target)) return label;
        return icu::UnicodeString(u"<a href=\"") + attribute(target) + u"\">" + label + u"</a>";
    });
    return utf8(subject);
}

std::string markdownToHTML(std::string_view markdown) {
    Conversion conversion;
    std::size_t from = 0;
    while (true) {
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
