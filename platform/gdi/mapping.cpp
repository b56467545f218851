// Coordinate mapping: mapping modes, window and viewport origins and extents, and the
// logical <-> device conversions with GDI's rounding (nearest, halves away from zero).
// Fixed modes take their extents from the device's size in millimetres and pixels; the
// isotropic mode shrinks one viewport extent so that both axes have the same scale.
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"

#include <cstdlib>

namespace standin::gdi {

namespace {

// round(num / den) with halves away from zero; den != 0.
int64_t RoundDiv(int64_t num64, int64_t den64) {
    // Below this bound 2 * num + den stays under 3 * 2^61, so the plain 64-bit path cannot
    // overflow.
    constexpr int64_t kNarrow = int64_t(1) << 61; // doubled, still inside 64 bits
    if (num64 > -kNarrow && num64 < kNarrow && den64 > -kNarrow && den64 < kNarrow) {
        int64_t num = num64, den = den64;
        if (den < 0) num = -num, den = -den;
        // Adding half the divisor before a truncating division rounds to nearest: 5 / 2 becomes
        // (10 + 2) / 4 = 3. Negative numerators are negated first, so -5 / 2 gives -3 and not -2.
        if (num >= 0) return (2 * num + den) / (2 * den);
        return -((-2 * num + den) / (2 * den));
    }
    __int128 num = num64, den = den64;
    if (den < 0) num = -num, den = -den;
    if (num >= 0) return static_cast<int64_t>((2 * num + den) / (2 * den));
    return static_cast<int64_t>(-((-2 * num + den) / (2 * den)));
}

// Maps one coordinate between two spaces; ToDevice and ToLogical differ only in which origin and
// extent they pass as source. The scaled distance is rounded before toOrg is added, so moving the
// target origin never changes the rounding: extents 2 to 1 with v = -1 and toOrg = 10 give -1 + 10
// = 9, where rounding 9.5 would give 10.
int MapAxis(int v, int fromOrg, int fromExt, int toExt, int toOrg) {
    // A zero source extent has no scale to divide by, so each coordinate collapses onto the target
    // origin.
    if (fromExt == 0) return toOrg;
    if (fromExt == toExt)
        return static_cast<int>(static_cast<int64_t>(v) - fromOrg + toOrg); // the same scale
    return static_cast<int>(
        RoundDiv(static_cast<int64_t>(v - static_cast<int64_t>(fromOrg)) * toExt, fromExt) + toOrg);
}

// Extents of a fixed mode: device millimetres against device pixels, y up.
void FixedExtents(const Device& d, int mode, SIZE& win, SIZE& vp) {
    int wmm = d.horzSizeMM, hmm = d.vertSizeMM;
    switch (mode) {
    case MM_LOMETRIC:
        win = {wmm * 10, hmm * 10};
        break;
    case MM_HIMETRIC:
        win = {wmm * 100, hmm * 100};
        break;
    case MM_LOENGLISH:
        // 25.4 mm make an inch, so hundredths of an inch are mm * 1000 / 254. A width of 320 mm
        // gives 1259.84, stored as 1260. The two cases below use the same divisor for thousandths
        // of an inch and for 1/1440 inch.
        win = {static_cast<LONG>(RoundDiv(wmm * 1000LL, 254)),
               static_cast<LONG>(RoundDiv(hmm * 1000LL, 254))};
        break;
    case MM_HIENGLISH:
        win = {static_cast<LONG>(RoundDiv(wmm * 10000LL, 254)),
               static_cast<LONG>(RoundDiv(hmm * 10000LL, 254))};
        break;
    case MM_TWIPS:
        win = {static_cast<LONG>(RoundDiv(wmm * 14400LL, 254)),
               static_cast<LONG>(RoundDiv(hmm * 14400LL, 254))};
        break;
    // MM_TEXT lands here: one unit per pixel. It returns early so that the y flip below does not
    // apply.
    default:
        win = {1, 1};
        vp = {1, 1};
        return;
    }
    // The negative height turns the y axis upward. In MM_LOMETRIC with 240 mm and 1024 pixels,
    // logical y = 100 maps to 100 * -1024 / 2400, which rounds to -43.
    vp = {d.horzRes, -d.vertRes};
}

// Only the viewport extent changes, and it only shrinks, so the order of extent calls matters: a
// viewport reduced for one window extent does not grow back when the window changes later. With
// window (100, 100) and viewport (200, 50), cx becomes 50 * 100 / 100 = 50.
void AdjustIsotropic(DCState& st) {
    if (st.mapMode != MM_ISOTROPIC) return;
    // Magnitudes are widened to 64 bits, so a product of two extents is at most 2^62 and the
    // cross-multiplied comparison is exact. The signs are put back on assignment, which keeps a
    // flipped axis flipped.
    int64_t wx = std::llabs(st.winExt.cx), wy = std::llabs(st.winExt.cy);
    int64_t vx = std::llabs(st.vpExt.cx), vy = std::llabs(st.vpExt.cy);
    if (!wx || !wy || !vx || !vy) return;
    // Compare the scales vx/wx and vy/wy exactly; the larger one shrinks.
    if (vx * wy < vy * wx) {
        int64_t ny = RoundDiv(vx * wy, wx);
        st.vpExt.cy = static_cast<LONG>(st.vpExt.cy < 0 ? -ny : ny);
    } else if (vx * wy > vy * wx) {
        int64_t nx = RoundDiv(vy * wx, wy);
        st.vpExt.cx = static_cast<LONG>(st.vpExt.cx < 0 ? -nx : nx);
    }
}

bool ExtentsFree(int mode) {
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// Metafile parameters go in reverse order, so b (y) precedes a (x). Each value keeps its low 16
// bits, and the caller must have checked that the DC has a recorder.
void Record(DCObject* dc, WORD function, int a, int b) {
    dc->recorder->Add(function, {static_cast<WORD>(b), static_cast<WORD>(a)});
}

// The window or viewport origin becomes `to`; the call is recorded with its own (x, y).
BOOL MoveOrigin(DCObject* dc, POINT& org, WORD function, int x, int y, POINT to, LPPOINT old) {
    // org refers into the DC state, so the old value has to be copied out before it is
    // overwritten.
    if (old) *old = org;
    // Offset calls record the offset and not the resulting origin: moving 10 by 5 records 5 and
    // stores 15, so playback repeats the relative move.
    if (dc->recorder) Record(dc, function, x, y);
    org = to;
    return TRUE;
}

// The window or viewport extent becomes (x, y) where the mapping mode lets it change.
BOOL SetExtent(DCObject* dc, SIZE& ext, WORD function, int x, int y, LPSIZE old) {
    if (old) *old = ext;
    if (dc->recorder) Record(dc, function, x, y);
    // In MM_TEXT and the fixed modes the call succeeds without changing anything. Zero extents are
    // refused only in the two free modes, and `old` is filled in whatever the result.
    if (!ExtentsFree(dc->st.mapMode)) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    ext = SIZE{x, y};
    // Must follow the assignment, since it reads the new extent through dc->st. Setting the window
    // extent can therefore change the viewport extent too.
    AdjustIsotropic(dc->st);
    return TRUE;
}

} // namespace

POINT ToDevice(const DCState& st, int x, int y) {
    return POINT{MapAxis(x, st.winOrg.x, st.winExt.cx, st.vpExt.cx, st.vpOrg.x),
                 MapAxis(y, st.winOrg.y, st.winExt.cy, st.vpExt.cy, st.vpOrg.y)};
}

// The same mapping with source and target swapped. Because both directions round, a round trip may
// not return the starting point: with window 3 and viewport 1, logical 1 goes to device 0 and back
// to 0.
POINT ToLogical(const DCState& st, int x, int y) {
    return POINT{MapAxis(x, st.vpOrg.x, st.vpExt.cx, st.winExt.cx, st.winOrg.x),
                 MapAxis(y, st.vpOrg.y, st.vpExt.cy, st.winExt.cy, st.winOrg.y)};
}

// Keeps the fraction for callers that need positions between pixels; a zero window extent yields
// the viewport origin, as in MapAxis.
void ToDevice(const DCState& st, double x, double y, double& dx, double& dy) {
    dx = st.winExt.cx ? (x - st.winOrg.x) * st.vpExt.cx / st.winExt.cx + st.vpOrg.x : st.vpOrg.x;
    dy = st.winExt.cy ? (y - st.winOrg.y) * st.vpExt.cy / st.winExt.cy + st.vpOrg.y : st.vpOrg.y;
}

// Uses the x scale alone and ignores both origins, because a length has no position. The result is
// never negative, even on a mirrored axis: 5 units at scale -1/2 give 3.
int LengthToDevice(const DCState& st, int length) {
    if (!st.winExt.cx) return 0;
    return static_cast<int>(std::llabs(RoundDiv(static_cast<int64_t>(length) * st.vpExt.cx, st.winExt.cx)));
}

RECT RectToDevice(const DCState& st, int left, int top, int right, int bottom) {
    POINT a = ToDevice(st, left, top), b = ToDevice(st, right, bottom);
    // A negative scale swaps the corners, so they are sorted again to keep left <= right and top
    // <= bottom.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return r;
}

bool FixedMapMode(int mode) {
    // Relies on the five fixed modes having consecutive values between these two constants.
    return mode >= MM_LOMETRIC && mode <= MM_TWIPS;
}

void ApplyMapModeExtents(DCObject* dc) {
    // A DC that follows the display asks for its measurements anew on each call; others use the
    // device stored in the DC.
    Device d = dc->followsDisplay ? DisplayDevice() : dc->device;
    FixedExtents(d, dc->st.mapMode, dc->st.winExt, dc->st.vpExt);
}

} // namespace standin::gdi

using namespace standin::gdi;

int SetMapMode(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetMapMode", mode);
    // Valid modes start at 1, so 0 is free to signal failure. A rejected mode is not recorded.
    if (!dc || mode < MM_MIN || mode > MM_MAX) return 0;
    int old = dc->st.mapMode;
    if (dc->recorder) dc->recorder->Add(META_SETMAPMODE, {static_cast<WORD>(mode)});
    dc->st.mapMode = mode;
    // The isotropic and anisotropic modes inherit the current extents, while the other modes
    // overwrite them. The origins stay as they are in every mode.
    if (mode == MM_TEXT || FixedMapMode(mode)) ApplyMapModeExtents(dc);
    AdjustIsotropic(dc->st);
    return old;
}

int GetMapMode(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetMapMode");
    return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "SetWindowOrgEx", x, y);
    if (!dc) return FALSE;
    return MoveOrigin(dc, dc->st.winOrg, META_SETWINDOWORG, x, y, POINT{x, y}, old);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt) {
    DCObject* dc = Enter(hdc, "GetWindowOrgEx");
    if (!dc || !pt) return FALSE;
    *pt = dc->st.winOrg;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "SetViewportOrgEx", x, y);
    if (!dc) return FALSE;
    return MoveOrigin(dc, dc->st.vpOrg, META_SETVIEWPORTORG, x, y, POINT{x, y}, old);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt) {
    DCObject* dc = Enter(hdc, "GetViewportOrgEx");
    if (!dc || !pt) return FALSE;
    *pt = dc->st.vpOrg;
    return TRUE;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
    DCObject* dc = Enter(hdc, "SetWindowExtEx", x, y);
    if (!dc) return FALSE;
    return SetExtent(dc, dc->st.winExt, META_SETWINDOWEXT, x, y, old);
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE sz) {
    DCObject* dc = Enter(hdc, "GetWindowExtEx");
    if (!dc || !sz) return FALSE;
    *sz = dc->st.winExt;
    return TRUE;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
    DCObject* dc = Enter(hdc, "SetViewportExtEx", x, y);
    if (!dc) return FALSE;
    return SetExtent(dc, dc->st.vpExt, META_SETVIEWPORTEXT, x, y, old);
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE sz) {
    DCObject* dc = Enter(hdc, "GetViewportExtEx");
    if (!dc || !sz) return FALSE;
    *sz = dc->st.vpExt;
    return TRUE;
}

BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "OffsetWindowOrgEx", x, y);
    if (!dc) return FALSE;
    POINT& org = dc->st.winOrg;
    return MoveOrigin(dc, org, META_OFFSETWINDOWORG, x, y, POINT{org.x + x, org.y + y}, old);
}

BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "OffsetViewportOrgEx", x, y);
    if (!dc) return FALSE;
    POINT& org = dc->st.vpOrg;
    return MoveOrigin(dc, org, META_OFFSETVIEWPORTORG, x, y, POINT{org.x + x, org.y + y}, old);
}

namespace {

// Multiplies each extent by a fraction, under the same rules as SetExtent: nothing changes outside
// the free modes, and an extent is never allowed to become zero.
BOOL ScaleExtent(DCObject* dc, SIZE& ext, WORD function, int xn, int xd, int yn, int yd, LPSIZE old) {
    if (old) *old = ext;
    if (dc->recorder)
        dc->recorder->Add(function, {static_cast<WORD>(yd), static_cast<WORD>(yn), static_cast<WORD>(xd),
                                     static_cast<WORD>(xn)});
    if (!ExtentsFree(dc->st.mapMode)) return TRUE;
    if (!xd || !yd) return FALSE;
    // The 64-bit product is divided with truncation toward zero, unlike the rounding in RoundDiv:
    // 5 * 1 / 2 gives 2. An extent of 1 scaled by 1/2 gives 0, which fails below and leaves both
    // axes unchanged.
    LONG nx = static_cast<LONG>(static_cast<int64_t>(ext.cx) * xn / xd);
    LONG ny = static_cast<LONG>(static_cast<int64_t>(ext.cy) * yn / yd);
    if (!nx || !ny) return FALSE;
    ext = SIZE{nx, ny};
    AdjustIsotropic(dc->st);
    return TRUE;
}

} // namespace

BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
    DCObject* dc = Enter(hdc, "ScaleWindowExtEx", xn, xd, yn, yd);
    if (!dc) return FALSE;
    return ScaleExtent(dc, dc->st.winExt, META_SCALEWINDOWEXT, xn, xd, yn, yd, old);
}

BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
    DCObject* dc = Enter(hdc, "ScaleViewportExtEx", xn, xd, yn, yd);
    if (!dc) return FALSE;
    return ScaleExtent(dc, dc->st.vpExt, META_SCALEVIEWPORTEXT, xn, xd, yn, yd, old);
}

BOOL DPtoLP(HDC hdc, LPPOINT pts, int n) {
    DCObject* dc = Enter(hdc, "DPtoLP", Pts{pts, n});
    // A null array is accepted when n is zero or negative; the loop then does nothing and the call
    // succeeds. Points are converted in place.
    if (!dc || (n > 0 && !pts)) return FALSE;
    for (int i = 0; i < n; ++i)
        pts[i] = ToLogical(dc->st, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT pts, int n) {
    DCObject* dc = Enter(hdc, "LPtoDP", Pts{pts, n});
    if (!dc || (n > 0 && !pts)) return FALSE;
    for (int i = 0; i < n; ++i)
        pts[i] = ToDevice(dc->st, pts[i].x, pts[i].y);
    return TRUE;
}
