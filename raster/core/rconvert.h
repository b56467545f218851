// Image-type conversion: dither modes and dither objects, the row converters that turn blocks
// of rows into formats of fewer colours (nearest colour, error diffusion, ordered matrix and
// halftone patterns), RasterConvert that routes a rectangle between any two image types, and
// single-pixel access. Rows are addressed from the rectangle's lowest row upward (y upwards).
#pragma once

#include "raster.h"

#include <cstdint>

// ---- dither patterns and objects ----

// size x size cells, row-major; the cell of pixel (x, y) is row y mod size, column x mod size.
struct DitherPattern {
    int32_t size;
    int32_t scale; // what the cells are measured against
    const uint8_t* cells;
};

// The ordered (Bayer) matrix of order 8, read as [row][column]; every value 0-63 once.
inline constexpr uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};
extern const DitherPattern g_ditherOrdered; // modes 3 and 6: 8 x 8, scale 63
extern const DitherPattern g_dither16;      // mode 4: 8 x 8 of 16 levels
extern const DitherPattern g_dither64;      // mode 5: 16 x 16 clustered dots of 64 levels

enum DitherTarget : int32_t {
    DITHER_TO_BITS = 0,    // 1-bit destination
    DITHER_TO_PALETTE = 1, // indexed image or palette screen
    DITHER_TO_5BIT = 2,    // 15- and 16-bit screens
};

// One raster block: the mode, then the payload that follows in the same block (a pattern
// pointer, or the level, cube, 32-level or neighbour table of the mode and target).
struct DitherObject {
    int32_t mode;
    void* payload;
};

constexpr int kDitherLevelTableBytes = 1024; // modes 1, 2 into the 236 colours
constexpr int kDitherCubeTableBytes = 16384; // mode 3 into the 236 colours; also the 32-level table
constexpr int kDitherNeighbourBytes = 256;   // mode 3 into any other palette

// Null for a mode outside 1-6, a mode the target cannot take, mode 3 into a palette target
// without a palette (or an empty one), or no memory.
DitherObject* DitherObjectCreate(int mode, RasterPalette* palette, int target);
int DitherObjectFree(DitherObject* object);
// A dither object that frees itself.
struct DitherObjectDeleter {
    void operator()(DitherObject* object) const { DitherObjectFree(object); }
};
using DitherObjectPtr = std::unique_ptr<DitherObject, DitherObjectDeleter>;
int DitherObjectMode(const DitherObject* object);
// The pattern of modes 3-6 on bit targets (and 6 on palettes); null otherwise.
const DitherPattern* DitherObjectPattern(const DitherObject* object);
// The payload read as a table.
inline const uint8_t* DitherObjectTable(const DitherObject* object) {
    return static_cast<const uint8_t*>(object->payload);
}

// A zero-filled block of 3 x width + 12 signed 16-bit error terms; freed with RasterFree.
int16_t* ErrorLineCreate(int width);

// ---- row converters ----

// Converts rows of one format into a format of fewer colours (arguments in the order: context
// for progress or null, dither object, error line, width, rows, destination address, stride,
// palette and bit offset of its first pixel, source address, stride and palette, matrix phase x
// and y). Row k is at address + k x stride. 1 when every row was converted, 0 when progress
// stopped it or memory failed.
typedef int (*RowConverter)(DrawContext* context, const DitherObject* dither, int16_t* errorLine, int width,
                            int rows, uint8_t* dst, int dstStride, RasterPalette* dstPalette, int dstBit,
                            const uint8_t* src, int srcStride, RasterPalette* srcPalette, int xPhase,
                            int yPhase);

// Pattern thresholds into 1-bit rows.
extern const RowConverter DitherRgbToBits1;
extern const RowConverter DitherIndex8ToBits1;
extern const RowConverter DitherGreyToBits1;
// Error diffusion into 1-bit rows, into channels of 5 bits (kept in the source format), into
// the standard 236 and 16 colours.
extern const RowConverter DiffuseRgbToBits1;
extern const RowConverter DiffuseIndex8ToBits1;
extern const RowConverter DiffuseGreyToBits1;
extern const RowConverter DiffuseRgbTo5Bit;
extern const RowConverter DiffuseGreyTo5Bit;
extern const RowConverter DiffuseRgbToStd236;
extern const RowConverter DiffuseIndex8ToStd236;
extern const RowConverter DiffuseGreyToStd236;
extern const RowConverter DiffuseRgbToStd16;
extern const RowConverter DiffuseIndex8ToStd16;
extern const RowConverter DiffuseGreyToStd16;
// Ordered tables: 5-bit channels, the 236-colour cube and grey ramp.
extern const RowConverter DitherRgbTo5Bit;
extern const RowConverter DitherGreyTo5Bit;
extern const RowConverter DitherRgbToStd236;
extern const RowConverter DitherIndex8ToStd236;
extern const RowConverter DitherGreyToStd236;
// The ordered decomposition into the 16 colours, as nibbles or one byte a pixel.
extern const RowConverter DitherRgbToStd16;
extern const RowConverter DitherIndex8ToStd16;
extern const RowConverter DitherGreyToStd16;
extern const RowConverter DitherRgbToStd16Bytes;
extern const RowConverter DitherIndex8ToStd16Bytes;
extern const RowConverter DitherGreyToStd16Bytes;
// Any 8-bit palette: nearest entry or its neighbour by the ordered matrix; error diffusion.
extern const RowConverter DitherRgbToPalette;
extern const RowConverter DitherIndex8ToPalette;
extern const RowConverter DitherGreyToPalette;
extern const RowConverter RowDiffuseRgbToPalette;
extern const RowConverter RowDiffuseIndex8ToPalette;
extern const RowConverter RowDiffuseGreyToPalette;
// Display converters of the band drawer: nearest standard entries from the dither object's
// level tables, and the thresholds of the 16 colours.
extern const RowConverter DispRgbToStd236Nearest;
extern const RowConverter DispGreyToStd236Nearest;
extern const RowConverter DispIndex8ToStd236Nearest;
extern const RowConverter DispRgbToStd16Threshold;
extern const RowConverter DispIndex8ToStd16Threshold;
extern const RowConverter DispGreyToStd16Threshold;

// Serpentine error diffusion into any 8-bit palette through its inverse colour map (the line
// offset is the first term used; always 0). Nonzero when done, 0 when stopped.
int DiffuseRgbToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                        int dstStride, const uint8_t* src, int srcStride, int16_t* errorLine, int lineOffset,
                        InverseColorMap* map);
int DiffuseGreyToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                         int dstStride, const uint8_t* src, int srcStride, int16_t* errorLine, int lineOffset,
                         InverseColorMap* map);
int DiffuseIndex8ToPalette(DrawContext* context, int width, int rows, uint8_t* dst, RasterPalette* dstPalette,
                           int dstStride, const uint8_t* src, RasterPalette* srcPalette, int srcStride,
                           int16_t* errorLine, int lineOffset, InverseColorMap* map);

// ---- image-type conversion ----

// Copies the width x height rectangle at (sx, sy) of the source into (dx, dy) of the
// destination, converting between image types (dither mode and progress from the context).
// Nonzero on success; 0 for null images, rectangles outside either image, an indexed image
// without palette entries, or failure.
int RasterConvert(DrawContext* context, RasterImage* destination, int dx, int dy, RasterImage* source, int sx,
                  int sy, int width, int height);
// Whether the two rectangles lie inside their images (an empty one passes).
bool RasterConvertCheck(const RasterImage* destination, int dx, int dy, const RasterImage* source, int sx,
                        int sy, int width, int height);
// Converts the whole image into a packed device-independent bitmap of the caller's.
bool RasterImageToDib(DrawContext* context, void* dib, RasterImage* image);

// ---- single pixels ----

// The colour of a pixel: RGB (CMYK 0-255 for CMYK images); outside the image black and 0.
bool RasterGetPixel(ColorRecord* colour, const RasterImage* image, int x, int y);
// The colour under a world point of the context (which moves its current point there).
bool RasterGetPixelColor(ColorRecord* colour, DrawContext* context, const RasterImage* image, int x, int y);
// Writes one pixel with the drawing semantics: 0 outside the image, 1 when written or when the
// image's clip region leaves the pixel out.
int RasterSetPixel(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                   int mergeMode);
// Writers per type, the colour already in the image's model; each returns 1.
int RasterSetPixelRgb(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                      int mergeMode);
int RasterSetPixelCmyk(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                       int mergeMode);
int RasterSetPixelGrey(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                       int mergeMode);
int RasterSetPixel8(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                    int mergeMode);
int RasterSetPixel4(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                    int mergeMode);
int RasterSetPixel1(RasterImage* image, int x, int y, const ColorRecord* colour, int opacity, int drawOp,
                    int mergeMode);
