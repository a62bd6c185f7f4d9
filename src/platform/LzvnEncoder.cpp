#include "platform/LzMatchFinder.h"
#include "platform/Lzvn.h"

#include <algorithm>
#include <bit>

namespace tolvarine::lzfse {

namespace {

constexpr std::uint32_t kMaxLzvnDistance = 65535;
constexpr std::uint32_t kMaxLiteralRun = 271;
constexpr std::uint32_t kMaxMatchRun = 271;
// How long the match of an opcode that also carries 0, 1, 2 or 3 literals can be: the longer forms
// would collide with other opcodes.
constexpr std::uint32_t kMaxMatchWithLiterals[4] = {10, 8, 6, 4};
constexpr std::uint32_t kMaxMediumMatch = 34;

class LzvnWriter {
public:
    LzvnWriter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out)
        : in(input.data()), out(out) {}

    void sequence(const LzSequence& s) {
        const std::uint8_t* literals = in + pos;
        pos += s.literals + s.match;
        if (s.match == 0 || s.literals > 3) {
            literalRuns(literals, s.literals);
            if (s.match > 0) matchWithLiterals(nullptr, 0, s.match, s.distance);
            return;
        }
        matchWithLiterals(literals, s.literals, s.match, s.distance);
    }

    void endOfStream() {
        static constexpr std::uint8_t kEnd[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        out.insert(out.end(), kEnd, kEnd + 8);
    }

private:
    // Literal runs (1110LLLL) and repeat-distance match runs (1111MMMM) share one form: the length in
    // the low bits, or the bare opcode and the length less 16 in the next byte.
    void runOpcode(std::uint8_t opcode, std::uint32_t run) {
        if (run < 16) {
            out.push_back(static_cast<std::uint8_t>(opcode | run));
        } else {
            out.push_back(opcode);
            out.push_back(static_cast<std::uint8_t>(run - 16));
        }
    }

    void literalRuns(const std::uint8_t* literals, std::uint32_t count) {
        while (count > 0) {
            std::uint32_t run = std::min(count, kMaxLiteralRun);
            runOpcode(0xe0, run);
            out.insert(out.end(), literals, literals + run);
            literals += run;
            count -= run;
        }
    }

    void matchRuns(std::uint32_t length) {
        while (length > 0) {
            std::uint32_t run = std::min(length, kMaxMatchRun);
            runOpcode(0xf0, run);
            length -= run;
        }
    }

    // One opcode with up to 3 literals and the start of the match, then repeat-distance opcodes for
    // the rest of the match.
    void matchWithLiterals(const std::uint8_t* literals, std::uint32_t literalCount, std::uint32_t length,
                           std::uint32_t distance) {
        std::uint8_t ll = static_cast<std::uint8_t>(literalCount << 6);
        std::uint32_t first = 0;
        if (distance == previousDistance) {
            if (literalCount == 0) {
                matchRuns(length);
                return;
            }
            first = std::min(length, kMaxMatchWithLiterals[literalCount]);
            out.push_back(static_cast<std::uint8_t>(ll | (first - 3) << 3 | 6));
        } else if (distance < 0x600) {
            first = std::min(length, kMaxMatchWithLiterals[literalCount]);
            out.push_back(static_cast<std::uint8_t>(ll | (first - 3) << 3 | distance >> 8));
            out.push_back(static_cast<std::uint8_t>(distance));
        } else if (distance < 0x4000) {
            first = std::min(length, kMaxMediumMatch);
            std::uint32_t m = first - 3;
            out.push_back(static_cast<std::uint8_t>(0xa0 | literalCount << 3 | m >> 2));
            out.push_back(static_cast<std::uint8_t>((distance & 0x3f) << 2 | (m & 3)));
            out.push_back(static_cast<std::uint8_t>(distance >> 6));
        } else {
            first = std::min(length, kMaxMatchWithLiterals[literalCount]);
            out.push_back(static_cast<std::uint8_t>(ll | (first - 3) << 3 | 7));
            out.push_back(static_cast<std::uint8_t>(distance));
            out.push_back(static_cast<std::uint8_t>(distance >> 8));
        }
        out.insert(out.end(), literals, literals + literalCount);
        previousDistance = distance;
        matchRuns(length - first);
    }

    const std::uint8_t* in;
    std::vector<std::uint8_t>& out;
    std::size_t pos = 0;
    std::uint32_t previousDistance = 0;
};

} // namespace

void lzvnEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    LzvnWriter writer(input, out);
    LzMatchFinderOptions options;
    options.minMatch = 3;
    options.maxDistance = kMaxLzvnDistance;
    // Inputs are small; a table much larger than the input would only cost its clearing.
    options.hashBits = std::clamp(static_cast<int>(std::bit_width(input.size())), 8, 14);
    findMatches(input, options, [&](const LzSequence& s) { writer.sequence(s); });
    writer.endOfStream();
}

} // namespace tolvarine::lzfse
