/*
 * Converts bitmaps between memory and the bytes of 'BM', 'RI' and 'PM' files, and reads and writes
 * them inside tagged chunk streams. The encoders build a complete file in a vector and the
 * decoders check a file before handing out a DIB or raster image. The stream functions wrap those
 * bytes in image lists, an info chunk followed by a data chunk and sometimes a mask pair. A flag,
 * keepKinds, decides whether a bitmap keeps its format or goes through ConvertFile, the one place
 * where file formats are converted. In the reader, SetByteOrder sets that flag, so it has to come
 * before the reads that depend on it.
 */
#include "kvximage.h"

#include "kvx16records.h"
#include "rasterop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>

namespace {

// Only this header length is accepted for DIBs, so the colour table can be taken to start 40 bytes
// into the DIB and 54 bytes into the file.
constexpr size_t kInfoHeaderSize = 40;

// Bytes of the colour table after a DIB's information header.
int64_t ColourTableBytes(support::ByteReader info) {
    // The skips land on the bit count at byte 14, the compression at byte 16 and the used-colour
    // count at byte 32. The result is -1 when the header is cut short.
    info.Skip(14);
    uint16_t bits = info.U16();
    uint32_t compression = info.U32();
    info.Skip(12);
    uint32_t used = info.U32();
    if (!info.ok()) return -1;
    // A used count of zero means the full table for depths up to 8 bits: 4 bits give 16 entries,
    // hence 64 bytes. Deeper images have no table unless they state a count.
    int64_t entries = used ? used : bits <= 8 ? (int64_t{1} << bits) : 0;
    // Compression 3 at 16 or 32 bits puts three 4-byte channel masks after the 40-byte header, and
    // they count as part of the table because the pixels start behind them.
    return entries * 4 + (compression == 3 && (bits == 16 || bits == 32) ? 12 : 0);
}

} // namespace

// Tells which kind a bitmap will have once written. Without keepKinds, 'BM' and 'RI' both turn
// into 'PM' and any other kind gives 0, which KvxWriteStoredBitmapList takes as a refusal.
int KvxOutputBitmapKind(bool keepKinds, int kind) {
    if (keepKinds) return kind;
    return kind == kBitmapFileBm || kind == kBitmapFileRi ? kBitmapFilePm : 0;
}

// Puts a 14-byte file header in front of a DIB that has a 40-byte information header. The output
// vector is touched only on success.
int KvxEncodeDibFile(const uint8_t* dib, size_t size, std::vector<uint8_t>* file) {
    support::ByteReader info(dib, size);
    if (size < kInfoHeaderSize || info.U32() != kInfoHeaderSize) return kUdxWriteError;
    int64_t c = ColourTableBytes(support::ByteReader(dib, size));
    // The size was found to be at least 40 above, so the subtraction cannot wrap. The upper limit
    // keeps size + 14 within a signed 32-bit length.
    if (c < 0 || static_cast<uint64_t>(c) > size - kInfoHeaderSize || size > INT32_MAX - 14)
        return kUdxWriteError;
    support::ByteWriter w;
    w.U16(kBitmapSignatureBm);
    w.U32(static_cast<uint32_t>(size + 14));
    w.U16(0);
    w.U16(0);
    // The pixels start after 14 + 40 header bytes and the table. A 4-bit DIB with 16 colours gives
    // 54 + 64 = 118.
    w.U32(static_cast<uint32_t>(54 + c));
    w.Bytes(dib, size);
    *file = w.Take();
    return kUdxOk;
}

// The inverse of KvxEncodeDibFile: drops the 14-byte file header and keeps everything behind it.
// The sizes and pixel offset stored in that header are skipped without being compared with the
// real size.
int KvxDecodeDibFile(const uint8_t* file, size_t size, std::vector<uint8_t>* dib) {
    support::ByteReader r(file, size);
    // The order matters: file + 14 and size - 14 are formed only after the earlier tests have
    // shown that at least 54 bytes are present.
    if (r.U16() != kBitmapSignatureBm || !r.Skip(12) || r.remaining() < kInfoHeaderSize ||
        support::ByteReader(file + 14, size - 14).U32() != kInfoHeaderSize)
        return UdxRaise(kUdxReadError);
    dib->assign(file + 14, file + size);
    return kUdxOk;
}

// ---- 'RI' files

namespace {

// The storage field selects which of the two byte counts describes the pixel block. Writer and
// reader both use this choice, so they agree on where the block ends.
uint32_t PixelDataBytes(const RasterImage* image) {
    return image->storage == kStoragePlain ? image->pixelBytes : image->packedBytes;
}

void WriteBlockHead(support::ByteWriter* w, int32_t width, int32_t height, int32_t third, uint32_t bytes) {
    w->I32(width);
    w->I32(height);
    w->I32(third);
    w->U32(bytes);
    w->U32(kKvxImageBlockHead);
}

} // namespace

// Lays out a file header, the image record, palette, pixels, mask and region in that order. All
// offsets are worked out before anything is written, so the writes below must keep the same order
// and sizes as the sums here.
int KvxEncodeRasterImage(const RasterImage* image, std::vector<uint8_t>* file) {
    if (!image || !image->pixels) return kUdxWriteError;
    const uint64_t d = PixelDataBytes(image);
    const uint64_t p = RasterPaletteStoredSize(image->palette);
    const uint64_t m = image->mask ? kKvxImageBlockHead + uint64_t{image->mask->dataBytes} : 0;
    const uint64_t r = image->region ? kKvxImageBlockHead + uint64_t{image->region->dataBytes} : 0;
    // The parts are added in 64 bits, so several large 32-bit counts cannot wrap round and slip
    // under the limit that follows.
    const uint64_t total = 14 + kKvxImageRecordSize + d + p + m + r;
    if (total > INT32_MAX) return kUdxWriteError;
    // The pixel offset counts from the start of the record, not of the file. The file header's own
    // pixel offset therefore adds 14 to it.
    const uint32_t pixels = static_cast<uint32_t>(kKvxImageRecordSize + p);
    support::ByteWriter w;
    w.U16(kBitmapSignatureRi);
    w.U32(static_cast<uint32_t>(total));
    w.U16(0);
    w.U16(0);
    w.U32(14 + pixels);
    // The sixteen 4-byte fields from here to the region offset take 64 bytes. The offsets hold
    // only while kKvxImageRecordSize equals that, and the decoder reads the fields in the same
    // order.
    for (int32_t v : {image->type, image->storage, image->width, image->height, image->planes,
                      image->bitsPerPixel, image->stride})
        w.I32(v);
    w.U32(image->pixelBytes);
    w.U32(image->packedBytes);
    w.I32(image->xResolution);
    w.I32(image->yResolution);
    w.U32(image->palette ? kKvxImageRecordSize : 0);
    w.U32(pixels);
    // This is the field the decoder calls owned, and it refuses a file where the value is not
    // zero.
    w.U32(0);
    w.U32(image->mask ? static_cast<uint32_t>(pixels + d) : 0);
    // Without a mask m is 0, so the region then follows the pixels directly. An offset of 0 stands
    // for an absent part, here as for the palette and mask.
    w.U32(image->region ? static_cast<uint32_t>(pixels + d + m) : 0);
    if (const RasterPalette* palette = image->palette) {
        w.I16(palette->kind);
        w.I16(palette->count);
        // The palette takes 4 bytes of head plus 3 per entry, with at least one entry's room: 16
        // colours take 52 bytes and an empty palette 7. RasterPaletteStoredSize has to give the
        // same figure, or the pixel offset is off.
        if (palette->count > 0)
            w.Bytes(palette->entries, static_cast<size_t>(palette->count) * 3);
        else
            w.Fill(0, 3); // a palette without entries keeps room for one
    }
    w.Bytes(image->pixels, d);
    if (const AlphaMask* mask = image->mask) {
        WriteBlockHead(&w, mask->width, mask->height, mask->stride, mask->dataBytes);
        w.Bytes(mask->data, mask->dataBytes);
    }
    if (const ClipRegion* region = image->region) {
        WriteBlockHead(&w, region->width, region->height, region->reserved, region->dataBytes);
        w.Bytes(region->data, region->dataBytes);
    }
    if (!w.ok()) return kUdxWriteError;
    *file = w.Take();
    return kUdxOk;
}

namespace {

// The head shared by masks and regions. The third field holds the stride of a mask and the
// reserved value of a region. The data pointer refers to the file's bytes, so it lasts no longer
// than they do.
struct BlockHead {
    int32_t width, height, third;
    uint32_t bytes;
    const uint8_t* data;
};

// A mask or region at an offset from the record: its head and its data inside the file.
bool ReadBlock(support::ByteReader& file, size_t record, uint32_t offset, BlockHead* block) {
    // Offsets count from the record, so one smaller than the record would make the block overlap
    // its fields.
    if (offset < kKvxImageRecordSize) return file.Fail("block offset inside the record");
    support::ByteReader r = file.At(record + offset, kKvxImageBlockHead, "block past the file");
    block->width = r.I32();
    block->height = r.I32();
    block->third = r.I32();
    block->bytes = r.U32();
    if (!r.ok()) return false;
    // The stored length is checked against the file before the data pointer is set, so a true
    // result means that block->bytes bytes can be read from block->data.
    support::ByteReader data =
        file.At(record + offset + kKvxImageBlockHead, block->bytes, "block data past the file");
    block->data = data.ok() ? data.data() : nullptr;
    return data.ok();
}

// Frees what was read of a refused image; the refusal is raised where the caller's check stands.
int RefusePartial(RasterImage* image, std::source_location where = std::source_location::current()) {
    if (image) RasterImageFree(image);
    return UdxRaise(kUdxReadError, where);
}

} // namespace

// Rebuilds an image from the layout of KvxEncodeRasterImage. The record is checked first, then the
// pixels, palette, mask and region are copied one by one into an image that owns them. The caller
// receives the image only when all parts are good; on failure *out is left alone.
int KvxDecodeRasterImage(const uint8_t* data, size_t size, RasterImage** out) {
    support::ByteReader file(data, size);
    if (file.U16() != kBitmapSignatureRi || !file.Skip(12)) return UdxRaise(kUdxReadError);
    const size_t record = 14;
    support::ByteReader r = file.At(record, kKvxImageRecordSize, "record past the file");
    // Zero-filled so that the palette, mask and region pointers are null until each part has been
    // read. RefusePartial can then free an image at any stage.
    RasterImage head{};
    head.type = r.I32();
    head.storage = r.I32();
    head.width = r.I32();
    head.height = r.I32();
    head.planes = r.I32();
    head.bitsPerPixel = r.I32();
    head.stride = r.I32();
    head.pixelBytes = r.U32();
    head.packedBytes = r.U32();
    head.xResolution = r.I32();
    head.yResolution = r.I32();
    const uint32_t paletteAt = r.U32(), pixelsAt = r.U32(), owned = r.U32(), maskAt = r.U32(),
                   regionAt = r.U32();
    if (!r.ok()) return UdxRaise(kUdxReadError, r.error());
    if (owned != 0) return UdxRaise(kUdxReadError);
    // The record's own sizes must agree with each other before any of them is trusted.
    int64_t stride = RasterStrideFor(head.width, head.bitsPerPixel);
    // The width, height and stride are known to be positive before the 64-bit product is compared
    // with the stored byte count. For a stride of 32, 10 rows and 3 planes the record must say
    // 960.
    if (head.width <= 0 || head.height <= 0 || head.planes < 1 || head.planes > 4 || stride <= 0 ||
        head.stride != stride || uint64_t{head.pixelBytes} != uint64_t(stride) * head.height * head.planes)
        return UdxRaise(kUdxReadError);
    if (head.storage != kStoragePlain && head.storage != kStoragePacked) return UdxRaise(kUdxReadError);
    const uint32_t d = PixelDataBytes(&head);
    if (pixelsAt < kKvxImageRecordSize) return UdxRaise(kUdxReadError);
    support::ByteReader pixels = file.At(record + pixelsAt, d, "pixel data past the file");
    if (!pixels.ok()) return UdxRaise(kUdxReadError, pixels.error());

    auto* image = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage)));
    if (!image) return UdxRaise(kUdxReadError);
    *image = head;
    // A packed image may state zero bytes. Asking for at least one keeps a null result meaning
    // that the allocation failed.
    image->ownedBlock = RasterAlloc(d ? d : 1);
    if (!image->ownedBlock) {
        RasterFree(image);
        return UdxRaise(kUdxReadError);
    }
    std::memcpy(image->ownedBlock, pixels.data(), d);
    image->pixels = static_cast<uint8_t*>(image->ownedBlock);

    bool ok = true;
    if (paletteAt) {
        support::ByteReader pr = file.At(record + paletteAt, 4, "palette past the file");
        int16_t kind = pr.I16(), count = pr.I16();
        // An empty palette still has room for one entry in the file, as the encoder writes it, so
        // three bytes must be there even for a count of 0. A negative count is read the same way
        // here and refused below.
        const int stored = count > 0 ? count : 1;
        support::ByteReader entries = file.At(record + paletteAt + 4, static_cast<size_t>(stored) * 3);
        // The palette may stand only directly behind the record, where the encoder puts it.
        ok = paletteAt == kKvxImageRecordSize && pr.ok() && entries.ok() && kind >= 1 && kind <= 6 &&
             count >= 0 && count <= 256;
        if (ok) {
            image->palette = RasterPaletteCreate(kind, count);
            // The copy is sized by the stored count, so the new palette must have exactly that
            // many entries. One that differs is already attached to the image and is freed along
            // with it.
            ok = image->palette && image->palette->count == count;
            if (ok && count > 0)
                std::memcpy(image->palette->entries, entries.data(), static_cast<size_t>(count) * 3);
        }
    }
    if (!ok) return RefusePartial(image);
    BlockHead block{};
    if (maskAt) {
        ok = ReadBlock(file, record, maskAt, &block) && block.width == head.width &&
             block.height == head.height;
        AlphaMask* mask = ok ? AlphaMaskCreate(block.width, block.height) : nullptr;
        // The new mask's own stride and length must match the stored ones; only then does the copy
        // of block.bytes fill its buffer exactly.
        ok = mask && mask->stride == block.third && mask->dataBytes == block.bytes;
        if (ok)
            std::memcpy(mask->data, block.data, block.bytes);
        else if (mask)
            AlphaMaskFree(mask);
        // The mask is attached only once it is filled. Until then it is freed here, and afterwards
        // by RasterImageFree, so it has one owner at a time.
        if (ok) image->mask = mask;
    }
    if (!ok) return RefusePartial(image);
    if (regionAt) {
        ok = ReadBlock(file, record, regionAt, &block) && block.width == head.width &&
             block.height == head.height;
        ClipRegion* region = ok ? ClipRegionCreate(block.width, block.height) : nullptr;
        // A region's row data has the length the file states, not one that follows from width and
        // height, so it gets a buffer of its own that replaces the one made by ClipRegionCreate.
        uint8_t* rows = region ? static_cast<uint8_t*>(RasterAlloc(block.bytes ? block.bytes : 1)) : nullptr;
        ok = region && rows;
        if (ok) {
            std::memcpy(rows, block.data, block.bytes);
            // The region's first buffer is freed before its pointer is overwritten. From here the
            // region owns rows, so a failed index frees the region alone, whereas the branch
            // below, reached before this handover, frees both.
            RasterFree(region->data);
            region->data = rows;
            region->dataBytes = block.bytes;
            region->reserved = block.third;
            // Rows that run past their block are damage.
            ok = ClipRegionIndexRows(region);
            if (ok)
                image->region = region;
            else
                ClipRegionFree(region);
        } else {
            if (rows) RasterFree(rows);
            if (region) ClipRegionFree(region);
        }
    }
    if (!ok) return RefusePartial(image);
    *out = image;
    return kUdxOk;
}

// ---- 'BM' files as named images

namespace {

struct NamedImageFree {
    void operator()(NamedImage* image) const { NamedImageRelease(image); }
};
struct PaletteFree {
    void operator()(RasterPalette* palette) const { RasterPaletteFree(palette); }
};
struct RecordFree {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
struct ContextFree {
    void operator()(DrawContext* context) const { DrawContextFree(context); }
};

bool IsBlackOrWhite(const uint8_t* bgr) {
    return (bgr[0] == 0 && bgr[1] == 0 && bgr[2] == 0) || (bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255);
}

// Pixels per metre as the image records keep them, times 1000.
int Resolution(int32_t perMetre) {
    // The product is formed in 64 bits and then limited. 2835 gives 2835000, while anything from
    // 2147484 upwards ends at INT32_MAX.
    return static_cast<int>(std::clamp<int64_t>(int64_t{perMetre} * 1000, INT32_MIN, INT32_MAX));
}

} // namespace

// Loads an uncompressed 'BM' file into a named image: header, colour table, a size check on the
// rows, creation, then the pixels. The owning pointers free whatever exists on an early return,
// and *out stays null unless the whole load succeeds.
int KvxLoadBmpImage(const uint8_t* file, size_t size, NamedImage** out) {
    *out = nullptr;
    support::ByteReader r(file, size);
    if (r.U16() != kBitmapSignatureBm || !r.Skip(12)) return UdxRaise(kUdxReadError);
    r.U32(); // header size: the colours follow the 40 bytes read
    const int32_t width = r.I32(), height = r.I32();
    r.U16();
    const int bits = r.U16();
    const uint32_t compression = r.U32();
    r.U32();
    const int32_t xPerMetre = r.I32(), yPerMetre = r.I32();
    const uint32_t used = r.U32();
    r.U32();
    if (!r.ok()) return UdxRaise(kUdxReadError, r.error());
    // A negative height, which marks a DIB stored top row first, is refused here together with
    // compressed data.
    if (compression != 0 || width <= 0 || height <= 0) return UdxRaise(kUdxReadError);

    int type = RIMG_INDEXED;
    // The used count wins over the depth when it is set. The bound of 31 keeps the shift defined,
    // and a result above 256 is refused below for indexed images.
    int64_t entries = used ? int64_t{used} : (bits < 31 ? int64_t{1} << bits : 0);
    if (bits == 1) {
        type = RIMG_BITS1;
        // A 1-bit file is read with two colours whatever its used count says.
        entries = 2;
    } else if (bits == 24 || bits == 32) {
        type = bits == 24 ? RIMG_RGB24 : RIMG_CMYK32;
        entries = 0;
    }
    if (type == RIMG_INDEXED && (entries <= 0 || entries > 256)) return UdxRaise(kUdxReadError);
    std::unique_ptr<RasterPalette, PaletteFree> palette;
    if (entries) {
        const uint8_t* table = r.Take(static_cast<size_t>(entries) * 4, "colour table past the file");
        palette.reset(table ? RasterPaletteCreate(kPaletteCustomColors, static_cast<int>(entries)) : nullptr);
        if (!palette) return UdxRaise(kUdxReadError);
        for (int64_t i = 0; i < entries; ++i) {
            // The table holds 4 bytes per colour and the palette 3, so the fourth byte is dropped:
            // entry 2 moves from byte 8 to byte 6.
            std::memcpy(palette->entries + 3 * i, table + 4 * i, 3);
            // One colour other than pure black or white turns a 1-bit file into an indexed image.
            // Its rows are then unpacked like those of a 4-bit file.
            if (type == RIMG_BITS1 && !IsBlackOrWhite(table + 4 * i)) type = RIMG_INDEXED;
        }
    }
    // The rows are in the file before any image is made of a damaged header's size.
    const bool unpack = type == RIMG_INDEXED && bits < 8;
    const int levelBits = type == RIMG_BITS1 ? 1 : type == RIMG_RGB24 ? 24 : type == RIMG_CMYK32 ? 32 : 8;
    const int64_t stride =
        unpack ? 4 * ((int64_t{bits} * width + 31) / 32) : RasterStrideFor(width, levelBits);
    if (stride <= 0 || uint64_t(stride) * uint64_t(height) > r.remaining()) return UdxRaise(kUdxReadError);

    std::unique_ptr<NamedImage, NamedImageFree> image(
        NamedImageCreate(type, palette.get(), width, height, Resolution(xPerMetre), Resolution(yPerMetre)));
    MappedImage* level = image ? NamedImageGetFull(image.get()) : nullptr;
    // Declared after the image it looks into, so it is destroyed first on every return.
    std::unique_ptr<RasterImage, RecordFree> view(level ? MappedImageView(level) : nullptr);
    if (!view) return UdxRaise(kUdxReadError);
    if (unpack) {
        const uint8_t* rows = r.Take(static_cast<size_t>(stride * height));
        // The image level has a different depth from the file here, so the rows go through a
        // converting write instead of the straight copy used below.
        if (!rows || !MappedImageWriteRows(level, bits, static_cast<int>(stride), 0, 0, width, height, rows))
            return UdxRaise(kUdxReadError);
    } else if (!r.Bytes(view->pixels, view->pixelBytes)) {
        return UdxRaise(kUdxReadError);
    }
    // A 1-bit image's set bit is white: a table starting with white has them the other way round.
    if (type == RIMG_BITS1 &&
        !(palette->entries[0] == 0 && palette->entries[1] == 0 && palette->entries[2] == 0)) {
        std::unique_ptr<DrawContext, ContextFree> context(DrawContextCreate());
        if (!context ||
            !RasterOperation(context.get(), view.get(), 0, 0, width, height, nullptr, 0, 0, 0, 0, ROP_INVERT))
            return UdxRaise(kUdxReadError);
    }
    *out = image.release();
    return kUdxOk;
}

// ---- "imag" lists

int KvxWriteImageList(KvxOutputStream* out, const KvxStoredImage& image, int32_t* position, bool coords16) {
    // 16-bit files hold no tagged sequences, and no masks.
    const bool tagged = image.info.storage != 0 && !coords16;
    const bool withMask = image.hasMask && !coords16;
    // Refused before the list is created, so this error leaves the stream as it was. The mask is
    // stored as a tagged item, and the reader looks for one only when the info's storage is not 0.
    if (withMask && !tagged) return kUdxWriteError;
    int32_t at = out->Tell();
    KvxLayoutWriter w(out->bigEndian());
    // Writes whatever the layout writer holds as one complete chunk. The writer is shared between
    // the chunks, so it must be cleared before the next one is filled.
    auto chunk = [&](int number) {
        if (!w.ok() || out->CreateChunk(number) || out->Write(w.bytes().data(), w.size()) || out->Ascend())
            return kUdxWriteError;
        return kUdxOk;
    };
    if (out->CreateList(kKvxChunkImage)) return kUdxWriteError;
    (coords16 ? Kvx16WriteImageInfo : KvxWriteImageInfo)(&w, image.info);
    if (chunk(kKvxChunkImageInfo)) return kUdxWriteError;
    w.Clear();
    if (tagged) {
        w.BeginItem(2, true);
        w.Bytes(image.data.data(), image.data.size());
        w.EndItem();
        w.EndSequence();
    } else {
        w.Bytes(image.data.data(), image.data.size());
    }
    if (chunk(kKvxChunkImageData)) return kUdxWriteError;
    if (withMask) {
        w.Clear();
        KvxWriteImageInfo(&w, image.maskInfo);
        if (chunk(kKvxChunkImageInfo)) return kUdxWriteError;
        w.Clear();
        // Leaves room for 3 more bytes within a 16-bit item size: 65532 bytes of mask is the most
        // that fits.
        if (image.mask.size() > 0xFFFF - 3) return kUdxWriteError;
        w.BeginItem(3);
        w.Bytes(image.mask.data(), image.mask.size());
        w.EndItem();
        w.EndSequence();
        if (chunk(kKvxChunkImageMask)) return kUdxWriteError;
    }
    if (out->Ascend()) return kUdxWriteError;
    if (position) *position = at;
    return kUdxOk;
}

namespace {

// The bytes of one chunk entered at the stream's position.
template <typename Body> int InChunk(KvxInputStream* in, int number, Body body) {
    // The chunk is left even when the body fails, so the stream's nesting stays balanced. A
    // failure to leave replaces the body's result.
    if (in->EnterChunk(number, -1)) return UdxRaise(kUdxReadError);
    support::ByteReader bytes = in->View(static_cast<size_t>(in->ChunkSize()));
    int rc = body(bytes);
    if (in->LeaveChunk(number)) rc = UdxRaise(kUdxReadError);
    return rc;
}

int ReadInfo(KvxInputStream* in, KvxImageInfoLayout* info, bool coords16) {
    return InChunk(in, kKvxChunkImageInfo, [&](support::ByteReader bytes) {
        KvxLayoutReader r(bytes);
        (coords16 ? Kvx16ReadImageInfo : KvxReadImageInfo)(&r, info);
        return r.ok() ? kUdxOk : UdxRaise(kUdxReadError, r.error());
    });
}

// The item of a tagged chunk that holds a file.
int ReadItem(support::ByteReader bytes, uint8_t wanted, std::vector<uint8_t>* file) {
    KvxLayoutReader r(bytes);
    bool found = false;
    uint8_t tag;
    while (r.NextItem(&tag, 2)) {
        // Items with other tags are passed over. If the wanted tag occurs twice, the later item
        // overwrites the earlier one.
        if (tag != wanted) {
            r.SkipItem();
            continue;
        }
        // The item size includes its header, so a smaller value would make the subtraction below
        // meaningless. A size of 103 with a 3-byte header leaves 100 bytes, which must still be in
        // the chunk before the vector grows to hold them.
        if (r.itemSize() < r.itemHeader() || r.itemSize() - r.itemHeader() > r.remaining())
            return UdxRaise(kUdxReadError);
        size_t n = r.itemSize() - r.itemHeader();
        file->resize(n);
        r.Bytes(file->data(), n);
        found = true;
    }
    if (!r.ok()) return UdxRaise(kUdxReadError, r.error());
    return found ? kUdxOk : UdxRaise(kUdxReadError, "no item of the file");
}

} // namespace

// Reads the list at a given position into a local image and moves it to the caller only at the
// end. The stream returns to where it stood on success; after an error it is not moved back.
int KvxReadImageList(KvxInputStream* in, int32_t position, KvxStoredImage* image, bool coords16) {
    int32_t back = in->Tell();
    KvxStoredImage s{};
    if (in->EnterList(kKvxChunkImage, position)) return UdxRaise(kUdxReadError);
    int rc = ReadInfo(in, &s.info, coords16);
    // The same rule as in KvxWriteImageList, and the two must change together: the data chunk
    // itself does not say whether its bytes are tagged.
    const bool tagged = s.info.storage != 0 && !coords16;
    if (!rc)
        rc = InChunk(in, kKvxChunkImageData, [&](support::ByteReader bytes) -> int {
            if (tagged) return ReadItem(bytes, 2, &s.data);
            s.data.assign(bytes.data(), bytes.data() + bytes.size());
            return kUdxOk;
        });
    // A second "info" (and its "mask") follows only for a named image with a mask.
    if (!rc && tagged && in->Remaining() > 0) {
        s.hasMask = true;
        rc = ReadInfo(in, &s.maskInfo, false);
        if (!rc)
            rc = InChunk(in, kKvxChunkImageMask,
                         [&](support::ByteReader bytes) { return ReadItem(bytes, 3, &s.mask); });
    }
    if (in->LeaveChunk(kKvxChunkImage)) rc = UdxRaise(kUdxReadError);
    if (rc) return UdxRaise(kUdxReadError);
    in->Seek(back);
    *image = std::move(s);
    return kUdxOk;
}

// ---- reading stored bitmaps

namespace {

constexpr int kUnsupported = kUdxBadConversion;

// Converts a bitmap file in memory from one kind to another → the target's bytes, or empty.
std::vector<uint8_t> ConvertFile(const uint8_t* data, size_t size, uint16_t from, uint16_t to) {
    // The memory file needs a writable buffer, hence the copy. It must outlive the input handle,
    // which is closed before the return.
    std::vector<uint8_t> source(data, data + size);
    MMIOINFO in{};
    in.fccIOProc = FOURCC_MEM;
    in.pchBuffer = reinterpret_cast<HPSTR>(source.data());
    in.cchBuffer = static_cast<LONG>(source.size());
    MMIOINFO out{};
    out.fccIOProc = FOURCC_MEM;
    // With no buffer given, the output starts empty and this is the least amount by which the
    // memory file grows.
    out.adwInfo[0] = 8192;
    HMMIO hin = mmioOpenA(nullptr, &in, MMIO_READ);
    HMMIO hout = mmioOpenA(nullptr, &out, MMIO_CREATE | MMIO_READWRITE);
    std::vector<uint8_t> result;
    if (hin && hout) {
        BitmapStream src{from, hin, static_cast<LONG>(size)};
        BitmapStream dst{to, hout, 0};
        // The count left in dst is the length of the result. The output is rewound before it is
        // read back, and a short read clears the vector so that no partial file gets out.
        if (BitmapFileConvert(&src, &dst, kBitmapSourceHeader) == kBitmapConvertOk && dst.count > 0 &&
            mmioSeek(hout, 0, SEEK_SET) == 0) {
            result.resize(static_cast<size_t>(dst.count));
            if (mmioRead(hout, reinterpret_cast<HPSTR>(result.data()), dst.count) != dst.count)
                result.clear();
        }
    }
    if (hin) mmioClose(hin, 0);
    if (hout) mmioClose(hout, 0);
    return result;
}

// Copies a DIB into a new memory block that the caller then owns. The result is 0 for an empty DIB
// or when the block cannot be allocated or locked.
MemHandle DibBlock(const std::vector<uint8_t>& dib) {
    MemHandle block = dib.empty() ? 0 : MemAlloc(1, 0, static_cast<int32_t>(dib.size()));
    void* p = block ? MemLock(block, 0) : nullptr;
    if (!p) {
        if (block) MemFree(block);
        return 0;
    }
    std::memcpy(p, dib.data(), dib.size());
    MemUnlock(block);
    return block;
}

uint16_t Signature(const support::ByteReader& bytes) {
    // The low byte comes first whatever the stream's byte order: the bytes 42 4D in hex give
    // 0x4D42. Input of fewer than two bytes gives 0.
    return bytes.size() >= 2 ? static_cast<uint16_t>(bytes.data()[0] | bytes.data()[1] << 8) : 0;
}

} // namespace

int KvxImageReader::SetByteOrder(int techCode) {
    keepKinds_ = KvxTechIsNative(techCode);
    return in_->SetByteOrder(techCode);
}

int KvxImageReader::ReadImage(int32_t size, int storedKind, int askedKind, KvxImageResult* result) {
    *result = {};
    // A 'BM' request without keepKinds_ succeeds with an empty result and reads nothing, so
    // callers must look at the result's kind and not only at the return code.
    if (askedKind == kBitmapFileBm && !keepKinds_) return kUdxOk;
    if (askedKind != kBitmapFileBm && askedKind != kBitmapFileRi && askedKind != kBitmapFilePm)
        return UdxRaise(kUnsupported);
    if (size < 0) return UdxRaise(kUnsupported);
    support::ByteReader bytes = in_->View(static_cast<size_t>(size));
    if (!bytes.ok()) return UdxRaise(kUnsupported, bytes.error());
    return ReadImageFrom(bytes, storedKind, askedKind, result);
}

// Fills the result with either a raster image or a DIB block. The default case takes any kind
// other than 'BM' and 'RI', since a direct call does not pass through the filter in ReadImage.
int KvxImageReader::ReadImageFrom(const support::ByteReader& bytes, int storedKind, int askedKind,
                                  KvxImageResult* result) {
    *result = {};
    if (askedKind == kBitmapFileBm && !keepKinds_) return kUdxOk;
    const int32_t size = static_cast<int32_t>(bytes.size());
    std::vector<uint8_t> dib;
    switch (askedKind) {
    case kBitmapFileBm:
        if (KvxDecodeDibFile(bytes.data(), bytes.size(), &dib)) return UdxRaise(kUnsupported);
        break;
    case kBitmapFileRi:
        if (KvxDecodeRasterImage(bytes.data(), bytes.size(), &result->image)) return UdxRaise(kUnsupported);
        result->kind = kBitmapFileRi;
        result->bytes = size;
        return kUdxOk;
    default: {
        // A 'BM' bitmap held as 'PM' (as a converting writer stores it, under kind 8 or 32).
        if ((storedKind != kBitmapFileBm && storedKind != kBitmapFilePm) ||
            Signature(bytes) != kBitmapSignaturePm)
            return UdxRaise(kUnsupported);
        std::vector<uint8_t> file =
            ConvertFile(bytes.data(), bytes.size(), kBitmapSignaturePm, kBitmapSignatureBm);
        if (file.empty() || KvxDecodeDibFile(file.data(), file.size(), &dib)) return UdxRaise(kUnsupported);
        break;
    }
    }
    result->dib = DibBlock(dib);
    if (!result->dib) return UdxRaise(kUnsupported);
    // A 'PM' request also ends up here as 'BM', because it was converted to a DIB above. The byte
    // count is that of the DIB, 14 less than the file.
    result->kind = kBitmapFileBm;
    result->bytes = static_cast<int32_t>(dib.size());
    return kUdxOk;
}

// Copies a bitmap file to the target. 'RI' files, and all three kinds under keepKinds_, go over
// unchanged; otherwise 'BM' and 'PM' are swapped for each other, so the count written can differ
// from the size given.
int KvxImageReader::CopyImage(HMMIO target, int32_t size, int32_t* written) {
    *written = 0;
    if (size < 0 || !target) return kUdxWriteError;
    int32_t at = in_->Tell();
    support::ByteReader bytes = in_->View(static_cast<size_t>(size));
    if (!bytes.ok()) return UdxRaise(kUdxReadError, bytes.error());
    const uint16_t kind = Signature(bytes);
    if (kind != kBitmapSignatureBm && kind != kBitmapSignatureRi && kind != kBitmapSignaturePm)
        return UdxRaise(kUnsupported);
    if (kind == kBitmapSignatureRi || keepKinds_) {
        // Goes back to the file's first byte, since the copy reads from the stream and not from
        // the view.
        in_->Seek(at);
        if (int rc = in_->CopyToMmio(target, static_cast<size_t>(size))) return rc;
        *written = size;
        return kUdxOk;
    }
    uint16_t to = kind == kBitmapSignatureBm ? kBitmapSignaturePm : kBitmapSignatureBm;
    std::vector<uint8_t> file = ConvertFile(bytes.data(), bytes.size(), kind, to);
    if (file.empty()) return UdxRaise(kUdxReadError);
    if (mmioWrite(target, reinterpret_cast<const char*>(file.data()), static_cast<LONG>(file.size())) !=
        static_cast<LONG>(file.size()))
        return kUdxWriteError;
    *written = static_cast<int32_t>(file.size());
    return kUdxOk;
}

// ---- writing bitmaps

namespace {

int WriteAll(KvxOutputStream* out, const std::vector<uint8_t>& bytes, int32_t* written) {
    if (out->Write(bytes.data(), bytes.size())) return kUdxWriteError;
    *written = static_cast<int32_t>(bytes.size());
    return kUdxOk;
}

} // namespace

// Writes a bitmap held in memory. A raster image is stored as 'RI' whatever keepKinds says; a DIB
// becomes a 'BM' file and, without keepKinds, a 'PM' file. The size argument matters only for a
// DIB.
int KvxWriteBitmapObject(KvxOutputStream* out, const void* bitmap, uint32_t size, bool keepKinds,
                         int32_t* written) {
    *written = 0;
    uint32_t fileSize = 0;
    std::vector<uint8_t> file;
    switch (BitmapFileSizeOf(bitmap, &fileSize)) {
    case kBitmapFileRi:
        if (KvxEncodeRasterImage(static_cast<const RasterImage*>(bitmap), &file)) return kUdxWriteError;
        return WriteAll(out, file, written);
    case kBitmapFileBm:
        if (KvxEncodeDibFile(static_cast<const uint8_t*>(bitmap), size, &file)) return kUdxWriteError;
        if (!keepKinds) {
            file = ConvertFile(file.data(), file.size(), kBitmapSignatureBm, kBitmapSignaturePm);
            if (file.empty()) return UdxRaise(kUdxReadError);
        }
        return WriteAll(out, file, written);
    case kBitmapFilePm:
        return kUdxNotSupported;
    default:
        return kUnsupported;
    }
}

int KvxWriteBitmapFile(KvxOutputStream* out, HMMIO source, int32_t size, bool keepKinds, int32_t* written) {
    *written = 0;
    if (!source || size < kBitmapHeaderSize) return kUdxWriteError;
    uint8_t head[kBitmapHeaderSize];
    if (mmioRead(source, reinterpret_cast<HPSTR>(head), kBitmapHeaderSize) != kBitmapHeaderSize)
        return kUdxWriteError;
    const uint16_t kind = static_cast<uint16_t>(head[0] | head[1] << 8);
    if (kind != kBitmapSignatureBm && kind != kBitmapSignatureRi && kind != kBitmapSignaturePm)
        return kUnsupported;
    if (keepKinds) {
        // The reserved words of 'BM' and 'RI' are cleared; the rest is copied in pieces.
        if (kind != kBitmapSignaturePm) std::fill(head + 6, head + 10, 0);
        if (out->Write(head, sizeof head) || out->CopyFromMmio(source, size - kBitmapHeaderSize))
            return kUdxWriteError;
        *written = size;
        return kUdxOk;
    }
    // A conversion needs the whole file in memory, so the header already read is put in front of
    // the rest.
    std::vector<uint8_t> file(head, head + kBitmapHeaderSize);
    file.resize(static_cast<size_t>(size));
    const LONG rest = size - kBitmapHeaderSize;
    if (mmioRead(source, reinterpret_cast<HPSTR>(file.data() + kBitmapHeaderSize), rest) != rest)
        return kUdxWriteError;
    const uint16_t to = kind == kBitmapSignaturePm ? kBitmapSignatureRi : kBitmapSignaturePm;
    std::vector<uint8_t> converted = ConvertFile(file.data(), file.size(), kind, to);
    if (converted.empty()) return kind == kBitmapSignatureRi ? kUdxWriteError : UdxRaise(kUdxReadError);
    return WriteAll(out, converted, written);
}

int KvxWriteStoredBitmap(KvxOutputStream* out, TempStreamId item, int32_t size, bool keepKinds,
                         int32_t* written) {
    *written = 0;
    LONG itemSize = 0;
    int owned = 0;
    HMMIO h = TempStreamOpenEx(item, 0, &itemSize, &owned);
    if (!h) return kUdxWriteError;
    // The size comes from the item's header: it must stay within the item.
    int rc = size <= itemSize ? KvxWriteBitmapFile(out, h, size, keepKinds, written) : kUdxWriteError;
    TempMmioClose(h);
    return rc;
}

namespace {

// An "imag" list with its "info" chunk and the "data" chunk, whose bytes `data` writes; a
// conversion that changes the size has it patched into the "info" it follows.
int WriteStreamedList(KvxOutputStream* out, KvxImageInfoLayout info, const std::function<int(int32_t*)>& data,
                      int32_t* position, bool coords16) {
    const int32_t at = out->Tell();
    KvxLayoutWriter w(out->bigEndian());
    const auto writeInfo = coords16 ? Kvx16WriteImageInfo : KvxWriteImageInfo;
    writeInfo(&w, info);
    if (!w.ok() || out->CreateList(kKvxChunkImage) || out->CreateChunk(kKvxChunkImageInfo))
        return kUdxWriteError;
    // Taken after the chunk is created, so it marks the first byte of the info itself, which is
    // where a corrected one must go.
    const int32_t infoAt = out->Tell();
    if (out->Write(w.bytes().data(), w.size()) || out->Ascend() || out->CreateChunk(kKvxChunkImageData))
        return kUdxWriteError;
    int32_t written = 0;
    if (info.size > 0)
        if (int rc = data(&written)) return rc;
    // If 1000 bytes were announced and the conversion gave 940, the info is rewritten with 940. It
    // has the same layout, so it covers the old one exactly. The stream must return to the end
    // before the data chunk is closed.
    if (written != info.size) {
        const int32_t end = out->Tell();
        info.size = info.size2 = written;
        w.Clear();
        writeInfo(&w, info);
        if (out->Seek(infoAt) || out->Write(w.bytes().data(), w.size()) || out->Seek(end))
            return kUdxWriteError;
    }
    if (out->Ascend() || out->Ascend()) return kUdxWriteError;
    if (position) *position = at;
    return kUdxOk;
}

} // namespace

int KvxWriteStoredBitmapList(KvxOutputStream* out, TempStreamId item, int kind, bool keepKinds,
                             int32_t* position, bool coords16) {
    uint16_t signature = 0;
    LONG size = 0;
    // Kind 0 is passed through as 0, while a nonzero kind that has no output form is refused. The
    // info names the kind after conversion, so a 'BM' bitmap without keepKinds is listed as 'PM'.
    const int stored = kind ? KvxOutputBitmapKind(keepKinds, kind) : 0;
    if (!BitmapStoreGetInfo(item, &signature, &size) || size < 0 || (kind && stored == 0))
        return kUdxWriteError;
    return WriteStreamedList(
        out, {static_cast<int16_t>(stored), 0, size, size},
        [&](int32_t* written) { return KvxWriteStoredBitmap(out, item, size, keepKinds, written); }, position,
        coords16);
}

int KvxWriteStreamList(KvxOutputStream* out, TempStreamId stream, int32_t* position, bool coords16) {
    LONG size = 0;
    int owned = 0;
    HMMIO h = TempStreamOpenEx(stream, 0, &size, &owned);
    if (!h) return kUdxWriteError;
    size = MmioGetSize(h);
    int rc = kUdxWriteError;
    if (size >= 0 && TempMmioSeek(h, 0, SEEK_SET) == 0)
        rc = WriteStreamedList(
            out, {0, 0, size, size},
            [&](int32_t* written) {
                *written = size;
                return out->CopyFromMmio(h, size);
            },
            position, coords16);
    TempMmioClose(h);
    return rc;
}
