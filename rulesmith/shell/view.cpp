// The rule editing form: the rule list and the selected rule's element, tag, role, context with
// conditions and packets; open, import and save of rules files; the tag lists of the current
// publication.
#include "shell.h"

#include "appsettings.h"
#include "rulesfile.h"
#include "dtpclient.h"
#include "netpath.h"
#include "rulesreport.h"
#include "resource.h"
#include "ruletext.h"

#include "win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace rulesmith;

// Keeps a form and its rule records in step: each line of the rule list carries a pointer to its
// record, and the other controls show the parts of the selected one. A handler reads the selected
// record, changes it on the heap of the rule set, recomputes what is derived from it, refills the
// lists concerned and marks the document modified. Controls have to be attached before use, and
// refilling a list loses its selection, so handlers select again afterwards. Positions, element
// numbers and flags travel as item data. Opening and saving pass the records between the list and
// the file functions, with a small host object answering the loader's questions.
IMPLEMENT_DYNCREATE(CLayout2View, CFormView)

BEGIN_MESSAGE_MAP(CLayout2View, CFormView)
ON_WM_SIZE()
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
ON_MESSAGE(0x401, &CLayout2View::OnReloadTags)
ON_LBN_SELCHANGE(form::kRuleList, &CLayout2View::OnRuleSelChange)
ON_CBN_SELCHANGE(form::kElementCombo, &CLayout2View::OnElementSelChange)
ON_CBN_SELENDOK(form::kElementCombo, &CLayout2View::OnElementOk)
ON_CBN_SELENDOK(form::kTagCombo, &CLayout2View::OnTagOk)
ON_CBN_SELENDOK(form::kRoleCombo, &CLayout2View::OnRoleOk)
ON_CBN_SELENDOK(form::kContainerCombo, &CLayout2View::OnContainerOk)
ON_CBN_SELENDOK(form::kAttributeCombo, &CLayout2View::OnAttributeOk)
ON_BN_CLICKED(form::kFilterContaining, &CLayout2View::OnFilterContaining)
ON_BN_CLICKED(form::kFilterAll, &CLayout2View::OnFilterAll)
ON_LBN_SELCHANGE(form::kContextList, &CLayout2View::OnContextSelChange)
ON_CONTROL(LBN_SETFOCUS, form::kContextList, &CLayout2View::OnContextFocus)
ON_CONTROL(LBN_SETFOCUS, form::kBeginList, &CLayout2View::OnBeginFocus)
ON_CONTROL(LBN_SETFOCUS, form::kEndList, &CLayout2View::OnEndFocus)
ON_CONTROL(LBN_KILLFOCUS, form::kBeginList, &CLayout2View::OnBeginKillFocus)
ON_CONTROL(LBN_KILLFOCUS, form::kEndList, &CLayout2View::OnEndKillFocus)
ON_LBN_DBLCLK(form::kBeginList, &CLayout2View::OnPacketDblClk)
ON_LBN_DBLCLK(form::kEndList, &CLayout2View::OnPacketDblClk)
ON_COMMAND(CMD_DELETE_RULE, &CLayout2View::OnDeleteRule)
ON_COMMAND(CMD_RESTORE_RULE, &CLayout2View::OnRestoreRule)
ON_COMMAND(CMD_DUPLICATE_RULE, &CLayout2View::OnDuplicateRule)
ON_COMMAND(CMD_CHANGE_ELEMENT, &CLayout2View::OnChangeElement)
ON_COMMAND(CMD_RULE_ROLES, &CLayout2View::OnRoles)
ON_COMMAND(CMD_REMOVE_CONTEXT, &CLayout2View::OnRemoveContext)
ON_COMMAND(CMD_INSERT_MARKER, &CLayout2View::OnInsertMarker)
ON_COMMAND(CMD_INSERT_ATTRIBUTE, &CLayout2View::OnInsertAttribute)
ON_COMMAND(CMD_INSERT_TEXT, &CLayout2View::OnInsertText)
ON_COMMAND(CMD_DELETE_PACKET, &CLayout2View::OnDeletePacket)
ON_COMMAND(CMD_EDIT_PACKET, &CLayout2View::OnEditPacket)
ON_COMMAND(CMD_PACKET_UP, &CLayout2View::OnPacketUp)
ON_COMMAND(CMD_PACKET_DOWN, &CLayout2View::OnPacketDown)
ON_COMMAND(CMD_EXPORT_REPORT, &CLayout2View::OnExportReport)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
ON_UPDATE_COMMAND_UI(CMD_DELETE_RULE, &CLayout2View::OnUpdateRuleFocus)
ON_UPDATE_COMMAND_UI(CMD_DUPLICATE_RULE, &CLayout2View::OnUpdateRuleFocus)
ON_UPDATE_COMMAND_UI(CMD_CHANGE_ELEMENT, &CLayout2View::OnUpdateRuleFocus)
ON_UPDATE_COMMAND_UI(CMD_RESTORE_RULE, &CLayout2View::OnUpdateRestore)
ON_UPDATE_COMMAND_UI(CMD_RULE_ROLES, &CLayout2View::OnUpdateLogicLoaded)
ON_UPDATE_COMMAND_UI(CMD_IMPORT, &CLayout2View::OnUpdateLogicLoaded)
ON_UPDATE_COMMAND_UI(CMD_REMOVE_CONTEXT, &CLayout2View::OnUpdateRemoveContext)
ON_UPDATE_COMMAND_UI(CMD_INSERT_MARKER, &CLayout2View::OnUpdatePacketFocus)
ON_UPDATE_COMMAND_UI(CMD_INSERT_ATTRIBUTE, &CLayout2View::OnUpdatePacketFocus)
ON_UPDATE_COMMAND_UI(CMD_INSERT_TEXT, &CLayout2View::OnUpdatePacketFocus)
ON_UPDATE_COMMAND_UI(CMD_DELETE_PACKET, &CLayout2View::OnUpdatePacketLines)
ON_UPDATE_COMMAND_UI(CMD_EDIT_PACKET, &CLayout2View::OnUpdateEditPacket)
ON_UPDATE_COMMAND_UI(CMD_PACKET_UP, &CLayout2View::OnUpdatePacketUp)
ON_UPDATE_COMMAND_UI(CMD_PACKET_DOWN, &CLayout2View::OnUpdatePacketDown)
ON_UPDATE_COMMAND_UI(CMD_EXPORT_REPORT, &CLayout2View::OnUpdateHasRules)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CLayout2View::OnUpdateHasRules)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CLayout2View::OnUpdateHasRules)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, &CLayout2View::OnUpdateHasRules)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CLayout2View::OnUpdateHasRules)
END_MESSAGE_MAP()

namespace {

constexpr size_t kElementTextSize = 256;

// Gives the id of the focused control, or 0 when no window of this thread has the focus. The
// command state handlers compare it with the list ids, so a command is offered only while the list
// it works on is focused.
int Focused() {
    HWND focus = ::GetFocus();
    return focus ? ::GetDlgCtrlID(focus) : 0;
}

// What the loader asks of the program.
class ViewLoadHost : public LoadHost {
  public:
    explicit ViewLoadHost(CLayout2View& v) : view(v) {}
    CLayout2View& view;

    void ShowMessage(unsigned id) override { ShowMessageId(id); }
    std::string LocalFolder(const std::string& folder) override {
        char local[MAX_PATH] = "";
        // A share is connected to a free drive letter only when the user agrees.
        auto consent = [](const char* share, char drive) {
            std::string question = std::string("Connect drive ") + drive + ": to " + share + "?";
            return AfxMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
        };
        if (UncToLocalPath(folder.c_str(), local, sizeof local, true, true, consent) != kUncNotConverted)
            return local;
        return folder;
    }
    std::string CurrentDirectory() override {
        char dir[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof dir, dir);
        return dir;
    }
    std::string DefaultDirectory() override { return RulesApp()->defaultDirectory; }
    bool FindPublication(const std::string& folder, const std::string& file, std::string& path,
                         long& id) override {
        // The joined path is handed back even when no publication is found there, so the caller's
        // string is changed in either case.
        path = JoinFolderFile(folder, file);
        return FindOrOpenPublication(path, id) != 0;
    }
    bool ChoosePublication(std::string& name, long& id) override {
        CPublicationDlg dialog(&view);
        // On cancel neither name nor id is written, so the caller keeps the values it passed in.
        if (dialog.DoModal() != IDOK) return false;
        name = static_cast<const char*>(dialog.publicationName);
        id = dialog.publicationId;
        return true;
    }
    bool ChooseLogicFile(std::string& path) override {
        CLogicFileDlg dialog(&view);
        dialog.path = path.c_str();
        if (dialog.DoModal() != IDOK) return false;
        path = static_cast<const char*>(dialog.path);
        return true;
    }
    // The model passed in can be ignored because OpenFile gives the loader the view's own model,
    // and the view fills its combo from that same object.
    void FillElementCombo(const LogicModel&) override { view.FillElementCombo(); }
    void ClearElementCombo() override { view.elementCombo.ResetContent(); }
};

bool ContainsLogicExtension(const std::string& path) {
    std::string upper = path;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented letters in a path have where char is signed. The uppercase copy makes .lgc and .LGC
    // count alike.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(".LGC") != std::string::npos;
}

// Builds one packet with its text stored inline. For the text "Title" the vector has 8 + 5 + 1 =
// 14 bytes, the word at 2 holds 14 and the word at 6 holds 6, the five letters and their NUL. Both
// lengths are 16-bit words, so the text may have at most 65526 characters. FillPacketList and
// OnEditPacket read the text back from byte 8 and rely on the NUL.
std::vector<uint8_t> TextPacketBytes(uint16_t kind, uint8_t byte5, const std::string& text) {
    // Kind, size, flags, a byte, the text's length with its NUL at 6, the text at 8.
    std::vector<uint8_t> p(8 + text.size() + 1, 0);
    SetMemoryWord(p.data(), 0, kind);
    SetMemoryWord(p.data(), 2, static_cast<uint16_t>(p.size()));
    p[4] = kind == kPacketText ? 1 : 0;
    p[5] = byte5;
    SetMemoryWord(p.data(), 6, static_cast<uint16_t>(text.size() + 1));
    std::memcpy(p.data() + 8, text.c_str(), text.size() + 1);
    return p;
}

} // namespace

CLayout2View::CLayout2View() : CFormView(IDD_RULES_FORM) {}

CLayout2View::~CLayout2View() {
    for (RuleRecord* r : Rules())
        FreeRuleRecord(rules.Heap(), r);
}

// The lists and combos are the form's: attached once, when the first of the initial update and
// the opening of a file named on the command line (which comes before it) needs them.
void CLayout2View::AttachControls() {
    // The handle of the first list tells whether the attaching was done. OnInitialUpdate and
    // OpenFile both call this, in either order, and the second call does nothing.
    if (ruleList.m_hWnd) return;
    for (auto [control, id] :
         {std::pair{&ruleList, form::kRuleList}, std::pair{&contextList, form::kContextList},
          std::pair{&beginList, form::kBeginList}, std::pair{&endList, form::kEndList}})
        control->Attach(::GetDlgItem(m_hWnd, id));
    for (auto [control, id] :
         {std::pair{&elementCombo, form::kElementCombo}, std::pair{&tagCombo, form::kTagCombo},
          std::pair{&roleCombo, form::kRoleCombo}, std::pair{&containerCombo, form::kContainerCombo},
          std::pair{&attributeCombo, form::kAttributeCombo}})
        control->Attach(::GetDlgItem(m_hWnd, id));
}

void CLayout2View::OnInitialUpdate() {
    // The design layout is taken only once. A later initial update must not record it again,
    // because the controls may have been moved by OnSize by then and the enlarged places would
    // become the new base.
    bool first = !recorded;
    AttachControls();
    CFormView::OnInitialUpdate();
    if (!first) return;
    if (CMainFrame* frame = RulesFrame()) frame->RecalcLayout();
    // The parent is fitted to the dialog template before anything is measured, so the client size
    // and control places recorded below are those of the unstretched form.
    ResizeParentToFit(FALSE);
    ResizeParentToFit(TRUE);
    RECT client{};
    GetClientRect(&client);
    designSize = {client.right, client.bottom};
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        designRects[::GetDlgCtrlID(child)] = r;
    }
    // Set only after the sizes and places are complete, because OnSize does nothing while it is
    // false. The explicit OnSize call below then sets the tab stops, and the saved placement is
    // restored last, when the resulting size messages can already move the controls.
    recorded = true;
    int contextTab = 2;
    contextList.SetTabStops(1, &contextTab);
    OnSize(SIZE_RESTORED, client.right, client.bottom);
    if (CMainFrame* frame = RulesFrame()) frame->RestorePlacement();
    containerFilter = 1;
    GetDocument()->SetModifiedFlag(FALSE);
    ::CheckRadioButton(m_hWnd, form::kFilterContaining, form::kFilterAll, form::kFilterContaining);
    roleCombo.ResetContent();
    for (uint8_t role : {uint8_t{81}, uint8_t{83}}) {
        int at = roleCombo.AddString(RoleText(role).c_str());
        // The role byte rides along as item data, and SetRole takes it from there and not from the
        // text.
        if (at >= 0) roleCombo.SetItemData(at, role);
    }
    roleCombo.SetCurSel(0);
    ruleList.SetCurSel(0);
    RefreshDetails();
    ruleList.SetFocus();
    // Opening a file before this point may already have filled the tags. When that attempt could
    // not connect, tagsFilled is still false and it is tried again here.
    if (!tagsFilled) FillTagList();
}

void CLayout2View::OnSize(UINT nType, int cx, int cy) {
    CFormView::OnSize(nType, cx, cy);
    if (nType == SIZE_MINIMIZED || !recorded) return;
    // Only growth beyond the design size is shared out. In a window smaller than the design, x and
    // y are 0 and the controls keep their recorded places. Each call starts from the recorded
    // rectangles and not from the current ones, so rounding does not add up over many resizes.
    int x = std::max(0, cx - static_cast<int>(designSize.cx)),
        y = std::max(0, cy - static_cast<int>(designSize.cy));
    for (const auto& [id, rect] : designRects) {
        RECT r = LayoutControl(id, rect, x, y);
        if (HWND child = ::GetDlgItem(m_hWnd, id))
            ::MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    // The rule list's columns follow the tag and role combos, in dialog units.
    auto it = designRects.find(form::kRuleList);
    if (it == designRects.end()) return;
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(m_hWnd, &units);
    // The mapped rectangle tells how many pixels 4 horizontal dialog units take, and list box tab
    // stops are given in those units. With w = 6, a combo 150 pixels right of the list's left edge
    // gives 150 * 4 / 6 = 100 units. The lower bound of 1 keeps the division below valid.
    int w = std::max(1, static_cast<int>(units.right));
    // The terms x / 3 and 2 * x / 3 are the shift given to the two combos when the form is
    // widened. They have to agree with what LayoutControl does with the same controls, or the
    // columns no longer stand under them.
    int tabs[2] = {(designRects[form::kTagCombo].left + x / 3 - it->second.left) * 4 / w,
                   (designRects[form::kRoleCombo].left + 2 * x / 3 - it->second.left) * 4 / w};
    ruleList.SetTabStops(2, tabs);
    // The group boxes draw only their frames: what the controls and the frames left inside them
    // goes only when the whole form is drawn again, each step of a drag too.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// --- context menus ---------------------------------------------------------------------------------

void CLayout2View::OnContextMenu(CWnd*, CPoint point) {
    POINT client = point;
    ::ScreenToClient(m_hWnd, &client);
    HWND control = ::ChildWindowFromPoint(m_hWnd, client);
    // ChildWindowFromPoint returns the form itself when the point lies on no child, and the form
    // has no menu of its own.
    if (control && control != m_hWnd) ShowControlMenu(control, point);
}

BOOL CLayout2View::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
        // The menu of the control 5 pixels inside the form's top-left corner, shown there.
        POINT corner{5, 5};
        HWND control = ::ChildWindowFromPoint(m_hWnd, corner);
        ::ClientToScreen(m_hWnd, &corner);
        if (control && control != m_hWnd) ShowControlMenu(control, corner);
        return TRUE;
    }
    return CFormView::PreTranslateMessage(pMsg);
}

// Shows the popup that belongs to a list; other controls have none. The focus is moved to the list
// first, because the command states ask which control is focused, and because the packet lists set
// activePackets when they receive the focus.
void CLayout2View::ShowControlMenu(HWND control, POINT screen) {
    int id = ::GetDlgCtrlID(control);
    UINT menuId = id == form::kContextList                           ? IDR_MENU_CONTEXT
                  : id == form::kRuleList                            ? IDR_MENU_RULES
                  : (id == form::kBeginList || id == form::kEndList) ? IDR_MENU_PACKETS
                                                                     : 0;
    if (!menuId) return;
    ::SetFocus(control);
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    if (menuId == IDR_MENU_CONTEXT) {
        // The submenus are addressed by their position in the menu resource: 1 and 2 here, 4 in
        // the rules menu. Reordering the resource means changing these numbers. A submenu without
        // entries is greyed.
        for (auto [position, first] :
             {std::pair{1, CMD_REMOVE_CONDITION}, std::pair{2, CMD_EDIT_CONDITION}}) {
            bool filled = FillConditionMenu(popup, position, first, this);
            popup->EnableMenuItem(position, MF_BYPOSITION | (filled ? MF_ENABLED : MF_GRAYED));
        }
    } else if (menuId == IDR_MENU_RULES) {
        CMainFrame* frame = RulesFrame();
        bool listed = FillPublicationMenu(popup, 4, frame ? frame->publicationName : std::string());
        popup->EnableMenuItem(4, MF_BYPOSITION | (listed ? MF_ENABLED : MF_GRAYED));
    }
    // The top-level window owns the popup, because an MFC frame updates the command states when a
    // menu opens and routes the chosen command on to the active view.
    CWnd* owner = GetTopLevelParent();
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, owner ? owner : this);
}

// --- the rule set ---------------------------------------------------------------------------------

RuleRecord* CLayout2View::SelectedRule() const {
    int line = ruleList.m_hWnd ? ruleList.GetCurSel() : -1;
    return line >= 0 ? static_cast<RuleRecord*>(ruleList.GetItemDataPtr(line)) : nullptr;
}

// Collects the record pointers in line order, and Save writes the rules from this vector. The
// vector does not own the records; they stay with the lines.
std::vector<RuleRecord*> CLayout2View::Rules() const {
    std::vector<RuleRecord*> out;
    if (!ruleList.m_hWnd) return out;
    for (int i = 0; i < ruleList.GetCount(); ++i)
        out.push_back(static_cast<RuleRecord*>(ruleList.GetItemDataPtr(i)));
    return out;
}

// Builds the three columns of a line: element, tag and role with a tab between them. SetTag and
// SetRole rewrite one column by looking for the first and last tab, so the order and the two tabs
// have to stay.
std::string CLayout2View::RuleLineText(const RuleRecord& rule) const {
    std::string text;
    GetElementText(model, rules, rule.element, 0, kElementTextSize, rule.flags, text);
    return text + "\t" + BlockTagText(rule.begin) + "\t" + RoleText(rule.role);
}

// A negative position uses AddString, which follows the list's sort style if it has one;
// InsertString puts the line exactly at the given index. On success the line holds the record. On
// -1 no line holds it, and the record is still the caller's to free.
int CLayout2View::AddRuleLine(RuleRecord* rule, const std::string& text, int at) {
    int line = at < 0 ? ruleList.AddString(text.c_str()) : ruleList.InsertString(at, text.c_str());
    if (line < 0) return -1;
    ruleList.SetItemDataPtr(line, rule);
    return line;
}

std::string CLayout2View::SelectedRuleText() const {
    CString text;
    int at = ruleList.GetCurSel();
    if (at >= 0) ruleList.GetText(at, text);
    return static_cast<const char*>(text);
}

void CLayout2View::ReplaceSelectedRuleLine(RuleRecord* rule, const std::string& text) {
    int at = ruleList.GetCurSel();
    if (at < 0) return;
    // A list box cannot change the text of a line, so the line is deleted and put back at the same
    // index. Deleting it drops the record pointer but not the record, which is why the caller
    // passes the pointer in.
    ruleList.DeleteString(static_cast<UINT>(at));
    AddRuleLine(rule, text, at);
    ruleList.SetCurSel(at);
}

void CLayout2View::Modified() {
    GetDocument()->SetModifiedFlag(TRUE);
}

void CLayout2View::FillElementCombo() {
    FillElementList(elementCombo, true, model, true);
}

void CLayout2View::EmptyRuleSet() {
    rules.Clear();
    // The records have to be freed before ResetContent, since the list lines hold the pointers to
    // them. Clearing the ring afterwards keeps deleted rules of the old set from being restored
    // into the next one, and RefreshDetails, finding no rule, blanks the rest of the form.
    for (RuleRecord* r : Rules())
        FreeRuleRecord(rules.Heap(), r);
    ruleList.ResetContent();
    contextList.ResetContent();
    ring.Clear();
    RefreshDetails();
    GetDocument()->SetModifiedFlag(FALSE);
    ruleList.SetFocus();
}

namespace {

// Whether the file opens as a rules file with its tables; otherwise the user is told which file
// it is and what is wrong with it.
bool ReadableRulesFile(const std::string& path) {
    RulesFileReader probe(path.c_str());
    int status = probe.Status();
    // The tables are read only when the file opened properly, and the checks below then serve both
    // steps, whichever of them set the status.
    if (status == kRulesOk) status = probe.ReadTables();
    if (status == kRulesOk) return true;
    if (status == kRulesTooNew) {
        ShowMessageId(IDS_RULES_TOO_NEW);
        return false;
    }
    UINT id = status == kRulesNotRulesFile ? IDS_NOT_RULES_FILE : IDS_RULES_UNREADABLE;
    std::string text = ResString(id);
    size_t at = text.find("%s");
    // The path is put in by replacement and not by a format call, so percent signs in a file name
    // reach the message unchanged.
    if (at != std::string::npos) text.replace(at, 2, path);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

} // namespace

// Answers whether a file would open, with the same tests as OpenFile but without touching the
// model or the rules. The logic file is read into a local model that is thrown away. The user has
// already been told the reason when it returns false.
bool CLayout2View::Openable(const std::string& path) {
    if (!ContainsLogicExtension(path)) return ReadableRulesFile(path);
    LogicModel read;
    int code = read.ReadLogicFile(path.c_str());
    if (code == kLogicOk) return true;
    ShowMessageId(code == kLogicOldFormat ? IDS_LOGIC_TOO_OLD : IDS_LOGIC_UNREADABLE);
    return false;
}

// Opens either kind of file and returns 0, or kRulesFormatError after a failure. A logic file
// replaces the model and empties the rule set, so it cannot be imported. A rules file replaces the
// listed rules on open and adds to them on import.
int CLayout2View::OpenFile(const std::string& path, bool import) {
    AttachControls();
    CMainFrame* frame = RulesFrame();
    int result = 0;
    if (ContainsLogicExtension(path)) {
        if (import) {
            ShowMessageId(IDS_IMPORT_LOGIC);
            return kRulesFormatError;
        }
        // Read aside first: a file that does not read leaves the open rules as they are.
        LogicModel read;
        int code = read.ReadLogicFile(path.c_str());
        if (code != kLogicOk) {
            ShowMessageId(code == kLogicOldFormat ? IDS_LOGIC_TOO_OLD : IDS_LOGIC_UNREADABLE);
            return kRulesFormatError;
        }
        if (model.IsLogicLoaded()) model.UnloadLogic();
        elementCombo.ResetContent();
        // The old rules go before the new model comes in, because rules and their context entries
        // refer to elements and attributes by their numbers in the model, and these mean something
        // else in another logic file.
        EmptyRuleSet();
        model = std::move(read);
        FillElementCombo();
        if (frame) frame->SetPane(1, path);
        FillTagList();
    } else {
        // A file that is not a rules file, is too new or cannot be read changes nothing.
        if (!ReadableRulesFile(path)) return kRulesFormatError;
        // From here on an open that fails does not bring the old rules back, which is why the file
        // was probed first. An import leaves the listed rules alone.
        if (!import) {
            EmptyRuleSet();
            EnableEditing(false);
            static_cast<CLayout2Doc*>(GetDocument())->ForgetFile();
        }
        ViewLoadHost host(*this);
        std::vector<RuleLine> lines;
        std::string pubPath = frame ? frame->publicationName : std::string();
        long pubId = frame ? frame->publicationId : -1;
        result =
            LoadRulesFile(model, rules, import ? kLoadImport : kLoadOpen, path, lines, host, pubPath, pubId);
        // The lines are taken over whatever the result was, so records returned by a load that
        // failed are not lost. A record for which no line can be added is freed at once.
        for (RuleLine& line : lines)
            if (AddRuleLine(line.rule, line.text) < 0) FreeRuleRecord(rules.Heap(), line.rule);
        if (result != 0) {
            result = kRulesFormatError;
        } else {
            // The loader may have put another publication into pubPath and pubId. An import does
            // not pass them on: the rules already open keep their publication.
            if (frame && !import) {
                frame->publicationName = pubPath;
                frame->publicationId = pubId;
            }
            GetDocument()->SetModifiedFlag(FALSE);
            FillTagList();
        }
        // The pane is read from the model and not from the path, since a rules file can bring its
        // own logic file in through the host.
        if (frame) frame->SetPane(1, model.IsLogicLoaded() ? model.Path() : ResString(IDS_NO_LOGIC));
    }
    ruleList.SetCurSel(0);
    RefreshDetails();
    ruleList.SetFocus();
    return result;
}

int CLayout2View::Save(const std::string& path) {
    CMainFrame* frame = RulesFrame();
    std::string pub = frame ? frame->publicationName : std::string();
    // Cleared first, so an error code left by some earlier call is not given as the reason. When
    // saving fails without a Windows error, the code stays 0 and only the general message is
    // shown.
    SetLastError(ERROR_SUCCESS);
    if (SaveRulesFile(model, rules, Rules(), path.c_str(), pub.c_str()) != kRulesOk) {
        // A file that could not be written says why (a full disk, a read-only file...).
        std::string text = ResString(IDS_SAVE_FAILED);
        const DWORD why = GetLastError();
        char reason[512] = "";
        // The exception object is never thrown. It serves to turn the Windows code and the path
        // into the readable text MFC has for file errors.
        CFileException fe(CFileException::OsErrorToException(static_cast<LONG>(why)), static_cast<LONG>(why),
                          path.c_str());
        if (why != ERROR_SUCCESS && fe.GetErrorMessage(reason, sizeof reason))
            text += std::string("\n\n") + reason;
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return kRulesFormatError;
    }
    GetDocument()->SetModifiedFlag(FALSE);
    return 0;
}

void CLayout2View::FillTagList() {
    CDtpDispatch* dtp = nullptr;
    // Without a connection the combo keeps its present lines and tagsFilled is not set.
    if (!ConnectDtp(dtp)) return;
    tagsFilled = true;
    tagCombo.ResetContent();
    CMainFrame* frame = RulesFrame();
    std::string pub = frame ? frame->publicationName : std::string();
    if (!pub.empty()) {
        if (frame) frame->SetPane(2, pub);
        long count = 0;
        if (dtp->CharacterTagCount(count))
            for (long i = 1; i <= count; ++i) {
                std::string name;
                if (!dtp->CharacterTag(i, name)) break;
                // The text is the kind followed by the name, and the item data is the kind byte.
                // SetTag uses both: the kind goes into the packet, and the name is what remains
                // after the kind's text is cut off.
                int at = tagCombo.AddString((TagKindText(kTagCharacter) + " " + name).c_str());
                if (at >= 0) tagCombo.SetItemData(at, kTagCharacter);
            }
        if (dtp->ParagraphTagCount(count))
            for (long i = 1; i <= count; ++i) {
                std::string name;
                if (!dtp->ParagraphTag(i, name)) break;
                int at = tagCombo.AddString((TagKindText(kTagParagraph) + " " + name).c_str());
                if (at >= 0) tagCombo.SetItemData(at, kTagParagraph);
            }
    } else if (frame) {
        frame->SetPane(2, ResString(IDS_NO_PUBLICATION));
    }
    // The "no tag" line is offered only when there are tags. Its item data 0 is what SetTag takes
    // as a request to remove the tag. Without tags the combo is disabled, and EnableEditing turns
    // it on again once it has lines.
    if (tagCombo.GetCount() > 0) {
        tagCombo.InsertString(0, ResString(IDS_NO_TAG).c_str());
        tagCombo.SetItemData(0, 0);
        tagCombo.SetCurSel(0);
    } else {
        tagCombo.EnableWindow(FALSE);
    }
    ReleaseDtp(dtp);
}

LRESULT CLayout2View::OnReloadTags(WPARAM, LPARAM) {
    FillTagList();
    return 0;
}

// Turns the editing controls on or off, but an empty rule list keeps them off whatever is asked.
// So callers pass true after adding or deleting a rule and let the count decide. The element combo
// is judged only by its own lines, because choosing an element is how the first rule is made.
void CLayout2View::EnableEditing(bool enable) {
    elementCombo.EnableWindow(elementCombo.GetCount() > 0);
    if (ruleList.GetCount() == 0) enable = false;
    for (int id : {form::kRuleList, form::kBeginList, form::kEndList, form::kContentEdit, form::kElementEdit,
                   form::kContextList, form::kRoleCombo, form::kContainerCombo, form::kAttributeCombo,
                   form::kFilterContaining, form::kFilterAll})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
    tagCombo.EnableWindow(enable && tagCombo.GetCount() > 0);
}

// --- details of the selected rule ----------------------------------------------------------------

void CLayout2View::FillContextList(const RuleRecord& rule) {
    // Entry 0 is the outermost container and the last entry is the rule's own element. Line i of
    // the list is entry i of the array, and SelectedEntry depends on this. The last line is left
    // selected, or none when there are no entries; callers that want another line select it
    // afterwards.
    contextList.ResetContent();
    for (int i = 0; i < rule.contextCount; ++i) {
        const ContextEntry& entry = rule.context[i];
        std::string text;
        GetElementText(model, rules, entry.element, 2 * i, kElementTextSize, kTextUnknown, text);
        for (int c = 0; c < entry.conditionCount; ++c) {
            std::string attribute, value;
            GetAttributeText(model, rules, entry.conditions[c].attribute, attribute);
            GetValueText(model, rules, entry.conditions[c].attribute, entry.conditions[c].value,
                         entry.conditions[c].freeText == 0, value);
            text = AppendConditionText(text, attribute, value);
        }
        contextList.AddString(text.c_str());
    }
    contextList.SetCurSel(rule.contextCount - 1);
}

void CLayout2View::FillPacketList(CListBox& list, const BlockDesc& block) {
    list.ResetContent();
    int widest = 0;
    for (int i = 0; i < block.count; ++i) {
        const uint8_t* p = PacketAt(block, i);
        if (!p) break;
        uint16_t kind = PacketKindOf(p);
        UINT nameId = RuleCodeNameId(kind);
        // Tag packets, skipped packets and kinds without a name get no line, so line numbers and
        // packet numbers differ.
        if (!nameId || kind == kPacketSkipped || kind == kPacketTag) continue;
        std::string text = ResString(nameId);
        if (kind == kPacketAttributeText) text += " = " + std::string(reinterpret_cast<const char*>(p) + 11);
        if (kind == kPacketText) text += " = " + std::string(reinterpret_cast<const char*>(p) + 8);
        int at = list.AddString(text.c_str());
        if (at >= 0) list.SetItemData(at, MAKELONG(kind, i));
        widest = std::max(widest, static_cast<int>(text.size()));
    }
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(m_hWnd, &units);
    // Four horizontal dialog units are one average character, so the scroll width is the longest
    // text times that width: 40 characters of 6 pixels give 240.
    list.SetHorizontalExtent(widest * units.right);
}

// Brings the controls in line with the selected rule, or blanks them and returns kRulesFormatError
// when none is selected. It has to run after each change of the selection in the rule list made by
// code, since SetCurSel sends no notification.
int CLayout2View::RefreshDetails() {
    RuleRecord* rule = SelectedRule();
    if (!rule) {
        contextList.ResetContent();
        beginList.ResetContent();
        endList.ResetContent();
        containerCombo.ResetContent();
        attributeCombo.ResetContent();
        ::SetDlgItemTextA(m_hWnd, form::kElementEdit, "");
        ::SetDlgItemTextA(m_hWnd, form::kContentEdit, "");
        return kRulesFormatError;
    }
    FillContextList(*rule);
    std::string text;
    GetElementText(model, rules, rule->element, 0, kElementTextSize, rule->flags, text);
    ::SetDlgItemTextA(m_hWnd, form::kElementEdit, text.c_str());
    RefreshPackets(*rule);
    activePackets = kPacketBeginHead;
    std::string content;
    // A negative element number is one the model does not know. It has no content model, and the
    // box is left empty.
    if (rule->element >= 0) model.ContentModelText(static_cast<uint16_t>(rule->element), content);
    ::SetDlgItemTextA(m_hWnd, form::kContentEdit, content.c_str());
    // The outermost entry is selected only while the two combos are filled, because their refill
    // methods read the selected entry. Then the selection is taken away and the controls stay
    // disabled until the context list receives the focus.
    contextList.SetCurSel(0);
    RefillContainerCombo();
    RefillAttributeCombo();
    for (int id : {form::kContainerCombo, form::kFilterAll, form::kFilterContaining, form::kAttributeCombo})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    contextList.SetCurSel(-1);
    return 0;
}

void CLayout2View::RefreshPackets(RuleRecord& rule) {
    FillPacketList(beginList, rule.begin);
    FillPacketList(endList, rule.end);
}

// Returns a pointer into the rule's context array, or null without a rule or a valid line; index
// is written only on success. The pointer is good until the array is replaced, as OnContainerOk
// does.
ContextEntry* CLayout2View::SelectedEntry(int* index) const {
    RuleRecord* rule = SelectedRule();
    int line = contextList.m_hWnd ? contextList.GetCurSel() : -1;
    if (!rule || line < 0 || line >= rule->contextCount) return nullptr;
    if (index) *index = line;
    return &rule->context[line];
}

void CLayout2View::RefillContainerCombo() {
    ContextEntry* entry = SelectedEntry();
    // With the "containing" filter the combo is filled for the selected entry's element. With the
    // "all" filter, or without an entry, 0 is passed. An unresolved entry has a negative element,
    // for which nothing is looked up and the combo is disabled.
    int element = containerFilter == 1 && entry ? entry->element : 0;
    int code = element < 0 ? kRulesFormatError : FillContainerCombo(containerCombo, model, element);
    containerCombo.EnableWindow(code == 0 && containerCombo.GetCount() > 0);
}

void CLayout2View::RefillAttributeCombo() {
    ContextEntry* entry = SelectedEntry();
    if (!entry || entry->element < 0) {
        attributeCombo.ResetContent();
        return;
    }
    FillAttributeCombo(attributeCombo, model, entry->element);
}

void CLayout2View::UpdateContextButtons() {
    // OnContainerOk puts a new container in front of entry 0, so choosing one makes sense only
    // while the outermost line is selected. Attributes can be added to any entry, and their combo
    // depends only on having lines.
    bool first = contextList.GetCount() > 0 && contextList.GetCurSel() == 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, form::kFilterContaining), first);
    ::EnableWindow(::GetDlgItem(m_hWnd, form::kFilterAll), first);
    containerCombo.EnableWindow(first && containerCombo.GetCount() > 0);
    attributeCombo.EnableWindow(attributeCombo.GetCount() > 0);
}

// Derives the rule's condition count and flag bits from its context, and has to run after a change
// to the entries or their conditions. An unknown element in the last entry sets
// kRuleUnknownElement, in an outer one kRuleUnresolved. An unknown attribute, or a negative value
// that is not free text, sets kRuleUnresolved too. Flag bits outside these groups are kept.
void CLayout2View::RecomputeFlags(RuleRecord& rule) const {
    rule.flags = static_cast<uint8_t>(rule.flags & ~(kRuleUnknownElement | kRuleUnresolved));
    uint16_t total = 0;
    for (int i = 0; i < rule.contextCount; ++i) {
        const ContextEntry& e = rule.context[i];
        if (e.element < 0)
            rule.flags |=
                (i + 1 < rule.contextCount && rule.contextCount > 1) ? kRuleUnresolved : kRuleUnknownElement;
        for (int c = 0; c < e.conditionCount; ++c)
            if (e.conditions[c].attribute < 0 || (e.conditions[c].value < 0 && e.conditions[c].freeText == 0))
                rule.flags |= kRuleUnresolved;
        total = static_cast<uint16_t>(total + e.conditionCount);
    }
    rule.conditionCount = total;
    // No conditions gives kRuleParagraph, conditions on a single entry kRuleCharacter, and
    // conditions among several entries kRuleFrame. Two entries with 0 and 1 conditions have a
    // total of 1 and a contextCount of 2, so the rule becomes kRuleFrame.
    uint8_t kind = total == 0 ? kRuleParagraph : rule.contextCount == 1 ? kRuleCharacter : kRuleFrame;
    rule.flags = static_cast<uint8_t>((rule.flags & ~kRuleTagKinds) | kind);
}

// --- notifications --------------------------------------------------------------------------------

void CLayout2View::OnRuleSelChange() {
    RefreshDetails();
    ruleList.SetFocus();
}

void CLayout2View::OnElementSelChange() {
    int line = elementCombo.GetCurSel();
    std::string content;
    if (line >= 0) model.ContentModelText(LOWORD(elementCombo.GetItemData(line)), content);
    ::SetDlgItemTextA(m_hWnd, form::kContentEdit, content.c_str());
}

void CLayout2View::OnElementOk() {
    int line = elementCombo.GetCurSel();
    if (line < 0) return;
    DWORD data = static_cast<DWORD>(elementCombo.GetItemData(line));
    // The item data holds the element number in the low word and its flags in the high word.
    // Editing is enabled afterwards, because the new rule may be the first one, and a disabled
    // rule list could not take the focus.
    AddRuleForElement(LOWORD(data), HIWORD(data));
    EnableEditing(true);
    Modified();
    RefreshDetails();
    ruleList.SetFocus();
}

// Makes a rule whose context is just its own element, without conditions; that is why the kind is
// kRuleParagraph, as RecomputeFlags would set it. The context array comes from the rule set's
// heap, because other methods free or replace it there. Until the line exists, the record belongs
// to this method, and each failure frees it.
void CLayout2View::AddRuleForElement(int element, int flags) {
    RuleRecord* rule = NewRuleRecord(rules.Heap());
    if (!rule) return;
    rule->element = static_cast<int16_t>(element);
    rule->role = kRoleOrdinary;
    rule->flags = static_cast<uint8_t>(flags + kRuleParagraph);
    rule->context =
        static_cast<ContextEntry*>(HeapAlloc(rules.Heap(), HEAP_ZERO_MEMORY, sizeof(ContextEntry)));
    if (!rule->context) {
        FreeRuleRecord(rules.Heap(), rule);
        return;
    }
    rule->context[0].element = rule->element;
    rule->contextCount = 1;
    int line = AddRuleLine(rule, RuleLineText(*rule));
    if (line < 0) {
        FreeRuleRecord(rules.Heap(), rule);
        return;
    }
    ruleList.SetCurSel(line);
    Modified();
}

void CLayout2View::OnTagOk() {
    SetTag(tagCombo.GetCurSel());
}

void CLayout2View::SetTag(int line) {
    RuleRecord* rule = SelectedRule();
    if (!rule || line < 0) return;
    CString chosen;
    tagCombo.GetLBText(line, chosen);
    std::string text = static_cast<const char*>(chosen);
    auto kind = static_cast<uint8_t>(tagCombo.GetItemData(line));
    // Cuts the kind's text off at its closing bracket and blank. A line without them is taken
    // whole as the name.
    size_t mark = text.find(") ");
    std::string name = mark == std::string::npos ? text : text.substr(mark + 2);
    std::vector<uint8_t> packet = TextPacketBytes(kPacketTag, kind, name);
    // The old tag packets are removed from both blocks before the new one goes in, so choosing a
    // tag again replaces it and does not add a second one. With kind 0 the method stops at the
    // removal. The same packet goes into the begin and the end block.
    RemovePacketsOfKind(kPacketTag, rule->begin);
    RemovePacketsOfKind(kPacketTag, rule->end);
    if (kind != 0) {
        rulesmith::InsertPacket(rules.Heap(), rule->begin, packet.data(),
                                static_cast<uint16_t>(packet.size()), kPacketBeginHead, 2, -1);
        rulesmith::InsertPacket(rules.Heap(), rule->end, packet.data(), static_cast<uint16_t>(packet.size()),
                                kPacketEndHead, 1, -1);
    }
    std::string lineText = SelectedRuleText();
    size_t firstTab = lineText.find('\t'), lastTab = lineText.rfind('\t');
    // Keeps the text up to the first tab and from the last tab on, and replaces what lies between.
    // In "para", tab, "old", tab, "role" the tabs are at 4 and 8, so the first 5 characters and
    // everything from 8 on stay.
    ReplaceSelectedRuleLine(rule,
                            lineText.substr(0, firstTab + 1) + (kind ? text : std::string()) +
                                (lastTab == std::string::npos ? std::string() : lineText.substr(lastTab)));
    RefreshPackets(*rule);
    Modified();
}

void CLayout2View::OnRoleOk() {
    SetRole(roleCombo.GetCurSel());
}

void CLayout2View::SetRole(int line) {
    RuleRecord* rule = SelectedRule();
    if (!rule || line < 0) return;
    rule->role = static_cast<uint8_t>(roleCombo.GetItemData(line));
    int at = ruleList.GetCurSel();
    CString old, role;
    ruleList.GetText(at, old);
    roleCombo.GetLBText(line, role);
    std::string text = static_cast<const char*>(old);
    size_t lastTab = text.rfind('\t');
    // The role is the last column: the text is kept up to and including the last tab, and the new
    // role's text is added. The line then goes back at its old index and is selected again.
    text = text.substr(0, lastTab == std::string::npos ? text.size() : lastTab + 1) +
           static_cast<const char*>(role);
    ruleList.DeleteString(static_cast<UINT>(at));
    AddRuleLine(rule, text, at);
    ruleList.SetCurSel(at);
    Modified();
}

void CLayout2View::OnContainerOk() {
    RuleRecord* rule = SelectedRule();
    int line = containerCombo.GetCurSel();
    if (!rule || line < 0) return;
    // The array is allocated one entry larger and zeroed, so the new outermost entry starts
    // without conditions. The selected rule is unchanged if the allocation fails.
    auto* grown = static_cast<ContextEntry*>(
        HeapAlloc(rules.Heap(), HEAP_ZERO_MEMORY, sizeof(ContextEntry) * (rule->contextCount + 1u)));
    if (!grown) return;
    grown[0].element = static_cast<int16_t>(LOWORD(containerCombo.GetItemData(line)));
    // The old entries move up by one place. They are copied bytewise, so their pointers to
    // condition arrays pass to the new entries; only the old entry array may be freed, not the
    // conditions.
    if (rule->contextCount) std::memcpy(grown + 1, rule->context, sizeof(ContextEntry) * rule->contextCount);
    if (rule->context) HeapFree(rules.Heap(), 0, rule->context);
    rule->context = grown;
    ++rule->contextCount;
    RecomputeFlags(*rule);
    Modified();
    FillContextList(*rule);
    contextList.SetCurSel(0);
    RefillContainerCombo();
    RefillAttributeCombo();
    UpdateContextButtons();
}

void CLayout2View::OnAttributeOk() {
    RuleRecord* rule = SelectedRule();
    int index = 0;
    ContextEntry* entry = SelectedEntry(&index);
    int line = attributeCombo.GetCurSel();
    if (!rule || !entry || line < 0) return;
    DWORD data = static_cast<DWORD>(attributeCombo.GetItemData(line));
    AttributeCondition condition;
    condition.attribute = static_cast<int16_t>(LOWORD(data));
    // The model decides how a value is kept. For a list attribute it is the number chosen in the
    // dialog; otherwise the text goes into valuePool, value is its id there, and freeText is set
    // to tell the two apart.
    if (model.IsListAttribute(LOWORD(data))) {
        CValueListDlg dialog(this, model, LOWORD(data));
        dialog.DoModal();
        condition.value = static_cast<int16_t>(dialog.value);
        condition.options = static_cast<uint8_t>(dialog.flags);
    } else {
        CTextDlg dialog(IDD_VALUE_TEXT, this);
        dialog.DoModal();
        int code = 0;
        condition.value = PoolNameId(rules.Heap(), rules.valuePool, dialog.text, &code);
        condition.freeText = 1;
    }
    // An entry holds at most one condition per attribute when they are added here: a second choice
    // of the same attribute overwrites the first in its place, and only a new attribute makes the
    // array grow.
    int existing = -1;
    for (int c = 0; c < entry->conditionCount; ++c)
        if (entry->conditions[c].attribute == condition.attribute) existing = c;
    if (existing >= 0) {
        entry->conditions[existing] = condition;
    } else {
        auto* grown = static_cast<AttributeCondition*>(HeapAlloc(
            rules.Heap(), HEAP_ZERO_MEMORY, sizeof(AttributeCondition) * (entry->conditionCount + 1u)));
        if (!grown) return;
        if (entry->conditionCount)
            std::memcpy(grown, entry->conditions, sizeof(AttributeCondition) * entry->conditionCount);
        if (entry->conditions) HeapFree(rules.Heap(), 0, entry->conditions);
        entry->conditions = grown;
        entry->conditions[entry->conditionCount++] = condition;
    }
    RecomputeFlags(*rule);
    Modified();
    FillContextList(*rule);
    contextList.SetCurSel(index);
}

void CLayout2View::RemoveCondition(int i) {
    RuleRecord* rule = SelectedRule();
    int index = 0;
    ContextEntry* entry = SelectedEntry(&index);
    // The index comes from a menu command and is checked against the entry now selected.
    if (!rule || !entry || i < 0 || i >= entry->conditionCount) return;
    // Closes the gap left by condition i. With 4 conditions and i = 1, the 2 behind it move down
    // by one; for the last condition nothing is moved. The ranges overlap, hence memmove.
    std::memmove(entry->conditions + i, entry->conditions + i + 1,
                 sizeof(AttributeCondition) * static_cast<size_t>(entry->conditionCount - i - 1));
    // An entry without conditions has a null pointer, not an empty allocation. The code that adds
    // a condition tests the pointer before freeing it.
    if (--entry->conditionCount == 0) {
        HeapFree(rules.Heap(), 0, entry->conditions);
        entry->conditions = nullptr;
    }
    RecomputeFlags(*rule);
    FillContextList(*rule);
    contextList.SetCurSel(index);
    Modified();
}

void CLayout2View::EditCondition(int i) {
    RuleRecord* rule = SelectedRule();
    int index = 0;
    ContextEntry* entry = SelectedEntry(&index);
    if (!rule || !entry || i < 0 || i >= entry->conditionCount) return;
    AttributeCondition& c = entry->conditions[i];
    // An attribute the model does not know has a negative number and cannot be looked up, so its
    // value is edited as free text.
    if (c.attribute >= 0 && model.IsListAttribute(static_cast<uint16_t>(c.attribute))) {
        CValueListDlg dialog(this, model, c.attribute);
        if (dialog.DoModal() != IDOK) return;
        c.value = static_cast<int16_t>(dialog.value);
        c.freeText = 0;
        c.options = static_cast<uint8_t>(c.options + dialog.flags);
    } else {
        CTextDlg dialog(IDD_VALUE_TEXT, this);
        const char* old = PoolName(rules.valuePool, c.value);
        dialog.text = old ? old : "";
        if (dialog.DoModal() != IDOK) return;
        int code = 0;
        int16_t id = PoolNameId(rules.Heap(), rules.valuePool, dialog.text, &code);
        // When the pool cannot take the text, the condition keeps its old value and the document
        // is not marked modified.
        if (code) return;
        c.value = id;
        c.freeText = 1;
        c.options = static_cast<uint8_t>(c.options & ~0x02);
    }
    RecomputeFlags(*rule);
    FillContextList(*rule);
    contextList.SetCurSel(index);
    Modified();
}

void CLayout2View::OnFilterContaining() {
    containerFilter = 1;
    RefillContainerCombo();
    UpdateContextButtons();
}

void CLayout2View::OnFilterAll() {
    containerFilter = 0;
    RefillContainerCombo();
    UpdateContextButtons();
}

void CLayout2View::OnContextSelChange() {
    // The combos are refilled first, because UpdateContextButtons looks at their line counts. It
    // also has to have the last word: RefillContainerCombo enables its combo for any entry, and
    // UpdateContextButtons disables it again unless the outermost line is selected.
    RefillContainerCombo();
    RefillAttributeCombo();
    UpdateContextButtons();
}

void CLayout2View::OnContextFocus() {
    // Undoes the disabling done by RefreshDetails, now that an entry can be chosen.
    for (int id : {form::kContainerCombo, form::kAttributeCombo, form::kFilterContaining, form::kFilterAll})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    RefillContainerCombo();
    RefillAttributeCombo();
}

void CLayout2View::OnBeginFocus() {
    // activePackets remembers which packet list was focused last, since a dialog opened by a
    // command takes the focus away. ActiveBlock and ActiveList follow it, so the commands work on
    // the matching block and list.
    activePackets = kPacketBeginHead;
}

void CLayout2View::OnEndFocus() {
    activePackets = kPacketEndHead;
}

void CLayout2View::OnBeginKillFocus() {
    beginList.SetCurSel(-1);
}

void CLayout2View::OnEndKillFocus() {
    endList.SetCurSel(-1);
}

void CLayout2View::OnPacketDblClk() {
    OnEditPacket();
}

// Handles the commands of the menu entries filled in at run time, which have ranges of 16 ids and
// no lines in the message map. With pHandlerInfo set, MFC only asks who would handle the command,
// so nothing may be carried out then.
BOOL CLayout2View::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        if (nID >= CMD_REMOVE_CONDITION && nID < CMD_REMOVE_CONDITION + 16) {
            RemoveCondition(static_cast<int>(nID - CMD_REMOVE_CONDITION));
            return TRUE;
        }
        if (nID >= CMD_EDIT_CONDITION && nID < CMD_EDIT_CONDITION + 16) {
            EditCondition(static_cast<int>(nID - CMD_EDIT_CONDITION));
            return TRUE;
        }
        // Publications are counted from 1, so the range starts one above its base, while the
        // condition ranges start at the base with index 0.
        if (nID > CMD_PUBLICATION && nID <= CMD_PUBLICATION + 16) {
            ChoosePublication(static_cast<int>(nID - CMD_PUBLICATION));
            return TRUE;
        }
    }
    return CFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CLayout2View::ChoosePublication(int index) {
    CDtpDispatch* dtp = nullptr;
    if (!ConnectDtp(dtp)) return;
    CMainFrame* frame = RulesFrame();
    if (frame && frame->publicationId + 32807 != CMD_PUBLICATION + index &&
        AfxMessageBox(ResString(IDS_CHANGE_PUBLICATION).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
        ReleaseDtp(dtp);
        return;
    }
    std::string name;
    long id = -1;
    bool ok = dtp->SelectPublication(index) && dtp->CurrentPublication(name, id);
    // The connection is released before the result is looked at, so the failing path does not keep
    // it.
    ReleaseDtp(dtp);
    if (!ok) return;
    if (frame) {
        frame->publicationName = name;
        frame->publicationId = id;
    }
    // Save writes the publication's name into the rules file, so another publication is a change
    // to the document. The tags are filled before editing is enabled, because EnableEditing turns
    // the tag combo on only when it has lines.
    Modified();
    FillTagList();
    EnableEditing(true);
    RefreshDetails();
}

// --- rule commands ----------------------------------------------------------------------------------

void CLayout2View::OnDeleteRule() {
    int line = ruleList.GetCurSel();
    if (line < 0) return;
    RuleRecord* rule = static_cast<RuleRecord*>(ruleList.GetItemDataPtr(line));
    ruleList.DeleteString(static_cast<UINT>(line));
    // The record is not freed: it passes from the line to the ring, from which OnRestoreRule can
    // take it back.
    ring.Put(rule);
    ruleList.SetCurSel(line > 0 ? line - 1 : 0);
    // With the last rule gone the count is 0, and this call disables the editing controls although
    // it passes true.
    EnableEditing(true);
    RefreshDetails();
    Modified();
}

void CLayout2View::OnRestoreRule() {
    RuleRecord* rule = ring.Restore();
    if (!rule) return;
    // The ring hands over the record only, so the line's text is built anew. The record belongs to
    // this method until a line holds it, and is freed when none can be added.
    int line = AddRuleLine(rule, RuleLineText(*rule));
    if (line < 0) {
        FreeRuleRecord(rules.Heap(), rule);
        ShowMessageId(IDS_RESTORE_FAILED);
        return;
    }
    ruleList.SetCurSel(line);
    EnableEditing(true);
    RefreshDetails();
    Modified();
}

// The copy is a record of its own on the same heap. It gets its own line and is selected, so the
// next edits go to the copy and not to the rule it was made from.
void CLayout2View::OnDuplicateRule() {
    RuleRecord* rule = SelectedRule();
    RuleRecord* copy = nullptr;
    if (!rule || CopyRuleRecord(rules.Heap(), *rule, &copy) != kRulesOk) return;
    int line = AddRuleLine(copy, RuleLineText(*copy));
    if (line < 0) {
        FreeRuleRecord(rules.Heap(), copy);
        return;
    }
    ruleList.SetCurSel(line);
    RefreshDetails();
    Modified();
}

void CLayout2View::OnChangeElement() {
    RuleRecord* rule = SelectedRule();
    if (!rule) return;
    CElementDlg dialog(this, model, rules);
    if (dialog.DoModal() != IDOK || rule->contextCount == 0) return;
    rule->flags = static_cast<uint8_t>((rule->flags & ~0x18) | (dialog.flags & ~0x10));
    // The last context entry is the rule's own element, and rule->element repeats it, so both are
    // set together. The entry's conditions name attributes of the old element and are dropped with
    // it.
    ContextEntry& own = rule->context[rule->contextCount - 1];
    own.element = static_cast<int16_t>(dialog.element);
    rule->element = own.element;
    if (own.conditions) HeapFree(rules.Heap(), 0, own.conditions);
    own.conditions = nullptr;
    own.conditionCount = 0;
    int line = ruleList.GetCurSel();
    ruleList.DeleteString(static_cast<UINT>(line));
    // The flags come before the line's text, because RuleLineText uses them. The line is added
    // without a position and may land elsewhere in the list, so the index returned is the one to
    // select.
    RecomputeFlags(*rule);
    line = AddRuleLine(rule, RuleLineText(*rule));
    if (line < 0) {
        FreeRuleRecord(rules.Heap(), rule);
    } else {
        ruleList.SetCurSel(line);
    }
    RefreshDetails();
    Modified();
}

void CLayout2View::OnRoles() {
    CRolesDlg dialog(this, model, rules);
    if (dialog.DoModal() != IDOK) return;
    Modified();
    RefreshDetails();
}

void CLayout2View::OnRemoveContext() {
    RuleRecord* rule = SelectedRule();
    if (!rule || RemoveOutermostContext(rules.Heap(), *rule) != kRulesOk) return;
    // Conditions of the removed entry no longer count, so the total and the rule's kind may
    // change.
    RecomputeFlags(*rule);
    FillContextList(*rule);
    contextList.SetCurSel(0);
    Modified();
}

// --- packets ------------------------------------------------------------------------------------------

BlockDesc& CLayout2View::ActiveBlock(RuleRecord& rule) {
    return activePackets == kPacketEndHead ? rule.end : rule.begin;
}

CListBox& CLayout2View::ActiveList() {
    return activePackets == kPacketEndHead ? endList : beginList;
}

void CLayout2View::InsertPacket(const std::vector<uint8_t>& packet) {
    RuleRecord* rule = SelectedRule();
    if (!rule) return;
    CListBox& list = ActiveList();
    int line = list.GetCurSel();
    // The new packet goes behind the selected one. The packet's index is read from the item data,
    // since packets without a line would make the line number too small: a line for packet 2 gives
    // position 3. Without a selected line, -1 is passed.
    int position = line >= 0 ? static_cast<int>(HIWORD(list.GetItemData(line))) + 1 : -1;
    int mode = activePackets == kPacketEndHead ? 12 : 9;
    // The qualified name is needed, because inside the class the plain name would find this method
    // and not the function of the namespace.
    rulesmith::InsertPacket(rules.Heap(), ActiveBlock(*rule), packet.data(),
                            static_cast<uint16_t>(packet.size()), static_cast<uint16_t>(activePackets), mode,
                            position);
    RefreshPackets(*rule);
    Modified();
}

void CLayout2View::OnInsertMarker() {
    // A marker has no content. The packet is only a head with its kind and size, and the rest
    // stays zero.
    std::vector<uint8_t> p(kPacketHeadSize, 0);
    SetMemoryWord(p.data(), 0, kPacketMarker);
    SetMemoryWord(p.data(), 2, kPacketHeadSize);
    InsertPacket(p);
}

void CLayout2View::OnInsertAttribute() {
    RuleRecord* rule = SelectedRule();
    if (!rule) return;
    CConditionDlg dialog(this, model, rules, *rule);
    if (dialog.DoModal() != IDOK) return;
    InsertPacket(std::vector<uint8_t>(dialog.packet, dialog.packet + sizeof dialog.packet));
}

void CLayout2View::OnInsertText() {
    CTextDlg dialog(IDD_TEXT, this);
    if (dialog.DoModal() != IDOK) return;
    std::string text = static_cast<const char*>(dialog.text);
    // Longer text is cut, so a text packet has at most 8 + 250 + 1 = 259 bytes. OnEditPacket
    // applies the same limit.
    if (text.size() > 250) text.resize(250);
    InsertPacket(TextPacketBytes(kPacketText, 0, text));
}

void CLayout2View::OnDeletePacket() {
    RuleRecord* rule = SelectedRule();
    CListBox& list = ActiveList();
    int line = list.GetCurSel();
    if (!rule || line < 0) return;
    RemovePacketAt(rules.Heap(), HIWORD(list.GetItemData(line)), ActiveBlock(*rule));
    RefreshPackets(*rule);
    // RefreshPackets has emptied and refilled the list, so the selection is set again, on the line
    // before the deleted one or on the first.
    ActiveList().SetCurSel(line > 0 ? line - 1 : 0);
    Modified();
}

void CLayout2View::OnEditPacket() {
    RuleRecord* rule = SelectedRule();
    CListBox& list = ActiveList();
    int line = list.GetCurSel();
    if (!rule || line < 0) return;
    // Kind and position are read before a dialog opens: the dialog takes the focus from the list,
    // and losing the focus clears the selection.
    DWORD data = static_cast<DWORD>(list.GetItemData(line));
    int position = HIWORD(data);
    std::vector<uint8_t> packet;
    if (LOWORD(data) == kPacketText) {
        CTextDlg dialog(IDD_TEXT, this);
        dialog.text = reinterpret_cast<const char*>(PacketAt(ActiveBlock(*rule), position)) + 8;
        if (dialog.DoModal() != IDOK) return;
        std::string text = static_cast<const char*>(dialog.text);
        if (text.size() > 250) text.resize(250);
        packet = TextPacketBytes(kPacketText, 0, text);
    } else if (LOWORD(data) == kPacketAttributeText) {
        CConditionDlg dialog(this, model, rules, *rule);
        if (dialog.DoModal() != IDOK) return;
        packet.assign(dialog.packet, dialog.packet + sizeof dialog.packet);
    } else {
        return;
    }
    BlockDesc& block = ActiveBlock(*rule);
    // An edited packet may differ in size, so it is taken out and inserted anew. It happens only
    // after the dialog was confirmed, and a cancelled edit leaves the block untouched.
    RemovePacketAt(rules.Heap(), position, block);
    int mode = activePackets == kPacketEndHead ? 12 : 9;
    // The count is the one after the removal. Of 3 packets, number 1 goes back to position 1, as 1
    // < 2. Number 2 was the last; its position no longer exists in the block, and -1 is passed.
    rulesmith::InsertPacket(rules.Heap(), block, packet.data(), static_cast<uint16_t>(packet.size()),
                            static_cast<uint16_t>(activePackets), mode,
                            position < block.count ? position : -1);
    RefreshPackets(*rule);
    Modified();
}

namespace {

// Exchanges packets a and a + 1 of a block.
void SwapWithNext(HANDLE heap, BlockDesc& block, uint16_t headKind, int a) {
    const uint8_t* p = PacketAt(block, a);
    if (!p || !PacketAt(block, a + 1)) return;
    // The bytes are copied first, because p points into the block that the removal changes.
    std::vector<uint8_t> moved(p, p + PacketSizeOf(p));
    if (RemovePacketAt(heap, a, block) != kRulesOk) return;
    // Moves the taken packet one place further. With 4 packets and a = 1, 3 remain and 2 < 3, so
    // it goes to position 2 and the order is 0, 2, 1, 3. With a = 2 position 3 does not exist
    // among the 3 left, and -1 is passed.
    InsertPacket(heap, block, moved.data(), static_cast<uint16_t>(moved.size()), headKind, 9,
                 a + 1 < block.count ? a + 1 : -1);
}

} // namespace

void CLayout2View::OnPacketUp() {
    RuleRecord* rule = SelectedRule();
    CListBox& list = ActiveList();
    int line = list.GetCurSel();
    if (!rule || line < 1) return;
    int above = HIWORD(list.GetItemData(line - 1));
    // Moving the selected packet up is done by moving the packet of the line above down. The list
    // is refilled after that, and the selection follows the packet to its new line.
    SwapWithNext(rules.Heap(), ActiveBlock(*rule), static_cast<uint16_t>(activePackets), above);
    RefreshPackets(*rule);
    ActiveList().SetCurSel(line - 1);
    Modified();
}

void CLayout2View::OnPacketDown() {
    RuleRecord* rule = SelectedRule();
    CListBox& list = ActiveList();
    int line = list.GetCurSel();
    // The last line has no line below to change places with. A selection of -1 is refused as well.
    if (!rule || line < 0 || line + 1 >= list.GetCount()) return;
    SwapWithNext(rules.Heap(), ActiveBlock(*rule), static_cast<uint16_t>(activePackets),
                 HIWORD(list.GetItemData(line)));
    RefreshPackets(*rule);
    ActiveList().SetCurSel(line + 1);
    Modified();
}

void CLayout2View::OnExportReport() {
    ExportRulesReport(*this, false);
}

// --- command states --------------------------------------------------------------------------------

void CLayout2View::OnUpdateHasRules(CCmdUI* ui) {
    ui->Enable(ruleList.m_hWnd && ruleList.GetCount() > 0);
}

void CLayout2View::OnUpdateRuleFocus(CCmdUI* ui) {
    ui->Enable(ruleList.GetCount() > 0 && Focused() == form::kRuleList);
}

void CLayout2View::OnUpdateRestore(CCmdUI* ui) {
    ui->Enable(Focused() == form::kRuleList && ring.CanRestore());
}

void CLayout2View::OnUpdateLogicLoaded(CCmdUI* ui) {
    ui->Enable(model.IsLogicLoaded());
}

void CLayout2View::OnUpdateRemoveContext(CCmdUI* ui) {
    ui->Enable(Focused() == form::kContextList && contextList.GetCount() > 1 && contextList.GetCurSel() == 0);
}

void CLayout2View::OnUpdatePacketFocus(CCmdUI* ui) {
    int f = Focused();
    ui->Enable(f == form::kBeginList || f == form::kEndList);
}

void CLayout2View::OnUpdatePacketLines(CCmdUI* ui) {
    int f = Focused();
    ui->Enable((f == form::kBeginList || f == form::kEndList) && ActiveList().GetCount() > 0);
}

void CLayout2View::OnUpdateEditPacket(CCmdUI* ui) {
    int f = Focused();
    int line = ActiveList().GetCurSel();
    // Without a selected line the kind is 0 and the command stays off. Only the two kinds
    // OnEditPacket has a dialog for can be edited.
    int kind = line >= 0 ? LOWORD(ActiveList().GetItemData(line)) : 0;
    ui->Enable((f == form::kBeginList || f == form::kEndList) &&
               (kind == kPacketText || kind == kPacketAttributeText));
}

void CLayout2View::OnUpdatePacketUp(CCmdUI* ui) {
    int f = Focused();
    ui->Enable((f == form::kBeginList || f == form::kEndList) && ActiveList().GetCount() > 1 &&
               ActiveList().GetCurSel() > 0);
}

void CLayout2View::OnUpdatePacketDown(CCmdUI* ui) {
    int f = Focused();
    int line = ActiveList().GetCurSel();
    ui->Enable((f == form::kBeginList || f == form::kEndList) && ActiveList().GetCount() > 1 && line >= 0 &&
               line + 1 < ActiveList().GetCount());
}

// --- printing: the rule lines across as many pages as they need --------------------------------------

BOOL CLayout2View::OnPreparePrinting(CPrintInfo* pInfo) {
    // printedLines is the index of the next rule line to print and carries over from page to page.
    // It is reset here and again in OnBeginPrinting, so each print run starts at the first rule.
    printedLines = 0;
    pInfo->m_bContinuePrinting = TRUE;
    return DoPreparePrinting(pInfo);
}

void CLayout2View::OnBeginPrinting(CDC*, CPrintInfo*) {
    printedLines = 0;
}

void CLayout2View::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    CFormView::OnPrepareDC(pDC, pInfo);
    // The number of pages is not known beforehand, so printing goes on while lines are left. The
    // flag has to be set after the base class call, which ends printing after the first page when
    // no page count was given. pInfo is null when the form is drawn on the screen.
    if (pInfo) pInfo->m_bContinuePrinting = ruleList.GetCount() > 0 && printedLines < ruleList.GetCount();
}

void CLayout2View::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    TEXTMETRICA tm{};
    pDC->GetTextMetrics(&tm);
    int lineHeight = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
    int y = pInfo->m_rectDraw.top;
    // A line is printed only if it fits whole. With a page from 0 to 1000 and a line height of 60,
    // 16 lines end at 960, and the 17th would reach 1020, so it starts the next page.
    while (printedLines < ruleList.GetCount() && y + lineHeight <= pInfo->m_rectDraw.bottom) {
        CString text;
        ruleList.GetText(printedLines, text);
        // No tab stops are given, so the columns fall on the default stops of eight average
        // characters, counted from the left edge of the page area, and not on those of the rule
        // list.
        pDC->TabbedTextOut(pInfo->m_rectDraw.left, y, text, text.GetLength(), 0, nullptr,
                           pInfo->m_rectDraw.left);
        y += lineHeight;
        ++printedLines;
    }
}
