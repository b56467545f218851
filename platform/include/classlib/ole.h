// The class library's OLE classes: start-up and the application's OLE lock, exceptions, the
// automation client (COleDispatchDriver), automation values (COleVariant, COleCurrency,
// COleDateTime), dispatch maps, class factories and the template server, and the server
// document, item and in-place frame.
//
// Text crosses in code page 1252: the library's strings are ANSI, automation's are OLECHARs.
#pragma once

#include "classlib/bars.h"
#include "classlib/docview.h"
#include "classlib/exceptions.h"
#include "classlib/msgmap.h"
#include "classlib/strings.h"
#include "win32/ole.h"

#include <cstdarg>
#include <ctime>

// --- start-up and the application's lock ---------------------------------------------------------
// Starts OLE for the program (ended when the program ends); FALSE when it cannot start.
BOOL AfxOleInit();
// Objects and documents that keep the application alive for their clients. When the last one
// goes and the user does not control the application (it was started for embedding or
// automation), the application ends: its main window is closed, or without one the message
// loop ends.
void AfxOleLockApp();
void AfxOleUnlockApp();
BOOL AfxOleCanExitApp();
void AfxOleSetUserCtrl(BOOL bUserCtrl);
BOOL AfxOleGetUserCtrl();
// What AfxOleUnlockApp does when the count reaches 0.
void AfxOleOnReleaseAllObjects();

// --- exceptions -----------------------------------------------------------------------------------
class COleException : public CException {
    DECLARE_DYNAMIC(COleException)
  public:
    SCODE m_sc = S_OK;
    // The status of any exception: an OLE one's code, E_OUTOFMEMORY for memory, E_UNEXPECTED else.
    static SCODE Process(const CException* pAnyException);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);

// An exception an automation server reported (DISP_E_EXCEPTION), with its texts.
class COleDispatchException : public CException {
    DECLARE_DYNAMIC(COleDispatchException)
  public:
    COleDispatchException(LPCSTR lpszDescription, UINT nHelpID, WORD wCode);
    WORD m_wCode;
    SCODE m_scError = S_OK; // the status when the server gave no code of its own
    CString m_strSource;
    CString m_strDescription;
    CString m_strHelpFile;
    DWORD m_dwHelpContext;
    // The server's description.
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};
[[noreturn]] void AfxThrowOleDispatchException(WORD wCode, LPCSTR lpszDescription, UINT nHelpID = 0);
[[noreturn]] void AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID,
                                               UINT nHelpID = static_cast<UINT>(-1));

// --- automation client ----------------------------------------------------------------------------
// Parameter lists of InvokeHelper: one byte a parameter, the VT_ type (0x40 added for "by
// reference"). VTS_BSTR takes an LPCSTR; VTS_PBSTR a BSTR*; VTS_BOOL a BOOL; VTS_PBOOL a
// VARIANT_BOOL*; VTS_VARIANT a const VARIANT*.
#define VTS_NONE nullptr
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_CY "\x06"
#define VTS_DATE "\x07"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_UI1 "\x11"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR4 "\x44"
#define VTS_PR8 "\x45"
#define VTS_PCY "\x46"
#define VTS_PDATE "\x47"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PSCODE "\x4A"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define VTS_PUNKNOWN "\x4D"
#define VTS_PUI1 "\x51"
typedef const VARIANT* LPCVARIANT;

class COleDispatchDriver {
  public:
    COleDispatchDriver() = default;
    COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    virtual ~COleDispatchDriver();
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE; // whether ReleaseDispatch (and the destructor) releases it

    // Creates an object of the class (in any kind of server, starting a local server when it is
    // not running) and takes its dispatch interface. FALSE on failure, with the status in
    // pError when given.
    BOOL CreateDispatch(REFCLSID clsid, COleException* pError = nullptr);
    BOOL CreateDispatch(LPCSTR lpszProgID, COleException* pError = nullptr);
    void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    LPDISPATCH DetachDispatch();
    void ReleaseDispatch();

    // Calls a member: the arguments after pbParamInfo as it lists them; the result, converted
    // to vtRet, into pvRet (VT_EMPTY: none; VT_BSTR: a CString*; VT_BOOL: a BOOL*; VT_VARIANT:
    // a VARIANT*; others their own type). A server exception throws COleDispatchException,
    // any other failure COleException.
    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo, ...);
    void InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo,
                       va_list argList);
    void GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const;
    void SetProperty(DISPID dwDispID, VARTYPE vtProp, ...);
};

// --- automation values ----------------------------------------------------------------------------
// A VARIANT that frees what it holds. Text goes in as ANSI and is held as a BSTR.
class COleVariant : public tagVARIANT {
  public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& varSrc);
    COleVariant(const COleVariant& varSrc);
    COleVariant(LPCSTR lpszSrc);
    COleVariant(const CString& strSrc);
    COleVariant(BYTE nSrc);
    COleVariant(short nSrc, VARTYPE vtSrc = VT_I2); // VT_I2 or VT_BOOL
    COleVariant(long lSrc, VARTYPE vtSrc = VT_I4);  // VT_I4, VT_ERROR or VT_BOOL
    COleVariant(float fltSrc);
    COleVariant(double dblSrc);
    COleVariant(const class COleCurrency& curSrc);
    COleVariant(const class COleDateTime& timeSrc);
    ~COleVariant() { VariantClear(this); }

    void Clear() { VariantClear(this); }
    // Converts in place (from pSrc when given); throws COleException when it cannot.
    void ChangeType(VARTYPE vartype, LPVARIANT pSrc = nullptr);
    // Takes over what varSrc holds (varSrc is left VT_EMPTY); Detach hands it over the same way.
    void Attach(VARIANT& varSrc);
    VARIANT Detach();

    const COleVariant& operator=(const VARIANT& varSrc);
    const COleVariant& operator=(const COleVariant& varSrc);
    const COleVariant& operator=(LPCSTR lpszSrc);
    const COleVariant& operator=(const CString& strSrc);
    const COleVariant& operator=(short nSrc);
    const COleVariant& operator=(long lSrc);
    const COleVariant& operator=(double dblSrc);
    // Same type and value (texts compared exactly).
    BOOL operator==(const VARIANT& varSrc) const;
    BOOL operator!=(const VARIANT& varSrc) const { return !(*this == varSrc); }
    operator LPVARIANT() { return this; }
    operator LPCVARIANT() const { return this; }
};

// An amount in ten-thousandths (VT_CY), with a validity status.
class COleCurrency {
  public:
    enum CurrencyStatus { valid = 0, invalid = 1, null = 2 };
    COleCurrency() { m_cur.int64 = 0; }
    COleCurrency(CURRENCY cySrc) : m_cur(cySrc) {}
    // units + fractional ten-thousandths (the fraction takes the sign it is given).
    COleCurrency(long nUnits, long nFractionalUnits) { SetCurrency(nUnits, nFractionalUnits); }
    explicit COleCurrency(const VARIANT& varSrc) { *this = varSrc; }

    CURRENCY m_cur;
    CurrencyStatus m_status = valid;

    CurrencyStatus GetStatus() const { return m_status; }
    void SetStatus(CurrencyStatus status) { m_status = status; }
    void SetCurrency(long nUnits, long nFractionalUnits);
    const COleCurrency& operator=(const VARIANT& varSrc); // invalid when it does not convert
    COleCurrency operator+(const COleCurrency& cur) const;
    COleCurrency operator-(const COleCurrency& cur) const;
    COleCurrency operator*(long nOperand) const;
    COleCurrency operator/(long nOperand) const; // invalid for 0
    BOOL operator==(const COleCurrency& cur) const;
    BOOL operator!=(const COleCurrency& cur) const { return !(*this == cur); }
    BOOL operator<(const COleCurrency& cur) const;
    BOOL operator>(const COleCurrency& cur) const { return cur < *this; }
    // "-12.5": the shortest decimal; "" when not valid.
    CString Format() const;
    // Reads a decimal amount; FALSE (and invalid) when it does not read.
    BOOL ParseCurrency(LPCSTR lpszCurrency);
};

class COleDateTimeSpan;

// A point in time as an OLE DATE, with a validity status.
class COleDateTime {
  public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };
    COleDateTime() = default;
    COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
        SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
    }
    COleDateTime(const SYSTEMTIME& systimeSrc);
    COleDateTime(time_t timeSrc); // local time

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

    static COleDateTime GetCurrentTime();
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // 0 on success; 1 and invalid when a field is out of range (years 100-9999).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }
    BOOL GetAsSystemTime(SYSTEMTIME& sysTime) const;

    // The fields; -1 when not valid. Day of the week 1 (Sunday) to 7; day of the year from 1.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;
    int GetDayOfYear() const;

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTime& date) const;
    BOOL operator==(const COleDateTime& date) const { return m_status == date.m_status && m_dt == date.m_dt; }
    BOOL operator!=(const COleDateTime& date) const { return !(*this == date); }
    BOOL operator<(const COleDateTime& date) const;
    BOOL operator>(const COleDateTime& date) const { return date < *this; }

    // strftime's codes on the local fields ("%Y-%m-%d %H:%M:%S"...); without a format
    // "M/D/YYYY h:mm:ss AM" as automation writes dates. "" when not valid.
    CString Format(LPCSTR lpszFormat = nullptr) const;
    // Reads what automation reads as a date; FALSE (and invalid) otherwise.
    BOOL ParseDateTime(LPCSTR lpszDate);
};

// A length of time in days.
class COleDateTimeSpan {
  public:
    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
    COleDateTimeSpan(long lDays, int nHours, int nMins, int nSecs);
    double m_span = 0;
    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
};

// --- dispatch maps ----------------------------------------------------------------------------------
// A command target that called EnableAutomation answers IDispatch (GetIDispatch) from its
// dispatch map: members by name (without regard to case), DISPIDs from 1 in map order with the
// bases' entries first (or the DISPID given), arguments converted to the member's parameter
// types (short, long, BOOL, float, double, DATE, CURRENCY, LPCSTR, BSTR*, long*, short*,
// VARIANT_BOOL*, double*, const VARIANT&, VARIANT*), the result from its return type (void,
// those types, CString or BSTR). A property is a member variable, read and written.
//
//     BEGIN_DISPATCH_MAP(CMyDoc, CDocument)
//         DISP_FUNCTION(CMyDoc, "Count", GetCount, VT_I4, VTS_NONE)
//         DISP_PROPERTY(CMyDoc, "Visible", m_visible, VT_BOOL)
//     END_DISPATCH_MAP()
typedef HRESULT (*ClasslibDispCall)(CCmdTarget* target, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    UINT* argErr);
struct AFX_DISPMAP_ENTRY {
    LPCSTR lpszName;
    DISPID lDispID; // DISPID_UNKNOWN: numbered by position
    ClasslibDispCall pfn;
};
struct AFX_DISPMAP {
    const AFX_DISPMAP* (*pfnGetBaseMap)();
    const AFX_DISPMAP_ENTRY* lpEntries; // ends with an entry whose name is null
};

#include "classlib/oledispatch.h"

#define DECLARE_DISPATCH_MAP()                                                                               \
  public:                                                                                                    \
    static const AFX_DISPMAP* GetThisDispatchMap();                                                          \
    const AFX_DISPMAP* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                              \
    const AFX_DISPMAP* theClass::GetDispatchMap() const {                                                    \
        return GetThisDispatchMap();                                                                         \
    }                                                                                                        \
    const AFX_DISPMAP* theClass::GetThisDispatchMap() {                                                      \
        typedef theClass ThisDispatchClass;                                                                  \
        typedef baseClass BaseDispatchClass;                                                                 \
        static const AFX_DISPMAP_ENTRY entries[] = {
#define DISP_FUNCTION(theClass, szExternalName, pfnMember, vtRetVal, vtsParams)                              \
    {szExternalName, DISPID_UNKNOWN,                                                                         \
     &classlib_dispatch::Method<decltype(&theClass::pfnMember), &theClass::pfnMember, vtRetVal>::Call},
#define DISP_FUNCTION_ID(theClass, szExternalName, dispid, pfnMember, vtRetVal, vtsParams)                   \
    {szExternalName, dispid,                                                                                 \
     &classlib_dispatch::Method<decltype(&theClass::pfnMember), &theClass::pfnMember, vtRetVal>::Call},
#define DISP_PROPERTY(theClass, szExternalName, memberName, vtPropType)                                      \
    {szExternalName, DISPID_UNKNOWN,                                                                         \
     &classlib_dispatch::Property<decltype(&theClass::memberName), &theClass::memberName,                    \
                                  vtPropType>::Call},
#define END_DISPATCH_MAP()                                                                                   \
    { nullptr, 0, nullptr }                                                                                  \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_DISPMAP map = {&BaseDispatchClass::GetThisDispatchMap, entries};                        \
    (void)sizeof(ThisDispatchClass*);                                                                        \
    return &map;                                                                                             \
    }

// --- interface maps ---------------------------------------------------------------------------------
// The interface ids an automation object answers besides IUnknown and IDispatch, each with the
// part of the object that answers it. The one part there is: Dispatch, the object's dispatch
// interface (a dispatch interface of its own id, as type libraries describe one).
//
//     BEGIN_INTERFACE_MAP(CMyDoc, CDocument)
//         INTERFACE_PART(CMyDoc, IID_IMyDoc, Dispatch)
//     END_INTERFACE_MAP()
enum ClasslibInterfacePart { CLASSLIB_INTERFACE_Dispatch = 1 };
struct AFX_INTERFACEMAP_ENTRY {
    const IID* piid; // null ends the map
    int part;
};
struct AFX_INTERFACEMAP {
    const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
    const AFX_INTERFACEMAP_ENTRY* pEntry;
};

#define DECLARE_INTERFACE_MAP()                                                                              \
  public:                                                                                                    \
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();                                                    \
    const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                                             \
    const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const {                                              \
        return GetThisInterfaceMap();                                                                        \
    }                                                                                                        \
    const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                                \
        typedef theClass ThisInterfaceClass;                                                                 \
        typedef baseClass BaseInterfaceClass;                                                                \
        static const AFX_INTERFACEMAP_ENTRY entries[] = {
#define INTERFACE_PART(theClass, iid, localClass) {&(iid), CLASSLIB_INTERFACE_##localClass},
#define END_INTERFACE_MAP()                                                                                  \
    { nullptr, 0 }                                                                                           \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_INTERFACEMAP map = {&BaseInterfaceClass::GetThisInterfaceMap, entries};                 \
    (void)sizeof(ThisInterfaceClass*);                                                                       \
    return &map;                                                                                             \
    }

// --- class factories and the template server ------------------------------------------------------
// A class factory of the class library: makes objects of a run-time class (a CCmdTarget with
// automation) for clients. Register() makes it known to other processes; RegisterAll() and
// RevokeAll() do so for every factory of the program.
class COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)
  public:
    COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance, LPCSTR lpszProgID);
    ~COleObjectFactory() override;

    BOOL IsRegistered() const { return m_dwRegister != 0; }
    REFCLSID GetClassID() const { return m_clsid; }
    virtual BOOL Register();
    void Revoke();
    static BOOL RegisterAll();
    static void RevokeAll();
    // Writes the class's keys under HKEY_CLASSES_ROOT (see AfxOleRegisterServerClass).
    virtual void UpdateRegistry(LPCSTR lpszProgID = nullptr);
    static BOOL UpdateRegistryAll(BOOL bRegister = TRUE);

    // The class factory interface of this object.
    LPCLASSFACTORY GetClassFactory();

  protected:
    // A new object for a client; the default makes one of the run-time class.
    virtual CCmdTarget* OnCreateObject();

    CLSID m_clsid;
    CRuntimeClass* m_pRuntimeClass;
    BOOL m_bMultiInstance; // a new program for every object: registered for single use
    CString m_strProgID;
    DWORD m_dwRegister = 0;
    COleObjectFactory* m_pNextFactory = nullptr;

  private:
    friend class ClasslibFactoryInterface;
    class ClasslibFactoryInterface* m_pInterface = nullptr;
};

enum OLE_APPTYPE {
    OAT_INPLACE_SERVER = 0, // a server with full server user interface
    OAT_SERVER = 1,         // a server of embedded objects
    OAT_CONTAINER = 2,
    OAT_DISPATCH_OBJECT = 3, // an automation object
    OAT_DOC_OBJECT_SERVER = 4,
    OAT_DOC_OBJECT_CONTAINER = 5,
};

// Writes HKEY_CLASSES_ROOT\<ProgID> ("<type name>", CLSID) and HKEY_CLASSES_ROOT\CLSID\{...}
// ("<type name>", ProgID, LocalServer32 = the program's path, with " /Automation" for an
// automation object; for servers also InprocHandler32 "ole32.dll"). FALSE when the registry
// cannot be written.
BOOL AfxOleRegisterServerClass(REFCLSID clsid, LPCSTR lpszClassName, LPCSTR lpszShortTypeName,
                               LPCSTR lpszLongTypeName, OLE_APPTYPE nAppType = OAT_SERVER,
                               LPCSTR* rglpszRegister = nullptr, LPCSTR* rglpszOverwrite = nullptr);

// The factory of a document template: each object a client asks for is a new document of the
// template (its OLE automation object).
class COleTemplateServer : public COleObjectFactory {
  public:
    COleTemplateServer();
    // bMultiInstance: a new program for every client (the class is registered for single use).
    void ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance);
    // Registers the document type (its names from the template's strings) as an OLE class.
    void UpdateRegistry(OLE_APPTYPE nAppType = OAT_INPLACE_SERVER, LPCSTR* rglpszRegister = nullptr,
                        LPCSTR* rglpszOverwrite = nullptr);

  protected:
    CCmdTarget* OnCreateObject() override;
    CDocTemplate* m_pDocTemplate = nullptr;
    OLE_APPTYPE m_appType = OAT_INPLACE_SERVER;
};

// --- server document, item and in-place frame -------------------------------------------------------
class COleServerItem;

// A document that can be served to containers. It knows whether a container embeds it; no
// container is connected here, so it is never embedded or active in place.
class COleServerDoc : public CDocument {
    DECLARE_DYNAMIC(COleServerDoc)
  public:
    COleServerDoc() = default;
    ~COleServerDoc() override;
    BOOL IsEmbedded() const { return m_bEmbedded; }
    BOOL IsInPlaceActive() const { return FALSE; }
    // The item for the whole document, made by OnGetEmbeddedItem at the first call.
    COleServerItem* GetEmbeddedItem();
    // Tells the containers that the document changed (there are none to tell).
    void UpdateAllItems(COleServerItem*, LPARAM = 0L, CObject* = nullptr, DVASPECT = DVASPECT_CONTENT) {}
    void NotifyChanged() {}
    void NotifySaved() {}

    BOOL m_bEmbedded = FALSE;

  protected:
    virtual COleServerItem* OnGetEmbeddedItem() = 0;

  private:
    friend class COleServerItem;
    COleServerItem* m_pEmbeddedItem = nullptr;
};

// What a container shows of a server document: its extent and drawing.
class COleServerItem : public CCmdTarget {
    DECLARE_DYNAMIC(COleServerItem)
  public:
    COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete);
    ~COleServerItem() override;
    COleServerDoc* GetDocument() const { return m_pServerDoc; }
    // The item's size in HIMETRIC for an aspect; FALSE when it has none (the default).
    virtual BOOL OnGetExtent(DVASPECT nDrawAspect, CSize& rSize);
    virtual BOOL OnDraw(CDC* pDC, CSize& rSize) = 0;
    virtual void Serialize(CArchive& ar);
    // The library lets go of the item: deleted when it deletes itself (m_bAutoDelete).
    void OnFinalRelease() override;

    BOOL m_bAutoDelete;

  private:
    friend class COleServerDoc;
    COleServerDoc* m_pServerDoc;
};

// The frame of a server document activated in place inside a container's window. It can be
// made and created like any frame; no container activates it here.
class COleIPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(COleIPFrameWnd)
  public:
    COleIPFrameWnd() = default;
    // Makes the frame's bars in the container's frame (pWndFrame) and document frame (pWndDoc,
    // null for a single-document container); the default makes none.
    virtual BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd* pWndDoc);
};

#define AFX_IDW_RESIZE_BAR 0xE803
// The bar with which a container's user sizes an in-place frame: a child of the frame that
// stays where it is.
class COleResizeBar : public CControlBar {
    DECLARE_DYNAMIC(COleResizeBar)
  public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_RESIZE_BAR);
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
};

// Makes a window a target of OLE drag and drop. No drag source between programs exists here,
// so nothing is dropped on it; registration succeeds for a window.
class COleDropTarget : public CCmdTarget {
  public:
    ~COleDropTarget() override { Revoke(); }
    BOOL Register(CWnd* pWnd);
    void Revoke() { m_pWnd = nullptr; }
    CWnd* m_pWnd = nullptr;
};
