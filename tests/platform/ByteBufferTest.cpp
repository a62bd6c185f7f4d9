#include "platform/ByteBuffer.h"

#include <gtest/gtest.h>
#include <utility>

namespace tolvarine {
namespace {

// Byte i of a buffer filled by fill().
std::uint8_t patternAt(std::size_t i) {
    return std::uint8_t(i * 7 + (i >> 12));
}

void fill(ByteBuffer& buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i)
        buffer.data()[i] = patternAt(i);
}

bool holdsPattern(const ByteBuffer& buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (buffer.data()[i] != patternAt(i)) return false;
    return true;
}

// Small buffers come from the heap and large ones are mappings of their own; growing from one to the
// other, growing a mapping, shrinking and moving must all keep what was written.
TEST(ByteBufferTest, KeepsItsBytesAcrossGrowingShrinkingAndMoving) {
    ByteBuffer buffer(1000);
    ASSERT_EQ(buffer.size(), 1000u);
    fill(buffer, 0);
    std::size_t written = buffer.size();
    for (std::size_t size : {std::size_t{300'000}, std::size_t{5} << 20, std::size_t{23} << 20,
                             (std::size_t{23} << 20) + 1}) {
        buffer.resize(size);
        ASSERT_EQ(buffer.size(), size);
        EXPECT_TRUE(holdsPattern(buffer, written)) << "after growing to " << size;
        fill(buffer, written);
        written = size;
    }

    const std::uint8_t* before = buffer.data();
    buffer.resize(3 << 20);
    EXPECT_EQ(buffer.data(), before) << "shrinking moved the bytes";
    EXPECT_TRUE(holdsPattern(buffer, buffer.size()));

    ByteBuffer moved(std::move(buffer));
    EXPECT_EQ(moved.data(), before);
    EXPECT_EQ(moved.size(), std::size_t{3} << 20);
    EXPECT_TRUE(buffer.empty());
    ByteBuffer assigned(10);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), before);
    EXPECT_TRUE(holdsPattern(assigned, assigned.size()));
    EXPECT_EQ(assigned.span().size(), assigned.size());

    ByteBuffer none(0);
    EXPECT_TRUE(none.empty());
    none.resize(5);
    none.data()[4] = 1;
    EXPECT_EQ(none.span().back(), 1);
}

} // namespace
} // namespace tolvarine
