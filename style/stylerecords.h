// The style records every drawing operation passes down the engine: the fill (how the inside
// of a shape is painted), the outline (how its edge is stroked), the halftone screen that goes
// with their colours and the style that points at both. They sit below the colour model and the
// path geometry, which read the fountain part, and below the device layer and picture files,
// which pass them on.
#pragma once

#include "colorrecord.h"
#include "transfo.h"

#include <cstddef>
#include <cstdint>

// The first field of every fill.
enum FillKind : int16_t {
    kFillNone = 0,
    kFillUniform = 1,
    kFillFountain = 2,
    // Three kinds without a name or data of their own, taken as no fill.
    kFillBare3 = 3,
    kFillBare4 = 4,
    kFillBare5 = 5,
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

struct FillUniform {
    ColorRecord colour;
    HalftoneScreen screen;
};

constexpr int kPostScriptFillParams = 5;

struct FillPostScript {
    int16_t atom; // the procedure in the PostScript fill catalogue
    int16_t paramCount;
    int16_t params[kPostScriptFillParams];
};

// The placement of one tile of a bitmap, vector or texture fill.
struct FillTile {
    int32_t width;   // world units
    int32_t height;  // world units
    int16_t xOffset; // percent of the tile width (0 and 100: none)
    int16_t yOffset; // percent of the tile height
    int16_t stagger; // percent (0 and 100: none)
    uint16_t flags;  // 0x1 stagger columns, 0x2 snap to 8 device pixels
};

// MONOBITMAP1 and MONOBITMAP2: a packed one-bit DIB in a MemHandle and its two colours.
struct FillMonoBitmap {
    uint32_t bitmap; // MemHandle
    FillTile tile;
    ColorRecord first;
    ColorRecord second;
    HalftoneScreen screen;
};

// COLORBITMAP and VECTOR: a pattern played through the device's callback set.
struct FillPattern {
    int32_t pattern;
    FillTile tile;
    struct {
        int32_t left, top, right, bottom;
    } area; // what one tile shows
    int32_t word;
    int32_t second;
};

struct FillTextureParam {
    int16_t values[4];
};

struct FillTexture {
    FillPattern pattern;
    int32_t value;
    int16_t values[2];
    char names[3][32];
    int16_t paramCount;
    FillTextureParam params[12];
};

struct UdxFill {
    int16_t kind; // FillKind
    union {
        FillUniform uniform;
        FillFountain fountain;
        FillPostScript postScript;
        FillMonoBitmap mono;
        FillPattern pattern;
        FillTexture texture;
        uint8_t data[kFillRecordSize - 4];
    };
};

// Outline flags.
enum : uint16_t {
    kOutlineNone = 0x1,
    kOutlineSolid = 0x2,
    kOutlineDashed = 0x4,
    kOutlineBehind = 0x10,
    kOutlineFollowsMatrix = 0x20,
    kOutlineKeepSetback = 0x40,
};

constexpr int kOutlineMaxDashes = 10;

// How the edge of a shape is stroked.
struct UdxOutline {
    uint16_t flags;
    uint16_t cap;   // 0 butt, 1 round, 2 square
    uint16_t join;  // 0 miter, 1 round, 2 bevel
    int32_t width;  // world units
    int16_t aspect; // nib aspect, percent (100 round, 0 plain pen)
    int32_t nibAngle;
    TransfoMatrix matrix; // applied to the pen when kOutlineFollowsMatrix is set
    ColorRecord colour;
    HalftoneScreen screen;
    int16_t dashCount;
    int16_t dashes[kOutlineMaxDashes]; // units of the pen width
    uint32_t startArrow;               // MemHandle, 0 = none
    uint32_t endArrow;
    uint32_t reserved;
};

// The style of a drawing operation; every pointer may be null.
struct UdxStyle {
    const UdxFill* fill;
    const UdxOutline* outline;
    const void* lens;
    const uint8_t* marker;
    const int32_t* container; // first word: the container procedure index
};

static_assert(sizeof(HalftoneScreen) == 16);
static_assert(sizeof(FountainStop) == 16);
static_assert(offsetof(UdxFill, fountain) == 4);
static_assert(offsetof(FillFountain, stops) == 48); // a fountain of n stops takes 52 + 16 n bytes
static_assert(sizeof(UdxFill) == kFillRecordSize);
static_assert(sizeof(FillUniform) + 4 == 32);
static_assert(sizeof(FillPostScript) + 4 == 18);
static_assert(sizeof(FillMonoBitmap) + 4 == 64);
static_assert(sizeof(FillPattern) + 4 == 48);
static_assert(sizeof(FillTexture) + 4 == 252);
