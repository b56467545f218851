// pixwright's document: the image file read whole and checked, the image written aside.
#include "ripdoc.h"

#include "editorapp.h"
#include "msgdlg.h"
#include "ripfile.h"
#include "ripres.h"

IMPLEMENT_DYNCREATE(CRIPDoc, CImageDoc)

namespace {

void WaitCursor(int code) {
    if (CEditorApp* app = EditorApp()) app->DoWaitCursorPoll(code);
}

} // namespace

CRIPDoc::~CRIPDoc() {
    FreeImage();
}

// RipImageFree accepts null, and clearing the pointer keeps the destructor or a later call from
// freeing the image twice.
void CRIPDoc::FreeImage() {
    RipImageFree(m_image);
    m_image = nullptr;
}

BOOL CRIPDoc::OnNewDocument() {
    if (!CImageDoc::OnNewDocument()) return FALSE;
    FreeImage();
    return TRUE;
}

BOOL CRIPDoc::OnOpenDocument(LPCSTR lpszPathName) {
    WaitCursor(1);
    CEditorApp* app = EditorApp();
    RasterImage* image = nullptr;
    int result = RipReadImageFile(lpszPathName, &image);
    // Lack of memory goes on as a success with a null image, so m_image can be null in an open
    // document.
    if (result != kRipFileOk && result != kRipFileNoMemory) {
        CString text = CMessageDlg::LoadText(IDS_UNABLE_TO_OPEN);
        text += lpszPathName;
        CMessageDlg(AfxGetMainWnd()).ShowText(text);
        app->m_failed = 1;
        WaitCursor(-1);
        return FALSE;
    }
    SetNameAndTitle(app->m_host.title.c_str());
    // The old image goes only after the new file was read, so a failed open keeps it.
    FreeImage();
    m_image = image;
    SetPathName(lpszPathName, FALSE);
    // Update checks the file's own path for write access.
    SetNameAndTitle(lpszPathName);
    WaitCursor(-1);
    return TRUE;
}

BOOL CRIPDoc::OnSaveDocument(LPCSTR lpszPathName) {
    WaitCursor(1);
    BOOL saved = m_image && RipWriteImageFile(lpszPathName, m_image);
    WaitCursor(-1);
    return saved;
}

BOOL CRIPDoc::ReplaceImageAndSave(const RasterImage* image, int) {
    CString path = GetPathName();
    // Duplicated before the old image is freed, so the caller may pass the document's own image; a
    // null image ends like a failed copy.
    RasterImage* copy = image ? RasterImageDuplicate(image) : nullptr;
    if (!copy) {
        CMessageDlg(AfxGetMainWnd()).ShowText(CMessageDlg::LoadText(IDS_RIP_OUT_OF_MEMORY));
        return FALSE;
    }
    FreeImage();
    m_image = copy;
    BOOL saved = OnSaveDocument(path);
    // After a failed save the document keeps the new image although the file was not replaced.
    if (!saved) CMessageDlg(AfxGetMainWnd()).Show(IDS_UPDATE_IMPOSSIBLE);
    return saved;
}
