// The container, tint and transform filters.
#include "udxemul.h"

#include "clrinks.h"
#include "namedimg.h"
#include "udxgdi.h"
#include "udxpath.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Three filters that sit in a device stack, rework a drawing call and pass the result to the next
// layer. The container filter splits a shape into fill, container and outline calls under
// temporary clipping. The tint filter sends styles and images down with their colours filtered,
// and the transform filter sends points, styles, clipping and text matrices down mapped. Both work
// on copies of the style, held on the stack for a single call or in text_ for a whole text group.
// This set is shared by every container filter, so containers that reach each other through
// different devices are still caught.
UdxProcedureSet g_containersInProgress(kUdxContainerNestingLimit);

} // namespace

// With a limit of 32, the 32nd nested procedure still enters and the 33rd is refused. Call Leave
// only after a true answer: after a refusal for a procedure already in progress, Leave would erase
// the entry of the outer run that is still playing it.
bool UdxProcedureSet::Enter(int32_t procedure) {
    if (inProgress_.count(procedure) || inProgress_.size() >= limit_) return false;
    inProgress_.insert(procedure);
    return true;
}

// --- container filter -----------------------------------------------------------------------------

int UdxContainerFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                  const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    if (!style || !style->container) return next->PolyCurve(style, count, points, types, bounds, extent);
    // The record is written through the const style: element 2 is set to zero below, so the
    // caller's array must be writable memory.
    int32_t* record = const_cast<int32_t*>(style->container);
    const UdxOutline* outline = style->outline;
    // The shape goes down in parts, each with a style that has no container. The outline is a
    // separate call so that it can come before or after the fill and the container; its result is
    // not looked at in either place.
    const UdxStyle outlineOnly{nullptr, outline, nullptr, nullptr, nullptr};
    if (outline && (outline->flags & kOutlineBehind))
        next->PolyCurve(&outlineOnly, count, points, types, bounds, extent);
    int result = kUdxOk;
    if (style->fill) {
        const UdxStyle fillOnly{style->fill, nullptr, style->lens, nullptr, nullptr};
        if (!style->lens) {
            result = next->PolyCurve(&fillOnly, count, points, types, bounds, extent);
        } else {
            WorldRect box{};
            if (bounds)
                box = *bounds;
            else
                PathBounds(points, count, &box);
            // A fill with a lens is drawn as the plain box around the shape, with the path itself
            // as the clipping region that cuts the box to the right form.
            const ClipArea area = UdxPathClipArea(count, points, types);
            result = next->AddClippingRegion(&area, ClipStackNode::kIntersect, 1);
            // Nothing was added when this fails, so there is no region to remove. Past this point,
            // each added region is paired with one removal.
            if (result != kUdxOk) return result;
            POINT rect[kUdxSquareRectNodes];
            PathNodeType rectTypes[kUdxSquareRectNodes];
            PathFromBox(box.left, box.top, box.right, box.bottom, rect, rectTypes);
            result = next->PolyCurve(&fillOnly, kUdxSquareRectNodes, rect, rectTypes, bounds, extent);
            record[2] = 0;
            next->RemoveLastClippingRegion();
        }
    }
    if (PathHasCloseFlag(count, types)) {
        // Element 0 of the record names the procedure to play. It is entered once for all the
        // pieces, so several pieces of one shape do not count as nesting.
        const int32_t procedure = record[0];
        if (!g_containersInProgress.Enter(procedure)) return kUdxReadError;
        // The container part starts with a fresh result, so a failed plain fill does not stop the
        // pieces from playing.
        result = kUdxOk;
        // Each pass takes one piece, from its start node up to the next one. With 8 nodes and
        // starts at 0 and 4, the pieces are 0 to 3 and 4 to 7. Searching from begin + 1 guarantees
        // progress even if the first node is not marked as a start.
        for (int begin = 0; begin < count && result == kUdxOk;) {
            int end = begin + 1;
            while (end < count && (types[end] & kNodeKindMask) != kNodeStart)
                ++end;
            WorldRect piece;
            PathBounds(points + begin, end - begin, &piece);
            if (next->IsRectVisible(&piece)) {
                const ClipArea area = UdxPathClipArea(end - begin, points + begin, types + begin);
                result = next->AddClippingRegion(&area, ClipStackNode::kIntersect, 1);
                if (result != kUdxOk) break;
                // The bottom of the stack plays the container, not the next layer. A zero answer
                // is turned into kUdxClosed only after the region is removed, so the clipping
                // stays balanced, and it ends the loop.
                const int played = FindBottom()->PlayContainer(procedure);
                record[2] = 0;
                next->RemoveLastClippingRegion();
                if (!played) result = kUdxClosed;
            }
            begin = end;
        }
        // Reached from the loop's failures too, since they break out instead of returning. An
        // entry left behind would make each later use of this procedure look like recursion.
        g_containersInProgress.Leave(procedure);
    }
    if (outline && !(outline->flags & kOutlineBehind) && result == kUdxOk)
        next->PolyCurve(&outlineOnly, count, points, types, bounds, extent);
    return result;
}

// --- tint filter -------------------------------------------------------------------------------------

UdxTintFilter::UdxTintFilter(const ColorFilter* tint) {
    list = ClrFilterListCreate();
    ColorFilter* copy = tint ? ClrFilterCopy(tint) : nullptr;
    // Until the push succeeds the copy belongs to this constructor, so a failed push has to free
    // it here.
    if (list && copy && !ClrFilterListPush(list, copy)) ClrFilterFree(copy);
}

UdxTintFilter::UdxTintFilter(ColorFilterList* given) : list(given) {}

UdxTintFilter::~UdxTintFilter() {
    ClrFilterListFree(list);
}

// Without a style or a list the caller's own pointer comes back and copies stays unused. Otherwise
// the answer points into copies, which must outlive each use of it. Members other than fill and
// outline are still shared with the original style.
const UdxStyle* UdxTintFilter::Filtered(const UdxStyle* style, bool keepVector, Copies* copies) {
    if (!style || !list) return style;
    copies->style = *style;
    if (style->fill && !(keepVector && style->fill->kind == kFillVector)) {
        // Without memory for the copy, the style keeps the original fill and the shape is drawn
        // untinted instead of failing.
        copies->fill.reset(new (std::nothrow) UdxFill);
        if (copies->fill) {
            // A ramp that cannot be made leaves an unfiltered copy, still a sound fill.
            FillCopyFiltered(style->fill, copies->fill.get(), list);
            copies->style.fill = copies->fill.get();
        }
    }
    if (style->outline) {
        copies->outline.reset(new (std::nothrow) UdxOutline);
        // Unlike the fill, an outline copy is used only when the filtering succeeded; otherwise
        // the original outline goes down.
        if (copies->outline && OutlineCopyFiltered(style->outline, copies->outline.get(), list))
            copies->style.outline = copies->outline.get();
    }
    return &copies->style;
}

int UdxTintFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                             const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    Copies copies;
    return next->PolyCurve(Filtered(style, true, &copies), count, points, types, bounds, extent);
}

int UdxTintFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                             const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                             UdxWord word2) {
    if (!list) return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
    Copies copies;
    const UdxStyle* down = Filtered(style, false, &copies);
    auto* named = static_cast<NamedImage*>(image);
    if (!named) return next->DrawImage(down, image, kind, rect, placement, bounds, word1, word2);
    // The image's own filters first, then the tint's, for this call only.
    const ColorFilterList* own = NamedImageGetColorFilters(named);
    // The combined list holds copies, so freeing it later touches neither the image's list nor the
    // tint's. If the image has filter A and the tint is B, the order is A, then B.
    ColorFilterList* combined = ClrFilterListCreate();
    if (!combined) return kUdxNoMemory;
    if (own) ClrFilterListAppendCopies(combined, own);
    ClrFilterListAppendCopies(combined, list);
    NamedImageSetColorFilters(named, combined);
    const int result = next->DrawImage(down, image, kind, rect, placement, bounds, word1, word2);
    // The image outlives this call, so its own filters are put back whatever the draw answered,
    // and before the combined list is freed. Otherwise the next draw would be tinted again.
    NamedImageSetColorFilters(named, own);
    ClrFilterListFree(combined);
    return result;
}

int UdxTintFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
    auto* copies = new (std::nothrow) Copies;
    if (!copies) return next->BeginTextGroup(style, matrix, box);
    // The vector holds pointers, so a later SetTextStyle can make it grow without moving these
    // copies, and the style handed down keeps its address.
    text_.emplace_back(copies);
    return next->BeginTextGroup(Filtered(style, false, copies), matrix, box);
}

int UdxTintFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) {
    auto* copies = new (std::nothrow) Copies;
    if (!copies) return next->SetTextStyle(style, font, fontStyle, size, angle);
    text_.emplace_back(copies);
    return next->SetTextStyle(Filtered(style, false, copies), font, fontStyle, size, angle);
}

int UdxTintFilter::EndTextGroup() {
    const int result = next->EndTextGroup();
    // Cleared only after the layers below have ended the group, because until then they may still
    // read the styles.
    text_.clear();
    return result;
}

int UdxTintFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                             int angle, const WorldRect* bounds, WorldRect* extent) {
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxTintFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                           int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

UdxDevice* UdxTintFilter::GetTintFilter() {
    return this;
}

void UdxTintFilter::NotifyReleased(int lensKey) {
    if (list) {
        ClrFilterListRemoveKey(list, lensKey);
        // Once the last filter is gone the list becomes null, and from then on this layer stays in
        // the stack but passes styles and images through unchanged.
        if (ClrFilterListCount(list) == 0) {
            ClrFilterListFree(list);
            list = nullptr;
        }
    }
    next->NotifyReleased(lensKey);
}

int UdxTintFilter::AdoptNestedDevice(UdxDevice* nested) {
    const int result = next->AdoptNestedDevice(nested);
    if (result != kUdxOk || !nested || !list) return result;
    // The nested device gets a filter with its own clone of the list, since each filter frees its
    // list when it is destroyed. It also means a key released here does not change the nested
    // list.
    ColorFilterList* copy = ClrFilterListClone(list);
    auto* filter = copy ? new (std::nothrow) UdxTintFilter(copy) : nullptr;
    if (!filter) {
        // The clone still belongs to this method here, as no filter was made to take it over.
        ClrFilterListFree(copy);
        return kUdxNoMemory;
    }
    nested->PushLayer(filter);
    return kUdxOk;
}

// --- transform filter -------------------------------------------------------------------------------

UdxTransformFilter::UdxTransformFilter(const TransfoMatrix* m, const void* key) : ownerKey(key) {
    if (m)
        matrix = *m;
    else
        TransfoIdentity(&matrix);
}

UdxTransformFilter::UdxTransformFilter(const WorldRect* picture, const WorldRect* target) {
    TransfoIdentity(&matrix);
    // Converted before subtracting: from -2000000000 to 2000000000 the width is 4000000000, which
    // does not fit in 32 bits.
    const double width = static_cast<double>(picture->right) - picture->left;
    const double height = static_cast<double>(picture->top) - picture->bottom;
    if (width == 0 || height == 0) {
        // The matrix stays the identity and no division by zero takes place. Whoever builds the
        // filter learns of this only through Degenerate().
        degenerate_ = true;
        return;
    }
    // The shift in doubles: the two rectangles may lie at opposite ends of the world range.
    TransfoTranslateReal(&matrix, double(target->left) - picture->left,
                         double(target->bottom) - picture->bottom);
    // After the shift the left-bottom corners coincide, so scaling about that corner leaves it in
    // place. Picture 0 to 100 on target 50 to 250: the shift is 50 and the scale 2, so x = 100
    // goes to 150 and then to 50 + 100 * 2 = 250.
    TransfoScaleAbout(&matrix, (static_cast<double>(target->right) - target->left) / width,
                      (static_cast<double>(target->top) - target->bottom) / height, target->left,
                      target->bottom);
}

namespace {

// The rectangle's corners mapped and put in order (left not above right, top not below bottom).
WorldRect MapOrdered(const WorldRect& r, const TransfoMatrix* m) {
    // All four corners are needed: under a rotation, the extremes may come from the two that a
    // left-top and right-bottom pair leaves out.
    POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    TransfoApply(corners, m, 4);
    WorldRect out;
    PathBounds(corners, 4, &out);
    return out;
}

} // namespace

int UdxTransformFilter::IsRectVisible(const WorldRect* rect) {
    if (Passes() || !rect) return next->IsRectVisible(rect);
    const WorldRect mapped = MapOrdered(*rect, &matrix);
    return next->IsRectVisible(&mapped);
}

const UdxStyle* UdxTransformFilter::Transformed(const UdxStyle* style, Copies* copies) {
    if (!style) return nullptr;
    copies->style = *style;
    // The comma makes the allocation part of the test. If it fails, the style keeps the original
    // fill and pattern stays false, so nesting is not raised for it.
    if (style->fill && (copies->fill.reset(new (std::nothrow) UdxFill), copies->fill)) {
        FillTransform(style->fill, copies->fill.get(), &matrix);
        copies->style.fill = copies->fill.get();
        const int kind = style->fill->kind;
        copies->pattern = kind == kFillColorBitmap || kind == kFillVector || kind == kFillTexture;
    }
    if (style->outline && (copies->outline.reset(new (std::nothrow) UdxOutline), copies->outline)) {
        OutlineTransform(style->outline, copies->outline.get(), &matrix);
        copies->style.outline = copies->outline.get();
    }
    return &copies->style;
}

namespace {

// The box's two corners mapped as they stand (a mirroring matrix may leave them out of order).
WorldRect MapCorners(const WorldRect& r, const TransfoMatrix* m) {
    // With a matrix that negates x, left 10 and right 30 become -10 and -30, where MapOrdered
    // would give -30 and -10.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    TransfoApply(corners, m, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

} // namespace

int UdxTransformFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                  const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    if (Passes()) return next->PolyCurve(style, count, points, types, bounds, extent);
    Copies copies;
    const UdxStyle* down = Transformed(style, &copies);
    // A negative count becomes an empty range, since points + count would otherwise lie before the
    // array.
    std::vector<POINT> mapped(points, points + std::max(count, 0));
    if (!mapped.empty()) TransfoApply(mapped.data(), &matrix, count);
    WorldRect mappedBounds{};
    if (bounds) mappedBounds = MapOrdered(*bounds, &matrix);
    // A pattern's own drawing comes back through the stack and is not mapped again.
    if (copies.pattern) ++nesting;
    // While nesting is above zero, Passes() is true and AddClippingRegion forwards its region as
    // it is, so drawing that re-enters this filter is left alone. The raise and the drop must stay
    // paired around this call.
    const int result =
        next->PolyCurve(down, count, mapped.data(), types, bounds ? &mappedBounds : nullptr, extent);
    if (copies.pattern) --nesting;
    return result;
}

int UdxTransformFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                  UdxWord word2) {
    if (Passes()) return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
    Copies copies;
    const UdxStyle* down = Transformed(style, &copies);
    // p goes to F(M(p) + c) - c, c the target's left-bottom corner, where the driver adds c back.
    const int32_t cx = bounds ? bounds->left : 0, cy = bounds ? bounds->bottom : 0;
    TransfoMatrix m;
    if (placement)
        m = *placement;
    else
        TransfoIdentity(&m);
    // With c = 100, no placement and a matrix that doubles x, p = 10 goes to 110, then 220, then
    // 120. The driver adds 100 and lands on 220, which is the doubled 110.
    TransfoTranslate(&m, cx, cy);
    TransfoConcat(&m, &matrix);
    TransfoTranslate(&m, -cx, -cy);
    return next->DrawImage(down, image, kind, rect, &m, bounds, word1, word2);
}

int UdxTransformFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* textMatrix,
                                       const WorldRect* box) {
    // Reset first, so that a group which passes through, or fails for lack of memory, leaves
    // SetTextStyle forwarding styles unchanged.
    textMapped_ = false;
    text_.clear();
    if (Passes()) return next->BeginTextGroup(style, textMatrix, box);
    auto* copies = new (std::nothrow) Copies;
    if (!copies) return kUdxNoMemory;
    text_.emplace_back(copies);
    const UdxStyle* down = Transformed(style, copies);
    if (textMatrix)
        textMatrix_ = *textMatrix;
    else
        TransfoIdentity(&textMatrix_);
    // The mapping travels in the text matrix, applied after the text's own. Character positions
    // are therefore not mapped as well, which would apply it twice.
    TransfoConcat(&textMatrix_, &matrix);
    if (box) textBox_ = MapCorners(*box, &matrix);
    textMapped_ = true;
    // The matrix and box are members, not locals, so the pointers given to the layers below stay
    // good after this method returns.
    return next->BeginTextGroup(down, &textMatrix_, box ? &textBox_ : nullptr);
}

int UdxTransformFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                     int angle) {
    // Follows the choice made in BeginTextGroup instead of asking Passes() again, so one group is
    // never half mapped if active or nesting changes before it ends.
    if (!textMapped_) return next->SetTextStyle(style, font, fontStyle, size, angle);
    auto* copies = new (std::nothrow) Copies;
    if (!copies) return kUdxNoMemory;
    text_.emplace_back(copies);
    return next->SetTextStyle(Transformed(style, copies), font, fontStyle, size, angle);
}

int UdxTransformFilter::EndTextGroup() {
    const int result = next->EndTextGroup();
    textMapped_ = false;
    text_.clear();
    return result;
}

int UdxTransformFilter::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                       int angle, const TransfoMatrix* textMatrix,
                                       const WorldPoint* positions, const uint16_t* characters, int length,
                                       const WorldRect* box) {
    if (Passes())
        return next->SimpleWideText(style, font, fontStyle, size, angle, textMatrix, positions, characters,
                                    length, box);
    Copies copies;
    // One call covers the whole text, so copies, matrix and box can be locals here, unlike in the
    // bracketed text group.
    const UdxStyle* down = Transformed(style, &copies);
    TransfoMatrix m;
    if (textMatrix)
        m = *textMatrix;
    else
        TransfoIdentity(&m);
    TransfoConcat(&m, &matrix);
    WorldRect mappedBox{};
    if (box) mappedBox = MapCorners(*box, &matrix);
    if (copies.pattern) ++nesting;
    const int result = next->SimpleWideText(down, font, fontStyle, size, angle, &m, positions, characters,
                                            length, box ? &mappedBox : nullptr);
    if (copies.pattern) --nesting;
    return result;
}

int UdxTransformFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                                  int angle, const WorldRect* bounds, WorldRect* extent) {
    // Under a matrix that skews, the result may no longer be a rectangle that centre, size and
    // angle can describe, so the shape is handed on as a path.
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxTransformFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                                int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

int UdxTransformFilter::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    // A region that arrives while a pattern draws itself belongs to drawing that is not to be
    // mapped again.
    if (nesting > 0 || !region) return next->AddClippingRegion(region, mode, allowEmulation);
    ClipArea mapped{};
    ClipAreaTransform(region, &mapped, &matrix);
    const int result = next->AddClippingRegion(&mapped, mode, allowEmulation);
    // The mapped region is a temporary of this call and is freed whether or not the layer below
    // accepted it; the caller's region is left untouched.
    ClipAreaFree(&mapped);
    return result;
}

void UdxTransformFilter::NotifyReleased(int lensKey) {
    // The filter is not removed when its owner goes; it stays in the stack and lets drawing
    // through unmapped. A filter made without an owner key is never switched off here.
    if (ownerKey && reinterpret_cast<intptr_t>(ownerKey) == lensKey) active = 0;
    next->NotifyReleased(lensKey);
}

void UdxTransformFilter::WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) {
    std::vector<POINT> mapped(in, in + std::max(count, 0));
    if (!mapped.empty()) TransfoApply(mapped.data(), &matrix, count);
    next->WorldToDevice(count, mapped.data(), out);
}

void UdxTransformFilter::DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) {
    // The reverse order of WorldToDevice: the layers below undo their part first, then the inverse
    // matrix is applied in place. With a doubling matrix, world 10 goes down as 20, and 20 coming
    // back up becomes 10.
    next->DeviceToWorld(count, in, out);
    if (count > 0) TransfoApplyInverse(out, &matrix, count);
}

UdxDevice* UdxTransformFilter::GetTransformFilter() {
    return this;
}
