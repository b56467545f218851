#include "detail/handles.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace standin;

namespace {
struct Probe : Object {
    bool* destroyed;
    explicit Probe(bool* d) : destroyed(d) {}
    ~Probe() override { *destroyed = true; }
};
} // namespace

TEST(Handles, ValuesFitIn32BitsAndStaleValuesAreRefused) {
    bool destroyed = false;
    uint32_t h = HandleInsert(std::make_unique<Probe>(&destroyed));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h % 4, 0u);
    EXPECT_NE(dynamic_cast<Probe*>(HandleObject(h)), nullptr);
    EXPECT_TRUE(HandleDestroy(h));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(HandleObject(h), nullptr);
    EXPECT_FALSE(HandleDestroy(h));

    // The slot is reused with a new generation, so the old value still names nothing.
    bool other = false;
    uint32_t h2 = HandleInsert(std::make_unique<Probe>(&other));
    EXPECT_NE(h2, h);
    EXPECT_EQ(HandleObject(h), nullptr);
    EXPECT_TRUE(HandleDestroy(h2));
}

TEST(Handles, ManyLiveHandlesEachNameTheirOwnObject) {
    // Enough at once to fill several of the table's blocks of slots.
    const size_t before = HandleCount();
    constexpr size_t kCount = 10000;
    std::unique_ptr<bool[]> destroyed(new bool[kCount]());
    std::vector<uint32_t> values;
    for (size_t i = 0; i < kCount; ++i)
        values.push_back(HandleInsert(std::make_unique<Probe>(&destroyed[i])));
    EXPECT_EQ(HandleCount(), before + values.size());
    std::vector<Object*> objects;
    for (uint32_t v : values)
        objects.push_back(HandleObject(v));
    for (size_t i = 0; i < kCount; ++i) {
        auto* probe = dynamic_cast<Probe*>(objects[i]);
        ASSERT_NE(probe, nullptr) << i;
        EXPECT_EQ(probe->destroyed, &destroyed[i]) << i;
    }
    // A value whose slot lies beyond every slot made so far names nothing.
    EXPECT_EQ(HandleObject((1u << 22) | (900001u << 2)), nullptr);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_TRUE(HandleDestroy(values[i]));
        EXPECT_TRUE(destroyed[i]) << i;
    }
    for (uint32_t v : values)
        EXPECT_EQ(HandleObject(v), nullptr);
    EXPECT_EQ(HandleCount(), before);
    // The freed slots are taken again, each by one new object.
    std::vector<uint32_t> again;
    for (size_t i = 0; i < kCount; ++i)
        again.push_back(HandleInsert(std::make_unique<Probe>(&destroyed[i])));
    for (size_t i = 0; i < kCount; ++i) {
        auto* probe = dynamic_cast<Probe*>(HandleObject(again[i]));
        ASSERT_NE(probe, nullptr) << i;
        EXPECT_EQ(probe->destroyed, &destroyed[i]) << i;
    }
    for (uint32_t v : again)
        EXPECT_TRUE(HandleDestroy(v));
    EXPECT_EQ(HandleCount(), before);
}

TEST(Handles, RoundTripThroughA32BitWord) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(g, nullptr);
    DWORD word = HandleToUlong(g);
    EXPECT_EQ(UlongToHandle(word), g);
    EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(Handles, TypedLookupRejectsOtherKinds) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_FALSE(CloseHandle(g)); // a memory block is not a kernel object
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    GlobalFree(g);
}
