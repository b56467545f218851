// The painter of solid fills and the pieces every filler of figures shares: the pixel and run
// writer with its memo of the clip region's rows, the walk along a row of the region, and the
// figures of a point list.
#pragma once

#include "draw-private.h"
#include "merge.h"
#include "rasterop.h"
#include "rconvert.h"
#include "scan.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace raster_fill {

typedef int (*PixelWriter)(RasterImage*, int, int, const ColorRecord*, int, int, int);

// The single-pixel writer of an image type whose colour needs no further preparation; indexed
// images go through RasterSetPixel.
inline PixelWriter DirectWriter(const RasterImage* image) {
    switch (image->type) {
    case RIMG_RGB24:
        return RasterSetPixelRgb;
    case RIMG_CMYK32:
        return RasterSetPixelCmyk;
    case RIMG_GREY8:
        return RasterSetPixelGrey;
    case RIMG_BITS1:
        return RasterSetPixel1;
    default:
        return RasterSetPixel;
    }
}

// Opaque copies into a 1-bit image without region or mask set or clear whole runs of bits (the
// bit spans take no merge mode).
inline bool BitsDirectOk(const DrawContext* context, const RasterImage* image) {
    return image->type == RIMG_BITS1 && context->drawOp == ROP_COPY && (context->opacity & 0xFF) == 255 &&
           !image->region && !image->mask;
}

inline uint32_t ValueOf(const ColorRecord& c) {
    return static_cast<uint32_t>(c.value[0]) | static_cast<uint32_t>(c.value[1]) << 8 |
           static_cast<uint32_t>(c.value[2]) << 16 | static_cast<uint32_t>(c.value[3]) << 24;
}

struct Painter {
    static constexpr bool kRecordsOnly = false;
    DrawContext* context;
    RasterImage* image;
    ColorRecord colour;
    StencilRows* rows = nullptr;
    PixelWriter writer = DirectWriter(image);
    bool clipped = ClipRegionHasData(image->region);
    // Opaque copies with nothing else to honour write the colour's bytes themselves (single
    // pixels once the region lets them through; runs only without a region).
    int direct = RasterFillDirectInRegion(context, image) ? (image->type == RIMG_RGB24    ? 3
                                                             : image->type == RIMG_CMYK32 ? 4
                                                                                          : 1)
                                                          : 0;
    bool bits = BitsDirectOk(context, image);
    int bit = ValueOf(colour) != 0;
    // Weighted pixels of direct images: the pixel operation the single-pixel writer would choose.
    PixelOp weighted = direct ? PixelOpSelect(image, 0) : nullptr;
    // A stretch [from, to) of region row y known wholly inside or wholly outside, by row modulo
    // 64: the pixels of one edge step share a few neighbouring rows and columns (a smooth edge
    // paints up to five rows a step), and a steep edge's later steps, the other side of a figure
    // and its other figures (a ring's inner circle) come back to rows a few dozen apart, so they
    // seldom walk a row again.
    // A row of a convex clip (most rows of most clips) holds one stretch inside: kept whole, it
    // answers for both ends of a figure's row, which would otherwise take turns in the memo.
    struct RunMemo {
        int y = -1, from = 0, to = 0;
        bool inside = false;
        bool single = false; // [from, to) is the row's only stretch inside
    };
    static constexpr int kMemoRows = 64;
    mutable RunMemo memo[kMemoRows] = {};

    // ClipRegionContains, through the stretches last found.
    bool Inside(int x, int y) const {
        RunMemo& m = memo[y & (kMemoRows - 1)];
        if (y == m.y) {
            if (m.single) return x >= m.from && x < m.to;
            if (x >= m.from && x < m.to) return m.inside;
        }
        const ClipRegion* region = image->region;
        if (x >= region->width || y >= region->height) return false;
        m.y = y;
        const uint8_t* row = ClipRegionRow(region, y);
        if ((m.single = ClipRegionSingleStretch(row, &m.from, &m.to))) return x >= m.from && x < m.to;
        // The whole stretch, so that a walk to the left finds it again too.
        m.inside = ClipRegionStretchAt(row, x, &m.from, &m.to);
        return m.inside;
    }
    // The stretch of row y around x >= 0 wholly inside or outside the region, as
    // ClipRegionStretchAt gives it, once Inside(x, y) has looked at the row.
    void StretchAt(int x, int y, int* from, int* to) const {
        const RunMemo& m = memo[y & (kMemoRows - 1)];
        if (!m.single)
            *from = m.from, *to = m.to;
        else if (x < m.from)
            *from = 0, *to = m.from;
        else if (x < m.to)
            *from = m.from, *to = m.to;
        else
            *from = m.to, *to = INT_MAX;
    }
    // Whether the columns [from, to) of row y (0 <= from < to, y >= 0) lie wholly inside the
    // region (1), wholly outside it (0) or both (-1), through the memo.
    int RunWithin(int from, int to, int y) const {
        const bool inside = Inside(from, y);
        if (!inside && memo[y & (kMemoRows - 1)].y != y) return -1; // (past the region's end)
        int a, b;
        StretchAt(from, y, &a, &b);
        return b >= to ? inside : -1;
    }
    // Inlined into the edge walks: a call for each pixel costs about as much as its blend.
    [[gnu::always_inline]] void Pixel(int x, int y, int opacity) const {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
        if (rows) rows->Mark(y, x, x);
        if (clipped && !Inside(x, y)) return;
        Put(x, y, opacity);
    }
    // A pixel of the image inside the region, marked where marks are kept.
    [[gnu::always_inline]] void Put(int x, int y, int opacity) const {
        if (bits) {
            // An opaque copy into a plain 1-bit image sets the bit at any weight but none.
            if (!(opacity & 0xFF)) return;
            uint8_t& byte = image->pixels[static_cast<ptrdiff_t>(y) * image->stride + (x >> 3)];
            const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
            byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask);
            return;
        }
        // Direct images hold `direct` bytes a pixel: no division by eight for the address.
        uint8_t* p = direct ? image->pixels + static_cast<ptrdiff_t>(y) * image->stride +
                                  static_cast<ptrdiff_t>(x) * direct
                            : nullptr;
        if (direct && (opacity & 0xFF) == 255) {
            if (direct == 3) { // one pixel's bytes written here: a call costs more
                p[0] = colour.value[0], p[1] = colour.value[1], p[2] = colour.value[2];
            } else {
                RasterFillPixelsDirect(p, 1, direct, &colour);
            }
            return;
        }
        if (weighted) {
            if (context->mergeMode == 0) {
                // The weighted replace of the pixel operation, byte by byte.
                const uint16_t w = static_cast<uint16_t>(opacity & 0xFF);
                if (direct == 3) { // the common case unrolled
                    p[0] = blendrows::BlendByte(p[0], colour.value[0], w);
                    p[1] = blendrows::BlendByte(p[1], colour.value[1], w);
                    p[2] = blendrows::BlendByte(p[2], colour.value[2], w);
                    return;
                }
                for (int c = 0; c < direct; ++c)
                    p[c] = blendrows::BlendByte(p[c], colour.value[c], w);
                return;
            }
            weighted(p, 0, &colour, nullptr, static_cast<uint32_t>(opacity), context->mergeMode);
            return;
        }
        writer(image, x, y, &colour, opacity, context->drawOp, context->mergeMode);
    }
    // Whether a weighted pixel of a smooth edge is left out: none are.
    bool Covered(int64_t, int64_t) const { return false; }
    uint32_t CoveredAround(int64_t, int64_t) const { return 0; }
    // Whether the five pixels x - 2 .. x + 2 of row y all lie outside the image or the region (and
    // none is marked), found through one look at the region.
    bool OutsideAround(int64_t x, int64_t y) const {
        if (y < 0 || y >= image->height || x + 2 < 0 || x - 2 >= image->width) return true;
        if (!clipped || rows || x < 0 || x >= image->width ||
            Inside(static_cast<int>(x), static_cast<int>(y)))
            return false;
        if (memo[y & (kMemoRows - 1)].y != y) return false;
        int from, to;
        StretchAt(static_cast<int>(x), static_cast<int>(y), &from, &to);
        return from <= x - 2 && to >= x + 3;
    }
    // Whether every pixel of the box [x0, x1] x [y0, y1] lies outside the image or the region (and
    // none is marked): one look at the region a row, stopping at the first row that reaches in.
    bool OutsideBox(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
        x0 = std::max<int64_t>(x0, 0), x1 = std::min<int64_t>(x1, image->width - 1);
        y0 = std::max<int64_t>(y0, 0), y1 = std::min<int64_t>(y1, image->height - 1);
        if (x0 > x1 || y0 > y1) return true;
        if (!clipped || rows) return false;
        const RasterRect box = ClipRegionBox(image->region);
        x0 = std::max<int64_t>(x0, box.left), x1 = std::min<int64_t>(x1, box.right);
        y0 = std::max<int64_t>(y0, box.bottom), y1 = std::min<int64_t>(y1, box.top);
        for (int64_t y = y0; y <= y1 && x0 <= x1; ++y) {
            if (Inside(static_cast<int>(x0), static_cast<int>(y))) return false;
            int from, to;
            StretchAt(static_cast<int>(x0), static_cast<int>(y), &from, &to);
            if (to <= x1) return false;
        }
        return true;
    }
    void Pixel(int x, int y) const { Pixel(x, y, static_cast<int>(context->opacity & 0xFF)); }
    void Run(int y, int left, int count) const {
        if (count <= 0 || y < 0 || y >= image->height) return;
        const int from = std::max(left, 0);
        const int to = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + count, image->width));
        if (from >= to) return;
        if (rows) rows->Mark(y, from, to - 1);
        if (bits)
            BitRowSetRun(image->pixels + static_cast<ptrdiff_t>(y) * image->stride, from, to - from, bit);
        else if (direct && !clipped)
            RasterFillPixelsDirect(RasterImagePixelAddress(image, from, y), to - from, direct, &colour);
        else if (direct) {
            // The run's pieces inside the region, filled as the span writer fills opaque copies
            // (a short run mostly lies in one stretch of it, which the memo knows).
            if (y >= image->region->height) return;
            const int within = RunWithin(from, to, y);
            if (within == 0) return;
            if (within == 1)
                return RasterFillPixelsDirect(RasterImagePixelAddress(image, from, y), to - from, direct,
                                              &colour);
            uint8_t* row = RasterImagePixelAddress(image, from, y);
            ForEachRegionSpan(ClipRegionRow(image->region, y), from, to - from, [&](int k, int n) {
                RasterFillPixelsDirect(row + static_cast<ptrdiff_t>(k) * direct, n, direct, &colour);
            });
        } else
            RasterHSpan(context, image, y, left, count, &colour);
    }
};

// The parts inside the image's clip region of runs of one row asked for in column order: the
// region's row is found once and its spans walked beside the runs (ForEachRegionSpan seeks each
// run's first span from the row's start).
class RegionRowWalk {
  public:
    RegionRowWalk(const ClipRegion* region, int64_t y)
        : row_(y >= 0 && y < region->height ? ClipRegionRow(region, static_cast<int>(y)) : nullptr) {}
    // piece(from, count) for each part of the columns [from, to) inside the region.
    template <class Piece> void Pieces(int64_t from, int64_t to, Piece piece) {
        if (!row_ || from >= to) return;
        if (!sought_ || from < from_) { // (a run left of the last one: sought again)
            int start = 0, length = 0;
            index_ = ClipRegionFirstSpan(row_, static_cast<int>(from), &start, &length);
            start_ = start;
            end_ = int64_t{start} + length;
            sought_ = true;
        }
        from_ = from;
        for (; index_ >= 0; Next()) {
            if (end_ <= from) continue;
            if (start_ >= to) return;
            const int64_t a = std::max(start_, from), b = std::min(end_, to);
            piece(a, b - a);
            if (end_ > to) return; // the span goes on under the next run
        }
    }

  private:
    void Next() {
        int advance = 0, length = 0;
        index_ = ClipRegionNextSpan(row_, &advance, &length, index_);
        start_ += advance;
        end_ = start_ + length;
    }
    const uint8_t* row_;
    int index_ = -1;
    int64_t start_ = 0, end_ = 0, from_ = 0;
    bool sought_ = false;
};

// Calls visit(points, n) for each figure of `total` points in turn (`lengths` null: one figure),
// until a length of 0 or less or until visit returns false.
template <class Visit>
void ForEachFigure(const RasterPoint* points, int total, const int* lengths, Visit visit) {
    for (int start = 0, f = 0; start < total; ++f) {
        const int n = lengths ? lengths[f] : total;
        if (n <= 0 || !visit(points + start, n)) return;
        start += n;
    }
}

inline bool Bounds(RasterRect* r, const RasterPoint* points, int n) {
    return n > 0 && RasterRectBoundPoints(r, points, n);
}

// A figure of two points: the segment between them with both ends.
int FillSegment(const Painter& paint, const RasterPoint* p);

// Whether every figure has level and upright edges only and none is a segment.
bool RectilinearFigures(const RasterPoint* points, int total, const int* lengths);

// The figures filled a row at a time, as plain edges of an opaque copy paint them.
int FillRowUnions(const Painter& paint, const RasterPoint* points, int total, const int* lengths,
                  int fillRule, const RasterRect& bounds);

} // namespace raster_fill
