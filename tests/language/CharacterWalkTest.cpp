// The character walker's own break rules against ICU's break iterator over the whole text, and against
// Unicode's own cases where the system has them (GraphemeBreakTest.txt of the unicode-data package).

#include "language/values/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unicode/utf8.h>
#include <vector>

using namespace tolvarine;

namespace {

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The character ends ICU's break iterator finds over the whole text.
std::vector<std::size_t> endsByIcu(const std::string& text) {
    std::vector<std::size_t> ends;
    forEachCharacter(text, [&](std::size_t, std::size_t end) { ends.push_back(end); });
    return ends;
}

// The ends the walker finds stepping from the start.
std::vector<std::size_t> endsByWalker(const std::string& text) {
    std::vector<std::size_t> ends;
    CharacterWalker walk(text);
    for (std::size_t at = 0; at < text.size();) {
        at = walk.next(at);
        ends.push_back(at);
    }
    return ends;
}

// The starts of the text's code points (a malformed sequence is one).
std::vector<std::size_t> codePointStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::int32_t at = 0; at < std::int32_t(text.size());) {
        starts.push_back(std::size_t(at));
        UChar32 c;
        U8_NEXT(bytes, at, std::int32_t(text.size()), c);
    }
    return starts;
}

// From every code point, and fresh each time (nothing known of what lies before), the first boundary
// after it is the first end ICU found after it.
void expectStepsFromEveryCodePoint(const std::string& text, const std::vector<std::size_t>& ends,
                                   const std::string& label) {
    for (std::size_t from : codePointStarts(text)) {
        CharacterWalker walk(text);
        const std::size_t expected = *std::upper_bound(ends.begin(), ends.end(), from);
        ASSERT_EQ(walk.next(from), expected) << label << " from byte " << from;
    }
}

} // namespace

TEST(CharacterWalkTest, UnicodesOwnCasesSegmentAsIcuDoes) {
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    if (!file) GTEST_SKIP() << "GraphemeBreakTest.txt is not installed (Debian: unicode-data)";
    std::string line;
    int cases = 0, icuDiffers = 0;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string field, text;
        std::vector<std::size_t> expected;
        while (fields >> field) {
            if (field == "\xC3\xB7") { // ÷: a boundary here
                if (!text.empty()) expected.push_back(text.size());
            } else if (field != "\xC3\x97") { // ×: none
                text += utf8Of(char32_t(std::stoul(field, nullptr, 16)));
            }
        }
        if (text.empty()) continue;
        ++cases;
        const std::vector<std::size_t> icu = endsByIcu(text);
        // ICU's rules are the ones characters follow; where they differ from Unicode's table (ICU joins
        // Indic conjuncts), the walker follows ICU.
        if (icu != expected) ++icuDiffers;
        ASSERT_EQ(endsByWalker(text), icu) << line;
        expectStepsFromEveryCodePoint(text, icu, line);
    }
    EXPECT_GT(cases, 600);
    EXPECT_LT(icuDiffers, cases / 20);
}

TEST(CharacterWalkTest, GeneratedMixedScriptTextsSegmentAsIcuDoes) {
    // Code points of every class the rules name, in the scripts a classroom meets: letters with
    // combining marks, Greek, Cyrillic, CJK, Hangul syllables and jamo, Devanagari and Bengali consonants
    // with viramas, nuktas and vowel signs, the consonants and viramas of Gujarati, Telugu, Malayalam,
    // Oriya, Tamil, Sinhala and Myanmar (which ICU's conjuncts join or not), Arabic with its marks and a
    // prepended number sign, Thai, emoji with joiners, skin tones and presentation selectors, regional
    // indicators, line ends and controls, Latin-1 and Hebrew letters beside marks (which the boundary test
    // reads from their bytes alone), the copyright sign after a joiner, and bytes that are no UTF-8.
    const std::vector<std::string> pool = [] {
        std::vector<std::string> p;
        for (char32_t c :
             {U'a',      U'Z',          U' ',      U'.',          U'\u00E9',     U'\u0301',     U'\u0308',
              U'\u0327', U'\u03B1',     U'\u03AE', U'\u0416',     U'\u044F',     U'\u6771',     U'\u4EAC',
              U'\uD55C', U'\uAE00',     U'\u1100', U'\u1161',     U'\u11A8',     U'\u0915',     U'\u094D',
              U'\u0937', U'\u093F',     U'\u0902', U'\u093C',     U'\u0951',     U'\u0903',     U'\u0A95',
              U'\u0ACD', U'\u0C15',     U'\u0C4D', U'\u0D15',     U'\u0D4D',     U'\u0B15',     U'\u0B4D',
              U'\u0B95', U'\u0BCD',     U'\u0D95', U'\u0DCA',     U'\u1000',     U'\u1039',     U'\u0995',
              U'\u09CD', U'\u09B7',     U'\u0627', U'\u0644',     U'\u064E',     U'\u0651',     U'\u0600',
              U'\u0E01', U'\u0E33',     U'\u0E40', U'\U0001F468', U'\U0001F469', U'\U0001F467', U'\u200D',
              U'\u200C', U'\U0001F3FD', U'\uFE0F', U'\u2764',     U'\U0001F1E9', U'\U0001F1EA', U'\U0001F1EB',
              U'\r',     U'\n',         U'\t',     U'\u0085',     U'\U000E0061', U'\u00A9',     U'\u00DF',
              U'\u02BC', U'\u05D0',     U'\u05FF'})
            p.push_back(utf8Of(c));
        p.push_back("\xC3");     // a lead byte alone
        p.push_back("\x80");     // a continuation byte alone
        p.push_back("\xE0\xA4"); // a sequence cut short
        return p;
    }();
    std::mt19937 random(102);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = 1 + int(random() % 40);
        // Runs of one piece now and then: long joiner chains, flag runs, stacks of marks.
        for (int k = 0; k < length; ++k) {
            const std::string& piece = pool[random() % pool.size()];
            const int repeat = random() % 8 == 0 ? 1 + int(random() % 12) : 1;
            for (int r = 0; r < repeat; ++r)
                text += piece;
        }
        const std::vector<std::size_t> icu = endsByIcu(text);
        ASSERT_EQ(endsByWalker(text), icu) << "round " << round;
        expectStepsFromEveryCodePoint(text, icu, "round " + std::to_string(round));
        ASSERT_EQ(characterCount(text), std::int64_t(icu.size())) << "round " << round;
        EXPECT_EQ(lastCharacterStart(text), icu.size() > 1 ? icu[icu.size() - 2] : 0) << "round " << round;
        // Whether a character begins at a byte, asked of every byte (inside code points too).
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const bool begins = at == 0 || std::binary_search(icu.begin(), icu.end(), at);
            ASSERT_EQ(isCharacterBoundary(text, at), begins) << "round " << round << " at byte " << at;
        }
    }
}
