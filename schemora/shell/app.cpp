// The application object: start-up, the settings of the program ("Schemora.ini" in the
// configuration folder the registry names), the command line, new view windows, and the
// screen-capture utility.
#include "settings.h"
#include "app.h"
#include "splash.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "treeview.h"

#include "shelf.h"

#include "report.h"

#include "text/inifile.h"

#include "win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

// Brings the program up, keeps its settings and opens view windows. InitInstance resolves the
// command line's file names, then InitServices makes the program's folder current and has
// LoadSettings fill g_prefs, and only then are the frame, the splash window and the files opened.
// Settings are read over defaults, so a missing or unreadable entry leaves the default in place.
// ExitInstance hands over to SaveSettings, which writes part of the preferences back and releases
// the services. The other parts reach the application, the frame and the preferences through the
// globals below.
Preferences g_prefs;
DtdEditorApp* g_app = nullptr;
QvxCMDIFrameWnd* g_frame = nullptr;
int g_screenWidth = 0, g_screenHeight = 0;

namespace {

constexpr const char* kSnapwellClass = "+//Quorvex//MSWINCLASS Snapwell Screen Capturing Utility//EN";
constexpr const char* kStartupClass = "StartupClass";

// Tests just an optional sign and the first digit: "12pt" and "-3" pass, while "", "-" and "x1" do
// not.
bool IsNumber(const std::string& text) {
    size_t i = text.size() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// The integer items of a list value, each only when it reads as a number.
void ReadIntItems(const IniList& list, int32_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        IniInt item;
        if (list.GetItem(i, item) && IsNumber(item.Text())) out[i] = item.Get();
    }
}

void ReadHexItems(const IniList& list, COLORREF* out, int count) {
    for (int i = 0; i < count; ++i) {
        IniHex item;
        // As with the integers, only the first character is tested, and a colour that fails the
        // test keeps its earlier value.
        if (list.GetItem(i, item) && !item.Text().empty() &&
            std::isxdigit(static_cast<unsigned char>(item.Text()[0])))
            out[i] = item.Get();
    }
}

// Leaves the field untouched when the setting is absent, which is how the defaults from
// SetDefaults survive.
void ReadBool(int32_t& field, UINT section, UINT key) {
    IniBool value;
    if (ReadSetting(value, section, key)) field = value.Get();
}

void ReadInt(int32_t& field, UINT section, UINT key) {
    IniInt value;
    if (ReadSetting(value, section, key) && IsNumber(value.Text())) field = value.Get();
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // Line ends separate parts just as backslashes do, and empty parts are dropped: "C:\A\\B"
        // gives "C:", "A", "B". A forward slash is an ordinary character here.
        if (c == '\\' || c == '\r' || c == '\n') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

} // namespace

std::string CurrentFolder() {
    char folder[MAX_HOST_PATH] = "";
    DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    // When the buffer is too small the call returns the size it needs, which is not below the
    // buffer size, and the result is an empty string.
    return n < sizeof folder ? folder : "";
}

void Preferences::SetDefaults() {
    // These four are found out at start-up and are no user defaults, so they outlive the reset.
    // InitInstance sets shellDir before LoadSettings gets here, and would otherwise lose it.
    std::string configDirKept = configDir, startDirKept = startDir, helpKept = helpFile, shellKept = shellDir;
    *this = Preferences();
    configDir = configDirKept;
    startDir = startDirKept;
    helpFile = helpKept;
    shellDir = shellKept;
    frameMaximized = 0;
    for (COLORREF& c : customColours)
        c = RGB(255, 255, 255);
    std::copy(kDefaultTreeColours, kDefaultTreeColours + kTreeColourCount, treeColours);
}

// Opens the settings file for each call, so ConfigFolder must already name the right folder;
// LoadSettings sees to that before its first read. A result other than 1 counts as not found.
bool ReadSetting(IniValue& value, UINT sectionId, UINT keyId, int index) {
    IniFile ini(IDS_SETTINGS_FILE);
    return ini.Read(value, sectionId, keyId, index) == 1;
}

void WriteSetting(const IniValue& value, UINT sectionId, UINT keyId, int index) {
    IniFile ini(IDS_SETTINGS_FILE);
    ini.Write(value, sectionId, keyId, index);
}

// An absent setting and one stored as empty text both give an empty string.
std::string ReadSettingText(UINT sectionId, UINT keyId, int index) {
    IniValue value;
    if (!ReadSetting(value, sectionId, keyId, index)) return {};
    return value.Text();
}

// Takes the first folder that exists: the remembered one, that of `besideFile`, that of the last
// DTD. The folder the program was started from is the last resort and is returned untested.
std::string DialogFolder(UINT sectionId, UINT keyId, const std::string& besideFile) {
    auto isFolder = [](const std::string& folder) {
        DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    std::string kept = ReadSettingText(sectionId, keyId);
    if (isFolder(kept)) return kept;
    for (const std::string& file : {besideFile, g_prefs.lastDtdPath})
        if (std::string folder = FolderOf(file); isFolder(folder)) return folder;
    return g_prefs.shellDir;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    // "C:\A\b.dtd" gives "C:\A", and a bare "b.dtd" gives an empty string. A separator in first
    // place is kept, so "\b.dtd" gives "\" and not an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
}

void WriteSettingText(const std::string& text, UINT sectionId, UINT keyId, int index) {
    IniValue value;
    value.SetText(text);
    WriteSetting(value, sectionId, keyId, index);
}

// Joins the parent of the first folder to the second without its first part, normally the drive.
// "C:\Suite\Config" and "D:\Apps\Schemora" give "C:\Suite\Apps\Schemora". If the second has fewer
// than two parts, the folder name comes from the program's strings.
std::string ConfigDirFrom(const std::string& configDir, const std::string& schemoraDir) {
    std::vector<std::string> config = SplitPath(configDir), schemora = SplitPath(schemoraDir);
    std::string parent;
    // Comparing i + 1 with the size also covers an empty list, where size() - 1 would wrap round.
    for (size_t i = 0; i + 1 < config.size(); ++i)
        parent += config[i] + "\\";
    std::string kept;
    for (size_t i = 1; i < schemora.size(); ++i)
        kept += schemora[i] + "\\";
    if (kept.empty()) return parent + LoadProgramString(IDS_SCHEMORA_DIR);
    kept.pop_back(); // the folder itself, without a separator after it
    return parent + kept;
}

// Cuts the path at the first "programs" in any letter case and puts the folder there:
// "C:\Programs\X" gives "C:\schemora". Without that text the folder goes inside the given one, so
// "D:\Tools" gives "D:\Tools\schemora".
std::string FallbackConfigDir(const std::string& folder) {
    std::string lower = folder;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lower-case copy has the same length as the original, so a position found in it is valid
    // for both.
    size_t at = lower.find("programs");
    std::string base = at == std::string::npos ? folder : folder.substr(0, at);
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    return base + "schemora";
}

// Spaces split words except between double quotes, and the quotes themselves are removed. A quote
// may open in the middle of a word, and an unclosed one runs to the end of the line. A tab does
// not split.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    // An empty pair of quotes yields an empty word, which is no file name and is dropped here.
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    return words;
}

int32_t* DialogPosition(UINT templateId) {
    // Each dialog template gets one pair, 0 and 0 at first, kept until the program ends. Adding to
    // a std::map does not move its entries, so a pointer handed out earlier stays valid.
    static std::map<UINT, std::pair<int32_t, int32_t>> positions;
    return &positions[templateId].first;
}

// --- DtdEditorApp --------------------------------------------------------------------------------

DtdEditorApp::DtdEditorApp() : CWinApp("Zelta Schemora") {}

int DtdEditorApp::ReadRegistryString(std::string& out, UINT valueNameId, UINT keyId) {
    out.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, LoadProgramString(keyId).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    // One byte more than the size passed to the query, to leave room for the terminator set below.
    // Registry text need not be stored with one. A value longer than 256 bytes makes the query
    // fail and the function return 0.
    char value[257] = "";
    DWORD size = 256, type = 0;
    LONG status = RegQueryValueExA(key, LoadProgramString(valueNameId).c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 0;
    value[std::min<DWORD>(size, 256)] = '\0';
    out = value;
    return 1;
}

// Returns 0 and leaves the preferences alone when the registry names no folder; LoadSettings then
// falls back to a folder worked out from the current one.
int DtdEditorApp::FindConfigDir() {
    std::string configDir;
    if (!ReadRegistryString(configDir, IDS_VALUE_CONFIG_DIR, IDS_REGISTRY_KEY) || configDir.empty()) return 0;
    // Set for the moment to the registry's folder so that the file read next is looked for there.
    // LoadSettings replaces it with the final folder.
    ConfigFolder = configDir;
    std::string schemoraDir;
    {
        // Dizizare.ini of that folder, read through the settings store.
        IniFile ini(IDS_DIZIZARE_INI);
        IniValue value;
        // A missing entry leaves schemoraDir empty, and ConfigDirFrom then uses the default folder
        // name.
        if (ini.Read(value, IDS_SECTION_CONFIG, IDS_KEY_SCHEMORA_DIR)) schemoraDir = value.Text();
    }
    g_prefs.configDir = ConfigDirFrom(configDir, schemoraDir);
    return 1;
}

// Relies on InitServices for the screen size, the text services and the current folder. The
// configuration folder has to be settled first, since each setting below is read from it.
void DtdEditorApp::LoadSettings() {
    if (!FindConfigDir()) g_prefs.configDir = FallbackConfigDir(CurrentFolder());
    ConfigFolder = g_prefs.configDir;
    // Fails when the folder already exists, which is the normal case, so the result is not looked
    // at.
    CreateDirectoryA(g_prefs.configDir.c_str(), nullptr);
    g_prefs.startDir = CurrentFolder().substr(0, 256);
    g_prefs.helpFile = LoadProgramString(IDS_HELP_FILE);
    // Must come before the reads, which only overwrite what they find, and after the folder and
    // help file are set, which it preserves.
    g_prefs.SetDefaults();
    g_prefs.lastDtdPath.clear();

    ReadBool(g_prefs.showShelf, IDS_SECTION_INIT, IDS_KEY_SHELF);
    ReadBool(g_prefs.caseGeneral, IDS_SECTION_INIT, IDS_KEY_CASE_GENERAL);
    ReadBool(g_prefs.caseEntity, IDS_SECTION_INIT, IDS_KEY_CASE_ENTITY);
    // ReadInt needs a 32-bit field while the preference has 16 bits, hence the detour through a
    // local variable.
    int32_t omit = g_prefs.omitTagDefault;
    ReadInt(omit, IDS_SECTION_INIT, IDS_KEY_OMIT_TAG);
    g_prefs.omitTagDefault = static_cast<int16_t>(omit);
    ReadBool(g_prefs.adoptExternal, IDS_SECTION_IMPORT, IDS_KEY_ADOPT_EXTERNAL);
    ReadBool(g_prefs.firstComment, IDS_SECTION_IMPORT, IDS_KEY_FIRST_COMMENT);
    ReadInt(g_prefs.importFormat, IDS_SECTION_IMPORT, IDS_KEY_CURRENT_FORMAT);
    ReadBool(g_prefs.exportProlog, IDS_SECTION_EXPORT, IDS_KEY_EXPORT_PROLOG);
    ReadBool(g_prefs.exportUnreferenced, IDS_SECTION_EXPORT, IDS_KEY_UNREFERENCED);
    ReadBool(g_prefs.suppressComments, IDS_SECTION_EXPORT, IDS_KEY_SUPPRESS);
    ReadInt(g_prefs.exportFormat, IDS_SECTION_EXPORT, IDS_KEY_CURRENT_FORMAT);
    // One section and one integer value, read and written alike.
    ReadInt(g_prefs.userDefinedChar, IDS_SECTION_INIT, IDS_KEY_USER_CHAR);
    {
        IniValue unit;
        if (ReadSetting(unit, IDS_SECTION_REPORT, IDS_KEY_MEASUREMENT)) {
            AppString cm(static_cast<unsigned>(IDS_CM));
            XString stored(TextServices::ProgramTextType(), unit.Text().c_str());
            // Zero only when the stored unit matches the program's text for centimetres in content
            // and length; any other stored text means inches. Without a stored unit the default
            // stays.
            g_prefs.measureInInches =
                stored.Equals(TextServices::Instance()->visualOrder, cm) && stored.Length() == cm.Length()
                    ? 0
                    : 1;
        }
    }
    IniList list;
    // A list with fewer than two items is ignored as a whole; in a longer one an empty item keeps
    // its default margin.
    if (ReadSetting(list, IDS_SECTION_REPORT, IDS_KEY_MARGINS) && list.Count() >= 2) {
        for (int i = 0; i < 2; ++i) {
            IniFloat item;
            if (list.GetItem(i, item) && !item.Text().empty()) g_prefs.margins[i] = item.Get();
        }
    }
    if (ReadSetting(list, IDS_SECTION_COLOURS, IDS_KEY_CUSTOM))
        ReadHexItems(list, g_prefs.customColours, kCustomColourCount);
    if (ReadSetting(list, IDS_SECTION_COLOURS, IDS_KEY_TREE_COLOURS))
        ReadHexItems(list, g_prefs.treeColours, kTreeColourCount);
    if (ReadSetting(list, IDS_SECTION_INIT, IDS_KEY_TREE_SPACING) && list.Count() >= 4)
        ReadIntItems(list, g_prefs.treeSpacing, 4);
    ReadBool(g_prefs.savePrefs, IDS_SECTION_INIT, IDS_KEY_SAVE_PREF);
    {
        IniBool maximize;
        // A stored "no" does not reset the field; it simply keeps its default.
        if (ReadSetting(maximize, IDS_SECTION_WINDOW, IDS_KEY_MAXIMIZE) && maximize.Get())
            g_prefs.childMaximized = 1;
    }
    {
        IniInt viewType;
        // Only 1 selects the vertical tree; any other stored value gives the horizontal one.
        if (ReadSetting(viewType, IDS_SECTION_VIEWFORM, IDS_KEY_VIEW_TYPE))
            g_prefs.verticalTree = viewType.Get() == 1 ? 1 : 0;
    }
    ReadBool(g_prefs.fullView, IDS_SECTION_VIEWFORM, IDS_KEY_FULLVIEW);
    if (ReadSetting(list, IDS_SECTION_INIT, IDS_KEY_TEXT_SIZE) && list.Count() >= 2) {
        // Filled with the present values first, so an unreadable item in the list keeps its old
        // size.
        int32_t sizes[2] = {g_prefs.textSizeMin, g_prefs.textSizeMax};
        ReadIntItems(list, sizes, 2);
        g_prefs.textSizeMin = sizes[0];
        g_prefs.textSizeMax = sizes[1];
    }
    IniBool topMaximize;
    bool maximized = ReadSetting(topMaximize, IDS_SECTION_TOP_WINDOW, IDS_KEY_MAXIMIZE) && topMaximize.Get();
    if (ReadSetting(list, IDS_SECTION_TOP_WINDOW, IDS_KEY_WINDOW_RECT) && list.Count() >= 4) {
        int32_t r[4] = {g_prefs.windowRect.left, g_prefs.windowRect.top, g_prefs.windowRect.right,
                        g_prefs.windowRect.bottom};
        ReadIntItems(list, r, 4);
        g_prefs.windowRect = RECT{r[0], r[1], r[2], r[3]};
    }

    placement = WINDOWPLACEMENT{};
    // The size of WINDOWPLACEMENT, which Windows expects here: three 4-byte fields, two 8-byte
    // points and a 16-byte rectangle, 12 + 16 + 16 = 44. InitInstance applies the structure once
    // the frame exists.
    placement.length = 44;
    placement.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement.ptMinPosition = POINT{80, g_screenHeight - 50};
    placement.ptMaxPosition = POINT{0, 0};
    placement.rcNormalPosition = g_prefs.windowRect;
    g_prefs.frameMaximized = placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0;
    // Passes the preference on to the model, which gives this code to new element definitions.
    g_omitTagPreference = g_prefs.omitTagDefault;
}

// Does the shutdown as well as the saving: with savePrefs off nothing is written, but the
// services, the splash window and the environment are still released.
void DtdEditorApp::SaveSettings() {
    if (g_prefs.savePrefs) {
        IniList rect;
        const RECT& r = g_prefs.windowRect;
        for (int32_t v : {r.bottom, r.right, r.top, r.left})
            rect.SetItem(0, IniInt(v)); // each in front: the list reads left, top, right, bottom
        WriteSetting(rect, IDS_SECTION_TOP_WINDOW, IDS_KEY_WINDOW_RECT);
        WriteSetting(IniBool(g_prefs.adoptExternal != 0), IDS_SECTION_IMPORT, IDS_KEY_ADOPT_EXTERNAL);
        WriteSetting(IniBool(g_prefs.firstComment != 0), IDS_SECTION_IMPORT, IDS_KEY_FIRST_COMMENT);
        WriteSetting(IniInt(g_prefs.importFormat), IDS_SECTION_IMPORT, IDS_KEY_CURRENT_FORMAT);
        WriteSetting(IniBool(g_prefs.exportProlog != 0), IDS_SECTION_EXPORT, IDS_KEY_EXPORT_PROLOG);
        WriteSetting(IniBool(g_prefs.exportUnreferenced != 0), IDS_SECTION_EXPORT, IDS_KEY_UNREFERENCED);
        WriteSetting(IniBool(g_prefs.suppressComments != 0), IDS_SECTION_EXPORT, IDS_KEY_SUPPRESS);
        WriteSetting(IniInt(g_prefs.exportFormat), IDS_SECTION_EXPORT, IDS_KEY_CURRENT_FORMAT);
    }
    TextServices* services = TextServices::Instance();
    // Taken out of reach before it is deleted, so that Instance() does not return an object under
    // destruction.
    TextServices::SetInstance(nullptr);
    delete services;
    // Has to precede the unregistering below, as Windows refuses to unregister a class that still
    // has a window.
    if (splash) ::DestroyWindow(splash);
    splash = nullptr;
    UnregisterClassA(kStartupClass, m_hInstance);
    // Last, because the text services deleted above were built on this environment.
    if (environment) EnvRelease(environment);
    environment = nullptr;
}

// The order is fixed by what LoadSettings needs: the screen height for the window placement, the
// text services for comparing the unit, and the program's folder as the current one.
void DtdEditorApp::InitServices() {
    g_app = this;
    g_activeView = nullptr;
    g_trackSelection = 1;
    g_screenWidth = GetSystemMetrics(SM_CXSCREEN);
    g_screenHeight = GetSystemMetrics(SM_CYSCREEN);
    splash = nullptr;
    snapwell = nullptr;
    environment = EnvAcquireEnvironment();
    // Made only when the environment is available and no instance exists yet.
    if (environment && !TextServices::Instance()) TextServices::SetInstance(new TextServices(environment));
    // The program's folder becomes current.
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, sizeof program);
    if (std::string folder = FolderOf(program); !folder.empty()) SetCurrentDirectoryA(folder.c_str());
    LoadSettings();
}

// Returning FALSE makes MFC end the program without entering the message loop.
BOOL DtdEditorApp::InitInstance() {
    // The two templates differ only in their view class; OpenView chooses between them.
    treeTemplate = new CMultiDocTemplate(IDR_SCHEMORA, RUNTIME_CLASS(QvxCDocument),
                                         RUNTIME_CLASS(QvxCMDIChildWnd), RUNTIME_CLASS(TreeWindow));
    reportTemplate = new CMultiDocTemplate(IDR_SCHEMORA, RUNTIME_CLASS(QvxCDocument),
                                           RUNTIME_CLASS(QvxCMDIChildWnd), RUNTIME_CLASS(ReportWindow));
    SetStringResourceModule(m_hInstance);
    // The command line's names are the user's, taken against the folder the program was started
    // from, before the program makes its own folder current.
    g_prefs.shellDir = CurrentFolder();
    std::vector<std::string> files;
    if (m_lpCmdLine)
        for (const std::string& word : SplitCommandLine(m_lpCmdLine)) {
            char full[MAX_PATH] = "";
            DWORD n = GetFullPathNameA(word.c_str(), sizeof full, full, nullptr);
            // If the full path does not fit the buffer or cannot be formed, the word is kept as
            // typed.
            files.push_back(n > 0 && n < sizeof full ? std::string(full) : word);
        }
    InitServices();
    auto* frame = new QvxCMDIFrameWnd;
    g_frame = frame;
    SetMainFrame(frame);
    Enable3dControls();
    AddDocTemplate(treeTemplate);
    AddDocTemplate(reportTemplate);
    if (!frame->LoadFrame(IDR_SCHEMORA, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    // The class must be registered before a window of it can be created on the next line.
    if (!RegisterStartupClass(m_hInstance)) return FALSE;
    splash = CreateWindowExA(0, kStartupClass, "", WS_BORDER, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, m_hInstance, nullptr);
    if (!splash) return FALSE;
    ::SendMessageA(splash, WM_USER, IDB_SPLASH, reinterpret_cast<LPARAM>(m_hInstance));
    ::ShowWindow(splash, SW_SHOWNORMAL);
    ::UpdateWindow(splash);
    m_pMainWnd = frame;
    ::SetWindowPlacement(frame->m_hWnd, &placement);
    frame->UpdateWindow();
    if (frame->statusPanel) frame->statusPanel->Show(false);
    if (frame->shelf) frame->shelf->Show(false);
    frame->LayoutPanels();
    frame->DragAcceptFiles(TRUE);
    g_headerTextSize = 12;
    // Files are opened only now, when the frame has its final place and its panels are laid out.
    if (!files.empty()) {
        for (const std::string& file : files)
            frame->OpenModelFile(file.c_str(), frame);
        frame->UpdateMenus();
    }
    return TRUE;
}

// Saves first, while the frame pointer is still set, and clears the pointers afterwards.
int DtdEditorApp::ExitInstance() {
    SaveSettings();
    g_frame = nullptr;
    SetMainFrame(nullptr);
    return 0;
}

QvxCView* DtdEditorApp::OpenView(Model* model, const XString& title, int report) {
    // MFC creates the view from its runtime class, without arguments, so model, title and host
    // wait in globals. They must be set before OpenDocumentFile is called.
    g_pendingModel = model;
    g_pendingTitle = title;
    g_pendingHost = g_frame;
    CMultiDocTemplate* pick = report ? reportTemplate : treeTemplate;
    CMDIChildWnd* active = g_frame ? g_frame->MDIGetActive() : nullptr;
    // Done before the new window exists; when no child window is active yet, the new one is
    // maximised further down instead.
    if (g_prefs.childMaximized && active) active->MDIMaximize();
    QvxCView* before = g_activeView;
    CDocument* doc = pick->OpenDocumentFile(nullptr, TRUE);
    // A new view is recognised by a change of g_activeView. If it is the same as before, no view
    // came up and the caller gets null.
    if (!doc || g_activeView == before) return nullptr;
    doc->SetTitle(ToText(title).c_str());
    if (g_prefs.childMaximized && !active && g_frame)
        if (CMDIChildWnd* made = g_frame->MDIGetActive()) made->MDIMaximize();
    return g_activeView;
}

// Empties the queue without returning to the main loop. Mouse, keyboard and command messages are
// thrown away, so clicks made in the meantime have no late effect, while the rest, such as
// painting, is dispatched.
void DtdEditorApp::DrainMessageQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        UINT m = msg.message;
        bool input = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                     (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) ||
                     (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == WM_COMMAND || m == WM_SYSCOMMAND ||
                     m == WM_ENTERIDLE;
        if (m == WM_QUIT) {
            // The quit message has just been removed from the queue, so it is posted again for the
            // main loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (input) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void DtdEditorApp::CloseSplash() {
    if (splash) ::DestroyWindow(splash);
    // Cleared so that SaveSettings does not destroy the window a second time.
    splash = nullptr;
}

namespace {
// Centres a window over the main frame, its size unchanged.
void CentreOverFrame(HWND window) {
    if (!g_frame) return;
    RECT frame, own;
    ::GetWindowRect(g_frame->m_hWnd, &frame);
    ::GetWindowRect(window, &own);
    // The left edge is half of the frame's left plus right minus the window's width. A frame from
    // 100 to 900 and a window 200 wide give (100 + 900 - 200) / 2 = 400, so both are centred on
    // 500.
    int w = own.right - own.left, h = own.bottom - own.top;
    ::SetWindowPos(window, nullptr, (frame.left + frame.right - w) / 2, (frame.top + frame.bottom - h) / 2, 0,
                   0, SWP_NOSIZE | SWP_NOZORDER);
}
} // namespace

// A running copy is brought forward but not remembered, so CloseSnapwell leaves it open. Only a
// copy started here is stored in `snapwell`, and if its window cannot be found yet, nothing is
// stored or centred.
void DtdEditorApp::StartSnapwell() {
    HWND found = FindWindowA(kSnapwellClass, nullptr);
    if (found) {
        ::SetActiveWindow(found);
    } else {
        WinExec("SNAPWELL.EXE", SW_RESTORE);
        found = FindWindowA(kSnapwellClass, nullptr);
        snapwell = found;
    }
    if (found) CentreOverFrame(found);
}

void DtdEditorApp::CloseSnapwell() {
    HWND remembered = snapwell;
    // Forgotten before anything else, so a second call does nothing.
    snapwell = nullptr;
    if (!remembered) return;
    HWND found = FindWindowA(kSnapwellClass, nullptr);
    if (!found) return;
    // The message goes to the remembered window, never to another copy that the search may have
    // found.
    if (found == remembered || ::IsWindow(remembered)) ::SendMessageA(remembered, WM_DESTROY, 0, 0);
}
