// Integer geometry shared by the band clipping, the fountain banding and the welding: side
// tests and segment crossings that are exact for 32-bit coordinates, crossing parameters, and
// the splitting and flattening of cubic Bezier segments.
//
// Computed coordinates are rounded to the nearest integer with halves away from zero. Every
// function here is pure except BezierHalve, whose work area is module storage.
#pragma once

#include "nodepath.h"

#include <cstdint>

struct CgiContext;

// Rounds half away from zero, held within the 32-bit range.
int32_t GeoRound(double v);

// a*d - b*c and c*b - d*a, formed without loss and then kept as doubles.
double GeoCross(int64_t a, int64_t b, int64_t c, int64_t d);
double GeoCrossReversed(int64_t a, int64_t b, int64_t c, int64_t d);
// Positive when p lies left of the directed segment s[0] -> s[1], negative right, 0 on its line.
double GeoSide(const POINT* s, POINT p);

// The result word of GeoSegmentCross: exactly one kind bit and, for segments that are not
// parallel, detail bits.
enum GeoCrossFlags : uint16_t {
    kGeoApart = 0x0001,     // neither meets the other's line
    kGeoOneMeets = 0x0002,  // exactly one meets the other's line
    kGeoIntersect = 0x0004, // each meets the other's line
    kGeoCollinear = 0x0008, // both ends of B on A's line (or A of zero length)
    kGeoAMeetsB = 0x0010,   // A meets B's line
    kGeoBPassesBefore = 0x0020,
    kGeoBPassesBeyond = 0x0040,
    kGeoAStartOnB = 0x0080,
    kGeoAEndOnB = 0x0100,
    kGeoBMeetsA = 0x0200,
    kGeoAPassesBefore = 0x0400,
    kGeoAPassesBeyond = 0x0800,
    kGeoBStartOnA = 0x1000,
    kGeoBEndOnA = 0x2000,
};

// out = start + round(t * (end - start)) per coordinate.
void GeoSegmentPointAt(POINT start, POINT end, const double* t, POINT* out);
// Classifies segments a[0] -> a[1] and b[0] -> b[1]; the crossing point of their lines is
// written for kinds kGeoOneMeets and kGeoIntersect only.
uint16_t GeoSegmentCross(const POINT* a, const POINT* b, POINT* out);
// Parameters of the meeting of A = (x1, y1) -> (x3, y3) and B = (x5, y5) -> (x7, y7): 1 when
// they meet, exactly 0 and 1 at the ends. Collinear segments get codes instead (0 A's start lies
// on B, 1 A's end does, -1 neither; likewise u), and 0 when both codes are -1.
int GeoSegmentParams(int32_t x1, int32_t y1, int32_t x3, int32_t y3, int32_t x5, int32_t y5, int32_t x7,
                     int32_t y7, double* t, double* u);
// Whether a crossing that GeoSegmentCross found is recorded, with its parameters on both
// segments and where it lies (0 inside, 1 at B's start, 2 at both starts, 3 at A's start).
int GeoCrossingParams(const POINT* a, const POINT* b, POINT* p, double* ta, double* tb, uint16_t flags,
                      int32_t* startKind);
// |px - x1| / |x2 - x1|, or along y for a vertical segment; 0 for a segment of zero length.
double GeoSegmentParamOfPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
double GeoDistanceSquared(POINT p, POINT q);
// 1 when p lies no farther from either end of s than the ends lie from each other.
int GeoPointWithinSegment(POINT p, const POINT* s);
// 1 when p and q do not lie strictly on opposite sides of s; a point on the line is on both.
int GeoSameSide(const POINT* s, POINT p, POINT q, double* sideP, double* sideQ, int* pOnLine, int* qOnLine);

// Two-table references: bit 15 picks the second table, the rest is the index.
constexpr int32_t kGeoSecondTable = 0x8000;
inline bool GeoRefIsSecond(int32_t ref) {
    return (ref & kGeoSecondTable) != 0;
}
inline int32_t GeoRefIndex(int32_t ref) {
    return GeoRefIsSecond(ref) ? (ref & 0x7FFF) : ref;
}
template <typename T> T* GeoRefEntry(T* first, T* second, int32_t ref) {
    return GeoRefIsSecond(ref) ? &second[ref & 0x7FFF] : &first[ref];
}

// --- cubic Bezier segments (four points: start, two controls, end) --------------------------
struct GeoBox {
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
};

// Maps points for BezierFlattenAdaptive: map(count, source, destination, userData).
struct PointMapper {
    void* userData;
    void* spare;
    void (*map)(int32_t count, const POINT* source, POINT* destination, void* userData);
};
void CallbackRecordInvoke(int32_t count, const POINT* source, POINT* destination, const PointMapper* mapper);

void BezierSplit(const POINT* p, const double* t, POINT* left, POINT* right);
// The part of p from t1 to t2 (t1 < t2); the whole segment when t1 lies within 1e-8 of 1.
void BezierSection(const POINT* p, const double* t1, const double* t2, POINT* out);
GeoBox* BezierControlBox(GeoBox* box, const POINT* p);
// 4, 8, 16 or 32 pieces by the larger extent of the control box, in device units when a
// context is given.
int32_t BezierPieceCount(const CgiContext* context, const POINT* p);
int32_t BezierPieceCountMapped(const PointMapper* mapper, const POINT* p, int32_t level);
// Writes n + 1 points of p halved into n pieces (n a power of two, at most 32), rounded half
// away from zero; returns n.
int32_t BezierHalve(const POINT* p, POINT* out, int32_t n);
int32_t BezierHalveLocal(const POINT* p, POINT* out, int32_t n);
// The 2^depth + 1 points of p halved depth times (0-5), truncated toward zero.
void BezierHalveTruncated(const POINT* p, int32_t depth, POINT* out);
// The piece count for the level (halved once per level above 1, at least 2) and count + 1
// points of the flattened segment.
int32_t BezierFlattenAdaptive(const PointMapper* mapper, const POINT* p, POINT* out, int32_t level);
