#pragma once
// Random Tolvarine programs for comparing the engines: every program parses, ends after a bounded amount of
// work (loops have fixed counts, recursion a fixed depth, calls only go to callables declared lower in a
// fixed order, arrays grow only while they hold fewer than 20 items, so a For Each over one has a bounded
// count) and touches names, scopes, classes, Try/Catch, every value kind, numbers at the edges of
// 2^53 and 2^63, text sums and arrays changed while they are iterated. Runtime errors are made on purpose,
// mostly inside Try so that the program goes on.
//
// The same choices give the same program: from a seed for the bounded test, from the fuzzer's bytes for
// the fuzz target.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvarine::testing {

// Where the generator's decisions come from. below(n) gives a number in [0, n); 0 is always the plainest
// choice, so choices that have run out (0 from then on) still give a short, finished program.
class ProgramChoices {
public:
    virtual ~ProgramChoices() = default;
    virtual unsigned below(unsigned n) = 0;
};

class SeededChoices final : public ProgramChoices {
public:
    explicit SeededChoices(std::uint64_t seed) : state(seed) {}
    unsigned below(unsigned n) override;

private:
    std::uint64_t state;
};

// One byte per decision; 0 once the bytes have run out.
class ByteChoices final : public ProgramChoices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    unsigned below(unsigned n) override;

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Whether a program may grow a text that is not all ASCII past 100 KB in place and read it by every member
// (the engines' storage of large texts); a debugged run, which pictures every variable at each pause,
// spends its time on such a text's pictures instead.
enum class LargeTexts { grown, none };
std::string generateProgram(ProgramChoices& choices, LargeTexts large = LargeTexts::grown);

} // namespace tolvarine::testing
