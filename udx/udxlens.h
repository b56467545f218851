// Lenses: shapes whose inside shows what lies behind them recoloured, magnified, bulged or
// pinched, or with fills and outlines replaced. A page pre-pass records every lens shape into
// lens items (resolving overlaps); the replay filter left on the stack then draws each lens by
// pushing the filters of its effects and playing the lens procedure through them, clipped to the
// lens area. The procedures themselves are played by the caller's callbacks.
#pragma once

#include "udxemul.h"
#include "udxgdi.h"
#include "udxlensrec.h"

#include <memory>
#include <vector>

// One effect of a lens item.
class UdxLensEffect {
  public:
    enum Kind { kMatrix = 1, kColour = 2, kOverride = 3, kDistortion = 4 };
    UdxLensEffect(int kind, int key) : kind(kind), key(key) {}
    virtual ~UdxLensEffect() = default;

    virtual UdxLensEffect* Clone() const { return nullptr; }
    virtual int MovesPoints() const { return 0; }
    virtual int Distorts() const { return 0; }
    // 1 when this effect took over the other (which the caller then destroys).
    virtual int MergeFrom(UdxLensEffect*) { return 0; }
    virtual int TransformColor(int*, int*, int*) const { return 0; }
    // The path changed in place; the new count.
    virtual int TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>*) const {
        return static_cast<int>(points->size());
    }
    // Pushes this effect's filter directly below `above`: the filter, or null when it cannot be made.
    virtual UdxDevice* PushFilter(UdxDevice*) const { return nullptr; }
    virtual int TransformRect(WorldRect*) const { return 0; }

    int kind;
    int key;
};

class UdxMatrixLensEffect : public UdxLensEffect {
  public:
    UdxMatrixLensEffect(int key, const TransfoMatrix& m) : UdxLensEffect(kMatrix, key), matrix(m) {}
    UdxLensEffect* Clone() const override;
    int MovesPoints() const override { return 1; }
    int TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>* types) const override;
    UdxDevice* PushFilter(UdxDevice* above) const override;
    int TransformRect(WorldRect* rect) const override;
    TransfoMatrix matrix;
};

class UdxColorLensEffect : public UdxLensEffect {
  public:
    // Takes over the list.
    UdxColorLensEffect(int key, ColorFilterList* list) : UdxLensEffect(kColour, key), list(list) {}
    ~UdxColorLensEffect() override;
    UdxLensEffect* Clone() const override;
    int MergeFrom(UdxLensEffect* other) override;
    int TransformColor(int* red, int* green, int* blue) const override;
    UdxDevice* PushFilter(UdxDevice* above) const override;
    ColorFilterList* list;
};

class UdxOverrideLensEffect : public UdxLensEffect {
  public:
    UdxOverrideLensEffect(int key, const UdxOverrideParams& p) : UdxLensEffect(kOverride, key), params(p) {}
    UdxLensEffect* Clone() const override;
    int TransformColor(int* red, int* green, int* blue) const override;
    UdxDevice* PushFilter(UdxDevice* above) const override;
    UdxOverrideParams params;
};

// Bulges (positive amount) or pinches (negative) what lies inside a circle.
struct UdxDistortion {
    int32_t centreX, centreY, radius, amount;
    // The path cut where it crosses the circle, its lines made curves and every point moved.
    void Path(std::vector<POINT>* points, std::vector<PathNodeType>* types) const;
    POINT Point(POINT p) const;
};

class UdxDistortionLensEffect : public UdxLensEffect {
  public:
    UdxDistortionLensEffect(int key, const UdxDistortion& d)
        : UdxLensEffect(kDistortion, key), distortion(d) {}
    UdxLensEffect* Clone() const override;
    int MovesPoints() const override { return 1; }
    int Distorts() const override { return 1; }
    int TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>* types) const override;
    UdxDevice* PushFilter(UdxDevice* above) const override;
    int TransformRect(WorldRect*) const override { return 1; }
    UdxDistortion distortion;
};

class UdxLensEffectChain {
  public:
    UdxLensEffectChain() = default;
    UdxLensEffectChain(const UdxLensEffectChain&) = delete;
    UdxLensEffectChain& operator=(const UdxLensEffectChain&) = delete;
    // Takes the effect: merged into one already there, or appended.
    void Add(UdxLensEffect* effect);
    // Copies of the other chain's effects added in order: false when one cannot be copied.
    bool AddCopies(const UdxLensEffectChain& other);
    // White or any colour through every effect that changes colours.
    void TransformColor(int* red, int* green, int* blue) const;
    void TransformPoints(std::vector<POINT>* points, std::vector<PathNodeType>* types) const;
    void TransformRect(WorldRect* rect) const;

    std::vector<std::unique_ptr<UdxLensEffect>> effects;
    int movesPoints = 0;
    int distorts = 0;
};

struct UdxLensItem {
    int key = 0;
    int firstKey = 0; // the lens whose effects come first
    ClipArea area{};  // a closed polygon, owned
    WorldRect bounds{};
    int container = 0;
    UdxLensEffectChain chain;
    std::vector<int> overlaps;

    UdxLensItem() = default;
    UdxLensItem(const UdxLensItem&) = delete;
    UdxLensItem& operator=(const UdxLensItem&) = delete;
    ~UdxLensItem() { ClipAreaFree(&area); }
};

class UdxRecordList {
  public:
    std::vector<std::unique_ptr<UdxLensItem>> items;
    // Intersection items where lenses overlap, each after the items of its key.
    void ResolveOverlaps();
    // A deep copy, or null.
    UdxRecordList* Copy() const;
};

// A lens item of a lens shape: null when the record is not a lens or the area is empty.
std::unique_ptr<UdxLensItem> UdxMakeLensItem(const UdxLensRecord* lens, int count, const POINT* points,
                                             const PathNodeType* types, const WorldRect* bounds);

// Turns lens shapes into lens items; nothing reaches the next layer.
class UdxRecordFilter : public UdxFilter {
  public:
    // Records into the given list (cleared first, not owned) or into its own.
    explicit UdxRecordFilter(UdxRecordList* given);
    ~UdxRecordFilter() override;
    int IsRectVisible(const WorldRect*) override { return 1; }
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int QueryCapability(int code, const void* argument) override;
    // The list with overlaps resolved; the filter no longer owns it.
    UdxRecordList* TakeList();

    UdxRecordList* list = nullptr;
    int owned = 0;
    ClipStackNode* stack = nullptr;
    ClipArea intersection{};

  private:
    void Recompute();
};

// Draws each lens of the recorded list when its shape arrives.
class UdxReplayFilter : public UdxFilter {
  public:
    explicit UdxReplayFilter(UdxRecordList* list) : list(list) {}
    ~UdxReplayFilter() override { delete list; }
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;

    UdxRecordList* list;
    int nesting = 0;
};

// Stands over the effect filters of one lens item while the lens is drawn.
class UdxLensClipFilter : public UdxFilter {
  public:
    // Pushes the item's effect filters below `top` (this filter's place); `ok` false when one
    // could not be made.
    UdxLensClipFilter(UdxReplayFilter* replay, std::unique_ptr<UdxLensItem> item);
    ~UdxLensClipFilter() override;
    // Pushes the effect filters below this filter: false when one cannot be made.
    bool PushEffects();
    void PopEffects();
    int DrawLens(const UdxOutline* outline, int count, const WorldPoint* points, const PathNodeType* types,
                 const WorldRect* bounds);
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;

    UdxReplayFilter* replay;
    std::unique_ptr<UdxLensItem> item;
    UdxDevice* below = nullptr; // the layer below the effect filters
    int clipNesting = 0;

  private:
    int PaintBackground();
};

class UdxDistortionLensFilter : public UdxFilter {
  public:
    UdxDistortionLensFilter(const UdxDistortion& d, int key) : distortion(d), key(key) {}
    ~UdxDistortionLensFilter() override { text.Release(); }
    int QueryCapability(int code, const void* argument) override;
    void NotifyReleased(int lensKey) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) override;
    int AdoptNestedDevice(UdxDevice* nested) override;

    UdxDistortion distortion;
    int active = 1;
    int key;
    UdxTextState text;
};

class UdxOverrideLensFilter : public UdxFilter {
  public:
    UdxOverrideLensFilter(const UdxOverrideParams& p, int key);
    void NotifyReleased(int lensKey) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int AdoptNestedDevice(UdxDevice* nested) override;

    UdxOverrideParams params;
    int active = 1;
    int key;
    UdxOutline outline{};
    UdxFill fill{};
    UdxStyle current{};
    // The text group's styles, which layers below may keep until the group ends.
    UdxStyle text{};
    UdxStyle textStyle{};

  private:
    // The style with its fill and outline kept, removed or replaced, written to `out` (the style
    // itself while inactive).
    const UdxStyle* Overridden(const UdxStyle* style, UdxStyle* out);
};

// Deepest nesting of lens procedures played inside each other.
constexpr int kUdxLensNestingLimit = 16;
