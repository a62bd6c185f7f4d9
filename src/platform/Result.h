#pragma once
// The outcome of a platform primitive that can fail: a value, or an error whose message says what was
// wrong with the input. Callers turn the message into their own user-visible text.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvarine {

using Bytes = std::vector<std::uint8_t>;

struct PlatformError {
    std::string message;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(PlatformError error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    T& value() & { return std::get<0>(state); }
    const T& value() const& { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }

    // Only valid when !ok().
    const std::string& error() const { return std::get<1>(state).message; }

private:
    std::variant<T, PlatformError> state;
};

inline PlatformError platformError(std::string message) {
    return PlatformError{std::move(message)};
}

} // namespace tolvarine
