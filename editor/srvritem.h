// The OLE server item the picture documents hand to containers, and the clipboard data source
// that offers a raster image as a DIB, rendered only when a receiver asks; an editor's data source
// adds its own formats (clipwright's the KVX copy).
#pragma once

#include "classlib/gdiobj.h"
#include "classlib/ole.h"
#include "classlib/oledata.h"

struct RasterImage;
class CImageDoc;

class CImageSrvrItem : public COleServerItem {
  public:
    explicit CImageSrvrItem(CImageDoc* doc);
    void Serialize(CArchive& ar) override;
    // 3000 x 3000 (0.01 mm) for the content aspect.
    BOOL OnGetExtent(DVASPECT nDrawAspect, CSize& rSize) override;
    BOOL OnDraw(CDC* pDC, CSize& rSize) override;
};

class CImageDataSource : public COleDataSource {
  public:
    enum Kind { kKvxCopy = 0, kRasterImage = 1 };

    CImageDataSource();
    ~CImageDataSource() override;

    // Takes over the image (freed with the data source) and offers it as a DIB.
    BOOL SetImageAndCopy(RasterImage* image);

    BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) override;

    int m_kind = -1;
    HGLOBAL m_copy = nullptr;
    RasterImage* m_image = nullptr;

  protected:
    // The editor's own format, rendered into a global block.
    virtual bool IsOwnFormat(CLIPFORMAT) const { return false; }
    virtual BOOL RenderOwnData(LPSTGMEDIUM) { return FALSE; }
    virtual BOOL RenderMetafile(LPSTGMEDIUM) { return FALSE; }
    virtual BOOL RenderDib(LPSTGMEDIUM medium);
    // Frees the block and the image the source holds.
    void Release();
};

// A clipboard offer of a format on a medium, for the content aspect.
FORMATETC ImageDataOffer(CLIPFORMAT format, DWORD tymed);

// A raster image as a packed DIB in a shareable block; null for an image type it cannot hold.
HGLOBAL ImageToPackedDib(const RasterImage* image);
