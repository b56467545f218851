// The image commands over the raster library (each makes a new image and frees what it made on
// failure) and the view's image slots with their one-step undo.
#include "ripimage.h"

#include "ripfile.h"
#include "ripgeom.h"

#include "optpal.h"
#include "rasterop.h"
#include "rconvert.h"
#include "rdraw.h"
#include "units.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr UnitCode kUnitInch = 1;
constexpr UnitCode kUnitPerKilometre = 10;

struct ContextFree {
    void operator()(DrawContext* context) const { DrawContextFree(context); }
};
using Context = std::unique_ptr<DrawContext, ContextFree>;

struct ImageFree {
    void operator()(RasterImage* image) const { RipImageFree(image); }
};
// An image the command made and frees unless it hands it on with release().
using Made = std::unique_ptr<RasterImage, ImageFree>;

struct PaletteFree {
    void operator()(RasterPalette* palette) const { RasterPaletteFree(palette); }
};
using Palette = std::unique_ptr<RasterPalette, PaletteFree>;

Context NewContext() {
    return Context(DrawContextCreate());
}

Made RgbCopy(DrawContext* context, RasterImage* image) {
    Made rgb(
        RasterImageCreate(RIMG_RGB24, image->width, image->height, image->xResolution, image->yResolution));
    if (!rgb || !RasterConvert(context, rgb.get(), 0, 0, image, 0, 0, image->width, image->height))
        return nullptr;
    return rgb;
}

// An indexed image over a palette that the image then owns.
Made IndexedOver(Palette palette, int width, int height, int bits, int planes, int xResolution,
                 int yResolution) {
    if (!palette) return nullptr;
    Made image(
        RasterImageCreateIndexed(palette.get(), width, height, bits, planes, xResolution, yResolution));
    if (!image) return nullptr;
    // The image only borrowed the palette while it was made, so a failed creation left it with its
    // holder. Now the holder lets go and the foreign mark is cleared together, so that the palette
    // goes with the image.
    palette.release();
    image->flags &= ~kImageForeignPalette;
    return image;
}

// The RGB image turned back into the indexed kind it came from.
RasterImage* BackToIndexed(Made rgb, const RasterPalette* palette, int bits) {
    return rgb ? RasterImageFromRgb(rgb.get(), palette, bits) : nullptr;
}

} // namespace

bool RipConvertEnabled(const RasterImage* image, int kind, int conversionMask) {
    if (!image) return false;
    switch (kind) {
    case kRipKindBlackWhite:
        return image->bitsPerPixel != 1 && (conversionMask & kConvertBlackWhite);
    case kRipKind16:
        return image->bitsPerPixel != 4 && (conversionMask & kConvert16);
    case kRipKindGrey:
        return image->type != RIMG_GREY8 && (conversionMask & kConvertGrey);
    case kRipKind256:
        // The depth alone would refuse a grey image, which also has 8 bits a pixel, so the type
        // lets it through: grey to 256 colours is a change of kind.
        return (image->bitsPerPixel != 8 || image->type == RIMG_GREY8) && (conversionMask & kConvert256);
    case kRipKindRgb:
        return image->bitsPerPixel != 24 && (conversionMask & kConvertRgb);
    default:
        return false;
    }
}

RasterImage* RasterImageToRgbCopy(RasterImage* image) {
    Context context = NewContext();
    return context && image ? RgbCopy(context.get(), image).release() : nullptr;
}

RasterImage* RasterImageFromRgb(RasterImage* rgb, const RasterPalette* palette, int bits) {
    Context context = NewContext();
    if (!context || !rgb) return nullptr;
    // Nearest colour, without error diffusion: a pixel whose colour came from this palette can
    // find an equal entry again, though duplicate entries may give it another index. Flips, turns
    // and crops that pass through RGB rely on this.
    context->ditherMode = DITHER_NEAREST;
    Made image = IndexedOver(Palette(RasterPaletteCopy(palette)), rgb->width, rgb->height, bits, rgb->planes,
                             rgb->xResolution, rgb->yResolution);
    if (!image || !RasterConvert(context.get(), image.get(), 0, 0, rgb, 0, 0, rgb->width, rgb->height))
        return nullptr;
    return image.release();
}

// An indexed target is built over a palette chosen here; the other kinds are left to the library
// by their kind code. The source is only read, and on failure the holders free what was made so
// far.
RasterImage* RipConvertImage(RasterImage* current, int kind) {
    Context context = NewContext();
    if (!current || !context) return nullptr;
    const int width = current->width, height = current->height;
    const int bits = current->bitsPerPixel;
    const bool indexedKind =
        kind == kRipKindBlackWhite || kind == kRipKind256 || kind == kRipKind16 || kind == kRipKindIndexed;

    // 1- and 4-bit images reach an indexed kind through RGB, with error diffusion. The conversion
    // fills the copy: the compositing engine does not scan 4-bit rows.
    Made rgb;
    RasterImage* source = current;
    if (indexedKind && (bits == 1 || bits == 4)) {
        context->ditherMode = DITHER_DIFFUSION;
        rgb.reset(RasterImageCreate(RIMG_RGB24, width, height, 0, 0));
        if (!rgb || !RasterConvert(context.get(), rgb.get(), 0, 0, current, 0, 0, width, height))
            return nullptr;
        source = rgb.get();
    }

    Made result;
    if (kind == kRipKind256 || kind == kRipKind16 || kind == kRipKindIndexed ||
        (kind == kRipKindBlackWhite && bits == 4)) {
        Palette palette;
        int outBits = 8;
        if (kind == kRipKindBlackWhite) {
            // Replaces the diffusion chosen above, so the second step from RGB takes the nearer of
            // the two palette entries.
            context->ditherMode = DITHER_NEAREST;
            palette.reset(RasterPaletteCreate(kPaletteBlackWhite, 2));
            outBits = 1;
        } else if (kind == kRipKind16) {
            palette.reset(RasterPaletteCreate(kPaletteStd16, 16));
            outBits = 4;
        } else {
            palette.reset(RasterOptimizedPalette(current, 1, 256));
        }
        // The map is attached while the holder still has the palette: the next statement moves it
        // into the result and leaves the holder empty.
        if (!palette || !RasterPaletteAttachInverseMap(palette.get(), 1)) return nullptr;
        result = IndexedOver(std::move(palette), width, height, outBits, current->planes,
                             current->xResolution, current->yResolution);
        if (!result || !RasterConvert(context.get(), result.get(), 0, 0, source, 0, 0, width, height))
            return nullptr;
    } else {
        // RGB, grey, and black and white from an image that is not 4-bit need no palette from
        // here: the kind doubles as the creation code.
        result.reset(RasterImageCreate(kind, width, height, current->xResolution, current->yResolution));
        if (!result || !RasterConvert(context.get(), result.get(), 0, 0, current, 0, 0, width, height))
            return nullptr;
    }
    return result.release();
}

RasterImage* RipFlipImage(RasterImage* current, int horizontal, bool* outOfMemory) {
    *outOfMemory = false;
    if (!current) return nullptr;
    const RasterOpCode op = horizontal == 1 ? ROP_MIRROR_H : ROP_MIRROR_V;
    // 4-bit rows are mirrored as RGB; anything else in a duplicate.
    const bool nibbles = current->bitsPerPixel == 4;
    // The mirror works in place, so it needs a copy to leave the current image untouched. A 4-bit
    // image waits for the context that its RGB conversion needs.
    Made copy(nibbles ? nullptr : RasterImageDuplicate(current));
    if (!nibbles && !copy) {
        *outOfMemory = true;
        return nullptr;
    }
    Context context = NewContext();
    if (!context) return nullptr;
    if (nibbles) copy = RgbCopy(context.get(), current);
    if (!copy ||
        !RasterOperation(context.get(), copy.get(), 0, 0, copy->width, copy->height, nullptr, 0, 0, 0, 0, op))
        return nullptr;
    return nibbles ? BackToIndexed(std::move(copy), current->palette, 4) : copy.release();
}

namespace {

// The image turned about its centre by pixel centres on a white canvas that holds it; an indexed
// result shares the source's palette. A turn that covers the whole canvas paints no white first.
Made Turned(const RasterImage* source, int degrees) {
    // Null here is not final: RipRotateImage then tries an indexed image again through RGB.
    if (!source || !RipSamplesDirectly(source)) return nullptr;
    int width = 0, height = 0;
    RipTurnedSize(source->width, source->height, degrees, &width, &height);
    // An indexed canvas points at the source's palette without owning it; the caller must give it
    // a palette of its own before handing it on.
    Made result(
        source->type == RIMG_INDEXED
            ? RasterImageCreateIndexed(source->palette, width, height, source->bitsPerPixel, source->planes,
                                       source->xResolution, source->yResolution)
            : RasterImageCreate(source->type, width, height, source->xResolution, source->yResolution));
    if (!result) return nullptr;
    // White has to be there before the turn, because RipTurnByCentres leaves uncovered pixels
    // alone; painted afterwards it would hide the picture.
    if (!RipTurnCoversAll(source, degrees)) {
        Context context = NewContext();
        ColorRecord white{};
        white.model = 5;
        white.paletteKind = 5;
        white.value[0] = white.value[1] = white.value[2] = 255;
        RasterImageFill(result.get(), 0);
        if (!context || !RasterFillRect(context.get(), result.get(), 0, 0, width, height, &white))
            return nullptr;
    }
    RipTurnByCentres(source, result.get(), degrees);
    return result;
}

} // namespace

RasterImage* RipRotateImage(RasterImage* current, int degrees) {
    if (!current) return nullptr;
    // One full turn is added to a negative angle, so -90 becomes 270; 360 or more passes on
    // unchanged.
    const int angle = degrees < 0 ? degrees + 360 : degrees;

    Palette palette;
    if (current->palette && !(palette = Palette(RasterPaletteCopy(current->palette)))) return nullptr;
    if (current->bitsPerPixel != 4) {
        if (Made turned = Turned(current, angle)) {
            // An indexed result shares the source's palette: it gets a copy of its own.
            if (palette) {
                // Overwriting the pointer loses nothing: the old value is the source's palette,
                // which the source still owns. The copy now belongs to the new image.
                turned->palette = palette.release();
                turned->flags &= ~kImageForeignPalette;
            }
            return turned.release();
        }
    }
    if (current->type != RIMG_INDEXED) return nullptr;
    Context context = NewContext();
    Made rgb = context ? RgbCopy(context.get(), current) : nullptr;
    if (!rgb) return nullptr;
    // The palette copy is still in its holder here, since the release above happens only on the
    // path that returned. RasterImageFromRgb makes its own copy.
    return BackToIndexed(Turned(rgb.get(), angle), palette.get(), current->bitsPerPixel);
}

RasterImage* RipResampleImage(RasterImage* current, double width, double height, double resolution,
                              int resampling) {
    // Truncation comes before the check, so a width of 240.9 gives 240 pixels, while 0.5 gives 0
    // and is refused.
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    Context context = NewContext();
    if (!current || w <= 0 || h <= 0 || !context) return nullptr;
    const int r = resolution != 0.0 ? static_cast<int>(resolution) : current->xResolution;
    const bool indexed = current->type == RIMG_INDEXED;
    if (indexed && !current->palette) return nullptr;
    // The default resampling takes the pixel under each centre, indices as they are.
    if (resampling != 2 && RipSamplesDirectly(current)) {
        Made result = indexed ? IndexedOver(Palette(RasterPaletteCopy(current->palette)), w, h,
                                            current->bitsPerPixel, current->planes, r, r)
                              : Made(RasterImageCreate(current->type, w, h, r, r));
        if (!result) return nullptr;
        // Cleared first because RipScaleByCentres writes only the pixels whose centre falls on the
        // source.
        RasterImageFill(result.get(), 0);
        RipScaleByCentres(current, result.get());
        return result.release();
    }
    DrawContextSetResampling(context.get(), resampling);
    if (!indexed) {
        Made result(RasterImageCreate(current->type, w, h, r, r));
        if (!result || !RasterOperation(context.get(), result.get(), 0, 0, w, h, current, 0, 0,
                                        current->width, current->height, ROP_COPY))
            return nullptr;
        return result.release();
    }
    // Indexed images are scaled as colours: blending indices 2 and 4 would give 3, an entry whose
    // colour may resemble neither. The scaled colours then go back to the nearest entries.
    Made rgb = RgbCopy(context.get(), current);
    Made scaled(RasterImageCreate(RIMG_RGB24, w, h, r, r));
    if (!rgb || !scaled ||
        !RasterOperation(context.get(), scaled.get(), 0, 0, w, h, rgb.get(), 0, 0, rgb->width, rgb->height,
                         ROP_COPY))
        return nullptr;
    return BackToIndexed(std::move(scaled), current->palette, current->bitsPerPixel);
}

// Halves are cut to whole units: 100 x 80 pixels span -50..50 and -40..40, a side of 5 spans
// -2..2. No image gives zeros.
RipExtent RipImageExtent(const RasterImage* image) {
    const int32_t w = image ? image->width : 0, h = image ? image->height : 0;
    return RipExtent{-(w / 2), h / 2, w / 2, -(h / 2)};
}

RasterImage* RipCropImage(RasterImage* current, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!current) return nullptr;
    const RipExtent extent = RipImageExtent(current);
    // The selection is cut to the extent first. In a 100 x 80 image, (-60, -10, 20, 30) becomes
    // left -50, bottom -10, right 20, top 30, which gives column 0, row 30 and a piece of 70 x 40.
    const int32_t left = std::max(x1, extent.left), bottom = std::max(y1, extent.bottom);
    const int32_t right = std::min(x2, extent.right), top = std::min(y2, extent.top);
    if (right <= left || top <= bottom) return nullptr;
    // World coordinates start at the centre and pixels at the lower left corner, so half the size
    // is added to both.
    const int column = left + current->width / 2, row = bottom + current->height / 2;
    const int width = right - left, height = top - bottom;
    Context context = NewContext();
    if (!context) return nullptr;
    const bool indexed = current->type == RIMG_INDEXED;
    Made rgb = indexed ? RgbCopy(context.get(), current) : nullptr;
    if (indexed && (!rgb || !current->palette)) return nullptr;
    RasterImage* from = indexed ? rgb.get() : current;
    Made result(RasterImageCreate(from->type, width, height, current->xResolution, current->yResolution));
    if (!result || !RasterOperation(context.get(), result.get(), 0, 0, width, height, from, column, row,
                                    width, height, ROP_COPY))
        return nullptr;
    return indexed ? BackToIndexed(std::move(result), current->palette, current->bitsPerPixel)
                   : result.release();
}

int RipDpiOfResolution(double pixelsPerKilometre) {
    // The half makes the cast round, which makes good the truncation on the way back: 96 per inch
    // is stored as 3779527 per kilometre and comes out as 96 again.
    return static_cast<int>(UnitsConvertPerUnit(kUnitInch, kUnitPerKilometre, pixelsPerKilometre) + 0.5);
}

int RipResolutionOfDpi(double dpi) {
    return static_cast<int>(UnitsConvertPerUnit(kUnitPerKilometre, kUnitInch, dpi));
}

// ---- the view's images

RipImageSlots::~RipImageSlots() {
    for (RasterImage* image : {current_, previous_, keptCurrent_, keptPrevious_})
        RipImageFree(image);
}

bool RipImageSlots::TakeFrom(const RasterImage* documentImage) {
    // The copy is made before anything is dropped, so a failure leaves the slots as they were.
    RasterImage* copy = RasterImageDuplicate(documentImage);
    if (!copy) return false;
    RipImageFree(current_);
    RipImageFree(previous_);
    current_ = copy;
    previous_ = nullptr;
    undoAvailable_ = false;
    return true;
}

// The slots own the new image from here on. Null changes nothing, so the result of a failed
// command can be passed straight in.
bool RipImageSlots::Install(RasterImage* made) {
    if (!made) return false;
    RipImageFree(previous_);
    previous_ = current_;
    current_ = made;
    undoAvailable_ = true;
    modified_ = true;
    return true;
}

bool RipImageSlots::Undo() {
    if (!current_) return false;
    if (CanUndo()) {
        // The two are swapped and neither is freed, so a second Undo brings the undone result
        // back.
        std::swap(current_, previous_);
        modified_ = true;
    }
    return true;
}

bool RipImageSlots::Keep() {
    RipImageFree(keptCurrent_);
    RipImageFree(keptPrevious_);
    keptCurrent_ = current_ ? RasterImageDuplicate(current_) : nullptr;
    keptPrevious_ = previous_ ? RasterImageDuplicate(previous_) : nullptr;
    return (keptCurrent_ || !current_) && (keptPrevious_ || !previous_);
}

// Say A is shown with B as its undo image, Keep copies both, and a command then makes C current.
// Accepted, C stays and the copy of A becomes previous, however many results came in between.
// Refused, Install makes the copy of A current and moves C to previous, where it is freed for the
// copy of B.
void RipImageSlots::Restore(bool accepted) {
    if (keptCurrent_) {
        if (accepted) {
            RipImageFree(keptPrevious_);
            RipImageFree(previous_);
            previous_ = keptCurrent_;
            undoAvailable_ = true;
        } else {
            // What Apply made leaves through previous.
            Install(keptCurrent_);
            RipImageFree(previous_);
            previous_ = keptPrevious_;
            if (!previous_) undoAvailable_ = false;
        }
    } else {
        RipImageFree(keptPrevious_);
    }
    // Cleared without freeing: the copies have either moved into the other slots or been freed
    // above.
    keptCurrent_ = keptPrevious_ = nullptr;
    modified_ = true;
}

void RipImageSlots::Saved() {
    RipImageFree(previous_);
    previous_ = nullptr;
    undoAvailable_ = false;
    modified_ = false;
}

// ---- zoom

int RipZoomRect(int clientWidth, int clientHeight, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                RipZoom* zoom) {
    if (clientWidth <= 0 || clientHeight <= 0 || x1 == x2 || y1 == y2) return 0;
    zoom->centreX = x1 + ((x2 - x1) >> 1);
    zoom->centreY = y2 + ((y1 - y2) >> 1);
    // 64 bits, because the products below can pass 32. A rectangle of 100 x 100 in a client of 200
    // x 100 gets e = 200 * 100 / 100 = 200 while f stays 100, so both scales are 1.
    int64_t e = std::llabs(int64_t{x2} - x1), f = std::llabs(int64_t{y1} - y2);
    // Widen the rectangle to the client's proportions.
    if (int64_t{clientWidth} * f >= int64_t{clientHeight} * e)
        e = int64_t{clientWidth} * f / clientHeight;
    else
        f = int64_t{clientHeight} * e / clientWidth;
    const double scaleX = static_cast<double>(e) / clientWidth,
                 scaleY = static_cast<double>(f) / clientHeight;
    // Tested after the centre is set and before the scales are, so -1 leaves only the centre
    // changed.
    if (scaleX < 0.01 || scaleX > 30000 || scaleY < 0.01 || scaleY > 30000) return -1;
    zoom->scaleX = scaleX;
    zoom->scaleY = scaleY;
    zoom->visibleWidth = static_cast<int32_t>(e);
    zoom->visibleHeight = static_cast<int32_t>(f);
    zoom->storeX = scaleX > 0.01;
    zoom->storeY = scaleY > 0.01;
    return 1;
}
