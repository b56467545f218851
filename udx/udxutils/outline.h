// The pen model and path walk shared by the GDI outline renderer and the outline emulation on
// device operations: one walker, two outputs.
#pragma once

#include "udxgdi.h"

namespace outline {

struct Vec {
    double x, y;
};

// Pen-space matrix (world vectors into a space where the nib is a circle) and nib matrix (a
// pen-space vector of length 256 to the nib's half-width offset), row-major 2 x 2.
struct PenMatrices {
    double space[4];
    double nib[4];
};
void MakePenMatrices(const UdxOutline* outline, bool penDetail, PenMatrices* out);
// How far, in world units along either axis, the shapes of a thick outline's walk reach from
// the path's points (curve controls included), each -1 when too far to tell: its pieces, its
// caps (and round joins) and its joins. Arrowheads aside, no shape of the walk reaches further
// than all three.
struct Reaches {
    int32_t nib, cap, join;
};
Reaches ThickReaches(const UdxOutline* outline, const PenMatrices& pen);
// How far the miter joins of a thick outline without arrowheads reach from the path's points:
// each no further than its own turn's miter (a bevel where the limit cuts it). -1 when too far
// to tell.
int32_t MiterReach(const PenMatrices& pen, const PathNodeType* types, const POINT* points, int count);
// Whether the walk dashes the outline: the dashed flag with 1-10 entries, one of them nonzero
// (else it is solid, whatever the solid flag says).
bool IsDashed(const UdxOutline* outline);
Vec Apply(const double m[4], Vec v);

// Where the walk's shapes go.
class Output {
  public:
    virtual ~Output() = default;
    // A solid thin polyline (two or more points).
    virtual void Polyline(const POINT* points, int count) = 0;
    // One dash of a thin dashed outline.
    virtual void Dash(const POINT* points, int count) { Polyline(points, count); }
    // A filled polygon in the pen colour (thick pieces, caps, joins, closed arrowhead parts).
    virtual void Polygon(const POINT* points, int count) = 0;
    // An open arrowhead part too small to be stroked as quadrilaterals.
    virtual void Hairline(const POINT* points, int count) { Polyline(points, count); }
    // Pieces of a curve (n + 1 points written).
    virtual int Flatten(const POINT controls[4], POINT* out) = 0;
    // Whether an arrowhead whose stroke is `t` world units wide is too small to be stroked.
    virtual bool ArrowTooSmall(int32_t t) = 0;
    // Whether anything drawn within a world rectangle can show; an output that keeps every
    // shape (one that measures) answers true.
    virtual bool Shows(const WorldRect&) { return true; }
    // Whether the output only grows a box: the dashes of a straight piece between its first
    // and last stretches then add nothing and are passed over.
    virtual bool Measures() { return false; }
    // Whether a measuring output's box so far holds every one of the points grown by `margin`
    // on every side: a shape within that box then adds nothing to it.
    virtual bool Holds(const POINT*, int /*count*/, int32_t /*margin*/) { return false; }
};

// A pen and its reaches, worked out for an outline with pen detail.
struct PenReach {
    PenMatrices pen;
    Reaches reaches;
};

struct WalkSettings {
    bool thick;
    bool penDetail;
    POINT* batch;                    // room for kGdiSubpathPoints points
    const PenReach* known = nullptr; // the outline's pen, when the caller has it (pen detail only)
};

void Walk(Output* out, const PathNodeType* types, const POINT* points, int count, const UdxOutline* outline,
          const WalkSettings& settings);

} // namespace outline
