// The plain picture view: draws the copy through the GDI device of the output engine, fitted
// and centred in the client area.
#include "viewstub.h"

#include "bytestream.h"
#include "cgi.h"
#include "hostproto.h"
#include "imagedoc.h"
#include "kvxapp.h"
#include "kvxplayer.h"
#include "kvxwdev.h"
#include "mainframe.h"
#include "palmain.h"
#include "resource.h"
#include "udxdev.h"

#include <algorithm>

// Shows the document's picture and saves it, both by replaying the document's memory block through
// a player. OnDraw plays it into a GDI device on the window's DC, while ReplayToCopy plays it into
// a writer device that fills a new block. The Update command hands that new block to the document
// through SaveToDocument and clears m_modified, the flag that enables the command and feeds the
// close question.
IMPLEMENT_DYNAMIC(CImageView, CView)
IMPLEMENT_DYNCREATE(CKVXView, CImageView)

BEGIN_MESSAGE_MAP(CImageView, CView)
ON_COMMAND(ID_FILE_UPDATE, &CImageView::OnUpdateCommand)
ON_UPDATE_COMMAND_UI(ID_FILE_UPDATE, &CImageView::OnUpdateUpdateCommand)
END_MESSAGE_MAP()

void CImageView::OnInitialUpdate() {
    HostViewerReady(this);
    CView::OnInitialUpdate();
}

void CImageView::OnUpdateCommand() {
    // When the save fails the host is not told of an update, and m_modified stays set so that
    // Update can be tried again.
    if (!SaveToDocument()) return;
    HostAfterUpdate();
}

void CImageView::OnUpdateUpdateCommand(CCmdUI* pCmdUI) {
    auto* doc = dynamic_cast<CKVXDoc*>(GetDocument());
    pCmdUI->Enable(doc && doc->GetCopy() && m_modified && doc->CanUpdate());
}

CKVXDoc* CKVXView::GetDocument() const {
    return dynamic_cast<CKVXDoc*>(m_pDocument);
}

namespace {

// Both users test only `player`, which stays null when the block is null or the stream does not
// open. The player works on the stream, so it is destroyed before the stream is closed.
struct PlayOnCopy {
    ByteStream stream{};
    KvxPlayerHandle* player = nullptr;
    explicit PlayOnCopy(HGLOBAL copy) {
        if (copy && StreamOpen(copy, kStreamMmio | kStreamMemory, 1, &stream))
            player = KvxPlayerOpen(&stream);
    }
    ~PlayOnCopy() {
        if (player) KvxPlayerDestroy(player);
        StreamClose(&stream);
    }
};

} // namespace

void CKVXView::OnDraw(CDC* pDC) {
    CKVXApp* app = KvxApp();
    if (app->m_failed) {
        if (CMainFrame* frame = MainFrame()) frame->NotifyHostAndClose();
        return;
    }
    CKVXDoc* doc = GetDocument();
    if (!doc || !doc->GetCopy() || !app->m_running) return;
    PlayOnCopy play(doc->GetCopy());
    WorldRect bounds{};
    if (!play.player || KvxPlayerGetBounds(play.player, &bounds) != 0) return;
    CRect client;
    GetClientRect(&client);
    int32_t width = std::abs(bounds.right - bounds.left), height = std::abs(bounds.top - bounds.bottom);
    if (width == 0 || height == 0 || client.Width() < 8 || client.Height() < 8) return;
    // Fitted with a margin of 4 pixels, the aspect kept.
    double scale = std::min((client.Width() - 8) / double(width), (client.Height() - 8) / double(height));
    // A 1000 x 500 picture in a 408 x 308 client gets scale 0.4, so 400 x 200 pixels at (4, 54).
    // The lower bound of 1 keeps a very thin picture from vanishing.
    int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    int x = (client.Width() - w) / 2, y = (client.Height() - h) / 2;

    if (g_paletteContext) PalSelectPalette(g_paletteContext, pDC->m_hDC);
    CgiContext* context = CgiAttachDC(pDC->m_hDC);
    if (!context) return;
    CgiSetMapMode(context, MM_ANISOTROPIC);
    CgiSetWindowOrg(context, bounds.left, bounds.top, nullptr);
    // The differences keep their sign, unlike width and height above, so bounds that run upwards
    // are mapped the right way up.
    CgiSetWindowExt(context, bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr);
    CgiSetViewportOrg(context, x, y, nullptr);
    CgiSetViewportExt(context, w, h, nullptr);
    UdxGdiDesc desc = EditorGdiDescriptor(context, false);
    if (UdxFront* device = UdxCreateDevice(kUdxGdi, &desc)) {
        KvxPlayerPlay(play.player, device);
        UdxDestroyDevice(device);
    }
    CgiDetachDC(context);
}

HGLOBAL CKVXView::ReplayToCopy() {
    CKVXDoc* doc = GetDocument();
    if (!doc || !doc->GetCopy()) return nullptr;
    PlayOnCopy play(doc->GetCopy());
    if (!play.player) return nullptr;
    ByteStream memory{};
    if (!StreamOpen(nullptr, kStreamMmio | kStreamMemory, 0, &memory)) return nullptr;
    // Starts as a failure, so a writer that cannot be created ends in the clean-up below.
    int status = 100;
    {
        UdxKvxWriterDesc desc{};
        desc.target = &memory;
        desc.coords32 = 1;
        if (UdxFront* writer = UdxCreateDevice(kUdxKvxWriter, &desc)) {
            status = KvxPlayerPlay(play.player, writer);
            if (status == 0) status = static_cast<UdxKvxWriterDevice*>(writer->FindBottom())->Finish();
            UdxDestroyDevice(writer);
        }
    }
    StreamClose(&memory);
    // The block outlives its stream: it is freed here on failure, otherwise the caller owns it.
    if (status != 0) {
        if (memory.memory) GlobalFree(memory.memory);
        return nullptr;
    }
    return memory.memory;
}

BOOL CKVXView::SaveToDocument() {
    HGLOBAL copy = ReplayToCopy();
    if (!copy) return FALSE;
    if (!GetDocument()->ReplaceCopyAndSave(copy)) return FALSE;
    m_modified = FALSE;
    return TRUE;
}

static void RunUpdate(void* view) {
    // SendMessage returns only after the command has been handled, so the save is over by then.
    static_cast<CKVXView*>(view)->SendMessage(WM_COMMAND, ID_FILE_UPDATE);
}

BOOL CKVXView::QueryUpdateOnClose() {
    return HostQueryUpdateOnClose(GetDocument(), m_modified, RunUpdate, this);
}
