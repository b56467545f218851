// Uniform data transfer: data objects described by FORMATETC and handed over in STGMEDIUMs, and
// the OLE clipboard that puts a data object on the window system's clipboard with every format
// rendered only when a program asks for it.
#pragma once

#include "win32/ole_base.h"
#include "win32/ole_storage.h"
#include "win32/win32.h"

typedef WORD CLIPFORMAT;
typedef HGLOBAL HMETAFILEPICT;

typedef struct tagDVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
} DVTARGETDEVICE;

typedef enum tagTYMED {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64
} TYMED;

typedef enum tagDVASPECT {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
} DVASPECT;

typedef enum tagDATADIR { DATADIR_GET = 1, DATADIR_SET = 2 } DATADIR;

typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HMETAFILEPICT hMetaFilePict;
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease; // when set, releasing it frees the medium
} STGMEDIUM, *LPSTGMEDIUM;

inline constexpr IID IID_IEnumFORMATETC = SUITE_OLE_GUID(0x00000103);
inline constexpr IID IID_IEnumSTATDATA = SUITE_OLE_GUID(0x00000105);
inline constexpr IID IID_IDataObject = SUITE_OLE_GUID(0x0000010E);
inline constexpr IID IID_IAdviseSink = SUITE_OLE_GUID(0x0000010F);

struct IAdviseSink;
struct IEnumSTATDATA;

struct IEnumFORMATETC : public IUnknown {
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumFORMATETC** ppenum) = 0;

  protected:
    ~IEnumFORMATETC() = default;
};

struct IDataObject : public IUnknown {
    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc) = 0;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    STDMETHOD(DAdvise)(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    STDMETHOD(DUnadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;

  protected:
    ~IDataObject() = default;
};
typedef IDataObject* LPDATAOBJECT;

// Frees what a medium holds: through pUnkForRelease when set, else by its kind (GlobalFree,
// the metafile and its block, DeleteObject, DeleteEnhMetaFile, Release, DeleteFile and the
// name). The medium is TYMED_NULL afterwards.
void ReleaseStgMedium(STGMEDIUM* pmedium);

// Puts the data object on the clipboard (held until the clipboard is emptied, replaced or
// flushed); each of its TYMED_HGLOBAL, TYMED_MFPICT, TYMED_GDI and TYMED_ENHMF formats is
// rendered when a program asks for it. Null takes this program's data object off.
// CLIPBRD_E_CANT_OPEN when the clipboard is held by another program.
HRESULT OleSetClipboard(IDataObject* pDataObj);
// A data object over what the clipboard holds now, whoever put it there; what it hands out is
// the caller's to release.
HRESULT OleGetClipboard(IDataObject** ppDataObj);
// Renders every format of this program's data object onto the clipboard and lets the object go;
// the data stays on the clipboard.
HRESULT OleFlushClipboard();
// S_OK when the object is the one on the clipboard, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* pDataObj);
