// The OLE server item and the clipboard data source of both editors, with a raster image as a
// packed DIB; an editor's own formats come with its data source.
#include "srvritem.h"

#include "imagedoc.h"

#include "raster.h"
#include "units.h"

#include <algorithm>
#include <cstring>

// Serves the picture document to OLE containers and puts raster images on the clipboard by delayed
// rendering. SetImageAndCopy stores the image and only promises CF_DIB; when a receiver asks,
// OnRenderData picks the renderer, and RenderDib has ImageToPackedDib build a new block from
// m_image. The held image therefore has to stay alive and unchanged until Release. LayoutFor
// decides which image types convert, and a refusal there travels back as a null block and then
// FALSE.
CImageSrvrItem::CImageSrvrItem(CImageDoc* doc) : COleServerItem(doc, TRUE) {}

// Only the item that stands for the whole embedded document writes or reads it; for any other item
// the archive is left untouched.
void CImageSrvrItem::Serialize(CArchive& ar) {
    COleServerDoc* doc = GetDocument();
    if (doc && doc->GetEmbeddedItem() == this) doc->Serialize(ar);
}

BOOL CImageSrvrItem::OnGetExtent(DVASPECT nDrawAspect, CSize& rSize) {
    if (nDrawAspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(nDrawAspect, rSize);
    rSize = CSize(3000, 3000);
    return TRUE;
}

BOOL CImageSrvrItem::OnDraw(CDC* pDC, CSize&) {
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    // The same 3000 x 3000 that OnGetExtent reports, so the two must change together.
    pDC->SetWindowExt(3000, 3000);
    return TRUE;
}

CImageDataSource::CImageDataSource() = default;

CImageDataSource::~CImageDataSource() {
    Release();
}

// The KVX block and the image belong to the source: they go when the clipboard lets it go.
void CImageDataSource::Release() {
    if (m_copy) GlobalFree(m_copy);
    m_copy = nullptr;
    if (m_image) RasterImageFree(m_image);
    m_image = nullptr;
}

FORMATETC ImageDataOffer(CLIPFORMAT format, DWORD tymed) {
    FORMATETC f{};
    f.cfFormat = format;
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = tymed;
    return f;
}

BOOL CImageDataSource::SetImageAndCopy(RasterImage* image) {
    // Earlier offers are dropped even when the image turns out null. Release then frees the
    // previous image before the new one is stored, so the caller must not pass the one already
    // held.
    Empty();
    if (!image) return FALSE;
    Release();
    m_kind = kRasterImage;
    m_image = image;
    FORMATETC dib = ImageDataOffer(CF_DIB, TYMED_HGLOBAL);
    DelayRenderData(dib.cfFormat, &dib);
    SetClipboard();
    return TRUE;
}

BOOL CImageDataSource::OnRenderData(LPFORMATETC f, LPSTGMEDIUM medium) {
    if (f->lindex != -1) return FALSE;
    // TYMED_NULL means the receiver leaves the allocation to this source; a medium it supplies
    // itself is refused. The requested tymed is a bit mask, hence the & tests below.
    bool content = f->dwAspect == DVASPECT_CONTENT && medium->tymed == TYMED_NULL;
    if (f->cfFormat == CF_METAFILEPICT) return content && (f->tymed & TYMED_MFPICT) && RenderMetafile(medium);
    if (f->cfFormat == CF_DIB) return content && (f->tymed & TYMED_HGLOBAL) && RenderDib(medium);
    if (IsOwnFormat(f->cfFormat)) return content && (f->tymed & TYMED_HGLOBAL) && RenderOwnData(medium);
    return COleDataSource::OnRenderData(f, medium);
}

BOOL CImageDataSource::RenderDib(LPSTGMEDIUM medium) {
    HGLOBAL dib = nullptr;
    if (m_kind == kRasterImage) dib = m_image ? ImageToPackedDib(m_image) : nullptr;
    if (!dib) return FALSE;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = dib;
    // With no release object the receiver frees the block itself, which is why each request gets
    // its own.
    medium->pUnkForRelease = nullptr;
    return TRUE;
}

namespace {

constexpr UnitCode kUnitMetres = 9, kUnitKilometres = 10;

// `palette` is the table to read and may be borrowed from the image; `made` is set only for one
// that the destructor must free.
struct DibLayout {
    int bits = 0;
    int colours = 0;
    const RasterPalette* palette = nullptr;
    RasterPalette* made = nullptr; // a palette made here, freed again
    ~DibLayout() {
        if (made) RasterPaletteFree(made);
    }
};

// The bit count and colour table of an image type; false for a type a DIB does not hold.
bool LayoutFor(const RasterImage* image, DibLayout* out) {
    switch (image->type) {
    case RIMG_RGB24:
        out->bits = 24;
        return true;
    case RIMG_GREY8:
        out->bits = 8;
        out->palette = out->made = RasterPaletteCreate(kPaletteGreyRamp, 256);
        out->colours = 256;
        return out->made != nullptr;
    case RIMG_BITS1:
        out->bits = 1;
        out->palette = out->made = RasterPaletteCreate(kPaletteBlackWhite, 2);
        out->colours = 2;
        return out->made != nullptr;
    case RIMG_STD236:
        out->bits = 8;
        out->colours = 256;
        break;
    case RIMG_STD16:
        out->bits = 4;
        out->colours = 16;
        break;
    case RIMG_INDEXED:
        out->bits = image->bitsPerPixel;
        // At 8 bits the table has 256 entries even if the palette is shorter; the surplus stays
        // zero.
        out->colours = out->bits == 8 ? 256 : (image->palette ? image->palette->count : 0);
        break;
    default:
        return false;
    }
    out->palette = image->palette;
    return out->palette != nullptr;
}

} // namespace

HGLOBAL ImageToPackedDib(const RasterImage* image) {
    DibLayout layout;
    if (!image || !LayoutFor(image, &layout)) return nullptr;
    int colours = std::min(layout.colours, 256);
    // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, giving 16 bytes. The 64-bit
    // arithmetic lets the size check below see totals beyond 32 bits.
    int64_t rowBytes = ((int64_t(layout.bits) * image->width + 31) / 32) * 4;
    int64_t imageBytes = rowBytes * image->height;
    int64_t total = 40 + 4 * int64_t(colours) + imageBytes;
    // Each dimension is tested by itself, as two negative ones could multiply to a plausible size.
    if (image->width <= 0 || image->height <= 0 || total > INT32_MAX) return nullptr;
    // Zero filling supplies row padding, missing colours and each entry's fourth byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
    if (!block) return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = image->width;
    header.biHeight = image->height;
    header.biPlanes = static_cast<WORD>(image->planes);
    header.biBitCount = static_cast<WORD>(layout.bits);
    header.biCompression = 0;
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    header.biXPelsPerMeter =
        static_cast<LONG>(UnitsConvertPerUnit(kUnitMetres, kUnitKilometres, image->xResolution) + 0.5);
    header.biYPelsPerMeter =
        static_cast<LONG>(UnitsConvertPerUnit(kUnitMetres, kUnitKilometres, image->yResolution) + 0.5);
    header.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(bytes, &header, 40);
    uint8_t* table = bytes + 40;
    const RasterPalette* palette = layout.palette;
    for (int i = 0; palette && i < colours && i < palette->count; ++i) {
        uint8_t r = 0, g = 0, b = 0;
        RasterPaletteGetEntry(palette, &r, &g, &b, i);
        table[4 * i] = b, table[4 * i + 1] = g, table[4 * i + 2] = r;
    }
    // The image's rows are bottom-up like a DIB's; each copies as far as both rows reach.
    uint8_t* pixels = table + 4 * colours;
    // A shorter stride leaves the row's tail zero; a longer one has its excess skipped.
    int64_t copy = std::min<int64_t>(rowBytes, image->stride);
    for (int32_t y = 0; image->pixels && y < image->height; ++y)
        std::memcpy(pixels + y * rowBytes, image->pixels + int64_t(y) * image->stride,
                    static_cast<size_t>(copy));
    GlobalUnlock(block);
    return block;
}
