// Dialog base classes of the library: WDialog (own modal loop, template module, tool tip) and
// WProdDialog (context help through help-id tables and WinHelp).
#pragma once

#include "helpids.h"

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/exceptions.h"
#include "classlib/gdiobj.h"
#include "classlib/ole.h"

constexpr UINT kCmdContextHelp = 53461; // right-click menu item, text string 21831
constexpr UINT kCmdDialogHelp = 53460;  // system-menu item, text string 21832
constexpr UINT kStrContextHelp = 21831;
constexpr UINT kStrDialogHelp = 21832;
constexpr UINT kIdHelpButton = 9;

class WDialog : public CDialog {
  public:
    WDialog(UINT templateId, CWnd* parent);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // The module the template comes from; null for the class library's current one.
    virtual HINSTANCE GetResourceModule() { return nullptr; }
    BOOL PreTranslateMessage(MSG* msg) override;

    CToolTipCtrl* ToolTip() const { return m_pToolTip; }
    // The last release of the dispatch object deletes the dialog.
    void OnFinalRelease() override;

    CString m_text;
    CStringArray m_texts;
    UINT m_nHelpId;

  protected:
    CToolTipCtrl* m_pToolTip = nullptr;
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// (control id, submenu index) pairs ended by a control id of 0.
struct ContextMenuEntry {
    int controlId;
    int submenu;
};

class WProdDialog : public WDialog {
  public:
    WProdDialog(UINT templateId, UINT contextMenuId, const ContextMenuEntry* contextMenuTable,
                BOOL dialogHelpItem, CWnd* parent);

    BOOL OnInitDialog() override;
    virtual BOOL ShowContextMenu(HWND window, LPARAM screenPoint);
    virtual BOOL CustomizeContextMenu(int x, int y, int controlId, HMENU menu);

    // Among the dialog's children whose window rectangle holds the screen point, the one whose
    // left edge is nearest to the left of it (the later one in z-order on a tie); null for none.
    static HWND ChildFromPoint(HWND dialog, int x, int y);

    UINT m_nContextMenuId;
    const ContextMenuEntry* m_pContextMenuTable;
    int m_nContextCtrlId = 0;
    HWND m_hContextCtrl = nullptr;
    BOOL m_bDialogHelpItem;

  protected:
    LRESULT OnContextMenuMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    void OnContextHelp();
    void OnDialogHelp();
    void OnHelpButton();
    LRESULT OnSysCommandMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    void PrepareWindow();
    bool LoadTable();
    // The last table loaded: WinHelp reads the pairs through a pointer into it.
    HelpIdTable m_helpTable;
};
