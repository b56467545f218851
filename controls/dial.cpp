/*
 * Runs the dial control, which picks an angle by mouse, keys or an optional edit field.
 * CircleClassProc finds the window's DialState and hands input to Pointer or Key; both bring the
 * angle into range and pass a change to Apply, which stores it, repaints and sends the parent
 * WM_NOTIFY. Typed text goes through EditProc to TakeTyped, which reports by WM_COMMAND instead.
 * Angles are whole degrees, counted counterclockwise from the right, and 360 is stored as 0. Sines
 * and cosines are integers scaled by 10000.
 */
#include "dial.h"

#include "commonlib.h"
#include "ctlclass.h"
#include "ctledit.h"
#include "ctlkeys.h"
#include "ctlrecord.h"
#include "loadstr.h"
#include "rdlutils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kFaceFull = 20608, kFaceHalf = 20609, kFaceQuarter = 20610;
constexpr UINT kMarker = 20496, kMarkerAlt = 20497;

// Shared by every dial: only one window can hold the capture.
bool g_tracking = false;
// Loaded by the first paint that finds it null, and cleared again when a dial is destroyed, so the
// next paint reloads it.
HICON g_marker = nullptr;

// Cosines of 0 to 90 degrees times 10000, filled on the first call. The values fall steadily from
// 10000 to 0, which the search in DialPointerAngle relies on.
const int* CosTable() {
    static int table[91];
    static bool made = false;
    if (!made) {
        for (int i = 0; i <= 90; ++i)
            table[i] = static_cast<int>(std::lround(std::cos(i * 3.14159265358979323846 / 180.0) * 10000.0));
        // These two entries are one less than rounding gives (9903 and 9613), so the table is not
        // quite the plain formula.
        table[8] = 9902;
        table[16] = 9612;
        made = true;
    }
    return table;
}

// Stores a changed value from the mouse or the keys and tells the parent.
void Apply(HWND dial, DialState* s, int value) {
    s->value = value == 360 ? 0 : value;
    if (s->edit) CtlShowNumber(s->edit, s->value);
    InvalidateRect(dial, nullptr, TRUE);
    UpdateWindow(dial);
    // The code field of the header carries the new angle itself, not a notification code.
    NMHDR note = {dial, static_cast<UINT_PTR>(GetDlgCtrlID(dial)), static_cast<UINT>(s->value)};
    SendMessageA(GetParent(dial), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(dial)),
                 reinterpret_cast<LPARAM>(&note));
}

// The edit field's size before it exists: the wider limit with room to spare.
SIZE EditSize(const DialState* s) {
    SIZE sa, sb;
    CtlMeasureLimits(s->minimum, s->maximum, &sa, &sb);
    int length = static_cast<int>(CtlDecimalLength(s->maximum));
    // A one-digit maximum gets a whole extra digit of room, a longer one half an average digit: a
    // 24-pixel "360" gives 24 + 24 / 3 / 2 = 28.
    int width = std::max(sa.cx, sb.cx) + (length == 1 ? sb.cx : sb.cx / length / 2);
    int height = std::max(sa.cy, sb.cy);
    return {width, height + height / 4};
}

// The dial area and the edit field's rectangle.
void Layout(HWND dial, const DialState* s, RECT* area, RECT* edit) {
    RECT client;
    GetClientRect(dial, &client);
    *area = client;
    *edit = {0, 0, 0, 0};
    DWORD style = static_cast<DWORD>(GetWindowLongA(dial, GWL_STYLE));
    if (!(style & (kDialEditRight | kDialEditLeft))) return;
    SIZE size = EditSize(s);
    // Once the field exists its real width counts, not a fresh measurement, so the dial area keeps
    // matching the field on screen.
    if (s->edit) {
        RECT r;
        GetWindowRect(s->edit, &r);
        size.cx = r.right - r.left;
    }
    // With both style bits set, the right side wins.
    if (style & kDialEditRight) {
        *edit = {client.right - size.cx, 0, client.right, size.cy};
        area->right = edit->left - 1;
    } else {
        *edit = {0, 0, size.cx, size.cy};
        area->left = edit->right + 1;
    }
}

void Key(HWND dial, DialState* s, WPARAM key) {
    if (CtlPassDialogKey(dial, key)) return;
    int v;
    if (!CtlSteppedValue(key, s->value, s->step, s->minimum, s->maximum, &v)) return;
    // Stepping stops at the limits and does not wrap: 350 plus a step of 45 gives 395, which is
    // cut to 360 and then stored as 0.
    v = std::clamp(v, s->minimum, s->maximum);
    if (v != s->value) Apply(dial, s, v);
}

void Pointer(HWND dial, DialState* s, int x, int y) {
    RECT client;
    GetClientRect(dial, &client);
    int angle = DialPointerAngle(client.right, client.bottom, x, y);
    // A dial that goes up to 360 skips this step; on a smaller one, a pointer outside the range
    // goes to the nearer limit.
    if (s->maximum != 360) angle = DialIntoRange(angle, s->minimum, s->maximum);
    angle = DialSnap(angle, s->minimum, s->maximum, s->step);
    if (angle != s->value) Apply(dial, s, angle);
}

// The typed angle: live at each key release, committed on leaving or a second after the last key.
void TakeTyped(HWND dial, DialState* s, HWND edit, bool commit) {
    char text[16] = "";
    GetWindowTextA(edit, text, sizeof text);
    // An empty field leaves the angle alone and tells the parent nothing, so the user can clear it
    // before typing a new number.
    if (!text[0]) return;
    int a = std::atoi(text);
    int b = std::clamp(a, s->minimum, s->maximum);
    if (commit) {
        b = DialSnap(b, s->minimum, s->maximum, s->step);
        KillTimer(edit, kDialCommitTimer);
    }
    // The field is rewritten only when its text is not the plain number. The length catches "007",
    // which becomes 7, and the comparison catches a clamped or snapped value; other text keeps its
    // caret position.
    if (CtlDecimalLength(b) != std::strlen(text) || b != a) CtlShowNumber(edit, b);
    if (!commit) {
        // While typing, only the stored angle is snapped. With steps of 45 from 0, a typed 50
        // stays visible while the dial shows 45; the commit then rewrites the field. Setting the
        // same timer again restarts its delay.
        b = DialSnap(b, s->minimum, s->maximum, s->step);
        SetTimer(edit, kDialCommitTimer, kDialCommitDelay, nullptr);
    }
    if (b != s->value) {
        s->value = b == 360 ? 0 : b;
        InvalidateRect(dial, nullptr, TRUE);
        UpdateWindow(dial);
    }
    CtlNotifyParent(dial);
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND dial = GetParent(edit);
    DialState* s = DialGetState(dial);
    if (s) {
        // The dial handles these keys as its own, and Apply writes a stepped value back into the
        // field.
        if (msg == WM_KEYDOWN && CtlEditForwardsKey(wParam))
            return SendMessageA(dial, WM_KEYDOWN, wParam, lParam);
        if (msg == WM_KEYUP) {
            LRESULT r = CallWindowProcA(CtlEditClassProc(), edit, msg, wParam, lParam);
            if (IsWindow(edit)) TakeTyped(dial, s, edit, false);
            return r;
        }
        if (msg == WM_KILLFOCUS || (msg == WM_TIMER && wParam == kDialCommitTimer))
            TakeTyped(dial, s, edit, true);
    }
    // TakeTyped sends messages to the parent, whose handler may destroy the field; the message
    // must then go no further.
    if (!IsWindow(edit)) return 0;
    return CallWindowProcA(CtlEditClassProc(), edit, msg, wParam, lParam);
}

POINT OnCircle(int cx, int cy, int r, int angle) {
    // Screen y grows downwards, so the sine is subtracted: angle 90 with radius 29 lies 29 pixels
    // above the centre.
    return {cx + r * DialCos(angle) / 10000, cy - r * DialSin(angle) / 10000};
}

void Paint(HWND dial, DialState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dial, &ps);
    RECT client;
    GetClientRect(dial, &client);
    UINT face = s->maximum == 90 ? kFaceQuarter : s->maximum == 180 ? kFaceHalf : kFaceFull;
    if (s->bitmapCache) Look3dDrawBitmapInRect(s->bitmapCache, dc, &client, face, 0, 0, 0, 0, 2);
    // The centre is the middle of the whole client area, edit field included. DialPointerAngle
    // uses the same point, so the two must change together.
    int cx = client.right / 2, cy = client.bottom / 2;
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    // The line runs from radius 29 in to 13, with barbs back out to 17 at 7 degrees either side,
    // so the arrow points at the centre and the marker sits on its outer end.
    POINT tip = OnCircle(cx, cy, 29, s->value), head = OnCircle(cx, cy, 13, s->value);
    POINT barb1 = OnCircle(cx, cy, 17, s->value + 7), barb2 = OnCircle(cx, cy, 17, s->value - 7);
    MoveToEx(dc, tip.x, tip.y, nullptr);
    LineTo(dc, head.x, head.y);
    LineTo(dc, barb1.x, barb1.y);
    MoveToEx(dc, head.x, head.y, nullptr);
    LineTo(dc, barb2.x, barb2.y);
    SelectObject(dc, old);
    if (!g_marker) {
        UINT id = (GetWindowLongA(dial, GWL_STYLE) & kDialAltMarker) ? kMarkerAlt : kMarker;
        g_marker = LoadIconA(LibResourceModule, MAKEINTRESOURCEA(id));
    }
    if (g_marker) DrawIcon(dc, tip.x - 6, tip.y - 6, g_marker);
    EndPaint(dial, &ps);
}

LRESULT Create(HWND dial, const CREATESTRUCTA* cs) {
    auto* s = CtlRecordAttach<DialState>(dial);
    if (!s) return -1;
    // The record starts zeroed, so value and minimum are 0. The maximum must be set before Layout,
    // which measures it for the field's size.
    s->maximum = 360;
    s->step = 45;
    s->bitmapCache = Look3dInit(LibResourceModule);
    g_tracking = false;
    if (cs->style & (kDialEditRight | kDialEditLeft)) {
        RECT area, rect;
        Layout(dial, s, &area, &rect);
        // Scrolling, so that a number as wide as the field is not refused inside its border.
        s->edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dial,
                                  nullptr, cs->hInstance, nullptr);
        if (!s->edit) {
            // Returning -1 makes Windows destroy the window; with the record already detached,
            // WM_DESTROY finds none and frees nothing twice.
            if (s->bitmapCache) Look3dTerm(s->bitmapCache);
            CtlRecordFree(dial);
            return -1;
        }
        CtlAdoptEdit(s->edit, EditProc);
        CtlShowNumber(s->edit, s->value);
    }
    return 0;
}

} // namespace

int DialCos(int degrees) {
    const int* table = CosTable();
    // Cosine is even, so the sign can go. The rest folds into the table's quarter turn: 120 gives
    // -table[60], or -5000, and 300 gives table[60], or 5000.
    int m = std::abs(degrees) % 360;
    if (m <= 90) return table[m];
    if (m <= 180) return -table[180 - m];
    if (m <= 270) return -table[m - 180];
    return table[360 - m];
}

int DialSin(int degrees) {
    return DialCos(degrees - 90);
}

// Takes the cosine of the pointer's direction, finds the nearest table entry and uses the signs of
// dx and dy to choose the quadrant. A pointer 3 right and 4 up of the centre has r = 499 and c =
// 6012; the closest entry is 6018, so the angle is 53.
int DialPointerAngle(int clientWidth, int clientHeight, int x, int y) {
    long long dx = x - clientWidth / 2, dy = clientHeight / 2 - y;
    long long ax = std::llabs(dx) * 100, ay = std::llabs(dy) * 100;
    long long r;
    if (ax == 0 || ay == 0) {
        r = std::max(ax, ay);
    } else {
        long long square = ax * ax + ay * ay;
        r = static_cast<long long>(std::sqrt(static_cast<double>(square)));
        // Off the axes, r ends as the largest whole number whose square is below the sum, whatever
        // way the floating-point root was rounded; an exact 500 becomes 499.
        while (r * r >= square)
            --r;
        while ((r + 1) * (r + 1) < square)
            ++r;
    }
    // A pointer exactly on the centre has no direction and counts as 0; this also prevents a
    // division by zero.
    if (r == 0) return 0;
    long long c = dx * 1000000 / r;
    long long magnitude = std::llabs(c);
    const int* table = CosTable();
    int i = 0;
    while (i < 90 && table[i] > magnitude)
        ++i;
    if (i > 0 && std::llabs(table[i - 1] - magnitude) < std::llabs(table[i] - magnitude)) --i;
    // Left of the centre the angle is mirrored to 180 - i, and below it to 360 - angle: 3 left and
    // 4 down gives 127, then 233.
    int angle = c < 0 ? 180 - i : i;
    if (dy < 0 && angle != 0) angle = 360 - angle;
    return angle;
}

// Outside the range, the limit that is nearer around the circle wins. For 0 to 90, 200 is 110 from
// the maximum and 160 from the minimum, so it gives 90; 300 gives 0, and a tie goes to the
// minimum.
int DialIntoRange(int a, int minimum, int maximum) {
    if (a > minimum && a < maximum) return a;
    int toMaximum, toMinimum;
    if (a >= maximum) {
        toMaximum = a - maximum;
        toMinimum = minimum + 360 - a;
    } else {
        toMaximum = a + 360 - maximum;
        toMinimum = std::abs(a - minimum);
    }
    return toMaximum < toMinimum ? maximum : minimum;
}

int DialSnap(int v, int minimum, int maximum, int step) {
    // Steps count from the minimum, and both limits are valid stops even off that grid. For 0 to
    // 100 in steps of 45, 97 lies between 90 and the cut-off 100 and goes to 100; a midpoint goes
    // up. A step of 0 or less would never end the loop, so it skips snapping.
    if (v != minimum && v != maximum && step > 0) {
        int upper = minimum;
        while (upper <= v)
            upper += step;
        int lower = upper - step;
        upper = std::min(upper, maximum);
        v = (upper - v) <= (v - lower) ? upper : lower;
    }
    return v == 360 ? 0 : v;
}

DialState* DialGetState(HWND window) {
    char name[32] = "";
    // The class is checked first because another window's extra bytes need not hold a record
    // handle.
    if (!window || !GetClassNameA(window, name, sizeof name) || lstrcmpA(name, "JRX60_Circle") != 0)
        return nullptr;
    return CtlRecordGet<DialState>(window);
}

LRESULT CALLBACK CircleClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return Create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    DialState* s = CtlRecordGet<DialState>(hwnd);
    // Messages that come before WM_CREATE or after WM_DESTROY find no record and get default
    // handling.
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Coordinates are signed: with the mouse captured, a drag left of the window gives negative x,
    // and 0xFFFB must read as -5.
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_DESTROY:
        if (s->bitmapCache) Look3dTerm(s->bitmapCache);
        // The child field outlives this message; from here on EditProc gets no state and just
        // passes its messages to the edit class.
        CtlRecordFree(hwnd);
        if (g_marker) DestroyIcon(g_marker);
        g_marker = nullptr;
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The field takes the focus the control is given; the control shows whether it has it.
        s->focused = msg == WM_SETFOCUS;
        if (s->focused && s->edit) CtlFocusEdit(s->edit);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        if (s->edit) {
            EnableWindow(s->edit, static_cast<BOOL>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
        if (CtlIsHiding(msg, wParam, lParam)) CtlInvalidateInParent(hwnd, 1, FALSE);
        break;
    case WM_GETDLGCODE:
        // Without this, a dialog would use the arrow keys to move between controls and the dial
        // could not step.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        Key(hwnd, s, wParam);
        return 0;
    case WM_KEYUP:
        CtlNotifyParent(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        RECT area, edit;
        Layout(hwnd, s, &area, &edit);
        POINT p = {x, y};
        if (!PtInRect(&area, p)) return 0;
        g_tracking = true;
        // Capture keeps the moves and the button release coming here when the drag leaves the
        // window.
        SetCapture(hwnd);
        SetFocus(hwnd);
        Pointer(hwnd, s, x, y);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (g_tracking) Pointer(hwnd, s, x, y);
        return 0;
    case WM_LBUTTONUP:
        // Tracking ends before the parent is told, so moves handled during that call no longer
        // turn the dial.
        g_tracking = false;
        CtlNotifyParent(hwnd);
        ReleaseCapture();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
