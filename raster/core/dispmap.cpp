// Display mapping and banding: how window pixels relate to image pixels (the reduced scale, a
// block in which both sides hold whole pixels, the anchor points), the plan that cuts a window
// rectangle into whole bands and edge strips, and the bitmap header and colour tables that bands
// are handed to GDI with. Signed 32-bit coordinates; "/" truncates toward zero.
#include "rdisplay.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks are at most this many pixels a side, and their 4-byte image pixels fit 64 KB.
constexpr int kMaxBlockSide = 80;
constexpr int kMaxBlockBytes = 65535;
// At 1:1 a band is the whole drawn width and at most this many rows.
constexpr int kIdentityBandRows = 10;

// Euclid's method on two magnitudes, of which the caller keeps at least one non-zero. Gcd(300,
// 200) leaves remainders 100 and 0 and returns 100; with one term zero the other comes back, so
// that pair reduces to 0 and 1.
int32_t Gcd(int32_t a, int32_t b) {
    if (a < b) std::swap(a, b);
    while (b != 0) {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// Rounds down where "/" would round toward zero: -7 / 4 is -1 with remainder -3, so the result
// becomes -2. Without this the blocks on both sides of the origin would fall together into one of
// double width.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// a x b / c truncated, 0 when c is 0 (a mapping made from a zero scale term).
int32_t MulDivTrunc(int64_t a, int64_t b, int64_t c) {
    // The product is formed in 64 bits, since two 32-bit factors can overflow before the division.
    // Negative results round toward zero: -7 x 2 / 3 gives -4.
    return c == 0 ? 0 : static_cast<int32_t>(a * b / c);
}

// The block factor of one axis.
int32_t BlockFactor(int32_t world, int32_t device, int32_t s) {
    // Takes the common factor s unless the longer side would pass 80 pixels, then the largest
    // factor that fits: side 3 with s = 63 gives 80 / 3 = 26. A side over 80 by itself still gets
    // factor 1. A pair of zeros returns s before the division is reached.
    const int64_t m = std::max(world, device);
    if (m * s <= kMaxBlockSide) return s;
    const int32_t f = static_cast<int32_t>(kMaxBlockSide / m);
    return f < 2 ? 1 : f;
}

// Counting up is cheap enough here: n is at most 65535 / 4 = 16383, so the loop ends by 127.
int32_t Isqrt(int64_t n) {
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return static_cast<int32_t>(r);
}

// Works on copies of x and y and drops the snapped size, leaving the corner of the block that
// holds the pixel.
void Snap1(const DisplayMapping* mapping, int x, int y, int* sx, int* sy) {
    int w = 1, h = 1;
    DisplayMappingSnap(mapping, &x, &y, &w, &h);
    *sx = x;
    *sy = y;
}

// Palette entries are stored blue, green, red. Slots from the palette's count upward, and the
// whole table for a null palette, keep what they held.
void CopyPalette(RGBQUAD* table, const RasterPalette* palette, int limit) {
    if (!palette) return;
    const int count = std::min<int>(palette->count, limit);
    for (int i = 0; i < count; ++i) {
        table[i].rgbBlue = palette->entries[3 * i];
        table[i].rgbGreen = palette->entries[3 * i + 1];
        table[i].rgbRed = palette->entries[3 * i + 2];
    }
}

// Whether an image's own palette describes its pixels in the band (rather than the screen's
// standard palette, whose indices a converter wrote).
bool OwnPaletteShown(const ScreenInfo* screen) {
    // A 1-bit screen's converters write 1-bit pixels: an 8-bit band there is the image's own.
    return screen->depth > 8 || screen->depth == 1 || ScreenInfoGetDither(screen) == DITHER_NEAREST ||
           RasterPaletteGetKind(screen->standardPalette) != kPaletteStd236;
}

} // namespace

// Reduces each axis to lowest terms, then enlarges the smallest whole-pixel block as far as the
// side and byte limits let it. For 300:200 on both axes the terms are 3:2, s is 63, the factor 26,
// and a block is 78 device pixels for 52 image pixels a side.
void DisplayMappingBlocks(DisplayMapping* mapping, const DrawContext* context) {
    const int32_t terms[4] = {context->worldExtentX, context->worldExtentY, context->deviceExtentX,
                              context->deviceExtentY};
    int32_t reduced[4];
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t a = Abs(terms[axis]), b = Abs(terms[axis + 2]);
        // Two zero terms have no common divisor, so 1 stands in to keep the divisions below
        // defined.
        const int32_t g = a == 0 && b == 0 ? 1 : Gcd(a, b);
        reduced[axis] = a / g;
        reduced[axis + 2] = b / g;
    }
    // The signs go back on the scale terms, where the point conversions need them for mirrored
    // axes; the block sizes stay unsigned.
    mapping->worldX = terms[0] < 0 ? -reduced[0] : reduced[0];
    mapping->worldY = terms[1] < 0 ? -reduced[1] : reduced[1];
    mapping->deviceX = terms[2] < 0 ? -reduced[2] : reduced[2];
    mapping->deviceY = terms[3] < 0 ? -reduced[3] : reduced[3];
    const int32_t ex = reduced[0], ey = reduced[1], dx = reduced[2], dy = reduced[3];
    // Magnitudes are compared, so a mirrored 1:1 axis counts as identity too.
    if (ex == 1 && ey == 1 && dx == 1 && dy == 1) {
        mapping->identity = 1;
        mapping->deviceBlockWidth = mapping->deviceBlockHeight = 1;
        mapping->imageBlockWidth = mapping->imageBlockHeight = 1;
        return;
    }
    mapping->identity = 0;
    // Bytes of the smallest block at 4 bytes an image pixel. The quotient below is how many such
    // blocks fit the limit, and its root is the factor both axes can share. BlockFactor only
    // lowers that factor, so the limit holds unless the smallest block alone exceeds it.
    const int64_t rowBytes = static_cast<int64_t>(dy) * 4 * dx;
    int64_t n = rowBytes > 0 ? kMaxBlockBytes / rowBytes : 1;
    if (n <= 1) n = 1;
    const int32_t s = Isqrt(n);
    const int32_t fx = BlockFactor(ex, dx, s), fy = BlockFactor(ey, dy, s);
    // In this mapping the world terms count device pixels and the device terms count image pixels.
    mapping->deviceBlockWidth = ex * fx;
    mapping->deviceBlockHeight = ey * fy;
    mapping->imageBlockWidth = dx * fx;
    mapping->imageBlockHeight = dy * fy;
}

// Offsets from the origin are scaled and added to the anchor. The result is exact at block corners
// and rounds toward the anchor elsewhere: at 3:2 a device offset of 4 becomes 2, and the way back
// gives 3.
void DisplayMapDeviceToImage(int* ix, int* iy, const DisplayMapping* m, int dx, int dy) {
    *ix = m->anchor.x + MulDivTrunc(static_cast<int64_t>(dx) - m->origin.x, m->deviceX, m->worldX);
    *iy = m->anchor.y + MulDivTrunc(static_cast<int64_t>(dy) - m->origin.y, m->deviceY, m->worldY);
}

void DisplayMapImageToDevice(int* dx, int* dy, const DisplayMapping* m, int ix, int iy) {
    *dx = m->origin.x + MulDivTrunc(static_cast<int64_t>(ix) - m->anchor.x, m->worldX, m->deviceX);
    *dy = m->origin.y + MulDivTrunc(static_cast<int64_t>(iy) - m->anchor.y, m->worldY, m->deviceY);
}

// Sizes use the unsigned block sides, so a mirrored axis still gives a positive size. The result
// is exact for whole blocks: 156 device pixels become 156 x 52 / 78 = 104.
void DisplayMapSizeToImage(int* iw, int* ih, const DisplayMapping* m, int dw, int dh) {
    *iw = MulDivTrunc(dw, m->imageBlockWidth, m->deviceBlockWidth);
    *ih = MulDivTrunc(dh, m->imageBlockHeight, m->deviceBlockHeight);
}

// Grows a rectangle outward to the block grid, which is counted from the origin rather than from
// pixel 0. With origin 0 and blocks of 78, x = 100 and width 20 become x = 78 and width 78. Sides
// of zero count as 1 so that the divisions stay defined.
void DisplayMappingSnap(const DisplayMapping* m, int* x, int* y, int* width, int* height) {
    const int64_t bw = std::max(m->deviceBlockWidth, 1), bh = std::max(m->deviceBlockHeight, 1);
    const int64_t rx = static_cast<int64_t>(*x) - m->origin.x;
    const int64_t xs = FloorDiv(rx, bw) * bw;
    *width = static_cast<int>(CeilDiv(*width + rx - xs, bw) * bw);
    *x = static_cast<int>(xs + m->origin.x);
    const int64_t ry = static_cast<int64_t>(*y) - m->origin.y;
    const int64_t ys = FloorDiv(ry, bh) * bh;
    *height = static_cast<int>(CeilDiv(*height + ry - ys, bh) * bh);
    *y = static_cast<int>(ys + m->origin.y);
}

// Keeps only blocks strictly inside the one holding each edge, even when the edge lies exactly on
// the grid: with blocks of 78, columns 0 to 311 give 78 to 233. Here "bottom" is the smallest
// device y and "top" the largest.
void DisplayWholeBlockArea(RasterRect* out, const DisplayMapping* m, const RasterRect* r) {
    int sx, sy;
    Snap1(m, r->left, r->bottom, &sx, &sy);
    const int left = sx + m->deviceBlockWidth;
    const int upper = sy + m->deviceBlockHeight;
    Snap1(m, r->right, r->top, &sx, &sy);
    // With no block left between the edges, right becomes left - 1, an empty span of width 0
    // instead of a negative one.
    const int right = r->right >= left ? sx - 1 : left - 1;
    const int lower = r->top >= upper ? sy - 1 : upper - 1;
    RasterRectSet(out, left, lower, right, upper);
}

// Rectangles that don't meet come out with right below left or top below bottom; the planner's
// tests turn such a size into zero columns or rows.
void DisplayRectClip(RasterRect* out, const RasterRect* a, const RasterRect* b) {
    RasterRectSet(out, std::max(a->left, b->left), std::min(a->top, b->top), std::min(a->right, b->right),
                  std::max(a->bottom, b->bottom));
}

// The order matters: the blocks are needed for the device size, and origin and anchor must be set
// before any point is converted.
void DisplayMappingInit(const DrawContext* context, DisplayMapping* mapping, const RasterRect* sourceRect) {
    std::memset(mapping, 0, sizeof *mapping);
    DisplayMappingBlocks(mapping, context);
    const int w = sourceRect->right - sourceRect->left + 1;
    const int h = sourceRect->top - sourceRect->bottom + 1;
    const int deviceWidth = MulDivTrunc(w, mapping->deviceBlockWidth, mapping->imageBlockWidth);
    const int deviceHeight = MulDivTrunc(h, mapping->deviceBlockHeight, mapping->imageBlockHeight);
    mapping->origin = context->origin;
    mapping->anchor = context->offset;
    mapping->source = *sourceRect;
    int x0, y0;
    // Image rows count upward and device rows downward, so the image's top row lands on the
    // smallest device y.
    DisplayMapImageToDevice(&x0, &y0, mapping, sourceRect->left, sourceRect->top);
    RasterRect device;
    RasterRectSet(&device, x0, y0 + deviceHeight - 1, x0 + deviceWidth - 1, y0);
    RasterRectNormalize(&mapping->deviceSource, &device);
    // Bound before the rectangle is filled; its fields are read only after the next call has set
    // them.
    const RasterRect& area = mapping->wholeDevice;
    DisplayWholeBlockArea(&mapping->wholeDevice, mapping, &mapping->deviceSource);
    int ix, iy, iw, ih;
    DisplayMapDeviceToImage(&ix, &iy, mapping, area.left, area.bottom);
    DisplayMapSizeToImage(&iw, &ih, mapping, area.right - area.left + 1, area.top - area.bottom + 1);
    RasterRectSet(&mapping->wholeImage, ix, iy, ix + iw - 1, iy - ih + 1);
}

// Returns 0 when nothing of the image falls in the window rectangle, and then no bands or strips
// are set. With 1, the whole bands cover the interior and up to four strips cover what is left of
// the drawn area.
int DisplayBandPlanMake(BandPlan* plan, const ScreenInfo*, const DisplayMapping* mapping, int x, int y, int w,
                        int h, const RasterImage*, const RasterPoint* imageOffset) {
    std::memset(plan, 0, sizeof *plan);
    plan->origin = mapping->origin;
    const RasterPoint offset = imageOffset ? *imageOffset : RasterPoint{0, 0};
    // Snapping first puts corner and size on whole blocks, so the conversions to image pixels
    // below lose nothing to truncation.
    DisplayMappingSnap(mapping, &x, &y, &w, &h);
    int sx, sy, sw, sh;
    DisplayMapDeviceToImage(&sx, &sy, mapping, x, y);
    DisplayMapSizeToImage(&sw, &sh, mapping, w, h);
    RasterRect imageRect, deviceRect;
    RasterRectSet(&imageRect, sx, sy, sx + sw - 1, sy - sh + 1);
    RasterRectSet(&deviceRect, x, y + h - 1, x + w - 1, y);
    if (!RasterRectIntersect(&plan->drawnDevice, &deviceRect, &mapping->deviceSource) ||
        !RasterRectIntersect(&plan->drawnImage, &imageRect, &mapping->source))
        return 0;

    const RasterRect& dd = plan->drawnDevice;
    const RasterRect& di = plan->drawnImage;
    if (mapping->identity) {
        const int width = dd.right - dd.left + 1, height = dd.top - dd.bottom + 1;
        plan->deviceBandWidth = plan->imageBandWidth = width;
        plan->deviceBandHeight = plan->imageBandHeight = std::min(height, kIdentityBandRows);
        // One band spans the full width, and only the height can leave a rest: 25 rows give bands
        // of 10, 20 whole rows and 5 rows for a strip. A height of 7 is a single band of 7.
        const int wholeWidth = width / plan->deviceBandWidth * plan->deviceBandWidth;
        const int wholeHeight = height / plan->deviceBandHeight * plan->deviceBandHeight;
        if (wholeWidth > 0 && wholeHeight > 0) {
            RasterRectSet(&plan->wholeImage, di.left, di.top, di.left + wholeWidth - 1,
                          di.top - wholeHeight + 1);
            RasterRectSet(&plan->wholeDevice, dd.left, dd.bottom + wholeHeight - 1, dd.left + wholeWidth - 1,
                          dd.bottom);
        }
    } else {
        plan->deviceBandWidth = mapping->deviceBlockWidth;
        plan->deviceBandHeight = mapping->deviceBlockHeight;
        plan->imageBandWidth = mapping->imageBlockWidth;
        plan->imageBandHeight = mapping->imageBlockHeight;
        DisplayRectClip(&plan->wholeDevice, &dd, &mapping->wholeDevice);
        DisplayRectClip(&plan->wholeImage, &di, &mapping->wholeImage);
    }
    // The shift must follow the clipping, which compares unshifted image coordinates, and precede
    // the strips, which are cut from these two rectangles and so come out shifted as well.
    RasterRectOffset(&plan->wholeImage, -offset.x, -offset.y);
    RasterRectOffset(&plan->drawnImage, -offset.x, -offset.y);

    const RasterRect& wd = plan->wholeDevice;
    const RasterRect& wi = plan->wholeImage;
    const int wholeImageWidth = wi.right - wi.left + 1;
    plan->columns =
        wholeImageWidth > 0 && plan->imageBandWidth > 0 ? wholeImageWidth / plan->imageBandWidth : 0;
    // Left and right strips run the full drawn height, top and bottom strips the full width, so a
    // corner can belong to two strips.
    if (dd.left < wd.left) {
        plan->hasStrip[kStripLeft] = 1;
        RasterRect& d = plan->deviceStrips[kStripLeft] = dd;
        // The outer max keeps the strip at least one column wide, and the same holds on the image
        // side, where a narrow strip can round to nothing.
        d.right = std::max(d.left, std::min(d.right, wd.left - 1));
        RasterRect& i = plan->imageStrips[kStripLeft] = di;
        i.right = std::max(i.left, std::min(i.right, wi.left - 1));
    }
    if (dd.right > wd.right) {
        plan->hasStrip[kStripRight] = 1;
        RasterRect& d = plan->deviceStrips[kStripRight] = dd;
        d.left = std::max(d.left, wd.right + 1);
        RasterRect& i = plan->imageStrips[kStripRight] = di;
        i.left = std::max(i.left, wi.right + 1);
    }
    const int wholeImageHeight = wi.top - wi.bottom + 1;
    plan->rows =
        wholeImageHeight > 0 && plan->imageBandHeight > 0 ? wholeImageHeight / plan->imageBandHeight : 0;
    // The top strip is the one at the smallest device y, so it pairs with the image rows above the
    // whole area's top.
    if (dd.bottom < wd.bottom) {
        plan->hasStrip[kStripTop] = 1;
        RasterRect& d = plan->deviceStrips[kStripTop] = dd;
        d.top = std::min(d.top, wd.bottom - 1);
        RasterRect& i = plan->imageStrips[kStripTop] = di;
        i.bottom = std::max(i.bottom, wi.top + 1);
    }
    if (dd.top > wd.top) {
        plan->hasStrip[kStripBottom] = 1;
        RasterRect& d = plan->deviceStrips[kStripBottom] = dd;
        d.bottom = std::max(d.bottom, wd.top + 1);
        RasterRect& i = plan->imageStrips[kStripBottom] = di;
        i.top = std::min(i.top, wi.bottom - 1);
    }
    return 1;
}

// Rows are padded to a multiple of four bytes, as GDI expects: RGB24 at width 5 takes 15 bytes and
// gets 16. Types without a case give 0.
int DisplayRowBytes(int type, int width) {
    switch (type) {
    case RIMG_RGB24:
        return (3 * width + 3) & ~3;
    case RIMG_CMYK32:
        return 4 * width;
    case RIMG_GREY8:
    case RIMG_STD236:
    case RIMG_INDEXED:
        return (width + 3) & ~3;
    // Two pixels share a byte, an odd last pixel taking a whole one: width 9 needs 5 bytes, padded
    // to 8.
    case RIMG_STD16:
        return ((width + 1) / 2 + 3) & ~3;
    default:
        return 0;
    }
}

// The caller owns the returned block. Null means a missing argument, a failed allocation or a
// pixel type that has no case here.
BITMAPINFO* DisplayDibHeader(const ScreenInfo* screen, const RasterImage* image) {
    if (!screen || !image) return nullptr;
    int bits, entries;
    switch (image->type) {
    case RIMG_RGB24:
        bits = 24, entries = 0;
        break;
    case RIMG_GREY8:
        bits = 8, entries = 256;
        break;
    case RIMG_BITS1:
        bits = 1, entries = 2;
        break;
    case RIMG_INDEXED:
        bits = image->bitsPerPixel == 1 ? 1 : image->bitsPerPixel == 4 ? 4 : 8;
        entries = 1 << bits;
        break;
    default:
        return nullptr;
    }
    auto* header = static_cast<BITMAPINFO*>(RasterAlloc(sizeof(BITMAPINFOHEADER) + 4 * entries));
    if (!header) return nullptr;
    BITMAPINFOHEADER& h = header->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = image->width;
    // A positive height tells GDI that the first row in memory is the bottom one.
    h.biHeight = image->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = image->pixelBytes;
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    h.biClrUsed = static_cast<DWORD>(entries);
    h.biClrImportant = static_cast<DWORD>(entries);
    if (entries) DisplayColorTable(screen, image, header->bmiColors);
    return header;
}

// The table must have room for 256 entries for grey and 8-bit images, 16 for 4-bit and 2 for 1-bit
// ones, which is what DisplayDibHeader allocates.
void DisplayColorTable(const ScreenInfo* screen, const RasterImage* image, RGBQUAD* table) {
    const bool deep = screen->depth > 8;
    const int mode = ScreenInfoGetDither(screen);
    switch (image->type) {
    case RIMG_GREY8:
        if (image->palette)
            CopyPalette(table, OwnPaletteShown(screen) ? image->palette : screen->standardPalette, 256);
        else
            for (int i = 0; i < 256; ++i)
                table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        if (deep) ScreenCorrectColorTable(screen, 256, table);
        return;
    case RIMG_BITS1:
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
        return;
    case RIMG_INDEXED:
        break;
    default:
        return;
    }
    // This test has to come before the dither mode: a 1-bit image's table has two entries, and the
    // 16-colour branch would write past them.
    if (image->bitsPerPixel == 1) {
        CopyPalette(table, image->palette, 2);
        if (deep) ScreenCorrectColorTable(screen, 2, table);
    } else if (image->bitsPerPixel == 4 || mode == DITHER_ORDERED16) {
        DisplayStd16ColorTable(table);
    } else {
        CopyPalette(
            table, image->palette && OwnPaletteShown(screen) ? image->palette : screen->standardPalette, 256);
        if (deep) ScreenCorrectColorTable(screen, 256, table);
    }
}

// Bit 0 of the index is red, bit 1 green, bit 2 blue and bit 3 the bright level, the order
// Std16Decompose writes. Index 3 is red and green at 128, index 9 red at 255.
void DisplayStd16ColorTable(RGBQUAD* table) {
    for (int i = 0; i < 16; ++i) {
        const int r = i & 1, g = (i >> 1) & 1, b = (i >> 2) & 1;
        const int level = i < 8 ? 128 : 255;
        table[i] = RGBQUAD{static_cast<BYTE>(level * b), static_cast<BYTE>(level * g),
                           static_cast<BYTE>(level * r), 0};
    }
    // The rule would make index 8 a second black, so it holds light grey instead, lighter than
    // index 7 at 128.
    table[8] = RGBQUAD{192, 192, 192, 0};
}

// The source rectangle sets the size; the destination rectangle gives only its left and bottom
// corner. The destination takes one byte a pixel.
void RasterUnpackNibbles(RasterImage* destination, const RasterRect* destRect, const RasterImage* source,
                         const RasterRect* sourceRect) {
    const int width = sourceRect->right - sourceRect->left + 1;
    const int rows = sourceRect->top - sourceRect->bottom + 1;
    const uint8_t* src = RasterImagePixelAddress(source, sourceRect->left, sourceRect->bottom);
    uint8_t* dst = RasterImagePixelAddress(destination, destRect->left, destRect->bottom);
    const bool oddStart = (sourceRect->left & 1) != 0;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* s = src;
        bool low = oddStart;
        for (int j = 0; j < width; ++j) {
            // The high nibble is the left pixel, and the pointer moves on only after the low one.
            // A row starting at an odd column therefore begins with a low nibble and steps at
            // once.
            dst[j] = low ? *s++ & 0x0F : *s >> 4;
            low = !low;
        }
        src += source->stride;
        dst += destination->stride;
    }
}
