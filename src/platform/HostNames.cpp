/*
 * Classifies host texts by their form alone, trying the address parsers before the name rules and
 * looking nothing up. The public checks share the bracket and IPv6 helpers, and a text's size is
 * bounded before it is copied for inet_pton.
 */
#include "platform/HostNames.h"

#include <arpa/inet.h>

#include <string>

namespace tolvarine {

namespace {

std::string_view withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

bool isIPv4(std::string_view host) {
    in_addr address{};
    return host.size() <= 15 && inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool isIPv6(std::string_view host, in6_addr* address = nullptr) {
    in6_addr parsed{};
    if (host.size() > 45 || inet_pton(AF_INET6, std::string(host).c_str(), &parsed) != 1) return false;
    if (address) *address = parsed;
    return true;
}

// Counts the current label's length as it goes: a dot resets it and must follow at least one
// character, so "a..b" fails. One final dot is dropped first, so "a." passes, while "a.." still
// ends in an empty label and fails.
bool isHostName(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_';
        if (!allowed || ++label > 63) return false;
    }
    return label > 0;
}

} // namespace

bool isHostNameOrAddress(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[') return host.back() == ']' && isIPv6(withoutBrackets(host));
    return isIPv6(host) || isIPv4(host) || isHostName(host);
}

bool isLoopbackHost(std::string_view host) {
    host = withoutBrackets(host);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.size() == 9) {
        static constexpr std::string_view kLocalhost = "localhost";
        bool same = true;
        // Setting bit 0x20 folds upper case to lower, and only the two cases of a letter can match
        // here.
        for (std::size_t i = 0; i < host.size(); ++i)
            same = same && (host[i] | 0x20) == kLocalhost[i];
        if (same) return true;
    }
    in_addr v4{};
    if (host.size() <= 15 && inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return isIPv6(host, &v6) && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace tolvarine
