/*
 * Implements a slider made of a colour ramp, a tick scale and a pointer, lying or standing. Range,
 * position and the two ramp colours live in the window's extra words, and the layout is worked out
 * anew from the client area whenever it is needed. Mouse and keys do not move the pointer: they
 * only send WM_HSCROLL or WM_VSCROLL to the parent, which must answer with ScrollSliderSetPos.
 * Place turns a value into pixels for painting, and ScrollSliderPositionAt turns pixels back into
 * a value for the mouse.
 */
#include "scrollslider.h"

#include "commonlib.h"
#include "ctlclass.h"
#include "loadstr.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Bands are numbered 0 to 39, which is why the colour formulas divide by 39 or kBands - 1.
constexpr int kBands = 40;
constexpr UINT kPointerBitmap = 20512;

// Shared by every ramp slider: only one holds the capture.
int g_gripOffset = 0;
// Loaded by the first paint that needs it and kept for later ones.
HBITMAP g_pointer = nullptr;

bool Vertical(HWND window) {
    return (GetWindowLongA(window, GWL_STYLE) & kScrollSliderVertical) != 0;
}

LONG Word(HWND window, int offset) {
    return GetWindowLongA(window, offset);
}

ScrollSliderMetrics MetricsOf(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return ScrollSliderGetMetrics((Vertical(window) ? client.right : client.bottom) - 1);
}

// The track along the ramp: its start, its length.
void Track(HWND window, int* start, int* length) {
    RECT client;
    GetClientRect(window, &client);
    ScrollSliderMetrics m = MetricsOf(window);
    // A margin of half a pointer is left at both ends, so that the pointer still fits when it
    // stands on the minimum or maximum.
    int extent = Vertical(window) ? client.bottom : client.right;
    *start = m.margin;
    *length = std::max(0, extent - 2 * m.margin);
}

// Pixel offset of a position from the track's start (from the bottom when vertical).
int Place(int position, int minimum, int maximum, int length) {
    int range = maximum - minimum;
    // The product is formed in 64 bits so that a large range cannot overflow it. Position 25 of 0
    // to 100 on 200 pixels gives 50; an empty range gives 0.
    return range ? static_cast<int>(static_cast<long long>(position - minimum) * length / range) : 0;
}

// Speaks to the parent as a scroll bar does, with the window in lParam. Only the low 16 bits of
// the position travel, so the parent must sign-extend it if the range goes below zero.
void Send(HWND window, WORD code, WORD position) {
    SendMessageA(GetParent(window), Vertical(window) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(window));
}

void ReportPointer(HWND window, int x, int y) {
    int minimum = Word(window, kScrollSliderMinimum), maximum = Word(window, kScrollSliderMaximum);
    if (minimum == maximum) return;
    int start, length;
    Track(window, &start, &length);
    // A standing slider measures up from the bottom of its track. A lying one adds the grip
    // offset, so that a pointer seized off its centre does not jump.
    int along = Vertical(window) ? start + length - y : x + g_gripOffset - start;
    int p = ScrollSliderPositionAt(minimum, maximum, length, along);
    Send(window, SB_THUMBTRACK, static_cast<WORD>(p));
}

RECT PointerRect(HWND window) {
    ScrollSliderMetrics m = MetricsOf(window);
    int minimum = Word(window, kScrollSliderMinimum), maximum = Word(window, kScrollSliderMaximum);
    int position = Word(window, kScrollSliderPosition);
    int start, length;
    Track(window, &start, &length);
    int half = m.pointerLength / 2;
    if (!Vertical(window)) {
        int x = start + Place(position, minimum, maximum, length) - half;
        return {x, m.band + 2, x + m.pointerLength, m.band + 2 + m.pointerWidth};
    }
    // The position is mirrored because y grows downwards: 30 in a range of 0 to 100 becomes 70,
    // which on 200 pixels is 140 below the top of the track.
    int y = start - 1 + Place(maximum - position + minimum, minimum, maximum, length) - half;
    return {m.band + 2, y, m.band + 2 + m.pointerWidth, y + m.pointerLength};
}

// Hue (tenths of a degree) to RGB at half lightness and full saturation.
COLORREF Hue(int tenths) {
    // One colour channel around the circle: it rises over 0 to 60 degrees, stays full up to 180,
    // falls to nothing at 240 and stays there.
    auto channel = [](double h) {
        while (h < 0)
            h += 360;
        while (h >= 360)
            h -= 360;
        double v;
        if (h < 60)
            v = h / 60;
        else if (h < 180)
            v = 1;
        else if (h < 240)
            v = (240 - h) / 60;
        else
            v = 0;
        return static_cast<BYTE>(v * 255 + 0.5);
    };
    double h = tenths / 10.0;
    // The three channels are the same curve shifted by 120 degrees. Hue 0 reads it at 120, 0 and
    // 240 and gives pure red; 1200 tenths gives pure green.
    return RGB(channel(h + 120), channel(h), channel(h - 120));
}

// Band 0 gives exactly a and band 39 exactly b. From black to white, band 20 is 255 * 20 / 39 =
// 130 in each channel.
COLORREF Mix(COLORREF a, COLORREF b, int n) {
    auto c = [n](int x, int y) { return static_cast<BYTE>((x * (kBands - 1 - n) + y * n) / (kBands - 1)); };
    return RGB(c(GetRValue(a), GetRValue(b)), c(GetGValue(a), GetGValue(b)), c(GetBValue(a), GetBValue(b)));
}

void PaintRamp(HDC dc, HWND window, const ScrollSliderMetrics& m) {
    int start, length;
    Track(window, &start, &length);
    bool vertical = Vertical(window);
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    COLORREF from = static_cast<COLORREF>(Word(window, kScrollSliderStartColor));
    COLORREF to = static_cast<COLORREF>(Word(window, kScrollSliderEndColor));
    DWORD kind = style & 0xFE;
    bool twoColours = kind < 0x20 || kind >= 0xE0 || (kind >= 0xC0 && kind < 0xD0);
    RECT band = vertical ? RECT{0, start, m.band, start + length} : RECT{start, 0, start + length, m.band};
    // A two-colour ramp with both colours black is not filled; only its frame is drawn.
    if (!(twoColours && from == 0 && to == 0)) {
        bool grey = (kind >= 0x30 && kind < 0x40) || (kind >= 0xD0 && kind < 0xE0);
        for (int n = 0; n < kBands; ++n) {
            // Neighbouring bands share an edge, so rounding leaves no gaps: on 100 pixels band 0
            // covers 0 to 2 and band 1 covers 2 to 5.
            int a = n * length / kBands, b = (n + 1) * length / kBands;
            RECT r = vertical ? RECT{0, start + length - b, m.band, start + length - a}
                              : RECT{start + a, 0, start + b, m.band};
            if (grey) {
                // Upper half towards white, lower half towards black.
                BYTE up = static_cast<BYTE>(128 + (255 * n / 39) / 2),
                     down = static_cast<BYTE>(127 - (255 * n / 39) / 2);
                RECT upper = r, lower = r;
                if (vertical)
                    upper.right = lower.left = (r.left + r.right) / 2;
                else
                    upper.bottom = lower.top = (r.top + r.bottom) / 2;
                HBRUSH ub = CreateSolidBrush(RGB(up, up, up)), lb = CreateSolidBrush(RGB(down, down, down));
                FillRect(dc, &upper, ub);
                FillRect(dc, &lower, lb);
                DeleteObject(ub);
                DeleteObject(lb);
                continue;
            }
            HBRUSH brush = CreateSolidBrush(ScrollSliderRampColor(style, n, from, to));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
    }
    // Puts the frame a pixel outside the ramp, so that it does not cover the end colours.
    InflateRect(&band, 1, 1);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    FrameRect(dc, &band, frame);
    DeleteObject(frame);
}

void PaintScale(HDC dc, HWND window, const ScrollSliderMetrics& m) {
    int minimum = Word(window, kScrollSliderMinimum), maximum = Word(window, kScrollSliderMaximum);
    if (minimum == maximum) return;
    int start, length;
    Track(window, &start, &length);
    int range = std::abs(maximum - minimum);
    int s = ScrollSliderTickInterval(length, range);
    int longPeriod, mediumPeriod;
    ScrollSliderTickPeriods(range, s, &longPeriod, &mediumPeriod);
    // A range of 255 is scaled as 256, so that the long ticks at 64, 128 and 192 fall on the
    // quarters of the track and 256 on its end.
    int counted = range == 255 ? 256 : range;
    bool vertical = Vertical(window);
    int strip = m.pointerWidth, base = m.band + 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    auto tick = [&](int at, int size) {
        int pos = start + at;
        if (vertical) {
            pos = start + length - at;
            MoveToEx(dc, base, pos, nullptr);
            LineTo(dc, base + size, pos);
        } else {
            MoveToEx(dc, pos, base, nullptr);
            LineTo(dc, pos, base + size);
        }
    };
    for (int v = 0; v <= counted; v += s) {
        // Ticks count from the minimum, not from zero. On a strip of 14 pixels they are 14, 9 or 4
        // long.
        int size = v % longPeriod == 0 ? strip : v % mediumPeriod == 0 ? strip * 2 / 3 : strip / 3;
        tick(static_cast<int>(static_cast<long long>(v) * length / counted), size);
    }
    // Closes the scale when the interval does not divide the range.
    tick(length, strip);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void PaintPointer(HDC dc, HWND window, const ScrollSliderMetrics& m) {
    if (Word(window, kScrollSliderMinimum) == Word(window, kScrollSliderMaximum)) return;
    if (!g_pointer) g_pointer = LoadBitmapA(LibResourceModule, MAKEINTRESOURCEA(kPointerBitmap));
    if (!g_pointer) return;
    RECT r = PointerRect(window);
    bool large = m.pointerLength > 10;
    // The bitmap holds four rows of 16 pixels: small and large pointer for a lying slider, then
    // the same for a standing one.
    int row = (Vertical(window) ? 32 : 0) + (large ? 16 : 0);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_pointer);
    BitBlt(dc, r.left, r.top, 16, 16, mem, 32, row, SRCAND);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
    // Where the mask is white the window stays as it is; where it is black the brush colour
    // replaces it.
    BitBlt(dc, r.left, r.top, 16, 16, mem, 32, row, 0x00B8074A); // the face brush through the mask
    SelectObject(dc, oldBrush);
    BitBlt(dc, r.left, r.top, 16, 16, mem, 16, row, SRCAND);
    BitBlt(dc, r.left, r.top, 16, 16, mem, 0, row, SRCPAINT);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    ScrollSliderMetrics m = MetricsOf(window);
    PaintRamp(dc, window, m);
    PaintScale(dc, window, m);
    // Comes last because the pointer lies over the ticks.
    PaintPointer(dc, window, m);
    EndPaint(window, &ps);
}

void Create(HWND window) {
    SetWindowLongA(window, kScrollSliderMinimum, 0);
    SetWindowLongA(window, kScrollSliderMaximum, 100);
    SetWindowLongA(window, kScrollSliderPosition, 0);
    SetWindowLongA(window, kScrollSliderStartColor, 0);
    SetWindowLongA(window, kScrollSliderEndColor, 0xFFFFFF);
    if (!Vertical(window)) return;
    // Taller by the ramp margins, so that the track keeps the height it was given.
    ScrollSliderMetrics m = MetricsOf(window);
    RECT r, client;
    GetWindowRect(window, &r);
    GetClientRect(window, &client);
    // GetWindowRect gives screen coordinates, while SetWindowPos expects a child's place in its
    // parent's client area.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(window, nullptr, r.left, r.top - m.margin, r.right - r.left,
                 client.bottom + 2 * m.margin - 1, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The flag is needed because SB_LINEUP is 0 and could not be told from a key without a code.
WORD KeyCode(WPARAM key, bool* known) {
    *known = true;
    switch (key) {
    case VK_PRIOR:
        return SB_PAGEUP;
    case VK_NEXT:
        return SB_PAGEDOWN;
    case VK_END:
        return SB_BOTTOM;
    case VK_HOME:
        return SB_TOP;
    case VK_UP:
    case VK_RIGHT:
        return SB_LINEUP;
    case VK_LEFT:
    case VK_DOWN:
        return SB_LINEDOWN;
    default:
        *known = false;
        return 0;
    }
}

} // namespace

// Splits the thickness t into ramp band, a gap of 2 and the pointer strip. The last term makes the
// band even, so the grey ramp divides into equal halves: t = 30 and t = 31 both give a band of 14.
// Below 12 the band turns negative.
ScrollSliderMetrics ScrollSliderGetMetrics(int t) {
    ScrollSliderMetrics m;
    if (t < 23) {
        m.pointerLength = m.pointerWidth = 10;
    } else {
        m.pointerLength = 15;
        m.pointerWidth = 14;
    }
    m.margin = m.pointerLength / 2;
    m.band = t - m.pointerWidth - 2 - ((t - m.pointerWidth) % 2 != 0 ? 1 : 0);
    return m;
}

// Finds the smallest listed step whose ticks stand at least 3 whole pixels apart, or else the
// largest. On 200 pixels a range of 100 fails with step 1 (200 / 101 = 1) and passes with 2 (400 /
// 101 = 3). A range of 255 uses powers of two, which fit its tick periods.
int ScrollSliderTickInterval(int L, int range) {
    int r = range + 1;
    if (r == 0 || L / r > 2) return 1;
    if (2 * L / r > 2) return 2;
    if (r == 256) {
        if (4 * L / r > 2) return 4;
        return 8 * L / r < 3 ? 16 : 8;
    }
    if (5 * L / r > 2) return 5;
    if (10 * L / r > 2) return 10;
    if (25 * L / r > 2) return 25;
    if (50 * L / r < 3) return 100;
    return 50;
}

void ScrollSliderTickPeriods(int range, int s, int* longPeriod, int* mediumPeriod) {
    switch (range) {
    case 255:
        *longPeriod = 64;
        *mediumPeriod = s > 4 ? 32 : 16;
        return;
    case 360:
        *longPeriod = 60;
        *mediumPeriod = 30;
        return;
    case 1000:
        *longPeriod = 250;
        *mediumPeriod = 50;
        return;
    case 3600:
    case 3610:
        *longPeriod = 600;
        *mediumPeriod = 300;
        return;
    default:
        *longPeriod = 50;
        *mediumPeriod = std::max(s, 10);
        return;
    }
}

// Turns a distance along the track into a value, the reverse of Place: range 0 to 100 on 200
// pixels gives 25 for a distance of 50. The minimum must not exceed the maximum, as std::clamp
// requires.
int ScrollSliderPositionAt(int minimum, int maximum, int L, int a) {
    long long range = maximum - minimum;
    if (range == 0 || L <= 0) return minimum;
    // With a range of 1 the general formula would divide by zero; half the track makes the value
    // change in the middle.
    long long half = range > 1 ? L / (range - 1) / 2 : L / 2;
    long long p = minimum + (range * (a + half) + range / 2) / L;
    // A captured mouse can be beyond either end of the track, which gives the end value.
    p = std::clamp<long long>(p, minimum, maximum);
    if (range >= L) {
        // More values than pixels: the first value whose place reaches the pointer, or a tick on it.
        while (p < maximum && Place(static_cast<int>(p), minimum, maximum, L) < a)
            ++p;
        // Several values share a pixel here, so a tick on that pixel is preferred. For 0 to 1000
        // on 200 pixels, distance 50 first gives 252; the interval is 25, and 250 also lies on
        // pixel 50, so the result is 250.
        long long s = ScrollSliderTickInterval(L, static_cast<int>(range));
        long long below = minimum + (p - minimum) / s * s, above = below + s;
        if (below <= maximum && Place(static_cast<int>(below), minimum, maximum, L) == a)
            p = below;
        else if (above <= maximum && Place(static_cast<int>(above), minimum, maximum, L) == a)
            p = above;
    }
    return static_cast<int>(std::clamp<long long>(p, minimum, maximum));
}

COLORREF ScrollSliderRampColor(DWORD style, int n, COLORREF start, COLORREF end) {
    DWORD kind = style & 0xFE;
    // The same test as twoColours in PaintRamp, and the two must stay in step.
    if (kind < 0x20 || kind >= 0xE0 || (kind >= 0xC0 && kind < 0xD0)) return Mix(start, end, n);
    // A COLORREF has red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
    if (kind >= 0x60 && kind < 0x70) return Mix(0, 0x0000FF, n);
    if (kind >= 0x70 && kind < 0x80) return Mix(0, 0x00FF00, n);
    if (kind >= 0x80 && kind < 0x90) return Mix(0, 0xFF0000, n);
    // The last band reaches 3600 tenths, which wraps round to the red of band 0.
    if (kind >= 0x90 && kind < 0xA0) return Hue(3600 * n / 39);
    if (kind >= 0xB0 && kind < 0xC0) return Mix(0x808080, 0xFF0000, n);
    if (kind >= 0x40 && kind < 0x50) return RGB(128, 128, 128);
    if (kind >= 0x50 && kind < 0x60) return RGB(255, 255, 255);
    return Mix(0, 0xFFFFFF, n);
}

void ScrollSliderSetRange(HWND window, int minimum, int maximum, BOOL redraw) {
    if (!window) {
        MessageBeep(MB_OK);
        return;
    }
    // The position is left alone, so it may lie outside the new range until the caller sets it.
    SetWindowLongA(window, kScrollSliderMinimum, minimum);
    SetWindowLongA(window, kScrollSliderMaximum, maximum);
    if (redraw) {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }
}

void ScrollSliderGetRange(HWND window, int* minimum, int* maximum) {
    if (!window) {
        MessageBeep(MB_OK);
        return;
    }
    *minimum = Word(window, kScrollSliderMinimum);
    *maximum = Word(window, kScrollSliderMaximum);
}

// Returns the former position and sends nothing to the parent, so the parent can call it while
// handling a scroll message. The position is stored as given, without a check against the range.
int ScrollSliderSetPos(HWND window, int position, BOOL redraw) {
    if (!window) {
        MessageBeep(MB_OK);
        return 0;
    }
    // Must be taken before the new position is stored, because PointerRect reads the position from
    // the window.
    RECT before = PointerRect(window);
    int old = SetWindowLongA(window, kScrollSliderPosition, position);
    if (redraw) {
        RECT after = PointerRect(window);
        HDC dc = GetDC(window);
        // The old pointer is wiped here because the invalidation below does not erase and the
        // scale is drawn without a background.
        FillRect(dc, &before, GetSysColorBrush(COLOR_BTNFACE));
        ReleaseDC(window, dc);
        RECT strip;
        UnionRect(&strip, &before, &after);
        InvalidateRect(window, &strip, FALSE);
        UpdateWindow(window);
    }
    return old;
}

int ScrollSliderGetPos(HWND window) {
    if (!window) {
        MessageBeep(MB_OK);
        return 0;
    }
    return Word(window, kScrollSliderPosition);
}

void ScrollSliderSetColors(HWND window, COLORREF start, COLORREF end, BOOL redraw) {
    if (!window) {
        MessageBeep(MB_OK);
        return;
    }
    SetWindowLongA(window, kScrollSliderStartColor, static_cast<LONG>(start));
    SetWindowLongA(window, kScrollSliderEndColor, static_cast<LONG>(end));
    // Only marks the window, so the new colours appear with the next WM_PAINT.
    if (redraw) InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK ScrollSliderClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Read as signed, since a captured mouse can have negative coordinates.
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE:
        Create(hwnd);
        return 0;
    case WM_DESTROY:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_KEYUP:
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move the focus.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) {
            SetFocus(GetParent(hwnd));
            SendMessageA(GetParent(hwnd), msg, wParam, lParam);
            return 0;
        }
        bool known = false;
        WORD code = KeyCode(wParam, &known);
        // Keys carry no position; the parent works out the new one from the code.
        if (known) Send(hwnd, code, 0);
        return 0;
    }
    case WM_SYSKEYDOWN:
        SetFocus(GetParent(hwnd));
        SendMessageA(GetParent(hwnd), msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (msg == WM_LBUTTONDBLCLK) MessageBeep(MB_OK);
        SetCapture(hwnd);
        SetFocus(hwnd);
        g_gripOffset = 0;
        if (!Vertical(hwnd)) {
            RECT pointer = PointerRect(hwnd);
            int place = (pointer.left + pointer.right) / 2;
            ScrollSliderMetrics m = MetricsOf(hwnd);
            // A press on the pointer keeps its distance from the centre for the whole drag: with
            // the centre at 80 and the mouse at 77 the offset is 3, and the first report is still
            // for 80. A press elsewhere leaves 0, so the centre goes to the mouse.
            if (std::abs(x - place) <= m.pointerLength / 2) g_gripOffset = place - x;
        }
        ReportPointer(hwnd, x, y);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) ReportPointer(hwnd, x, y);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            ReleaseCapture();
            // The final place is reported with the same SB_THUMBTRACK code; no separate end
            // message follows.
            ReportPointer(hwnd, x, y);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
