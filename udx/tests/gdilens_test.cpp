// Lenses drawn into a bitmap through the GDI device, which keeps no clip stack but takes one clip
// region at a time, and through the display device, which refuses clip regions so that the
// clip-stack layer clips each lens to its area itself; and seeded random pictures with clips and
// lenses, which both must draw alike, and alike with the DIB device.
#include "udx_test.h"

#include "udxlens.h"
#include "udxpath.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

constexpr int kW = 120, kH = 80;
constexpr int kUnit = 100;

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// A box in pixels of the bitmap (x right, y down), as a world path.
Path PixelBox(int left, int top, int right, int bottom) {
    const POINT p[4] = {{left * kUnit, (kH - bottom) * kUnit},
                        {right * kUnit, (kH - bottom) * kUnit},
                        {right * kUnit, (kH - top) * kUnit},
                        {left * kUnit, (kH - top) * kUnit}};
    return {{p[0], p[1], p[2], p[3], p[0]},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

void Draw(UdxFront* device, const UdxStyle* style, const Path& path) {
    WorldRect box;
    PathBounds(path.points.data(), static_cast<int>(path.points.size()), &box);
    ASSERT_EQ(UdxPolyCurve(device, style, static_cast<int>(path.points.size()), path.points.data(),
                           path.types.data(), &box, nullptr),
              kUdxOk);
}

// The picture: a red square, a small black square, then the lens on top.
struct Picture {
    UdxFill red = UniformFill(220, 0, 0);
    UdxFill black = UniformFill(0, 0, 0);
    UdxLensRecord lens{};
    Path lensShape;

    void Behind(UdxFront* device) const {
        const UdxStyle redStyle{&red, nullptr, nullptr, nullptr, nullptr};
        const UdxStyle blackStyle{&black, nullptr, nullptr, nullptr, nullptr};
        Draw(device, &redStyle, PixelBox(10, 10, 50, 50));
        Draw(device, &blackStyle, PixelBox(85, 35, 95, 45));
    }
    void All(UdxFront* device) const {
        Behind(device);
        const UdxStyle lensStyle{nullptr, nullptr, &lens, nullptr, nullptr};
        Draw(device, &lensStyle, lensShape);
    }
};

int PlayBehind(UdxDevice* target, int, void* user) {
    static_cast<Picture*>(user)->Behind(static_cast<UdxFront*>(target));
    return 1;
}

class GdiLensTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        SeedEngineConfig();
        ASSERT_EQ(UdxInit(), 1);
        context = CgiCreateCompatibleContext(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(context->dc, bitmap);
        Clear();
        MapWorldUp(context, kUnit, kH);
    }
    void TearDown() override {
        SelectObject(context->dc, old);
        DeleteObject(bitmap);
        CgiDeleteContext(context);
        UdxTerm();
        standin::SetBoxResponder(nullptr);
    }
    void Clear() { PatBlt(context->dc, 0, 0, kW, kH, WHITENESS); }
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> out(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out[y * kW + x] = At(x, y);
        return out;
    }
    // The picture in its two passes, as the player draws a page with lenses.
    void DrawWithLens(Picture* picture) {
        UdxGdiDesc desc = ScreenDescriptor(context);
        desc.callbacks.lens = PlayBehind;
        desc.callbacks.userData = picture;
        UdxFront* device = UdxCreateDevice(GetParam(), &desc);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(UdxBeginRecording(device, nullptr), kUdxOk);
        picture->All(device);
        ASSERT_EQ(UdxEndRecording(device), kUdxOk);
        picture->All(device);
        EXPECT_EQ(device->next->IsClipEmulated(), 0); // every lens clip taken off again
        EXPECT_EQ(device->next->IsDeviceClipSet(), 0);
        UdxDestroyDevice(device);
    }
    COLORREF At(int x, int y) { return GetPixel(context->dc, x, y) & 0xFFFFFF; }

    CgiContext* context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_P(GdiLensTest, InvertingLensRecoloursOnlyWhatLiesInsideIt) {
    Picture picture;
    picture.lens.kind = kLensColour;
    picture.lens.key = 1;
    picture.lens.lens.value = 3; // invert
    picture.lens.lens.value2 = 100;
    picture.lensShape = PixelBox(30, 30, 70, 70);
    DrawWithLens(&picture);
    EXPECT_EQ(At(20, 20), RGB(220, 0, 0));    // red outside the lens
    EXPECT_EQ(At(40, 40), RGB(35, 255, 255)); // red inside it
    EXPECT_EQ(At(60, 60), RGB(0, 0, 0));      // white inside it
    EXPECT_EQ(At(75, 75), RGB(255, 255, 255));
    EXPECT_EQ(At(90, 40), RGB(0, 0, 0)); // the black square, outside
    // The lens edge: its corners are inside, the pixels beyond them outside.
    EXPECT_EQ(At(31, 31), RGB(35, 255, 255));
    EXPECT_EQ(At(28, 28), RGB(220, 0, 0));
}

TEST_P(GdiLensTest, MagnifyingLensDoublesTheSquareAboutItsCentre) {
    Picture picture;
    picture.lens.kind = kLensMagnify;
    picture.lens.key = 2;
    picture.lens.lens.value = 20;
    picture.lensShape = PixelBox(70, 20, 110, 60); // centre (90, 40), the black square's
    DrawWithLens(&picture);
    // The 10-pixel square now covers 20 pixels: 80..100 in both directions round (90, 40).
    EXPECT_EQ(At(82, 32), RGB(0, 0, 0));
    EXPECT_EQ(At(98, 48), RGB(0, 0, 0));
    EXPECT_EQ(At(78, 40), RGB(255, 255, 255));
    EXPECT_EQ(At(102, 40), RGB(255, 255, 255));
    EXPECT_EQ(At(20, 20), RGB(220, 0, 0));
    // Beyond the lens the picture is as drawn.
    EXPECT_EQ(At(115, 40), RGB(255, 255, 255));
}

TEST_P(GdiLensTest, FrozenLensShowsThePictureAroundItsViewpoint) {
    Picture picture;
    picture.lens.kind = kLensColour;
    picture.lens.key = 3;
    picture.lens.lens.value = 0; // blend with the first colour at amount 0: unchanged colours
    picture.lens.lens.value2 = 0;
    picture.lens.frozen = 1;
    // The lens sits over white at (90, 15); it shows what lies round the red square's centre.
    picture.lens.viewX = 30 * kUnit;
    picture.lens.viewY = (kH - 30) * kUnit;
    picture.lensShape = PixelBox(80, 5, 100, 25);
    DrawWithLens(&picture);
    EXPECT_EQ(At(90, 15), RGB(220, 0, 0));
    EXPECT_EQ(At(82, 7), RGB(220, 0, 0));
    EXPECT_EQ(At(90, 40), RGB(0, 0, 0)); // the black square under no lens
    EXPECT_EQ(At(105, 15), RGB(255, 255, 255));
}

// A seeded random page: polygons in random colours, nested clip regions (rectangles and
// polygons) and colour lenses over them, with the lens procedures drawing what lies behind.
struct RandomPage {
    struct Item {
        int kind; // 0 shape, 1 push clip, 2 pop clip, 3 lens
        Path path;
        UdxFill fill;
        UdxLensRecord lens;
    };
    std::vector<Item> items;

    explicit RandomPage(unsigned seed) {
        std::mt19937 random(seed);
        auto coordinate = [&](int limit) { return std::uniform_int_distribution<int>(0, limit)(random); };
        int depth = 0, key = 1;
        for (int i = 0; i < 24; ++i) {
            Item item{};
            const int roll = coordinate(9);
            if (roll < 2 && depth < 3) {
                item.kind = 1;
                ++depth;
            } else if (roll == 2 && depth > 0) {
                item.kind = 2;
                --depth;
            } else if (roll == 3) {
                item.kind = 3;
                item.lens.kind = kLensColour;
                item.lens.key = key++;
                item.lens.lens.value = static_cast<int16_t>(std::array<int, 3>{0, 3, 6}[coordinate(2)]);
                item.lens.lens.value2 = static_cast<int16_t>(200 + coordinate(800));
                ClrMakeRgb(&item.lens.lens.first, coordinate(255), coordinate(255), coordinate(255));
                item.lens.lens.second = item.lens.lens.first;
            } else {
                item.kind = 0;
                item.fill = UniformFill(coordinate(255), coordinate(255), coordinate(255));
            }
            if (item.kind != 2) {
                // A rectangle or a triangle.
                const int x = coordinate(kW - 20), y = coordinate(kH - 20);
                const int w = 10 + coordinate(kW / 2), h = 10 + coordinate(kH / 2);
                if (coordinate(1)) {
                    item.path = PixelBox(x, y, x + w, y + h);
                } else {
                    const POINT a{x * kUnit, (kH - y) * kUnit}, b{(x + w) * kUnit, (kH - y - h / 2) * kUnit},
                        c{(x + w / 3) * kUnit, (kH - y - h) * kUnit};
                    item.path = {{a, b, c, a},
                                 {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
                }
            }
            items.push_back(item);
        }
        for (; depth > 0; --depth)
            items.push_back(Item{2, {}, {}, {}});
    }
    // Everything before item `end` (a lens draws what lies behind it).
    void Draw(UdxFront* device, size_t end) const {
        std::vector<int> clips;
        for (size_t i = 0; i < end; ++i) {
            const Item& item = items[i];
            if (item.kind == 1) {
                const ClipArea area = UdxPathClipArea(static_cast<int>(item.path.points.size()),
                                                      const_cast<POINT*>(item.path.points.data()),
                                                      const_cast<PathNodeType*>(item.path.types.data()));
                clips.push_back(UdxAddClippingRegion(device, &area, 1));
            } else if (item.kind == 2) {
                if (!clips.empty() && clips.back() == kUdxOk) UdxRemoveLastClippingRegion(device);
                if (!clips.empty()) clips.pop_back();
            } else if (item.kind == 0) {
                const UdxStyle style{&item.fill, nullptr, nullptr, nullptr, nullptr};
                ::Draw(device, &style, item.path);
            } else {
                // Inside another lens's procedure a lens is a shape with nothing to paint, which
                // a driver without a path operation of its own does not support.
                const UdxStyle style{nullptr, nullptr, &item.lens, nullptr, nullptr};
                WorldRect box;
                PathBounds(item.path.points.data(), static_cast<int>(item.path.points.size()), &box);
                const int result =
                    UdxPolyCurve(device, &style, static_cast<int>(item.path.points.size()),
                                 item.path.points.data(), item.path.types.data(), &box, nullptr);
                EXPECT_TRUE(result == kUdxOk || result == kUdxNotSupported) << result;
            }
        }
        for (; !clips.empty(); clips.pop_back())
            if (clips.back() == kUdxOk) UdxRemoveLastClippingRegion(device);
    }
    size_t IndexOf(int key) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == 3 && items[i].lens.key == key) return i;
        return 0;
    }
};

int PlayRandomBehind(UdxDevice* target, int index, void* user) {
    auto* page = static_cast<RandomPage*>(user);
    page->Draw(static_cast<UdxFront*>(target), page->IndexOf(index));
    return 1;
}

// Pixels where two pictures differ that are not on an edge: at an edge one picture's colour lies
// within a pixel in the other (the driver's clip regions and the layer's clipped paths may round
// an edge, or keep a sliver along it, differently).
int OffEdgeDifferences(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other) {
    auto within = [](const std::vector<COLORREF>& picture, int x, int y, COLORREF c) {
        for (int v = std::max(0, y - 1); v <= std::min(kH - 1, y + 1); ++v)
            for (int u = std::max(0, x - 1); u <= std::min(kW - 1, x + 1); ++u)
                if (picture[v * kW + u] == c) return true;
        return false;
    };
    int count = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const COLORREF a = one[y * kW + x], b = other[y * kW + x];
            if (a != b && !within(one, x, y, b) && !within(other, x, y, a)) ++count;
        }
    return count;
}

int Differences(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other) {
    int count = 0;
    for (size_t i = 0; i < one.size(); ++i)
        count += one[i] != other[i];
    return count;
}

// The same bitmap, drawn once by each device.
using GdiPageTest = GdiLensTest;

// The page in its two passes, as the player draws a page with lenses.
void DrawPage(UdxFront* device, RandomPage* page) {
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(UdxBeginRecording(device, nullptr), kUdxOk);
    page->Draw(device, page->items.size());
    ASSERT_EQ(UdxEndRecording(device), kUdxOk);
    page->Draw(device, page->items.size());
    UdxDestroyDevice(device);
}

// The GDI device takes the clip regions itself; the display device refuses them, so that the
// clip-stack layer clips every path; the DIB device keeps its own clip region under the layers
// and rasterises on its own.
TEST_F(GdiPageTest, RandomPicturesDrawAlikeWithNativeAndEmulatedClips) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        RandomPage page(seed);
        std::vector<COLORREF> pictures[3];
        const int types[2] = {kUdxGdi, kUdxDisplay};
        for (int t = 0; t < 2; ++t) {
            Clear();
            UdxGdiDesc desc = ScreenDescriptor(context);
            desc.callbacks.lens = PlayRandomBehind;
            desc.callbacks.userData = &page;
            DrawPage(UdxCreateDevice(types[t], &desc), &page);
            pictures[t] = Pixels();
        }
        UdxDibDesc dib = NewDibDesc(kDibFormatRgb, kW, kH, kUnit);
        dib.callbacks.lens = PlayRandomBehind;
        dib.callbacks.userData = &page;
        DrawPage(UdxCreateDevice(kUdxDib, &dib), &page);
        ASSERT_NE(dib.image, nullptr);
        pictures[2] = ImageRowsTopFirst(dib.image);
        RasterImageFree(dib.image);
        EXPECT_EQ(OffEdgeDifferences(pictures[0], pictures[1]), 0);
        EXPECT_LE(Differences(pictures[0], pictures[1]), kW * kH / 100);
        // The DIB device's rasteriser keeps the right and bottom edges that GDI leaves out.
        EXPECT_EQ(OffEdgeDifferences(pictures[0], pictures[2]), 0) << "DIB device";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GdiLensTest, ::testing::Values(kUdxGdi, kUdxDisplay),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kUdxGdi ? std::string("Gdi") : std::string("Display");
                         });

} // namespace
