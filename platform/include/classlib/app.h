// The application: one CWinApp object per program, made as a global; AfxWinMain starts it,
// runs its message loop with idle processing and ends it. Settings go to the program's INI file
// (in the Windows folder unless the name has a path) or, after SetRegistryKey, to
// HKEY_CURRENT_USER\Software\<key>\<application>.
#pragma once

#include "classlib/msgmap.h"
#include "classlib/strings.h"
#include "classlib/wnd.h"
#include "win32/profile.h" // the profile functions are macros there

#define WM_IDLEUPDATECMDUI 0x0363 // wParam: whether to disable commands without handlers

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
  public:
    CWnd* m_pMainWnd = nullptr;
    MSG m_msgCur{};

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    // The message loop: idle processing while the queue is empty; ends on WM_QUIT with
    // ExitInstance's code.
    virtual int Run();
    // Offers the message to the windows from its own up to the main window; TRUE when one took it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Count 0 updates the main window's commands; count 1 drops temporary objects. TRUE asks for
    // another call.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PumpMessage();
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    // Whether a message starts a new idle cycle (mouse moves to the same place and timer ticks
    // of the caret do not).
    virtual BOOL IsIdleMessage(MSG* pMsg);

  private:
    POINT m_lastMouse{-1, -1};
    UINT m_lastMouseMessage = 0;
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
  public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    int m_nWaitCursorCount = 0;

    // Settings: a registry key instead of the INI file.
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

    // 1 starts a wait cursor, -1 ends one, 0 shows it again; the count says how many are on.
    virtual void DoWaitCursor(int nCode);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    BOOL Enable3dControls() { return TRUE; }
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    // Sets the handles, command line and names, then InitInstance and Run.
    int Start(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);

  protected:
    CString m_appName, m_exeName, m_helpPath, m_profileName, m_registryKey;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The program's start: the application's InitInstance, then its message loop.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// A message box owned by the main window with the application's name as caption.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
