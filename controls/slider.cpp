/*
 * Runs a slider control with a pointed thumb, a groove, an optional tick scale and an optional
 * edit field, horizontal or vertical. The state record attached at WM_CREATE holds value, limits
 * and the rectangles that painting and hit testing share, so nothing else works until it exists.
 * Mouse, keys and typed digits end in SliderSetValue, which clamps, stores and repaints but does
 * not tell the parent; the input handlers do that afterwards. Pointer positions run from left or
 * top, while a vertical slider has its maximum at the top, so its values are mirrored on the way.
 */
#include "slider.h"

#include "ctlclass.h"
#include "ctledit.h"
#include "ctlkeys.h"
#include "ctlrecord.h"
#include "rdlutils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Vertical(HWND window) {
    return (GetWindowLongA(window, GWL_STYLE) & kSliderVertical) != 0;
}

// The edit column's width for a horizontal slider: the wider limit with room to spare.
int EditColumnWidth(int minimum, int maximum) {
    // The column must hold either limit, so the wider text decides, and its own character count
    // gives the average character width. A three-character limit 21 pixels wide gets 21 / 3 / 2 =
    // 3 pixels extra, half a character; a single character gets its width doubled.
    SIZE sa, sb;
    CtlMeasureLimits(minimum, maximum, &sa, &sb);
    int width = std::max(sa.cx, sb.cx);
    int length = static_cast<int>(CtlDecimalLength(sa.cx >= sb.cx ? minimum : maximum));
    return width + (length == 1 ? width : width / length / 2);
}

// Splits the client area into edit field, track and groove. The limits must be set beforehand
// because they size a horizontal edit column, and the edit window must exist if it is to be moved.
// The track is where presses count and the thumb is drawn; the groove is the shorter stretch along
// which the thumb's centre travels.
void ComputeGeometry(HWND window, SliderState* s, DWORD style) {
    int w = 0, h = 0;
    DlgGetCharSize(&w, &h);
    RECT client;
    GetClientRect(window, &client);
    int H = client.bottom;
    bool vertical = style & kSliderVertical;
    s->trackRect = client;
    RECT editRect = {0, 0, 0, 0};
    if (style & kSliderHasEdit) {
        if (!vertical) {
            int column = EditColumnWidth(s->minimum, s->maximum);
            int gap = 6 * w / 4;
            bool right = style & kSliderEditRight;
            editRect = right ? RECT{client.right - column, 2, client.right, client.bottom}
                             : RECT{0, 2, column, client.bottom};
            // With this style the field lies over the track, which keeps the full client length;
            // otherwise the track gives up the column and a gap.
            if (!(style & kSliderNoEditRoom)) {
                if (right)
                    s->trackRect.right = editRect.left - gap;
                else
                    s->trackRect.left = editRect.right + gap;
            }
        } else {
            int column = 12 * h / 8;
            int gap = 6 * h / 8;
            bool top = style & kSliderEditTop;
            editRect = top ? RECT{0, 0, client.right, column}
                           : RECT{0, client.bottom - column, client.right, client.bottom};
            if (!(style & kSliderNoEditRoom)) {
                if (top)
                    s->trackRect.top = editRect.bottom + gap;
                else
                    s->trackRect.bottom = editRect.top - gap;
            }
        }
        if (s->edit)
            MoveWindow(s->edit, editRect.left, editRect.top, editRect.right - editRect.left,
                       editRect.bottom - editRect.top, FALSE);
    }
    RECT& t = s->trackRect;
    RECT& g = s->grooveRect;
    if (!vertical) {
        // The thumb scales with the client height: a height of 23 gives half sizes of 4 along and
        // 6 across. The groove then starts and ends half a thumb inside the track, so that the
        // thumb still fits at both limits.
        s->thumbHalfLength = MulDiv(H, 4, 23);
        s->thumbHalfWidth = MulDiv(H, 6, 23);
        g = {t.left + s->thumbHalfLength, t.top, t.right - s->thumbHalfLength, t.bottom};
        int in = (t.bottom - H / 3) / 2;
        g.top += in - 1;
        g.bottom -= in;
    } else {
        // A vertical slider takes its thumb size from the character height, not from the client
        // width, so widening the control does not enlarge the thumb.
        int across = 12 * h / 8;
        s->thumbHalfLength = MulDiv(across, 4, 20);
        s->thumbHalfWidth = MulDiv(across, 6, 20);
        g = {t.left, t.top + s->thumbHalfLength + 1, t.right, t.bottom - s->thumbHalfLength - 1};
        int in = (t.right - 12 * h / 21) / 2 + 1;
        g.left += in - 1;
        g.right -= in;
    }
}

// The value under a pointer coordinate along the slider, measured from the left or the top.
double ValueAt(const SliderState* s, bool vertical, int p) {
    int start = vertical ? s->trackRect.top : s->trackRect.left;
    int end = vertical ? s->trackRect.bottom : s->trackRect.right;
    // This is the distance the thumb's centre can travel. With a track from 0 to 108, a half
    // length of 4 and limits 0 to 100, p = 54 gives (54 - 4) * 100 / 100 = 50. A pointer beyond
    // the ends gives a value outside the limits, which callers must clamp; a zero length would
    // divide by zero.
    int length = end - 2 * s->thumbHalfLength - start;
    if (length == 0) return s->minimum;
    return s->minimum + double(p - s->thumbHalfLength - start) * (s->maximum - s->minimum) / length;
}

int Snap(const SliderState* s, int g) {
    // Rounds to multiples of the step counted from zero, not from the minimum: with step 10, 47
    // becomes 10 * (52 / 10) = 50 and 44 becomes 40. The result can pass a limit, so callers clamp
    // after it. Steps 0 and 1 leave the value alone, and 0 must not reach the division.
    if (s->step != 0 && s->step != 1) g = s->step * ((g + s->step / 2) / s->step);
    return g;
}

// Moves the thumb's centre to the pointer, rounded to the nearest value and step. Mirroring comes
// after the clamp and cannot leave the limits: with 0 to 100, 30 from the top becomes 70.
void Drag(HWND window, SliderState* s, int p) {
    bool vertical = Vertical(window);
    int g = static_cast<int>(std::floor(ValueAt(s, vertical, p) + 0.5));
    g = std::clamp(Snap(s, g), s->minimum, s->maximum);
    if (vertical) g = s->minimum + s->maximum - g;
    // Many mouse moves map to the same value; stopping here spares the repaint and the parent's
    // notification.
    if (g == s->value) return;
    SliderSetValue(window, s, g, TRUE);
    s->focused = TRUE;
    CtlNotifyParent(window);
}

// Handles a press beside the thumb. Unlike a drag, it notifies the parent even when the value
// stays the same.
void Click(HWND window, SliderState* s, int p) {
    bool vertical = Vertical(window);
    double v = ValueAt(s, vertical, p);
    if (vertical) v = s->minimum + s->maximum - v;
    bool above = v > s->value;
    // Rounding away from the current value makes a press close to the thumb count: at value 50, a
    // pointer at 50.4 gives 51.
    int g = static_cast<int>(above ? std::ceil(v) : std::floor(v));
    g = Snap(s, g);
    // Pulls the target one step back toward the old value unless it is the immediate neighbour.
    // With step 1 and value 50, a pointer at 73.2 rounds up to 74 and ends at 73, while 51 stays
    // 51. The comparisons with the limits keep the pull-back from starting at or beyond the near
    // end of the range.
    if (s->step >= 1) {
        if (above && g != s->value + 1 && g - 1 >= s->minimum) g -= s->step;
        if (!above && g != s->value - 1 && g + 1 <= s->maximum) g += s->step;
    }
    g = std::clamp(g, s->minimum, s->maximum);
    if (g != s->value) SliderSetValue(window, s, g, TRUE);
    CtlNotifyParent(window);
}

void Key(HWND window, SliderState* s, WPARAM key) {
    // Keys that the dialog takes end here. The rest may change the value without a notification;
    // for the slider's own keys that follows at WM_KEYUP, so a held key moves the thumb repeatedly
    // and reports on release.
    if (CtlPassDialogKey(window, key)) return;
    int v;
    if (CtlSteppedValue(key, s->value, s->step, s->minimum, s->maximum, &v))
        SliderSetValue(window, s, v, TRUE);
}

// The typed number, taken at every key release.
void TakeTyped(HWND slider, SliderState* s, HWND edit) {
    char text[16] = "";
    GetWindowTextA(edit, text, sizeof text);
    // An emptied field is a pause in typing, so the old value stays.
    if (!text[0]) return;
    int a = std::atoi(text);
    int c = std::clamp(a, s->minimum, s->maximum);
    size_t length = std::strlen(text);
    // With a positive minimum, a number from 0 up to just below it may be the start of a longer
    // one. For limits 10 to 200, "1" waits in the other branch and "15" is taken. Negative input,
    // or a minimum of zero or less, is clamped at once.
    if (a >= s->minimum || s->minimum <= 0 || a < 0) {
        // FALSE leaves the text alone while the user types; the field is rewritten below just
        // where it must differ.
        SliderSetValue(slider, s, c, FALSE);
        bool limitReached = a != s->minimum && a != c && (c == s->maximum || c == s->minimum || c == 0) &&
                            (text[0] != '-' || c == s->minimum);
        // Shows the clamped number when a limit cut the input, as 250 becomes 200, or when the
        // text has surplus characters, as "007" for 7. With limits -50 to 50, a lone "-" reads as
        // 0 and has the same length as "0", so it stays and digits can follow.
        if (limitReached || CtlDecimalLength(c) != length) CtlShowNumber(edit, c);
        UpdateWindow(slider);
        CtlNotifyParent(slider);
    } else if (CtlDecimalLength(a) != length) {
        // The first digits of a larger number: the value waits.
        CtlShowNumber(edit, a);
    }
}

// Subclass procedure of the edit field. Keys chosen by CtlEditForwardsKey go to the slider, whose
// Key shows the stepped number in the field; the release then arrives here, and TakeTyped reads
// that number back and notifies the parent.
LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND slider = GetParent(edit);
    SliderState* s = SliderGetState(slider);
    if (s) {
        // Replaces unfinished or waiting text with the value in force when the field loses the
        // focus.
        if (msg == WM_KILLFOCUS) SliderSetValue(slider, s, s->value, TRUE);
        if (msg == WM_KEYDOWN && CtlEditForwardsKey(wParam))
            return SendMessageA(slider, WM_KEYDOWN, wParam, lParam);
        // The edit must process the key before its text is read. Tab is left out because its
        // release reaches the field that has just received the focus, with nothing typed.
        if (msg == WM_KEYUP && wParam != VK_TAB) {
            LRESULT r = CallWindowProcA(CtlEditClassProc(), edit, msg, wParam, lParam);
            if (IsWindow(edit)) TakeTyped(slider, s, edit);
            return r;
        }
    }
    // Handling above can run parent code that destroys the field, so the handle is tested before
    // the class procedure gets it.
    if (!IsWindow(edit)) return 0;
    return CallWindowProcA(CtlEditClassProc(), edit, msg, wParam, lParam);
}

// Pens shared by the sliders while one paints.
struct Pens {
    HPEN face, highlight, shadow, text;
};

void Line(HDC dc, int x1, int y1, int x2, int y2, HPEN pen) {
    // A null pen keeps the one already selected, which lets the tick loop select once. LineTo
    // leaves out the end point, so the callers' end coordinates lie one pixel past the last one
    // drawn.
    if (pen) SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void PaintGroove(HDC dc, const RECT& g, bool vertical, const Pens& p) {
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    if (!vertical) {
        // The groove is four pixels thick and centred in its rectangle: shadow, black, face and
        // highlight, from the lit side inward. Order matters at the corners, where later highlight
        // lines cover the end of an earlier shadow line.
        int y = g.top + (g.bottom - g.top) / 2 - 2;
        Line(dc, g.left, y + 3, g.left, y, p.shadow);
        Line(dc, g.left, y, g.right, y, p.shadow);
        Line(dc, g.left + 1, y + 1, g.right - 1, y + 1, black);
        Line(dc, g.left + 1, y + 2, g.right - 1, y + 2, p.face);
        Line(dc, g.left, y + 3, g.right, y + 3, p.highlight);
        Line(dc, g.right, y + 3, g.right, y - 1, p.highlight);
    } else {
        int x = g.left + (g.right - g.left) / 2 - 2;
        Line(dc, x + 3, g.top, x, g.top, p.shadow);
        Line(dc, x, g.top, x, g.bottom, p.shadow);
        Line(dc, x + 1, g.top + 1, x + 1, g.bottom - 1, black);
        Line(dc, x + 2, g.top + 1, x + 2, g.bottom - 1, p.face);
        Line(dc, x + 3, g.top, x + 3, g.bottom, p.highlight);
        Line(dc, x + 3, g.bottom, x - 1, g.bottom, p.highlight);
    }
}

void PaintThumb(HDC dc, const RECT& t, bool vertical, bool hatched, const Pens& p) {
    FillRect(dc, &t, DlgGetFaceBrush());
    if (hatched) {
        COLORREF dot = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Starting one pixel further on alternate rows gives a checkerboard of highlight dots over
        // the face colour.
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left + ((y - t.top) % 2); x < t.right; x += 2)
                SetPixel(dc, x, y, dot);
    }
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    int half = vertical ? (t.bottom - t.top) / 2 : (t.right - t.left) / 2;
    if (!vertical) {
        // The shoulder lies half the thumb's length behind the point, which makes the slopes about
        // 45 degrees. With a thumb 8 pixels long and its point at row 16, the sides end at row 12.
        int point = t.bottom - 1, shoulder = point - half;
        int mid = t.left + half;
        Line(dc, mid, point, t.left, shoulder, p.highlight);
        Line(dc, t.left, shoulder, t.left, t.top, p.highlight);
        Line(dc, t.left, t.top, t.right - 1, t.top, p.highlight);
        Line(dc, t.right - 1, t.top, t.right - 1, shoulder, black);
        Line(dc, t.right - 1, shoulder, mid, point, black);
        Line(dc, t.right - 2, t.top + 1, t.right - 2, shoulder, p.shadow);
    } else {
        int point = t.right - 1, shoulder = point - half;
        int mid = t.top + half;
        Line(dc, point, mid, shoulder, t.top, p.highlight);
        Line(dc, shoulder, t.top, t.left, t.top, p.highlight);
        Line(dc, t.left, t.top, t.left, t.bottom - 1, p.highlight);
        Line(dc, t.left, t.bottom - 1, shoulder, t.bottom - 1, black);
        Line(dc, shoulder, t.bottom - 1, point, mid, black);
        Line(dc, t.left + 1, t.bottom - 2, shoulder, t.bottom - 2, p.shadow);
    }
}

void PaintScale(HDC dc, HWND window, const SliderState* s, DWORD style, const Pens& p) {
    int range = s->maximum - s->minimum;
    int wanted = 0;
    // Both ways count intervals and add one for the tick at the start: a range of 100 with step 10
    // wants 11 ticks. A zero step or spacing wants none, which also avoids the division.
    if ((style & kSliderTickPerStep) && !s->ticksBySpacing)
        wanted = s->step ? range / s->step + 1 : 0;
    else if (s->tickSpacing)
        wanted = range / s->tickSpacing + 1;
    bool vertical = style & kSliderVertical;
    const RECT& g = s->grooveRect;
    int length = vertical ? g.bottom - g.top : g.right - g.left;
    int spacing = 0;
    int n = SliderScaleTicks(length, wanted, &spacing);
    if (n < 2) return;
    RECT thumb = SliderThumbRect(window, s);
    // The thumb's extent across the slider does not depend on the value, so the scale stays put as
    // the thumb moves, two pixels beyond its point.
    int base = (vertical ? thumb.right : thumb.bottom) + 2;
    SelectObject(dc, p.text);
    for (int i = 0; i < n; ++i) {
        int at = (vertical ? g.top : g.left) + i * spacing;
        int tick = (i == 0 || i == n - 1) ? 4 : 3;
        if (vertical)
            Line(dc, base, at, base + tick, at, nullptr);
        else
            Line(dc, at, base, at, base + tick, nullptr);
    }
}

int g_penUsers = 0;
Pens g_pens = {};

void Paint(HWND window, SliderState* s) {
    // The first painter creates the pens and the last one deletes them, so a nested paint of
    // another slider shares them. Creating them anew picks up the current system colours.
    if (g_penUsers++ == 0) {
        g_pens = {CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)),
                  CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)),
                  CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)),
                  CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT))};
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    bool vertical = style & kSliderVertical;
    PaintGroove(dc, s->grooveRect, vertical, g_pens);
    PaintThumb(dc, SliderThumbRect(window, s), vertical, s->tracking || (style & kSliderAlwaysHatched),
               g_pens);
    if (!(style & kSliderNoScale)) PaintScale(dc, window, s, style, g_pens);
    // A pen must not be deleted while selected into a device context, so the old one goes back
    // before the count is lowered.
    SelectObject(dc, oldPen);
    EndPaint(window, &ps);
    if (--g_penUsers == 0) {
        for (HPEN pen : {g_pens.face, g_pens.highlight, g_pens.shadow, g_pens.text})
            if (pen) DeleteObject(pen);
        g_pens = {};
    }
}

// Returning -1 from WM_CREATE makes window creation fail. The record comes first because EditProc
// looks it up through the parent, and the geometry last because it measures the limits and places
// the edit.
LRESULT Create(HWND window, const CREATESTRUCTA* cs) {
    auto* s = CtlRecordAttach<SliderState>(window);
    if (!s) return -1;
    *s = SliderState{0, 100, 50, 10, 10, FALSE, nullptr, FALSE, {}, {}, 0, 0, FALSE};
    DWORD style = static_cast<DWORD>(cs->style);
    if (style & kSliderHasEdit) {
        // Scrolling, so that a number as wide as the column is not refused inside the borders.
        s->edit =
            CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                            0, 0, 10, 10, window, nullptr, cs->hInstance, nullptr);
        if (!s->edit) {
            CtlRecordFree(window);
            return -1;
        }
        CtlAdoptEdit(s->edit, EditProc);
        CtlShowNumber(s->edit, s->value);
    }
    ComputeGeometry(window, s, style);
    return 0;
}

} // namespace

SliderState* SliderGetState(HWND window) {
    char name[32] = "";
    // EditProc passes whatever parent the edit has, so the class name is checked before the
    // window's record is read as a SliderState.
    if (!window || !GetClassNameA(window, name, sizeof name) || lstrcmpA(name, "JRX60_Slider") != 0)
        return nullptr;
    return CtlRecordGet<SliderState>(window);
}

// Derives the thumb from the value each time, so no stored rectangle can go stale. For a groove
// from 4 to 104 and limits 0 to 100, value 25 centres it at 29. A vertical slider measures from
// the maximum, and an empty range puts the thumb at the right or bottom end without dividing.
RECT SliderThumbRect(HWND window, const SliderState* s) {
    bool vertical = Vertical(window);
    const RECT& g = s->grooveRect;
    const RECT& t = s->trackRect;
    int range = s->maximum - s->minimum;
    int c;
    if (!vertical) {
        int length = g.right - g.left;
        c = range ? g.left + length * (s->value - s->minimum) / range : g.right;
    } else {
        int length = g.bottom - g.top;
        c = range ? g.top + length * (s->maximum - s->value) / range : g.bottom;
    }
    RECT thumb;
    if (!vertical) {
        int mid = (t.top + t.bottom) / 2;
        thumb = {c - s->thumbHalfLength, mid - s->thumbHalfWidth - 2, c + s->thumbHalfLength,
                 mid + s->thumbHalfWidth};
    } else {
        int mid = (t.left + t.right) / 2;
        thumb = {mid - s->thumbHalfWidth - 2, c - s->thumbHalfLength, mid + s->thumbHalfWidth,
                 c + s->thumbHalfLength};
    }
    IntersectRect(&thumb, &thumb, &t);
    // Leaves the lowest five rows of the track to the scale's ticks.
    if (!vertical) thumb.bottom = std::min<LONG>(thumb.bottom, t.bottom - 5);
    return thumb;
}

int SliderScaleTicks(int grooveLength, int wanted, int* spacing) {
    *spacing = 0;
    // Fewer than two ticks make no scale, and one would divide by zero below.
    if (wanted < 2) return 0;
    int n = wanted;
    *spacing = grooveLength / (n - 1);
    // Ticks closer than two pixels would merge into a bar, so fewer are drawn: a groove of 100
    // asked for 101 ticks gets 51, two pixels apart. The caller must use the returned count.
    if (*spacing < 2) {
        *spacing = 2;
        n = grooveLength / 2 + 1;
    }
    return n;
}

void SliderSetValue(HWND window, SliderState* s, int value, BOOL showInEdit) {
    // The old rectangle has to be taken before the value changes, since it is computed from the
    // value. Both places are invalidated, slightly enlarged, and UpdateWindow repaints at once, so
    // the thumb keeps up with a drag.
    RECT before = SliderThumbRect(window, s);
    s->value = std::clamp(value, s->minimum, s->maximum);
    if (showInEdit && s->edit) CtlShowNumber(s->edit, s->value);
    RECT after = SliderThumbRect(window, s);
    if (Vertical(window))
        InflateRect(&before, 1, 2);
    else
        InflateRect(&before, 2, 1);
    InflateRect(&after, 1, 1);
    InvalidateRect(window, &before, TRUE);
    InvalidateRect(window, &after, TRUE);
    UpdateWindow(window);
}

LRESULT CALLBACK SliderClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return Create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    SliderState* s = CtlRecordGet<SliderState>(hwnd);
    // Messages that arrive before WM_CREATE has attached the record get default handling.
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    bool vertical = Vertical(hwnd);
    // Coordinates are signed: under capture, a pointer five pixels left of the window arrives as
    // 0xFFFB and must read as -5, not 65531.
    POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (msg) {
    case WM_DESTROY:
        CtlRecordFree(hwnd);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The field takes the focus the control is given; the control shows whether it has it.
        s->focused = msg == WM_SETFOCUS;
        if (s->focused && s->edit) CtlFocusEdit(s->edit);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
        if (CtlIsHiding(msg, wParam, lParam)) CtlInvalidateInParent(hwnd, 0, TRUE);
        break;
    case WM_GETDLGCODE:
        // Without this answer a dialog would use the arrow keys to move between controls, and they
        // would not reach Key.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        Key(hwnd, s, wParam);
        return 0;
    case WM_KEYUP:
        CtlNotifyParent(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!PtInRect(&s->trackRect, p)) return 0;
        // Set before Click so that its repaint already shows the hatched thumb. Capture keeps
        // moves and the release coming when the pointer leaves the window.
        s->tracking = TRUE;
        SetCapture(hwnd);
        SetFocus(hwnd);
        RECT thumb = SliderThumbRect(hwnd, s);
        // A press on the thumb itself leaves the value alone until the pointer moves.
        if (!PtInRect(&thumb, p)) Click(hwnd, s, vertical ? p.y : p.x);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking) Drag(hwnd, s, vertical ? p.y : p.x);
        return 0;
    case WM_LBUTTONUP:
        if (!s->tracking) return 0;
        // Cleared before the repaint, because Paint hatches the thumb while tracking is set.
        s->tracking = FALSE;
        {
            RECT thumb = SliderThumbRect(hwnd, s);
            InvalidateRect(hwnd, &thumb, TRUE);
            UpdateWindow(hwnd);
        }
        CtlNotifyParent(hwnd);
        ReleaseCapture();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
