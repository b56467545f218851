/*
 * Exercises a memory manager that hands out numeric handles instead of addresses, and a nesting
 * wait cursor. The memory tests run on a fixture that opens the manager beforehand and closes it
 * afterwards, which is why exact handle values can be expected. Data is reached by locking a
 * handle; since a resize may move the block, the tests lock again after it. Lack of memory is
 * forced through an allocation limit, and the resulting message box and beep are read back from
 * the standin.
 */
#include "walctl.h"
#include "foundation_test.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// Holds one open count for the length of a test; the close at the end frees blocks still
// allocated, so the tests need not do it. The base class goes up first and down last.
class MemoryManager : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        MemInit();
    }
    void TearDown() override {
        MemTerm();
        FoundationTest::TearDown();
    }
};

TEST_F(MemoryManager, HandlesStartAt0x30003AndReuseFreedSlotsLastFirst) {
    MemHandle a = MemAlloc(1, 0, 10), b = MemAlloc(1, 0, 10), c = MemAlloc(1, 0, 10);
    EXPECT_EQ(a, 0x30003u);
    EXPECT_EQ(b, 0x30004u);
    EXPECT_EQ(c, 0x30005u);
    EXPECT_EQ(MemFree(b), 1);
    EXPECT_EQ(MemAlloc(1, 0, 10), 0x30004u);
    // Freed slots come back like a stack: 0x30005 was freed last and is reused first, then
    // 0x30004, and after that a fresh 0x30006.
    MemFree(0x30004);
    MemFree(0x30005);
    EXPECT_EQ(MemAlloc(1, 0, 10), 0x30005u);
    EXPECT_EQ(MemAlloc(1, 0, 10), 0x30004u);
    EXPECT_EQ(MemAlloc(1, 0, 10), 0x30006u);
}

TEST_F(MemoryManager, TheSecondTableStartsAfter7997Blocks) {
    // Even blocks of size 0 take a slot, so the last one here is 0x31F3F and the first table is
    // full.
    for (int i = 0; i < 7997; ++i)
        ASSERT_EQ(MemAlloc(1, 0, 0), static_cast<MemHandle>(0x30003 + i));
    EXPECT_EQ(MemAlloc(1, 0, 4), 0x40003u);
    EXPECT_EQ(MemAlloc(1, 0, 4), 0x40004u);
    MemFree(0x30010);
    EXPECT_EQ(MemAlloc(1, 0, 4), 0x30010u); // the lowest table with room is filled first
}

TEST_F(MemoryManager, InvalidHandlesAreRefused) {
    MemHandle h = MemAlloc(1, 0, 0);
    EXPECT_NE(MemLock(h, 0), nullptr);
    EXPECT_EQ(MemSize(h), 0);
    // Zero, values just below the first table and the first slot, a slot number beyond 7997, a
    // table that was not created, and a slot not yet handed out.
    for (MemHandle bad : {0u, 0x2FFFFu, 0x30002u, 0x3FFFFu, 0x1F400003u, 0x30009u}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MemLock(bad, 0), nullptr);
        EXPECT_EQ(MemFree(bad), 0);
        EXPECT_EQ(MemSize(bad), 0);
        EXPECT_EQ(MemReAlloc(bad, 10, 0), 0u);
    }
    MemFree(h);
    EXPECT_EQ(MemLock(h, 0), nullptr);
    MemHandle var = h;
    EXPECT_EQ(MemFreeHandle(&var), 0);
    EXPECT_EQ(var, 0u);
}

TEST_F(MemoryManager, BlocksAreAlignedForAnyRecord) {
    for (int32_t size : {0, 1, 3, 17, 4096}) {
        MemHandle h = MemAlloc(1, 0, size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(MemLock(h, 0)) % alignof(std::max_align_t), 0u) << size;
        MemReAlloc(h, size * 3 + 5, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(MemLock(h, 0)) % alignof(std::max_align_t), 0u) << size;
    }
}

TEST_F(MemoryManager, ResizeAndDuplicateKeepContents) {
    MemHandle h = MemAlloc(1, 0, 8);
    auto* p = static_cast<char*>(MemLock(h, 2));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0);
    std::memcpy(p, "abcdefg", 8);
    EXPECT_EQ(MemReAlloc(h, 100000, 0), h);
    EXPECT_STREQ(static_cast<char*>(MemLock(h, 0)), "abcdefg");
    EXPECT_EQ(MemSize(h), 100000);
    EXPECT_EQ(MemReAlloc(h, 3, 0), h);
    EXPECT_EQ(MemSize(h), 3);
    // Three bytes are left without a terminator, so this compares memory and not strings.
    EXPECT_EQ(std::memcmp(MemLock(h, 0), "abc", 3), 0);
    MemHandle d = MemDuplicate(h, 0);
    EXPECT_NE(d, h);
    EXPECT_EQ(MemSize(d), 3);
    EXPECT_EQ(std::memcmp(MemLock(d, 0), "abc", 3), 0);
}

TEST_F(MemoryManager, OnlyTheLastCloseFreesEverything) {
    MemInit();
    MemInit();
    // SetUp counted 1 and the two calls above make 3, so the next two closes leave the block
    // alive.
    MemHandle h = MemAlloc(1, 0, 16);
    MemTerm();
    MemTerm();
    EXPECT_NE(MemLock(h, 0), nullptr);
    MemTerm(); // the count reaches 0 here
    EXPECT_EQ(MemLock(h, 0), nullptr);
    MemInit(); // balances TearDown
    EXPECT_EQ(MemAlloc(1, 0, 1), 0x30003u);
}

TEST_F(MemoryManager, FailuresLeaveBlocksIntactAndTheCheckedFormReports) {
    MemHandle h = MemAlloc(1, 0, 4);
    std::memcpy(MemLock(h, 0), "xyz", 4);
    standin::SetAllocationLimit(1000);
    EXPECT_EQ(MemReAlloc(h, 5000, 0), 0u);
    EXPECT_STREQ(static_cast<char*>(MemLock(h, 0)), "xyz");
    EXPECT_EQ(MemAlloc(1, 0, 5000), 0u);

    // Starts at a value other than 0 so that clearing on failure can be seen.
    MemHandle var = 77;
    void* address = nullptr;
    EXPECT_EQ(MemAllocLockChecked(&var, &address, 5000, "jrxweld1.cpp", 844), 0);
    EXPECT_EQ(var, 0u);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "Internal error (error 1000, JRXWELD1 line 844)");
    EXPECT_EQ(standin::ShownBoxes()[0].style, MB_ICONSTOP | MB_SYSTEMMODAL);
    EXPECT_EQ(standin::Beeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(FoundationTest, WaitCursorNestsAndRestoresAtTheOutermostEnd) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), wait = LoadCursorA(nullptr, IDC_WAIT);
    WaitCursorInit();
    SetCursor(arrow);
    WaitCursorEnd(); // without a Begin: nothing changes
    EXPECT_EQ(GetCursor(), arrow);
    WaitCursorBegin();
    WaitCursorBegin();
    WaitCursorEnd();
    EXPECT_EQ(GetCursor(), wait);
    WaitCursorEnd();
    EXPECT_EQ(GetCursor(), arrow);
    WaitCursorTerm();
}
