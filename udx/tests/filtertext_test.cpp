// Text that a layer cannot hand down as text: drawn as glyph curves by the complex-object filter,
// clipped by the clip-stack layer, and bent by a distortion lens. The engine runs so that fonts
// can be realised.
#include "udx_test.h"
#include "udxfilt_test.h"

#include "fontmgr.h"
#include "win32/standin_user.h"

#include <algorithm>

namespace {

class FilterTextTest : public FilterLayersTest {
  protected:
    void SetUp() override {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        SeedEngineConfig();
        ASSERT_EQ(UdxInit(), 1);
        UdxSetDriverMaker(kTestType, MakeStub);
        FontInfo info;
        int notFound = -1;
        ASSERT_EQ(FMFindFont("Arial", &info, &notFound), 1);
        font = info.index;
        fill.kind = kFillUniform;
        fill.uniform.colour = Rgb(0, 0, 0);
    }
    void TearDown() override {
        UdxDestroyDevice(front);
        front = nullptr;
        UdxSetDriverMaker(kTestType, nullptr);
        UdxTerm();
        standin::SetBoxResponder(nullptr);
    }
    // "HI" at (x, 0), 2540 units high, through the text group operations.
    int DrawHi(int x, const TransfoMatrix* matrix = nullptr) {
        const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        const WorldRect box{x, 2540, x + 5080, 0};
        const uint16_t text[2] = {'H', 'I'};
        const WorldPoint at[2] = {{x, 0}, {x + 2000, 0}};
        int result = UdxBeginTextGroup(front, &style, matrix, &box);
        if (result == kUdxOk) result = UdxSetTextStyle(front, &style, font, 0, 2540, 0);
        if (result == kUdxOk) result = UdxDrawChars(front, 2, text, at);
        const int ended = UdxEndTextGroup(front);
        return result ? result : ended;
    }
    int Count(const char* op) const {
        return static_cast<int>(std::count_if(driver->shapes.begin(), driver->shapes.end(),
                                              [op](const StubDriver::Shape& s) { return s.op == op; }));
    }

    int font = 0;
    UdxFill fill{};
};

TEST_F(FilterTextTest, RotatedTextOnADriverWithoutTextMatricesGoesDownAsGlyphCurves) {
    Open({{kCapTextMatrix, 0}});
    ASSERT_NE(Find<UdxComplexObjectFilter>(), nullptr);
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    TransfoRotate(&turned, 30000000);
    ASSERT_EQ(DrawHi(0, &turned), kUdxOk);
    EXPECT_EQ(Count("BeginTextGroup"), 0);
    EXPECT_EQ(Count("PolyCurve"), 2);
    // Without the rotation (capability 7 still missing for a uniform fill) the same holds; with the
    // capability the group goes down as text.
    driver->capabilities.clear();
    driver->shapes.clear();
    ASSERT_EQ(DrawHi(0, &turned), kUdxOk);
    EXPECT_EQ(Count("BeginTextGroup"), 1);
    EXPECT_EQ(Count("PolyCurve"), 0);
    EXPECT_EQ(Count("DrawChars"), 1);
}

TEST_F(FilterTextTest, TextUnderAnEmulatedClipIsClippedAsCurves) {
    Open({{kCapClipStack, 0}}, true);
    // A triangle clip the driver refuses: the layer clips.
    POINT tri[4] = {{-1000, -1000}, {4000, -1000}, {-1000, 4000}, {-1000, -1000}};
    PathNodeType types[4] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    const ClipArea area = UdxPathClipArea(4, tri, types);
    ASSERT_EQ(UdxAddClippingRegion(front, &area, 1), kUdxOk);
    ASSERT_EQ(front->next->IsClipEmulated(), 1);
    ASSERT_EQ(DrawHi(0), kUdxOk);
    ASSERT_GE(Count("PolyCurve"), 1);
    for (const auto& shape : driver->shapes)
        for (const POINT& p : shape.points)
            EXPECT_LE(p.x + p.y, 3000 + 2) << shape.op;
    // Text wholly outside the clip leaves nothing.
    driver->shapes.clear();
    ASSERT_EQ(DrawHi(50000), kUdxOk);
    EXPECT_EQ(Count("PolyCurve"), 0);
    EXPECT_EQ(UdxRemoveLastClippingRegion(front), kUdxOk);
}

int PlayText(StubDriver* self, int) {
    UdxFill black{};
    black.kind = kFillUniform;
    const UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
    const uint16_t text[] = {'H', 0};
    const WorldPoint at[1] = {{-1000, -1000}};
    FontInfo info;
    int notFound = -1;
    FMFindFont("Arial", &info, &notFound);
    return UdxSimpleWideText(self->owner, &style, info.index, 0, 2540, 0, nullptr, at, text, -1, nullptr) ==
           kUdxOk;
}

TEST_F(FilterTextTest, TextBehindADistortionLensIsBentAsCurves) {
    Open({{kCapClipStack, 0}});
    UdxLensRecord lens{};
    lens.kind = kLensDistortion;
    lens.key = 12;
    lens.lens.value = 200;
    const UdxStyle style{nullptr, nullptr, &lens, nullptr, nullptr};
    POINT box[5] = {{-3000, -3000}, {3000, -3000}, {3000, 3000}, {-3000, 3000}, {-3000, -3000}};
    PathNodeType types[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                             kNodeLine | kNodeClose};
    ASSERT_EQ(UdxBeginRecording(front, nullptr), kUdxOk);
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, box, types, nullptr, nullptr), kUdxOk);
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
    driver->onLens = PlayText;
    ASSERT_EQ(UdxPolyCurve(front, &style, 5, box, types, nullptr, nullptr), kUdxOk);
    EXPECT_EQ(Count("SimpleWideText"), 0);
    EXPECT_EQ(Count("BeginTextGroup"), 0);
    ASSERT_EQ(Count("PolyCurve"), 2); // the background and the glyph
    // The glyph's straight stems became curves, each line three nodes.
    const auto& glyph = driver->shapes.back();
    EXPECT_GT(glyph.points.size(), 12u);
}

} // namespace
