// The bounding-box device: a stand-alone layer that draws nothing and answers the extent an
// object covers, outline included. The KVX writer device and the resource scan own one each.
#pragma once

#include "udxdev.h"

#include <memory>
#include <optional>
#include <vector>

class UdxBoundsDevice : public UdxDevice {
  public:
    // `reference` (may be null) converts coordinates and answers the curve-text threshold.
    explicit UdxBoundsDevice(UdxDevice* reference = nullptr);

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    // A thin solid outline reaches here whole: the hull of its nodes (curve controls included)
    // holds every point the stroke covers, so it bounds the stroke.
    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override;
    // Final: the thickness test leans on these being the reference's or the plain ones.
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) final;
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) final;
    int GetCurveTextThreshold() final;

    // The box grown by half the outline's reach (rounded up) on every side → 0.
    int OutlinedBoxExtent(const UdxOutline* outline, const WorldRect* box, WorldRect* extent);
    // The box of the four corners mapped through the matrix → 0, or 100 without an extent.
    int TransformedBoxExtent(UdxWord unused1, UdxWord unused2, const WorldRect* box,
                             const TransfoMatrix* matrix, WorldRect* extent);

    // The empty state: left and bottom at the largest value, right and top at the smallest.
    static void EmptyBox(WorldRect* box);

    // A box the caller keeps the union of extents in (null: none). An outline without
    // arrowheads that surely covers something is then answered as its extent's union with that
    // box, which costs less: what lies within it is not worked out. Kept until set again.
    void SetHeld(const WorldRect* box);

  private:
    void Grow(const WorldPoint* points, int count);
    int Shape(const UdxStyle* style, int count, const WorldRect* bounds, WorldRect* extent);

    WorldRect accumulated_;
    std::optional<WorldRect> held_;
    std::vector<PathNodeType> types_;
    std::vector<WorldPoint> points_;
    // The outline measure's work block, made at the first outline and left unfilled: the walk
    // writes each point before it reads it, and a small picture touches only its first pages.
    std::unique_ptr<POINT[]> work_;
    int level_ = 1;
    int miter_ = 100;
    UdxDevice* reference_;
};

// 1 when all four values of the rectangle are 0.
int BoxIsZero(const WorldRect* box);
