/*
 * Turns a byte span into a complete LZFSE stream, closed by the end-of-stream magic. Inputs below
 * kLzvnThreshold become one LZVN block; larger ones are parsed by the match finder, whose
 * sequences feed BlockWriter. That class cuts sequences into triples, gathers them with their
 * literals until a block limit is reached, then entropy-codes the batch and writes header and
 * payload. Blocks are consecutive slices of the input, so sequences must arrive in input order,
 * and finish() must follow the last one. On both paths a block that does not beat plain storage is
 * stored uncompressed.
 */
#include "platform/Fse.h"
#include "platform/LzMatchFinder.h"
#include "platform/Lzfse.h"
#include "platform/LzfseFormat.h"
#include "platform/Lzvn.h"

#include <algorithm>
#include <bit>

namespace tolvarine {

namespace lzfse {

namespace {

// Positions are 32-bit inside the match finder; larger inputs are parsed in independent segments.
constexpr std::size_t kSegmentSize = std::size_t{1} << 30;

// Inverts a table of base values into a direct lookup from a value to the symbol with the largest
// base not above it. With kLBaseValue, 19 maps to symbol 16 (base 16) and 20 to symbol 17 (base
// 20). The bases must ascend, since symbol never moves back.
template <std::size_t Symbols, std::size_t Values>
constexpr std::array<std::uint8_t, Values> symbolTable(const std::array<std::int32_t, Symbols>& base) {
    std::array<std::uint8_t, Values> table{};
    std::size_t symbol = 0;
    for (std::size_t value = 0; value < Values; ++value) {
        // The bound holds symbol at the last entry, which takes all remaining values, such as 60
        // to 315 for L.
        while (symbol + 1 < Symbols && static_cast<std::size_t>(base[symbol + 1]) <= value)
            ++symbol;
        table[value] = static_cast<std::uint8_t>(symbol);
    }
    return table;
}

// The tables end at the largest codable value, so sequence() has to cut counts to 315 and 2359
// before they serve as indexes here.
constexpr auto kLSymbolOf = symbolTable<kLSymbols, kMaxLValue + 1>(kLBaseValue);
constexpr auto kMSymbolOf = symbolTable<kMSymbols, kMaxMValue + 1>(kMBaseValue);

// D symbols come in fours: after the first four, group g covers 2^(g+2) - 4 onwards with g extra bits.
std::uint8_t dSymbolOf(std::uint32_t distance) {
    if (distance < 4) return static_cast<std::uint8_t>(distance);
    // Distance 100 gives bit_width(104) = 7, so group 4 with groupBase 60. Then (100 - 60) >> 4 =
    // 2 makes symbol 18, whose base is 92, and the remaining 8 goes into the 4 extra bits.
    int group = static_cast<int>(std::bit_width(distance + 4)) - 3;
    std::uint32_t groupBase = (4u << group) - 4;
    return static_cast<std::uint8_t>(4 * group + static_cast<int>((distance - groupBase) >> group));
}

// raw must not point into out, because the resize may reallocate the vector.
void appendUncompressedBlock(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raw) {
    std::size_t at = out.size();
    out.resize(at + 8);
    store32(out.data() + at, kUncompressedMagic);
    store32(out.data() + at + 4, static_cast<std::uint32_t>(raw.size()));
    out.insert(out.end(), raw.begin(), raw.end());
}

// One coded step: a run of literals, then a match copied from distance back. The symbols stay 0
// until writeCompressedBlock has settled the final distance.
struct Triple {
    std::uint32_t literals;
    std::uint32_t match;
    std::uint32_t distance;
    std::uint8_t lSymbol = 0;
    std::uint8_t mSymbol = 0;
    std::uint8_t dSymbol = 0;
};

// Collects literals and (L, M, D) triples up to the per-block limits of standard decoders and writes
// each block as a compressed block, or as an uncompressed one where that is smaller.
class BlockWriter {
public:
    BlockWriter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out)
        : input(input), out(out) {}

    void sequence(const LzSequence& s) {
        const std::uint8_t* literalBytes = input.data() + pos;
        std::uint32_t literalCount = s.literals;
        // 700 literals with a 5000-byte match become runs of 315, 315 and 70, the last joined to a
        // match of 2359, followed by matches of 2359 and 282. A run of exactly 315 stays whole.
        while (literalCount > kMaxLValue) {
            add(literalBytes, kMaxLValue, 0, 0);
            literalBytes += kMaxLValue;
            literalCount -= kMaxLValue;
        }
        std::uint32_t match = s.match;
        std::uint32_t first = std::min(match, kMaxMValue);
        if (literalCount > 0 || first > 0) add(literalBytes, literalCount, first, s.distance);
        for (match -= first; match > 0;) {
            std::uint32_t piece = std::min(match, kMaxMValue);
            // Continuation pieces carry the same distance, so within one block it is later reduced
            // to 0.
            add(nullptr, 0, piece, s.distance);
            match -= piece;
        }
        pos += std::size_t{s.literals} + s.match;
    }

    void finish() { flush(); }

private:
    void add(const std::uint8_t* literalBytes, std::uint32_t literalCount, std::uint32_t match,
             std::uint32_t distance) {
        // Flushing comes before the insert, so a triple and its literals land in the same block.
        // Since 40000 is a multiple of four, the later padding cannot break the literal limit
        // either.
        if (literals.size() + literalCount > kLiteralsPerBlock || triples.size() == kMatchesPerBlock) flush();
        literals.insert(literals.end(), literalBytes, literalBytes + literalCount);
        triples.push_back(Triple{literalCount, match, distance});
        rawBytes += std::size_t{literalCount} + match;
    }

    void flush() {
        if (triples.empty()) return;
        std::size_t at = out.size();
        writeCompressedBlock();
        // The comparison includes the 8-byte header of the uncompressed form, and a tie goes to
        // that form. Because blockStart and rawBytes describe the slice the triples cover, raw
        // bytes can replace the block even where it begins inside a match.
        if (out.size() - at >= rawBytes + 8) {
            out.resize(at);
            appendUncompressedBlock(out, input.subspan(blockStart, rawBytes));
        }
        blockStart += rawBytes;
        rawBytes = 0;
        literals.clear();
        triples.clear();
    }

    void writeCompressedBlock() {
        CompressedBlockHeader header;
        header.nRawBytes = static_cast<std::uint32_t>(rawBytes);
        header.nMatches = static_cast<std::uint32_t>(triples.size());
        // Literals are decoded four at a time.
        std::uint8_t pad = literals.empty() ? 0 : literals.back();
        // Padding has to precede the counting below, so that the pad bytes are part of the
        // frequencies. Repeating the last literal brings in no new symbol.
        while (literals.size() % 4 != 0)
            literals.push_back(pad);
        header.nLiterals = static_cast<std::uint32_t>(literals.size());

        // A distance equal to the one before it is written as 0.
        std::uint32_t previous = 0;
        // previous starts at 0 in each block, so no block depends on the distances of another.
        // Match distances 50, 50, 50, 80 become 50, 0, 0, 80. A triple without a match leaves
        // previous alone.
        for (Triple& t : triples) {
            if (t.match == 0) {
                t.distance = 0;
            } else if (t.distance == previous) {
                t.distance = 0;
            } else {
                previous = t.distance;
            }
        }

        std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
        std::array<std::uint32_t, kLSymbols> lCounts{};
        std::array<std::uint32_t, kMSymbols> mCounts{};
        std::array<std::uint32_t, kDSymbols> dCounts{};
        for (std::uint8_t b : literals)
            ++literalCounts[b];
        // Symbols are chosen after the rewrite above, so repeated distances count as symbol 0.
        for (Triple& t : triples) {
            t.lSymbol = kLSymbolOf[t.literals];
            t.mSymbol = kMSymbolOf[t.match];
            t.dSymbol = dSymbolOf(t.distance);
            ++lCounts[t.lSymbol];
            ++mCounts[t.mSymbol];
            ++dCounts[t.dSymbol];
        }
        normalizeFrequencies(literalCounts, kLiteralStates, header.literalFreq);
        normalizeFrequencies(lCounts, kLStates, header.lFreq);
        normalizeFrequencies(mCounts, kMStates, header.mFreq);
        normalizeFrequencies(dCounts, kDStates, header.dFreq);
        std::array<FseEncodeEntry, kLiteralSymbols> literalTable;
        std::array<FseEncodeEntry, kLSymbols> lTable;
        std::array<FseEncodeEntry, kMSymbols> mTable;
        std::array<FseEncodeEntry, kDSymbols> dTable;
        buildEncodeTable(header.literalFreq, kLiteralStates, literalTable.data());
        buildEncodeTable(header.lFreq, kLStates, lTable.data());
        buildEncodeTable(header.mFreq, kMStates, mTable.data());
        buildEncodeTable(header.dFreq, kDStates, dTable.data());

        // Both streams are written last symbol first, so the decoder reading from the end meets them in
        // order. Eight zero bytes in front keep its refills inside the stream.
        payload.assign(8, 0);
        FseBitWriter literalWriter(payload, literals.size() * 10 / 8 + 8);
        std::uint32_t state[4] = {0, 0, 0, 0};
        // Four states are interleaved: the literal at index n uses state n mod 4. The padded size
        // keeps i - 4 from wrapping below zero.
        for (std::size_t i = literals.size(); i > 0; i -= 4) {
            for (int j = 3; j >= 0; --j) {
                int count = 0;
                std::uint32_t bits =
                    fseEncode(state[j], literalTable[literals[i - 4 + static_cast<std::size_t>(j)]], count);
                literalWriter.push(bits, count);
            }
            literalWriter.flush();
        }
        header.literalBits = literalWriter.finish();
        // The decoder runs in the opposite direction, so the states left at the end here are the
        // ones it starts from.
        for (int j = 0; j < 4; ++j)
            header.literalState[j] = static_cast<std::uint16_t>(state[j]);
        header.nLiteralPayloadBytes = static_cast<std::uint32_t>(payload.size());

        std::size_t lmdStart = payload.size();
        payload.resize(lmdStart + 8, 0);
        // A triple takes at most 54 bits: 6 state and 8 extra bits for L, 6 and 11 for M, 8 and 15
        // for D.
        FseBitWriter lmdWriter(payload, triples.size() * 54 / 8 + 8);
        std::uint32_t lState = 0;
        std::uint32_t mState = 0;
        std::uint32_t dState = 0;
        // State bits go above the value's extra bits: the decoder reads both as one number.
        auto pushValue = [&](std::uint32_t& s, const FseEncodeEntry& entry, std::uint32_t value,
                             std::int32_t base, int extraCount) {
            int count = 0;
            std::uint32_t stateBits = fseEncode(s, entry, count);
            // 22 literals have symbol 17 with base 20 and 3 extra bits, so extraBits is 2 and the
            // number pushed is stateBits * 8 + 2.
            std::uint64_t extraBits = value - static_cast<std::uint32_t>(base);
            lmdWriter.push(static_cast<std::uint64_t>(stateBits) << extraCount | extraBits,
                           count + extraCount);
        };
        for (std::size_t i = triples.size(); i > 0; --i) {
            const Triple& t = triples[i - 1];
            // D, M, L is the reverse of the order in which the decoder takes the three values.
            pushValue(dState, dTable[t.dSymbol], t.distance, kDBaseValue[t.dSymbol], kDExtraBits[t.dSymbol]);
            pushValue(mState, mTable[t.mSymbol], t.match, kMBaseValue[t.mSymbol], kMExtraBits[t.mSymbol]);
            pushValue(lState, lTable[t.lSymbol], t.literals, kLBaseValue[t.lSymbol], kLExtraBits[t.lSymbol]);
            lmdWriter.flush();
        }
        header.lmdBits = lmdWriter.finish();
        header.lState = static_cast<std::uint16_t>(lState);
        header.mState = static_cast<std::uint16_t>(mState);
        header.dState = static_cast<std::uint16_t>(dState);
        header.nLmdPayloadBytes = static_cast<std::uint32_t>(payload.size() - lmdStart);

        // The header precedes the payload in the stream but holds sizes and states known only
        // after encoding, hence the separate payload buffer.
        appendV2BlockHeader(out, header);
        out.insert(out.end(), payload.begin(), payload.end());
    }

    std::span<const std::uint8_t> input;
    std::vector<std::uint8_t>& out;
    // Input offset of the next sequence; blockStart lags behind it, at the first byte not yet
    // written to a block.
    std::size_t pos = 0;
    std::size_t blockStart = 0;
    std::size_t rawBytes = 0;
    std::vector<std::uint8_t> literals;
    std::vector<Triple> triples;
    std::vector<std::uint8_t> payload;
};

} // namespace

} // namespace lzfse

Bytes lzfseEncode(std::span<const std::uint8_t> input) {
    using namespace lzfse;
    Bytes out;
    out.reserve(input.size() / 2 + 64);
    if (!input.empty() && input.size() < kLzvnThreshold) {
        // Room for the LZVN block header, filled in once the payload size is known.
        out.resize(12);
        lzvnEncode(input, out);
        std::size_t payload = out.size() - 12;
        // Both sides include their block headers: 100 input bytes use LZVN only if its payload is
        // at most 95 bytes.
        if (payload + 12 < input.size() + 8) {
            store32(out.data(), kLzvnMagic);
            store32(out.data() + 4, static_cast<std::uint32_t>(input.size()));
            store32(out.data() + 8, static_cast<std::uint32_t>(payload));
        } else {
            out.clear();
            appendUncompressedBlock(out, input);
        }
    } else if (!input.empty()) {
        BlockWriter writer(input, out);
        LzMatchFinderOptions options;
        options.minMatch = 4;
        // The D symbols reach no further: the last base, 229372, plus 15 extra bits ends at
        // 262139.
        options.maxDistance = kMaxDValue;
        options.hashBits = 14;
        // One writer serves all segments, so its position carries over and a block may span a
        // segment border.
        for (std::size_t start = 0; start < input.size(); start += kSegmentSize) {
            auto segment = input.subspan(start, std::min(kSegmentSize, input.size() - start));
            findMatches(segment, options, [&](const LzSequence& s) { writer.sequence(s); });
        }
        writer.finish();
    }
    // Empty input skips both branches and yields just these four bytes.
    std::size_t at = out.size();
    out.resize(at + 4);
    store32(out.data() + at, kEndOfStreamMagic);
    return out;
}

} // namespace tolvarine
