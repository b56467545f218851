// The automation server of the class library's OLE tests: a single-document program whose
// documents are automation objects, served through the template server. Started with
// /Automation or -Embedding it registers its class and serves; otherwise it writes its
// registration and ends.
#include "classlib/app.h"
#include "classlib/ole.h"
#include "ole_app.h"

#include <string>
#include <unistd.h>

class AutoDoc : public CDocument {
    DECLARE_DYNCREATE(AutoDoc)
  public:
    AutoDoc() {
        EnableAutomation();
        AfxOleLockApp();
    }
    ~AutoDoc() override { AfxOleUnlockApp(); }

    long Pid() { return static_cast<long>(::getpid()); }
    long Twice(long* value) { return *value *= 2; }
    void Refuse() { AfxThrowOleDispatchException(kRefuseCode, kRefuseText); }
    CString Greet(LPCSTR name) { return CString("Hello, ") + name; }
    BOOL IsEven(long value) { return value % 2 == 0; }
    void Shout(BSTR* text) {
        CString longer = CString(classlib_dispatch::TextOf(*text).c_str()) + "!";
        SysFreeString(*text);
        *text = classlib_dispatch::BstrOf(longer, static_cast<size_t>(longer.GetLength()));
    }
    long m_value = 0;

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
};
IMPLEMENT_DYNCREATE(AutoDoc, CDocument)
BEGIN_INTERFACE_MAP(AutoDoc, CDocument)
INTERFACE_PART(AutoDoc, kAutoSketchDispatch, Dispatch)
END_INTERFACE_MAP()
BEGIN_DISPATCH_MAP(AutoDoc, CDocument)
DISP_FUNCTION(AutoDoc, "Pid", Pid, VT_I4, VTS_NONE)
DISP_FUNCTION(AutoDoc, "Twice", Twice, VT_I4, VTS_PI4)
DISP_FUNCTION(AutoDoc, "Refuse", Refuse, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(AutoDoc, "Greet", Greet, VT_BSTR, VTS_BSTR)
DISP_FUNCTION(AutoDoc, "IsEven", IsEven, VT_BOOL, VTS_I4)
DISP_PROPERTY(AutoDoc, "Value", m_value, VT_I4)
DISP_FUNCTION(AutoDoc, "Shout", Shout, VT_EMPTY, VTS_PBSTR)
END_DISPATCH_MAP()

class AutoView : public CView {
    DECLARE_DYNCREATE(AutoView)
  public:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(AutoView, CView)

class AutoApp : public CWinApp {
  public:
    AutoApp() : CWinApp("AutoSketch") {}
    BOOL InitInstance() override {
        if (!AfxOleInit()) return FALSE;
        auto* docTemplate = new CSingleDocTemplate(IDR_SKETCH, RUNTIME_CLASS(AutoDoc),
                                                   RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(AutoView));
        AddDocTemplate(docTemplate);
        m_server.ConnectTemplate(kAutoSketchClass, docTemplate, TRUE);
        CCommandLineInfo info;
        ParseCommandLine(info);
        if (info.m_bRunEmbedded || info.m_bRunAutomated) {
            COleTemplateServer::RegisterAll();
            return TRUE; // no document and no window until a client asks
        }
        m_server.UpdateRegistry(OAT_DISPATCH_OBJECT);
        return FALSE;
    }
    COleTemplateServer m_server;
};
AutoApp theApp;

int main(int argc, char** argv) {
    // Each argument quoted, as a line that keeps blanks in paths: flags are read through quotes.
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}
