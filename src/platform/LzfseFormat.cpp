/*
 * Converts compressed block headers between their stored forms and CompressedBlockHeader. Version
 * 1 is read from fixed offsets, while version 2 packs its fields into three 64-bit words and
 * follows them with 360 prefix-coded frequencies; writing produces version 2 only. readV2 and
 * appendV2BlockHeader must agree on the bit offsets, the frequency code and the table order, which
 * both take from frequencyAt, so a change on one side needs its match on the other. Read errors
 * come back as text, with an empty string for success.
 */
#include "platform/LzfseFormat.h"

namespace tolvarine::lzfse {

namespace {

// width must stay below 64, because a shift by the full word size is undefined.
std::uint64_t bitsAt(std::uint64_t word, int offset, int width) {
    return (word >> offset) & ((std::uint64_t{1} << width) - 1);
}

// Frequencies in a version 2 header use a small prefix code, read from the low bits up:
// xx0 -> 0 or 1 (2 bits), x01 -> 2 or 3 (3 bits), xx011 -> 4..7 (5 bits),
// xxxx0111 -> 8..23 (8 bits), 10 bits + 1111 -> 24..1047 (14 bits).
int decodeFrequency(std::uint32_t bits, std::uint16_t& value) {
    // The tests go from the shortest ending to the longest, each ruling out the codes before it.
    // The return value is the length of the code, which can exceed the number of bits the caller
    // holds, so the caller has to compare the two.
    if ((bits & 1) == 0) {
        value = static_cast<std::uint16_t>((bits >> 1) & 1);
        return 2;
    }
    if ((bits & 3) == 1) {
        value = static_cast<std::uint16_t>(2 + ((bits >> 2) & 1));
        return 3;
    }
    if ((bits & 7) == 3) {
        value = static_cast<std::uint16_t>(4 + ((bits >> 3) & 3));
        return 5;
    }
    // For example 0x37 ends in 0111 with 3 above it, giving 8 + 3 = 11.
    if ((bits & 15) == 7) {
        value = static_cast<std::uint16_t>(8 + ((bits >> 4) & 15));
        return 8;
    }
    value = static_cast<std::uint16_t>(24 + ((bits >> 4) & 0x3ff));
    return 14;
}

// Mirror of decodeFrequency: the offset within the range goes above the ending that marks the
// range, so 11 becomes 7 | 3 << 4 = 0x37. Values above 1047 do not fit the longest code; the
// largest state count, 1024, does.
void encodeFrequency(std::uint16_t value, std::uint32_t& bits, int& count) {
    if (value < 2) {
        bits = value << 1;
        count = 2;
    } else if (value < 4) {
        bits = 1u | (value - 2u) << 2;
        count = 3;
    } else if (value < 8) {
        bits = 3u | (value - 4u) << 3;
        count = 5;
    } else if (value < 24) {
        bits = 7u | (value - 8u) << 4;
        count = 8;
    } else {
        bits = 15u | (value - 24u) << 4;
        count = 14;
    }
}

// Both header versions store the tables in this order: L, M, D, literals.
template <typename Header> auto& frequencyAt(Header& header, std::size_t index) {
    // Index 45 passes the 20 L and 20 M entries and lands on dFreq[5]. The index must be below
    // kFrequencyCount, as the last table takes whatever remains.
    if (index < kLSymbols) return header.lFreq[index];
    index -= kLSymbols;
    if (index < kMSymbols) return header.mFreq[index];
    index -= kMSymbols;
    if (index < kDSymbols) return header.dFreq[index];
    return header.literalFreq[index - kDSymbols];
}

// The caller has already checked for 772 bytes. The 360 two-byte frequencies start at offset 50
// and end at 770, so no load leaves the block.
std::string readV1(std::span<const std::uint8_t> block, CompressedBlockHeader& header) {
    const std::uint8_t* p = block.data();
    header.nRawBytes = load32(p + 4);
    header.nLiterals = load32(p + 12);
    header.nMatches = load32(p + 16);
    header.nLiteralPayloadBytes = load32(p + 20);
    header.nLmdPayloadBytes = load32(p + 24);
    header.literalBits = static_cast<std::int32_t>(load32(p + 28));
    for (int i = 0; i < 4; ++i)
        header.literalState[i] = load16(p + 32 + 2 * i);
    header.lmdBits = static_cast<std::int32_t>(load32(p + 40));
    header.lState = load16(p + 44);
    header.mState = load16(p + 46);
    header.dState = load16(p + 48);
    for (std::size_t i = 0; i < kFrequencyCount; ++i)
        frequencyAt(header, i) = load16(p + 50 + 2 * i);
    return "";
}

std::string readV2(std::span<const std::uint8_t> block, CompressedBlockHeader& header,
                   std::size_t& headerSize) {
    const std::uint8_t* p = block.data();
    std::uint64_t f0 = load64(p + 8);
    std::uint64_t f1 = load64(p + 16);
    std::uint64_t f2 = load64(p + 24);
    header.nRawBytes = load32(p + 4);
    header.nLiterals = static_cast<std::uint32_t>(bitsAt(f0, 0, 20));
    header.nLiteralPayloadBytes = static_cast<std::uint32_t>(bitsAt(f0, 20, 20));
    header.nMatches = static_cast<std::uint32_t>(bitsAt(f0, 40, 20));
    // Stored with 7 added to fit three unsigned bits: a stored 4 means -3.
    header.literalBits = static_cast<std::int32_t>(bitsAt(f0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i)
        header.literalState[i] = static_cast<std::uint16_t>(bitsAt(f1, 10 * i, 10));
    header.nLmdPayloadBytes = static_cast<std::uint32_t>(bitsAt(f1, 40, 20));
    header.lmdBits = static_cast<std::int32_t>(bitsAt(f1, 60, 3)) - 7;
    headerSize = static_cast<std::size_t>(bitsAt(f2, 0, 32));
    header.lState = static_cast<std::uint16_t>(bitsAt(f2, 32, 10));
    header.mState = static_cast<std::uint16_t>(bitsAt(f2, 42, 10));
    header.dState = static_cast<std::uint16_t>(bitsAt(f2, 52, 10));
    // Both bounds must hold before the table is read: a smaller size would put end before src, a
    // larger one past the block.
    if (headerSize < kV2FixedHeaderSize)
        return "corrupt header: header size " + std::to_string(headerSize) + " is below 32 bytes";
    if (headerSize > block.size())
        return "truncated: header of " + std::to_string(headerSize) + " bytes, only " +
               std::to_string(block.size()) + " remain";

    const std::uint8_t* src = p + kV2FixedHeaderSize;
    const std::uint8_t* end = p + headerSize;
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (std::size_t i = 0; i < kFrequencyCount; ++i) {
        // While bytes last, refilling leaves at least 25 bits, more than the longest code of 14.
        // Stopping above 24 keeps the added byte within the 32-bit accum.
        while (src < end && accumBits <= 24) {
            accum |= static_cast<std::uint32_t>(*src++) << accumBits;
            accumBits += 8;
        }
        std::uint16_t value = 0;
        int used = decodeFrequency(accum, value);
        // Beyond the last byte accum holds zeros, which can still decode as a code, so this
        // comparison is what detects a table that is too short.
        if (used > accumBits) return "corrupt header: frequency table ends early";
        frequencyAt(header, i) = value;
        accum >>= used;
        accumBits -= used;
    }
    // Up to 7 leftover bits are padding in the last byte. A whole spare byte means the header size
    // and the table disagree.
    if (src != end || accumBits >= 8) return "corrupt header: frequency table does not fill the header";
    return "";
}

} // namespace

std::string readCompressedBlockHeader(std::span<const std::uint8_t> block, CompressedBlockHeader& header,
                                      std::size_t& headerSize) {
    header = CompressedBlockHeader{};
    if (block.size() < 4) return "truncated: block magic";
    // Only the version 1 magic is tested; other values take the version 2 path, so the caller must
    // already know that the block is compressed.
    if (load32(block.data()) == kCompressedV1Magic) {
        headerSize = kV1HeaderSize;
        if (block.size() < kV1HeaderSize)
            return "truncated: version 1 header needs 772 bytes, only " + std::to_string(block.size()) +
                   " remain";
        return readV1(block, header);
    }
    // readV2 loads its fixed fields without checking, so the 32 bytes have to be ensured here.
    if (block.size() < kV2FixedHeaderSize)
        return "truncated: version 2 header needs at least 32 bytes, only " + std::to_string(block.size()) +
               " remain";
    return readV2(block, header, headerSize);
}

void appendV2BlockHeader(std::vector<std::uint8_t>& out, const CompressedBlockHeader& header) {
    std::size_t start = out.size();
    // The fixed part is set aside first and filled last, since its header size depends on the
    // table. 360 codes of 2 bits take 90 bytes and give a size of 122; with 14-bit codes
    // throughout it would be 662.
    out.resize(start + kV2FixedHeaderSize);
    std::uint64_t accum = 0;
    int accumBits = 0;
    for (std::size_t i = 0; i < kFrequencyCount; ++i) {
        std::uint32_t bits = 0;
        int count = 0;
        encodeFrequency(frequencyAt(header, i), bits, count);
        accum |= static_cast<std::uint64_t>(bits) << accumBits;
        accumBits += count;
        // At most 7 bits carry over, so accum holds no more than 21 after the next code.
        while (accumBits >= 8) {
            out.push_back(static_cast<std::uint8_t>(accum));
            accum >>= 8;
            accumBits -= 8;
        }
    }
    if (accumBits > 0) out.push_back(static_cast<std::uint8_t>(accum));
    std::uint64_t headerSize = out.size() - start;

    auto field = [](std::uint64_t value, int offset) { return value << offset; };
    // Fields are joined without masking, so an oversized value would spill into its neighbour.
    // literalBits and lmdBits must lie between -7 and 0 to become 0 to 7.
    std::uint64_t f0 = field(header.nLiterals, 0) | field(header.nLiteralPayloadBytes, 20) |
                       field(header.nMatches, 40) |
                       field(static_cast<std::uint64_t>(header.literalBits + 7), 60);
    std::uint64_t f1 = field(header.literalState[0], 0) | field(header.literalState[1], 10) |
                       field(header.literalState[2], 20) | field(header.literalState[3], 30) |
                       field(header.nLmdPayloadBytes, 40) |
                       field(static_cast<std::uint64_t>(header.lmdBits + 7), 60);
    std::uint64_t f2 =
        field(headerSize, 0) | field(header.lState, 32) | field(header.mState, 42) | field(header.dState, 52);
    // Taken after the last push_back, because growth may move the vector's storage.
    std::uint8_t* p = out.data() + start;
    store32(p, kCompressedV2Magic);
    store32(p + 4, header.nRawBytes);
    store64(p + 8, f0);
    store64(p + 16, f1);
    store64(p + 24, f2);
}

} // namespace tolvarine::lzfse
