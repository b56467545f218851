// The notations manager (names and titles row for row, scrolled together; new, edit, delete and
// the attribute list of one) and the notation editor, which works on a copy that OK hands to the
// model.
#include "objdlgs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"

#include "dlgtext.h"
#include "reportdlgs.h"

#include "classlib/commondlg.h"

#include <algorithm>

using namespace dlgtext;

namespace {

// Lets a user browse, add, change and remove the notations of one model. The manager holds the
// selected notation in current and passes the editor the address of that pointer: null there means
// a new notation, anything else the one to change. The editor writes a new notation back through
// the same pointer, so the manager sees the result without another lookup. The list rows carry
// text alone, and a row is turned back into a notation by looking its name up in the model. After
// a change the manager refills both lists, which keeps rows and buttons in step with the model.
enum : int {
    kName = 320,
    kTitle = 321,
    kSystemCheck = 108,
    kSystem = 322,
    kChooseFile = 48,
    kPublicCheck = 109,
    kPublic = 323,
    kSummary = 51,
    kNewCopy = 52,
    // The manager.
    kNames = 512,
    kTitles = 526,
    kScroll = 518,
    kNew = 35,
    kEdit = 42,
    kDelete = 46,
    kAttributes = 23,
};

constexpr const char* kReadOnlyCaption = "        Read-only: cannot edit";

// Only reports the clash; the caller still has to return 0 to turn the input down. The format
// needs one %s, which takes the value.
void Refuse(const char* format, const XString& value) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    ErrorWith(format, value);
}

} // namespace

// --- the editor ----------------------------------------------------------------------------------

CNotationDlg::CNotationDlg(CWnd* parent, QvxCView* view, Notation** slot)
    : KitDialog(IDD_NOTATION, parent, DialogPosition(IDD_NOTATION)), model_(view->GetModel()), slot_(slot) {
    // The copy exists even for a new notation, so the other methods can use it without asking
    // which case they are in. For an existing one, UpdateNotation serves as the copying step, here
    // from the model's object into the copy; ValidateBindings later calls it the other way round.
    copy = new Notation;
    if (*slot_) model_->UpdateNotation(copy, **slot_);
}

// Has something to free only when the dialog ends without OK or Cancel having run; both leave copy
// null, and deleting null does nothing.
CNotationDlg::~CNotationDlg() {
    delete copy;
}

BOOL CNotationDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    if (!*slot_) {
        // A new notation starts with a system identifier and no public one, so the check boxes and
        // fields set below open in that state.
        copy->hasSystem = 1;
        copy->hasPublic = 0;
    } else {
        // Either mark is enough: a single notation can be read-only in a model that is otherwise
        // editable.
        readOnly_ = (*slot_)->readOnly || model_->readOnlyFlag;
        SetItemText(m_hWnd, kName, copy->name);
        SetItemText(m_hWnd, kTitle, copy->title);
        if (copy->hasSystem) SetItemText(m_hWnd, kSystem, copy->systemId);
        if (copy->hasPublic) SetItemText(m_hWnd, kPublic, copy->publicId);
    }
    SetWindowText((std::string("Notations") + (readOnly_ ? kReadOnlyCaption : "")).c_str());
    ::CheckDlgButton(m_hWnd, kSystemCheck, copy->hasSystem ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kPublicCheck, copy->hasPublic ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {kName, kTitle, kSystemCheck, kPublicCheck})
        Enable(m_hWnd, id, !readOnly_);
    // An identifier field needs two conditions, an editable notation and its check box on, so
    // these two stay out of the loop above.
    Enable(m_hWnd, kSystem, !readOnly_ && copy->hasSystem);
    Enable(m_hWnd, kPublic, !readOnly_ && copy->hasPublic);
    if (!readOnly_) SelectText(::GetDlgItem(m_hWnd, kName));
    // The summary is closed off by the model's mark alone. A read-only notation in an editable
    // model can still open it, and the kSummary command then passes the read-only state on.
    if (model_->readOnlyFlag) Enable(m_hWnd, kSummary, false);
    return TRUE;
}

// Flips one identifier, working from the flag in the copy and not from the check box, whose mark
// is then set to match. Switching off also discards the text, so switching on again starts from an
// empty field.
void CNotationDlg::ToggleIdentifier(bool system) {
    int32_t& present = system ? copy->hasSystem : copy->hasPublic;
    XString& identifier = system ? copy->systemId : copy->publicId;
    int check = system ? kSystemCheck : kPublicCheck, edit = system ? kSystem : kPublic;
    if (present) {
        present = 0;
        identifier.Clear();
        ::SetDlgItemTextA(m_hWnd, edit, "");
        ::CheckDlgButton(m_hWnd, check, BST_UNCHECKED);
        Enable(m_hWnd, edit, false);
    } else {
        Enable(m_hWnd, edit, true);
        ::CheckDlgButton(m_hWnd, check, BST_CHECKED);
        identifier = ItemXText(m_hWnd, edit);
        present = 1;
    }
}

BOOL CNotationDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kSystemCheck:
        ToggleIdentifier(true);
        return TRUE;
    case kPublicCheck:
        ToggleIdentifier(false);
        return TRUE;
    case kChooseFile: {
        // Must live until DoModal returns, because lpstrInitialDir points into this string. An
        // empty setting becomes a null pointer, which leaves the starting folder to the system.
        std::string folder = ReadSettingText(IDS_SECTION_INIT, IDS_KEY_DIRECTORY);
        CFileDialog chooser(TRUE, ".exe", "*.exe", OFN_HIDEREADONLY,
                            "Application (*.exe)|*.exe|All Files (*.*)|*.*||", this);
        chooser.m_ofn.lpstrTitle = "System Identifier Selection";
        chooser.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        if (chooser.DoModal() == IDOK) ::SetDlgItemTextA(m_hWnd, kSystem, chooser.GetPathName());
        return TRUE;
    }
    case kSummary: {
        // The list is made on first use, and it belongs to the copy, not to the model's notation.
        if (!copy->comments) copy->comments = new PtrRing<XString>;
        SummaryTextDlg summary(this, nullptr, copy->comments, AppString("Notations Summary"),
                               copy->readOnly || model_->readOnlyFlag);
        summary.DoModal();
        return TRUE;
    }
    case kNewCopy:
        copy->readOnly = 0;
        copy->origin = 0;
        readOnly_ = model_->readOnlyFlag != 0;
        copy->title.Clear();
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        for (int id : {int(IDOK), int(kName), int(kTitle), int(kSystemCheck), int(kPublicCheck)})
            Enable(m_hWnd, id, true);
        // The identifier fields follow the flags of the copy, not the loop above, so a field stays
        // closed while its box is off.
        Enable(m_hWnd, kSystem, copy->hasSystem != 0);
        Enable(m_hWnd, kPublic, copy->hasPublic != 0);
        SelectText(::GetDlgItem(m_hWnd, kTitle));
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

// Checks everything before touching the model: returning 0 rejects the input with the model
// unchanged, and 1 accepts it. On acceptance the copy is either deleted or handed over, so no
// other method may use it afterwards.
int CNotationDlg::ValidateBindings() {
    XString name = ItemXText(m_hWnd, kName), publicId = ItemXText(m_hWnd, kPublic);
    XString systemId = ItemXText(m_hWnd, kSystem), title = ItemXText(m_hWnd, kTitle);
    if (KitDialog::ValidateBindings() != 1) return 0;
    // A blank title takes the name, and this comes before the duplicate check so that the borrowed
    // title is checked too. With name EPS and no title, the title becomes EPS and is refused if
    // another notation already has that title.
    if (Blank(title)) title = name;
    Notation* edited = *slot_;
    // Finding the notation being edited is no clash, otherwise saving it with an unchanged title
    // would be refused. For a new notation edited is null, so any match counts.
    if (Notation* other = model_->FindNotationByTitle(title); other && other != edited) {
        Refuse("Data Type Title [%s] already exists", title);
        return 0;
    }
    copy->title = title;
    // What counts as a valid name depends on the syntax of this model, so the test goes through
    // the model.
    if (!name.Is(model_->Syntax()->name)) {
        ErrorId(IDS_INVALID_NAME);
        return 0;
    }
    if (Notation* other = model_->FindNotationByName(name); other && other != edited) {
        Refuse("Data Type Name [%s] already exists", name);
        return 0;
    }
    copy->name = name;
    copy->hasSystem = ::IsDlgButtonChecked(m_hWnd, kSystemCheck) == BST_CHECKED ? 1 : 0;
    // Text left in the field of an unchecked identifier is not stored.
    copy->systemId = copy->hasSystem ? systemId : XString();
    copy->hasPublic = ::IsDlgButtonChecked(m_hWnd, kPublicCheck) == BST_CHECKED ? 1 : 0;
    copy->publicId = copy->hasPublic ? publicId : XString();

    if (edited) {
        // The model's object is updated in place and keeps its address, so the manager's current
        // pointer stays valid; the copy is then no longer needed.
        if (!model_->UpdateNotation(edited, *copy)) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            Error("Error modifying notation");
        }
        delete copy;
    } else if (model_->FindNotationByName(copy->name) || model_->FindNotationByTitle(copy->title)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        Error("Error adding notation");
        delete copy;
    } else {
        // Ownership passes to the model here, and the slot gives the caller the same object. That
        // is why copy is set to null below without a delete.
        model_->AddNotation(copy);
        *slot_ = copy;
    }
    copy = nullptr;
    return 1;
}

void CNotationDlg::OnCancel() {
    delete copy;
    // Without this the destructor would delete the same object a second time.
    copy = nullptr;
    KitDialog::OnCancel();
}

// --- the manager ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNotationsDlg, KitDialog)
ON_MESSAGE(WM_VSCROLL, &CNotationsDlg::OnScrollMsg)
END_MESSAGE_MAP()

CNotationsDlg::CNotationsDlg(CWnd* parent, QvxCView* view, const XString& name)
    : KitDialog(IDD_NOTATIONS, parent, DialogPosition(IDD_NOTATIONS)), currentName(name), view_(view),
      model_(view->GetModel()) {}

BOOL CNotationsDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    HWND bar = ::GetDlgItem(m_hWnd, kScroll);
    ::SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    ::SetScrollPos(bar, SB_CTL, 0, TRUE);
    // Selects the first row, if there is one, and sets the buttons that depend on a selection.
    Refill(0);
    if (model_->readOnlyFlag) {
        ::SetDlgItemTextA(m_hWnd, kEdit, LoadProgramString(IDS_READ_BUTTON).c_str());
        Enable(m_hWnd, kNew, false);
        Enable(m_hWnd, kDelete, false);
    }
    HWND names = ::GetDlgItem(m_hWnd, kNames);
    RECT client{};
    ::GetClientRect(names, &client);
    int height = 1;
    if (HDC dc = ::GetDC(m_hWnd)) {
        TEXTMETRICA metrics{};
        // Measures with the dialog's own font; a fresh device context would otherwise give the
        // height of its default font. The old font is put back before the context is released.
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
        ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
        height = std::max(1, static_cast<int>(metrics.tmHeight));
    }
    // Counts whole rows: a list 135 pixels high with 13-pixel text gives 10. The lower bounds of 1
    // here and on the height prevent a division by zero and a page of no rows.
    rowsThatFit = std::max(1, static_cast<int>(client.bottom) / height);
    return TRUE;
}

// Can only switch the button on. With nothing selected it returns early, so callers that clear
// current must disable the button themselves.
void CNotationsDlg::SetEditCaption() {
    if (!current) return;
    Enable(m_hWnd, kEdit, true);
    UINT id = current->readOnly || model_->readOnlyFlag ? IDS_READ_BUTTON : IDS_EDIT_BUTTON;
    ::SetDlgItemTextA(m_hWnd, kEdit, LoadProgramString(id).c_str());
}

// Rebuilds both lists from the model. An index of 0 or more selects that row and makes its
// notation current; -1 keeps current and looks for its row instead.
void CNotationsDlg::Refill(int index) {
    HWND names = ::GetDlgItem(m_hWnd, kNames), titles = ::GetDlgItem(m_hWnd, kTitles);
    ::EnableWindow(names, FALSE);
    ::EnableWindow(titles, FALSE);
    ::SendMessageA(names, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(titles, LB_RESETCONTENT, 0, 0);
    for (Notation* n = model_->FirstNotation(); n; n = model_->NextNotation()) {
        std::string name = ToText(n->name), title = ToText(n->title);
        // The names list decides the row and the title is inserted at exactly that row, since
        // LB_INSERTSTRING does not sort. In a sorted list, adding EPS after GIF returns row 0, and
        // the title of EPS goes to row 0 as well.
        LRESULT row = ::SendMessageA(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageA(titles, LB_INSERTSTRING, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(title.c_str()));
    }
    int rows = ListCount(names);
    if (current) {
        std::string prefix = ToText(current->name);
        // Searches from the top for the first row that begins with the name. The name is read from
        // the notation itself, so a renamed one is found under its new name.
        LRESULT row = ::SendMessageA(names, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(prefix.c_str()));
        if (row != LB_ERR)
            for (HWND list : {names, titles})
                ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    }
    if (index >= 0 && rows > 0) {
        // Covers the deletion of the last row: with three rows and row 2 deleted, two remain and
        // index 2 becomes 1.
        if (index >= rows) index = rows - 1;
        for (HWND list : {names, titles})
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        currentName = FromText(ListText(names, index));
        current = model_->FindNotationByName(currentName);
    }
    if (!model_->readOnlyFlag) Enable(m_hWnd, kDelete, current != nullptr);
    Enable(m_hWnd, kAttributes, current != nullptr);
    ::EnableWindow(names, TRUE);
    ::EnableWindow(titles, TRUE);
    SetEditCaption();
}

// Copies the selection to the other list, then reads the name from the names list whichever list
// was clicked, as the same row number holds in both.
void CNotationsDlg::RowSelected(int listId) {
    int row = ListSelection(::GetDlgItem(m_hWnd, listId));
    ::SendDlgItemMessageA(m_hWnd, listId == kNames ? kTitles : kNames, LB_SETCURSEL, static_cast<WPARAM>(row),
                          0);
    if (row < 0) {
        Enable(m_hWnd, kAttributes, false);
        Enable(m_hWnd, kEdit, false);
        current = nullptr;
        currentName.Clear();
        return;
    }
    currentName = FromText(ListText(::GetDlgItem(m_hWnd, kNames), row));
    current = model_->FindNotationByName(currentName);
    if (!model_->readOnlyFlag) Enable(m_hWnd, kDelete, true);
    Enable(m_hWnd, kAttributes, true);
    SetEditCaption();
}

void CNotationsDlg::UpdateScrollPosition() {
    HWND names = ::GetDlgItem(m_hWnd, kNames);
    int rows = ListCount(names);
    // When all rows fit there is nothing to scroll, and the bar is left where it is.
    if (rows <= rowsThatFit) return;
    int top = static_cast<int>(::SendMessageA(names, LB_GETTOPINDEX, 0, 0));
    ::SetScrollPos(::GetDlgItem(m_hWnd, kScroll), SB_CTL, PickerScrollPosition(top, rows, rowsThatFit), TRUE);
}

LRESULT CNotationsDlg::OnScrollMsg(WPARAM wParam, LPARAM lParam) {
    if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != kScroll) return 0;
    UINT code = LOWORD(wParam);
    // Tracking messages are skipped, so the lists move when the thumb is released and not while it
    // is dragged. The end message carries no movement.
    if (code == SB_THUMBTRACK || code == SB_ENDSCROLL) return 0;
    HWND names = ::GetDlgItem(m_hWnd, kNames);
    int top = static_cast<int>(::SendMessageA(names, LB_GETTOPINDEX, 0, 0));
    int next =
        ScrollPickerTop(code, top, ListCount(names), static_cast<int16_t>(HIWORD(wParam)), rowsThatFit);
    for (int id : {kNames, kTitles})
        ::SendDlgItemMessageA(m_hWnd, id, LB_SETTOPINDEX, static_cast<WPARAM>(next), 0);
    // Reads the top row back from the list instead of using next, because a list box does not
    // scroll past its last page.
    UpdateScrollPosition();
    return 0;
}

BOOL CNotationsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    BOOL handled = TRUE;
    switch (id) {
    case kNew: {
        // Tells the editor to create a notation. After OK, current holds the new one, or is still
        // null if it could not be added, and then the lists are not refilled.
        current = nullptr;
        CNotationDlg editor(this, view_, &current);
        if (editor.DoModal() == IDOK) {
            if (current) Refill(-1);
            for (int button : {kAttributes, kEdit, kDelete})
                Enable(m_hWnd, button, current != nullptr);
        } else {
            for (int button : {kAttributes, kEdit, kDelete})
                Enable(m_hWnd, button, false);
        }
        break;
    }
    case kEdit:
        if (current) {
            CNotationDlg editor(this, view_, &current);
            editor.DoModal();
            Refill(-1);
        }
        break;
    case kDelete:
        if (current && !model_->readOnlyFlag) {
            // Taken before the removal, so that Refill can select whatever moves up into this row.
            int row = ListSelection(::GetDlgItem(m_hWnd, kNames));
            // Removal comes first so that the model no longer refers to the object when it is
            // deleted.
            model_->RemoveNotation(current);
            delete current;
            current = nullptr;
            currentName.Clear();
            // Refill may enable these again, but it never disables Edit, which matters when the
            // last notation is gone.
            for (int button : {kAttributes, kEdit, kDelete})
                Enable(m_hWnd, button, false);
            Refill(row);
        }
        break;
    case kAttributes:
        if (current) {
            CAttributeListDlg attributes(this, view_, current);
            attributes.DoModal();
        }
        break;
    case kNames:
    case kTitles:
        if (code == LBN_SELCHANGE) RowSelected(id);
        break;
    default:
        handled = KitDialog::OnCommand(wParam, lParam);
        break;
    }
    // Moving through a list by keyboard also changes its top row, so the bar is brought up to date
    // after each command. The window is tested first because the command may have closed it.
    if (m_hWnd && ::IsWindow(m_hWnd)) UpdateScrollPosition();
    return handled;
}
