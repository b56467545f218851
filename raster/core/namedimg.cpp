// Named image objects and the run-length packing of 1-bit images.
#include "namedimg.h"

#include "listman.h"
#include "raster-private.h"
#include "rasterop.h"
#include "rconvert.h"
#include "rdraw.h"

#include "win32/kernel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Zero means that no list exists, which lets ImageListCreate and ImageListDestroy be called
// repeatedly.
KeyedList g_imageList = 0;

using raster_detail::HeapRelease;
using raster_detail::HeapZeroed;

// Builds an object with a single level and one reference. Image, mask and palette pass to the
// object on success alone; after a null return the caller still owns them and has to free them. A
// null image also gives null.
NamedImage* NewObject(MappedImage* image, MappedImage* mask, RasterPalette* palette) {
    NamedImageLevel* level = image ? NamedImageLevelCreate(image, mask) : nullptr;
    auto* object = level ? static_cast<NamedImage*>(HeapZeroed(sizeof(NamedImage))) : nullptr;
    if (!object) {
        // Just the level record is released, not the image and mask it points to, since those
        // remain the caller's.
        HeapRelease(level);
        return nullptr;
    }
    object->first = object->last = level;
    object->references = 1;
    object->palette = palette;
    return object;
}

// Copies at most `length` - 1 characters of the name and a terminator.
bool CopyName(const NamedImage* object, char* buffer, int length) {
    if (!buffer || length <= 0) return false;
    // Clearing the whole buffer supplies the terminator and leaves nothing old behind the name.
    std::memset(buffer, 0, static_cast<size_t>(length));
    const size_t n =
        std::min(strnlen(object->fileName, kNamedImageNameSize - 1), static_cast<size_t>(length - 1));
    std::memcpy(buffer, object->fileName, n);
    return true;
}

// The old name is wiped first, so null text or a length of 0 or less leaves it empty, and `text`
// must not point into the object's own name. The text need not be terminated within `length`; a
// longer one is cut so that a final zero remains.
void StoreName(NamedImage* object, const char* text, int length) {
    std::memset(object->fileName, 0, sizeof object->fileName);
    if (!text || length <= 0) return;
    const size_t n = strnlen(text, std::min(length, kNamedImageNameSize - 1));
    std::memcpy(object->fileName, text, n);
}

// The 1-bit mask of `width` x `height` made from an image: scaled when it is 1-bit, else scaled
// to grey first and ordered-dithered.
MappedImage* MaskFrom(MappedImage* image, int width, int height) {
    MappedImage* mask = MappedImageCreate(RIMG_BITS1, nullptr, width, height, image->image->xResolution,
                                          image->image->yResolution);
    if (!mask) return nullptr;
    RasterImageFill(mask->image, 0);
    RasterImage* source = image->image;
    bool done;
    if (source->type == RIMG_BITS1) {
        done = RasterOperation(nullptr, mask->image, 0, 0, width, height, source, 0, 0, source->width,
                               source->height, ROP_COPY) != 0;
    } else {
        // Declared out here so that the grey copy lives until the conversion below has read it
        // through `from`.
        std::unique_ptr<RasterImage, int (*)(RasterImage*)> grey(nullptr, RasterImageFree);
        RasterImage* from = source;
        // An image that already has the mask's size is converted directly, without the grey step.
        if (source->width != width || source->height != height) {
            grey.reset(
                RasterImageCreate(RIMG_GREY8, width, height, source->xResolution, source->yResolution));
            done = grey && RasterOperation(nullptr, grey.get(), 0, 0, width, height, source, 0, 0,
                                           source->width, source->height, ROP_COPY) != 0;
            from = grey.get();
        } else {
            done = true;
        }
        std::unique_ptr<DrawContext, int (*)(DrawContext*)> context(DrawContextCreate(), DrawContextFree);
        // `done` is tested first: when the grey image could not be made, `from` is null and must
        // not reach the conversion.
        done = done && context &&
               RasterConvert(context.get(), mask->image, 0, 0, from, 0, 0, width, height) != 0;
    }
    if (!done) {
        MappedImageFree(mask);
        return nullptr;
    }
    return mask;
}

int32_t LoadRowLength(const uint8_t* p) {
    int32_t v;
    // Copied rather than read through a cast pointer because rows are not aligned to four bytes: a
    // row with three runs takes 4 + 3 * 2 = 10 bytes, so the next one can start at offset 10.
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t LoadRun(const uint8_t* p) {
    // The low byte comes first: 0x34, 0x12 is a run of 0x1234 = 4660 pixels. One run holds at most
    // 65535.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

NamedImageLevel* NamedImageLevelCreate(MappedImage* image, MappedImage* mask) {
    RasterRect bounds;
    // Also the null test for the image, as MappedImageGetBounds returns false for one.
    if (!MappedImageGetBounds(image, &bounds)) return nullptr;
    auto* level = static_cast<NamedImageLevel*>(HeapZeroed(sizeof(NamedImageLevel)));
    if (!level) return nullptr;
    level->image = image;
    level->mask = mask;
    // The bounds are inclusive, so 0 to 639 is a width of 640.
    level->width = bounds.right - bounds.left + 1;
    level->height = bounds.top - bounds.bottom + 1;
    return level;
}

NamedImage* NamedImageCreate(int type, const RasterPalette* palette, int width, int height, int xResolution,
                             int yResolution) {
    // The buffer refers to its palette without owning it. The object therefore keeps a private
    // copy that lives as long as its levels, and the caller may free the original.
    RasterPalette* copy = palette ? RasterPaletteCopy(palette) : nullptr;
    if (palette && !copy) return nullptr;
    MappedImage* image = MappedImageCreate(type, copy, width, height, xResolution, yResolution);
    NamedImage* object = NewObject(image, nullptr, copy);
    if (!object) {
        // NewObject has not taken anything over when it returns null. The buffer is freed before
        // the palette it refers to.
        MappedImageFree(image);
        RasterPaletteFree(copy);
    }
    return object;
}

// Both buffers belong to the object once this succeeds. It holds no palette of its own, so one
// used by an indexed `image` must be kept alive by the caller.
NamedImage* NamedImageFromMappedImage(MappedImage* image, MappedImage* mask) {
    return NewObject(image, mask, nullptr);
}

NamedImage* NamedImageFromRasterImage(RasterImage* image) {
    if (!image) return nullptr;
    NamedImage* object = NamedImageCreate(image->type, image->palette, image->width, image->height,
                                          image->xResolution, image->yResolution);
    if (!object) return nullptr;
    // The pixels are copied, so the object does not depend on the source afterwards. On failure
    // the one reference is dropped, which frees buffer and palette together.
    if (!MappedImageCopyFrom(object->first->image, 0, 0, image->width, image->height, image, 0, 0) ||
        !NamedImageRebuildLevels(object)) {
        NamedImageRelease(object);
        return nullptr;
    }
    return object;
}

// The object works on the image's own pixels, except for 1- and 4-bit indexed images, which
// MappedImageWrap unpacks. The image must outlive the object in both cases, because the palette
// remains shared.
NamedImage* NamedImageWrapRasterImage(RasterImage* image) {
    MappedImage* wrapped = MappedImageWrap(image);
    NamedImage* object = NewObject(wrapped, nullptr, nullptr);
    if (!object) MappedImageFree(wrapped);
    return object;
}

NamedImage* NamedImageAddRef(NamedImage* object) {
    if (object) ++object->references;
    return object;
}

void NamedImageRelease(NamedImage* object) {
    if (!object) return;
    // The guard keeps a count of 0 from going negative; such an object is freed by this call as
    // well.
    if (object->references > 0) --object->references;
    if (object->references > 0) return;
    for (NamedImageLevel* level = object->first; level;) {
        // The link is read before the level that holds it is released.
        NamedImageLevel* next = level->next;
        MappedImageFree(level->image);
        MappedImageFree(level->mask);
        HeapRelease(level);
        level = next;
    }
    // Freed after the levels, whose indexed images refer to this palette.
    RasterPaletteFree(object->palette);
    HeapRelease(object);
}

MappedImage* NamedImageGetLevel(NamedImage* object, int wantedWidth, MappedImage** mask) {
    if (!object || !object->first) return nullptr;
    NamedImageLevel* p = object->first;
    for (NamedImageLevel* q = p->next; q; q = q->next) {
        // Picks the narrowest level that is at least wantedWidth wide, or the widest one if none
        // is. With widths 1024, 512 and 128, a wish for 200 moves from 1024 to 512 and stays
        // there, while a wish for 2000 stays at 1024.
        if (p->width >= wantedWidth ? q->width >= wantedWidth && q->width < p->width : q->width >= p->width)
            p = q;
    }
    // This is where the object's filter list reaches a buffer. The returned image and mask remain
    // the object's and must not be freed by the caller.
    MappedImageSetColorFilters(p->image, object->filters);
    if (mask) *mask = p->mask;
    return p->image;
}

MappedImage* NamedImageGetFullWithMask(NamedImage* object, MappedImage** mask) {
    // No level is wider than INT_MAX, so the search ends at the widest.
    return NamedImageGetLevel(object, INT_MAX, mask);
}

MappedImage* NamedImageGetFull(NamedImage* object) {
    return NamedImageGetLevel(object, INT_MAX, nullptr);
}

MappedImage* NamedImageGetPreviewWithMask(NamedImage* object, MappedImage** mask) {
    // Gives the smallest level of at least 128 pixels across, or the widest when they are all
    // narrower.
    return NamedImageGetLevel(object, 128, mask);
}

MappedImage* NamedImageGetPreview(NamedImage* object) {
    return NamedImageGetLevel(object, 128, nullptr);
}

const ColorFilterList* NamedImageSetColorFilters(NamedImage* object, const ColorFilterList* list) {
    if (!object) return nullptr;
    const ColorFilterList* previous = object->filters;
    // Only the pointer is stored; the object does not free the list. A buffer fetched earlier
    // keeps its former filters until NamedImageGetLevel hands it out again.
    object->filters = list;
    return previous;
}

const ColorFilterList* NamedImageGetColorFilters(const NamedImage* object) {
    return object ? object->filters : nullptr;
}

bool NamedImageSetFileName(NamedImage* object, const char* text, int length) {
    if (!object) return false;
    StoreName(object, text, length);
    return true;
}

bool NamedImageGetFileName(const NamedImage* object, char* buffer, int length) {
    return object && CopyName(object, buffer, length);
}

bool NamedImageHasFileName(const NamedImage* object) {
    // The name field serves references as well, so a name counts as a file name only while the
    // reference id is 0.
    return object && object->fileName[0] != 0 && object->referenceId == 0;
}

int NamedImageSetReference(NamedImage* object, uint32_t id, const char* text, int length) {
    if (!object) return 0;
    object->referenceId = id;
    // A nonzero id with text stores both, and a nonzero id with null text keeps the present name.
    // An id of 0 clears the name whether or not text is given.
    if (text)
        StoreName(object, id ? text : nullptr, length);
    else if (id == 0)
        StoreName(object, nullptr, 0);
    return 1;
}

bool NamedImageHasReference(const NamedImage* object) {
    return object && object->referenceId != 0;
}

bool NamedImageGetReference(const NamedImage* object, uint32_t* id, char* buffer, int length) {
    if (!NamedImageHasReference(object)) {
        // The id is zeroed when there is no reference, but the text buffer is left untouched.
        if (id) *id = 0;
        return false;
    }
    if (id) *id = object->referenceId;
    if (buffer) CopyName(object, buffer, length);
    return true;
}

bool NamedImageSetMask(NamedImage* object, NamedImage* source) {
    if (!object || !object->first) return false;
    // A null source means that the mask is to be removed. The source's buffer is just read to make
    // a new mask and stays with the source.
    MappedImage* full = source ? NamedImageGetFull(source) : nullptr;
    if (source && !full) return false;
    MappedImage* old = nullptr;
    if (!NamedImageReplaceMask(object, full, &old)) {
        // The new mask could not be made: the object keeps the one it had.
        object->first->mask = old;
        return false;
    }
    MappedImageFree(old);
    return true;
}

bool NamedImageReplaceMask(NamedImage* object, MappedImage* image, MappedImage** oldMask) {
    if (!object || !object->first) return false;
    NamedImageLevel* full = object->first;
    // The old mask passes to the caller, who frees it or puts it back, even when the call then
    // fails.
    if (oldMask) *oldMask = full->mask;
    full->mask = nullptr;
    if (!image) {
        NamedImageRebuildLevels(object);
        return true;
    }
    // The mask takes the size of the first level, whatever the size of `image`, which is not kept.
    MappedImage* mask = MaskFrom(image, full->width, full->height);
    if (!mask) return false;
    full->mask = mask;
    NamedImageRebuildLevels(object);
    return true;
}

bool NamedImageRebuildLevels(NamedImage* object) {
    if (!object || !object->first) return false;
    NamedImageLevel* full = object->first;
    for (NamedImageLevel* level = full->next; level; level = level->next) {
        // Both replacements exist before the old pair is freed, so a failure leaves this level
        // usable as it was; levels before it have already been renewed. The sizes of the levels do
        // not change, and an object with one level succeeds at once.
        MappedImage* image = MappedImageResize(full->image, level->width, level->height);
        if (!image) return false;
        MappedImage* mask = nullptr;
        if (full->mask && !(mask = MappedImageResize(full->mask, level->width, level->height))) {
            MappedImageFree(image);
            return false;
        }
        MappedImageFree(level->image);
        MappedImageFree(level->mask);
        level->image = image;
        level->mask = mask;
    }
    return true;
}

bool ImageListCreate() {
    if (!g_imageList) g_imageList = ListManCreate(0);
    return g_imageList != 0;
}

void ImageListDestroy() {
    if (g_imageList) ListManDestroy(g_imageList);
    g_imageList = 0;
}

RasterImage* RasterImagePackRuns(RasterImage* image) {
    if (!image || image->type != RIMG_BITS1 || image->storage != kStoragePlain || !image->pixels)
        return nullptr;
    std::unique_ptr<ClipRegion, int (*)(ClipRegion*)> runs(ClipRegionFromBits(image), ClipRegionFree);
    if (!runs) return nullptr;
    const uint32_t packedBytes = runs->dataBytes;
    // Packing that would take more room than the plain bits is dropped. The result is then a plain
    // record over the source's own pixels, so the caller has to look at `storage` and keep the
    // source alive.
    if (packedBytes > image->pixelBytes)
        return RasterImageCreateOn(RIMG_BITS1, image->width, image->height, image->xResolution,
                                   image->yResolution, image->pixels);
    // The rows written; the rest of the encoding buffer stays zero.
    size_t used = 0;
    // Each row begins with its length in bytes, the length field included, so adding the lengths
    // steps from row to row: rows of 10 and 6 bytes end at offset 16.
    for (int y = 0; y < image->height; ++y)
        used += static_cast<size_t>(LoadRowLength(runs->data + used));
    // Record and runs share one block, with the runs right behind the record.
    auto* packed = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage) + packedBytes));
    if (!packed) return nullptr;
    std::memset(packed, 0, sizeof(RasterImage) + packedBytes);
    *packed = *image;
    packed->type = RIMG_BITS1;
    packed->storage = kStoragePacked;
    packed->packedBytes = packedBytes;
    // The record was copied whole from the source, so pointers to things the source holds are
    // cleared; otherwise both records would refer to them.
    packed->palette = nullptr;
    packed->mask = nullptr;
    packed->region = nullptr;
    packed->ownedBlock = nullptr;
    packed->flags = 0;
    packed->pixels = reinterpret_cast<uint8_t*>(packed + 1);
    std::memcpy(packed->pixels, runs->data, std::min<size_t>(used, packedBytes));
    return packed;
}

RasterImage* RasterImageUnpackRuns(const RasterImage* image) {
    if (!image || !image->pixels) return nullptr;
    RasterImage* plain;
    if (image->type == RIMG_INDEXED) {
        // The result gets its own palette copy, so it does not depend on the packed image's
        // palette.
        RasterPalette* palette = RasterPaletteCopy(image->palette);
        plain = palette ? RasterImageCreateIndexed(palette, image->width, image->height, image->bitsPerPixel,
                                                   image->planes, image->xResolution, image->yResolution)
                        : nullptr;
        // Clearing the flag marks the palette copy as belonging to the new image. If no image was
        // made, the copy is freed here instead.
        if (plain)
            plain->flags &= ~kImageForeignPalette;
        else
            RasterPaletteFree(palette);
    } else {
        plain = RasterImageCreate(image->type, image->width, image->height, image->xResolution,
                                  image->yResolution);
    }
    if (!plain) return nullptr;
    if (image->storage != kStoragePacked) {
        // The smaller of the two sizes is copied, so neither block is overrun when they differ.
        std::memcpy(plain->pixels, image->pixels, std::min(plain->pixelBytes, image->pixelBytes));
        return plain;
    }
    // Each row: a 32-bit length counting itself, then runs alternating clear and set.
    const uint8_t* data = image->pixels;
    size_t at = 0;
    for (int y = 0; y < image->height; ++y) {
        uint8_t* bits = plain->pixels + static_cast<size_t>(y) * plain->stride;
        std::memset(bits, 0, static_cast<size_t>(plain->stride));
        if (at + 4 > image->packedBytes) break;
        const int32_t length = LoadRowLength(data + at);
        // A length below 4 could not even cover itself, and 0 would leave `at` standing still. A
        // length beyond the remaining data would read past the block. Decoding stops at such a
        // row.
        if (length < 4 || static_cast<size_t>(length) > image->packedBytes - at) break;
        int64_t x = 0;
        // For a row 10 wide, runs 3, 4, 3 skip pixels 0 to 2, set 3 to 6 and skip 7 to 9. A row
        // that starts with a set pixel has a first run of 0.
        for (int32_t i = 4, k = 0; i + 2 <= length; i += 2, ++k) {
            const int run = LoadRun(data + at + i);
            // Odd runs are the set ones. Those starting past the right edge are ignored and one
            // crossing it is cut there; x is 64-bit, so a long series of runs cannot overflow it.
            if (k % 2 == 1 && x < image->width)
                BitRowSetRun(bits, static_cast<int>(x),
                             static_cast<int>(std::min<int64_t>(run, image->width - x)), 1);
            x += run;
        }
        at += static_cast<size_t>(length);
    }
    return plain;
}
