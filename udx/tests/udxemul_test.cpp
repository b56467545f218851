#include "udxfilt_test.h"

#include <vector>

namespace {

using EmulationTest = FilterLayersTest;

struct Shape2 {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// Two closed squares: one at the origin, one far away.
Shape2 TwoSquares() {
    Shape2 s;
    const int boxes[2][4] = {{0, 0, 100, 100}, {50000, 50000, 50100, 50100}};
    for (const auto& b : boxes) {
        const POINT p[5] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}, {b[0], b[1]}};
        s.points.insert(s.points.end(), p, p + 5);
        s.types.insert(s.types.end(),
                       {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose});
    }
    return s;
}

TEST_F(EmulationTest, ContainerIsPlayedOncePerVisibleSubpath) {
    Open({{kCapContainers, 0}, {kCapClipStack, 0}});
    driver->visible = {-1000, 1000, 1000, -1000};
    int32_t container[3] = {7, 0, 99};
    UdxStyle style{nullptr, nullptr, nullptr, nullptr, container};
    Shape2 s = TwoSquares();
    ASSERT_EQ(UdxPolyCurve(front, &style, 10, s.points.data(), s.types.data(), nullptr, nullptr), kUdxOk);
    EXPECT_EQ(driver->played, std::vector<int>{7});
    EXPECT_EQ(container[2], 0); // cleared after the play
    EXPECT_EQ(driver->clipDepth, 0);
    EXPECT_EQ(dynamic_cast<UdxContainerFilter*>(front->next), nullptr); // popped again

    // A container that is not played stops the walk with 50.
    driver->visible = {-100000, 100000, 100000, -100000};
    driver->played.clear();
    driver->onPlay = [](StubDriver*, int) { return 0; };
    EXPECT_EQ(UdxPolyCurve(front, &style, 10, s.points.data(), s.types.data(), nullptr, nullptr), kUdxClosed);
    EXPECT_EQ(driver->played.size(), 1u);
}

// The container's procedure draws the same shape again through the front.
const UdxStyle* g_selfStyle = nullptr;
int g_innerResult = -1;

TEST_F(EmulationTest, SelfReferringContainerAnswers350) {
    Open({{kCapContainers, 0}, {kCapClipStack, 0}});
    int32_t container[3] = {3, 0, 0};
    static UdxStyle style{nullptr, nullptr, nullptr, nullptr, nullptr};
    style.container = container;
    g_selfStyle = &style;
    g_innerResult = -1;
    driver->onPlay = [](StubDriver* self, int) {
        POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                             kNodeLine | kNodeClose};
        g_innerResult = self->owner->PolyCurve(g_selfStyle, 5, p, t, nullptr, nullptr);
        return 1;
    };
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    EXPECT_EQ(UdxPolyCurve(front, &style, 5, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(g_innerResult, kUdxReadError);
    EXPECT_EQ(driver->played.size(), 1u);
}

TEST_F(EmulationTest, ReleasedTintBecomesTransparent) {
    Open({{kCapTint, 0}});
    ColorFilter* invert = ClrFilterCreate(nullptr, 100, 3, nullptr);
    invert->key = 42;
    ASSERT_EQ(UdxPushTint(front, invert), kUdxOk);
    ClrFilterFree(invert);
    ASSERT_NE(front->next->GetTintFilter(), nullptr);
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = Rgb(10, 20, 30);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_FALSE(Same(driver->shapes.back().fill.uniform.colour, fill.uniform.colour));
    front->next->NotifyReleased(42);
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_TRUE(Same(driver->shapes.back().fill.uniform.colour, fill.uniform.colour));
    EXPECT_EQ(UdxPopTint(front), kUdxOk);
    EXPECT_EQ(front->next->GetTintFilter(), nullptr);
}

TEST_F(EmulationTest, MirroredTransformKeepsBoundsInOrder) {
    Open({{kCapGlobalTransfo, 0}});
    TransfoMatrix mirror;
    TransfoIdentity(&mirror);
    TransfoScaleAbout(&mirror, 2, -1, 0, 0);
    ASSERT_EQ(UdxAddGlobalTransfo(front, &mirror), kUdxOk);
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    WorldRect bounds{0, 10, 10, 0};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 5, p, t, &bounds, nullptr), kUdxOk);
    const StubDriver::Shape& got = driver->shapes.back();
    EXPECT_EQ(got.points[2].x, 20);
    EXPECT_EQ(got.points[2].y, -10);
    EXPECT_LE(got.bounds.left, got.bounds.right);
    EXPECT_GE(got.bounds.top, got.bounds.bottom);
    EXPECT_EQ(got.bounds.top, 0);
    EXPECT_EQ(got.bounds.bottom, -10);

    // Device and world conversions through the filter undo each other.
    const WorldPoint world[2] = {{123, -456}, {7, 8}};
    DevicePoint device[2];
    WorldPoint back[2];
    front->next->WorldToDevice(2, world, device);
    front->next->DeviceToWorld(2, device, back);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(back[i].x, world[i].x, 1);
        EXPECT_NEAR(back[i].y, world[i].y, 1);
    }
    EXPECT_EQ(UdxRestoreLastGlobalTransfo(front), kUdxOk);
    EXPECT_EQ(front->next->GetTransformFilter(), nullptr);
}

TEST_F(EmulationTest, MappingModeWithoutAreaIsRefused) {
    Open({{kCapMappingMode, 0}});
    const WorldRect flat{0, 0, 100, 0};
    const WorldRect target{0, 100, 100, 0};
    EXPECT_EQ(UdxPushMappingMode(front, &flat, &target), kUdxNoMemory);
    const WorldRect picture{0, 10, 10, 0};
    ASSERT_EQ(UdxPushMappingMode(front, &picture, &target), kUdxOk);
    POINT p[2] = {{10, 10}, {5, 0}};
    PathNodeType t[2] = {kNodeStart, kNodeLine};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 2, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(driver->shapes.back().points[0].x, 100);
    EXPECT_EQ(driver->shapes.back().points[0].y, 100);
    EXPECT_EQ(driver->shapes.back().points[1].x, 50);
    EXPECT_EQ(UdxPopMappingMode(front), kUdxOk);
}

} // namespace
