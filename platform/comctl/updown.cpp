// The up-down control: a range (lower to upper, either way round), a position kept in a buddy
// window's text, arrows that step while held with the acceleration table on the test clock,
// UDN_DELTAPOS before each step and WM_VSCROLL / WM_HSCROLL to the parent after it.
#include "comctl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace standin::comctl {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The press itself arms the timer with the first delay; the first tick then re-arms it with the
// shorter repeat.
constexpr UINT kFirstDelay = 500, kRepeat = 100; // ms

struct UpDown {
    int lower = 100, upper = 0; // the default range runs from 100 down to 0
    // Kept between the two bounds: Step, UDM_SETPOS and UDM_SETRANGE clamp or wrap it, and
    // ReadBuddy stores only values in range.
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    // The buddy's own window procedure, set only while the buddy is subclassed for UDS_ARROWKEYS;
    // null means there is nothing to restore.
    WNDPROC buddyProc = nullptr;
    // Pairs of seconds held and step size. Increment takes the last entry that applies, so the
    // order has to be by ascending seconds.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int held = 0; // +1 the up arrow, -1 the down arrow, 0 none
    DWORD heldSince = 0;
};

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

int Clamp(const UpDown* d, int v) {
    // std::clamp needs its low bound first, and lower may be the larger number, as in the default
    // range.
    return std::clamp(v, std::min(d->lower, d->upper), std::max(d->lower, d->upper));
}

std::string Format(HWND h, const UpDown* d, int v) {
    char buf[32];
    if (d->base == 16) {
        // Only the low 16 bits are shown, so 255 gives 0x00FF and -1 gives 0xFFFF.
        std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v) & 0xFFFF);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%d", v);
    if (Style(h) & UDS_NOTHOUSANDS) return buf;
    // Thousands separated by commas: a comma before every group of three from the right.
    std::string digits = buf[0] == '-' ? buf + 1 : buf, out = buf[0] == '-' ? "-" : "";
    // The sign is kept apart so it never counts as a digit: -1234567 has seven digits, commas fall
    // before i = 1 and i = 4, giving -1,234,567, while -123 gets none.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void ShowInBuddy(HWND h, const UpDown* d) {
    if (d->buddy && (Style(h) & UDS_SETBUDDYINT)) SetWindowTextA(d->buddy, Format(h, d, d->pos).c_str());
}

// The buddy's text as a position; false when it is no number or out of range.
bool ReadBuddy(const UpDown* d, int& out) {
    char buf[64] = {};
    GetWindowTextA(d->buddy, buf, sizeof buf);
    std::string s;
    // Drops the separators Format puts in, so "1,234" reads back as 1234.
    for (const char* p = buf; *p; ++p)
        if (*p != ',' && *p != ' ') s += *p;
    // strtol would turn empty text into 0 with nothing left over, and it would pass as a real
    // position.
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, d->base == 16 ? 16 : 10);
    // Anything left after the number, as in "12a", rejects the whole text.
    if (*end) return false;
    // Tested while still a long, before the narrowing cast. On every failure out is left alone,
    // which lets callers pass d->pos itself and keep the last position.
    if (v < std::min(d->lower, d->upper) || v > std::max(d->lower, d->upper)) return false;
    out = static_cast<int>(v);
    return true;
}

int Increment(const UpDown* d) {
    // Unsigned subtraction stays right when the tick count wraps round to zero.
    DWORD seconds = (GetTickCount() - d->heldSince) / 1000;
    int inc = 1;
    // The last match wins: with the default table, 3 seconds held gives 5 and 5 seconds or more
    // gives 20. If no entry applies the step is 1.
    for (const UDACCEL& a : d->accel)
        if (a.nSec <= seconds) inc = static_cast<int>(a.nInc);
    return inc;
}

// One step toward the upper end (dir +1) or the lower end (dir -1).
void Step(HWND h, UpDown* d, int dir, int inc) {
    // Picks up what the user typed since the last step; unreadable text leaves the position as it
    // was.
    if (d->buddy) ReadBuddy(d, d->pos);
    // In a range running from 100 down to 0 the upper end is the smaller number, so the up arrow
    // gives a negative delta.
    int delta = (d->upper >= d->lower ? 1 : -1) * dir * inc;
    NMUPDOWN nm{};
    nm.iPos = d->pos;
    nm.iDelta = delta;
    // A nonzero answer cancels the step. The handler may also change nm.iDelta, which is why the
    // new position is worked out from nm and not from delta.
    if (SendNotify(h, UDN_DELTAPOS, &nm.hdr)) return;
    int lo = std::min(d->lower, d->upper), hi = std::max(d->lower, d->upper);
    int next = d->pos + nm.iDelta;
    // Wrapping lands on the opposite end and drops the excess: in 0 to 100, 98 plus 5 becomes 0,
    // not 3 or 2. Without UDS_WRAP it stops at 100.
    if (next < lo || next > hi) next = (Style(h) & UDS_WRAP) ? (next < lo ? hi : lo) : Clamp(d, next);
    // Pushing against the end of the range neither rewrites the text nor tells the parent.
    if (next == d->pos && !(Style(h) & UDS_WRAP)) return;
    d->pos = next;
    ShowInBuddy(h, d);
    UINT msg = (Style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The position travels in the high word, so the parent gets just its low 16 bits.
    SendMessageA(GetParent(h), msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(d->pos)),
                 reinterpret_cast<LPARAM>(h));
}

void EndScroll(HWND h) {
    UINT msg = (Style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageA(GetParent(h), msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK BuddyProc(HWND b, UINT msg, WPARAM wParam, LPARAM lParam);

void SetBuddy(HWND h, UpDown* d, HWND buddy) {
    // The old buddy gets its own procedure back before d->buddyProc is overwritten, the only place
    // that pointer is kept.
    if (d->buddy && d->buddyProc) {
        SetWindowLongPtrA(d->buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d->buddyProc));
        RemovePropA(d->buddy, "UpDown");
    }
    d->buddy = buddy;
    d->buddyProc = nullptr;
    if (!buddy) return;
    if (Style(h) & UDS_ARROWKEYS) {
        // BuddyProc finds its control through this property, so it is in place before the
        // procedure is swapped.
        SetPropA(buddy, "UpDown", h);
        d->buddyProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc)));
    }
    DWORD style = Style(h);
    if (style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) {
        // Sit against the buddy's edge, the buddy giving up our width.
        RECT br, mine;
        GetWindowRect(buddy, &br);
        GetWindowRect(h, &mine);
        POINT tl{br.left, br.top};
        // GetWindowRect gives screen coordinates, but SetWindowPos places a child in its parent's
        // client coordinates.
        ScreenToClient(GetParent(h), &tl);
        // A buddy 100 wide with a control 16 wide shrinks to 84. Aligned left, the control takes
        // the buddy's old left edge and the buddy moves right by 16; aligned right, the control
        // goes at offset 84.
        int w = mine.right - mine.left, bw = br.right - br.left - w, bh = br.bottom - br.top;
        SetWindowPos(buddy, nullptr, (style & UDS_ALIGNLEFT) ? tl.x + w : tl.x, tl.y, bw, bh,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, (style & UDS_ALIGNLEFT) ? tl.x : tl.x + bw, tl.y, w, bh,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool Key(HWND h, UpDown* d, UINT vk) {
    bool horz = (Style(h) & UDS_HORZ) != 0;
    int dir = 0;
    if (vk == (horz ? static_cast<UINT>(VK_RIGHT) : static_cast<UINT>(VK_UP))) dir = 1;
    if (vk == (horz ? static_cast<UINT>(VK_LEFT) : static_cast<UINT>(VK_DOWN))) dir = -1;
    if (!dir) return false;
    // Restarting the clock on each key message keeps the elapsed time near zero, so a held key
    // does not speed up as a held arrow does.
    d->heldSince = GetTickCount();
    Step(h, d, dir, Increment(d));
    EndScroll(h);
    return true;
}

LRESULT CALLBACK BuddyProc(HWND b, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = static_cast<HWND>(GetPropA(b, "UpDown"));
    UpDown* d = h ? DataOf<UpDown>(h) : nullptr;
    if (!d || !d->buddyProc) return DefWindowProcA(b, msg, wParam, lParam);
    // Copied first because the WM_NCDESTROY branch clears d->buddyProc, and the message must still
    // be passed on.
    WNDPROC next = d->buddyProc;
    if (msg == WM_KEYDOWN && Key(h, d, static_cast<UINT>(wParam))) return 0;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        RemovePropA(b, "UpDown");
        // Forgetting the dying window keeps later steps and SetBuddy from using its handle.
        d->buddy = nullptr;
        d->buddyProc = nullptr;
    }
    return CallWindowProcA(next, b, msg, wParam, lParam);
}

// Which arrow a client point is on: +1 up (or right), -1 down (or left).
int ArrowAt(HWND h, POINT p) {
    RECT r;
    GetClientRect(h, &r);
    // Splits at the same midpoint as Paint, so the arrow that reacts is the one drawn under the
    // pointer.
    if (Style(h) & UDS_HORZ) return p.x >= r.right / 2 ? 1 : -1;
    return p.y < r.bottom / 2 ? 1 : -1;
}

void Paint(HWND h, UpDown* d, HDC dc) {
    RECT r;
    GetClientRect(h, &r);
    bool horz = (Style(h) & UDS_HORZ) != 0;
    RECT first = r, second = r;
    if (horz) {
        first.right = second.left = r.right / 2;
    } else {
        first.bottom = second.top = r.bottom / 2;
    }
    UINT off = IsWindowEnabled(h) ? 0 : DFCS_INACTIVE;
    // The first half is the left arrow (held -1) when horizontal but the up arrow (held +1) when
    // vertical, hence the swapped tests.
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | off |
                         (d->held == (horz ? -1 : 1) ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | off |
                         (d->held == (horz ? 1 : -1) ? DFCS_PUSHED : 0));
}

LRESULT Message(HWND h, UpDown* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case UDM_SETRANGE:
        // The upper end is in the low word. Going through short restores the sign, so 0xFFFF
        // becomes -1.
        d->upper = static_cast<short>(LOWORD(lParam));
        d->lower = static_cast<short>(HIWORD(lParam));
        d->pos = Clamp(d, d->pos);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(d->upper), static_cast<WORD>(d->lower));
    case UDM_SETPOS: {
        int old = d->pos;
        d->pos = Clamp(d, static_cast<short>(LOWORD(lParam)));
        ShowInBuddy(h, d);
        return static_cast<WORD>(old);
    }
    case UDM_GETPOS: {
        // The position is only vouched for when it was read back from a buddy that shows it;
        // without one the low word still holds the last position.
        bool read = d->buddy && (Style(h) & UDS_SETBUDDYINT) && ReadBuddy(d, d->pos);
        return MAKELONG(static_cast<WORD>(d->pos), read ? 0 : 1);
    }
    case UDM_SETBUDDY: {
        HWND old = d->buddy;
        SetBuddy(h, d, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(d->buddy);
    case UDM_SETACCEL: {
        auto* a = reinterpret_cast<const UDACCEL*>(lParam);
        // Refusing an empty table leaves the current one in force.
        if (!a || wParam == 0) return FALSE;
        d->accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* out = reinterpret_cast<UDACCEL*>(lParam);
        // Copies no more than the caller has room for but returns the full count, so a call with a
        // null pointer just asks the size.
        size_t n = std::min<size_t>(wParam, d->accel.size());
        if (out) std::copy(d->accel.begin(), d->accel.begin() + static_cast<long>(n), out);
        return static_cast<LRESULT>(d->accel.size());
    }
    case UDM_SETBASE: {
        if (wParam != 10 && wParam != 16) return 0;
        int old = d->base;
        d->base = static_cast<int>(wParam);
        ShowInBuddy(h, d);
        return old;
    }
    case UDM_GETBASE:
        return d->base;
    default:
        return 0;
    }
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before the data is attached, or after it is freed, go to the default
    // procedure below.
    if (msg == WM_NCCREATE) AttachData<UpDown>(h);
    UpDown* d = DataOf<UpDown>(h);
    if (!d) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= UDM_SETRANGE && msg <= UDM_GETBASE) return Message(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        if (Style(h) & UDS_AUTOBUDDY) SetBuddy(h, d, GetWindow(h, GW_HWNDPREV));
        return 0;
    case WM_NCDESTROY:
        // Must come before FreeData: it unhooks the buddy, whose procedure would otherwise still
        // lead to this data.
        SetBuddy(h, d, nullptr);
        FreeData<UpDown>(h);
        return 0;
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        // Paint's two halves cover the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair can arrive as a double click and has to step like the
    // first.
    case WM_LBUTTONDBLCLK: {
        if (!IsWindowEnabled(h)) return 0;
        if (d->buddy && GetFocus() != d->buddy) SetFocus(d->buddy);
        d->held = ArrowAt(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        d->heldSince = GetTickCount();
        // With capture the button release reaches this window even when the pointer has left it.
        SetCapture(h);
        InvalidateRect(h, nullptr, FALSE);
        Step(h, d, d->held, Increment(d));
        SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && d->held) {
            // Setting a timer with the same id replaces it, so this changes the interval and
            // starts no second timer.
            SetTimer(h, kRepeatTimer, kRepeat, nullptr);
            Step(h, d, d->held, Increment(d));
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (!d->held) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here at once; that
        // nested call then returns early and the parent gets a single SB_ENDSCROLL.
        d->held = 0;
        KillTimer(h, kRepeatTimer);
        if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        EndScroll(h);
        return 0;
    case WM_KEYDOWN:
        if ((Style(h) & UDS_ARROWKEYS) && Key(h, d, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterUpDown() {
    RegisterControl(UPDOWN_CLASSA, UpDownProc);
}

} // namespace standin::comctl

HWND CreateUpDownControl(DWORD dwStyle, int X, int Y, int cx, int cy, HWND hParent, int nID, HINSTANCE hInst,
                         HWND hBuddy, int nUpper, int nLower, int nPos) {
    HWND h = CreateWindowExA(0, UPDOWN_CLASSA, nullptr, dwStyle, X, Y, cx, cy, hParent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(nID)), hInst, nullptr);
    if (!h) return nullptr;
    // The order matters: the buddy must be known for UDM_SETPOS to write its text, and the range
    // must be set before the position is clamped. With the default range still in force, 150 in a
    // range of 0 to 200 would be cut to 100.
    SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hBuddy), 0);
    SendMessageA(h, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(nUpper), static_cast<WORD>(nLower)));
    SendMessageA(h, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(nPos), 0));
    return h;
}
