// Polygon clipper entry points and work lists: the clipper's precision, ClipPath against a path,
// band or rectangle, ClipCombineSubpaths over groups of one path, and the step both share.
// The rings, the crossing search and the assembly are the clipper's other modules.
#include "polyclip-private.h"

#include "walctl.h"

#include <algorithm>
#include <vector>

int32_t ClipPrecisionMask = kClipPrecisionFine;

int ClipGetPrecision() {
    if (ClipPrecisionMask == kClipPrecisionCoarse) return 0;
    if (ClipPrecisionMask == kClipPrecisionFine) return 1;
    return ClipPrecisionMask;
}

int ClipSetPrecision(int mode) {
    int before = ClipGetPrecision();
    if (mode == 0)
        ClipPrecisionMask = kClipPrecisionCoarse;
    else if (mode == 1)
        ClipPrecisionMask = kClipPrecisionFine;
    return before;
}

bool ClipCombineLists(ClipSubpathList* first, ClipSubpathList* second, int operation, ClipVertexList* out,
                      int32_t* position, int32_t* groupTable) {
    if (ClipListsIdentical(first, second)) {
        // The same outline twice: every operation gives it back unchanged.
        int32_t start = *position;
        bool ok = ClipEmitSubpathList(out, position, first, false);
        if (ok && operation == kClipSplit && groupTable) {
            groupTable[0] = start;
            groupTable[1] = groupTable[2] = groupTable[3] = *position;
        }
        ClipFreeSubpathList(first);
        ClipFreeSubpathList(second);
        return ok;
    }
    if (operation == kClipSplit) return ClipSplitThreeWays(first, second, out, position, groupTable);
    return ClipBooleanLists(first, second, operation, out, position);
}

namespace {

constexpr double kUnit = kClipUnit;
constexpr double kFromUnit = 1.52587890625e-05; // 1 / 65536
// The unbounded sides of bands: 2147483620 world units.
constexpr double kUnbounded = 140737486520320.0;

bool ValidOperation(int operation) {
    return (operation >= kClipUnion && operation <= kClipSecondMinusFirst) || operation == kClipSplit;
}

LONG FromUnits(double v) {
    double w = v * kFromUnit;
    if (w >= 2147483647.0) return INT32_MAX;
    if (w <= -2147483648.0) return INT32_MIN;
    return static_cast<LONG>(w); // toward zero
}

void ToPoints(const ClipVertex* v, int32_t count, POINT* out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = {FromUnits(v[i].x), FromUnits(v[i].y)};
}

// The closed five-vertex polygon of a band or rectangle. False for an unknown band axis.
bool ShapePolygon(const ClipShape& shape, ClipVertex* v, PathNodeType* t) {
    double a, b, c, d;
    if (shape.kind == kClipShapeRect) {
        a = shape.rect.left * kUnit;
        b = shape.rect.top * kUnit;
        c = shape.rect.right * kUnit;
        d = shape.rect.bottom * kUnit;
        v[0] = {a, b};
        v[1] = {c, b};
        v[2] = {c, d};
        v[3] = {a, d};
    } else {
        double low = shape.band.low * kUnit, high = shape.band.high * kUnit;
        if (shape.band.axis == kClipBandY) {
            v[0] = {-kUnbounded, high};
            v[1] = {kUnbounded, high};
            v[2] = {kUnbounded, low};
            v[3] = {-kUnbounded, low};
        } else if (shape.band.axis == kClipBandX) {
            v[0] = {high, kUnbounded};
            v[1] = {high, -kUnbounded};
            v[2] = {low, -kUnbounded};
            v[3] = {low, kUnbounded};
        } else {
            return false;
        }
    }
    v[4] = v[0];
    const PathNodeType types[5] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    std::copy(types, types + 5, t);
    return true;
}

// Work memory of one ClipPath call, released on every exit.
struct ClipPathWork {
    ClipVertexList result, clip;
    ClipSubpathList clippedList, clipList;
    ~ClipPathWork() {
        ClipVertexListFree(&result);
        ClipVertexListFree(&clip);
        ClipFreeSubpathList(&clippedList);
        ClipFreeSubpathList(&clipList);
    }
};

// Whether the clip list has an open subpath, which leaves nothing to clip by.
bool AnyOpen(const ClipSubpathList& list) {
    for (int32_t k = 0; k < list.count; ++k)
        if (!list.subpaths[k].Closed()) return true;
    return false;
}

} // namespace

int ClipPath(const POINT* points, const PathNodeType* types, int32_t count, const ClipShape* shape,
             ClipPieceCallback callback, void* userData) {
    if (count < 1) return 1;
    if (!shape || !callback) return 0;
    ClipPathWork w;

    int32_t clipCount = 0;
    switch (shape->kind) {
    case kClipShapePath:
        clipCount = shape->path.points && shape->path.types ? std::max(shape->path.count, 0) : 0;
        break;
    case kClipShapeBand:
    case kClipShapeRect:
        clipCount = 5;
        if (!ClipVertexListAlloc(&w.clip, 10)) return 0;
        if (!ShapePolygon(*shape, w.clip.vertices, w.clip.types)) return 0;
        break;
    default:
        return 0;
    }
    // The rings hold copies of the paths, made from the caller's points as they are read.
    if (!ClipBuildSubpathListFromPoints(points, types, count, &w.clippedList, false)) return 0;
    if (shape->kind == kClipShapePath) {
        if (!ClipBuildSubpathListFromPoints(shape->path.points, shape->path.types, clipCount, &w.clipList,
                                            true))
            return 0;
    } else {
        if (!ClipBuildSubpathList(w.clip.vertices, w.clip.types, 0, clipCount, &w.clipList, true)) return 0;
        ClipVertexListFree(&w.clip);
    }

    int32_t resultCount = 0;
    if (!AnyOpen(w.clipList)) {
        bool ok = ClipCombineLists(&w.clippedList, &w.clipList, kClipIntersection, &w.result, &resultCount,
                                   nullptr);
        if (!ok) return 0;
    }
    POINT* outPoints = nullptr;
    if (resultCount > 0) {
        outPoints = static_cast<POINT*>(ClipMalloc(sizeof(POINT) * resultCount));
        if (!outPoints) return 0;
        ToPoints(w.result.vertices, resultCount, outPoints);
    }
    int answer = callback(outPoints, w.result.types, resultCount, userData);
    ClipFreeBlock(outPoints);
    return answer ? 1 : 0;
}

// --- combining groups of one path ------------------------------------------------------------
namespace {

struct Range {
    int32_t begin;
    int32_t end;
};

struct CombineOut {
    ClipVertexList list;
    int32_t count = 0;
};

// Where a combination reads its groups: the caller's points, each made a vertex as it is read
// (a huge path is not first copied whole), or a work list of vertices.
struct GroupSource {
    const POINT* points = nullptr;
    ClipVertex* vertices = nullptr;
    const PathNodeType* types = nullptr;
};

bool BuildGroup(const GroupSource& source, Range range, ClipSubpathList* list, bool snap) {
    if (source.points)
        return ClipBuildSubpathListFromPoints(source.points + range.begin, source.types + range.begin,
                                              range.end - range.begin, list, snap);
    return ClipBuildSubpathList(source.vertices, source.types, range.begin, range.end, list, snap);
}

bool CombineGroups(const GroupSource& source, const std::vector<Range>& groups, int operation,
                   CombineOut* out, int32_t* groupTable);

// A single group: each subpath cut apart at its self-crossings, the pieces united.
bool ResolveGroup(ClipSubpathList* list, CombineOut* out) {
    ClipVertexList fresh;
    fresh.limit = out->list.limit;
    int32_t count = 0;
    bool ok = true;
    for (int32_t k = 0; k < list->count && ok; ++k)
        ok = ClipResolveSelfCrossings(&list->subpaths[k], &fresh, &count);
    ClipFreeSubpathList(list);
    std::vector<Range> pieces;
    if (ok) {
        for (int32_t i = 0; i < count - 1; ++i)
            if (NodeIsStart(fresh.types[i]) && !NodeIsStart(fresh.types[i + 1])) pieces.push_back({i, count});
        for (size_t k = 0; k + 1 < pieces.size(); ++k)
            pieces[k].end = pieces[k + 1].begin;
        if (!pieces.empty()) pieces.front().begin = 0;
    }
    if (ok && pieces.size() == 1) {
        std::swap(out->list, fresh);
        out->count = count;
    } else if (ok && pieces.size() > 1) {
        ok = CombineGroups({nullptr, fresh.vertices, fresh.types}, pieces, kClipUnion, out, nullptr);
    }
    // Nothing left of the group: the result is empty.
    ClipVertexListFree(&fresh);
    return ok;
}

bool CombineGroups(const GroupSource& source, const std::vector<Range>& groups, int operation,
                   CombineOut* out, int32_t* groupTable) {
    out->count = 0;
    if (groups.empty()) return true;
    ClipSubpathList g1, g2;
    if (!BuildGroup(source, groups[0], &g1, false)) return false;
    if (groups.size() == 1) return ResolveGroup(&g1, out);
    if (!BuildGroup(source, groups[1], &g2, true)) {
        ClipFreeSubpathList(&g1);
        return false;
    }
    if (!ClipCombineLists(&g1, &g2, operation, &out->list, &out->count, groupTable)) return false;
    // Later groups clip the result so far, which is never snapped; the clip is.
    for (size_t k = 2; k < groups.size(); ++k) {
        ClipSubpathList sofar, next;
        if (!ClipBuildSubpathList(out->list.vertices, out->list.types, 0, out->count, &sofar, false))
            return false;
        if (!BuildGroup(source, groups[k], &next, true)) {
            ClipFreeSubpathList(&sofar);
            return false;
        }
        out->count = 0;
        if (!ClipCombineLists(&sofar, &next, operation, &out->list, &out->count, groupTable)) return false;
    }
    return true;
}

// The groups of a table, read once before any result is written back into it.
std::vector<Range> ReadGroups(const int32_t* table, int32_t count) {
    std::vector<Range> groups;
    if (!table || count < 1 || table[0] >= count) return groups;
    for (int32_t k = 1;; ++k) {
        int32_t begin = std::clamp(table[k - 1], 0, count);
        int32_t end = std::clamp(table[k], begin, count);
        groups.push_back({begin, end});
        if (table[k] >= count) break;
    }
    return groups;
}

} // namespace

namespace {

// Combines the groups at coarse precision into `out`; false on failure. With `fixedResult`
// no work list grows past kClipMaxResult nodes. Otherwise two groups make one operation, whose
// result has no limit, while a single group (resolved, its pieces united) or three and more
// (each combined with the result so far) make a chain, kept to 16 nodes per input node: in a
// union an open subpath is written as its there-and-back ring, which the next union reads as
// closed and may give back open, so each pass can double it.
bool CombineAll(const POINT* points, const PathNodeType* types, int32_t count, int32_t* groupTable,
                int operation, bool fixedResult, CombineOut* out) {
    int saved = ClipSetPrecision(0);
    std::vector<Range> groups = ReadGroups(groupTable, count);
    out->list.limit = INT32_MAX;
    if (fixedResult)
        out->list.limit = kClipMaxResult;
    else if (groups.size() != 2)
        out->list.limit =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{16} * count, kClipMaxResult, INT32_MAX));
    bool ok = false;
    if (ValidOperation(operation)) {
        // Snapping happens as the groups are read; the first group, read unsnapped, comes first.
        WaitCursorBegin();
        ok = CombineGroups({points, nullptr, types}, groups, operation, out, groupTable);
        WaitCursorEnd();
    }
    ClipSetPrecision(saved);
    return ok;
}

} // namespace

int ClipCombineSubpaths(const POINT* points, const PathNodeType* types, int32_t count, int32_t* groupTable,
                        int operation, POINT* outPoints, PathNodeType* outTypes, int32_t* outCount,
                        int32_t* resultFlag) {
    *outCount = 0;
    *resultFlag = 0;
    CombineOut out;
    // The caller's arrays hold kClipMaxResult nodes, and no work list grows longer: a longer
    // result fails.
    if (CombineAll(points, types, count, groupTable, operation, true, &out) && out.count > 0) {
        ToPoints(out.list.vertices, out.count, outPoints);
        std::copy(out.list.types, out.list.types + out.count, outTypes);
        *outCount = out.count;
        *resultFlag = 1;
    }
    ClipVertexListFree(&out.list);
    return *resultFlag;
}

int ClipCombineSubpathsTo(const POINT* points, const PathNodeType* types, int32_t count, int32_t* groupTable,
                          int operation, ClipPieceCallback callback, void* userData) {
    if (!callback) return 0;
    CombineOut out;
    int answer = 0;
    if (CombineAll(points, types, count, groupTable, operation, false, &out)) {
        POINT* outPoints =
            out.count > 0 ? static_cast<POINT*>(ClipMalloc(sizeof(POINT) * out.count)) : nullptr;
        if (out.count == 0 || outPoints) {
            if (outPoints) ToPoints(out.list.vertices, out.count, outPoints);
            answer = callback(outPoints, out.list.types, out.count, userData) ? 1 : 0;
        }
        ClipFreeBlock(outPoints);
    }
    ClipVertexListFree(&out.list);
    return answer;
}
