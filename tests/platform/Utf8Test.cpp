/*
 * Runs codePointStartAtOrBefore over a table of texts and byte offsets and compares each answer
 * with the expected offset. An offset inside a well-formed sequence moves back to its lead byte,
 * one already between code points stays, and one beyond the end becomes the text's size. Bytes
 * that cannot form a code point are expected to leave the cut where it is.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(Utf8Test, CutMovesBackOnlyOutOfAnUnfinishedCodePoint) {
    // "a" + é (2 bytes) + € (3 bytes) + 😀 (4 bytes) + "z": code points start at 0, 1, 3, 6, 10, 11.
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // The rows share one assertion, so what is printed with a failure to tell which row broke.
    struct Case {
        std::string_view text;
        std::size_t at;
        std::size_t expected;
        const char* what;
    };
    // For example, offset 5 of the full text lies between the bytes 82 and AC, so the answer is 3,
    // where the lead byte E2 stands.
    const Case cases[] = {
        {text, 0, 0, "at the start"},
        {text, 1, 1, "after ASCII"},
        {text, 2, 1, "inside a 2-byte sequence"},
        {text, 3, 3, "after a 2-byte sequence"},
        {text, 4, 3, "after a 3-byte lead"},
        {text, 5, 3, "inside a 3-byte sequence"},
        {text, 7, 6, "after a 4-byte lead"},
        {text, 8, 6, "two bytes into a 4-byte sequence"},
        {text, 9, 6, "three bytes into a 4-byte sequence"},
        {text, 10, 10, "after a 4-byte sequence"},
        {text, 11, 11, "at the end"},
        {text, 99, 11, "past the end"},
        {text.substr(0, 5), 5, 3, "at the end of a text cut inside a code point"},
        {"", 0, 0, "an empty text"},
        // Bytes that never become well-formed stand alone, so a cut beside them stays.
        {"\x80\x80\x80\x80\x80", 4, 4, "among stray continuation bytes"},
        {"a\xC0\x80", 2, 2, "after an overlong lead"},
        {"a\xF5\x80", 2, 2, "after a lead past U+10FFFF"},
        {"\xE0\x80\x80", 2, 2, "after an overlong three-byte start"},
        {"\xED\xA0\x80", 2, 2, "after a surrogate's start"},
        {"\xF4\x90\x80", 3, 3, "after a start past U+10FFFF"},
        {"\xC3z\xA9", 3, 3, "a continuation byte after ASCII"},
        {"\xC3\xA9\xA9", 3, 3, "a continuation byte after a finished code point"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePointStartAtOrBefore(c.text, c.at), c.expected) << c.what;
}

} // namespace
} // namespace tolvarine
