// Input: focus, activation, capture and enabling; keyboard state; routing injected mouse and
// keyboard input (hit testing, WM_MOUSEACTIVATE, WM_SETCURSOR, double clicks, key flags) into the
// queue, as the display or a test brings it.
#include "dialog.h"

#include "detail/user_events.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace standin::user {

// Holds the shared input state and turns injected mouse and key events into window messages. The
// Inject functions update the async key table and the cursor at once, then post a raw event that
// names no window. RouteInput picks the window and the final message from the focus, capture and
// active window as they are when it is called. UpdateKeyStateFor applies a message to the separate
// keys table that GetKeyState reads. Since Send runs window procedures that may move the focus or
// destroy windows, the code keeps handles and checks them again after sending.
InputState& Input() {
    static auto* s = new InputState;
    return *s;
}

void UpdateKeyStateFor(const MSG& msg) {
    BYTE* keys = Input().keys;
    UINT m = msg.message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
        UINT vk = static_cast<UINT>(msg.wParam) & 0xFF;
        // Bit 0x80 means down and bit 1 is the toggle, which flips on a first press and not on
        // repeats: from 0 a press gives 0x81, a repeat leaves it, and the release gives 0x01.
        bool first = !(keys[vk] & 0x80);
        if (first) keys[vk] ^= 1;
        keys[vk] |= 0x80;
        // Alt (or F10 without Shift) pressed alone: its release opens the menu, unless another
        // key comes first, whoever takes that key.
        bool menuKey = vk == VK_MENU || (vk == VK_F10 && !(keys[VK_SHIFT] & 0x80));
        // A repeat does not set the flag again, so Alt held down while another key is struck no
        // longer counts as alone.
        if (menuKey && first) Input().menuKeyAlone = true;
        if (!menuKey) Input().menuKeyAlone = false;
    } else if (m == WM_KEYUP || m == WM_SYSKEYUP) {
        keys[static_cast<UINT>(msg.wParam) & 0xFF] &= ~0x80;
    } else if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL) {
        // The button states are copied from the message's own flags instead of being worked out
        // from its type, so a double click or a move sets them as correctly as a plain press.
        WPARAM mk = msg.wParam;
        auto set = [&](int vk, bool down) { keys[vk] = down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80); };
        set(VK_LBUTTON, mk & MK_LBUTTON);
        set(VK_RBUTTON, mk & MK_RBUTTON);
        set(VK_MBUTTON, mk & MK_MBUTTON);
        // A click cancels the pending menu, but a move does not, so a slight shift of the mouse
        // during an Alt press has no effect.
        if (m != WM_MOUSEMOVE) Input().menuKeyAlone = false;
    }
}

namespace {

// The owner comes first, so closing a dialog returns to the window it belongs to. Otherwise the
// first usable top-level window is taken, tool windows left out; null means nothing can be
// activated.
Window* NextActiveCandidate(Window* leaving) {
    if (Window* o = Get(leaving->owner))
        if (o->Visible() && o->Enabled()) return o;
    for (Window* w : TopLevels())
        if (w != leaving && w->Visible() && w->Enabled() && !(w->exStyle & WS_EX_TOOLWINDOW)) return w;
    return nullptr;
}

void SendActivateApp(bool active) {
    // The handles are collected first because a WM_ACTIVATEAPP handler may create or destroy
    // windows and so change the list being walked.
    std::vector<HWND> tops;
    for (Window* w : TopLevels())
        tops.push_back(w->hwnd);
    for (HWND h : tops)
        Send(Get(h), WM_ACTIVATEAPP, active, static_cast<LPARAM>(GetCurrentThreadId()));
}

} // namespace

// Deactivates the old window, records the new one, raises it, and then tells it. The focus is
// changed here only when nothing ends up active. Asking for the window that is already active does
// nothing.
void Activate(Window* w, int how) {
    InputState& in = Input();
    HWND next = w ? w->hwnd : nullptr;
    if (in.active == next) return;
    HWND old = in.active;
    if (Window* o = Get(old)) {
        Send(o, WM_NCACTIVATE, FALSE, 0);
        Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) != 0),
             reinterpret_cast<LPARAM>(next));
    }
    in.active = next;
    // The handlers just run may have destroyed the new window, so its handle is looked up again.
    // That case ends like a request for no window: the application is told once that it is
    // inactive, and the focus is cleared.
    if (!w || !Get(next)) {
        in.active = nullptr;
        if (in.appActive) {
            in.appActive = false;
            SendActivateApp(false);
        }
        SetFocus(nullptr);
        return;
    }
    WindowRef keep(w);
    // The window is raised only when it is not already in front. SWP_NOACTIVATE keeps this call
    // from starting another activation inside the current one.
    if (!Desktop()->children.empty() && Desktop()->children.front() != w)
        SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!in.appActive) {
        in.appActive = true;
        SendActivateApp(true);
    }
    // A handler may have activated some other window by now, and the messages below would then
    // announce an activation that no longer holds.
    if (in.active != next) return;
    Send(w, WM_QUERYNEWPALETTE);
    Send(w, WM_NCACTIVATE, TRUE, 0);
    Send(w, WM_ACTIVATE, MAKEWPARAM(how, (w->style & WS_MINIMIZE) != 0), reinterpret_cast<LPARAM>(old));
}

// Takes capture, activation and focus away from a window that is no longer seen. Capture and focus
// are searched upwards through the parents, because a child of the hidden window may hold them.
void OnWindowHidden(Window* w) {
    InputState& in = Input();
    Window* capture = Get(in.capture);
    for (Window* a = capture; a; a = a->parent)
        if (a == w) {
            ReleaseCapture();
            break;
        }
    // Losing the active window moves the activation to another one, and the focus walk below is
    // skipped.
    if (in.active == w->hwnd) {
        Activate(NextActiveCandidate(w), WA_ACTIVE);
        return;
    }
    for (Window* a = Get(in.focus); a; a = a->parent)
        if (a == w) {
            Window* top = TopLevel(w);
            // When only a child was hidden, the focus goes up to its top-level window. It is
            // cleared if that window is itself the hidden one or is not visible.
            SetFocus(top && top != w && top->Visible() ? top->hwnd : nullptr);
            break;
        }
}

void OnWindowDestroyed(Window* w) {
    InputState& in = Input();
    // Only forgets the handle and sends nothing. Clearing the last click keeps a new click from
    // pairing with one made on the destroyed window.
    if (in.capture == w->hwnd) in.capture = nullptr;
    if (in.focus == w->hwnd) in.focus = nullptr;
    if (in.active == w->hwnd) in.active = nullptr;
    if (in.lastClickWnd == w->hwnd) in.lastClickWnd = nullptr;
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

HWND SetCapture(HWND hWnd) {
    InputState& in = Input();
    HWND old = in.capture;
    if (!Get(hWnd)) return old;
    // Recorded before the message goes out, so a WM_CAPTURECHANGED handler that asks for the
    // capture sees the new window. An unknown handle leaves the capture alone, and setting the
    // same window again sends nothing.
    in.capture = hWnd;
    if (old && old != hWnd) Send(Get(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL ReleaseCapture() {
    InputState& in = Input();
    HWND old = in.capture;
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to release and the calls do not repeat.
    in.capture = nullptr;
    if (old) Send(Get(old), WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return Get(Input().capture) ? Input().capture : nullptr;
}

namespace {

// The focus leaves its top-level window (another one is activated, or the window is disabled under
// a modal dialog): each dialog around it, a form inside a frame too, keeps the control, which its
// WM_SETFOCUS gives the focus back to.
void KeepDialogFocus(HWND old, HWND next) {
    // A move inside one top-level window changes nothing here; a null or unknown target counts as
    // leaving. The walk goes through every parent, so nested dialogs each remember the control.
    Window* from = Get(old);
    if (!from || (next && Get(next) && TopLevel(Get(next)) == TopLevel(from))) return;
    for (Window* a = from->parent; a; a = a->parent)
        if (a->dialog) a->dialog->lastFocus = old;
}

} // namespace

// Activates the top-level window first if needed, then moves the focus and tells both sides. A
// null handle clears the focus; an unknown one returns null. The dialogs' note is taken at the
// start, while the old focus is still known.
HWND SetFocus(HWND hWnd) {
    InputState& in = Input();
    HWND old = in.focus;
    KeepDialogFocus(old, hWnd);
    if (!hWnd) {
        in.focus = nullptr;
        if (Window* o = Get(old)) Send(o, WM_KILLFOCUS, 0, 0);
        return old;
    }
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    Window* top = TopLevel(w);
    // Activation runs handlers that may destroy the target or activate something else, and then
    // the request fails. They may also move the focus themselves, so the old focus is read again,
    // and the next test catches a focus already in place.
    if (top && in.active != top->hwnd) {
        Activate(top, WA_ACTIVE);
        if (!Get(hWnd) || in.active != top->hwnd) return nullptr;
        old = in.focus;
    }
    if (in.focus == hWnd) return old;
    // Set before WM_KILLFOCUS, so that GetFocus inside that handler already names the new window.
    in.focus = hWnd;
    if (Window* o = Get(old)) {
        Send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
        // If the handler moved the focus elsewhere, WM_SETFOCUS must not follow for a window that
        // no longer has it.
        if (in.focus != hWnd) return old;
    }
    if (Window* n = Get(hWnd)) Send(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return Get(Input().focus) ? Input().focus : nullptr;
}

// A child handle activates its top-level window, and null deactivates the application. A handle
// that is neither null nor valid returns null and changes nothing.
HWND SetActiveWindow(HWND hWnd) {
    HWND old = Input().active;
    Window* w = Get(hWnd);
    if (hWnd && !w) return nullptr;
    Activate(w ? TopLevel(w) : nullptr, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return Get(Input().active) ? Input().active : nullptr;
}
// There is no separate foreground state: both foreground functions work on the active window.
HWND GetForegroundWindow() {
    return GetActiveWindow();
}
BOOL SetForegroundWindow(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    Activate(TopLevel(w), WA_ACTIVE);
    return TRUE;
}

// Returns whether the window was disabled before, not whether the call worked. Setting the state
// it already has sends no message.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = Get(hWnd);
    if (!w) return FALSE;
    bool wasDisabled = !w->Enabled();
    if (bEnable) {
        if (!wasDisabled) return FALSE;
        w->style &= ~WS_DISABLED;
        Send(w, WM_ENABLE, TRUE, 0);
        return TRUE;
    }
    if (wasDisabled) return TRUE;
    // Sent while the window is still enabled, so it can end a drag or another mode before input
    // stops.
    Send(w, WM_CANCELMODE);
    w->style |= WS_DISABLED;
    // A disabled window must not keep the focus, nor may a child inside it. SetFocus lets the
    // dialogs around note the control before the focus is cleared.
    for (Window* a = Get(Input().focus); a; a = a->parent)
        if (a == w) {
            SetFocus(nullptr);
            break;
        }
    if (Input().capture == hWnd) ReleaseCapture();
    Send(w, WM_ENABLE, FALSE, 0);
    return FALSE;
}

// Reads the table that follows processed messages, not the injected state. A held key with its
// toggle on gives 0xFF81, which is negative as a SHORT; the low bit alone is the toggle.
SHORT GetKeyState(int nVirtKey) {
    BYTE k = Input().keys[nVirtKey & 0xFF];
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

// Reads the table changed at injection, so it can run ahead of GetKeyState while events wait in
// the queue. Only the down bit is reported.
SHORT GetAsyncKeyState(int vKey) {
    return (Input().async[vKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(PBYTE lpKeyState) {
    if (!lpKeyState) return FALSE;
    std::memcpy(lpKeyState, Input().keys, 256);
    return TRUE;
}

// Replaces the message-time table only, from a buffer of 256 bytes; GetAsyncKeyState does not see
// the change.
BOOL SetKeyboardState(LPBYTE lpKeyState) {
    if (!lpKeyState) return FALSE;
    std::memcpy(Input().keys, lpKeyState, 256);
    return TRUE;
}

namespace {
// Scan codes of a US keyboard (set 1).
UINT ScanCode(UINT vk) {
    static const char letters[] =
        "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f\x14"
        "\x16\x2f\x11\x2d\x15\x2c";
    if (vk >= 'A' && vk <= 'Z') return static_cast<unsigned char>(letters[vk - 'A']);
    // The digits 1 to 9 run upwards from code 2, so '9' gives 10. Zero comes after nine on the
    // keyboard, at 0x0B, and needs its own test.
    if (vk >= '1' && vk <= '9') return 2 + (vk - '1');
    if (vk == '0') return 0x0B;
    // F1 to F10 are consecutive, ending at 0x44. F11 and F12 do not continue the run and are
    // handled in the switch.
    if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
    switch (vk) {
    case VK_ESCAPE:
        return 0x01;
    case VK_BACK:
        return 0x0E;
    case VK_TAB:
        return 0x0F;
    case VK_RETURN:
        return 0x1C;
    case VK_CONTROL:
        return 0x1D;
    case VK_SHIFT:
        return 0x2A;
    case VK_MENU:
        return 0x38;
    case VK_SPACE:
        return 0x39;
    case VK_CAPITAL:
        return 0x3A;
    case VK_HOME:
        return 0x47;
    case VK_UP:
        return 0x48;
    case VK_PRIOR:
        return 0x49;
    case VK_LEFT:
        return 0x4B;
    case VK_RIGHT:
        return 0x4D;
    case VK_END:
        return 0x4F;
    case VK_DOWN:
        return 0x50;
    case VK_NEXT:
        return 0x51;
    case VK_INSERT:
        return 0x52;
    case VK_DELETE:
        return 0x53;
    case VK_F11:
        return 0x57;
    case VK_F12:
        return 0x58;
    default:
        return 0;
    }
}
// The range VK_PRIOR to VK_DOWN covers paging, End, Home and the arrows. These share scan codes
// with the number pad, and the extended flag is what tells them apart.
bool Extended(UINT vk) {
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
}
} // namespace

// Type 0 goes from key to scan code, type 2 from key to character, and type 1 from scan code to
// key. The last searches through ScanCode itself, so there is one table to maintain, and the
// lowest matching key wins.
UINT MapVirtualKeyA(UINT uCode, UINT uMapType) {
    if (uMapType == 0) return ScanCode(uCode);
    if (uMapType == 2) return (uCode >= 'A' && uCode <= 'Z') || (uCode >= '0' && uCode <= '9') ? uCode : 0;
    if (uMapType == 1)
        for (UINT vk = 1; vk < 256; ++vk)
            if (ScanCode(vk) == uCode) return vk;
    return 0;
}

// The low byte is the key and 0x100 means Shift: 'a' gives 0x41 and 'A' gives 0x141. In the
// shifted row the position is the digit, so '!' at index 1 gives 0x131. Characters not covered
// give -1.
SHORT VkKeyScanA(CHAR ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') return static_cast<SHORT>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<SHORT>(0x100 | c);
    if (c >= '0' && c <= '9') return c;
    static const char shifted[] = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (shifted[i] == ch) return static_cast<SHORT>(0x100 | ('0' + i));
    if (c == ' ') return VK_SPACE;
    if (c == '\r') return VK_RETURN;
    if (c == '\t') return VK_TAB;
    if (c == '\b') return VK_BACK;
    if (c == 27) return VK_ESCAPE;
    return -1;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    *lpPoint = Input().cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
    InputState& in = Input();
    // The point is held inside the clip rectangle, or the desktop when there is none. Right and
    // bottom are exclusive, so a desktop 800 wide stops at 799. No mouse message is queued here.
    const RECT& s = Desktop()->rcWindow;
    RECT lim = in.clipOn ? in.clip : s;
    in.cursor =
        POINT{std::clamp<int>(X, lim.left, lim.right - 1), std::clamp<int>(Y, lim.top, lim.bottom - 1)};
    if (GetDisplayHooks().cursorChanged) GetDisplayHooks().cursorChanged();
    return TRUE;
}

BOOL ClipCursor(const RECT* lpRect) {
    InputState& in = Input();
    in.clipOn = lpRect != nullptr;
    if (lpRect) {
        in.clip = *lpRect;
        // Setting the current position again pulls a cursor that is now outside into the new
        // rectangle.
        SetCursorPos(in.cursor.x, in.cursor.y);
    }
    return TRUE;
}

BOOL GetClipCursor(LPRECT lpRect) {
    if (!lpRect) return FALSE;
    *lpRect = Input().clipOn ? Input().clip : Desktop()->rcWindow;
    return TRUE;
}

UINT GetDoubleClickTime() {
    return Input().doubleClickTime;
}
BOOL SetDoubleClickTime(UINT uInterval) {
    // Zero restores the default of 500 milliseconds.
    Input().doubleClickTime = uInterval ? uInterval : 500;
    return TRUE;
}
BOOL SwapMouseButton(BOOL fSwap) {
    bool old = Input().swapButtons;
    Input().swapButtons = fSwap != 0;
    return old;
}
BOOL DragDetect(HWND, POINT) {
    return FALSE;
}

// --- injected input ------------------------------------------------------------------------

namespace {

// Built from the async table, so a button change has to be stored there before the event is
// queued: a press then includes its own button and a release does not.
WPARAM MouseKeys() {
    const BYTE* a = Input().async;
    WPARAM mk = 0;
    if (a[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
    if (a[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
    if (a[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
    if (a[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (a[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// The window under `pt` inside `w` (itself included) that takes the mouse, with its hit-test
// code. Children lie over their parent and earlier siblings over later ones; one that answers
// HTTRANSPARENT (a group box, a plain static) lets the point through to the siblings under it,
// then to the parent. A disabled child gives the point to its parent. Null when all let it through.
Window* HitIn(Window* w, POINT pt, int& hit) {
    WindowRef keep(w);
    // Children are asked only for points in the client area; on the frame the window answers for
    // itself. The loop goes by index because a WM_NCHITTEST handler may change the list.
    if (PtInRect(&w->rcClient, pt))
        for (size_t i = 0; i < w->children.size(); ++i) {
            Window* c = w->children[i];
            if (!c->Visible() || !PtInRect(&c->rcWindow, pt)) continue;
            if (!c->Enabled()) break;
            if (Window* t = HitIn(c, pt, hit)) return t;
            // The child's handler may have destroyed this window, and then nothing more can be
            // asked of it.
            if (!Get(w->hwnd)) return nullptr;
        }
    hit = static_cast<int>(Send(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
    return hit == HTTRANSPARENT || !Get(w->hwnd) ? nullptr : w;
}

// Where a mouse event goes now: the capture window, else the window the hit test finds (after
// WM_MOUSEACTIVATE and WM_SETCURSOR); false when nobody gets it.
bool RouteMouse(const MSG& raw, MSG& out) {
    InputState& in = Input();
    UINT clientMsg = raw.message;
    POINT pt = raw.pt;
    DWORD time = raw.time;
    WPARAM mk = raw.wParam;
    if (clientMsg == WM_MOUSEWHEEL) {
        // The wheel follows the focus, or else the active window, and ignores pointer and capture.
        // Queue left the delta in lParam; it moves to the high word of wParam, so 120 with Ctrl
        // held gives 0x00780008.
        Window* f = Get(in.focus) ? Get(in.focus) : Get(in.active);
        if (!f) return false;
        out = MSG{f->hwnd,
                  WM_MOUSEWHEEL,
                  MAKEWPARAM(mk, static_cast<SHORT>(raw.lParam)),
                  MAKELPARAM(pt.x, pt.y),
                  time,
                  pt};
        return true;
    }
    // A capture window gets the event as client input wherever the pointer is, with no hit test,
    // activation or cursor message.
    Window* target = Get(in.capture);
    int hit = HTCLIENT;
    if (!target) {
        for (Window* top : TopLevels()) {
            if (!top->Visible() || !PtInRect(&top->rcWindow, pt)) continue;
            // A disabled window takes no input, nor do the windows inside it.
            if (!top->Enabled()) {
                // HTERROR lets the disabled window see WM_SETCURSOR with the click; the event is
                // dropped right after that.
                hit = HTERROR;
                target = top;
                break;
            }
            if ((target = HitIn(top, pt, hit))) break;
        }
        if (!target) return false;
        bool down = clientMsg == WM_LBUTTONDOWN || clientMsg == WM_RBUTTONDOWN || clientMsg == WM_MBUTTONDOWN;
        if (hit != HTERROR && down) {
            // Every click outside the active window itself asks (a child of the active window
            // may activate within it: an MDI child, a view).
            Window* top = TopLevel(target);
            if (top && in.active != target->hwnd) {
                // The answer settles two things: whether the top-level window is activated, and
                // whether the click is swallowed. MA_NOACTIVATE does neither, so the click still
                // arrives.
                LRESULT r = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                                 MAKELPARAM(hit, clientMsg));
                if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && top->Enabled())
                    Activate(top, WA_CLICKACTIVE);
                if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
            }
        }
        if (!Get(target->hwnd)) return false;
        Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->hwnd), MAKELPARAM(hit, clientMsg));
        if (hit == HTERROR || hit == HTNOWHERE || !Get(target->hwnd)) return false;
    }
    UINT msg = clientMsg;
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    bool client = hit == HTCLIENT;
    if (down) {
        // The class style matters only in the client area: a title bar or border takes double
        // clicks from any window.
        bool dblOk = !client || (target->cls && (target->cls->style & CS_DBLCLKS));
        // The metrics give a full width and height centred on the first click, so a metric of 4
        // allows 2 pixels each way.
        bool nearby = std::abs(pt.x - in.lastClickPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                      std::abs(pt.y - in.lastClickPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A second click counts only on the same window, with the same button, near enough and
        // soon enough. After a double click the next press starts afresh, so four quick clicks
        // give down, double, down, double.
        if (dblOk && !in.lastWasDouble && in.lastClickWnd == target->hwnd && in.lastClickMsg == msg &&
            nearby && time - in.lastClickTime <= in.doubleClickTime) {
            msg += 2; // WM_xBUTTONDBLCLK
            in.lastWasDouble = true;
        } else {
            in.lastWasDouble = false;
            in.lastClickWnd = target->hwnd;
            in.lastClickMsg = clientMsg;
            in.lastClickTime = time;
            in.lastClickPt = pt;
        }
    }
    if (client) {
        // Client messages carry client coordinates. With the capture held they can be negative,
        // when the pointer is left of or above the window.
        POINT c{pt.x - target->rcClient.left, pt.y - target->rcClient.top};
        out = MSG{target->hwnd, msg, mk, MAKELPARAM(c.x, c.y), time, pt};
    } else {
        // Non-client messages lie in the same order as the client ones, so shifting the base is
        // enough: WM_LBUTTONDOWN 0x201 becomes 0xA1. They carry the hit code in wParam and screen
        // coordinates in lParam.
        out = MSG{target->hwnd,
                  msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE,
                  static_cast<WPARAM>(hit),
                  MAKELPARAM(pt.x, pt.y),
                  time,
                  pt};
    }
    return true;
}

// Keys go to the focus window; with no focus, to the active window as system keys.
bool RouteKey(const MSG& raw, MSG& out) {
    InputState& in = Input();
    out = raw;
    Window* target = Get(in.focus);
    if (!target) {
        target = Get(in.active);
        // Only the plain messages need changing; one injected as a system key passes as it is.
        if (raw.message == WM_KEYDOWN) out.message = WM_SYSKEYDOWN;
        if (raw.message == WM_KEYUP) out.message = WM_SYSKEYUP;
    }
    if (!target) return false;
    out.hwnd = target->hwnd;
    return true;
}

// The window stays null until RouteMouse picks one. The wheel delta travels in lParam, which is
// unused in a raw event. The time is taken here, so double clicks are measured between injections
// and not between deliveries.
void Queue(POINT pt, UINT clientMsg, int wheel) {
    QueuedMessage ev;
    ev.msg = MSG{nullptr, clientMsg, MouseKeys(), wheel, TickCount(), pt};
    ev.raw = QueuedMessage::Raw::Mouse;
    PostInput(ev);
}

} // namespace

namespace standin::user {
// False means no window takes the event. The output is not usable then, though RouteKey may have
// written to it.
bool RouteInput(const QueuedMessage& raw, MSG& out) {
    return raw.raw == QueuedMessage::Raw::Key ? RouteKey(raw.msg, out) : RouteMouse(raw.msg, out);
}
} // namespace standin::user

namespace standin {

void InjectMouseMove(int x, int y) {
    EnsureInit();
    SetCursorPos(x, y);
    // Queues the stored cursor rather than x and y, because SetCursorPos may have limited them.
    Queue(Input().cursor, WM_MOUSEMOVE, 0);
}

void InjectMouseButton(int button, bool down, int x, int y) {
    EnsureInit();
    static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    // Buttons are 0 for left, 1 for right and 2 for middle; any other number is ignored before the
    // cursor or a key state changes.
    if (button < 0 || button > 2) return;
    SetCursorPos(x, y);
    BYTE& k = Input().async[vks[button]];
    k = down ? (k | 0x80) : (k & ~0x80);
    // Each up message is one above its down message, as with WM_LBUTTONDOWN 0x201 and WM_LBUTTONUP
    // 0x202.
    Queue(Input().cursor, downs[button] + (down ? 0 : 1), 0);
}

void InjectMouseWheel(int delta, int x, int y) {
    EnsureInit();
    SetCursorPos(x, y);
    Queue(Input().cursor, WM_MOUSEWHEEL, delta);
}

void InjectKey(UINT vk, bool down, char ch) {
    EnsureInit();
    InputState& in = Input();
    vk &= 0xFF;
    // Read before the table changes, since this is what tells an auto-repeat from a first press.
    bool wasDown = (in.async[vk] & 0x80) != 0;
    in.async[vk] = down ? (in.async[vk] | 0x80) : (in.async[vk] & ~0x80);
    // Alt's own release still counts as Alt, although its bit has just been cleared.
    bool alt = (in.async[VK_MENU] & 0x80) || (vk == VK_MENU && !down);
    bool ctrl = in.async[VK_CONTROL] & 0x80;
    // Ctrl with Alt makes an ordinary key message, while F10 and Alt itself are system keys in any
    // combination.
    bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is a repeat count of 1 and the scan code starts at bit 16. The bits added below
    // are 24 for extended, 29 for Alt, 30 for previously down and 31 for release. Releasing the
    // left arrow without Alt gives 0xC14B0001.
    LPARAM lp = 1 | (LPARAM(ScanCode(vk)) << 16);
    if (Extended(vk)) lp |= LPARAM(1) << 24;
    if (alt && vk != VK_MENU) lp |= LPARAM(1) << 29;
    if (vk == VK_MENU && down) lp |= LPARAM(1) << 29;
    // A release has this bit set in any case, because the key must have been down before it.
    if (!down || wasDown) lp |= LPARAM(1) << 30;
    if (!down) lp |= LPARAM(1) << 31;
    QueuedMessage ev;
    ev.msg = MSG{nullptr, msg, vk, lp, TickCount(), in.cursor};
    ev.ch = ch;
    ev.raw = QueuedMessage::Raw::Key;
    PostInput(ev);
}

} // namespace standin
