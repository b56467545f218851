/*
 * Checks the conversion of native TrueType outlines into point and type arrays. NativeWriter
 * builds a buffer contour by contour, Convert passes it to FMConvertNativeOutline and copies the
 * result into an Outline, and the tests compare coordinates and type bits. Damaged input is made
 * by altering finished buffers. Further tests measure the smooth-turn limit directly and read real
 * glyphs through a device context.
 */
#include "fontmgr-private.h"

#include "win32/win32.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Writes a native outline buffer the way GDI lays it out.
struct NativeWriter {
    std::vector<uint8_t> bytes;
    // Offset of the open contour's header, whose length field can only be filled in once the
    // contour's size is known.
    size_t contourAt = 0;
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Writes 16.16 fixed point, low byte first, so the fraction precedes the integer part.
    // Flooring gives -0.25 as 0xFFFFC000: integer part -1, fraction 0xC000.
    void Fixed(double v) {
        int32_t f = int32_t(std::floor(v * 65536.0));
        U32(uint32_t(f));
    }
    void Contour(double x, double y) {
        EndContour();
        contourAt = bytes.size();
        U32(0);
        U32(TT_POLYGON_TYPE);
        Fixed(x);
        Fixed(y);
    }
    void Curve(uint16_t type, std::vector<std::pair<double, double>> pts) {
        U16(type);
        U16(uint16_t(pts.size()));
        for (auto& p : pts) {
            Fixed(p.first);
            Fixed(p.second);
        }
    }
    // Patches the byte count into the header: 16 for the header, 4 for each curve record and 8 for
    // each point, so one line to one point gives 28. With no bytes since contourAt there is
    // nothing to patch; a repeated Done just writes the same count.
    void EndContour() {
        if (bytes.size() == contourAt) return;
        uint32_t cb = uint32_t(bytes.size() - contourAt);
        for (int k = 0; k < 4; k++)
            bytes[contourAt + k] = uint8_t(cb >> (8 * k));
    }
    std::vector<uint8_t>& Done() {
        EndContour();
        return bytes;
    }
};

struct Outline {
    std::vector<POINT> points;
    std::vector<uint8_t> types;
};

// The converter hands over malloc'ed arrays, freed here after copying. On failure `out` keeps its
// former content.
bool Convert(std::vector<uint8_t>& buffer, Outline* out) {
    POINT* p = nullptr;
    uint8_t* t = nullptr;
    int n = -1;
    int ok = FMConvertNativeOutline(buffer.data(), DWORD(buffer.size()), &p, &t, &n);
    if (ok) {
        out->points.assign(p, p + n);
        out->types.assign(t, t + n);
    }
    std::free(p);
    std::free(t);
    return ok != 0;
}

} // namespace

// A start of 2.5 becomes 2 and 2.75 becomes 3, but as a segment point 2.75 becomes 2. The integer
// part is the floor, so -0.25 gives -1 there and 0 as a start.
TEST(FMttf, StartPointsRoundWithHalvesDownAndSegmentPointsTakeTheIntegerPart) {
    struct Case {
        double start, segment;
        int32_t startOut, segmentOut;
    } cases[] = {{2.5, 2.5, 2, 2}, {2.75, 2.75, 3, 2}, {-0.25, -0.25, 0, -1}, {-2.75, -2.75, -3, -3}};
    for (const Case& c : cases) {
        NativeWriter w;
        w.Contour(c.start, 0);
        w.Curve(TT_PRIM_LINE, {{c.segment, 10}, {20, 10}});
        Outline o;
        ASSERT_TRUE(Convert(w.Done(), &o)) << c.start;
        EXPECT_EQ(o.points[0].x, c.startOut) << c.start;
        EXPECT_EQ(o.points[1].x, c.segmentOut) << c.segment;
    }
}

TEST(FMttf, QuadraticSplinesBecomeCubicsThroughImpliedMidpoints) {
    NativeWriter w;
    w.Contour(0, 0);
    w.Curve(TT_PRIM_QSPLINE, {{30, 60}, {90, 60}, {120, 0}});
    Outline o;
    // Each cubic control lies two thirds of the way from an end point to the quadratic control:
    // from (0,0) towards (30,60) gives (20,40), and from (60,60) towards it gives (40,60).
    ASSERT_TRUE(Convert(w.Done(), &o));
    // (0,0) -> ctrl B1 -> mid(B1,B2) = (60,60) -> ctrl B2 -> (120,0), then back to the start.
    std::vector<POINT> expect = {{0, 0}, {20, 40}, {40, 60}, {60, 60}, {80, 60}, {100, 40}, {120, 0}, {0, 0}};
    ASSERT_EQ(o.points.size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++) {
        EXPECT_EQ(o.points[i].x, expect[i].x) << i;
        EXPECT_EQ(o.points[i].y, expect[i].y) << i;
    }
    std::vector<int> kinds;
    for (uint8_t t : o.types)
        kinds.push_back(t >> 6);
    // The top two bits give the kind: 0 start, 1 line end, 2 curve end, 3 curve control.
    EXPECT_EQ(kinds, (std::vector<int>{0, 3, 3, 2, 3, 3, 2, 1}));
    // The joint at (60,60) continues the tangent: smooth. The closing line end carries bit 3.
    EXPECT_TRUE(o.types[3] & 0x10);
    EXPECT_TRUE(o.types[0] & 0x08);
    EXPECT_TRUE(o.types[7] & 0x08);

    NativeWriter two;
    two.Contour(0, 0);
    // With a single control point there is no implied midpoint, so one cubic results and point 3
    // is its end.
    two.Curve(TT_PRIM_QSPLINE, {{30, 60}, {90, 0}});
    ASSERT_TRUE(Convert(two.Done(), &o));
    EXPECT_EQ(o.points[3].x, 90);
    EXPECT_EQ(o.points[3].y, 0);
}

TEST(FMttf, ClosedContoursGetNoExtraSegmentAndCornersAreNotSmooth) {
    NativeWriter w;
    w.Contour(0, 0);
    w.Curve(TT_PRIM_LINE, {{100, 0}, {100, 100}, {0, 0}});
    w.Contour(200, 0);
    w.Curve(TT_PRIM_LINE, {{300, 0}, {300, 100}});
    Outline o;
    ASSERT_TRUE(Convert(w.Done(), &o));
    ASSERT_EQ(o.points.size(), 8u); // 4 for the closed one, 3 + a closing node for the other
    EXPECT_EQ(o.types[0], 0x08);
    // The closing line present in the data carries bit 0x04; the one added for the open contour,
    // 0x48 below, does not.
    EXPECT_EQ(o.types[3], 0x44 | 0x08);
    EXPECT_EQ(o.types[4], 0x08);
    EXPECT_EQ(o.types[7], 0x48);
    for (uint8_t t : o.types)
        EXPECT_FALSE(t & 0x30);
}

TEST(FMttf, DamagedBuffersFail) {
    NativeWriter shortSpline;
    shortSpline.Contour(0, 0);
    shortSpline.Curve(TT_PRIM_QSPLINE, {{30, 60}});
    Outline o;
    EXPECT_FALSE(Convert(shortSpline.Done(), &o));

    NativeWriter overlong;
    overlong.Contour(0, 0);
    overlong.Curve(TT_PRIM_LINE, {{10, 10}});
    std::vector<uint8_t> bytes = overlong.Done();
    bytes[0] = 200; // contour longer than the buffer
    EXPECT_FALSE(Convert(bytes, &o));
    bytes = overlong.Done();
    // Byte 18 is the low byte of the point count: 16 bytes of header, then 2 of record type. Nine
    // points would need 72 bytes where only 8 follow.
    bytes[18] = 9; // record with more points than its contour holds
    EXPECT_FALSE(Convert(bytes, &o));

    NativeWriter unknown;
    unknown.Contour(0, 0);
    unknown.Curve(TT_PRIM_CSPLINE, {{1, 1}, {2, 2}, {3, 3}});
    unknown.Curve(TT_PRIM_LINE, {{10, 0}});
    ASSERT_TRUE(Convert(unknown.Done(), &o)); // unknown records are skipped
    // The start, the line end and the added closing node; the skipped record leaves no points.
    EXPECT_EQ(o.points.size(), 3u);
}

TEST(FMttf, SmoothTurnIsBelowFifteenDegrees) {
    struct Case {
        double degrees;
        int smooth;
    } cases[] = {{0, 1}, {14, 1}, {-14, 1}, {16, 0}, {-16, 0}, {90, 0}, {180, 0}};
    for (const Case& c : cases) {
        double a = c.degrees * M_PI / 180;
        // The incoming direction runs along the x axis. Lengths of 1000 keep the angle accurate
        // after rounding: 14 degrees gives (970, 242).
        POINT prev = {-1000, 0}, cur = {0, 0};
        POINT next = {LONG(std::lround(1000 * std::cos(a))), LONG(std::lround(1000 * std::sin(a)))};
        EXPECT_EQ(FMIsSmoothTurn(&prev, &cur, &next), c.smooth) << c.degrees;
    }
    POINT same = {5, 5};
    // Coinciding points have no direction and count as smooth.
    EXPECT_EQ(FMIsSmoothTurn(&same, &same, &same), 1);
}

TEST(FMttf, GlyphsOfAnInstalledFont) {
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontA(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    POINT* p = nullptr;
    uint8_t* t = nullptr;
    int n = -1;
    ASSERT_EQ(FMGetTrueTypeOutline(dc, ' ', &p, &t, &n), 1);
    // A blank succeeds with no points and no arrays, so nothing needs freeing before the next
    // call.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(FMGetTrueTypeOutline(dc, 'O', &p, &t, &n), 1);
    int starts = 0, smooth = 0;
    for (int i = 0; i < n; i++) {
        starts += (t[i] >> 6) == 0;
        smooth += (t[i] & 0x10) != 0;
        EXPECT_LT(std::abs(p[i].x), 250);
        EXPECT_LT(std::abs(p[i].y), 250);
    }
    EXPECT_EQ(starts, 2); // outer and inner ring
    EXPECT_GT(smooth, 4);
    std::free(p);
    std::free(t);
    // The old font goes back first, since a font should not be deleted while it is selected into a
    // DC.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
}
