/*
 * Builds the document, frame and view that belong to one resource id and keeps track of the open
 * documents. OpenDocumentFile drives the work: it creates and registers a document, loads a frame
 * that is handed the view class, starts or reads the document and then runs the first update. The
 * base class reaches documents through GetFirstDocPosition and GetNextDoc, so matching, saving and
 * closing work alike for the single-document and the list-based template. Each registered document
 * points back to its template, and both sides clear that link when they go.
 */
#include "classlib/docview.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {
    // One string resource holds all the descriptive texts, separated by newlines; GetDocString
    // picks them out by index.
    m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer,
                                 CRuntimeClass* pOleFrameClass, CRuntimeClass* pOleViewClass) {
    m_nIDEmbeddingResource = nIDOleEmbedding;
    m_nIDServerResource = nIDOleInPlaceServer;
    m_pOleFrameClass = pOleFrameClass;
    m_pOleViewClass = pOleViewClass;
}

// Cuts one leading field per step, then returns what stands before the next newline. With
// "Main\nDoc\nText" and index 1, rest becomes "Doc\nText" and the result is "Doc". An index past
// the last field and an empty field look the same to the caller: an empty string and FALSE.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
    CString rest = m_strDocStrings;
    for (int i = 0; i < index; ++i) {
        int cut = rest.Find('\n');
        if (cut < 0) {
            rest.Empty();
            break;
        }
        rest = rest.Mid(cut + 1);
    }
    rString = rest.SpanExcluding("\n");
    return !rString.IsEmpty();
}

// Sets just the back pointer. The derived versions call this and then record the document in their
// own storage, so both steps belong together.
void CDocTemplate::AddDocument(CDocument* pDoc) {
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
    pDoc->m_pDocTemplate = nullptr;
}

// The document is registered before it has a frame or data. From then on its destructor
// unregisters it through the back pointer, so a caller that gives up can simply delete it.
CDocument* CDocTemplate::CreateNewDocument() {
    auto* doc = DYNAMIC_DOWNCAST(CDocument, m_pDocClass ? m_pDocClass->CreateObject() : nullptr);
    if (doc) AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
    // The context travels through LoadFrame, which lets the view be created and joined to the
    // document while the frame is being built.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* made = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, made);
    if (!frame) {
        // An object of another class than CFrameWnd ends up here too, so it is freed through the
        // uncast pointer; deleting null does nothing.
        delete made;
        return nullptr;
    }
    // A frame that fails to load has deleted itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// An open document with the same path wins over the extension test, and both comparisons ignore
// case. With a filter extension of ".txt", "C:\A.TXT" gives yesAttemptNative, while "C:\A.DAT"
// gives yesAttemptForeign. rpDocMatch is non-null only together with yesAlreadyOpen.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch) {
    rpDocMatch = nullptr;
    for (POSITION p = GetFirstDocPosition(); p;) {
        CDocument* doc = GetNextDoc(p);
        if (!doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(lpszPathName) == 0) {
            rpDocMatch = doc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        CString path(lpszPathName);
        if (path.GetLength() >= ext.GetLength() && path.Right(ext.GetLength()).CompareNoCase(ext) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

// Stops at the first document that refuses. Those saved before it stay saved.
BOOL CDocTemplate::SaveAllModified() {
    for (POSITION p = GetFirstDocPosition(); p;)
        if (!GetNextDoc(p)->SaveModified()) return FALSE;
    return TRUE;
}

// The loop ends when no document is registered, so it relies on OnCloseDocument deleting the
// document, whose destructor calls RemoveDocument.
void CDocTemplate::CloseAllDocuments(BOOL) {
    for (POSITION p = GetFirstDocPosition(); p;) {
        CDocument* doc = GetNextDoc(p);
        doc->OnCloseDocument();
        // The position from GetNextDoc may belong to an entry that closing has removed, so the
        // walk starts again at the front.
        p = GetFirstDocPosition(); // the list changed
    }
}

namespace {
// Makes the document and its frame, reads or starts the document; the frame on success.
CFrameWnd* MakeDocument(CDocTemplate& t, CDocument* doc, LPCSTR path, bool newFrame, CFrameWnd* frame) {
    if (newFrame) {
        frame = t.CreateNewFrame(doc, nullptr);
        if (!frame) return nullptr;
    }
    CWinApp* app = AfxGetApp();
    // The first frame becomes the main window before the document is read; later frames leave it
    // alone.
    if (newFrame && app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    BOOL ok;
    if (!path) {
        // A new document is titled before it starts, but an opened one takes its path and title
        // after a successful read, so a failed read leaves the old path in place.
        t.SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        CWaitCursor wait;
        ok = doc->OnOpenDocument(path);
        if (ok) doc->SetPathName(path);
    }
    // Nothing is destroyed here. The caller finds a newly made frame through the document's first
    // view and cleans up.
    if (!ok) return nullptr;
    return frame;
}
} // namespace

// --- one document -------------------------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // The document may outlive the template, and its destructor would otherwise call
    // RemoveDocument on a dead object.
    if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    // BEFORE_START_POSITION serves as a non-null token for the one document; GetNextDoc turns it
    // into null, which ends the walk after one step.
    return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
    CDocument* doc = rPos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return doc;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty()) title = "Untitled";
    pDocument->SetTitle(title);
}

// An existing document object and its frame are reused for the next file. If the user cancels the
// save prompt, null is returned and the old document stays as it was.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        if (!doc->SaveModified()) return nullptr;
        POSITION p = doc->GetFirstViewPosition();
        if (p) frame = GetParentFrameOf(doc->GetNextView(p));
    } else {
        doc = CreateNewDocument();
        if (!doc) return nullptr;
        created = true;
    }
    // A document whose view the frame owns goes with the frame on failure.
    doc->m_bAutoDelete = FALSE;
    // With the flag off, a failing frame can take its view away without OnChangedViewList deleting
    // the document that is still used below.
    CFrameWnd* made = MakeDocument(*this, doc, lpszPathName, created, frame);
    // Must be set again before the cleanup, because DestroyWindow frees the document through its
    // last view only when the flag is on.
    doc->m_bAutoDelete = TRUE;
    if (!made) {
        if (created) {
            POSITION p = doc->GetFirstViewPosition();
            CFrameWnd* f = p ? GetParentFrameOf(doc->GetNextView(p)) : nullptr;
            if (f) {
                f->DestroyWindow(); // the last view deletes the document
            } else {
                delete doc;
            }
        } else if (lpszPathName) {
            // The old document was emptied by the failed read: start a new one in its place.
            SetDefaultTitle(doc);
            // Also clears the path and the modified flag, so the next save asks for a name.
            doc->OnNewDocument();
        }
        return nullptr;
    }
    // Comes last, so that the first update of the views finds the document already filled.
    InitialUpdateFrame(made, doc, bMakeVisible);
    return doc;
}

// --- many documents -----------------------------------------------------------------------------

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {
    // The menu and accelerators are loaded once under the template's id. A missing menu leaves a
    // null handle, which the destructor checks for.
    HINSTANCE resources = AfxGetResourceHandle();
    m_hMenuShared = ::LoadMenuA(resources, MAKEINTRESOURCEA(nIDResource));
    m_hAccelTable = ::LoadAcceleratorsA(resources, MAKEINTRESOURCEA(nIDResource));
}

CMultiDocTemplate::~CMultiDocTemplate() {
    // The main frame has gone back to its own menu by now (CMDIFrameWnd::OnDestroy).
    if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
    for (POSITION p = m_docList.GetHeadPosition(); p;)
        static_cast<CDocument*>(m_docList.GetNext(p))->m_pDocTemplate = nullptr;
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const {
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION p = m_docList.Find(pDoc)) m_docList.RemoveAt(p);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty()) name = "Untitled";
    CString title;
    // The number rises with each title handed out and is not reused after a close: with "Doc" and
    // a count of 2, the next title is "Doc3".
    title.Format("%s%u", static_cast<LPCSTR>(name), ++m_nUntitledCount);
    pDocument->SetTitle(title);
}

// Makes a new document and frame on each call and does not look for an open document with the same
// path; MatchDocType answers that question.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) return nullptr;
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = MakeDocument(*this, doc, lpszPathName, true, nullptr);
    doc->m_bAutoDelete = TRUE;
    if (!frame) {
        POSITION p = doc->GetFirstViewPosition();
        CFrameWnd* f = p ? GetParentFrameOf(doc->GetNextView(p)) : nullptr;
        if (f) {
            // Removing the last view closes and deletes the document, so doc must not be touched
            // afterwards. Without a view nobody else would free it, hence the delete in the other
            // branch.
            f->DestroyWindow();
        } else {
            delete doc;
        }
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
