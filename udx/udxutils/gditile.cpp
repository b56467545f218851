// GDI bitmap, vector and texture fills: a grid of device tiles over the fill box. Monochrome
// bitmaps become a stretched one-bit tile painted with two brushes by ternary raster
// operations; pattern pictures are played into a memory bitmap band by band (cached for the
// second exclusive-or pass) and blitted at every tile, or played straight onto the target once
// per tile when the bitmap would be too large.
#include "udxdib.h"

#include "clrcms.h"
#include "imgstrip.h"
#include "palmain.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr DWORD kRopMonoNow = 12060490;        // (brush AND NOT source) OR (destination AND source)
constexpr DWORD kRopMonoNowInverted = 9111142; // (destination AND source) OR (NOT brush AND NOT source)
constexpr DWORD kRopMonoXorFirst = 10094345;   // destination XOR (brush AND NOT source)
constexpr DWORD kRopMonoXorSecond = 6947305;   // destination XOR (brush AND source)
constexpr int32_t kPoolSizes[3] = {96000, 16004, 16004};

CgiContext* ContextOf(const UdxGdiDesc* desc) {
    return static_cast<CgiContext*>(desc->context);
}

// World to device pixels through the context's emulated mapping and the DC's own.
TransfoMatrix DeviceMatrix(const CgiContext* context) {
    TransfoMatrix cgi, own;
    CgiDeviceMatrix(context, &cgi);
    DcDeviceMatrix(context->dc, &own);
    return ImgThen(cgi, own);
}

// The printer scaling cell: 2^x by 2^y device units, 1 by 1 elsewhere.
POINT ScalingCell(const CgiContext* context) {
    POINT exponents{};
    if (Escape(context->dc, GETSCALINGFACTOR, 0, nullptr, &exponents) > 0 && exponents.x >= 0 &&
        exponents.y >= 0 && exponents.x < 16 && exponents.y < 16)
        return {1 << exponents.x, 1 << exponents.y};
    return {1, 1};
}

// The grid of device tiles over the box.
struct TileGrid {
    int64_t x0, y0; // device pixel of the first tile's corner
    int32_t w, h;   // tile size in device pixels
    int32_t columns, rows;
    int64_t stagger; // per row (or column) displacement before the modulo
    bool staggerColumns;
    PixelBox path; // the path's device bounds
};

TileGrid MakeGrid(const CgiContext* context, const WorldRect* box, const WorldRect* pathBounds,
                  const FillTile* tile, int32_t w, int32_t h, bool bitmapMode) {
    const TransfoMatrix m = DeviceMatrix(context);
    const PixelBox device = ImgMapBox(m, box->left, box->bottom, box->right, box->top);
    TileGrid g{};
    g.w = std::max(1, w), g.h = std::max(1, h);
    g.x0 = device.x0, g.y0 = device.y0;
    g.path = pathBounds
                 ? ImgMapBox(m, pathBounds->left, pathBounds->bottom, pathBounds->right, pathBounds->top)
                 : device;
    // Only tiles that can show are walked: the path as far as the context's clip box reaches.
    WorldRect clip;
    if (CgiGetClipBox(context, &clip) != NULLREGION)
        g.path = ImgIntersect(g.path, ImgMapBox(m, clip.left, clip.bottom, clip.right, clip.top));
    const bool snap = bitmapMode && (tile->flags & kTileSnap8);
    auto amount = [snap](int64_t percent, int64_t side) {
        const int64_t v = percent * side / 100;
        return snap ? (v + 4) / 8 * 8 : v;
    };
    bool xShift = false, yShift = false;
    if (tile->xOffset != 0 && tile->xOffset != 100) {
        g.x0 += amount(tile->xOffset, g.w) - g.w;
        xShift = true;
    }
    if (tile->yOffset != 0 && tile->yOffset != 100) {
        g.y0 += amount(tile->yOffset, g.h) - g.h;
        yShift = true;
    }
    if (tile->stagger != 0 && tile->stagger != 100) {
        g.staggerColumns = (tile->flags & kTileStaggerColumns) != 0;
        const int64_t side = g.staggerColumns ? g.h : g.w;
        g.stagger = amount(tile->stagger, side);
        if (g.staggerColumns) {
            g.y0 -= g.h + (xShift ? g.stagger : 0);
        } else {
            g.x0 -= g.w + (yShift ? g.stagger : 0);
        }
    }
    g.columns = static_cast<int32_t>(std::clamp<int64_t>((device.x1 - g.x0 + g.w - 1) / g.w, 0, INT32_MAX));
    g.rows = static_cast<int32_t>(std::clamp<int64_t>((device.y1 - g.y0 + g.h - 1) / g.h, 0, INT32_MAX));
    return g;
}

// On raster printers whose descriptor asks for it, tiles are drawn only under its visible
// rectangle as well.
void LimitToVisible(const UdxGdiDesc* desc, TileGrid* grid) {
    const CgiContext* context = ContextOf(desc);
    if (!desc->visibleRectFlag || GdiTechnology(context) != DT_RASPRINTER) return;
    const WorldRect& v = desc->visibleRect;
    grid->path = ImgIntersect(grid->path, ImgMapBox(DeviceMatrix(context), v.left, v.bottom, v.right, v.top));
}

// Calls draw(x, y) for every tile whose device rectangle meets the path's bounds; stops at the
// first false.
bool ForEachTile(const TileGrid& g, const std::function<bool(int64_t, int64_t)>& draw) {
    // The rows and columns that can meet the path's bounds (a stagger moves a tile by less than
    // a tile), so that the walk is bounded by what shows.
    auto from = [](int64_t low, int64_t start, int64_t side) {
        return std::max<int64_t>(0, (low - start) / side - 2);
    };
    auto to = [](int64_t high, int64_t start, int64_t side, int64_t count) {
        return std::clamp<int64_t>((high - start) / side + 2, 0, count);
    };
    if (g.path.Empty()) return true;
    const int64_t r0 = from(g.path.y0, g.y0, g.h), r1 = to(g.path.y1, g.y0, g.h, g.rows);
    const int64_t c0 = from(g.path.x0, g.x0, g.w), c1 = to(g.path.x1, g.x0, g.w, g.columns);
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            int64_t x = g.x0 + c * g.w, y = g.y0 + r * g.h;
            if (g.stagger && !g.staggerColumns) x += (r * g.stagger) % g.w;
            if (g.stagger && g.staggerColumns) y += (c * g.stagger) % g.h;
            const PixelBox tile{x, y, x + g.w, y + g.h};
            if (ImgIntersect(tile, g.path).Empty()) continue;
            if (!draw(x, y)) return false;
        }
    }
    return true;
}

// The tile's world size in device units over the scaling cell, at least 1; snapped with flag bit 1.
void DeviceTileSize(const CgiContext* context, int32_t worldW, int32_t worldH, uint16_t flags, int32_t* w,
                    int32_t* h) {
    const TransfoMatrix m = DeviceMatrix(context);
    const POINT cell = ScalingCell(context);
    const double dw = std::hypot(m.a * worldW, m.d * worldW) / cell.x;
    const double dh = std::hypot(m.b * worldH, m.e * worldH) / cell.y;
    *w = static_cast<int32_t>(std::clamp(std::llround(dw), 1LL, 1LL << 30));
    *h = static_cast<int32_t>(std::clamp(std::llround(dh), 1LL, 1LL << 30));
    if (flags & kTileSnap8) {
        *w = GdiSnapTileNearest8(*w);
        *h = GdiSnapTileNearest8(*h);
    }
}

// Plain device pixels on the DC for the blits; the CgiContext state is saved around.
struct PlainPixels {
    CgiContext* context;
    int level;
    explicit PlainPixels(CgiContext* c) : context(c), level(CgiSave(c)) {
        SetMapMode(c->dc, MM_TEXT);
        SetWindowOrgEx(c->dc, 0, 0, nullptr);
        SetViewportOrgEx(c->dc, 0, 0, nullptr);
    }
    ~PlainPixels() {
        if (level) CgiRestore(context, level);
    }
};

// --- tile cache ----------------------------------------------------------------------------------

struct TileCache {
    int32_t pattern = 0, w = 0, h = 0, bands = 0;
    bool keyed = false;
    MemHandle blocks[kTileCacheBands] = {};
    int32_t sizes[kTileCacheBands] = {};
};
TileCache g_cache;

bool CacheMatches(int32_t pattern, int32_t w, int32_t h, int32_t bands) {
    return g_cache.keyed && g_cache.pattern == pattern && g_cache.w == w && g_cache.h == h &&
           g_cache.bands == bands;
}

void CacheStore(int band, HBITMAP bitmap, int32_t bytes) {
    if (band >= kTileCacheBands) return;
    if (g_cache.blocks[band]) MemFree(g_cache.blocks[band]);
    g_cache.blocks[band] = 0;
    void* address = nullptr;
    if (!MemAllocLock(&g_cache.blocks[band], &address, bytes)) return; // no cache, no harm
    g_cache.sizes[band] = GetBitmapBits(bitmap, bytes, address);
    MemUnlock(g_cache.blocks[band]);
}

bool CacheLoad(int band, HBITMAP bitmap) {
    if (band >= kTileCacheBands || !g_cache.blocks[band]) return false;
    void* address = MemLock(g_cache.blocks[band], 0);
    if (!address) return false;
    const bool done = SetBitmapBits(bitmap, static_cast<DWORD>(g_cache.sizes[band]), address) > 0;
    MemUnlock(g_cache.blocks[band]);
    return done;
}

// The engine's polygon pools set aside while the pattern draws through the same renderers.
struct BorrowedPools {
    MemHandle handles[3] = {};
    void* saved[3] = {};
    bool ok = true;
    BorrowedPools() {
        for (int i = 0; i < 3; ++i) {
            void* address = nullptr;
            if (!MemAllocLock(&handles[i], &address, kPoolSizes[i])) ok = false;
        }
    }
    ~BorrowedPools() {
        for (MemHandle h : handles)
            if (h) MemFree(h);
    }
};

int PlayPattern(UdxGdiDesc* desc, CgiContext* target, int32_t pattern) {
    // The default pattern callback of the GDI device plays the procedure through a nested GDI
    // device over the context it is handed.
    if (!desc->callbacks.pattern) return 0;
    return desc->callbacks.pattern(reinterpret_cast<UdxDevice*>(target), pattern, desc->callbacks.userData);
}

// The tile's mapping on a context: the pattern rectangle onto w x h pixels from (x, y).
void MapPatternArea(CgiContext* context, const UdxFill* fill, int32_t w, int32_t h, int32_t x, int32_t y) {
    const WorldRect area = PatternArea(fill);
    int32_t wx = area.left, wy = area.top;
    int32_t ew = area.right - area.left, eh = area.bottom - area.top;
    if (fill->pattern.tile.width < 0) wx = area.right, ew = -ew;
    if (fill->pattern.tile.height < 0) wy = area.bottom, eh = -eh;
    CgiSetMapMode(context, MM_ANISOTROPIC);
    CgiSetWindowOrg(context, wx, wy, nullptr);
    CgiSetWindowExt(context, ew ? ew : 1, eh ? eh : 1, nullptr);
    CgiSetViewportOrg(context, x, y, nullptr);
    CgiSetViewportExt(context, w, h, nullptr);
}

} // namespace

int32_t GdiSnapTileNearest8(int32_t pixels) {
    const int32_t v = (pixels + 4) / 8 * 8;
    return std::max(8, v);
}

int64_t GdiTileBitmapBytes(int32_t width, int32_t height, int bitsPerPixel, int planes) {
    return (int64_t(width) + 15) / 16 * 2 * bitsPerPixel * planes * height;
}

void GdiTileCacheReset(int freeBlocks) {
    g_cache.keyed = false;
    if (!freeBlocks) return;
    for (int i = 0; i < kTileCacheBands; ++i) {
        if (g_cache.blocks[i]) MemFree(g_cache.blocks[i]);
        g_cache.blocks[i] = 0;
    }
}

// --- monochrome bitmaps ----------------------------------------------------------------------------

int GdiFillMonoBitmap(UdxGdiDesc* desc, const POINT* points, int total, const WorldRect* pathBounds,
                      const WorldRect* box, int, const UdxFill* fill, int drawNow, const int32_t* counts,
                      int polygons) {
    CgiContext* context = ContextOf(desc);
    const FillMonoBitmap& mono = fill->mono;
    MonoBitmapView view;
    if (!MonoBitmapLock(mono.bitmap, &view)) return 0;
    BITMAPINFOHEADER header{};
    header.biWidth = view.width;
    header.biHeight = view.height;
    HBITMAP source = CreateBitmap(view.width, view.height, 1, 1, view.rows);
    MonoBitmapUnlock(mono.bitmap);
    if (!source) return 0;

    int32_t w = 0, h = 0;
    DeviceTileSize(context, mono.tile.width, mono.tile.height, mono.tile.flags, &w, &h);
    if (int64_t(w) * h > kMonoTileLimit) {
        // The largest whole multiple of the bitmap's own size that stays below the limit.
        int64_t k = 1;
        while (int64_t(header.biWidth) * (k + 1) * header.biHeight * (k + 1) < kMonoTileLimit)
            ++k;
        w = static_cast<int32_t>(header.biWidth * k), h = static_cast<int32_t>(header.biHeight * k);
    }
    HDC dc = context->dc;
    HDC from = CreateCompatibleDC(dc), to = CreateCompatibleDC(dc);
    HBITMAP tile = CreateBitmap(w, h, 1, 1, nullptr);
    HBRUSH first =
        ClrCreateBrush(static_cast<const PaletteContext*>(desc->palette), dc, &mono.first, desc->colourMode);
    HBRUSH second =
        ClrCreateBrush(static_cast<const PaletteContext*>(desc->palette), dc, &mono.second, desc->colourMode);
    int result = from && to && tile && first && second ? 1 : 0;
    if (result) {
        HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, tile);
        SetStretchBltMode(to, BLACKONWHITE);
        // The bitmap's rows are stored bottom row first and the device bitmap made of them
        // stands on its head: it is turned upright unless the tile's height mirrors it.
        const bool flipX = mono.tile.width < 0, flipY = mono.tile.height >= 0;
        // A mirrored destination runs from its far edge back to 0.
        StretchBlt(to, flipX ? w : 0, flipY ? h : 0, flipX ? -w : w, flipY ? -h : h, from, 0, 0,
                   header.biWidth, header.biHeight, SRCCOPY);
        const int inverted = GetROP2(dc) == R2_NOTCOPYPEN;
        if (drawNow) {
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, second);
            const int oldMode = SetPolyFillMode(dc, desc->polyFillMode == WINDING ? WINDING : ALTERNATE);
            GdiFillPolygons(desc, points, counts, polygons, total);
            SetPolyFillMode(dc, oldMode);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
        }
        TileGrid grid = MakeGrid(context, box, pathBounds, &mono.tile, w, h, true);
        LimitToVisible(desc, &grid);
        PlainPixels plain(context);
        const COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
        auto pass = [&](HBRUSH brush, DWORD rop) {
            HGDIOBJ old = SelectObject(dc, brush);
            ForEachTile(grid, [&](int64_t x, int64_t y) {
                BitBlt(dc, static_cast<int>(x), static_cast<int>(y), w, h, to, 0, 0, rop);
                return true;
            });
            SelectObject(dc, old);
        };
        if (drawNow) {
            pass(first, inverted ? kRopMonoNowInverted : kRopMonoNow);
        } else {
            pass(first, kRopMonoXorFirst);
            pass(second, kRopMonoXorSecond);
        }
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (first) DeleteObject(first);
    if (second) DeleteObject(second);
    if (tile) DeleteObject(tile);
    if (from) DeleteDC(from);
    if (to) DeleteDC(to);
    DeleteObject(source);
    return result;
}

// --- colour bitmap, vector and texture patterns ----------------------------------------------------

int GdiFillTiles(UdxGdiDesc* desc, const WorldRect* pathBounds, const WorldRect* box, const UdxFill* fill,
                 int drawNow, const int32_t*, int, int kind) {
    CgiContext* context = ContextOf(desc);
    BorrowedPools pools;
    if (!pools.ok) return 0;
    const FillTile& tile = fill->pattern.tile;
    int32_t w = 0, h = 0;
    if (kind == kFillTexture)
        DeviceTileSize(context, box->right - box->left, box->top - box->bottom, tile.flags, &w, &h);
    else
        DeviceTileSize(context, tile.width, tile.height, tile.flags, &w, &h);
    HDC dc = context->dc;
    const int inverted = GetROP2(dc) == R2_NOTCOPYPEN;
    const DWORD rop = !drawNow ? SRCINVERT : inverted ? NOTSRCCOPY : SRCCOPY;
    const int64_t estimate =
        GdiTileBitmapBytes(w, h, GetDeviceCaps(dc, BITSPIXEL), std::max(1, GetDeviceCaps(dc, PLANES)));
    const bool rasterPrinter = GdiTechnology(context) == DT_RASPRINTER;
    const bool bitmapMode =
        estimate <= kTileBitmapLimit && !(kind == kFillTexture && drawNow && !rasterPrinter);
    TileGrid grid = MakeGrid(context, box, pathBounds, &tile, w, h, bitmapMode);
    LimitToVisible(desc, &grid);
    const int level = CgiSave(context);
    int result = 1;
    if (bitmapMode) {
        const int32_t rows =
            estimate > kTileBandBytes ? h / static_cast<int32_t>(estimate / kTileBandBytes + 1) + 1 : h;
        const int32_t bands = (h + rows - 1) / rows;
        const bool cached = CacheMatches(fill->pattern.pattern, w, h, bands);
        for (int32_t band = 0; band < bands && result; ++band) {
            const int32_t top = band * rows, bandRows = std::min(rows, h - top);
            CgiContext* memory = CgiCreateCompatibleContext(context);
            HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, w, bandRows) : nullptr;
            if (!bitmap) {
                if (memory) CgiDeleteContext(memory);
                result = 0;
                break;
            }
            HGDIOBJ old = SelectObject(memory->dc, bitmap);
            if (!(cached && CacheLoad(band, bitmap))) {
                PatBlt(memory->dc, -1, -1, w + 2, bandRows + 2, WHITENESS);
                MapPatternArea(memory, fill, w, h, 0, -top);
                SetROP2(memory->dc, R2_COPYPEN);
                if (!PlayPattern(desc, memory, fill->pattern.pattern)) result = 0;
                if (result && bands <= kTileCacheBands)
                    CacheStore(
                        band, bitmap,
                        static_cast<int32_t>(GdiTileBitmapBytes(w, bandRows, GetDeviceCaps(dc, BITSPIXEL),
                                                                std::max(1, GetDeviceCaps(dc, PLANES)))));
            }
            if (result) {
                PlainPixels plain(context);
                SetStretchBltMode(dc, COLORONCOLOR);
                ForEachTile(grid, [&](int64_t x, int64_t y) {
                    StretchBlt(dc, static_cast<int>(x), static_cast<int>(y + top), w, bandRows, memory->dc, 0,
                               0, w, bandRows, rop);
                    return true;
                });
            }
            SelectObject(memory->dc, old);
            DeleteObject(bitmap);
            CgiDeleteContext(memory);
        }
        if (result && bands <= kTileCacheBands) {
            g_cache.pattern = fill->pattern.pattern, g_cache.w = w, g_cache.h = h, g_cache.bands = bands;
            g_cache.keyed = true;
        }
    } else {
        const int previous = GetROP2(dc);
        // Images of colour bitmap and texture patterns read how to meet the target from here.
        const bool images = kind == kFillColorBitmap || kind == kFillTexture;
        if (drawNow && !inverted) SetROP2(dc, R2_COPYPEN);
        if (drawNow && inverted && images) SetROP2(dc, kRopImagesInverted);
        if (!drawNow) SetROP2(dc, images ? kRopImagesXor : R2_XORPEN);
        const POINT cell = ScalingCell(context);
        PlainPixels plain(context);
        ForEachTile(grid, [&](int64_t x, int64_t y) {
            MapPatternArea(context, fill, w * cell.x, h * cell.y, static_cast<int32_t>(x),
                           static_cast<int32_t>(y));
            if (!PlayPattern(desc, context, fill->pattern.pattern)) result = 0;
            return result != 0;
        });
        SetROP2(dc, previous);
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    if (level) CgiRestore(context, level);
    return result;
}
