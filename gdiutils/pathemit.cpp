// Bounded emission of long paths, and cutting a path to one band of y or x values.
#include "pathemit.h"

#include "bandclip-private.h"
#include "transfo.h"

#include <algorithm>
#include <cstring>

using namespace bandclip;

namespace {

// The emission's own halving area: 65536 points, then the type bytes.
constexpr int32_t kPieceAreaSize = 0x90000;
constexpr int32_t kPieceAreaTypes = 0x80000;

// Clearing the two kind bits turns any node into a start node while its attribute and low flags
// survive: a closing line end 0x48 becomes 0x08, and with kNodeCutEnd 0x0C.
constexpr PathNodeType kCutStart(PathNodeType t) {
    return static_cast<PathNodeType>((t & 0x3F) | kNodeCutEnd);
}

// An upper bound on the open subpaths, and so on the closing nodes PathCloseOpenSubpaths can add.
int32_t StartNodes(const PathNodeType* types, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (NodeIsStart(types[i])) ++n;
    return n;
}

// No outline counts as overlapping. Only the low three bits of the first 16-bit word decide, read
// by memcpy so that the struct's layout plays no part.
bool Overlapping(const UdxOutline* outline) {
    if (!outline) return true;
    uint16_t word;
    std::memcpy(&word, outline, sizeof word);
    return (word & 7) == 2;
}

} // namespace

// Finds where the path crosses the band's two lines, links those crossings, then assembles the
// parts between them. Returns 0 for an empty path, one above kBandMaxPath, lack of memory or a
// failed step.
int PathClipBand(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                 PathNodeType* outTypes, int32_t* outCount, const ClipBand* band) {
    if (count < 1 || count > kBandMaxPath) return 0;
    const int32_t uncutCapacity = ClipClosedSubpathCount(types, count);
    const int32_t listBytes = int32_t(sizeof(BandCrossing)) * kBandMaxCrossings;
    // One block holds three arrays in turn: upper crossings, lower crossings, then the indices of
    // uncut subpaths. The max keeps room for one index when no subpath is closed.
    WorkBlock lists(2 * listBytes + 4 * std::max(uncutCapacity, 1));
    WorkBlock copy(count * int32_t(sizeof(POINT)));
    if (!lists.ok() || !copy.ok()) return 0;
    BandCrossing* upper = lists.at<BandCrossing>(0);
    BandCrossing* lower = lists.at<BandCrossing>(listBytes);
    int32_t* uncut = lists.at<int32_t>(2 * listBytes);
    POINT* turned = copy.at<POINT>(0);
    std::memcpy(turned, points, sizeof(POINT) * size_t(count));
    // A band over x is handled as one over y by a quarter turn, (3, 5) becoming (-5, 3). A turn,
    // unlike a swap of x and y, keeps each outline's direction.
    if (band->axis == 2)
        for (int32_t i = 0; i < count; ++i)
            turned[i] = {-points[i].y, points[i].x};
    int32_t upperCount = 0, lowerCount = 0, uncutCount = 0;
    if (!ClipCrossLine(band->upper, turned, types, count, upper, &upperCount)) return 0;
    if (!ClipCrossLine(band->lower, turned, types, count, lower, &lowerCount)) return 0;
    // Both searches report sides in the same sense, but the band lies on opposite sides of its two
    // lines. Flipping the lower line's flags makes "inside" mean inside the band in both lists.
    for (int32_t i = 0; i < lowerCount; ++i) {
        lower[i].insideBefore = !lower[i].insideBefore;
        lower[i].insideAfter = !lower[i].insideAfter;
    }
    if (!ClipLinkBandCrossings(turned, types, count, lower, lowerCount, band->lower, upper, upperCount,
                               band->upper, uncut, uncutCapacity, &uncutCount))
        return 0;
    // The assembly takes the caller's points, not the turned copy, so the output needs no turning
    // back.
    return ClipBandAssemble(points, types, count, lower, lowerCount, upper, upperCount, uncut, uncutCount,
                            outPoints, outTypes, outCount);
}

// Recurses on each half of the box until a piece fits. Pieces already handed over are not taken
// back when a later one fails, so a result of 0 can follow accepted pieces.
int PathEmitPieces(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                   PathPieceCallback callback, void* userData) {
    if (count <= maximum) return callback(points, types, count, userData) ? 1 : 0;
    // Band clipping keeps closed subpaths only: an open one would vanish from the pieces.
    if (PathHasOpenSubpath(types, count)) return 0;
    WorldRect box;
    GeoBoundingBox(points, count, &box);
    const int64_t h = int64_t(box.top) - box.bottom, w = int64_t(box.right) - box.left;
    if (h <= 1 && w <= 1) return 0; // too many nodes in one unit: no cut can part them
    // Each level needs its own area: the points it reads may lie in its caller's area, and they
    // must outlast the first half's recursion because the second half is cut from them too.
    WorkBlock area(kPieceAreaSize);
    if (!area.ok()) return 0;
    POINT* pts = area.at<POINT>(0);
    PathNodeType* tys = area.at<PathNodeType>(kPieceAreaTypes);
    ClipBand bands[2];
    if (h >= w) {
        // The sum is taken in 64 bits so that large coordinates cannot overflow. A box from 0 to
        // 101 gives 50, and both bands share that line.
        const int32_t mid = static_cast<int32_t>((int64_t(box.top) + box.bottom) >> 1);
        bands[0] = {box.bottom, mid, 1};
        bands[1] = {mid, box.top, 1};
    } else {
        const int32_t mid = static_cast<int32_t>((int64_t(box.left) + box.right) >> 1);
        bands[0] = {box.left, mid, 2};
        bands[1] = {mid, box.right, 2};
    }
    for (const ClipBand& band : bands) {
        int32_t n = 0;
        if (!PathClipBand(points, types, count, pts, tys, &n, &band)) return 0;
        if (!PathEmitPieces(pts, tys, n, maximum, callback, userData)) return 0;
    }
    return 1;
}

int PathEmitLimited(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                    PathPieceCallback callback, void* userData) {
    const bool open = PathHasOpenSubpath(types, count);
    if (!open || (!PathHasClosedSubpath(types, count) && count <= maximum))
        return PathEmitPieces(points, types, count, maximum, callback, userData);
    // Room for one closing node per open subpath.
    const int32_t room = count + StartNodes(types, count);
    WorkBlock copy(room * int32_t(sizeof(POINT) + 1));
    if (!copy.ok()) return 0;
    POINT* pts = copy.at<POINT>(0);
    PathNodeType* tys = copy.at<PathNodeType>(room * int32_t(sizeof(POINT)));
    int32_t n = 0;
    // The added nodes can push a path over the limit: 100 nodes with one open subpath become 101,
    // which a maximum of 100 then sends to the halving.
    PathCloseOpenSubpaths(points, types, count, pts, tys, &n);
    return PathEmitPieces(pts, tys, n, maximum, callback, userData);
}

int PathEmitInRuns(const POINT* points, const PathNodeType* types, int32_t count, int32_t maximum,
                   const UdxOutline* outline, PathPieceCallback callback, void* userData) {
    if (maximum < 1) return 0;
    // No run exceeds the maximum, nor the path's nodes plus the closing segment put in front of a
    // closed subpath's first run, at most four nodes for a curve.
    const int32_t room = std::min(maximum, count + 4);
    WorkBlock block(room * int32_t(sizeof(POINT) + 1));
    if (!block.ok()) return 0;
    POINT* runPoints = block.at<POINT>(0);
    PathNodeType* runTypes = block.at<PathNodeType>(room * int32_t(sizeof(POINT)));
    const bool overlap = Overlapping(outline);
    auto control = [&](int32_t i) { return NodeIsControl(types[i]); };
    // Hands over nodes [s, last] with copied types, the first made a cut start and the last a
    // cut end.
    auto handOver = [&](int32_t s, int32_t last, bool dropClose) {
        const int32_t len = last - s + 1;
        std::memcpy(runTypes, types + s, size_t(len));
        runTypes[0] = kCutStart(runTypes[0]);
        PathNodeType& end = runTypes[len - 1];
        // A later run no longer begins at the subpath's start, so a close flag left on its end
        // would join it to the wrong point. A first run keeps the flag, since it may be the whole
        // subpath.
        if (dropClose) end = static_cast<PathNodeType>(end & ~kNodeClose);
        end = static_cast<PathNodeType>(end | kNodeCutEnd);
        // Only the types are altered, so the points go out straight from the caller's array.
        return callback(points + s, runTypes, len, userData) != 0;
    };
    for (int32_t pos = 0; pos < count;) {
        // A subpath runs to the next start node; leading nodes without one count as a subpath too.
        int32_t n = 1;
        while (pos + n < count && !NodeIsStart(types[pos + n]))
            ++n;
        int32_t remaining = n;
        int32_t s = pos;
        for (bool first = true; remaining > 0; first = false) {
            int32_t last, consumed;
            // A long closed subpath has its last segment put before its first run, so the overlap
            // also covers the seam. With ten line nodes 0-9 and a maximum of 6, the run is 8, 9,
            // 1, 2, 3, 4; node 0 is left out because closing node 9 stands in for it.
            if (first && n > maximum && (types[pos] & kNodeClose) && NodeIsStart(types[pos]) && overlap) {
                const int32_t e = pos + n;
                int32_t k = e - 2;
                while (k > pos && control(k))
                    --k;
                const int32_t tail = e - k;
                last = e - 1;
                while (last > pos && (tail + (last - pos) > maximum || control(last)))
                    --last;
                if (tail + (last - pos) > maximum || last == pos) return 0;
                const int32_t len = tail + (last - pos);
                std::memcpy(runPoints, points + k, sizeof(POINT) * size_t(tail));
                std::memcpy(runTypes, types + k, size_t(tail));
                std::memcpy(runPoints + tail, points + pos + 1, sizeof(POINT) * size_t(last - pos));
                std::memcpy(runTypes + tail, types + pos + 1, size_t(last - pos));
                runTypes[tail - 1] =
                    static_cast<PathNodeType>((runTypes[tail - 1] & ~kNodeClose) | kNodeCutEnd);
                runTypes[0] = kCutStart(runTypes[0]);
                runTypes[len - 1] = static_cast<PathNodeType>(runTypes[len - 1] | kNodeCutEnd);
                if (!callback(runPoints, runTypes, len, userData)) return 0;
                consumed = last - pos + 1;
            } else if (first) {
                // Shrinks the run from the subpath's end until it fits and ends on the curve, so
                // no Bezier is split.
                last = s + remaining - 1;
                while (last > s && (last - s + 1 > maximum || control(last)))
                    --last;
                if (last - s + 1 > maximum) return 0;
                if (!handOver(s, last, false)) return 0;
                consumed = last - s + 1;
            } else {
                // Here s is the node before the previous run's last. Overlapping runs start there,
                // or further back at the start of a curve; others step on to the last node itself.
                // Seven line nodes at a maximum of 4 give 0-3, 2-5, 4-6 with overlap, and 0-3, 3-6
                // without.
                int32_t back = 0;
                if (overlap) {
                    back = 1;
                    while (s > pos && control(s)) {
                        --s;
                        ++back;
                    }
                } else {
                    s += 1;
                }
                last = s + remaining + back;
                while (last > s && (last - s + 1 > maximum || control(last)))
                    --last;
                // Only new nodes count: the previous run's last node and the `back` nodes before
                // it were consumed earlier.
                consumed = (last - s + 1) - back - 1;
                // A maximum too small for a curve and its overlap cannot move on.
                if (consumed <= 0 || last - s + 1 > maximum) return 0;
                if (!handOver(s, last, true)) return 0;
            }
            s = last - 1;
            remaining -= consumed;
        }
        pos += n;
    }
    return 1;
}
