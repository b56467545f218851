// Raster output of the device layer: images put on a device context in strips, the DIB raster
// device (type 11) that renders into a raster image, pattern tiles with their cell and band
// iterators, the GDI bitmap, vector and texture fills, and the simple bitmap device (types 13
// and 19). Every buffer here is bounded by a strip, tile or band, whatever the output size.
#pragma once

#include "mapimage.h"
#include "namedimg.h"
#include "udxgdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PaletteContext;
struct RasterPath;

// --- images on a device context --------------------------------------------------------------

// Nonzero asks the drawing to stop after the current strip.
typedef int (*CgiImageProgress)(void* data);

// What the image drawer needs of a GDI device.
struct CgiImageTarget {
    CgiContext* context;
    PaletteContext* palette; // may be null
    int32_t quality;         // kImageQualityDraft: the smallest level on screens
    CgiImageProgress progress;
    void* progressData;
};

constexpr int kImageQualityDraft = 4;
constexpr int kStripLimit = 192;  // device pixels a strip side, overlap included
constexpr int kStripMinSide = 64; // strips are not halved below this
constexpr int kDefaultStripOverlap = 32;
constexpr int kProgressCalls = 50;

// The drawing style of a one-bit image: the fill painted under it and the colour of its black
// pixels (a UNIFORM fill); either may be null.
struct CgiImageColours {
    const UdxFill* under;
    const UdxFill* pen;
};

// The image rectangle placed by `placement` about the bounds' left-bottom corner, its visible
// part `bounds` (null: all of it), optionally through a clip path and the level's own mask.
// 1 when a screen's clip box is empty (nothing drawn), else 0.
int CgiDrawImage(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                 const TransfoMatrix* placement, const WorldRect* bounds, const CgiImageColours* colours,
                 MappedImage* mask, const PathNodeType* clipTypes, const POINT* clipPoints, int clipCount,
                 int transformed);
int CgiDrawImagePlain(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                      const TransfoMatrix* placement, const WorldRect* bounds,
                      const CgiImageColours* colours);
int CgiDrawImageMasked(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                       const TransfoMatrix* placement, const WorldRect* bounds,
                       const CgiImageColours* colours, MappedImage* mask);

// World to device pixels of the context's own emulated mapping and of the device context.
void CgiDeviceMatrix(const CgiContext* context, TransfoMatrix* out);
void DcDeviceMatrix(HDC dc, TransfoMatrix* out);

// The clip path cut to a placed image rectangle (`quad`, corners in order): the rectangle is
// appended as a closed subpath and the two intersected; the cut ends the combination leaves on
// closing lines are cleared. When the combination fails the result is the rectangle alone. The
// results go into two movable global blocks the caller frees (types, then points); returns the
// node count, 0 for an empty intersection. Both blocks stay null when they cannot be had.
int ClipQuadIntersect(const POINT* points, const PathNodeType* types, int count, const POINT quad[4],
                      HGLOBAL* typesOut, HGLOBAL* pointsOut, int* countOut);
// One raster path node word per node: kind (type >> 6) in bits 0-1, the close bit in bit 2.
std::vector<uint32_t> PathNodeCodes(int count, const PathNodeType* types);

// Rectangle helpers (y upwards, left <= right and bottom <= top after RectOrder).
void QuadOfRect(POINT quad[4], const TransfoMatrix* matrix, const WorldRect* rect);
void RectOfQuad(WorldRect* out, const POINT quad[4]);
void RectOfRect(WorldRect* out, const TransfoMatrix* matrix, const WorldRect* rect);
void RectOrder(WorldRect* rect);
void RectSnap32(WorldRect* rect);
// The part of an image rectangle that shows: the rectangle cut to the bounds (none: the whole
// rectangle), in order; 0 when nothing of it shows. A one-bit image's fill lies under that part.
int ImageShownRect(const WorldRect* rect, const WorldRect* bounds, WorldRect* out);

// The strip layout: side S and overlap v (v on printers for images that are not one-bit).
struct StripLayout {
    int side;    // S = 192 - v
    int overlap; // v
};
StripLayout StripLayoutFor(int printer, int oneBit, int overlap);
// The strip's sides after halving while its image-space extent exceeds S x S (both at least 64
// before halving); the overlap is added back. `inverse` maps device to image pixels.
void StripSidesFor(const StripLayout* layout, const TransfoMatrix* inverse, int* width, int* height);

// Spreads kProgressCalls calls of the callback over `total` strips; nonzero to stop.
struct DrawProgressState {
    int made;
};
int DrawProgress(const CgiImageTarget* target, DrawProgressState* state, int step, int total);

// Runs of set bits (most significant bit first) of one mask row between from and end.
int MaskNextRun(const uint8_t* row, int from, int end, int* start, int* length);
// Consecutive rows from `row` (counting downwards in storage order) whose bits from..end-1 are
// all set.
int MaskFullRows(const uint8_t* bits, int stride, int row, int rows, int from, int end);

// Printer settings of the printer INI file.
int PrinterIniGetInt(int keyStringId, int defaultValue);
int PrinterDirectImages();
int PrinterStripOverlap();
int IsRasterPrinter(const CgiContext* context);

// Packed device-independent bitmaps in movable global memory.
void DibInitInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bits);
int DibPaletteCount(int bitCount);
int DibHeaderColorCount(const void* header);
int DibTableSize(const void* header);
int DibBits(const void* header); // offset of the pixels from the header's start
int32_t DibWidth(const void* header);
int32_t DibHeight(const void* header);
int DibBitCount(const void* header);
HGLOBAL DibCreateFor(int32_t width, int32_t height, int bits, const void* source, int copyTable);
HGLOBAL DibFromImage(const CgiContext* context, PaletteContext* palette, RasterImage* image);
// Rows of RGB (blue, green, red) or CMYK pixels, `sourceModel` 5 or 3, into 24-bit DIB rows in
// printer RGB, through the colour conversion in batches of at most 64 KB of rows; a batch whose
// source or target would cross a 64 KB boundary goes through a temporary block. Rows are given
// by their first row and stride; the source may be the target. 1, or 0 on failure.
int DibRowsToPrinter(const PaletteContext* palette, const uint8_t* source, ptrdiff_t sourceStride,
                     int sourceModel, uint8_t* target, ptrdiff_t targetStride, int width, int rows);

// --- the DIB raster device (type 11) ----------------------------------------------------------

// Pixel formats of a new image.
enum UdxDibFormat : int32_t {
    kDibFormatMono = 1,
    kDibFormatGrey = 2,
    kDibFormatStd236 = 3,
    kDibFormatRgb = 4,
    kDibFormatCmyk = 6,
    kDibFormatGrey16 = 9,
    kDibFormatStd16 = 10,
};

// The descriptor of type 11; the creator owns it and the device writes its results into it.
struct UdxDibDesc {
    int32_t dibMode;  // draw into the packed DIB below
    int32_t newImage; // make a new image (with DIB mode: a new DIB at Destroy)
    HGLOBAL dib;
    RasterImage* image; // image mode: the caller's; with newImage: the result
    int32_t format;     // UdxDibFormat
    int32_t width;
    int32_t height;
    int32_t xResolution; // dots per inch
    WorldRect world;     // mapped onto the whole image
    int32_t fountainSteps;
    UdxCallbackSet callbacks;
    int32_t dither; // 0-5
    int32_t yResolution;
    int32_t smoothEdges;
};

UdxDevice* UdxDibDeviceMake(UdxFront* front, void* descriptor);

// --- pattern fills in tiles -------------------------------------------------------------------

constexpr int kTileMinPixels = 16;
constexpr int kTileMaxPixels = 1000;
constexpr int32_t kTileWholeLimit = 0x4FFFE; // bytes of a tile drawn in one piece
constexpr int32_t kBandLimit = 256000;       // bytes of one band
constexpr int kBandOverlapRows = 4;
constexpr uint16_t kTileStaggerColumns = 0x1;
constexpr uint16_t kTileSnap8 = 0x2;

struct TileIter {
    MemHandle handle;
    FillTile tile;
    WorldRect area;
    int32_t column;
    int32_t row;
    int32_t stepX;
    int32_t stepY;
    int32_t shiftX; // the grid's origin offset in world units: right when positive
    int32_t shiftY; // and up (an offset that moves the grid down is negative)
    int32_t stagger;
    int32_t columns;
    int32_t rows;
    // The columns and rows walked, [from, to): all of them unless limited to a window.
    int32_t columnFrom, columnTo;
    int32_t rowFrom, rowTo;
};

TileIter* TileIterCreate(const FillTile* tile, UdxDevice* device, const WorldRect* area, int oneTile);
int TileIterNext(TileIter* iterator, WorldRect* cell);
void TileIterFree(TileIter* iterator);
// Before the walk: leaves out the cells that cannot meet the window (a device's visible area), so
// that the walk's work is bounded by what shows, however large the area.
void TileIterLimit(TileIter* iterator, const WorldRect* window);
// A tile's width and height raised to at least one device pixel each (signs kept), as the GDI
// device draws tiles: a smaller tile would be walked cell by cell far below what shows.
void TileAtLeastOnePixel(FillTile* tile, UdxDevice* device);

struct BandIter {
    WorldRect pattern;
    WorldRect pixels; // 0, height - 1, width - 1, 0
    WorldRect pattern2;
    WorldRect mapped;
    WorldRect bandWorld;
    WorldRect bandPixels;
    int32_t bandRows;
};

BandIter* BandIterCreate(int32_t width, int32_t height, int bitsPerPixel, const WorldRect* pattern,
                         const WorldRect* pattern2);
int BandIterNext(BandIter* iterator, WorldRect* bandWorld, WorldRect* bandPixels);
int BandIterFree(BandIter* iterator);

void RectMapFrame(const WorldRect* from, const WorldRect* rect, const WorldRect* to, WorldRect* result);

// The pattern area of a fill of kinds 9-11 as a WorldRect, and its tile.
WorldRect PatternArea(const UdxFill* fill);
const FillTile* FillTileOf(const UdxFill* fill);

void PatternTilePixels(const FillTile* tile, UdxDevice* device, int32_t* width, int32_t* height);
void PatternTextureTile(UdxFill* fill, const WorldRect* bounds);
int PatternFillNative(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                      const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds);
RasterImage* PatternTileNative(const UdxFill* fill, UdxDevice* device, UdxFront* front);
void PatternTileRelease(UdxDevice* device, RasterImage* image);
int PatternFillEmulated(UdxDevice* device, UdxFront* front, int count, const WorldPoint* points,
                        const PathNodeType* types, const UdxFill* fill, const WorldRect* bounds);
RasterImage* PatternTileRender(const UdxFill* fill, UdxDevice* device, UdxFront* front,
                               const WorldRect* bandWorld, const WorldRect* bandPixels);

// A copy of a tile image turned as the tile's signs ask (a negative width mirrors it left to
// right, a negative height top to bottom); null when it cannot be made. The caller frees it.
RasterImage* TileImageShown(DrawContext* context, const RasterImage* image, const FillTile* tile);

// A monochrome pattern bitmap (48-byte header and table, rows of 16-bit words, top row first)
// as a one-bit image; null when the block does not hold what its header says.
RasterImage* MonoPatternToImage(MemHandle bitmap);
RasterImage* PathMaskImage(int32_t width, int32_t height, const WorldRect* world, int count,
                           const WorldPoint* points, const PathNodeType* types);
int MaskImageFree(RasterImage* image);

// The arguments of DrawTile on a driver that makes tile devices (after the image).
struct UdxTileDraw {
    const FillTile* tile;
    int count;
    const WorldPoint* points;
    const PathNodeType* types;
    const WorldRect* bounds;
    int oneTile; // textures: one cell over the shape
};

// --- GDI bitmap, vector and texture fills -----------------------------------------------------

constexpr int kMonoTileLimit = 393216;        // device pixels of one monochrome tile
constexpr int32_t kTileBitmapLimit = 6291456; // bytes of a tile bitmap; beyond: direct mode
// Raster operations the direct-mode pattern fills store for the images their patterns draw:
// by exclusive-or (the masking passes) and inverted (drawing now under R2_NOTCOPYPEN).
constexpr int kRopImagesXor = 4660;
constexpr int kRopImagesInverted = 9029;
constexpr int32_t kTileBandBytes = 49152;
constexpr int kTileCacheBands = 16;

int GdiFillMonoBitmap(UdxGdiDesc* desc, const POINT* points, int total, const WorldRect* pathBounds,
                      const WorldRect* box, int kind, const UdxFill* fill, int drawNow, const int32_t* counts,
                      int polygons);
int GdiFillTiles(UdxGdiDesc* desc, const WorldRect* pathBounds, const WorldRect* box, const UdxFill* fill,
                 int drawNow, const int32_t* counts, int polygons, int kind);
// Empties the tile cache's key (before the first pass) or frees its blocks (after the last).
void GdiTileCacheReset(int freeBlocks);
// A device tile side rounded to the nearest multiple of 8, at least 8.
int32_t GdiSnapTileNearest8(int32_t pixels);
// The estimated bytes of a device bitmap of one tile.
int64_t GdiTileBitmapBytes(int32_t width, int32_t height, int bitsPerPixel, int planes);

// --- the simple bitmap device (types 13 and 19) -----------------------------------------------

struct UdxBitmapDesc {
    CgiContext* context;
    UdxWord drawImages;
    UdxWord outlinePen;
    UdxWord curveTextThreshold; // type 19 only
};

// SetMapping and GetMapping of the drivers over a CgiContext: window origin, window extent,
// viewport origin, viewport extent. Return 1.
int UdxContextSetMapping(CgiContext* context, const UdxMapping* mapping);
int UdxContextGetMapping(const CgiContext* context, UdxMapping* mapping);

UdxDevice* UdxBitmapDeviceMake13(UdxFront* front, void* descriptor);
UdxDevice* UdxBitmapDeviceMake19(UdxFront* front, void* descriptor);
