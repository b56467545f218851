/*
 * Switches off driver capabilities, so that the front has to emulate them with filter layers
 * placed between itself and the driver, and then checks what arrives in the stub driver's list of
 * shapes. Drawing calls start at the front, are changed by the filter found at front->next, and
 * end in the stub. Emulating layers come with a push and must leave with the matching pop, or
 * after the play in the case of containers. Releasing the key of a filter leaves its layer in
 * place but changes what it does to later calls. One filter is pushed by hand, to test it without
 * an emulated capability.
 */
#include "udxfilt_test.h"

#include <vector>

namespace {

using EmulationTest = FilterLayersTest;

// The two vectors run in parallel: types[i] describes points[i], so they must have equal lengths.
struct Shape2 {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// Two closed squares: one at the origin, one far away.
Shape2 TwoSquares() {
    Shape2 s;
    // Each box is x0, y0, x1, y1, which is not the left, top, right, bottom order of WorldRect.
    const int boxes[2][4] = {{0, 0, 100, 100}, {50000, 50000, 50100, 50100}};
    for (const auto& b : boxes) {
        // The fifth point repeats the first. With two squares that makes the 10 nodes the callers
        // pass.
        const POINT p[5] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}, {b[0], b[1]}};
        s.points.insert(s.points.end(), p, p + 5);
        s.types.insert(s.types.end(),
                       {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose});
    }
    return s;
}

TEST_F(EmulationTest, ContainerIsPlayedOncePerVisibleSubpath) {
    Open({{kCapContainers, 0}, {kCapClipStack, 0}});
    // The second square starts at 50000, far outside this area, so only the first may lead to a
    // play.
    driver->visible = {-1000, 1000, 1000, -1000};
    // The first element is the index the driver is asked to play. The last is preset to 99 so that
    // its clearing can be seen.
    int32_t container[3] = {7, 0, 99};
    UdxStyle style{nullptr, nullptr, nullptr, nullptr, container};
    Shape2 s = TwoSquares();
    ASSERT_EQ(UdxPolyCurve(front, &style, 10, s.points.data(), s.types.data(), nullptr, nullptr), kUdxOk);
    EXPECT_EQ(driver->played, std::vector<int>{7});
    EXPECT_EQ(container[2], 0); // cleared after the play
    // Clipping set up for the play has been undone again.
    EXPECT_EQ(driver->clipDepth, 0);
    EXPECT_EQ(dynamic_cast<UdxContainerFilter*>(front->next), nullptr); // popped again

    // A container that is not played stops the walk with 50.
    driver->visible = {-100000, 100000, 100000, -100000};
    driver->played.clear();
    driver->onPlay = [](StubDriver*, int) { return 0; };
    EXPECT_EQ(UdxPolyCurve(front, &style, 10, s.points.data(), s.types.data(), nullptr, nullptr), kUdxClosed);
    // Both squares are visible now, yet the refused play of the first keeps the second from being
    // tried.
    EXPECT_EQ(driver->played.size(), 1u);
}

// The container's procedure draws the same shape again through the front.
const UdxStyle* g_selfStyle = nullptr;
// The procedure below captures nothing, so the style goes in and the inner answer comes out
// through these variables. -1 stands for a procedure that never ran.
int g_innerResult = -1;

TEST_F(EmulationTest, SelfReferringContainerAnswers350) {
    Open({{kCapContainers, 0}, {kCapClipStack, 0}});
    int32_t container[3] = {3, 0, 0};
    static UdxStyle style{nullptr, nullptr, nullptr, nullptr, nullptr};
    // The style is static but the container is local to this run, so the pointer is set anew each
    // time.
    style.container = container;
    g_selfStyle = &style;
    g_innerResult = -1;
    driver->onPlay = [](StubDriver* self, int) {
        POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                             kNodeLine | kNodeClose};
        // Going through the owner sends the nested shape down the whole stack again, with the
        // container that is being played at this moment. It has to be refused there, or the two
        // would call each other without end.
        g_innerResult = self->owner->PolyCurve(g_selfStyle, 5, p, t, nullptr, nullptr);
        return 1;
    };
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    // Only the nested call fails; the outer one succeeds because the procedure still reports a
    // play.
    EXPECT_EQ(UdxPolyCurve(front, &style, 5, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(g_innerResult, kUdxReadError);
    EXPECT_EQ(driver->played.size(), 1u);
}

TEST_F(EmulationTest, ReleasedTintBecomesTransparent) {
    Open({{kCapTint, 0}});
    ColorFilter* invert = ClrFilterCreate(nullptr, 100, 3, nullptr);
    // The key is the name under which NotifyReleased later finds this filter.
    invert->key = 42;
    ASSERT_EQ(UdxPushTint(front, invert), kUdxOk);
    // The caller's filter can go right after the push, since the tint layer keeps working without
    // it in the drawing below.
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
    // The layer stays on the stack after the release and only stops changing colours, so the tint
    // still has to be popped.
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
    // Doubles x and flips y about the origin, so the corner (10, 10) arrives as (20, -10).
    TransfoScaleAbout(&mirror, 2, -1, 0, 0);
    ASSERT_EQ(UdxAddGlobalTransfo(front, &mirror), kUdxOk);
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    WorldRect bounds{0, 10, 10, 0};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 5, p, t, &bounds, nullptr), kUdxOk);
    const StubDriver::Shape& got = driver->shapes.back();
    EXPECT_EQ(got.points[2].x, 20);
    EXPECT_EQ(got.points[2].y, -10);
    // Mirroring turns top 10 into -10 and leaves bottom at 0, which puts top below bottom. The
    // filter must exchange them, giving top 0 and bottom -10.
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
        // One unit of tolerance allows for rounding on the way there and back.
        EXPECT_NEAR(back[i].x, world[i].x, 1);
        EXPECT_NEAR(back[i].y, world[i].y, 1);
    }
    EXPECT_EQ(UdxRestoreLastGlobalTransfo(front), kUdxOk);
    // With the last transformation gone its layer is gone too, and front->next no longer answers
    // with a transform filter.
    EXPECT_EQ(front->next->GetTransformFilter(), nullptr);
}

TEST_F(EmulationTest, MappingModeWithoutAreaIsRefused) {
    Open({{kCapMappingMode, 0}});
    // Top and bottom are both 0, so no vertical scale can be formed from this picture.
    const WorldRect flat{0, 0, 100, 0};
    const WorldRect target{0, 100, 100, 0};
    EXPECT_EQ(UdxPushMappingMode(front, &flat, &target), kUdxNoMemory);
    const WorldRect picture{0, 10, 10, 0};
    // A picture of 10 by 10 on a target of 100 by 100 scales by ten: (10, 10) goes to (100, 100),
    // and x 5 to 50.
    ASSERT_EQ(UdxPushMappingMode(front, &picture, &target), kUdxOk);
    POINT p[2] = {{10, 10}, {5, 0}};
    PathNodeType t[2] = {kNodeStart, kNodeLine};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 2, p, t, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(driver->shapes.back().points[0].x, 100);
    EXPECT_EQ(driver->shapes.back().points[0].y, 100);
    EXPECT_EQ(driver->shapes.back().points[1].x, 50);
    EXPECT_EQ(UdxPopMappingMode(front), kUdxOk);
}

TEST_F(EmulationTest, MappingsBetweenTheEndsOfTheWorldRangeShiftWithoutOverflow) {
    Open({{kCapMappingMode, 0}});
    // The picture's corner at one end of the range, the target's at the other.
    const WorldRect picture{INT32_MAX - 100, INT32_MAX, INT32_MAX, INT32_MAX - 100};
    const WorldRect target{INT32_MIN, INT32_MIN + 100, INT32_MIN + 100, INT32_MIN};
    // Both rectangles measure 100, so the scale is 1 and only the shift matters. It is INT32_MIN -
    // (INT32_MAX - 100) = -4294967195, which does not fit in 32 bits and has to be computed in a
    // wider type.
    ASSERT_EQ(UdxPushMappingMode(front, &picture, &target), kUdxOk);
    POINT p[2] = {{INT32_MAX - 50, INT32_MAX - 50}, {INT32_MAX, INT32_MAX}};
    PathNodeType t[2] = {kNodeStart, kNodeLine};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 2, p, t, nullptr, nullptr), kUdxOk);
    // The point lies 50 units inside the picture's left edge and must lie 50 inside the target's.
    EXPECT_EQ(driver->shapes.back().points[0].x, INT32_MIN + 50);
    EXPECT_EQ(driver->shapes.back().points[1].y, INT32_MIN + 100);
    EXPECT_EQ(UdxPopMappingMode(front), kUdxOk);
}

// A transform filter of a lens (owner key 77) doubling x and mirroring y.
UdxTransformFilter* PushLensTransform(UdxFront* front) {
    TransfoMatrix m;
    TransfoIdentity(&m);
    TransfoScaleAbout(&m, 2, -1, 0, 0);
    // The key is a plain number in the shape of a pointer, matching the one later given to
    // NotifyReleased.
    auto* filter = new UdxTransformFilter(&m, reinterpret_cast<const void*>(intptr_t(77)));
    // The stack owns the filter from here on; the returned pointer is only for looking at it.
    // Whoever pops the layer has to delete it.
    front->PushLayer(filter);
    return filter;
}

TEST_F(EmulationTest, TransformFilterMapsTextAndImages) {
    // No capability is switched off, so the only filter in play is the one pushed by hand.
    Open({});
    PushLensTransform(front);
    UdxFill fill{};
    fill.kind = kFillFountain;
    fill.fountain.type = kFountainLinear;
    fill.fountain.angle = 0;
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    TransfoMatrix text;
    TransfoIdentity(&text);
    TransfoTranslate(&text, 10, 20);
    const WorldRect box{0, 10, 30, 0};
    ASSERT_EQ(UdxBeginTextGroup(front, &style, &text, &box), kUdxOk);
    // Taken as a copy, because later calls add to shapes and could invalidate a reference.
    const StubDriver::Shape group = driver->shapes.back();
    EXPECT_EQ(group.op, "BeginTextGroup");
    // The text matrix, then the filter's: (0, 0) goes to (10, 20) and then to (20, -20).
    POINT origin{0, 0};
    TransfoApply(&origin, &group.matrix, 1);
    EXPECT_EQ(origin.x, 20);
    EXPECT_EQ(origin.y, -20);
    // The box mapped corner by corner and not put in order.
    EXPECT_EQ(group.bounds.top, -10);
    EXPECT_EQ(group.bounds.bottom, 0);
    EXPECT_EQ(group.bounds.right, 60);
    EXPECT_EQ(UdxEndTextGroup(front), kUdxOk);

    const uint16_t chars[2] = {'a', 0};
    const WorldPoint positions[1] = {{0, 0}};
    // The one-call form must arrive with the same combined matrix as the text group.
    ASSERT_EQ(UdxSimpleWideText(front, &style, 0, 0, 100, 0, &text, positions, chars, -1, &box), kUdxOk);
    origin = {0, 0};
    TransfoApply(&origin, &driver->shapes.back().matrix, 1);
    EXPECT_EQ(origin.x, 20);
    EXPECT_EQ(origin.y, -20);

    // An image: p goes to F(M(p) + c) - c with c the target's left-bottom corner.
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    TransfoTranslate(&placement, 5, 0);
    const WorldRect rect{0, 10, 10, 0}, target{100, 50, 200, 40};
    ASSERT_EQ(UdxDrawImage(front, nullptr, nullptr, 3, &rect, &placement, &target, 0, 0), kUdxOk);
    POINT p{1, 1};
    TransfoApply(&p, &driver->shapes.back().matrix, 1);
    // With c = (100, 40), the point (1, 1) is placed at (6, 1), shifted to (106, 41), mapped to
    // (212, -41) and shifted back to (112, -81). Adding c again gives the 212 and -41 compared
    // here.
    EXPECT_EQ(p.x + 100, 2 * (1 + 5 + 100));
    EXPECT_EQ(p.y + 40, -(1 + 40));

    // Released: shapes, text and images go down as they are; clip regions are still mapped.
    front->next->NotifyReleased(77);
    ASSERT_EQ(UdxDrawImage(front, nullptr, nullptr, 3, &rect, &placement, &target, 0, 0), kUdxOk);
    // A comparison of bytes shows that the matrix was passed on untouched, not multiplied by an
    // identity.
    EXPECT_EQ(std::memcmp(&driver->shapes.back().matrix, &placement, sizeof placement), 0);
    ASSERT_EQ(UdxSimpleWideText(front, &style, 0, 0, 100, 0, &text, positions, chars, -1, &box), kUdxOk);
    EXPECT_EQ(std::memcmp(&driver->shapes.back().matrix, &text, sizeof text), 0);
    POINT q[2] = {{1, 1}, {3, 3}};
    PathNodeType t[2] = {kNodeStart, kNodeLine};
    ASSERT_EQ(UdxPolyCurve(front, nullptr, 2, q, t, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(driver->shapes.back().points[1].x, 3);
    ClipArea region{};
    region.kind = kClipAreaRect;
    region.rect = {10, 0, 0, 10};
    // A layer that keeps the region it receives, so that the filter's result can be read before it
    // goes further down.
    struct : UdxFilter {
        int AddClippingRegion(const ClipArea* area, int, int) override {
            seen = *area;
            return kUdxOk;
        }
        ClipArea seen{};
    } probe;
    UdxDevice* filter = front->next;
    UdxDevice* below = filter->next;
    // Linked in by hand between the filter and the layer below it, without PushLayer, because the
    // probe lives on the stack and must not become the chain's to delete.
    filter->next = &probe;
    probe.next = below;
    EXPECT_EQ(filter->AddClippingRegion(&region, 1, 1), kUdxOk);
    // Both links have to be undone before the probe goes out of scope, or the chain would lead
    // through a dead object and the probe would still point into the chain.
    filter->next = below;
    probe.next = nullptr;
    // The 10 given as left comes out doubled as right, and the 10 given as bottom comes out
    // mirrored as top, so the sides are exchanged as well as mapped.
    EXPECT_EQ(probe.seen.rect.right, 20);
    EXPECT_EQ(probe.seen.rect.top, -10);
    delete front->PopLayer();
}

TEST_F(EmulationTest, TintFilterAddsItsFiltersToAnImageForOneCall) {
    Open({{kCapTint, 0}});
    NamedImage* image = NamedImageCreate(RIMG_RGB24, nullptr, 4, 4, 0, 0);
    ASSERT_NE(image, nullptr);
    ColorFilterList* own = ClrFilterListCreate();
    ColorFilter* first = ClrFilterCreate(nullptr, 100, 3, nullptr);
    first->key = 1;
    // The list takes the filter over, so only the list is freed at the end.
    ClrFilterListPush(own, first);
    NamedImageSetColorFilters(image, own);
    ColorFilter* tint = ClrFilterCreate(nullptr, 100, 4, nullptr);
    tint->key = 2;
    ASSERT_EQ(UdxPushTint(front, tint), kUdxOk);
    ClrFilterFree(tint);
    const WorldRect rect{0, 10, 10, 0};
    ASSERT_EQ(UdxDrawImage(front, nullptr, image, 3, &rect, nullptr, &rect, 0, 0), kUdxOk);
    // The image's own filter comes first and the tint after it.
    EXPECT_EQ(driver->shapes.back().filterKeys, (std::vector<int>{1, 2}));
    // The image has its own list back after the call, the same pointer and not a copy.
    EXPECT_EQ(NamedImageGetColorFilters(image), own);

    // A VECTOR fill keeps its colours; its outline is filtered.
    UdxFill vector{};
    vector.kind = kFillVector;
    vector.pattern.pattern = 3;
    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    pen.colour = Rgb(10, 20, 30);
    UdxStyle style{&vector, &pen, nullptr, nullptr, nullptr};
    POINT p[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    PathNodeType t[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, p, t, nullptr, nullptr), kUdxOk);
    // FillGetSize gives the bytes that count for this kind of fill, so the comparison stops there.
    EXPECT_EQ(std::memcmp(&driver->shapes.back().fill, &vector, FillGetSize(&vector)), 0);
    EXPECT_FALSE(Same(driver->shapes.back().outline.colour, pen.colour));
    EXPECT_EQ(UdxPopTint(front), kUdxOk);
    // The image holds the very pointer it was given, so the list is detached before it is freed.
    NamedImageSetColorFilters(image, nullptr);
    ClrFilterListFree(own);
    NamedImageRelease(image);
}

} // namespace
