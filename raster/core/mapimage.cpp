// Mapped image buffers over delete-on-close temporary files, their colour filters, drawing in
// and out of them, and the bitmap header of an image type.
#include "mapimage.h"

#include "raster-private.h"
#include "rasterop.h"
#include "rconvert.h"

#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using raster_detail::HeapRelease;
using raster_detail::HeapZeroed;

// Bits per pixel of a buffer made for a type code (indexed buffers are always 8-bit, code 9 4-bit).
int BufferBits(int type) {
    // An unlisted type gives 0 bits, which MappedImageCreate takes as a refusal. RIMG_INDEXED
    // gives 8 whatever the depth of the image it was taken from, so 1- and 4-bit indexed pixels
    // have to be unpacked on their way into a buffer.
    switch (type) {
    case RIMG_RGB24:
        return 24;
    case RIMG_CMYK32:
        return 32;
    case RIMG_GREY8:
    case RIMG_STD236:
    case RIMG_INDEXED:
        return 8;
    case RIMG_BITS1:
        return 1;
    case RIMG_STD16:
        return 4;
    default:
        return 0;
    }
}

// Works on a half-opened buffer too: whatever OpenBacking did not reach is still null and is
// skipped. The view goes first, then the mapping, then the file, the reverse of the order in which
// they were made. The fields are nulled, so a second call does nothing.
void CloseBacking(MappedImage* b) {
    if (b->view) UnmapViewOfFile(b->view);
    if (b->mapping) CloseHandle(b->mapping);
    if (b->file && b->file != INVALID_HANDLE_VALUE) CloseHandle(b->file); // deletes it
    b->view = nullptr;
    b->mapping = nullptr;
    b->file = nullptr;
}

// A delete-on-close temporary file of `bytes`, mapped whole.
bool OpenBacking(MappedImage* b, uint32_t bytes) {
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // With 0 as its number argument GetTempFileNameA picks a free name and also creates an empty
    // file under it.
    if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "qbt", 0, name)) return false;
    // CREATE_ALWAYS reopens the file that GetTempFileNameA has just made; CREATE_NEW would fail on
    // it. A share mode of 0 keeps others from opening it while the buffer lives.
    b->file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (b->file == INVALID_HANDLE_VALUE) {
        b->file = nullptr;
        // The delete-on-close flag came with the open that failed, so the empty file has to be
        // removed by name.
        DeleteFileA(name);
        return false;
    }
    // The file is stretched to its final length before it is mapped. The mapping below is given a
    // size of 0, meaning the current file size, and Windows refuses to map an empty file that way.
    // Failures from here on leave the handles in the buffer for CloseBacking.
    if (SetFilePointer(b->file, static_cast<LONG>(bytes), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(b->file))
        return false;
    b->mapping = CreateFileMappingA(b->file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!b->mapping) return false;
    b->view = MapViewOfFile(b->mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    return b->view != nullptr;
}

// The intersection of a same-sized pair of rectangles with their images: a cut on one side's left
// or bottom moves the other too. False when nothing is left.
bool ClipPair(const RasterImage* target, int& tx, int& ty, const RasterImage* source, int& sx, int& sy,
              int& width, int& height) {
    // In 64 bits: corners and sizes may come from a damaged file and lie anywhere.
    int64_t t[2] = {tx, ty}, s[2] = {sx, sy}, size[2] = {width, height};
    if (size[0] <= 0 || size[1] <= 0) return false;
    for (int axis = 0; axis < 2; ++axis) {
        // The larger overhang of the two sides is cut from both. With tx = -3, sx = 2 and width =
        // 10 the cut is 3, which gives tx = 0, sx = 5 and width = 7, and each source pixel still
        // lands where it would have without clipping.
        const int64_t cut = std::max(std::max<int64_t>(-t[axis], 0), std::max<int64_t>(-s[axis], 0));
        t[axis] += cut;
        s[axis] += cut;
        size[axis] -= cut;
    }
    // Both starts are now at least 0, so the size is limited by what remains to the right of and
    // above each start. A start past the far edge gives a negative remainder, caught by the test
    // below.
    size[0] = std::min({size[0], int64_t{target->width} - t[0], int64_t{source->width} - s[0]});
    size[1] = std::min({size[1], int64_t{target->height} - t[1], int64_t{source->height} - s[1]});
    if (size[0] <= 0 || size[1] <= 0) return false;
    // Every value now lies within an image.
    tx = static_cast<int>(t[0]);
    ty = static_cast<int>(t[1]);
    sx = static_cast<int>(s[0]);
    sy = static_cast<int>(s[1]);
    width = static_cast<int>(size[0]);
    height = static_cast<int>(size[1]);
    return true;
}

// The deleter frees the context on whichever path the caller leaves. The pointer is null when no
// context could be made, so callers test it before use.
std::unique_ptr<DrawContext, int (*)(DrawContext*)> DiffusionContext() {
    std::unique_ptr<DrawContext, int (*)(DrawContext*)> context(DrawContextCreate(), DrawContextFree);
    if (context) DrawContextSetDither(context.get(), 2);
    return context;
}

// Converting into an indexed image looks colours up in that image's own palette.
bool PrepareIndexedTarget(RasterImage* target) {
    if (target->type != RIMG_INDEXED) return true;
    RasterPalette* p = target->palette;
    // An inverse map of mode 1 that is already attached is used again; otherwise one is attached
    // to the palette now and stays there for later conversions. An indexed target without a
    // palette fails.
    return p && ((p->inverseMode == 1 && p->inverseMap) || RasterPaletteAttachInverseMap(p, 1));
}

// Clips, then converts between image types. A rectangle that is clipped away entirely counts as
// success. `whole`, when given, becomes true just when RasterConvert itself failed and the
// rectangle covered both images completely; MappedImageCopyFrom uses that to decide whether raw
// rows may be tried instead.
bool ConvertClipped(RasterImage* target, int tx, int ty, int width, int height, RasterImage* source, int sx,
                    int sy, bool* whole) {
    if (whole) *whole = false;
    if (!ClipPair(target, tx, ty, source, sx, sy, width, height)) return true; // nothing to draw
    auto context = DiffusionContext();
    if (!context || !PrepareIndexedTarget(target)) return false;
    if (RasterConvert(context.get(), target, tx, ty, source, sx, sy, width, height)) return true;
    if (whole)
        *whole = tx == 0 && ty == 0 && sx == 0 && sy == 0 && width == source->width &&
                 height == source->height && width == target->width && height == target->height;
    return false;
}

} // namespace

MappedImage* MappedImageCreate(int type, RasterPalette* palette, int width, int height, int xResolution,
                               int yResolution) {
    const int bits = BufferBits(type);
    const int64_t stride = RasterStrideFor(width, bits);
    // The stride is held in 64 bits, so the product with the height is too, and large dimensions
    // cannot wrap round to a size that passes the limit.
    if (!bits || width <= 0 || height <= 0 || stride <= 0 || stride * height > int64_t{kRasterMaxBlock})
        return nullptr;
    // An indexed buffer refers to the caller's palette and MappedImageFree does not free that one,
    // so it has to outlive the buffer.
    if (type == RIMG_INDEXED && !palette) return nullptr;
    auto* b = static_cast<MappedImage*>(HeapZeroed(sizeof(MappedImage)));
    if (!b) return nullptr;
    if (OpenBacking(b, static_cast<uint32_t>(stride * height))) {
        b->image =
            type == RIMG_INDEXED
                ? RasterImageCreateIndexedOn(palette, width, height, 8, 1, xResolution, yResolution, b->view)
                : RasterImageCreateOn(type, width, height, xResolution, yResolution, b->view);
    }
    // Reached both when the backing could not be opened and when the record could not be made. The
    // block began zeroed, so MappedImageFree releases exactly what was acquired.
    if (!b->image) {
        MappedImageFree(b);
        return nullptr;
    }
    return b;
}

MappedImage* MappedImageWrap(RasterImage* image) {
    if (!image || !image->pixels) return nullptr;
    if (image->type == RIMG_INDEXED && image->bitsPerPixel != 8) {
        // An 8-bit record over 1- or 4-bit pixels would run past them: unpack into our own.
        MappedImage* b = MappedImageCreate(RIMG_INDEXED, image->palette, image->width, image->height,
                                           image->xResolution, image->yResolution);
        // Depth and stride are those of the source, which lets MappedImageWriteRows spread the
        // packed indices into one byte per pixel. The palette stays the source's own, so the
        // source must outlive this buffer as well.
        if (b && !MappedImageWriteRows(b, image->bitsPerPixel, image->stride, 0, 0, image->width,
                                       image->height, image->pixels)) {
            MappedImageFree(b);
            return nullptr;
        }
        return b;
    }
    auto* b = static_cast<MappedImage*>(HeapZeroed(sizeof(MappedImage)));
    if (!b) return nullptr;
    // File, mapping and view stay null, so freeing the wrapper leaves the pixels alone. They
    // belong to `image`, which must outlive the wrapper, and drawing into the wrapper changes
    // them.
    b->sharedPixels = 1;
    b->image = image->type == RIMG_INDEXED
                   ? RasterImageCreateIndexedOn(image->palette, image->width, image->height, 8, 1,
                                                image->xResolution, image->yResolution, image->pixels)
                   : RasterImageCreateOn(image->type, image->width, image->height, image->xResolution,
                                         image->yResolution, image->pixels);
    if (!b->image) {
        // Nothing but the zeroed block exists yet, so releasing it is enough.
        HeapRelease(b);
        return nullptr;
    }
    return b;
}

// Takes type, palette and resolution from the image but not its pixels. The palette matters for an
// indexed image, where the new buffer refers to the same one.
MappedImage* MappedImageCreateLike(const RasterImage* image, int width, int height) {
    if (!image) return nullptr;
    return MappedImageCreate(image->type, image->palette, width, height, image->xResolution,
                             image->yResolution);
}

MappedImage* MappedImageResize(MappedImage* buffer, int width, int height) {
    if (!buffer) return nullptr;
    RasterImage* source = buffer->image;
    MappedImage* b = MappedImageCreateLike(source, width, height);
    if (!b) return nullptr;
    // The scaling comes from the two differing rectangles: the whole source onto the whole new
    // image. The source record is read directly, so its stored pixels are copied without filters,
    // and the new buffer starts with no filter list.
    if (!RasterOperation(nullptr, b->image, 0, 0, width, height, source, 0, 0, source->width, source->height,
                         ROP_COPY)) {
        MappedImageFree(b);
        return nullptr;
    }
    return b;
}

void MappedImageFree(MappedImage* buffer) {
    if (!buffer) return;
    // The record goes before CloseBacking, while the view that its pixels lie in is still mapped.
    if (buffer->image) RasterImageFree(buffer->image);
    if (buffer->filteredPalette) RasterPaletteFree(buffer->filteredPalette);
    CloseBacking(buffer);
    HeapRelease(buffer->redTable);
    HeapRelease(buffer->greenTable);
    HeapRelease(buffer->blueTable);
    HeapRelease(buffer);
}

// The new record shares pixels and, for an indexed image, the unfiltered palette, so it must not
// be used after the buffer is freed. Whoever reads through it sees the stored colours, not the
// filtered ones.
RasterImage* MappedImageView(const MappedImage* buffer) {
    if (!buffer || !buffer->image) return nullptr;
    const RasterImage* i = buffer->image;
    if (i->type == RIMG_INDEXED)
        return RasterImageCreateIndexedOn(i->palette, i->width, i->height, i->bitsPerPixel, i->planes,
                                          i->xResolution, i->yResolution, i->pixels);
    return RasterImageCreateOn(i->type, i->width, i->height, i->xResolution, i->yResolution, i->pixels);
}

bool MappedImageGetBounds(const MappedImage* buffer, RasterRect* rect) {
    if (!buffer || !rect) return false;
    // The edges are inclusive and the bottom is 0: a 640 x 480 buffer gives right = 639 and top =
    // 479. NamedImageLevelCreate adds 1 to get the sizes back.
    RasterRectSet(rect, 0, buffer->image->height - 1, buffer->image->width - 1, 0);
    return true;
}

int MappedImageGetBitCount(const MappedImage* buffer) {
    return buffer ? buffer->image->bitsPerPixel * buffer->image->planes : 0;
}

int MappedImageGetType(const MappedImage* buffer) {
    return buffer ? buffer->image->type : 0;
}

// Palette and tables are a snapshot of what the list does now, so a list whose contents change has
// to be set again. The buffer keeps the bare pointer, and the list must live as long as it is set
// here.
const ColorFilterList* MappedImageSetColorFilters(MappedImage* buffer, const ColorFilterList* list) {
    if (!buffer) return nullptr;
    const ColorFilterList* previous = buffer->filters;
    buffer->filters = list;
    RasterImage* image = buffer->image;
    // One-bit buffers just remember the list; nothing is prepared for them.
    if (image->type == RIMG_BITS1) return previous;
    if (image->type == RIMG_INDEXED) {
        if (buffer->filteredPalette) RasterPaletteFree(buffer->filteredPalette);
        buffer->filteredPalette = nullptr;
        if (list && image->palette) {
            // The copy starts from the image's own palette, not from the last filtered one, so
            // setting lists in turn does not add their effects together. If the copy fails,
            // filteredPalette stays null and drawing uses the plain palette.
            RasterPalette* p = RasterPaletteCopy(image->palette);
            for (int i = 0; p && i < p->count; ++i) {
                uint8_t* e = p->entries + 3 * i;
                // Palette entries are stored blue, green, red, while the filter call takes red
                // first.
                int red = e[2], green = e[1], blue = e[0];
                ClrFilterListApplyToRgb(list, &red, &green, &blue);
                e[0] = static_cast<uint8_t>(blue);
                e[1] = static_cast<uint8_t>(green);
                e[2] = static_cast<uint8_t>(red);
            }
            buffer->filteredPalette = p;
        }
        return previous;
    }
    if (!list) {
        for (uint8_t** table : {&buffer->redTable, &buffer->greenTable, &buffer->blueTable}) {
            HeapRelease(*table);
            *table = nullptr;
        }
        buffer->tablesValid = 0;
        return previous;
    }
    // A list that mixes channels cannot be expressed as three separate tables.
    // MappedImageApplyFilters then runs the list over the pixels row by row.
    buffer->tablesValid = ClrFilterListIsPerChannel(list) ? 1 : 0;
    if (!buffer->tablesValid) return previous;
    for (uint8_t** table : {&buffer->redTable, &buffer->greenTable, &buffer->blueTable})
        if (!*table) *table = static_cast<uint8_t*>(HeapZeroed(256));
    // Tables that were obtained stay with the buffer, for a later call or for MappedImageFree.
    // With tablesValid at 0, drawing falls back to the row-by-row path.
    if (!buffer->redTable || !buffer->greenTable || !buffer->blueTable) {
        buffer->tablesValid = 0;
        return nullptr;
    }
    for (int i = 0; i < 256; ++i) {
        // One call fills entry i of all three tables. That works because in a per-channel list
        // each result depends on its own channel alone, so the values in the other two do not
        // matter.
        int red = i, green = i, blue = i;
        ClrFilterListApplyToRgb(list, &red, &green, &blue);
        buffer->redTable[i] = static_cast<uint8_t>(red);
        buffer->greenTable[i] = static_cast<uint8_t>(green);
        buffer->blueTable[i] = static_cast<uint8_t>(blue);
    }
    return previous;
}

RasterImage* MappedImageCreateTarget(const MappedImage* buffer, int width, int height) {
    if (!buffer) return nullptr;
    const RasterImage* i = buffer->image;
    if (i->type == RIMG_INDEXED) {
        // For an indexed buffer the filters are already worked into the filtered palette, so the
        // target stays indexed and takes that palette in place of the plain one.
        RasterPalette* p = buffer->filters && buffer->filteredPalette ? buffer->filteredPalette : i->palette;
        return RasterImageCreateIndexed(p, width, height, i->bitsPerPixel, 1, i->xResolution, i->yResolution);
    }
    // With filters set, grey and other non-indexed types get a 24-bit target, because
    // MappedImageApplyFilters rejects them otherwise. One-bit stays one-bit, since it is left
    // unfiltered.
    const int type = buffer->filters && i->type != RIMG_BITS1 ? RIMG_RGB24 : i->type;
    return RasterImageCreate(type, width, height, i->xResolution, i->yResolution);
}

RasterImage* MappedImageCreateRgbTarget(const MappedImage* buffer, int width, int height) {
    if (!buffer) return nullptr;
    const RasterImage* i = buffer->image;
    // Unlike MappedImageCreateTarget, this gives a one-bit buffer with filters a 24-bit target,
    // where the filters can change its black and white.
    const int type = i->type == RIMG_BITS1 && !buffer->filters ? RIMG_BITS1 : RIMG_RGB24;
    return RasterImageCreate(type, width, height, i->xResolution, i->yResolution);
}

RasterImage* MappedImageCreateTargetNoCmyk(const MappedImage* buffer, int width, int height) {
    if (!buffer) return nullptr;
    const RasterImage* i = buffer->image;
    if (i->type == RIMG_CMYK32)
        return RasterImageCreate(RIMG_RGB24, width, height, i->xResolution, i->yResolution);
    return MappedImageCreateTarget(buffer, width, height);
}

bool MappedImageDrawInto(RasterImage* target, int tx, int ty, int width, int height, MappedImage* buffer,
                         int sx, int sy) {
    if (!target || !buffer) return false;
    RasterImage* image = buffer->image;
    RasterPalette* own = image->palette;
    // The palette is swapped in the buffer's own record for the length of the draw, so the pixel
    // routines look up filtered colours without knowing about filters. Nothing else may use this
    // record meanwhile.
    if (image->type == RIMG_INDEXED && buffer->filteredPalette) image->palette = buffer->filteredPalette;
    bool done;
    if (image->type == target->type)
        done = RasterOperation(nullptr, target, tx, ty, width, height, image, sx, sy, width, height,
                               ROP_COPY) != 0;
    else
        done = ConvertClipped(target, tx, ty, width, height, image, sx, sy, nullptr);
    // Put back before the result is looked at, so a failed draw leaves the buffer with its own
    // palette too. Leaving the other one in place would make the next MappedImageSetColorFilters
    // free a palette the image still points to.
    image->palette = own;
    return done && MappedImageApplyFilters(buffer, target, tx, ty, width, height);
}

bool MappedImageCopyFrom(MappedImage* buffer, int tx, int ty, int width, int height, RasterImage* source,
                         int sx, int sy) {
    if (!buffer || !source) return false;
    RasterImage* image = buffer->image;
    // The depths are compared as well because indexed images share one type code at 1, 4 and 8
    // bits. A 4-bit indexed source therefore takes the conversion path into an 8-bit buffer.
    if (image->type == source->type && image->bitsPerPixel == source->bitsPerPixel)
        return RasterOperation(nullptr, image, tx, ty, width, height, source, sx, sy, width, height,
                               ROP_COPY) != 0;
    bool whole = false;
    if (ConvertClipped(image, tx, ty, width, height, source, sx, sy, &whole)) return true;
    // 1- and 4-bit indexed images enter an 8-bit indexed buffer as raw rows.
    return whole && MappedImageWriteRows(buffer, source->bitsPerPixel * source->planes, source->stride, 0, 0,
                                         source->width, source->height, source->pixels);
}

bool MappedImageWriteRows(MappedImage* buffer, int bits, int sourceStride, int x, int y, int width,
                          int height, const uint8_t* rows) {
    if (!buffer || !rows || width < 0 || height < 0) return false;
    RasterImage* image = buffer->image;
    if (image->type == RIMG_INDEXED && bits != image->bitsPerPixel) {
        if (image->bitsPerPixel != 8 || (bits != 1 && bits != 4)) return false;
        // Checked in 64 bits, since this path writes straight into the pixels and x + width could
        // overflow an int.
        if (x < 0 || y < 0 || int64_t{x} + width > image->width || int64_t{y} + height > image->height)
            return false;
        for (int r = 0; r < height; ++r) {
            const uint8_t* in = rows + static_cast<int64_t>(r) * sourceStride;
            uint8_t* out = image->pixels + static_cast<int64_t>(y + r) * image->stride + x;
            for (int i = 0; i < width; ++i) {
                const int p = x + i;
                // The leftmost pixel sits in the highest bits. At 4 bits the byte 0x5A gives index
                // 5 for an even p and 10 for an odd one; at 1 bit 0xA0 gives 1, 0, 1 for p = 0, 1,
                // 2.
                out[i] = bits == 4 ? static_cast<uint8_t>((p & 1) ? in[p >> 1] & 0x0F : in[p >> 1] >> 4)
                                   : static_cast<uint8_t>((in[p >> 3] >> (7 - (p & 7))) & 1);
            }
        }
        return true;
    }
    return RasterImageWriteRows(image, x, y, width, height, sourceStride, rows, 1) != 0;
}

bool MappedImageApplyFilters(const MappedImage* buffer, RasterImage* image, int x, int y, int width,
                             int height) {
    if (!buffer || !image) return false;
    if (!buffer->filters || image->type == RIMG_BITS1 || image->type == RIMG_INDEXED) return true;
    // Filters work on 24-bit pixels, so a grey or CMYK image is refused while a list is set. The
    // MappedImageCreateTarget family picks types that avoid this.
    if (image->type != RIMG_RGB24) return false;
    // Clipped in 64 bits before narrowing: an edge past the 32-bit range must not wrap into the image.
    if (width <= 0 || height <= 0) return true;
    const int64_t left = std::max(x, 0), bottom = std::max(y, 0);
    // With x = -5, width = 20 and an image 10 wide, left is 0 and right is min(15, 10) = 10, so
    // the whole row is filtered.
    const int64_t right = std::min<int64_t>(int64_t{x} + width, image->width);
    const int64_t top = std::min<int64_t>(int64_t{y} + height, image->height);
    if (right <= left || top <= bottom) return true;
    for (int64_t row = bottom; row < top; ++row) {
        uint8_t* p = image->pixels + row * image->stride + 3 * left;
        if (buffer->tablesValid) {
            for (int64_t i = 0; i < right - left; ++i, p += 3) {
                // Pixels lie as blue, green, red, and each byte goes through the table of its own
                // channel.
                p[0] = buffer->blueTable[p[0]];
                p[1] = buffer->greenTable[p[1]];
                p[2] = buffer->redTable[p[2]];
            }
        } else if (!ClrFilterListApplyToRow(buffer->filters, p, static_cast<int>(right - left))) {
            return false;
        }
    }
    return true;
}

BITMAPINFO* RasterBitmapInfoForType(int type, int width, int height, const RasterImage* image) {
    int bits, entries;
    switch (type) {
    case RIMG_RGB24:
        bits = 24;
        entries = 0;
        break;
    case RIMG_GREY8:
    case RIMG_STD236:
    case RIMG_INDEXED:
        bits = 8;
        entries = 256;
        break;
    case RIMG_BITS1:
        bits = 1;
        entries = 2;
        break;
    default:
        return nullptr;
    }
    // The colour table follows the header in the same block, four bytes an entry: 40 + 4 * 256 =
    // 1064 bytes for an 8-bit type, the bare header for 24-bit.
    auto* info =
        static_cast<BITMAPINFO*>(HeapZeroed(sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(entries)));
    if (!info) return nullptr;
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    // Without an image the size is worked out from rows padded to 32 bits: 5 pixels at 24 bits are
    // 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes a row. A negative height counts as 0 here.
    h.biSizeImage = image ? image->pixelBytes
                          : static_cast<DWORD>((int64_t{width} * bits + 31) / 32 * 4 * std::max(height, 0));
    h.biClrUsed = static_cast<DWORD>(entries);
    h.biClrImportant = static_cast<DWORD>(entries);
    RGBQUAD* table = info->bmiColors;
    const RasterPalette* p = image ? image->palette : nullptr;
    if (type == RIMG_BITS1) {
        // A set bit is white in one-bit images: without the two entries every pixel is black.
        table[1] = RGBQUAD{255, 255, 255, 0};
    } else if (type == RIMG_GREY8 && !p) {
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    } else if (type != RIMG_RGB24 && p) {
        // Palette entries and RGBQUAD both run blue, green, red, so the bytes go over in order.
        // Entries past the palette's count keep the zeros of the block, which is black.
        for (int i = 0; i < std::min<int>(p->count, entries); ++i)
            table[i] = RGBQUAD{p->entries[3 * i], p->entries[3 * i + 1], p->entries[3 * i + 2], 0};
    }
    return info;
}

namespace raster_detail {

// The zero fill is relied on: fields not yet set read as null, which lets the free functions take
// a partly built record.
void* HeapZeroed(size_t bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

// Accepts null, so cleanup code can pass pointers that were never set. The block must come from
// the process heap, as those of HeapZeroed do.
void HeapRelease(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

} // namespace raster_detail
