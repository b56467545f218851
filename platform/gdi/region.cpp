// Band regions: construction, the four set operations by a sweep over band edges, and queries.
// The public region calls (CreateRectRgn, CombineRgn...) are in regions_api.cpp.
#include "region.h"

#include <algorithm>
#include <climits>

namespace standin::gdi {

// Builds and queries regions as sorted bands of sorted spans, and combines two of them by sweeping
// over their edges. Rows and bands enter through RegionBuilder, whose input paths end in Append,
// the step that drops empty bands and joins a band to an equal one directly above. That joining,
// together with merged spans, gives equal areas equal storage, and Type and the shortcut in
// CutToRect rely on it. Rows must therefore arrive from top to bottom, and Finish must be called
// to bring out the last pending row. The queries use the sorted order to search by halves or to
// stop early.
void NormaliseSpans(std::vector<Span>& spans) {
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& s) { return s.x1 <= s.x0; }),
                spans.end());
    // An empty list has to leave here, because the final resize keeps out + 1 spans and would
    // bring back one span from nothing.
    if (spans.size() < 2) return;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    size_t out = 0;
    for (size_t i = 1; i < spans.size(); ++i) {
        // Using <= also joins spans that only touch: [1,3) [3,4) [6,8) becomes [1,4) [6,8). The
        // max matters when the later span lies wholly inside the earlier one. Since out stays
        // below i, no unread span is overwritten.
        if (spans[i].x0 <= spans[out].x1)
            spans[out].x1 = std::max(spans[out].x1, spans[i].x1);
        else
            spans[++out] = spans[i];
    }
    spans.resize(out + 1);
}

// --- builder -------------------------------------------------------------------------------

void RegionBuilder::Append(int top, int bottom, const Span* spans, size_t count) {
    if (count == 0 || bottom <= top) return;
    std::vector<Region::Stored>& bands = out_.bands_;
    std::vector<Span>& all = out_.spans_;
    // Equal spans are not enough to grow the last band; it must also end exactly where the new one
    // starts, or the rows between would be filled. Comparing the counts first keeps std::equal
    // inside the stored band.
    if (!bands.empty() && bands.back().bottom == top && bands.back().count == count &&
        std::equal(spans, spans + count, all.begin() + bands.back().first)) {
        bands.back().bottom = bottom;
        return;
    }
    // The band records where its spans will start, so it has to be pushed before they are added to
    // the shared array.
    bands.push_back(
        Region::Stored{top, bottom, static_cast<uint32_t>(all.size()), static_cast<uint32_t>(count)});
    all.insert(all.end(), spans, spans + count);
}

void RegionBuilder::FlushRow() {
    if (!haveRow_) return;
    NormaliseSpans(row_);
    Append(rowY_, rowY_ + 1, row_.data(), row_.size());
    row_.clear();
    haveRow_ = false;
}

// Collects spans for one row in row_ and writes the row only when a span with another y arrives or
// another builder call flushes it. Empty spans are dropped first, so they neither open a row nor
// close the pending one.
void RegionBuilder::AddSpan(int y, int x0, int x1) {
    if (x1 <= x0) return;
    if (haveRow_ && y != rowY_) FlushRow();
    if (!haveRow_) {
        haveRow_ = true;
        rowY_ = y;
    }
    row_.push_back(Span{x0, x1});
}

void RegionBuilder::AddRow(int y, const Span* spans, size_t count) {
    FlushRow();
    // Spans that neither touch nor are empty (a scanned row's mostly are) go in as they are.
    bool plain = true;
    // The strict > sends touching spans down the slower path below, where they are merged; stored
    // as they are, they would break the rule that spans never touch.
    for (size_t i = 0; i < count && plain; ++i)
        plain = spans[i].x1 > spans[i].x0 && (i == 0 || spans[i].x0 > spans[i - 1].x1);
    if (plain) {
        Append(y, y + 1, spans, count);
        return;
    }
    // row_ serves as scratch space here. FlushRow has already emptied it, and haveRow_ stays
    // false, so the contents are not taken for a pending row later.
    row_.clear();
    for (size_t i = 0; i < count; ++i) {
        const Span& s = spans[i];
        if (s.x1 <= s.x0) continue;
        if (!row_.empty() && s.x0 <= row_.back().x1)
            row_.back().x1 = std::max(row_.back().x1, s.x1);
        else
            row_.push_back(s);
    }
    Append(y, y + 1, row_.data(), row_.size());
    row_.clear();
}

void RegionBuilder::AddRows(int top, int bottom, std::vector<Span> spans) {
    FlushRow();
    NormaliseSpans(spans);
    Append(top, bottom, spans.data(), spans.size());
}

void RegionBuilder::AddBand(int top, int bottom, const Span* spans, size_t count) {
    FlushRow();
    Append(top, bottom, spans, count);
}

void RegionBuilder::Reserve(size_t bands, size_t spans) {
    out_.bands_.reserve(bands);
    out_.spans_.reserve(spans);
}

Region RegionBuilder::Finish() {
    FlushRow();
    Region r = std::move(out_);
    // A moved-from region has no guaranteed contents, so a fresh one is put in its place and the
    // builder can start again from empty.
    out_ = Region();
    return r;
}

// --- construction and queries --------------------------------------------------------------

Region Region::FromRect(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    Region r;
    if (left == right || top == bottom) return r;
    r.bands_.push_back(Stored{top, bottom, 0, 1});
    r.spans_.push_back(Span{left, right});
    return r;
}

RECT Region::Box() const {
    if (bands_.empty()) return RECT{0, 0, 0, 0};
    // Bands are sorted, so the first and last give the top and bottom. The sides need a walk over
    // the bands, but only the outer spans of each, which exist because no band is stored without
    // spans.
    RECT box{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
    for (const Stored& b : bands_) {
        box.left = std::min<LONG>(box.left, spans_[b.first].x0);
        box.right = std::max<LONG>(box.right, spans_[b.first + b.count - 1].x1);
    }
    return box;
}

int Region::Type() const {
    if (bands_.empty()) return NULLREGION;
    // A rectangle cannot be stored as several bands or spans, so one band with one span is the
    // full test for it.
    if (bands_.size() == 1 && bands_[0].count == 1) return SIMPLEREGION;
    return COMPLEXREGION;
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> out;
    out.reserve(spans_.size());
    for (const Stored& b : bands_)
        for (uint32_t i = 0; i < b.count; ++i) {
            const Span& s = spans_[b.first + i];
            out.push_back(RECT{s.x0, b.top, s.x1, b.bottom});
        }
    return out;
}

// Searches on the exclusive bottoms, which rise from band to band. With bands [0,5) and [5,9), row
// 5 gives index 1, because 5 < 5 fails for the first. A row in a gap gives the band below the gap,
// so FindBand checks the top as well.
size_t Region::BandFrom(int y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int v, const Stored& b) { return v < b.bottom; });
    return static_cast<size_t>(it - bands_.begin());
}

ptrdiff_t Region::FindBand(int y) const {
    const size_t i = BandFrom(y);
    if (i == bands_.size() || bands_[i].top > y) return -1;
    return static_cast<ptrdiff_t>(i);
}

bool Region::Contains(int x, int y) const {
    const ptrdiff_t i = FindBand(y);
    if (i < 0) return false;
    for (const Span& s : BandNo(static_cast<size_t>(i)).spans) {
        // Spans run left to right, so once x lies before a span no later one can hold it.
        if (x < s.x0) return false;
        if (x < s.x1) return true;
    }
    return false;
}

bool Region::Intersects(const RECT& rIn) const {
    RECT r = rIn;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // A rectangle without area meets nothing. The strict comparisons below likewise leave out one
    // that only shares an edge with the region.
    if (r.left == r.right || r.top == r.bottom) return false;
    for (const Band& b : Bands()) {
        if (b.bottom <= r.top) continue;
        if (b.top >= r.bottom) break;
        for (const Span& s : b.spans)
            if (s.x0 < r.right && s.x1 > r.left) return true;
    }
    return false;
}

// Moving every edge by the same amount keeps order, gaps and equality of neighbouring bands, so
// nothing needs merging again and the span indexes stay valid.
void Region::Offset(int dx, int dy) {
    for (Stored& b : bands_) {
        b.top += dy;
        b.bottom += dy;
    }
    for (Span& s : spans_) {
        s.x0 += dx;
        s.x1 += dx;
    }
}

// --- set operations ------------------------------------------------------------------------

namespace {

bool Apply(CombineMode mode, bool a, bool b) {
    switch (mode) {
    case CombineMode::And:
        return a && b;
    case CombineMode::Or:
        return a || b;
    case CombineMode::Xor:
        return a != b;
    case CombineMode::Diff:
        return a && !b;
    }
    return false;
}

// Walks the edges of both lists from left to right, flipping inA or inB at each, and emits a span
// whenever the combined state turns off. For Xor of [0,10) and [5,15) the edges 0, 5, 10 and 15
// turn it on, off, on and off, giving [0,5) and [10,15).
void CombineSpans(SpanList a, SpanList b, CombineMode mode, std::vector<Span>& out) {
    out.clear();
    size_t i = 0, j = 0;
    bool inA = false, inB = false, in = false;
    long long start = 0;
    // Edges are widened to long long so that this end mark cannot equal any int coordinate.
    constexpr long long kEnd = LLONG_MAX;
    for (;;) {
        long long nextA = i < a.size() ? (inA ? a[i].x1 : a[i].x0) : kEnd;
        long long nextB = j < b.size() ? (inB ? b[j].x1 : b[j].x0) : kEnd;
        long long x = std::min(nextA, nextB);
        if (x == kEnd) break;
        // Edges of both lists at the same x are handled before the state is judged. Or of [0,5)
        // and [5,9) therefore never turns off at 5 and yields one span.
        if (nextA == x) {
            if (inA) ++i;
            inA = !inA;
        }
        if (nextB == x) {
            if (inB) ++j;
            inB = !inB;
        }
        bool now = Apply(mode, inA, inB);
        if (now && !in) {
            start = x;
        } else if (!now && in && x > start) {
            out.push_back(Span{static_cast<int>(start), static_cast<int>(x)});
        }
        in = now;
    }
}

// The part of a region inside a single rectangle: its bands cut to the rectangle's rows and their
// spans to its columns (the general sweep gives the same, band by band).
Region CutToRect(const Region& r, const Band& rect) {
    const int left = rect.spans.front().x0, right = rect.spans.front().x1;
    // A region inside the rectangle (a shape cut to the clip box mostly is) is itself: every
    // region is kept in its one canonical form.
    if (!r.Empty() && r.Top() >= rect.top && r.Bottom() <= rect.bottom) {
        const RECT box = r.Box();
        if (box.left >= left && box.right <= right) return r;
    }
    RegionBuilder out;
    std::vector<Span> spans;
    for (const Band& band : r.Bands()) {
        const int top = std::max(band.top, rect.top), bottom = std::min(band.bottom, rect.bottom);
        if (band.top >= rect.bottom) break;
        if (top >= bottom) continue;
        spans.clear();
        for (const Span& s : band.spans) {
            const int x0 = std::max(s.x0, left), x1 = std::min(s.x1, right);
            if (x0 < x1) spans.push_back(Span{x0, x1});
        }
        // Cutting can empty a band or make neighbours alike, and Append deals with both. Bands
        // [0,2) with [0,10) and [2,4) with [0,20), cut to columns [0,5), become the single band
        // [0,4).
        out.AddBand(top, bottom, spans.data(), spans.size());
    }
    return out.Finish();
}

} // namespace

Region Region::Combine(const Region& a, const Region& b, CombineMode mode) {
    // And gives the same result either way round, so a rectangle on either side allows the cheaper
    // cut.
    if (mode == CombineMode::And && b.Type() == SIMPLEREGION) return CutToRect(a, b.BandNo(0));
    if (mode == CombineMode::And && a.Type() == SIMPLEREGION) return CutToRect(b, a.BandNo(0));
    std::vector<int> ys;
    ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
    for (const Stored& band : a.bands_)
        ys.push_back(band.top), ys.push_back(band.bottom);
    for (const Stored& band : b.bands_)
        ys.push_back(band.top), ys.push_back(band.bottom);
    // The sorted distinct edges split the plane into strips in which neither region changes its
    // spans, so one CombineSpans call settles a whole strip.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    const SpanList none(nullptr, 0);
    RegionBuilder out;
    std::vector<Span> row;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int y0 = ys[k], y1 = ys[k + 1];
        // Strips only move down, so the indexes never go back and each region's bands are passed
        // once.
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0)
            ++ib;
        // The band found ends below y0; if it also starts at or above y0 it covers the whole
        // strip, since its own edges are among ys. Otherwise the strip lies in a gap.
        const SpanList sa = (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.BandNo(ia).spans : none;
        const SpanList sb = (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.BandNo(ib).spans : none;
        if (sa.empty() && sb.empty()) continue;
        CombineSpans(sa, sb, mode, row);
        out.AddBand(y0, y1, row.data(), row.size());
    }
    return out.Finish();
}

} // namespace standin::gdi
