// Bit-block transfers: monochrome <-> colour conversion, StretchBlt mirroring and stretch
// modes, overlapping copies, StretchDIBits / SetDIBitsToDevice for every DIB depth with both
// colour-table forms, and the converting fast paths against the general path.
#include "gdi_test_util.h"
#include "raster.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace gdi_test;

namespace {

// Each channel sits at 0 or 255, so narrow formats can hold these colours at the limits of their
// range and the tests can compare exact values after a conversion.
const COLORREF kR = RGB(255, 0, 0), kG = RGB(0, 255, 0), kB = RGB(0, 0, 255), kW = RGB(255, 255, 255),
               kK = RGB(0, 0, 0);
// Black and white are left out because Picture draws them as '#' and '.' without a legend, as the
// monochrome tests that pass none rely on.
const std::map<COLORREF, char> kLegend = {{kR, 'r'}, {kG, 'g'}, {kB, 'b'}};

// The terminating zero of the string ends the row, so its length sets how many pixels are written.
// Pixels go through SetPixel, which lets the same helper fill colour and monochrome DCs.
void Paint(HDC dc, const char* row, int y) {
    for (int x = 0; row[x]; ++x) {
        // A character other than r, g, b or # paints white, so a mistyped letter shows up as '.'
        // in the picture rather than as an error.
        COLORREF c = row[x] == 'r' ? kR : row[x] == 'g' ? kG : row[x] == 'b' ? kB : row[x] == '#' ? kK : kW;
        SetPixel(dc, x, y, c);
    }
}

// A monochrome memory DC holding `rows`.
struct MonoDC {
    HDC dc;
    HBITMAP bm;
    // The bitmap the DC was created with, kept so the destructor can select it back.
    HGDIOBJ old;
    MonoDC(std::initializer_list<const char*> rows) {
        dc = CreateCompatibleDC(nullptr);
        // The first row alone sets the width, so the list must hold at least one row and the rows
        // must have equal length. No initial bits are passed, so the pixels count as undefined
        // until Paint has covered them.
        bm = CreateBitmap(static_cast<int>(std::strlen(*rows.begin())), static_cast<int>(rows.size()), 1, 1,
                          nullptr);
        old = SelectObject(dc, bm);
        int y = 0;
        for (const char* r : rows)
            Paint(dc, r, y++);
    }
    ~MonoDC() {
        // The order matters: a bitmap still selected into a DC cannot be deleted, so the old one
        // goes back first.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

} // namespace

TEST(Blit, MonochromeSourceTakesTheDestinationsTextAndBackgroundColours) {
    // A painted '#' is a 0 bit and '.' a 1 bit. In the blit 0 bits take the destination's text
    // colour and 1 bits its background colour, so "#.#." turns into red, blue, red, blue.
    MonoDC mono({"#.#.", "..##"});
    TestDC t(4, 2);
    SetTextColor(t.dc, kR);
    SetBkColor(t.dc, kB);
    BitBlt(t.dc, 0, 0, 4, 2, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(t.dc, 4, 2, kLegend), Rows({"rbrb", "bbrr"}));
}

TEST(Blit, ColourSourceBecomesWhiteWhereItMatchesTheSourceBackground) {
    TestDC src(4, 1);
    Paint(src.dc, "gr.g", 0);
    // Pixels equal to this colour become white and the others black. In "gr.g" the two greens
    // match, while red and even white do not, which gives ".##.".
    SetBkColor(src.dc, kG);
    // The target starts fully black, so the two white pixels in the result must come from the
    // blit.
    MonoDC mono({"####"});
    SetBkColor(mono.dc, kR); // the destination's colours play no part
    BitBlt(mono.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(mono.dc, 4, 1), ".##.\n");
}

TEST(Blit, StretchBltMirrorsOnNegativeExtents) {
    TestDC src(4, 2);
    Paint(src.dc, "rgb.", 0);
    Paint(src.dc, "####", 1);
    struct Case {
        // Destination and source rectangles. A negative extent runs left or up from its origin, so
        // x = 4 with w = -4 still covers columns 0 to 3, but in reverse. Mirroring one side flips
        // the picture; mirroring both sides on the same axis cancels out, as the last case shows.
        int x, y, w, h, sx, sy, sw, sh;
        std::string picture;
    } cases[] = {
        {0, 0, 4, 2, 0, 0, 4, 2, Rows({"rgb.", "####"})},
        {4, 0, -4, 2, 0, 0, 4, 2, Rows({".bgr", "####"})},
        {0, 2, 4, -2, 0, 0, 4, 2, Rows({"####", "rgb."})},
        {0, 0, 4, 2, 4, 2, -4, -2, Rows({"####", ".bgr"})},
        {4, 2, -4, -2, 4, 2, -4, -2, Rows({"rgb.", "####"})},
    };
    for (const Case& c : cases) {
        // A fresh target for each case keeps the pixels of an earlier blit from hiding one that
        // drew nothing.
        TestDC t(4, 2);
        StretchBlt(t.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
        EXPECT_EQ(Picture(t.dc, 4, 2, kLegend), c.picture) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(Blit, StretchModes) {
    TestDC src(8, 1);
    Paint(src.dc, "rrggbb#.", 0);
    TestDC t(8, 2);
    // The call returns the mode it replaces, so this also checks that a new DC starts in
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(t.dc, COLORONCOLOR), BLACKONWHITE);
    StretchBlt(t.dc, 0, 0, 4, 1, src.dc, 0, 0, 8, 1, SRCCOPY); // keeps every other pixel
    StretchBlt(t.dc, 0, 1, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY); // doubles each pixel
    // Row 0 keeps source columns 0, 2, 4 and 6, giving "rgb#", and its right half stays white
    // because the blit was four pixels wide. Row 1 doubles just the first four source pixels,
    // "rrgg".
    EXPECT_EQ(Picture(t.dc, 8, 2, kLegend), Rows({"rgb#....", "rrrrgggg"}));

    // Halftone averages what it folds together.
    TestDC pair(2, 1), grey(1, 1);
    Paint(pair.dc, "#.", 0);
    SetStretchBltMode(grey.dc, HALFTONE);
    StretchBlt(grey.dc, 0, 0, 1, 1, pair.dc, 0, 0, 2, 1, SRCCOPY);
    // The mean of 0 and 255 is 127.5, and the expected result rounds it up to 128.
    EXPECT_EQ(GetPixel(grey.dc, 0, 0), RGB(128, 128, 128));

    // Monochrome shrinking: AND keeps black, OR keeps white.
    MonoDC mono({"#..#..##"});
    for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
        MonoDC out({"...."});
        SetStretchBltMode(out.dc, mode);
        StretchBlt(out.dc, 0, 0, 4, 1, mono.dc, 0, 0, 8, 1, SRCCOPY);
        EXPECT_EQ(Picture(out.dc, 4, 1), mode == BLACKONWHITE ? "##.#\n" : "...#\n");
    }
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
    TestDC t(6, 1);
    Paint(t.dc, "rgb...", 0);
    // The target lies to the right of its source. Copying pixel by pixel from the left would read
    // pixels already overwritten and give "rgrgrg", so the source has to be read ahead of the
    // writes or from the right.
    BitBlt(t.dc, 2, 0, 4, 1, t.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(t.dc, 6, 1, kLegend), "rgrgb.\n");
    // Now the target lies to the left, which needs the opposite direction: working from the right
    // would spread the b and give "bbbbb.". The two copies together rule out one fixed direction.
    BitBlt(t.dc, 0, 0, 4, 1, t.dc, 1, 0, SRCCOPY);
    EXPECT_EQ(Picture(t.dc, 6, 1, kLegend), "grgbb.\n");
}

namespace {

// A 4x2 image, top row "rgb.", bottom row "#rgb", encoded as a DIB of the given depth.
struct TestDib {
    // Kept as raw bytes because BITMAPINFO declares room for a single colour, while these tables
    // hold up to five entries of either two or four bytes.
    std::vector<uint8_t> info; // header and table
    std::vector<uint8_t> bits;
    // The pointer goes into `info`, so it is good only while that vector lives and is not resized.
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

TestDib MakeDib(int bpp, UINT usage, bool topDown) {
    const char* rows[2] = {"rgb.", "#rgb"};
    // Table order: r g b white black (1-bit images use only r and b: "#"/"." become b, g becomes r).
    auto index = [bpp](char c) -> uint32_t {
        // The 1-bit case sees letters after the pixel loop has folded g into r and # into b, so
        // "rgb." arrives as "rrb." and yields the bits 0011.
        if (bpp == 1) return (c == 'b' || c == '.') ? 1 : 0;
        switch (c) {
        case 'r':
            return 0;
        case 'g':
            return 1;
        case 'b':
            return 2;
        case '.':
            return 3;
        default:
            return 4;
        }
    };
    auto color = [](char c) { return c == 'r' ? kR : c == 'g' ? kG : c == 'b' ? kB : c == '.' ? kW : kK; };
    TestDib d;
    // The count goes into the header's colours-used field. It keeps a reader from expecting 16 or
    // 256 entries at 4 or 8 bits, which would run past `info`, as that has room for five.
    int entries = bpp <= 8 ? (bpp == 1 ? 2 : 5) : 0;
    // A negative height marks rows stored top-down. The image size may stay 0 because the DIB is
    // uncompressed.
    BITMAPINFOHEADER h{
        sizeof(BITMAPINFOHEADER),    4, topDown ? -2 : 2, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0,
        static_cast<DWORD>(entries), 0};
    d.info.resize(sizeof h + 4 * 5);
    std::memcpy(d.info.data(), &h, sizeof h);
    const COLORREF table[5] = {kR, bpp == 1 ? kB : kG, kB, kW, kK};
    for (int i = 0; i < entries; ++i) {
        // With DIB_PAL_COLORS the table holds 16-bit palette indices, so entries lie two bytes
        // apart instead of four.
        uint8_t* e = d.info.data() + sizeof h + (usage == DIB_PAL_COLORS ? 2 : 4) * i;
        if (usage == DIB_PAL_COLORS) {
            // Palette indices: the test palette holds r g b white black in that order.
            WORD w = static_cast<WORD>(bpp == 1 && i == 1 ? 2 : i);
            std::memcpy(e, &w, 2);
        } else {
            e[0] = GetBValue(table[i]), e[1] = GetGValue(table[i]), e[2] = GetRValue(table[i]), e[3] = 0;
        }
    }
    // DIB rows are padded to four bytes: four pixels take 4 bits at depth 1 and become 4 bytes,
    // while at depth 24 they fill exactly 12.
    size_t stride = ((4 * bpp + 31) / 32) * 4;
    // The bytes must start at zero, since the 1- and 4-bit cases OR their pixels in and the 32-bit
    // case never writes its fourth byte.
    d.bits.assign(stride * 2, 0);
    for (int y = 0; y < 2; ++y) {
        // Image row 0 is the top one. In a bottom-up DIB it goes to the second row in memory, so y
        // = 0 maps to 1 and y = 1 to 0.
        uint8_t* row = d.bits.data() + stride * (topDown ? y : 1 - y);
        for (int x = 0; x < 4; ++x) {
            char c = rows[y][x];
            if (bpp == 1 && c == 'g') c = 'r';
            if (bpp == 1 && c == '#') c = 'b';
            COLORREF col = color(c);
            switch (bpp) {
            case 1:
                // The leftmost pixel is the highest bit: the top row, 0011, is stored as 0x30.
                row[0] |= static_cast<uint8_t>(index(c) << (7 - x));
                break;
            case 4:
                // The even pixel of a pair takes the high half of the byte, so "rgb." with indices
                // 0, 1, 2, 3 is stored as 0x01 0x23.
                row[x / 2] |= static_cast<uint8_t>(index(c) << ((x & 1) ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(index(c));
                break;
            case 16: {
                // Five bits a channel with red on top, the layout of an uncompressed 16-bit DIB.
                // Pure red is 31 << 10, or 0x7C00.
                uint16_t v = static_cast<uint16_t>((GetRValue(col) >> 3) << 10 | (GetGValue(col) >> 3) << 5 |
                                                   GetBValue(col) >> 3);
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            default: {
                int n = bpp / 8;
                row[n * x] = GetBValue(col), row[n * x + 1] = GetGValue(col), row[n * x + 2] = GetRValue(col);
            }
            }
        }
    }
    return d;
}

} // namespace

TEST(Blit, StretchDIBitsEveryDepthBothColourForms) {
    struct Palette {
        LOGPALETTE head;
        // LOGPALETTE declares one entry; these four follow it directly in memory, so
        // CreatePalette, told there are five, reads straight on from `head` into them.
        PALETTEENTRY more[4];
    } lp{{0x300, 5, {{255, 0, 0, 0}}}, {{0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}}};
    HPALETTE pal = CreatePalette(&lp.head);
    for (int bpp : {1, 4, 8, 16, 24, 32})
        for (UINT usage : {DIB_RGB_COLORS, DIB_PAL_COLORS})
            for (bool topDown : {false, true}) {
                if (usage == DIB_PAL_COLORS && bpp > 8) continue;
                SCOPED_TRACE(testing::Message()
                             << bpp << " bits, usage " << usage << (topDown ? " top-down" : ""));
                TestDib dib = MakeDib(bpp, usage, topDown);
                TestDC t(4, 2);
                // Index tables are resolved through the palette selected in the DC. It holds the
                // same colours as the direct tables, so both forms must give one picture.
                HPALETTE old = SelectPalette(t.dc, pal, FALSE);
                // The return value is the number of scan lines used, not a success flag.
                EXPECT_EQ(
                    StretchDIBits(t.dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits.data(), dib.bmi(), usage, SRCCOPY),
                    2);
                EXPECT_EQ(Picture(t.dc, 4, 2, kLegend),
                          bpp == 1 ? Rows({"rrbb", "brrb"}) : Rows({"rgb.", "#rgb"}));
                // The lower source row only (bottom-up DIBs count source y from the bottom),
                // stretched to twice its size.
                TestDC s(8, 2);
                SelectPalette(s.dc, pal, FALSE);
                // Both values of source y name the image row "#rgb": it is row 1 counted from the
                // top and row 0 counted from the bottom.
                StretchDIBits(s.dc, 0, 0, 8, 2, 0, topDown ? 1 : 0, 4, 1, dib.bits.data(), dib.bmi(), usage,
                              SRCCOPY);
                EXPECT_EQ(Picture(s.dc, 8, 2, kLegend),
                          bpp == 1 ? Rows({"bbrrrrbb", "bbrrrrbb"}) : Rows({"##rrggbb", "##rrggbb"}));
                SelectPalette(t.dc, old, FALSE);
            }
    DeleteObject(pal);
}

TEST(Blit, SetDIBitsToDeviceWritesABandOfScanLines) {
    TestDib dib = MakeDib(24, DIB_RGB_COLORS, false);
    TestDC t(4, 2);
    // Only the second scan line (the image's top row) is supplied, as the band [1, 2).
    size_t stride = 12;
    // In this bottom-up DIB memory row 0 is the bottom of the image, so skipping 12 bytes leaves
    // the top row. The start scan of 1 tells the call where that row belongs, and target row 1
    // stays white because its data was not supplied.
    EXPECT_EQ(
        SetDIBitsToDevice(t.dc, 0, 0, 4, 2, 0, 0, 1, 1, dib.bits.data() + stride, dib.bmi(), DIB_RGB_COLORS),
        1);
    EXPECT_EQ(Picture(t.dc, 4, 2, kLegend), Rows({"rgb.", "...."}));
    EXPECT_EQ(SetDIBitsToDevice(t.dc, 0, 0, 4, 2, 0, 0, 0, 2, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(Picture(t.dc, 4, 2, kLegend), Rows({"rgb.", "#rgb"}));
}

namespace {

// A random w x h DIB of the given depth and compression (8-bit ones with a full random table).
struct RandomDib {
    std::vector<uint8_t> info, bits;
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    // The generator comes by reference, so DIBs built one after another continue a single sequence
    // and hold different pixels.
    RandomDib(int w, int h, int bpp, bool topDown, DWORD compression, std::mt19937& rng) {
        BITMAPINFOHEADER head{sizeof(BITMAPINFOHEADER),
                              w,
                              topDown ? -h : h,
                              1,
                              static_cast<WORD>(bpp),
                              compression,
                              0,
                              0,
                              0,
                              0,
                              0};
        // Room for a full 256-entry table at any depth. The header leaves the colours-used count
        // at 0, which for an 8-bit DIB means all 256.
        info.resize(sizeof head + 4 * 256);
        std::memcpy(info.data(), &head, sizeof head);
        uint8_t* extra = info.data() + sizeof head;
        if (compression == BI_BITFIELDS) {
            // Ten bits a channel with red highest. No channel lines up with a byte, so a row
            // copied as ordinary 8-bit channels would give wrong colours.
            const uint32_t masks[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
            std::memcpy(extra, masks, sizeof masks);
        } else {
            // Read as DIB_PAL_COLORS these bytes are random 16-bit indices that can lie far beyond
            // the end of a palette, and both paths must treat those alike.
            for (size_t i = 0; i < 4 * 256; ++i)
                extra[i] = static_cast<uint8_t>(rng());
        }
        bits.resize(((static_cast<size_t>(w) * bpp + 31) / 32) * 4 * h);
        for (uint8_t& b : bits)
            b = static_cast<uint8_t>(rng());
    }
};

} // namespace

// Copies that convert whole rows give, for every format pair, scale, mirror, stretch mode and clip,
// the pixels of the pixel-by-pixel path.
TEST(Blit, ConvertingCopiesMatchTheGeneralPath) {
    struct Source {
        int bpp;
        DWORD compression;
        UINT usage;
    } sources[] = {{8, BI_RGB, DIB_RGB_COLORS},  {8, BI_RGB, DIB_PAL_COLORS},
                   {16, BI_RGB, DIB_RGB_COLORS}, {24, BI_RGB, DIB_RGB_COLORS},
                   {32, BI_RGB, DIB_RGB_COLORS}, {32, BI_BITFIELDS, DIB_RGB_COLORS},
                   {4, BI_RGB, DIB_RGB_COLORS}};
    // Inside this test kW is a width and hides the white colour of that name. The odd width leaves
    // padding at the end of 8-, 16- and 24-bit rows; at 24 bits, 69 bytes become 72.
    constexpr int kW = 23, kH = 17;
    for (int dstBpp : {8, 16, 24, 32})
        for (const Source& src : sources) {
            SCOPED_TRACE(testing::Message() << src.bpp << "-bit source (compression " << src.compression
                                            << ", usage " << src.usage << ") into " << dstBpp << " bits");
            // A fixed seed for each combination makes a failure repeatable: the 8-bit source with
            // palette indices into 8 bits gives 800 + 8 + 0 + 1 = 809.
            std::mt19937 rng(static_cast<unsigned>(dstBpp * 100 + src.bpp + src.compression + src.usage));
            RandomDib top(kW, kH, src.bpp, true, src.compression, rng);
            RandomDib bottom(kW, kH, src.bpp, false, src.compression, rng);
            TestDC dcSource(kW, kH, src.bpp);
            // Random bytes go straight into the bitmap's memory, so the source also holds raw
            // pixel values that drawing calls might never produce.
            auto* sb = static_cast<uint8_t*>(dcSource.bits);
            size_t sourceBytes = ((kW * src.bpp + 31) / 32) * 4 * kH;
            for (size_t i = 0; i < sourceBytes; ++i)
                sb[i] = static_cast<uint8_t>(rng());
            TestDC fast(kW, kH, dstBpp), general(kW, kH, dstBpp);
            size_t bytes = ((kW * dstBpp + 31) / 32) * 4 * kH;
            // Drawn once before the passes, so that both replay the same list of operations.
            unsigned seed = rng();
            for (int pass = 0; pass < 2; ++pass) {
                HDC dc = pass == 0 ? fast.dc : general.dc;
                // The switch takes no DC, so it must be set again at the start of each pass,
                // before any drawing.
                standin::gdi::EnableFastPaths(pass == 0);
                // A clip of two overlapping rectangles: rows with one and with two spans.
                HRGN clip = CreateRectRgn(1, 2, 15, 14), part = CreateRectRgn(9, 5, 22, 16);
                CombineRgn(clip, clip, part, RGN_OR);
                // The DC takes a copy of the region, which is why both handles can be deleted
                // straight away.
                SelectClipRgn(dc, clip);
                DeleteObject(clip);
                DeleteObject(part);
                std::mt19937 draw(seed);
                // Gives 0 to n - 1. The passes stay in step because each decision depends on drawn
                // numbers alone; a draw made in one pass but not the other would shift everything
                // after it.
                auto any = [&](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
                // The operations pile up on one target, so a later SRCINVERT also works on the
                // results of earlier ones.
                for (int k = 0; k < 60; ++k) {
                    // 1 to 4 are BLACKONWHITE, WHITEONBLACK, COLORONCOLOR and HALFTONE.
                    SetStretchBltMode(dc, 1 + any(4));
                    // Here x runs from -3 to 25 on a 23-pixel surface and w from -11 to 34, so
                    // rectangles hang over both edges, are mirrored, or are empty.
                    int x = any(kW + 6) - 3, y = any(kH + 6) - 3, w = any(2 * kW) - kW / 2,
                        h = any(2 * kH) - kH / 2;
                    int sx = any(kW + 4) - 2, sy = any(kH + 4) - 2;
                    // Same size about half the time, else any size; either may be mirrored.
                    int sw = any(2) ? w : any(2 * kW) - kW / 2, sh = any(2) ? h : any(2 * kH) - kH / 2;
                    // When sw was taken from w, this gives a mirrored copy without any scaling.
                    if (any(4) == 0) sw = -sw;
                    // One draw in five combines with the destination instead of replacing it.
                    DWORD rop = any(5) ? SRCCOPY : SRCINVERT;
                    const RandomDib& dib = any(2) ? top : bottom;
                    switch (any(3)) {
                    case 0:
                        StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, dib.bits.data(), dib.bmi(), src.usage,
                                      rop);
                        break;
                    case 1:
                        // This call takes unsigned sizes and neither scales nor mirrors, so the
                        // signs are dropped. It has no raster operation either, and the drawn one
                        // goes unused here.
                        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(std::abs(w)),
                                          static_cast<DWORD>(std::abs(h)), sx, sy, 0, kH, dib.bits.data(),
                                          dib.bmi(), src.usage);
                        break;
                    default:
                        StretchBlt(dc, x, y, w, h, dcSource.dc, sx, sy, sw, sh, rop);
                        break;
                    }
                }
            }
            // The switch outlives the test, so it is turned back on for whatever runs next.
            standin::gdi::EnableFastPaths(true);
            // The comparison takes in the padding at the end of each row, so a path that writes
            // past the last pixel of a row is caught as well.
            EXPECT_EQ(std::memcmp(fast.bits, general.bits, bytes), 0);
        }
}
