// Raster brushes: the record that says how shapes are filled (hollow, solid, graduated in four
// geometries, tiled), its constructor, modifier and destructor, and single ramp colours.
#include "rdraw.h"

#include <cstring>

namespace {

// Builds, changes and frees brush records, and reads or replaces single ramp colours. Creation and
// modification both check the ramp first and then share ApplyFields, which stores only the fields
// that the brush kind uses. Creation sets defaults beforehand, so the fields of other kinds are
// defined, while modification leaves such fields at their earlier values. The record keeps its own
// copies of colours and positions, but only a pointer to the tile image.
void MakeBlack(ColorRecord* c) {
    c->model = kModelRgb;
    c->paletteKind = kPaletteCustom;
    c->reserved = 0;
    std::memset(c->value, 0, sizeof c->value);
}

// The cast turns a negative value into a very large one, so one comparison covers both ends: 30
// stays 30, while -5 and 140 both become 100.
uint32_t CentrePercent(int value) {
    return static_cast<uint32_t>(value) < 100 ? static_cast<uint32_t>(value) : 100;
}

// Ramp positions must start at 0 and rise strictly: the ramp resampling divides by the
// distance between neighbours and measures its windows from 0.
bool RampPositionsValid(uint32_t count, const uint32_t* positions) {
    // Missing positions are valid because ApplyFields then numbers the colours 0, 1, 2 and so on,
    // which already rises strictly from 0.
    if (!positions || count == 0) return true;
    if (positions[0] != 0) return false;
    for (uint32_t i = 1; i < count; ++i)
        if (positions[i] <= positions[i - 1]) return false;
    return true;
}

// Angles of the linear and conical geometries lie in 0-359.
int32_t ReduceAngle(int angle) {
    // The remainder keeps the sign of the angle: 725 gives 5, while -90 stays -90 and needs the
    // added 360 to become 270.
    const int reduced = angle % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

// The fields a kind takes, the colours and the ramp (steps 3-5 of creation).
void ApplyFields(RasterBrush* b, uint32_t rampCount, const ColorRecord* rampColors,
                 const uint32_t* rampPositions, const ColorRecord* startColor, const ColorRecord* endColor,
                 int angle, int centreX, int centreY, int edgePad, RasterImage* tile,
                 RasterTileProc tileCallback, int fillRule) {
    switch (b->kind) {
    case BRUSH_LINEAR:
        b->angle = ReduceAngle(angle);
        b->edgePad = static_cast<uint32_t>(edgePad);
        break;
    case BRUSH_RADIAL:
    case BRUSH_SQUARE:
        b->edgePad = static_cast<uint32_t>(edgePad);
        b->centreX = CentrePercent(centreX);
        b->centreY = CentrePercent(centreY);
        break;
    case BRUSH_CONICAL:
        b->angle = ReduceAngle(angle);
        b->centreX = CentrePercent(centreX);
        b->centreY = CentrePercent(centreY);
        break;
    case BRUSH_TILE:
        b->tile = tile;
        break;
    default:
        break;
    }
    b->fillRule = fillRule;
    b->tileCallback = tileCallback;
    // A null colour keeps what is there: black after creation, the earlier colour after a
    // modification.
    if (startColor) b->startColor = *startColor;
    if (endColor) b->endColor = *endColor;
    for (uint32_t i = 0; i < rampCount; ++i) {
        b->rampColors[i] = rampColors[i];
        b->rampPositions[i] = rampPositions ? rampPositions[i] : i;
    }
}

bool ArgumentsValid(uint32_t rampCount, const ColorRecord* rampColors, const uint32_t* rampPositions) {
    // The limit protects the arrays inside the record, which ApplyFields fills up to rampCount
    // without a further check.
    if (rampCount > kBrushMaxRamp || (rampCount > 0 && !rampColors)) return false;
    return RampPositionsValid(rampCount, rampPositions);
}

} // namespace

RasterBrush* RasterBrushCreate(uint32_t kind, int steps, uint32_t rampCount, const ColorRecord* rampColors,
                               const uint32_t* rampPositions, const ColorRecord* startColor,
                               const ColorRecord* endColor, int angle, int centreX, int centreY, int edgePad,
                               RasterImage* tile, RasterTileProc tileCallback, int fillRule) {
    if (!ArgumentsValid(rampCount, rampColors, rampPositions)) return nullptr;
    auto* b = static_cast<RasterBrush*>(RasterAlloc(sizeof(RasterBrush)));
    if (!b) return nullptr;
    b->kind = kind;
    b->steps = steps;
    b->rampCount = rampCount;
    b->edgePad = b->centreX = b->centreY = 0;
    b->angle = 0;
    b->midpoint = 50;
    MakeBlack(&b->startColor);
    MakeBlack(&b->endColor);
    b->tile = nullptr;
    b->callbackData = 0;
    std::memset(b->rampColors, 0, sizeof(ColorRecord) * rampCount);
    ApplyFields(b, rampCount, rampColors, rampPositions, startColor, endColor, angle, centreX, centreY,
                edgePad, tile, tileCallback, fillRule);
    return b;
}

int RasterBrushModify(RasterBrush* brush, uint32_t kind, int steps, uint32_t rampCount,
                      const ColorRecord* rampColors, const uint32_t* rampPositions,
                      const ColorRecord* startColor, const ColorRecord* endColor, int angle, int centreX,
                      int centreY, int edgePad, RasterImage* tile, RasterTileProc tileCallback,
                      int fillRule) {
    // Everything is checked before the first store, so a refused call returns 0 with the brush
    // unchanged.
    if (!brush || !ArgumentsValid(rampCount, rampColors, rampPositions)) return 0;
    brush->kind = kind;
    brush->steps = steps;
    brush->rampCount = rampCount;
    ApplyFields(brush, rampCount, rampColors, rampPositions, startColor, endColor, angle, centreX, centreY,
                edgePad, tile, tileCallback, fillRule);
    return 1;
}

// Releases the record alone; a tile image it points to is not freed with it. The result is 1 in
// every case.
int RasterBrushFree(RasterBrush* brush) {
    RasterFree(brush);
    return 1;
}

void RasterBrushSetRampColor(ColorRecord* previous, RasterBrush* brush, const ColorRecord* colour,
                             int index) {
    // Set before the checks, so that a refused call leaves previous with model 0 rather than
    // unset.
    if (previous) previous->model = 0;
    if (!brush || !colour || index < 0 || static_cast<uint32_t>(index) >= brush->rampCount) return;
    if (previous) *previous = brush->rampColors[index];
    brush->rampColors[index] = *colour;
}

void RasterBrushGetRampColor(ColorRecord* out, const RasterBrush* brush, int index) {
    // A refused call leaves out untouched, so the caller must not read it unless it was set
    // beforehand.
    if (!out || !brush || index < 0 || static_cast<uint32_t>(index) >= brush->rampCount) return;
    *out = brush->rampColors[index];
}
