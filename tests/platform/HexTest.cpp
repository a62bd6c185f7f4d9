#include "platform/Hex.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(HexTest, HexStringIsLowerCaseTwoDigitsPerByte) {
    EXPECT_EQ(hexString(Bytes{}), "");
    EXPECT_EQ(hexString(Bytes{0, 171, 255}), "00abff");
    EXPECT_EQ(hexString(Bytes{0x0f, 0x10, 0x9a}), "0f109a");
}

TEST(HexTest, ParseUInt8RadixFollowsTheChunkRules) {
    struct Case {
        const char* chunk;
        int radix;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"+f", 16, 15},           {"-0", 16, 0},
        {"-00", 16, 0},           {"-1", 16, std::nullopt},
        {"g0", 16, std::nullopt}, {"+", 16, std::nullopt},
        {"-", 16, std::nullopt},  {"", 16, std::nullopt},
        {"ff", 16, 255},          {"FF", 16, 255},
        {"0A", 16, 10},           {"f", 16, 15},
        {"255", 10, 255},         {"256", 10, std::nullopt},
        {"1f", 10, std::nullopt}, {"zz", 36, std::nullopt},
        {"73", 36, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseUInt8Radix(c.chunk, c.radix), c.expected) << c.chunk << " radix " << c.radix;
}

TEST(HexTest, StrictReaderTakesOnlyEvenRunsOfHexDigits) {
    EXPECT_EQ(hexBytes(""), Bytes{});
    EXPECT_EQ(hexBytes("00abFF"), (Bytes{0, 171, 255}));
    EXPECT_EQ(hexBytes("abc"), std::nullopt);
    EXPECT_EQ(hexBytes("zz"), std::nullopt);
    EXPECT_EQ(hexBytes(" ab"), std::nullopt);
    EXPECT_EQ(hexBytes("+f"), std::nullopt);
}

TEST(HexTest, ChunkReaderSkipsChunksThatDoNotRead) {
    EXPECT_EQ(hexChunkBytes(""), Bytes{});
    EXPECT_EQ(hexChunkBytes("00ABff"), (Bytes{0, 171, 255}));
    // Two letters at an even position form one chunk of their own and drop out.
    EXPECT_EQ(hexChunkBytes("00zzab"), (Bytes{0, 171}));
    // At an odd position they shift every later chunk.
    EXPECT_EQ(hexChunkBytes("0zzab"), (Bytes{11}));
    // The last digit of an odd count is a chunk of its own.
    EXPECT_EQ(hexChunkBytes("abc"), (Bytes{171, 12}));
    EXPECT_EQ(hexChunkBytes("+f-0-1"), (Bytes{15, 0}));
    // A non-ASCII character takes one place in a chunk, however many bytes it has.
    EXPECT_EQ(hexChunkBytes("00\u00e91ab"), (Bytes{0, 171}));
    EXPECT_EQ(hexChunkBytes("\u6771ab"), (Bytes{11}));
}

} // namespace
} // namespace tolvarine
