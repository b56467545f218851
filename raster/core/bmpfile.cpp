// Bitmap files: 'RI' writing, sizes, recognition, conversions between 'BM', 'RI' and 'PM', and the
// bitmap items of the temporary-file store. Every header and record read from a stream is
// decoded through the shared byte reader; pixel rows move in blocks of whole rows, and every
// size taken from a file is checked against the bytes the stream holds before anything is
// allocated for it.
#include "bmpfile.h"

#include "support/bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

using support::ByteReader;
using support::ByteWriter;
using support::Endian;

namespace {

// The conversion paths' own failure codes; BitmapFileConvert reports any of them as 259.
enum ConvertError {
    kNoMemory = 201,
    kUnsupportedDepth = 202,
    // Also returned for malformed or unsupported headers of the other kinds, and for images too
    // large for the target format.
    kUnsupportedPixelMap = 259,
    kWriteError = 301,
    kReadError = 350,
    kUnsupportedHeaderDepth = 353,
};

constexpr LONG kRowBlockBytes = 32768;
constexpr uint32_t kInfoHeaderSize = 40;
// Stream positions and sizes are signed 32-bit LONGs, so nothing beyond this limit could be
// addressed.
constexpr LONG kMaxFileBytes = 0x7FFFFFFF;

// Expects the signature as a little-endian read yields it, whatever the byte order of the rest of
// the file. The 0 for an unknown signature lets callers test the result as a condition.
int KindOfSignature(uint16_t signature) {
    switch (signature) {
    case kBitmapSignatureBm:
        return kBitmapFileBm;
    case kBitmapSignatureRi:
        return kBitmapFileRi;
    case kBitmapSignaturePm:
        return kBitmapFilePm;
    default:
        return 0;
    }
}

// A seek by nothing reports the current position, or a negative value on failure, which callers
// must check before doing arithmetic with it.
LONG Position(HMMIO h) {
    return mmioSeek(h, 0, SEEK_CUR);
}

bool SeekTo(HMMIO h, LONG at) {
    return at >= 0 && mmioSeek(h, at, SEEK_SET) == at;
}

// A short read counts as failure, though the stream has then already moved. Zero bytes succeed
// without a call, so the null pointer an empty vector may hand over is never used.
bool ReadExactly(HMMIO h, void* out, LONG n) {
    return n == 0 || mmioRead(h, static_cast<HPSTR>(out), n) == n;
}

// The count is a size_t but mmioWrite takes a LONG, so larger data goes out in pieces. A failure
// can leave earlier pieces in the stream.
bool WriteExactly(HMMIO h, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const LONG piece = static_cast<LONG>(std::min<size_t>(n, kMaxFileBytes));
        if (mmioWrite(h, p, piece) != piece) return false;
        p += piece;
        n -= static_cast<size_t>(piece);
    }
    return true;
}

bool WriteAll(HMMIO h, const ByteWriter& w) {
    return w.ok() && WriteExactly(h, w.bytes().data(), w.size());
}

// Bytes the stream holds from `at` on (0 when the size cannot be taken).
int64_t BytesFrom(HMMIO h, LONG at) {
    // Widening before the subtraction keeps the result in 64 bits, and a position at or past the
    // end yields 0 instead of a negative length.
    const LONG size = MmioGetSize(h);
    return size > at ? int64_t{size} - at : 0;
}

// The 20 is the head that WriteBlock puts before the data, five fields of four bytes. The two must
// change together, since the offsets and total size in the file are computed from this sum.
uint32_t MaskBytes(const RasterImage* image) {
    return image->mask ? 20 + image->mask->dataBytes : 0;
}

uint32_t RegionBytes(const RasterImage* image) {
    return image->region ? 20 + image->region->dataBytes : 0;
}

// ---- 'RI' writing ----

// A mask or region: its 20-byte head (4 in place of the data pointer), then its data.
bool WriteBlock(HMMIO h, int32_t width, int32_t height, int32_t third, uint32_t dataBytes,
                const uint8_t* data) {
    // The third field is the stride for a mask and the reserved value for a region; the layout is
    // otherwise the same.
    ByteWriter w;
    w.I32(width);
    w.I32(height);
    w.I32(third);
    w.U32(dataBytes);
    w.U32(4);
    return WriteAll(h, w) && WriteExactly(h, data, dataBytes);
}

// Header, record and palette block, with the offsets the file's blocks will have.
bool BuildRasterHead(ByteWriter& w, const RasterImage* image) {
    const uint32_t palette = RasterPaletteStoredSize(image->palette);
    const uint64_t total = uint64_t{kBitmapHeaderSize} + RasterImageFileSize(image);
    if (total > kMaxFileBytes) return w.Fail("file too large");
    // Offsets inside the record count from the start of the record, not of the file. Palette,
    // pixels, mask and region follow each other without gaps, so each offset is the sum of the
    // blocks before it. With 256 colours the palette block adds 4 + 768 = 772 bytes.
    const uint32_t pixels = kRasterImageRecordSize + palette;
    // An offset of 0 says that the block is absent. MaskBytes is 0 without a mask, so a region
    // alone starts right behind the pixels.
    const uint32_t mask = image->mask ? pixels + image->pixelBytes : 0;
    const uint32_t region = image->region ? pixels + image->pixelBytes + MaskBytes(image) : 0;

    w.U16(kBitmapSignatureRi);
    w.U32(static_cast<uint32_t>(total));
    w.U16(0);
    w.U16(0);
    // Unlike the record's own offsets, this one counts from the start of the file, so the file
    // header is added.
    w.U32(kBitmapHeaderSize + pixels);

    for (int32_t v : {image->type, image->storage, image->width, image->height, image->planes,
                      image->bitsPerPixel, image->stride})
        w.I32(v);
    w.U32(image->pixelBytes);
    w.U32(image->packedBytes);
    w.I32(image->xResolution);
    w.I32(image->yResolution);
    w.U32(image->palette ? kRasterImageRecordSize : 0);
    w.U32(pixels);
    w.U32(0); // the owned block means nothing in a file
    w.U32(mask);
    w.U32(region);
    w.U32(image->flags);

    // The block is kind, count and then three bytes per entry. Its length must agree with
    // RasterPaletteStoredSize, from which the pixel offset was derived.
    if (const RasterPalette* p = image->palette) {
        const int count = std::max<int>(p->count, 1);
        w.I16(p->kind);
        w.I16(p->count);
        // A palette without entries still has room for one in its block.
        if (p->count > 0)
            w.Bytes(p->entries, static_cast<size_t>(count) * 3);
        else
            w.Fill(0, 3);
    }
    return w.ok();
}

// 'PM' resolution from pixels per metre; 72 when there is none.
uint32_t PmResolution(int64_t pixelsPerMetre) {
    // Converts metres to inches in 64 bits, so the product cannot overflow, then adds 1 to the
    // truncated quotient: 2834 x 254 / 10000 = 71, giving 72.
    if (pixelsPerMetre <= 0) return 72;
    return static_cast<uint32_t>(pixelsPerMetre * 254 / 10000 + 1);
}

// Pixels per metre from a 'PM' resolution, kept small enough for a raster record's
// thousandths.
int32_t MetricResolution(uint32_t pmResolution) {
    // 72 becomes 720000 / 254 = 2834, plus 1 = 2835. The cap of 2147483 is what lets
    // WriteRasterFile multiply by 1000 within an int32_t.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{pmResolution} * 10000 / 254 + 1, INT32_MAX / 1000));
}

// ---- the image a conversion carries from its source to its target ----

struct Colour {
    // The order matches colour table entries in 'BM' and 'RI' files, and the brace initialisers
    // that fill this type depend on it.
    uint8_t blue, green, red;
};

// Filled by one of the two readers and then used by a writer, which fetches the rows through
// ForEachRow. A depth of 24 comes only from 'BM' and 'RI' sources and 32 only from 'PM', so each
// writer has just one of them to convert.
struct SourceImage {
    int32_t width = 0;
    int32_t height = 0;   // rows
    bool topDown = false; // rows stored top row first
    int bits = 0;         // 1, 4, 8, 24 or 32
    int32_t pixelsPerMetreX = 0;
    int32_t pixelsPerMetreY = 0;
    std::vector<Colour> colours; // 2, 16 or 256 for 1, 4 and 8 bits
    LONG rowsAt = 0;             // stream position of the first stored row
    LONG rowBytes = 0;           // stored bytes per row
};

// Gives 2, 16 or 256 for indexed depths and 0 for direct colour, which leaves the colour list
// empty; writers take an empty list to mean that no table is written.
int TableEntries(int bits) {
    return bits <= 8 ? 1 << bits : 0;
}

// Takes the alignment in bytes and rounds up to it. Five pixels of 24 bits at alignment 4: (120 +
// 31) / 32 = 4 units, so 16 bytes for 15 bytes of pixels.
int64_t RowBytesAligned(int64_t width, int bits, int align) {
    return (width * bits + 8 * align - 1) / (8 * align) * align;
}

// The stored rows must lie within the stream; checked before any row buffer is sized.
int CheckRows(HMMIO h, const SourceImage& s) {
    // Zero or negative sizes must go first, as ForEachRow divides by rowBytes. Once the rows are
    // known to fit in the stream, whose size is itself a LONG, row positions computed later as
    // LONG cannot overflow.
    if (s.width <= 0 || s.height <= 0 || s.rowBytes <= 0) return kUnsupportedPixelMap;
    if (int64_t{s.rowBytes} * s.height > BytesFrom(h, s.rowsAt)) return kReadError;
    return 0;
}

// Reads the BM or RI source: headers, colour table and where its rows are.
int ReadBitmapSource(HMMIO h, int kind, unsigned flags, SourceImage& s) {
    const LONG position = Position(h);
    if (position < 0) return kReadError;
    // Without a header to read, the data begins where the header would have ended.
    const LONG start = (flags & kBitmapSourceHeader) ? position : position - kBitmapHeaderSize;
    // A negative value means that no pixel offset is known yet; for a 'BM' source the rows are
    // then taken to follow the colour table.
    LONG pixelOffset = -1;
    if (flags & kBitmapSourceHeader) {
        uint8_t head[kBitmapHeaderSize];
        if (!ReadExactly(h, head, sizeof head)) return kReadError;
        ByteReader r(head, sizeof head);
        if (KindOfSignature(r.U16()) != kind) return kUnsupportedPixelMap;
        r.U32();
        r.U32();
        pixelOffset = static_cast<LONG>(r.U32());
    }
    if (!SeekTo(h, start + kBitmapHeaderSize)) return kReadError;

    if (kind == kBitmapFileBm) {
        uint8_t info[kInfoHeaderSize];
        if (!ReadExactly(h, info, sizeof info)) return kReadError;
        ByteReader r(info, sizeof info);
        const uint32_t size = r.U32();
        s.width = r.I32();
        const int32_t height = r.I32();
        const uint16_t planes = r.U16();
        s.bits = r.U16();
        const uint32_t compression = r.U32();
        r.U32(); // image size
        s.pixelsPerMetreX = r.I32();
        s.pixelsPerMetreY = r.I32();
        const uint32_t used = r.U32();
        // Only the plain 40-byte header: the colour table's place depends on it.
        if (size != kInfoHeaderSize || planes != 1 || compression != 0) return kUnsupportedPixelMap;
        if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 24) return kUnsupportedDepth;
        // The most negative height has no positive counterpart in 32 bits, so it is refused before
        // the negation below.
        if (height == INT32_MIN) return kUnsupportedPixelMap;
        s.topDown = height < 0;
        s.height = height < 0 ? -height : height;
        const int entries = TableEntries(s.bits);
        // A used count of 0, or one larger than the depth allows, means a full table. With 8 bits
        // and 16 used colours, 64 bytes are read and the other 240 entries stay black, so every
        // pixel value still has a colour. At 24 bits nothing is read.
        const int stored =
            used == 0 || used > static_cast<uint32_t>(entries) ? entries : static_cast<int>(used);
        s.colours.assign(static_cast<size_t>(entries), Colour{0, 0, 0});
        std::vector<uint8_t> table(static_cast<size_t>(stored) * 4);
        if (!ReadExactly(h, table.data(), static_cast<LONG>(table.size()))) return kReadError;
        for (int i = 0; i < stored; ++i)
            s.colours[static_cast<size_t>(i)] = {table[4 * i], table[4 * i + 1], table[4 * i + 2]};
        // The table's stored length counts here, not the full 2, 16 or 256 entries, since the rows
        // follow the entries actually present.
        if (pixelOffset < 0) pixelOffset = kBitmapHeaderSize + kInfoHeaderSize + 4 * stored;
        s.rowBytes = static_cast<LONG>(RowBytesAligned(s.width, s.bits, 4));
    } else {
        uint8_t record[kRasterImageRecordSize];
        if (!ReadExactly(h, record, sizeof record)) return kReadError;
        ByteReader r(record, sizeof record);
        const int32_t type = r.I32();
        const int32_t storage = r.I32();
        s.width = r.I32();
        s.height = r.I32();
        const int32_t planes = r.I32();
        const int32_t bits = r.I32();
        const int32_t stride = r.I32();
        const uint32_t pixelBytes = r.U32();
        r.U32(); // packed bytes
        // The record keeps the resolution in thousandths of pixels per metre; WriteRasterFile
        // multiplies by the same 1000.
        s.pixelsPerMetreX = r.I32() / 1000;
        s.pixelsPerMetreY = r.I32() / 1000;
        const uint32_t paletteAt = r.U32();
        const uint32_t pixelsAt = r.U32();
        if (storage != kStoragePlain || planes != 1) return kUnsupportedPixelMap;
        // Only the indexed type takes its depth from the record; for the others the type fixes it
        // and the stored bits field is not consulted.
        switch (type) {
        case RIMG_RGB24:
            s.bits = 24;
            break;
        case RIMG_GREY8:
        case RIMG_BITS1:
            s.bits = type == RIMG_GREY8 ? 8 : 1;
            break;
        case RIMG_INDEXED:
            s.bits = bits;
            if (bits != 1 && bits != 4 && bits != 8) return kUnsupportedDepth;
            break;
        default:
            return kUnsupportedDepth;
        }
        if (s.width <= 0 || s.height <= 0) return kUnsupportedPixelMap;
        const int64_t rowBytes = RowBytesAligned(s.width, s.bits, 4);
        // Both stored sizes must agree exactly with width, height and depth. As stride is 32 bits
        // wide, the match also proves that rowBytes fits the LONG it is cast to.
        if (stride != rowBytes || uint64_t{pixelBytes} != static_cast<uint64_t>(rowBytes) * s.height)
            return kUnsupportedPixelMap;
        s.rowBytes = static_cast<LONG>(rowBytes);
        // Checked while still unsigned: the header size is added next, and the signed sum must not
        // overflow.
        if (pixelsAt > static_cast<uint32_t>(kMaxFileBytes - kBitmapHeaderSize)) return kUnsupportedPixelMap;
        pixelOffset = kBitmapHeaderSize + static_cast<LONG>(pixelsAt);

        const int entries = TableEntries(s.bits);
        s.colours.assign(static_cast<size_t>(entries), Colour{0, 0, 0});
        // Grey and one-bit images carry no palette block, so their colours are made up here to
        // give the target a table.
        if (type == RIMG_GREY8) {
            for (int i = 0; i < 256; ++i)
                s.colours[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        } else if (type == RIMG_BITS1) {
            s.colours[1] = {255, 255, 255}; // a set bit is white
        } else if (entries > 0) {
            // The palette block sits right behind the record.
            uint8_t head[4];
            // No seek is made: the stream already stands behind the record, which is why any other
            // palette offset is refused.
            if (paletteAt != kRasterImageRecordSize || !ReadExactly(h, head, 4)) return kReadError;
            ByteReader pr(head, 4);
            pr.I16();
            const int16_t count = pr.I16();
            // A negative count becomes 0 and a surplus is cut off. Unread entries do no harm,
            // because the rows are found by their own offset; missing ones stay black.
            const int taken = std::clamp<int>(count, 0, entries);
            std::vector<uint8_t> table(static_cast<size_t>(taken) * 3);
            if (!ReadExactly(h, table.data(), static_cast<LONG>(table.size()))) return kReadError;
            for (int i = 0; i < taken; ++i)
                s.colours[static_cast<size_t>(i)] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
        }
    }
    // The sum is formed in 64 bits so that it can be compared before being stored as a LONG.
    if (pixelOffset < 0 || int64_t{start} + pixelOffset > kMaxFileBytes) return kUnsupportedPixelMap;
    s.rowsAt = start + pixelOffset;
    return CheckRows(h, s);
}

// Reads the 'PM' source: header (when asked), record, colour table and where its rows are.
int ReadPixelMapSource(HMMIO h, unsigned flags, SourceImage& s) {
    // Reads forward from the current position without seeking. The header, when present, is
    // checked for its signature only; the rows are found by having read everything that precedes
    // them.
    if (flags & kBitmapSourceHeader) {
        uint8_t head[kBitmapHeaderSize];
        if (!ReadExactly(h, head, sizeof head)) return kReadError;
        ByteReader r(head, sizeof head, Endian::Big);
        if (r.U16() != (('P' << 8) | 'M')) return kUnsupportedPixelMap;
    }
    uint8_t record[kPixelMapRecordSize];
    if (!ReadExactly(h, record, sizeof record)) return kReadError;
    ByteReader r(record, sizeof record, Endian::Big);
    r.U32();
    r.U16(); // row bytes: the rows' length follows from width and depth
    // Each declarator is a full expression, so the four reads happen from left to right in the
    // order of the fields. Merging them into one call's arguments would lose that order.
    const int16_t top = r.I16(), left = r.I16(), bottom = r.I16(), right = r.I16();
    r.U16();
    const uint16_t packing = r.U16();
    r.U16();
    r.U32();
    const uint32_t xResolution = r.U32();
    const uint32_t yResolution = r.U32();
    const uint16_t pixelType = r.U16();
    const uint16_t pixelSize = r.U16();
    if ((pixelType != 0 && pixelType != 16) || packing != 0) return kUnsupportedPixelMap;
    if (pixelSize != 1 && pixelSize != 4 && pixelSize != 8 && pixelSize != 32) return kUnsupportedHeaderDepth;
    s.bits = pixelSize;
    // The bounds are 16-bit, so the differences are formed in 32 bits. Reversed bounds give a
    // negative size, which CheckRows refuses.
    s.width = int32_t{right} - left;
    s.height = int32_t{bottom} - top;
    s.topDown = true;
    s.pixelsPerMetreX = MetricResolution(xResolution);
    s.pixelsPerMetreY = MetricResolution(yResolution);
    const int entries = TableEntries(s.bits);
    s.colours.assign(static_cast<size_t>(entries), Colour{0, 0, 0});
    if (entries > 0) {
        uint8_t head[8];
        if (!ReadExactly(h, head, sizeof head)) return kReadError;
        ByteReader hr(head, sizeof head, Endian::Big);
        hr.U32();
        hr.U16();
        // The field holds the last index, so 255 means 256 entries. The whole table is read even
        // when the depth needs fewer, because the rows start behind it: a 1-bit map with 256
        // entries reads 2048 bytes and keeps two colours.
        const int count = hr.U16() + 1;
        if (count > 256) return kUnsupportedPixelMap;
        std::vector<uint8_t> table(static_cast<size_t>(count) * 8);
        if (!ReadExactly(h, table.data(), static_cast<LONG>(table.size()))) return kReadError;
        ByteReader tr(table, Endian::Big);
        for (int i = 0; i < count; ++i) {
            tr.U16(); // the entry's index: entries come in order
            // Channels are 16 bits wide and the high byte is kept. That undoes the factor of 257
            // in WritePixelMap: 200 x 257 = 0xC8C8, and its high byte is 200 again.
            const uint8_t red = static_cast<uint8_t>(tr.U16() >> 8);
            const uint8_t green = static_cast<uint8_t>(tr.U16() >> 8);
            const uint8_t blue = static_cast<uint8_t>(tr.U16() >> 8);
            if (i < entries) s.colours[static_cast<size_t>(i)] = {blue, green, red};
        }
    }
    // The caller's flag picks the row alignment: ten pixels of 8 bits take 10 bytes at alignment 2
    // and 12 at alignment 4. A negative width is clamped so that the formula stays meaningful
    // until CheckRows rejects it.
    s.rowBytes = static_cast<LONG>(
        RowBytesAligned(std::max(s.width, 0), s.bits, (flags & kBitmapPmRowsAlign2) ? 2 : 4));
    s.rowsAt = Position(h);
    if (s.rowsAt < 0) return kReadError;
    return CheckRows(h, s);
}

// Rows of the source in the order asked (`topFirst`), handed one at a time to `emit`, read in
// blocks of at most 32 768 bytes of whole rows.
template <class Emit> int ForEachRow(HMMIO h, const SourceImage& s, bool topFirst, Emit emit) {
    // Needs an image that passed CheckRows, since rowBytes is the divisor. A row longer than the
    // block size still gets a block of its own, so the buffer can then exceed 32768 bytes.
    const int32_t perBlock = std::max<int32_t>(1, kRowBlockBytes / s.rowBytes);
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(std::min(perBlock, s.height)) * static_cast<size_t>(s.rowBytes));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Output row k (in the asked order) is stored row StoredIndex(k).
    const bool reversed = topFirst != s.topDown;
    // Reversed output takes blocks from the end of the stored rows and walks each one backwards.
    // With 10 rows and 4 per block, the first block covers stored rows 6 to 9 and emits 9, 8, 7,
    // 6; the last has 2 rows and starts at row 0.
    for (int32_t done = 0; done < s.height; done += perBlock) {
        const int32_t rows = std::min(perBlock, s.height - done);
        // The stored rows this block covers, as a contiguous run.
        const int32_t first = reversed ? s.height - done - rows : done;
        if (!SeekTo(h, s.rowsAt + first * s.rowBytes)) return kReadError;
        if (!ReadExactly(h, block.data(), rows * s.rowBytes)) return kReadError;
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t stored = reversed ? rows - 1 - i : i;
            // A nonzero code from `emit` stops the loop and becomes the result, so write errors
            // reach the caller unchanged.
            if (int code = emit(block.data() + static_cast<size_t>(stored) * s.rowBytes)) return code;
        }
    }
    return 0;
}

// ---- writers of the targets ----

// Target header fields patched once the rows are written: the total size at `at` + 2.
bool PatchSize(HMMIO target, LONG headerAt, Endian endian, LONG* written) {
    // Must run with the target standing behind the last row, because the size is taken from that
    // position. The stream is put back there afterwards, so a caller can go on writing behind the
    // file.
    const LONG end = Position(target);
    if (end < headerAt) return false;
    *written = end - headerAt;
    ByteWriter w(endian);
    w.U32(static_cast<uint32_t>(end - headerAt));
    return SeekTo(target, headerAt + 2) && WriteAll(target, w) && SeekTo(target, end);
}

int WritePixelMap(HMMIO source, HMMIO target, const SourceImage& s, unsigned flags, LONG* written) {
    const bool rgb = s.bits == 24;
    // 24-bit pixels grow to four bytes each, while other depths keep the rows as stored. The
    // 15-bit limit therefore allows at most 8191 pixels per row for colour images: 4 x 8191 =
    // 32764, and one more gives 32768.
    const int64_t pmRowBytes = rgb ? int64_t{4} * s.width : s.rowBytes;
    // Row bytes are a 15-bit field and the bounds 16-bit ones.
    if (pmRowBytes > 0x7FFF || s.height > 0x7FFF || s.width > 0x7FFF) return kUnsupportedPixelMap;
    const LONG headerAt = Position(target);
    if (headerAt < 0) return kWriteError;
    ByteWriter w(Endian::Big);
    if (!(flags & kBitmapNoHeader)) {
        w.U16(('P' << 8) | 'M');
        w.U32(0); // patched once the file is complete
        w.U16(0);
        w.U16(0);
        w.U32(kBitmapHeaderSize);
    }
    w.U32(68);
    // The top bit is set on top of the 15-bit row length, which is why longer rows had to be
    // refused before.
    w.U16(static_cast<uint32_t>(pmRowBytes) | 0x8000);
    // Top and left are 0, so bottom and right are simply height and width, in the order
    // ReadPixelMapSource expects.
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<uint32_t>(s.height));
    w.U16(static_cast<uint32_t>(s.width));
    w.U16(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(PmResolution(s.pixelsPerMetreX));
    w.U32(PmResolution(s.pixelsPerMetreY));
    // Type, size, component count and component size: 16, 32, 3, 8 for colour, or 0, depth, 1,
    // depth for an indexed map.
    w.U16(rgb ? 16 : 0);
    w.U16(rgb ? 32 : static_cast<uint32_t>(s.bits));
    w.U16(rgb ? 3 : 1);
    w.U16(rgb ? 8 : static_cast<uint32_t>(s.bits));
    w.U32(0);
    w.U32(kPixelMapRecordSize);
    w.U32(0);
    if (!s.colours.empty()) {
        w.U32(0);
        w.U16(0);
        // Stored as the last index, not as a count; the reader adds the 1 back.
        w.U16(static_cast<uint32_t>(s.colours.size() - 1));
        for (size_t i = 0; i < s.colours.size(); ++i) {
            w.U16(static_cast<uint32_t>(i));
            // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the
            // full range is used.
            w.U16(s.colours[i].red * 257u);
            w.U16(s.colours[i].green * 257u);
            w.U16(s.colours[i].blue * 257u);
        }
    }
    if (!WriteAll(target, w)) return kWriteError;

    std::vector<uint8_t> row(static_cast<size_t>(pmRowBytes));
    // Rows are asked for top first, as a pixel map stores them. Each colour pixel turns from blue,
    // green, red into a zero byte followed by red, green, blue.
    const int code = ForEachRow(source, s, true, [&](const uint8_t* in) {
        if (rgb) {
            for (int32_t x = 0; x < s.width; ++x) {
                row[4 * x] = 0;
                row[4 * x + 1] = in[3 * x + 2];
                row[4 * x + 2] = in[3 * x + 1];
                row[4 * x + 3] = in[3 * x];
            }
            return WriteExactly(target, row.data(), row.size()) ? 0 : int{kWriteError};
        }
        return WriteExactly(target, in, static_cast<size_t>(s.rowBytes)) ? 0 : int{kWriteError};
    });
    if (code) return code;
    // Without a header there is no size field to patch, so only the length is reported.
    if (flags & kBitmapNoHeader) {
        const LONG end = Position(target);
        *written = end - headerAt;
        return end < headerAt ? kWriteError : 0;
    }
    return PatchSize(target, headerAt, Endian::Big, written) ? 0 : kWriteError;
}

// Rows of a 'PM' source as 'BM' or 'RI' rows: bottom row first, 32-bit pixels as blue, green, red.
int WriteBitmapRows(HMMIO source, HMMIO target, const SourceImage& s, int64_t outRowBytes) {
    // The buffer starts zeroed and only pixel bytes are overwritten, so the padding is written as
    // zeros. An 8-bit row of ten pixels stored at alignment 2 copies 10 bytes into a 12-byte row
    // and leaves the last two at 0.
    std::vector<uint8_t> row(static_cast<size_t>(outRowBytes), 0);
    return ForEachRow(source, s, false, [&](const uint8_t* in) {
        if (s.bits == 32) {
            for (int32_t x = 0; x < s.width; ++x) {
                row[3 * x] = in[4 * x + 3];
                row[3 * x + 1] = in[4 * x + 2];
                row[3 * x + 2] = in[4 * x + 1];
            }
        } else {
            std::memcpy(row.data(), in, static_cast<size_t>(std::min<int64_t>(outRowBytes, s.rowBytes)));
        }
        return WriteExactly(target, row.data(), row.size()) ? 0 : int{kWriteError};
    });
}

// Only 32-bit pixels change depth, by dropping their unused first byte; both bitmap writers must
// use this value for their sizes as well as their headers.
int OutBits(const SourceImage& s) {
    return s.bits == 32 ? 24 : s.bits;
}

int WriteWindowsBitmap(HMMIO source, HMMIO target, const SourceImage& s, unsigned flags, LONG* written) {
    const int bits = OutBits(s);
    const int64_t rowBytes = RowBytesAligned(s.width, bits, 4);
    const int64_t table = 4 * static_cast<int64_t>(s.colours.size());
    // The size is known before any row is written, so the header needs no patching, and an image
    // that is too large is refused before the target is touched.
    const int64_t total = table + rowBytes * s.height + kBitmapHeaderSize + kInfoHeaderSize;
    if (total > kMaxFileBytes) return kUnsupportedPixelMap;
    const LONG startAt = Position(target);
    if (startAt < 0) return kWriteError;
    ByteWriter w;
    if (!(flags & kBitmapNoHeader)) {
        w.U16(kBitmapSignatureBm);
        w.U32(static_cast<uint32_t>(total));
        w.U16(0);
        w.U16(0);
        w.U32(static_cast<uint32_t>(table + kBitmapHeaderSize + kInfoHeaderSize));
    }
    w.U32(kInfoHeaderSize);
    w.I32(s.width);
    // A positive height declares bottom-up rows, which is the order WriteBitmapRows produces.
    w.I32(s.height);
    w.U16(1);
    w.U16(static_cast<uint32_t>(bits));
    w.U32(0);
    w.U32(static_cast<uint32_t>(rowBytes * s.height));
    w.I32(s.pixelsPerMetreX);
    w.I32(s.pixelsPerMetreY);
    // The zero used count stands for a full table, and `colours` does hold all 2, 16 or 256
    // entries.
    w.U32(0);
    w.U32(0);
    for (const Colour& c : s.colours) {
        w.U8(c.blue);
        w.U8(c.green);
        w.U8(c.red);
        w.U8(0);
    }
    if (!WriteAll(target, w)) return kWriteError;
    if (int code = WriteBitmapRows(source, target, s, rowBytes)) return code;
    *written = Position(target) - startAt;
    return 0;
}

// An 'RI' file describing the pixel map's image: RGB for 32-bit maps, else indexed with the
// map's colours.
int WriteRasterFile(HMMIO source, HMMIO target, const SourceImage& s, unsigned flags, LONG* written) {
    const int bits = OutBits(s);
    const int64_t stride = RasterStrideFor(s.width, bits);
    // The product must be within the limit before it is narrowed to pixelBytes, and a negative
    // stride is refused first.
    if (stride < 0 || stride * s.height > kMaxFileBytes) return kUnsupportedPixelMap;
    const uint32_t pixelBytes = static_cast<uint32_t>(stride * s.height);
    // Four bytes of kind and count plus three per colour, so 256 colours take 772 bytes. The
    // palette code at the end of the head must write exactly this much, or pixelsAt would be
    // wrong.
    const uint32_t palette = s.colours.empty() ? 0 : 4 + 3 * static_cast<uint32_t>(s.colours.size());
    const uint32_t pixelsAt = kRasterImageRecordSize + palette;
    const int64_t total = int64_t{kBitmapHeaderSize} + pixelsAt + pixelBytes;
    if (total > kMaxFileBytes) return kUnsupportedPixelMap;
    const LONG startAt = Position(target);
    if (startAt < 0) return kWriteError;
    ByteWriter w;
    if (!(flags & kBitmapNoHeader)) {
        w.U16(kBitmapSignatureRi);
        w.U32(static_cast<uint32_t>(total));
        w.U16(0);
        w.U16(0);
        w.U32(kBitmapHeaderSize + pixelsAt);
    }
    // Maps of 1 and 8 bits are written as indexed too, not as the bit or grey type, since those
    // types carry no palette and the map's colours would be lost.
    w.I32(bits == 24 ? RIMG_RGB24 : RIMG_INDEXED);
    w.I32(kStoragePlain);
    w.I32(s.width);
    w.I32(s.height);
    w.I32(1);
    w.I32(bits);
    w.I32(static_cast<int32_t>(stride));
    w.U32(pixelBytes);
    w.U32(0);
    // Fits an int32_t because this writer is reached only with a 'PM' source, whose resolution
    // MetricResolution has capped.
    w.I32(s.pixelsPerMetreX * 1000);
    w.I32(s.pixelsPerMetreY * 1000);
    w.U32(palette ? kRasterImageRecordSize : 0);
    w.U32(pixelsAt);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    if (palette) {
        w.I16(kPaletteCustomColors);
        w.I16(static_cast<int32_t>(s.colours.size()));
        for (const Colour& c : s.colours) {
            w.U8(c.blue);
            w.U8(c.green);
            w.U8(c.red);
        }
    }
    if (!WriteAll(target, w)) return kWriteError;
    if (int code = WriteBitmapRows(source, target, s, stride)) return code;
    *written = Position(target) - startAt;
    return 0;
}

// Byte copy between 'RI' and 'BM' streams in pieces of 256 bytes.
int CopyBytes(HMMIO source, HMMIO target, LONG count, unsigned flags, LONG* written) {
    // `count` includes the source's header. When the target is to have none, the header is skipped
    // and taken off the count, so a count smaller than a header is an error.
    if ((flags & kBitmapNoHeader) && (flags & kBitmapSourceHeader)) {
        if (count < kBitmapHeaderSize || mmioSeek(source, kBitmapHeaderSize, SEEK_CUR) < 0) return kReadError;
        count -= kBitmapHeaderSize;
    }
    // The whole count is checked against the stream beforehand, so a source that is too short
    // fails before the target receives anything.
    if (count < 0 || count > BytesFrom(source, Position(source))) return kReadError;
    char piece[256];
    LONG copied = 0;
    while (copied < count) {
        const LONG n = std::min<LONG>(sizeof piece, count - copied);
        if (!ReadExactly(source, piece, n)) return kReadError;
        if (!WriteExactly(target, piece, static_cast<size_t>(n))) return kWriteError;
        copied += n;
    }
    *written = copied;
    return 0;
}

// Pairs without a pixel map are copied as bytes; any other pair is read into a SourceImage and
// then written. As two streams of the same kind are refused, the bitmap writers see only pixel map
// sources and WritePixelMap never does.
int Convert(BitmapStream* source, BitmapStream* target, unsigned flags) {
    const int from = KindOfSignature(source->kind);
    const int to = KindOfSignature(target->kind);
    if (!from || !to || from == to || !source->handle || !target->handle) return kUnsupportedPixelMap;
    LONG written = 0;
    int code;
    if (to != kBitmapFilePm && from != kBitmapFilePm) {
        code = CopyBytes(source->handle, target->handle, source->count, flags, &written);
    } else {
        SourceImage image;
        code = from == kBitmapFilePm ? ReadPixelMapSource(source->handle, flags, image)
                                     : ReadBitmapSource(source->handle, from, flags, image);
        if (code == 0) {
            if (to == kBitmapFilePm)
                code = WritePixelMap(source->handle, target->handle, image, flags, &written);
            else if (to == kBitmapFileBm)
                code = WriteWindowsBitmap(source->handle, target->handle, image, flags, &written);
            else
                code = WriteRasterFile(source->handle, target->handle, image, flags, &written);
        }
    }
    // Also runs after a failure, and a conversion that stops before its last step reports 0. The
    // early return above leaves the target's count untouched.
    target->count = written;
    return code;
}

} // namespace

// Peeks at the header without consuming it. The result is the kind plus one, or 0 when nothing is
// recognised, so callers must not compare it with the kind constants directly; `kind` receives the
// plain value. Both output pointers may be null.
int BitmapFileIdentify(HMMIO stream, int* kind, LONG* dataSize) {
    if (!stream || MmioGetSize(stream) <= 0) return 0;
    const LONG at = Position(stream);
    if (at < 0) return 0;
    uint8_t head[kBitmapHeaderSize];
    const bool read = ReadExactly(stream, head, sizeof head);
    // The position is restored before the result of the read is looked at, so a failed attempt
    // leaves the stream where it was as well.
    SeekTo(stream, at);
    if (!read) return 0;
    ByteReader r(head, sizeof head);
    const int found = KindOfSignature(r.U16());
    if (!found) return 0;
    // The signature is read little-endian for all kinds; only then is it known whether the size
    // behind it is big-endian.
    if (found == kBitmapFilePm) r.setEndian(Endian::Big);
    const uint32_t size = r.U32();
    if (kind) *kind = found;
    if (dataSize) *dataSize = static_cast<LONG>(size - kBitmapHeaderSize);
    return found + 1;
}

// Tells a raster image from a packed DIB by the first four bytes, an image type or the header size
// 40. The object must therefore be readable for the whole structure that its first field
// announces; no length is passed in to check against.
int BitmapFileSizeOf(const void* object, uint32_t* size) {
    if (!object) return 0;
    int32_t first;
    std::memcpy(&first, object, sizeof first);
    if (first >= RIMG_RGB24 && first <= RIMG_INDEXED) {
        if (size) *size = RasterImageFileSize(static_cast<const RasterImage*>(object));
        return kBitmapFileRi;
    }
    if (first == static_cast<int32_t>(kInfoHeaderSize)) {
        // A packed DIB's fields, read in place (it is memory we were handed, not a file).
        const auto* b = static_cast<const uint8_t*>(object);
        ByteReader r(b, kInfoHeaderSize);
        r.U32();
        const int32_t width = r.I32();
        const int32_t height = r.I32();
        const uint16_t planes = r.U16();
        const uint16_t bits = r.U16();
        r.U32();
        const uint32_t imageBytes = r.U32();
        r.U32();
        r.U32();
        const uint32_t used = r.U32();
        // A 1-bit image is given its two entries whatever the used count says, and 24 bits have
        // none. Otherwise the count applies, or the full table if it is 0: 8 bits give 256 x 4 =
        // 1024 bytes.
        int64_t table;
        if (bits == 1)
            table = 8;
        else if (bits == 24)
            table = 0;
        else
            table = 4 * (used ? int64_t{used} : int64_t{1} << std::min(planes * bits, 31));
        // The height is widened before it is negated, so even the most negative value works. For
        // 10 x -5 pixels of 8 bits with no image size given, the rows take 12 x 5 = 60 bytes and
        // the total is 40 + 1024 + 60 = 1124.
        const int64_t rows = height < 0 ? -int64_t{height} : height;
        const int64_t pixels = imageBytes ? imageBytes : RowBytesAligned(width, bits * planes, 4) * rows;
        if (size) *size = static_cast<uint32_t>(kInfoHeaderSize + table + pixels);
        return kBitmapFileBm;
    }
    return 0;
}

uint16_t RasterPaletteStoredSize(const RasterPalette* palette) {
    if (!palette) return 0;
    // Room for one entry is counted even when the palette is empty, giving 7 bytes;
    // BuildRasterHead writes three zeros to match.
    return static_cast<uint16_t>(4 + 3 * std::max<int>(palette->count, 1));
}

// Leaves out the file header, which BuildRasterHead adds itself.
uint32_t RasterImageFileSize(const RasterImage* image) {
    if (!image) return 0;
    return kRasterImageRecordSize + RasterPaletteStoredSize(image->palette) + image->pixelBytes +
           MaskBytes(image) + RegionBytes(image);
}

uint32_t RasterImageStoredSize(const RasterImage* image, bool packed) {
    if (!image) return 0;
    // The packed size is used only if the caller asks for it and the image really is in packed
    // storage; a plain image counts its full rows in either case.
    const uint32_t pixels =
        packed && image->storage != kStoragePlain ? image->packedBytes : image->pixelBytes;
    return pixels + 64 + RasterPaletteStoredSize(image->palette) + MaskBytes(image) + RegionBytes(image);
}

bool RasterImageWriteHead(HMMIO stream, const RasterImage* image) {
    if (!stream || !image) return false;
    ByteWriter w;
    // The head is built in memory first, so when building fails nothing reaches the stream.
    return BuildRasterHead(w, image) && WriteAll(stream, w);
}

bool RasterImageWriteFile(HMMIO stream, const RasterImage* image) {
    // Packed storage holds fewer bytes than the record's pixel count: only plain rows are written.
    if (!stream || !image || !image->pixels || image->storage != kStoragePlain) return false;
    // Head, pixels, mask and region must go out in this order without gaps, because the offsets in
    // the head were computed for that layout. A failure part way leaves what was already written
    // in the stream.
    if (!RasterImageWriteHead(stream, image)) return false;
    if (!WriteExactly(stream, image->pixels, image->pixelBytes)) return false;
    const AlphaMask* m = image->mask;
    const ClipRegion* g = image->region;
    return (!m || WriteBlock(stream, m->width, m->height, m->stride, m->dataBytes, m->data)) &&
           (!g || WriteBlock(stream, g->width, g->height, g->reserved, g->dataBytes, g->data));
}

// Folds the separate failure codes into one, so a caller learns that a conversion failed but not
// why.
int BitmapFileConvert(BitmapStream* source, BitmapStream* target, unsigned flags) {
    if (!source || !target) return kBitmapConvertFailed;
    return Convert(source, target, flags) == 0 ? kBitmapConvertOk : kBitmapConvertFailed;
}

// Reports the signature as stored, without checking that it is a known one, and the size from the
// header field rather than the item's real length. It fails only if the item cannot be opened or
// is shorter than a header.
bool BitmapStoreGetInfo(TempStreamId item, uint16_t* kind, LONG* size) {
    LONG itemSize = 0;
    int owned = 0;
    HMMIO h = TempStreamOpenEx(item, 0, &itemSize, &owned);
    if (!h) return false;
    uint8_t head[kBitmapHeaderSize];
    const bool read = ReadExactly(h, head, sizeof head);
    TempMmioClose(h);
    if (!read) return false;
    ByteReader r(head, sizeof head);
    const uint16_t signature = r.U16();
    if (signature == kBitmapSignaturePm) r.setEndian(Endian::Big);
    const uint32_t field = r.U32();
    if (kind) *kind = signature;
    if (size) *size = static_cast<LONG>(field);
    return true;
}

// An item with a known signature is copied as long as its header says; anything else, including an
// item shorter than a header, is copied whole.
bool BitmapStoreCopyToStream(HMMIO target, TempStreamId item, LONG* written) {
    if (!target) return false;
    LONG itemSize = 0;
    int owned = 0;
    HMMIO h = TempStreamOpenEx(item, 0, &itemSize, &owned);
    if (!h) return false;
    const LONG before = Position(target);
    bool ok = before >= 0;
    uint8_t head[kBitmapHeaderSize];
    if (ok && ReadExactly(h, head, sizeof head) &&
        KindOfSignature(static_cast<uint16_t>(head[0] | head[1] << 8))) {
        ByteReader r(head, sizeof head, head[0] == 'P' ? Endian::Big : Endian::Little);
        r.U16();
        // Held in 64 bits, so a size field above the LONG range stays positive and fails the
        // comparison below instead of wrapping.
        const int64_t size = r.U32();
        // The size field must stay within the item: a damaged one copies nothing.
        ok = size >= kBitmapHeaderSize && size - kBitmapHeaderSize <= BytesFrom(h, Position(h));
        // Bytes 8 and 9 are the second of the two reserved fields between size and pixel offset;
        // they reach the target as zero whatever the item holds.
        head[8] = head[9] = 0;
        ok = ok && WriteExactly(target, head, sizeof head) &&
             MmioCopyBytes(target, h, static_cast<LONG>(size - kBitmapHeaderSize));
    } else if (ok) {
        const LONG whole = MmioGetSize(h);
        // Reading the header has moved the position, so the item must be rewound or its first
        // bytes would be missing from the copy.
        ok = whole >= 0 && TempMmioSeek(h, 0, SEEK_SET) == 0 && MmioCopyBytes(target, h, whole);
    }
    // Success and failure both pass through here, so the opened item is closed on either path
    // before the result is examined.
    TempMmioClose(h);
    if (!ok) return false;
    if (written) *written = Position(target) - before;
    return true;
}

int BitmapStoreNoOp(TempStreamId) {
    return 0;
}
