// What a host text names: the check every client makes before it connects, and the loopback rule that
// decides where plain HTTP and plain mail may go.

#include "platform/HostNames.h"
#include "platform/HttpTransfer.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(HostNames, HostNamesAndAddresses) {
    // Brackets pass around an IPv6 address but not around a name, and a single trailing dot passes
    // while an empty label as in "a..b" fails. A port, user part, path, space or line break makes
    // the text more than a host, so each is refused.
    const std::pair<const char*, bool> cases[] = {
        {"mail.example.com", true}, {"MAIL.Example.COM.", true}, {"smtp-1_a.example", true},
        {"localhost", true},        {"192.168.0.10", true},      {"::1", true},
        {"[::1]", true},            {"[2001:db8::5]", true},     {"", false},
        {".", false},               {"a..b", false},             {"evil.com/x", false},
        {"user@evil.com", false},   {"evil.com:25", false},      {"a b", false},
        {"[evil.com]", false},      {"[::1", false},             {"grüße.de", false},
        {"evil.com\r\n", false},
    };
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(isHostNameOrAddress(host), expected) << host;
    // A DNS label holds at most 63 octets, so the two lines sit on either side of that bound.
    EXPECT_FALSE(isHostNameOrAddress(std::string(64, 'a') + ".com"));
    EXPECT_TRUE(isHostNameOrAddress(std::string(63, 'a') + ".com"));
}

TEST(HostNames, LoopbackIsThisMachineOnly) {
    // "127.example.com" begins like a loopback address but is a name that DNS may point anywhere,
    // so a prefix test would not do. The long spelling of ::1 must count too, which needs the
    // address compared by value.
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},    {"LOCALHOST", true},     {"127.0.0.1", true},       {"127.0.0.45", true},
        {"127.255.1.2", true},  {"::1", true},           {"[::1]", true},           {"127.example.com", false},
        {"128.0.0.1", false},   {"10.0.0.1", false},     {"localhost.evil", false}, {"::2", false},
        {"0:0:0:0:0:0:0:1", true},
    };
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(isLoopbackHost(host), expected) << host;
}

TEST(HostNames, PlainHttpOnLoopbackGoesToThisMachineOnly) {
    EXPECT_EQ(allowedHttpProtocol("http://127.0.0.1:8080/v1", PlainHttp::loopbackOnly), "http");
    EXPECT_EQ(allowedHttpProtocol("http://localhost/", PlainHttp::loopbackOnly), "http");
    EXPECT_EQ(allowedHttpProtocol("http://[::1]/", PlainHttp::loopbackOnly), "http");
    // The same URL is refused here and allowed under anyHost, so the refusal comes from the
    // loopback rule and not from the URL's form.
    EXPECT_EQ(allowedHttpProtocol("http://127.example.com/", PlainHttp::loopbackOnly), std::nullopt);
    EXPECT_EQ(allowedHttpProtocol("http://127.example.com/", PlainHttp::anyHost), "http");
    EXPECT_EQ(allowedHttpProtocol("https://127.example.com/", PlainHttp::never), "https");
}

} // namespace
} // namespace tolvarine
