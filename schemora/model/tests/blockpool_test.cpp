// BlockPool: blocks never overlap and keep their bytes while taken, a block given back serves the
// next request of its size class only, blocks freed all together are taken again in address
// order, and, under AddressSanitizer, a block given back is poisoned until it is taken again.
#include "text/blockpool.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <map>
#include <algorithm>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Exercises a block pool with random takes and gives checked against a map of live blocks, then
// with fixed cases for size classes and for the order of reuse. Each pool sits in a guard that
// releases it at the end of its scope, so the tests share no state. The poisoning test is built
// only when the macro set here says AddressSanitizer is on.
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested test keeps __has_feature(...) away from preprocessors that do not define it and could
// not parse the call.
#define POOL_TEST_ASAN 1
#endif
#endif
#ifdef POOL_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Frees the pool's chunks when a test ends.
struct ScopedPool {
    // The body runs before the member is destroyed, so the pool is still whole when Release is
    // called.
    ~ScopedPool() { pool.Release(); }
    BlockPool pool;
};

TEST(BlockPool, SeededRandomTakesAndGivesKeepEveryBlocksBytes) {
    ScopedPool scoped;
    BlockPool& pool = scoped.pool;
    // A fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
    std::mt19937 random(20261216);
    struct Live {
        size_t bytes;
        unsigned char fill;
    };
    // Ordered by address, so the entries beside a block are its nearest live neighbours and two
    // comparisons are enough to find an overlap.
    std::map<unsigned char*, Live> live;
    auto holds = [](unsigned char* block, const Live& what) {
        for (size_t i = 0; i < what.bytes; ++i)
            if (block[i] != what.fill) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        // Two steps in three take a block, so the live set keeps growing, to roughly 6,700 by the
        // end.
        if (live.empty() || random() % 3 != 0) {
            size_t bytes = 1 + random() % BlockPool::kLargestBlock;
            auto* block = static_cast<unsigned char*>(pool.Take(bytes));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % BlockPool::kGrain, 0u);
            // The low byte of the step: step 300 fills with 44.
            auto fill = static_cast<unsigned char>(step);
            std::memset(block, fill, bytes);
            // The neighbours on either side still hold their bytes: no two blocks overlap.
            auto at = live.emplace(block, Live{bytes, fill}).first;
            ASSERT_TRUE(at == live.begin() || std::prev(at)->first + std::prev(at)->second.bytes <= block);
            ASSERT_TRUE(std::next(at) == live.end() || block + bytes <= std::next(at)->first);
        } else {
            auto at = std::next(live.begin(), static_cast<long>(random() % live.size()));
            ASSERT_TRUE(holds(at->first, at->second)) << "a block changed while taken";
            pool.Give(at->first);
            // The entry must go, because a later Take may return the same address and emplace
            // would then keep the old size and fill.
            live.erase(at);
        }
    }
    for (auto& [block, what] : live)
        EXPECT_TRUE(holds(block, what));
}

TEST(BlockPool, AGivenBlockServesItsSizeClassOnly) {
    // The rows fit classes 8 bytes wide: 49 and 50 both round up to 56 and share a block, while 48
    // and 57 fall in the classes on either side.
    struct Case {
        size_t given, taken;
        bool same;
    } cases[] = {
        {50, 50, true},  {50, 56, true},   {49, 56, true}, {56, 48, false},
        {56, 57, false}, {512, 505, true}, {8, 1, true},   {24, 32, false},
    };
    for (const Case& c : cases) {
        // A fresh pool for each row, so no block given back by an earlier row can be the one
        // returned.
        ScopedPool scoped;
        void* block = scoped.pool.Take(c.given);
        scoped.pool.Give(block);
        EXPECT_EQ(scoped.pool.Take(c.taken) == block, c.same) << c.given << " given, " << c.taken << " taken";
    }
    ScopedPool scoped;
    EXPECT_EQ(scoped.pool.Take(0), nullptr);
    EXPECT_EQ(scoped.pool.Take(BlockPool::kLargestBlock + 1), nullptr) << "larger blocks are not pooled";
}

TEST(BlockPool, BlocksFreedAllTogetherAreTakenAgainInAddressOrder) {
    ScopedPool scoped;
    std::vector<char*> blocks;
    for (int i = 0; i < 3000; ++i) // three chunks of 56-byte blocks
        blocks.push_back(static_cast<char*>(scoped.pool.Take(56)));
    std::mt19937 random(7);
    // Giving in shuffled order means that reuse in plain last-in, first-out order would fail the
    // address check below.
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (char* block : blocks)
        scoped.pool.Give(block);
    char* previous = static_cast<char*>(scoped.pool.Take(56));
    for (int i = 1; i < 100; ++i) {
        auto* block = static_cast<char*>(scoped.pool.Take(56));
        EXPECT_EQ(block, previous + 56) << "block " << i << " of an emptied chunk";
        previous = block;
    }
}

#ifdef POOL_TEST_ASAN
TEST(BlockPool, AGivenBlockIsPoisonedUntilTakenAgain) {
    ScopedPool scoped;
    auto* block = static_cast<char*>(scoped.pool.Take(40));
    auto* next = static_cast<char*>(scoped.pool.Take(40));
    EXPECT_FALSE(__asan_region_is_poisoned(block, 40));
    // The second block is the later one, so the byte after its 40 is room not yet handed out.
    EXPECT_TRUE(__asan_address_is_poisoned(next + 40)) << "the chunk's unused room";
    scoped.pool.Give(block);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 39));
    // 33 rounds up to 40, so the same block returns, and all 40 bytes are open again, not just the
    // 33 asked for.
    EXPECT_EQ(scoped.pool.Take(33), block);
    EXPECT_FALSE(__asan_region_is_poisoned(block, 40));
}
#endif

} // namespace
