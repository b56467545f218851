// Regions as integer bands: a sorted list of horizontal bands, each with sorted, disjoint,
// non-touching spans [x0, x1). Bands never overlap, are never empty, and two bands that touch
// vertically never hold the same spans, so equal areas have equal representations.
// Coordinates: x to the right, y downwards; a rectangle covers [left, right) x [top, bottom).
#pragma once

#include "win32/gdi_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin::gdi {

struct Span {
    int x0, x1;
    bool operator==(const Span&) const = default;
};

// The spans of one band, as stored in its region (valid while the region is unchanged).
class SpanList {
  public:
    SpanList(const Span* data, size_t size) : data_(data), size_(size) {}
    const Span* begin() const { return data_; }
    const Span* end() const { return data_ + size_; }
    const Span* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Span& front() const { return data_[0]; }
    const Span& back() const { return data_[size_ - 1]; }
    const Span& operator[](size_t i) const { return data_[i]; }

  private:
    const Span* data_;
    size_t size_;
};

// One band of a region as seen from outside: rows [top, bottom) and their spans.
struct Band {
    int top, bottom;
    SpanList spans;
};

enum class CombineMode { And = RGN_AND, Or = RGN_OR, Xor = RGN_XOR, Diff = RGN_DIFF };

// Every band's spans lie in one array, so that copying or building a region allocates once
// rather than once a band.
class Region {
    struct Stored {
        int top, bottom;
        uint32_t first, count; // the band's spans in spans_
        bool operator==(const Stored&) const = default;
    };

  public:
    Region() = default;
    static Region FromRect(int left, int top, int right, int bottom); // normalises the corners
    static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }

    bool Empty() const { return bands_.empty(); }
    RECT Box() const; // {0,0,0,0} when empty
    // The box's top and bottom rows without the walk over the bands that its sides take.
    int Top() const { return bands_.empty() ? 0 : bands_.front().top; }
    int Bottom() const { return bands_.empty() ? 0 : bands_.back().bottom; }
    int Type() const; // NULLREGION, SIMPLEREGION or COMPLEXREGION
    std::vector<RECT> Rects() const;

    size_t BandCount() const { return bands_.size(); }
    Band BandNo(size_t i) const {
        const Stored& b = bands_[i];
        return Band{b.top, b.bottom, SpanList(spans_.data() + b.first, b.count)};
    }
    // The bands, top to bottom.
    class BandRange {
      public:
        class iterator {
          public:
            iterator(const Region* r, size_t i) : r_(r), i_(i) {}
            Band operator*() const { return r_->BandNo(i_); }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }

          private:
            const Region* r_;
            size_t i_;
        };
        explicit BandRange(const Region* r) : r_(r) {}
        iterator begin() const { return iterator(r_, 0); }
        iterator end() const { return iterator(r_, r_->BandCount()); }
        size_t size() const { return r_->BandCount(); }

      private:
        const Region* r_;
    };
    BandRange Bands() const { return BandRange(this); }

    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    void Offset(int dx, int dy);
    bool operator==(const Region& other) const { return bands_ == other.bands_ && spans_ == other.spans_; }

    static Region Combine(const Region& a, const Region& b, CombineMode mode);
    Region Intersect(const Region& other) const { return Combine(*this, other, CombineMode::And); }

    // The index of the band holding row y, or -1.
    ptrdiff_t FindBand(int y) const;
    // The index of the first band ending below row y (BandCount() when none does).
    size_t BandFrom(int y) const;

    // Calls fn(x0, x1) for each part of the row segment [x0, x1) at y inside the region.
    template <class F> void ClipSpan(int y, int x0, int x1, F&& fn) const {
        const ptrdiff_t i = FindBand(y);
        if (i < 0) return;
        for (const Span& s : BandNo(static_cast<size_t>(i)).spans) {
            if (s.x1 <= x0) continue;
            if (s.x0 >= x1) break;
            fn(s.x0 > x0 ? s.x0 : x0, s.x1 < x1 ? s.x1 : x1);
        }
    }

  private:
    friend class RegionBuilder;
    std::vector<Stored> bands_;
    std::vector<Span> spans_;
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
    // The same for spans already sorted, apart and not touching.
    void AddBand(int top, int bottom, const Span* spans, size_t count);
    Region Finish();
    // Room for the bands and spans expected, so that the region grows without copies.
    void Reserve(size_t bands, size_t spans);

  private:
    void FlushRow();
    // Adds rows [top, bottom) of normalised spans: the band above grows when they are its spans.
    void Append(int top, int bottom, const Span* spans, size_t count);
    Region out_;
    int rowY_ = 0;
    bool haveRow_ = false;
    std::vector<Span> row_;
};

// Sorts and merges spans in place (overlapping or touching spans become one).
void NormaliseSpans(std::vector<Span>& spans);

} // namespace standin::gdi
