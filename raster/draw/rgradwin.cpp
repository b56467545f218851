// Graduated fill geometry over a window of a larger area: each entry the one the whole area's map
// (rgradmap) holds at that pixel, worked out for the pixel itself, so that a figure far larger
// than the image it is drawn on costs the image's pixels, not the figure's. Linear and conical
// maps share the whole map's formulas; the radial and square maps' walks are solved here for
// one pixel.
#include "rdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Calls put(x, y, X, Y) for each entry (x, y) of the window and its pixel (X, Y) of the area.
template <class Put> void EachEntry(const GradientMap* map, const GradientWindow* w, Put put) {
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            put(x, y, int64_t{w->x0} + x, int64_t{w->y0} + y);
}

// The radial walk of rgradmap, solved for row i and column k of its quadrant: the walk keeps t
// and u, whose k-th values are t = i^2 + 1 + k(k + 5) / 2 and, for its index j from i on,
// u = (i + 1)^2 + (j - i)(i + j + 5) / 2, and gives column k the index reached after column
// k - 1, the least j with u >= t there: (j - i)(j + i + 5) >= (k - 1)(k + 4) - 4i.
int64_t RadialIndex(int64_t i, int64_t k) {
    if (k == 0) return i;
    const __int128 m = k - 1, need = m * (m + 5) - 4 * static_cast<__int128>(i);
    if (need <= 0) return i;
    auto reach = [i](__int128 j) { return (j - i) * (j + i + 5); };
    const double e = static_cast<double>(need) + double(i) * double(i) + 5.0 * double(i);
    __int128 j = std::max<__int128>(i, static_cast<__int128>(std::ceil((-5 + std::sqrt(25 + 4 * e)) / 2)));
    while (reach(j) < need)
        ++j;
    while (j > i && reach(j - 1) >= need)
        --j;
    return static_cast<int64_t>(j);
}

} // namespace

int GradientMapLinearIn(GradientMap* map, const GradientWindow* w, int angle, int steps) {
    const LinearGradient g = LinearGradientFor(w->fullWidth, w->fullHeight, angle, steps);
    const int64_t top = steps > 0 ? steps - 1 : 0, H = w->fullHeight;
    EachEntry(map, w, [&](int x, int y, int64_t X, int64_t Y) {
        const int64_t k = g.topDown ? H - 1 - Y : Y;
        const double base = static_cast<double>(g.offset + (g.dx + g.dy) / 2 + k * g.dy);
        const double value = base + static_cast<double>(X) * static_cast<double>(g.dx);
        GradientMapPut(map, x, y,
                       static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(value), 0, top)));
    });
    return 1;
}

int GradientMapRadialIn(GradientMap* map, const GradientWindow* w, const RasterPoint* centre, int steps) {
    const int64_t W = w->fullWidth, H = w->fullHeight;
    const int64_t cx = std::clamp<int64_t>(centre->x, 0, W - 1),
                  cy = std::clamp<int64_t>(centre->y, 0, H - 1);
    const bool leftwards = cx > W / 2, upwards = cy < H / 2;
    const int64_t len = leftwards ? cx + 1 : W - cx, rows = upwards ? H - cy : cy + 1;
    const int64_t n =
        static_cast<int64_t>(std::sqrt(static_cast<double>(len) * len + static_cast<double>(rows) * rows));
    const int64_t S = steps;
    auto table = [&](int64_t j) { return static_cast<uint32_t>((S * (n - 1) - std::min(j, n - 1) * S) / n); };
    EachEntry(map, w, [&](int x, int y, int64_t X, int64_t Y) {
        // The quadrant's row and column, the others mirrored into it as the whole map mirrors.
        const int64_t i = upwards ? (Y >= cy ? Y - cy : cy - 1 - Y) : (Y <= cy ? cy - Y : Y - cy - 1);
        const int64_t k = leftwards ? (X <= cx ? cx - X : X - cx + 1) : (X >= cx ? X - cx : cx - 1 - X);
        GradientMapPut(map, x, y, table(RadialIndex(i, k)));
    });
    return 1;
}

int GradientMapSquareIn(GradientMap* map, const GradientWindow* w, const RasterPoint* centre, int steps) {
    const int64_t W = w->fullWidth, H = w->fullHeight;
    const int64_t cx = std::clamp<int64_t>(centre->x, 0, W - 1),
                  cy = std::clamp<int64_t>(centre->y, 0, H - 1);
    const int64_t dR = W - cx - 1, dT = H - cy - 1, S1 = steps - 1, b = cy >= 1 ? 1 : 0;
    // The whole map's rows above and below the centre, then its columns left and right of it,
    // each over the ones before, then the centre.
    EachEntry(map, w, [&](int x, int y, int64_t X, int64_t Y) {
        int64_t v = 0;
        if (Y < cy && X >= Y * cx / cy && X <= cx + (cy - Y) * dR / cy) v = Y * S1 / cy;
        if (Y > cy) {
            const int64_t m = H - 1 - Y;
            if (X >= m * cx / dT && X <= cx + (dT - m) * dR / dT) v = m * S1 / dT;
        }
        if (X < cx && Y >= b + X * cy / cx && Y <= cy + (cx - X) * dT / cx) v = X * S1 / cx;
        if (X > cx) {
            const int64_t m = W - 1 - X;
            if (Y >= b + m * cy / dR && Y <= cy + (dR - m) * dT / dR) v = m * S1 / dR;
        }
        if (X == cx && Y == cy) v = S1;
        GradientMapPut(map, x, y, static_cast<uint32_t>(v));
    });
    return 1;
}

int GradientMapConicalIn(GradientMap* map, const GradientWindow* w, const RasterPoint* centre, int angle,
                         int steps) {
    uint32_t levels[360];
    ConicalLevels(angle, steps, levels);
    EachEntry(map, w, [&](int x, int y, int64_t X, int64_t Y) {
        GradientMapPut(map, x, y, levels[ConicalDegree(X - centre->x, Y - centre->y)]);
    });
    return 1;
}
