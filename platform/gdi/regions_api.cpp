// Region objects: creation from rectangles, ellipses, rounded rectangles and polygons (with the
// same pixel rules as the drawn shapes), CombineRgn and the region queries.
#include "detail/raise.h"
#include "dc.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <algorithm>
#include <climits>
#include <cstring>

using standin::Fail;

using namespace standin::gdi;

namespace {

// Wraps the region code in handle-based calls. The creating calls build a Region value and pass it
// through NewRegion, which moves it into a new object and hands that over to the handle table. The
// other calls turn handles into objects with RegionFrom, test the result for null, and then read
// or replace the region held inside. Those that change or measure a region mostly report its type,
// with ERROR for a bad handle.
HRGN NewRegion(Region r) {
    auto o = std::make_unique<RegionObject>();
    o->region = std::move(r);
    return standin::HandleNew<HRGN>(std::move(o));
}

RegionObject* RegionFrom(HRGN h) {
    return ObjectFrom<RegionObject>(h);
}

// Adds up the vertex counts, finds the lowest and highest y over all polygons together, and scans
// just those rows. Counts must not be negative, since they are cast to size_t; both callers check
// this first.
Region PolygonRegion(const POINT* pts, const INT* counts, int polys, int mode) {
    LONG top = INT_MAX, bottom = INT_MIN;
    size_t total = 0;
    for (int k = 0; k < polys; ++k)
        total += static_cast<size_t>(counts[k]);
    for (size_t i = 0; i < total; ++i) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    // With no vertices the starting values are still in place, INT_MAX above INT_MIN, and the
    // result is an empty region.
    if (top > bottom) return Region();
    return ScanPolygons(pts, counts, polys, mode, top, bottom + 1);
}

} // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
    return NewRegion(Region::FromRect(l, t, r, b));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    if (!rc) return nullptr;
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    return NewRegion(EllipseShape(l, t, r, b));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
    if (!rc) return nullptr;
    return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return NewRegion(RoundRectShape(l, t, r, b, w, h));
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
    if (!pts || n < 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
    // A single polygon is passed as a list of one, with n itself as the count array.
    return NewRegion(PolygonRegion(pts, &n, 1, mode));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode) {
    if (!pts || !counts || polys < 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
    for (int k = 0; k < polys; ++k)
        if (counts[k] < 0) return nullptr;
    return NewRegion(PolygonRegion(pts, counts, polys, mode));
}

HRGN ExtCreateRegion(const void* xform, DWORD count, const RGNDATA* data) {
    // Only plain rectangle lists are accepted; any transform makes the call fail rather than be
    // ignored.
    if (xform || !data || data->rdh.iType != RDH_RECTANGLES) return nullptr;
    size_t needed = sizeof(RGNDATAHEADER) + static_cast<size_t>(data->rdh.nCount) * sizeof(RECT);
    // The buffer must hold the header and every rectangle it announces before any is read: for
    // three rectangles, 32 + 3 * 16 = 80 bytes.
    if (count < needed) return nullptr;
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    std::vector<RECT> list(rects, rects + data->rdh.nCount);
    std::sort(list.begin(), list.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    Region r;
    // The rectangles may overlap, touch or have swapped corners, as FromRect orders the corners
    // and Or merges the areas. Those without area add nothing.
    for (const RECT& rc : list)
        r = Region::Combine(r, Region::FromRect(rc), CombineMode::Or);
    return NewRegion(std::move(r));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    RegionObject* d = RegionFrom(dst);
    RegionObject* ra = RegionFrom(a);
    if (!d || !ra) return ERROR;
    // Copying is settled before b is looked up, so b may be null for RGN_COPY.
    if (mode == RGN_COPY) {
        d->region = Region(ra->region);
        return d->region.Type();
    }
    RegionObject* rb = RegionFrom(b);
    // The range check has to come before the cast, because CombineMode takes its values straight
    // from RGN_AND to RGN_DIFF.
    if (!rb || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    // Combine builds a separate region before the assignment, so dst may be the same handle as a
    // or b.
    d->region = Region::Combine(ra->region, rb->region, static_cast<CombineMode>(mode));
    return d->region.Type();
}

int OffsetRgn(HRGN h, int x, int y) {
    RegionObject* r = RegionFrom(h);
    if (!r) return ERROR;
    r->region.Offset(x, y);
    return r->region.Type();
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
    RegionObject* o = RegionFrom(h);
    if (!o) return FALSE;
    // The object stays and only its region is replaced, so the handle remains valid.
    o->region = Region::FromRect(l, t, r, b);
    return TRUE;
}

BOOL PtInRegion(HRGN h, int x, int y) {
    RegionObject* r = RegionFrom(h);
    return r && r->region.Contains(x, y);
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
    RegionObject* r = RegionFrom(h);
    return r && rc && r->region.Intersects(*rc);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    RegionObject* ra = RegionFrom(a);
    RegionObject* rb = RegionFrom(b);
    // ERROR is 0, so a bad handle reads as FALSE, the same as two different regions.
    if (!ra || !rb) return ERROR;
    // Comparing the stored bands and spans is enough, because equal areas are stored alike.
    return ra->region == rb->region;
}

int GetRgnBox(HRGN h, LPRECT rc) {
    RegionObject* r = RegionFrom(h);
    if (!r || !rc) return ERROR;
    *rc = r->region.Box();
    return r->region.Type();
}

DWORD GetRegionData(HRGN h, DWORD count, LPRGNDATA data) {
    RegionObject* r = RegionFrom(h);
    if (!r) return 0;
    std::vector<RECT> rects = r->region.Rects();
    DWORD size = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // A null buffer asks for the size, so a caller can call once to learn it, allocate, and call
    // again. Two rectangles need 32 + 2 * 16 = 64 bytes.
    if (!data) return size;
    if (count < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = r->region.Box();
    // An empty region has no rectangles and the vector's pointer may then be null, so the copy is
    // skipped.
    if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return count;
}
