#include "text/kitdlg.h"

#include "syntax.h"
#include "text/xbytes.h"

#include "win32/win32.h"

#include <algorithm>
#include <string>

namespace {

const XSFormat* TextType(int slot) {
    TextServices* services = TextServices::Instance();
    return services ? services->textTypes[slot] : nullptr;
}

// The application's help file, as the class library knows it.
const char* AppHelpFile() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszHelpFilePath : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(KitDialog, CDialog)
ON_MESSAGE(WM_MOVE, &KitDialog::OnMoveMsg)
ON_MESSAGE(WM_VSCROLL, &KitDialog::OnVScrollMsg)
ON_MESSAGE(WM_HELP, &KitDialog::OnHelpMsg)
ON_MESSAGE(WM_RBUTTONDOWN, &KitDialog::OnRButtonDownMsg)
END_MESSAGE_MAP()

KitDialog::KitDialog(UINT id, CWnd* parent, int32_t* positionRecord)
    : CDialog(id, parent), helpId(static_cast<uint16_t>(id)), templateId(static_cast<uint16_t>(id)),
      position(positionRecord) {}

BOOL KitDialog::OnInitDialog() {
    // The object meets its window here: the question-mark button comes with it.
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    CDialog::OnInitDialog();
    if (position && (position[0] != 0 || position[1] != 0))
        SetWindowPos(nullptr, static_cast<int16_t>(position[1]), static_cast<int16_t>(position[0]), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    positioned = TRUE;
    return FALSE;
}

LRESULT KitDialog::OnMoveMsg(WPARAM, LPARAM) {
    if (positioned && position) {
        RECT r;
        GetWindowRect(&r);
        position[0] = r.top;
        position[1] = r.left;
    }
    return Default();
}

LRESULT KitDialog::OnVScrollMsg(WPARAM wParam, LPARAM lParam) {
    int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    for (BoundValue* v = values; v; v = v->next)
        for (ControlBinding* b = v->bindings; b; b = b->next)
            if (b->controlId == id) {
                if (auto* scroll = dynamic_cast<ScrollBinding*>(b)) {
                    scroll->lastCode = LOWORD(wParam);
                    scroll->lastThumb = static_cast<int16_t>(HIWORD(wParam));
                }
                b->Read();
                return 0;
            }
    return Default();
}

BOOL KitDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI) && nID < kKitCommandCount && !pHandlerInfo &&
        pExtra) {
        static_cast<CCmdUI*>(pExtra)->Enable(commandFlags[nID] == 0);
        return TRUE;
    }
    return FALSE;
}

BOOL KitDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kKitHelpCommand) {
        ::WinHelpA(m_hWnd, AppHelpFile(), HELP_CONTEXT, helpId);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT KitDialog::OnHelpMsg(WPARAM, LPARAM lParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    ::WinHelpA(static_cast<HWND>(info->hItemHandle), AppHelpFile(), HELP_CONTEXTPOPUP,
               static_cast<ULONG_PTR>(info->iCtrlId + 0x20000));
    return 1;
}

// Help for the control under the press (labels and disabled controls leave the press to the
// dialog): the one-item menu, and on its choice the same pop-up help as WM_HELP gives.
LRESULT KitDialog::OnRButtonDownMsg(WPARAM, LPARAM lParam) {
    POINT at = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    HWND control = ::ChildWindowFromPointEx(m_hWnd, at, CWP_SKIPINVISIBLE);
    int id = control && control != m_hWnd ? ::GetDlgCtrlID(control) : 0;
    if (id > 0 && id != 0xFFFF) {
        if (HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kKitHelpMenu))) {
            ClientToScreen(&at);
            UINT chosen = 0;
            if (HMENU popup = ::GetSubMenu(menu, 0))
                chosen =
                    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, m_hWnd, nullptr);
            ::DestroyMenu(menu);
            if (chosen == kKitWhatsThisCommand)
                ::WinHelpA(control, AppHelpFile(), HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(id + 0x20000));
        }
    }
    return Default();
}

void KitDialog::OnOK() {
    if (ValidateBindings() == 1) CDialog::OnOK();
}

int KitDialog::ValidateBindings() {
    for (BoundValue* v = values; v; v = v->next)
        for (ControlBinding* b = v->bindings; b; b = b->next)
            if (b->Validate() == 0) {
                ::MessageBeep(MB_ICONEXCLAMATION);
                if (HWND control = ::GetDlgItem(m_hWnd, b->controlId)) ::SetFocus(control);
                return 0;
            }
    return 1;
}

BoundValue::BoundValue(KitDialog* owner, int32_t min, int32_t max, int32_t initial)
    : next(owner->values), dialog(owner), value(initial), maximum(max), minimum(min) {
    owner->values = this;
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
}

BoundValue::~BoundValue() {
    while (bindings)
        bindings->value = nullptr, bindings = bindings->next;
    Unregister();
}

void BoundValue::Unregister() {
    if (!dialog) return;
    for (BoundValue** link = &dialog->values; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
    dialog = nullptr;
}

void BoundValue::Set(int32_t v) {
    if (v == value) return;
    value = v;
    NotifyBindings();
}

void BoundValue::SetRange(int32_t min, int32_t max) {
    if (max < min) max = min;
    if (min == minimum && max == maximum) return;
    minimum = min;
    maximum = max;
    if (value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    NotifyBindings();
}

void BoundValue::NotifyBindings() {
    for (ControlBinding* b = bindings; b; b = b->next)
        b->Show();
}

ControlBinding::ControlBinding(BoundValue* bound, int id)
    : next(bound->bindings), value(bound), dialog(bound->dialog), controlId(id) {
    bound->bindings = this;
}

ControlBinding::~ControlBinding() {
    if (!value) return;
    for (ControlBinding** link = &value->bindings; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
}

HWND ControlBinding::Control() const {
    return dialog && dialog->m_hWnd ? ::GetDlgItem(dialog->m_hWnd, controlId) : nullptr;
}

RadioBinding::RadioBinding(BoundValue* bound, int id, int32_t own)
    : ControlBinding(bound, id), ownValue(own) {
    if (HWND control = Control(); control && bound->value == own)
        ::SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
}

void RadioBinding::Read() {
    if (value->value != ownValue) value->Set(ownValue);
}

void RadioBinding::Show() {
    HWND control = Control();
    if (!control) return;
    WPARAM wanted = value->value == ownValue ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(::SendMessageA(control, BM_GETCHECK, 0, 0)) != wanted)
        ::SendMessageA(control, BM_SETCHECK, wanted, 0);
}

ScrollBinding::ScrollBinding(BoundValue* bound, int id, int pages)
    : ControlBinding(bound, id), pageCount(std::clamp(pages, 1, 100)) {
    if (HWND control = Control()) {
        ::SetScrollRange(control, SB_CTL, bound->minimum, bound->maximum, TRUE);
        ::SetScrollPos(control, SB_CTL, bound->value, TRUE);
    }
}

int ScrollBinding::Page() const {
    return std::max(1, ((pageCount / 2) + value->maximum - value->minimum + 1) / pageCount);
}

void ScrollBinding::OnScroll() {
    HWND control = Control();
    if (!control) return;
    int p = ::GetScrollPos(control, SB_CTL);
    switch (lastCode) {
    case SB_LINEUP:
        p -= 1;
        break;
    case SB_LINEDOWN:
        p += 1;
        break;
    case SB_PAGEUP:
        p -= Page();
        break;
    case SB_PAGEDOWN:
        p += Page();
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        p = lastThumb;
        break;
    default:
        break;
    }
    p = std::clamp(p, value->minimum, value->maximum);
    if (p != value->value) value->Set(p);
}

void ScrollBinding::Show() {
    HWND control = Control();
    if (!control) return;
    int low = 0, high = 0;
    ::GetScrollRange(control, SB_CTL, &low, &high);
    if (low != value->minimum || high != value->maximum)
        ::SetScrollRange(control, SB_CTL, value->minimum, value->maximum, TRUE);
    if (::GetScrollPos(control, SB_CTL) != value->value) ::SetScrollPos(control, SB_CTL, value->value, TRUE);
}

ListBinding::ListBinding(BoundValue* bound, int id) : ControlBinding(bound, id) {
    Show();
}

void ListBinding::Read() {
    HWND control = Control();
    if (!control) return;
    LRESULT selected = ::SendMessageA(control, LB_GETCURSEL, 0, 0);
    if (selected != LB_ERR && selected != value->value) value->Set(static_cast<int32_t>(selected));
}

void ListBinding::Show() {
    HWND control = Control();
    if (!control) return;
    LRESULT selected = ::SendMessageA(control, LB_GETCURSEL, 0, 0);
    if (selected == value->value) return;
    if (selected != LB_ERR) ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(value->value), 0);
}

int ListBinding::InsertItemText(const char* text, int index) {
    HWND control = Control();
    if (!control) return 0;
    if (index & 0x8000) index = static_cast<int>(::SendMessageA(control, LB_GETCOUNT, 0, 0));
    LRESULT r =
        ::SendMessageA(control, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return r == LB_ERR ? 0 : 1;
}

int ListBinding::InsertItem(const XString& text, int index) {
    XString copy(text);
    EncodedView bytes(copy, TextType(TextServices::kSystemText));
    return InsertItemText(bytes.Text(), index);
}

int ListBinding::GetItemText(int index, XString& text) const {
    HWND control = Control();
    if (!control) return 0;
    LRESULT length = ::SendMessageA(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return 0;
    std::string item(static_cast<size_t>(length), '\0');
    ::SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
    if (item.size() > 255) item.resize(255);
    text.AssignText(TextType(TextServices::kSystemText), item.c_str());
    return 1;
}

void GetWndXText(HWND window, XString& text) {
    char buffer[256] = "";
    ::GetWindowTextA(window, buffer, sizeof buffer);
    text.AssignText(TextType(TextServices::kWindowText), buffer);
}

void SetWndXText(HWND window, XString& text) {
    EncodedView bytes(text, TextType(TextServices::kWindowText));
    ::SetWindowTextA(window, bytes.Text());
}

void SetWndXTextCopy(HWND window, const XString& text) {
    XString copy(text);
    EncodedView bytes(copy, TextType(TextServices::kSystemText));
    ::SetWindowTextA(window, bytes.Text());
}
