// Message boxes as real dialogs on the virtual screen (icon, text, buttons of the type, default
// button, modality), answered by the test box responder, by a person at the display, or by the
// dialog responder; with none of them the box answers its default button and writes itself to
// stderr. Beeps and the records of what was shown.
#include "dialog.h"

#include "win32/standin_user.h"

#include <algorithm>
#include <cstdio>

namespace standin {
namespace {
BoxResponder g_responder;
std::vector<ShownBox> g_boxes;
std::vector<UINT> g_beeps;

struct BoxButton {
    int id;
    const char* label;
};

std::vector<BoxButton> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

// The button a box answers when nobody presses one: its default button.
int DefaultAnswer(UINT style) {
    std::vector<BoxButton> buttons = ButtonsOf(style);
    size_t def = (style & MB_DEFMASK) >> 8;
    if (def >= buttons.size()) def = 0;
    return buttons[def].id;
}

LPCSTR IconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return FALSE; // the box sets its own focus
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    int id = LOWORD(wParam);
    UINT style = static_cast<UINT>(GetWindowLongPtrA(dlg, DWLP_USER));
    std::vector<BoxButton> buttons = ButtonsOf(style);
    bool known = std::any_of(buttons.begin(), buttons.end(), [&](const BoxButton& b) { return b.id == id; });
    if (id == IDCANCEL && !known) {
        // Escape and Close: Cancel where there is one, OK for a box with only OK, else nothing.
        if (buttons.size() == 1) id = IDOK, known = true;
    }
    if (known) EndDialog(dlg, id);
    return TRUE;
}

// The text's size when it wraps at `limit` pixels, as its static control draws it.
SIZE WrappedText(HFONT font, const std::string& text, int limit) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, limit, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Where a box of w x h goes: centred on its owner (on the screen without one), inside the work
// area as far as it fits.
POINT BoxPlace(HWND owner, int w, int h) {
    RECT around;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
    return user::InsideWorkArea((around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, w,
                                h);
}

struct Box {
    HWND dlg = nullptr;
    std::vector<HWND> disabled; // windows the box disabled
};

Box MakeBox(HWND owner, const ShownBox& shown) {
    using namespace user;
    Box box;
    UINT style = shown.style;
    HFONT font = CreateFontA(-11, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "MS Sans Serif");
    SIZE units = FontBaseUnits(font);
    LPCSTR iconName = IconOf(style);
    const int margin = 11, iconSize = 32, bw = 75, bh = 23, gap = 6;
    // The text wraps at 5/8 of the work area's width, or at 3/4 or 7/8 when the box would not
    // fit its height otherwise: a long message makes a taller box, never one across the screen.
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int workW = work.right - work.left, workH = work.bottom - work.top;
    int textW = 0, textH = 0, limit = 0;
    for (int eighths : {5, 6, 7}) {
        limit = workW * eighths / 8;
        SIZE text = WrappedText(font, shown.text.empty() ? " " : shown.text, limit);
        textW = text.cx;
        textH = std::max<int>(text.cy, units.cy);
        if (textH + 2 * margin + bh + margin + GetSystemMetrics(SM_CYCAPTION) < workH) break;
    }
    std::vector<BoxButton> buttons = ButtonsOf(style);
    int textLeft = margin + (iconName ? iconSize + margin : 0);
    int top = margin;
    int textTop = top + (iconName && textH < iconSize ? (iconSize - textH) / 2 : 0);
    int contentBottom = std::max(textTop + textH, iconName ? top + iconSize : 0);
    int rowW = static_cast<int>(buttons.size()) * bw + (static_cast<int>(buttons.size()) - 1) * gap;
    int clientW = std::max(textLeft + textW + margin, rowW + 2 * margin);
    clientW = std::max(clientW, std::min<int>(TextExtent(font, shown.caption).cx + 60, limit));
    int buttonTop = contentBottom + margin;
    int clientH = buttonTop + bh + margin;

    DWORD ws = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex = WS_EX_DLGMODALFRAME;
    if ((style & (MB_SYSTEMMODAL | MB_TOPMOST)) != 0) ex |= WS_EX_TOPMOST;
    RECT r{0, 0, clientW, clientH};
    AdjustWindowRectEx(&r, ws, FALSE, ex);
    int w = r.right - r.left, h = r.bottom - r.top;
    POINT at = BoxPlace(owner, w, h);
    box.dlg = CreateWindowExA(ex, WC_DIALOG, shown.caption.c_str(), ws, at.x, at.y, w, h, owner, nullptr,
                              nullptr, nullptr);
    if (!box.dlg) {
        DeleteObject(font);
        return box;
    }
    Window* win = Get(box.dlg);
    win->dialog = std::make_unique<DialogInfo>();
    DialogInfo* d = win->dialog.get();
    d->proc = BoxProc;
    d->font = font;
    d->ownsFont = true;
    d->baseUnits = units;
    d->defId = DefaultAnswer(style);
    d->templateName = "#messagebox";
    win->dlgUser = static_cast<LONG_PTR>(style);
    bool hasCancel =
        std::any_of(buttons.begin(), buttons.end(), [](const BoxButton& b) { return b.id == IDCANCEL; });
    if (!hasCancel && buttons.size() > 1) {
        HMENU sys = GetSystemMenu(box.dlg, FALSE);
        EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    auto control = [&](const char* cls, const std::string& text, DWORD s, int id, RECT rc) {
        HWND c = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | s, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, box.dlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    };
    if (iconName) {
        HWND icon = control("Static", "", SS_ICON, -1, RECT{margin, top, margin + iconSize, top + iconSize});
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, iconName)), 0);
    }
    control("Static", shown.text, SS_LEFT | SS_NOPREFIX, 0xFFFF,
            RECT{textLeft, textTop, textLeft + textW, textTop + textH});
    int x = (clientW - rowW) / 2;
    HWND defButton = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        bool isDefault = buttons[i].id == d->defId;
        HWND b =
            control("Button", buttons[i].label,
                    (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                    buttons[i].id, RECT{x, buttonTop, x + bw, buttonTop + bh});
        if (isDefault) defButton = b;
        x += bw + gap;
    }
    d->lastFocus = defButton;
    // Modality: the owner (application modal) or every window of the program (task modal).
    if (owner) {
        if (IsWindowEnabled(owner)) {
            EnableWindow(owner, FALSE);
            box.disabled.push_back(owner);
        }
    } else if (style & MB_TASKMODAL) {
        for (Window* top : TopLevels())
            if (top->hwnd != box.dlg && top->Enabled()) box.disabled.push_back(top->hwnd);
        for (HWND t : box.disabled)
            EnableWindow(t, FALSE);
    }
    ShowWindow(box.dlg, SW_SHOWNORMAL);
    DialogSetFocus(box.dlg, defButton);
    UpdateWindow(box.dlg);
    return box;
}

} // namespace

void SetBoxResponder(BoxResponder responder) {
    g_responder = std::move(responder);
}
namespace user {
bool BoxResponderSet() {
    return static_cast<bool>(g_responder);
}
void ClearHelpRequests();
bool DialogResponderSet();
} // namespace user
const std::vector<ShownBox>& ShownBoxes() {
    return g_boxes;
}
const std::vector<UINT>& Beeps() {
    return g_beeps;
}
void ClearUserRecords() {
    g_boxes.clear();
    g_beeps.clear();
    user::ClearHelpRequests();
}
} // namespace standin

using namespace standin;

int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
    HWND owner = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    ShownBox shown{owner, lpCaption ? lpCaption : "Error", lpText ? lpText : "", uType, nullptr};
    Box box = MakeBox(owner, shown);
    shown.box = box.dlg;
    g_boxes.push_back(shown);
    int answer;
    if (g_responder) {
        answer = g_responder(shown);
    } else if (box.dlg && (user::Interactive() || user::DialogResponderSet())) {
        if (user::DialogInfo* d = user::DialogOf(box.dlg)) d->owner = nullptr;
        answer = static_cast<int>(user::RunModal(box.dlg, nullptr, DefaultAnswer(uType)));
        box.dlg = nullptr;
    } else {
        std::fprintf(stderr, "[%s] %s\n", shown.caption.c_str(), shown.text.c_str());
        answer = DefaultAnswer(uType);
    }
    if (box.dlg && IsWindow(box.dlg)) DestroyWindow(box.dlg);
    for (HWND h : box.disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
    return answer;
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return MessageBoxExA(hWnd, lpText, lpCaption, uType, 0);
}

BOOL MessageBeep(UINT uType) {
    g_beeps.push_back(uType);
    return TRUE;
}
