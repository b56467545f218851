// PostScript fills on a device that cannot run PostScript: the complex-object filter has the
// outside interpreter module draw each catalogue procedure inside the shape, and what it draws
// must look as Ghostscript draws the same page by itself.
#include "ps_test.h"
#include "udx_test.h"

#include "psfill.h"
#include "psinterp.h"
#include "rconvert.h"
#include "tempfile.h"
#include "udxdib.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

namespace {

constexpr int kDpi = 100;
constexpr int32_t kPixel = 2540; // world units a pixel at 100 dpi
constexpr int32_t kHalfWidth = 1079500, kHalfHeight = 1397000;
// The device covers the page's pixels from (kLeft, kBottom), rows counted from the bottom; the
// shape is a rectangle inside it with a margin that must stay white. The rendering fits in one
// of the device's image strips.
constexpr int kLeft = 290, kBottom = 390, kWidth = 160, kHeight = 130;
constexpr int kShapeLeft = 10, kShapeBottom = 10, kShapeRight = 150, kShapeTop = 120;
// Both renderings come from the same interpreter: colours agree exactly, places within a pixel.
constexpr int kTolerance = 8;

// The page pixel at a device's bottom-left corner.
struct Origin {
    int x, y;
};
constexpr Origin kDibOrigin{kLeft, kBottom};

struct Shape {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    WorldRect bounds;
};

// A polygon of device pixel corners, closed.
Shape Polygon(std::initializer_list<POINT> corners, Origin origin = kDibOrigin) {
    Shape s;
    for (POINT c : corners) {
        s.points.push_back(
            {-kHalfWidth + (origin.x + c.x) * kPixel, -kHalfHeight + (origin.y + c.y) * kPixel});
        s.types.push_back(s.types.empty() ? PathNodeType(kNodeStart | kNodeClose) : PathNodeType(kNodeLine));
    }
    s.points.push_back(s.points[0]);
    s.types.push_back(kNodeLine | kNodeClose);
    GeoBoundingBox(s.points.data(), static_cast<int>(s.points.size()), &s.bounds);
    return s;
}

Shape ShapeRectangle(Origin origin = kDibOrigin) {
    return Polygon({{kShapeLeft, kShapeBottom},
                    {kShapeRight, kShapeBottom},
                    {kShapeRight, kShapeTop},
                    {kShapeLeft, kShapeTop}},
                   origin);
}

UdxFill PostScriptFill(const char* name) {
    UdxFill fill;
    FillInitDefault(&fill, nullptr);
    fill.kind = kFillPostScript;
    fill.postScript.atom = static_cast<int16_t>(PsFillFindAtom(name));
    int16_t defaults[kPsFillMaxParams];
    char names[kPsFillMaxParams][kPsFillNameLength + 1];
    fill.postScript.paramCount =
        static_cast<int16_t>(PsFillGetParams(static_cast<uint16_t>(fill.postScript.atom), defaults, names));
    std::copy(defaults, defaults + kPsFillMaxParams, fill.postScript.params);
    return fill;
}

// The shape drawn with the fill by the DIB device; rows from the bottom.
RasterImage* DrawOnDib(const UdxFill& fill, const Shape& shape) {
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = kDibFormatRgb;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.xResolution = desc.yResolution = kDpi;
    // Exactly 100 dpi, the resolution of the reference rendering.
    desc.world = {-kHalfWidth + kLeft * kPixel, -kHalfHeight + (kBottom + kHeight) * kPixel,
                  -kHalfWidth + (kLeft + kWidth) * kPixel, -kHalfHeight + kBottom * kPixel};
    desc.fountainSteps = 20;
    UdxFront* front = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(front, nullptr);
    if (!front) return nullptr;
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxPolyCurve(front, &style, static_cast<int>(shape.points.size()), shape.points.data(),
                           shape.types.data(), &shape.bounds, nullptr),
              kUdxOk);
    UdxDestroyDevice(front);
    return desc.image;
}

struct Rgb {
    int c[3];
};

Rgb DibAt(const RasterImage* image, int x, int y) {
    ColorRecord c;
    RasterGetPixel(&c, image, x, y);
    return {{c.value[2], c.value[1], c.value[0]}};
}

// A picture's pixel at (x, y), y upwards from the device's bottom row.
typedef std::function<Rgb(int x, int y)> Picture;

Picture PageFrom(const RenderedPage& page, Origin origin) {
    // Whatever the page size, its origin is the bottom-left corner.
    return [&page, origin](int x, int y) {
        const uint8_t* p = page.At(origin.x + x, page.height - 1 - (origin.y + y));
        return Rgb{{p[0], p[1], p[2]}};
    };
}

int Difference(const Rgb& a, const Rgb& b) {
    int d = 0;
    for (int k = 0; k < 3; ++k)
        d = std::max(d, std::abs(a.c[k] - b.c[k]));
    return d;
}

// The worst over the pixels of the box of how far a pixel of either picture is from the
// nearest match among the other's pixels within one pixel of it.
int WorstDifference(const Picture& ours, const Picture& reference, int left, int bottom, int right, int top) {
    int worst = 0;
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x) {
            int fromOurs = 255, fromReference = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    fromOurs = std::min(fromOurs, Difference(ours(x, y), reference(x + dx, y + dy)));
                    fromReference =
                        std::min(fromReference, Difference(reference(x, y), ours(x + dx, y + dy)));
                }
            worst = std::max({worst, fromOurs, fromReference});
        }
    return worst;
}

bool AllWhiteOutside(const RasterImage* dib, int left, int bottom, int right, int top) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool band = x >= left - 1 && x <= right && y >= bottom - 1 && y <= top;
            if (!band && Difference(DibAt(dib, x, y), Rgb{{255, 255, 255}}) != 0) return false;
        }
    return true;
}

class PsFillRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!GhostscriptPresent()) GTEST_SKIP() << "gs is not installed";
        SeedEngineConfig("CustomDir=d:\\custom\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\custom"));
        std::filesystem::copy_file(std::string(UDX_TEST_SOURCE_DIR) + "/ps/psfills.txt",
                                   standin::HostPath("D:\\custom\\PSFILLS.TXT"),
                                   std::filesystem::copy_options::overwrite_existing);
        PsFillResetTable();
        ASSERT_EQ(TempInit(), 1);
        ASSERT_EQ(UdxInit(), 1);
        // A missing interpreter module would be reported in a box.
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes_.push_back(box.text);
            return IDOK;
        });
        started_ = true;
    }
    void TearDown() override {
        if (!started_) return;
        UdxTerm();
        TempTerm();
        PsFillResetTable();
        standin::SetBoxResponder(nullptr);
        EXPECT_TRUE(boxes_.empty()) << boxes_[0];
    }
    bool started_ = false;
    std::vector<std::string> boxes_;
};

TEST_F(PsFillRenderTest, EveryCatalogueFillLooksAsGhostscriptDrawsIt) {
    int count = 0;
    const PsFillEntry* table = PsFillTable(&count);
    ASSERT_EQ(count, 9);
    const Shape shape = ShapeRectangle();
    for (int i = 0; i < count; ++i) {
        char name[kPsFillMaxLine + 1] = {};
        PsFillGetName(table[i].atom, name, sizeof name);
        SCOPED_TRACE(name);
        const UdxFill fill = PostScriptFill(name);
        RasterImage* dib = DrawOnDib(fill, shape);
        ASSERT_NE(dib, nullptr);
        RenderedPage page;
        std::string log;
        ASSERT_TRUE(
            RenderPageWithGhostscript(PsFillPageText(&fill.postScript, &shape.bounds), kDpi, &page, &log))
            << log;
        // Inside the shape, leaving out its one-pixel edge.
        const Picture ours = [dib](int x, int y) { return DibAt(dib, x, y); };
        const int worst = WorstDifference(ours, PageFrom(page, kDibOrigin), kShapeLeft + 1, kShapeBottom + 1,
                                          kShapeRight - 1, kShapeTop - 1);
        std::cout << "[ fill     ] " << name << ": worst difference " << worst << "\n";
        EXPECT_LE(worst, kTolerance);
        // Nothing outside it.
        EXPECT_TRUE(AllWhiteOutside(dib, kShapeLeft, kShapeBottom, kShapeRight, kShapeTop));
        RasterImageFree(dib);
    }
}

TEST_F(PsFillRenderTest, TheFillKeepsToTheShapeAndLeavesUnpaintedPixelsAlone) {
    // A triangle over the lower-left half of the box: the checks appear only inside it.
    const Shape triangle =
        Polygon({{kShapeLeft, kShapeBottom}, {kShapeRight, kShapeBottom}, {kShapeLeft, kShapeTop}});
    RasterImage* dib = DrawOnDib(PostScriptFill("F/Checks"), triangle);
    ASSERT_NE(dib, nullptr);
    int painted = 0, paintedOutside = 0;
    for (int y = kShapeBottom; y < kShapeTop; ++y)
        for (int x = kShapeLeft; x < kShapeRight; ++x) {
            const bool red = Difference(DibAt(dib, x, y), Rgb{{230, 51, 26}}) <= 1;
            // Above the diagonal from (right, bottom) to (left, top), with a pixel of slack.
            const bool outside = (x - kShapeLeft) * (kShapeTop - kShapeBottom) +
                                     (y - kShapeBottom) * (kShapeRight - kShapeLeft) >
                                 (kShapeRight - kShapeLeft) * (kShapeTop - kShapeBottom) + 2 * kShapeRight;
            painted += red;
            paintedOutside += red && outside;
        }
    EXPECT_GT(painted, 500);
    EXPECT_EQ(paintedOutside, 0);
    RasterImageFree(dib);
}

TEST_F(PsFillRenderTest, AGdiDeviceThatRefusesPostScriptFillsHasTheInterpreterDrawThem) {
    // A 100-dpi surface whose world origin, its bottom-left corner, is the page's centre; rows
    // run downwards on this device.
    constexpr Origin kCentre{kHalfWidth / kPixel, kHalfHeight / kPixel};
    TestSurface surface(kWidth, kHeight, kPixel);
    surface.desc.refusePostScriptFills = 1;
    UdxFront* front = UdxCreateDevice(kUdxGdi, &surface.desc);
    ASSERT_NE(front, nullptr);
    const UdxFill fill = PostScriptFill("F/Rings");
    const Shape shape = ShapeRectangle(kCentre);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxPolyCurve(front, &style, static_cast<int>(shape.points.size()), shape.points.data(),
                           shape.types.data(), &shape.bounds, nullptr),
              kUdxOk);
    UdxDestroyDevice(front);
    RenderedPage page;
    std::string log;
    ASSERT_TRUE(RenderPageWithGhostscript(PsFillPageText(&fill.postScript, &shape.bounds), kDpi, &page, &log))
        << log;
    const Picture ours = [&surface](int x, int y) {
        const COLORREF c = surface.At(x, kHeight - 1 - y);
        return Rgb{{GetRValue(c), GetGValue(c), GetBValue(c)}};
    };
    const int worst = WorstDifference(ours, PageFrom(page, kCentre), kShapeLeft + 1, kShapeBottom + 1,
                                      kShapeRight - 1, kShapeTop - 1);
    std::cout << "[ fill     ] F/Rings on the GDI device: worst difference " << worst << "\n";
    EXPECT_LE(worst, kTolerance);
}

TEST_F(PsFillRenderTest, AFillTheInterpreterCannotRenderIsGrey) {
    // A procedure the catalogue file lacks: the page stops with an error, and grey stands in.
    UdxFill fill = PostScriptFill("F/Lines");
    fill.postScript.atom = static_cast<int16_t>(GlobalAddAtomA("F/Missing"));
    RasterImage* dib = DrawOnDib(fill, ShapeRectangle());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(Difference(DibAt(dib, 80, 60), Rgb{{128, 128, 128}}), 0);
    EXPECT_EQ(Difference(DibAt(dib, 3, 3), Rgb{{255, 255, 255}}), 0);
    RasterImageFree(dib);
    GlobalDeleteAtom(static_cast<ATOM>(fill.postScript.atom));
}

} // namespace
