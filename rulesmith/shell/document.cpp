// The rules document: no data of its own (the view holds the rules and the logic model); it
// decides what new, open and save do, and it is the program's automation object.
#include "shell.h"

#include "resource.h"

#include "win32/win32.h"

#include <cctype>

// Lets the document template create this class at run time, which is why the constructor takes no
// arguments.
IMPLEMENT_DYNCREATE(CLayout2Doc, CDocument)

BEGIN_DISPATCH_MAP(CLayout2Doc, CDocument)
END_DISPATCH_MAP()

// {4653982D-AE1A-11CF-88C8-00C0F006E85D}: the document's dispatch interface, without members.
const IID IID_ILayout2 = {0x4653982d, 0xae1a, 0x11cf, {0x88, 0xc8, 0x00, 0xc0, 0xf0, 0x06, 0xe8, 0x5d}};

BEGIN_INTERFACE_MAP(CLayout2Doc, CDocument)
INTERFACE_PART(CLayout2Doc, IID_ILayout2, Dispatch)
END_INTERFACE_MAP()

CLayout2Doc::CLayout2Doc() {
    // EnableAutomation makes the interface map above usable by clients. The lock keeps the process
    // running while a document exists, and the destructor gives it back, so the two calls must
    // stay paired.
    EnableAutomation();
    AfxOleLockApp();
}

CLayout2Doc::~CLayout2Doc() {
    AfxOleUnlockApp();
}

// Gives the first view only, or null while none is attached. Opening and saving both count null as
// failure.
CLayout2View* CLayout2Doc::View() const {
    POSITION pos = GetFirstViewPosition();
    return pos ? static_cast<CLayout2View*>(GetNextView(pos)) : nullptr;
}

namespace {

// Looks for the text anywhere in the path, not just at the end, so "C:\Rules\main.lgc" matches
// once upper-cased. A null path is taken as empty and gives false. The cast to unsigned char keeps
// toupper defined for bytes above 127.
bool IsLogicPath(const char* path) {
    std::string upper = path ? path : "";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(".LGC") != std::string::npos;
}

} // namespace

BOOL CLayout2Doc::OnNewDocument() {
    // The base call below clears both the path and the modified flag, so they are read first to be
    // put back on Cancel.
    BOOL wasModified = IsModified();
    CString oldPath = GetPathName();
    if (!CDocument::OnNewDocument()) return FALSE;
    // Before start-up has finished, or without a frame or view, the new document succeeds with no
    // dialog.
    if (!RulesApp()->started) return TRUE;
    CMainFrame* frame = RulesFrame();
    CLayout2View* view = frame ? frame->View() : nullptr;
    if (!view) return TRUE;

    CNewRulesDlg dialog(frame);
    dialog.path = view->model.Path().c_str();
    dialog.publicationName = frame->publicationName.c_str();
    dialog.publicationId = frame->publicationId;
    if (dialog.DoModal() != IDOK) {
        // Cancel is not a failure. The path is written straight to the member, past SetPathName,
        // so the recent file list is left alone.
        m_strPathName = oldPath;
        if (wasModified) SetModifiedFlag(TRUE);
        return TRUE;
    }
    view->EmptyRuleSet();
    if (view->model.IsLogicLoaded()) view->model.UnloadLogic();
    std::string logic = static_cast<const char*>(dialog.path);
    if (!logic.empty()) {
        char full[MAX_PATH + 1] = "";
        if (GetFullPathNameA(logic.c_str(), sizeof full, full, nullptr)) logic = full;
        int code = view->model.ReadLogicFile(logic.c_str());
        // An unreadable logic file does not stop the new document: it leaves the recent list, and
        // the emptied name makes the status pane show the text for no logic.
        if (code != rulesmith::kLogicOk) {
            ShowMessageId(code == rulesmith::kLogicOldFormat ? IDS_LOGIC_TOO_OLD : IDS_LOGIC_UNREADABLE);
            RulesApp()->RemoveRecentLogic(logic);
            logic.clear();
        } else {
            view->FillElementCombo();
        }
    }
    frame->publicationName = static_cast<const char*>(dialog.publicationName);
    frame->publicationId = dialog.publicationId;
    frame->SetPane(1, logic.empty() ? ResString(IDS_NO_LOGIC) : logic);
    view->FillTagList();
    view->EnableEditing(true);
    view->RefreshDetails();
    return TRUE;
}

BOOL CLayout2Doc::OnOpenDocument(LPCSTR lpszPathName) {
    CLayout2View* view = View();
    if (!view) return FALSE;
    // OpenFile and Save return 0 for success, the reverse of the BOOL that MFC expects here.
    if (view->OpenFile(lpszPathName, RulesApp()->importing != 0) != 0) return FALSE;
    view->EnableEditing(true);
    return TRUE;
}

BOOL CLayout2Doc::OnSaveDocument(LPCSTR lpszPathName) {
    CLayout2View* view = View();
    return view && view->Save(lpszPathName) == 0;
}

void CLayout2Doc::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU) {
    // A logic file never becomes the document's file.
    if (IsLogicPath(lpszPathName)) {
        ForgetFile();
        return;
    }
    CDocument::SetPathName(lpszPathName, bAddToMRU);
}

void CLayout2Doc::SetModifiedFlag(BOOL bModified) {
    // Compared before the base call overwrites the old state. Both sides are reduced to bool
    // because any nonzero BOOL means true. The title is redrawn only on a real change and once the
    // frame has a window.
    bool changed = (IsModified() != FALSE) != (bModified != FALSE);
    CDocument::SetModifiedFlag(bModified);
    if (CMainFrame* frame = RulesFrame(); changed && frame && frame->m_hWnd) frame->OnUpdateFrameTitle(TRUE);
}

// With the path empty, MFC's Save command asks for a file name instead of writing to the old one.
void CLayout2Doc::ForgetFile() {
    m_strPathName.Empty();
    m_strTitle.Empty();
    if (GetDocTemplate()) GetDocTemplate()->SetDefaultTitle(this);
}
