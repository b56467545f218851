// Drawing raster images into windows: the screen record that describes the display, the
// mapping of image pixels onto window pixels and its cutting into bands, the band drawer that
// copies, scales, corrects and converts each band for the screen, and the GDI transfer.
//
// Device (window) coordinates have y downwards; a device RasterRect holds the larger (lower on
// screen) y in `top` and the smaller (upper) y in `bottom`. Image rectangles are ordinary
// RasterRects (y upwards). All rectangles are inclusive.
#pragma once

#include "raster.h"
#include "rconvert.h"

#include "win32/gdi_types.h"
#include "win32/wintypes.h"

#include <cstdint>

struct ColorConversionContext;

// ---- the screen record ----

struct ScreenInfo {
    uint32_t width;  // HORZRES
    uint32_t height; // VERTRES
    uint32_t dpiX;   // LOGPIXELSX
    uint32_t dpiY;   // LOGPIXELSY
    int32_t bitsPerPixel;
    int32_t planes;
    int32_t depth;                      // planes x bits per pixel: "screen depth" everywhere
    uint32_t colourCount;               // 2^min(depth, 24) from 15 bits; else palette size or 2^depth
    RasterPalette* standardPalette;     // standard 16 colours at depth 4, else 236; owned
    HPALETTE gdiPalette;                // selected while drawing; the colour system's, not owned
    int32_t cpuStretch;                 // nonzero: the program enlarges images, not StretchDIBits
    int32_t cpuShrink;                  // nonzero: the program reduces images
    ColorConversionContext* correction; // monitor correction, null for none; not owned
    uint8_t background[3];              // blue, green, red
    DitherObject* dither;               // of the screen's dither mode; owned
};

// Null when out of memory, without a display DC, or when the first dither state cannot be made.
ScreenInfo* ScreenInfoCreate();
// Nonzero when the standard palette and the dither state were both freed.
int ScreenInfoFree(ScreenInfo* screen);
// Nonzero when the screen now has a dither state of that mode (on screens deeper than 8 bits
// mode 6 is made as mode 1). On failure the screen has none.
int ScreenInfoSetDither(ScreenInfo* screen, int mode);
// The mode of the dither state; 0 without one.
int ScreenInfoGetDither(const ScreenInfo* screen);
void ScreenInfoSetBackground(ScreenInfo* screen, const ColorRecord* colour);
ScreenInfo* ScreenInfoSetCpuStretch(ScreenInfo* screen, int flag);
ScreenInfo* ScreenInfoSetCpuShrink(ScreenInfo* screen, int flag);

// ---- mapping and banding ----

struct DisplayMapping {
    int32_t deviceBlockWidth; // window pixels per block
    int32_t deviceBlockHeight;
    int32_t imageBlockWidth; // image pixels per block
    int32_t imageBlockHeight;
    int32_t worldX; // the context's scale terms reduced per axis, with their signs
    int32_t worldY;
    int32_t deviceX;
    int32_t deviceY;
    int32_t identity;        // 1 when every reduced term is 1 or -1
    RasterPoint origin;      // the window point that shows the anchor
    RasterPoint anchor;      // the image point shown at the origin
    RasterRect deviceSource; // where the whole source lands in the window
    RasterRect source;       // the image rectangle drawn
    RasterRect wholeDevice;  // device area of the whole blocks inside deviceSource
    RasterRect wholeImage;   // its image rectangle
};

enum BandStrip { kStripLeft, kStripRight, kStripTop, kStripBottom, kStripCount };

struct BandPlan {
    int32_t deviceBandWidth;
    int32_t deviceBandHeight;
    int32_t imageBandWidth;
    int32_t imageBandHeight;
    RasterRect drawnDevice; // the snapped window rectangle clipped to the source's device rectangle
    RasterRect wholeDevice; // device area of the whole bands
    RasterRect drawnImage;  // image rectangles, relative to the image handed in
    RasterRect wholeImage;
    int32_t columns; // whole columns and rows
    int32_t rows;
    int32_t hasStrip[kStripCount];
    RasterRect deviceStrips[kStripCount];
    RasterRect imageStrips[kStripCount];
    RasterPoint origin; // the mapping's device origin: the converters' phases count from it
};

void DisplayMappingInit(const DrawContext* context, DisplayMapping* mapping, const RasterRect* sourceRect);
void DisplayMappingBlocks(DisplayMapping* mapping, const DrawContext* context);
void DisplayMapDeviceToImage(int* ix, int* iy, const DisplayMapping* mapping, int dx, int dy);
void DisplayMapImageToDevice(int* dx, int* dy, const DisplayMapping* mapping, int ix, int iy);
void DisplayMapSizeToImage(int* iw, int* ih, const DisplayMapping* mapping, int dw, int dh);
// Widens a device rectangle (top-left corner and size) outward to whole blocks, in place.
void DisplayMappingSnap(const DisplayMapping* mapping, int* x, int* y, int* width, int* height);
// The whole blocks inside a device rectangle; the blocks holding its edges are left out.
void DisplayWholeBlockArea(RasterRect* out, const DisplayMapping* mapping, const RasterRect* deviceRect);
// Intersection without an emptiness test (for either kind of rectangle).
void DisplayRectClip(RasterRect* out, const RasterRect* a, const RasterRect* b);
// 1 with a plan, 0 when nothing of the image falls into the rectangle (origin set either way).
int DisplayBandPlanMake(BandPlan* plan, const ScreenInfo* screen, const DisplayMapping* mapping, int x, int y,
                        int width, int height, const RasterImage* image, const RasterPoint* imageOffset);
// Bytes per row, a multiple of 4, for types 1, 3, 5, 8, 9, 10; 0 for others.
int DisplayRowBytes(int type, int width);
// A raster block: the header and colour table that describe the image to GDI; null for an
// unsupported type or when out of memory.
BITMAPINFO* DisplayDibHeader(const ScreenInfo* screen, const RasterImage* image);
void DisplayColorTable(const ScreenInfo* screen, const RasterImage* image, RGBQUAD* table);
void DisplayStd16ColorTable(RGBQUAD* table);
// Copies 4-bit pixels into one byte a pixel; both rectangles of one size.
void RasterUnpackNibbles(RasterImage* destination, const RasterRect* destRect, const RasterImage* source,
                         const RasterRect* sourceRect);

// ---- the band drawer ----

struct DisplayBand {
    int32_t deviceX; // top-left pixel in the device context
    int32_t deviceY;
    int32_t imageX; // left column and lowest row in the image
    int32_t imageY;
    int32_t deviceWidth;
    int32_t deviceHeight;
    int32_t imageWidth;
    int32_t imageHeight;
    HDC dc;
    const ScreenInfo* screen;
    RasterImage* image;
    DWORD rop; // for StretchDIBits
};

struct BandDrawer;
// Draws one band: StretchDIBits' result, 0 on failure.
typedef int (*BandProc)(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);

struct BandDrawer {
    const ScreenInfo* screen;
    RasterImage* nibbles;         // 4-bit images unpack here first; owned
    RasterImage* buffer;          // receives each band's pixels; owned
    RasterImage* view;            // the buffer's pixels in the display type; owns no pixels
    RasterImage* output;          // the pixels handed to GDI (a view, or pixels of its own)
    int32_t clearErrorLine;       // zero-fill the error line before every band
    int16_t* errorLine;           // owned, with a converter only
    int32_t errorLineBytes;       // 2 x (3 x output width + 12)
    RasterPalette* sourcePalette; // the image's, not owned
    RowConverter converter;       // or null
    BandProc bandProc;
    BITMAPINFO* header; // of the output image; owned
};

BandDrawer* BandDrawerCreate(const ScreenInfo* screen, const BandPlan* plan, RasterImage* image);
void BandDrawerFree(BandDrawer* drawer);
RasterImage* BandBufferCreate(const RasterImage* image, int width, int height);
void ScreenChooseConverter(BandDrawer* drawer, int displayType, const RasterPalette* palette);

int BandDrawStretch(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);
int BandDrawScaled(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);
int BandDrawScaledConverted(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);
int BandDrawPaletteScreen(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);
int BandDrawBits1(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band);

// Monitor correction of pixel rows in place (RGB rows DWORD-aligned): 1 and nothing changed
// without a correction context.
int ScreenCorrectRgbRows(const ScreenInfo* screen, int width, int height, uint8_t* pixels);
// CMYK rows into RGB rows over the same buffer: through the monitor correction, or plainly when
// `plain` is set or the screen has no correction.
int ScreenCorrectCmykRows(const ScreenInfo* screen, int width, int height, uint8_t* rgbOut,
                          const uint8_t* cmykIn, int plain);
int ScreenCorrectColorTable(const ScreenInfo* screen, int count, RGBQUAD* table);

// ---- drawing into windows ----

// Draws a source rectangle of the image (null: the whole image) into a window rectangle (device
// coordinates left, top, right, bottom, inclusive, y downwards). Nonzero on success.
int RasterDrawToWindow(ScreenInfo* screen, HDC dc, RasterImage* image, const RasterRect* windowRect,
                       const RasterRect* sourceRect);
// The same with the caller's context: its drawing operation picks the raster operation; its scale,
// origin and offset are overwritten.
int RasterDrawToWindowCtx(ScreenInfo* screen, HDC dc, RasterImage* image, const RasterRect* windowRect,
                          const RasterRect* sourceRect, DrawContext* context);
// Draws the window rectangle with top-left pixel (x, y) through a mapping; the image stands at
// imageOffset (null: (0, 0)) in the mapping's image coordinates.
int DisplayDrawMapped(ScreenInfo* screen, DrawContext* context, HDC dc, int x, int y, int width, int height,
                      RasterImage* image, const DisplayMapping* mapping, const RasterPoint* imageOffset);
// The GDI raster operation of the context's drawing operation.
DWORD ScreenRopForDrawOp(const DrawContext* context);
