// DefWindowProc: what a window does with the messages its procedure leaves.
#include "wnd.h"

#include <algorithm>
#include <cstring>

namespace standin::user {
namespace {

// The caption shows the text, so a window with a full caption that is visible repaints its frame
// at once; wParam 1 means the whole frame. A null text is stored as an empty string.
LRESULT SetText(Window* w, LPCSTR text) {
    w->text = text ? text : "";
    if ((w->style & WS_CAPTION) == WS_CAPTION && IsVisibleAll(w)) Send(w, WM_NCPAINT, 1, 0);
    return TRUE;
}

// The zero-size check must come first: size is unsigned, and size - 1 would otherwise wrap to a
// huge count. One byte is kept for the terminator, so a 7-character text with size 4 copies 3
// characters and returns 3.
LRESULT GetText(Window* w, WPARAM size, LPSTR buffer) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(w->text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

HCURSOR CursorForHit(int hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursorA(nullptr, IDC_SIZENESW);
    default:
        return LoadCursorA(nullptr, IDC_ARROW);
    }
}

LRESULT OnSetCursor(Window* w, WPARAM wParam, LPARAM lParam) {
    // The parent chooses first; a nonzero answer from it means the cursor is settled and the child
    // must not change it.
    if (w->IsChild() && w->parent && !IsDesktop(w->parent))
        if (Send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    // The cast to SHORT keeps the sign: HTERROR is -2, which LOWORD alone would give as 65534.
    int hit = static_cast<SHORT>(LOWORD(lParam));
    UINT mouseMsg = HIWORD(lParam);
    // A button press here beeps and, where the top-level window has another popup last active,
    // such as an open dialog, brings that popup forward. Plain mouse movement does neither.
    if (hit == HTERROR) {
        if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_RBUTTONDOWN || mouseMsg == WM_MBUTTONDOWN) {
            MessageBeep(0);
            Window* top = TopLevel(w);
            HWND popup = GetLastActivePopup(top ? top->hwnd : nullptr);
            if (popup && popup != (top ? top->hwnd : nullptr)) SetActiveWindow(popup);
        }
        return FALSE;
    }
    // Without a class cursor the answer is FALSE and the current cursor stays, so a window that
    // sets its own is not overridden.
    if (hit == HTCLIENT) {
        if (w->cls && w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        return FALSE;
    }
    SetCursor(CursorForHit(hit));
    return TRUE;
}

LRESULT OnSysCommand(Window* w, WPARAM wParam, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The low four bits of a system command carry a detail such as the hit code, so they are
    // masked off before comparing: SC_VSCROLL + HTVSCROLL is 0xF077 and matches SC_VSCROLL,
    // 0xF070.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        return Send(w, WM_CLOSE);
    case SC_MINIMIZE:
        ShowWindow(w->hwnd, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(w->hwnd, SW_SHOWMAXIMIZED);
        return 0;
    case SC_RESTORE:
        ShowWindow(w->hwnd, SW_RESTORE);
        return 0;
    case SC_MOUSEMENU:
        return TrackMenuBar(w, false, 0, pt);
    // For the keyboard menu lParam holds a character, not a point; it is 0 when Alt or F10 was
    // pressed alone.
    case SC_KEYMENU:
        return TrackMenuBar(w, true, static_cast<UINT>(lParam), pt);
    case SC_MOVE:
    case SC_SIZE:
        return NonClientButtonDown(w, static_cast<int>(wParam & 0x000F), pt);
    case SC_VSCROLL:
        return TrackScrollBar(w, true, pt);
    case SC_HSCROLL:
        return TrackScrollBar(w, false, pt);
    case SC_CONTEXTHELP:
        EnterContextHelp(w);
        return 0;
    default:
        return 0;
    }
}

// Turns a press on the frame into a WM_SYSCOMMAND sent to the same window, so its procedure can
// handle or refuse the command before OnSysCommand acts on it. lParam goes along because the
// tracking commands need the press position.
LRESULT OnNcButtonDown(Window* w, int hit, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (hit) {
    case HTCLOSE:
        return Send(w, WM_SYSCOMMAND, SC_CLOSE, lParam);
    case HTMINBUTTON:
        return Send(w, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
    case HTMAXBUTTON:
        return Send(w, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
    case HTMENU:
    case HTSYSMENU:
        return Send(w, WM_SYSCOMMAND, SC_MOUSEMENU + static_cast<WPARAM>(hit), lParam);
    case HTHELP:
        return Send(w, WM_SYSCOMMAND, SC_CONTEXTHELP, lParam);
    case HTVSCROLL:
        return Send(w, WM_SYSCOMMAND, SC_VSCROLL + HTVSCROLL, lParam);
    case HTHSCROLL:
        return Send(w, WM_SYSCOMMAND, SC_HSCROLL + HTHSCROLL, lParam);
    case HTCAPTION:
        // A maximized window cannot be dragged by its caption.
        if (w->style & WS_MAXIMIZE) return 0;
        return Send(w, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
    default:
        // The eight border hits run from HTLEFT, 10, to HTBOTTOMRIGHT, 17, and become 1 to 8,
        // which fits the four detail bits. HTTOP, 12, gives SC_SIZE + 3. Without a sizing frame
        // the press is ignored.
        if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && (w->style & WS_THICKFRAME))
            return Send(w, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        (void)pt;
        return 0;
    }
}

// Prepares the control's DC and returns the brush for its background, so text and surroundings
// match. Edit and list boxes keep COLOR_WINDOW. The brush belongs to the system, and callers must
// not delete it.
HBRUSH CtlColor(UINT msg, HDC dc) {
    int back = COLOR_WINDOW;
    if (msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORDLG ||
        msg == WM_CTLCOLORMSGBOX)
        back = COLOR_3DFACE;
    if (msg == WM_CTLCOLORSCROLLBAR) back = COLOR_SCROLLBAR;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(back));
    return GetSysColorBrush(back);
}

void KeyboardHelp(Window* w) {
    POINT pt;
    GetCursorPos(&pt);
    SendHelp(w, HELPINFO_WINDOW, w->hwnd, w->IsChild() ? static_cast<int>(w->id) : 0, pt);
}

} // namespace
} // namespace standin::user

using namespace standin;
using namespace standin::user;

// Follow-up messages go out through Send instead of straight to the helpers, so a window can step
// in at each stage: a press on the close box becomes WM_SYSCOMMAND, then WM_CLOSE, and only then
// DestroyWindow. An unknown handle gets 0.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be a resource number packed into the pointer, which must not be read as a
        // string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        // The rectangle arrives as the window's and leaves as the client area's. This serves both
        // forms of the message, since NCCALCSIZE_PARAMS begins with that same rectangle.
        if (r) *r = DefaultClientRect(w, *r);
        return 0;
    }
    case WM_NCHITTEST:
        return NonClientHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
        HDC dc = GetDCEx(hWnd, nullptr, DCX_WINDOW);
        DrawNonClient(w, dc, Input().active == hWnd);
        ReleaseDC(hWnd, dc);
        return 0;
    }
    case WM_NCACTIVATE:
        // WS_CAPTION is two bits, so both are compared; a plain border would pass a simple nonzero
        // test.
        if (!w->IsChild() && (w->style & WS_CAPTION) == WS_CAPTION) {
            HDC dc = GetDCEx(hWnd, nullptr, DCX_WINDOW);
            // wParam gives the state being entered, so it is used here rather than Input().active.
            DrawNonClient(w, dc, wParam != 0);
            ReleaseDC(hWnd, dc);
            ScreenChanged();
        }
        return TRUE;
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls ? BackgroundBrush(w->cls->background) : nullptr;
        // 0 tells the caller that the background was not erased.
        if (!brush) return 0;
        RECT r;
        GetClientRect(hWnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
        // would keep coming back.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
        return SetText(w, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
        return GetText(w, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    // WM_MOVE and WM_SIZE come from here, so a procedure that handles this message without passing
    // it on gets neither from this code. The position is relative to the parent's client area: a
    // client left of 110 in a parent starting at 100 reports 10.
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        RECT pc = ParentClient(w);
        if (!(wp->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, MAKELPARAM(w->rcClient.left - pc.left, w->rcClient.top - pc.top));
        // A frame change can alter the client area while the window keeps its size, so it also
        // reports WM_SIZE.
        if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
            WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                     : SIZE_RESTORED;
            Send(w, WM_SIZE, kind,
                 MAKELPARAM(w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top));
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hWnd);
        return 0;
    case WM_MOUSEACTIVATE:
        if (w->IsChild() && w->parent && !IsDesktop(w->parent)) {
            LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR:
        return OnSetCursor(w, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        return OnNcButtonDown(w, static_cast<int>(wParam), lParam);
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            return Send(w, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        if (wParam == HTSYSMENU) return Send(w, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_RBUTTONUP carries client coordinates and WM_CONTEXTMENU expects screen ones.
        // WM_NCRBUTTONUP below is already in screen coordinates and passes lParam unchanged.
        ClientToScreen(hWnd, &pt);
        Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
        return 0;
    case WM_CONTEXTMENU:
        // wParam stays the same on the way up, so an ancestor can still tell which window was
        // clicked.
        if (w->IsChild() && w->parent && !IsDesktop(w->parent))
            return Send(w->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_HELP:
        if (w->IsChild() && w->parent && !IsDesktop(w->parent))
            return Send(w->parent, WM_HELP, wParam, lParam);
        if (Window* o = Get(w->owner)) return Send(o, WM_HELP, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (w->IsChild() && w->parent && !IsDesktop(w->parent)) return Send(w->parent, Msg, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(w, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_F1 && !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000))
            KeyboardHelp(w);
        else if (wParam == VK_APPS)
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam is set while Alt is held.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            Window* top = TopLevel(w);
            if (top && !(top->cls && (top->cls->style & CS_NOCLOSE))) Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
        }
        return 0;
    case WM_SYSKEYUP:
        if ((wParam == VK_MENU || wParam == VK_F10) && Input().menuKeyAlone) {
            // Cleared before the send, so one key release asks for the menu only once.
            Input().menuKeyAlone = false;
            Window* top = TopLevel(w);
            if (top) Send(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR: {
        Window* top = TopLevel(w);
        // Alt+Tab and Alt+Esc switch windows and are not menu letters.
        if (!top || wParam == VK_TAB || wParam == VK_ESCAPE) return 0;
        if (lParam & (1 << 29)) Send(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(CtlColor(Msg, reinterpret_cast<HDC>(wParam)));
    case WM_SETREDRAW:
        // Only the style bit changes; nothing is repainted, so the caller must invalidate the
        // window after turning redraw back on.
        if (wParam)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        return 0;
    case WM_SETICON: {
        // The old handle is read before the slot is overwritten, because the caller gets it back.
        HICON old = wParam == ICON_SMALL ? w->iconSmall : w->iconBig;
        (wParam == ICON_SMALL ? w->iconSmall : w->iconBig) = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_SMALL ? w->iconSmall : w->iconBig);
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_CANCELMODE:
        if (GetCapture() == hWnd) ReleaseCapture();
        EndMenu();
        return 0;
    case WM_WINDOWPOSCHANGING: {
        // A resizable top-level window keeps to the track sizes its WM_GETMINMAXINFO gives.
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Moves without a size change, children, and minimized or maximized windows keep the size
        // they ask for.
        if (!wp || (wp->flags & SWP_NOSIZE) || w->IsChild() || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ||
            !KeepsTrackSizes(w))
            return 0;
        const DisplayProfile& p = GetDisplayProfile();
        MINMAXINFO mmi{};
        // A maximized window reaches 4 pixels past each screen edge: on an 800-wide screen it is
        // 808 wide and spans -4 to 804.
        mmi.ptMaxSize = {p.width + 8, p.height + 8};
        mmi.ptMaxPosition = {-4, -4};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        // The defaults must be filled in before this send: the procedure changes only the fields
        // it cares about, and the default answer leaves the structure untouched.
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // std::clamp needs its low bound no greater than its high one, so the maximum wins if a
        // procedure crosses them: minimum 200 and maximum 150 give 150.
        wp->cx = std::clamp<int>(wp->cx, std::min(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x),
                                 mmi.ptMaxTrackSize.x);
        wp->cy = std::clamp<int>(wp->cy, std::min(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y),
                                 mmi.ptMaxTrackSize.y);
        return 0;
    }
    case WM_GETMINMAXINFO:
    default:
        return 0;
    }
}
