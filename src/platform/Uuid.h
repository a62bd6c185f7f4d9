#pragma once
// Random (version 4) universally unique identifiers: the identity of breakpoints, debugger call frames
// and variable rows, which views use to tell rows apart across updates.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvarine {

struct Uuid {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    // A new random identifier; safe from any thread.
    static Uuid make();
    // The 36-character upper-case form, as "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

} // namespace tolvarine

template <> struct std::hash<tolvarine::Uuid> {
    std::size_t operator()(const tolvarine::Uuid& id) const noexcept {
        return std::hash<std::uint64_t>()(id.high ^ (id.low * 0x9E3779B97F4A7C15ull));
    }
};
