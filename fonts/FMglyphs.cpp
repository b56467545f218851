// The program's own glyph rasteriser and its cache: outline glyphs become 1-bit bitmaps on
// pixel centres (even-odd by inverting row tails at each crossing, in sixteenths of a pixel),
// with a drop-out pass that keeps stems thinner than a pixel visible. Used where GDI text
// cannot draw a glyph; bitmaps are cached per code, font, style and scaled transform.
#include "fontmgr-private.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Once the cache holds this many glyphs, new ones are still rasterised but not stored; nothing is
// evicted before FMGlyphCacheFree.
constexpr int kMaxCached = 400;
constexpr int32_t kMaxBitmapBytes = 16000;
constexpr int kLimit = 2000;
// Limit for each crossing list. Beyond it the bitmap is still filled, but the drop-out pass for
// that list is skipped.
constexpr int kMaxCrossings = 512;

// The block behind bitmap holds 16 bytes of width, height, originX and originY, followed by the
// bitmap rows.
struct CacheEntry {
    GlyphKey key;
    MemHandle bitmap;
};

struct Crossing {
    uint16_t coordinate; // sixteenths of a pixel + 0x4000
    int16_t scanline;    // sixteenths of a pixel
    // The scanline goes in the high half, so sorting groups the crossings of one scanline and
    // orders them by coordinate within it. Negative scanlines sort after positive ones because of
    // the unsigned cast; Dropouts needs only the grouping.
    uint32_t Sortable() const { return uint32_t(uint16_t(scanline)) << 16 | coordinate; }
};

// The one current bitmap, shared by rasterising, cache hits and blitting. originX is the pixel
// column of the leftmost bit and originY the pixel row of the top line; y grows upwards, so a
// line's index is originY - y. Set bits are background, cleared bits are ink.
struct Work {
    std::vector<uint8_t> buffer;
    int32_t width = 0, height = 0, rowBytes = 0, originX = 0, originY = 0;
    std::vector<Crossing> rows, columns;
    bool rowsFull = false, columnsFull = false;
};

// Kept sorted by CompareKeys, which both lower_bound searches rely on. It may be null: glyphs are
// then rasterised on every request.
std::vector<CacheEntry>* cache = nullptr;
Work work;

int CompareKeys(const GlyphKey& a, const GlyphKey& b) {
    if (a.code != b.code) return a.code < b.code ? -1 : 1;
    if (a.fontIndex != b.fontIndex) return a.fontIndex < b.fontIndex ? -1 : 1;
    uint8_t sa[4], sb[4];
    // The style is ordered by its raw bytes. That order carries no meaning; it only has to be the
    // same when searching and inserting.
    std::memcpy(sa, &a.style, 4);
    std::memcpy(sb, &b.style, 4);
    if (int c = std::memcmp(sa, sb, 4)) return c < 0 ? -1 : 1;
    for (int i = 0; i < 4; i++)
        if (a.coefficients[i] != b.coefficients[i]) return a.coefficients[i] < b.coefficients[i] ? -1 : 1;
    return 0;
}

void SetPixel0(int32_t px, int32_t py) {
    int32_t col = px - work.originX, row = work.originY - py;
    if (col < 0 || col >= work.width || row < 0 || row >= work.height) return;
    work.buffer[size_t(row) * work.rowBytes + col / 8] &= uint8_t(~(0x80 >> (col % 8)));
}

// Flips everything from fromX to the right edge. The left edge of a span turns the tail to ink and
// its right edge turns it back, so edges may arrive in any order. A start left of the bitmap is
// clamped to column 0, because such a crossing still affects the whole line.
void InvertTail(int32_t py, int32_t fromX) {
    int32_t row = work.originY - py;
    if (row < 0 || row >= work.height) return;
    uint8_t* line = &work.buffer[size_t(row) * work.rowBytes];
    for (int32_t col = std::max(fromX - work.originX, 0); col < work.width; col++)
        line[col / 8] ^= uint8_t(0x80 >> (col % 8));
}

// Centre lines k*16 + 8 in [lo, hi).
int32_t FirstCentre(int32_t lo) {
    // Rounds (lo - 8) / 16 up. Negative values need their own branch because integer division
    // truncates towards zero: lo = 9 gives 24, and lo = -20 gives -8.
    int32_t k = (lo - 8 + 15) >= 0 ? (lo - 8 + 15) / 16 : -((-(lo - 8 + 15) + 15) / 16);
    return 16 * k + 8;
}

// Records where a segment meets the centre lines of pixel columns and rows; only the row crossings
// also flip pixels. The half-open ranges count a vertex on a centre line once when the path passes
// through it, and zero or two times at a peak or dip, which keeps the even-odd parity right.
void RasterLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 != x2) {
        for (int32_t x = FirstCentre(std::min(x1, x2)); x < std::max(x1, x2); x += 16) {
            int32_t y = y2 + int32_t(int64_t(x2 - x) * (y1 - y2) / (x2 - x1));
            if (int(work.columns.size()) < kMaxCrossings)
                work.columns.push_back({uint16_t(y + 0x4000), int16_t(x)});
            else
                work.columnsFull = true;
        }
    }
    if (y1 != y2) {
        for (int32_t y = FirstCentre(std::min(y1, y2)); y < std::max(y1, y2); y += 16) {
            int32_t x = x2 + int32_t(int64_t(y2 - y) * (x1 - x2) / (y2 - y1));
            if (int(work.rows.size()) < kMaxCrossings)
                work.rows.push_back({uint16_t(x + 0x4000), int16_t(y)});
            else
                work.rowsFull = true;
            // (x + 8) >> 4 is the first pixel whose centre lies right of x: x = 23 gives pixel 1,
            // while x = 24, exactly on that centre, gives pixel 2.
            InvertTail(y >> 4, (x + 8) >> 4);
        }
    }
}

// Halves the cubic at its midpoint until each leg of the control polygon is under 32 sixteenths,
// measured as |dx| + |dy|. The first half is handled by recursion and the second by the loop. Both
// halves share the point m, so the path stays connected.
void RasterCurve(POINT p0, POINT p1, POINT p2, POINT p3) {
    auto big = [](POINT a, POINT b) { return std::abs(b.x - a.x) + std::abs(b.y - a.y) >= 32; };
    while (big(p0, p1) || big(p1, p2) || big(p2, p3)) {
        auto half = [](POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        POINT a = half(p0, p1), b = half(p1, p2), c = half(p2, p3);
        POINT d = half(a, b), e = half(b, c), m = half(d, e);
        RasterCurve(p0, a, d, m);
        p0 = m;
        p1 = e;
        p2 = c;
    }
    // The curve is now small enough for its control polygon to stand in for it.
    RasterLine(p0.x, p0.y, p1.x, p1.y);
    RasterLine(p1.x, p1.y, p2.x, p2.y);
    RasterLine(p2.x, p2.y, p3.x, p3.y);
}

void ShellSort(std::vector<Crossing>& v) {
    int n = int(v.size());
    for (int gap = n / 3; gap > 0; gap = gap == 1 ? 0 : std::max(gap / 2, 1))
        for (int i = gap; i < n; i++)
            for (int j = i; j >= gap && v[j - gap].Sortable() > v[j].Sortable(); j -= gap)
                std::swap(v[j], v[j - gap]);
}

void Dropouts(std::vector<Crossing>& list, bool rowList) {
    ShellSort(list);
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const Crossing& p = list[i];
        const Crossing& q = list[i + 1];
        // Spans of two pixels or more already cover a pixel centre and need no help.
        if (p.scanline != q.scanline || q.coordinate - p.coordinate >= 32) continue;
        // Takes off both 0x4000 biases and finds the pixel at the middle of the span. For
        // crossings at 25 and 30 both tails start at pixel 2 and cancel out, but the midpoint 27
        // lies in pixel 1, which becomes ink.
        int32_t along = (int32_t(p.coordinate) + q.coordinate - 0x8000) / 2 >> 4;
        int32_t across = p.scanline >> 4;
        if (rowList)
            SetPixel0(along, across);
        else
            SetPixel0(across, along);
    }
}

// The device reports powers of two, so an exponent of 1 gives a factor of 2. Without an answer
// from the driver both factors stay 1.
void ScalingFactor(CgiContext* context, int* gx, int* gy) {
    POINT exponents = {0, 0};
    *gx = *gy = 1;
    if (Escape(context->dc, GETSCALINGFACTOR, 0, nullptr, &exponents) > 0) {
        *gx = 1 << std::clamp<int>(exponents.x, 0, 8);
        *gy = 1 << std::clamp<int>(exponents.y, 0, 8);
    }
}

} // namespace

int FMGlyphCacheInit() {
    // Makes a repeated initialisation start empty instead of leaking the earlier entries.
    FMGlyphCacheFree();
    cache = new (std::nothrow) std::vector<CacheEntry>;
    if (cache) cache->reserve(kMaxCached);
    return cache ? 1 : 0;
}

int FMGlyphCacheFree() {
    if (cache)
        for (CacheEntry& e : *cache)
            MemFree(e.bitmap);
    delete cache;
    cache = nullptr;
    // Also drops the current bitmap, so a GlyphBitmap handed out earlier must not be used after
    // this.
    work = Work{};
    return 1;
}

int FMGlyphCacheCount() {
    return cache ? int(cache->size()) : 0;
}

// Fills work and points out at it. The result is owned here and lasts until the next
// rasterisation, cache hit or FMGlyphCacheFree.
int FMRasterizeOutline(CgiContext* context, const TransfoMatrix* glyph, const POINT* points,
                       const uint8_t* types, int count, GlyphBitmap* out) {
    if (!context || !glyph || !points || !types || count <= 0 || !out) return 0;
    int gx, gy;
    ScalingFactor(context, &gx, &gy);
    SIZE we, ve;
    CgiGetWindowExt(context, &we);
    CgiGetViewportExt(context, &ve);
    double wx = std::abs(we.cx), wy = std::abs(we.cy), vx = std::abs(ve.cx), vy = std::abs(ve.cy);
    TransfoMatrix g = *glyph;
    // The translation is dropped so that the bitmap is relative to the glyph origin;
    // FMBlitGlyphBitmap supplies the position.
    g.c = g.f = 0;
    auto toPixel = [&](double x, double y) {
        double tx = g.a * x + g.b * y, ty = g.d * x + g.e * y;
        return POINT{LONG(std::floor(tx / wx * vx + 0.5)) / gx, LONG(std::floor(ty / wy * vy + 0.5)) / gy};
    };
    auto toSixteenths = [&](const POINT& p) {
        double tx = g.a * p.x + g.b * p.y, ty = g.d * p.x + g.e * p.y;
        return POINT{LONG(std::floor(tx * 16 / wx * vx + 0.5)) / gx,
                     LONG(std::floor(ty * 16 / wy * vy + 0.5)) / gy};
    };
    // The box includes the control points. A cubic stays within the hull of its control points, so
    // the box also bounds the curves.
    LONG minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int i = 1; i < count; i++) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    POINT corners[4] = {toPixel(minX, minY), toPixel(maxX, minY), toPixel(minX, maxY), toPixel(maxX, maxY)};
    LONG x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const POINT& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    if (x0 < -kLimit || x1 > kLimit || y0 < -kLimit || y1 > kLimit) return 0;
    // The two extra pixels match the origin shift below: x from 3 to 10 gives width 9 and originX
    // 2, covering pixels 2 to 10.
    int32_t width = std::abs(x1 - x0) + 2, height = std::abs(y1 - y0) + 2;
    // Rows are padded to 16 bits, as CreateBitmap expects: 17 pixels take 4 bytes.
    int32_t rowBytes = (width + 15) / 16 * 2;
    if (width > kLimit || height > kLimit || rowBytes * height > kMaxBitmapBytes) return 0;

    work.width = width;
    work.height = height;
    work.rowBytes = rowBytes;
    work.originX = x0 - 1;
    work.originY = y1 + 1;
    work.buffer.assign(size_t(rowBytes) * height, 0xFF);
    work.rows.clear();
    work.columns.clear();
    work.rowsFull = work.columnsFull = false;

    POINT current = {0, 0}, start = {0, 0};
    POINT controls[2];
    int controlCount = 0;
    for (int i = 0; i < count; i++) {
        POINT p = toSixteenths(points[i]);
        switch (NodeKind(types[i])) {
        case kNodeStart:
            current = start = p;
            controlCount = 0;
            break;
        case kNodeLine:
            RasterLine(current.x, current.y, p.x, p.y);
            current = p;
            controlCount = 0;
            break;
        case kNodeControl:
            if (controlCount < 2) controls[controlCount++] = p;
            break;
        case kNodeCurve:
            // A curve needs exactly two control points before its end point; otherwise nothing is
            // drawn and the path just moves on to p.
            if (controlCount == 2) RasterCurve(current, controls[0], controls[1], p);
            current = p;
            controlCount = 0;
            break;
        }
    }
    (void)start;
    // A list that was cut short could pair the wrong crossings, so its pass is left out.
    if (!work.rowsFull) Dropouts(work.rows, true);
    if (!work.columnsFull) Dropouts(work.columns, false);
    out->width = work.width;
    out->height = work.height;
    out->originX = work.originX;
    out->originY = work.originY;
    out->bits = work.buffer.data();
    return 1;
}

// Looks in the cache first and otherwise asks source for the outline. Either way the bitmap ends
// up in work, ready for FMBlitGlyphBitmap.
int FMRasterizeGlyph(CgiContext* context, const GlyphKey& key, const TransfoMatrix* glyph,
                     GlyphOutlineSource source, void* data, GlyphBitmap* out) {
    if (!out || !source) return 0;
    if (cache) {
        auto at =
            std::lower_bound(cache->begin(), cache->end(), key, [](const CacheEntry& e, const GlyphKey& k) {
                return CompareKeys(e.key, k) < 0;
            });
        if (at != cache->end() && CompareKeys(at->key, key) == 0) {
            auto* block = static_cast<const uint8_t*>(MemLock(at->bitmap, 2));
            int32_t header[4];
            std::memcpy(header, block, 16);
            size_t bytes = size_t(MemSize(at->bitmap)) - 16;
            if (block && bytes <= size_t(kMaxBitmapBytes)) {
                work.buffer.assign(block + 16, block + 16 + bytes);
                work.width = header[0];
                work.height = header[1];
                work.originX = header[2];
                work.originY = header[3];
                // The row size is not stored, so this formula must stay the same as the one in
                // FMRasterizeOutline.
                work.rowBytes = (work.width + 15) / 16 * 2;
                *out = {work.width, work.height, work.originX, work.originY, work.buffer.data()};
                return 1;
            }
        }
    }
    POINT* points = nullptr;
    uint8_t* types = nullptr;
    int count = 0;
    // On success the two arrays belong to this function and are released with free, so source must
    // allocate them with malloc or a relative. On failure nothing is released here.
    if (!source(data, &points, &types, &count)) return 0;
    int ok = count > 0 && FMRasterizeOutline(context, glyph, points, types, count, out);
    std::free(points);
    std::free(types);
    if (!ok) return 0;
    // Storing is optional: if memory runs out, the glyph is still returned from work.
    if (cache && int(cache->size()) < kMaxCached) {
        int32_t bytes = int32_t(work.buffer.size());
        MemHandle h = MemAlloc(0, 0, 16 + bytes);
        auto* block = h ? static_cast<uint8_t*>(MemLock(h, 2)) : nullptr;
        if (block) {
            int32_t header[4] = {work.width, work.height, work.originX, work.originY};
            std::memcpy(block, header, 16);
            std::memcpy(block + 16, work.buffer.data(), bytes);
            auto at = std::lower_bound(
                cache->begin(), cache->end(), key,
                [](const CacheEntry& e, const GlyphKey& k) { return CompareKeys(e.key, k) < 0; });
            cache->insert(at, CacheEntry{key, h});
        } else if (h) {
            MemFree(h);
        }
    }
    return 1;
}

// Draws whatever bitmap work holds, so call it directly after rasterising the wanted glyph. With
// device.y = 100, originY = 11 and gy = 1, the top edge lands at 100 - 12 = 88.
int FMBlitGlyphBitmap(CgiContext* context, int32_t x, int32_t y) {
    if (!context || work.buffer.empty()) return 0;
    DWORD rop = GetROP2(context->dc) == R2_NOTCOPYPEN ? 0x8B0666 : 0xB8074A;
    POINT world = {x, y}, device;
    CgiWorldToDevice(context, &world, &device, 1);
    int gx, gy;
    ScalingFactor(context, &gx, &gy);
    int saved = SaveDC(context->dc);
    SetBkMode(context->dc, TRANSPARENT);
    SetStretchBltMode(context->dc, COLORONCOLOR);
    HBITMAP bitmap = CreateBitmap(work.width, work.height, 1, 1, work.buffer.data());
    HDC memory = bitmap ? CreateCompatibleDC(context->dc) : nullptr;
    int ok = 0;
    if (memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // Pixel row k of the bitmap's rows (y up) lies between k and k + 1 above the baseline, so
        // on the device (y down) it ends where row k + 1 begins.
        ok = StretchBlt(context->dc, work.originX * gx + device.x, device.y - gy * (work.originY + 1),
                        work.width * gx, work.height * gy, memory, 0, 0, work.width, work.height, rop)
                 ? 1
                 : 0;
        // The bitmap must be deselected before it can be deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (bitmap) DeleteObject(bitmap);
    RestoreDC(context->dc, saved);
    return ok;
}
