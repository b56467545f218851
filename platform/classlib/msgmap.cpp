/*
 * Finds and runs the handlers of commands and messages, and lets handlers set the state of menu
 * items and controls. FindEntry walks the message maps from the most derived class to the base,
 * and OnCmdMsg calls the handler it finds. CCmdUI::DoUpdate sends an update request along the same
 * route with itself as the extra data, and the handler answers by calling methods such as Enable
 * or SetText. Wait cursors are counted in one shared number, so each BeginWaitCursor needs its
 * EndWaitCursor.
 */
#include "classlib/msgmap.h"

#include "classlib/menu.h"
#include "classlib/wnd.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
// How many wait cursors are asked for; the arrow returns when the last ends.
int g_waitCursors = 0;
HCURSOR g_cursorBeforeWait = nullptr;
} // namespace

const MessageMap* CCmdTarget::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

// The first match wins, so a derived class hides its base's handler. A null pfn ends a list and a
// null map ends the chain. A registered message is read through a pointer, as its number is known
// only at run time. IDs are compared just for commands and notifications: an entry from 100 to 110
// takes 105.
const MessageMapEntry* CCmdTarget::FindEntry(const MessageMap* map, UINT nMessage, UINT nCode, UINT nID) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const MessageMapEntry* e = map->lpEntries; e->pfn; ++e) {
            UINT message = e->pRegistered ? *e->pRegistered : e->nMessage;
            if (message != nMessage || e->nCode != nCode) continue;
            if (nMessage == WM_COMMAND || nMessage == WM_NOTIFY) {
                if (nID < e->nID || nID > e->nLastID) continue;
            }
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    // A notification comes packed, with WM_NOTIFY in the high word. The low word is sign-extended
    // to recover a negative code: 0xFFFE becomes -2.
    if (code != CN_UPDATE_COMMAND_UI && HIWORD(code) == WM_NOTIFY) {
        message = WM_NOTIFY;
        code = static_cast<UINT>(static_cast<short>(LOWORD(code)));
    }
    const MessageMapEntry* e = FindEntry(GetMessageMap(), message, code, nID);
    if (!e) return FALSE;
    // With pHandlerInfo the caller asks just whether a handler exists; nothing is run.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, {message, 0, 0, nID, pExtra});
        return !ui->m_bContinueRouting;
    }
    LRESULT r = e->pfn(this, {message, 0, 0, nID, pExtra});
    return r != -1; // an ON_COMMAND_EX handler that declined
}

void CCmdTarget::BeginWaitCursor() {
    if (g_waitCursors++ == 0) g_cursorBeforeWait = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor() {
    if (g_waitCursors > 0 && --g_waitCursors == 0)
        SetCursor(g_cursorBeforeWait ? g_cursorBeforeWait : LoadCursorA(nullptr, IDC_ARROW));
}

void CCmdTarget::RestoreWaitCursor() {
    if (g_waitCursors > 0) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

int ClasslibWaitCursorCount() {
    return g_waitCursors;
}

// --- CCmdUI --------------------------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        // A control that loses the focus as it is disabled gives it to the next one.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(bOn);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn) {
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR lpszText) {
    if (m_pMenu) {
        if (m_pSubMenu) return;
        // ModifyMenu replaces the item's state too, so greying and the check mark are read first
        // and passed back in.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther) {
        CString now;
        m_pOther->GetWindowText(now);
        if (now != lpszText) m_pOther->SetWindowText(lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE; // separators and the like
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    // A handler that called Enable and then let routing continue has set m_bEnableChanged, and its
    // choice stands.
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        // A command with a handler but no update handler stays enabled.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
