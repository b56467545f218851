// The dialog manager: DefDlgProc (the dialog procedure's results, background, Cancel on close,
// default button, focus kept across activation), IsDialogMessage (Tab, arrows within groups,
// Return, Escape, mnemonics) and the dialog item helpers.
#include "dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin::user {
namespace {

// For these messages the dialog procedure's return value is itself the answer, such as a brush or
// an item index. For others nonzero just says "handled", and the answer is in dlgMsgResult.
bool ReturnsDirectly(UINT msg) {
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
           msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG;
}

// With a message the control can decide for that one key; with null it reports its general kind.
LRESULT Code(HWND h, const MSG* msg) {
    return SendMessageA(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Looks at the control's own bits and not at its parents, so the controls of a dialog that is
// still hidden count. The search for the first focus before WM_INITDIALOG relies on this.
bool Usable(HWND h) {
    LONG style = GetWindowLongA(h, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Null when the dialog reports no default id, or when no control has that id.
HWND DefaultButton(HWND dlg) {
    LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    return HIWORD(def) == DC_HASDEFID ? GetDlgItem(dlg, LOWORD(def)) : nullptr;
}

// Controls that are not push buttons are left alone. The style is sent just on a change, which
// spares a redraw each time the focus moves.
void SetButtonLook(HWND b, bool isDefault) {
    LRESULT code = Code(b, nullptr);
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return;
    bool now = (code & DLGC_DEFPUSHBUTTON) != 0;
    if (now != isDefault) SendMessageA(b, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// The remembered control may have been destroyed, hidden or disabled since; then the first tab
// stop gets the focus.
void RestoreFocus(HWND dlg) {
    DialogInfo* d = DialogOf(dlg);
    HWND target = d && d->lastFocus && IsChild(dlg, d->lastFocus) && IsWindowVisible(d->lastFocus) &&
                          IsWindowEnabled(d->lastFocus)
                      ? d->lastFocus
                      : nullptr;
    if (!target) target = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (target) DialogSetFocus(dlg, target);
}

// The control whose mnemonic is `ch`, searching from the focus on in tab order.
// The controls of a dialog in tab order; a visible, enabled child with WS_EX_CONTROLPARENT (a
// property page, a child dialog) gives its own controls in its place.
void TabOrder(HWND parent, std::vector<HWND>& out) {
    // A hidden or disabled page is added as a single entry and its controls are left out; callers
    // then pass over it with Usable.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if ((GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && Usable(c))
            TabOrder(c, out);
        else
            out.push_back(c);
    }
}

// The place of a control in the tab order: its own, or for a window inside a control (the edit
// field of a custom control) that of the control holding it; -1 when neither is there.
int PlaceInOrder(const std::vector<HWND>& order, HWND dlg, HWND control) {
    for (HWND w = control; w && w != dlg; w = GetParent(w))
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == w) return static_cast<int>(i);
    return -1;
}

// Starts after the focused control and comes to it last: with five controls and the focus at 3 the
// order is 4, 0, 1, 2, 3. Controls sharing a letter are thus reached in turn. A focus outside the
// dialog gives -1 + 1 = 0, the first control.
HWND FindMnemonic(HWND dlg, char ch) {
    HWND focus = GetFocus();
    std::vector<HWND> order;
    TabOrder(dlg, order);
    size_t start = static_cast<size_t>(PlaceInOrder(order, dlg, focus) + 1);
    for (size_t k = 0; k < order.size(); ++k) {
        HWND c = order[(start + k) % order.size()];
        if (!Usable(c)) continue;
        // In a label with SS_NOPREFIX an ampersand is plain text and marks no mnemonic. For
        // buttons the same style bit means something else, so they are not skipped.
        if ((Code(c, nullptr) & DLGC_STATIC) && (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX) &&
            !(Code(c, nullptr) & DLGC_BUTTON))
            continue;
        char mn = 0;
        StripPrefix(WindowTextOf(c), &mn);
        if (mn && mn == ch) return c;
    }
    return nullptr;
}

// Push buttons are clicked without moving the focus, labels and group boxes pass it to the next
// tab stop, check boxes and radio buttons take it and are clicked, and other controls just take
// it. The cast to unsigned char keeps tolower defined for characters above 127.
bool DoMnemonic(HWND dlg, char ch) {
    HWND c = FindMnemonic(dlg, static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    if (!c) return false;
    LRESULT code = Code(c, nullptr);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        SendMessageA(c, BM_CLICK, 0, 0);
    } else if ((code & DLGC_STATIC) && !(code & DLGC_BUTTON)) {
        HWND next = GetNextDlgTabItem(dlg, c, FALSE);
        if (next) DialogSetFocus(dlg, next);
    } else if (code & DLGC_BUTTON) {
        DialogSetFocus(dlg, c);
        if ((GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX)
            SendMessageA(c, BM_CLICK, 0, 0);
        else if (HWND next = GetNextDlgTabItem(dlg, c, FALSE))
            DialogSetFocus(dlg, next);
    } else {
        DialogSetFocus(dlg, c);
    }
    return true;
}

// A focused push button wins over the default id. With no button of that id the command is still
// sent, with a null handle, so a dialog without an OK button can act on Return.
void PressDefault(HWND dlg, HWND focus) {
    int id = IDOK;
    HWND button = nullptr;
    if (focus && (Code(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        button = focus;
        id = GetDlgCtrlID(focus);
    } else {
        LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        button = GetDlgItem(dlg, id);
    }
    // A disabled button stops the command: Return must not do what a click could not.
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

} // namespace

// Moves the default look first and the focus last. Only the look changes here; defId stays, so the
// real default button gets its look back once the focus leaves the push buttons.
void DialogSetFocus(HWND dlg, HWND control) {
    if (!control) return;
    LRESULT code = Code(control, nullptr);
    HWND def = DefaultButton(dlg);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        // A focused push button takes the default look from the others.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (c != control) SetButtonLook(c, false);
        SetButtonLook(control, true);
    } else {
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            SetButtonLook(c, c == def);
    }
    // Stored before SetFocus, so that a RestoreFocus run by messages from inside that call already
    // finds the new control.
    if (DialogInfo* d = DialogOf(dlg)) d->lastFocus = control;
    SetFocus(control);
    // Selects the whole text, so that typing replaces it.
    if (code & DLGC_HASSETSEL) SendMessageA(control, 0x00B1 /* EM_SETSEL */, 0, -1);
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

// The dialog procedure sees each message first; on zero the defaults below apply. A window whose
// record is not attached yet has d null and gets plain window handling for most messages.
LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(hDlg);
    if (!w) return 0;
    // Holds the window object while the procedure runs, so that the destroyed flag can still be
    // read if the procedure destroys the window.
    WindowRef keep(w);
    DialogInfo* d = w->dialog.get();
    if (d && d->proc) {
        // Cleared for each message, so that a result left by an earlier one is not returned for
        // this one.
        w->dlgMsgResult = 0;
        INT_PTR r = d->proc(hDlg, Msg, wParam, lParam);
        if (w->destroyed) return r;
        if (r) return ReturnsDirectly(Msg) ? r : w->dlgMsgResult;
    }
    switch (Msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself, so its procedure can supply a brush; without one the button
        // face colour is used.
        HBRUSH b = reinterpret_cast<HBRUSH>(
            SendMessageA(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        if (!b) b = GetSysColorBrush(COLOR_3DFACE);
        RECT r;
        GetClientRect(hDlg, &r);
        FillRect(dc, &r, b);
        return 1;
    }
    // Closing becomes a Cancel command, and nothing is destroyed here: the dialog procedure
    // decides. A disabled Cancel button blocks closing. Posting lets this message finish before
    // the command runs.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!d) break;
        // Going inactive records the focused control, and becoming active gives the focus back to
        // it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(hDlg, f)) d->lastFocus = f;
        } else {
            RestoreFocus(hDlg);
        }
        return 0;
    // The dialog window does not keep the focus itself but hands it to a control.
    case WM_SETFOCUS:
        if (!d) break;
        RestoreFocus(hDlg);
        return 0;
    case WM_SHOWWINDOW:
        // A zero wParam means hiding; the focus is noted while it is still inside the dialog.
        if (d && !wParam) {
            HWND f = GetFocus();
            if (f && IsChild(hDlg, f)) d->lastFocus = f;
        }
        break;
    case DM_GETDEFID:
        // An id of 0 stands for no default button. Otherwise the high word carries DC_HASDEFID,
        // which callers must test before using the low word.
        if (!d || !d->defId) return 0;
        return MAKELRESULT(d->defId, DC_HASDEFID);
    case DM_SETDEFID: {
        if (!d) return FALSE;
        // The old button must be looked up before defId changes, or its default look would stay.
        HWND old = GetDlgItem(hDlg, d->defId);
        d->defId = static_cast<int>(wParam);
        if (old) SetButtonLook(old, false);
        if (HWND now = GetDlgItem(hDlg, d->defId)) SetButtonLook(now, true);
        return TRUE;
    }
    case DM_REPOSITION: {
        // A top-level dialog that has grown or moved comes back into the work area.
        if (GetWindowLongA(hDlg, GWL_STYLE) & WS_CHILD) return 0;
        RECT r;
        GetWindowRect(hDlg, &r);
        POINT at = InsideWorkArea(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Moves the window just when the place differs, so a dialog that already fits gets no
        // position messages.
        if (at.x != r.left || at.y != r.top)
            SetWindowPos(hDlg, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        HWND target;
        // A nonzero low word makes wParam the control itself; otherwise wParam is the direction,
        // nonzero for the previous tab stop.
        if (LOWORD(lParam))
            target = reinterpret_cast<HWND>(wParam);
        else
            target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target) DialogSetFocus(hDlg, target);
        return 0;
    }
    case WM_GETFONT:
        return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_NCDESTROY:
        // Deletes just a font made for this dialog. Clearing the handle keeps a later WM_GETFONT
        // from returning a deleted font.
        if (d && d->ownsFont && d->font) {
            DeleteObject(d->font);
            d->font = nullptr;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hDlg, Msg, wParam, lParam);
}

// TRUE means that the message is finished, dispatched here if no rule used it, so the caller must
// not dispatch it again. FALSE leaves messages for other windows to the caller.
BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !Get(hDlg)) return FALSE;
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
    HWND focus = GetFocus();
    UINT m = lpMsg->message;
    if (DialogInfo* d = DialogOf(hDlg); d && d->keyFilter && d->keyFilter(hDlg, *lpMsg)) return TRUE;
    if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_SYSCHAR) {
        LRESULT code = Code(lpMsg->hwnd, lpMsg);
        // Alt+letter reaches the mnemonics from every control, also from one that wants all keys.
        if (m == WM_SYSCHAR && DoMnemonic(hDlg, static_cast<char>(lpMsg->wParam))) return TRUE;
        // A control that claims this key gets it through the normal dispatch below.
        if (!(code & DLGC_WANTMESSAGE)) {
            if (m == WM_KEYDOWN) {
                switch (lpMsg->wParam) {
                case VK_TAB:
                    // The break leaves only the switch, so a control that wants tabs receives the
                    // key at the end of the function.
                    if (code & DLGC_WANTTAB) break;
                    if (HWND next = GetNextDlgTabItem(hDlg, focus, GetKeyState(VK_SHIFT) < 0))
                        DialogSetFocus(hDlg, next);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    bool back = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(hDlg, focus, back);
                    // With nowhere else to go in the group the arrow is swallowed.
                    if (!next || next == focus) return TRUE;
                    DialogSetFocus(hDlg, next);
                    // An automatic radio button is clicked as the focus arrives, so the check
                    // follows the arrows. Other radio buttons just get the focus.
                    if ((Code(next, nullptr) & DLGC_RADIOBUTTON) &&
                        (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        SendMessageA(next, BM_CLICK, 0, 0);
                    return TRUE;
                }
                case VK_RETURN:
                case VK_EXECUTE:
                    PressDefault(hDlg, focus);
                    return TRUE;
                // The same rule as WM_CLOSE for a disabled Cancel, but the command is sent at once
                // and not posted.
                case VK_ESCAPE: {
                    HWND cancel = GetDlgItem(hDlg, IDCANCEL);
                    if (cancel && !IsWindowEnabled(cancel)) {
                        MessageBeep(0);
                        return TRUE;
                    }
                    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(cancel));
                    return TRUE;
                }
                default:
                    break;
                }
            } else if (m == WM_CHAR) {
                WPARAM ch = lpMsg->wParam;
                // Tab, Return and Escape have had their turn as WM_KEYDOWN. Their characters are
                // dropped unless the control wants them, so they do not act twice.
                if (ch == '\t' || ch == '\r' || ch == 27) {
                    if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return TRUE;
                } else if (!(code & DLGC_WANTCHARS) && ch > ' ') {
                    if (DoMnemonic(hDlg, static_cast<char>(ch))) return TRUE;
                }
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> order;
    TabOrder(hDlg, order);
    if (order.empty()) return nullptr;
    int n = static_cast<int>(order.size()), start = PlaceInOrder(order, hDlg, hCtl);
    // Chosen so that the first step lands on an end. With four controls, forward starts at 3 and
    // reaches 0; backward starts at 0 and reaches 3.
    if (start < 0) start = bPrevious ? 0 : n - 1;
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: (0 - 1) % 4 =
        // -1 becomes 3. The last step, k = n, comes back to the start itself.
        int i = ((bPrevious ? start - k : start + k) % n + n) % n;
        HWND c = order[static_cast<size_t>(i)];
        if (Usable(c) && (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP)) return c;
    }
    // With no usable tab stop the caller gets its own control back, which may be null.
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    // A group lies among the siblings of a control, which may be inside a page of the dialog.
    HWND parent = hCtl && IsChild(hDlg, hCtl) ? GetParent(hCtl) : hDlg;
    std::vector<HWND> order;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        order.push_back(c);
    int n = static_cast<int>(order.size()), at = -1;
    for (int i = 0; i < n; ++i)
        if (order[i] == hCtl) at = i;
    if (at < 0) return GetNextDlgTabItem(hDlg, nullptr, bPrevious);
    // A group runs from the nearest WS_GROUP control at or before this one up to the control
    // before the next WS_GROUP. Without such marks it reaches the ends of the sibling list.
    int first = at;
    while (first > 0 && !(GetWindowLongA(order[first], GWL_STYLE) & WS_GROUP))
        --first;
    int last = at;
    while (last + 1 < n && !(GetWindowLongA(order[last + 1], GWL_STYLE) & WS_GROUP))
        ++last;
    int size = last - first + 1;
    for (int k = 1; k < size; ++k) {
        // Wraps inside the group. With first = 2, size = 3 and at = 2, one step back gives offset
        // -1, then 2, so index 4. WS_TABSTOP is not asked for, as arrows also reach buttons that
        // Tab skips.
        int i = first + (((at - first) + (bPrevious ? -k : k)) % size + size) % size;
        if (Usable(order[i])) return order[i];
    }
    return hCtl;
}

// Looks at direct children, and the first match wins. Ids match on their low 16 bits, so -1 finds
// a control stored as 0xFFFF.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* w = Get(hDlg);
    if (!w) return nullptr;
    for (Window* c : w->children)
        if (static_cast<int>(static_cast<WORD>(c->id)) == static_cast<int>(static_cast<WORD>(nIDDlgItem)) ||
            static_cast<int>(c->id) == nIDDlgItem)
            return c->hwnd;
    return nullptr;
}

// Gives 0 for a window that is not a child, as only children have a control id.
int GetDlgCtrlID(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && w->IsChild() ? static_cast<int>(w->id) : 0;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextA(c, lpString) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) {
        // A missing control still leaves a terminated, empty string in the caller's buffer.
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(c, lpString, cchMax));
}

// The longest result, "-2147483648", needs 12 bytes with its terminator. The same bits read
// differently by sign: 4294967295 is written as "-1" when bSigned is set.
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    char buf[16];
    if (bSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(uValue));
    else
        std::snprintf(buf, sizeof buf, "%u", uValue);
    return SetDlgItemTextA(hDlg, nIDDlgItem, buf);
}

// Leading blanks, an optional '-' when signed, decimal digits, trailing blanks; anything else,
// or a number out of range, fails with 0.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    // Set first, so that each early return below reports failure. It is what tells a failed call
    // from a real 0.
    if (lpTranslated) *lpTranslated = FALSE;
    char buf[64];
    if (!GetDlgItem(hDlg, nIDDlgItem)) return 0;
    GetDlgItemTextA(hDlg, nIDDlgItem, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (bSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow its 64 bits.
        if (v > 0xFFFFFFFFull) return 0;
    }
    while (*p == ' ')
        ++p;
    if (*p) return 0;
    // The negative side reaches one further: 2147483648 is accepted with a minus sign and refused
    // without.
    if (bSigned && (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // A negative value comes back as its two's complement bits, so "-5" returns 0xFFFFFFFB and the
    // caller casts it to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

// A missing control gives 0, which cannot be told from a control that answers 0.
LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SendMessageA(c, Msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Sets one button and clears the rest of the range; ids without a control are skipped. If
// nIDCheckButton is outside the range or missing, the others are still cleared and the result is
// FALSE.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    bool found = false;
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        HWND c = GetDlgItem(hDlg, id);
        if (!c) continue;
        SendMessageA(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
        found |= id == nIDCheckButton;
    }
    return found;
}

// Uses the units the dialog was created with, so results match the placing of its controls. Each
// edge is rounded by itself: with units of 6 by 13, left 7 becomes 11 and right 57 becomes 86. A
// window that is no dialog uses the system font's units.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    DialogInfo* d = DialogOf(hDlg);
    if (!lpRect || !Get(hDlg)) return FALSE;
    SIZE u = d ? d->baseUnits : SIZE{LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};
    auto scale = [](LONG v, LONG units, LONG per) {
        return (v * units + (v >= 0 ? per / 2 : -per / 2)) / per;
    };
    lpRect->left = scale(lpRect->left, u.cx, 4);
    lpRect->right = scale(lpRect->right, u.cx, 4);
    lpRect->top = scale(lpRect->top, u.cy, 8);
    lpRect->bottom = scale(lpRect->bottom, u.cy, 8);
    return TRUE;
}

// The system font's units.
LONG GetDialogBaseUnits() {
    // Measured on the first call and kept for the life of the process.
    static SIZE units = FontBaseUnits(nullptr);
    return MAKELONG(units.cx, units.cy);
}
