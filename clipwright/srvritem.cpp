// The OLE server item and the clipboard data source (rendering comes with the clipboard work).
#include "srvritem.h"

#include "imagedoc.h"

CImageSrvrItem::CImageSrvrItem(CImageDoc* doc) : COleServerItem(doc, TRUE) {}

void CImageSrvrItem::Serialize(CArchive& ar) {
    COleServerDoc* doc = GetDocument();
    // Only the item that stands for the whole embedded document writes it; for other items nothing
    // is stored.
    if (doc && doc->GetEmbeddedItem() == this) doc->Serialize(ar);
}

BOOL CImageSrvrItem::OnGetExtent(DVASPECT nDrawAspect, CSize& rSize) {
    if (nDrawAspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(nDrawAspect, rSize);
    // In hundredths of a millimetre this is a square of 30 mm.
    rSize = CSize(3000, 3000);
    return TRUE;
}

BOOL CImageSrvrItem::OnDraw(CDC* pDC, CSize&) {
    // The mode comes first, because a window extent has no effect in the fixed mapping modes. The
    // extent repeats the size from OnGetExtent, so change the two together.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    pDC->SetWindowExt(3000, 3000);
    return TRUE;
}

CImageDataSource::CImageDataSource() = default;

CImageDataSource::~CImageDataSource() {
    Release();
}

void CImageDataSource::Release() {
    if (m_copy) GlobalFree(m_copy);
    // Cleared so that a second call, such as the destructor's, does not free the block again.
    m_copy = nullptr;
}

CLIPFORMAT CImageDataSource::KvxFormat() {
    // The static registers the name on the first call and keeps the number for later ones.
    static CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKvxClipboardFormatName));
    return format;
}

BOOL CImageDataSource::SetKvxAndCopy(HGLOBAL copy) {
    Empty();
    if (!copy) return FALSE;
    // Frees the block held before, whose handle is about to be overwritten.
    Release();
    m_kind = kKvxCopy;
    m_copy = copy;
    return TRUE;
}

BOOL CImageDataSource::SetImageAndCopy(RasterImage*) {
    return FALSE;
}

BOOL CImageDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    return COleDataSource::OnRenderData(lpFormatEtc, lpStgMedium);
}

BOOL CImageDataSource::RenderKvx(LPSTGMEDIUM) {
    return FALSE;
}

BOOL CImageDataSource::RenderMetafile(LPSTGMEDIUM) {
    return FALSE;
}

BOOL CImageDataSource::RenderDib(LPSTGMEDIUM) {
    return FALSE;
}

HGLOBAL ImageToPackedDib(const RasterImage*) {
    return nullptr;
}
