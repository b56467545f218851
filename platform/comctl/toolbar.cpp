// The toolbar: buttons with images from added bitmaps, separators, check and check-group
// buttons, enabled/checked/pressed/hidden states; a click sends WM_COMMAND with the button's
// command to the parent; with TBSTYLE_TOOLTIPS it keeps a tool tip whose texts the parent gives
// (TTN_NEEDTEXT passed on). Along the top of its parent unless CCS_NOPARENTALIGN.
#include "comctl.h"

#include <algorithm>

namespace standin::comctl {
namespace {

// Implements a window class for a bar of buttons, keeping each window's state in a Toolbar
// attached at WM_NCCREATE and freed at WM_NCDESTROY. ToolbarProc hands the TB_ messages to
// Message, which leaves those about a single button's state to StateMessage, and hands mouse input
// to Mouse. Button positions are not stored: ButtonRect derives them from the button list for
// painting, hit testing and the tip's rectangles alike. Changed brings the tip and the window up
// to date after an edit of that list. The image size has to be set before the first TB_ADDBITMAP,
// which creates the image list with it.
constexpr int kBorder = 2, kSeparator = 8;

struct Toolbar {
    std::vector<TBBUTTON> buttons;
    // Created by the first AddBitmap and destroyed at WM_NCDESTROY; while it is null the buttons
    // are drawn without images.
    HIMAGELIST images = nullptr;
    SIZE bitmap{16, 15};
    SIZE button{24, 22};
    HWND tips = nullptr;
    HWND notify = nullptr; // TB_SETPARENT
    int pressed = -1;      // index held down by the mouse
    // Whether the mouse is over the held button. It means something only while pressed is not -1.
    bool inside = false;
};

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// The window set with TB_SETPARENT takes precedence over the real parent, both for WM_COMMAND and
// for the tip's text requests.
HWND Target(HWND h, const Toolbar* d) {
    return d->notify ? d->notify : GetParent(h);
}

int Count(const Toolbar* d) {
    return static_cast<int>(d->buttons.size());
}

// Separators are skipped, so a separator whose idCommand equals a button's never hides that
// button. With duplicate commands the lowest index wins, and -1 means not found.
int IndexOf(const Toolbar* d, int command) {
    for (int i = 0; i < Count(d); ++i)
        if (!(d->buttons[static_cast<size_t>(i)].fsStyle & TBSTYLE_SEP) &&
            d->buttons[static_cast<size_t>(i)].idCommand == command)
            return i;
    return -1;
}

// A button with TBSTATE_WRAP ends its row; a separator that starts a row is a gap between rows.
RECT ButtonRect(const Toolbar* d, int i) {
    // Walks the row from the first button, since hidden buttons, separator widths and wraps before
    // i all move it. With 24x22 buttons where button 1 has TBSTATE_WRAP, button 1 is at
    // {26,2,50,24} and button 2 starts the next row at {2,24,26,46}.
    int x = kBorder, y = kBorder;
    bool rowStart = true;
    for (int k = 0; k <= i; ++k) {
        const TBBUTTON& b = d->buttons[static_cast<size_t>(k)];
        bool separator = (b.fsStyle & TBSTYLE_SEP) != 0;
        // A hidden button takes no width, so its rectangle is empty and ButtonAt can't hit it. For
        // a separator iBitmap is a width in pixels, not an image index; zero or less gives
        // kSeparator.
        int w = (b.fsState & TBSTATE_HIDDEN) ? 0
                : separator                  ? (b.iBitmap > 0 ? b.iBitmap : kSeparator)
                                             : d->button.cx;
        // Here the separator's width is used as a height. If button 1 wraps and a separator of
        // width 8 follows, its gap is {2,24,26,32} and the next button has its top at 32. rowStart
        // stays true, so several such separators add up.
        if (separator && rowStart && k > 0 && w > 0) {
            if (k == i) return RECT{kBorder, y, kBorder + d->button.cx, y + w};
            y += w;
            continue;
        }
        if (k == i) return RECT{x, y, x + w, y + d->button.cy};
        x += w;
        rowStart = false;
        if (b.fsState & TBSTATE_WRAP) {
            x = kBorder;
            y += d->button.cy;
            rowStart = true;
        }
    }
    return RECT{};
}

int ButtonAt(const Toolbar* d, POINT p) {
    for (int i = 0; i < Count(d); ++i) {
        RECT r = ButtonRect(d, i);
        if (PtInRect(&r, p) && !(d->buttons[static_cast<size_t>(i)].fsStyle & TBSTYLE_SEP)) return i;
    }
    return -1;
}

// Rebuilds the tip's tools from the button list: first takes off those of this window, then adds
// one for each button that is not a separator, with its current rectangle.
void SyncTips(HWND h, Toolbar* d) {
    if (!d->tips) return;
    while (SendMessageA(d->tips, TTM_GETTOOLCOUNT, 0, 0) > 0) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = h;
        // The tools are the buttons' commands; take any one off until none is left.
        bool removed = false;
        for (const TBBUTTON& b : d->buttons) {
            ti.uId = static_cast<UINT_PTR>(b.idCommand);
            // TTM_DELTOOL gives no result, so TTM_GETTOOLINFO is asked first to learn whether the
            // tool exists and the pass made progress.
            if (SendMessageA(d->tips, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti))) {
                SendMessageA(d->tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
                removed = true;
            }
        }
        // A tip given with TB_SETTOOLTIPS can hold tools that match no button here. The count
        // would then never reach zero, and without this exit the loop would not end.
        if (!removed) break;
    }
    for (int i = 0; i < Count(d); ++i) {
        const TBBUTTON& b = d->buttons[static_cast<size_t>(i)];
        if (b.fsStyle & TBSTYLE_SEP) continue;
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = h;
        ti.uId = static_cast<UINT_PTR>(b.idCommand);
        ti.rect = ButtonRect(d, i);
        // The text is asked for only when needed: the tip sends a notification to the toolbar,
        // which passes it on in WM_NOTIFY.
        ti.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(d->tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

// Needed after whatever can move buttons, because the tip keeps copies of the rectangles. A change
// of look alone needs only InvalidateRect.
void Changed(HWND h, Toolbar* d) {
    SyncTips(h, d);
    InvalidateRect(h, nullptr, TRUE);
}

void AutoSize(HWND h, Toolbar* d) {
    DWORD style = Style(h);
    if (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)) return;
    HWND parent = GetParent(h);
    if (!parent) return;
    RECT pr;
    GetClientRect(parent, &pr);
    // Room for one row of buttons with the border above and below: 22 + 2 * 2 = 26 pixels at the
    // default size.
    int height = d->button.cy + 2 * kBorder;
    // CCS_BOTTOM consists of two bits, one of them shared with CCS_TOP, so the whole value has to
    // be compared; a plain bit test would take a top bar for a bottom one.
    bool bottom = (style & CCS_BOTTOM) == CCS_BOTTOM;
    SetWindowPos(h, nullptr, 0, bottom ? pr.bottom - height : 0, pr.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintButton(HWND h, Toolbar* d, HDC dc, int i) {
    const TBBUTTON& b = d->buttons[static_cast<size_t>(i)];
    if (b.fsState & TBSTATE_HIDDEN) return;
    RECT r = ButtonRect(d, i);
    if (b.fsStyle & TBSTYLE_SEP) {
        RECT line{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        return;
    }
    // A button looks down if its state says so, or while the mouse holds it and is still over it.
    // The second case leaves fsState untouched, so dragging off the button restores the look.
    bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (i == d->pressed && d->inside);
    DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // A checked button gets a light face to tell it from one being pressed. The fill is inset by 2
    // pixels to keep the sunken edge drawn above.
    if ((b.fsState & TBSTATE_CHECKED) && !(i == d->pressed && d->inside)) {
        RECT inner = r;
        InflateRect(&inner, -2, -2);
        FillColor(dc, inner, GetSysColor(COLOR_3DHILIGHT));
    }
    if (!d->images || b.iBitmap < 0) return;
    // Centres the image, and shifts it one pixel right and down when the button is down. A 16x15
    // image in a 24x22 button is placed 4 pixels from the left and 3 from the top.
    int x = r.left + (d->button.cx - d->bitmap.cx) / 2 + (down ? 1 : 0);
    int y = r.top + (d->button.cy - d->bitmap.cy) / 2 + (down ? 1 : 0);
    bool enabled = (b.fsState & TBSTATE_ENABLED) && IsWindowEnabled(h);
    if (enabled) {
        ImageList_Draw(d->images, b.iBitmap, dc, x, y, ILD_TRANSPARENT);
        return;
    }
    // Disabled: the image's shape embossed in the shadow colour.
    HDC mem = CreateCompatibleDC(dc);
    // Made from dc rather than mem, because a new memory DC holds a monochrome bitmap and a bitmap
    // made from it would be monochrome too.
    HBITMAP mono = CreateCompatibleBitmap(dc, d->bitmap.cx, d->bitmap.cy);
    HGDIOBJ old = SelectObject(mem, mono);
    // ILD_MASK draws the mask, in which the image's own pixels are black and the transparent ones
    // white; the loop looks for the black ones.
    ImageList_Draw(d->images, b.iBitmap, mem, 0, 0, ILD_MASK);
    for (int yy = 0; yy < d->bitmap.cy; ++yy)
        for (int xx = 0; xx < d->bitmap.cx; ++xx)
            if (GetPixel(mem, xx, yy) == RGB(0, 0, 0)) {
                // The highlight goes one pixel right and down, before the shadow. The scan reaches
                // that position later and overwrites it if it belongs to the image too, so the
                // highlight remains only along the lower right edges.
                SetPixelV(dc, x + xx + 1, y + yy + 1, GetSysColor(COLOR_3DHILIGHT));
                SetPixelV(dc, x + xx, y + yy, GetSysColor(COLOR_3DSHADOW));
            }
    // The bitmap has to be out of the DC before it is deleted, as GDI does not delete a selected
    // bitmap.
    SelectObject(mem, old);
    DeleteObject(mono);
    DeleteDC(mem);
}

void Paint(HWND h, Toolbar* d, HDC dc) {
    RECT r;
    GetClientRect(h, &r);
    FillColor(dc, r, GetSysColor(COLOR_3DFACE));
    for (int i = 0; i < Count(d); ++i)
        PaintButton(h, d, dc, i);
}

// Check buttons flip; a check-group button checks and unchecks the rest of its group.
void Toggle(Toolbar* d, int i) {
    TBBUTTON& b = d->buttons[static_cast<size_t>(i)];
    if (!(b.fsStyle & TBSTYLE_CHECK)) return;
    // TBSTYLE_CHECKGROUP includes the TBSTYLE_CHECK bit, so all its bits are compared; testing for
    // any of them would treat a plain check button as part of a group.
    if ((b.fsStyle & TBSTYLE_CHECKGROUP) != TBSTYLE_CHECKGROUP) {
        b.fsState ^= TBSTATE_CHECKED;
        return;
    }
    b.fsState |= TBSTATE_CHECKED;
    auto inGroup = [&](int k) {
        return k >= 0 && k < Count(d) &&
               (d->buttons[static_cast<size_t>(k)].fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
    };
    // A group is an unbroken run of check-group buttons, ended by a separator or another kind of
    // button. With a group at 2 to 4, a click on 3 unchecks 2 and 4.
    for (int k = i - 1; inGroup(k); --k)
        d->buttons[static_cast<size_t>(k)].fsState &= ~TBSTATE_CHECKED;
    for (int k = i + 1; inGroup(k); ++k)
        d->buttons[static_cast<size_t>(k)].fsState &= ~TBSTATE_CHECKED;
}

LRESULT StateMessage(HWND h, Toolbar* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    int i = IndexOf(d, static_cast<int>(wParam));
    // The setting and the asking message of each pair share a bit. TB_SETSTATE and TB_GETSTATE
    // work on the whole byte and leave this 0.
    BYTE bit = msg == TB_ENABLEBUTTON || msg == TB_ISBUTTONENABLED  ? TBSTATE_ENABLED
               : msg == TB_CHECKBUTTON || msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
               : msg == TB_PRESSBUTTON || msg == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
               : msg == TB_HIDEBUTTON || msg == TB_ISBUTTONHIDDEN   ? TBSTATE_HIDDEN
                                                                    : 0;
    // An unknown command gives -1 for TB_GETSTATE, since 0 is a valid state there.
    if (i < 0) return msg == TB_GETSTATE ? -1 : FALSE;
    BYTE& state = d->buttons[static_cast<size_t>(i)].fsState;
    switch (msg) {
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON: {
        BYTE next = LOWORD(lParam) ? static_cast<BYTE>(state | bit) : static_cast<BYTE>(state & ~bit);
        if (next != state) {
            state = next;
            // Hiding or showing moves the buttons that follow, so the tip's rectangles must be
            // rebuilt; the other bits only change how the button looks.
            if (bit == TBSTATE_HIDDEN)
                Changed(h, d);
            else
                InvalidateRect(h, nullptr, FALSE);
        }
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
        return (state & bit) ? TRUE : FALSE;
    case TB_SETSTATE:
        state = static_cast<BYTE>(LOWORD(lParam));
        // The new byte may differ in TBSTATE_HIDDEN or TBSTATE_WRAP, which both affect the layout.
        Changed(h, d);
        return TRUE;
    case TB_GETSTATE:
        return state;
    default:
        return 0;
    }
}

LRESULT AddBitmap(Toolbar* d, WPARAM count, const TBADDBITMAP* ab) {
    if (!ab) return -1;
    HBITMAP bmp =
        ab->hInst ? LoadBitmapA(ab->hInst, MAKEINTRESOURCEA(ab->nID)) : reinterpret_cast<HBITMAP>(ab->nID);
    if (!bmp) return -1;
    // The image size is fixed here; a later TB_SETBITMAPSIZE does not alter an existing list.
    if (!d->images) d->images = ImageList_Create(d->bitmap.cx, d->bitmap.cy, ILC_MASK | ILC_COLOR24, 16, 16);
    // The grey of the button face shows through (the colour bitmaps of toolbars are drawn on it).
    int first = ImageList_AddMasked(d->images, bmp, RGB(192, 192, 192));
    // The image list has copied the pixels. Only a bitmap loaded here is deleted; one passed as a
    // handle still belongs to the caller.
    if (ab->hInst) DeleteObject(bmp);
    (void)count;
    // The index of the first new image, or -1 on failure. Buttons using a later bitmap need this
    // as the base of their iBitmap.
    return first;
}

LRESULT Message(HWND h, Toolbar* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBITMAP:
        return AddBitmap(d, wParam, reinterpret_cast<const TBADDBITMAP*>(lParam));
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        auto* b = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!b) return FALSE;
        if (msg == TB_ADDBUTTONSA) {
            d->buttons.insert(d->buttons.end(), b, b + wParam);
        } else {
            // An index past the end appends.
            size_t at = std::min<size_t>(wParam, d->buttons.size());
            d->buttons.insert(d->buttons.begin() + static_cast<long>(at), *b);
        }
        Changed(h, d);
        return TRUE;
    }
    case TB_DELETEBUTTON:
        if (wParam >= d->buttons.size()) return FALSE;
        d->buttons.erase(d->buttons.begin() + static_cast<long>(wParam));
        Changed(h, d);
        return TRUE;
    case TB_GETBUTTON:
        if (wParam >= d->buttons.size() || !lParam) return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = d->buttons[wParam];
        return TRUE;
    case TB_BUTTONCOUNT:
        return Count(d);
    case TB_COMMANDTOINDEX:
        return IndexOf(d, static_cast<int>(wParam));
    case TB_GETITEMRECT:
        if (wParam >= d->buttons.size() || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ButtonRect(d, static_cast<int>(wParam));
        return TRUE;
    case TB_SETBUTTONSIZE:
        d->button = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Changed(h, d);
        return TRUE;
    case TB_SETBITMAPSIZE:
        d->bitmap = SIZE{LOWORD(lParam), HIWORD(lParam)};
        // Leaves 7 pixels around the image for edges and the pressed shift, and never shrinks the
        // button: 24x24 images turn 24x22 into 31x31, while 16x15 changes nothing.
        d->button.cx = std::max<LONG>(d->button.cx, d->bitmap.cx + 7);
        d->button.cy = std::max<LONG>(d->button.cy, d->bitmap.cy + 7);
        return TRUE;
    case TB_AUTOSIZE:
        AutoSize(h, d);
        return 0;
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(d->tips);
    case TB_SETTOOLTIPS:
        d->tips = reinterpret_cast<HWND>(wParam);
        SyncTips(h, d);
        return 0;
    case TB_SETPARENT: {
        HWND old = Target(h, d);
        d->notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return StateMessage(h, d, msg, wParam, lParam);
    }
}

void Mouse(HWND h, Toolbar* d, UINT msg, POINT p) {
    // The tip sees the mouse first, so that a press takes it down before the click is acted on.
    if (d->tips) {
        MSG m{h, msg, 0, MAKELPARAM(p.x, p.y), static_cast<DWORD>(GetMessageTime()), {}};
        SendMessageA(d->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; taking it as a press makes both
    // clicks count.
    case WM_LBUTTONDBLCLK: {
        int i = ButtonAt(d, p);
        if (i < 0 || !(d->buttons[static_cast<size_t>(i)].fsState & TBSTATE_ENABLED)) return;
        d->pressed = i;
        d->inside = true;
        // Capture keeps moves and the release coming when the mouse leaves the window, so a press
        // can be dragged off and dropped without a command.
        SetCapture(h);
        InvalidateRect(h, nullptr, FALSE);
        return;
    }
    case WM_MOUSEMOVE: {
        if (d->pressed < 0) return;
        RECT r = ButtonRect(d, d->pressed);
        bool inside = PtInRect(&r, p) != 0;
        if (inside != d->inside) {
            d->inside = inside;
            InvalidateRect(h, nullptr, FALSE);
        }
        return;
    }
    case WM_LBUTTONUP: {
        if (d->pressed < 0) return;
        int i = d->pressed;
        bool inside = d->inside;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
        // finds nothing left to cancel.
        d->pressed = -1;
        d->inside = false;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        if (!inside) return;
        Toggle(d, i);
        int command = d->buttons[static_cast<size_t>(i)].idCommand;
        // Sent after Toggle, so a parent that asks for the checked state gets the new one. It
        // comes last because the parent may destroy the toolbar while handling it; d must not be
        // used afterwards.
        SendMessageA(Target(h, d), WM_COMMAND, MAKEWPARAM(command, 0), reinterpret_cast<LPARAM>(h));
        return;
    }
    default:
        return;
    }
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachData<Toolbar>(h);
    Toolbar* d = DataOf<Toolbar>(h);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE has attached the data.
    if (!d) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= TB_ENABLEBUTTON && msg <= TB_SETPARENT) return Message(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        if (Style(h) & TBSTYLE_TOOLTIPS)
            d->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, h, nullptr, nullptr,
                                      nullptr);
        AutoSize(h, d);
        return 0;
    case WM_DESTROY:
        // This applies to whichever tip is set at the time, including one passed in with
        // TB_SETTOOLTIPS.
        if (d->tips) DestroyWindow(d->tips);
        d->tips = nullptr;
        return 0;
    case WM_NCDESTROY:
        if (d->images) ImageList_Destroy(d->images);
        FreeData<Toolbar>(h);
        return 0;
    case WM_NOTIFY: {
        // The tool tip asks the toolbar; the toolbar asks its parent.
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && nm->hwndFrom == d->tips) return SendMessageA(Target(h, d), WM_NOTIFY, wParam, lParam);
        return 0;
    }
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
        Mouse(h, d, msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CAPTURECHANGED:
        // Capture was taken by another window: the press is dropped without a command.
        if (d->pressed >= 0 && reinterpret_cast<HWND>(lParam) != h) {
            d->pressed = -1;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterToolbar() {
    RegisterControl(TOOLBARCLASSNAMEA, ToolbarProc);
}

} // namespace standin::comctl
