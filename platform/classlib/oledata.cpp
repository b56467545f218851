// COleDataSource: a list of offered formats, each cached or rendered on request, behind the
// source's own IDataObject. The source counts the references to that interface; the last one
// going deletes the source (OnFinalRelease).
#include "classlib/oledata.h"

#include "ole/medium.h"

// Formats enter through the Cache and DelayRender calls and leave through XDataObject, which finds
// an entry with Lookup and then either copies its global block or asks the OnRender hooks. An
// entry whose medium has tymed TYMED_NULL is rendered on request; any other tymed means the source
// holds the data and must release it. The hooks for global data, files and SetData refuse by
// default, so a delayed entry yields nothing until a derived class overrides one.
// g_clipboardSource remembers the last source OLE accepted for the clipboard, and the destructor
// resets it so that it cannot dangle.
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

namespace {

COleDataSource* g_clipboardSource = nullptr;

// Without a given FORMATETC the entry covers the content aspect, all of the data (lindex -1) and
// the tymed passed in. With one, that tymed goes unused, and cfFormat still overrides the one in
// the struct.
FORMATETC DefaultFormat(CLIPFORMAT cf, LPFORMATETC given, DWORD tymed) {
    FORMATETC f = given ? *given : FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
    f.cfFormat = cf;
    f.ptd = nullptr; // target devices are not kept
    return f;
}

} // namespace

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource() {
    if (g_clipboardSource == this) g_clipboardSource = nullptr;
    Empty();
}

void COleDataSource::Empty() {
    for (Entry& e : m_entries)
        ReleaseStgMedium(&e.medium);
    m_entries.clear();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = hGlobal;
    CacheData(cfFormat, &m, lpFormatEtc);
}

void COleDataSource::CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    // An empty medium is turned away because TYMED_NULL in the list would read as a delayed entry.
    // Past this point the source owns the medium: only the struct is copied, so the caller must
    // not free the handle.
    if (!lpStgMedium || lpStgMedium->tymed == TYMED_NULL) return;
    FORMATETC f = DefaultFormat(cfFormat, lpFormatEtc, lpStgMedium->tymed);
    f.tymed = lpStgMedium->tymed;
    if (Entry* old = Lookup(&f)) {
        ReleaseStgMedium(&old->medium);
        old->format = f;
        old->medium = *lpStgMedium;
        return;
    }
    m_entries.push_back(Entry{f, *lpStgMedium});
}

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    FORMATETC f = DefaultFormat(cfFormat, lpFormatEtc, TYMED_HGLOBAL);
    if (Entry* old = Lookup(&f)) {
        // ReleaseStgMedium leaves tymed at TYMED_NULL, which turns a cached entry into a delayed
        // one.
        ReleaseStgMedium(&old->medium);
        old->format = f;
        return;
    }
    m_entries.push_back(Entry{f, STGMEDIUM{}});
}

void COleDataSource::SetClipboard() {
    if (SUCCEEDED(OleSetClipboard(&m_xDataObject))) g_clipboardSource = this;
    // This may be the last reference and destroy the source, so no member may be touched after it.
    m_xDataObject.Release(); // the clipboard's from now on
}

void COleDataSource::FlushClipboard() {
    OleFlushClipboard();
}

COleDataSource* COleDataSource::GetClipboardOwner() {
    if (!g_clipboardSource) return nullptr;
    // Another program can take the clipboard while this source lives on, so the pointer alone
    // proves nothing and OLE is asked.
    return OleIsCurrentClipboard(&g_clipboardSource->m_xDataObject) == S_OK ? g_clipboardSource : nullptr;
}

BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    if (!(lpFormatEtc->tymed & TYMED_HGLOBAL)) return FALSE;
    if (lpStgMedium->tymed == TYMED_HGLOBAL) {
        // The renderer sees a copy of the handle, so it must fill this block in place; a new
        // handle put in h would not reach the caller.
        HGLOBAL h = lpStgMedium->hGlobal; // the caller's block
        return OnRenderGlobalData(lpFormatEtc, &h);
    }
    if (lpStgMedium->tymed != TYMED_NULL) return FALSE;
    HGLOBAL h = nullptr;
    if (!OnRenderGlobalData(lpFormatEtc, &h) || !h) return FALSE;
    lpStgMedium->tymed = TYMED_HGLOBAL;
    lpStgMedium->hGlobal = h;
    lpStgMedium->pUnkForRelease = nullptr;
    return TRUE;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) {
    return FALSE;
}

BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile*) {
    return FALSE;
}

BOOL COleDataSource::OnSetData(LPFORMATETC, LPSTGMEDIUM, BOOL) {
    return FALSE;
}

LPUNKNOWN COleDataSource::GetInterface(const void* iid) {
    const IID& want = *static_cast<const IID*>(iid);
    return want == IID_IDataObject || want == IID_IUnknown ? &m_xDataObject : nullptr;
}

COleDataSource::Entry* COleDataSource::Lookup(const FORMATETC* f) {
    // The tymed test wants a shared bit, not equality: an entry offering TYMED_HGLOBAL |
    // TYMED_ISTREAM is found by a request for either. The first match wins.
    for (Entry& e : m_entries)
        if (e.format.cfFormat == f->cfFormat && e.format.dwAspect == f->dwAspect &&
            e.format.lindex == f->lindex && (e.format.tymed & f->tymed))
            return &e;
    return nullptr;
}

// --- the data-object interface --------------------------------------------------------------------

STDMETHODIMP COleDataSource::XDataObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = m_pOwner->GetInterface(&riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) COleDataSource::XDataObject::AddRef() {
    return ++m_pOwner->m_nDataRefs;
}

STDMETHODIMP_(ULONG) COleDataSource::XDataObject::Release() {
    // The count is kept in a local because OnFinalRelease may destroy the owner and this interface
    // with it.
    ULONG n = --m_pOwner->m_nDataRefs;
    if (n == 0) m_pOwner->OnFinalRelease();
    return n;
}

STDMETHODIMP COleDataSource::XDataObject::GetData(FORMATETC* f, STGMEDIUM* m) {
    if (!f || !m) return E_INVALIDARG;
    *m = STGMEDIUM{};
    Entry* e = m_pOwner->Lookup(f);
    if (!e) return DV_E_FORMATETC;
    if (e->medium.tymed == TYMED_NULL) {
        // Rendered now, into an empty medium.
        FORMATETC asked = *f;
        asked.tymed &= e->format.tymed;
        return m_pOwner->OnRenderData(&asked, m) ? S_OK : DV_E_FORMATETC;
    }
    if (e->medium.tymed != TYMED_HGLOBAL) return DV_E_TYMED; // only global memory is copied
    m->tymed = TYMED_HGLOBAL;
    // The receiver gets its own block to free, so the cached one can serve further requests.
    m->hGlobal = standin_ole::CopyGlobalBlock(e->medium.hGlobal);
    return m->hGlobal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP COleDataSource::XDataObject::GetDataHere(FORMATETC* f, STGMEDIUM* m) {
    if (!f || !m) return E_INVALIDARG;
    Entry* e = m_pOwner->Lookup(f);
    // Cached entries are refused here; a delayed one is rendered into the medium the caller
    // supplies.
    if (!e || e->medium.tymed != TYMED_NULL) return DV_E_FORMATETC;
    FORMATETC asked = *f;
    asked.tymed &= e->format.tymed;
    return m_pOwner->OnRenderData(&asked, m) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP COleDataSource::XDataObject::QueryGetData(FORMATETC* f) {
    if (!f) return E_INVALIDARG;
    return m_pOwner->Lookup(f) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP COleDataSource::XDataObject::SetData(FORMATETC* f, STGMEDIUM* m, BOOL fRelease) {
    if (!f || !m) return E_INVALIDARG;
    return m_pOwner->OnSetData(f, m, fRelease) ? S_OK : E_NOTIMPL;
}

STDMETHODIMP COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const Entry& e : m_pOwner->m_entries)
        formats.push_back(e.format);
    *out = standin_ole::NewFormatList(std::move(formats));
    return S_OK;
}

STDMETHODIMP COleDataSource::XDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COleDataSource::XDataObject::DUnadvise(DWORD) {
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COleDataSource::XDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return OLE_E_ADVISENOTSUPPORTED;
}
