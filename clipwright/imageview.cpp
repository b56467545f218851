// The image view base: the world <-> client mapping, the zoom geometry and commands, rubber-band
// zoom, scrolling that paints once when it ends, keys, cursors, the handles' interaction and the
// transform commands that the derived view carries out.
#include "imageview.h"

#include "dialogviewer.h"
#include "hostproto.h"
#include "kvxapp.h"
#include "mainframe.h"
#include "transfo.h"

#include "classlib/app.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- geometry -----------------------------------------------------------------------------

namespace {

// Free functions turn a wanted world rectangle into a ViewMapping and scroll-bar ranges; the view
// takes these over in ApplyZoomRect, and OnPrepareDC gives the same mapping to device contexts.
// Zoom commands set m_cancelRequested and post a message, so the work starts after a running
// drawing has returned. Scrolling shifts pixels at once and collects the missing area in
// m_invalid, which the end of the scroll invalidates. The test here tells whether a recorded
// scroll still belongs to the mapping: origin and scales must equal exactly what NoteScroll
// stored.
bool Scrolled(const ViewMapping& m) {
    return (m.scrolled.x != 0 || m.scrolled.y != 0) && m.windowOrg.x == m.scrolledOrg.x &&
           m.windowOrg.y == m.scrolledOrg.y && m.scaleX == m.scrolledScaleX && m.scaleY == m.scrolledScaleY;
}

} // namespace

// While a recorded scroll holds, the mapping stays anchored at the world point where scrolling
// began, and AnchorClient moves by whole pixels instead. Points then shift by the pixels that
// ScrollWindow moved, and no rounding piles up over many steps.
POINT ViewMapping::AnchorWorld() const {
    return Scrolled(*this) ? scrollStart : windowOrg;
}

POINT ViewMapping::AnchorClient() const {
    if (!Scrolled(*this)) return viewportOrg;
    return {viewportOrg.x + scrolled.x, viewportOrg.y + scrolled.y};
}

// Call this on the new mapping once its origin and scales are final, since they are stored as the
// key that Scrolled compares. If the mapping before was already scrolled, distances add up from
// the same start, so two steps of -3 give -6; otherwise counting begins at its origin.
void ViewMapping::NoteScroll(const ViewMapping& before, int dx, int dy) {
    const bool going = Scrolled(before);
    scrollStart = going ? before.scrollStart : before.windowOrg;
    scrolled = going ? before.scrolled : POINT{0, 0};
    scrolled.x += dx;
    scrolled.y += dy;
    scrolledOrg = windowOrg;
    scrolledScaleX = scaleX;
    scrolledScaleY = scaleY;
}

POINT ViewMapping::WorldToClient(int32_t wx, int32_t wy) const {
    const POINT world = AnchorWorld(), client = AnchorClient();
    return {static_cast<LONG>(client.x + (wx - world.x) / scaleX),
            static_cast<LONG>(client.y - (wy - world.y) / scaleY)};
}

POINT ViewMapping::ClientToWorld(int cx, int cy) const {
    const POINT world = AnchorWorld(), client = AnchorClient();
    return {static_cast<LONG>(world.x + (cx - client.x) * scaleX),
            static_cast<LONG>(world.y - (cy - client.y) * scaleY)};
}

RECT ViewMapping::WorldToClientRect(const WorldRect& world) const {
    POINT a = WorldToClient(world.left, world.top), b = WorldToClient(world.right, world.bottom);
    // Top takes the greater y, as in world rectangles. With scale 1 and both origins at 0, world
    // {0, 100, 200, 0} gives {0, 0, 200, -100}. IsRectEmpty calls that empty, so code that
    // measures or inflates such a rectangle has to normalise it first.
    return {std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
}

WorldRect ViewMapping::ClientToWorldRect(const RECT& client) const {
    POINT a = ClientToWorld(client.left, client.top), b = ClientToWorld(client.right, client.bottom);
    return {std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
}

WorldRect ViewMapping::VisibleRect() const {
    // Right and top are computed from left and bottom, so an odd extent loses nothing to the
    // halving: origin 10 and extent 5 give 8 to 13.
    int32_t left = windowOrg.x - windowExt.cx / 2, bottom = windowOrg.y - windowExt.cy / 2;
    return {left, bottom + windowExt.cy, left + windowExt.cx, bottom};
}

namespace {

// Shifts [low, high] back inside the screen's world range, cutting what still passes it.
void LimitSpan(int32_t* low, int32_t* high) {
    if (*low < -kWorldLimit) {
        *high += -kWorldLimit - *low;
        *low = -kWorldLimit;
        *high = std::min(*high, kWorldLimit);
    } else if (*high > kWorldLimit) {
        *low -= *high - kWorldLimit;
        *high = kWorldLimit;
        *low = std::max(*low, -kWorldLimit);
    }
}

// One bar: the range moves with the origin; a picture narrower than the view has no bar.
void SetBar(int32_t span, int32_t visible, int32_t pictureSize, LONG* origin, ViewScrollBar* bar) {
    // The origin may be written too: for a picture that fits, the view can be put back to 0. For a
    // larger one, picture 1000, view 400 and origin 100 give a span of 600 and a range of -200 to
    // 400, with the origin in its middle.
    span -= visible;
    if (span < 1) {
        if (*origin + visible / 2 < pictureSize / 2 || *origin - visible / 2 > pictureSize / 2) *origin = 0;
        span = 0;
        bar->active = FALSE;
    } else {
        bar->active = TRUE;
    }
    bar->minimum = *origin - span / 2;
    bar->maximum = bar->minimum + span;
    bar->hasPosition = span != 0;
}

} // namespace

BOOL ZoomRectGeometry(WorldRect rect, SIZE client, SIZE pixelsPerInch, const PictureExtent& picture,
                      ViewMapping* mapping, ViewScrollBar* horizontal, ViewScrollBar* vertical) {
    // An empty client, like a rectangle without width or height further down, returns before the
    // mapping is written, so the caller's view stays as it was.
    if (client.cx == 0 || client.cy == 0) return FALSE;
    // LimitSpan needs low <= high, and a rubber band may be dragged in either direction.
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.bottom > rect.top) std::swap(rect.bottom, rect.top);
    LimitSpan(&rect.left, &rect.right);
    LimitSpan(&rect.bottom, &rect.top);
    int32_t w = rect.right - rect.left, h = rect.top - rect.bottom;
    if (w == 0 || h == 0) return FALSE;
    POINT origin = {rect.left + w / 2, rect.bottom + h / 2};

    // At most one pixel per world unit.
    w = std::max<int32_t>(w, client.cx);
    h = std::max<int32_t>(h, client.cy);
    // The client's size in inches. The side that is too short is stretched until the rectangle has
    // the client's shape: 960 x 480 pixels at 96 dpi are 10 x 5 inches, so 1000 x 1000 becomes
    // 2000 x 1000 and both scales are 2000 / 960. If the stretched side passes kWorldSpan, it is
    // cut to that and the other follows in proportion.
    double m = static_cast<double>(client.cx) / pixelsPerInch.cx;
    double u = static_cast<double>(client.cy) / pixelsPerInch.cy;
    if (static_cast<double>(w) / h > m / u) {
        h = static_cast<int32_t>(w / m * u);
        if (h > kWorldSpan) {
            h = kWorldSpan;
            w = static_cast<int32_t>(kWorldSpan / u * m);
        }
    } else {
        w = static_cast<int32_t>(h / u * m);
        if (w > kWorldSpan) {
            w = kWorldSpan;
            h = static_cast<int32_t>(kWorldSpan / m * u);
        }
    }
    mapping->windowOrg = origin;
    mapping->scaleX = static_cast<double>(w) / client.cx;
    mapping->scaleY = static_cast<double>(h) / client.cy;
    mapping->windowExt = {w, h};
    // Comes last, because it reads the new extent and may still move windowOrg.
    ZoomScrollBars(picture, mapping, horizontal, vertical);
    return TRUE;
}

void ZoomScrollBars(const PictureExtent& picture, ViewMapping* mapping, ViewScrollBar* horizontal,
                    ViewScrollBar* vertical) {
    const int32_t w = mapping->windowExt.cx, h = mapping->windowExt.cy;
    SetBar(picture.width, w, picture.width, &mapping->windowOrg.x, horizontal);
    // The range is centred on the origin, so minimum + maximum is twice the origin, and the
    // picture's centre is taken off that. Picture 1000 about 0, view 400, origin 100: position 200
    // in -200 to 400 is two thirds along, just as 100 is two thirds of the way from -300 to 300.
    if (horizontal->hasPosition)
        horizontal->position =
            horizontal->minimum + horizontal->maximum - picture.bounds.left - picture.width / 2;
    SetBar(picture.height, h, picture.height, &mapping->windowOrg.y, vertical);
    // The bar counts downward and world y upward, so the thumb stands at the picture's centre
    // while the range moves: a higher origin raises the range and brings the thumb nearer the top.
    if (vertical->hasPosition) vertical->position = picture.height / 2 + picture.bounds.bottom;
}

BOOL ScrollTargetRect(BOOL vertical, UINT code, int thumb, int position, const ViewMapping& mapping,
                      const PictureExtent& picture, WorldRect* target) {
    WorldRect r = mapping.VisibleRect();
    const WorldRect& p = picture.bounds;
    if (!vertical) {
        int32_t w = mapping.windowExt.cx;
        // A line is a sixteenth of the visible size and a page half of it; the floor of 1 keeps
        // even a tiny view moving.
        int32_t line = std::max(1, w / 16), page = std::max(1, w / 2), d = 0;
        switch (code) {
        case SB_LINELEFT:
            d = -line;
            break;
        case SB_LINERIGHT:
            d = line;
            break;
        case SB_PAGELEFT:
            d = -page;
            break;
        case SB_PAGERIGHT:
            d = page;
            break;
        case SB_THUMBPOSITION:
            // A step of the thumb is the same step of the origin. The vertical case has the signs
            // reversed, as its bar runs against world y.
            d = thumb - position;
            break;
        case SB_LEFT:
            d = p.left - r.left;
            break;
        case SB_RIGHT:
            d = p.right - r.right;
            break;
        default:
            // Other codes, SB_THUMBTRACK among them, leave target unwritten, so dragging the thumb
            // moves the picture only when it is let go.
            return FALSE;
        }
        r.left += d;
        r.right += d;
        int32_t margin = picture.width / 16;
        // The view may pass the picture's edge by a sixteenth of the picture's width. Beyond that
        // both sides are pushed back by the same amount, which keeps the extent: for a picture
        // from -800 to 800 the left side stops at -900.
        if (r.left < p.left - margin) {
            r.right += p.left - margin - r.left;
            r.left = p.left - margin;
        } else if (r.right > p.right + margin) {
            r.left -= r.right - (p.right + margin);
            r.right = p.right + margin;
        }
    } else {
        int32_t h = mapping.windowExt.cy;
        int32_t line = std::max(1, h / 16), page = std::max(1, h / 2), d = 0;
        switch (code) {
        case SB_LINEUP:
            d = line;
            break;
        case SB_LINEDOWN:
            d = -line;
            break;
        case SB_PAGEUP:
            d = page;
            break;
        case SB_PAGEDOWN:
            d = -page;
            break;
        case SB_THUMBPOSITION:
            d = position - thumb;
            break;
        case SB_TOP:
            d = p.top - r.top;
            break;
        case SB_BOTTOM:
            d = p.bottom - r.bottom;
            break;
        default:
            return FALSE;
        }
        r.top += d;
        r.bottom += d;
        int32_t margin = picture.height / 16;
        if (r.bottom < p.bottom - margin) {
            r.top += p.bottom - margin - r.bottom;
            r.bottom = p.bottom - margin;
        } else if (r.top > p.top + margin) {
            r.bottom -= r.top - (p.top + margin);
            r.top = p.top + margin;
        }
    }
    *target = r;
    return TRUE;
}

int ProgressPercent(int32_t done, int32_t total) {
    if (total <= 0) return 0;
    // Dividing in double avoids the overflow that done * 100 could have in 32 bits. 1 of 3 gives
    // 33, and a done past total still gives 100.
    double percent = std::trunc(static_cast<double>(done) / total * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

// ---- the view -----------------------------------------------------------------------------

namespace {

void UnionInto(CRect* into, const RECT& add) {
    if (::IsRectEmpty(&add)) return;
    if (into->IsRectEmpty()) {
        *into = add;
        return;
    }
    into->UnionRect(into, &add);
}

} // namespace

// Putting the pointer where it already is makes Windows ask for the cursor again, so a changed
// mode shows without waiting for the mouse to move.
void RepeatCursor() {
    POINT p;
    ::GetCursorPos(&p);
    ::SetCursorPos(p.x, p.y);
}

IMPLEMENT_DYNAMIC(CImageView, CView)

BEGIN_MESSAGE_MAP(CImageView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_COMMAND(ID_ZOOM_IN, &CImageView::OnZoomIn)
ON_COMMAND(ID_ZOOM_OUT, &CImageView::OnZoomOutCmd)
ON_COMMAND(ID_ZOOM_FIT, &CImageView::OnZoomFitCmd)
ON_COMMAND(ID_ZOOM_ACTUAL, &CImageView::OnZoomActualCmd)
ON_COMMAND(ID_ZOOM_PAGE, &CImageView::OnZoomPageCmd)
ON_COMMAND(ID_VIEW_REFRESH, &CImageView::OnRefreshCmd)
ON_COMMAND(ID_EDIT_UNDO_TRANSFORM, &CImageView::OnUndo)
ON_COMMAND(ID_FLIP_HORIZONTAL, &CImageView::OnFlipH)
ON_COMMAND(ID_FLIP_VERTICAL, &CImageView::OnFlipV)
ON_COMMAND(ID_ROTATE_CLOCKWISE, &CImageView::OnRotateCw)
ON_COMMAND(ID_ROTATE_COUNTERCLOCKWISE, &CImageView::OnRotateCcw)
ON_COMMAND(ID_ROTATE_180, &CImageView::OnRotate180)
ON_COMMAND(ID_ROTATE_CUSTOM, &CImageView::OnRotateCustom)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN, &CImageView::OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO_TRANSFORM, &CImageView::OnUpdateUndoCmd)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, &CImageView::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CImageView::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_SETUP, &CImageView::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CImageView::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CImageView::OnUpdateDisabled)
ON_MESSAGE(VM_ZOOMIN, &CImageView::OnVmZoomIn)
ON_MESSAGE(VM_ZOOMOUT, &CImageView::OnVmZoomOut)
ON_MESSAGE(VM_ZOOMFIT, &CImageView::OnVmZoomFit)
ON_MESSAGE(VM_ZOOMACTUAL, &CImageView::OnVmZoomActual)
ON_MESSAGE(VM_ZOOMPAGE, &CImageView::OnVmZoomPage)
ON_MESSAGE(VM_REFRESH, &CImageView::OnVmRefresh)
ON_MESSAGE(VM_FLIPH, &CImageView::OnVmFlipH)
ON_MESSAGE(VM_FLIPV, &CImageView::OnVmFlipV)
ON_MESSAGE(VM_ROTATELEFT, &CImageView::OnVmRotateLeft)
ON_MESSAGE(VM_ROTATERIGHT, &CImageView::OnVmRotateRight)
ON_MESSAGE(VM_ROTATE180, &CImageView::OnVmRotate180)
END_MESSAGE_MAP()

CImageView::CImageView() {
    HDC screen = ::GetDC(nullptr);
    // ZoomRectGeometry divides by these to compare the client's sides in inches, so neither may be
    // 0.
    m_pixelsPerInch = {::GetDeviceCaps(screen, LOGPIXELSX), ::GetDeviceCaps(screen, LOGPIXELSY)};
    ::ReleaseDC(nullptr, screen);
    m_zoomCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_ZOOM));
    m_selectCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_SELECT));
    m_invalid.SetRectEmpty();
    m_pendingArea.SetRectEmpty();
}

CImageView::~CImageView() {
    if (m_zoomCursor) ::DestroyCursor(m_zoomCursor);
}

void CImageView::WaitCursor(int code) {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(code);
}

HCURSOR CImageView::BusyCursor() const {
    CKVXApp* app = KvxApp();
    return app ? app->GetCurrentWaitCursor() : nullptr;
}

BOOL CImageView::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= WS_HSCROLL | WS_VSCROLL;
    return CView::PreCreateWindow(cs);
}

int CImageView::OnCreate(LPCREATESTRUCTA lpcs) {
    return CView::OnCreate(lpcs);
}

void CImageView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    CView::OnPrepareDC(pDC, pInfo);
    // The fixed mapping modes ignore extents, so the mode comes first. The negative height lets
    // world y run up, and the anchors, not windowOrg, keep new drawing in line with pixels already
    // scrolled.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(m_map.AnchorWorld());
    pDC->SetWindowExt(m_map.windowExt.cx, -m_map.windowExt.cy);
    pDC->SetViewportOrg(m_map.AnchorClient());
    pDC->SetViewportExt(m_map.viewportExt.cx, m_map.viewportExt.cy);
}

void CImageView::OnInitialUpdate() {
    HostViewerReady(this);
    CView::OnInitialUpdate();
}

void CImageView::OnDraw(CDC* pDC) {
    ++m_paintCount;
    // A repaint wipes the XOR band. Drawing it again keeps the rule that the band is on the screen
    // while m_bandActive is set, so that one more DrawBand erases it.
    if (m_bandActive) DrawBand(pDC);
    if (m_handlesShown) ShowHandles(pDC);
}

void CImageView::Redraw() {
    InvalidateRect(nullptr, TRUE);
    UpdateWindow();
}

void CImageView::ShowHandles(CDC* pDC) {
    CRect r;
    GetViewRect(&r);
    m_pictureClient = r;
    m_tracker.m_rect = r;
    m_tracker.DrawHandles(pDC);
}

void CImageView::ApplyZoomRect(const WorldRect& rect) {
    CRect client;
    GetClientRect(&client);
    ViewScrollBar h, v;
    if (!ZoomRectGeometry(rect, {client.Width(), client.Height()}, m_pixelsPerInch, m_picture, &m_map, &h,
                          &v))
        return;
    SetScrollBars(h, v);
}

void CImageView::PictureBoundsFromClient(int left, int top, int right, int bottom) {
    WorldRect r = m_map.ClientToWorldRect({left, top, right, bottom});
    m_picture.bounds = r;
    m_picture.width = r.right - r.left;
    m_picture.height = r.top - r.bottom;
}

void CImageView::SetScrollBars(const ViewScrollBar& h, const ViewScrollBar& v) {
    m_hbar = h;
    m_vbar = v;
    // A bar that comes or goes resizes the client: that size change must not zoom again.
    int sizeHandling = m_sizeHandling;
    // The old value is put back at the end rather than a 1, so a caller that had already switched
    // size handling off keeps it off. For a picture that fits, SetBar leaves minimum equal to
    // maximum, and SetScrollRange then hides the bar.
    m_sizeHandling = 0;
    SetScrollRange(SB_HORZ, h.minimum, h.maximum, TRUE);
    if (h.hasPosition) SetScrollPos(SB_HORZ, h.position, TRUE);
    SetScrollRange(SB_VERT, v.minimum, v.maximum, TRUE);
    if (v.hasPosition) SetScrollPos(SB_VERT, v.position, TRUE);
    m_sizeHandling = sizeHandling;
}

void CImageView::CloseToolDialog() {
    // The dialog lives on the stack of OnRotateCustom. Cancelling it through its own command lets
    // DoModal return there, where the state is restored and the pointer cleared.
    if (m_toolDialog && ::IsWindow(m_toolDialog->m_hWnd)) m_toolDialog->SendMessage(WM_COMMAND, IDCANCEL);
}

// ---- zoom commands: ask the drawing to stop, do the work once it has returned -------------

void CImageView::OnZoomIn() {
    m_cancelRequested = 1;
    PostMessage(VM_ZOOMIN);
}
void CImageView::OnZoomOutCmd() {
    m_cancelRequested = 1;
    PostMessage(VM_ZOOMOUT);
}
void CImageView::OnZoomFitCmd() {
    m_cancelRequested = 1;
    PostMessage(VM_ZOOMFIT);
}
void CImageView::OnZoomActualCmd() {
    m_cancelRequested = 1;
    PostMessage(VM_ZOOMACTUAL);
}
void CImageView::OnZoomPageCmd() {
    m_cancelRequested = 1;
    PostMessage(VM_ZOOMPAGE);
}
void CImageView::OnRefreshCmd() {
    m_cancelRequested = 1;
    PostMessage(VM_REFRESH);
}

LRESULT CImageView::OnVmZoomIn(WPARAM, LPARAM) {
    // No zoom yet: this arms or disarms the rubber band, which OnLButtonDown starts and
    // OnLButtonUp turns into a zoom.
    m_zoomArmed = !m_zoomArmed;
    RepeatCursor();
    return 0;
}
LRESULT CImageView::OnVmZoomOut(WPARAM, LPARAM) {
    ZoomOut();
    Redraw();
    return 0;
}
LRESULT CImageView::OnVmZoomFit(WPARAM, LPARAM) {
    ZoomToFit();
    Redraw();
    return 0;
}
LRESULT CImageView::OnVmZoomActual(WPARAM, LPARAM) {
    ZoomActualSize();
    Redraw();
    return 0;
}
LRESULT CImageView::OnVmZoomPage(WPARAM, LPARAM) {
    ZoomToPage();
    Redraw();
    return 0;
}
LRESULT CImageView::OnVmRefresh(WPARAM, LPARAM) {
    Redraw();
    return 0;
}
LRESULT CImageView::OnVmFlipH(WPARAM, LPARAM) {
    OnFlipH();
    return 0;
}
LRESULT CImageView::OnVmFlipV(WPARAM, LPARAM) {
    OnFlipV();
    return 0;
}
LRESULT CImageView::OnVmRotateLeft(WPARAM, LPARAM) {
    OnRotateCw();
    return 0;
}
LRESULT CImageView::OnVmRotateRight(WPARAM, LPARAM) {
    OnRotateCcw();
    return 0;
}
LRESULT CImageView::OnVmRotate180(WPARAM, LPARAM) {
    OnRotate180();
    return 0;
}

void CImageView::ZoomOut() {
    WorldRect rect;
    // Only the view before the last rubber-band zoom is kept, so one step goes back to it and the
    // next ones double the extent: 400 about an origin of 100 becomes -300 to 500.
    if (m_previousSaved) {
        rect = m_previous.VisibleRect();
    } else {
        int32_t w = m_map.windowExt.cx, h = m_map.windowExt.cy;
        rect = {m_map.windowOrg.x - w, m_map.windowOrg.y + h, m_map.windowOrg.x + w, m_map.windowOrg.y - h};
    }
    SetZoomRect(rect);
    m_previousSaved = 0;
    m_zoomMode = kZoomFree;
}

void CImageView::OnUpdateZoomIn(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_zoomArmed ? 1 : 0);
}

void CImageView::OnUpdateDisabled(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FALSE);
}

// ---- transform commands -------------------------------------------------------------------

void CImageView::OnUndo() {
    UndoTransform();
}

void CImageView::OnFlipH() {
    WaitCursor(1);
    Flip(TRUE);
    WaitCursor(-1);
}

void CImageView::OnFlipV() {
    Flip(FALSE);
}

void CImageView::OnRotateCw() {
    WaitCursor(1);
    RotateBy(-90);
    WaitCursor(-1);
}

void CImageView::OnRotateCcw() {
    RotateBy(90);
}

void CImageView::OnRotate180() {
    RotateBy(180);
}

void CImageView::OnRotateCustom() {
    FrameBusy busy;
    KeepState();
    CCustomRotate dialog(this, this);
    // Points at a local object, so it has to be cleared before the function returns.
    m_toolDialog = &dialog;
    INT_PTR result = dialog.DoModal();
    RestoreState(result != IDCANCEL);
    m_toolDialog = nullptr;
}

// ---- size, scrolling and keys -------------------------------------------------------------

void CImageView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (!m_sizeHandling) return;
    m_map.viewportExt = {cx, cy};
    // A minimised window has no client area; scales and centre are kept for the size that follows.
    if (cx == 0 || cy == 0) return;
    m_map.viewportOrg = {cx / 2, cy / 2};
    if (m_fitPending) {
        ZoomToPage();
        return;
    }
    // The same scale, the same world point at the centre.
    int32_t w = static_cast<int32_t>(m_map.scaleX * cx), h = static_cast<int32_t>(m_map.scaleY * cy);
    int32_t left = m_map.windowOrg.x - w / 2, bottom = m_map.windowOrg.y - h / 2;
    SetZoomRect({left, bottom + h, left + w, bottom});
}

void CImageView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The message carries the thumb in 16 bits and it arrives unsigned. The cast to short brings
    // back the sign, which ranges around 0 need: 65436 means -100.
    if (m_hbar.active) ScrollBy(FALSE, code, static_cast<int>(static_cast<short>(pos)));
    CView::OnHScroll(code, pos, bar);
}

void CImageView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (m_vbar.active) ScrollBy(TRUE, code, static_cast<int>(static_cast<short>(pos)));
    CView::OnVScroll(code, pos, bar);
}

void CImageView::ScrollBy(BOOL vertical, UINT code, int thumb) {
    // The other codes only shift pixels and note what is missing; the painting is asked for here,
    // when the scroll ends.
    if (code == SB_ENDSCROLL) {
        FlushInvalid();
        return;
    }
    WorldRect target;
    if (!ScrollTargetRect(vertical, code, thumb, GetScrollPos(vertical ? SB_VERT : SB_HORZ), m_map, m_picture,
                          &target))
        return;
    const ViewMapping old = m_map;
    SetZoomRect(target);
    // Setting a rectangle may fit and round the extent anew. The old values go back in, because
    // Scrolled compares scales exactly and the pixels about to be moved were drawn with these.
    m_map.scaleX = old.scaleX;
    m_map.scaleY = old.scaleY;
    m_map.windowExt = old.windowExt; // the same scale on the device context too
    CRect client;
    GetClientRect(&client);
    if (!vertical) {
        // Whole pixels, cut toward zero: at scale 2.5 an origin going from 100 to 108 gives d =
        // -3. The origin is then corrected to what the pixels really move, -7.5 cut to -7, so it
        // becomes 107.
        int d = static_cast<int>((old.windowOrg.x - m_map.windowOrg.x) / m_map.scaleX);
        // After a jump this long nothing on the screen can be reused; the whole client is marked
        // and painted when the scroll ends.
        if (std::abs(d) > 2 * client.Width()) {
            m_invalid = client;
            return;
        }
        if (d == 0) return;
        m_map.windowOrg.x = old.windowOrg.x - static_cast<LONG>(d * m_map.scaleX);
        m_map.NoteScroll(old, d, 0);
        ScrollContents(d, 0);
    } else {
        // The difference is taken the other way round from the horizontal case: a view that goes
        // up in the world moves its content down, toward greater client y.
        int d = static_cast<int>((m_map.windowOrg.y - old.windowOrg.y) / m_map.scaleY);
        if (std::abs(d) > 2 * client.Height()) {
            m_invalid = client;
            return;
        }
        if (d == 0) return;
        m_map.windowOrg.y = old.windowOrg.y + static_cast<LONG>(d * m_map.scaleY);
        m_map.NoteScroll(old, 0, d);
        ScrollContents(0, d);
    }
}

void CImageView::ScrollContents(int dx, int dy) {
    m_cancelRequested = 1;
    // The cancel flag stops a running drawing before it is done, so the area noted for it is added
    // to what still needs paint.
    if (m_drawing) UnionInto(&m_invalid, m_pendingArea);
    RECT update;
    if (::GetUpdateRect(m_hWnd, &update, FALSE)) UnionInto(&m_invalid, update);
    // What was collected so far is in coordinates from before the move and travels with the
    // pixels. The strip that ScrollWindow uncovers is already in the new ones, so it is added
    // after this.
    if (!m_invalid.IsRectEmpty()) m_invalid.OffsetRect(dx, dy);
    // Emptying the update region holds off WM_PAINT until FlushInvalid, and lets the second
    // GetUpdateRect report just what ScrollWindow uncovered.
    ValidateRect(nullptr);
    ScrollWindow(dx, dy);
    if (::GetUpdateRect(m_hWnd, &update, FALSE)) UnionInto(&m_invalid, update);
    ValidateRect(nullptr);
}

void CImageView::FlushInvalid() {
    if (m_invalid.IsRectEmpty()) return;
    m_cancelRequested = 1;
    // After a cancelled drawing more than the collected rectangle may be unpainted, so the other
    // branch takes the whole client.
    if (!m_drawingCancelled) {
        CRect client, part;
        GetClientRect(&client);
        part.IntersectRect(&m_invalid, &client);
        InvalidateRect(&part, TRUE);
    } else {
        InvalidateRect(nullptr, TRUE);
    }
    m_invalid.SetRectEmpty();
}

void CImageView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    bool shift = ::GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_ESCAPE:
        m_cancelRequested = 1;
        if (m_bandActive) {
            // The second XOR drawing erases the band, which needs the mapping and the end points
            // it was drawn with.
            CClientDC dc(this);
            OnPrepareDC(&dc);
            DrawBand(&dc);
            m_bandActive = 0;
            ::ReleaseCapture();
            m_zoomArmed = 0;
        }
        return;
    case VK_PRIOR:
        // Keys use the same messages as the bars. Auto-repeat just shifts pixels, and OnKeyUp
        // sends the SB_ENDSCROLL that brings the paint.
        SendMessage(shift ? WM_HSCROLL : WM_VSCROLL, shift ? SB_PAGELEFT : SB_PAGEUP);
        return;
    case VK_NEXT:
        SendMessage(shift ? WM_HSCROLL : WM_VSCROLL, shift ? SB_PAGERIGHT : SB_PAGEDOWN);
        return;
    case VK_LEFT:
        SendMessage(WM_HSCROLL, SB_LINELEFT);
        return;
    case VK_RIGHT:
        SendMessage(WM_HSCROLL, SB_LINERIGHT);
        return;
    case VK_UP:
        SendMessage(WM_VSCROLL, SB_LINEUP);
        return;
    case VK_DOWN:
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
        return;
    default:
        CView::OnKeyDown(key, repeat, flags);
    }
}

void CImageView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    bool shift = ::GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
        SendMessage(shift ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL);
        return;
    case VK_LEFT:
    case VK_RIGHT:
        SendMessage(WM_HSCROLL, SB_ENDSCROLL);
        return;
    case VK_UP:
    case VK_DOWN:
        SendMessage(WM_VSCROLL, SB_ENDSCROLL);
        return;
    default:
        CView::OnKeyUp(key, repeat, flags);
    }
}

// ---- rubber-band zoom ---------------------------------------------------------------------

void CImageView::DrawBand(CDC* pDC) {
    DrawBandBetween(pDC, m_bandStart, m_bandEnd);
}

void CImageView::DrawBandBetween(CDC* pDC, POINT from, POINT to) {
    POINT band[5] = {{from.x, from.y}, {to.x, from.y}, {to.x, to.y}, {from.x, to.y}, {from.x, from.y}};
    int saved = pDC->SaveDC();
    pDC->SelectStockObject(WHITE_PEN);
    // XOR with white inverts the pixels, so the same call both draws and erases. SaveDC and
    // RestoreDC keep pen and raster mode from reaching later drawing.
    pDC->SetROP2(R2_XORPEN);
    pDC->Polyline(band, 5);
    pDC->RestoreDC(saved);
}

void CImageView::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_zoomArmed) {
        ClickHandles(point);
        CView::OnLButtonDown(flags, point);
        return;
    }
    if (!m_bandActive) {
        // Both ends start at the same world point, and the first DrawBand pairs with the erasing
        // one in OnMouseMove. The capture makes moves and the release arrive even from outside the
        // window.
        m_bandStart = m_bandEnd = m_map.ClientToWorld(point.x, point.y);
        m_bandActive = 1;
        SetCapture();
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawBand(&dc);
    }
}

void CImageView::OnMouseMove(UINT flags, CPoint point) {
    if (!m_bandActive) {
        CView::OnMouseMove(flags, point);
        return;
    }
    CClientDC dc(this);
    OnPrepareDC(&dc);
    // Erase, move the end, draw: the first call has to see the old m_bandEnd, or a stray outline
    // stays behind.
    DrawBand(&dc);
    POINT w = m_map.ClientToWorld(point.x, point.y);
    m_bandEnd = {std::clamp<LONG>(w.x, -kWorldLimit, kWorldLimit),
                 std::clamp<LONG>(w.y, -kWorldLimit, kWorldLimit)};
    DrawBand(&dc);
}

void CImageView::OnLButtonUp(UINT flags, CPoint point) {
    if (!m_bandActive) {
        CView::OnLButtonUp(flags, point);
        return;
    }
    m_zoomArmed = 0;
    RepeatCursor();
    ::ReleaseCapture();
    {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawBand(&dc);
    }
    m_bandActive = 0;
    WorldRect rect;
    if (m_bandStart.x == m_bandEnd.x || m_bandStart.y == m_bandEnd.y) {
        // A click: half the visible size about the point.
        int32_t qw = m_map.windowExt.cx / 4, qh = m_map.windowExt.cy / 4;
        // A drag without width or height counts as a click as well. With 400 units visible, qw is
        // 100 and the new width 200.
        rect = {m_bandStart.x - qw, m_bandStart.y + qh, m_bandStart.x + qw, m_bandStart.y - qh};
    } else {
        rect = {m_bandStart.x, m_bandStart.y, m_bandEnd.x, m_bandEnd.y};
    }
    // Copied before SetZoomRect changes m_map; ZoomOut goes back to this copy.
    m_previous = m_map;
    m_previousSaved = 1;
    SetZoomRect(rect);
    m_zoomMode = kZoomFree;
    Redraw();
}

// ---- handles ------------------------------------------------------------------------------

void CImageView::ClickHandles(CPoint point) {
    if (!m_handlesEnabled || m_zoomArmed) return;
    CRect r;
    GetViewRect(&r);
    m_pictureClient = r;
    m_tracker.m_rect = r;
    int hit = m_tracker.HitTest(point);
    // The four corner codes are consecutive in CRectTracker, and this range leaves out the handles
    // on the sides.
    if (hit >= CRectTracker::hitTopLeft && hit <= CRectTracker::hitBottomLeft) {
        int corner = m_tracker.NormalizeHit(hit);
        if (m_handleMode == kHandlesResize)
            ResizeDrag(point, corner);
        else if (m_handleMode == kHandlesRotate)
            RotateDrag(point, corner);
        CClientDC dc(this);
        ShowHandles(&dc);
    } else if (hit == CRectTracker::hitMiddle) {
        CClientDC dc(this);
        if (m_handlesShown) RepaintUnderHandles();
        // Clicks in the middle go round three modes: hidden, resize, rotate and hidden again.
        if (m_handleMode == kHandlesRotate) {
            m_tracker.EraseHandles(&dc);
            m_handleMode = kHandlesHidden;
            m_handlesShown = 0;
            m_tracker.m_nStyle = 0;
        } else {
            if (m_handlesShown) m_tracker.EraseHandles(&dc);
            m_handleMode = m_handleMode == kHandlesHidden ? kHandlesResize : kHandlesRotate;
            m_handlesShown = 1;
            m_tracker.m_nStyle =
                (m_tracker.m_nStyle | CRectTracker::dottedLine | CRectTracker::resizeOutside) &
                ~(CRectTracker::resizeInside | CRectTracker::solidLine);
            ShowHandles(&dc);
        }
        m_tracker.SetMode(m_handleMode);
    }
    RepeatCursor();
}

void CImageView::RepaintUnderHandles() {
    // Erasing paints the white of the page; around the picture there may be more than the page
    // (a zoomed-out view): the band the frame and the handles cover is drawn again.
    CRect inner = m_tracker.m_rect;
    inner.NormalizeRect();
    CRect outer = inner;
    inner.DeflateRect(2, 2); // the frame's own line may lie on the picture's last pixels
    // With a handle size of 8 the band reaches 10 pixels out and 2 in. The picture's inside is
    // taken out of the region, so it need not be drawn again. InvalidateRgn does not take over the
    // region, so both are deleted here.
    const int grow = m_tracker.m_nHandleSize + 2;
    outer.InflateRect(grow, grow);
    HRGN band = ::CreateRectRgnIndirect(&outer);
    HRGN picture = ::CreateRectRgnIndirect(&inner);
    ::CombineRgn(band, band, picture, RGN_DIFF);
    ::InvalidateRgn(m_hWnd, band, TRUE);
    ::DeleteObject(picture);
    ::DeleteObject(band);
}

void CImageView::ResizeDrag(CPoint point, int corner) {
    CImageTracker drag;
    drag.m_sizeMin = CSize(0, 0);
    POINT centre = m_map.WorldToClient(m_pictureCentre.x, m_pictureCentre.y);
    CRect start = m_pictureClient;
    start.NormalizeRect();
    drag.SetupResize(centre.x, centre.y, corner, start.Width(), start.Height());
    if (!drag.TrackRubberBand(this, point, TRUE)) return;
    m_tracker.m_nStyle = (m_tracker.m_nStyle | CRectTracker::dottedLine) & ~CRectTracker::solidLine;
    // Each side moves outward by the release point's distance from the grabbed corner.
    POINT release = {drag.m_rect.right, drag.m_rect.bottom};
    bool left = corner == CRectTracker::hitTopLeft || corner == CRectTracker::hitBottomLeft;
    bool top = corner == CRectTracker::hitTopLeft || corner == CRectTracker::hitTopRight;
    // Positive means outward for either side. Grabbing the right side at 300 and letting go at 320
    // gives dx = 20, and InflateRect moves both sides, so 100 to 300 becomes 80 to 320 about the
    // same centre. A release further in gives a negative value and shrinks the picture.
    int dx = left ? start.left - release.x : release.x - start.right;
    int dy = top ? start.top - release.y : release.y - start.bottom;
    CRect grown = start;
    grown.InflateRect(dx, dy);
    m_pictureClient = grown;
    m_tracker.m_rect = grown;
    SetViewRect(grown.left, grown.top, grown.right, grown.bottom);
}

void CImageView::RotateDrag(CPoint point, int corner) {
    CImageTracker drag;
    drag.m_sizeMin = CSize(0, 0);
    POINT centre = m_map.WorldToClient(m_pictureCentre.x, m_pictureCentre.y);
    const CRect& r = m_pictureClient;
    drag.SetupRotate(centre.x, centre.y, corner, r.left, r.top, r.right, r.bottom);
    if (!drag.TrackRubberBand(this, point, TRUE)) return;
    m_tracker.m_nStyle = (m_tracker.m_nStyle | CRectTracker::dottedLine) & ~CRectTracker::solidLine;
    m_rotationAngle = drag.Angle() / 1000000;
    RotateCustom(m_rotationAngle);
    CRect now;
    // A turned picture has another bounding box, so the handles' rectangle is asked for again.
    GetViewRect(&now);
    m_pictureClient = now;
    m_tracker.m_rect = now;
}

// ---- cursor and end -----------------------------------------------------------------------

BOOL CImageView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (hitTest != HTCLIENT) return CView::OnSetCursor(wnd, hitTest, message);
    // The order of these tests is the priority: an armed zoom wins over selecting, that over the
    // handles, and those over the busy cursor. Returning TRUE ends the processing, so the window's
    // default cursor does not come back.
    if (m_zoomArmed) {
        ::SetCursor(m_zoomCursor);
        return TRUE;
    }
    if (m_selecting) {
        ::SetCursor(m_selectCursor);
        return TRUE;
    }
    if (m_handlesShown && m_handlesEnabled && !m_drawing) {
        m_tracker.SetCursor(this, hitTest);
        return TRUE;
    }
    if (m_drawing || m_busy) {
        if (HCURSOR wait = BusyCursor()) ::SetCursor(wait);
        return TRUE;
    }
    if (m_keepCursor) return TRUE;
    return CView::OnSetCursor(wnd, hitTest, message);
}

void CImageView::OnDestroy() {
    // Both flags are set before the base class runs, so a drawing still on the call stack finds
    // them as soon as control returns to it.
    m_cancelRequested = 1;
    m_closing = 1;
    CView::OnDestroy();
}
