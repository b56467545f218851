// clipwright's document template and devices on the editors' application, and its main frame's
// buttons and context help.
#include "kvxapp.h"

#include "kvxdoc.h"
#include "kvxres.h"
#include "kvxview.h"
#include "kvxwdev.h"

// Plugs the KVX classes into the shared editor application: the base constructor gets the icon id,
// and two overrides supply the document template and register the picture devices. The frame is
// built through its runtime class, so its default constructor has to hand over the toolbar table
// and help offset itself.
CKVXApp::CKVXApp() : CEditorApp(IDI_CLIPWRIGHT) {}

// The cast is unchecked, so it holds only while the running application object is a CKVXApp.
CKVXApp* KvxApp() {
    return static_cast<CKVXApp*>(AfxGetApp());
}

CSingleDocTemplate* CKVXApp::NewDocTemplate(bool standAlone) {
    return new CSingleDocTemplate(standAlone ? IDR_KVXTYPE_ALONE : IDR_KVXTYPE_HOST, RUNTIME_CLASS(CKVXDoc),
                                  RUNTIME_CLASS(CKVXFrame), RUNTIME_CLASS(CKVXView));
}

void CKVXApp::RegisterDevices() {
    // Pictures are read into and written from KVX writer devices.
    PictureRegisterDevices();
}

// --- CKVXFrame ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKVXFrame, CMainFrame)

namespace {

// Zero is MFC's separator id. The length is repeated as a literal in the frame's constructor, so
// change both together.
const UINT kToolbarButtons[18] = {ID_FILE_UPDATE,
                                  0,
                                  ID_EDIT_COPY,
                                  0,
                                  ID_FLIP_HORIZONTAL,
                                  ID_FLIP_VERTICAL,
                                  ID_ROTATE_CLOCKWISE,
                                  ID_ROTATE_COUNTERCLOCKWISE,
                                  ID_ROTATE_180,
                                  ID_ROTATE_CUSTOM,
                                  0,
                                  ID_IMAGE_SCALE,
                                  0,
                                  ID_ZOOM_IN,
                                  ID_ZOOM_OUT,
                                  ID_ZOOM_ACTUAL,
                                  ID_ZOOM_FIT,
                                  ID_ZOOM_PAGE};

} // namespace

// With this offset, ID_IMAGE_SCALE (32794, 0x801A) has help context 0x8801A.
CKVXFrame::CKVXFrame() : CMainFrame({IDB_TOOLBAR, kToolbarButtons, 18, 0x80000}) {}
