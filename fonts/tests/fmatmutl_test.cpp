#include "fonts_test.h"
#include "suite_test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TEST(FMatmutl, FixedValuesRoundHalvesAwayFromZero) {
    struct Case {
        double value;
        int32_t rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.25, 0}, {2.49, 2}, {-7.75, -8}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FMFixedToInt(int32_t(c.value * 65536)), c.rounded) << c.value;
}

TEST(FMatmutl, RasteriserMatrixAndAbsentRasteriser) {
    TransfoMatrix m = {1.5, -0.25, 2540, 0.5, 2, -508};
    int32_t out[6];
    FMToAtmMatrix(&m, out, 0);
    EXPECT_EQ(out[0], 98304);
    EXPECT_EQ(out[1], 32768);
    EXPECT_EQ(out[2], -16384);
    EXPECT_EQ(out[3], 131072);
    EXPECT_EQ(out[4], 10);
    EXPECT_EQ(out[5], -2);
    FMToAtmMatrix(&m, out, 1);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[3], -131072);
}

// The rasteriser beside the program starts once and stops once.
TEST(FMatmutl, TheConnectionStartsAndStops) {
    EXPECT_EQ(FMType1Start(), 1);
    EXPECT_EQ(FMType1Start(), 1);
    EXPECT_EQ(FMType1Stop(), 0);
    EXPECT_EQ(FMType1Stop(), kType1NotStarted);
}

// Run in a copy of this program in a folder of its own: no rasteriser there (the current
// folder, which holds one, is never searched).
TEST(FMatmutl, WithoutTheRasteriserType1AnswersNotStarted) {
    if (!std::getenv("FMATMUTL_ALONE")) {
        char self[4096] = {};
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        std::string folder = suite_test::MakeTempFolder("fmatmutl");
        std::string copy = folder + "/fonts_alone";
        std::ifstream in(self, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        out.close();
        ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        std::string bin = std::string(self).substr(0, std::string(self).rfind('/'));
        std::string command =
            "cd '" + bin + "' && FMATMUTL_ALONE=1 '" + copy +
            "' --gtest_filter=FMatmutl.WithoutTheRasteriserType1AnswersNotStarted >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    EXPECT_EQ(FMType1Start(), 0);
    EXPECT_EQ(FMType1Stop(), kType1NotStarted);
    LibResourceModule = LoadLibraryA("FMSTRINGS.DLL");
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    ASSERT_EQ(FMOpen(), 1);
    int type1 = 0;
    for (int i = 0; i < FMGetFontCount(); i++) {
        FontInfo info;
        ASSERT_EQ(FMGetFontInfo(i, &info), 1);
        type1 += info.technology == 0;
    }
    EXPECT_EQ(type1, 0);
    HDC dc = GetDC(nullptr);
    POINT* points = nullptr;
    uint8_t* types = nullptr;
    int count = -1;
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    EXPECT_EQ(FMGetType1Outline(dc, 'A', &points, &types, &count, &identity), 0);
    EXPECT_EQ(FMType1HasOutline(dc, 'A'), 0);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(FMClose(), 1);
}

namespace {

// Contours of a glyph outline block: each begins with a start node and ends on its start point.
struct Contours {
    int count = 0;
    bool allClosed = true;
};

Contours ContoursOf(const void* block) {
    auto* bytes = static_cast<const uint8_t*>(block);
    int n = bytes[0] | bytes[1] << 8;
    auto point = [&](int i) {
        POINT p;
        std::memcpy(&p.x, bytes + 4 + 8 * i, 4);
        std::memcpy(&p.y, bytes + 8 + 8 * i, 4);
        return p;
    };
    const uint8_t* types = bytes + 4 + 8 * n;
    Contours c;
    for (int i = 0; i < n; i++) {
        if ((types[i] >> 6) != 0) continue;
        c.count++;
        int last = i;
        while (last + 1 < n && (types[last + 1] >> 6) != 0)
            last++;
        POINT a = point(i), b = point(last);
        c.allClosed = c.allClosed && a.x == b.x && a.y == b.y && (types[last] & 0x08);
    }
    return c;
}

} // namespace

TEST_F(FontsTest, Type1FacesAreListedOutlinedAndDrawn) {
    int nimbus = IndexOf("Nimbus Sans");
    ASSERT_GE(nimbus, 0);
    FontInfo info;
    ASSERT_EQ(FMGetFontInfo(nimbus, &info), 1);
    EXPECT_EQ(info.technology, 0);
    const uint32_t regular = 1u << 6, italic = 1u << 7, bold = 1u << 12, boldItalic = 1u << 13;
    EXPECT_EQ(info.styles & kFontWeightMask, regular | italic | bold | boldItalic);
    for (const char* face : {"Nimbus Roman", "Nimbus Mono PS", "URW Bookman", "C059", "P052"})
        EXPECT_GE(IndexOf(face), 0) << face;
    EXPECT_EQ(FMGetFontInfo(IndexOf("Arial"), &info), 1);
    EXPECT_EQ(info.technology, 1);

    MemoryContext m(200, 120);
    FontHandle h = FMRealizeFont(m.context, nimbus, regular, 1000, nullptr, 0, 0);
    ASSERT_NE(h, 0);
    MemHandle block = 0;
    void* address = nullptr;
    ASSERT_EQ(FMGetGlyphOutline(h, 'A', &block, &address), 1);
    Contours a = ContoursOf(address);
    EXPECT_EQ(a.count, 2);
    EXPECT_TRUE(a.allClosed);
    int n = static_cast<uint8_t*>(address)[0];
    int32_t top = 0;
    for (int i = 0; i < n; i++) {
        int32_t y;
        std::memcpy(&y, static_cast<uint8_t*>(address) + 8 + 8 * i, 4);
        top = std::max(top, y);
    }
    EXPECT_NEAR(top, 729, 15); // the cap height of the face, y up, in units of the size
    MemFree(block);
    int32_t width = 0;
    uint16_t code = 'A';
    ASSERT_EQ(FMGetCharWidths(h, &code, 1, &width), 1);
    EXPECT_NEAR(width, 667, 3);
    FMReleaseFont(h);

    // Drawn as GDI text (solid brush), through rasteriser bitmaps (a hatched brush) and as filled
    // outlines (a glyph whose box, in world units of thirty to the pixel, is too large for a bitmap):
    // the ink stays in the text's box.
    struct Case {
        const char* how;
        bool hatched;
        int k; // world units per pixel
    } cases[] = {{"native", false, 1}, {"bitmap", true, 1}, {"outline", true, 30}};
    for (const Case& c : cases) {
        const int32_t size = 40;
        MemoryContext target(200, 120);
        CgiSetMapMode(target.context, MM_ANISOTROPIC);
        CgiSetWindowExt(target.context, c.k, -c.k, nullptr);
        CgiSetViewportExt(target.context, 1, 1, nullptr);
        CgiSetViewportOrg(target.context, 0, 120, nullptr);
        HBRUSH brush = c.hatched ? CreateHatchBrush(HS_CROSS, RGB(0, 0, 0)) : CreateSolidBrush(RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(target.context->dc, brush);
        FontHandle f = FMRealizeFont(target.context, nimbus, bold, size * c.k, nullptr, 0, 0);
        ASSERT_NE(f, 0) << c.how;
        uint16_t text[] = {'H', 'I'};
        int32_t widths[2] = {};
        ASSERT_EQ(FMGetCharWidths(f, text, 2, widths), 1);
        POINT at[] = {{20 * c.k, 30 * c.k}, {20 * c.k + widths[0], 30 * c.k}};
        ASSERT_EQ(FMDrawGlyphs(f, 2, text, at), 1) << c.how;
        // Device box: x from 20 to the end of "HI", y from the cap height down to the baseline.
        RECT box = {20, 120 - 30 - size * 75 / 100, 20 + (widths[0] + widths[1]) / c.k, 120 - 30};
        int inside = 0, outside = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 200; x++) {
                if (GetPixel(target.context->dc, x, y) == RGB(255, 255, 255)) continue;
                bool in = x >= box.left - 1 && x <= box.right + 1 && y >= box.top - 1 && y <= box.bottom + 1;
                (in ? inside : outside)++;
            }
        EXPECT_GT(inside, size * 4) << c.how;
        EXPECT_EQ(outside, 0) << c.how;
        FMReleaseFont(f);
        SelectObject(target.context->dc, old);
        DeleteObject(brush);
    }
}

TEST(FMatmutl, OutlinesFillAsPolygonsWithSeparatedStarts) {
    MemoryContext m(40, 40);
    HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    // Three squares; the second and third start on the first one's start vertex.
    std::vector<POINT> p;
    std::vector<uint8_t> t;
    auto square = [&](int x, int y, int s) {
        p.insert(p.end(), {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
        t.insert(t.end(), {0x08, 0x44, 0x44, 0x44});
    };
    square(2, 2, 10);
    square(2, 2, 30);
    square(2, 2, 5);
    ASSERT_EQ(FMFillOutline(m.context, 0, 0, p.data(), t.data(), int(p.size()), &identity), 1);
    // Even-odd: the ring between the 10 and 30 squares and the innermost 5 square are filled.
    EXPECT_NE(GetPixel(m.context->dc, 20, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.context->dc, 9, 9), RGB(255, 255, 255));
    EXPECT_NE(GetPixel(m.context->dc, 4, 4), RGB(255, 255, 255));
    SelectObject(m.context->dc, old);

    // A curve: more segments give fewer pieces per curve, and the call still succeeds.
    std::vector<POINT> curve = {{0, 0}};
    std::vector<uint8_t> kinds = {0x08};
    for (int i = 0; i < 3000; i++) {
        curve.insert(curve.end(), {{i, 1}, {i, 2}, {i + 1, 0}});
        kinds.insert(kinds.end(), {0xC0, 0xC0, 0x84});
    }
    EXPECT_EQ(FMFillOutline(m.context, 0, 0, curve.data(), kinds.data(), int(curve.size()), &identity), 1);
    EXPECT_EQ(FMFillOutline(m.context, 0, 0, nullptr, kinds.data(), 1, &identity), 0);
}
