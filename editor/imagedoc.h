// The document both picture editors stand on: an OLE server document with the album's title and
// the host's Update permission. Each editor's document keeps its own picture or image.
#pragma once

#include "classlib/ole.h"
#include "win32/win32.h"

class CImageDoc : public COleServerDoc {
    DECLARE_DYNAMIC(CImageDoc)
  public:
    CImageDoc();
    ~CImageDoc() override;

    BOOL OnNewDocument() override;
    // The host's update-allowed number from the command line (0: Update is disabled).
    int CanUpdate() const;
    // The album's title of the picture (or its path): the document's name and title.
    void SetNameAndTitle(LPCSTR name);
    const CString& GetName() const { return m_name; }

  protected:
    COleServerItem* OnGetEmbeddedItem() override;

  private:
    CString m_name;
};
