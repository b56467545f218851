// The application: one CWinApp object per program, made as a global; AfxWinMain starts it,
// runs its message loop with idle processing and ends it. Settings go to the program's INI file
// (in the Windows folder unless the name has a path) or, after SetRegistryKey, to
// HKEY_CURRENT_USER\Software\<key>\<application>.
#pragma once

#include "classlib/collections.h"
#include "classlib/msgmap.h"
#include "classlib/strings.h"
#include "classlib/wnd.h"
#include "win32/commdlg.h"
#include "win32/profile.h" // the profile functions are macros there

#include <vector>

#define WM_IDLEUPDATECMDUI 0x0363 // wParam: whether to disable commands without handlers
#define WM_COMMANDHELP 0x0365     // asks a window for help on its current state; answers TRUE when given

class CDocTemplate;
class CDocument;

// The recently used files: kept in the settings under a section with entries "File1".., shown
// on the menu from the first id on.
class CRecentFileList {
  public:
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen = 30);
    virtual ~CRecentFileList() = default;
    int GetSize() const { return static_cast<int>(m_names.size()); }
    CString& operator[](int nIndex) { return m_names.at(static_cast<size_t>(nIndex)); }
    // The path moves to the top (the same path in other case counts as the same).
    virtual void Add(LPCSTR lpszPathName);
    virtual void Remove(int nIndex);
    virtual void ReadList();
    virtual void WriteList();
    // The name shown on the menu: the file name, or the path cut to the display length.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    virtual void UpdateMenu(CCmdUI* pCmdUI);

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nMaxDisplayLength;
    std::vector<CString> m_names; // empty entries are unused places

  private:
    int m_nSize;
};

// What the command line asks for.
class CCommandLineInfo : public CObject {
  public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
    // One argument: a flag (after "/" or "-", without it) or a file name.
    virtual void ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

  private:
    int m_nPrintToArgs = 0;
};

// A wait cursor for as long as the object lives.
class CWaitCursor {
  public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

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
    // Writes the recent files and deletes the templates.
    int ExitInstance() override;

    // --- documents ---
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // The template whose type fits the file best opens it (or shows it if already open).
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    // The open or save dialog over the templates' file types; FALSE on Cancel.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    // Reads the recent files (at most nMaxMRU; 0: none kept).
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Does what the command line asked; FALSE when the program should end.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // Command handlers a program's map names.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    // The printer set-up dialog; the choice is kept for the application's print runs.
    void OnFilePrintSetup();
    // The printer chosen in set-up (or the default one); FALSE when there is none.
    BOOL GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg);
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    void OnHelp();
    void OnHelpIndex();
    void OnHelpUsing();

    CRecentFileList* m_pRecentFileList = nullptr;

    // Sets the handles, command line and names, then InitInstance and Run.
    int Start(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);

    // Exit, New, Open, Print Setup, Help and the recent files, for every program.
    DECLARE_MESSAGE_MAP()

  protected:
    CString m_appName, m_exeName, m_helpPath, m_profileName, m_registryKey;
    CPtrList m_templateList;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The program's start: the application's InitInstance, then its message loop.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// A message box owned by the main window with the application's name as caption.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
