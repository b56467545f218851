// Scaled and turned copies by pixel centres (see ripgeom.h). Scaling maps centres in whole numbers,
// quarter turns move whole pixels, other turns map each centre in floating point.
#include "ripgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Rounding of the sines and cosines, far below a pixel, that must not add a row or column.
constexpr double kSlack = 1e-6;

const uint8_t* Row(const RasterImage* image, int y) {
    return image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
}

// Copies source pixel (sx, sy) to column x of a destination row.
using CopyPixel = void (*)(const RasterImage* source, int sx, int sy, uint8_t* row, int x);

template <int Bytes> void CopyBytes(const RasterImage* source, int sx, int sy, uint8_t* row, int x) {
    std::memcpy(row + static_cast<ptrdiff_t>(x) * Bytes, Row(source, sy) + static_cast<ptrdiff_t>(sx) * Bytes,
                Bytes);
}

// 4-bit rows: the even pixel in the high nibble.
void CopyNibble(const RasterImage* source, int sx, int sy, uint8_t* row, int x) {
    const uint8_t b = Row(source, sy)[sx / 2];
    const int v = sx % 2 ? b & 0x0F : b >> 4;
    uint8_t* p = row + x / 2;
    *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | v : (*p & 0x0F) | v << 4);
}

// 1-bit rows: the leftmost pixel in the high bit.
void CopyBit(const RasterImage* source, int sx, int sy, uint8_t* row, int x) {
    const bool set = (Row(source, sy)[sx / 8] >> (7 - sx % 8)) & 1;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    uint8_t* p = row + x / 8;
    *p = static_cast<uint8_t>(set ? *p | bit : *p & ~bit);
}

CopyPixel CopierFor(const RasterImage* image) {
    if (image->planes != 1) return nullptr;
    switch (image->bitsPerPixel) {
    case 1:
        return CopyBit;
    case 4:
        return CopyNibble;
    case 8:
        return CopyBytes<1>;
    case 24:
        return CopyBytes<3>;
    case 32:
        return CopyBytes<4>;
    default:
        return nullptr;
    }
}

// The source pixel under each destination centre along one axis of a scale: floor((j + 1/2) s / d).
std::vector<int> CentreIndices(int64_t sourceSize, int64_t size) {
    std::vector<int> at(static_cast<size_t>(size));
    for (int64_t j = 0; j < size; ++j)
        at[static_cast<size_t>(j)] = static_cast<int>((2 * j + 1) * sourceSize / (2 * size));
    return at;
}

// Cosine and sine of a turn by whole degrees, exact for quarter turns.
void CosSin(int degrees, double* c, double* s) {
    const int d = (degrees % 360 + 360) % 360;
    static constexpr double kQuarter[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    if (d % 90 == 0) {
        *c = kQuarter[d / 90][0];
        *s = kQuarter[d / 90][1];
        return;
    }
    const double radians = d * std::numbers::pi / 180;
    *c = std::cos(radians);
    *s = std::sin(radians);
}

// Quarter turns move whole pixels: source pixel (sx, sy) under destination pixel (x, y) is, for
// a turn of 90 degrees (y, H - 1 - x), of 180 (W - 1 - x, H - 1 - y), of 270 (W - 1 - y, x).
// The sideways turns go by square tiles that stay in the first-level cache, reading a tile's
// source rows and writing its destination rows together.
constexpr int kTile = 64;

template <int Bytes> void CopyPixelBytes(uint8_t* to, const uint8_t* from) {
    if constexpr (Bytes == 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    } else {
        std::memcpy(to, from, Bytes);
    }
}

template <int Bytes> void TurnQuarters(const RasterImage* source, RasterImage* destination, int quarters) {
    const int w = destination->width, h = destination->height;
    const int sourceW = source->width, sourceH = source->height;
    uint8_t* const out = destination->pixels;
    const ptrdiff_t stride = destination->stride;
    if (quarters == 0 || quarters == 2) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = out + y * stride;
            if (quarters == 0) {
                std::memcpy(row, Row(source, y), static_cast<size_t>(w) * Bytes);
                continue;
            }
            const uint8_t* from = Row(source, sourceH - 1 - y) + static_cast<ptrdiff_t>(sourceW - 1) * Bytes;
            for (int x = 0; x < w; ++x, from -= Bytes)
                CopyPixelBytes<Bytes>(row + static_cast<ptrdiff_t>(x) * Bytes, from);
        }
        return;
    }
    const bool ninety = quarters == 1;
    const uint8_t* rows[kTile];
    for (int x0 = 0; x0 < w; x0 += kTile) {
        const int n = std::min(kTile, w - x0);
        // The source rows that the tile's columns come from.
        for (int i = 0; i < n; ++i)
            rows[i] = Row(source, ninety ? sourceH - 1 - (x0 + i) : x0 + i);
        for (int y0 = 0; y0 < h; y0 += kTile) {
            const int y1 = std::min(h, y0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const int sx = ninety ? y : sourceW - 1 - y;
                const ptrdiff_t at = static_cast<ptrdiff_t>(sx) * Bytes;
                uint8_t* to = out + y * stride + static_cast<ptrdiff_t>(x0) * Bytes;
                int i = 0;
                if constexpr (Bytes == 3) {
                    // Four bytes at a time where the fourth stays inside both rows: the next
                    // pixel's store overwrites it.
                    if (sx + 1 < sourceW)
                        for (; i + 1 < n; ++i, to += 3) {
                            uint32_t v;
                            std::memcpy(&v, rows[i] + at, 4);
                            std::memcpy(to, &v, 4);
                        }
                }
                for (; i < n; ++i, to += Bytes)
                    CopyPixelBytes<Bytes>(to, rows[i] + at);
            }
        }
    }
}

// The whole-byte quarter turn for the image, or null.
using TurnWhole = void (*)(const RasterImage*, RasterImage*, int);

TurnWhole QuarterTurnerFor(const RasterImage* image, int degrees) {
    if (!image || image->planes != 1 || ((degrees % 360 + 360) % 360) % 90 != 0) return nullptr;
    switch (image->bitsPerPixel) {
    case 8:
        return TurnQuarters<1>;
    case 24:
        return TurnQuarters<3>;
    case 32:
        return TurnQuarters<4>;
    default:
        return nullptr;
    }
}

} // namespace

bool RipTurnCoversAll(const RasterImage* source, int degrees) {
    return source && source->pixels && QuarterTurnerFor(source, degrees);
}

void RipTurnedSize(int width, int height, int degrees, int* outWidth, int* outHeight) {
    double c, s;
    CosSin(degrees, &c, &s);
    const double w = width, h = height;
    *outWidth = static_cast<int>(std::ceil(w * std::fabs(c) + h * std::fabs(s) - kSlack));
    *outHeight = static_cast<int>(std::ceil(w * std::fabs(s) + h * std::fabs(c) - kSlack));
}

bool RipSamplesDirectly(const RasterImage* image) {
    return image && image->pixels && CopierFor(image);
}

void RipScaleByCentres(const RasterImage* source, RasterImage* destination) {
    const CopyPixel copy = CopierFor(source);
    if (!copy || !destination->pixels) return;
    const std::vector<int> columns = CentreIndices(source->width, destination->width);
    const std::vector<int> rows = CentreIndices(source->height, destination->height);
    for (int y = 0; y < destination->height; ++y) {
        uint8_t* row = destination->pixels + static_cast<ptrdiff_t>(y) * destination->stride;
        for (int x = 0; x < destination->width; ++x)
            copy(source, columns[static_cast<size_t>(x)], rows[static_cast<size_t>(y)], row, x);
    }
}

void RipTurnByCentres(const RasterImage* source, RasterImage* destination, int degrees) {
    const CopyPixel copy = CopierFor(source);
    if (!copy || !destination->pixels) return;
    const int d = (degrees % 360 + 360) % 360;
    if (const TurnWhole turn = QuarterTurnerFor(source, d)) {
        if (destination->width == (d % 180 ? source->height : source->width) &&
            destination->height == (d % 180 ? source->width : source->height)) {
            turn(source, destination, d / 90);
            return;
        }
    }
    double c, s;
    CosSin(degrees, &c, &s);
    // The source point under destination point (X, Y): the turn back about the centres.
    const double halfW = destination->width / 2.0, halfH = destination->height / 2.0;
    const double sourceHalfW = source->width / 2.0, sourceHalfH = source->height / 2.0;
    for (int y = 0; y < destination->height; ++y) {
        uint8_t* row = destination->pixels + static_cast<ptrdiff_t>(y) * destination->stride;
        const double dy = y + 0.5 - halfH;
        for (int x = 0; x < destination->width; ++x) {
            const double dx = x + 0.5 - halfW;
            const double u = c * dx + s * dy + sourceHalfW, v = -s * dx + c * dy + sourceHalfH;
            if (!(u >= 0 && v >= 0 && u < source->width && v < source->height)) continue;
            copy(source, static_cast<int>(u), static_cast<int>(v), row, x);
        }
    }
}
