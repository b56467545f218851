// Fountain band splitting: a fountain-filled path cut into one region per colour step, each
// handed to a callback with its ramp colour. Every boundary's crossings are searched once and
// serve again, inverted where needed, as the outer boundary of the next band.
#include "bandclip-private.h"
#include "fountain.h"
#include "ringclip.h"

#include "clrinks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace bandclip;

namespace {

constexpr int32_t kConicalMaxPath = 4095;
// Size passed as the outer boundary of band 0, which has none; it goes with an empty crossing list
// and no polygon edges.
constexpr int32_t kNoOuterRadius = 2147483647;

// What every kind shares: the checked fill, the steps, the bounds and centre, the ramp and the
// band path area.
class Fountain {
  public:
    // A null fill, or one that is not a fountain of the expected type, leaves the object invalid
    // with steps and bounds at zero, so callers test valid() first.
    Fountain(const POINT* points, int32_t count, const WorldRect* bounds, int32_t defaultSteps,
             const UdxFill* fill, int16_t type)
        : fill_(fill), area_(kBandAreaSize) {
        if (!fill || fill->kind != kFillFountain || fill->fountain.type != type) return;
        valid_ = true;
        steps = fill->fountain.steps ? fill->fountain.steps : defaultSteps;
        if (bounds)
            box = *bounds;
        else
            GeoBoundingBox(points, count, &box);
        width = double(box.right) - box.left;
        height = double(box.top) - box.bottom;
        cx = static_cast<int32_t>((int64_t(box.left) + box.right) / 2);
        cy = static_cast<int32_t>((int64_t(box.top) + box.bottom) / 2);
        // The centre offset is a percentage of the size: a width of 200 with centreX 25 shifts the
        // centre by 50.
        dx = std::trunc(width * fill->fountain.centreX * 0.01);
        dy = std::trunc(height * fill->fountain.centreY * 0.01);
        centreX = static_cast<int32_t>(std::clamp<double>(cx + dx, INT32_MIN, INT32_MAX));
        centreY = static_cast<int32_t>(std::clamp<double>(cy + dy, INT32_MIN, INT32_MAX));
    }
    // The ramp is owned here. Prepare leaves it locked so that colours_ stays usable until this
    // point, and unlocking comes before freeing.
    ~Fountain() {
        if (ramp_) {
            MemUnlock(ramp_);
            MemFree(ramp_);
        }
    }
    Fountain(const Fountain&) = delete;
    Fountain& operator=(const Fountain&) = delete;

    // The kind matches; steps are known.
    bool valid() const { return valid_; }
    // The ramp and the band area are ready.
    bool Prepare() {
        // Must succeed before colour(), points() or types() is used. The ramp is made for the
        // current steps, which callers have already checked.
        if (!area_.ok()) return false;
        if (!ClrFountainRamp(0, &fill_->fountain, steps, &ramp_) || !ramp_) return false;
        colours_ = static_cast<const uint32_t*>(MemLock(ramp_, 2));
        return colours_ != nullptr;
    }
    uint32_t colour(int32_t i) const { return colours_[i]; }
    // Points and types are two parts of one block, the types starting at kBandAreaTypes. Each band
    // overwrites the last, so a callback has to copy whatever it wants to keep.
    POINT* points() const { return area_.at<POINT>(0); }
    PathNodeType* types() const { return area_.at<PathNodeType>(kBandAreaTypes); }
    const FillFountain& data() const { return fill_->fountain; }

    int32_t steps = 0;
    WorldRect box{};
    double width = 0, height = 0, dx = 0, dy = 0;
    int32_t cx = 0, cy = 0, centreX = 0, centreY = 0;

  private:
    const UdxFill* fill_;
    bool valid_ = false;
    WorkBlock area_;
    MemHandle ramp_ = 0;
    const uint32_t* colours_ = nullptr;
};

template <typename Rec> void CopyRecords(Rec* to, const Rec* from, int32_t count) {
    std::memcpy(static_cast<void*>(to), from, sizeof(Rec) * size_t(count));
}

// Radial and square bands: rings between the boundary of band i - 1 and that of band i.
template <typename Search>
int RingBands(const POINT* points, const PathNodeType* types, int32_t count, Fountain& f, int32_t kind,
              int32_t size0, Search search, FountainBandCallback callback, void* userData) {
    if (f.steps <= 0) return 1;
    if (!f.Prepare()) return 0;
    const int32_t uncutCapacity = std::max(ClipClosedSubpathCount(types, count), 1);
    const int32_t listBytes = int32_t(sizeof(RingCrossing)) * kBandMaxCrossings;
    const int32_t polygonBytes = int32_t(sizeof(POINT)) * kRingMaxPolygon;
    // One block holds both crossing lists, the uncut list at 4 bytes an entry and both polygons.
    // The offsets below repeat these sizes and must change with them.
    WorkBlock lists(2 * listBytes + 4 * uncutCapacity + 2 * polygonBytes);
    if (!lists.ok()) return 0;
    RingCrossing* previous = lists.at<RingCrossing>(0);
    RingCrossing* current = lists.at<RingCrossing>(listBytes);
    int32_t* uncut = lists.at<int32_t>(2 * listBytes);
    POINT* previousPolygon = lists.at<POINT>(2 * listBytes + 4 * uncutCapacity);
    POINT* currentPolygon = lists.at<POINT>(2 * listBytes + 4 * uncutCapacity + polygonBytes);
    int32_t previousCount = 0, previousEdges = 0, previousSize = kNoOuterRadius;
    for (int32_t i = 0; i < f.steps; ++i) {
        // Boundaries shrink from the outside in. With size0 100 and 5 steps the sizes are 80, 60,
        // 40, 20 and 0. The product is taken in double because it could exceed an int32.
        const int32_t size = static_cast<int32_t>(std::trunc(double(f.steps - 1 - i) * size0 / f.steps));
        int32_t currentCount = 0, currentEdges = 0, uncutCount = 0, n = 0;
        if (!search(size, currentPolygon, &currentEdges, current, &currentCount)) return 0;
        // Linking has to come first: ClipRingAssemble follows the previous and next references in
        // the records and fails on a negative one.
        if (!ClipLinkRingCrossings(kind, points, types, count, previous, previousCount, previousSize, current,
                                   currentCount, size, previousPolygon, previousEdges, currentPolygon,
                                   currentEdges, uncut, uncutCapacity, &uncutCount, f.centreX, f.centreY))
            return 0;
        if (!ClipRingAssemble(kind, points, types, count, previous, previousCount, previousPolygon,
                              previousEdges, previousSize, current, currentCount, currentPolygon,
                              currentEdges, size, uncut, uncutCount, f.centreX, f.centreY, f.points(),
                              f.types(), &n))
            return 0;
        if (!callback(f.points(), f.types(), n, f.colour(i), userData)) return 0;
        CopyRecords(previous, current, currentCount);
        // Assembly marked these sides as walked. Left set, IsOpen would pass over them in the next
        // band. The inside flags stay as they are, unlike in ClipFountainLinear.
        for (int32_t k = 0; k < currentCount; ++k)
            previous[k].usedBefore = previous[k].usedAfter = 0;
        // Copying the full capacity also carries over polygon[edges], the entry after the last
        // edge, which ClipEmitBoundaryRun reads when it goes forward.
        std::memcpy(previousPolygon, currentPolygon, size_t(polygonBytes));
        previousCount = currentCount;
        previousEdges = currentEdges;
        previousSize = size;
    }
    return 1;
}

// Farthest distance from the centre to a corner of the bounds, less the edge pad.
int32_t PaddedRadius(const Fountain& f, bool squareFormula) {
    const int64_t r =
        static_cast<int64_t>(std::hypot(f.width / 2 + std::fabs(f.dx), f.height / 2 + std::fabs(f.dy)));
    // The pad is a percentage of the diameter, hence the factor two: edgePad 10 with r 50 takes
    // off 10 and leaves 40. Above 50 the radius would turn negative and is held at zero.
    const int64_t pad = squareFormula ? static_cast<int64_t>(std::trunc(f.data().edgePad * double(r) * 0.02))
                                      : 2 * int64_t(f.data().edgePad) * r / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(r - pad, 0, INT32_MAX));
}

// A full turn is 360000000 units. The sign is kept: 450000000 becomes 90000000, while -90000000
// stays as it is.
int32_t NormalAngle(int64_t angle) {
    return static_cast<int32_t>(angle % 360000000);
}

} // namespace

// Turns a copy of the path so that the bands lie horizontal, searches and links crossings on that
// copy, then assembles from the caller's own points, so turned and rounded coordinates are not
// handed to assembly. Bands run upward.
int ClipFountainLinear(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData) {
    Fountain f(points, count, bounds, defaultSteps, fill, kFountainLinear);
    if (!f.valid() || count < 1 || count > kBandMaxPath) return 0;
    if (f.steps <= 0) return 1;
    if (!f.Prepare()) return 0;
    const int32_t uncutCapacity = std::max(ClipClosedSubpathCount(types, count), 1);
    const int32_t listBytes = int32_t(sizeof(BandCrossing)) * kBandMaxCrossings;
    WorkBlock lists(2 * listBytes + 4 * uncutCapacity);
    WorkBlock copyBlock(count * int32_t(sizeof(POINT)));
    if (!lists.ok() || !copyBlock.ok()) return 0;
    BandCrossing* previous = lists.at<BandCrossing>(0);
    BandCrossing* current = lists.at<BandCrossing>(listBytes);
    int32_t* uncut = lists.at<int32_t>(2 * listBytes);
    POINT* copy = copyBlock.at<POINT>(0);
    std::memcpy(copy, points, sizeof(POINT) * size_t(count));
    TransfoMatrix m;
    TransfoIdentity(&m);
    // A fill angle of 90000000 needs no turn. Others are turned to match, about the middle of the
    // box rather than the shifted centre.
    TransfoRotateAbout(&m, NormalAngle(90000000 - int64_t(f.data().angle)), f.cx, f.cy);
    TransfoApply(copy, &m, count);
    POINT corners[4] = {{f.box.left, f.box.top},
                        {f.box.right, f.box.top},
                        {f.box.right, f.box.bottom},
                        {f.box.left, f.box.bottom}};
    TransfoApply(corners, &m, 4);
    WorldRect turned;
    GeoBoundingBox(corners, 4, &turned);
    const double h2 = double(turned.top) - turned.bottom;
    // The pad is set aside at each end of the turned height. With turned from 0 to 1000, edgePad
    // 10 and 5 steps, pad is 100, band 160, yFirst 260 and yLast 740.
    const double pad = std::trunc(h2 * f.data().edgePad * 0.01);
    const double band = std::trunc((h2 - 2 * pad) / f.steps);
    const double yFirst = turned.bottom + pad + band, yLast = turned.top - pad - band;
    auto line = [&](int32_t i) -> int32_t {
        if (i < 0) return INT32_MIN;
        if (i >= f.steps - 1) return INT32_MAX;
        // Spacing the lines between two fixed ends keeps truncation from adding up. Two steps have
        // a single line, for which the general formula would divide by zero.
        const double y = f.steps == 2 ? yFirst : yFirst + std::trunc((yLast - yFirst) * i / (f.steps - 2));
        return static_cast<int32_t>(std::clamp<double>(y, INT32_MIN, INT32_MAX));
    };
    int32_t previousCount = 0;
    for (int32_t i = 0; i < f.steps; ++i) {
        int32_t currentCount = 0, uncutCount = 0, n = 0;
        if (i < f.steps - 1 && !ClipCrossLine(line(i), copy, types, count, current, &currentCount)) return 0;
        if (!ClipLinkBandCrossings(copy, types, count, previous, previousCount, line(i - 1), current,
                                   currentCount, line(i), uncut, uncutCapacity, &uncutCount))
            return 0;
        if (!ClipBandAssemble(points, types, count, previous, previousCount, current, currentCount, uncut,
                              uncutCount, f.points(), f.types(), &n))
            return 0;
        if (!callback(f.points(), f.types(), n, f.colour(i), userData)) return 0;
        CopyRecords(previous, current, currentCount);
        // The same line now bounds the next band from below: path that ran inside the band just
        // done is outside the new one, and the reverse. Both inside flags flip, and the used marks
        // are cleared for a fresh walk.
        for (int32_t k = 0; k < currentCount; ++k) {
            BandCrossing& r = previous[k];
            r.insideBefore = !r.insideBefore;
            r.insideAfter = !r.insideAfter;
            r.usedBefore = r.usedAfter = 0;
        }
        previousCount = currentCount;
    }
    return 1;
}

int ClipFountainRadial(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData) {
    Fountain f(points, count, bounds, defaultSteps, fill, kFountainRadial);
    if (!f.valid() || count < 0) return 0;
    auto search = [&](int32_t r, POINT* polygon, int32_t* edges, RingCrossing* list, int32_t* listCount) {
        return ClipCrossCircle(f.centreX, f.centreY, r, polygon, edges, points, types, count, list,
                               listCount);
    };
    return RingBands(points, types, count, f, kRingCircle, PaddedRadius(f, false), search, callback,
                     userData);
}

int ClipFountainSquare(const POINT* points, const PathNodeType* types, int32_t count, const WorldRect* bounds,
                       int32_t defaultSteps, const UdxFill* fill, FountainBandCallback callback,
                       void* userData) {
    Fountain f(points, count, bounds, defaultSteps, fill, kFountainSquare);
    if (!f.valid() || count < 0) return 0;
    TransfoMatrix m;
    TransfoIdentity(&m);
    // The square turns about the shifted centre. The search captures m by reference, so m has to
    // live until RingBands returns.
    TransfoRotateAbout(&m, f.data().angle, f.centreX, f.centreY);
    auto search = [&](int32_t h, POINT* polygon, int32_t* edges, RingCrossing* list, int32_t* listCount) {
        return ClipCrossSquare(f.centreX, f.centreY, &m, h, polygon, edges, points, types, count, list,
                               listCount);
    };
    return RingBands(points, types, count, f, kRingSquare, PaddedRadius(f, true), search, callback, userData);
}

// Cuts the full turn into 2 * (steps - 1) sectors and mirrors the colours over the second half.
// With 5 steps, a is 45000000 and the 8 sectors take ramp entries 0, 1, 2, 3, 4, 3, 2, 1.
int ClipFountainConical(const POINT* points, const PathNodeType* types, int32_t count,
                        const WorldRect* bounds, int32_t defaultSteps, const UdxFill* fill,
                        FountainBandCallback callback, void* userData) {
    Fountain f(points, count, bounds, defaultSteps, fill, kFountainConical);
    if (!f.valid() || count < 1 || count > kConicalMaxPath) return 0;
    if (f.steps < 2) return 1;
    if (!f.Prepare()) return 0;
    const int32_t uncutCapacity = std::max(ClipClosedSubpathCount(types, count), 1);
    const int32_t listBytes = int32_t(sizeof(SectorCrossing)) * kBandMaxCrossings;
    WorkBlock lists(2 * listBytes + 4 * uncutCapacity);
    WorkBlock copies(2 * count * int32_t(sizeof(POINT)));
    if (!lists.ok() || !copies.ok()) return 0;
    SectorCrossing* previous = lists.at<SectorCrossing>(0);
    SectorCrossing* current = lists.at<SectorCrossing>(listBytes);
    int32_t* uncut = lists.at<int32_t>(2 * listBytes);
    POINT* previousCopy = copies.at<POINT>(0);
    POINT* currentCopy = copies.at<POINT>(count * int32_t(sizeof(POINT)));
    const double a = 180000000.0 / (f.steps - 1);
    const int64_t angle = f.data().angle;
    // A ray closes one sector and opens the next, so its crossings change side; used is cleared
    // because the last assembly set it.
    auto invertInto = [&](SectorCrossing* to, const SectorCrossing* from, int32_t n) {
        CopyRecords(to, from, n);
        for (int32_t k = 0; k < n; ++k) {
            to[k].side = to[k].side ? 0 : 1;
            to[k].used = 0;
        }
    };
    int32_t previousCount = 0;
    // The opening ray lies half a sector before the fill angle, which centres sector 0 on that
    // angle. Its records are inverted at once, to serve as an opening ray.
    if (!ClipCrossRay(points, types, count, previousCopy, previous, &previousCount, f.centreX, f.centreY,
                      NormalAngle(angle - int64_t(std::trunc(a / 2 + 0.5)))))
        return 0;
    invertInto(previous, previous, previousCount);
    const int32_t sectors = 2 * (f.steps - 1);
    for (int32_t i = 0; i < sectors; ++i) {
        int32_t currentCount = 0, uncutCount = 0, n = 0;
        // Worked out from i each time, so rounding does not add up. With 5 steps the last ray is
        // 337500000 past the angle, which is the direction of the opening ray.
        const int32_t ray = NormalAngle(angle + int64_t(std::trunc((i + 0.5) * a + 0.5)));
        if (!ClipCrossRay(points, types, count, currentCopy, current, &currentCount, f.centreX, f.centreY,
                          ray))
            return 0;
        if (!ClipLinkSectorCrossings(previousCopy, currentCopy, types, count, previous, previousCount,
                                     current, currentCount, uncut, uncutCapacity, &uncutCount))
            return 0;
        // A sector that cannot be assembled fails the fill rather than leaving a gap.
        if (!ClipSectorAssemble(points, types, count, previous, previousCount, current, currentCount, uncut,
                                uncutCount, f.points(), f.types(), &n, f.centreX, f.centreY))
            return 0;
        if (!callback(f.points(), f.types(), n, f.colour(i < f.steps ? i : 2 * f.steps - 2 - i), userData))
            return 0;
        invertInto(previous, current, currentCount);
        previousCount = currentCount;
        // Swapping the buffers keeps previousCopy matched to the records now in previous; the next
        // search overwrites the other one.
        std::swap(previousCopy, currentCopy);
    }
    return 1;
}
