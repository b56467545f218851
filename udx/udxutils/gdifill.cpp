// Paths filled on a device context: uniform and PostScript fills with brushes, fountains through
// a clip region shaped like the path or, where none can be used, by exclusive-or masking; the
// clip regions of the GDI device; and the metafile route, which uses neither.
#include "udxgdi.h"
#include "udxdib.h"

#include "clrcms.h"
#include "cliparea.h"
#include "fountain.h"
#include "palmain.h"

#include <algorithm>
#include <new>

namespace {

bool OutlineShown(const UdxOutline* outline) {
    return outline && !(outline->flags & kOutlineNone);
}

// The kinds from kFillMonoBitmap1 to kFillTexture are tested as one numeric range, so their enum
// values must stay together. Uniform and PostScript fills fall outside it and are painted with a
// plain brush.
bool IsComplexKind(int kind) {
    return kind == kFillFountain || (kind >= kFillMonoBitmap1 && kind <= kFillTexture);
}

CgiContext* ContextOf(const UdxGdiDesc* desc) {
    return static_cast<CgiContext*>(desc->context);
}

// Records how MakeFillClip limited the painting, so that ReleaseFillClip can undo it the same way.
// The token is the saved context level for kind 2 and stays 0 for kind 1.
struct FillClip {
    int kind; // 1 the clip-stack layer, 2 a region of our own
    int token;
};

// Selects the brush with the null pen and the fill mode, draws the polygons, selects back.
int FillWithBrush(const UdxGdiDesc* desc, HBRUSH brush, const POINT* points, const int32_t* counts,
                  int polygons, int total) {
    HDC dc = ContextOf(desc)->dc;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Any stored mode other than WINDING is taken as ALTERNATE, so SetPolyFillMode gets one of its
    // two valid values.
    const int oldMode = SetPolyFillMode(dc, desc->polyFillMode == WINDING ? WINDING : ALTERNATE);
    const int done = GdiFillPolygons(desc, points, counts, polygons, total);
    // The old objects go back before the return because callers delete their brush next, and a GDI
    // brush must not be deleted while it is selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetPolyFillMode(dc, oldMode);
    return done ? 1 : 0;
}

// Paints one group of polygons. A result of 0 ends the loop in GdiRenderFill, which happens on
// failure and also after a complex fill through a clip: that clip was made from the whole path, so
// one painting is enough.
int FillGroup(UdxGdiDesc* desc, const UdxFill* fill, const POINT* points, const int32_t* counts, int polygons,
              int total, bool clipped, const WorldRect* pathBounds, const WorldRect* box) {
    if (total <= 0) return 1;
    HDC dc = ContextOf(desc)->dc;
    HBRUSH made = nullptr, brush = nullptr;
    switch (fill->kind) {
    case kFillUniform:
        made = brush = ClrCreateBrush(static_cast<const PaletteContext*>(desc->palette), dc,
                                      &fill->uniform.colour, desc->colourMode);
        if (!brush) return 0;
        break;
    case kFillPostScript:
        brush = UdxGetPostScriptBrush();
        if (!brush) return 0;
        break;
    default:
        if (!IsComplexKind(fill->kind)) return 0;
        if (clipped) {
            GdiComplexFill(desc, points, total, pathBounds, box, fill, 1, counts, polygons, 0);
            return 0;
        }
        // Without a clip the group is painted black between two exclusive-or passes. Take a pixel
        // 0x5A and a fill value 0x33: the first pass gives 0x69. Outside the path the second pass
        // gives 0x69 ^ 0x33 = 0x5A, the old pixel; inside, black has made it 0, and 0 ^ 0x33 =
        // 0x33, the fill.
        brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        break;
    }
    const int done = FillWithBrush(desc, brush, points, counts, polygons, total);
    // Brushes from GetStockObject and UdxGetPostScriptBrush leave made null, so just the brush
    // created here is deleted.
    if (made) DeleteObject(made);
    return done;
}

// Tries to confine painting to the path and returns null when it can't, which sends GdiRenderFill
// to the masking route. With a device clip set on the clip layer, the original nodes and types are
// pushed there; otherwise the flattened polygons become a GDI region. A non-null result must go to
// ReleaseFillClip.
FillClip* MakeFillClip(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                       const GdiPolygons& polygons) {
    if (desc->clipLayer && desc->clipLayer->IsDeviceClipSet()) {
        ClipArea area{};
        area.kind = kClipAreaPolygon;
        area.polygon.count = count;
        area.polygon.points = const_cast<POINT*>(points);
        area.polygon.types = const_cast<PathNodeType*>(types);
        if (desc->clipLayer->AddClippingRegion(&area, 1, 0) != kUdxOk) return nullptr;
        auto* clip = new (std::nothrow) FillClip{1, 0};
        // With no record to return, nobody could take the region off later, so it is removed at
        // once.
        if (!clip) desc->clipLayer->RemoveLastClippingRegion();
        return clip;
    }
    // A single node with this bit set rules out the region route for the whole path.
    for (int i = 0; i < count; ++i)
        if (types[i] & 0x02) return nullptr;
    const int token =
        GdiSelectClipRegion(desc, polygons.points, polygons.total, polygons.polygons, polygons.counts);
    // A zero token needs no clean-up here: GdiSelectClipRegion has already put the context back.
    if (!token) return nullptr;
    auto* clip = new (std::nothrow) FillClip{2, token};
    if (!clip) GdiRestoreClipRegion(desc, token);
    return clip;
}

// The clip layer gives up its last region, so anything pushed after MakeFillClip must be removed
// before this call. The clip must not be null.
void ReleaseFillClip(UdxGdiDesc* desc, FillClip* clip) {
    if (clip->kind == 1)
        desc->clipLayer->RemoveLastClippingRegion();
    else
        GdiRestoreClipRegion(desc, clip->token);
    delete clip;
}

// --- metafile route ---
int FillPathSolidRgb(UdxGdiDesc* desc, const POINT* points, const PathNodeType* types, int count,
                     COLORREF rgb) {
    // The top byte of a COLORREF can mark a palette index or palette-relative colour. Masking it
    // off leaves a plain RGB value: 0x02FF8040 becomes 0x00FF8040.
    HBRUSH brush = CreateSolidBrush(rgb & 0xFFFFFF);
    if (!brush) return 0;
    GdiPolygons polygons;
    // A path that can't be flattened, or that yields no polygons, counts as done; 0 comes from a
    // failed brush or a failed drawing.
    int done = 1;
    if (GdiFlattenPath(desc, types, points, count, &polygons) && polygons.polygons > 0)
        done =
            FillWithBrush(desc, brush, polygons.points, polygons.counts, polygons.polygons, polygons.total);
    DeleteObject(brush);
    return done;
}

// Passed to FillBand as its user pointer. The failure is kept here because RenderFillMetafile does
// not read any result from the ClipFountain calls.
struct BandTarget {
    UdxGdiDesc* desc;
    int failed;
};

// Receives one fountain band, already shaped as a path, and fills it in a single colour. An empty
// band is a success; a failed one returns 0 and also leaves its mark in the target.
int32_t FillBand(const POINT* points, const PathNodeType* types, int32_t count, uint32_t colour, void* user) {
    auto* target = static_cast<BandTarget*>(user);
    if (count <= 0) return 1;
    if (!FillPathSolidRgb(target->desc, points, types, count, colour)) {
        target->failed = 1;
        return 0;
    }
    return 1;
}

// Reduces each fill to solid polygons: one for a uniform colour, a series of bands for a fountain.
// The two-pass masking is avoided, so nothing here depends on the pixels already on the device.
int RenderFillMetafile(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                       const UdxFill* fill, const WorldRect* box) {
    switch (fill->kind) {
    case kFillUniform: {
        const COLORREF rgb = ClrToDeviceColorRef(static_cast<const PaletteContext*>(desc->palette),
                                                 ContextOf(desc)->dc, &fill->uniform.colour, 0);
        return FillPathSolidRgb(desc, points, types, count, rgb);
    }
    case kFillFountain: {
        BandTarget target{desc, 0};
        // A step count of zero or less in the description means 20 bands.
        const int steps = desc->fountainSteps > 0 ? desc->fountainSteps : 20;
        switch (fill->fountain.type) {
        case kFountainLinear:
            ClipFountainLinear(points, types, count, box, steps, fill, FillBand, &target);
            break;
        case kFountainRadial:
            ClipFountainRadial(points, types, count, box, steps, fill, FillBand, &target);
            break;
        case kFountainConical:
            ClipFountainConical(points, types, count, box, steps, fill, FillBand, &target);
            break;
        case kFountainSquare:
            ClipFountainSquare(points, types, count, box, steps, fill, FillBand, &target);
            break;
        default:
            break;
        }
        return target.failed ? 0 : 1;
    }
    // These kinds have no polygon form here, so the path is filled with a middle grey in their
    // place.
    case kFillPostScript:
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        return FillPathSolidRgb(desc, points, types, count, RGB(128, 128, 128));
    default:
        return 1;
    }
}

} // namespace

// Changes the brush alone: the pen and the polygon fill mode are whatever the context already has
// selected, unlike in FillWithBrush.
int GdiFillPolygonColor(const UdxGdiDesc* desc, const POINT* points, int count, const ColorRecord* colour) {
    CgiContext* context = ContextOf(desc);
    HBRUSH brush = ClrCreateBrush(static_cast<const PaletteContext*>(desc->palette), context->dc, colour,
                                  desc->colourMode);
    if (!brush) return 0;
    HGDIOBJ old = SelectObject(context->dc, brush);
    const int done = CgiPolygon(context, points, count);
    SelectObject(context->dc, old);
    DeleteObject(brush);
    return done ? 1 : 0;
}

// Turns flattened polygons into a device region and selects it as the clip. The result is the
// saved context level, which must be handed to GdiRestoreClipRegion, or 0 when refused, with the
// context as it was before the call.
int GdiSelectClipRegion(UdxGdiDesc* desc, const POINT* points, int total, int polygons,
                        const int32_t* counts) {
    CgiContext* context = ContextOf(desc);
    const int level = CgiSave(context);
    if (!level) return 0;
    // Every failure after the save must leave through here, or the saved level would stay on the
    // context.
    auto refuse = [context, level] {
        CgiRestore(context, level);
        return 0;
    };
    const int technology = GdiTechnology(context);
    const bool enhanced = GetObjectType(context->dc) == OBJ_ENHMETADC;
    const int setting = UdxGetClippingForFills();
    // The setting holds one bit for each class of device, and a raster printer is tested first. A
    // setting of 5, for example, allows enhanced metafiles (4) and other devices (1) but not
    // raster printers (2).
    const int bit = technology == DT_RASPRINTER ? 2 : enhanced ? 4 : 1;
    if (!(setting & bit)) return refuse();
    const int maxPoints = technology == DT_RASPRINTER ? 600 : 1000;
    const int maxPolygons = technology == DT_RASPRINTER ? 30 : 50;
    // The limits themselves are refused: on a raster printer 599 points pass and 600 do not. The
    // polygon limit also keeps deviceCounts within its 50 entries, so raising it means enlarging
    // that array.
    if (total >= maxPoints || polygons >= maxPolygons || polygons < 1) return refuse();
    auto* scratch = static_cast<POINT*>(UdxGetWorkBuffer(kUdxClipScratch));
    if (!scratch) return refuse();
    constexpr int kScratchPoints = kUdxWorkBufferSizes[kUdxClipScratch] / static_cast<int>(sizeof(POINT));
    INT deviceCounts[50];
    int gathered = 0, at = 0;
    for (int i = 0; i < polygons; ++i) {
        // The count is passed by address and may come back changed. The source offset therefore
        // advances by counts[i], while the scratch offset advances by n.
        int n = counts[i];
        POINT* device = CgiMakeDevicePolygon(context, points + at, &n);
        at += counts[i];
        if (!device) return refuse();
        // Tested before the copy, since the device counts may differ from the total checked above.
        // The refusal waits until the block has been freed.
        const bool fits = gathered + n <= kScratchPoints;
        if (fits) std::copy(device, device + n, scratch + gathered);
        // The device polygon arrives as a pointer into a locked global block, so its handle is
        // looked up from the pointer to unlock and free it.
        HGLOBAL block = GlobalHandle(device);
        GlobalUnlock(block);
        GlobalFree(block);
        if (!fits) return refuse();
        // Refuses the region when two polygons begin at the same device point. Each earlier start
        // is the sum of the counts before it: with counts 4 and 3, polygon 1 starts at scratch[4],
        // and polygon 2, now being checked, at scratch[7].
        for (int k = 0; k < i; ++k) {
            int start = 0;
            for (int m = 0; m < k; ++m)
                start += deviceCounts[m];
            if (n > 0 && deviceCounts[k] > 0 && scratch[start].x == scratch[gathered].x &&
                scratch[start].y == scratch[gathered].y)
                return refuse();
        }
        deviceCounts[i] = n;
        gathered += n;
    }
    const int mode = desc->polyFillMode == WINDING ? WINDING : ALTERNATE;
    HRGN region = polygons == 1 ? CreatePolygonRgn(scratch, deviceCounts[0], mode)
                                : CreatePolyPolygonRgn(scratch, deviceCounts, polygons, mode);
    if (!region) return refuse();
    // SelectClipRgn replaces the present clip instead of narrowing it, so the new region is first
    // cut to the present clip box; otherwise the fill could paint beyond it.
    if (!enhanced) {
        WorldRect clip;
        CgiGetClipBox(context, &clip);
        RECT box;
        CgiWorldToDeviceRect(context, &clip, &box);
        // The mapping to device units may swap the sides, so min and max put them in order.
        HRGN rect = CreateRectRgn(std::min(box.left, box.right), std::min(box.top, box.bottom),
                                  std::max(box.left, box.right), std::max(box.top, box.bottom));
        if (!rect || CombineRgn(region, region, rect, RGN_AND) == ERROR) {
            if (rect) DeleteObject(rect);
            DeleteObject(region);
            return refuse();
        }
        DeleteObject(rect);
    }
    const int selected = SelectClipRgn(context->dc, region);
    // SelectClipRgn works with a copy of the region, so this handle can be deleted whether or not
    // the selection succeeded.
    DeleteObject(region);
    if (selected == ERROR) return refuse();
    // With both the null pen and the null brush selected, these polygons go to the metafile
    // context without painting anything.
    if (enhanced) {
        HGDIOBJ oldPen = SelectObject(context->dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(context->dc, GetStockObject(NULL_BRUSH));
        CgiPolyPolygon(context, points, counts, polygons);
        SelectObject(context->dc, oldPen);
        SelectObject(context->dc, oldBrush);
    }
    return level;
}

// Also undoes everything else changed on the context since the matching save, because it restores
// the whole saved level.
int GdiRestoreClipRegion(UdxGdiDesc* desc, int token) {
    if (!token) return 0;
    return CgiRestore(ContextOf(desc), token);
}

// Runs one pass of a complex fill. With drawNow set, the pass is complete in itself and needs a
// clip. With drawNow 0 it is half of the masking pair: prepare is nonzero for the first pass and 0
// for the last. Fountain painters are not told which half they are in, as the same exclusive-or
// both applies and removes the pattern.
int GdiComplexFill(UdxGdiDesc* desc, const POINT* points, int count, const WorldRect* pathBounds,
                   const WorldRect* box, const UdxFill* fill, int drawNow, const int32_t* counts,
                   int polygons, int prepare) {
    if (fill->kind >= kFillMonoBitmap1 && fill->kind <= kFillTexture) {
        // The tile cache lives from the first pass to the last, so that the second exclusive-or
        // pass reuses the bands of the first.
        const bool first = drawNow || prepare, last = drawNow || !prepare;
        if (first) GdiTileCacheReset(0);
        const int done =
            fill->kind <= kFillMonoBitmap2
                ? GdiFillMonoBitmap(desc, points, count, pathBounds, box, fill->kind, fill, drawNow, counts,
                                    polygons)
                : GdiFillTiles(desc, pathBounds, box, fill, drawNow, counts, polygons, fill->kind);
        if (last) GdiTileCacheReset(1);
        return done;
    }
    if (fill->kind != kFillFountain) return 0;
    const FillFountain* fountain = &fill->fountain;
    switch (fountain->type) {
    case kFountainLinear:
        return GdiFountainLinear(desc, points, count, box, pathBounds, fountain, drawNow);
    case kFountainRadial:
        return GdiFountainRadial(desc, box, pathBounds, fountain, drawNow);
    case kFountainConical:
        return GdiFountainConical(desc, box, pathBounds, fountain, drawNow);
    case kFountainSquare:
        return GdiFountainSquare(desc, points, count, box, pathBounds, fountain, drawNow);
    default:
        return 0;
    }
}

// Runs the fill in a fixed order: clip or first masking pass, then the groups, then release or
// second masking pass. On the device route the result is 1 whatever the painters answer; a 0 can
// come from the metafile route.
int GdiRenderFill(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                  const UdxFill* fill, const WorldRect* box) {
    if (!fill || fill->kind == kFillNone || count <= 0) return 1;
    CgiContext* context = ContextOf(desc);
    if (GdiTechnology(context) == DT_METAFILE)
        return RenderFillMetafile(desc, count, points, types, fill, box);
    WorldRect pathBounds;
    GdiPathBounds(context, points, count, &pathBounds);
    GdiPolygons polygons;
    if (!GdiFlattenPath(desc, types, points, count, &polygons)) return 1;
    // The extent grows by the flattened points, not by pathBounds, which is measured over all path
    // nodes, curve control points included.
    if (polygons.total > 0) {
        WorldRect flat;
        GdiPathBounds(context, polygons.points, polygons.total, &flat);
        GdiGrowExtent(&flat);
    }
    if (polygons.polygons == 0) return 1;
    const bool complex = IsComplexKind(fill->kind);
    FillClip* clip = nullptr;
    if (complex) {
        clip = MakeFillClip(desc, count, points, types, polygons);
        // If the first masking pass fails, the function leaves before any black is painted, since
        // black is right only between the two passes.
        if (!clip && !GdiComplexFill(desc, polygons.points, polygons.total, &pathBounds, box, fill, 0,
                                     polygons.counts, polygons.polygons, 1))
            return 1;
    }
    int first = 0, at = 0;
    for (int g = 0; g < polygons.groupCount && first < polygons.polygons; ++g) {
        // The group size is held to the polygons that remain, so the counts are not read past
        // their end.
        const int n = std::min<int>(polygons.groups[g], polygons.polygons - first);
        int total = 0;
        for (int i = 0; i < n; ++i)
            total += polygons.counts[first + i];
        if (!FillGroup(desc, fill, polygons.points + at, polygons.counts + first, n, total, clip != nullptr,
                       &pathBounds, box))
            break;
        first += n;
        at += total;
    }
    if (complex) {
        // The second masking pass runs even when the loop stopped early, because the pixels
        // outside the path get their old values back from it.
        if (clip)
            ReleaseFillClip(desc, clip);
        else
            GdiComplexFill(desc, polygons.points, polygons.total, &pathBounds, box, fill, 0, polygons.counts,
                           polygons.polygons, 0);
    }
    return 1;
}

// Runs a masking pass without a path, using the box as the path bounds too. The mode becomes
// prepare: nonzero for the first pass, 0 for the last, and both must be given the same box and
// fill to cancel out.
int GdiPrepareFill(UdxGdiDesc* desc, const WorldRect* box, const UdxFill* fill, int mode) {
    if (!fill || !box || !IsComplexKind(fill->kind)) return 0;
    return GdiComplexFill(desc, nullptr, 0, box, box, fill, 0, nullptr, 0, mode);
}

// Draws outline and fill in the order set by kOutlineBehind, and gathers the touched area in
// extent if one is given. A failed step skips those after it, but the previous extent is still put
// back.
int GdiDrawPath(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                const UdxFill* fill, const UdxOutline* outline, UdxWord, const WorldRect* box,
                WorldRect* extent) {
    // A path of one point has no fill; a closed one is a dot of its outline's caps.
    if (count < 1) return 1;
    if (extent) GdiEmptyExtent(extent);
    // The extent is shared state that the drawing calls add to, so the earlier one is kept and
    // restored for a caller that is gathering its own.
    WorldRect* previous = GdiSetExtent(extent);
    CgiContext* context = ContextOf(desc);
    int result = 1;
    if (OutlineShown(outline) && (outline->flags & kOutlineBehind))
        result = GdiRenderOutline(context, types, points, count, outline, desc->flatteningLevel, desc->miter,
                                  nullptr, desc);
    // An open path gets no fill; one closed subpath is enough for the whole path to go to
    // GdiRenderFill.
    if (result && fill && fill->kind != kFillNone && PathHasClosedSubpath(types, count)) {
        // Complex fills are laid out over the box, so without one the drawing fails here, and an
        // outline due on top is not drawn either.
        if (IsComplexKind(fill->kind) && !box)
            result = 0;
        else
            result = GdiRenderFill(desc, count, points, types, fill, box);
    }
    if (result && OutlineShown(outline) && !(outline->flags & kOutlineBehind))
        result = GdiRenderOutline(context, types, points, count, outline, desc->flatteningLevel, desc->miter,
                                  nullptr, desc);
    GdiSetExtent(previous);
    // Left beyond right means nothing was gathered. A flat extent is widened by one unit each way:
    // left and right both 100 become 99 and 101, and top and bottom both 50 become 51 and 49, as
    // top is the larger value.
    if (extent && extent->left <= extent->right) {
        if (extent->left == extent->right) --extent->left, ++extent->right;
        if (extent->top == extent->bottom) ++extent->top, --extent->bottom;
    }
    return result;
}
