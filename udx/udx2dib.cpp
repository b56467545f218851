// Device type 11: every drawing operation rendered into a raster image of the raster library
// instead of a device context. The image is a new one of a pixel format, a packed DIB of the
// caller's or a caller's RasterImage; the result is delivered into the descriptor at Destroy.
// Paths and polygons go through the raster drawing routines, images through the raster
// transforms in strips, text through glyphs drawn by GDI into a one-bit clip, clipping through a
// one-bit region on the image. Tile devices of this same type render pattern fills.
#include "udxdib.h"

#include "cliparea.h"
#include "clrcms.h"
#include "udxutils/imgstrip.h"
#include "rasterop.h"
#include "rconvert.h"
#include "udxpath.h"
#include "udxfilt.h"
#include "udxutils/udxraster.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kDibStrip = 300;     // pixels a strip side
constexpr int kDibStripMin = 32;   // strips are not halved below this
constexpr double kDibOffset = 0.1; // device pixels the inverse transform is moved by

// The drawn image's type, the type delivered at Destroy and the depth reported, by format.
struct FormatRow {
    int32_t format;
    int depth;
    int drawn;
    int final;
};
constexpr FormatRow kFormats[] = {
    {kDibFormatMono, 1, RIMG_GREY8, RIMG_BITS1},    {kDibFormatGrey, 8, RIMG_GREY8, RIMG_GREY8},
    {kDibFormatStd236, 8, RIMG_RGB24, RIMG_STD236}, {kDibFormatRgb, 24, RIMG_RGB24, RIMG_RGB24},
    {kDibFormatCmyk, 32, RIMG_CMYK32, RIMG_CMYK32}, {kDibFormatGrey16, 4, RIMG_GREY8, RIMG_STD16},
    {kDibFormatStd16, 4, RIMG_RGB24, RIMG_STD16},
};

const FormatRow* FormatOf(int32_t format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

bool IsGreyFormat(int32_t format) {
    return format == kDibFormatGrey || format == kDibFormatGrey16;
}

int DitherModeFor(int32_t dither) {
    switch (dither) {
    case 0:
        return DITHER_NEAREST;
    case 1:
    case 2:
        return DITHER_DIFFUSION;
    case 3:
    case 4:
    case 5:
        return dither;
    default:
        return DITHER_NEAREST;
    }
}

// A resolution in dots per inch in the raster library's unit (pixels per metre x 1000).
int32_t RasterResolution(int32_t dpi) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(dpi) * 39370, 0, INT32_MAX));
}

int32_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const long double v = static_cast<long double>(a) * b / c;
    return static_cast<int32_t>(std::clamp<long double>(std::llround(v), INT32_MIN, INT32_MAX));
}

// World points moved by `nudge` (half a pixel in world units): the context's mapping truncates
// to the pixel below, the points then land on the nearest pixel corner, as on the GDI device.
void ToRaster(const WorldPoint* points, int count, RasterPoint nudge, RasterPoint* out) {
    auto moved = [](int32_t v, int32_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    for (int i = 0; i < count; ++i)
        out[i] = {moved(points[i].x, nudge.x), moved(points[i].y, nudge.y)};
}

std::vector<RasterPoint> ToRaster(const WorldPoint* points, int count, RasterPoint nudge) {
    std::vector<RasterPoint> out(static_cast<size_t>(std::max(0, count)));
    ToRaster(points, count, nudge, out.data());
    return out;
}

} // namespace

class UdxDibDevice : public UdxDriver {
  public:
    UdxDibDevice(UdxFront* front, UdxDibDesc* desc) : desc_(desc) {
        owner = front;
        callbacks_ = desc->callbacks;
        if (!RasterLibAcquire()) return;
        acquired_ = true;
        if (!MakeImage()) {
            FreeWorkImage();
            return;
        }
        context_ = DrawContextCreate();
        if (!context_) {
            FreeWorkImage();
            return;
        }
        if (desc_->smoothEdges) {
            // Smooth edges also resample images bilinearly.
            context_->edgeMode = 1;
            context_->resampling = 2;
        } else {
            // Fills, clips and thick outlines cover the pixels whose centres they hold, as on the
            // GDI device and in print.
            context_->edgeMode = kRasterEdgeCentres;
        }
        DrawContextSetDither(context_, DitherModeFor(desc_->dither));
        MapWorld();
        if (desc_->newImage) {
            ColorRecord white;
            ClrMakeRgb(&white, 255, 255, 255);
            EraseToColor(0, &white);
        }
        desc_->width = image_->width;
        desc_->height = image_->height;
        savedPrecision_ = ClipSetPrecision(0);
        valid_ = 1;
    }

    ~UdxDibDevice() override {
        ReleaseFont();
        FreeTextContext();
        if (valid_) WriteBack();
        FreeWorkImage();
        if (context_) DrawContextFree(context_);
        if (valid_) ClipSetPrecision(savedPrecision_);
        if (acquired_) RasterLibRelease();
    }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }

    int IsRectVisible(const WorldRect* rect) override {
        WorldRect r = *rect, w = desc_->world;
        RectOrder(&r);
        RectOrder(&w);
        return r.left < w.right && r.right > w.left && r.bottom < w.top && r.top > w.bottom ? 1 : 0;
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord, UdxWord) override;

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override {
        ReleaseFont();
        return kUdxOk;
    }
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override {
        const uint16_t code = static_cast<uint16_t>(character);
        return DrawChars(1, &code, position);
    }
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;

    int EraseToColor(UdxWord, const ColorRecord* colour) override {
        ColorRecord own;
        Convert(colour, &own);
        const RasterRect all{0, image_->height - 1, image_->width - 1, 0};
        return UdxRasterFillDeviceRect(context_, image_, &all, &own) ? kUdxOk : kUdxFailed;
    }

    int SetClippingRegion(const ClipArea* area) override {
        ClearClipping();
        if (!area) return kUdxClipFailed;
        POINT box[kUdxSquareRectNodes];
        const POINT* points = nullptr;
        const PathNodeType* types = nullptr;
        int count = 0;
        if (area->kind == kClipAreaRect) {
            PathFromBox(area->rect.left, area->rect.top, area->rect.right, area->rect.bottom, box, nullptr);
            points = box, types = kUdxSquareRectTypes, count = kUdxSquareRectNodes;
        } else if (area->kind == kClipAreaPolygon) {
            points = area->polygon.points, types = area->polygon.types, count = area->polygon.count;
            if (count > 0 && (!points || !types)) return kUdxClipFailed;
        } else {
            return kUdxClipFailed;
        }
        ClipRegion* region = RegionOfPath(points, types, count);
        if (!region) return kUdxClipFailed;
        ClipRegionFree(RasterImageSetRegion(image_, region));
        return kUdxOk;
    }

    int ClearClipping() override {
        ClipRegionFree(RasterImageSetRegion(image_, nullptr));
        return kUdxOk;
    }

    int QueryCapability(int code, const void*) override {
        switch (code) {
        case kCapComplexFills:
        case kCapTextMatrix:
        case kCapTextComplexFill:
        case kCapReserved10:
        case kCapSolidPath:
        case kCapMaskedImage:
        case kCapImageColour:
            return 1;
        default:
            return 0;
        }
    }

    int IsValid() override { return valid_; }

    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        const WorldRect& w = desc_->world;
        for (int i = 0; i < count; ++i) {
            const WorldPoint p = in[i];
            out[i].x = MulDiv64(int64_t(p.x) - w.left, Width(), int64_t(w.right) - w.left);
            out[i].y = MulDiv64(int64_t(p.y) - w.bottom, Height(), int64_t(w.top) - w.bottom);
        }
    }

    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        const WorldRect& w = desc_->world;
        for (int i = 0; i < count; ++i) {
            const DevicePoint p = in[i];
            out[i].x = static_cast<LONG>(std::clamp<int64_t>(
                MulDiv64(p.x, int64_t(w.right) - w.left, Width()) + int64_t(w.left), INT32_MIN, INT32_MAX));
            out[i].y = static_cast<LONG>(
                std::clamp<int64_t>(MulDiv64(p.y, int64_t(w.top) - w.bottom, Height()) + int64_t(w.bottom),
                                    INT32_MIN, INT32_MAX));
        }
    }

    int GetCurveTextThreshold() override { return 2; }
    int GetFountainSteps() override { return desc_->fountainSteps; }

    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override {
        if (old) *old = callbacks_;
        if (set) callbacks_ = *set;
        return 1;
    }

    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        if (count <= 0) return kUdxOk;
        ColorRecord own;
        Convert(colour, &own);
        UdxRasterSetSolid(context_, &own);
        // The points of most polygons (a fountain's bands) on the stack.
        constexpr int kStackPoints = 512;
        if (count <= kStackPoints) {
            RasterPoint raster[kStackPoints];
            ToRaster(points, count, nudge_, raster);
            return UdxRasterFillPolygon(context_, image_, raster, count) ? kUdxOk : kUdxFailed;
        }
        std::vector<RasterPoint> raster = ToRaster(points, count, nudge_);
        return UdxRasterFillPolygon(context_, image_, raster.data(), count) ? kUdxOk : kUdxFailed;
    }

    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        if (count <= 0) return kUdxOk;
        SetHollowPen(colour);
        std::vector<RasterPoint> raster = ToRaster(points, count, lineNudge_);
        return UdxRasterDrawPolyline(context_, image_, raster.data(), count) ? kUdxOk : kUdxFailed;
    }

    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override {
        ColorRecord own;
        Convert(colour, &own);
        return DibFillPath(image_, points, types, count, &own) ? kUdxOk : kUdxFailed;
    }

    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override {
        if (count <= 0) return kUdxOk;
        SetHollowPen(colour);
        std::vector<RasterPoint> raster = ToRaster(points, count, lineNudge_);
        std::vector<uint32_t> nodes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            nodes[i] = UdxRasterNode(types[i]);
        return UdxRasterDrawPath(context_, image_, count, raster.data(), nodes.data()) ? kUdxOk : kUdxFailed;
    }

    int FillPathWithBitmap(void* bitmap, const void* parameters, int count, const WorldPoint* points,
                           const PathNodeType* types, const ColorRecord* foreground,
                           const ColorRecord* background, const WorldRect* bounds) override;

    UdxWord CreateTileDevice(UdxWord word) override;
    int DestroyTileDevice(UdxWord word) override;
    UdxWord DetachTileImage(UdxWord word) override;
    int DrawTile(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4, UdxWord w5, UdxWord w6, UdxWord w7) override;
    int FreeTileImage(UdxWord word) override {
        auto* image = reinterpret_cast<RasterImage*>(word);
        deferred_.erase(image);
        RasterImageFree(image);
        return kUdxOk;
    }

    int PlayPattern(int index) override { return Call(callbacks_.pattern, index); }
    int PlayContainer(int index) override { return Call(callbacks_.container, index); }
    int PlayLens(int index) override { return Call(callbacks_.lens, index); }
    int DriverPrivate3(UdxWord) override { return 0; }

    bool DibCompose(RasterImage* strip, RasterImage* mask, int x, int y);
    bool DibComposeMono(RasterImage* strip, RasterImage* mask, int x, int y, const ColorRecord* colour);
    int PushShapeClip(int count, const WorldPoint* points, const PathNodeType* types, UdxDevice** layer);
    // The walk of a tile's cells over the bounds, as the device draws them.
    TileIter* WalkOver(const FillTile& tile, const WorldRect* bounds, int oneTile);
    // A tile device of width x height pixels showing a world rectangle of a pattern (its
    // descriptor is freed with it by DetachTileImage); null when it cannot be had.
    UdxFront* MakeTileFront(int32_t width, int32_t height, const WorldRect& world);
    // The pattern of a deferred tile rendered for the part `part` of the cell's pixels `cell`, as
    // the tile shows it (mirrored as it asks); null when it cannot be had.
    RasterImage* RenderCellPart(const UdxFill& fill, const PixelBox& cell, const PixelBox& part);
    int DrawDeferredTile(const UdxFill& fill, const UdxTileDraw& draw);

    // The image drawn into, for the tile routines.
    RasterImage* Image() { return image_; }
    DrawContext* Context() { return context_; }
    const UdxDibDesc* Desc() const { return desc_; }

    // Fills a path glyph by glyph (trailing subpath starts dropped) in a colour already in the
    // image's model; false when the raster routine fails.
    bool DibFillPath(RasterImage* image, const WorldPoint* points, const PathNodeType* types, int count,
                     const ColorRecord* colour) {
        UdxRasterSetSolid(context_, colour);
        std::vector<RasterPoint> raster;
        std::vector<uint32_t> nodes;
        for (int at = 0; at < count;) {
            const int run = std::max(1, NodeGlyphRun(types + at, count - at));
            int n = run;
            while (n > 0 && NodeIsStart(types[at + n - 1]))
                --n;
            raster = ToRaster(points + at, n, nudge_);
            nodes.resize(static_cast<size_t>(n));
            // A start node with the close flag makes its subpath a closed figure: the raster
            // routine reads the flag on the last node only.
            int start = 0;
            for (int i = 0; i < n; ++i) {
                nodes[i] = UdxRasterNode(types[at + i]);
                if (NodeIsStart(types[at + i])) start = i;
                const bool last = i + 1 == n || NodeIsStart(types[at + i + 1]);
                if (last && i > start && (types[at + start] & kNodeClose))
                    nodes[i] |= UdxRasterNode(kNodeClose);
            }
            if (n > 0 && !UdxRasterDrawPath(context_, image, n, raster.data(), nodes.data())) return false;
            at += run;
        }
        return true;
    }

    // A one-bit region of the device's size, set inside the path. The path is painted into a
    // bitmap over its own pixels only, moved there by the context's offset: the same pixels at a
    // fraction of the cost when the shape is small beside the device.
    ClipRegion* RegionOfPath(const WorldPoint* points, const PathNodeType* types, int count) {
        const RasterRect area = PathArea(points, count);
        const int w = std::max(area.right - area.left + 1, 1), h = std::max(area.top - area.bottom + 1, 1);
        RasterImagePtr bits(RasterImageCreate(RIMG_BITS1, w, h, 0, 0));
        if (!bits) return nullptr;
        RasterImageFill(bits.get(), 0);
        ColorRecord white;
        ClrMakeRgb(&white, 255, 255, 255);
        RasterPoint offset;
        DrawContextGetOffset(&offset, context_);
        const RasterPoint moved{offset.x - area.left, offset.y - area.bottom};
        DrawContextSetOffset(nullptr, context_, &moved);
        const bool filled = DibFillPath(bits.get(), points, types, count, &white);
        DrawContextSetOffset(nullptr, context_, &offset);
        if (!filled) return nullptr;
        return ClipRegionFromBitsAt(bits.get(), area.left, area.bottom, image_->width, image_->height);
    }

    // The device pixels a path's fill can reach, within the image: its points' box widened by
    // the reach of smooth edges. Where a point maps far outside the drawing range the whole
    // image is taken, so that the raster routines refuse the path as before. An empty rectangle
    // (right below left) when the path lies wholly outside.
    RasterRect PathArea(const WorldPoint* points, int count) const {
        constexpr int kEdgeReach = 4;                     // pixels a smooth edge paints beside its points
        constexpr int64_t kMovedLimit = int64_t{1} << 29; // well inside the raster drawing range
        const RasterRect whole{0, image_->height - 1, image_->width - 1, 0};
        RasterRect box{0, -1, -1, 0};
        for (int i = 0; i < count; ++i) {
            RasterPoint world;
            ToRaster(points + i, 1, nudge_, &world);
            RasterPoint p;
            DrawContextMapPoint(&p, context_, &world);
            if (std::abs(int64_t{p.x}) > kMovedLimit || std::abs(int64_t{p.y}) > kMovedLimit) return whole;
            if (i == 0) box = {p.x, p.y, p.x, p.y};
            box = {std::min(box.left, p.x), std::max(box.top, p.y), std::max(box.right, p.x),
                   std::min(box.bottom, p.y)};
        }
        if (count <= 0) return {0, -1, -1, 0};
        box = {box.left - kEdgeReach, box.top + kEdgeReach, box.right + kEdgeReach, box.bottom - kEdgeReach};
        RasterRect area;
        if (!RasterRectIntersect(&area, &box, &whole)) return {0, -1, -1, 0};
        return area;
    }

    // A colour in the drawn image's model.
    void Convert(const ColorRecord* in, ColorRecord* out) const {
        const int target = image_->type == RIMG_CMYK32 ? kModelCmyk100 : kModelRgb;
        if (!ClrConvert(nullptr, out, target, in)) *out = *in;
    }

  private:
    int Width() const { return image_ ? image_->width : 0; }

    // Lines in the colour (in the image's model), with a hollow brush.
    void SetHollowPen(const ColorRecord* colour) {
        ColorRecord own;
        Convert(colour, &own);
        DrawContextSetForeColor(nullptr, context_, &own);
        UdxRasterSetSolid(context_, nullptr);
    }

    void ReleaseFont() {
        if (font_) FMReleaseFont(font_);
        font_ = 0;
    }
    bool MakeTextContext();
    void FreeTextContext();
    void PaintTextWhite();
    int Height() const { return image_ ? image_->height : 0; }

    int Call(UdxProcedureCallback callback, int index) {
        return callback ? callback(owner, index, callbacks_.userData) : 0;
    }

    // Builds the image drawn into, as the descriptor asks.
    bool MakeImage() {
        const int32_t xr = RasterResolution(desc_->xResolution), yr = RasterResolution(desc_->yResolution);
        if (desc_->newImage) {
            const FormatRow* row = FormatOf(desc_->format);
            if (!row || desc_->width <= 0 || desc_->height <= 0) return false;
            if (desc_->dibMode) desc_->dib = nullptr;
            depth_ = row->depth;
            image_ = RasterImageCreate(row->drawn, desc_->width, desc_->height, xr, yr);
            ownsImage_ = true;
            return image_ != nullptr;
        }
        if (desc_->dibMode) return WrapDib();
        RasterImage* theirs = desc_->image;
        if (!theirs || theirs->type <= 0 || theirs->type > 8 || theirs->type == 7) return false;
        depth_ = theirs->bitsPerPixel;
        if (theirs->type == RIMG_CMYK32 || theirs->type == RIMG_GREY8) {
            image_ = theirs;
            return true;
        }
        const int type = theirs->type == RIMG_BITS1 ? RIMG_GREY8 : RIMG_RGB24;
        image_ =
            RasterImageCreate(type, theirs->width, theirs->height, theirs->xResolution, theirs->yResolution);
        ownsImage_ = true;
        return image_ && RasterConvert(nullptr, image_, 0, 0, theirs, 0, 0, theirs->width, theirs->height);
    }

    bool WrapDib() {
        if (!desc_->dib) return false;
        dibBits_ = GlobalLock(desc_->dib);
        if (!dibBits_) return false;
        const int bits = DibBitCount(dibBits_);
        depth_ = bits;
        RasterImage* wrapper = RasterImageWrapDibShared(dibBits_);
        if (!wrapper) return false;
        if (bits == 24 || bits == 32) {
            if ((bits == 24 && wrapper->type != RIMG_RGB24) || (bits == 32 && wrapper->type != RIMG_CMYK32)) {
                RasterImageFree(wrapper);
                return false;
            }
            image_ = wrapper;
            ownsImage_ = true;
            inPlace_ = true;
            return true;
        }
        if (bits != 1 && bits != 4 && bits != 8) {
            RasterImageFree(wrapper);
            return false;
        }
        image_ = RasterImageCreate(bits == 1 ? RIMG_GREY8 : RIMG_RGB24, wrapper->width, wrapper->height,
                                   wrapper->xResolution, wrapper->yResolution);
        ownsImage_ = true;
        const bool filled =
            image_ && RasterConvert(nullptr, image_, 0, 0, wrapper, 0, 0, wrapper->width, wrapper->height);
        RasterImageFree(wrapper);
        return filled;
    }

    void FreeWorkImage() {
        if (image_ && ownsImage_) RasterImageFree(image_);
        image_ = nullptr;
        if (dibBits_) GlobalUnlock(desc_->dib);
        dibBits_ = nullptr;
        if (!valid_ && desc_->newImage && !desc_->dibMode) desc_->image = nullptr;
    }

    void MapWorld() {
        const WorldRect& w = desc_->world;
        auto extent = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        DrawContextSetScale(context_, extent(int64_t(w.right) - w.left + 1),
                            extent(int64_t(w.top) - w.bottom + 1), image_->width, image_->height);
        const RasterPoint origin{w.left, w.bottom}, offset{0, 0};
        DrawContextSetOrigin(nullptr, context_, &origin);
        DrawContextSetOffset(nullptr, context_, &offset);
        // Half a pixel: a point half way between pixel corners goes to the right one and the
        // lower one, as the GDI device's rounding in device pixels (y downwards) takes it.
        const int64_t twiceW = 2 * int64_t{image_->width}, twiceH = 2 * int64_t{image_->height};
        const int64_t extentW = int64_t(w.right) - w.left + 1, extentH = int64_t(w.top) - w.bottom + 1;
        nudge_ = {static_cast<int32_t>(extentW / twiceW),
                  static_cast<int32_t>((extentH + twiceH - 1) / twiceH - 1)};
        // A line lights the pixels whose corner its points round to: the pixel above and right of
        // the corner here (rows run upwards), below and right of it on the GDI device. Lines
        // take the row below.
        lineNudge_ = {nudge_.x, static_cast<int32_t>(nudge_.y - (2 * extentH + image_->height) / twiceH)};
    }

    // Delivers the drawn image into the descriptor.
    void WriteBack() {
        ClipRegionFree(RasterImageSetRegion(image_, nullptr));
        if (desc_->dibMode) {
            if (inPlace_) return;
            if (desc_->newImage) {
                if (depth_ == 0) return;
                desc_->dib = DibCreate(image_->width, image_->height, depth_);
                if (!desc_->dib) return;
                dibBits_ = GlobalLock(desc_->dib);
                SetTable(static_cast<BITMAPINFOHEADER*>(dibBits_));
            }
            auto* header = static_cast<BITMAPINFOHEADER*>(dibBits_);
            if (header) {
                header->biXPelsPerMeter = image_->xResolution / 1000;
                header->biYPelsPerMeter = image_->yResolution / 1000;
                RasterImageToDib(context_, dibBits_, image_);
            }
            return;
        }
        if (!desc_->newImage) {
            // A caller's image not drawn into directly receives the drawing whatever its depth
            // (an RGB image is drawn through a copy of the same depth).
            if (image_ != desc_->image)
                RasterConvert(context_, desc_->image, 0, 0, image_, 0, 0, image_->width, image_->height);
            return;
        }
        if (depth_ == image_->bitsPerPixel && image_->type == FinalType()) {
            desc_->image = image_;
            image_ = nullptr;
            return;
        }
        {
            RasterImage* final = RasterImageCreate(FinalType(), image_->width, image_->height,
                                                   image_->xResolution, image_->yResolution);
            if (final && !RasterConvert(context_, final, 0, 0, image_, 0, 0, image_->width, image_->height)) {
                RasterImageFree(final);
                final = nullptr;
            }
            desc_->image = final;
        }
    }

    int FinalType() const {
        const FormatRow* row = FormatOf(desc_->format);
        return row ? row->final : image_->type;
    }

    // The colour table of a new DIB: black and white, grey levels for the grey formats, else the
    // standard 16 or 236 colours.
    void SetTable(BITMAPINFOHEADER* header) {
        int count = 0, bytes = 0;
        RGBQUAD* table = DibGetColorTable(header, &count, &bytes);
        if (!table || count <= 0) return;
        const bool grey = IsGreyFormat(desc_->format);
        RasterPalette* standard = nullptr;
        if (!grey && depth_ == 4) {
            standard = RasterPaletteCreate(kPaletteStd16, 16);
            if (standard) StdPaletteBuild16(standard);
        } else if (!grey && depth_ == 8) {
            standard = RasterPaletteCreate(kPaletteStd236, 236);
            if (standard) StdPaletteBuild236(standard);
        }
        for (int i = 0; i < count; ++i) {
            uint8_t r = 0, g = 0, b = 0;
            if (depth_ == 1) {
                r = g = b = i ? 255 : 0;
            } else if (grey) {
                r = g = b = static_cast<uint8_t>(i * 255 / std::max(1, count - 1));
            } else if (standard && i < RasterPaletteGetCount(standard)) {
                RasterPaletteGetEntry(standard, &r, &g, &b, i);
            }
            table[i] = {b, g, r, 0};
        }
        RasterPaletteFree(standard);
    }

    UdxDibDesc* desc_;
    UdxCallbackSet callbacks_{};
    RasterImage* image_ = nullptr;
    int depth_ = 0;
    DrawContext* context_ = nullptr;
    RasterPoint nudge_{};     // about half a pixel in world units: points go to the nearest pixel corner
    RasterPoint lineNudge_{}; // the same a pixel lower, for lines
    int savedPrecision_ = 1;
    int valid_ = 0;
    bool acquired_ = false;
    bool ownsImage_ = false;
    bool inPlace_ = false;
    void* dibBits_ = nullptr;
    // Text: glyphs drawn by GDI on a memory context of the image's size.
    CgiContext* text_ = nullptr;
    HBITMAP textBitmap_ = nullptr;
    HGDIOBJ textOld_ = nullptr;
    UdxStyle textStyle_{};
    TransfoMatrix textMatrix_{};
    WorldRect textBox_{};
    UdxTextAttributes attributes_{};
    FontHandle font_ = 0;
    // Tiles of more pixels than the drawn image are not rendered whole: their tile devices (and
    // then the placeholder images they deliver) keep the fill, and DrawTile renders what each
    // cell shows of the pattern.
    std::map<UdxFront*, UdxFill> deferredFronts_;
    std::map<RasterImage*, UdxFill> deferred_;
};

// --- images --------------------------------------------------------------------------------------

namespace {

// The world-to-pixel matrix of the device's drawing context.
TransfoMatrix DibWorldMatrix(const DrawContext* context) {
    const TransfoMatrix toOrigin = ImgTranslation(-double(context->origin.x), -double(context->origin.y));
    const TransfoMatrix scale = ImgScaling(double(context->deviceExtentX) / context->worldExtentX,
                                           double(context->deviceExtentY) / context->worldExtentY);
    return ImgThen(ImgThen(toOrigin, scale), ImgTranslation(context->offset.x, context->offset.y));
}

// DibTakeMapping: the context's scale, origin and offset taken out for the life of the record
// and put back after it.
class TakenMapping {
  public:
    explicit TakenMapping(DrawContext* context) : context_(context) {
        DrawContextGetScale(context, &wx_, &wy_, &dx_, &dy_);
        DrawContextGetOrigin(&origin_, context);
        DrawContextGetOffset(&offset_, context);
        const RasterPoint zero{0, 0};
        DrawContextSetScale(context, 1, 1, 1, 1);
        DrawContextSetOrigin(nullptr, context, &zero);
        DrawContextSetOffset(nullptr, context, &zero);
    }
    ~TakenMapping() {
        DrawContextSetScale(context_, wx_, wy_, dx_, dy_);
        DrawContextSetOrigin(nullptr, context_, &origin_);
        DrawContextSetOffset(nullptr, context_, &offset_);
    }
    TakenMapping(const TakenMapping&) = delete;
    TakenMapping& operator=(const TakenMapping&) = delete;

  private:
    DrawContext* context_;
    int wx_ = 1, wy_ = 1, dx_ = 1, dy_ = 1;
    RasterPoint origin_{}, offset_{};
};

} // namespace

int UdxDibDevice::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rectIn,
                            const TransfoMatrix* placement, const WorldRect* boundsIn, UdxWord, UdxWord) {
    if (!image || !rectIn) return kUdxOk;
    WorldRect rect = *rectIn;
    TransfoMatrix place;
    if (placement)
        place = *placement;
    else
        TransfoIdentity(&place);
    const bool flipped = rect.top < rect.bottom;
    if (flipped) std::swap(rect.top, rect.bottom);
    const bool oneBit = kind >= 0 && kind <= 2;
    ColorRecord pen{};
    if (oneBit) {
        const UdxOutline* outline = style ? style->outline : nullptr;
        if (!outline || (outline->flags & kOutlineNone)) return kUdxOk;
        Convert(&outline->colour, &pen);
    }
    WorldRect bounds = boundsIn ? *boundsIn : rect;
    RectOrder(&bounds);
    if (flipped) {
        // Upright, with a vertical flip about the rectangle's middle (in the placement's frame,
        // which starts at the bounds' left-bottom corner).
        const double middle = (double(rect.top) + rect.bottom) / 2 - bounds.bottom;
        place = ImgThen(
            ImgThen(ImgThen(ImgTranslation(0, -middle), ImgScaling(1, -1)), ImgTranslation(0, middle)),
            place);
    }
    const TransfoMatrix placed =
        ImgThen(ImgThen(ImgTranslation(-double(bounds.left), -double(bounds.bottom)), place),
                ImgTranslation(bounds.left, bounds.bottom));
    const TransfoMatrix full = ImgThen(placed, DibWorldMatrix(context_));
    // The drawing context works in plain pixels for the call; its mapping is put back at the end.
    const TakenMapping taken(context_);
    const PixelBox visible =
        ImgIntersect(ImgIntersect(ImgMapBox(full, bounds.left, bounds.bottom, bounds.right, bounds.top),
                                  ImgMapBox(full, rect.left, rect.bottom, rect.right, rect.top)),
                     {0, 0, image_->width, image_->height});
    if (visible.Empty()) return kUdxOk;
    MappedImage* levelMask = nullptr;
    MappedImage* level = NamedImageGetLevel(
        static_cast<NamedImage*>(image),
        static_cast<int>(std::min<int64_t>(visible.x1 - visible.x0, INT32_MAX)), &levelMask);
    RasterRect pixels{};
    if (!level || !MappedImageGetBounds(level, &pixels)) return kUdxFailed;
    const int64_t w = int64_t(pixels.right) - pixels.left + 1, h = int64_t(pixels.top) - pixels.bottom + 1;
    if (w <= 0 || h <= 0) return kUdxFailed;
    if (levelMask) {
        RasterRect m{};
        if (!MappedImageGetBounds(levelMask, &m) || m.right - m.left + 1 != w || m.top - m.bottom + 1 != h)
            return kUdxBadImage;
    }
    const double rw = rect.right != rect.left ? double(rect.right) - rect.left : 1.0;
    const double rh = rect.top != rect.bottom ? double(rect.top) - rect.bottom : 1.0;
    // The offset is a tenth of a device pixel whatever the scale (in image pixels it would move a
    // magnified image by a tenth of its own pixels).
    const TransfoMatrix forward = ImgThen(
        ImgThen(ImgThen(ImgScaling(rw / double(w), rh / double(h)), ImgTranslation(rect.left, rect.bottom)),
                full),
        ImgTranslation(kDibOffset, kDibOffset));
    TransfoMatrix inverse = forward;
    if (!TransfoInvert(&inverse)) return kUdxOk;
    const bool axisAligned = TransfoIsAxisAligned(&placed) != 0;
    // The mask of a turned image keeps to what shows of it: its rectangle cut to the bounds.
    WorldRect shown;
    if (!ImageShownRect(&rect, &bounds, &shown)) return kUdxOk;
    const TransfoMatrix shownToPixels = ImgThen(full, ImgTranslation(kDibOffset, kDibOffset));
    double qx[4], qy[4];
    for (int i = 0; i < 4; ++i)
        ImgApply(shownToPixels, i < 2 ? shown.left : shown.right,
                 (i == 1 || i == 2) ? shown.top : shown.bottom, &qx[i], &qy[i]);

    // Strip sides: halved while the strip's image-space extent exceeds the strip (rounding noise
    // of a placement at its own size does not count).
    int sw = kDibStrip, sh = kDibStrip;
    auto extent = [&inverse](int a, int b) {
        return (std::fabs(inverse.a) * a + std::fabs(inverse.b) * b) *
               (std::fabs(inverse.d) * a + std::fabs(inverse.e) * b);
    };
    while (extent(sw, sh) > double(kDibStrip) * kDibStrip * (1 + 1e-6) && sw >= kDibStripMin &&
           sh >= kDibStripMin)
        sw /= 2, sh /= 2;
    // Without turn or shear, strips are filled run by run from the image pixels their device pixels
    // show, rather than through a transform of each strip, whose rounding differs at the seams.
    const bool straight = forward.b == 0 && forward.d == 0;
    const ImgStraightAxis across{forward.a, forward.c, w}, up{forward.e, forward.f, h};
    std::vector<int> columns, rows;

    RasterImagePtr strip, stripMask;
    for (int64_t y = visible.y0; y < visible.y1; y += sh) {
        for (int64_t x = visible.x0; x < visible.x1; x += sw) {
            const PixelBox s = ImgIntersect({x, y, x + sw, y + sh}, visible);
            PixelBox part;
            if (straight) {
                part = ImgStraightPart(across, up, s);
                across.Table(s.x0, s.x1, part.x0, false, &columns);
                up.Table(s.y0, s.y1, part.y0, false, &rows);
            } else {
                part = ImgStripPart(inverse, s, 3, w, h);
            }
            if (part.Empty()) continue;
            const int pw = static_cast<int>(part.x1 - part.x0), ph = static_cast<int>(part.y1 - part.y0);
            const int tw = static_cast<int>(s.x1 - s.x0), th = static_cast<int>(s.y1 - s.y0);
            RasterImagePtr source(MappedImageCreateTarget(level, pw, ph));
            if (!source) return kUdxNoMemory;
            if (!MappedImageDrawInto(source.get(), 0, 0, pw, ph, level, static_cast<int>(part.x0),
                                     static_cast<int>(part.y0)))
                return kUdxFailed;
            if (!strip || strip->width != tw || strip->height != th)
                strip.reset(RasterImageCreateLike(source.get(), tw, th));
            if (!strip) return kUdxNoMemory;
            RasterImageFill(strip.get(), 0xFF);
            const TransfoMatrix m =
                ImgThen(ImgThen(ImgTranslation(double(part.x0), double(part.y0)), forward),
                        ImgTranslation(-double(s.x0), -double(s.y0)));
            const double mm[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
            const bool drawn = straight ? ImgStraightCopy(strip.get(), source.get(), columns, rows)
                                        : UdxRasterTransform(context_, source.get(), strip.get(), mm) != 0;
            if (!drawn) return kUdxFailed;
            RasterImage* mask = nullptr;
            if (!axisAligned || levelMask) {
                if (!stripMask || stripMask->width != tw || stripMask->height != th)
                    stripMask.reset(RasterImageCreate(RIMG_BITS1, tw, th, 0, 0));
                if (!stripMask) return kUdxNoMemory;
                if (axisAligned) {
                    RasterImageFill(stripMask.get(), 0xFF);
                } else {
                    RasterPoint quad[4];
                    for (int i = 0; i < 4; ++i)
                        quad[i] = {static_cast<int32_t>(std::lround(qx[i] - s.x0)),
                                   static_cast<int32_t>(std::lround(qy[i] - s.y0))};
                    ImgQuadMask(context_, stripMask.get(), quad);
                }
                if (levelMask) {
                    RasterImagePtr ownPart(RasterImageCreate(RIMG_BITS1, pw, ph, 0, 0));
                    RasterImagePtr placedMask(RasterImageCreate(RIMG_BITS1, tw, th, 0, 0));
                    if (!ownPart || !placedMask) return kUdxNoMemory;
                    RasterImageFill(placedMask.get(), 0);
                    MappedImageDrawInto(ownPart.get(), 0, 0, pw, ph, levelMask, static_cast<int>(part.x0),
                                        static_cast<int>(part.y0));
                    if (straight)
                        ImgStraightCopy(placedMask.get(), ownPart.get(), columns, rows);
                    else
                        UdxRasterTransform(context_, ownPart.get(), placedMask.get(), mm);
                    RasterOperation(context_, stripMask.get(), 0, 0, tw, th, placedMask.get(), 0, 0, tw, th,
                                    ROP_AND);
                }
                mask = stripMask.get();
            }
            const int sx = static_cast<int>(s.x0), sy = static_cast<int>(s.y0);
            const bool composed = oneBit ? DibComposeMono(strip.get(), mask, sx, sy, &pen)
                                         : DibCompose(strip.get(), mask, sx, sy);
            if (!composed) return kUdxFailed;
        }
    }
    return kUdxOk;
}

bool UdxDibDevice::DibCompose(RasterImage* strip, RasterImage* mask, int x, int y) {
    RasterImagePtr converted;
    RasterImage* source = strip;
    if (strip->type != image_->type || strip->bitsPerPixel != image_->bitsPerPixel) {
        converted.reset(RasterImageCreateLike(image_, strip->width, strip->height));
        if (!converted ||
            !RasterConvert(context_, converted.get(), 0, 0, strip, 0, 0, strip->width, strip->height))
            return false;
        source = converted.get();
    }
    if (!mask)
        return RasterOperation(context_, image_, x, y, strip->width, strip->height, source, 0, 0,
                               strip->width, strip->height, ROP_COPY) != 0;
    ClipRegion* region = ClipRegionFromBits(mask);
    if (!region) return false;
    ClipRegionFree(RasterImageSetRegion(source, region));
    return RasterOperation(context_, image_, x, y, strip->width, strip->height, source, 0, 0, strip->width,
                           strip->height, ROP_AUTO) != 0;
}

bool UdxDibDevice::DibComposeMono(RasterImage* strip, RasterImage* mask, int x, int y,
                                  const ColorRecord* colour) {
    RasterImagePtr bits(RasterImageCreate(RIMG_BITS1, strip->width, strip->height, 0, 0));
    if (!bits || !RasterConvert(context_, bits.get(), 0, 0, strip, 0, 0, strip->width, strip->height))
        return false;
    // The picture's black pixels become the set bits of the stencil.
    RasterOperation(context_, bits.get(), 0, 0, strip->width, strip->height, nullptr, 0, 0, 0, 0, ROP_INVERT);
    if (mask)
        RasterOperation(context_, bits.get(), 0, 0, strip->width, strip->height, mask, 0, 0, strip->width,
                        strip->height, ROP_AND);
    return UdxRasterFillStencil(context_, image_, x, y, strip->width, strip->height, bits.get(), 0, 0,
                                colour) != 0;
}

// --- text --------------------------------------------------------------------------------------

bool UdxDibDevice::MakeTextContext() {
    if (text_) return true;
    text_ = CgiCreateCompatibleContext(nullptr);
    if (!text_) return false;
    textBitmap_ = CreateCompatibleBitmap(text_->dc, image_->width, image_->height);
    if (!textBitmap_) {
        FreeTextContext();
        return false;
    }
    textOld_ = SelectObject(text_->dc, textBitmap_);
    // The world rectangle onto the bitmap as the drawing context maps it onto the image.
    const WorldRect& w = desc_->world;
    CgiSetMapMode(text_, MM_ANISOTROPIC);
    CgiSetWindowOrg(text_, w.left, w.bottom, nullptr);
    CgiSetWindowExt(
        text_, static_cast<int32_t>(std::clamp<int64_t>(int64_t(w.right) - w.left + 1, 1, INT32_MAX)),
        static_cast<int32_t>(std::clamp<int64_t>(int64_t(w.top) - w.bottom + 1, 1, INT32_MAX)), nullptr);
    CgiSetViewportOrg(text_, 0, image_->height, nullptr);
    CgiSetViewportExt(text_, image_->width, -image_->height, nullptr);
    return true;
}

void UdxDibDevice::FreeTextContext() {
    if (!text_) return;
    if (textBitmap_) {
        SelectObject(text_->dc, textOld_);
        DeleteObject(textBitmap_);
    }
    CgiDeleteContext(text_);
    text_ = nullptr;
    textBitmap_ = nullptr;
}

void UdxDibDevice::PaintTextWhite() {
    PatBlt(text_->dc, 0, 0, image_->width, image_->height, WHITENESS);
}

int UdxDibDevice::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
    if (!MakeTextContext()) return kUdxNoMemory;
    textStyle_ = style ? *style : UdxStyle{};
    if (matrix)
        textMatrix_ = *matrix;
    else
        TransfoIdentity(&textMatrix_);
    textBox_ = box ? *box : desc_->world;
    PaintTextWhite();
    return kUdxOk;
}

int UdxDibDevice::SetTextStyle(const UdxStyle*, int font, uint32_t fontStyle, int size, int angle) {
    attributes_ = {font, fontStyle, size, angle, 0};
    ReleaseFont();
    if (!text_ && !MakeTextContext()) return kUdxNoMemory;
    font_ = FMRealizeFont(text_, font, fontStyle, size, &textMatrix_, angle, 0);
    attributes_.handle = font_;
    return kUdxOk;
}

// The glyphs drawn in black on the text context become a one-bit clip (ANDed with the image's
// own), through which the text box is filled with the colour of the text's fill.
int UdxDibDevice::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    // Text of size 0 has no extent: nothing is drawn, as on the other devices.
    if (count <= 0 || attributes_.size == 0) return kUdxOk;
    if (!text_ || !font_) return kUdxFailed;
    std::vector<int32_t> angles(static_cast<size_t>(count), attributes_.angle);
    GdiDrawTextRunsSaved(text_, font_, 0, characters, count, positions, &textMatrix_, angles.data(), 0, 0,
                         static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    PatBlt(text_->dc, 0, 0, image_->width, image_->height, DSTINVERT);
    RasterImagePtr bits(RasterImageCreate(RIMG_BITS1, image_->width, image_->height, 0, 0));
    int result = bits ? kUdxOk : kUdxNoMemory;
    if (bits) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD table[2];
        } info{};
        DibInitInfoHeader(&info.header, image_->width, image_->height, 1);
        info.table[1] = {255, 255, 255, 0};
        if (!GetDIBits(text_->dc, textBitmap_, 0, static_cast<UINT>(image_->height), bits->pixels,
                       reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS))
            result = kUdxFailed;
    }
    ClipRegion* previous = image_->region;
    if (result == kUdxOk && ClipRegionHasData(previous)) {
        RasterImagePtr old(ClipRegionToBits(previous));
        if (old)
            RasterOperation(context_, bits.get(), 0, 0, bits->width, bits->height, old.get(), 0, 0,
                            old->width, old->height, ROP_AND);
    }
    ClipRegion* glyphs = result == kUdxOk ? ClipRegionFromBits(bits.get()) : nullptr;
    const UdxFill* fill = textStyle_.fill;
    const ColorRecord* colour = !fill                         ? nullptr
                                : fill->kind == kFillUniform  ? &fill->uniform.colour
                                : fill->kind == kFillFountain ? &fill->fountain.stops[0].colour
                                                              : nullptr;
    if (glyphs && colour) {
        image_->region = glyphs;
        WorldRect box = textBox_;
        RectOrder(&box);
        const WorldPoint corners[4] = {
            {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}, {box.left, box.top}};
        result = FillPolygonSolid(corners, 4, colour);
        image_->region = previous;
    } else if (!glyphs && result == kUdxOk) {
        result = kUdxNoMemory;
    }
    ClipRegionFree(glyphs);
    PaintTextWhite();
    return result;
}

// --- tiles ---------------------------------------------------------------------------------------

namespace {

// A tile side in pixels: the mapped length's size, at least 1 (computed in 64 bits: the mapped
// length may be the most negative int).
int PixelSide(int mapped) {
    return static_cast<int>(std::clamp<int64_t>(std::llabs(int64_t(mapped)), 1, INT32_MAX));
}

UdxDibDevice* DibDriverOf(UdxFront* front) {
    return front ? dynamic_cast<UdxDibDevice*>(front->FindBottom()) : nullptr;
}

// The cell's pixel rectangle (ends exclusive, y upwards): its edges on the pixel edges nearest to
// them, so that cells laid a world unit more than a tile apart still meet pixel to pixel.
PixelBox CellPixels(UdxDevice* device, const WorldRect& cell) {
    const WorldPoint corners[2] = {{cell.left, cell.bottom}, {cell.right, cell.top}};
    DevicePoint p[2];
    device->WorldToDevice(2, corners, p);
    return {std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
            std::max(p[0].y, p[1].y)};
}

// The one-bit pattern spread over a cell's pixels `cell`, for the part `part` of them (y
// upwards, ends exclusive): each pixel takes the bit under its centre. Null without memory.
RasterImage* CellStencil(const RasterImage* pattern, const PixelBox& cell, const PixelBox& part) {
    const int w = static_cast<int>(part.x1 - part.x0), h = static_cast<int>(part.y1 - part.y0);
    RasterImage* stencil = RasterImageCreate(RIMG_BITS1, w, h, 0, 0);
    if (!stencil) return nullptr;
    RasterImageFill(stencil, 0);
    const int64_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
    auto source = [](int64_t offset, int64_t side, int size) {
        return static_cast<int>((2 * offset + 1) * size / (2 * side));
    };
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[x] = source(part.x0 - cell.x0 + x, cw, pattern->width);
    for (int y = 0; y < h; ++y) {
        const uint8_t* from =
            RasterImagePixelAddress(pattern, 0, source(part.y0 - cell.y0 + y, ch, pattern->height));
        uint8_t* to = RasterImagePixelAddress(stencil, 0, y);
        for (int x = 0; x < w; ++x)
            if (from[columns[x] / 8] & (0x80 >> (columns[x] % 8)))
                to[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return stencil;
}

} // namespace

UdxFront* UdxDibDevice::MakeTileFront(int32_t width, int32_t height, const WorldRect& world) {
    auto* copy = new (std::nothrow) UdxDibDesc(*desc_);
    if (!copy) return nullptr;
    copy->dibMode = 0;
    copy->newImage = 1;
    copy->dib = nullptr;
    copy->image = nullptr;
    // A device drawing into a caller's DIB or image has no format of its own: its tiles are RGB.
    copy->format = desc_->format == kDibFormatStd16 ? kDibFormatStd236
                   : FormatOf(desc_->format)        ? desc_->format
                                                    : kDibFormatRgb;
    copy->width = width;
    copy->height = height;
    copy->world = world;
    copy->callbacks = callbacks_;
    auto* front = new (std::nothrow) UdxFront(kUdxDib, copy);
    if (!front || !front->IsValid()) {
        delete front;
        delete copy;
        return nullptr;
    }
    return front;
}

UdxWord UdxDibDevice::CreateTileDevice(UdxWord word) {
    const auto* fill = reinterpret_cast<const UdxFill*>(word);
    if (!fill || (fill->kind != kFillColorBitmap && fill->kind != kFillVector && fill->kind != kFillTexture))
        return 0;
    const int32_t width = PixelSide(DrawContextScaleX(context_, fill->pattern.tile.width));
    const int32_t height = PixelSide(DrawContextScaleY(context_, fill->pattern.tile.height));
    // A tile of more pixels than the image shows only parts of itself: a placeholder of a pixel
    // is played now, the parts that show when the tile is drawn.
    const bool defer = int64_t{width} * height > int64_t{image_->width} * image_->height;
    UdxFront* front = MakeTileFront(defer ? 1 : width, defer ? 1 : height, PatternArea(fill));
    if (front && defer) deferredFronts_[front] = *fill;
    return reinterpret_cast<UdxWord>(front);
}

int UdxDibDevice::DestroyTileDevice(UdxWord word) {
    return FreeTileImage(DetachTileImage(word));
}

UdxWord UdxDibDevice::DetachTileImage(UdxWord word) {
    auto* front = reinterpret_cast<UdxFront*>(word);
    UdxDibDevice* tile = DibDriverOf(front);
    UdxDibDesc* copy = tile ? tile->desc_ : nullptr;
    const auto deferred = deferredFronts_.find(front);
    delete front; // delivers the tile's image into its descriptor
    RasterImage* image = copy ? copy->image : nullptr;
    delete copy;
    if (deferred != deferredFronts_.end()) {
        if (image) deferred_[image] = deferred->second;
        deferredFronts_.erase(deferred);
    }
    return reinterpret_cast<UdxWord>(image);
}

namespace {

// One axis of a cell part in a deferred tile: the cell's pixels [0, cell) show the pattern area's
// world units [low, low + extent); the part is pixels [from, to) of the tile as rendered. The
// window is the whole world units under the part, its size and the part's offset in pixels at
// the cell's scale.
struct WindowAxis {
    int32_t low, high; // world rectangle of the window, both ends inside
    int32_t pixels;    // its size rendered
    int32_t offset;    // of the part within it
};

WindowAxis WindowFor(int64_t cell, int64_t from, int64_t to, int32_t low, int64_t extent) {
    const double scale = double(cell) / double(std::max<int64_t>(extent, 1)); // pixels a world unit
    auto world = [low](double units) {
        return static_cast<int32_t>(std::clamp(double(low) + units, double(INT32_MIN), double(INT32_MAX)));
    };
    const double first = std::floor(from / scale), last = std::ceil(to / scale);
    const double offset = std::round(from - first * scale);
    const double pixels = std::max(std::round((last - first) * scale), offset + double(to - from));
    // Windows of whole world units cost at most a unit's pixels more each way; where a unit is
    // many pixels the part's own units are taken, the window then only nearly aligned.
    if (pixels > 3.0 * double(to - from) + 64) {
        const int32_t a = world(std::round(from / scale)), b = world(std::round(to / scale));
        return {a, std::max(a, b - 1), static_cast<int32_t>(to - from), 0};
    }
    return {world(first), world(last - 1), static_cast<int32_t>(pixels), static_cast<int32_t>(offset)};
}

} // namespace

RasterImage* UdxDibDevice::RenderCellPart(const UdxFill& fill, const PixelBox& cell, const PixelBox& part) {
    const WorldRect area = PatternArea(&fill);
    const int64_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
    // The part as rendered: the shown tile is mirrored where the tile's sides are negative.
    const bool flipX = fill.pattern.tile.width < 0, flipY = fill.pattern.tile.height < 0;
    const int64_t x0 = part.x0 - cell.x0, x1 = part.x1 - cell.x0, y0 = part.y0 - cell.y0,
                  y1 = part.y1 - cell.y0;
    const WindowAxis across = WindowFor(cw, flipX ? cw - x1 : x0, flipX ? cw - x0 : x1, area.left,
                                        int64_t(area.right) - area.left + 1);
    const WindowAxis up = WindowFor(ch, flipY ? ch - y1 : y0, flipY ? ch - y0 : y1, area.bottom,
                                    int64_t(area.top) - area.bottom + 1);
    UdxFront* front = MakeTileFront(across.pixels, up.pixels, {across.low, up.high, across.high, up.low});
    if (!front) return nullptr;
    const bool played =
        (!owner || owner->AdoptNestedDevice(front) == 0) && front->PlayPattern(fill.pattern.pattern) != 0;
    RasterImagePtr window(reinterpret_cast<RasterImage*>(DetachTileImage(reinterpret_cast<UdxWord>(front))));
    if (!played || !window) return nullptr;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    RasterImagePtr piece(RasterImageCreateLike(window.get(), w, h));
    if (!piece || !RasterOperation(context_, piece.get(), 0, 0, w, h, window.get(), across.offset, up.offset,
                                   w, h, ROP_COPY))
        return nullptr;
    return TileImageShown(context_, piece.get(), &fill.pattern.tile);
}

int UdxDibDevice::PushShapeClip(int count, const WorldPoint* points, const PathNodeType* types,
                                UdxDevice** layer) {
    *layer = owner ? owner->GetClipLayer() : nullptr;
    const ClipArea area = UdxPathClipArea(count, points, types);
    if (*layer) return (*layer)->AddClippingRegion(&area, ClipStackNode::kIntersect, 1);
    return SetClippingRegion(&area);
}

namespace {

void PopShapeClip(UdxDevice* layer, UdxDevice* self) {
    if (layer)
        layer->RemoveLastClippingRegion();
    else
        self->ClearClipping();
}

} // namespace

TileIter* UdxDibDevice::WalkOver(const FillTile& tile, const WorldRect* bounds, int oneTile) {
    // Without snapping, cells of at least a pixel, and only those that can meet the image.
    FillTile walk = tile;
    walk.flags &= ~kTileSnap8;
    TileAtLeastOnePixel(&walk, this);
    TileIter* cells = TileIterCreate(&walk, this, bounds, oneTile);
    TileIterLimit(cells, &desc_->world);
    return cells;
}

int UdxDibDevice::DrawDeferredTile(const UdxFill& fill, const UdxTileDraw& draw) {
    UdxDevice* layer = nullptr;
    if (PushShapeClip(draw.count, draw.points, draw.types, &layer) != kUdxOk) return kUdxFailed;
    TileIter* cells = WalkOver(*draw.tile, draw.bounds, draw.oneTile);
    int result = cells ? kUdxOk : kUdxNoMemory;
    const PixelBox all{0, 0, image_->width, image_->height};
    WorldRect cell;
    while (result == kUdxOk && TileIterNext(cells, &cell)) {
        const PixelBox p = CellPixels(this, cell), part = ImgIntersect(p, all);
        if (part.Empty()) continue;
        RasterImagePtr shown(RenderCellPart(fill, p, part));
        if (!shown) {
            result = kUdxFailed;
            break;
        }
        if (!RasterOperation(context_, image_, static_cast<int>(part.x0), static_cast<int>(part.y0),
                             shown->width, shown->height, shown.get(), 0, 0, shown->width, shown->height,
                             ROP_COPY))
            result = kUdxFailed;
    }
    TileIterFree(cells);
    PopShapeClip(layer, this);
    return result;
}

int UdxDibDevice::DrawTile(UdxWord w1, UdxWord w2, UdxWord, UdxWord, UdxWord, UdxWord, UdxWord) {
    auto* tile = reinterpret_cast<RasterImage*>(w1);
    const auto* draw = reinterpret_cast<const UdxTileDraw*>(w2);
    if (!tile || !draw || !draw->tile || !draw->bounds) return kUdxFailed;
    const auto deferred = deferred_.find(tile);
    if (deferred != deferred_.end()) return DrawDeferredTile(deferred->second, *draw);
    UdxDevice* layer = nullptr;
    if (PushShapeClip(draw->count, draw->points, draw->types, &layer) != kUdxOk) return kUdxFailed;
    TileIter* cells = WalkOver(*draw->tile, draw->bounds, draw->oneTile);
    int result = cells ? kUdxOk : kUdxNoMemory;
    RasterImagePtr mirrored(TileImageShown(context_, tile, draw->tile));
    RasterImage* shown = mirrored.get();
    if (!shown) result = kUdxNoMemory;
    WorldRect cell;
    while (result == kUdxOk && TileIterNext(cells, &cell)) {
        const PixelBox p = CellPixels(this, cell);
        if (p.Empty()) continue;
        if (!RasterOperation(context_, image_, static_cast<int>(p.x0), static_cast<int>(p.y0),
                             static_cast<int>(p.x1 - p.x0), static_cast<int>(p.y1 - p.y0), shown, 0, 0,
                             shown->width, shown->height, ROP_COPY) &&
            ImgIntersect(p, {0, 0, image_->width, image_->height}).Empty() == false)
            result = kUdxFailed;
    }
    TileIterFree(cells);
    PopShapeClip(layer, this);
    return result;
}

int UdxDibDevice::FillPathWithBitmap(void* bitmap, const void* parameters, int count,
                                     const WorldPoint* points, const PathNodeType* types,
                                     const ColorRecord* foreground, const ColorRecord* background,
                                     const WorldRect* bounds) {
    const auto* tile = static_cast<const FillTile*>(parameters);
    if (!tile || !bounds || !foreground || !background) return kUdxFailed;
    RasterImagePtr pattern(MonoPatternToImage(static_cast<MemHandle>(reinterpret_cast<uintptr_t>(bitmap))));
    if (!pattern) return kUdxFailed;
    ColorRecord first, second;
    Convert(foreground, &first);
    Convert(background, &second);
    if (!DibFillPath(image_, points, types, count, &first)) return kUdxFailed;
    UdxDevice* layer = nullptr;
    if (PushShapeClip(count, points, types, &layer) != kUdxOk) return kUdxFailed;
    // The bitmap as the tile shows it, spread over each cell's own pixels: cells a pixel wider or
    // taller than others (tiles of no whole pixel size) leave no seam.
    RasterImagePtr shown(TileImageShown(context_, pattern.get(), tile));
    TileIter* cells = shown ? WalkOver(*tile, bounds, 0) : nullptr;
    int result = cells ? kUdxOk : kUdxNoMemory;
    const PixelBox all{0, 0, image_->width, image_->height};
    // Whole cells come in at most two widths and two heights: their stencils are kept by size.
    RasterImagePtr kept[4], partial;
    WorldRect cell;
    while (result == kUdxOk && TileIterNext(cells, &cell)) {
        const PixelBox p = CellPixels(this, cell), part = ImgIntersect(p, all);
        if (part.Empty()) continue;
        const bool whole = part.x0 == p.x0 && part.y0 == p.y0 && part.x1 == p.x1 && part.y1 == p.y1;
        const int w = static_cast<int>(part.x1 - part.x0), h = static_cast<int>(part.y1 - part.y0);
        RasterImagePtr& slot = whole ? kept[(w & 1) * 2 + (h & 1)] : partial;
        if (!whole || !slot || slot->width != w || slot->height != h)
            slot.reset(CellStencil(shown.get(), p, part));
        if (!slot) {
            result = kUdxNoMemory;
            break;
        }
        UdxRasterFillStencil(context_, image_, static_cast<int>(part.x0), static_cast<int>(part.y0), w, h,
                             slot.get(), 0, 0, &second);
    }
    TileIterFree(cells);
    PopShapeClip(layer, this);
    return result;
}

UdxDevice* UdxDibDeviceMake(UdxFront* front, void* descriptor) {
    if (!descriptor) return nullptr;
    auto* device = new (std::nothrow) UdxDibDevice(front, static_cast<UdxDibDesc*>(descriptor));
    return device;
}
