// Path construction: rectangles and ellipses as node paths, boxes, and flattening of Bezier
// segments at a device's resolution.
#include "udxpath.h"

#include "geoprim.h"
#include "udxdev.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Angles are held in millionths of a degree; this factor turns them into radians.
constexpr double kMicroDegree = M_PI / 180000000.0;
constexpr int32_t kFullTurn = 360000000;
constexpr int32_t kQuarterTurn = 90000000;

// A shape near the edge of the coordinate range, turned or rounded, can reach past it: its points
// stop at the edge instead of wrapping to the other side.
int32_t Saturate(double v) {
    // Both tests are written in the negative so that a NaN fails the first one and gives
    // INT32_MIN; casting it, or a value out of range, would be undefined.
    if (!(v > INT32_MIN)) return INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// x + 0.5 truncated toward zero, as the builders place their points.
int32_t Place(double v) {
    // Negative values are not rounded to the nearest: -2.7 becomes -2 here, while RoundAway gives
    // -3.
    return Saturate(v + 0.5);
}

// Rounds positive and negative values alike, so points mirrored about the origin stay mirrored.
int32_t RoundAway(double v) {
    return Saturate(v < 0 ? v - 0.5 : v + 0.5);
}

void MapThroughDevice(int32_t count, const POINT* source, POINT* destination, void* userData) {
    static_cast<UdxDevice*>(userData)->WorldToDevice(count, source, destination);
}

PointMapper DeviceMapper(UdxDevice* device) {
    return PointMapper{device, nullptr, MapThroughDevice};
}

} // namespace

// Builds the outline with one corner at the origin, then turns it about its middle and moves that
// middle to (cx, cy). Returns 5 nodes for square corners or 17 for round ones, and 0, with nothing
// written, when capacity is too small.
int UdxRectangleToPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t angle,
                       int capacity, POINT* points, PathNodeType* types) {
    int n = 0;
    if (radius <= 0) {
        if (capacity < kUdxSquareRectNodes) return 0;
        const POINT corners[5] = {{0, 0}, {width, 0}, {width, height}, {0, height}, {0, 0}};
        const PathNodeType kinds[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
        std::copy(corners, corners + 5, points);
        std::copy(kinds, kinds + 5, types);
        n = 5;
    } else {
        if (capacity < kUdxRoundRectNodes) return 0;
        // The radius takes the sign of its side, so the corners stay inside a rectangle with
        // negative sizes: width -100 and radius 10 put the top nodes at x = -10 and -90.
        const int32_t rx = width <= 0 ? -radius : radius;
        const int32_t ry = height <= 0 ? -radius : radius;
        // In 64 bits: a radius from a picture file can be near the 32-bit limit.
        const int32_t t = int32_t(int64_t(rx) * 9 / 20), u = int32_t(int64_t(ry) * 9 / 20);
        // With width and height 100 and radius 20, the path runs (20,0), (80,0), then the controls
        // (91,0) and (100,9) to (100,20), and so on round to the start point.
        const POINT shape[17] = {
            {rx, 0},
            {width - rx, 0},
            {width - t, 0},
            {width, u},
            {width, ry},
            {width, height - ry},
            {width, height - u},
            {width - t, height},
            {width - rx, height},
            {rx, height},
            {t, height},
            {0, height - u},
            {0, height - ry},
            {0, ry},
            {0, u},
            {t, 0},
            {rx, 0},
        };
        std::copy(shape, shape + 17, points);
        types[0] = 0x1C;
        // Each side takes four nodes: the end of its straight edge, two controls and the end of
        // the corner curve. The last of the 16, types[16], is then replaced by the kind that ends
        // the path.
        for (int side = 0; side < 4; ++side) {
            types[1 + 4 * side] = 0x54;
            types[2 + 4 * side] = 0xC0;
            types[3 + 4 * side] = 0xC0;
            types[4 + 4 * side] = 0x94;
        }
        types[16] = 0x98;
        n = 17;
    }
    const float s = std::sin(static_cast<float>(angle * kMicroDegree));
    const float c = std::cos(static_cast<float>(angle * kMicroDegree));
    // Halves are kept as doubles so that odd sizes survive: width 5 about cx = 0 without a turn
    // gives -2 and 3, still 5 apart.
    const double hw = width / 2.0, hh = height / 2.0;
    for (int i = 0; i < n; ++i) {
        const double x = points[i].x - hw, y = points[i].y - hh;
        points[i] = {Place(cx + x * c - y * s), Place(cy + x * s + y * c)};
    }
    return n;
}

namespace {

// The arc from `from` to `to` (micro-degrees, from < to) on a circle of radius 256 about the
// origin, in quarter-turn Bezier pieces, with the pie's centre when asked → its node count.
int UnitArc(int64_t from, int64_t to, int pie, POINT* points, PathNodeType* types) {
    // `from` must not be negative, since the division that finds the next quarter turn truncates
    // toward zero. Nothing here checks the room in the arrays; the caller counts the nodes first.
    const bool fullTurn = to == from + kFullTurn;
    auto onCircle = [](int64_t a) {
        return POINT{RoundAway(256.0 * std::cos(a * kMicroDegree)),
                     RoundAway(256.0 * std::sin(a * kMicroDegree))};
    };
    int n = 0;
    if (pie) {
        points[n] = {0, 0};
        types[n++] = 0x08;
        points[n] = onCircle(from);
        types[n++] = 0x40;
    } else {
        points[n] = onCircle(from);
        types[n++] =
            fullTurn ? static_cast<PathNodeType>(0x08 | (from % kQuarterTurn == 0 ? 0x20 : 0x10)) : 0x00;
    }
    for (int64_t v = from; v < to;) {
        // Each piece ends at the next multiple of 90 degrees or at the end of the arc: 30 to 200
        // degrees is cut into 30-90, 90-180 and 180-200.
        const int64_t d = std::min<int64_t>((v / kQuarterTurn + 1) * kQuarterTurn, to);
        const POINT p0 = onCircle(v), p3 = onCircle(d);
        // The usual control length for an arc, 4/3 of the tangent of a quarter of its angle,
        // scaled by 256. A quarter turn gives 141.
        const int32_t k = static_cast<int32_t>(std::tan((d - v) * kMicroDegree / 4) * 4.0 / 3.0 * 256.0);
        // The control is reached by moving from the end point along the tangent: from (256, 0) to
        // (256, 141), and for the other end from (0, 256) back to (141, 256).
        points[n] = {p0.x - k * p0.y / 256, p0.y + k * p0.x / 256};
        types[n++] = 0xC0;
        points[n] = {p3.x + k * p3.y / 256, p3.y - k * p3.x / 256};
        types[n++] = 0xC0;
        // A full quarter gets its own node kind only while at least another quarter follows. On a
        // whole ellipse the first three pieces have it and the fourth does not.
        const bool quadrant = d - v == kQuarterTurn && to - d >= kQuarterTurn;
        points[n] = p3;
        types[n++] = quadrant ? 0xA0 : 0x90;
        v = d;
    }
    if (pie) {
        points[n] = {0, 0};
        types[n++] = 0x48;
    }
    return n;
}

} // namespace

int UdxEllipseToPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t innerWidth,
                     int32_t innerHeight, int32_t start, int32_t end, int keepOrder, int pie, int32_t angle,
                     int capacity, POINT* points, PathNodeType* types) {
    // Rings, and calls with keepOrder zero, are not built here; they return 0 like a lack of room.
    if (innerWidth > 0 || innerHeight > 0 || !keepOrder) return 0;
    // Sizes made positive, the most negative int held to the largest.
    width = static_cast<int32_t>(std::min<int64_t>(std::llabs(width), INT32_MAX));
    height = static_cast<int32_t>(std::min<int64_t>(std::llabs(height), INT32_MAX));
    int64_t from = start, to = end;
    // A start of -90 degrees becomes 270. The end is then raised by whole turns until it passes
    // the start, so 270 to 90 sweeps 180 degrees, and equal angles give a full turn. 64 bits leave
    // room for those additions.
    if (from < 0) from = (from % kFullTurn + kFullTurn) % kFullTurn;
    while (to <= from)
        to += kFullTurn;
    // Pieces cut at every quarter turn.
    int pieces = 0;
    // The cuts must follow the same rule as in UnitArc, which writes without a limit. Four pieces
    // need 1 + 12 = 13 nodes; a pie needs two more, for its centre at both ends.
    for (int64_t v = from; v < to; ++pieces)
        v = std::min<int64_t>((v / kQuarterTurn + 1) * kQuarterTurn, to);
    const int needed = 1 + 3 * pieces + (pie ? 2 : 0);
    if (needed > capacity) return 0;

    int n;
    if (!pie && from == 0 && to == kFullTurn) {
        // A whole ellipse, the common case: its unit path is made once.
        struct Whole {
            POINT points[13];
            PathNodeType types[13];
            int n;
        };
        // The unit path depends on neither size nor angle, so it can be shared; callers get a copy
        // because the scaling below overwrites the points.
        static const Whole whole = [] {
            Whole w;
            w.n = UnitArc(0, kFullTurn, 0, w.points, w.types);
            return w;
        }();
        n = whole.n;
        std::copy(whole.points, whole.points + n, points);
        std::copy(whole.types, whole.types + n, types);
    } else {
        n = UnitArc(from, to, pie, points, types);
    }
    // The unit circle is 512 across: a width of 1000 scales its 256 to 500.
    const float sx = static_cast<float>(width) / 512.0f, sy = static_cast<float>(height) / 512.0f;
    const float s = std::sin(static_cast<float>(angle * kMicroDegree));
    const float c = std::cos(static_cast<float>(angle * kMicroDegree));
    const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    for (int i = 0; i < n; ++i) {
        const float x = points[i].x * sx, y = points[i].y * sy;
        // The sine has the opposite signs to those in UdxRectangleToPath, so a positive angle
        // turns (1, 0) toward negative y here and toward positive y there.
        points[i] = {Place(fx + x * c + y * s), Place(fy + y * c - x * s)};
    }
    return n;
}

// Needs room for five points, as the first corner is repeated to end the path. `types` may be null
// when only the points are wanted.
int PathFromBox(int32_t left, int32_t top, int32_t right, int32_t bottom, POINT* points,
                PathNodeType* types) {
    const POINT corners[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    std::copy(corners, corners + 5, points);
    if (types) {
        const PathNodeType kinds[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
        std::copy(kinds, kinds + 5, types);
    }
    return 1;
}

void PathBounds(const POINT* points, int count, WorldRect* box) {
    GeoBoundingBox(points, count, box);
}

void BezierBounds(const POINT controls[4], WorldRect* box) {
    // A Bezier curve stays within the hull of its controls, so their box contains it but can be
    // larger: heights 0, 100, 100, 0 give a box 100 high for a curve that reaches 75.
    GeoBoundingBox(controls, 4, box);
}

int BezierSegmentCount(UdxDevice* device, const POINT controls[4], int level) {
    const PointMapper mapper = DeviceMapper(device);
    // Without a device no mapper is passed on, so the null pointer held in it is never used by the
    // callback.
    return BezierPieceCountMapped(device ? &mapper : nullptr, controls, level);
}

// The piece count is held to 1..32 and lowered to a power of two, as the curve is cut by halving:
// 20 becomes 16. With 32 pieces `out` needs 33 points.
int PathBezierSubdivide(const POINT controls[4], int pieces, POINT* out) {
    int n = 1;
    while (n * 2 <= std::clamp(pieces, 1, 32))
        n *= 2;
    return BezierHalveLocal(controls, out, n);
}

int BezierFlattenOnDevice(UdxDevice* device, const POINT controls[4], POINT* out) {
    const PointMapper mapper = DeviceMapper(device);
    return BezierFlattenAdaptive(device ? &mapper : nullptr, controls, out, 1);
}

namespace {

// One pass of the flattener at a level.
struct Flattener {
    UdxDevice* device = nullptr;
    const PathNodeType* types = nullptr;
    const POINT* points = nullptr;
    int count = 0;
    POINT* out = nullptr;
    int32_t* counts = nullptr;
    int32_t* groups = nullptr;

    // Higher levels give coarser curves; PathFlattenToPolygons raises this between passes.
    int level = 1;
    int total = 0;  // points appended
    int wanted = 0; // points the polygons would have taken
    int polygons = 0;
    int group = 0;
    bool closedFigure = false;
    std::vector<POINT> current;
    // The first points of the polygons stored so far in this pass, which Finish compares new ones
    // against.
    std::vector<POINT> firsts;

    void Add(const POINT* p, int n) {
        // A batch that would pass the limit is left out whole, so a curve is never added in part.
        if (static_cast<int>(current.size()) + n > kFlattenMaxPolygonPoints) return;
        current.insert(current.end(), p, p + n);
    }

    bool MatchesEarlier(POINT p) const {
        return std::any_of(firsts.begin(), firsts.end(), [p](POINT q) { return q.x == p.x && q.y == p.y; });
    }

    void Finish() {
        // A lone point makes no polygon.
        if (current.size() < 2) {
            current.clear();
            return;
        }
        const POINT first = current.front(), last = current.back();
        if (first.x != last.x || first.y != last.y) current.push_back(first);
        // A polygon that starts where an earlier one did is started one point further on.
        for (int turn = 0; MatchesEarlier(current.front()); ++turn) {
            // Gives up, dropping the polygon, when too few points are left or enough starts have
            // been tried; otherwise the loop would not end for a polygon whose points all match
            // earlier starts.
            if (turn >= count - 2 || current.size() < 3) {
                current.clear();
                return;
            }
            // The closing point goes before the turn and the new first point is repeated after it:
            // A B C A becomes B C A B.
            current.pop_back();
            std::rotate(current.begin(), current.begin() + 1, current.end());
            current.push_back(current.front());
        }
        const int n = static_cast<int>(current.size());
        // Counted before the test for room, so that the caller can see how far the buffers were
        // exceeded.
        wanted += n;
        if (total + n <= kFlattenMaxPoints && polygons < kFlattenMaxPolygons) {
            std::copy(current.begin(), current.end(), out + total);
            counts[polygons++] = n;
            total += n;
            firsts.push_back(current.front());
            if (groups) ++groups[group];
        }
        current.clear();
    }

    // Resets all results, because it is run again on the same buffers for each coarser level.
    void Run() {
        total = wanted = polygons = group = 0;
        closedFigure = false;
        current.clear();
        firsts.clear();
        if (groups) groups[0] = 0;
        for (int i = 0; i < count; ++i) {
            const PathNodeType t = types[i];
            if (NodeIsStart(t)) {
                // The polygon before this node is finished first, so it is counted in its own
                // group before a new one may open.
                Finish();
                if (t & kNodeClose) closedFigure = true;
                // A new group opens only if the current one has stored a polygon; the empty one is
                // used again otherwise.
                if (groups && (t & 0x02) && groups[group] > 0 && group < kFlattenMaxPolygons - 1)
                    groups[++group] = 0;
                current.push_back(points[i]);
            } else if (t < kNodeCurve) {
                Add(&points[i], 1);
            } else if (t < kNodeControl && i >= 3) {
                // A curve node is the end of its segment: the three points before it are the start
                // and the two controls. Control nodes therefore add nothing when the loop meets
                // them.
                POINT flat[33];
                const int n = PathBezierSubdivide(&points[i - 3],
                                                  BezierSegmentCount(device, &points[i - 3], level), flat);
                // The first flattened point is skipped, being the end of the previous segment.
                Add(flat + 1, n);
            }
        }
        Finish();
        // A zero ends the list, so the count buffer needs one entry more than kFlattenMaxPolygons.
        counts[polygons] = 0;
    }
};

} // namespace

int PathFlattenToPolygons(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                          int level, POINT* pointBuffer, int32_t* countBuffer, int* polygonCount,
                          int32_t* groupCounts, int* groupIndex) {
    Flattener f;
    f.device = device;
    f.types = types;
    f.points = points;
    f.count = count;
    f.out = pointBuffer;
    f.counts = countBuffer;
    f.groups = groupCounts;
    f.level = std::max(level, 1);
    f.Run();
    // A closed figure too big for the buffers is flattened more coarsely while that helps.
    auto limit = [&f] { return f.polygons == 1 ? kFlattenMaxPolygonPoints : kFlattenMaxPoints; };
    int previous = -1;
    // Stops once the figure fits, or when a coarser pass wants exactly as many points as the last
    // one, as with a figure made only of lines.
    while (f.closedFigure && f.wanted > limit() && f.wanted != previous) {
        previous = f.wanted;
        ++f.level;
        f.Run();
    }
    // What is still too big loses whole polygons from the end, each leaving a zero in the count
    // buffer.
    while (f.closedFigure && f.polygons > 0 && f.total > limit()) {
        f.total -= countBuffer[--f.polygons];
        countBuffer[f.polygons] = 0;
    }
    // A figure without a closed start node reports 0 polygons, although the buffers have been
    // written.
    if (polygonCount) *polygonCount = f.closedFigure ? f.polygons : 0;
    if (groupIndex) *groupIndex = f.group;
    return 1;
}

int PathHasCloseFlag(int count, const PathNodeType* types) {
    for (int i = 0; i < count; ++i)
        if (types[i] & kNodeClose) return 1;
    return 0;
}

// The output must not share arrays with the input: one line becomes three nodes, which would
// overwrite points not yet read. When room runs out it stops before the node that doesn't fit and
// returns the count so far.
int PathLinesToCurves(const POINT* points, const PathNodeType* types, int count, POINT* outPoints,
                      PathNodeType* outTypes, int capacity) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const PathNodeType t = types[i];
        if (t >= kNodeLine && t < kNodeCurve && i > 0) {
            if (n + 3 > capacity) break;
            // Both controls sit at the middle, which keeps the curve straight: (0,0) to (10,4)
            // gets (5,2) twice. The sum is 64-bit because two large coordinates would overflow.
            const POINT mid = {static_cast<int32_t>((int64_t(points[i - 1].x) + points[i].x) / 2),
                               static_cast<int32_t>((int64_t(points[i - 1].y) + points[i].y) / 2)};
            outPoints[n] = mid;
            outTypes[n++] = kNodeControl;
            outPoints[n] = mid;
            outTypes[n++] = kNodeControl;
            outPoints[n] = points[i];
            // Of the line's flags only the closing one is carried over to the curve.
            outTypes[n++] = static_cast<PathNodeType>(kNodeCurve | (t & kNodeClose));
        } else {
            if (n + 1 > capacity) break;
            outPoints[n] = points[i];
            outTypes[n++] = t;
        }
    }
    return n;
}

int UdxRectangleAsPolyCurve(UdxDevice* device, const UdxStyle* style, int cx, int cy, int width, int height,
                            int radius, int angle, const WorldRect* bounds, WorldRect* extent) {
    POINT points[kUdxRoundRectNodes];
    PathNodeType types[kUdxRoundRectNodes];
    const int capacity = radius > 0 ? kUdxRoundRectNodes : kUdxSquareRectNodes;
    const int n = UdxRectangleToPath(cx, cy, width, height, radius, angle, capacity, points, types);
    // A path that can't be built is reported as kUdxNoMemory, and the device isn't called.
    if (!n) return kUdxNoMemory;
    return device->PolyCurve(style, n, points, types, bounds, extent);
}

int UdxEllipseAsPolyCurve(UdxDevice* device, const UdxStyle* style, int cx, int cy, int width, int height,
                          int start, int end, int pie, int angle, const WorldRect* bounds,
                          WorldRect* extent) {
    POINT points[kUdxPieEllipseNodes];
    PathNodeType types[kUdxPieEllipseNodes];
    // A sweep of more than one turn can need more nodes than this; the builder then returns 0 and
    // the call ends with kUdxNoMemory.
    const int capacity = pie ? kUdxPieEllipseNodes : kUdxEllipseNodes;
    const int n =
        UdxEllipseToPath(cx, cy, width, height, 0, 0, start, end, 1, pie, angle, capacity, points, types);
    if (!n) return kUdxNoMemory;
    return device->PolyCurve(style, n, points, types, bounds, extent);
}

namespace {

// One side of the range: keeps the points with sign * coordinate <= kUdxWorldRange.
std::vector<UdxRealPoint> CutAt(const std::vector<UdxRealPoint>& in, bool alongX, double sign) {
    std::vector<UdxRealPoint> out;
    const size_t n = in.size();
    auto inside = [&](const UdxRealPoint& p) { return sign * (alongX ? p.x : p.y) <= kUdxWorldRange; };
    for (size_t i = 0; i < n; ++i) {
        const UdxRealPoint& a = in[i];
        const UdxRealPoint& b = in[(i + 1) % n];
        if (inside(a)) out.push_back(a);
        // Where an edge of the ring crosses the limit, the crossing point is added, so the cut
        // shape stays one ring. The last corner is paired with the first, so the input must not
        // repeat its first corner.
        if (inside(a) != inside(b)) {
            const double edge = sign * kUdxWorldRange;
            // The divisor can't be zero, as a and b lie on different sides of the limit. With a 10
            // inside and b 30 outside, t is 0.25. The cut coordinate is then set to the limit
            // itself, free of rounding.
            const double t = alongX ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
            out.push_back(alongX ? UdxRealPoint{edge, a.y + t * (b.y - a.y)}
                                 : UdxRealPoint{a.x + t * (b.x - a.x), edge});
        }
    }
    return out;
}

} // namespace

// Returns -1 when a corner is out of range or NaN and the polygon must be cut, 0 when fewer than
// three corners remain, and otherwise the number of points written, with the closing one. `out`
// needs count + 1 entries.
int UdxPolygonInWorldRange(const UdxRealPoint* corners, int count, POINT* out) {
    const UdxRealPoint* const end = corners + std::max(count, 0);
    if (!std::all_of(corners, end, [](const UdxRealPoint& p) {
            return std::fabs(p.x) <= kUdxWorldRange && std::fabs(p.y) <= kUdxWorldRange;
        }))
        return -1;
    const UdxRealPoint* last = end;
    // A closing corner already given is left off, because one is added at the end: a square given
    // as 4 or 5 corners yields 5 points.
    if (end - corners > 1 && corners->x == end[-1].x && corners->y == end[-1].y) --last;
    if (last - corners < 3) return 0;
    int n = 0;
    for (const UdxRealPoint* p = corners; p != last; ++p)
        out[n++] = {static_cast<LONG>(std::lround(p->x)), static_cast<LONG>(std::lround(p->y))};
    out[n] = out[0];
    return n + 1;
}

std::vector<POINT> UdxPolygonInWorldRange(const UdxRealPoint* corners, int count) {
    const UdxRealPoint* const end = corners + std::max(count, 0);
    // Most polygons lie wholly inside the range: their corners rounded, without the copies of a cut.
    std::vector<POINT> rounded(static_cast<size_t>(std::max(count, 0)) + 1);
    const int inRange = UdxPolygonInWorldRange(corners, count, rounded.data());
    // Zero is a final answer too and gives an empty vector; only -1 goes on to the cut.
    if (inRange >= 0) {
        rounded.resize(static_cast<size_t>(inRange));
        return rounded;
    }
    std::vector<UdxRealPoint> ring(corners, end);
    // An infinite or NaN corner has no usable crossing point, so the polygon is given up as empty.
    for (const UdxRealPoint& p : ring)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    // Four cuts, each on the result of the one before: right, left, then the upper and lower
    // limits of y.
    for (bool alongX : {true, false})
        for (double sign : {1.0, -1.0})
            ring = CutAt(ring, alongX, sign);
    std::vector<POINT> out;
    for (const UdxRealPoint& p : ring)
        out.push_back({static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))});
    // A polygon wholly out of range has lost its corners by now and ends here as empty.
    if (out.size() < 3) return {};
    out.push_back(out.front());
    return out;
}
