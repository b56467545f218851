// Clipper result assembly: walking the rings to write the outlines of a boolean operation, the
// boolean pipeline, the three-way split and the resolution of one subpath against itself.
#include "polyclip-private.h"

#include <algorithm>
#include <cmath>

// --- assembly -------------------------------------------------------------------------------
namespace {

bool IsStartKind(PathNodeType t) {
    return (t & kNodeKindMask) == kNodeStart;
}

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
    const ClipLinks& before = e->previous->Forward();
    if (before.count > 0 && ClipEdgesCoincide(before.First(), e)) {
        before.First()->flags |= kEdgeUsed;
        return;
    }
    const ClipLinks& after = e->next->Backward();
    if (after.count > 0 && ClipEdgesCoincide(after.First(), e)) {
        after.First()->flags |= kEdgeUsed;
        return;
    }
    ClipEdge* w = e;
    while (w->Forward().count == 0) {
        w = w->next;
        if (w == e) return;
    }
    ClipEdge* ring = w->Forward().First();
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
    if (at > INT32_MAX - n || !ClipVertexListReserve(out, at + n)) return false;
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
        t[0] |= kNodeCutEnd;
        t[n - 1] = static_cast<PathNodeType>((t[n - 1] & ~kNodeKindMask) | (n == 4 ? kNodeCurve : kNodeLine));
    }
    for (int32_t i = 0; i < n; ++i)
        t[i] &= ~(kNodeClose | kNodeAttrMask);
    if (IsStartKind(t[0])) t[0] = static_cast<PathNodeType>(t[0] | (t[n - 1] & kNodeKindMask));
    if (IsStartKind(t[n - 1])) t[n - 1] = static_cast<PathNodeType>(t[n - 1] | (t[0] & kNodeKindMask));
    if (at != 0) {
        PathNodeType kind = NodeIsControl(outTypes[at - 1]) ? kNodeCurve : kNodeLine;
        t[0] = static_cast<PathNodeType>((t[0] & ~kNodeKindMask) | kind | kNodeCutEnd);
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

    // Between two closed operands (`closedPair`) every outline is closed; otherwise one that
    // can go no further than a piece of an open subpath ends open there.
    bool Trace(ClipEdge* start, bool second, bool closedPair) {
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
        bool closes = Vertex(*position_) == Vertex(first);
        if (closedPair) {
            // A single edge encloses nothing: it goes.
            if (*position_ - first < 2) {
                *position_ = first;
                return true;
            }
            if (!closes && !CloseStuck(first)) return false;
            closes = true;
        }
        PathNodeType* types = out_->types;
        types[first] &= ~kNodeKindMask;
        if (closes) {
            types[*position_] |= kNodeClose;
            types[first] |= kNodeClose;
        }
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

    // Between closed operands, an outline that stops short of its start runs along edges of
    // the two that overlap without crossing. Left open, it would make the whole result useless
    // as a clip (an open clip subpath clips everything away): it is closed with a line back to
    // its start. False when that line does not fit.
    bool CloseStuck(int32_t first) {
        int32_t at = *position_ + 1;
        if (at >= INT32_MAX || !ClipVertexListReserve(out_, at + 1)) return false;
        out_->vertices[at] = Vertex(first);
        out_->types[at] = kNodeLine | kNodeCutEnd;
        *position_ = at;
        return true;
    }

    ClipVertex& Vertex(int32_t i) const { return out_->vertices[i]; }

    bool UsableOn(const ClipEdge* e, bool second) const { return Usable(e, keep_[second]); }

    // The plain step on: across the first link at the far end, else along the ring.
    static Step Advance(const Step& from) {
        const ClipLinks& links = from.forward ? from.edge->Forward() : from.edge->Backward();
        if (links.count > 0) return {links.First(), !from.second, from.forward};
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
        const ClipLinks& links = cur.forward ? cur.edge->Forward() : cur.edge->Backward();
        for (const ClipLink* l = links.head; l; l = l->next)
            if (TryLink(l->edge, !cur.second, cur.forward, next)) return true;
        // Links that meet the vertex from the far side are tried the other way round.
        if (cur.forward && cur.edge->next->Backward().count > 0)
            return TryLink(cur.edge->next->Backward().First(), !cur.second, false, next);
        if (!cur.forward && cur.edge->previous->Forward().count > 0)
            return TryLink(cur.edge->previous->Forward().First(), !cur.second, true, next);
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
        if (!tracer.Trace(start, second, s->Closed() && t->Closed())) return false;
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

// Room in `out`, ahead of the assembly, for what it may write: every edge of both operands
// `times` over, each crossing having cut an edge of each. The list then does not grow through
// copies of itself, and the room left unwritten is never touched. False when memory runs out.
bool ReserveForAssembly(const ClipSubpathList* first, const ClipSubpathList* second, int32_t crossings,
                        int times, ClipVertexList* out, int32_t position) {
    int64_t nodes = 0;
    bool curved = false;
    for (const ClipSubpathList* list : {first, second}) {
        for (int32_t k = 0; k < list->count; ++k) {
            const ClipSubpath& sub = list->subpaths[k];
            nodes += int64_t{sub.blockCount} * (sub.curved ? 3 : 1) + 1;
            curved = curved || sub.curved;
        }
    }
    nodes = (nodes + int64_t{crossings} * 2 * (curved ? 3 : 1)) * times + position;
    return ClipVertexListReserve(out, static_cast<int32_t>(std::min<int64_t>(nodes, out->limit)));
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
    if (!ClipSearchCrossings(first, second, operation, &crossings, out->limit)) return false;
    ClipReleaseIndex(first);
    ClipReleaseIndex(second);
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
    if (!ReserveForAssembly(first, second, crossings, 1, out, *position)) return false;
    return AssembleAll(first, second, keep, out, position);
}

bool SplitSteps(ClipSubpathList* first, ClipSubpathList* second, ClipVertexList* out, int32_t* position,
                int32_t* groupTable) {
    int32_t crossings = 0;
    if (!ClipSearchCrossings(first, second, kClipSplit, &crossings, out->limit)) return false;
    ClipReleaseIndex(first);
    ClipReleaseIndex(second);
    if (!Classify(first, second, crossings)) return false;
    // Each part writes its own copy of the edges it keeps.
    if (!ReserveForAssembly(first, second, crossings, 2, out, *position)) return false;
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
    if (!ClipSearchSelfCrossings(subpath, &crossings, out->limit)) return false;
    if (crossings == 0) return ClipEmitSubpath(out, position, subpath, false);
    ClipForEachEdge(*subpath, [](ClipEdge* e) {
        e->flags |= kEdgeAnyClass;
        e->SetClass(kClassBoundary);
    });
    bool ok = ClipAssemblePair(subpath, subpath, 1, 1, out, position, true);
    ClipForEachEdge(*subpath, [](ClipEdge* e) { e->flags &= ~kEdgeAnyClass; });
    return ok;
}
