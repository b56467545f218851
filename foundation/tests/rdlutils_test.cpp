/*
 * Exercises the palette and packed-DIB helpers: colour cubes, header and size arithmetic, validity
 * checks, palettes from colour tables and the conversion to bitmaps. DIBs are built in global
 * memory blocks by MakeDib, handed to the function under test and freed by the test; results are
 * read back with Entries and BitmapPixel. The conversion tests also look at the journal of GDI
 * calls, which has to be emptied just before the call being examined.
 */
#include "cgi.h"
#include "rdlutils.h"
#include "cgi_test_util.h"

#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using cgi_test::Calls;
using cgi_test::CgiTest;
using cgi_test::HandleText;
using Strings = std::vector<std::string>;

namespace {

// Reads a palette back through a buffer of 1024 entries and trims it to the number
// GetPaletteEntries copied, so the vector's size is the palette's size. The largest palette here
// has 980 entries.
std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(1024);
    UINT n = GetPaletteEntries(palette, 0, 1024, entries.data());
    entries.resize(n);
    return entries;
}

// A packed DIB block: header, colour table and rows as given.
HGLOBAL MakeDib(int32_t width, int32_t height, int bitCount, const std::vector<RGBQUAD>& colors,
                const std::vector<BYTE>& rows, DWORD usedColors = 0) {
    BITMAPINFOHEADER header;
    DibInitHeader(&header, width, height, bitCount);
    // Zero leaves the table size to the bit depth. With 3 at 8 bits the rows start at 40 + 12 and
    // not at 40 + 1024.
    header.biClrUsed = usedColors;
    const size_t size = 40 + colors.size() * 4 + rows.size();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(p, &header, 40);
    if (!colors.empty()) std::memcpy(p + 40, colors.data(), colors.size() * 4);
    if (!rows.empty()) std::memcpy(p + 40 + colors.size() * 4, rows.data(), rows.size());
    GlobalUnlock(block);
    return block;
}

// The colour of pixel (x, y) of a bitmap, y counted from the top.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to leave the DC before the caller can delete it, and before the DC itself
    // goes.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

} // namespace

class DisplayPalettes : public CgiTest {};

TEST_F(DisplayPalettes, CubePaletteOf256) {
    HPALETTE palette = UtilCreateCubePalette(256);
    ASSERT_NE(palette, nullptr);
    std::vector<PALETTEENTRY> e = Entries(palette);
    // 256 less 20 is 236: a 6 x 6 x 6 cube of 216 colours, then 20 greys. A cube colour sits at 36
    // * red + 6 * green + blue in steps of 51, so 43 is (51, 51, 51). Grey i is i * 255 / 19 cut
    // to a whole number: entry 225 is grey 9, 120.8 cut to 120.
    ASSERT_EQ(e.size(), 236u);
    struct Expected {
        size_t index;
        BYTE red, green, blue;
    } expected[] = {
        {0, 0, 0, 0},         {1, 0, 0, 51},  {6, 0, 51, 0},     {36, 51, 0, 0},       {43, 51, 51, 51},
        {215, 255, 255, 255}, {216, 0, 0, 0}, {217, 13, 13, 13}, {225, 120, 120, 120}, {235, 255, 255, 255},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.index);
        EXPECT_EQ(e[x.index].peRed, x.red);
        EXPECT_EQ(e[x.index].peGreen, x.green);
        EXPECT_EQ(e[x.index].peBlue, x.blue);
    }
    // PC_NOCOLLAPSE keeps the entry from being matched to a colour already in the system palette.
    for (const PALETTEENTRY& entry : e)
        EXPECT_EQ(entry.peFlags, PC_NOCOLLAPSE);
    DeleteObject(palette);
}

TEST_F(DisplayPalettes, CubeSizes) {
    // An accepted request yields a palette of 20 entries fewer, however these divide into cube and
    // greys. A refused one gives null and leaves nothing to delete.
    struct Case {
        int requested;
        size_t entries; // 0: refused
    } cases[] = {
        {256, 236},  {236, 216}, // (236 - 20)^(1/3) falls just short of 6: a cube of 5 and 91 greys
        {100, 80},               // 4 x 4 x 4 and 16 greys
        {28, 8},                 // a cube of 2 and no greys
        {1000, 980},             // 9 x 9 x 9 and 251 greys
        {27, 0},                 // a cube of side 1
        {237, 0},                // a single grey
        {20, 0},     {-5, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.requested);
        HPALETTE palette = UtilCreateCubePalette(k.requested);
        if (!k.entries) {
            EXPECT_EQ(palette, nullptr);
            continue;
        }
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(Entries(palette).size(), k.entries);
        DeleteObject(palette);
    }
    // 256 was accepted above, so a null here comes from the failed allocation and not from the
    // size.
    standin::FailAllocation(1);
    EXPECT_EQ(UtilCreateCubePalette(256), nullptr);
}

// Rows are rounded up to whole groups of 4 bytes: 33 pixels of 24 bits are 99 bytes and take 100,
// and 10 pixels of 1 bit take 4.
TEST_F(DisplayPalettes, HeadersAndSizes) {
    struct Case {
        int32_t width, height;
        int bits;
        DWORD image;
    } cases[] = {
        {10, 5, 1, 4 * 5},    // 4 bytes a row
        {33, 2, 24, 100 * 2}, // 100 bytes a row
        {1, 1, 32, 4},
        {3, -4, 8, 4 * 4}, // top-down: the height's size counts
    };
    for (const Case& k : cases) {
        BITMAPINFOHEADER h;
        // Filled with a pattern first, so a field that DibInitHeader left unset would show up
        // below.
        std::memset(&h, 0xAB, sizeof h);
        EXPECT_EQ(DibInitHeader(&h, k.width, k.height, k.bits), &h);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, k.width);
        EXPECT_EQ(h.biHeight, k.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, k.bits);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(h.biSizeImage, k.image) << k.width;
        EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
        EXPECT_EQ(h.biClrUsed | h.biClrImportant, 0u);
    }

    // A header inside a block large enough for its colour table and rows, as a packed DIB is.
    alignas(BITMAPINFOHEADER) BYTE block[40 + 1024 + 256] = {};
    BITMAPINFOHEADER& h = *reinterpret_cast<BITMAPINFOHEADER*>(block);
    DibInitHeader(&h, 8, 8, 24);
    // Starting from -1 shows that both outputs are written as 0 even when there is no table to
    // return.
    int count = -1, bytes = -1;
    EXPECT_EQ(DibGetColorTable(&h, &count, &bytes), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0);
    // 8 pixels of 3 bytes make rows of 24 bytes with no padding; 8 rows and the header come to
    // 232.
    EXPECT_EQ(DibGetTotalSize(&h), 40u + 8 * 24);
    EXPECT_EQ(DibGetTotalSize(nullptr), 0u);
    EXPECT_EQ(DibSumSizes(1, 2, 3), 6u);

    DibInitHeader(&h, 8, 2, 8);
    EXPECT_EQ(DibColorCount(&h), 256u);
    // A count in biClrUsed goes before the one implied by the depth: 17 colours of 4 bytes take
    // 68, and the rows then start at byte 108.
    h.biClrUsed = 17;
    EXPECT_EQ(DibColorCount(&h), 17u);
    EXPECT_EQ(DibColorTableBytes(&h), 68u);
    EXPECT_EQ(DibColorsToBytes(5), 20u);
    EXPECT_EQ(reinterpret_cast<BYTE*>(DibGetColorTable(&h, &count, &bytes)),
              reinterpret_cast<BYTE*>(&h) + 40);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(bytes, 68);
    EXPECT_EQ(DibGetBits(&h), reinterpret_cast<BYTE*>(&h) + 40 + 68);
    // Back at 0, the depth decides again: 2 to the power of the bit count for 4 and 1 bits, and no
    // table at 16.
    h.biClrUsed = 0;
    h.biBitCount = 4;
    EXPECT_EQ(DibColorCount(&h), 16u);
    h.biBitCount = 1;
    EXPECT_EQ(DibColorCount(&h), 2u);
    h.biBitCount = 16;
    EXPECT_EQ(DibColorCount(&h), 0u);

    HGLOBAL dib = DibCreate(10, 5, 8);
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER copy;
    EXPECT_EQ(DibGetHeader(dib, &copy), 1);
    EXPECT_EQ(copy.biWidth, 10);
    EXPECT_EQ(copy.biSizeImage, 60u); // rows of 12 bytes
    EXPECT_EQ(DibGetTotalSize(&copy), 40u + 1024 + 60);
    // GlobalSize may report more than was asked for, hence a lower bound instead of an exact size.
    EXPECT_GE(GlobalSize(dib), 40u + 1024 + 60);
    EXPECT_EQ(DibIsValid(dib), 1);
    GlobalFree(dib);
    standin::FailAllocation(1);
    EXPECT_EQ(DibCreate(10, 5, 8), nullptr);
}

TEST_F(DisplayPalettes, ValidDibs) {
    struct Case {
        const char* name;
        DWORD size;
        int32_t width, height;
        size_t blockBytes;
        int valid;
    } cases[] = {
        {"valid", 40, 4, 4, 100, 1},     {"core header", 12, 4, 4, 100, 0},
        {"no width", 40, 0, 4, 100, 0},  {"no height", 40, 4, 0, 100, 0},
        {"top-down", 40, 4, -4, 100, 1}, {"block shorter than a header", 40, 4, 4, 20, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, k.blockBytes);
        BITMAPINFOHEADER h;
        DibInitHeader(&h, k.width, k.height, 24);
        h.biSize = k.size;
        // The copy is capped at the block's length, since one case has a block of just 20 bytes.
        std::memcpy(GlobalLock(block), &h, std::min<size_t>(40, k.blockBytes));
        GlobalUnlock(block);
        EXPECT_EQ(DibIsValid(block), k.valid);
        BITMAPINFOHEADER copy;
        // DibGetHeader asks for less than DibIsValid: the header with biSize 12 and those with a
        // zero side are still copied out, because their blocks hold 40 bytes.
        EXPECT_EQ(DibGetHeader(block, &copy), k.blockBytes >= 40 ? 1 : 0);
        GlobalFree(block);
    }
    EXPECT_EQ(DibIsValid(nullptr), 0);
}

TEST_F(DisplayPalettes, PalettesFromDibs) {
    // RGBQUAD stores blue first and PALETTEENTRY red first. Entry 1 is blue 1, green 239, red 16,
    // so channels copied in the wrong order would not match.
    std::vector<RGBQUAD> colors(16);
    for (int i = 0; i < 16; ++i)
        colors[i] = {BYTE(i), BYTE(255 - i * 16), BYTE(i * 16), 0};
    HGLOBAL dib = MakeDib(2, 2, 4, colors, std::vector<BYTE>(8));
    HPALETTE palette = DibCreatePalette(dib);
    ASSERT_NE(palette, nullptr);
    std::vector<PALETTEENTRY> e = Entries(palette);
    ASSERT_EQ(e.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(e[i].peRed, colors[i].rgbRed);
        EXPECT_EQ(e[i].peGreen, colors[i].rgbGreen);
        EXPECT_EQ(e[i].peBlue, colors[i].rgbBlue);
        EXPECT_EQ(e[i].peFlags, 0);
    }
    DeleteObject(palette);
    GlobalFree(dib);

    // 24-bit pixels carry their own colours, so there is no table to make a palette from.
    HGLOBAL rgb = MakeDib(2, 2, 24, {}, std::vector<BYTE>(16));
    EXPECT_EQ(DibCreatePalette(rgb), nullptr);
    GlobalFree(rgb);
    // A colour table that runs past the end of the block.
    HGLOBAL shortTable = MakeDib(2, 2, 8, std::vector<RGBQUAD>(4), {});
    // At 8 bits with biClrUsed 0 the table should have 256 entries, 1024 bytes, but 16 bytes
    // follow the header.
    EXPECT_EQ(DibCreatePalette(shortTable), nullptr);
    GlobalFree(shortTable);

    BITMAPINFOHEADER h;
    DibInitHeader(&h, 2, 2, 4);
    EXPECT_EQ(DibMakePalette(nullptr, colors.data()), nullptr);
    h.biSize = 12;
    EXPECT_EQ(DibMakePalette(&h, colors.data()), nullptr);
}

TEST_F(DisplayPalettes, ColorDibsBecomeBitmapsThroughTheirPalette) {
    HDC dc = CreateCompatibleDC(nullptr);
    const RGBQUAD blue = {255, 0, 0, 0}, red = {0, 0, 255, 0}, green = {0, 255, 0, 0},
                  white = {255, 255, 255, 0};
    // 24-bit pixels are stored blue, green, red.
    auto pixel = [](RGBQUAD q) { return std::vector<BYTE>{q.rgbBlue, q.rgbGreen, q.rgbRed}; };
    // 2 x 2, 24 bits, bottom row first: red, green / blue, white.
    std::vector<BYTE> rows;
    for (RGBQUAD q : {red, green})
        for (BYTE b : pixel(q))
            rows.push_back(b);
    // Two pixels take 6 bytes, and two more fill the row up to 8.
    rows.insert(rows.end(), {0, 0});
    for (RGBQUAD q : {blue, white})
        for (BYTE b : pixel(q))
            rows.push_back(b);
    rows.insert(rows.end(), {0, 0});
    HGLOBAL rgb = MakeDib(2, 2, 24, {}, rows);
    // Empties the journal so that the calls read below come from DibToBitmap alone.
    standin::TakeGdiJournal();
    HBITMAP bitmap = DibToBitmap(dc, rgb);
    ASSERT_NE(bitmap, nullptr);
    const std::string stock = HandleText(GetStockObject(DEFAULT_PALETTE));
    Strings calls = Calls({"SelectPalette", "RealizePalette", "CreateDIBitmap"});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SelectPalette(" + stock + ", 0)"); // no colour table: the default palette
    EXPECT_EQ(calls[1], "RealizePalette()");
    EXPECT_EQ(calls[2].rfind("CreateDIBitmap(", 0), 0u);
    // The last selection puts the DC's earlier palette back.
    EXPECT_EQ(calls[3].rfind("SelectPalette(", 0), 0u);
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(BitmapPixel(bitmap, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(BitmapPixel(bitmap, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 1, 1), RGB(0, 255, 0));
    DeleteObject(bitmap);
    GlobalFree(rgb);

    // An indexed DIB selects a palette of its own, which is deleted afterwards.
    HGLOBAL indexed = MakeDib(2, 1, 8, {red, green, blue}, {2, 1, 0, 0}, 3);
    standin::TakeGdiJournal();
    bitmap = DibToBitmap(dc, indexed);
    ASSERT_NE(bitmap, nullptr);
    calls = Calls({"SelectPalette"});
    ASSERT_EQ(calls.size(), 2u);
    // What follows the bracket is the handle's text. Its first two characters are skipped and
    // stoul reads hexadecimal digits up to the comma.
    const std::string own = calls[0].substr(std::string("SelectPalette(").size());
    EXPECT_NE(own.rfind(stock, 0), 0u);
    // GetObjectType answers 0 for a handle that no longer exists, which shows that the palette was
    // deleted.
    EXPECT_EQ(GetObjectType(UlongToHandle(std::stoul(own.substr(2), nullptr, 16))), 0u);
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(BitmapPixel(bitmap, 1, 0), RGB(0, 255, 0));
    DeleteObject(bitmap);
    GlobalFree(indexed);

    // Damaged DIBs: rows missing, no width.
    HGLOBAL truncated = MakeDib(8, 8, 24, {}, std::vector<BYTE>(10));
    EXPECT_EQ(DibToBitmap(dc, truncated), nullptr);
    GlobalFree(truncated);
    HGLOBAL empty = MakeDib(0, 8, 24, {}, std::vector<BYTE>(10));
    EXPECT_EQ(DibToBitmap(dc, empty), nullptr);
    GlobalFree(empty);
    DeleteDC(dc);
}

TEST_F(DisplayPalettes, MonochromeDibsAreRepackedTopRowFirst) {
    HDC dc = CreateCompatibleDC(nullptr);
    const std::vector<RGBQUAD> mono = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // 10 pixels a row: 4 bytes a row in the DIB, 2 in the bitmap.
    const std::vector<BYTE> bottomUp = {0xFF, 0xC0, 0, 0,  // bottom row: all ten
                                        0x80, 0x00, 0, 0,  // the first pixel
                                        0x00, 0x40, 0, 0}; // top row: the tenth
    const std::vector<BYTE> topDown = {0x00, 0x40, 0, 0, 0x80, 0x00, 0, 0, 0xFF, 0xC0, 0, 0};
    // Bitmap rows are padded to 2 bytes where DIB rows are padded to 4. The highest bit is the
    // leftmost pixel, so the tenth pixel is 0x40 in the second byte. Both row orders must arrive
    // at these same bytes.
    const BYTE expected[6] = {0x00, 0x40, 0x80, 0x00, 0xFF, 0xC0};
    for (int32_t height : {3, -3}) {
        SCOPED_TRACE(height);
        HGLOBAL dib = MakeDib(10, height, 1, mono, height > 0 ? bottomUp : topDown);
        standin::TakeGdiJournal();
        HBITMAP bitmap = DibToBitmap(dc, dib);
        ASSERT_NE(bitmap, nullptr);
        // One-bit DIBs take another path: no palette is selected and CreateDIBitmap is not called.
        EXPECT_EQ(Calls({"SelectPalette", "CreateDIBitmap"}), Strings{});
        BITMAP info;
        ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, 10);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmBitsPixel, 1);
        EXPECT_EQ(info.bmWidthBytes, 2);
        BYTE bits[6] = {};
        EXPECT_EQ(GetBitmapBits(bitmap, sizeof bits, bits), LONG(sizeof bits));
        EXPECT_EQ(std::memcmp(bits, expected, sizeof bits), 0);
        EXPECT_EQ(BitmapPixel(bitmap, 9, 0), RGB(255, 255, 255));
        EXPECT_EQ(BitmapPixel(bitmap, 8, 0), RGB(0, 0, 0));
        EXPECT_EQ(BitmapPixel(bitmap, 0, 1), RGB(255, 255, 255));
        DeleteObject(bitmap);
        GlobalFree(dib);
    }
    DeleteDC(dc);
}
