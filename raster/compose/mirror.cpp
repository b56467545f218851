// The in-place mirrors: a rectangle of one image reversed left to right or top to bottom, for
// every pixel format, without merge modes, masks or regions.
#include "raster-private.h"
#include "rasterop.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// How a pixel is addressed within its row: as whole bytes, two to a byte or eight to a byte. None
// makes both mirrors return 0 before touching the image.
enum class Format { None, Bytes, Nibbles, Bits };

// The unit is the number of bytes per pixel and is meaningful for Bytes only; the packed formats
// are addressed by pixel index instead.
Format FormatOf(const RasterImage* image, int* unit) {
    switch (image->type) {
    case RIMG_RGB24:
        *unit = 3;
        return Format::Bytes;
    case RIMG_CMYK32:
        *unit = 4;
        return Format::Bytes;
    case RIMG_GREY8:
        *unit = 1;
        return Format::Bytes;
    case RIMG_BITS1:
        *unit = 1;
        return Format::Bits;
    case RIMG_INDEXED:
        *unit = 1;
        return image->bitsPerPixel == 8   ? Format::Bytes
               : image->bitsPerPixel == 4 ? Format::Nibbles
               : image->bitsPerPixel == 1 ? Format::Bits
                                          : Format::None;
    default:
        return Format::None;
    }
}

// Even pixels sit in the high half of a byte: pixel 5 is the low half of byte 2.
int Nibble(const uint8_t* row, int x) {
    return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
}

// Keeps the neighbouring pixel in the other half. v must be 0-15, or its extra bits would spill
// into that neighbour or be lost.
void PutNibble(uint8_t* row, int x, int v) {
    uint8_t& b = row[x >> 1];
    b = x & 1 ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
}

// The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
int Bit(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void FlipBit(uint8_t* row, int x) {
    row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
}

// Swaps pixels inward from both ends, which are inclusive. From 2 to 6 it exchanges 2 with 6 and 3
// with 5, and the middle pixel 4 stays.
void MirrorRow(uint8_t* row, Format format, int unit, int left, int right) {
    const int w = right - left + 1;
    for (int j = 0; j < w / 2; ++j) {
        const int a = left + j, b = right - j;
        switch (format) {
        case Format::Bytes:
            // Moves the pixel as a unit, so its channel order is kept.
            std::swap_ranges(row + a * unit, row + a * unit + unit, row + b * unit);
            break;
        case Format::Nibbles: {
            // Both values are read before either is written, as the two pixels may share a byte.
            const int na = Nibble(row, a), nb = Nibble(row, b);
            PutNibble(row, a, nb);
            PutNibble(row, b, na);
            break;
        }
        default:
            // Exchange two bits only where they differ.
            if (Bit(row, a) != Bit(row, b)) {
                FlipBit(row, a);
                FlipBit(row, b);
            }
            break;
        }
    }
}

} // namespace

int RasterOpMirrorH(DrawContext* context, RasterImage* image, const RasterRect* rect) {
    int unit = 0;
    const Format format = FormatOf(image, &unit);
    if (format == Format::None) return 0;
    const int rows = rect->top - rect->bottom + 1;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, rows);
    for (int y = rect->bottom; y <= rect->top; ++y) {
        // Stopping here returns 0 with the rows already done left mirrored; nothing is rolled
        // back.
        if (!RasterProgressRow(&progress)) return 0;
        MirrorRow(image->pixels + static_cast<ptrdiff_t>(y) * image->stride, format, unit, rect->left,
                  rect->right);
    }
    return 1;
}

int RasterOpMirrorV(DrawContext* context, RasterImage* image, const RasterRect* rect) {
    int unit = 0;
    const Format format = FormatOf(image, &unit);
    if (format == Format::None) return 0;
    const int w = rect->right - rect->left + 1;
    // A bit row keeps its starting offset in the buffer, so it may touch one byte more than its
    // width suggests: 10 pixels starting at bit 7 span 17 bits, and (10 - 1 + 8) / 8 + 1 = 3
    // bytes. Nibble rows simply get a full stride.
    const int64_t tempBytes = format == Format::Bytes     ? static_cast<int64_t>(w) * unit
                              : format == Format::Nibbles ? image->stride
                                                          : (w - 1 + 8) / 8 + 1;
    raster_detail::RasterBlockPtr<uint8_t> temp(
        static_cast<uint8_t*>(RasterAlloc(static_cast<size_t>(tempBytes))));
    if (!temp) return 0;
    RasterProgress progress;
    // Progress counts pairs of rows. Five rows make two pairs, and the middle row stays where it
    // is.
    RasterProgressBegin(&progress, context, (rect->top - rect->bottom + 1) / 2);
    for (int l = rect->bottom, u = rect->top; l < u; ++l, --u) {
        if (!RasterProgressRow(&progress)) return 0;
        uint8_t* lower = image->pixels + static_cast<ptrdiff_t>(l) * image->stride;
        uint8_t* upper = image->pixels + static_cast<ptrdiff_t>(u) * image->stride;
        if (format == Format::Bytes) {
            const size_t bytes = static_cast<size_t>(w) * unit;
            uint8_t* a = lower + static_cast<ptrdiff_t>(rect->left) * unit;
            uint8_t* b = upper + static_cast<ptrdiff_t>(rect->left) * unit;
            std::memcpy(temp.get(), b, bytes);
            std::memcpy(b, a, bytes);
            std::memcpy(a, temp.get(), bytes);
        } else if (format == Format::Bits) {
            // Both rows and the buffer use the same bit offset, so pixels keep their column.
            const int bit = rect->left & 7;
            uint8_t* a = lower + (rect->left >> 3);
            uint8_t* b = upper + (rect->left >> 3);
            BitRowCopy(temp.get(), bit, b, bit, w);
            BitRowCopy(b, bit, a, bit, w);
            BitRowCopy(a, bit, temp.get(), bit, w);
        } else {
            // Lone nibbles at either end separately, whole bytes between them.
            int first = rect->left, last = rect->right;
            // An odd left edge shares its byte with a pixel outside the rectangle, so it is
            // exchanged by itself. For pixels 3 to 8, pixels 3 and 8 go singly and 4 to 7 as bytes
            // 2 and 3.
            if (first & 1) {
                const int n = Nibble(lower, first);
                PutNibble(lower, first, Nibble(upper, first));
                PutNibble(upper, first, n);
                ++first;
            }
            if (!(last & 1) && last >= first) {
                const int n = Nibble(lower, last);
                PutNibble(lower, last, Nibble(upper, last));
                PutNibble(upper, last, n);
                --last;
            }
            // Here first is even and last is odd, so the range covers whole bytes and memcpy
            // cannot disturb pixels outside the rectangle.
            if (last > first) {
                const size_t bytes = static_cast<size_t>((last - first + 1) / 2);
                std::memcpy(temp.get(), upper + first / 2, bytes);
                std::memcpy(upper + first / 2, lower + first / 2, bytes);
                std::memcpy(lower + first / 2, temp.get(), bytes);
            }
        }
    }
    return 1;
}
