/*
 * Builds a modal message box whose buttons are made as it opens. Show, ShowText and Ask store the
 * mask, default button, caption and text in members and then call DoModal, during which
 * OnInitDialog reads them, so they must be set beforehand. Bit i of the mask becomes a button with
 * id 4 << i, and OnCommand shifts that id back into the mask bit that ends the dialog.
 */
#include "msgdlg.h"

#include "loadstr.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CMessageDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CMessageDlg::CMessageDlg(CWnd* parent) : CDialog(kMessageDlgTemplate, parent) {}

CString CMessageDlg::LoadText(UINT id) {
    char text[256];
    // An empty string also has length 0, so it gives the fallback text too.
    if (LoadStringA(LibResourceModule, id, text, sizeof text) > 0) return CString(text);
    std::snprintf(text, sizeof text, "ResId = %ld", static_cast<long>(id));
    return CString(text);
}

INT_PTR CMessageDlg::Show(UINT stringId) {
    return ShowText(LoadText(stringId));
}

INT_PTR CMessageDlg::ShowText(const char* text) {
    m_caption = LoadText(kMessageDlgCaption);
    m_mask = kMsgOk;
    m_defaultId = IDOK;
    m_text = text;
    return DoModal();
}

INT_PTR CMessageDlg::Ask(UINT mask, int defaultButton, const char* caption, const char* text, int unused) {
    m_mask = mask;
    // Default 2 gives id 8, which is the id OnInitDialog gives to mask bit 1, Yes.
    m_defaultId = 2u << defaultButton;
    m_caption = caption;
    m_text = text;
    m_unused = unused;
    return DoModal();
}

void CMessageDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kMessageDlgText, m_text);
    DDV_MaxChars(pDX, m_text, 256);
}

BOOL CMessageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    // With base units of 8 by 16 a button is 56 by 28 pixels. Two buttons in 300 pixels start with
    // a pitch of 100, which is cut to 72, and x = (300 - 128) / 2 = 86. Five get a pitch of 64
    // from x = 8 and need 328 pixels, so the dialog widens by 28 and moves 14 to the left.
    int w = 7 * bx, h = 14 * by / 8, g1 = bx, g2 = 2 * bx;

    int n = 0;
    for (int i = 0; i < kMessageDlgButtons; ++i)
        n += (m_mask >> i) & 1;
    RECT client;
    GetClientRect(&client);
    int width = client.right - client.left;
    int pitch = width / (n + 1);
    int x = pitch - w / 2;
    if (n > 1) {
        if (pitch > w + g2) {
            pitch = w + g2;
            x = (width - (n * pitch - g2)) / 2;
        } else if (pitch < w + g1) {
            pitch = w + g1;
            x = g1;
        }
    }
    // More buttons than fit: the dialog grows to the right edge of the last one and a small gap,
    // staying centred where it was.
    int needed = n > 0 ? x + (n - 1) * pitch + w + g1 : 0;
    if (needed > width) {
        RECT outer;
        GetWindowRect(&outer);
        int extra = needed - width;
        SetWindowPos(nullptr, outer.left - extra / 2, outer.top, outer.right - outer.left + extra,
                     outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Only the width may have changed above, so the client bottom read earlier still holds.
    RECT r = {x, client.bottom - 4 - h, x + w, client.bottom - 4};
    // Buttons made at run time start in the system font: they take the text's, the dialog's.
    LRESULT font = SendMessage(WM_GETFONT);
    for (int i = 0; i < kMessageDlgButtons; ++i) {
        // An unset bit leaves no hole, because the rectangle moves on only after a button is made.
        if (!((m_mask >> i) & 1)) continue;
        m_buttons[i] = std::make_unique<CButton>();
        m_buttons[i]->Create(LoadText(kMessageDlgFirstLabel + i),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r, this, 1u << (i + 2));
        if (m_buttons[i]->m_hWnd) m_buttons[i]->SendMessage(WM_SETFONT, static_cast<WPARAM>(font), FALSE);
        r.left += pitch;
        r.right += pitch;
    }
    SendMessage(DM_SETDEFID, m_defaultId);
    // Enter presses the button that has the focus: the default one has it, so Enter gives the
    // default answer.
    for (const auto& button : m_buttons)
        if (button && button->m_hWnd && static_cast<UINT>(::GetDlgCtrlID(button->m_hWnd)) == m_defaultId)
            SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button->m_hWnd), TRUE);
    SetWindowText(m_caption);
    // FALSE keeps the focus placed above; TRUE would let the dialog manager set it to the first
    // control.
    return FALSE;
}

BOOL CMessageDlg::OnCommand(WPARAM wParam, LPARAM) {
    UINT id = LOWORD(wParam);
    // IDCANCEL is 2 and would shift down to 0, so it is mapped by hand. The Cancel button made
    // here has id 0x400, which shifts to kMsgCancel by itself.
    EndDialog(id == IDCANCEL ? static_cast<int>(kMsgCancel) : static_cast<int>(id >> 2));
    return TRUE;
}

void CMessageDlg::OnClose() {
    EndDialog(kMsgCancel);
}
