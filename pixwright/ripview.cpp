// pixwright's view: the image drawn through the raster library, zoomed in image pixels, and the
// image commands over its current and previous images.
#include "ripview.h"

#include "hostproto.h"
#include "imageinfo.h"
#include "kvxapp.h"
#include "mainframe.h"
#include "msgdlg.h"
#include "palmain.h"
#include "rdisplay.h"
#include "resample.h"
#include "ripapp.h"
#include "ripdoc.h"
#include "ripfile.h"
#include "ripres.h"
#include "srvritem.h"

#include "classlib/app.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

CRIPDoc* RipDoc(CDocument* doc) {
    return dynamic_cast<CRIPDoc*>(doc);
}

BOOL WaitPoll(int code) {
    CKVXApp* app = KvxApp();
    return app ? app->DoWaitCursorPoll(code) : TRUE;
}

void ShowOutOfMemory(CWnd* owner) {
    CMessageDlg(owner).ShowText(CMessageDlg::LoadText(IDS_RIP_OUT_OF_MEMORY));
}

void RunUpdate(void* view) {
    static_cast<CWnd*>(view)->SendMessage(WM_COMMAND, ID_FILE_UPDATE);
}

struct ImageFree {
    void operator()(RasterImage* image) const { RipImageFree(image); }
};

} // namespace

IMPLEMENT_DYNCREATE(CRIPView, CImageView)

BEGIN_MESSAGE_MAP(CRIPView, CImageView)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_KEYUP()
ON_COMMAND(ID_FILE_UPDATE, &CRIPView::OnFileUpdate)
ON_COMMAND(ID_CONVERT_BLACKWHITE, &CRIPView::OnConvertBlackWhite)
ON_COMMAND(ID_CONVERT_16, &CRIPView::OnConvert16)
ON_COMMAND(ID_CONVERT_GREY, &CRIPView::OnConvertGrey)
ON_COMMAND(ID_CONVERT_256, &CRIPView::OnConvert256)
ON_COMMAND(ID_CONVERT_RGB, &CRIPView::OnConvertRgb)
ON_COMMAND(ID_IMAGE_INFORMATION, &CRIPView::OnInformation)
ON_COMMAND(ID_IMAGE_RESAMPLE, &CRIPView::OnResample)
ON_COMMAND(ID_IMAGE_SELECT_AREA, &CRIPView::OnSelectArea)
ON_COMMAND(ID_IMAGE_CROP, &CRIPView::OnCropImage)
ON_COMMAND(ID_EDIT_COPY, &CRIPView::OnCopy)
ON_UPDATE_COMMAND_UI(ID_CONVERT_BLACKWHITE, &CRIPView::OnUpdateConvert)
ON_UPDATE_COMMAND_UI(ID_CONVERT_16, &CRIPView::OnUpdateConvert)
ON_UPDATE_COMMAND_UI(ID_CONVERT_GREY, &CRIPView::OnUpdateConvert)
ON_UPDATE_COMMAND_UI(ID_CONVERT_256, &CRIPView::OnUpdateConvert)
ON_UPDATE_COMMAND_UI(ID_CONVERT_RGB, &CRIPView::OnUpdateConvert)
ON_UPDATE_COMMAND_UI(ID_IMAGE_INFORMATION, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_IMAGE_RESAMPLE, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_IMAGE_SELECT_AREA, &CRIPView::OnUpdateSelectArea)
ON_UPDATE_COMMAND_UI(ID_IMAGE_CROP, &CRIPView::OnUpdateCrop)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CRIPView::OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_FILE_UPDATE, &CRIPView::OnUpdateFileUpdate)
ON_UPDATE_COMMAND_UI(ID_FLIP_HORIZONTAL, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_FLIP_VERTICAL, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ROTATE_CLOCKWISE, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ROTATE_COUNTERCLOCKWISE, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ROTATE_180, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ROTATE_CUSTOM, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ZOOM_ACTUAL, &CRIPView::OnUpdateNeedsImage)
ON_UPDATE_COMMAND_UI(ID_ZOOM_FIT, &CRIPView::OnUpdateNeedsImage)
ON_MESSAGE(VM_RESAMPLE, &CRIPView::OnVmResample)
ON_MESSAGE(VM_TO_BLACKWHITE, &CRIPView::OnVmToBlackWhite)
ON_MESSAGE(VM_TO_16, &CRIPView::OnVmTo16)
ON_MESSAGE(VM_TO_GREY, &CRIPView::OnVmToGrey)
ON_MESSAGE(VM_TO_256, &CRIPView::OnVmTo256)
ON_MESSAGE(VM_TO_RGB, &CRIPView::OnVmToRgb)
ON_MESSAGE(VM_INFORMATION, &CRIPView::OnVmInformation)
END_MESSAGE_MAP()

// ---- images and extent --------------------------------------------------------------------

void CRIPView::BeginCommand() {
    // The flag is not a counter, so these pairs must not be nested: the inner EndCommand would
    // clear it while the outer command still runs. A command has to reach EndCommand on failure
    // too.
    m_busy = 1;
    WaitPoll(1);
}

void CRIPView::EndCommand() {
    m_busy = 0;
    WaitPoll(-1);
}

// Has to run after a change of image that may change the size or resolution. A world unit is a
// pixel, so the dots per inch are also the world units in an inch.
void CRIPView::ComputeImageExtent() {
    RipExtent e = RipImageExtent(Current());
    m_picture.bounds = {e.left, e.top, e.right, e.bottom};
    m_picture.width = e.width();
    m_picture.height = e.height();
    m_pictureCentre = {0, 0};
    m_internalCentre = {0, 0};
    m_worldPerInch = Current() ? RipDpiOfResolution(Current()->xResolution) : 0;
}

// Takes over the image. Null, the result of a failed command, returns FALSE before the extent or
// the window is touched, so the old picture stays.
BOOL CRIPView::InstallImage(RasterImage* made, bool newExtent) {
    if (!m_images.Install(made)) return FALSE;
    if (newExtent) ComputeImageExtent();
    Redraw();
    return TRUE;
}

// ---- the image commands -------------------------------------------------------------------

BOOL CRIPView::ConvertImageKind(int kind) {
    if (!Current()) return FALSE;
    BeginCommand();
    // Conversion keeps width, height and resolution, so the extent is not computed again.
    // RDW_UPDATENOW paints before the call returns, while the command still counts as busy.
    BOOL done = m_images.Install(RipConvertImage(Current(), kind));
    if (done) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EndCommand();
    return done;
}

BOOL CRIPView::Flip(BOOL horizontal) {
    if (!Current()) return FALSE;
    BeginCommand();
    bool outOfMemory = false;
    RasterImage* made = RipFlipImage(Current(), horizontal ? 1 : 0, &outOfMemory);
    if (outOfMemory) ShowOutOfMemory(this);
    BOOL done = InstallImage(made);
    EndCommand();
    return done;
}

BOOL CRIPView::RotateBy(int degrees) {
    if (!Current()) return FALSE;
    BeginCommand();
    BOOL done = InstallImage(RipRotateImage(Current(), degrees));
    EndCommand();
    return done;
}

BOOL CRIPView::ResampleTo(double width, double height, double resolution) {
    if (!Current()) return FALSE;
    return InstallImage(RipResampleImage(Current(), width, height, resolution, 1));
}

BOOL CRIPView::SetViewRect(int left, int top, int right, int bottom) {
    return ResampleTo(std::abs(right - left), std::abs(top - bottom), 0.0);
}

BOOL CRIPView::UndoTransform() {
    if (!Current()) return FALSE;
    BeginCommand();
    // Undo reports true even when it swapped nothing, so CanUndo is asked first to spare a useless
    // redraw. The other image may differ in size.
    if (m_images.CanUndo()) {
        m_images.Undo();
        ComputeImageExtent();
        Redraw();
    }
    EndCommand();
    return TRUE;
}

void CRIPView::OnUpdateUndo(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_images.CanUndo());
}

void CRIPView::KeepState() {
    if (!m_images.Keep()) ShowOutOfMemory(this);
}

void CRIPView::RestoreState(BOOL accepted) {
    BeginCommand();
    m_images.Restore(accepted != FALSE);
    ComputeImageExtent();
    Redraw();
    EndCommand();
}

BOOL CRIPView::SaveToDocument() {
    CRIPDoc* doc = RipDoc(GetDocument());
    if (!Current() || !doc) return FALSE;
    BeginCommand();
    BOOL saved = doc->ReplaceImageAndSave(Current(), Current()->type);
    // Only a successful save drops the undo image and clears the modified mark; after a failure
    // the user can still undo or try again.
    if (saved) m_images.Saved();
    EndCommand();
    return saved;
}

BOOL CRIPView::QueryUpdateOnClose() {
    // Set before the question, and OnDraw paints no image while it is set. A refused close has to
    // clear it, or the view would stop painting.
    m_closing = 1;
    if (HostQueryUpdateOnClose(RipDoc(GetDocument()), Modified(), &RunUpdate, this)) return TRUE;
    m_closing = 0;
    return FALSE;
}

void CRIPView::OnFileUpdate() {
    FrameBusy busy;
    if (SaveToDocument()) HostAfterUpdate();
}

namespace {

// The dialog's boxes hand back pixels through their unit conversion: 240 may come back as
// 239.99999; such a value is the whole pixel it stands for.
double WholePixels(double value) {
    double nearest = std::round(value);
    return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}

} // namespace

void CRIPView::ApplyResample(void* view, double width, double height, double resolution) {
    // The size is cut to whole pixels later, so a value a hair under 240 would lose a pixel
    // without WholePixels. The dialog works in dots per inch and the image in pixels per
    // kilometre.
    static_cast<CRIPView*>(view)->ResampleTo(WholePixels(width), WholePixels(height),
                                             RipResolutionOfDpi(WholePixels(resolution)));
}

void CRIPView::OnResample() {
    RasterImage* image = Current();
    if (!image) return;
    double width = image->width, height = image->height;
    double resolution = RipDpiOfResolution(image->xResolution);
    CString caption;
    caption.LoadString(IDS_RESAMPLE_CAPTION);
    FrameBusy busy;
    CScaleRipDlg dialog(caption, &CRIPView::ApplyResample, this, this);
    // The copies are taken before the dialog runs, because its callback can replace the current
    // image while it is open.
    KeepState();
    // Points at an object on this stack frame, so it must be null again before the function
    // returns.
    m_toolDialog = &dialog;
    INT_PTR result = dialog.RunModal(&width, &height, &resolution, 6);
    m_toolDialog = nullptr;
    // The result has to be current before RestoreState: when accepted, that keeps current and
    // makes the kept copy the undo image, so one Undo goes back to the picture from before the
    // dialog.
    if (result == IDOK) ApplyResample(this, width, height, resolution);
    RestoreState(result == IDOK);
}

LRESULT CRIPView::OnVmResample(WPARAM, LPARAM) {
    OnResample();
    return 0;
}

void CRIPView::OnInformation() {
    if (!Current()) return;
    FrameBusy busy;
    CImageInfoDlg dialog(Current(), Current()->type, this);
    m_toolDialog = &dialog;
    dialog.DoModal();
    m_toolDialog = nullptr;
}

LRESULT CRIPView::OnVmInformation(WPARAM, LPARAM) {
    OnInformation();
    return 0;
}

void CRIPView::OnCopy() {
    if (!Current()) return;
    RasterImage* copy = RasterImageDuplicate(Current());
    if (!copy) {
        ShowOutOfMemory(this);
        return;
    }
    // The data source owns the image from here and deletes itself once the clipboard lets it go.
    auto* source = new CImageDataSource;
    if (!source->SetImageAndCopy(copy)) delete source;
}

// ---- selecting and cropping ---------------------------------------------------------------

void CRIPView::DrawSelection(CDC* pDC) {
    // Callers take a band off by drawing it a second time, so the two corners must not change
    // between the drawing and the removal.
    DrawBandBetween(pDC, m_selectAnchor, m_selectCorner);
}

// Only the band goes; m_selection keeps its coordinates, which OnCropImage relies on. The second
// drawing needs the same mapping as the first, hence OnPrepareDC.
void CRIPView::RemoveSelection() {
    if (!m_selectShown) return;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DrawSelection(&dc);
    m_selectShown = 0;
}

void CRIPView::CancelSelection() {
    m_selectArmed = 0;
    m_selecting = 0;
    RepeatCursor();
    if (m_selectTracking) {
        ::ReleaseCapture();
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawSelection(&dc);
    }
    m_selectTracking = 0;
}

void CRIPView::OnSelectArea() {
    // A zoom band and a selection do not run together: an active zoom band is drawn over to remove
    // it and its mode is ended. Then the old selection goes, and the next left press starts the
    // new one.
    if (m_bandActive || m_zoomArmed) {
        if (m_bandActive) {
            CClientDC dc(this);
            OnPrepareDC(&dc);
            DrawBand(&dc);
            ::ReleaseCapture();
        }
        m_bandActive = 0;
        m_zoomArmed = 0;
    }
    RemoveSelection();
    m_selectArmed = 1;
    m_selecting = 1;
    RepeatCursor();
}

void CRIPView::OnCropImage() {
    // The band is removed while the old picture is still there, as its coordinates would mean
    // another place on the cropped one. A selection that misses the image gives null, and the
    // picture stays.
    RemoveSelection();
    if (!Current()) return;
    InstallImage(RipCropImage(Current(), m_selection[0], m_selection[1], m_selection[2], m_selection[3]));
}

void CRIPView::OnLButtonDown(UINT flags, CPoint point) {
    if (m_zoomArmed || m_bandActive || !m_selectArmed) {
        CImageView::OnLButtonDown(flags, point);
        return;
    }
    if (m_selectTracking) return;
    m_selectTracking = 1;
    // Capture brings the moves and the release here even when the mouse leaves the window. Both
    // corners start at the same world point, and drawing that band now gives OnMouseMove something
    // to remove.
    SetCapture();
    m_selectAnchor = m_selectCorner = m_map.ClientToWorld(point.x, point.y);
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DrawSelection(&dc);
}

void CRIPView::OnMouseMove(UINT flags, CPoint point) {
    if (m_bandActive || !m_selectTracking) {
        CImageView::OnMouseMove(flags, point);
        return;
    }
    CClientDC dc(this);
    OnPrepareDC(&dc);
    // The order matters: the old band is drawn over with the old corner, then the corner moves,
    // then the new band is drawn. Moving the corner first would leave traces of the old band.
    DrawSelection(&dc);
    m_selectCorner = m_map.ClientToWorld(point.x, point.y);
    DrawSelection(&dc);
}

void CRIPView::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bandActive || !m_selectTracking) {
        CImageView::OnLButtonUp(flags, point);
        return;
    }
    m_selectArmed = 0;
    m_selecting = 0;
    RepeatCursor();
    ::ReleaseCapture();
    {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        // The three drawings remove the last band, show the final one and remove it again, so the
        // window is left without a band. The paint queued at the end then draws it, because
        // m_selectShown is set.
        DrawSelection(&dc);
        m_selectCorner = m_map.ClientToWorld(point.x, point.y);
        DrawSelection(&dc);
        DrawSelection(&dc);
    }
    m_selectTracking = 0;
    m_selectShown = 1;
    // Sorted into the order RipCropImage expects: a drag from (30, -10) to (-20, 40) gives -20,
    // -10, 30, 40.
    m_selection[0] = std::min(m_selectAnchor.x, m_selectCorner.x);
    m_selection[1] = std::min(m_selectAnchor.y, m_selectCorner.y);
    m_selection[2] = std::max(m_selectAnchor.x, m_selectCorner.x);
    m_selection[3] = std::max(m_selectAnchor.y, m_selectCorner.y);
    // The paint that follows draws the band again.
    RECT r = m_map.WorldToClientRect({m_selection[0], m_selection[3], m_selection[2], m_selection[1]});
    // World y runs upwards, so top and bottom are put in order for the client. One pixel is added
    // because a rectangle leaves out its right and bottom edge, where the band can lie.
    CRect area(r.left, std::min(r.top, r.bottom), r.right + 1, std::max(r.top, r.bottom) + 1);
    InvalidateRect(&area, FALSE);
}

void CRIPView::OnRButtonDown(UINT flags, CPoint point) {
    m_cancelRequested = 1;
    if (m_bandActive) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawBand(&dc);
        m_bandActive = 0;
        m_zoomArmed = 0;
        ::ReleaseCapture();
    }
    if (m_selectTracking) CancelSelection();
    CImageView::OnRButtonDown(flags, point);
}

void CRIPView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (key == VK_ESCAPE && m_selectShown) {
        RemoveSelection();
        m_selectArmed = 0;
        m_selecting = 0;
        return;
    }
    CImageView::OnKeyUp(key, repeat, flags);
}

// ---- command enabling ---------------------------------------------------------------------

void CRIPView::OnUpdateConvert(CCmdUI* pCmdUI) {
    static const struct {
        UINT id;
        int kind;
    } kKinds[] = {{ID_CONVERT_BLACKWHITE, kRipKindBlackWhite},
                  {ID_CONVERT_16, kRipKind16},
                  {ID_CONVERT_GREY, kRipKindGrey},
                  {ID_CONVERT_256, kRipKind256},
                  {ID_CONVERT_RGB, kRipKindRgb}};
    CRIPApp* app = RipApp();
    // Without the application the mask is 0, which disables the five Convert commands, since
    // RipConvertEnabled wants a bit of the mask for each.
    int mask = app ? app->ConversionMask() : 0;
    for (const auto& k : kKinds)
        if (k.id == pCmdUI->m_nID) pCmdUI->Enable(RipConvertEnabled(Current(), k.kind, mask));
}

void CRIPView::OnUpdateNeedsImage(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Current() != nullptr);
}

void CRIPView::OnUpdateSelectArea(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Current() != nullptr);
    pCmdUI->SetCheck(m_selectArmed ? 1 : 0);
}

void CRIPView::OnUpdateCrop(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Current() && m_selectShown);
}

void CRIPView::OnUpdateCopy(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Current() && Current()->type != RIMG_CMYK32);
}

void CRIPView::OnUpdateFileUpdate(CCmdUI* pCmdUI) {
    CRIPDoc* doc = RipDoc(GetDocument());
    pCmdUI->Enable(doc && Current() && Modified() && doc->CanUpdate());
}

// ---- zoom ---------------------------------------------------------------------------------

void CRIPView::SetZoomRect(WorldRect rect) {
    WaitPoll(1);
    CRect client;
    GetClientRect(&client);
    RipZoom zoom;
    int outcome =
        RipZoomRect(client.Width(), client.Height(), rect.left, rect.top, rect.right, rect.bottom, &zoom);
    if (outcome != 0) m_map.windowOrg = {zoom.centreX, zoom.centreY};
    if (outcome < 0) {
        ::MessageBeep(MB_ICONEXCLAMATION);
    } else if (outcome > 0) {
        if (zoom.storeX) {
            m_map.scaleX = zoom.scaleX;
            m_map.windowExt.cx = zoom.visibleWidth;
        }
        if (zoom.storeY) {
            m_map.scaleY = zoom.scaleY;
            m_map.windowExt.cy = zoom.visibleHeight;
        }
        ViewScrollBar h, v;
        ZoomScrollBars(m_picture, &m_map, &h, &v);
        SetScrollBars(h, v);
    }
    WaitPoll(-1);
}

void CRIPView::ZoomActualSize() {
    CRect client;
    GetClientRect(&client);
    const int cw = client.Width(), ch = client.Height();
    // Set here because SetZoomRect leaves the map's origin alone for an empty client area.
    m_map.windowOrg = {0, 0};
    // The rectangle is exactly as large as the client, so the scale is 1. The second half takes
    // the odd pixel: a client 301 wide gives -150..151, and 301 / 301 is 1.
    SetZoomRect({-(cw / 2), -(ch / 2), cw - cw / 2, ch - ch / 2});
    m_previousSaved = 0;
    m_zoomMode = kZoomActual;
}

void CRIPView::ZoomToFit() {
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL), barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    const WorldRect& b = m_picture.bounds;
    SetZoomRect({b.left + bar, b.top + barHeight, b.right - bar, b.bottom - barHeight});
    m_previousSaved = 0;
    m_zoomMode = kZoomFit;
}

void CRIPView::ZoomToPage() {
    // The same zoom as ZoomToFit, which sets its own mode; the page mode must therefore be set
    // afterwards.
    ZoomToFit();
    m_previousSaved = 0;
    m_zoomMode = kZoomPage;
}

void CRIPView::GetViewRect(RECT* rect) {
    PictureBoundsToClient(rect);
}

void CRIPView::SetBoundsFromView(int left, int top, int right, int bottom) {
    PictureBoundsFromClient(left, top, right, bottom);
}

// ---- first update and painting ------------------------------------------------------------

void CRIPView::OnInitialUpdate() {
    CImageView::OnInitialUpdate();
    CKVXApp* app = KvxApp();
    CRIPDoc* doc = RipDoc(GetDocument());
    if (doc && app && !app->m_host.title.empty()) doc->SetNameAndTitle(app->m_host.title.c_str());
    CRect client;
    GetClientRect(&client);
    m_map.viewportOrg = {client.Width() / 2, client.Height() / 2};
    m_map.viewportExt = {client.Width(), client.Height()};
    if (doc && doc->GetImage()) {
        // The view edits a duplicate, so its commands leave the document's image alone until
        // SaveToDocument. When the duplicate cannot be made, the application is marked as failed
        // and the first zoom is skipped.
        if (!m_images.TakeFrom(doc->GetImage())) {
            ShowOutOfMemory(this);
            if (app) app->m_failed = 1;
            return;
        }
        ComputeImageExtent();
        m_handleMode = kHandlesHidden;
        m_handlesShown = 0;
    }
    m_fitPending = 1;
    ZoomActualSize();
    Redraw();
}

void CRIPView::OnDraw(CDC* pDC) {
    m_cancelRequested = 0;
    m_fitPending = 0;
    m_sizeHandling = 1;
    m_drawing = 1;
    m_drawingCancelled = 0;
    CKVXApp* app = KvxApp();
    CWnd* main = AfxGetMainWnd();
    // This return comes before the WaitPoll(1) below, so the wait cursor calls stay paired;
    // m_drawing has to be cleared on this way too.
    if (!app || !app->m_running || m_closing || !main || !::IsWindow(main->m_hWnd)) {
        m_drawing = 0;
        return;
    }
    WaitPoll(1);
    if (CMainFrame* frame = MainFrame()) frame->RefreshBars();
    // The host's file once more when the view has no image; once only: a file that gave none
    // gives none on the next paint either, and the empty client area is shown.
    if (!Current() && !m_reopenTried) {
        // Set before the file is opened, so a paint that comes during the opening does not open it
        // again.
        m_reopenTried = 1;
        if (!app->m_host.filePath.empty()) {
            ++m_reopenAttempts;
            app->OpenDocumentFile(app->m_host.filePath.c_str());
        }
    }
    if (g_paletteContext) PalSelectPalette(g_paletteContext, pDC->m_hDC);
    DrawImage(pDC);
    m_drawing = 0;
    WaitPoll(-1);
    if (CMainFrame* frame = MainFrame()) frame->SetProgress(-1);
    CImageView::OnDraw(pDC);
    // Drawn after the image, which would otherwise cover the band.
    if (m_selectShown) DrawSelection(pDC);
    RepeatCursor();
}

void CRIPView::DrawImage(CDC* pDC) {
    // The screen of the shared palette context is borrowed; without one, a screen is made for this
    // paint only and freed through owned. If that fails too, the client area is filled with the
    // window colour.
    ScreenInfo* screen = g_paletteContext ? g_paletteContext->screen : nullptr;
    std::unique_ptr<ScreenInfo, int (*)(ScreenInfo*)> owned(nullptr, &ScreenInfoFree);
    if (!screen) {
        owned.reset(ScreenInfoCreate());
        screen = owned.get();
    }
    WaitPoll(1);
    CRect client;
    GetClientRect(&client);
    // The drawing works in plain client pixels. RestoreDC brings back the view's mapping, which
    // the selection band drawn later in OnDraw needs.
    int saved = pDC->SaveDC();
    pDC->SetMapMode(MM_TEXT);
    pDC->SetWindowOrg(0, 0);
    pDC->SetViewportOrg(0, 0);
    COLORREF background = screen ? RGB(screen->background[2], screen->background[1], screen->background[0])
                                 : ::GetSysColor(COLOR_WINDOW);
    CBrush brush(background);
    RasterImage* image = Current();
    if (image && screen) {
        ScreenInfoSetDither(screen, 2);
        RECT r;
        GetViewRect(&r);
        CRect area(r.left, std::min(r.top, r.bottom), r.right, std::max(r.top, r.bottom));
        // Around the image the client area shows the screen's background.
        pDC->ExcludeClipRect(area.left, area.top, area.right, area.bottom);
        // Filling around the image and not under it avoids flicker. The clip must then be lifted,
        // or the image would be kept out of its own rectangle.
        pDC->FillRect(&client, &brush);
        pDC->SelectClipRgn(nullptr);
        std::unique_ptr<RasterImage, ImageFree> rgb;
        // 4-bit images are drawn from a temporary RGB copy, freed at the end of this block. If the
        // copy fails, image is null and the drawing is skipped.
        if (image->bitsPerPixel == 4) {
            rgb.reset(RasterImageToRgbCopy(image));
            image = rgb.get();
        }
        // The target names its last pixel, while a CRect ends one past it: 10..110 becomes
        // 10..109.
        RasterRect target = {area.left, area.top, area.right - 1, area.bottom - 1};
        if (image && !area.IsRectEmpty()) RasterDrawToWindow(screen, pDC->m_hDC, image, &target, nullptr);
    } else {
        pDC->FillRect(&client, &brush);
    }
    pDC->RestoreDC(saved);
    WaitPoll(-1);
}
