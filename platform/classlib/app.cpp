/*
 * Runs a Windows program from entry to exit and gives it settings, cursors, help and message
 * boxes. Constructing a `CWinApp` registers it in `g_app`; `AfxWinMain` finds it there and calls
 * `Start`, which fills in unset names, calls `InitInstance` and then enters the message loop. The
 * loop alternates idle work with pumping until WM_QUIT, whose code becomes the exit code. Settings
 * go to the registry once `SetRegistryKey` has been called and to a private INI file otherwise, so
 * that call has to precede the first read or write.
 */
#include "classlib/app.h"
#include "classlib/ole.h"
#include "classlib/docview.h"

#include "classlib/gdiobj.h"
#include "classlib/menu.h"
#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/registry.h"

#include <vector>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
// Not owned: the constructor sets it and the destructor clears it, so the application object must
// exist before `AfxWinMain` runs.
CWinApp* g_app = nullptr;
constexpr UINT WM_KICKIDLE = 0x036A; // asks for idle processing; nothing handles it
} // namespace

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->GetMainWnd() : nullptr;
}

// --- the message loop -----------------------------------------------------------------------------

int CWinThread::ExitInstance() {
    // After WM_QUIT, wParam holds the code given to PostQuitMessage. With a different last
    // message, as when `InitInstance` fails before a loop has run, the result is 0.
    return static_cast<int>(m_msgCur.message == WM_QUIT ? m_msgCur.wParam : 0);
}

BOOL CWinThread::PumpMessage() {
    // GetMessage returns 0 for WM_QUIT but still fills `m_msgCur`, which is where `ExitInstance`
    // looks for the exit code.
    if (!GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
    // A message taken by a filter must not be dispatched too, or it would be acted on twice.
    // TranslateMessage comes first because it posts the character messages for key presses.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    // Windows can send mouse messages although the pointer has not moved. Counting those as
    // activity would restart idle work over and over, so a repeat of the same message at the same
    // point gives FALSE.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        bool same =
            m_lastMouseMessage == pMsg->message && m_lastMouse.x == pMsg->pt.x && m_lastMouse.y == pMsg->pt.y;
        m_lastMouse = pMsg->pt;
        m_lastMouseMessage = pMsg->message;
        return !same;
    }
    // Paint and timer messages do not count as activity either; a running timer would otherwise
    // set off a round of interface updates at each tick.
    return pMsg->message != WM_PAINT && pMsg->message != WM_TIMER;
}

int CWinThread::Run() {
    bool idle = true;
    LONG idleCount = 0;
    MSG peek;
    for (;;) {
        // Idle work runs only while the queue is empty, and PM_NOREMOVE leaves an arriving message
        // for `PumpMessage`. With the base `OnIdle`, count 0 asks for more and count 1 ends the
        // phase.
        while (idle && !PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = false;
        }
        // Pumps at least once, so with an empty queue the thread sleeps inside GetMessage instead
        // of spinning.
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idleCount = 0;
            }
        } while (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // Offers the message to the target window first, then to each parent in turn. The permanent
    // lookup skips windows without a lasting C++ object, which could have no filter of their own.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h)) {
            if (w->PreTranslateMessage(pMsg)) return TRUE;
        }
        // Tested after the filter call, so the main window has had its turn by now and is not
        // asked again below.
        if (h == stop) return FALSE;
    }
    // A message of a window outside the main window still meets the main window's filter.
    return stop && m_pMainWnd->PreTranslateMessage(pMsg);
}

BOOL CWinThread::OnIdle(LONG lCount) {
    // Work is split over two calls: count 0 refreshes the state of menus and toolbars and asks to
    // be called again, and a later count does the clean-up. Nothing is refreshed while the main
    // window is hidden.
    if (lCount <= 0) {
        if (m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindowVisible(m_pMainWnd->m_hWnd)) {
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
            m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
        }
        return TRUE;
    }
    // Temporary wrappers for windows, menus and device contexts live until this point, so a
    // pointer to one must not be kept across messages.
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CDC::DeleteTempMap();
    return FALSE;
}

// --- the application ------------------------------------------------------------------------------

CWinApp::CWinApp(LPCSTR lpszAppName) {
    // The public pointer refers to the text inside `m_appName`, so the two must change together.
    // Without a name here, `Start` falls back to the program's file name.
    if (lpszAppName) {
        m_appName = lpszAppName;
        m_pszAppName = m_appName;
    }
    g_app = this;
}

CWinApp::~CWinApp() {
    // The application owns its templates and its recent file list.
    while (!m_templateList.IsEmpty())
        delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
    delete m_pRecentFileList;
    if (m_hDevMode) GlobalFree(m_hDevMode);
    if (m_hDevNames) GlobalFree(m_hDevNames);
    // Another application object may have registered itself since, and its entry must survive this
    // destructor.
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Start(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow) {
    m_hInstance = hInstance ? hInstance : GetModuleHandleA(nullptr);
    AfxSetInstanceHandle(m_hInstance);
    m_lpCmdLine = lpCmdLine;
    m_nCmdShow = nCmdShow;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    CString exe(path);
    // ReverseFind gives -1 when there is no separator, and adding 1 then keeps the whole string.
    // "C:\TOOLS\draw.exe" becomes "draw.exe", and the next line makes it "draw".
    exe = exe.Mid(std::max(exe.ReverseFind('\\'), exe.ReverseFind('/')) + 1);
    if (exe.ReverseFind('.') > 0) exe = exe.Left(exe.ReverseFind('.'));
    // The defaults from here on fill in only what is still unset, and their order matters: the
    // application name and the INI name are both taken from the executable name.
    if (!m_pszExeName) {
        m_exeName = exe;
        m_pszExeName = m_exeName;
    }
    if (!m_pszAppName) {
        m_appName = m_pszExeName;
        m_pszAppName = m_appName;
    }
    if (!m_pszHelpFilePath) {
        m_helpPath = CString(path);
        int dot = m_helpPath.ReverseFind('.');
        int slash = std::max(m_helpPath.ReverseFind('\\'), m_helpPath.ReverseFind('/'));
        // A dot counts as the start of an extension only after the last separator. In
        // "C:\my.dir\draw" the dot belongs to the folder, and cutting there would lose the file
        // name.
        if (dot > slash) m_helpPath = m_helpPath.Left(dot);
        m_helpPath += ".HLP";
        m_pszHelpFilePath = m_helpPath;
    }
    if (!m_pszProfileName) {
        m_profileName = CString(m_pszExeName) + ".INI";
        m_pszProfileName = m_profileName;
    }
    // Runs after the names are set, so `InitInstance` can already use the settings and call
    // `SetRegistryKey`. If it returns FALSE, a main window made so far is destroyed and the loop
    // is never entered.
    if (!InitInstance()) {
        if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->DestroyWindow();
        return ExitInstance();
    }
    return Run();
}

int CWinApp::Run() {
    // Nothing to run for, unless the program serves OLE clients (it ends when they are done).
    if (!m_pMainWnd && AfxOleGetUserCtrl()) PostQuitMessage(0);
    return CWinThread::Run();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    return app->Start(hInstance, lpCmdLine, nCmdShow);
}

// --- settings -------------------------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    m_registryKey = lpszRegistryKey;
    m_pszRegistryKey = m_registryKey;
    // The profile name changes its meaning here, from an INI file name to the key level named
    // after the application. `m_pszAppName` should therefore be set first; without it that level
    // is empty.
    m_profileName = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = m_profileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

namespace {
// The section's key under the application's key; null when it cannot be opened or made.
HKEY SectionKey(const CWinApp& app, LPCSTR section) {
    CString path;
    // With registry key "Key", application "Draw" and section "View", the path is
    // Software\Key\Draw\View. Missing levels are created, even when the caller merely wants to
    // read, and the caller must close the returned key.
    path.Format("Software\\%s\\%s\\%s", app.m_pszRegistryKey, app.m_pszProfileName, section);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}
} // namespace

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    if (m_pszRegistryKey) {
        HKEY key = SectionKey(*this, lpszSection);
        CString value(lpszDefault);
        if (!key) return value;
        DWORD type = 0, size = 0;
        // The first query, with no buffer, yields the type and the size; the second fetches the
        // text. A missing entry or one that is not a string leaves the default in place.
        if (RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // The extra zero byte ends the text even if the registry value was stored without a
            // terminator.
            std::vector<char> buf(size + 1, 0);
            if (RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()),
                                 &size) == ERROR_SUCCESS)
                value = buf.data();
        }
        RegCloseKey(key);
        return value;
    }
    // Grow the buffer until the value fits.
    for (DWORD size = 256;; size *= 2) {
        std::vector<char> buf(size, 0);
        DWORD n = GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "", buf.data(),
                                           size, m_pszProfileName);
        // A return of size - 1 means the value may have been cut, so the buffer doubles from 256
        // to 512 and so on. A value of exactly 255 characters also takes a second round.
        if (n < size - 1) return CString(buf.data());
    }
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    if (m_pszRegistryKey) {
        if (!lpszEntry) {
            // No entry: the whole section goes.
            CString path;
            path.Format("Software\\%s\\%s\\%s", m_pszRegistryKey, m_pszProfileName, lpszSection);
            // RegDeleteKey refuses a key that still has subkeys, so the result is then FALSE and
            // the section stays.
            return RegDeleteKeyA(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
        }
        HKEY key = SectionKey(*this, lpszSection);
        if (!key) return FALSE;
        // A null value removes the entry. The stored length includes the terminating zero, as
        // REG_SZ data should.
        LSTATUS s = lpszValue
                        ? RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                         static_cast<DWORD>(lstrlenA(lpszValue) + 1))
                        : RegDeleteValueA(key, lpszEntry);
        RegCloseKey(key);
        // Removing an entry that does not exist counts as success, since the wanted state is
        // already there.
        return s == ERROR_SUCCESS || (!lpszValue && s == ERROR_FILE_NOT_FOUND);
    }
    return WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    if (m_pszRegistryKey) {
        HKEY key = SectionKey(*this, lpszSection);
        if (!key) return static_cast<UINT>(nDefault);
        DWORD type = 0, value = 0, size = sizeof value;
        LSTATUS s = RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        // A value of another type is ignored, and one too large for the four bytes makes the query
        // fail; both give the default.
        return s == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(nDefault);
    }
    return GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    if (m_pszRegistryKey) {
        HKEY key = SectionKey(*this, lpszSection);
        if (!key) return FALSE;
        // The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF and comes back from
        // `GetProfileInt` as the same UINT.
        DWORD value = static_cast<DWORD>(nValue);
        LSTATUS s =
            RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        return s == ERROR_SUCCESS;
    }
    CString text;
    text.Format("%d", nValue);
    return WritePrivateProfileStringA(lpszSection, lpszEntry, text, m_pszProfileName);
}

// --- cursors, icons and help ----------------------------------------------------------------------

void CWinApp::DoWaitCursor(int nCode) {
    // Requests nest: two begins and two ends count 1, 2, 1, 0, and the cursor changes just at the
    // first and the last. A surplus end is ignored, so the count never drops below zero. Zero
    // leaves the count alone and puts the cursor back.
    if (nCode > 0) {
        if (m_nWaitCursorCount++ == 0) BeginWaitCursor();
    } else if (nCode < 0) {
        if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0) EndWaitCursor();
    } else {
        RestoreWaitCursor();
    }
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    // The main window asks for it, so that its modes are cancelled as for any window's help.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
        main->WinHelp(dwData, nCmd);
        return;
    }
    if (!::WinHelpA(nullptr, m_pszHelpFilePath, nCmd, dwData)) AfxMessageBox("Failed to launch help.");
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
    return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
    // A null instance selects the system's own cursors, such as IDC_ARROW, instead of the
    // program's resources.
    return ::LoadCursorA(nullptr, lpszCursorName);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const {
    return ::LoadIconA(nullptr, lpszIconName);
}

// --- message boxes --------------------------------------------------------------------------------

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    // While a modal dialog has the main window disabled, the active window becomes the owner, so
    // the box appears above the dialog rather than behind it.
    HWND owner = main && main->m_hWnd && ::IsWindowEnabled(main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
    return ::MessageBoxA(owner, lpszText, app && app->m_pszAppName ? app->m_pszAppName : "", nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    text.LoadString(nIDPrompt);
    // A help id of -1 stands for "same as the prompt", so the string's own id is passed on.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
