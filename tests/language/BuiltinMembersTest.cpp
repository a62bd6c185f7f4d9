// What the program tables cannot reach: the name map itself, the distance and message builders with
// their limits, and the sort under orders that are not strict; and that the program tables call every
// member of the member tables.
#include "language/tree/BuiltinMembers.h"

#include "ProgramTable.h"
#include "language/values/StableSort.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>
#include <utility>

using namespace tolvarine;

namespace {

constexpr MemberListKind kAllMemberKinds[] = {MemberListKind::text,    MemberListKind::integer,
                                              MemberListKind::double_, MemberListKind::boolean,
                                              MemberListKind::array,   MemberListKind::dictionary};

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether `code` (lower-cased) calls or reads `.member` (lower-cased) as a whole name.
bool mentionsMember(const std::string& code, const std::string& member) {
    const std::string dotted = "." + member;
    for (std::size_t at = code.find(dotted); at != std::string::npos; at = code.find(dotted, at + 1)) {
        const std::size_t end = at + dotted.size();
        if (end == code.size() || !isNameCharacter(code[end])) return true;
    }
    return false;
}

} // namespace

TEST(BuiltinMembersTest, CanonicalNamesMapEveryListedNameOnce) {
    const auto& map = canonicalMemberNames();
    EXPECT_EQ(&map, &canonicalMemberNames());
    std::set<std::string> distinct;
    for (MemberListKind kind : kAllMemberKinds) {
        for (const std::string& name : builtinMemberNames(kind)) {
            distinct.insert(toLowerFull(name));
            auto it = map.find(toLowerFull(name));
            ASSERT_NE(it, map.end()) << name;
            EXPECT_EQ(it->second, name);
        }
    }
    EXPECT_EQ(map.size(), distinct.size());
}

// Each kind's members are tried in its own table (several kinds share names such as Contains or
// ToString, and a call on a text says nothing of the same name on an array): a member that no case of
// that table calls is named.
TEST(BuiltinMembersTest, EveryMemberIsCalledByACaseOfItsProgramTable) {
    struct KindTable {
        MemberListKind kind;
        const char* typeName;
        const char* table;
    };
    const KindTable kinds[] = {
        {MemberListKind::text, "Text", "members/text.tbl"},
        {MemberListKind::integer, "Integer", "members/numbers.tbl"},
        {MemberListKind::double_, "Double", "members/numbers.tbl"},
        {MemberListKind::boolean, "Boolean", "members/numbers.tbl"},
        {MemberListKind::array, "Array", "members/array.tbl"},
        {MemberListKind::dictionary, "Dictionary", "members/dictionary.tbl"},
    };
    const std::filesystem::path tables = besideProgram(TOLVARINE_PROGRAM_TABLES);
    for (const KindTable& entry : kinds) {
        std::ifstream in(tables / entry.table, std::ios::binary);
        ASSERT_TRUE(in) << "no program table at " << (tables / entry.table).string();
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string code;
        for (const tolvarine::testing::ProgramCase& row :
             tolvarine::testing::parseProgramTable(text, entry.table)) {
            code += toLowerFull(row.program) + "\n";
            for (const auto& file : row.extraFiles)
                code += toLowerFull(file.second) + "\n";
        }
        for (const std::string& name : builtinMemberNames(entry.kind)) {
            EXPECT_TRUE(mentionsMember(code, toLowerFull(name)))
                << entry.typeName << " member '" << name << "' is called by no case of " << entry.table;
        }
    }
}

// A text member the language guide does not name is one a pupil cannot find: each stands in the guide
// as code, `<code>Name` followed by its parameters or the code's end.
TEST(BuiltinMembersTest, EveryTextMemberIsNamedInTheLanguageGuide) {
    const std::filesystem::path guide = besideProgram(TOLVARINE_GUIDES) / "LanguageGuide.html";
    std::ifstream in(guide, std::ios::binary);
    ASSERT_TRUE(in) << "no language guide at " << guide.string();
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const std::string& name : builtinMemberNames(MemberListKind::text)) {
        const bool named = text.find("<code>" + name + "(") != std::string::npos ||
                           text.find("<code>" + name + "</code>") != std::string::npos;
        EXPECT_TRUE(named) << "the text member '" << name << "' is not named in the language guide";
    }
}

// The mutating members of arrays and dictionaries, and only they, store their receiver back.
TEST(BuiltinMembersTest, WriteBackRowsAreTheMutatingMembers) {
    const std::vector<std::string> mutating = {"Append", "Insert", "Remove", "Pop", "Clear", "Reverse", "Sort"};
    for (MemberListKind kind : {MemberListKind::array, MemberListKind::dictionary})
        for (const std::string& name : builtinMemberNames(kind))
            EXPECT_EQ(writesBackReceiver(name),
                      std::find(mutating.begin(), mutating.end(), name) != mutating.end())
                << name;
    EXPECT_FALSE(writesBackReceiver("Length"));
}

TEST(BuiltinMembersTest, FoldingGivesTheListedFormOrTheNameAsWritten) {
    EXPECT_EQ(foldMemberName("length"), "Length");
    EXPECT_EQ(foldMemberName("ROUNDBANKERS"), "RoundBankers");
    EXPECT_EQ(foldMemberName("ToString"), "ToString");
    EXPECT_EQ(foldMemberName("Lenght"), "Lenght");
    EXPECT_EQ(foldMemberName("name"), "name");
}

TEST(BuiltinMembersTest, EditDistanceIgnoresCaseAndCountsCharacters) {
    struct Row {
        const char* a;
        const char* b;
        std::int64_t expected;
    };
    const Row rows[] = {
        {"Length", "lenght", 2},
        {"abc", "", 3},
        {"", "abc", 3},
        {"ABC", "abc", 0},
        {"kitten", "sitting", 3},
        {"", "", 0},
        {"ab", "ba", 2},
        {"ae\u0301b", "aeb", 1},
        {"\u00c9T\u00c9", "\u00e9t\u00e9", 0},
        {"ToStrin", "ToString", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(editDistance(row.a, row.b), row.expected) << row.a << " / " << row.b;
}

TEST(BuiltinMembersTest, SuggestionLimitAndTies) {
    const std::vector<std::string> names = {"abcdef", "abcxyz", "wxyz"};
    // Four characters: limit 2, so a name three edits away is not offered.
    EXPECT_EQ(memberNotFoundMessage("T", "wabc", {"wxyz"}), "T has no member 'wabc' Available: wxyz");
    EXPECT_EQ(memberNotFoundMessage("T", "wxyq", {"wxyz"}),
              "T has no member 'wxyq'. Did you mean 'wxyz'? Available: wxyz");
    // Both at distance 3 from a six-character name (limit 3): the earlier one wins.
    EXPECT_EQ(memberNotFoundMessage("T", "abcqqq", names),
              "T has no member 'abcqqq'. Did you mean 'abcdef'? Available: abcdef, abcxyz, wxyz");
    // One-character names still allow two edits.
    EXPECT_EQ(memberNotFoundMessage("T", "q", {"ab"}),
              "T has no member 'q'. Did you mean 'ab'? Available: ab");
    EXPECT_EQ(memberNotFoundMessage("'Empty'", "Foo", {}), "'Empty' has no member 'Foo' Available: ");
}

namespace {

struct Tagged {
    int key;
    int position;
};

std::vector<Tagged> randomTagged(std::mt19937& random, std::size_t count, int keys) {
    std::vector<Tagged> items(count);
    std::uniform_int_distribution<int> pick(0, keys - 1);
    for (std::size_t i = 0; i < count; ++i)
        items[i] = {pick(random), int(i)};
    return items;
}

bool samePermutation(std::vector<Tagged> items, std::size_t count) {
    std::vector<bool> seen(count, false);
    for (const Tagged& t : items) {
        if (t.position < 0 || std::size_t(t.position) >= count || seen[std::size_t(t.position)]) return false;
        seen[std::size_t(t.position)] = true;
    }
    return items.size() == count;
}

} // namespace

TEST(StableSortTest, AgreesWithTheStandardStableSortOnStrictOrders) {
    std::mt19937 random(7);
    auto byKey = [](const Tagged& a, const Tagged& b) { return a.key < b.key; };
    for (std::size_t count : {0u, 1u, 2u, 3u, 63u, 64u, 65u, 100u, 257u, 1000u, 5000u}) {
        for (int keys : {1, 3, 50, 100000}) {
            std::vector<Tagged> items = randomTagged(random, count, keys);
            // Also pre-sorted and reversed inputs, which make long runs.
            for (int shape = 0; shape < 3; ++shape) {
                std::vector<Tagged> input = items;
                if (shape == 1) std::stable_sort(input.begin(), input.end(), byKey);
                if (shape == 2) std::reverse(input.begin(), input.end());
                std::vector<Tagged> expected = input;
                std::stable_sort(expected.begin(), expected.end(), byKey);
                std::vector<Tagged> actual = input;
                stableSort(actual, byKey);
                ASSERT_EQ(actual.size(), expected.size());
                for (std::size_t i = 0; i < actual.size(); ++i) {
                    ASSERT_EQ(actual[i].key, expected[i].key) << count << " " << keys << " " << shape;
                    ASSERT_EQ(actual[i].position, expected[i].position)
                        << count << " " << keys << " " << shape;
                }
            }
        }
    }
}

TEST(StableSortTest, OrdersThatAreNotStrictNeitherCrashNorLoseElements) {
    std::mt19937 random(11);
    std::bernoulli_distribution coin(0.5);
    auto always = [](const Tagged&, const Tagged&) { return true; };
    auto coinFlip = [&](const Tagged&, const Tagged&) { return coin(random); };
    auto lessOrEqual = [](const Tagged& a, const Tagged& b) { return a.key <= b.key; };
    for (std::size_t count : {2u, 64u, 65u, 300u, 4097u}) {
        std::vector<Tagged> items = randomTagged(random, count, 5);
        std::vector<Tagged> a = items, b = items, c = items;
        stableSort(a, always);
        stableSort(b, coinFlip);
        stableSort(c, lessOrEqual);
        EXPECT_TRUE(samePermutation(a, count));
        EXPECT_TRUE(samePermutation(b, count));
        EXPECT_TRUE(samePermutation(c, count));
        EXPECT_TRUE(std::is_sorted(c.begin(), c.end(),
                                   [](const Tagged& x, const Tagged& y) { return x.key < y.key; }));
    }
}

TEST(StableSortTest, UnorderedPairsKeepTheirPlacesAroundOrderedOnes) {
    // Odd numbers stand for values without an order; even numbers sort among themselves.
    auto evensOnly = [](int a, int b) { return a % 2 == 0 && b % 2 == 0 && a < b; };
    std::vector<int> items = {8, 1, 4, 3, 2};
    stableSort(items, evensOnly);
    EXPECT_EQ(items, (std::vector<int>{8, 1, 4, 3, 2}));
    std::vector<int> evens = {8, 6, 4, 2, 0};
    stableSort(evens, evensOnly);
    EXPECT_EQ(evens, (std::vector<int>{0, 2, 4, 6, 8}));
}
