// PostScript path objects: the nodes of a path, its paint operator, long paths cut into
// pieces, clip paths, outline settings and the arrowheads on the open ends of a path.
#include "udxps.h"

#include "udxgdi.h"

#include "fountain.h"
#include "loadstr.h"
#include "pathemit.h"
#include "weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kUnitToPoint = 72.0 / 254000.0;
constexpr int kPathObjectText = 13074;
constexpr int kClipBufferPoints = 32768;
constexpr PathNodeType kNodePaint = 0x02;

bool FillTakesPart(const UdxFill* fill) {
    return fill && fill->kind != kFillNone;
}

bool OutlineTakesPart(const UdxOutline* outline) {
    return outline && !PsOutlineIsNone(outline);
}

bool IsBehind(const UdxOutline* outline) {
    return OutlineTakesPart(outline) && (outline->flags & kOutlineBehind);
}

char SegmentLetter(PathNodeType type, char upper) {
    return (type & kNodeAttrMask) ? static_cast<char>(upper + ('a' - 'A')) : upper;
}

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

int32_t WritePiece(const POINT* points, const PathNodeType* types, int32_t count, void* data) {
    auto* w = static_cast<PieceWriter*>(data);
    PsWrapOpen(w->job);
    if (w->fill && w->fill->kind == kFillTexture) {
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

Vec ApplyLinear(const TransfoMatrix& m, Vec v) {
    return {m.a * v.x + m.b * v.y, m.d * v.x + m.e * v.y};
}

Vec UnitDirection(Vec v) {
    const double l = std::hypot(v.x, v.y);
    if (l == 0) return v;
    return {v.y * 256.0 / l, -v.x * 256.0 / l};
}

double RoundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

typedef ArrowShapeView ArrowShape;

bool SubpathClosed(const PathNodeType* types, int from, int to) {
    for (int i = from; i < to; ++i)
        if (types[i] & kNodeClose) return true;
    return false;
}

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
            if (e - s >= 2 && !SubpathClosed(types, s, e)) {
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
        for (int k = s + 1; k < e; ++k)
            if (points[k].x != p.x || points[k].y != p.y) {
                d = {double(p.x) - points[k].x, double(p.y) - points[k].y};
                break;
            }
        const bool lineEnd = (types[s + 1] & kNodeKindMask) == kNodeLine;
        Shape(points, s, points[s + 1], d, true, lineEnd, outline_->startArrow);
    }

    void End(POINT* points, const PathNodeType* types, int s, int e) {
        const POINT p = points[e - 1];
        Vec d{0, 0};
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
        if (!Lock(handle, &shape)) return;
        if (d.x == 0 && d.y == 0) d = {254000, 0};
        TransfoMatrix inverse, forward;
        PsArrowMatrices(outline_, &inverse, &forward);
        const Vec n = ApplyLinear(forward, UnitDirection(ApplyLinear(inverse, d)));
        const double length = std::trunc(std::hypot(d.x, d.y));
        double width = 127000;
        if (length != 0)
            width =
                std::clamp(RoundHalfAway(std::fabs(2 * (n.y * d.x - n.x * d.y) / length)), 3556.0, 127000.0);
        const int64_t setback = int64_t(shape.size) * int64_t(width) / 127000;
        const POINT end = points[endIndex];
        const POINT back{static_cast<LONG>(std::trunc(setback * d.x / length)),
                         static_cast<LONG>(std::trunc(setback * d.y / length))};
        POINT anchor = end;
        const double reach = std::trunc(std::hypot(double(end.x) - adjacent.x, double(end.y) - adjacent.y));
        if (lineEnd && reach >= setback) {
            points[endIndex].x -= back.x;
            points[endIndex].y -= back.y;
        } else {
            anchor.x += back.x;
            anchor.y += back.y;
        }
        if (write_) Write(shape, width, d, start, anchor);
        MemUnlock(handle);
    }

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
        PsPrintf(job, "[] 0 d 0 J 0 j\r\n%d R %d O\r\n", overprint, overprint);
        PsWrapClose(job);

        PsWrapOpen(job);
        PsPrintf(job, "0 %.5lf %.5lf 0 @w\r\n", width * kUnitToPoint, width * kUnitToPoint);
        PsWrapClose(job);
        const float s = static_cast<float>(width * 7.874016e-6);
        const double radians = std::atan2(d.y, d.x);
        const double angle = RoundHalfAway(RoundHalfAway(radians * 1000000.0) * 57.29577951308329);
        TransfoMatrix m;
        TransfoIdentity(&m);
        TransfoScaleAbout(&m, s, start ? -s : s, 0, 0);
        TransfoRotate(&m, static_cast<int32_t>(angle));
        TransfoTranslate(&m, anchor.x, anchor.y);

        PsWrapOpen(job);
        int sinceFill = 0;
        bool lastClosed = false, inSubpath = false;
        for (int i = 0; i < shape.count; ++i) {
            if (i > 0 && i % 100 == 0) PsPrintf(job, PsWrapMode(job) ? "}\r\n{" : "\r\n");
            POINT p = shape.points[i];
            TransfoApply(&p, &m, 1);
            const PathNodeType t = shape.types[i];
            if (NodeIsStart(t)) {
                int e = i + 1;
                while (e < shape.count && !NodeIsStart(shape.types[e]))
                    ++e;
                const bool closedAhead = SubpathClosed(shape.types, i, e);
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
            } else if (NodeIsControl(t)) {
                PsWritePoint(job, p, 1.0);
            } else {
                PsWritePoint(job, p, 1.0);
                PsPrintf(job, "%c\r\n", SegmentLetter(t, (t & kNodeKindMask) == kNodeLine ? 'L' : 'C'));
            }
            ++sinceFill;
        }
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

bool PsOutlineIsNone(const UdxOutline* outline) {
    return !outline || (outline->flags & 7) == kOutlineNone;
}

const char* PsPaintOperator(const UdxFill* fill, const UdxOutline* outline, int closed, int text) {
    const bool filled = closed && fill && fill->kind != kFillNone && fill->kind != kFillTexture;
    const bool stroked = OutlineTakesPart(outline);
    const bool behind = stroked && (outline->flags & kOutlineBehind);
    if (filled && stroked) return text ? (behind ? "@a" : "a") : (behind ? "@B" : "B");
    if (filled) return text ? "e" : "F";
    if (stroked) return text ? "r" : "S";
    return text ? "o" : "N";
}

int PsWritePath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, int raw,
                int paintPerSubpath, const UdxFill* fill, const UdxOutline* outline) {
    bool closeState = false, paint = false, seenPaintBit = false, anyClosed = false, justClosed = false;
    int segments = 0;
    auto point = [&](POINT p) {
        if (raw)
            PsPrintf(job, "%d %d ", static_cast<int>(p.x), static_cast<int>(p.y));
        else
            PsWritePoint(job, p, 1.0);
    };
    for (int i = 0; i < count; ++i) {
        if (PsWrapMode(job) && i > 0 && i % 100 == 0) PsPrintf(job, "}\r\n{");
        const PathNodeType t = types[i];
        justClosed = false;
        if (NodeIsStart(t)) {
            if (segments > 0 && closeState) {
                PsPrintf(job, "@c\r\n");
                segments = 0;
                justClosed = true;
                if (paintPerSubpath && paint) {
                    PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closeState, 0));
                    paint = false;
                }
            }
            if (i + 1 < count && !NodeIsStart(types[i + 1])) {
                point(points[i]);
                PsPrintf(job, "m\r\n");
            }
            if (!seenPaintBit) closeState = false;
        } else {
            point(points[i]);
            const int kind = t & kNodeKindMask;
            if (kind == kNodeLine)
                PsPrintf(job, "%c\r\n", SegmentLetter(t, 'L'));
            else if (kind == kNodeCurve)
                PsPrintf(job, "%c\r\n", SegmentLetter(t, 'C'));
            ++segments;
        }
        if (t & kNodeClose) closeState = anyClosed = true;
        if (i >= 1 && (t & kNodePaint)) paint = true;
        if (t & kNodePaint) seenPaintBit = true;
    }
    if (closeState && count > 0 && !(NodeIsStart(types[count - 1]) && justClosed)) PsPrintf(job, "@c\r\n");
    return anyClosed ? 1 : 0;
}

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
            PathReverseSubpath(p.data() + s, t.data() + s, e - s);
            s = e;
        }
    }
    return PsWritePath(job, count, p.data(), t.data(), raw, 0, fill, outline);
}

int PsWritePathPieces(PrintJob* job, const PsPathRecord* path) {
    const UdxFill* fill = FillTakesPart(path->fill) ? path->fill : nullptr;
    const UdxOutline* outline = OutlineTakesPart(path->outline) ? path->outline : nullptr;
    const bool whole = job->maxPathLength <= 0 || path->count <= job->maxPathLength ||
                       (path->count > 0 && (path->types[0] & kNodePaint));
    if (whole) {
        PsWrapOpen(job);
        int closed;
        if (fill && fill->kind == kFillTexture) {
            closed = PsWriteClipPath(job, path->count, path->points, path->types, fill, outline, 0);
            const bool behind = IsBehind(outline);
            if (behind) PsPrintf(job, "@gs %s @gr\r\n", PsPaintOperator(fill, outline, closed, 0));
            if (closed) {
                PsPrintf(job, "@gs eoclip\r\n");
                if (SepCurrentPlate(job, job->state) == kPlateSpot)
                    PsPrintf(job, "0.0 0.0 0.0 0.0 k F ");
                else
                    PlayTexture(job, fill);
                PsPrintf(job, "@gr\r\n");
            }
            if (!behind) PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
        } else {
            closed = PsWritePath(job, path->count, path->points, path->types, 0, 1, fill, outline);
            PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
        }
        PsWrapClose(job);
        return closed;
    }
    ClipInit();
    const int maximum = job->maxPathLength;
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
    if (!ClipTerm()) return 0;
    return PathHasClosedSubpath(path->types, path->count);
}

int PsDrawPath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, const UdxFill* fill,
               const UdxOutline* outline, UdxWord, const WorldRect* bounds, int mode) {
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
    if (wrap) PsPrintf(job, "] @eax");
    PsPrintf(job, "\r\n");
    return 1;
}

// --- outlines ----------------------------------------------------------------------------------

int PsWriteOutline(PrintJob* job, const UdxOutline* outline) {
    if (PsOutlineIsNone(outline)) return 0;
    PsWrapOpen(job);
    PsPrintf(job, "%d J %d j ", outline->cap, outline->join);
    if (outline->flags & kOutlineDashed) {
        PsPrintf(job, "[");
        const int dashes = std::clamp<int>(outline->dashCount, 0, kOutlineMaxDashes);
        for (int i = 0; i < dashes; ++i)
            PsPrintf(job, "%d ", outline->dashes[i]);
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
    const int32_t width = std::max<int32_t>(outline->width, 1);
    const int32_t narrow =
        std::max<int32_t>(static_cast<int32_t>(int64_t(outline->width) * outline->aspect / 100), 1);
    PsPrintf(job, "%.5lf %.5lf %.5f ", narrow * kUnitToPoint, width * kUnitToPoint, outline->nibAngle * 1e-6);
    PsPrintf(job, "@w\r\n");
    PsWrapClose(job);
    return 1;
}

void PsArrowMatrices(const UdxOutline* outline, TransfoMatrix* inverse, TransfoMatrix* forward) {
    TransfoIdentity(inverse);
    TransfoIdentity(forward);
    if (outline->aspect == 0) return;
    TransfoMatrix pen;
    TransfoIdentity(&pen);
    if (outline->flags & kOutlineFollowsMatrix) {
        pen = outline->matrix;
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
    const double scale = outline->width / 512.0;
    TransfoScaleAbout(forward, scale, scale, 0, 0);
    TransfoConcat(forward, &pen);
}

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
        copy.assign(path->points, path->points + path->count);
        ArrowWriter(job, outline, true).Run(path->count, copy.data(), path->types);
    }
    return result;
}
