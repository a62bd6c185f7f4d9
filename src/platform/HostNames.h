#pragma once
// What a host text names, decided once for every client that connects somewhere (HTTP, mail).

#include <string_view>

namespace tolvarine {

// A host name (letters, digits, "-" and "_" in dot-separated labels of at most 63 characters, 253 in
// all; one final dot allowed), an IPv4 address in dotted decimal, or an IPv6 address, with or without
// its brackets. Nothing that could carry a path, a user, a port or a second address ("/", "@", ":", ...).
bool isHostNameOrAddress(std::string_view host);

// This machine: "localhost", an address of 127.0.0.0/8 or ::1 (bracketed or not). "127.example.com" is
// another machine.
bool isLoopbackHost(std::string_view host);

} // namespace tolvarine
