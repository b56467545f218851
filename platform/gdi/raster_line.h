// Thin-line stepping, included by raster.h. The line steps one pixel along its major axis; the
// minor coordinate of step i is the exact offset i * dminor / dmajor rounded to the nearest
// pixel, halves toward the start. The end point is never drawn.
#pragma once

#include <algorithm>
#include <cstdint>

namespace standin::gdi {

namespace line_detail {
// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Steps i in [0, n) whose major coordinate start + i * dir lies in [lo, hi).
inline void StepRange(int64_t start, int dir, int64_t n, int64_t lo, int64_t hi, int64_t& first,
                      int64_t& last) {
    if (dir > 0) {
        first = std::max<int64_t>(0, lo - start);
        last = std::min<int64_t>(n, hi - start);
    } else {
        first = std::max<int64_t>(0, start - hi + 1);
        last = std::min<int64_t>(n, start - lo + 1);
    }
}
} // namespace line_detail

template <class F> void ThinLine(int x0, int y0, int x1, int y1, const RECT& bounds, F&& plot) {
    using namespace line_detail;
    int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    if (adx == 0 && ady == 0) return;
    if (adx >= ady) {
        int64_t first, last;
        StepRange(x0, sx, adx, bounds.left, bounds.right, first, last);
        for (int64_t i = first; i < last; ++i) {
            int64_t off = FloorDiv(2 * i * ady + adx - 1, 2 * adx);
            int64_t y = y0 + sy * off;
            if (y < bounds.top || y >= bounds.bottom) continue;
            plot(static_cast<int>(x0 + sx * i), static_cast<int>(y), i);
        }
    } else {
        int64_t first, last;
        StepRange(y0, sy, ady, bounds.top, bounds.bottom, first, last);
        for (int64_t i = first; i < last; ++i) {
            int64_t off = FloorDiv(2 * i * adx + ady - 1, 2 * ady);
            int64_t x = x0 + sx * off;
            if (x < bounds.left || x >= bounds.right) continue;
            plot(static_cast<int>(x), static_cast<int>(y0 + sy * i), i);
        }
    }
}

} // namespace standin::gdi
