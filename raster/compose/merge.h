// The merge arithmetic shared by the pixel, span and row operations: one inline formula per
// merge mode and channel (solid and weighted), the whole-pixel modes, and the run loops that
// the operations of each table column instantiate. The merge mode is decided once per run;
// each column is its own instantiation, so the loops never test for weights or opacity.
#pragma once

#include "blendrows.h"
#include "rasterop.h"

#include "clrcms.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace merge {

// Position of an image type in the tables' order 1-bit, grey, RGB, CMYK, indexed; indexed
// images take part only with 8 bits a pixel. -1 for anything else.
inline int TypePosition(int type, int bitsPerPixel) {
    switch (type) {
    case RIMG_BITS1:
        return 0;
    case RIMG_GREY8:
        return 1;
    case RIMG_RGB24:
        return 2;
    case RIMG_CMYK32:
        return 3;
    case RIMG_INDEXED:
        return bitsPerPixel == 8 ? 4 : -1;
    default:
        return -1;
    }
}

// What a merge mode does to a pixel of one type.
enum class Op {
    // The order of the enumerators matters: IsChannelOp takes everything up to Subtract as a
    // per-byte operation, so a new per-byte operation must be inserted before LighterPixel and a
    // new whole-pixel one after Subtract.
    Copy,
    Add,
    AddSub255,
    Multiply,
    Divide,
    Lighten, // per channel maximum
    Darken,  // per channel minimum
    Invert,
    Difference,
    Xor,
    Or,
    And,
    Subtract,
    LighterPixel, // whole pixel by the largest channel
    DarkerPixel,
    Luma, // multiply by the source luminance
    Hue,
    Saturation,
    Brightness,
    Channel0,
    Channel1,
    Channel2,
    Channel3,
};

// ---- channel formulas; d and s are 0-255, w a weight 0-255, "/" truncates toward zero ----

// x / 255 for 0 <= x <= 255 * 255 without a division, so byte loops vectorise.
inline int Div255(int x) {
    // Exact at both ends of the range: 254 gives 255 >> 8 = 0, 255 gives 256 >> 8 = 1, and 65025
    // gives (65025 + 1 + 254) >> 8 = 255.
    return (x + 1 + (x >> 8)) >> 8;
}

// x / 255 truncated toward zero for |x| <= 255 * 255.
inline int Div255Signed(int x) {
    const int sign = x >> 31; // 0 or -1
    // XOR with sign and subtracting it negates a negative value and leaves others alone, so the
    // division sees the magnitude and the sign is put back afterwards. For -300 the magnitude
    // gives 302 >> 8 = 1 and the result is -1, where a plain shift would round down to -2.
    return (Div255((x ^ sign) - sign) ^ sign) - sign;
}

// Moves d toward t by w/255. Weight 0 returns d and weight 255 returns t exactly; in between,
// truncation leaves the result on d's side, so it cannot overshoot or leave 0-255. From 200 toward
// 100 at weight 128 the step is -12800 / 255 = -50, giving 150.
inline int Blend(int d, int t, int w) {
    return d + Div255Signed((t - d) * w);
}

// Fully opaque result of one channel. The operation is resolved at compile time, and each branch
// stays within 0-255, so callers can narrow the result to a byte. The last branch, a plain copy,
// also takes operations without a formula here, which is why RunOp must send whole-pixel
// operations elsewhere.
template <Op op> inline int Solid(int d, int s) {
    if constexpr (op == Op::Add)
        return std::min(255, d + s);
    else if constexpr (op == Op::AddSub255)
        return std::max(0, d + s - 255);
    else if constexpr (op == Op::Multiply)
        return d * s / 255;
    // Quotients above 255 saturate: a bright destination stays bright.
    else if constexpr (op == Op::Divide)
        return s == 0 ? 255 : std::min(255, d * 255 / s);
    else if constexpr (op == Op::Lighten)
        return std::max(d, s);
    else if constexpr (op == Op::Darken)
        return std::min(d, s);
    else if constexpr (op == Op::Invert)
        return 255 - s;
    else if constexpr (op == Op::Difference)
        return std::abs(d - s);
    else if constexpr (op == Op::Xor)
        return d ^ s;
    else if constexpr (op == Op::Or)
        return d | s;
    else if constexpr (op == Op::And)
        return d & s;
    else if constexpr (op == Op::Subtract)
        return std::max(0, d - s);
    else
        return s;
}

// The same operations at partial strength; weight 0 returns d in each of them. Difference scales
// the source first instead of blending toward the opaque result: d = 100, s = 200, w = 128 gives
// |100 - 100| = 0. Multiply truncates its reduction, so at weight 255 it can exceed Solid by one:
// d = s = 100 gives 40 against 39. The largest products, 255 * 255 * 255, still fit an int.
template <Op op> inline int Weighted(int d, int s, int w) {
    if constexpr (op == Op::Add)
        return std::min(255, d + Div255(w * s));
    else if constexpr (op == Op::AddSub255)
        return std::max(0, d - Div255((255 - s) * w));
    else if constexpr (op == Op::Multiply)
        return d + (s - 255) * w * d / 65025;
    else if constexpr (op == Op::Divide)
        return s == 0 ? d + (255 - d) * w / 255 : std::min(255, d + w * d * (255 - s) / (255 * s));
    else if constexpr (op == Op::Lighten)
        return std::max(d, Blend(d, s, w));
    else if constexpr (op == Op::Darken)
        return std::min(d, Blend(d, s, w));
    else if constexpr (op == Op::Invert)
        return Blend(d, 255 - s, w);
    else if constexpr (op == Op::Difference)
        return std::abs(d - Div255(w * s));
    else if constexpr (op == Op::Xor)
        return Blend(d, s ^ d, w);
    else if constexpr (op == Op::Or)
        return Blend(d, s | d, w);
    else if constexpr (op == Op::And)
        return Blend(d, s & d, w);
    else if constexpr (op == Op::Subtract)
        return std::max(0, d - Div255(w * s));
    else
        return Blend(d, s, w);
}

// Depends on the declaration order of Op, with Subtract as the last per-byte operation.
constexpr bool IsChannelOp(Op op) {
    return op <= Op::Subtract;
}

// ---- HSB of the RGB merge modes ----

struct Hsb {
    int h; // 0-359
    int s; // 0-255
    int v; // 0-255
};

// Hue is found as a distance x, in units of e, from the primary that holds the maximum: red at 0,
// green at 2e, blue at 4e. On a tie red wins over green and green over blue. For r = 255, g = 128,
// b = 0, x is 128 and h = (7680 + 127) / 255 = 30.
inline Hsb RgbToHsb(int r, int g, int b) {
    const int v = std::max({r, g, b});
    const int e = v - std::min({r, g, b});
    const int s = v == 0 ? 0 : e * 255 / v;
    // With e at least 1 and v at most 255, e * 255 / v is at least 1, so s is zero exactly when e
    // is zero. This return therefore also keeps the division by e below from dividing by zero.
    // Greys get hue 0.
    if (s == 0) return {0, 0, v};
    const int x = r == v ? g - b : g == v ? 2 * e + b - r : 4 * e + r - g;
    int h = (60 * x + e / 2) / e;
    // With red as the maximum and blue above green, x is negative, and the hue is brought back
    // into range by one turn.
    if (h < 0) h += 360;
    return {h, s, v};
}

// Inverse of RgbToHsb in fixed point with 16 fraction bits. h = 30, s = v = 255 gives f = 32768, p
// = 0 and t = 128, hence r = 255, g = 128, b = 0 again.
inline void HsbToRgb(const Hsb& c, int* r, int* g, int* b) {
    const int v = c.v;
    if (c.s == 0) {
        *r = *g = *b = v;
        return;
    }
    // Hues outside 0-359 only come from damaged input; they wrap.
    const int h = ((c.h % 360) + 360) % 360;
    // Scales 0-255 to 0-65536, so full saturation is exactly one and p becomes 0.
    const int s16 = c.s * 65536 / 255;
    const int f = (h % 60) * 65536 / 60;
    const int p = ((65536 - s16) * v + 32768) >> 16;
    // Both factors are halved before they are multiplied, because 65536 * 65536 would overflow an
    // int while 32768 * 32768 fits. Shifting by 14 instead of 16 makes up for the two halvings.
    // Adding 32768 before the final shift rounds to nearest.
    const int q = ((65536 - (((f >> 1) * (s16 >> 1)) >> 14)) * v + 32768) >> 16;
    const int t = ((65536 - ((((65536 - f) >> 1) * (s16 >> 1)) >> 14)) * v + 32768) >> 16;
    // The sextant decides which channel carries the full value v: red in the first and last, green
    // in the second and third, blue in the fourth and fifth.
    switch ((h / 60) % 6) {
    case 0:
        *r = v, *g = t, *b = p;
        break;
    case 1:
        *r = q, *g = v, *b = p;
        break;
    case 2:
        *r = p, *g = v, *b = t;
        break;
    case 3:
        *r = p, *g = q, *b = v;
        break;
    case 4:
        *r = t, *g = p, *b = v;
        break;
    default:
        *r = v, *g = p, *b = q;
        break;
    }
}

// Changes one component of the destination and returns the result; d is a copy, so the reference
// dc does not reach the caller's value. The weighted result lies between the old and the source
// component, so it needs no clamping. A hue change leaves a grey as it is, since HsbToRgb ignores
// the hue at saturation 0.
template <Op op> inline Hsb MoveHsb(Hsb d, const Hsb& s, int w, bool solid) {
    int& dc = op == Op::Hue ? d.h : op == Op::Saturation ? d.s : d.v;
    const int sc = op == Op::Hue ? s.h : op == Op::Saturation ? s.s : s.v;
    dc = solid ? sc : dc + w * (sc - dc) / 255;
    return d;
}

// CMYK pixels through their RGB equivalent (the colour model's conversion, no context).
inline void CmykToRgb(const uint8_t* cmyk, uint8_t* bgr) {
    // The conversion writes a padded row, but callers such as SourceLuma pass a three-byte buffer,
    // so the row is built here and the padding byte is dropped.
    uint8_t row[4];
    CmsRowsCmykToRgb(nullptr, row, cmyk, 1, 1);
    std::memcpy(bgr, row, 3);
}
// RGB rows of the colour model are padded to 4 bytes.
inline void RgbToCmyk(const uint8_t* bgr, uint8_t* cmyk) {
    // Copying into a padded row keeps the conversion from reading beyond a caller's three-byte
    // pixel.
    const uint8_t row[4] = {bgr[0], bgr[1], bgr[2], 0};
    CmsRowsRgbToCmyk(nullptr, cmyk, row, 1, 1);
}
// The measure by which LighterPixel and DarkerPixel compare two pixels.
inline int RgbMax(const uint8_t* bgr) {
    return std::max({bgr[0], bgr[1], bgr[2]});
}
// Weights 6:3:1 for green, red and blue, with blue stored first. They add up to 10, so white gives
// 255; pure red gives 765 / 10 = 76.
inline int Luma(const uint8_t* bgr) {
    return (6 * bgr[1] + 3 * bgr[2] + bgr[0]) / 10;
}
Hsb CmykHsb(const uint8_t* cmyk); // through ClrRgbToHsb

// ---- pixel types ----

struct Grey {
    static constexpr int N = 1;
    static constexpr bool kCmyk = false;
    // Returns per-byte operations only, which lets MergeRun leave out the whole-pixel loops for
    // grey. Modes that need colour, such as hue or a single channel, fall to the default and
    // become a copy.
    static Op Map(int mode) {
        switch (mode) {
        case MERGE_ADD:
            return Op::Add;
        case MERGE_ADD_SUB255:
            return Op::AddSub255;
        case MERGE_MULTIPLY:
        // A grey value is its own luminance, so both multiply modes are the same here.
        case MERGE_MULTIPLY_LUMA:
            return Op::Multiply;
        case MERGE_DIVIDE:
            return Op::Divide;
        case MERGE_LIGHTER:
        // With one channel, the lighter pixel and the per-channel maximum are the same thing.
        case MERGE_LIGHTEN:
            return Op::Lighten;
        case MERGE_DARKER:
            return Op::Darken;
        case MERGE_INVERT_SOURCE:
            return Op::Invert;
        case MERGE_DIFFERENCE:
            return Op::Difference;
        case MERGE_XOR:
            return Op::Xor;
        case MERGE_OR:
            return Op::Or;
        case MERGE_AND:
            return Op::And;
        case MERGE_SUBTRACT:
            return Op::Subtract;
        default:
            return Op::Copy;
        }
    }
};

// Modes shared by the RGB and CMYK rows.
inline Op MapColour(int mode) {
    // Modes whose meaning differs once there are several channels are caught first; the rest share
    // the grey mapping. MERGE_CHANNEL3 is not listed, so on RGB, which has no fourth channel, it
    // ends as a copy.
    switch (mode) {
    case MERGE_LIGHTER:
        return Op::LighterPixel;
    case MERGE_DARKER:
        return Op::DarkerPixel;
    case MERGE_MULTIPLY_LUMA:
        return Op::Luma;
    case MERGE_LIGHTEN:
        return Op::Lighten;
    case MERGE_HUE:
        return Op::Hue;
    case MERGE_SATURATION:
        return Op::Saturation;
    case MERGE_BRIGHTNESS:
        return Op::Brightness;
    case MERGE_CHANNEL0:
        return Op::Channel0;
    case MERGE_CHANNEL1:
        return Op::Channel1;
    case MERGE_CHANNEL2:
        return Op::Channel2;
    default:
        return Grey::Map(mode);
    }
}

struct Rgb {
    static constexpr int N = 3;
    static constexpr bool kCmyk = false;
    static Op Map(int mode) { return MapColour(mode); }
};

// Inks act on light: adding light is subtracting ink, the lightest is the least ink.
struct Cmyk {
    static constexpr int N = 4;
    static constexpr bool kCmyk = true;
    static Op Map(int mode) {
        // Only the per-channel modes that depend on direction are swapped. Lighter and darker
        // pixel need no swap, because PixelStep compares CMYK pixels by their RGB equivalents.
        switch (mode) {
        case MERGE_ADD:
            return Op::AddSub255;
        case MERGE_ADD_SUB255:
            return Op::Add;
        case MERGE_LIGHTEN:
            return Op::Darken;
        case MERGE_CHANNEL3:
            return Op::Channel3;
        default:
            return MapColour(mode);
        }
    }
};

// ---- weights of the table columns ----

struct WSolid {
    static constexpr bool kSolid = true;
    // Lets PixelRun ask for a weight whatever the column. The loops test kSolid at compile time
    // and then ignore this value.
    int operator()(int) const { return 255; }
};
struct WMask {
    static constexpr bool kSolid = false;
    // Borrowed, not owned: the weight row must outlive the run and hold one byte per pixel, as i
    // counts pixels and not bytes.
    const uint8_t* a;
    int operator()(int i) const { return a[i]; }
};
struct WOpacity {
    static constexpr bool kSolid = false;
    int o;
    int operator()(int) const { return o; }
};
struct WMaskOpacity {
    static constexpr bool kSolid = false;
    const uint8_t* a;
    int o;
    int operator()(int i) const { return a[i] * o / 255; }
};
struct WMasks {
    static constexpr bool kSolid = false;
    const uint8_t* a;
    const uint8_t* b;
    int operator()(int i) const { return a[i] * b[i] / 255; }
};
struct WMasksOpacity {
    static constexpr bool kSolid = false;
    const uint8_t* a;
    const uint8_t* b;
    int o;
    // A single division at the end loses less than truncating twice: with all three at 200 this
    // gives 8000000 / 65025 = 123, where dividing after each product would give 122.
    int operator()(int i) const { return o * a[i] * b[i] / 65025; }
};

// The weight of a column from the weight rows and the opacity byte.
template <int Column> auto WeightOf(const uint8_t* a, const uint8_t* b, uint32_t opacity) {
    // Only the low byte counts, so 256 acts as 0. Row a is used by columns 1, 3, 4 and 5 and row b
    // by columns 4 and 5; the other columns do not look at them.
    const int o = static_cast<int>(opacity & 0xFF);
    if constexpr (Column == 0)
        return WSolid{};
    else if constexpr (Column == 1)
        return WMask{a};
    else if constexpr (Column == 2)
        return WOpacity{o};
    else if constexpr (Column == 3)
        return WMaskOpacity{a, o};
    else if constexpr (Column == 4)
        return WMasks{a, b};
    else
        return WMasksOpacity{a, b, o};
}

// ---- run loops: SStep is the source step per pixel (N for rows, 0 for a colour) ----

// The byte-merge kernel of an opaque channel mode, or -1 for a mode without one.
constexpr int ByteMergeOf(Op op) {
    // The result indexes the merge table of blendrows, so ChannelRun tests for -1 at compile time
    // before using it. Copy has no entry because ChannelRun handles it earlier with memcpy.
    switch (op) {
    case Op::Add:
        return blendrows::kByteAdd;
    case Op::Subtract:
        return blendrows::kByteSubtract;
    case Op::And:
        return blendrows::kByteAnd;
    case Op::Or:
        return blendrows::kByteOr;
    case Op::Xor:
        return blendrows::kByteXor;
    default:
        return -1;
    }
}

template <Op op, int N, int SStep, class W>
inline void ChannelRun(uint8_t* d, const uint8_t* s, W w, int count) {
    // Chooses the cheapest loop at compile time. This branch needs source and destination to
    // advance together and one weight for the whole run, so that pixel boundaries no longer
    // matter.
    if constexpr (SStep == N && (W::kSolid || std::is_same_v<W, WOpacity>)) {
        // One formula for every byte: a flat loop the compiler vectorises.
        const int n = count * N;
        if constexpr (W::kSolid && op == Op::Copy) {
            // The two rows must not overlap. The count must not be negative either, as it would
            // turn into a huge size; MergeRun filters that out.
            std::memcpy(d, s, static_cast<size_t>(n));
        } else if constexpr (W::kSolid && ByteMergeOf(op) >= 0) {
            blendrows::Best().merge[ByteMergeOf(op)](d, s, n);
        } else {
            // Reading the weight of pixel 0 is enough, since WOpacity returns the same value for
            // every index and the solid case does not use it.
            const int wc = w(0);
            if constexpr (!W::kSolid && op == Op::Copy) {
                blendrows::Best().uniform(d, s, n, wc);
                return;
            }
            for (int j = 0; j < n; ++j) {
                if constexpr (W::kSolid)
                    d[j] = static_cast<uint8_t>(Solid<op>(d[j], s[j]));
                else
                    d[j] = static_cast<uint8_t>(Weighted<op>(d[j], s[j], wc));
            }
        }
    } else if constexpr (N == 1 && SStep == 0 && W::kSolid && op == Op::Copy) {
        // One grey value fills the run. A colour with several channels cannot be set bytewise and
        // goes to the last loop.
        std::memset(d, s[0], static_cast<size_t>(count));
    } else if constexpr (SStep == N && !W::kSolid && op == Op::Copy) {
        // The kernels are indexed by channel count less one: 0 for grey, 2 for RGB, 3 for CMYK.
        const auto blend = blendrows::Best().perPixel[N - 1];
        if constexpr (std::is_same_v<W, WMask>) {
            // A lone mask row already holds the final weights and can be passed on without a copy.
            blend(d, s, count, w.a);
        } else {
            constexpr int kBlock = 256;
            uint8_t weights[kBlock];
            // The kernel wants a row of finished weights, so combined ones are worked out into a
            // small stack buffer. A run of 600 pixels goes in blocks of 256, 256 and 88. The
            // weight is looked up at first + i, since masks are indexed from the start of the run.
            for (int first = 0; first < count; first += kBlock) {
                const int pixels = std::min(kBlock, count - first);
                for (int i = 0; i < pixels; ++i)
                    weights[i] = static_cast<uint8_t>(w(first + i));
                blend(d + N * first, s + N * first, pixels, weights);
            }
        }
    } else if constexpr (SStep == N && !W::kSolid) {
        // Per-pixel weights: spread each pixel's weight over its channels a block at a time, so
        // the formula again runs as one flat loop over bytes.
        constexpr int kBlock = 256;
        uint8_t spread[kBlock * N];
        for (int first = 0; first < count; first += kBlock) {
            const int pixels = std::min(kBlock, count - first);
            // For RGB, weights 10 and 20 become 10 10 10 20 20 20, so spread[j] belongs to byte j
            // of the block.
            for (int i = 0; i < pixels; ++i)
                std::memset(spread + N * i, w(first + i), N);
            uint8_t* dp = d + N * first;
            const uint8_t* sp = s + N * first;
            for (int j = 0; j < pixels * N; ++j)
                dp[j] = static_cast<uint8_t>(Weighted<op>(dp[j], sp[j], spread[j]));
        }
    } else {
        // Reached when the source does not advance with the destination, that is for a single
        // colour: with SStep 0, sp stays on the same pixel throughout.
        for (int i = 0; i < count; ++i) {
            const int wi = w(i);
            uint8_t* dp = d + N * i;
            const uint8_t* sp = s + SStep * i;
            for (int c = 0; c < N; ++c) {
                if constexpr (W::kSolid)
                    dp[c] = static_cast<uint8_t>(Solid<op>(dp[c], sp[c]));
                else
                    dp[c] = static_cast<uint8_t>(Weighted<op>(dp[c], sp[c], wi));
            }
        }
    }
}

// A whole-pixel mode on one pixel of RGB or CMYK.
template <Op op, class T> inline void PixelStep(uint8_t* d, const uint8_t* s, int w, bool solid) {
    constexpr int N = T::N;
    if constexpr (op == Op::LighterPixel || op == Op::DarkerPixel) {
        // The candidate is blended before the comparison, so the weight affects which pixel wins,
        // and the outcome is the whole candidate or no change. Four bytes hold the larger of the
        // two pixel types.
        uint8_t t[4];
        for (int c = 0; c < N; ++c)
            t[c] = solid ? s[c] : static_cast<uint8_t>(Blend(d[c], s[c], w));
        int dmax, tmax;
        if constexpr (T::kCmyk) {
            uint8_t dr[3], tr[3];
            CmykToRgb(d, dr);
            CmykToRgb(t, tr);
            dmax = RgbMax(dr);
            tmax = RgbMax(tr);
        } else {
            dmax = RgbMax(d);
            tmax = RgbMax(t);
        }
        // Ties are treated differently: equal maxima keep the destination under LighterPixel but
        // store the candidate under DarkerPixel.
        if (op == Op::LighterPixel ? dmax < tmax : tmax <= dmax) std::memcpy(d, t, N);
    } else if constexpr (op == Op::Hue || op == Op::Saturation || op == Op::Brightness) {
        int r, g, b;
        if constexpr (T::kCmyk) {
            // The moved colour returns through RGB, so all four inks are rewritten, even at weight
            // 0.
            const Hsb moved = MoveHsb<op>(CmykHsb(d), CmykHsb(s), w, solid);
            HsbToRgb(moved, &r, &g, &b);
            const uint8_t bgr[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                                    static_cast<uint8_t>(r)};
            RgbToCmyk(bgr, d);
        } else {
            // Pixels are stored blue first, so the indices run backwards both here and when
            // storing.
            const Hsb moved = MoveHsb<op>(RgbToHsb(d[2], d[1], d[0]), RgbToHsb(s[2], s[1], s[0]), w, solid);
            HsbToRgb(moved, &r, &g, &b);
            d[0] = static_cast<uint8_t>(b);
            d[1] = static_cast<uint8_t>(g);
            d[2] = static_cast<uint8_t>(r);
        }
    } else {
        // Byte 3 exists in CMYK only. MergeRun instantiates Channel3 for four-channel types alone;
        // on RGB it would write into the next pixel.
        constexpr int k = op == Op::Channel0 ? 0 : op == Op::Channel1 ? 1 : op == Op::Channel2 ? 2 : 3;
        d[k] = static_cast<uint8_t>(solid ? s[k] : Blend(d[k], s[k], w));
    }
}

// Luminance of a source pixel (RGB directly, CMYK through its RGB equivalent).
template <class T> inline int SourceLuma(const uint8_t* s) {
    if constexpr (T::kCmyk) {
        uint8_t bgr[3];
        CmykToRgb(s, bgr);
        return Luma(bgr);
    } else {
        return Luma(s);
    }
}

template <Op op, class T, int SStep, class W>
inline void PixelRun(uint8_t* d, const uint8_t* s, W w, int count) {
    constexpr int N = T::N;
    if constexpr (op == Op::Luma) {
        if constexpr (SStep == 0) {
            // For a single colour the luminance is computed once and spread over four bytes, which
            // turns the mode into an ordinary multiply by a grey colour.
            const uint8_t l = static_cast<uint8_t>(SourceLuma<T>(s));
            const uint8_t ls[4] = {l, l, l, l};
            ChannelRun<Op::Multiply, N, 0>(d, ls, w, count);
        } else {
            for (int i = 0; i < count; ++i) {
                // The luminance scales each channel of the destination alike. A pure red RGB
                // source has luminance 76 and takes an opaque 200 to 200 * 76 / 255 = 59; a white
                // one leaves the pixel unchanged.
                const int l = SourceLuma<T>(s + SStep * i);
                const int wi = w(i);
                for (int c = 0; c < N; ++c) {
                    uint8_t& dc = d[N * i + c];
                    dc = static_cast<uint8_t>(W::kSolid ? Solid<Op::Multiply>(dc, l)
                                                        : Weighted<Op::Multiply>(dc, l, wi));
                }
            }
        }
    } else {
        for (int i = 0; i < count; ++i)
            PixelStep<op, T>(d + N * i, s + SStep * i, w(i), W::kSolid);
    }
}

template <Op op, class T, int SStep, class W>
inline void RunOp(uint8_t* d, const uint8_t* s, W w, int count) {
    // The test is made at compile time, so neither loop is instantiated for operations it has no
    // code for.
    if constexpr (IsChannelOp(op))
        ChannelRun<op, T::N, SStep>(d, s, w, count);
    else
        PixelRun<op, T, SStep>(d, s, w, count);
}

// One run under a merge mode: the mode picks its loop once.
template <class T, int SStep, class W> void MergeRun(uint8_t* d, const uint8_t* s, W w, int count, int mode) {
    // Protects the loops below, which convert the count to an unsigned size.
    if (count <= 0) return;
    switch (T::Map(mode)) {
    case Op::Copy:
        return RunOp<Op::Copy, T, SStep>(d, s, w, count);
    case Op::Add:
        return RunOp<Op::Add, T, SStep>(d, s, w, count);
    case Op::AddSub255:
        return RunOp<Op::AddSub255, T, SStep>(d, s, w, count);
    case Op::Multiply:
        return RunOp<Op::Multiply, T, SStep>(d, s, w, count);
    case Op::Divide:
        return RunOp<Op::Divide, T, SStep>(d, s, w, count);
    case Op::Lighten:
        return RunOp<Op::Lighten, T, SStep>(d, s, w, count);
    case Op::Darken:
        return RunOp<Op::Darken, T, SStep>(d, s, w, count);
    case Op::Invert:
        return RunOp<Op::Invert, T, SStep>(d, s, w, count);
    case Op::Difference:
        return RunOp<Op::Difference, T, SStep>(d, s, w, count);
    case Op::Xor:
        return RunOp<Op::Xor, T, SStep>(d, s, w, count);
    case Op::Or:
        return RunOp<Op::Or, T, SStep>(d, s, w, count);
    case Op::And:
        return RunOp<Op::And, T, SStep>(d, s, w, count);
    case Op::Subtract:
        return RunOp<Op::Subtract, T, SStep>(d, s, w, count);
    default:
        break;
    }
    // Whole-pixel operations read at least three channels, so they must not be instantiated for
    // grey. Nothing is lost, since Grey::Map returns none of them.
    if constexpr (T::N > 1) {
        switch (T::Map(mode)) {
        case Op::LighterPixel:
            return RunOp<Op::LighterPixel, T, SStep>(d, s, w, count);
        case Op::DarkerPixel:
            return RunOp<Op::DarkerPixel, T, SStep>(d, s, w, count);
        case Op::Luma:
            return RunOp<Op::Luma, T, SStep>(d, s, w, count);
        case Op::Hue:
            return RunOp<Op::Hue, T, SStep>(d, s, w, count);
        case Op::Saturation:
            return RunOp<Op::Saturation, T, SStep>(d, s, w, count);
        case Op::Brightness:
            return RunOp<Op::Brightness, T, SStep>(d, s, w, count);
        case Op::Channel0:
            return RunOp<Op::Channel0, T, SStep>(d, s, w, count);
        case Op::Channel1:
            return RunOp<Op::Channel1, T, SStep>(d, s, w, count);
        case Op::Channel2:
            return RunOp<Op::Channel2, T, SStep>(d, s, w, count);
        case Op::Channel3:
            if constexpr (T::N == 4) return RunOp<Op::Channel3, T, SStep>(d, s, w, count);
            break;
        default:
            break;
        }
    }
}

} // namespace merge
