// The metafile generator: reduces each path to what the client can take before it reaches the
// operation table. Fountains become uniform bands, stretched pens become areas, curves are
// flattened, overlapping subpaths are welded, hidden parts removed, areas hatched, and paths the
// client cannot take whole are split into runs, pieces or vertical strips.
#include "jvf.h"

#include "fountain.h"
#include "pathemit.h"
#include "polyclip.h"
#include "udxgdi.h"
#include "udxpath.h"
#include "weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The outline of everything drawn so far, with weld mode and remove hidden.
POINT* g_hiddenPoints = nullptr;
// Runs parallel to g_hiddenPoints: both arrays are allocated with kJvfHiddenNodes entries, and
// g_hiddenCount says how many of them are in use. There is one set for the whole process, so only
// one context at a time can work with weld mode and remove hidden together.
PathNodeType* g_hiddenTypes = nullptr;
int32_t g_hiddenCount = 0;

// Resets the pointers as well as freeing, so a second call does nothing and Weld, which tests
// g_hiddenPoints, falls back to drawing without hidden-part removal.
void FreeHidden() {
    delete[] g_hiddenPoints;
    delete[] g_hiddenTypes;
    g_hiddenPoints = nullptr;
    g_hiddenTypes = nullptr;
    g_hiddenCount = 0;
}

// Largest input for which Flatten tries real subdivision; a longer path goes straight to one line
// per curve.
constexpr int32_t kFlatCapacity = kJvfFlatPoints + 1;
// Moves the outermost strip limits clear of the shapes, so no edge of the path lies on a limit
// there.
constexpr int32_t kStripMargin = 32;
// Ends the recursion in Flattener::Curve even when the tolerance is never met.
constexpr int kMaxHalvings = 24;

// The two vectors are parallel, and code that resizes or assigns one must do the same to the
// other, since Count looks at the points alone.
struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    int32_t Count() const { return static_cast<int32_t>(points.size()); }
    void Add(POINT p, PathNodeType t) {
        points.push_back(p);
        types.push_back(t);
    }
};

int Word(const JvfContext* c, int word) {
    return c->options.words[word];
}

bool Welding(const JvfContext* c) {
    return Word(c, kJvfWeldMode) != 0;
}

// The low 16 bits hold the mode; the high 16 bits of the same word are the line spacing, which
// HatchPass reads.
int HatchMode(const JvfContext* c) {
    return Word(c, kJvfHatch) & 0xFFFF;
}

bool Visible(const UdxOutline* outline) {
    return outline && !(outline->flags & kOutlineNone);
}

bool HasFill(const UdxFill* fill) {
    return fill && fill->kind != kFillNone;
}

// Pieces are cut whole: a smaller limit than a closed four-sided shape (or a move and one
// curve) could never be met, and is raised to that.
constexpr int32_t kJvfSmallestPathLimit = 5;

// Zero or a negative word means no limit, returned as INT32_MAX so callers can compare without a
// special case. A limit of 3 becomes 5, and 200 stays 200.
int32_t PathLimit(const JvfContext* c) {
    const int32_t limit = Word(c, kJvfPathLimit);
    return limit > 0 ? std::max(limit, kJvfSmallestPathLimit) : INT32_MAX;
}

UdxFill UniformOf(const ColorRecord& colour) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = colour;
    return fill;
}

// Calls fn(start, end) for each subpath, nodes [start, end).
template <class Fn> void ForEachSubpath(const PathNodeType* types, int32_t count, Fn fn) {
    // The node at start is taken without a test, so a path that does not begin with a start node
    // still yields its first run, and each node belongs to exactly one call.
    for (int32_t start = 0; start < count;) {
        int32_t end = start + 1;
        while (end < count && !NodeIsStart(types[end]))
            ++end;
        fn(start, end);
        start = end;
    }
}

// Calls fn(start, end) for each closed subpath of at least two nodes.
template <class Fn> void ForEachClosedSubpath(const Path& p, Fn fn) {
    ForEachSubpath(p.types.data(), p.Count(), [&](int32_t start, int32_t end) {
        if (end - start >= 2 && (p.types[end - 1] & kNodeClose)) fn(start, end);
    });
}

// A copy whose closed subpaths end on their first point, as band clipping and welding take them.
Path EndOnStarts(const POINT* points, const PathNodeType* types, int32_t count) {
    Path p;
    // Closing points may be added, so a little more than count is reserved; a path with more
    // subpaths than that simply grows.
    p.points.reserve(static_cast<size_t>(count) + 16);
    p.types.reserve(static_cast<size_t>(count) + 16);
    ForEachSubpath(types, count, [&](int32_t start, int32_t end) {
        for (int32_t i = start; i < end; ++i)
            p.Add(points[i], types[i]);
        const int32_t last = end - 1;
        const bool closed = last > start && (types[last] & kNodeClose);
        if (closed && (points[last].x != points[start].x || points[last].y != points[start].y)) {
            // The close flag moves from the old last node to the added one, so it stays on the
            // subpath's end only. A closed square (0,0) (10,0) (10,10) (0,10) goes from four nodes
            // to five, the fifth being a closing line to (0,0).
            p.types.back() = static_cast<PathNodeType>(p.types.back() & ~kNodeClose);
            p.Add(points[start], static_cast<PathNodeType>(kNodeLine | kNodeClose));
        }
    });
    return p;
}

// --- emitting ------------------------------------------------------------------------------------

struct Emission {
    JvfContext* c;
    const UdxFill* fill;
    const UdxOutline* outline;
    bool whole; // a piece goes as one path (compound paths), else subpath by subpath
};

// Turns the client's result into the 1 or 0 a walker expects. Only a positive result counts as
// success here, whereas the direct calls in Emit fail only on a negative one.
int32_t SendRun(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* e = static_cast<Emission*>(user);
    return e->c->ops->path(e->c, count, points, types, e->fill, e->outline) > 0 ? 1 : 0;
}

int32_t SendPiece(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* e = static_cast<Emission*>(user);
    // Two nodes enclose no area, so such a piece is dropped and reported as done, letting the walk
    // go on.
    if (count <= 2) return 1;
    if (e->whole) return SendRun(points, types, count, user);
    bool ok = true;
    ForEachSubpath(types, count, [&](int32_t start, int32_t end) {
        // ForEachSubpath cannot be stopped early, so after the first failure ok makes the
        // remaining subpaths pass unsent. Subpaths of a single node are skipped.
        if (ok && end - start > 1) ok = SendRun(points + start, types + start, end - start, user) != 0;
    });
    return ok ? 1 : 0;
}

// Clipping can change the node count, so the path limit is applied to each strip again. An empty
// strip is a success, not an error.
int ClippedStrip(const POINT* points, const PathNodeType* types, int32_t count, void* user) {
    auto* e = static_cast<Emission*>(user);
    if (count <= 0) return 1;
    return PathEmitLimited(points, types, count, PathLimit(e->c), SendPiece, user);
}

// The subpaths' boxes (closed subpaths of at least two nodes, curves by 8 pieces).
std::vector<WorldRect> SubpathBoxes(const Path& p) {
    std::vector<WorldRect> boxes;
    ForEachClosedSubpath(p, [&](int32_t start, int32_t end) {
        std::vector<POINT> samples;
        for (int32_t i = start; i < end; ++i) {
            // A curve is two controls and an end, starting from the node before them; without all
            // of these inside the subpath the node is sampled as a plain point.
            if (NodeIsControl(p.types[i]) && i + 2 < end && i > start) {
                const POINT controls[4] = {p.points[i - 1], p.points[i], p.points[i + 1], p.points[i + 2]};
                POINT out[9];
                PathBezierSubdivide(controls, 8, out);
                samples.insert(samples.end(), out, out + 9);
                // Together with the loop's own step this moves past the second control and the
                // curve's end, which is already among the nine samples.
                i += 2;
            } else {
                samples.push_back(p.points[i]);
            }
        }
        WorldRect box;
        GeoBoundingBox(samples.data(), static_cast<int>(samples.size()), &box);
        // A box without width or height cannot overlap another with any area, so it is left out
        // and causes no cut.
        if (box.left < box.right && box.bottom < box.top) boxes.push_back(box);
    });
    return boxes;
}

// Cuts the shape into vertical strips so that holes can be filled without compound paths. With an
// outer box of x 0 to 100 and a hole of 40 to 60, the boxes overlap over 40 to 60 and the cut
// falls at 50. The limits are then 132, 50 and -32, and in each of the two strips the hole is only
// a notch in the side.
int FillInStrips(Emission* e, const Path& p) {
    const std::vector<WorldRect> boxes = SubpathBoxes(p);
    if (boxes.empty()) return 1;
    std::vector<int64_t> cuts;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const int32_t left = std::max(boxes[i].left, boxes[j].left);
            const int32_t right = std::min(boxes[i].right, boxes[j].right);
            const int32_t bottom = std::max(boxes[i].bottom, boxes[j].bottom);
            const int32_t top = std::min(boxes[i].top, boxes[j].top);
            if (left >= right || bottom >= top) continue;
            // One cut through an overlap is enough, so a new one is added only if no earlier cut
            // lies strictly inside it. This keeps the number of strips down when many holes share
            // a column.
            const bool inside =
                std::any_of(cuts.begin(), cuts.end(), [&](int64_t x) { return x > left && x < right; });
            if (!inside) cuts.push_back((int64_t(left) + right) / 2);
        }
    // Held in 64 bits because the margin may carry a limit past the 32-bit range; the limits are
    // clamped when the band is filled in.
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (const WorldRect& b : boxes)
        lowest = std::min<int64_t>(lowest, b.left), highest = std::max<int64_t>(highest, b.right);
    cuts.push_back(lowest - kStripMargin);
    cuts.push_back(highest + kStripMargin);
    // Descending order makes neighbours the high and low limit of one strip, and the strips go out
    // from right to left.
    std::sort(cuts.begin(), cuts.end(), std::greater<>());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Equal cuts do occur: an overlap of 40 to 41 gives the cut 40, which is not strictly
        // inside it, so a second such overlap adds 40 again. The strip between them would be
        // empty.
        if (cuts[i + 1] >= cuts[i]) continue;
        ClipShape band{};
        band.kind = kClipShapeBand;
        band.band.low = static_cast<int32_t>(std::clamp<int64_t>(cuts[i + 1], INT32_MIN, INT32_MAX));
        band.band.high = static_cast<int32_t>(std::clamp<int64_t>(cuts[i], INT32_MIN, INT32_MAX));
        band.band.axis = kClipBandX;
        if (!ClipPath(p.points.data(), p.types.data(), p.Count(), &band, ClippedStrip, e)) return -1;
    }
    return 1;
}

// Sends the outline without a fill, in runs within the path limit and inside a group of its own.
// The group is ended on failure too, so Emit's count of open groups needs no change whatever this
// returns.
int OutlineRuns(JvfContext* c, const Path& p, const UdxOutline* outline) {
    Emission e{c, nullptr, outline, true};
    if (c->ops->beginGroup(c) < 0) return -1;
    if (!PathEmitInRuns(p.points.data(), p.types.data(), p.Count(), PathLimit(c), outline, SendRun, &e)) {
        c->ops->endGroup(c);
        return -1;
    }
    return c->ops->endGroup(c);
}

// Takes the address of the caller's pointer so that a fill the client cannot take is swapped for
// the context's grey. The caller's fill record itself is not written, and fillReplaced tells about
// the current path only.
void ReplaceFill(JvfContext* c, const UdxFill** fill) {
    c->fillReplaced = 0;
    if (!*fill) return;
    bool keep;
    switch ((*fill)->kind) {
    case kFillNone:
    case kFillUniform:
        keep = true;
        break;
    case kFillFountain:
        // Under welding Emit drops the fill, so this choice shows only in the pen made from it: a
        // replaced fountain gives the 50% grey, while a kept one gives full black, as
        // JvfOutlineFromFill does for fills that are not uniform.
        keep = !(Welding(c) && Word(c, kJvfRemoveHidden) && !HatchMode(c));
        break;
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        keep = Word(c, kJvfBitmapFills) != 0;
        break;
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        keep = Word(c, kJvfPatternFills) != 0;
        break;
    // A kind not listed here is replaced, so a new fill kind needs its own case before it can
    // reach the client.
    default:
        keep = false;
        break;
    }
    if (keep) return;
    *fill = &c->replacement;
    c->fillReplaced = 1;
}

// The last step before the operation table. It settles fill and outline, then sends the path in
// one call if the client can take it so; otherwise it opens a group and sends outline runs and
// fill pieces separately, in the order the behind flag asks for.
int Emit(JvfContext* c, const Path& given, const UdxFill* fill, const UdxOutline* outline) {
    ReplaceFill(c, &fill);
    UdxOutline made{};
    // Weld mode draws outlines only. A path without a visible outline gets a thin pen in its
    // fill's colour, which has to be made before the fill is dropped.
    if (Welding(c)) {
        if (!Visible(outline) && JvfOutlineFromFill(fill, &made)) outline = &made;
        fill = nullptr;
    }
    // The operation table can read here what is being drawn, after any replacement. The pointers
    // hold for this call only, as outline may point to the local made.
    c->fill = fill;
    c->outline = outline;
    const bool open = PathHasOpenSubpath(given.types.data(), given.Count()) != 0;
    const bool closed = PathHasClosedSubpath(given.types.data(), given.Count()) != 0;
    Path closedCopy;
    const Path* p = &given;
    if (open && closed && HasFill(fill)) {
        // Closing adds at most one node to a subpath, and there are no more subpaths than nodes,
        // so twice the count is always enough. The vectors are cut to the real length afterwards.
        closedCopy.points.resize(given.points.size() * 2 + 1);
        closedCopy.types.resize(given.points.size() * 2 + 1);
        int32_t n = 0;
        PathCloseOpenSubpaths(given.points.data(), given.types.data(), given.Count(),
                              closedCopy.points.data(), closedCopy.types.data(), &n);
        closedCopy.points.resize(static_cast<size_t>(n));
        closedCopy.types.resize(static_cast<size_t>(n));
        p = &closedCopy;
    }
    const int32_t count = p->Count();
    // Start nodes can carry the close flag too, so they are left out; what remains is one flagged
    // node for each closed subpath.
    int32_t closedSubpaths = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!NodeIsStart(p->types[i]) && (p->types[i] & kNodeClose)) ++closedSubpaths;
    const bool compound = Word(c, kJvfCompoundPaths) != 0;
    const bool behind = Visible(outline) && (outline->flags & kOutlineBehind);
    // Without compound paths only a path with exactly one closed subpath goes whole, so a ring is
    // split and so is a purely open line. A path over the limit, or one mixing open and closed
    // subpaths, is split even when compound paths are allowed.
    const bool split = (!compound && closedSubpaths != 1) || count > PathLimit(c) || (open && closed);
    if (!split) {
        if (Word(c, kJvfSeparateOutline) && behind) {
            // An outline behind the fill must be drawn first so that the fill covers its inner
            // half; hence two calls with the same nodes, first without the fill and then without
            // the outline.
            if (c->ops->path(c, count, p->points.data(), p->types.data(), nullptr, outline) < 0) return -1;
            return c->ops->path(c, count, p->points.data(), p->types.data(), fill, nullptr);
        }
        return c->ops->path(c, count, p->points.data(), p->types.data(), fill, outline);
    }
    if (c->ops->beginGroup(c) < 0) return -1;
    // A piece that fails ends the groups it opened, so the client's groups stay balanced.
    int groups = 1;
    auto fail = [&] {
        for (; groups > 0; --groups)
            c->ops->endGroup(c);
        return -1;
    };
    if (behind && OutlineRuns(c, *p, outline) < 0) return fail();
    // groups must follow each begin and end exactly, because fail ends as many groups as it says.
    // It is raised only after beginGroup has succeeded.
    if (HasFill(fill)) {
        if (c->ops->beginGroup(c) < 0) return fail();
        ++groups;
        Emission e{c, fill, nullptr, compound};
        // With compound paths holes can stay in the piece, and with fewer than two closed subpaths
        // there are none. Only several closed subpaths on a client without compound paths need
        // strips.
        if (compound || closedSubpaths < 2) {
            if (!PathEmitLimited(p->points.data(), p->types.data(), count, PathLimit(c), SendPiece, &e))
                return fail();
        } else if (FillInStrips(&e, *p) < 0) {
            return fail();
        }
        // Lowered before the call, so that a failing endGroup is not repeated by fail for the same
        // group.
        --groups;
        if (c->ops->endGroup(c) < 0) return fail();
    }
    if (Visible(outline) && !behind && OutlineRuns(c, *p, outline) < 0) return fail();
    return c->ops->endGroup(c);
}

// --- flattening ----------------------------------------------------------------------------------

struct Flattener {
    int64_t tolerance; // squared, thousandths of an inch
    Path out;
    bool overflow = false;

    void Put(POINT p, PathNodeType t) {
        if (out.Count() >= kJvfFlatPoints) {
            overflow = true;
            return;
        }
        out.Add(p, t);
    }

    // A chord's end: never a repeat of the last point, whose close flags it then keeps.
    void Chord(POINT p, PathNodeType t) {
        if (!out.points.empty() && out.points.back().x == p.x && out.points.back().y == p.y) {
            if (!NodeIsStart(out.types.back())) out.types.back() |= t & kNodeClose;
            return;
        }
        Put(p, t);
    }

    // Measures how far control point q lies from the chord a to b by dropping a perpendicular. If
    // its foot falls outside the chord's box, the distance is taken to a for the first control and
    // to b for the second, so a control beyond the ends is not judged by the endless line.
    bool Passes(POINT q, POINT a, POINT b, bool first) const {
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double length = dx * dx + dy * dy;
        if (length < 2.220446e-16) return true;
        const double t = ((double(q.x) - a.x) * dx + (double(q.y) - a.y) * dy) / length;
        POINT foot{static_cast<LONG>(a.x + t * dx), static_cast<LONG>(a.y + t * dy)};
        if (foot.x < std::min(a.x, b.x) || foot.x > std::max(a.x, b.x) || foot.y < std::min(a.y, b.y) ||
            foot.y > std::max(a.y, b.y))
            foot = first ? a : b;
        // The division cuts to whole thousandths before squaring. With the lowest tolerance of 9,
        // an offset of 1015 units on one axis counts as 3 and passes, while 1016 counts as 4 and
        // fails.
        const int64_t ex = (int64_t(q.x) - foot.x) / 254, ey = (int64_t(q.y) - foot.y) / 254;
        return ex * ex + ey * ey <= tolerance;
    }

    // Splits at the middle until both controls are close enough to the chord. The left half goes
    // first so that chords come out in drawing order, and only the right half receives end, so the
    // close flag lands on the last chord and not in the middle of the curve.
    void Curve(const POINT* p, PathNodeType end, int depth) {
        if (overflow) return;
        if (depth >= kMaxHalvings || (Passes(p[1], p[0], p[3], true) && Passes(p[2], p[0], p[3], false))) {
            Chord(p[3], end);
            return;
        }
        // Each new point is worked out from the original four with one rounding, in 64 bits so the
        // sums cannot overflow. For 0, 0, 100, 100 the middle is (0 + 0 + 300 + 100 + 4) >> 3 =
        // 50. Unused places are passed as 0.
        auto mid = [](int64_t a, int64_t b, int64_t c, int64_t d, int64_t weights) -> LONG {
            return static_cast<LONG>(weights == 2   ? (a + b + 1) >> 1
                                     : weights == 4 ? (a + 2 * b + c + 2) >> 2
                                                    : (a + 3 * b + 3 * c + d + 4) >> 3);
        };
        POINT left[4], right[4];
        left[0] = p[0];
        right[3] = p[3];
        left[1] = {mid(p[0].x, p[1].x, 0, 0, 2), mid(p[0].y, p[1].y, 0, 0, 2)};
        left[2] = {mid(p[0].x, p[1].x, p[2].x, 0, 4), mid(p[0].y, p[1].y, p[2].y, 0, 4)};
        left[3] = {mid(p[0].x, p[1].x, p[2].x, p[3].x, 8), mid(p[0].y, p[1].y, p[2].y, p[3].y, 8)};
        right[0] = left[3];
        // The right half is computed from p[3] backwards, the mirror image of the left, so both
        // halves use the same formulas.
        right[1] = {mid(p[3].x, p[2].x, p[1].x, 0, 4), mid(p[3].y, p[2].y, p[1].y, 0, 4)};
        right[2] = {mid(p[3].x, p[2].x, 0, 0, 2), mid(p[3].y, p[2].y, 0, 0, 2)};
        Curve(left, kNodeLine | kNodeCutEnd, depth + 1);
        Curve(right, end, depth + 1);
    }

    // 1 done, 0 the output overflowed.
    int Run(const POINT* points, const PathNodeType* types, int32_t count) {
        // Flatten runs the same object again with a wider tolerance, so whatever an overflowing
        // attempt left behind has to go first.
        out = {};
        overflow = false;
        for (int32_t i = 0; i < count && !overflow; ++i) {
            if (NodeIsControl(types[i]) && i > 0 && i + 2 < count) {
                const POINT controls[4] = {points[i - 1], points[i], points[i + 1], points[i + 2]};
                // The type becomes a line, but these bits of the end node, among which the closing
                // is looked for, are carried over to the last chord.
                Curve(controls, static_cast<PathNodeType>(kNodeLine | (types[i + 2] & 0x3C)), 0);
                i += 2;
            } else {
                Put(points[i], types[i]);
            }
        }
        return overflow ? 0 : 1;
    }

    // Every curve one line to its end. 0 when even that overflows.
    int Convert(const POINT* points, const PathNodeType* types, int32_t count) {
        out = {};
        overflow = false;
        for (int32_t i = 0; i < count && !overflow; ++i) {
            if (NodeIsControl(types[i]) && i > 0 && i + 2 < count) {
                if (points[i - 1].x != out.points.back().x || points[i - 1].y != out.points.back().y)
                    Put(points[i - 1], kNodeLine | kNodeCutEnd);
                // Added with Put and not Chord, so a curve that ends where it began still gives a
                // node.
                Put(points[i + 2],
                    static_cast<PathNodeType>(kNodeLine | kNodeCutEnd | (types[i + 2] & 0x3C)));
                i += 2;
            } else {
                Put(points[i], types[i]);
            }
        }
        return overflow ? 0 : 1;
    }
};

bool HasCurves(const PathNodeType* types, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (NodeIsControl(types[i])) return true;
    return false;
}

int Flatten(const JvfContext* c, const POINT* points, const PathNodeType* types, int32_t count, Path* out) {
    Flattener f;
    const int64_t tolerance = Word(c, kJvfTolerance) & 0xFFFF;
    // The tolerance is compared squared, and the floor of 9 means no finer than three thousandths:
    // a word of 10 gives 100, a word of 2 gives 4 and is raised to 9.
    f.tolerance = std::max<int64_t>(tolerance * tolerance, 9);
    // Counts what flattening cannot remove by a wider tolerance: plain nodes and curve ends. If
    // these alone exceed the cap, trying tolerances is pointless.
    int32_t others = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!NodeIsControl(types[i])) ++others;
    if (count <= kFlatCapacity && others <= kJvfFlatPoints) {
        // Four times the squared tolerance is twice the distance, so each retry is coarser and
        // gives fewer chords: 9, 36, 144 and so on until the output fits.
        for (; f.tolerance < (int64_t(1) << 60); f.tolerance *= 4) {
            if (f.Run(points, types, count)) {
                *out = std::move(f.out);
                return 1;
            }
            // Without curves the tolerance has no effect, so another attempt would overflow in the
            // same way.
            if (!HasCurves(types, count)) break;
        }
    }
    if (!f.Convert(points, types, count)) return -1;
    *out = std::move(f.out);
    return 1;
}

// --- hatching ------------------------------------------------------------------------------------

int32_t RoundAway(double v) {
    // Halves go away from zero on both sides, so 2.5 becomes 3 and -2.5 becomes -3, and a shape
    // mirrored about zero keeps mirrored crossings.
    return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// The crossings of one scan line with the closed subpaths, ascending.
void Crossings(const Path& p, int32_t y, std::vector<int32_t>* xs) {
    xs->clear();
    ForEachClosedSubpath(p, [&](int32_t start, int32_t end) {
        const int32_t m = end - start;
        const POINT* q = p.points.data() + start;
        // The closing edge takes part when the last point is not the first.
        const bool closing = q[m - 1].x != q[0].x || q[m - 1].y != q[0].y;
        const int32_t edges = closing ? m : m - 1;
        for (int32_t k = 0; k < edges; ++k) {
            const POINT a = q[k], b = q[(k + 1) % m];
            // An edge owns its starting point but not its end, so a corner on the scan line is not
            // counted by both edges that meet there. Horizontal edges fail both tests, which also
            // keeps the division below from having a zero divisor.
            const bool crosses = (a.y <= y && y < b.y) || (b.y < y && y <= a.y);
            if (!crosses) continue;
            if (a.y == y) {
                if (k == 0) continue;
                const POINT before = q[k - 1];
                // An edge starting on the line counts only if the outline passes through. At y 10,
                // neighbours at 0 and 20 give -100 and count once; neighbours at 0 and 0 give 100,
                // a peak that merely touches, and counting it would upset the pairing of
                // crossings.
                if ((int64_t(before.y) - y) * (int64_t(b.y) - y) >= 0) continue;
            }
            xs->push_back(RoundAway(a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y)));
        }
    });
    std::sort(xs->begin(), xs->end());
}

// Turns a copy of the path by -angle so that the hatch lines are horizontal and a plain scan finds
// their ends, then turns each line back by angle before drawing it.
int HatchPass(JvfContext* c, const Path& path, int32_t angle, const UdxOutline* pen) {
    Path turned = path;
    TransfoMatrix back;
    TransfoIdentity(&back);
    TransfoRotate(&back, angle);
    TransfoMatrix forth;
    TransfoIdentity(&forth);
    TransfoRotate(&forth, -angle);
    TransfoApply(turned.points.data(), &forth, turned.Count());
    WorldRect box;
    GeoBoundingBox(turned.points.data(), turned.Count(), &box);
    const int64_t spacing = int64_t((Word(c, kJvfHatch) >> 16) & 0xFFFF) * 254;
    // Without this the loop below would never advance.
    if (spacing <= 0) return 1;
    std::vector<int32_t> xs;
    bool reverse = false;
    // Starts one spacing below the top and ends above the bottom, so no line runs along either
    // extreme. y is 64 bits wide so that the last step cannot wrap near the end of the coordinate
    // range.
    for (int64_t y = int64_t(box.top) - spacing; y > box.bottom; y -= spacing, reverse = !reverse) {
        Crossings(turned, static_cast<int32_t>(y), &xs);
        // Every other line is drawn the opposite way, so a pen goes back and forth instead of
        // returning to the same side.
        if (reverse) std::reverse(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            Path line;
            line.Add({xs[i], static_cast<LONG>(y)}, 0x05);
            line.Add({xs[i + 1], static_cast<LONG>(y)}, 0x45);
            TransfoApply(line.points.data(), &back, 2);
            // Goes to Emit and not to JvfDrawPath: the line is already flat, and it must not be
            // welded or removed as hidden.
            if (Emit(c, line, nullptr, pen) < 0) return -1;
        }
    }
    return 1;
}

// Returns 1 without drawing when hatching is off or the fill is not uniform, since the lines take
// their colour from a uniform fill. Callers may therefore call it for any fill.
int Hatch(JvfContext* c, const Path& path, const UdxFill* fill) {
    const int mode = HatchMode(c);
    if (!mode || !fill || fill->kind != kFillUniform) return 1;
    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    pen.width = 5;
    pen.aspect = 100;
    pen.colour = fill->uniform.colour;
    const uint32_t angles = static_cast<uint32_t>(Word(c, kJvfHatchAngles));
    // Each half of the word is a signed angle, so the cast to 16 bits is needed to keep negative
    // ones negative.
    const int32_t first = static_cast<int16_t>(angles & 0xFFFF) * 100000;
    const int32_t second = static_cast<int16_t>(angles >> 16) * 100000;
    if (c->ops->beginGroup(c) < 0) return -1;
    int result = 1;
    // Mode 3 makes a single pass at angle 0 whatever the angle word says, mode 2 uses both angles,
    // and other modes use the first alone.
    if (mode == 3) {
        result = HatchPass(c, path, 0, &pen);
    } else {
        result = HatchPass(c, path, first, &pen);
        if (result > 0 && mode == 2) result = HatchPass(c, path, second, &pen);
    }
    if (result < 0) return -1;
    return c->ops->endGroup(c);
}

// --- welding and hidden parts --------------------------------------------------------------------

struct WeldBuffers {
    std::unique_ptr<POINT[]> points{new (std::nothrow) POINT[kJvfWeldNodes]};
    std::unique_ptr<PathNodeType[]> types{new (std::nothrow) PathNodeType[kJvfWeldNodes]};
    int32_t count = 0;
    bool ok() const { return points && types; }
    Path Take() const {
        Path p;
        p.points.assign(points.get(), points.get() + count);
        p.types.assign(types.get(), types.get() + count);
        return p;
    }
};

// Welds the subpaths together if asked, then draws. The path is taken by value because the welded
// result may replace it. With remove hidden, only what the earlier shapes leave is drawn, and the
// hidden outline is updated afterwards.
int Weld(JvfContext* c, Path path, const UdxFill* fill, const UdxOutline* outline) {
    if (Word(c, kJvfWeldOverlaps)) {
        if (path.Count() > kJvfWeldLimit) return -1;
        WeldBuffers welded;
        if (!welded.ok()) return -1;
        int changed = 0;
        if (!WeldPath(path.points.data(), path.types.data(), path.Count(), welded.points.get(),
                      welded.types.get(), &welded.count, kJvfWeldNodes, 1, 0, &changed))
            return -1;
        // If nothing changed, or the result has no more than one node, the original path is kept.
        if (changed && welded.count > 1) path = welded.Take();
    }
    if (!Word(c, kJvfRemoveHidden) || !g_hiddenPoints) {
        if (HasFill(fill) && Hatch(c, path, fill) < 0) return -1;
        return Emit(c, path, fill, outline);
    }
    WeldBuffers visible;
    if (!visible.ok()) return -1;
    // The order matters: this call passes 0 for adding, so the path is tested against earlier
    // drawings only. Were the adding call first, the path would already be in the outline it is
    // compared with. A false result here just means nothing is emitted.
    if (WeldSubtractOutline(g_hiddenPoints, g_hiddenTypes, &g_hiddenCount, kJvfHiddenNodes,
                            path.points.data(), path.types.data(), path.Count(), visible.points.get(),
                            visible.types.get(), &visible.count, kJvfWeldNodes, 0, 0) &&
        visible.count > 1 && Emit(c, visible.Take(), fill, outline) < 0)
        return -1;
    WeldBuffers regions;
    if (!regions.ok()) return -1;
    // Only a filled path can cover others. One that would take the outline past kJvfHiddenNodes is
    // still drawn, but not added.
    const bool add = HasFill(fill) && g_hiddenCount + path.Count() <= kJvfHiddenNodes;
    if (!WeldSubtractOutline(g_hiddenPoints, g_hiddenTypes, &g_hiddenCount, kJvfHiddenNodes,
                             path.points.data(), path.types.data(), path.Count(), regions.points.get(),
                             regions.types.get(), &regions.count, kJvfWeldNodes, add ? 1 : 0, 1))
        return -1;
    // Hatching uses the regions from the second call and not the visible outline emitted above.
    if (HasFill(fill) && regions.count > 1) return Hatch(c, regions.Take(), fill);
    return 1;
}

// --- fountains and pens ------------------------------------------------------------------------------

struct BandDraw {
    JvfContext* c;
    // DrawBand's only way to report an error, since FountainBands does not look at what the
    // clipping calls return.
    int failed;
};

// Draws one band as a uniform fill through JvfDrawPath, so bands are flattened, welded and hatched
// like other paths. As the fill is uniform, this cannot lead back into FountainBands.
int32_t DrawBand(const POINT* points, const PathNodeType* types, int32_t count, uint32_t colour, void* user) {
    auto* band = static_cast<BandDraw*>(user);
    if (count <= 0) return 1;
    // CMYK 0-100 from the band's RGB, whole-number steps.
    int v[3] = {(255 - int(GetRValue(colour))) * 100 / 255, (255 - int(GetGValue(colour))) * 100 / 255,
                (255 - int(GetBValue(colour))) * 100 / 255};
    // The part common to all three inks moves to black. RGB 200, 100, 50 gives 21, 60, 80, so k is
    // 21 and the record is 0, 39, 59, 21.
    const int k = std::min({v[0], v[1], v[2]});
    ColorRecord cmyk;
    ClrMake(&cmyk, kModelCmyk100, v[0] - k, v[1] - k, v[2] - k, k);
    const UdxFill fill = UniformOf(cmyk);
    if (JvfDrawPath(band->c, count, points, types, &fill, nullptr) < 0) {
        band->failed = 1;
        return 0;
    }
    return 1;
}

// Replaces a fountain by a group of uniform bands. The bands have no outline, so the path's own is
// drawn separately, before them if it lies behind and after them if not.
int FountainBands(JvfContext* c, int32_t count, const POINT* points, const PathNodeType* types,
                  const UdxFill* fill, const UdxOutline* outline) {
    const bool behind = Visible(outline) && (outline->flags & kOutlineBehind);
    if (c->ops->beginGroup(c) < 0) return -1;
    if (behind && JvfDrawPath(c, count, points, types, nullptr, outline) < 0) return -1;
    // A box of all zeros means no text group is open. Inside a group the same box goes with each
    // path, rather than each path being left to its own extent.
    const bool boxed = c->textBox.left || c->textBox.top || c->textBox.right || c->textBox.bottom;
    const WorldRect* bounds = boxed ? &c->textBox : nullptr;
    BandDraw band{c, 0};
    const int32_t steps = Word(c, kJvfFountainSteps);
    const Path p = EndOnStarts(points, types, count);
    const POINT* q = p.points.data();
    const PathNodeType* t = p.types.data();
    const int32_t n = p.Count();
    switch (fill->fountain.type) {
    case kFountainLinear:
        ClipFountainLinear(q, t, n, bounds, steps, fill, DrawBand, &band);
        break;
    case kFountainRadial:
        ClipFountainRadial(q, t, n, bounds, steps, fill, DrawBand, &band);
        break;
    case kFountainConical:
        ClipFountainConical(q, t, n, bounds, steps, fill, DrawBand, &band);
        break;
    case kFountainSquare:
        ClipFountainSquare(q, t, n, bounds, steps, fill, DrawBand, &band);
        break;
    // An unknown type draws no bands, but the outline is still drawn and the group still ended.
    default:
        break;
    }
    if (band.failed) return -1;
    if (Visible(outline) && !behind && JvfDrawPath(c, count, points, types, nullptr, outline) < 0) return -1;
    return c->ops->endGroup(c);
}

// The polygons a pen stroke covers, copied out of the callback so that they can be drawn before or
// after the fill.
struct PenAreas {
    std::vector<std::vector<POINT>> polygons;
};

void CollectArea(const POINT* points, int count, void* user) {
    // Empty polygons are dropped here because StrokeAreas writes to the first type without a test.
    if (count > 0) static_cast<PenAreas*>(user)->polygons.emplace_back(points, points + count);
}

int StrokeAreas(JvfContext* c, const PenAreas& areas, const UdxOutline* outline) {
    const UdxFill pen = UniformOf(outline->colour);
    for (const std::vector<POINT>& polygon : areas.polygons) {
        const int32_t n = static_cast<int32_t>(polygon.size());
        std::vector<PathNodeType> types(polygon.size(), 0x45);
        types.front() = 0x0D;
        // A polygon of one point keeps its start type; without the test it would be overwritten by
        // the closing line.
        if (n > 1) types.back() = 0x4D;
        if (JvfDrawPath(c, n, polygon.data(), types.data(), &pen, nullptr) < 0) return -1;
    }
    return 1;
}

// Draws a nib pen for a client without them by filling the area the pen covers. The path itself is
// then drawn with no outline, which keeps JvfDrawPath from coming back here. outline must not be
// null; NeedsStroking has seen to that.
int StrokedPen(JvfContext* c, int32_t count, const POINT* points, const PathNodeType* types,
               const UdxFill* fill, const UdxOutline* outline) {
    PenAreas areas;
    GdiRenderOutline(nullptr, types, points, count, outline, Word(c, kJvfFlatteningLevel),
                     Word(c, kJvfJoinParameter), CollectArea, &areas);
    const bool behind = (outline->flags & kOutlineBehind) != 0;
    if (c->ops->beginGroup(c) < 0) return -1;
    if (behind && StrokeAreas(c, areas, outline) < 0) return -1;
    if (JvfDrawPath(c, count, points, types, fill, nullptr) < 0) return -1;
    if (!behind && StrokeAreas(c, areas, outline) < 0) return -1;
    return c->ops->endGroup(c);
}

// Only pens with a stretched or turned nib qualify, and thin solid ones are left alone as the
// shape hardly shows. At aspect 50, a solid width of 20 is stroked and a solid 5 is not, but a
// width of 5 without the solid flag is. Weld mode draws outlines, so areas would be of no use
// there.
bool NeedsStroking(const JvfContext* c, const UdxOutline* outline) {
    if (!Visible(outline) || Word(c, kJvfNibPens) || Welding(c)) return false;
    if (outline->aspect == 100 && outline->nibAngle == 0) return false;
    return outline->width > 7 || !(outline->flags & kOutlineSolid);
}

} // namespace

// Returns false and leaves out untouched when there is no fill. A fill that is not uniform has no
// single colour to take, so its pen is full black.
bool JvfOutlineFromFill(const UdxFill* fill, UdxOutline* out) {
    if (!HasFill(fill)) return false;
    *out = {};
    out->flags = kOutlineSolid;
    out->width = 5;
    out->aspect = 100;
    if (fill->kind == kFillUniform)
        out->colour = fill->uniform.colour;
    else
        ClrMake(&out->colour, kModelCmyk100, 0, 0, 0, 100);
    return true;
}

// Returns null if any allocation fails, with nothing left allocated. The options are also an
// output: weld mode changes the caller's record before it is copied into the context.
JvfContext* JvfCreate(HMMIO output, JvfOptions* options) {
    std::unique_ptr<JvfContext> c(new (std::nothrow) JvfContext{});
    if (!c) return nullptr;
    if (options->words[kJvfWeldMode]) {
        // Weld mode turns these abilities off, leaving compound paths as set, so that paths come
        // down to flat outlines before welding.
        for (int w = 1; w <= 24; ++w)
            if (w != kJvfCompoundPaths) options->words[w] = 0;
        if (options->words[kJvfRemoveHidden]) {
            g_hiddenPoints = new (std::nothrow) POINT[kJvfHiddenNodes];
            g_hiddenTypes = new (std::nothrow) PathNodeType[kJvfHiddenNodes];
            g_hiddenCount = 0;
            // One of the two may have been allocated; FreeHidden takes care of either case, and
            // the context goes with its unique_ptr.
            if (!g_hiddenPoints || !g_hiddenTypes) {
                FreeHidden();
                return nullptr;
            }
        }
    }
    c->output = output;
    c->options = *options;
    // The client must be known before the operation table is asked for, and the same call fills in
    // c->user.
    c->client = JvfCurrentClient(output, &c->user);
    c->ops = JvfGetOperationTable(output, c->client);
    ColorRecord grey;
    ClrMake(&grey, kModelCmyk100, 0, 0, 0, 50);
    c->replacement = UniformOf(grey);
    return c.release();
}

int JvfBegin(JvfContext* c, const int32_t* bounds) {
    return c->ops->begin(c, bounds);
}

int JvfEnd(JvfContext* c) {
    return c->ops->end(c);
}

void JvfDestroy(JvfContext* c) {
    if (!c) return;
    // The hidden outline is global, so it has to be released here and not by deleting the context.
    // Pointers given out by JvfHiddenOutline end with it.
    if (c->options.words[kJvfRemoveHidden]) FreeHidden();
    delete c;
}

// Hands out the live arrays, not copies: later drawing may change them. Without buffers the
// pointers are null and the count is 0. Either argument may be null.
int32_t JvfHiddenOutline(const POINT** points, const PathNodeType** types) {
    if (points) *points = g_hiddenPoints;
    if (types) *types = g_hiddenTypes;
    return g_hiddenPoints ? g_hiddenCount : 0;
}

int JvfBeginGroup(JvfContext* c) {
    return c->ops->beginGroup(c);
}

int JvfEndGroup(JvfContext* c) {
    return c->ops->endGroup(c);
}

// Returns 0 without calling the client when pattern fills are off. JvfEndVectorFill tests the same
// word, so begin and end stay paired.
int JvfBeginVectorFill(JvfContext* c, const UdxFill* fill) {
    return Word(c, kJvfPatternFills) ? c->ops->beginVectorFill(c, fill) : 0;
}

int JvfEndVectorFill(JvfContext* c) {
    return Word(c, kJvfPatternFills) ? c->ops->endVectorFill(c) : 0;
}

int JvfBeginTextGroup(JvfContext* c, const WorldRect* box) {
    // FountainBands uses this box as the bounds of fountains until JvfEndTextGroup clears it, so
    // the two calls must be paired. box must not be null.
    c->textBox = *box;
    return c->ops->beginTextGroup(c, box);
}

int JvfEndTextGroup(JvfContext* c) {
    c->textBox = {};
    return c->ops->endTextGroup(c);
}

// The entry for every path, also called again by the steps that break a path up. Fountains and
// stretched pens are dealt with first, each calling back with simpler fills and no such pen; what
// remains is flattened if needed, welded in weld mode and passed to Emit.
int JvfDrawPath(JvfContext* c, int32_t count, const POINT* points, const PathNodeType* types,
                const UdxFill* fill, const UdxOutline* outline) {
    while (count > 0 && NodeIsStart(types[count - 1])) {
        // Trailing start nodes draw nothing and are cut off, so start, line, start becomes two
        // nodes. A start with the close flag stays if it is the only node or the node before it
        // does not have the flag.
        const bool keep = (types[count - 1] & kNodeClose) && (count == 1 || !(types[count - 2] & kNodeClose));
        if (keep) break;
        --count;
    }
    if (count <= 0) return 1;
    // Bands are skipped if the client takes fountains, and also in weld mode without hatching,
    // where only an outline is drawn and the band edges would appear as extra lines.
    if (fill && fill->kind == kFillFountain && !Word(c, kJvfFountainFills) && !(Welding(c) && !HatchMode(c)))
        return FountainBands(c, count, points, types, fill, outline);
    if (NeedsStroking(c, outline)) return StrokedPen(c, count, points, types, fill, outline);
    Path path;
    // A client that takes curves gets the nodes as given. Welding is reached only on the flattened
    // route below.
    if (Word(c, kJvfCurves)) {
        path.points.assign(points, points + count);
        path.types.assign(types, types + count);
        return Emit(c, path, fill, outline);
    }
    if (Flatten(c, points, types, count, &path) < 0) return -1;
    // Welding expects closed subpaths to return to their first point, and flattening does not
    // ensure that, so the copy is made after it.
    if (Welding(c))
        return Weld(c, EndOnStarts(path.points.data(), path.types.data(), path.Count()), fill, outline);
    return Emit(c, path, fill, outline);
}
