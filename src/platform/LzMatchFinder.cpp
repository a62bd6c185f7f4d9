/*
 * Walks the input once and hands the sink literal runs, each followed by a match, with bestAt()
 * doing the search. Recent positions sit in buckets chosen by a hash of the bytes there, and a
 * candidate counts only if its key is equal and it lies within the allowed distance. Searching a
 * position also indexes it, and nextIndexed marks how far indexing has come, so that no position
 * enters the table twice.
 */
#include "platform/LzMatchFinder.h"

#include "platform/LzfseFormat.h"

#include <bit>
#include <vector>

namespace tolvarine::lzfse {

namespace {

constexpr int kBucketWidth = 4;
// Positions inside a long match matter little once the match is taken; only its tail is indexed.
constexpr std::uint32_t kIndexedTail = 256;
// After 2^kSkipShift positions without a match the search steps over every other position, and so on.
constexpr int kSkipShift = 7;

struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

class MatchFinder {
public:
    MatchFinder(std::span<const std::uint8_t> input, const LzMatchFinderOptions& options)
        : in(input.data()), size(static_cast<std::uint32_t>(input.size())), options(options),
          keyMask(options.minMatch >= 4 ? 0xffffffffu : 0x00ffffffu),
          buckets(static_cast<std::size_t>(kBucketWidth) << options.hashBits, 0) {}

    void run(const std::function<void(const LzSequence&)>& sink) {
        std::uint32_t pos = 0;
        std::uint32_t literalStart = 0;
        std::uint32_t lastDistance = 0;
        // A key is loaded as four bytes even when only three count, so the last three positions
        // start no match and can only extend one or end as literals.
        while (pos + 4 <= size) {
            Match match = bestAt(pos, lastDistance);
            if (match.length < options.minMatch) {
                // Data that has not matched for a while is likely not to: look at fewer positions.
                pos += 1 + ((pos - literalStart) >> kSkipShift);
                continue;
            }
            // The lazy check: as long as starting one byte later gives a strictly longer match,
            // the current byte becomes a literal.
            while (match.length < options.goodMatch && pos + 1 + 4 <= size) {
                Match next = bestAt(pos + 1, lastDistance);
                if (next.length <= match.length) break;
                ++pos;
                match = next;
            }
            // Grows the match backwards over literals that also fit it, which skipped positions
            // make likely. The bounds keep it out of the previous match and before the start of
            // the input.
            while (pos > literalStart && pos > match.distance &&
                   in[pos - 1] == in[pos - 1 - match.distance]) {
                --pos;
                ++match.length;
            }
            sink(LzSequence{pos - literalStart, match.length, match.distance});
            std::uint32_t end = pos + match.length;
            std::uint32_t from =
                std::max(nextIndexed, match.length > 2 * kIndexedTail ? end - kIndexedTail : pos + 1);
            for (std::uint32_t p = from; p < end && p + 4 <= size; ++p)
                insert(p);
            nextIndexed = std::max(nextIndexed, end);
            lastDistance = match.distance;
            pos = end;
            literalStart = end;
        }
        if (literalStart < size) sink(LzSequence{size - literalStart, 0, 0});
    }

private:
    std::uint32_t keyAt(std::uint32_t pos) const { return load32(in + pos) & keyMask; }
    // Keeps the top hashBits bits of the product, so the result is below the number of buckets.
    std::uint32_t hashOf(std::uint32_t key) const { return (key * 2654435761u) >> (32 - options.hashBits); }

    std::uint32_t extend(std::uint32_t pos, std::uint32_t from) const {
        std::uint32_t length = 0;
        std::uint32_t limit = size - pos;
        while (length + 8 <= limit) {
            std::uint64_t diff = load64(in + pos + length) ^ load64(in + from + length);
            // The lowest set bit of the difference lies in the first unequal byte, so a count of
            // 19 zero bits means two more equal bytes.
            if (diff != 0) return length + static_cast<std::uint32_t>(std::countr_zero(diff) / 8);
            length += 8;
        }
        while (length < limit && in[pos + length] == in[from + length])
            ++length;
        return length;
    }

    void insert(std::uint32_t pos) {
        std::uint32_t* bucket = &buckets[static_cast<std::size_t>(hashOf(keyAt(pos))) * kBucketWidth];
        for (int i = kBucketWidth - 1; i > 0; --i)
            bucket[i] = bucket[i - 1];
        // Stored plus one, so that 0 can mean an empty slot; the newest position comes first and
        // the oldest falls out.
        bucket[0] = pos + 1;
    }

    // The longest match at pos among the last distance and the positions hashed alike; indexes pos.
    Match bestAt(std::uint32_t pos, std::uint32_t lastDistance) {
        Match best;
        std::uint32_t key = keyAt(pos);
        // Tried first, and since a candidate must be strictly longer to replace it, the repeated
        // distance wins ties.
        if (lastDistance != 0 && lastDistance <= pos && keyAt(pos - lastDistance) == key)
            best = Match{extend(pos, pos - lastDistance), lastDistance};
        std::uint32_t* bucket = &buckets[static_cast<std::size_t>(hashOf(key)) * kBucketWidth];
        for (int i = 0; i < kBucketWidth && bucket[i] != 0; ++i) {
            std::uint32_t candidate = bucket[i] - 1;
            std::uint32_t distance = pos - candidate;
            if (distance > options.maxDistance || distance == 0 || keyAt(candidate) != key) continue;
            std::uint32_t length = extend(pos, candidate);
            if (length > best.length) best = Match{length, distance};
        }
        if (pos >= nextIndexed) {
            insert(pos);
            nextIndexed = pos + 1;
        }
        return best;
    }

    const std::uint8_t* in;
    std::uint32_t size;
    LzMatchFinderOptions options;
    std::uint32_t keyMask;
    std::vector<std::uint32_t> buckets;
    std::uint32_t nextIndexed = 0;
};

} // namespace

void findMatches(std::span<const std::uint8_t> input, const LzMatchFinderOptions& options,
                 const std::function<void(const LzSequence&)>& sink) {
    MatchFinder(input, options).run(sink);
}

} // namespace tolvarine::lzfse
