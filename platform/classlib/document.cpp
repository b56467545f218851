/*
 * Keeps a document in step with its views, its frames and its file. Views register through AddView
 * and RemoveView, and each change either renumbers the frames or, when the last view leaves,
 * closes the document. Loading and saving run Serialize through an archive on a file, with errors
 * ending in a message box and a FALSE result. The save commands meet in DoSave, and closing asks
 * SaveModified first. m_bAutoDelete decides whether closing also frees the object, so callers must
 * not use a document after its last view has gone.
 */
#include "classlib/docview.h"

#include <algorithm>
#include <vector>

#include "win32/commdlg.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
    // Takes the document off the template's records, which would otherwise keep a dangling
    // pointer.
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR lpszTitle) {
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU) {
    char full[MAX_HOST_PATH] = {};
    DWORD n = GetFullPathNameA(lpszPathName, sizeof full, full, nullptr);
    // A result of 0 means failure, and one as large as the buffer means the full path did not fit;
    // the name is then kept as given, cut to the buffer size.
    if (n == 0 || n >= sizeof full) lstrcpynA(full, lpszPathName, sizeof full);
    m_strPathName = full;
    CString name(full);
    // ReverseFind gives -1 when the separator is absent, so a bare name is taken from index 0. In
    // "C:\docs\a.txt" the last separator is at 7 and the title becomes "a.txt".
    SetTitle(name.Mid(std::max(name.ReverseFind('\\'), name.ReverseFind('/')) + 1));
    if (bAddToMRU && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView) {
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// May delete the document: when the last view goes and m_bAutoDelete is set, OnChangedViewList
// closes it. The view's pointer is therefore cleared first.
void CDocument::RemoveView(CView* pView) {
    POSITION p = m_viewList.Find(pView);
    if (!p) return;
    m_viewList.RemoveAt(p);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

CView* CDocument::GetNextView(POSITION& rPosition) const {
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

// The sender is skipped because it is taken to show its own change already; a null sender updates
// every view.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    for (POSITION p = GetFirstViewPosition(); p;) {
        CView* view = GetNextView(p);
        if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList() {
    // The last view gone closes an automatically deleted document.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        // The object may be deleted by now, so no member can be used after the close.
        return;
    }
    UpdateFrameCounts();
}

// Views sharing a frame count once. Two frames get the numbers 1 and 2, while a single frame gets
// -1, meaning no number. All numbers are set before the first title is redrawn.
void CDocument::UpdateFrameCounts() {
    // Several frames on the document are numbered in the order of their views.
    std::vector<CFrameWnd*> frames;
    for (POSITION p = GetFirstViewPosition(); p;) {
        CFrameWnd* frame = GetParentFrameOf(GetNextView(p));
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i]->m_nWindow = frames.size() > 1 ? static_cast<int>(i) + 1 : -1;
    for (CFrameWnd* frame : frames)
        frame->OnUpdateFrameTitle(TRUE);
}

// The document's own handlers come first; commands they leave unhandled go on to the template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The exception's own text is preferred, then the string resource, then a built-in sentence with
// the path.
void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) {
    if (e && e->IsKindOf(RUNTIME_CLASS(CUserException))) return; // the user was told already
    char text[512] = {};
    if (!e || !e->GetErrorMessage(text, sizeof text)) {
        CString fallback;
        if (!fallback.LoadString(nIDPDefault)) {
            fallback.Format(bSaving ? "Failed to save document %s." : "Failed to open document %s.",
                            lpszPathName ? lpszPathName : "");
        }
        lstrcpynA(text, fallback, sizeof text);
    }
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
    CFile file;
    CFileException fe;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, 0);
        return FALSE;
    }
    // Done after the file has opened, so a file that cannot be opened leaves the present contents
    // untouched.
    DeleteContents();
    SetModifiedFlag(TRUE); // dirty while half read
    try {
        // The archive lives inside the try block, so unwinding destroys it before the handler
        // closes the file beneath it.
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        file.Abort();
        // Drops whatever Serialize had built before it failed.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, 0);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName) {
    // Written aside first, so that a failure leaves the old file as it was.
    SaveAside save(lpszPathName, "sav");
    if (!save.Ready()) {
        CFileException fe(CFileException::OsErrorToException(static_cast<LONG>(save.Error())),
                          static_cast<LONG>(save.Error()), lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    CFile file;
    CFileException fe;
    if (!file.Open(save.TempName(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
        // Puts the user's file name into the message in place of the temporary one.
        fe.m_strFileName = lpszPathName;
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    try {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        // The temporary file was opened for exclusive use, so it is closed before Commit puts it
        // in place. A commit error thrown here reaches the same handler as a write error.
        file.Close();
        if (!save.Commit()) CFileException::ThrowOsError(static_cast<LONG>(save.Error()), lpszPathName);
    } catch (CException* e) {
        file.Abort();
        save.Discard();
        ReportSaveLoadException(lpszPathName, e, TRUE, 0);
        e->Delete();
        // The modified flag is left alone, so unsaved changes are still asked about later.
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Frames go first; the views they destroy leave the list as they go.
    BOOL autoDelete = m_bAutoDelete;
    // While the views go, the last RemoveView would otherwise re-enter this method and delete the
    // object in the middle of the loop.
    m_bAutoDelete = FALSE;
    while (!m_viewList.IsEmpty()) {
        CView* view = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* frame = GetParentFrameOf(view);
        if (frame) {
            frame->DestroyWindow();
        } else {
            view->DestroyWindow();
        }
        // Detaching a view that survived is what lets the loop reach its end. The pointer is just
        // compared, since the view may be gone already.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == view) RemoveView(view); // not ours to destroy
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

// TRUE means the caller may go on: nothing was modified, the save worked, or the user chose No.
// Cancel and a failed or abandoned save both give FALSE.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (name.IsEmpty()) name = "Untitled";
    CString prompt;
    prompt.Format("Save changes to %s?", static_cast<LPCSTR>(name));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame) {
    // Another frame showing the document keeps it open without asking.
    for (POSITION p = GetFirstViewPosition(); p;) {
        CFrameWnd* other = GetParentFrameOf(GetNextView(p));
        if (other && other != pFrame) return TRUE;
    }
    return SaveModified();
}

// An empty path asks the user for one. With bReplace the document takes over the new path; without
// it a copy is written and the document keeps its own.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace) {
    CString path(lpszPathName);
    if (path.IsEmpty()) {
        path = m_strPathName;
        if (bReplace && path.IsEmpty()) {
            path = m_strTitle;
            CString ext;
            // A title without a dot gets the template's extension as a proposal: "Report" becomes
            // "Report.txt" for ".txt", while "v1.2" stays as it is.
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) &&
                path.Find('.') < 0)
                path += ext;
        }
        CWinApp* app = AfxGetApp();
        if (!app ||
            !app->DoPromptFileName(path, 0, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, FALSE,
                                   m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(path)) return FALSE;
    // Follows the successful write, so a failed save changes neither path nor title.
    if (bReplace) SetPathName(path);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    DWORD attributes = m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(m_strPathName);
    // A document without a path, or with a read-only file, asks for a name.
    // INVALID_FILE_ATTRIBUTES has all bits set and must be ruled out before the read-only bit is
    // tested; a file that has vanished is thus written again under its old path.
    if (m_strPathName.IsEmpty() ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    // May delete this object, so it has to stay the last statement.
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}

void CDocument::OnFileSaveAs() {
    DoSave(nullptr);
}
