/*
 * Decodes uncompressed BMP data of 1, 4, 8 or 24 bits into a 24-bit raster image, with helpers for
 * fitting a source area and for file dialog strings and an error box. BmpReadFile loads the file
 * into memory and passes it to BmpReadBytes, which checks the header, reads the color table,
 * creates the image and picks a row reader by bit depth. These steps share one ByteReader, so the
 * seek to the pixels must come after the table and before the rows. A file cut short in its pixels
 * still gives an image, black where data is missing.
 */
#include "colourbmp.h"

#include "loadstr.h"

#include "win32/win32.h"

#include <string>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr size_t kFileHeaderBytes = 14;

int64_t IndexedStride(const BmpInfo& info) {
    // Rows are padded to 4 bytes. At 4 bits, 5 pixels need (5 + 1) / 2 = 3 bytes and take 4; at 8
    // bits they need 5 and take 8.
    const int64_t bytes = info.bitCount == 4 ? (int64_t{info.width} + 1) / 2 : int64_t{info.width};
    return (bytes + 3) / 4 * 4;
}

int64_t BitsStride(const BmpInfo& info) {
    return ((int64_t{info.width} + 7) / 8 + 3) / 4 * 4;
}

int Rows(const BmpInfo& info) {
    return info.height < 0 ? -info.height : info.height;
}

// The image row the file's i-th row goes to: the file keeps the bottom row first unless the
// height is negative.
int ImageRow(const BmpInfo& info, int i) {
    return info.height < 0 ? Rows(info) - 1 - i : i;
}

// The next file row of stride bytes and how many pixels of it the file holds (a row cut short
// by the end of the file comes zero-padded in the buffer). Null once nothing is left, so the
// pixels the file lacks stay as the image was (black).
const uint8_t* NextRow(support::ByteReader& file, size_t stride, int bitCount, int width,
                       std::vector<uint8_t>& buffer, int* pixels) {
    if (!file.ok() || file.remaining() == 0) return nullptr;
    // Only whole pixels count: 10 bytes left at 24 bits give 80 / 24 = 3 pixels, and the width
    // limit leaves out the row padding.
    const size_t have = std::min(file.remaining(), stride);
    *pixels = static_cast<int>(std::min<size_t>(size_t(width), have * 8 / size_t(bitCount)));
    // A full row is returned in place, without a copy; a short one lives in buffer and holds only
    // until the next call.
    if (have == stride) return file.Take(stride);
    buffer.assign(stride, 0);
    file.Bytes(buffer.data(), have);
    return buffer.data();
}

int32_t Resolution(int32_t pelsPerMeter) {
    // The product is taken in 64 bits and clamped: 2835 gives 2835000, 3000000 gives 2147483647
    // and a negative value gives 0.
    const int64_t r = int64_t{pelsPerMeter} * 1000;
    return static_cast<int32_t>(std::clamp<int64_t>(r, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

int BmpReadHeader(BmpInfo* info, support::ByteReader& file) {
    *info = {};
    if (!file.Seek(0)) return kBmpReadError;
    const uint8_t* header = file.Take(kFileHeaderBytes);
    if (!header) return kBmpReadError;
    if (header[0] != 'B' || header[1] != 'M') return kBmpNotBitmap;
    info->headerSize = file.U32();
    // The 12-byte header has 16-bit sizes and ends at the bit count, so the fields it lacks,
    // compression among them, stay at the zero set above.
    if (info->headerSize == 12) {
        info->width = file.I16();
        info->height = file.I16();
        info->planes = file.U16();
        info->bitCount = file.U16();
    } else {
        info->width = file.I32();
        info->height = file.I32();
        info->planes = file.U16();
        info->bitCount = file.U16();
        info->compression = file.U32();
        info->imageSize = file.U32();
        info->xPelsPerMeter = file.I32();
        info->yPelsPerMeter = file.I32();
        info->colorsUsed = file.U32();
        info->colorsImportant = file.U32();
    }
    return file.ok() ? kBmpOk : kBmpReadError;
}

// The result depends on the depth: 0 is failure; at 1 bit it is 2 when clear bits are white and 1
// otherwise; at 24 bits it is 1; else it is the number of entries read.
int BmpReadColorTable(support::ByteReader& file, const BmpInfo& info, BmpColorTable* table, int* count) {
    std::memset(table, 0, sizeof *table);
    *count = 0;
    const size_t tableAt = kFileHeaderBytes + info.headerSize;
    if (info.bitCount == 1) {
        // Only the first entry matters: whether clear bits are white.
        support::ByteReader entry(file.data(), file.size());
        // A separate reader keeps the position of file unchanged, and a missing entry is no error
        // here: the result is then 1.
        entry.Seek(tableAt);
        const uint8_t* first = entry.Take(3);
        *count = 1;
        return first && first[2] == 255 ? 2 : 1;
    }
    if (info.bitCount == 24) {
        *count = 24;
        return 1;
    }
    const uint32_t addressable = std::min<uint32_t>(256, 1u << info.bitCount);
    const uint32_t declared = info.colorsUsed ? info.colorsUsed : addressable;
    // The declared count is cut to what the bit depth can address: at 4 bits, 0 means 16, 20
    // becomes 16 and 10 stays 10. n is at least 1, so a result of 0 means failure and not an empty
    // table.
    const uint32_t n = std::min(declared, addressable);
    const size_t entryBytes = info.headerSize == 12 ? 3 : 4;
    if (!file.Seek(tableAt)) return 0;
    const uint8_t* bytes = file.Take(n * entryBytes);
    if (!bytes) return 0;
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(table->entries[i], bytes + i * entryBytes, 3);
    *count = static_cast<int>(n);
    return *count;
}

bool BmpSeekPixels(support::ByteReader& file) {
    // The pixel offset is stored at byte 10 of the file header, so the pixels need not follow the
    // table directly.
    if (!file.Seek(10)) return false;
    const uint32_t offset = file.U32();
    return file.ok() && file.Seek(offset);
}

int BmpReadRows24(support::ByteReader& file, const BmpInfo& info, RasterImage* image) {
    // The image's stride doubles as the file's row length, so the image must be 24-bit and of the
    // file's width.
    const size_t stride = static_cast<size_t>(image->stride);
    std::vector<uint8_t> buffer;
    for (int i = 0; i < Rows(info); ++i) {
        int pixels = 0;
        const uint8_t* row = NextRow(file, stride, 24, info.width, buffer, &pixels);
        if (!row) break;
        std::memcpy(RasterImagePixelAddress(image, 0, ImageRow(info, i)), row, size_t(pixels) * 3);
    }
    return kBmpOk;
}

int BmpReadRowsIndexed(support::ByteReader& file, const BmpInfo& info, const BmpColorTable& table, int count,
                       RasterImage* image) {
    const size_t stride = static_cast<size_t>(IndexedStride(info));
    std::vector<uint8_t> buffer;
    for (int i = 0; i < Rows(info); ++i) {
        int pixels = 0;
        const uint8_t* row = NextRow(file, stride, info.bitCount, info.width, buffer, &pixels);
        if (!row) break;
        uint8_t* out = RasterImagePixelAddress(image, 0, ImageRow(info, i));
        for (int x = 0; x < pixels; ++x, out += 3) {
            // Two pixels share a byte at 4 bits: read only the byte this pixel lies in.
            const int index =
                info.bitCount == 4 ? (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F) : row[x];
            // An index past the table is black (the image starts zeroed).
            if (index < count) std::memcpy(out, table.entries[index], 3);
        }
    }
    return kBmpOk;
}

int BmpReadRows1(support::ByteReader& file, const BmpInfo& info, int tableResult, RasterImage* image) {
    const size_t stride = static_cast<size_t>(BitsStride(info));
    const bool setIsWhite = tableResult == 1;
    std::vector<uint8_t> buffer;
    for (int i = 0; i < Rows(info); ++i) {
        int pixels = 0;
        const uint8_t* row = NextRow(file, stride, 1, info.width, buffer, &pixels);
        if (!row) break;
        uint8_t* out = RasterImagePixelAddress(image, 0, ImageRow(info, i));
        for (int x = 0; x < pixels; ++x, out += 3) {
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
            // A bit equal to setIsWhite gives white: with tableResult 2, setIsWhite is false and
            // clear bits become 255.
            std::memset(out, set == setIsWhite ? 255 : 0, 3);
        }
    }
    return kBmpOk;
}

int BmpReadBytes(const uint8_t* data, size_t size, RasterImage** image) {
    *image = nullptr;
    support::ByteReader file(data, size);
    BmpInfo info;
    const int header = BmpReadHeader(&info, file);
    if (header != kBmpOk) return kBmpNotBitmap;
    if (info.compression != 0 || info.planes != 1) return kBmpNotBitmap;
    if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24)
        return kBmpNotBitmap;
    // The one height Rows cannot negate without overflow becomes 0 and fails the next check.
    const int rows = info.height == std::numeric_limits<int32_t>::min() ? 0 : Rows(info);
    if (info.width <= 0 || info.width > kBmpMaxSide || rows <= 0 || rows > kBmpMaxSide) return kBmpNotBitmap;

    BmpColorTable table;
    int count = 0;
    const int tableResult = BmpReadColorTable(file, info, &table, &count);
    if (tableResult == 0) return kBmpReadError;

    const int64_t stride = RasterStrideFor(info.width, 24);
    if (stride < 0 || uint64_t(stride) * uint64_t(rows) > kBmpMaxImageBytes) return kBmpOutOfMemory;
    RasterImage* out = RasterImageCreate(RIMG_RGB24, info.width, rows, Resolution(info.xPelsPerMeter),
                                         Resolution(info.yPelsPerMeter));
    if (!out) return kBmpOutOfMemory;
    // Rows the file does not hold stay black.
    std::memset(out->pixels, 0, out->pixelBytes);
    if (!BmpSeekPixels(file)) {
        // The image belongs to this function until it is handed over at the end, so a failure here
        // must free it; *image stays null.
        RasterImageFree(out);
        return kBmpReadError;
    }
    int result;
    if (info.bitCount == 24)
        result = BmpReadRows24(file, info, out);
    else if (info.bitCount == 1)
        result = BmpReadRows1(file, info, tableResult, out);
    else
        result = BmpReadRowsIndexed(file, info, table, count, out);
    *image = out;
    return result;
}

int BmpReadFile(const char* path, RasterImage** image) {
    *image = nullptr;
    OFSTRUCT reopen{};
    const HFILE file = OpenFile(path, &reopen, OF_READ);
    if (file == HFILE_ERROR) return kBmpCannotOpen;
    // Seeking to the end (origin 2) yields the size; the second seek returns to the start for
    // reading.
    const LONG size = _llseek(file, 0, 2);
    if (size < 0 || _llseek(file, 0, 0) != 0) {
        _lclose(file);
        return kBmpReadError;
    }
    // A file far larger than the largest image the reader takes is not a paint-area bitmap.
    if (uint64_t(size) > kBmpMaxImageBytes + (1u << 20)) {
        _lclose(file);
        return kBmpOutOfMemory;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t have = 0;
    while (have < bytes.size()) {
        const UINT chunk = static_cast<UINT>(std::min<size_t>(kBmpMaxRead, bytes.size() - have));
        const UINT got = _lread(file, bytes.data() + have, chunk);
        // A read error or early end only stops the loop; the bytes read so far are still decoded.
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR)) break;
        have += got;
    }
    _lclose(file);
    bytes.resize(have);
    return BmpReadBytes(bytes.data(), bytes.size(), image);
}

bool PaintAreaSourcePart(int b, int c, int d, int e, int* width, int* height) {
    *width = *height = 0;
    if (b <= 0 || c <= 0 || d <= 0 || e <= 0) return false;
    int64_t w, h;
    // These are whole-number divisions: b / c >= 1 holds when b is at least c, but d / e > 1 only
    // when d is at least twice e.
    if (b / c >= 1) {
        if (d / e > 1) {
            w = d;
            // With b = 4, c = 3, d = 1000 and e = 400, h is 3 * 1000 / 4 = 750, which the clamp
            // below cuts to 400.
            h = int64_t{c} * d / b;
        } else {
            // With b = 4, c = 3, d = 1000 and e = 600, d / e is 1, so w is 4 * 600 / 3 = 800 and h
            // is 600.
            w = int64_t{b} * e / c;
            h = e;
        }
    } else if (d / e > 1) {
        w = d;
        h = int64_t{b} * d / c;
    } else {
        w = int64_t{c} * e / b;
        h = e;
    }
    // The source part never reaches past the source.
    *width = static_cast<int>(std::clamp<int64_t>(w, 1, d));
    *height = static_cast<int>(std::clamp<int64_t>(h, 1, e));
    return true;
}

namespace {

// A library string of at most 50 characters appended at text + *length.
void AppendString(char* text, size_t* length, size_t capacity, UINT id) {
    // The size given to LoadStringA includes the ending zero, so 51 allows 50 characters. *length
    // leaves that zero out, and the next call writes over it. With room for the zero alone,
    // nothing is added.
    if (*length + 1 >= capacity) return;
    const int n = LoadStringA(LibResourceModule, id, text + *length,
                              static_cast<int>(std::min<size_t>(51, capacity - *length)));
    *length += n > 0 ? size_t(n) : 0;
}

} // namespace

void ColorUiFileFilter(ColorUiFileTypes* types, int set) {
    std::memset(types, 0, sizeof *types);
    struct Set {
        UINT filter[3];
        UINT title;
        UINT extension;
    };
    static constexpr Set kSets[] = {
        {{14412, 14414, 14413}, 14443, 14426}, {{14412, 0, 0}, 14444, 14426}, {{14446, 0, 0}, 14447, 14482},
        {{14446, 0, 0}, 14448, 14482},         {{14412, 0, 0}, 14445, 14426},
    };
    if (set < 1 || set > 5) return;
    const Set& s = kSets[set - 1];
    for (UINT id : s.filter)
        if (id) AppendString(types->filter, &types->filterLength, sizeof types->filter, id);
    size_t length = 0;
    AppendString(types->title, &length, sizeof types->title, s.title);
    length = 0;
    AppendString(types->extension, &length, sizeof types->extension, s.extension);
    // The filter's own last character separates its pairs.
    if (types->filterLength > 0) {
        // Taken as a copy, because the loop replaces this very character too: a|b| becomes two
        // zero-ended strings, and the zero after them ends the list.
        const char separator = types->filter[types->filterLength - 1];
        for (size_t i = 0; i < types->filterLength; ++i)
            if (types->filter[i] == separator) types->filter[i] = '\0';
    }
}

void ColorUiFileError(HWND owner, const char* path, int code) {
    UINT id = 0;
    switch (code) {
    case 2:
        id = 14450;
        break;
    case 3:
        id = 14451;
        break;
    case 4:
        id = 14449;
        break;
    case 5:
        id = 14452;
        break;
    case 6:
        id = 14434;
        break;
    default:
        return;
    }
    char format[201] = {};
    char caption[201] = {};
    LoadStringA(LibResourceModule, id, format, sizeof format);
    LoadStringA(LibResourceModule, 14336, caption, sizeof caption);
    // The format's one %s takes the path; the text is cut to the box's 200 characters.
    std::string text = format;
    // A plain replacement, not a printf call: percent signs in the path stay as they are, and a
    // null path becomes empty text.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path ? path : "");
    text.resize(std::min<size_t>(text.size(), 200));
    MessageBoxA(owner, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}
