// The colour system: start and stop with the palette contexts, the context's settings read
// and written, display correction by screen capability, dither levels and brushes.
#include "clrcms.h"
#include "clrinks.h"
#include "colour_test.h"
#include "palfile.h"
#include "palmain.h"
#include "rdisplay.h"

#include "win32/gdi_standin.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Builds the disk these tests open contexts on: a main configuration, a user.ini in the custom
// directory and a custom palette file. Values checked later, such as 7, Hi and pnt.bmp, come from
// here.
class SystemTest : public ColourTest {
  protected:
    // The default display profile is set explicitly because DitherLevelsAndBrushes expects no
    // device palette until it picks 8 bits itself.
    void SetUp() override {
        ColourTest::SetUp();
        standin::DisplayProfile profile;
        standin::SetDisplayProfile(profile);
        InstallConfig("[Config]\r\nCustomDir=d:\\custom\r\n[ColorCalibration]\r\nPickerCorrection=7\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\custom"));
        // This stream is a temporary, so the file is closed at the end of the statement. PaintArea
        // is a bare name and RollupPaintArea has its own drive and directory, which gives
        // ContextSettings both kinds of path.
        std::ofstream(standin::HostPath("D:\\custom\\user.ini"))
            << "[Configuration]\r\nUserPalette=mine.cpl\r\nPaintArea=pnt.bmp\r\nRollupPaintArea=e:"
               "\\art\\roll.bmp\r\n";
        // The custom palette: one counted-name entry.
        std::ofstream pal(standin::HostPath("D:\\custom\\MINE.CPL"), std::ios::binary);
        const unsigned char bytes[] = {0xCC, 0xDC, 1, 0, 5, 0, 5, 0, 0, 0, 0, 0, 1, 2, 3, 0, 2, 'H', 'i'};
        // The length is passed explicitly because the data holds zero bytes. The stream is flushed
        // and closed when SetUp returns, so a context must not be opened before then.
        pal.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    void TearDown() override {
        standin::SetDisplayProfile(standin::DisplayProfile{});
        ColourTest::TearDown();
    }
    // Returns null when the context cannot be made. The caller hands a real one back to
    // ClrClosePaletteContext, or the start count stays up.
    PaletteContext* Open() { return ClrOpenPaletteContext("d:\\custom\\user.ini", nullptr, 1); }
};

// Reads the main configuration back as raw text. A file that cannot be opened gives an empty
// string, so a search in it fails the expectation.
std::string MainIni() {
    std::ifstream in(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two contexts share one running system, and both closing orders are tried: the system must last
// until the count reaches 0, whichever context started it.
TEST_F(SystemTest, StartsOnceAndStopsOnce) {
    for (bool firstClosesFirst : {true, false}) {
        // Taken before the first open, because CmsPlainContext answers with another pointer from
        // then until the last close.
        const ColorConversionContext* builtIn = CmsPlainContext();
        PaletteContext* a = Open();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ClrSystemStartCount(), 1);
        const ColorConversionContext* running = CmsPlainContext();
        EXPECT_NE(running, builtIn);
        EXPECT_EQ(CmsCalibratedContext()->slotState[3], 1);
        PaletteContext* b = Open();
        EXPECT_EQ(ClrSystemStartCount(), 2);
        EXPECT_EQ(CmsPlainContext(), running); // not started again
        ClrClosePaletteContext(firstClosesFirst ? a : b);
        EXPECT_EQ(ClrSystemStartCount(), 1);
        ClrClosePaletteContext(firstClosesFirst ? b : a);
        EXPECT_EQ(ClrSystemStartCount(), 0);
        EXPECT_EQ(CmsPlainContext(), builtIn);
    }
    // Closing null must be accepted: AFailedOpenCountsNoUser does it when its first open fails.
    ClrClosePaletteContext(nullptr);
}

// A palette context that cannot be made counts no user: the colour system stops with the last
// real user, and a first open that fails leaves it stopped.
TEST_F(SystemTest, AFailedOpenCountsNoUser) {
    const ColorConversionContext* builtIn = CmsPlainContext();
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first open" : "second open");
        PaletteContext* other = first ? nullptr : Open();
        // Set after the other context is open, since the limit would make that open fail too.
        standin::SetAllocationLimit(sizeof(PaletteContext)); // the context's block, not the system's
        EXPECT_EQ(Open(), nullptr);
        standin::ResetFailures();
        EXPECT_EQ(ClrSystemStartCount(), first ? 0 : 1);
        // If the failed open had left a user behind, the count would still be 1 after this close.
        // In the first-open round the pointer is null and the count must stay at 0.
        ClrClosePaletteContext(other);
        EXPECT_EQ(ClrSystemStartCount(), 0);
        EXPECT_EQ(CmsPlainContext(), builtIn);
    }
}

TEST_F(SystemTest, ContextSettings) {
    PaletteContext* c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fixedKind, 1);
    EXPECT_EQ(c->useCalibrated, 1);
    // This is 0 on the default screen; DitherLevelsAndBrushes expects 1 when the screen has 8
    // bits.
    EXPECT_EQ(c->paletteDisplay, 0);
    EXPECT_EQ(c->pickerCorrection, 7);
    EXPECT_EQ(c->apart.kind, kPaletteApart);
    // Fatal on failure, because entry 0 is read next.
    ASSERT_EQ(PalGetCount(c, kPaletteCustom), 1);
    char name[64];
    ColorRecord r;
    PalGetEntry(c, kPaletteCustom, 0, &r, name);
    EXPECT_STREQ(name, "Hi");

    char path[MAX_PATH];
    PalGetPaintAreaPath(c, path, MAX_PATH);
    // The bare name is placed under CustomDir, while the roll-up path below keeps its own
    // directory. Both come back in capitals.
    EXPECT_STREQ(path, "D:\\CUSTOM\\PNT.BMP");
    PalGetRollupPaintAreaPath(c, path, MAX_PATH);
    EXPECT_STREQ(path, "E:\\ART\\ROLL.BMP");

    // Each call returns the bank that was set before it: 0 at first, then the 1 just stored. The
    // pair leaves bank 0 in force again.
    EXPECT_EQ(ClrSetCorrectionBank(c, 1), 0);
    EXPECT_EQ(ClrSetCorrectionBank(c, 0), 1);
    // The change is made in the field alone and reaches the configuration when the context closes,
    // so MainIni must be read after the close.
    c->pickerCorrection = 3;
    ClrClosePaletteContext(c);
    EXPECT_NE(MainIni().find("PickerCorrection=3"), std::string::npos);
}

TEST_F(SystemTest, DisplayCorrectionFollowsTheScreen) {
    // The third column is what remains of the flags. slot1 is 2 when bit 0 is kept, as for flags
    // 3, and 1 when bit 1 is kept without it, as for flags 2. The value 16 is dropped, so 1 | 16
    // comes back as 1.
    struct Case {
        int bits, flags, kept;
        int slot1, slot3, slot4, displayKind;
    } cases[] = {
        {24, 3, 3, 2, 1, 0, 0},      {24, 2, 2, 1, 1, 0, 0},
        {24, 4, 0, 0, 0, 0, 0}, // bits 0-1 clear: everything off
        {24, 6 | 8, 14, 1, 1, 1, 1}, {32, 1 | 16, 1, 2, 1, 0, 0},
        {4, 3, 0, 0, 0, 0, 0}, // no palette at 4 bits: no capability
        {8, 2, 2, 1, 1, 0, 0},
    };
    for (const Case& k : cases) {
        standin::DisplayProfile profile;
        profile.bitsPerPixel = k.bits;
        ASSERT_TRUE(standin::SetDisplayProfile(profile));
        PaletteContext* c = Open();
        ASSERT_NE(c, nullptr);
        // Set by hand, so that the check below shows the correction call clearing it, even in the
        // rows where no flag is kept.
        c->realised = 1;
        EXPECT_EQ(PalSetDisplayCorrection(c, k.flags), k.kept) << k.bits << " bits, flags " << k.flags;
        EXPECT_EQ(PalGetDisplayCorrection(c), k.kept);
        EXPECT_EQ(c->realised, 0);
        EXPECT_EQ(c->conversion->slotState[1], k.slot1) << k.bits << " bits, flags " << k.flags;
        EXPECT_EQ(c->conversion->slotState[3], k.slot3);
        EXPECT_EQ(c->conversion->slotState[4], k.slot4);
        // Slot 23 is on in every row, including those where the correction is off.
        EXPECT_EQ(c->conversion->slotState[23], 1);
        EXPECT_EQ(c->conversion->displayKind, k.displayKind);
        // The field holds the masked bit itself, so flags 6 | 8 give 8 here and not 1.
        EXPECT_EQ(c->conversion->gamutWarning, k.kept & 8);
        ClrClosePaletteContext(c);
    }
    EXPECT_EQ(PalGetDisplayCorrection(nullptr), 0);
}

// The structure starts zeroed and BS_SOLID is 0, so a failed GetObjectA would look like a solid
// brush; the expectation on the returned size is what exposes it.
int BrushStyle(HBRUSH brush) {
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    return static_cast<int>(lb.lbStyle);
}

TEST_F(SystemTest, DitherLevelsAndBrushes) {
    HDC screen = GetDC(nullptr);
    int levels = -1, extra = -1;
    EXPECT_EQ(ClrGetDevicePaletteSize(screen), 0);
    EXPECT_EQ(ClrGetDitherLevels(screen, 0, &levels, &extra), 0);
    EXPECT_EQ(levels, 0);
    ReleaseDC(nullptr, screen);

    standin::DisplayProfile profile;
    profile.bitsPerPixel = 8;
    ASSERT_TRUE(standin::SetDisplayProfile(profile));
    // A new device context is taken after the profile changes, so that the calls below see the
    // 8-bit screen.
    screen = GetDC(nullptr);
    EXPECT_EQ(ClrGetDevicePaletteSize(screen), 256);
    ASSERT_EQ(ClrGetDitherLevels(screen, 0, &levels, &extra), 1);
    EXPECT_EQ(levels, 6);
    EXPECT_EQ(extra, 20);

    PaletteContext* c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->paletteDisplay, 1);
    ColorRecord yellow, grey, black, cmykBlack, orange;
    ClrMakeRgb(&yellow, 255, 255, 0);
    ClrMakeRgb(&grey, 128, 128, 128);
    ClrMakeRgb(&black, 0, 0, 0);
    ClrMakeRgb(&orange, 255, 128, 0);
    ClrMake(&cmykBlack, kModelCmyk100, 10, 20, 30, 100);
    // Type 1 gives no brush at all, so the table below holds types 0 and 2.
    EXPECT_EQ(ClrCreateBrush(c, screen, &yellow, 1), nullptr);
    // Type 0 is solid for yellow and black, whose channels are all 0 or 255, and patterned for
    // grey and orange, which have a channel at 128. CMYK with 100 black is solid whatever its
    // other inks, and type 2 makes the same grey solid.
    struct Case {
        const ColorRecord* colour;
        int type;
        int style;
    } cases[] = {
        {&yellow, 0, BS_SOLID}, {&grey, 0, BS_DIBPATTERNPT}, {&orange, 0, BS_DIBPATTERNPT},
        {&black, 0, BS_SOLID},  {&cmykBlack, 0, BS_SOLID},   {&grey, 2, BS_SOLID},
    };
    for (const Case& k : cases) {
        HBRUSH brush = ClrCreateBrush(c, screen, k.colour, k.type);
        ASSERT_NE(brush, nullptr);
        int style = BrushStyle(brush);
        // Either DIB pattern style passes, since the style reported for a brush made from a DIB
        // need not be BS_DIBPATTERNPT.
        EXPECT_TRUE(style == k.style || (k.style == BS_DIBPATTERNPT && style == BS_DIBPATTERN))
            << "colour " << static_cast<int>(k.colour->value[2]) << " type " << k.type << " style " << style;
        DeleteObject(brush);
    }
    // With the flag set, the grey that gave a pattern for type 0 above gives a solid brush.
    c->ditherFlag = 1;
    HBRUSH brush = ClrCreateBrush(c, screen, &grey, 0);
    EXPECT_EQ(BrushStyle(brush), BS_SOLID);
    DeleteObject(brush);
    ClrClosePaletteContext(c);
    ReleaseDC(nullptr, screen);
}

} // namespace

namespace {

// The contexts are handed a real screen record, as the common controls do; it is made after
// the display profile is chosen, since it reads the screen's depth when made.
class DisplayPaletteTest : public SystemTest {
  protected:
    void TearDown() override {
        ScreenInfoFree(screen_);
        SystemTest::TearDown();
    }
    // Frees any earlier record first; on a test's first call that pointer is null. The assertion
    // leaves this helper, not the test that called it.
    void MakeScreen() {
        ScreenInfoFree(screen_);
        screen_ = ScreenInfoCreate();
        ASSERT_NE(screen_, nullptr);
    }
    // The context borrows the record and the fixture owns it, so tests close their contexts before
    // TearDown frees the screen.
    PaletteContext* OpenOnScreen() {
        PaletteContext* c = Open();
        if (c) c->screen = screen_;
        return c;
    }
    ScreenInfo* screen_ = nullptr;
};

TEST_F(DisplayPaletteTest, NoPaletteOnDeepScreens) {
    MakeScreen();
    PaletteContext* c = OpenOnScreen();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PalRealizePalette(c, nullptr), 0);
    // Being realised does not mean having a palette: a deep screen sets this flag with nothing
    // created.
    EXPECT_EQ(c->realised, 1);
    EXPECT_EQ(c->paletteCreated, 0);
    EXPECT_EQ(PalGetDisplayPalette(c), nullptr);
    ClrClosePaletteContext(c);
}

TEST_F(DisplayPaletteTest, PalettesAreMadeOnceAndShared) {
    standin::DisplayProfile profile;
    profile.bitsPerPixel = 8;
    ASSERT_TRUE(standin::SetDisplayProfile(profile));
    MakeScreen();
    PaletteContext* a = OpenOnScreen();
    PaletteContext* b = OpenOnScreen();
    ASSERT_NE(b, nullptr);
    PalRealizePalette(a, nullptr);
    HPALETTE palette = PalGetDisplayPalette(a);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(a->paletteCreated, 1);
    // The screen record holds the same handle as the context.
    EXPECT_EQ(screen_->gdiPalette, palette);
    PALETTEENTRY entries[236];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 236, entries), 236u);
    // The standard 236-colour palette: entry 10 is (red 0, green 51, blue 204).
    EXPECT_EQ(entries[10].peRed, 0);
    EXPECT_EQ(entries[10].peGreen, 51);
    EXPECT_EQ(entries[10].peBlue, 204);
    EXPECT_EQ(entries[10].peFlags, PC_NOCOLLAPSE);

    PalRealizePalette(b, nullptr);
    EXPECT_EQ(PalGetDisplayPalette(b), palette); // the cached plain palette

    HDC screen = GetDC(nullptr);
    // Selecting writes the dither value into the shared screen record: 6 for a context with the
    // flag set and 3 for one without. The last context selected decides what the record holds.
    b->ditherFlag = 1;
    PalSelectPalette(b, screen);
    EXPECT_EQ(ScreenInfoGetDither(screen_), 6);
    PalSelectPalette(a, screen);
    EXPECT_EQ(ScreenInfoGetDither(screen_), 3);
    ReleaseDC(nullptr, screen);

    // A correction change gives the palette up; the corrected one is another cache entry.
    EXPECT_EQ(PalSetDisplayCorrection(a, 2), 2);
    EXPECT_EQ(a->realised, 0);
    EXPECT_EQ(screen_->gdiPalette, nullptr);
    EXPECT_EQ(screen_->correction, a->conversion);
    PalRealizePalette(a, nullptr);
    EXPECT_NE(PalGetDisplayPalette(a), nullptr);
    EXPECT_NE(PalGetDisplayPalette(a), palette);
    // Kept before detaching, because the context answers null afterwards.
    HPALETTE held = PalGetDisplayPalette(a);
    EXPECT_EQ(PalDetachPalette(a), held);
    EXPECT_EQ(PalGetDisplayPalette(a), nullptr);
    ClrClosePaletteContext(a);
    ClrClosePaletteContext(b);
}

} // namespace
