/*
 * Turns mouse positions over a ball into a rotation. A client point is scaled to ball units and
 * lifted onto the unit sphere; ArcballDrag keeps the press point and the current point and
 * combines them into a quaternion. PickStart must run before Update, which reads the start point,
 * the snapped flag and the pole index it left behind. The constraint steps share the two tables
 * below, whose vectors have unit length because the projection relies on it.
 */
#include "arcmath.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kHalfRoot = 0.7071067811865476;
constexpr double kPi = 3.14159265358979323846;

// Axis 0 points at the viewer; the other four lie in the screen plane, 45 degrees apart. The pole
// table refers to them by index, so the order matters.
const Vector3D kAxes[kArcAxisCount] = {
    {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {kHalfRoot, kHalfRoot, 0}, {-kHalfRoot, kHalfRoot, 0},
};

// A snap point with the indices of axes perpendicular to it, ended by -1. The first entry must be
// a real axis, since PickStart takes it unchecked.
struct Pole {
    Vector3D point;
    int axes[5];
};

const Pole kPoles[kArcPoleCount] = {
    {{0, 0, 1}, {1, 2, 3, 4, -1}},
    {{1, 0, 0}, {0, 1, -1, -1, -1}},
    {{-1, 0, 0}, {0, 1, -1, -1, -1}},
    {{0, 1, 0}, {0, 2, -1, -1, -1}},
    {{0, -1, 0}, {0, 2, -1, -1, -1}},
    {{-kHalfRoot, kHalfRoot, 0}, {0, 3, -1, -1, -1}},
    {{kHalfRoot, -kHalfRoot, 0}, {0, 3, -1, -1, -1}},
    {{kHalfRoot, kHalfRoot, 0}, {0, 4, -1, -1, -1}},
    {{-kHalfRoot, -kHalfRoot, 0}, {0, 4, -1, -1, -1}},
};

double Length(const Vector3D& v) {
    return std::sqrt(Dot(v, v));
}

} // namespace

double Dot(const Vector3D& a, const Vector3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int Normalize(Vector3D& v) {
    double length = Length(v);
    if (length <= kArcEpsilon) return 0;
    v = {v.x / length, v.y / length, v.z / length};
    return 1;
}

void TidyVector(Vector3D& v) {
    for (double* c : {&v.x, &v.y, &v.z})
        if (std::fabs(*c) < kArcTidy) *c = 0;
}

void TidyQuaternion(Quaternion& q) {
    for (double* c : {&q.x, &q.y, &q.z})
        if (std::fabs(*c) < kArcTidy) *c = 0;
    if (std::fabs(q.w) < kArcEpsilon) q.w = 0;
}

// The Hamilton product, so order matters: used as a rotation, the result applies q first and then
// p.
Quaternion QuatMultiply(const Quaternion& p, const Quaternion& q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// For unit points an angle t apart this holds sin t along the axis and cos t in w, which is a
// rotation by 2t: points 45 degrees apart turn the body by 90.
Quaternion QuatFromBallPoints(const Vector3D& from, const Vector3D& to) {
    Vector3D axis = Cross(from, to);
    return {axis.x, axis.y, axis.z, Dot(from, to)};
}

// Computes q v q*; the conjugate equals the inverse only while q has unit length.
Vector3D RotateVector(const Quaternion& q, const Vector3D& v) {
    Quaternion r = QuatMultiply(QuatMultiply(q, {v.x, v.y, v.z, 0}), {-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}

// The one-sided product turns by half of q's angle, so a drag's rotation carries its from onto its
// to.
Vector3D StepVector(const Quaternion& q, const Vector3D& v) {
    Quaternion r = QuatMultiply(q, {v.x, v.y, v.z, 0});
    return {r.x, r.y, r.z};
}

double QuatAngle(const Quaternion& q) {
    return 2 * std::acos(q.w);
}

double SnapAngle(double angle, int n) {
    // Zero would otherwise take the -0.5 branch and come back as negative zero.
    if (angle == 0) return 0;
    // With n = 24 a step is 7.5 degrees: 12 degrees gives 1.6 + 0.5, cut to 2, hence 15 degrees.
    double k = std::trunc(angle * n / kPi + (angle > 0 ? 0.5 : -0.5));
    return k * kPi / n;
}

// Snaps the longitude and the angle from z separately, then rebuilds a unit vector. A zero vector
// becomes (0, 0, 1).
void SnapDirection(Vector3D& v) {
    double theta = (v.x == 0 && v.y == 0) ? 0 : std::atan2(v.y, v.x);
    double length = Length(v);
    double phi = length <= kArcEpsilon ? 0 : std::acos(v.z / length);
    theta = SnapAngle(theta, 24);
    phi = SnapAngle(phi, 24);
    v = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
}

Vector3D ProjectOnAxis(const Vector3D& v, const Vector3D& axis, const Vector3D& fallback) {
    // The axis must have unit length, or the component removed here has the wrong size.
    double along = Dot(axis, v);
    Vector3D p = {v.x - along * axis.x, v.y - along * axis.y, v.z - along * axis.z};
    if (Length(p) <= kArcEpsilon) return fallback;
    Normalize(p);
    if (p.z < 0) p = {-p.x, -p.y, -p.z};
    return p;
}

Vector3D BallMapping::ToBall(int px, int py) const {
    return {(px - cx) / sx, (py - cy) / sy, 0};
}

// Truncation happens before the centre is added, so points mirrored about the centre land on
// mirrored pixels.
void BallMapping::ToClient(const Vector3D& v, int* px, int* py) const {
    *px = static_cast<int>(std::trunc(sx * v.x)) + cx;
    *py = static_cast<int>(std::trunc(sy * v.y)) + cy;
}

Vector3D BallMapping::MouseToSphere(int px, int py) const {
    Vector3D v = ToBall(px, py);
    double r2 = v.x * v.x + v.y * v.y;
    if (r2 <= 1) {
        v.z = std::sqrt(1 - r2);
    } else {
        double r = std::sqrt(r2);
        // Off the ball, (3, 4) has length 5 and becomes the rim point (0.6, 0.8, 0).
        v = {v.x / r, v.y / r, 0};
    }
    return v;
}

int ArcballRadius(int width, int height) {
    int r = (width < height ? width : height) / 2;
    return r > 8 ? r - 8 : 1;
}

const Vector3D& ArcAxis(int index) {
    return kAxes[index];
}

const Vector3D& ArcPole(int index) {
    return kPoles[index].point;
}

const int* ArcPoleAxes(int index) {
    return kPoles[index].axes;
}

void ArcballDrag::PickStart(const BallMapping& view, bool control, int px, int py) {
    snapped = false;
    from = view.MouseToSphere(px, py);
    if (!control) {
        axis = 0;
        return;
    }
    snapped = true;
    // The largest dot product marks the nearest pole; on a tie the earlier one stays.
    double best = 0;
    snap = 0;
    for (int i = 0; i < kArcPoleCount; ++i) {
        double d = Dot(kPoles[i].point, from);
        if (d > best) {
            best = d;
            snap = i;
        }
    }
    from = kPoles[snap].point;
    axis = kPoles[snap].axes[0];
}

// For a press made without Ctrl: moves the start onto the closest great circle among the five axes
// and records that axis.
void ArcballDrag::ConstrainFrom() {
    if (snapped) return;
    double best = 0;
    Vector3D chosen = from;
    for (int i = 0; i < kArcAxisCount; ++i) {
        Vector3D p = ProjectOnAxis(from, kAxes[i], from);
        double d = Dot(p, from);
        if (d > best) {
            best = d;
            axis = i;
            chosen = p;
        }
    }
    from = chosen;
}

// For a press snapped to a pole: tries just that pole's axes. From (1, 0, 0), a point (0.6, 0,
// 0.8) scores 0.6 about axis 0 and 1 about axis 1, so axis 1 wins.
void ArcballDrag::ConstrainTo() {
    if (!snapped) return;
    double best = 0;
    Vector3D chosen = to;
    for (int k = 0; k < 5; ++k) {
        int i = kPoles[snap].axes[k];
        if (i < 0) continue;
        Vector3D p = ProjectOnAxis(to, kAxes[i], from);
        double d = Dot(p, to);
        if (d > best) {
            best = d;
            axis = i;
            chosen = p;
        }
    }
    to = chosen;
}

void ArcballDrag::Update(const BallMapping& view, bool control, int px, int py) {
    to = view.MouseToSphere(px, py);
    if (control) {
        // The start is settled first because ConstrainTo uses it as its fallback. The changed
        // start stays in the drag for later updates.
        ConstrainFrom();
        SnapDirection(from);
        ConstrainTo();
        SnapDirection(to);
    }
    rotation = QuatFromBallPoints(from, to);
    TidyQuaternion(rotation);
}
