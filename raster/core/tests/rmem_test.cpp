// Raster memory and the library lifecycle: blocks, failures, the shared bit tables.
#include "raster_test.h"

#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace {

using RasterMemTest = RasterTest;

// The block is moved from 16 to 4096 bytes, far enough that its address may change, so only the
// returned pointer is used afterwards. Byte 15 is the last one written before the resize and shows
// that the whole old content came along.
TEST_F(RasterMemTest, BlocksKeepTheirContentWhenResized) {
    auto* block = static_cast<uint8_t*>(RasterAlloc(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 16);
    auto* grown = static_cast<uint8_t*>(RasterRealloc(block, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[15], 7);
    EXPECT_EQ(RasterFree(grown), 1);
    EXPECT_EQ(RasterFree(nullptr), 1);
}

TEST_F(RasterMemTest, FailuresGiveNullAndKeepTheOldBlock) {
    // The injected failure hits the next allocation and is then used up, which is why the second
    // RasterAlloc succeeds.
    standin::FailAllocation(1);
    EXPECT_EQ(RasterAlloc(8), nullptr);
    auto* block = static_cast<uint8_t*>(RasterAlloc(8));
    ASSERT_NE(block, nullptr);
    block[0] = 42;
    // A failed resize must leave the caller owning a valid old block, so block is still read and
    // freed below.
    standin::FailAllocation(1);
    EXPECT_EQ(RasterRealloc(block, 100000), nullptr);
    EXPECT_EQ(block[0], 42);
    EXPECT_EQ(RasterAlloc(size_t{3} << 30), nullptr); // above 2 GB
    RasterFree(block);
}

TEST_F(RasterMemTest, BitTablesAreBuiltLazilyAndFreedWithTheLastUser) {
    // Two users are counted, so the first release must keep the tables and the second must free
    // them.
    RasterLibAcquire();
    RasterLibAcquire();
    ASSERT_TRUE(RasterLibBuildTables());
    EXPECT_EQ(g_rasterBitCounts[255], 8);
    EXPECT_EQ(g_rasterBitCounts[0x0F], 4);
    EXPECT_EQ(g_rasterBitReverse[1], 0x80);
    EXPECT_EQ(g_rasterBitReverse[0xF0], 0x0F);
    EXPECT_EQ(g_rasterBitReverse[0xB4], 0x2D);
    // 0xB4 = 10 11 01 00: pixel pairs hold 1, 2, 1, 0 set bits; nibbles 3 and 1.
    const uint8_t pairs[4] = {1, 2, 1, 0};
    EXPECT_EQ(std::memcmp(g_rasterPairCounts + 4 * 0xB4, pairs, 4), 0);
    const uint8_t nibbles[4] = {3, 1, 0, 0};
    EXPECT_EQ(std::memcmp(g_rasterNibbleCounts + 4 * 0xB4, nibbles, 4), 0);

    RasterLibRelease();
    EXPECT_NE(g_rasterBitCounts, nullptr);
    RasterLibRelease();
    EXPECT_EQ(g_rasterBitCounts, nullptr);
    EXPECT_EQ(g_rasterNibbleCounts, nullptr);
    ASSERT_TRUE(RasterLibBuildTables());
    EXPECT_EQ(g_rasterBitCounts[0x81], 2);

    // The tables above were built with no user registered. This pair takes the count up and back
    // to zero, which frees them, so the next build has to allocate and meets the injected failure.
    RasterLibAcquire();
    RasterLibRelease();
    standin::FailAllocation(1);
    EXPECT_FALSE(RasterLibBuildTables());
}

TEST_F(RasterMemTest, ThreadsDrawingFirstAtOnceShareOneTableBlock) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        RasterLibAcquire();
        RasterLibRelease(); // no tables: every thread below finds none
        ASSERT_EQ(g_rasterBitCounts, nullptr);
        RasterLibAcquire();
        std::latch start(kThreads);
        std::vector<const uint8_t*> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Holds each thread until all eight have arrived, so that their builds overlap as
                // much as possible.
                start.arrive_and_wait();
                // Each thread writes its own element of a vector that is never resized, so no lock
                // is needed; the joins come before the reads.
                seen[t] = RasterLibBuildTables() ? g_rasterBitCounts : nullptr;
            });
        for (std::thread& thread : threads)
            thread.join();
        // One block, built once, seen whole by every thread (a second block would leak).
        for (const uint8_t* tables : seen) {
            ASSERT_EQ(tables, g_rasterBitCounts) << "round " << round;
            EXPECT_EQ(tables[0xFF], 8);
        }
        RasterLibRelease();
    }
}

} // namespace
