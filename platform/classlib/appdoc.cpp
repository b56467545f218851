// The application's document side: templates, file commands, recent files and the command line.
#include "classlib/app.h"
#include "classlib/docview.h"
#include "classlib/menu.h"

#include "detail/dlgtemplate.h"
#include "win32/commdlg.h"
#include "win32/kernel.h"

#include <algorithm>
#include <vector>

// --- templates and file commands ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    // Order matters: OnFileNew falls back to the first template added, and in OpenDocumentFile the
    // earlier of two equally sure templates wins.
    m_templateList.AddTail(pTemplate);
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

// Add and Remove change the recent files only in memory. They reach the profile here, so an
// override has to call this or those changes are lost.
int CWinApp::ExitInstance() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
    return CWinThread::ExitInstance();
}

void CWinApp::OnFileNew() {
    if (m_templateList.IsEmpty()) return;
    // Kinds of document with a name for File New are offered in the "New" dialog when there are
    // several; with one (or none named) that one (or the first) is made.
    std::vector<CDocTemplate*> templates;
    standin::ListPick choice;
    choice.selected = 0;
    for (POSITION p = GetFirstDocTemplatePosition(); p;) {
        CDocTemplate* t = GetNextDocTemplate(p);
        CString name;
        // A template without a File New name is left out. The vector and choice.items are filled
        // together, so one index serves both.
        if (!t->GetDocString(name, CDocTemplate::fileNewName)) continue;
        templates.push_back(t);
        choice.items.push_back(static_cast<LPCSTR>(name));
    }
    if (templates.size() <= 1) {
        CDocTemplate* only =
            templates.empty() ? static_cast<CDocTemplate*>(m_templateList.GetHead()) : templates.front();
        only->OpenDocumentFile(nullptr);
        return;
    }
    standin::DialogTemplateWriter t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, "New", 0, 0, 150, 90);
    t.Item("Static", "&New", static_cast<WORD>(-1), SS_LEFT, 6, 6, 80, 8);
    t.Item("ListBox", "", standin::kListPickList, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 6, 16, 84,
           66);
    t.Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 96, 16, 48, 14);
    t.Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 96, 34, 48, 14);
    HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // Cancel, a dialog that could not be shown and OK without a chosen row all end here, with no
    // document made.
    if (DialogBoxIndirectParamA(AfxGetResourceHandle(), t.Get(), owner, standin::ListPickProc,
                                reinterpret_cast<LPARAM>(&choice)) != IDOK ||
        choice.chosen < 0)
        return;
    templates[static_cast<size_t>(choice.chosen)]->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    CString name;
    if (!DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    OpenDocumentFile(name);
}

// Asks each template how well it suits the path and takes the surest. A template that already has
// the file open hands the document back through match, and then nothing is loaded again. Returns
// null when no template rises above noAttempt.
CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
    CDocTemplate* best = nullptr;
    CDocument* open = nullptr;
    auto bestConfidence = CDocTemplate::noAttempt;
    for (POSITION p = GetFirstDocTemplatePosition(); p;) {
        CDocTemplate* t = GetNextDocTemplate(p);
        CDocument* match = nullptr;
        auto confidence = t->MatchDocType(lpszFileName, match);
        // Strictly greater, so the first template keeps a tie. best and open change together, so a
        // match from a less sure template is not kept.
        if (confidence > bestConfidence) {
            bestConfidence = confidence;
            best = t;
            open = match;
        }
    }
    if (open) {
        // Already open: its frame comes to the front.
        POSITION p = open->GetFirstViewPosition();
        if (CFrameWnd* frame = p ? GetParentFrameOf(open->GetNextView(p)) : nullptr) frame->ActivateFrame();
        return open;
    }
    return best ? best->OpenDocumentFile(lpszFileName) : nullptr;
}

// The name passed in is the dialog's starting suggestion, and it is replaced only when the user
// confirms. A given pTemplate narrows the filter to its own type; a title id of 0 leaves the
// system's title.
BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
    // The filter: each template's type, then all files.
    std::string filter;
    CString defaultExt;
    for (POSITION p = GetFirstDocTemplatePosition(); p;) {
        CDocTemplate* t = GetNextDocTemplate(p);
        if (pTemplate && t != pTemplate) continue;
        CString name, ext;
        if (t->GetDocString(name, CDocTemplate::filterName) &&
            t->GetDocString(ext, CDocTemplate::filterExt)) {
            // The filter is made of pairs, each part ended by a null: a type named "Text" with
            // extension ".txt" adds "Text", null, "*.txt", null. std::string is used because it
            // keeps such nulls inside the text.
            filter += name.str() + '\0' + "*" + ext.str() + '\0';
            if (defaultExt.IsEmpty()) defaultExt = ext.Mid(ext[0] == '.' ? 1 : 0);
        }
    }
    filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
    char file[MAX_HOST_PATH] = {};
    lstrcpynA(file, fileName, sizeof file);
    CString title;
    if (nIDSTitle) title.LoadString(nIDSTitle);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    CWnd* main = AfxGetMainWnd();
    ofn.hwndOwner = main ? main->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title.IsEmpty() ? nullptr : static_cast<LPCSTR>(title);
    ofn.lpstrDefExt = defaultExt.IsEmpty() ? nullptr : static_cast<LPCSTR>(defaultExt);
    ofn.Flags = lFlags | OFN_EXPLORER;
    BOOL ok = bOpenFileDialog ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
    if (ok) fileName = file;
    return ok;
}

// Stops at the first FALSE, so later templates are not asked, while whatever was saved before that
// stays saved.
BOOL CWinApp::SaveAllModified() {
    for (POSITION p = GetFirstDocTemplatePosition(); p;)
        if (!GetNextDocTemplate(p)->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (POSITION p = GetFirstDocTemplatePosition(); p;)
        GetNextDocTemplate(p)->CloseAllDocuments(bEndSession);
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// --- recent files ---------------------------------------------------------------------------------

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName) {
    if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (nMaxMRU == 0) return;
    // Capped at 16 because the message map covers the ids from ID_FILE_MRU_FILE1 to
    // ID_FILE_MRU_FILE16 and no more.
    m_pRecentFileList = new CRecentFileList(ID_FILE_MRU_FILE1, "Recent File List", "File%d",
                                            static_cast<int>(std::min<UINT>(nMaxMRU, 16)));
    m_pRecentFileList->ReadList();
}

// The id gives the slot: ID_FILE_MRU_FILE1 + 2 is index 2, the third file. FALSE tells the command
// routing that the command was not handled here.
BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList) return FALSE;
    int index = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty())
        return FALSE;
    // A copy, so that path keeps its text should the list be reordered while the document opens.
    CString path = (*m_pRecentFileList)[index];
    // A file that no longer opens leaves the list.
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
    if (m_pRecentFileList) {
        m_pRecentFileList->UpdateMenu(pCmdUI);
    } else {
        pCmdUI->Enable(FALSE);
    }
}

// The list has all its slots from the start, with empty strings for unused ones, and Add and
// Remove keep that number. A negative size gives no slots.
CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat),
      m_nMaxDisplayLength(nMaxDispLen), m_names(static_cast<size_t>(std::max(nSize, 0))), m_nSize(nSize) {}

// Keeps the newest file first. The slot to reuse is the one already holding the path, whatever its
// case, or else the last, and the rotation brings it to the front: with A, B, C, adding B gives B,
// A, C, while adding D instead gives D, A, B.
void CRecentFileList::Add(LPCSTR lpszPathName) {
    if (m_names.empty() || !lpszPathName || !*lpszPathName) return;
    CString path(lpszPathName);
    auto same = std::find_if(m_names.begin(), m_names.end(),
                             [&](const CString& n) { return n.CompareNoCase(path) == 0; });
    if (same == m_names.end()) same = m_names.end() - 1; // the oldest falls off
    std::rotate(m_names.begin(), same, same + 1);
    m_names.front() = path;
}

// Later files move up and a blank slot joins the end, so the size stays the same and no hole is
// left.
void CRecentFileList::Remove(int nIndex) {
    if (nIndex < 0 || nIndex >= GetSize()) return;
    m_names.erase(m_names.begin() + nIndex);
    m_names.emplace_back();
}

void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    for (int i = 0; i < m_nSize && app; ++i) {
        CString entry;
        // Entries count from 1 and slots from 0, so slot 0 is read from File1. An absent entry
        // leaves its slot blank.
        entry.Format(m_strEntryFormat, i + 1);
        m_names[static_cast<size_t>(i)] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The section is written afresh so that removed entries disappear.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < m_nSize; ++i) {
        if (m_names[static_cast<size_t>(i)].IsEmpty()) continue;
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        app->WriteProfileString(m_strSectionName, entry, m_names[static_cast<size_t>(i)]);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const {
    if (nIndex < 0 || nIndex >= GetSize() || m_names[static_cast<size_t>(nIndex)].IsEmpty()) return FALSE;
    CString path = m_names[static_cast<size_t>(nIndex)];
    // A file in the current folder shows its name only.
    if (lpszCurDir && nCurDir > 0 && path.GetLength() > nCurDir &&
        path.Left(nCurDir).CompareNoCase(CString(lpszCurDir, nCurDir)) == 0 &&
        path.Find('\\', nCurDir + 1) < 0) {
        path = path.Mid(nCurDir + (path[nCurDir] == '\\' ? 1 : 0));
    }
    // With a limit of 20, "C:\projects\reports\summary.txt" (31 characters) becomes
    // "C:\...\summary.txt" (18). With a limit of 15 that is still too long, and bAtLeastName then
    // gives the bare "summary.txt", which is not cut any further.
    if (path.GetLength() > m_nMaxDisplayLength) {
        // Keep the drive and the file name with "..." between.
        CString file = path.Mid(path.ReverseFind('\\') + 1);
        CString head = path.Left(3);
        path = head + "..." + "\\" + file;
        if (path.GetLength() > m_nMaxDisplayLength || !bAtLeastName) path = bAtLeastName ? file : CString();
    }
    strName = path;
    return TRUE;
}

// Rebuilds the file items whenever the item with the first id is updated. m_nIndex is where that
// item stood and serves as the insertion point, so the new items appear in the same place.
void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
    CMenu* menu = pCmdUI->m_pMenu;
    if (!menu) return;
    // The items from the first id on are replaced by the list.
    for (int i = 0; i < m_nSize; ++i)
        menu->DeleteMenu(m_nStart + static_cast<UINT>(i), MF_BYCOMMAND);
    // Even an empty list needs an item with the first id, since that item is what brings a later
    // update pass back here.
    if (m_names.empty() || m_names[0].IsEmpty()) {
        menu->InsertMenu(pCmdUI->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, m_nStart, "Recent File");
        pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
        return;
    }
    char folder[MAX_PATH] = {};
    int folderLength = static_cast<int>(GetCurrentDirectoryA(sizeof folder, folder));
    for (int i = 0; i < m_nSize; ++i) {
        CString name;
        if (!GetDisplayName(name, i, folder, folderLength)) break;
        name.Replace("&", "&&");
        CString item;
        item.Format("&%d %s", i + 1, static_cast<LPCSTR>(name));
        menu->InsertMenu(pCmdUI->m_nIndex++, MF_BYPOSITION | MF_STRING, m_nStart + static_cast<UINT>(i),
                         item);
    }
    // Three files inserted at 5, 6 and 7 leave the index at 8. Stepping back to 7 lets the pass's
    // own increment arrive at 8, the first item after the list.
    pCmdUI->m_nIndex--; // the pass moves on past the last
    pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    pCmdUI->m_bEnableChanged = TRUE;
}

// --- command line ---------------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL) {
    // Takes one argument at a time, flags without their / or -. Unknown flags are ignored. The
    // meaning of a bare argument depends on those before it, so they must come in command line
    // order.
    CString p(pszParam);
    if (bFlag) {
        if (p.CompareNoCase("pt") == 0) {
            m_nShellCommand = FilePrintTo;
            m_nPrintToArgs = 0;
        } else if (p.CompareNoCase("p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0) {
            m_nShellCommand = AppUnregister;
        } else if (p.CompareNoCase("dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (p.CompareNoCase("Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
        } else if (p.CompareNoCase("Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
        }
        return;
    }
    // After /pt the first name is the file and the next three are its targets: /pt a.txt Laser drv
    // port1 fills all four fields, and a further name is ignored.
    if (m_nShellCommand == FilePrintTo && !m_strFileName.IsEmpty() && m_nPrintToArgs < 3) {
        CString* targets[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        *targets[m_nPrintToArgs++] = p;
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = p;
        // Only the default command turns into an open, so /p a.txt still prints.
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    // Arguments are separated by blanks; double quotes hold blanks in.
    std::vector<std::string> args;
    const char* p = m_lpCmdLine ? m_lpCmdLine : "";
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        // A quote switches quoting on or off wherever it stands and is itself dropped: "C:\My
        // Files\a.txt" /p gives C:\My Files\a.txt and /p. Without a closing quote the argument
        // runs to the end of the line.
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') {
                quoted = !quoted;
            } else {
                arg += *p;
            }
        }
        args.push_back(arg);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool flag = !a.empty() && (a[0] == '/' || a[0] == '-');
        rCmdInfo.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
    }
    // An embedded or automated start opens nothing of its own.
    if ((rCmdInfo.m_bRunEmbedded || rCmdInfo.m_bRunAutomated) &&
        rCmdInfo.m_nShellCommand == CCommandLineInfo::FileNew)
        rCmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
}

// Carries out what ParseCommandLine found. FALSE means that the start failed or that the command
// leaves no reason to keep running.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // Routed as a command first, so that a handler mapped to ID_FILE_NEW gets its turn; the
        // direct call is for when none takes it.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        if (OpenDocumentFile(rCmdInfo.m_strFileName) && m_pMainWnd)
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
        return FALSE; // printing from the command line ends the program
    case CCommandLineInfo::AppUnregister:
    case CCommandLineInfo::FileDDE:
        return FALSE;
    default:
        return TRUE;
    }
}

// --- wait cursors and help ------------------------------------------------------------------------

CWaitCursor::CWaitCursor() {
    // The count goes up here and down in the destructor, so wait cursors can be nested. 0, as
    // Restore passes, leaves the count alone.
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
}

CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
}

void CWaitCursor::Restore() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
}

void CWinApp::OnHelp() {
    WinHelp(0, HELP_CONTEXT);
}

void CWinApp::OnHelpIndex() {
    WinHelp(0, HELP_INDEX);
}

void CWinApp::OnHelpUsing() {
    WinHelp(0, HELP_HELPONHELP);
}
