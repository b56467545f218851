// The three-state check tree: a tree view whose items carry a check box (unchecked, checked,
// mixed) in their state image; a check spreads over the subtree and ancestors follow their
// children.
#pragma once

#include "classlib/controls.h"

#include "win32/win32.h"

enum : int { kCheckTreeUnchecked = 0, kCheckTreeChecked = 1, kCheckTreeMixed = 2 };

class WCheckTree : public CTreeCtrl {
  public:
    // The item's state read from its state image: 1 or 4 unchecked, 2 or 5 checked, else mixed.
    int GetCheckState(HTREEITEM item) const;
    void SetCheckState(HTREEITEM item, int state);
    void Toggle(HTREEITEM item);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool HitCheckBox(int x, int y, bool match, HTREEITEM* item) const;
    void ShowImage(HTREEITEM item, int state, bool pressed);
    void SetSubtree(HTREEITEM item, int state);
    void Recompute(HTREEITEM item);
    void NotifyParent();
    void StartMousePress(HTREEITEM item);

    int m_mousePress = 0;
    int m_pressedLook = 0;
    int m_keyPress = 0;
    HTREEITEM m_pressedItem = nullptr;
};
