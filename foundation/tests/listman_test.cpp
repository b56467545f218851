#include "listman.h"
#include "msgbox.h"
#include "foundation_test.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "win32/standin.h"
#include "win32/standin_user.h"

namespace {
uint32_t Word(KeyedList list, int index) {
    uint32_t v;
    std::memcpy(&v, static_cast<BYTE*>(MemLock(list, 0)) + 4 * index, 4);
    return v;
}
std::vector<uint32_t> Keys(KeyedList list) {
    std::vector<uint32_t> keys;
    ListManEnum(
        list,
        [](void*, uint32_t key, int32_t, intptr_t user) {
            reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(key);
            return 1;
        },
        reinterpret_cast<intptr_t>(&keys));
    return keys;
}
} // namespace

class KeyedLists : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        MemInit();
        list = ListManCreate(0);
        ASSERT_NE(list, 0u);
    }
    void TearDown() override {
        ListManDestroy(list);
        MemTerm();
        FoundationTest::TearDown();
    }
    KeyedList list = 0;
};

TEST_F(KeyedLists, ANewListIsTwentyBytes) {
    EXPECT_EQ(MemSize(list), 20);
    EXPECT_EQ(Word(list, 0), 20u); // total
    EXPECT_EQ(Word(list, 1), 0u);  // count
    EXPECT_EQ(Word(list, 2), 16u); // offset table
    EXPECT_EQ(Word(list, 3), 20u); // key table
    EXPECT_EQ(Word(list, 4), 20u); // the end-of-data offset
}

TEST_F(KeyedLists, ItemsKeepDescendingKeyOrderInTheDocumentedLayout) {
    ASSERT_EQ(ListManSetItem(list, 5, "five", 4), 0);
    ASSERT_EQ(ListManSetItem(list, 9, "nine!", 5), 0);
    ASSERT_EQ(ListManSetItem(list, 1, "1", 1), 0);
    EXPECT_EQ(Keys(list), (std::vector<uint32_t>{9, 5, 1}));
    // header 16 + offsets 4*4 + keys 4*3 = 44; data 5 + 4 + 1.
    EXPECT_EQ(Word(list, 0), 54u);
    EXPECT_EQ(Word(list, 1), 3u);
    EXPECT_EQ(Word(list, 3), 32u);
    EXPECT_EQ(Word(list, 4), 44u);
    EXPECT_EQ(Word(list, 5), 49u);
    EXPECT_EQ(Word(list, 6), 53u);
    EXPECT_EQ(Word(list, 7), 54u);
    EXPECT_EQ(Word(list, 8), 1u); // keys reversed: the last item's key first
    EXPECT_EQ(Word(list, 9), 5u);
    EXPECT_EQ(Word(list, 10), 9u);
    EXPECT_EQ(std::memcmp(static_cast<BYTE*>(MemLock(list, 0)) + 44, "nine!five1", 10), 0);
}

TEST_F(KeyedLists, ReplaceRemoveAndRead) {
    ListManSetItem(list, 5, "five", 4);
    ListManSetItem(list, 9, "nine", 4);
    ListManSetItem(list, 1, "one", 3);
    ASSERT_EQ(ListManSetItem(list, 5, "FIVE-LONGER", 11), 0);
    EXPECT_EQ(Keys(list), (std::vector<uint32_t>{9, 5, 1}));
    char buf[32] = {};
    EXPECT_EQ(ListManGetItem(list, 5, buf, sizeof buf), 11);
    EXPECT_EQ(std::string(buf, 11), "FIVE-LONGER");
    EXPECT_EQ(ListManGetItem(list, 5, buf, 2), 2);
    EXPECT_EQ(ListManGetItem(list, 5, nullptr, 1000), 11);
    EXPECT_EQ(ListManGetItem(list, 7, buf, sizeof buf), 0);
    EXPECT_EQ(ListManGetItem(list, 1, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "one");

    EXPECT_EQ(ListManSetItem(list, 7, nullptr, 0), 0); // absent: nothing happens
    EXPECT_EQ(Word(list, 1), 3u);
    EXPECT_EQ(ListManHasItem(list, 5), 1);
    EXPECT_EQ(ListManSetItem(list, 5, nullptr, 0), 0);
    EXPECT_EQ(ListManHasItem(list, 5), 0);
    EXPECT_EQ(Keys(list), (std::vector<uint32_t>{9, 1}));
    EXPECT_EQ(ListManGetItem(list, 1, buf, sizeof buf), 3);
    EXPECT_EQ(MemSize(list), static_cast<int32_t>(Word(list, 0)));
}

TEST_F(KeyedLists, EnumStopsEarlyButReportsTheCount) {
    for (uint32_t k : {3u, 2u, 1u})
        ListManSetItem(list, k, "x", 1);
    int calls = 0;
    int32_t n = ListManEnum(
        list, [](void*, uint32_t, int32_t, intptr_t user) { return ++*reinterpret_cast<int*>(user), 0; },
        reinterpret_cast<intptr_t>(&calls));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(calls, 1);
}

TEST_F(KeyedLists, RandomEditsMatchAMapModel) {
    std::map<uint32_t, std::string, std::greater<>> model;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 2000; ++i) {
        uint32_t key = next() % 40;
        uint32_t size = next() % 5;
        std::string data(size, static_cast<char>('a' + key % 26));
        ASSERT_EQ(ListManSetItem(list, key, data.data(), static_cast<int32_t>(size)), 0);
        if (size)
            model[key] = data;
        else
            model.erase(key);
    }
    std::vector<uint32_t> keys;
    for (auto& [k, v] : model)
        keys.push_back(k);
    EXPECT_EQ(Keys(list), keys);
    for (auto& [k, v] : model) {
        char buf[8];
        ASSERT_EQ(ListManGetItem(list, k, buf, sizeof buf), static_cast<int32_t>(v.size()));
        EXPECT_EQ(std::string(buf, v.size()), v);
    }
}

TEST_F(KeyedLists, AFailedResizeLeavesTheListIntactAndReports1002) {
    ListManSetItem(list, 5, "five", 4);
    ErrTakeRaises();
    standin::SetAllocationLimit(30);
    EXPECT_EQ(ListManSetItem(list, 6, "a longer item than the cap allows", 33), -1);
    standin::ResetFailures();
    EXPECT_EQ(Keys(list), std::vector<uint32_t>{5});
    ASSERT_FALSE(standin::ShownBoxes().empty());
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "Internal error (error 1002, LISTMAN line 719)");
    // The report is raised from the resize in our own listman, whatever line the box shows.
    std::vector<support::Raise> raises = ErrTakeRaises();
    ASSERT_EQ(raises.size(), 1u);
    EXPECT_EQ(raises[0].code, kErrResize);
    EXPECT_NE(raises[0].Text().find("foundation/listman.cpp"), std::string::npos) << raises[0].Text();
}
