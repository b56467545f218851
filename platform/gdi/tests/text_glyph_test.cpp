// Glyph outlines and font data: the native outline buffer parsed back (contours, records, closing
// at the start), an exact buffer of a font the test wrote, the matrix and the font's rotation,
// bitmaps and grey levels, and GetFontData of whole fonts and single tables.
#include "gdi_test_util.h"
#include "suite_test.h"
#include "text_test_util.h"
#include "ttf_fixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// FIXED puts the fraction first, so {0, 1} is 1.0. The members run eM11, eM12, eM21, eM22.
const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Exact comparison is sound here because the coordinates are 16.16 values, which a double holds
// without rounding.
struct Pt {
    double x, y;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};

// One TTPOLYCURVE. Its points leave out the one it starts from, which is the end of the record
// before it or the contour's start.
struct Record {
    int type;
    std::vector<Pt> points;
};

struct Contour {
    Pt start;
    std::vector<Record> records;
    // Needs each record to hold at least one point, which ParseNative ensures by refusing a count
    // of zero. A contour without records ends where it starts.
    Pt End() const { return records.empty() ? start : records.back().points.back(); }
};

// Little-endian, with no bounds check: the caller makes sure four bytes remain. The top byte is
// widened to unsigned first, since shifting a value of 0x80 or more by 24 would not fit an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Little-endian like U32, for the type and count words of a curve record; the font tables are
// big-endian and go through BigU16 instead.
unsigned U16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}
// FIXED lies in memory as the fraction word followed by the signed whole part, so the four bytes
// read as one signed 16.16 number. The bytes 00 80 FF FF give 0xFFFF8000, that is -32768 / 65536 =
// -0.5.
double Fixed(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(U32(b, at)) / 65536.0;
}

// Reads TTPOLYGONHEADER / TTPOLYCURVE records; false when a size does not fit.
bool ParseNative(const std::vector<uint8_t>& b, std::vector<Contour>& out) {
    size_t at = 0;
    while (at < b.size()) {
        // A contour header takes 16 bytes: its size, its type and the start point as two FIXED
        // values.
        if (at + 16 > b.size()) return false;
        size_t cb = U32(b, at);
        // The size counts the header and all the curve records after it. Refusing less than 16
        // also guarantees that the outer loop moves forward.
        if (U32(b, at + 4) != TT_POLYGON_TYPE || cb < 16 || at + cb > b.size()) return false;
        Contour c;
        c.start = Pt{Fixed(b, at + 8), Fixed(b, at + 12)};
        size_t p = at + 16;
        // The curve records fill the rest of this contour, so they are bounded by its size and not
        // by that of the buffer. Each has two words, type and point count, then eight bytes a
        // point.
        while (p < at + cb) {
            if (p + 4 > at + cb) return false;
            Record r;
            r.type = static_cast<int>(U16(b, p));
            size_t n = U16(b, p + 2);
            p += 4;
            // A contour of one record with four points takes 16 + 4 + 4 * 8 = 52 bytes. The check
            // comes before the reads because Fixed has none of its own.
            if (n == 0 || p + 8 * n > at + cb) return false;
            for (size_t i = 0; i < n; ++i, p += 8)
                r.points.push_back(Pt{Fixed(b, p), Fixed(b, p + 4)});
            c.records.push_back(std::move(r));
        }
        // A contour is added only once it is complete, but those before a broken one stay in the
        // output when the result is false.
        out.push_back(std::move(c));
        at += cb;
    }
    // An empty buffer is valid and gives no contours, which is the case of a space.
    return true;
}

// Asks for the size, then fetches the outline. The font is the one selected in the DC, and the
// buffer is returned raw so that callers can compare bytes or hand it to ParseNative.
std::vector<uint8_t> Native(HDC dc, UINT ch, const MAT2& m = kIdentity, GLYPHMETRICS* gmOut = nullptr) {
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, 0, nullptr, &m);
    EXPECT_NE(size, GDI_ERROR);
    // The expectation above records the failure without ending the function, so the error value
    // has to be kept from becoming a buffer size.
    if (size == GDI_ERROR) return {};
    std::vector<uint8_t> b(size);
    // A glyph without contours has size 0 and nothing to fetch; its metrics are those of the size
    // query.
    if (size) {
        EXPECT_EQ(GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, size, b.data(), &m), size);
    }
    if (gmOut) *gmOut = gm;
    return b;
}

// A buffer that does not parse fails the test but still returns the contours read before the
// fault, so callers check the count before they index.
std::vector<Contour> Contours(HDC dc, UINT ch, const MAT2& m = kIdentity) {
    std::vector<Contour> out;
    EXPECT_TRUE(ParseNative(Native(dc, ch, m), out));
    return out;
}

// Takes the entries in MAT2's order, eM11, eM12, eM21, eM22. A point (x, y) goes to (a * x + c *
// y, b * x + d * y).
MAT2 Mat(double a, double b, double c, double d) {
    // Splits a 16.16 number into its halves, the whole part rounding down: 0.5 becomes fraction
    // 0x8000 and value 0, while -0.5 becomes fraction 0x8000 and value -1.
    auto fx = [](double v) {
        int32_t i = static_cast<int32_t>(std::lround(v * 65536));
        return FIXED{static_cast<WORD>(i & 0xFFFF), static_cast<short>(i >> 16)};
    };
    return MAT2{fx(a), fx(b), fx(c), fx(d)};
}

} // namespace

// The contour counts follow the shapes: 'O' has an outer and an inner edge, 'B' an outer edge and
// two holes, 'i' a stem and a dot, and a space has none.
TEST(GlyphOutline, NativeBufferParsesBackIntoContours) {
    TestDC t(8, 8);
    struct Case {
        const char* face;
        char c;
        size_t contours;
        bool curves;
    } cases[] = {{"Arial", 'O', 2, true},           {"Arial", 'l', 1, false},
                 {"Arial", 'i', 2, false},          {"Arial", 'B', 3, true},
                 {"Arial", '8', 3, true},           {"Arial", 'H', 1, false},
                 {"Times New Roman", 'O', 2, true}, {"Times New Roman", 'l', 1, false},
                 {"Courier New", 'o', 2, true},     {"Arial", ' ', 0, false}};
    for (const Case& cs : cases) {
        FontScope f(t.dc, cs.face, -64);
        SCOPED_TRACE(std::string(cs.face) + " " + cs.c);
        std::vector<Contour> contours = Contours(t.dc, static_cast<BYTE>(cs.c));
        ASSERT_EQ(contours.size(), cs.contours);
        bool anyCurve = false;
        for (const Contour& c : contours) {
            // Exact equality is meant: the closing point is the start repeated, not one merely
            // close to it.
            EXPECT_EQ(c.End(), c.start); // the last record ends where the contour began
            for (const Record& r : c.records) {
                EXPECT_TRUE(r.type == TT_PRIM_LINE || r.type == TT_PRIM_QSPLINE) << r.type;
                // A quadratic spline needs at least one control point and the end point, hence
                // two.
                if (r.type == TT_PRIM_QSPLINE) {
                    EXPECT_GE(r.points.size(), 2u);
                }
                anyCurve |= r.type == TT_PRIM_QSPLINE;
            }
        }
        EXPECT_EQ(anyCurve, cs.curves);
    }
    // 'l' of Arial is a rectangle: four corners, the black box of its metrics.
    FontScope f(t.dc, "Arial", -64);
    GLYPHMETRICS gm{};
    std::vector<Contour> l;
    ASSERT_TRUE(ParseNative(Native(t.dc, 'l', kIdentity, &gm), l));
    ASSERT_EQ(l.size(), 1u);
    // Collects the start and then every record's points, whether the sides come in one record or
    // several.
    std::vector<Pt> corners{l[0].start};
    for (const Record& r : l[0].records)
        corners.insert(corners.end(), r.points.begin(), r.points.end());
    // Four corners and the start repeated at the end.
    ASSERT_EQ(corners.size(), 5u);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const Pt& p : corners)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // A point at an extreme of both x and y is a corner of the bounding box, so no side can slope.
    for (const Pt& p : corners) {
        EXPECT_TRUE(p.x == x0 || p.x == x1);
        EXPECT_TRUE(p.y == y0 || p.y == y1);
    }
    // The black box is the outline's bounds widened to whole pixels. A stem from 4.25 to 10.5
    // would have its origin at 4 and a width of 11 - 4 = 7.
    EXPECT_EQ(gm.gmptGlyphOrigin.x, static_cast<LONG>(std::floor(x0)));
    EXPECT_EQ(gm.gmptGlyphOrigin.y, static_cast<LONG>(std::ceil(y1)));
    EXPECT_EQ(gm.gmBlackBoxX, static_cast<UINT>(std::ceil(x1) - std::floor(x0)));
    EXPECT_EQ(y0, 0); // 'l' stands on the baseline
    INT width = 0;
    GetCharWidthA(t.dc, 'l', 'l', &width);
    EXPECT_EQ(gm.gmCellIncX, width);
    EXPECT_EQ(gm.gmCellIncY, 0);
    // Too small a buffer is refused.
    DWORD size = GetGlyphOutlineA(t.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(t.dc, 'O', GGO_NATIVE, &gm, size - 1, small.data(), &kIdentity), GDI_ERROR);
    // The size query needs a matrix as well: a null one is an error even with no buffer.
    EXPECT_EQ(GetGlyphOutlineA(t.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

TEST(GlyphOutline, ExactBufferOfAKnownGlyph) {
    TestDC t(8, 8);
    std::string path = suite_test::DataRootFolder() + "/glyph-fixture.ttf";
    TinyFont font;
    font.family = "Fixture Outline";
    // The file must be written before it is added. AddFontResourceA returns the number of fonts
    // added, here one.
    ASSERT_TRUE(WriteTinyFont(font, path));
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    {
        // The box 100..500 x 0..700 with a hole 200..400 x 200..500, at 20 pixels per 1000 units.
        FontScope f(t.dc, "Fixture Outline", -20);
        // At this size 50 units make a pixel, so x 100 and 500 become 2 and 10, y 700 becomes 14,
        // and the hole runs from 4 to 8 and from 4 to 10, with no rounding anywhere.
        std::vector<uint8_t> b = Native(t.dc, 'A');
        auto fx = [](int v) { return static_cast<uint32_t>(v << 16); };
        // Thirteen words a contour, 52 bytes. The type and count words of a record read as one
        // value with the count in the high half. The box runs clockwise and the hole
        // counter-clockwise, each repeating its start at the end.
        std::vector<uint32_t> expected = {
            52,
            TT_POLYGON_TYPE,
            fx(2),
            fx(0),
            TT_PRIM_LINE | 4 << 16,
            fx(2),
            fx(14),
            fx(10),
            fx(14),
            fx(10),
            fx(0),
            fx(2),
            fx(0),
            52,
            TT_POLYGON_TYPE,
            fx(4),
            fx(4),
            TT_PRIM_LINE | 4 << 16,
            fx(8),
            fx(4),
            fx(8),
            fx(10),
            fx(4),
            fx(10),
            fx(4),
            fx(4),
        };
        // Stops the test on a different size, since U32 below would read past a shorter buffer.
        ASSERT_EQ(b.size(), expected.size() * 4);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(U32(b, 4 * i), expected[i]) << i;
        GLYPHMETRICS gm{};
        GetGlyphOutlineA(t.dc, 'A', GGO_METRICS, &gm, 0, nullptr, &kIdentity);
        // The box is 10 - 2 = 8 wide and 14 high, and its origin is the top left corner, so y is
        // the top edge at 14.
        EXPECT_EQ(gm.gmBlackBoxX, 8u);
        EXPECT_EQ(gm.gmBlackBoxY, 14u);
        EXPECT_EQ(gm.gmptGlyphOrigin.x, 2);
        EXPECT_EQ(gm.gmptGlyphOrigin.y, 14);
        EXPECT_EQ(gm.gmCellIncX, 12);
        // GGO_BITMAP: rows of four bytes, the hole left clear.
        DWORD size = GetGlyphOutlineA(t.dc, 'A', GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
        // Eight pixels need one byte, but rows are padded to a multiple of four, giving 56 bytes
        // in all.
        ASSERT_EQ(size, 14u * 4);
        std::vector<uint8_t> bits(size);
        ASSERT_EQ(GetGlyphOutlineA(t.dc, 'A', GGO_BITMAP, &gm, size, bits.data(), &kIdentity), size);
        // Rows run from the top down, so row r covers y from 14 - r down to 13 - r.
        for (int row = 0; row < 14; ++row) {
            bool hole = row >= 4 && row < 10; // y from 10 down to 4
            // Columns count from the box's left edge at 2, so the hole from x 4 to 8 clears bits 2
            // to 5: 11000011 is 0xC3.
            EXPECT_EQ(bits[4 * row], hole ? 0xC3 : 0xFF) << row;
            EXPECT_EQ(bits[4 * row + 1], 0) << row;
        }
    }
    // Comes after the scope above has ended, so that the font is no longer in use when its file is
    // removed.
    RemoveFontResourceA(path.c_str());
}

TEST(GlyphOutline, MatrixAndEscapementTransformThePoints) {
    TestDC t(8, 8);
    FontScope f(t.dc, "Arial", -48);
    std::vector<Contour> plain = Contours(t.dc, 'R');
    // Compares each point of the transformed glyph with the plain point moved by the same four
    // numbers. The assertions inside leave only the lambda, so the later matrices are still tried.
    auto transformed = [&](const MAT2& m, double a, double b, double c, double d) {
        std::vector<Contour> out = Contours(t.dc, 'R', m);
        ASSERT_EQ(out.size(), plain.size());
        for (size_t i = 0; i < out.size(); ++i) {
            // Here p is the plain point and q the one GDI transformed. A 64th of a pixel is
            // allowed for rounding in the rasterizer's coordinates.
            auto check = [&](const Pt& p, const Pt& q) {
                EXPECT_NEAR(q.x, a * p.x + c * p.y, 1 / 64.0);
                EXPECT_NEAR(q.y, b * p.x + d * p.y, 1 / 64.0);
            };
            check(plain[i].start, out[i].start);
            ASSERT_EQ(out[i].records.size(), plain[i].records.size());
            for (size_t r = 0; r < out[i].records.size(); ++r)
                for (size_t k = 0; k < out[i].records[r].points.size(); ++k)
                    check(plain[i].records[r].points[k], out[i].records[r].points[k]);
        }
    };
    transformed(Mat(2, 0, 0, 2), 2, 0, 0, 2);
    // With 0, 1, -1, 0 the point (x, y) goes to (-y, x), which is counter-clockwise with y
    // pointing up.
    transformed(Mat(0, 1, -1, 0), 0, 1, -1, 0); // a quarter turn
    // A shear: x gains half of y while y stays the same, as in a slanted face.
    transformed(Mat(1, 0, 0.5, 1), 1, 0, 0.5, 1);

    // A font with escapement 900 gives the quarter-turned outline and advances upwards.
    INT width = 0;
    // Measured with the upright font still selected; the same length is expected below as the
    // vertical advance.
    GetCharWidthA(t.dc, 'R', 'R', &width);
    std::vector<Contour> turned = Contours(t.dc, 'R', Mat(0, 1, -1, 0));
    // Escapement counts tenths of a degree, so 900 is 90 degrees. The turned outline was taken
    // before this line because it needs the upright font.
    FontScope rotated(t.dc, "Arial", -48, FW_NORMAL, DEFAULT_PITCH, ANSI_CHARSET, 900);
    GLYPHMETRICS gm{};
    std::vector<Contour> escaped;
    ASSERT_TRUE(ParseNative(Native(t.dc, 'R', kIdentity, &gm), escaped));
    ASSERT_EQ(escaped.size(), turned.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // The two outlines are reached by different routes, the font's rotation and the matrix, so
        // only the starts are compared and with twice the tolerance used above.
        EXPECT_NEAR(escaped[i].start.x, turned[i].start.x, 1 / 32.0);
        EXPECT_NEAR(escaped[i].start.y, turned[i].start.y, 1 / 32.0);
    }
    // The whole advance has moved from x to y, with the length it had upright.
    EXPECT_EQ(gm.gmCellIncX, 0);
    EXPECT_EQ(gm.gmCellIncY, width);
}

TEST(GlyphOutline, BitmapsAndGreyLevels) {
    TestDC t(8, 8);
    FontScope f(t.dc, "Arial", -64);
    GLYPHMETRICS gm{};
    // 'l' is a solid rectangle: every bit of its black box is set.
    DWORD size = GetGlyphOutlineA(t.dc, 'l', GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
    // One bit a pixel, with rows padded to four bytes: a width of 6 gives 4 bytes and a width of
    // 33 gives 8.
    size_t pitch = (gm.gmBlackBoxX + 31) / 32 * 4;
    ASSERT_EQ(size, pitch * gm.gmBlackBoxY);
    std::vector<uint8_t> bits(size);
    ASSERT_EQ(GetGlyphOutlineA(t.dc, 'l', GGO_BITMAP, &gm, size, bits.data(), &kIdentity), size);
    // The leftmost pixel is the highest bit of its byte, so x = 9 is tested in byte 1 with 0x40.
    for (UINT y = 0; y < gm.gmBlackBoxY; ++y)
        for (UINT x = 0; x < gm.gmBlackBoxX; ++x)
            EXPECT_TRUE(bits[y * pitch + x / 8] & (0x80 >> (x % 8))) << x << "," << y;

    struct Level {
        UINT format;
        int top;
    } levels[] = {{GGO_GRAY2_BITMAP, 4}, {GGO_GRAY4_BITMAP, 16}, {GGO_GRAY8_BITMAP, 64}};
    // The grey formats store one byte a pixel, running from 0 to a top value that is one more than
    // the usual maximum: 4, 16 and 64 rather than 3, 15 and 63.
    for (const Level& l : levels) {
        size = GetGlyphOutlineA(t.dc, 'O', l.format, &gm, 0, nullptr, &kIdentity);
        // Rows are padded to four bytes here too, but a byte is a pixel: a width of 45 takes 48.
        size_t rowBytes = (gm.gmBlackBoxX + 3) & ~3u;
        ASSERT_EQ(size, rowBytes * gm.gmBlackBoxY);
        std::vector<uint8_t> grey(size);
        ASSERT_EQ(GetGlyphOutlineA(t.dc, 'O', l.format, &gm, size, grey.data(), &kIdentity), size);
        int top = *std::max_element(grey.begin(), grey.end());
        EXPECT_EQ(top, l.top);
        // The top value alone could come from a black and white picture. Values in between show
        // that the curved edge is smoothed.
        bool partial = std::any_of(grey.begin(), grey.end(), [&](uint8_t v) { return v > 0 && v < l.top; });
        EXPECT_TRUE(partial);
    }
    // A space has no bits, a one-pixel black box and its advance.
    EXPECT_EQ(GetGlyphOutlineA(t.dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    INT space = 0;
    GetCharWidthA(t.dc, ' ', ' ', &space);
    EXPECT_EQ(gm.gmCellIncX, space);
    // This format is refused even for a glyph that the other formats deliver.
    EXPECT_EQ(GetGlyphOutlineA(t.dc, 'l', GGO_BEZIER, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST(GlyphOutline, FontDataGivesTablesAsStored) {
    TestDC t(8, 8);
    FontScope f(t.dc, "Arial", -20);
    // The tag is the four characters read as a little-endian number, so 'O', 0x4F, is the lowest
    // byte.
    const DWORD os2Tag = 0x322F534F; // "OS/2"
    DWORD size = GetFontData(t.dc, os2Tag, 0, nullptr, 0);
    ASSERT_NE(size, GDI_ERROR);
    // Guards the fixed offsets used below; 96 bytes is the length of a version 3 table.
    ASSERT_GE(size, 96u);
    std::vector<uint8_t> os2(size);
    ASSERT_EQ(GetFontData(t.dc, os2Tag, 0, os2.data(), size), size);
    EXPECT_EQ(BigU16(os2, 0), 3u); // version, big-endian
    const uint8_t panose[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
    EXPECT_TRUE(std::equal(panose, panose + 10, os2.begin() + 32));
    uint8_t part[10] = {};
    // An offset of 32 into the table must give the same ten bytes that the full copy holds there.
    EXPECT_EQ(GetFontData(t.dc, os2Tag, 32, part, 10), 10u);
    EXPECT_TRUE(std::equal(panose, panose + 10, part));
    EXPECT_EQ(GetFontData(t.dc, os2Tag, size - 4, part, 10), 4u); // only what is there
    // Reading short at the end is allowed, but an offset beyond the end is an error and not a
    // count of zero.
    EXPECT_EQ(GetFontData(t.dc, os2Tag, size + 1, part, 10), GDI_ERROR);
    EXPECT_EQ(GetFontData(t.dc, 0x5A5A5A5A, 0, nullptr, 0), GDI_ERROR);

    // The whole file: its directory names the OS/2 table with the same length.
    DWORD total = GetFontData(t.dc, 0, 0, nullptr, 0);
    ASSERT_NE(total, GDI_ERROR);
    std::vector<uint8_t> file(total);
    ASSERT_EQ(GetFontData(t.dc, 0, 0, file.data(), total), total);
    // A file with TrueType outlines begins with version 1.0, the bytes 0, 1, 0, 0.
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(file[1], 1);
    unsigned tables = BigU16(file, 4);
    bool found = false;
    for (unsigned i = 0; i < tables; ++i) {
        // The directory follows a 12-byte header, with 16 bytes an entry: tag, checksum, offset
        // and length.
        size_t at = 12 + 16 * i;
        if (std::equal(file.begin() + at, file.begin() + at + 4, "OS/2")) {
            found = true;
            // The length is the entry's last four bytes, big-endian, put together from two 16-bit
            // halves.
            uint32_t length = BigU16(file, at + 12) << 16 | BigU16(file, at + 14);
            EXPECT_EQ(length, size);
        }
    }
    EXPECT_TRUE(found);

    // A font with another table version shows that the data follows the font selected in the DC.
    FontScope dejavu(t.dc, "DejaVu Sans", -20);
    EXPECT_EQ(BigU16(FontTable(t.dc, "OS/2"), 0), 1u);
}

TEST(GlyphOutline, AbcWidthsSplitTheAdvanceAtTheBlackBox) {
    TestDC t(8, 8);
    for (const char* face : {"Arial", "Times New Roman"}) {
        FontScope f(t.dc, face, -40);
        // The codes 32 to 126 make 95 entries, with code c at index c - 32.
        ABC abc[95];
        INT widths[95];
        ASSERT_TRUE(GetCharABCWidthsA(t.dc, 32, 126, abc));
        ASSERT_TRUE(GetCharWidthA(t.dc, 32, 126, widths));
        for (int c = 32; c <= 126; ++c) {
            const ABC& w = abc[c - 32];
            // abcB is unsigned. Without the cast the sum would turn unsigned and a negative A or C
            // would wrap.
            EXPECT_EQ(w.abcA + static_cast<int>(w.abcB) + w.abcC, widths[c - 32]) << face << " " << c;
            // A space is left out because its black box is reported as one pixel wide while its B
            // is 0, so the two would not agree.
            if (c == ' ') continue;
            GLYPHMETRICS gm{};
            GetGlyphOutlineA(t.dc, static_cast<UINT>(c), GGO_METRICS, &gm, 0, nullptr, &kIdentity);
            EXPECT_EQ(w.abcA, gm.gmptGlyphOrigin.x) << face << " " << c;
            EXPECT_EQ(w.abcB, gm.gmBlackBoxX) << face << " " << c;
        }
        EXPECT_EQ(abc[0].abcB, 0u); // a space is all advance
        EXPECT_EQ(abc[0].abcC, widths[0]);
    }
    // Italic 'f' of Times New Roman reaches past its advance: a negative C.
    LOGFONTA lf = MakeLogFont("Times New Roman", -100);
    lf.lfItalic = 1;
    FontScope italic(t.dc, lf);
    ABC f1{};
    GetCharABCWidthsA(t.dc, 'f', 'f', &f1);
    EXPECT_LT(f1.abcC, 0);
    // A range whose first code lies after its last is refused.
    EXPECT_FALSE(GetCharABCWidthsA(t.dc, 'b', 'a', &f1));
}

// The wide forms find a character by its Unicode value: the same glyph and width as its byte
// where the Windows character set holds it, the font's own glyph where only Unicode names it,
// and the missing-character glyph (marked when asked) where the font has none.
TEST(GlyphOutline, WideFormsNameCharactersByTheirUnicodeValue) {
    TestDC t(8, 8);
    for (const char* face : {"Arial", "Times New Roman"}) {
        FontScope f(t.dc, face, -48);
        SCOPED_TRACE(face);
        // The first three values are the same in Unicode and in the Windows set. The euro sign,
        // 0x20AC and byte 0x80, and S with caron, 0x0160 and byte 0x8A, need a real conversion.
        struct Same {
            WCHAR wide;
            BYTE narrow;
        } same[] = {{L'A', 'A'}, {0xE9, 0xE9}, {0xA3, 0xA3}, {0x20AC, 0x80}, {0x0160, 0x8A}};
        for (const Same& s : same) {
            GLYPHMETRICS a{}, w{};
            const DWORD size = GetGlyphOutlineW(t.dc, s.wide, GGO_NATIVE, &w, 0, nullptr, &kIdentity);
            ASSERT_NE(size, GDI_ERROR) << s.wide;
            std::vector<uint8_t> wide(size);
            EXPECT_EQ(GetGlyphOutlineW(t.dc, s.wide, GGO_NATIVE, &w, size, wide.data(), &kIdentity), size);
            // Whole buffers are compared, so contours, record types and coordinates must all
            // agree. The call also fills the narrow form's metrics for the check on the next line.
            EXPECT_EQ(wide, Native(t.dc, s.narrow, kIdentity, &a)) << s.wide;
            EXPECT_EQ(w.gmCellIncX, a.gmCellIncX) << s.wide;
            INT narrowWidth = 0, wideWidth = 0;
            ASSERT_TRUE(GetCharWidth32A(t.dc, s.narrow, s.narrow, &narrowWidth));
            ASSERT_TRUE(GetCharWidth32W(t.dc, s.wide, s.wide, &wideWidth));
            EXPECT_EQ(wideWidth, narrowWidth) << s.wide;
        }
        // L with stroke: no byte of the Windows set, a glyph of its own as wide as L.
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(t.dc, 0x0141, GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<uint8_t> stroke(size);
        GetGlyphOutlineW(t.dc, 0x0141, GGO_NATIVE, &gm, size, stroke.data(), &kIdentity);
        std::vector<Contour> contours;
        ASSERT_TRUE(ParseNative(stroke, contours));
        EXPECT_FALSE(contours.empty());
        // Rules out a plain L put in place of the stroked letter, which the equal widths below
        // would not notice.
        EXPECT_NE(stroke, Native(t.dc, 'L'));
        INT l = 0, lStroke = 0;
        GetCharWidth32A(t.dc, 'L', 'L', &l);
        GetCharWidth32W(t.dc, 0x0141, 0x0141, &lStroke);
        EXPECT_EQ(lStroke, l);

        const WCHAR text[3] = {0x0141, 0x0378, L'A'}; // 0x0378 is no character at all
        // The same text is looked up twice, with and without marking, so the arrays can differ
        // only where the font has no glyph.
        WORD marked[3] = {}, plain[3] = {};
        EXPECT_EQ(GetGlyphIndicesW(t.dc, text, 3, marked, GGI_MARK_NONEXISTING_GLYPHS), 3u);
        EXPECT_EQ(GetGlyphIndicesW(t.dc, text, 3, plain, 0), 3u);
        // Neither 0, the missing-character glyph, nor the 0xFFFF mark: the font has a glyph of its
        // own for this letter.
        EXPECT_NE(marked[0], 0);
        EXPECT_NE(marked[0], 0xFFFF);
        EXPECT_EQ(marked[1], 0xFFFF);
        // Without the flag a missing character gets index 0, which cannot be told from a request
        // for that glyph itself.
        EXPECT_EQ(plain[1], 0);
        EXPECT_EQ(plain[2], marked[2]);
        EXPECT_EQ(GetGlyphIndicesW(t.dc, nullptr, 1, plain, 0), GDI_ERROR);
    }
}
