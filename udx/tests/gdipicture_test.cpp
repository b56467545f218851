// A test picture of every primitive, fill kind and outline style drawn through the GDI device
// into a window of the virtual screen at 8, 16 and 24 bits and compared with reference PNGs;
// and the plain shapes judged against cairo drawing them aliased.
#include "udx_test.h"

#include "config.h"
#include "loadstr.h"
#include "udxgdi.h"
#include "walctl.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef UDX_TEST_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kW = 240, kH = 180;
constexpr int kUnit = 100;

// Takes picture pixels with y running down and gives world units with y running up: W(10, 20) is
// {1000, 16000}, since (180 - 20) * 100 = 16000. CairoPath undoes exactly this mapping.
POINT W(double px, double py) {
    return {static_cast<LONG>(std::lround(px * kUnit)), static_cast<LONG>(std::lround((kH - py) * kUnit))};
}

struct Shape {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    // The start node carries the close flag too, so whether the path will be closed must be known
    // here; the cairo stroke tests this flag on types[0] to decide on cairo_close_path.
    void Move(double x, double y, bool closed) {
        points.push_back(W(x, y));
        types.push_back(closed ? kNodeClose : 0);
    }
    void Line(double x, double y) {
        points.push_back(W(x, y));
        types.push_back(kNodeLine);
    }
    void Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        points.insert(points.end(), {W(x1, y1), W(x2, y2), W(x3, y3)});
        types.insert(types.end(), {kNodeControl, kNodeControl, kNodeCurve});
    }
    void Close() { types.back() |= kNodeClose; }
    WorldRect Bounds() const {
        WorldRect box;
        GeoBoundingBox(points.data(), static_cast<int>(points.size()), &box);
        return box;
    }
};

// Goes back to the first corner with a Line of its own before closing, so three corners make four
// nodes. The list must not be empty, because its first element is read again at the end.
Shape Polygon(std::initializer_list<std::pair<double, double>> corners) {
    Shape s;
    bool first = true;
    for (auto [x, y] : corners) {
        if (first)
            s.Move(x, y, true);
        else
            s.Line(x, y);
        first = false;
    }
    s.Line(corners.begin()->first, corners.begin()->second);
    s.Close();
    return s;
}

// Four cubic quarter arcs starting and ending at the rightmost point, 13 nodes in all. k is the
// usual control distance for a quarter circle of radius 1, scaled by each radius: with ry = 25 the
// first control point lies about 13.8 pixels from the start.
Shape Ellipse(double cx, double cy, double rx, double ry) {
    const double k = 0.5522847498;
    Shape s;
    s.Move(cx + rx, cy, true);
    s.Curve(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    s.Curve(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    s.Curve(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    s.Curve(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    s.Close();
    return s;
}

UdxFill Fountain(int type, int steps, int angle) {
    return FountainFill(type, steps, angle, RGB(250, 200, 0), RGB(20, 0, 160));
}

UdxOutline Pen(double widthPixels, int r, int g, int b) {
    return SolidPen(static_cast<int32_t>(widthPixels * kUnit), r, g, b);
}

void Draw(UdxFront* device, const Shape& s, const UdxFill* fill, const UdxOutline* outline) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    const WorldRect box = s.Bounds();
    UdxPolyCurve(device, &style, static_cast<int>(s.points.size()), s.points.data(), s.types.data(), &box,
                 nullptr);
}

// The plain shapes: uniform fills, thick and thin outlines, joins and caps.
void DrawPlainShapes(UdxFront* device) {
    // The cairo test repeats these coordinates, colours and widths by hand, so a change here needs
    // the same change there, as well as new reference pictures.
    UdxFill red = UniformFill(220, 30, 30), green = UniformFill(20, 160, 60);
    UdxOutline thick = Pen(5, 0, 0, 0), thin = Pen(1, 0, 0, 200);
    Draw(device, Polygon({{10, 10}, {70, 20}, {40, 70}}), &red, nullptr);
    Draw(device, Ellipse(120, 40, 35, 25), &green, &thin);
    UdxOutline miter = thick;
    miter.join = 0;
    Draw(device, Polygon({{170, 15}, {225, 15}, {225, 65}, {170, 65}}), nullptr, &miter);
}

void DrawTestPicture(UdxFront* device) {
    DrawPlainShapes(device);
    // Fountains of the four kinds.
    const int kinds[4] = {kFountainLinear, kFountainRadial, kFountainConical, kFountainSquare};
    for (int i = 0; i < 4; ++i) {
        UdxFill fill = Fountain(kinds[i], 12, 30000000);
        const double x = 10 + i * 57;
        Draw(device,
             i % 2 ? Ellipse(x + 24, 105, 24, 22) : Polygon({{x, 83}, {x + 50, 83}, {x + 50, 127}, {x, 127}}),
             &fill, nullptr);
    }
    // Outline styles: dashes with round caps, bevel and round joins, a flat nib, arrowheads.
    MemHandle arrow = ArrowBlock(127000 / 4, 127000 / 8);
    UdxOutline dashed = Pen(3, 120, 0, 120);
    dashed.flags = kOutlineDashed;
    dashed.cap = 1;
    dashed.dashCount = 2;
    dashed.dashes[0] = 3;
    dashed.dashes[1] = 2;
    Shape zigzag;
    // Passing false leaves the close flag off, and Close is not called, so this path stays open
    // and its two ends take the cap.
    zigzag.Move(10, 140, false);
    zigzag.Line(40, 170);
    zigzag.Line(70, 140);
    zigzag.Line(100, 170);
    Draw(device, zigzag, nullptr, &dashed);
    UdxOutline bevel = Pen(6, 0, 90, 90);
    bevel.join = 2;
    bevel.cap = 2;
    Shape corner;
    corner.Move(115, 140, false);
    corner.Line(140, 170);
    corner.Line(160, 140);
    Draw(device, corner, nullptr, &bevel);
    UdxOutline nib = Pen(6, 150, 80, 0);
    nib.aspect = 30;
    nib.nibAngle = 45000000;
    nib.join = 1;
    // The outline holds only the handle, so the block has to live until the curve is drawn and is
    // freed after that.
    nib.endArrow = arrow;
    Shape curve;
    curve.Move(170, 145, false);
    curve.Curve(190, 180, 210, 120, 230, 165);
    Draw(device, curve, nullptr, &nib);
    MemFree(arrow);
}

class PictureTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(UdxInit(), 1);
    }
};

} // namespace

TEST_F(PictureTest, TheTestPictureMatchesItsReferenceAtEveryDepth) {
    // Every depth gets a window and device of its own. The device goes before the context it draws
    // through is released, and the window stays open until its pixels have been read back from the
    // screen.
    for (int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        HWND window = nullptr;
        CgiContext* context = OpenScreenWindow(bits, 20, 10, kW, kH, kUnit, &window);
        ASSERT_NE(context, nullptr);
        UdxGdiDesc desc = ScreenDescriptor(context);
        UdxFront* device = UdxCreateDevice(kUdxGdi, &desc);
        ASSERT_NE(device, nullptr);
        DrawTestPicture(device);
        UdxDestroyDevice(device);
        CgiReleaseWindowContext(window, context);
        ExpectGoldenPng(std::string(UDX_TEST_SOURCE_DIR) + "/golden/picture_" + std::to_string(bits) +
                            "bit.png",
                        ScreenRgb(20, 10, kW, kH), kW, kH);
        DestroyWindow(window);
    }
}

#ifdef UDX_TEST_CAIRO
namespace {

// The largest distance from a pixel where the two pictures differ to the nearest pixel of the
// other picture that has its colour.
int WorstEdgeDifference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
    // Returns 0 for identical pictures. The measure is one-sided, as only the pixels of `ours` are
    // looked up in `theirs`, so the caller runs it both ways round.
    int worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = ours[y * kW + x];
            if (c == theirs[y * kW + x]) continue;
            int d = 1;
            // The square around the pixel grows by one each round and is clipped to the picture,
            // so the first hit gives the least distance. With no hit up to 7 the loop ends with d
            // at 8, which stands for anything farther.
            for (; d < 8; ++d) {
                bool found = false;
                for (int v = std::max(0, y - d); v <= std::min(kH - 1, y + d) && !found; ++v)
                    for (int u = std::max(0, x - d); u <= std::min(kW - 1, x + d) && !found; ++u)
                        found = theirs[v * kW + u] == c;
                if (found) break;
            }
            worst = std::max(worst, d);
        }
    return worst;
}

// Turns world units back into y-down pixels for cairo: a world y of 16000 becomes 180 - 160 = 20.
// Control nodes match none of the branches and add nothing themselves; the curve node that follows
// reads them from the two indexes before its own.
void CairoPath(cairo_t* cr, const Shape& s) {
    for (size_t i = 0; i < s.points.size(); ++i) {
        const double x = s.points[i].x / double(kUnit), y = kH - s.points[i].y / double(kUnit);
        const PathNodeType t = s.types[i];
        if (NodeIsStart(t)) {
            cairo_move_to(cr, x, y);
        } else if (t >= kNodeCurve && t < kNodeControl) {
            auto at = [&](size_t k) {
                return std::pair<double, double>{s.points[k].x / double(kUnit),
                                                 kH - s.points[k].y / double(kUnit)};
            };
            auto [x1, y1] = at(i - 2);
            auto [x2, y2] = at(i - 1);
            cairo_curve_to(cr, x1, y1, x2, y2, x, y);
        } else if (t < kNodeCurve) {
            cairo_line_to(cr, x, y);
        }
    }
}

} // namespace

TEST_F(PictureTest, PlainShapesDifferFromCairoByAtMostOnePixelAlongEdges) {
    // Ours on a 32-bit memory DC.
    CgiContext* context = CgiCreateCompatibleContext(nullptr);
    // The negative height makes the DIB top-down, so row 0 is the top row as in cairo's surface.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(context->dc, bitmap);
    PatBlt(context->dc, 0, 0, kW, kH, WHITENESS);
    MapWorldUp(context, kUnit, kH);
    UdxGdiDesc desc = ScreenDescriptor(context);
    UdxFront* device = UdxCreateDevice(kUdxGdi, &desc);
    ASSERT_NE(device, nullptr);
    DrawPlainShapes(device);
    UdxDestroyDevice(device);
    std::vector<uint32_t> ours(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ours[y * kW + x] = GetPixel(context->dc, x, y) & 0xFFFFFF;

    // Cairo, aliased, the same shapes.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(surface);
    // Without antialiasing a pixel has either the shape's full colour or what was there before.
    // Blended edge pixels would match no colour in our picture and spoil the exact comparison.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // cairo_fill and cairo_stroke empty the current path, so each helper builds the path afresh;
    // that is why the ellipse is traced once for its fill and again for its outline.
    auto fill = [&](const Shape& s, int r, int g, int b) {
        CairoPath(cr, s);
        cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    };
    auto stroke = [&](const Shape& s, double width, int r, int g, int b, cairo_line_join_t join) {
        CairoPath(cr, s);
        if (s.types[0] & kNodeClose) cairo_close_path(cr);
        cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, join);
        cairo_set_miter_limit(cr, 100);
        cairo_stroke(cr);
    };
    fill(Polygon({{10, 10}, {70, 20}, {40, 70}}), 220, 30, 30);
    Shape ellipse = Ellipse(120, 40, 35, 25);
    fill(ellipse, 20, 160, 60);
    stroke(ellipse, 1, 0, 0, 200, CAIRO_LINE_JOIN_MITER);
    stroke(Polygon({{170, 15}, {225, 15}, {225, 65}, {170, 65}}), 5, 0, 0, 0, CAIRO_LINE_JOIN_MITER);
    cairo_surface_flush(surface);
    std::vector<uint32_t> theirs(kW * kH);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Rows are stride bytes apart, which may be more than 4 * kW. Red and blue change
            // places and the unused top byte is masked off: 0xDC1E1E, the triangle's red, becomes
            // 0x1E1EDC.
            uint32_t v;
            std::memcpy(&v, data + y * stride + 4 * x, 4);
            // cairo's xRGB against a COLORREF's xBGR
            theirs[y * kW + x] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // One direction is not enough: if a thin line were missing from one picture, that picture's
    // white pixels would find white close by, and only the pixels of the other would find no
    // match.
    const int worst = std::max(WorstEdgeDifference(ours, theirs), WorstEdgeDifference(theirs, ours));
    RecordProperty("worst_edge_difference", worst);
    std::printf("worst edge difference against cairo: %d pixel(s)\n", worst);
    EXPECT_LE(worst, 1);
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    SelectObject(context->dc, old);
    DeleteObject(bitmap);
    CgiDeleteContext(context);
}
#endif
