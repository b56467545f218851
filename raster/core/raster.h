// The raster image library core: raster memory and the library's lifecycle, image, palette,
// drawing-context, rectangle, region and mask records, standard palettes and the inverse colour
// map. Everything here is plain functions over plain records; failure is a null pointer or 0.
//
// Orientation: rows are stored from row 0, the bottom row, upward; y grows upwards in every
// rectangle and point of the library. Records and blocks are movable global memory that stays
// locked for the block's whole life and is not zero-filled.
#pragma once

#include "clrmain.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct RasterPalette;
struct InverseColorMap;
struct AlphaMask;
struct ClipRegion;
struct RasterPen;
struct RasterStamp;
struct RasterBrush;
struct DrawContext;

// ---- raster memory and library lifecycle ----

// The largest block the library allocates; larger images and regions are refused.
constexpr uint64_t kRasterMaxBlock = 0x7FFFFFFF;

// A locked movable block, not zero-filled; null when out of memory or above kRasterMaxBlock.
void* RasterAlloc(size_t bytes);
// Resizes (the address may change); null on failure with the old block kept.
void* RasterRealloc(void* block, size_t bytes);
// Unlocks and frees; null is accepted. Returns 1.
int RasterFree(void* block);

int RasterLibAcquire();
int RasterLibRelease();
// Builds the shared bit tables once; false when memory fails.
bool RasterLibBuildTables();

// The shared bit tables (null until built, and again after the last release):
extern const uint8_t* g_rasterBitCounts;    // 256: set bits of each byte
extern const uint8_t* g_rasterBitReverse;   // 256: each byte with its bits reversed
extern const uint8_t* g_rasterPairCounts;   // 256 x 4: set bits of each 2-bit pixel, left first
extern const uint8_t* g_rasterNibbleCounts; // 256 x 4: set bits of the high and low nibble, then 0, 0

// ---- image records ----

enum RasterImageType : int32_t {
    RIMG_RGB24 = 1,   // 3 bytes blue, green, red
    RIMG_CMYK32 = 3,  // 4 bytes cyan, magenta, yellow, black (CMYK 0-255)
    RIMG_GREY8 = 5,   // 1 byte, 0 black
    RIMG_BITS1 = 6,   // 1 bit, most significant bit leftmost, set = white
    RIMG_STD236 = 8,  // creation code: type 10, 8 bits, standard 236-colour palette
    RIMG_STD16 = 9,   // creation code: type 10, 4 bits, standard 16-colour palette
    RIMG_INDEXED = 10 // 1, 4 or 8-bit palette indices; in 4-bit rows an even x is the high nibble
};

enum RasterStorage : int32_t {
    kStoragePlain = 1,
    kStoragePacked = 255, // run-length 1-bit rows
};

// flags: the palette belongs to someone else and is not freed with the image.
constexpr uint32_t kImageForeignPalette = 1;

struct RasterImage {
    int32_t type;         // RasterImageType
    int32_t storage;      // RasterStorage
    int32_t width;        // pixels per row
    int32_t height;       // rows
    int32_t planes;       // 1, except indexed images made with another count
    int32_t bitsPerPixel; // 24, 32, 8, 1, or 1/4/8 for type 10
    int32_t stride;       // bytes per row, a multiple of 4
    uint32_t pixelBytes;  // height x planes x stride
    uint32_t packedBytes; // 0 for plain rows; the run-length data's size for packed storage
    int32_t xResolution;  // pixels per metre x 1000
    int32_t yResolution;
    RasterPalette* palette; // of an indexed image, else null
    uint8_t* pixels;        // row 0 (the bottom row)
    void* ownedBlock;       // raster block freed with the image (a wrapped DIB), or null
    AlphaMask* mask;        // or null
    ClipRegion* region;     // or null
    uint32_t flags;         // kImageForeignPalette
};
static_assert(offsetof(RasterImage, pixelBytes) == 28);
static_assert(offsetof(RasterImage, yResolution) == 40);
static_assert(offsetof(RasterImage, palette) == 48);
static_assert(offsetof(RasterImage, region) == 80);

// Bytes per row of a width at a bit count: whole bytes rounded up to 4. -1 when it would not
// fit a block.
int64_t RasterStrideFor(int64_t width, int64_t bitsPerPixel);

RasterImage* RasterImageCreate(int type, int width, int height, int xResolution, int yResolution);
RasterImage* RasterImageCreateOn(int type, int width, int height, int xResolution, int yResolution,
                                 void* pixels);
RasterImage* RasterImageCreateIndexed(RasterPalette* palette, int width, int height, int bitsPerPixel,
                                      int planes, int xResolution, int yResolution);
RasterImage* RasterImageCreateIndexedOn(RasterPalette* palette, int width, int height, int bitsPerPixel,
                                        int planes, int xResolution, int yResolution, void* pixels);
bool RasterPaletteFitsBits(const RasterPalette* palette, int bitsPerPixel, int planes);
RasterImage* RasterImageCreateLike(const RasterImage* image, int width, int height);
RasterImage* RasterImageDuplicate(const RasterImage* image);

int RasterImageFree(RasterImage* image);
// An image that frees itself.
struct RasterImageDeleter {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
using RasterImagePtr = std::unique_ptr<RasterImage, RasterImageDeleter>;
// A new image holding the image turned by whole degrees (counter-clockwise) about its centre,
// at the source's size (keepSize) or enlarged to the turned corners; what the turn leaves
// uncovered is the colour, or zero bytes without one. Null on failure.
RasterImage* RasterRotateImageFill(DrawContext* context, RasterImage* image, int degrees, int keepSize,
                                   const ColorRecord* colour);
RasterImage* RasterRotateImage(DrawContext* context, RasterImage* image, int degrees, int keepSize);
int RasterImageDelete(RasterImage* image);
AlphaMask* RasterImageSetMask(RasterImage* image, AlphaMask* mask);
ClipRegion* RasterImageSetRegion(RasterImage* image, ClipRegion* region);
AlphaMask* RasterImageGetMask(const RasterImage* image);
ClipRegion* RasterImageGetRegion(const RasterImage* image);

// Address of the byte holding pixel (x, y); no checks.
inline uint8_t* RasterImagePixelAddress(const RasterImage* image, int x, int y) {
    return image->pixels + static_cast<ptrdiff_t>(y) * image->stride +
           static_cast<ptrdiff_t>(x) * image->bitsPerPixel / 8;
}
int RasterImageFill(RasterImage* image, int value);
// Clips a block of rows to be written at (x, y) into image (see the row writer).
void RasterClipRows(int* x, int* y, int* width, int* height, const uint8_t** source, int* bitOffset,
                    const RasterImage* image, int sourceStride);
bool RasterImageGetChannel(DrawContext* context, RasterImage* grey, int gx, int gy, int width, int height,
                           const RasterImage* source, int sx, int sy, int channel);
bool RasterImageSetChannel(DrawContext* context, RasterImage* image, int x, int y, int width, int height,
                           const RasterImage* grey, int gx, int gy, int channel);

// Packed device-independent bitmaps: a BITMAPINFOHEADER (or BITMAPCOREHEADER), colour table, bits.
bool RasterImageTypeOfDib(const void* header, int* type, RasterPalette** palette, int* inverted);
// A record over the DIB's bits; the DIB (a raster block) is freed with the image.
RasterImage* RasterImageWrapDib(void* dib);
// The same; the caller keeps the DIB.
RasterImage* RasterImageWrapDibShared(void* dib);

// ---- palettes ----

enum RasterPaletteKind : int16_t {
    kPaletteBlackWhite = 1,
    kPaletteGreys = 2,
    kPaletteGreyRamp = 3,
    kPaletteCustomColors = 4,
    kPaletteStd236 = 5,
    kPaletteStd16 = 6,
};

// One block: this header, count entries of blue, green, red, one spare byte.
struct RasterPalette {
    int16_t kind;         // RasterPaletteKind
    int16_t count;        // entries
    uint16_t inverseMode; // 1 when inverseMap is attached
    uint16_t reserved;
    InverseColorMap* inverseMap; // or null
    uint8_t entries[];           // count x (blue, green, red)
};

RasterPalette* RasterPaletteCreate(int kind, int count);
int RasterPaletteFree(RasterPalette* palette);
int RasterPaletteGetKind(const RasterPalette* palette);
int RasterPaletteGetCount(const RasterPalette* palette);
bool RasterPaletteSetEntry(RasterPalette* palette, int index, int red, int green, int blue);
bool RasterPaletteGetEntry(const RasterPalette* palette, uint8_t* red, uint8_t* green, uint8_t* blue,
                           int index);
RasterPalette* RasterPaletteCopy(const RasterPalette* palette);
int RasterPaletteClassify(RasterPalette* palette);

// ---- standard palettes ----

int StdPaletteBuild2(RasterPalette* palette);
int StdPaletteBuildGreyRamp(RasterPalette* palette);
int StdPaletteBuild236(RasterPalette* palette);
int StdPaletteBuild16(RasterPalette* palette);
uint8_t StdPaletteIndex(int red, int green, int blue);
// 511 values v x v for v = -255..255; entry 255 is 0 squared.
void SquaresTable(int32_t* table);
int StdPalette16Index(int red, int green, int blue);
int StdPalette16Index(const int32_t* squares, int red, int green, int blue);
uint8_t Vga16ThresholdIndex(int red, int green, int blue);
int StdPaletteNearestGrey(const RasterPalette* palette, int level);

// ---- inverse colour map ----

InverseColorMap* InverseColorMapNew(int count);
InverseColorMap* InverseColorMapCreate(int bits, int count);
void InverseColorMapFree(InverseColorMap* map);
bool InverseColorMapReset(InverseColorMap* map);
int InverseColorMapLookup(InverseColorMap* map, int red, int green, int blue, const uint8_t* entries);
int32_t InverseColorMapSpread(InverseColorMap* map, const uint8_t* entries);

int RasterPaletteNearest(RasterPalette* palette, int red, int green, int blue);
bool RasterPaletteAttachInverseMap(RasterPalette* palette, int mode);
int RasterPaletteDetachInverseMap(RasterPalette* palette);
void RasterPaletteResetInverseMap(RasterPalette* palette);
void RasterColorToIndex(ColorRecord* out, RasterPalette* palette, const ColorRecord* in);
void RasterColorFromIndex(ColorRecord* out, const RasterPalette* palette, const ColorRecord* in);

// ---- rectangles and points (inclusive, y upwards) ----

struct RasterPoint {
    int32_t x;
    int32_t y;
};

struct RasterRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

void RasterRectSet(RasterRect* rect, int left, int top, int right, int bottom);
void RasterRectAssign(RasterRect* rect, int left, int top, int right, int bottom);
void RasterRectOfImage(RasterRect* rect, const RasterImage* image);
bool RasterRectIsEmpty(const RasterRect* rect);
bool RasterRectEqual(const RasterRect* a, const RasterRect* b);
int RasterRectOffset(RasterRect* rect, int dx, int dy);
int RasterRectInflate(RasterRect* rect, int dx, int dy);
void RasterRectNormalize(RasterRect* out, const RasterRect* in);
bool RasterRectIntersect(RasterRect* out, const RasterRect* a, const RasterRect* b);
bool RasterRectUnion(RasterRect* out, const RasterRect* a, const RasterRect* b);
bool RasterRectBoundPoints(RasterRect* rect, const RasterPoint* points, int n);

// ---- drawing context ----

// Progress callback: 0 asks the operation to stop.
typedef int (*RasterProgressProc)(unsigned position, unsigned total, void* data);

enum DitherMode : int32_t {
    DITHER_NEAREST = 1,
    DITHER_DIFFUSION = 2,
    DITHER_ORDERED = 3,
    DITHER_PATTERN16 = 4,
    DITHER_CLUSTERED = 5,
    DITHER_ORDERED16 = 6,
};

// The edge mode whose solid fills paint exactly the pixels whose centres lie inside the figure
// (device point x is the left edge of pixel x), as GDI and PostScript fill: no edge pixels
// besides, and a figure of no area paints nothing. Lines and smooth figures are not affected.
constexpr int32_t kRasterEdgeCentres = 2;

struct DrawContext {
    RasterPen* pen;        // owned
    RasterStamp* stamp;    // owned
    ColorRecord backColor; // areas a transform leaves uncovered
    ColorRecord foreColor; // lines, outlines and stamps
    int32_t ditherMode;    // DitherMode
    int32_t resampling;    // 1 default, 2 smooth
    int32_t mergeMode;     // MergeMode
    int32_t drawOp;        // 1 copy, 2 AND, 3 OR, 4 XOR
    int32_t edgeMode;      // 1 anti-aliased edges, kRasterEdgeCentres pixel-centre fills, else plain
    uint32_t opacity;      // unsigned byte, 255 opaque
    RasterBrush* brush;    // owned
    RasterPoint current;   // device coordinates
    int32_t worldExtentX;
    int32_t worldExtentY;
    int32_t deviceExtentX;
    int32_t deviceExtentY;
    int32_t kindX; // ratio kinds of DrawContextRatioKind
    int32_t kindY;
    double worldPerDeviceX;
    double worldPerDeviceY;
    double devicePerWorldX;
    double devicePerWorldY;
    RasterPoint origin; // world origin
    RasterPoint offset; // device offset
    RasterProgressProc progress;
    void* progressData;
};

DrawContext* DrawContextCreate();
int DrawContextFree(DrawContext* context);
RasterPen* DrawContextSetPen(DrawContext* context, RasterPen* pen);
RasterBrush* DrawContextSetBrush(DrawContext* context, RasterBrush* brush);
int DrawContextSetOpacity(DrawContext* context, int opacity);
int DrawContextSetDrawOp(DrawContext* context, int op);
int DrawContextSetMergeMode(DrawContext* context, int mode);
int DrawContextSetDither(DrawContext* context, int mode);
RasterPen* DrawContextGetPen(const DrawContext* context);
RasterBrush* DrawContextGetBrush(const DrawContext* context);
int DrawContextGetOpacity(const DrawContext* context);
int DrawContextGetDrawOp(const DrawContext* context);
int DrawContextGetMergeMode(const DrawContext* context);
int DrawContextGetResampling(const DrawContext* context);
// 1 default, 2 smooth; returns the mode replaced (0 without a context, which changes nothing).
int DrawContextSetResampling(DrawContext* context, int mode);
void DrawContextSetBackColor(ColorRecord* previous, DrawContext* context, const ColorRecord* colour);
void DrawContextSetForeColor(ColorRecord* previous, DrawContext* context, const ColorRecord* colour);
void DrawContextGetBackColor(ColorRecord* out, const DrawContext* context);
void DrawContextGetForeColor(ColorRecord* out, const DrawContext* context);
bool DrawContextSetScale(DrawContext* context, int worldX, int worldY, int deviceX, int deviceY);
void DrawContextGetScale(const DrawContext* context, int* worldX, int* worldY, int* deviceX, int* deviceY);
void DrawContextSetOrigin(RasterPoint* previous, DrawContext* context, const RasterPoint* point);
void DrawContextSetOffset(RasterPoint* previous, DrawContext* context, const RasterPoint* point);
void DrawContextGetOrigin(RasterPoint* out, const DrawContext* context);
void DrawContextGetOffset(RasterPoint* out, const DrawContext* context);
bool DrawContextCopyMapping(DrawContext* target, const DrawContext* source);
bool DrawContextMoveTo(DrawContext* context, const RasterPoint* point);
void DrawContextMapPoint(RasterPoint* out, const DrawContext* context, const RasterPoint* point);
bool DrawContextMapPoints(RasterPoint* out, const DrawContext* context, const RasterPoint* in, int n);
int DrawContextScaleX(const DrawContext* context, int length);
int DrawContextScaleY(const DrawContext* context, int length);
void DrawContextMapRect(RasterRect* rect, const DrawContext* context, int x, int y, int width, int height);
int DrawContextRatioKind(int a, int b, double* aOverB, double* bOverA);

// ---- progress ----

// A tracker on the caller's stack, counted down once per row.
struct RasterProgress {
    uint32_t countdown; // rows until the next call
    uint32_t interval;  // what the countdown was last loaded with
    uint32_t position;  // rows done at the last call
    uint32_t step;
    uint32_t total;
    int32_t active;
    RasterProgressProc callback;
    void* data;
};

void RasterProgressBegin(RasterProgress* tracker, const DrawContext* context, int rows);
// One row done: false when the callback asked to stop.
inline bool RasterProgressRow(RasterProgress* tracker) {
    if (!tracker->active || --tracker->countdown != 0) return true;
    tracker->position += tracker->interval;
    tracker->interval = tracker->countdown = tracker->step;
    return tracker->callback(tracker->position, tracker->total, tracker->data) != 0;
}

// A nested sub-range of an outer progress range.
struct RasterProgressRange {
    uint32_t base;   // accumulated position
    uint32_t weight; // current sub-range x 128
    uint32_t range;  // whole range x 128
    void* outerData;
    RasterProgressProc outer;
};

void RasterProgressPush(RasterProgressRange* subrange, DrawContext* context, int weight, int range);
int RasterProgressForward(unsigned position, unsigned total, void* subrange);
void RasterProgressStep(RasterProgressRange* subrange, int weight);
void RasterProgressRest(RasterProgressRange* subrange);
void RasterProgressPop(RasterProgressRange* subrange, DrawContext* context);

// ---- alpha masks and clip regions ----

// One block: this header then the weights, one byte a pixel, rows from y = 0 upward.
struct AlphaMask {
    int32_t width;
    int32_t height;
    int32_t stride;     // bytes per row
    uint32_t dataBytes; // stride x height
    uint8_t* data;
};

// Row data in its own block: per row a 32-bit row length (counting itself) then 16-bit runs
// alternating outside, inside, ..., starting outside. Little-endian.
struct ClipRegion {
    int32_t width;
    int32_t height;
    int32_t reserved;
    uint32_t dataBytes; // size of the data block
    uint8_t* data;
    // Derived from the rows, never stored: where each of the `height` rows starts in `data`, so
    // that finding a row costs no walk. Made with the rows; used only while `indexed` is `data`
    // (whoever puts other rows in calls ClipRegionIndexRows); null when it could not be made.
    uint32_t* rowStarts;
    const uint8_t* indexed;
    // Made with the index, used while it is: the box of the pixels inside, rows boxBottom ..
    // boxTop and columns boxLeft .. boxRight (boxBottom above boxTop when none is), so that a
    // fill clipped to a small shape on a large image looks at the shape's rows and columns only.
    int32_t boxLeft, boxBottom, boxRight, boxTop;
};

// The longest run; longer stretches are split with an empty run of the other kind.
constexpr int kRegionMaxRun = 65528;

AlphaMask* AlphaMaskCreate(int width, int height);
int AlphaMaskFree(AlphaMask* mask);
AlphaMask* AlphaMaskFromGrey(const RasterImage* image);
int AlphaMaskFill(AlphaMask* mask, int value);
RasterImage* AlphaMaskAsImage(AlphaMask* mask);
AlphaMask* AlphaMaskCopy(const AlphaMask* mask);

ClipRegion* ClipRegionCreate(int width, int height);
int ClipRegionFree(ClipRegion* region);
bool ClipRegionClear(ClipRegion* region);
ClipRegion* ClipRegionCopy(const ClipRegion* region);
ClipRegion* ClipRegionFromBits(const RasterImage* image);
RasterImage* ClipRegionToBits(const ClipRegion* region);
const uint8_t* ClipRegionRow(const ClipRegion* region, int y);
// Makes the row index of the region's current rows; false (and no index) when the rows run past
// the data block or memory fails.
bool ClipRegionIndexRows(ClipRegion* region);
// The region of width x height whose pixels are those of the 1-bit image `bits` placed with its
// row 0 at (x, y), clear elsewhere: the same rows as ClipRegionFromBits of the whole bitmap. The
// image must lie within the region; null otherwise.
ClipRegion* ClipRegionFromBitsAt(const RasterImage* bits, int x, int y, int width, int height);
int ClipRegionFirstSpan(const uint8_t* row, int x, int* start, int* length);
int ClipRegionNextSpan(const uint8_t* row, int* advance, int* length, int index);
// The stretch [from, to) around x >= 0 of a row that is wholly inside the region (true) or wholly
// outside (false); the last stretch outside reaches to INT_MAX.
bool ClipRegionStretchAt(const uint8_t* row, int x, int* from, int* to);
// Whether a row holds at most one stretch inside the region; if so, that stretch [*from, *to)
// (empty when none), which settles every column of the row.
bool ClipRegionSingleStretch(const uint8_t* row, int* from, int* to);
bool ClipRegionContains(const ClipRegion* region, int x, int y);
// Whether the region holds row data to walk.
inline bool ClipRegionHasData(const ClipRegion* region) {
    return region && region->data && region->dataBytes;
}
// The box of the region's pixels inside (see ClipRegion), the whole region while it has no index.
inline RasterRect ClipRegionBox(const ClipRegion* region) {
    if (region->rowStarts && region->indexed == region->data)
        return {region->boxLeft, region->boxTop, region->boxRight, region->boxBottom};
    return {0, region->height - 1, region->width - 1, 0};
}
