// CImageView: the abstract view of both picture editors. It owns the mapping between world
// coordinates (1/1000 inch, y up, within -16383..16383 on screen) and client pixels, the zoom
// commands and their deferred run through private messages, rubber-band zoom, scrolling, the
// cursor, the resize and rotate handles, and the transform commands, whose picture-dependent
// work the derived view does through the virtual operations below.
#pragma once

#include "imagetracker.h"
#include "letterpage.h"
#include "resource.h"
#include "worldrect.h"

#include "classlib/dialog.h"
#include "classlib/docview.h"

// Private view messages, posted to the view itself so that they run after a drawing returned.
enum ViewMessage : UINT {
    VM_ZOOMIN = 0x429,
    VM_ZOOMOUT = 0x42A,
    VM_ZOOMFIT = 0x42B,
    VM_ZOOMACTUAL = 0x42C,
    VM_ZOOMPAGE = 0x42D,
    VM_REFRESH = 0x42E,
    VM_FLIPH = 0x42F,
    VM_FLIPV = 0x430,
    VM_ROTATELEFT = 0x431,
    VM_ROTATERIGHT = 0x432,
    VM_ROTATE180 = 0x433,
};

enum ZoomMode { kZoomPage = 0, kZoomActual = 1, kZoomFit = 2, kZoomFree = 3 };

// World coordinates that reach the screen stay within this.
constexpr int32_t kWorldLimit = 16383;
// Visible world sizes stay within this.
constexpr int32_t kWorldSpan = 32767;

// The mapping between world coordinates and client pixels: the world point at the viewport
// origin (the client centre), the visible world size, the client size and world units per pixel.
struct ViewMapping {
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{0, 0};
    double scaleX = 1.0, scaleY = 1.0;
    // Scrolling moves the view by whole pixels, which a truncated world origin cannot always say:
    // while the origin and scale stay those scrolling left, points are placed from the origin
    // before the first scroll, shifted by the pixels scrolled since, so a repaint draws exactly
    // what the scrolled pixels show. Any other change of origin or scale ends this.
    POINT scrollStart{0, 0}; // window origin before the first scroll
    POINT scrolled{0, 0};    // client pixels the contents moved since
    POINT scrolledOrg{0, 0}; // window origin the last scroll left
    double scrolledScaleX = 0, scrolledScaleY = 0;

    // The world point placed at a client point, and that client point.
    POINT AnchorWorld() const;
    POINT AnchorClient() const;
    // Records that the contents moved by (dx, dy) pixels from the mapping `before`.
    void NoteScroll(const ViewMapping& before, int dx, int dy);

    POINT WorldToClient(int32_t wx, int32_t wy) const;
    POINT ClientToWorld(int cx, int cy) const;
    // Ordered left <= right and top >= bottom (world order, also for the client rectangle).
    RECT WorldToClientRect(const WorldRect& world) const;
    WorldRect ClientToWorldRect(const RECT& client) const;
    // The visible world rectangle, centred on the window origin.
    WorldRect VisibleRect() const;
};

// One scroll bar as the view sets it.
struct ViewScrollBar {
    BOOL active = FALSE;
    int minimum = 0, maximum = 0, position = 0;
    BOOL hasPosition = FALSE; // a zero span leaves the position alone
};

// What the view knows of the picture: bounds (world, y up) and their size.
struct PictureExtent {
    WorldRect bounds = kLetterPage;
    int32_t width = kLetterPageWidth, height = kLetterPageHeight;
};

// The zoom geometry: makes a world rectangle visible in a client of the given size and screen
// resolution, keeping the screen's aspect. FALSE (and nothing changed) for an empty client or
// rectangle.
BOOL ZoomRectGeometry(WorldRect rect, SIZE client, SIZE pixelsPerInch, const PictureExtent& picture,
                      ViewMapping* mapping, ViewScrollBar* horizontal, ViewScrollBar* vertical);

// The scroll bars of a mapping whose origin and visible size are set: a picture no larger than
// the view has no bar (and the origin returns to 0 when the picture's centre is out of view).
void ZoomScrollBars(const PictureExtent& picture, ViewMapping* mapping, ViewScrollBar* horizontal,
                    ViewScrollBar* vertical);

// The visible rectangle after a scroll-bar code (SB_*), clamped to the picture widened by 1/16
// on each side; FALSE when the code moves nothing (thumb track, end scroll, unknown codes).
BOOL ScrollTargetRect(BOOL vertical, UINT code, int thumb, int position, const ViewMapping& mapping,
                      const PictureExtent& picture, WorldRect* target);

// Sets the cursor to where it is, so that the window under it sets its cursor again.
void RepeatCursor();

// Percentage done for a progress report; a total of 0 or less is 0 %.
int ProgressPercent(int32_t done, int32_t total);

class CImageView : public CView {
    DECLARE_DYNAMIC(CImageView)
  public:
    CImageView();
    ~CImageView() override;

    // --- operations of the derived view --------------------------------------------------
    virtual BOOL RotateBy(int degrees) = 0;
    virtual BOOL Flip(BOOL horizontal) = 0;
    virtual BOOL SaveToDocument() = 0;
    virtual BOOL QueryUpdateOnClose() = 0;
    virtual BOOL SetViewRect(int left, int top, int right, int bottom) = 0;
    virtual void RotateCustom(int degrees) = 0;
    virtual BOOL UndoTransform() = 0;
    virtual void OnUpdateUndo(CCmdUI* pCmdUI) = 0;
    virtual void KeepState() = 0;
    virtual void RestoreState(BOOL accepted) = 0;
    virtual void CloseToolDialog();
    virtual void ZoomToFit() = 0;
    virtual void ZoomActualSize() = 0;
    virtual void ZoomToPage() = 0;
    virtual void SetZoomRect(WorldRect rect) = 0;
    virtual void GetViewRect(RECT* rect) = 0;
    virtual void SetBoundsFromView(int left, int top, int right, int bottom) = 0;

    // --- overrides of CView --------------------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override { return DoPreparePrinting(pInfo); }

    // Invalidate and erase the whole client area and paint it now.
    void Redraw();
    // Scroll-bar handling shared by the bars and the keys.
    void ScrollBy(BOOL vertical, UINT code, int thumb);
    // The handles drawn again over the picture's current client rectangle.
    void ShowHandles(CDC* pDC);

    // --- state (read by the derived views and by tests) ------------------------------------
    ViewMapping m_map;
    int m_zoomMode = kZoomFree;
    int m_fitPending = 1;
    int m_sizeHandling = 1;
    ViewMapping m_previous; // window saved before a rubber-band zoom
    int m_previousSaved = 0;
    int m_zoomArmed = 0;
    int m_bandActive = 0;
    POINT m_bandStart{0, 0}, m_bandEnd{0, 0};
    ViewScrollBar m_hbar, m_vbar;
    CRect m_invalid;     // client area scrolling left unpainted
    CRect m_pendingArea; // what a running drawing has not painted yet
    int m_cancelRequested = 0;
    int m_drawingCancelled = 0;
    int m_drawing = 0;
    int m_closing = 0;

    PictureExtent m_picture;
    POINT m_pictureCentre{0, 0};
    POINT m_internalCentre{0, 0};
    CRect m_pictureClient; // the picture's bounds in client pixels (the handles' rectangle)
    int m_rotationAngle = 0;

    CImageTracker m_tracker;
    int m_handleMode = kHandlesHidden;
    int m_handlesShown = 0;
    int m_handlesEnabled = 1;

    SIZE m_pixelsPerInch{96, 96};
    HCURSOR m_zoomCursor = nullptr;
    HCURSOR m_selectCursor = nullptr;
    CDialog* m_toolDialog = nullptr;
    int m_selecting = 0;
    int m_keepCursor = 0;
    int m_busy = 0;
    // Paints of the client area since the view was made (the benchmark and tests count them).
    int m_paintCount = 0;

  protected:
    // Apply a zoom rectangle to the view: mapping and scroll bars.
    void ApplyZoomRect(const WorldRect& rect);
    // The picture bounds as a client rectangle, and new bounds from one: what both editors' views
    // answer for GetViewRect and SetBoundsFromView.
    void PictureBoundsToClient(RECT* rect) const { *rect = m_map.WorldToClientRect(m_picture.bounds); }
    void PictureBoundsFromClient(int left, int top, int right, int bottom);
    // The bars' ranges and positions set, without a size change zooming again.
    void SetScrollBars(const ViewScrollBar& h, const ViewScrollBar& v);
    void DrawBand(CDC* pDC);
    // A band between two world points: white, exclusive-or, through the view's mapping.
    void DrawBandBetween(CDC* pDC, POINT from, POINT to);
    void EndScroll(BOOL vertical);
    void ScrollContents(int dx, int dy);
    // Has the band under the shown handles (frame and squares) drawn again.
    void RepaintUnderHandles();
    void FlushInvalid();
    void ZoomOut();
    void ClickHandles(CPoint point);
    void ResizeDrag(CPoint point, int corner);
    void RotateDrag(CPoint point, int corner);
    void WaitCursor(int code);
    // The application's wait-cursor frame in force, none when it shows none.
    HCURSOR BusyCursor() const;

    // Command and message handlers.
    void OnZoomIn();
    void OnZoomOutCmd();
    void OnZoomFitCmd();
    void OnZoomActualCmd();
    void OnZoomPageCmd();
    void OnRefreshCmd();
    void OnUndo();
    void OnFlipH();
    void OnFlipV();
    void OnRotateCw();
    void OnRotateCcw();
    void OnRotate180();
    void OnRotateCustom();
    void OnUpdateZoomIn(CCmdUI* pCmdUI);
    void OnUpdateUndoCmd(CCmdUI* pCmdUI) { OnUpdateUndo(pCmdUI); }
    void OnUpdateDisabled(CCmdUI* pCmdUI);
    LRESULT OnVmZoomIn(WPARAM, LPARAM);
    LRESULT OnVmZoomOut(WPARAM, LPARAM);
    LRESULT OnVmZoomFit(WPARAM, LPARAM);
    LRESULT OnVmZoomActual(WPARAM, LPARAM);
    LRESULT OnVmZoomPage(WPARAM, LPARAM);
    LRESULT OnVmRefresh(WPARAM, LPARAM);
    LRESULT OnVmFlipH(WPARAM, LPARAM);
    LRESULT OnVmFlipV(WPARAM, LPARAM);
    LRESULT OnVmRotateLeft(WPARAM, LPARAM);
    LRESULT OnVmRotateRight(WPARAM, LPARAM);
    LRESULT OnVmRotate180(WPARAM, LPARAM);
    int OnCreate(LPCREATESTRUCTA lpcs);
    void OnSize(UINT type, int cx, int cy);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
