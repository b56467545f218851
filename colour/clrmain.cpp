// Colour records: initialisers, normalisation, comparison and the single-colour converters
// between colour models, with the general converter that routes any model to any other.
#include "clrmain.h"
#include "clrcms.h"
#include "clrinks.h"

#include "win32/win32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Bytes combine low first, and the cast to int16_t restores the sign: bytes 0x68, 0x01 give 360
// and 0xFF, 0xFF give -1. Callers that need an unsigned reading, as for tints, cast the result
// back to uint16_t.
int16_t ClrGetS16(const ColorRecord* record, int offset) {
    return static_cast<int16_t>(record->value[offset] | record->value[offset + 1] << 8);
}

// Touches just the two bytes at offset. ClrMake writes the four value bytes, so a wide field has
// to be set after ClrMake, not before.
void ClrSetS16(ColorRecord* record, int offset, int16_t v) {
    record->value[offset] = static_cast<uint8_t>(v & 0xFF);
    record->value[offset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int32_t ClrGetS32(const ColorRecord* record) {
    // The top byte is widened to unsigned before its shift, because as a promoted int a byte of
    // 128 or more would be shifted into the sign bit.
    uint32_t v = record->value[0] | record->value[1] << 8 | record->value[2] << 16 |
                 static_cast<uint32_t>(record->value[3]) << 24;
    return static_cast<int32_t>(v);
}

void ClrSetS32(ColorRecord* record, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        record->value[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Keeps the low 8 bits of each value without clamping, so callers bring values into range first; a
// negative Lab component relies on this, -5 being stored as 251. The values arrive as ints already
// read, which lets a converter pass the same record as source and output.
void ClrMake(ColorRecord* record, int model, int v0, int v1, int v2, int v3) {
    record->model = static_cast<uint16_t>(model);
    record->paletteKind = kPaletteCustom;
    record->reserved = 0;
    record->value[0] = static_cast<uint8_t>(v0);
    record->value[1] = static_cast<uint8_t>(v1);
    record->value[2] = static_cast<uint8_t>(v2);
    record->value[3] = static_cast<uint8_t>(v3);
}

// Ink number in bytes 0-1, tint in bytes 2-3. Ink 300 at tint 100 is stored as 44, 1, 100, 0. The
// palette kind is set after ClrMake because ClrMake writes the custom kind.
void ClrMakeSpot(ColorRecord* record, int ink, int tint) {
    ClrMake(record, kModelSpot, 0);
    record->paletteKind = kPaletteSpot;
    ClrSetS16(record, 0, static_cast<int16_t>(ink));
    ClrSetS16(record, 2, static_cast<int16_t>(tint));
}

// RGB records hold blue in byte 0, green in byte 1 and red in byte 2, so the arguments are turned
// round here. Code that indexes value[] directly has to follow that order.
void ClrMakeRgb(ColorRecord* record, int red, int green, int blue) {
    ClrMake(record, kModelRgb, blue, green, red);
}

void ClrInitCmykBlack(ColorRecord* record) {
    ClrMake(record, kModelCmyk100, 0, 0, 0, 100);
}
void ClrInitRgbBlack(ColorRecord* record) {
    ClrMake(record, kModelRgb, 0, 0, 0);
}
void ClrInitRgbWhite(ColorRecord* record) {
    ClrMake(record, kModelRgb, 255, 255, 255);
}

// A 0 result still leaves its mark on the record: the spot kind is set and the tint is clamped
// before the ink number is checked.
int ClrNormalize(ColorRecord* record) {
    switch (record->model) {
    case kModelSpot: {
        record->paletteKind = kPaletteSpot;
        // Read as unsigned so that one comparison catches both ends: a tint of -1 becomes 65535
        // and is clamped to 100.
        auto tint = static_cast<uint16_t>(ClrGetS16(record, 2));
        if (tint > 100) ClrSetS16(record, 2, 100);
        if (!InkExists(ClrGetS16(record, 0))) return 0;
        break;
    }
    case kModelCmyk100:
        for (auto& v : record->value)
            v = std::min<uint8_t>(v, 100);
        break;
    case kModelHsb:
    case kModelHls:
        // 360 is kept rather than wrapped to 0; ClrHsbToRgb and HlsChannel both bring it back to
        // the same colour as hue 0.
        if (ClrGetS16(record, 0) > 360) ClrSetS16(record, 0, 360);
        break;
    case kModelBlackWhite:
        if (ClrGetS32(record) > 0) ClrSetS32(record, 1);
        break;
    default:
        break;
    }
    if (record->paletteKind == 0) record->paletteKind = kPaletteCustom;
    return 1;
}

// Palette kind and reserved field do not count. For three-byte models a differing fourth byte is
// ignored, and a model outside the list compares zero bytes, so two records of such a model are
// equal whatever their values.
int ClrEqual(const ColorRecord* a, const ColorRecord* b) {
    if (a->model != b->model) return 0;
    int bytes = 0;
    switch (a->model) {
    case kModelSpot:
    case kModelCmyk100:
    case kModelCmyk255:
    case kModelHsb:
    case kModelHls:
    case kModelBlackWhite:
        bytes = 4;
        break;
    case kModelCmy:
    case kModelRgb:
    case kModelYiq:
    case kModelLab:
        bytes = 3;
        break;
    case kModelGrey:
        bytes = 1;
        break;
    default:
        break;
    }
    return std::memcmp(a->value, b->value, bytes) == 0 ? 1 : 0;
}

// ---- single model pairs ----

namespace {

// A converter's answer to a source of the wrong model: model 0, kind 5, reserved 0; the output's
// value bytes stay as they were.
bool WrongModel(ColorRecord* out, const ColorRecord* in, int expected) {
    // True tells the converter to return at once. On a match the output is left alone, since it
    // may be the same record as the source.
    if (in->model == expected) return false;
    out->model = kModelNone;
    out->paletteKind = kPaletteCustom;
    out->reserved = 0;
    return true;
}

// Clamps before the cast, as converting an out-of-range double to a byte is undefined. The cast
// drops the fraction, so callers that want rounding add 0.5 themselves.
uint8_t ClampByte(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

} // namespace

// MulDiv rounds to nearest, so 50 becomes 128. Inputs have to be within 0-100, the range
// ClrNormalize enforces: 101 would give 258, which ClrMake cuts to 2.
void ClrCmyk100ToCmyk255(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelCmyk100)) return;
    const uint8_t* v = in->value;
    ClrMake(out, kModelCmyk255, MulDiv(v[0], 255, 100), MulDiv(v[1], 255, 100), MulDiv(v[2], 255, 100),
            MulDiv(v[3], 255, 100));
}

// Undoes ClrCmyk100ToCmyk255 without loss for 0-100, as the steps there are 2.55 wide and rounding
// moves a value by at most half a unit: 50 goes to 128 and comes back as 50.
void ClrCmyk255ToCmyk100(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelCmyk255)) return;
    const uint8_t* v = in->value;
    ClrMake(out, kModelCmyk100, MulDiv(v[0], 100, 255), MulDiv(v[1], 100, 255), MulDiv(v[2], 100, 255),
            MulDiv(v[3], 100, 255));
}

// CMY is stored cyan first while RGB is stored blue first, so byte 0 here gives red. ClrRgbToCmy
// crosses the indexes for the same reason.
void ClrCmyToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelCmy)) return;
    const uint8_t* v = in->value;
    ClrMakeRgb(out, 255 - v[0], 255 - v[1], 255 - v[2]);
}

void ClrRgbToCmy(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    const uint8_t* v = in->value;
    ClrMake(out, kModelCmy, 255 - v[2], 255 - v[1], 255 - v[0]);
}

// The integer weights add up to 1000, so white stays exactly 255. The division truncates: pure
// green gives 149 and pure red 76.
void ClrRgbToGrey(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    const uint8_t* v = in->value;
    ClrMake(out, kModelGrey, (v[1] * 587 + v[2] * 299 + v[0] * 114) / 1000);
}

void ClrGreyToBlackWhite(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelGrey)) return;
    // Read before ClrMake clears the value bytes, so source and output may be one record. The
    // shift by 7 puts the threshold at 128: 127 gives 0 and 128 gives 1.
    int grey = in->value[0];
    ClrMake(out, kModelBlackWhite, 0);
    ClrSetS32(out, grey >> 7);
}

// Takes the brightness byte and ignores hue and saturation, so the result differs from the
// weighted grey of ClrRgbToGrey: full red gives 255 here and 76 there.
void ClrHsbToGrey(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelHsb)) return;
    ClrMake(out, kModelGrey, in->value[3]);
}

void ClrBlackWhiteToGrey(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelBlackWhite)) return;
    ClrMake(out, kModelGrey, ClrGetS32(in) == 0 ? 0 : 255);
}

void ClrBlackWhiteToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelBlackWhite)) return;
    if (ClrGetS32(in) == 0)
        ClrInitRgbBlack(out);
    else
        ClrInitRgbWhite(out);
}

void ClrGreyToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelGrey)) return;
    int g = in->value[0];
    ClrMakeRgb(out, g, g, g);
}

// Works in 16-bit fixed point, where 65536 stands for 1. Orange at hue 30, saturation 255,
// brightness 255 has f = 65536 and g = 32768, giving t = 128 and p = 0; sector 0 then yields red
// 255, green 128, blue 0.
void ClrHsbToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelHsb)) return;
    int hue = ClrGetS16(in, 0);
    int s = in->value[2];
    int v = in->value[3];
    if (s == 0) {
        ClrMakeRgb(out, v, v, v);
        return;
    }
    int f = (s << 16) / 255;
    int g = ((hue % 60) << 16) / 60;
    // The modulo sends hue 360 to sector 0, the same as hue 0.
    int sector = (hue / 60) % 6;
    int p = ((65536 - f) * v + 32768) >> 16;
    // Both factors are halved before multiplying because 65536 * 65536 does not fit in 32 bits;
    // the halves give at most 2^30, and the shift by 14 instead of 16 makes up for the halving.
    // Adding 32768 rounds the final shift.
    int q = ((65536 - (((g >> 1) * (f >> 1)) >> 14)) * v + 32768) >> 16;
    int t = ((65536 - ((((65536 - g) >> 1) * (f >> 1)) >> 14)) * v + 32768) >> 16;
    // One row per 60-degree sector, holding for red, green and blue the index into values {v, t,
    // p, q}. The rows and the order of that array must change together.
    static constexpr int kOrder[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    if (sector < 0) {
        // A hue below 0 has no sector: black rather than leftovers of the source bytes.
        ClrMakeRgb(out, 0, 0, 0);
        return;
    }
    const int values[4] = {v, t, p, q};
    const int* o = kOrder[sector];
    ClrMakeRgb(out, values[o[0]] & 0xFF, values[o[1]] & 0xFF, values[o[2]] & 0xFF);
}

void ClrRgbToHsb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    int blue = in->value[0], green = in->value[1], red = in->value[2];
    int max = std::max({red, green, blue});
    int min = std::min({red, green, blue});
    // Black is answered with 0 to avoid dividing by max. As max is at most 255, any difference
    // between the channels gives s of at least 1, so the s != 0 test below also guarantees that d
    // is not zero.
    int s = max == 0 ? 0 : (max - min) * 255 / max;
    int hue = 0;
    if (s != 0) {
        int d = max - min;
        // How far each channel lies below the maximum, as a fraction of the spread: 0 for the
        // largest channel and 65536 for the smallest.
        int rR = ((max - red) << 16) / d;
        int rG = ((max - green) << 16) / d;
        int rB = ((max - blue) << 16) / d;
        int h;
        // h counts sixths of the circle, with red around 0, green around 2 and blue around 4. On a
        // tie red is taken before green and green before blue.
        if (red == max)
            h = rB - rG;
        else if (green == max)
            h = rR - rB + 2 * 65536;
        else
            h = rG - rR + 4 * 65536;
        hue = static_cast<int16_t>((h * 60 + 32768) >> 16);
        // Colours between blue and red come out negative: magenta gives -60 and becomes 300. The
        // result lies within 0-359.
        if (hue < 0) hue += 360;
    }
    // Hue goes in after ClrMake, which zeroes bytes 0 and 1.
    ClrMake(out, kModelHsb, 0, 0, s, max);
    ClrSetS16(out, 0, static_cast<int16_t>(hue));
}

void ClrRgbToHls(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    int blue = in->value[0], green = in->value[1], red = in->value[2];
    int max = std::max({red, green, blue});
    int min = std::min({red, green, blue});
    int l = (max + min) / 2;
    int s = 0, hue = 0;
    if (max != min) {
        int d = max - min;
        // Neither divisor can be zero: 510 - max - min is zero just when both are 255, and max +
        // min just when both are 0, and max != min rules out both. Pure red has l = 127 and takes
        // the second form, giving s = 255.
        s = l >= 128 ? d * 255 / (510 - max - min) : d * 255 / (max + min);
        if (red == max)
            hue = (green - blue) * 60 / d;
        else if (green == max)
            hue = (blue - red) * 60 / d + 120;
        else
            hue = (red - green) * 60 / d + 240;
        if (hue < 0) hue += 360;
    }
    // Lightness is in byte 2 and saturation in byte 3; HSB has saturation in byte 2 and brightness
    // in byte 3.
    ClrMake(out, kModelHls, 0, 0, l, s);
    ClrSetS16(out, 0, static_cast<int16_t>(hue));
}

namespace {

// One channel as a function of hue: it rises from m1 to m2 over 0-60, holds m2 to 180, falls back
// by 240 and stays at m1. A single correction by 360 is enough for hues 0-360 shifted by 120
// either way.
int HlsChannel(int m1, int m2, int h) {
    if (h < 0)
        h += 360;
    else if (h >= 360)
        h -= 360;
    if (h < 60) return m1 + (m2 - m1) * h / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

} // namespace

void ClrHlsToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelHls)) return;
    int hue = ClrGetS16(in, 0);
    int l = in->value[2];
    int s = in->value[3];
    if (s == 0) {
        ClrMakeRgb(out, l, l, l);
        return;
    }
    // m2 is the largest channel and m1 the smallest, with l midway between them. For l = 127, s =
    // 255 this gives m2 = 254 and m1 = 0, so pure red sent through HLS returns as 254: the integer
    // halving of l loses the odd unit.
    int m2 = l >= 128 ? l + s - l * s / 255 : (255 + s) * l / 255;
    int m1 = 2 * l - m2;
    ClrMakeRgb(out, HlsChannel(m1, m2, hue + 120) & 0xFF, HlsChannel(m1, m2, hue) & 0xFF,
               HlsChannel(m1, m2, hue - 120) & 0xFF);
}

void ClrRgbToYiq(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    double b = in->value[0], g = in->value[1], r = in->value[2];
    int y = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
    uint8_t i = ClampByte((0.596 * r - 0.274 * g - 0.322 * b + 200) * 0.5 + 0.5);
    uint8_t q = ClampByte((0.211 * r - 0.523 * g + 0.312 * b + 200) * 0.5 + 0.5);
    ClrMake(out, kModelYiq, y, i, q);
}

void ClrYiqToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelYiq)) return;
    // Reverses the storage of ClrRgbToYiq, doubling and taking off 200. The added halves offset
    // part of what was lost there and the truncation in ClampByte.
    double yp = in->value[0] + 0.5;
    double ip = 2.0 * in->value[1] - 200 + 0.5;
    double qp = 2.0 * in->value[2] - 200 + 0.5;
    ClrMakeRgb(out, ClampByte(yp + 0.956 * ip + 0.621 * qp), ClampByte(yp - 0.272 * ip - 0.647 * qp),
               ClampByte(yp - 1.106 * ip + 1.703 * qp));
}

// Without the profile's Lab tables both Lab converters answer black.
void ClrRgbToLab(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelRgb)) return;
    // Scales bytes to 0-1 and turns the record's blue-first order into red, green, blue for the
    // profile call.
    const float rgb[3] = {in->value[2] * 0.003921569f, in->value[1] * 0.003921569f,
                          in->value[0] * 0.003921569f};
    float lab[3];
    if (ProfLibRcsColor(0, rgb, lab) != 0) {
        ClrMake(out, kModelLab, 0, 0, 0);
        return;
    }
    // Lightness is stretched from 0-100 to a byte. The other two components are cut to whole
    // numbers and stored as signed bytes, which ClrLabToRgb has to read back through int8_t.
    ClrMake(out, kModelLab, ClampByte(lab[0] * 2.55), static_cast<int8_t>(static_cast<int>(lab[1])),
            static_cast<int8_t>(static_cast<int>(lab[2])));
}

void ClrLabToRgb(ColorRecord* out, const ColorRecord* in) {
    if (WrongModel(out, in, kModelLab)) return;
    const float lab[3] = {in->value[0] * 0.39215687f, static_cast<float>(static_cast<int8_t>(in->value[1])),
                          static_cast<float>(static_cast<int8_t>(in->value[2]))};
    float rgb[3];
    // The same profile call serves both directions: first argument 0 from RGB to Lab, 100 from Lab
    // to RGB. A nonzero answer is treated as failure.
    if (ProfLibRcsColor(100, lab, rgb) != 0) {
        ClrInitRgbBlack(out);
        return;
    }
    ClrMakeRgb(out, ClampByte(rgb[0] * 255.0), ClampByte(rgb[1] * 255.0), ClampByte(rgb[2] * 255.0));
}

// ---- routing ----

namespace {

void CmykPixelToRgb(ColorRecord* out, const ColorRecord* cmyk255) {
    uint8_t rgb[4];
    CmsRowsCmykToRgb(nullptr, rgb, cmyk255->value, 1, 1);
    // The row conversion delivers blue, green, red, the order of an RGB record, hence the reversed
    // indexes.
    ClrMakeRgb(out, rgb[2], rgb[1], rgb[0]);
}

void RgbPixelToCmyk(ColorRecord* out, const ColorRecord* rgb) {
    // Copied so that the fourth byte is a known 0 and not whatever the record holds there.
    uint8_t pixel[4] = {rgb->value[0], rgb->value[1], rgb->value[2], 0};
    uint8_t cmyk[4];
    CmsRowsRgbToCmyk(nullptr, cmyk, pixel, 1, 1);
    ClrMake(out, kModelCmyk255, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
}

// The source's own converter to RGB; false (nothing written) for a model without one.
bool ToRgb(ColorRecord* out, const ColorRecord* in) {
    ColorRecord t;
    switch (in->model) {
    case kModelRgb:
        *out = *in;
        return true;
    case kModelCmyk100:
        ClrCmyk100ToCmyk255(&t, in);
        CmykPixelToRgb(out, &t);
        return true;
    case kModelCmyk255:
        CmykPixelToRgb(out, in);
        return true;
    case kModelCmy:
        ClrCmyToRgb(out, in);
        return true;
    case kModelHsb:
        ClrHsbToRgb(out, in);
        return true;
    case kModelHls:
        ClrHlsToRgb(out, in);
        return true;
    case kModelBlackWhite:
        ClrBlackWhiteToRgb(out, in);
        return true;
    case kModelGrey:
        ClrGreyToRgb(out, in);
        return true;
    case kModelYiq:
        ClrYiqToRgb(out, in);
        return true;
    case kModelLab:
        ClrLabToRgb(out, in);
        return true;
    // Registration has full coverage of the four inks, so its value bytes are not consulted. The
    // second step converts t in place.
    case kModelRegistration:
        ClrMake(&t, kModelCmyk100, 100, 100, 100, 100);
        ClrCmyk100ToCmyk255(&t, &t);
        CmykPixelToRgb(out, &t);
        return true;
    // Spot colours end here as well; ClrConvertModel replaces them by their ink colour before
    // routing.
    default:
        return false;
    }
}

// Models that targets 6 to 9 accept through RGB.
bool ViaRgbModel(int model) {
    switch (model) {
    case kModelCmyk100:
    case kModelCmyk255:
    case kModelCmy:
    case kModelRgb:
    case kModelHsb:
    case kModelHls:
    case kModelBlackWhite:
    case kModelGrey:
    case kModelYiq:
    case kModelLab:
        return true;
    // Registration is left out although ToRgb can convert it. Targets guarded by this test
    // therefore write nothing for a registration source, while RGB, YIQ, Lab and spot targets
    // accept it.
    default:
        return false;
    }
}

// CMYK sources avoid the detour through RGB, which would recompute the separation and could change
// the black share. On false the output is untouched.
bool ToCmyk255(ColorRecord* out, const ColorRecord* in) {
    ColorRecord rgb;
    switch (in->model) {
    case kModelCmyk100:
        ClrCmyk100ToCmyk255(out, in);
        return true;
    case kModelCmyk255:
        *out = *in;
        return true;
    case kModelRegistration:
        ClrMake(out, kModelCmyk255, 255, 255, 255, 255);
        return true;
    default:
        if (!ToRgb(&rgb, in)) return false;
        RgbPixelToCmyk(out, &rgb);
        return true;
    }
}

} // namespace

void ClrSpotColor(ColorRecord* out, const ColorRecord* spot) {
    ColorRecord ink;
    InkGetColor(ClrGetS16(spot, 0), &ink);
    // Unsigned, as in ClrNormalize, so a negative stored tint counts as a large one.
    int tint = static_cast<uint16_t>(ClrGetS16(spot, 2));
    if (tint != 100) {
        // Tinting fades towards paper white, which lies at opposite ends in the two models. RGB
        // scales the distance from 255: 55 at tint 50 gives 255 - 50 * 200 / 100 = 155. CMYK
        // scales the amount itself, 80 at tint 50 giving 40, with a cap at 100 for tints above
        // 100.
        if (ink.model == kModelRgb) {
            for (int i = 0; i < 3; ++i)
                ink.value[i] = static_cast<uint8_t>(255 - tint * (255 - ink.value[i]) / 100);
        } else if (ink.model == kModelCmyk100) {
            for (auto& v : ink.value)
                v = static_cast<uint8_t>(std::min(v * tint / 100, 100));
        }
    }
    *out = ink;
}

// Goes through the numbers 1-999 on each call and converts inks not held as RGB, so the cost is
// considerable for repeated use. Distance is the sum of the three channel differences.
void ClrNearestInk(ColorRecord* out, const ColorRecord* rgb) {
    ColorRecord want = *rgb;
    // 765 is the largest possible distance, 3 * 255, and ink 1 stands if nothing comes nearer.
    int best = 1, bestDistance = 765;
    for (int ink = 1; ink <= 999; ++ink) {
        ColorRecord c;
        InkGetColor(ink, &c);
        if (c.model != kModelRgb) ClrConvert(nullptr, &c, kModelRgb, &c);
        int d = std::abs(c.value[0] - want.value[0]) + std::abs(c.value[1] - want.value[1]) +
                std::abs(c.value[2] - want.value[2]);
        // The strict comparison lets the lowest ink number win a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = ink;
        }
    }
    ClrMakeSpot(out, best, 100);
}

void ClrConvertModel(ColorRecord* out, int target, const ColorRecord* in) {
    // A copy, because callers may pass the same record as source and output.
    const ColorRecord src = *in;
    // A spot colour is first resolved to its tinted ink colour and then routed again. The second
    // pass sees RGB or CMYK 0-100, so the recursion goes one level deep.
    if (src.model == kModelSpot && target != kModelSpot) {
        ColorRecord ink;
        ClrSpotColor(&ink, &src);
        ClrConvertModel(out, target, &ink);
        return;
    }
    // A range test on the model numbers, so it depends on their order in the enumeration. A
    // same-model copy keeps the palette kind, whereas the converters set the custom kind.
    const bool copyTarget =
        (target >= kModelSpot && target <= kModelGrey) || target == kModelYiq || target == kModelLab;
    if (src.model == target && copyTarget) {
        *out = src;
        return;
    }
    // Intermediate results go to t, so a source that cannot be converted leaves out as it was.
    // There is no return code; a caller that needs to know has to preset out or check its model.
    ColorRecord t;
    switch (target) {
    case kModelSpot:
        if (ToRgb(&t, &src)) ClrNearestInk(out, &t);
        return;
    case kModelCmyk100:
        if (src.model == kModelRegistration)
            ClrMake(out, kModelCmyk100, 100, 100, 100, 100);
        else if (ToCmyk255(&t, &src))
            ClrCmyk255ToCmyk100(out, &t);
        return;
    case kModelCmyk255:
        if (ToCmyk255(&t, &src)) *out = t;
        return;
    case kModelCmy:
        if (src.model != kModelRegistration && ViaRgbModel(src.model) && ToRgb(&t, &src))
            ClrRgbToCmy(out, &t);
        return;
    case kModelRgb:
        if (ToRgb(&t, &src)) *out = t;
        return;
    case kModelHsb:
        if (ViaRgbModel(src.model) && ToRgb(&t, &src)) ClrRgbToHsb(out, &t);
        return;
    case kModelHls:
        if (ViaRgbModel(src.model) && ToRgb(&t, &src)) ClrRgbToHls(out, &t);
        return;
    case kModelBlackWhite:
        // HSB is judged by brightness alone, other colours by weighted grey. Full red as HSB has
        // brightness 255 and becomes white; the same red as RGB has grey 76 and becomes black.
        if (src.model == kModelHsb) {
            ClrHsbToGrey(&t, &src);
        } else if (src.model != kModelGrey) {
            if (!ViaRgbModel(src.model) || !ToRgb(&t, &src)) return;
            ClrRgbToGrey(&t, &t);
        } else {
            t = src;
        }
        ClrGreyToBlackWhite(out, &t);
        return;
    case kModelGrey:
        if (src.model == kModelHsb)
            ClrHsbToGrey(out, &src);
        else if (src.model == kModelBlackWhite)
            ClrBlackWhiteToGrey(out, &src);
        else if (ViaRgbModel(src.model) && ToRgb(&t, &src))
            ClrRgbToGrey(out, &t);
        return;
    case kModelYiq:
        if (ToRgb(&t, &src)) ClrRgbToYiq(out, &t);
        return;
    case kModelLab:
        if (ToRgb(&t, &src)) ClrRgbToLab(out, &t);
        return;
    case kModelRegistration:
        // The source colour plays no part: whatever comes in, the result is 100 in the four bytes.
        ClrMake(out, kModelRegistration, 100, 100, 100, 100);
        return;
    default:
        return;
    }
}
