// Print preview: the preview view takes the printing view's place in the frame (the view and the
// frame's bars are set aside), draws each shown page through the view's OnPrepareDC and OnPrint
// on a memory copy of the printer's page and shrinks it into the window; its bar pages through
// the document, shows one or two pages, zooms, prints and closes.
#include "classlib/preview.h"

#include "classlib/commondlg.h"

#include "detail/dlgtemplate.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CPreviewView, CScrollView)
IMPLEMENT_DYNAMIC(CPreviewBar, CDialogBar)

BEGIN_MESSAGE_MAP(CPreviewView, CScrollView)
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, &CPreviewView::OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOut)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, &CPreviewView::OnUpdatePrevPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, &CPreviewView::OnUpdateNumPageChange)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnUpdateZoomOut)
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
constexpr int kGap = 8; // pixels around the pages
} // namespace

// --- starting and ending from the print view ------------------------------------------------

void CView::OnFilePrintPreview() {
    // On the heap because it outlives this command: once Start has it, the preview view owns it
    // and deletes it in its destructor.
    auto* info = new CPrintInfo;
    info->m_bPreview = TRUE;
    if (!OnPreparePrinting(info)) {
        delete info;
        return;
    }
    CFrameWnd* frame = GetParentFrameOf(this);
    CCreateContext context;
    context.m_pCurrentDoc = m_pDocument;
    context.m_pLastView = this;
    context.m_pCurrentFrame = frame;
    auto* preview = new CPreviewView; // deletes itself with its window, also when creation fails
    // Created without WS_VISIBLE and under a spare pane id, so the frame keeps laying out the
    // printing view until Start swaps the two. Until Start is called the info still belongs to
    // this function, hence the delete on failure.
    if (!frame || !preview->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), frame,
                                   AFX_IDW_PANE_SAVE + 1, &context)) {
        delete info;
        return;
    }
    preview->Start(this, info);
}

// Pairs with the OnBeginPrinting call in Start, so whatever the view made there can be released in
// OnEndPrinting as after a real print run.
void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView*) {
    OnEndPrinting(pDC, pInfo);
}

// --- the preview view -----------------------------------------------------------------------

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView() {
    DropPages();
    delete m_pPreviewInfo;
}

// Takes over the print info and its printer DC, begins the print run, then swaps the preview for
// the printing view in the frame. Close undoes the swap.
BOOL CPreviewView::Start(CView* pPrintView, CPrintInfo* pInfo) {
    m_pPrintView = pPrintView;
    // The handle is kept beside the pointer so that later code can tell whether the view still
    // exists before touching it.
    m_hWndPrintView = pPrintView->m_hWnd;
    m_pPreviewInfo = pInfo;
    m_printerDC.Attach(pInfo->m_pPD->m_pd.hDC);
    pInfo->m_pPD->m_pd.hDC = nullptr; // the preview's from here on
    // Set before OnBeginPrinting, so the view already sees a printing DC there.
    m_printerDC.m_bPrinting = TRUE;
    CFrameWnd* frame = GetParentFrameOf(this);
    if (!frame) return FALSE;
    pPrintView->OnBeginPrinting(&m_printerDC, pInfo);
    // Read after OnBeginPrinting, where the view may still set the page range.
    m_nCurrentPage = std::max<UINT>(pInfo->GetMinPage(), 1);
    // The preview shows one or two pages, so 0 becomes 1 and 5 becomes 2.
    m_nPages = std::clamp<UINT>(pInfo->m_nNumPreviewPages, 1, 2);

    // The frame's bars step aside for the preview's own; the status bar stays to tell the pages.
    for (HWND h = ::GetWindow(frame->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (DYNAMIC_DOWNCAST(CControlBar, CWnd::FromHandlePermanent(h)) && ::IsWindowVisible(h) &&
            ::GetDlgCtrlID(h) != AFX_IDW_STATUS_BAR)
            m_hiddenBars.push_back(h);
    // Only bars that were visible are in the list, so Close does not bring up one the user had
    // already hidden.
    for (HWND h : m_hiddenBars)
        ::ShowWindow(h, SW_HIDE);
    auto* bar = new CPreviewBar; // deletes itself with its window
    if (bar->Create(frame)) {
        m_hWndBar = bar->m_hWnd;
    } else {
        delete bar;
    }
    // The preview takes the view's place in the layout.
    ::SetWindowLongA(m_hWndPrintView, GWL_ID, AFX_IDW_PANE_SAVE);
    ::SetWindowLongA(m_hWnd, GWL_ID, AFX_IDW_PANE_FIRST);
    // The ids were exchanged just above because the frame's layout finds its main pane by
    // AFX_IDW_PANE_FIRST; RecalcLayout below then sizes the preview, not the hidden view.
    pPrintView->ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOW);
    // As the active view the preview receives the commands of its bar through the frame.
    frame->SetActiveView(this);
    frame->RecalcLayout();
    // Comes after RecalcLayout, because the scroll sizes depend on the window size set there.
    Layout();
    Invalidate(TRUE);
    ShowPageText();
    return TRUE;
}

void CPreviewView::ShowPageText() {
    CFrameWnd* frame = GetParentFrameOf(this);
    if (!frame || !m_pPreviewInfo) return;
    // "Page %u" for one page, "Pages %u-%u" for two (the info's page description).
    CString desc = m_pPreviewInfo->m_strPageDesc;
    if (desc.IsEmpty()) desc = "Page %u\nPages %u-%u\n";
    // The first line of the description is the format for one page, the second for two. With no
    // newline the same text serves for both.
    int newline = desc.Find('\n');
    CString one = newline < 0 ? desc : desc.Left(newline);
    CString two = newline < 0 ? desc : desc.Mid(newline + 1).SpanExcluding("\n");
    UINT shown = m_nZoomState == ZOOM_OUT ? m_nPages : 1;
    CString text;
    // With two pages chosen and page 3 current, the text is "Pages 3-4" if page 4 exists. If 3 is
    // the last page it is "Page 3".
    if (shown == 2 && PageExists(m_nCurrentPage + 1)) {
        text.Format(two, m_nCurrentPage, m_nCurrentPage + 1);
    } else {
        text.Format(one, m_nCurrentPage);
    }
    frame->SetMessageText(text);
}

void CPreviewView::Close() {
    // DestroyWindow below leads to OnDestroy, which checks the same flag, so OnEndPrintPreview is
    // called once whichever way the preview ends.
    if (m_closing) return;
    m_closing = true;
    CFrameWnd* frame = GetParentFrameOf(this);
    HWND frameHandle = HandleOf(frame);
    // The handle must still belong to the same CView object. A view destroyed in the meantime, or
    // a handle Windows has reused, gives null, and the restoring steps are skipped.
    CView* view = ::IsWindow(m_hWndPrintView) && CWnd::FromHandlePermanent(m_hWndPrintView) == m_pPrintView
                      ? m_pPrintView
                      : nullptr;
    if (m_hWndBar && ::IsWindow(m_hWndBar)) ::DestroyWindow(m_hWndBar);
    m_hWndBar = nullptr;
    for (HWND h : m_hiddenBars)
        if (::IsWindow(h)) ::ShowWindow(h, SW_SHOWNOACTIVATE);
    m_hiddenBars.clear();
    ::SetWindowLongA(m_hWnd, GWL_ID, AFX_IDW_PANE_SAVE + 1);
    // The preview has just given up AFX_IDW_PANE_FIRST, so the view can take it back without two
    // children sharing the id.
    if (view) {
        ::SetWindowLongA(m_hWndPrintView, GWL_ID, AFX_IDW_PANE_FIRST);
        view->ShowWindow(SW_SHOW);
        if (frame) frame->SetActiveView(view);
        // Must run before DestroyWindow: the printer DC and the print info passed here belong to
        // the preview and go with it.
        view->OnEndPrintPreview(&m_printerDC, m_pPreviewInfo, CPoint(0, 0), this);
    }
    DestroyWindow(); // deletes this
    // From here on only locals may be used, as the members are gone. The frame is looked up again
    // by its handle before it is touched.
    if (frameHandle && ::IsWindow(frameHandle) && CWnd::FromHandlePermanent(frameHandle) == frame) {
        frame->RecalcLayout();
        frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
}

void CPreviewView::OnDestroy() {
    // The frame is going with the preview still open: the run still ends.
    if (!m_closing) {
        m_closing = true;
        if (::IsWindow(m_hWndPrintView) && CWnd::FromHandlePermanent(m_hWndPrintView) == m_pPrintView)
            m_pPrintView->OnEndPrintPreview(&m_printerDC, m_pPreviewInfo, CPoint(0, 0), this);
    }
    // The base class runs last, after the view has had the printer DC and print info for its final
    // call.
    CScrollView::OnDestroy();
}

// --- pages ----------------------------------------------------------------------------------

bool CPreviewView::PageExists(UINT nPage) {
    if (!m_pPreviewInfo || nPage < m_pPreviewInfo->GetMinPage()) return false;
    // A maximum of 0xFFFF means that no last page was set; with any other value the range alone
    // decides.
    if (m_pPreviewInfo->GetMaxPage() != 0xFFFF) return nPage <= m_pPreviewInfo->GetMaxPage();
    if (m_rendered.count(nPage)) return true;
    // A document of unknown length: the view's OnPrepareDC says where it ends.
    CDC probe;
    // A memory DC compatible with the printer lets the view measure with the printer's resolution
    // while nothing is drawn.
    if (!probe.CreateCompatibleDC(&m_printerDC)) return false;
    probe.m_bPrinting = TRUE;
    UINT was = m_pPreviewInfo->m_nCurPage;
    m_pPreviewInfo->m_nCurPage = nPage;
    m_pPreviewInfo->m_bContinuePrinting = TRUE;
    m_pPrintView->OnPrepareDC(&probe, m_pPreviewInfo);
    bool exists = m_pPreviewInfo->m_bContinuePrinting != FALSE;
    // The print info is shared with drawing, so the page number is put back and the flag is reset
    // after the question.
    m_pPreviewInfo->m_nCurPage = was;
    m_pPreviewInfo->m_bContinuePrinting = TRUE;
    return exists;
}

// Returns the page as a bitmap at full printer resolution, drawn on first request and then kept in
// m_rendered, which owns it. Callers must not delete the result. Null means that there is no
// usable printer size or that GDI could not make the DC or bitmap.
HBITMAP CPreviewView::RenderPage(UINT nPage) {
    if (auto it = m_rendered.find(nPage); it != m_rendered.end()) return it->second;
    int width = m_printerDC.GetDeviceCaps(HORZRES), height = m_printerDC.GetDeviceCaps(VERTRES);
    CDC page;
    if (width <= 0 || height <= 0 || !page.CreateCompatibleDC(&m_printerDC)) return nullptr;
    // Made from the printer DC, not from the new memory DC: a fresh memory DC holds a one-pixel
    // monochrome bitmap, and one compatible with it would lose all colour.
    HBITMAP bitmap = ::CreateCompatibleBitmap(m_printerDC.m_hDC, width, height);
    if (!bitmap) return nullptr;
    HGDIOBJ old = page.SelectObject(bitmap);
    // A new bitmap's contents are undefined, and views draw on the assumption of white paper.
    page.PatBlt(0, 0, width, height, WHITENESS);
    page.m_bPrinting = TRUE;
    m_pPreviewInfo->m_nCurPage = nPage;
    m_pPreviewInfo->m_bContinuePrinting = TRUE;
    // The drawing area is the printable area in device pixels; OnPrepareDC and OnPrint may narrow
    // it, for instance for a header.
    m_pPreviewInfo->m_rectDraw.SetRect(0, 0, width, height);
    // Saved after the bitmap is selected, so RestoreDC undoes the view's fonts, mapping mode and
    // clipping but leaves the bitmap in place.
    int saved = page.SaveDC();
    m_pPrintView->OnPrepareDC(&page, m_pPreviewInfo);
    if (m_pPreviewInfo->m_bContinuePrinting) m_pPrintView->OnPrint(&page, m_pPreviewInfo);
    page.RestoreDC(saved);
    m_pPreviewInfo->m_bContinuePrinting = TRUE;
    // GDI allows a bitmap in only one DC at a time, so it has to be out of this one before OnDraw
    // can select it.
    page.SelectObject(old);
    m_rendered[nPage] = bitmap;
    return bitmap;
}

void CPreviewView::DropPages() {
    for (auto& [page, bitmap] : m_rendered)
        ::DeleteObject(bitmap);
    m_rendered.clear();
}

CRect CPreviewView::Room() const {
    // The whole window, scroll bars or not: the layout must not change when they come and go.
    CRect room;
    GetWindowRect(&room);
    // GetWindowRect gives screen coordinates; only the size matters, so the rectangle is moved to
    // the origin.
    return CRect(0, 0, room.Width(), room.Height());
}

CSize CPreviewView::PaperSize() const {
    CSize paper(m_printerDC.GetDeviceCaps(PHYSICALWIDTH), m_printerDC.GetDeviceCaps(PHYSICALHEIGHT));
    // A device that reports no physical paper size falls back to its printable area. The lower
    // bound of 1 keeps the divisions in Scale valid.
    if (paper.cx <= 0 || paper.cy <= 0)
        paper = CSize(m_printerDC.GetDeviceCaps(HORZRES), m_printerDC.GetDeviceCaps(VERTRES));
    return CSize(std::max<LONG>(paper.cx, 1), std::max<LONG>(paper.cy, 1));
}

double CPreviewView::Scale() const {
    CRect client;
    client = Room();
    CSize paper = PaperSize();
    // Out: the pages fit the window side by side; in: the page at its real size on the screen;
    // between: half way.
    int slots = m_nZoomState == ZOOM_OUT ? static_cast<int>(m_nPages) : 1;
    double fitX = (client.Width() - kGap * (slots + 1)) / static_cast<double>(slots) / paper.cx;
    double fitY = (client.Height() - 2.0 * kGap) / paper.cy;
    // A window smaller than its gaps would give a negative scale; zero is used instead.
    double fit = std::max(std::min(fitX, fitY), 0.0);
    HDC screen = ::GetDC(nullptr);
    double real =
        ::GetDeviceCaps(screen, LOGPIXELSX) / static_cast<double>(m_printerDC.GetDeviceCaps(LOGPIXELSX));
    ::ReleaseDC(nullptr, screen);
    // In a very large window the fitted page can exceed real size. Raising real to fit keeps each
    // zoom step from making the page smaller.
    real = std::max(real, fit);
    switch (m_nZoomState) {
    case ZOOM_IN:
        return real;
    case ZOOM_MIDDLE:
        return (fit + real) / 2;
    default:
        return fit;
    }
}

// Places the i-th page shown, in window pixels before scrolling. An index beyond the pages shown
// gives an empty rectangle.
CRect CPreviewView::GetPageRect(int i) const {
    int shown = m_nZoomState == ZOOM_OUT ? static_cast<int>(m_nPages) : 1;
    if (i < 0 || i >= shown) return CRect(0, 0, 0, 0);
    CRect client;
    client = Room();
    CSize paper = PaperSize();
    double scale = Scale();
    int w = static_cast<int>(std::lround(paper.cx * scale)),
        h = static_cast<int>(std::lround(paper.cy * scale));
    if (m_nZoomState != ZOOM_OUT) {
        // One page, centred while it is smaller than the window, else scrolled.
        int x = std::max(kGap, (client.Width() - w) / 2), y = std::max(kGap, (client.Height() - h) / 2);
        return CRect(x, y, x + w, y + h);
    }
    // For two pages 488 wide in a window of 1000, the slot is (1000 - 8) / 2 = 496. The pages then
    // start at 8 and 504, and the second ends at 992, which leaves a gap of 8 on the right.
    int slot = (client.Width() - kGap) / shown;
    int x = kGap + slot * i + (slot - kGap - w) / 2;
    int y = (client.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void CPreviewView::Layout() {
    // Fitted pages never scroll; a zoomed page scrolls over its size.
    if (m_nZoomState == ZOOM_OUT) {
        // A total of one pixel fits any window, so no scroll bars appear.
        SetScrollSizes(MM_TEXT, CSize(1, 1));
    } else {
        CRect page = GetPageRect(0);
        // The added gap leaves the same margin right of and below the page as the smallest one
        // kept left of and above it.
        SetScrollSizes(MM_TEXT, CSize(page.right + kGap, page.bottom + kGap));
    }
}

void CPreviewView::SetCurrentPage(UINT nPage) {
    // Pages outside the document are refused here, so callers such as OnNextPage can simply ask
    // for the next number.
    if (nPage == m_nCurrentPage || !PageExists(nPage)) return;
    m_nCurrentPage = nPage;
    ShowPageText();
    // Only the pages in sight are kept.
    for (auto it = m_rendered.begin(); it != m_rendered.end();) {
        // Keeps the current page and the one after it, even if only one is shown. Going from 3 to
        // 4 deletes the bitmap of 3 and keeps those of 4 and 5 if they were drawn.
        if (it->first < m_nCurrentPage || it->first >= m_nCurrentPage + 2) {
            ::DeleteObject(it->second);
            it = m_rendered.erase(it);
        } else {
            ++it;
        }
    }
    Invalidate(TRUE);
}

void CPreviewView::OnDraw(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    CPoint scrolled = GetDeviceScrollPosition();
    CSize total = GetTotalSize();
    // Covers the larger of the scroll area and the visible part at its scrolled position.
    // OnEraseBkgnd clears nothing, so any area missed here would keep old pixels.
    CRect back(0, 0, std::max<LONG>(total.cx, client.right + scrolled.x),
               std::max<LONG>(total.cy, client.bottom + scrolled.y));
    pDC->FillSolidRect(&back, ::GetSysColor(COLOR_APPWORKSPACE));
    if (!m_pPreviewInfo) return;
    int shown = m_nZoomState == ZOOM_OUT ? static_cast<int>(m_nPages) : 1;
    double scale = Scale();
    // The bitmap holds only the printable area, which starts this far inside the paper's edge. An
    // offset of 150 printer pixels at scale 0.096 moves it 14 pixels into the page.
    CPoint offset(m_printerDC.GetDeviceCaps(PHYSICALOFFSETX), m_printerDC.GetDeviceCaps(PHYSICALOFFSETY));
    CSize printable(m_printerDC.GetDeviceCaps(HORZRES), m_printerDC.GetDeviceCaps(VERTRES));
    for (int i = 0; i < shown; ++i) {
        UINT page = m_nCurrentPage + static_cast<UINT>(i);
        // With two pages chosen and the last page current, the second place stays empty.
        if (!PageExists(page)) continue;
        CRect r = GetPageRect(i);
        CRect shadow = r;
        shadow.OffsetRect(3, 3);
        pDC->FillSolidRect(&shadow, RGB(0, 0, 0));
        pDC->FillSolidRect(&r, RGB(255, 255, 255));
        HBITMAP bitmap = RenderPage(page);
        if (bitmap) {
            CDC source;
            source.CreateCompatibleDC(&m_printerDC);
            HGDIOBJ old = source.SelectObject(bitmap);
            int x = r.left + static_cast<int>(std::lround(offset.x * scale));
            int y = r.top + static_cast<int>(std::lround(offset.y * scale));
            int w = static_cast<int>(std::lround(printable.cx * scale));
            int h = static_cast<int>(std::lround(printable.cy * scale));
            ::SetStretchBltMode(pDC->m_hDC, HALFTONE);
            // The HALFTONE mode set just above averages the source pixels. Without it, shrinking
            // would drop whole rows and columns, and thin lines and small text with them.
            pDC->StretchBlt(x, y, w, h, &source, 0, 0, printable.cx, printable.cy, SRCCOPY);
            // Taken out of the DC again, since the cached bitmap has to be free for the next paint
            // and for DeleteObject.
            source.SelectObject(old);
        }
        pDC->SelectStockObject(BLACK_PEN);
        // The hollow brush lets the border go on last without painting over the page.
        pDC->SelectStockObject(NULL_BRUSH);
        pDC->Rectangle(&r);
    }
}

void CPreviewView::OnUpdate(CView*, LPARAM, CObject*) {
    // The document changed: its pages are drawn again.
    DropPages();
    Invalidate(TRUE);
}

BOOL CPreviewView::OnEraseBkgnd(CDC*) {
    return TRUE; // OnDraw paints every pixel
}

void CPreviewView::OnSize(UINT nType, int cx, int cy) {
    CScrollView::OnSize(nType, cx, cy);
    // Size messages also arrive while the window is being created, before Start has supplied the
    // print info and the printer DC that Layout measures with.
    if (m_pPreviewInfo) Layout();
}

// --- commands -------------------------------------------------------------------------------

void CPreviewView::OnPreviewClose() {
    Close();
}

void CPreviewView::OnPreviewPrint() {
    // The view prints as it would from its own command, once the preview is gone.
    CView* view = m_pPrintView;
    // Copied to locals because Close deletes this object. The view is then checked by handle,
    // since closing may have taken it along.
    HWND handle = m_hWndPrintView;
    Close();
    if (::IsWindow(handle) && CWnd::FromHandlePermanent(handle) == view)
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}

void CPreviewView::OnNextPage() {
    // Moves by one page even with two in sight: from 3-4 to 4-5.
    SetCurrentPage(m_nCurrentPage + 1);
}

void CPreviewView::OnPrevPage() {
    // Stops at the first page before subtracting, so the unsigned number cannot wrap.
    if (m_nCurrentPage > m_pPreviewInfo->GetMinPage()) SetCurrentPage(m_nCurrentPage - 1);
}

void CPreviewView::OnNumPageChange() {
    // Bitmaps already drawn remain usable, because they are kept at printer size and only their
    // scale on the screen changes.
    m_nPages = m_nPages == 1 ? 2 : 1;
    ShowPageText();
    Layout();
    Invalidate(TRUE);
}

void CPreviewView::OnZoomIn() {
    if (m_nZoomState == ZOOM_IN) return;
    // Relies on the zoom states being consecutive numbers from ZOOM_OUT through ZOOM_MIDDLE to
    // ZOOM_IN.
    ++m_nZoomState;
    ShowPageText();
    Layout();
    Invalidate(TRUE);
}

void CPreviewView::OnZoomOut() {
    if (m_nZoomState == ZOOM_OUT) return;
    --m_nZoomState;
    ShowPageText();
    // Goes back to the origin before Layout reduces the scroll area, so the smaller page is not
    // left shifted by the old position.
    ScrollToPosition(CPoint(0, 0));
    Layout();
    Invalidate(TRUE);
}

void CPreviewView::OnUpdateNextPage(CCmdUI* pCmdUI) {
    UINT shown = m_nZoomState == ZOOM_OUT ? m_nPages : 1;
    // Tests the page after the last one in sight: with 3 and 4 shown, the button is enabled only
    // if page 5 exists.
    pCmdUI->Enable(PageExists(m_nCurrentPage + shown));
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* pCmdUI) {
    // The print info is null until Start has run, and the button stays disabled for that time.
    pCmdUI->Enable(m_pPreviewInfo && m_nCurrentPage > m_pPreviewInfo->GetMinPage());
}

void CPreviewView::OnUpdateNumPageChange(CCmdUI* pCmdUI) {
    // The label names what a click will do, not the present state.
    pCmdUI->SetText(m_nPages == 1 ? "&Two Page" : "&One Page");
    // Useful only with fitted pages, since a zoomed view shows one page whatever m_nPages says,
    // and only if the document has a second page.
    pCmdUI->Enable(m_nZoomState == ZOOM_OUT && m_pPreviewInfo &&
                   PageExists(m_pPreviewInfo->GetMinPage() + 1));
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_nZoomState != ZOOM_IN);
}

void CPreviewView::OnUpdateZoomOut(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_nZoomState != ZOOM_OUT);
}

void CPreviewView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    switch (nChar) {
    case VK_ESCAPE:
        // Close deletes this object, so nothing may follow it but the return.
        Close();
        return;
    case VK_NEXT:
        OnNextPage();
        return;
    case VK_PRIOR:
        OnPrevPage();
        return;
    default:
        CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
    }
}

void CPreviewView::OnLButtonDown(UINT, CPoint) {
    // A click zooms in a step, and from the closest view back out.
    if (m_nZoomState == ZOOM_IN) {
        // OnZoomOut goes down by one step. Starting it from the middle state makes it end at
        // ZOOM_OUT, with its scrolling and redrawing included.
        m_nZoomState = ZOOM_MIDDLE;
        OnZoomOut();
    } else {
        OnZoomIn();
    }
}

// --- the bar --------------------------------------------------------------------------------

BOOL CPreviewBar::Create(CWnd* pParentWnd) {
    struct Button {
        const char* text;
        WORD id;
    };
    // The ids are those in CPreviewView's message map, so a click ends up in its handlers.
    static const Button kButtons[] = {
        {"&Print...", AFX_ID_PREVIEW_PRINT}, {"&Next Page", AFX_ID_PREVIEW_NEXT},
        {"Pre&v Page", AFX_ID_PREVIEW_PREV}, {"&Two Page", AFX_ID_PREVIEW_NUMPAGE},
        {"Zoom &In", AFX_ID_PREVIEW_ZOOMIN}, {"Zoom &Out", AFX_ID_PREVIEW_ZOOMOUT},
        {"&Close", AFX_ID_PREVIEW_CLOSE},
    };
    constexpr short kWidth = 44, kStep = 46;
    // The template is built in memory, in dialog units. The 7 must match the number of buttons:
    // the last one starts at 2 + 6 * 46 = 278 and ends at 322, inside the width of 326.
    standin::DialogTemplateWriter w(WS_CHILD, "", 0, 0, 4 + kStep * 7, 18);
    short x = 2;
    for (const Button& b : kButtons) {
        w.Item("Button", b.text, b.id, BS_PUSHBUTTON | WS_TABSTOP, x, 2, kWidth, 14);
        x = static_cast<short>(x + kStep);
    }
    return CreateIndirect(pParentWnd, w.Get(), WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_PREVIEW_BAR);
}
