// Any bytes, read as an LZFSE stream, give an error or output within the limit; any bytes, encoded,
// decode back to themselves; whatever decodes re-encodes to a stream that decodes the same.

#include "platform/Lzfse.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using tolvarine::Bytes;
using tolvarine::DecodeLimit;

namespace {

constexpr std::size_t kLimit = 1 << 20;

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);

    auto decoded = tolvarine::lzfseDecode(input, DecodeLimit{kLimit});
    if (decoded) {
        check(decoded.value().size() <= kLimit);
        Bytes again = tolvarine::lzfseEncode(decoded.value());
        auto back = tolvarine::lzfseDecode(again, DecodeLimit{decoded.value().size()});
        check(back && back.value() == decoded.value());
    }
    auto cut = tolvarine::lzfseDecode(input, DecodeLimit{4096, true});
    if (cut) check(cut.value().size() <= 4096);
    if (decoded && cut)
        check(Bytes(decoded.value().begin(),
                    decoded.value().begin() + static_cast<std::ptrdiff_t>(cut.value().size())) ==
              cut.value());

    // Encoding large inputs would only slow the search down; decoding above covers them.
    if (size > (1 << 16)) return 0;
    Bytes encoded = tolvarine::lzfseEncode(input);
    auto roundTrip = tolvarine::lzfseDecode(encoded, DecodeLimit{size});
    check(roundTrip && roundTrip.value() == Bytes(input.begin(), input.end()));
    return 0;
}
