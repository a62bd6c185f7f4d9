/*
 * Decodes one LZVN payload into the caller's LzOutput. A table built at compile time sorts each
 * opcode byte into a kind; the loop derives literal count, match length and distance from it,
 * checks them against payload and output bounds, and only then copies, literals before match. The
 * distance outlives its opcode, because later opcodes may reuse it, and it passes between calls
 * through previousDistance. out.blockEnd is the declared end of the block, while out.stop may come
 * earlier and ends decoding without an error.
 */
#include "platform/LzfseFormat.h"
#include "platform/Lzvn.h"

#include <algorithm>
#include <array>
#include <string>

namespace tolvarine::lzfse {

namespace {

// In the patterns, L, M and D bits belong to the literal count, match length and distance. Match
// kinds without D bits use the distance already in force.
enum class Op : std::uint8_t {
    SmallDistance,    // LLMMMDDD DDDDDDDD, literals
    MediumDistance,   // 101LLMMM DDDDDDMM DDDDDDDD, literals
    LargeDistance,    // LLMMM111 DDDDDDDD DDDDDDDD, literals
    PreviousDistance, // LLMMM110, literals
    SmallLiteral,     // 1110LLLL, literals
    LargeLiteral,     // 11100000 LLLLLLLL, literals
    SmallMatch,       // 1111MMMM
    LargeMatch,       // 11110000 MMMMMMMM
    EndOfStream,
    Nop,
    Undefined,
};

constexpr std::array<Op, 256> makeOpTable() {
    std::array<Op, 256> table{};
    // The order of the tests matters, since exact opcodes and high-bit ranges overlap the low-bit
    // patterns: 0x06 would otherwise match the repeat pattern, and 0xa7 is a medium distance
    // although its low bits are 111.
    for (int op = 0; op < 256; ++op) {
        Op kind;
        if (op == 0x06)
            kind = Op::EndOfStream;
        else if (op == 0x0e || op == 0x16)
            kind = Op::Nop;
        else if (op < 0x40 && (op & 7) == 6) // a repeat match without literals has its own opcode
            kind = Op::Undefined;
        else if ((op >= 0x70 && op <= 0x7f) || (op >= 0xd0 && op <= 0xdf))
            kind = Op::Undefined;
        else if (op >= 0xa0 && op <= 0xbf)
            kind = Op::MediumDistance;
        else if (op == 0xe0)
            kind = Op::LargeLiteral;
        else if (op > 0xe0 && op <= 0xef)
            kind = Op::SmallLiteral;
        else if (op == 0xf0)
            kind = Op::LargeMatch;
        else if (op > 0xf0)
            kind = Op::SmallMatch;
        else if ((op & 7) == 7)
            kind = Op::LargeDistance;
        else if ((op & 7) == 6)
            kind = Op::PreviousDistance;
        else
            kind = Op::SmallDistance;
        table[static_cast<std::size_t>(op)] = kind;
    }
    return table;
}

constexpr std::array<Op, 256> kOps = makeOpTable();

std::string hexByte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

} // namespace

std::string lzvnDecodeBlock(std::span<const std::uint8_t> payload, LzOutput& out,
                            std::uint32_t& previousDistance) {
    const std::uint8_t* const begin = payload.data();
    const std::uint8_t* const end = begin + payload.size();
    const std::uint8_t* src = begin;
    std::size_t distance = previousDistance;
    for (;;) {
        if (src >= end) return "truncated: LZVN payload ends without its end-of-stream opcode";
        const std::size_t at = static_cast<std::size_t>(src - begin);
        const std::uint8_t op = *src;
        const std::size_t left = static_cast<std::size_t>(end - src);
        std::size_t opSize = 1;
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (kOps[op]) {
        case Op::SmallDistance:
            opSize = 2;
            // With operand bytes missing, the case leaves before reading them; literals is still
            // 0, and the shared length check after the switch reports the truncation.
            if (left < opSize) break;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            // Bytes 0x4a 0x10 give 1 literal, a match of 1 + 3 = 4 and distance 2 << 8 | 16 = 528.
            distance = static_cast<std::size_t>(op & 7) << 8 | src[1];
            break;
        case Op::MediumDistance:
            opSize = 3;
            if (left < opSize) break;
            literals = (op >> 3) & 3;
            // Bytes 0xa9 0x07 0x01 give 1 literal, a match of (1 << 2 | 3) + 3 = 10 and distance 1
            // | 1 << 6 = 65.
            match = ((op & 7u) << 2 | (src[1] & 3u)) + 3;
            distance = static_cast<std::size_t>(src[1] >> 2) | static_cast<std::size_t>(src[2]) << 6;
            break;
        case Op::LargeDistance:
            opSize = 3;
            if (left < opSize) break;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = load16(src + 1);
            break;
        case Op::PreviousDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            break;
        case Op::SmallLiteral:
            literals = op & 15;
            break;
        case Op::LargeLiteral:
            opSize = 2;
            // The short form covers counts up to 15, so the extra byte starts at 16 and reaches
            // 271.
            if (left >= opSize) literals = src[1] + 16u;
            break;
        case Op::SmallMatch:
            match = op & 15;
            break;
        case Op::LargeMatch:
            opSize = 2;
            if (left >= opSize) match = src[1] + 16u;
            break;
        case Op::EndOfStream:
            if (out.pos != out.blockEnd)
                return "corrupt: LZVN block ends " + std::to_string(out.blockEnd - out.pos) +
                       " bytes short of its declared size";
            // Only this exit hands the distance back; the returns at out.stop leave
            // previousDistance as it was.
            previousDistance = static_cast<std::uint32_t>(distance);
            return "";
        case Op::Nop:
            ++src;
            continue;
        case Op::Undefined:
            return "corrupt: undefined LZVN opcode " + hexByte(op) + " at payload offset " +
                   std::to_string(at);
        }
        if (left < opSize + literals)
            return "truncated: LZVN payload ends inside the opcode at payload offset " + std::to_string(at);
        const std::uint8_t* literalBytes = src + opSize;
        src += opSize + literals;

        // Checked before the copy and against blockEnd, not stop: running past the caller's limit
        // is allowed, running past the declared size is an error.
        if (literals + match > out.blockEnd - out.pos)
            return "corrupt: LZVN opcode at payload offset " + std::to_string(at) +
                   " writes past the block's declared size";
        // This opcode's own literals count as history, because they are written before the match.
        // At position 0 with 3 literals, distance 3 is valid and 4 is not. Distance 0 means none
        // has been set yet or the opcode carried zero.
        if (match > 0 && (distance == 0 || distance > out.pos + literals))
            return "corrupt: match distance " + std::to_string(distance) + " at payload offset " +
                   std::to_string(at) + " reaches before the start of the output";
        out.makeRoom(std::min(out.pos + literals + match, out.stop));
        // Computed after makeRoom, so it does not rely on the buffer staying in place.
        std::uint8_t* dst = out.data + out.pos;
        if (literals + match > out.stop - out.pos) {
            // The caller's limit falls inside this opcode: keep what fits and stop.
            std::size_t room = out.stop - out.pos;
            // Literals get the room first and the match takes what is left, possibly nothing.
            std::size_t take = std::min(literals, room);
            std::memcpy(dst, literalBytes, take);
            std::size_t copied = std::min(match, room - take);
            // Copying byte by byte in ascending order lets a match overlap its own output:
            // distance 1 repeats the last byte.
            for (std::size_t i = 0; i < copied; ++i)
                dst[take + i] = dst[take + i - distance];
            out.pos = out.stop;
            return "";
        }
        // The last argument tells whether at least 16 payload bytes remain from the first literal
        // on, whatever the literal count is.
        copyLiterals(dst, literalBytes, literals, end - literalBytes >= static_cast<std::ptrdiff_t>(16));
        out.pos += literals;
        if (match > 0) {
            copyMatch(out.data + out.pos, distance, match, out.capacity() - out.pos);
            out.pos += match;
        }
        // If stop equals blockEnd the loop goes on, so a full block must still present its
        // end-of-stream opcode.
        if (out.pos == out.stop && out.stop < out.blockEnd) return "";
    }
}

} // namespace tolvarine::lzfse
