// CRectTracker: a rectangle on a window with an outline, a hatched border and resize handles;
// hit testing, cursors over the handles, and tracking the mouse to move or resize it or to drag a
// rubber band. m_rect may be inverted (right < left, bottom < top); handle numbers then follow
// m_rect's corners, and NormalizeHit turns them into the corners seen on the screen.
#pragma once

#include "classlib/gdiobj.h"
#include "classlib/wnd.h"

class CRectTracker {
  public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker();
    CRectTracker(LPCRECT lpSrcRect, UINT nStyle);
    virtual ~CRectTracker() = default;

    UINT m_nStyle = 0;
    CRect m_rect;
    CSize m_sizeMin;   // the smallest size resizing leaves
    int m_nHandleSize; // pixels

    void Draw(CDC* pDC) const;
    // The rectangle with everything drawn around it (handles outside, the hatched border).
    void GetTrueRect(LPRECT lpTrueRect) const;
    // Over a handle or the inside, sets the matching sizing cursor: TRUE; else FALSE.
    BOOL SetCursor(CWnd* pWnd, UINT nHitTest) const;
    // From a press at point: drags the handle or the whole rectangle until the button is
    // released (TRUE when m_rect changed) or Escape or the right button cancel (m_rect as it
    // was, FALSE).
    BOOL Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd* pWndClipTo = nullptr);
    // A new rectangle from point to where the button is released; TRUE unless cancelled or
    // left where it started.
    BOOL TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert = TRUE);
    int HitTest(CPoint point) const;
    // The handle of m_rect turned into the one seen there on the screen.
    int NormalizeHit(int nHandle) const;
    // The screen rectangle of a handle (0-7).
    void GetHandleRect(int nHandle, CRect* pHandleRect) const;

    // Draws (and, drawn again, erases) the outline while tracking; m_bErase says which.
    virtual void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd);
    // Keeps a tracked rectangle at least m_sizeMin (and upright unless inversion is allowed).
    virtual void AdjustRect(int nHandle, LPRECT lpRect);
    virtual void OnChangedRect(const CRect& rectOld) { (void)rectOld; }
    // Which handles exist: bit n for handle n; the side handles only when there is room.
    virtual UINT GetHandleMask() const;

  protected:
    BOOL m_bAllowInvert = FALSE;
    BOOL m_bErase = FALSE;      // the outline being drawn erases the last one
    BOOL m_bFinalErase = FALSE; // the last erase of a tracking
    CRect m_rectLast;           // the last outline drawn

    virtual int GetHandleSize(LPCRECT lpRect = nullptr) const;
    BOOL TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo);
    int HitTestHandles(CPoint point) const;
    // The fields of m_rect a handle moves (none for a side's other axis).
    void GetModifyPointers(int nHandle, LONG** ppx, LONG** ppy, LONG* px, LONG* py);
};
