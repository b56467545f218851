// Values of KVX files with 16-bit coordinates (thousandths of an inch, 254 internal units; angles
// in tenths of a degree), one symmetric layout per field so that what a writer stores reads back
// as the nearest value the variant can hold. A coordinate that does not fit in 16 bits is
// refused (kUdxWriteError) instead of being wrapped.
#pragma once

#include "transfo.h"
#include "udxfill.h"
#include "worldrect.h"

#include <cstdint>

constexpr double kKvx16Scale = 254.0;
constexpr int32_t kKvx16Limit = 32767;

// Coordinates, lengths, sizes and ellipse radii: internal units divided by 254 and truncated
// toward zero, of which the low 16 bits are stored → true, or false when the value did not fit
// (it was wrapped, and reads back as another coordinate).
bool Kvx16FromCoordinate(int32_t internal, int16_t* file);
// The file value times the reader's scale, truncated toward zero.
int32_t Kvx16ToCoordinate(int16_t file, double scale = kKvx16Scale);

// Angles: millionths of a degree to tenths (truncated) and back.
int32_t Kvx16FromAngle(int32_t angle);
int32_t Kvx16ToAngle(int32_t file);

// A transform's offsets in file units (the linear part unchanged) → 0, or kUdxWriteError when the
// matrix holds a value that is not finite.
int Kvx16FromTransform(const TransfoMatrix& m, TransfoMatrix* file);
void Kvx16ToTransform(const TransfoMatrix& file, TransfoMatrix* m);

// The header's box and the extent in file units: four 32-bit values, each truncated toward zero.
void Kvx16FromBox(const WorldRect& box, WorldRect* file);

// Paragraph spacing, for every unit alike: the value times 0.0001 rounded half away from zero
// (kUdxWriteError beyond 16 bits), read back times 10000.
int Kvx16FromSpacing(int32_t value, int16_t* file);
int32_t Kvx16ToSpacing(int16_t file);

// Tint and lens operations: 1-7 kept, anything else 0.
int Kvx16Operation(int operation);

// A relative tile (flag 0x4, percent of the object's bounds) as lengths; without usable bounds
// (null, zero width or height, or a zero percentage) both become 254000.
void Kvx16AbsoluteTile(const FillTile& tile, const WorldRect* bounds, FillTile* out);
// Back to percent for a record with bounds; zero width or height clears the flag.
void Kvx16RelativeTile(FillTile* tile, const WorldRect& bounds);
