// The text form of colours: what the writer makes per model, and reading it back, in named
// and numeric form, with defaults for texts that name no colour.
#include "clrinks.h"
#include "clrmain.h"
#include "colour_test.h"

#include <cstring>
#include <string>

namespace {

class ClrTextTest : public ColourTest {
  protected:
    // The ink table is released before the base class tears down, so one test's inks do not reach
    // the next.
    void TearDown() override {
        InkTableRelease();
        ColourTest::TearDown();
    }
};

// The kind is stored after ClrMake has filled the record, so it stands whatever ClrMake puts
// there.
ColorRecord Make(int model, int kind, int v0, int v1 = 0, int v2 = 0, int v3 = 0) {
    ColorRecord r;
    ClrMake(&r, model, v0, v1, v2, v3);
    r.paletteKind = static_cast<uint16_t>(kind);
    return r;
}

// Hues such as 336 do not fit a byte, so they are stored as 16 bits over the first two value
// bytes. The HSB and HLS cases therefore pass 0, 0 ahead of their other two values.
ColorRecord WithS16(ColorRecord r, int value) {
    ClrSetS16(&r, 0, static_cast<int16_t>(value));
    return r;
}

TEST_F(ClrTextTest, WritesAndReadsBack) {
    ColorRecord bw = Make(kModelBlackWhite, 5, 0);
    ClrSetS32(&bw, -5);
    ColorRecord spot;
    ClrMakeSpot(&spot, 12, 40);
    // RGB records hold blue first, so bytes 0, 128, 255 are written as 255,128,0. The Lab byte
    // 0xF6 is signed: 246 - 256 = -10. Where the text says Custom, the kind comes back as 5
    // whatever it was, as for the CMYK255 case with kind 2.
    struct Case {
        ColorRecord record;
        const char* text;
        int kindBack;
    } cases[] = {
        {Make(kModelRgb, 5, 0, 128, 255), "RGB,255,128,0,Custom", 5},
        {Make(kModelRgb, 9, 1, 2, 3), "RGB,3,2,1,Fixed9", 9},
        {Make(kModelCmyk100, 2, 10, 20, 30, 40), "CMYK,10,20,30,40,Fixed2", 2},
        {Make(kModelCmyk100, 0, 1, 2, 3, 4), "CMYK,1,2,3,4,Custom", 5},
        {Make(kModelCmyk255, 2, 200, 0, 1, 255), "CMYK255,200,0,1,255,Custom", 5},
        {Make(kModelCmy, 4, 7, 8, 9), "CMY,7,8,9,Custom", 5},
        {WithS16(Make(kModelHsb, 5, 0, 0, 191, 128), 336), "HSB,336,191,128,Custom", 5},
        {WithS16(Make(kModelHls, 5, 0, 0, 125, 153), 20), "HLS,20,125,153,Custom", 5},
        {bw, "BW,-5,Custom", 5},
        {Make(kModelGrey, 5, 77), "Grey,77,Custom", 5},
        {Make(kModelYiq, 5, 76, 176, 127), "YIQ,76,176,127,Custom", 5},
        {Make(kModelLab, 5, 128, 0xF6, 20), "Lab,128,-10,20,Custom", 5},
        {spot, "Spot,12,40,Inks", 3},
    };
    for (const Case& c : cases) {
        // The writer gets a copy because it can change the record, as it does for kModelNone in
        // the next test.
        ColorRecord record = c.record;
        char text[kClrTextSize] = "";
        ClrColorToText(&record, text);
        EXPECT_STREQ(text, c.text);
        ColorRecord back;
        ClrInitRgbBlack(&back);
        ClrColorFromText(&back, text);
        EXPECT_TRUE(ClrEqual(&back, &c.record)) << c.text;
        EXPECT_EQ(back.paletteKind, c.kindBack) << c.text;
    }
}

TEST_F(ClrTextTest, ModelNoneIsWrittenAsCmykAndOthersNotAtAll) {
    ColorRecord none = Make(kModelNone, 5, 1, 2, 3, 4);
    char text[kClrTextSize] = "";
    ClrColorToText(&none, text);
    EXPECT_EQ(none.model, kModelCmyk100);
    EXPECT_STREQ(text, "CMYK,1,2,3,4,Custom");
    for (int model : {10, 13, 20}) {
        ColorRecord r = Make(model, 5, 1);
        std::strcpy(text, "keep");
        ClrColorToText(&r, text);
        EXPECT_STREQ(text, "keep") << model;
    }
}

TEST_F(ClrTextTest, ReadsNumericAndOddTexts) {
    // After the 0x token, three numbers make RGB and four make CMYK. A number starts at the first
    // digit of its token and ends at the next non-digit, so "b 5x7" gives 5. Names are
    // case-sensitive: "Purple" still reads as CMYK, but "rgb" leaves the default.
    struct Case {
        const char* text;
        int model;
        uint8_t value[4];
        int kind;
    } cases[] = {
        {"0x5,10,20,30", kModelRgb, {30, 20, 10, 0}, 5},
        {"0x5,10,20,30,Fixed2", kModelRgb, {30, 20, 10, 0}, 5}, // numeric texts take kind 5
        {"0x,1,2,3,4", kModelCmyk100, {1, 2, 3, 4}, 5},
        {"RGB", kModelRgb, {0, 0, 0, 0}, 5},
        {"Purple,1,2,3,4,Fixed7", kModelCmyk100, {1, 2, 3, 4}, 7},
        {"RGB,,,1,2,3,,Unknown", kModelRgb, {3, 2, 1, 0}, 5}, // empty tokens are skipped
        {"RGB,r300,g=20,b 5x7,Apart", kModelRgb, {5, 20, 300 & 0xFF, 0}, 4},
        {"rgb,1,2,3", kModelRgb, {0x11, 0x22, 0x33, 0}, 5}, // not a colour: the default
    };
    for (const Case& c : cases) {
        ColorRecord r;
        ClrMakeRgb(&r, 0x33, 0x22, 0x11);
        std::string text = c.text;
        ClrColorFromText(&r, text.data());
        EXPECT_EQ(r.model, c.model) << c.text;
        EXPECT_EQ(std::memcmp(r.value, c.value, 4), 0) << c.text;
        EXPECT_EQ(r.paletteKind, c.kind) << c.text;
    }
}

TEST_F(ClrTextTest, EmptyTextKeepsTheNormalisedDefault) {
    InstallConfig("[Config]\r\nDataDir=d:\\nothing\r\n");
    // Answers any message box with OK, so the test cannot wait for a user.
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    // Kind 0 and the value 150 are both out of order on purpose: the default comes back as Custom
    // with 150 cut to 100.
    ColorRecord r = Make(kModelCmyk100, 0, 150, 2, 3, 4);
    char empty[] = ",,";
    ClrColorFromText(&r, empty);
    EXPECT_EQ(r.model, kModelCmyk100);
    EXPECT_EQ(r.value[0], 100);
    EXPECT_EQ(r.paletteKind, kPaletteCustom);

    // An undefined ink cannot serve as the default, so white takes its place.
    ClrMakeSpot(&r, 600, 100); // undefined ink
    char none[] = "";
    ClrColorFromText(&r, none);
    ColorRecord white;
    ClrInitRgbWhite(&white);
    EXPECT_TRUE(ClrEqual(&r, &white));
}

} // namespace
