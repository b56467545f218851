// clipwright's clipboard data: the KVX copy as it is, and played into a metafile or a DIB when
// those are asked for.
#include "kvxsource.h"

#include "bytestream.h"
#include "cgi.h"
#include "editorapp.h"
#include "kvxplayer.h"
#include "msgdlg.h"
#include "palmain.h"
#include "resource.h"
#include "udxdev.h"
#include "udxdib.h"

#include <cmath>
#include <cstring>

// Puts a KVX picture on the clipboard as promises for three formats and produces the bytes when a
// format is requested. A request for KVX gets a duplicate of the held block; metafile and DIB
// requests fetch the KVX data back through the source's own data object and play it into a device.
// The kind and block set by SetKvxAndCopy decide what the render methods can deliver, so it has to
// run first.
CLIPFORMAT CKvxDataSource::KvxFormat() {
    // Registered on the first call and kept; Windows returns the same id for the same name in
    // every process, which lets separate programs exchange the format.
    static const CLIPFORMAT format =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKvxClipboardFormatName));
    return format;
}

bool CKvxDataSource::IsOwnFormat(CLIPFORMAT format) const {
    return format == KvxFormat();
}

namespace {

// The player's progress only records how far it got; it never stops the play.
int RecordProgress(KvxProgressRecord* record) {
    // The total is tested before dividing, and 100.0 keeps the division in floating point: 1 of 3
    // records 33.
    if (record->userData && record->total > 0)
        *static_cast<int*>(record->userData) = static_cast<int>(100.0 * record->current / record->total);
    return 0;
}

// The KVX data as the source's own data object gives it, opened for playing.
struct KvxReplay {
    // Zeroed, so tymed is TYMED_NULL and the destructor's ReleaseStgMedium does nothing if Open
    // fails before data arrives.
    STGMEDIUM medium{};
    ByteStream stream{};
    bool streamOpen = false;
    KvxPlayerPtr player;
    int percent = 0;
    WorldRect extent{};

    // May stop at any step and return false; what was acquired by then is left for the destructor
    // to release.
    bool Open(CKvxDataSource* source) {
        // MFC's GetInterface adds no reference, so there is none to release here.
        auto* data = static_cast<IDataObject*>(source->GetInterface(&IID_IDataObject));
        FORMATETC f = ImageDataOffer(CKvxDataSource::KvxFormat(), TYMED_HGLOBAL);
        if (!data || data->GetData(&f, &medium) != S_OK || medium.tymed != TYMED_HGLOBAL) return false;
        if (!StreamOpen(medium.hGlobal, kStreamMmio | kStreamMemory, 1, &stream)) return false;
        streamOpen = true;
        KvxPlayerOptions options{};
        options.progress.callback = RecordProgress;
        options.progress.userData = &percent;
        player.reset(KvxPlayerCreate(&stream, &options));
        return player && KvxPlayerGetBounds(player.get(), &extent) == 0;
    }
    // Undoes Open in reverse: the stream reads the medium's memory, so the block is released last.
    ~KvxReplay() {
        player.reset(); // before the stream it reads
        if (streamOpen) StreamClose(&stream);
        ReleaseStgMedium(&medium);
    }
};

} // namespace

// A null copy still empties the source before FALSE is returned. Nothing is rendered here, so the
// block must stay valid for as long as the promises can be called in.
BOOL CKvxDataSource::SetKvxAndCopy(HGLOBAL copy) {
    Empty();
    if (!copy) return FALSE;
    Release();
    m_kind = kKvxCopy;
    m_copy = copy;
    FORMATETC kvx = ImageDataOffer(KvxFormat(), TYMED_HGLOBAL),
              picture = ImageDataOffer(CF_METAFILEPICT, TYMED_MFPICT),
              dib = ImageDataOffer(CF_DIB, TYMED_HGLOBAL);
    DelayRenderData(kvx.cfFormat, &kvx);
    DelayRenderData(picture.cfFormat, &picture);
    DelayRenderData(dib.cfFormat, &dib);
    SetClipboard();
    return TRUE;
}

BOOL CKvxDataSource::RenderOwnData(LPSTGMEDIUM medium) {
    if (m_kind != kKvxCopy || !m_copy) return FALSE;
    SIZE_T size = GlobalSize(m_copy);
    // The receiver gets its own block because, with pUnkForRelease null, it frees what it is
    // given; handing out m_copy would let it free the source's picture.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    if (!block) {
        CMessageDlg(AfxGetMainWnd()).Show(IDS_OUT_OF_MEMORY);
        return FALSE;
    }
    std::memcpy(GlobalLock(block), GlobalLock(m_copy), size);
    GlobalUnlock(m_copy);
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return TRUE;
}

BOOL CKvxDataSource::RenderMetafile(LPSTGMEDIUM medium) {
    if (m_kind != kKvxCopy) return FALSE;
    KvxReplay replay;
    if (!replay.Open(this)) return FALSE;
    const WorldRect& e = replay.extent;
    CgiContext* context = CgiCreateMetafileContext(nullptr);
    if (!context) return FALSE;
    // Window origin and extent are recorded in the metafile without a viewport, so the receiving
    // program can choose the size. The extents keep their sign, which preserves the direction of
    // the axes.
    CgiSetMapMode(context, MM_ANISOTROPIC);
    CgiSetWindowOrg(context, e.left, e.top, nullptr);
    CgiSetWindowExt(context, e.right - e.left, e.bottom - e.top, nullptr);
    if (g_paletteContext) PalSelectPalette(g_paletteContext, context->dc);
    UdxGdiDesc desc = EditorGdiDescriptor(context, true);
    // Stays nonzero when no device can be created, so the common exit below discards the metafile.
    int status = 100;
    if (UdxDevicePtr device{UdxCreateDevice(kUdxDisplay, &desc)}) {
        // The same rectangle on both sides maps the picture onto itself. The mapping is popped
        // only if the push succeeded.
        status = UdxPushMappingMode(device.get(), &e, &e);
        if (status == 0) {
            status = KvxPlayerPlay(replay.player.get(), device.get());
            UdxPopMappingMode(device.get());
        }
    }
    // Closed on failure too, since closing turns the recording DC into a handle that can be
    // deleted. The device is already gone, its scope having ended with the if.
    HMETAFILE metafile = CloseMetaFile(context->dc);
    CgiDeleteContext(context);
    if (status != 0 || !metafile) {
        if (metafile) DeleteMetaFile(metafile);
        return FALSE;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    if (!block) {
        DeleteMetaFile(metafile);
        return FALSE;
    }
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    picture->mm = MM_ANISOTROPIC;
    // Internal units to hundredths of a millimetre.
    picture->xExt = static_cast<LONG>(std::abs(static_cast<double>(e.right) - e.left) * 0.01);
    // An extent of 254000 units gives 2540, or 25.4 mm. The size is made positive here whichever
    // way the axis runs.
    picture->yExt = static_cast<LONG>(std::abs(static_cast<double>(e.bottom) - e.top) * 0.01);
    picture->hMF = metafile;
    GlobalUnlock(block);
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = block;
    medium->pUnkForRelease = nullptr;
    return TRUE;
}

BOOL CKvxDataSource::RenderDib(LPSTGMEDIUM medium) {
    // Pictures of other kinds are left to the base class.
    if (m_kind != kKvxCopy) return CImageDataSource::RenderDib(medium);
    HGLOBAL dib = nullptr;
    {
        KvxReplay replay;
        if (!replay.Open(this)) return FALSE;
        const WorldRect& e = replay.extent;
        UdxDibDesc desc{};
        desc.dibMode = 1;
        desc.newImage = 1;
        desc.format = kDibFormatRgb;
        // |extent| / 254 is thousandths of an inch; the DIB is sized in hundredths.
        desc.width =
            static_cast<int32_t>(std::abs(static_cast<double>(e.right) - e.left) / 254 * 0.001 * 100);
        // At 254000 units: 1000 thousandths, 1 inch, 100 pixels. Fractions of a pixel are cut off.
        desc.height =
            static_cast<int32_t>(std::abs(static_cast<double>(e.top) - e.bottom) / 254 * 0.001 * 100);
        // Must agree with the factor of 100 used for width and height, as yResolution must, or the
        // DIB would state a wrong physical size.
        desc.xResolution = 100;
        desc.world = e;
        desc.fountainSteps = 20;
        desc.dither = 2;
        desc.yResolution = 100;
        int status = 100;
        {
            // The inner scope destroys the device before desc.dib is read or freed.
            UdxDevicePtr device{UdxCreateDevice(kUdxDib, &desc)};
            if (!device) return FALSE;
            status = KvxPlayerPlay(replay.player.get(), device.get());
        }
        if (status != 0) {
            // A play that failed may still have left a DIB behind; it is freed, not delivered in
            // part.
            if (desc.dib) GlobalFree(desc.dib);
            return FALSE;
        }
        dib = desc.dib;
    }
    if (!dib) return FALSE;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = dib;
    medium->pUnkForRelease = nullptr;
    return TRUE;
}
