// The emulation filters the front pushes for a while when the driver cannot do something
// itself: one shape's container, a tint, a global transform or a mapping mode.
#pragma once

#include "udxfilt.h"

#include <memory>
#include <set>
#include <vector>

// Plays the container of one shape clipped to each of its visible closed subpaths.
class UdxContainerFilter : public UdxFilter {
  public:
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
};

// Deepest nesting of containers played inside containers.
constexpr int kUdxContainerNestingLimit = 32;

// Procedures of one kind being played: one that plays itself again, directly or through others,
// or one past the nesting limit is refused instead of recursing without end.
class UdxProcedureSet {
  public:
    explicit UdxProcedureSet(int limit) : limit_(static_cast<size_t>(limit)) {}
    // false when the procedure is already in progress or the limit is reached.
    bool Enter(int32_t procedure);
    void Leave(int32_t procedure) { inProgress_.erase(procedure); }

  private:
    size_t limit_;
    std::set<int32_t> inProgress_;
};

// Sends every colour through a list of colour filters.
class UdxTintFilter : public UdxFilter {
  public:
    // A list holding a copy of the tint.
    explicit UdxTintFilter(const ColorFilter* tint);
    // Takes over the given list.
    explicit UdxTintFilter(ColorFilterList* list);
    ~UdxTintFilter() override;

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    UdxDevice* GetTintFilter() override;
    void NotifyReleased(int lensKey) override;
    int AdoptNestedDevice(UdxDevice* nested) override;

    ColorFilterList* list = nullptr;

  private:
    // Filtered copies of a style's fill and outline, and the style pointing at them.
    struct Copies {
        std::unique_ptr<UdxFill> fill;
        std::unique_ptr<UdxOutline> outline;
        UdxStyle style{};
    };
    // The style with filtered copies of its fill (VECTOR fills kept as they are when asked) and
    // outline; the copies live in `copies`.
    const UdxStyle* Filtered(const UdxStyle* style, bool keepVector, Copies* copies);
    // The text group's copies stay until EndTextGroup: layers below may keep its style.
    std::vector<std::unique_ptr<Copies>> text_;
};

// Maps every coordinate through a matrix.
class UdxTransformFilter : public UdxFilter {
  public:
    UdxTransformFilter(const TransfoMatrix* matrix, const void* ownerKey);
    // The matrix that puts the picture rectangle on the target rectangle.
    UdxTransformFilter(const WorldRect* picture, const WorldRect* target);

    int IsRectVisible(const WorldRect* rect) override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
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
    void NotifyReleased(int lensKey) override;
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override;
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override;
    UdxDevice* GetTransformFilter() override;

    // 1 when a mapping-mode filter could not be built (a picture rectangle without area).
    bool Degenerate() const { return degenerate_; }

    TransfoMatrix matrix{};
    const void* ownerKey = nullptr;
    int nesting = 0;
    int active = 1;

  private:
    // Transformed copies of a style's fill and outline, and the style pointing at them.
    struct Copies {
        std::unique_ptr<UdxFill> fill;
        std::unique_ptr<UdxOutline> outline;
        UdxStyle style{};
        bool pattern = false; // a pattern fill, whose own drawing is not mapped again
    };
    const UdxStyle* Transformed(const UdxStyle* style, Copies* copies);
    bool Passes() const { return !active || nesting > 0; }
    bool degenerate_ = false;
    // The text group went down transformed: its matrix, box and styles stay until it ends.
    bool textMapped_ = false;
    TransfoMatrix textMatrix_{};
    WorldRect textBox_{};
    std::vector<std::unique_ptr<Copies>> text_;
};
