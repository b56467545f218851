// The filter base and the two permanent layers the factory puts over a driver that lacks their
// features: the clip-stack layer, which keeps the region stack and clips shapes itself when the
// driver refuses a region, and the complex-object filter, which turns fills and outlines the
// driver cannot take into simpler operations.
#pragma once

#include "cliparea.h"
#include "udxdev.h"
#include "udxgdi.h"

#include <vector>

// The text group a layer draws as glyph curves itself instead of forwarding it.
struct UdxTextState {
    UdxStyle style{};
    TransfoMatrix matrix{};
    WorldRect box{};
    UdxTextAttributes attributes{};
    int tiny = 0;
    int held = 0; // 1 while a group is drawn here rather than forwarded
    // Keeps the group's style (null parts of a later style keep what is there), matrix and box.
    void Begin(const UdxStyle* groupStyle, const TransfoMatrix* groupMatrix, const WorldRect* groupBox);
    // Releases any font and realises one for the words and the group's matrix.
    void Realize(int font, uint32_t fontStyle, int size, int angle);
    void Release();
    // Each character's glyph outline drawn by PolyCurve on the device, with the group's style:
    // kUdxOk, or `failure` when a glyph cannot be had or drawn.
    int DrawGlyphs(UdxDevice* device, int count, const uint16_t* characters, const WorldPoint* positions,
                   int failure);
    // The characters as curves on the device (as bars when too small to read): 0 or 100.
    int DrawAsCurves(UdxDevice* device, int count, const uint16_t* characters, const WorldPoint* positions);
};

// Base of every pass-through layer: forwards the drawing operations without testing for a next
// layer (a filter always stands over one).
class UdxFilter : public UdxDevice {
  public:
    UdxFilter() = default;

    UdxDevice* CloneOnto(UdxDevice* driver) override;
    int IsRectVisible(const WorldRect* rect) override;
    int BeginTextObject(void* textObject) override;
    int EndTextObject() override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                  const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                  const WorldRect* box) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int SetTextFillOutline(const UdxStyle* style) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) override;
    int RemoveLastClippingRegion() override;
    int ClearClipping() override;

  protected:
    // Rectangle and Ellipse as paths drawn by PolyCurve on this layer.
    int RectangleAsPath(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                        const WorldRect* bounds, WorldRect* extent);
    int EllipseAsPath(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                      int pie, int angle, const WorldRect* bounds, WorldRect* extent);
};

class UdxClipStackLayer : public UdxFilter {
  public:
    UdxClipStackLayer(int flatteningLevel, int miter);
    ~UdxClipStackLayer() override;

    int IsRectVisible(const WorldRect* rect) override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                  const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                  const WorldRect* box) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) override;
    int RemoveLastClippingRegion() override;
    // Ends every region of the stack, then passes the call on to the driver.
    int ClearClipping() override;
    int IsDeviceClipSet() override;
    int IsClipEmulated() override;
    UdxDevice* GetClipLayer() override;
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override;
    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override;

    void SetMiterParameter(int value) { miter = value; }

    int geometryPasses = 1;
    int driverClipSet = 0;
    ClipShape shape{};
    WorldRect bounds{};
    ClipArea intersection{};
    ClipStackNode* stack = nullptr;
    int level = 1;
    int miter = 100;

  private:
    // Folds the node just pushed into the intersection, keeping the one under it; false when
    // memory is short (nothing changed).
    bool FoldIn(ClipStackNode* node);
    // The intersection's clipper shape and bounding rectangle.
    void Reshape();
    // Hands the intersection to the driver, or clips here when it refuses and emulation is
    // allowed; 600 after undoing the push otherwise.
    int SetIntersection(ClipStackNode* node, int allowEmulation);
    // Takes the top node off, and with `restore` the intersection under it back.
    void DeleteLast(bool restore);
    // The flags of the level now on top, after a pop on a driver that keeps one clip per level.
    void RestoreFromLevel();
    int ClippedSolid(const WorldPoint* points, const PathNodeType* types, int count,
                     const ColorRecord* colour, bool stroke);
    // The image as a pattern fill of its place, for a clip the driver cannot draw images through.
    int DrawImageAsPattern(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                           const TransfoMatrix* placement, const WorldRect* imageBounds, UdxWord word1,
                           UdxWord word2);

    std::vector<PathNodeType> nodeTypes_;
    ClipStackNode* top_ = nullptr; // the stack's last node
    std::vector<ClipArea> below_;  // the intersection under each level, the top's last
    UdxTextState text_;
};

class UdxComplexObjectFilter : public UdxFilter {
  public:
    explicit UdxComplexObjectFilter(int miter);
    ~UdxComplexObjectFilter() override { text_.Release(); }

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;

    int SetMiterParameter(int value);
    // An absolute copy of a bitmap or vector fill whose tile size is relative to the object: 1
    // when `copy` was written, 0 when the fill is not such a fill.
    static int MakeTileAbsolute(const UdxFill* fill, const WorldRect* bounds, UdxFill* copy);

    int fountainSteps = 0;
    int level = 1;
    int miter = kUdxDefaultMiter;

    // Whether text (kind 1) or a shape must be emulated here rather than drawn by the next layer.
    int NeedsEmulation(int kind, const UdxFill* fill, const UdxOutline* outline, const TransfoMatrix* matrix,
                       bool force);

  private:
    UdxTextState text_;      // held: the group is emulated
    int groupForwarded_ = 0; // BeginTextGroup reached the next layer
    int EmulateFill(const UdxFill* fill, int count, const WorldPoint* points, const PathNodeType* types,
                    const WorldRect* bounds);
    int ClipToPath(int count, const WorldPoint* points, const PathNodeType* types);
    int Grey(int count, const WorldPoint* points, const PathNodeType* types);
    // An image with a one-bit mask, in opaque pieces when the next layer cannot take the mask.
    int DrawMasked(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                   const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1, UdxWord word2);
};

// The place of an image: the part of its rectangle that shows (cut to the bounds) mapped through
// its placement (when given) as a closed 5-node path, and the path's box. The placement applies
// about the left-bottom corner of the bounds (of the rectangle without them), as every device
// applies it to the image. Nothing shows: a path of the rectangle's corner only.
struct UdxImagePlace {
    POINT points[5];
    PathNodeType types[5];
    WorldRect box;
    UdxImagePlace(const WorldRect& rect, const TransfoMatrix* placement, const WorldRect* bounds);
};

// A polygon clip area of a path; it borrows the path's arrays and is not freed.
ClipArea UdxPathClipArea(int count, const WorldPoint* points, const PathNodeType* types);
