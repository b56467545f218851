#include "detail/handles.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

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
