// The output device layer's fill record: how the inside of a shape is painted. Drivers, filter
// layers and picture files all pass fills in this form; the colour ramps and the fountain
// banding read its fountain part.
#pragma once

#include "clrmain.h" // ColorRecord

#include <cstddef>
#include <cstdint>

// The first field of every fill.
enum FillKind : int16_t {
    kFillNone = 0,
    kFillUniform = 1,
    kFillFountain = 2,
    kFillPostScript = 6,
    kFillMonoBitmap1 = 7,
    kFillMonoBitmap2 = 8,
    kFillColorBitmap = 9,
    kFillVector = 10,
    kFillTexture = 11,
};

// The screen that goes with every colour that can reach a PostScript separation.
struct HalftoneScreen {
    uint16_t spotFunction; // low 7 bits used
    uint32_t flag;
    int32_t angle; // millionths of a degree
    int16_t frequency;
    int16_t parameter;
};

// One colour of a fountain at a position along it.
struct FountainStop {
    ColorRecord colour;
    uint16_t position; // percent, 0-100
    uint8_t extra[2];
};

enum FountainType : int16_t {
    kFountainLinear = 1,
    kFountainRadial = 2,
    kFountainConical = 3,
    kFountainSquare = 4,
};

constexpr int kFountainMaxStops = 101;

// The data of a fountain fill, which follows the fill kind.
struct FillFountain {
    int16_t type; // FountainType
    HalftoneScreen screen;
    int16_t edgePad;  // percent held in the end colours
    int32_t angle;    // millionths of a degree, counter-clockwise from the positive x axis
    int32_t centreX;  // centre offset, percent of the width
    int32_t centreY;  // centre offset, percent of the height
    int16_t steps;    // 0: the device's default
    int16_t blend;    // 0 direct, 1 and 2 around the colour wheel, 3 through every stop
    int16_t midFlag;  // 1: midPoint applies to a direct blend
    int16_t midPoint; // percent (50 when midFlag is not 1)
    int16_t stopCount;
    FountainStop stops[kFountainMaxStops];
};

constexpr int kFillRecordSize = 1668; // a fill of any kind fits

struct UdxFill {
    int16_t kind; // FillKind
    union {
        FillFountain fountain;
        uint8_t data[kFillRecordSize - 4];
    };
};

static_assert(sizeof(HalftoneScreen) == 16);
static_assert(sizeof(FountainStop) == 16);
static_assert(offsetof(UdxFill, fountain) == 4);
static_assert(offsetof(FillFountain, stops) == 48); // a fountain of n stops takes 52 + 16 n bytes
static_assert(sizeof(UdxFill) == kFillRecordSize);
