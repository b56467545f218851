// The desktop-publishing application's automation server, as a stand-in: `pavonex /RegServer`
// (or no argument) writes its registration under the ProgID; started by a client (/Automation or
// -Embedding) it serves the application object until the last client lets go.
//
// Methods by number: 701 (name) opens a publication (an untitled one for ""), 702 (path, ...) opens
// a publication file, 705 the number open, 706 (i) makes publication i current, 708 (a, b) is
// only journalled, 919 (&id) the current publication's name and id, 940/941 (i) its paragraph
// tags, 956/957 (i) its character tags. 990 (window) posts the registered style message to a
// window (of any process), as the application does when a style sheet changes.
#include "standin.h"

#include "classlib/app.h"
#include "classlib/ole.h"
#include "win32/win32.h"

#include <cstdint>
#include <string>

namespace {

// {4653A001-AE1A-11CF-88C8-00C0F006E85D}
const CLSID kApplicationClass = {
    0x4653a001, 0xae1a, 0x11cf, {0x88, 0xc8, 0x00, 0xc0, 0xf0, 0x06, 0xe8, 0x5d}};

std::string Quoted(const char* text) {
    return std::string("\"") + (text ? text : "") + "\"";
}

class CPavonexApplication : public CCmdTarget {
    DECLARE_DYNCREATE(CPavonexApplication)
  public:
    CPavonexApplication() {
        EnableAutomation();
        AfxOleLockApp();
    }
    ~CPavonexApplication() override { AfxOleUnlockApp(); }

    void NewPublication(LPCSTR name) {
        pavonex::Journal("701 " + Quoted(name));
        pavonex::State state;
        state.Add(name ? name : "");
        state.Save();
    }
    void OpenPublication(LPCSTR path, LPCSTR, BOOL, long, BOOL, BOOL, long) {
        pavonex::Journal("702 " + Quoted(path));
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            AfxThrowOleDispatchException(1, "The publication cannot be opened.");
        pavonex::State state;
        state.Add(path);
        state.Save();
    }
    long PublicationCount() {
        pavonex::Journal("705");
        return static_cast<long>(pavonex::State().Open().size());
    }
    void SelectPublication(long index) {
        pavonex::Journal("706 " + std::to_string(index));
        pavonex::State state;
        if (!state.Select(index)) AfxThrowOleDispatchException(2, "No such publication.");
        state.Save();
    }
    void StartUp(BOOL a, BOOL b) {
        pavonex::Journal("708 " + std::to_string(a ? 1 : 0) + " " + std::to_string(b ? 1 : 0));
    }
    CString CurrentPublication(long* id) {
        pavonex::Journal("919");
        pavonex::State state;
        if (state.Current() < 1) {
            *id = -1;
            return CString();
        }
        const pavonex::Publication& p = state.Open()[static_cast<size_t>(state.Current() - 1)];
        *id = p.id;
        return CString(p.name.c_str());
    }
    long ParagraphTagCount() { return TagCount(940, "Paragraph Tags"); }
    CString ParagraphTag(long i) { return Tag(941, "Paragraph Tags", i); }
    long CharacterTagCount() { return TagCount(956, "Character Tags"); }
    CString CharacterTag(long i) { return Tag(957, "Character Tags", i); }
    void AnnounceStyles(long window) {
        pavonex::Journal("990");
        HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(window)));
        if (!PostMessageA(target, RegisterWindowMessageA(pavonex::kStyleMessage), 0, 0))
            AfxThrowOleDispatchException(4, "No such window.");
    }

    DECLARE_DISPATCH_MAP()

  private:
    long TagCount(int method, const char* section) {
        pavonex::Journal(std::to_string(method));
        return static_cast<long>(pavonex::State().Tags(section).size());
    }
    CString Tag(int method, const char* section, long i) {
        pavonex::Journal(std::to_string(method) + " " + std::to_string(i));
        std::vector<std::string> tags = pavonex::State().Tags(section);
        if (i < 1 || i > static_cast<long>(tags.size())) AfxThrowOleDispatchException(3, "No such tag.");
        return CString(tags[static_cast<size_t>(i - 1)].c_str());
    }
};

IMPLEMENT_DYNCREATE(CPavonexApplication, CCmdTarget)
BEGIN_DISPATCH_MAP(CPavonexApplication, CCmdTarget)
DISP_FUNCTION_ID(CPavonexApplication, "NewPublication", 701, NewPublication, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CPavonexApplication, "OpenPublication", 702, OpenPublication, VT_EMPTY,
                 VTS_BSTR VTS_BSTR VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "PublicationCount", 705, PublicationCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "SelectPublication", 706, SelectPublication, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "StartUp", 708, StartUp, VT_EMPTY, VTS_BOOL VTS_BOOL)
DISP_FUNCTION_ID(CPavonexApplication, "CurrentPublication", 919, CurrentPublication, VT_BSTR, VTS_PI4)
DISP_FUNCTION_ID(CPavonexApplication, "ParagraphTagCount", 940, ParagraphTagCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "ParagraphTag", 941, ParagraphTag, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "CharacterTagCount", 956, CharacterTagCount, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPavonexApplication, "CharacterTag", 957, CharacterTag, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CPavonexApplication, "AnnounceStyles", 990, AnnounceStyles, VT_EMPTY, VTS_I4)
END_DISPATCH_MAP()

class CPavonexApp : public CWinApp {
  public:
    CPavonexApp() : CWinApp("Pavonex") {}
    BOOL InitInstance() override {
        if (!AfxOleInit()) return FALSE;
        CCommandLineInfo info;
        ParseCommandLine(info);
        if (info.m_bRunEmbedded || info.m_bRunAutomated) {
            COleTemplateServer::RegisterAll();
            return TRUE; // serves until the last client lets go
        }
        m_factory.UpdateRegistry(kDtpProgIdName);
        return FALSE;
    }
    static constexpr const char* kDtpProgIdName = "ZeltaPavonex.Automation.7";
    COleObjectFactory m_factory{kApplicationClass, RUNTIME_CLASS(CPavonexApplication), FALSE, kDtpProgIdName};
};

CPavonexApp theApp;

} // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_HIDE);
}
