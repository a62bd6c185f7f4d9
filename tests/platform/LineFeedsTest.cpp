// Counting and cutting UTF-16 text at its line feeds, eight units at a step, against a plain loop.

#include "platform/LineFeeds.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tolvarine {
namespace {

TEST(LineFeeds, CountAndCutAgreeWithACharacterByCharacterLoop) {
    std::mt19937 random(54);
    // Line feeds alone, beside the units that differ from one only in their high byte, and in runs
    // longer and shorter than a step.
    const char16_t alphabet[] = {u'\n', u'a', u'\u010A', u'\u0A00', u'\r', u'\u0A0A'};
    for (int round = 0; round < 2000; ++round) {
        std::u16string text(random() % 70, u'x');
        for (char16_t& unit : text)
            unit = alphabet[random() % (round % 2 ? 2 : 6)];
        std::size_t feeds = 0;
        for (char16_t unit : text)
            feeds += unit == u'\n';
        ASSERT_EQ(countLineFeeds(text.data(), text.size()), feeds) << round;
        for (std::size_t count = 0; count <= feeds + 1; ++count) {
            std::size_t expected = count == 0 ? 0 : text.size();
            for (std::size_t at = 0, seen = 0; count > 0 && at < text.size(); ++at)
                if (text[at] == u'\n' && ++seen == count) {
                    expected = at + 1;
                    break;
                }
            ASSERT_EQ(afterLineFeeds(text.data(), text.size(), count), expected) << round << " " << count;
        }
    }
}

} // namespace
} // namespace tolvarine
