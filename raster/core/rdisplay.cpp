// Drawing images into windows: the window rectangle is mapped onto the source rectangle, cut
// into bands, the uncovered edges are painted with the screen's background, and every band goes
// through the band drawer to GDI with the screen's palette selected.
#include "rdisplay.h"

#include "win32/win32.h"

namespace {

// A device rectangle (left, lower y, right, upper y) of a corner and size.
RasterRect DeviceRect(int x, int y, int width, int height) {
    RasterRect r;
    // Both edges are inclusive, so y 10 with height 5 gives bottom 10 and top 14, the larger y
    // being the lower one on screen.
    RasterRectSet(&r, x, y + height - 1, x + width - 1, y);
    return r;
}

// Fills with whatever brush is selected into the DC. Callers may pass differences that come out
// zero or negative, and those paint nothing.
void PaintStrip(HDC dc, int x, int y, int width, int height) {
    if (width > 0 && height > 0) PatBlt(dc, x, y, width, height, PATCOPY);
}

// Paints the parts of W (device rectangle) that D does not cover, or all of W without a plan.
void ScreenFillBackground(const ScreenInfo* screen, HDC dc, const RasterRect& w, const RasterRect& d,
                          bool planned) {
    // The background bytes are held blue first, while RGB takes red first, hence the reversed
    // indices.
    HBRUSH brush = CreateSolidBrush(RGB(screen->background[2], screen->background[1], screen->background[0]));
    UnrealizeObject(brush);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    HGDIOBJ previous = SelectObject(dc, brush);
    const int width = w.right - w.left + 1;
    if (!planned) {
        PaintStrip(dc, w.left, w.bottom, width, w.top - w.bottom + 1);
    } else {
        // An edge of the drawn area that lies outside W leaves nothing to paint on that side.
        const int drawnHeight = d.top - d.bottom + 1;
        // The strips above and below run the full width of W, and the side strips only the drawn
        // height, so the corners are painted once. With W spanning 0 to 99 both ways and D x 10 to
        // 89, y 20 to 79, this paints 100 x 20 at y 0, 10 x 60 at x 0, 10 x 60 at x 90 and 100 x
        // 20 at y 80.
        if (d.bottom != w.bottom) PaintStrip(dc, w.left, w.bottom, width, d.bottom - w.bottom);
        if (d.left != w.left) PaintStrip(dc, w.left, d.bottom, d.left - w.left, drawnHeight);
        if (d.right != w.right) PaintStrip(dc, d.right + 1, d.bottom, w.right - d.right, drawnHeight);
        if (d.top != w.top) PaintStrip(dc, w.left, d.top + 1, width, w.top - d.top);
    }
    // The brush has to be out of the DC before it is deleted, since GDI does not delete an object
    // that is still selected.
    SelectObject(dc, previous);
    DeleteObject(brush);
}

// One row or column of the walk: device position and size, image position and size.
struct BandSpan {
    int device;
    int deviceSize;
    int image;
    int imageSize;
};

BandSpan ColumnOfStrip(const RasterRect& d, const RasterRect& i) {
    return {d.left, d.right - d.left + 1, i.left, i.right - i.left + 1};
}

// The device position is the strip's upper edge on screen, but the image position is its lowest
// row, because image y runs upwards.
BandSpan RowOfStrip(const RasterRect& d, const RasterRect& i) {
    return {d.bottom, d.top - d.bottom + 1, i.bottom, i.top - i.bottom + 1};
}

// Walks the plan's grid from the top row down and left to right, handing each cell to the drawer's
// bandProc. Partial strips at the edges count as extra rows and columns around the whole bands.
// Returns 1 when the bands were drawn, 0 when no drawer could be made, a band failed or the plan
// has no rows.
int DisplayDrawBands(ScreenInfo* screen, DrawContext* context, HDC dc, RasterImage* image,
                     const BandPlan* plan) {
    HPALETTE previousPalette = screen->gdiPalette ? SelectPalette(dc, screen->gdiPalette, FALSE) : nullptr;
    // COLORONCOLOR drops surplus pixels when GDI shrinks instead of combining them, so no new
    // colour values arise.
    const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
    BandDrawer* drawer = BandDrawerCreate(screen, plan, image);
    int result = 0;
    if (drawer) {
        DisplayBand band{};
        band.dc = dc;
        band.screen = screen;
        band.image = image;
        band.rop = ScreenRopForDrawOp(context);

        BandSpan columns[2] = {};
        int stripColumns = 0;
        // stripColumns becomes 1 when there is a left strip, which shifts the whole columns along
        // by one in the walk below.
        if (plan->hasStrip[kStripLeft])
            columns[stripColumns++] =
                ColumnOfStrip(plan->deviceStrips[kStripLeft], plan->imageStrips[kStripLeft]);
        const bool right = plan->hasStrip[kStripRight] != 0;
        const BandSpan rightColumn =
            right ? ColumnOfStrip(plan->deviceStrips[kStripRight], plan->imageStrips[kStripRight])
                  : BandSpan{};
        const int rows =
            plan->rows + (plan->hasStrip[kStripTop] ? 1 : 0) + (plan->hasStrip[kStripBottom] ? 1 : 0);
        bool failed = false;
        for (int r = 0; r < rows && !failed; ++r) {
            BandSpan row;
            // Index among the whole rows: -1 is the top strip and plan->rows the bottom strip.
            // With both strips and 3 whole rows, r runs 0 to 4 and this runs -1 to 3.
            const int whole = r - (plan->hasStrip[kStripTop] ? 1 : 0);
            // Whole rows step down the window but down from the top of the image too, so device y
            // grows while image y falls. With wholeImage.top 99 and image bands 20 high, the first
            // row starts at image y 80 and the second at 60.
            if (whole < 0)
                row = RowOfStrip(plan->deviceStrips[kStripTop], plan->imageStrips[kStripTop]);
            else if (whole >= plan->rows)
                row = RowOfStrip(plan->deviceStrips[kStripBottom], plan->imageStrips[kStripBottom]);
            else
                row = {plan->wholeDevice.bottom + whole * plan->deviceBandHeight, plan->deviceBandHeight,
                       plan->wholeImage.top - plan->imageBandHeight + 1 - whole * plan->imageBandHeight,
                       plan->imageBandHeight};
            band.deviceY = row.device;
            band.deviceHeight = row.deviceSize;
            band.imageY = row.image;
            band.imageHeight = row.imageSize;
            const int count = stripColumns + plan->columns + (right ? 1 : 0);
            for (int c = 0; c < count; ++c) {
                BandSpan column;
                const int wholeColumn = c - stripColumns;
                // Columns run left to right in both window and image, so unlike the rows both
                // positions are added to.
                if (wholeColumn < 0)
                    column = columns[c];
                else if (wholeColumn >= plan->columns)
                    column = rightColumn;
                else
                    column = {
                        plan->wholeDevice.left + wholeColumn * plan->deviceBandWidth, plan->deviceBandWidth,
                        plan->wholeImage.left + wholeColumn * plan->imageBandWidth, plan->imageBandWidth};
                band.deviceX = column.device;
                band.deviceWidth = column.deviceSize;
                band.imageX = column.image;
                band.imageWidth = column.imageSize;
                // A zero result ends the row loop too, through the flag; bands drawn before it
                // stay in the window.
                if (drawer->bandProc(drawer, plan, &band) == 0) {
                    failed = true;
                    break;
                }
            }
            result = failed ? 0 : 1;
        }
    }
    // Reached with or without a drawer, so the caller's palette and stretch mode come back after a
    // failure as well.
    if (screen->gdiPalette) SelectPalette(dc, previousPalette, FALSE);
    SetStretchBltMode(dc, previousMode);
    BandDrawerFree(drawer);
    return result;
}

} // namespace

// Operations 2, 3 and 4 combine with the window's pixels by AND, OR and XOR; the one ternary code
// passes through unchanged, and any other value falls back to a plain copy.
DWORD ScreenRopForDrawOp(const DrawContext* context) {
    constexpr DWORD kTernaryDrawOp = 0x00B8074A; // handed on to GDI as it stands
    const int op = DrawContextGetDrawOp(context);
    switch (op) {
    case 2:
        return SRCAND;
    case 3:
        return SRCPAINT;
    case 4:
        return SRCINVERT;
    default:
        return static_cast<DWORD>(op) == kTernaryDrawOp ? kTernaryDrawOp : SRCCOPY;
    }
}

// Plans the bands first, because the background fill needs the drawn area to leave it out. When
// nothing of the image falls into the rectangle, the background alone is painted and that counts
// as success.
int DisplayDrawMapped(ScreenInfo* screen, DrawContext* context, HDC dc, int x, int y, int width, int height,
                      RasterImage* image, const DisplayMapping* mapping, const RasterPoint* imageOffset) {
    if (!screen || !context || !image || !mapping || width <= 0 || height <= 0) return 0;
    BandPlan plan;
    const bool planned =
        DisplayBandPlanMake(&plan, screen, mapping, x, y, width, height, image, imageOffset) != 0;
    ScreenFillBackground(screen, dc, DeviceRect(x, y, width, height), plan.drawnDevice, planned);
    if (!planned) return 1;
    return DisplayDrawBands(screen, context, dc, image, &plan);
}

// Here windowRect's top is the smaller y, unlike the device rectangles used further down, so
// height is bottom - top + 1. The source is an image rectangle, with top the larger y.
int RasterDrawToWindowCtx(ScreenInfo* screen, HDC dc, RasterImage* image, const RasterRect* windowRect,
                          const RasterRect* sourceRect, DrawContext* context) {
    if (!screen || !image || !windowRect || !context) return 0;
    RasterRect source;
    if (sourceRect)
        source = *sourceRect;
    else
        RasterRectOfImage(&source, image);
    // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow; left 10 and
    // right 109 give 100.
    const int64_t w = static_cast<int64_t>(windowRect->right) - windowRect->left + 1;
    const int64_t h = static_cast<int64_t>(windowRect->bottom) - windowRect->top + 1;
    const int64_t sw = static_cast<int64_t>(source.right) - source.left + 1;
    const int64_t sh = static_cast<int64_t>(source.top) - source.bottom + 1;
    // An empty rectangle would give a zero scale term; a source outside the image has no pixels.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || w > INT32_MAX || h > INT32_MAX) return 0;
    // This also keeps sw and sh within the image's size, so the casts to int below lose nothing.
    if (source.left < 0 || source.bottom < 0 || source.right >= image->width || source.top >= image->height)
        return 0;
    // The negative source height turns the y axis over between image and window. A 200 x 100
    // window showing a 50 x 25 source passes 200, 100, 50, -25.
    DrawContextSetScale(context, static_cast<int>(w), static_cast<int>(h), static_cast<int>(sw),
                        -static_cast<int>(sh));
    // Pairs the window's upper left pixel with the source's left column and top row. Scale, origin
    // and offset must all be in the context before DisplayMappingInit is given it.
    const RasterPoint origin{windowRect->left, windowRect->top};
    const RasterPoint offset{source.left, source.top};
    DrawContextSetOrigin(nullptr, context, &origin);
    DrawContextSetOffset(nullptr, context, &offset);
    DisplayMapping mapping;
    DisplayMappingInit(context, &mapping, &source);
    return DisplayDrawMapped(screen, context, dc, windowRect->left, windowRect->top, static_cast<int>(w),
                             static_cast<int>(h), image, &mapping, nullptr);
}

// Uses a context of its own for a single call, so the raster operation follows from the drawing
// operation a new context carries. It is freed whether or not the drawing succeeded.
int RasterDrawToWindow(ScreenInfo* screen, HDC dc, RasterImage* image, const RasterRect* windowRect,
                       const RasterRect* sourceRect) {
    DrawContext* context = DrawContextCreate();
    if (!context) return 0;
    const int result = RasterDrawToWindowCtx(screen, dc, image, windowRect, sourceRect, context);
    DrawContextFree(context);
    return result;
}
