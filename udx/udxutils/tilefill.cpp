// Pattern fills in tiles: a pattern played by the picture player into a raster tile device
// (through the device's own tile devices, or through a DIB device of type 11 made here), the
// walk of tile cells over an area with offsets and stagger, the walk of bands over a large tile,
// monochrome pattern bitmaps as one-bit images and one-bit masks of paths. Every tile, band and
// iterator lives for one fill operation only.
#include "udxdib.h"

#include "rasterop.h"
#include "rconvert.h"
#include "udxfilt.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Pins a 64-bit value to the 32-bit limits instead of letting it wrap; the sums in this file are
// formed in 64 bits and pass through here on their way back.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The straight-line length, so a side keeps its size on a turned device: (0, 0) to (3, 4) gives 5.
int64_t Distance(const POINT& a, const POINT& b) {
    return std::llround(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

// The kinds whose data sit in the fill's pattern member; the public fill functions check this
// before reading that member.
bool IsPatternKind(int kind) {
    return kind == kFillColorBitmap || kind == kFillVector || kind == kFillTexture;
}

} // namespace

// The tile sits in a different member for each kind. The pointer leads into the fill itself, so it
// lasts no longer than the fill; other kinds give null.
const FillTile* FillTileOf(const UdxFill* fill) {
    switch (fill ? fill->kind : 0) {
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        return &fill->mono.tile;
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        return &fill->pattern.tile;
    default:
        return nullptr;
    }
}

// Reads the pattern member without looking at the kind, so the fill must already be known to be a
// pattern fill.
WorldRect PatternArea(const UdxFill* fill) {
    return {fill->pattern.area.left, fill->pattern.area.top, fill->pattern.area.right,
            fill->pattern.area.bottom};
}

// --- tile cells --------------------------------------------------------------------------------

TileIter* TileIterCreate(const FillTile* tile, UdxDevice* device, const WorldRect* area, int oneTile) {
    if (!tile || !area) return nullptr;
    MemHandle handle = 0;
    void* address = nullptr;
    // The iterator lives inside a locked memory block and carries its own handle, so TileIterFree
    // needs nothing but the pointer.
    if (!MemAllocLock(&handle, &address, sizeof(TileIter))) return nullptr;
    auto* it = static_cast<TileIter*>(address);
    std::memset(it, 0, sizeof *it);
    it->handle = handle;
    it->tile = *tile;
    it->area = *area;
    // TileIterNext steps the column before using it, so starting at -1 makes the first cell column
    // 0.
    it->column = -1;
    it->row = 0;

    // The steps, cut to whole multiples of 8 device pixels when asked.
    WorldPoint world[3] = {{0, 0}, {tile->width, 0}, {0, tile->height}};
    DevicePoint dev[3];
    device->WorldToDevice(3, world, dev);
    // Adding both differences gives a side's length on an upright device and on one turned by a
    // quarter, where the other term is zero.
    int64_t ex = std::abs(int64_t(dev[1].x) - dev[0].x) + std::abs(int64_t(dev[1].y) - dev[0].y);
    int64_t ey = std::abs(int64_t(dev[2].x) - dev[0].x) + std::abs(int64_t(dev[2].y) - dev[0].y);
    // A side of 37 pixels is cut to 32 and mapped back to world units. One under 8 pixels becomes
    // 0, and the count further down then allows no cells along it unless a single tile was asked
    // for.
    if (tile->flags & kTileSnap8) {
        ex -= ex % 8;
        ey -= ey % 8;
        const DevicePoint back[3] = {
            dev[0], {Clamp32(dev[0].x + ex), dev[0].y}, {dev[0].x, Clamp32(dev[0].y + ey)}};
        WorldPoint w[3];
        device->DeviceToWorld(3, back, w);
        it->stepX = Clamp32(std::abs(int64_t(w[1].x) - w[0].x));
        it->stepY = Clamp32(std::abs(int64_t(w[2].y) - w[0].y));
    } else {
        // A negative side means a mirrored tile (see TileImageShown); the grid itself needs only
        // its size.
        it->stepX = Clamp32(std::abs(int64_t(tile->width)));
        it->stepY = Clamp32(std::abs(int64_t(tile->height)));
    }

    // The origin offsets move the grid right and down by their share of a tile, as on the GDI
    // device and in print; the walk starts a cell earlier so that the shape stays covered.
    if (tile->xOffset != 0 && tile->xOffset != 100) {
        it->shiftX = Clamp32(static_cast<int64_t>(it->stepX * (tile->xOffset * 0.01)));
        it->area.left = Clamp32(int64_t(it->area.left) - it->stepX - 1);
    }
    if (tile->yOffset != 0 && tile->yOffset != 100) {
        // World y grows upwards, so a move down is negative, and the earlier start raises the top
        // edge.
        it->shiftY = Clamp32(-static_cast<int64_t>(it->stepY * (tile->yOffset * 0.01)));
        it->area.top = Clamp32(int64_t(it->area.top) + it->stepY + 1);
    }
    // A stagger moves each row across by its share of the tile's width, each column down by its
    // share of the tile's height.
    if (tile->stagger != 0 && tile->stagger != 100) {
        const int64_t side = (tile->flags & kTileStaggerColumns) ? it->stepY : it->stepX;
        it->stagger = Clamp32(static_cast<int64_t>(side * (tile->stagger * 0.01)));
        if (tile->flags & kTileStaggerColumns) {
            // The walk starts one tile higher because staggered columns drop. With a horizontal
            // offset it also starts one column earlier, which turns the former first column into
            // the second; raising the top by one stagger cancels the drop that column now gets.
            it->area.top = Clamp32(int64_t(it->area.top) + it->stepY + (it->shiftX ? it->stagger : 0));
        } else {
            // The same for rows: a vertical offset adds a row on top, and moving left by one
            // stagger keeps the former first row where it was.
            it->area.left = Clamp32(int64_t(it->area.left) - it->stepX - (it->shiftY ? it->stagger : 0));
        }
    }
    // A single tile ignores the area's size but still takes the shifts worked out above.
    if (oneTile) {
        it->columns = it->rows = 1;
    } else {
        const int64_t w = std::abs(int64_t(it->area.right) - it->area.left);
        const int64_t h = std::abs(int64_t(it->area.top) - it->area.bottom);
        // Rounded up so that a part tile at the far edge counts: a width of 2500 with a step of
        // 1000 gives 3 columns. A zero step gives none, which also avoids dividing by zero.
        it->columns = it->stepX > 0 ? Clamp32((w + it->stepX - 1) / it->stepX) : 0;
        it->rows = it->stepY > 0 ? Clamp32((h + it->stepY - 1) / it->stepY) : 0;
    }
    it->columnFrom = 0, it->columnTo = it->columns;
    it->rowFrom = 0, it->rowTo = it->rows;
    return it;
}

// Narrows the walk to cells near the window and starts it again, so it belongs between
// TileIterCreate and the first TileIterNext. The window's sides may come in either order.
void TileIterLimit(TileIter* it, const WorldRect* window) {
    if (!it || !window) return;
    const double left = std::min(window->left, window->right), right = std::max(window->left, window->right);
    const double bottom = std::min(window->top, window->bottom), top = std::max(window->top, window->bottom);
    // Cells run (step + 1) apart from the area's left-top corner; a stagger moves a cell by less
    // than a step along its axis, so one more cell each way covers it.
    const double pitchX = double(it->stepX) + 1, pitchY = double(it->stepY) + 1;
    const double x0 = double(it->area.left) + it->shiftX, y0 = double(it->area.top) + it->shiftY;
    // Clamped while still a double, so a window far outside the grid cannot overflow the
    // conversion; it ends as an empty or full range.
    auto clampTo = [](double v, int32_t count) {
        return static_cast<int32_t>(std::clamp(v, 0.0, double(count)));
    };
    // The end index is exclusive. With x0 at 0, a pitch of 1000 and a window from 5000 to 7000,
    // the range is 5 - 2 = 3 up to 7 + 2 = 9, so columns 3 to 8 are visited if the grid has that
    // many.
    it->columnFrom = clampTo(std::floor((left - x0) / pitchX) - 2, it->columns);
    it->columnTo = clampTo(std::floor((right - x0) / pitchX) + 2, it->columns);
    // Rows count downwards from the top, so the window's top edge gives the first row and its
    // bottom edge the last.
    it->rowFrom = clampTo(std::floor((y0 - top) / pitchY) - 2, it->rows);
    it->rowTo = clampTo(std::floor((y0 - bottom) / pitchY) + 2, it->rows);
    it->column = it->columnFrom - 1;
    it->row = it->rowFrom;
}

// Changes the tile in place, so that neither side is shorter than one device pixel measured in
// world units.
void TileAtLeastOnePixel(FillTile* tile, UdxDevice* device) {
    const DevicePoint unit[3] = {{0, 0}, {1, 0}, {0, 1}};
    WorldPoint world[3];
    device->DeviceToWorld(3, unit, world);
    // The sign is kept because it carries the mirroring: with a pixel of 10 units, a side of -3
    // becomes -10 and 25 stays. A side of 0 becomes +10.
    auto atLeast = [](int32_t side, const WorldPoint& a, const WorldPoint& b) {
        const double pixel = std::ceil(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
        if (std::fabs(double(side)) >= pixel) return side;
        return Clamp32(static_cast<int64_t>(side < 0 ? -pixel : pixel));
    };
    tile->width = atLeast(tile->width, world[0], world[1]);
    tile->height = atLeast(tile->height, world[0], world[2]);
}

// Gives the cells row by row, left to right from the top, and returns 0 when the rows run out,
// leaving the cell unwritten.
int TileIterNext(TileIter* it, WorldRect* cell) {
    if (!it) return 0;
    if (++it->column >= it->columnTo) {
        it->column = it->columnFrom;
        ++it->row;
    }
    // The column test matters when TileIterLimit left no columns: without it each call would move
    // down a row and still hand out a cell.
    if (it->row >= it->rowTo || it->columnFrom >= it->columnTo) return 0;
    // Cells lie step + 1 apart and are as wide as that, so each starts where its neighbour ends:
    // with a step of 1000 the first two begin at 0 and 1001.
    const int64_t stepX = it->stepX, stepY = it->stepY;
    int64_t x = 0, y = 0;
    if (it->tile.flags & kTileStaggerColumns) {
        x = int64_t(it->area.left) + it->shiftX + (stepX + 1) * it->column;
        // The drop is wrapped to less than one tile: with a step of 1000 and a stagger of 300,
        // column 4 drops 1200 % 1000 = 200. The zero test guards the remainder against a tile
        // without height.
        y = int64_t(it->area.top) + it->shiftY - (stepY ? (int64_t(it->stagger) * it->column) % stepY : 0) -
            (stepY + 1) * it->row;
    } else {
        y = int64_t(it->area.top) + it->shiftY - (stepY + 1) * it->row;
        // With a step of 1000 and a stagger of 500, rows 0, 1 and 2 move across by 0, 500 and 0,
        // the usual brick pattern.
        x = int64_t(it->area.left) + it->shiftX + (stepX ? (int64_t(it->stagger) * it->row) % stepX : 0) +
            (stepX + 1) * it->column;
    }
    *cell = {Clamp32(x), Clamp32(y), Clamp32(x + stepX + 1), Clamp32(y - stepY - 1)};
    return 1;
}

void TileIterFree(TileIter* it) {
    if (!it) return;
    // The handle is copied out first because the iterator lies in the very block being unlocked
    // and freed.
    const MemHandle handle = it->handle;
    MemUnlock(handle);
    MemFree(handle);
}

// --- bands -------------------------------------------------------------------------------------

void RectMapFrame(const WorldRect* from, const WorldRect* rect, const WorldRect* to, WorldRect* result) {
    // Both spans include their end values, hence the + 1 on each. From 0..255 to 0..511, the value
    // 127 maps to 127 / 256 x 512 = 254. The last value, 255, maps to 510 and not 511, so a caller
    // that needs the exact far edge must set it itself.
    auto map = [](int64_t e, int64_t fromStart, int64_t fromEnd, int64_t toStart, int64_t toEnd) {
        const double extent = double(fromEnd - fromStart) + 1;
        return Clamp32(
            toStart + static_cast<int64_t>((double(e - fromStart) / extent) * (double(toEnd - toStart) + 1)));
    };
    // Worked out in a local first, so the result may be the same rectangle as one of the inputs.
    WorldRect out;
    out.left = map(rect->left, from->left, from->right, to->left, to->right);
    out.right = map(rect->right, from->left, from->right, to->left, to->right);
    out.bottom = map(rect->bottom, from->bottom, from->top, to->bottom, to->top);
    out.top = map(rect->top, from->bottom, from->top, to->bottom, to->top);
    *result = out;
}

BandIter* BandIterCreate(int32_t width, int32_t height, int bitsPerPixel, const WorldRect* pattern,
                         const WorldRect* pattern2) {
    if (width <= 0 || height <= 0 || !pattern || !pattern2) return nullptr;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 151 / 32 = 4 words, or
    // 16 bytes. A single row over the limit is refused, so the division for the band's rows below
    // gives at least 1.
    const int64_t rowBytes = (int64_t(bitsPerPixel) * width + 31) / 32 * 4;
    if (rowBytes <= 0 || rowBytes > kBandLimit) return nullptr;
    auto* it = new (std::nothrow) BandIter{};
    if (!it) return nullptr;
    it->pattern = *pattern;
    // Pixel rectangles here have inclusive edges and row 0 at the bottom, matching the upward
    // world y.
    it->pixels = {0, height - 1, width - 1, 0};
    it->pattern2 = *pattern2;
    RectMapFrame(&it->pixels, &it->pixels, &it->pattern2, &it->mapped);
    // An image within the limit becomes one band holding all its rows.
    it->bandRows = rowBytes * height > kBandLimit ? static_cast<int32_t>(kBandLimit / rowBytes) : height;
    it->bandPixels = {0, it->bandRows - 1, width - 1, 0};
    RectMapFrame(&it->pixels, &it->bandPixels, &it->pattern, &it->bandWorld);
    return it;
}

// Bands run from the bottom up. The state always holds the band to hand out next, so each call
// copies it out before moving on.
int BandIterNext(BandIter* it, WorldRect* bandWorld, WorldRect* bandPixels) {
    if (!it || it->bandPixels.bottom > it->pixels.top) return 0;
    // The last band is cut to the image's top row and mapped again. Its world top is then set to
    // the pattern's own top, since RectMapFrame stops a little short of it.
    if (it->bandPixels.top >= it->pixels.top) {
        it->bandPixels.top = it->pixels.top;
        RectMapFrame(&it->pixels, &it->bandPixels, &it->pattern, &it->bandWorld);
        it->bandWorld.top = it->pattern.top;
    }
    *bandWorld = it->bandWorld;
    *bandPixels = it->bandPixels;
    if (it->bandPixels.top >= it->pixels.top) {
        // Puts the bottom past the last row, which the test at the start of the next call takes as
        // the end.
        it->bandPixels.bottom = it->pixels.top + 1; // done
        return 1;
    }
    // Neighbouring bands share kBandOverlapRows rows. The minimum of 1 keeps the walk moving when
    // a band is no taller than the overlap, which would otherwise repeat the same band for good.
    const int32_t advance = std::max(1, it->bandRows - kBandOverlapRows);
    it->bandPixels.bottom += advance;
    it->bandPixels.top += advance;
    RectMapFrame(&it->pixels, &it->bandPixels, &it->pattern, &it->bandWorld);
    return 1;
}

int BandIterFree(BandIter* it) {
    if (!it) return 0;
    delete it;
    return 1;
}

// --- tile devices ------------------------------------------------------------------------------

void PatternTilePixels(const FillTile* tile, UdxDevice* device, int32_t* width, int32_t* height) {
    // The two sides are measured from mapped corners, so a turned or mirrored tile gives the same
    // size as an upright one.
    WorldPoint world[3] = {{0, 0}, {tile->width, 0}, {0, tile->height}};
    DevicePoint dev[3];
    device->WorldToDevice(3, world, dev);
    auto side = [](int64_t d) {
        // The tile is rendered at half its device size and held to the limits: a side of 300
        // pixels asks for 150.
        return static_cast<int32_t>(std::clamp<int64_t>(d / 2, kTileMinPixels, kTileMaxPixels));
    };
    *width = side(Distance(dev[0], dev[1]));
    *height = side(Distance(dev[0], dev[2]));
}

// A texture is drawn as one tile over the whole shape: bounds 1000 wide give a tile 1010 wide. It
// changes the fill, so the callers here pass a copy; other kinds are left alone.
void PatternTextureTile(UdxFill* fill, const WorldRect* bounds) {
    if (!fill || fill->kind != kFillTexture || !bounds) return;
    fill->pattern.tile.width = Clamp32(std::abs(int64_t(bounds->right) - bounds->left) + 10);
    fill->pattern.tile.height = Clamp32(std::abs(int64_t(bounds->top) - bounds->bottom) + 10);
}

namespace {

// A tile front's descriptor and the front, kept together so both are freed at once.
struct TileFront {
    // The front is built on this descriptor's address and delivers its image into it, so the
    // descriptor must outlive the front.
    UdxDibDesc desc;
    UdxFront* front;
};

// Makes the DIB front a pattern is played into, either for the whole tile or for one band. The two
// band rectangles describe the same strip in world units and in pixels, so they are passed
// together or both left null.
TileFront* PatternTileDevice(const UdxFill* fill, UdxDevice* device, const WorldRect* bandWorld,
                             const WorldRect* bandPixels) {
    auto* tile = new (std::nothrow) TileFront{};
    if (!tile) return nullptr;
    UdxDibDesc& d = tile->desc;
    d.newImage = 1;
    d.format = kDibFormatRgb;
    if (bandPixels) {
        // Inclusive edges again: rows 0 to 99 make a height of 100.
        d.width = Clamp32(std::abs(int64_t(bandPixels->right) - bandPixels->left) + 1);
        d.height = Clamp32(std::abs(int64_t(bandPixels->top) - bandPixels->bottom) + 1);
    } else {
        PatternTilePixels(FillTileOf(fill), device, &d.width, &d.height);
    }
    d.world = bandWorld ? *bandWorld : PatternArea(fill);
    d.fountainSteps = device->GetFountainSteps();
    device->ExchangeCallbacks(nullptr, &d.callbacks);
    d.dither = 3;
    tile->front = new (std::nothrow) UdxFront(kUdxDib, &d);
    if (!tile->front || !tile->front->IsValid()) {
        delete tile->front;
        delete tile;
        return nullptr;
    }
    return tile;
}

} // namespace

RasterImage* PatternTileRender(const UdxFill* fill, UdxDevice* device, UdxFront* front,
                               const WorldRect* bandWorld, const WorldRect* bandPixels) {
    // The caller owns the image returned and frees it with RasterImageFree.
    TileFront* tile = PatternTileDevice(fill, device, bandWorld, bandPixels);
    if (!tile) return nullptr;
    // An outer front, when there is one, must adopt the tile's front before anything plays; a
    // nonzero answer stops the playing.
    const bool played = (!front || front->AdoptNestedDevice(tile->front) == 0) &&
                        tile->front->PlayPattern(fill->pattern.pattern) != 0;
    delete tile->front; // delivers the image into the descriptor
    // Order matters: the image is there only once the front is gone, and must be read before the
    // descriptor goes with it.
    RasterImage* image = tile->desc.image;
    delete tile;
    // A failed play can still deliver an image, so it is freed here instead of being returned.
    if (!played) {
        RasterImageFree(image);
        return nullptr;
    }
    return image;
}

// Does the work of PatternTileRender on a tile device supplied by the target itself. The fill and
// the tile front travel as pointers inside UdxWord values.
RasterImage* PatternTileNative(const UdxFill* fill, UdxDevice* device, UdxFront* front) {
    const UdxWord made = device->CreateTileDevice(reinterpret_cast<UdxWord>(fill));
    if (!made) return nullptr;
    auto* tile = reinterpret_cast<UdxFront*>(made);
    // On success the image is detached from the tile device and handed on; otherwise the device is
    // destroyed with whatever was drawn.
    if ((!front || front->AdoptNestedDevice(tile) == 0) && tile->PlayPattern(fill->pattern.pattern) != 0)
        return reinterpret_cast<RasterImage*>(device->DetachTileImage(made));
    device->DestroyTileDevice(made);
    return nullptr;
}

// For images from PatternTileNative, which belong to the device; those from PatternTileRender go
// to RasterImageFree.
void PatternTileRelease(UdxDevice* device, RasterImage* image) {
    device->FreeTileImage(reinterpret_cast<UdxWord>(image));
}

int PatternFillNative(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                      const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds) {
    if (!fill || !IsPatternKind(fill->kind)) return kUdxWrongState;
    // The texture step rewrites the tile's size, so it works on a copy and the caller's fill stays
    // as it was.
    UdxFill copy;
    FillInitDefault(&copy, fill);
    PatternTextureTile(&copy, bounds);
    RasterImage* image = PatternTileNative(&copy, device, front);
    if (!image) return kUdxNoMemory;
    // The draw record holds only pointers, among them one into the local copy, so it is good for
    // this one call.
    const UdxTileDraw draw{&copy.pattern.tile, count, points, types, bounds, fill->kind == kFillTexture};
    const int result =
        device->DrawTile(reinterpret_cast<UdxWord>(image), reinterpret_cast<UdxWord>(&draw), 0, 0, 0, 0, 0);
    PatternTileRelease(device, image);
    return result;
}

namespace {

// Null band rectangles make the tile show the pattern's whole area at the size PatternTilePixels
// gives.
int PatternFillWhole(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                     const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds) {
    RasterImage* image = PatternTileRender(fill, device, front, nullptr, nullptr);
    if (!image) return kUdxNoMemory;
    device->PushColorTransform(nullptr);
    const UdxTileDraw draw{&fill->pattern.tile, count, points, types, bounds, fill->kind == kFillTexture};
    const int result =
        device->DrawTile(reinterpret_cast<UdxWord>(image), reinterpret_cast<UdxWord>(&draw), 0, 0, 0, 0, 0);
    // Popped whatever the drawing returned, so the device's transform stack stays level.
    device->PopColorTransforms(1);
    RasterImageFree(image);
    return result;
}

// Bands form the outer loop and cells the inner one: each band is rendered once, drawn into every
// cell and freed before the next, so only one band is in memory at a time.
int PatternFillBanded(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                      const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds) {
    int32_t w = 0, h = 0;
    // These must be the same pixel sizes and 24-bit depth PatternFillEmulated used to choose this
    // route.
    PatternTilePixels(&fill->pattern.tile, device, &w, &h);
    const WorldRect area = PatternArea(fill);
    BandIter* bands = BandIterCreate(w, h, 24, &area, &area);
    if (!bands) return kUdxFailed;
    int result = kUdxOk;
    WorldRect bandWorld, bandPixels;
    while (result == kUdxOk && BandIterNext(bands, &bandWorld, &bandPixels)) {
        RasterImage* band = PatternTileRender(fill, device, front, &bandWorld, &bandPixels);
        NamedImage* named = band ? NamedImageFromRasterImage(band) : nullptr;
        // Each step runs only if the one before it worked, so a null iterator stands for a failure
        // of any of the three.
        TileIter* cells =
            named ? TileIterCreate(&fill->pattern.tile, device, bounds, fill->kind == kFillTexture) : nullptr;
        if (!cells) {
            result = kUdxNoMemory;
        } else {
            device->PushColorTransform(nullptr);
            WorldRect cell;
            while (result == kUdxOk && TileIterNext(cells, &cell)) {
                WorldRect target;
                // Finds the band's strip within this cell, in the proportion it has within the
                // pattern's area. For an area 0..1023 high, a band 0..255 and a cell from 0 to
                // 2047, the strip's top is 255 / 1024 x 2048 = 510.
                RectMapFrame(&area, &bandWorld, &cell, &target);
                result =
                    device->FillRectWithImage(named, count, reinterpret_cast<UdxWord>(points),
                                              reinterpret_cast<UdxWord>(types), nullptr, nullptr, &target);
            }
            device->PopColorTransforms(1);
        }
        // The iterator and the named image go before the band the named image was made from.
        TileIterFree(cells);
        if (named) NamedImageRelease(named);
        RasterImageFree(band);
    }
    BandIterFree(bands);
    return result;
}

} // namespace

// Draws without the device's own tile devices, and needs the bounds for every kind of pattern.
int PatternFillEmulated(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                        const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds) {
    if (!fill || !IsPatternKind(fill->kind) || !bounds) return kUdxWrongState;
    UdxFill copy;
    FillInitDefault(&copy, fill);
    PatternTextureTile(&copy, bounds);
    int32_t w = 0, h = 0;
    PatternTilePixels(&copy.pattern.tile, device, &w, &h);
    // The size of the finished tile decides the route: 1000 x 1000 pixels take 3000 bytes a row,
    // 3000000 in all, and that is compared with kTileWholeLimit.
    const int64_t rowBytes = (24 * int64_t(w) + 31) / 32 * 4;
    if (rowBytes * h <= kTileWholeLimit)
        return PatternFillWhole(device, front, count, points, types, &copy, bounds);
    return PatternFillBanded(device, front, count, points, types, &copy, bounds);
}

// Mirrors a duplicate, so the image passed in can be used again; the caller frees the copy. With
// both sides negative the two flips together turn the picture by half a turn.
RasterImage* TileImageShown(DrawContext* context, const RasterImage* image, const FillTile* tile) {
    RasterImage* shown = image ? RasterImageDuplicate(image) : nullptr;
    if (!shown) return nullptr;
    const int w = shown->width, h = shown->height;
    if (tile->width < 0) RasterOperation(context, shown, 0, 0, w, h, nullptr, 0, 0, 0, 0, ROP_MIRROR_H);
    if (tile->height < 0) RasterOperation(context, shown, 0, 0, w, h, nullptr, 0, 0, 0, 0, ROP_MIRROR_V);
    return shown;
}

// --- monochrome patterns and masks -------------------------------------------------------------

RasterImage* MonoPatternToImage(MemHandle bitmap) {
    const int32_t size = bitmap ? MemSize(bitmap) : 0;
    auto* p = static_cast<const uint8_t*>(bitmap ? MemLock(bitmap, 0) : nullptr);
    if (!p) return nullptr;
    RasterImage* result = nullptr;
    BITMAPINFOHEADER header{};
    // The header starts as zeros, so a block too short to hold one fails the size test that
    // follows.
    if (size >= int32_t(sizeof header)) std::memcpy(&header, p, sizeof header);
    // Only positive heights pass, which in this format means rows stored from the bottom up.
    if (header.biSize == sizeof header && header.biWidth > 0 && header.biHeight > 0 &&
        header.biWidth <= 0x7FFF && header.biHeight <= 0x7FFF && header.biBitCount == 1 &&
        header.biPlanes == 1) {
        const int w = header.biWidth, h = header.biHeight;
        // Rows are padded to 2 bytes here, not to the 4 usual for device-independent bitmaps: a
        // width of 5 takes 2 bytes and a width of 17 takes 4.
        const int64_t stride = (int64_t(w) + 15) / 16 * 2;
        // The pixels follow the 40-byte header and two 4-byte colour entries, at byte 48.
        const int64_t offset = int64_t(sizeof header) + 8;
        // Rows of 16-bit words: refused when they would run past the block.
        if (offset + stride * h <= int64_t(size)) {
            result = RasterImageCreate(RIMG_BITS1, w, h, 1000, 1000);
            if (result) {
                // The bitmap's rows are stored bottom row first, as the image's rows run.
                RasterImageFill(result, 0);
                // Only the bytes that hold pixels are copied, 1 of the 2 for a width of 5; the
                // clearing above leaves the rest of each image row at zero.
                const int rowBytes = (w + 7) / 8;
                for (int i = 0; i < h; ++i)
                    std::memcpy(RasterImagePixelAddress(result, 0, i), p + offset + stride * i,
                                static_cast<size_t>(rowBytes));
            }
        }
    }
    // Reached on success and on refusal alike once the block was locked.
    MemUnlock(bitmap);
    return result;
}

// Draws the path in white on black into a one-bit image that covers the given world rectangle. The
// caller owns the image and frees it with MaskImageFree.
RasterImage* PathMaskImage(int32_t width, int32_t height, const WorldRect* world, int count,
                           const WorldPoint* points, const PathNodeType* types) {
    if (!world) return nullptr;
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = kDibFormatMono;
    desc.width = width;
    desc.height = height;
    desc.world = *world;
    desc.fountainSteps = 10;
    auto* front = new (std::nothrow) UdxFront(kUdxDib, &desc);
    if (!front) return nullptr;
    if (front->IsValid()) {
        ColorRecord black, white;
        ClrMakeRgb(&black, 0, 0, 0);
        ClrMakeRgb(&white, 255, 255, 255);
        // The path is drawn straight on the lowest device of the front, after the whole image was
        // made black.
        UdxDevice* bottom = front->FindBottom();
        bottom->EraseToColor(0, &black);
        bottom->FillPathSolid(points, types, count, &white);
    }
    // Deleting the front is what fills in the descriptor's image, so it must come before the
    // return reads it.
    delete front;
    return desc.image;
}

// Returns 1 whatever it is given, so the result says nothing about the image.
int MaskImageFree(RasterImage* image) {
    RasterImageFree(image);
    return 1;
}
