// pixwright's start-up (the engine first, then the configuration, under a wait cursor), its
// document template and its main frame's buttons and context help.
#include "ripapp.h"

#include "msgdlg.h"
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
    DoWaitCursorPoll(1);
    BOOL started = StartSteps();
    DoWaitCursorPoll(-1);
    return started;
}

BOOL CRIPApp::StartSteps() {
    if (!StartEngine()) {
        CMessageDlg().Show(IDS_RIP_OUT_OF_MEMORY);
        return FALSE;
    }
    if (!LoadConfiguration()) return FALSE;
    SetProfileAndHelp();
    bool standAlone = IsBlank(m_lpCmdLine);
    AddEditorTemplate(standAlone);
    if (standAlone)
        StartAlone();
    else if (!OpenHostPicture(IDS_RIP_NEEDS_HOST, false))
        return FALSE;
    return ShowMainFrame();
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
