#pragma once
// A stable merge sort of runs that stays well-behaved for any "goes before" test, also one that is not a
// strict weak order (mixed values where most pairs are unordered, NaN): it only ever moves elements, never
// reads outside the range and always ends. std::stable_sort promises nothing for such tests.
//
// The range is cut into runs already in order (a strictly descending run is reversed), short runs are
// extended to a minimum run length by insertion sort, and neighbouring runs are merged through a scratch
// buffer of at most half the range, keeping the run stack's lengths decreasing.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace tolvarine {

namespace detail {

// Runs shorter than this are extended by insertion sort; ranges up to 64 elements are one run.
inline std::size_t minimumRunLength(std::size_t count) {
    constexpr unsigned kBits = 6;
    if (count < (std::size_t(1) << kBits)) return count;
    unsigned offset = unsigned(std::bit_width(count)) - kBits;
    std::size_t mask = (std::size_t(1) << offset) - 1;
    return (count >> offset) + ((count & mask) != 0 ? 1 : 0);
}

// Sorts [first, last) whose prefix [first, sortedEnd) is already sorted.
template <class T, class Less> void insertionSort(T* first, T* sortedEnd, T* last, Less& less) {
    for (; sortedEnd < last; ++sortedEnd) {
        for (T* i = sortedEnd; i > first && less(*i, *(i - 1)); --i)
            std::swap(*i, *(i - 1));
    }
}

// The end of the run that begins at `start`, and whether it is strictly descending.
template <class T, class Less> std::pair<T*, bool> findRun(T* start, T* last, Less& less) {
    T* current = start + 1;
    if (current == last) return {current, false};
    bool descending = less(*current, *start);
    do {
        ++current;
    } while (current < last && descending == bool(less(*current, *(current - 1))));
    return {current, descending};
}

// Merges the sorted neighbours [low, mid) and [mid, high); the smaller one goes through `buffer`. On equal
// elements the one from the left run comes first.
template <class T, class Less> void mergeRuns(T* low, T* mid, T* high, T* buffer, Less& less) {
    std::size_t lowCount = std::size_t(mid - low), highCount = std::size_t(high - mid);
    if (lowCount < highCount) {
        T* bufferEnd = std::move(low, mid, buffer);
        T* from = buffer;
        T* source = mid;
        T* destination = low;
        while (from < bufferEnd && source < high) {
            if (less(*source, *from))
                *destination++ = std::move(*source++);
            else
                *destination++ = std::move(*from++);
        }
        std::move(from, bufferEnd, destination);
    } else {
        T* bufferEnd = std::move(mid, high, buffer);
        T* source = mid; // the left run ends here
        T* destination = high;
        while (bufferEnd > buffer && source > low) {
            if (less(*(bufferEnd - 1), *(source - 1)))
                *--destination = std::move(*--source);
            else
                *--destination = std::move(*--bufferEnd);
        }
        std::move_backward(buffer, bufferEnd, destination);
    }
}

} // namespace detail

template <class T, class Less> void stableSort(std::vector<T>& items, Less less) {
    std::size_t count = items.size();
    if (count < 2) return;
    T* base = items.data();
    T* last = base + count;
    std::size_t minimumRun = detail::minimumRunLength(count);
    if (count <= minimumRun) {
        detail::insertionSort(base, base + 1, last, less);
        return;
    }
    std::vector<T> buffer(count / 2);
    struct Run {
        T* start;
        T* end;
        std::size_t size() const { return std::size_t(end - start); }
    };
    std::vector<Run> runs;
    auto mergeAt = [&](std::size_t i) {
        detail::mergeRuns(runs[i - 1].start, runs[i].start, runs[i].end, buffer.data(), less);
        runs[i - 1].end = runs[i].end;
        runs.erase(runs.begin() + std::ptrdiff_t(i));
    };
    for (T* start = base; start < last;) {
        auto [end, descending] = detail::findRun(start, last, less);
        if (descending) std::reverse(start, end);
        if (end < last && std::size_t(end - start) < minimumRun) {
            T* extended = std::min(last, start + minimumRun);
            detail::insertionSort(start, end, extended, less);
            end = extended;
        }
        runs.push_back({start, end});
        // Keep each run longer than the two above it together, and than the one above it.
        while (runs.size() > 1) {
            std::size_t top = runs.size() - 1;
            if (top >= 3 && runs[top - 3].size() <= runs[top - 2].size() + runs[top - 1].size()) {
                if (runs[top - 2].size() < runs[top].size()) --top;
            } else if (top >= 2 && runs[top - 2].size() <= runs[top - 1].size() + runs[top].size()) {
                if (runs[top - 2].size() < runs[top].size()) --top;
            } else if (runs[top - 1].size() > runs[top].size()) {
                break;
            }
            mergeAt(top);
        }
        start = end;
    }
    while (runs.size() > 1)
        mergeAt(runs.size() - 1);
}

} // namespace tolvarine
