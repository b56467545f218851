// Fill and outline records: sizes by kind, copies, colour filters and transforms.
#include "udxfill.h"

#include "clrinks.h"
#include "walctl.h"
#include "win32/gdi_types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kResampledStops = 20;

// A vector mapped as the difference of the images of (x, y) and (0, 0).
POINT MapVector(int32_t x, int32_t y, const TransfoMatrix* matrix) {
    // Mapping the origin as well and subtracting its image cancels the matrix's shift, so only its
    // scaling, turning and mirroring reach the vector.
    POINT p[2] = {{x, y}, {0, 0}};
    TransfoApply(p, matrix, 2);
    // Far images are held at the coordinate range: so is their difference, which would wrap.
    auto difference = [](LONG a, LONG b) {
        // The subtraction runs in 64 bits and is clamped on the way back: 2147483647 less -1 gives
        // 2147483647 instead of a negative number.
        return static_cast<LONG>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
    };
    return {difference(p[0].x, p[1].x), difference(p[0].y, p[1].y)};
}

void Filter(const ColorFilterList* filters, ColorRecord* colour) {
    ColorRecord out = *colour;
    ClrFilterListApplyToColor(filters, colour, &out);
    *colour = out;
}

// A fountain through filters that mix channels, or a blend round the colour wheel, becomes a
// custom fountain of 20 filtered colours.
int ResampleFountain(FillFountain* fountain, const ColorFilterList* filters) {
    // The ramp below is made with 20 steps in the record; the fountain's own step count is set
    // aside here and put back once the stops are written.
    const int16_t steps = fountain->steps;
    fountain->steps = kResampledStops;
    MemHandle table = 0;
    if (!ClrFountainRampInModel(0, fountain, kResampledStops, &table) || !table) return 0;
    const auto* colours = static_cast<const ColorRecord*>(MemLock(table, 2));
    if (!colours) {
        MemFreeHandle(&table);
        return 0;
    }
    // The colours are read straight from the locked table, so it can be freed only after this
    // loop.
    for (int i = 0; i < kResampledStops; ++i) {
        fountain->stops[i].colour = colours[i];
        Filter(filters, &fountain->stops[i].colour);
        fountain->stops[i].position = static_cast<uint16_t>(5 * i);
        fountain->stops[i].extra[0] = fountain->stops[i].extra[1] = 0;
    }
    MemFreeHandle(&table);
    // The loop spaces the stops at 0, 5, ... 95; the last one is moved from 95 to 100 so that the
    // ramp reaches its end, which leaves a gap of 10 after stop 18 at 90.
    fountain->stops[kResampledStops - 1].position = 100;
    fountain->blend = 3;
    fountain->stopCount = kResampledStops;
    fountain->steps = steps;
    return 1;
}

} // namespace

// A null fill gives the full record size. A fountain's size grows with its stops, held between 0
// and kFountainMaxStops: 2 stops give 52 + 32 = 84 bytes. An unknown kind counts as 4.
int32_t FillGetSize(const UdxFill* fill) {
    if (!fill) return kFillRecordSize;
    switch (fill->kind) {
    case kFillUniform:
        return 32;
    case kFillFountain: {
        const int stops = fill->fountain.stopCount;
        return 52 + 16 * (stops < 0 ? 0 : stops > kFountainMaxStops ? kFountainMaxStops : stops);
    }
    case kFillPostScript:
        return 18;
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        return 64;
    case kFillColorBitmap:
    case kFillVector:
        return 48;
    case kFillTexture:
        return 252;
    default:
        return 4;
    }
}

// Only the bytes that the source's kind uses are moved, so the rest of dst keeps its old content.
// The records may overlap, but src must not be null even though FillGetSize accepts that.
void FillCopy(UdxFill* dst, const UdxFill* src) {
    std::memmove(dst, src, FillGetSize(src));
}

int FillCopyFiltered(const UdxFill* src, UdxFill* dst, const ColorFilterList* filters) {
    switch (src->kind) {
    case kFillUniform:
        FillCopy(dst, src);
        Filter(filters, &dst->uniform.colour);
        return 1;
    case kFillFountain: {
        FillCopy(dst, src);
        FillFountain& f = dst->fountain;
        // Filtering the stops alone is enough only for blends 0 and 3 with filters that work
        // channel by channel; otherwise the colours between the stops would come out wrong, so the
        // ramp is sampled first and then filtered.
        if ((f.blend != 0 && f.blend != 3) || !ClrFilterListIsChannelwise(filters))
            return ResampleFountain(&f, filters);
        // The second bound matches the one in FillGetSize, so no stop beyond those copied is
        // touched.
        for (int i = 0; i < f.stopCount && i < kFountainMaxStops; ++i)
            Filter(filters, &f.stops[i].colour);
        return 1;
    }
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        FillCopy(dst, src);
        Filter(filters, &dst->mono.first);
        Filter(filters, &dst->mono.second);
        return 1;
    case kFillPostScript:
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        // Pattern colours are filtered when the pattern is played.
        FillCopy(dst, src);
        return 1;
    default:
        // Nothing but the kind is written for an unknown source; the other bytes of dst stay as
        // they were.
        dst->kind = kFillNone;
        return 1;
    }
}

int FillTransform(const UdxFill* src, UdxFill* dst, const TransfoMatrix* matrix) {
    FillCopy(dst, src);
    switch (src->kind) {
    case kFillFountain: {
        FillFountain& f = dst->fountain;
        const double a = f.angle * (M_PI / 180000000.0);
        // The angle, in millionths of a degree, is turned into a direction about 100 long in whole
        // units, mapped, and measured again. 45 degrees gives (70, 70), so the result is only as
        // fine as these units.
        const POINT direction = MapVector(static_cast<int32_t>(std::trunc(100 * std::cos(a))),
                                          static_cast<int32_t>(std::trunc(100 * std::sin(a))), matrix);
        f.angle = GeoVectorAngle(0, 0, direction.x, direction.y, 100, 0);
        // The centre is mapped as a vector, so a matrix that only shifts leaves it unchanged.
        const POINT centre = MapVector(f.centreX, f.centreY, matrix);
        f.centreX = centre.x;
        f.centreY = centre.y;
        break;
    }
    case kFillMonoBitmap1: {
        // Width and height travel as one vector: a mirroring matrix can make them negative, and a
        // quarter turn swaps them.
        const POINT size = MapVector(dst->mono.tile.width, dst->mono.tile.height, matrix);
        dst->mono.tile.width = size.x;
        dst->mono.tile.height = size.y;
        break;
    }
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture: {
        const POINT size = MapVector(dst->pattern.tile.width, dst->pattern.tile.height, matrix);
        dst->pattern.tile.width = size.x;
        dst->pattern.tile.height = size.y;
        break;
    }
    default:
        // A MONOBITMAP2 tile keeps its size.
        break;
    }
    return 1;
}

int OutlineCopyFiltered(const UdxOutline* src, UdxOutline* dst, const ColorFilterList* filters) {
    *dst = *src;
    Filter(filters, &dst->colour);
    return 1;
}

int OutlineTransform(const UdxOutline* src, UdxOutline* dst, const TransfoMatrix* matrix) {
    *dst = *src;
    // An outline that isn't drawn is copied unchanged. For the others the matrix is combined with
    // the one already held, so successive transforms add up.
    if (!(dst->flags & kOutlineNone)) {
        dst->flags |= kOutlineFollowsMatrix;
        TransfoConcat(&dst->matrix, matrix);
    }
    return 1;
}

int32_t FountainHeldCentre(int32_t percent) {
    return std::clamp(percent, -kFountainCentreLimit, kFountainCentreLimit);
}

int FountainHeldPad(const FillFountain* fountain) {
    // An edge pad of 70 stays 70 on a linear fountain and becomes 50 on the other types.
    return std::clamp<int>(fountain->edgePad, 0, fountain->type == kFountainLinear ? 100 : 50);
}

void FillInitDefault(UdxFill* fill, const UdxFill* src) {
    // Clearing first leaves zeros in the bytes that FillCopy doesn't reach for smaller kinds. It
    // also means src must not be the record being filled.
    std::memset(fill, 0, sizeof *fill);
    if (src) FillCopy(fill, src);
}

void OutlineInitDefault(UdxOutline* outline, const UdxOutline* src) {
    if (src) {
        *outline = *src;
        return;
    }
    std::memset(outline, 0, sizeof *outline);
    outline->flags = kOutlineNone;
}

// On success the block stays locked, because view->rows points into it, and the caller ends that
// with MonoBitmapUnlock. A return of 0 leaves no lock to release.
int MonoBitmapLock(uint32_t bitmap, MonoBitmapView* view) {
    const int32_t size = bitmap ? MemSize(bitmap) : 0;
    auto* block = static_cast<const uint8_t*>(bitmap ? MemLock(bitmap, 0) : nullptr);
    if (!block) return 0;
    BITMAPINFOHEADER header{};
    if (size >= kMonoHeaderBytes) std::memcpy(&header, block, sizeof header);
    // Rows are padded to 16 bits, not to the 32 of a usual DIB: a width of 17 takes 4 bytes. The
    // sum is 64-bit because the width hasn't been checked yet.
    const int64_t stride = (int64_t(header.biWidth) + 15) / 16 * 2;
    // The size test comes first, and the last test makes sure all rows lie inside the block. A
    // negative height, which marks a top-down DIB, is refused.
    const bool accepted = size >= kMonoHeaderBytes && header.biWidth > 0 && header.biHeight > 0 &&
                          header.biWidth <= kMonoMaxSide && header.biHeight <= kMonoMaxSide &&
                          header.biPlanes == 1 && header.biBitCount == 1 && header.biCompression == 0 &&
                          header.biClrUsed == 0 && header.biClrImportant == 0 &&
                          kMonoHeaderBytes + stride * header.biHeight <= size;
    if (!accepted) {
        MemUnlock(bitmap);
        return 0;
    }
    view->width = header.biWidth;
    view->height = header.biHeight;
    view->stride = static_cast<int32_t>(stride);
    view->rows = block + kMonoHeaderBytes;
    return 1;
}

void MonoBitmapUnlock(uint32_t bitmap) {
    MemUnlock(bitmap);
}
