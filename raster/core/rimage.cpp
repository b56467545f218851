// The raster image record: creation over own or caller memory, indexed images over a palette,
// duplication and freeing with what the image owns, pixel addressing, row clipping and channel
// copies. Wrapping device-independent bitmaps is rdib.cpp.
#include "raster.h"
#include "raster-private.h"

#include <cstring>

using raster_detail::BlockSize;

namespace {

// Zero stands for a type with no depth known here. RIMG_INDEXED falls there too, so Create refuses
// it: an indexed image needs a palette, and that call has no argument for one.
int BitsOfType(int type) {
    switch (type) {
    case RIMG_RGB24:
        return 24;
    case RIMG_CMYK32:
        return 32;
    case RIMG_GREY8:
        return 8;
    case RIMG_BITS1:
        return 1;
    default:
        return 0;
    }
}

// A record with its pixels in the same block, or over caller pixels when given. Every size is
// computed in 64 bits; an image whose block would pass kRasterMaxBlock is refused.
RasterImage* MakeImage(int type, int width, int height, int bits, int planes, int xResolution,
                       int yResolution, RasterPalette* palette, void* callerPixels) {
    // Zero width or height passes this test. Negative sizes and depths outside 1 to 32 stop here,
    // before they reach the size arithmetic.
    if (width < 0 || height < 0 || planes < 1 || bits < 1 || bits > 32) return nullptr;
    const int64_t stride = RasterStrideFor(width, bits);
    const int64_t pixelBytes = BlockSize(height, planes, stride);
    if (stride < 0 || pixelBytes < 0) return nullptr;
    // Over caller pixels the block holds the record alone, so the limit below weighs only what is
    // really allocated.
    const int64_t own = callerPixels ? 0 : pixelBytes;
    if (static_cast<uint64_t>(own) + sizeof(RasterImage) > kRasterMaxBlock) return nullptr;
    auto* image = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage) + static_cast<size_t>(own)));
    if (!image) return nullptr;
    image->type = type;
    image->storage = kStoragePlain;
    image->width = width;
    image->height = height;
    image->planes = planes;
    image->bitsPerPixel = bits;
    image->stride = static_cast<int32_t>(stride);
    image->pixelBytes = static_cast<uint32_t>(pixelBytes);
    image->packedBytes = 0;
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    image->palette = palette;
    // Own pixels start right behind the record, so they go when the record is freed and must not
    // be freed separately.
    image->pixels =
        callerPixels ? static_cast<uint8_t*>(callerPixels) : reinterpret_cast<uint8_t*>(image + 1);
    image->ownedBlock = nullptr;
    image->mask = nullptr;
    image->region = nullptr;
    // The flag marks a palette that the image only borrows, and RasterImageFree leaves such a
    // palette alone. CreateStandard and RasterImageDuplicate clear it when the image is to own its
    // palette.
    image->flags = palette ? kImageForeignPalette : 0;
    // New pixels are not cleared, but the bytes past each row's pixels are: writers put whole
    // rows into files, which must not carry what the memory held before.
    if (!callerPixels) {
        // Rounding down takes in a last byte that is only partly used. A 1-bit row of 10 pixels
        // has used = 1 and stride = 4, so bytes 1 to 3 are cleared, including the one that will
        // hold pixels 8 and 9.
        const int64_t used = int64_t(width) * bits / 8;
        for (int64_t row = 0; used < stride && row < int64_t(height) * planes; ++row)
            std::memset(image->pixels + row * stride + used, 0, static_cast<size_t>(stride - used));
    }
    return image;
}

RasterImage* CreateIndexed(RasterPalette* palette, int width, int height, int bits, int planes,
                           int xResolution, int yResolution, void* pixels) {
    // The palette is checked but not copied, so it has to stay alive as long as the image uses it.
    if (!RasterPaletteFitsBits(palette, bits, planes)) return nullptr;
    return MakeImage(RIMG_INDEXED, width, height, bits, planes, xResolution, yResolution, palette, pixels);
}

// Codes 8 and 9: an indexed image owning a new standard palette.
RasterImage* CreateStandard(int type, int width, int height, int xResolution, int yResolution, void* pixels) {
    // The record made here has type RIMG_INDEXED, not the code passed in; later code can tell the
    // standard palettes only by the palette itself.
    const bool wide = type == RIMG_STD236;
    RasterPalette* palette = RasterPaletteCreate(wide ? kPaletteStd236 : kPaletteStd16, 0);
    if (!palette) return nullptr;
    RasterImage* image =
        CreateIndexed(palette, width, height, wide ? 8 : 4, 1, xResolution, yResolution, pixels);
    // No image holds the palette yet, so a refused size or failed allocation must release it here.
    if (!image) {
        RasterPaletteFree(palette);
        return nullptr;
    }
    image->flags &= ~kImageForeignPalette;
    return image;
}

RasterImage* Create(int type, int width, int height, int xResolution, int yResolution, void* pixels) {
    if (type == RIMG_STD236 || type == RIMG_STD16)
        return CreateStandard(type, width, height, xResolution, yResolution, pixels);
    const int bits = BitsOfType(type);
    if (!bits) return nullptr;
    return MakeImage(type, width, height, bits, 1, xResolution, yResolution, nullptr, pixels);
}

int BytesPerPixel(const RasterImage* image) {
    return image->type == RIMG_RGB24 ? 3 : image->type == RIMG_CMYK32 ? 4 : 0;
}

// The sums are made in 64 bits so that x + width cannot wrap around and slip under the image's
// width. Empty rectangles are accepted, even at x equal to the width.
bool RectInside(const RasterImage* image, int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && static_cast<int64_t>(x) + width <= image->width &&
           static_cast<int64_t>(y) + height <= image->height;
}

// Checks of the channel copies: a grey image and an RGB or CMYK image, both rectangles inside.
bool ChannelArgsValid(const RasterImage* grey, int gx, int gy, const RasterImage* colour, int x, int y,
                      int width, int height, int channel) {
    if (!grey || !colour || grey->type != RIMG_GREY8) return false;
    const int bytes = BytesPerPixel(colour);
    // A channel is a byte position within the pixel: 0 to 2 for RGB, 0 to 3 for CMYK.
    if (!bytes || channel < 0 || channel >= bytes) return false;
    return RectInside(grey, gx, gy, width, height) && RectInside(colour, x, y, width, height);
}

} // namespace

// Bits are rounded up to whole bytes and then to a multiple of 4. Ten 1-bit pixels need 2 bytes
// and get 4; five 24-bit pixels need 15 and get 16. The result is -1 for a negative argument or a
// row larger than kRasterMaxBlock.
int64_t RasterStrideFor(int64_t width, int64_t bitsPerPixel) {
    if (width < 0 || bitsPerPixel < 0) return -1;
    const int64_t bytes = (width * bitsPerPixel + 7) / 8;
    const int64_t stride = (bytes + 3) & ~int64_t{3};
    return stride > static_cast<int64_t>(kRasterMaxBlock) ? -1 : stride;
}

RasterImage* RasterImageCreate(int type, int width, int height, int xResolution, int yResolution) {
    return Create(type, width, height, xResolution, yResolution, nullptr);
}

RasterImage* RasterImageCreateOn(int type, int width, int height, int xResolution, int yResolution,
                                 void* pixels) {
    // Null would make Create allocate pixels of its own, and the caller would get an image that is
    // not over its memory.
    if (!pixels) return nullptr;
    return Create(type, width, height, xResolution, yResolution, pixels);
}

RasterImage* RasterImageCreateIndexed(RasterPalette* palette, int width, int height, int bitsPerPixel,
                                      int planes, int xResolution, int yResolution) {
    return CreateIndexed(palette, width, height, bitsPerPixel, planes, xResolution, yResolution, nullptr);
}

RasterImage* RasterImageCreateIndexedOn(RasterPalette* palette, int width, int height, int bitsPerPixel,
                                        int planes, int xResolution, int yResolution, void* pixels) {
    if (!pixels) return nullptr;
    return CreateIndexed(palette, width, height, bitsPerPixel, planes, xResolution, yResolution, pixels);
}

// For 1, 4 and 8 bits the palette needs at least one entry and no more than a pixel can address:
// 2, 16 or 256.
bool RasterPaletteFitsBits(const RasterPalette* palette, int bitsPerPixel, int planes) {
    if (!palette || planes != 1) return false;
    const int count = palette->count;
    switch (bitsPerPixel) {
    case 1:
        return count >= 1 && count <= 2;
    case 4:
        return count >= 1 && count <= 16;
    case 8:
        return count >= 1 && count <= 256;
    default:
        return true;
    }
}

// Only the format and resolution are taken over; pixels, mask and region are not. An indexed
// result borrows the source's palette and must not be used after that palette is freed. The image
// must not be null.
RasterImage* RasterImageCreateLike(const RasterImage* image, int width, int height) {
    if (image->type == RIMG_INDEXED)
        return CreateIndexed(image->palette, width, height, image->bitsPerPixel, image->planes,
                             image->xResolution, image->yResolution, nullptr);
    return MakeImage(image->type, width, height, image->bitsPerPixel, image->planes, image->xResolution,
                     image->yResolution, nullptr, nullptr);
}

// Unlike RasterImageCreateLike, this copies the palette as well, along with pixels, mask and
// region, so an indexed duplicate does not depend on the source's palette staying alive.
RasterImage* RasterImageDuplicate(const RasterImage* image) {
    if (!image) return nullptr;
    RasterPalette* palette = nullptr;
    RasterImage* copy;
    if (image->type == RIMG_INDEXED) {
        palette = RasterPaletteCopy(image->palette);
        if (!palette) return nullptr;
        copy = CreateIndexed(palette, image->width, image->height, image->bitsPerPixel, image->planes,
                             image->xResolution, image->yResolution, nullptr);
        if (!copy) {
            RasterPaletteFree(palette);
            return nullptr;
        }
        // CreateIndexed marked the palette as borrowed. Clearing the flag hands the palette copy
        // to the new image, so that RasterImageFree releases it.
        copy->flags &= ~kImageForeignPalette;
    } else {
        copy = MakeImage(image->type, image->width, image->height, image->bitsPerPixel, image->planes,
                         image->xResolution, image->yResolution, nullptr, nullptr);
        if (!copy) return nullptr;
    }
    if (image->pixels && copy->pixelBytes) std::memcpy(copy->pixels, image->pixels, copy->pixelBytes);
    // Each copy is stored in the record as soon as it is made. If the region then fails,
    // RasterImageFree finds the mask copy there and releases it with the rest.
    if ((image->mask && !(copy->mask = AlphaMaskCopy(image->mask))) ||
        (image->region && !(copy->region = ClipRegionCopy(image->region)))) {
        RasterImageFree(copy);
        return nullptr;
    }
    return copy;
}

// The record goes last, since the pointers to what it owns are read from it. Pixels supplied
// through the On calls are not freed. Mask and region go with the image, so a caller must not free
// them as well.
int RasterImageFree(RasterImage* image) {
    if (!image) return 0;
    if (!(image->flags & kImageForeignPalette)) RasterPaletteFree(image->palette);
    AlphaMaskFree(image->mask);
    ClipRegionFree(image->region);
    RasterFree(image->ownedBlock);
    return RasterFree(image);
}

int RasterImageDelete(RasterImage* image) {
    return RasterImageFree(image);
}

// Ownership moves both ways: the image will free the new mask, and the returned one becomes the
// caller's. Passing null takes the mask off. With a null image nothing is taken over and the
// caller keeps its mask.
AlphaMask* RasterImageSetMask(RasterImage* image, AlphaMask* mask) {
    if (!image) return nullptr;
    AlphaMask* previous = image->mask;
    image->mask = mask;
    return previous;
}

// Works as RasterImageSetMask does. A null result means either a null image or one that had no
// region.
ClipRegion* RasterImageSetRegion(RasterImage* image, ClipRegion* region) {
    if (!image) return nullptr;
    ClipRegion* previous = image->region;
    image->region = region;
    return previous;
}

AlphaMask* RasterImageGetMask(const RasterImage* image) {
    return image ? image->mask : nullptr;
}

ClipRegion* RasterImageGetRegion(const RasterImage* image) {
    return image ? image->region : nullptr;
}

// The byte covers all planes and the row padding too. It is a pattern and not a pixel value: 0x21
// at 4 bits gives pixels 2 and 1 in turn.
int RasterImageFill(RasterImage* image, int value) {
    if (!image || !image->pixels) return 0;
    std::memset(image->pixels, value & 0xFF, image->pixelBytes);
    return 1;
}

// Clips the rectangle in place and moves the source start along with it. The source must have the
// image's bit depth. bitOffset is written only when x is negative, so the caller has to set it
// beforehand.
void RasterClipRows(int* x, int* y, int* width, int* height, const uint8_t** source, int* bitOffset,
                    const RasterImage* image, int sourceStride) {
    if (*x < 0) {
        // With x = -5 at 1 bit, source stays put and bitOffset becomes 5. At 24 bits, 120 bits are
        // skipped, so source moves by 15 bytes and bitOffset is 0.
        const int64_t skippedBits = -static_cast<int64_t>(*x) * image->bitsPerPixel;
        *source += skippedBits / 8;
        *bitOffset = static_cast<int>(skippedBits % 8);
        *width += *x;
        *x = 0;
    }
    if (*y < 0) {
        *height += *y;
        // With no rows left the source stays where it is, since the new address could lie past its
        // last row.
        if (*height > 0) *source += -static_cast<int64_t>(*y) * sourceStride;
        *y = 0;
    }
    // This needs the final x and y, so it follows the left and top cuts. A start beyond the right
    // edge gives a negative width, which becomes 0 below.
    if (*width > image->width - *x) *width = image->width - *x;
    if (*height > image->height - *y) *height = image->height - *y;
    if (*width < 0) *width = 0;
    if (*height < 0) *height = 0;
}

// Reads one byte per pixel, starting at the channel's byte. CMYK values are inverted, so full ink,
// 255, becomes grey 0 and no ink becomes 255.
bool RasterImageGetChannel(DrawContext* context, RasterImage* grey, int gx, int gy, int width, int height,
                           const RasterImage* source, int sx, int sy, int channel) {
    if (!ChannelArgsValid(grey, gx, gy, source, sx, sy, width, height, channel)) return false;
    const int bytes = BytesPerPixel(source);
    const bool invert = source->type == RIMG_CMYK32;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, height);
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = RasterImagePixelAddress(source, sx, sy + row) + channel;
        uint8_t* g = RasterImagePixelAddress(grey, gx, gy + row);
        for (int i = 0; i < width; ++i)
            g[i] = invert ? static_cast<uint8_t>(255 - s[i * bytes]) : s[i * bytes];
        // A false result from the progress call ends the copy, and the rows already written stay.
        if (!RasterProgressRow(&progress)) return false;
    }
    return true;
}

// Uses the same inversion as RasterImageGetChannel, so a channel taken out and put back is
// unchanged: ink 200 becomes grey 55 and then 200 again. The pixel's other channels keep their
// values.
bool RasterImageSetChannel(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                           const RasterImage* grey, int gx, int gy, int channel) {
    if (!ChannelArgsValid(grey, gx, gy, image, x, y, width, height, channel)) return false;
    const int bytes = BytesPerPixel(image);
    const bool invert = image->type == RIMG_CMYK32;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, height);
    for (int row = 0; row < height; ++row) {
        uint8_t* d = RasterImagePixelAddress(image, x, y + row) + channel;
        const uint8_t* g = RasterImagePixelAddress(grey, gx, gy + row);
        for (int i = 0; i < width; ++i)
            d[i * bytes] = invert ? static_cast<uint8_t>(255 - g[i]) : g[i];
        if (!RasterProgressRow(&progress)) return false;
    }
    return true;
}
