// Raster operations: all 256 ternary codes against their truth tables on 1-bit and 32-bit
// targets, the named codes against their formulas, the 16 binary operations, stored values
// outside 1..16, and the fast paths against the general path.
#include "gdi_test_util.h"
#include "raster.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace gdi_test;

namespace {

// Pixel i (0..7) of a row holds P = bit 2, S = bit 1, D = bit 0 of i.
struct TruthRig {
    HDC dst, src;
    HBITMAP dstBm, srcBm, patBm;
    // The objects the DCs held at first. They go back in before the DCs are deleted, which also
    // frees the rig's bitmaps for deletion.
    HGDIOBJ oldDst, oldSrc;
    HBRUSH pattern;
    int bpp;

    explicit TruthRig(int depth) : bpp(depth) {
        dst = CreateCompatibleDC(nullptr);
        src = CreateCompatibleDC(nullptr);
        if (bpp == 1) {
            dstBm = CreateBitmap(8, 1, 1, 1, nullptr);
            srcBm = CreateBitmap(8, 1, 1, 1, nullptr);
            patBm = CreateBitmap(8, 1, 1, 1, nullptr);
        } else {
            dstBm = Dib32(), srcBm = Dib32(), patBm = Dib32();
        }
        oldDst = SelectObject(dst, dstBm);
        oldSrc = SelectObject(src, srcBm);
        // The pattern is painted through a temporary DC, and the bitmap is selected out of it
        // again before the brush is made from it.
        HDC tmp = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(tmp, patBm);
        for (int i = 0; i < 8; ++i)
            SetPixel(tmp, i, 0, (i & 4) ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SelectObject(tmp, old);
        DeleteDC(tmp);
        pattern = CreatePatternBrush(patBm);
        SelectObject(dst, pattern);
        for (int i = 0; i < 8; ++i)
            SetPixel(src, i, 0, (i & 2) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    ~TruthRig() {
        // Selecting a stock brush hands back the pattern brush, which can then be deleted because
        // no DC holds it any more.
        DeleteObject(SelectObject(dst, GetStockObject(WHITE_BRUSH)));
        SelectObject(dst, oldDst);
        SelectObject(src, oldSrc);
        DeleteDC(dst);
        DeleteDC(src);
        DeleteObject(dstBm);
        DeleteObject(srcBm);
        DeleteObject(patBm);
    }
    static HBITMAP Dib32() {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits;
        return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    // A blit overwrites D, which is also one of its inputs, so this has to run before each code is
    // tried.
    void ResetDest() {
        for (int i = 0; i < 8; ++i)
            SetPixel(dst, i, 0, (i & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
};

// Builds the result one bit at a time: the bits of p, s and d form an index from 0 to 7, and that
// bit of the code is the answer. For code 0xCC, bits 2, 3, 6 and 7 are set, the four indexes in
// which s is 1, so the result is s.
uint32_t Truth(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int bit = 0; bit < 32; ++bit) {
        int i = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        r |= ((code >> i) & 1u) << bit;
    }
    return r;
}

} // namespace

TEST(Rop3, EveryCodeFollowsItsTruthTableOnMonoAndColourTargets) {
    for (int bpp : {1, 32}) {
        TruthRig rig(bpp);
        for (int code = 0; code < 256; ++code) {
            rig.ResetDest();
            // The ternary code sits in bits 16 to 23. The low word is left 0, so the result has to
            // come from the code alone.
            ASSERT_TRUE(BitBlt(rig.dst, 0, 0, 8, 1, rig.src, 0, 0, static_cast<DWORD>(code) << 16));
            for (int i = 0; i < 8; ++i) {
                // Pixel i holds the inputs whose index is i, so the row shows the code itself.
                // Code 0x88 must leave pixels 3 and 7 white, the two where S and D are both 1.
                COLORREF expected = ((code >> i) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
                ASSERT_EQ(GetPixel(rig.dst, i, 0), expected)
                    << "bpp " << bpp << " code " << code << " pixel " << i;
            }
        }
    }
}

TEST(Rop3, EvaluatorMatchesTheDefinitionBitByBit) {
    std::mt19937 rng(7);
    for (int code = 0; code < 256; ++code)
        for (int k = 0; k < 8; ++k) {
            // The three random words give 32 independent input columns per call, so the eight
            // rounds try 256 columns for each code.
            uint32_t p = rng(), s = rng(), d = rng();
            ASSERT_EQ(standin::gdi::Rop3(static_cast<uint8_t>(code), p, s, d),
                      Truth(static_cast<uint8_t>(code), p, s, d));
        }
}

TEST(Rop3, NamedCodesOnColourValues) {
    // The formulas work bit by bit, so one function serves both for whole 32-bit pixels and for
    // bytes that hold eight 1-bit pixels.
    struct Case {
        DWORD rop;
        std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f; // (p, s, d)
    } cases[] = {
        {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return (s & d) | (~s & p); }},
        {0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return (s & p) | (~s & d); }},
        {0x008B0666, [](uint32_t p, uint32_t s, uint32_t d) { return (s & d) | (~s & ~p); }},
        {0x009A0709, [](uint32_t p, uint32_t s, uint32_t d) { return d ^ (p & ~s); }},
        {0x006A01E9, [](uint32_t p, uint32_t s, uint32_t d) { return d ^ (p & s); }},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rop);
        TestDC dst(16, 4), src(16, 4);
        auto* d = static_cast<uint32_t*>(dst.bits);
        auto* s = static_cast<uint32_t*>(src.bits);
        // Keeps the destination as it was, since the formulas need D after the blit has replaced
        // it.
        uint32_t before[64];
        for (int i = 0; i < 64; ++i)
            before[i] = d[i] = rng() & 0xFFFFFF, s[i] = rng() & 0xFFFFFF;
        COLORREF brushColor = rng() & 0xFFFFFF;
        // A COLORREF has red in its low byte, a 32-bit pixel has blue there. RGB(0x12, 0x34, 0x56)
        // is 0x563412 as a COLORREF and 0x123456 as a pixel.
        uint32_t p = GetBValue(brushColor) | GetGValue(brushColor) << 8 | GetRValue(brushColor) << 16;
        HBRUSH brush = CreateSolidBrush(brushColor);
        HGDIOBJ old = SelectObject(dst.dc, brush);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 16, 4, src.dc, 0, 0, c.rop));
        // The top byte of a pixel carries no colour and an inverting code may set it, so both
        // sides are masked to 24 bits.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(d[i] & 0xFFFFFF, c.f(p, s[i], before[i]) & 0xFFFFFF) << i;
        DeleteObject(SelectObject(dst.dc, old));

        // The same on a 1-bit target, with an 8x8 monochrome pattern brush for P.
        TestDC mdst(32, 8, 1), msrc(32, 8, 1);
        auto* md = static_cast<uint8_t*>(mdst.bits);
        auto* ms = static_cast<uint8_t*>(msrc.bits);
        uint8_t mbefore[32];
        for (int i = 0; i < 32; ++i)
            mbefore[i] = md[i] = static_cast<uint8_t>(rng()), ms[i] = static_cast<uint8_t>(rng());
        // CreateBitmap expects rows padded to 16 bits, so the 8 rows take 16 bytes and the second
        // byte of each pair is padding. Row y is therefore pat[2 * y].
        BYTE pat[16];
        for (int i = 0; i < 16; ++i)
            pat[i] = static_cast<BYTE>(rng());
        HBITMAP patBm = CreateBitmap(8, 8, 1, 1, pat);
        HBRUSH patBrush = CreatePatternBrush(patBm);
        old = SelectObject(mdst.dc, patBrush);
        ASSERT_TRUE(BitBlt(mdst.dc, 0, 0, 32, 8, msrc.dc, 0, 0, c.rop));
        for (int y = 0; y < 8; ++y)
            for (int b = 0; b < 4; ++b) {
                uint32_t pp = pat[2 * y]; // each pattern row is one byte, repeated across the row
                uint32_t expected = c.f(pp, ms[4 * y + b], mbefore[4 * y + b]) & 0xFF;
                ASSERT_EQ(md[4 * y + b], expected) << "row " << y << " byte " << b;
            }
        DeleteObject(SelectObject(mdst.dc, old));
        DeleteObject(patBm);
    }
}

TEST(Rop2, AllSixteenOperationsAndStoredOutOfRangeValues) {
    std::mt19937 rng(3);
    for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2) {
        TestDC t(4, 1);
        auto* px = static_cast<uint32_t*>(t.bits);
        uint32_t d = rng() & 0xFFFFFF;
        COLORREF penColor = rng() & 0xFFFFFF;
        uint32_t p = GetBValue(penColor) | GetGValue(penColor) << 8 | GetRValue(penColor) << 16;
        px[1] = d;
        HPEN pen = CreatePen(PS_SOLID, 1, penColor);
        HGDIOBJ old = SelectObject(t.dc, pen);
        // SetROP2 returns the previous mode, so this also checks that a new DC starts with
        // R2_COPYPEN.
        EXPECT_EQ(SetROP2(t.dc, rop2), R2_COPYPEN);
        MoveToEx(t.dc, 1, 0, nullptr);
        // A line leaves out its end point, so going from 1 to 2 draws just pixel 1.
        LineTo(t.dc, 2, 0);
        // The four bits of rop2 - 1 are the truth table, indexed by 2 * P + D. R2_XORPEN is 7, so
        // the table is 6, binary 0110: the result is 1 where P and D differ.
        int table = rop2 - 1;
        uint32_t expected = 0;
        for (int bit = 0; bit < 24; ++bit) {
            int i = (((p >> bit) & 1) << 1) | ((d >> bit) & 1);
            expected |= ((table >> i) & 1u) << bit;
        }
        EXPECT_EQ(px[1] & 0xFFFFFF, expected) << "R2 " << rop2;
        DeleteObject(SelectObject(t.dc, old));
    }

    // Values outside 1..16 come back as stored and draw with the low bits of (value - 1).
    for (int stored : {4660, 9029, 0, -5}) {
        TestDC a(2, 1), b(2, 1);
        static_cast<uint32_t*>(a.bits)[0] = static_cast<uint32_t*>(b.bits)[0] = 0x123456;
        SetROP2(a.dc, stored);
        EXPECT_EQ(GetROP2(a.dc), stored);
        // Setting the value again returns it unchanged, so it is not reduced to 1..16 when stored
        // either.
        EXPECT_EQ(SetROP2(a.dc, stored), stored);
        SetROP2(b.dc, ((stored - 1) & 15) + 1);
        for (HDC dc : {a.dc, b.dc}) {
            MoveToEx(dc, 0, 0, nullptr);
            LineTo(dc, 1, 0);
        }
        EXPECT_EQ(static_cast<uint32_t*>(a.bits)[0], static_cast<uint32_t*>(b.bits)[0]) << stored;
    }
}

TEST(FastPaths, RandomDrawingMatchesTheGeneralPath) {
    for (int bpp : {1, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        // A width of 37 ends in the middle of a byte at 1 bit and leaves row padding at 1, 8 and
        // 24 bits, where code that works on whole words is most easily wrong.
        TestDC fast(37, 29, bpp), general(37, 29, bpp), source(37, 29, bpp);
        std::mt19937 seed(1234 + bpp);
        auto* sb = static_cast<uint8_t*>(source.bits);
        // Rows are rounded up to 4 bytes. At 1 bit, (37 + 31) / 32 * 4 = 8 bytes a row, or 232 for
        // 29 rows.
        size_t bytes = ((37 * bpp + 31) / 32) * 4 * 29;
        for (size_t i = 0; i < bytes; ++i)
            sb[i] = static_cast<uint8_t>(seed());
        for (int pass = 0; pass < 2; ++pass) {
            HDC dc = pass == 0 ? fast.dc : general.dc;
            // The switch is global, so it is turned on again after both passes. The loop has no
            // ASSERT that could return before that.
            standin::gdi::EnableFastPaths(pass == 0);
            // Seeded afresh in each pass so that both draw the same 200 figures. What is drawn
            // must not depend on pass, or the two sequences of random numbers would part.
            std::mt19937 rng(99 + bpp);
            auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            for (int k = 0; k < 200; ++k) {
                COLORREF c = rng() & 0xFFFFFF;
                HBRUSH brush = any(4) == 0 ? CreateHatchBrush(any(6), c) : CreateSolidBrush(c);
                HPEN pen = CreatePen(PS_SOLID, any(3), c ^ 0xFFFFFF);
                HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
                SetROP2(dc, 1 + any(16));
                // x runs from -4 to 40, y from -4 to 32, and the sizes from -3 to 26. Figures thus
                // cross the edges of the surface, and some are empty or have their corners
                // reversed.
                int x = any(45) - 4, y = any(37) - 4, w = any(30) - 3, h = any(30) - 3;
                switch (any(5)) {
                case 0:
                    Rectangle(dc, x, y, x + w, y + h);
                    break;
                case 1:
                    PatBlt(dc, x, y, w, h, static_cast<DWORD>(any(256)) << 16);
                    break;
                case 2:
                    // The source start can be as far as its last column and row, so many of these
                    // blits also ask for pixels beyond the source.
                    BitBlt(dc, x, y, w, h, source.dc, any(37), any(29),
                           any(2) ? SRCCOPY : static_cast<DWORD>(any(256)) << 16);
                    break;
                case 3: {
                    POINT pts[4] = {{x, y}, {x + w, y + any(9)}, {x + any(20), y + h}, {any(37), any(29)}};
                    Polygon(dc, pts, 4);
                    break;
                }
                default:
                    MoveToEx(dc, x, y, nullptr);
                    LineTo(dc, x + w, y + h);
                    break;
                }
                DeleteObject(SelectObject(dc, ob));
                DeleteObject(SelectObject(dc, op));
            }
        }
        standin::gdi::EnableFastPaths(true);
        // Compares the raw bytes, row padding included, so a fast path that writes past the end of
        // a row is caught as well as a wrong pixel.
        EXPECT_EQ(std::memcmp(fast.bits, general.bits, bytes), 0);
    }
}
