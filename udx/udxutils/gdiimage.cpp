// Images on a device context: a named image placed by any transform is resampled strip by strip
// (at most 192 device pixels a side) with the raster library and put on the context: through the
// palette-aware display routine on screens, as 24-bit DIBs on printers, one-bit images as a
// brush of the pen colour. Masks, clip paths and rotated edges become a one-bit mask per strip,
// drawn run by run. Also the packed-DIB helpers the drawer and the DIB device share.
#include "udxdib.h"

#include "clrcms.h"
#include "clrmain.h"
#include "config.h"
#include "fountain.h"
#include "loadstr.h"
#include "palmain.h"
#include "polyclip.h"
#include "rasterop.h"
#include "rconvert.h"
#include "rdisplay.h"
#include "rdlutils.h"
#include "udxraster.h"
#include "imgstrip.h"
#include "udxpath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kPrinterSectionId = 12493;
constexpr int kDirectImagesKeyId = 12516;
constexpr int kStripOverlapKeyId = 12567;
// Read as a truth table over brush, source and destination, the byte 0xB8 gives the brush where
// the source bit is 0 and the destination where it is 1. White source pixels therefore leave the
// target as it is.
constexpr DWORD kRopBrushWhereBlack = 0xB80000;  // the brush where the source is black
constexpr DWORD kRopBrushWhereBlackP = 0xB8074A; // the same with its printer operation code
// Used on the resampled route; without turn or shear DrawOneStrip works out the exact part
// instead.
constexpr int kStripWiden = 3;                   // image pixels round each strip's part

TransfoMatrix Translation(double x, double y) {
    return ImgTranslation(x, y);
}
TransfoMatrix Scaling(double x, double y) {
    return ImgScaling(x, y);
}
// Takes m by value, so the caller's matrix stays as it was. The result applies m first and n
// second, which lets chains of calls read from left to right in the order a point goes through
// them.
TransfoMatrix Then(TransfoMatrix m, const TransfoMatrix& n) {
    return ImgThen(m, n);
}
void Apply(const TransfoMatrix& m, double x, double y, double* ox, double* oy) {
    ImgApply(m, x, y, ox, oy);
}
// Device pixels, y downwards.
using DevRect = PixelBox;
DevRect Intersect(const DevRect& a, const DevRect& b) {
    return ImgIntersect(a, b);
}
DevRect MapBox(const TransfoMatrix& m, double x0, double y0, double x1, double y1) {
    return ImgMapBox(m, x0, y0, x1, y1);
}

// The device context's mapping, kept while the drawer works in plain device pixels.
struct SavedDcMapping {
    // Filled by PushPlainMapping and handed back to PopPlainMapping, which must get the same
    // values once the plain-pixel work is over.
    HDC dc = nullptr;
    int mode = 0;
    POINT windowOrg{}, viewportOrg{};
    SIZE windowExt{}, viewportExt{};
};

// Reads the whole mapping before changing any of it. Callers that need world coordinates or the
// context's own matrix must use them before this call.
void PushPlainMapping(HDC dc, SavedDcMapping* saved) {
    saved->dc = dc;
    saved->mode = GetMapMode(dc);
    GetWindowOrgEx(dc, &saved->windowOrg);
    GetViewportOrgEx(dc, &saved->viewportOrg);
    GetWindowExtEx(dc, &saved->windowExt);
    GetViewportExtEx(dc, &saved->viewportExt);
    // MM_TEXT fixes the scale at one unit per pixel with y downwards but leaves both origins
    // alone, so these have to be cleared separately.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

void PopPlainMapping(const SavedDcMapping& saved) {
    HDC dc = saved.dc;
    SetMapMode(dc, saved.mode);
    // The other modes have fixed extents that SetMapMode has already brought back. For these two
    // the window extent goes first, because under MM_ISOTROPIC GDI adjusts the viewport extent to
    // the window extent in force.
    if (saved.mode == MM_ISOTROPIC || saved.mode == MM_ANISOTROPIC) {
        SetWindowExtEx(dc, saved.windowExt.cx, saved.windowExt.cy, nullptr);
        SetViewportExtEx(dc, saved.viewportExt.cx, saved.viewportExt.cy, nullptr);
    }
    SetWindowOrgEx(dc, saved.windowOrg.x, saved.windowOrg.y, nullptr);
    SetViewportOrgEx(dc, saved.viewportOrg.x, saved.viewportOrg.y, nullptr);
}

struct ContextDeleter {
    void operator()(DrawContext* c) const { DrawContextFree(c); }
};
using ContextPtr = std::unique_ptr<DrawContext, ContextDeleter>;

void SetSolidBrush(DrawContext* context, int value) {
    UdxRasterSetGrey(context, value);
}

// Everything one call of the drawer works with.
struct ImageJob {
    const CgiImageTarget* target;
    CgiContext* context;
    bool printer;
    bool oneBit;
    // The resolution level picked for this drawing. The image size, the two matrices and the part
    // rectangles are in its pixels, not in those of the full image.
    MappedImage* level;
    MappedImage* levelMask;
    MappedImage* extraMask;
    int32_t imageW, imageH;
    TransfoMatrix forward; // image pixel (x, y upwards) -> device pixel (y downwards)
    TransfoMatrix inverse;
    // Decides whether a strip needs the mask of the placed rectangle. The field straight is a
    // separate test on the complete matrix, and it chooses how the pixels are fetched.
    bool axisAligned;
    // The order is left-bottom, left-top, right-top, right-bottom in world terms. CutClipPath
    // relies on it: corner 0 to 3 is the image's x edge, corner 0 to 1 its y edge.
    double quadX[4], quadY[4]; // what shows of the placed image rectangle, in device pixels
    // Half open: x1 and y1 lie one past the last pixel. It is already cut to the visible part, the
    // image and the clip box.
    DevRect dest;
    const PathNodeType* clipTypes;
    const POINT* clipPoints;
    int clipCount;
    // The clip path cut to the image, in device pixels from the destination's origin.
    std::vector<POINT> cutPoints;
    // One raster code for each entry of cutPoints, in the same order.
    std::vector<uint32_t> cutCodes;
    TransfoMatrix worldToDevice;
    // Created and deleted by CgiDrawImage, and selected into the target context for the whole
    // drawing, so BlitMono finds it there.
    HBRUSH penBrush;
    // Either the palette's own screen, which is borrowed, or one made for this call and freed at
    // its end.
    ScreenInfo* screen;
    ContextPtr drawContext;
    // The display routine sets its own scale, origin and offset on the context it is given: it
    // gets one of its own, so that the next strip's mask and transform are not moved by them.
    ContextPtr displayContext;
    DWORD rop;                       // how strips meet the target: copied, or as the pattern fills ask
    RasterImagePtr strip, stripMask; // kept while the strip size stays
    // Without turn or shear every device pixel shows the image pixel under its centre, picked per
    // axis (strip rows run up from the strip's bottom device row): strips meet without a seam.
    bool straight;
    // Entry i is the image column or row for strip column or row i, counted from the edge of the
    // part that was fetched. Both are refilled for each strip, and the image and its masks share
    // them.
    std::vector<int> columns, rows;
    DrawProgressState progress{};
};

// With a model image in like, the type follows it and the type argument is ignored. A kept image
// still holds the previous strip's pixels, so callers fill it before use. Null means that creation
// failed, and the slot is then empty.
RasterImage* KeepSized(RasterImagePtr& slot, RasterImage* like, int type, int w, int h) {
    RasterImage* current = slot.get();
    if (current && current->width == w && current->height == h && current->type == (like ? like->type : type))
        return current;
    slot.reset(like ? RasterImageCreateLike(like, w, h) : RasterImageCreate(type, w, h, 0, 0));
    return slot.get();
}

// The strip's one-bit mask: the placed rectangle pulled in by its border, the image's own mask
// and the clip path, ANDed. Null when no mask is needed.
bool StripMask(ImageJob& job, const DevRect& s, int px0, int py0, RasterImage* part, RasterImage** out) {
    *out = nullptr;
    // An upright image without masks or path needs no mask, since the strip has already been cut
    // to the destination box.
    const bool needed = !job.axisAligned || job.levelMask || job.extraMask || job.clipCount > 0;
    if (!needed) return true;
    const int w = static_cast<int>(s.x1 - s.x0), h = static_cast<int>(s.y1 - s.y0);
    RasterImage* mask = KeepSized(job.stripMask, nullptr, RIMG_BITS1, w, h);
    if (!mask) return false;
    DrawContext* dc = job.drawContext.get();
    // An upright rectangle fills the strip to its edges, so the mask starts fully set and the
    // later steps can only take bits away.
    if (job.axisAligned) {
        RasterImageFill(mask, 0xFF);
    } else {
        // The corners move into strip coordinates, with y counted up from the strip's bottom. For
        // a strip from y 100 to 292, a corner at device y 120 lands on 172.
        RasterPoint quad[4];
        for (int i = 0; i < 4; ++i)
            quad[i] = {static_cast<int32_t>(std::lround(job.quadX[i] - s.x0)),
                       static_cast<int32_t>(std::lround(s.y1 - job.quadY[i]))};
        ImgQuadMask(dc, mask, quad);
    }
    // A mask goes through the same part, matrix and lookup tables as the image itself, which keeps
    // its bits over the pixels they belong to.
    for (MappedImage* own : {job.levelMask, job.extraMask}) {
        if (!own) continue;
        RasterImagePtr ownPart(RasterImageCreate(RIMG_BITS1, part->width, part->height, 0, 0));
        RasterImagePtr placed(RasterImageCreate(RIMG_BITS1, w, h, 0, 0));
        // False makes DrawOneStrip leave out this strip and go on with the next, so a strip is not
        // drawn without the mask it needs.
        if (!ownPart || !placed) return false;
        // Pixels that the transform does not reach must count as masked out, hence the start from
        // zero.
        RasterImageFill(placed.get(), 0);
        if (!MappedImageDrawInto(ownPart.get(), 0, 0, part->width, part->height, own, px0, py0)) return false;
        // Read from left to right: part pixel to image pixel, image to device, then to the strip's
        // corner with y turned over. Device y becomes s.y1 - y, so in a strip from 0 to 192 a y of
        // 192 gives 0. DrawOneStrip builds the same matrix, and the two have to stay equal.
        const TransfoMatrix m = Then(Then(Translation(px0, py0), job.forward),
                                     Then(Translation(-double(s.x0), -double(s.y1)), Scaling(1, -1)));
        const double mm[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        if (job.straight)
            ImgStraightCopy(placed.get(), ownPart.get(), job.columns, job.rows);
        else
            UdxRasterTransform(dc, ownPart.get(), placed.get(), mm);
        RasterOperation(dc, mask, 0, 0, w, h, placed.get(), 0, 0, w, h, ROP_AND);
    }
    if (job.clipCount > 0) {
        RasterImagePtr clip(RasterImageCreate(RIMG_BITS1, w, h, 0, 0));
        if (!clip) return false;
        RasterImageFill(clip.get(), 0);
        // The cut points count from the destination's origin, the strip's from its own bottom-left
        // corner. With the destination at y 100 and a strip ending at 292, dy is -192, so a point
        // at y 20 becomes -(20 - 192) = 172.
        const int64_t dx = job.dest.x0 - s.x0, dy = job.dest.y0 - s.y1;
        std::vector<RasterPoint> points(job.cutPoints.size());
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {static_cast<int32_t>(job.cutPoints[i].x + dx),
                         static_cast<int32_t>(-(job.cutPoints[i].y + dy))};
        // ImgQuadMask leaves the grey at 0, so it has to be set again here, or the path of a
        // turned image would be drawn with clear bits.
        SetSolidBrush(dc, 255);
        UdxRasterDrawPath(dc, clip.get(), static_cast<int>(points.size()), points.data(),
                          job.cutCodes.data());
        RasterOperation(dc, mask, 0, 0, w, h, clip.get(), 0, 0, w, h, ROP_AND);
    }
    *out = mask;
    return true;
}

// Copies every run of set mask bits of the source context onto the target, one row high.
void BlitMaskedRuns(HDC target, int x, int y, HDC source, const RasterImage* mask, DWORD rop) {
    // Mask rows run from the bottom up and context rows from the top down, so row r belongs to
    // device row height - 1 - r, in the source context and on the target alike. Rows without set
    // bits cause no call.
    for (int r = 0; r < mask->height; ++r) {
        const uint8_t* row = mask->pixels + static_cast<ptrdiff_t>(r) * mask->stride;
        const int deviceRow = mask->height - 1 - r;
        int from = 0, start = 0, length = 0;
        while (MaskNextRun(row, from, mask->width, &start, &length)) {
            BitBlt(target, x + start, y + deviceRow, length, 1, source, start, deviceRow, rop);
            from = start + length;
        }
    }
}

// The strip as a DIB section in a memory context, through the display routine.
HDC StripOnMemory(ImageJob& job, RasterImage* strip, HBITMAP* bitmap, HGDIOBJ* old) {
    // On success the caller owns the context and the bitmap and must give them, with the old
    // object, to FreeMemory. On failure nothing is left behind. The bitmap is made to match the
    // target context, because a new memory context holds a monochrome bitmap and would yield
    // another one.
    HDC memory = CreateCompatibleDC(job.context->dc);
    if (!memory) return nullptr;
    *bitmap = CreateCompatibleBitmap(job.context->dc, strip->width, strip->height);
    if (!*bitmap) {
        DeleteDC(memory);
        return nullptr;
    }
    *old = SelectObject(memory, *bitmap);
    // Raster rectangles include their last pixel, hence the -1 on both sides.
    const RasterRect window{0, 0, strip->width - 1, strip->height - 1};
    RasterDrawToWindowCtx(job.screen, memory, strip, &window, nullptr, job.displayContext.get());
    return memory;
}

// The old object goes back in first, because GDI does not delete a bitmap that is still selected
// into a context.
void FreeMemory(HDC memory, HBITMAP bitmap, HGDIOBJ old) {
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void BlitScreen(ImageJob& job, RasterImage* strip, int x, int y, const RasterImage* mask) {
    // A plain copy without a mask can go straight to the target. The display routine is given no
    // raster operation, so every other case is first drawn into a memory context and then copied
    // with job.rop.
    if (!mask && job.rop == SRCCOPY) {
        const RasterRect window{x, y, x + strip->width - 1, y + strip->height - 1};
        RasterDrawToWindowCtx(job.screen, job.context->dc, strip, &window, nullptr, job.displayContext.get());
        return;
    }
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    HDC memory = StripOnMemory(job, strip, &bitmap, &old);
    // Without a memory context the strip is left out, and the drawing goes on.
    if (!memory) return;
    if (mask)
        BlitMaskedRuns(job.context->dc, x, y, memory, mask, job.rop);
    else
        BitBlt(job.context->dc, x, y, strip->width, strip->height, memory, 0, 0, job.rop);
    FreeMemory(memory, bitmap, old);
}

// One-bit strips: the selected brush where the strip is black, the destination where white.
// Drawn at (x, y), stretched to width x height (a mask only unstretched).
void BlitMono(ImageJob& job, RasterImage* strip, int x, int y, int width, int height,
              const RasterImage* mask) {
    // The operation comes from here and not from job.rop, so one-bit images do not follow the
    // exclusive-or or inverted signal of the pattern fills.
    const DWORD rop = job.printer ? kRopBrushWhereBlackP : kRopBrushWhereBlack;
    // The one-bit DIB gets a table with black for 0 and white for 1, which is the meaning the
    // raster operation relies on.
    HGLOBAL dib = DibCreateFor(strip->width, strip->height, 1, nullptr, 0);
    if (!dib) return;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    uint8_t* bits = reinterpret_cast<uint8_t*>(header) + DibBits(header);
    // DIB rows are padded to 32 bits: 33 pixels take 8 bytes. The copy below reads that many bytes
    // from the strip, so the strip's rows must be at least as long. Both sides store the bottom
    // row first, so no row changes place.
    const int dibStride = ((strip->width + 31) / 32) * 4;
    for (int r = 0; r < strip->height; ++r)
        std::memcpy(bits + static_cast<ptrdiff_t>(r) * dibStride,
                    strip->pixels + static_cast<ptrdiff_t>(r) * strip->stride,
                    static_cast<size_t>(dibStride));
    GlobalUnlock(dib);
    HBITMAP bitmap = DibToBitmap(job.context->dc, dib);
    GlobalFree(dib);
    if (!bitmap) return;
    HDC memory = CreateCompatibleDC(job.context->dc);
    if (memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // When a monochrome bitmap goes to a colour context, GDI paints its 0 bits in the target's
        // text colour and its 1 bits in the background colour. Black here and the white background
        // set by CgiDrawImage keep the source black and white, as the raster operation expects.
        const COLORREF text = SetTextColor(job.context->dc, RGB(0, 0, 0));
        if (mask)
            BlitMaskedRuns(job.context->dc, x, y, memory, mask, rop);
        else
            StretchBlt(job.context->dc, x, y, width, height, memory, 0, 0, strip->width, strip->height, rop);
        SetTextColor(job.context->dc, text);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(bitmap);
}

void BlitPrinter(ImageJob& job, RasterImage* strip, int x, int y, int width, int height,
                 const RasterImage* mask) {
    // For colour strips on a raster printer this yields 24-bit rows already converted to printer
    // RGB.
    HGLOBAL dib = DibFromImage(job.context, job.target->palette, strip);
    if (!dib) return;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    uint8_t* bits = reinterpret_cast<uint8_t*>(header) + DibBits(header);
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits.
    // The previous mode is put back at the end.
    const int previous = SetStretchBltMode(job.context->dc, COLORONCOLOR);
    auto* info = reinterpret_cast<BITMAPINFO*>(header);
    // Width and height count in this branch alone; a masked strip is drawn at its own size.
    if (!mask) {
        StretchDIBits(job.context->dc, x, y, width, height, 0, 0, strip->width, strip->height, bits, info,
                      DIB_RGB_COLORS, job.rop);
    } else {
        // Blocks of fully set rows in one call, other rows run by run.
        const int h = strip->height;
        // Starts at the top raster row, which is device row 0, and moves down the page as r falls.
        // With 192 rows and the top 10 fully set, the first call takes source rows 182 to 191 to
        // device rows 0 to 9, and r becomes 181.
        for (int r = h - 1; r >= 0;) {
            const int full = MaskFullRows(mask->pixels, mask->stride, r, r + 1, 0, strip->width);
            const int deviceRow = h - 1 - r;
            if (full > 0) {
                // The source y of a bottom-up DIB counts from its lowest row, so the block begins
                // at r - full + 1.
                StretchDIBits(job.context->dc, x, y + deviceRow, strip->width, full, 0, r - full + 1,
                              strip->width, full, bits, info, DIB_RGB_COLORS, job.rop);
                r -= full;
                continue;
            }
            const uint8_t* row = mask->pixels + static_cast<ptrdiff_t>(r) * mask->stride;
            int from = 0, start = 0, length = 0;
            while (MaskNextRun(row, from, strip->width, &start, &length)) {
                StretchDIBits(job.context->dc, x + start, y + deviceRow, length, 1, start, r, length, 1, bits,
                              info, DIB_RGB_COLORS, job.rop);
                from = start + length;
            }
            --r;
        }
    }
    SetStretchBltMode(job.context->dc, previous);
    GlobalUnlock(dib);
    GlobalFree(dib);
}

void BlitStrip(ImageJob& job, RasterImage* strip, int x, int y, const RasterImage* mask) {
    // One-bit is tested first, because such images take the brush route on printers as well as on
    // screens.
    if (job.oneBit)
        BlitMono(job, strip, x, y, strip->width, strip->height, mask);
    else if (job.printer)
        BlitPrinter(job, strip, x, y, strip->width, strip->height, mask);
    else
        BlitScreen(job, strip, x, y, mask);
}

// One strip: the image part under it, transformed into it, masked and blitted. False ends the
// drawing (a strip image that cannot be had).
bool DrawOneStrip(ImageJob& job, const DevRect& s) {
    DevRect part;
    if (job.straight) {
        // With b and d zero, each axis depends on its own scale and shift alone: a and c across, e
        // and f up.
        const ImgStraightAxis across{job.forward.a, job.forward.c, job.imageW},
            up{job.forward.e, job.forward.f, job.imageH};
        part = ImgStraightPart(across, up, s);
        // The tables count from the part's own corner, because only that part is fetched into
        // source. The rows are reversed, as strip row 0 is the lowest device row.
        across.Table(s.x0, s.x1, part.x0, false, &job.columns);
        up.Table(s.y0, s.y1, part.y0, true, &job.rows);
    } else {
        part = ImgStripPart(job.inverse, s, kStripWiden, job.imageW, job.imageH);
    }
    // Nothing of the image lies under this strip; true lets the walk go on.
    if (part.Empty()) return true;
    const int px0 = static_cast<int>(part.x0), py0 = static_cast<int>(part.y0);
    const int pw = static_cast<int>(part.x1 - part.x0), ph = static_cast<int>(part.y1 - part.y0);
    // Colour images for a printer are fetched as RGB, while other images keep the type of their
    // level.
    RasterImagePtr source(job.printer && !job.oneBit ? MappedImageCreateRgbTarget(job.level, pw, ph)
                                                     : MappedImageCreateTarget(job.level, pw, ph));
    if (!source) return false;
    // A part that cannot be read costs this strip alone, whereas the failed allocations before and
    // after it end the whole drawing.
    if (!MappedImageDrawInto(source.get(), 0, 0, pw, ph, job.level, px0, py0)) return true;
    const int w = static_cast<int>(s.x1 - s.x0), h = static_cast<int>(s.y1 - s.y0);
    RasterImage* strip = KeepSized(job.strip, source.get(), 0, w, h);
    if (!strip) return false;
    // Pixels the transform does not reach keep these set bits. In a one-bit strip that is white,
    // which leaves the target untouched.
    RasterImageFill(strip, 0xFF);
    // The same chain as for the masks in StripMask; a change to one must be made to the other, or
    // masks shift against the image.
    const TransfoMatrix m = Then(Then(Translation(px0, py0), job.forward),
                                 Then(Translation(-double(s.x0), -double(s.y1)), Scaling(1, -1)));
    const double mm[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    if (job.straight ? !ImgStraightCopy(strip, source.get(), job.columns, job.rows)
                     : !UdxRasterTransform(job.drawContext.get(), source.get(), strip, mm))
        return true;
    RasterImage* mask = nullptr;
    if (!StripMask(job, s, px0, py0, source.get(), &mask)) return true;
    // The target position is the strip's top-left device corner, while the raster itself starts at
    // its lowest row.
    BlitStrip(job, strip, static_cast<int>(s.x0), static_cast<int>(s.y0), mask);
    return true;
}

// Axis-aligned images on printers that take large bitmaps: the part under the destination in one
// 24-bit piece, stretched by the printer.
void DrawImageDirect(ImageJob& job) {
    // Fetches just the image pixels behind the destination, rounded outwards to whole pixels and
    // cut to the image, so that a small visible part of a large image stays small in memory.
    const PixelBox back = ImgMapBox(job.inverse, double(job.dest.x0), double(job.dest.y0),
                                    double(job.dest.x1), double(job.dest.y1));
    const PixelBox part = ImgIntersect(back, {0, 0, job.imageW, job.imageH});
    if (part.Empty()) return;
    const int pw = static_cast<int>(part.x1 - part.x0), ph = static_cast<int>(part.y1 - part.y0);
    RasterImagePtr piece(job.oneBit ? MappedImageCreateTarget(job.level, pw, ph)
                                    : MappedImageCreateRgbTarget(job.level, pw, ph));
    if (!piece || !MappedImageDrawInto(piece.get(), 0, 0, pw, ph, job.level, static_cast<int>(part.x0),
                                       static_cast<int>(part.y0)))
        return;
    // The device's y runs down: an image shown upright has a negative y scale.
    if (job.forward.a < 0)
        RasterOperation(job.drawContext.get(), piece.get(), 0, 0, pw, ph, nullptr, 0, 0, 0, 0, ROP_MIRROR_H);
    if (job.forward.e > 0)
        RasterOperation(job.drawContext.get(), piece.get(), 0, 0, pw, ph, nullptr, 0, 0, 0, 0, ROP_MIRROR_V);
    // The part was rounded to whole image pixels, so its true place is mapped afresh. At scale 4,
    // a destination from 2 to 10 reaches back to pixels 0 to 3, which belong at 0 to 12; squeezing
    // them into 2 to 10 would shift and shrink them.
    const PixelBox shown =
        ImgMapBox(job.forward, double(part.x0), double(part.y0), double(part.x1), double(part.y1));
    const int x = static_cast<int>(shown.x0), y = static_cast<int>(shown.y0);
    const int w = static_cast<int>(shown.x1 - shown.x0), h = static_cast<int>(shown.y1 - shown.y0);
    if (job.oneBit)
        BlitMono(job, piece.get(), x, y, w, h, nullptr);
    else
        BlitPrinter(job, piece.get(), x, y, w, h, nullptr);
    DrawProgress(job.target, &job.progress, 1, 1);
}

void DrawImageStrips(ImageJob& job) {
    // Strips overlap for colour images on printers; elsewhere they just meet.
    const int v = job.printer && !job.oneBit ? PrinterStripOverlap() : 0;
    const StripLayout layout = StripLayoutFor(job.printer, job.oneBit, v);
    int sw = layout.side, sh = layout.side;
    // Shrinks the sides when the image is much finer than the device, so that one strip does not
    // pull in a huge image part.
    StripSidesFor(&layout, &job.inverse, &sw, &sh);
    // RectSnap32 works on edges that include their last pixel, so the half-open box loses one on
    // its far sides here and regains it below.
    WorldRect snapped{static_cast<int32_t>(job.dest.x0), static_cast<int32_t>(job.dest.y1 - 1),
                      static_cast<int32_t>(job.dest.x1 - 1), static_cast<int32_t>(job.dest.y0)};
    RectSnap32(&snapped); // here top is the larger device y
    // The grid starts on a multiple of 32 device pixels, wherever the destination itself begins.
    const int64_t gx0 = snapped.left, gx1 = int64_t(snapped.right) + 1;
    const int64_t gy0 = snapped.bottom, gy1 = int64_t(snapped.top) + 1;
    // Neighbouring strips start closer together than they are wide when they overlap. The lower
    // limit of 1 keeps the divisions below from a zero step.
    const int64_t stepX = std::max(1, sw - layout.overlap), stepY = std::max(1, sh - layout.overlap);
    // Rounded up so that the last strip covers the rest: a width of 416 with a step of 192 gives
    // 607 / 192 = 3 columns.
    const int64_t columns = std::max<int64_t>(1, (gx1 - gx0 + stepX - 1) / stepX);
    const int64_t rows = std::max<int64_t>(1, (gy1 - gy0 + stepY - 1) / stepY);
    const int total = static_cast<int>(std::min<int64_t>(rows * columns, INT32_MAX));
    int step = 0;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = columns - 1; c >= 0; --c) {
            // The grid reaches past the destination on account of the snapping, so outer strips
            // are trimmed here and some may come out empty. These are skipped but still count as
            // progress steps.
            const DevRect s = Intersect(
                {gx0 + c * stepX, gy0 + r * stepY, gx0 + c * stepX + sw, gy0 + r * stepY + sh}, job.dest);
            if (!s.Empty() && !DrawOneStrip(job, s)) return;
            // A nonzero answer from the progress callback stops the drawing between two strips;
            // what has been drawn stays.
            if (DrawProgress(job.target, &job.progress, ++step, total)) return;
        }
    }
}

// The cut of the clip path to the image works in 1/kCutScale pixels, so that curves cut at the
// image's edge keep their shape to within rounding. The placed rectangle is widened by a few
// pixels: the rectangle itself is drawn exactly by the strips and the strip mask.
constexpr int64_t kCutScale = 16;
// Device pixels added on each side, turned into shares of the rectangle's edges further down.
constexpr double kCutMargin = 3;
// Times 16 this is 960 million, which still fits a signed 32-bit coordinate.
constexpr double kCutLimit = 6.0e7; // pixels from the destination, kept within 32 bits scaled

// Maps the clip path into device pixels from the destination's origin and cuts it to the placed
// image rectangle. False when the path must be dropped.
bool CutClipPath(ImageJob& job) {
    auto held = [](double v) {
        return static_cast<LONG>((std::isnan(v) ? 0.0 : std::clamp(v, -kCutLimit, kCutLimit)) * kCutScale);
    };
    std::vector<POINT> device(static_cast<size_t>(job.clipCount));
    // The world points become whole device pixels before scaling. In y a tie goes down, since a
    // strip counts its rows the other way: 2.5 becomes 2 here, and with the sign turned -2.5
    // rounds up to -2, the same row.
    for (int i = 0; i < job.clipCount; ++i) {
        double x, y;
        Apply(job.worldToDevice, job.clipPoints[i].x, job.clipPoints[i].y, &x, &y);
        // Whole pixels rounded as a strip's raster rows (y upwards) would round them.
        device[i] = {held(std::floor(x + 0.5) - double(job.dest.x0)),
                     held(std::ceil(y - 0.5) - double(job.dest.y0))};
    }
    // The parallelogram o + u A + v B, u and v in [0, 1], widened by the margin on every side.
    const double ox = job.quadX[0], oy = job.quadY[0];
    const double ax = job.quadX[3] - ox, ay = job.quadY[3] - oy; // image x
    const double bx = job.quadX[1] - ox, by = job.quadY[1] - oy; // image y
    // The absolute cross product is the area of the parallelogram. Divided by the length of one
    // edge it gives the distance between the two sides along that edge.
    const double cross = std::fabs(ax * by - ay * bx);
    // The margin as a share of an edge: for a placed image of 300 by 100, du = 3 * 100 / 30000 =
    // 0.01, which is 3 pixels of 300. A rectangle squeezed flat has no usable area and gets no
    // margin, which also avoids the division by zero.
    const double du = cross > 1e-9 ? kCutMargin * std::hypot(bx, by) / cross : 0;
    const double dv = cross > 1e-9 ? kCutMargin * std::hypot(ax, ay) / cross : 0;
    POINT quad[4];
    // The corners go round in the order of quadX and quadY, so the outline does not cross itself.
    const double us[4] = {-du, -du, 1 + du, 1 + du}, vs[4] = {-dv, 1 + dv, 1 + dv, -dv};
    for (int i = 0; i < 4; ++i)
        quad[i] = {held(std::round(ox + us[i] * ax + vs[i] * bx - double(job.dest.x0))),
                   held(std::round(oy + us[i] * ay + vs[i] * by - double(job.dest.y0)))};
    HGLOBAL types = nullptr, points = nullptr;
    int count = 0;
    ClipQuadIntersect(device.data(), job.clipTypes, job.clipCount, quad, &types, &points, &count);
    // Missing blocks mean a failure, and the caller then draws without the path. An empty cut
    // comes back as real blocks with a count of 0, which leaves cutPoints empty and makes the
    // caller draw nothing.
    if (!types || !points) {
        GlobalFree(types);
        GlobalFree(points);
        return false;
    }
    const auto* t = static_cast<const PathNodeType*>(GlobalLock(types));
    const auto* p = static_cast<const POINT*>(GlobalLock(points));
    // Back to whole pixels, rounded to the nearest (the path's own points exactly as they were).
    auto whole = [](int64_t v) {
        // Rounds to the nearest whole pixel with ties upwards, in sixteenths: 8 becomes 1 and -8
        // becomes 0.
        const int64_t shifted = v + kCutScale / 2;
        // Integer division cuts towards zero, so negative values need a form of their own to round
        // down: -9 shifts to -1 and gives -(16 / 16) = -1.
        return static_cast<LONG>(shifted >= 0 ? shifted / kCutScale
                                              : -((kCutScale - 1 - shifted) / kCutScale));
    };
    job.cutPoints.resize(static_cast<size_t>(count));
    // The y value is negated round the rounding so that ties go the other way, as in the first
    // step: 8 sixteenths give 1 in x but 0 in y.
    for (int i = 0; i < count; ++i)
        job.cutPoints[i] = {whole(p[i].x), -whole(-int64_t(p[i].y))};
    // The codes are copied out here because t points into a block that is unlocked and freed next.
    job.cutCodes = PathNodeCodes(count, t);
    GlobalUnlock(types);
    GlobalUnlock(points);
    GlobalFree(types);
    GlobalFree(points);
    return true;
}

// Paints the style fill under the placed rectangle (or under the clip path), in world
// coordinates under the context's own mapping.
void MonoFillUnder(const CgiImageTarget* target, const UdxFill* under, const WorldRect* rect,
                   const TransfoMatrix* placed, const PathNodeType* clipTypes, const POINT* clipPoints,
                   int clipCount) {
    // Has to run before PushPlainMapping, as its points are world coordinates. With a clip path
    // the fill takes the shape of the path instead of the placed rectangle.
    if (!under || under->kind == kFillNone) return;
    UdxGdiDesc desc{};
    desc.context = target->context;
    desc.palette = target->palette;
    desc.flatteningLevel = 1;
    desc.polyFillMode = ALTERNATE;
    POINT quad[kUdxSquareRectNodes];
    QuadOfRect(quad, placed, rect);
    // QuadOfRect gives four corners; the fifth node repeats the first to close the outline.
    quad[4] = quad[0];
    if (clipCount > 0)
        GdiRenderFill(&desc, clipCount, clipPoints, clipTypes, under, nullptr);
    else
        GdiRenderFill(&desc, kUdxSquareRectNodes, quad, kUdxSquareRectTypes, under, nullptr);
}

// A brush of the pen colour for one-bit images; null without a pen colour.
HBRUSH MonoPenBrush(const CgiImageTarget* target, bool printer, const CgiImageColours* colours) {
    // A null result makes CgiDrawImage leave out the one-bit image itself, though a fill under it
    // may already have been painted. The caller deletes the brush.
    if (!colours || !colours->pen || colours->pen->kind != kFillUniform) return nullptr;
    ColorRecord rgb;
    if (!ClrConvert(target->palette, &rgb, printer ? 1005 : 1006, &colours->pen->uniform.colour))
        return nullptr;
    // The converted record keeps red in value[2] and blue in value[0], the reverse of the order
    // RGB expects.
    return CreateSolidBrush(RGB(rgb.value[2], rgb.value[1], rgb.value[0]));
}

} // namespace

// --- the clip path cut to an image ------------------------------------------------------------

namespace {

struct CutPath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// Copies both arrays into the CutPath behind data, so the result does not depend on the buffers
// passed in. An empty cut leaves both vectors empty.
int KeepCut(const POINT* points, const PathNodeType* types, int32_t count, void* data) {
    auto* cut = static_cast<CutPath*>(data);
    cut->points.assign(points, points + count);
    cut->types.assign(types, types + count);
    return 1;
}

// The rectangle's nodes carry the cut-end bit through the combination; on a closing line it
// would read as the end of a piece of a longer subpath.
void ClipCombineClean(PathNodeType* types, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if ((types[i] & kNodeKindMask) == kNodeLine && (types[i] & kNodeClose))
            types[i] = static_cast<PathNodeType>(types[i] & ~kNodeCutEnd);
}

// Allocates at least one byte, so that an empty cut still has a real handle and a null handle can
// stand for failure. The caller frees the block.
HGLOBAL BlockOf(const void* data, size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(bytes, 1));
    if (!block) return nullptr;
    if (bytes) std::memcpy(GlobalLock(block), data, bytes);
    if (bytes) GlobalUnlock(block);
    return block;
}

} // namespace

// Cuts the path to the quadrilateral and hands over two global blocks, which the caller must free.
// A return of 0 may mean an empty cut or a failed allocation; the output handles tell which,
// because they stay null on failure.
int ClipQuadIntersect(const POINT* points, const PathNodeType* types, int count, const POINT quad[4],
                      HGLOBAL* typesOut, HGLOBAL* pointsOut, int* countOut) {
    *typesOut = *pointsOut = nullptr;
    *countOut = 0;
    const int n = points && types ? std::max(0, count) : 0;
    std::vector<POINT> all(points, points + n);
    std::vector<PathNodeType> allTypes(types, types + n);
    constexpr PathNodeType kRectTypes[5] = {12, 68, 68, 68, 72};
    // The rectangle follows the path in the same arrays, its fifth node coming back to the first
    // corner.
    for (int i = 0; i < 5; ++i) {
        all.push_back(quad[i % 4]);
        allTypes.push_back(kRectTypes[i]);
    }
    // Marks where the two operands begin and end: the path from 0 to n, the rectangle from n to n
    // + 5.
    int32_t groups[3] = {0, n, n + 5};
    CutPath cut;
    ClipInit();
    // The combination that hands its result on distinguishes an empty cut from a failure, and
    // has no limit on the result's length.
    const int combined =
        ClipCombineSubpathsTo(all.data(), allTypes.data(), n + 5, groups, kClipIntersection, KeepCut, &cut);
    ClipTerm();
    // If the combination fails, the rectangle itself stands in for the cut, so the image is drawn
    // without the path's shape instead of not at all.
    if (!combined) {
        cut.points.assign(all.end() - 5, all.end());
        cut.types.assign(allTypes.end() - 5, allTypes.end());
    }
    ClipCombineClean(cut.types.data(), cut.types.size());
    HGLOBAL t = BlockOf(cut.types.data(), cut.types.size());
    HGLOBAL p = t ? BlockOf(cut.points.data(), cut.points.size() * sizeof(POINT)) : nullptr;
    // Frees the first block if the second could not be had, so the caller gets both or none.
    if (!p) {
        GlobalFree(t);
        return 0;
    }
    *typesOut = t;
    *pointsOut = p;
    *countOut = static_cast<int>(cut.points.size());
    return *countOut;
}

// A negative count gives an empty list.
std::vector<uint32_t> PathNodeCodes(int count, const PathNodeType* types) {
    std::vector<uint32_t> codes(static_cast<size_t>(std::max(0, count)));
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = UdxRasterNode(types[i]);
    return codes;
}

// --- matrices and rectangles -----------------------------------------------------------------

void CgiDeviceMatrix(const CgiContext* context, TransfoMatrix* out) {
    *out = Then(Then(Translation(-double(context->worldOrg.x), -double(context->worldOrg.y)),
                     Scaling(double(context->deviceExt.cx) / context->worldExt.cx,
                             double(context->deviceExt.cy) / context->worldExt.cy)),
                Translation(context->deviceOrg.x, context->deviceOrg.y));
}

// Builds (x - window origin) * viewport extent / window extent + viewport origin. With origins 0
// and 10 and extents 2540 to 600, an x of 1270 gives 310. It reads the mapping as it is now, so
// the order of calls matters when the mapping is changed.
void DcDeviceMatrix(HDC dc, TransfoMatrix* out) {
    POINT wo{}, vo{};
    SIZE we{1, 1}, ve{1, 1};
    GetWindowOrgEx(dc, &wo);
    GetViewportOrgEx(dc, &vo);
    GetWindowExtEx(dc, &we);
    GetViewportExtEx(dc, &ve);
    // A zero extent would divide by zero below.
    if (we.cx == 0) we.cx = 1;
    if (we.cy == 0) we.cy = 1;
    *out = Then(Then(Translation(-double(wo.x), -double(wo.y)),
                     Scaling(double(ve.cx) / we.cx, double(ve.cy) / we.cy)),
                Translation(vo.x, vo.y));
}

// The corners come out as left-bottom, left-top, right-top, right-bottom, each rounded to the
// nearest integer. The rectangle is taken as given, so one with swapped edges runs round the other
// way.
void QuadOfRect(POINT quad[4], const TransfoMatrix* matrix, const WorldRect* rect) {
    const double xs[4] = {double(rect->left), double(rect->left), double(rect->right), double(rect->right)};
    const double ys[4] = {double(rect->bottom), double(rect->top), double(rect->top), double(rect->bottom)};
    for (int i = 0; i < 4; ++i) {
        double x, y;
        Apply(*matrix, xs[i], ys[i], &x, &y);
        quad[i] = {static_cast<LONG>(std::clamp(std::lround(x), -2147483647L, 2147483647L)),
                   static_cast<LONG>(std::clamp(std::lround(y), -2147483647L, 2147483647L))};
    }
}

void RectOfQuad(WorldRect* out, const POINT quad[4]) {
    PathBounds(quad, 4, out);
}

// For a turned rectangle this is the box round the turned corners, larger than the rectangle
// itself.
void RectOfRect(WorldRect* out, const TransfoMatrix* matrix, const WorldRect* rect) {
    POINT quad[4];
    QuadOfRect(quad, matrix, rect);
    RectOfQuad(out, quad);
}

// In these rectangles top is the larger y, so an ordered one has left <= right and bottom <= top.
void RectOrder(WorldRect* rect) {
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    if (rect->bottom > rect->top) std::swap(rect->bottom, rect->top);
}

// Works on ordered copies and leaves its inputs alone; without bounds the whole rectangle shows.
// Touching counts as showing: 0 to 100 against 100 to 200 gives 100 to 100 and returns 1. When it
// returns 0, out holds crossed edges.
int ImageShownRect(const WorldRect* rect, const WorldRect* bounds, WorldRect* out) {
    WorldRect r = *rect, b = bounds ? *bounds : *rect;
    RectOrder(&r);
    RectOrder(&b);
    *out = {std::max(r.left, b.left), std::min(r.top, b.top), std::min(r.right, b.right),
            std::max(r.bottom, b.bottom)};
    return out->left <= out->right && out->bottom <= out->top ? 1 : 0;
}

// Widens to whole blocks of 32 with the last pixel included: 5 to 70 becomes 0 to 95. The floor
// makes negative values go down too, so -5 becomes -32, where integer division would give 0.
void RectSnap32(WorldRect* rect) {
    auto down = [](int32_t v) { return static_cast<int32_t>(std::floor(v / 32.0) * 32); };
    rect->left = down(rect->left);
    rect->bottom = down(rect->bottom);
    rect->right = down(rect->right) + 31;
    rect->top = down(rect->top) + 31;
}

// --- strips and progress ---------------------------------------------------------------------

StripLayout StripLayoutFor(int printer, int oneBit, int overlap) {
    // Side and overlap together make up the strip limit: with a limit of 192 and an overlap of 8,
    // the side is 184. Holding the overlap to half the limit keeps a usable side whatever the
    // setting says.
    const int v = printer && !oneBit ? std::clamp(overlap, 0, kStripLimit / 2) : 0;
    return {kStripLimit - v, v};
}

void StripSidesFor(const StripLayout* layout, const TransfoMatrix* inverse, int* width, int* height) {
    int w = layout->side, h = layout->side;
    // The yardstick is the image area that a strip of full side covers at one image pixel per
    // device pixel.
    const double limit = double(layout->side) * layout->side;
    // Size of the box that a strip takes up in the image. The absolute values make turned and
    // mirrored placements count in full.
    auto area = [inverse](int sw, int sh) {
        const double ew = std::fabs(inverse->a) * sw + std::fabs(inverse->b) * sh;
        const double eh = std::fabs(inverse->d) * sw + std::fabs(inverse->e) * sh;
        return ew * eh;
    };
    // Halves both sides until the image part is small enough. For an image shown at a quarter of
    // its size and a side of 192, 768 squared is too much and so is 384 squared, while 192 squared
    // passes at a side of 48, if the minimum allows it. The minimum is tested before halving, so a
    // side can end below it.
    while (area(w + layout->overlap, h + layout->overlap) > limit && w >= kStripMinSide &&
           h >= kStripMinSide) {
        w /= 2;
        h /= 2;
    }
    *width = w + layout->overlap;
    *height = h + layout->overlap;
}

// Spreads a fixed number of callback calls evenly over the steps. Steps count from 1, and step 1
// starts the count afresh. The answers of the calls made in one step are ORed together.
int DrawProgress(const CgiImageTarget* target, DrawProgressState* state, int step, int total) {
    if (!target || !target->progress || total <= 0) return 0;
    if (step == 1) state->made = 0;
    // The calls due by now: at step 6 of 10, half of them. With few steps several calls fall into
    // one step, with many steps most make none. The 64-bit product leaves room for a large step
    // count.
    const int goal = static_cast<int>(int64_t(kProgressCalls) * (step - 1) / total);
    int answer = 0;
    while (state->made < goal) {
        answer |= target->progress(target->progressData);
        ++state->made;
    }
    return answer;
}

// Finds the next run of set bits at or after from, with the leftmost pixel in the highest bit: a
// byte of 0x3C gives start 2 and length 4. Returns 0 and leaves the outputs alone when no set bit
// is left before end. Callers go on from start + length.
int MaskNextRun(const uint8_t* row, int from, int end, int* start, int* length) {
    int x = std::max(0, from);
    auto bit = [row](int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; };
    while (x < end) {
        // Skips eight clear pixels at a time, but just where the whole byte lies before end, so
        // that padding bits after the row's end do not count.
        if ((x & 7) == 0 && x + 8 <= end && row[x >> 3] == 0) {
            x += 8;
            continue;
        }
        if (bit(x)) break;
        ++x;
    }
    if (x >= end) return 0;
    int e = x;
    while (e < end) {
        if ((e & 7) == 0 && e + 8 <= end && row[e >> 3] == 0xFF) {
            e += 8;
            continue;
        }
        if (!bit(e)) break;
        ++e;
    }
    *start = x;
    *length = e - x;
    return 1;
}

// Counts full rows from row downwards in index, which is down the page for a bottom-up mask. A row
// is full when its first run begins at from and reaches end. It stops at the first other row, at
// row 0 or after the given number.
int MaskFullRows(const uint8_t* bits, int stride, int row, int rows, int from, int end) {
    int n = 0;
    for (int r = row; r >= 0 && r > row - rows; --r) {
        const uint8_t* p = bits + static_cast<ptrdiff_t>(r) * stride;
        int start = 0, length = 0;
        if (!MaskNextRun(p, from, end, &start, &length) || start != from || length != end - from) break;
        ++n;
    }
    return n;
}

// --- printer settings ------------------------------------------------------------------------

int PrinterIniGetInt(int keyStringId, int defaultValue) {
    char path[MAX_PATH] = {};
    if (!ConfigGetPrinterIni(path, sizeof path)) return defaultValue;
    // The section's name goes first into a buffer of its own: the loaded strings share a ring.
    char section[256] = {};
    std::strncpy(section, LoadStr(kPrinterSectionId), sizeof section - 1);
    const char* key = LoadStr(static_cast<UINT>(keyStringId));
    // An empty section or key name falls back to the default as well.
    if (!section[0] || !key[0]) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

int PrinterDirectImages() {
    // Off unless the printer settings turn it on.
    return PrinterIniGetInt(kDirectImagesKeyId, 0);
}

int PrinterStripOverlap() {
    return PrinterIniGetInt(kStripOverlapKeyId, kDefaultStripOverlap);
}

// Anything but a raster printer takes the screen route of the drawer.
int IsRasterPrinter(const CgiContext* context) {
    return GdiTechnology(context) == DT_RASPRINTER ? 1 : 0;
}

// --- the drawer --------------------------------------------------------------------------------

int CgiDrawImage(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                 const TransfoMatrix* placement, const WorldRect* bounds, const CgiImageColours* colours,
                 MappedImage* mask, const PathNodeType* clipTypes, const POINT* clipPoints, int clipCount,
                 int /*transformed: changes nothing*/) {
    CgiContext* context = target ? target->context : nullptr;
    // Missing arguments give the same 0 as a finished drawing. The value 1 is kept for a screen
    // whose clip box is empty, and it is returned before anything has been changed.
    if (!context || !image || !rect) return 0;
    ImageJob job{};
    job.target = target;
    job.context = context;
    job.printer = IsRasterPrinter(context) != 0;
    HDC dc = context->dc;
    RECT clip{};
    if (!job.printer && GetClipBox(dc, &clip) == NULLREGION) return 1;

    // World to device pixels; the context works in plain pixels until the end.
    TransfoMatrix cgi, own;
    // Two mappings lie between world and pixel: the drawing context's own, then that of the device
    // context. Both must be read before PushPlainMapping replaces the second.
    CgiDeviceMatrix(context, &cgi);
    DcDeviceMatrix(dc, &own);
    job.worldToDevice = Then(cgi, own);
    // The placement works about the visible part's left-bottom corner; what shows of the image is
    // its rectangle cut to the visible part.
    WorldRect visible = bounds ? *bounds : *rect;
    RectOrder(&visible);
    WorldRect shown;
    const bool showing = ImageShownRect(rect, &visible, &shown) != 0;
    TransfoMatrix place;
    if (placement)
        place = *placement;
    else
        TransfoIdentity(&place);
    // Moves the visible part's left-bottom corner to the origin, applies the placement and moves
    // back. With that corner at (100, 50), a pure turn leaves (100, 50) where it is.
    const TransfoMatrix placed =
        Then(Then(Translation(-double(visible.left), -double(visible.bottom)), place),
             Translation(visible.left, visible.bottom));
    const TransfoMatrix full = Then(placed, job.worldToDevice);
    job.clipTypes = clipTypes;
    job.clipPoints = clipPoints;
    // Images inside a pattern fill learn from the raster operation whether to draw by
    // exclusive-or or inverted.
    const int signal = GetROP2(dc);
    // This operation serves the colour blits; one-bit strips use the brush operations in BlitMono.
    job.rop = signal == kRopImagesXor ? SRCINVERT : signal == kRopImagesInverted ? NOTSRCCOPY : SRCCOPY;
    // A path counts when both its arrays are there; the strip mask and the cut rely on this count
    // alone.
    job.clipCount = clipTypes && clipPoints ? std::max(0, clipCount) : 0;
    MappedImage* fullImage = NamedImageGetFull(image);
    // Done here, while the context still has its own mapping, since the fill is given in world
    // coordinates. The type is read from the full image because the level has not been chosen yet.
    if (fullImage && MappedImageGetType(fullImage) == RIMG_BITS1 && colours && showing)
        MonoFillUnder(target, colours->under, &shown, &placed, clipTypes, clipPoints, job.clipCount);
    SavedDcMapping saved;
    PushPlainMapping(dc, &saved);
    // A printer's page bounds the strips as a screen's clip box does: an image far larger than
    // the page would otherwise be walked strip by strip over its whole size.
    const int clipKind = GetClipBox(dc, &clip);
    job.axisAligned = TransfoIsAxisAligned(&placed) && TransfoIsAxisAligned(&job.worldToDevice);
    job.extraMask = mask;

    // Taken from the boxes of the visible part and of the whole rectangle. For a turned image
    // these are larger than what shows, and the strip mask removes the rest.
    DevRect dest = MapBox(full, visible.left, visible.bottom, visible.right, visible.top);
    const DevRect whole = MapBox(full, rect->left, rect->bottom, rect->right, rect->top);
    dest = Intersect(dest, whole);
    // An empty clip region leaves nothing to draw, while an ERROR answer leaves the destination
    // uncut.
    if (clipKind == NULLREGION)
        dest = {0, 0, 0, 0};
    else if (clipKind != ERROR)
        dest = Intersect(dest, {clip.left, clip.top, clip.right, clip.bottom});
    if (!showing) dest = {0, 0, 0, 0};
    // Selects the correction bank for the image; the returned previous one is put back at the end.
    const int savedBank = target->palette ? ClrSetCorrectionBank(target->palette, 1) : 0;
    if (!dest.Empty()) {
        // Asks for a level by the width of the whole placed image, not of its visible part, so the
        // choice does not change with the clipping.
        const int64_t wanted = std::min<int64_t>(whole.x1 - whole.x0 + 1, INT32_MAX);
        // Draft quality asks for a width of 1 on screens; printers ignore it.
        const bool draft = target->quality == kImageQualityDraft && !job.printer;
        job.level = NamedImageGetLevel(image, draft ? 1 : static_cast<int>(wanted), &job.levelMask);
        RasterRect pixels{};
        if (job.level && MappedImageGetBounds(job.level, &pixels)) {
            // The bounds include their last pixel, so the size is the difference plus one.
            job.imageW = pixels.right - pixels.left + 1;
            job.imageH = pixels.top - pixels.bottom + 1;
            job.oneBit = MappedImageGetType(job.level) == RIMG_BITS1;
            // A mask of another size than its image would be read past its end: refused.
            for (MappedImage* own : {job.levelMask, job.extraMask}) {
                RasterRect m{};
                if (own && (!MappedImageGetBounds(own, &m) || m.right - m.left + 1 != job.imageW ||
                            m.top - m.bottom + 1 != job.imageH))
                    job.imageW = job.imageH = 0;
            }
            // The sign is kept, so a rectangle with swapped edges mirrors the image. A rectangle
            // without width or height counts as one unit, which keeps the matrix invertible.
            const double rw = rect->right != rect->left ? double(rect->right) - rect->left : 1.0;
            const double rh = rect->top != rect->bottom ? double(rect->top) - rect->bottom : 1.0;
            // Goes from image pixels to the rectangle in world units, then through placement and
            // mappings. The guard against 0 is there for images refused just above, whose size was
            // set to zero.
            job.forward = Then(Then(Scaling(rw / std::max(1, job.imageW), rh / std::max(1, job.imageH)),
                                    Translation(rect->left, rect->bottom)),
                               full);
            // Still a copy of the forward matrix here. TransfoInvert turns it round in place as
            // the last condition of drawable, so it must not be used before that.
            job.inverse = job.forward;
            // An exact comparison: even a tiny turn or shear sends the image down the resampled
            // route.
            job.straight = job.forward.b == 0 && job.forward.d == 0;
            // The mask of a turned image keeps to what shows of it.
            for (int i = 0; i < 4; ++i) {
                const double x = i < 2 ? shown.left : shown.right,
                             y = (i == 1 || i == 2) ? shown.top : shown.bottom;
                Apply(full, x, y, &job.quadX[i], &job.quadY[i]);
            }
            job.dest = dest;
            // A clip path that cannot be cut to the image is dropped.
            if (job.clipCount > 0 && !CutClipPath(job)) job.clipCount = 0;
            job.drawContext.reset(DrawContextCreate());
            job.displayContext.reset(DrawContextCreate());
            ScreenInfo* ownScreen = nullptr;
            // A screen made here is remembered in ownScreen, so that a borrowed one is not freed.
            job.screen = target->palette && target->palette->screen ? target->palette->screen
                                                                    : (ownScreen = ScreenInfoCreate());
            // BlitMono depends on this white background for the 1 bits of its bitmaps.
            const COLORREF background = SetBkColor(dc, RGB(255, 255, 255));
            // A clip path that misses the image leaves nothing to draw.
            bool drawable = job.imageW > 0 && job.imageH > 0 && job.drawContext && job.displayContext &&
                            job.screen && !(job.clipCount > 0 && job.cutPoints.empty()) &&
                            TransfoInvert(&job.inverse);
            HGDIOBJ oldBrush = nullptr;
            if (drawable && job.oneBit) {
                SetStretchBltMode(dc, COLORONCOLOR);
                job.penBrush = MonoPenBrush(target, job.printer, colours);
                // A one-bit image without a usable pen colour is not drawn.
                drawable = job.penBrush != nullptr;
                if (drawable) oldBrush = SelectObject(dc, job.penBrush);
            } else if (drawable) {
                oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
            }
            // The single stretched piece has no mask, so it is out of the question with a turn, a
            // mask or a path. The device must take bitmaps over 64K, and the settings file is read
            // last, once all else agrees.
            const bool direct = job.printer && job.axisAligned && !job.levelMask && !job.extraMask &&
                                job.clipCount == 0 && (GetDeviceCaps(dc, RASTERCAPS) & RC_BITMAP64) &&
                                PrinterDirectImages();
            if (drawable && direct)
                DrawImageDirect(job);
            else if (drawable)
                DrawImageStrips(job);
            // The brush must be out of the context before it is deleted.
            if (oldBrush) SelectObject(dc, oldBrush);
            if (job.penBrush) DeleteObject(job.penBrush);
            SetBkColor(dc, background);
            if (ownScreen) ScreenInfoFree(ownScreen);
        }
    }
    PopPlainMapping(saved);
    if (target->palette) ClrSetCorrectionBank(target->palette, savedBank);
    return 0;
}

int CgiDrawImagePlain(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                      const TransfoMatrix* placement, const WorldRect* bounds,
                      const CgiImageColours* colours) {
    return CgiDrawImage(target, image, rect, placement, bounds, colours, nullptr, nullptr, nullptr, 0, 0);
}

int CgiDrawImageMasked(const CgiImageTarget* target, NamedImage* image, const WorldRect* rect,
                       const TransfoMatrix* placement, const WorldRect* bounds,
                       const CgiImageColours* colours, MappedImage* mask) {
    return CgiDrawImage(target, image, rect, placement, bounds, colours, mask, nullptr, nullptr, 0, 0);
}

// --- packed DIBs -------------------------------------------------------------------------------

void DibInitInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bits) {
    // Rounds up to a depth the DIB code uses: 2 becomes 4, 5 becomes 8, and anything from 9 on
    // becomes 24. Callers must therefore read the depth back from the header instead of keeping
    // the one they asked for.
    const int count = bits < 2 ? 1 : bits <= 4 ? 4 : bits < 9 ? 8 : 24;
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(count);
    header->biCompression = BI_RGB;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which take 32 bytes. The sum
    // runs in 64 bits and is held to the field's range.
    const int64_t size = (int64_t(width) * count + 31) / 32 * 4 * height;
    header->biSizeImage = static_cast<DWORD>(std::clamp<int64_t>(size, 0, UINT32_MAX));
    // DibHeaderColorCount reads this field back, so an 8-bit DIB made here has a table of 236
    // entries and not 256, and DibBits places the pixels accordingly.
    header->biClrUsed = header->biClrImportant = count == 8 ? 236 : 0;
}

int DibPaletteCount(int bitCount) {
    switch (bitCount) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 16;
    default:
        return 236;
    }
}

// The header's own size tells the old core header from the newer one. A colour count in the header
// wins over the depth, held to 256, so even a 24-bit DIB may have a table. Without one, 24 bits
// give 0.
int DibHeaderColorCount(const void* header) {
    const auto* info = static_cast<const BITMAPINFOHEADER*>(header);
    int bits = 0;
    if (info->biSize == sizeof(BITMAPCOREHEADER)) {
        bits = static_cast<const BITMAPCOREHEADER*>(header)->bcBitCount;
    } else {
        if (info->biClrUsed) return static_cast<int>(std::min<DWORD>(info->biClrUsed, 256));
        bits = info->biBitCount;
    }
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

// Core headers are followed by 3-byte entries, the others by 4-byte ones.
int DibTableSize(const void* header) {
    const bool core = static_cast<const BITMAPINFOHEADER*>(header)->biSize == sizeof(BITMAPCOREHEADER);
    return DibHeaderColorCount(header) * (core ? 3 : 4);
}

// Offset from the start of the packed DIB to its pixels, which follow directly after header and
// table.
int DibBits(const void* header) {
    return static_cast<int>(static_cast<const BITMAPINFOHEADER*>(header)->biSize) + DibTableSize(header);
}

int32_t DibWidth(const void* header) {
    const auto* info = static_cast<const BITMAPINFOHEADER*>(header);
    return info->biSize == sizeof(BITMAPCOREHEADER) ? static_cast<const BITMAPCOREHEADER*>(header)->bcWidth
                                                    : info->biWidth;
}

// The sign is passed on as it stands; a top-down DIB has a negative height.
int32_t DibHeight(const void* header) {
    const auto* info = static_cast<const BITMAPINFOHEADER*>(header);
    return info->biSize == sizeof(BITMAPCOREHEADER) ? static_cast<const BITMAPCOREHEADER*>(header)->bcHeight
                                                    : info->biHeight;
}

int DibBitCount(const void* header) {
    const auto* info = static_cast<const BITMAPINFOHEADER*>(header);
    return info->biSize == sizeof(BITMAPCOREHEADER) ? static_cast<const BITMAPCOREHEADER*>(header)->bcBitCount
                                                    : info->biBitCount;
}

// Returns a movable block that the caller frees, or null for an empty size, a size over the limit
// or a failed allocation. The pixels start at zero.
HGLOBAL DibCreateFor(int32_t width, int32_t height, int bits, const void* source, int copyTable) {
    if (width <= 0 || height <= 0) return nullptr;
    BITMAPINFOHEADER header{};
    DibInitInfoHeader(&header, width, height, bits);
    const int64_t stride = (int64_t(width) * header.biBitCount + 31) / 32 * 4;
    // Uses the depth from the header, which may differ from the one asked for.
    const int colours = header.biBitCount < 24 ? DibHeaderColorCount(&header) : 0;
    const int64_t total = int64_t(sizeof header) + int64_t(colours) * 4 + stride * height;
    if (total > int64_t(kRasterMaxBlock)) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(p, &header, sizeof header);
    auto* table = reinterpret_cast<RGBQUAD*>(p + sizeof header);
    // Entry 0 is black already, as the block starts zeroed.
    if (header.biBitCount == 1) {
        table[1] = {255, 255, 255, 0};
    } else if (copyTable && source && DibBitCount(source) < 24) {
        // Copies no more entries than both tables hold. The source needs 4-byte entries right
        // after its header, as the copy counts 4 bytes for each.
        const int n = std::min(colours, DibHeaderColorCount(source));
        std::memcpy(
            table, static_cast<const uint8_t*>(source) + static_cast<const BITMAPINFOHEADER*>(source)->biSize,
            static_cast<size_t>(n) * 4);
    } else {
        // Without colours to copy the table holds 16-bit palette indices 0, 1, 2 and so on, the
        // form GDI reads under DIB_PAL_COLORS. They take up half the room set aside. At 24 bits
        // there are no entries and the loop does nothing.
        auto* indices = reinterpret_cast<WORD*>(table);
        for (int i = 0; i < colours; ++i)
            indices[i] = static_cast<WORD>(i);
    }
    GlobalUnlock(block);
    return block;
}

HGLOBAL DibFromImage(const CgiContext* context, PaletteContext* palette, RasterImage* image) {
    if (!image) return nullptr;
    const bool printer = IsRasterPrinter(context) != 0;
    // One-bit images and images for other devices keep their depth and skip the printer
    // conversion.
    if (image->type == RIMG_BITS1 || !printer) {
        const int bits = image->type == RIMG_BITS1 ? 1 : image->bitsPerPixel;
        // The DIBs made here stop at 24 bits, so a 32-bit image is brought down to that.
        HGLOBAL dib = DibCreateFor(image->width, image->height, bits == 32 ? 24 : bits, nullptr, 0);
        if (!dib) return nullptr;
        void* p = GlobalLock(dib);
        const bool done = RasterImageToDib(nullptr, p, image);
        GlobalUnlock(dib);
        if (!done) {
            GlobalFree(dib);
            return nullptr;
        }
        return dib;
    }
    // Printer rows in printer RGB.
    HGLOBAL dib = DibCreateFor(image->width, image->height, 24, nullptr, 0);
    if (!dib) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(dib));
    uint8_t* bits = p + DibBits(p);
    const ptrdiff_t stride = (ptrdiff_t(image->width) * 24 + 31) / 32 * 4;
    bool done;
    // RGB and CMYK rows are converted straight from the image. Other types are first written into
    // the DIB as RGB and then converted in place, with the same rows as source and target.
    if (image->type == RIMG_RGB24 || image->type == RIMG_CMYK32)
        done = DibRowsToPrinter(palette, image->pixels, image->stride,
                                image->type == RIMG_CMYK32 ? kModelCmyk255 : kModelRgb, bits, stride,
                                image->width, image->height);
    else
        done = RasterImageToDib(nullptr, p, image) &&
               DibRowsToPrinter(palette, bits, stride, kModelRgb, bits, stride, image->width, image->height);
    GlobalUnlock(dib);
    if (!done) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

namespace {

constexpr uintptr_t kSegment = 65536;

// Tells whether the first and last byte lie in different 64K blocks of the address space: 10 bytes
// from address 65530 end at 65539 and cross.
bool CrossesSegment(const void* start, size_t bytes) {
    const auto a = reinterpret_cast<uintptr_t>(start);
    return bytes > 0 && a / kSegment != (a + bytes - 1) / kSegment;
}

} // namespace

// Converts batch by batch. Returns 1 at once when there are no rows or pixels, and 0 for another
// source model or a failed conversion; the batches before a failure stay written.
int DibRowsToPrinter(const PaletteContext* palette, const uint8_t* source, ptrdiff_t sourceStride,
                     int sourceModel, uint8_t* target, ptrdiff_t targetStride, int width, int rows) {
    if (sourceModel != kModelRgb && sourceModel != kModelCmyk255) return 0;
    if (width <= 0 || rows <= 0) return 1;
    // The row layouts the conversion works on: RGB rows padded to 4 bytes, CMYK rows packed.
    const size_t inRow =
        sourceModel == kModelCmyk255 ? size_t(width) * 4 : (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t outRow = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t inPixels = size_t(width) * (sourceModel == kModelCmyk255 ? 4 : 3);
    // A row wider than a segment makes a batch of its own.
    const int batch =
        static_cast<int>(std::clamp<size_t>(kSegment / std::max(inRow, outRow), 1, size_t(rows)));
    std::vector<uint8_t> in, out;
    for (int row = 0; row < rows; row += batch) {
        const int n = std::min(batch, rows - row);
        const uint8_t* s = source + row * sourceStride;
        uint8_t* t = target + row * targetStride;
        // A batch is converted without copying if the strides match the expected row layouts and
        // neither side crosses a 64K boundary. Otherwise it goes through the two buffers.
        const bool direct = sourceStride == ptrdiff_t(inRow) && targetStride == ptrdiff_t(outRow) &&
                            !CrossesSegment(s, inRow * n) && !CrossesSegment(t, outRow * n);
        if (direct) {
            if (!ClrConvertPixelRows(palette, s, sourceModel, t, kModelPrinterRgb, width, n)) return 0;
            continue;
        }
        in.resize(inRow * n);
        out.resize(outRow * n);
        // Copies the pixels without their padding, so the bytes after a row are neither read from
        // the source nor, further down, written to the target.
        for (int r = 0; r < n; ++r)
            std::memcpy(in.data() + r * inRow, s + r * sourceStride, inPixels);
        if (!ClrConvertPixelRows(palette, in.data(), sourceModel, out.data(), kModelPrinterRgb, width, n))
            return 0;
        for (int r = 0; r < n; ++r)
            std::memcpy(t + r * targetStride, out.data() + r * outRow, size_t(width) * 3);
    }
    return 1;
}

// --- shared with the DIB device's image drawer -------------------------------------------------

TransfoMatrix ImgTranslation(double x, double y) {
    TransfoMatrix m;
    TransfoIdentity(&m);
    m.c = x;
    m.f = y;
    return m;
}

TransfoMatrix ImgScaling(double x, double y) {
    TransfoMatrix m;
    TransfoIdentity(&m);
    m.a = x;
    m.e = y;
    return m;
}

// The shared form of Then: m comes in by value and is concatenated with n, and the chains in this
// code rely on m acting first.
TransfoMatrix ImgThen(TransfoMatrix m, const TransfoMatrix& n) {
    TransfoConcat(&m, &n);
    return m;
}

// Fixes the matrix layout used throughout: a, b and c make x, d, e and f make y, with c and f as
// the shifts.
void ImgApply(const TransfoMatrix& m, double x, double y, double* ox, double* oy) {
    *ox = m.a * x + m.b * y + m.c;
    *oy = m.d * x + m.e * y + m.f;
}

// Boxes that do not meet give crossed edges and no error, so callers test the result with Empty().
PixelBox ImgIntersect(const PixelBox& a, const PixelBox& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Maps all four corners, since under a turn any of them can be the outermost, and rounds outwards:
// 1 to 3 at scale 1.5 is 1.5 to 4.5 and becomes 1 to 5.
PixelBox ImgMapBox(const TransfoMatrix& m, double x0, double y0, double x1, double y1) {
    double xs[4], ys[4];
    ImgApply(m, x0, y0, &xs[0], &ys[0]);
    ImgApply(m, x0, y1, &xs[1], &ys[1]);
    ImgApply(m, x1, y1, &xs[2], &ys[2]);
    ImgApply(m, x1, y0, &xs[3], &ys[3]);
    double lx = xs[0], hx = xs[0], ly = ys[0], hy = ys[0];
    for (int i = 1; i < 4; ++i) {
        lx = std::min(lx, xs[i]), hx = std::max(hx, xs[i]);
        ly = std::min(ly, ys[i]), hy = std::max(hy, ys[i]);
    }
    // NaN and far values held to a range every later sum keeps in 64 bits.
    auto held = [](double v) { return static_cast<int64_t>(std::isnan(v) ? 0.0 : std::clamp(v, -1e9, 1e9)); };
    return {held(std::floor(lx)), held(std::floor(ly)), held(std::ceil(hx)), held(std::ceil(hy))};
}

PixelBox ImgStripPart(const TransfoMatrix& inverse, const PixelBox& strip, int widen, int64_t width,
                      int64_t height) {
    // The strip is mapped back into the image and widened before the cut to the image, so the
    // extra pixels end at the image's border.
    const PixelBox back =
        ImgMapBox(inverse, double(strip.x0), double(strip.y0), double(strip.x1), double(strip.y1));
    return ImgIntersect({back.x0 - widen, back.y0 - widen, back.x1 + widen, back.y1 + widen},
                        {0, 0, width, height});
}

// Fills the shape first and then draws its outline in 0 over it, which pulls the edge inwards; the
// other order would fill the border again. The context is left with grey 0, so whoever draws next
// must set its own.
void ImgQuadMask(DrawContext* context, RasterImage* mask, const RasterPoint quad[4]) {
    RasterImageFill(mask, 0);
    const RasterPoint closed[5] = {quad[0], quad[1], quad[2], quad[3], quad[0]};
    UdxRasterSetGrey(context, 255);
    UdxRasterFillPolygon(context, mask, closed, 5);
    UdxRasterSetGrey(context, 0);
    UdxRasterThickPolyline(context, mask, closed, 5, 3, 9);
}

// Image pixel under the centre of a device pixel: at scale 2 and shift 10, device pixel 13 gives
// (13.5 - 10) / 2 = 1.75, so 1. Pixels outside take the nearest edge pixel. The scale must not be
// zero and the size must be at least 1.
int64_t ImgStraightAxis::At(int64_t device) const {
    const double u = std::floor((double(device) + 0.5 - shift) / scale);
    // Held to a finite range first, because converting a double too large for the integer type is
    // undefined.
    return std::clamp<int64_t>(static_cast<int64_t>(std::clamp(u, -1e15, 1e15)), 0, size - 1);
}

void ImgStraightAxis::Table(int64_t from, int64_t to, int64_t first, bool reversed,
                            std::vector<int>* out) const {
    const size_t n = static_cast<size_t>(std::max<int64_t>(0, to - from));
    out->resize(n);
    // Reversed tables start at the last device position, to - 1. Subtracting first makes the
    // entries count from the edge of the fetched part.
    for (size_t i = 0; i < n; ++i)
        (*out)[i] = static_cast<int>(At(reversed ? to - 1 - int64_t(i) : from + int64_t(i)) - first);
}

// Positions run steadily along an axis, so the two end pixels bound the part, and min and max
// cover a mirrored scale. At holds its answers inside the image, so the part has at least one
// pixel. The strip must not be empty.
PixelBox ImgStraightPart(const ImgStraightAxis& across, const ImgStraightAxis& up, const PixelBox& strip) {
    const int64_t ax = across.At(strip.x0), bx = across.At(strip.x1 - 1), ay = up.At(strip.y0),
                  by = up.At(strip.y1 - 1);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
}

bool ImgStraightCopy(RasterImage* strip, const RasterImage* part, const std::vector<int>& columns,
                     const std::vector<int>& rows) {
    const int bits = part->bitsPerPixel;
    // Copies between equal depths alone, of whole bytes, 1 bit or 4 bits. For anything else false
    // makes DrawOneStrip leave out the strip.
    if (strip->bitsPerPixel != bits || (bits % 8 != 0 && bits != 1 && bits != 4)) return false;
    for (int y = 0; y < strip->height; ++y) {
        const uint8_t* from = RasterImagePixelAddress(part, 0, rows[static_cast<size_t>(y)]);
        uint8_t* to = RasterImagePixelAddress(strip, 0, y);
        if (bits % 8 == 0) {
            const size_t bytes = static_cast<size_t>(bits / 8);
            for (int x = 0; x < strip->width; ++x)
                std::memcpy(to + x * bytes, from + columns[static_cast<size_t>(x)] * bytes, bytes);
            continue;
        }
        const int perByte = 8 / bits, mask = (1 << bits) - 1;
        // The loop ORs its pixels in, so what an earlier strip left in the row has to go first.
        std::memset(to, 0, static_cast<size_t>((strip->width * bits + 7) / 8));
        for (int x = 0; x < strip->width; ++x) {
            const int c = columns[static_cast<size_t>(x)];
            // The leftmost pixel sits in the highest bits. At 4 bits, column 3 is in byte 1 with a
            // shift of 0; at 1 bit, column 10 is in byte 1 with a shift of 5.
            const int value = from[c / perByte] >> ((perByte - 1 - c % perByte) * bits) & mask;
            to[x / perByte] |= static_cast<uint8_t>(value << ((perByte - 1 - x % perByte) * bits));
        }
    }
    return true;
}
