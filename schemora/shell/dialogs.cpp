// The preferences sheet and its colour dialog, the program's file and print dialogs, and the two
// confirmations.
#include "dialogs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "mainframe.h"
#include "confirmdlgs.h"
#include "report.h"

#include "undo.h"

#include "win32/dlgs.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::string ItemText(HWND dialog, int id, int limit = 255) {
    char text[256] = "";
    ::GetDlgItemTextA(dialog, id, text, std::min(limit + 1, static_cast<int>(sizeof text)));
    return text;
}

void SetMarginText(HWND dialog, int id, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    ::SetDlgItemTextA(dialog, id, text);
}

IniList IntList(std::initializer_list<int> values) {
    IniList list;
    std::vector<int> v(values);
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        list.SetItem(0, IniInt(*it));
    return list;
}

IniList HexList(const COLORREF* values, int count) {
    IniList list;
    for (int i = count - 1; i >= 0; --i)
        list.SetItem(0, IniHex(values[i]));
    return list;
}

// The object a hook procedure stored at WM_INITDIALOG, forgotten when the window goes.
template <class T> T* HookOwner(HWND hWnd, UINT message, const char* property) {
    auto* self = static_cast<T*>(GetPropA(hWnd, property));
    if (self && message == WM_NCDESTROY) {
        RemovePropA(hWnd, property);
        return nullptr;
    }
    return self;
}

} // namespace

// --- pages ---------------------------------------------------------------------------------------

void CPrefPageView::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_MAXIMIZE_FRAME, frameMaximized);
    DDX_Check(pDX, IDC_SAVE_PREFS, savePrefs);
    DDX_Check(pDX, IDC_SHOW_SHELF, showShelf);
    DDX_Radio(pDX, IDC_HORIZONTAL, vertical);
    DDX_Check(pDX, IDC_MAXIMIZE_CHILD, childMaximized);
    DDX_Check(pDX, IDC_FULLVIEW, fullView);
}

BOOL CPrefPageText::OnInitDialog() {
    std::copy(g_prefs.treeColours, g_prefs.treeColours + kTreeColourCount, treeColours);
    std::copy(g_prefs.customColours, g_prefs.customColours + kCustomColourCount, customColours);
    inches = g_prefs.measureInInches;
    CPropertyPage::OnInitDialog();
    SetDlgItemText(IDC_UNIT, LoadProgramString(inches ? IDS_INCHES : IDS_CM).c_str());
    return TRUE;
}

void CPrefPageText::DoDataExchange(CDataExchange* pDX) {
    if (pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, IDC_MARGIN_TOP, margins[0]);
        DDX_Text(pDX, IDC_MARGIN_LEFT, margins[1]);
        DDX_Text(pDX, IDC_MIN_SIZE, textSizeMin);
        DDX_Text(pDX, IDC_MAX_SIZE, textSizeMax);
        if (textSizeMin > textSizeMax) textSizeMin = textSizeMax;
        for (double& m : margins)
            m = m < 0 ? 0 : m > 1000.0 ? 1000.0 : m;
    } else {
        SetMarginText(m_hWnd, IDC_MARGIN_TOP, margins[0]);
        SetMarginText(m_hWnd, IDC_MARGIN_LEFT, margins[1]);
        DDX_Text(pDX, IDC_MIN_SIZE, textSizeMin);
        DDX_Text(pDX, IDC_MAX_SIZE, textSizeMax);
    }
}

void CPrefPageText::SwitchUnit() {
    inches = !inches;
    SetDlgItemText(IDC_UNIT, LoadProgramString(inches ? IDS_INCHES : IDS_CM).c_str());
    double factor = inches ? 0.3937 : 2.54;
    for (int id : {IDC_MARGIN_TOP, IDC_MARGIN_LEFT})
        SetMarginText(m_hWnd, id, std::strtod(ItemText(m_hWnd, id, 25).c_str(), nullptr) * factor);
}

BOOL CPrefPageText::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_UNIT:
        SwitchUnit();
        return TRUE;
    case IDC_COLOR: {
        TreeColourDlg colours(treeColours, customColours, this);
        colours.DoModal();
        return TRUE;
    }
    case IDC_HELP_BUTTON:
    case ID_HELP:
        ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_CONTEXT, IDD_PREF_TEXT);
        return TRUE;
    default:
        return CPropertyPage::OnCommand(wParam, lParam);
    }
}

int CPrefPageEntity::OmitCode(int start, int end) {
    return end ? (start ? 2 : 1) : (start ? 3 : 0);
}

void CPrefPageEntity::OmitChecks(int code, int& start, int& end) {
    switch (code) {
    case 0:
        start = 0, end = 0;
        break;
    case 1:
        start = 0, end = 1;
        break;
    case 2:
        start = 1, end = 1;
        break;
    default:
        start = 1, end = 0;
        break;
    }
}

void CPrefPageEntity::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_OMIT_START, omitStart);
    DDX_Check(pDX, IDC_OMIT_END, omitEnd);
    DDX_Check(pDX, IDC_CASE_GENERAL, caseGeneral);
    DDX_Check(pDX, IDC_CASE_ENTITY, caseEntity);
}

void CPrefPageFile::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_ADOPT_EXTERNAL, adoptExternal);
    DDX_Check(pDX, IDC_FIRST_COMMENT, firstComment);
    DDX_Check(pDX, IDC_INCLUDE_DOCTYPE, exportProlog);
    DDX_Check(pDX, IDC_EXPORT_UNREFERENCED, exportUnreferenced);
    DDX_Check(pDX, IDC_SUPPRESS_SUMMARIES, suppressComments);
    DDX_Radio(pDX, IDC_FIELD_DELIMITER, userDefinedChar);
    DDX_Text(pDX, IDC_USER_CHAR_EDIT, userChar);
}

BOOL CPrefPageFile::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_USER_CHAR_EDIT && HIWORD(wParam) == EN_CHANGE) {
        CheckDlgButton(IDC_USER_CHAR, BST_CHECKED);
        CheckDlgButton(IDC_FIELD_DELIMITER, BST_UNCHECKED);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// --- the sheet -------------------------------------------------------------------------------------

CPrefTabDlgs::CPrefTabDlgs(CWnd* parent) : CPropertySheet("Preferences", parent, 0) {
    const Preferences& p = g_prefs;
    view.frameMaximized = p.frameMaximized;
    view.savePrefs = p.savePrefs;
    view.showShelf = p.showShelf;
    view.vertical = p.verticalTree ? 1 : 0;
    view.childMaximized = p.childMaximized;
    view.fullView = p.fullView;
    text.margins[0] = p.margins[0];
    text.margins[1] = p.margins[1];
    text.textSizeMin = p.textSizeMin;
    text.textSizeMax = p.textSizeMax;
    text.inches = p.measureInInches;
    std::copy(p.treeColours, p.treeColours + kTreeColourCount, text.treeColours);
    std::copy(p.customColours, p.customColours + kCustomColourCount, text.customColours);
    CPrefPageEntity::OmitChecks(p.omitTagDefault, general.omitStart, general.omitEnd);
    general.caseGeneral = p.caseGeneral;
    general.caseEntity = p.caseEntity;
    file.adoptExternal = p.adoptExternal;
    file.firstComment = p.firstComment;
    file.exportProlog = p.exportProlog;
    file.exportUnreferenced = p.exportUnreferenced;
    file.suppressComments = p.suppressComments;
    file.userDefinedChar = p.userDefinedChar ? 1 : 0;
    AddPage(&view);
    AddPage(&text);
    AddPage(&general);
    AddPage(&file);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

CPrefTabDlgs::~CPrefTabDlgs() {
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&file), static_cast<CPropertyPage*>(&general),
                                static_cast<CPropertyPage*>(&text), static_cast<CPropertyPage*>(&view)})
        RemovePage(page);
}

void CPrefTabDlgs::Apply() {
    Preferences& p = g_prefs;
    bool save = view.savePrefs != 0;
    // Text and colours.
    p.measureInInches = text.inches;
    p.margins[0] = text.margins[0];
    p.margins[1] = text.margins[1];
    p.textSizeMin = text.textSizeMin;
    p.textSizeMax = text.textSizeMax;
    std::copy(text.treeColours, text.treeColours + kTreeColourCount, p.treeColours);
    std::copy(text.customColours, text.customColours + kCustomColourCount, p.customColours);
    if (save) {
        WriteSetting(HexList(p.customColours, kCustomColourCount), IDS_SECTION_COLOURS, IDS_KEY_CUSTOM);
        WriteSetting(HexList(p.treeColours, kTreeColourCount), IDS_SECTION_COLOURS, IDS_KEY_TREE_COLOURS);
        IniList margins;
        margins.SetItem(0, IniFloat(p.margins[1], 2));
        margins.SetItem(0, IniFloat(p.margins[0], 2));
        WriteSetting(margins, IDS_SECTION_REPORT, IDS_KEY_MARGINS);
        WriteSettingText(LoadProgramString(p.measureInInches ? IDS_INCHES : IDS_CM), IDS_SECTION_REPORT,
                         IDS_KEY_MEASUREMENT);
        WriteSetting(IntList({p.textSizeMin, p.textSizeMax}), IDS_SECTION_INIT, IDS_KEY_TEXT_SIZE);
    }
    // View and windows.
    p.frameMaximized = view.frameMaximized;
    p.savePrefs = view.savePrefs;
    p.showShelf = view.showShelf;
    p.verticalTree = view.vertical == 1 ? 1 : 0;
    p.childMaximized = view.childMaximized;
    p.fullView = view.fullView;
    WriteSetting(IniBool(p.savePrefs != 0), IDS_SECTION_INIT, IDS_KEY_SAVE_PREF);
    if (save) {
        WriteSetting(IniBool(p.frameMaximized != 0), IDS_SECTION_TOP_WINDOW, IDS_KEY_MAXIMIZE);
        WriteSetting(IniBool(p.childMaximized != 0), IDS_SECTION_WINDOW, IDS_KEY_MAXIMIZE);
        WriteSetting(IniInt(p.verticalTree), IDS_SECTION_VIEWFORM, IDS_KEY_VIEW_TYPE);
        WriteSetting(IniBool(p.fullView != 0), IDS_SECTION_VIEWFORM, IDS_KEY_FULLVIEW);
        WriteSetting(IniBool(p.showShelf != 0), IDS_SECTION_INIT, IDS_KEY_SHELF);
    }
    // General.
    p.omitTagDefault = static_cast<int16_t>(CPrefPageEntity::OmitCode(general.omitStart, general.omitEnd));
    g_omitTagPreference = p.omitTagDefault;
    p.caseGeneral = general.caseGeneral;
    p.caseEntity = general.caseEntity;
    if (save) {
        WriteSetting(IniBool(p.caseGeneral != 0), IDS_SECTION_INIT, IDS_KEY_CASE_GENERAL);
        WriteSetting(IniBool(p.caseEntity != 0), IDS_SECTION_INIT, IDS_KEY_CASE_ENTITY);
        WriteSetting(IniInt(p.omitTagDefault), IDS_SECTION_INIT, IDS_KEY_OMIT_TAG);
    }
    // File I/O.
    p.adoptExternal = file.adoptExternal;
    p.firstComment = file.firstComment;
    p.exportProlog = file.exportProlog;
    p.exportUnreferenced = file.exportUnreferenced;
    p.suppressComments = file.suppressComments;
    p.userDefinedChar = file.userDefinedChar == 1 ? 1 : 0;
    if (save) {
        WriteSetting(IniBool(p.adoptExternal != 0), IDS_SECTION_IMPORT, IDS_KEY_ADOPT_EXTERNAL);
        WriteSetting(IniBool(p.firstComment != 0), IDS_SECTION_IMPORT, IDS_KEY_FIRST_COMMENT);
        WriteSetting(IniBool(p.exportProlog != 0), IDS_SECTION_EXPORT, IDS_KEY_EXPORT_PROLOG);
        WriteSetting(IniBool(p.exportUnreferenced != 0), IDS_SECTION_EXPORT, IDS_KEY_UNREFERENCED);
        WriteSetting(IniBool(p.suppressComments != 0), IDS_SECTION_EXPORT, IDS_KEY_SUPPRESS);
        // Read back at start-up from the same section as the same integer.
        WriteSetting(IniInt(p.userDefinedChar), IDS_SECTION_INIT, IDS_KEY_USER_CHAR);
    }
}

int QvxCMDIFrameWnd::RunPreferences() {
    CPrefTabDlgs sheet(this);
    if (sheet.DoModal() == IDOK) sheet.Apply();
    return 1;
}

// --- colours ---------------------------------------------------------------------------------------

TreeColourDlg::TreeColourDlg(COLORREF* treeColours, COLORREF* customColours, CWnd* owner)
    : CColorDialog(treeColours[0], CC_RGBINIT | CC_FULLOPEN | CC_SHOWHELP | CC_ENABLETEMPLATE, owner),
      pageTree_(treeColours), pageCustom_(customColours) {
    std::copy(treeColours, treeColours + kTreeColourCount, tree);
    std::copy(customColours, customColours + kCustomColourCount, custom);
    m_cc.lpCustColors = custom;
    m_cc.hInstance = reinterpret_cast<HWND>(AfxGetResourceHandle());
    m_cc.lpTemplateName = MAKEINTRESOURCEA(IDD_COLOURS);
    m_cc.lpfnHook = HookProc;
    m_cc.lCustData = reinterpret_cast<LPARAM>(this);
    m_cc.Flags |= CC_ENABLEHOOK;
}

INT_PTR TreeColourDlg::DoModal() {
    m_cc.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    BOOL ok = ChooseColorA(&m_cc);
    dialog_ = nullptr;
    if (!ok) return IDCANCEL;
    std::copy(custom, custom + kCustomColourCount, pageCustom_);
    std::copy(tree, tree + kTreeColourCount, pageTree_);
    return IDOK;
}

COLORREF TreeColourDlg::EditColour() const {
    auto value = [&](int id) { return static_cast<BYTE>(::GetDlgItemInt(dialog_, id, nullptr, FALSE)); };
    return RGB(value(COLOR_RED), value(COLOR_GREEN), value(COLOR_BLUE));
}

void TreeColourDlg::ShowColour(COLORREF colour) {
    static const UINT setColour = RegisterWindowMessageA(SETRGBSTRINGA);
    ::SendMessageA(dialog_, setColour, 0, static_cast<LPARAM>(colour));
}

UINT_PTR CALLBACK TreeColourDlg::HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<TreeColourDlg*>(reinterpret_cast<CHOOSECOLORA*>(lParam)->lCustData);
        SetPropA(hWnd, "TreeColourDlg", self);
        self->dialog_ = hWnd;
        HWND combo = ::GetDlgItem(hWnd, IDC_COMPONENT);
        for (int i = 0; i < kTreeColourCount; ++i)
            ::SendMessageA(combo, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadProgramString(IDS_COLOUR_NAMES + i).c_str()));
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
        self->current = 0;
        return TRUE;
    }
    auto* self = HookOwner<TreeColourDlg>(hWnd, message, "TreeColourDlg");
    if (!self || message != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    if (id == IDC_COMPONENT && HIWORD(wParam) == CBN_SELCHANGE) {
        self->tree[self->current] = self->EditColour();
        int picked = static_cast<int>(::SendMessageA(::GetDlgItem(hWnd, IDC_COMPONENT), CB_GETCURSEL, 0, 0));
        if (picked >= 0 && picked < kTreeColourCount) self->current = picked;
        self->ShowColour(self->tree[self->current]);
        return TRUE;
    }
    if (id == IDC_RESTORE_COLOURS) {
        std::copy(kDefaultTreeColours, kDefaultTreeColours + kTreeColourCount, self->tree);
        self->ShowColour(self->tree[self->current]);
        return TRUE;
    }
    if (id == pshHelp) {
        ::WinHelpA(hWnd, g_prefs.helpFile.c_str(), HELP_CONTEXT, IDD_COLOURS);
        return TRUE;
    }
    if (id == IDOK) self->tree[self->current] = self->EditColour();
    return FALSE;
}

// --- file dialogs -----------------------------------------------------------------------------------

ModelFileDlg::ModelFileDlg(UINT templateId, UINT helpTopicId, const char* titleText, char* buffer,
                           const char* initial, BOOL open)
    : CFileDialog(open, "mbf", buffer, 0, nullptr, g_frame), helpTopic(helpTopicId),
      title(titleText ? titleText : ""), fileBuffer(buffer) {
    filter = LoadProgramString(IDS_MODEL_FILTER);
    for (char& c : filter)
        if (c == '|') c = '\0';
    filter += '\0';
    if (initial && *initial) {
        initialDir = initial;
        if (!initialDir.empty() && initialDir.back() == '\\') initialDir.pop_back();
    } else {
        initialDir = DialogFolder(IDS_SECTION_INIT, IDS_KEY_DIRECTORY);
    }
    m_ofn.lpstrFile = buffer;
    m_ofn.nMaxFile = 256;
    m_ofn.nFilterIndex = 1;
    m_ofn.Flags = OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE |
                  OFN_OVERWRITEPROMPT | OFN_EXPLORER | (open ? OFN_FILEMUSTEXIST : 0);
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(templateId);
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

INT_PTR ModelFileDlg::DoModal() {
    m_ofn.lpstrFilter = filter.c_str();
    m_ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    m_ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    m_ofn.hwndOwner = g_frame ? g_frame->m_hWnd : nullptr;
    BOOL open = (m_ofn.Flags & OFN_FILEMUSTEXIST) != 0;
    BOOL ok = open ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    child = nullptr;
    return ok ? IDOK : IDCANCEL;
}

BOOL ModelFileDlg::AcceptName() {
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(256, folder);
    std::string lower = folder;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WriteSettingText(lower, IDS_SECTION_INIT, IDS_KEY_DIRECTORY);
    return FALSE;
}

bool ModelFileDlg::ChildCommand(int id, int) {
    if (id == IDC_FILE_INFO) {
        FileInfo();
        return true;
    }
    return false;
}

void ModelFileDlg::FileInfo() {
    HWND dialog = ::GetParent(child);
    std::string path = ItemText(dialog, stc1, 127) + "\\" + ItemText(dialog, edt1, 127);
    struct _stat32 status {};
    if (_stat(path.c_str(), &status) != 0) {
        std::string text = "Unable to provide file information \nfor " + path;
        ::MessageBoxA(dialog, text.c_str(), LoadProgramString(IDS_PRODUCT).c_str(), MB_OK);
        return;
    }
    time_t when = static_cast<time_t>(status.st_mtime_);
    char changed[32] = "";
    std::strftime(changed, sizeof changed, "%a %b %d %H:%M:%S %Y\n", std::localtime(&when));
    char text[600];
    std::snprintf(text, sizeof text, "File: %s\n\nLast Changed: %s\nSize: %lu", path.c_str(), changed,
                  static_cast<unsigned long>(status.st_size));
    ::MessageBoxA(dialog, text, LoadProgramString(IDS_PRODUCT).c_str(), MB_OK | MB_ICONINFORMATION);
}

UINT_PTR CALLBACK ModelFileDlg::HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ModelFileDlg*>(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
        SetWindowLongPtrA(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->child = hWnd;
        self->InitChild();
        return TRUE;
    }
    auto* self = reinterpret_cast<ModelFileDlg*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    if (!self) return FALSE;
    if (message == WM_COMMAND) return self->ChildCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<OFNOTIFYA*>(lParam);
        if (nm && nm->hdr.code == CDN_FILEOK) {
            SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, self->AcceptName() ? 1 : 0);
            return TRUE;
        }
        if (nm && nm->hdr.code == CDN_HELP) {
            ::WinHelpA(hWnd, g_prefs.helpFile.c_str(), HELP_CONTEXT, self->helpTopic);
            return TRUE;
        }
    }
    return FALSE;
}

CReportExportFileDlg::CReportExportFileDlg(const char* titleText, char* buffer, const char* initial)
    : ModelFileDlg(IDD_REPORT_EXPORT, IDD_REPORT_EXPORT, titleText, buffer, initial, FALSE) {
    initialDir = DialogFolder(IDS_SECTION_REPORT, IDS_KEY_EXPORT_DIRECTORY);
    std::string pattern = ReadSettingText(IDS_SECTION_REPORT, IDS_KEY_EXPORT_EXTENSION);
    filter.clear();
    if (!pattern.empty()) filter += pattern + '\0' + pattern + '\0';
    filter += std::string("*.*") + '\0' + "*.*" + '\0' + '\0';
    m_ofn.Flags |= OFN_NOCHANGEDIR;
}

void CReportExportFileDlg::InitChild() {
    ::CheckDlgButton(child, IDC_DELIM_TAB, BST_UNCHECKED);
    ::CheckDlgButton(child, IDC_DELIM_USER, BST_UNCHECKED);
    if (g_reportDelimiter != '\t') {
        char text[2] = {g_reportDelimiter, 0};
        ::SetDlgItemTextA(child, IDC_DELIMITER, text);
        ::CheckDlgButton(child, IDC_DELIM_USER, BST_CHECKED);
    } else {
        ::CheckDlgButton(child, IDC_DELIM_TAB, BST_CHECKED);
    }
    ::SendDlgItemMessageA(child, IDC_DELIMITER, EM_LIMITTEXT, 1, 0);
}

bool CReportExportFileDlg::ChildCommand(int id, int code) {
    if (id == IDC_DELIM_TAB && code == BN_CLICKED) {
        if (!::IsDlgButtonChecked(child, IDC_DELIM_TAB) || ::IsDlgButtonChecked(child, IDC_DELIM_USER)) {
            ::CheckDlgButton(child, IDC_DELIM_USER, BST_UNCHECKED);
            ::CheckDlgButton(child, IDC_DELIM_TAB, BST_CHECKED);
            ::SendDlgItemMessageA(child, IDC_DELIMITER, WM_CLEAR, 0, 0);
        }
        return true;
    }
    if ((id == IDC_DELIM_USER && code == BN_CLICKED) || (id == IDC_DELIMITER && code == EN_SETFOCUS)) {
        ::CheckDlgButton(child, IDC_DELIM_USER, BST_CHECKED);
        ::CheckDlgButton(child, IDC_DELIM_TAB, BST_UNCHECKED);
        return true;
    }
    return ModelFileDlg::ChildCommand(id, code);
}

BOOL CReportExportFileDlg::AcceptName() {
    std::string typed = ItemText(child, IDC_DELIMITER, 1);
    bool user = ::IsDlgButtonChecked(child, IDC_DELIM_USER) == BST_CHECKED;
    if (user && typed.empty()) {
        ::SendDlgItemMessageA(child, IDC_DELIMITER, EM_SETSEL, 0, -1);
        return TRUE;
    }
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(256, folder);
    WriteSettingText(folder, IDS_SECTION_REPORT, IDS_KEY_EXPORT_DIRECTORY);
    g_reportDelimiter = user ? typed[0] : '\t';
    return FALSE;
}

// --- print dialogs ----------------------------------------------------------------------------------

CPrintModelDlg::CPrintModelDlg(CWnd* parent)
    : CPrintDialog(FALSE,
                   PD_PAGENUMS | PD_NOSELECTION | PD_SHOWHELP | PD_ENABLEPRINTTEMPLATE | PD_HIDEPRINTTOFILE,
                   parent) {
    m_pd.hInstance = AfxGetResourceHandle();
    m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT_MODEL);
    m_pd.Flags |= PD_ENABLEPRINTHOOK;
    m_pd.lpfnPrintHook = HookProc;
    m_pd.lCustData = reinterpret_cast<LPARAM>(this);
    m_pd.nFromPage = 1;
    m_pd.nToPage = 1;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 32000;
}

CPrintReportDlg::CPrintReportDlg(CWnd* parent) : CPrintModelDlg(parent) {
    report = true;
    m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT_REPORT);
}

INT_PTR CPrintModelDlg::DoModal() {
    m_pd.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : (g_frame ? g_frame->m_hWnd : nullptr);
    return PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

void CPrintModelDlg::EnableTiling(HWND dlg) {
    bool tiled = ::IsDlgButtonChecked(dlg, IDC_PRINT_TILED) == BST_CHECKED;
    for (int id : {IDC_POINT_SIZE, IDC_TILE_PAGE, rad1 + 0, rad3 + 0})
        ::EnableWindow(::GetDlgItem(dlg, id), tiled);
    bool pages = tiled && ::IsDlgButtonChecked(dlg, rad3) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(dlg, edt1), pages);
    ::EnableWindow(::GetDlgItem(dlg, edt2), pages);
}

UINT_PTR CALLBACK CPrintModelDlg::HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CPrintModelDlg*>(reinterpret_cast<PRINTDLGA*>(lParam)->lCustData);
        SetPropA(hWnd, "CPrintModelDlg", self);
        if (!self->report) ::SetDlgItemTextA(hWnd, IDC_POINT_SIZE, "12");
        ::SetDlgItemTextA(hWnd, rad1, "All");
        ::SetDlgItemTextA(hWnd, edt2, "1");
        ::ShowWindow(::GetDlgItem(hWnd, chx2), SW_HIDE);
        ::ShowWindow(::GetDlgItem(hWnd, edt3), SW_HIDE);
        if (!self->report) {
            ::CheckRadioButton(hWnd, IDC_PRINT_SCREEN, IDC_PRINT_TILED, IDC_PRINT_SCREEN);
            self->EnableTiling(hWnd);
        }
        return TRUE;
    }
    auto* self = HookOwner<CPrintModelDlg>(hWnd, message, "CPrintModelDlg");
    if (!self || message != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    switch (id) {
    case IDC_PRINT_SCREEN:
    case IDC_PRINT_ONE_PAGE:
    case IDC_PRINT_TILED:
        if (!self->report) {
            ::CheckRadioButton(hWnd, IDC_PRINT_SCREEN, IDC_PRINT_TILED, id);
            self->EnableTiling(hWnd);
        }
        return TRUE;
    case rad1:
    case rad3:
        ::CheckRadioButton(hWnd, rad1, rad3, id);
        if (!self->report)
            self->EnableTiling(hWnd);
        else {
            ::EnableWindow(::GetDlgItem(hWnd, edt1), id == rad3);
            ::EnableWindow(::GetDlgItem(hWnd, edt2), id == rad3);
        }
        return TRUE;
    case pshHelp:
        ::WinHelpA(hWnd, g_prefs.helpFile.c_str(), HELP_CONTEXT, self->report ? 1051 : 1056);
        return TRUE;
    case IDOK: {
        BOOL okFrom = FALSE, okTo = FALSE;
        int from = static_cast<int>(::GetDlgItemInt(hWnd, edt1, &okFrom, TRUE));
        int to = static_cast<int>(::GetDlgItemInt(hWnd, edt2, &okTo, TRUE));
        if (to < from) {
            HWND edit = ::GetDlgItem(hWnd, edt2);
            ::SetFocus(edit);
            ::SendMessageA(edit, EM_SETSEL, 0, -1);
            ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
            return TRUE; // the dialog stays
        }
        if (!self->report) {
            g_prefs.printFrom = from;
            g_prefs.printTo = to;
            g_prefs.printAllPages = ::IsDlgButtonChecked(hWnd, rad1) == BST_CHECKED ? 1 : 0;
            g_prefs.printPointSize = static_cast<int>(::GetDlgItemInt(hWnd, IDC_POINT_SIZE, nullptr, TRUE));
            g_prefs.printLayout = ::IsDlgButtonChecked(hWnd, IDC_PRINT_TILED)      ? IDC_PRINT_TILED
                                  : ::IsDlgButtonChecked(hWnd, IDC_PRINT_ONE_PAGE) ? IDC_PRINT_ONE_PAGE
                                                                                   : IDC_PRINT_SCREEN;
            g_prefs.printTilePage = ::IsDlgButtonChecked(hWnd, IDC_TILE_PAGE) == BST_CHECKED ? 1 : 0;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// --- confirmations ----------------------------------------------------------------------------------

CNameTitleDlg::CNameTitleDlg(CWnd* parent, int32_t* position, const XString& message, const XString& name,
                             const XString& title, const XString& caption)
    : KitDialog(IDD_NAME_TITLE, parent, position), message_(message), name_(name), title_(title),
      caption_(caption) {}

BOOL CNameTitleDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetWindowText(ToText(caption_).c_str());
    SetDlgItemText(IDC_NAME, ToText(name_).c_str());
    SetDlgItemText(IDC_TITLE, ToText(title_).c_str());
    SetDlgItemText(IDC_MESSAGE, ToText(message_).c_str());
    return TRUE;
}

CSaveChangesDlg::CSaveChangesDlg(CWnd* parent, int32_t* position, Model* model)
    : KitDialog(IDD_SAVE_CHANGES, parent, position), model_(model), view_(nullptr) {
    if (g_frame)
        for (QvxCView* v : g_frame->treeViews)
            if (v->GetModel() == model) view_ = v;
}

BOOL CSaveChangesDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TO_FILE), TRUE);
    SetDlgItemText(IDC_MODEL_NAME, ToText(model_->Title()).c_str());
    std::string path = ToText(model_->filePath);
    SetDlgItemText(IDC_MODEL_PATH, path.c_str());
    ::SendDlgItemMessageA(m_hWnd, IDC_MODEL_PATH, EM_SETSEL, path.size(), path.size());
    ::CheckDlgButton(m_hWnd, IDC_TO_FILE, model_->saveTargetFlag ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

int CSaveChangesDlg::ValidateBindings() {
    if (::IsDlgButtonChecked(m_hWnd, IDC_TO_FILE) != BST_CHECKED) return 1;
    if (!g_frame || !g_frame->SaveModelAs(model_, view_, IDS_SAVE_FILE, 0)) return 0;
    model_->Undo()->SuspendAndClear();
    model_->Undo()->Resume();
    model_->saveTargetFlag = 1;
    return 1;
}

BOOL CSaveChangesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_NO_BUTTON) {
        model_->saveTargetFlag = 1;
        EndDialog(IDC_NO_BUTTON);
        return TRUE;
    }
    return KitDialog::OnCommand(wParam, lParam);
}
