// Dither modes: the ordered matrix and the two halftone patterns, dither objects carrying a
// mode's pattern or the lookup tables of its target, and the error line of error diffusion.
// The converters that read them are rowconv.cpp and dispconv.cpp.
#include "rconvert.h"

#include <array>
#include <cstring>

namespace {

// Values stay below the scale of 16 that g_dither16 gives them, so the highest threshold, 15/16 of
// the range, still lets full white through.
constexpr uint8_t k16Levels[64] = {
    15, 4,  8,  13, 15, 4,  8,  13, 10, 1,  2, 7,  10, 1,  2,  7,  6,  3,  0,  11, 6,  3,
    0,  11, 12, 9,  5,  14, 12, 9,  5,  14, 8, 13, 15, 4,  8,  13, 15, 4,  2,  7,  10, 1,
    2,  7,  10, 1,  0,  11, 6,  3,  0,  11, 6, 3,  5,  14, 12, 9,  5,  14, 12, 9,
};

// A pixel turns white once its level passes the threshold, so the low values in the middle make
// white dots grow outward from the centre.
constexpr uint8_t kClusterCell[8][8] = {
    {63, 58, 50, 40, 41, 51, 59, 60}, {57, 33, 27, 18, 19, 28, 34, 52}, {49, 26, 13, 11, 12, 15, 29, 44},
    {39, 17, 4, 3, 2, 9, 20, 42},     {38, 16, 5, 0, 1, 10, 21, 43},    {48, 25, 8, 6, 7, 14, 30, 45},
    {56, 32, 24, 23, 22, 31, 35, 53}, {62, 55, 47, 37, 36, 46, 54, 61},
};

// Rows 0-7: the cell twice side by side; rows 8-15: the same rows turned left by four columns.
constexpr std::array<uint8_t, 256> ClusteredPattern() {
    std::array<uint8_t, 256> cells{};
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            // Row 8 starts with column 4 of cell row 0, which staggers neighbouring dots by half a
            // cell.
            const int shift = row < 8 ? 0 : 4;
            cells[16 * row + column] = kClusterCell[row % 8][(column + shift) % 8];
        }
    return cells;
}

// Needs static storage, since g_dither64 keeps a pointer to these cells.
constexpr std::array<uint8_t, 256> k64Levels = ClusteredPattern();

// None is a valid object that carries no data; Fail is a combination for which no object is made.
enum class Payload { None, Pattern16, Pattern64, Ordered, Levels, Cube, Level32, Neighbours, Fail };

// Chooses what a converter for this mode and target will read. The bit and 5-bit targets are
// settled before the palette's count is looked at, so only ordered dithering into a palette
// requires entries.
Payload PayloadFor(int mode, const RasterPalette* palette, int target) {
    const bool standard236 = RasterPaletteGetKind(palette) == kPaletteStd236;
    switch (mode) {
    case DITHER_NEAREST:
    case DITHER_DIFFUSION:
        return target == DITHER_TO_PALETTE && standard236 ? Payload::Levels : Payload::None;
    case DITHER_ORDERED:
        if (target == DITHER_TO_BITS) return Payload::Ordered;
        if (target == DITHER_TO_5BIT) return Payload::Level32;
        if (!palette || palette->count <= 0) return Payload::Fail;
        return standard236 ? Payload::Cube : Payload::Neighbours;
    case DITHER_PATTERN16:
        return target == DITHER_TO_BITS ? Payload::Pattern16 : Payload::Fail;
    case DITHER_CLUSTERED:
        return target == DITHER_TO_BITS ? Payload::Pattern64 : Payload::Fail;
    case DITHER_ORDERED16:
        return target == DITHER_TO_5BIT ? Payload::Fail : Payload::Ordered;
    default:
        return Payload::Fail;
    }
}

// Must agree with what DitherObjectCreate writes for the same payload. A pattern takes just a
// pointer to the shared cells, not a copy.
size_t PayloadBytes(Payload payload) {
    switch (payload) {
    case Payload::Pattern16:
    case Payload::Pattern64:
    case Payload::Ordered:
        return sizeof(const DitherPattern*);
    case Payload::Levels:
        return kDitherLevelTableBytes;
    case Payload::Cube:
    case Payload::Level32:
        return kDitherCubeTableBytes;
    case Payload::Neighbours:
        return kDitherNeighbourBytes;
    default:
        return 0;
    }
}

// Six levels lie 51 apart, and the remainder decides how many matrix cells step up. For v = 120
// the level is 2 with remainder 18, so matrix values up to 22 give 3 and the others 2.
uint8_t CubeLevelDithered(int v, int x, int y) {
    const int q = v / 51, r = v % 51;
    return static_cast<uint8_t>(51 * kDitherMatrix[y][x] < 63 * r && q < 5 ? q + 1 : q);
}

// Returns the channel value itself, a multiple of 8 and at most 248. For v = 100 the remainder is
// 4, so matrix values up to 31 give 104 and the others 96.
uint8_t Level32Dithered(int v, int x, int y) {
    const int q = v / 8, r = v % 8;
    return static_cast<uint8_t>(8 * kDitherMatrix[y][x] < 63 * r && q < 31 ? 8 * (q + 1) : 8 * q);
}

// Writes 8 x 8 x 256 = 16384 bytes, laid out so that a reader fixes the matrix row, then the
// column, and indexes the rest by value.
template <class Rule> void FillPositionTable(uint8_t* table, Rule rule) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int v = 0; v < 256; ++v)
                table[y * 2048 + x * 256 + v] = rule(v, x, y);
}

// The first three tables hold a channel's share of a cube index, so a reader just adds them: red,
// green and blue of 200 give 144 + 24 + 4 = 172. The largest sum is 215. The fourth maps a grey
// straight to its entry.
void FillLevels(uint8_t* table, const RasterPalette* palette) {
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<uint8_t>(36 * (v / 43));
        table[256 + v] = static_cast<uint8_t>(6 * (v / 43));
        table[512 + v] = static_cast<uint8_t>(v / 43);
        table[768 + v] = static_cast<uint8_t>(StdPaletteNearestGrey(palette, v));
    }
}

// Each entry's nearest other colour; an entry whose colour every other entry shares names
// itself, and bytes past the palette name entry 0, so no reader leaves the palette.
void FillNeighbours(uint8_t* table, const RasterPalette* palette) {
    std::memset(table, 0, kDitherNeighbourBytes);
    const int count = palette->count < 256 ? palette->count : 256;
    for (int i = 0; i < count; ++i) {
        const uint8_t* a = palette->entries + 3 * i;
        // One above any possible distance would do; 3 x 255 x 255 is 195075, so the first
        // differing colour is accepted.
        int32_t best = 196608;
        int chosen = i;
        for (int j = 0; j < palette->count; ++j) {
            const uint8_t* b = palette->entries + 3 * j;
            const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
            const int32_t d = db * db + dg * dg + dr * dr;
            // Zero distance rules out the entry itself and its duplicates; on a tie the lower
            // index stays.
            if (d > 0 && d < best) {
                best = d;
                chosen = j;
            }
        }
        table[i] = static_cast<uint8_t>(chosen);
    }
}

} // namespace

const DitherPattern g_ditherOrdered = {8, 63, &kDitherMatrix[0][0]};
const DitherPattern g_dither16 = {8, 16, k16Levels};
const DitherPattern g_dither64 = {16, 64, k64Levels.data()};

// Header and payload share one allocation owned by the caller. The palette is read only while the
// tables are filled and isn't kept in the object.
DitherObject* DitherObjectCreate(int mode, RasterPalette* palette, int target) {
    const Payload payload = PayloadFor(mode, palette, target);
    if (payload == Payload::Fail) return nullptr;
    const size_t header = sizeof(DitherObject);
    auto* object = static_cast<DitherObject*>(RasterAlloc(header + PayloadBytes(payload)));
    if (!object) return nullptr;
    object->mode = mode;
    object->payload = payload == Payload::None ? nullptr : reinterpret_cast<uint8_t*>(object) + header;
    uint8_t* table = static_cast<uint8_t*>(object->payload);
    const DitherPattern* pattern = nullptr;
    switch (payload) {
    case Payload::Pattern16:
        pattern = &g_dither16;
        break;
    case Payload::Pattern64:
        pattern = &g_dither64;
        break;
    case Payload::Ordered:
        pattern = &g_ditherOrdered;
        break;
    case Payload::Levels:
        FillLevels(table, palette);
        break;
    case Payload::Cube:
        FillPositionTable(table, CubeLevelDithered);
        break;
    case Payload::Level32:
        FillPositionTable(table, Level32Dithered);
        break;
    case Payload::Neighbours:
        FillNeighbours(table, palette);
        break;
    default:
        break;
    }
    // The payload holds the address of a static pattern, copied bytewise and read back the same
    // way by DitherObjectPattern.
    if (pattern) std::memcpy(table, &pattern, sizeof pattern);
    return object;
}

// One release covers the payload too, as it lies in the same block. Returns 0 for null, 1
// otherwise.
int DitherObjectFree(DitherObject* object) {
    if (!object) return 0;
    RasterFree(object);
    return 1;
}

int DitherObjectMode(const DitherObject* object) {
    return object ? object->mode : 0;
}

// The payload's first bytes are taken as a pointer and compared with the three known patterns
// before use, so table bytes are never followed as an address.
const DitherPattern* DitherObjectPattern(const DitherObject* object) {
    if (!object || !object->payload) return nullptr;
    const int mode = object->mode;
    if (mode < DITHER_ORDERED || mode > DITHER_ORDERED16) return nullptr;
    const DitherPattern* pattern;
    std::memcpy(&pattern, object->payload, sizeof pattern);
    // Mode 3 into palettes carries tables, not a pattern.
    if (pattern != &g_ditherOrdered && pattern != &g_dither16 && pattern != &g_dither64) return nullptr;
    return pattern;
}

// Room for three 16-bit values a pixel plus four spare pixels: width 100 takes 624 bytes. The line
// starts at zero, with no error carried in, and belongs to the caller.
int16_t* ErrorLineCreate(int width) {
    if (width < 0) return nullptr;
    const size_t bytes = 6 * static_cast<size_t>(width) + 24;
    auto* line = static_cast<int16_t*>(RasterAlloc(bytes));
    if (line) std::memset(line, 0, bytes);
    return line;
}
