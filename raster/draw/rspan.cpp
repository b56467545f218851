// Span setters: horizontal and vertical runs of one colour written into an image under a
// drawing context; the bit-run helpers of 1-bit rows; colours prepared for an image type.
#include "rdraw.h"

#include "rconvert.h"
#include "rasterop.h"
#include "scan.h"

#include <cstring>

namespace {

// Paints a run of one colour along a row or a column of an image. RasterHSpan and RasterVSpan cut
// the run to the image, then choose by image type and depth. A horizontal run goes to a helper for
// its pixel layout, which splits it by the clip region and paints it piece by piece; a vertical
// run picks one pixel writer and calls it row by row. Neither converts the colour to the image's
// model, which is the job of RasterColorForImage. Drawing settings come from the context, the
// region and mask from the image.
int TargetModel(int type) {
    switch (type) {
    case RIMG_RGB24:
    case RIMG_INDEXED:
        return kModelRgb;
    case RIMG_CMYK32:
        return kModelCmyk255;
    case 4:
        return kModelHsb;
    case RIMG_GREY8:
        return kModelGrey;
    case RIMG_BITS1:
        return kModelBlackWhite;
    default:
        return kModelNone;
    }
}

// The walk shared by setting, clearing and inverting: whole bytes get `apply` with a full
// mask, the partial bytes at either end with the mask of their bits.
template <typename Apply> int WalkBits(uint8_t* row, int first, int count, Apply apply) {
    // The result is the count of bits left for the last partial byte, not the bits written. With
    // first 3 and count 10, the first byte gets mask 0x1F for 5 bits, the next gets 0xF8 for the
    // other 5, and 5 is returned.
    if (count <= 0) return 0;
    uint8_t* p = row + first / 8;
    const int c = first % 8;
    if (c) {
        const int n = count < 8 - c ? count : 8 - c;
        // Pixel 0 is the top bit of a byte. The left shift matters when the run also ends in this
        // byte: first 2 and count 3 give 0x3F & 0x7F8 = 0x38, bits 2 to 4 from the left.
        apply(p, static_cast<uint8_t>((0xFF >> c) & (0xFF << (8 - c - n))));
        ++p;
        count -= n;
    }
    for (; count >= 8; count -= 8)
        apply(p++, 0xFF);
    // Without the test, a run ending on a byte boundary would still read and write the byte after
    // it, which may lie past the row.
    if (count) apply(p, static_cast<uint8_t>(0xFF << (8 - count)));
    return count;
}

} // namespace

void RasterColorForImage(ColorRecord* out, const RasterImage* image, const ColorRecord* colour) {
    const int model = TargetModel(image->type);
    // An unlisted type leaves `out` untouched, so a caller that can meet one has to initialise it
    // first.
    if (model == kModelNone) return;
    if (colour->model == model)
        *out = *colour;
    else
        ClrConvertModel(out, model, colour);
}

int BitRowSetRun(uint8_t* row, int first, int count, int set) {
    if (set) return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p |= bits; });
    return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p &= static_cast<uint8_t>(~bits); });
}

int BitRowInvertRun(uint8_t* row, int first, int count, int invert) {
    if (!invert) return 0;
    return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p ^= bits; });
}

namespace {

uint32_t ValueWord(const ColorRecord* c) {
    // Any nonzero byte of the four makes the word nonzero, which is what HSpanBits takes as a set
    // bit: values 0, 1, 0, 0 give 256.
    return static_cast<uint32_t>(c->value[0]) | static_cast<uint32_t>(c->value[1]) << 8 |
           static_cast<uint32_t>(c->value[2]) << 16 | static_cast<uint32_t>(c->value[3]) << 24;
}

// The record a 1-bit indexed image is painted with: black and white, the index's value word.
ColorRecord BitsRecord(const ColorRecord* index) {
    ColorRecord c{};
    c.model = kModelBlackWhite;
    c.paletteKind = kPaletteCustom;
    std::memcpy(c.value, index->value, sizeof c.value);
    return c;
}

// The record an 8-bit indexed image is painted with: grey, the index in byte 0.
ColorRecord IndexRecord(const ColorRecord* index) {
    ColorRecord c{};
    c.model = kModelGrey;
    c.paletteKind = kPaletteCustom;
    c.value[0] = index->value[0];
    return c;
}

// Calls piece(x, count) for each part of the run x .. x + count - 1 inside the image's region.
template <class Piece> void ForEachPiece(const RasterImage* image, int y, int x, int count, Piece piece) {
    const uint8_t* regionRow = nullptr;
    if (ClipRegionHasData(image->region)) {
        // A row at or above the region's height has nothing inside it, so no piece is called.
        if (y >= image->region->height) return;
        regionRow = ClipRegionRow(image->region, y);
    }
    // ForEachRegionSpan counts k from the start of the run; adding x gives the image column the
    // callers expect.
    ForEachRegionSpan(regionRow, x, count, [&](int k, int n) { piece(x + k, n); });
}

template <int Bytes, int Op> void LogicBytes(uint8_t* p, int count, const ColorRecord* c) {
    for (int i = 0; i < count; ++i, p += Bytes)
        for (int b = 0; b < Bytes; ++b) {
            // Op is a template argument, so the choice is made at compile time and the byte loop
            // has no branch.
            if constexpr (Op == ROP_AND) p[b] &= c->value[b];
            if constexpr (Op == ROP_OR) p[b] |= c->value[b];
            if constexpr (Op == ROP_XOR) p[b] ^= c->value[b];
        }
}

template <int Bytes> void LogicPiece(uint8_t* p, int count, const ColorRecord* c, int op) {
    if (op == ROP_AND) LogicBytes<Bytes, ROP_AND>(p, count, c);
    if (op == ROP_OR) LogicBytes<Bytes, ROP_OR>(p, count, c);
    if (op == ROP_XOR) LogicBytes<Bytes, ROP_XOR>(p, count, c);
}

// Types 1, 3 and 5 and 8-bit indexed images: Bytes per pixel, the span operation for copies,
// the logical operations byte by byte (not for indexed images).
template <int Bytes>
int HSpanBytes(const DrawContext* context, RasterImage* image, int y, int x, int count,
               const ColorRecord* colour, bool indexed) {
    const int op = context->drawOp;
    // The range test relies on the copy and the three logical operations being numbered
    // consecutively. Logic on palette indices is not done: such a call paints nothing and still
    // returns 1.
    if (op < ROP_COPY || op > ROP_XOR || (indexed && op != ROP_COPY)) return 1;
    // Widened before multiplying, so that a tall image with a long stride does not overflow int.
    uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    const uint8_t* maskRow =
        image->mask ? image->mask->data + static_cast<ptrdiff_t>(y) * image->mask->stride : nullptr;
    // A null span sends the pieces to LogicPiece. Logical operations therefore follow the region
    // but ignore the image mask, opacity and merge mode.
    const SpanOp span = op == ROP_COPY ? SpanOpSelect(context, image, nullptr) : nullptr;
    // The meaning of this argument depends on the pixel layout: the palette for indexed pixels,
    // the starting bit within the byte in HSpanBits.
    const RunExtra extra = indexed ? PaletteExtra(image->palette) : 0;
    ForEachPiece(image, y, x, count, [&](int px, int n) {
        uint8_t* p = row + static_cast<ptrdiff_t>(px) * Bytes;
        if (span)
            span(p, extra, colour, maskRow ? maskRow + px : nullptr, nullptr, context->opacity, n,
                 context->mergeMode);
        else
            LogicPiece<Bytes>(p, n, colour, op);
    });
    return 1;
}

int HSpanBits(const DrawContext* context, RasterImage* image, int y, int x, int count,
              const ColorRecord* colour) {
    const int op = context->drawOp;
    if (op < ROP_COPY || op > ROP_XOR) return 0;
    const bool set = ValueWord(colour) != 0;
    // AND with 1 and OR or XOR with 0 change no bit, so they end here. Past this line AND means a
    // colour of 0 and OR a colour of 1, which is why BitRowSetRun below can take `op == ROP_OR` as
    // the bit to write.
    if ((op == ROP_AND && set) || (op != ROP_AND && op != ROP_COPY && !set)) return 1;
    uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    const uint8_t* maskRow =
        image->mask ? image->mask->data + static_cast<ptrdiff_t>(y) * image->mask->stride : nullptr;
    const SpanOp span = op == ROP_COPY ? SpanOpSelect(context, image, nullptr) : nullptr;
    ForEachPiece(image, y, x, count, [&](int px, int n) {
        // Pixel 19 is passed as byte 2 with starting bit 3, while the mask holds a byte per pixel
        // and is indexed by px itself.
        if (span)
            span(row + px / 8, px % 8, colour, maskRow ? maskRow + px : nullptr, nullptr, context->opacity, n,
                 context->mergeMode);
        else if (op == ROP_XOR)
            BitRowInvertRun(row, px, n, 1);
        else
            BitRowSetRun(row, px, n, op == ROP_OR);
    });
    return 1;
}

void NibbleRun(uint8_t* row, int x, int count, int index) {
    uint8_t* p = row + x / 2;
    // Even pixels sit in the high nibble. With x 3 and count 4, the low nibble of byte 1 is set,
    // then the whole of byte 2, then the high nibble of byte 3; the other nibbles of bytes 1 and 3
    // are kept.
    if (x % 2 && count > 0) {
        *p = static_cast<uint8_t>((*p & 0xF0) | index);
        ++p;
        --count;
    }
    for (; count >= 2; count -= 2)
        *p++ = static_cast<uint8_t>(index << 4 | index);
    if (count) *p = static_cast<uint8_t>((*p & 0x0F) | index << 4);
}

int HSpanNibbles(const DrawContext* context, RasterImage* image, int y, int x, int count,
                 const ColorRecord* colour) {
    if (context->drawOp != ROP_COPY) return 0;
    uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    // Cut to four bits, because NibbleRun ORs the index in and a larger one would spill into the
    // neighbouring pixel.
    const int index = colour->value[0] & 15;
    ForEachPiece(image, y, x, count, [&](int px, int n) { NibbleRun(row, px, n, index); });
    return 1;
}

// One signature for the pixel setters lets RasterVSpan choose once, before its loop.
typedef int (*PixelWriter)(RasterImage*, int, int, const ColorRecord*, int, int, int);

} // namespace

int RasterHSpan(DrawContext* context, RasterImage* image, int y, int x, int count,
                const ColorRecord* colour) {
    if (!context || !image || !colour || !image->pixels) return 0;
    if (y < 0 || y >= image->height) return 0;
    if (x < 0) {
        // The part left of the image is dropped: x -3 with count 10 becomes x 0 with count 7.
        count += x;
        if (count <= 0) return 0;
        x = 0;
    }
    if (x >= image->width) return 0;
    // Comparing with width - x avoids the overflow that x + count could have for a huge count.
    if (count > image->width - x) count = image->width - x;
    // An empty run inside the image counts as done, whereas one wholly outside it returns 0.
    if (count <= 0) return 1;
    switch (image->type) {
    case RIMG_RGB24:
        return HSpanBytes<3>(context, image, y, x, count, colour, false);
    case RIMG_CMYK32:
        return HSpanBytes<4>(context, image, y, x, count, colour, false);
    case RIMG_GREY8:
        return HSpanBytes<1>(context, image, y, x, count, colour, false);
    case RIMG_BITS1:
        return HSpanBits(context, image, y, x, count, colour);
    case RIMG_INDEXED:
        switch (image->bitsPerPixel) {
        case 1: {
            const ColorRecord bits = BitsRecord(colour);
            return HSpanBits(context, image, y, x, count, &bits);
        }
        case 4:
            return HSpanNibbles(context, image, y, x, count, colour);
        case 8: {
            const ColorRecord index = IndexRecord(colour);
            return HSpanBytes<1>(context, image, y, x, count, &index, true);
        }
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int RasterVSpan(DrawContext* context, RasterImage* image, int x, int y, int count,
                const ColorRecord* colour) {
    if (!context || !image || !colour || !image->pixels) return 0;
    if (x < 0 || x >= image->width) return 0;
    if (y < 0) {
        count += y;
        if (count <= 0) return 0;
        y = 0;
    }
    if (y >= image->height) return 0;
    if (count > image->height - y) count = image->height - y;
    // A copy, so that the indexed depths of 1 and 8 can replace it while the other types pass the
    // caller's colour on unchanged.
    ColorRecord rebuilt = *colour;
    PixelWriter writer = nullptr;
    switch (image->type) {
    case RIMG_RGB24:
        writer = RasterSetPixelRgb;
        break;
    case RIMG_CMYK32:
        writer = RasterSetPixelCmyk;
        break;
    case RIMG_GREY8:
        writer = RasterSetPixelGrey;
        break;
    case RIMG_BITS1:
        writer = RasterSetPixel1;
        break;
    case RIMG_INDEXED:
        if (image->bitsPerPixel == 1) {
            rebuilt = BitsRecord(colour);
            writer = RasterSetPixel1;
        } else if (image->bitsPerPixel == 4) {
            writer = RasterSetPixel4;
        } else if (image->bitsPerPixel == 8) {
            rebuilt = IndexRecord(colour);
            writer = RasterSetPixel8;
        }
        break;
    default:
        break;
    }
    // Reached for types without a setter and for indexed depths other than 1, 4 and 8.
    if (!writer) return 0;
    const bool clipped = ClipRegionHasData(image->region);
    for (int i = 0; i < count; ++i) {
        // Each pixel lies on another row of the region, so the test is made per pixel instead of
        // by spans.
        if (clipped && !ClipRegionContains(image->region, x, y + i)) continue;
        writer(image, x, y + i, &rebuilt, static_cast<int>(context->opacity), context->drawOp,
               context->mergeMode);
    }
    return 1;
}
