// A plain picture view standing in for the editors' image view: it shows the document's copy
// fitted to the window, answers the host at its first update, replays the copy for Update and
// asks the close question. The full view (zoom, transforms, handles) replaces it.
#pragma once

#include "classlib/docview.h"
#include "classlib/gdiobj.h"
#include "win32/win32.h"

class CKVXDoc;

class CImageView : public CView {
    DECLARE_DYNAMIC(CImageView)
  public:
    // Bakes the pending picture into the document and saves it; FALSE when nothing was saved.
    virtual BOOL SaveToDocument() = 0;
    // FALSE keeps the frame open.
    virtual BOOL QueryUpdateOnClose() = 0;
    virtual void CloseToolDialog() {}

    void OnInitialUpdate() override;

  protected:
    void OnUpdateCommand();
    void OnUpdateUpdateCommand(CCmdUI* pCmdUI);
    BOOL m_modified = FALSE;
    DECLARE_MESSAGE_MAP()
};

class CKVXView : public CImageView {
    DECLARE_DYNCREATE(CKVXView)
  public:
    CKVXDoc* GetDocument() const;
    void OnDraw(CDC* pDC) override;
    BOOL SaveToDocument() override;
    BOOL QueryUpdateOnClose() override;
    // The copy replayed into a new block (a KVX picture), or null.
    HGLOBAL ReplayToCopy();
    // The picture counts as changed (the launcher's way to let Update run).
    void MarkModified() { m_modified = TRUE; }
};
