// The application: the two document templates, the main frame, and the commands of File and Help
// that are the application's.
#include "mdidemo.h"

// Starts the demo and builds its main window. InitInstance registers a template for each document
// kind, creates the frame, whose OnCreate adds the bars, and then opens the first documents. The
// File commands later reuse the stored template pointers, so InitInstance must have set these
// before a command arrives.
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCTA lpcs) {
    // The base class goes first, and -1 from here or below makes window creation fail, so
    // LoadFrame fails and InitInstance returns FALSE.
    if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    static const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    // The order matters: the toolbar window must exist before its buttons load, and the status bar
    // before its panes are set.
    if (!m_toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !m_toolBar.LoadToolBar(IDR_MAINFRAME) || !m_statusBar.Create(this) ||
        !m_statusBar.SetIndicators(kIndicators, 4))
        return -1;
    return 0;
}

BEGIN_MESSAGE_MAP(CDemoApp, CWinApp)
ON_COMMAND(ID_FILE_NEW_NOTE, &CDemoApp::OnFileNewNote)
ON_COMMAND(ID_FILE_NEW_SHAPES, &CDemoApp::OnFileNewShapes)
ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
ON_COMMAND(ID_APP_ABOUT, &CDemoApp::OnAppAbout)
ON_COMMAND(ID_TOOLS_OPTIONS, &CDemoApp::OnToolsOptions)
ON_COMMAND(ID_TOOLS_DOCUMENTS, &CDemoApp::OnToolsDocuments)
END_MESSAGE_MAP()

BOOL CDemoApp::InitInstance() {
    m_pNotes = new CMultiDocTemplate(IDR_NOTETYPE, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CMDIChildWnd),
                                     RUNTIME_CLASS(CNoteView));
    AddDocTemplate(m_pNotes);
    m_pShapes = new CMultiDocTemplate(IDR_SHAPETYPE, RUNTIME_CLASS(CShapeDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CShapeView));
    AddDocTemplate(m_pShapes);
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) return FALSE;
    // Set before documents open, because their child windows are made inside the main frame.
    m_pMainWnd = frame;
    // Files named on the command line open; without any, an empty note is there to type into.
    CCommandLineInfo info;
    ParseCommandLine(info);
    // FileNew is what remains when no file was named; calling OnFileNewNote settles the choice
    // between the two templates.
    if (info.m_nShellCommand == CCommandLineInfo::FileNew)
        OnFileNewNote();
    else if (!ProcessShellCommand(info))
        return FALSE;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

void CDemoApp::OnFileNewNote() {
    // A null path makes a new untitled document instead of reading a file.
    m_pNotes->OpenDocumentFile(nullptr);
}

void CDemoApp::OnFileNewShapes() {
    m_pShapes->OpenDocumentFile(nullptr);
}

void CDemoApp::OnAppAbout() {
    CString text;
    text.LoadString(IDS_ABOUT);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}
