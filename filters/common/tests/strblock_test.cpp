// String blocks: slots move as their neighbours change size, and a store that the 16-bit size
// cannot hold leaves the block as it was.
#include "strblock.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Offset of slot i from the start of the string area, as the block records it.
ptrdiff_t OffsetOf(StringBlock block, uint16_t i) {
    return StringBlockAt(block, i) - StringBlockAt(block, 0);
}

TEST(StringBlock, StoresMoveTheLaterSlots) {
    StringBlock block = nullptr;
    ASSERT_TRUE(StringBlockCreate(block, 4));
    EXPECT_EQ(StringBlockSize(block), 4 + 4 * 2 + 4); // every slot an empty string
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(OffsetOf(block, i), i);
        EXPECT_STREQ(StringBlockAt(block, i), "");
    }

    ASSERT_TRUE(StringBlockStore(block, 1, "abc"));
    ASSERT_TRUE(StringBlockStore(block, 3, "z"));
    EXPECT_EQ(OffsetOf(block, 2), 5);
    EXPECT_EQ(OffsetOf(block, 3), 6);
    ASSERT_TRUE(StringBlockStore(block, 1, "")); // shrinking moves them back
    EXPECT_EQ(OffsetOf(block, 2), 2);
    EXPECT_EQ(OffsetOf(block, 3), 3);
    EXPECT_STREQ(StringBlockAt(block, 3), "z");
    EXPECT_EQ(StringBlockSize(block), 4 + 8 + 5);

    EXPECT_FALSE(StringBlockStore(block, 4, "no such slot"));
    EXPECT_STREQ(StringBlockAt(block, 4), "");

    // Creating over a block replaces it.
    ASSERT_TRUE(StringBlockCreate(block, 2));
    EXPECT_STREQ(StringBlockAt(block, 1), "");
    EXPECT_STREQ(StringBlockAt(block, 3), "");
    StringBlockFree(block);
    EXPECT_EQ(block, nullptr);
}

TEST(StringBlock, AStorePastTheSizeWordIsRefused) {
    StringBlock block = nullptr;
    ASSERT_TRUE(StringBlockCreate(block, 3));
    std::string big(40000, 'a');
    ASSERT_TRUE(StringBlockStore(block, 0, big.c_str()));
    ASSERT_TRUE(StringBlockStore(block, 2, "tail"));
    uint16_t size = StringBlockSize(block);

    std::string more(30000, 'b');
    EXPECT_FALSE(StringBlockStore(block, 1, more.c_str()));
    EXPECT_EQ(StringBlockSize(block), size);
    EXPECT_EQ(StringBlockAt(block, 0), big);
    EXPECT_STREQ(StringBlockAt(block, 1), "");
    EXPECT_STREQ(StringBlockAt(block, 2), "tail");

    // Exactly 65535 bytes still fit.
    std::string fits(65535 - size, 'c');
    EXPECT_TRUE(StringBlockStore(block, 1, fits.c_str()));
    EXPECT_EQ(StringBlockSize(block), 65535);
    EXPECT_STREQ(StringBlockAt(block, 2), "tail");
    StringBlockFree(block);
}

} // namespace
