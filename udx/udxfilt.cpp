// The filter base, the clip-stack layer and the complex-object filter.
#include "udxfilt.h"
#include "udxdib.h"

#include "fountband.h"
#include "psinterp.h"
#include "mapimage.h"
#include "namedimg.h"
#include "udxgdi.h"
#include "udxpath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// --- filter base -------------------------------------------------------------------------------

UdxDevice* UdxFilter::CloneOnto(UdxDevice* driver) {
    // The forwarders from here to ClearClipping hand their arguments and the result of the next
    // device straight through. A layer overrides just the calls it changes, so a method left alone
    // in a derived filter behaves as if the layer were not there. They use next without a test, so
    // it must be set before the first call.
    return next->CloneOnto(driver);
}
int UdxFilter::IsRectVisible(const WorldRect* rect) {
    return next->IsRectVisible(rect);
}
int UdxFilter::BeginTextObject(void* textObject) {
    return next->BeginTextObject(textObject);
}
int UdxFilter::EndTextObject() {
    return next->EndTextObject();
}
int UdxFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
    return next->BeginTextGroup(style, matrix, box);
}
int UdxFilter::EndTextGroup() {
    return next->EndTextGroup();
}
int UdxFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) {
    return next->SetTextStyle(style, font, fontStyle, size, angle);
}
int UdxFilter::DrawChar(uint32_t character, const WorldPoint* position) {
    return next->DrawChar(character, position);
}
int UdxFilter::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    return next->DrawChars(count, characters, positions);
}
int UdxFilter::DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                         const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                         int length, const WorldRect* box) {
    return next->DrawText8(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
}
int UdxFilter::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                              const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                              int length, const WorldRect* box) {
    return next->SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
}
int UdxFilter::SetTextFillOutline(const UdxStyle* style) {
    return next->SetTextFillOutline(style);
}
int UdxFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                         const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    return next->PolyCurve(style, count, points, types, bounds, extent);
}
int UdxFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                         const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                         UdxWord word2) {
    return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}
int UdxFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                         const WorldRect* bounds, WorldRect* extent) {
    return next->Rectangle(style, cx, cy, width, height, radius, angle, bounds, extent);
}
int UdxFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                       int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return next->Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}
int UdxFilter::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    return next->AddClippingRegion(region, mode, allowEmulation);
}
int UdxFilter::RemoveLastClippingRegion() {
    return next->RemoveLastClippingRegion();
}
int UdxFilter::ClearClipping() {
    return next->ClearClipping();
}

// Turns the rectangle into a path and sends it to this layer's own PolyCurve, not to the next
// device's. An override of PolyCurve therefore sees rectangles too: the clip layer clips them and
// the complex-object filter emulates their fill and outline by the same code as for free paths.
int UdxFilter::RectangleAsPath(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                               int angle, const WorldRect* bounds, WorldRect* extent) {
    return UdxRectangleAsPolyCurve(this, style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxFilter::EllipseAsPath(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                             int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return UdxEllipseAsPolyCurve(this, style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

// --- text drawn as glyph curves by a layer -----------------------------------------------------

void UdxTextState::Begin(const UdxStyle* groupStyle, const TransfoMatrix* groupMatrix,
                         const WorldRect* groupBox) {
    // The old font handle goes back first, because the reset on the next line overwrites it and
    // the font could no longer be released.
    Release();
    *this = UdxTextState{};
    // The style is copied but its fill and outline remain pointers into the caller's records, so
    // those must outlive the text group. Null arguments leave the cleared style and box, and a
    // null matrix becomes the identity, so later glyph calls have a usable matrix.
    if (groupStyle) style = *groupStyle;
    if (groupMatrix)
        matrix = *groupMatrix;
    else
        TransfoIdentity(&matrix);
    if (groupBox) box = *groupBox;
}

void UdxTextState::Realize(int font, uint32_t fontStyle, int size, int angle) {
    // Gives back the font of the previous style before the attributes are replaced, so one state
    // holds at most one realized font. The matrix goes into the new font as well, so Begin has to
    // come before Realize.
    Release();
    attributes = {font, fontStyle, size, angle, 0};
    attributes.handle = FMRealizeFont(nullptr, font, fontStyle, size, &matrix, angle, 0);
}

void UdxTextState::Release() {
    // The handle is zeroed after the release, which makes a second call harmless. Callers rely on
    // that: Begin, Realize, the end of a group and the layer's destructor may each call this on a
    // state that has no font.
    if (attributes.handle) FMReleaseFont(attributes.handle);
    attributes.handle = 0;
}

int UdxTextState::DrawGlyphs(UdxDevice* device, int count, const uint16_t* characters,
                             const WorldPoint* positions, int failure) {
    // Draws one path per character, positions[i] belonging to characters[i]. The first glyph that
    // cannot be fetched or drawn ends the run with the caller's failure code, and the glyphs
    // before it stay on the device.
    for (int i = 0; i < count; ++i) {
        PlacedGlyph glyph;
        if (!TextGetPlacedGlyph(attributes.handle, characters[i], attributes.angle, &matrix, positions[i],
                                &glyph))
            return failure;
        int result = kUdxOk;
        // A glyph without nodes, such as a blank, draws nothing and counts as success. The glyph
        // is freed before the result is tested, so a failing draw does not leak it.
        if (glyph.count > 0)
            result = device->PolyCurve(&style, glyph.count, glyph.points, glyph.types, &box, nullptr);
        TextFreeGlyph(&glyph);
        if (result != kUdxOk) return failure;
    }
    return kUdxOk;
}

int UdxTextState::DrawAsCurves(UdxDevice* device, int count, const uint16_t* characters,
                               const WorldPoint* positions) {
    // Text marked tiny is replaced by bars instead of curves, and the result of that drawing is
    // not reported: this branch returns kUdxOk. Larger text goes down as glyph curves and does
    // report failure.
    if (tiny) {
        TextDrawGreekBars(device, attributes.handle, &attributes, characters, count, positions, &matrix,
                          attributes.angle, &style);
        return kUdxOk;
    }
    return TextAsCurves(device, attributes.handle, &attributes, characters, count, positions, &matrix,
                        attributes.angle, &style, &box, nullptr)
               ? kUdxOk
               : kUdxFailed;
}

// --- clip-stack layer --------------------------------------------------------------------------

namespace {

// The longest point list that FillPolygonSolid and PolylineSolid accept while the clip is
// emulated. A longer one returns kUdxClipFailed before a node type array is built for it.
constexpr size_t kNodeTypeBuffer = 12000;

// The user data that ClipPath hands back to the callbacks below. One record serves a whole
// ClipPath call, so what the callbacks leave in it describes the shape and not a single piece. The
// solid callbacks use the colour, and CurvePiece uses the style, bounds and extent instead.
struct ClippedPieces {
    UdxDevice* device;
    const ColorRecord* colour;
    const UdxStyle* style;
    const WorldRect* bounds;
    WorldRect* extent;
    // Set by a piece the device refused and not cleared by later pieces that succeed.
    int failed;
};

int FillPiece(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* p = static_cast<ClippedPieces*>(user);
    // An empty piece is skipped without being a failure. A refused piece is noted in the record
    // while the callback still returns 1, so a device error is kept apart from the value handed
    // back to ClipPath.
    if (count > 0 && p->device->FillPathSolid(points, types, count, p->colour) != kUdxOk) p->failed = 1;
    return 1;
}

int StrokePiece(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* p = static_cast<ClippedPieces*>(user);
    if (count > 0 && p->device->StrokePathSolid(points, types, count, p->colour) != kUdxOk) p->failed = 1;
    return 1;
}

int CurvePiece(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* p = static_cast<ClippedPieces*>(user);
    // The bounds are those of the whole path, not of this piece. A fill measured against its
    // bounds, such as a tile sized in per cent, then keeps its size and place when the clip cuts
    // the path into several pieces.
    if (count > 0 && p->device->PolyCurve(p->style, count, points, types, p->bounds, p->extent) != kUdxOk)
        p->failed = 1;
    return 1;
}

// The pieces of a clipped polyline split at every start node; runs of two or more points go down.
int PolylinePiece(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* p = static_cast<ClippedPieces*>(user);
    int32_t begin = 0;
    for (int32_t i = 1; i <= count; ++i) {
        // The step at i == count closes the last run, and being tested first it keeps types[count]
        // from being read. With the nodes start, line, line, start, line the cut at 3 sends points
        // 0 to 2, and the cut at 5 sends points 3 and 4. A start node followed directly by another
        // gives a run of one point, which is dropped.
        if (i == count || (types[i] & kNodeKindMask) == kNodeStart) {
            if (i - begin >= 2 && p->device->PolylineSolid(points + begin, i - begin, p->colour) != kUdxOk)
                p->failed = 1;
            begin = i;
        }
    }
    return 1;
}

// The comparisons include the edges, so rectangles that merely touch count as meeting: one ending
// at x = 10 meets one that begins at x = 10. Both arguments must already be ordered, which is why
// IsRectVisible swaps its sides first.
bool Meets(const WorldRect& a, const WorldRect& b) {
    // y grows upwards: top >= bottom.
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

} // namespace

UdxClipStackLayer::UdxClipStackLayer(int flatteningLevel, int miterParameter)
    : level(flatteningLevel), miter(miterParameter) {}

// Frees what the layer owns apart from the nodes: the realized font, the current intersection and
// the saved intersection of each lower level. The driver's clip is not touched here.
UdxClipStackLayer::~UdxClipStackLayer() {
    text_.Release();
    delete stack;
    ClipAreaFree(&intersection);
    for (ClipArea& area : below_)
        ClipAreaFree(&area);
}

// Makes the new level's intersection from the one before it. On success below_ is one entry
// longer, and DeleteLast(true) takes that entry back. On failure neither below_ nor the
// intersection has changed, so the caller must drop the node without restoring.
bool UdxClipStackLayer::FoldIn(ClipStackNode* node) {
    // The intersection under the new level is kept, so that a pop needs no recomputing.
    ClipArea copy{};
    if (intersection.kind != kClipAreaNone && !ClipAreaCopy(&intersection, &copy, 0)) return false;
    try {
        // The saved entry takes over the old area's arrays, and the copy becomes the current
        // intersection two steps later. The copy is made first so that Accumulate can change it
        // without touching what a pop will bring back. If the push fails, the copy is the one to
        // free, since the intersection still owns the original arrays.
        below_.push_back(intersection);
    } catch (const std::bad_alloc&) {
        ClipAreaFree(&copy);
        return false;
    }
    intersection = copy;
    node->Accumulate(&intersection);
    Reshape();
    return true;
}

// Rebuilds the two forms derived from the intersection: the shape that ClipPath cuts against and
// the bounds that IsRectVisible tests. It must run after every change of the intersection, or
// geometry would be clipped by the region of another level.
void UdxClipStackLayer::Reshape() {
    ClipAreaToShape(&intersection, &shape);
    // Cleared first because an area that is neither a rectangle nor a polygon with points sets no
    // bounds, and those of the previous level would otherwise remain.
    bounds = {};
    if (intersection.kind == kClipAreaRect) {
        bounds.left = intersection.rect.left;
        bounds.top = intersection.rect.top;
        bounds.right = intersection.rect.right;
        bounds.bottom = intersection.rect.bottom;
    } else if (intersection.kind == kClipAreaPolygon && intersection.polygon.count > 0) {
        PathBounds(intersection.polygon.points, intersection.polygon.count, &bounds);
    }
}

// Offers the whole intersection to the driver and decides who clips from now on. If the driver
// takes it, geometryPasses is 1 and the drawing calls go straight down. If it refuses and
// emulation is allowed, geometryPasses is 0 and this layer cuts the shapes itself. The node may be
// null when a lower level is being set again after a pop.
int UdxClipStackLayer::SetIntersection(ClipStackNode* node, int allowEmulation) {
    const bool perRegion = next->QueryCapability(kCapClipPerRegion, nullptr) != 0;
    // A driver without a clip per region holds a single one, so the old clip is taken off before
    // the new intersection is set. A driver with a clip per region keeps those of the lower
    // levels, and the new one goes on top of them.
    if (!perRegion && driverClipSet) {
        next->ClearClipping();
        driverClipSet = 0;
    }
    // Nothing to clip by: the stack is empty or the intersection has no area kind. Shapes pass
    // straight through, and the driver has already been cleared above if it held the single clip.
    if (!stack || intersection.kind == kClipAreaNone) {
        geometryPasses = 1;
        return kUdxOk;
    }
    if (next->SetClippingRegion(&intersection) == kUdxOk) {
        driverClipSet = 1;
        geometryPasses = 1;
        // Records that this level has a clip in the driver. RemoveLastClippingRegion reads it to
        // know whether a clip has to come off, and RestoreFromLevel reads it to find the state of
        // the levels that remain.
        if (node) node->owner = 1;
        return kUdxOk;
    }
    if (node) node->owner = 0;
    if (allowEmulation) {
        geometryPasses = 0;
        return kUdxOk;
    }
    // Without emulation the refused level must not stay on the stack. With a clip per region the
    // lower clips still stand in the driver, so dropping the node and reading back their state is
    // enough. With a single clip the lower one was cleared above, so the pop also has to set it
    // again.
    if (perRegion) {
        DeleteLast(true);
        RestoreFromLevel();
    } else {
        RemoveLastClippingRegion();
    }
    return kUdxClipFailed;
}

int UdxClipStackLayer::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    // An intersection on top of a clip that is already emulated is refused at once when the caller
    // will not accept emulation. The stack and the driver are left as they were.
    if (!allowEmulation && !geometryPasses && mode == ClipStackNode::kIntersect) return kUdxClipFailed;
    auto* node = new (std::nothrow) ClipStackNode(mode, region, 0);
    if (!node) return kUdxClipFailed;
    if (stack)
        top_->Append(node);
    else
        stack = node;
    top_ = node;
    if (!FoldIn(node)) {
        // No intersection was saved for this node, so it is dropped without a restore. With a
        // restore, the pop would take the entry that belongs to the level below.
        DeleteLast(false);
        return kUdxClipFailed;
    }
    return SetIntersection(node, allowEmulation);
}

// Unlinks and frees the top node. With restore it also brings back the intersection saved when
// that node was added, which keeps below_ and the stack at the same depth. It does not touch the
// driver's clip or geometryPasses; the callers settle those.
void UdxClipStackLayer::DeleteLast(bool restore) {
    if (!stack) return;
    ClipStackNode* last = top_;
    top_ = last->previous;
    if (top_) top_->next = nullptr;
    if (last == stack) stack = top_ = nullptr;
    delete last;
    // The current intersection belongs to the removed level and is freed before the saved one
    // replaces it. The saved entry moves back with its arrays, so it is popped without being
    // freed.
    if (!restore) return;
    // The intersection under the level taken off.
    ClipAreaFree(&intersection);
    intersection = below_.back();
    below_.pop_back();
    Reshape();
}

void UdxClipStackLayer::RestoreFromLevel() {
    driverClipSet = 0;
    geometryPasses = 1;
    if (!stack) return;
    // For drivers with a clip per region the top level alone decides whether shapes pass, while
    // driverClipSet says whether some level has a clip in the driver. With a lower level taken by
    // the driver and an emulated one above it, geometryPasses is 0 and driverClipSet is 1 at the
    // same time.
    geometryPasses = top_->owner ? 1 : 0;
    for (ClipStackNode* node = stack; node; node = node->next)
        if (node->owner) driverClipSet = 1;
}

int UdxClipStackLayer::RemoveLastClippingRegion() {
    if (!stack) return kUdxOk;
    // The driver's clip is taken off before DeleteLast, because the test reads the owner flag of
    // the node that is about to be freed.
    const bool perRegion = next->QueryCapability(kCapClipPerRegion, nullptr) != 0;
    // One clip per level: only a level that reached the driver is taken off it.
    if (perRegion ? top_->owner != 0 : driverClipSet != 0) next->ClearClipping();
    if (!perRegion) driverClipSet = 0;
    DeleteLast(true);
    if (perRegion)
        RestoreFromLevel();
    else
        SetIntersection(nullptr, 1);
    return kUdxOk;
}

int UdxClipStackLayer::ClearClipping() {
    // A cleared clip ends the regions kept here too: otherwise the shapes after it would still be
    // clipped by them, wherever the driver's own clip stands.
    while (stack)
        RemoveLastClippingRegion();
    return next->ClearClipping();
}

int UdxClipStackLayer::IsDeviceClipSet() {
    return driverClipSet;
}

int UdxClipStackLayer::IsClipEmulated() {
    return geometryPasses ? 0 : 1;
}

UdxDevice* UdxClipStackLayer::GetClipLayer() {
    return this;
}

int UdxClipStackLayer::IsRectVisible(const WorldRect* rect) {
    // Without emulation the next device answers. Under emulation the test uses the bounding box of
    // the clip, so a rectangle near a slanted polygon may be reported visible although nothing of
    // it will show. A null rectangle counts as visible.
    if (geometryPasses) return next->IsRectVisible(rect);
    if (!rect) return 1;
    WorldRect r = *rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.bottom > r.top) std::swap(r.bottom, r.top);
    return Meets(r, bounds) ? 1 : 0;
}

int UdxClipStackLayer::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                 const PathNodeType* types, const WorldRect* pathBounds, WorldRect* extent) {
    // Under an emulated clip the shape is drawn in up to three steps, and their order gives the
    // stacking: an outline that lies behind, then the clipped fill, then an outline that lies in
    // front. Both outline calls are given this layer as their device, so what they draw is clipped
    // here as well.
    if (geometryPasses) return next->PolyCurve(style, count, points, types, pathBounds, extent);
    const UdxOutline* outline = style ? style->outline : nullptr;
    const bool hasOutline = outline && !(outline->flags & kOutlineNone);
    if (hasOutline && (outline->flags & kOutlineBehind) &&
        !UdxRenderOutline(this, types, points, count, outline, level, miter))
        return kUdxClipFailed;
    const UdxFill* fill = style ? style->fill : nullptr;
    if (fill && fill->kind != kFillNone) {
        // The pieces carry the fill alone; the outline is stroked here round the whole path.
        UdxOutline none{};
        none.flags = kOutlineNone;
        UdxStyle pieceStyle = *style;
        pieceStyle.outline = &none;
        ClippedPieces pieces{next, nullptr, &pieceStyle, pathBounds, extent, 0};
        if (!ClipPath(points, types, count, &shape, CurvePiece, &pieces) || pieces.failed)
            return kUdxClipFailed;
    }
    if (hasOutline && !(outline->flags & kOutlineBehind) &&
        !UdxRenderOutline(this, types, points, count, outline, level, miter))
        return kUdxClipFailed;
    return kUdxOk;
}

int UdxClipStackLayer::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                                 int angle, const WorldRect* pathBounds, WorldRect* extent) {
    if (geometryPasses)
        return next->Rectangle(style, cx, cy, width, height, radius, angle, pathBounds, extent);
    // A rectangle cut by the clip is in general no longer a rectangle, so it becomes a path that
    // PolyCurve can cut. Ellipses take the same way below.
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, pathBounds, extent);
}

int UdxClipStackLayer::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                               int end, int pie, int angle, const WorldRect* pathBounds, WorldRect* extent) {
    if (geometryPasses)
        return next->Ellipse(style, cx, cy, width, height, start, end, pie, angle, pathBounds, extent);
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, pathBounds, extent);
}

// The common part of FillPathSolid and StrokePathSolid under an emulated clip. It is reached when
// geometryPasses is 0, so the shape built by Reshape matches the current intersection.
int UdxClipStackLayer::ClippedSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                    const ColorRecord* colour, bool stroke) {
    ClippedPieces pieces{next, colour, nullptr, nullptr, nullptr, 0};
    if (!ClipPath(points, types, count, &shape, stroke ? StrokePiece : FillPiece, &pieces)) return kUdxFailed;
    return kUdxOk;
}

int UdxClipStackLayer::FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                     const ColorRecord* colour) {
    if (geometryPasses) return next->FillPathSolid(points, types, count, colour);
    return ClippedSolid(points, types, count, colour, false);
}

int UdxClipStackLayer::StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                       const ColorRecord* colour) {
    if (geometryPasses) return next->StrokePathSolid(points, types, count, colour);
    return ClippedSolid(points, types, count, colour, true);
}

int UdxClipStackLayer::FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    if (geometryPasses) return next->FillPolygonSolid(points, count, colour);
    // Fewer than two points enclose nothing and count as drawn. The same test keeps the node type
    // writes below within the array.
    if (count < 2) return kUdxOk;
    if (static_cast<size_t>(count) > kNodeTypeBuffer) return kUdxClipFailed;
    nodeTypes_.assign(count, kNodeLine);
    // ClipPath needs a type for each point, so the list is written as one closed subpath: the
    // first node starts it, the last is a line, and both carry the close flag. Five points become
    // start, three plain lines and a closing line. FillPathSolid then runs its own clipping
    // branch, as geometryPasses is still 0.
    nodeTypes_[0] = kNodeStart | kNodeClose;
    nodeTypes_[count - 1] = kNodeLine | kNodeClose;
    return FillPathSolid(points, nodeTypes_.data(), count, colour);
}

int UdxClipStackLayer::PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    if (geometryPasses) return next->PolylineSolid(points, count, colour);
    if (count < 2) return kUdxOk;
    if (static_cast<size_t>(count) > kNodeTypeBuffer) return kUdxClipFailed;
    nodeTypes_.assign(count, kNodeLine);
    // No close flag is set, so the line stays open and is not joined from its last point to its
    // first. PolylinePiece then splits the clipped result, since one polyline can leave the clip
    // and enter it again.
    nodeTypes_[0] = kNodeStart;
    ClippedPieces pieces{next, colour, nullptr, nullptr, nullptr, 0};
    if (!ClipPath(points, nodeTypes_.data(), count, &shape, PolylinePiece, &pieces)) return kUdxFailed;
    return kUdxOk;
}

// Text under an emulated clip goes down as glyph curves, which this layer clips like any path.
int UdxClipStackLayer::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                      const WorldRect* box) {
    // The group is recorded even when the driver draws the text itself. A clip added in the middle
    // of the group may switch to emulation, and DrawChars then needs the style, matrix and box
    // given here.
    text_.Begin(style, matrix, box);
    return next->BeginTextGroup(style, matrix, box);
}

int UdxClipStackLayer::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                    int angle) {
    // A null fill or outline in the new style keeps the one from the group, so a style change can
    // replace either of them alone.
    if (style && style->fill) text_.style.fill = style->fill;
    if (style && style->outline) text_.style.outline = style->outline;
    // The font is released before the attributes are overwritten, as the new record starts with
    // handle 0. That 0 also tells DrawChars that it still has to realize the font if the clip
    // becomes emulated after this call.
    text_.Release();
    text_.attributes = {font, fontStyle, size, angle, 0};
    if (geometryPasses) return next->SetTextStyle(style, font, fontStyle, size, angle);
    text_.Realize(font, fontStyle, size, angle);
    return kUdxOk;
}

int UdxClipStackLayer::EndTextGroup() {
    text_.Release();
    return next->EndTextGroup();
}

int UdxClipStackLayer::DrawChar(uint32_t character, const WorldPoint* position) {
    if (geometryPasses) return next->DrawChar(character, position);
    const uint16_t code = static_cast<uint16_t>(character);
    return DrawChars(1, &code, position);
}

int UdxClipStackLayer::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    if (geometryPasses) return next->DrawChars(count, characters, positions);
    // The clip may have begun after the group's style was set.
    if (!text_.attributes.handle)
        text_.Realize(text_.attributes.font, text_.attributes.style, text_.attributes.size,
                      text_.attributes.angle);
    // The glyphs are drawn through this layer, not the next one, so each outline passes PolyCurve
    // and is cut by the clip.
    return text_.DrawGlyphs(this, count, characters, positions, kUdxClipFailed);
}

int UdxClipStackLayer::DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                                 const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                                 int length, const WorldRect* box) {
    if (geometryPasses)
        return next->DrawText8(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
    int n = 0;
    // A positive length is taken as it stands, and the text may then hold zero bytes. With zero or
    // a negative length the text ends at its first zero byte. Null text gives no characters, and
    // nothing is drawn.
    while (text && (length > 0 ? n < length : text[n] != 0))
        ++n;
    // Bytes above 127 widen with their sign.
    std::vector<uint16_t> wide(n);
    // The byte 0xE9 becomes 0xFFE9 and not 0x00E9, while 0x41 stays 0x0041. The glyph lookup
    // receives these widened codes.
    for (int i = 0; i < n; ++i)
        wide[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    // A state of its own keeps this single call from disturbing the style and font that text_
    // holds for an open group. Its font has to be released here by hand after the drawing.
    UdxTextState run;
    run.Begin(style, matrix, box);
    run.Realize(font, fontStyle, size, angle);
    const int result = run.DrawGlyphs(this, n, wide.data(), positions, kUdxClipFailed);
    run.Release();
    return result;
}

int UdxClipStackLayer::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                 const TransfoMatrix* placement, const WorldRect* imageBounds, UdxWord word1,
                                 UdxWord word2) {
    if (geometryPasses)
        return next->DrawImage(style, image, kind, rect, placement, imageBounds, word1, word2);
    // A rectangular clip and an image that is not slanted need no cutting of pixels: narrowing the
    // bounds is enough. The placement must be axis aligned because two opposite corners describe
    // the clip in the image's space only if its sides stay parallel to the axes.
    if (intersection.kind == kClipAreaRect && (!placement || TransfoIsAxisAligned(placement))) {
        // Only the part of the target under the clip rectangle, taken back into the image's space.
        POINT clip[2] = {{intersection.rect.left, intersection.rect.top},
                         {intersection.rect.right, intersection.rect.bottom}};
        // If the placement cannot be inverted there is no visible part to compute, and the call
        // ends as drawn.
        if (placement && !TransfoApplyInverse(clip, placement, 2)) return kUdxOk;
        WorldRect visible;
        // The inverse may mirror or turn the two corners, so they are put in order again before
        // they are compared.
        PathBounds(clip, 2, &visible);
        WorldRect cut{};
        if (imageBounds)
            cut = *imageBounds;
        else if (rect)
            cut = *rect;
        else
            return next->DrawImage(style, image, kind, rect, placement, imageBounds, word1, word2);
        if (cut.left > cut.right) std::swap(cut.left, cut.right);
        if (cut.bottom > cut.top) std::swap(cut.bottom, cut.top);
        // The visible part is the overlap of both boxes. With bounds from 40 to 200 and a clip
        // from 0 to 100 across, the cut runs from 40 to 100. An overlap without width or height
        // draws nothing and counts as success.
        cut.left = std::max(cut.left, visible.left);
        cut.right = std::min(cut.right, visible.right);
        cut.bottom = std::max(cut.bottom, visible.bottom);
        cut.top = std::min(cut.top, visible.top);
        if (cut.left >= cut.right || cut.bottom >= cut.top) return kUdxOk;
        return next->DrawImage(style, image, kind, rect, placement, &cut, word1, word2);
    }
    // A polygon clip goes down with the image when the driver can take both in one call. An empty
    // polygon lets nothing through, so the image counts as drawn. Other cases fall to the pattern
    // route below.
    if (intersection.kind == kClipAreaPolygon && next->QueryCapability(kCapClippedImage, nullptr)) {
        if (intersection.polygon.count <= 0) return kUdxOk;
        UdxStyle copy = style ? *style : UdxStyle{};
        return next->DrawImageTransformed(&copy, image, kind, intersection.polygon.count,
                                          intersection.polygon.points, intersection.polygon.types, rect,
                                          imageBounds, placement, word1);
    }
    return DrawImageAsPattern(style, image, kind, rect, placement, imageBounds, word1, word2);
}

namespace {

// What the pattern callback needs to draw an image into a tile.
struct ImageJob {
    const UdxStyle* style;
    void* image;
    int kind;
    const WorldRect* rect;
    const TransfoMatrix* placement;
    const WorldRect* bounds;
    UdxWord word1, word2;
};

// Draws into the bottom device of the tile's chain, passing by the layers above it. It returns 1
// for success and 0 for failure, unlike the status codes of the devices, and a missing target is a
// failure.
int DrawImageInTile(UdxDevice* target, int, void* user) {
    const auto* job = static_cast<const ImageJob*>(user);
    if (!target) return 0;
    return target->FindBottom()->DrawImage(job->style, job->image, job->kind, job->rect, job->placement,
                                           job->bounds, job->word1, job->word2) == kUdxOk;
}

} // namespace

int UdxClipStackLayer::DrawImageAsPattern(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                          const TransfoMatrix* placement, const WorldRect* imageBounds,
                                          UdxWord word1, UdxWord word2) {
    // Without a target rectangle the image has no place, so there is nothing to draw and the call
    // succeeds.
    if (!rect) return kUdxOk;
    // One tile a little larger than the image's place, showing the place from its corner; the
    // image is drawn into it by the pattern callback and the place, clipped here, carries it.
    const UdxImagePlace place(*rect, placement, imageBounds);
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = -1;
    // Computed in 64 bits because the sides of a box can lie further apart than a 32-bit number
    // can hold, and a size that does not fit is refused. A box 1000 wide gives a tile of 1020, so
    // the pattern does not repeat inside the image's place.
    const int64_t width = int64_t(place.box.right) - place.box.left + 20,
                  height = int64_t(place.box.top) - place.box.bottom + 20;
    if (width > INT32_MAX || height > INT32_MAX) return kUdxClipFailed;
    fill.pattern.tile.width = static_cast<int32_t>(width);
    fill.pattern.tile.height = static_cast<int32_t>(height);
    fill.pattern.tile.flags = kTileSnap8;
    fill.pattern.area.left = place.box.left;
    fill.pattern.area.top = place.box.top;
    fill.pattern.area.right = static_cast<int32_t>(place.box.left + width);
    fill.pattern.area.bottom = static_cast<int32_t>(place.box.top - height);
    ImageJob job{style, image, kind, rect, placement, imageBounds, word1, word2};
    UdxCallbackSet saved{};
    // The current callbacks are read first, and the copy changes just the pattern procedure and
    // its user data, leaving the others in force. The job lives on this stack frame, so the old
    // set must be back before the method returns.
    next->ExchangeCallbacks(nullptr, &saved);
    UdxCallbackSet drawing = saved;
    drawing.pattern = DrawImageInTile;
    drawing.userData = &job;
    next->ExchangeCallbacks(&drawing, nullptr);
    // The tile cache knows patterns by procedure index only.
    GdiTileCacheReset(0);
    const UdxStyle carrier{&fill, nullptr, nullptr, nullptr, nullptr};
    // The image's place is drawn as an ordinary filled path through this layer. PolyCurve cuts it
    // by the clip, and the driver asks the callback for the tile's contents. The carrier has no
    // outline, so no edge appears round the image.
    const int result =
        PolyCurve(&carrier, kUdxSquareRectNodes, place.points, place.types, &place.box, nullptr);
    GdiTileCacheReset(0);
    next->ExchangeCallbacks(&saved, nullptr);
    return result == kUdxOk ? kUdxOk : kUdxClipFailed;
}

// Finds the four-sided path that the shown part of an image covers in the world, with its bounding
// box. The pattern route and the image colouring in the complex-object filter use that path in
// place of the image.
UdxImagePlace::UdxImagePlace(const WorldRect& rect, const TransfoMatrix* placement, const WorldRect* bounds) {
    WorldRect shown;
    // When no part of the image is shown, the place shrinks to the rectangle's lower left point,
    // so points and box still hold defined values.
    if (!ImageShownRect(&rect, bounds, &shown)) shown = {rect.left, rect.bottom, rect.left, rect.bottom};
    PathFromBox(shown.left, shown.top, shown.right, shown.bottom, points, types);
    if (placement) {
        const WorldRect& b = bounds ? *bounds : rect;
        // The matrix works about the lower left corner of the bounds, or of the rectangle without
        // bounds, and not about the world's origin. With that corner at x = 100 and a scale of 2,
        // a point at 110 moves to 10, is scaled to 20 and comes back to 120, while the corner
        // stays at 100.
        const double x = std::min(b.left, b.right), y = std::min(b.top, b.bottom);
        TransfoMatrix about;
        TransfoIdentity(&about);
        TransfoTranslateReal(&about, -x, -y);
        TransfoConcat(&about, placement);
        TransfoTranslateReal(&about, x, y);
        TransfoApply(points, &about, kUdxSquareRectNodes);
    }
    PathBounds(points, kUdxSquareRectNodes, &box);
}

// A polygon clip area that borrows the path's arrays.
ClipArea UdxPathClipArea(int count, const WorldPoint* points, const PathNodeType* types) {
    // The result owns nothing, so it must not be given to ClipAreaFree and is valid as long as the
    // path's arrays are. The casts serve the field types; the area is meant to be read.
    ClipArea area{};
    area.kind = kClipAreaPolygon;
    area.polygon.count = count;
    area.polygon.points = const_cast<POINT*>(points);
    area.polygon.types = const_cast<PathNodeType*>(types);
    return area;
}

// --- complex-object filter ---------------------------------------------------------------------

namespace {

// The kinds whose record holds a tile. MakeTileAbsolute tests this before calling TileOf, because
// TileOf treats a kind other than the two mono ones as a pattern and would read unrelated fields
// of, say, a uniform fill.
bool IsTiledKind(int kind) {
    return kind == kFillMonoBitmap1 || kind == kFillMonoBitmap2 || kind == kFillColorBitmap ||
           kind == kFillVector;
}

// With this flag the tile's width and height are per cent of the object's bounds instead of world
// units.
constexpr uint16_t kTileRelative = 0x4;

FillTile* TileOf(UdxFill* fill) {
    return fill->kind == kFillMonoBitmap1 || fill->kind == kFillMonoBitmap2 ? &fill->mono.tile
                                                                            : &fill->pattern.tile;
}

const FillTile* TileOf(const UdxFill* fill) {
    return TileOf(const_cast<UdxFill*>(fill));
}

} // namespace

UdxComplexObjectFilter::UdxComplexObjectFilter(int miterParameter) : miter(miterParameter) {}

int UdxComplexObjectFilter::SetMiterParameter(int value) {
    miter = value;
    return kUdxOk;
}

// Returns 1 when copy holds a usable fill with a fixed tile size. With 0 the copy has not been
// written, and the caller must go on using the original.
int UdxComplexObjectFilter::MakeTileAbsolute(const UdxFill* fill, const WorldRect* bounds, UdxFill* copy) {
    if (!fill || !bounds || !IsTiledKind(fill->kind) || !(TileOf(fill)->flags & kTileRelative)) return 0;
    FillCopy(copy, fill);
    FillTile* tile = TileOf(copy);
    // The difference is taken in double so that far sides cannot overflow, and its absolute value
    // allows for unordered bounds. For bounds 2000 wide, a relative width of 25 becomes 2000 * 25
    // * 0.01 = 500 units; fractions are cut off.
    const double width = std::fabs(static_cast<double>(bounds->right) - bounds->left);
    const double height = std::fabs(static_cast<double>(bounds->top) - bounds->bottom);
    tile->width = static_cast<int32_t>(width * tile->width * 0.01);
    tile->height = static_cast<int32_t>(height * tile->height * 0.01);
    // The flag is cleared together with the conversion. If it stayed, the size of 500 would be
    // read as 500 per cent further down.
    tile->flags &= ~kTileRelative;
    return 1;
}

int UdxComplexObjectFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height,
                                      int radius, int angle, const WorldRect* bounds, WorldRect* extent) {
    // Rectangles and ellipses become paths at once, so the decision between the driver and
    // emulation is made in one place, PolyCurve.
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxComplexObjectFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                                    int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

int UdxComplexObjectFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                      const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    const UdxFill* fill = style ? style->fill : nullptr;
    const UdxOutline* outline = style ? style->outline : nullptr;
    std::unique_ptr<UdxFill> absolute(new (std::nothrow) UdxFill);
    if (!absolute) return kUdxNoMemory;
    // The absolute copy is made before the driver is asked, as both ways below may need it: the
    // driver may take the fill but not relative tiles, and the emulation works with fixed tile
    // sizes.
    const bool copied = MakeTileAbsolute(fill, bounds, absolute.get()) != 0;
    const bool fillOk = !fill || next->QueryCapability(kCapFill, fill);
    const bool outlineOk = !outline || next->QueryCapability(kCapOutline, outline);
    const UdxFill* used = fill;
    if (copied && fillOk && outlineOk && !next->QueryCapability(kCapRelativeTiles, fill))
        used = absolute.get();
    // Fill and outline go down together or not at all. If the driver lacks either one, both are
    // drawn separately below. A style is copied just when the fill had to be exchanged, so the
    // caller's record is not changed.
    if (fillOk && outlineOk) {
        if (used == fill) return next->PolyCurve(style, count, points, types, bounds, extent);
        UdxStyle down = *style;
        down.fill = used;
        return next->PolyCurve(&down, count, points, types, bounds, extent);
    }
    if (copied) used = absolute.get();
    int result = BeginGroup();
    if (result != kUdxOk) return result;
    const bool stroked = outline && !(outline->flags & kOutlineNone);
    if (stroked && (outline->flags & kOutlineBehind) &&
        !UdxRenderOutline(this, types, points, count, outline, level, miter))
        return kUdxFailed;
    // An open path gets no fill: at least one close flag is required. The fill stands between the
    // two outline calls, which gives the order behind, fill, front.
    if (used && used->kind != kFillNone && PathHasCloseFlag(count, types)) {
        result = EmulateFill(used, count, points, types, bounds);
        if (result != kUdxOk) return result;
    }
    // The outline goes through this filter and not the next device, so what it draws is checked
    // against the driver's abilities in the same way.
    if (stroked && !(outline->flags & kOutlineBehind) &&
        !UdxRenderOutline(this, types, points, count, outline, level, miter))
        return kUdxFailed;
    return EndGroup();
}

// Answers whether an object must be broken up here instead of being sent down. Kind 1 is text;
// kinds 3 and 4 and the force flag give 1 whatever the style is. For text the answer depends on
// the matrix, the fill and the outline in turn, and one missing ability is enough.
int UdxComplexObjectFilter::NeedsEmulation(int kind, const UdxFill* fill, const UdxOutline* outline,
                                           const TransfoMatrix* matrix, bool force) {
    const bool text = kind == 1;
    if (text && !next->QueryCapability(kCapTextMatrix, matrix) &&
        !next->QueryCapability(kCapTextComplexFill, nullptr) &&
        !next->QueryCapability(kCapOutlinedText, nullptr))
        return 1;
    if (kind == 3 || kind == 4 || force) return 1;
    if (fill) {
        switch (fill->kind) {
        case kFillUniform:
            if (text && !next->QueryCapability(kCapTextMatrix, matrix)) return 1;
            break;
        case kFillMonoBitmap1:
        case kFillMonoBitmap2:
        case kFillColorBitmap:
        case kFillVector:
            if ((TileOf(fill)->flags & kTileRelative) && !next->QueryCapability(kCapRelativeTiles, nullptr))
                return 1;
            // The cases run on into each other on purpose. A tiled fill passes the tests for
            // relative tiles, for complex fills in text and for the fill itself. A fountain or
            // texture joins at the second test, and a PostScript fill at the last. A uniform fill
            // is tested against the text matrix alone.
            [[fallthrough]];
        case kFillFountain:
        case kFillTexture:
            if (text && !next->QueryCapability(kCapTextComplexFill, nullptr)) return 1;
            [[fallthrough]];
        case kFillPostScript:
            if (!next->QueryCapability(kCapFill, fill)) return 1;
            break;
        default:
            break;
        }
    }
    if (text && outline && !(outline->flags & kOutlineNone)) {
        if (!next->QueryCapability(kCapOutlinedText, nullptr)) return 1;
        // Even a driver that can outline text is passed over when the pen counts as thick by its
        // own threshold, and the text is then drawn as curves.
        if (UdxOutlineIsThick(next, next->GetCurveTextThreshold(), outline)) return 1;
    }
    return 0;
}

int UdxComplexObjectFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                           const WorldRect* box) {
    text_.Begin(style, matrix, box);
    // Records whether the next device has seen the start of this group. It is kept apart from
    // held, because SetTextStyle may still switch a forwarded group to curves, and that group must
    // be ended below all the same.
    groupForwarded_ = 0;
    // Text that carries a lens is always drawn as curves.
    if (NeedsEmulation(1, text_.style.fill, text_.style.outline, &text_.matrix,
                       text_.style.lens != nullptr)) {
        text_.held = 1;
        return kUdxOk;
    }
    groupForwarded_ = 1;
    return next->BeginTextGroup(style, matrix, box);
}

int UdxComplexObjectFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                         int angle) {
    // The current handle is carried over so that Realize can release it. Writing 0 here would lose
    // the font of the previous style.
    text_.attributes = {font, fontStyle, size, angle, text_.attributes.handle};
    // The outline of the new style can demand curves even when the group began without them. Once
    // held is set it stays set until the group ends, so one group does not go back to driver text
    // after a style change.
    if (!text_.held &&
        !NeedsEmulation(1, text_.style.fill, style ? style->outline : nullptr, &text_.matrix, false))
        return next->SetTextStyle(style, font, fontStyle, size, angle);
    text_.held = 1;
    // The font has to be realized first, since TextIsTiny receives the attributes with the new
    // handle. Its answer is stored and makes DrawAsCurves choose bars for the whole run.
    text_.Realize(font, fontStyle, size, angle);
    text_.tiny = TextIsTiny(next, &text_.attributes, &text_.matrix, 10);
    return kUdxOk;
}

int UdxComplexObjectFilter::DrawChar(uint32_t character, const WorldPoint* position) {
    const uint16_t code = static_cast<uint16_t>(character);
    return DrawChars(1, &code, position);
}

int UdxComplexObjectFilter::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    // With neither fill nor outline the text would leave no mark, so it counts as drawn.
    if (!text_.style.fill && !text_.style.outline) return kUdxOk;
    if (!text_.held) {
        // Text not held goes to the driver directly if it can handle capitals, and otherwise
        // through TextDrawCapitals, which draws on the next device.
        if (next->QueryCapability(kCapCapitals, nullptr))
            return next->DrawChars(count, characters, positions);
        return TextDrawCapitals(next, &text_.attributes, characters, count, positions, &text_.matrix,
                                text_.attributes.angle, &text_.style)
                   ? kUdxOk
                   : kUdxFailed;
    }
    return text_.DrawAsCurves(this, count, characters, positions);
}

int UdxComplexObjectFilter::EndTextGroup() {
    // The flag is read before the state is reset, and the font is released before text_ is
    // overwritten. A group that was kept here from the start has no counterpart below, so the next
    // device gets no end call for it.
    const int forwarded = groupForwarded_;
    text_.Release();
    text_ = UdxTextState{};
    groupForwarded_ = 0;
    return forwarded ? next->EndTextGroup() : kUdxOk;
}

int UdxComplexObjectFilter::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                           int angle, const TransfoMatrix* matrix,
                                           const WorldPoint* positions, const uint16_t* text, int length,
                                           const WorldRect* box) {
    if (!NeedsEmulation(1, style ? style->fill : nullptr, style ? style->outline : nullptr, matrix, false))
        return next->SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length,
                                    box);
    return UdxTextBracket(this, style, style, font, fontStyle, size, angle, matrix, positions, text, length,
                          box);
}

namespace {

// An RGB copy of an image whose colour type the driver cannot take, with the source's mask,
// reference and file name; null when the image needs none or it cannot be made.
NamedImage* ConvertedImage(NamedImage* source) {
    MappedImage* mask = nullptr;
    MappedImage* full = source ? NamedImageGetFullWithMask(source, &mask) : nullptr;
    if (!full) return nullptr;
    const int type = MappedImageGetType(full);
    // These types need no conversion, so the null result tells DrawImage to go on with the
    // original image.
    if (type == RIMG_RGB24 || type == RIMG_GREY8 || MappedImageGetBitCount(full) == 1) return nullptr;
    const int width = full->image->width, height = full->image->height;
    RasterImage* target = MappedImageCreateRgbTarget(full, width, height);
    if (!target) return nullptr;
    // The source's filters are set for the time of the drawing, so the copy receives colours that
    // have already passed through them. The earlier list goes back before the result is tested,
    // which leaves the source unchanged on failure too.
    const ColorFilterList* before = MappedImageSetColorFilters(full, source->filters);
    const bool drawn = MappedImageDrawInto(target, 0, 0, width, height, full, 0, 0);
    MappedImageSetColorFilters(full, before);
    NamedImage* copy = drawn ? NamedImageWrapRasterImage(target) : nullptr;
    if (!copy) {
        // Until it is wrapped, the raster belongs to this function and must be freed here. After
        // that it belongs to the copy, which the caller releases.
        RasterImageFree(target);
        return nullptr;
    }
    MappedImage* old = nullptr;
    if (mask) NamedImageReplaceMask(copy, mask, &old);
    uint32_t id = 0;
    char name[kNamedImageNameSize] = {};
    if (NamedImageGetReference(source, &id, name, sizeof name))
        NamedImageSetReference(copy, id, name, static_cast<int>(std::strlen(name)));
    else if (NamedImageGetFileName(source, name, sizeof name))
        NamedImageSetFileName(copy, name, static_cast<int>(std::strlen(name)));
    return copy;
}

// The pieces of a masked image whose mask bits are all set, each drawn by `draw` as a new
// image with its world rectangle: blocks of full rows as one piece, other rows run by run. The
// image's filters go with every piece. False when the image has no one-bit mask of its own size
// (it is then drawn whole); else the first failing draw's status, or 0.
template <class Draw>
bool DrawOpaquePieces(NamedImage* image, const WorldRect& rect, const WorldRect* bounds, int* status,
                      Draw draw) {
    MappedImage* mask = nullptr;
    MappedImage* full = image ? NamedImageGetFullWithMask(image, &mask) : nullptr;
    // Returning false tells the caller to draw the image whole. This and the other early exits
    // come before the filters are taken off, so nothing has to be put back.
    if (!full || !mask || !mask->image || mask->image->bitsPerPixel != 1) return false;
    const RasterImage* pixels = full->image;
    const RasterImage* bits = mask->image;
    const int w = pixels->width, h = pixels->height;
    if (bits->width != w || bits->height != h || w <= 0 || h <= 0) return false;
    // World rectangle of pixel columns c0..c1 and rows r0..r1 (row 0 the bottom).
    auto pieceRect = [&](int c0, int r0, int c1, int r1) {
        auto at = [](int32_t from, int32_t to, int i, int n) {
            // Edges come from one formula, so neighbouring pieces share exactly the same
            // coordinate and leave no gap or overlap. A width of 100 over 3 columns gives the
            // edges 0, 33, 66 and 100. The product is taken in 64 bits, and a mirrored rectangle
            // works because the difference may be negative.
            return static_cast<int32_t>(from + (int64_t(to) - from) * i / n);
        };
        return WorldRect{at(rect.left, rect.right, c0, w), at(rect.bottom, rect.top, r1, h),
                         at(rect.left, rect.right, c1, w), at(rect.bottom, rect.top, r0, h)};
    };
    // Only the pixels under the bounds.
    int fromX = 0, endX = w, fromY = 0, endY = h;
    if (bounds) {
        WorldRect b = *bounds, r = rect;
        RectOrder(&b);
        RectOrder(&r);
        const int64_t rw = int64_t(r.right) - r.left, rh = int64_t(r.top) - r.bottom;
        // An image without width or height is rejected before the two functions below divide by
        // those differences.
        if (rw <= 0 || rh <= 0) return false;
        auto column = [&](int32_t x) {
            const int64_t c = (int64_t(x) - rect.left) * w / (int64_t(rect.right) - rect.left);
            return static_cast<int>(std::clamp<int64_t>(c, 0, w));
        };
        auto row = [&](int32_t y) {
            const int64_t v = (int64_t(y) - rect.bottom) * h / (int64_t(rect.top) - rect.bottom);
            return static_cast<int>(std::clamp<int64_t>(v, 0, h));
        };
        const int c0 = column(b.left), c1 = column(b.right), v0 = row(b.bottom), v1 = row(b.top);
        // A mirrored rectangle can give the columns in reverse, hence the minimum and maximum. The
        // added 1 takes in the pixel that the far bound cuts. For an image 10 pixels wide from 0
        // to 100 and bounds from 25 to 47, the columns are 2 and 4, so 2 to 4 are drawn and endX
        // is 5.
        fromX = std::min(c0, c1), endX = std::min(w, std::max(c0, c1) + 1);
        fromY = std::min(v0, v1), endY = std::min(h, std::max(v0, v1) + 1);
    }
    const ColorFilterList* filters = NamedImageGetColorFilters(image);
    // The filters are taken off the source while the pieces are cut, because each piece carries
    // them itself. Otherwise they would be applied twice, once in the copy and again in the
    // drawing.
    const ColorFilterList* before = MappedImageSetColorFilters(full, nullptr);
    *status = kUdxOk;
    auto piece = [&](int c0, int r0, int pw, int ph) -> int {
        RasterImage* copy = RasterImageCreateLike(pixels, pw, ph);
        if (!copy) return kUdxNoMemory;
        if (!MappedImageDrawInto(copy, 0, 0, pw, ph, full, c0, r0)) {
            RasterImageFree(copy);
            return kUdxFailed;
        }
        NamedImage* named = NamedImageWrapRasterImage(copy);
        if (!named) {
            RasterImageFree(copy);
            return kUdxNoMemory;
        }
        NamedImageSetColorFilters(named, filters);
        const WorldRect place = pieceRect(c0, r0, c0 + pw, r0 + ph);
        const int result = draw(named, place);
        // The piece is given up as soon as the draw returns, so at most one exists at a time. The
        // draw function borrows it.
        NamedImageRelease(named);
        return result;
    };
    // Works from the top row downwards until fromY or the first failed piece. If r is 9 and four
    // full rows are found, rows 6 to 9 become one piece and the search goes on at row 5. A row
    // that is not full gives one piece per run of set bits and then moves down by one.
    for (int r = endY - 1; r >= fromY && *status == kUdxOk;) {
        const int rows = MaskFullRows(bits->pixels, bits->stride, r, r - fromY + 1, fromX, endX);
        if (rows > 0) {
            *status = piece(fromX, r - rows + 1, endX - fromX, rows);
            r -= rows;
            continue;
        }
        const uint8_t* line = bits->pixels + static_cast<ptrdiff_t>(r) * bits->stride;
        int start = 0, length = 0;
        for (int x = fromX; *status == kUdxOk && MaskNextRun(line, x, endX, &start, &length);
             x = start + length)
            *status = piece(start, r, length, 1);
        --r;
    }
    MappedImageSetColorFilters(full, before);
    return true;
}

} // namespace

int UdxComplexObjectFilter::DrawMasked(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                       const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                       UdxWord word2) {
    auto* named = static_cast<NamedImage*>(image);
    // Splitting is meant for drivers that cannot mask. An image with a reference or a file name is
    // sent whole, since the cut pieces would carry neither of them.
    if (named && rect && !next->QueryCapability(kCapMaskedImage, nullptr) && !NamedImageHasReference(named) &&
        !NamedImageHasFileName(named)) {
        int status = kUdxOk;
        const bool split =
            DrawOpaquePieces(named, *rect, bounds, &status, [&](NamedImage* piece, WorldRect place) -> int {
                // The ordered copy serves for the overlap with the bounds, while place goes down
                // as it is, so the direction of a mirrored image is kept. A piece that lies
                // outside the bounds is skipped and counts as drawn.
                WorldRect cut = place;
                RectOrder(&cut);
                if (bounds) {
                    WorldRect b = *bounds;
                    RectOrder(&b);
                    cut = {std::max(cut.left, b.left), std::min(cut.top, b.top), std::min(cut.right, b.right),
                           std::max(cut.bottom, b.bottom)};
                    if (cut.left > cut.right || cut.bottom > cut.top) return kUdxOk;
                }
                return next->DrawImage(style, piece, kind, &place, placement, &cut, word1, word2);
            });
        // The status counts when the image really was split. Otherwise nothing has been drawn yet,
        // and the ordinary call below sends the image whole.
        if (split) return status;
    }
    return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}

int UdxComplexObjectFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                      const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                      UdxWord word2) {
    auto* named = static_cast<NamedImage*>(image);
    NamedImage* converted = nullptr;
    if (named) {
        MappedImage* full = NamedImageGetFull(named);
        // The driver is asked about the colour type, with 1 for CMYK and 0 for the rest. If the
        // conversion gives nothing, the original image is used.
        const int cmyk = full && MappedImageGetType(full) == RIMG_CMYK32 ? 1 : 0;
        if (full && !next->QueryCapability(kCapImageColour, &cmyk)) converted = ConvertedImage(named);
    }
    void* drawn = converted ? converted : image;
    const UdxFill* fill = style ? style->fill : nullptr;
    int result;
    // The image goes down in one step when the driver can take the fill, when there is no fill or
    // rectangle, or when the kind lies outside 0 to 2. Otherwise the fill and the image are drawn
    // separately.
    if (next->QueryCapability(kCapFill, fill) || kind < 0 || kind > 2 || !fill || !rect) {
        result = DrawMasked(style, drawn, kind, rect, placement, bounds, word1, word2);
    } else {
        // An image coloured by the fill: the fill as the image's place, then the image without it.
        UdxImagePlace place(*rect, placement, bounds);
        const UdxStyle fillOnly{fill, nullptr, nullptr, nullptr, nullptr};
        // The fill is painted first because the image goes on top of it. It runs through this
        // filter's PolyCurve, which emulates a fill the driver lacks. If it fails, the image is
        // not drawn.
        result = PolyCurve(&fillOnly, kUdxSquareRectNodes, place.points, place.types, &place.box, nullptr);
        if (result == kUdxOk) {
            UdxStyle noFill = *style;
            noFill.fill = nullptr;
            result = DrawMasked(&noFill, drawn, kind, rect, placement, bounds, word1, word2);
        }
    }
    NamedImageRelease(converted);
    return result;
}

int UdxComplexObjectFilter::ClipToPath(int count, const WorldPoint* points, const PathNodeType* types) {
    const ClipArea area = UdxPathClipArea(count, points, types);
    // Emulation is allowed, so a driver that cannot clip by this path does not make the fill fail.
    // A successful call adds one level, which the caller must take off again with
    // RemoveLastClippingRegion on the same device.
    return next->AddClippingRegion(&area, ClipStackNode::kIntersect, 1);
}

// The substitute for a tiled or PostScript fill that the driver cannot show: the shape is painted
// in one solid colour with three equal values, so the object does not vanish from the page.
int UdxComplexObjectFilter::Grey(int count, const WorldPoint* points, const PathNodeType* types) {
    ColorRecord grey{};
    grey.model = 5;
    grey.paletteKind = 5;
    grey.value[0] = grey.value[1] = grey.value[2] = 128;
    return next->FillPathSolid(points, types, count, &grey);
}

// Paints one fill kind with the simpler calls of the next device. Where it clips to the path, the
// clip comes off before the result is returned, so failed painting does not leave a level behind.
// Without bounds from the caller, the box is measured from the points.
int UdxComplexObjectFilter::EmulateFill(const UdxFill* fill, int count, const WorldPoint* points,
                                        const PathNodeType* types, const WorldRect* bounds) {
    WorldRect box{};
    if (bounds) {
        box = *bounds;
    } else {
        PathBounds(points, count, &box);
    }
    switch (fill->kind) {
    case kFillUniform: {
        if (next->QueryCapability(kCapSolidPath, nullptr))
            return next->FillPathSolid(points, types, count, &fill->uniform.colour);
        // A driver that cannot fill any path is given a plain box, which the clip cuts to the
        // shape.
        int result = ClipToPath(count, points, types);
        if (result != kUdxOk) return result;
        POINT rect[kUdxSquareRectNodes];
        PathNodeType rectTypes[kUdxSquareRectNodes];
        PathFromBox(box.left, box.top, box.right, box.bottom, rect, rectTypes);
        result = next->FillPathSolid(rect, rectTypes, kUdxSquareRectNodes, &fill->uniform.colour);
        next->RemoveLastClippingRegion();
        return result;
    }
    case kFillFountain: {
        const FillFountain* fountain = &fill->fountain;
        // An unknown fountain type paints nothing and returns before a clip has been set, so there
        // is none to remove.
        if (fountain->type < kFountainLinear || fountain->type > kFountainSquare) return kUdxOk;
        int result = ClipToPath(count, points, types);
        if (result != kUdxOk) return result;
        const int steps = GetFountainSteps();
        UdxRealPoint corners[4];
        // The range 0 to 1000 is the starting value; FountainLinearBox receives both ends and may
        // change them. The radial and conical cases do not use them or the corners, as they work
        // from the box alone.
        int start = 0, end = 1000;
        int painted = 0;
        switch (fountain->type) {
        case kFountainLinear:
            FountainLinearBox(fountain, points, count, &box, corners, &start, &end);
            painted = FountainDrawLinear(next, corners, start, end, fountain, steps, 1);
            break;
        case kFountainRadial:
            painted = FountainDrawRadial(next, fountain, &box, 1, steps);
            break;
        case kFountainConical:
            painted = FountainDrawConical(next, &box, fountain, steps);
            break;
        // The type was checked above, so the square fountain is the one that arrives here. It
        // needs the corners as well as the box.
        default:
            FountainLinearBox(fountain, points, count, &box, corners, &start, &end);
            painted = FountainDrawSquare(next, corners, &box, fountain, 1, steps);
            break;
        }
        next->RemoveLastClippingRegion();
        // The drawing functions return nonzero for success, which is turned into a device status
        // here.
        return painted ? kUdxOk : kUdxFailed;
    }
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        if (next->QueryCapability(kCapComplexFills, nullptr))
            return next->FillPathWithBitmap(
                reinterpret_cast<void*>(static_cast<uintptr_t>(fill->mono.bitmap)), &fill->mono.tile, count,
                points, types, &fill->mono.first, &fill->mono.second, &box);
        return Grey(count, points, types);
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        // Drivers that make tile devices render the pattern into a tile and repeat it.
        if (next->QueryCapability(kCapComplexFills, nullptr))
            return PatternFillNative(next, owner, count, points, types, fill, &box);
        return Grey(count, points, types);
    case kFillPostScript: {
        // The outside interpreter draws the procedure into the owner front inside the shape;
        // grey stands for a fill it cannot render.
        if (!next->QueryCapability(kCapComplexFills, nullptr)) return Grey(count, points, types);
        const int result = ClipToPath(count, points, types);
        if (result != kUdxOk) return result;
        const int rendered = PsFillRender(owner, &fill->postScript, &box);
        // The clip is removed before the result is used, because Grey fills the path itself and
        // needs no clip. A procedure that cannot be rendered then still leaves a visible shape,
        // and its status is that of the grey fill.
        next->RemoveLastClippingRegion();
        return rendered ? kUdxOk : Grey(count, points, types);
    }
    default:
        return kUdxOk;
    }
}
