/*
 * Tests what reaches a driver after the layers between it and the front have clipped, converted or
 * split a drawing call. The layer tests open a front through the factory, which picks up the
 * prepared stub from g_next, then draw on the front and read the stub's recorded shapes and clip
 * depth. The band tests skip the factory and hand a stub straight to the fountain painters, so
 * their shapes are the painters' own polygons in painting order. Since the record only grows until
 * it is cleared, a test that draws in several rounds empties it between them.
 */
#include "fountband.h"
#include "udxfilt_test.h"

#include "clrinks.h"
#include "fountain.h"
#include "walctl.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

// Carries one stub from Open to MakeStub, because the factory calls the maker itself and the test
// needs its own pointer to the same driver.
StubDriver* g_next = nullptr;

UdxDevice* MakeStub(UdxFront*, void*) {
    StubDriver* made = g_next;
    // Emptied on the way out, so one stub is handed over once; a second call without a new Open
    // returns null instead of sharing the driver between two fronts.
    g_next = nullptr;
    return made;
}

// Both ranges are closed, so rectangles that only touch count as visible, and y grows upward, with
// bottom below top. No rectangle at all counts as visible.
int StubDriver::IsRectVisible(const WorldRect* rect) {
    if (!rect) return 1;
    return rect->left <= visible.right && visible.left <= rect->right && rect->bottom <= visible.top &&
                   visible.bottom <= rect->top
               ? 1
               : 0;
}

int StubDriver::PlayContainer(int index) {
    // Recorded before the callback runs, so onPlay already finds its own index at the end of
    // played. Without a callback the container counts as played.
    played.push_back(index);
    return onPlay ? onPlay(this, index) : 1;
}

namespace {

// Takes bottom before top, while a braced WorldRect in these tests runs left, top, right, bottom.
// Mixing up the two orders gives an upside-down rectangle.
ClipArea Rect(int left, int bottom, int right, int top) {
    ClipArea a{};
    a.kind = kClipAreaRect;
    a.rect.left = left;
    a.rect.bottom = bottom;
    a.rect.right = right;
    a.rect.top = top;
    return a;
}

// Two parallel lists: types[i] belongs to points[i], so both must have the same length, which is
// the count passed along with them.
struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// A closed outline repeats its first point at the end and has kNodeClose on both the first and the
// last node, so a box takes five points and not four.
Path Box(int left, int bottom, int right, int top) {
    Path p{{{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}}, {}};
    p.types = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    return p;
}

// The triangle (0, 0), (1000, 0), (0, 1000).
Path Triangle() {
    return {{{0, 0}, {1000, 0}, {0, 1000}, {0, 0}},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

// A red box drawn as a path on the front.
int RedBox(UdxFront* front, int left, int bottom, int right, int top) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = Rgb(255, 0, 0);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Path box = Box(left, bottom, right, top);
    // The arguments come as left, bottom, right, top and are put into WorldRect order here. Layers
    // get these bounds beside the points, so the two must agree.
    WorldRect bounds{left, top, right, bottom};
    return UdxPolyCurve(front, &style, 5, box.points.data(), box.types.data(), &bounds, nullptr);
}

TEST_F(FilterLayersTest, FactoryStacksOnlyTheLayersTheDriverLacks) {
    Open({});
    EXPECT_EQ(Find<UdxClipStackLayer>(), nullptr);
    EXPECT_EQ(Find<UdxComplexObjectFilter>(), nullptr);
    // Open overwrites front and driver, and TearDown destroys only the front it finds there, so
    // the first one has to go before the second Open.
    UdxDestroyDevice(front);
    Open({{kCapClipStack, 0}, {kCapCapitals, 0}});
    ASSERT_NE(Find<UdxClipStackLayer>(), nullptr);
    ASSERT_NE(Find<UdxComplexObjectFilter>(), nullptr);
    // The complex object filter lies above the clip layer, so a clip it sets for its own purposes,
    // such as the path around a fountain, still passes through the clip layer on its way to the
    // driver.
    EXPECT_EQ(front->next, Find<UdxComplexObjectFilter>());
    EXPECT_EQ(front->next->next, Find<UdxClipStackLayer>());
}

TEST_F(FilterLayersTest, RegionsGoToAGdiLikeDriversOwnStack) {
    Open({{kCapClipStack, 0}, {kCapClipPerRegion, 1}});
    const ClipArea regions[] = {Rect(0, 0, 1000, 1000), Rect(100, 100, 900, 900), Rect(200, 200, 800, 800)};
    for (const ClipArea& r : regions)
        EXPECT_EQ(UdxAddClippingRegion(front, &r, 1), kUdxOk);
    EXPECT_EQ(driver->clipDepth, 3);
    EXPECT_EQ(front->IsClipEmulated(), 0);
    EXPECT_EQ(front->IsDeviceClipSet(), 1);
    // With kCapClipPerRegion the driver holds one level for each region, so every removal takes
    // off exactly one: 3 becomes 2, 1 and 0. The device clip counts as set until the last is gone.
    for (int left = 2; left >= 0; --left) {
        EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);
        EXPECT_EQ(driver->clipDepth, left);
    }
    EXPECT_EQ(front->IsDeviceClipSet(), 0);
}

TEST_F(FilterLayersTest, RefusedPolygonTurnsEmulationOn) {
    Open({{kCapClipStack, 0}, {kCapClipPerRegion, 0}}, true);
    Path tri = Triangle();
    const ClipArea polygon = UdxPathClipArea(4, tri.points.data(), tri.types.data());
    ASSERT_EQ(UdxAddClippingRegion(front, &polygon, 1), kUdxOk);
    // The stub refused the polygon, so its own depth stays 0 and the clip layer cuts the shapes
    // instead. The caller still gets kUdxOk.
    EXPECT_EQ(front->IsClipEmulated(), 1);
    EXPECT_EQ(driver->clipDepth, 0);

    // A filled square partly outside reaches the driver cut to the triangle.
    ASSERT_EQ(RedBox(front, 600, 600, 1500, 1500), kUdxOk);
    EXPECT_TRUE(driver->shapes.empty()); // wholly outside the triangle
    ASSERT_EQ(RedBox(front, 100, 100, 1500, 300), kUdxOk);
    ASSERT_EQ(driver->shapes.size(), 1u);
    // The slanted side cuts this box at (900, 100) and (700, 300), each with a sum of 1000. The
    // limit of 1001 leaves room for rounding to whole points.
    for (const POINT& p : driver->shapes[0].points)
        EXPECT_LE(p.x + p.y, 1001) << p.x << "," << p.y;

    const WorldRect distant{5000, 6000, 6000, 5000};
    // The stub's own visible area reaches to 100000 and would include this rectangle, so the 0
    // must come from the emulated clip.
    EXPECT_EQ(front->IsRectVisible(&distant), 0);
    UdxClipStackLayer* clip = Find<UdxClipStackLayer>();
    const ClipArea more = Rect(0, 0, 10, 10);
    // The last argument of 0 asks for no emulation. Even a rectangle fails then, because the layer
    // is already clipping by itself. The single removal below ends the emulation, which shows that
    // the failed region was not left on the stack.
    EXPECT_EQ(clip->AddClippingRegion(&more, 1, 0), kUdxClipFailed);
    EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);
    EXPECT_EQ(front->IsClipEmulated(), 0);
}

TEST_F(FilterLayersTest, ClearClippingEndsEveryRegionOfTheStack) {
    // Both kinds of driver must end up the same: one that keeps a level for each region and one
    // that holds a single clip at a time.
    for (int perRegion : {1, 0}) {
        SCOPED_TRACE(perRegion ? "one clip per level" : "one clip at a time");
        Open({{kCapClipStack, 0}, {kCapClipPerRegion, perRegion}}, true);
        // Two regions the driver takes and a polygon it refuses: the layer clips shapes itself.
        const ClipArea regions[] = {Rect(0, 0, 1000, 1000), Rect(100, 100, 900, 900)};
        for (const ClipArea& r : regions)
            ASSERT_EQ(UdxAddClippingRegion(front, &r, 1), kUdxOk);
        Path tri = Triangle();
        const ClipArea polygon = UdxPathClipArea(4, tri.points.data(), tri.types.data());
        ASSERT_EQ(UdxAddClippingRegion(front, &polygon, 1), kUdxOk);
        ASSERT_EQ(front->IsClipEmulated(), 1);

        // Two regions had gone to the driver and the third to the layer, so clearing has to empty
        // the layer's list, drop the driver's clip and switch emulation off, whatever mix the
        // stack held.
        EXPECT_EQ(UdxClearClipping(front), kUdxOk);
        EXPECT_EQ(Find<UdxClipStackLayer>()->stack, nullptr);
        EXPECT_EQ(front->IsClipEmulated(), 0);
        EXPECT_EQ(front->IsDeviceClipSet(), 0);
        EXPECT_EQ(driver->clipDepth, 0);
        // A square far outside every region the stack held reaches the driver whole.
        ASSERT_EQ(RedBox(front, 2000, 2000, 3000, 3000), kUdxOk);
        ASSERT_EQ(driver->shapes.size(), 1u);
        EXPECT_EQ(driver->shapes[0].points.size(), 5u);
        // Nothing is left to remove.
        EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);
        EXPECT_EQ(driver->clipDepth, 0);
        UdxDestroyDevice(front);
        // The front is already destroyed, so the pointer is reset to keep TearDown from destroying
        // it again. An assertion that fails earlier in the loop leaves it set, and TearDown then
        // does the work.
        front = nullptr;
    }
}

TEST_F(FilterLayersTest, RefusedRegionWithoutEmulationLeavesTheStack) {
    Open({{kCapClipStack, 0}, {kCapClipPerRegion, 0}}, true);
    UdxClipStackLayer* clip = Find<UdxClipStackLayer>();
    const ClipArea r = Rect(0, 0, 100, 100);
    ASSERT_EQ(clip->AddClippingRegion(&r, 1, 0), kUdxOk);
    Path tri{{{0, 0}, {50, 0}, {0, 50}, {0, 0}},
             {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
    const ClipArea polygon = UdxPathClipArea(4, tri.points.data(), tri.types.data());
    EXPECT_EQ(clip->AddClippingRegion(&polygon, 1, 0), kUdxClipFailed);
    // With one clip at a time, trying the polygon may disturb the clip already set. After the
    // refusal the driver must again hold one clip, and the layer's stack just the first rectangle.
    EXPECT_EQ(driver->clipDepth, 1);
    EXPECT_EQ(clip->IsClipEmulated(), 0);
    ASSERT_NE(clip->stack, nullptr);
    EXPECT_EQ(clip->stack->next, nullptr);
}

TEST_F(FilterLayersTest, PostScriptFillWithoutComplexFillsBecomesGrey) {
    Open({{kCapComplexFills, 0}, {kCapFill, 0}});
    UdxFill fill{};
    fill.kind = kFillPostScript;
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Path square = Box(0, 0, 100, 100);
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, square.points.data(), square.types.data(), nullptr, nullptr),
              kUdxOk);
    ASSERT_EQ(driver->shapes.size(), 1u);
    // Without kCapFill the fill arrives as a solid path instead of a PolyCurve with a style, so
    // the replacement colour is read from the call's colour and not from its fill.
    EXPECT_EQ(driver->shapes[0].op, "FillPathSolid");
    EXPECT_EQ(driver->shapes[0].colour.model, 5);
    EXPECT_EQ(driver->shapes[0].colour.paletteKind, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(driver->shapes[0].colour.value[i], 128);
}

TEST_F(FilterLayersTest, RelativeTilesBecomeAbsolute) {
    Open({{kCapRelativeTiles, 0}, {kCapCapitals, 0}});
    ASSERT_NE(Find<UdxComplexObjectFilter>(), nullptr);
    UdxFill fill{};
    fill.kind = kFillColorBitmap;
    fill.pattern.tile.width = 50;
    fill.pattern.tile.height = 25;
    // Flag 0x4 makes the tile's size a percentage of the shape's bounds: 50 of 400 gives 200 and
    // 25 of 200 gives 50. The result loses that flag, since a second conversion would scale it
    // again, and keeps 0x1.
    fill.pattern.tile.flags = 0x4 | 0x1;
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Path square = Box(0, 0, 400, 200);
    WorldRect bounds{0, 200, 400, 0};
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, square.points.data(), square.types.data(), &bounds, nullptr),
              kUdxOk);
    ASSERT_EQ(driver->shapes.size(), 1u);
    const FillTile& tile = driver->shapes[0].fill.pattern.tile;
    EXPECT_EQ(tile.width, 200);
    EXPECT_EQ(tile.height, 50);
    EXPECT_EQ(tile.flags, 0x1);
    EXPECT_EQ(fill.pattern.tile.flags, 0x5); // the caller's fill is left alone
}

TEST_F(FilterLayersTest, FountainIsPaintedInBandsInsideAClip) {
    Open({{kCapClipStack, 0}, {kCapClipPerRegion, 0}, {kCapFill, 0}});
    UdxFill fill{};
    fill.kind = kFillFountain;
    fill.fountain.type = kFountainLinear;
    fill.fountain.steps = 4;
    fill.fountain.stopCount = 2;
    fill.fountain.stops[0].colour = Rgb(0, 0, 0);
    fill.fountain.stops[1].colour = Rgb(255, 255, 255);
    fill.fountain.stops[1].position = 100;
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Path square = Box(0, 0, 1000, 1000);
    WorldRect bounds{0, 1000, 1000, 0};
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, square.points.data(), square.types.data(), &bounds, nullptr),
              kUdxOk);
    // Counts only the polygon calls, so that other shapes recorded on the way do not upset the
    // number of bands.
    int polygons = 0;
    for (const auto& s : driver->shapes)
        polygons += s.op == "FillPolygonSolid";
    EXPECT_EQ(polygons, 6);          // two pads and four bands
    EXPECT_EQ(driver->clipDepth, 0); // the clip to the path is gone again
}

// --- band painters on a recording device -----------------------------------------------------

double Area(const std::vector<POINT>& p) {
    double twice = 0;
    // Sums the cross products of neighbouring points, which gives twice the signed area. The loop
    // stops at the last pair, so the polygon must repeat its first point; the absolute value makes
    // its direction irrelevant.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        twice += static_cast<double>(p[i].x) * p[i + 1].y - static_cast<double>(p[i + 1].x) * p[i].y;
    return std::fabs(twice) / 2;
}

class BandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MemInit();
        fill.kind = kFillFountain;
        fill.fountain.stopCount = 2;
        fill.fountain.stops[0].colour = start;
        fill.fountain.stops[1].colour = end;
        fill.fountain.stops[1].position = 100;
    }
    void TearDown() override { MemTerm(); }
    FillFountain* F() { return &fill.fountain; }

    // These colours are made while the fixture is constructed, before SetUp calls MemInit, and
    // SetUp then copies them into the stops.
    ColorRecord start = Rgb(255, 0, 0);
    ColorRecord end = Rgb(0, 0, 255);
    UdxFill fill{};
    StubDriver device;
    WorldRect box{0, 1000, 1000, 0};
};

TEST_F(BandTest, LinearPads) {
    struct Case {
        int steps, pad;
        size_t polygons;
    } cases[] = {{1, 0, 3}, {1, 10, 3}, {5, 50, 7}, {5, 100, 7}};
    for (const Case& c : cases) {
        device.shapes.clear();
        F()->type = kFountainLinear;
        F()->steps = static_cast<int16_t>(c.steps);
        F()->edgePad = static_cast<int16_t>(c.pad);
        UdxRealPoint corners[4];
        int from = 0, to = 0;
        // Type, steps and pad have to be set before this call, which works out from the fill the
        // corners and the two limits that FountainDrawLinear takes.
        ASSERT_EQ(FountainLinearBox(F(), nullptr, 0, &box, corners, &from, &to), 1);
        ASSERT_EQ(FountainDrawLinear(&device, corners, from, to, F(), 10, 0), 1);
        // Each count is the steps plus two pads, and the pads are painted even when they are
        // empty: 1 step gives 3 polygons and 5 steps give 7.
        ASSERT_EQ(device.shapes.size(), c.polygons) << c.steps << " steps, pad " << c.pad;
        const auto& first = device.shapes.front();
        const auto& last = device.shapes.back();
        EXPECT_TRUE(Same(first.colour, start));
        if (c.steps > 1) {
            EXPECT_TRUE(Same(last.colour, end));
        }
        // The box is 1000 wide and gains the margin of 10 on either side. At pad 50 each pad takes
        // half of this, and at pad 100 each covers it all, so the end colour painted last hides
        // the rest.
        const double whole = 1020.0 * 1000;
        if (c.pad == 50) {
            EXPECT_NEAR(Area(first.points), whole / 2, whole * 0.01);
            EXPECT_NEAR(Area(last.points), whole / 2, whole * 0.01);
        }
        if (c.pad == 100) {
            EXPECT_NEAR(Area(last.points), whole, whole * 0.01); // painted last, covers all
        }
    }
}

// A band's corners reach the device rounded to the nearest world point, halves away from zero.
TEST_F(BandTest, BandCornersRoundHalvesAwayFromZero) {
    F()->type = kFountainLinear;
    F()->steps = 1;
    // Opposite corners a whole number apart, so that the one band has these corners as they are.
    const UdxRealPoint corners[4] = {{-2.5, -0.5}, {-3.75, 1000.25}, {6000.25, 1001.25}, {4999.5, -7.5}};
    ASSERT_EQ(FountainDrawLinear(&device, corners, 0, 1000, F(), 10, 0), 1);
    ASSERT_EQ(device.shapes.size(), 3u); // two empty pads and the band
    // The halves show the rule: -2.5 goes to -3, -0.5 to -1, 4999.5 to 5000 and -7.5 to -8. Adding
    // a half and rounding down would give -2, 0 and -7 for the negative ones.
    const std::vector<POINT> expected = {{-3, -1}, {-4, 1000}, {6000, 1001}, {5000, -8}, {-3, -1}};
    const std::vector<POINT>& band = device.shapes[1].points;
    ASSERT_EQ(band.size(), expected.size());
    for (size_t i = 0; i < band.size(); ++i) {
        EXPECT_EQ(band[i].x, expected[i].x) << i;
        EXPECT_EQ(band[i].y, expected[i].y) << i;
    }
}

TEST_F(BandTest, ConicalTwoStepsIsTwoBoxes) {
    F()->type = kFountainConical;
    F()->steps = 2;
    ASSERT_EQ(FountainDrawConical(&device, &box, F(), 10), 1);
    ASSERT_EQ(device.shapes.size(), 2u);
    // Angle 0: the box toward positive x takes the end colour.
    EXPECT_TRUE(Same(device.shapes[0].colour, end));
    // The box's centre is at x = 500. Both halves may touch that line, so each comparison includes
    // it.
    for (const POINT& p : device.shapes[0].points)
        EXPECT_GE(p.x, 500);
    EXPECT_TRUE(Same(device.shapes[1].colour, start));
    for (const POINT& p : device.shapes[1].points)
        EXPECT_LE(p.x, 500);
}

TEST_F(BandTest, ConicalOneStepPaintsColourZero) {
    F()->type = kFountainConical;
    F()->steps = 1;
    ASSERT_EQ(FountainDrawConical(&device, &box, F(), 10), 1);
    ASSERT_EQ(device.shapes.size(), 1u);
    EXPECT_TRUE(Same(device.shapes[0].colour, start));
    // With a single step there is no wedge to form, and the one polygon must cover at least the
    // whole box.
    EXPECT_GE(Area(device.shapes[0].points), 1000.0 * 1000);
}

TEST_F(BandTest, ConicalWedgesCoverTheTurn) {
    F()->type = kFountainConical;
    F()->steps = 7;
    ASSERT_EQ(FountainDrawConical(&device, &box, F(), 10), 1);
    // Seven steps give 2 * (7 - 1) = 12 wedges.
    ASSERT_EQ(device.shapes.size(), 12u);
    double total = 0;
    for (const auto& s : device.shapes)
        total += Area(s.points);
    // The distance from the centre to a corner, about 707, plus 50 to reach past it. Twelve equal
    // triangles inside this circle cover about 95 percent of it and eleven about 88, so the limit
    // of 90 percent tells a missing wedge from the loss at the rim.
    const double r = std::hypot(500.0, 500.0) + 50;
    // Triangles under-cover the circle slightly; they must not leave a wedge out.
    EXPECT_GT(total, 0.9 * M_PI * r * r);
}

TEST_F(BandTest, RadialAndSquareGoFromOutsideIn) {
    F()->steps = 4;
    F()->type = kFountainRadial;
    ASSERT_EQ(FountainDrawRadial(&device, F(), &box, 1, 10), 1);
    ASSERT_EQ(device.shapes.size(), 4u);
    // Later rings are painted over earlier ones, so the largest must come first in the start
    // colour and the smallest last in the end colour.
    EXPECT_TRUE(Same(device.shapes.front().colour, start));
    EXPECT_TRUE(Same(device.shapes.back().colour, end));
    for (const POINT& p : device.shapes.front().points) // the first ring reaches the corners
        EXPECT_LE(std::hypot(p.x - 500.0, p.y - 500.0), std::hypot(500.0, 500.0) + 3);
    device.shapes.clear();
    F()->type = kFountainSquare;
    UdxRealPoint corners[4];
    int from = 0, to = 0;
    FountainLinearBox(F(), nullptr, 0, &box, corners, &from, &to);
    ASSERT_EQ(FountainDrawSquare(&device, corners, &box, F(), 0, 10), 1);
    ASSERT_EQ(device.shapes.size(), 4u);
    EXPECT_EQ(device.shapes.back().points.size(), 6u); // the last is a plain square
}

TEST_F(BandTest, StepsStopAtTheDevicePixelsAcrossTheFountain) {
    // The stub device shows a world unit as a pixel. A fountain of the most steps a file can give
    // is painted in no more bands than there are pixels across it (linear: along its axis;
    // radial and square: its radius; conical: half its circle); fewer than 3 pixels give 2.
    struct Case {
        int type;
        WorldRect box;
        // The radial limit is the centre-to-corner distance, 707. The conical one is half a circle
        // of radius 757, pi * 757.1 or about 2379, doubled because both halves of the turn are
        // painted. The linear one is 1020 pixels across plus the two pads.
        size_t most; // polygons
    } cases[] = {{kFountainLinear, {0, 1000, 1000, 0}, 1020 + 2},
                 {kFountainRadial, {0, 1000, 1000, 0}, 707},
                 {kFountainConical, {0, 1000, 1000, 0}, 2 * 2379},
                 {kFountainSquare, {0, 1000, 1000, 0}, 511},
                 {kFountainRadial, {0, 2, 2, 0}, 2}};
    for (const Case& c : cases) {
        device.shapes.clear();
        F()->type = static_cast<int16_t>(c.type);
        F()->steps = 32767;
        UdxRealPoint corners[4];
        int from = 0, to = 0;
        FountainLinearBox(F(), nullptr, 0, &c.box, corners, &from, &to);
        int painted = 0;
        switch (c.type) {
        case kFountainLinear:
            painted = FountainDrawLinear(&device, corners, from, to, F(), 10, 0);
            break;
        case kFountainRadial:
            painted = FountainDrawRadial(&device, F(), &c.box, 0, 10);
            break;
        case kFountainConical:
            painted = FountainDrawConical(&device, &c.box, F(), 10);
            break;
        default:
            painted = FountainDrawSquare(&device, corners, &c.box, F(), 0, 10);
            break;
        }
        ASSERT_EQ(painted, 1) << c.type;
        EXPECT_LE(device.shapes.size(), c.most) << c.type;
        EXPECT_GE(device.shapes.size(), 2u) << c.type;
        // Cutting the number of steps must stretch the colours over fewer bands, not drop the last
        // ones, so the final polygon still has the end colour.
        EXPECT_TRUE(Same(device.shapes.back().colour, end)) << c.type;
    }
}

TEST_F(FilterLayersTest, ImagesTheDriverCannotTakeAreConvertedOrSplitFromTheirFill) {
    Open({{kCapImageColour, 0}, {kCapFill, 0}});
    ASSERT_NE(Find<UdxComplexObjectFilter>(), nullptr);
    NamedImage* cmyk = NamedImageCreate(RIMG_CMYK32, nullptr, 3, 2, 0, 0);
    ASSERT_NE(cmyk, nullptr);
    const WorldRect rect{0, 200, 300, 0};
    ASSERT_EQ(UdxDrawImage(front, nullptr, cmyk, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(driver->shapes.back().op, "DrawImage");
    EXPECT_EQ(driver->shapes.back().imageType, RIMG_RGB24);
    // The conversion to RGB must work on something other than the caller's image, which is still
    // CMYK after the call.
    EXPECT_EQ(MappedImageGetType(NamedImageGetFull(cmyk)), RIMG_CMYK32);

    // An image coloured by a fill the driver cannot take: the fill as the image's place, painted
    // here, then the image without the fill.
    driver->shapes.clear();
    NamedImage* grey = NamedImageCreate(RIMG_GREY8, nullptr, 3, 2, 0, 0);
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = Rgb(1, 2, 3);
    const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(UdxDrawImage(front, &style, grey, 1, &rect, nullptr, &rect, 0, 0), kUdxOk);
    ASSERT_EQ(driver->shapes.size(), 2u);
    EXPECT_EQ(driver->shapes[0].op, "FillPathSolid");
    EXPECT_TRUE(Same(driver->shapes[0].colour, fill.uniform.colour));
    EXPECT_EQ(driver->shapes[1].op, "DrawImage");
    EXPECT_EQ(driver->shapes[1].fill.kind, kFillNone);
    EXPECT_EQ(driver->shapes[1].imageType, RIMG_GREY8);
    NamedImageRelease(grey);
    NamedImageRelease(cmyk);
}

TEST_F(FilterLayersTest, ImagesUnderAnEmulatedClipAreCutToItOrClippedByTheDriver) {
    Open({{kCapClipStack, 0}});
    // Set after Open, so that even a plain rectangle is refused and the layer has to emulate it.
    driver->refuseAll = true;
    const ClipArea clip = Rect(0, 0, 100, 100);
    ASSERT_EQ(UdxAddClippingRegion(front, &clip, 1), kUdxOk);
    ASSERT_EQ(front->next->IsClipEmulated(), 1);
    const WorldRect rect{-50, 150, 150, -50};
    ASSERT_EQ(UdxDrawImage(front, nullptr, nullptr, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
    ASSERT_EQ(driver->shapes.back().op, "DrawImage");
    const WorldRect cut = driver->shapes.back().bounds;
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.right, 100);
    EXPECT_EQ(cut.top, 100);
    EXPECT_EQ(cut.bottom, 0);
    // Placed away from the clip: nothing to draw.
    driver->shapes.clear();
    TransfoMatrix away;
    TransfoIdentity(&away);
    // The image spans x from -50 to 150, so it lands at 950 to 1150, clear of the clip that ends
    // at 100. This shows that the placement is applied before the comparison.
    TransfoTranslate(&away, 1000, 0);
    ASSERT_EQ(UdxDrawImage(front, nullptr, nullptr, 3, &rect, &away, &rect, 0, 0), kUdxOk);
    EXPECT_TRUE(driver->shapes.empty());
    EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);

    // A polygon clip goes to the driver with the image.
    Path triangle{{{0, 0}, {100, 0}, {0, 100}, {0, 0}},
                  {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
    const ClipArea polygon = UdxPathClipArea(4, triangle.points.data(), triangle.types.data());
    ASSERT_EQ(UdxAddClippingRegion(front, &polygon, 1), kUdxOk);
    ASSERT_EQ(UdxDrawImage(front, nullptr, nullptr, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
    // A triangle cannot be expressed by shrinking the image's bounds, so the call changes to the
    // one that takes clip points, and the stub keeps those points.
    EXPECT_EQ(driver->shapes.back().op, "DrawImageTransformed");
    EXPECT_GE(driver->shapes.back().points.size(), 3u);
    EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);
}

} // namespace
