#include "language/values/Value.h"

#include "language/values/Environment.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace tolvarine;

namespace {

TolvarineValue text(const char* s) {
    return TolvarineValue::makeText(s);
}
TolvarineValue integer(std::int64_t i) {
    return TolvarineValue::makeInteger(i);
}
TolvarineValue real(double d) {
    return TolvarineValue::makeDouble(d);
}

} // namespace

TEST(ValueTest, TextForms) {
    struct Row {
        TolvarineValue value;
        const char* expected;
    };
    const Row rows[] = {
        {real(2.0), "2.0"},
        {real(2.5), "2.5"},
        {real(-0.0), "-0.0"},
        {real(1.0 / 3.0), "0.3333333333333333"},
        {real(1e20), "100000000000000000000.0"},
        {real(0.1), "0.1"},
        {real(123.456), "123.456"},
        {real(0.00001), "1e-05"},
        {real(2.5e-7), "2.5e-07"},
        {real(0.0001), "0.0001"},
        {real(INFINITY), "inf"},
        {real(-INFINITY), "-inf"},
        {real(std::nan("")), "nan"},
        {real(-std::nan("")), "-nan"},
        {integer(-42), "-42"},
        {TolvarineValue::makeBoolean(true), "True"},
        {TolvarineValue::makeArray({text("a"), integer(1), TolvarineValue()}), "[a, 1, Nil]"},
        {TolvarineValue::makeArray({TolvarineValue::makeArray({text("x")}), real(3)}), "[[x], 3.0]"},
        {TolvarineValue::makeDictionary(), "{}"},
        {TolvarineValue::makeCallable("Math.Sqrt", 1, nullptr), "<Math.Sqrt>"},
        {TolvarineValue::makeObject(TolvarineInstance::make("Point")), "<Point instance>"},
        {TolvarineValue(), "Nil"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value.description(), row.expected);
}

TEST(ValueTest, DictionaryKeepsInsertionOrder) {
    Dictionary d;
    for (int i = 20; i > 0; --i)
        d.set("k" + std::to_string(i), integer(i));
    d.set("k15", integer(0));
    d.erase("k20");
    EXPECT_EQ(d.size(), 19u);
    EXPECT_EQ(d.entries().front().key, "k19");
    EXPECT_EQ(d.find("k15")->integerValue(), 0);
    EXPECT_EQ(d.find("k20"), nullptr);
    Dictionary small;
    small.set("b", integer(1));
    small.set("a", integer(2));
    EXPECT_EQ(TolvarineValue::makeDictionary(small).description(), "{b: 1, a: 2}");
}

// Erasing from a map large enough to be indexed keeps the order and every other key findable, whatever
// the order of erasures (the index is mended in place, wrapping probe runs included), and keys added
// after erasures are found too.
TEST(ValueTest, DictionaryErasuresKeepLookupsAndOrder) {
    constexpr int n = 300;
    std::vector<int> permuted(n);
    for (int k = 0; k < n; ++k)
        permuted[std::size_t(k)] = (k * 7919) % n;
    struct Case {
        const char* name;
        std::function<int(int)> victim; // the key erased at step k
    };
    const Case cases[] = {
        {"from the front", [](int k) { return k; }},
        {"from the back", [](int k) { return n - 1 - k; }},
        {"every other, then the rest", [](int k) { return k < n / 2 ? 2 * k : 2 * (k - n / 2) + 1; }},
        {"scattered", [&](int k) { return permuted[std::size_t(k)]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary d;
        std::vector<std::string> model;
        for (int k = 0; k < n; ++k) {
            d.set("key" + std::to_string(k), integer(k));
            model.push_back("key" + std::to_string(k));
        }
        const auto agrees = [&] {
            if (d.size() != model.size()) return false;
            for (std::size_t p = 0; p < model.size(); ++p)
                if (d.entries()[p].key != model[p] || d.indexOf(model[p]) != std::int64_t(p)) return false;
            return true;
        };
        for (int k = 0; k < n; ++k) {
            const std::string key = "key" + std::to_string(c.victim(k));
            ASSERT_TRUE(d.erase(key)) << key;
            model.erase(std::find(model.begin(), model.end(), key));
            ASSERT_FALSE(d.contains(key)) << key;
            ASSERT_TRUE(agrees()) << "after erasing " << key;
            if (k == n / 2) {
                // Keys added while half are gone go at the end and are found.
                for (int extra = 0; extra < 40; ++extra) {
                    d.set("new" + std::to_string(extra), integer(extra));
                    model.push_back("new" + std::to_string(extra));
                }
                ASSERT_TRUE(agrees());
            }
        }
        EXPECT_EQ(d.size(), 40u);
        EXPECT_EQ(d.find("new39")->integerValue(), 39);
    }
}

// Maps large enough for their entries and index to live apart from the small ones' heap: filled, copied,
// thinned, moved and cleared as any other, lookups and order intact.
TEST(ValueTest, LargeDictionariesCopyEraseAndMove) {
    constexpr int n = 120000;
    const auto key = [](int k) { return "key" + std::to_string(k); };
    Dictionary d;
    for (int k = 0; k < n; ++k)
        d.set(key(k), integer(k));
    Dictionary copy = d;
    for (int k = 0; k < n; k += 1000)
        ASSERT_TRUE(d.erase(key(k)));
    Dictionary moved = std::move(d);
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.contains(key(1)));
    ASSERT_EQ(moved.size(), std::size_t(n - n / 1000));
    ASSERT_EQ(copy.size(), std::size_t(n));
    for (int k = 0; k < n; k += 997) {
        ASSERT_EQ(copy.find(key(k))->integerValue(), k);
        const TolvarineValue* found = moved.find(key(k));
        if (k % 1000 == 0)
            ASSERT_EQ(found, nullptr) << k;
        else
            ASSERT_EQ(found->integerValue(), k);
    }
    EXPECT_EQ(moved.entries().front().key, key(1));
    EXPECT_EQ(moved.indexOf(key(n - 1)), std::int64_t(moved.size() - 1));
    d = copy;
    d.set("extra", integer(-1));
    EXPECT_EQ(d.indexOf("extra"), std::int64_t(n));
    EXPECT_EQ(copy.find("extra"), nullptr);
    moved.clear();
    EXPECT_FALSE(moved.contains(key(5)));
    moved.set(key(5), integer(5));
    EXPECT_EQ(moved.indexOf(key(5)), 0);
}

TEST(ValueTest, TypeNamesAndTruthiness) {
    EXPECT_EQ(TolvarineValue::makeObject(TolvarineInstance::make("Math")).typeName(), "Math");
    EXPECT_EQ(TolvarineValue::makeCallable("f", 0, nullptr).typeName(), "Function");
    EXPECT_TRUE(text("0").isTruthy());
    EXPECT_TRUE(text("False").isTruthy());
    EXPECT_TRUE(real(std::nan("")).isTruthy());
    EXPECT_TRUE(TolvarineValue::makeObject(TolvarineInstance::make("Empty")).isTruthy());
    for (const TolvarineValue& v : {real(0.0), real(-0.0), integer(0), text(""), TolvarineValue::makeArray(),
                                    TolvarineValue::makeDictionary(), TolvarineValue()})
        EXPECT_FALSE(v.isTruthy()) << v.description();
}

TEST(ValueTest, IntegerReading) {
    EXPECT_EQ(text("42").asInteger(), 42);
    EXPECT_EQ(text("+42").asInteger(), 42);
    EXPECT_EQ(text("-42").asInteger(), -42);
    for (const char* s : {" 42", "42 ", "4.2", "", "+", "-", "9223372036854775808", "0x10"})
        EXPECT_FALSE(text(s).asInteger().has_value()) << s;
    EXPECT_EQ(text("-9223372036854775808").asInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(real(3.99).asInteger(), 3);
    EXPECT_EQ(real(-3.99).asInteger(), -3);
    EXPECT_FALSE(real(9223372036854775808.0).asInteger().has_value());
    EXPECT_FALSE(real(std::nan("")).asInteger().has_value());
    EXPECT_EQ(TolvarineValue::makeBoolean(true).asInteger(), 1);
    EXPECT_FALSE(TolvarineValue().asInteger().has_value());
}

TEST(ValueTest, DoubleReading) {
    EXPECT_EQ(text("1e3").asDouble(), 1000.0);
    EXPECT_EQ(text("0x10").asDouble(), 16.0);
    EXPECT_EQ(text("inf").asDouble(), INFINITY);
    EXPECT_TRUE(std::isnan(*text("NaN").asDouble()));
    EXPECT_FALSE(text(" 1").asDouble().has_value());
    EXPECT_FALSE(text("1 ").asDouble().has_value());
    EXPECT_FALSE(text("").asDouble().has_value());
    EXPECT_EQ(integer(7).asDouble(), 7.0);
    EXPECT_FALSE(TolvarineValue::makeArray().asDouble().has_value());
}

TEST(ValueTest, ArraysAreCopiedOnWrite) {
    TolvarineValue a = TolvarineValue::makeArray({integer(1)});
    TolvarineValue b = a;
    b.mutableArrayItems().push_back(integer(2));
    EXPECT_EQ(a.description(), "[1]");
    EXPECT_EQ(b.description(), "[1, 2]");
    EXPECT_TRUE(b.isUniquelyReferenced());
    const void* before = &b.arrayItems();
    b.mutableArrayItems().push_back(integer(3));
    EXPECT_EQ(before, &b.arrayItems()); // unique: changed in place

    TolvarineValue s = text("ab");
    TolvarineValue t = s;
    t.appendText("c");
    EXPECT_EQ(s.description(), "ab");
    EXPECT_EQ(t.description(), "abc");
}

TEST(ValueTest, LargeTextsGrownInPlaceKeepTheirBytesThroughAppendsReadsAndCopies) {
    // Past 64 KB a text extended in place moves to a buffer of its own; every reader sees the same bytes.
    std::string expected;
    TolvarineValue t = text("");
    const std::string piece(1000, 'a');
    for (int k = 0; k < 300; ++k) {
        const std::string next = piece + char('0' + k % 10) + "\r";
        t.appendText(next);
        expected += next;
        if (k == 0) { EXPECT_EQ(t.textCharacterCount(), 1002); } // known from here on, kept by each append
    }
    t.appendText("\n"); // a CR LF pair across two appends is one character
    expected += "\n";
    EXPECT_EQ(t.textView(), expected);
    EXPECT_EQ(t.textCharacterCount(), std::int64_t(expected.size()) - 1);

    // The text appended to itself: its own bytes, read before the buffer grows under them.
    t.appendText(t.textView());
    expected += expected;
    EXPECT_EQ(t.textView(), expected);

    // A reader asking for the std::string, then more appends, then a copy that is extended alone.
    EXPECT_EQ(t.textValue(), expected);
    for (int k = 0; k < 2000; ++k) {
        t.appendText(piece);
        expected += piece;
    }
    TolvarineValue copy = t;
    copy.appendText("\xC3\xA9");
    EXPECT_EQ(t.textValue(), expected);
    EXPECT_EQ(copy.textView().size(), expected.size() + 2);
    EXPECT_EQ(copy.textCharacterCount(), t.textCharacterCount() + 1);
    EXPECT_FALSE(copy.textIsAscii());
    EXPECT_TRUE(t.textIsAscii());
}

TEST(ValueTest, TextsExtendedByShortPiecesKnowTheirLengthAndWhetherTheyAreAscii) {
    // What an append carries over must be what the whole text measures afresh.
    const auto expectMeasuredAsFresh = [](const std::vector<std::string>& pieces) {
        TolvarineValue t = text("ab");
        ASSERT_EQ(t.textCharacterCount(), 2); // known before the appends
        std::string joined = "ab";
        for (const std::string& piece : pieces) {
            t.appendText(piece);
            joined += piece;
        }
        const TolvarineValue fresh = TolvarineValue::makeText(joined);
        EXPECT_EQ(t.textCharacterCount(), fresh.textCharacterCount()) << joined;
        EXPECT_EQ(t.textIsAscii(), fresh.textIsAscii()) << joined;
    };
    // Line feeds alone, CR LF pairs in a piece, across two pieces, one after another, at either end.
    for (const std::vector<std::string>& pieces : std::vector<std::vector<std::string>>{
             {"\n\nx\r\n", "\r\n\r"},
             {"\r", "\n", "\n\r\n\r\n"},
             {"x\r", "\n\n\r", "\r\n"},
             {"0123456789abcdef\r\n01234567\n\r"}})
        expectMeasuredAsFresh(pieces);
    // One character beyond ASCII at every place of pieces up to past 64 bytes, and none at all.
    for (std::size_t size = 1; size <= 72; ++size) {
        expectMeasuredAsFresh({std::string(size, 'x')});
        for (std::size_t at = 0; at < size; ++at) {
            std::string piece(size, 'x');
            piece.replace(at, 1, "\xC3\xA9");
            expectMeasuredAsFresh({piece});
        }
    }
}

TEST(ValueTest, TextsGrownByPiecesThatJoinAtTheSeamReadEveryCharacterWhereAFreshTextDoes) {
    // Pieces that join what comes before them in every way the break rules know: halves of flags (a run
    // of regional indicators pairs from its start), parts of a family joined by zero-width joiners, a
    // skin tone, combining marks, CR then LF, Hangul jamo, a prepended mark, the halves of a code point
    // (a seam inside a code point), and plain letters between them.
    const std::vector<std::string> pieces = {
        "\xF0\x9F\x87\xA9", "\xF0\x9F\x87\xAA", "\xF0\x9F\x91\xA8", "\xE2\x80\x8D", "\xF0\x9F\x91\xA9",
        "\xF0\x9F\x8F\xBD", "\xCC\x81", "\xCC\x88", "e", "\xC3\xA4", "\r", "\n", "\xE1\x84\x80",
        "\xE1\x85\xA1", "\xE1\x86\xA8", "\xD8\x80", "\xC3", "\xA4", " ", "ab", "\xE0\xA4\x95\xE0\xA5\x8D"};
    std::mt19937 random(85);
    for (int round = 0; round < 300; ++round) {
        TolvarineValue t = text("");
        TolvarineValue held; // a second holder now and then: the append copies
        std::string joined;
        const int steps = 1 + int(random() % 40);
        for (int step = 0; step < steps; ++step) {
            const std::string& piece = pieces[random() % pieces.size()];
            if (random() % 4 == 0) held = t;
            t.appendText(piece);
            joined += piece;
            // Counted, and read by position, after some appends only: what was found before an append
            // must stay true after it.
            if (random() % 3 != 0) continue;
            std::vector<std::size_t> starts;
            forEachCharacter(joined, [&](std::size_t begin, std::size_t) { starts.push_back(begin); });
            ASSERT_EQ(t.textCharacterCount(), std::int64_t(starts.size())) << round << ": " << joined;
            const std::size_t probe = random() % (starts.size() + 1);
            const std::size_t expected = probe == starts.size() ? joined.size() : starts[probe];
            EXPECT_EQ(t.textCharacterOffset(std::int64_t(probe)), expected) << round << ": " << joined;
            EXPECT_EQ(t.textCharacterAt(expected), std::int64_t(probe)) << round << ": " << joined;
        }
        std::vector<std::size_t> starts;
        forEachCharacter(joined, [&](std::size_t begin, std::size_t) { starts.push_back(begin); });
        ASSERT_EQ(t.textCharacterCount(), std::int64_t(starts.size())) << joined;
        for (std::size_t i = starts.size(); i-- > 0;)
            EXPECT_EQ(t.textCharacterOffset(std::int64_t(i)), starts[i]) << i << ": " << joined;
        for (std::size_t at = 0; at < joined.size(); ++at) {
            const bool begins = std::binary_search(starts.begin(), starts.end(), at);
            EXPECT_EQ(t.textCharacterAt(at).has_value(), begins) << at << ": " << joined;
        }
        // The walk the index takes finds the boundaries the breaker finds over the whole text.
        std::vector<std::string_view> views = characterViews(joined);
        ASSERT_EQ(views.size(), starts.size()) << joined;
        for (std::size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(std::size_t(views[i].data() - joined.data()), starts[i]) << joined;
        if (!joined.empty()) {
            EXPECT_EQ(lastCharacterStart(joined), starts.back()) << joined;
        }
    }
}

TEST(ValueTest, CharactersAreGraphemeClusters) {
    EXPECT_EQ(text("he\xCC\x81llo").textCharacterCount(), 5);                    // e + combining acute
    EXPECT_EQ(text("h\xC3\xA9llo").textCharacterCount(), 5);                     // precomposed
    EXPECT_EQ(text("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").textCharacterCount(), 1); // thumbs up + skin tone
    EXPECT_EQ(text("a\r\nb").textCharacterCount(), 3);
    EXPECT_TRUE(textsCanonicallyEqual("\xC3\xA9", "e\xCC\x81"));
    EXPECT_EQ(compareTextsCanonically("B", "a"), -1);
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_TRUE(isValidUtf8("h\xC3\xA9"));
    // Past the eight-byte steps over ASCII: a fault after them, a character across their edge, a cut end.
    EXPECT_FALSE(isValidUtf8("0123456789abcdef\xC0\xAF"));
    EXPECT_TRUE(isValidUtf8("0123456\xE2\x82\xAC" "89abcdef"));
    EXPECT_FALSE(isValidUtf8("0123456789abcdef\xE2\x82"));
    EXPECT_FALSE(isValidUtf8("01234567\xFF"));
}

// A text against the text of one ASCII letter, as a walk compares each character with "x": the same
// answer as the canonical comparison for every code point (three decompose to an ASCII letter), for
// texts of more than one and for bytes that begin no code point; the shared letters decide by address.
TEST(ValueTest, TextsEqualAnAsciiLetterExactlyWhenTheyAreCanonicallyEqual) {
    std::string utf8;
    int decomposingToAscii = 0;
    for (std::uint32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        utf8.clear();
        if (c < 0x800) {
            utf8 += char(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | c >> 12);
            utf8 += char(0x80 | (c >> 6 & 0x3F));
        } else {
            utf8 += char(0xF0 | c >> 18);
            utf8 += char(0x80 | (c >> 12 & 0x3F));
            utf8 += char(0x80 | (c >> 6 & 0x3F));
        }
        utf8 += char(0x80 | (c & 0x3F));
        const std::string composed = canonicalComposition(utf8);
        const bool toAscii = composed.size() == 1 && static_cast<unsigned char>(composed[0]) < 0x80;
        const unsigned char letter = toAscii ? static_cast<unsigned char>(composed[0]) : 'x';
        decomposingToAscii += toAscii;
        ASSERT_EQ(equalsAsciiLetterCanonically(utf8, letter), toAscii) << std::hex << c;
        ASSERT_FALSE(equalsAsciiLetterCanonically(utf8, letter == 'x' ? 'y' : 'x')) << std::hex << c;
    }
    EXPECT_EQ(decomposingToAscii, 3);
    for (const char* other : {"", "xx", "x\xCC\x81", "\xE2\x84\xAA\xCC\x81", "\xE2\x84\xAAK", "\xE2\x84",
                              "\xFF", "\xC1\xAB", "\xE2\x84\xAA\xE2\x84\xAA"})
        EXPECT_EQ(equalsAsciiLetterCanonically(other, 'K') || equalsAsciiLetterCanonically(other, 'x'),
                  textsCanonicallyEqual(other, "K") || textsCanonicallyEqual(other, "x"))
            << other;

    // A text joined with a number's digits has storage of its own, even of one letter.
    const TolvarineValue x = text("7"), own = TolvarineValue::makeTextWithInteger("", 7);
    EXPECT_TRUE(x.sharesStorageWith(TolvarineValue::makeAsciiCharacter('7')));
    EXPECT_FALSE(own.sharesStorageWith(x));
    EXPECT_TRUE(x.textEqualsAsciiLetter('7'));
    EXPECT_TRUE(own.textEqualsAsciiLetter('7'));
    EXPECT_FALSE(x.textEqualsAsciiLetter('8'));
    EXPECT_FALSE(own.textEqualsAsciiLetter('8'));
    EXPECT_TRUE(text("\xE2\x84\xAA").textEqualsAsciiLetter('K'));
    EXPECT_FALSE(text("\xE2\x84\xAA").textEqualsAsciiLetter('k'));
}

// A value made a shared letter in place keeps the letter's text, releases what it held and counts
// nothing twice: the letter's text stays shared (an append copies it) however often it is assigned.
TEST(ValueTest, AssigningASharedLetterReleasesWhatTheValueHeld) {
    TolvarineValue v = text("a longer text than one letter");
    const TolvarineValue held = v;
    v.assignAsciiCharacter('q');
    EXPECT_TRUE(held.isUniquelyReferenced());
    for (int k = 0; k < 3; ++k)
        v.assignAsciiCharacter('q');
    v.assignAsciiCharacter('r');
    EXPECT_EQ(v.textView(), "r");
    TolvarineValue other = TolvarineValue::makeInteger(5);
    other.assignAsciiCharacter('r');
    EXPECT_TRUE(other.sharesStorageWith(v));
    other.appendText("s");
    EXPECT_EQ(other.textView(), "rs");
    EXPECT_EQ(v.textView(), "r");
    EXPECT_EQ(TolvarineValue::makeAsciiCharacter('r').textView(), "r");
}

TEST(ValueTest, MemberLookupOrder) {
    InstanceRef o = TolvarineInstance::make("Thing");
    o->properties.set("name", text("property"));
    o->addMethod("Name", "Thing.Name", 0, nullptr);
    EXPECT_TRUE(o->member("Name")->isCallable());
    EXPECT_EQ(o->member("NAME")->description(), "property");
    EXPECT_FALSE(o->member("missing").has_value());

    InstanceRef p = TolvarineInstance::make("Counter");
    p->properties.set("Count", integer(1));
    std::string reported;
    p->propertySetter = [&reported](const std::string& key, const TolvarineValue&) { reported = key; };
    p->setProperty("count", integer(2));
    EXPECT_EQ(p->properties.size(), 1u);
    EXPECT_EQ(p->properties.find("Count")->integerValue(), 2);
    EXPECT_EQ(reported, "Count");
    p->setProperty("other", integer(3));
    EXPECT_EQ(p->properties.size(), 2u);
}

TEST(ValueTest, ErrorTexts) {
    EXPECT_EQ(TolvarineError::typeError("For loop requires integer values", 12).errorDescription(),
              "Type Error (line 12): For loop requires integer values");
    EXPECT_EQ(TolvarineError::indexOutOfBounds(5, 3, 7).errorDescription(),
              "Index 5 out of bounds (count: 3) (line 7)");
    EXPECT_EQ(TolvarineError::fileError("gone").errorDescription(), "File Error: gone");
    EXPECT_EQ(TolvarineError::throwError(text("boom"), 4).errorDescription(), "Error (line 4): boom");
    EXPECT_EQ(TolvarineError::undefinedVariable("x", 2).errorDescription(),
              "Undefined variable 'x' (line 2)");
    EXPECT_EQ(TolvarineError::undefinedFunction("F", 2).errorDescription(),
              "Undefined function 'F' (line 2)");
}

TEST(EnvironmentTest, LookupIsExactAndAssignFindsTheNearestScope) {
    EnvironmentRef global = Environment::make();
    global->define(Symbol::intern("Count"), integer(1));
    EnvironmentRef inner = Environment::make(global);
    EXPECT_THROW(inner->get(Symbol::intern("count"), 3), TolvarineError);
    inner->assign(Symbol::intern("Count"), integer(2), 1);
    EXPECT_EQ(global->get(Symbol::intern("Count"), 1).integerValue(), 2);
    EXPECT_TRUE(inner->values().empty());
    EXPECT_THROW(inner->assign(Symbol::intern("nowhere"), integer(1), 1), TolvarineError);
    EXPECT_EQ(inner->lookup(Symbol::intern("nowhere")), nullptr);
}

TEST(EnvironmentTest, UserVariablesSkipTheStandardLibrary) {
    EnvironmentRef global = Environment::make();
    global->define(Symbol::intern("Math"), integer(0));
    global->stdlibNames.insert(Symbol::intern("Math"));
    global->define(Symbol::intern("math"), integer(1));
    global->define(Symbol::intern("x"), integer(2));
    EnvironmentRef inner = Environment::make(global);
    inner->define(Symbol::intern("x"), integer(3));
    auto vars = inner->allUserVariables();
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].first, "x");
    EXPECT_EQ(vars[0].second.integerValue(), 3);
    EXPECT_EQ(vars[1].first, "math");
    EXPECT_EQ(vars[2].second.integerValue(), 2);
}

TEST(EnvironmentTest, LargeScopesUseTheIndex) {
    EnvironmentRef scope = Environment::make();
    for (int i = 0; i < 100; ++i)
        scope->define(Symbol::intern("v" + std::to_string(i)), integer(i));
    scope->define(Symbol::intern("v50"), integer(-1));
    EXPECT_EQ(scope->get(Symbol::intern("v50"), 0).integerValue(), -1);
    EXPECT_EQ(scope->get(Symbol::intern("v99"), 0).integerValue(), 99);
    EXPECT_EQ(scope->values().size(), 100u);
}

TEST(EnvironmentTest, ReleasingALongChainDoesNotRecurse) {
    EnvironmentRef scope = Environment::make();
    for (int i = 0; i < 200000; ++i)
        scope = Environment::make(scope);
    scope.reset(); // would exhaust the stack if destruction nested
    SUCCEED();
}
