// pixwright's start-up (the engine first, then the configuration, under a wait cursor), its
// document template and its main frame's buttons and context help.
#include "ripapp.h"

#include "ripdoc.h"
#include "ripres.h"
#include "ripview.h"

CRIPApp::CRIPApp() : CEditorApp(IDI_PIXWRIGHT) {}

CRIPApp* RipApp() {
    return dynamic_cast<CRIPApp*>(AfxGetApp());
}

BOOL CRIPApp::StartWithResources() {
    // The engine starts before the configuration is asked for, under the wait cursor.
    DoWaitCursorPoll(1);
    BOOL started = StartEditor(IDS_RIP_OUT_OF_MEMORY, IDS_RIP_NEEDS_HOST, false);
    DoWaitCursorPoll(-1);
    return started;
}

CSingleDocTemplate* CRIPApp::NewDocTemplate(bool standAlone) {
    return new CSingleDocTemplate(standAlone ? IDR_RIPTYPE_ALONE : IDR_RIPTYPE_HOST, RUNTIME_CLASS(CRIPDoc),
                                  RUNTIME_CLASS(CRIPFrame), RUNTIME_CLASS(CRIPView));
}

// --- CRIPFrame ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRIPFrame, CMainFrame)

namespace {

const UINT kRipButtons[17] = {ID_FILE_UPDATE,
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
                              ID_IMAGE_RESAMPLE,
                              0,
                              ID_ZOOM_IN,
                              ID_ZOOM_OUT,
                              ID_ZOOM_ACTUAL,
                              ID_ZOOM_FIT};

} // namespace

CRIPFrame::CRIPFrame() : CMainFrame({IDB_RIP_TOOLBAR, kRipButtons, 17, 0x40000}) {}
