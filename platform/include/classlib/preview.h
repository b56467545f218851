// Print preview: a view that takes the place of the printing view in its frame and shows its
// pages as they will print (drawn through the view's OnPrepareDC and OnPrint on a copy of the
// printer's page), one or two at a time or one zoomed in, with a bar of Print, Next Page,
// Prev Page, One/Two Page, Zoom In, Zoom Out and Close.
#pragma once

#include "classlib/bars.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include <map>
#include <memory>

class CPreviewView : public CScrollView {
    DECLARE_DYNAMIC(CPreviewView)
  public:
    CPreviewView();
    // Takes the print view's place; the print info (made by OnPreparePrinting, with the
    // printer's DC) becomes the preview's. FALSE when the preview cannot be made.
    BOOL Start(CView* pPrintView, CPrintInfo* pInfo);
    // Gives the frame back to the print view.
    void Close();

    UINT GetCurrentPage() const { return m_nCurrentPage; }
    UINT GetPagesShown() const { return m_nPages; }
    int GetZoomState() const { return m_nZoomState; }
    // Where page i of those shown (0 or 1) is drawn in the client area; empty when none.
    CRect GetPageRect(int i) const;
    void SetCurrentPage(UINT nPage);

    enum { ZOOM_OUT = 0, ZOOM_MIDDLE = 1, ZOOM_IN = 2 };

    void OnDraw(CDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    void OnPreviewClose();
    void OnPreviewPrint();
    void OnNextPage();
    void OnPrevPage();
    void OnNumPageChange();
    void OnZoomIn();
    void OnZoomOut();
    void OnUpdateNextPage(CCmdUI* pCmdUI);
    void OnUpdatePrevPage(CCmdUI* pCmdUI);
    void OnUpdateNumPageChange(CCmdUI* pCmdUI);
    void OnUpdateZoomIn(CCmdUI* pCmdUI);
    void OnUpdateZoomOut(CCmdUI* pCmdUI);
    void OnSize(UINT nType, int cx, int cy);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnLButtonDown(UINT nFlags, CPoint point);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnDestroy();

  protected:
    ~CPreviewView() override;
    // Whether the print view has the page (its OnPrepareDC may end the document early).
    bool PageExists(UINT nPage);
    // The page drawn at the printer's resolution, kept until the pages or the document change.
    HBITMAP RenderPage(UINT nPage);
    void Layout();
    void DropPages();
    // The pages shown, in the status bar.
    void ShowPageText();
    // Screen pixels per printer pixel at the zoom state.
    double Scale() const;
    CSize PaperSize() const; // printer pixels
    CRect Room() const;      // where the pages are laid out

    CView* m_pPrintView = nullptr;
    HWND m_hWndPrintView = nullptr;
    CPrintInfo* m_pPreviewInfo = nullptr;
    CDC m_printerDC; // the printer's attributes
    UINT m_nCurrentPage = 1;
    UINT m_nPages = 1;
    int m_nZoomState = ZOOM_OUT;
    std::map<UINT, HBITMAP> m_rendered;
    std::vector<HWND> m_hiddenBars;
    HWND m_hWndBar = nullptr;
    bool m_closing = false;

    DECLARE_MESSAGE_MAP()
};

// The preview's bar of buttons along the top of the frame.
class CPreviewBar : public CDialogBar {
    DECLARE_DYNAMIC(CPreviewBar)
  public:
    BOOL Create(CWnd* pParentWnd);
    void PostNcDestroy() override { delete this; }
};
