/*
 * Converts LOGFONT weights and italic flags to style bits and back, then drives the font table
 * through adding, merging, lookup and style fitting. Each weight from 100 to 900 has an upright
 * bit followed by its italic bit. The table is shared state, so the second test resets it first,
 * and the indexes it checks follow the order of adding.
 */
#include "fonts_test.h"

#include <cstring>

namespace {

// The name must fit lfFaceName, 32 bytes with the terminator, since strcpy does no length check.
LOGFONTA Face(const char* name, BYTE charSet = ANSI_CHARSET) {
    LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, name);
    lf.lfCharSet = charSet;
    return lf;
}

} // namespace

TEST(FMfnttab, WeightsAndStyleBitsConvertBothWays) {
    // The bit is 2 * (weight / 100 - 1), plus 1 for italic: 700 italic gives 12 + 1 = 13, and 899
    // counts as 800, bit 14. Weight 0 gives bit 0 even with italic set, and 1000 is held at 900.
    struct Case {
        LONG weight;
        BYTE italic;
        uint32_t style;
    } cases[] = {{0, 1, 1u << 0},    {99, 0, 1u << 0},   {100, 0, 1u << 0},
                 {400, 0, 1u << 6},  {450, 0, 1u << 6},  {700, 1, 1u << 13},
                 {899, 0, 1u << 14}, {900, 1, 1u << 17}, {1000, 0, 1u << 16}};
    for (const Case& c : cases) {
        LOGFONTA lf{};
        lf.lfWeight = c.weight;
        lf.lfItalic = c.italic;
        EXPECT_EQ(FMWeightToStyle(&lf), c.style) << c.weight;
    }
    // With several bits set the lowest decides: bits 6 and 12 give 400, not 700. An empty mask
    // reads as 400 upright.
    struct Back {
        uint32_t style;
        LONG weight;
        BYTE italic;
    } back[] = {{1u << 0, 100, 0},
                {1u << 13, 700, 1},
                {1u << 16, 900, 0},
                {0, 400, 0},
                {(1u << 6) | (1u << 12), 400, 0},
                {(1u << 18) | (1u << 7), 400, 1}};
    for (const Back& b : back) {
        LOGFONTA lf{};
        FMStyleToWeight(&b.style, &lf);
        EXPECT_EQ(lf.lfWeight, b.weight) << std::hex << b.style;
        EXPECT_EQ(lf.lfItalic, b.italic) << std::hex << b.style;
    }
}

TEST_F(FontsTest, FacesMergeByNameWithTheirFlags) {
    FMTableReset();
    LOGFONTA symbol = Face("Pi Font", SYMBOL_CHARSET);
    ASSERT_EQ(FMAddInstalledFont(&symbol, 1u << 6, 1, 0, 0, 1, 1), 1);
    ASSERT_EQ(FMAddInstalledFont(&symbol, 1u << 6, 0, 0, 0, 1, 1), 1);
    LOGFONTA gdi = Face("Serif Face");
    ASSERT_EQ(FMAddInstalledFont(&gdi, 1u << 6, 0, 0, 0, 1, 1), 1);
    // Differs from "Serif Face" only in case, so it joins index 1 instead of adding an entry.
    LOGFONTA type1 = Face("SERIF FACE");
    ASSERT_EQ(FMAddInstalledFont(&type1, (1u << 12) | (1u << 18), 0, 0, 0, 0, 1), 1);
    LOGFONTA second = Face("serif face");
    ASSERT_EQ(FMAddInstalledFont(&second, 1u << 1, 0, 0, 0, 1, 1), 1);
    LOGFONTA excluded = Face("excluded sans");
    ASSERT_EQ(FMAddInstalledFont(&excluded, 1u << 6, 0, 0, 0, 1, 1), 1);

    EXPECT_EQ(FMGetFontCount(), 3);
    EXPECT_EQ(FMGetTextFontCount(), 3);
    FontInfo info;
    ASSERT_EQ(FMTableGetInfo(0, &info), 1);
    EXPECT_EQ(info.flags, kFontInfoSymbol | kFontInfoText | kFontInfoAvailable);
    ASSERT_EQ(FMTableGetInfo(1, &info), 1);
    EXPECT_EQ(info.technology, 0);
    EXPECT_EQ(info.styles, (1u << 6) | (1u << 12)); // weight bits only join from the Type 1 face
    ASSERT_EQ(FMTableGetInfo(2, &info), 1);
    EXPECT_EQ(info.flags, kFontInfoText | kFontInfoExcluded | kFontInfoAvailable);
    EXPECT_EQ(FMTableGetInfo(3, &info), 0);
    // An index past the end returns 0 but still writes 400 upright, bit 6.
    uint32_t styles = 0;
    EXPECT_EQ(FMTableGetStyles(7, &styles), 0);
    EXPECT_EQ(styles, 64u);

    uint32_t bold = 1u << 12, light = 1u << 4;
    EXPECT_EQ(FMTableFindStyled("serif FACE", &bold), 1);
    EXPECT_EQ(FMTableFindStyled("serif FACE", &light), -1);

    // 5u << 27 sets bits 27 and 29, above the weight bits, and they must come through unchanged.
    struct Fit {
        int index;
        uint32_t style, fitted;
        int result;
    } fits[] = {
        {1, (1u << 4) | (1u << 6), 1u << 6, 0}, // lowest of several bits, then 400 upright
        {1, (1u << 12) | (5u << 27), (1u << 12) | (5u << 27), 1},
        {1, 1u << 13, 1u << 6, 0},
    };
    for (const Fit& f : fits) {
        uint32_t s = f.style;
        EXPECT_EQ(FMFitStyle(f.index, &s), f.result) << std::hex << f.style;
        EXPECT_EQ(s, f.fitted) << std::hex << f.style;
    }
    // Emptied again so that "Odd" takes index 0.
    FMTableReset();
    LOGFONTA odd = Face("Odd");
    FMAddInstalledFont(&odd, (1u << 4) | (1u << 9), 0, 0, 0, 1, 1);
    uint32_t s = (1u << 4) | (1u << 6);
    EXPECT_EQ(FMFitStyle(0, &s), 1); // keeps bit 4, which the font has
    EXPECT_EQ(s, 1u << 4);
    s = 1u << 13;
    EXPECT_EQ(FMFitStyle(0, &s), 0); // no 400 upright: the font's lowest bit
    EXPECT_EQ(s, 1u << 4);
    FMTableFree();
    EXPECT_EQ(FMGetFontCount(), 0);
}
