// Serving objects of the class library to other programs: class factories, the template server
// and its registration, and the server document, item and in-place frame.
#include "classlib/app.h"
#include "classlib/ole.h"

#include <string>

// --- the factory interface ----------------------------------------------------------------------------
// Lives as long as its factory; its references count nothing of their own.
class ClasslibFactoryInterface final : public IClassFactory {
  public:
    explicit ClasslibFactoryInterface(COleObjectFactory* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Succeeds without an AddRef, since the counts here are constants and the factory's
        // destructor is what deletes this object.
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The numbers returned are fixed and never reach zero, so a client's Release cannot end an
    // object that COleObjectFactory still points to.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Makes one object through the factory's OnCreateObject and hands out the interface asked for
    // by way of the object's IDispatch. On failure *ppv stays null, as it is cleared before
    // anything else can go wrong.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CCmdTarget* target = nullptr;
        // A C++ exception must not cross the COM boundary, so it is turned into an HRESULT here.
        // The exception object is deleted only after Process has read it.
        try {
            target = owner_->OnCreateObject();
        } catch (CException* e) {
            HRESULT hr = COleException::Process(e);
            e->Delete();
            return hr;
        }
        if (!target) return E_OUTOFMEMORY;
        // FALSE asks for the pointer without a new reference. QueryInterface on the next line adds
        // the client's own, and the reference from creation is dropped after it; releasing first
        // could destroy the target before it is used.
        IDispatch* d = target->GetIDispatch(FALSE);
        HRESULT hr = d ? d->QueryInterface(riid, ppv) : E_NOINTERFACE;
        target->InternalRelease(); // the client's reference is the one left (none if it failed)
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Each TRUE needs a matching FALSE from the client, since the two calls take and give back
        // a lock on the application.
        if (lock)
            AfxOleLockApp();
        else
            AfxOleUnlockApp();
        return S_OK;
    }

  private:
    COleObjectFactory* owner_;
};

namespace {
// Head of the linked list that every factory joins in its constructor and leaves in its
// destructor. It is returned by reference so that both can rewrite it in place.
COleObjectFactory*& FirstFactory() {
    static COleObjectFactory* first = nullptr;
    return first;
}

std::string ClassText(REFCLSID clsid) {
    // The braced text form of a GUID has 38 characters, so 40 leaves room for the terminator.
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return classlib_dispatch::TextOfString(text);
}

// Writes the default value of a key below HKEY_CLASSES_ROOT, creating the key if it is not there
// yet.
bool SetText(const std::string& key, const std::string& value) {
    return RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                        static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
}
} // namespace

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                     LPCSTR lpszProgID)
    : m_clsid(clsid), m_pRuntimeClass(pRuntimeClass), m_bMultiInstance(bMultiInstance),
      m_strProgID(lpszProgID), m_pInterface(new ClasslibFactoryInterface(this)) {
    // New factories go in at the front, so the list runs from the newest to the oldest.
    m_pNextFactory = FirstFactory();
    FirstFactory() = this;
}

COleObjectFactory::~COleObjectFactory() {
    // Must come before the interface is deleted: while the class object is registered, COM holds a
    // pointer to it.
    Revoke();
    // Walks the links rather than the factories, so taking out the head needs no special case: p
    // then points at the list head itself.
    for (COleObjectFactory** p = &FirstFactory(); *p; p = &(*p)->m_pNextFactory)
        if (*p == this) {
            *p = m_pNextFactory;
            break;
        }
    delete m_pInterface;
}

LPCLASSFACTORY COleObjectFactory::GetClassFactory() {
    return m_pInterface;
}

BOOL COleObjectFactory::Register() {
    // A second call is harmless: a cookie that is not zero means COM already has this class
    // object.
    if (m_dwRegister) return TRUE;
    // With REGCLS_SINGLEUSE the class object serves one client and the next gets a new process.
    // With REGCLS_MULTIPLEUSE this process serves them all.
    HRESULT hr =
        CoRegisterClassObject(m_clsid, m_pInterface, CLSCTX_LOCAL_SERVER,
                              m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &m_dwRegister);
    if (FAILED(hr)) m_dwRegister = 0;
    return SUCCEEDED(hr);
}

// Zero marks the factory as not registered, so this can be called repeatedly and Register can be
// called again afterwards.
void COleObjectFactory::Revoke() {
    if (!m_dwRegister) return;
    CoRevokeClassObject(m_dwRegister);
    m_dwRegister = 0;
}

// Goes on after a failure, so one bad class does not keep the others from being served; the result
// is TRUE only if none failed. Factories whose class id is still GUID_NULL, such as a template
// server before ConnectTemplate, are passed over and do not count as failures.
BOOL COleObjectFactory::RegisterAll() {
    BOOL all = TRUE;
    for (COleObjectFactory* f = FirstFactory(); f; f = f->m_pNextFactory)
        if (f->m_clsid != GUID_NULL && !f->Register()) all = FALSE;
    return all;
}

void COleObjectFactory::RevokeAll() {
    for (COleObjectFactory* f = FirstFactory(); f; f = f->m_pNextFactory)
        f->Revoke();
}

void COleObjectFactory::UpdateRegistry(LPCSTR lpszProgID) {
    // A ProgID passed in wins over the one from the constructor. With neither there is no name to
    // register under, and nothing is written.
    CString progId = lpszProgID ? CString(lpszProgID) : m_strProgID;
    if (progId.IsEmpty()) return;
    AfxOleRegisterServerClass(m_clsid, progId, progId, progId, OAT_DISPATCH_OBJECT);
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
    if (!bRegister) return TRUE;
    for (COleObjectFactory* f = FirstFactory(); f; f = f->m_pNextFactory)
        f->UpdateRegistry();
    return TRUE;
}

CCmdTarget* COleObjectFactory::OnCreateObject() {
    CObject* object = m_pRuntimeClass ? m_pRuntimeClass->CreateObject() : nullptr;
    // The runtime class may make something that is not a command target. Such an object is deleted
    // here and the caller gets null, which CreateInstance reports as E_OUTOFMEMORY.
    auto* target = dynamic_cast<CCmdTarget*>(object);
    if (!target) delete object;
    return target;
}

// Writes the ProgID key, its CLSID link and the CLSID key with its server path. The writes are
// chained with &&, so the first failure stops the rest, and keys already written stay. The two
// trailing arrays are not used.
BOOL AfxOleRegisterServerClass(REFCLSID clsid, LPCSTR lpszClassName, LPCSTR lpszShortTypeName,
                               LPCSTR lpszLongTypeName, OLE_APPTYPE nAppType, LPCSTR*, LPCSTR*) {
    if (!lpszClassName || !*lpszClassName) return FALSE;
    char path[MAX_PATH] = "";
    if (!GetModuleFileNameA(nullptr, path, sizeof path)) return FALSE;
    std::string server = path;
    // A path such as C:\My Apps\a.exe would be cut at the space when run as a command line, so it
    // is quoted. The switch is added afterwards and so stays outside the quotes.
    if (server.find(' ') != std::string::npos) server = "\"" + server + "\"";
    if (nAppType == OAT_DISPATCH_OBJECT) server += " /Automation";
    std::string classKey = "CLSID\\" + ClassText(clsid);
    std::string longName = lpszLongTypeName ? lpszLongTypeName : lpszClassName;
    bool ok = SetText(lpszClassName, longName) &&
              SetText(std::string(lpszClassName) + "\\CLSID", ClassText(clsid)) &&
              SetText(classKey, longName) && SetText(classKey + "\\ProgID", lpszClassName) &&
              SetText(classKey + "\\LocalServer32", server);
    // Only types that can be embedded get these keys: ole32.dll is the default handler that stands
    // in for the object in the container, and AuxUserType\2 holds the short type name.
    if (ok && nAppType != OAT_DISPATCH_OBJECT && nAppType != OAT_CONTAINER) {
        ok = SetText(classKey + "\\InprocHandler32", "ole32.dll") &&
             SetText(classKey + "\\AuxUserType\\2", lpszShortTypeName ? lpszShortTypeName : lpszClassName);
        if (ok && nAppType == OAT_INPLACE_SERVER) ok = SetText(classKey + "\\Insertable", "");
    }
    return ok;
}

// --- the template server --------------------------------------------------------------------------------
COleTemplateServer::COleTemplateServer() : COleObjectFactory(GUID_NULL, nullptr, FALSE, nullptr) {}

// Fills in what the constructor left blank. It has to run before RegisterAll, which skips the
// class while its id is GUID_NULL, and before OnCreateObject, which needs the template.
void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance) {
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_bMultiInstance = bMultiInstance;
}

void COleTemplateServer::UpdateRegistry(OLE_APPTYPE nAppType, LPCSTR* rglpszRegister,
                                        LPCSTR* rglpszOverwrite) {
    m_appType = nAppType;
    if (!m_pDocTemplate) return;
    CString typeId, shortName, longName;
    // The type id becomes the ProgID, so without it nothing is registered.
    if (!m_pDocTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty()) return;
    m_pDocTemplate->GetDocString(shortName, CDocTemplate::fileNewName);
    m_pDocTemplate->GetDocString(longName, CDocTemplate::regFileTypeName);
    // Missing names fall back in order: with only the type id "Draw.Document" set, the short and
    // the long name both become "Draw.Document".
    if (shortName.IsEmpty()) shortName = typeId;
    if (longName.IsEmpty()) longName = shortName;
    AfxOleRegisterServerClass(m_clsid, typeId, shortName, longName, nAppType, rglpszRegister,
                              rglpszOverwrite);
}

// Called from the factory interface's CreateInstance. It makes a new, untitled document with no
// visible window; null, for want of a template or a document, reaches the client as an error.
CCmdTarget* COleTemplateServer::OnCreateObject() {
    if (!m_pDocTemplate) return nullptr;
    // The document is made for the client: making it gives the user no control of the program.
    BOOL userCtrl = AfxOleGetUserCtrl();
    CDocument* doc = m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
    AfxOleSetUserCtrl(userCtrl);
    if (doc) doc->SetModifiedFlag(); // documents made for clients start out modified
    return doc;
}

// A document whose last OLE reference goes closes as the user would close it.
void CDocument::OnFinalRelease() {
    OnCloseDocument();
}

// --- server document, item and in-place frame -----------------------------------------------------------
IMPLEMENT_DYNAMIC(COleServerDoc, CDocument)

COleServerDoc::~COleServerDoc() {
    // Both links are cut before the delete, so the item's destructor does not reach back into a
    // document that is being destroyed. An item that is not auto-delete lives on without a
    // document.
    if (COleServerItem* item = m_pEmbeddedItem) {
        m_pEmbeddedItem = nullptr;
        item->m_pServerDoc = nullptr;
        if (item->m_bAutoDelete) delete item;
    }
}

COleServerItem* COleServerDoc::GetEmbeddedItem() {
    // The item is made on first use and then kept. If OnGetEmbeddedItem returns null, the next
    // call asks again.
    if (!m_pEmbeddedItem) m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)

COleServerItem::COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete)
    : m_bAutoDelete(bAutoDelete), m_pServerDoc(pServerDoc) {}

COleServerItem::~COleServerItem() {
    // Clears the document's link only if it points here, since another item of the same document
    // may be the embedded one.
    if (m_pServerDoc && m_pServerDoc->m_pEmbeddedItem == this) m_pServerDoc->m_pEmbeddedItem = nullptr;
}

BOOL COleServerItem::OnGetExtent(DVASPECT, CSize&) {
    return FALSE;
}

void COleServerItem::Serialize(CArchive& ar) {
    // The item has no data of its own and stores the whole document in its place; without a
    // document it does nothing.
    if (m_pServerDoc) m_pServerDoc->Serialize(ar);
}

void COleServerItem::OnFinalRelease() {
    // An item made with bAutoDelete FALSE belongs to someone else, so its last reference going
    // leaves it alive.
    if (m_bAutoDelete) delete this;
}

IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd*, CFrameWnd*) {
    return TRUE;
}

IMPLEMENT_DYNAMIC(COleResizeBar, CControlBar)

BOOL COleResizeBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    m_dwStyle = 0; // no edge of its own: the frame leaves it where it is
    // The CBRS bits are meant for the bar classes. Left in, they would reach the STATIC window as
    // ordinary style bits.
    return CreateEx(0, "STATIC", nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd,
                    nID);
}

BOOL COleDropTarget::Register(CWnd* pWnd) {
    // The window must already have been created; a CWnd without a handle is refused and the old
    // m_pWnd stays.
    if (!pWnd || !pWnd->GetSafeHwnd()) return FALSE;
    m_pWnd = pWnd;
    return TRUE;
}
