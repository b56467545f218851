// The handles' tracker: outlines of the resize and rotate drags, the handles drawn on the picture
// rectangle and erased to the white page, and the cursors over them.
#include "imagetracker.h"

#include "transfo.h"

#include "classlib/app.h"

#include <cstdlib>

namespace {

// The screen corner of a rectangle by handle number (0 top-left, clockwise).
POINT ScreenCorner(const CRect& r, int corner) {
    // Works on a normalised copy, so a rectangle with swapped sides still yields the corner seen
    // on screen. Any code not listed, such as the initial -1, gives the top-left.
    CRect n = r;
    n.NormalizeRect();
    switch (corner) {
    case CRectTracker::hitTopRight:
        return {n.right, n.top};
    case CRectTracker::hitBottomRight:
        return {n.right, n.bottom};
    case CRectTracker::hitBottomLeft:
        return {n.left, n.bottom};
    default:
        return {n.left, n.top};
    }
}

} // namespace

CImageTracker::CImageTracker() {
    // SetCursor indexes this order: slots 0 and 1 are the centre cursors, and 2 plus the corner
    // code picks a rotate corner, so bottom-right (2) takes slot 4, id 206.
    static const UINT kIds[6] = {kCursorResizeCentre,      kCursorRotateCentre,
                                 kCursorRotateTopLeft,     kCursorRotateTopLeft + 1,
                                 kCursorRotateTopLeft + 2, kCursorRotateTopLeft + 3};
    HINSTANCE resources = AfxGetResourceHandle();
    for (int i = 0; i < 6; ++i)
        m_cursors[i] = ::LoadCursorA(resources, MAKEINTRESOURCEA(kIds[i]));
}

void CImageTracker::SetupResize(int centreX, int centreY, int corner, int width, int height) {
    m_centreX = centreX;
    m_centreY = centreY;
    m_corner = corner;
    m_startWidth = width;
    m_startHeight = height;
    m_mode = kHandlesResize;
}

void CImageTracker::SetupRotate(int centreX, int centreY, int corner, int left, int top, int right,
                                int bottom) {
    m_centreX = centreX;
    m_centreY = centreY;
    m_corner = corner;
    m_startRect.SetRect(left, top, right, bottom);
    m_startWidth = std::abs(right - left);
    m_startHeight = std::abs(bottom - top);
    m_mode = kHandlesRotate;
}

// The band's right and bottom are the mouse; the opposite side moves the other way by the same
// amount, so the size changes by twice the drag. With W = 200 and the left corner dragged from x =
// 100 to 80, w is -20 and left becomes 200 + 40 + 80 = 320: the outline spans 80 to 320, still
// centred on 200. Left may exceed right, and h is negative for a downward drag. The centre holds
// only if the band starts on the corner itself.
CRect CImageTracker::ResizeOutline(const RECT& band) const {
    int w = band.right - band.left, h = band.top - band.bottom;
    int W = m_startWidth, H = m_startHeight;
    bool leftCorner = m_corner == hitTopLeft || m_corner == hitBottomLeft;
    bool topCorner = m_corner == hitTopLeft || m_corner == hitTopRight;
    int left = leftCorner ? W - 2 * w + band.right : band.right - W - 2 * w;
    int top = topCorner ? H + 2 * h + band.bottom : 2 * h - H + band.bottom;
    return CRect(left, top, band.right, band.bottom);
}

void CImageTracker::RotateOutline(POINT mouse, POINT outline[5], int* angle) const {
    POINT grabbed = ScreenCorner(m_startRect, m_corner);
    *angle = GeoVectorAngle(m_centreX, m_centreY, grabbed.x, grabbed.y, mouse.x, mouse.y);
    outline[0] = {m_startRect.left, m_startRect.top};
    outline[1] = {m_startRect.right, m_startRect.top};
    outline[2] = {m_startRect.right, m_startRect.bottom};
    outline[3] = {m_startRect.left, m_startRect.bottom};
    // Copied before the transform, so all five points turn together and the polyline closes
    // exactly.
    outline[4] = outline[0];
    TransfoMatrix m;
    TransfoIdentity(&m);
    TransfoRotateAbout(&m, *angle, m_centreX, m_centreY);
    TransfoApply(outline, &m, 5);
}

// Every mode but resize takes the rotate path, which also refreshes m_angle; Angle() therefore
// reports the last outline drawn.
void CImageTracker::DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) {
    if (m_mode == kHandlesResize) {
        CRect outline = ResizeOutline(*lpRect);
        CRectTracker::DrawTrackerRect(&outline, pWndClipTo, pDC, pWnd);
        return;
    }
    POINT outline[5];
    int angle = 0;
    RotateOutline({lpRect->right, lpRect->bottom}, outline, &angle);
    int saved = pDC->SaveDC();
    // White with exclusive-or inverts the pixels, so drawing the same outline a second time
    // removes it.
    pDC->SelectStockObject(WHITE_PEN);
    pDC->SetROP2(R2_XORPEN);
    pDC->Polyline(outline, 5);
    pDC->RestoreDC(saved);
    // Client y grows downwards: the world's sense of turning is the opposite.
    m_angle = -angle;
}

BOOL CImageTracker::SetCursor(CWnd* pWnd, UINT nHitTest) {
    (void)nHitTest;
    CPoint point;
    ::GetCursorPos(&point);
    pWnd->ScreenToClient(&point);
    int hit = HitTest(point);
    if (hit < 0) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return FALSE;
    }
    hit = NormalizeHit(hit);
    // Over an edge handle the cursor stays as it is, yet TRUE reports it as handled.
    if (hit >= hitTop && hit <= hitLeft) return TRUE;
    if (m_mode == kHandlesResize && hit == hitMiddle) {
        ::SetCursor(m_cursors[0]);
        return TRUE;
    }
    if (m_mode == kHandlesRotate) {
        if (hit == hitMiddle) {
            ::SetCursor(m_cursors[1]);
            return TRUE;
        }
        if (hit >= hitTopLeft && hit <= hitBottomLeft) {
            ::SetCursor(m_cursors[2 + hit]);
            return TRUE;
        }
    }
    // Corners in resize mode end here and get the base class's cursors; HTCLIENT is passed
    // whatever hit code came in.
    return CRectTracker::SetCursor(pWnd, HTCLIENT);
}

CRect CImageTracker::BeginHandles(CDC* pDC, int* saved) const {
    *saved = pDC->SaveDC();
    pDC->SetMapMode(MM_TEXT);
    // m_rect is in client pixels, so the view's mapping and origins must be out of force before
    // anything is drawn from it.
    pDC->SetViewportOrg(0, 0);
    pDC->SetWindowOrg(0, 0);
    pDC->SelectStockObject(BLACK_PEN);
    pDC->SelectStockObject(NULL_BRUSH);
    CRect r = m_rect;
    r.NormalizeRect();
    // Rectangle leaves out its right and bottom edges: 10 to 110 grows to 9 to 111 and is framed
    // on pixels 9 and 110, just outside the picture.
    r.InflateRect(1, 1);
    return r;
}

void CImageTracker::DrawHandles(CDC* pDC) {
    int saved;
    CRect r = BeginHandles(pDC, &saved);
    if (m_nStyle & (solidLine | dottedLine)) {
        pDC->SetROP2(R2_COPYPEN);
        pDC->Rectangle(&r);
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        for (int i = hitTopLeft; i <= hitBottomLeft; ++i) {
            CRect handle;
            GetHandleRect(i, &handle);
            pDC->FillSolidRect(&handle, RGB(0, 0, 0));
        }
    }
    pDC->RestoreDC(saved);
}

// Needs the same m_rect the handles were drawn with, so erase before moving it. Pixels beneath
// turn white and are not restored.
void CImageTracker::EraseHandles(CDC* pDC) {
    int saved;
    CRect r = BeginHandles(pDC, &saved);
    // R2_WHITE ignores the pen's colour, so the black pen chosen in BeginHandles paints white.
    pDC->SetROP2(R2_WHITE);
    pDC->Rectangle(&r);
    for (int i = hitTopLeft; i <= hitLeft; ++i) {
        CRect handle;
        GetHandleRect(i, &handle);
        pDC->FillSolidRect(&handle, RGB(255, 255, 255));
    }
    pDC->RestoreDC(saved);
}
