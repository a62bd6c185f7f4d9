// The form reader's view of a program text: its UTF-16 units and where each stands among the bytes.

#include "forms/model/FormCodeText.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvarine {
namespace {

// Random texts of ASCII and of characters of two, three and four bytes, combining marks, CR LF and
// ill-formed bytes: the units are those of ICU's conversion, a unit's byte offset and a byte's unit
// agree with each other and with the conversion of the text before them, and an ASCII character is
// found where the units hold it.
TEST(FormCodeText, UnitsAndBytesMapAsTheConversionMakesThem) {
    const std::string pieces[] = {"a", "Form.Window(", "\n", "\r\n", " ", "\"", "\u00e9", "e\u0301", "\u4e2d",
                                  "\U0001F600", "\U0001F469\u200D\U0001F4BB", "\xFF", "\xE2\x82", "\xC3\xA9\xA9",
                                  "\xF0\x9F\x98", "\xED\xA0\x80", "\u00a0"};
    std::mt19937 random(5401);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 5000; ++round) {
        std::string source;
        for (int n = length(random); n > 0; --n) source += pieces[piece(random)];
        const FormCodeText text(source);
        const icu::UnicodeString expected =
            icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), int32_t(source.size())));
        ASSERT_EQ(text.utf16(), expected) << source;
        // Offsets never fall, and a surrogate pair's two units stand at its first byte.
        for (int32_t unit = 0; unit < text.length(); ++unit) {
            ASSERT_LE(text.byteOffset(unit), text.byteOffset(unit + 1)) << source;
            if (U16_IS_TRAIL(expected[unit]) && unit > 0 && U16_IS_LEAD(expected[unit - 1])) {
                EXPECT_EQ(text.byteOffset(unit), text.byteOffset(unit - 1)) << source;
            }
        }
        EXPECT_EQ(text.byteOffset(text.length()), source.size()) << source;
        // An ASCII character is found where the units hold it.
        for (const char16_t c : {u'"', u'\n', u'('}) {
            for (int32_t from = 0; from <= text.length(); from += 3) {
                for (const int32_t to : {text.length(), std::min(text.length(), from + 7)}) {
                    int32_t expectedAt = from;
                    while (expectedAt < to && expected[expectedAt] != c)
                        ++expectedAt;
                    ASSERT_EQ(text.find(c, from, to), expectedAt < to ? expectedAt : -1) << from << " in " << source;
                }
            }
        }
        for (std::size_t offset = 0; offset <= source.size() + 1; ++offset) {
            // The first unit at or past the byte.
            int32_t first = 0;
            while (first <= text.length() && text.byteOffset(first) < offset)
                ++first;
            if (first > text.length()) first = text.length() + 1;
            ASSERT_EQ(text.position(offset), first) << offset << " in " << source;
            // Before an ASCII byte the conversion has made as many units as the text before it holds.
            if (offset < source.size() && static_cast<unsigned char>(source[offset]) < 0x80) {
                const icu::UnicodeString before = icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), int32_t(offset)));
                EXPECT_EQ(text.position(offset), before.length()) << offset << " in " << source;
                EXPECT_EQ(text.byteOffset(before.length()), offset) << source;
            }
        }
    }
}

} // namespace
} // namespace tolvarine
