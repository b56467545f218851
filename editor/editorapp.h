// The application both picture editors stand on: start-up under the album host (the host command
// line) or stand-alone, the engine's start and stop, the animated wait cursor that doubles as the
// cancel poll of long operations, and the About command. Each editor adds its document template.
#pragma once

#include "classlib/ole.h"
#include "hostcmd.h"
#include "letterpage.h"
#include "udxdev.h"
#include "win32/win32.h"

struct PaletteContext;

// What start-up started, so that shutdown stops only that.
enum EngineFlag : DWORD {
    kEngineDevices = 0x02,    // UdxInit
    kEngineRaster = 0x08,     // RasterLibAcquire
    kEnginePalette = 0x10,    // the screen's cube palette
    kEngineCommonLib = 0x20,  // CommonLibInit
    kEngineDeviceCore = 0x40, // UdxEngineInit
};

// The global palette context made at start-up; every view and frame draws through it.
extern PaletteContext* g_paletteContext;

// The GDI device descriptor the editors hand the output engine: the context, the global palette
// context and the settings of a screen or (metafile true) of a metafile DC.
UdxGdiDesc EditorGdiDescriptor(struct CgiContext* context, bool metafile);

class CEditorApp : public CWinApp {
  public:
    // `aboutIcon`: the program's icon, which its About box shows.
    explicit CEditorApp(UINT aboutIcon);

    BOOL InitInstance() override;
    int ExitInstance() override;

    void DoWaitCursor(int nCode) override;
    // The wait cursor and the cancel poll: FALSE when the user pressed Escape.
    BOOL DoWaitCursorPoll(int code, int unused = 0);
    // The animation frame in force (the saved cursor at index 0), null before the first load.
    HCURSOR GetCurrentWaitCursor() const;
    // The default page in world units (1/1000 inch, y upwards), a letter page to begin with.
    void GetDefaultPage(RECT* page) const { *page = m_defaultPage; }

    // Engine start in its fixed order; each step's flag is set once it succeeded. FALSE at the
    // first failure (shutdown then stops what started).
    virtual BOOL StartEngine();
    void StopEngine();

    // The About box (command 57664).
    void OnAppAbout();

    RECT m_defaultPage = {kLetterPage.left, kLetterPage.top, kLetterPage.right, kLetterPage.bottom};
    DWORD m_engineFlags = 0;
    HCURSOR m_savedCursor = nullptr;
    HCURSOR m_waitCursors[4] = {};
    int m_waitFrame = -1; // -1 not loaded; 0 not running; 1-4 the frame shown
    DWORD m_lastFrameTime = 0;
    int m_running = 0;
    int m_failed = 0;
    int m_closing = 0;
    int m_rotationUnits[7] = {6, 3, 1, 5, 9, 12, -1};
    HostCommandLine m_host; // the file path, title, host window and numbers

  protected:
    // The start-up after the resource library became the resource handle; pixwright's differs.
    virtual BOOL StartWithResources();
    // The single-document template of the editor's document, frame and view.
    virtual CSingleDocTemplate* NewDocTemplate(bool standAlone) = 0;
    // The editor's own devices, registered once the device layer is up.
    virtual void RegisterDevices() {}
    // From the engine's start on: the engine (`outOfMemory` when it fails), the configuration,
    // profile and help, the template, then the host's picture (`connectionError` when the host is
    // gone or nothing opened; `giveTitle`: the document takes the host's title) or, stand-alone,
    // a new document; the main frame is shown and the application runs.
    BOOL StartEditor(UINT outOfMemory, UINT connectionError, bool giveTitle);

    const UINT m_aboutIcon;
    DECLARE_MESSAGE_MAP()

  private:
    BOOL Start();
    BOOL OpenHostPicture(UINT connectionError, bool giveTitle);
    CString m_helpPath;
    CString m_iniPath;
};

// The application object (a single static instance in the program).
CEditorApp* EditorApp();
