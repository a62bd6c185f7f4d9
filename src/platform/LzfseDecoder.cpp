/*
 * Decodes a whole LZFSE stream block by block: run() reads each magic, passes the block to its
 * decoder and stops at the end marker, at an error or when a truncating caller has enough. The
 * blocks append to one output, so matches can reach into earlier blocks, and the position and last
 * distances carry over. A compressed block takes two passes, first its literals into a side
 * buffer, then the L, M, D triples that weave them together with matches. Helpers report problems
 * as text, empty for success, and run() adds the block's offset. The two public functions differ
 * only in the container they fill.
 */
#include "platform/Fse.h"
#include "platform/LzOutput.h"
#include "platform/Lzfse.h"
#include "platform/LzfseFormat.h"
#include "platform/Lzvn.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace tolvarine {

namespace lzfse {

namespace {

// Header counts are 20-bit fields in version 2; version 1 headers never held more.
constexpr std::uint32_t kMaxBlockCount = (1u << 20) - 1;

// The most output one byte of LZVN payload can stand for (a two-byte match opcode of 271 bytes).
constexpr std::uint64_t kMaxLzvnExpansion = 136;

// Must run before the decode tables are built: their arrays have exactly one entry per state, so
// frequencies adding up to more than the state count would not fit.
std::string validate(const CompressedBlockHeader& h) {
    if (h.literalBits < -8 || h.literalBits > 0 || h.lmdBits < -8 || h.lmdBits > 0)
        return "corrupt header: stream bit counts out of range";
    if (h.nLiterals > kMaxBlockCount || h.nMatches > kMaxBlockCount)
        return "corrupt header: " + std::to_string(h.nLiterals) + " literals and " +
               std::to_string(h.nMatches) + " matches exceed what a block can hold";
    // Literals are coded in groups of four, so up to three may be padding: a block of 5 bytes can
    // carry 8 literals.
    if (h.nLiterals > std::uint64_t{h.nRawBytes} + 3)
        return "corrupt header: more literals than decoded bytes";
    // Each decoded byte is a literal or part of a match, and a match gives at most kMaxMValue
    // bytes. The sum is done in 64 bits so that it cannot wrap.
    if (h.nRawBytes > std::uint64_t{h.nLiterals} + std::uint64_t{h.nMatches} * kMaxMValue)
        return "corrupt header: " + std::to_string(h.nRawBytes) + " decoded bytes cannot come from " +
               std::to_string(h.nLiterals) + " literals and " + std::to_string(h.nMatches) + " matches";
    for (std::uint16_t s : h.literalState)
        if (s >= kLiteralStates) return "corrupt header: literal state out of range";
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates)
        return "corrupt header: L, M or D state out of range";
    int literalSum = frequencySum(h.literalFreq);
    // A block without literals never uses the table, so a smaller sum passes then; the L, M and D
    // sums below follow the same rule for matches.
    if (literalSum > kLiteralStates || (h.nLiterals > 0 && literalSum != kLiteralStates))
        return "corrupt header: literal frequencies sum to " + std::to_string(literalSum) + ", not 1024";
    int lSum = frequencySum(h.lFreq);
    int mSum = frequencySum(h.mFreq);
    int dSum = frequencySum(h.dFreq);
    bool used = h.nMatches > 0;
    if (lSum > kLStates || mSum > kMStates || dSum > kDStates ||
        (used && (lSum != kLStates || mSum != kMStates || dSum != kDStates)))
        return "corrupt header: L, M or D frequencies do not sum to their state counts";
    return "";
}

// The decoded size the block headers add up to, read without decoding: one allocation then serves the
// whole stream. Only a hint; the decoder checks every block again.
std::uint64_t declaredSize(std::span<const std::uint8_t> in) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    // Each block header read here has its decoded size in bytes 4 to 7, so eight bytes are the
    // least worth looking at. The end marker matches no branch and ends the walk.
    while (in.size() - at >= 8) {
        const std::uint8_t* p = in.data() + at;
        std::uint32_t magic = load32(p);
        std::uint64_t blockSize = 0;
        if (magic == kUncompressedMagic) {
            blockSize = 8 + std::uint64_t{load32(p + 4)};
        } else if (magic == kLzvnMagic && in.size() - at >= 12) {
            blockSize = 12 + std::uint64_t{load32(p + 8)};
        } else if (magic == kCompressedV2Magic && in.size() - at >= kV2FixedHeaderSize) {
            std::uint64_t f0 = load64(p + 8), f1 = load64(p + 16), f2 = load64(p + 24);
            // Version 2 packs its sizes: the header size is the low 32 bits of the third word, and
            // the two payload sizes are 20-bit fields in the first and second.
            blockSize = (f2 & 0xffffffff) + ((f0 >> 20) & 0xfffff) + ((f1 >> 40) & 0xfffff);
        } else if (magic == kCompressedV1Magic && in.size() - at >= kV1HeaderSize) {
            blockSize = kV1HeaderSize + std::uint64_t{load32(p + 20)} + load32(p + 24);
        } else {
            break;
        }
        total += load32(p + 4);
        // The size comes from the input, so a value under 8, which might not advance at all, ends
        // the walk, as does one past the end. The block's decoded size has already been counted by
        // then.
        if (blockSize < 8 || blockSize > in.size() - at) break;
        at += static_cast<std::size_t>(blockSize);
    }
    return total;
}

// One object decodes one stream: run() does not reset the produced count or the repeat distances,
// which carry state between blocks.
class StreamDecoder {
public:
    StreamDecoder(std::span<const std::uint8_t> input, DecodeLimit limit, LzBuffer& sink)
        : in(input), limit(limit), sink(sink) {}

    // Leaves the output in the sink, cut to the bytes decoded; nothing when the stream decodes.
    std::optional<PlatformError> run() {
        // The hint is bounded by the input too: a few bytes claiming gigabytes must not get them.
        std::uint64_t plausible = std::uint64_t{in.size()} * 256 + (1u << 20);
        // The smallest of the three wins. A 100-byte input that claims 4 GB starts with at most
        // 100 * 256 + 1048576 = 1074176 bytes plus the slack, and the buffer grows from there if
        // the blocks really deliver more.
        const std::size_t initial =
            static_cast<std::size_t>(std::min({declaredSize(in), plausible, std::uint64_t{limit.maxSize}})) +
            kOutputSlack;
        output = LzOutput{&sink, sink.resize(initial), initial, 0, 0, 0};
        std::size_t at = 0;
        for (;;) {
            std::size_t left = in.size() - at;
            if (left < 4) {
                // A stream that stops cleanly after a block is still an error, because only the
                // end marker shows that nothing was lost.
                return failure(at, left == 0 ? "truncated: the stream ends without the end-of-stream marker"
                                             : "truncated: block magic");
            }
            std::uint32_t magic = load32(in.data() + at);
            std::string problem;
            std::size_t next = at;
            bool full = false;
            switch (magic) {
            case kEndOfStreamMagic:
                if (left != 4)
                    return failure(at, std::to_string(left - 4) +
                                           " unexpected bytes after the end-of-stream marker");
                // Cuts off the slack and any room that was reserved but not filled.
                sink.resize(produced);
                return std::nullopt;
            case kUncompressedMagic:
                problem = uncompressedBlock(at, next, full);
                break;
            case kLzvnMagic:
                problem = lzvnBlock(at, next, full);
                break;
            case kCompressedV1Magic:
            case kCompressedV2Magic:
                problem = compressedBlock(at, next, full);
                break;
            default: {
                char text[64];
                std::snprintf(text, sizeof text, "corrupt: unknown block magic 0x%08x", magic);
                problem = text;
            }
            }
            if (!problem.empty()) return failure(at, problem);
            // Leaves the loop, not the switch. Whatever follows in the input, the end marker
            // included, is then not looked at, and the output so far counts as a success.
            if (full) break;
            at = next;
        }
        sink.resize(produced);
        return std::nullopt;
    }

private:
    PlatformError failure(std::size_t at, const std::string& problem) const {
        return platformError("LZFSE: " + problem + " (block at offset " + std::to_string(at) + ")");
    }

    // Decides how much of a block of `rawBytes` to decode; the block decoder makes room as it goes.
    // `full` is set when the caller's limit falls inside the block or at its end.
    std::string prepare(std::uint64_t rawBytes, bool& full) {
        // Cannot wrap, since each block's stop is set at or below the limit.
        std::size_t room = limit.maxSize - produced;
        if (rawBytes > room && !limit.truncate)
            return "over the limit: the block adds " + std::to_string(rawBytes) + " bytes to " +
                   std::to_string(produced) + ", more than the limit of " + std::to_string(limit.maxSize);
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(rawBytes, room));
        output.pos = produced;
        output.blockEnd = produced + static_cast<std::size_t>(rawBytes);
        output.stop = produced + take;
        output.makeRoom(produced);
        // Without truncation, output that lands exactly on the limit is not full, so the end
        // marker is still required. With it, 60 bytes produced, a limit of 100 and a block of 40
        // end the decoding.
        full = take < rawBytes || (limit.truncate && produced + take == limit.maxSize);
        return "";
    }

    std::string uncompressedBlock(std::size_t at, std::size_t& next, bool& full) {
        if (in.size() - at < 8) return "truncated: uncompressed block header";
        std::uint32_t rawBytes = load32(in.data() + at + 4);
        // Subtracting from what is left, rather than adding to the offset, keeps a huge declared
        // size from overflowing the comparison.
        if (in.size() - at - 8 < rawBytes)
            return "truncated: uncompressed block of " + std::to_string(rawBytes) + " bytes, only " +
                   std::to_string(in.size() - at - 8) + " remain";
        LzOutput& o = output;
        if (std::string problem = prepare(rawBytes, full); !problem.empty()) return problem;
        // The whole block can be reserved at once here, because its bytes were just found to be
        // present in the input.
        o.makeRoom(o.stop);
        std::memcpy(o.data + o.pos, in.data() + at + 8, o.stop - o.pos);
        produced = o.stop;
        next = at + 8 + rawBytes;
        return "";
    }

    std::string lzvnBlock(std::size_t at, std::size_t& next, bool& full) {
        if (in.size() - at < 12) return "truncated: LZVN block header";
        std::uint32_t rawBytes = load32(in.data() + at + 4);
        std::uint32_t payloadBytes = load32(in.data() + at + 8);
        if (in.size() - at - 12 < payloadBytes)
            return "truncated: LZVN payload of " + std::to_string(payloadBytes) + " bytes, only " +
                   std::to_string(in.size() - at - 12) + " remain";
        // A payload of 100 bytes can declare at most 13600; a larger claim is refused before any
        // room is made for it.
        if (rawBytes > std::uint64_t{payloadBytes} * kMaxLzvnExpansion)
            return "corrupt: LZVN block declares " + std::to_string(rawBytes) + " bytes from a payload of " +
                   std::to_string(payloadBytes);
        LzOutput& o = output;
        if (std::string problem = prepare(rawBytes, full); !problem.empty()) return problem;
        if (std::string problem = lzvnDecodeBlock(in.subspan(at + 12, payloadBytes), o, lzvnDistance);
            !problem.empty())
            return problem;
        produced = o.pos;
        next = at + 12 + payloadBytes;
        return "";
    }

    std::string compressedBlock(std::size_t at, std::size_t& next, bool& full) {
        CompressedBlockHeader h;
        std::size_t headerSize = 0;
        if (std::string problem = readCompressedBlockHeader(in.subspan(at), h, headerSize); !problem.empty())
            return problem;
        if (std::string problem = validate(h); !problem.empty()) return problem;
        std::uint64_t payloadBytes = std::uint64_t{h.nLiteralPayloadBytes} + h.nLmdPayloadBytes;
        if (in.size() - at - headerSize < payloadBytes)
            return "truncated: payload of " + std::to_string(payloadBytes) + " bytes, only " +
                   std::to_string(in.size() - at - headerSize) + " remain";
        const std::uint8_t* literalPayload = in.data() + at + headerSize;
        const std::uint8_t* lmdPayload = literalPayload + h.nLiteralPayloadBytes;

        LzOutput& o = output;
        // Comes before the two decoding passes, so a block over the limit fails without that work.
        // Literals must precede matches, which consume them.
        if (std::string problem = prepare(h.nRawBytes, full); !problem.empty()) return problem;
        if (std::string problem = decodeLiterals(h, literalPayload); !problem.empty()) return problem;
        if (std::string problem = decodeMatches(h, lmdPayload, o); !problem.empty()) return problem;
        produced = o.pos;
        next = at + headerSize + static_cast<std::size_t>(payloadBytes);
        return "";
    }

    std::string decodeLiterals(const CompressedBlockHeader& h, const std::uint8_t* payload) {
        // Rounded up to a multiple of four because each round below decodes one literal per state:
        // 5 literals become 8.
        std::size_t count = (std::size_t{h.nLiterals} + 3) & ~std::size_t{3};
        // Sixteen spare bytes let literal copies move whole words.
        literals.resize(count + 16);
        // Returns only after the resize, because decodeMatches copies 16 bytes from this buffer
        // even for an empty literal run.
        if (count == 0) return "";
        buildSymbolDecodeTable(h.literalFreq, kLiteralStates, literalTable.data());
        FseBitReader reader;
        if (!reader.init(payload, h.nLiteralPayloadBytes, h.literalBits))
            return "corrupt: literal stream does not end as its header says";
        std::uint32_t s0 = h.literalState[0], s1 = h.literalState[1], s2 = h.literalState[2],
                      s3 = h.literalState[3];
        const FseSymbolEntry* table = literalTable.data();
        std::uint8_t* dst = literals.data();
        for (std::size_t i = 0; i < count; i += 4) {
            // With 1024 states a literal takes at most 10 bits, so a round needs no more than 40
            // from its one refill.
            reader.refill();
            dst[i] = reader.decodeSymbol(s0, table);
            dst[i + 1] = reader.decodeSymbol(s1, table);
            dst[i + 2] = reader.decodeSymbol(s2, table);
            dst[i + 3] = reader.decodeSymbol(s3, table);
        }
        // Tested once after the loop, whose length depends on the literal count and not on the
        // stream; literals from an overrun are dropped with the error.
        if (reader.overran()) return "corrupt: literal stream is shorter than its literals need";
        return "";
    }

    std::string decodeMatches(const CompressedBlockHeader& h, const std::uint8_t* payload, LzOutput& o) {
        if (h.nMatches == 0) {
            // Literals reach the output only as part of a triple, so without triples the block
            // must be empty.
            if (o.blockEnd != o.pos) return "corrupt: block without matches declares decoded bytes";
            return "";
        }
        buildValueDecodeTable(h.lFreq, kLStates, kLExtraBits.data(), kLBaseValue.data(), lTable.data());
        buildValueDecodeTable(h.mFreq, kMStates, kMExtraBits.data(), kMBaseValue.data(), mTable.data());
        buildValueDecodeTable(h.dFreq, kDStates, kDExtraBits.data(), kDBaseValue.data(), dTable.data());
        FseBitReader reader;
        if (!reader.init(payload, h.nLmdPayloadBytes, h.lmdBits))
            return "corrupt: L, M, D stream does not end as its header says";

        std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
        std::size_t distance = lzfseDistance;
        const std::uint8_t* lit = literals.data();
        // Ends at the header's count, so literals decoded only to fill the last group of four
        // cannot be used.
        const std::uint8_t* const litEnd = lit + h.nLiterals;
        std::uint8_t* base = o.data;
        std::size_t capacity = o.capacity();
        std::size_t pos = o.pos;
        const std::size_t blockEnd = o.blockEnd;
        const std::size_t stop = o.stop;
        for (std::uint32_t i = 0; i < h.nMatches; ++i) {
            reader.refill();
            std::size_t literalCount = static_cast<std::size_t>(reader.decodeValue(lState, lTable.data()));
            std::size_t match = static_cast<std::size_t>(reader.decodeValue(mState, mTable.data()));
            std::size_t newDistance = static_cast<std::size_t>(reader.decodeValue(dState, dTable.data()));
            // A decoded 0 repeats the previous distance: 5, 0, 0, 12 is used as 5, 5, 5, 12.
            if (newDistance != 0) distance = newDistance;
            if (literalCount > static_cast<std::size_t>(litEnd - lit))
                return "corrupt: match " + std::to_string(i) + " uses more literals than the block holds";
            // Since this holds for each triple, pos never passes blockEnd and the subtraction
            // cannot wrap.
            if (literalCount + match > blockEnd - pos)
                return "corrupt: match " + std::to_string(i) + " writes past the block's declared size";
            // The match starts after its literals, so at position 10 with 5 literals a distance of
            // 15 reaches the first byte and 16 is refused. A triple without a match needs no
            // distance yet.
            if (match > 0 && (distance == 0 || distance > pos + literalCount))
                return "corrupt: match distance " + std::to_string(distance) +
                       " reaches before the start of the output";
            // Growing may move the buffer, so the local base and capacity must be read again
            // afterwards. The request is capped at stop, as makeRoom expects.
            if (pos + literalCount + match + kOutputSlack > capacity) {
                o.makeRoom(std::min(pos + literalCount + match, stop));
                base = o.data;
                capacity = o.capacity();
            }
            // With 10 bytes left, 6 literals and a match of 20 give the 6 literals and 4 match
            // bytes. The final checks are skipped because the rest of the block stays undecoded;
            // prepare has already set full, so no later block needs the distance.
            if (literalCount + match > stop - pos) {
                // The caller's limit falls inside this match: keep what fits and stop.
                std::size_t take = std::min(literalCount, stop - pos);
                std::memcpy(base + pos, lit, take);
                pos += take;
                for (; pos < stop && match > 0; ++pos, --match)
                    base[pos] = base[pos - distance];
                o.pos = stop;
                return "";
            }
            // The 16-byte copy is allowed because the literal buffer has 16 spare bytes and the
            // output has its slack.
            copyLiterals(base + pos, lit, literalCount, true);
            pos += literalCount;
            lit += literalCount;
            if (match > 0) copyMatch(base + pos, distance, match, capacity - pos);
            pos += match;
        }
        if (reader.overran()) return "corrupt: L, M, D stream is shorter than its matches need";
        // The block started at blockEnd minus its declared size, which is how the message gets the
        // number of bytes really decoded.
        if (pos != blockEnd)
            return "corrupt: block decodes to " + std::to_string(pos - (blockEnd - h.nRawBytes)) +
                   " bytes, not the " + std::to_string(h.nRawBytes) + " it declares";
        lzfseDistance = static_cast<std::uint32_t>(distance);
        o.pos = pos;
        return "";
    }

    std::span<const std::uint8_t> in;
    DecodeLimit limit;
    LzBuffer& sink;
    // The sink as the block decoders see it; its bytes and size carry over from block to block.
    LzOutput output{};
    // Output bytes of the finished blocks, which is also where the next block starts writing; it
    // moves on only when a block succeeds.
    std::size_t produced = 0;
    // Repeat-distance opcodes may refer to the block before; a stream that never does is unaffected.
    std::uint32_t lzvnDistance = 0;
    std::uint32_t lzfseDistance = 0;
    // Kept between blocks so that its memory is reused; each compressed block overwrites the
    // contents.
    std::vector<std::uint8_t> literals;
    std::array<FseSymbolEntry, kLiteralStates> literalTable;
    std::array<FseValueEntry, kLStates> lTable;
    std::array<FseValueEntry, kMStates> mTable;
    std::array<FseValueEntry, kDStates> dTable;
};

} // namespace

} // namespace lzfse

namespace {

// `Bytes` or ByteBuffer as the decoder's destination.
template <typename Buffer> class Sink final : public lzfse::LzBuffer {
public:
    std::uint8_t* resize(std::size_t size) override {
        bytes.resize(size);
        return bytes.data();
    }
    Buffer bytes;
};

template <typename Buffer> Result<Buffer> decodeInto(std::span<const std::uint8_t> input, DecodeLimit limit) {
    Sink<Buffer> sink;
    // A returned error replaces the result, and whatever was already decoded goes away with the
    // sink.
    if (auto error = lzfse::StreamDecoder(input, limit, sink).run()) return std::move(*error);
    // The move is needed: a member of a local object is not moved implicitly on return, so the
    // output would be copied.
    return std::move(sink.bytes);
}

} // namespace

Result<Bytes> lzfseDecode(std::span<const std::uint8_t> input, DecodeLimit limit) {
    return decodeInto<Bytes>(input, limit);
}

Result<ByteBuffer> lzfseDecodeToBuffer(std::span<const std::uint8_t> input, DecodeLimit limit) {
    return decodeInto<ByteBuffer>(input, limit);
}

} // namespace tolvarine
