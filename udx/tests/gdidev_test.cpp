// The GDI and display devices and their renderers, judged by the pixels they leave on a memory
// device context and by the GDI calls they make.
#include "udx_test.h"

#include "cliparea.h"
#include "config.h"
#include "loadstr.h"
#include "mapimage.h"
#include "namedimg.h"
#include "udxgdi.h"
#include "walctl.h"
#include "win32/gdi_journal.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace {

// Drives the GDI and display devices, and the rendering helpers under them, against a memory
// surface of 200 x 160 pixels, a file printer, a metafile or a small recording driver. Tests build
// paths in pixel coordinates, which W turns into world points, then draw and judge the result by
// sampled pixels, by the GDI calls journalled during a lambda, or by the point lists a sink
// received. The fixture starts the engine before each of its tests and ends it afterwards. The
// sink's list and the pattern index are file-wide variables, so a test must clear or overwrite
// them before it reads them.
constexpr int kW = 200, kH = 160;
constexpr int kUnit = 100; // world units a pixel

// A 32-bit memory DC of kW x kH pixels, world y up, 100 world units a pixel.
struct MemoryTarget : TestSurface {
    MemoryTarget() : TestSurface(kW, kH, kUnit) {}
    // Row by row from the top, so pixel (x, y) is at index y * kW + x. The tests that keep a copy
    // from before drawing index it by hand with this formula.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> all;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                all.push_back(At(x, y));
        return all;
    }
    // A background that shows any change: stripes of three colours.
    void Stripes() {
        // Stripes are 3 pixels wide and shift every 5 rows: pixel (5, 5) gives 1 + 1 = 2 and so
        // the near-white colour. All three colours contain some green, which a straight blend from
        // the red to the blue of Fountain does not, so a painted pixel can be told from its
        // background.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                SetPixel(context->dc, x, y,
                         (x / 3 + y / 5) % 3 == 0   ? RGB(200, 30, 40)
                         : (x / 3 + y / 5) % 3 == 1 ? RGB(20, 180, 60)
                                                    : RGB(250, 250, 240));
    }
};

// World point of a pixel.
POINT W(double px, double py) {
    // World y grows upwards while pixel rows grow downwards, hence the subtraction from kH. Pixel
    // (20, 20) becomes (2000, 14000). Fractions of a pixel survive down to one world unit, which
    // the circles rely on.
    return {static_cast<LONG>(px * kUnit), static_cast<LONG>((kH - py) * kUnit)};
}

using Path = TestPath;

// Corners are given in pixels. The first corner is repeated as a fifth point before closing, so a
// box counts as 5 nodes; tests that append one box to another depend on the second starting at
// index 5.
Path Box(double l, double t, double r, double b) {
    Path p;
    p.Move(W(l, t), true).Line(W(r, t)).Line(W(r, b)).Line(W(l, b)).Line(W(l, t)).Close();
    return p;
}

UdxFill Uniform(int r, int g, int b) {
    return UniformFill(r, g, b);
}

// Runs from pure red at the start to pure blue at the end. The angle is in millionths of a degree,
// so 30000000 is 30 degrees.
UdxFill Fountain(int type, int steps, int angle = 0) {
    return FountainFill(type, steps, angle, RGB(255, 0, 0), RGB(0, 0, 255));
}

// The width is in whole pixels here. Tests that need a width in world units, or that draw without
// a surface, start from Pen(0) and set the width field themselves.
UdxOutline Pen(int widthPixels, int r = 0, int g = 0, int b = 0) {
    return SolidPen(widthPixels * kUnit, r, g, b);
}

// Matches the whole name, so counting "Polygon" leaves out "PolyPolygon". A test for which either
// call is good enough has to add the two counts.
int CountCalls(const std::vector<standin::GdiCall>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls)
        n += c.name == name;
    return n;
}

// The engine is started with a seeded configuration, and message boxes are answered with OK so
// that none can hold up a run. The configuration has to be seeded before UdxInit; a test that
// needs other settings therefore goes through Restart, which ends the running engine first instead
// of changing the settings under it.
class GdiDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(""); }
    // The engine goes down while the box responder is still in place, so a box shown during
    // shutdown is answered too. The responder is cleared afterwards so that it does not leak into
    // other tests.
    void TearDown() override {
        UdxTerm();
        standin::SetBoxResponder(nullptr);
    }
    void Start(const std::string& configLines) {
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        SeedEngineConfig(configLines);
        ASSERT_EQ(UdxInit(), 1);
    }
    void Restart(const std::string& configLines) {
        UdxTerm();
        Start(configLines);
    }
};

} // namespace

TEST_F(GdiDeviceTest, TypesOneAndTwoDrawFilledAndOutlinedPathsOnAMemoryDC) {
    for (int type : {kUdxGdi, kUdxDisplay}) {
        MemoryTarget target;
        UdxFront* device = UdxCreateDevice(type, &target.desc);
        ASSERT_NE(device, nullptr) << type;
        EXPECT_EQ(UdxGetDeviceType(device), type);
        Path box = Box(20, 20, 80, 60);
        UdxFill fill = Uniform(0, 128, 255);
        UdxOutline pen = Pen(1, 255, 0, 0);
        UdxStyle style{&fill, &pen, nullptr, nullptr, nullptr};
        WorldRect bounds{W(20, 20).x, W(20, 20).y, W(80, 60).x, W(80, 60).y};
        WorldRect extent;
        EXPECT_EQ(
            UdxPolyCurve(device, &style, box.Count(), box.points.data(), box.types.data(), &bounds, &extent),
            kUdxOk);
        EXPECT_EQ(target.At(50, 40), RGB(0, 128, 255)) << type;
        EXPECT_EQ(target.At(20, 40), RGB(255, 0, 0)) << type;
        EXPECT_EQ(target.At(10, 10), RGB(255, 255, 255)) << type;
        UdxDestroyDevice(device);
    }
}

namespace {

// A driver that only counts the solid operations the outline emulation hands it.
class SolidCounter : public UdxDriver {
  public:
    // The counts run for the life of the object and are not reset between drawings. A test that
    // draws several times on one counter must compare with the earlier value. Each operation
    // reports success, so the renderer has no failure to react to.
    int strokes = 0, polygons = 0, polylines = 0;
    int StrokePathSolid(const WorldPoint*, const PathNodeType*, int, const ColorRecord*) override {
        ++strokes;
        return kUdxOk;
    }
    int FillPolygonSolid(const WorldPoint*, int, const ColorRecord*) override {
        ++polygons;
        return kUdxOk;
    }
    int PolylineSolid(const WorldPoint*, int, const ColorRecord*) override {
        ++polylines;
        return kUdxOk;
    }
};

// The leading :: is needed: inside this namespace the plain name would find this one-argument
// function and hide the shared two-argument one. The block belongs to the caller, who frees it
// with MemFree once no outline that holds the handle will be drawn again.
MemHandle ArrowBlock(int32_t size) {
    return ::ArrowBlock(size, 60000);
}

// Each call of the sink appends one point list, in the order the renderer hands them out. The
// points are copied, so they stay readable after the renderer has returned. Clear the list before
// each rendering, or the first entry will be from an earlier one.
std::vector<std::vector<POINT>> g_sunk;
void Sink(const POINT* points, int count, void*) {
    g_sunk.emplace_back(points, points + count);
}

// An empty list yields INT32_MIN, which no expectation in the tests matches.
LONG MaxX(const std::vector<POINT>& points) {
    LONG x = INT32_MIN;
    for (POINT p : points)
        x = std::max(x, p.x);
    return x;
}

// A polygon of n points round a circle, closed.
Path Circle(double cx, double cy, double r, int n) {
    // The first point is repeated at the end, so the path has n + 1 nodes. Callers that need an
    // exact node count pass one less: 4999 gives the 5000-point polygon of the flattening test.
    Path p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const POINT q = W(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            p.Move(q, true);
        else
            p.Line(q);
    }
    p.Line(p.points[0]).Close();
    return p;
}

// Reads the pixels that the first surface shows at the time of the call, that is after drawing,
// and compares them with the copy taken earlier. Only pixels still white on the mask count as
// outside; a pixel the mask painted may have changed or not, so callers check separately that
// something was drawn.
bool SameOutside(const MemoryTarget& before, const std::vector<COLORREF>& was, const MemoryTarget& mask) {
    const std::vector<COLORREF> now = before.Pixels(), inside = mask.Pixels();
    for (size_t i = 0; i < now.size(); ++i)
        if (inside[i] == RGB(255, 255, 255) && now[i] != was[i]) return false;
    return true;
}

// Gives null when no device context can be had, which callers must assert before use. The context
// wraps a device context that it was given, so it is not simply deleted: FreePrinterContext
// detaches the handle first and then deletes it.
CgiContext* PrinterContext() {
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    return dc ? CgiAttachDC(dc) : nullptr;
}

void FreePrinterContext(CgiContext* context) {
    DeleteDC(CgiDetachDC(context));
}

} // namespace

// Asks one helper with three kinds of context. A pen of 200 world units is 2 pixels on the screen
// and still thin, while 2 dots on the raster printer are already thick. The third argument
// receives the measured size and may be null when only the answer matters.
TEST_F(GdiDeviceTest, ThinOrThickDependsOnTheDeviceTechnology) {
    MemoryTarget screen;
    ASSERT_EQ(GdiTechnology(screen.context), DT_RASDISPLAY);
    CgiContext* printer = PrinterContext();
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(GdiTechnology(printer), DT_RASPRINTER);
    UdxOutline pen = Pen(2); // 2 screen pixels
    EXPECT_EQ(GdiOutlineIsThick(screen.context, &pen, nullptr), 0);
    pen.aspect = 60; // a flat nib lowers the display's threshold to 3
    pen.width = 3 * kUnit;
    EXPECT_EQ(GdiOutlineIsThick(screen.context, &pen, nullptr), 1);
    UdxOutline printed = Pen(0);
    printed.width = 2; // 2 printer dots (world units are dots there)
    int32_t size = 0;
    EXPECT_EQ(GdiOutlineIsThick(printer, &printed, &size), 1);
    EXPECT_EQ(size, 2);
    printed.width = 1;
    EXPECT_EQ(GdiOutlineIsThick(printer, &printed, nullptr), 0);
    // Without a context (metafiles, sinks) the threshold is 8 world units.
    printed.width = 8;
    EXPECT_EQ(GdiOutlineIsThick(nullptr, &printed, nullptr), 1);
    printed.width = 7;
    EXPECT_EQ(GdiOutlineIsThick(nullptr, &printed, nullptr), 0);
    FreePrinterContext(printer);
}

// A dash entry is a multiple of the pen width. With a width of 20 and the pattern 1, 1 the dashes
// are 20 units long and start 40 units apart, so a pixel of 100 units holds more than one of them.
// That is why single pixels must clearly outnumber polylines here.
TEST_F(GdiDeviceTest, DashesWithinOnePixelAreSinglePixelsAndAnAllZeroPatternIsSolid) {
    MemoryTarget target;
    Path line;
    line.Move(W(10, 50)).Line(W(150, 50));
    UdxOutline dashed = Pen(1, 0, 0, 255);
    dashed.width = 20; // dashes of 20 world units: within a pixel
    dashed.flags = kOutlineDashed;
    dashed.dashCount = 2;
    dashed.dashes[0] = 1;
    dashed.dashes[1] = 1;
    auto calls = GdiJournalOf(target.context->dc, [&] {
        GdiRenderOutline(target.context, line.types.data(), line.points.data(), line.Count(), &dashed, 1, 450,
                         nullptr, &target.desc);
    });
    // Dashes that straddle a pixel edge are still lines.
    EXPECT_GT(CountCalls(calls, "SetPixel"), 20);
    EXPECT_GT(CountCalls(calls, "SetPixel"), 3 * CountCalls(calls, "Polyline"));

    // All dash lengths 0: the same pixels as the solid outline.
    MemoryTarget solid, zero;
    // The pattern claims three entries but none has a length. Walking such a pattern would make no
    // progress along the line, so the outline has to come out as if it were not dashed, compared
    // pixel by pixel with the solid one.
    UdxOutline pen = Pen(1, 0, 0, 255);
    GdiRenderOutline(solid.context, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450,
                     nullptr, &solid.desc);
    pen.flags = kOutlineDashed;
    pen.dashCount = 3;
    GdiRenderOutline(zero.context, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450, nullptr,
                     &zero.desc);
    EXPECT_EQ(solid.Pixels(), zero.Pixels());
    EXPECT_EQ(solid.At(80, 50), RGB(0, 0, 255));

    // A dash pattern of 10-pixel dashes and gaps leaves gaps.
    MemoryTarget gaps;
    // Ten pen widths of one pixel each: from x = 10 the line is painted to 20, left out to 30 and
    // painted again to 40. The probes at 15, 25 and 35 sit in the middle of these stretches, away
    // from rounding at the ends.
    pen.dashCount = 2;
    pen.dashes[0] = 10;
    pen.dashes[1] = 10;
    GdiRenderOutline(gaps.context, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450, nullptr,
                     &gaps.desc);
    EXPECT_EQ(gaps.At(15, 50), RGB(0, 0, 255));
    EXPECT_EQ(gaps.At(25, 50), RGB(255, 255, 255));
    EXPECT_EQ(gaps.At(35, 50), RGB(0, 0, 255));
}

TEST_F(GdiDeviceTest, MiterJoinsStopAtTheMiterLimitAndBevelsCloseTheNotch) {
    // A 6-pixel pen along +x to a joint at (100, 80), then back at `angle` degrees to the first
    // piece. A miter reaches 3 / sin(angle / 2) pixels out along the bisector while that is at
    // most 10 half widths (angles from about 11.5 degrees); sharper corners, bevels and joins
    // of no known kind end in the bevel triangle, hw sin(angle / 2) out.
    struct Case {
        int join;
        double angle;        // degrees between the two pieces
        double inside, away; // pixels out along the bisector: painted, left white (0: not checked)
    } cases[] = {
        {0, 90, 3.5, 0},   // miter tip at 4.24
        {0, 12, 15, 0},    // miter tip at 28.7
        {0, 10, 0, 5},     // past the limit: a bevel
        {0, 1, 0, 5},      // turned back by 179 degrees: no spike
        {0, 0, 0, 5},      // an exact reversal: nothing sticks out
        {2, 90, 1.2, 3.0}, // the bevel reaches 2.12 out; a miter would reach 4.24
        {9, 90, 1.2, 3.0}, // an unknown join bevels
    };
    // The half width is 3 pixels, so the limit is a reach of 30. At 12 degrees the miter reaches 3
    // / sin(6) = 28.7 and is drawn; at 10 degrees it would reach 3 / sin(5) = 34.4 and gives way
    // to the bevel, which leaves the pixel 5 out white.
    for (const Case& c : cases) {
        MemoryTarget target;
        const double a = c.angle * M_PI / 180;
        Path path;
        path.Move(W(20, 80)).Line(W(100, 80)).Line(W(100 - 80 * std::cos(a), 80 + 80 * std::sin(a)));
        UdxOutline pen = Pen(6);
        pen.join = static_cast<uint16_t>(c.join);
        GdiRenderOutline(target.context, path.types.data(), path.points.data(), path.Count(), &pen, 1, 450,
                         nullptr, &target.desc);
        // The bisector on the outer side, in pixels (y downwards).
        const double bx = std::cos(a / 2), by = -std::sin(a / 2);
        // Steps d pixels from the joint and rounds to a pixel. At 90 degrees both 3.5 and 3.0
        // round to pixel (102, 78): the miter case expects it black and the bevel cases expect it
        // white, so this one pixel tells the two joins apart.
        auto at = [&](double d) {
            return target.At(static_cast<int>(std::lround(100 + d * bx)),
                             static_cast<int>(std::lround(80 + d * by)));
        };
        // A point in the middle of the first piece. It shows that the outline was drawn at all;
        // without it the cases that only check for white would also pass on an empty surface.
        EXPECT_EQ(target.At(60, 80), RGB(0, 0, 0));
        if (c.inside > 0) EXPECT_EQ(at(c.inside), RGB(0, 0, 0)) << c.join << " at " << c.angle;
        if (c.away > 0) EXPECT_EQ(at(c.away), RGB(255, 255, 255)) << c.join << " at " << c.angle;
    }
}

// With this block and a pen 10000 wide the arrowhead is 20000 long. The line of 100000 is cut back
// to 80000 and the tip lands on the old end point. The line of 15000 is shorter than the head, so
// it keeps its length and the head is put beyond it, with its tip at 15000 + 20000 = 35000.
TEST_F(GdiDeviceTest, AnEndArrowheadPullsALongSegmentBackAndLeavesAShortOneWhole) {
    MemHandle arrow = ArrowBlock(2 * 127000);
    struct Case {
        LONG length, lineEnd, arrowTip;
    } cases[] = {{100000, 80000, 100000}, {15000, 15000, 35000}};
    for (const Case& c : cases) {
        UdxOutline pen = Pen(0);
        pen.width = 10000;
        pen.endArrow = arrow;
        Path line;
        line.Move({0, 0}).Line({c.length, 0});
        g_sunk.clear();
        GdiRenderOutline(nullptr, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450, Sink,
                         nullptr);
        // The line must reach the sink before its arrowhead: the first list is measured as the
        // line and the last as the head. Fewer than two lists would make both checks look at the
        // same shape, so the test stops there.
        ASSERT_GE(g_sunk.size(), 2u);
        EXPECT_EQ(MaxX(g_sunk.front()), c.lineEnd) << c.length;
        EXPECT_EQ(MaxX(g_sunk.back()), c.arrowTip) << c.length;
    }
    MemFree(arrow);
}

// Follows one counting driver through four situations: a thin closed path, a nib turned by its
// matrix, a thick pen and an open path with an arrowhead. A closed path has no ends to carry an
// arrowhead, so the handle on the pen must not keep the whole path from going down as a single
// stroke.
TEST_F(GdiDeviceTest, APlainThinOutlineIsOneStrokePathSolidEvenWithAnArrowOnAClosedPath) {
    SolidCounter device;
    MemHandle arrow = ArrowBlock(127000);
    Path closed = Box(0, 0, 100, 100);
    UdxOutline pen = Pen(0);
    pen.width = 2540; // one device unit of the driver base
    pen.endArrow = arrow;
    EXPECT_EQ(
        UdxRenderOutline(&device, closed.types.data(), closed.points.data(), closed.Count(), &pen, 1, 450),
        1);
    EXPECT_EQ(device.strokes, 1);
    EXPECT_EQ(device.polygons + device.polylines, 0);
    // A nib turned by 45 degrees reaching one unit in x and in y is 1.4 units: thick on a driver
    // whose curve-text threshold is 1, where one unit is thin.
    UdxOutline turned = pen;
    // Turned by 45 degrees, 3592 becomes about 3592 * 0.707 = 2540 in x and in y, one device unit
    // each. Measuring the axes separately would call it thin; the length of the turned nib is 1.41
    // units and passes the threshold of 1. The unturned pen of exactly one unit does not pass it.
    turned.width = 3592;
    turned.endArrow = 0;
    turned.flags |= kOutlineFollowsMatrix;
    TransfoRotate(&turned.matrix, 45000000);
    EXPECT_EQ(UdxOutlineIsThick(&device, -1, &turned), 1);
    EXPECT_EQ(UdxOutlineIsThick(&device, -1, &pen), 0);
    // Two units are thick on a driver whose curve-text threshold is 1.
    pen.width = 5080;
    pen.endArrow = 0;
    EXPECT_EQ(UdxOutlineIsThick(&device, -1, &pen), 1);
    // The thick pen must not add a stroke, so the count stays at 1 from the first drawing. Instead
    // the outline arrives as filled polygons, at least one for each of the four sides of the box.
    UdxRenderOutline(&device, closed.types.data(), closed.points.data(), closed.Count(), &pen, 1, 450);
    EXPECT_EQ(device.strokes, 1);
    EXPECT_GE(device.polygons, 4);
    // An open path with an arrowhead is walked: the arrow is a filled polygon.
    Path open;
    open.Move({0, 0}).Line({254000, 0});
    pen.width = 2540;
    pen.endArrow = arrow;
    // The thick outline has already added polygons to this counter, and how many is not fixed, so
    // the arrowhead is counted from here.
    const int before = device.polygons;
    UdxRenderOutline(&device, open.types.data(), open.points.data(), open.Count(), &pen, 1, 450);
    EXPECT_EQ(device.strokes, 1);
    EXPECT_EQ(device.polylines, 1);
    EXPECT_EQ(device.polygons, before + 1);
    // Several outlines have carried this handle by copy, but none of them owns it. It is freed
    // once, after the last drawing that could read it.
    MemFree(arrow);
}

// With both flags set the pattern decides. Ten pen widths under 1 on, 1 off give dashes at 0-1,
// 2-3, 4-5, 6-7 and 8-9, hence five polylines and no stroke. Lengths of zero, a count of 0 and a
// count of 11 each fall back to one solid stroke, even when the first two entries hold lengths.
TEST_F(GdiDeviceTest, AThinOutlineFlaggedSolidAndDashedIsDashedWhenItsPatternHasALength) {
    // A line of ten pen widths under the pattern 1 on, 1 off: five dashes.
    struct Case {
        int16_t dashCount, first, second;
        int strokes, polylines;
    } cases[] = {{2, 1, 1, 0, 5}, {2, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {11, 1, 1, 1, 0}};
    for (const Case& c : cases) {
        SolidCounter device;
        UdxOutline pen = Pen(0);
        pen.width = 2540;
        pen.flags = kOutlineSolid | kOutlineDashed;
        pen.dashCount = c.dashCount;
        pen.dashes[0] = c.first;
        pen.dashes[1] = c.second;
        Path line;
        line.Move({0, 0}).Line({10 * 2540, 0});
        EXPECT_EQ(
            UdxRenderOutline(&device, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450), 1);
        EXPECT_EQ(device.strokes, c.strokes) << c.dashCount << " " << c.first;
        EXPECT_EQ(device.polylines, c.polylines) << c.dashCount << " " << c.first;
    }
}

// The path runs along three sides of a rectangle and is left open. A fill that closed it
// implicitly would colour the middle pixel (50, 40), which must stay white, while the top side
// still gets its red outline.
TEST_F(GdiDeviceTest, OpenPathsGetTheirOutlineButNoFill) {
    MemoryTarget target;
    Path open;
    open.Move(W(20, 20)).Line(W(80, 20)).Line(W(80, 60)).Line(W(20, 60));
    UdxFill fill = Uniform(0, 200, 0);
    UdxOutline pen = Pen(1, 255, 0, 0);
    WorldRect box{W(20, 20).x, W(20, 20).y, W(80, 60).x, W(80, 60).y};
    EXPECT_EQ(GdiDrawPath(&target.desc, open.Count(), open.points.data(), open.types.data(), &fill, &pen, 0,
                          &box, nullptr),
              1);
    EXPECT_EQ(target.At(50, 40), RGB(255, 255, 255));
    EXPECT_EQ(target.At(50, 20), RGB(255, 0, 0));
}

// Masking draws the fill by exclusive-or, blackens the path and draws the fill again, so that
// everything outside the path cancels out. This only works when both passes touch the same pixels
// with the same values, which is why each fountain type is tried, turned by 30 degrees and over
// stripes that show any remainder.
TEST_F(GdiDeviceTest, ExclusiveOrMaskingLeavesEveryPixelOutsideThePathUnchanged) {
    Restart("UseClippingForFills=2\r\n");
    Path triangle;
    triangle.Move(W(30, 20), true).Line(W(170, 40)).Line(W(60, 140)).Line(W(30, 20)).Close();
    WorldRect box{W(30, 20).x, W(30, 20).y, W(170, 140).x, W(170, 140).y};
    // The same triangle filled in plain black on white serves as the map of what is inside. It is
    // drawn once through the same path routine, so its edge pixels follow the same rasterising
    // rules as the fountains under test.
    MemoryTarget mask;
    UdxFill black = Uniform(0, 0, 0);
    GdiDrawPath(&mask.desc, triangle.Count(), triangle.points.data(), triangle.types.data(), &black, nullptr,
                0, &box, nullptr);
    for (int type = kFountainLinear; type <= kFountainSquare; ++type) {
        MemoryTarget target;
        target.Stripes();
        const std::vector<COLORREF> was = target.Pixels();
        UdxFill fill = Fountain(type, 12, 30000000);
        auto calls = GdiJournalOf(target.context->dc, [&] {
            EXPECT_EQ(GdiDrawPath(&target.desc, triangle.Count(), triangle.points.data(),
                                  triangle.types.data(), &fill, nullptr, 0, &box, nullptr),
                      1);
        });
        // Shows that the setting really led to masking. If a region had been selected, the pixels
        // outside would be untouched for another reason and the comparison below would prove
        // nothing about the exclusive-or passes.
        EXPECT_EQ(CountCalls(calls, "ExtSelectClipRgn"), 0) << type;
        EXPECT_TRUE(SameOutside(target, was, mask)) << type;
        EXPECT_NE(target.Pixels(), was) << type;
        EXPECT_NE(target.At(60, 60), was[60 * kW + 60]) << type;
    }
}

// The first half sees the choice between region and mask through a whole drawing, the second asks
// the region helper directly at its limits. The circles have 101 and 1201 nodes because of the
// repeated first point, one well below and one above the screen's limit of 1000.
TEST_F(GdiDeviceTest, LargePathsAreMaskedAndPrintersHaveLowerRegionLimits) {
    // A small fountain-filled path is clipped by a region; one of 1200 points is masked.
    for (int points : {100, 1200}) {
        MemoryTarget target;
        target.Stripes();
        const std::vector<COLORREF> was = target.Pixels();
        Path circle = Circle(100, 80, 60, points);
        UdxFill fill = Fountain(kFountainRadial, 10);
        WorldRect box{W(40, 20).x, W(40, 20).y, W(160, 140).x, W(160, 140).y};
        auto calls = GdiJournalOf(target.context->dc, [&] {
            GdiDrawPath(&target.desc, circle.Count(), circle.points.data(), circle.types.data(), &fill,
                        nullptr, 0, &box, nullptr);
        });
        EXPECT_EQ(CountCalls(calls, "ExtSelectClipRgn") > 0, points == 100) << points;
        EXPECT_EQ(target.At(5, 5), was[5 * kW + 5]);
        EXPECT_NE(target.At(100, 80), was[80 * kW + 100]);
    }
    // The region limits: fewer than 1000 points and 50 polygons on the screen, 600 and 30 on a
    // raster printer.
    CgiContext* printer = PrinterContext();
    ASSERT_NE(printer, nullptr);
    MemoryTarget screen;
    // A copy of the screen's descriptor with only the context exchanged, so a difference in the
    // answers can come only from the device technology.
    UdxGdiDesc printed = screen.desc;
    printed.context = printer;
    struct Case {
        UdxGdiDesc* desc;
        int points, polygons;
        bool region;
    } cases[] = {{&screen.desc, 999, 1, true},  {&screen.desc, 1000, 1, false},
                 {&screen.desc, 196, 49, true}, {&screen.desc, 200, 50, false},
                 {&printed, 599, 1, true},      {&printed, 600, 1, false},
                 {&printed, 116, 29, true},     {&printed, 120, 30, false}};
    for (const Case& c : cases) {
        std::vector<POINT> points;
        std::vector<int32_t> counts;
        // In the cases with many polygons each ring has 4 points, for example 196 / 49, so the
        // total stays far below the point limit and the polygon count alone decides. Circle adds
        // the closing point itself, hence the call with one point less.
        const int each = c.points / c.polygons;
        for (int k = 0; k < c.polygons; ++k) {
            Path ring = Circle(20 + 3 * k, 80, 10, each - 1);
            points.insert(points.end(), ring.points.begin(), ring.points.end());
            counts.push_back(each);
        }
        // The list of counts ends with a zero entry, as the lists of the flattening code do.
        counts.push_back(0);
        const int token = GdiSelectClipRegion(c.desc, points.data(), static_cast<int>(points.size()),
                                              c.polygons, counts.data());
        // A token of 0 means that no region was selected, and the caller has to mask instead. The
        // token is handed to the restoring call in both cases, so 0 must be accepted there and a
        // real token must put the former clip back before the next case runs.
        EXPECT_EQ(token != 0, c.region) << c.points << " " << c.polygons;
        GdiRestoreClipRegion(c.desc, token);
    }
    FreePrinterContext(printer);
}

// Two small boxes would normally be clipped by a region, as the 100-point circle is. Marking them
// as glyphs must switch the drawing to masking, so no clip call may appear. The gap between the
// boxes, at x = 75, has to keep its stripes although it lies inside the common bounding box.
TEST_F(GdiDeviceTest, GlyphGroupsAreNeverFilledThroughARegion) {
    MemoryTarget target;
    target.Stripes();
    Path glyphs = Box(20, 20, 60, 60);
    Path second = Box(90, 20, 130, 60);
    glyphs.points.insert(glyphs.points.end(), second.points.begin(), second.points.end());
    glyphs.types.insert(glyphs.types.end(), second.types.begin(), second.types.end());
    // The bit 0x02 marks the first node of a glyph, the same mark that the curve conversion of
    // text is checked for further down. Index 5 is the first node of the second box, as each box
    // has 5.
    glyphs.types[0] |= 0x02;
    glyphs.types[5] |= 0x02;
    UdxFill fill = Fountain(kFountainLinear, 10);
    WorldRect box{W(20, 20).x, W(20, 20).y, W(130, 60).x, W(130, 60).y};
    const std::vector<COLORREF> was = target.Pixels();
    auto calls = GdiJournalOf(target.context->dc, [&] {
        GdiDrawPath(&target.desc, glyphs.Count(), glyphs.points.data(), glyphs.types.data(), &fill, nullptr,
                    0, &box, nullptr);
    });
    EXPECT_EQ(CountCalls(calls, "ExtSelectClipRgn"), 0);
    EXPECT_EQ(target.At(75, 40), was[40 * kW + 75]);
    EXPECT_NE(target.At(40, 40), was[40 * kW + 40]);
    EXPECT_NE(target.At(110, 40), was[40 * kW + 110]);
}

TEST_F(GdiDeviceTest, OnAMetafileATextureFillIsMidGrey) {
    CgiContext* metafile = CgiCreateMetafileContext(nullptr);
    ASSERT_NE(metafile, nullptr);
    MemoryTarget screen;
    UdxGdiDesc desc = screen.desc;
    desc.context = metafile;
    Path box = Box(0, 0, 50, 50);
    UdxFill texture;
    FillInitDefault(&texture, nullptr);
    texture.kind = kFillTexture;
    auto calls = GdiJournalOf(metafile->dc, [&] {
        EXPECT_EQ(GdiRenderFill(&desc, box.Count(), box.points.data(), box.types.data(), &texture, nullptr),
                  1);
    });
    // The journal is searched for a polygon call of either kind whose recorded state mentions the
    // grey. Matching by part of the name lets both Polygon and PolyPolygon count.
    bool grey = false;
    for (const auto& c : calls)
        grey = grey ||
               (c.name.find("Polygon") != std::string::npos && c.state.find("0x808080") != std::string::npos);
    EXPECT_TRUE(grey);
    // Closing the metafile ends its device context and returns a handle that has to be deleted
    // separately. The handle is read from the context, so the context itself must be deleted last.
    DeleteMetaFile(CloseMetaFile(metafile->dc));
    CgiDeleteContext(metafile);
}

TEST_F(GdiDeviceTest, FlatteningKeepsWithinThePoolsAndRetriesCoarser) {
    MemoryTarget target;
    // One closed polygon of 5000 straight-line points is not filled; with a second one it is.
    Path big = Circle(100, 80, 60, 4999);
    // One output structure is used for all the paths in this test; each call overwrites what the
    // one before left, so the checks must follow their own call directly.
    GdiPolygons out{};
    // Success and a polygon count of 0 go together here: the call answers 1 although nothing is
    // left to fill. Code that uses the result has to look at the count and not only at the return
    // value.
    ASSERT_EQ(GdiFlattenPath(&target.desc, big.types.data(), big.points.data(), big.Count(), &out), 1);
    EXPECT_EQ(out.polygons, 0);
    Path both = big;
    Path small = Box(10, 10, 20, 20);
    both.points.insert(both.points.end(), small.points.begin(), small.points.end());
    both.types.insert(both.types.end(), small.types.begin(), small.types.end());
    // The 5000-point polygon is the same as before, and only a second subpath has been added. Now
    // both are kept, with 5000 as the first count and a zero entry after the last.
    GdiFlattenPath(&target.desc, both.types.data(), both.points.data(), both.Count(), &out);
    EXPECT_EQ(out.polygons, 2);
    EXPECT_EQ(out.counts[0], 5000);
    EXPECT_EQ(out.counts[2], 0);

    // 200 large curves take 32 pieces each at level 1, more than one polygon may hold: the path
    // is flattened again at level 2 and the descriptor's level is left as it was.
    Path curves;
    curves.Move({0, 0}, true);
    for (int i = 0; i < 200; ++i) {
        const LONG x = (i + 1) * 100000;
        curves.points.push_back({x - 70000, 80000});
        curves.points.push_back({x - 30000, 80000});
        curves.points.push_back({x, 0});
        curves.types.insert(curves.types.end(), {kNodeControl, kNodeControl, kNodeCurve});
    }
    curves.Close();
    GdiFlattenPath(&target.desc, curves.types.data(), curves.points.data(), curves.Count(), &out);
    EXPECT_EQ(out.polygons, 1);
    // At 32 pieces the curves would need 200 * 32 = 6400 points. At 16 they need 3200, and the
    // starting point and the closing point make it 3202. The exact total shows that the path was
    // flattened again from its beginning and that no points of the first attempt were left in
    // front.
    EXPECT_EQ(out.total, 200 * 16 + 2);
    EXPECT_EQ(target.desc.flatteningLevel, 1);

    // Two subpaths starting at the same point: the second starts one point further on.
    Path twice = Box(10, 10, 50, 50);
    Path again = Box(10, 10, 30, 30);
    twice.points.insert(twice.points.end(), again.points.begin(), again.points.end());
    twice.types.insert(twice.types.end(), again.types.begin(), again.types.end());
    GdiFlattenPath(&target.desc, twice.types.data(), twice.points.data(), twice.Count(), &out);
    ASSERT_EQ(out.polygons, 2);
    // Each box has 5 points, so index 5 is where the second subpath starts. Both were given pixel
    // (10, 10) as their start, and the output must no longer show them as equal.
    EXPECT_NE(out.points[5].x == out.points[0].x && out.points[5].y == out.points[0].y, true);

    // A subpath of more line ends than the scratch holds is cut, never written past it.
    Path huge;
    huge.Move({0, 0}, true);
    for (int i = 1; i < 9000; ++i)
        huge.Line({i * 10, (i % 2) * 1000});
    GdiFlattenPath(&target.desc, huge.types.data(), huge.points.data(), huge.Count(), &out);
    EXPECT_LE(out.total, kGdiSubpathPoints);

    // A Bezier spanning 700 pixels: 32 pieces at level 1, 16 at level 2, never fewer than 2.
    const POINT wide[4] = {{0, 0}, {20000, 0}, {50000, 0}, {70000, 0}};
    // 70000 world units are 700 pixels. One level up halves the pieces from 32 to 16; going on
    // like this would reach zero before level 9, so the lower bound of 2 keeps a curve from
    // vanishing at coarse levels.
    EXPECT_EQ(GdiBezierPieces(target.context, wide, 1), 32);
    EXPECT_EQ(GdiBezierPieces(target.context, wide, 2), 16);
    EXPECT_EQ(GdiBezierPieces(target.context, wide, 9), 2);
}

// The points of a vertical line have no width of their own, so an extent taken from them would be
// empty in x. The result has to reach at least one unit further left than the line at x = 5000,
// that is 4999, and be at least 2 wide.
TEST_F(GdiDeviceTest, TheDrawnExtentOfAVerticalLineIsAtLeastTwoWide) {
    MemoryTarget target;
    Path line;
    line.Move(W(50, 20)).Line(W(50, 100));
    UdxOutline pen = Pen(1);
    WorldRect extent;
    ASSERT_EQ(GdiDrawPath(&target.desc, line.Count(), line.points.data(), line.types.data(), nullptr, &pen, 0,
                          nullptr, &extent),
              1);
    EXPECT_GE(extent.right - extent.left, 2);
    EXPECT_EQ(extent.left, W(50, 0).x - 1);
}

// The number of bands is the smaller of the requested steps and the pixels across: 20 steps over
// 10 pixels give 10 bands, over 100 pixels all 20. Bands narrower than a pixel would cost calls
// without showing.
TEST_F(GdiDeviceTest, FountainBandsFollowTheDeviceResolution) {
    struct Case {
        int pixels, steps, bands;
    } cases[] = {{10, 20, 10}, {2, 20, 2}, {100, 20, 20}};
    for (const Case& c : cases) {
        MemoryTarget target;
        UdxFill fill = Fountain(kFountainLinear, c.steps);
        WorldRect box{W(20, 20).x, W(20, 20).y, W(20 + c.pixels, 60).x, W(20 + c.pixels, 60).y};
        auto calls = GdiJournalOf(target.context->dc, [&] {
            EXPECT_EQ(GdiFountainLinear(&target.desc, nullptr, 0, &box, &box, &fill.fountain, 1), 1);
        });
        EXPECT_EQ(CountCalls(calls, "Polygon"), c.bands) << c.pixels;
    }
    // Only the bands across the path's part of the box are drawn.
    MemoryTarget target;
    UdxFill fill = Fountain(kFountainLinear, 30);
    WorldRect box{W(0, 20).x, W(0, 20).y, W(150, 60).x, W(150, 60).y};
    Path middle = Box(50, 20, 100, 60);
    auto calls = GdiJournalOf(target.context->dc, [&] {
        GdiFountainLinear(&target.desc, middle.points.data(), middle.Count(), &box, &box, &fill.fountain, 1);
    });
    // 30 steps over 150 pixels make bands of 5 pixels, so the path from 50 to 100 needs 10 of
    // them. The upper bound allows for a few bands that touch the edges; drawing all 30 would
    // fail.
    EXPECT_GE(CountCalls(calls, "Polygon"), 10);
    EXPECT_LE(CountCalls(calls, "Polygon"), 13);
}

// Drawing the same fountain twice by exclusive-or must restore the surface, which is what masking
// builds on. The centre is shifted and the fill turned by 20 degrees, so that slanted and
// off-centre shapes are covered too. The check between the two passes shows that the first one did
// change something.
TEST_F(GdiDeviceTest, FountainsDrawnTwiceByExclusiveOrLeaveTheDeviceUnchanged) {
    WorldRect box{W(30, 20).x, W(30, 20).y, W(170, 140).x, W(170, 140).y};
    for (int type = kFountainLinear; type <= kFountainSquare; ++type) {
        MemoryTarget target;
        target.Stripes();
        const std::vector<COLORREF> was = target.Pixels();
        UdxFill fill = Fountain(type, 16, 20000000);
        fill.fountain.centreX = 10;
        EXPECT_EQ(GdiComplexFill(&target.desc, nullptr, 0, &box, &box, &fill, 0, nullptr, 0, 1), 1) << type;
        EXPECT_NE(target.Pixels(), was) << type;
        EXPECT_EQ(GdiComplexFill(&target.desc, nullptr, 0, &box, &box, &fill, 0, nullptr, 0, 0), 1) << type;
        EXPECT_EQ(target.Pixels(), was) << type;
    }
}

TEST_F(GdiDeviceTest, FountainGeometry) {
    // The box spans pixels 20 to 180 by 20 to 140, so its centre is pixel (100, 80). The probes in
    // this test are read off from that: the centre itself, a corner, and points to the left and
    // right of it.
    WorldRect box{W(20, 20).x, W(20, 20).y, W(180, 140).x, W(180, 140).y};
    // A square fountain at 90 degrees is drawn as at 0.
    MemoryTarget at0, at90;
    UdxFill square = Fountain(kFountainSquare, 10, 0);
    GdiComplexFill(&at0.desc, nullptr, 0, &box, &box, &square, 1, nullptr, 0, 0);
    square.fountain.angle = 90000000;
    GdiComplexFill(&at90.desc, nullptr, 0, &box, &box, &square, 1, nullptr, 0, 0);
    EXPECT_EQ(at0.Pixels(), at90.Pixels());
    // A radial fountain: the end colour at the centre, the start colour at the corners.
    MemoryTarget radial;
    UdxFill round = Fountain(kFountainRadial, 10);
    GdiComplexFill(&radial.desc, nullptr, 0, &box, &box, &round, 1, nullptr, 0, 0);
    EXPECT_EQ(radial.At(100, 80), RGB(0, 0, 255));
    EXPECT_EQ(GetRValue(radial.At(21, 21)), 255);
    // A conical fountain of 2 steps: the end colour right of the centre, the start colour left.
    MemoryTarget conical;
    UdxFill cone = Fountain(kFountainConical, 2);
    GdiComplexFill(&conical.desc, nullptr, 0, &box, &box, &cone, 1, nullptr, 0, 0);
    EXPECT_EQ(conical.At(150, 80), RGB(0, 0, 255));
    EXPECT_EQ(conical.At(50, 80), RGB(255, 0, 0));
    // A linear fountain runs from the start colour on the left to the end colour on the right.
    MemoryTarget linear;
    UdxFill strip = Fountain(kFountainLinear, 10);
    GdiComplexFill(&linear.desc, nullptr, 0, &box, &box, &strip, 1, nullptr, 0, 0);
    // Ten bands over 160 pixels are 16 pixels each, so x = 22 lies in the first band and x = 178
    // in the last. Both must show the unmixed end colours and not a first blend step.
    EXPECT_EQ(linear.At(22, 80), RGB(255, 0, 0));
    EXPECT_EQ(linear.At(178, 80), RGB(0, 0, 255));
}

TEST_F(GdiDeviceTest, RadialDiscsHiddenByTheNextAreLeftOutWithoutChangingAPixel) {
    // Under a clip region the discs whose successor covers the whole clip are not drawn; what
    // the clip shows is what drawing every disc without a clip shows there.
    WorldRect box{W(20, 20).x, W(20, 20).y, W(180, 140).x, W(180, 140).y};
    struct Case {
        RECT ellipse; // device pixels of the clip
        int centreX, centreY, steps;
        bool fewer; // some disc is left out
    } cases[] = {{{40, 20, 160, 140}, 0, 0, 20, true},     {{95, 75, 106, 86}, 0, 0, 20, true},
                 {{20, 20, 180, 140}, 0, 0, 10, true},     {{60, 30, 150, 120}, 30, -20, 16, true},
                 {{100, 80, 140, 130}, -40, 40, 25, true}, {{21, 21, 60, 50}, 0, 0, 20, true},
                 {{-100, -100, 300, 260}, 0, 0, 20, false}};
    for (const Case& c : cases) {
        UdxFill fill = Fountain(kFountainRadial, c.steps);
        fill.fountain.centreX = c.centreX;
        fill.fountain.centreY = c.centreY;
        MemoryTarget clipped, whole;
        clipped.Stripes();
        whole.Stripes();
        // The clip region is in device pixels while the box is in world units. Selecting it as the
        // clip makes GDI work with a copy, so this handle stays usable for the test's own point
        // checks and has to be deleted here at the end of each case.
        HRGN region = CreateEllipticRgn(c.ellipse.left, c.ellipse.top, c.ellipse.right, c.ellipse.bottom);
        SelectClipRgn(clipped.context->dc, region);
        auto calls = GdiJournalOf(clipped.context->dc, [&] {
            EXPECT_EQ(GdiFountainRadial(&clipped.desc, &box, &box, &fill.fountain, 1), 1);
        });
        auto all = GdiJournalOf(whole.context->dc, [&] {
            EXPECT_EQ(GdiFountainRadial(&whole.desc, &box, &box, &fill.fountain, 1), 1);
        });
        // Compares the number of polygons with and without the clip. In the last case the clip is
        // larger than the whole fountain, so no disc can be left out and the counts must not
        // differ in that direction.
        EXPECT_EQ(CountCalls(calls, "Polygon") < CountCalls(all, "Polygon"), c.fewer) << c.ellipse.left;
        int differ = 0, shown = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (PtInRegion(region, x, y)) {
                    ++shown;
                    differ += clipped.At(x, y) != whole.At(x, y);
                }
        // The comparison runs only over pixels inside the region. This guards against a case whose
        // region misses the surface, where finding no difference would mean nothing.
        EXPECT_GT(shown, 0);
        EXPECT_EQ(differ, 0) << c.ellipse.left;
        DeleteObject(region);
    }
}

// The flat picture has no height and the thin one no width, so a scale from either would divide by
// zero. The wide and tall ones span 4,000,000,000 units, above the 2,147,483,647 that a signed
// 32-bit number holds, so their difference would wrap.
TEST_F(GdiDeviceTest, ADeviceMappingOfAPictureWithoutSizeIsRefused) {
    MemoryTarget target;
    UdxFront* device = UdxCreateDevice(kUdxGdi, &target.desc);
    ASSERT_NE(device, nullptr);
    const WorldRect flat{0, 100, 500, 100}, thin{100, 500, 100, 0}, picture{0, 500, 500, 0};
    // Wider and taller than 32 bits hold: refused as well, nothing pushed.
    const WorldRect wide{-2000000000, 500, 2000000000, 0}, tall{0, 2000000000, 500, -2000000000};
    const WorldRect where{0, 8000, 8000, 0};
    EXPECT_EQ(UdxPushMappingMode(device, &flat, &where), kUdxFailed);
    EXPECT_EQ(UdxPushMappingMode(device, &thin, &where), kUdxFailed);
    EXPECT_EQ(UdxPushMappingMode(device, &wide, &where), kUdxFailed);
    EXPECT_EQ(UdxPushMappingMode(device, &tall, &where), kUdxFailed);
    EXPECT_EQ(UdxPushMappingMode(device, &picture, &where), kUdxOk);
    EXPECT_EQ(UdxPopMappingMode(device), kUdxOk);
    // The four refused calls must have left nothing behind. One mapping was accepted, so exactly
    // one pop succeeds and the second finds nothing to remove.
    EXPECT_EQ(UdxPopMappingMode(device), kUdxFailed);
    UdxDestroyDevice(device);
}

TEST_F(GdiDeviceTest, DeviceOperationsAndCapabilities) {
    MemoryTarget target;
    // Set before the device is created, and it changes only the answer for one kind of fill: the
    // PostScript fill is refused while a uniform fill is still accepted.
    target.desc.refusePostScriptFills = 1;
    UdxFront* gdi = UdxCreateDevice(kUdxGdi, &target.desc);
    ASSERT_NE(gdi, nullptr);
    UdxFill postScript;
    FillInitDefault(&postScript, nullptr);
    postScript.kind = kFillPostScript;
    UdxFill uniform = Uniform(1, 2, 3);
    UdxDevice* driver = gdi->FindBottom();
    EXPECT_EQ(driver->QueryCapability(kCapFill, &postScript), 0);
    EXPECT_EQ(driver->QueryCapability(kCapFill, &uniform), 1);
    for (int code : {1, 2, 4, 6, 13, 14, 22})
        EXPECT_EQ(driver->QueryCapability(code, nullptr), 0) << code;
    EXPECT_EQ(driver->QueryCapability(kCapTextMatrix, nullptr), 1);
    // After the argument 2 the context is in ALTERNATE mode and the answer is 0; the argument 1
    // selects WINDING and answers 1. Restoring brings back ALTERNATE, so the device must keep the
    // mode that was there before. The mode is read from the context itself and not from the
    // device's own record.
    EXPECT_EQ(driver->SetFillRule(2), 0);
    EXPECT_EQ(GetPolyFillMode(target.context->dc), ALTERNATE);
    EXPECT_EQ(driver->SetFillRule(1), 1);
    EXPECT_EQ(GetPolyFillMode(target.context->dc), WINDING);
    EXPECT_EQ(driver->RestoreFillRule(), 1);
    EXPECT_EQ(GetPolyFillMode(target.context->dc), ALTERNATE);
    // The third driver-private operation is not supported; the fourth answers 2.
    EXPECT_EQ(static_cast<UdxDriver*>(driver)->DriverPrivate3(0), kUdxNotSupported);
    EXPECT_EQ(static_cast<UdxDriver*>(driver)->DriverPrivate4(0), 2);

    // A rectangle clip keeps a fill inside it until cleared.
    ClipArea area{};
    area.kind = kClipAreaRect;
    // The values are given in the order y, x, y, x, unlike the WorldRects in this file, which
    // start with x. They work out as 12000, 4000, 0, 20000: pixels 40 to 200 across and 40 to 160
    // down. So pixel (20, 20) is outside the clip and (60, 60) inside.
    area.rect = {W(0, 40).y, W(40, 0).x, W(0, 160).y, W(200, 0).x};
    EXPECT_EQ(driver->SetClippingRegion(&area), kUdxOk);
    Path box = Box(10, 10, 190, 150);
    UdxStyle style{&uniform, nullptr, nullptr, nullptr, nullptr};
    WorldRect bounds{W(10, 10).x, W(10, 10).y, W(190, 150).x, W(190, 150).y};
    UdxPolyCurve(gdi, &style, box.Count(), box.points.data(), box.types.data(), &bounds, nullptr);
    EXPECT_EQ(target.At(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(target.At(60, 60), RGB(1, 2, 3));
    EXPECT_EQ(driver->ClearClipping(), kUdxOk);
    UdxPolyCurve(gdi, &style, box.Count(), box.points.data(), box.types.data(), &bounds, nullptr);
    EXPECT_EQ(target.At(20, 20), RGB(1, 2, 3));
    area.kind = kClipAreaBandX;
    // The two devices refuse differently. The GDI device handles clips but fails for this kind of
    // area, whereas the display device below answers that clipping is not supported at all, even
    // for a plain rectangle.
    EXPECT_EQ(driver->SetClippingRegion(&area), kUdxClipFailed);
    UdxDestroyDevice(gdi);

    // The display device keeps no clips, maps nothing and answers its own capabilities.
    UdxFront* display = UdxCreateDevice(kUdxDisplay, &target.desc);
    ASSERT_NE(display, nullptr);
    UdxDevice* bottom = display->FindBottom();
    area.kind = kClipAreaRect;
    EXPECT_EQ(bottom->SetClippingRegion(&area), kUdxNotSupported);
    const WorldRect away{-900000, 900000, -800000, 800000};
    // With no mapping of its own the display device cannot rule a rectangle out, so even one far
    // off the surface counts as visible. For the same reason the point below comes back unchanged.
    EXPECT_EQ(bottom->IsRectVisible(&away), 1);
    POINT p = {12345, 678};
    bottom->WorldToDevice(1, &p, &p);
    EXPECT_EQ(p.x, 12345);
    EXPECT_EQ(bottom->GetCurveTextThreshold(), 3527);
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    TransfoRotate(&turned, 30000000);
    EXPECT_EQ(bottom->QueryCapability(kCapTextMatrix, &turned), 1);
    // The matrix was a pure rotation until now, which the display device accepts for text.
    // Doubling only x makes the scale uneven, and the same question is then answered with 0.
    TransfoScaleAbout(&turned, 2, 1, 0, 0);
    EXPECT_EQ(bottom->QueryCapability(kCapTextMatrix, &turned), 0);
    EXPECT_EQ(bottom->QueryCapability(kCapSolidPath, nullptr), 1);
    EXPECT_EQ(bottom->QueryCapability(kCapFill, nullptr), 0);
    UdxDestroyDevice(display);
}

namespace {

// Needs the running engine, so it can be called only between the fixture's start and end. A font
// that is not found is reported but does not stop the test.
int ArialIndex() {
    FontInfo info;
    int notFound = -1;
    EXPECT_EQ(FMFindFont("Arial", &info, &notFound), 1);
    return info.index;
}

// Records what the text helpers hand a device.
class TextRecorder : public UdxDriver {
  public:
    // Glyph paths are kept by their node types alone; the coordinates are dropped. The current
    // size is state that the text style call sets and each drawn character is stamped with, so the
    // two lists of characters and sizes stay the same length and can be read by the same index.
    std::vector<std::vector<PathNodeType>> paths;
    std::vector<uint16_t> drawn;
    std::vector<int> drawnSizes;
    int size = 0;
    int bars = 0;
    int PolyCurve(const UdxStyle*, int count, const WorldPoint*, const PathNodeType* types, const WorldRect*,
                  WorldRect*) override {
        paths.emplace_back(types, types + count);
        return kUdxOk;
    }
    int FillPolygonSolid(const WorldPoint*, int, const ColorRecord*) override {
        ++bars;
        return kUdxOk;
    }
    int SetTextStyle(const UdxStyle*, int, uint32_t, int newSize, int) override {
        size = newSize;
        return kUdxOk;
    }
    int DrawChars(int count, const uint16_t* characters, const WorldPoint*) override {
        for (int i = 0; i < count; ++i) {
            drawn.push_back(characters[i]);
            drawnSizes.push_back(size);
        }
        return kUdxOk;
    }
};

} // namespace

TEST_F(GdiDeviceTest, TextIsTinyAtTheThresholdAndDrawnAsBarsThere) {
    MemoryTarget target;
    UdxFront* device = UdxCreateDevice(kUdxGdi, &target.desc);
    ASSERT_NE(device, nullptr);
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    // The limit is 9 device pixels and includes the limit itself: 900 units are tiny, 1000 are
    // not. The matrix counts as well, so 500 units doubled make 10 pixels and are no longer tiny.
    UdxTextAttributes text{ArialIndex(), kFontStyleNormal, 9 * kUnit, 0, 0};
    EXPECT_EQ(TextIsTiny(device, &text, &identity, 9), 1);
    text.size = 10 * kUnit;
    EXPECT_EQ(TextIsTiny(device, &text, &identity, 9), 0);
    TransfoMatrix doubled = identity;
    TransfoScaleAbout(&doubled, 2, 2, 0, 0);
    text.size = 5 * kUnit;
    EXPECT_EQ(TextIsTiny(device, &text, &doubled, 9), 0);
    UdxDestroyDevice(device);

    // Bars: words further apart than the size are two bars, closer ones one; characters right
    // to left each get a bar; a fountain fill paints them black.
    TextRecorder recorder;
    text.size = 1000;
    // The font is realised with the screen's context although the drawing goes to the recorder,
    // which has none. The handle has to be released when the cases are done.
    text.handle = FMRealizeFont(target.context, text.font, text.style, text.size, &identity, 0, 0);
    ASSERT_NE(text.handle, 0);
    const uint16_t word[4] = {'a', 'b', 'c', 'd'};
    UdxFill fountain = Fountain(kFountainLinear, 10);
    UdxStyle style{&fountain, nullptr, nullptr, nullptr, nullptr};
    struct Case {
        std::vector<POINT> at;
        int bars;
    } cases[] = {{{{0, 0}, {500, 0}, {1000, 0}, {1500, 0}}, 1},
                 {{{0, 0}, {500, 0}, {5000, 0}, {5500, 0}}, 2},
                 {{{3000, 0}, {2000, 0}, {1000, 0}, {0, 0}}, 4},
                 {{{0, 0}, {500, 0}, {0, -2000}, {500, -2000}}, 2}};
    // The size is 1000. Steps of 500 join into one bar; the jump from 500 to 5000 is wider than
    // the size and starts a second; a change of baseline starts a new bar as well. The counter is
    // reset for each case because the recorder is shared.
    for (const Case& c : cases) {
        recorder.bars = 0;
        EXPECT_EQ(
            TextDrawGreekBars(&recorder, text.handle, &text, word, 4, c.at.data(), &identity, 0, &style), 1);
        EXPECT_EQ(recorder.bars, c.bars);
    }
    FMReleaseFont(text.handle);
}

TEST_F(GdiDeviceTest, TextAsCurvesGivesOneMarkedGlyphPathPerCharacter) {
    MemoryTarget target;
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxTextAttributes text{ArialIndex(), kFontStyleNormal, 4000, 0, 0};
    text.handle = FMRealizeFont(target.context, text.font, text.style, text.size, &identity, 0, 0);
    ASSERT_NE(text.handle, 0);
    TextRecorder recorder;
    const uint16_t chars[3] = {'H', ' ', 'o'};
    const POINT at[3] = {{0, 0}, {3000, 0}, {4000, 0}};
    UdxFill fill = Uniform(0, 0, 0);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(
        TextAsCurves(&recorder, text.handle, &text, chars, 3, at, &identity, 0, &style, nullptr, nullptr), 1);
    ASSERT_EQ(recorder.paths.size(), 2u); // the space has no points
    for (const auto& types : recorder.paths) {
        EXPECT_TRUE(types[0] & 0x02);
        // The glyph run that starts at the first node covers the whole path, so each path holds
        // exactly one glyph. An exclusive or a fill that works glyph by glyph can then treat a
        // path as a unit.
        EXPECT_EQ(NodeGlyphRun(types.data(), static_cast<int>(types.size())), static_cast<int>(types.size()));
    }
    FMReleaseFont(text.handle);

    // Small capitals: lower-case letters upper-cased at the reduced size, the rest (accented
    // letters too) at the full size.
    TextRecorder capitals;
    UdxTextAttributes small{text.font, kFontStyleNormal | (1u << 29), 1000, 0, 0};
    const uint16_t mixed[4] = {'A', 'b', 0xE9, '1'};
    const POINT places[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    // The recorder is told the full size beforehand, since characters drawn before any size change
    // are stamped with whatever is current. At the end the size must be back at 1000, so text that
    // follows is not drawn reduced.
    capitals.size = 1000;
    EXPECT_EQ(TextDrawCapitals(&capitals, &small, mixed, 4, places, &identity, 0, &style), 1);
    ASSERT_EQ(capitals.drawn.size(), 4u);
    // The characters arrive in two passes and not in text order: first 'A', the accented letter
    // and '1' at full size, then the capital made from 'b' at 800, which is 80 per cent of 1000.
    // That is why 'B' is found at index 3 although it was second in the text.
    EXPECT_EQ(capitals.drawn[3], 'B');
    EXPECT_EQ(capitals.drawnSizes[3], 800);
    EXPECT_EQ(capitals.drawn[1], 0xE9);
    EXPECT_EQ(capitals.drawnSizes[1], 1000);
    EXPECT_EQ(capitals.size, 1000);
}

TEST_F(GdiDeviceTest, OutlinedTextIsDrawnAsGlyphPathsAndAMaskedFountainStaysInsideTheGlyphs) {
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const uint16_t chars[3] = {'W', 'o', 'M'};
    const POINT at[3] = {W(20, 110), W(80, 110), W(120, 110)};
    const WorldRect box{W(20, 20).x, W(20, 20).y, W(180, 120).x, W(180, 120).y};
    // Goes through the public text group calls in the order the device needs: open the group with
    // style, matrix and box, set the font, draw, close. The device is made and destroyed for each
    // drawing, so nothing it remembers can pass from one surface to the next.
    auto draw = [&](MemoryTarget& target, const UdxFill* fill, const UdxOutline* outline) {
        UdxFront* device = UdxCreateDevice(kUdxGdi, &target.desc);
        UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
        UdxBeginTextGroup(device, &style, &identity, &box);
        UdxSetTextStyle(device, &style, ArialIndex(), kFontStyleNormal, 80 * kUnit, 0);
        UdxDrawChars(device, 3, chars, at);
        UdxEndTextGroup(device);
        UdxDestroyDevice(device);
    };
    // With an outline, or a fill under a style that has one, no GDI text is used: the glyphs are
    // paths. Plain filled text is GDI text.
    auto textCalls = [](const std::vector<standin::GdiCall>& calls) {
        // Looks for part of the name so that the extended and the plain text calls are both
        // counted.
        int n = 0;
        for (const auto& c : calls)
            n += c.name.find("TextOut") != std::string::npos;
        return n;
    };
    MemoryTarget outlined, filled, plain;
    UdxFill yellow = Uniform(255, 255, 0);
    UdxOutline pen = Pen(1, 0, 0, 0);
    auto calls = GdiJournalOf(outlined.context->dc, [&] { draw(outlined, nullptr, &pen); });
    EXPECT_EQ(textCalls(calls), 0);
    EXPECT_GT(CountCalls(calls, "Polyline"), 0);
    calls = GdiJournalOf(filled.context->dc, [&] { draw(filled, &yellow, &pen); });
    EXPECT_EQ(textCalls(calls), 0);
    EXPECT_GT(CountCalls(calls, "Polygon") + CountCalls(calls, "PolyPolygon"), 0);
    // The descriptor belongs to the caller and outlives the device. Drawing text as paths must be
    // a passing state, so the field has to read 0 again once the group is done.
    EXPECT_EQ(filled.desc.textAsPaths, 0);
    calls = GdiJournalOf(plain.context->dc, [&] { draw(plain, &yellow, nullptr); });
    EXPECT_GT(textCalls(calls), 0);

    // The glyphs in black on white give the mask.
    MemoryTarget mask;
    // Black text on white finds the glyph pixels through the same device, which allows the
    // comparison pixel by pixel. At least 200 of them must exist, or a failed font would make the
    // mask all outside and the test meaningless.
    UdxFill black = Uniform(0, 0, 0);
    draw(mask, &black, nullptr);
    int inside = 0;
    for (COLORREF c : mask.Pixels())
        inside += c != RGB(255, 255, 255);
    ASSERT_GT(inside, 200);
    MemoryTarget target;
    target.Stripes();
    const std::vector<COLORREF> was = target.Pixels();
    UdxFill fountain = Fountain(kFountainLinear, 20);
    draw(target, &fountain, nullptr);
    EXPECT_TRUE(SameOutside(target, was, mask));
    int changed = 0;
    const std::vector<COLORREF> now = target.Pixels();
    for (size_t i = 0; i < now.size(); ++i)
        changed += now[i] != was[i];
    EXPECT_GT(changed, inside / 2);
}

TEST_F(GdiDeviceTest, GlyphRunsWithABrushKeepTheContextState) {
    MemoryTarget target;
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const FontHandle font =
        FMRealizeFont(target.context, ArialIndex(), kFontStyleNormal, 60 * kUnit, &identity, 0, 0);
    ASSERT_NE(font, 0);
    const uint16_t chars[2] = {'H', 'I'};
    const POINT at[2] = {W(20, 100), W(80, 100)};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    // A run of no characters succeeds and paints nothing. The surface is compared with a fresh
    // one, which is entirely white.
    EXPECT_EQ(GdiDrawTextRunsSaved(target.context, font, 0, chars, 0, at, &identity, nullptr, 0, 0, brush),
              1);
    EXPECT_EQ(target.Pixels(), MemoryTarget().Pixels());
    const HGDIOBJ before = GetCurrentObject(target.context->dc, OBJ_BRUSH);
    EXPECT_EQ(GdiDrawTextRunsSaved(target.context, font, 0, chars, 2, at, &identity, nullptr, 0, 0, brush),
              1);
    // The caller's brush may be selected only during the call. If it stayed selected, deleting it
    // below would fail, because GDI does not delete an object that is selected into a device
    // context.
    EXPECT_EQ(GetCurrentObject(target.context->dc, OBJ_BRUSH), before);
    int blue = 0;
    for (COLORREF c : target.Pixels())
        blue += c == RGB(0, 0, 200);
    EXPECT_GT(blue, 100);
    DeleteObject(brush);
    FMReleaseFont(font);
}

TEST_F(GdiDeviceTest, DashPhasesAndZeroLengthArrows) {
    // One dash entry: dashes follow each other with nothing between; the phase restarts at each
    // subpath, so two subpaths of the same length are cut at the same places.
    UdxOutline pen = Pen(0);
    pen.width = 10000;
    pen.flags = kOutlineDashed;
    pen.dashCount = 1;
    pen.dashes[0] = 3;
    Path two;
    two.Move({0, 0}).Line({100000, 0}).Move({0, 50000}).Line({100000, 50000});
    g_sunk.clear();
    GdiRenderOutline(nullptr, two.types.data(), two.points.data(), two.Count(), &pen, 1, 450, Sink, nullptr);
    ASSERT_EQ(g_sunk.size(), 8u); // 30000, 30000, 30000 and the rest, twice
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(MaxX(g_sunk[i]), MaxX(g_sunk[i + 4])) << i;
    EXPECT_EQ(MaxX(g_sunk[0]), 30000);
    EXPECT_EQ(MaxX(g_sunk[3]), 100000);

    // A zero-length line draws its arrowheads along the x axis.
    MemHandle arrow = ArrowBlock(2 * 127000);
    // A line without length has no direction to turn the head by, so the x axis is used. The head
    // comes out 20000 long, the same length by which the long line was shortened earlier, and
    // lower than it is long, which shows that it lies along x.
    UdxOutline arrows = Pen(0);
    arrows.width = 10000;
    arrows.endArrow = arrow;
    Path dot;
    dot.Move({50000, 50000}).Line({50000, 50000});
    g_sunk.clear();
    GdiRenderOutline(nullptr, dot.types.data(), dot.points.data(), dot.Count(), &arrows, 1, 450, Sink,
                     nullptr);
    ASSERT_FALSE(g_sunk.empty());
    const std::vector<POINT>& head = g_sunk.back();
    LONG minY = INT32_MAX, maxY = INT32_MIN, minX = INT32_MAX;
    for (POINT p : head)
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y), minX = std::min(minX, p.x);
    EXPECT_EQ(MaxX(head) - minX, 20000); // along x, as long as its setback
    EXPECT_LT(maxY - minY, MaxX(head) - minX);
    MemFree(arrow);
}

TEST_F(GdiDeviceTest, PolygonsOutsideAPrinterClipBoxAreDrawnOnlyUnderTheVisibleRectangleFlag) {
    CgiContext* printer = PrinterContext();
    ASSERT_NE(printer, nullptr);
    MemoryTarget screen;
    UdxGdiDesc desc = screen.desc;
    desc.context = printer;
    const POINT outside[4] = {{-90000, -90000}, {-80000, -90000}, {-80000, -80000}, {-90000, -90000}};
    // With a null list of counts the four points are taken as one polygon. It lies wholly at
    // negative coordinates, outside the printer's page, so flag 0 must produce no call and flag 1
    // exactly one.
    for (int flag : {0, 1}) {
        desc.visibleRectFlag = flag;
        auto calls = GdiJournalOf(printer->dc, [&] { GdiFillPolygons(&desc, outside, nullptr, 1, 4); });
        EXPECT_EQ(CountCalls(calls, "Polygon"), flag) << flag;
    }
    FreePrinterContext(printer);
}

// Takes the rule for tiny text through the whole device. The size is 9 pixels and the letters
// stand 3 pixels apart, closer than the size, so they share a single bar. The probe at (24, 46)
// lies above the baseline at row 50, where the bar takes the colour of the fill.
TEST_F(GdiDeviceTest, TinyTextOnTheDeviceIsDrawnAsBars) {
    MemoryTarget target;
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxFront* device = UdxCreateDevice(kUdxGdi, &target.desc);
    ASSERT_NE(device, nullptr);
    UdxFill fill = Uniform(0, 0, 180);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box{W(10, 10).x, W(10, 10).y, W(100, 60).x, W(100, 60).y};
    const uint16_t chars[4] = {'t', 'i', 'n', 'y'};
    const POINT at[4] = {W(20, 50), W(23, 50), W(26, 50), W(29, 50)};
    auto calls = GdiJournalOf(target.context->dc, [&] {
        UdxBeginTextGroup(device, &style, &identity, &box);
        UdxSetTextStyle(device, &style, ArialIndex(), kFontStyleNormal, 9 * kUnit, 0);
        UdxDrawChars(device, 4, chars, at);
        UdxEndTextGroup(device);
    });
    int text = 0;
    for (const auto& c : calls)
        text += c.name.find("TextOut") != std::string::npos;
    EXPECT_EQ(text, 0);
    EXPECT_EQ(CountCalls(calls, "Polygon"), 1);
    EXPECT_EQ(target.At(24, 46), RGB(0, 0, 180));
    UdxDestroyDevice(device);
}

TEST_F(GdiDeviceTest, TheDisplayDeviceDrawsImagesUnderAxisAlignedPlacementsOnly) {
    // The image has 4 x 4 pixels and is drawn into 40 x 40 screen pixels, so each of its pixels
    // covers a block of 10. The colour bytes are stored as blue, green, red.
    RasterImage* pixels = RasterImageCreate(RIMG_RGB24, 4, 4, 0, 0);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = RasterImagePixelAddress(pixels, x, y);
            // Row 0 is the bottom: the top half blue, the bottom half red on the left, green on the right.
            p[0] = y >= 2 ? 200 : 0, p[1] = y < 2 && x >= 2 ? 200 : 0, p[2] = y < 2 && x < 2 ? 200 : 0;
        }
    NamedImage* image = NamedImageFromRasterImage(pixels);
    ASSERT_NE(image, nullptr);
    MemoryTarget target;
    UdxFront* display = UdxCreateDevice(kUdxDisplay, &target.desc);
    ASSERT_NE(display, nullptr);
    UdxDevice* driver = display->FindBottom();
    const WorldRect rect{W(20, 20).x, W(20, 20).y, W(60, 60).x, W(60, 60).y};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    TransfoMatrix turned = identity;
    TransfoRotate(&turned, 30000000);
    // A rotated placement answers success but paints nothing, so a caller cannot tell from the
    // result that the image is absent. A missing image is different and is reported as a wrong
    // state. Both are tried first, while the surface is still white.
    EXPECT_EQ(driver->DrawImage(nullptr, image, 0, &rect, &turned, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(target.At(30, 50), RGB(255, 255, 255));
    EXPECT_EQ(driver->DrawImage(nullptr, nullptr, 0, &rect, &identity, &rect, 0, 0), kUdxWrongState);
    EXPECT_EQ(driver->DrawImage(nullptr, image, 0, &rect, &identity, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(target.At(30, 50), RGB(200, 0, 0));
    EXPECT_EQ(target.At(50, 50), RGB(0, 200, 0));
    EXPECT_EQ(target.At(30, 30), RGB(0, 0, 200));
    EXPECT_EQ(target.At(10, 40), RGB(255, 255, 255));
    UdxDestroyDevice(display);
    // The named image was made from the raster and is released before it; the raster is freed
    // separately by the test.
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

// The display device (metafile and clipboard output) blits what it draws as a DIB of the
// image's type: a one-bit image keeps its black and its white.
TEST_F(GdiDeviceTest, TheDisplayDeviceDrawsOneBitImagesInBlackAndWhite) {
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 8, 8, 0, 0);
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 8; ++y)
        RasterImagePixelAddress(bits, 0, y)[0] = 0xF0; // the left half set: white
    NamedImage* image = NamedImageFromRasterImage(bits);
    ASSERT_NE(image, nullptr);
    MemoryTarget target;
    // Pure white is not one of the stripe colours. The white half must therefore have been painted
    // by the image and cannot be background that shows through.
    target.Stripes();
    UdxFront* display = UdxCreateDevice(kUdxDisplay, &target.desc);
    ASSERT_NE(display, nullptr);
    const WorldRect rect{W(20, 20).x, W(20, 20).y, W(60, 60).x, W(60, 60).y};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    EXPECT_EQ(display->FindBottom()->DrawImage(nullptr, image, 3, &rect, &identity, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(target.At(30, 40), RGB(255, 255, 255));
    EXPECT_EQ(target.At(50, 40), RGB(0, 0, 0));
    UdxDestroyDevice(display);
    NamedImageRelease(image);
    RasterImageFree(bits);
}

namespace {

// Serves twice: it stores the index of the last pattern drawn, and its address is the user data
// that the callback expects to get back.
int g_patternIndex = 0;
// The target has to be a device front, as it is cast and drawn on through the public calls. The
// result is 7 only when the user data arrives unchanged, so the value that the nested call returns
// proves both that this callback ran and that its pointer was passed along.
int DrawPatternBox(UdxDevice* target, int index, void* userData) {
    g_patternIndex = index;
    auto* front = static_cast<UdxFront*>(target);
    UdxFill fill = Uniform(0, 90, 0);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Path box = Box(5, 5, 15, 15);
    UdxPolyCurve(front, &style, box.Count(), box.points.data(), box.types.data(), nullptr, nullptr);
    return userData == &g_patternIndex ? 7 : 1;
}

} // namespace

TEST_F(GdiDeviceTest, SnappedVectorsCallbacksAndNestedPatterns) {
    MemoryTarget target, tile;
    target.desc.callbacks.pattern = DrawPatternBox;
    target.desc.callbacks.userData = &g_patternIndex;
    UdxFront* device = UdxCreateDevice(kUdxGdi, &target.desc);
    ASSERT_NE(device, nullptr);
    UdxDevice* driver = device->FindBottom();
    // The descriptor now carries the device's own set; the caller's is kept and handed out.
    EXPECT_EQ(target.desc.callbacks.pattern, UdxDefaultPatternCallback);
    UdxCallbackSet old{};
    // A null new set only reads. The caller's callback is handed out and stays in force, as the
    // nested pattern below still reaches it.
    EXPECT_EQ(driver->ExchangeCallbacks(nullptr, &old), 1);
    EXPECT_EQ(old.pattern, DrawPatternBox);

    // A pattern played nested draws through a type-1 device over the given context.
    EXPECT_EQ(driver->PlayPatternNested(tile.context, 12), 7);
    EXPECT_EQ(g_patternIndex, 12);
    EXPECT_EQ(tile.At(10, 10), RGB(0, 90, 0));
    EXPECT_EQ(target.At(10, 10), RGB(255, 255, 255));

    // A vector shorter than a pixel still moves one pixel, and both ends land on pixels.
    POINT origin = {1234, 5678}, end = {1244, 5698};
    EXPECT_EQ(driver->SnapVectorToDevice(&origin, &end), 1);
    // A point that lies on a pixel is unchanged by the way to device coordinates and back, which
    // is how the snapped origin is checked. The vector was 10 by 20 units, a fraction of a pixel
    // in both directions, and must come out as 100 by 100.
    POINT check = origin;
    CgiWorldToDevice(target.context, &check, &check, 1);
    CgiDeviceToWorld(target.context, &check, &check, 1);
    EXPECT_EQ(origin.x, check.x);
    EXPECT_EQ(origin.y, check.y);
    EXPECT_EQ(end.x - origin.x, kUnit);
    EXPECT_EQ(end.y - origin.y, kUnit);
    UdxDestroyDevice(device);
}

TEST_F(GdiDeviceTest, LongOutlinesGoOutInBatchesAndDamagedArrowheadsAreSkipped) {
    // 9000 points in one subpath: thin solid, thin dashed with one long dash, thick.
    Path zigzag;
    zigzag.Move(W(1, 80));
    for (int i = 1; i < 9000; ++i)
        zigzag.Line({W(1, 0).x + i * 2, W(0, i % 2 ? 70 : 90).y});
    for (int style = 0; style < 3; ++style) {
        MemoryTarget target;
        UdxOutline pen = Pen(style == 2 ? 3 : 1, 200, 0, 0);
        if (style == 1) {
            pen.flags = kOutlineDashed;
            pen.dashCount = 2;
            // The dash is 30000 pen widths, 3,000,000 units, and the gap 100. The line goes up and
            // down by 2000 units a segment and is 17,997,000 units long, so the sixth dash starts
            // at 15,000,500 and runs to the end. Each dash covers about 1500 segments and fits
            // into one polyline.
            pen.dashes[0] = 30000;
            pen.dashes[1] = 1;
        }
        auto calls = GdiJournalOf(target.context->dc, [&] {
            GdiRenderOutline(target.context, zigzag.types.data(), zigzag.points.data(), zigzag.Count(), &pen,
                             1, 450, nullptr, &target.desc);
        });
        // At most 4000 points a polyline: three batches of the solid line, six dashes of the dashed.
        if (style == 0) {
            EXPECT_EQ(CountCalls(calls, "Polyline"), 3);
        } else if (style == 1) {
            EXPECT_EQ(CountCalls(calls, "Polyline"), 6);
        }
        // The path ends at x = 18098, in pixel column 180. Colour there shows that the last batch
        // was drawn and not only the first ones.
        EXPECT_EQ(target.At(180, 80), RGB(200, 0, 0)) << style;
    }
    // An arrowhead block too short for its own node count is left out.
    MemHandle broken = 0;
    void* address = nullptr;
    ASSERT_TRUE(MemAllocLock(&broken, &address, 16));
    const int32_t size = 127000;
    // The header takes the first 8 bytes: the size, then the node count, then the offset of the
    // data. With data from byte 12 on, 4 of the 16 bytes are left, far too few for 200 nodes. The
    // count must be checked against the size of the block before any node is read.
    const uint16_t count = 200, offset = 12;
    std::memcpy(address, &size, 4);
    std::memcpy(static_cast<uint8_t*>(address) + 4, &count, 2);
    std::memcpy(static_cast<uint8_t*>(address) + 6, &offset, 2);
    MemUnlock(broken);
    UdxOutline pen = Pen(0);
    pen.width = 10000;
    pen.endArrow = broken;
    Path line;
    line.Move({0, 0}).Line({100000, 0});
    g_sunk.clear();
    GdiRenderOutline(nullptr, line.types.data(), line.points.data(), line.Count(), &pen, 1, 450, Sink,
                     nullptr);
    // Only the line itself reaches the sink. The damaged head is dropped without giving up the
    // outline it belongs to.
    EXPECT_EQ(g_sunk.size(), 1u);
    MemFree(broken);
}

// A mapping that mirrors x shows text mirrored like every other shape, whether the glyphs would
// go as GDI text or as paths: the mirror image of the glyph paths drawn unmirrored.
TEST_F(GdiDeviceTest, TextUnderAMirroringMappingIsTheMirrorImageOfTheText) {
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const uint16_t chars[3] = {'F', 'L', 'R'};
    const POINT at[3] = {W(20, 110), W(80, 110), W(130, 110)};
    const WorldRect box{W(20, 20).x, W(20, 20).y, W(180, 120).x, W(180, 120).y};
    UdxFill black = Uniform(0, 0, 0);
    auto draw = [&](MemoryTarget* target, int paths) {
        target->desc.noCulling = paths; // glyphs as paths
        UdxFront* device = UdxCreateDevice(kUdxGdi, &target->desc);
        ASSERT_NE(device, nullptr);
        UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
        UdxBeginTextGroup(device, &style, &identity, &box);
        UdxSetTextStyle(device, &style, ArialIndex(), kFontStyleNormal, 60 * kUnit, 0);
        UdxDrawChars(device, 3, chars, at);
        UdxEndTextGroup(device);
        UdxDestroyDevice(device);
    };
    MemoryTarget straight;
    draw(&straight, 1);
    for (const int paths : {0, 1}) {
        MemoryTarget mirrored;
        // The negative x extent mirrors, and the origin at the lower right corner brings the
        // picture back onto the surface: world x = 2000 goes to 200 - 20 = 180. The y extent is
        // negative as well because world y points up.
        CgiSetViewportExt(mirrored.context, -1, -1, nullptr);
        CgiSetViewportOrg(mirrored.context, kW, kH, nullptr);
        draw(&mirrored, paths);
        int ink = 0, differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool a = straight.At(x, y) != RGB(255, 255, 255);
                // Column x of the straight picture corresponds to column kW - 1 - x of the
                // mirrored one. Up to a tenth of the ink may differ, since glyphs drawn as GDI
                // text and as paths, and edges rounded from the other side, do not match in each
                // pixel.
                const bool b = mirrored.At(kW - 1 - x, y) != RGB(255, 255, 255);
                ink += a;
                differing += a != b;
            }
        EXPECT_GT(ink, 300);
        EXPECT_LT(differing, ink / 10) << paths;
    }
}

// A pen is thick when its reach meets the threshold (passes it, for thresholds of one unit or
// less). Turned nibs whose reach lands on a whole number (3-4-5 turns), and thresholds at, just
// under and just over the reach, must answer as the root of the nib's length does.
TEST(OutlineThickness, AnswersAsTheRootAtAndAroundTheThreshold) {
    struct Turn {
        double cosine, sine;
    };
    // The turns from whole-number triangles give exact lengths: a width of 5 under (0.8, 0.6)
    // becomes (4, 3), with a length of exactly 5. There a threshold equal to the reach is met
    // precisely, the case in which a rounding error would tip the answer.
    const Turn turns[] = {{1, 0}, {0.8, 0.6}, {0.6, -0.8}, {-0.28, 0.96}, {std::sqrt(0.5), std::sqrt(0.5)}};
    const int aspects[] = {100, 50, 173, 1000};
    // The seed is fixed, so a failure comes back on the next run with the same widths.
    std::mt19937 random(11);
    int thick = 0, thin = 0;
    for (int round = 0; round < 3000; ++round) {
        // Choosing a scale first gives small pens their share. Drawn evenly up to 8000000, steps
        // of 0 to 3 would hardly occur, although those are the ones near the thresholds 0 and 1.
        const int scale = std::uniform_int_distribution<int>(0, 3)(random);
        const int step = std::uniform_int_distribution<int>(0, scale == 0   ? 3
                                                               : scale == 1 ? 300
                                                                            : 8000000)(random);
        UdxOutline pen = SolidPen(5 * step, 0, 0, 0);
        pen.aspect = static_cast<int16_t>(aspects[round % 4]);
        Turn turn = turns[round % 5];
        // Every seventh round takes a random angle in place of the listed turn, so lengths that
        // are not whole numbers are tried as well.
        if (round % 7 == 6) {
            const double angle = std::uniform_real_distribution<double>(0, 6.283)(random);
            turn = {std::cos(angle), std::sin(angle)};
        }
        pen.flags |= kOutlineFollowsMatrix;
        pen.matrix = {turn.cosine, -turn.sine, 0, turn.sine, turn.cosine, 0};
        // The nib is described by two vectors, width times aspect along x and the width along y.
        // The product is taken in double because 40,000,000 * 1000 does not fit 32 bits, and it is
        // cut off, not rounded, after the division by 100.
        POINT p[3] = {{0, 0},
                      {static_cast<LONG>(std::clamp(std::trunc(double(pen.width) * pen.aspect / 100),
                                                    -2147483648.0, 2147483647.0)),
                       0},
                      {0, pen.width}};
        // The points are turned as integers, so the reach below is measured on rounded
        // coordinates. Calculating it from the exact width would give a slightly different number
        // and wrong expectations right at the threshold.
        TransfoApply(p, &pen.matrix, 3);
        const double reach =
            std::max(std::hypot(double(p[1].x), double(p[1].y)), std::hypot(double(p[2].x), double(p[2].y)));
        const double whole = std::floor(reach);
        for (double threshold : {0.0, 1.0, 2.0, whole - 1, whole, whole + 1}) {
            // A pen of width 0 has a reach of 0, so one below it would be -1. Negative values are
            // skipped because they would not be plain thresholds: -1 is what the counting-driver
            // test passes to use the driver's own limit.
            if (threshold < 0 || threshold > 2147483647.0) continue;
            const int expected = (threshold > 1 ? reach >= threshold : reach > threshold) ? 1 : 0;
            ASSERT_EQ(UdxOutlineIsThick(nullptr, static_cast<int>(threshold), &pen), expected)
                << "width " << pen.width << " aspect " << pen.aspect << " turn " << turn.cosine << ","
                << turn.sine << " threshold " << threshold << " reach " << reach;
            (expected ? thick : thin) += 1;
        }
    }
    // Both answers must have come up often. Otherwise a function that returned the same value each
    // time could pass most of the rounds unnoticed.
    EXPECT_GT(thick, 1000);
    EXPECT_GT(thin, 1000);
}
