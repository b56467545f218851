// One colour composited into a rectangle of an image through the 8-bit weights of a mask: the
// pens stamp their nibs with it and the smooth-edged shapes their coverage masks.
#include "draw-private.h"

#include "rasterop.h"
#include "scan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Blends one colour into an image through a mask of 8-bit weights. RasterStampMaskRows clips the
// request to the image and the mask, then StampSpans feeds a RasterRowStamp row by row, or
// StampIndex mixes 8-bit indexed pixels in RGB and looks the result up in the palette again.
// RasterRowStamp prepares the colour and chooses its span operation once, in the constructor, so
// Row and Full can be called for many rows. It keeps pointers to the context and image, which must
// outlive it and keep their settings meanwhile.
const uint8_t* MaskRow(const AlphaMask* mask, int y) {
    return mask->data + static_cast<ptrdiff_t>(y) * mask->stride;
}

// Calls piece(k, n) for the parts of the run x .. x + width - 1 of row y inside the image's
// region (the whole run without one); k counts from x.
template <class Piece> void Pieces(const RasterImage* image, int y, int x, int width, Piece piece) {
    if (!ClipRegionHasData(image->region)) {
        piece(0, width);
        return;
    }
    // Rows beyond the region's height lie outside it and get no piece.
    if (y >= image->region->height) return;
    ForEachRegionSpan(ClipRegionRow(image->region, y), x, width, piece);
}

// Affects when memory is fetched, never which pixels are painted.
constexpr int kStampRowsAhead = 4;

int StampSpans(DrawContext* context, RasterImage* image, const RasterRect& d, const AlphaMask* mask,
               const RasterRect& s, const ColorRecord* colour, const StencilRows* rows) {
    const RasterRowStamp stamp(context, image, colour);
    const int width = d.right - d.left + 1;
    // Rectangle edges are inclusive and rows count up from bottom; d and s have the same size, so
    // row r of one matches row r of the other.
    for (int r = 0; r <= d.top - d.bottom; ++r) {
        const uint8_t* stampRow = MaskRow(mask, s.bottom + r) + s.left;
        // Only the marked columns of the mask row can hold weights.
        int first = 0, count = width;
        if (rows) {
            const int mr = s.bottom + r;
            // A row whose left mark exceeds its right mark has nothing painted on it.
            if (mr >= rows->height || rows->left[mr] > rows->right[mr]) continue;
            // The marks are mask columns, turned here into offsets from s.left and cut to the
            // clipped width. With s.left 4, width 10 and marks 6 to 20, first is 2 and count is 9
            // - 2 + 1 = 8.
            first = std::max(0, rows->left[mr] - s.left);
            count = std::min(width - 1, rows->right[mr] - s.left) - first + 1;
            if (count <= 0) continue;
        }
        // The image rows a few ahead are asked for now: the weighted pixels at a row's ends wait
        // on its bytes otherwise.
        if (rows && r + kStampRowsAhead <= d.top - d.bottom) {
            const int ahead = s.bottom + r + kStampRowsAhead;
            if (ahead < rows->height && rows->left[ahead] <= rows->right[ahead]) {
                const int left = std::max(rows->left[ahead], s.left),
                          right = std::min(rows->right[ahead], s.right);
                const int64_t bits = image->bitsPerPixel, from = (d.left + left - s.left) * bits / 8,
                              to = (d.left + right - s.left) * bits / 8;
                const uint8_t* p =
                    image->pixels + static_cast<ptrdiff_t>(d.bottom + r + kStampRowsAhead) * image->stride;
                for (int64_t b = from; b < to; b += 64)
                    __builtin_prefetch(p + b, 1);
                // The loop steps 64 bytes and can stop short of the last one: from 30 to 120 it
                // fetches 30 and 94, and this adds 120.
                __builtin_prefetch(p + to, 1);
            }
        }
        stamp.Row(d.bottom + r, d.left + first, stampRow + first, count);
    }
    return 1;
}

// No context is passed in, so opacity, drawing operation and merge mode play no part for indexed
// images.
int StampIndex(RasterImage* image, const RasterRect& d, const AlphaMask* mask, const RasterRect& s,
               const ColorRecord* colour) {
    RasterPalette* palette = image->palette;
    const bool standard = palette->kind == kPaletteStd236;
    // A mixed colour needs a way back to an index, through the standard palette or an inverse map.
    // With neither, nothing is painted and 1 is returned.
    if (!standard && !(palette->inverseMode == 1 && palette->inverseMap)) return 1;
    ColorRecord rgb;
    RasterColorFromIndex(&rgb, palette, colour);
    const int c[3] = {rgb.value[0], rgb.value[1], rgb.value[2]};
    const int width = d.right - d.left + 1;
    for (int r = 0; r <= d.top - d.bottom; ++r) {
        const int y = d.bottom + r;
        uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        const uint8_t* stampRow = MaskRow(mask, s.bottom + r) + s.left;
        const uint8_t* imageMask = image->mask ? MaskRow(image->mask, y) : nullptr;
        Pieces(image, y, d.left, width, [&](int k, int n) {
            for (int i = k; i < k + n; ++i) {
                const int x = d.left + i;
                const int m = stampRow[i];
                int w = m;
                if (imageMask) {
                    const int u = imageMask[x];
                    // The two weights multiply: 128 with 128 gives 16384 / 255 = 64. The test for
                    // 255 saves a division and gives the same value.
                    w = m == 255 ? u : m * u / 255;
                    if (u == 0) continue;
                }
                // A pixel without weight is skipped instead of being looked up again, which could
                // turn its index into another one of similar colour.
                if (m == 0) continue;
                // An index past the palette's end has no entry and is mixed as black.
                const int index = row[x] < palette->count ? row[x] : -1;
                int mixed[3];
                for (int b = 0; b < 3; ++b) {
                    const int p = index >= 0 ? palette->entries[3 * index + b] : 0;
                    // Truncating mix: 200 under a colour value of 50 at weight 64 gives (200 * 191
                    // + 50 * 64) / 255 = 162.
                    mixed[b] = (p * (255 - w) + c[b] * w) / 255;
                }
                row[x] = standard ? StdPaletteIndex(mixed[2], mixed[1], mixed[0])
                                  : static_cast<uint8_t>(InverseColorMapLookup(
                                        palette->inverseMap, mixed[2], mixed[1], mixed[0], palette->entries));
            }
        });
    }
    return 1;
}

} // namespace

// To be asked before constructing, as the constructor makes no such check. Indexed images are left
// out; they need a palette lookup per pixel.
bool RasterRowStamp::Ok(const RasterImage* image) {
    return image && image->pixels &&
           (image->type == RIMG_BITS1 || image->type == RIMG_GREY8 || image->type == RIMG_RGB24 ||
            image->type == RIMG_CMYK32);
}

RasterRowStamp::RasterRowStamp(DrawContext* context, RasterImage* image, const ColorRecord* colour)
    : context_(context), image_(image), prepared_(*colour) {
    // `prepared_` already holds the caller's colour, so it stays initialised even if no conversion
    // applies to the type.
    RasterColorForImage(&prepared_, image, colour);
    static const uint8_t kWeighted = 255;
    // The non-null pointer asks for an operation that takes weights, where the span setters pass
    // null. The real weights come with each call in Row.
    span_ = SpanOpSelect(context, image, &kWeighted);
    // A full weight blends to the colour itself when the merge copies, with no opacity or image
    // mask to lower it.
    if (!image->mask && context->opacity == 255) {
        const int mode = context->mergeMode;
        // `fillBytes_` is both the pixel size and the flag for plain copying; 1-bit images have no
        // whole-byte pixels and go through `span_`.
        switch (image->type) {
        case RIMG_GREY8:
            fillBytes_ = merge::Grey::Map(mode) == merge::Op::Copy ? 1 : 0;
            break;
        case RIMG_RGB24:
            fillBytes_ = merge::Rgb::Map(mode) == merge::Op::Copy ? 3 : 0;
            break;
        case RIMG_CMYK32:
            fillBytes_ = merge::Cmyk::Map(mode) == merge::Op::Copy ? 4 : 0;
            break;
        default:
            break;
        }
    }
}

void RasterRowStamp::Full(int y, int x, int count) const {
    if (fillBytes_) {
        uint8_t* row = image_->pixels + static_cast<ptrdiff_t>(y) * image_->stride;
        const int bytes = fillBytes_;
        Pieces(image_, y, x, count, [&](int k, int n) {
            RasterFillPixelsDirect(row + static_cast<ptrdiff_t>(x + k) * bytes, n, bytes, &prepared_);
        });
        return;
    }
    static constexpr int kChunk = 256;
    static const auto kFull = [] {
        std::array<uint8_t, kChunk> full;
        full.fill(255);
        return full;
    }();
    // Without the fast path a full run is a weighted one with all weights 255, cut to the shared
    // table's length: 600 pixels go as 256, 256 and 88.
    for (int k = 0; k < count; k += kChunk)
        Row(y, x + k, kFull.data(), std::min(kChunk, count - k));
}

// Clips to the region but not to the image: the caller must pass a row and columns inside it, as
// StampSpans does with its clipped rectangle.
void RasterRowStamp::Row(int y, int x, const uint8_t* weights, int count) const {
    uint8_t* row = image_->pixels + static_cast<ptrdiff_t>(y) * image_->stride;
    const uint8_t* imageMask = image_->mask ? MaskRow(image_->mask, y) : nullptr;
    const int bits = image_->bitsPerPixel;
    Pieces(image_, y, x, count, [&](int k, int n) {
        // Copies go straight to the copying span's own loop, without its call per run.
        if (fillBytes_) {
            uint8_t* p = row + static_cast<ptrdiff_t>(x + k) * fillBytes_;
            if (fillBytes_ == 1)
                CopyThroughWeights<1>(p, prepared_.value, weights + k, n);
            else if (fillBytes_ == 3)
                CopyThroughWeights<3>(p, prepared_.value, weights + k, n);
            else
                CopyThroughWeights<4>(p, prepared_.value, weights + k, n);
            return;
        }
        // Pixels of weight 0 stay as they are: only the runs of weighted pixels are merged.
        for (int end = k + n; k < end;) {
            uint64_t block;
            // Skips eight zero weights at a time. memcpy allows any alignment, and the bound keeps
            // the read within the piece.
            while (k + 8 <= end && (std::memcpy(&block, weights + k, 8), block == 0))
                k += 8;
            while (k < end && weights[k] == 0)
                ++k;
            const int run = WeightedEnd(weights, k, end);
            // True when the skipping reached the end, leaving no weighted pixel.
            if (run == k) break;
            const int px = x + k;
            // In 64 bits, since column times depth can exceed int. Column 13 is byte 39 at 24
            // bits, and byte 1 with starting bit 5 at 1 bit.
            const int64_t bit = static_cast<int64_t>(px) * bits;
            // The weights take the place where the span setters pass the image mask, which moves
            // to the next argument.
            span_(row + bit / 8, bits == 1 ? static_cast<RunExtra>(bit % 8) : 0, &prepared_, weights + k,
                  imageMask ? imageMask + px : nullptr, context_->opacity, run - k, context_->mergeMode);
            k = run;
        }
    });
}

int RasterStampMask(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                    const AlphaMask* mask, int mx, int my, const ColorRecord* colour) {
    return RasterStampMaskRows(context, image, x, y, width, height, mask, mx, my, colour, nullptr);
}

// `rows` describes the mask's own rows and columns, not the image's; null means that all columns
// are looked at.
int RasterStampMaskRows(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                        const AlphaMask* mask, int mx, int my, const ColorRecord* colour,
                        const StencilRows* rows) {
    if (!context || !image || !image->pixels || !mask || !mask->data || !colour) return 0;
    RasterRect imageBounds, maskBounds, s, d;
    RasterRectOfImage(&imageBounds, image);
    RasterRectSet(&maskBounds, 0, mask->height - 1, mask->width - 1, 0);
    if (!RasterClipRects(&imageBounds, x, y, width, height, &maskBounds, mx, my, &s, &d)) return 0;
    switch (image->type) {
    case RIMG_BITS1:
    case RIMG_GREY8:
    case RIMG_RGB24:
    case RIMG_CMYK32:
        return StampSpans(context, image, d, mask, s, colour, rows);
    case RIMG_INDEXED:
        if (image->bitsPerPixel != 8 || !image->palette) return 0;
        // The row marks are not needed here, as StampIndex passes over zero weights itself.
        return StampIndex(image, d, mask, s, colour);
    default:
        return 0;
    }
}
