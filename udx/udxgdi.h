// The GDI renderers: paths flattened into polygons within the engine's work buffers, outlines
// stroked with the whole pen model (nibs, dashes, caps, joins, arrowheads), fills of uniform
// colours and fountains through clip regions or exclusive-or masking, and the GDI and display
// devices (types 1 and 2) that hand them paths and text.
#pragma once

#include "cgi.h"
#include "fontmgr.h"
#include "udxdrv.h"

// --- flattening and polygon output ---------------------------------------------------------
constexpr int kGdiPoolPoints = 12000;    // points of all polygons of one path
constexpr int kGdiPoolPolygons = 4000;   // polygons of one path (counts end with 0)
constexpr int kGdiSubpathScratch = 8000; // points of one subpath of straight lines
constexpr int kGdiSubpathPoints = 4000;  // points of one subpath with curves or a closing point
constexpr int kGdiMaxCurvePieces = 32;

// The polygons of one flattened path, in the engine's work buffers.
struct GdiPolygons {
    POINT* points;
    int32_t* counts; // 0-terminated
    int32_t* groups; // polygons per group
    int total;       // points
    int polygons;    // 0 when no subpath is closed
    int groupCount;
};

// 1 with the polygons; 0 when the engine's buffers are not there (engine not started).
int GdiFlattenPath(UdxGdiDesc* desc, const PathNodeType* types, const POINT* points, int count,
                   GdiPolygons* out);
int GdiBezierPieces(const CgiContext* context, const POINT controls[4], int level);
int GdiBezierPiecesFixed(const POINT controls[4], int level, int start);
// pieces + 1 points of the cubic, truncated toward zero; pieces capped at 32.
int GdiSubdivideBezier(const POINT controls[4], int pieces, POINT* out);
int GdiFlattenBezier(const CgiContext* context, const POINT controls[4], POINT* out, int level);
// GdiFlattenBezier for many curves on one context: what kind of context it is is asked once.
class GdiBezierFlattener {
  public:
    GdiBezierFlattener(const CgiContext* context, int level);
    // The pieces; pieces + 1 points in `out`.
    int operator()(const POINT controls[4], POINT* out) const;

  private:
    const CgiContext* context_;
    int level_;
    bool metafile_, mapped_;
};
void GdiPathBounds(const CgiContext* context, const POINT* points, int count, WorldRect* rect);
// The drawn-extent accumulator: the rectangle every polygon drawn grows (null: none). Returns
// the previous one.
WorldRect* GdiSetExtent(WorldRect* extent);
void GdiGrowExtent(const WorldRect* rect);
void GdiEmptyExtent(WorldRect* rect);
int GdiFillPolygons(const UdxGdiDesc* desc, const POINT* points, const int32_t* counts, int polygons,
                    int total);
int GdiPolyline(CgiContext* context, const POINT* points, int count);
int32_t GdiDeviceUnitX(const CgiContext* context, int32_t n);
int32_t GdiDeviceUnitY(const CgiContext* context, int32_t n);
int GdiRectsOverlap(const WorldRect* a, const WorldRect* b);
// DT_RASDISPLAY, DT_RASPRINTER (11 counted as 2), DT_METAFILE...; 0 without a context.
int GdiTechnology(const CgiContext* context);

// --- outlines ------------------------------------------------------------------------------
typedef void (*GdiPolygonSink)(const POINT* points, int count, void* desc);
// The join parameter of the descriptors is taken and not used: every device joins alike, a miter
// up to PostScript's miter limit of 10 and a bevel beyond it.
int GdiRenderOutline(CgiContext* context, const PathNodeType* types, const POINT* points, int count,
                     const UdxOutline* outline, int level, int joinParameter, GdiPolygonSink sink,
                     void* desc);
int32_t GdiOutlineExtent(const UdxOutline* outline);
int GdiOutlineIsThick(const CgiContext* context, const UdxOutline* outline, int32_t* penSize);
// The arrowhead's transform: scale (s, s) (mirrored in y for a start arrowhead), the line's
// direction, the anchor.
int GdiArrowSetback(const UdxOutline* outline, uint32_t arrow, int32_t penWidth);
// An arrowhead shape in its block: size (the setback at an arrow width of 127000), node count,
// offset of the points less 4, node types from byte 10, the points.
struct ArrowShapeView {
    int32_t size = 0;
    int count = 0;
    const PathNodeType* types = nullptr;
    const POINT* points = nullptr;
};
// 1 with the block locked (the caller unlocks the handle), 0 for none or a block that does not
// hold what it says.
int ArrowShapeLock(uint32_t handle, ArrowShapeView* shape);

// Outlines emulated on a device's solid operations (PolylineSolid, FillPolygonSolid,
// StrokePathSolid): 1, or 0 when the work block cannot be had.
int UdxRenderOutline(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                     const UdxOutline* outline, int level, int joinParameter);
// The work block of one outline emulation, in points.
constexpr int kUdxOutlineWorkPoints = 5000;
// As UdxRenderOutline, for a device that only measures what the outline covers: the dashes of
// a straight piece between its first and last stretches lie within theirs and are passed over.
// `work` (kUdxOutlineWorkPoints points) is the caller's, kept from call to call: a device that
// measures every object of a picture would otherwise allocate and zero a block for each.
// `grown` (may be null) is the box the device has grown so far, read as the walk goes: a round
// cap within it is not flattened. `thick`: UdxOutlineIsThick(device, -1, outline), which the
// caller has worked out already, as it may have the pen (null: worked out here).
namespace outline {
struct PenReach;
}
int UdxMeasureOutline(UdxDevice* device, const PathNodeType* types, const POINT* points, int count,
                      const UdxOutline* outline, int level, int joinParameter, POINT* work,
                      const WorldRect* grown, bool thick, const outline::PenReach* pen = nullptr);
int UdxOutlineIsThick(UdxDevice* device, int threshold, const UdxOutline* outline);
int PathHasOpenSegment(int count, const PathNodeType* types);

// --- fills ---------------------------------------------------------------------------------
int GdiDrawPath(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                const UdxFill* fill, const UdxOutline* outline, UdxWord ignored, const WorldRect* box,
                WorldRect* extent);
int GdiPrepareFill(UdxGdiDesc* desc, const WorldRect* box, const UdxFill* fill, int mode);
int GdiRenderFill(UdxGdiDesc* desc, int count, const POINT* points, const PathNodeType* types,
                  const UdxFill* fill, const WorldRect* box);
int GdiComplexFill(UdxGdiDesc* desc, const POINT* points, int count, const WorldRect* pathBounds,
                   const WorldRect* box, const UdxFill* fill, int drawNow, const int32_t* counts,
                   int polygons, int prepare);
int GdiSelectClipRegion(UdxGdiDesc* desc, const POINT* points, int total, int polygons,
                        const int32_t* counts);
int GdiRestoreClipRegion(UdxGdiDesc* desc, int token);
int GdiFillPolygonColor(const UdxGdiDesc* desc, const POINT* points, int count, const ColorRecord* colour);

// --- fountains (draw now: through a clip region in copy mode; else one exclusive-or pass) ---
int GdiFountainLinear(const UdxGdiDesc* desc, const POINT* points, int count, const WorldRect* box,
                      const WorldRect* pathBounds, const FillFountain* fountain, int drawNow);
int GdiFountainRadial(const UdxGdiDesc* desc, const WorldRect* box, const WorldRect* pathBounds,
                      const FillFountain* fountain, int drawNow);
int GdiFountainConical(const UdxGdiDesc* desc, const WorldRect* box, const WorldRect* pathBounds,
                       const FillFountain* fountain, int drawNow);
int GdiFountainSquare(const UdxGdiDesc* desc, const POINT* points, int count, const WorldRect* box,
                      const WorldRect* pathBounds, const FillFountain* fountain, int drawNow);
// World units of one device pixel (at least 1).
int32_t GdiWorldPerPixel(const CgiContext* context);

// --- text ----------------------------------------------------------------------------------
struct UdxTextAttributes {
    int font;
    uint32_t style;
    int32_t size; // em, world units
    int32_t angle;
    FontHandle handle;
};

int GdiDrawTextFilled(UdxGdiDesc* desc, FontHandle font, const UdxTextAttributes* attributes,
                      const uint16_t* characters, int count, const POINT* positions,
                      const TransfoMatrix* matrix, const int32_t* angles, const UdxFill* fill,
                      const UdxOutline* outline, UdxWord word, const WorldRect* box, void* scratch);

// Runs of glyphs with a brush, the context's state saved around them: 1, or 0 when a run failed.
int GdiDrawTextRunsSaved(CgiContext* context, FontHandle font, UdxWord ignored, const uint16_t* characters,
                         int count, const POINT* positions, const TransfoMatrix* matrix,
                         const int32_t* angles, UdxWord ignored2, UdxWord ignored3, HBRUSH brush);

// Text helpers shared by the filter layers and drivers.
int TextIsTiny(UdxDevice* device, const UdxTextAttributes* attributes, const TransfoMatrix* matrix,
               int threshold);
int TextAsCurves(UdxDevice* device, FontHandle font, const UdxTextAttributes* attributes,
                 const uint16_t* characters, int count, const POINT* positions, const TransfoMatrix* matrix,
                 int32_t angle, const UdxStyle* style, const WorldRect* bounds, WorldRect* extent);
int TextDrawGreekBars(UdxDevice* device, FontHandle font, const UdxTextAttributes* attributes,
                      const uint16_t* characters, int count, const POINT* positions,
                      const TransfoMatrix* matrix, int32_t angle, const UdxStyle* style);
int TextDrawCapitals(UdxDevice* device, const UdxTextAttributes* attributes, const uint16_t* characters,
                     int count, const POINT* positions, const TransfoMatrix* matrix, int32_t angle,
                     const UdxStyle* style);
// A glyph outline made ready to draw, in the font manager's block: the glyph marker on its first
// node only, turned by the character angle about its origin, placed at the position under the
// text matrix. 0 when the font manager gives no outline.
struct PlacedGlyph {
    MemHandle block;
    int count;
    POINT* points;
    PathNodeType* types;
};
int TextGetPlacedGlyph(FontHandle font, uint16_t code, int32_t angle, const TransfoMatrix* matrix,
                       POINT position, PlacedGlyph* glyph);
void TextFreeGlyph(PlacedGlyph* glyph);
int NodeGlyphRun(const PathNodeType* types, int count);
int IsLowerAsciiLetter(uint16_t code);
int32_t OutlineReach(const UdxOutline* outline);

// --- the devices ---------------------------------------------------------------------------
UdxDevice* UdxGdiDeviceMake(UdxFront* front, void* descriptor);
UdxDevice* UdxDisplayDeviceMake(UdxFront* front, void* descriptor);
