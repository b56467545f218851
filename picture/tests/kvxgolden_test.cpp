// A KVX picture of shapes, fills, outlines and a group, replayed through the GDI device into a
// window of the virtual screen at 8 and 24 bits and compared with reference PNGs, and replayed
// into the DIB device, which must give the window's pixels.
#include "kvxbuild.h"
#include "kvxplayer.h"
#include "udx_test.h"

#include "nodepath.h"
#include "udxgdi.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <string>
#include <vector>

namespace {

constexpr int kW = 160, kH = 120;
constexpr int kUnit = 100; // world units a pixel

WorldRect Box(int left, int top, int right, int bottom) {
    return {left * kUnit, top * kUnit, right * kUnit, bottom * kUnit};
}

KvxInstructionRecord Ellipse(KvxStyleLayout style, WorldRect box) {
    KvxEllipseLayout e{};
    e.style = style;
    e.centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    e.width = box.right - box.left;
    e.height = box.top - box.bottom;
    e.bounds = box;
    return Rec(kKvxEllipse, e);
}

// A path of straight lines through the points (in pixels), closed when asked.
KvxInstructionRecord Lines(KvxStyleLayout style, std::vector<KvxPoint> points, bool closed) {
    for (KvxPoint& p : points)
        p = {p.x * kUnit, p.y * kUnit};
    KvxInstructionRecord r = Curve(style, points);
    std::vector<uint8_t>& types = std::get<KvxPolyCurveLayout>(r.body).path.types;
    types.assign(points.size(), kNodeLine);
    types.front() = closed ? kNodeClose : 0;
    if (closed) types.back() |= kNodeClose;
    return r;
}

KvxInstructionRecord RoundBox(KvxStyleLayout style, WorldRect box, int radius) {
    KvxInstructionRecord r = Box(style, box);
    std::get<KvxRectangleLayout>(r.body).radius = radius;
    return r;
}

std::vector<uint8_t> TestPicture() {
    KvxPictureBuilder b;
    const int red = b.Colour(220, 30, 30), blue = b.Colour(20, 0, 160), yellow = b.Colour(250, 200, 0),
              green = b.Colour(20, 160, 60);
    const int thick = b.tables.outlines.FindOrAdd(SolidPen(3 * kUnit, 0, 0, 0));
    const int thin = b.tables.outlines.FindOrAdd(SolidPen(kUnit, 0, 0, 200));
    KvxStyleLayout outlined = FillStyle(red);
    outlined.flags |= kKvxStyleOutline;
    outlined.outline = static_cast<int16_t>(thick);
    KvxStyleLayout fountain{};
    fountain.flags = kKvxStyleFill | kKvxStyleOutline;
    fountain.fill.kind = kFillFountain;
    fountain.fill.type = kFountainLinear;
    fountain.fill.steps = 12;
    fountain.fill.angle = 30000000;
    fountain.fill.stops = {{static_cast<int16_t>(yellow), 0}, {static_cast<int16_t>(blue), 100}};
    fountain.outline = static_cast<int16_t>(thin);
    KvxStyleLayout lineOnly{};
    lineOnly.flags = kKvxStyleOutline;
    lineOnly.outline = static_cast<int16_t>(thick);
    const WorldRect page = Box(0, kH, kW, 0);
    KvxBuildSection s;
    s.records = {PageRecord(1, page),
                 Box(outlined, Box(10, 110, 70, 60)),
                 Ellipse(fountain, Box(85, 110, 150, 60)),
                 Rec(kKvxBeginGroup, KvxBeginGroupLayout{Box(10, 50, 150, 10), 2, 2, 0}),
                 Lines(FillStyle(green), {{10, 10}, {40, 50}, {70, 10}, {10, 10}}, true),
                 RoundBox(fountain, Box(85, 50, 150, 15), 8 * kUnit),
                 Rec(kKvxEndGroup),
                 Lines(lineOnly, {{5, 55}, {80, 57}, {155, 55}}, false),
                 Rec(kKvxEndPage)};
    b.pages.push_back(std::move(s));
    b.box = page;
    return b.Build();
}

// The picture played whole into the device, which is destroyed afterwards.
void PlayInto(UdxFront* device, const std::vector<uint8_t>& file) {
    ASSERT_NE(device, nullptr);
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(KvxPlayerPlay(player, device), 0);
    KvxPlayerDestroy(player);
    UdxDestroyDevice(device);
}

using KvxGoldenTest = ScreenTest;

} // namespace

TEST_F(KvxGoldenTest, APictureReplayedIntoAWindowMatchesItsReferenceAt8And24Bits) {
    const std::vector<uint8_t> file = TestPicture();
    ASSERT_FALSE(file.empty());
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        HWND window = nullptr;
        CgiContext* context = OpenScreenWindow(bits, 20, 10, kW, kH, kUnit, &window);
        ASSERT_NE(context, nullptr);
        UdxGdiDesc desc = ScreenDescriptor(context);
        PlayInto(UdxCreateDevice(kUdxGdi, &desc), file);
        CgiReleaseWindowContext(window, context);
        ExpectGoldenPng(std::string(PICTURE_TEST_SOURCE_DIR) + "/golden/player_" + std::to_string(bits) +
                            "bit.png",
                        ScreenRgb(20, 10, kW, kH), kW, kH);
        DestroyWindow(window);
    }
}

// The DIB device rasterises on its own, by the same pixel rule: shapes may differ on single pixels
// of slanted edges and fountain bands (and at the ends of the screen's thin pens, which GDI
// rounds), nowhere along a whole side; everywhere else the pixels are the window's.
TEST_F(KvxGoldenTest, APictureReplayedIntoTheDibDeviceGivesTheWindowsPixels) {
    const std::vector<uint8_t> file = TestPicture();
    HWND window = nullptr;
    CgiContext* context = OpenScreenWindow(24, 20, 10, kW, kH, kUnit, &window);
    ASSERT_NE(context, nullptr);
    UdxGdiDesc gdi = ScreenDescriptor(context);
    UdxDibDesc dib = NewDibDesc(kDibFormatRgb, kW, kH, kUnit);
    PlayInto(UdxCreateDevice(kUdxGdi, &gdi), file);
    PlayInto(UdxCreateDevice(kUdxDib, &dib), file);
    CgiReleaseWindowContext(window, context);
    std::vector<COLORREF> screen;
    const std::vector<uint8_t> rgb = ScreenRgb(20, 10, kW, kH);
    for (size_t i = 0; i < rgb.size(); i += 3)
        screen.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    DestroyWindow(window);
    ASSERT_NE(dib.image, nullptr);
    const std::vector<COLORREF> drawn = ImageRowsTopFirst(dib.image);
    RasterImageFree(dib.image);
    int compared = 0;
    EXPECT_EQ(DifferencesAwayFromEdges(screen, drawn, kW, kH, &compared), 0);
    EXPECT_GT(compared, kW * kH / 2);
    EXPECT_LE(LongestDifferingRun(screen, drawn, kW, kH), 3);
}
