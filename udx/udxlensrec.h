// The lens record a style's third field points to: what a picture reader hands the devices and
// a picture writer stores, and what the lens layer reads.
#pragma once

#include "clrmain.h" // ColorRecord

#include <cstdint>

enum UdxLensKind : uint8_t {
    kLensColour = 1,
    kLensMagnify = 2,
    kLensDistortion = 3,
    kLensOverride = 4,
};

// What an override lens does with fills and outlines.
struct UdxOverrideParams {
    int32_t outlineMode; // 0 keep, 1 remove, 2 replace
    ColorRecord outlineColour;
    int32_t fillMode; // 0 keep, 1 remove, 2 replace
    ColorRecord fillColour;
};
static_assert(sizeof(UdxOverrideParams) == 32);

// The lens record a style's third field points to; the caller's.
struct UdxLensRecord {
    uint8_t kind; // UdxLensKind
    int32_t key;  // also the procedure index given to PlayLens
    union {
        struct {
            int16_t value;  // colour: filter kind; magnify: tenths; distortion: hundredths
            int16_t value2; // colour: filter amount
            ColorRecord first;
            ColorRecord second;
        } lens;
        UdxOverrideParams override; // from the value field on
    };
    int32_t frozen; // nonzero: seen from the frozen viewpoint
    int32_t viewX, viewY;
    int32_t valueB; // kept for the picture file; the device layer does not read it
};
