// The editors' document: an OLE server document that locks the application while it lives and
// takes the album's title.
#include "imagedoc.h"

#include "editorapp.h"
#include "srvritem.h"

IMPLEMENT_DYNAMIC(CImageDoc, COleServerDoc)

// --- CImageDoc ----------------------------------------------------------------------------------

CImageDoc::CImageDoc() {
    EnableAutomation();
    AfxOleLockApp();
}

CImageDoc::~CImageDoc() {
    AfxOleUnlockApp();
}

BOOL CImageDoc::OnNewDocument() {
    return COleServerDoc::OnNewDocument() ? TRUE : FALSE;
}

COleServerItem* CImageDoc::OnGetEmbeddedItem() {
    return new CImageSrvrItem(this);
}

int CImageDoc::CanUpdate() const {
    return EditorApp()->m_host.updateAllowed;
}

void CImageDoc::SetNameAndTitle(LPCSTR name) {
    m_name = name ? name : "";
    SetTitle(m_name);
}
