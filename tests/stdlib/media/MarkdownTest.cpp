// Markdown: ToPDF's US Letter page whose text reads back, the inline rules against their regular
// expressions, and texts that would make those expressions take quadratic time.
#include "MediaTestSupport.h"
#include "stdlib/media/MarkdownConverter.h"

#include <map>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <poppler-document.h>
#include <poppler-page.h>

namespace tolvarine {
namespace {

TEST(Markdown, ToPDFWritesAUSLetterPageWhoseTextReadsBack) {
    testing::MediaFolder folder;
    EXPECT_EQ(folder.run("Print Markdown.ToPDF(\"# Report\\n\\nTotal **sum** is 42 & more\", \"out.pdf\")"),
              "True\n");
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(folder.path("out.pdf").string()));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages(), 1);
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    EXPECT_NEAR(page->page_rect().width(), 612, 1);
    EXPECT_NEAR(page->page_rect().height(), 792, 1);
    const poppler::byte_array text = page->text().to_utf8();
    const std::string content(text.begin(), text.end());
    EXPECT_NE(content.find("Report"), std::string::npos) << content;
    EXPECT_NE(content.find("Total sum is 42 & more"), std::string::npos) << content;
}

} // namespace
} // namespace tolvarine

namespace tolvarine {
namespace {

// The inline rules as regular expressions replaced one after the other: what the converter's own
// linear scanners must give on every text where no match holds markup an earlier rule wrote (escaped
// input holds no "<" or ">", so those are markup); `readsMarkup` says where one did.
std::string inlineByExpressions(std::string_view text, bool& readsMarkup) {
    readsMarkup = false;
    auto unicode = [](std::string_view t) { return icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), int32_t(t.size()))); };
    icu::UnicodeString subject = unicode(escapeMarkdownText(text));
    const std::pair<const char*, const char*> simple[] = {
        {R"(\*\*\*(.+?)\*\*\*)", "<strong><em>$1</em></strong>"}, {R"(\*\*(.+?)\*\*)", "<strong>$1</strong>"},
        {R"(__(.+?)__)", "<strong>$1</strong>"},                  {R"(\*(.+?)\*)", "<em>$1</em>"},
        {R"(\b_(.+?)_\b)", "<em>$1</em>"},                        {R"(~~(.+?)~~)", "<del>$1</del>"},
        {R"(`([^`]+)`)", "<code>$1</code>"},
    };
    // Each expression is compiled once for all the texts: compiling them again for each of the test's
    // 42,000 texts took four fifths of its time.
    static std::map<std::string_view, std::unique_ptr<icu::RegexPattern>> compiled;
    auto matcher = [&](const char* pattern) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern>& slot = compiled[pattern];
        if (!slot) {
            UParseError where;
            slot.reset(icu::RegexPattern::compile(unicode(pattern), 0, where, status));
            EXPECT_TRUE(U_SUCCESS(status)) << pattern;
        }
        std::unique_ptr<icu::RegexMatcher> m(slot->matcher(subject, status));
        EXPECT_TRUE(U_SUCCESS(status)) << pattern;
        return m;
    };
    auto holdsMarkup = [](const icu::UnicodeString& match) {
        return match.indexOf(u'<') >= 0 || match.indexOf(u'>') >= 0;
    };
    for (const auto& [pattern, replacement] : simple) {
        UErrorCode status = U_ZERO_ERROR;
        auto m = matcher(pattern);
        while (m->find(status))
            readsMarkup = readsMarkup || holdsMarkup(m->group(status));
        m->reset();
        subject = m->replaceAll(unicode(replacement), status);
    }
    auto targets = [&](const char* pattern, bool image) {
        auto m = matcher(pattern);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out;
        int32_t last = 0;
        while (m->find(status)) {
            out.append(subject, last, m->start(status) - last);
            readsMarkup = readsMarkup || holdsMarkup(m->group(status));
            icu::UnicodeString label = m->group(1, status), target = m->group(2, status);
            icu::UnicodeString quotedTarget(target), quotedLabel(label);
            quotedTarget.findAndReplace(u"\"", u"&quot;");
            quotedLabel.findAndReplace(u"\"", u"&quot;");
            if (image)
                out.append(u"<img src=\"" + quotedTarget + u"\" alt=\"" + quotedLabel + u"\">");
            else
                out.append(u"<a href=\"" + quotedTarget + u"\">" + label + u"</a>");
            last = m->end(status);
        }
        out.append(subject, last, subject.length() - last);
        subject = out;
    };
    targets(R"(!\[([^\]]*)\]\(([^)]+)\))", true);
    targets(R"(\[([^\]]+)\]\(([^)]+)\))", false);
    std::string out;
    subject.toUTF8String(out);
    return out;
}

// Every tag the rules write closes inside its parent, and no attribute value holds a tag.
bool nestsProperly(std::string_view html) {
    std::vector<std::string> open;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) return false;
        const std::string_view tag = html.substr(at + 1, end - at - 1);
        if (tag.find('<') != std::string_view::npos) return false;
        const std::string name(tag.substr(0, tag.find(' ')));
        if (name == "img") continue;
        if (name.starts_with('/')) {
            if (open.empty() || open.back() != name.substr(1)) return false;
            open.pop_back();
        } else {
            open.push_back(name);
        }
    }
    return open.empty();
}

TEST(Markdown, InlineRulesGiveWhatTheirExpressionsWouldOnEveryShortText) {
    // Every text of up to four characters over the characters the rules look at, and some longer ones.
    const std::string alphabet = "*_~`[]()!a \n";
    std::vector<std::string> texts{""};
    std::size_t from = 0;
    for (int length = 1; length <= 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        from = to;
    }
    std::uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = 0; n < 14; ++n) {
            seed = seed * 1664525u + 1013904223u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        texts.push_back(text);
    }
    texts.push_back("café_x_ é_a_é **ü** [ø](ü)");
    int differ = 0, readingMarkup = 0;
    for (const std::string& text : texts) {
        bool readsMarkup = false;
        const std::string expected = inlineByExpressions(text, readsMarkup);
        const std::string got = inlineMarkdownToHTML(text);
        // Where the expressions would read markup, the converter's tags still nest and no attribute
        // holds a tag.
        readingMarkup += readsMarkup;
        if ((readsMarkup ? !nestsProperly(got) : got != expected) && ++differ <= 5)
            ADD_FAILURE() << "[" << text << "]\n  " << got << "\n  " << expected;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(readingMarkup, 100);
}

TEST(Markdown, NoTextBecomesMarkupAndTagsNest) {
    const std::pair<const char*, const char*> cases[] = {
        {"![foo [bar](/i.png)](x onerror=throw/1/;//)",
         "<img src=\"/i.png\" alt=\"foo [bar\">](x onerror=throw/1/;//)"},
        // The rules' order stands ("**" before "*"); what one rule leaves is not matched across its tags.
        {"***foo** bar*", "<strong>*foo</strong> bar*"},
        {"*foo **bar***", "<em>foo <strong>bar</strong></em>"},
        {"![*a* [b](c)](d.png)", "<img src=\"c\" alt=\"a [b\">](d.png)"},
        {"[*a*](b) `*x*` [c](d*e*f)",
         "<a href=\"b\"><em>a</em></a> <code><em>x</em></code> [c](d<em>e</em>f)"},
        {"*a [b* c](d)", "<em>a [b</em> c](d)"},
        {"**a `b** c`", "<strong>a `b</strong> c`"},
        {"[x](\"onclick=\"y) ![\"](z)",
         "<a href=\"&quot;onclick=&quot;y\">x</a> <img src=\"z\" alt=\"&quot;\">"},
    };
    for (const auto& [text, html] : cases) {
        EXPECT_EQ(inlineMarkdownToHTML(text), html) << text;
        EXPECT_TRUE(nestsProperly(inlineMarkdownToHTML(text))) << text;
    }
}

TEST(Markdown, HostileTextsConvertInLinearTimeAndTheStopFlagEndsALongConversion) {
    for (const char* unit : {"[a](", "![a](", "_a ", "[", "a_"}) {
        std::string text;
        while (text.size() < 1000000)
            text += unit;
        const std::string html = markdownToHTML(text);
        // Nothing in them closes: the paragraph holds the text as it was, less the blanks at its end.
        while (text.back() == ' ')
            text.pop_back();
        EXPECT_EQ(html, "<p>" + escapeMarkdownText(text) + "</p>\n") << unit;
    }
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "line *" + std::to_string(i) + "*\n";
    int asked = 0;
    EXPECT_EQ(markdownToHTML(lines, [&] { return ++asked > 2; }), "");
    EXPECT_GE(asked, 3);
    EXPECT_NE(markdownToHTML(lines, [] { return false; }), "");
}

} // namespace
} // namespace tolvarine
