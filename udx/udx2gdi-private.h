// The GDI device of types 1 and 2, which the display device and the print drivers derive from:
// paths, text and clips drawn on a Windows device context through the GDI renderers. Seen only
// inside the output engine.
#pragma once

#include "udxdib.h"
#include "udxgdi.h"

#include "cliparea.h"
#include "clrcms.h"
#include "mapimage.h"
#include "namedimg.h"
#include "palmain.h"
#include "udxpath.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The number of clips that can be in force at once, and the size of clips_. With ten on the stack,
// SetClippingRegion refuses an eleventh with kUdxClipFailed instead of writing past the array.
constexpr int kClipDepth = 10;

// The descriptor holds its context as an untyped pointer, and this cast does not test it. A null
// comes back as null, which the constructor and Valid check for; the drawing methods use the
// result directly.
inline CgiContext* ContextOf(const UdxGdiDesc* desc) {
    return static_cast<CgiContext*>(desc->context);
}

// Tells the fills that cannot be given to text as one plain colour. The second test is a range, so
// it depends on the order of the fill kinds: a kind inserted between kFillMonoBitmap1 and
// kFillTexture is treated as complex too.
inline bool IsComplexKind(int kind) {
    return kind == kFillFountain || (kind >= kFillMonoBitmap1 && kind <= kFillTexture);
}

// Text state is set up in order: BeginTextGroup picks the fill or outline, SetTextStyle realises
// the font from that group's matrix, the draw calls use both, and EndTextGroup finishes the mask
// and releases the font. Clips form a stack of tokens. The flattening methods share one point
// buffer and one count buffer, so the contents last only until the next method that flattens.
class UdxGdiDevice : public UdxDriver {
  public:
    // Construction can fail without a signal of its own: the mask fill may not be allocated and
    // the context may be null. Test Valid before using the device, as UdxKeepValid does.
    UdxGdiDevice(UdxFront* front, UdxGdiDesc* desc) : desc_(desc) {
        owner = front;
        desc_->clipLayer = nullptr;
        // The caller's callbacks must be copied before the next line resets the descriptor's set.
        // PlayContainer, PlayLens and PlayPatternNested call through this copy.
        saved_ = desc_->callbacks;
        InitCallbackSet(&desc_->callbacks);
        void* address = nullptr;
        // If this allocation fails, mask_ stays null and Valid reports the device as unusable.
        if (MemAllocLock(&maskHandle_, &address, kFillRecordSize)) {
            mask_ = static_cast<UdxFill*>(address);
            FillInitDefault(mask_, nullptr);
            mask_->kind = kFillUniform;
            ClrInitRgbBlack(&mask_->uniform.colour);
        }
        std::memset(&textStyle_, 0, sizeof textStyle_);
        TransfoIdentity(&textMatrix_);
        // The context can still be null here, since Valid is only asked after construction.
        if (ContextOf(desc_))
            SetPolyFillMode(ContextOf(desc_)->dc, desc_->polyFillMode == WINDING ? WINDING : ALTERNATE);
        // The call hands back the precision that was in force, and the destructor puts it back.
        savedPrecision_ = ClipSetPrecision(0);
    }

    ~UdxGdiDevice() override {
        ClipSetPrecision(savedPrecision_);
        ReleaseFont();
        // Clips still in force are undone newest first, the reverse of the order in which they
        // were selected.
        while (clipDepth_ > 0)
            GdiRestoreClipRegion(desc_, clips_[--clipDepth_]);
        // A zero handle means the block was never allocated; the two buffers exist only if
        // EnsureBuffers was called.
        for (MemHandle* h : {&pointsHandle_, &countsHandle_, &maskHandle_}) {
            if (*h) {
                MemUnlock(*h);
                MemFree(*h);
            }
        }
    }

    bool Valid() const { return mask_ != nullptr && ContextOf(desc_) != nullptr; }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }

    int IsRectVisible(const WorldRect* rect) override {
        CgiContext* context = ContextOf(desc_);
        if (CgiRectVisible(context, rect)) return 1;
        // The second chance is a plain overlap test against the clip box. Both boxes are put in
        // order first, because either axis may run backwards. The comparisons include the edges,
        // so a rectangle of no width still counts: with x from 10 to 10 and a clip from 0 to 10,
        // 10 <= 10 and 10 >= 0 both hold.
        WorldRect clip;
        CgiGetClipBox(context, &clip);
        const int32_t l = std::min(rect->left, rect->right), r = std::max(rect->left, rect->right);
        const int32_t b = std::min(rect->top, rect->bottom), t = std::max(rect->top, rect->bottom);
        const int32_t cl = std::min(clip.left, clip.right), cr = std::max(clip.left, clip.right);
        const int32_t cb = std::min(clip.top, clip.bottom), ct = std::max(clip.top, clip.bottom);
        return l <= cr && r >= cl && b <= ct && t >= cb ? 1 : 0;
    }

    // Text gets a fill or an outline from here, not both: the outline is taken only when there is
    // no fill to paint. The fill and outline pointers are kept, not copied, so what they point to
    // must live until EndTextGroup.
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        textStyle_ = style ? *style : UdxStyle{};
        if (matrix)
            textMatrix_ = *matrix;
        else
            TransfoIdentity(&textMatrix_);
        textBox_ = box ? *box : WorldRect{};
        const UdxFill* fill = style ? style->fill : nullptr;
        if (!fill || fill->kind == kFillNone) {
            textFill_ = nullptr;
            textOutline_ = style ? style->outline : nullptr;
        } else {
            textFill_ = fill;
            textOutline_ = nullptr;
            // A complex fill is painted through a mask. The text itself is drawn with the uniform
            // black mask_, between this GdiPrepareFill call with 1 and the one with 0 in
            // EndTextGroup.
            if (IsComplexKind(fill->kind) && mask_) {
                maskedFill_ = fill;
                textFill_ = mask_;
                masked_ = 1;
                GdiPrepareFill(desc_, &textBox_, fill, 1);
            }
        }
        return kUdxOk;
    }

    int EndTextGroup() override {
        // Closes what BeginTextGroup opened, with the same box and fill. It has to run before
        // maskedFill_ is cleared below.
        if (masked_) GdiPrepareFill(desc_, &textBox_, maskedFill_, 0);
        masked_ = 0;
        maskedFill_ = nullptr;
        // SetTextStyle only ever turns this on, so without the reset here later groups would go on
        // being drawn as paths.
        desc_->textAsPaths = 0;
        ReleaseFont();
        return kUdxOk;
    }

    // Relies on BeginTextGroup having run, since textFill_, masked_ and textMatrix_ all come from
    // there.
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override {
        CgiContext* context = ContextOf(desc_);
        const int technology = GdiTechnology(context);
        // Filled text becomes paths when the style also has a visible outline, or when a masked
        // fill goes to a raster printer. Once set, the choice holds for the rest of the group,
        // even if a later style would not need it.
        if (textFill_ && ((style && style->outline && !(style->outline->flags & kOutlineNone)) ||
                          (masked_ && technology == DT_RASPRINTER)))
            desc_->textAsPaths = 1;
        attributes_.font = font;
        attributes_.style = fontStyle;
        attributes_.size = size;
        attributes_.angle = angle;
        // The old font must go before its handle is overwritten, or it could no longer be
        // released.
        ReleaseFont();
        // For a metafile the font is realised without a context.
        attributes_.handle = FMRealizeFont(technology == DT_METAFILE ? nullptr : context, font, fontStyle,
                                           size, &textMatrix_, angle, 0);
        return kUdxOk;
    }

    // A single character is a run of one, so it goes through the same tiny-text test and fill
    // choice as DrawChars.
    int DrawChar(uint32_t character, const WorldPoint* position) override {
        const uint16_t code = static_cast<uint16_t>(character);
        return DrawChars(1, &code, position);
    }

    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override {
        if (count <= 0) return kUdxOk;
        if (TextIsTiny(this, &attributes_, &textMatrix_, desc_->greekingThreshold)) {
            // The bars take the group's current fill and outline, not those of the style as given.
            // Within a masked group they are therefore drawn with mask_, like the letters they
            // replace.
            UdxStyle style = textStyle_;
            style.fill = textFill_;
            style.outline = textOutline_;
            TextDrawGreekBars(this, attributes_.handle, &attributes_, characters, count, positions,
                              &textMatrix_, attributes_.angle, &style);
            return kUdxOk;
        }
        int32_t angles[256];
        // Runs are cut to the size of the angles array on the stack: 600 characters go out as 256,
        // 256 and 88. Each piece gets the one angle from SetTextStyle, repeated for every
        // character.
        for (int at = 0; at < count; at += 256) {
            const int n = std::min(256, count - at);
            std::fill(angles, angles + n, attributes_.angle);
            GdiDrawTextFilled(desc_, attributes_.handle, &attributes_, characters + at, n, positions + at,
                              &textMatrix_, angles, textFill_, textOutline_, 0, &textBox_, nullptr);
        }
        return kUdxOk;
    }

    // Unlike BeginTextGroup, this can leave both a fill and an outline in force, and it prepares
    // no mask. A null style clears both.
    int SetTextFillOutline(const UdxStyle* style) override {
        textStyle_ = style ? *style : UdxStyle{};
        textFill_ = textStyle_.fill;
        textOutline_ = textStyle_.outline;
        return kUdxOk;
    }

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override {
        // The constructor clears the layer, so it is fetched when the first path is drawn. While
        // the owner returns null, the next path asks again.
        if (!desc_->clipLayer && owner) desc_->clipLayer = owner->GetClipLayer();
        // Inside a masked group a path is part of the mask, so it is drawn with mask_ and no
        // outline, whatever its own style says.
        if (masked_) {
            GdiDrawPath(desc_, count, points, types, mask_, nullptr, 0, bounds, extent);
        } else {
            GdiDrawPath(desc_, count, points, types, style ? style->fill : nullptr,
                        style ? style->outline : nullptr, 0, bounds, extent);
        }
        return kUdxOk;
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord, UdxWord) override {
        return DrawImageClipped(style, image, kind, rect, placement, bounds, 0, nullptr, nullptr);
    }

    int DrawImageTransformed(UdxStyle* style, void* image, int kind, int count, const WorldPoint* clip,
                             const PathNodeType* types, const WorldRect* rect, const WorldRect* bounds,
                             const TransfoMatrix* matrix, UdxWord) override {
        return DrawImageClipped(style, image, kind, rect, matrix, bounds, count, clip, types);
    }

    // One-bit pictures (kinds 0-2) show the style's fill under them and their black pixels in the
    // outline's colour.
    int DrawImageClipped(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                         const TransfoMatrix* placement, const WorldRect* bounds, int count,
                         const WorldPoint* clip, const PathNodeType* types) {
        // A missing picture or rectangle means nothing to draw and is reported as success.
        if (!image || !rect) return kUdxOk;
        const CgiImageTarget target{ContextOf(desc_), static_cast<PaletteContext*>(desc_->palette), 0,
                                    nullptr, nullptr};
        // colours.pen may point at this local, so it has to stay in scope until CgiDrawImage
        // returns.
        UdxFill pen{};
        CgiImageColours colours{style ? style->fill : nullptr, nullptr};
        const UdxOutline* outline = style ? style->outline : nullptr;
        if (kind >= 0 && kind <= 2 && outline && !(outline->flags & kOutlineNone)) {
            pen.kind = kFillUniform;
            pen.uniform.colour = outline->colour;
            colours.pen = &pen;
        }
        CgiDrawImage(&target, static_cast<NamedImage*>(image), rect, placement, bounds, &colours, nullptr,
                     types, clip, count, count > 0);
        return kUdxOk;
    }

    // Pushes one clip. Each failure returns before clips_ or clipDepth_ is touched, so
    // ClearClipping should be called only for a call that returned kUdxOk; otherwise it would
    // remove an earlier clip.
    int SetClippingRegion(const ClipArea* area) override {
        if (!EnsureBuffers()) return kUdxNoMemory;
        if (!area || clipDepth_ >= kClipDepth) return kUdxClipFailed;
        int total = 0, polygons = 0;
        if (area->kind == kClipAreaPolygon) {
            if (area->polygon.count > 0 && (!area->polygon.points || !area->polygon.types))
                return kUdxClipFailed;
            int groupIndex = 0;
            PathFlattenToPolygons(this, area->polygon.types, area->polygon.points, area->polygon.count,
                                  desc_->flatteningLevel, points_, counts_, &polygons, nullptr, &groupIndex);
            // The flattener leaves one count per polygon, and the region needs their sum: polygons
            // of 5 and 4 points give a total of 9.
            for (int i = 0; i < polygons; ++i)
                total += counts_[i];
        } else if (area->kind == kClipAreaRect) {
            PathFromBox(area->rect.left, area->rect.top, area->rect.right, area->rect.bottom, points_,
                        nullptr);
            // A box takes five points, because the first corner is repeated to close it. The zero
            // after it ends the list of counts.
            counts_[0] = 5;
            counts_[1] = 0;
            total = 5;
            polygons = 1;
        } else {
            return kUdxClipFailed;
        }
        if (polygons == 0) return kUdxClipFailed;
        // Zero means the region was not selected. Any other value is the token
        // GdiRestoreClipRegion needs to undo this clip.
        const int token = GdiSelectClipRegion(desc_, points_, total, polygons, counts_);
        if (!token) return kUdxClipFailed;
        clips_[clipDepth_++] = token;
        return kUdxOk;
    }

    // Removes only the newest clip, not all of them. With none in force it does nothing and still
    // succeeds.
    int ClearClipping() override {
        if (clipDepth_ > 0) GdiRestoreClipRegion(desc_, clips_[--clipDepth_]);
        return kUdxOk;
    }

    int QueryCapability(int code, const void* argument) override {
        // The listed codes are refused and any code not named here is answered with 1, so a
        // capability this device lacks needs its own case.
        switch (code) {
        case 1:
        case 2:
        case 4:
        case 6:
        case 13:
        case 14:
        case 22:
            return 0;
        case kCapFill: {
            const auto* fill = static_cast<const UdxFill*>(argument);
            if (!fill) return 0;
            if (fill->kind == kFillPostScript) return desc_->refusePostScriptFills == 0 ? 1 : 0;
            return 1;
        }
        default:
            return 1;
        }
    }

    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        CgiWorldToDevice(ContextOf(desc_), in, out, count);
    }
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        CgiDeviceToWorld(ContextOf(desc_), in, out, count);
    }

    // Rounds a vector to whole device units and converts it back to world units. With a world
    // extent of 1000 and a device extent of 300, a length of 5 becomes 5 * 300 / 1000 = 1 unit,
    // then 1 * 1000 / 300 = 3. The products are 64-bit so that large coordinates do not overflow.
    int SnapVectorToDevice(WorldPoint* origin, WorldPoint* end) override {
        CgiContext* context = ContextOf(desc_);
        auto snap = [](int64_t v, int64_t num, int64_t den) {
            // The division drops the fraction, so short vectors reach zero and need the next step.
            // The sign there allows for flipped axes: a length of 2 with extents 1000 and -300
            // gives -1, which converts back to +3.
            int64_t d = v * num / den;
            // Short of a unit but not nothing: one unit the way the exact value points.
            if (d == 0 && v != 0 && num != 0) d = (v > 0) == ((num > 0) == (den > 0)) ? 1 : -1;
            return d;
        };
        const int64_t dx = snap(int64_t(end->x) - origin->x, context->deviceExt.cx, context->worldExt.cx);
        const int64_t dy = snap(int64_t(end->y) - origin->y, context->deviceExt.cy, context->worldExt.cy);
        return PlaceSnapped(origin, end, dx * context->worldExt.cx / context->deviceExt.cx,
                            dy * context->worldExt.cy / context->deviceExt.cy);
    }

    // The origin moved onto the device grid and the end at the snapped world vector from it.
    int PlaceSnapped(WorldPoint* origin, WorldPoint* end, int64_t wx, int64_t wy) {
        CgiContext* context = ContextOf(desc_);
        POINT p = *origin;
        // Going to device units and back moves the point onto the grid, since device points are
        // whole numbers.
        CgiWorldToDevice(context, &p, &p, 1);
        CgiDeviceToWorld(context, &p, &p, 1);
        *origin = p;
        // The sum is 64-bit, so a vector leaving the 32-bit range stops at its limit instead of
        // wrapping round to the other side.
        end->x = static_cast<LONG>(std::clamp<int64_t>(p.x + wx, INT32_MIN, INT32_MAX));
        end->y = static_cast<LONG>(std::clamp<int64_t>(p.y + wy, INT32_MIN, INT32_MAX));
        return 1;
    }

    int GetFountainSteps() override { return desc_->fountainSteps; }

    // Works on the caller's set in saved_, not on the one in the descriptor. Either pointer may be
    // null, so the set can be read without changing it or replaced without reading it.
    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override {
        if (old) *old = saved_;
        if (set) saved_ = *set;
        return 1;
    }

    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        CgiContext* context = ContextOf(desc_);
        HBRUSH brush = ClrCreateBrush(static_cast<const PaletteContext*>(desc_->palette), context->dc, colour,
                                      desc_->colourMode);
        if (!brush) return kUdxFailed;
        HGDIOBJ oldBrush = SelectObject(context->dc, brush);
        // The null pen keeps the polygon from getting a border in whatever pen was selected
        // before.
        HGDIOBJ oldPen = SelectObject(context->dc, GetStockObject(NULL_PEN));
        const int done = CgiPolygon(context, points, count);
        // GDI does not delete an object that is still selected, so the old pen and brush go back
        // before DeleteObject.
        SelectObject(context->dc, oldPen);
        SelectObject(context->dc, oldBrush);
        DeleteObject(brush);
        return done ? kUdxOk : kUdxFailed;
    }

    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        CgiContext* context = ContextOf(desc_);
        // Width 0 gives a line one pixel wide whatever the mapping.
        HPEN pen = CreatePen(PS_SOLID, 0,
                             ClrToColorRef(static_cast<const PaletteContext*>(desc_->palette), colour,
                                           desc_->colourMode == 2));
        if (!pen) return kUdxFailed;
        HGDIOBJ old = SelectObject(context->dc, pen);
        const int done = CgiPolyline(context, points, count);
        SelectObject(context->dc, old);
        DeleteObject(pen);
        return done ? kUdxOk : kUdxFailed;
    }

    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override {
        MemHandle handle = 0;
        void* address = nullptr;
        // The fill is a temporary record of its own, so mask_ keeps its black for masked text.
        if (!MemAllocLock(&handle, &address, kFillRecordSize)) return kUdxNoMemory;
        auto* fill = static_cast<UdxFill*>(address);
        FillInitDefault(fill, nullptr);
        fill->kind = kFillUniform;
        fill->uniform.colour = *colour;
        GdiRenderFill(desc_, count, points, types, fill, nullptr);
        MemUnlock(handle);
        MemFree(handle);
        return kUdxOk;
    }

    // Splits the path into figures at each start node, flattens them one at a time into the shared
    // buffers and draws each as a polyline.
    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override {
        if (!EnsureBuffers()) return kUdxNoMemory;
        for (int s = 0; s < count;) {
            int e = s + 1;
            while (e < count && !NodeIsStart(types[e]))
                ++e;
            // A figure of a single node has no line to draw.
            if (e - s > 1) {
                int polygons = 0, groupIndex = 0;
                // Cleared so that a count left by an earlier flattening is not taken for this
                // figure's.
                counts_[0] = 0;
                PathFlattenToPolygons(this, types + s, points + s, e - s, desc_->flatteningLevel, points_,
                                      counts_, &polygons, nullptr, &groupIndex);
                if (counts_[0] > 0) {
                    const int n = counts_[0];
                    // Flattening yields a closed polygon, whose last point returns to the start.
                    // An open figure must not show that closing line, so its last point is
                    // dropped: 4 flattened points are drawn as 3.
                    const bool closedFigure =
                        points[s].x == points[e - 1].x && points[s].y == points[e - 1].y;
                    PolylineSolid(points_, closedFigure ? n : n - 1, colour);
                }
            }
            s = e;
        }
        return kUdxOk;
    }

    // Takes 0 for alternate and 1 for winding; any other value returns 0 and leaves the mode
    // alone. The change is made on the device context only, so RestoreFillRule can go back to the
    // descriptor's mode.
    int SetFillRule(int rule) override {
        if (rule != 0 && rule != 1) return 0;
        SetPolyFillMode(ContextOf(desc_)->dc, rule == 0 ? ALTERNATE : WINDING);
        return 1;
    }

    int RestoreFillRule() override {
        SetPolyFillMode(ContextOf(desc_)->dc, desc_->polyFillMode == WINDING ? WINDING : ALTERNATE);
        return 1;
    }

    int PlayContainer(int index) override {
        return saved_.container ? saved_.container(owner, index, saved_.userData) : 0;
    }
    int PlayLens(int index) override { return saved_.lens ? saved_.lens(owner, index, saved_.userData) : 0; }

    // Plays a pattern on another context through a front of its own. The descriptor is copied
    // because the nested device writes to the one it is given, clearing its clip layer and
    // resetting its callbacks.
    int PlayPatternNested(void* target, int index) override {
        auto* copy = new (std::nothrow) UdxGdiDesc(*desc_);
        if (!copy) return 0;
        copy->context = target;
        // The descriptor's own set was reset by the constructor, so the nested front has to be
        // given the saved callbacks.
        copy->callbacks = saved_;
        auto* front = new (std::nothrow) UdxFront(kUdxGdi, copy);
        int result = 0;
        if (front) {
            if (owner) owner->AdoptNestedDevice(front);
            if (saved_.pattern) result = saved_.pattern(front, index, saved_.userData);
            // The front works on the copied descriptor, so it is deleted first.
            delete front;
        }
        delete copy;
        return result;
    }

    int SetMapping(const UdxMapping* mapping) override {
        return UdxContextSetMapping(ContextOf(desc_), mapping);
    }
    int GetMapping(UdxMapping* mapping) override { return UdxContextGetMapping(ContextOf(desc_), mapping); }

    int GetCurveTextThreshold() override { return 1; }
    int SetColorTransform(ColorFilterList*) override { return 0; }
    int DriverPrivate1(UdxWord) override { return 0; }
    void DriverPrivate2(UdxWord) override {}
    int DriverPrivate3(UdxWord) override { return kUdxNotSupported; }
    // The fourth private operation; the print drivers share it.
    int DriverPrivate4(UdxWord) override { return 2; }

    // The fifth private operation: the point and count buffers, made on first need.
    int EnsureBuffers() {
        // A block that already has a handle is kept, which makes repeated calls cheap. If only the
        // points could be allocated, they stay and the next call tries just the counts.
        auto take = [](MemHandle* handle, void** address, int32_t size) {
            return *handle || MemAllocLock(handle, address, size);
        };
        // Starting from the current pointers matters: for a block already held, nothing writes to
        // p or c, and the old address is stored back unchanged.
        void* p = points_;
        void* c = counts_;
        const bool ok = take(&pointsHandle_, &p, kGdiPoolPoints * int(sizeof(POINT))) &&
                        take(&countsHandle_, &c, (kGdiPoolPolygons + 1) * int(sizeof(int32_t)));
        points_ = static_cast<POINT*>(p);
        counts_ = static_cast<int32_t*>(c);
        return ok ? 1 : 0;
    }

  protected:
    void ReleaseFont() {
        // Clearing the handle afterwards lets SetTextStyle, EndTextGroup and the destructor each
        // call this without releasing a font twice.
        if (attributes_.handle) FMReleaseFont(attributes_.handle);
        attributes_.handle = 0;
    }

    // 1 from a BeginTextGroup with a complex fill until EndTextGroup, and 0 otherwise.
    int masked_ = 0;
    // Belongs to the caller: the device changes it in place but does not free it, so it must
    // outlive the device.
    UdxGdiDesc* desc_;
    UdxCallbackSet saved_{};
    MemHandle maskHandle_ = 0;
    // Lives in the block of maskHandle_ and is uniform black from construction on.
    UdxFill* mask_ = nullptr;
    POINT* points_ = nullptr;
    MemHandle pointsHandle_ = 0;
    int32_t* counts_ = nullptr;
    MemHandle countsHandle_ = 0;
    // Tokens from GdiSelectClipRegion, oldest first; only the first clipDepth_ entries are in use.
    int clips_[kClipDepth] = {};
    int clipDepth_ = 0;
    int savedPrecision_ = 1;
    UdxStyle textStyle_{};
    // Either the caller's fill or mask_, and null when the text has no fill.
    const UdxFill* textFill_ = nullptr;
    const UdxOutline* textOutline_ = nullptr;
    const UdxFill* maskedFill_ = nullptr;
    TransfoMatrix textMatrix_{};
    // Kept so that both GdiPrepareFill calls of a group get the same box.
    WorldRect textBox_{};
    UdxTextAttributes attributes_{};
};

// A device just made, or null (and the device deleted) when it could not get what it needs.
template <class Device> UdxDevice* UdxKeepValid(Device* device) {
    // A null device is passed through as it is, so the result of a failed allocation can be handed
    // in directly.
    if (device && !device->Valid()) {
        delete device;
        return nullptr;
    }
    return device;
}
