// Control bars of a frame: the status bar and the toolbar over the common controls. The frame
// lays them out along its edges before its view, and each bar updates its items from the
// frame's commands when the application is idle.
#pragma once

#include "classlib/docview.h"
#include "win32/commctrl.h"

#include <vector>

// Bar styles: the edge a bar sits on, floating, its tips and sizing.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_FLOATING 0x0001L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_TOP CBRS_ALIGN_TOP
#define CBRS_BOTTOM CBRS_ALIGN_BOTTOM
#define CBRS_LEFT CBRS_ALIGN_LEFT
#define CBRS_RIGHT CBRS_ALIGN_RIGHT
#define CBRS_NOALIGN 0x00000000L
// The bar styles a bar keeps for itself (the rest are window styles).
#define CBRS_ALL 0xFFFFL
// Status bar pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_DISABLED 0x0400
#define SBPS_STRETCH 0x0800

// A bar of a frame. It sits on one edge of its frame (the CBRS_ALIGN_ bit of its style) or,
// floating, in a small frame of its own; the frame lays the docked bars out (RecalcLayout).
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
  public:
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle);
    // A bar's own response to its style changing (tips on or off).
    virtual void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) {
        (void)dwOldStyle;
        (void)dwNewStyle;
    }
    // The edges the bar may dock on (CBRS_ALIGN_ bits; 0: it stays where it is).
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    BOOL IsFloating() const { return (m_dwStyle & CBRS_FLOATING) != 0; }
    // Visible where it is: docked, or in its floating frame.
    BOOL IsVisible() const;
    // The frame whose commands the bar shows: the frame it docks in, floating or not.
    CFrameWnd* GetDockingFrame() const;
    // Brings each item up to date from the target's commands.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    // The bar's size along an edge: bHorz for the top and bottom, else the left and right; with
    // bStretch the length is the edge's (the frame gives it).
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    LRESULT OnIdleUpdate(WPARAM wParam, LPARAM lParam);
    void OnDestroy();

    CFrameWnd* m_pDockSite = nullptr; // set when the frame first docks or floats the bar

  protected:
    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    friend class CFrameWnd;

    DECLARE_MESSAGE_MAP()
};

// The small frame a floating bar sits in: its commands and notifications go to the bar's docking
// frame, and closing it hides the bar.
class CMiniFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CMiniFrameWnd)
  public:
    BOOL Create(CControlBar* pBar, CPoint point);
    // Sizes the frame around its bar.
    void FitToBar();
    CControlBar* GetBar() const;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }
    void OnClose();

  private:
    HWND m_hWndBar = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
  public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR gives an empty pane that stretches. Texts come from the ids' strings.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    UINT GetPaneStyle(int nIndex) const { return m_panes.at(static_cast<size_t>(nIndex)).style; }
    void SetPaneStyle(int nIndex, UINT nStyle);
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const { return m_panes.at(static_cast<size_t>(nIndex)).text; }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const { return m_panes.at(static_cast<size_t>(nIndex)).id; }
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnSize(UINT nType, int cx, int cy);

  private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CString text;
    };
    void Layout();
    void Show(int index);
    std::vector<Pane> m_panes;
    int m_cyBar = 0;

    DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
  public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    // The buttons from a TOOLBAR resource (image size, command ids, 0 for a gap) and their
    // images from the bitmap of the same name.
    BOOL LoadToolBar(LPCSTR lpszResourceName);
    BOOL LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCEA(nIDResource)); }
    // The images of the buttons, left to right, each as wide as the button size says.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    // One button per id, ID_SEPARATOR for a gap; images are given in order to the buttons.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    // The buttons' commands go to the owner (a bar in another program's frame sends them home).
    void SetOwner(CWnd* pOwnerWnd);
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) override;
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);

  private:
    // The command of the button at a point of the bar; 0 for none.
    UINT CommandAt(CPoint point) const;
    std::vector<UINT> m_ids;
    UINT m_nFlybyID = 0; // the button whose prompt the status bar shows

    DECLARE_MESSAGE_MAP()
};

// A bar made from a dialog template: its controls' commands go to the frame (through the
// command routing), and each control with an id is brought up to date from the frame's
// commands when idle.
class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
  public:
    // nStyle: the bar's edge (CBRS_ALIGN_) and window styles; the template gives the size.
    BOOL Create(CWnd* pParentWnd, LPCSTR lpszTemplateName, UINT nStyle, UINT nID);
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
        return Create(pParentWnd, MAKEINTRESOURCEA(nIDTemplate), nStyle, nID);
    }
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

  protected:
    // From a child window's template in memory.
    BOOL CreateIndirect(CWnd* pParentWnd, const void* lpDialogTemplate, UINT nStyle, UINT nID);
    CSize m_sizeDefault; // the template's size in pixels

  private:
    static INT_PTR CALLBACK BarProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};
