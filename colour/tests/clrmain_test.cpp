// Colour records: the model converters with their exact integer rounding, normalisation,
// comparison and the routing of the general converter.
#include "clrcms.h"
#include "clrinks.h"
#include "clrmain.h"
#include "colour_test.h"

#include <cstring>

namespace {

// Runs colour records through the converters and compares the stored bytes exactly, so a change of
// rounding shows up. A record holds a model number and four value bytes whose meaning depends on
// the model: RGB keeps blue first, the hue models keep a signed 16-bit hue in the first two bytes,
// and black/white spreads one 32-bit number over the four. Small helpers hide that layout. The
// direct converters are tested before the general one, which picks a route between two models, and
// the row converters come last.
struct Rgb {
    int red, green, blue;
};

ColorRecord MakeRgb(Rgb c) {
    ColorRecord r;
    ClrMakeRgb(&r, c.red, c.green, c.blue);
    return r;
}

// The hue overwrites the two zeros passed as the first value bytes. The last two arguments depend
// on the model: saturation and brightness for HSB, lightness and saturation for HLS.
ColorRecord MakeHue(int model, int hue, int b2, int b3) {
    ColorRecord r;
    ClrMake(&r, model, 0, 0, b2, b3);
    ClrSetS16(&r, 0, static_cast<int16_t>(hue));
    return r;
}

Rgb RgbOf(const ColorRecord& r) {
    EXPECT_EQ(r.model, kModelRgb);
    return {r.value[2], r.value[1], r.value[0]};
}

class ClrMainTest : public ColourTest {
  protected:
    void TearDown() override {
        InkTableRelease();
        ColourTest::TearDown();
    }
};

TEST_F(ClrMainTest, RgbToHsbAndBack) {
    // Brightness is the largest channel and saturation the spread relative to it: 128, 64, 32
    // gives (128 - 32) * 255 / 128 = 191, with hue 60 * 32 / 96 = 20. Greys and black have no
    // spread to divide by and come out with hue and saturation 0.
    struct Case {
        Rgb rgb;
        int hue, saturation, brightness;
    } cases[] = {
        {{255, 0, 0}, 0, 255, 255},    {{0, 0, 255}, 240, 255, 255}, {{255, 0, 100}, 336, 255, 255},
        {{128, 64, 32}, 20, 191, 128}, {{0, 255, 0}, 120, 255, 255}, {{50, 50, 50}, 0, 0, 50},
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ColorRecord in = MakeRgb(c.rgb), out;
        in.paletteKind = 2;
        ClrRgbToHsb(&out, &in);
        EXPECT_EQ(out.model, kModelHsb);
        EXPECT_EQ(out.paletteKind, kPaletteCustom);
        EXPECT_EQ(ClrGetS16(&out, 0), c.hue) << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue;
        EXPECT_EQ(out.value[2], c.saturation);
        EXPECT_EQ(out.value[3], c.brightness);
    }
}

TEST_F(ClrMainTest, HsbToRgbFixedPoint) {
    // Hues are whole degrees, so a round trip can drift: blue 100 became hue 336 in the test
    // above, and 24 / 60 of 255 brings back 102. Hue 360 gives the same colour as 0.
    struct Case {
        int hue, s, v;
        Rgb rgb;
    } cases[] = {
        {0, 255, 255, {255, 0, 0}},     {360, 255, 255, {255, 0, 0}},  {120, 255, 255, {0, 255, 0}},
        {240, 255, 255, {0, 0, 255}},   {30, 255, 255, {255, 128, 0}}, {90, 0, 77, {77, 77, 77}},
        {336, 255, 255, {255, 0, 102}}, {20, 191, 128, {128, 64, 32}},
    };
    for (const Case& c : cases) {
        ColorRecord in = MakeHue(kModelHsb, c.hue, c.s, c.v), out;
        ClrHsbToRgb(&out, &in);
        Rgb got = RgbOf(out);
        EXPECT_EQ(got.red, c.rgb.red) << "hue " << c.hue;
        EXPECT_EQ(got.green, c.rgb.green) << "hue " << c.hue;
        EXPECT_EQ(got.blue, c.rgb.blue) << "hue " << c.hue;
    }
}

TEST_F(ClrMainTest, HlsBothWays) {
    // Lightness is (largest + smallest) / 2 cut to a whole number, so pure red gets 127 and
    // returns as 254. With 200, 100, 50 nothing is cut off and the trip is exact: 250 / 2 = 125
    // and 150 * 255 / 250 = 153.
    struct Case {
        Rgb rgb;
        int hue, l, s;
        Rgb back;
    } cases[] = {
        {{255, 0, 0}, 0, 127, 255, {254, 0, 0}},         {{0, 255, 0}, 120, 127, 255, {0, 254, 0}},
        {{200, 100, 50}, 20, 125, 153, {200, 100, 50}},  {{255, 255, 255}, 0, 255, 0, {255, 255, 255}},
        {{60, 200, 255}, 197, 157, 255, {59, 199, 255}},
    };
    for (const Case& c : cases) {
        ColorRecord in = MakeRgb(c.rgb), hls, back;
        ClrRgbToHls(&hls, &in);
        EXPECT_EQ(hls.model, kModelHls);
        EXPECT_EQ(ClrGetS16(&hls, 0), c.hue);
        EXPECT_EQ(hls.value[2], c.l);
        EXPECT_EQ(hls.value[3], c.s);
        ClrHlsToRgb(&back, &hls);
        Rgb got = RgbOf(back);
        EXPECT_EQ(got.red, c.back.red) << c.rgb.red;
        EXPECT_EQ(got.green, c.back.green) << c.rgb.red;
        EXPECT_EQ(got.blue, c.back.blue) << c.rgb.red;
    }
}

TEST_F(ClrMainTest, YiqBothWays) {
    struct Case {
        Rgb rgb;
        int y, i, q;
        Rgb back;
    } cases[] = {
        {{255, 255, 255}, 255, 100, 100, {255, 255, 255}},
        {{255, 0, 0}, 76, 176, 127, {255, 0, 0}},
        {{0, 0, 0}, 0, 100, 100, {1, 0, 0}}, // the +0.5 terms lift red
        {{0, 0, 255}, 29, 59, 140, {1, 0, 255}},
    };
    for (const Case& c : cases) {
        ColorRecord in = MakeRgb(c.rgb), yiq, back;
        ClrRgbToYiq(&yiq, &in);
        EXPECT_EQ(yiq.model, kModelYiq);
        EXPECT_EQ(yiq.value[0], c.y) << c.rgb.red << "," << c.rgb.blue;
        EXPECT_EQ(yiq.value[1], c.i) << c.rgb.red << "," << c.rgb.blue;
        EXPECT_EQ(yiq.value[2], c.q) << c.rgb.red << "," << c.rgb.blue;
        ClrYiqToRgb(&back, &yiq);
        Rgb got = RgbOf(back);
        EXPECT_EQ(got.red, c.back.red);
        EXPECT_EQ(got.green, c.back.green);
        EXPECT_EQ(got.blue, c.back.blue);
    }
}

TEST_F(ClrMainTest, SimpleConvertersRoundAsDocumented) {
    ColorRecord in, out;
    // CMYK scales round halves away from zero.
    ClrMake(&in, kModelCmyk100, 50, 100, 1, 0);
    // 50 * 255 / 100 = 127.5 becomes 128, and 1 gives 2.55, so 3. The way back below returns 50
    // and 1 again.
    ClrCmyk100ToCmyk255(&out, &in);
    EXPECT_EQ(out.model, kModelCmyk255);
    EXPECT_EQ(std::memcmp(out.value, "\x80\xff\x03\x00", 4), 0);
    ClrMake(&in, kModelCmyk255, 128, 255, 3, 1);
    ClrCmyk255ToCmyk100(&out, &in);
    EXPECT_EQ(std::memcmp(out.value, "\x32\x64\x01\x00", 4), 0);

    ClrMakeRgb(&in, 10, 20, 30);
    ClrRgbToCmy(&out, &in);
    EXPECT_EQ(out.model, kModelCmy);
    EXPECT_EQ(std::memcmp(out.value, "\xf5\xeb\xe1", 3), 0);
    // CMY bytes start with cyan, the complement of red, while RGB starts with blue, so the order
    // turns round. In place, the converter has to read the bytes before it overwrites them.
    ClrCmyToRgb(&out, &out);
    EXPECT_TRUE(ClrEqual(&out, &in));

    ClrRgbToGrey(&out, &in); // (20*587 + 10*299 + 30*114) / 1000
    EXPECT_EQ(out.model, kModelGrey);
    EXPECT_EQ(out.value[0], 18);

    // White starts at 128, and the result is a 32-bit number across the four value bytes.
    for (auto [grey, bw] : {std::pair{127, 0}, {128, 1}, {0, 0}, {255, 1}}) {
        ClrMake(&in, kModelGrey, grey);
        ClrGreyToBlackWhite(&out, &in);
        EXPECT_EQ(out.model, kModelBlackWhite);
        EXPECT_EQ(ClrGetS32(&out), bw) << grey;
    }
}

// A converter given a record of another model writes model 0, kind 5 and reserved 0, and leaves
// the output's value bytes as they were (also when the output is the input).
TEST_F(ClrMainTest, WrongModelGivesModelNoneAndKeepsTheOutputsValues) {
    ColorRecord in, out;
    ClrMake(&in, kModelGrey, 9, 8, 7, 6);
    in.paletteKind = 2;
    in.reserved = 77;
    ClrMake(&out, kModelCmyk255, 0xA1, 0xA2, 0xA3, 0xA4);
    out.reserved = 5;
    ClrRgbToHsb(&out, &in);
    EXPECT_EQ(out.model, kModelNone);
    EXPECT_EQ(out.paletteKind, kPaletteCustom);
    EXPECT_EQ(out.reserved, 0u);
    EXPECT_EQ(std::memcmp(out.value, "\xA1\xA2\xA3\xA4", 4), 0);
    ClrHsbToRgb(&in, &in);
    EXPECT_EQ(in.model, kModelNone);
    EXPECT_EQ(std::memcmp(in.value, "\x09\x08\x07\x06", 4), 0);
}

TEST_F(ClrMainTest, NormalizeClampsByModel) {
    // Hues and the black/white number are stored low byte first: 0x69, 0x01 is 361. Both are
    // signed and are cut from above, so the negative ones here pass unchanged.
    struct Case {
        int model;
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {kModelCmyk100, {101, 100, 255, 7}, {100, 100, 100, 7}},
        {kModelHsb, {0x69, 0x01, 5, 6}, {0x68, 0x01, 5, 6}}, // hue 361 -> 360
        {kModelHls, {0xFF, 0xFF, 5, 6}, {0xFF, 0xFF, 5, 6}}, // hue -1 stays
        {kModelBlackWhite, {7, 0, 0, 0}, {1, 0, 0, 0}},
        {kModelBlackWhite, {0xFB, 0xFF, 0xFF, 0xFF}, {0xFB, 0xFF, 0xFF, 0xFF}}, // -5 stays
        {kModelCmyk255, {255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        ColorRecord r{};
        r.model = static_cast<uint16_t>(c.model);
        std::memcpy(r.value, c.in, 4);
        EXPECT_EQ(ClrNormalize(&r), 1);
        EXPECT_EQ(r.paletteKind, kPaletteCustom);
        EXPECT_EQ(std::memcmp(r.value, c.out, 4), 0) << c.model;
    }
}

TEST_F(ClrMainTest, EqualComparesOnlyTheBytesAModelUses) {
    // No bytes are compared for model 10, so two such records are equal whatever they hold. The
    // differing palette kinds set below do not count either.
    struct Case {
        int model;
        uint8_t a[4], b[4];
        int equal;
    } cases[] = {
        {kModelGrey, {9, 1, 2, 3}, {9, 4, 5, 6}, 1}, {kModelRgb, {1, 2, 3, 4}, {1, 2, 3, 9}, 1},
        {kModelRgb, {1, 2, 3, 4}, {1, 2, 4, 4}, 0},  {kModelCmyk100, {1, 2, 3, 4}, {1, 2, 3, 5}, 0},
        {10, {1, 2, 3, 4}, {5, 6, 7, 8}, 1},
    };
    for (const Case& c : cases) {
        ColorRecord a{}, b{};
        a.model = b.model = static_cast<uint16_t>(c.model);
        a.paletteKind = 3;
        std::memcpy(a.value, c.a, 4);
        std::memcpy(b.value, c.b, 4);
        EXPECT_EQ(ClrEqual(&a, &b), c.equal) << c.model;
    }
    // Both are black, but nothing is converted first: different models are unequal.
    ColorRecord grey, rgb;
    ClrMake(&grey, kModelGrey, 0);
    ClrInitRgbBlack(&rgb);
    EXPECT_EQ(ClrEqual(&grey, &rgb), 0);
}

TEST_F(ClrMainTest, ConvertModelRoutes) {
    ColorRecord registration, cmyk100, rgb, hsb, bw, cmy;
    ClrMake(&registration, kModelRegistration, 100, 100, 100, 100);
    ClrMake(&cmyk100, kModelCmyk100, 0, 0, 0, 100);
    ClrMakeRgb(&rgb, 255, 128, 0);
    hsb = MakeHue(kModelHsb, 200, 10, 99);
    ClrMake(&bw, kModelBlackWhite, 0xFB, 0xFF, 0xFF, 0xFF);
    ClrMake(&cmy, kModelCmy, 245, 235, 225);

    // Grey from HSB is the brightness byte itself, 99, which is below 128 and so turns black in
    // black/white. Black/white to grey takes a nonzero number as white, so -5 gives 255. From RGB
    // to CMYK, green 128 gives magenta 127, or 50 in percent.
    struct Case {
        const ColorRecord* in;
        int target;
        int model; // 99: the output is left as prepared
        uint8_t value[4];
    } cases[] = {
        {&registration, kModelCmyk255, kModelCmyk255, {255, 255, 255, 255}},
        {&registration, kModelCmyk100, kModelCmyk100, {100, 100, 100, 100}},
        {&registration, kModelRgb, kModelRgb, {0, 0, 0, 0}},
        {&registration, kModelGrey, 99, {}},
        {&registration, kModelHsb, 99, {}},
        {&cmyk100, kModelRgb, kModelRgb, {0, 0, 0, 0}},
        {&rgb, kModelCmyk255, kModelCmyk255, {0, 127, 255, 0}},
        {&rgb, kModelCmyk100, kModelCmyk100, {0, 50, 100, 0}},
        {&rgb, kModelCmy, kModelCmy, {0, 127, 255, 0}},
        {&rgb, kModelRegistration, kModelRegistration, {100, 100, 100, 100}},
        {&rgb, 13, 99, {}},
        {&hsb, kModelGrey, kModelGrey, {99, 0, 0, 0}},
        {&hsb, kModelBlackWhite, kModelBlackWhite, {0, 0, 0, 0}},
        {&bw, kModelGrey, kModelGrey, {255, 0, 0, 0}},
        {&bw, kModelRgb, kModelRgb, {255, 255, 255, 0}},
        {&cmy, kModelRgb, kModelRgb, {30, 20, 10, 0}},
        {&cmy, kModelGrey, kModelGrey, {18, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ColorRecord out;
        // Model 99 and the 0xAA bytes are a marker: if they are still there afterwards, the pair
        // of models was refused and the output left alone.
        ClrMake(&out, 99, 0xAA, 0xAA, 0xAA, 0xAA);
        ClrConvertModel(&out, c.target, c.in);
        EXPECT_EQ(out.model, c.model) << "from " << c.in->model << " to " << c.target;
        if (c.model == 99) {
            EXPECT_EQ(out.value[0], 0xAA);
            continue;
        }
        int used = c.model == kModelGrey ? 1 : c.model == kModelRgb || c.model == kModelCmy ? 3 : 4;
        EXPECT_EQ(std::memcmp(out.value, c.value, used), 0) << "from " << c.in->model << " to " << c.target;
    }
}

TEST_F(ClrMainTest, ModelTenIsNeverConverted) {
    ColorRecord ten{}, out;
    ten.model = 10;
    // Target 10 is in the list too: not even a copy to the same model is made.
    for (int target : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        ClrMake(&out, 99, 1, 2, 3, 4);
        ClrConvertModel(&out, target, &ten);
        EXPECT_EQ(out.model, 99) << target;
    }
}

TEST_F(ClrMainTest, InPlaceConversionsAndCopiesKeepTheKind) {
    ColorRecord r;
    ClrMakeRgb(&r, 128, 64, 32);
    r.paletteKind = 7;
    ColorRecord copy;
    // Equal models are copied with their kind, 7 here, whereas the real conversion below sets
    // custom.
    ClrConvertModel(&copy, kModelRgb, &r);
    EXPECT_EQ(copy.paletteKind, 7);
    // The hue goes into the bytes that held blue and green, so the source has to be read first.
    ClrConvertModel(&r, kModelHsb, &r);
    EXPECT_EQ(r.paletteKind, kPaletteCustom);
    EXPECT_EQ(ClrGetS16(&r, 0), 20);
    EXPECT_EQ(r.value[2], 191);
}

TEST_F(ClrMainTest, RowConversionsPlainFormulasInPlace) {
    // Two pixels: RGB rows are padded to 8 bytes; CMYK rows hold 8 bytes too.
    uint8_t rows[16] = {0, 128, 255, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
    // In place, the CMYK of a row's first pixel covers bytes 0 to 3, and byte 3 is the blue of the
    // second RGB pixel, so that pixel has to be read before it is overwritten.
    CmsRowsRgbToCmyk(nullptr, rows, rows, 2, 2);
    EXPECT_EQ(std::memcmp(rows, "\x00\x7f\xff\x00\x00\x00\x00\xff", 8), 0);
    // Black is the smallest complement and is taken out of the other three: blue 10, green 20, red
    // 30 have complements 245, 235, 225, which leaves cyan 0, magenta 10, yellow 20 and black 225
    // (0xE1).
    EXPECT_EQ(std::memcmp(rows + 8, "\x00\x0a\x14\xe1\x00\x0a\x14\xc3", 8), 0);
    CmsRowsCmykToRgb(nullptr, rows, rows, 2, 2);
    // The padding bytes 6 and 7 come back as zeros, although they held CMYK data after the first
    // call.
    EXPECT_EQ(std::memcmp(rows, "\x00\x80\xff\x00\x00\x00\x00\x00", 8), 0);
    EXPECT_EQ(std::memcmp(rows + 8, "\x0a\x14\x1e\x28\x32\x3c\x00\x00", 8), 0);
}

} // namespace
