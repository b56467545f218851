// Wrapping packed device-independent bitmaps (header, colour table, bits) as raster images
// without copying their pixels. The header and colour table are read field by field; when the
// DIB is a global block its size bounds every read.
#include "raster.h"
#include "raster-private.h"

#include "support/bytes.h"
#include "win32/kernel.h"

#include <cstdint>

namespace {

constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCompressionNone = 0;
// A DIB outside a global block: its size is not known and reads are bounded by its fields only.
constexpr size_t kUnknownSize = kRasterMaxBlock;

struct DibLayout {
    uint32_t headerBytes;
    int64_t width;
    int64_t height;
    int planes;
    int bits;
    int64_t xPerMetre;
    int64_t yPerMetre;
    int tableEntries; // colours in the table that precedes the bits
    int entryBytes;   // 3 after a core header, else 4
    size_t blockBytes;
};

// Bytes from the DIB's address to the end of its global block.
size_t BytesAvailable(const void* dib) {
    HGLOBAL handle = GlobalHandle(dib);
    if (!handle) return kUnknownSize;
    const auto* start = static_cast<const uint8_t*>(GlobalLock(handle));
    GlobalUnlock(handle);
    const size_t size = GlobalSize(handle);
    const size_t before = static_cast<size_t>(static_cast<const uint8_t*>(dib) - start);
    return before <= size ? size - before : 0;
}

bool ReadLayout(const void* dib, DibLayout* out) {
    out->blockBytes = BytesAvailable(dib);
    support::ByteReader r(dib, out->blockBytes);
    out->headerBytes = r.U32();
    uint32_t used = 0;
    if (out->headerBytes == kCoreHeaderBytes) {
        out->width = r.U16();
        out->height = r.U16();
        out->planes = r.U16();
        out->bits = r.U16();
        out->xPerMetre = out->yPerMetre = 0;
        out->entryBytes = 3;
    } else {
        if (out->headerBytes < kInfoHeaderBytes) return false;
        out->width = r.I32();
        out->height = r.I32();
        out->planes = r.U16();
        out->bits = r.U16();
        const uint32_t compression = r.U32();
        r.U32(); // image size
        out->xPerMetre = r.I32();
        out->yPerMetre = r.I32();
        used = r.U32();
        // Compressed bits are no rows to address in place; top-down rows run the wrong way.
        if (compression != kCompressionNone || out->height < 0) return false;
        out->entryBytes = 4;
    }
    if (!r.ok() || out->width < 0 || out->planes < 1 || out->bits < 1) return false;
    const int depth = out->planes * out->bits;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    if (depth == 24 || depth == 32) {
        // Deep bitmaps have a colour table only when the header counts one.
        if (used > 256) return false;
        out->tableEntries = static_cast<int>(used);
    } else {
        const uint64_t count = used ? used : uint64_t{1} << depth;
        if (count > 256) return false;
        out->tableEntries = static_cast<int>(count);
    }
    const uint64_t tableEnd = out->headerBytes + static_cast<uint64_t>(out->tableEntries) * out->entryBytes;
    return tableEnd <= out->blockBytes;
}

const uint8_t* Entry(const void* dib, const DibLayout& layout, int i) {
    return static_cast<const uint8_t*>(dib) + layout.headerBytes + static_cast<size_t>(i) * layout.entryBytes;
}

bool EntryIs(const uint8_t* e, int level) {
    return e[0] == level && e[1] == level && e[2] == level;
}

int32_t Resolution(int64_t perMetre) {
    const int64_t r = perMetre * 1000;
    return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}

RasterImage* Wrap(void* dib, bool own) {
    DibLayout layout;
    if (!dib || !ReadLayout(dib, &layout)) return nullptr;
    int type = 0, inverted = 0;
    RasterPalette* palette = nullptr;
    if (!RasterImageTypeOfDib(dib, &type, &palette, &inverted)) return nullptr;
    const int64_t stride = RasterStrideFor(layout.width, layout.bits);
    const int64_t pixelBytes = raster_detail::BlockSize(layout.height, stride, layout.planes);
    const uint64_t pixelOffset =
        layout.headerBytes + static_cast<uint64_t>(layout.tableEntries) * layout.entryBytes;
    if (stride < 0 || pixelBytes < 0 || layout.width > INT32_MAX || layout.height > INT32_MAX ||
        pixelOffset + static_cast<uint64_t>(pixelBytes) > layout.blockBytes) {
        RasterPaletteFree(palette);
        return nullptr;
    }
    auto* image = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage)));
    if (!image) {
        RasterPaletteFree(palette);
        return nullptr;
    }
    image->type = type;
    image->storage = kStoragePlain;
    image->width = static_cast<int32_t>(layout.width);
    image->height = static_cast<int32_t>(layout.height);
    image->planes = layout.planes;
    image->bitsPerPixel = layout.bits;
    image->stride = static_cast<int32_t>(stride);
    image->pixelBytes = static_cast<uint32_t>(pixelBytes);
    image->packedBytes = 0;
    image->xResolution = Resolution(layout.xPerMetre);
    image->yResolution = Resolution(layout.yPerMetre);
    image->palette = palette;
    image->pixels = static_cast<uint8_t*>(dib) + pixelOffset;
    image->ownedBlock = own ? dib : nullptr;
    image->mask = nullptr;
    image->region = nullptr;
    image->flags = 0;
    return image;
}

} // namespace

bool RasterImageTypeOfDib(const void* header, int* type, RasterPalette** palette, int* inverted) {
    DibLayout layout;
    *palette = nullptr;
    *inverted = 0;
    if (!header || !ReadLayout(header, &layout)) return false;
    const int depth = layout.planes * layout.bits;
    if (depth == 24 || depth == 32) {
        *type = depth == 24 ? RIMG_RGB24 : RIMG_CMYK32;
        return true;
    }
    const int count = layout.tableEntries;
    // Only a 1-bit table of black and white is a plain 1-bit image.
    if (depth == 1 && count >= 2) {
        const uint8_t* first = Entry(header, layout, 0);
        const uint8_t* second = Entry(header, layout, 1);
        if ((EntryIs(first, 0) && EntryIs(second, 255)) || (EntryIs(first, 255) && EntryIs(second, 0))) {
            *type = RIMG_BITS1;
            *inverted = EntryIs(first, 255) ? 1 : 0;
            return true;
        }
    }
    RasterPalette* created = RasterPaletteCreate(kPaletteCustomColors, count);
    if (!created) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = Entry(header, layout, i);
        RasterPaletteSetEntry(created, i, e[2], e[1], e[0]);
    }
    RasterPaletteClassify(created);
    // Only a full 8-bit grey ramp is a grey image; other depths keep their palette.
    if (depth == 8 && count == 256 && created->kind == kPaletteGreyRamp) {
        RasterPaletteFree(created);
        *type = RIMG_GREY8;
        return true;
    }
    *type = RIMG_INDEXED;
    *palette = created;
    return true;
}

RasterImage* RasterImageWrapDib(void* dib) {
    return Wrap(dib, true);
}

RasterImage* RasterImageWrapDibShared(void* dib) {
    return Wrap(dib, false);
}
