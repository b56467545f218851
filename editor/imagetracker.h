// CImageTracker: the resize and rotate handles of the picture views. The view embeds one for the
// handles on show and makes a temporary one for each drag; the tracker draws the drag outline
// (the rectangle symmetric about the picture centre, or the rotated picture rectangle) and
// chooses the handle cursors. The view runs the interaction itself (imageview.cpp).
#pragma once

#include "classlib/tracker.h"

enum ImageHandleMode {
    kHandlesHidden = 0,
    kHandlesResize = 2,
    kHandlesRotate = 3,
};

// Cursors of the resource library.
enum ImageTrackerCursor : UINT {
    kCursorResizeCentre = 126,
    kCursorRotateCentre = 203,
    kCursorRotateTopLeft = 204, // then top-right, bottom-right, bottom-left
};

class CImageTracker : public CRectTracker {
  public:
    CImageTracker();

    void SetupResize(int centreX, int centreY, int corner, int width, int height);
    void SetupRotate(int centreX, int centreY, int corner, int left, int top, int right, int bottom);
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    // Millionths of a degree, counter-clockwise on screen positive (world orientation).
    int Angle() const { return m_angle; }

    BOOL SetCursor(CWnd* pWnd, UINT nHitTest);
    void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) override;
    void DrawHandles(CDC* pDC);
    void EraseHandles(CDC* pDC);

    // The outline a resize drag shows for the rubber band R (click point to mouse): the
    // rectangle symmetric about the centre with the mouse as one corner.
    CRect ResizeOutline(const RECT& band) const;
    // The corners of the start rectangle turned about the centre towards the mouse, closed back
    // to the first; the angle (client orientation) in *angle.
    void RotateOutline(POINT mouse, POINT outline[5], int* angle) const;

  private:
    // The DC saved and set to client pixels with a black pen and no brush; the rectangle grown by
    // a pixel. The caller restores the DC.
    CRect BeginHandles(CDC* pDC, int* saved) const;

    int m_centreX = 0, m_centreY = 0;
    int m_corner = -1;
    int m_startWidth = 0, m_startHeight = 0;
    CRect m_startRect;
    int m_angle = 0;
    int m_mode = 0;
    HCURSOR m_cursors[6] = {};
};
