// The KVX view: drawing the copy with progress and cancel, the pending transforms with one-step
// undo, the zoom geometry of the picture, replaying to a new copy, Scale, Copy and Update.
#include "kvxview.h"

#include "cgi.h"
#include "hostproto.h"
#include "kvxdoc.h"
#include "kvxapp.h"
#include "kvxcopy.h"
#include "kvxwdev.h"
#include "mainframe.h"
#include "msgdlg.h"
#include "palmain.h"
#include "kvxres.h"
#include "scaledlg.h"
#include "kvxsource.h"
#include "udxdev.h"

#include "classlib/app.h"

#include <algorithm>
#include <cmath>

// ---- what the view asks of the application, its frame and its document --------------------
namespace host {
namespace {

CKVXApp* App() {
    return KvxApp();
}
bool Failed() {
    return App() && App()->m_failed;
}
void SetFailed() {
    if (App()) App()->m_failed = 1;
}
bool Running() {
    return App() && App()->m_running;
}
WorldRect DefaultPage() {
    if (!App()) return kLetterPage;
    RECT page;
    App()->GetDefaultPage(&page);
    return {page.left, page.top, page.right, page.bottom};
}
void SetProgress(int percent) {
    if (CMainFrame* frame = MainFrame()) frame->SetProgress(percent);
}
void RefreshBars() {
    if (CMainFrame* frame = MainFrame()) frame->RefreshBars();
}
void NotifyHostAndClose() {
    if (CMainFrame* frame = MainFrame()) frame->NotifyHostAndClose();
}
// The wait cursor and the cancel poll: FALSE when the user pressed Escape.
BOOL WaitPoll(int code) {
    // Without an application the answer is TRUE, so a missing application never counts as a
    // cancel.
    return App() ? App()->DoWaitCursorPoll(code) : TRUE;
}
// Null for a null document as well as for one of another type, so callers need a single check.
CKVXDoc* Doc(CDocument* doc) {
    return dynamic_cast<CKVXDoc*>(doc);
}

} // namespace
} // namespace host

namespace {

// Internal units played onto world units: 10,000,000 internal units are 39,370 world units.
constexpr WorldRect kInternalSpan = {-10000000, 10000000, 10000000, -10000000};
// The two spans stand in the ratio kInternalPerWorld: 10,000,000 / 254 is 39,370.08, rounded to
// 39,370. Both have a positive top, so y keeps its direction.
constexpr WorldRect kWorldSpanOfInternal = {-39370, 39370, 39370, -39370};
// Angles go to the transform functions in millionths of a degree.
constexpr int32_t kMillionths = 1000000;

// World y grows upwards, so an ordered rectangle has left <= right but top >= bottom. Width and
// height taken as right - left and top - bottom are then never negative.
void Order(WorldRect* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->bottom > r->top) std::swap(r->bottom, r->top);
}

// Adds a sixteenth of the size on each side: a box 1600 wide gets 100 left and right and becomes
// 1800. The rectangle must be ordered, or the margins would shrink it.
WorldRect Widened(const WorldRect& r, int32_t width, int32_t height) {
    return {r.left - width / 16, r.top + height / 16, r.right + width / 16, r.bottom - height / 16};
}

} // namespace

IMPLEMENT_DYNCREATE(CKVXView, CImageView)

BEGIN_MESSAGE_MAP(CKVXView, CImageView)
ON_COMMAND(ID_FILE_UPDATE, &CKVXView::OnUpdateCmd)
ON_COMMAND(ID_IMAGE_SCALE, &CKVXView::OnScale)
ON_COMMAND(ID_EDIT_COPY, &CKVXView::OnCopy)
ON_UPDATE_COMMAND_UI(ID_FILE_UPDATE, &CKVXView::OnUpdateUpdateCmd)
ON_UPDATE_COMMAND_UI(ID_FLIP_HORIZONTAL, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_FLIP_VERTICAL, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_ROTATE_CLOCKWISE, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_ROTATE_COUNTERCLOCKWISE, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_ROTATE_180, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_ROTATE_CUSTOM, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_IMAGE_SCALE, &CKVXView::OnUpdateNeedsCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CKVXView::OnUpdateNeedsCopy)
END_MESSAGE_MAP()

CKVXView::CKVXView() {
    ResetTransforms();
}

CKVXView::~CKVXView() {
    ClosePlay();
}

HGLOBAL CKVXView::Copy() const {
    CKVXDoc* doc = host::Doc(GetDocument());
    return doc ? doc->GetCopy() : nullptr;
}

// The undo matrices are reset too, so that Undo cannot bring back a transform that belonged to an
// earlier copy.
void CKVXView::ResetTransforms() {
    TransfoIdentity(&m_world);
    TransfoIdentity(&m_worldUndo);
    TransfoIdentity(&m_internal);
    TransfoIdentity(&m_internalUndo);
}

BOOL CKVXView::OpenPlay(HGLOBAL copy) {
    if (!copy || !StreamOpen(copy, kStreamMemory | kStreamMmio, 1, &m_playStream)) return FALSE;
    // Set before the player is made, so that ClosePlay closes the stream even when creating the
    // player fails.
    m_playStreamOpen = 1;
    KvxPlayerOptions options{};
    options.progress.callback = &CKVXView::ProgressProc;
    options.progress.userData = this;
    m_player.reset(KvxPlayerCreate(&m_playStream, &options));
    return m_player != nullptr;
}

void CKVXView::ClosePlay() {
    // The player was given a pointer to m_playStream, so it goes before the stream is closed. The
    // flag makes a second call harmless, which the destructor relies on.
    m_player.reset();
    if (m_playStreamOpen) StreamClose(&m_playStream);
    m_playStreamOpen = 0;
}

// ---- geometry -----------------------------------------------------------------------------

void CKVXView::RecomputeBounds() {
    // The box is always taken from the opening bounds under the whole matrix, not from the
    // previous box. A 2000 x 1000 picture turned by 45 degrees has a box of about 2121 x 2121;
    // turning that box by 45 more would give 3000 x 3000, while the opening corners give the right
    // 1000 x 2000.
    const WorldRect& o = m_openingBounds;
    POINT corners[4] = {{o.left, o.top}, {o.right, o.top}, {o.right, o.bottom}, {o.left, o.bottom}};
    TransfoApply(corners, &m_world, 4);
    WorldRect box;
    GeoBoundingBox(corners, 4, &box);
    Order(&box);
    m_picture.bounds = box;
    m_picture.width = box.right - box.left;
    m_picture.height = box.top - box.bottom;
    m_pictureCentre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // The same point in internal units, so that both matrices turn and scale about one place:
    // (4250, 5500) becomes (1079500, 1397000).
    m_internalCentre = {m_pictureCentre.x * kInternalPerWorld, m_pictureCentre.y * kInternalPerWorld};
    // This also happens when bounds are merely read from a copy, so callers of ReadBounds clear
    // the flag afterwards.
    m_undoAvailable = 1;
}

// Runs the last chosen zoom again, because Fit depends on the picture bounds that a transform has
// just changed. Any mode other than page or fit is treated as actual size.
void CKVXView::ReapplyZoomMode() {
    switch (m_zoomMode) {
    case kZoomPage:
        ZoomToPage();
        break;
    case kZoomFit:
        ZoomToFit();
        break;
    default:
        ZoomActualSize();
        break;
    }
    Redraw();
}

// Call it before the matrices change. There is one step only: each call overwrites the one before.
void CKVXView::KeepUndo() {
    m_worldUndo = m_world;
    m_internalUndo = m_internal;
}

void CKVXView::SetZoomRect(WorldRect rect) {
    WaitCursor(1);
    ApplyZoomRect(rect);
    WaitCursor(-1);
}

// The mode and m_previousSaved are written after SetZoomRect, here and in the other two zooms, so
// these values stand whatever applying the rectangle did to them.
void CKVXView::ZoomToFit() {
    SetZoomRect(Widened(m_picture.bounds, m_picture.width, m_picture.height));
    m_previousSaved = 0;
    m_zoomMode = kZoomFit;
}

void CKVXView::ZoomActualSize() {
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    int ppiX = std::max(1, dc.GetDeviceCaps(LOGPIXELSX)), ppiY = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
    // Pixels to thousandths of an inch: 960 pixels at 96 per inch are 10 inches, or 10000 world
    // units. The resolution is held at 1 or more above, so the division is always defined.
    int32_t w = static_cast<int32_t>(static_cast<double>(client.Width()) / ppiX * 1000);
    int32_t h = static_cast<int32_t>(static_cast<double>(client.Height()) / ppiY * 1000);
    // The window origin is the world point shown at the middle of the client area, so the zoom
    // changes around what the user is looking at.
    int32_t left = m_map.windowOrg.x - w / 2, bottom = m_map.windowOrg.y - h / 2;
    SetZoomRect({left, bottom + h, left + w, bottom});
    m_previousSaved = 0;
    m_zoomMode = kZoomActual;
}

void CKVXView::ZoomToPage() {
    WorldRect page = host::DefaultPage();
    SetZoomRect(Widened(page, page.right - page.left, page.top - page.bottom));
    m_previousSaved = 0;
    m_zoomMode = kZoomPage;
}

void CKVXView::GetViewRect(RECT* rect) {
    PictureBoundsToClient(rect);
}

void CKVXView::SetBoundsFromView(int left, int top, int right, int bottom) {
    PictureBoundsFromClient(left, top, right, bottom);
}

// ---- transforms ---------------------------------------------------------------------------

BOOL CKVXView::RotateBy(int degrees) {
    m_transformPending = 1;
    m_modified = 1;
    KeepUndo();
    // 90 degrees become 90,000,000. An int32_t holds no more than 2147 whole degrees this way, so
    // callers must stay within that.
    int32_t angle = degrees * kMillionths;
    // Both matrices get the same turn, each about the centre in its own units. World coordinates
    // serve the bounds and internal ones the device, and a change to only one would part the
    // picture from its frame.
    TransfoRotateAbout(&m_world, angle, m_pictureCentre.x, m_pictureCentre.y);
    TransfoRotateAbout(&m_internal, angle, m_internalCentre.x, m_internalCentre.y);
    RecomputeBounds();
    // The visible area stays where it is.
    CRect client;
    GetClientRect(&client);
    SetZoomRect(m_map.ClientToWorldRect(client));
    Redraw();
    return TRUE;
}

BOOL CKVXView::Flip(BOOL horizontal) {
    m_transformPending = 1;
    m_modified = 1;
    KeepUndo();
    // A mirror about the world axis through the origin, applied after what is there.
    TransfoMatrix mirror;
    TransfoIdentity(&mirror);
    if (horizontal)
        mirror.a = -1;
    else
        mirror.e = -1;
    // With its axis through the origin the mirror has no translation, so one matrix serves both
    // units. The picture moves as well: bounds from 1000 to 3000 flipped horizontally become -3000
    // to -1000.
    TransfoConcat(&m_world, &mirror);
    TransfoConcat(&m_internal, &mirror);
    RecomputeBounds();
    Redraw();
    return TRUE;
}

BOOL CKVXView::SetViewRect(int left, int top, int right, int bottom) {
    WaitCursor(1);
    // The old extent must be kept before SetBoundsFromView replaces it, since the scale factors
    // are new size over old: 2000 to 3000 wide gives 1.5. An old size of zero gives 1.0 instead of
    // a division by zero.
    PictureExtent old = m_picture;
    SetBoundsFromView(left, top, right, bottom);
    double sx = old.width ? static_cast<double>(m_picture.width) / old.width : 1.0;
    double sy = old.height ? static_cast<double>(m_picture.height) / old.height : 1.0;
    KeepUndo();
    m_undoAvailable = 1;
    TransfoScaleAbout(&m_world, sx, sy, m_pictureCentre.x, m_pictureCentre.y);
    TransfoScaleAbout(&m_internal, sx, sy, m_internalCentre.x, m_internalCentre.y);
    m_transformPending = 1;
    m_modified = 1;
    ReapplyZoomMode();
    WaitCursor(-1);
    return TRUE;
}

BOOL CKVXView::UndoTransform() {
    // The saved matrices stay as they are, so a second Undo yields the same state again and does
    // not act as a redo.
    m_world = m_worldUndo;
    m_internal = m_internalUndo;
    m_modified = 1;
    m_undoAvailable = 1;
    RecomputeBounds();
    ReapplyZoomMode();
    return TRUE;
}

void CKVXView::OnUpdateUndo(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Copy() && m_undoAvailable);
}

// Taken before the dialog opens, because each size applied from it calls KeepUndo through
// SetViewRect. After trying 4 and then 6 inches, the single undo step would otherwise lead back
// only to the 4 inch picture.
void CKVXView::KeepState() {
    m_snapshot[0] = m_world;
    m_snapshot[1] = m_internal;
    m_snapshot[2] = m_worldUndo;
    m_snapshot[3] = m_internalUndo;
}

void CKVXView::RestoreState(BOOL accepted) {
    // Accepted: Undo returns to the state before the dialog; else the undo state is as it was.
    m_worldUndo = accepted ? m_snapshot[0] : m_snapshot[2];
    // Only the undo matrices are written here; m_world and m_internal stay as the dialog left
    // them.
    m_internalUndo = accepted ? m_snapshot[1] : m_snapshot[3];
}

// ---- first update, drawing and progress ---------------------------------------------------

BOOL CKVXView::ReadBounds(HGLOBAL copy) {
    if (!copy) return FALSE;
    // A stream and player of its own, so that reading bounds leaves m_playStream and m_player
    // alone.
    ByteStream stream;
    if (!StreamOpen(copy, kStreamMemory | kStreamMmio, 1, &stream)) return FALSE;
    WorldRect internal{};
    int status = kUdxFailed;
    // The player lives only within this statement and is gone before the stream it reads is
    // closed.
    if (KvxPlayerPtr player{KvxPlayerOpen(&stream)}) status = KvxPlayerGetBounds(player.get(), &internal);
    StreamClose(&stream);
    if (status != kUdxOk) return FALSE;
    // A picture with nothing drawn has the empty box: it is taken as a point at the origin.
    if (internal.left > internal.right || internal.bottom > internal.top) internal = {};
    // Integer division drops the remainder towards zero: 254,000 internal units are 1000 world
    // units, and 1000 are 3.
    m_openingBounds = {internal.left / kInternalPerWorld, internal.top / kInternalPerWorld,
                       internal.right / kInternalPerWorld, internal.bottom / kInternalPerWorld};
    Order(&m_openingBounds);
    // Back to identity first, so that the bounds computed next equal the opening bounds.
    ResetTransforms();
    RecomputeBounds();
    return TRUE;
}

void CKVXView::OnInitialUpdate() {
    if (!GetDocument()) {
        host::SetFailed();
        return;
    }
    CImageView::OnInitialUpdate();
    if (host::Failed()) return;
    if (CKVXDoc* doc = host::Doc(GetDocument())) doc->SetNameAndTitle(host::App()->m_host.title.c_str());
    CRect client;
    GetClientRect(&client);
    // Puts the viewport origin in the middle of the client area; ZoomActualSize counts on the
    // window origin being shown there.
    m_map.viewportOrg = {client.Width() / 2, client.Height() / 2};
    m_map.viewportExt = {client.Width(), client.Height()};
    // Having no copy is no failure: the view opens on an empty page. A copy that cannot be read
    // sets the failed flag, and the next OnDraw then notifies the host and closes.
    if (HGLOBAL copy = Copy()) {
        if (!ReadBounds(copy)) {
            host::SetFailed();
            return;
        }
        m_transformPending = 0;
        m_undoAvailable = 0;
        m_handleMode = kHandlesHidden;
        m_handlesShown = 0;
        m_worldPerInch = 1000;
    }
    m_fitPending = 1;
    ZoomToPage();
    Redraw();
}

int CKVXView::ProgressProc(KvxProgressRecord* record) {
    auto* view = static_cast<CKVXView*>(record->userData);
    if (record->off) return 0;
    int percent = ProgressPercent(record->current, record->total);
    // Bars and messages are looked at only when the percentage changes, which keeps the cost low
    // during a long play. OnDraw and ReplayToCopy set m_lastPercent to -1 so that the first report
    // gets through.
    if (percent == view->m_lastPercent) return 0;
    view->m_lastPercent = percent;
    host::SetProgress(percent);
    bool stop = !host::WaitPoll(1) || view->m_cancelRequested;
    MSG msg;
    if (!stop && view->m_hWnd) {
        // The messages are only peeked at and stay in the queue, so the right click or key that
        // stops the drawing is still handled afterwards.
        stop = ::PeekMessageA(&msg, view->m_hWnd, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE) ||
               (::PeekMessageA(&msg, view->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
                msg.wParam == VK_ESCAPE);
    }
    if (!stop) return 0;
    view->m_drawingCancelled = 1;
    return 1;
}

void CKVXView::OnDraw(CDC* pDC) {
    m_fitPending = 0;
    m_drawingCancelled = 0;
    m_cancelRequested = 0;
    m_sizeHandling = 1;
    m_lastPercent = -1;
    m_drawing = 1;
    // Both early exits come before WaitPoll(1), so they owe no matching WaitPoll(-1). They must
    // clear m_drawing themselves.
    if (host::Failed()) {
        m_drawing = 0;
        host::NotifyHostAndClose();
        return;
    }
    CWnd* main = AfxGetMainWnd();
    if (!host::Running() || m_closing || (main && !::IsWindow(main->m_hWnd))) {
        m_drawing = 0;
        return;
    }
    host::WaitPoll(1);
    host::RefreshBars();

    // The page: a grey shadow 7 pixels deep along its right and bottom, then the page itself.
    WorldRect page = host::DefaultPage();
    // The scale is world units per pixel: at 10 units per pixel the shadow is 70 units deep.
    int32_t sx = static_cast<int32_t>(7 * m_map.scaleX), sy = static_cast<int32_t>(7 * m_map.scaleY);
    {
        CBrush grey(RGB(128, 128, 128));
        CRect right(page.right, page.top - sy, page.right + sx, page.bottom - sy);
        CRect bottom(page.left + sx, page.bottom, page.right + sx, page.bottom - sy);
        pDC->FillRect(&right, &grey);
        pDC->FillRect(&bottom, &grey);
        pDC->Rectangle(page.left, page.top, page.right, page.bottom);
    }

    PaletteContext* palette = g_paletteContext;
    if (palette) PalSelectPalette(palette, pDC->m_hDC);
    UdxGdiDesc desc = EditorGdiDescriptor(CgiAttachDC(pDC->m_hDC), false);
    UdxDevicePtr device{desc.context ? UdxCreateDevice(kUdxGdi, &desc) : nullptr};
    HGLOBAL copy = Copy();
    if (device && OpenPlay(copy)) {
        // The pending transform is in internal units, so m_internal is used and not m_world.
        // Transform and mapping are taken off again in the reverse order.
        if (m_transformPending) UdxAddGlobalTransfo(device.get(), &m_internal);
        UdxPushMappingMode(device.get(), &kInternalSpan, &kWorldSpanOfInternal);
        if (KvxPlayerPlayPage(m_player.get(), 1, device.get()) == kUdxOk) host::SetProgress(100);
        UdxPopMappingMode(device.get());
        if (m_transformPending) UdxRestoreLastGlobalTransfo(device.get());
    }
    m_drawing = 0;
    if (desc.context) CgiDetachDC(static_cast<CgiContext*>(desc.context));
    // The player goes before the device it played into.
    ClosePlay();
    device.reset();
    host::SetProgress(-1);

    // The base class draws after the picture, so whatever it draws lies on top.
    CImageView::OnDraw(pDC);
    host::WaitPoll(-1);
    RepeatCursor();
}

// ---- replay, Update, Scale, Copy ----------------------------------------------------------

HGLOBAL CKVXView::ReplayToCopy() {
    m_lastPercent = -1;
    HGLOBAL copy = Copy();
    if (!copy) return nullptr;
    ByteStream target;
    int unused = 0;
    if (!StreamOpen(&unused, kStreamMemory | kStreamMmio, 0, &target)) return nullptr;
    UdxKvxWriterDesc desc{};
    desc.target = &target;
    desc.coords32 = 1;
    int status = kUdxFailed;
    // Only a copy that holds the whole picture stands for it (Update, Copy).
    if (OpenPlay(copy)) {
        // The pending transform is written into the new block, or none when nothing is pending.
        // The caller owns the block returned.
        status = KvxCopyPicture(m_player.get(), desc, m_transformPending ? &m_internal : nullptr, 0, nullptr);
        if (status == kUdxOk) host::SetProgress(100);
    }
    StreamClose(&target);
    m_drawing = 0;
    ClosePlay();
    host::SetProgress(-1);
    // The block is picked up after the stream is closed and outlives it. After a failed or stopped
    // replay it is freed below, so a caller gets a whole picture or null.
    HGLOBAL result = target.memory;
    if (status != kUdxOk) {
        if (result) GlobalFree(result);
        return nullptr;
    }
    return result;
}

BOOL CKVXView::SaveToDocument() {
    HGLOBAL copy = ReplayToCopy();
    if (!copy) {
        // A copy that would miss part of the picture is not written: the file stays, and the
        // user learns that the update did not happen.
        CMessageDlg(AfxGetMainWnd()).Show(IDS_UPDATE_IMPOSSIBLE);
        return FALSE;
    }
    CKVXDoc* doc = host::Doc(GetDocument());
    if (!doc) {
        GlobalFree(copy);
        return FALSE;
    }
    if (!doc->ReplaceCopyAndSave(copy)) return FALSE;
    m_modified = 0;
    // The saved block already contains the transforms. Left in place they would be applied twice,
    // and a quarter turn would show as a half turn.
    ResetTransforms();
    m_undoAvailable = 0;
    // The new copy holds the transforms: its extent is the picture's from now on.
    if (ReadBounds(Copy())) m_undoAvailable = 0;
    return TRUE;
}

namespace {

// Sends the menu's own command, so closing takes the same path as Update. SendMessage returns only
// when the update has run.
void RunUpdate(void* view) {
    static_cast<CKVXView*>(view)->SendMessage(WM_COMMAND, ID_FILE_UPDATE);
}

} // namespace

BOOL CKVXView::QueryUpdateOnClose() {
    // Set before the question is asked, because OnDraw draws nothing while it is set; cleared
    // again when the close is refused.
    m_closing = 1;
    if (HostQueryUpdateOnClose(host::Doc(GetDocument()), m_modified, &RunUpdate, this)) return TRUE;
    m_closing = 0;
    return FALSE;
}

void CKVXView::OnUpdateCmd() {
    FrameBusy busy;
    if (!SaveToDocument()) return;
    HostAfterUpdate();
}

void CKVXView::ApplyScale(void* user, double width, double height) {
    auto* view = static_cast<CKVXView*>(user);
    // The centre comes from the bounds at the dialog's start, so trying several sizes does not
    // make the picture wander.
    const WorldRect& s = view->m_scaleStartBounds;
    int32_t cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
    int32_t w = static_cast<int32_t>(width * 1000), h = static_cast<int32_t>(height * 1000);
    // Right and bottom are derived from left and top plus the full size, so odd sizes survive
    // halving: 1001 about 0 runs from -500 to 501.
    WorldRect world = {cx - w / 2, cy + h / 2, cx - w / 2 + w, cy + h / 2 - h};
    // SetViewRect takes client coordinates, so the size is rounded to whole pixels at the current
    // zoom.
    RECT client = view->m_map.WorldToClientRect(world);
    view->SetViewRect(client.left, client.top, client.right, client.bottom);
}

void CKVXView::OnScale() {
    CString caption;
    caption.LoadString(kStrScaleCaption);
    FrameBusy busy;
    CScaleDlg dialog(caption, &CKVXView::ApplyScale, this, this);
    KeepState();
    const WorldRect& b = m_picture.bounds;
    double width = (b.right - b.left) * 0.001, height = (b.top - b.bottom) * 0.001;
    // Must be set before the dialog runs, since ApplyScale reads it while the dialog is still
    // open.
    m_scaleStartBounds = b;
    BOOL accepted = FALSE;
    if (dialog.RunModal(&width, &height, 1) == IDOK) {
        ApplyScale(this, width, height);
        accepted = TRUE;
    }
    RestoreState(accepted);
    // The dialog is a local object, so no pointer to it may outlast this method.
    m_toolDialog = nullptr;
}

void CKVXView::OnCopy() {
    // Replaying leaves the document, the pending transform and m_modified untouched, so Update
    // stays available after a Copy.
    HGLOBAL copy = ReplayToCopy();
    // A copy that would miss part of the picture is not offered: the clipboard keeps what it holds.
    if (!copy) return;
    // The data source owns the block from here and deletes itself once the clipboard lets it go.
    auto* source = new CKvxDataSource;
    if (!source->SetKvxAndCopy(copy)) delete source;
}

void CKVXView::OnUpdateNeedsCopy(CCmdUI* pCmdUI) {
    pCmdUI->Enable(Copy() != nullptr);
}

void CKVXView::OnUpdateUpdateCmd(CCmdUI* pCmdUI) {
    CKVXDoc* doc = host::Doc(GetDocument());
    pCmdUI->Enable(Copy() && m_modified && doc && doc->CanUpdate());
}
