/*
 * Keeps the check boxes of a tree entirely in the items' state images, so a state is read back
 * from the image and not from a list of its own. A mouse press or the space bar first shows the
 * pressed image; the change comes at release through Toggle and SetCheckState, followed by
 * NotifyParent. SetCheckState writes the item, then its subtree, then its ancestors. Calling
 * SetCheckState or Toggle directly does not go through NotifyParent.
 */
#include "checktree.h"

#include "ctledit.h"

int WCheckTree::GetCheckState(HTREEITEM item) const {
    UINT index = (GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
    if (index == 1 || index == 4) return kCheckTreeUnchecked;
    if (index == 2 || index == 5) return kCheckTreeChecked;
    return kCheckTreeMixed;
}

bool WCheckTree::HitCheckBox(int x, int y, bool match, HTREEITEM* item) const {
    UINT flags = 0;
    HTREEITEM hit = HitTest(CPoint(x, y), &flags);
    if (!hit || !(flags & TVHT_ONITEMSTATEICON)) return false;
    if (match) return !*item || *item == hit;
    *item = hit;
    return true;
}

void WCheckTree::ShowImage(HTREEITEM item, int state, bool pressed) {
    TVITEMA tv{};
    tv.mask = TVIF_STATE;
    tv.hItem = item;
    // Image 0 means no image in a tree view, so the states start at 1: checked is 1 + 1 = 2, or 5
    // while pressed. GetCheckState reads both as checked, so a pressed box keeps its state.
    tv.state = INDEXTOSTATEIMAGEMASK(state + 1 + (pressed ? 3 : 0));
    tv.stateMask = TVIS_STATEIMAGEMASK;
    SetItem(&tv);
    RECT rc{};
    if (GetItemRect(item, &rc, FALSE)) ::InvalidateRect(m_hWnd, &rc, FALSE);
}

void WCheckTree::SetSubtree(HTREEITEM item, int state) {
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        ShowImage(child, state, false);
        SetSubtree(child, state);
    }
}

void WCheckTree::Recompute(HTREEITEM item) {
    bool unchecked = false, checked = false, any = false;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        any = true;
        int s = GetCheckState(child);
        // A mixed child sets both flags, so one is enough to make the parent mixed.
        if (s != kCheckTreeChecked) unchecked = true;
        if (s != kCheckTreeUnchecked) checked = true;
    }
    // A leaf keeps its image, as there are no children to derive it from.
    if (!any) return;
    ShowImage(item,
              unchecked && checked ? kCheckTreeMixed
              : checked            ? kCheckTreeChecked
                                   : kCheckTreeUnchecked,
              false);
}

void WCheckTree::SetCheckState(HTREEITEM item, int state) {
    ShowImage(item, state, false);
    SetSubtree(item, state);
    // Nearest parent first: Recompute looks only at direct children, so each level must be right
    // before the one above reads it.
    for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up))
        Recompute(up);
}

void WCheckTree::Toggle(HTREEITEM item) {
    SetCheckState(item, GetCheckState(item) == kCheckTreeChecked ? kCheckTreeUnchecked : kCheckTreeChecked);
}

void WCheckTree::NotifyParent() {
    CtlNotifyParent(m_hWnd, 1);
}

void WCheckTree::StartMousePress(HTREEITEM item) {
    m_mousePress = 1;
    m_pressedLook = 1;
    m_pressedItem = item;
    SetCapture();
    ShowImage(item, GetCheckState(item), true);
}

LRESULT WCheckTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Signed, because coordinates can be negative while the mouse is captured and outside the
    // window.
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        HTREEITEM hit = nullptr;
        if ((message == WM_LBUTTONDBLCLK || !m_keyPress) && HitCheckBox(x, y, false, &hit)) {
            StartMousePress(hit);
            return 0;
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (m_mousePress) {
            HTREEITEM item = m_pressedItem;
            int on = HitCheckBox(x, y, true, &item) ? 1 : 0;
            if (on != m_pressedLook) {
                m_pressedLook = on;
                ShowImage(m_pressedItem, GetCheckState(m_pressedItem), on != 0);
            }
        }
        break;
    case WM_LBUTTONUP:
        if (m_mousePress) {
            m_mousePress = 0;
            ::ReleaseCapture();
            HTREEITEM item = m_pressedItem;
            // Released off the box, the press is dropped with no toggle and no notification.
            if (HitCheckBox(x, y, true, &item)) {
                Toggle(m_pressedItem);
                NotifyParent();
            }
        }
        break;
    case WM_KEYDOWN:
        // m_keyPress filters out the key-downs that auto-repeat sends while space is held.
        if (wParam == VK_SPACE && !m_keyPress && !m_mousePress) {
            HTREEITEM caret = GetSelectedItem();
            if (!caret) return 0;
            m_pressedItem = caret;
            m_keyPress = 1;
            ShowImage(caret, GetCheckState(caret), true);
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && m_keyPress) {
            m_keyPress = 0;
            Toggle(m_pressedItem);
            NotifyParent();
        }
        break;
    default:
        break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}
