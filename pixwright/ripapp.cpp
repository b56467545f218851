// pixwright's start-up (the engine first, then the configuration, under a wait cursor), its
// document template and its main frame's buttons and context help.
#include "ripapp.h"

#include "ripdoc.h"
#include "ripres.h"
#include "ripview.h"

CRIPApp::CRIPApp() {
    m_aboutIcon = IDI_PIXWRIGHT;
}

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

BEGIN_MESSAGE_MAP(CRIPFrame, CMainFrame)
ON_WM_CREATE()
ON_MESSAGE(WM_MENUSELECT, &CRIPFrame::OnMenuSelectMessage)
ON_COMMAND(ID_HELP_CURRENT, &CRIPFrame::OnHelpCurrent)
ON_COMMAND(ID_HELP_TOPICS, &CRIPFrame::OnHelpTopics)
ON_COMMAND(ID_HELP_ON_HELP, &CRIPFrame::OnHelpUsing)
END_MESSAGE_MAP()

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

int CRIPFrame::OnCreate(LPCREATESTRUCTA lpcs) {
    if (CMainFrame::OnCreate(lpcs) == -1) return -1;
    return CreateBars(IDB_RIP_TOOLBAR, kRipButtons, 17);
}

void CRIPFrame::OnHelpCurrent() {
    HelpOnMenuItem(0x40000);
}
