/*
 * Checks the counted start and stop of the engine. UdxInit holds one engine user however often it
 * is called, while UdxEngineInit adds one per call; the work buffers and the PostScript brush
 * exist as long as a user is left. The fixture answers message boxes with IDOK and seeds the
 * configuration before each test.
 */
#include "udx_test.h"

#include "config.h"
#include "loadstr.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <filesystem>
#include <fstream>

namespace {

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        SeedEngineConfig();
    }
    void TearDown() override { standin::SetBoxResponder(nullptr); }
};

TEST_F(EngineTest, StartsOnceAndStopsAtTheLastUser) {
    ASSERT_EQ(UdxEngineUsers(), 0);
    EXPECT_EQ(UdxInit(), 1);
    ASSERT_EQ(UdxEngineUsers(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(UdxGetWorkBuffer(i), nullptr) << i;
    EXPECT_NE(UdxGetPostScriptBrush(), nullptr);
    EXPECT_EQ(UdxGetClippingForFills(), 3);
    EXPECT_EQ(UdxGetFontRasterizer(), 1);
    void* points = UdxGetWorkBuffer(kUdxPolygonPoints);

    // A second user does not restart anything; an engine start of its own only counts.
    EXPECT_EQ(UdxInit(), 1);
    EXPECT_EQ(UdxEngineUsers(), 1);
    EXPECT_EQ(UdxEngineInit(), 1);
    EXPECT_EQ(UdxEngineUsers(), 2);
    EXPECT_EQ(UdxGetWorkBuffer(kUdxPolygonPoints), points);
    EXPECT_EQ(UdxEngineTerm(), 1);
    // UdxInit ran twice, so this first UdxTerm leaves its engine user in place; the second one
    // takes the count to 0.
    EXPECT_EQ(UdxTerm(), 1);
    EXPECT_EQ(UdxEngineUsers(), 1);
    EXPECT_EQ(UdxTerm(), 1);
    EXPECT_EQ(UdxEngineUsers(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(UdxGetWorkBuffer(i), nullptr) << i;
    EXPECT_EQ(UdxGetPostScriptBrush(), nullptr);
    // A stop without a user changes nothing.
    EXPECT_EQ(UdxTerm(), 1);
    EXPECT_EQ(UdxEngineTerm(), 1);
    EXPECT_EQ(UdxEngineUsers(), 0);
}

TEST_F(EngineTest, AFailedStartLeavesNothingStarted) {
    // Without the resource library the start fails, and stops what it started.
    HINSTANCE resources = LibResourceModule;
    LibResourceModule = nullptr;
    EXPECT_EQ(UdxEngineInit(), 0);
    // Put back at once: the handle is global and the start below needs it.
    LibResourceModule = resources;
    EXPECT_EQ(UdxEngineUsers(), 0);
    EXPECT_EQ(UdxGetPostScriptBrush(), nullptr);
    EXPECT_EQ(UdxEngineInit(), 1);
    EXPECT_EQ(UdxEngineTerm(), 1);
    EXPECT_EQ(UdxEngineUsers(), 0);
}

} // namespace
