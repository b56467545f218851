// CRIPDoc: pixwright's document, one raster image read from its 'RI' file and written back to
// the same file. The view edits its own duplicates and hands a new image back on Update.
#pragma once

#include "imagedoc.h"
#include "raster.h"

class CRIPDoc : public CImageDoc {
    DECLARE_DYNCREATE(CRIPDoc)
  public:
    CRIPDoc() = default;
    ~CRIPDoc() override;

    BOOL OnNewDocument() override;
    // Loads the file; "Unable to open" + path and the application's failed flag when it cannot
    // be opened or read, or does not hold a whole image. Without memory for the image the open
    // still succeeds and the document holds none.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Writes the image beside the file and puts it in its place; 0 with no image or on failure,
    // the old file then untouched.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;

    // A duplicate of the image becomes the document's and is saved over its file; 28684 when the
    // duplicate cannot be made (the old image stays), 28672 when the save fails.
    BOOL ReplaceImageAndSave(const RasterImage* image, int typeCode);
    // The document's image (kept by the document), or null.
    RasterImage* GetImage() const { return m_image; }

  private:
    void FreeImage();
    RasterImage* m_image = nullptr;
};
