// Regions as integer bands: a sorted list of horizontal bands, each with sorted, disjoint,
// non-touching spans [x0, x1). Bands never overlap, are never empty, and two bands that touch
// vertically never hold the same spans, so equal areas have equal representations.
// Coordinates: x to the right, y downwards; a rectangle covers [left, right) x [top, bottom).
#pragma once

#include "win32/gdi_types.h"

#include <cstddef>
#include <vector>

namespace standin::gdi {

struct Span {
    int x0, x1;
    bool operator==(const Span&) const = default;
};

struct Band {
    int top, bottom;
    std::vector<Span> spans;
    bool operator==(const Band&) const = default;
};

enum class CombineMode { And = RGN_AND, Or = RGN_OR, Xor = RGN_XOR, Diff = RGN_DIFF };

class Region {
  public:
    Region() = default;
    static Region FromRect(int left, int top, int right, int bottom); // normalises the corners
    static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }

    bool Empty() const { return bands_.empty(); }
    RECT Box() const; // {0,0,0,0} when empty
    int Type() const; // NULLREGION, SIMPLEREGION or COMPLEXREGION
    const std::vector<Band>& Bands() const { return bands_; }
    std::vector<RECT> Rects() const;

    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    void Offset(int dx, int dy);
    bool operator==(const Region& other) const { return bands_ == other.bands_; }

    static Region Combine(const Region& a, const Region& b, CombineMode mode);
    Region Intersect(const Region& other) const { return Combine(*this, other, CombineMode::And); }

    // The band holding row y, or null.
    const Band* BandAt(int y) const;

    // Calls fn(x0, x1) for each part of the row segment [x0, x1) at y inside the region.
    template <class F> void ClipSpan(int y, int x0, int x1, F&& fn) const {
        const Band* b = BandAt(y);
        if (!b) return;
        for (const Span& s : b->spans) {
            if (s.x1 <= x0) continue;
            if (s.x0 >= x1) break;
            fn(s.x0 > x0 ? s.x0 : x0, s.x1 < x1 ? s.x1 : x1);
        }
    }

  private:
    friend class RegionBuilder;
    std::vector<Band> bands_;
};

// Builds a region row by row (rows in increasing y, any y may be skipped); spans of a row may
// come in any order and may overlap.
class RegionBuilder {
  public:
    void AddSpan(int y, int x0, int x1);
    // Adds row y (after the rows added so far) from sorted spans that do not overlap (they may
    // touch or be empty).
    void AddRow(int y, const Span* spans, size_t count);
    // Adds a band of rows [top, bottom) with the same spans (sorted or not).
    void AddRows(int top, int bottom, std::vector<Span> spans);
    Region Finish();

  private:
    void FlushRow();
    void Append(int top, int bottom, std::vector<Span>&& spans);
    std::vector<Band> bands_;
    int rowY_ = 0;
    bool haveRow_ = false;
    std::vector<Span> row_;
};

// Sorts and merges spans in place (overlapping or touching spans become one).
void NormaliseSpans(std::vector<Span>& spans);

} // namespace standin::gdi
