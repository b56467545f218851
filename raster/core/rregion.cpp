// Alpha masks (a weight byte per pixel) and clip regions (1-bit regions as run-length rows):
// creation, copies, conversions to and from images, and the span walk the compositing loops use.
#include "raster.h"
#include "raster-private.h"
#include "rdraw.h"

#include <algorithm>
#include <climits>
#include <cstring>

using raster_detail::BlockSize;
using raster_detail::LoadI32;
using raster_detail::LoadU16;
using raster_detail::StoreI32;
using raster_detail::StoreU16;

namespace {

// A row begins with its own length in bytes, header included, followed by 16-bit runs that
// alternate outside and inside, starting outside.
constexpr int kRowHeader = 4;
// The header and a single run of zero: the last outside run extends past the width, so this is a
// clear row for any width.
constexpr int kEmptyRowBytes = 6;
// Encoded blocks start at a multiple of this size and grow by it.
constexpr size_t kRegionChunk = 4096;

// The structure and its weights share one block, so freeing the mask frees both. The weights
// themselves are left unset for the caller to fill.
AlphaMask* MaskAlloc(int width, int height, int64_t stride) {
    const int64_t bytes = BlockSize(stride, height);
    if (width < 0 || height < 0 || stride < 0 || bytes < 0 ||
        static_cast<uint64_t>(bytes) + sizeof(AlphaMask) > kRasterMaxBlock)
        return nullptr;
    auto* mask = static_cast<AlphaMask*>(RasterAlloc(sizeof(AlphaMask) + static_cast<size_t>(bytes)));
    if (!mask) return nullptr;
    mask->width = width;
    mask->height = height;
    mask->stride = static_cast<int32_t>(stride);
    mask->dataBytes = static_cast<uint32_t>(bytes);
    mask->data = reinterpret_cast<uint8_t*>(mask + 1);
    // Weights are one byte a pixel; the bytes past them are cleared, as an image's row padding.
    for (int64_t row = 0; width < stride && row < height; ++row)
        std::memset(mask->data + row * stride + width, 0, static_cast<size_t>(stride - width));
    return mask;
}

// Encodes 1-bit rows into a growing block.
class RowEncoder {
  public:
    ~RowEncoder() { RasterFree(block_); }
    bool Start(int height) {
        const uint64_t bytes = static_cast<uint64_t>(height) * kEmptyRowBytes;
        // Six bytes is the least a row can take, so this is a lower bound rounded up to whole
        // chunks: 1000 rows need 6000 bytes and get 8192. Reserve adds more as rows turn out
        // longer.
        capacity_ = static_cast<size_t>((bytes + kRegionChunk - 1) / kRegionChunk * kRegionChunk);
        if (capacity_ > kRasterMaxBlock) return false;
        block_ = static_cast<uint8_t*>(RasterAlloc(capacity_));
        return block_ != nullptr;
    }
    // One row of `width` pixels: `left` clear ones, `count` from `bits` (most significant bit
    // first), the rest clear.
    bool EncodeRow(const uint8_t* bits, int left, int count, int width) {
        // Kept as an offset because Put may reallocate the block and move it. The length can be
        // written only once the runs are known.
        const size_t rowStart = used_;
        if (!Reserve(kRowHeader)) return false;
        used_ += kRowHeader;
        const VirtualRow row{bits, left, count};
        int j = 0;
        // Ten pixels with only 2 to 5 set become the runs 2, 4, 4. A stretch beyond kRegionMaxRun
        // is cut by a zero run of the other kind, which keeps odd positions inside. A row that
        // starts set begins with a zero run.
        for (;;) {
            const int outside = row.Run(j, width, false);
            if (!Put(outside)) return false;
            j += outside;
            if (j == width) break;
            const int inside = row.Run(j, width, true);
            if (!Put(inside)) return false;
            j += inside;
            if (j == width) break;
        }
        StoreI32(block_ + rowStart, static_cast<int32_t>(used_ - rowStart));
        return true;
    }
    // The `n` bytes of rows written from `from` on, written `times` again at the end (the copies
    // doubled each time: long stretches of clear rows cost a few copies).
    bool Repeat(size_t from, size_t n, size_t times) {
        const size_t total = n * times;
        if (!total) return true;
        if (!Reserve(total)) return false;
        // Taken after Reserve, which may move the block. For n = 6 and 5 times, 6 bytes are copied
        // first, then 6, 12 and 6; source and target never overlap, as each copy reads only what
        // is already written.
        uint8_t* out = block_ + used_;
        std::memcpy(out, block_ + from, n);
        for (size_t done = n; done < total; done += std::min(done, total - done))
            std::memcpy(out + done, out, std::min(done, total - done));
        used_ += total;
        return true;
    }
    size_t used() const { return used_; }
    // Hands the block to the caller and clears the member, so that the destructor doesn't free it
    // too.
    uint8_t* Take() {
        uint8_t* b = block_;
        block_ = nullptr;
        return b;
    }
    size_t capacity() const { return capacity_; }

  private:
    // A row of bits with clear margins either side.
    struct VirtualRow {
        const uint8_t* bits;
        int left, count;
        // The pixels of kind `set` from j on, up to the width and the longest run.
        int Run(int j, int width, bool set) const {
            int n = 0;
            // One run may cross from the left margin through the bits into the right margin, so
            // the loop goes on until the kind changes or a limit is met. With count zero every
            // position is a margin and bits is never read, so it may then be null.
            while (j + n < width && n < kRegionMaxRun) {
                const int at = j + n;
                if (at < left || at >= left + count) {
                    // A margin: clear up to the bits or to the width.
                    if (set) break;
                    // This is measured from j and replaces n, so it already includes what was
                    // counted before.
                    n = std::min((at < left ? left : width) - j, kRegionMaxRun);
                    continue;
                }
                // The bits of the run's kind up to the end of the bits, the width or the longest run.
                const int b = at - left;
                const int end = static_cast<int>(
                    std::min({int64_t{count}, int64_t{b} + width - at, int64_t{b} + kRegionMaxRun - n}));
                const int same = SameBits(b, end, set);
                n += same;
                // Stopping short of the end means a bit of the other kind was met; otherwise the
                // run may continue in the margin.
                if (b + same < end) break;
            }
            return n;
        }
        // How many bits from b on (before end) are `set`: eight bytes at a time where they can be.
        int SameBits(int b, int end, bool set) const {
            // The XOR turns wanted bits into zeros, so the first one bit left marks the end of the
            // run.
            const uint64_t flip = set ? ~uint64_t{0} : 0;
            int k = b;
            while (k < end) {
                // Only on a byte boundary and with 64 bits left before the end, so the eight-byte
                // read stays within the row's bits.
                if ((k & 7) == 0 && k + 64 <= end) {
                    uint64_t word;
                    std::memcpy(&word, bits + (k >> 3), 8);
                    // The first pixel in the highest bit.
                    word = __builtin_bswap64(word) ^ flip;
                    if (word) return k + __builtin_clzll(word) - b;
                    k += 64;
                    continue;
                }
                const int shift = k & 7;
                // The shift drops the pixels before k. Looking for set bits in 0xE0 leaves 0x1F,
                // which has 27 leading zeros as a 32-bit value; less 24 that is 3 pixels. The
                // result is capped at end because the byte may hold bits beyond it.
                const auto rest = static_cast<uint8_t>((bits[k >> 3] ^ static_cast<uint8_t>(flip)) << shift);
                if (rest) return std::min(k + __builtin_clz(rest) - 24, end) - b;
                k += 8 - shift;
            }
            return end - b;
        }
    };
    bool Reserve(size_t n) {
        while (used_ + n > capacity_) {
            if (capacity_ + kRegionChunk > kRasterMaxBlock) return false;
            // The member is replaced only after the call succeeds, so on failure the destructor
            // still has the old block to free. Pointers into the block don't survive this call.
            auto* grown = static_cast<uint8_t*>(RasterRealloc(block_, capacity_ + kRegionChunk));
            if (!grown) return false;
            block_ = grown;
            capacity_ += kRegionChunk;
        }
        return true;
    }
    bool Put(int run) {
        if (!Reserve(2)) return false;
        // A run has 16 bits; Run keeps each one within kRegionMaxRun before it arrives here.
        StoreU16(block_ + used_, static_cast<uint32_t>(run));
        used_ += 2;
        return true;
    }

    uint8_t* block_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

int RunCount(const uint8_t* row) {
    return (LoadI32(row) - kRowHeader) / 2;
}

int Run(const uint8_t* row, int i) {
    return LoadU16(row + kRowHeader + 2 * i);
}

// The box of the pixels inside, grown a row at a time.
struct RowBox {
    int64_t left = INT64_MAX, right = -1;
    int bottom = 0, top = -1;
    void Add(const uint8_t* row, int y, int width) {
        const int runs = RunCount(row);
        int64_t x = 0, first = -1, end = -1;
        for (int i = 0; i < runs && x < width; ++i) {
            const int run = Run(row, i);
            // Zero inside runs merely join the pieces of a long outside stretch and must not widen
            // the box. For the runs 2, 4, 4 the row covers 2 to 5.
            if ((i & 1) && run > 0) {
                if (first < 0) first = x;
                end = std::min<int64_t>(x + run, width);
            }
            x += run;
        }
        if (first < 0) return;
        if (top < bottom) bottom = y;
        top = y;
        left = std::min(left, first);
        right = std::max(right, end - 1);
    }
    void Store(ClipRegion* region) const {
        const bool any = top >= bottom;
        region->boxLeft = any ? static_cast<int32_t>(left) : 0;
        region->boxRight = any ? static_cast<int32_t>(right) : -1;
        region->boxBottom = any ? bottom : 0;
        region->boxTop = any ? top : -1;
    }
};

} // namespace

AlphaMask* AlphaMaskCreate(int width, int height) {
    // Rows are padded to a multiple of four bytes, so width 5 takes 8. The sum is 64-bit so that
    // widths close to the int limit don't overflow.
    return MaskAlloc(width, height, (static_cast<int64_t>(width) + 3) & ~int64_t{3});
}

int AlphaMaskFree(AlphaMask* mask) {
    return RasterFree(mask);
}

AlphaMask* AlphaMaskFromGrey(const RasterImage* image) {
    if (!image || image->type != RIMG_GREY8 || !image->pixels) return nullptr;
    // Taking over the image's stride gives both the same row layout, which is what allows a single
    // copy for all rows.
    AlphaMask* mask = MaskAlloc(image->width, image->height, image->stride);
    if (!mask) return nullptr;
    std::memcpy(mask->data, image->pixels, mask->dataBytes);
    return mask;
}

int AlphaMaskFill(AlphaMask* mask, int value) {
    if (!mask) return 0;
    std::memset(mask->data, value & 0xFF, mask->dataBytes);
    return 1;
}

// The image shares the mask's weights instead of copying them: writing to either shows in the
// other, and the mask must outlive the use of the image.
RasterImage* AlphaMaskAsImage(AlphaMask* mask) {
    if (!mask) return nullptr;
    auto* image = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage)));
    if (!image) return nullptr;
    *image = RasterImage{};
    image->type = RIMG_GREY8;
    image->storage = kStoragePlain;
    image->width = mask->width;
    image->height = mask->height;
    image->planes = 1;
    image->bitsPerPixel = 8;
    image->stride = mask->stride;
    image->pixelBytes = mask->dataBytes;
    image->pixels = mask->data;
    return image;
}

AlphaMask* AlphaMaskCopy(const AlphaMask* mask) {
    if (!mask) return nullptr;
    AlphaMask* copy = MaskAlloc(mask->width, mask->height, mask->stride);
    if (!copy) return nullptr;
    std::memcpy(copy->data, mask->data, mask->dataBytes);
    return copy;
}

ClipRegion* ClipRegionCreate(int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    auto* region = static_cast<ClipRegion*>(RasterAlloc(sizeof(ClipRegion)));
    if (!region) return nullptr;
    region->width = width;
    region->height = height;
    region->reserved = 0;
    region->dataBytes = 0;
    // These pointers are set before ClipRegionClear, which frees the old data and, through the
    // indexing, the old row starts.
    region->data = nullptr;
    region->rowStarts = nullptr;
    region->indexed = nullptr;
    if (!ClipRegionClear(region)) {
        RasterFree(region);
        return nullptr;
    }
    return region;
}

int ClipRegionFree(ClipRegion* region) {
    if (!region) return 1;
    RasterFree(region->rowStarts);
    RasterFree(region->data);
    return RasterFree(region);
}

bool ClipRegionClear(ClipRegion* region) {
    if (!region) return false;
    const int64_t bytes = BlockSize(region->height, kEmptyRowBytes);
    if (bytes < 0) return false;
    // The new rows are complete before the old ones are released, so a failed allocation leaves
    // the region as it was.
    auto* data = static_cast<uint8_t*>(RasterAlloc(static_cast<size_t>(bytes)));
    if (!data) return false;
    for (int y = 0; y < region->height; ++y) {
        StoreI32(data + kEmptyRowBytes * y, kEmptyRowBytes);
        StoreU16(data + kEmptyRowBytes * y + kRowHeader, 0);
    }
    RasterFree(region->data);
    region->data = data;
    region->dataBytes = static_cast<uint32_t>(bytes);
    ClipRegionIndexRows(region); // (without an index the rows are walked)
    return true;
}

ClipRegion* ClipRegionCopy(const ClipRegion* region) {
    if (!region) return nullptr;
    auto* copy = static_cast<ClipRegion*>(RasterAlloc(sizeof(ClipRegion)));
    if (!copy) return nullptr;
    *copy = *region;
    // The structure copy also took the source's index pointer; unless it is cleared,
    // ClipRegionIndexRows would free the source's index.
    copy->rowStarts = nullptr;
    copy->indexed = nullptr;
    copy->data = static_cast<uint8_t*>(RasterAlloc(region->dataBytes));
    if (!copy->data) {
        RasterFree(copy);
        return nullptr;
    }
    if (region->dataBytes) std::memcpy(copy->data, region->data, region->dataBytes);
    ClipRegionIndexRows(copy);
    return copy;
}

// Places the bits with their first column and row at x, y in a region of the given size, clear
// elsewhere. Bits that don't fit wholly inside give null, with the sums formed in 64 bits.
ClipRegion* ClipRegionFromBitsAt(const RasterImage* bits, int x, int y, int width, int height) {
    if (!bits || bits->type != RIMG_BITS1 || !bits->pixels || x < 0 || y < 0 || width < 0 || height < 0 ||
        int64_t{x} + bits->width > width || int64_t{y} + bits->height > height)
        return nullptr;
    RowEncoder encoder;
    if (!encoder.Start(height)) return nullptr;
    // The rows above and below the bits are all clear: the first is encoded, the others copied.
    size_t clearAt = 0, clearBytes = 0;
    auto clear = [&](int rows) {
        if (rows <= 0) return true;
        // The encoded clear row is remembered across both calls, so the rows after the bits are
        // copied from those before them if there were any.
        if (!clearBytes) {
            clearAt = encoder.used();
            if (!encoder.EncodeRow(nullptr, x, 0, width)) return false;
            clearBytes = encoder.used() - clearAt;
            --rows;
        }
        return encoder.Repeat(clearAt, clearBytes, static_cast<size_t>(rows));
    };
    if (!clear(y)) return nullptr;
    for (int r = 0; r < bits->height; ++r)
        if (!encoder.EncodeRow(bits->pixels + static_cast<size_t>(r) * bits->stride, x, bits->width, width))
            return nullptr;
    if (!clear(height - y - bits->height)) return nullptr;
    auto* region = static_cast<ClipRegion*>(RasterAlloc(sizeof(ClipRegion)));
    if (!region) return nullptr;
    region->width = width;
    region->height = height;
    region->reserved = 0;
    // The size recorded is the whole block, including unused space after the last row; the height,
    // not this size, tells where the rows end.
    region->dataBytes = static_cast<uint32_t>(encoder.capacity());
    region->data = encoder.Take();
    // The index and box as ClipRegionIndexRows makes them, but only the bits' rows are read: the
    // clear ones about them are all of one length.
    const int64_t indexBytes = BlockSize(height, sizeof(uint32_t));
    auto* starts = height > 0 && indexBytes > 0
                       ? static_cast<uint32_t*>(RasterAlloc(static_cast<size_t>(indexBytes)))
                       : nullptr;
    RowBox box;
    if (starts) {
        const auto clearStep = static_cast<uint32_t>(clearBytes);
        for (int r = 0; r < y; ++r)
            starts[r] = static_cast<uint32_t>(r) * clearStep;
        // With three clear rows of 6 bytes first, their starts are 0, 6 and 12, and the first row
        // of bits begins at 18. From there each start follows from the stored length of the row
        // before.
        uint32_t at = static_cast<uint32_t>(y) * clearStep;
        for (int r = y; r < y + bits->height; ++r) {
            starts[r] = at;
            box.Add(region->data + at, r, width);
            at += static_cast<uint32_t>(LoadI32(region->data + at));
        }
        for (int r = y + bits->height; r < height; ++r)
            starts[r] = at + static_cast<uint32_t>(r - y - bits->height) * clearStep;
    }
    region->rowStarts = starts;
    // Records which data block the index describes, so that ClipRegionRow can tell whether it
    // still applies.
    region->indexed = starts ? region->data : nullptr;
    box.Store(region);
    return region;
}

ClipRegion* ClipRegionFromBits(const RasterImage* image) {
    if (!image) return nullptr;
    return ClipRegionFromBitsAt(image, 0, 0, image->width, image->height);
}

RasterImage* ClipRegionToBits(const ClipRegion* region) {
    if (!region) return nullptr;
    RasterImage* image = RasterImageCreate(RIMG_BITS1, region->width, region->height, 0, 0);
    if (!image) return nullptr;
    const uint8_t* row = region->data;
    for (int y = 0; y < region->height; ++y) {
        uint8_t* bits = image->pixels + static_cast<size_t>(y) * image->stride;
        std::memset(bits, 0, static_cast<size_t>(image->stride));
        const int runs = RunCount(row);
        int64_t x = runs > 0 ? Run(row, 0) : 0;
        for (int i = 1; i < runs && x < region->width; i += 2) {
            const int64_t inside = Run(row, i);
            // A run may be longer than what is left of the row, so it is cut at the width.
            const int64_t count = x + inside > region->width ? region->width - x : inside;
            BitRowSetRun(bits, static_cast<int>(x), static_cast<int>(count), 1);
            x += inside + (i + 1 < runs ? Run(row, i + 1) : 0);
        }
        row += LoadI32(row);
    }
    return image;
}

// Old index and box are dropped first, and the new ones are stored only after every row has passed
// the length checks. On failure there is no index, and ClipRegionRow walks the rows instead.
bool ClipRegionIndexRows(ClipRegion* region) {
    if (!region) return false;
    RasterFree(region->rowStarts);
    region->rowStarts = nullptr;
    region->indexed = nullptr;
    RowBox{}.Store(region);
    if (region->height <= 0 || !region->data) return region->height <= 0;
    const int64_t bytes = BlockSize(region->height, sizeof(uint32_t));
    auto* starts = bytes < 0 ? nullptr : static_cast<uint32_t*>(RasterAlloc(static_cast<size_t>(bytes)));
    if (!starts) return false;
    RowBox box;
    uint64_t at = 0;
    for (int y = 0; y < region->height; ++y) {
        // The header must lie within the block before its length is read. That length must then
        // cover at least the header and end within the block, or the following row would be looked
        // for in the wrong place.
        const int64_t length = at + kRowHeader <= region->dataBytes ? LoadI32(region->data + at) : -1;
        if (length < kRowHeader || at + static_cast<uint64_t>(length) > region->dataBytes) {
            RasterFree(starts);
            return false;
        }
        starts[y] = static_cast<uint32_t>(at);
        box.Add(region->data + at, y, region->width);
        at += static_cast<uint64_t>(length);
    }
    region->rowStarts = starts;
    region->indexed = region->data;
    box.Store(region);
    return true;
}

// The caller must keep y between 0 and height - 1, as it isn't checked here. Without a matching
// index the cost grows with y, because each earlier row's length has to be read.
const uint8_t* ClipRegionRow(const ClipRegion* region, int y) {
    if (region->rowStarts && region->indexed == region->data) return region->data + region->rowStarts[y];
    const uint8_t* row = region->data;
    for (int i = 0; i < y; ++i)
        row += LoadI32(row);
    return row;
}

// Finds the first inside run that ends after x, which may contain x or begin later. For 2, 4, 4, x
// = 3 and x = 0 both give start 2 and length 4, and x = 7 gives -1. The length can be zero where a
// long outside stretch was split.
int ClipRegionFirstSpan(const uint8_t* row, int x, int* start, int* length) {
    const int runs = RunCount(row);
    int64_t position = 0;
    for (int i = 0; i < runs; ++i) {
        const int run = Run(row, i);
        if (i & 1) {
            if (position + run > x) {
                *start = static_cast<int>(position);
                *length = run;
                return i;
            }
        }
        position += run;
    }
    return -1;
}

// Tells whether x is inside and gives the stretch around it, with to being exclusive. For 2, 4, 4,
// x = 3 gives true with 2 to 6, and x = 7 gives false with 6 to INT_MAX. A caller can go on from
// to, though a stretch split at the longest run arrives in pieces.
bool ClipRegionStretchAt(const uint8_t* row, int x, int* from, int* to) {
    const int runs = RunCount(row);
    int64_t position = 0;
    for (int i = 0; i < runs; ++i) {
        const int run = Run(row, i);
        // The last run outside goes on past the width.
        const bool inside = i & 1, open = i + 1 == runs && !inside;
        if (open || position + run > x) {
            *from = static_cast<int>(position);
            *to = open ? INT_MAX : static_cast<int>(position + run);
            return inside;
        }
        position += run;
    }
    *from = static_cast<int>(position);
    *to = INT_MAX;
    // Reached when the row ends with an inside run and x lies past it: all that follows is
    // outside.
    return false;
}

// A quick test for rows that need no span walk. A clear row gives an empty stretch, from equal to
// to; with more than three runs it returns false and leaves both outputs untouched.
bool ClipRegionSingleStretch(const uint8_t* row, int* from, int* to) {
    const int runs = RunCount(row);
    if (runs > 3) return false;
    // Outside, inside, outside: the last run, outside, goes on past the width.
    *from = runs >= 2 ? Run(row, 0) : 0;
    *to = runs >= 2 ? *from + Run(row, 1) : *from;
    return true;
}

// Steps by two to stay on inside runs, starting from an index returned by ClipRegionFirstSpan or
// by an earlier call. The advance is measured from the start of the current span: for 2, 4, 3, 1
// and index 1 it is 7, taking start 2 to 9, with length 1.
int ClipRegionNextSpan(const uint8_t* row, int* advance, int* length, int index) {
    const int runs = RunCount(row);
    if (index < 0 || index + 2 >= runs) return -1;
    *advance = Run(row, index) + Run(row, index + 1);
    *length = Run(row, index + 2);
    return index + 2;
}

bool ClipRegionContains(const ClipRegion* region, int x, int y) {
    if (!ClipRegionHasData(region) || y < 0 || y >= region->height || x < 0 || x >= region->width)
        return false;
    int start = 0, length = 0;
    // The span found may lie wholly to the right of x, so its start has to be compared as well.
    return ClipRegionFirstSpan(ClipRegionRow(region, y), x, &start, &length) >= 0 && start <= x;
}
