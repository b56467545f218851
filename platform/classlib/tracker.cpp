// The rectangle tracker: drawing its outline, hatching and handles, hit testing them, the sizing
// cursors, and the mouse loop that moves or resizes the rectangle or drags a rubber band.
#include "classlib/tracker.h"

#include "win32/profile.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Handles by their place on the screen: which column (0 left, 1 middle, 2 right) and row.
struct HandlePlace {
    int column, row;
};
// Indexed by hit code, corners first and then the sides. Entry 5, the right handle, is {2, 1}:
// right column, middle row.
constexpr HandlePlace kPlaces[8] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};

// While a drag may invert, m_rect can have left beyond right or top below bottom. Drawing and hit
// testing work on this ordered copy and leave m_rect as it is.
CRect Normalized(const CRect& r) {
    CRect n = r;
    n.NormalizeRect();
    return n;
}

} // namespace

CRectTracker::CRectTracker() {
    // The system's in-place border width sets the handles' size, as for OLE items.
    m_nHandleSize = static_cast<int>(GetProfileIntA("windows", "oleinplaceborderwidth", 4));
    // A zero or negative setting would give handles without an area, so it falls back to 4.
    if (m_nHandleSize < 1) m_nHandleSize = 4;
    // With handles of 4 the least size is 8 by 8, room for two handles side by side.
    m_sizeMin = CSize(m_nHandleSize * 2, m_nHandleSize * 2);
}

CRectTracker::CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : CRectTracker() {
    m_rect = *lpSrcRect;
    m_nStyle = nStyle;
}

int CRectTracker::GetHandleSize(LPCRECT lpRect) const {
    // Handles never take more than half of a small rectangle.
    CRect r = Normalized(lpRect ? CRect(*lpRect) : m_rect);
    int size = m_nHandleSize;
    // A 6 by 20 rectangle with handles of 4 gets min(4, 3, 10) = 3, and an empty one still gets 1.
    // Outside handles take no room from the rectangle and keep their full size.
    if (!(m_nStyle & resizeOutside)) size = std::max(1, std::min({size, r.Width() / 2, r.Height() / 2}));
    return std::max(size, 1);
}

void CRectTracker::GetTrueRect(LPRECT lpTrueRect) const {
    CRect r = Normalized(m_rect);
    if (m_nStyle & (resizeOutside | hatchedBorder)) {
        // One less than the handle size, so that outside handles and the hatched border share a
        // pixel with the rectangle's edge: a size of 4 grows it by 3.
        int by = GetHandleSize() - 1;
        r.InflateRect(by, by);
    }
    // The outline is drawn one pixel outside.
    if (m_nStyle & (solidLine | dottedLine)) r.InflateRect(1, 1);
    *lpTrueRect = r;
}

// Translates between a handle's name in m_rect, which may be inverted, and its place on the
// screen. With both axes inverted, hitTopLeft becomes hitTopRight and then hitBottomRight. Codes
// that are not handles pass through unchanged.
int CRectTracker::NormalizeHit(int nHandle) const {
    if (nHandle < hitTopLeft || nHandle > hitLeft) return nHandle;
    static const int kMirrorX[8] = {hitTopRight, hitTopLeft, hitBottomLeft, hitBottomRight,
                                    hitTop,      hitLeft,    hitBottom,     hitRight};
    static const int kMirrorY[8] = {hitBottomLeft, hitBottomRight, hitTopRight, hitTopLeft,
                                    hitBottom,     hitRight,       hitTop,      hitLeft};
    if (m_rect.right < m_rect.left) nHandle = kMirrorX[nHandle];
    if (m_rect.bottom < m_rect.top) nHandle = kMirrorY[nHandle];
    return nHandle;
}

void CRectTracker::GetHandleRect(int nHandle, CRect* pHandleRect) const {
    CRect r = Normalized(m_rect);
    int size = GetHandleSize();
    if (m_nStyle & resizeOutside) r.InflateRect(size - 1, size - 1);
    HandlePlace place = kPlaces[NormalizeHit(nHandle) & 7];
    // Middle handles are centred: with left 10, width 100 and size 4, x is 10 + 48 = 58.
    int x = place.column == 0 ? r.left : place.column == 2 ? r.right - size : r.left + (r.Width() - size) / 2;
    int y = place.row == 0 ? r.top : place.row == 2 ? r.bottom - size : r.top + (r.Height() - size) / 2;
    pHandleRect->SetRect(x, y, x + size, y + size);
}

// Bit i stands for hit code i, so 0x50 is handles 4 and 6 and 0xA0 is 5 and 7. With handles of 4 a
// side needs more than 16 pixels before its middle handle appears. The absolute values allow for
// an inverted rectangle.
UINT CRectTracker::GetHandleMask() const {
    UINT mask = 0x0F; // the corners
    int size = m_nHandleSize * 3;
    if (std::abs(m_rect.Width()) - size > 4) mask |= 0x50;  // top and bottom
    if (std::abs(m_rect.Height()) - size > 4) mask |= 0xA0; // right and left
    return mask;
}

// Handles are tried before the inside because they may lie on top of it, and corners before sides,
// so the lower code wins where two overlap. The result names the handle in m_rect's terms, not by
// its place on the screen.
int CRectTracker::HitTestHandles(CPoint point) const {
    CRect whole;
    GetTrueRect(&whole);
    if (!whole.PtInRect(point)) return hitNothing;
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect handle;
            GetHandleRect(i, &handle);
            if (handle.PtInRect(point)) return i;
        }
    }
    // The hatched border moves the rectangle like its inside.
    if (m_nStyle & hatchedBorder) return hitMiddle;
    CRect inside = Normalized(m_rect);
    if (m_nStyle & (solidLine | dottedLine)) inside.InflateRect(1, 1);
    return inside.PtInRect(point) ? hitMiddle : hitNothing;
}

int CRectTracker::HitTest(CPoint point) const {
    return HitTestHandles(point);
}

BOOL CRectTracker::SetCursor(CWnd* pWnd, UINT nHitTest) const {
    if (nHitTest != HTCLIENT || !pWnd) return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    pWnd->ScreenToClient(&point);
    int hit = HitTestHandles(point);
    if (hit < 0) return FALSE;
    LPCSTR cursor = IDC_SIZEALL;
    // The cursor has to match the place on the screen. After one inversion the top left handle
    // sits at the top right and needs the other diagonal.
    switch (NormalizeHit(hit)) {
    case hitTopLeft:
    case hitBottomRight:
        cursor = IDC_SIZENWSE;
        break;
    case hitTopRight:
    case hitBottomLeft:
        cursor = IDC_SIZENESW;
        break;
    case hitTop:
    case hitBottom:
        cursor = IDC_SIZENS;
        break;
    case hitLeft:
    case hitRight:
        cursor = IDC_SIZEWE;
        break;
    default:
        break;
    }
    ::SetCursor(::LoadCursorA(nullptr, cursor));
    return TRUE;
}

void CRectTracker::Draw(CDC* pDC) const {
    int saved = pDC->SaveDC();
    // The rectangle and handle sizes are in device pixels, so the caller's mapping mode and
    // origins must not apply. RestoreDC brings them back at the end.
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(0, 0);
    pDC->SetWindowOrg(0, 0);
    CRect r = Normalized(m_rect);
    if (m_nStyle & (solidLine | dottedLine)) {
        CPen pen(m_nStyle & solidLine ? PS_SOLID : PS_DOT, 0, RGB(0, 0, 0));
        pDC->SelectObject(&pen);
        pDC->SelectStockObject(NULL_BRUSH);
        pDC->SetROP2(R2_COPYPEN);
        pDC->SetBkMode(OPAQUE);
        pDC->SetBkColor(RGB(255, 255, 255));
        CRect outline = r;
        outline.InflateRect(1, 1);
        pDC->Rectangle(&outline);
        // Takes the pen out of the device context before its destructor runs, since GDI does not
        // delete a selected pen.
        pDC->SelectStockObject(BLACK_PEN);
    }
    if (m_nStyle & (hatchInside | hatchedBorder)) {
        CBrush hatch;
        hatch.CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
        pDC->SetBkMode(TRANSPARENT);
        if (m_nStyle & hatchInside) pDC->FillRect(&r, &hatch);
        if (m_nStyle & hatchedBorder) {
            int by = GetHandleSize() - 1;
            CRect outer = r;
            outer.InflateRect(by, by);
            // Top and bottom strips span the full width and the side strips fit between them, so
            // no corner is hatched twice. With a handle size of 1 all four are empty.
            CRect sides[4] = {{outer.left, outer.top, outer.right, r.top},
                              {outer.left, r.bottom, outer.right, outer.bottom},
                              {outer.left, r.top, r.left, r.bottom},
                              {r.right, r.top, outer.right, r.bottom}};
            for (const CRect& side : sides)
                if (!side.IsRectEmpty()) pDC->FillRect(&side, &hatch);
        }
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect handle;
            GetHandleRect(i, &handle);
            pDC->FillSolidRect(&handle, RGB(0, 0, 0));
        }
    }
    pDC->RestoreDC(saved);
}

void CRectTracker::DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) {
    // An inverted frame: drawing the same one again takes it away.
    CRect r = Normalized(CRect(*lpRect));
    if (pWndClipTo && pWnd && pWndClipTo != pWnd) {
        pWnd->ClientToScreen(&r);
        pWndClipTo->ScreenToClient(&r);
    }
    // A rubber band starts with no width or height; taking at least 1 keeps it visible as a dot or
    // line.
    int w = std::max<LONG>(r.Width(), 1), h = std::max<LONG>(r.Height(), 1);
    pDC->PatBlt(r.left, r.top, w, 1, DSTINVERT);
    if (h > 1) pDC->PatBlt(r.left, r.top + h - 1, w, 1, DSTINVERT);
    // The side lines leave out the first and last rows, because inverting a corner pixel twice
    // would make it vanish.
    if (h > 2) {
        pDC->PatBlt(r.left, r.top + 1, 1, h - 2, DSTINVERT);
        if (w > 1) pDC->PatBlt(r.left + w - 1, r.top + 1, 1, h - 2, DSTINVERT);
    }
    m_rectLast = r;
}

// Hands out pointers into m_rect for the edges that the handle moves, so the loop can write mouse
// positions straight through them. An axis the handle leaves alone gets a null pointer and a start
// value of 0.
void CRectTracker::GetModifyPointers(int nHandle, LONG** ppx, LONG** ppy, LONG* px, LONG* py) {
    LONG* xs[8] = {&m_rect.left, &m_rect.right, &m_rect.right, &m_rect.left,
                   nullptr,      &m_rect.right, nullptr,       &m_rect.left};
    LONG* ys[8] = {&m_rect.top, &m_rect.top, &m_rect.bottom, &m_rect.bottom,
                   &m_rect.top, nullptr,     &m_rect.bottom, nullptr};
    if (nHandle == hitMiddle) {
        // Moving: the top-left corner follows the mouse, the size stays.
        *ppx = &m_rect.left;
        *ppy = &m_rect.top;
    } else {
        *ppx = xs[nHandle & 7];
        *ppy = ys[nHandle & 7];
    }
    if (px) *px = *ppx ? **ppx : 0;
    if (py) *py = *ppy ? **ppy : 0;
}

void CRectTracker::AdjustRect(int nHandle, LPRECT lpRect) {
    if (nHandle < hitTopLeft || nHandle > hitLeft) return;
    // The edges each handle moves: -1 none, 0 the low edge (left, top), 1 the high one.
    static const int kXEdge[8] = {0, 1, 1, 0, -1, 1, -1, 0};
    static const int kYEdge[8] = {0, 0, 1, 1, 0, -1, 1, -1};
    // The moved edge keeps the least size from the other edge, on the side it is on (the
    // upright side when inversion is not allowed).
    auto keep = [&](LONG& low, LONG& high, int edge, LONG least) {
        if (edge < 0) return;
        LONG& moved = edge ? high : low;
        LONG other = edge ? low : high;
        int sign = edge ? 1 : -1;
        LONG d = moved - other;
        // Take the right edge with left at 100 and a least size of 8. Without inversion, 103 and
        // 97 both become 108; with it, 103 becomes 108 and 97 becomes 92. When both edges coincide
        // the upright side is used.
        if (m_bAllowInvert) {
            if (std::labs(d) >= least) return;
            if (d != 0) sign = d > 0 ? 1 : -1;
        } else if (d * sign >= least) {
            return;
        }
        moved = other + sign * least;
    };
    keep(lpRect->left, lpRect->right, kXEdge[nHandle], m_sizeMin.cx);
    keep(lpRect->top, lpRect->bottom, kYEdge[nHandle], m_sizeMin.cy);
}

BOOL CRectTracker::Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert, CWnd* pWndClipTo) {
    int hit = HitTestHandles(point);
    if (hit < 0) return FALSE;
    m_bAllowInvert = bAllowInvert;
    return TrackHandle(hit, pWnd, point, pWndClipTo);
}

// Starts from an empty rectangle at the point and drags its bottom right corner. The old m_rect is
// lost even on a cancel, which restores the empty one.
BOOL CRectTracker::TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert) {
    m_bAllowInvert = bAllowInvert;
    m_rect.SetRect(point.x, point.y, point.x, point.y);
    return TrackHandle(hitBottomRight, pWnd, point, nullptr);
}

BOOL CRectTracker::TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo) {
    // A capture already held means another mouse operation is running, so tracking does not start.
    if (!pWnd || ::GetCapture()) return FALSE;
    pWnd->SetCapture();
    // Paints what is pending first, so that the inverted frame goes over a finished picture.
    pWnd->UpdateWindow();
    CRect saved = m_rect;
    LONG *px, *py;
    LONG startX, startY;
    GetModifyPointers(nHandle, &px, &py, &startX, &startY);
    // Where the mouse holds the edge, relative to the edge itself.
    LONG offX = point.x - startX, offY = point.y - startY;
    LONG width = m_rect.Width(), height = m_rect.Height();
    CWnd* drawOn = pWndClipTo ? pWndClipTo : pWnd;
    // Handles, not objects, after the loop: a message it passes on may destroy the windows.
    HWND wnd = pWnd->m_hWnd, drawWnd = drawOn->m_hWnd;
    CDC* pDC = drawOn->GetDC();
    HDC drawDC = pDC->m_hDC;
    bool drawn = false, cancelled = false;
    for (;;) {
        MSG msg;
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
            cancelled = true;
            break;
        }
        // Without the capture the button's release could go unseen, so losing it ends the drag as
        // a cancel.
        if (::GetCapture() != wnd) {
            cancelled = true;
            break;
        }
        bool done = false;
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            CRect old = m_rect;
            if (px) *px = GET_X_LPARAM(msg.lParam) - offX;
            if (py) *py = GET_Y_LPARAM(msg.lParam) - offY;
            if (nHandle == hitMiddle) {
                m_rect.right = m_rect.left + width;
                m_rect.bottom = m_rect.top + height;
            }
            AdjustRect(nHandle, &m_rect);
            done = msg.message == WM_LBUTTONUP;
            // The old frame is erased before OnChangedRect runs and the new one is drawn after it,
            // so the callback finds no frame on the screen. A button release erases without
            // drawing again.
            if (!old.EqualRect(&m_rect) || done) {
                if (drawn) {
                    m_bErase = TRUE;
                    m_bFinalErase = done;
                    DrawTrackerRect(&old, pWndClipTo, pDC, pWnd);
                    drawn = false;
                }
                OnChangedRect(old);
            }
            if (!done && !drawn) {
                m_bErase = FALSE;
                m_bFinalErase = FALSE;
                DrawTrackerRect(&m_rect, pWndClipTo, pDC, pWnd);
                drawn = true;
            }
            break;
        }
        case WM_KEYDOWN:
            // Other keys are swallowed while the drag lasts; only Escape ends it.
            if (msg.wParam != VK_ESCAPE) break;
            cancelled = done = true;
            break;
        case WM_RBUTTONDOWN:
            cancelled = done = true;
            break;
        default:
            ::DispatchMessageA(&msg);
            break;
        }
        if (done) break;
    }
    bool alive = ::IsWindow(wnd) && ::IsWindow(drawWnd);
    // A cancel leaves the frame on the screen. It must be erased at the current m_rect, before the
    // saved rectangle is put back, or the inversion would not match.
    if (drawn && alive) {
        m_bErase = m_bFinalErase = TRUE;
        DrawTrackerRect(&m_rect, pWndClipTo, pDC, pWnd);
    }
    m_bErase = m_bFinalErase = FALSE;
    ::ReleaseDC(drawWnd, drawDC);
    // Checks the owner first, so as not to release a capture that another window has taken
    // meanwhile.
    if (alive && ::GetCapture() == wnd) ::ReleaseCapture();
    if (cancelled) {
        m_rect = saved;
        return FALSE;
    }
    // A drag that ends where it began also returns FALSE.
    return !saved.EqualRect(&m_rect);
}
