// Clipper classification and result assembly: the point-in-path test, classifying edges and
// subpaths against the other operand, walking the rings to write the outlines of a boolean
// operation, the three-way split and the resolution of one subpath against itself.
#include "polyclip-private.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsStartKind(PathNodeType t) {
    return (t & kNodeKindMask) == kNodeStart;
}

// --- point in path --------------------------------------------------------------------------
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

bool CubicAgainstRay(const ClipVertex* c, const ClipVertex& p, RayCount* rc) {
    bool above = true, below = true, left = true, right = true;
    for (int i = 0; i < 4; ++i) {
        above = above && c[i].y > p.y;
        below = below && c[i].y < p.y;
        left = left && c[i].x < p.x;
        right = right && c[i].x > p.x;
    }
    if (above || below || left) return true;
    if (right && ((c[0].y < p.y && p.y < c[3].y) || (c[3].y < p.y && p.y < c[0].y))) {
        ++rc->crossings;
        return true;
    }
    ClipVertex pieces[65];
    int32_t n = ClipSubdivideCubic(c, pieces, ClipCurvePieces(c));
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

bool SegmentAgainstRay(const RaySegment& s, const ClipVertex& point, RayCount* rc) {
    return s.cubic ? CubicAgainstRay(s.p, point, rc) : LineAgainstRay(*s.p, *s.q, point, rc);
}

// Calls f for every segment of every subpath with one, and for the line that closes a subpath
// whose last vertex is not its first.
template <typename F>
void ForEachRaySegment(const ClipVertex* v, const PathNodeType* t, int32_t count, F&& f) {
    auto line = [&f](const ClipVertex* a, const ClipVertex* b) {
        f(RaySegment{a, b, false, std::min(a->y, b->y), std::max(a->y, b->y), std::max(a->x, b->x)});
    };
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
                const ClipVertex* c = &v[j - 1];
                RaySegment s{c, nullptr, true, c[0].y, c[0].y, c[0].x};
                for (int k = 1; k < 4; ++k) {
                    s.minY = std::min(s.minY, c[k].y);
                    s.maxY = std::max(s.maxY, c[k].y);
                    s.maxX = std::max(s.maxX, c[k].x);
                }
                f(s);
                j += 3;
            } else {
                line(&v[j - 1], &v[j]);
                ++j;
            }
        }
        if (end > st && !(v[end] == v[st])) line(&v[end], &v[st]);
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

// The point-in-path test of many points against one path: segments sorted into horizontal
// buckets, so that a test reads only the segments whose height range holds the point. The
// answers are those of ClipPointInPath: a passed-over segment could not count.
class RayIndex {
  public:
    bool Build(const ClipVertex* v, const PathNodeType* t, int32_t count) {
        anyClosed_ = AnyClosed(t, count);
        minY_ = HUGE_VAL;
        maxY_ = -HUGE_VAL;
        ForEachRaySegment(v, t, count, [this](const RaySegment&) { ++segmentCount_; });
        if (!segments_.Allocate(segmentCount_)) return false;
        int32_t n = 0;
        ForEachRaySegment(v, t, count, [&](const RaySegment& s) {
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

    int Test(const ClipVertex& point, int* inside) const {
        RayCount rc;
        if (!anyClosed_) {
            *inside = 0;
            return 1;
        }
        if (segmentCount_ < kLinearTest) {
            for (int32_t k = 0; k < segmentCount_; ++k) {
                const RaySegment& s = segments_[k];
                if (s.maxX < point.x || point.y < s.minY || point.y > s.maxY) continue;
                if (!SegmentAgainstRay(s, point, &rc)) return 0;
            }
        } else if (point.y >= minY_ && point.y <= maxY_) {
            int32_t b = Bucket(point.y);
            for (int32_t i = starts_[b]; i < starts_[b + 1]; ++i) {
                const RaySegment& s = segments_[entries_[i]];
                if (s.maxX < point.x) break;
                if (point.y < s.minY || point.y > s.maxY) continue;
                if (!SegmentAgainstRay(s, point, &rc)) return 0;
            }
        }
        return Finish(rc, inside);
    }

  private:
    int32_t Bucket(double y) const {
        double f = (y - minY_) * scale_;
        if (!(f > 0)) return 0;
        if (f >= buckets_ - 1) return buckets_ - 1;
        return static_cast<int32_t>(f);
    }

    static constexpr int32_t kLinearTest = 48; // fewer segments are read one by one

    bool anyClosed_ = false;
    int32_t segmentCount_ = 0;
    WorkArray<RaySegment> segments_;
    WorkArray<int32_t> starts_, entries_;
    int32_t buckets_ = 1;
    double minY_ = 0, maxY_ = 0, scale_ = 0;
};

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

// --- classification -------------------------------------------------------------------------
namespace {

ClipVertex EdgeMidpoint(const ClipEdge* e) {
    if (!e->IsCubic())
        return {e->points[0].x * 0.5 + e->points[1].x * 0.5, e->points[0].y * 0.5 + e->points[1].y * 0.5};
    ClipVertex first[4], second[4];
    ClipSplitCubic(e->points, 0.5, first, second);
    return first[3];
}

// The last point tested and its answer: the edge ending at a vertex and the edge starting there
// often both test that vertex.
struct LastTest {
    bool valid = false;
    ClipVertex point{};
    int result = 0;
    int inside = 0;
};

void ClassifyEdge(ClipEdge* e, const RayIndex& other, LastTest* last) {
    bool starts = e->flags & kEdgeStartsAtCrossing;
    bool ends = e->flags & kEdgeEndsAtCrossing;
    ClipVertex probe = starts && ends ? EdgeMidpoint(e) : starts ? e->End() : e->Start();
    if (!last->valid || !(last->point == probe)) {
        last->point = probe;
        last->result = other.Test(probe, &last->inside);
        last->valid = true;
    }
    if (last->result)
        e->SetClass(last->inside ? kClassInside : kClassOutside);
    else
        e->SetClass(starts && ends ? kClassBoundary : starts ? kClassOutside : kClassInside);
}

void ClassifySubpath(ClipSubpath* sub, const RayIndex& other, int32_t crossings) {
    ClipEdge* firstTouching = nullptr;
    LastTest last;
    if (crossings > 0) {
        ClipForEachEdge(*sub, [&](ClipEdge* e) {
            if (!(e->flags & kEdgeTouchesCrossing)) return;
            if (!firstTouching) firstTouching = e;
            ClassifyEdge(e, other, &last);
        });
    }
    if (firstTouching) {
        int last = firstTouching->Class();
        ClipEdge* e = firstTouching;
        do {
            if (e->flags & kEdgeTouchesCrossing)
                last = e->Class();
            else
                e->SetClass(last);
            e = e->next;
        } while (e != firstTouching);
        return;
    }
    int inside = 0;
    if (other.Test(sub->first->points[0], &inside))
        sub->SetClass(inside ? kSubInside : kSubOutside);
    else
        sub->SetClass(kSubUndecided);
}

} // namespace

bool ClipClassifyList(ClipSubpathList* list, const ClipSubpathList* other, int32_t crossings) {
    // The other operand as one path, excluded parts included, done subpaths left out.
    ClipVertexList scratch;
    int32_t count = 0;
    RayIndex index;
    bool ok = ClipEmitSubpathList(&scratch, &count, other, true) &&
              index.Build(scratch.vertices, scratch.types, count);
    if (ok) {
        for (int32_t k = 0; k < list->count; ++k)
            ClassifySubpath(&list->subpaths[k], index, crossings);
    }
    ClipVertexListFree(&scratch);
    return ok;
}

// --- assembly -------------------------------------------------------------------------------
namespace {

bool Acceptable(const ClipEdge* e, int keep) {
    if (e->flags & kEdgeAnyClass) return true;
    int c = e->Class();
    return c == keep || c == kClassBoundary;
}

bool Usable(const ClipEdge* e, int keep) {
    return Acceptable(e, keep) && !(e->flags & kEdgeUsed) && !(e->state & kEdgeExcluded);
}

// An edge on the other operand's boundary is written once: its twin there is used up with it.
void MarkTwin(ClipEdge* e) {
    const ClipLinks& before = e->previous->forward;
    if (before.count > 0 && ClipEdgesCoincide(before.items[0], e)) {
        before.items[0]->flags |= kEdgeUsed;
        return;
    }
    const ClipLinks& after = e->next->backward;
    if (after.count > 0 && ClipEdgesCoincide(after.items[0], e)) {
        after.items[0]->flags |= kEdgeUsed;
        return;
    }
    ClipEdge* w = e;
    while (w->forward.count == 0) {
        w = w->next;
        if (w == e) return;
    }
    ClipEdge* ring = w->forward.items[0];
    ClipEdge* c = ring;
    do {
        if (!(c->flags & kEdgeUsed) && ClipEdgesCoincide(c, e)) {
            c->flags |= kEdgeUsed;
            return;
        }
        c = c->next;
    } while (c != ring);
}

} // namespace

bool ClipEmitEdge(ClipEdge* edge, ClipVertexList* out, int32_t* position, bool backward) {
    int32_t n = edge->pointCount;
    int32_t at = *position;
    if (at > kClipMaxResult - n || !ClipVertexListReserve(out, at + n)) return false;
    PathNodeType* outTypes = out->types;
    edge->flags |= kEdgeUsed;
    if (edge->Class() == kClassBoundary) MarkTwin(edge);

    ClipVertex* v = out->vertices + at;
    PathNodeType* t = outTypes + at;
    for (int32_t i = 0; i < n; ++i) {
        int32_t from = backward ? n - 1 - i : i;
        v[i] = edge->points[from];
        t[i] = edge->types[from];
    }
    if (backward) {
        t[0] |= kNodeFlag4;
        t[n - 1] = static_cast<PathNodeType>((t[n - 1] & ~kNodeKindMask) | (n == 4 ? kNodeCurve : kNodeLine));
    }
    for (int32_t i = 0; i < n; ++i)
        t[i] &= ~(kNodeClose | kNodeAttrMask);
    if (IsStartKind(t[0])) t[0] = static_cast<PathNodeType>(t[0] | (t[n - 1] & kNodeKindMask));
    if (IsStartKind(t[n - 1])) t[n - 1] = static_cast<PathNodeType>(t[n - 1] | (t[0] & kNodeKindMask));
    if (at != 0) {
        PathNodeType kind = NodeIsControl(outTypes[at - 1]) ? kNodeCurve : kNodeLine;
        t[0] = static_cast<PathNodeType>((t[0] & ~kNodeKindMask) | kind | kNodeFlag4);
    }
    *position = at + n - 1;
    return true;
}

namespace {

struct Step {
    ClipEdge* edge;
    bool second; // the operand the edge belongs to
    bool forward;
};

// Walks one outline of a pair from its start edge.
class Tracer {
  public:
    Tracer(int keepFirst, int keepSecond, ClipVertexList* out, int32_t* position)
        : keep_{keepFirst, keepSecond}, out_(out), position_(position) {}

    bool Trace(ClipEdge* start, bool second) {
        int32_t first = *position_;
        Step cur{start, second, Acceptable(start->next, keep_[second])};
        if (!ClipEmitEdge(cur.edge, out_, position_, !cur.forward)) return false;
        while (!(Vertex(*position_) == Vertex(first))) {
            Step next;
            if (!Next(cur, &next)) {
                SnapToStart(first); // else the outline ends open
                break;
            }
            if (!ClipEmitEdge(next.edge, out_, position_, !next.forward)) return false;
            cur = next;
        }
        // A single edge encloses nothing: it goes.
        if (*position_ - first < 2) {
            *position_ = first;
            return true;
        }
        if (!(Vertex(*position_) == Vertex(first)) && !CloseStuck(first)) return false;
        PathNodeType* types = out_->types;
        types[first] &= ~kNodeKindMask;
        types[*position_] |= kNodeClose;
        types[first] |= kNodeClose;
        *position_ += 1;
        return true;
    }

  private:
    // A crossing kept at an edge end within the crossing tolerance has two representatives a
    // unit or so apart: an outline that can go no further from one of them, while it started
    // on the other, is closed on its exact first vertex.
    void SnapToStart(int32_t first) {
        ClipVertex& last = Vertex(*position_);
        if (std::fabs(last.x - Vertex(first).x) <= kClipCrossingEndTolerance &&
            std::fabs(last.y - Vertex(first).y) <= kClipCrossingEndTolerance)
            last = Vertex(first);
    }

    // An outline that stops short of its start runs along edges of the two operands that
    // overlap without crossing. Left open, it would make the whole result useless as a clip
    // (an open clip subpath clips everything away): it is closed with a line back to its start.
    // False when that line does not fit.
    bool CloseStuck(int32_t first) {
        int32_t at = *position_ + 1;
        if (at >= kClipMaxResult || !ClipVertexListReserve(out_, at + 1)) return false;
        out_->vertices[at] = Vertex(first);
        out_->types[at] = kNodeLine | kNodeFlag4;
        *position_ = at;
        return true;
    }

    ClipVertex& Vertex(int32_t i) const { return out_->vertices[i]; }

    bool UsableOn(const ClipEdge* e, bool second) const { return Usable(e, keep_[second]); }

    // The plain step on: across the first link at the far end, else along the ring.
    static Step Advance(const Step& from) {
        const ClipLinks& links = from.forward ? from.edge->forward : from.edge->backward;
        if (links.count > 0) return {links.items[0], !from.second, from.forward};
        return {from.forward ? from.edge->next : from.edge->previous, from.second, from.forward};
    }

    // A link met at the current vertex: the link itself in `forward`, else its neighbour against
    // that direction, reversed.
    bool TryLink(ClipEdge* link, bool second, bool forward, Step* next) const {
        if (UsableOn(link, second)) {
            *next = {link, second, forward};
            return true;
        }
        ClipEdge* neighbour = forward ? link->previous : link->next;
        if (UsableOn(neighbour, second)) {
            *next = {neighbour, second, !forward};
            return true;
        }
        return false;
    }

    bool Next(const Step& cur, Step* next) const {
        Step candidate = Advance(cur);
        if (UsableOn(candidate.edge, candidate.second)) {
            *next = candidate;
            return true;
        }
        ClipEdge* neighbour = cur.forward ? candidate.edge->previous : candidate.edge->next;
        if (UsableOn(neighbour, candidate.second)) {
            *next = {neighbour, candidate.second, !cur.forward};
            return true;
        }
        Step again = Advance({neighbour, candidate.second, cur.forward});
        if (UsableOn(again.edge, again.second)) {
            *next = again;
            return true;
        }
        const ClipLinks& links = cur.forward ? cur.edge->forward : cur.edge->backward;
        for (int32_t i = 0; i < links.count; ++i)
            if (TryLink(links.items[i], !cur.second, cur.forward, next)) return true;
        // Links that meet the vertex from the far side are tried the other way round.
        if (cur.forward && cur.edge->next->backward.count > 0)
            return TryLink(cur.edge->next->backward.items[0], !cur.second, false, next);
        if (!cur.forward && cur.edge->previous->forward.count > 0)
            return TryLink(cur.edge->previous->forward.items[0], !cur.second, true, next);
        return false;
    }

    int keep_[2];
    ClipVertexList* out_;
    int32_t* position_;
};

// The first usable edge of a ring in ring order. Within one assembly an edge that is not usable
// never becomes usable, so each search goes on from where the last one stopped.
class UsableFinder {
  public:
    explicit UsableFinder(const ClipSubpath& sub) : head_(sub.first), next_(sub.first) {}

    ClipEdge* Find(int keep) {
        while (next_) {
            ClipEdge* e = next_;
            next_ = e->next == head_ ? nullptr : e->next;
            if (Usable(e, keep)) {
                next_ = e; // it stays first until it is used
                return e;
            }
        }
        return nullptr;
    }

  private:
    ClipEdge* head_;
    ClipEdge* next_;
};

bool Available(const ClipSubpath* sub) {
    return !sub->Done() && !sub->Excluded();
}

// A subpath that crosses nothing is written whole when the operation keeps its side.
bool EmitWhole(ClipSubpath* sub, int keep, ClipVertexList* out, int32_t* position) {
    int c = sub->Class();
    if ((c == kSubInside && keep == 1) || (c == kSubOutside && keep == 0))
        if (!ClipEmitSubpath(out, position, sub, false)) return false;
    if (c == kSubInside || c == kSubOutside) sub->flags |= kSubDone;
    return true;
}

} // namespace

bool ClipAssemblePair(ClipSubpath* s, ClipSubpath* t, int keepS, int keepT, ClipVertexList* out,
                      int32_t* position, bool secondOnly) {
    if (Available(s) && !EmitWhole(s, keepS, out, position)) return false;
    if (Available(t) && !EmitWhole(t, keepT, out, position)) return false;
    Tracer tracer(keepS, keepT, out, position);
    UsableFinder inS(*s), inT(*t);
    for (;;) {
        ClipEdge* start = nullptr;
        bool second = true;
        if (Available(t)) start = inT.Find(keepT);
        // Pieces of the first operand that no outline of the second reaches (they meet it only
        // at crossings where nothing of the second is kept) are traced on their own.
        if (!start && !secondOnly && Available(s)) {
            start = inS.Find(keepS);
            second = false;
        }
        if (!start) {
            s->flags |= kSubDone;
            t->flags |= kSubDone;
            return true;
        }
        if (!tracer.Trace(start, second)) return false;
    }
}

// --- the operations -------------------------------------------------------------------------
namespace {

struct KeepFlags {
    int first;
    int second;
};
// Indexed by operation 0-3: keep what lies inside (1) or outside (0) the other operand.
constexpr KeepFlags kKeep[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};

void SetExcluded(ClipSubpath* sub, bool excluded) {
    if (excluded)
        sub->flags |= kSubExcluded;
    else
        sub->flags &= ~kSubExcluded;
    ClipForEachEdge(*sub, [excluded](ClipEdge* e) {
        if (excluded)
            e->state |= kEdgeExcluded;
        else
            e->state &= ~kEdgeExcluded;
    });
}

void ClearDone(ClipSubpathList* list) {
    for (int32_t k = 0; k < list->count; ++k) {
        list->subpaths[k].flags &= ~kSubDone;
        ClipForEachEdge(list->subpaths[k], [](ClipEdge* e) { e->flags &= ~kEdgeUsed; });
    }
}

bool AssembleAll(ClipSubpathList* first, ClipSubpathList* second, KeepFlags keep, ClipVertexList* out,
                 int32_t* position) {
    for (int32_t i = 0; i < first->count; ++i)
        for (int32_t j = 0; j < second->count; ++j)
            if (!ClipAssemblePair(&first->subpaths[i], &second->subpaths[j], keep.first, keep.second, out,
                                  position, false))
                return false;
    return true;
}

bool Classify(ClipSubpathList* first, ClipSubpathList* second, int32_t crossings) {
    return ClipClassifyList(second, first, crossings) && ClipClassifyList(first, second, crossings);
}

bool BooleanSteps(ClipSubpathList* first, ClipSubpathList* second, int operation, ClipVertexList* out,
                  int32_t* position) {
    KeepFlags keep = kKeep[operation];
    if (operation == kClipUnion) {
        // Open subpaths take no part in a union: they are written as they are.
        for (int32_t i = 0; i < first->count; ++i) {
            for (int32_t j = 0; j < second->count; ++j) {
                ClipSubpath* pair[] = {&first->subpaths[i], &second->subpaths[j]};
                if (pair[0]->Closed() && pair[1]->Closed()) continue;
                for (ClipSubpath* sub : pair) {
                    if (sub->Closed() || sub->Done()) continue;
                    if (!ClipEmitSubpath(out, position, sub, false)) return false;
                    sub->flags |= kSubDone;
                }
            }
        }
    }
    int32_t crossings = 0;
    if (!ClipSearchCrossings(first, second, operation, &crossings)) return false;
    if (operation == kClipIntersection) {
        bool anyClosed = false;
        for (int32_t i = 0; i < first->count; ++i)
            anyClosed = anyClosed || first->subpaths[i].Closed();
        // Against open paths only, the pieces of the first operand are what remains.
        ClipSubpathList* target = anyClosed ? first : second;
        for (int32_t k = 0; k < target->count; ++k)
            SetExcluded(&target->subpaths[k], !anyClosed);
    }
    if (!Classify(first, second, crossings)) return false;
    return AssembleAll(first, second, keep, out, position);
}

bool SplitSteps(ClipSubpathList* first, ClipSubpathList* second, ClipVertexList* out, int32_t* position,
                int32_t* groupTable) {
    int32_t crossings = 0;
    if (!ClipSearchCrossings(first, second, kClipSplit, &crossings)) return false;
    if (!Classify(first, second, crossings)) return false;
    int32_t marks[4];
    marks[0] = *position;
    constexpr KeepFlags kParts[] = {{1, 1}, {0, 1}, {1, 0}};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            ClearDone(first);
            ClearDone(second);
        }
        if (!AssembleAll(first, second, kParts[part], out, position)) return false;
        marks[part + 1] = *position;
    }
    if (groupTable) std::copy(marks, marks + 4, groupTable);
    return true;
}

} // namespace

bool ClipBooleanLists(ClipSubpathList* first, ClipSubpathList* second, int operation, ClipVertexList* out,
                      int32_t* position) {
    bool ok = operation >= kClipUnion && operation <= kClipSecondMinusFirst &&
              BooleanSteps(first, second, operation, out, position);
    ClipFreeSubpathList(first);
    ClipFreeSubpathList(second);
    return ok;
}

bool ClipSplitThreeWays(ClipSubpathList* first, ClipSubpathList* second, ClipVertexList* out,
                        int32_t* position, int32_t* groupTable) {
    bool ok = SplitSteps(first, second, out, position, groupTable);
    ClipFreeSubpathList(first);
    ClipFreeSubpathList(second);
    return ok;
}

bool ClipResolveSelfCrossings(ClipSubpath* subpath, ClipVertexList* out, int32_t* position) {
    int32_t crossings = 0;
    if (!ClipSearchSelfCrossings(subpath, &crossings)) return false;
    if (crossings == 0) return ClipEmitSubpath(out, position, subpath, false);
    ClipForEachEdge(*subpath, [](ClipEdge* e) {
        e->flags |= kEdgeAnyClass;
        e->SetClass(kClassBoundary);
    });
    bool ok = ClipAssemblePair(subpath, subpath, 1, 1, out, position, true);
    ClipForEachEdge(*subpath, [](ClipEdge* e) { e->flags &= ~kEdgeAnyClass; });
    return ok;
}
