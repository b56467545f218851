// The frames: CMainFrame (bars, window placement, the global palette, the host's messages, the
// progress of long operations, the help commands), the base of each editor's main frame;
// CInPlaceFrame for editing inside an OLE container; and CStatBar, whose second pane shows
// progress as a row of blocks.
#pragma once

#include "classlib/bars.h"
#include "classlib/gdiobj.h"
#include "classlib/ole.h"
#include "win32/win32.h"

#include <string>

class CView;

// The last percentage shown by any status bar; -1 while no progress is shown.
extern int g_lastProgress;

class CStatBar : public CStatusBar {
  public:
    CStatBar();
    // A percentage lights blocks from the first unlit one; 100 or -1 end the progress.
    void SetProgress(int percent);

    // The progress geometry of a pane rectangle (item 1's): the inner pane, the block side and
    // count, and the row's offset from the pane's left.
    struct Blocks {
        RECT pane;
        int side;
        int count;
        int offset;
    };
    static Blocks Layout(const RECT& item);
    static int Lit(int count, int percent);

  protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    void DrawBlocks(HDC dc, int from, int to);
};

class CMainFrame : public CFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)
  public:
    // Shows the frame at the placement saved under WindowPos, or with the given show command
    // when there is none (or it does not scan).
    void ShowWithPlacement(int showCommand);
    // Tells the host (unless it asked for the close), saves the placement and closes.
    void NotifyHostAndClose();
    void SetProgress(int percent);
    // Paints the bars at once (the drawing calls it before it starts), unless closing.
    virtual void RefreshBars();
    // The pane layout: the progress pane and the message pane a third of the width each.
    void LayoutPanes();

    CView* m_recordedView = nullptr; // the view of the first update, under a host only
    int m_hostAskedClose = 0;
    // A close question, an Update, a tool dialog, the About box or a menu is running (nested
    // count). A close that arrives meanwhile (the host's, while a message box waits) is held until
    // the outermost one ends, so that the frame is destroyed only by a close that nothing runs
    // under.
    int m_busy = 0;
    int m_closeDeferred = 0;
    void BeginBusy() { ++m_busy; }
    void EndBusy();
    void RunHeldClose();
    CStatBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    UINT m_lastMenuItem = 0; // the item context help is about

  protected:
    // What a program's frame shows: its toolbar's bitmap and buttons (0 a separator), and the
    // base its menu items' context help ids stand on in the help file.
    struct FrameBars {
        UINT bitmap;
        const UINT* buttons;
        int count;
        DWORD helpBase;
    };
    explicit CMainFrame(const FrameBars& bars) : m_bars(bars) {}

    // The bars, then the first menu without Open: -1 when a bar cannot be made.
    int OnCreate(LPCREATESTRUCTA lpcs);
    int CreateBars(UINT bitmap, const UINT* buttons, int count);
    // Context help on the remembered menu item: WinHelp's context `base` + the item's id.
    void HelpOnMenuItem(DWORD base);
    // Remembers the item for context help (61204 for a pop-up), then the default handling.
    LRESULT OnMenuSelectMessage(WPARAM wParam, LPARAM lParam);
    void OnHelpCurrent();
    void OnHelpTopics();
    void OnHelpUsing();
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnQueryNewPalette();
    void OnPaletteChanged(CWnd* pFocusWnd);
    LRESULT OnHostMinimize(WPARAM, LPARAM);
    LRESULT OnHostRestore(WPARAM, LPARAM);
    LRESULT OnHostClose(WPARAM, LPARAM);
    // A menu's loop holds the frame busy like a dialog: a close meanwhile waits for the menu.
    LRESULT OnEnterMenuLoopMessage(WPARAM, LPARAM);
    LRESULT OnExitMenuLoopMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    FrameBars m_bars;
};

class CInPlaceFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CInPlaceFrame)
  public:
    CInPlaceFrame() = default;
    BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd* pWndDoc) override;

    CToolBar m_wndToolBar;
    COleResizeBar m_wndResizeBar;
    COleDropTarget m_dropTarget;

  protected:
    int OnCreate(LPCREATESTRUCTA lpcs);
    DECLARE_MESSAGE_MAP()
};

// The WindowPos text of a placement, and back (FALSE unless all ten numbers scan).
std::string FormatPlacement(const WINDOWPLACEMENT& placement);
BOOL ScanPlacement(const char* text, WINDOWPLACEMENT* placement);

// The main frame of the program, when there is one.
CMainFrame* MainFrame();

// Holds the main frame busy for a scope (see CMainFrame::m_busy).
class FrameBusy {
  public:
    FrameBusy() : m_frame(MainFrame()) {
        if (m_frame) m_frame->BeginBusy();
    }
    ~FrameBusy() {
        if (m_frame) m_frame->EndBusy();
    }
    FrameBusy(const FrameBusy&) = delete;
    FrameBusy& operator=(const FrameBusy&) = delete;

  private:
    CMainFrame* m_frame;
};
