// The OLE server item the picture documents hand to containers, and the clipboard data source
// that offers a KVX copy as the program's own format, a metafile picture and a DIB (or a raster
// image as a DIB), each rendered only when a receiver asks.
#pragma once

#include "classlib/gdiobj.h"
#include "classlib/ole.h"
#include "classlib/oledata.h"

struct RasterImage;
class CImageDoc;

// The clipboard format of KVX pictures, registered by this name.
constexpr const char* kKvxClipboardFormatName = "Zelta 32-bit Vexilla Data";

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

    // Takes over the KVX block (freed with the data source, once the clipboard lets it go),
    // offers its three formats and goes on the clipboard. FALSE without a block (nothing is put
    // on the clipboard and the source is to be deleted by its maker).
    BOOL SetKvxAndCopy(HGLOBAL copy);
    // Takes over the image (freed with the data source) and offers it as a DIB.
    BOOL SetImageAndCopy(RasterImage* image);

    BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) override;

    // The registered KVX format, CF_METAFILEPICT and CF_DIB (registered once per program).
    static CLIPFORMAT KvxFormat();

    int m_kind = -1;
    HGLOBAL m_copy = nullptr;
    RasterImage* m_image = nullptr;

  private:
    BOOL RenderKvx(LPSTGMEDIUM medium);
    BOOL RenderMetafile(LPSTGMEDIUM medium);
    BOOL RenderDib(LPSTGMEDIUM medium);
    void Release();
};

// A raster image as a packed DIB in a shareable block; null for an image type it cannot hold.
HGLOBAL ImageToPackedDib(const RasterImage* image);
