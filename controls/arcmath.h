// The arcball's geometry: vectors and unit quaternions, the screen-to-ball mapping, and the drag
// state that turns two points on the virtual sphere into a rotation, with Ctrl constraining the
// drag to great circles about a few axes and snapping directions to 7.5-degree steps.
#pragma once

#include <cstdint>

struct Vector3D {
    double x = 0, y = 0, z = 0;
};

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

constexpr double kArcEpsilon = 2.220446049250313e-16;
constexpr double kArcTidy = 2.220446049250313e-13;

double Dot(const Vector3D& a, const Vector3D& b);
Vector3D Cross(const Vector3D& a, const Vector3D& b);
// Divides by the length and returns 1 when it is above the epsilon; otherwise 0, unchanged.
int Normalize(Vector3D& v);
void TidyVector(Vector3D& v);
void TidyQuaternion(Quaternion& q);
Quaternion QuatMultiply(const Quaternion& p, const Quaternion& q);
Quaternion QuatFromBallPoints(const Vector3D& from, const Vector3D& to);
Vector3D RotateVector(const Quaternion& q, const Vector3D& v);
// The vector part of q v: turns a vector perpendicular to q's axis about it.
Vector3D StepVector(const Quaternion& q, const Vector3D& v);
double QuatAngle(const Quaternion& q);
// Rounds to a multiple of pi / n, half away from zero; 0 stays 0.
double SnapAngle(double angle, int n);
void SnapDirection(Vector3D& v);
// v less its component along the axis, normalised and turned to face the viewer; the fallback
// when nothing is left.
Vector3D ProjectOnAxis(const Vector3D& v, const Vector3D& axis, const Vector3D& fallback);

struct BallMapping {
    double sx = 1, sy = 1;
    int32_t cx = 0, cy = 0;

    Vector3D ToBall(int px, int py) const;
    void ToClient(const Vector3D& v, int* px, int* py) const;
    // The ball point under a client point; outside the ball, the nearest point of the rim.
    Vector3D MouseToSphere(int px, int py) const;
};

// The ball's radius for a client size: half the smaller side less 8 (1 for small sizes).
int ArcballRadius(int width, int height);

inline constexpr int kArcAxisCount = 5;
inline constexpr int kArcPoleCount = 9;
const Vector3D& ArcAxis(int index);
const Vector3D& ArcPole(int index);
// The allowed axes of a pole, ended by -1 (at most 4).
const int* ArcPoleAxes(int index);

// The drag of one press: where it began, where it is, the rotation between.
struct ArcballDrag {
    bool snapped = false;
    int axis = 0;
    int snap = 0;
    Vector3D from, to;
    Quaternion rotation;

    void PickStart(const BallMapping& view, bool control, int px, int py);
    void Update(const BallMapping& view, bool control, int px, int py);

  private:
    void ConstrainFrom();
    void ConstrainTo();
};
