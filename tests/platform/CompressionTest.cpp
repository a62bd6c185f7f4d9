/*
 * Puts four codecs through the same set of round-trip, truncation, corruption and size-limit
 * tests, then checks details of single formats with hand-made bytes. The shared tests take their
 * codec from a table as the test parameter, and the format tests pick entries from that table by
 * index. Failures are judged by the error text, which must begin with the codec's name and contain
 * a phrase for the fault. The shared tests mostly work on one text fixture, compressed afresh in
 * each test.
 */
#include "platform/Compression.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using test::bytesOf;

struct Codec {
    CompressionAlgorithm algorithm;
    const char* name; // as error messages begin
    // GoogleTest accepts only letters, digits and underscores here, and the names must differ from
    // one another.
    const char* testName;
};

// The order matters: later tests take zlib, LZ4 and xz as entries 0, 1 and 2.
const Codec kCodecs[] = {{CompressionAlgorithm::Zlib, "zlib", "Zlib"},
                         {CompressionAlgorithm::Lz4, "LZ4", "Lz4"},
                         {CompressionAlgorithm::Lzma, "xz", "Xz"},
                         {CompressionAlgorithm::Lzfse, "LZFSE", "Lzfse"}};

// The tests need this text to be longer than 1000 bytes and to shrink to less than half its size
// with each codec.
Bytes mediumText() {
    return test::readFixture(test::testData("lzfse") / "medium-text.bin");
}

// The ASSERT leaves only this helper, not the calling test, but it does keep `error()` from being
// read on a result that succeeded.
void expectError(const Result<Bytes>& result, const Codec& codec, const std::string& fault,
                 const std::string& what) {
    ASSERT_FALSE(result) << codec.name << ": " << what << " decoded";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(result.error().rfind(codec.name, 0), 0u) << result.error();
    EXPECT_NE(result.error().find(fault), std::string::npos)
        << codec.name << ": " << what << ": " << result.error();
}

class CompressionCodec : public ::testing::TestWithParam<Codec> {};

TEST_P(CompressionCodec, RoundTripsEveryKindOfInput) {
    const Bytes text = mediumText();
    // The edge cases are no input, a single byte, noise that hardly compresses and is longer than
    // the 65535 bytes an LZ4 offset or a stored DEFLATE block can span, and a million zeros, whose
    // output is far larger than the compressed stream.
    const Bytes inputs[] = {
        Bytes{},          Bytes{'A'}, bytesOf("hello, hello, hello"), text, test::randomBytes(70000),
        Bytes(1000000, 0)};
    for (const Bytes& input : inputs) {
        auto compressed = compressBuffer(GetParam().algorithm, input);
        ASSERT_TRUE(compressed) << compressed.error();
        auto decoded = decompressBuffer(GetParam().algorithm, compressed.value());
        ASSERT_TRUE(decoded) << GetParam().name << " input of " << input.size() << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), input) << GetParam().name << " input of " << input.size();
    }
    auto again = compressBuffer(GetParam().algorithm, text);
    EXPECT_EQ(again.value(), compressBuffer(GetParam().algorithm, text).value())
        << "output must be deterministic";
    EXPECT_LT(again.value().size(), text.size() / 2);
}

TEST_P(CompressionCodec, RefusesTruncatedAndTrailingInput) {
    const Codec& codec = GetParam();
    const Bytes stream = compressBuffer(codec.algorithm, mediumText()).value();
    // The cuts range from nothing at all to a stream lacking just its last byte, where nearly all
    // the output could already have been produced.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, stream.size() / 3, stream.size() / 2, stream.size() - 1}) {
        Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        auto result = decompressBuffer(codec.algorithm, cut);
        // A raw LZ4 block has no end marker: cut right after a literal run it is a shorter valid block.
        if (codec.algorithm == CompressionAlgorithm::Lz4 && result) {
            // A cut block that still decodes must at least give less than the whole text.
            EXPECT_LT(result.value().size(), mediumText().size());
            continue;
        }
        ASSERT_FALSE(result) << codec.name << " decoded a stream cut to " << size << " bytes";
        EXPECT_EQ(result.error().rfind(codec.name, 0), 0u) << result.error();
    }
    Bytes trailing = stream;
    trailing.push_back(0);
    if (codec.algorithm != CompressionAlgorithm::Lz4) // a raw LZ4 block has no end of its own
        expectError(decompressBuffer(codec.algorithm, trailing), codec, "after the end",
                    "a stream with a byte after it");
}

TEST_P(CompressionCodec, CorruptionNeverCrashesAndMostlyFails) {
    const Codec& codec = GetParam();
    const Bytes stream = compressBuffer(codec.algorithm, mediumText()).value();
    int refused = 0;
    int tries = 0;
    // Samples one byte in 97 to keep the run short: a stream of 1000 bytes gives 11 tries, at 0,
    // 97 and so on up to 970.
    for (std::size_t i = 0; i < stream.size(); i += 97, ++tries) {
        Bytes changed = stream;
        // XOR with a nonzero value always changes the byte, so no try decodes the original stream.
        changed[i] ^= 0x5a;
        // The limit caps the output when a damaged length asks for far more than the text; running
        // over it counts as refused too.
        auto result = decompressBuffer(codec.algorithm, changed, DecodeLimit{200000});
        if (!result) ++refused;
    }
    // Formats without a checksum (raw DEFLATE, LZ4, LZFSE) may decode a changed byte to other data.
    EXPECT_GT(refused, 0) << codec.name;
    if (codec.algorithm == CompressionAlgorithm::Lzma) {
        EXPECT_EQ(refused, tries);
    }
}

// With a size alone the limit refuses longer output; with `true` as well it returns the first
// bytes up to that size as a success, even for size 0. Output of exactly the limit is not over it.
TEST_P(CompressionCodec, LimitRefusesOrCutsLongerOutput) {
    const Codec& codec = GetParam();
    const Bytes text = mediumText();
    const Bytes stream = compressBuffer(codec.algorithm, text).value();
    expectError(decompressBuffer(codec.algorithm, stream, DecodeLimit{text.size() - 1}), codec, "limit",
                "over the limit");
    auto exact = decompressBuffer(codec.algorithm, stream, DecodeLimit{text.size()});
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact.value(), text);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, text.size() - 1}) {
        auto cut = decompressBuffer(codec.algorithm, stream, DecodeLimit{size, true});
        ASSERT_TRUE(cut) << codec.name << " cut at " << size << ": " << cut.error();
        EXPECT_EQ(cut.value(), Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    // A stream shorter than the room given comes back whole.
    auto roomy = decompressBuffer(codec.algorithm, stream, DecodeLimit{text.size() + 100, true});
    ASSERT_TRUE(roomy);
    EXPECT_EQ(roomy.value(), text);
}

TEST_P(CompressionCodec, OutputThatDoesNotFitIsAnError) {
    const Codec& codec = GetParam();
    const Bytes noise = test::randomBytes(5000);
    // Noise does not shrink, and the format's own bytes come on top, so 5000 bytes of room are too
    // few while 10000 are enough.
    auto result = compressBuffer(codec.algorithm, noise, noise.size());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("does not fit"), std::string::npos) << result.error();
    EXPECT_TRUE(compressBuffer(codec.algorithm, noise, 2 * noise.size()));
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressionCodec, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.testName); });

// The block's first byte, 0x01, marks it as final and stored. The length 3 follows in
// little-endian order, then its complement 0xfffc, then the three bytes themselves.
TEST(CompressionTest, ZlibIsRawDeflate) {
    // No zlib header: a stored block of "abc" as raw DEFLATE.
    auto decoded =
        decompressBuffer(CompressionAlgorithm::Zlib, Bytes{0x01, 0x03, 0x00, 0xfc, 0xff, 'a', 'b', 'c'});
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), bytesOf("abc"));
    const Codec& zlib = kCodecs[0];
    // A zlib-wrapped stream starts with 0x78, which raw DEFLATE reads as a reserved block type.
    expectError(decompressBuffer(CompressionAlgorithm::Zlib, Bytes{0x78, 0x9c, 0x4b, 0x4c, 0x4a, 0x06, 0x00}),
                zlib, "corrupt", "a zlib-wrapped stream");
}

TEST(CompressionTest, Lz4BlockFaults) {
    const Codec& lz4 = kCodecs[1];
    struct Case {
        Bytes block;
        const char* fault;
    };
    // A token's high four bits count the literals and its low four bits give the match length less
    // 4, with 15 meaning that more length bytes follow. So 0x10 is one literal and a match of 4,
    // and 0x1f needs a length byte that is absent. Offset 5 fails because only one byte has been
    // written by then, and offset 0 points at no earlier byte.
    const Case cases[] = {
        {{}, "truncated"},
        {{0x50, 'a', 'b'}, "truncated: literal run"}, // five literals announced, two present
        {{0x10, 'a', 0x00, 0x00, 0x00}, "match offset 0"},
        {{0x10, 'a', 0x05, 0x00, 0x00}, "match offset 5"},
        {{0x10, 'a', 0x01}, "truncated: match offset"},
        {{0x1f, 'a', 0x01, 0x00}, "truncated: match length"},
        {{0x10, 'a', 0x01, 0x00}, "truncated: the block ends after a match"},
    };
    for (const Case& c : cases)
        expectError(decompressBuffer(CompressionAlgorithm::Lz4, c.block), lz4, c.fault, c.fault);
    // Matches must leave the block's last bytes to literals; the library checks what our size scan does not.
    expectError(decompressBuffer(CompressionAlgorithm::Lz4, Bytes{0x10, 'a', 0x01, 0x00, 0x00}), lz4,
                "corrupt", "a block ending in a match");
}

TEST(CompressionTest, XzFaults) {
    const Codec& xz = kCodecs[2];
    expectError(decompressBuffer(CompressionAlgorithm::Lzma, bytesOf("not an xz stream at all")), xz,
                "not an xz", "text");
    Bytes stream = compressBuffer(CompressionAlgorithm::Lzma, bytesOf("some text to pack")).value();
    // A byte in the middle leaves the magic bytes at the start intact, so the stream is still
    // recognised as xz and must fail as corrupt, unlike the plain text above.
    stream[stream.size() / 2] ^= 0xff;
    expectError(decompressBuffer(CompressionAlgorithm::Lzma, stream), xz, "corrupt", "a changed byte");
}

} // namespace
} // namespace tolvarine
