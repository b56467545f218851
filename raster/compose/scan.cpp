// The scan drivers shared by every operation family: the row context of a pair, the unscaled
// row walk, and the two scaled walks between rectangles of different sizes: nearest row and
// pixel replication, and smooth resampling (area averaging to shrink, linear interpolation to
// stretch) through an intermediate row format chosen by the pair.
#include "scan.h"

#include "raster-private.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using blendrows::WithByteQuotient;
using raster_detail::LoadI32;

bool IsBits(int type, int bits) {
    return type == RIMG_BITS1 || (type == RIMG_INDEXED && bits == 1);
}

const uint8_t* NextRegionRow(const uint8_t* row) {
    return row ? row + LoadI32(row) : nullptr;
}

using Buffer = raster_detail::RasterBlockPtr<uint8_t>;

Buffer Allocate(int64_t bytes) {
    if (bytes < 0 || static_cast<uint64_t>(bytes) > kRasterMaxBlock) return Buffer();
    return Buffer(static_cast<uint8_t*>(RasterAlloc(static_cast<size_t>(bytes ? bytes : 1))));
}

// A record of the intermediate format that only describes rows (no pixel block).
RasterImagePtr MakeTemp(int type, const RasterImage* destination, const RasterImage* source) {
    auto* image = static_cast<RasterImage*>(RasterAlloc(sizeof(RasterImage)));
    if (!image) return RasterImagePtr();
    *image = RasterImage{};
    image->type = type;
    image->storage = kStoragePlain;
    image->width = destination->width;
    image->height = destination->height;
    image->planes = 1;
    image->bitsPerPixel = type == RIMG_RGB24 ? 24 : type == RIMG_CMYK32 ? 32 : type == RIMG_BITS1 ? 1 : 8;
    if (type == RIMG_INDEXED) {
        image->palette = source->palette;
        image->flags = kImageForeignPalette;
    }
    return RasterImagePtr(image);
}

int ScanKind(const RasterImage* image) {
    if (image->type == RIMG_INDEXED) return image->bitsPerPixel == 8 ? RIMG_INDEXED : 0;
    return image->type;
}

// The row format a nearest scan replicates: the source's own, except 1-bit into 1-bit, which
// goes through grey bytes.
int NearestIntermediate(int dst, int src) {
    return dst == RIMG_BITS1 && src == RIMG_BITS1 ? RIMG_GREY8 : src;
}

// The row format a smooth scan interpolates in.
int SmoothIntermediate(int dst, int src) {
    switch (src) {
    case RIMG_BITS1:
        return dst == RIMG_RGB24 ? RIMG_RGB24 : RIMG_GREY8;
    case RIMG_GREY8:
        return RIMG_GREY8;
    case RIMG_INDEXED:
        return dst == RIMG_GREY8 ? RIMG_GREY8 : RIMG_RGB24;
    default:
        return src; // RGB, CMYK
    }
}

// Converts a 1-bit or indexed source row into the smooth intermediate format.
void ConvertRow(uint8_t* out, int outType, const uint8_t* src, const RowContext& rc, int count) {
    const int srcType = rc.sourceType;
    if (srcType == RIMG_BITS1) {
        if (outType == RIMG_RGB24)
            RowBitsToRgb(out, src, rc.sourceBitOffset, count);
        else
            RowBitsToGrey(out, src, rc.sourceBitOffset, count);
    } else if (srcType == RIMG_INDEXED) {
        if (outType == RIMG_GREY8)
            RowIndex8ToGrey(out, src, rc.sourcePalette, count);
        else
            IndexedRowToRgb8(out, src, rc.sourcePalette, count);
    }
}

// Where each destination pixel of a nearest row takes its bytes: source pixel i covers the
// destination pixels up to (i + 1) dw / sw, counted by an accumulator (the same for every row).
// `offsets` holds byte offsets into the source row (pixel x unit).
void NearestOffsets(int32_t* offsets, int unit, int sw, int dw) {
    int64_t acc = 0;
    int j = 0;
    for (int i = 0; i < sw; ++i)
        for (acc += dw; acc >= sw; acc -= sw)
            offsets[j++] = i * unit;
}

// Pixel j of `out` is the pixel of U bytes at src + offsets[j], for j < count. A 3-byte pixel
// moves as 4 bytes (the next pixel's store puts the extra byte right) for j < wide, where the
// source has a byte past the pixel, so `out` needs one byte of room past its last pixel.
template <int U>
void GatherPixels(uint8_t* out, const uint8_t* src, const int32_t* offsets, int wide, int count) {
    int j = 0;
    if constexpr (U == 3)
        for (; j < wide; ++j)
            std::memcpy(out + static_cast<ptrdiff_t>(j) * 3, src + offsets[j], 4);
    for (; j < count; ++j)
        std::memcpy(out + static_cast<ptrdiff_t>(j) * U, src + offsets[j], U);
}

// Room a gathered row needs past its last pixel (see Gather).
constexpr int kGatherSlack = 4;

void CopyPixels(uint8_t* out, const uint8_t* src, const int32_t* offsets, int from, int to, int unit) {
    for (int j = from; j < to; ++j)
        std::memcpy(out + static_cast<ptrdiff_t>(j) * unit, src + offsets[j], static_cast<size_t>(unit));
}

// A gather of pixels of the byte formats (1, 3 and 4 bytes) from a source row of `srcBytes`.
// Where the processor has byte shuffles, each block of 12 output bytes whose pixels lie within
// 32 source bytes is picked by shuffles; the other blocks and the tail go pixel by pixel. The output
// row needs kGatherSlack bytes of room past its last pixel.
struct Gather {
    const int32_t* offsets = nullptr;
    int count = 0;
    int wide = 0; // leading pixels with a source byte to spare
    int blocks = 0;
    Buffer bases, picks;
    std::vector<int> misses; // the blocks that go pixel by pixel

    Gather() = default;
    Gather(const int32_t* o, int n, int srcBytes, int unit) : offsets(o), count(n) {
        while (wide < count && srcBytes - offsets[wide] >= 4)
            ++wide;
        PlanPicks(srcBytes, unit);
    }

    void Run(uint8_t* out, const uint8_t* src, int unit) const {
        if (blocks) {
            const auto* base = reinterpret_cast<const int32_t*>(bases.get());
            blendrows::Best().pick(out, src, base, picks.get(), blocks);
            const int per = 12 / unit;
            for (int k : misses)
                CopyPixels(out, src, offsets, k * per, (k + 1) * per, unit);
            return CopyPixels(out, src, offsets, blocks * per, count, unit);
        }
        switch (unit) {
        case 1:
            return GatherPixels<1>(out, src, offsets, wide, count);
        case 3:
            return GatherPixels<3>(out, src, offsets, wide, count);
        case 4:
            return GatherPixels<4>(out, src, offsets, wide, count);
        default:
            return CopyPixels(out, src, offsets, 0, count, unit);
        }
    }

  private:
    // Kept only when at least half the blocks fit a shuffle.
    void PlanPicks(int srcBytes, int unit) {
        if (!blendrows::Wide() || (unit != 1 && unit != 3 && unit != 4) || srcBytes < 32) return;
        const int per = 12 / unit, n = count / per;
        if (n == 0) return;
        Buffer b = Allocate(static_cast<int64_t>(sizeof(int32_t)) * n), p = Allocate(int64_t{16} * n);
        if (!b || !p) return;
        auto* base = reinterpret_cast<int32_t*>(b.get());
        int fitting = 0;
        for (int k = 0; k < n; ++k) {
            const int32_t* o = offsets + static_cast<ptrdiff_t>(k) * per;
            const int32_t low = *std::min_element(o, o + per), high = *std::max_element(o, o + per) + unit;
            const int32_t from = std::min(low, srcBytes - 32);
            base[k] = high - from <= 32 ? from : -1;
            if (base[k] < 0) {
                misses.push_back(k);
                continue;
            }
            ++fitting;
            uint8_t* pick = p.get() + static_cast<ptrdiff_t>(16) * k;
            for (int j = 0; j < per; ++j)
                for (int c = 0; c < unit; ++c)
                    pick[j * unit + c] = static_cast<uint8_t>(o[j] + c - from);
            std::memset(pick + 12, 0x80, 4);
        }
        if (2 * fitting < n) {
            misses.clear();
            return;
        }
        blocks = n;
        bases = std::move(b);
        picks = std::move(p);
    }
};

void ReplicateBits(uint8_t* out, const uint8_t* src, int bitOffset, int sw, int dw) {
    std::memset(out, 0, static_cast<size_t>((dw + 7) / 8));
    int64_t acc = 0;
    int j = 0;
    for (int i = 0; i < sw; ++i) {
        const int p = bitOffset + i;
        const bool set = (src[p >> 3] >> (7 - (p & 7))) & 1;
        acc += dw;
        while (acc >= sw) {
            if (set) out[j >> 3] |= static_cast<uint8_t>(0x80 >> (j & 7));
            ++j;
            acc -= sw;
        }
    }
}

// Area-average shrink of byte pixels of U bytes: every source pixel is dw units, every output
// pixel sw.
template <int U, class Divide>
void ShrinkPixels(uint8_t* out, const uint8_t* src, int sw, int dw, Divide divide) {
    using N = typename Divide::Numerator;
    N sum[U] = {};
    int u = 0, j = 0;
    for (int i = 0; i < sw; ++i) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(i) * U;
        if (u + dw <= sw) {
#pragma GCC unroll 4
            for (int c = 0; c < U; ++c)
                sum[c] += static_cast<N>(dw) * p[c];
            u += dw;
            continue;
        }
        const int part = sw - u;
        if (j < dw)
#pragma GCC unroll 4
            for (int c = 0; c < U; ++c)
                out[j * U + c] = static_cast<uint8_t>(divide(sum[c] + static_cast<N>(part) * p[c]));
        ++j;
        u = dw - part;
#pragma GCC unroll 4
        for (int c = 0; c < U; ++c)
            sum[c] = static_cast<N>(u) * p[c];
    }
    if (j < dw)
        for (int c = 0; c < U; ++c)
            out[j * U + c] = static_cast<uint8_t>(divide(sum[c]));
}

// Linear stretch of byte pixels of U bytes, weights in units of 1 / (2 dw).
template <int U, class Divide>
void StretchPixels(uint8_t* out, const uint8_t* src, int sw, int dw, Divide divide) {
    int64_t b = 0;
    int j = 0;
    auto put = [&](const uint8_t* p) {
        if (j < dw) std::memcpy(out + static_cast<ptrdiff_t>(j++) * U, p, U);
    };
    for (; b < dw; b += 2 * sw)
        put(src);
    b -= dw;
    using N = typename Divide::Numerator;
    const N whole = 2 * static_cast<N>(dw);
    for (int i = 0; i + 1 < sw; ++i) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(i) * U;
        const uint8_t* n = p + U;
        for (; b < 2 * dw; b += 2 * sw) {
            if (j >= dw) return;
            const N nb = static_cast<N>(b), pb = whole - nb;
#pragma GCC unroll 4
            for (int c = 0; c < U; ++c)
                out[j * U + c] = static_cast<uint8_t>(divide(p[c] * pb + n[c] * nb));
            ++j;
        }
        b -= 2 * dw;
    }
    for (; b < dw; b += 2 * sw)
        put(src + static_cast<ptrdiff_t>(sw - 1) * U);
    while (j < dw)
        put(src + static_cast<ptrdiff_t>(sw - 1) * U);
}

// Calls f.template operator()<U>() for the pixel sizes of the smooth formats (1, 3 and 4).
template <class F> void ForUnit(int unit, F f) {
    if (unit == 3)
        f.template operator()<3>();
    else if (unit == 4)
        f.template operator()<4>();
    else
        f.template operator()<1>();
}

void ShrinkRow(uint8_t* out, const uint8_t* src, int unit, int sw, int dw) {
    WithByteQuotient(static_cast<uint32_t>(sw), [&](auto divide) {
        ForUnit(unit, [&]<int U>() { ShrinkPixels<U>(out, src, sw, dw, divide); });
    });
}

void StretchRow(uint8_t* out, const uint8_t* src, int unit, int sw, int dw) {
    WithByteQuotient(2 * static_cast<uint32_t>(dw), [&](auto divide) {
        ForUnit(unit, [&]<int U>() { StretchPixels<U>(out, src, sw, dw, divide); });
    });
}

// A linear stretch worked out once for every row of a scan: for each destination pixel the two
// source pixels (byte offsets) and the second one's weight in units of 1 / (2 dw), spread over
// the pixel's bytes, following StretchPixels step for step (a copied pixel is the pixel with
// itself at weight 0). Each row then gathers both pixels of every destination pixel and
// interpolates the whole row in one vector loop.
class StretchPlan {
  public:
    bool Build(int unit, int sw, int dw) {
        unit_ = unit;
        dw_ = dw;
        const int64_t bytes = static_cast<int64_t>(unit) * dw;
        const int64_t offsets = static_cast<int64_t>(sizeof(int32_t)) * dw;
        low_ = Allocate(offsets), high_ = Allocate(offsets);
        weights_ = Allocate(static_cast<int64_t>(sizeof(uint32_t)) * bytes);
        a_ = Allocate(bytes + kGatherSlack), b_ = Allocate(bytes + kGatherSlack);
        if (!low_ || !high_ || !weights_ || !a_ || !b_) return false;
        auto* low = reinterpret_cast<int32_t*>(low_.get());
        auto* high = reinterpret_cast<int32_t*>(high_.get());
        auto* weights = reinterpret_cast<uint32_t*>(weights_.get());
        int j = 0;
        auto step = [&](int lowPixel, int highPixel, uint32_t weight) {
            if (j >= dw) return;
            low[j] = lowPixel * unit;
            high[j] = highPixel * unit;
            for (int c = 0; c < unit; ++c)
                weights[j * unit + c] = weight;
            ++j;
        };
        int64_t b = 0;
        for (; b < dw; b += 2 * sw)
            step(0, 0, 0);
        b -= dw;
        for (int i = 0; i + 1 < sw && j < dw; ++i) {
            for (; b < 2 * dw; b += 2 * sw)
                step(i, i + 1, static_cast<uint32_t>(b));
            b -= 2 * dw;
        }
        while (j < dw)
            step(sw - 1, sw - 1, 0);
        gatherLow_ = Gather(low, dw, unit * sw, unit);
        gatherHigh_ = Gather(high, dw, unit * sw, unit);
        return true;
    }

    void Row(uint8_t* out, const uint8_t* src, const blendrows::ByteQuotient& divide) {
        gatherLow_.Run(a_.get(), src, unit_);
        gatherHigh_.Run(b_.get(), src, unit_);
        blendrows::Best().interpolateEach(out, a_.get(), b_.get(), unit_ * dw_,
                                          reinterpret_cast<const uint32_t*>(weights_.get()), divide);
    }

  private:
    int unit_ = 1, dw_ = 0;
    Buffer low_, high_, weights_, a_, b_;
    Gather gatherLow_, gatherHigh_;
};

// An area-average shrink worked out once for every row of a scan, following ShrinkPixels step
// for step: each destination pixel is the sum of at most kTaps source pixels under their
// weights (unused taps weigh 0), over sw. Each row gathers the pixels of one tap at a time and
// adds them up under the tap's weights in one vector loop; the sums are the same, added in
// another order.
class ShrinkPlan {
  public:
    static constexpr int kTaps = 8;

    // False when a destination pixel needs more taps than kTaps (or memory is short).
    bool Build(int unit, int sw, int dw) {
        unit_ = unit;
        dw_ = dw;
        // A destination pixel covers sw / dw source pixels: it touches ceil(sw / dw) + 1 at most.
        const int64_t span = (int64_t{sw} + dw - 1) / dw + 1;
        if (span > kTaps) return false;
        taps_ = static_cast<int>(span);
        const int64_t bytes = static_cast<int64_t>(unit) * dw;
        offsets_ = Allocate(static_cast<int64_t>(sizeof(int32_t)) * dw * taps_);
        weights_ = Allocate(static_cast<int64_t>(sizeof(uint32_t)) * bytes * taps_);
        sums_ = Allocate(static_cast<int64_t>(sizeof(uint32_t)) * bytes);
        gathered_ = Allocate(bytes + kGatherSlack);
        if (!offsets_ || !weights_ || !sums_ || !gathered_) return false;
        auto* offsets = Offsets();
        auto* weights = Weights();
        std::memset(offsets, 0, sizeof(int32_t) * static_cast<size_t>(dw) * taps_);
        std::memset(weights, 0, sizeof(uint32_t) * static_cast<size_t>(bytes) * taps_);
        std::vector<int> used(static_cast<size_t>(dw), 0);
        auto add = [&](int j, int i, int weight) {
            if (j >= dw || weight == 0) return true;
            int& t = used[static_cast<size_t>(j)];
            if (t >= taps_) return false;
            offsets[static_cast<ptrdiff_t>(t) * dw + j] = i * unit;
            for (int c = 0; c < unit; ++c)
                weights[(static_cast<ptrdiff_t>(t) * dw + j) * unit + c] = static_cast<uint32_t>(weight);
            ++t;
            return true;
        };
        int u = 0, j = 0;
        for (int i = 0; i < sw; ++i) {
            if (u + dw <= sw) {
                if (!add(j, i, dw)) return false;
                u += dw;
                continue;
            }
            const int part = sw - u;
            if (!add(j, i, part)) return false;
            ++j;
            u = dw - part;
            if (!add(j, i, u)) return false;
        }
        taps_ = *std::max_element(used.begin(), used.end());
        for (int t = 0; t < taps_; ++t)
            gathers_[t] = Gather(offsets + static_cast<ptrdiff_t>(t) * dw, dw, unit * sw, unit);
        // Two taps whose weights make up the whole pixel are an interpolation between them.
        pair_ = taps_ == 2;
        for (int64_t c = 0; pair_ && c < bytes; ++c)
            pair_ = weights[c] + weights[bytes + c] == static_cast<uint32_t>(sw);
        if (pair_) {
            second_ = Allocate(bytes + kGatherSlack);
            if (!second_) return false;
        }
        PlanPairs(sw, dw);
        return true;
    }

    // Writes up to kPairSlack bytes past the row.
    void Row(uint8_t* out, const uint8_t* src, const blendrows::ByteQuotient& divide) {
        const blendrows::Kernels& kernels = blendrows::Best();
        if (pairs_.blocks) return kernels.pairs(out, src, pairs_);
        auto* sums = reinterpret_cast<uint32_t*>(sums_.get());
        const int bytes = unit_ * dw_;
        if (pair_) {
            gathers_[0].Run(gathered_.get(), src, unit_);
            gathers_[1].Run(second_.get(), src, unit_);
            kernels.interpolateEach(out, gathered_.get(), second_.get(), bytes, Weights() + bytes, divide);
            return;
        }
        std::memset(sums, 0, sizeof(uint32_t) * static_cast<size_t>(bytes));
        for (int t = 0; t < taps_; ++t) {
            gathers_[t].Run(gathered_.get(), src, unit_);
            kernels.accumulate(sums, gathered_.get(), Weights() + static_cast<ptrdiff_t>(t) * bytes, bytes);
        }
        kernels.divide(out, sums, bytes, divide);
    }

    // The row as weighted pairs of its bytes, or null when it is not one.
    const blendrows::PairBlocks* Pairs() const { return pairs_.blocks ? &pairs_ : nullptr; }

  private:
    int32_t* Offsets() { return reinterpret_cast<int32_t*>(offsets_.get()); }
    uint32_t* Weights() { return reinterpret_cast<uint32_t*>(weights_.get()); }

    // At most two taps a pixel whose weights, divided by their common factor gcd(sw, dw), fit a
    // signed byte: every destination byte is one weighted pair of source bytes, picked side by
    // side out of a 32-byte window for 8 destination bytes at a time. Left unplanned otherwise.
    void PlanPairs(int sw, int dw) {
        const int srcBytes = unit_ * sw, bytes = unit_ * dw, common = std::gcd(sw, dw);
        const blendrows::ShortQuotient divide(static_cast<uint32_t>(sw / common));
        if (taps_ > 2 || sw / common > 127 || !divide.exact || srcBytes < 32) return;
        const int blocks = (bytes + 7) / 8;
        Buffer base = Allocate(static_cast<int64_t>(sizeof(int32_t)) * blocks),
               picks = Allocate(int64_t{16} * blocks), weights = Allocate(int64_t{16} * blocks);
        if (!base || !picks || !weights) return;
        const int32_t* offsets = Offsets();
        for (int k = 0; k < blocks; ++k) {
            int32_t at[16];
            uint8_t* weight = weights.get() + static_cast<ptrdiff_t>(16) * k;
            int32_t low = INT32_MAX, high = 0;
            for (int n = 0; n < 16; ++n) {
                const int c = 8 * k + n / 2, t = n % 2;
                const int j = c / unit_, channel = c % unit_;
                const uint32_t w = c < bytes && t < taps_
                                       ? Weights()[(static_cast<ptrdiff_t>(t) * dw + j) * unit_ + channel]
                                       : 0;
                weight[n] = static_cast<uint8_t>(w / static_cast<uint32_t>(common));
                // A tap of no weight reads the first tap's byte, inside the window.
                at[n] = c < bytes ? offsets[static_cast<ptrdiff_t>(w ? t : 0) * dw + j] + channel : -1;
                if (at[n] < 0) continue;
                low = std::min(low, at[n]);
                high = std::max(high, at[n] + 1);
            }
            const int32_t from = std::min(low, srcBytes - 32);
            if (high - from > 32) return;
            reinterpret_cast<int32_t*>(base.get())[k] = from;
            for (int n = 0; n < 16; ++n)
                picks.get()[static_cast<ptrdiff_t>(16) * k + n] =
                    static_cast<uint8_t>(at[n] < 0 ? 0 : at[n] - from);
        }
        pairs_ = {reinterpret_cast<const int32_t*>(base.get()), picks.get(),
                  reinterpret_cast<const int8_t*>(weights.get()), blocks, divide};
        pairBase_ = std::move(base);
        pairPicks_ = std::move(picks);
        pairWeights_ = std::move(weights);
    }

    int unit_ = 1, dw_ = 0, taps_ = 0;
    bool pair_ = false;
    Gather gathers_[kTaps];
    Buffer offsets_, weights_, sums_, gathered_, second_;
    blendrows::PairBlocks pairs_{nullptr, nullptr, nullptr, 0, blendrows::ShortQuotient(0)};
    Buffer pairBase_, pairPicks_, pairWeights_;
};

// Room past a horizontally scaled row for the pair kernel's last block.
constexpr int kPairSlack = 8;

// The destination side of a scaled scan: writes one output row per call and advances.
struct RowWriter {
    const RowContext* rc;
    RowCallback callback;
    uint8_t* row;
    const uint8_t* region;
    const uint8_t* mask;
    int stride;
    int maskStride;
    void Write(const uint8_t* out) {
        callback(rc, row, region, mask, out, nullptr, nullptr);
        Skip();
    }
    // On to the next row, the one before left as it is (or as it was filled in place).
    void Skip() {
        row += stride;
        region = NextRegionRow(region);
        if (mask) mask += maskStride;
    }
};

// Both row contexts of a scaled scan; false when the source brings a region or a mask row.
struct ScaledSetup {
    RasterImagePtr temp;
    RowContext write{};
    RowContext read{};
    RowWriter writer{};
    const uint8_t* srcRow = nullptr;
    int srcStride = 0;

    bool Start(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
               const RasterRect* sr, int flags, int intermediate, RowCallback callback) {
        temp = MakeTemp(intermediate, destination, source);
        if (!temp) return false;
        uint8_t* dstRow = nullptr;
        const uint8_t *dstRegion = nullptr, *dstMask = nullptr, *unused = nullptr;
        const uint8_t *tempRegion = nullptr, *tempMask = nullptr;
        RowContextSetup(&write, context, &dstRow, &dstRegion, &dstMask, &unused, &tempRegion, &tempMask,
                        destination, dr, temp.get(), dr, flags & (OPF_DST_REGION | OPF_DST_MASK));
        write.sourceBitOffset = 0;
        uint8_t* tempRow = nullptr;
        const uint8_t *srcRegion = nullptr, *srcMask = nullptr;
        RowContextSetup(&read, context, &tempRow, &tempRegion, &tempMask, &srcRow, &srcRegion, &srcMask,
                        temp.get(), dr, source, sr, flags & (OPF_SRC_REGION | OPF_SRC_MASK));
        if (srcRegion || srcMask) return false;
        writer = {&write,
                  callback,
                  dstRow,
                  dstRegion,
                  dstMask,
                  destination->stride,
                  destination->mask ? destination->mask->stride : 0};
        srcStride = source->stride;
        return true;
    }
};

int NearestScan(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
                const RasterRect* sr, int flags, RowCallback callback) {
    const int intermediate = NearestIntermediate(ScanKind(destination), ScanKind(source));
    ScaledSetup s;
    if (!s.Start(context, destination, dr, source, sr, flags, intermediate, callback)) return 0;
    const int sw = sr->right - sr->left + 1, sh = sr->top - sr->bottom + 1;
    const int dw = dr->right - dr->left + 1, dh = dr->top - dr->bottom + 1;
    const int unit = PixelUnit(intermediate, s.temp->bitsPerPixel);
    Buffer convert = Allocate(static_cast<int64_t>(unit) * sw);
    Buffer out = Allocate(static_cast<int64_t>(unit) * dw + kGatherSlack);
    Buffer offsetBlock = Allocate(static_cast<int64_t>(sizeof(int32_t)) * dw);
    if (!convert || !out || !offsetBlock) return 0;
    auto* offsets = reinterpret_cast<int32_t*>(offsetBlock.get());
    NearestOffsets(offsets, unit, sw, dw);
    const Gather gather(offsets, dw, unit * sw, unit);
    const bool bitsToGrey = ScanKind(source) == RIMG_BITS1 && intermediate == RIMG_GREY8;
    RasterProgress progress;
    RasterProgressBegin(&progress, context, sh);
    for (int i = 0; i < sh; ++i, s.srcRow += s.srcStride) {
        if (!RasterProgressRow(&progress)) return 0;
        const int n = NearestRowRepeatCount(sh, dh, i);
        if (n <= 0) continue;
        if (bitsToGrey) {
            RowBitsToGrey(convert.get(), s.srcRow, s.read.sourceBitOffset, sw);
            gather.Run(out.get(), convert.get(), 1);
        } else if (IsBits(source->type, source->bitsPerPixel)) {
            ReplicateBits(out.get(), s.srcRow, s.read.sourceBitOffset, sw, dw);
        } else {
            gather.Run(out.get(), s.srcRow, unit);
        }
        for (int k = 0; k < n; ++k)
            s.writer.Write(out.get());
    }
    return 1;
}

int SmoothScan(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
               const RasterRect* sr, int flags, RowCallback callback) {
    const int intermediate = SmoothIntermediate(ScanKind(destination), ScanKind(source));
    const int sw = sr->right - sr->left + 1, sh = sr->top - sr->bottom + 1;
    const int dw = dr->right - dr->left + 1, dh = dr->top - dr->bottom + 1;
    if (dw <= 0 || dh <= 0) return 1;
    ScaledSetup s;
    if (sw <= 0 || sh <= 0 || !s.Start(context, destination, dr, source, sr, flags, intermediate, callback))
        return 0;
    const int unit = PixelUnit(intermediate, 8);
    const int64_t rowBytes = static_cast<int64_t>(unit) * dw;
    Buffer convert = Allocate(static_cast<int64_t>(unit) * std::max(sw, dw));
    Buffer lower = Allocate(rowBytes + kPairSlack), upper = Allocate(rowBytes + kPairSlack),
           out = Allocate(rowBytes);
    if (!convert || !lower || !upper || !out) return 0;

    int nextSource = 0;
    // The next source row converted and scaled horizontally into `into`.
    // Rows of byte pixels in the intermediate format already are read where they lie.
    const bool converted = s.read.sourceType == RIMG_BITS1 || s.read.sourceType == RIMG_INDEXED;
    const blendrows::ByteQuotient across(2 * static_cast<uint32_t>(dw));
    const blendrows::ByteQuotient average(static_cast<uint32_t>(sw));
    // Without memory for a plan the rows are worked out one by one.
    StretchPlan plan;
    const bool planned = dw >= sw && across.exact && plan.Build(unit, sw, dw);
    ShrinkPlan shrinkPlan;
    const bool shrinkPlanned = dw < sw && average.exact && shrinkPlan.Build(unit, sw, dw);
    // The next source row, converted where it needs to be.
    auto sourceRow = [&]() {
        const uint8_t* row = s.srcRow;
        if (converted) {
            ConvertRow(convert.get(), intermediate, s.srcRow, s.read, sw);
            row = convert.get();
        }
        s.srcRow += s.srcStride;
        ++nextSource;
        return row;
    };
    auto readRow = [&](uint8_t* into) {
        const uint8_t* row = sourceRow();
        if (shrinkPlanned)
            shrinkPlan.Row(into, row, average);
        else if (dw < sw)
            ShrinkRow(into, row, unit, sw, dw);
        else if (planned)
            plan.Row(into, row, across);
        else
            StretchRow(into, row, unit, sw, dw);
    };
    RasterProgress progress;
    RasterProgressBegin(&progress, context, dh);
    int produced = 0;
    auto emit = [&](const uint8_t* row) {
        if (produced >= dh) return true;
        if (!RasterProgressRow(&progress)) return false;
        s.writer.Write(row);
        ++produced;
        return true;
    };
    // A row that the copy would move as it is goes straight into the destination: fill(row)
    // writes it there, or into `out` for the callback.
    const bool inPlace = callback == CopyRow && !s.writer.region && !s.writer.mask &&
                         CopyMovesBytes(context, destination->type, destination->bitsPerPixel, s.temp->type,
                                        s.temp->bitsPerPixel);
    auto emitFilled = [&](auto fill) {
        if (produced >= dh) return true;
        if (!RasterProgressRow(&progress)) return false;
        if (inPlace) {
            fill(s.writer.row);
            s.writer.Skip();
        } else {
            fill(out.get());
            s.writer.Write(out.get());
        }
        ++produced;
        return true;
    };

    if (dh < sh) {
        // Area average over rows: every source row weighs dh units, every output row sh.
        const blendrows::ByteQuotient down(static_cast<uint32_t>(sh));
        const blendrows::Kernels& kernels = blendrows::Best();
        const int bytes = static_cast<int>(rowBytes);
        // Every weight is a multiple of gcd(sh, dh): divided by it, the sums of a few rows fit 16
        // bits. Past the quotient's range the sums of more rows than 2^32 / 255 need 64 bits.
        const int common = std::gcd(sh, dh);
        const blendrows::ShortQuotient downShort(static_cast<uint32_t>(sh / common));
        // The 16-bit sums of the current output row and of the next, which a source row may share.
        const size_t shortRow = static_cast<size_t>(rowBytes) + kPairSlack;
        std::vector<uint16_t> shortSums;
        std::vector<uint32_t> acc;
        std::vector<uint64_t> wide;
        if (downShort.exact)
            shortSums.assign(2 * shortRow, 0);
        else if (down.exact)
            acc.assign(static_cast<size_t>(rowBytes), 0);
        else
            wide.assign(static_cast<size_t>(rowBytes), 0);
        uint16_t *current = shortSums.data(), *next = current + (downShort.exact ? shortRow : 0);
        // Rows that are weighted pairs across add their quotients up without storing them.
        const blendrows::PairBlocks* pairs = downShort.exact && shrinkPlanned ? shrinkPlan.Pairs() : nullptr;
        auto add = [&](const uint8_t* row, int weight) {
            if (downShort.exact) {
                kernels.accumulateShort(current, row, static_cast<uint32_t>(weight / common), bytes);
            } else if (down.exact) {
                kernels.accumulateUniform(acc.data(), row, static_cast<uint32_t>(weight), bytes);
            } else {
                for (int c = 0; c < bytes; ++c)
                    wide[c] += static_cast<uint64_t>(weight) * row[c];
            }
        };
        int u = 0;
        auto flush = [&]() {
            if (downShort.exact) {
                kernels.divideShort(out.get(), current, bytes, downShort);
                std::swap(current, next);
            } else if (down.exact) {
                kernels.divide(out.get(), acc.data(), bytes, down);
            } else {
                for (int c = 0; c < bytes; ++c)
                    out.get()[c] = static_cast<uint8_t>(wide[c] / static_cast<uint64_t>(sh));
            }
            return emit(out.get());
        };
        for (int i = 0; i < sh; ++i) {
            // The row's share of the current output row and the rest, for the next.
            int share = dh, rest = 0;
            const bool ends = u + dh > sh;
            if (ends) {
                share = sh - u;
                rest = dh - share;
                u = rest;
            } else {
                u += dh;
            }
            if (pairs) {
                kernels.pairsInto(current, static_cast<uint32_t>(share / common), next,
                                  static_cast<uint32_t>(rest / common), sourceRow(), *pairs);
                if (ends && !flush()) return 0;
                continue;
            }
            readRow(lower.get());
            const uint8_t* row = lower.get();
            add(row, share);
            if (!ends) continue;
            if (!flush()) return 0;
            std::fill(acc.begin(), acc.end(), 0u);
            std::fill(wide.begin(), wide.end(), uint64_t{0});
            add(row, rest);
        }
        if (!flush()) return 0;
    } else {
        // Linear between neighbouring rows, weights in units of 1 / (2 dh).
        const uint32_t whole = 2 * static_cast<uint32_t>(dh);
        const blendrows::ByteQuotient interpolate(whole);
        int64_t m = 0;
        readRow(lower.get());
        for (; m < dh; m += 2 * sh)
            if (!emit(lower.get())) return 0;
        m -= dh;
        if (sh > 1) readRow(upper.get());
        for (int pair = 0; pair + 1 < sh; ++pair) {
            for (; m < 2 * dh; m += 2 * sh) {
                const uint8_t *l = lower.get(), *h = upper.get();
                const bool filled = emitFilled([&](uint8_t* o) {
                    if (interpolate.exact) {
                        const auto um = static_cast<uint32_t>(m);
                        blendrows::Best().interpolate(o, l, h, static_cast<int>(rowBytes), whole - um, um,
                                                      interpolate);
                    } else {
                        const auto um = static_cast<uint64_t>(m), lm = whole - um;
                        for (int64_t c = 0; c < rowBytes; ++c)
                            o[c] = static_cast<uint8_t>((l[c] * lm + h[c] * um) / whole);
                    }
                });
                if (!filled) return 0;
            }
            m -= 2 * dh;
            std::swap(lower, upper);
            if (nextSource < sh) readRow(upper.get());
        }
        for (; m < dh; m += 2 * sh)
            if (!emit(lower.get())) return 0;
    }
    while (produced < dh)
        if (!emit(lower.get())) return 0;
    return 1;
}

} // namespace

int PixelUnit(int type, int bits) {
    switch (type) {
    case RIMG_RGB24:
        return 3;
    case RIMG_CMYK32:
        return 4;
    case RIMG_INDEXED:
        return bits > 8 ? (bits + 7) / 8 : 1;
    default:
        return 1;
    }
}

void RowContextSetup(RowContext* rc, const DrawContext* context, uint8_t** dstRow, const uint8_t** dstRegion,
                     const uint8_t** dstMask, const uint8_t** srcRow, const uint8_t** srcRegion,
                     const uint8_t** srcMask, const RasterImage* destination,
                     const RasterRect* destinationRect, const RasterImage* source,
                     const RasterRect* sourceRect, int flags) {
    *rc = RowContext{};
    if (destination) {
        const RasterRect& r = *destinationRect;
        rc->destinationPalette = destination->palette;
        rc->width = r.right >= r.left ? r.right - r.left + 1 : 0;
        rc->destinationBitOffset = (destination->bitsPerPixel * r.left) & 7;
        rc->destinationType = destination->type;
        rc->destinationBits = destination->bitsPerPixel;
        *dstRow = destination->pixels ? RasterImagePixelAddress(destination, r.left, r.bottom) : nullptr;
        *dstRegion = nullptr;
        if ((flags & OPF_DST_REGION) && ClipRegionHasData(destination->region)) {
            *dstRegion = ClipRegionRow(destination->region, r.bottom);
            rc->destinationRegionStart = r.left;
        }
        *dstMask = (flags & OPF_DST_MASK) && destination->mask
                       ? destination->mask->data +
                             static_cast<ptrdiff_t>(destination->mask->stride) * r.bottom + r.left
                       : nullptr;
    }
    if (source) {
        const RasterRect& r = *sourceRect;
        rc->sourcePalette = source->palette;
        rc->sourceBitOffset = (source->bitsPerPixel * r.left) & 7;
        rc->sourceType = source->type;
        rc->sourceBits = source->bitsPerPixel;
        *srcRow = source->pixels ? RasterImagePixelAddress(source, r.left, r.bottom) : nullptr;
        *srcRegion = nullptr;
        if ((flags & OPF_SRC_REGION) && ClipRegionHasData(source->region)) {
            *srcRegion = ClipRegionRow(source->region, r.bottom);
            rc->sourceRegionStart = r.left;
        }
        *srcMask = (flags & OPF_SRC_MASK) && source->mask
                       ? source->mask->data + static_cast<ptrdiff_t>(source->mask->stride) * r.bottom + r.left
                       : nullptr;
    }
    rc->mergeMode = DrawContextGetMergeMode(context);
    rc->opacity = static_cast<uint32_t>(DrawContextGetOpacity(context));
    rc->rowOp = RowOpSelect(context, destination, *dstMask, source ? source : destination,
                            source ? *srcMask : nullptr);
}

bool ScanPairSupported(const RasterImage* destination, const RasterImage* source) {
    const int d = ScanKind(destination), s = ScanKind(source);
    if (!d || !s) return false;
    if (d == RIMG_CMYK32 || s == RIMG_CMYK32) return d == s;
    return d == RIMG_BITS1 || d == RIMG_GREY8 || d == RIMG_RGB24 || d == RIMG_INDEXED;
}

int ScanRowsDirect(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
                   const RasterRect* sr, int flags, RowCallback callback) {
    RowContext rc;
    uint8_t* dst = nullptr;
    const uint8_t *dstRegion, *dstMask, *src = nullptr, *srcRegion, *srcMask;
    RowContextSetup(&rc, context, &dst, &dstRegion, &dstMask, &src, &srcRegion, &srcMask, destination, dr,
                    source, sr, flags);
    const bool tracked = context && context->progress;
    RasterProgress progress;
    const int rows = dr->top - dr->bottom + 1;
    RasterProgressBegin(&progress, context, rows);
    int result = 1;
    for (int row = 0; row < rows; ++row) {
        if (!RasterProgressRow(&progress)) return 0;
        const int done = callback(&rc, dst, dstRegion, dstMask, src, srcRegion, srcMask);
        if (!done) {
            if (tracked) return 0;
            result = 0;
        }
        dst += destination->stride;
        src += source->stride;
        dstRegion = NextRegionRow(dstRegion);
        srcRegion = NextRegionRow(srcRegion);
        if (dstMask) dstMask += destination->mask->stride;
        if (srcMask) srcMask += source->mask->stride;
    }
    return result;
}

int ScanDriverRun(DrawContext* context, RasterImage* destination, const RasterRect* dr, RasterImage* source,
                  const RasterRect* sr, int flags, RowCallback callback) {
    const int dw = dr->right - dr->left + 1, dh = dr->top - dr->bottom + 1;
    const int sw = sr->right - sr->left + 1, sh = sr->top - sr->bottom + 1;
    if (dw == sw && dh == sh) return ScanRowsDirect(context, destination, dr, source, sr, flags, callback);
    if (context && DrawContextGetResampling(context) != 1 && sh > 1)
        return SmoothScan(context, destination, dr, source, sr, flags, callback);
    return NearestScan(context, destination, dr, source, sr, flags, callback);
}

int NearestRowRepeatCount(int sourceRows, int destinationRows, int index) {
    const int64_t s = sourceRows, d = destinationRows, i = index;
    if (d < s) {
        if (d == 1) return i == 0 ? 1 : 0;
        const int64_t a = s - 1, b = d - 1, p = i * b, q = (i + 1) * b;
        if (p % a == 0) return 1;
        return q / a != p / a && q % a != 0 ? 1 : 0;
    }
    if (d % s == 0) return static_cast<int>(d / s);
    int64_t lo = (i * d) / s;
    const int64_t r = (i * d) % s;
    if (r != 0 && 2 * r >= i) ++lo;
    int64_t hi = ((i + 1) * d) / s;
    if (2 * (((i + 1) * d) % s) > i) ++hi;
    return static_cast<int>(hi - lo);
}
