// The non-client area: drawing frames, captions with their buttons, the menu bar and window
// scroll bars; moving and sizing a window with the mouse.
#include "wnd.h"

#include "win32/standin.h"

#include <algorithm>

namespace standin::user {
namespace {

// Turns a screen rectangle into one measured from the window's top-left corner, the origin the
// drawing here uses. With the window at x = 100, a screen left of 110 becomes 10.
RECT ToWindow(const Window* w, RECT r) {
    OffsetRect(&r, -w->rcWindow.left, -w->rcWindow.top);
    return r;
}

// `cap` is already relative to the window, but CaptionButtonRect answers in screen coordinates, so
// each button goes through ToWindow before it is drawn.
void DrawCaption(Window* w, HDC dc, RECT cap, bool active) {
    FillSolid(dc, cap, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    FillSolid(dc, RECT{cap.left, cap.bottom, cap.right, cap.bottom + 1}, GetSysColor(COLOR_3DFACE));
    int textLeft = cap.left + 2;
    if (w->style & WS_SYSMENU) {
        HICON icon = CaptionIcon(w);
        // Dialog frames and tool windows show no icon even when one is found; their text then
        // starts 2 pixels from the caption's left end.
        if (icon && !(w->exStyle & WS_EX_DLGMODALFRAME) && !(w->exStyle & WS_EX_TOOLWINDOW)) {
            RECT ir = ToWindow(w, CaptionButtonRect(w, HTSYSMENU));
            DrawIconAt(dc, ir.left, ir.top, icon, 16, 16);
            textLeft = ir.right + 2;
        }
        struct Button {
            int hit;
            UINT kind;
        } buttons[] = {
            {HTCLOSE, DFCS_CAPTIONCLOSE},
            {HTMAXBUTTON, (w->style & WS_MAXIMIZE) ? UINT(DFCS_CAPTIONRESTORE) : UINT(DFCS_CAPTIONMAX)},
            {HTMINBUTTON, (w->style & WS_MINIMIZE) ? UINT(DFCS_CAPTIONRESTORE) : UINT(DFCS_CAPTIONMIN)},
            {HTHELP, DFCS_CAPTIONHELP}};
        for (const Button& b : buttons) {
            RECT br = CaptionButtonRect(w, b.hit);
            // An empty rectangle means the window has no such button.
            if (IsRectEmpty(&br)) continue;
            br = ToWindow(w, br);
            UINT state = b.kind;
            // A button that has a place but cannot be used is still drawn, greyed: for example the
            // maximize button of a window without WS_MAXIMIZEBOX.
            if (b.hit == HTCLOSE && w->cls && (w->cls->style & CS_NOCLOSE)) state |= DFCS_INACTIVE;
            if (b.hit == HTMAXBUTTON && !(w->style & WS_MAXIMIZEBOX)) state |= DFCS_INACTIVE;
            if (b.hit == HTMINBUTTON && !(w->style & WS_MINIMIZEBOX)) state |= DFCS_INACTIVE;
            DrawFrameControl(dc, &br, DFC_CAPTION, state);
        }
    }
    RECT textRect{textLeft, cap.top, cap.right - 2, cap.bottom};
    // Looks for the leftmost button present, so that the title stops 2 pixels before it. The
    // rectangles are on the screen: with the window at x = 100 and that button at 250, the text
    // ends at 148.
    RECT first = CaptionButtonRect(w, HTHELP);
    for (int hit : {HTMINBUTTON, HTMAXBUTTON, HTCLOSE}) {
        RECT b = CaptionButtonRect(w, hit);
        if (!IsRectEmpty(&b) && (IsRectEmpty(&first) || b.left < first.left)) first = b;
    }
    if (!IsRectEmpty(&first)) textRect.right = first.left - w->rcWindow.left - 2;
    HGDIOBJ oldFont = SelectObject(dc, UiFont(true));
    DrawControlText(dc, w->text, textRect, kTextLeft | kTextVCenter | kTextSingleLine | kTextNoPrefix,
                    GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    SelectObject(dc, oldFont);
}

} // namespace

// The window's own icons come before those of its class, and the small one before the big one in
// each. The result can be null, so callers have to test it.
HICON CaptionIcon(Window* w) {
    HICON icon = w->iconSmall ? w->iconSmall : w->iconBig;
    if (!icon && w->cls) icon = w->cls->iconSm ? w->cls->iconSm : w->cls->icon;
    // An MDI child always shows one: its system menu is opened there.
    if (!icon && (w->exStyle & WS_EX_MDICHILD)) icon = LoadIconA(nullptr, IDI_APPLICATION);
    return icon;
}

// Works from the outside in: `r` is what remains of the window after each part is drawn, so the
// order of the steps decides where the later edges land.
void DrawNonClient(Window* w, HDC dc, bool active) {
    if (!dc) return;
    RECT r{0, 0, w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top};
    // Cuts the client area out of the clip region, so that no fill or edge below can paint over
    // the window's contents. The cut is still in `dc` on return.
    ExcludeClipRect(dc, w->rcClient.left - w->rcWindow.left, w->rcClient.top - w->rcWindow.top,
                    w->rcClient.right - w->rcWindow.left, w->rcClient.bottom - w->rcWindow.top);
    if (w->style & WS_THICKFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        COLORREF border = GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        // Starts at 2 because the raised edge has already taken two pixels. With a frame width of
        // 4, two rings of border colour follow.
        for (int i = 2; i < GetSystemMetrics(SM_CXFRAME); ++i) {
            FrameSolid(dc, r, border);
            InflateRect(&r, -1, -1);
        }
    } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < GetSystemMetrics(SM_CXDLGFRAME); ++i) {
            FrameSolid(dc, r, GetSysColor(COLOR_3DFACE));
            InflateRect(&r, -1, -1);
        }
    } else if (w->style & WS_BORDER) {
        FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a nonzero test
    // would give every bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        RECT cap = ToWindow(w, CaptionRect(w));
        DrawCaption(w, dc, cap, active);
        // The extra pixel is the line DrawCaption fills beneath the caption.
        r.top = cap.bottom + 1;
    }
    if (!w->IsChild() && w->menu) {
        DrawMenuBarNow(w, dc);
        r.top += MenuBarHeight(w);
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    RECT v = ScrollBarRect(w, true), h = ScrollBarRect(w, false);
    if (!IsRectEmpty(&v)) DrawWindowScrollBar(w, dc, true);
    if (!IsRectEmpty(&h)) DrawWindowScrollBar(w, dc, false);
    // The corner where the two scroll bars meet belongs to neither: it takes its columns from the
    // vertical bar and its rows from the horizontal one.
    if (!IsRectEmpty(&v) && !IsRectEmpty(&h))
        FillSolid(dc, ToWindow(w, RECT{v.left, h.top, v.right, h.bottom}), GetSysColor(COLOR_3DFACE));
    ScreenChanged();
}

// The move and size loop: follows the mouse until the button goes up.
LRESULT NonClientButtonDown(Window* w, int hit, POINT start) {
    HWND hwnd = w->hwnd;
    int edge = hit == HTCAPTION || hit == 0 ? 0 : hit + HTLEFT - 1; // SC_SIZE carries hit - HTLEFT + 1
    if (hit == HTCAPTION) edge = HTCAPTION;
    RECT from = w->rcWindow;
    RECT pc = ParentClient(w);
    // SetWindowPos places a child relative to its parent's client area, so the starting rectangle
    // is kept in those coordinates.
    OffsetRect(&from, -pc.left, -pc.top);
    Send(w, WM_ENTERSIZEMOVE);
    SetCapture(hwnd);
    bool done = false;
    // Handlers run inside the loop and may destroy the window or take the capture; either ends the
    // loop. The window is therefore looked up by handle each time.
    while (!done && Get(hwnd) && GetCapture() == hwnd) {
        ModalStep step = ModalPump([&](MSG& m) {
            if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
                done = true;
                return true;
            }
            if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
                SetWindowPos(hwnd, nullptr, from.left, from.top, from.right - from.left,
                             from.bottom - from.top, SWP_NOZORDER | SWP_NOACTIVATE);
                done = true;
                return true;
            }
            if (m.message != WM_MOUSEMOVE && m.message != WM_NCMOUSEMOVE) return false;
            // The offset is counted from the button press and applied to the starting rectangle,
            // so earlier adjustments do not add up from step to step.
            int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
            RECT r = from;
            if (edge == HTCAPTION) {
                OffsetRect(&r, dx, dy);
            } else {
                if (edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT) r.left += dx;
                if (edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT) r.right += dx;
                if (edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT) r.top += dy;
                if (edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT) r.bottom += dy;
                // The minimum is applied before WM_SIZING goes out, so a size the window writes
                // back is not held to it here.
                int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);
                if (r.right - r.left < minW) r.right = r.left + minW;
                if (r.bottom - r.top < minH) r.bottom = r.top + minH;
            }
            // The window sees each step before it happens, in screen coordinates, and may change it.
            Window* still = Get(hwnd);
            if (!still) return true;
            RECT screen = r;
            OffsetRect(&screen, pc.left, pc.top);
            // The edge is renumbered for WM_SIZING: HTBOTTOMRIGHT, 17, becomes 17 - 10 + 1 = 8,
            // WMSZ_BOTTOMRIGHT.
            if (edge == HTCAPTION)
                Send(still, WM_MOVING, 0, reinterpret_cast<LPARAM>(&screen));
            else
                Send(still, WM_SIZING, static_cast<WPARAM>(edge - HTLEFT + WMSZ_LEFT),
                     reinterpret_cast<LPARAM>(&screen));
            // The handler may have destroyed the window while it was told of the step.
            if (!Get(hwnd)) return true;
            r = screen;
            OffsetRect(&r, -pc.left, -pc.top);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        });
        if (step == ModalStep::Quit) break;
        // With nobody at the display, or when waiting fails, no button release can be expected,
        // and the loop would otherwise spin forever.
        if (step == ModalStep::Idle && (!Interactive() || !WaitForEvents())) break;
    }
    // Another window may hold the capture by now, and then it keeps it. WM_EXITSIZEMOVE follows
    // however the loop ended, provided the window still exists.
    if (GetCapture() == hwnd) ReleaseCapture();
    if (Window* still = Get(hwnd)) Send(still, WM_EXITSIZEMOVE);
    return 0;
}

} // namespace standin::user
