// Clipping: the DC's own clip region (a copy, in device coordinates), combined with rectangles
// and regions, and the meta region; the visibility queries. Without a clip region the whole
// device surface is the clip. Results report the type of what is left visible.
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"

#include <algorithm>

namespace standin::gdi {

namespace {

// The device surface in device coordinates: what "no clip region" means.
Region DeviceBounds(DCObject* dc) {
    Surface* s = dc->Target();
    if (!s) return Region::FromRect(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28);
    return Region::FromRect(-dc->origin.x, -dc->origin.y, s->width - dc->origin.x, s->height - dc->origin.y);
}

int VisibleType(DCObject* dc) {
    if (!dc->Target()) return dc->st.hasClip ? dc->st.clip.Type() : SIMPLEREGION;
    return dc->EffectiveClip().Type();
}

} // namespace

int CombineClip(DCObject* dc, const Region* region, int mode) {
    DCState& st = dc->st;
    if (mode == RGN_COPY) {
        st.hasClip = region != nullptr;
        st.clip = region ? *region : Region();
    } else {
        if (!region || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
        Region base = st.hasClip ? st.clip : DeviceBounds(dc);
        st.clip = Region::Combine(base, *region, static_cast<CombineMode>(mode));
        st.hasClip = true;
    }
    dc->ClipChanged();
    return VisibleType(dc);
}

} // namespace standin::gdi

using namespace standin::gdi;

int SelectClipRgn(HDC hdc, HRGN hrgn) {
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    DCObject* dc = Enter(hdc, "ExtSelectClipRgn", hrgn, mode);
    if (!dc) return ERROR;
    RegionObject* rgn = hrgn ? ObjectFrom<RegionObject>(hrgn) : nullptr;
    if (hrgn && !rgn) return ERROR;
    if (dc->recorder) {
        if (rgn) {
            int slot = dc->recorder->Slot(hrgn);
            if (slot < 0) return ERROR;
            dc->recorder->Add(META_SELECTCLIPREGION, {static_cast<WORD>(slot)});
        } else {
            dc->recorder->Add(META_SELECTCLIPREGION, {0xFFFF});
        }
    }
    return CombineClip(dc, rgn ? &rgn->region : nullptr, mode);
}

namespace {

// Combines the clip with a rectangle in logical units; recorded as `function`.
int CombineClipRect(DCObject* dc, WORD function, int mode, int l, int t, int r, int b) {
    if (!dc) return ERROR;
    if (dc->recorder)
        dc->recorder->Add(function, {static_cast<WORD>(b), static_cast<WORD>(r), static_cast<WORD>(t),
                                     static_cast<WORD>(l)});
    Region rect = Region::FromRect(RectToDevice(dc->st, l, t, r, b));
    return CombineClip(dc, &rect, mode);
}

} // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    DCObject* dc = Enter(hdc, "IntersectClipRect", l, t, r, b);
    return CombineClipRect(dc, META_INTERSECTCLIPRECT, RGN_AND, l, t, r, b);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    DCObject* dc = Enter(hdc, "ExcludeClipRect", l, t, r, b);
    return CombineClipRect(dc, META_EXCLUDECLIPRECT, RGN_DIFF, l, t, r, b);
}

int OffsetClipRgn(HDC hdc, int x, int y) {
    DCObject* dc = Enter(hdc, "OffsetClipRgn", x, y);
    if (!dc) return ERROR;
    if (dc->recorder) dc->recorder->Add(META_OFFSETCLIPRGN, {static_cast<WORD>(y), static_cast<WORD>(x)});
    if (dc->st.hasClip) {
        POINT o = ToDevice(dc->st, 0, 0), p = ToDevice(dc->st, x, y);
        dc->st.clip.Offset(p.x - o.x, p.y - o.y);
        dc->ClipChanged();
    }
    return VisibleType(dc);
}

int GetClipBox(HDC hdc, LPRECT rc) {
    DCObject* dc = Enter(hdc, "GetClipBox");
    if (!dc || !rc) return ERROR;
    RECT box;
    int type;
    if (dc->Target()) {
        const Region& clip = dc->EffectiveClip();
        box = clip.Box();
        type = clip.Type();
        box.left -= dc->origin.x, box.right -= dc->origin.x;
        box.top -= dc->origin.y, box.bottom -= dc->origin.y;
    } else {
        Region r = dc->st.hasClip ? dc->st.clip : DeviceBounds(dc);
        box = r.Box();
        type = r.Type();
    }
    POINT a = ToLogical(dc->st, box.left, box.top), b = ToLogical(dc->st, box.right, box.bottom);
    *rc = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return type;
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
    DCObject* dc = Enter(hdc, "GetClipRgn", hrgn);
    RegionObject* out = ObjectFrom<RegionObject>(hrgn);
    if (!dc || !out) return -1;
    if (!dc->st.hasClip) return 0;
    out->region = dc->st.clip;
    return 1;
}

int GetMetaRgn(HDC hdc, HRGN hrgn) {
    DCObject* dc = Enter(hdc, "GetMetaRgn", hrgn);
    RegionObject* out = ObjectFrom<RegionObject>(hrgn);
    if (!dc || !out) return 0;
    if (!dc->st.hasMeta) return 0;
    out->region = dc->st.meta;
    return 1;
}

int SetMetaRgn(HDC hdc) {
    DCObject* dc = Enter(hdc, "SetMetaRgn");
    if (!dc) return ERROR;
    DCState& st = dc->st;
    if (st.hasClip) {
        st.meta = st.hasMeta ? st.meta.Intersect(st.clip) : st.clip;
        st.hasMeta = true;
        st.hasClip = false;
        st.clip = Region();
    }
    dc->ClipChanged();
    return VisibleType(dc);
}

BOOL RectVisible(HDC hdc, const RECT* rc) {
    DCObject* dc = Enter(hdc, "RectVisible", rc);
    if (!dc || !rc) return FALSE;
    RECT d = RectToDevice(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    if (!dc->Target()) return !dc->st.hasClip || dc->st.clip.Intersects(d);
    RECT s{d.left + dc->origin.x, d.top + dc->origin.y, d.right + dc->origin.x, d.bottom + dc->origin.y};
    return dc->EffectiveClip().Intersects(s);
}

BOOL PtVisible(HDC hdc, int x, int y) {
    DCObject* dc = Enter(hdc, "PtVisible", x, y);
    if (!dc) return FALSE;
    POINT d = ToDevice(dc->st, x, y);
    if (!dc->Target()) return !dc->st.hasClip || dc->st.clip.Contains(d.x, d.y);
    return dc->EffectiveClip().Contains(d.x + dc->origin.x, d.y + dc->origin.y);
}
