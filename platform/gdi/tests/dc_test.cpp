// Device contexts and objects: display profiles and capabilities, memory DCs and their default
// bitmap, selection rules, GetObject of each kind, bitmap bit layouts, and screenshots.
#include "gdi_test_util.h"
#include "support/bytes.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace gdi_test;

namespace {

// Its destructor also runs when an ASSERT leaves the test early, so a changed display cannot leak
// into later tests. It sets the default profile, not the one that was in force before.
struct ProfileGuard {
    ~ProfileGuard() { standin::SetDisplayProfile(standin::DisplayProfile{}); }
};

} // namespace

TEST(Devices, DisplayProfilesSetTheCapabilities) {
    ProfileGuard guard;
    struct Case {
        // Above 8 bits the colour count is reported as -1. The 8-bit display reports just its 20
        // static colours, although its palette has 256 entries.
        int bpp, numColors, sizePalette, reserved;
        bool palette;
    } cases[] = {{1, 2, 0, 0, false},   {4, 16, 0, 0, false},  {8, 20, 256, 20, true}, {15, -1, 0, 0, false},
                 {16, -1, 0, 0, false}, {24, -1, 0, 0, false}, {32, -1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        // The values are width, height, bits per pixel and dots per inch, as the capabilities read
        // below confirm.
        ASSERT_TRUE(standin::SetDisplayProfile({1280, 1024, c.bpp, 96}));
        // The DC is fetched after the profile change, so it describes the new display.
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bpp);
        EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), c.numColors);
        EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), c.sizePalette);
        EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), c.reserved);
        // RASTERCAPS is a set of flags, so the one bit is masked out before it is compared.
        EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, c.palette);
        EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1280);
        EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1024);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
        // Drawing reaches the virtual screen, in the screen's own depth.
        SetPixel(screen, 10, 20, RGB(255, 255, 255));
        // White and black are used because even a 1-bit screen can show both. The untouched
        // neighbour proves that a single pixel was written.
        EXPECT_EQ(standin::ScreenPixel(10, 20), RGB(255, 255, 255));
        EXPECT_EQ(standin::ScreenPixel(11, 20), RGB(0, 0, 0));
        HBITMAP compatible = CreateCompatibleBitmap(screen, 4, 4);
        BITMAP bm;
        GetObject(compatible, sizeof bm, &bm);
        // A 15-bit display still stores each pixel in 16 bits, so the bitmap's depth differs from
        // BITSPIXEL in this one case.
        EXPECT_EQ(bm.bmBitsPixel, c.bpp == 15 ? 16 : c.bpp);
        DeleteObject(compatible);
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    }
    // A depth of 12 is refused, and the caller learns it from the return value.
    EXPECT_FALSE(standin::SetDisplayProfile({1280, 1024, 12, 96}));
}

TEST(Devices, MemoryDCStartsWithAOnePixelMonochromeBitmap) {
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectType(mem), static_cast<DWORD>(OBJ_MEMDC));
    BITMAP bm;
    // GetObject returns the number of bytes it wrote, so the full size proves that the whole
    // structure was filled.
    ASSERT_EQ(GetObject(GetCurrentObject(mem, OBJ_BITMAP), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // So a bitmap compatible with it is monochrome too.
    HBITMAP mono = CreateCompatibleBitmap(mem, 8, 8);
    GetObject(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Eight 1-bit pixels need one byte, but device bitmap rows are padded to two.
    EXPECT_EQ(bm.bmWidthBytes, 2);

    // Selecting returns the previous object, here the one-pixel default bitmap, which is needed to
    // free `mono` later.
    HGDIOBJ first = SelectObject(mem, mono);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BITMAP));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, mono), nullptr); // one DC at a time
    EXPECT_FALSE(DeleteObject(mono));              // not while selected
    // Getting `mono` back here shows that the refused selection and the refused deletion both left
    // it in place.
    EXPECT_EQ(SelectObject(mem, first), mono);
    EXPECT_TRUE(DeleteObject(mono));
    // A type of 0 means that the handle no longer names an object.
    EXPECT_EQ(GetObjectType(mono), 0u);
    DeleteDC(other);
    DeleteDC(mem);
}

TEST(Objects, GetObjectOfEachKindAndStockObjects) {
    HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
    LOGPEN lp;
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    // The width is a POINT of which x alone counts.
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));

    LOGBRUSH lb{BS_SOLID, RGB(9, 8, 7), 0};
    HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, &lb, 0, nullptr);
    // Extended pens report a type of their own, distinct from the OBJ_PEN of a simple pen, and
    // GetObject fills an EXTLOGPEN for them instead of a LOGPEN.
    EXPECT_EQ(GetObjectType(ext), static_cast<DWORD>(OBJ_EXTPEN));
    EXTLOGPEN elp;
    // EXTLOGPEN varies in length with its list of custom dash lengths, so the test asks for a
    // positive size, not an exact one.
    ASSERT_GT(GetObject(ext, sizeof elp, &elp), 0);
    EXPECT_EQ(elp.elpPenStyle, static_cast<DWORD>(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT | PS_JOIN_MITER));
    EXPECT_EQ(elp.elpWidth, 6u);
    // A cosmetic extended pen must be one pixel wide.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &lb, 0, nullptr), nullptr);

    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    LOGBRUSH got;
    GetObject(hatch, sizeof got, &got);
    EXPECT_EQ(got.lbStyle, static_cast<UINT>(BS_HATCHED));
    // For a hatched brush this field holds the hatch style itself, not a handle.
    EXPECT_EQ(got.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    EXPECT_EQ(got.lbColor, RGB(4, 5, 6));

    LOGFONTA lf{};
    // A negative height asks for a character height of 13 units instead of a cell height, and the
    // sign has to survive the round trip.
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    LOGFONTA back;
    EXPECT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_STREQ(back.lfFaceName, "Arial");

    for (int i : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, NULL_PEN, SYSTEM_FONT, ANSI_VAR_FONT,
                  DEFAULT_PALETTE}) {
        HGDIOBJ o = GetStockObject(i);
        ASSERT_NE(o, nullptr) << i;
        // Deleting a stock object reports success yet changes nothing: the next two checks find
        // the same handle, still alive.
        EXPECT_TRUE(DeleteObject(o)); // ignored
        EXPECT_EQ(GetStockObject(i), o);
        EXPECT_NE(GetObjectType(o), 0u);
    }
    // For a palette GetObject yields a single WORD, the number of entries.
    WORD entries = 0;
    GetObject(GetStockObject(DEFAULT_PALETTE), sizeof entries, &entries);
    EXPECT_EQ(entries, 20);
    // Index 9 falls in the gap between NULL_PEN (8) and OEM_FIXED_FONT (10).
    EXPECT_EQ(GetStockObject(9), nullptr);

    // A pen deleted while selected stays usable by the DC.
    TestDC t(4, 1);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(t.dc, red);
    // Unlike a selected bitmap, whose deletion is refused, a pen may be deleted at this point, and
    // the DC goes on drawing with it.
    DeleteObject(red);
    MoveToEx(t.dc, 0, 0, nullptr);
    // LineTo leaves out its end point, so this colours x = 0 and x = 1; the check reads the last
    // pixel drawn.
    LineTo(t.dc, 2, 0);
    EXPECT_EQ(GetPixel(t.dc, 1, 0), RGB(255, 0, 0));
    // With the old pen selected again, the DC no longer refers to the deleted one.
    SelectObject(t.dc, old);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(ext), static_cast<HGDIOBJ>(hatch),
                      static_cast<HGDIOBJ>(font)})
        EXPECT_TRUE(DeleteObject(o));
}

TEST(Bitmaps, DeviceBitsAreWordAlignedRowsTopDown) {
    // 0xF0 0x00 starts with four 1 bits and then six 0 bits. As 1 is white, the first row reads
    // "....######". The last six bits of each row are padding.
    const BYTE bits[] = {0xF0, 0x00, 0x0F, 0xC0}; // 10 x 2, two bytes a row
    HBITMAP bm = CreateBitmap(10, 2, 1, 1, bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(Picture(dc, 10, 2), Rows({"....######", "####......"}));
    SelectObject(dc, old);
    BYTE out[4] = {};
    EXPECT_EQ(GetBitmapBits(bm, sizeof out, out), 4);
    EXPECT_EQ(out[0], 0xF0);
    EXPECT_EQ(out[2], 0x0F);
    // The mask keeps the two bits that belong to pixels 8 and 9; the rest of the byte is padding
    // and its value is left open.
    EXPECT_EQ(out[3] & 0xC0, 0xC0);
    // Without a buffer the call returns the number of bytes needed: two rows of two bytes.
    EXPECT_EQ(GetBitmapBits(bm, 0, nullptr), 4);
    // The first array with its bits flipped, padding included, so each picture row must come out
    // reversed in colour.
    const BYTE inverted[] = {0x0F, 0xFF, 0xF0, 0x3F};
    EXPECT_EQ(SetBitmapBits(bm, 4, inverted), 4);
    SelectObject(dc, bm);
    EXPECT_EQ(Picture(dc, 10, 2), Rows({"####......", "....######"}));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}

TEST(Bitmaps, GetDIBitsOfAMonochromeBitmapAndDIBSectionRows) {
    const BYTE bits[] = {0x80, 0x00, 0x40, 0x00}; // 2 x 2: ".#" over "#." (0 bits are black)
    HBITMAP bm = CreateBitmap(2, 2, 1, 1, bits);
    // BITMAPINFO has room for one colour, but a 1-bit DIB writes two, so the header is followed by
    // a table of the right length.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD table[2];
    } info{};
    // The size is set and the bit count stays 0. Called without a buffer, GetDIBits then fills in
    // the bitmap's own format, which the second call uses to fetch the pixels.
    info.h.biSize = sizeof info.h;
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(dc, bm, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
    EXPECT_EQ(info.h.biWidth, 2);
    EXPECT_EQ(info.h.biHeight, 2);
    EXPECT_EQ(info.h.biBitCount, 1);
    // One DWORD a row matches the four-byte padding of a DIB. The pixels are in the first byte,
    // which is the lowest one on a little-endian machine, hence the 0xFF masks.
    DWORD rows[2] = {};
    EXPECT_EQ(GetDIBits(dc, bm, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
    EXPECT_EQ(info.table[0].rgbRed, 0);
    EXPECT_EQ(info.table[1].rgbRed, 255); // the second colour is white
    EXPECT_EQ(info.table[1].rgbBlue, 255);
    EXPECT_EQ(rows[0] & 0xFF, 0x40u); // the bottom row comes first
    EXPECT_EQ(rows[1] & 0xFF, 0x80u);

    // CreateDIBitmap with CBM_INIT gives a device bitmap holding the DIB.
    struct {
        BITMAPINFOHEADER h;
        // Table entries run blue, green, red, so {0, 0, 255} is red and {255, 0, 0} is blue.
        RGBQUAD table[2];
    } dib{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
    // Each row has two index bytes and two bytes of padding.
    const BYTE pixels[] = {0, 1, 0, 0, 1, 0, 0, 0}; // bottom row "rb", top row "br"
    HBITMAP dev =
        CreateDIBitmap(dc, &dib.h, CBM_INIT, pixels, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dev);
    EXPECT_EQ(Picture(mem, 2, 2, {{RGB(255, 0, 0), 'r'}, {RGB(0, 0, 255), 'b'}}), Rows({"br", "rb"}));
    // The bitmap has to leave the DC before it can be deleted further down.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dev);
    ReleaseDC(nullptr, dc);
    DeleteObject(bm);

    // A bottom-up DIB section keeps its top row last in memory.
    BITMAPINFO bi{};
    // The positive height of 2 is what makes the section bottom-up.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    // The call stores the address of the pixel memory in `p`, which stays usable as long as the
    // bitmap exists.
    HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    HDC sdc = CreateCompatibleDC(nullptr);
    old = SelectObject(sdc, section);
    SetPixel(sdc, 0, 0, RGB(255, 0, 0));
    // Rows are two pixels wide, so element 2 is the first pixel of the second row in memory, the
    // top row of the picture. Red sits in bits 16 to 23.
    EXPECT_EQ(static_cast<uint32_t*>(p)[2], 0x00FF0000u);
    // For a DIB section GetObject can fill this larger structure, which adds the DIB header to the
    // plain BITMAP.
    DIBSECTION ds;
    EXPECT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, p);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    SelectObject(sdc, old);
    DeleteDC(sdc);
    DeleteObject(section);
}

TEST(Screenshots, BitmapWrittenFieldByField) {
    TestDC t(3, 2, 32);
    SetPixel(t.dc, 0, 0, RGB(255, 0, 0));
    std::string path = standin::DataRoot() + "/shot.bmp";
    ASSERT_TRUE(standin::WriteBitmapBmp(t.bitmap, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the expected 78 bytes, so a file that is too long shows up in the
    // size check.
    std::vector<uint8_t> b(200);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    // Reads a little-endian number byte by byte, with no demands on alignment. The top byte is
    // made unsigned before the shift, since 24 places could push a value into the sign bit of an
    // int.
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    // File header, info header and two rows: three pixels of 3 bytes are 9, padded to 12.
    ASSERT_EQ(b.size(), 14u + 40u + 2u * 12u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Offset 2 holds the file size and offset 10 the start of the pixels, 14 + 40 = 54. The info
    // header begins at 14, so width, height and bit count sit at 18, 22 and 28.
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(b[28], 24);
    // The top row comes last: its first pixel is red (blue, green, red order).
    EXPECT_EQ(b[54 + 12], 0);
    EXPECT_EQ(b[54 + 12 + 2], 255);
    EXPECT_EQ(b[54 + 2], 255); // bottom row is white
}

// Every direct-colour depth is written as 24-bit rows that hold the colours GetPixel reads, each
// row in its place (bottom up) and padded to four bytes.
TEST(Screenshots, DirectColourBitmapsHoldTheirPixelsAtEveryDepth) {
    // RGB(16, 128, 200) and RGB(99, 1, 254) do not fit five- or six-bit channels exactly, so at 16
    // bits they are stored as nearby values.
    const COLORREF colours[] = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255), RGB(16, 128, 200),
                                RGB(255, 255, 255), RGB(0, 0, 0),   RGB(99, 1, 254)};
    for (int bpp : {16, 24, 32}) {
        SCOPED_TRACE(bpp);
        const int w = 5, h = 3;
        TestDC t(w, h, bpp);
        // Each row starts two colours further on: row 0 uses entries 0 to 4 and row 1 entries 2 to
        // 6. Swapped or shifted rows would therefore not match.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(t.dc, x, y, colours[(x + 2 * y) % std::size(colours)]);
        std::string path = standin::DataRoot() + "/depth.bmp";
        ASSERT_TRUE(standin::WriteBitmapBmp(t.bitmap, path));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> b(1000);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        std::fclose(f);
        const size_t row = 16; // 5 pixels of 3 bytes, padded
        ASSERT_EQ(b.size(), 54u + row * h);
        EXPECT_EQ(b[28], 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Picture row y is file row h - 1 - y, so row 0 of three is found 32 bytes after
                // the header.
                const uint8_t* p = &b[54 + row * (h - 1 - y) + 3 * x];
                // The file is compared with what GetPixel reads, not with the table, because a
                // 16-bit bitmap has already rounded some of the colours.
                EXPECT_EQ(RGB(p[2], p[1], p[0]), GetPixel(t.dc, x, y)) << x << "," << y;
            }
        // Pixels fill bytes 0 to 14 of a row, which leaves byte 15 as its padding.
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(b[54 + row * y + 15], 0) << "padding of row " << y;
    }
}

TEST(Screenshots, PaletteScreensKeepTheirDepthAndTable) {
    ProfileGuard guard;
    ASSERT_TRUE(standin::SetDisplayProfile({64, 32, 8, 96}));
    HDC screen = GetDC(nullptr);
    // Row 31 is the last of 32, so this pixel becomes the first one in the bottom-up file.
    SetPixel(screen, 0, 31, RGB(255, 0, 0));
    ReleaseDC(nullptr, screen);
    std::string path = standin::DataRoot() + "/screen.bmp";
    ASSERT_TRUE(standin::WriteScreenBmp(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The extra 16 bytes let the size check notice a file that is too long. Rows of 64 one-byte
    // pixels need no padding.
    std::vector<uint8_t> b(14 + 40 + 1024 + 64 * 32 + 16);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    ASSERT_EQ(b.size(), 14u + 40u + 1024u + 64u * 32u);
    EXPECT_EQ(b[28], 8);
    EXPECT_EQ(b[46], 0); // 256 colours (the field holds 256 = 0x100)
    EXPECT_EQ(b[47], 1);
    uint8_t index = b[14 + 40 + 1024]; // the bottom row comes first
    // The table follows the two headers at offset 54, with four bytes an entry. Going through it
    // checks the colour without fixing which index the screen chose.
    const uint8_t* entry = &b[14 + 40 + 4 * index];
    EXPECT_EQ(entry[2], 255); // red, in blue-green-red order
    EXPECT_EQ(entry[1], 0);
    EXPECT_EQ(entry[0], 0);
}

TEST(Bitmaps, GetDIBitsHonoursALongerHeader) {
    // A 2 x 1 bitmap, red then green, read through a 124-byte (version 5) header.
    HDC dc = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 2, 1);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    SetPixel(mem, 0, 0, RGB(255, 0, 0));
    SetPixel(mem, 1, 0, RGB(0, 255, 0));
    // GetDIBits expects a bitmap that is not selected into a DC, so it is taken out before the
    // reads.
    SelectObject(mem, old);
    // Builds the header and the space for a table behind it. The first fields take 20 bytes, the
    // zeros 20 and the masks 12, so the filler covers the remaining 72 of the 124.
    auto header = [](WORD bpp, uint32_t compression) {
        support::ByteWriter h;
        h.U32(124);
        h.I32(2);
        h.I32(1);
        h.U16(1);
        h.U16(bpp);
        h.U32(compression);
        h.Fill(0, 20);
        // The version 5 header keeps the 5-6-5 masks itself, then garbage the reader must not take.
        h.U32(0xF800);
        h.U32(0x07E0);
        h.U32(0x001F);
        h.Fill(0x77, 124 - h.size());
        std::vector<uint8_t> bytes = h.Take();
        // The table space is filled with 0x77 too, so entries that were never written, or masks
        // taken from behind the header, give wrong values instead of zeros.
        bytes.resize(124 + 256 * 4, 0x77);
        return bytes;
    };

    std::vector<uint8_t> info = header(8, BI_RGB);
    // Two 8-bit pixels, padded to a four-byte row.
    BYTE indices[4] = {};
    ASSERT_EQ(GetDIBits(dc, bm, 0, 1, indices, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS),
              1);
    // Reading starts at byte 124. A table written after the first 40 bytes, where it would follow
    // a short header, would not be found here.
    support::ByteReader table(info.data() + 124, 256 * 4);
    std::vector<COLORREF> colours;
    for (int i = 0; i < 256; ++i) {
        // The three reads run in the order written, which must match the blue, green, red order of
        // the table.
        const uint8_t b = table.U8(), g = table.U8(), r = table.U8();
        table.Skip(1);
        colours.push_back(RGB(r, g, b));
    }
    EXPECT_EQ(colours[indices[0]], RGB(255, 0, 0)) << "the table follows the whole header";
    EXPECT_EQ(colours[indices[1]], RGB(0, 255, 0));

    info = header(16, BI_BITFIELDS);
    WORD pixels[2] = {};
    ASSERT_EQ(GetDIBits(dc, bm, 0, 1, pixels, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS), 1);
    // With 5-6-5 masks pure red is 0xF800 and pure green 0x07E0; the default 5-5-5 layout would
    // give 0x7C00 and 0x03E0.
    EXPECT_EQ(pixels[0], 0xF800) << "masks from inside the header";
    EXPECT_EQ(pixels[1], 0x07E0);
    DeleteDC(mem);
    DeleteObject(bm);
    ReleaseDC(nullptr, dc);
}
