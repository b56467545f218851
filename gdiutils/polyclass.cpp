// Clipper classification: the even-odd point-in-path test and the classification of every
// edge and subpath of one operand against the other.
//
// Each edge that touches a crossing is tested at one point. Along a ring the answer is carried
// from one such point to the next: once the crossing search has cut both operands at every
// place where they meet, the ring meets the other operand between two such points only at the
// crossings it passes, and the answer flips at each crossing where the other operand passes
// through rather than touching. Where that cannot be told for certain (curves, edges that the
// search found running along or close to the other operand, crossings where more than two of
// its edges meet, vertices kept within the crossing tolerance) the point gets the full ray
// test, whose answers the carried ones equal everywhere else.
#include "polyclip-private.h"

#include <algorithm>
#include <cmath>

namespace {

// --- the ray test ---------------------------------------------------------------------------
struct RayCount {
    int crossings = 0;
    int up = 0;
    bool down = false;
};

// Counts a segment against the ray from p towards increasing x. False when p lies on it.
bool LineAgainstRay(const ClipVertex& a, const ClipVertex& b, const ClipVertex& p, RayCount* rc) {
    if (a == p || b == p) return false;
    if (a.y == p.y && b.y == p.y) return !(std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x));
    // An end on the ray counts by the other end's side; the parity is settled at the end.
    if (a.y == p.y && a.x > p.x) {
        if (b.y > p.y)
            ++rc->up;
        else if (b.y < p.y)
            rc->down = !rc->down;
        return true;
    }
    if (b.y == p.y && b.x > p.x) {
        if (a.y > p.y)
            ++rc->up;
        else if (a.y < p.y)
            rc->down = !rc->down;
        return true;
    }
    if (!((a.y > p.y && b.y < p.y) || (a.y < p.y && b.y > p.y))) return true;
    if (a.x < p.x && b.x < p.x) return true;
    if (a.x > p.x && b.x > p.x) {
        ++rc->crossings;
        return true;
    }
    double x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
    if (x == p.x) return false;
    if (x > p.x) ++rc->crossings;
    return true;
}

// A cubic wholly above, below or left of p counts nothing, one wholly right of it whose ends
// lie on either side of its level counts once; the others are read as their pieces.
enum class CubicRay { Nothing, Once, Pieces };

CubicRay CubicShortcut(const ClipVertex* c, const ClipVertex& p) {
    bool above = true, below = true, left = true, right = true;
    for (int i = 0; i < 4; ++i) {
        above = above && c[i].y > p.y;
        below = below && c[i].y < p.y;
        left = left && c[i].x < p.x;
        right = right && c[i].x > p.x;
    }
    if (above || below || left) return CubicRay::Nothing;
    if (right && ((c[0].y < p.y && p.y < c[3].y) || (c[3].y < p.y && p.y < c[0].y))) return CubicRay::Once;
    return CubicRay::Pieces;
}

// The pieces the ray test reads a cubic as: n + 1 points, n returned.
int32_t CubicPieces(const ClipVertex* c, ClipVertex pieces[65]) {
    return ClipSubdivideCubic(c, pieces, ClipCurvePieces(c));
}

bool CubicAgainstRay(const ClipVertex* c, const ClipVertex& p, RayCount* rc) {
    switch (CubicShortcut(c, p)) {
    case CubicRay::Nothing:
        return true;
    case CubicRay::Once:
        ++rc->crossings;
        return true;
    case CubicRay::Pieces:
        break;
    }
    ClipVertex pieces[65];
    int32_t n = CubicPieces(c, pieces);
    for (int32_t i = 0; i < n; ++i)
        if (!LineAgainstRay(pieces[i], pieces[i + 1], p, rc)) return false;
    return true;
}

// One segment of a path as the ray test reads it: the line p-q, or the cubic of the four
// vertices from p. The bounds tell which points it can matter to.
struct RaySegment {
    const ClipVertex* p;
    const ClipVertex* q;
    bool cubic;
    double minY, maxY, maxX;
};

RaySegment LineSegment(const ClipVertex* a, const ClipVertex* b) {
    return RaySegment{a, b, false, std::min(a->y, b->y), std::max(a->y, b->y), std::max(a->x, b->x)};
}

RaySegment CubicSegment(const ClipVertex* c) {
    RaySegment s{c, nullptr, true, c[0].y, c[0].y, c[0].x};
    for (int k = 1; k < 4; ++k) {
        s.minY = std::min(s.minY, c[k].y);
        s.maxY = std::max(s.maxY, c[k].y);
        s.maxX = std::max(s.maxX, c[k].x);
    }
    return s;
}

bool SegmentAgainstRay(const RaySegment& s, const ClipVertex& point, RayCount* rc) {
    return s.cubic ? CubicAgainstRay(s.p, point, rc) : LineAgainstRay(*s.p, *s.q, point, rc);
}

// Calls f for every segment of every subpath with one, and for the line that closes a subpath
// whose last vertex is not its first.
template <typename F>
void ForEachRaySegment(const ClipVertex* v, const PathNodeType* t, int32_t count, F&& f) {
    int32_t i = 0;
    while (i < count) {
        if (!NodeIsStart(t[i])) {
            ++i;
            continue;
        }
        int32_t st = i, end = i;
        while (end + 1 < count && !NodeIsStart(t[end + 1]))
            ++end;
        for (int32_t j = st + 1; j <= end;) {
            if (NodeIsControl(t[j]) && j + 2 <= end) {
                f(CubicSegment(&v[j - 1]));
                j += 3;
            } else {
                f(LineSegment(&v[j - 1], &v[j]));
                ++j;
            }
        }
        if (end > st && !(v[end] == v[st])) f(LineSegment(&v[end], &v[st]));
        i = end + 1;
    }
}

bool AnyClosed(const PathNodeType* t, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (t[i] & kNodeClose) return true;
    return false;
}

int Finish(RayCount rc, int* inside) {
    if ((rc.up & 1) && rc.down) ++rc.crossings;
    *inside = rc.crossings & 1;
    return 1;
}

} // namespace

int ClipPointInPath(const ClipVertex* v, const PathNodeType* t, int32_t count, const ClipVertex& point,
                    int* inside) {
    if (!AnyClosed(t, count)) {
        *inside = 0;
        return 1;
    }
    RayCount rc;
    bool on = false;
    ForEachRaySegment(v, t, count, [&](const RaySegment& s) {
        if (!on && !SegmentAgainstRay(s, point, &rc)) on = true;
    });
    if (on) return 0;
    return Finish(rc, inside);
}

namespace {

// --- many points against one path -----------------------------------------------------------
// An array from the run time's allocator, freed with its owner.
template <typename T> class WorkArray {
  public:
    WorkArray() = default;
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    ~WorkArray() { ClipFreeBlock(data_); }
    bool Allocate(size_t n) {
        ClipFreeBlock(data_);
        data_ = static_cast<T*>(ClipMalloc(sizeof(T) * std::max<size_t>(n, 1)));
        return data_ != nullptr;
    }
    T& operator[](size_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
};

// The ray test of many points against one path: segments sorted into horizontal buckets, so
// that a test reads only the segments whose height range holds the point. The answers are
// those of ClipPointInPath: a passed-over segment could not count.
class RayIndex {
  public:
    // `forEach` calls its argument with every segment of the path.
    template <typename ForEach> bool Build(ForEach&& forEach) {
        minY_ = HUGE_VAL;
        maxY_ = -HUGE_VAL;
        forEach([this](const RaySegment&) { ++segmentCount_; });
        if (!segments_.Allocate(segmentCount_)) return false;
        int32_t n = 0;
        forEach([&](const RaySegment& s) {
            segments_[n++] = s;
            minY_ = std::min(minY_, s.minY);
            maxY_ = std::max(maxY_, s.maxY);
        });
        if (segmentCount_ < kLinearTest) return true;
        // Long segments sit in many buckets: fewer buckets when they would hold too much.
        buckets_ = std::clamp(segmentCount_ / 2, 1, 4096);
        size_t entries;
        for (;;) {
            scale_ = maxY_ > minY_ ? buckets_ / (maxY_ - minY_) : 0;
            entries = 0;
            for (int32_t k = 0; k < segmentCount_; ++k)
                entries += Bucket(segments_[k].maxY) - Bucket(segments_[k].minY) + 1;
            if (buckets_ == 1 || entries <= 8 * size_t(segmentCount_)) break;
            buckets_ /= 2;
        }
        if (!starts_.Allocate(buckets_ + 1) || !entries_.Allocate(entries)) return false;
        for (int32_t b = 0; b <= buckets_; ++b)
            starts_[b] = 0;
        for (int32_t k = 0; k < segmentCount_; ++k)
            for (int32_t b = Bucket(segments_[k].minY); b <= Bucket(segments_[k].maxY); ++b)
                ++starts_[b + 1];
        for (int32_t b = 0; b < buckets_; ++b)
            starts_[b + 1] += starts_[b];
        WorkArray<int32_t> fill;
        if (!fill.Allocate(buckets_)) return false;
        for (int32_t b = 0; b < buckets_; ++b)
            fill[b] = starts_[b];
        for (int32_t k = 0; k < segmentCount_; ++k)
            for (int32_t b = Bucket(segments_[k].minY); b <= Bucket(segments_[k].maxY); ++b)
                entries_[fill[b]++] = k;
        // Rightmost first: a test stops at the first segment wholly left of its point.
        for (int32_t b = 0; b < buckets_; ++b)
            std::sort(&entries_[starts_[b]], &entries_[starts_[b + 1]],
                      [this](int32_t x, int32_t y) { return segments_[x].maxX > segments_[y].maxX; });
        return true;
    }

    // The ray test's counts for the point; false when it lies on the path.
    bool Count(const ClipVertex& point, RayCount* rc) const {
        if (segmentCount_ < kLinearTest) {
            for (int32_t k = 0; k < segmentCount_; ++k)
                if (!Against(segments_[k], point, rc)) return false;
            return true;
        }
        if (point.y < minY_ || point.y > maxY_) return true;
        int32_t b = Bucket(point.y);
        for (int32_t i = starts_[b]; i < starts_[b + 1]; ++i) {
            const RaySegment& s = segments_[entries_[i]];
            if (s.maxX < point.x) break;
            if (!Against(s, point, rc)) return false;
        }
        return true;
    }

  private:
    static bool Against(const RaySegment& s, const ClipVertex& point, RayCount* rc) {
        if (s.maxX < point.x || point.y < s.minY || point.y > s.maxY) return true;
        return SegmentAgainstRay(s, point, rc);
    }

    int32_t Bucket(double y) const {
        double f = (y - minY_) * scale_;
        if (!(f > 0)) return 0;
        if (f >= buckets_ - 1) return buckets_ - 1;
        return static_cast<int32_t>(f);
    }

    static constexpr int32_t kLinearTest = 48; // fewer segments are read one by one

    int32_t segmentCount_ = 0;
    WorkArray<RaySegment> segments_;
    WorkArray<int32_t> starts_, entries_;
    int32_t buckets_ = 1;
    double minY_ = 0, maxY_ = 0, scale_ = 0;
};

// --- the other operand ----------------------------------------------------------------------
// The other operand as the classification reads it: its subpaths that are not done, excluded
// edges included, as if written to one vertex list (ClipEmitSubpathList).
class OtherOperand {
  public:
    explicit OtherOperand(const ClipSubpathList* list) : list_(list) {}

    // False when the written list would pass the result limit.
    bool Measure() {
        int32_t total = 0;
        regular_ = true;
        anyClosed_ = false;
        for (int32_t k = 0; k < list_->count; ++k) {
            const ClipSubpath& sub = list_->subpaths[k];
            if (sub.Done() || !sub.first) continue;
            int32_t nodes = 1;
            PathNodeType head = sub.first->types[0];
            anyClosed_ = anyClosed_ || (head & kNodeClose);
            regular_ = regular_ && NodeIsStart(head) && sub.first->previous->End() == sub.first->Start();
            ClipForEachEdge(sub, [&](ClipEdge* e) {
                nodes += e->pointCount - 1;
                for (int32_t i = 1; i < e->pointCount; ++i) {
                    anyClosed_ = anyClosed_ || (e->types[i] & kNodeClose);
                    regular_ = regular_ && !NodeIsStart(e->types[i]);
                }
                // The list's reader takes a control point after a vertex as a cubic's.
                regular_ = regular_ && NodeIsControl(e->types[1]) == e->IsCubic();
            });
            if (nodes > INT32_MAX - total) return false;
            total += nodes;
        }
        return true;
    }

    // Closed rings that read, once written, as their own edges: the ray test can go by the
    // rings, and answers can be carried along crossings. Otherwise the written list is read.
    bool Regular() const { return regular_; }
    bool AnyClosed() const { return anyClosed_; }

    // Calls f with every segment as the ray test reads them. Regular rings only.
    template <typename F> void ForEachSegment(F&& f) const {
        for (int32_t k = 0; k < list_->count; ++k) {
            const ClipSubpath& sub = list_->subpaths[k];
            if (sub.Done() || !sub.first) continue;
            ClipForEachEdge(sub, [&f](ClipEdge* e) {
                f(e->IsCubic() ? CubicSegment(e->points) : LineSegment(&e->points[0], &e->points[1]));
            });
        }
    }

  private:
    const ClipSubpathList* list_;
    bool regular_ = true;
    bool anyClosed_ = false;
};

// The full ray test of points against the other operand: segment by segment for the first few
// points, then through an index. The last answer is kept, as two edges often test one vertex.
class Prober {
  public:
    explicit Prober(const OtherOperand& other) : other_(other) {}
    ~Prober() { ClipVertexListFree(&written_); }

    // Irregular rings are read from their written list, as ClipPointInPath would read it.
    bool Prepare(const ClipSubpathList* otherList) {
        if (other_.Regular()) return true;
        int32_t count = 0;
        if (!ClipEmitSubpathList(&written_, &count, otherList, true)) return false;
        indexed_ =
            index_.Build([&](auto&& f) { ForEachRaySegment(written_.vertices, written_.types, count, f); });
        return indexed_;
    }

    // 0 when the point lies on the other operand; else 1 with *inside. False in *ok when memory
    // runs out.
    int Test(const ClipVertex& point, int* inside, bool* ok) {
        *inside = 0;
        if (!other_.AnyClosed()) return 1;
        if (known_ && point == last_) {
            *inside = lastInside_;
            return lastResult_;
        }
        RayCount rc;
        bool off = true;
        if (!indexed_ && ++linearTests_ > kLinearTests) {
            indexed_ = index_.Build([this](auto&& f) { other_.ForEachSegment(f); });
            if (!indexed_) {
                *ok = false;
                return 1;
            }
        }
        if (indexed_) {
            off = index_.Count(point, &rc);
        } else {
            other_.ForEachSegment([&](const RaySegment& s) {
                if (off && !SegmentAgainstRay(s, point, &rc)) off = false;
            });
        }
        if (off) Finish(rc, inside);
        known_ = true;
        last_ = point;
        lastResult_ = off ? 1 : 0;
        lastInside_ = *inside;
        return lastResult_;
    }

  private:
    static constexpr int kLinearTests = 8; // then the index pays

    const OtherOperand& other_;
    ClipVertexList written_;
    RayIndex index_;
    bool indexed_ = false;
    int linearTests_ = 0;
    bool known_ = false;
    ClipVertex last_{};
    int lastResult_ = 0;
    int lastInside_ = 0;
};

// --- carrying answers along a ring ----------------------------------------------------------
// A cross product with a bound on its rounding error: products of exact differences round to a
// few ulps; 1e-14 leaves a wide margin.
struct Turn {
    double value;
    double error;
    bool Clear() const { return std::fabs(value) > error; }
    bool Left() const { return value > 0; }
};

Turn Cross(const ClipVertex& u, const ClipVertex& w) {
    double a = u.x * w.y, b = u.y * w.x;
    return {a - b, 1e-14 * (std::fabs(a) + std::fabs(b))};
}

ClipVertex Minus(const ClipVertex& a, const ClipVertex& b) {
    return {a.x - b.x, a.y - b.y};
}

// Whether the direction w points into the region on the left of a path that comes to a vertex
// from direction `from` (pointing back along the path) and leaves it in direction `to`: 1 or
// 0, -1 when that cannot be told for certain.
int LeftOfPath(const ClipVertex& from, const ClipVertex& to, const ClipVertex& w) {
    Turn toFrom = Cross(to, from), toW = Cross(to, w), wFrom = Cross(w, from);
    if (!toW.Clear() || !wFrom.Clear()) return -1;
    if (!toFrom.Clear()) {
        // Straight on: the left is a half-plane. Folding back on itself: no left to speak of.
        if (from.x * to.x + from.y * to.y >= 0) return -1;
        return toW.Left() ? 1 : 0;
    }
    bool inside = toW.Left() && wFrom.Left(); // within the sector from `to` round to `from`
    if (toFrom.Left()) return inside ? 1 : 0;
    // The left region is the reflex one: everything but the sector from `from` round to `to`.
    return !toW.Left() && !wFrom.Left() ? 0 : 1;
}

bool Plain(const ClipEdge* e) {
    return !e->IsCubic() && !(e->state & kEdgeNearOther);
}

// Whether the other operand passes through the ring at the crossing between edges a and b
// (1), touches it there (0), or -1 when that cannot be told for certain: the other operand
// must pass there once, along two straight edges meeting exactly at the vertex.
int FlipAt(const ClipEdge* a, const ClipEdge* b) {
    if (a->Forward().count != 1 || b->Backward().count != 1) return -1;
    const ClipEdge* in = b->Backward().First();
    const ClipEdge* out = a->Forward().First();
    const ClipVertex& x = a->End();
    if (in->next != out || !Plain(in) || !Plain(out) || !(in->End() == x) || !(out->Start() == x)) return -1;
    ClipVertex from = Minus(a->Start(), x), to = Minus(b->End(), x);
    int before = LeftOfPath(from, to, Minus(in->Start(), x));
    int after = LeftOfPath(from, to, Minus(out->End(), x));
    if (before < 0 || after < 0) return -1;
    return before != after ? 1 : 0;
}

// Where an edge is tested: its midpoint when it both starts and ends at a crossing, else the
// end that is not at a crossing.
enum class ProbeAt { Start, Middle, End };

ProbeAt ProbePlace(const ClipEdge* e) {
    bool starts = e->flags & kEdgeStartsAtCrossing;
    bool ends = e->flags & kEdgeEndsAtCrossing;
    return starts && ends ? ProbeAt::Middle : starts ? ProbeAt::End : ProbeAt::Start;
}

// How the answer changes from one edge to the next along a ring: 0 or 1 flips at the vertex
// between them, or -1 when it cannot be carried past them (a test point at a vertex never lies
// on a crossing, so every crossing between two test points is passed).
int FlipsInto(const ClipEdge* e) {
    if (!Plain(e)) return -1;
    const ClipEdge* before = e->previous;
    if (!(before->flags & kEdgeEndsAtCrossing)) return 0;
    return FlipAt(before, e);
}

// --- classification -------------------------------------------------------------------------
ClipVertex EdgeMidpoint(const ClipEdge* e) {
    if (!e->IsCubic())
        return {e->points[0].x * 0.5 + e->points[1].x * 0.5, e->points[0].y * 0.5 + e->points[1].y * 0.5};
    ClipVertex first[4], second[4];
    ClipSplitCubic(e->points, 0.5, first, second);
    return first[3];
}

ClipVertex ProbePoint(const ClipEdge* e, ProbeAt at) {
    switch (at) {
    case ProbeAt::Start:
        return e->Start();
    case ProbeAt::Middle:
        return EdgeMidpoint(e);
    case ProbeAt::End:
        break;
    }
    return e->End();
}

void SetEdgeClass(ClipEdge* e, ProbeAt at, int result, int inside) {
    if (result)
        e->SetClass(inside ? kClassInside : kClassOutside);
    else
        e->SetClass(at == ProbeAt::Middle ? kClassBoundary
                    : at == ProbeAt::End  ? kClassOutside
                                          : kClassInside);
}

// Walks the ring once from its first edge at a crossing. Every edge that touches a crossing is
// tested at its test point, its answer carried from the last one where it can; every other edge
// takes the class of the last edge before it that touches one.
void ClassifyRing(ClipEdge* firstTouching, Prober* other, bool carry, bool* ok) {
    int last = kClassOutside;
    int flips = -1; // since the last known answer; -1: none to carry
    int inside = 0;
    ClipEdge* e = firstTouching;
    do {
        if (e != firstTouching && flips >= 0) {
            int f = carry ? FlipsInto(e) : -1;
            flips = f < 0 ? -1 : flips ^ f;
        }
        if (!(e->flags & kEdgeTouchesCrossing)) {
            e->SetClass(last);
        } else {
            ProbeAt at = ProbePlace(e);
            int result = 1;
            if (flips >= 0) {
                inside ^= flips;
            } else {
                result = other->Test(ProbePoint(e, at), &inside, ok);
            }
            SetEdgeClass(e, at, result, inside);
            last = e->Class();
            flips = result && carry && Plain(e) ? 0 : -1;
        }
        e = e->next;
    } while (e != firstTouching);
}

void ClassifySubpath(ClipSubpath* sub, Prober* other, bool carry, int32_t crossings, bool* ok) {
    ClipEdge* firstTouching = nullptr;
    if (crossings > 0) {
        ClipEdge* e = sub->first;
        do {
            if (e->flags & kEdgeTouchesCrossing) firstTouching = e;
            e = e->next;
        } while (!firstTouching && e != sub->first);
    }
    if (firstTouching) {
        ClassifyRing(firstTouching, other, carry, ok);
        return;
    }
    int inside = 0;
    if (other->Test(sub->first->points[0], &inside, ok))
        sub->SetClass(inside ? kSubInside : kSubOutside);
    else
        sub->SetClass(kSubUndecided);
}

} // namespace

bool ClipClassifyList(ClipSubpathList* list, const ClipSubpathList* other, int32_t crossings) {
    OtherOperand operand(other);
    if (!operand.Measure()) return false;
    Prober prober(operand);
    if (!prober.Prepare(other)) return false;
    bool ok = true;
    for (int32_t k = 0; k < list->count && ok; ++k) {
        // Answers carry along a ring only where the ray test reads the other operand as its rings.
        ClassifySubpath(&list->subpaths[k], &prober, operand.Regular(), crossings, &ok);
    }
    return ok;
}
