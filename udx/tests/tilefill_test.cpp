// Pattern tiles: the tile size rules, the cell walk with offsets, stagger and snapping, the band
// walk over large tiles, monochrome patterns and path masks; and the GDI bitmap and vector fills
// judged by the pixels they leave on a memory device context.
#include "udx_test.h"

#include "rconvert.h"
#include "udxdib.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kPx = kUdxWorldPerDevice; // world units of one device pixel of the driver base

std::vector<WorldRect> Cells(const FillTile& tile, UdxDevice* device, const WorldRect& area,
                             int oneTile = 0) {
    std::vector<WorldRect> cells;
    TileIter* it = TileIterCreate(&tile, device, &area, oneTile);
    EXPECT_NE(it, nullptr);
    WorldRect cell;
    while (it && TileIterNext(it, &cell))
        cells.push_back(cell);
    TileIterFree(it);
    return cells;
}

// A monochrome pattern block: 48-byte header and table, rows of 16-bit words, top row first.
MemHandle MonoBlock(int width, int height, const std::vector<uint8_t>& firstBytes) {
    const int stride = (width + 15) / 16 * 2;
    MemHandle handle = 0;
    void* address = nullptr;
    if (!MemAllocLock(&handle, &address, 48 + stride * height)) return 0;
    auto* header = static_cast<BITMAPINFOHEADER*>(address);
    *header = {sizeof(BITMAPINFOHEADER), width, height, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    auto* rows = static_cast<uint8_t*>(address) + 48;
    for (int r = 0; r < height; ++r)
        rows[r * stride] = firstBytes[r % firstBytes.size()];
    MemUnlock(handle);
    return handle;
}

class TileFillTest : public StartedEngineTest {
  protected:
    UdxDriver driver; // 2540 world units a device pixel
};

} // namespace

TEST_F(TileFillTest, TilePixelsAreHalfTheDeviceSizeHeldTo16Through1000) {
    struct Case {
        int32_t width, height; // device pixels
        int32_t w, h;
    } cases[] = {{20, 31, 16, 16}, {200, 100, 100, 50}, {2001, 3000, 1000, 1000}, {-400, 64, 200, 32}};
    for (const Case& c : cases) {
        const FillTile tile{c.width * kPx, c.height * kPx, 0, 0, 0, 0};
        int32_t w = 0, h = 0;
        PatternTilePixels(&tile, &driver, &w, &h);
        EXPECT_EQ(w, c.w) << c.width;
        EXPECT_EQ(h, c.h) << c.height;
    }
    UdxFill texture{};
    texture.kind = kFillTexture;
    const WorldRect bounds{100, 900, 600, 200};
    PatternTextureTile(&texture, &bounds);
    EXPECT_EQ(texture.pattern.tile.width, 510);
    EXPECT_EQ(texture.pattern.tile.height, 710);
    const std::vector<WorldRect> one = Cells(texture.pattern.tile, &driver, bounds, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].left, 100);
    EXPECT_EQ(one[0].top, 900);
}

TEST_F(TileFillTest, CellsCoverTheAreaAndFullOffsetsOrStaggersAreNone) {
    const WorldRect area{0, 1000, 1000, 0};
    const FillTile plain{250, 500, 0, 0, 0, 0};
    const std::vector<WorldRect> cells = Cells(plain, &driver, area);
    ASSERT_EQ(cells.size(), 8u); // 4 columns, 2 rows
    EXPECT_EQ(cells[0].left, 0);
    EXPECT_EQ(cells[0].top, 1000);
    EXPECT_EQ(cells[0].right, 251);
    EXPECT_EQ(cells[0].bottom, 499);
    EXPECT_EQ(cells[1].left, cells[0].right); // a cell's right edge is its neighbour's left edge
    EXPECT_EQ(cells[4].top, 499);
    for (const FillTile& full : {FillTile{250, 500, 100, 100, 100, 0}, FillTile{250, 500, 0, 0, 100, 1}}) {
        const std::vector<WorldRect> same = Cells(full, &driver, area);
        ASSERT_EQ(same.size(), cells.size());
        for (size_t i = 0; i < same.size(); ++i)
            EXPECT_EQ(std::memcmp(&same[i], &cells[i], sizeof(WorldRect)), 0) << i;
    }
    // A 50 % x offset moves the grid right by half a tile, a y offset down by its share; the
    // walk starts a cell earlier, so the area stays covered. A row stagger shifts each row by
    // its share of the tile's width, a column stagger each column by its share of the height.
    const std::vector<WorldRect> shifted = Cells(FillTile{250, 500, 50, 0, 0, 0}, &driver, area);
    ASSERT_EQ(shifted.size(), 12u); // 6 columns, 2 rows
    EXPECT_EQ(shifted[0].left, 125 - 251);
    EXPECT_EQ(shifted[1].left, 125);
    EXPECT_EQ(shifted[0].top, 1000);
    const std::vector<WorldRect> lowered = Cells(FillTile{250, 500, 0, 40, 0, 0}, &driver, area);
    ASSERT_EQ(lowered.size(), 16u); // 4 columns, 4 rows
    EXPECT_EQ(lowered[0].top, 1000 + 501 - 200);
    EXPECT_EQ(lowered[4].top, 1000 - 200);
    EXPECT_EQ(lowered[0].left, 0);
    const std::vector<WorldRect> staggered = Cells(FillTile{250, 500, 0, 0, 20, 0}, &driver, area);
    ASSERT_GE(staggered.size(), 6u);
    const int columns = static_cast<int>(staggered.size()) / 2;
    EXPECT_EQ(staggered[columns].left - staggered[0].left, 50);
    const std::vector<WorldRect> columnStagger = Cells(FillTile{250, 500, 0, 0, 20, 1}, &driver, area);
    ASSERT_GE(columnStagger.size(), 2u);
    EXPECT_EQ(columnStagger[0].top - columnStagger[1].top, 100);
}

TEST_F(TileFillTest, SnappingCutsTilesToMultiplesOf8DevicePixels) {
    const WorldRect area{0, 64 * kPx, 64 * kPx, 0};
    const std::vector<WorldRect> cells =
        Cells(FillTile{13 * kPx, 13 * kPx, 0, 0, 0, kTileSnap8}, &driver, area);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0].right - cells[0].left, 8 * kPx + 1);
    EXPECT_EQ(cells.size(), 64u);
    EXPECT_TRUE(Cells(FillTile{7 * kPx, 7 * kPx, 0, 0, 0, kTileSnap8}, &driver, area).empty());
}

TEST_F(TileFillTest, LargeTilesAreWalkedInBandsOf85RowsOverlappingBy4) {
    const WorldRect pattern{0, 9990, 9990, 0};
    BandIter* it = BandIterCreate(1000, 1000, 24, &pattern, &pattern);
    ASSERT_NE(it, nullptr);
    std::vector<WorldRect> pixels, world;
    WorldRect w, p;
    while (BandIterNext(it, &w, &p)) {
        pixels.push_back(p);
        world.push_back(w);
    }
    EXPECT_EQ(BandIterFree(it), 1);
    EXPECT_EQ(BandIterFree(nullptr), 0);
    ASSERT_GE(pixels.size(), 12u);
    EXPECT_EQ(pixels[0].bottom, 0);
    EXPECT_EQ(pixels[0].top, 84);
    EXPECT_EQ(pixels[1].bottom, 81);
    EXPECT_EQ(pixels.back().top, 999);
    EXPECT_EQ(world.back().top, 9990);
    EXPECT_EQ(world[0].bottom, 0);
    // A small tile is one band.
    it = BandIterCreate(10, 10, 24, &pattern, &pattern);
    int bands = 0;
    while (BandIterNext(it, &w, &p))
        ++bands;
    BandIterFree(it);
    EXPECT_EQ(bands, 1);
    const WorldRect from{0, 99, 99, 0}, to{1000, 1199, 1199, 1000}, r{10, 50, 50, 10};
    WorldRect mapped;
    RectMapFrame(&from, &r, &to, &mapped);
    EXPECT_EQ(mapped.left, 1020);
    EXPECT_EQ(mapped.top, 1100);
}

TEST_F(TileFillTest, MonochromePatternsAndPathMasks) {
    MemHandle block = MonoBlock(8, 2, {0xF0, 0x0F});
    RasterImage* image = MonoPatternToImage(block);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, RIMG_BITS1);
    // The first stored row is the bottom row, the image's row 0.
    EXPECT_EQ(RasterImagePixelAddress(image, 0, 0)[0], 0xF0);
    EXPECT_EQ(RasterImagePixelAddress(image, 0, 1)[0], 0x0F);
    RasterImageFree(image);
    // A block shorter than its header says is refused.
    MemReAlloc(block, 50, 0);
    EXPECT_EQ(MonoPatternToImage(block), nullptr);
    MemFree(block);
    EXPECT_EQ(MonoPatternToImage(0), nullptr);

    const WorldRect world{0, 99, 99, 0};
    const POINT triangle[4] = {{0, 0}, {99, 0}, {0, 99}, {0, 0}};
    const PathNodeType types[4] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    RasterImage* mask = PathMaskImage(100, 100, &world, 4, triangle, types);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->type, RIMG_BITS1);
    ColorRecord in, out;
    RasterGetPixel(&in, mask, 10, 10);
    RasterGetPixel(&out, mask, 90, 90);
    EXPECT_NE(in.value[0], out.value[0]);
    EXPECT_EQ(MaskImageFree(mask), 1);
}

TEST_F(TileFillTest, GdiTileSizesRoundToTheNearest8AndLargeTilesGoDirect) {
    EXPECT_EQ(GdiSnapTileNearest8(13), 16);
    EXPECT_EQ(GdiSnapTileNearest8(3), 8);
    EXPECT_EQ(GdiSnapTileNearest8(11), 8);
    EXPECT_EQ(GdiTileBitmapBytes(17, 10, 1, 1), 40);
    EXPECT_EQ(GdiTileBitmapBytes(1000, 1000, 32, 1), 63 * 2 * 32 * 1000);
}

namespace {

constexpr int kUnit = 100;

struct ShapePath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    ShapePath(const TestSurface& s, double l, double t, double r, double b) {
        points = {s.W(l, t), s.W(r, t), s.W(r, b), s.W(l, b), s.W(l, t)};
        types = {kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    }
    int Count() const { return static_cast<int>(points.size()); }
};

UdxFill MonoFill(MemHandle block, int32_t tileWorld, uint16_t flags = 0) {
    UdxFill fill{};
    fill.kind = kFillMonoBitmap1;
    fill.mono.bitmap = block;
    fill.mono.tile = {tileWorld, tileWorld, 0, 0, 0, flags};
    ClrMakeRgb(&fill.mono.first, 0, 0, 255);
    ClrMakeRgb(&fill.mono.second, 255, 0, 0);
    return fill;
}

int g_patternCalls = 0;

// The pattern: the left half of its area (0, 0)-(1000, 1000) green.
int HalfGreen(UdxDevice* target, int, void*) {
    ++g_patternCalls;
    UdxFill green = UniformFill(0, 160, 0);
    UdxStyle style{&green, nullptr, nullptr, nullptr, nullptr};
    POINT half[5] = {{0, 0}, {500, 0}, {500, 1000}, {0, 1000}, {0, 0}};
    PathNodeType types[5] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    return UdxPolyCurve(static_cast<UdxFront*>(target), &style, 5, half, types, nullptr, nullptr) == kUdxOk;
}

} // namespace

TEST_F(TileFillTest, GdiMonochromeFillsShowTheSecondColourWhereBitsAreSet) {
    // Draw now (through a clip region) and by exclusive-or masking (a path of many points).
    for (const bool masked : {false, true}) {
        TestSurface surface(160, 120, kUnit);
        MemHandle block = MonoBlock(8, 8, {0xF0});
        UdxFill fill = MonoFill(block, 16 * kUnit);
        ShapePath shape(surface, 0, 0, 128, 64);
        if (masked) {
            // Over a thousand points: no region, the fill goes by exclusive-or passes.
            shape.points.clear();
            shape.types.clear();
            for (int i = 0; i <= 1200; ++i) {
                const double t = i / 1200.0;
                shape.points.push_back(i <= 600 ? surface.W(128 * t * 2, 0)
                                                : surface.W(128, 64 * (t - 0.5) * 2));
                shape.types.push_back(i == 0 ? kNodeClose : kNodeLine);
            }
            shape.points.push_back(surface.W(0, 64));
            shape.types.push_back(kNodeLine);
            shape.points.push_back(surface.W(0, 0));
            shape.types.push_back(kNodeLine | kNodeClose);
        }
        const WorldRect box = surface.Rect(0, 0, 128, 64);
        GdiDrawPath(&surface.desc, shape.Count(), shape.points.data(), shape.types.data(), &fill, nullptr, 0,
                    &box, nullptr);
        EXPECT_EQ(surface.At(4, 30), RGB(255, 0, 0)) << masked;
        EXPECT_EQ(surface.At(12, 30), RGB(0, 0, 255)) << masked;
        EXPECT_EQ(surface.At(20, 30), RGB(255, 0, 0)) << masked;
        EXPECT_EQ(surface.At(140, 30), RGB(255, 255, 255)) << masked;
        EXPECT_EQ(surface.At(60, 100), RGB(255, 255, 255)) << masked;
        MemFree(block);
    }
    // A bitmap wider than 256 pixels draws nothing.
    TestSurface surface(160, 120, kUnit);
    MemHandle wide = MonoBlock(300, 10, {0xFF});
    UdxFill fill = MonoFill(wide, 16 * kUnit);
    ShapePath shape(surface, 0, 0, 128, 64);
    const WorldRect box = surface.Rect(0, 0, 128, 64);
    EXPECT_EQ(GdiFillMonoBitmap(&surface.desc, shape.points.data(), shape.Count(), &box, &box,
                                kFillMonoBitmap1, &fill, 1, nullptr, 0),
              0);
    EXPECT_EQ(surface.At(20, 30), RGB(255, 255, 255));
    MemFree(wide);
}

TEST_F(TileFillTest, GdiVectorFillsRepeatThePatternAndHugeTilesArePlayedAtEveryTile) {
    for (const bool huge : {false, true}) {
        TestSurface surface(160, 120, kUnit);
        surface.desc.callbacks.pattern = HalfGreen;
        UdxFront* device = UdxCreateDevice(kUdxGdi, &surface.desc);
        ASSERT_NE(device, nullptr);
        UdxFill fill{};
        fill.kind = kFillVector;
        fill.pattern.pattern = 4;
        // 20-pixel tiles; the huge case asks for tiles whose bitmap would pass 6 MB and then
        // draws only three of them inside the shape.
        const int32_t tile = huge ? 1300 * kUnit : 20 * kUnit;
        fill.pattern.tile = {tile, tile, 0, 0, 0, 0};
        fill.pattern.area = {0, 1000, 1000, 0};
        UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        ShapePath shape(surface, 0, 0, 80, 60);
        const WorldRect box = surface.Rect(0, 0, 80, 60);
        g_patternCalls = 0;
        EXPECT_EQ(UdxPolyCurve(device, &style, shape.Count(), shape.points.data(), shape.types.data(), &box,
                               nullptr),
                  kUdxOk);
        if (!huge) {
            for (int cell = 0; cell < 4; ++cell) {
                EXPECT_EQ(surface.At(cell * 20 + 5, 30), RGB(0, 160, 0)) << cell;
                EXPECT_EQ(surface.At(cell * 20 + 15, 30), RGB(255, 255, 255)) << cell;
            }
            EXPECT_EQ(g_patternCalls, 1); // one tile rendered, blitted many times
        } else {
            EXPECT_EQ(surface.At(5, 30), RGB(0, 160, 0));
            EXPECT_GE(g_patternCalls, 1); // played on the target itself
        }
        EXPECT_EQ(surface.At(100, 30), RGB(255, 255, 255));
        EXPECT_EQ(surface.At(30, 90), RGB(255, 255, 255));
        UdxDestroyDevice(device);
    }
}

TEST_F(TileFillTest, TheEmulatedPathRendersTheTileThroughADibDeviceAndDrawsItWhole) {
    // The target: a DIB device whose pattern callback paints the left half of the pattern area.
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = kDibFormatRgb;
    desc.width = desc.height = 80;
    desc.world = {0, 80 * kUnit - 1, 80 * kUnit - 1, 0};
    desc.callbacks.pattern = HalfGreen;
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    ASSERT_NE(device, nullptr);
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 2;
    fill.pattern.tile = {20 * kUnit, 20 * kUnit, 0, 0, 0, 0};
    fill.pattern.area = {0, 1000, 1000, 0};
    const POINT shape[5] = {{0, 0}, {80 * kUnit, 0}, {80 * kUnit, 40 * kUnit}, {0, 40 * kUnit}, {0, 0}};
    const PathNodeType types[5] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    const WorldRect bounds{0, 40 * kUnit, 80 * kUnit, 0};
    g_patternCalls = 0;
    EXPECT_EQ(PatternFillEmulated(device->FindBottom(), device, 5, shape, types, &fill, &bounds), kUdxOk);
    EXPECT_EQ(g_patternCalls, 1);
    UdxFill uniform = UniformFill(0, 0, 0);
    EXPECT_EQ(PatternFillEmulated(device->FindBottom(), device, 5, shape, types, &uniform, &bounds),
              kUdxWrongState);
    UdxDestroyDevice(device);
    ColorRecord left, right, above;
    RasterGetPixel(&left, desc.image, 4, 20);
    RasterGetPixel(&right, desc.image, 16, 20);
    RasterGetPixel(&above, desc.image, 4, 60);
    EXPECT_EQ(left.value[1], 160);
    EXPECT_EQ(left.value[0], 0);
    EXPECT_EQ(right.value[0], 255);
    EXPECT_EQ(above.value[0], 255);
    RasterImageFree(desc.image);
}

namespace {

NamedImage* g_patternImage = nullptr;

// The pattern: an image over its whole area (0, 0)-(1000, 1000).
int WholeImage(UdxDevice* target, int, void*) {
    const WorldRect area{0, 1000, 1000, 0};
    return UdxDrawImage(static_cast<UdxFront*>(target), nullptr, g_patternImage, 3, &area, nullptr, &area, 0,
                        0) == kUdxOk;
}

} // namespace

// Tiles too large for a bitmap are drawn straight onto the target; an image drawn by such a
// pattern is drawn by exclusive-or in the masking passes, so nothing is left outside the shape.
TEST_F(TileFillTest, ImagesOfDirectModePatternsStayInsideTheShapeThroughClipsAndMasking) {
    RasterImage* pixels = QuadrantImage(4);
    g_patternImage = NamedImageFromRasterImage(pixels);
    for (const bool masked : {false, true}) {
        TestSurface surface(160, 120, kUnit);
        surface.desc.callbacks.pattern = WholeImage;
        UdxFront* device = UdxCreateDevice(kUdxGdi, &surface.desc);
        ASSERT_NE(device, nullptr);
        UdxFill fill{};
        fill.kind = kFillColorBitmap;
        fill.pattern.pattern = 5;
        fill.pattern.tile = {1300 * kUnit, 1300 * kUnit, 0, 0, 0, 0}; // past 6 MB as a bitmap
        fill.pattern.area = {0, 1000, 1000, 0};
        UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        ShapePath shape(surface, 0, 0, 80, 60);
        if (masked) {
            // Over a thousand points: no region, the fill goes by exclusive-or passes.
            shape.points.clear();
            shape.types.clear();
            for (int i = 0; i <= 1200; ++i) {
                shape.points.push_back(surface.W(80.0 * i / 1200, 0));
                shape.types.push_back(i == 0 ? kNodeClose : kNodeLine);
            }
            for (const POINT p : {surface.W(80, 60), surface.W(0, 60), surface.W(0, 0)}) {
                shape.points.push_back(p);
                shape.types.push_back(kNodeLine);
            }
            shape.types.back() |= kNodeClose;
        }
        const WorldRect box = surface.Rect(0, 0, 80, 60);
        EXPECT_EQ(UdxPolyCurve(device, &style, shape.Count(), shape.points.data(), shape.types.data(), &box,
                               nullptr),
                  kUdxOk);
        UdxDestroyDevice(device);
        EXPECT_EQ(surface.At(5, 30), RGB(200, 0, 0)) << masked; // the image's top-left quadrant
        EXPECT_EQ(surface.At(100, 30), RGB(255, 255, 255)) << masked;
        EXPECT_EQ(surface.At(30, 90), RGB(255, 255, 255)) << masked;
        EXPECT_EQ(surface.At(150, 110), RGB(255, 255, 255)) << masked;
    }
    NamedImageRelease(g_patternImage);
    g_patternImage = nullptr;
    RasterImageFree(pixels);
}
