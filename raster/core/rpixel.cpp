// Single-pixel access: reading one pixel's colour, and writing one pixel with the drawing
// semantics (region test, colour conversion to the image's model, drawing operation, merge
// mode, opacity and mask) through the per-type writers.
#include "rconvert.h"
#include "rasterop.h"
#include "rdraw.h"

namespace {

void MakeBlack(ColorRecord* colour) {
    ClrMakeRgb(colour, 0, 0, 0);
}

// The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
int BitAt(const uint8_t* row, int x) {
    return row[x / 8] >> (7 - x % 8) & 1;
}

// Two 4-bit pixels share a byte with the even x in the high half, so 0x3A holds index 3 and then
// index 10. The row offset is computed as ptrdiff_t so that a large image doesn't overflow int.
int IndexAt(const RasterImage* image, int x, int y) {
    const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
    switch (image->bitsPerPixel) {
    case 1:
        return BitAt(row, x);
    case 4:
        return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
        return row[x];
    }
}

// Accepts a null image or one without pixels and answers false, so callers can use it as their
// only check before addressing a pixel.
bool Inside(const RasterImage* image, int x, int y) {
    return image && image->pixels && x >= 0 && y >= 0 && x < image->width && y < image->height;
}

// The mask may be smaller than the image; a pixel beyond it gets null, just as when there is no
// mask. Negative coordinates aren't tested here, so they must have been ruled out before.
const uint8_t* MaskByte(const RasterImage* image, int x, int y) {
    const AlphaMask* mask = image->mask;
    if (!mask || !mask->data || x >= mask->width || y >= mask->height) return nullptr;
    return mask->data + static_cast<ptrdiff_t>(y) * mask->stride + x;
}

// AND, OR or XOR of `bytes` pixel bytes with the colour's value bytes.
void LogicBytes(uint8_t* pixel, const ColorRecord* colour, int bytes, int drawOp) {
    for (int i = 0; i < bytes; ++i) {
        const uint8_t v = colour->value[i];
        // With pixel byte 0xF0 and value 0x3C, AND gives 0x30, OR gives 0xFC and XOR gives 0xCC.
        // Whatever is neither AND nor OR ends up as XOR, so the caller limits the operation first.
        pixel[i] = static_cast<uint8_t>(drawOp == ROP_AND  ? pixel[i] & v
                                        : drawOp == ROP_OR ? pixel[i] | v
                                                           : pixel[i] ^ v);
    }
}

// The writers of whole-byte pixels: the pixel operation for drawing operation 1, the logic
// operations on the pixel bytes for 2-4.
int WriteBytes(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
               int mergeMode, int bytes, RunExtra extra) {
    // Neither the bounds nor the clip region is tested from here on; RasterSetPixel does both, and
    // a direct caller of a per-type writer must do the same. Opacity, merge mode and mask take
    // part in ROP_COPY only. An unknown operation leaves the pixel alone and still returns 1.
    uint8_t* pixel = RasterImagePixelAddress(image, x, y);
    if (drawOp == ROP_COPY)
        PixelOpSelect(image, opacity)(pixel, extra, colour, MaskByte(image, x, y),
                                      static_cast<uint32_t>(opacity), mergeMode);
    else if (drawOp >= ROP_AND && drawOp <= ROP_XOR)
        LogicBytes(pixel, colour, bytes, drawOp);
    return 1;
}

// A 1-bit pixel counts as set when any of the four value bytes is non-zero.
bool ValueSet(const ColorRecord* colour) {
    return colour->value[0] | colour->value[1] | colour->value[2] | colour->value[3];
}

} // namespace

// On failure the colour is still defined as black, unless colour itself is null, so the result
// must be checked to tell a black pixel from one outside the image.
bool RasterGetPixel(ColorRecord* colour, const RasterImage* image, int x, int y) {
    if (!colour) return false;
    if (!Inside(image, x, y)) {
        MakeBlack(colour);
        return false;
    }
    const uint8_t* p = RasterImagePixelAddress(image, x, y);
    switch (image->type) {
    case RIMG_RGB24:
        // The pixel's bytes are in blue, green, red order, hence the reversed indices.
        ClrMakeRgb(colour, p[2], p[1], p[0]);
        return true;
    case RIMG_CMYK32:
        ClrMake(colour, kModelCmyk255, p[0], p[1], p[2], p[3]);
        return true;
    case RIMG_GREY8:
        ClrMakeRgb(colour, p[0], p[0], p[0]);
        return true;
    case RIMG_BITS1: {
        const int v = BitAt(image->pixels + static_cast<ptrdiff_t>(y) * image->stride, x) ? 255 : 0;
        ClrMakeRgb(colour, v, v, v);
        return true;
    }
    case RIMG_INDEXED: {
        // An index means nothing without its palette, so it is wrapped as a palette-index colour
        // and looked up to give the pixel's actual colour.
        ColorRecord index{};
        ClrMake(&index, kModelPaletteIndex, IndexAt(image, x, y));
        RasterColorFromIndex(colour, image->palette, &index);
        return true;
    }
    default:
        MakeBlack(colour);
        return false;
    }
}

bool RasterGetPixelColor(ColorRecord* colour, DrawContext* context, const RasterImage* image, int x, int y) {
    if (!colour) return false;
    // Set before the other checks, so that a missing context or image leaves a colour marked as
    // having no model.
    colour->model = kModelNone;
    if (!context || !image || !image->pixels) return false;
    const RasterPoint point = {x, y};
    // The context's current point is moved as a side effect, and the pixel is read at the position
    // the context then holds, not directly at the x and y passed in.
    DrawContextMoveTo(context, &point);
    return RasterGetPixel(colour, image, context->current.x, context->current.y);
}

int RasterSetPixel(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                   int mergeMode) {
    if (!Inside(image, x, y) || !colour) return 0;
    // A pixel clipped away is not an error: it returns 1 like a written one, whereas a bad
    // position or a null colour returns 0. A region without data clips nothing.
    if (ClipRegionHasData(image->region) && !ClipRegionContains(image->region, x, y)) return 1;
    ColorRecord converted = *colour;
    // Indexed images branch off before the conversion to the image's model, because their pixels
    // hold palette positions and not colour values.
    if (image->type == RIMG_INDEXED) {
        RasterColorToIndex(&converted, image->palette, colour);
        ColorRecord value{};
        switch (image->bitsPerPixel) {
        case 1:
            ClrMake(&value, kModelBlackWhite, converted.value[0]);
            // For 1-bit and 8-bit indexes ROP_COPY is passed on in place of the caller's drawing
            // operation.
            return RasterSetPixel1(image, x, y, &value, opacity, ROP_COPY, mergeMode);
        case 4:
            return RasterSetPixel4(image, x, y, &converted, opacity, drawOp, mergeMode);
        case 8:
            ClrMake(&value, kModelGrey, converted.value[0]);
            return RasterSetPixel8(image, x, y, &value, opacity, ROP_COPY, mergeMode);
        default:
            return 1;
        }
    }
    // After this the value bytes correspond to the image's pixel bytes, which the logic operations
    // depend on when they combine the two byte by byte.
    RasterColorForImage(&converted, image, colour);
    switch (image->type) {
    case RIMG_RGB24:
        return RasterSetPixelRgb(image, x, y, &converted, opacity, drawOp, mergeMode);
    case RIMG_CMYK32:
        return RasterSetPixelCmyk(image, x, y, &converted, opacity, drawOp, mergeMode);
    case RIMG_GREY8:
        return RasterSetPixelGrey(image, x, y, &converted, opacity, drawOp, mergeMode);
    case RIMG_BITS1:
        return RasterSetPixel1(image, x, y, &converted, opacity, drawOp, mergeMode);
    default:
        return 1;
    }
}

int RasterSetPixelRgb(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                      int mergeMode) {
    return WriteBytes(image, x, y, colour, opacity, drawOp, mergeMode, 3, 0);
}

int RasterSetPixelCmyk(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                       int mergeMode) {
    return WriteBytes(image, x, y, colour, opacity, drawOp, mergeMode, 4, 0);
}

int RasterSetPixelGrey(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                       int mergeMode) {
    return WriteBytes(image, x, y, colour, opacity, drawOp, mergeMode, 1, 0);
}

int RasterSetPixel8(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                    int mergeMode) {
    // Operations other than copy leave the index as it is and still report 1.
    if (drawOp != ROP_COPY) return 1;
    // The palette goes along as the extra argument, since the pixel operation sees only an index
    // in the pixel itself.
    return WriteBytes(image, x, y, colour, opacity, drawOp, mergeMode, 1, PaletteExtra(image->palette));
}

// Stores the index directly; opacity, operation, merge mode and mask have no influence on it.
int RasterSetPixel4(RasterImage* image, int x, int y, const ColorRecord* colour, int, int, int) {
    uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->stride + x / 2;
    // Only the low four bits are kept, so a larger value can't spill into the neighbouring pixel.
    // Writing 7 over 0x3A gives 0x7A for an even x and 0x37 for an odd one.
    const int index = colour->value[0] & 15;
    *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | index : (*p & 0x0F) | index << 4);
    return 1;
}

int RasterSetPixel1(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                    int mergeMode) {
    uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->stride + x / 8;
    // For x = 11 this is 0x10 in byte 1, the bit that BitAt reads for the same pixel.
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    const bool set = ValueSet(colour);
    switch (drawOp) {
    case ROP_COPY:
        // The pointer reaches only the byte, so the position of the bit within it is passed as the
        // extra argument.
        PixelOpSelect(image, opacity)(p, x % 8, colour, MaskByte(image, x, y), static_cast<uint32_t>(opacity),
                                      mergeMode);
        break;
    case ROP_AND:
        // AND with a set colour, like OR or XOR with a clear one, changes nothing, so each case
        // acts on one of the two values only.
        if (!set) *p = static_cast<uint8_t>(*p & ~bit);
        break;
    case ROP_OR:
        if (set) *p = static_cast<uint8_t>(*p | bit);
        break;
    case ROP_XOR:
        if (set) *p = static_cast<uint8_t>(*p ^ bit);
        break;
    default:
        break;
    }
    return 1;
}
