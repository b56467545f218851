// The class library's clipboard data source: formats cached now or rendered when a receiver
// asks, offered through the source's own data-object interface and put on the OLE clipboard.
#pragma once

#include "classlib/files.h"
#include "classlib/msgmap.h"
#include "win32/ole.h"
#include "win32/ole_data.h"

#include <vector>

class COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
  public:
    COleDataSource();
    ~COleDataSource() override;

    // Frees what is cached and forgets every format offered.
    void Empty();
    // Offers data held now; the source owns the handle or medium from here on.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    void CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    // Offers a format rendered on request through OnRenderData. Without a FORMATETC: the
    // content aspect, index -1, global memory.
    void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

    // Puts the source on the clipboard. The clipboard owns it from then on: it is deleted when
    // the clipboard lets it go (at once, if it could not go on the clipboard).
    void SetClipboard();
    static void FlushClipboard();
    // The source now on the clipboard, when it is one of this program's.
    static COleDataSource* GetClipboardOwner();

    // Renders a delayed format. The medium is empty (TYMED_NULL) for a new rendering and holds
    // the caller's storage when the data is to go there. The default hands global memory to
    // OnRenderGlobalData and refuses the rest.
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    // *phGlobal is null for a new block, else the caller's block to fill.
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile);
    virtual BOOL OnSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease);

    // The source's interfaces: IID_IDataObject or IID_IUnknown (not counted: AddRef to keep).
    LPUNKNOWN GetInterface(const void* iid);

  private:
    struct Entry {
        FORMATETC format;
        STGMEDIUM medium; // TYMED_NULL: rendered on request
    };
    class XDataObject : public IDataObject {
      public:
        explicit XDataObject(COleDataSource* owner) : m_pOwner(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
        STDMETHODIMP GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
        STDMETHODIMP QueryGetData(FORMATETC* pformatetc) override;
        STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
        STDMETHODIMP SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
        STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
        STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                             DWORD* pdwConnection) override;
        STDMETHODIMP DUnadvise(DWORD dwConnection) override;
        STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

      private:
        COleDataSource* m_pOwner;
    };
    friend class XDataObject;

    Entry* Lookup(const FORMATETC* format);
    ULONG m_nDataRefs = 1; // the maker's, then the clipboard's
    std::vector<Entry> m_entries;
    XDataObject m_xDataObject{this};
};
