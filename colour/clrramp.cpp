// Fountain colour ramps: the colour of every band of a fountain fill, straight in RGB, around
// the hue circle or through the fill's colour list, as COLORREFs or as colour records.
#include "clrcms.h"
#include "clrinks.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kPaletteRelative = 0x02000000u;

void Channels(uint32_t ref, int out[3]) {
    out[0] = static_cast<int>(ref & 0xFF);
    out[1] = static_cast<int>((ref >> 8) & 0xFF);
    out[2] = static_cast<int>((ref >> 16) & 0xFF);
}

// Clamps each channel at 0 only; a value above 255 would wrap through the mask, so callers must
// keep to 0 to 255. A non-zero paletteRelative puts 0x02 in the top byte, which makes GDI match
// the colour through the palette.
uint32_t Pack(const int v[3], int paletteRelative) {
    uint32_t ref = static_cast<uint32_t>(std::max(v[0], 0) & 0xFF) |
                   static_cast<uint32_t>(std::max(v[1], 0) & 0xFF) << 8 |
                   static_cast<uint32_t>(std::max(v[2], 0) & 0xFF) << 16;
    return paletteRelative ? ref | kPaletteRelative : ref;
}

// The stepping shared by the RGB and HSB ramps: calls put(i, values) for every entry 0 to n - 1
// (at least entry 0); values lower than 0 become 0.
template <typename Put>
void Steps(int n, int midMode, int midPoint, const int s[3], const int e[3], Put put) {
    if (n <= 0) return;
    auto at = [&](int i, int num, int den) {
        int v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = std::max(s[k] + num * (e[k] - s[k]) / den, 0);
        put(i, v);
    };
    put(0, s);
    if (n == 1) return;
    if (n == 2) {
        put(1, e);
        return;
    }
    // A midMode other than 1 ignores midPoint and spreads the steps evenly. For example n = 5 from
    // 0 to 255 gives 0, 63, 127, 191, 255.
    const int mid = midMode == 1 ? midPoint : 50;
    if (mid == 50) {
        for (int i = 1; i <= n - 2; ++i)
            at(i, i, n - 1);
    } else {
        // Entry g is where the blend is half done. With n = 11 and mid = 25, g is 12 * 25 / 100 =
        // 3, so entries 1 to 3 are 1/6, 2/6 and 3/6 of the way. The clamps keep g within 1 to n -
        // 2, so that neither half has a zero divisor.
        int g = (n + 1) * mid / 100;
        if (g >= n - 1) g = n - 2;
        if (g <= 0) g = 1;
        for (int i = 1; i <= g; ++i)
            at(i, i, 2 * g);
        // The second half runs on from one half: with h = 7, entries 4 to 9 are 8/14 to 13/14 of
        // the way. When h is 1 the next entry is already the end colour and nothing lies between.
        const int h = n - 1 - g;
        if (h > 1)
            for (int entry = g + 1, i = h + 1; entry <= n - 2; ++entry, ++i)
                at(entry, i, 2 * h);
    }
    put(n - 1, e);
}

// Start and end colours of a fill; a list without entries runs from black to black.
// Stops of the fill, within the record's capacity.
int Stops(const FillFountain* fill) {
    return std::clamp<int>(fill->stopCount, 0, kFountainMaxStops);
}

// Both records are set to black first, so they are valid even for an empty list. With a single
// stop, start and end are the same colour.
void Ends(const FillFountain* fill, ColorRecord* start, ColorRecord* end) {
    ClrInitRgbBlack(start);
    ClrInitRgbBlack(end);
    if (Stops(fill) == 0) return;
    *start = fill->stops[0].colour;
    *end = fill->stops[Stops(fill) - 1].colour;
}

// Only 0 selects the default; a negative step count passes through, so callers have to test for n
// <= 0.
int StepCount(const FillFountain* fill, int defaultSteps) {
    return fill->steps ? fill->steps : defaultSteps;
}

// The hue is a signed 16-bit number over the first two value bytes, so ClrMake leaves those at 0
// and ClrSetS16 fills them afterwards.
uint32_t HsbRef(int hue, int s, int b, int paletteRelative) {
    ColorRecord r;
    ClrMake(&r, kModelHsb, 0, 0, s, b);
    ClrSetS16(&r, 0, static_cast<int16_t>(hue));
    return ClrToColorRefDefault(&r, paletteRelative);
}

} // namespace

int ClrFountainRampRgb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n,
                       int midMode, int midPoint, uint32_t* table) {
    // The end colours are taken without the palette-relative byte; Pack adds it to each finished
    // entry. The table needs room for n entries.
    int s[3], e[3];
    Channels(ClrToColorRefDefault(start, 0), s);
    Channels(ClrToColorRefDefault(end, 0), e);
    Steps(n, midMode, midPoint, s, e, [&](int i, const int v[3]) { table[i] = Pack(v, paletteRelative); });
    return 1;
}

int ClrFountainRampHsb(int paletteRelative, const ColorRecord* start, const ColorRecord* end, int n,
                       int midMode, int midPoint, int direction, uint32_t* table) {
    ColorRecord a, b;
    ClrInitRgbBlack(&a);
    ClrInitRgbBlack(&b);
    ClrConvert(nullptr, &a, kModelHsb, start);
    ClrConvert(nullptr, &b, kModelHsb, end);
    // A result that is still in another model is converted once more, in place, because the reads
    // below assume the HSB layout of hue in bytes 0 and 1 and the other two values in bytes 2 and
    // 3.
    if (a.model != kModelHsb) ClrConvert(nullptr, &a, kModelHsb, &a);
    if (b.model != kModelHsb) ClrConvert(nullptr, &b, kModelHsb, &b);
    int s[3] = {ClrGetS16(&a, 0), a.value[2], a.value[3]};
    int e[3] = {ClrGetS16(&b, 0), b.value[2], b.value[3]};
    // Direction 1 makes the hue fall and direction 2 makes it rise, so one end is lifted by a full
    // turn where needed. From 30 to 300, direction 1 runs from 390 down to 300, while direction 2
    // goes straight up from 30 to 300.
    if (direction == 1 && e[0] > s[0]) s[0] += 360;
    if (direction == 2 && e[0] < s[0]) e[0] += 360;
    // Equal hues would give no movement at all, so the ramp goes once round the circle, one degree
    // short of a full turn.
    if (s[0] == e[0]) {
        if (direction == 2)
            e[0] += 359;
        else
            s[0] += 359;
    }
    Steps(n, midMode, midPoint, s, e, [&](int i, const int v[3]) {
        int hue = v[0];
        // Inner hues lifted past a full turn are brought back by 360. The first and last entries
        // pass on the hue they were given.
        if (i != 0 && i != n - 1 && hue >= 360) hue -= 360;
        table[i] = HsbRef(hue, v[1], v[2], paletteRelative);
    });
    return 1;
}

int ClrFountainRampCustom(int paletteRelative, const FillFountain* fill, int defaultSteps, uint32_t* table) {
    const int n = StepCount(fill, defaultSteps);
    if (n <= 0) return 1;
    // Work entries per position unit, rounded up so that the work table is at least as fine as the
    // ramp: n = 101 gives 1 and n = 102 gives 2. For n = 1 it is 0, no segment writes anything,
    // and the single entry becomes the last stop's colour.
    const int c = (n + 98) / 100;
    std::vector<uint32_t> work;
    try {
        work.assign(static_cast<size_t>(100 * c + 3), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int size = static_cast<int>(work.size());
    int at = 0;
    // The position advances even when the value falls outside the table, so later segments keep
    // their place and nothing is written out of bounds. Entries that no segment reaches stay 0.
    auto write = [&](uint32_t v) {
        if (at >= 0 && at < size) work[static_cast<size_t>(at)] = v;
        ++at;
    };
    for (int k = 0; k + 1 < Stops(fill); ++k) {
        const uint32_t d0 = ClrToColorRefDefault(&fill->stops[k].colour, paletteRelative);
        const uint32_t d1 = ClrToColorRefDefault(&fill->stops[k + 1].colour, paletteRelative);
        // Only the distances between stops count; the first stop begins at work entry 0 whatever
        // its own position is. A gap of 0 writes nothing and gives a hard change of colour.
        const int gap = fill->stops[k + 1].position - fill->stops[k].position;
        if (gap == 1) {
            for (int j = 0; j < c; ++j)
                write(d0);
        } else if (gap < 0) {
            at = std::max(at + gap, 0);
        } else {
            int a[3], b[3];
            Channels(d0, a);
            Channels(d1, b);
            const int span = gap * c;
            for (int j = 0; j < span; ++j) {
                int v[3];
                for (int ch = 0; ch < 3; ++ch)
                    v[ch] = a[ch] + j * (b[ch] - a[ch]) / span;
                write(Pack(v, paletteRelative));
            }
        }
    }
    if (Stops(fill) > 0) {
        // For stops from 0 to 100 the last colour lands on entry 100 * c, the one read for the
        // final band. The limit makes sure it is stored even if the segments ran past the end.
        at = std::min(at, size - 1);
        write(ClrToColorRefDefault(&fill->stops[Stops(fill) - 1].colour, paletteRelative));
    }
    // Samples the work table evenly. With n = 4 and c = 1 the entries read are 0, 25 and 50, and
    // the last band takes entry 100 so that it shows the end colour itself.
    for (int m = 0; m < n - 1; ++m)
        table[m] = work[static_cast<size_t>(m * 100 * c / n)];
    table[n - 1] = work[static_cast<size_t>(100 * c)];
    return 1;
}

// Returns 0 when there are no steps, leaving *table untouched, or when memory can't be had. A
// result of 1 doesn't prove that a table exists, so callers must test the handle as well.
int ClrFountainRamp(int paletteRelative, const FillFountain* fill, int defaultSteps, MemHandle* table) {
    const int n = StepCount(fill, defaultSteps);
    if (n <= 0) return 0;
    *table = MemAlloc(1, 0, n * 4);
    auto* refs = *table ? static_cast<uint32_t*>(MemLock(*table, 0)) : nullptr;
    if (!refs) {
        if (*table) MemFreeHandle(table);
        *table = 0;
        return 0;
    }
    ColorRecord start, end;
    Ends(fill, &start, &end);
    int ok = 1;
    switch (fill->blend) {
    case 0:
        ok = ClrFountainRampRgb(paletteRelative, &start, &end, n, fill->midFlag, fill->midPoint, refs);
        break;
    case 1:
    case 2:
        // The blend value doubles as the direction around the hue circle, 1 falling and 2 rising.
        ok = ClrFountainRampHsb(paletteRelative, &start, &end, n, fill->midFlag, fill->midPoint, fill->blend,
                                refs);
        break;
    case 3:
        ok = ClrFountainRampCustom(paletteRelative, fill, defaultSteps, refs);
        break;
    default:
        break;
    }
    // A failed ramp frees the table and clears the handle, yet the function still returns 1.
    if (!ok) {
        MemFreeHandle(table);
        *table = 0;
    }
    return 1;
}

// Blends straight between the first and last stop in CMYK percentages; the blend kind, the
// midpoint and the inner stops play no part.
int ClrFountainRampCmyk(const FillFountain* fill, int defaultSteps, MemHandle* table) {
    const int n = StepCount(fill, defaultSteps);
    *table = n > 0 ? MemAlloc(1, 0, n * static_cast<int>(sizeof(ColorRecord))) : 0;
    auto* records = *table ? static_cast<ColorRecord*>(MemLock(*table, 0)) : nullptr;
    if (!records) {
        if (*table) MemFreeHandle(table);
        *table = 0;
        return 0;
    }
    ColorRecord start, end, a, b;
    Ends(fill, &start, &end);
    ClrInitCmykBlack(&a);
    ClrInitCmykBlack(&b);
    ClrConvertModel(&a, kModelCmyk100, &start);
    ClrConvertModel(&b, kModelCmyk100, &end);
    records[0] = a;
    for (int i = 1; i < n - 1; ++i) {
        int v[4];
        // Multiplying before dividing keeps the precision: 0 to 100 over n = 5 gives 25, 50, 75.
        // The divisor is at least 2, because the loop is entered only for n of 3 or more.
        for (int k = 0; k < 4; ++k)
            v[k] = std::max(a.value[k] + (b.value[k] - a.value[k]) * i / (n - 1), 0);
        ClrMake(&records[i], kModelCmyk100, v[0], v[1], v[2], v[3]);
    }
    if (n > 1) records[n - 1] = b;
    return 1;
}

int ClrFountainRampInModel(int paletteRelative, const FillFountain* fill, int defaultSteps,
                           MemHandle* table) {
    MemHandle refsHandle = 0;
    *table = 0;
    // Both tests are needed, since ClrFountainRamp can return 1 without a table. Past this point n
    // is known to be positive.
    if (!ClrFountainRamp(paletteRelative, fill, defaultSteps, &refsHandle) || !refsHandle) return 0;
    const int n = StepCount(fill, defaultSteps);
    ColorRecord start, end;
    Ends(fill, &start, &end);
    // The records take the start colour's model, or the end's when the start is grey, so a grey to
    // colour fill keeps its colour. Spot is replaced by RGB.
    int target = start.model == kModelGrey ? end.model : start.model;
    if (target == kModelSpot) target = kModelRgb;
    *table = MemAlloc(1, 0, n * static_cast<int>(sizeof(ColorRecord)));
    auto* records = *table ? static_cast<ColorRecord*>(MemLock(*table, 0)) : nullptr;
    const auto* refs = static_cast<const uint32_t*>(MemLock(refsHandle, 0));
    if (!records || !refs) {
        if (*table) MemFreeHandle(table);
        *table = 0;
        MemFreeHandle(&refsHandle);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        ColorRecord rgb;
        // Only the three colour bytes are used, which drops the palette-relative byte. The entry
        // is filled with the RGB colour before it is converted to the target model.
        ClrMakeRgb(&rgb, refs[i] & 0xFF, (refs[i] >> 8) & 0xFF, (refs[i] >> 16) & 0xFF);
        records[i] = rgb;
        ClrConvert(nullptr, &records[i], target, &rgb);
    }
    MemFreeHandle(&refsHandle);
    return 1;
}
