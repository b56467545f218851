// The OLE clipboard. A hidden window of this program owns the clipboard for the data object put
// there: it promises each format the object offers and, asked to render one (WM_RENDERFORMAT,
// WM_RENDERALLFORMATS), gets it from the object and hands it to the clipboard. When another
// program empties the clipboard (WM_DESTROYCLIPBOARD) the object is let go. OleGetClipboard
// answers with a data object over the clipboard itself, so it reads what any program put there.
#include "medium.h"
#include "win32/ole.h"
#include "win32/ole_data.h"
#include "win32/win32.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <cstring>
#include <vector>

namespace {

// Both the class lookup and the window creation in Window() use this name.
constexpr char kWindowClass[] = "OleClipboardWindow";

// The storage kind a clipboard format's handle has.
DWORD TymedOf(UINT format) {
    switch (format) {
    case CF_METAFILEPICT:
        return TYMED_MFPICT;
    case CF_ENHMETAFILE:
        return TYMED_ENHMF;
    case CF_BITMAP:
    case CF_PALETTE:
        return TYMED_GDI;
    default:
        return TYMED_HGLOBAL;
    }
}

// What goes through the clipboard here (enhanced metafiles have no copy call in this platform).
constexpr DWORD kClipboardTymeds = TYMED_HGLOBAL | TYMED_MFPICT | TYMED_GDI;

// State shared by the window procedure and the OLE calls below. `current` holds one reference on
// the object and `offered` lists what was promised for it. LetGo drops both together, so no
// promise outlives its object.
struct OleClipboard {
    IDataObject* current = nullptr;
    HWND window = nullptr;
    std::vector<FORMATETC> offered;
    bool emptying = false; // our own EmptyClipboard: its WM_DESTROYCLIPBOARD is not a loss
};

OleClipboard& Board() {
    static OleClipboard b;
    return b;
}

void LetGo() {
    OleClipboard& b = Board();
    IDataObject* old = b.current;
    // The board is emptied before Release, because the last release can run the object's own code,
    // and a call from there back into these functions must find no object rather than one being
    // destroyed.
    b.current = nullptr;
    b.offered.clear();
    if (old) old->Release();
}

// A METAFILEPICT block holds the handle of a second object, so copying the block alone would give
// one metafile two owners. The metafile is copied too, and deleted again if the new block cannot
// be had.
HGLOBAL CopyPicture(HGLOBAL from) {
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(from));
    if (!pict) return nullptr;
    METAFILEPICT copy = *pict;
    GlobalUnlock(from);
    copy.hMF = copy.hMF ? CopyMetaFileA(copy.hMF, nullptr) : nullptr;
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof copy);
    if (!to) {
        if (copy.hMF) DeleteMetaFile(copy.hMF);
        return nullptr;
    }
    std::memcpy(GlobalLock(to), &copy, sizeof copy);
    GlobalUnlock(to);
    return to;
}

HBITMAP CopyBitmap(HANDLE from) {
    BITMAP bm{};
    if (GetObjectA(from, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    // GetBitmapBits fills whole scan lines, padding included, so the buffer is sized by bytes per
    // line and not by pixels: a bmWidthBytes of 32 and 4 lines give 128 bytes.
    std::vector<BYTE> bits(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
    GetBitmapBits(static_cast<HBITMAP>(from), static_cast<LONG>(bits.size()), bits.data());
    return CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, bits.data());
}

// A handle the clipboard may own, from a medium: the medium's own when it is ours to give,
// else a copy (the medium is released either way).
HANDLE TakeHandle(STGMEDIUM& m) {
    HANDLE h = nullptr;
    // A null pUnkForRelease means that whoever receives the medium frees the data, so the handle
    // can move on to the clipboard. Otherwise the provider keeps ownership and only a copy may be
    // handed over.
    bool give = m.pUnkForRelease == nullptr;
    switch (m.tymed) {
    case TYMED_HGLOBAL:
        h = give ? m.hGlobal : standin_ole::CopyGlobalBlock(m.hGlobal);
        break;
    case TYMED_MFPICT:
        h = give ? m.hMetaFilePict : CopyPicture(m.hMetaFilePict);
        break;
    case TYMED_GDI:
        h = give ? m.hBitmap : CopyBitmap(m.hBitmap);
        break;
    default:
        break;
    }
    // With TYMED_NULL set, the ReleaseStgMedium below finds nothing to free; without this step it
    // would destroy the handle about to be returned.
    if (give && h) {
        m.tymed = TYMED_NULL;
        m.hGlobal = nullptr;
    }
    ReleaseStgMedium(&m);
    return h;
}

// Renders one offered format onto the clipboard.
void Render(UINT format) {
    OleClipboard& b = Board();
    if (!b.current) return;
    for (FORMATETC f : b.offered) {
        if (f.cfFormat != format) continue;
        STGMEDIUM m{};
        if (FAILED(b.current->GetData(&f, &m))) return;
        if (HANDLE h = TakeHandle(m))
            if (!SetClipboardData(format, h)) {
                // The clipboard owns a handle only once SetClipboardData succeeds. After a failure
                // it is still ours, so it is wrapped in a medium without pUnkForRelease and freed
                // by its kind, which OleSetClipboard cut down to a single bit in `f.tymed`.
                STGMEDIUM back{};
                back.tymed = f.tymed;
                back.hGlobal = static_cast<HGLOBAL>(h);
                ReleaseStgMedium(&back);
            }
        return;
    }
}

void RenderAll() {
    // The format numbers are copied out first, because each Render calls into the object and
    // `offered` could change under a loop running over it.
    std::vector<UINT> formats;
    for (const FORMATETC& f : Board().offered)
        formats.push_back(f.cfFormat);
    for (UINT f : formats)
        Render(f);
}

LRESULT CALLBACK ClipboardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // The program asking for the data already has the clipboard open, so the handle is set without
    // opening it here. For WM_RENDERALLFORMATS nobody has opened it on our behalf, so that case
    // does so itself.
    case WM_RENDERFORMAT:
        Render(static_cast<UINT>(wParam));
        return 0;
    case WM_RENDERALLFORMATS:
        if (OpenClipboard(hwnd)) {
            RenderAll();
            CloseClipboard();
        }
        return 0;
    case WM_DESTROYCLIPBOARD:
        if (!Board().emptying) LetGo(); // another program took the clipboard
        return 0;
    case WM_DESTROY:
        // A window that Window() has since replaced must not clear the state of its successor.
        if (Board().window == hwnd) {
            Board().window = nullptr;
            LetGo(); // what was promised is rendered or gone by now
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

HWND Window() {
    OleClipboard& b = Board();
    if (b.window && IsWindow(b.window)) return b.window;
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, kWindowClass, &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = ClipboardProc;
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    }
    b.window = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return b.window;
}

// --- the data object over the clipboard -------------------------------------------------------------

// Opens the clipboard for a read: for our own window when it owns it, so that rendering for
// ourselves needs no second opener.
bool OpenForReading() {
    return OpenClipboard(nullptr) != FALSE;
}

class ClipboardData final : public standin_ole::Counted<IDataObject> {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Expose(riid, ppv, {IID_IUnknown, IID_IDataObject});
    }
    STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (!f || !m) return E_INVALIDARG;
        *m = STGMEDIUM{};
        if (HRESULT hr = QueryGetData(f); hr != S_OK) return hr;
        if (!OpenForReading()) return CLIPBRD_E_CANT_OPEN;
        // If our own window promised this format, the system sends it WM_RENDERFORMAT during this
        // call, and Render supplies the handle. The handle belongs to the clipboard, so it must be
        // copied before CloseClipboard.
        HANDLE h = GetClipboardData(f->cfFormat);
        DWORD tymed = TymedOf(f->cfFormat);
        HANDLE copy = nullptr;
        if (h) {
            switch (tymed) {
            case TYMED_HGLOBAL:
                copy = standin_ole::CopyGlobalBlock(h);
                break;
            case TYMED_MFPICT:
                copy = CopyPicture(h);
                break;
            case TYMED_GDI:
                copy = f->cfFormat == CF_BITMAP ? CopyBitmap(h) : nullptr;
                break;
            default:
                break;
            }
        }
        CloseClipboard();
        if (!copy) return h ? E_OUTOFMEMORY : DV_E_FORMATETC;
        m->tymed = tymed;
        // STGMEDIUM keeps its handles in one union, so hGlobal also serves for a bitmap or a
        // metafile picture. pUnkForRelease stays null, which makes the caller the owner of the
        // copy.
        m->hGlobal = static_cast<HGLOBAL>(copy);
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* f) override {
        if (!f) return E_INVALIDARG;
        if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (f->lindex != -1) return DV_E_LINDEX;
        // A bit survives only if the caller, the format and kClipboardTymeds agree. CF_BITMAP
        // asked as TYMED_HGLOBAL | TYMED_GDI is 17 & 16 & 49 = 16 and passes; CF_ENHMETAFILE asked
        // as TYMED_ENHMF is 64 & 64 & 49 = 0 and gets DV_E_TYMED.
        if (!(f->tymed & TymedOf(f->cfFormat) & kClipboardTymeds)) return DV_E_TYMED;
        return IsClipboardFormatAvailable(f->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
        if (!in || !out) return E_INVALIDARG;
        *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        if (!OpenForReading()) return CLIPBRD_E_CANT_OPEN;
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
            formats.push_back(
                FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, TymedOf(f)});
        CloseClipboard();
        *out = standin_ole::NewFormatList(std::move(formats));
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  private:
    ~ClipboardData() override = default;
};

} // namespace

void ReleaseStgMedium(STGMEDIUM* m) {
    if (!m) return;
    if (m->pUnkForRelease) {
        m->pUnkForRelease->Release();
    } else {
        switch (m->tymed) {
        case TYMED_HGLOBAL:
            if (m->hGlobal) GlobalFree(m->hGlobal);
            break;
        case TYMED_MFPICT:
            if (m->hMetaFilePict) {
                // The metafile handle lives inside the block, so it has to be read and deleted
                // before the block is freed.
                auto* pict = static_cast<METAFILEPICT*>(GlobalLock(m->hMetaFilePict));
                if (pict && pict->hMF) DeleteMetaFile(pict->hMF);
                GlobalUnlock(m->hMetaFilePict);
                GlobalFree(m->hMetaFilePict);
            }
            break;
        case TYMED_ENHMF:
            if (m->hEnhMetaFile) DeleteEnhMetaFile(m->hEnhMetaFile);
            break;
        case TYMED_GDI:
            if (m->hBitmap) DeleteObject(m->hBitmap);
            break;
        case TYMED_ISTREAM:
            if (m->pstm) m->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (m->pstg) m->pstg->Release();
            break;
        case TYMED_FILE:
            if (m->lpszFileName) {
                std::string name;
                for (const OLECHAR* p = m->lpszFileName; *p; ++p)
                    name.push_back(*p < 0x100 ? static_cast<char>(*p) : '?');
                DeleteFileA(name.c_str());
                CoTaskMemFree(m->lpszFileName);
            }
            break;
        default:
            break;
        }
    }
    *m = STGMEDIUM{};
}

HRESULT OleSetClipboard(IDataObject* pDataObj) {
    OleClipboard& b = Board();
    HWND window = Window();
    if (!window) return E_OUTOFMEMORY;
    // Clearing a clipboard that holds no object of ours does nothing, so another program's data
    // stays.
    if (!pDataObj && !b.current) return S_OK;
    if (!OpenClipboard(window)) return CLIPBRD_E_CANT_OPEN;
    // EmptyClipboard sends WM_DESTROYCLIPBOARD to the old owner before it returns, and that may be
    // this same window. The flag keeps ClipboardProc from releasing the object in the middle of
    // the call; LetGo below does it instead. Success also makes `window` the owner, which the
    // promises below need.
    b.emptying = true;
    BOOL emptied = EmptyClipboard();
    b.emptying = false;
    LetGo();
    if (!emptied) {
        CloseClipboard();
        return CLIPBRD_E_CANT_EMPTY;
    }
    HRESULT hr = S_OK;
    if (pDataObj) {
        IEnumFORMATETC* list = nullptr;
        if (SUCCEEDED(pDataObj->EnumFormatEtc(DATADIR_GET, &list)) && list) {
            FORMATETC f;
            ULONG n = 0;
            while (list->Next(1, &f, &n) == S_OK && n == 1) {
                if (!(f.tymed & kClipboardTymeds)) continue;
                // Cuts the offer to the one kind this format has on the clipboard. CF_TEXT with
                // TYMED_HGLOBAL | TYMED_ISTREAM becomes 5 & 1 = 1 and is promised. CF_ENHMETAFILE
                // with TYMED_HGLOBAL | TYMED_ENHMF passes the test above but becomes 0 and is
                // skipped.
                f.tymed &= kClipboardTymeds & TymedOf(f.cfFormat);
                if (!f.tymed) continue;
                f.ptd = nullptr;
                b.offered.push_back(f);
                // A null handle is the promise itself: the system asks for the data when someone
                // reads the format.
                SetClipboardData(f.cfFormat, nullptr);
            }
            list->Release();
        } else {
            hr = CLIPBRD_E_CANT_SET;
        }
        pDataObj->AddRef();
        b.current = pDataObj;
    }
    if (!CloseClipboard() && SUCCEEDED(hr)) hr = CLIPBRD_E_CANT_CLOSE;
    return hr;
}

HRESULT OleGetClipboard(IDataObject** ppDataObj) {
    if (!ppDataObj) return E_INVALIDARG;
    *ppDataObj = new ClipboardData;
    return S_OK;
}

HRESULT OleFlushClipboard() {
    OleClipboard& b = Board();
    if (!b.current) return S_OK;
    if (!OpenClipboard(b.window)) return CLIPBRD_E_CANT_OPEN;
    // Promises are turned into real handles only while our window still owns the clipboard. After
    // LetGo, Render finds no object, so whatever was not rendered here can no longer be.
    if (GetClipboardOwner() == b.window) RenderAll();
    LetGo();
    CloseClipboard();
    return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* pDataObj) {
    return pDataObj && pDataObj == Board().current ? S_OK : S_FALSE;
}
