// Lens effects, lens items and their overlaps, the record filter of the page pre-pass, the
// replay filter and the lens clip filter that draws one lens item. The distortion and override
// filters are in udxlensf.cpp.
#include "udxlens.h"

#include "clrinks.h"
#include "udxpath.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Lens procedures being drawn, and containers played while recording: one that comes back to
// itself is refused.
UdxProcedureSet g_lensesInProgress(kUdxLensNestingLimit);
// The set is global, so a procedure entered and not left would stay refused for later recordings
// too. Every way out of UdxRecordFilter::PolyCurve after a successful Enter therefore calls Leave.
UdxProcedureSet g_recordingContainers(kUdxContainerNestingLimit);

// Overlaps of many lenses multiply; past this many intersection items the rest are left out.
constexpr size_t kMaxIntersectionItems = 4096;

// Both boxes must be ordered. The comparison includes the edges, so a box ending at 100 meets one
// starting at 100; Overlap uses this only as a cheap first test and lets the real intersection
// decide.
bool Meets(const WorldRect& a, const WorldRect& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// World y grows upwards here: an ordered box has left <= right and bottom <= top.
WorldRect Ordered(WorldRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.bottom > r.top) std::swap(r.bottom, r.top);
    return r;
}

// A polygon area that borrows the vectors' arrays.
ClipArea Borrowed(std::vector<POINT>& points, std::vector<PathNodeType>& types) {
    // The area is valid only while both vectors live and keep their size, and it must not be freed
    // as an owned area.
    return UdxPathClipArea(static_cast<int>(points.size()), points.data(), types.data());
}

// The nodes of a polygon area as vectors.
void AreaPath(const ClipArea& area, std::vector<POINT>* points, std::vector<PathNodeType>* types) {
    // An area of another kind gives two empty vectors, which Overlap treats as no overlap.
    const int n = area.kind == kClipAreaPolygon ? area.polygon.count : 0;
    points->assign(area.polygon.points, area.polygon.points + n);
    types->assign(area.polygon.types, area.polygon.types + n);
}

bool HasPoints(const ClipArea& area) {
    return area.kind == kClipAreaPolygon && area.polygon.count > 0;
}

} // namespace

// --- effects --------------------------------------------------------------------------------------

UdxLensEffect* UdxMatrixLensEffect::Clone() const {
    return new (std::nothrow) UdxMatrixLensEffect(key, matrix);
}

int UdxMatrixLensEffect::TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>*) const {
    if (!points->empty()) TransfoApply(points->data(), &matrix, static_cast<int>(points->size()));
    return static_cast<int>(points->size());
}

UdxDevice* UdxMatrixLensEffect::PushFilter(UdxDevice* above) const {
    // The key travels in the pointer argument as a plain number; it points to nothing.
    auto* filter =
        new (std::nothrow) UdxTransformFilter(&matrix, reinterpret_cast<const void*>(intptr_t(key)));
    // A null result means nothing was pushed, so the caller has no filter to take off again.
    if (filter) above->PushLayer(filter);
    return filter;
}

int UdxMatrixLensEffect::TransformRect(WorldRect* rect) const {
    // Two opposite corners are enough because the matrices built in UdxMakeLensItem only shift and
    // scale. They are put in order again afterwards, as a negative scale would swap them.
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    TransfoApply(corners, &matrix, 2);
    *rect = Ordered({corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    return 1;
}

UdxColorLensEffect::~UdxColorLensEffect() {
    ClrFilterListFree(list);
}

UdxLensEffect* UdxColorLensEffect::Clone() const {
    ColorFilterList* copy = ClrFilterListClone(list);
    if (!copy) return nullptr;
    auto* effect = new (std::nothrow) UdxColorLensEffect(key, copy);
    if (!effect) ClrFilterListFree(copy);
    return effect;
}

// On success the other effect still owns its own list, since only copies of its filters are
// appended. UdxLensEffectChain::Add can then delete it.
int UdxColorLensEffect::MergeFrom(UdxLensEffect* other) {
    if (other->kind != kColour) return 0;
    const auto* colour = static_cast<UdxColorLensEffect*>(other);
    // A list that would overflow keeps the effects apart.
    if (ClrFilterListCount(list) + ClrFilterListCount(colour->list) > kColorFilterListMax) return 0;
    ClrFilterListAppendCopies(list, colour->list);
    return 1;
}

int UdxColorLensEffect::TransformColor(int* red, int* green, int* blue) const {
    ClrFilterListApplyToRgb(list, red, green, blue);
    return 1;
}

UdxDevice* UdxColorLensEffect::PushFilter(UdxDevice* above) const {
    // The filter gets its own copy because filters are deleted in PopEffects while the effect
    // stays, and may push a new filter for the next subpath. The copy is freed here only when no
    // filter was made to take it.
    ColorFilterList* copy = ClrFilterListClone(list);
    auto* filter = copy ? new (std::nothrow) UdxTintFilter(copy) : nullptr;
    if (!filter) {
        ClrFilterListFree(copy);
        return nullptr;
    }
    above->PushLayer(filter);
    return filter;
}

UdxLensEffect* UdxOverrideLensEffect::Clone() const {
    return new (std::nothrow) UdxOverrideLensEffect(key, params);
}

// The colour that comes in is dropped: after an override the background starts from white again,
// and only effects later in the chain can tint it.
int UdxOverrideLensEffect::TransformColor(int* red, int* green, int* blue) const {
    *red = *green = *blue = 255;
    return 1;
}

UdxDevice* UdxOverrideLensEffect::PushFilter(UdxDevice* above) const {
    auto* filter = new (std::nothrow) UdxOverrideLensFilter(params, key);
    if (filter) above->PushLayer(filter);
    return filter;
}

UdxLensEffect* UdxDistortionLensEffect::Clone() const {
    return new (std::nothrow) UdxDistortionLensEffect(key, distortion);
}

int UdxDistortionLensEffect::TransformPoints(std::vector<POINT>* points,
                                             std::vector<PathNodeType>* types) const {
    // Cutting at the circle and turning lines into curves can add nodes, so both vectors may grow
    // and a count taken before the call is out of date.
    distortion.Path(points, types);
    return static_cast<int>(points->size());
}

UdxDevice* UdxDistortionLensEffect::PushFilter(UdxDevice* above) const {
    auto* filter = new (std::nothrow) UdxDistortionLensFilter(distortion, key);
    if (filter) above->PushLayer(filter);
    return filter;
}

// --- effect chain ---------------------------------------------------------------------------------

void UdxLensEffectChain::Add(UdxLensEffect* effect) {
    // Callers pass the result of a nothrow new directly, so a failed allocation arrives here as
    // null and the effect is simply missing from the chain.
    if (!effect) return;
    for (auto& there : effects) {
        // The first effect that accepts the new one absorbs it and keeps its own key. Only colour
        // effects accept others, and they neither move points nor distort, so the two flags need
        // no update on this path.
        if (there->MergeFrom(effect)) {
            delete effect;
            return;
        }
    }
    effects.emplace_back(effect);
    if (effect->MovesPoints()) movesPoints = 1;
    if (effect->Distorts()) distorts = 1;
}

// On failure the copies already added stay in the chain; the callers discard the whole item in
// that case.
bool UdxLensEffectChain::AddCopies(const UdxLensEffectChain& other) {
    for (const auto& effect : other.effects) {
        UdxLensEffect* copy = effect->Clone();
        if (!copy) return false;
        Add(copy);
    }
    return true;
}

void UdxLensEffectChain::TransformColor(int* red, int* green, int* blue) const {
    for (const auto& effect : effects)
        effect->TransformColor(red, green, blue);
}

void UdxLensEffectChain::TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>* types) const {
    for (const auto& effect : effects)
        effect->TransformPoints(points, types);
}

void UdxLensEffectChain::TransformRect(WorldRect* rect) const {
    for (const auto& effect : effects)
        effect->TransformRect(rect);
}

// --- lens items -------------------------------------------------------------------------------------

std::unique_ptr<UdxLensItem> UdxMakeLensItem(const UdxLensRecord* lens, int count, const POINT* points,
                                             const PathNodeType* types, const WorldRect* bounds) {
    // The range test relies on the order of the lens kinds. A kind inside the range with no case
    // in the switch below still gives an item, with at most the matrix effect.
    if (!lens || lens->kind < kLensColour || lens->kind > kLensOverride || count <= 0) return nullptr;
    std::unique_ptr<UdxLensItem> item(new (std::nothrow) UdxLensItem);
    if (!item) return nullptr;
    item->key = item->firstKey = lens->key;
    const ClipArea path = UdxPathClipArea(count, points, types);
    // The item owns a closed copy, so the caller's arrays may go away after this call.
    if (!ClipAreaCopyClosed(&path, &item->area) || !HasPoints(item->area)) return nullptr;
    if (bounds)
        item->bounds = Ordered(*bounds);
    else
        PathBounds(item->area.polygon.points, item->area.polygon.count, &item->bounds);
    const WorldRect& b = item->bounds;
    // The sum is taken in 64 bits because two large coordinates of the same sign would overflow
    // 32. Edges 100 and 301 give 401 / 2 = 200.
    const int32_t cx = static_cast<int32_t>((int64_t(b.left) + b.right) / 2);
    const int32_t cy = static_cast<int32_t>((int64_t(b.top) + b.bottom) / 2);
    TransfoMatrix matrix;
    TransfoIdentity(&matrix);
    bool moves = false;
    if (lens->frozen) {
        // Moves the viewed point onto the centre of the lens: with cx 1000 and viewX 300 the shift
        // is 700, so what lies at 300 shows at 1000.
        TransfoTranslate(&matrix, cx - lens->viewX, cy - lens->viewY);
        moves = true;
    }
    if (lens->kind == kLensMagnify) {
        // The value counts tenths: 20 gives a scale of 2.0, and a point 50 right of the centre
        // lands 100 right of it.
        const double scale = lens->lens.value * 0.1;
        TransfoScaleAbout(&matrix, scale, scale, cx, cy);
        moves = true;
    }
    // A frozen magnifying lens gets one effect holding both the shift and the scale. It is added
    // before the effect of the kind, so it also comes first in the chain.
    if (moves) item->chain.Add(new (std::nothrow) UdxMatrixLensEffect(lens->key, matrix));
    switch (lens->kind) {
    case kLensColour: {
        ColorFilter* filter =
            ClrFilterCreate(&lens->lens.first, lens->lens.value2, lens->lens.value, &lens->lens.second);
        ColorFilterList* list = filter ? ClrFilterListCreate() : nullptr;
        // Without a filter or a list the lens is still recorded, just without its colour effect.
        if (!list || !ClrFilterListPush(list, filter)) {
            ClrFilterFree(filter);
            ClrFilterListFree(list);
            break;
        }
        filter->key = lens->key;
        item->chain.Add(new (std::nothrow) UdxColorLensEffect(lens->key, list));
        break;
    }
    case kLensOverride:
        item->chain.Add(new (std::nothrow) UdxOverrideLensEffect(lens->key, lens->override));
        break;
    case kLensDistortion: {
        const int64_t width = int64_t(b.right) - b.left, height = int64_t(b.top) - b.bottom;
        // The circle takes half the longer side of the bounds: a lens 300 wide and 200 high gets a
        // radius of 150 and reaches past its top and bottom.
        const UdxDistortion d{cx, cy, static_cast<int32_t>(std::max(width, height) / 2), lens->lens.value};
        item->chain.Add(new (std::nothrow) UdxDistortionLensEffect(lens->key, d));
        break;
    }
    default:
        break;
    }
    return item;
}

namespace {

// Where a later lens covers an earlier one: the earlier area as seen through the later lens,
// cut to the later area, with both lenses' effects (earlier first). Null when they do not meet.
std::unique_ptr<UdxLensItem> Overlap(const UdxLensItem& earlier, UdxLensItem& later) {
    WorldRect seen = earlier.bounds;
    // The earlier lens is compared where the later one shows it, not where it stands on the page:
    // a magnifying lens may bring it into reach or push it out.
    if (later.chain.movesPoints) later.chain.TransformRect(&seen);
    if (!Meets(Ordered(seen), later.bounds)) return nullptr;
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    AreaPath(earlier.area, &points, &types);
    if (later.chain.movesPoints || later.chain.distorts) later.chain.TransformPoints(&points, &types);
    std::unique_ptr<UdxLensItem> item(new (std::nothrow) UdxLensItem);
    if (!item || points.empty()) return nullptr;
    const ClipArea moved = Borrowed(points, types);
    // The intersection is made in the item's own copy. Boxes can meet while the shapes do not, so
    // an empty result here also means no overlap.
    if (!ClipAreaCopy(&moved, &item->area, 0) || !ClipAreaIntersect(&item->area, &later.area) ||
        !HasPoints(item->area))
        return nullptr;
    // The order matters: PushEffects puts the first effect on top, so what is drawn passes the
    // earlier lens's effects before the later one's.
    if (!item->chain.AddCopies(earlier.chain) || !item->chain.AddCopies(later.chain)) return nullptr;
    // Carrying the later key makes the replay filter draw this item when the later lens arrives,
    // after both lenses' own areas.
    item->key = later.key;
    item->firstKey = earlier.firstKey;
    item->container = later.container;
    PathBounds(item->area.polygon.points, item->area.polygon.count, &item->bounds);
    // Keys may repeat. With lenses 1, 2 and 3 all overlapping, lens 3 notes 1 and 2, then 2 again,
    // because the overlap of 1 and 2 carries key 2.
    later.overlaps.push_back(earlier.key);
    return item;
}

} // namespace

// Works in rounds. For A, B and C all overlapping, the first round makes AB, AC and BC, the second
// makes ABC from AB and C, and the third finds nothing. The final order is A, B, AB, C, AC, BC,
// ABC, so deeper overlaps are drawn over shallower ones.
void UdxRecordList::ResolveOverlaps() {
    const size_t n = items.size();
    if (n < 2) return;
    // Each intersection item with the index of the recorded item it belongs to.
    std::vector<std::pair<std::unique_ptr<UdxLensItem>, size_t>> made;
    size_t roundBegin = 0;
    for (size_t later = 1; later < n; ++later)
        for (size_t earlier = 0; earlier < later && made.size() < kMaxIntersectionItems; ++earlier)
            if (auto item = Overlap(*items[earlier], *items[later]))
                made.emplace_back(std::move(item), later);
    // Intersections meet the lenses recorded after them again, until nothing new comes.
    while (roundBegin < made.size() && made.size() < kMaxIntersectionItems) {
        // The end is fixed before the loop because new items are appended to the same vector; they
        // wait for the next round.
        const size_t roundEnd = made.size();
        for (size_t k = roundBegin; k < roundEnd; ++k)
            for (size_t later = made[k].second + 1; later < n && made.size() < kMaxIntersectionItems; ++later)
                if (auto item = Overlap(*made[k].first, *items[later]))
                    made.emplace_back(std::move(item), later);
        roundBegin = roundEnd;
    }
    if (made.empty()) return;
    std::vector<std::unique_ptr<UdxLensItem>> ordered;
    for (size_t i = 0; i < n; ++i) {
        // The key is read before the item is moved out, as the pointer is null afterwards.
        const int key = items[i]->key;
        ordered.push_back(std::move(items[i]));
        bool lastOfKey = true;
        for (size_t j = i + 1; j < n && lastOfKey; ++j)
            lastOfKey = items[j]->key != key;
        // Several recorded items can share a key. Their intersections wait for the last of them,
        // so that none is painted over by a plain item of the same lens.
        if (!lastOfKey) continue;
        for (auto& [item, owner] : made)
            if (item && item->key == key) ordered.push_back(std::move(item));
    }
    items = std::move(ordered);
}

// Items are held by smart pointers until the end, so a failure halfway frees everything copied so
// far.
UdxRecordList* UdxRecordList::Copy() const {
    std::unique_ptr<UdxRecordList> copy(new (std::nothrow) UdxRecordList);
    if (!copy) return nullptr;
    for (const auto& item : items) {
        std::unique_ptr<UdxLensItem> c(new (std::nothrow) UdxLensItem);
        if (!c || !ClipAreaCopy(&item->area, &c->area, 0) || !c->chain.AddCopies(item->chain)) return nullptr;
        c->key = item->key;
        c->firstKey = item->firstKey;
        c->bounds = item->bounds;
        c->container = item->container;
        c->overlaps = item->overlaps;
        copy->items.push_back(std::move(c));
    }
    return copy.release();
}

// --- record filter ----------------------------------------------------------------------------------

UdxRecordFilter::UdxRecordFilter(UdxRecordList* given) {
    if (given) {
        given->items.clear();
        list = given;
    } else {
        list = new (std::nothrow) UdxRecordList;
        owned = 1;
    }
}

UdxRecordFilter::~UdxRecordFilter() {
    if (owned) delete list;
    delete stack;
    ClipAreaFree(&intersection);
}

void UdxRecordFilter::Recompute() {
    ClipAreaFree(&intersection);
    if (stack) stack->Accumulate(&intersection);
}

int UdxRecordFilter::QueryCapability(int code, const void* argument) {
    // Containers are claimed because PolyCurve plays them itself. Global transforms and mapping
    // modes are refused because it records points just as they come and applies no matrix.
    if (code == kCapReserved1 || code == kCapContainers) return 1;
    if (code == kCapGlobalTransfo || code == kCapMappingMode) return 0;
    return next->QueryCapability(code, argument);
}

int UdxRecordFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                               const PathNodeType* types, const WorldRect* bounds, WorldRect*) {
    // After TakeList the list is null, and shapes are then accepted but recorded nowhere.
    if (!style || !list) return kUdxOk;
    const auto* lens = static_cast<const UdxLensRecord*>(style->lens);
    // An open path makes no lens item, though a container in the same style is still played below.
    if (lens && PathHasCloseFlag(count, types)) {
        std::unique_ptr<UdxLensItem> item;
        if (stack && intersection.kind != kClipAreaNone) {
            // Inside a container: only the part of the lens within it.
            const ClipArea path = UdxPathClipArea(count, points, types);
            ClipArea clipped{};
            if (ClipAreaCopy(&path, &clipped, 0) && ClipAreaIntersect(&clipped, &intersection) &&
                HasPoints(clipped))
                item = UdxMakeLensItem(lens, clipped.polygon.count, clipped.polygon.points,
                                       clipped.polygon.types, nullptr);
            // The item has already taken its own copy of the clipped outline, so this one is freed
            // whether or not an item was made.
            ClipAreaFree(&clipped);
        } else {
            item = UdxMakeLensItem(lens, count, points, types, bounds);
        }
        if (item) {
            // DrawLens adds no clipping region of its own for an item with this flag.
            item->container = style->container != nullptr;
            list->items.push_back(std::move(item));
        }
    }
    if (!style->container) return kUdxOk;
    // Lenses inside the container are recorded clipped to it.
    int32_t* record = const_cast<int32_t*>(style->container);
    const int32_t procedure = record[0];
    if (!g_recordingContainers.Enter(procedure)) return kUdxReadError;
    const ClipArea path = UdxPathClipArea(count, points, types);
    auto* node = new (std::nothrow) ClipStackNode(ClipStackNode::kIntersect, &path, 0);
    if (!node) {
        g_recordingContainers.Leave(procedure);
        return kUdxNoMemory;
    }
    if (stack)
        stack->Append(node);
    else
        stack = node;
    // The intersection must cover the new node before the container is played, since the lenses
    // recorded meanwhile are cut to it.
    Recompute();
    PlayContainer(procedure);
    record[2] = 0;
    // For the outermost container the node is the head of the stack; left in place, the pointer
    // would be used again by the next container or the destructor after the node is gone.
    if (node == stack) stack = nullptr;
    delete node;
    // Brings back the area of the outer containers for the shapes that follow.
    Recompute();
    g_recordingContainers.Leave(procedure);
    return kUdxOk;
}

// Overlaps are resolved only here, once all lenses are known. Ownership passes to the caller, and
// a second call returns null.
UdxRecordList* UdxRecordFilter::TakeList() {
    UdxRecordList* taken = list;
    if (taken) taken->ResolveOverlaps();
    list = nullptr;
    owned = 0;
    return taken;
}

// --- replay filter ----------------------------------------------------------------------------------

int UdxReplayFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                               const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    const auto* lens = style ? static_cast<const UdxLensRecord*>(style->lens) : nullptr;
    // While a lens is being drawn, the shapes of its procedure come in here with nesting above 0
    // and go on to `next`, which is then the clip filter. Counting the plain path too keeps a lens
    // that comes back from a lower layer from starting a replay.
    if (!lens || nesting > 0 || !list) {
        ++nesting;
        const int result = next->PolyCurve(style, count, points, types, bounds, extent);
        --nesting;
        return result;
    }
    const int key = lens->key;
    auto& items = list->items;
    // Items before this lens's belong to lenses already drawn. A lens that left no item (its area
    // was empty) drops nothing: the items of the lenses after it are still to come.
    auto first =
        std::find_if(items.begin(), items.end(), [key](const auto& item) { return item->key == key; });
    if (first == items.end()) return kUdxOk;
    // With keys 5, 7, 7, 9 in the list and lens 7 arriving, 5 is dropped, both 7s are taken below
    // and 9 stays for its own lens.
    items.erase(items.begin(), first);
    std::vector<std::unique_ptr<UdxLensItem>> mine;
    for (auto it = items.begin(); it != items.end();) {
        if ((*it)->key == key) {
            mine.push_back(std::move(*it));
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    if (mine.empty()) return kUdxOk;
    if (!g_lensesInProgress.Enter(key)) return kUdxReadError;
    UdxDevice* saved = next;
    int result = kUdxOk;
    for (auto& item : mine) {
        auto* clip = new (std::nothrow) UdxLensClipFilter(this, std::move(item));
        if (!clip) {
            result = kUdxNoMemory;
            break;
        }
        clip->owner = owner;
        // Must be set before PushEffects, which remembers this layer as the one below the effects.
        clip->next = saved;
        // From here until `next` is restored, what this filter passes on runs through the clip
        // filter and the effects below it.
        next = clip;
        ++nesting;
        if (clip->PushEffects())
            result = clip->DrawLens(style->outline, count, points, types, bounds);
        else
            result = kUdxNoMemory;
        --nesting;
        // Effects come off while the clip filter is still linked to the saved layer. It is then
        // unlinked, so deleting it finds no layer left to pop.
        clip->PopEffects();
        clip->next = nullptr;
        next = saved;
        delete clip;
        // The items still waiting are freed with `mine`, and the key is released below in either
        // case.
        if (result != kUdxOk) break;
    }
    g_lensesInProgress.Leave(key);
    return result;
}

// --- lens clip filter -------------------------------------------------------------------------------

UdxLensClipFilter::UdxLensClipFilter(UdxReplayFilter* replayFilter, std::unique_ptr<UdxLensItem> lensItem)
    : replay(replayFilter), item(std::move(lensItem)) {}

UdxLensClipFilter::~UdxLensClipFilter() {
    PopEffects();
}

bool UdxLensClipFilter::PushEffects() {
    // Only right when no effect filter is on the stack, so a second call needs PopEffects first.
    // After a failure the filters already pushed stay until PopEffects removes them.
    below = next;
    UdxDevice* above = this;
    for (const auto& effect : item->chain.effects) {
        UdxDevice* filter = effect->PushFilter(above);
        if (!filter) return false;
        above = filter;
    }
    return true;
}

void UdxLensClipFilter::PopEffects() {
    // Null means PushEffects never ran, so whatever stands below belongs to others.
    if (!below) return;
    while (next && next != below)
        delete PopLayer();
}

// Fills the lens area with what white becomes through the colour effects, so that empty page
// behind the lens is coloured too. It draws to `below`, past the effect filters, since the colour
// already includes them.
int UdxLensClipFilter::PaintBackground() {
    int red = 255, green = 255, blue = 255;
    item->chain.TransformColor(&red, &green, &blue);
    UdxFill fill{};
    fill.kind = kFillUniform;
    ClrMakeRgb(&fill.uniform.colour, std::clamp(red, 0, 255), std::clamp(green, 0, 255),
               std::clamp(blue, 0, 255));
    fill.uniform.screen.angle = 450;
    fill.uniform.screen.frequency = 60;
    const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    constexpr int64_t kMargin = 254000;
    // The margin is a 64-bit constant, so the sums cannot overflow; bounds near the 32-bit limits
    // are held at the limit instead of wrapping round.
    auto widen = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const WorldRect& b = item->bounds;
    const WorldRect box{widen(b.left - kMargin), widen(b.top + kMargin), widen(b.right + kMargin),
                        widen(b.bottom - kMargin)};
    POINT rect[kUdxSquareRectNodes];
    PathNodeType types[kUdxSquareRectNodes];
    PathFromBox(box.left, box.top, box.right, box.bottom, rect, types);
    return below->PolyCurve(&style, kUdxSquareRectNodes, rect, types, &box, nullptr);
}

int UdxLensClipFilter::DrawLens(const UdxOutline* outline, int count, const WorldPoint* points,
                                const PathNodeType* types, const WorldRect* bounds) {
    int result = kUdxOk;
    // Only the inside depends on this test; the outline has its own below, as it is drawn from the
    // caller's path.
    if (below->IsRectVisible(&item->bounds)) {
        const ClipArea& area = item->area;
        std::vector<std::pair<int, int>> subpaths; // first node, node count
        for (int begin = 0; begin < area.polygon.count;) {
            // Starting at begin + 1 makes each step take at least one node. Nine nodes with starts
            // at 0 and 4 give (0, 4) and (4, 5).
            int end = begin + 1;
            while (end < area.polygon.count && !NodeIsStart(area.polygon.types[end]))
                ++end;
            subpaths.emplace_back(begin, end - begin);
            begin = end;
        }
        for (size_t s = 0; s < subpaths.size(); ++s) {
            // Each subpath starts from fresh effect filters: a released lens acts again.
            if (s > 0) {
                PopEffects();
                if (!PushEffects()) return kUdxNoMemory;
            }
            // A piece of several borrows its nodes from the item's area, which stays alive for the
            // whole walk.
            const ClipArea piece =
                subpaths.size() == 1
                    ? area
                    : UdxPathClipArea(subpaths[s].second, area.polygon.points + subpaths[s].first,
                                      area.polygon.types + subpaths[s].first);
            const bool clip = clipNesting == 0 && !item->container;
            if (clip) {
                // The region goes to the layer below the effects, because the lens area is already
                // in final coordinates and must not be moved or distorted by them.
                result = below->AddClippingRegion(&piece, ClipStackNode::kIntersect, 1);
                if (result != kUdxOk) return result;
                ++clipNesting;
            }
            // Has to come before the procedure is played, or it would cover what the lens shows.
            PaintBackground();
            const int played = FindBottom()->PlayLens(item->key);
            if (clip) {
                --clipNesting;
                below->RemoveLastClippingRegion();
            }
            // A lens procedure that cannot be played ends the walk; the outline is still drawn.
            if (!played) break;
        }
    }
    // The outline comes last, after the clip is removed, so its full width shows over the
    // contents. Sent to `below`, it is neither recoloured nor moved by the effects.
    if (outline && !(outline->flags & kOutlineNone) && count > 0) {
        WorldRect box{};
        if (bounds)
            box = Ordered(*bounds);
        else
            PathBounds(points, count, &box);
        const UdxStyle outlineOnly{nullptr, outline, nullptr, nullptr, nullptr};
        if (below->IsRectVisible(&box))
            result = below->PolyCurve(&outlineOnly, count, points, types, bounds, nullptr);
    }
    return result;
}

int UdxLensClipFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                 const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    const auto* lens = style ? static_cast<const UdxLensRecord*>(style->lens) : nullptr;
    // Ordinary shapes of the procedure go on into the effect filters, which change them on the way
    // down.
    if (!lens) return next->PolyCurve(style, count, points, types, bounds, extent);
    // A lens met inside another lens's procedure: what lies behind it is passed, so its effects
    // stop here; it shows only its outline. The caller's style is left as it was.
    next->NotifyReleased(lens->key);
    UdxStyle plain = *style;
    plain.lens = nullptr;
    plain.fill = nullptr;
    return next->PolyCurve(&plain, count, points, types, bounds, extent);
}
