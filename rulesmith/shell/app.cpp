// The application: the profile file the registry names, the window and list settings, the
// resource library, the document template and automation server, the desktop-publishing
// application made ready, the style message, and the application's own commands.
#include "shell.h"

#include "appsettings.h"
#include "dtpclient.h"
#include "framesettings.h"
#include "resource.h"
#include "ruletext.h"

#include "win32/win32.h"

// {4653982B-AE1A-11CF-88C8-00C0F006E85D}
const CLSID CLSID_Layout2 = {0x4653982b, 0xae1a, 0x11cf, {0x88, 0xc8, 0x00, 0xc0, 0xf0, 0x06, 0xe8, 0x5d}};

static const char* const kRulesFilter = "Rule Files (*.tgm)|*.tgm|All Files (*.*)|*.*||";

CLayout2App* RulesApp() {
    return static_cast<CLayout2App*>(AfxGetApp());
}

std::string ResString(UINT id) {
    // The zeroed buffer gives an empty text for a missing id. Until InitInstance switches the
    // resource handle to the library, the strings come from the program itself, as the OLE failure
    // text does.
    char text[512] = "";
    LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

void ShowMessageId(UINT id, UINT type) {
    AfxMessageBox(ResString(id).c_str(), type);
}

BEGIN_MESSAGE_MAP(CLayout2App, CWinApp)
ON_COMMAND(ID_APP_ABOUT, &CLayout2App::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CLayout2App::OnFileOpen)
ON_COMMAND(CMD_IMPORT, &CLayout2App::OnFileImport)
ON_COMMAND(CMD_DEFAULT_DIRECTORY, &CLayout2App::OnDefaultDirectory)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CLayout2App::OnFilePrintSetupCmd)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
ON_COMMAND(ID_HELP_INDEX, &CWinApp::OnHelpIndex)
END_MESSAGE_MAP()

CLayout2App::CLayout2App() : CWinApp("rulesmith") {}

// The order of the steps matters. The profile name is set first because the settings and recent
// lists are read through it, and the resource library is installed before the document template
// and the dialogs that take their resources from it. Returning FALSE ends the program, but MFC
// still calls ExitInstance, which therefore tests what had been created.
BOOL CLayout2App::InitInstance() {
    profileName = rulesmith::FindProfileFile();
    m_pszProfileName = profileName.c_str();
    if (!AfxOleInit()) {
        ShowMessageId(IDS_OLE_FAILED);
        return FALSE;
    }
    maximized = rulesmith::ReadMaximizedRect(profileName);
    // A file named on the command line is the user's, taken against the folder the program was
    // started from, before the default directory becomes current.
    CCommandLineInfo named;
    ParseCommandLine(named);
    std::string file = static_cast<const char*>(named.m_strFileName);
    if (!file.empty()) {
        char full[MAX_PATH] = "";
        DWORD n = GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
        // Zero means failure, and a result of at least the buffer size means the path did not fit;
        // the name then stays as given.
        if (n > 0 && n < sizeof full) file = full;
    }
    LoadStdProfileSettings(6);
    // A second list of six beside the MFC one made above, in its own profile section so that logic
    // files and rule files do not mix.
    recentLogic = std::make_unique<CRecentFileList>(0, "Recent LGC File List", "File%d", 6, 30);
    recentLogic->ReadList();
    defaultDirectory = static_cast<const char*>(GetProfileString("Default Directory", "PATH", ""));
    if (!defaultDirectory.empty()) SetCurrentDirectoryA(defaultDirectory.c_str());

    resources = LoadLibraryA("rulesmith.dll");
    if (!resources) {
        AfxMessageBox("Unable to load resources");
        return FALSE;
    }
    AfxSetResourceHandle(resources);
    rulesmith::SetRulesResources(resources);

    docTemplate = new CTGMDTmplt(IDR_MAINFRAME, RUNTIME_CLASS(CLayout2Doc), RUNTIME_CLASS(CMainFrame),
                                 RUNTIME_CLASS(CLayout2View));
    AddDocTemplate(docTemplate);
    server.ConnectTemplate(CLSID_Layout2, docTemplate, FALSE);

    StartDtp();
    styleMessage = RegisterWindowMessageA("Pavonex7 Style Updated");

    CCommandLineInfo info;
    ParseCommandLine(info);
    // The second parse brings back the name as typed, which would now resolve against the default
    // directory, so the full path replaces it.
    if (!file.empty()) info.m_strFileName = file.c_str();
    // Started by OLE: the class factories are registered and no shell command is run, so no
    // document is opened here and `started` is not set.
    if (info.m_bRunEmbedded || info.m_bRunAutomated) {
        COleTemplateServer::RegisterAll();
        return TRUE;
    }
    server.UpdateRegistry(OAT_DISPATCH_OBJECT);
    COleObjectFactory::UpdateRegistryAll();
    if (!ProcessShellCommand(info)) return FALSE;
    started = 1;
    return TRUE;
}

int CLayout2App::ExitInstance() {
    if (resources) {
        // The handle goes back to the program before the library is freed, so that later resource
        // lookups do not use an unloaded module.
        AfxSetResourceHandle(AfxGetInstanceHandle());
        FreeLibrary(resources);
        resources = nullptr;
    }
    if (recentLogic) {
        recentLogic->WriteList();
        recentLogic.reset();
    }
    return CWinApp::ExitInstance();
}

BOOL CLayout2App::PreTranslateMessage(MSG* pMsg) {
    // MFC calls this for messages taken from the queue, so a posted message is seen here and one
    // delivered by SendMessage is not. The base class still gets it.
    if (styleMessage && pMsg->message == styleMessage) OnStyleMessage(pMsg->hwnd);
    return CWinApp::PreTranslateMessage(pMsg);
}

void CLayout2App::OnStyleMessage(HWND target) {
    // Any process may send it, repeatedly: one question at a time, repeats meanwhile dropped.
    if (handlingStyles) return;
    handlingStyles = true;
    AfxMessageBox("Update Pavonex Styles", MB_OK | MB_ICONINFORMATION);
    handlingStyles = false;
    if (target) ::PostMessageA(target, 0x401, 0, 0);
}

std::string CLayout2App::RecentRulesFile() const {
    // GetSize is the capacity of the list, so slot 0 exists even before a file was opened and then
    // yields an empty text.
    if (!m_pRecentFileList || m_pRecentFileList->GetSize() == 0) return {};
    return static_cast<const char*>((*m_pRecentFileList)[0]);
}

void CLayout2App::AddRecentLogic(const std::string& path) {
    if (recentLogic && !path.empty()) recentLogic->Add(path.c_str());
}

void CLayout2App::RemoveRecentLogic(const std::string& path) {
    if (!recentLogic) return;
    // Paths are compared without regard to case, and the loop ends at the first hit because Remove
    // shifts the later entries.
    for (int i = 0; i < recentLogic->GetSize(); ++i)
        if (lstrcmpiA((*recentLogic)[i], path.c_str()) == 0) {
            recentLogic->Remove(i);
            return;
        }
}

void CLayout2App::OnAppAbout() {
    class CAboutDlg : public CDialog {
      public:
        CAboutDlg() : CDialog(IDD_ABOUT) {}
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            char program[MAX_PATH] = "";
            // The version resource travels in the resource library beside the program.
            GetModuleFileNameA(RulesApp()->resources, program, sizeof program);
            DWORD handle = 0;
            DWORD size = GetFileVersionInfoSizeA(program, &handle);
            std::vector<char> data(size);
            VS_FIXEDFILEINFO* info = nullptr;
            UINT length = 0;
            if (size && GetFileVersionInfoA(program, 0, size, data.data()) &&
                VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) && info) {
                // Each 32-bit half holds two numbers, high word first: 0x00020005 and 0x00010003
                // print as 2.5.1.3. `info` points into `data`, so the vector has to outlive its
                // use.
                char text[64];
                wsprintfA(text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
                ::SetDlgItemTextA(m_hWnd, IDC_VERSION, text);
            }
            return TRUE;
        }
    } about;
    about.DoModal();
}

void CLayout2App::OnFileOpen() {
    CFileDialog dialog(TRUE, "tgm", nullptr, 0, kRulesFilter);
    if (dialog.DoModal() != IDOK) return;
    importing = 0;
    docTemplate->OpenDocumentFile(dialog.GetPathName());
}

void CLayout2App::OnFileImport() {
    CFileDialog dialog(TRUE, "tgm", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kRulesFilter);
    if (dialog.DoModal() != IDOK) return;
    importing = 1;
    docTemplate->OpenDocumentFile(dialog.GetPathName());
    // The flag counts while the call above runs. Left set, it would make the next file opened from
    // the recent list an import as well.
    importing = 0;
}

void CLayout2App::OnDefaultDirectory() {
    CDirectoryDlg dialog(m_pMainWnd);
    dialog.folder = defaultDirectory.c_str();
    if (dialog.DoModal() != IDOK) return;
    defaultDirectory = static_cast<const char*>(dialog.folder);
    // Kept in the profile for InitInstance to read at the next start, and made current for this
    // run.
    WriteProfileString("Default Directory", "PATH", defaultDirectory.c_str());
    SetCurrentDirectoryA(defaultDirectory.c_str());
}

// --- document template ----------------------------------------------------------------------

CDocument* CTGMDTmplt::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    // A null path, as File New passes it, takes the normal way even during an import.
    if (!lpszPathName || !RulesApp()->importing) {
        // A file that does not read changes nothing: the open rules keep their document, name
        // and state, and no one is asked to save them first.
        auto* doc = static_cast<CLayout2Doc*>(m_pOnlyDoc);
        // Without a document or view there are no open rules to protect, so the check is skipped.
        CLayout2View* view = doc ? doc->View() : nullptr;
        if (lpszPathName && view && !view->Openable(lpszPathName)) return nullptr;
        return CSingleDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
    }
    // An import adds to the rules being edited: nothing is asked, the name stays, and the
    // document is modified.
    auto* doc = static_cast<CLayout2Doc*>(m_pOnlyDoc);
    if (!doc) {
        AfxMessageBox(61700u);
        return nullptr;
    }
    if (!doc->OnOpenDocument(lpszPathName)) return nullptr;
    doc->SetModifiedFlag(TRUE);
    return doc;
}
