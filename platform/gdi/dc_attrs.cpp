// DC attributes: colours, background mode, text alignment and spacing (kept for the text
// layer), binary raster operation, fill, stretch and arc modes, brush origin.
// Each setter returns the previous value and is recorded by metafile DCs.
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"

#include <utility>

using namespace standin::gdi;

namespace {

// Reads and writes the attribute fields of a DC's current state. A setter looks the DC up through
// Enter, which also journals the call, then checks the value, adds a metafile record where there
// is one, and swaps the new value in. A refused value is therefore journalled but neither recorded
// nor stored. Recording DCs update their state as well, so getters and returned old values work
// there too. As the fields lie in DCState, SaveDC and RestoreDC cover them.
void Record1(DCObject* dc, WORD function, int v) {
    if (dc->recorder) dc->recorder->Add(function, {static_cast<WORD>(v)});
}

// The low word goes first: RGB(1, 2, 3) is 0x00030201 and is recorded as 0x0201, 0x0003.
void RecordColor(DCObject* dc, WORD function, COLORREF c) {
    if (dc->recorder) dc->recorder->Add(function, {LOWORD(c), HIWORD(c)});
}

} // namespace

// The colour is stored as given, so a PALETTEINDEX or PALETTERGB value comes back unchanged from
// GetBkColor.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DCObject* dc = Enter(hdc, "SetBkColor", Hex{color});
    if (!dc) return CLR_INVALID;
    RecordColor(dc, META_SETBKCOLOR, color);
    return std::exchange(dc->st.bkColor, color);
}

COLORREF GetBkColor(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetBkColor");
    return dc ? dc->st.bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetBkMode", mode);
    // Neither mode has the value 0, so 0 can only mean failure to the caller.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    Record1(dc, META_SETBKMODE, mode);
    return std::exchange(dc->st.bkMode, mode);
}

int GetBkMode(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetBkMode");
    return dc ? dc->st.bkMode : 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DCObject* dc = Enter(hdc, "SetTextColor", Hex{color});
    if (!dc) return CLR_INVALID;
    RecordColor(dc, META_SETTEXTCOLOR, color);
    return std::exchange(dc->st.textColor, color);
}

COLORREF GetTextColor(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetTextColor");
    return dc ? dc->st.textColor : CLR_INVALID;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    DCObject* dc = Enter(hdc, "SetTextAlign", Hex{align});
    // 0 is a valid alignment, and the default one, so failure needs a different value.
    if (!dc) return GDI_ERROR;
    Record1(dc, META_SETTEXTALIGN, static_cast<int>(align));
    return std::exchange(dc->st.textAlign, align);
}

UINT GetTextAlign(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetTextAlign");
    return dc ? dc->st.textAlign : GDI_ERROR;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
    DCObject* dc = Enter(hdc, "SetTextCharacterExtra", extra);
    // Zero and negative spacing are both legal, so the most negative int serves as the failure
    // value.
    if (!dc) return static_cast<int>(0x80000000);
    Record1(dc, META_SETTEXTCHAREXTRA, extra);
    return std::exchange(dc->st.charExtra, extra);
}

int GetTextCharacterExtra(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetTextCharacterExtra");
    return dc ? dc->st.charExtra : static_cast<int>(0x80000000);
}

BOOL SetTextJustification(HDC hdc, int extra, int count) {
    DCObject* dc = Enter(hdc, "SetTextJustification", extra, count);
    if (!dc) return FALSE;
    // Metafile records hold parameters in the reverse of the call's order, hence count before
    // extra.
    if (dc->recorder)
        dc->recorder->Add(META_SETTEXTJUSTIFICATION, {static_cast<WORD>(count), static_cast<WORD>(extra)});
    // Without break characters there is nothing to spread the space over, so both fields are
    // cleared: extra 10 with count 0 is stored as 0 and 0. The record above keeps the arguments as
    // passed.
    dc->st.breakExtra = count > 0 ? extra : 0;
    dc->st.breakCount = count > 0 ? count : 0;
    return TRUE;
}

DWORD SetMapperFlags(HDC hdc, DWORD flags) {
    DCObject* dc = Enter(hdc, "SetMapperFlags", Hex{flags});
    if (!dc) return GDI_ERROR;
    if (dc->recorder) dc->recorder->Add(META_SETMAPPERFLAGS, {LOWORD(flags), HIWORD(flags)});
    return std::exchange(dc->st.mapperFlags, flags);
}

int SetROP2(HDC hdc, int rop2) {
    DCObject* dc = Enter(hdc, "SetROP2", rop2);
    if (!dc) return 0;
    Record1(dc, META_SETROP2, rop2);
    // The number is kept as given and is not checked here, so GetROP2 returns just what was set.
    return std::exchange(dc->st.rop2, rop2);
}

int GetROP2(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetROP2");
    return dc ? dc->st.rop2 : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetPolyFillMode", mode);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    Record1(dc, META_SETPOLYFILLMODE, mode);
    return std::exchange(dc->st.polyFill, mode);
}

int GetPolyFillMode(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetPolyFillMode");
    return dc ? dc->st.polyFill : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetStretchBltMode", mode);
    // The modes are consecutive numbers from BLACKONWHITE to HALFTONE, so a range check covers
    // them.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    Record1(dc, META_SETSTRETCHBLTMODE, mode);
    return std::exchange(dc->st.stretchMode, mode);
}

int GetStretchBltMode(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetStretchBltMode");
    return dc ? dc->st.stretchMode : 0;
}

// Goes to the state alone: the metafile format has no record for the arc direction. The same holds
// for SetGraphicsMode.
int SetArcDirection(HDC hdc, int dir) {
    DCObject* dc = Enter(hdc, "SetArcDirection", dir);
    if (!dc || (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE)) return 0;
    return std::exchange(dc->st.arcDirection, dir);
}

int GetArcDirection(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetArcDirection");
    return dc ? dc->st.arcDirection : 0;
}

int SetGraphicsMode(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetGraphicsMode", mode);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    return std::exchange(dc->st.graphicsMode, mode);
}

int GetGraphicsMode(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetGraphicsMode");
    return dc ? dc->st.graphicsMode : 0;
}

int SetRelAbs(HDC hdc, int mode) {
    DCObject* dc = Enter(hdc, "SetRelAbs", mode);
    if (!dc || (mode != 1 && mode != 2)) return 0;
    Record1(dc, META_SETRELABS, mode);
    return std::exchange(dc->st.relAbs, mode);
}

int GetRelAbs(HDC hdc, DWORD) {
    DCObject* dc = Enter(hdc, "GetRelAbs");
    return dc ? dc->st.relAbs : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObject* dc = Enter(hdc, "SetBrushOrgEx", x, y);
    if (!dc) return FALSE;
    // The old origin is optional for the caller and must be read before it is replaced.
    if (old) *old = dc->st.brushOrg;
    dc->st.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT pt) {
    DCObject* dc = Enter(hdc, "GetBrushOrgEx");
    if (!dc || !pt) return FALSE;
    *pt = dc->st.brushOrg;
    return TRUE;
}

// The position is in logical units, as drawing calls pass it.
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
    DCObject* dc = Enter(hdc, "GetCurrentPositionEx");
    if (!dc || !pt) return FALSE;
    *pt = dc->st.cur;
    return TRUE;
}

// The origin belongs to the DC record and not to DCState, so RestoreDC doesn't bring back an
// earlier one. It gives where the DC's device point (0, 0) lies on the screen.
BOOL GetDCOrgEx(HDC hdc, LPPOINT pt) {
    DCObject* dc = Enter(hdc, "GetDCOrgEx");
    if (!dc || !pt) return FALSE;
    *pt = dc->origin;
    return TRUE;
}
