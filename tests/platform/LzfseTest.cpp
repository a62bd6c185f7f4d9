/*
 * Checks the LZFSE decoder and encoder against stored pairs of plain and compressed data, and
 * against streams built by hand. The helpers cut a stream into its blocks, rebuild or alter single
 * blocks, and join them again under one end marker, so a test can mix block kinds or put one
 * header field at odds with its payload. Encoder output is judged by decoding it and by its size,
 * not by comparing its bytes with the reference stream. Other tests feed truncated, altered or
 * overclaiming streams and expect an error with a telling text, or output that stays within the
 * given limit.
 */
#include "platform/Lzfse.h"

#include "TestBytes.h"
#include "platform/LzfseFormat.h"
#include "platform/Lzvn.h"

#include <gtest/gtest.h>
#include <string_view>

namespace tolvarine {
namespace {

using namespace lzfse;

// Each name stands for two files in the lzfse test data folder: name.bin holds the plain bytes and
// name.lzfse the reference stream. A new entry needs both.
const char* const kVectors[] = {"large-mixed", "lzvn-range-text", "medium-text", "one-byte", "random-64k",
                                "seven-bytes", "short-text",      "utf8-text",   "zeros-1m"};

struct Vector {
    Bytes plain;
    Bytes stream;
};

Vector vectorNamed(const std::string& name) {
    auto folder = test::testData("lzfse");
    return Vector{test::readFixture(folder / (name + ".bin")), test::readFixture(folder / (name + ".lzfse"))};
}

// Copies the integer's bytes in memory order, which gives back the four letters as they stand in
// the stream on a little-endian machine.
std::string magicText(std::uint32_t magic) {
    return std::string(reinterpret_cast<const char*>(&magic), 4);
}

// The blocks of a stream, each as its bytes, up to (not including) the end marker.
std::vector<Bytes> blocksOf(const Bytes& stream) {
    std::vector<Bytes> blocks;
    std::size_t at = 0;
    // The loop needs four bytes for a magic, so a stream without an end marker also ends it.
    while (at + 4 <= stream.size()) {
        std::uint32_t magic = load32(stream.data() + at);
        std::size_t size = 0;
        if (magic == kEndOfStreamMagic) break;
        if (magic == kUncompressedMagic) {
            // An uncompressed block is its magic, a four-byte length and that many bytes, so a
            // one-byte block takes 9.
            size = 8 + load32(stream.data() + at + 4);
        } else if (magic == kLzvnMagic) {
            // The LZVN header is 12 bytes: magic, decoded size at 4, payload size at 8. The
            // payload size, not the decoded size, leads to the next block.
            size = 12 + load32(stream.data() + at + 8);
        } else {
            // Every other magic is read as a compressed block. Its header varies in length because
            // the frequency tables are packed, so the parser must report where the payload starts.
            CompressedBlockHeader header;
            std::size_t headerSize = 0;
            EXPECT_EQ(readCompressedBlockHeader(std::span(stream).subspan(at), header, headerSize), "");
            size = headerSize + header.nLiteralPayloadBytes + header.nLmdPayloadBytes;
        }
        // The sizes are used as the stream gives them, so callers must pass well-formed streams; a
        // longer size would take this range past the end.
        blocks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return blocks;
}

Bytes streamOf(const std::vector<Bytes>& blocks) {
    Bytes stream;
    for (const Bytes& b : blocks)
        stream.insert(stream.end(), b.begin(), b.end());
    // blocksOf leaves the end marker out, so blocks from several streams can be joined here and
    // closed by a single one.
    stream.resize(stream.size() + 4);
    store32(stream.data() + stream.size() - 4, kEndOfStreamMagic);
    return stream;
}

void append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The same block with its header written in the version 1 layout.
Bytes asVersion1(const Bytes& block) {
    CompressedBlockHeader h;
    std::size_t headerSize = 0;
    EXPECT_EQ(readCompressedBlockHeader(block, h, headerSize), "");
    // Version 1 has a header of fixed size with unpacked fields; starting from zeros leaves any
    // byte not written below at 0.
    Bytes v1(kV1HeaderSize, 0);
    std::uint8_t* p = v1.data();
    store32(p, kCompressedV1Magic);
    store32(p + 4, h.nRawBytes);
    // Version 1 also stores the total payload size, which is the sum of the literal and the L, M,
    // D payloads.
    store32(p + 8, h.nLiteralPayloadBytes + h.nLmdPayloadBytes);
    store32(p + 12, h.nLiterals);
    store32(p + 16, h.nMatches);
    store32(p + 20, h.nLiteralPayloadBytes);
    store32(p + 24, h.nLmdPayloadBytes);
    // The conversion to unsigned works modulo 2^32, so a negative bit count would keep its two's
    // complement pattern: -3 is stored as 0xfffffffd.
    store32(p + 28, static_cast<std::uint32_t>(h.literalBits));
    // Literals are coded by four interleaved states, two bytes each, which fill bytes 32 to 39.
    for (int i = 0; i < 4; ++i)
        std::memcpy(p + 32 + 2 * i, &h.literalState[i], 2);
    store32(p + 40, static_cast<std::uint32_t>(h.lmdBits));
    std::memcpy(p + 44, &h.lState, 2);
    std::memcpy(p + 46, &h.mState, 2);
    std::memcpy(p + 48, &h.dState, 2);
    // The last state ends at byte 50, and the tables follow without gaps in the order L, M, D,
    // literals.
    std::uint8_t* f = p + 50;
    for (auto* table : {h.lFreq.data(), h.mFreq.data(), h.dFreq.data()}) {
        // L and M have the same number of symbols, so kLSymbols serves both and only the D table
        // needs its own count.
        std::size_t count = table == h.dFreq.data() ? kDSymbols : kLSymbols;
        std::memcpy(f, table, 2 * count);
        f += 2 * count;
    }
    std::memcpy(f, h.literalFreq.data(), 2 * kLiteralSymbols);
    // The versions differ in the header alone; the entropy-coded payload is carried over byte for
    // byte.
    v1.insert(v1.end(), block.begin() + static_cast<std::ptrdiff_t>(headerSize), block.end());
    return v1;
}

// The fault is matched as a fragment, so the rest of the message may change, but the "LZFSE: "
// prefix must stand at the very start. A failed ASSERT here leaves this helper only; the calling
// test goes on with its next case.
void expectRefused(const Bytes& stream, const std::string& fault, const std::string& what,
                   DecodeLimit limit = DecodeLimit{}) {
    auto result = lzfseDecode(stream, limit);
    ASSERT_FALSE(result) << what << " decoded";
    EXPECT_NE(result.error().find(fault), std::string::npos) << what << ": " << result.error();
    EXPECT_EQ(result.error().rfind("LZFSE: ", 0), 0u) << result.error();
}

TEST(LzfseTest, DecodesEveryReferenceVector) {
    for (const char* name : kVectors) {
        Vector v = vectorNamed(name);
        auto decoded = lzfseDecode(v.stream);
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), v.plain) << name;
    }
    // Between them the vectors hold every block kind a current encoder writes.
    EXPECT_EQ(magicText(load32(vectorNamed("one-byte").stream.data())), "bvx-");
    EXPECT_EQ(magicText(load32(vectorNamed("short-text").stream.data())), "bvxn");
    EXPECT_EQ(magicText(load32(vectorNamed("medium-text").stream.data())), "bvx2");
}

TEST(LzfseTest, EncodesEveryVectorToAStreamOfTheReferenceSize) {
    for (const char* name : kVectors) {
        Vector v = vectorNamed(name);
        Bytes encoded = lzfseEncode(v.plain);
        auto decoded = lzfseDecode(encoded);
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), v.plain) << name;
        // The encoder may be up to 5 percent larger than the reference. The division rounds down,
        // so 1000 bytes allow 1050, while a stream under 20 bytes gets no slack at all.
        EXPECT_LE(encoded.size(), v.stream.size() * 105 / 100)
            << name << " compresses worse than the reference";
    }
}

TEST(LzfseTest, EncoderChoosesTheBlockKindBySize) {
    // Empty input yields no block, just the end marker.
    EXPECT_EQ(lzfseEncode(Bytes{}), test::bytesOf("bvx$"));
    // Lists the magics of the blocks in order, each followed by a space. blocksOf drops the end
    // marker, so its presence is checked separately.
    auto kinds = [](const Bytes& input) {
        std::string all;
        Bytes stream = lzfseEncode(input);
        for (const Bytes& block : blocksOf(stream))
            all += magicText(load32(block.data())) + " ";
        EXPECT_EQ(magicText(load32(stream.data() + stream.size() - 4)), "bvx$");
        return all;
    };
    EXPECT_EQ(kinds(Bytes{'A'}), "bvx- ");
    EXPECT_EQ(kinds(vectorNamed("short-text").plain), "bvxn ");
    // Only the first block's kind is fixed here; the encoder is free in how it writes the rest.
    EXPECT_EQ(kinds(vectorNamed("medium-text").plain).substr(0, 5), "bvx2 ");
    // Noise would only grow in a compressed block.
    std::string noise = kinds(test::randomBytes(100000));
    EXPECT_EQ(noise.find("bvx2"), std::string::npos) << noise;
}

TEST(LzfseTest, DecodesBlocksOfEveryKindInSequence) {
    // The expected output grows in the same order as the blocks, so a decoder that lost its place
    // when the block kind changes would show up as a mismatch.
    std::vector<Bytes> blocks;
    Bytes expected;
    for (const char* name :
         {"one-byte", "short-text", "utf8-text", "seven-bytes", "large-mixed", "lzvn-range-text"}) {
        Vector v = vectorNamed(name);
        for (Bytes& block : blocksOf(v.stream))
            blocks.push_back(std::move(block));
        append(expected, v.plain);
    }
    auto decoded = lzfseDecode(streamOf(blocks));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), expected);
}

TEST(LzfseTest, DecodesVersion1Blocks) {
    for (const char* name : {"utf8-text", "medium-text", "large-mixed", "zeros-1m"}) {
        Vector v = vectorNamed(name);
        std::vector<Bytes> blocks = blocksOf(v.stream);
        // Blocks of other kinds stay as they are, so a converted stream may mix version 1 with
        // them. The payload is unchanged, hence the same plain bytes must come out.
        for (Bytes& block : blocks)
            if (load32(block.data()) == kCompressedV2Magic) block = asVersion1(block);
        auto decoded = lzfseDecode(streamOf(blocks));
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), v.plain) << name;
    }
}

// The declared size comes from the caller and is not worked out from the payload, so the
// corruption tests can make the two disagree.
Bytes lzvnBlock(std::uint32_t rawBytes, const Bytes& payload) {
    Bytes block(12);
    store32(block.data(), kLzvnMagic);
    store32(block.data() + 4, rawBytes);
    store32(block.data() + 8, static_cast<std::uint32_t>(payload.size()));
    append(block, payload);
    return block;
}

// Copies one byte at a time because a match may overlap its own output: distance 3 and length 5
// after "abc" give "abcabcab". The distance must lie between 1 and the present size.
void appendMatch(Bytes& out, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(out[out.size() - distance]);
}

TEST(LzfseTest, DecodesEveryLzvnOpcode) {
    const Bytes digits = test::bytesOf("0123456789abcdef");
    Bytes payload = {0x0e, 0xe3, 'a', 'b', 'c', 0x16}; // nop, three literals, nop
    Bytes expected = test::bytesOf("abc");
    append(payload, {0x00, 0x03}); // small distance: 3 bytes from 3 back
    appendMatch(expected, 3, 3);
    // In 0x46 the top two bits give one literal, the next three a length of 0 + 3, and the low
    // three, 110, mean the previous distance. The literal goes out first, so the match copies
    // "bcx".
    append(payload, {0x46, 'x'}); // previous distance with one literal
    expected.push_back('x');
    appendMatch(expected, 3, 3);
    payload.push_back(0xf2); // short match at the previous distance
    appendMatch(expected, 3, 2);
    // The second byte is the length less 16, so 0 stands for the shortest long match; the long
    // literal run below counts the same way.
    append(payload, {0xf0, 0x00}); // long match: 16 bytes
    appendMatch(expected, 3, 16);
    append(payload, {0xe0, 0x00}); // long literal run: 16 bytes
    append(payload, digits);
    append(expected, digits);
    // The distance's low six bits sit above two extra length bits in the second byte, hence the
    // shift: 16 << 2 is 0x40, and the length stays at 0 + 3.
    append(payload, {0xa0, 16 << 2, 0x00}); // medium distance 16
    appendMatch(expected, 16, 3);
    // The low bits 111 select a full 16-bit distance, low byte first, so 0x10, 0x00 is 16.
    append(payload, {0x07, 0x10, 0x00}); // large distance 16
    appendMatch(expected, 16, 3);
    // The end opcode takes eight bytes, 0x06 and seven zeros. The output built so far, 50 bytes,
    // becomes the block's declared size.
    append(payload, {0x06, 0, 0, 0, 0, 0, 0, 0});
    auto decoded = lzfseDecode(streamOf({lzvnBlock(static_cast<std::uint32_t>(expected.size()), payload)}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), expected);
}

TEST(LzfseTest, LzvnEncoderReachesEveryDistanceRange) {
    // Repeats 40 000, 5 000 and 1 000 bytes back exercise the large, medium and small distance forms.
    Bytes input = test::randomBytes(40000, 1);
    // After exactly 40000 bytes of noise, this copy of the start can only be matched from 40000
    // back.
    append(input, Bytes(input.begin(), input.begin() + 3000));
    Bytes piece = test::randomBytes(5000, 2);
    append(input, piece);
    append(input, piece);
    Bytes small = test::randomBytes(1000, 3);
    append(input, small);
    append(input, small);
    Bytes payload;
    lzvnEncode(input, payload);
    // The repeats total 3000 + 5000 + 1000 = 9000 bytes. Saving more than 8000 needs all three:
    // losing even the smallest leaves 8000 at best, before the cost of the opcodes.
    EXPECT_LT(payload.size(), input.size() - 8000);
    auto decoded = lzfseDecode(streamOf({lzvnBlock(static_cast<std::uint32_t>(input.size()), payload)}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), input);
}

TEST(LzfseTest, RefusesCorruptStreams) {
    const Vector utf8 = vectorNamed("utf8-text");
    const Bytes block2 = blocksOf(utf8.stream).at(0);
    // Parses the good block's header, lets the caller change a field, and writes it back before
    // the untouched payload. Any refusal then comes from that one change.
    auto withHeader = [&](auto change) {
        CompressedBlockHeader h;
        std::size_t headerSize = 0;
        EXPECT_EQ(readCompressedBlockHeader(block2, h, headerSize), "");
        change(h);
        Bytes block;
        appendV2BlockHeader(block, h);
        block.insert(block.end(), block2.begin() + static_cast<std::ptrdiff_t>(headerSize), block2.end());
        return streamOf({block});
    };
    Bytes trailing = utf8.stream;
    trailing.push_back(0);
    Bytes noEnd(utf8.stream.begin(), utf8.stream.end() - 4);
    Bytes unknown = utf8.stream;
    // The magic is read low byte first, so 'b', 'v', 'x', 'Z' is reported as 0x5a787662.
    unknown[3] = 'Z';
    Bytes rawTooLong = {'b', 'v', 'x', '-', 0xff, 0xff, 0xff, 0xff, 'a', 'b'};

    struct Case {
        const char* what;
        Bytes stream;
        const char* fault;
    };
    // Each stream should fail for its own reason, so the other values are kept consistent. The
    // match at distance 5 after two literals declares 2 + 3 = 5 bytes, and the repeat without a
    // distance 1 + 3 = 4, so neither is refused for its size. The states 64 and 256 are the first
    // values past their tables.
    const Case cases[] = {
        {"empty input", {}, "truncated"},
        {"a byte after the end marker", trailing, "after the end-of-stream marker"},
        {"no end marker", noEnd, "without the end-of-stream marker"},
        {"an unknown block magic", unknown, "unknown block magic 0x5a787662"},
        {"an uncompressed block longer than the input", rawTooLong, "truncated: uncompressed block"},
        {"an undefined LZVN opcode", streamOf({lzvnBlock(3, {0xe3, 'a', 'b', 'c', 0x70})}),
         "undefined LZVN opcode 0x70"},
        {"an LZVN match before the output", streamOf({lzvnBlock(5, {0xe2, 'a', 'b', 0x00, 0x05})}),
         "reaches before"},
        {"an LZVN repeat with no distance yet", streamOf({lzvnBlock(4, {0xe1, 'a', 0xf3})}),
         "match distance 0"},
        {"an LZVN block shorter than declared", streamOf({lzvnBlock(4, {0xe3, 'a', 'b', 'c', 0x06})}),
         "1 bytes short"},
        {"an LZVN block longer than declared", streamOf({lzvnBlock(2, {0xe3, 'a', 'b', 'c', 0x06})}),
         "past the block's declared size"},
        {"an LZVN payload without its end", streamOf({lzvnBlock(3, {0xe3, 'a', 'b', 'c'})}),
         "without its end"},
        {"an LZVN payload cut inside a literal run", streamOf({lzvnBlock(3, {0xe3, 'a'})}), "truncated"},
        {"literal frequencies that do not sum up", withHeader([](auto& h) { h.literalFreq[0] += 1; }),
         "literal frequencies"},
        {"L frequencies that do not sum up", withHeader([](auto& h) { h.lFreq[1] += 1; }), "frequencies"},
        {"an L state out of range", withHeader([](auto& h) { h.lState = 64; }), "state out of range"},
        {"a D state out of range", withHeader([](auto& h) { h.dState = 256; }), "state out of range"},
        {"a raw size one too big", withHeader([](auto& h) { h.nRawBytes += 1; }), "not the"},
        {"a raw size one too small", withHeader([](auto& h) { h.nRawBytes -= 1; }),
         "past the block's declared size"},
        {"a literal payload cut short", withHeader([](auto& h) { h.nLiteralPayloadBytes -= 1; }), "corrupt"},
        {"a payload longer than the input", withHeader([](auto& h) { h.nLmdPayloadBytes += 100; }),
         "truncated: payload"},
        {"more literals than output", withHeader([](auto& h) { h.nLiterals = h.nRawBytes + 8; }), "literals"},
        {"an impossible raw size", withHeader([](auto& h) { h.nRawBytes = 0x7fffffff; }), "cannot come from"},
        {"a truncated header", Bytes(block2.begin(), block2.begin() + 20), "truncated"},
    };
    for (const Case& c : cases)
        expectRefused(c.stream, c.fault, c.what);
    // A version 2 header whose size field leaves no room for the frequency tables.
    Bytes badSize = utf8.stream;
    // Byte 24 begins the last packed field, whose low 32 bits are the header size. The fixed part
    // alone takes 32 bytes, so 31 is the largest impossible value.
    store32(badSize.data() + 24, 31);
    expectRefused(badSize, "header size 31", "a header size below 32");
    Bytes emptyHeader = {'b', 'v', 'x', '2'};
    // Forty bytes cover the fixed 32, so the refusal comes from the size field and not from
    // missing input.
    emptyHeader.resize(40, 0);
    expectRefused(emptyHeader, "header size 0", "a header of zeros");
}

TEST(LzfseTest, RefusesEveryTruncation) {
    for (const char* name :
         {"one-byte", "seven-bytes", "short-text", "utf8-text", "medium-text", "large-mixed"}) {
        Vector v = vectorNamed(name);
        // Streams below 800 bytes are cut at every length, longer ones at about 400 to 800 evenly
        // spaced lengths. The end marker comes last, so no shorter prefix is complete.
        std::size_t step = std::max<std::size_t>(1, v.stream.size() / 400);
        for (std::size_t size = 0; size < v.stream.size(); size += step) {
            auto result =
                lzfseDecode(Bytes(v.stream.begin(), v.stream.begin() + static_cast<std::ptrdiff_t>(size)));
            EXPECT_FALSE(result) << name << " cut to " << size << " bytes decoded";
        }
    }
}

// Each decode of a changed copy of the megabyte of zeros first makes room for the megabyte its header
// declares; under the address sanitizer that room is a fresh mapping every time, cleared page by page
// (about 13 ms of CPU a decode, against about 0.1 ms plain: the test took some 30 CPU-seconds there, a
// minute and more on a loaded machine), so there the test changes every fourth byte of that stream and
// every byte plain. The fuzz tree's LZFSE fuzzer, seeded with these streams, changes their bytes under
// the sanitizers as well.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kZerosStride = 4;
#else
constexpr std::size_t kZerosStride = 1;
#endif

TEST(LzfseTest, ChangedBytesNeverEscapeTheLimit) {
    // Without a checksum some changes decode to other data; none may crash, hang or overrun the limit.
    for (const char* name : {"short-text", "utf8-text", "zeros-1m", "medium-text"}) {
        Vector v = vectorNamed(name);
        std::size_t step = std::max<std::size_t>(1, v.stream.size() / 600);
        if (std::string_view(name) == "zeros-1m") step *= kZerosStride;
        for (std::size_t i = 0; i < v.stream.size(); i += step) {
            // The lowest bit, the highest bit and all bits are flipped in turn; none of these
            // leaves the byte as it was.
            for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
                Bytes changed = v.stream;
                changed[i] ^= flip;
                // Without the cut flag, output past the limit is an error rather than a prefix.
                // The limit leaves room for the full megabyte, so harmless changes can still
                // decode.
                auto result = lzfseDecode(changed, DecodeLimit{2000000});
                if (result) {
                    EXPECT_LE(result.value().size(), 2000000u);
                }
            }
        }
    }
}

// Decoding into a ByteBuffer is the same decoder with another destination: the same bytes, the same
// limits. The large input's stream is so small that the decoder first trusts it with far less room than
// it decodes to (256 bytes a stream byte, and a megabyte), so the buffer grows as it goes: from the heap
// into a mapping of its own, and that mapping again.
TEST(LzfseTest, DecodingIntoABufferGivesTheSameBytes) {
    // Both decoders must agree on success, on the bytes and on the exact error text. The ASSERT
    // and the early return leave only this lambda.
    auto same = [](const Bytes& stream, DecodeLimit limit, const std::string& what) {
        auto expected = lzfseDecode(stream, limit);
        auto decoded = lzfseDecodeToBuffer(stream, limit);
        ASSERT_EQ(bool(decoded), bool(expected)) << what;
        if (!expected) {
            EXPECT_EQ(decoded.error(), expected.error()) << what;
            return;
        }
        EXPECT_EQ(Bytes(decoded.value().span().begin(), decoded.value().span().end()), expected.value())
            << what;
    };
    for (const char* name : kVectors) {
        Vector v = vectorNamed(name);
        same(v.stream, {}, name);
        same(v.stream, DecodeLimit{v.plain.size() / 2, true}, std::string(name) + " cut in half");
        // Without the cut flag the same limit refuses, so this call compares error texts where the
        // one above compares prefixes.
        same(v.stream, DecodeLimit{v.plain.size() / 2}, std::string(name) + " over a limit");
    }
    Bytes large(std::size_t{9} << 20, 0);
    // A marked byte every 4099 positions, with changing values such as 32 and then 64, makes a
    // misplaced or lost piece visible, which zeros alone would not.
    for (std::size_t i = 0; i < large.size(); i += 4099)
        large[i] = std::uint8_t(i >> 7);
    const Bytes stream = lzfseEncode(large);
    // Guards the premise of the test: the stream must stay below 12288 bytes, so that the first
    // room is under 4 MiB and the 9 MiB output forces the buffer to grow.
    ASSERT_LT(stream.size() * 256 + (1u << 20), std::size_t{4} << 20);
    same(stream, {}, "9 MiB from a small stream");
    same(stream, DecodeLimit{large.size() - 5, true}, "9 MiB cut short");
}

TEST(LzfseTest, LimitRefusesOrCutsWithoutTrustingDeclaredSizes) {
    const Vector zeros = vectorNamed("zeros-1m");
    expectRefused(zeros.stream, "limit of 1000", "a megabyte under a 1000-byte limit", DecodeLimit{1000});
    auto cut = lzfseDecode(zeros.stream, DecodeLimit{1000, true});
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut.value(), Bytes(1000, 0));

    for (const char* name : {"large-mixed", "short-text", "one-byte", "lzvn-range-text"}) {
        Vector v = vectorNamed(name);
        // Nothing, half, and all but the last byte; for the one-byte vector all three come to 0.
        for (std::size_t size : {std::size_t{0}, v.plain.size() / 2, v.plain.size() - 1}) {
            auto prefix = lzfseDecode(v.stream, DecodeLimit{size, true});
            ASSERT_TRUE(prefix) << name << ": " << prefix.error();
            EXPECT_EQ(prefix.value(),
                      Bytes(v.plain.begin(), v.plain.begin() + static_cast<std::ptrdiff_t>(size)));
        }
        // A limit above the real size must neither pad the output nor count as a cut.
        auto whole = lzfseDecode(v.stream, DecodeLimit{v.plain.size() + 100, true});
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole.value(), v.plain);
    }

    // Declared sizes far beyond the data are refused before anything is allocated for them.
    Bytes huge = {'b', 'v', 'x', 'n', 0xff, 0xff, 0xff, 0x7f, 0x08, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0};
    expectRefused(streamOf({huge}), "corrupt: LZVN block declares", "an LZVN block claiming 2 GiB");
    Bytes claims = vectorNamed("zeros-1m").stream;
    // Overwrites the declared raw size, which follows the magic; the payload stays that of one
    // megabyte.
    store32(claims.data() + 4, 0xfffffff0);
    expectRefused(claims, "cannot come from", "a compressed block claiming 4 GiB");
    Bytes raw = {'b', 'v', 'x', '-', 0xf0, 0xff, 0xff, 0xff};
    // Leaves 4992 bytes after the 8-byte header, far fewer than the 4294967280 declared.
    raw.resize(5000, 'x');
    expectRefused(raw, "truncated: uncompressed block of 4294967280 bytes",
                  "an uncompressed block claiming 4 GiB");
}

} // namespace
} // namespace tolvarine
