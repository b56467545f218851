// Palettes: logical palette objects, realisation into the system palette of an 8-bit display,
// the three COLORREF forms, nearest colours, animation and palettes on deeper displays.
#include "gdi_test_util.h"
#include "win32/gdi_standin.h"

#include <gtest/gtest.h>
#include <vector>

using namespace gdi_test;

namespace {

struct EightBitDisplay {
    EightBitDisplay() { standin::SetDisplayProfile({1280, 1024, 8, 96}); }
    ~EightBitDisplay() { standin::SetDisplayProfile(standin::DisplayProfile{}); }
};

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
    std::vector<uint8_t> buf(4 + 4 * entries.size());
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        lp->palPalEntry[i] = entries[i];
    return CreatePalette(lp);
}

bool InSystemPalette(HDC dc, COLORREF c) {
    PALETTEENTRY sys[256];
    GetSystemPaletteEntries(dc, 0, 256, sys);
    for (const PALETTEENTRY& e : sys)
        if (RGB(e.peRed, e.peGreen, e.peBlue) == c) return true;
    return false;
}

} // namespace

TEST(Palettes, RealisationOnAnEightBitDisplay) {
    EightBitDisplay display;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 0, nullptr), 256u);
    PALETTEENTRY first;
    GetSystemPaletteEntries(screen, 0, 1, &first);
    EXPECT_EQ(RGB(first.peRed, first.peGreen, first.peBlue), RGB(0, 0, 0)); // a static colour

    // Three new colours, one that is already a static colour, and one that must not collapse.
    HPALETTE pal = MakePalette(
        {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {255, 0, 0, 0}, {254, 1, 1, PC_NOCOLLAPSE}});
    HPALETTE old = SelectPalette(screen, pal, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(screen), 4u);
    EXPECT_EQ(RealizePalette(screen), 0u); // nothing left to change
    EXPECT_TRUE(InSystemPalette(screen, RGB(40, 50, 60)));

    // PALETTEINDEX and PALETTERGB draw the palette's colours; plain RGB takes the nearest static colour.
    SetPixel(screen, 0, 0, PALETTEINDEX(1));
    SetPixel(screen, 1, 0, PALETTERGB(70, 80, 91));
    SetPixel(screen, 2, 0, RGB(40, 50, 60));
    EXPECT_EQ(standin::ScreenPixel(0, 0), RGB(40, 50, 60));
    EXPECT_EQ(standin::ScreenPixel(1, 0), RGB(70, 80, 90));
    EXPECT_EQ(standin::ScreenPixel(2, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetNearestColor(screen, PALETTERGB(11, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetNearestColor(screen, RGB(250, 5, 5)), RGB(255, 0, 0));
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(69, 80, 90)), 2u);

    // A second palette realised in the background keeps the first one's entries.
    HDC other = GetDC(nullptr);
    HPALETTE second = MakePalette({{40, 50, 60, 0}, {1, 1, 1, 0}});
    SelectPalette(other, second, TRUE);
    EXPECT_EQ(RealizePalette(other), 1u);
    EXPECT_TRUE(InSystemPalette(screen, RGB(10, 20, 30)));

    // Realising again in the foreground puts the palette's colours back first.
    EXPECT_EQ(RealizePalette(screen), 0u);
    UpdateColors(screen);
    EXPECT_EQ(standin::ScreenPixel(0, 0), RGB(40, 50, 60));

    SelectPalette(screen, old, FALSE);
    SelectPalette(other, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    ReleaseDC(nullptr, other);
    ReleaseDC(nullptr, screen);
    DeleteObject(pal);
    DeleteObject(second);
}

TEST(Palettes, AnimationChangesReservedEntriesOnScreen) {
    EightBitDisplay display;
    HDC screen = GetDC(nullptr);
    HPALETTE pal = MakePalette({{100, 0, 0, PC_RESERVED}, {0, 100, 0, 0}});
    SelectPalette(screen, pal, FALSE);
    EXPECT_EQ(RealizePalette(screen), 2u);
    SetPixel(screen, 5, 5, PALETTEINDEX(0));
    EXPECT_EQ(standin::ScreenPixel(5, 5), RGB(100, 0, 0));
    PALETTEENTRY change[2] = {{0, 0, 200, PC_RESERVED}, {9, 9, 9, 0}};
    EXPECT_TRUE(AnimatePalette(pal, 0, 2, change));
    EXPECT_EQ(standin::ScreenPixel(5, 5), RGB(0, 0, 200)); // the pixel's entry changed under it
    PALETTEENTRY got[2];
    EXPECT_EQ(GetPaletteEntries(pal, 0, 2, got), 2u);
    EXPECT_EQ(got[1].peRed, 0); // not reserved: unchanged
    EXPECT_TRUE(ResizePalette(pal, 4));
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 4u);
    EXPECT_EQ(SetPaletteEntries(pal, 3, 5, change), 1u);
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    ReleaseDC(nullptr, screen);
    DeleteObject(pal);
}

TEST(Palettes, DeeperDisplaysUsePaletteColoursDirectly) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    TestDC t(3, 1);
    HPALETTE pal = MakePalette({{10, 20, 30, 0}, {200, 100, 50, 0}});
    SelectPalette(t.dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(t.dc), 0u);
    SetPixel(t.dc, 0, 0, PALETTEINDEX(1));
    SetPixel(t.dc, 1, 0, PALETTERGB(11, 21, 31)); // an exact colour on true-colour devices
    HBRUSH relative = CreateSolidBrush(0x02000000 | RGB(1, 2, 3));
    RECT one{2, 0, 3, 1};
    FillRect(t.dc, &one, relative);
    EXPECT_EQ(GetPixel(t.dc, 0, 0), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(t.dc, 1, 0), RGB(11, 21, 31));
    EXPECT_EQ(GetPixel(t.dc, 2, 0), RGB(1, 2, 3));
    SelectPalette(t.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(relative);
    DeleteObject(pal);
    ReleaseDC(nullptr, screen);
}
