// The window system's drawing helpers: solid fills and frames, 3-D edges (DrawEdge) and the
// standard frame controls (DrawFrameControl: buttons, check boxes, radio buttons, caption and
// scroll-bar buttons, menu marks) in the Windows 95 look, with small glyphs drawn pixel by pixel.
#include "wnd.h"

#include <algorithm>

namespace standin::user {

// Right and bottom are exclusive, so {0, 0, 3, 1} colours three pixels of row 0. An empty or
// inverted rectangle draws nothing, which lets DrawEdge pass whatever is left inside its rings
// without testing it. Each call makes its own brush and has to delete it again, or every fill
// would cost a GDI object.
void FillSolid(HDC hdc, const RECT& r, COLORREF color) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

// Four one-pixel strips just inside r, made with FillSolid. The corner pixels are painted twice in
// the same colour, which changes nothing. For {0, 0, 4, 3} the outline covers 10 pixels and leaves
// a 2 by 1 interior untouched.
void FrameSolid(HDC hdc, const RECT& r, COLORREF color) {
    FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, color);
    FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
    FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

// A window class may hold a system colour index plus one in place of a brush handle. Values from 1
// to COLOR_INFOBK + 1 are read that way: COLOR_WINDOW + 1 is 6 and yields the brush for index 5.
// Null and real handles come back unchanged.
HBRUSH BackgroundBrush(HBRUSH classBrush) {
    uintptr_t v = reinterpret_cast<uintptr_t>(classBrush);
    if (v >= 1 && v <= COLOR_INFOBK + 1) return GetSysColorBrush(static_cast<int>(v - 1));
    return classBrush;
}

namespace {

// One ring: top and left in `tl`, bottom and right in `br`.
void Ring(HDC hdc, RECT& r, UINT flags, COLORREF tl, COLORREF br) {
    // Bottom and right are painted after top and left, so with all four sides the top-right and
    // bottom-left corner pixels end up in `br`.
    if (flags & BF_TOP) FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    // The sides move in after all strips are drawn, because the strips are computed from the old
    // corners. A side that was not asked for stays where it is, so the next ring or the middle
    // fill reaches right up to it.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
}

// Draws rows of a glyph: '#' pixels in `color`, centred in r.
void Glyph(HDC hdc, const RECT& r, const char* const* rows, int count, COLORREF color, int dx = 0,
           int dy = 0) {
    // The widest row decides the centring, so rows of unequal length would still share one left
    // edge.
    int width = 0;
    for (int i = 0; i < count; ++i)
        width = std::max<int>(width, static_cast<int>(std::char_traits<char>::length(rows[i])));
    // Centring rounds by integer division: an 8 by 7 picture in a 16 by 14 rectangle starts at (4,
    // 3). A pushed button passes dx = dy = 1 and gets (5, 4). Nothing clips to r, so a picture
    // larger than the rectangle spills over its edges.
    int x0 = r.left + (r.right - r.left - width) / 2 + dx, y0 = r.top + (r.bottom - r.top - count) / 2 + dy;
    for (int y = 0; y < count; ++y)
        for (int x = 0; rows[y][x]; ++x)
            if (rows[y][x] == '#') SetPixelV(hdc, x0 + x, y0 + y, color);
}

// The row counts are passed by hand where these pictures are drawn, so adding or removing a row
// means changing the count in the matching Glyph call too.
const char* const kClose[] = {"##    ##", " ##  ## ", "  ####  ", "   ##   ",
                              "  ####  ", " ##  ## ", "##    ##"};
// The blank rows count toward the height, so centring the whole seven-row picture leaves the bar
// low in the button.
const char* const kMin[] = {"      ", "      ", "      ", "      ", "      ", "######", "######"};
const char* const kMax[] = {"#########", "#########", "#       #", "#       #",
                            "#       #", "#       #", "#       #", "#########"};
const char* const kRestore[] = {"  ######",  "  ######",  "  #    #", "######  #",
                                "######  #", "#    ####", "#    #  ", "######  "};
const char* const kHelp[] = {" #### ", "##  ##", "    ##", "   ## ", "  ##  ", "      ", "  ##  "};
const char* const kUp[] = {"   #   ", "  ###  ", " ##### ", "#######"};
const char* const kDown[] = {"#######", " ##### ", "  ###  ", "   #   "};
const char* const kLeft[] = {"   #", "  ##", " ###", "####", " ###", "  ##", "   #"};
const char* const kRight[] = {"#   ", "##  ", "### ", "####", "### ", "##  ", "#   "};
const char* const kCheck[] = {"      #", "     ##", "#   ###", "## ### ", "#####  ", " ###   ", "  #    "};
const char* const kBullet[] = {" ## ", "####", "####", " ## "};
const char* const kMenuArrow[] = {"#   ", "##  ", "### ", "####", "### ", "##  ", "#   "};
// A 12x12 radio button: o outer shadow, O outer dark, h highlight, l light, i interior.
const char* const kRadio[] = {"    oooo    ", "  ooOOOOoo  ", " oOO    OOh ", " oO      lh ",
                              "oO        lh", "oO        lh", "oO        lh", "oO        lh",
                              " oO      lh ", " ollllllllh ", "  hhllllhh  ", "    hhhh    "};
const char* const kRadioDot[] = {" ## ", "####", "####", " ## "};

// Works at a fixed 12 by 12 size centred in r, in three passes: the interior, the shaded outline,
// then the dot if checked. The interior is grey while the button is pushed or inactive.
void DrawRadio(HDC hdc, const RECT& r, UINT state) {
    int x0 = r.left + (r.right - r.left - 12) / 2, y0 = r.top + (r.bottom - r.top - 12) / 2;
    COLORREF inside =
        GetSysColor((state & DFCS_INACTIVE) || (state & DFCS_PUSHED) ? COLOR_3DFACE : COLOR_WINDOW);
    for (int y = 0; y < 12; ++y) {
        const char* row = kRadio[y];
        // Finds the outermost outline pixels of the row. Blanks between them are interior and get
        // filled; blanks outside them are left alone, so the background shows around the circle.
        // In the third row the outline runs from x = 1 to 10 and the blanks at 4 to 7 are filled.
        int first = -1, last = -1;
        for (int x = 0; x < 12; ++x)
            if (row[x] != ' ') {
                if (first < 0) first = x;
                last = x;
            }
        for (int x = first + 1; x < last && first >= 0; ++x)
            if (row[x] == ' ') SetPixelV(hdc, x0 + x, y0 + y, inside);
        for (int x = 0; x < 12; ++x) {
            // Blank has to map to -1 and not 0, because 0 is itself a valid system colour index.
            int c = row[x] == 'o'   ? COLOR_3DSHADOW
                    : row[x] == 'O' ? COLOR_3DDKSHADOW
                    : row[x] == 'h' ? COLOR_3DHILIGHT
                    : row[x] == 'l' ? COLOR_3DLIGHT
                                    : -1;
            if (c >= 0) SetPixelV(hdc, x0 + x, y0 + y, GetSysColor(c));
        }
    }
    // The 4 by 4 dot is centred in the 12 by 12 box, so it starts 4 pixels in from each side.
    if (state & DFCS_CHECKED) {
        RECT dot{x0, y0, x0 + 12, y0 + 12};
        Glyph(hdc, dot, kRadioDot, 4,
              GetSysColor((state & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
    }
}

// Draws a 13 by 13 box centred in r whatever the size of r. In a 20 by 20 rectangle at the origin
// the box is {3, 3, 16, 16}.
void DrawCheckBox(HDC hdc, const RECT& r, UINT state) {
    int s = 13;
    RECT box{r.left + (r.right - r.left - s) / 2, r.top + (r.bottom - r.top - s) / 2, 0, 0};
    box.right = box.left + s;
    box.bottom = box.top + s;
    // BF_ADJUST makes DrawEdge shrink `box` past its two rings, so the fill and the check mark
    // below work on the 9 by 9 inside and leave the edge intact.
    DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    bool grey = (state & DFCS_INACTIVE) || (state & DFCS_PUSHED);
    FillSolid(hdc, box, GetSysColor(grey ? COLOR_3DFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        // The third state shares the checked flag and differs by drawing the mark in the shadow
        // colour, the same colour an inactive box uses.
        bool third = (state & DFCS_BUTTON3STATE) != 0;
        Glyph(hdc, box, kCheck, 7,
              GetSysColor(third || (state & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
    }
}

// Takes r by value, since the pushed branch shrinks it and the callers still centre their glyphs
// in the full rectangle. Pushed draws two flat rings and the face; otherwise DrawEdge does both
// edge and face.
void DrawButtonFace(HDC hdc, RECT r, UINT state) {
    if (state & DFCS_PUSHED) {
        FrameSolid(hdc, r, GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
        FrameSolid(hdc, r, GetSysColor(COLOR_3DSHADOW));
        InflateRect(&r, -1, -1);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    } else {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    }
}

} // namespace
} // namespace standin::user

using namespace standin;
using namespace standin::user;

// Draws up to two nested one-pixel rings on a copy of the rectangle, then the optional middle.
// EDGE_RAISED with all sides on {0, 0, 20, 20} leaves {2, 2, 18, 18}, which the caller sees only
// with BF_ADJUST.
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    if (!hdc || !qrc) return FALSE;
    RECT r = *qrc;
    COLORREF light = GetSysColor(COLOR_3DLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
    COLORREF hi = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW);
    // Both flags collapse the four shades to one colour. BF_FLAT is tested second, so it wins for
    // the rings when both are set.
    if (grfFlags & BF_MONO) light = hi = dark = shadow = GetSysColor(COLOR_WINDOWFRAME);
    if (grfFlags & BF_FLAT) light = hi = dark = shadow = GetSysColor(COLOR_3DSHADOW);
    UINT sides = grfFlags & BF_RECT;
    // The outer ring must come first, because Ring shrinks r and the inner ring is drawn in what
    // remains. Raised is tested before sunken, so it wins if an edge names both.
    if (edge & BDR_RAISEDOUTER)
        Ring(hdc, r, sides, light, dark);
    else if (edge & BDR_SUNKENOUTER)
        Ring(hdc, r, sides, shadow, hi);
    if (edge & BDR_RAISEDINNER)
        Ring(hdc, r, sides, hi, shadow);
    else if (edge & BDR_SUNKENINNER)
        Ring(hdc, r, sides, dark, light);
    if (grfFlags & BF_MIDDLE)
        FillSolid(hdc, r, GetSysColor((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
    if (grfFlags & BF_ADJUST) *qrc = r;
    return TRUE;
}

// Returns FALSE for a null argument or an unhandled control type. The caller's rectangle is only
// read.
BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
    if (!hdc || !lprc) return FALSE;
    RECT r = *lprc;
    COLORREF text = GetSysColor((uState & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_BTNTEXT);
    // A pushed button moves its glyph one pixel right and down to follow the pressed face.
    int shift = (uState & DFCS_PUSHED) ? 1 : 0;
    switch (uType) {
    case DFC_BUTTON:
        // A plain check box has no type bit of its own, so it is what remains after the radio and
        // push-button tests.
        if (uState & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
            DrawRadio(hdc, r, uState);
        } else if (uState & DFCS_BUTTONPUSH) {
            DrawButtonFace(hdc, r, uState);
        } else {
            DrawCheckBox(hdc, r, uState);
        }
        return TRUE;
    case DFC_CAPTION: {
        DrawButtonFace(hdc, r, uState);
        // The low byte holds the kind and the state flags sit above it. It has to be compared as a
        // value, not tested as bits, because DFCS_CAPTIONCLOSE is 0.
        UINT kind = uState & 0xFF;
        if (kind == DFCS_CAPTIONCLOSE)
            Glyph(hdc, r, kClose, 7, text, shift, shift);
        else if (kind == DFCS_CAPTIONMIN)
            Glyph(hdc, r, kMin, 7, text, shift, shift + 1);
        else if (kind == DFCS_CAPTIONMAX)
            Glyph(hdc, r, kMax, 8, text, shift, shift);
        else if (kind == DFCS_CAPTIONRESTORE)
            Glyph(hdc, r, kRestore, 8, text, shift, shift);
        else if (kind == DFCS_CAPTIONHELP)
            Glyph(hdc, r, kHelp, 7, text, shift, shift);
        return TRUE;
    }
    case DFC_SCROLL: {
        UINT kind = uState & 0xFF;
        if (kind == DFCS_SCROLLSIZEGRIP) {
            FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
            return TRUE;
        }
        DrawButtonFace(hdc, r, uState);
        if (kind == DFCS_SCROLLUP)
            Glyph(hdc, r, kUp, 4, text, shift, shift);
        else if (kind == DFCS_SCROLLDOWN || kind == DFCS_SCROLLCOMBOBOX)
            Glyph(hdc, r, kDown, 4, text, shift, shift);
        else if (kind == DFCS_SCROLLLEFT)
            Glyph(hdc, r, kLeft, 7, text, shift, shift);
        else if (kind == DFCS_SCROLLRIGHT)
            Glyph(hdc, r, kRight, 7, text, shift, shift);
        return TRUE;
    }
    case DFC_MENU: {
        UINT kind = uState & 0xFF;
        // Menu marks take the text colour already selected in the DC and ignore the pushed and
        // inactive flags, so the caller must set that colour first.
        COLORREF c = GetTextColor(hdc);
        if (kind == DFCS_MENUCHECK)
            Glyph(hdc, r, kCheck, 7, c);
        else if (kind == DFCS_MENUBULLET)
            Glyph(hdc, r, kBullet, 4, c);
        else
            Glyph(hdc, r, kMenuArrow, 7, c);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
