// The GDI print drivers: the print-job device (type 20) and the printer device (type 16) print
// through the GDI device on behalf of a print job. While the job separates colours, every
// colour that reaches the page is mapped onto the current plate, images give the plate's
// channel, and what the plate does not carry is left out.
#include "udx2gdi-private.h"
#include "udxps.h"

#include "raster.h"
#include "rconvert.h"
#include "udxfilt.h"

#include <functional>
#include <memory>

namespace {

// A process plate is described by a colour that has its own channel at 100.
bool IsProcessChannelSet(const ColorRecord* plate, int channel) {
    return plate->value[channel] == 100;
}

// The plate's process channel: the first of C, M, Y, K at 100.
int ProcessChannel(const ColorRecord* plate) {
    for (int i = 0; i < 4; ++i)
        if (IsProcessChannelSet(plate, i)) return i;
    return 3;
}

// Overwrites the colour in place, so callers that need the original must pass a copy.
void ToCmyk(const PrintJob* job, ColorRecord* colour) {
    ColorRecord out{};
    ClrConvert(job->palette, &out, kModelCalibratedCmyk, colour);
    *colour = out;
}

} // namespace

// Replaces the colour by what the given plate prints of it: in the plate's own ink when inColour
// is set, otherwise as an amount of black. Apply it once per colour. On a spot plate in black, a
// 40 percent tint of its ink becomes K 40, and a second pass would find no spot there and turn it
// into paper.
void SepMapColour(const PrintJob* job, const ColorRecord* plate, int inColour, ColorRecord* colour) {
    // This has to come before the plate is looked at. A spot colour converted here prints on the
    // process plates and leaves nothing on the plate of its own ink.
    if (colour->model == kModelSpot && (job->options & kPsOptSpotAsProcess)) ToCmyk(job, colour);
    ColorRecord result;
    ClrMake(&result, kModelCmyk100, 0, 0, 0, 0);
    if (plate->model == kModelSpot) {
        const int16_t ink = ClrGetS16(plate, 0);
        if (colour->model == kModelSpot && ClrGetS16(colour, 0) == ink) {
            if (inColour) {
                result = *colour;
                ToCmyk(job, &result);
            } else {
                // In a spot colour value[2] holds the tint, next to the 16-bit ink number at the
                // start.
                result.value[3] = colour->value[2];
            }
        } else if (colour->model == kModelRegistration) {
            if (inColour) {
                ClrMakeSpot(&result, ink, 100);
                result.paletteKind = kPaletteSpot;
                ToCmyk(job, &result);
            } else {
                result.value[3] = 100;
            }
        }
    } else {
        const int channel = ProcessChannel(plate);
        // Registration prints in full on every plate. A spot colour that is still spot at this
        // point matches neither branch and leaves the process plate empty.
        if (colour->model == kModelRegistration) {
            result.value[channel] = 100;
        } else if (colour->model != kModelSpot) {
            ColorRecord cmyk = *colour;
            ToCmyk(job, &cmyk);
            result.value[channel] = cmyk.value[channel];
        }
        // At most one channel is set, so the maximum just moves its amount to black. C 30 M 70 on
        // the magenta plate gives M 70 in colour and K 70 in black.
        if (!inColour) {
            const uint8_t k = std::max({result.value[0], result.value[1], result.value[2], result.value[3]});
            result.value[0] = result.value[1] = result.value[2] = 0;
            result.value[3] = k;
        }
    }
    if (!result.value[0] && !result.value[1] && !result.value[2] && !result.value[3]) {
        // Nothing of this plate: paper, never a CMYK zero.
        ClrMake(&result, kModelRgb, 255, 255, 255, 0);
    }
    *colour = result;
}

namespace {

// The separating GDI device: the shared part of the two print drivers.
class UdxSepDevice : public UdxGdiDevice {
  public:
    UdxSepDevice(UdxFront* front, UdxGdiDesc* desc, PrintJob* job) : UdxGdiDevice(front, desc), job_(job) {}

    virtual bool Separating() const = 0;
    virtual bool InColour() const = 0;
    virtual int Channel() const = 0;
    virtual bool Plate(ColorRecord* plate) const = 0;
    virtual int NestedType() const = 0;

    // Leaves the colour unchanged when the job is not separating or no plate can be given.
    void MapColour(ColorRecord* colour) const {
        ColorRecord plate;
        if (Separating() && Plate(&plate)) SepMapColour(job_, &plate, InColour() ? 1 : 0, colour);
    }

    // A copy of the fill with its colours on the plate.
    void MapFill(const UdxFill* source, UdxFill* out) const {
        // The copy keeps the caller's fill intact for the next plate. A null source yields the
        // default fill, and patterns other than mono bitmaps pass through as they are, since Fill
        // handles them through images.
        FillInitDefault(out, source);
        if (!source) return;
        switch (out->kind) {
        case kFillUniform:
            MapColour(&out->uniform.colour);
            break;
        case kFillMonoBitmap1:
        case kFillMonoBitmap2:
            MapColour(&out->mono.first);
            MapColour(&out->mono.second);
            break;
        case kFillFountain: {
            FillFountain& f = out->fountain;
            const int stops = std::clamp<int>(f.stopCount, 0, kFountainMaxStops);
            // Spots are counted in a pass of their own because the next loop changes the models.
            // Counting while converting would make the decision for the second stop depend on what
            // happened to the first.
            int spots = 0;
            for (int i = 0; i < stops; ++i)
                spots += f.stops[i].colour.model == kModelSpot;
            for (int i = 0; i < stops; ++i) {
                ColorRecord& c = f.stops[i].colour;
                // A spot stop beside a process one, or among many stops, goes as process.
                const bool asProcess = stops == 2 ? spots == 1 : true;
                // From a spot to a CMYK stop, the spot is first split into process parts, so a
                // process plate gets an amount at both ends. Two spot stops stay spots, and each
                // prints only on the plate of its ink.
                if (Separating() && c.model == kModelSpot && asProcess) ToCmyk(job_, &c);
                MapColour(&c);
            }
            break;
        }
        default:
            break;
        }
    }

    void MapOutline(const UdxOutline* source, UdxOutline* out) const {
        OutlineInitDefault(out, source);
        if (source) MapColour(&out->colour);
    }

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        UdxStyle copy = style ? *style : UdxStyle{};
        if (copy.fill) {
            // The mapped copy lives in a member, so the address given to the base class stays
            // valid after this call, until the next text group overwrites it.
            MapFill(copy.fill, &textFill_);
            copy.fill = &textFill_;
        } else if (copy.outline) {
            MapOutline(copy.outline, &textOutline_);
            copy.outline = &textOutline_;
        }
        return UdxGdiDevice::BeginTextGroup(&copy, matrix, box);
    }

    // Draws fill and outline as separate steps. The outline is mapped here, but the fill is passed
    // on unmapped because Fill or the methods below it map it.
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override {
        const UdxFill* fill = style ? style->fill : nullptr;
        const UdxOutline* outline = style ? style->outline : nullptr;
        const bool hasOutline = outline && !(outline->flags & kOutlineNone);
        const bool behind = hasOutline && (outline->flags & kOutlineBehind);
        UdxOutline pen;
        if (hasOutline) MapOutline(outline, &pen);
        auto stroke = [&]() {
            UdxStyle s{nullptr, &pen, nullptr, nullptr, nullptr};
            return UdxGdiDevice::PolyCurve(&s, count, points, types, bounds, extent);
        };
        int status = kUdxOk;
        // An outline behind the fill must be drawn first so that the fill covers its inner half.
        // If it fails, the fill is not attempted.
        if (behind && (status = stroke()) != kUdxOk) return status;
        // A path without a closed subpath has no interior and gets its outline only.
        if (fill && fill->kind != kFillNone && PathHasClosedSubpath(types, count)) {
            status = Fill(fill, count, points, types, bounds, extent);
            if (status != kUdxOk) return status;
        }
        if (hasOutline && !behind) status = stroke();
        return status;
    }

    // Monochrome bitmaps are repeated as one-bit tile images in their two colours; colour
    // bitmap, vector and texture patterns are rendered into tile images by the emulated pattern
    // path and repeated: both through the image drawer, on the plate. Every other fill goes to
    // the GDI renderer.
    int Fill(const UdxFill* fill, int count, const WorldPoint* points, const PathNodeType* types,
             const WorldRect* given, WorldRect* extent) {
        WorldRect bounds{};
        if (given)
            bounds = *given;
        else
            PathBounds(points, count, &bounds);
        switch (fill->kind) {
        case kFillMonoBitmap1:
        case kFillMonoBitmap2:
            return ThroughShapeClip(count, points, types, [&](int n) {
                return FillPathWithBitmap(reinterpret_cast<void*>(static_cast<uintptr_t>(fill->mono.bitmap)),
                                          &fill->mono.tile, n, points, types, &fill->mono.first,
                                          &fill->mono.second, &bounds);
            });
        case kFillColorBitmap:
        case kFillVector:
        case kFillTexture:
            // On a spot plate these patterns draw nothing, and that counts as success.
            if (Channel() == kPlateSpot) return kUdxOk;
            return ThroughShapeClip(count, points, types, [&](int n) {
                // Culling is switched off only if it was on, and only then switched back on. A
                // setting that was already off, as in a nested pattern, thus survives.
                const bool culling = desc_->noCulling == 0;
                if (culling && PatternsUnculled()) desc_->noCulling = 1;
                const int result = PatternFillEmulated(this, owner, n, points, types, fill, &bounds);
                if (culling && PatternsUnculled()) desc_->noCulling = 0;
                return result;
            });
        default: {
            // The mapped fill goes to the base class directly. This class's own PolyCurve would
            // come back here and map it a second time.
            UdxFill mapped;
            MapFill(fill, &mapped);
            UdxStyle s{&mapped, nullptr, nullptr, nullptr, nullptr};
            return UdxGdiDevice::PolyCurve(&s, count, points, types, given, extent);
        }
        }
    }

    // Draws with the shape as a clip region of the front's clip layer when the layer takes it
    // (the drawing then gets a point count of 0), else with the shape's own point count, by
    // which the drawing clips itself.
    int ThroughShapeClip(int count, const WorldPoint* points, const PathNodeType* types,
                         const std::function<int(int)>& draw) {
        UdxDevice* layer = owner ? owner->GetClipLayer() : nullptr;
        const ClipArea area = UdxPathClipArea(count, points, types);
        const bool clipped = layer && layer->AddClippingRegion(&area, ClipStackNode::kIntersect, 0) == kUdxOk;
        const int result = draw(clipped ? 0 : count);
        // The region is removed whether or not the drawing succeeded, or it would go on clipping
        // later objects.
        if (clipped) layer->RemoveLastClippingRegion();
        return result;
    }

    int FillPathWithBitmap(void* bitmap, const void* parameters, int count, const WorldPoint* points,
                           const PathNodeType* types, const ColorRecord* foreground,
                           const ColorRecord* background, const WorldRect* bounds) override {
        const auto* tile = static_cast<const FillTile*>(parameters);
        if (!tile || !bounds) return kUdxFailed;
        // Painting the background once under the whole shape lets the tiles draw just their
        // foreground. The colour is passed unmapped, as FillPathSolid maps it, and clearing the
        // pointer keeps the tiles from painting it again.
        if (background && PrefillsBackground()) {
            const int status = FillUnder(count, points, types, background, bounds);
            if (status != kUdxOk) return status;
            background = nullptr;
        }
        // The bitmap handle travels inside the pointer argument and is turned back here. The
        // owning pointer keeps the image alive until the last tile is drawn and then frees it.
        const RasterImagePtr pattern(
            MonoPatternToImage(static_cast<MemHandle>(reinterpret_cast<uintptr_t>(bitmap))));
        if (!pattern) return kUdxFailed;
        return EachTile(pattern.get(), tile, bounds, 0, [&](NamedImage* image, const WorldRect& cell) {
            return FillPathWithImage(image, count, points, types, foreground, background, &cell);
        });
    }

    // DrawTile(tile image, UdxTileDraw): the tile image in every cell over the shape.
    int DrawTile(UdxWord w1, UdxWord w2, UdxWord, UdxWord, UdxWord, UdxWord, UdxWord) override {
        // The words carry pointers. The caller's structure, and the path it refers to, must stay
        // valid until this returns.
        auto* image = reinterpret_cast<RasterImage*>(w1);
        const auto* draw = reinterpret_cast<const UdxTileDraw*>(w2);
        if (!image || !draw || !draw->tile || !draw->bounds) return kUdxFailed;
        return EachTile(
            image, draw->tile, draw->bounds, draw->oneTile, [&](NamedImage* named, const WorldRect& cell) {
                // No colours are given, so FillPathWithImage treats the tile as a full image and
                // takes the plate's share of it.
                return FillRectWithImage(named, static_cast<UdxWord>(draw->count),
                                         reinterpret_cast<UdxWord>(draw->points),
                                         reinterpret_cast<UdxWord>(draw->types), nullptr, nullptr, &cell);
            });
    }

    // FillRectWithImage(image, the shape's count, points and node types, colours, rectangle).
    int FillRectWithImage(void* image, UdxWord w1, UdxWord w2, UdxWord w3, const ColorRecord* foreground,
                          const ColorRecord* background, const WorldRect* target) override {
        return FillPathWithImage(static_cast<NamedImage*>(image), static_cast<int>(w1),
                                 reinterpret_cast<const WorldPoint*>(w2),
                                 reinterpret_cast<const PathNodeType*>(w3), foreground, background, target);
    }

    // The image drawn into the rectangle, clipped to the shape when it has points. With a
    // foreground colour the image is a one-bit pattern: its black pixels in the foreground, the
    // rest in the background (when given), both on the plate; without, the plate's share of the
    // image while separating.
    int FillPathWithImage(NamedImage* image, int count, const WorldPoint* points, const PathNodeType* types,
                          const ColorRecord* foreground, const ColorRecord* background,
                          const WorldRect* rect) {
        if (!image || !rect) return kUdxFailed;
        // A count of 0 means that the shape is already the clip in force, so points and types are
        // needed only for a positive count.
        if (count > 0 && (!points || !types)) return kUdxFailed;
        const int clipCount = std::max(count, 0);
        if (!foreground && Separating())
            return DrawPlateImage(nullptr, image, 5, rect, nullptr, rect, clipCount, points, types);
        // CgiImageColours holds only pointers to these two fills, so they must live until
        // CgiDrawImage is done.
        UdxFill pen{}, under{};
        CgiImageColours colours{nullptr, nullptr};
        if (foreground) {
            pen.kind = kFillUniform;
            pen.uniform.colour = *foreground;
            MapColour(&pen.uniform.colour);
            colours.pen = &pen;
        }
        // A background counts only together with a foreground. Left out, it gives the image drawer
        // no second colour, as happens after the background has been painted beforehand.
        if (foreground && background) {
            under.kind = kFillUniform;
            under.uniform.colour = *background;
            MapColour(&under.uniform.colour);
            colours.under = &under;
        }
        const CgiImageTarget target{ContextOf(desc_), static_cast<PaletteContext*>(desc_->palette), 0,
                                    nullptr, nullptr};
        CgiDrawImage(&target, image, rect, nullptr, rect, &colours, nullptr, types, points, clipCount, 0);
        return kUdxOk;
    }

    // Like the three methods after it, this expects an unmapped colour and maps a copy. The
    // qualified call to the base keeps the mapped colour from passing through the override again.
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        ColorRecord c = *colour;
        MapColour(&c);
        return UdxGdiDevice::FillPolygonSolid(points, count, &c);
    }
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        ColorRecord c = *colour;
        MapColour(&c);
        return UdxGdiDevice::PolylineSolid(points, count, &c);
    }
    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override {
        ColorRecord c = *colour;
        MapColour(&c);
        return UdxGdiDevice::FillPathSolid(points, types, count, &c);
    }
    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override {
        ColorRecord c = *colour;
        MapColour(&c);
        return UdxGdiDevice::StrokePathSolid(points, types, count, &c);
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord w1, UdxWord w2) override {
        UdxFill fill;
        UdxOutline outline;
        UdxStyle copy = style ? *style : UdxStyle{};
        if (copy.fill) MapFill(copy.fill, &fill), copy.fill = &fill;
        if (copy.outline) MapOutline(copy.outline, &outline), copy.outline = &outline;
        // Only images of kinds 3 to 5 are split into plates, and only while separating. The rest
        // go to the base class, which gets the mapped style.
        if (kind < 3 || kind > 5 || !Separating() || !image)
            return UdxGdiDevice::DrawImage(&copy, image, kind, rect, placement, bounds, w1, w2);
        return DrawPlateImage(&copy, static_cast<NamedImage*>(image), kind, rect, placement, bounds, 0,
                              nullptr, nullptr);
    }

    // Fountains around the colour wheel depend on the driver and on whether it separates, so the
    // subclasses answer for them. A null argument falls through to the base class.
    int QueryCapability(int code, const void* argument) override {
        const auto* fill = static_cast<const UdxFill*>(argument);
        if (code == kCapFill && fill && fill->kind == kFillFountain &&
            (fill->fountain.blend == 1 || fill->fountain.blend == 2))
            return FountainAroundWheel();
        if (code == kCapTextComplexFill) return TextComplexFills();
        return UdxGdiDevice::QueryCapability(code, argument);
    }

    // Plays a pattern on a second device of the same kind that draws into the given context. It
    // works on copies of the job and the descriptor, so its changes do not reach the page's own.
    int PlayPatternNested(void* target, int index) override {
        PrintJob job = *job_;
        UdxGdiDesc desc = *desc_;
        // The copied job must point to the copied descriptor. Otherwise the nested print-job
        // device, which takes its descriptor from the job, would draw into the page's context.
        job.gdi = &desc;
        desc.context = target;
        desc.noCulling = 1;
        desc.callbacks = saved_;
        UdxPrinterHead head{&job, &desc};
        // The printer device is created from a head structure and the print-job device from the
        // job itself, matching what their two make functions expect.
        void* descriptor = NestedType() == kUdxPrinter ? static_cast<void*>(&head) : static_cast<void*>(&job);
        UdxFront* front = UdxCreateDevice(NestedType(), descriptor);
        if (!front) return 0;
        if (owner) owner->AdoptNestedDevice(front);
        const int result = saved_.pattern ? saved_.pattern(front, index, saved_.userData) : 0;
        // The nested device refers to the copies on this stack frame and so has to be destroyed
        // before the return.
        UdxDestroyDevice(front);
        return result;
    }

    int SetColorTransform(ColorFilterList*) override { return 0; }
    int DriverPrivate3(UdxWord) override { return kUdxNotSupported; }

  protected:
    virtual int FountainAroundWheel() const { return 0; }
    virtual int TextComplexFills() const { return 1; }
    virtual bool PrintsCmyk() const = 0;
    // Whether a bitmap fill paints its background over the whole shape first (and its tiles then
    // leave their background out).
    virtual bool PrefillsBackground() const { return false; }
    // Whether culling is switched off while a pattern is drawn.
    virtual bool PatternsUnculled() const { return false; }

    // The shape in a uniform colour (on the plate); with no points (the shape is the clip in
    // force) its bounds.
    int FillUnder(int count, const WorldPoint* points, const PathNodeType* types, const ColorRecord* colour,
                  const WorldRect* bounds) {
        if (count > 0) return FillPathSolid(points, types, count, colour);
        // Without points the fill covers the bounds as a rectangle, and the clip in force cuts it
        // to the shape.
        POINT box[kUdxSquareRectNodes];
        PathNodeType boxTypes[kUdxSquareRectNodes];
        PathFromBox(bounds->left, bounds->top, bounds->right, bounds->bottom, box, boxTypes);
        return FillPathSolid(box, boxTypes, kUdxSquareRectNodes, colour);
    }

    // Calls draw(image, cell) for every tile cell over the bounds that can show (cells of at
    // least a device pixel, none beyond the clip box), with the tile image turned as the tile
    // asks; stops at the first nonzero result.
    int EachTile(const RasterImage* tileImage, const FillTile* tile, const WorldRect* bounds, int oneTile,
                 const std::function<int(NamedImage*, const WorldRect&)>& draw) {
        const RasterImagePtr shown(TileImageShown(nullptr, tileImage, tile));
        NamedImage* named = shown ? NamedImageFromRasterImage(shown.get()) : nullptr;
        if (!named) return kUdxNoMemory;
        // A copy is enlarged, so the caller's tile keeps its size. Cells smaller than a device
        // pixel would be drawn in great number with nothing more to see.
        FillTile walk = *tile;
        TileAtLeastOnePixel(&walk, this);
        TileIter* cells = TileIterCreate(&walk, this, bounds, oneTile);
        WorldRect clip;
        CgiGetClipBox(ContextOf(desc_), &clip);
        // The limit is set before the first cell is fetched, so cells outside the clip box are not
        // handed to draw.
        TileIterLimit(cells, &clip);
        int result = cells ? kUdxOk : kUdxNoMemory;
        WorldRect cell;
        while (result == kUdxOk && TileIterNext(cells, &cell))
            result = draw(named, cell);
        TileIterFree(cells);
        NamedImageRelease(named);
        return result;
    }

    // The plate's channel of an image of kinds 3-5, clipped to a path when it has points.
    int DrawPlateImage(const UdxStyle* style, NamedImage* image, int kind, const WorldRect* rect,
                       const TransfoMatrix* placement, const WorldRect* bounds, int clipCount,
                       const WorldPoint* clip, const PathNodeType* clipTypes) {
        MappedImage* full = NamedImageGetFull(image);
        if (!full) return kUdxFailed;
        const int channel = Channel();
        const int type = MappedImageGetType(full);
        // Grey and one-bit images consist of black alone. On the black plate they are drawn
        // unchanged, and on every other plate nothing is drawn and the call still succeeds.
        if (type == RIMG_GREY8 || type == RIMG_BITS1) {
            if (channel != kPlateBlack) return kUdxOk;
            return DrawImageClipped(style, image, kind, rect, placement, bounds, clipCount, clip, clipTypes);
        }
        RasterImage* view = MappedImageView(full);
        if (!view) return kUdxFailed;
        const int w = view->width, h = view->height;
        RasterImage* plate = nullptr;
        int status = kUdxOk;
        // A colour image has no share in a spot plate, but a white image of its size is still
        // drawn, so it covers what lies beneath it just as on the other plates.
        if (channel == kPlateSpot || channel == kPlateNone) {
            plate = RasterImageCreate(RIMG_RGB24, w, h, view->xResolution, view->yResolution);
            if (plate) RasterImageFill(plate, 255);
        } else {
            plate = PlateOf(view, channel, &status);
        }
        // PlateOf leaves the view alone and returns an image of its own, so the view can go here
        // on success and failure alike.
        RasterImageFree(view);
        // A missing plate with the status still at kUdxOk comes from the white image above, where
        // creation was the only step that could fail.
        if (!plate) return status == kUdxOk ? kUdxNoMemory : status;
        NamedImage* wrapped = NamedImageFromRasterImage(plate);
        RasterImageFree(plate);
        if (!wrapped) return kUdxNoMemory;
        // Whatever kind came in, the plate image goes out as kind 5.
        status = DrawImageClipped(style, wrapped, 5, rect, placement, bounds, clipCount, clip, clipTypes);
        NamedImageRelease(wrapped);
        return status;
    }

    // Works in steps: the view is converted to CMYK if it is not that already, and the channel is
    // taken out as grey. For plates in colour the channel is then put into an otherwise empty CMYK
    // image. The caller owns the result; null comes with the reason in status.
    RasterImage* PlateOf(RasterImage* view, int channel, int* status) {
        const int w = view->width, h = view->height;
        RasterImage* cmyk = view;
        if (view->type != RIMG_CMYK32) {
            cmyk = RasterImageCreate(RIMG_CMYK32, w, h, view->xResolution, view->yResolution);
            if (!cmyk) return *status = kUdxNoMemory, nullptr;
            if (!RasterConvert(nullptr, cmyk, 0, 0, view, 0, 0, w, h)) {
                RasterImageFree(cmyk);
                return *status = kUdxFailed, nullptr;
            }
        }
        RasterImage* grey = RasterImageCreate(RIMG_GREY8, w, h, view->xResolution, view->yResolution);
        RasterImage* result = grey;
        if (!grey || !RasterImageGetChannel(nullptr, grey, 0, 0, w, h, cmyk, 0, 0, channel)) {
            *status = grey ? kUdxFailed : kUdxNoMemory;
            result = nullptr;
        } else if (InColour()) {
            RasterImage* inked = RasterImageCreate(RIMG_CMYK32, w, h, view->xResolution, view->yResolution);
            // The value of the fill is discarded by the comma, so only the channel step decides.
            // Filling with 0 first leaves the other three channels without ink.
            if (inked && (RasterImageFill(inked, 0),
                          RasterImageSetChannel(nullptr, inked, 0, 0, w, h, grey, 0, 0, channel))) {
                result = inked;
                // A driver that does not print CMYK gets the inked plate as RGB, and the CMYK
                // image is dropped whether or not the conversion worked.
                if (!PrintsCmyk()) {
                    RasterImage* rgb =
                        RasterImageCreate(RIMG_RGB24, w, h, view->xResolution, view->yResolution);
                    result = rgb && RasterConvert(nullptr, rgb, 0, 0, inked, 0, 0, w, h) ? rgb : nullptr;
                    if (!result && rgb) RasterImageFree(rgb);
                    RasterImageFree(inked);
                }
            } else {
                if (inked) RasterImageFree(inked);
                result = nullptr;
            }
            if (!result) *status = kUdxFailed;
            // In colour the grey image was just a step on the way. In black it is the result
            // itself and must not be freed.
            RasterImageFree(grey);
        }
        // The CMYK image is freed only when it was made here; otherwise it is the view, which
        // belongs to the caller.
        if (cmyk != view) RasterImageFree(cmyk);
        return result;
    }

    PrintJob* job_;
    UdxFill textFill_{};
    UdxOutline textOutline_{};
};

// Colours follow plateNumber through the plate table, while images follow plateChannel. Both are
// read at each call, and they must describe the same plate for colours and images to agree.
class UdxPrintJobDevice : public UdxSepDevice {
  public:
    UdxPrintJobDevice(UdxFront* front, PrintJob* job) : UdxSepDevice(front, job->gdi, job) {
        const bool rule = (job->options & kPsOptPlateRule) != 0;
        // With kPsOptPlateRule set, both branches agree: plate 100 prints in colour and the others
        // in black. Without it, kPsOptPlateRule2 decides alone: set gives colour, clear gives
        // black. The answer is worked out once, so the options and the plate number must be in
        // place before the device is made.
        if (job->options & kPsOptPlateRule2)
            platesInBlack_ = rule && job->plateNumber != 100;
        else
            platesInBlack_ = !(rule && job->plateNumber == 100);
    }

    bool Separating() const override { return true; }
    bool InColour() const override { return !platesInBlack_; }
    int Channel() const override { return job_->plateChannel; }
    bool Plate(ColorRecord* plate) const override {
        const PsInkList* table = job_->state ? job_->state->plates : nullptr;
        // A number outside the table gives no plate, and MapColour then leaves colours as they
        // are. With a table of 6 entries, this happens for plate number 100.
        if (!table || !table->entries || job_->plateNumber < 0 || job_->plateNumber >= table->count)
            return false;
        *plate = table->entries[job_->plateNumber].colour;
        return true;
    }
    int NestedType() const override { return kUdxPrintJob; }

  protected:
    bool PrintsCmyk() const override { return true; }

  private:
    bool platesInBlack_ = false;
};

// Unlike the print-job device, it asks the job at each call whether it is separating, so
// unseparated pages go through the same methods with their colours unchanged. Plates in colour are
// converted to RGB, and pattern backgrounds are painted beforehand.
class UdxPrinterDevice : public UdxSepDevice {
  public:
    UdxPrinterDevice(UdxFront* front, UdxGdiDesc* desc, PrintJob* job) : UdxSepDevice(front, desc, job) {
        noCulling_ = (job->options & kPsOptNoCulling) || !PrintJobIsPlain(job);
    }

    bool Separating() const override { return PsSeparating(job_); }
    bool InColour() const override { return (job_->outputFlags & kPsPlatesInColour) != 0; }
    int Channel() const override { return SepCurrentPlate(job_, job_->state); }
    bool Plate(ColorRecord* plate) const override {
        if (!job_->state) return false;
        *plate = job_->state->currentPlate;
        return true;
    }
    int NestedType() const override { return kUdxPrinter; }

    int IsRectVisible(const WorldRect* rect) override {
        // Either flag makes everything visible. The one in the descriptor can change while
        // drawing, as Fill does around patterns; the other is fixed when the device is made.
        if (desc_->noCulling || noCulling_) return 1;
        // Y runs upwards here. Rectangles that just touch the edge still count: with a right edge
        // of 100, one starting at 100 is passed on to the base class and one starting at 101 is
        // rejected.
        const WorldRect& v = desc_->visibleRect;
        if (rect->right < v.left || rect->left > v.right || rect->top < v.bottom || rect->bottom > v.top)
            return 0;
        return UdxGdiDevice::IsRectVisible(rect);
    }

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        // Noted here because SetTextStyle decides from these two flags how the text of the group
        // is output.
        rotatedText_ = matrix && TransfoHasCrossTerms(matrix);
        complexText_ =
            style && style->fill && style->fill->kind != kFillUniform && style->fill->kind != kFillNone;
        return UdxSepDevice::BeginTextGroup(style, matrix, box);
    }

    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override {
        // The base class goes first, since the handle tested below belongs to the style being set
        // and a failed style needs no further decision.
        const int status = UdxGdiDevice::SetTextStyle(style, font, fontStyle, size, angle);
        if (status != kUdxOk) return status;
        // The flag is part of its own condition and is not cleared in this class, so once text
        // goes out as paths it continues that way on this descriptor.
        if (desc_->noCulling || noCulling_ || rotatedText_ || desc_->textAsPaths) {
            desc_->textAsPaths = 1;
        } else if (((job_->options2 & kPsOpt2UnlockFonts) || complexText_) && attributes_.handle) {
            FMDisableNativeText(attributes_.handle);
        }
        return kUdxOk;
    }

    int SetMapping(const UdxMapping* mapping) override {
        CgiContext* context = ContextOf(desc_);
        POINT corners[2] = {{desc_->visibleRect.left, desc_->visibleRect.top},
                            {desc_->visibleRect.right, desc_->visibleRect.bottom}};
        // The visible rectangle is kept in world units but stands for a fixed area of the device.
        // It is taken to device units under the old mapping and brought back under the new one, so
        // these calls cannot change places. An edge at 1000 with 10 units per pixel is pixel 100,
        // and becomes 500 with 5 units per pixel.
        CgiWorldToDevice(context, corners, corners, 2);
        const int result = UdxGdiDevice::SetMapping(mapping);
        CgiDeviceToWorld(context, corners, corners, 2);
        desc_->visibleRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        return result;
    }

    int SnapVectorToDevice(WorldPoint* origin, WorldPoint* end) override {
        CgiContext* context = ContextOf(desc_);
        auto snap = [](double world, double toDevice) {
            const double exact = world * toDevice;
            double device = std::trunc(exact);
            if (device == 0 && exact > -0.5 && exact < 0.5) device = exact < 0 ? -1 : 1;
            return device;
        };
        // World extents are divisors here and must not be 0.
        const double sx = double(context->deviceExt.cx) / context->worldExt.cx;
        const double sy = double(context->deviceExt.cy) / context->worldExt.cy;
        // The vector is cut to whole device units and turned back into world units. At 0.25 pixels
        // per unit, a length of 37 is 9.25 pixels, cut to 9, which gives 36. Subtracting as double
        // avoids integer overflow for ends that lie far apart.
        const double dx = snap(double(end->x) - origin->x, sx), dy = snap(double(end->y) - origin->y, sy);
        return PlaceSnapped(origin, end, static_cast<int64_t>(std::trunc(dx / sx)),
                            static_cast<int64_t>(std::trunc(dy / sy)));
    }

  protected:
    // While separating, the stops have been reduced to amounts of one plate and no longer carry
    // the hues a path around the wheel would need.
    int FountainAroundWheel() const override { return Separating() ? 0 : 1; }
    int TextComplexFills() const override { return (job_->options2 & kPsOpt2PrinterCapability9) ? 1 : 0; }
    bool PrintsCmyk() const override { return false; }
    bool PrefillsBackground() const override { return true; }
    bool PatternsUnculled() const override { return true; }

  private:
    bool noCulling_ = false;
    bool rotatedText_ = false;
    bool complexText_ = false;
};

} // namespace

// The descriptor is the job itself, and the GDI descriptor is taken from it, so a job without one
// gets no device.
UdxDevice* UdxPrintJobDeviceMake(UdxFront* front, void* descriptor) {
    auto* job = static_cast<PrintJob*>(descriptor);
    if (!job || !job->gdi) return nullptr;
    return UdxKeepValid(new (std::nothrow) UdxPrintJobDevice(front, job));
}

UdxDevice* UdxPrinterDeviceMake(UdxFront* front, void* descriptor) {
    auto* head = static_cast<UdxPrinterHead*>(descriptor);
    auto* job = head ? static_cast<PrintJob*>(head->job) : nullptr;
    if (!job || !(head->gdi || job->gdi)) return nullptr;
    // The descriptor in the head wins over the one in the job, which serves as a fallback. The
    // job's own pointer is left as it is.
    UdxGdiDesc* gdi = head->gdi ? head->gdi : job->gdi;
    return UdxKeepValid(new (std::nothrow) UdxPrinterDevice(front, gdi, job));
}
