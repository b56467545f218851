/*
 * Scrolls a view over a drawing larger than its window. SetScrollSizes takes the sizes in logical
 * units and keeps them in pixels; UpdateBars sets the bars from these and runs again on each
 * resize once a mapping mode is set. The position is not stored in a member but read from the
 * scroll bars themselves. Bar messages and ScrollToPosition both end in ScrollToDevicePosition,
 * which moves the bars and the window's content, and OnPrepareDC shifts the drawing origin to
 * match.
 */
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

// May be called before the window exists: GetDC then gives the screen's context for the
// conversion, and the bars wait for OnSize.
void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
    m_nMapMode = nMapMode;
    m_totalLog = sizeTotal;
    // Logical units to pixels through a device context in the mapping mode.
    HDC dc = ::GetDC(m_hWnd);
    ::SetMapMode(dc, nMapMode);
    POINT sizes[3] = {{sizeTotal.cx, sizeTotal.cy}, {sizePage.cx, sizePage.cy}, {sizeLine.cx, sizeLine.cy}};
    POINT origin{0, 0};
    ::LPtoDP(dc, sizes, 3);
    ::LPtoDP(dc, &origin, 1);
    ::ReleaseDC(m_hWnd, dc);
    // Subtracting the mapped origin leaves a pure distance. The absolute value is needed because y
    // grows upwards in modes such as MM_LOENGLISH, which makes the device height negative.
    auto extent = [&](const POINT& p) { return CSize(std::abs(p.x - origin.x), std::abs(p.y - origin.y)); };
    m_totalDev = extent(sizes[0]);
    m_pageDev = extent(sizes[1]);
    m_lineDev = extent(sizes[2]);
    // A size of zero asks for a default: a total of 800 pixels gives a page of 80 and a line of 8.
    // A line is at least 1 pixel, so that an arrow click still moves.
    if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0) m_lineDev.cx = std::max<LONG>(m_pageDev.cx / 10, 1);
    if (m_lineDev.cy == 0) m_lineDev.cy = std::max<LONG>(m_pageDev.cy / 10, 1);
    if (m_hWnd) UpdateBars();
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

void CScrollView::UpdateBars() {
    CRect client;
    GetClientRect(&client);
    // A bar shows only when the total is larger than the window; else the view goes home.
    int bars[2] = {SB_HORZ, SB_VERT};
    LONG totals[2] = {m_totalDev.cx, m_totalDev.cy};
    LONG windows[2] = {client.Width(), client.Height()};
    for (int i = 0; i < 2; ++i) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE;
        if (totals[i] > windows[i]) {
            si.nMin = 0;
            // With the page set to the window's size, the bar stops at nMax - nPage + 1. For a
            // total of 500 and a window of 200 that is 499 - 200 + 1 = 300, just where the
            // drawing's end meets the window's edge.
            si.nMax = totals[i] - 1;
            si.nPage = static_cast<UINT>(windows[i]);
            ::SetScrollInfo(m_hWnd, bars[i], &si, TRUE);
            ::ShowScrollBar(m_hWnd, bars[i], TRUE);
        } else {
            ::SetScrollPos(m_hWnd, bars[i], 0, FALSE);
            ::ShowScrollBar(m_hWnd, bars[i], FALSE);
        }
    }
    // A position past the new end comes back.
    CPoint pos = GetDeviceScrollPosition();
    CPoint limit(std::max<LONG>(m_totalDev.cx - client.Width(), 0),
                 std::max<LONG>(m_totalDev.cy - client.Height(), 0));
    if (pos.x > limit.x || pos.y > limit.y)
        ScrollToDevicePosition(CPoint(std::min(pos.x, limit.x), std::min(pos.y, limit.y)));
}

CPoint CScrollView::GetDeviceScrollPosition() const {
    return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

// The result is in logical units and carries the mode's sign: scrolled down in MM_LOENGLISH, y is
// negative. Before SetScrollSizes the mode is 0, which is no valid mode, so MM_TEXT is used.
CPoint CScrollView::GetScrollPosition() const {
    CPoint pt = GetDeviceScrollPosition();
    HDC dc = ::GetDC(m_hWnd);
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    ::DPtoLP(dc, &pt, 1);
    POINT origin{0, 0};
    ::DPtoLP(dc, &origin, 1);
    ::ReleaseDC(m_hWnd, dc);
    return CPoint(pt.x - origin.x, pt.y - origin.y);
}

void CScrollView::ScrollToPosition(POINT pt) {
    HDC dc = ::GetDC(m_hWnd);
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    POINT origin{0, 0};
    ::LPtoDP(dc, &pt, 1);
    ::LPtoDP(dc, &origin, 1);
    ::ReleaseDC(m_hWnd, dc);
    // The sign is dropped, so in an upward mode a y of -100 scrolls down as expected.
    ScrollToDevicePosition(CPoint(std::abs(pt.x - origin.x), std::abs(pt.y - origin.y)));
}

void CScrollView::ScrollToDevicePosition(POINT ptDev) {
    CPoint before = GetDeviceScrollPosition();
    ::SetScrollPos(m_hWnd, SB_HORZ, ptDev.x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, ptDev.y, TRUE);
    // Windows holds a position within the bar's range, so the content moves by what the bars
    // really did. From 40 to 100 the content shifts by -60, that is, upwards.
    CPoint after = GetDeviceScrollPosition();
    if (after != before) ScrollWindow(before.x - after.x, before.y - after.y);
}

void CScrollView::OnScroll(int bar, UINT code, UINT pos) {
    CRect client;
    GetClientRect(&client);
    bool horz = bar == SB_HORZ;
    LONG page = horz ? m_pageDev.cx : m_pageDev.cy;
    LONG line = horz ? m_lineDev.cx : m_lineDev.cy;
    LONG total = horz ? m_totalDev.cx : m_totalDev.cy;
    LONG window = horz ? client.Width() : client.Height();
    LONG now = ::GetScrollPos(m_hWnd, bar);
    LONG to = now;
    // The horizontal codes share their values with these (SB_LINELEFT equals SB_LINEUP), so one
    // switch serves both bars.
    switch (code) {
    case SB_TOP:
        to = 0;
        break;
    case SB_BOTTOM:
        to = total;
        break;
    case SB_LINEUP:
        to = now - line;
        break;
    case SB_LINEDOWN:
        to = now + line;
        break;
    case SB_PAGEUP:
        to = now - page;
        break;
    case SB_PAGEDOWN:
        to = now + page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        to = static_cast<LONG>(pos);
        break;
    default:
        return;
    }
    // With a total of 500, a window of 200 and a page of 50, paging down from 280 asks for 330 and
    // gets 300. SB_BOTTOM relies on this too, as it asks for the whole total.
    to = std::clamp<LONG>(to, 0, std::max<LONG>(total - window, 0));
    // ScrollToDevicePosition sets both bars, so the other axis is passed its present value.
    CPoint dev = GetDeviceScrollPosition();
    (horz ? dev.x : dev.y) = to;
    ScrollToDevicePosition(dev);
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    OnScroll(SB_HORZ, nSBCode, nPos);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    OnScroll(SB_VERT, nSBCode, nPos);
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // A mode of 0 means that no sizes have been set, so there is nothing to show on the bars.
    if (m_nMapMode) UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    if (m_nMapMode) pDC->SetMapMode(m_nMapMode);
    // On the screen the origin moves back by the scroll position: at 100, the drawing's pixel 100
    // lands on the window's pixel 0. A printed page does not depend on where the view is scrolled.
    if (!pDC->IsPrinting()) {
        CPoint pos = GetDeviceScrollPosition();
        pDC->SetViewportOrg(-pos.x, -pos.y);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::ResizeParentToFit(BOOL bShrinkOnly) {
    CFrameWnd* frame = GetParentFrameOf(this);
    if (!frame) return;
    CRect client;
    GetClientRect(&client);
    // The frame changes by the same amount as the client area, since its borders stay as they are.
    // A total of 300 in a client width of 400 gives -100, so an outer width of 420 becomes 320.
    CSize grow(m_totalDev.cx - client.Width(), m_totalDev.cy - client.Height());
    if (bShrinkOnly) grow = CSize(std::min<LONG>(grow.cx, 0), std::min<LONG>(grow.cy, 0));
    CRect outer;
    frame->GetWindowRect(&outer);
    frame->SetWindowPos(nullptr, 0, 0, outer.Width() + grow.cx, outer.Height() + grow.cy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
