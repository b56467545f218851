// The BUTTON class: push and default push buttons, check boxes (two and three states, plain and
// automatic), radio buttons (plain and automatic), group boxes and owner-drawn buttons.
#include "controls.h"

namespace standin::user {
namespace {

// The kind of button is not kept here: Type reads it from the window style on each message, so
// BM_SETSTYLE can turn one kind into another while check, focus and font carry over.
struct ButtonData : ControlData {
    // Holds 0, 1 or 2 (unchecked, checked, indeterminate); BM_SETCHECK is the only writer and
    // brings other values into that range.
    UINT check = BST_UNCHECKED;
    // Written only by BM_SETSTATE, which also repaints, so the flag and the screen stay in step.
    bool pushed = false;
    bool focused = false;
    bool tracking = false; // the mouse went down on it and capture follows
    // Lets WM_KEYUP tell a space pressed on this button from one whose key-down went to another
    // window.
    bool spaceDown = false;
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

ButtonData* DataOf(HWND h) {
    return ControlRecord<ButtonData>(h);
}

// The kinds are numbers in the low bits, not flags, so they must be compared whole:
// BS_AUTOCHECKBOX is 3, which shares bits with BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2).
UINT Type(HWND h) {
    return static_cast<UINT>(GetWindowLongA(h, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsCheck(UINT t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsRadio(UINT t) {
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}
bool IsPush(UINT t) {
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

void Redraw(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
}

// Unchecks the other automatic radio buttons of the group around `h`.
void UncheckGroup(HWND h) {
    HWND parent = GetParent(h);
    // With no parent there is no group of controls, and the walk below would run through unrelated
    // top-level windows.
    if (!parent) return;
    HWND start = h;
    // Back to the group's first control.
    while (!(GetWindowLongA(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        // When no earlier sibling carries WS_GROUP, the group starts at the first sibling.
        if (!prev) break;
        start = prev;
    }
    for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The start usually carries WS_GROUP itself, so only a later one ends the group. With
        // siblings A (group), B and C (group), a click on B starts at A, visits A and B, and stops
        // at C.
        if (c != start && (GetWindowLongA(c, GWL_STYLE) & WS_GROUP)) break;
        // Sent as a message rather than written to the record, because BM_SETCHECK also takes
        // WS_TABSTOP off the button and repaints it. Plain radio buttons are skipped; their
        // program sets them.
        if (c != h && Type(c) == BS_AUTORADIOBUTTON) SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Automatic kinds change their check before the parent is told, so a BN_CLICKED handler that asks
// for the state gets the new one. The plain kinds only notify and leave the check to the parent.
void Clicked(HWND h) {
    ButtonData* d = DataOf(h);
    UINT t = Type(h);
    if (t == BS_AUTOCHECKBOX) SendMessageA(h, BM_SETCHECK, d->check ? BST_UNCHECKED : BST_CHECKED, 0);
    // Cycles unchecked, checked, indeterminate: 0 to 1, 1 to 2, and (2 + 1) % 3 back to 0.
    if (t == BS_AUTO3STATE) SendMessageA(h, BM_SETCHECK, (d->check + 1) % 3, 0);
    if (t == BS_AUTORADIOBUTTON) {
        SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(h);
    }
    // Kept last because the parent's handler may do anything, even destroy the button; `d` must
    // not be used after it.
    NotifyParent(h, BN_CLICKED);
}

void PaintButton(HWND h, HDC dc) {
    ButtonData* d = DataOf(h);
    Window* w = Get(h);
    UINT t = Type(h);
    DWORD style = w->style;
    RECT r;
    GetClientRect(h, &r);
    bool disabled = !w->Enabled();
    // With no font set, the one already in the DC is used; otherwise the old font is put back at
    // the end, so the DC is left as it came.
    HGDIOBJ oldFont = d->font ? SelectObject(dc, d->font) : nullptr;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it also serves as the mask: exactly one bit
    // picks a side, neither or both means centred.
    UINT align = style & BS_CENTER;
    if (t == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(w->id), 0, ODA_DRAWENTIRE, 0, h, dc, r, 0};
        if (d->pushed) dis.itemState |= ODS_SELECTED;
        if (d->focused) dis.itemState |= ODS_FOCUS;
        if (disabled) dis.itemState |= ODS_DISABLED;
        // Must be sent, not posted: the structure is on this stack frame and the DC is only good
        // during this paint.
        SendMessageA(GetParent(h), WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
    } else if (IsPush(t)) {
        ControlBrush(h, dc, WM_CTLCOLORBTN);
        RECT face = r;
        if (t == BS_DEFPUSHBUTTON || d->focused) {
            FrameSolid(dc, face, GetSysColor(COLOR_WINDOWFRAME));
            // The face shrinks by a pixel on each side so that drawing it does not cover the
            // frame.
            InflateRect(&face, -1, -1);
        }
        DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (d->pushed ? DFCS_PUSHED : 0));
        RECT text = face;
        if (d->pushed) OffsetRect(&text, 1, 1);
        UINT fmt = kTextSingleLine | kTextVCenter |
                   (align == BS_LEFT    ? kTextLeft
                    : align == BS_RIGHT ? kTextRight
                                        : kTextCenter);
        DrawControlText(dc, w->text, text, fmt, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        if (d->focused) {
            RECT f = face;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    } else if (t == BS_GROUPBOX) {
        HBRUSH b = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
        SIZE ts = TextExtent(d->font, w->text);
        // The top edge runs through the middle of the label: with text 16 high it lies 8 below the
        // top of the control.
        RECT frame{r.left, r.top + ts.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!w->text.empty()) {
            RECT label{r.left + 8, r.top, r.left + 8 + ts.cx + 4, r.top + ts.cy};
            // Blanks the part of the edge behind the label, so it has to come after DrawEdge and
            // before the text.
            FillRect(dc, &label, b);
            DrawControlText(dc, w->text, label, kTextCenter | kTextSingleLine,
                            GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        }
    } else {
        HBRUSH b = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &r, b);
        int box = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        RECT mark{leftText ? r.right - box : r.left, r.top, leftText ? r.right : r.left + box, r.bottom};
        UINT state = IsRadio(t) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (d->check == BST_CHECKED) state |= DFCS_CHECKED;
        if (d->check == BST_INDETERMINATE) state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
        if (d->pushed) state |= DFCS_PUSHED;
        if (disabled) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &mark, DFC_BUTTON, state);
        // Leaves 4 pixels between mark and text. In a control 100 wide the mark takes 0 to 13 and
        // the text 17 to 100; with BS_LEFTTEXT the mark takes 87 to 100 and the text 0 to 83.
        RECT text{leftText ? r.left : r.left + box + 4, r.top, leftText ? r.right - box - 4 : r.right,
                  r.bottom};
        DrawControlText(dc, w->text, text, kTextLeft | kTextVCenter | kTextSingleLine,
                        GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        if (d->focused && !w->text.empty()) {
            SIZE ts = TextExtent(d->font, StripPrefix(w->text, nullptr));
            // The focus rectangle hugs the centred text, not the whole control: with a height of
            // 20 and text 14 high, top is 3 and the rectangle runs from 2 to 18. Its right side is
            // cut off at the text area.
            int top = (r.top + r.bottom - ts.cy) / 2;
            RECT f{text.left - 1, top - 1, std::min<LONG>(text.left + ts.cx + 1, text.right),
                   top + ts.cy + 1};
            DrawFocusRect(dc, &f);
        }
    }
    if (oldFont) SelectObject(dc, oldFont);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ButtonData* d = DataOf(h);
    // A window without a record answers 0 to everything, without DefWindowProcA; past this point
    // `d` is not null.
    if (!d) return 0;
    UINT t = Type(h);
    switch (msg) {
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { PaintButton(h, dc); });
    case WM_ERASEBKGND:
        // Reports the background as erased, so nothing is wiped before a paint; PaintButton fills
        // what it needs itself.
        return 1;
    case WM_NCHITTEST:
        // A group box only frames: clicks go to the controls it holds.
        if (t == BS_GROUPBOX) return HTTRANSPARENT;
        break;
    case WM_LBUTTONDBLCLK:
        // These buttons report a double click instead of a second press. The others fall through,
        // so two quick clicks on an automatic check box toggle it twice.
        if (IsRadio(t) || t == BS_OWNERDRAW || (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY)) {
            NotifyParent(h, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (t == BS_GROUPBOX) return 0;
        // Capture keeps the moves and the release coming here when the pointer leaves the button.
        SetCapture(h);
        SetFocus(h);
        d->tracking = true;
        SendMessageA(h, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_MOUSEMOVE:
        if (d->tracking && GetCapture() == h) {
            RECT r;
            GetClientRect(h, &r);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            bool inside = PtInRect(&r, p);
            // The button pops up when the pointer is dragged off and goes down again when it
            // returns; only a change is sent.
            if (inside != d->pushed) SendMessageA(h, BM_SETSTATE, inside, 0);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!d->tracking) return 0;
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be handled as a
        // cancelled press.
        d->tracking = false;
        // Saved now because BM_SETSTATE below clears it. It is false if the pointer was last seen
        // outside, and then the release is no click.
        bool was = d->pushed;
        if (GetCapture() == h) ReleaseCapture();
        SendMessageA(h, BM_SETSTATE, FALSE, 0);
        if (was) Clicked(h);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture was lost in mid-press: the button comes up and no BN_CLICKED is sent.
        if (d->tracking) {
            d->tracking = false;
            SendMessageA(h, BM_SETSTATE, FALSE, 0);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && t != BS_GROUPBOX) {
            d->spaceDown = true;
            // Key repeat sends this again and again, but BM_SETSTATE ignores a state that is
            // already set.
            SendMessageA(h, BM_SETSTATE, TRUE, 0);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && d->spaceDown) {
            d->spaceDown = false;
            SendMessageA(h, BM_SETSTATE, FALSE, 0);
            Clicked(h);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        d->focused = true;
        Redraw(h);
        if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        // The key-up will go to the window that gets the focus, so the press is cancelled here;
        // otherwise the button would stay down.
        if (d->spaceDown) {
            d->spaceDown = false;
            SendMessageA(h, BM_SETSTATE, FALSE, 0);
        }
        Redraw(h);
        if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(h);
        return 0;
    case WM_SETTEXT: {
        // The default procedure has to store the new text before the repaint is asked for.
        LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
        Redraw(h);
        return r;
    }
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Redraw(h);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    // Tells the dialog manager what the control is, so that it can move the default button with
    // the focus and handle radio buttons as groups.
    case WM_GETDLGCODE:
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    case BM_GETCHECK:
        return d->check;
    case BM_SETCHECK: {
        if (!IsCheck(t) && !IsRadio(t)) return 0;
        UINT v = static_cast<UINT>(wParam);
        // Together with the next line this limits the value: a two-state box given 2 ends up with
        // 1, and any kind given 7 ends up with 1.
        if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
        if (v > BST_INDETERMINATE) v = BST_CHECKED;
        if (IsRadio(t)) {
            LONG style = GetWindowLongA(h, GWL_STYLE);
            Window* w = Get(h);
            // Only a checked radio button is a tab stop, so Tab enters the group at the current
            // choice. This is done even when the check itself does not change.
            if (w) w->style = v ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        }
        if (v != d->check) {
            d->check = v;
            Redraw(h);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check takes the low two bits and the flags lie above it: checked, pushed and focused
        // gives 1 + 4 + 8 = 13.
        return d->check | (d->pushed ? BST_PUSHED : 0) | (d->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if ((wParam != 0) != d->pushed) {
            d->pushed = wParam != 0;
            Redraw(h);
            // Paints at once instead of waiting for the queue, so a press is visible even if the
            // release follows immediately, as in BM_CLICK.
            UpdateWindow(h);
        }
        return 0;
    case BM_SETSTYLE: {
        Window* w = Get(h);
        // Only the kind is replaced; other style bits in wParam are ignored and the window keeps
        // its own.
        if (w) w->style = (w->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (lParam) Redraw(h);
        return 0;
    }
    case BM_CLICK: {
        Window* w = Get(h);
        if (!w || !w->Enabled()) return 0;
        // Runs the real mouse handlers, so the button takes the focus and the click ends in
        // Clicked. No move comes between the two messages to clear the pushed state.
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(h, WM_LBUTTONUP, 0, 0);
        return 0;
    }
    case BM_SETIMAGE: {
        // The previous handle goes back to the caller; it is not freed here.
        HANDLE old = d->image;
        d->image = reinterpret_cast<HANDLE>(lParam);
        Redraw(h);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(d->image);
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterButtonClass() {
    // Without CS_DBLCLKS the system would send a second WM_LBUTTONDOWN and the double-click case
    // would never run.
    RegisterSystemClass("Button", CS_DBLCLKS | CS_PARENTDC, ButtonProc, 0, nullptr, IDC_ARROW);
}

} // namespace standin::user
