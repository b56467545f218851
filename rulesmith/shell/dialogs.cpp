// The dialogs of rulesmith: logic file, new rules, publication, element, attribute condition,
// element roles, the two text dialogs, the value list and the default directory; and the list
// fillers they share with the form.
#include "shell.h"

#include "dtpclient.h"
#include "resource.h"
#include "ruletext.h"

#include "win32/win32.h"

#include <cstring>

namespace {

// Feeds lists from the logic model, the rule set and the publishing application, and hands the
// user's choice back through dialog members that the caller reads after DoModal. Lines made by the
// model fillers carry an index in the low word of their item data and a flag or type in the high
// word, so a choice is recovered without looking at its text. Recent logic files are shared
// through the application object. Role edits gather in a copy and reach the rule set on OK.
constexpr size_t kLogicPathMax = 156;
const char* const kLogicFilter = "Logic Files (*.lgc)|*.lgc||";

// Adds a line to a list or combo box with its item data; 25 or 5 when refused.
int AddLine(CWnd& list, bool combo, const std::string& text, DWORD_PTR data) {
    HWND h = list.m_hWnd;
    // The message returns the index of the new line, which in a sorted box need not be the last,
    // so the item data goes to exactly that line.
    LRESULT at =
        ::SendMessageA(h, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The space error is tested first because it is negative too and would otherwise be reported
    // as a list error.
    if (at == LB_ERRSPACE || at == CB_ERRSPACE) return rulesmith::kRulesNoMemory;
    if (at < 0) return rulesmith::kRulesListError;
    ::SendMessageA(h, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at),
                   static_cast<LPARAM>(data));
    return 0;
}

void Reset(CWnd& list, bool combo) {
    ::SendMessageA(list.m_hWnd, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}

void SelectFirst(CWnd& list, bool combo) {
    ::SendMessageA(list.m_hWnd, combo ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH + 1] = "";
    // Relative names resolve against the current directory, which the default directory setting
    // may have changed.
    if (path.empty() || !GetFullPathNameA(path.c_str(), sizeof full, full, nullptr)) return path;
    return full;
}

// Fills a logic-file combo from the recent list (the given path added to it first).
void FillLogicCombo(CComboBox& combo, const CString& path) {
    CLayout2App* app = RulesApp();
    // Add puts a path at the head of the recent list, so the preset file leads the lines added
    // below.
    if (!path.IsEmpty()) {
        app->AddRecentLogic(FullPath(static_cast<const char*>(path)));
        app->AddRecentLogic(static_cast<const char*>(path));
    }
    combo.ResetContent();
    // GetSize counts slots, and unused ones are empty strings that would show as blank lines.
    if (app->recentLogic)
        for (int i = 0; i < app->recentLogic->GetSize(); ++i)
            if (!(*app->recentLogic)[i].IsEmpty()) combo.AddString((*app->recentLogic)[i]);
    combo.SetCurSel(0);
}

bool BrowseLogic(CWnd* parent, CString& path) {
    CFileDialog dialog(TRUE, "lgc", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kLogicFilter, parent);
    // Cancel leaves `path` as it was, and the callers then skip writing it back into the controls.
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    return true;
}

// The publications open in the application into a list, a first line of string 1139 with id 0
// on top; false when the application cannot be reached.
bool FillPublications(CListBox& list) {
    std::vector<DtpPublication> pubs;
    bool reachable = ListPublications(pubs);
    list.ResetContent();
    for (const DtpPublication& p : pubs) {
        int at = list.AddString(p.name.c_str());
        if (at >= 0) list.SetItemData(at, static_cast<DWORD_PTR>(p.id));
    }
    list.InsertString(0, ResString(IDS_NO_TAG).c_str());
    list.SetItemData(0, 0);
    return reachable;
}

// Makes the publication with `id` current in the application; false when not reachable.
bool MakeCurrent(long id) {
    CDtpDispatch* dtp = nullptr;
    if (!ConnectDtp(dtp)) return false;
    long count = 0;
    bool ok = dtp->PublicationCount(count);
    // Selects the publications in turn, counting from 1, and reads the id of each once it is
    // current. If the second one has the id, 1 and 2 are selected and the loop stops, leaving 2
    // current. A failed call ends the search with false.
    for (long i = 1; ok && i <= count; ++i) {
        std::string name;
        long pubId = -1;
        ok = dtp->SelectPublication(i) && dtp->CurrentPublication(name, pubId);
        if (ok && pubId == id) break;
    }
    ReleaseDtp(dtp);
    return ok;
}

} // namespace

// --- list fillers ------------------------------------------------------------------------------

int FillElementList(CWnd& list, bool combo, const rulesmith::LogicModel& model, bool rootMark) {
    // The box is emptied before the model is tested, so without a loaded logic no lines of an
    // earlier one remain.
    Reset(list, combo);
    if (!model.IsLogicLoaded()) return rulesmith::kRulesFormatError;
    for (uint16_t e = model.FirstRealElement(); e < model.ElementCount(); ++e) {
        std::string text = model.ElementName(e) ? model.ElementName(e) : "";
        if (rootMark && e == model.RootElement()) text += " [ROOT]";
        // Element 12 declared empty gives the item data 0x0008000C, which CElementDlg::OnOK takes
        // apart. The index has to travel with the line, because the line number differs from it as
        // soon as the first real element is not 0 or the box is sorted.
        DWORD high = (model.ElementFlags(e) & rulesmith::kDeclaredEmpty) ? 8 : 0;
        if (int code = AddLine(list, combo, text, MAKELONG(e, high))) return code;
    }
    SelectFirst(list, combo);
    return 0;
}

int FillContainerCombo(CComboBox& combo, const rulesmith::LogicModel& model, int element) {
    combo.ResetContent();
    if (!model.IsLogicLoaded() || element >= model.ElementCount()) return rulesmith::kRulesFormatError;
    for (uint16_t e = model.FirstRealElement(); e < model.ElementCount(); ++e) {
        // An element of 0 or below sets no filter and lists each real element; above 0, the
        // elements that can contain it are listed.
        if (element > 0 && !model.CanContain(e, static_cast<uint16_t>(element))) continue;
        DWORD high = (model.ElementFlags(e) & rulesmith::kDeclaredEmpty) ? 8 : 0;
        if (int code = AddLine(combo, true, model.ElementName(e), MAKELONG(e, high))) return code;
    }
    combo.SetCurSel(0);
    return 0;
}

int FillAttributeCombo(CComboBox& combo, const rulesmith::LogicModel& model, int element) {
    combo.ResetContent();
    if (!model.IsLogicLoaded() || element < 0 || element >= model.ElementCount())
        return rulesmith::kRulesFormatError;
    // The attributes of an element are numbered in one run: first 40 and count 3 give 40, 41 and
    // 42. The item data holds this model-wide number, not the place in the run, with the low byte
    // of the type above it.
    uint16_t first = model.ElementFirstAttribute(static_cast<uint16_t>(element));
    for (uint16_t i = 0; i < model.ElementAttributeCount(static_cast<uint16_t>(element)); ++i) {
        uint16_t a = static_cast<uint16_t>(first + i);
        DWORD type = static_cast<DWORD>(model.AttributeType(a) & 0xFF);
        if (int code = AddLine(combo, true, model.AttributeName(a), MAKELONG(a, type))) return code;
    }
    combo.SetCurSel(0);
    return 0;
}

int FillValueList(CListBox& list, const rulesmith::LogicModel& model, int attribute) {
    list.ResetContent();
    if (!model.IsLogicLoaded() || attribute < 0 || attribute >= model.AttributeCount())
        return rulesmith::kRulesFormatError;
    uint16_t a = static_cast<uint16_t>(attribute);
    for (uint16_t v = 0; v < model.AttributeValueCount(a); ++v) {
        std::string name;
        // The first value without a name ends the list, which still counts as filled.
        if (!model.AttributeValueName(a, v, name)) break;
        // Value 3 as the default gives 0x00020003; CValueListDlg::OnOK returns that as value 3 and
        // flags 2.
        if (int code = AddLine(list, false, name, MAKELONG(v, model.IsDefaultValue(a, v) ? 2 : 0)))
            return code;
    }
    list.SetCurSel(0);
    return 0;
}

// --- dialog 102, logic file ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLogicFileDlg, CDialog)
ON_BN_CLICKED(IDC_BROWSE, &CLogicFileDlg::OnBrowse)
END_MESSAGE_MAP()

void CLogicFileDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LOGIC_COMBO, path);
    DDV_MaxChars(pDX, path, static_cast<int>(kLogicPathMax));
}

BOOL CLogicFileDlg::OnInitDialog() {
    CComboBox combo;
    combo.Attach(::GetDlgItem(m_hWnd, IDC_LOGIC_COMBO));
    // Filled before the base call, because CDialog::OnInitDialog runs the data exchange that
    // writes `path` into the edit field. Filling the combo afterwards would clear that text.
    FillLogicCombo(combo, path);
    // Detached because a wrapper that still holds the handle destroys the window in its
    // destructor.
    combo.Detach();
    CDialog::OnInitDialog();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_LOGIC_COMBO));
    // FALSE tells Windows that the focus was set here; with TRUE it would go to the default
    // control instead.
    return FALSE;
}

void CLogicFileDlg::OnBrowse() {
    UpdateData(TRUE);
    if (BrowseLogic(this, path)) UpdateData(FALSE);
}

void CLogicFileDlg::OnOK() {
    // A text over the limit fails the exchange and keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    path = FullPath(static_cast<const char*>(path)).c_str();
    // CDialog::OnOK is not called, since its own data exchange would put the typed text back over
    // the full path.
    EndDialog(IDOK);
}

// --- dialog 154, new rules ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewRulesDlg, CDialog)
ON_BN_CLICKED(IDC_BROWSE, &CNewRulesDlg::OnBrowse)
ON_CBN_EDITCHANGE(IDC_LOGIC_COMBO, &CNewRulesDlg::OnEditChange)
END_MESSAGE_MAP()

void CNewRulesDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LOGIC_COMBO, path);
    DDV_MaxChars(pDX, path, static_cast<int>(kLogicPathMax));
}

BOOL CNewRulesDlg::OnInitDialog() {
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_PUBLICATION_LIST));
    CComboBox combo;
    combo.Attach(::GetDlgItem(m_hWnd, IDC_LOGIC_COMBO));
    CDtpDispatch* dtp = nullptr;
    // A trial connection, released at once; FillPublications makes its own. When it fails, neither
    // box gets lines, which OnOK recognises by the empty list.
    reachable = ConnectDtp(dtp) != 0;
    ReleaseDtp(dtp);
    CString current = path;
    if (reachable) {
        FillPublications(list);
        int line = list.FindStringExact(-1, publicationName);
        list.SetCurSel(line >= 0 && !publicationName.IsEmpty() ? line : 0);
        FillLogicCombo(combo, path);
        if (!current.IsEmpty()) combo.AddString(current);
        combo.SetCurSel(0);
    }
    list.Detach();
    combo.Detach();
    CDialog::OnInitDialog();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_LOGIC_COMBO));
    return FALSE;
}

void CNewRulesDlg::OnEditChange() {
    char text[kLogicPathMax + 1] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_LOGIC_COMBO, text, sizeof text);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), text[0] != 0);
}

void CNewRulesDlg::OnBrowse() {
    UpdateData(TRUE);
    if (BrowseLogic(this, path)) UpdateData(FALSE);
}

void CNewRulesDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_PUBLICATION_LIST));
    int count = list.GetCount(), line = list.GetCurSel();
    if (count > 0 && line >= 0) {
        list.GetText(line, publicationName);
        publicationId = static_cast<long>(list.GetItemData(line));
        // Id 0 belongs to the top line, whose text is not the name of a publication.
        if (publicationId == 0) publicationName.Empty();
    }
    list.Detach();
    // No lines means that the application was not reached when the dialog opened. There is no
    // publication to choose then, and the path is accepted as typed.
    if (count <= 0) {
        EndDialog(IDOK);
        return;
    }
    // Id 0 needs no call to the application. For another id, a failed switch ends the dialog as
    // cancelled, so that the caller does not go on with a publication that is not current.
    if (line < 0 || !reachable || (publicationId != 0 && !MakeCurrent(publicationId))) {
        EndDialog(IDCANCEL);
        return;
    }
    path = FullPath(static_cast<const char*>(path)).c_str();
    EndDialog(IDOK);
}

// --- dialog 153, publication ---------------------------------------------------------------------------

BOOL CPublicationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_PUBLICATION_LIST));
    // The result is not needed: without the application the list still holds the line with id 0,
    // and OK on it returns no publication.
    FillPublications(list);
    list.SetCurSel(0);
    list.Detach();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PUBLICATION_LIST));
    return FALSE;
}

void CPublicationDlg::OnOK() {
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_PUBLICATION_LIST));
    int line = list.GetCurSel();
    if (line >= 0) {
        list.GetText(line, publicationName);
        publicationId = static_cast<long>(list.GetItemData(line));
    }
    list.Detach();
    if (line < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    if (publicationId == 0) {
        publicationName.Empty();
        EndDialog(IDOK);
        return;
    }
    EndDialog(MakeCurrent(publicationId) ? IDOK : IDCANCEL);
}

// --- dialog 155, element -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CElementDlg, CDialog)
ON_LBN_DBLCLK(IDC_ELEMENT_LIST, &CElementDlg::OnDblClk)
END_MESSAGE_MAP()

BOOL CElementDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_ELEMENT_LIST));
    // Without a loaded logic the list stays empty; OnOK then finds no selection and cancels.
    FillElementList(list, false, model, false);
    list.Detach();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_ELEMENT_LIST));
    return FALSE;
}

void CElementDlg::OnOK() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_ELEMENT_LIST);
    LRESULT line = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (line < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    DWORD data = static_cast<DWORD>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
    element = LOWORD(data);
    flags = HIWORD(data);
    EndDialog(IDOK);
}

// --- dialog 150, attribute condition ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConditionDlg, CDialog)
ON_LBN_SELCHANGE(IDC_CONDITION_CONTEXT, &CConditionDlg::OnContextChange)
END_MESSAGE_MAP()

BOOL CConditionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_CONDITION_CONTEXT);
    // With a single stop given, tabs fall at each multiple of it, so two tabs per context level
    // indent the lines evenly.
    int tab = 8;
    ::SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    for (int i = 0; i < rule.contextCount; ++i) {
        std::string text;
        rulesmith::GetElementText(model, rules, rule.context[i].element, 2 * i, 256, rulesmith::kTextUnknown,
                                  text);
        LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (at < 0) break;
        // The high word is the distance from the last context entry: three entries get 2, 1 and 0.
        // A negative pool id keeps its 16 bits in the low word, and the int16_t cast in
        // OnContextChange restores the sign.
        DWORD data = MAKELONG(static_cast<uint16_t>(rule.context[i].element), rule.contextCount - 1 - i);
        ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
    }
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(rule.contextCount - 1), 0);
    // Selecting a line by message sends no LBN_SELCHANGE, so the attribute list is filled by a
    // direct call.
    OnContextChange();
    return TRUE;
}

void CConditionDlg::OnContextChange() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_CONDITION_CONTEXT);
    LRESULT line = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    CListBox attributes;
    attributes.Attach(::GetDlgItem(m_hWnd, IDC_CONDITION_ATTRIBUTES));
    attributes.ResetContent();
    bool any = false;
    if (line >= 0) {
        auto element =
            static_cast<int16_t>(LOWORD(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0)));
        // Pool ids are negative and unknown to the model, so they offer no attributes. OK is then
        // disabled, as it is for an element that has none.
        if (element >= 0 && element < model.ElementCount()) {
            uint16_t first = model.ElementFirstAttribute(static_cast<uint16_t>(element));
            for (uint16_t i = 0; i < model.ElementAttributeCount(static_cast<uint16_t>(element)); ++i)
                attributes.AddString(model.AttributeName(static_cast<uint16_t>(first + i)));
            any = attributes.GetCount() > 0;
            attributes.SetCurSel(0);
        }
    }
    attributes.Detach();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), any);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CONDITION_ATTRIBUTES), any);
}

void CConditionDlg::OnOK() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_CONDITION_CONTEXT);
    LRESULT line = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (line < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    DWORD data = static_cast<DWORD>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
    // The packet has its kind at 0, its size at 2, a 1 at byte 4, the element at 5, the distance
    // from the last context entry at 7, a zero word at 9 and the name from 11. Clearing it first
    // leaves zeros behind a short name.
    std::memset(packet, 0, sizeof packet);
    rulesmith::SetMemoryWord(packet, 0, rulesmith::kPacketAttributeText);
    rulesmith::SetMemoryWord(packet, 2, sizeof packet);
    packet[4] = 1;
    rulesmith::SetMemoryWord(packet, 5, LOWORD(data));
    rulesmith::SetMemoryWord(packet, 7, HIWORD(data));
    rulesmith::SetMemoryWord(packet, 9, 0);
    char name[100] = "";
    HWND attributes = ::GetDlgItem(m_hWnd, IDC_CONDITION_ATTRIBUTES);
    LRESULT a = ::SendMessageA(attributes, LB_GETCURSEL, 0, 0);
    // A name of 100 characters or more would overrun the buffer, so it is left out whole and the
    // packet gets an empty name. With its zero, a name takes at most bytes 11 to 110.
    if (a >= 0 && ::SendMessageA(attributes, LB_GETTEXTLEN, static_cast<WPARAM>(a), 0) <
                      static_cast<LRESULT>(sizeof name))
        ::SendMessageA(attributes, LB_GETTEXT, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(name));
    std::memcpy(packet + 11, name, std::strlen(name) + 1);
    EndDialog(IDOK);
}

// --- dialog 142, element roles
// ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRolesDlg, CDialog)
ON_LBN_SELCHANGE(IDC_ROLE_LIST, &CRolesDlg::OnSelChange)
ON_CBN_SELENDOK(IDC_ROLE_COMBO, &CRolesDlg::OnRoleOk)
ON_COMMAND_RANGE(IDC_ROLE_KIND_1, IDC_ROLE_KIND_4, &CRolesDlg::OnKind)
END_MESSAGE_MAP()

namespace {

// ShowKind enables the kind buttons for these roles alone; role 94, for one, leaves them disabled.
bool RoleTakesKind(uint8_t role) {
    return role == 88 || (role >= 90 && role <= 93) || role == 96;
}

std::string RoleLine(const rulesmith::LogicModel& model, const rulesmith::RoleEntry& e) {
    std::string text = model.ElementName(static_cast<uint16_t>(e.element))
                           ? model.ElementName(static_cast<uint16_t>(e.element))
                           : "";
    return text + "\t" + (e.role == rulesmith::kRoleNone ? std::string() : rulesmith::RoleText(e.role));
}

} // namespace

BOOL CRolesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_ROLE_LIST));
    int tab = 105;
    list.SetTabStops(1, &tab);
    entries.clear();
    if (model.IsLogicLoaded())
        for (uint16_t e = model.FirstRealElement(); e < model.ElementCount(); ++e) {
            rulesmith::RoleEntry entry;
            entry.element = static_cast<int16_t>(e);
            // The role-list lookup: members listed under a role are not the element's own entry.
            if (rules.hasRoleTable) rulesmith::FindRoleEntry(rules.roles, entry.element, entry);
            // Line n and entries[n] have to describe the same element, as the handlers use the
            // line number to index the vector. An entry is therefore added after its line was
            // accepted, and the list must keep the order of insertion.
            if (list.AddString(RoleLine(model, entry).c_str()) < 0) break;
            entries.push_back(entry);
        }
    list.SetCurSel(0);
    list.Detach();
    CComboBox combo;
    combo.Attach(::GetDlgItem(m_hWnd, IDC_ROLE_COMBO));
    for (uint8_t role : {uint8_t{100}, uint8_t{87}, uint8_t{94}, uint8_t{89}}) {
        std::string name = rulesmith::RoleText(role);
        if (name.empty()) continue;
        int at = combo.AddString(name.c_str());
        // Roles without a text were skipped, so the position of a line does not tell its role; the
        // code travels as item data.
        if (at >= 0) combo.SetItemData(at, role);
    }
    combo.SetCurSel(0);
    combo.Detach();
    ShowKind();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_ROLE_LIST));
    return FALSE;
}

void CRolesDlg::ShowKind() {
    LRESULT line = ::SendDlgItemMessageA(m_hWnd, IDC_ROLE_LIST, LB_GETCURSEL, 0, 0);
    bool on = line >= 0 && static_cast<size_t>(line) < entries.size() &&
              RoleTakesKind(entries[static_cast<size_t>(line)].role);
    uint8_t flags = on ? entries[static_cast<size_t>(line)].flags : 0;
    for (int id : {IDC_ROLE_KIND_1, IDC_ROLE_KIND_2, IDC_ROLE_KIND_4, IDC_ROLE_KIND_LABEL})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
    // Bit 2 is tested before bit 4, and neither means the first button: flags 0x0A check
    // IDC_ROLE_KIND_2. While the buttons are disabled the flags count as 0, which checks the
    // first.
    int checked = (flags & 2) ? IDC_ROLE_KIND_2 : (flags & 4) ? IDC_ROLE_KIND_4 : IDC_ROLE_KIND_1;
    ::CheckRadioButton(m_hWnd, IDC_ROLE_KIND_1, IDC_ROLE_KIND_4, checked);
}

void CRolesDlg::OnSelChange() {
    ShowKind();
}

void CRolesDlg::OnKind(UINT id) {
    LRESULT line = ::SendDlgItemMessageA(m_hWnd, IDC_ROLE_LIST, LB_GETCURSEL, 0, 0);
    if (line < 0 || static_cast<size_t>(line) >= entries.size()) return;
    rulesmith::RoleEntry& e = entries[static_cast<size_t>(line)];
    // One kind replaces another, so the old bits go first, 0x10 with them. Flags 0x2A become 0x28,
    // and IDC_ROLE_KIND_4 then makes them 0x2C.
    e.flags = static_cast<uint8_t>(e.flags & ~(0x01 | 0x02 | 0x04 | 0x10));
    e.flags |= id == IDC_ROLE_KIND_2 ? 2 : id == IDC_ROLE_KIND_4 ? 4 : 1;
}

// Changes the entry and then its line. A list box cannot alter a text in place, so the line is
// deleted and inserted again at the same index, which keeps it matched to its entry; the selection
// is lost with the old line and has to be set again. The rule set stays untouched until OnOK.
void CRolesDlg::OnRoleOk() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_ROLE_LIST);
    LRESULT line = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    LRESULT pick = ::SendDlgItemMessageA(m_hWnd, IDC_ROLE_COMBO, CB_GETCURSEL, 0, 0);
    if (line < 0 || pick < 0 || static_cast<size_t>(line) >= entries.size()) return;
    rulesmith::RoleEntry& e = entries[static_cast<size_t>(line)];
    e.role = static_cast<uint8_t>(
        ::SendDlgItemMessageA(m_hWnd, IDC_ROLE_COMBO, CB_GETITEMDATA, static_cast<WPARAM>(pick), 0));
    // The kind of the old role is dropped and the other bits stay: 0x2A becomes 0x28.
    e.flags = static_cast<uint8_t>(e.flags & (0x08 | 0x20 | 0x40 | 0x80));
    if (RoleTakesKind(e.role)) e.flags |= 1;
    ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    ::SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(line),
                   reinterpret_cast<LPARAM>(RoleLine(model, e).c_str()));
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    ShowKind();
}

void CRolesDlg::OnOK() {
    // The lines carry no member lists: a role kept marked as having members would take the next
    // element's entry for their count, so the mark goes from every role that can carry one.
    std::vector<rulesmith::RoleEntry> table = entries;
    for (rulesmith::RoleEntry& e : table)
        if (e.role == 95 || e.role == 98 || e.role == 101)
            e.flags = static_cast<uint8_t>(e.flags & ~rulesmith::kRoleHasMembers);
    // Replaces the whole table with one entry per listed element, in list order and including
    // elements without a role.
    rules.roles = std::move(table);
    rules.hasRoleTable = true;
    EndDialog(IDOK);
}

// --- dialogs 148 and 151, text
// ---------------------------------------------------------------------------------

void CTextDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, edit, text);
    // One class serves two dialogs: `edit` names the control in use, and the limit holds for the
    // value text alone.
    if (edit == IDC_VALUE_TEXT) DDV_MaxChars(pDX, text, 100);
}

BOOL CTextDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SendDlgItemMessageA(m_hWnd, edit, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, edit));
    return FALSE;
}

// --- dialog 152, value list
// -----------------------------------------------------------------------------------

BOOL CValueListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListBox list;
    list.Attach(::GetDlgItem(m_hWnd, IDC_VALUE_LIST));
    FillValueList(list, model, attribute);
    list.Detach();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_VALUE_LIST));
    return FALSE;
}

void CValueListDlg::OnOK() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_VALUE_LIST);
    LRESULT line = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (line < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    DWORD data = static_cast<DWORD>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
    value = LOWORD(data);
    flags = HIWORD(data);
    EndDialog(IDOK);
}

// --- dialog 156, default directory
// --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDirectoryDlg, CDialog)
ON_BN_CLICKED(IDC_BROWSE, &CDirectoryDlg::OnBrowse)
END_MESSAGE_MAP()

void CDirectoryDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DIRECTORY_EDIT, folder);
    DDV_MaxChars(pDX, folder, static_cast<int>(kLogicPathMax));
}

BOOL CDirectoryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SendDlgItemMessageA(m_hWnd, IDC_DIRECTORY_EDIT, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_DIRECTORY_EDIT));
    return FALSE;
}

namespace {

// A folder chooser on the open dialog: the name field shows the folder, and accepting takes it.
class CGetDir : public CFileDialog {
  public:
    CGetDir(LPCSTR folder, CWnd* parent)
        : CFileDialog(TRUE, "tgm", nullptr, OFN_EXPLORER | OFN_NOVALIDATE | OFN_HIDEREADONLY,
                      "Rule Files (*.tgm)|*.tgm|All Files (*.*)|*.*||", parent) {
        initial = folder;
        title = ResString(IDS_DIRECTORY_TITLE);
        // m_ofn keeps bare pointers, so both texts live in members; locals of the constructor
        // would be gone when DoModal reads them.
        m_ofn.lpstrInitialDir = initial.c_str();
        m_ofn.lpstrTitle = title.c_str();
    }
    std::string initial, title, chosen;

  protected:
    void OnInitDone() override {
        SetControlText(1, ResString(IDS_DIRECTORY_OK).c_str());
        SetControlText(1090, ResString(IDS_DIRECTORY_LABEL).c_str());
        // Called by hand so that the name field shows a folder before the user moves to another
        // one.
        OnFolderChange();
    }
    void OnFolderChange() override { SetControlText(1152, GetFolderPath()); }
    BOOL OnFileNameOK() override {
        // Read here because the folder can be asked for only while the dialog window exists. The
        // text in the name field is not used.
        chosen = static_cast<const char*>(GetFolderPath());
        if (chosen.size() > 259) chosen.resize(259);
        // FALSE accepts the choice and lets the dialog close; a nonzero result would keep it open.
        return FALSE;
    }
};

} // namespace

void CDirectoryDlg::OnBrowse() {
    // Fetches the typed folder so that the chooser starts there. After a cancel the field keeps
    // what was typed.
    UpdateData(TRUE);
    CGetDir chooser(folder, this);
    if (chooser.DoModal() != IDOK) return;
    folder = chooser.chosen.c_str();
    UpdateData(FALSE);
}
