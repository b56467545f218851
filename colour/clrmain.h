// Colour records and the converters between colour models. Every colour that crosses a module
// boundary of the graphics engine is a ColorRecord; the converters here need no palette
// context. The CMYK <-> RGB steps go through the colour-management row conversions.
#pragma once

#include "colorrecord.h"

#include <cstdint>

// Value fields that span bytes (little-endian in the value bytes).
int16_t ClrGetS16(const ColorRecord* record, int offset);
void ClrSetS16(ColorRecord* record, int offset, int16_t v);
int32_t ClrGetS32(const ColorRecord* record);
void ClrSetS32(ColorRecord* record, int32_t v);

// Builds a record as converters produce it: kind 5, reserved 0, unused value bytes 0.
void ClrMake(ColorRecord* record, int model, int v0, int v1 = 0, int v2 = 0, int v3 = 0);
void ClrMakeSpot(ColorRecord* record, int ink, int tint);
void ClrMakeRgb(ColorRecord* record, int red, int green, int blue);

void ClrInitCmykBlack(ColorRecord* record);
void ClrInitRgbBlack(ColorRecord* record);
void ClrInitRgbWhite(ColorRecord* record);

// Clamps the record to its model's range: 1, or 0 for a spot colour of an undefined ink.
int ClrNormalize(ColorRecord* record);
// 1 when model and the value bytes the model uses are equal.
int ClrEqual(const ColorRecord* a, const ColorRecord* b);
// Any model to any other without a palette context; an unsupported pair writes nothing.
void ClrConvertModel(ColorRecord* out, int target, const ColorRecord* in);
// The ink (1-999) nearest to an RGB colour, as a spot colour at tint 100.
void ClrNearestInk(ColorRecord* out, const ColorRecord* rgb);
// The ink colour of a spot record with its tint applied (RGB or CMYK 0-100).
void ClrSpotColor(ColorRecord* out, const ColorRecord* spot);

// Single model pairs. A source of the wrong model gives model 0 with the value bytes kept.
void ClrCmyk100ToCmyk255(ColorRecord* out, const ColorRecord* in);
void ClrCmyk255ToCmyk100(ColorRecord* out, const ColorRecord* in);
void ClrCmyToRgb(ColorRecord* out, const ColorRecord* in);
void ClrRgbToCmy(ColorRecord* out, const ColorRecord* in);
void ClrRgbToGrey(ColorRecord* out, const ColorRecord* in);
void ClrGreyToBlackWhite(ColorRecord* out, const ColorRecord* in);
void ClrHsbToGrey(ColorRecord* out, const ColorRecord* in);
void ClrBlackWhiteToGrey(ColorRecord* out, const ColorRecord* in);
void ClrBlackWhiteToRgb(ColorRecord* out, const ColorRecord* in);
void ClrGreyToRgb(ColorRecord* out, const ColorRecord* in);
void ClrHsbToRgb(ColorRecord* out, const ColorRecord* in);
void ClrRgbToHsb(ColorRecord* out, const ColorRecord* in);
void ClrHlsToRgb(ColorRecord* out, const ColorRecord* in);
void ClrRgbToHls(ColorRecord* out, const ColorRecord* in);
void ClrYiqToRgb(ColorRecord* out, const ColorRecord* in);
void ClrRgbToYiq(ColorRecord* out, const ColorRecord* in);
void ClrLabToRgb(ColorRecord* out, const ColorRecord* in);
void ClrRgbToLab(ColorRecord* out, const ColorRecord* in);

// Text form of a colour in INI values: "<model name>,<values>,<kind name>", or a numeric form
// "0x<model>,<values>" on reading. kClrTextSize holds any text the writer makes.
constexpr int kClrTextSize = 64;
// Writes the text form; a record of model 0 is first made CMYK 0-100 (in place). Models 10,
// 13 and above write nothing.
void ClrColorToText(ColorRecord* record, char* out);
// Parses text (cut into tokens in place) into record, which holds the default on entry.
void ClrColorFromText(ColorRecord* record, char* text);
