// RasterConvert: the route every pair of image types and every dither mode takes, the drivers
// that choose the row converter for indexed destinations and sources, and the raster copy
// operation as the fallback for pairs no converter handles.
#include "convert-private.h"
#include "rasterop.h"

#include <memory>

using namespace raster_detail;

namespace {

// One conversion's rectangle and its two images.
struct Job {
    // Handed on unchanged to the converters and drivers. It may be null, in which case ModeOf
    // picks the mode.
    DrawContext* context;
    RasterImage* destination;
    // First column and first row of the rectangle in the destination. The rectangle covers dx to
    // dx + width - 1 and dy to dy + height - 1, and RasterConvert has checked it against both
    // images before a Job exists.
    int dx, dy;
    RasterImage* source;
    int sx, sy;
    int width, height;
};

// Without a context the mode is DITHER_ORDERED, so such a conversion dithers instead of taking
// nearest colours.
int ModeOf(const DrawContext* context) {
    return context ? context->ditherMode : DITHER_ORDERED;
}

int Bits(const RasterImage* image) {
    return image->bitsPerPixel;
}

// Runs a row converter over the job with a fresh dither object obj(mode, palette, target) and,
// when asked, an error line. -1 when either cannot be made.
int RunConverter(const Job& job, RowConverter converter, int mode, RasterPalette* palette, int target,
                 bool withLine, int xPhase, int yPhase) {
    // Both the dither object and the line are held by owning pointers, so they last through the
    // converter call and are released on every return.
    DitherObjectPtr dither(DitherObjectCreate(mode, palette, target));
    if (!dither) return -1;
    RasterBlockPtr<int16_t> line(withLine ? ErrorLineCreate(job.width) : nullptr);
    // A null line is an error only when one was asked for; otherwise the converter is handed null
    // on purpose.
    if (withLine && !line) return -1;
    const RowsRect r =
        RowsRectOf(job.destination, job.dx, job.dy, job.source, job.sx, job.sy, job.width, job.height);
    // The converter's own result passes through. Callers read a negative value as "not handled",
    // so 0 from here is a final failure while -1 may still lead to the raster copy.
    return converter(job.context, dither.get(), line.get(), job.width, job.height, r.dst, r.dstStride,
                     job.destination->palette, r.dstBit, r.src, r.srcStride, job.source->palette, xPhase,
                     yPhase);
}

// The converter of a colour source (RGB, grey or indexed) into a 1-bit image.
struct BitsConverters {
    // Run with an error line by ToBits; the other member is run without one.
    RowConverter diffuse;
    RowConverter dither;
};
const BitsConverters kRgbToBits = {DiffuseRgbToBits1, DitherRgbToBits1};
const BitsConverters kGreyToBits = {DiffuseGreyToBits1, DitherGreyToBits1};
const BitsConverters kIndex8ToBits = {DiffuseIndex8ToBits1, DitherIndex8ToBits1};

// -1 when the mode has no converter or its object or line cannot be made.
int ToBits(const Job& job, const BitsConverters& converters, int mode) {
    // DITHER_ORDERED and DITHER_ORDERED16 both run with an ORDERED16 object here, while the
    // pattern and clustered modes share the same converter and differ only in the mode their
    // object is made with. DITHER_NEAREST has no case, so from RGB or grey it ends in the raster
    // copy.
    switch (mode) {
    case DITHER_DIFFUSION:
        return RunConverter(job, converters.diffuse, DITHER_DIFFUSION, nullptr, DITHER_TO_BITS, true, 0, 0);
    case DITHER_ORDERED:
    case DITHER_ORDERED16:
        return RunConverter(job, converters.dither, DITHER_ORDERED16, nullptr, DITHER_TO_BITS, false, 0, 0);
    case DITHER_PATTERN16:
    case DITHER_CLUSTERED:
        return RunConverter(job, converters.dither, mode, nullptr, DITHER_TO_BITS, false, 0, 0);
    default:
        return -1;
    }
}

// The dithering converters of one colour source into indexed images.
struct IndexedConverters {
    RowConverter std16;      // mode 6, 4 bits
    RowConverter std16Bytes; // mode 6, 8 bits
    RowConverter diffuse236;
    RowConverter dither236;
    RowConverter diffuse16;
    // In all three tables below this is the same function as std16; the two members differ only in
    // the mode and palette kind that select them.
    RowConverter dither16;
    RowConverter diffusePalette;
    RowConverter ditherPalette;
};
// The initialisers are positional, so their order must follow the members of IndexedConverters.
// All members have one type, and the compiler would accept a swapped pair.
const IndexedConverters kRgbToIndexed = {DitherRgbToStd16,       DitherRgbToStd16Bytes, DiffuseRgbToStd236,
                                         DitherRgbToStd236,      DiffuseRgbToStd16,     DitherRgbToStd16,
                                         RowDiffuseRgbToPalette, DitherRgbToPalette};
const IndexedConverters kGreyToIndexed = {
    DitherGreyToStd16,  DitherGreyToStd16Bytes, DiffuseGreyToStd236,     DitherGreyToStd236,
    DiffuseGreyToStd16, DitherGreyToStd16,      RowDiffuseGreyToPalette, DitherGreyToPalette};
const IndexedConverters kIndex8ToIndexed = {
    DitherIndex8ToStd16,  DitherIndex8ToStd16Bytes, DiffuseIndex8ToStd236,     DitherIndex8ToStd236,
    DiffuseIndex8ToStd16, DitherIndex8ToStd16,      RowDiffuseIndex8ToPalette, DitherIndex8ToPalette};

// The converter for a mode into a destination of b bits and palette kind k; null when none.
RowConverter PickIndexed(const IndexedConverters& set, int mode, int b, int k) {
    // This mode is settled by depth alone; the palette kind is not consulted.
    if (mode == DITHER_ORDERED16) return b == 4 ? set.std16 : b == 8 ? set.std16Bytes : nullptr;
    if (mode != DITHER_DIFFUSION && mode != DITHER_ORDERED) return nullptr;
    const bool diffuse = mode == DITHER_DIFFUSION;
    // The standard palettes are tested before the general 8-bit case, which would otherwise take
    // the 236-colour palette as well. A 4-bit destination with any other palette, or a 1-bit one,
    // gets null.
    if (b == 8 && k == kPaletteStd236) return diffuse ? set.diffuse236 : set.dither236;
    if (b == 4 && k == kPaletteStd16) return diffuse ? set.diffuse16 : set.dither16;
    if (b == 8) return diffuse ? set.diffusePalette : set.ditherPalette;
    return nullptr;
}

// -1 when not handled.
int ToIndexed(const Job& job, const IndexedConverters& set, int mode) {
    RasterPalette* palette = job.destination->palette;
    const RowConverter converter =
        PickIndexed(set, mode, Bits(job.destination), RasterPaletteGetKind(palette));
    if (!converter) return -1;
    // Only diffusion needs the error line. The destination position goes in as the phases, where
    // ToBits passes 0, 0.
    return RunConverter(job, converter, mode, palette, DITHER_TO_PALETTE, mode == DITHER_DIFFUSION, job.dx,
                        job.dy);
}

int ConvertRgbToIndexed(const Job& job, int mode) {
    // The nearest driver answers 0 when it has no loop for the pair, and Route returns that as
    // final. The dithered path below can answer -1 and so reach the raster copy.
    if (mode == DITHER_NEAREST)
        return ConvertRgbToIndexedNearest(job.context, job.destination, job.dx, job.dy, job.source, job.sx,
                                          job.sy, job.width, job.height);
    return ToIndexed(job, kRgbToIndexed, mode);
}

int ConvertGreyToIndexed(const Job& job, int mode) {
    if (mode == DITHER_NEAREST)
        return ConvertGreyToIndexedNearest(job.context, job.destination, job.dx, job.dy, job.source, job.sx,
                                           job.sy, job.width, job.height);
    return ToIndexed(job, kGreyToIndexed, mode);
}

const uint8_t kBlack[3] = {0, 0, 0};
// Lets callers fill 256-entry tables from a shorter palette: indices past the end read black. The
// palette must not be null, which PaletteUsable has ensured for indexed images.
const uint8_t* EntryOf(const RasterPalette* palette, int index) {
    return index < palette->count ? palette->entries + 3 * index : kBlack;
}

int ConvertIndexedToBits1(const Job& job, int mode) {
    const RasterPalette* palette = job.source->palette;
    const int s = Bits(job.source);
    const RowsRect r =
        RowsRectOf(job.destination, job.dx, job.dy, job.source, job.sx, job.sy, job.width, job.height);
    if (mode == DITHER_NEAREST) {
        uint8_t light[256];
        // The threshold is about half of Y10's 2550. Grey 128 gives 1280 and becomes 1, grey 127
        // gives 1270 and becomes 0; pure green (1530) is light, pure red (765) is dark.
        for (int i = 0; i < 256; ++i)
            light[i] = Y10(EntryOf(palette, i)) >= 1280 ? 1 : 0;
        if (s == 1) return RowsBits1ToBits1(job.context, r, light[0], light[1]);
        if (s == 4) return RowsNibblesToBits1(job.context, r, light);
        if (s == 8) return RowsBytesToBits1(job.context, r, light);
        return 0;
    }
    // Dithering reads 8-bit indices only, so 1- and 4-bit sources fail in every mode but nearest.
    if (s != 8) return 0;
    const int result = ToBits(job, kIndex8ToBits, mode);
    // Turning -1 into 0 keeps Route from falling back to the raster copy for this pair.
    return result < 0 ? 0 : result;
}

int ConvertIndexedToIndexed(const Job& job, int mode) {
    RasterPalette* dstPalette = job.destination->palette;
    const RasterPalette* srcPalette = job.source->palette;
    const int s = Bits(job.source), b = Bits(job.destination);
    const RowsRect r =
        RowsRectOf(job.destination, job.dx, job.dy, job.source, job.sx, job.sy, job.width, job.height);
    // Images sharing one palette object are mapped index to index in every mode, since there is no
    // colour difference to dither.
    if (mode == DITHER_NEAREST || dstPalette == srcPalette) {
        uint8_t map[256];
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = EntryOf(srcPalette, i);
            // Entries are stored blue, green, red, so they are passed in reverse. Source indices
            // past the palette's end map to the entry nearest to black.
            map[i] = static_cast<uint8_t>(RasterPaletteNearest(dstPalette, e[2], e[1], e[0]));
        }
        if (s == 1) {
            const int clear = map[0];
            // Unless the source palette has exactly two entries, set bits take the same index as
            // clear ones.
            const int set = srcPalette->count == 2 ? map[1] : clear;
            if (b == 1) return RowsBits1ToBits1(job.context, r, clear, set);
            if (b == 4) return RowsBits1ToNibbles(job.context, r, clear, set);
            if (b == 8) return RowsBits1ToBytes(job.context, r, clear, set);
        } else if (s == 4) {
            if (b == 1) return RowsNibblesToBits1(job.context, r, map);
            // This loop takes the two palettes instead of the map built above.
            if (b == 4) return RowsNibblesRemap(job.context, r, dstPalette, job.source->palette);
            if (b == 8) return RowsNibblesToBytes(job.context, r, map);
        } else if (s == 8) {
            if (b == 1) return RowsBytesToBits1(job.context, r, map);
            if (b == 4) return RowsBytesToNibbles(job.context, r, map);
            if (b == 8) return RowsBytesToBytes(job.context, r, map);
        }
        return 0;
    }
    // Between different palettes, dithering again needs an 8-bit source.
    if (s != 8) return 0;
    const int result = ToIndexed(job, kIndex8ToIndexed, mode);
    return result < 0 ? 0 : result;
}

// CMYK into 1-bit or indexed images through a temporary grey or RGB image of the rectangle,
// the progress range split between the two steps.
int ConvertCmykThrough(const Job& job, int temporaryType) {
    RasterImagePtr temporary(RasterImageCreate(temporaryType, job.width, job.height, 0, 0));
    if (!temporary) return 0;
    const bool grey = temporaryType == RIMG_GREY8;
    RasterProgressRange range;
    // The push, rest and pop calls belong together around the two steps. Nothing between them
    // returns early, so the pop also runs when the first step fails.
    RasterProgressPush(&range, job.context, grey ? 3 : 1, grey ? 5 : 2);
    const int first = grey ? ConvertCmykToGrey(job.context, temporary.get(), 0, 0, job.source, job.sx, job.sy,
                                               job.width, job.height)
                           : ConvertCmykToRgb(job.context, temporary.get(), 0, 0, job.source, job.sx, job.sy,
                                              job.width, job.height);
    RasterProgressRest(&range);
    // The recursion goes one level deep, because the temporary is grey or RGB and never CMYK. The
    // context's dither mode takes effect in this step, and the temporary is read from 0, 0 while
    // the destination keeps its position.
    const int second = first ? RasterConvert(job.context, job.destination, job.dx, job.dy, temporary.get(), 0,
                                             0, job.width, job.height)
                             : 0;
    RasterProgressPop(&range, job.context);
    return first && second;
}

// The route of a pair: the converter's result, or -1 when the pair falls back to the copy.
int Route(const Job& job) {
    // Every type pair without a line below answers -1, including images of equal type other than
    // indexed, RGB to grey, and 1-bit to anything but CMYK.
    const int mode = ModeOf(job.context);
    const int from = job.source->type, to = job.destination->type;
    const auto call = [&](auto driver) {
        return driver(job.context, job.destination, job.dx, job.dy, job.source, job.sx, job.sy, job.width,
                      job.height);
    };
    switch (from) {
    case RIMG_RGB24:
        if (to == RIMG_CMYK32) return call(ConvertRgbToCmyk);
        if (to == RIMG_BITS1) return ToBits(job, kRgbToBits, mode);
        if (to == RIMG_INDEXED) return ConvertRgbToIndexed(job, mode);
        return -1;
    case RIMG_CMYK32:
        if (to == RIMG_RGB24) return call(ConvertCmykToRgb);
        if (to == RIMG_GREY8) return call(ConvertCmykToGrey);
        if (to == RIMG_BITS1) return ConvertCmykThrough(job, RIMG_GREY8);
        if (to == RIMG_INDEXED) return ConvertCmykThrough(job, RIMG_RGB24);
        return -1;
    case RIMG_GREY8:
        if (to == RIMG_CMYK32) return call(ConvertGreyToCmyk);
        if (to == RIMG_BITS1) return ToBits(job, kGreyToBits, mode);
        if (to == RIMG_INDEXED) return ConvertGreyToIndexed(job, mode);
        return -1;
    case RIMG_BITS1:
        return to == RIMG_CMYK32 ? call(ConvertBits1ToCmyk) : -1;
    case RIMG_INDEXED:
        if (to == RIMG_RGB24) return call(ConvertIndexedToRgb);
        if (to == RIMG_CMYK32) return call(ConvertIndexedToCmyk);
        if (to == RIMG_GREY8) return call(ConvertIndexedToGrey);
        if (to == RIMG_BITS1) return ConvertIndexedToBits1(job, mode);
        if (to == RIMG_INDEXED) return ConvertIndexedToIndexed(job, mode);
        return -1;
    default:
        return -1;
    }
}

// An indexed image without entries has nothing to read or map into.
bool PaletteUsable(const RasterImage* image) {
    // EntryOf reads the palette without a null check, so this must hold for both images before
    // routing.
    return image->type != RIMG_INDEXED || (image->palette && image->palette->count > 0);
}

} // namespace

bool RasterConvertCheck(const RasterImage* destination, int dx, int dy, const RasterImage* source, int sx,
                        int sy, int width, int height) {
    if (dx < 0 || dy < 0 || sx < 0 || sy < 0 || width < 0 || height < 0) return false;
    // The sums are made in 64 bits so that a large offset cannot wrap: dx = 2147483647 with width
    // 1 gives 2147483648 and is refused. An empty rectangle passes even when it starts right at
    // the image's edge.
    const int64_t w = width, h = height;
    return dx + w <= destination->width && dy + h <= destination->height && sx + w <= source->width &&
           sy + h <= source->height;
}

int RasterConvert(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source, int sx,
                  int sy, int width, int height) {
    if (!destination || !source || !destination->pixels || !source->pixels) return 0;
    if (!RasterConvertCheck(destination, dx, dy, source, sx, sy, width, height)) return 0;
    if (!PaletteUsable(destination) || !PaletteUsable(source)) return 0;
    // Tested after the range and palette checks, so an empty rectangle succeeds only where its
    // position and images are valid.
    if (width == 0 || height == 0) return 1;
    const Job job{context, destination, dx, dy, source, sx, sy, width, height};
    const int routed = Route(job);
    // Zero counts as an answer: a failed or stopped conversion is not tried again through the
    // copy.
    if (routed >= 0) return routed;
    RasterRect dr, sr;
    // Corners are inclusive and the higher row comes first: dy = 10 with height 5 gives rows 14
    // and 10.
    RasterRectSet(&dr, dx, dy + height - 1, dx + width - 1, dy);
    RasterRectSet(&sr, sx, sy + height - 1, sx + width - 1, sy);
    return RasterOpCopy(context, destination, &dr, source, &sr, 0);
}

bool RasterImageToDib(DrawContext* context, void* dib, RasterImage* image) {
    if (!dib || !image) return false;
    RasterImage* wrapper = RasterImageWrapDibShared(dib);
    if (!wrapper) return false;
    // The whole image goes to position 0, 0. If the wrapper is smaller than the image in either
    // direction, RasterConvertCheck refuses and the function returns false.
    const int result = RasterConvert(context, wrapper, 0, 0, image, 0, 0, image->width, image->height);
    // The wrapper is a plain pointer, so it has to be freed by hand whatever the result; a return
    // added above this line would leak it.
    RasterImageFree(wrapper);
    return result != 0;
}
