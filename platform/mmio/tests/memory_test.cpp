// "MEM " memory files: growth by the step in adwInfo[0], the moved block handed back by
// mmioGetInfo, caller blocks used in place, reading a block, and allocation failures.
#include "mmio_test_support.h"

#include "detail/handles.h"
#include "win32/standin.h"

#include <gtest/gtest.h>

using namespace mmio_test;

namespace {

// Takes memory files through opening, growing, reading and failing, and follows who owns the
// block. Where a test passes in a global block, it stays the test's to unlock and free after
// mmioClose, even if growth has moved it; a block that mmio allocated goes away with the close,
// which the handle count confirms. OpenMemory fills the MMIOINFO for each open, and mmioGetInfo
// brings back the current block and its size. Armed allocation failures are cleared after each
// test.
class MemoryFile : public ::testing::Test {
  protected:
    void TearDown() override { standin::ResetFailures(); }
};

// Opens a memory file on `buffer` (null: mmio allocates) of `size` bytes growing by `step`.
HMMIO OpenMemory(char* buffer, LONG size, DWORD step, DWORD flags = MMIO_READWRITE, UINT* error = nullptr) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = buffer;
    info.cchBuffer = size;
    info.adwInfo[0] = step;
    // Without MMIO_CREATE the bytes of a caller's block count as data already in the file, so its
    // end starts at size; with the flag the file starts empty.
    HMMIO h = mmioOpen(nullptr, &info, flags);
    if (error) *error = info.wErrorRet;
    return h;
}

struct GrowthCase {
    const char* name;
    LONG initial;
    DWORD step;
    size_t total;
    LONG piece; // bytes per mmioWrite
    // initial plus the fewest whole steps that hold total: the odd step needs 8192 + 2 * 1000 =
    // 10192 for 10000 bytes.
    LONG expectedSize;
};

// total is at least initial in each row, as the test expects the file's end at total and bytes
// already in the block would count too. The first two rows must end at one size, whether 20000
// bytes come at once or in 200 writes.
const GrowthCase kGrowth[] = {
    {"one write of 20000", 8192, 8192, 20000, 20000, 24576},
    {"20000 in pieces of 100", 8192, 8192, 20000, 100, 24576},
    {"exactly full", 8192, 8192, 8192, 4096, 8192},
    {"one byte over", 8192, 8192, 8193, 8193, 16384},
    {"odd step", 8192, 1000, 10000, 333, 10192},
    {"empty block", 0, 8192, 5, 5, 8192},
};

TEST_F(MemoryFile, GrowsInStepsAndGetInfoHandsBackTheMovedBlock) {
    for (const GrowthCase& c : kGrowth) {
        SCOPED_TRACE(c.name);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<SIZE_T>(c.initial));
        ASSERT_NE(block, nullptr);
        char* start = static_cast<char*>(GlobalLock(block));
        HMMIO h = OpenMemory(start, c.initial, c.step);
        ASSERT_NE(h, nullptr);
        std::string data = Pattern(c.total);
        for (size_t at = 0; at < c.total; at += static_cast<size_t>(c.piece)) {
            // The last piece is cut to fit: 10000 bytes by 333 make 30 full pieces and one of 10.
            LONG n = static_cast<LONG>(std::min<size_t>(static_cast<size_t>(c.piece), c.total - at));
            ASSERT_EQ(mmioWrite(h, data.data() + at, n), n);
        }
        ASSERT_EQ(mmioFlush(h, 0), 0u);
        MMIOINFO info{};
        // Read before the close, since growth may have moved the block and start may no longer
        // point to it.
        ASSERT_EQ(mmioGetInfo(h, &info, 0), 0u);
        EXPECT_EQ(info.cchBuffer, c.expectedSize);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_END), static_cast<LONG>(c.total));
        ASSERT_EQ(mmioClose(h, 0), 0u);

        // The caller's block, possibly moved, still locked once and holding the bytes.
        EXPECT_EQ(GlobalHandle(info.pchBuffer), block);
        // This lock takes the count to 2 and the unlock back to 1, the test's own lock from the
        // start, which is released before the free.
        EXPECT_EQ(GlobalLock(block), info.pchBuffer);
        GlobalUnlock(block);
        EXPECT_GE(GlobalSize(block), static_cast<SIZE_T>(c.expectedSize));
        EXPECT_EQ(std::string(info.pchBuffer, c.total), data);
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

TEST_F(MemoryFile, CannotGrowWithoutAStepOrAGlobalBlock) {
    char stackBuffer[16] = {};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    char* locked = static_cast<char*>(GlobalLock(block));
    struct Case {
        const char* name;
        char* buffer;
        DWORD step;
    } cases[] = {
        {"global block, step 0", locked, 0},
        {"stack buffer with a step", stackBuffer, 8192},
        {"inside a global block", locked + 4, 8192},
    };
    // The file has 8 bytes though the global block has 16, so spare room in the block is not used
    // without a step. A pointer 4 bytes into the block is not its start, so that case cannot be
    // resized either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMMIO h = OpenMemory(c.buffer, 8, c.step);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(mmioWrite(h, "12345678", 8), 8); // fits
        EXPECT_EQ(mmioWrite(h, "9", 1), -1);       // would pass the end
        MMIOINFO info{};
        mmioGetInfo(h, &info, 0);
        EXPECT_EQ(info.pchBuffer, c.buffer);
        // mmioWrite gives only -1; mmioAdvance on the same full buffer tells the reason.
        EXPECT_EQ(mmioAdvance(h, &info, MMIO_WRITE), static_cast<MMRESULT>(MMIOERR_CANNOTEXPAND));
        EXPECT_EQ(mmioClose(h, 0), 0u);
        EXPECT_EQ(std::string(c.buffer, 8), "12345678");
    }
    GlobalUnlock(block);
    GlobalFree(block);
}

// A step that would take the file past the last 32-bit position is refused before allocating.
TEST_F(MemoryFile, GrowthPastTheLastPositionIsRefused) {
    // 16 + 0x7FFFFFF0 = 0x80000000, one more than the largest LONG, 0x7FFFFFFF.
    HMMIO h = OpenMemory(nullptr, 16, 0x7FFFFFF0u);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioWrite(h, "0123456789abcdef", 16), 16);
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(info.cchBuffer, 16);
    EXPECT_EQ(mmioAdvance(h, &info, MMIO_WRITE), static_cast<MMRESULT>(MMIOERR_OUTOFMEMORY));
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST_F(MemoryFile, ReadsTheWholeBlockAndRefusesWritesWhenOpenedForReading) {
    const std::string text = "0123456789";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, text.data(), text.size());
    HMMIO h = OpenMemory(p, static_cast<LONG>(text.size()), 0, MMIO_READ);
    ASSERT_NE(h, nullptr);
    char buf[8] = {};
    EXPECT_EQ(mmioRead(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(mmioSeek(h, 2, SEEK_CUR), 6);
    EXPECT_EQ(mmioRead(h, buf, 8), 4); // what remains
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(mmioRead(h, buf, 8), 0);
    EXPECT_EQ(mmioSeek(h, -3, SEEK_END), 7);
    EXPECT_EQ(mmioSeek(h, 11, SEEK_SET), -1); // past the end of a memory file
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(std::string(p, text.size()), text);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(MemoryFile, CreateStartsEmptyAndAnMmioBlockIsFreedAtClose) {
    size_t handles = standin::HandleCount();
    HMMIO h = OpenMemory(nullptr, 64, 64, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 0);
    std::string data = Pattern(100);
    EXPECT_EQ(mmioWrite(h, data.data(), 100), 100);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 100);
    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    // One step was enough: 64 + 64 = 128 for 100 bytes.
    EXPECT_EQ(info.cchBuffer, 128);
    EXPECT_TRUE(info.dwFlags & MMIO_ALLOCBUF);
    EXPECT_EQ(ReadAll(h), data);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(standin::HandleCount(), handles);
}

TEST_F(MemoryFile, DirectBufferAccessGrowsThroughAdvance) {
    HMMIO h = OpenMemory(nullptr, 4, 4, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(h, nullptr);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(h, &info, 0), 0u);
    std::string data = Pattern(10);
    for (char c : data) {
        // The block grows 4, 8, 12: the fifth and ninth bytes find pchNext at pchEndWrite, and
        // mmioAdvance refreshes the pointers in info before the store.
        if (info.pchNext == info.pchEndWrite) {
            info.dwFlags |= MMIO_DIRTY;
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), 0u);
        }
        *info.pchNext++ = c;
    }
    // mmio learns of bytes stored through the pointer only from this flag and from the pchNext
    // that mmioSetInfo hands back; without them ReadAll could miss the last two.
    info.dwFlags |= MMIO_DIRTY;
    ASSERT_EQ(mmioSetInfo(h, &info, 0), 0u);
    EXPECT_EQ(info.cchBuffer, 12);
    EXPECT_EQ(ReadAll(h), data);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST_F(MemoryFile, AllocationFailuresAreErrorsNotCrashes) {
    size_t handles = standin::HandleCount();
    for (unsigned nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(nth);
        standin::FailAllocation(nth); // the handle record, then the block
        UINT error = 0;
        EXPECT_EQ(OpenMemory(nullptr, 16, 16, MMIO_READWRITE, &error), nullptr);
        EXPECT_EQ(error, static_cast<UINT>(MMIOERR_OUTOFMEMORY));
        EXPECT_EQ(standin::HandleCount(), handles);
    }
    standin::ResetFailures();

    HMMIO h = OpenMemory(nullptr, 16, 16, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(h, nullptr);
    std::string data = Pattern(16);
    ASSERT_EQ(mmioWrite(h, data.data(), 16), 16);
    standin::FailAllocation(1); // the growth
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(mmioAdvance(h, &info, MMIO_WRITE), 0u); // the failure was used up; growth works again
    // The refused "x" must leave the position at 16, so that y follows the 16 bytes directly.
    EXPECT_EQ(mmioWrite(h, "y", 1), 1);
    EXPECT_EQ(ReadAll(h), data + "y");
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(standin::HandleCount(), handles);
}

} // namespace
