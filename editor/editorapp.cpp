// The application: the start-up sequence under the album host or stand-alone, the engine's start
// in its fixed order and its stop, the animated wait cursor with the cancel poll, and About.
#include "editorapp.h"

#include "aboutbox.h"
#include "colourui.h"
#include "commonlib.h"
#include "config.h"
#include "imagedoc.h"
#include "loadstr.h"
#include "mainframe.h"
#include "msgdlg.h"
#include "numbox.h"
#include "palmain.h"
#include "raster.h"
#include "rdisplay.h"
#include "rdlutils.h"
#include "resource.h"
#include "udxdev.h"
#include "imageview.h"

#include <cstdio>
#include <cstring>

// Takes a picture editor from process start to a shown main frame and shuts its engine down on
// exit. Control runs from InitInstance through Start and StartWithResources to StartEditor, and a
// FALSE at any stage ends the start. Resources must be in place before the engine, and the engine
// and configuration before the document template and the first picture. StartEngine sets bits in
// m_engineFlags as libraries come up, and StopEngine ends only those whose bit is set, so it also
// suits a start that broke off halfway. m_running stays 0 until the frame is shown, which keeps
// the wait cursor and its key poll idle until then.
PaletteContext* g_paletteContext = nullptr;

namespace {

// The program's own module, kept apart from the resource library that AfxSetResourceHandle
// installs. Strings and the icon that belong to the program itself are loaded through it.
HINSTANCE g_programInstance = nullptr;
// Owned here. The screen only borrows the handle through gdiPalette, and StopEngine deletes it.
HPALETTE g_cubePalette = nullptr;

constexpr int kPathBuffer = 260; // the buffers start-up reads folders into

// {C2797BE0-9007-101B-84BF-0000C0E8047C}
const CLSID kClsid = {0xC2797BE0, 0x9007, 0x101B, {0x84, 0xBF, 0x00, 0x00, 0xC0, 0xE8, 0x04, 0x7C}};

COleTemplateServer g_templateServer;

// A string of the program's own table; "ResId = <id>" when it is missing.
CString ProgramString(UINT id) {
    // LoadStringA cuts the text at 255 characters to fit the terminator. It returns 0 for an empty
    // string too, so that also ends in the "ResId" text.
    char text[256] = "";
    if (LoadStringA(g_programInstance, id, text, sizeof text) > 0) return text;
    std::snprintf(text, sizeof text, "ResId = %ld", static_cast<long>(id));
    return text;
}

// A null line, an empty one and one of only spaces and tabs all count as blank, which StartEditor
// takes to mean a stand-alone start.
bool IsBlank(const char* line) {
    if (!line) return true;
    for (; *line; ++line)
        if (*line != ' ' && *line != '\t') return false;
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(CEditorApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, &CEditorApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CEditorApp::CEditorApp(UINT aboutIcon) : m_aboutIcon(aboutIcon) {}

// The palette context is read at the time of the call, so a descriptor made before StartEngine
// holds null and one kept past StopEngine points to a closed context. The metafile choice changes
// a single field, unused17.
UdxGdiDesc EditorGdiDescriptor(CgiContext* context, bool metafile) {
    UdxGdiDesc desc{};
    desc.context = context;
    desc.penDetail = 1;
    desc.palette = g_paletteContext;
    desc.flatteningLevel = 1;
    desc.miter = 450;
    desc.unused15 = 3;
    desc.fountainSteps = 20;
    desc.unused17 = metafile ? 2 : 1;
    desc.polyFillMode = 1;
    desc.greekingThreshold = 9;
    return desc;
}

// The cast is unchecked: the program's application object must derive from CEditorApp.
CEditorApp* EditorApp() {
    return static_cast<CEditorApp*>(AfxGetApp());
}

// MFC calls ExitInstance even after FALSE is returned here, so whatever the engine had started is
// still stopped.
BOOL CEditorApp::InitInstance() {
    if (Start()) return TRUE;
    m_failed = 1;
    return FALSE;
}

BOOL CEditorApp::Start() {
    g_programInstance = m_hInstance ? m_hInstance : GetModuleHandleA(nullptr);
    LibInstanceModule = g_programInstance;

    // ProgramString reads through g_programInstance, so that must be set first. The library's name
    // has to come from the program's own table because the library is not loaded yet.
    HINSTANCE library = CommonLibLoadResources(ProgramString(IDS_RESOURCE_LIBRARY));
    if (!library) return FALSE;
    LibResourceModule = library;
    // From here on, framework lookups of dialogs, cursors and other resources go to the library.
    AfxSetResourceHandle(library);
    Enable3dControls();
    ConfigSetVersion(ProgramString(IDS_VERSION));
    ConfigSetProduct(ProgramString(IDS_PRODUCT_NAME));
    return StartWithResources();
}

BOOL CEditorApp::StartWithResources() {
    char buffer[kPathBuffer] = "";
    // Only the returned length matters; the folder text is not used. Without a configuration
    // folder the start ends before the engine is touched.
    if (ConfigGetConfigDir(buffer, sizeof buffer) == 0) return FALSE;
    return StartEditor(IDS_OUT_OF_MEMORY, IDS_CONNECTION_ERROR, true);
}

BOOL CEditorApp::StartEditor(UINT outOfMemory, UINT connectionError, bool giveTitle) {
    if (!StartEngine()) {
        CMessageDlg().Show(outOfMemory);
        return FALSE;
    }
    char buffer[kPathBuffer] = "";
    if (!ConfigLoad() || ConfigGetConfigDir(buffer, sizeof buffer) == 0) return FALSE;

    // The buffer still holds the configuration folder from the check above; emptying it keeps that
    // text out of the profile path if nothing is written.
    buffer[0] = '\0';
    ConfigGetPixfolioDir(buffer, sizeof buffer);
    m_iniPath = ProfilePathFor(buffer).c_str();
    // The application's profile and help pointers refer to the text of m_iniPath and m_helpPath,
    // so those members must stay unchanged while the pointers are in use.
    m_pszProfileName = m_iniPath;
    ConfigGetProgramsDir(buffer, sizeof buffer);
    char helpName[kPathBuffer] = "";
    LoadStringA(g_programInstance, IDS_HELP_FILE, helpName, sizeof helpName);
    m_helpPath = CString(buffer) + helpName;
    m_pszHelpFilePath = m_helpPath;

    bool standAlone = IsBlank(m_lpCmdLine);
    CSingleDocTemplate* docTemplate = NewDocTemplate(standAlone);
    // The embedded and in-place resources are set before the template is handed to the OLE server.
    // TRUE in ConnectTemplate asks for a separate program instance for each object.
    docTemplate->SetServerInfo(IDR_KVXTYPE_EMBEDDED, IDR_KVXTYPE_INPLACE, RUNTIME_CLASS(CInPlaceFrame));
    // The application now owns the template, and OnFileNew and OpenDocumentFile find it there, so
    // this must come before either.
    AddDocTemplate(docTemplate);
    g_templateServer.ConnectTemplate(kClsid, docTemplate, TRUE);

    if (standAlone) {
        OnFileNew();
        if (m_pMainWnd) m_pMainWnd->DragAcceptFiles();
    } else if (!OpenHostPicture(connectionError, giveTitle)) {
        return FALSE;
    }
    // Also catches a failed OnFileNew: with no main window the cast yields null and the start
    // fails.
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!frame) return FALSE;
    frame->ShowWithPlacement(m_nCmdShow);
    m_running = 1;
    return TRUE;
}

BOOL CEditorApp::OpenHostPicture(UINT connectionError, bool giveTitle) {
    // A line that does not hold both quoted names within bounds is a broken connection.
    if (!ParseHostCommandLine(m_lpCmdLine, &m_host) || !IsWindow(m_host.hostWindow)) {
        CMessageDlg().Show(connectionError);
        return FALSE;
    }
    // Opening the document would show the new frame using m_nCmdShow. It is hidden meanwhile, and
    // the value is put back before any return because StartEditor passes it to ShowWithPlacement.
    int show = m_nCmdShow;
    m_nCmdShow = SW_HIDE;
    CDocument* doc = OpenDocumentFile(m_host.filePath.c_str());
    m_nCmdShow = show;
    // Null covers both a file that did not open and a document of another class.
    auto* picture = dynamic_cast<CImageDoc*>(doc);
    if (!picture) {
        CMessageDlg().Show(connectionError);
        return FALSE;
    }
    if (giveTitle) picture->SetNameAndTitle(m_host.title.c_str());
    return TRUE;
}

// Each flag is set only after its call succeeded, so StopEngine never ends a library that did not
// start. The album folder is fetched first because the palette is opened with it.
BOOL CEditorApp::StartEngine() {
    char album[kPathBuffer] = "";
    if (ConfigGetPixfolioDir(album, sizeof album) == 0) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    if (!AfxOleInit()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    if (!CommonLibInit()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    m_engineFlags |= kEngineCommonLib;
    if (!NumboxRegisterClass()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    // During StartEditor no frame exists yet, so this is normally null.
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    g_paletteContext = ColorUiOpenPalette(album, main, 7, nullptr);
    // The screen is required as well because the lines below write through it. A context without
    // one is still closed by StopEngine, which goes by the pointer.
    if (!g_paletteContext || !g_paletteContext->screen) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    g_cubePalette = UtilCreateCubePalette(256);
    if (!g_cubePalette) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    g_paletteContext->screen->gdiPalette = g_cubePalette;
    m_engineFlags |= kEnginePalette;
    PalSetDisplayCorrection(g_paletteContext, 0);
    g_paletteContext->ditherFlag = 0;
    ScreenInfoSetDither(g_paletteContext->screen, 3);
    if (!UdxEngineInit()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    m_engineFlags |= kEngineDeviceCore;
    if (!UdxInit()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    m_engineFlags |= kEngineDevices;
    // Called once UdxInit has succeeded, since an override registers its devices with that layer.
    RegisterDevices();
    if (!RasterLibAcquire()) {
        std::fprintf(stderr, "engine step fails at line %d\n", __LINE__);
        return FALSE;
    }
    m_engineFlags |= kEngineRaster;
    return TRUE;
}

// The screen lets go of the cube palette before the context closes, and only then is the palette
// deleted. Pointers and flags are reset, so a second call does nothing.
void CEditorApp::StopEngine() {
    if (g_paletteContext) {
        PalDetachPalette(g_paletteContext);
        if (g_paletteContext->screen) g_paletteContext->screen->gdiPalette = nullptr;
        ColorUiClosePalette(g_paletteContext);
        g_paletteContext = nullptr;
    }
    if (g_cubePalette) DeleteObject(g_cubePalette);
    g_cubePalette = nullptr;
    if (m_engineFlags & kEngineDeviceCore) UdxEngineTerm();
    if (m_engineFlags & kEngineRaster) RasterLibRelease();
    if (m_engineFlags & kEngineDevices) UdxTerm();
    if (m_engineFlags & kEngineCommonLib) CommonLibTerm();
    m_engineFlags = 0;
}

int CEditorApp::ExitInstance() {
    CWinApp::ExitInstance();
    StopEngine();
    return 0;
}

namespace {

// Removes the first key typed while busy (a press or its character). Releases stay queued: a
// dropped release would leave what the key began unfinished, as a scroll whose end never comes
// and whose uncovered strip is never painted.
bool TakeTypedKey(MSG* msg) {
    // The ranges step around the releases: WM_CHAR to WM_SYSKEYDOWN is 0x102 to 0x104, which
    // leaves out WM_KEYUP (0x101) and WM_SYSKEYUP (0x105).
    constexpr UINT kTyped[][2] = {{WM_KEYDOWN, WM_KEYDOWN}, {WM_CHAR, WM_SYSKEYDOWN}, {WM_SYSCHAR, 0x108}};
    for (const auto& range : kTyped)
        if (PeekMessageA(msg, nullptr, range[0], range[1], PM_REMOVE)) return true;
    return false;
}

} // namespace

// The poll's result is dropped here, so an operation that can be cancelled must call
// DoWaitCursorPoll itself.
void CEditorApp::DoWaitCursor(int nCode) {
    DoWaitCursorPoll(nCode);
}

// Code 1 begins a wait, -1 ends one and 0 just polls. Each call moves the animation by at most one
// frame and takes at most one message from the queue.
BOOL CEditorApp::DoWaitCursorPoll(int code, int) {
    if (!m_running) return TRUE;
    if (m_waitFrame == -1) {
        for (int i = 0; i < 4; ++i)
            m_waitCursors[i] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_WAIT_FIRST + i));
        m_waitFrame = 0;
    }
    // The last cursor stands for the whole set: if it did not load, the base class shows its
    // ordinary wait cursor.
    if (!m_waitCursors[3]) {
        CWinApp::DoWaitCursor(code);
    } else {
        m_nWaitCursorCount += code;
        // Tick counts are subtracted unsigned, so the wrap to zero does no harm: from 0xFFFFFF00
        // to 0x100 gives 512 ms.
        DWORD now = GetTickCount();
        if (m_nWaitCursorCount == 1 && code == 1) {
            // The first begin only notes the time. From frame 0 the cursor changes once a later
            // call comes at least 500 ms on; after that each frame lasts at least 200 ms.
            m_lastFrameTime = now;
        } else if (m_nWaitCursorCount < 0) {
            ::SetCursor(m_savedCursor);
            m_nWaitCursorCount = 0;
            m_waitFrame = 0;
            m_lastFrameTime = 0;
        } else if (now - m_lastFrameTime >= (m_waitFrame == 0 ? 500u : 200u)) {
            m_lastFrameTime = now;
            if (m_waitFrame == 0) {
                m_waitFrame = 1;
                m_savedCursor = ::SetCursor(m_waitCursors[0]);
            } else {
                // Runs 1, 2, 3, 4 and back to 1, since 4 % 4 + 1 is 1. Frame n is stored at index
                // n - 1.
                m_waitFrame = m_waitFrame % 4 + 1;
                ::SetCursor(m_waitCursors[m_waitFrame - 1]);
            }
        }
    }
    MSG msg;
    // Escape alone cancels; other typed keys are swallowed. Only when no key waits is one timer
    // message dispatched, so timer handlers can run in the middle of the caller's operation.
    if (TakeTypedKey(&msg)) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return FALSE;
    } else if (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return TRUE;
}

// At frame 0 this is the cursor saved at the last swap, which is null if none has happened yet.
HCURSOR CEditorApp::GetCurrentWaitCursor() const {
    if (m_waitFrame < 0) return nullptr;
    return m_waitFrame == 0 ? m_savedCursor : m_waitCursors[m_waitFrame - 1];
}

void CEditorApp::OnAppAbout() {
    // Zeroed first, so the fields not set below are null or 0. Icon and strings come from the
    // program's module, not from the resource library.
    AboutBoxParams params{};
    params.owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    params.iconModule = g_programInstance;
    params.iconId = m_aboutIcon;
    params.stringModule = g_programInstance;
    params.centredLineId = IDS_CENTRED_LINE;
    params.titleNameId = IDS_PROGRAM_NAME;
    params.productLineId = IDS_PRODUCT_LINE;
    params.shortVersionId = IDS_SHORT_VERSION;
    params.fullVersionId = IDS_FULL_VERSION;
    params.firstBlockId = IDS_LEGAL_NOTICE;
    params.firstBlockCount = 2;
    FrameBusy busy; // a close meanwhile waits for the box
    AboutBoxShow(&params);
}
