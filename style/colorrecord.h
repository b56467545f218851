// The colour record: every colour that crosses a module boundary of the graphics engine, with
// the codes of its colour model and of the palette it came from.
#pragma once

#include <cstdint>

// Colour-model codes of a ColorRecord.
enum ColorModel : uint16_t {
    kModelNone = 0,          // result of a converter handed a record of the wrong model
    kModelSpot = 1,          // s16 ink number 0-999, u16 tint 0-100
    kModelCmyk100 = 2,       // cyan, magenta, yellow, black 0-100
    kModelCmyk255 = 3,       // cyan, magenta, yellow, black 0-255
    kModelCmy = 4,           // cyan, magenta, yellow 0-255
    kModelRgb = 5,           // blue, green, red 0-255 (pixel order)
    kModelHsb = 6,           // s16 hue 0-360, saturation, brightness 0-255
    kModelHls = 7,           // s16 hue 0-360, lightness, saturation 0-255
    kModelBlackWhite = 8,    // s32: 0 black, anything else white
    kModelGrey = 9,          // grey level 0-255
    kModelYiq = 11,          // Y, (I + 200) / 2, (Q + 200) / 2
    kModelLab = 12,          // L x 2.55, signed a, signed b
    kModelPaletteIndex = 13, // raster library only
    kModelRegistration = 20, // 100, 100, 100, 100
    kModelPrinterRgb = 1005, // conversion targets only
    kModelDisplayRgb = 1006,
    kModelCalibratedCmyk = 1007,
};

// Kinds of palette a colour came from; 0 in a record is read as kPaletteCustom.
enum PaletteKind : uint16_t {
    kPaletteSpot = 3,
    kPaletteApart = 4,
    kPaletteCustom = 5,
    kPaletteCaller = 6,
};

// 12 bytes; palette files hold it as model, kind, reserved (always 0) and the four value bytes.
struct ColorRecord {
    uint16_t model;
    uint16_t paletteKind;
    uint32_t reserved;
    uint8_t value[4];
};
static_assert(sizeof(ColorRecord) == 12);
