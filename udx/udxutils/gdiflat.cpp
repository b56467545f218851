// Paths flattened into closed polygons inside the engine's work buffers, and polygons and
// polylines put on a device context after a cheap visibility test.
#include "udxgdi.h"

#include "geoprim.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Turns node paths into closed polygons and hands points to the device context. GdiFlattenPath
// gives a FlattenPass the shared work buffers; the pass gathers one subpath at a time in scratch,
// closes it and copies it to the pool. When the result is too large the pass runs again from the
// start with coarser curves, by halving the piece count on a metafile or raising the level
// elsewhere. The drawing calls grow the extent set through GdiSetExtent before they draw, so a
// caller who wants the bounds must set it first.
WorldRect* g_extent = nullptr;

bool SamePoint(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

void MapToDevice(int32_t count, const POINT* source, POINT* destination, void* context) {
    CgiWorldToDevice(static_cast<const CgiContext*>(context), source, destination, count);
}

// Halves n once for each level above 1 and stops at 2 or more: 32 at level 3 gives 16, then 8.
int ShiftForLevel(int n, int level) {
    for (int l = level; l > 1; --l)
        n >>= 1;
    return std::max(n, 2);
}

// One pass of the flattener over the path.
struct FlattenPass {
    const PathNodeType* types;
    const POINT* points;
    int count;
    const CgiContext* context; // null or metafile: world units
    bool metafile;
    int level;
    int curveStart; // metafiles: the first piece count
    POINT* scratch;
    GdiPolygons* out;

    int raw = 0;
    bool full = false;
    bool fillable = false;
    int n = 0; // points of the subpath in hand
    bool curveLeftOut = false;

    bool MatchesStoredStart(POINT p) const {
        int at = 0;
        for (int i = 0; i < out->polygons; ++i) {
            if (SamePoint(out->points[at], p)) return true;
            at += out->counts[i];
        }
        return false;
    }

    // Ends the subpath in scratch and clears it for the next; one of fewer than two points is
    // dropped. newGroup belongs to the subpath about to start, so it is acted on after the
    // finished polygon has been counted.
    void Complete(bool lastOfPath, bool newGroup) {
        if (n > 1) {
            // A subpath that lost a curve counts as kGdiSubpathPoints, however few points it
            // holds, so that raw still tells GdiFlattenPath the curves were too fine.
            raw += curveLeftOut ? kGdiSubpathPoints : n;
            if (!SamePoint(scratch[n - 1], scratch[0])) {
                if (n < kGdiSubpathPoints) {
                    scratch[n++] = scratch[0];
                } else {
                    n = kGdiSubpathPoints;
                    full = true;
                }
            }
            bool keep = out->total + n <= kGdiPoolPoints && out->polygons < kGdiPoolPolygons;
            const bool closedRing = SamePoint(scratch[n - 1], scratch[0]);
            const int limit = lastOfPath ? n : n - 2;
            // A start that is already stored moves the ring on by one point: A B C A becomes B C A
            // B. The polygon is dropped when the ring is open or the turns run out; these four
            // points allow two turns, or four in the last subpath.
            for (int turn = 0; keep && MatchesStoredStart(scratch[0]); ++turn) {
                if (turn >= limit || !closedRing || n < 3) {
                    keep = false;
                    break;
                }
                std::rotate(scratch, scratch + 1, scratch + n - 1);
                scratch[n - 1] = scratch[0];
            }
            if (keep) {
                std::copy(scratch, scratch + n, out->points + out->total);
                out->total += n;
                out->counts[out->polygons++] = n;
                if (out->groups) ++out->groups[out->groupCount];
            }
        }
        // A new group opens only when the present one holds a polygon, so dropped subpaths leave
        // no empty groups in the middle of the list.
        if (newGroup && out->groups && out->groups[out->groupCount] > 0 &&
            out->groupCount < kGdiPoolPolygons - 1)
            out->groups[++out->groupCount] = 0;
        n = 0;
        curveLeftOut = false;
    }

    void Run() {
        raw = 0;
        full = fillable = false;
        n = 0;
        curveLeftOut = false;
        out->total = out->polygons = out->groupCount = 0;
        if (out->groups) out->groups[0] = 0;
        for (int i = 0; i < count; ++i) {
            const PathNodeType t = types[i];
            if (NodeIsStart(t)) {
                Complete(false, (t & 0x02) != 0);
                // One start node with kNodeClose makes the whole path fillable; Complete closes
                // the open subpaths too.
                if (t & kNodeClose) fillable = true;
                scratch[n++] = points[i];
            } else if (t < kNodeCurve) {
                // A subpath of more line ends than the scratch holds keeps what fits.
                if (n < kGdiSubpathScratch) {
                    scratch[n++] = points[i];
                } else {
                    full = true;
                }
            } else if (t < kNodeControl && i >= 3) {
                // The curve runs from the node three back, over two control points, to this one.
                // Control nodes add no point of their own.
                const int pieces = metafile ? GdiBezierPiecesFixed(&points[i - 3], level, curveStart)
                                            : GdiBezierPieces(context, &points[i - 3], level);
                if (n + pieces <= kGdiSubpathPoints) {
                    POINT flat[kGdiMaxCurvePieces + 1];
                    const int made = GdiSubdivideBezier(&points[i - 3], pieces, flat);
                    std::copy(flat + 1, flat + made + 1, scratch + n);
                    n += made;
                } else {
                    curveLeftOut = true;
                    full = true;
                }
            }
            // Off a metafile the first overflow ends the walk, since a coarser run may follow; a
            // metafile run goes on and keeps what fits.
            if (full && !metafile) break;
        }
        Complete(true, false);
        out->counts[out->polygons] = 0;
    }
};

} // namespace

// 0 stands for no context but is also DT_PLOTTER, so GdiBezierPieces measures curves for a plotter
// in world units as well.
int GdiTechnology(const CgiContext* context) {
    if (!context) return 0;
    if (context->metafile) return DT_METAFILE;
    return CgiGetDeviceCaps(context, TECHNOLOGY);
}

namespace {

// The pieces of a curve, measured on the device when `mapped`.
int PiecesOn(const CgiContext* context, bool mapped, const POINT controls[4], int level) {
    const PointMapper mapper{const_cast<CgiContext*>(context), nullptr, MapToDevice};
    return BezierPieceCountMapped(mapped ? &mapper : nullptr, controls, level);
}

} // namespace

int GdiBezierPieces(const CgiContext* context, const POINT controls[4], int level) {
    return PiecesOn(context, context && GdiTechnology(context) != 0, controls, level);
}

// Takes the piece count from the longer side of the control points' box, without asking a device.
// With start 32 and level 1, a side of 700 gives 32 pieces, 200 gives 16, 40 gives 8 and 10 gives
// 4.
int GdiBezierPiecesFixed(const POINT controls[4], int level, int start) {
    WorldRect box;
    GeoBoundingBox(controls, 4, &box);
    const int64_t s =
        std::max(static_cast<int64_t>(box.right) - box.left, static_cast<int64_t>(box.top) - box.bottom);
    int c = s >= 650 ? start : s >= 160 ? start / 2 : s >= 30 ? start / 4 : start / 8;
    return ShiftForLevel(std::max(c, 4), level);
}

// Rounds pieces down to a power of two, at most 32, because the curve is split by repeated
// halving: 20 gives depth 4 and 16 pieces. out needs room for one point more than the count
// returned.
int GdiSubdivideBezier(const POINT controls[4], int pieces, POINT* out) {
    int depth = 0;
    while (depth < 5 && (2 << depth) <= std::min(pieces, kGdiMaxCurvePieces))
        ++depth;
    BezierHalveTruncated(controls, depth, out);
    return 1 << depth;
}

// Looks the technology up once for a whole run of curves. mapped_ reads metafile_, so the class
// has to declare metafile_ first.
GdiBezierFlattener::GdiBezierFlattener(const CgiContext* context, int level)
    : context_(context), level_(level), metafile_(context && context->metafile),
      mapped_(context && !metafile_ && GdiTechnology(context) != 0) {}

int GdiBezierFlattener::operator()(const POINT controls[4], POINT* out) const {
    if (metafile_)
        return GdiSubdivideBezier(controls, GdiBezierPiecesFixed(controls, level_, kGdiMaxCurvePieces), out);
    return GdiSubdivideBezier(controls, PiecesOn(context_, mapped_, controls, level_), out);
}

int GdiFlattenBezier(const CgiContext* context, const POINT controls[4], POINT* out, int level) {
    return GdiBezierFlattener(context, level)(controls, out);
}

// Returns 0 when a work buffer is missing. Otherwise out points into those shared buffers, so its
// contents last until they are next used.
int GdiFlattenPath(UdxGdiDesc* desc, const PathNodeType* types, const POINT* points, int count,
                   GdiPolygons* out) {
    auto* pool = static_cast<POINT*>(UdxGetWorkBuffer(kUdxPolygonPoints));
    auto* counts = static_cast<int32_t*>(UdxGetWorkBuffer(kUdxPolygonCounts));
    auto* scratch = static_cast<POINT*>(UdxGetWorkBuffer(kUdxSubpathPoints));
    auto* groups = static_cast<int32_t*>(UdxGetWorkBuffer(kUdxGroupCounts));
    if (!pool || !counts || !scratch || !groups) return 0;
    out->points = pool;
    out->counts = counts;
    out->groups = groups;
    auto* context = static_cast<const CgiContext*>(desc->context);
    FlattenPass pass{types, points, count,   context, GdiTechnology(context) == DT_METAFILE,
                     1,     32,     scratch, out};
    const int savedLevel = desc->flatteningLevel;
    pass.level = std::max(1, savedLevel);
    if (pass.metafile) {
        // A result that did not fit is made again with fewer pieces a curve.
        for (pass.curveStart = 32;; pass.curveStart /= 2) {
            pass.Run();
            // Tries 32, 16 and 8 as the first piece count; the run at 8 stands even if it
            // overflowed.
            if (!pass.full || pass.curveStart <= 8) break;
        }
    } else {
        pass.Run();
    }
    auto limit = [out] { return out->polygons == 1 ? kGdiSubpathPoints : kGdiPoolPoints; };
    int previous = -1;
    // Coarsens until the points fit, a further level no longer changes raw, or level 32 is
    // reached. desc carries the raised level meanwhile and gets its own back after the loop.
    while (pass.fillable && pass.raw >= limit() && pass.raw != previous && pass.level < 32) {
        previous = pass.raw;
        desc->flatteningLevel = ++pass.level;
        pass.Run();
    }
    desc->flatteningLevel = savedLevel;
    // limit() is asked again each round, as the single-polygon limit takes over once one polygon
    // is left.
    while (out->polygons > 0 && out->total > limit()) {
        out->total -= out->counts[--out->polygons];
        out->counts[out->polygons] = 0;
        if (out->groupCount > 0 && out->groups[out->groupCount] <= 1) {
            out->groups[out->groupCount--] = 0;
        } else if (out->groups[out->groupCount] > 0) {
            --out->groups[out->groupCount];
        }
    }
    out->counts[out->polygons] = 0;
    // Up to here groupCount was the index of the last group; from here on it is a count.
    ++out->groupCount;
    if (!pass.fillable) out->polygons = 0;
    return 1;
}

void GdiPathBounds(const CgiContext* context, const POINT* points, int count, WorldRect* rect) {
    WorldRect box;
    GeoBoundingBox(points, count, &box);
    *rect = {box.left, box.top, box.right, box.bottom};
    bool swap = context && context->metafile;
    if (context && !swap) swap = (context->worldExt.cy > 0) == (context->deviceExt.cy > 0);
    // Top and bottom trade places on a metafile, or where the world and device y extents have the
    // same sign, so callers cannot count on top being the larger.
    if (swap) std::swap(rect->top, rect->bottom);
}

// Keeps the caller's pointer, not a copy, so the rectangle must outlive its use here. Null turns
// the gathering off.
WorldRect* GdiSetExtent(WorldRect* extent) {
    WorldRect* previous = g_extent;
    g_extent = extent;
    return previous;
}

// left greater than right is the mark of an empty extent; GdiGrowExtent then replaces it whole
// with the first rectangle.
void GdiEmptyExtent(WorldRect* rect) {
    *rect = {INT_MAX, INT_MIN, INT_MIN, INT_MAX};
}

void GdiGrowExtent(const WorldRect* rect) {
    if (!g_extent) return;
    if (g_extent->left > g_extent->right) {
        *g_extent = *rect;
        return;
    }
    g_extent->left = std::min(g_extent->left, rect->left);
    g_extent->right = std::max(g_extent->right, rect->right);
    g_extent->top = std::max(g_extent->top, rect->top);
    g_extent->bottom = std::min(g_extent->bottom, rect->bottom);
}

// World length of n device units, held between 1 and the 32-bit limit: 25400 world units over 96
// device units give 264 for one.
int32_t GdiDeviceUnitX(const CgiContext* context, int32_t n) {
    const double v = std::abs(double(context->worldExt.cx)) / std::abs(double(context->deviceExt.cx)) *
                     std::abs(double(n));
    return std::max<int32_t>(1, static_cast<int32_t>(std::min(v, 2147483647.0)));
}

int32_t GdiDeviceUnitY(const CgiContext* context, int32_t n) {
    const double v = std::abs(double(context->worldExt.cy)) / std::abs(double(context->deviceExt.cy)) *
                     std::abs(double(n));
    return std::max<int32_t>(1, static_cast<int32_t>(std::min(v, 2147483647.0)));
}

// Sides may come in either order. IntersectRect finds no overlap for rectangles that merely share
// an edge or have no width or height.
int GdiRectsOverlap(const WorldRect* a, const WorldRect* b) {
    RECT ra = {std::min(a->left, a->right), std::min(a->top, a->bottom), std::max(a->left, a->right),
               std::max(a->top, a->bottom)};
    RECT rb = {std::min(b->left, b->right), std::min(b->top, b->bottom), std::max(b->left, b->right),
               std::max(b->top, b->bottom)};
    RECT both;
    return IntersectRect(&both, &ra, &rb) ? 1 : 0;
}

int GdiFillPolygons(const UdxGdiDesc* desc, const POINT* points, const int32_t* counts, int polygons,
                    int total) {
    if (total < 2) return 1;
    auto* context = static_cast<CgiContext*>(desc->context);
    WorldRect bounds;
    GdiPathBounds(context, points, total, &bounds);
    // Comes before the visibility test, so polygons outside the clip count towards the extent too.
    GdiGrowExtent(&bounds);
    bool visible = true;
    switch (GdiTechnology(context)) {
    case DT_RASDISPLAY: {
        // Grown in 64 bits and held to the world range: bounds may reach the 32-bit limit.
        WorldRect grown = bounds;
        // Bounds without width or height are empty; one pixel more gives CgiRectVisible an area to
        // test.
        grown.right = static_cast<int32_t>(
            std::min<int64_t>(int64_t{grown.right} + GdiDeviceUnitX(context, 1), INT_MAX));
        grown.top =
            static_cast<int32_t>(std::min<int64_t>(int64_t{grown.top} + GdiDeviceUnitY(context, 1), INT_MAX));
        visible = CgiRectVisible(context, &grown) != 0;
        break;
    }
    case DT_METAFILE:
        break;
    case DT_RASPRINTER:
        if (desc->visibleRectFlag) break;
        [[fallthrough]];
    default: {
        WorldRect clip;
        CgiGetClipBox(context, &clip);
        visible = GdiRectsOverlap(&bounds, &clip) != 0;
        break;
    }
    }
    if (!visible) return 1;
    if (counts && polygons > 1) return CgiPolyPolygon(context, points, counts, polygons);
    return CgiPolygon(context, points, counts ? counts[0] : total);
}

// Goes to the context without a visibility test; fewer than two points draw nothing and still
// succeed.
int GdiPolyline(CgiContext* context, const POINT* points, int count) {
    if (count < 2) return 1;
    WorldRect bounds;
    GdiPathBounds(context, points, count, &bounds);
    GdiGrowExtent(&bounds);
    return CgiPolyline(context, points, count);
}
