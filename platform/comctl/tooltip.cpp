// The tool-tip control: tools (a window, or a rectangle of a window) with texts, texts asked
// of the tool's window (TTN_NEEDTEXT) or loaded as resources; mouse messages relayed to it (or
// taken by subclassing the tool's window); the tip shows after the mouse has rested on a tool for
// the initial delay, and goes after the auto-pop delay, when the mouse leaves or a button goes
// down. The shown tip's text is the control's window text.
#include "comctl.h"

#include <algorithm>

namespace standin::comctl {
namespace {

// Implements a popup window that shows a short text for the tool under the mouse. Mouse messages
// reach Relay through TTM_RELAYEVENT, sent by the owner or by SubclassProc; Relay finds the tool
// and starts the show timer. When that fires, Show fetches the text, sizes the window and starts
// two more timers, one ending the tip after a time and one watching for the mouse to leave. The
// member over ties these steps together: it is an index into tools and has to be corrected
// whenever a tool is removed.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeaveCheck = 100; // ms between checks that the mouse is still on the tool
constexpr int kMargin = 2;

struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    // The text is asked of the tool's window each time it is needed; text then stays empty.
    bool callback = false;
    std::string text;
    LPARAM param = 0;
};

struct ToolTip {
    std::vector<Tool> tools;
    bool active = true;
    UINT initial = 0, autopop = 0, reshow = 0;
    // Stays set after the tip has timed out, which keeps Relay from showing it again while the
    // mouse remains on the tool.
    int over = -1; // the tool under the mouse
    bool shown = false;
    bool suppressed = false; // a button went down on this tool: no tip until it is left
    HFONT font = nullptr;
};

// A delay of zero means not set. The double-click time then stands in, and the auto-pop delay is
// ten times the initial one: 500 ms gives 5000.
UINT InitialDelay(const ToolTip* d) {
    return d->initial ? d->initial : GetDoubleClickTime();
}
UINT AutopopDelay(const ToolTip* d) {
    return d->autopop ? d->autopop : InitialDelay(d) * 10;
}

// With TTF_IDISHWND the tool is a whole window and id holds its handle; otherwise it is a
// rectangle in hwnd.
HWND ToolWindow(const Tool& t) {
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

int FindTool(const ToolTip* d, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < d->tools.size(); ++i)
        if (d->tools[i].hwnd == hwnd && d->tools[i].id == id) return static_cast<int>(i);
    return -1;
}

// The tool at a point of window `w` (client coordinates).
int ToolAt(const ToolTip* d, HWND w, POINT p) {
    for (size_t i = 0; i < d->tools.size(); ++i) {
        const Tool& t = d->tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == w) return static_cast<int>(i);
        } else if (t.hwnd == w && PtInRect(&t.rect, p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string TextOf(HWND h, const Tool& t) {
    if (t.callback) {
        NMTTDISPINFOA info{};
        info.hdr.hwndFrom = h;
        info.hdr.idFrom = t.id;
        info.hdr.code = TTN_NEEDTEXTA;
        info.uFlags = t.flags;
        info.lParam = t.param;
        // The window may answer in three ways: a resource id with hinst, a pointer in lpszText, or
        // characters in szText. The result is copied into a string because info and its szText end
        // with this call.
        SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
        if (info.hinst && IS_INTRESOURCE(info.lpszText)) {
            char buf[256] = {};
            LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)), buf,
                        sizeof buf);
            return buf;
        }
        if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return info.lpszText;
        return info.szText;
    }
    return t.text;
}

void Pop(HWND h, ToolTip* d) {
    // The timers are stopped even if no tip is shown, which cancels one that is still waiting to
    // appear.
    KillTimer(h, kShowTimer);
    KillTimer(h, kPopTimer);
    KillTimer(h, kLeaveTimer);
    if (!d->shown) return;
    // Cleared before the notification, so that a Pop caused by its receiver returns early instead
    // of sending TTN_POP again.
    d->shown = false;
    ShowWindow(h, SW_HIDE);
    if (d->over >= 0) {
        NMHDR nm{h, d->tools[static_cast<size_t>(d->over)].id, TTN_POP};
        SendMessageA(d->tools[static_cast<size_t>(d->over)].hwnd, WM_NOTIFY, nm.idFrom,
                     reinterpret_cast<LPARAM>(&nm));
    }
}

void Show(HWND h, ToolTip* d) {
    if (d->over < 0 || !d->active) return;
    const Tool& t = d->tools[static_cast<size_t>(d->over)];
    std::string text = TextOf(h, t);
    // With no text no tip appears, and over stays set, so further moves on this tool don't ask
    // again.
    if (text.empty()) return;
    SetWindowTextA(h, text.c_str());
    SIZE s = LabelSize(d->font, text);
    POINT at;
    GetCursorPos(&at);
    // Puts the tip below the cursor, which would otherwise cover the text.
    at.y += 20;
    NMHDR nm{h, t.id, TTN_SHOW};
    SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
    // The size allows for the margin on both sides and the one-pixel border: a text of 60x13 gives
    // a window of 66x19. SWP_NOACTIVATE leaves the focus where it is.
    SetWindowPos(h, HWND_TOPMOST, at.x, at.y, s.cx + 2 * kMargin + 2, s.cy + 2 * kMargin + 2,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    d->shown = true;
    SetTimer(h, kPopTimer, AutopopDelay(d), nullptr);
    SetTimer(h, kLeaveTimer, kLeaveCheck, nullptr);
}

// Whether the mouse is still on the tool the tip is for; its window may not see the mouse go.
bool StillOver(const ToolTip* d) {
    if (d->over < 0) return false;
    const Tool& t = d->tools[static_cast<size_t>(d->over)];
    POINT p;
    GetCursorPos(&p);
    HWND w = ToolWindow(t);
    if (WindowFromPoint(p) != w) return false;
    if (t.flags & TTF_IDISHWND) return true;
    ScreenToClient(w, &p);
    return PtInRect(&t.rect, p) != 0;
}

void Relay(HWND h, ToolTip* d, const MSG& m) {
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        Pop(h, d);
        // Holds back a tip for this tool until Relay sees the mouse on another tool or on none.
        d->suppressed = true;
        return;
    case WM_MOUSEMOVE:
        break;
    default:
        return;
    }
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    int tool = ToolAt(d, m.hwnd, p);
    // Moves within one tool do not restart the show timer, so the delay counts from entering the
    // tool.
    if (tool == d->over) return;
    // Must run before over changes, as Pop sends TTN_POP to the tool that over still names.
    Pop(h, d);
    d->over = tool;
    d->suppressed = false;
    if (tool >= 0 && d->active) SetTimer(h, kShowTimer, InitialDelay(d), nullptr);
}

LRESULT CALLBACK SubclassProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto tip = static_cast<HWND>(GetPropA(w, "ToolTip"));
    auto next = reinterpret_cast<WNDPROC>(GetPropA(w, "ToolTipProc"));
    // The tip may be destroyed before the window it watches; the messages then just go on to the
    // old procedure.
    if (tip && IsWindow(tip) && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        MSG m{w, msg, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    // The last message of the window: the old procedure is put back and the properties removed.
    // The call below still works because next was read beforehand.
    if (msg == WM_NCDESTROY && next) {
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        RemovePropA(w, "ToolTip");
        RemovePropA(w, "ToolTipProc");
    }
    return next ? CallWindowProcA(next, w, msg, wParam, lParam) : DefWindowProcA(w, msg, wParam, lParam);
}

void Subclass(HWND tip, HWND w) {
    // A second subclassing would store SubclassProc as its own next procedure and recurse without
    // end. A window therefore stays with the first tip that subclassed it.
    if (!w || GetPropA(w, "ToolTipProc")) return;
    SetPropA(w, "ToolTip", tip);
    auto old = reinterpret_cast<HANDLE>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    SetPropA(w, "ToolTipProc", old);
}

Tool FromInfo(const TOOLINFOA& ti) {
    Tool t;
    t.flags = ti.uFlags;
    t.hwnd = ti.hwnd;
    t.id = ti.uId;
    t.rect = ti.rect;
    t.hinst = ti.hinst;
    // Callers using the shorter, older structure have no lParam, so reading it would go past their
    // data.
    t.param = ti.cbSize >= sizeof(TOOLINFOA) ? ti.lParam : 0;
    t.callback = ti.lpszText == LPSTR_TEXTCALLBACKA;
    if (!t.callback && ti.lpszText) {
        // A resource string is loaded right away, cut to 255 characters, so the tool keeps the
        // text itself.
        if (IS_INTRESOURCE(ti.lpszText)) {
            char buf[256] = {};
            LoadStringA(ti.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(ti.lpszText)), buf,
                        sizeof buf);
            t.text = buf;
        } else {
            t.text = ti.lpszText;
        }
    }
    return t;
}

// Leaves lpszText as the caller had it; the text is fetched with TTM_GETTEXT.
void ToInfo(const Tool& t, TOOLINFOA& ti) {
    ti.uFlags = t.flags;
    ti.hwnd = t.hwnd;
    ti.uId = t.id;
    ti.rect = t.rect;
    ti.hinst = t.hinst;
    if (ti.cbSize >= sizeof(TOOLINFOA)) ti.lParam = t.param;
}

LRESULT Message(HWND h, ToolTip* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The messages about one tool carry a TOOLINFO.
    bool aboutTool = msg == TTM_DELTOOLA || msg == TTM_NEWTOOLRECTA || msg == TTM_GETTOOLINFOA ||
                     msg == TTM_SETTOOLINFOA || msg == TTM_GETTEXTA || msg == TTM_UPDATETIPTEXTA;
    auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
    int at = aboutTool && ti ? FindTool(d, ti->hwnd, ti->uId) : -1;
    switch (msg) {
    case TTM_ACTIVATE:
        d->active = wParam != 0;
        if (!d->active) Pop(h, d);
        return 0;
    case TTM_SETDELAYTIME: {
        UINT ms = LOWORD(lParam);
        if (wParam == TTDT_INITIAL) d->initial = ms;
        if (wParam == TTDT_AUTOPOP) d->autopop = ms;
        if (wParam == TTDT_RESHOW) d->reshow = ms;
        // 500 gives 500 initial, 5000 auto-pop and 100 reshow.
        if (wParam == TTDT_AUTOMATIC) d->initial = ms, d->autopop = ms * 10, d->reshow = ms / 5;
        return 0;
    }
    case TTM_ADDTOOLA:
        if (!ti || !AllocationAllowed(sizeof(Tool))) return FALSE;
        d->tools.push_back(FromInfo(*ti));
        if (ti->uFlags & TTF_SUBCLASS) Subclass(h, ToolWindow(d->tools.back()));
        return TRUE;
    case TTM_DELTOOLA:
        if (at < 0) return 0;
        // Pop comes before the erase because it looks the tool up through over. Removing an
        // earlier tool shifts the rest down: with over at 3, deleting 1 makes it 2.
        if (d->over == at) Pop(h, d), d->over = -1;
        if (d->over > at) --d->over;
        d->tools.erase(d->tools.begin() + at);
        return 0;
    case TTM_NEWTOOLRECTA:
        if (at >= 0) d->tools[static_cast<size_t>(at)].rect = ti->rect;
        return 0;
    case TTM_GETTOOLINFOA:
        if (at < 0) return FALSE;
        ToInfo(d->tools[static_cast<size_t>(at)], *ti);
        return TRUE;
    case TTM_SETTOOLINFOA:
        if (at >= 0) d->tools[static_cast<size_t>(at)] = FromInfo(*ti);
        return 0;
    case TTM_GETTEXTA:
        if (at < 0 || !ti->lpszText) return 0;
        // The message carries no buffer size; at most 80 characters are written, the ending zero
        // included, so the caller needs that much room.
        lstrcpynA(ti->lpszText, TextOf(h, d->tools[static_cast<size_t>(at)]).c_str(), 80);
        return 0;
    case TTM_UPDATETIPTEXTA:
        if (at >= 0) {
            Tool fresh = FromInfo(*ti);
            d->tools[static_cast<size_t>(at)].text = fresh.text;
            d->tools[static_cast<size_t>(at)].callback = fresh.callback;
        }
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(d->tools.size());
    case TTM_RELAYEVENT:
        if (lParam) Relay(h, d, *reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_POP:
        Pop(h, d);
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        AttachData<ToolTip>(h);
        // The border and popup styles are forced whatever the creator passed; Show counts on the
        // border when it sizes the window.
        SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) | WS_BORDER | WS_POPUP);
    }
    ToolTip* d = DataOf<ToolTip>(h);
    if (!d) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= TTM_ACTIVATE && msg <= TTM_POP) return Message(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        FreeData<ToolTip>(h);
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Windows timers repeat, and this one should fire once.
            KillTimer(h, kShowTimer);
            if (!d->suppressed && StillOver(d)) Show(h, d);
        } else if (wParam == kPopTimer) {
            Pop(h, d);
        } else if (wParam == kLeaveTimer && !StillOver(d)) {
            Pop(h, d);
            // Forgetting the tool lets Relay start a new tip when the mouse comes back to it.
            d->over = -1;
        }
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_NCHITTEST:
        // Passes the mouse through to the window beneath, so a tip lying under the cursor does not
        // hide the tool from it.
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        FillColor(dc, r, GetSysColor(COLOR_INFOBK));
        char text[256] = {};
        // Show has set this text and sized the window for it; painting reads it back instead of
        // asking the tool again.
        GetWindowTextA(h, text, sizeof text);
        InflateRect(&r, -kMargin, -kMargin);
        DrawLabel(dc, d->font, text, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_INFOTEXT));
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterToolTip() {
    // CS_SAVEBITS lets the system restore what the tip covered without having the windows below
    // repaint.
    RegisterControl(TOOLTIPS_CLASSA, ToolTipProc, CS_SAVEBITS);
}

} // namespace standin::comctl
