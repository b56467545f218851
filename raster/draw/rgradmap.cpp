// Graduated fill geometry: for every pixel of the area to fill the number of its graduation
// step, by projection (linear), distance from a centre (radial), distance from the nearest
// edge (square) or angle round a centre (conical).
#include "rdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Fills maps of step numbers, one entry per pixel, held in 8 or 16 bits. A map from
// GradientMapCreate starts zeroed, a fill function writes its entries, GradientMapEntry reads them
// back and GradientMapFree releases it. Linear and conical fills work out each pixel directly, the
// radial one computes a single quadrant and mirrors it, and the square one paints overlapping runs
// of rows and columns. LinearGradientFor, ConicalLevels and ConicalDegree also serve the windowed
// fills, so a change to them alters both. Of the fills here only the radial one can fail, when its
// scratch table cannot be allocated.
constexpr double kDegreesToRadians = 3.141592654 / 180;
constexpr double kRadiansToDegrees = 180 / 3.141592654;

// The stride counts bytes, so the row is found before its pointer is read as 16-bit entries. x and
// y are not checked; the caller must keep them inside the map.
uint32_t Get(const GradientMap* map, int x, int y) {
    const uint8_t* row = map->data + static_cast<ptrdiff_t>(y) * map->stride;
    return map->entrySize == 1 ? row[x] : reinterpret_cast<const uint16_t*>(row)[x];
}

// Both ends belong to the run and are clipped to the row. A run whose ends cross, before or after
// clipping, writes nothing.
void FillRun(GradientMap* map, int y, int from, int to, uint32_t value) {
    from = std::max(from, 0);
    to = std::min(to, map->width - 1);
    if (y < 0 || y >= map->height) return;
    if (map->entrySize == 1) {
        // An empty run has to stop here, as memset would take a negative length for a huge
        // unsigned one.
        if (from <= to)
            std::memset(GradientMapRow(map, y) + from, static_cast<int>(value & 0xFF), to - from + 1);
        return;
    }
    auto* row = reinterpret_cast<uint16_t*>(GradientMapRow(map, y));
    for (int x = from; x <= to; ++x)
        row[x] = static_cast<uint16_t>(value);
}

void FillColumn(GradientMap* map, int x, int from, int to, uint32_t value) {
    from = std::max(from, 0);
    to = std::min(to, map->height - 1);
    if (x < 0 || x >= map->width) return;
    for (int y = from; y <= to; ++y)
        GradientMapPut(map, x, y, value);
}

// The conical fill's arc tangent tables in whole degrees, built once (a function-local static, so
// two threads drawing their first conical fill at once build them once).
struct AngleTables {
    // a is indexed by 1024 |dy| / |dx| where |dy| <= |dx|, which gives 0 to 1024; b by 1024 |dx| /
    // |dy| for the steeper directions.
    int a[1025];
    int b[1026];
};

const AngleTables& Angles() {
    static const AngleTables tables = [] {
        AngleTables t{};
        // Degrees are truncated and the constant for pi is slightly large, so the exact diagonal,
        // a[1024], holds 44.
        for (int i = 0; i <= 1024; ++i)
            t.a[i] = static_cast<int>(std::atan(i / 1024.0) * kRadiansToDegrees);
        t.b[0] = 90;
        for (int j = 1; j <= 1025; ++j)
            t.b[j] = static_cast<int>(std::atan(1024.0 / j) * kRadiansToDegrees);
        return t;
    }();
    return tables;
}

} // namespace

// Header and entries share one block, with data pointing just past the header. Rows are padded to
// a multiple of four entries: width 5 with 300 steps takes 8 entries of 2 bytes, a stride of 16.
// With 256 steps the highest number is 255 and still fits a byte. Sizes are computed in 64 bits so
// that the limit is tested before anything can wrap.
GradientMap* GradientMapCreate(int width, int height, int steps) {
    if (width <= 0 || height <= 0) return nullptr;
    const int entry = steps > 256 ? 2 : 1;
    const int64_t stride = (static_cast<int64_t>(width) + 3) / 4 * 4 * entry;
    const int64_t bytes = static_cast<int64_t>(sizeof(GradientMap)) + stride * height;
    if (bytes > static_cast<int64_t>(kRasterMaxBlock)) return nullptr;
    auto* map = static_cast<GradientMap*>(RasterAlloc(static_cast<size_t>(bytes)));
    if (!map) return nullptr;
    map->width = width;
    map->height = height;
    map->stride = static_cast<int32_t>(stride);
    map->entrySize = entry;
    map->data = reinterpret_cast<uint8_t*>(map + 1);
    std::memset(map->data, 0, static_cast<size_t>(stride * height));
    return map;
}

void GradientMapFree(GradientMap* map) {
    RasterFree(map);
}

uint32_t GradientMapEntry(const GradientMap* map, int x, int y) {
    return Get(map, x, y);
}

// The centre is a percentage of the size. 100 is a case of its own because the product would land
// one past the end: a width of 200 gives 100 at 50 percent, 198 at 99 and 199 at 100.
void RasterBrushCentre(RasterPoint* out, const RasterBrush* brush, int width, int height) {
    out->x = brush->centreX == 100
                 ? width - 1
                 : static_cast<int32_t>(static_cast<uint32_t>(width) * brush->centreX / 100);
    out->y = brush->centreY == 100
                 ? height - 1
                 : static_cast<int32_t>(static_cast<uint32_t>(height) * brush->centreY / 100);
}

// Gives the plane offset + x * dx + k * dy that every linear fill evaluates, k being the row
// counted from the end topDown selects. Falling directions start from S with negative increments:
// at 180 degrees, width 4 and 8 steps, offset is 8 and dx is -2.
LinearGradient LinearGradientFor(int W, int H, int angle, int steps) {
    const long double S = steps;
    angle %= 360;
    if (angle < 0) angle += 360;
    LinearGradient g{};
    switch (angle) {
    case 0:
        g.dx = S / W;
        break;
    case 90:
        g.dy = S / H;
        break;
    case 180:
        g.offset = S, g.dx = -S / W;
        break;
    case 270:
        g.offset = S, g.dy = -S / H;
        break;
    default: {
        const long double a = angle * kDegreesToRadians;
        const long double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        // The length of the area projected on the gradient's direction, in whole pixels; dividing
        // S by it spreads the steps over that length.
        const long double L = std::trunc(W * c + H * s);
        const long double ux = L > 0 ? S * c / L : 0, uy = L > 0 ? S * s / L : 0;
        // In the second and fourth quadrants sine and cosine differ in sign. Counting rows from
        // the other end lets dx and dy keep one sign, so the plane starts at a corner with 0 or S
        // in all four.
        if (angle < 90) {
            g.dx = ux, g.dy = uy;
        } else if (angle < 180) {
            g.topDown = true, g.offset = S, g.dx = -ux, g.dy = -uy;
        } else if (angle < 270) {
            g.offset = S, g.dx = -ux, g.dy = -uy;
        } else {
            g.topDown = true, g.dx = ux, g.dy = uy;
        }
    }
    }
    return g;
}

int GradientMapLinear(GradientMap* map, int angle, int steps) {
    const int W = map->width, H = map->height;
    const LinearGradient g = LinearGradientFor(W, H, angle, steps);
    // Truncation of the extent lets the far corner reach S: every value is held below S. Each
    // value from its row's start, as a window of a larger map works it out.
    const int64_t top = steps > 0 ? steps - 1 : 0;
    const double step = static_cast<double>(g.dx);
    for (int k = 0; k < H; ++k) {
        const int y = g.topDown ? H - 1 - k : k;
        // Half an increment each way moves the sample to the pixel's centre: width 4, 8 steps at 0
        // degrees give 1, 3, 5, 7. The sum is narrowed to double only here, exactly as in
        // GradientMapLinearIn; other rounding could make the two maps differ.
        const double base = static_cast<double>(g.offset + (g.dx + g.dy) / 2 + k * g.dy);
        for (int x = 0; x < W; ++x) {
            const double value = base + x * step;
            // For a 7 by 7 map at 45 degrees the extent 9.899 becomes 9 while the last pixel's
            // centre projects to about 9.19, so its value passes S.
            const int64_t v = std::clamp<int64_t>(static_cast<int64_t>(value), 0, top);
            GradientMapPut(map, x, y, static_cast<uint32_t>(v));
        }
    }
    return 1;
}

// Computes the quadrant reaching farthest from the centre, then mirrors it sideways row by row and
// finally whole rows up or down. The larger side has to be the computed one, or the mirrored
// source would fall outside the map.
int GradientMapRadial(GradientMap* map, const RasterPoint* centre, int steps) {
    const int W = map->width, H = map->height;
    const int cx = std::clamp(centre->x, 0, W - 1), cy = std::clamp(centre->y, 0, H - 1);
    const bool leftwards = cx > W / 2;
    const int len = leftwards ? cx + 1 : W - cx;
    const bool upwards = cy < H / 2;
    const int rows = upwards ? H - cy : cy + 1;
    const int direction = upwards ? 1 : -1;
    const int n =
        static_cast<int>(std::sqrt(static_cast<double>(len) * len + static_cast<double>(rows) * rows));
    // One block holds n levels by distance and, behind them, the scratch row v of len entries.
    auto* table = static_cast<uint32_t*>(RasterAlloc(sizeof(uint32_t) * (n + len)));
    if (!table) return 0;
    uint32_t* v = table + n;
    const int64_t S = steps;
    // Levels fall from the centre outwards to 0: with 10 steps and n = 5 they are 8, 6, 4, 2, 0.
    for (int j = 0; j < n; ++j)
        table[j] = static_cast<uint32_t>((S * (n - 1) - j * S) / n);
    for (int i = rows - 1; i >= 0; --i) {
        // An integer recurrence standing for the distance from the centre, from below.
        int64_t t = static_cast<int64_t>(i) * i + 1, u = static_cast<int64_t>(i + 1) * (i + 1);
        int j = i;
        v[0] = table[std::min(i, n - 1)];
        // v[k] is stored before j advances, so each column gets the index reached by the previous
        // one. Row 0 gives 0, 0, 1, 2, 3 and row 3 gives 3, 3, 3, 4, 4, 5. RadialIndex solves this
        // same walk, so the two must change together.
        for (int k = 1; k < len; ++k) {
            t += k + 2;
            v[k] = table[std::min(j, n - 1)];
            while (u < t) {
                u += j + 3;
                ++j;
            }
        }
        const int y = cy + direction * i;
        for (int k = 0; k < len; ++k)
            GradientMapPut(map, leftwards ? cx - k : cx + k, y, v[k]);
        // Mirror into the columns not computed; a 2-pixel map centred on its right column has
        // one, which a test of the centre against both edges would leave unwritten.
        if (leftwards ? cx != W - 1 : cx != 0) {
            if (leftwards)
                for (int c = cx + 1; c < W; ++c)
                    GradientMapPut(map, c, y, Get(map, 2 * cx - 1 - c, y));
            else
                for (int c = 0; c < cx; ++c)
                    GradientMapPut(map, c, y, Get(map, 2 * cx - 1 - c, y));
        }
    }
    if (cy != 0 && cy != H - 1) {
        if (upwards)
            for (int r = 0; r < cy; ++r)
                std::memcpy(GradientMapRow(map, r), GradientMapRow(map, 2 * cy - 1 - r), map->stride);
        else
            for (int r = cy + 1; r < H; ++r)
                std::memcpy(GradientMapRow(map, r), GradientMapRow(map, 2 * cy + 1 - r), map->stride);
    }
    RasterFree(table);
    return 1;
}

// Each edge and the centre span a triangle; rows fill two of them and columns the other two, over
// the shared diagonals. A divisor of 0 means an empty loop, so nothing divides by it. In a 5 by 5
// map centred on 2, 2 with 5 steps the rings hold 0, 2 and 4.
int GradientMapSquare(GradientMap* map, const RasterPoint* centre, int steps) {
    const int W = map->width, H = map->height;
    const int64_t cx = std::clamp(centre->x, 0, W - 1), cy = std::clamp(centre->y, 0, H - 1);
    const int64_t dR = W - cx - 1, dT = H - cy - 1, S1 = steps - 1;
    for (int64_t k = 0; k < cy; ++k)
        FillRun(map, static_cast<int>(k), static_cast<int>(k * cx / cy),
                static_cast<int>(cx + (cy - k) * dR / cy), static_cast<uint32_t>(k * S1 / cy));
    for (int64_t i = H - 1; i > cy; --i) {
        const int64_t m = H - 1 - i;
        FillRun(map, static_cast<int>(i), static_cast<int>(m * cx / dT),
                static_cast<int>(cx + (dT - m) * dR / dT), static_cast<uint32_t>(m * S1 / dT));
    }
    // Columns start a row further in when rows lie before the centre, leaving row 0 to the row
    // pass.
    const int64_t b = cy >= 1 ? 1 : 0;
    for (int64_t k = 0; k < cx; ++k)
        FillColumn(map, static_cast<int>(k), static_cast<int>(b + k * cy / cx),
                   static_cast<int>(cy + (cx - k) * dT / cx), static_cast<uint32_t>(k * S1 / cx));
    for (int64_t c = W - 1; c > cx; --c) {
        const int64_t m = W - 1 - c;
        FillColumn(map, static_cast<int>(c), static_cast<int>(b + m * cy / dR),
                   static_cast<int>(cy + (dR - m) * dT / dR), static_cast<uint32_t>(m * S1 / dR));
    }
    GradientMapPut(map, static_cast<int>(cx), static_cast<int>(cy), static_cast<uint32_t>(S1));
    return 1;
}

// Levels climb from 0 to steps - 1 over half a turn on both sides of the angle, so there is no
// jump on the way round. Adding 90 rounds the division by 179 to nearest, and k = 179 gives
// exactly steps - 1.
void ConicalLevels(int angle, int steps, uint32_t levels[360]) {
    angle %= 360;
    if (angle < 0) angle += 360;
    for (int k = 0; k < 180; ++k) {
        const auto level = static_cast<uint32_t>((90 + static_cast<int64_t>(k) * (steps - 1)) / 179);
        levels[(angle + k) % 360] = level;
        levels[((angle - 1 - k) % 360 + 360) % 360] = level;
    }
}

// Returns 0 to 359. The table gives the angle to the horizontal axis, the signs then place it in
// its quadrant: dx = -1, dy = 1 reads 44, negates it and returns 136.
int ConicalDegree(int64_t dx, int64_t dy) {
    const AngleTables& atan = Angles();
    // Must come first: a zero dx would be a divisor at the centre itself, which counts as 270, and
    // would miss the upper half turn below.
    if (dx == 0) return dy > 0 ? 90 : 270;
    int t = std::llabs(dy) > std::llabs(dx) ? atan.b[std::llabs(dx * 1024 / dy)]
                                            : atan.a[std::llabs(dy * 1024 / dx)];
    if ((dx < 0) != (dy < 0)) t = -t;
    return dx > 0 ? (t + 360) % 360 : t + 180;
}

int GradientMapConical(GradientMap* map, const RasterPoint* centre, int angle, int steps) {
    uint32_t levels[360];
    ConicalLevels(angle, steps, levels);
    const int64_t cx = centre->x, cy = centre->y;
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            GradientMapPut(map, x, y, levels[ConicalDegree(x - cx, y - cy)]);
    return 1;
}
