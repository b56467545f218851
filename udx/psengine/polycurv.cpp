// PostScript path objects: the nodes of a path, its paint operator, long paths cut into
// pieces, clip paths, outline settings and the arrowheads on the open ends of a path.
#include "udxps.h"

#include "udxgdi.h"

#include "clrcms.h"
#include "fountain.h"
#include "palmain.h"
#include "loadstr.h"
#include "pathemit.h"
#include "weld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// There are 254000 units to the inch and 72 points, so a width of 127000 units comes out as 36
// points.
constexpr double kUnitToPoint = 72.0 / 254000.0;
constexpr int kPathObjectText = 13074;
// PsWriteClipPath takes at most this many nodes of a path; nodes past the limit are not written.
constexpr int kClipBufferPoints = 32768;
// On a later node this bit asks PsWritePath to paint when the next subpath begins. On the first
// node it makes PsWritePathPieces write the path whole, whatever its length.
constexpr PathNodeType kNodePaint = 0x02;

bool FillTakesPart(const UdxFill* fill) {
    return fill && fill->kind != kFillNone;
}

bool OutlineTakesPart(const UdxOutline* outline) {
    return outline && !PsOutlineIsNone(outline);
}

// Whether the outline is drawn dashed. As on the GDI devices, a dash count outside 1-10 or
// lengths that are all zero draw a solid line; a negative length is an empty dash or gap.
bool OutlineDashes(const UdxOutline* outline) {
    if (!(outline->flags & kOutlineDashed) || outline->dashCount < 1 ||
        outline->dashCount > kOutlineMaxDashes)
        return false;
    for (int i = 0; i < outline->dashCount; ++i)
        if (outline->dashes[i] > 0) return true;
    return false;
}

bool IsBehind(const UdxOutline* outline) {
    return OutlineTakesPart(outline) && (outline->flags & kOutlineBehind);
}

char SegmentLetter(PathNodeType type, char upper) {
    return (type & kNodeAttrMask) ? static_cast<char>(upper + ('a' - 'A')) : upper;
}

// The flag is up only while the callback runs. Image code called from inside reads it through
// InTexture and then leaves out its own header, fill and outline, so it must be set before the
// call and cleared after it.
void PlayTexture(PrintJob* job, const UdxFill* fill) {
    if (!job->callbacks.pattern || !job->state) return;
    job->state->textFlags |= kPsInGlyphFill;
    job->callbacks.pattern(reinterpret_cast<UdxDevice*>(job->front), fill->texture.pattern.pattern,
                           job->callbacks.userData);
    job->state->textFlags &= ~kPsInGlyphFill;
}

// --- pieces of long paths ----------------------------------------------------------------------

struct PieceWriter {
    PrintJob* job;
    const UdxFill* fill;
    const UdxOutline* outline;
};

// Writes one piece as a complete object, with its own path, paint operator and wrap. The caller
// passes either a fill or an outline and leaves the other null, so a cut edge between two fill
// pieces gets no stroke.
int32_t WritePiece(const POINT* points, const PathNodeType* types, int32_t count, void* data) {
    auto* w = static_cast<PieceWriter*>(data);
    PsWrapOpen(w->job);
    if (w->fill && w->fill->kind == kFillTexture) {
        // A texture is not painted by an operator: the piece becomes the clip and the pattern is
        // played through it. With no closed subpath there is no inside to show it, so nothing is
        // played.
        if (PsWriteClipPath(w->job, count, points, types, w->fill, nullptr, 0)) {
            PsPrintf(w->job, "@gs eoclip\r\n");
            PlayTexture(w->job, w->fill);
            PsPrintf(w->job, "@gr\r\n");
        }
    } else {
        const int closed = PsWritePath(w->job, count, points, types, 0, 0, w->fill, w->outline);
        PsPrintf(w->job, "%s\r\n", PsPaintOperator(w->fill, w->outline, closed, 0));
    }
    PsWrapClose(w->job);
    return 1;
}

// --- arrowheads --------------------------------------------------------------------------------

struct Vec {
    double x, y;
};

// Leaves out the matrix's c and f terms, because a direction must be turned and scaled but not
// shifted.
Vec ApplyLinear(const TransfoMatrix& m, Vec v) {
    return {m.a * v.x + m.b * v.y, m.d * v.x + m.e * v.y};
}

// Gives the vector at a right angle to v with length 256: (3, 4) has length 5 and becomes (204.8,
// -153.6). PsArrowMatrices divides by 512 to match this length, so the two numbers must change
// together. A zero vector comes back unchanged, as it has no direction to divide out.
Vec UnitDirection(Vec v) {
    const double l = std::hypot(v.x, v.y);
    if (l == 0) return v;
    return {v.y * 256.0 / l, -v.x * 256.0 / l};
}

// Rounds halves away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3; a bare floor(v +
// 0.5) would turn -2.5 into -2.
double RoundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

typedef ArrowShapeView ArrowShape;

// How a node is written. PostScript takes a segment only from a pen position and a curve only
// with its two control points; a node record that breaks this is read as the GDI renderers read
// it: a segment without a pen position moves the pen, a curve end without both control points
// is a line, and control points that no curve end takes are left out.
enum class NodeRole : uint8_t { kSkip, kMove, kLine, kCurve, kFirstControl, kSecondControl };

bool IsCurveEnd(PathNodeType t) {
    return (t & kNodeKindMask) == kNodeCurve;
}

// Gives one role per node, so that the writers need no lookahead of their own. Start, control,
// control, curve end becomes move, first control, second control, curve. With just one control
// before the curve end, that control is skipped and the end becomes a line.
std::vector<NodeRole> NodeRoles(const PathNodeType* types, int count) {
    std::vector<NodeRole> roles(std::max(count, 0), NodeRole::kSkip);
    bool pen = false;
    for (int i = 0; i < count; ++i) {
        const PathNodeType t = types[i];
        NodeRole& role = roles[i];
        if (NodeIsStart(t)) {
            // A start node that no segment follows places nothing, unless it closes on itself:
            // a closed point, which strokes as a dot of the caps.
            role = (i + 1 < count && !NodeIsStart(types[i + 1])) || (t & kNodeClose) ? NodeRole::kMove
                                                                                     : NodeRole::kSkip;
        } else if (NodeIsControl(t)) {
            // The pair taken is the two controls directly before a curve end, which is why the
            // test looks two nodes ahead. A first control is given out only when its partner and
            // the curve end are both there, so no loose coordinates reach the output.
            if (pen && i + 2 < count && NodeIsControl(types[i + 1]) && IsCurveEnd(types[i + 2]))
                role = NodeRole::kFirstControl;
            else if (i > 0 && roles[i - 1] == NodeRole::kFirstControl)
                role = NodeRole::kSecondControl;
        } else if (!pen) {
            role = NodeRole::kMove;
        } else if (IsCurveEnd(t) && i >= 2 && roles[i - 1] == NodeRole::kSecondControl) {
            role = NodeRole::kCurve;
        } else {
            role = NodeRole::kLine;
        }
        // A skipped control leaves the pen where it was, since nothing was written for it. A
        // skipped start node lifts the pen, so a segment after it cannot continue from the subpath
        // before.
        if (NodeIsStart(t) || role != NodeRole::kSkip) pen = role != NodeRole::kSkip;
    }
    return roles;
}

// The close mark may sit on any node from `from` up to but not including `to`, the start node too,
// as PsImageFrame sets it. Looking at the last node alone would miss that.
bool SubpathClosed(const PathNodeType* types, int from, int to) {
    for (int i = from; i < to; ++i)
        if (types[i] & kNodeClose) return true;
    return false;
}

// Shortens the open ends of a path to make room for arrowheads and, when write_ is set, also
// writes them. The points passed to Run are changed in place, so the caller hands in a copy; see
// PsDrawPathWithArrows.
class ArrowWriter {
  public:
    ArrowWriter(PrintJob* job, const UdxOutline* outline, bool write)
        : job_(job), outline_(outline), write_(write) {}

    // Works out (and writes) the arrowheads of every open subpath of the path in `points`.
    void Run(int count, POINT* points, const PathNodeType* types) {
        for (int s = 0; s < count;) {
            int e = s + 1;
            while (e < count && !NodeIsStart(types[e]))
                ++e;
            // A closed subpath has no ends, and a single node gives no direction for an arrowhead.
            if (e - s >= 2 && !SubpathClosed(types, s, e)) {
                // Start goes first and may move points[s]. On a two-node line End then measures
                // from the moved point, so the room left for the second arrowhead is what the
                // first one has not used up.
                if (outline_->startArrow) Start(points, types, s, e);
                if (outline_->endArrow) End(points, types, s, e);
            }
            s = e;
        }
    }

  private:
    void Start(POINT* points, const PathNodeType* types, int s, int e) {
        const POINT p = points[s];
        Vec d{0, 0};
        // Nodes lying on the end itself give no direction, so the search goes inwards to the first
        // node elsewhere. The result points from that node out through the end. If no node
        // differs, d stays zero and Shape picks a direction.
        for (int k = s + 1; k < e; ++k)
            if (points[k].x != p.x || points[k].y != p.y) {
                d = {double(p.x) - points[k].x, double(p.y) - points[k].y};
                break;
            }
        // The kind of the segment touching this end decides whether Shape may shorten it: a
        // straight one can lose length without changing direction, a curve would be bent.
        const bool lineEnd = (types[s + 1] & kNodeKindMask) == kNodeLine;
        Shape(points, s, points[s + 1], d, true, lineEnd, outline_->startArrow);
    }

    void End(POINT* points, const PathNodeType* types, int s, int e) {
        const POINT p = points[e - 1];
        Vec d{0, 0};
        // The same search as in Start, run backwards from the last node.
        for (int k = e - 2; k >= s; --k)
            if (points[k].x != p.x || points[k].y != p.y) {
                d = {double(p.x) - points[k].x, double(p.y) - points[k].y};
                break;
            }
        const bool lineEnd = (types[e - 1] & kNodeKindMask) == kNodeLine;
        Shape(points, e - 1, points[e - 2], d, false, lineEnd, outline_->endArrow);
    }

    void Shape(POINT* points, int endIndex, POINT adjacent, Vec d, bool start, bool lineEnd,
               uint32_t handle) {
        ArrowShape shape;
        // When the shape cannot be locked, the end is neither moved nor given an arrowhead. After
        // this line the handle is held until MemUnlock at the bottom, so an early return added
        // between them must unlock it.
        if (!Lock(handle, &shape)) return;
        // A subpath lying on one point gets its arrowheads along x. The components of d are whole
        // numbers, so once the zero case is replaced the truncated length is at least 1 and can be
        // divided by.
        if (d.x == 0 && d.y == 0) d = {254000, 0};
        TransfoMatrix inverse, forward;
        PsArrowMatrices(outline_, &inverse, &forward);
        // Finds how thick the pen draws in this direction. The direction is taken back to the
        // space where the pen is round, turned at a right angle there with length 256, and brought
        // forward again, which gives the offset from the line's middle to its edge.
        const Vec n = ApplyLinear(forward, UnitDirection(ApplyLinear(inverse, d)));
        const double length = std::trunc(std::hypot(d.x, d.y));
        double width = 127000;
        // Twice the part of n that lies across the line is the drawn width. A round pen 8000 wide
        // gives an n of length 4000 and so 8000 here. The result is held between 3556 and 127000
        // units, about 1 and 36 points, so hairlines still get a visible arrowhead.
        if (length != 0)
            width =
                std::clamp(RoundHalfAway(std::fabs(2 * (n.y * d.x - n.x * d.y) / length)), 3556.0, 127000.0);
        const int64_t setback = int64_t(shape.size) * int64_t(width) / 127000;
        const POINT end = points[endIndex];
        const double backX = std::trunc(setback * d.x / length), backY = std::trunc(setback * d.y / length);
        POINT anchor = end;
        // This is the length of the touching segment itself, while d may come from a node further
        // in. A neighbour lying on the end gives 0, so such a segment is not shortened by a
        // setback above zero.
        const double reach = std::trunc(std::hypot(double(end.x) - adjacent.x, double(end.y) - adjacent.y));
        // A shape's size comes from the picture: the moved point stays a coordinate.
        auto held = [](double v) {
            return static_cast<LONG>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
        };
        // With room on a straight segment the line is pulled back and the arrowhead sits at the
        // old end; otherwise the path stays and the arrowhead moves outwards. For a line from 0 to
        // 10000, a setback of 4000 ends the line at 6000 with the anchor at 10000, and a setback
        // of 12000 leaves the line and puts the anchor at 22000.
        if (lineEnd && reach >= setback) {
            points[endIndex] = {held(end.x - backX), held(end.y - backY)};
        } else {
            anchor = {held(end.x + backX), held(end.y + backY)};
        }
        if (write_) Write(shape, width, d, start, anchor);
        MemUnlock(handle);
    }

    // Writes one arrowhead as its own run of colour, pen and path between @j and @J. Closed
    // subpaths of the shape are filled and open ones stroked, both in the outline's colour.
    void Write(const ArrowShape& shape, double width, Vec d, bool start, POINT anchor) {
        PrintJob* job = job_;
        PsWrapOpen(job);
        PsPrintf(job, "@j\r\n");
        PsWriteColor(job, &outline_->colour, 1, 0);
        PsWriteColor(job, &outline_->colour, 1, 1);
        PsScreen screen;
        PsScreenFromRecord(&outline_->screen, &screen);
        PsWriteScreen(job, &screen, 'g');
        PsWriteScreen(job, &screen, 'G');
        const int overprint = outline_->screen.flag ? 1 : 0;
        // The dash pattern is cleared and cap and join go to 0, so the arrowhead of a dashed line
        // is not itself dashed.
        PsPrintf(job, "[] 0 d 0 J 0 j\r\n%d R %d O\r\n", overprint, overprint);
        PsWrapClose(job);

        PsWrapOpen(job);
        PsPrintf(job, "0 %.5lf %.5lf 0 @w\r\n", width * kUnitToPoint, width * kUnitToPoint);
        PsWrapClose(job);
        const float s = static_cast<float>(width * 7.874016e-6);
        const double radians = std::atan2(d.y, d.x);
        // The angle is in millionths of a degree: radians are first rounded to millionths and then
        // multiplied by 180/pi. A d pointing straight up gives 1570796 and then 89999981, just
        // under 90 degrees.
        const double angle = RoundHalfAway(RoundHalfAway(radians * 1000000.0) * 57.29577951308329);
        TransfoMatrix m;
        TransfoIdentity(&m);
        // The shape is scaled and turned about its own origin before it is moved to the anchor;
        // translating earlier would scale and turn the anchor as well. For the start of a line y
        // is mirrored, so a lopsided shape is the mirror image of the one at the other end.
        TransfoScaleAbout(&m, s, start ? -s : s, 0, 0);
        TransfoRotate(&m, static_cast<int32_t>(angle));
        TransfoTranslate(&m, anchor.x, anchor.y);

        PsWrapOpen(job);
        int sinceFill = 0;
        bool lastClosed = false, inSubpath = false;
        const std::vector<NodeRole> roles = NodeRoles(shape.types, shape.count);
        for (int i = 0; i < shape.count; ++i) {
            // In wrap mode the path is cut into procedures of at most 100 nodes each. The test
            // stands before the skip so that a skipped node at a multiple of 100 still makes the
            // break.
            if (i > 0 && i % 100 == 0) PsPrintf(job, PsWrapMode(job) ? "}\r\n{" : "\r\n");
            if (roles[i] == NodeRole::kSkip) continue;
            POINT p = shape.points[i];
            TransfoApply(&p, &m, 1);
            const PathNodeType t = shape.types[i];
            if (roles[i] == NodeRole::kMove) {
                int e = i + 1;
                while (e < shape.count && !NodeIsStart(shape.types[e]))
                    ++e;
                const bool closedAhead = SubpathClosed(shape.types, i, e);
                // A new subpath may mean painting what has gathered so far. Closed subpaths in a
                // row stay in one path and are filled together; a closed one followed by an open
                // one is filled first, and an open one is stroked before whatever comes next.
                if (inSubpath && sinceFill >= 2) {
                    if (lastClosed && !closedAhead) {
                        PsPrintf(job, "f \r\n");
                        sinceFill = 0;
                    } else if (!lastClosed) {
                        PsPrintf(job, "S \r\n");
                        sinceFill = 0;
                    }
                }
                lastClosed = closedAhead;
                inSubpath = true;
                PsWritePoint(job, p, 1.0);
                PsPrintf(job, "m\r\n");
            } else if (roles[i] == NodeRole::kFirstControl || roles[i] == NodeRole::kSecondControl) {
                PsWritePoint(job, p, 1.0);
            } else {
                PsWritePoint(job, p, 1.0);
                PsPrintf(job, "%c\r\n", SegmentLetter(t, roles[i] == NodeRole::kLine ? 'L' : 'C'));
            }
            ++sinceFill;
        }
        // The last group has no move after it to trigger its paint, so it is painted here. A
        // single written node is not painted.
        if (sinceFill >= 2) PsPrintf(job, lastClosed ? "f\r\n" : "S\r\n");
        PsWrapClose(job);
        PsWrapOpen(job);
        PsPrintf(job, "@J\r\n");
        PsWrapClose(job);
    }

    static bool Lock(uint32_t handle, ArrowShape* shape) { return ArrowShapeLock(handle, shape) != 0; }

    PrintJob* job_;
    const UdxOutline* outline_;
    bool write_;
};

} // namespace

// The low three bits of the flags hold the outline's kind; the other flags used here, such as
// dashed and behind, are tested apart from it.
bool PsOutlineIsNone(const UdxOutline* outline) {
    return !outline || (outline->flags & 7) == kOutlineNone;
}

// Picks the operator for what the path really shows. An open path is not filled even when a fill
// is given. A texture does not count as a fill, because it is played through a clip, so texture
// with outline gives S and texture alone gives N. A closed path with uniform fill and an outline
// behind gives @B.
const char* PsPaintOperator(const UdxFill* fill, const UdxOutline* outline, int closed, int text) {
    const bool filled = closed && fill && fill->kind != kFillNone && fill->kind != kFillTexture;
    const bool stroked = OutlineTakesPart(outline);
    const bool behind = stroked && (outline->flags & kOutlineBehind);
    if (filled && stroked) return text ? (behind ? "@a" : "a") : (behind ? "@B" : "B");
    if (filled) return text ? "e" : "F";
    if (stroked) return text ? "r" : "S";
    return text ? "o" : "N";
}

namespace {

constexpr int kDotHalfLength = 18; // world units: half a hundredth of a point

// The end of the subpath starting at s, and whether it has no length: a closed point, or two
// nodes or more all at one point.
int SubpathEnd(const PathNodeType* types, int s, int count) {
    int e = s + 1;
    while (e < count && !NodeIsStart(types[e]))
        ++e;
    return e;
}

bool SubpathIsPoint(const POINT* points, const PathNodeType* types, int s, int e) {
    // A lone start node without the close mark draws nothing, so it does not count as a point.
    if (e - s < 2 && !(types[s] & kNodeClose)) return false;
    for (int i = s + 1; i < e; ++i)
        if (points[i].x != points[s].x || points[i].y != points[s].y) return false;
    return true;
}

} // namespace

// Writes the path's construction and returns 1 if any node carries a close mark. The caller hands
// that result to PsPaintOperator and writes the final operator itself. With raw set, coordinates
// go out as plain integers instead of through PsWritePoint.
int PsWritePath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, int raw,
                int paintPerSubpath, const UdxFill* fill, const UdxOutline* outline) {
    // closeState says that the current subpath still needs its @c, while anyClosed covers the
    // whole path for the return value. Once a paint mark has been seen, closeState is no longer
    // cleared at a new start node.
    bool closeState = false, paint = false, seenPaintBit = false, anyClosed = false, justClosed = false;
    int segments = 0;
    auto point = [&](POINT p) {
        if (raw)
            PsPrintf(job, "%d %d ", static_cast<int>(p.x), static_cast<int>(p.y));
        else
            PsWritePoint(job, p, 1.0);
    };
    // Interpreters stroke a subpath of no length with square caps as nothing: such a subpath is
    // written as a line along x of a hundredth of a point (too short for any interpreter to take
    // it for a point), whose caps make the square every device draws.
    const bool squareDots = OutlineTakesPart(outline) && outline->cap == 2;
    const std::vector<NodeRole> roles = NodeRoles(types, count);
    for (int i = 0; i < count; ++i) {
        if (PsWrapMode(job) && i > 0 && i % 100 == 0) PsPrintf(job, "}\r\n{");
        const PathNodeType t = types[i];
        justClosed = false;
        if (NodeIsStart(t)) {
            // The close of a subpath is written when the next one starts, because the mark may
            // stand on its first node, long before its last segment. For two closed triangles the
            // first @c comes here and the second after the loop.
            if (segments > 0 && closeState) {
                PsPrintf(job, "@c\r\n");
                segments = 0;
                justClosed = true;
                // Painting between subpaths needs both the caller's consent and a paint mark on a
                // node. The subpath must be closed before its operator, since painting ends the
                // current path.
                if (paintPerSubpath && paint) {
                    PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closeState, 0));
                    paint = false;
                }
            }
            const int e = SubpathEnd(types, i, count);
            if (SubpathIsPoint(points, types, i, e) && (squareDots || (t & kNodeClose))) {
                if (!seenPaintBit) closeState = false;
                // With square caps a point at x = 1000 becomes a line from 982 to 1018; raw
                // coordinates use one unit to each side. The sums are made in 64 bits and clamped
                // so that a point at the edge of the range does not wrap round.
                const int64_t x = points[i].x, half = squareDots ? (raw ? 1 : kDotHalfLength) : 0;
                point(POINT{static_cast<LONG>(std::max<int64_t>(x - half, INT32_MIN)), points[i].y});
                PsPrintf(job, "m\r\n");
                if (squareDots) {
                    point(POINT{static_cast<LONG>(std::min<int64_t>(x + half, INT32_MAX)), points[i].y});
                    PsPrintf(job, "L\r\n");
                } else {
                    // A closed point: written closed, the interpreter's round caps make its dot.
                    closeState = anyClosed = true;
                    // Counts as a segment so that the @c is written although no line or curve was.
                    segments = 1;
                }
                // The remaining nodes of the point are passed over, but their paint marks must
                // still count. Setting i to e - 1 lets the loop go on at the next start node.
                for (int k = i + 1; k < e; ++k)
                    if (types[k] & kNodePaint) paint = seenPaintBit = true;
                i = e - 1;
                continue;
            }
            if (roles[i] == NodeRole::kMove) {
                point(points[i]);
                PsPrintf(job, "m\r\n");
            }
            if (!seenPaintBit) closeState = false;
        } else {
            switch (roles[i]) {
            case NodeRole::kSkip:
                break;
            case NodeRole::kMove:
                point(points[i]);
                PsPrintf(job, "m\r\n");
                break;
            case NodeRole::kFirstControl:
            case NodeRole::kSecondControl:
                point(points[i]);
                break;
            case NodeRole::kLine:
            case NodeRole::kCurve:
                point(points[i]);
                PsPrintf(job, "%c\r\n", SegmentLetter(t, roles[i] == NodeRole::kLine ? 'L' : 'C'));
                ++segments;
                break;
            }
        }
        // This must come after the reset in the start branch: the mark of a start node belongs to
        // the subpath it opens, and would be lost if read earlier.
        if (t & kNodeClose) closeState = anyClosed = true;
        if (i >= 1 && (t & kNodePaint)) paint = true;
        if (t & kNodePaint) seenPaintBit = true;
    }
    // The last subpath has no start node after it, so its close is written here. The exception is
    // a final start node that has just closed the subpath before it, which would otherwise be
    // closed twice.
    if (closeState && count > 0 && !(NodeIsStart(types[count - 1]) && justClosed)) PsPrintf(job, "@c\r\n");
    return anyClosed ? 1 : 0;
}

// Writes the path for clipping, with its subpaths turned round when their summed area is negative.
// It works on copies, so the caller's nodes keep their order. Returns what PsWritePath returns:
// whether a subpath is closed.
int PsWriteClipPath(PrintJob* job, int count, const POINT* points, const PathNodeType* types,
                    const UdxFill* fill, const UdxOutline* outline, int raw) {
    count = std::min(count, kClipBufferPoints);
    std::vector<POINT> p(points, points + count);
    std::vector<PathNodeType> t(types, types + count);
    double area = 0;
    for (int s = 0; s < count;) {
        int e = s + 1;
        while (e < count && !NodeIsStart(t[e]))
            ++e;
        // Adds up twice the signed area of the polygon through the nodes, control points included;
        // only the sign is used. With y upwards, (0,0) (0,10) (10,10) (10,0) (0,0) gives 200, and
        // the same square walked the other way gives -200. Open subpaths are left out because they
        // enclose nothing.
        if (SubpathClosed(t.data(), s, e))
            for (int i = s; i + 1 < e; ++i)
                area += (double(p[i].y) + p[i + 1].y) * (double(p[i + 1].x) - p[i].x);
        s = e;
    }
    if (area < 0) {
        for (int s = 0; s < count;) {
            int e = s + 1;
            while (e < count && !NodeIsStart(t[e]))
                ++e;
            // The subpaths are reversed together, not one by one on their own areas, so that their
            // directions relative to each other are kept.
            PathReverseSubpath(p.data() + s, t.data() + s, e - s);
            s = e;
        }
    }
    return PsWritePath(job, count, p.data(), t.data(), raw, 0, fill, outline);
}

// Writes the path with its fill and outline, in one object when it fits the job's limit and
// otherwise in pieces. Returns whether the path has a closed subpath, or 0 when the cutting fails.
int PsWritePathPieces(PrintJob* job, const PsPathRecord* path) {
    const UdxFill* fill = FillTakesPart(path->fill) ? path->fill : nullptr;
    const UdxOutline* outline = OutlineTakesPart(path->outline) ? path->outline : nullptr;
    // A limit of zero or less means no limit. A path with the paint mark on its first node is also
    // kept whole, since its subpaths are painted within PsWritePath.
    const bool whole = job->maxPathLength <= 0 || path->count <= job->maxPathLength ||
                       (path->count > 0 && (path->types[0] & kNodePaint));
    if (whole) {
        PsWrapOpen(job);
        int closed;
        if (fill && fill->kind == kFillTexture) {
            closed = PsWriteClipPath(job, path->count, path->points, path->types, fill, outline, 0);
            const bool behind = IsBehind(outline);
            // An outline behind the fill must be stroked before the texture. The stroke stands
            // between @gs and @gr because painting uses up the path, and the clip below still
            // needs it.
            if (behind) PsPrintf(job, "@gs %s @gr\r\n", PsPaintOperator(fill, outline, closed, 0));
            if (closed) {
                PsPrintf(job, "@gs eoclip\r\n");
                // The spot plate gets the shape filled with zero ink in place of the pattern.
                if (SepCurrentPlate(job, job->state) == kPlateSpot)
                    PsPrintf(job, "0.0 0.0 0.0 0.0 k F ");
                else
                    PlayTexture(job, fill);
                PsPrintf(job, "@gr\r\n");
            }
            // An outline in front is stroked last, over the texture, with the path that @gr
            // brought back. Without an outline the operator is N, which drops the path.
            if (!behind) PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
        } else {
            // Passing 1 here lets the paint marks split the path into separately painted groups;
            // the clip path above passes 0, since a clip must stay one path.
            closed = PsWritePath(job, path->count, path->points, path->types, 0, 1, fill, outline);
            PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
        }
        PsWrapClose(job);
        return closed;
    }
    ClipInit();
    const int maximum = job->maxPathLength;
    // Fill and outline are cut by different routines and so are written in separate passes. The
    // order of passes makes the stacking: an outline behind comes before the fill and one in front
    // after it.
    if (outline && (outline->flags & kOutlineBehind)) {
        PieceWriter w{job, nullptr, outline};
        PathEmitInRuns(path->points, path->types, path->count, maximum, outline, WritePiece, &w);
    }
    if (fill) {
        PieceWriter w{job, fill, nullptr};
        PathEmitLimited(path->points, path->types, path->count, maximum, WritePiece, &w);
    }
    if (outline && !(outline->flags & kOutlineBehind)) {
        PieceWriter w{job, nullptr, outline};
        PathEmitInRuns(path->points, path->types, path->count, maximum, outline, WritePiece, &w);
    }
    // ClipInit and ClipTerm bracket the cutting, so a return added between them would have to call
    // ClipTerm too.
    if (!ClipTerm()) return 0;
    return PathHasClosedSubpath(path->types, path->count);
}

// Writes a path as an object of its own: label, bounds, fill, outline, then the path with its
// arrowheads. Mode 1 leaves out all that stands before the path. The answer is 1 even when the
// path wrote no closed shape.
int PsDrawPath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, const UdxFill* fill,
               const UdxOutline* outline, UdxWord, const WorldRect* bounds, int mode) {
    // A fill that cannot be written is dropped here, before the fill settings and the paint
    // operator are chosen, so the two agree.
    if (!PsFillWritable(job, fill)) fill = nullptr;
    const bool wrap = PsWrapMode(job);
    if (mode != 1) {
        PsPrintf(job, wrap ? "@rax @sax [" : "@rax ");
        const char* text = LoadStr(kPathObjectText);
        if (text) PsWriteData(job, text, std::strlen(text));
        PsPrintf(job, "\r\n");
        PsWrapOpen(job);
        if (bounds) {
            PsWritePoint(job, POINT{bounds->left, bounds->bottom}, 1.0);
            PsWritePoint(job, POINT{bounds->right, bounds->top}, 1.0);
        } else {
            PsPrintf(job, "0 0 0 0 ");
        }
        PsPrintf(job, "@E\r\n");
        PsWrapClose(job);
        PsWriteFill(job, fill);
        PsWriteOutline(job, outline);
    } else if (wrap) {
        PsPrintf(job, "@sax [");
    }
    const PsPathRecord path{count, points, types, fill, outline};
    PsDrawPathWithArrows(job, &path);
    // Closes the bracket opened by @sax, which both modes write when wrapping.
    if (wrap) PsPrintf(job, "] @eax");
    PsPrintf(job, "\r\n");
    return 1;
}

// --- outlines ----------------------------------------------------------------------------------

int PsWriteOutline(PrintJob* job, const UdxOutline* outline) {
    // Nothing is written for no outline, so the settings in force stay as they were; the paint
    // operator then leaves out the stroke.
    if (PsOutlineIsNone(outline)) return 0;
    PsWrapOpen(job);
    // Caps and joins the language does not have are drawn as the GDI renderers draw them: no
    // cap (butt) and no join piece (bevel).
    const int cap = outline->cap <= 2 ? outline->cap : 0;
    const int join = outline->join <= 2 ? outline->join : 2;
    PsPrintf(job, "%d J %d j ", cap, join);
    if (OutlineDashes(outline)) {
        PsPrintf(job, "[");
        for (int i = 0; i < outline->dashCount; ++i)
            PsPrintf(job, "%d ", std::max<int>(outline->dashes[i], 0));
        PsPrintf(job, "]");
    } else {
        PsPrintf(job, "[]");
    }
    PsPrintf(job, " 0 d %d R ", outline->screen.flag ? 1 : 0);
    PsScreen screen;
    PsScreenFromRecord(&outline->screen, &screen);
    PsWriteScreen(job, &screen, 'G');
    PsWriteColor(job, &outline->colour, 1, 0);
    if (outline->flags & kOutlineFollowsMatrix) {
        PsWriteMatrix(job, &outline->matrix, 0);
        PsPrintf(job, "1 ");
    } else {
        PsPrintf(job, "0 ");
    }
    // A negative width is taken for its magnitude, as every device takes it.
    const int64_t magnitude = std::llabs(int64_t{outline->width});
    // Zero is raised to 1 unit, as a thinnest line rather than none. The second width is a
    // percentage of the first: 8000 with aspect 50 gives 4000, written as 1.13386 and 2.26772
    // points. The 64-bit product is clamped because an aspect above 100 could pass the 32-bit
    // range.
    const int32_t width = static_cast<int32_t>(std::clamp<int64_t>(magnitude, 1, INT32_MAX));
    const int32_t narrow =
        static_cast<int32_t>(std::clamp<int64_t>(magnitude * outline->aspect / 100, 1, INT32_MAX));
    PsPrintf(job, "%.5lf %.5lf %.5f ", narrow * kUnitToPoint, width * kUnitToPoint, outline->nibAngle * 1e-6);
    PsPrintf(job, "@w\r\n");
    PsWrapClose(job);
    return 1;
}

// Builds the two matrices that Shape uses to measure the pen: inverse takes a direction to where
// the pen is a circle, and forward takes the pen's edge back at its real width. Forward undoes the
// steps of inverse in the opposite order.
void PsArrowMatrices(const UdxOutline* outline, TransfoMatrix* inverse, TransfoMatrix* forward) {
    TransfoIdentity(inverse);
    TransfoIdentity(forward);
    // A zero aspect cannot be inverted, so both matrices stay identity. Shape then finds a width
    // of 512, which it raises to 3556.
    if (outline->aspect == 0) return;
    TransfoMatrix pen;
    TransfoIdentity(&pen);
    if (outline->flags & kOutlineFollowsMatrix) {
        pen = outline->matrix;
        // The matrix's shift has no part in the pen's shape and would displace the edge that is
        // being measured.
        pen.c = pen.f = 0;
    }
    *inverse = pen;
    TransfoInvert(inverse);
    if (outline->aspect != 100) {
        TransfoRotate(inverse, -outline->nibAngle);
        TransfoScaleAbout(inverse, 100.0 / outline->aspect, 1.0, 0, 0);
        TransfoScaleAbout(forward, outline->aspect / 100.0, 1.0, 0, 0);
        TransfoRotate(forward, outline->nibAngle);
    }
    // Dividing by 512 pairs with the length of 256 from UnitDirection: width 8000 gives 15.625,
    // and 256 times that is 4000, half the pen.
    const double scale = std::fabs(double(outline->width)) / 512.0;
    TransfoScaleAbout(forward, scale, scale, 0, 0);
    TransfoConcat(forward, &pen);
}

// Draws the path with its ends pulled back and its arrowheads under or over it. An outline behind
// the fill has its arrowheads written first, so they lie below the fill too; otherwise the first
// run only moves the ends and a second run writes the arrowheads on top.
int PsDrawPathWithArrows(PrintJob* job, const PsPathRecord* path) {
    const UdxOutline* outline = path->outline;
    if (PsOutlineIsNone(outline) || (!outline->startArrow && !outline->endArrow))
        return PsWritePathPieces(job, path);
    std::vector<POINT> copy(path->points, path->points + path->count);
    const bool behind = (outline->flags & kOutlineBehind) != 0;
    ArrowWriter(job, outline, behind).Run(path->count, copy.data(), path->types);
    PsPathRecord pulled = *path;
    pulled.points = copy.data();
    const int result = PsWritePathPieces(job, &pulled);
    if (!behind) {
        // The second run must start from the original points: the first one has already moved the
        // ends, and they would be set back twice.
        copy.assign(path->points, path->points + path->count);
        ArrowWriter(job, outline, true).Run(path->count, copy.data(), path->types);
    }
    return result;
}

// --- images ------------------------------------------------------------------------------------

namespace {

// Points per internal unit of image matrices (the value matrices have always been written with).
constexpr double kImageToPoints = 0.0002834645565599203;
// Characters on a line of image data: 60 bytes in hex, or 24 ASCII85 groups of five. It must stay
// a multiple of 2 and of 5, because both writers break the line on an exact match.
constexpr int kDataLine = 120;
constexpr int kRowsPerArray = 30;
constexpr int kImageFileText = 13104, kImageSizeText = 13105, kImageCropText = 13106,
              kImageCropExactText = 13107, kImagePositionText = 13108, kImageSamplesText = 13113,
              kImageInksText = 13081, kImageEndText = 13082, kImageInksValue = 13090;

// What the bytes of an image row hold. The state fixes the channel count given by ChannelsOf,
// which must match the bytes ConvertRow produces, as the image parameters announce it before or
// after the data.
enum RowState : int {
    kRowsAsTheyAre = 0,
    kRowsInGrey = 1,
    kRowsOnPlate = 2,
    kRowsCmyk = 3,
    kRowsRgb = 4,
};

int ChannelsOf(int state) {
    return state == kRowsCmyk ? 4 : state == kRowsRgb ? 3 : 1;
}

const char* Text(int id) {
    const char* text = LoadStr(id);
    return text ? text : "";
}

struct ImageSetup {
    POINT frame[5];
    PathNodeType types[5];
    WorldRect bounds;     // the frame placed, in world units
    TransfoMatrix matrix; // image space to points
};

void SetUpImage(const PrintJob* job, const WorldRect* box, const TransfoMatrix* matrix, ImageSetup* s) {
    PsImageFrame(s->frame, s->types, box);
    // The frame and its bounds are taken in world units, before the job's offset. The offset is
    // also in those units, so it is added to the matrix before the scaling to points.
    TransfoApply(s->frame, matrix, 5);
    GeoBoundingBox(s->frame, 5, &s->bounds);
    s->matrix = *matrix;
    TransfoTranslate(&s->matrix, job->offsetX, job->offsetY);
    TransfoScaleAbout(&s->matrix, kImageToPoints, kImageToPoints, 0, 0);
}

// Stands in for an image that has nothing to print on the current plate: the frame is filled with
// zero ink, so the area is still covered.
void PaintFrameWhite(PrintJob* job, const ImageSetup& s) {
    UdxFill white;
    FillInitDefault(&white, nullptr);
    white.kind = kFillUniform;
    ClrMake(&white.uniform.colour, kModelCmyk100, 0, 0, 0, 0);
    PsDrawPath(job, 5, s.frame, s.types, &white, nullptr, 0, &s.bounds, 0);
}

void WriteImageHeader(PrintJob* job, const ImageSetup& s) {
    PsPrintf(job, "@rax ");
    if (PsWrapMode(job)) PsPrintf(job, "@sax [{");
    PsWritePoint(job, POINT{s.bounds.left, s.bounds.bottom}, 1.0);
    PsWritePoint(job, POINT{s.bounds.right, s.bounds.top}, 1.0);
    PsPrintf(job, "@E\r\n");
    PsWrapClose(job);
}

// True while PlayTexture runs a pattern; the image is then part of a fill and not an object by
// itself.
bool InTexture(const PrintJob* job) {
    return job->state && (job->state->textFlags & kPsInGlyphFill);
}

struct ImageParams {
    int width, height, bits, channels;
    int sourceWidth, sourceHeight;
    int fillFlag, outlineFlag;
    const WorldRect* box;
    const TransfoMatrix* matrix;
};

// A negative height marks the flipped form, which is used where the parameters follow the rows in
// wrap mode.
void WriteImageParams(PrintJob* job, const ImageParams& p, bool flipped) {
    PsPrintf(job, "%d %d ", p.width, flipped ? -p.height : p.height);
    PsPrintf(job, "%d %d ", p.bits, p.channels);
    PsPrintf(job, "0 0 %d %d ", p.sourceWidth, p.sourceHeight);
    PsPrintf(job, "%d %d ", p.fillFlag, p.outlineFlag);
    PsPrintf(job, "%d %d %d %d ", static_cast<int>(p.box->left), static_cast<int>(p.box->bottom),
             static_cast<int>(p.box->right), static_cast<int>(p.box->top));
    PsWriteMatrix(job, p.matrix, 0);
}

// The parameters before the rows, outside wrap mode.
void WriteOpeningParams(PrintJob* job, const ImageParams& p) {
    // In wrap mode the rows are gathered in an array first and their parameters follow in
    // WriteWrapEnd, so only the bracket is opened here.
    if (PsWrapMode(job)) {
        PsPrintf(job, "{@sv\r\n}[");
        return;
    }
    if (InTexture(job)) {
        PsPrintf(job, "%d %d %d %d ", p.width, -p.height, p.bits, p.channels);
        // Inside a texture the size is left for the interpreter to work out from its bounding box
        // names. The box is in points, so 254000 and 72 turn it back into units.
        PsPrintf(job, "0 0 Bburx Bbllx sub %d mul %d div ", 254000, 72);
        PsPrintf(job, "Bbury Bblly sub %d mul %d div\r\n", 254000, 72);
        PsPrintf(job, "1 0 0 0 Bburx Bbllx sub %d mul %d div ", 254000, 72);
        PsPrintf(job, "Bbury Bblly sub %d mul %d div\r\n", 254000, 72);
        PsWriteBBoxMatrix(job, p.matrix);
    } else {
        WriteImageParams(job, p, false);
    }
    PsPrintf(job, "/@cc load @BMP\r\n");
}

void WriteWrapEnd(PrintJob* job, const ImageParams& p) {
    PsPrintf(job, "]\r\n{");
    WriteImageParams(job, p, true);
    PsPrintf(job, "/@daq load @BMP\r\n @rs\r\n} ] @eax\r\n");
}

// One row's data with the wrap-mode string and array marks around it.
int WriteRow(PrintJob* job, const uint8_t* bytes, int count, bool ascii85, int row, int last) {
    // Plain writes: rows are many and their marks are fixed text.
    const bool wrap = PsWrapMode(job);
    if (wrap) PsWriteData(job, "<", 1);
    // ASCII85 is one stream over the whole image, so the coder must be told which row begins it
    // and which ends it. Hex rows stand alone.
    const int done =
        ascii85 ? PsWriteRowData(job, bytes, count, 1, row == 0, row == last) : PsWriteHex(job, bytes, count);
    PsWriteData(job, "\r\n", 2);
    if (wrap) {
        PsWriteData(job, ">", 1);
        // Row 0 is followed by a break too, so the arrays hold row 0, then rows 1 to 30, 31 to 60
        // and so on.
        if (row % kRowsPerArray == 0) PsWriteData(job, "]\r\n[", 4);
    }
    return done;
}

bool ProgressDue(const PrintJob* job, int row, int height) {
    // Gives roughly fifty reports for an image: with 230 rows every fourth row reports, and below
    // 100 rows each one does.
    const int every = std::max(1, height / 50);
    return PsDestination(job) != 2 && row % every == 0;
}

// Reads the frame, matrix and full image; the reference comments stand in when the job asks.
bool WantsReference(const PrintJob* job, const NamedImage* image) {
    return (job->options2 & kPsOpt2ImageReferences) && NamedImageHasFileName(image) &&
           !NamedImageHasReference(image);
}

bool ImageSize(NamedImage* image, MappedImage** full, int* width, int* height);

// The frame, matrix and full image of an image to write: false when the image has no pixels.
bool PrepareImage(const PrintJob* job, NamedImage* image, const WorldRect* box, const TransfoMatrix* matrix,
                  ImageSetup* s, MappedImage** full, int* width, int* height) {
    SetUpImage(job, box, matrix, s);
    return ImageSize(image, full, width, height);
}

bool ImageSize(NamedImage* image, MappedImage** full, int* width, int* height) {
    *full = image ? NamedImageGetFull(image) : nullptr;
    // The bounds include both edges, so left 0 and right 99 make a width of 100.
    RasterRect r{};
    if (!*full || !MappedImageGetBounds(*full, &r)) return false;
    *width = r.right - r.left + 1;
    *height = r.top - r.bottom + 1;
    return *width > 0 && *height > 0;
}

// Picks the form of the rows from the image's type and the job. Grey images are left alone. For
// colour, the tests below run from the strongest: grey when the destination is 2 and its option is
// set, grey for other destinations without plates, and a single plate when separating without
// plates in colour.
int ChooseRowState(const PrintJob* job, int type) {
    if (type == RIMG_GREY8) return kRowsAsTheyAre;
    int state = type == RIMG_CMYK32                                        ? kRowsCmyk
                : (job->options2 & kPsOpt2RgbImages) && !PsSeparating(job) ? kRowsRgb
                                                                           : kRowsCmyk;
    const bool toFile = PsDestination(job) == 2;
    if (toFile && (job->options & kPsOptGreyImagesToFile))
        state = kRowsInGrey;
    else if (!toFile && SepCurrentPlate(job, job->state) == kPlateNone && !(job->printerFlags & 0x10) &&
             (job->options2 & kPsOpt2ColourImagesInGrey))
        state = kRowsInGrey;
    else if (PsSeparating(job) && !(job->outputFlags & kPsPlatesInColour))
        state = kRowsOnPlate;
    return state;
}

// Turns one working row (the image's own type) into the state's bytes; the count written.
int ConvertRow(const PrintJob* job, int state, const RasterImage* row, std::vector<uint8_t>* work,
               std::vector<uint8_t>* out) {
    const int n = row->width;
    const uint8_t* pixels = row->pixels;
    const bool cmyk = row->type == RIMG_CMYK32;
    switch (state) {
    case kRowsAsTheyAre:
        out->assign(pixels, pixels + n);
        return n;
    case kRowsInGrey:
        // The row is laid out as three bytes per pixel first and then squeezed to grey in the same
        // buffer, so it needs room for three bytes although n are returned.
        out->resize(size_t(n) * 3 + 4);
        if (cmyk)
            CmsRowsCmykToRgb(nullptr, out->data(), pixels, n, 1);
        else
            std::memcpy(out->data(), pixels, size_t(n) * 3);
        PsRowsToGrey(out->data(), n);
        return n;
    case kRowsOnPlate:
    case kRowsCmyk: {
        work->resize(size_t(n) * 4 + 4);
        if (cmyk)
            std::memcpy(work->data(), pixels, size_t(n) * 4);
        else if (!ClrConvertPixelRows(job->palette, pixels, kModelRgb, work->data(), kModelCalibratedCmyk, n,
                                      1))
            return -1;
        const int channel = SepCurrentPlate(job, job->state);
        if (state == kRowsOnPlate) {
            out->resize(n);
            // A plate outside the four process inks reads the fourth channel. The value is
            // inverted because ink amounts become grey levels: 40 of ink gives 215, and full ink
            // gives 0.
            const int c = channel >= 0 && channel < 4 ? channel : 3;
            for (int i = 0; i < n; ++i)
                (*out)[i] = static_cast<uint8_t>(255 - (*work)[size_t(i) * 4 + c]);
            return n;
        }
        out->assign(work->begin(), work->begin() + size_t(n) * 4);
        // The pixel keeps its four channels, but those of other plates are emptied: on plate 1,
        // (10, 20, 30, 40) becomes (0, 20, 0, 0).
        if (PsSeparating(job) && (job->outputFlags & kPsPlatesInColour) && channel >= 0 && channel < 4)
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 4; ++k)
                    if (k != channel) (*out)[size_t(i) * 4 + k] = 0;
        return n * 4;
    }
    case kRowsRgb:
        out->resize(size_t(n) * 3 + 4);
        if (!ClrConvertPixelRows(job->palette, pixels, cmyk ? kModelCmyk255 : kModelRgb, out->data(),
                                 kModelPrinterRgb, n, 1))
            return -1;
        PsRowsSwapRB(out->data(), n);
        return n * 3;
    default:
        return -1;
    }
}

// Switches the palette to correction bank 1 and puts the old bank back when it goes out of scope,
// so every return of PsWriteBitmap restores it. A null palette is left alone.
struct CorrectionBank {
    explicit CorrectionBank(PaletteContext* palette) : palette_(palette) {
        if (palette_) old_ = ClrSetCorrectionBank(palette_, 1);
    }
    ~CorrectionBank() {
        if (palette_) ClrSetCorrectionBank(palette_, old_);
    }
    PaletteContext* palette_;
    int old_ = 0;
};

} // namespace

void PsImageFrame(POINT frame[5], PathNodeType types[5], const WorldRect* box) {
    frame[0] = {box->left, box->bottom};
    frame[1] = {box->left, box->top};
    frame[2] = {box->right, box->top};
    frame[3] = {box->right, box->bottom};
    frame[4] = frame[0];
    // The close mark sits on the start node, and the fifth point repeats the first, so the last
    // side is also there as a drawn line.
    types[0] = kNodeStart | kNodeClose;
    for (int i = 1; i < 5; ++i)
        types[i] = kNodeLine;
}

// A grey image has ink only on the black plate, or prints when there are no plates. A colour image
// prints on all but the spot plate.
bool PsImagePrintsOnPlate(const PrintJob* job, bool grey) {
    const int plate = SepCurrentPlate(job, job->state);
    return grey ? plate == kPlateNone || plate == kPlateBlack : plate != kPlateSpot;
}

// Squeezes three bytes per pixel to one in place. Writing at i cannot overtake reading at 3 * i,
// so pixels must be taken from first to last. The third byte weighs 30, the second 59 and the
// first 11: (0, 0, 255) gives 76 and three times 255 gives 255.
void PsRowsToGrey(uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = bytes + size_t(i) * 3;
        bytes[i] = static_cast<uint8_t>((p[2] * 30 + p[1] * 59 + p[0] * 11) / 100);
    }
}

void PsRowsSwapRB(uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i)
        std::swap(bytes[size_t(i) * 3], bytes[size_t(i) * 3 + 2]);
}

// The shift of the matrix is written as the names Bbllx and Bblly, which the interpreter fills in
// where the texture is placed; the matrix's own shift is not used.
int PsWriteBBoxMatrix(PrintJob* job, const TransfoMatrix* matrix) {
    char xx[32], yy[32];
    PsMatrixDiagonal(matrix->a, xx);
    PsMatrixDiagonal(matrix->e, yy);
    return PsPrintf(job, "[%s %.8f %.8f %s Bbllx Bblly] ", xx, PsMatrixValue(matrix->d),
                    PsMatrixValue(matrix->b), yy);
}

int PsWriteHex(PrintJob* job, const uint8_t* bytes, int count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size_t(count) * 2 + size_t(count) / 60 * 2 + 2);
    int column = 0;
    for (int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
        // The count starts again in each call, so a row begins on a fresh line. A row of exactly
        // 60 bytes ends with a break of its own.
        if ((column += 2) == kDataLine) {
            out += "\r\n";
            column = 0;
        }
    }
    return PsWriteData(job, out.data(), out.size());
}

// Encodes whole groups of four bytes as five characters; the bytes 0, 0, 0, 1 give four
// exclamation marks and a double quote. Leftover bytes are encoded only with finalGroup set, so
// otherwise the caller must keep them. Returns the length written and leaves the line position in
// column.
size_t PsAscii85Encode(const uint8_t* bytes, size_t count, int finalGroup, char* out, int* column) {
    char* p = out;
    int col = *column;
    const size_t whole = count / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) {
        uint32_t v = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 |
                     bytes[i + 3];
        // The digits come out lowest first, so the group is filled from its last character back.
        // After four divisions the remaining value is below 85 and needs no remainder.
        p[4] = static_cast<char>(v % 85 + 33), v /= 85;
        p[3] = static_cast<char>(v % 85 + 33), v /= 85;
        p[2] = static_cast<char>(v % 85 + 33), v /= 85;
        p[1] = static_cast<char>(v % 85 + 33), v /= 85;
        p[0] = static_cast<char>(v + 33);
        p += 5;
        // Lines hold 24 groups exactly.
        if ((col += 5) == kDataLine) {
            *p++ = '\r';
            *p++ = '\n';
            col = 0;
        }
    }
    const size_t rest = count - whole;
    if (finalGroup && rest > 0) {
        uint8_t tail[4] = {0, 0, 0, 0};
        // The tail is padded with zeros and cut to one character more than it has bytes, which
        // tells the decoder how many bytes to keep. A single byte 255 gives the two characters rr.
        std::memcpy(tail, bytes + whole, rest);
        uint32_t v = uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>(v % 85 + 33);
            v /= 85;
        }
        std::memcpy(p, group, rest + 1);
        p += rest + 1;
        col += static_cast<int>(rest) + 1;
    }
    *column = col;
    return static_cast<size_t>(p - out);
}

// Writes a row as part of one ASCII85 stream, with the bytes that do not fill a group of four
// carried to the next row in the job state. With rows of 6 bytes the first encodes 4 and carries
// 2; the second completes that group, encodes 4 more and carries none. Rows must therefore come in
// order, with firstRow and lastRow set once each.
int PsWriteAscii85(PrintJob* job, const uint8_t* bytes, int count, int firstRow, int lastRow) {
    PsJobState fallback{};
    PsJobState* state = job->state ? job->state : &fallback;
    if (firstRow) state->a85CarryCount = 0;
    count = std::max(count, 0);
    int carried = std::clamp<int>(state->a85CarryCount, 0, 3);
    // The 4 extra bytes leave room for the group completed from the carry.
    const std::unique_ptr<char[]> buffer(new char[PsAscii85Capacity(size_t(count) + 4)]);
    char* out = buffer.get();
    size_t length = 0;
    int column = 0;
    if (carried > 0) {
        // The group begun by the last row is completed first.
        uint8_t group[4];
        std::memcpy(group, state->a85Carry, carried);
        const int take = std::min(4 - carried, count);
        if (take > 0) std::memcpy(group + carried, bytes, take);
        bytes += take;
        count -= take;
        carried += take;
        // A very short row may not fill the group: with 1 byte carried and 1 new one, both go back
        // to the carry. On the last row the group is encoded as it stands.
        if (carried == 4 || lastRow) {
            length += PsAscii85Encode(group, carried, lastRow, out + length, &column);
            carried = 0;
        } else {
            std::memcpy(state->a85Carry, group, carried);
        }
    }
    // The last row holds nothing back, so the encoder sees its tail and closes the stream with it.
    const int rest = lastRow ? 0 : count % 4;
    length += PsAscii85Encode(bytes, count - rest, lastRow, out + length, &column);
    if (rest > 0) {
        std::memcpy(state->a85Carry, bytes + count - rest, rest);
        carried = rest;
    }
    if (lastRow) {
        // The two characters that end ASCII85 data; the decoder reads on until it finds them.
        out[length++] = '~';
        out[length++] = '>';
        carried = 0;
    }
    state->a85CarryCount = carried;
    return PsWriteData(job, out, length);
}

int PsWriteRowData(PrintJob* job, const uint8_t* bytes, int count, int ascii85, int firstRow, int lastRow) {
    return ascii85 ? PsWriteAscii85(job, bytes, count, firstRow, lastRow) : PsWriteHex(job, bytes, count);
}

// Writes a colour or grey image row by row. Returns 0 when there is no image or no pixels, when a
// row cannot be read or converted, or when progress asks to stop; it returns 1 when the image is
// done or its plate stays empty.
int PsWriteBitmap(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight, const WorldRect* box,
                  const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline) {
    if (!image) return 0;
    const CorrectionBank bank(job->palette);
    if (WantsReference(job, image))
        return PsWriteImageReference(job, image, sourceWidth, sourceHeight, box, matrix);
    ImageSetup s;
    MappedImage* full;
    int width, height;
    if (!PrepareImage(job, image, box, matrix, &s, &full, &width, &height)) return 0;
    RasterImage* row = MappedImageCreateTarget(full, width, 1);
    // ConvertRow knows three row types. For another one the row is replaced by an RGB row, and
    // MappedImageDrawInto fills that instead.
    if (row && row->type != RIMG_GREY8 && row->type != RIMG_CMYK32 && row->type != RIMG_RGB24) {
        RasterImageFree(row);
        row = RasterImageCreate(RIMG_RGB24, width, 1, 0, 0);
    }
    if (!row) return 0;
    const int state = ChooseRowState(job, row->type);
    // The test needs the row's type to know whether the image is grey, so the row already exists
    // and must be freed on this way out.
    if (!PsImagePrintsOnPlate(job, row->type == RIMG_GREY8)) {
        RasterImageFree(row);
        PaintFrameWhite(job, s);
        return 1;
    }
    const bool texture = InTexture(job);
    // In a texture the surrounding object has already set up its frame and paint, so only the
    // image data is written.
    if (!texture) {
        WriteImageHeader(job, s);
        PsWriteFill(job, fill);
        PsWriteOutline(job, outline);
    }
    const ImageParams params{width,
                             height,
                             8,
                             ChannelsOf(state),
                             sourceWidth,
                             sourceHeight,
                             fill && fill->kind != kFillNone ? 1 : 0,
                             PsOutlineIsNone(outline) ? 0 : 1,
                             box,
                             &s.matrix};
    WriteOpeningParams(job, params);
    const bool ascii85 = (job->options2 & kPsOpt2Level2) != 0;
    std::vector<uint8_t> work, bytes;
    int answer = 1;
    for (int r = 0; r < height; ++r) {
        // The top row first.
        if (!MappedImageDrawInto(row, 0, 0, width, 1, full, 0, height - 1 - r)) {
            answer = 0;
            break;
        }
        const int count = ConvertRow(job, state, row, &work, &bytes);
        if (count < 0) {
            answer = 0;
            break;
        }
        WriteRow(job, bytes.data(), count, ascii85, r, height - 1);
        // A nonzero count stops the image. The closing parameters are then left out, and the
        // caller learns of it from the 0.
        if (!texture && ProgressDue(job, r, height) && PsProgressCount(job)) {
            answer = 0;
            break;
        }
    }
    if (answer && PsWrapMode(job)) WriteWrapEnd(job, params);
    RasterImageFree(row);
    return answer;
}

// Writes a one-bit image: the frame is painted with the fill as a separate object, and the bits
// follow with the outline's colour as their pen. An image of another type is passed over with the
// answer 1.
int PsWriteMonoImage(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight,
                     const WorldRect* box, const TransfoMatrix* matrix, const UdxFill* fill,
                     const UdxOutline* outline) {
    if (!image) return 0;
    if (WantsReference(job, image))
        return PsWriteImageReference(job, image, sourceWidth, sourceHeight, box, matrix);
    ImageSetup s;
    MappedImage* full;
    int width, height;
    if (!PrepareImage(job, image, box, matrix, &s, &full, &width, &height)) return 0;
    if (MappedImageGetType(full) != RIMG_BITS1) return 1;
    PsDrawPath(job, 5, s.frame, s.types, fill, nullptr, 0, &s.bounds, 0);
    WriteImageHeader(job, s);
    const bool wrap = PsWrapMode(job);
    const bool pen = !PsOutlineIsNone(outline);
    if (pen) {
        PsWrapOpen(job);
        PsPrintf(job, " 0 J 0 j [] 0 d ");
        PsPrintf(job, "%d R ", outline->screen.flag ? 1 : 0);
        PsScreen screen;
        PsScreenFromRecord(&outline->screen, &screen);
        PsWriteScreen(job, &screen, 'G');
        PsWriteColor(job, &outline->colour, 0, 0);
        PsPrintf(job, "sf \r\n");
        PsWrapClose(job);
    }
    // Outside wrap mode the fill was painted with the frame.
    const ImageParams params{width,
                             height,
                             1,
                             1,
                             sourceWidth,
                             sourceHeight,
                             wrap && fill && fill->kind != kFillNone ? 1 : 0,
                             pen ? 1 : 0,
                             box,
                             &s.matrix};
    WriteOpeningParams(job, params);
    RasterImage* row = RasterImageCreate(RIMG_BITS1, width, 1, 0, 0);
    if (!row) return 0;
    // Pixels are packed eight to a byte and the row is rounded up, so 13 pixels take 2 bytes.
    const int bytes = (width + 7) / 8;
    int answer = 1;
    for (int r = 0; r < height; ++r) {
        if (!MappedImageDrawInto(row, 0, 0, width, 1, full, 0, height - 1 - r)) {
            answer = 0;
            break;
        }
        // One-bit rows go out in hex whatever the job's level, so no carry passes between them.
        WriteRow(job, row->pixels, bytes, false, r, height - 1);
        if (ProgressDue(job, r, height)) PsProgressCount(job);
    }
    if (answer && wrap) WriteWrapEnd(job, params);
    RasterImageFree(row);
    return answer;
}

// Writes comment lines that describe the image in place of its pixels: name, size, crop, position
// and samples. The pixels are still needed for the size, so an image without them gives 0.
int PsWriteImageReference(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight,
                          const WorldRect* box, const TransfoMatrix* matrix) {
    ImageSetup s;
    MappedImage* full;
    int width, height;
    if (!PrepareImage(job, image, box, matrix, &s, &full, &width, &height)) return 0;
    const int bits = MappedImageGetBitCount(full);
    const int type = MappedImageGetType(full);
    // Images of 1 and 4 bits are treated as grey here, beside the grey type itself.
    if (!PsImagePrintsOnPlate(job, bits == 1 || bits == 4 || type == RIMG_GREY8)) {
        PaintFrameWhite(job, s);
        return 1;
    }
    char name[kNamedImageNameSize] = {};
    NamedImageGetFileName(image, name, sizeof name);
    // World units per pixel, used to express the crop in pixels. A source 254000 wide with 100
    // pixels gives 2540, so a box edge at 25400 lies at pixel 10.
    const double pixelX = std::fabs(double(sourceWidth)) / width;
    const double pixelY = std::fabs(double(sourceHeight)) / height;
    const double crop[4] = {std::fabs(double(box->left)) / pixelX, std::fabs(double(box->top)) / pixelY,
                            std::fabs(double(box->right)) / pixelX, std::fabs(double(box->bottom)) / pixelY};
    // The default is three samples of 8 bits. Shallow images give one sample of their own depth,
    // CMYK gives four, and other 8-bit images give one.
    int samples = 3, perSample = 8;
    if (bits == 1 || bits == 4)
        samples = 1, perSample = bits;
    else if (type == RIMG_CMYK32)
        samples = 4;
    else if (bits == 8)
        samples = 1;
    PsPrintf(job, "@sv\r\n");
    // The name is outside text: nothing in it may end the comment line.
    for (char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32) *c = '?';
    PsPrintf(job, "%s ", Text(kImageFileText));
    PsWriteData(job, name, std::strlen(name));
    PsPrintf(job, "\r\n%s %d %d\r\n", Text(kImageSizeText), width, height);
    // The crop is written twice: cut down to whole pixels here, and with two decimals on the next
    // line.
    PsPrintf(job, "%s %d %d %d %d\r\n", Text(kImageCropText), static_cast<int>(crop[0]),
             static_cast<int>(crop[1]), static_cast<int>(crop[2]), static_cast<int>(crop[3]));
    PsPrintf(job, "%s %.2f %.2f %.2f %.2f\r\n", Text(kImageCropExactText), crop[0], crop[1], crop[2],
             crop[3]);
    PsPrintf(job, "%s ", Text(kImagePositionText));
    for (int i = 0; i < 4; ++i)
        PsWritePoint(job, s.frame[i], 1.0);
    PsPrintf(job, "\r\n%s %d %d\r\n", Text(kImageSamplesText), samples, perSample);
    PsPrintf(job, "%s %s\r\n", Text(kImageInksText), Text(kImageInksValue));
    PsPrintf(job, "%s\r\n", Text(kImageEndText));
    return PsPrintf(job, "@rs\r\n");
}
