// The path walk of the outline renderers: pen matrices, dashing in pen space, thin polylines in
// batches, thick quadrilaterals and curve polygons, caps, joins and arrowheads.
#include "outline.h"

#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace outline {

namespace {

constexpr double kMicroDegree = M_PI / 180000000.0;
constexpr int kFlushBeforeCurve = kGdiSubpathPoints - kGdiMaxCurvePieces;
// Every device joins alike, as printers do: a miter while its point lies within this many half
// widths of the joint (PostScript's default miter limit), else a bevel.
constexpr double kMiterLimit = 10;
// A long dashed piece asks its output whether the next this many pattern rounds can show.
constexpr int kRoundsPerCheck = 64;

Vec Sub(POINT a, POINT b) {
    return {double(a.x) - b.x, double(a.y) - b.y};
}

// A world coordinate rounded half away from zero, held to the 32-bit range: std::lround's
// answer, without its call for the in-range values that every shape of the walk is made of.
LONG Coordinate(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return static_cast<LONG>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
    const auto whole = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(whole);
    return static_cast<LONG>(whole + (rest >= 0.5) - (rest <= -0.5));
}

POINT Offset(POINT p, Vec v, double sign = 1) {
    return {Coordinate(p.x + sign * v.x), Coordinate(p.y + sign * v.y)};
}

double Length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

void Multiply(const double a[4], const double b[4], double out[4]) {
    const double r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                         a[2] * b[1] + a[3] * b[3]};
    std::memcpy(out, r, sizeof r);
}

bool Same(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

typedef ArrowShapeView ArrowShape;

bool LockArrow(uint32_t handle, ArrowShape* shape) {
    return ArrowShapeLock(handle, shape) != 0;
}

// The nearest point of the subpath [s, e) before (step -1) or after (step 1) node i that is not
// at it, going round a closed subpath; false when there is none. `at` gives a node's point.
template <class At> bool Neighbour(At at, int i, int s, int e, bool closed, int step, POINT* q) {
    const POINT p = at(i);
    for (int k = i + step;; k += step) {
        if (k < s || k >= e) {
            if (!closed) return false;
            k = k < s ? e - 1 : s;
        }
        if (k == i) return false;
        if (!Same(at(k), p)) return *q = at(k), true;
    }
}

// A world direction in pen space, 256 long.
Vec PenUnit(const PenMatrices& pen, Vec d) {
    Vec p = Apply(pen.space, d);
    const double l = Length(p);
    return l == 0 ? Vec{256, 0} : Vec{p.x * 256 / l, p.y * 256 / l};
}

// How long a nib offset can be: the nib matrix applied to a vector of length 256 is no longer
// than 256 times the matrix's largest singular value, half a round nib's width (where the
// Frobenius norm gives 1.41 times that, too loose to pass over shapes along a box's edge). The
// plain roots are within an ulp or two of hypot's, far inside the half unit the reaches keep to
// spare; squares too large for them make the reach infinite, too far to tell.
double NibReach(const PenMatrices& pen) {
    const double* m = pen.nib;
    const double a = m[0] + m[3], b = m[1] - m[2], c = m[0] - m[3], d = m[1] + m[2];
    return 128 * (std::sqrt(a * a + b * b) + std::sqrt(c * c + d * d));
}

// A reach in whole world units, -1 when too far to tell.
int32_t Margin(double reach) {
    return reach < 1e9 ? static_cast<int32_t>(std::ceil(reach)) : -1;
}

class Walker {
  public:
    Walker(Output* out, const UdxOutline* outline, const WalkSettings& settings)
        : out_(out), outline_(outline), settings_(settings) {
        const bool known = settings.known && settings.penDetail;
        if (known)
            pen_ = settings.known->pen;
        else
            MakePenMatrices(outline, settings.penDetail, &pen_);
        // A negative width is taken for its magnitude, on every device.
        width_ = std::fabs(double(outline->width));
        dashed_ = IsDashed(outline);
        const Reaches reaches = known ? settings.known->reaches : ThickReaches(outline, pen_);
        nibReach_ = reaches.nib;
        capReach_ = reaches.cap;
        joinReach_ = reaches.join;
    }

    void Run(const PathNodeType* types, const POINT* points, int count) {
        types_ = types;
        points_ = points;
        for (int s = 0; s < count;) {
            int e = s + 1;
            while (e < count && !NodeIsStart(types[e]))
                ++e;
            Subpath(s, e);
            s = e;
        }
    }

  private:
    Output* out_;
    const UdxOutline* outline_;
    WalkSettings settings_;
    PenMatrices pen_;
    double width_ = 0;
    bool dashed_ = false;
    const PathNodeType* types_ = nullptr;
    const POINT* points_ = nullptr;
    // How far a quadrilateral or curve polygon, a cap and a join reach from their path points;
    // -1 when too far to tell.
    int32_t nibReach_ = -1, capReach_ = -1, joinReach_ = -1;

    // Whether a measure already holds whatever a shape within `margin` of the points adds.
    bool Held(const POINT* points, int count, int32_t margin) const {
        return margin >= 0 && out_->Holds(points, count, margin);
    }

    // The subpath in hand.
    int s_ = 0, e_ = 0;
    bool closed_ = false;
    bool hasEnd_ = false; // the last point is pulled back for the end arrowhead
    POINT end_{};

    // Dashing.
    int dashIndex_ = 0;
    double remain_ = 0; // sixteenths
    int batchCount_ = 0;
    bool inDash_ = false;
    POINT dashStart_{}, dashLast_{};
    Vec dashFirstDir_{}, dashLastDir_{};

    POINT P(int i) const { return hasEnd_ && i == e_ - 1 ? end_ : points_[i]; }

    double DashLength(int index) const { return outline_->dashes[index] * width_ * 16.0; }
    bool Drawing() const { return !dashed_ || dashIndex_ % 2 == 0; }

    // Nearest point before and after node i that differs from it.
    bool Before(int i, POINT* q) const {
        return Neighbour([this](int k) { return P(k); }, i, s_, e_, closed_, -1, q);
    }
    bool After(int i, POINT* q) const {
        return Neighbour([this](int k) { return P(k); }, i, s_, e_, closed_, 1, q);
    }

    // The nib's half-width offset across a world direction.
    Vec NibNormal(Vec d) const {
        Vec p = Apply(pen_.space, d);
        const double l = Length(p);
        if (l == 0)
            p = {256, 0}, d = {1, 0};
        else
            p = {p.x * 256 / l, p.y * 256 / l};
        return Apply(pen_.nib, {-p.y, p.x});
    }
    Vec NibAlong(Vec d) const {
        Vec p = Apply(pen_.space, d);
        const double l = Length(p);
        if (l == 0)
            p = {256, 0};
        else
            p = {p.x * 256 / l, p.y * 256 / l};
        return Apply(pen_.nib, p);
    }
    Vec PenUnit(Vec d) const { return outline::PenUnit(pen_, d); }

    void Quad(POINT a, POINT b) {
        if (Same(a, b)) return;
        const POINT ends[2] = {a, b};
        if (Held(ends, 2, nibReach_)) return;
        const Vec n = NibNormal(Sub(b, a));
        const POINT q[4] = {Offset(a, n), Offset(b, n), Offset(b, n, -1), Offset(a, n, -1)};
        out_->Polygon(q, 4);
    }

    void Cap(POINT end, Vec direction) { Cap(end, direction, outline_->cap); }
    void Cap(POINT end, Vec direction, int kind) {
        if (!settings_.penDetail || (kind != 1 && kind != 2) || Held(&end, 1, capReach_)) return;
        const Vec n = NibNormal(direction);
        const Vec t = NibAlong(direction);
        switch (kind) {
        case 2: {
            const POINT q[4] = {Offset(end, n), Offset(Offset(end, n), t), Offset(Offset(end, n, -1), t),
                                Offset(end, n, -1)};
            out_->Polygon(q, 4);
            break;
        }
        case 1: {
            const Vec t43 = {t.x * 4 / 3, t.y * 4 / 3};
            const POINT c[4] = {Offset(end, n), Offset(Offset(end, n), t43), Offset(Offset(end, n, -1), t43),
                                Offset(end, n, -1)};
            // The flattened cap lies within its control points' box (rounding keeps integer
            // bounds): nothing to add where a measure already holds that box.
            if (out_->Holds(c, 4, 0)) break;
            POINT flat[kGdiMaxCurvePieces + 1];
            const int pieces = out_->Flatten(c, flat);
            out_->Polygon(flat, pieces + 1);
            break;
        }
        default:
            break;
        }
    }

    void Join(int i) {
        if (!settings_.thick || !settings_.penDetail) return;
        if (types_[i] & kNodeAttrMask) return;
        const POINT joint = P(i);
        if (Held(&joint, 1, joinReach_)) return;
        POINT before, after;
        if (!Before(i, &before) || !After(i, &after)) return;
        const Vec in = Sub(joint, before), outDir = Sub(after, joint);
        // A round join is a whole round nib at the joint, whatever the line's caps are.
        if (outline_->join == 1) {
            Cap(joint, in, 1);
            Cap(joint, {-outDir.x, -outDir.y}, 1);
            return;
        }
        // Pen-space normals of length 256 on either side; their sum scaled by 256^2 / (256^2 +
        // p.q) reaches the miter point, 256 / cos(half the turn) from the joint.
        const Vec pu = PenUnit(in), qu = PenUnit(outDir);
        const Vec p = {-pu.y, pu.x}, q = {-qu.y, qu.x};
        const double cross = p.x * q.y - p.y * q.x;
        if (cross == 0) return; // straight on, or turned right back: nothing sticks out
        const double dot = p.x * q.x + p.y * q.y;
        const Vec pn = Apply(pen_.nib, p), qn = Apply(pen_.nib, q);
        const double sign = cross > 0 ? -1 : 1;
        if (outline_->join == 0 && dot + 65536.0 >= 2 * 65536.0 / (kMiterLimit * kMiterLimit)) {
            const double k = 65536.0 / (dot + 65536.0);
            const Vec m = Apply(pen_.nib, {(p.x + q.x) * k, (p.y + q.y) * k});
            const POINT fan[4] = {Offset(joint, pn, sign), Offset(joint, m, sign), Offset(joint, qn, sign),
                                  joint};
            out_->Polygon(fan, 4);
            return;
        }
        // A bevel (asked for, a miter past the limit, or a join of no known kind): the triangle
        // that closes the notch between the two pieces' outer corners.
        const POINT bevel[3] = {Offset(joint, pn, sign), Offset(joint, qn, sign), joint};
        out_->Polygon(bevel, 3);
    }

    // --- thin solid batches ---
    void BatchAdd(POINT p) { settings_.batch[batchCount_++] = p; }
    void BatchFlush() {
        if (batchCount_ >= 2) out_->Polyline(settings_.batch, batchCount_);
        if (batchCount_ > 0) {
            settings_.batch[0] = settings_.batch[batchCount_ - 1];
            batchCount_ = 1;
        }
    }

    // --- dashes ---
    void DashBegin(POINT p, Vec direction) {
        inDash_ = true;
        dashStart_ = dashLast_ = p;
        dashFirstDir_ = dashLastDir_ = direction;
        batchCount_ = 0;
        if (!settings_.thick) BatchAdd(p);
    }
    void DashTo(POINT p, Vec direction) {
        if (settings_.thick) {
            Quad(dashLast_, p);
        } else {
            if (batchCount_ >= kGdiSubpathPoints) {
                out_->Dash(settings_.batch, batchCount_);
                settings_.batch[0] = settings_.batch[batchCount_ - 1];
                batchCount_ = 1;
            }
            BatchAdd(p);
        }
        dashLast_ = p;
        dashLastDir_ = direction;
    }
    void DashEnd() {
        if (!inDash_) return;
        inDash_ = false;
        if (settings_.thick) {
            Cap(dashStart_, {-dashFirstDir_.x, -dashFirstDir_.y});
            Cap(dashLast_, dashLastDir_);
        } else if (batchCount_ >= 2) {
            out_->Dash(settings_.batch, batchCount_);
        }
        batchCount_ = 0;
    }

    // The length of one round of the dash pattern, sixteenths of pen space.
    double DashPeriod() const {
        double period = 0;
        for (int i = 0; i < outline_->dashCount; ++i)
            period += DashLength(i);
        return period;
    }

    // How far a dash's shapes reach from its centre line, world units.
    double DashReach() const {
        const Vec n = NibNormal({1, 0}), m = NibNormal({0, 1});
        return 2 * (Length(n) + Length(m) + Length(NibAlong({1, 0})) + Length(NibAlong({0, 1}))) + 2;
    }

    // One straight piece of the flattened path under the dash pattern. Runs of whole pattern
    // rounds that cannot show are passed over (the dash in hand broken off there), so a long
    // piece costs the dashes that show, not its length over the dash length.
    void DashPiece(POINT a, POINT b) {
        const Vec d = Sub(b, a);
        const double len = std::floor(Length(Apply(pen_.space, d))) * 16.0;
        auto at = [&](double pos) {
            const double f = len > 0 ? std::min(pos / len, 1.0) : 1;
            return POINT{Coordinate(a.x + d.x * f), Coordinate(a.y + d.y * f)};
        };
        const double period = DashPeriod();
        const double firstRun = period * kRoundsPerCheck;
        double run = firstRun, nextCheck = 0;
        const double reach = period > 0 && len > 2 * firstRun ? DashReach() : 0;
        double pos = 0;
        int guard = 0;
        while (len - pos >= remain_ && guard++ < 100000) {
            while (run > firstRun && len - pos - remain_ <= run)
                run /= 2;
            if (reach > 0 && pos >= nextCheck && len - pos - remain_ > run) {
                const POINT from = at(pos), to = at(pos + run);
                const WorldRect box{
                    static_cast<LONG>(std::max(std::min(from.x, to.x) - reach, -2147483648.0)),
                    static_cast<LONG>(std::min(std::max(from.y, to.y) + reach, 2147483647.0)),
                    static_cast<LONG>(std::min(std::max(from.x, to.x) + reach, 2147483647.0)),
                    static_cast<LONG>(std::max(std::min(from.y, to.y) - reach, -2147483648.0))};
                // A measure keeps the piece's first stretch (walked before the first check
                // passes) and its last one (walked once less than a run is left).
                if ((pos > 0 && out_->Measures()) || !out_->Shows(box)) {
                    if (inDash_) {
                        DashTo(from, d);
                        DashEnd();
                    }
                    pos += run;
                    if (Drawing()) DashBegin(to, d);
                    run *= 2;
                    continue;
                }
                run = firstRun;
                nextCheck = pos + run;
            }
            pos += remain_;
            const POINT c = at(pos);
            if (Drawing()) {
                if (!inDash_) DashBegin(a, d);
                DashTo(c, d);
                DashEnd();
            }
            dashIndex_ = (dashIndex_ + 1) % outline_->dashCount;
            remain_ = DashLength(dashIndex_);
            if (Drawing()) DashBegin(c, d);
            if (pos >= len) return;
        }
        remain_ -= len - pos;
        if (Drawing()) {
            if (!inDash_) DashBegin(a, d);
            DashTo(b, d);
        }
    }

    void Piece(POINT a, POINT b) {
        if (dashed_) {
            DashPiece(a, b);
        } else if (settings_.thick) {
            Quad(a, b);
        } else {
            BatchAdd(b);
        }
    }

    // A flattened curve of a thick solid outline: one polygon along both sides.
    void CurvePolygon(const POINT* flat, int n) {
        POINT poly[2 * (kGdiMaxCurvePieces + 1)];
        for (int i = 0; i <= n; ++i) {
            Vec t = Sub(flat[std::min(i + 1, n)], flat[std::max(i - 1, 0)]);
            for (int k = 1; t.x == 0 && t.y == 0 && k <= n; ++k)
                t = Sub(flat[std::min(i + k, n)], flat[std::max(i - k, 0)]);
            const Vec o = NibNormal(t);
            poly[i] = Offset(flat[i], o);
            poly[2 * n + 1 - i] = Offset(flat[i], o, -1);
        }
        out_->Polygon(poly, 2 * (n + 1));
    }

    // --- arrowheads ---
    int32_t ArrowWidth(Vec direction) const {
        const double l = Length(direction);
        if (l == 0) return 127000;
        const Vec o = NibNormal(direction);
        const Vec unit = {-direction.y / l, direction.x / l};
        const double w = std::lround(2 * std::fabs(o.x * unit.x + o.y * unit.y));
        return static_cast<int32_t>(std::clamp(w, 3556.0, 127000.0));
    }

    void DrawArrow(uint32_t handle, POINT anchor, Vec direction, bool start) {
        ArrowShape shape;
        if (!LockArrow(handle, &shape)) return;
        const int32_t width = ArrowWidth(direction);
        const double s = width / 127000.0;
        const Vec dir = (direction.x == 0 && direction.y == 0) ? Vec{1, 0} : direction;
        const double radians = std::round(std::atan2(dir.y, dir.x) * 1e6) * 1e-6;
        const double angle = std::round(radians * 180.0 / M_PI * 1e6) * kMicroDegree;
        const double c = std::cos(angle), sn = std::sin(angle);
        const double sy = start ? -s : s;
        auto place = [&](double x, double y) {
            const double px = x * s, py = y * sy;
            return POINT{static_cast<LONG>(std::lround(anchor.x + px * c - py * sn)),
                         static_cast<LONG>(std::lround(anchor.y + px * sn + py * c))};
        };
        const bool small = out_->ArrowTooSmall(static_cast<int32_t>(63500 * s));
        POINT buffer[kGdiSubpathPoints];
        for (int i = 0; i < shape.count;) {
            int j = i + 1;
            while (j < shape.count && !NodeIsStart(shape.types[j]))
                ++j;
            const bool closed = (shape.types[i] & kNodeClose) != 0;
            int n = 0;
            for (int k = i; k < j && n < kGdiSubpathPoints; ++k) {
                const PathNodeType t = shape.types[k];
                if (t >= kNodeCurve && t < kNodeControl && k - i >= 3) {
                    POINT ctl[4];
                    for (int m = 0; m < 4; ++m)
                        ctl[m] = place(shape.points[k - 3 + m].x, shape.points[k - 3 + m].y);
                    POINT flat[kGdiMaxCurvePieces + 1];
                    const int pieces = out_->Flatten(ctl, flat);
                    for (int m = 1; m <= pieces && n < kGdiSubpathPoints; ++m)
                        buffer[n++] = flat[m];
                } else if (!NodeIsControl(t)) {
                    buffer[n++] = place(shape.points[k].x, shape.points[k].y);
                }
            }
            if (closed) {
                if (n >= 3) out_->Polygon(buffer, n);
            } else if (small) {
                if (n >= 2) out_->Hairline(buffer, n);
            } else {
                for (int k = i + 1; k < j; ++k) {
                    if (NodeIsControl(shape.types[k])) continue;
                    const POINT a = shape.points[k - 1], b = shape.points[k];
                    const double l = Length(Sub(b, a));
                    if (l == 0) continue;
                    const double nx = -(double(b.y) - a.y) / l * 63500, ny = (double(b.x) - a.x) / l * 63500;
                    const POINT q[4] = {place(a.x + nx, a.y + ny), place(b.x + nx, b.y + ny),
                                        place(b.x - nx, b.y - ny), place(a.x - nx, a.y - ny)};
                    out_->Polygon(q, 4);
                }
            }
            i = j;
        }
        MemUnlock(handle);
    }

    int32_t ArrowSize(uint32_t handle) const {
        ArrowShape shape;
        if (!LockArrow(handle, &shape)) return 0;
        MemUnlock(handle);
        return shape.size;
    }

    void Subpath(int s, int e) {
        s_ = s;
        e_ = e;
        closed_ = (types_[s] & kNodeClose) != 0;
        hasEnd_ = false;
        dashIndex_ = 0;
        remain_ = dashed_ ? DashLength(0) : 0;
        inDash_ = false;
        batchCount_ = 0;
        const bool single = e - s == 1;

        // Arrowheads of an open subpath; the end one may pull the last point back first.
        const bool lastOpen = !(types_[e - 1] & kNodeClose) && !closed_;
        POINT endAnchor = points_[e - 1];
        Vec endDir = {1, 0};
        bool endArrow = outline_->endArrow && lastOpen;
        if (endArrow) {
            POINT before;
            if (!single && Before(e - 1, &before)) endDir = Sub(points_[e - 1], before);
            if (!single || (outline_->flags & kOutlineKeepSetback)) {
                const int32_t width = ArrowWidth(endDir);
                const double setback = double(ArrowSize(outline_->endArrow)) * width / 127000.0;
                const double l = Length(endDir);
                if (!single && l > setback && l > 0) {
                    end_ = {static_cast<LONG>(std::lround(points_[e - 1].x - endDir.x * setback / l)),
                            static_cast<LONG>(std::lround(points_[e - 1].y - endDir.y * setback / l))};
                    hasEnd_ = true;
                } else if (l > 0) {
                    endAnchor = {static_cast<LONG>(std::lround(points_[e - 1].x + endDir.x * setback / l)),
                                 static_cast<LONG>(std::lround(points_[e - 1].y + endDir.y * setback / l))};
                } else {
                    endAnchor = {static_cast<LONG>(std::lround(points_[e - 1].x + setback)),
                                 points_[e - 1].y};
                }
            }
        }

        if (!settings_.thick && !dashed_) BatchAdd(P(s));
        POINT previous = P(s);
        Vec firstDir{}, lastDir{};
        bool haveFirst = false;
        for (int i = s + 1; i < e; ++i) {
            const PathNodeType t = types_[i];
            if (NodeIsControl(t)) continue;
            const POINT node = P(i);
            if (t >= kNodeCurve && i - s >= 3) {
                POINT ctl[4] = {P(i - 3), P(i - 2), P(i - 1), node};
                ctl[0] = previous;
                // Flattening keeps the end points and stays within the controls' box, so a
                // measure that holds that box grown by the nib needs no polygon of the curve.
                if (settings_.thick && !dashed_ && Held(ctl, 4, nibReach_)) {
                    if (!haveFirst && !Same(ctl[0], ctl[3])) firstDir = Sub(ctl[1], ctl[0]), haveFirst = true;
                } else {
                    POINT flat[kGdiMaxCurvePieces + 1];
                    const int n = out_->Flatten(ctl, flat);
                    if (!haveFirst && !Same(flat[0], flat[n]))
                        firstDir = Sub(ctl[1], ctl[0]), haveFirst = true;
                    if (!settings_.thick && !dashed_ && batchCount_ >= kFlushBeforeCurve) BatchFlush();
                    if (settings_.thick && !dashed_) {
                        CurvePolygon(flat, n);
                    } else {
                        for (int k = 1; k <= n; ++k)
                            Piece(flat[k - 1], flat[k]);
                    }
                }
                lastDir = Sub(ctl[3], ctl[2]);
            } else {
                if (!settings_.thick && !dashed_ && batchCount_ >= kGdiSubpathPoints) BatchFlush();
                if (!haveFirst && !Same(previous, node)) firstDir = Sub(node, previous), haveFirst = true;
                Piece(previous, node);
                if (!Same(previous, node)) lastDir = Sub(node, previous);
            }
            previous = node;
            if (i < e - 1 && Drawing()) Join(i);
        }
        if (closed_ && !Same(previous, P(s))) {
            if (Drawing()) Join(e - 1);
            const POINT first = P(s);
            if (!settings_.thick && !dashed_ && batchCount_ >= kGdiSubpathPoints) BatchFlush();
            Piece(previous, first);
            lastDir = Sub(first, previous);
        }
        if (closed_ && Drawing()) Join(s);
        if (dashed_) {
            DashEnd();
        } else if (!settings_.thick) {
            if (batchCount_ >= 2) out_->Polyline(settings_.batch, batchCount_);
            batchCount_ = 0;
        } else if (!closed_ && settings_.thick && haveFirst) {
            Cap(P(s), {-firstDir.x, -firstDir.y});
            Cap(P(e - 1), lastDir);
        }
        // A subpath of no length (a closed point, or points all in one place) strokes as
        // PostScript strokes it: round caps a whole dot, square caps a square along x (it has no
        // direction of its own), butt caps nothing. A lone open point strokes nothing.
        if (!haveFirst && (closed_ || !single) && Drawing()) {
            Cap(P(s), {-1, 0});
            Cap(P(s), {1, 0});
        }

        if (outline_->startArrow && !closed_) {
            POINT after;
            Vec dir = {-1, 0};
            if (!single && After(s, &after)) dir = Sub(points_[s], after);
            if (single) dir = {1, 0};
            if (!single || !(types_[s] & kNodeClose)) DrawArrow(outline_->startArrow, points_[s], dir, true);
        }
        if (endArrow) DrawArrow(outline_->endArrow, endAnchor, endDir, false);
    }
};

} // namespace

Reaches ThickReaches(const UdxOutline* outline, const PenMatrices& pen) {
    // Each rounding to the unit adds at most a half; the sums below keep a half to spare,
    // far more than the last bits of the norm's arithmetic.
    const double nib = NibReach(pen);
    Reaches r;
    r.nib = Margin(nib + 1);
    // A cap's points are the end plus a n + b t (|a|, |b| <= 1: a square cap's corners, and every
    // point of a round cap's curve, whose flattening rounds exact curve points), the nib offsets
    // n and t of two perpendicular pen-space vectors of length 256. Along either axis |n| + |t|
    // is at most 1.41 times their root sum of squares, the nib matrix's row times 256, no more
    // than the nib's reach; the controls' rounding, twice over, and the points' add 1.5.
    r.cap = Margin(nib * 1.4142136 + 2);
    // A bevel's corners are nib offsets of the joint; only a miter reaches further.
    r.join = outline->join == 1 ? r.cap : outline->join == 0 ? Margin(nib * kMiterLimit + 2) : r.nib;
    return r;
}

int32_t MiterReach(const PenMatrices& pen, const PathNodeType* types, const POINT* points, int count) {
    // The longest pen-space reach of a join, 256 being a bevel's (a nib offset).
    double longest = 256;
    auto joint = [&](int i, int s, int e, bool closed) {
        const POINT p = points[i];
        const auto at = [points](int k) { return points[k]; };
        POINT before, after;
        if (!Neighbour(at, i, s, e, closed, -1, &before) || !Neighbour(at, i, s, e, closed, 1, &after))
            return;
        // As the join works its miter out: pen-space normals p and q of length 256, whose sum
        // scaled by 256^2 / (256^2 + p.q) reaches the miter point. Past the limit the join is
        // a bevel; held to the limit, the bound stands whichever way a join near it goes.
        const Vec pu = PenUnit(pen, Sub(p, before)), qu = PenUnit(pen, Sub(after, p));
        const Vec a = {-pu.y, pu.x}, b = {-qu.y, qu.x};
        const double sum = 65536.0 + a.x * b.x + a.y * b.y;
        const double miter =
            sum > 0 ? Length({(a.x + b.x) * 65536.0 / sum, (a.y + b.y) * 65536.0 / sum}) : 256 * kMiterLimit;
        longest = std::max(longest, std::min(miter, 256 * kMiterLimit));
    };
    // The walk joins at the nodes inside each subpath, and at both ends of a closed one.
    for (int s = 0; s < count;) {
        int e = s + 1;
        while (e < count && !NodeIsStart(types[e]))
            ++e;
        const bool closed = (types[s] & kNodeClose) != 0;
        for (int i = s; i < e; ++i) {
            const bool inside = i > s && i < e - 1 && !NodeIsControl(types[i]);
            if ((inside || (closed && (i == s || i == e - 1))) && !(types[i] & kNodeAttrMask))
                joint(i, s, e, closed);
        }
        s = e;
    }
    return Margin(NibReach(pen) * longest / 256 + 2);
}

Vec Apply(const double m[4], Vec v) {
    return {m[0] * v.x + m[1] * v.y, m[2] * v.x + m[3] * v.y};
}

bool IsDashed(const UdxOutline* outline) {
    if (!(outline->flags & kOutlineDashed) || outline->dashCount < 1 ||
        outline->dashCount > kOutlineMaxDashes)
        return false;
    for (int i = 0; i < outline->dashCount; ++i)
        if (outline->dashes[i] != 0) return true;
    return false;
}

void MakePenMatrices(const UdxOutline* outline, bool penDetail, PenMatrices* out) {
    const double identity[4] = {1, 0, 0, 1};
    std::memcpy(out->space, identity, sizeof identity);
    std::memcpy(out->nib, identity, sizeof identity);
    if (outline->aspect == 0) return;
    double linear[4] = {1, 0, 0, 1};
    if (outline->flags & kOutlineFollowsMatrix) {
        double a, b, c, d;
        TransfoGetLinear(&outline->matrix, &a, &b, &c, &d);
        // x' = a x + c y, y' = b x + d y
        linear[0] = a, linear[1] = c, linear[2] = b, linear[3] = d;
    }
    const double det = linear[0] * linear[3] - linear[1] * linear[2];
    double inverse[4] = {1, 0, 0, 1};
    if (std::fabs(det) > 1e-12)
        inverse[0] = linear[3] / det, inverse[1] = -linear[1] / det, inverse[2] = -linear[2] / det,
        inverse[3] = linear[0] / det;
    const double width = std::fabs(double(outline->width));
    if (penDetail && outline->aspect != 100) {
        const double angle = outline->nibAngle * kMicroDegree;
        const double c = std::cos(angle), s = std::sin(angle);
        const double rotateBack[4] = {c, s, -s, c};
        const double rotate[4] = {c, -s, s, c};
        const double squash[4] = {100.0 / outline->aspect, 0, 0, 1};
        const double stretch[4] = {outline->aspect * width / 51200.0, 0, 0, width / 512.0};
        double m[4];
        Multiply(rotateBack, inverse, m);
        Multiply(squash, m, out->space);
        Multiply(rotate, stretch, m);
        Multiply(linear, m, out->nib);
    } else {
        const double scale[4] = {width / 512.0, 0, 0, width / 512.0};
        std::memcpy(out->space, inverse, sizeof inverse);
        Multiply(linear, scale, out->nib);
    }
}

void Walk(Output* out, const PathNodeType* types, const POINT* points, int count, const UdxOutline* outline,
          const WalkSettings& settings) {
    if (count < 1) return;
    Walker walker(out, outline, settings);
    walker.Run(types, points, count);
}

} // namespace outline

int ArrowShapeLock(uint32_t handle, ArrowShapeView* shape) {
    if (!handle) return 0;
    const int32_t bytes = MemSize(handle);
    auto* block = static_cast<const uint8_t*>(MemLock(handle, 0));
    if (!block) return 0;
    if (bytes < 10) {
        MemUnlock(handle);
        return 0;
    }
    uint16_t count, offset;
    std::memcpy(&shape->size, block, 4);
    std::memcpy(&count, block + 4, 2);
    std::memcpy(&offset, block + 6, 2);
    const int64_t pointsAt = int64_t(offset) + 4;
    if (10 + int64_t(count) > bytes || pointsAt + 8 * int64_t(count) > bytes || pointsAt % 4 != 0) {
        MemUnlock(handle);
        return 0;
    }
    shape->count = count;
    shape->types = block + 10;
    shape->points = reinterpret_cast<const POINT*>(block + pointsAt);
    return 1;
}
