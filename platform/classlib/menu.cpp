/*
 * Wraps the system's menu functions in an object that carries a menu handle. One shared map ties
 * handles to objects: Attach enters an object as the handle's permanent one, and FromHandle
 * returns that object or a temporary one. A menu is destroyed with the object that holds it, while
 * DeleteTempMap takes the handles from temporary objects before deleting them, so their menus
 * survive. A pointer from FromHandle or GetSubMenu may therefore be dead after DeleteTempMap and
 * should not be stored.
 */
#include "classlib/menu.h"

#include "classlib/wnd.h"
#include "handlemap.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {
HandleMap<HMENU, CMenu>& Menus() {
    static HandleMap<HMENU, CMenu> map;
    return map;
}
} // namespace

CMenu::~CMenu() {
    if (m_hMenu) DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
    return Menus().FromHandle(hMenu, &CMenu::m_hMenu);
}

void CMenu::DeleteTempMap() {
    Menus().DeleteTemporary(&CMenu::m_hMenu);
}

BOOL CMenu::Attach(HMENU hMenu) {
    return Menus().Attach(this, &CMenu::m_hMenu, hMenu);
}

HMENU CMenu::Detach() {
    return Menus().Detach(this, &CMenu::m_hMenu);
}

BOOL CMenu::CreateMenu() {
    // A failed creation gives a null handle, which Attach turns down, so it comes out as FALSE.
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    return LoadMenu(MAKEINTRESOURCEA(nIDResource));
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName) {
    return Attach(::LoadMenuA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Detach runs first: it takes the handle out of the map, so that a later menu given the same
    // handle value does not find this object.
    return ::DestroyMenu(Detach());
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

int CMenu::GetMenuItemCount() const {
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    // Longer texts are cut to 511 characters. The zeroed buffer makes rString empty when the call
    // fails.
    char buf[512] = {};
    int n = ::GetMenuStringA(m_hMenu, nIDItem, buf, sizeof buf, nFlags);
    rString = buf;
    return n;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

// Unlike DeleteMenu, this leaves an item's submenu alive, and someone still has to destroy it.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, HandleOf(pWnd), lpRect);
}
