// The attribute list editor of an element or a notation: its members, its attributes (new, edit,
// remove, add a shared one), Group and Ungroup, and on OK the list's title after a report of the
// conflicts between its attributes. Every command but OK changes the model at once.
#include "objdlgs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"

#include "dlgtext.h"
#include "reportdlgs.h"

using namespace dlgtext;

namespace {

// The ids must match the controls of the IDD_ATTLIST dialog, because the handlers reach each
// control through its id and the window handle.
enum : int {
    kTitleEdit = 319,
    kMembers = 502,
    kGroup = 38,
    kUngroup = 41,
    kAttributes = 509,
    kNew = 35,
    kEdit = 42,
    kRemove = 44,
    kAdd = 48,
    kSummary = 51,
    kNewCopy = 52,
};

// A soft cap on report lines. The loops test the count before a conflict is written, and one
// conflict adds several lines: at 89 lines a first clash still adds four and ends at 93.
constexpr int kReportLimit = 90;
// The DoModal result on which the browse and group commands tell the user that the dialog can't be
// shown.
constexpr int kCantShow = 3;
constexpr const char* kIndent = "        ";

} // namespace

// This constructor sets element_ and the other sets notation_, and MemberName relies on one of
// them being there. The list may still be null here; OnInitDialog then gets one. memberReadOnly
// governs Group and Ungroup, while listReadOnly governs the title and the attributes.
CAttributeListDlg::CAttributeListDlg(CWnd* parent, QvxCView* view, DefNode* element)
    : KitDialog(IDD_ATTLIST, parent, DialogPosition(IDD_ATTLIST)), view_(view), model_(view->GetModel()),
      element_(element) {
    list = element->attList;
    // For an element readOnly is a pointer, and null means it may be changed. The read-only flag
    // of the whole model overrides it either way.
    memberReadOnly = element->readOnly != nullptr || model_->readOnlyFlag;
}

CAttributeListDlg::CAttributeListDlg(CWnd* parent, QvxCView* view, Notation* notation)
    : KitDialog(IDD_ATTLIST, parent, DialogPosition(IDD_ATTLIST)), view_(view), model_(view->GetModel()),
      notation_(notation) {
    list = notation->attList;
    memberReadOnly = notation->readOnly || model_->readOnlyFlag;
}

// Both rings hold strings made with new in Report and BuildReport, so they are emptied with their
// contents here.
CAttributeListDlg::~CAttributeListDlg() {
    reportLines.DeleteAll();
    reportedValues.DeleteAll();
}

const XString& CAttributeListDlg::MemberName() const {
    return element_ ? element_->name : notation_->name;
}

BOOL CAttributeListDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetItemText(m_hWnd, kTitleEdit, title);
    // An object without a list gets one and is attached to it at once, so that the commands have a
    // list to work on. If no attribute is added, DiscardEmptyList takes it away again on OK or
    // Cancel.
    if (!list) {
        list = model_->GetAttList(!Notations(), XString());
        if (list) {
            if (Notations())
                model_->AttachNotationToAttList(MemberName(), list);
            else
                model_->AttachElementToAttList(MemberName(), list);
        }
    }
    // Computed after the attach above, since the list may only now exist.
    listReadOnly = (list && list->readOnly) || model_->readOnlyFlag;
    std::string caption = std::string(Notations() ? "Attribute List       selected data type:  "
                                                  : "Attribute List       selected element:  ") +
                          ToText(MemberName());
    if (caption.size() > 256) caption.resize(256);
    SetWindowText(caption.c_str());
    if (list) title.Assign(list->name);
    SetItemText(m_hWnd, kTitleEdit, title);
    if (listReadOnly) Enable(m_hWnd, kNewCopy, false);
    Refill();
    SelectText(::GetDlgItem(m_hWnd, kTitleEdit));
    return TRUE;
}

// The button offers reading instead of editing if either the attribute or the caller's read-only
// state forbids changes. A null attribute leaves the decision to readOnly alone.
void CAttributeListDlg::SetEditCaption(Attribute* attribute, bool readOnly) {
    UINT id = (attribute && attribute->readOnly) || readOnly ? IDS_READ_BUTTON : IDS_EDIT_BUTTON;
    ::SetDlgItemTextA(m_hWnd, kEdit, LoadProgramString(id).c_str());
}

// Rebuilds both list boxes from the model and then sets every button from what they hold. The
// commands call it after a change, with current naming the attribute that should be selected
// afterwards.
void CAttributeListDlg::Refill() {
    const XSCmp* names = model_->Syntax()->generalNames;
    bool readOnly = (list && list->readOnly) || model_->readOnlyFlag;
    HWND members = ::GetDlgItem(m_hWnd, kMembers), attributes = ::GetDlgItem(m_hWnd, kAttributes);
    ::EnableWindow(members, FALSE);
    ::EnableWindow(attributes, FALSE);
    ::SendMessageA(members, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(attributes, LB_RESETCONTENT, 0, 0);
    if (list) {
        for (auto* c = list->members.FirstCell(); c; c = list->members.NextCell(c)) {
            const XString& member =
                Notations() ? static_cast<Notation*>(c->data)->name : static_cast<DefNode*>(c->data)->name;
            // The object's own name is skipped here and added after the loop, so it appears once,
            // and it appears even when there is no list.
            if (!member.Equals(names, MemberName())) ListAdd(members, member);
        }
        for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c))
            ListAdd(attributes, c->data->name);
    }
    // Added last, so no later insertion can shift the row number kept in ownRow. OnCommand uses
    // that number to put the selection back.
    ownRow = ListAdd(members, MemberName());
    ::SendMessageA(members, LB_SETCURSEL, static_cast<WPARAM>(ownRow), 0);

    Attribute* found = nullptr;
    // An empty current ends the loop before the first row, which leaves nothing selected and found
    // null. A row can exist only if there is a list, so list is not null inside the loop.
    for (int i = 0, n = ListCount(attributes); i < n && current.Length(); ++i)
        if (FromText(ListText(attributes, i)).Equals(names, current)) {
            ::SendMessageA(attributes, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            found = list->FindAttribute(current, names);
            break;
        }
    ::EnableWindow(members, TRUE);
    ::EnableWindow(attributes, TRUE);
    int memberRows = ListCount(members), attributeRows = ListCount(attributes);
    // Group needs an object that shares its list with no other and has no attributes yet; Ungroup
    // needs another member and at least one attribute. With two members and three attributes only
    // Ungroup is on; with two members and no attributes both are off.
    Enable(m_hWnd, kGroup, !memberReadOnly && memberRows <= 1 && attributeRows == 0);
    Enable(m_hWnd, kUngroup, !memberReadOnly && memberRows > 1 && attributeRows > 0);
    Enable(m_hWnd, kRemove, found && !readOnly);
    for (int id : {kNew, kAdd, kTitleEdit})
        Enable(m_hWnd, id, !readOnly);
    Enable(m_hWnd, kEdit, found != nullptr);
    if (found) SetEditCaption(found, readOnly);
}

// Brings current and the Edit and Remove buttons in line with the selected row. With no selection
// current becomes empty and both buttons go off.
void CAttributeListDlg::AttributeSelected(bool doubleClick) {
    HWND attributes = ::GetDlgItem(m_hWnd, kAttributes);
    int row = ListSelection(attributes);
    current = row >= 0 ? FromText(ListText(attributes, row)) : XString();
    Attribute* found =
        list && row >= 0 ? list->FindAttribute(current, model_->Syntax()->generalNames) : nullptr;
    Enable(m_hWnd, kEdit, found != nullptr);
    if (found) SetEditCaption(found, listReadOnly);
    // A null found stops the test first, so list is read only when it exists.
    Enable(m_hWnd, kRemove, found && !(list->readOnly || model_->readOnlyFlag));
    if (doubleClick && found) EditAttribute(false);
}

// The editor works on a local name passed by address. On OK that name becomes current, so Refill
// selects the new or renamed attribute; on Cancel the former selection comes back.
void CAttributeListDlg::EditAttribute(bool isNew) {
    if (!isNew && ListSelection(::GetDlgItem(m_hWnd, kAttributes)) < 0) {
        Error("Select an attribute");
        return;
    }
    XString name = isNew ? XString() : current;
    CAttributeDlg editor(this, view_, list, &name, !Notations());
    if (editor.DoModal() == IDOK) current = name;
    Refill();
}

// Adds an attribute known to the model to this list. An empty name after the browse dialog means
// that nothing was chosen.
void CAttributeListDlg::AddShared() {
    XString name, sharedTitle;
    CBrowseAttributesDlg browse(this, view_, &name, &sharedTitle);
    if (browse.DoModal() == kCantShow) Error("Can't show dialog.");
    if (!name.Length() || !list) return;
    const SyntaxServices* syntax = model_->Syntax();
    Attribute* shared = nullptr;
    // Name and title are both compared, each by its own rules, because attributes with the same
    // name can differ in title. FirstAttribute and NextAttribute step through one position kept by
    // the model, so the loop body must not start another such walk.
    for (Attribute* a = model_->FirstAttribute(); a && !shared; a = model_->NextAttribute())
        if (a->name.Equals(syntax->generalNames, name) && a->title.Equals(syntax->titles, sharedTitle))
            shared = a;
    if (!shared || !list->AddAttribute(shared, syntax->generalNames)) {
        ErrorWith("Attribute Name [%s] already exists", name);
        return;
    }
    model_->SetModified(true);
    current = name;
    Refill();
}

// The group dialog gets the address of list and may put another list there, so the title and both
// boxes are loaded again whatever the result was.
void CAttributeListDlg::Group() {
    CGroupDlg group(this, view_, &list, MemberName(), Notations());
    if (group.DoModal() == kCantShow) Error("Can't show dialog.");
    if (list) title.Assign(list->name);
    SetItemText(m_hWnd, kTitleEdit, title);
    Refill();
}

// Takes the object out of the shared list and gives it a list of its own with the same attributes
// and title. The other members keep the old list.
void CAttributeListDlg::Ungroup() {
    if (ListSelection(::GetDlgItem(m_hWnd, kMembers)) < 0 || !list) return;
    bool detached = Notations() ? model_->DetachNotationFromAttList(MemberName(), list) != nullptr
                                : model_->DetachElementFromAttList(MemberName(), list) != nullptr;
    if (!detached) {
        Error("Error delete element");
        return;
    }
    // The clone is made after the object has left the shared list, and list still points to the
    // old one until the new one is attached.
    AttList* fresh = list->Clone(false);
    if (!fresh) {
        ErrorId(IDS_NO_MEMORY);
        return;
    }
    // The flags and the required count are not carried over: both are set to zero, and
    // RecomputeRequired then works the count out again for the new list.
    fresh->flagWord = 0;
    fresh->required = 0;
    fresh->RecomputeRequired();
    fresh->name.Assign(list->name);
    // The summary lines are copied so that the two lists don't share one ring. If the copy comes
    // back null although the source had a ring, an empty ring takes its place.
    fresh->comments = CopyLines(list->comments);
    if (list->comments && !fresh->comments) fresh->comments = new PtrRing<XString>;
    if (Notations()) {
        // The new list is entered in the model first and the object is attached to it second.
        model_->AddNotationAttList(fresh, false);
        model_->AttachNotationToAttList(MemberName(), fresh);
    } else {
        model_->AddElementAttList(fresh, false);
        model_->AttachElementToAttList(MemberName(), fresh);
    }
    list = fresh;
    title.Assign(list->name);
    SetItemText(m_hWnd, kTitleEdit, title);
    Refill();
}

BOOL CAttributeListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kMembers:
        // The members box is for display, so a click on another row is undone by selecting ownRow
        // again. LB_SETCURSEL sends no LBN_SELCHANGE, so this does not call itself.
        if (code == LBN_SELCHANGE)
            ::SendDlgItemMessageA(m_hWnd, kMembers, LB_SETCURSEL, static_cast<WPARAM>(ownRow), 0);
        return TRUE;
    case kAttributes:
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) AttributeSelected(code == LBN_DBLCLK);
        return TRUE;
    case kNew:
        EditAttribute(true);
        return TRUE;
    case kEdit:
        EditAttribute(false);
        return TRUE;
    case kRemove:
        if (ListSelection(::GetDlgItem(m_hWnd, kAttributes)) >= 0 && list) {
            model_->RemoveAttributeFromList(current, list);
            // With current empty, Refill selects nothing and turns Edit and Remove off.
            current.Clear();
            Refill();
        }
        return TRUE;
    case kAdd:
        AddShared();
        return TRUE;
    case kGroup:
        Group();
        return TRUE;
    case kUngroup:
        Ungroup();
        return TRUE;
    case kSummary:
        if (list) {
            // The summary dialog works on the list's own ring, so one must exist before it opens.
            if (!list->comments) list->comments = new PtrRing<XString>;
            SummaryTextDlg summary(this, nullptr, list->comments, AppString("Attribute List Summary"),
                                   listReadOnly);
            summary.DoModal();
        }
        return TRUE;
    // Lifts the read-only state from the same list object; no second list is made. The emptied
    // title makes the user enter one, since ValidateBindings refuses a blank title.
    case kNewCopy:
        if (list) {
            list->readOnly = 0;
            list->origin = 0;
        }
        // The list's own mark is gone now, so only the model's flag can still forbid changes.
        listReadOnly = model_->readOnlyFlag != 0;
        Refill();
        title.Clear();
        ::SetDlgItemTextA(m_hWnd, kTitleEdit, "");
        SelectText(::GetDlgItem(m_hWnd, kTitleEdit), 64);
        return KitDialog::OnCommand(wParam, lParam);
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

void CAttributeListDlg::Report(const std::string& line) {
    reportLines.Append(new XString(FromText(line)));
    ++reportCount;
}

// Counts the attributes with this declared value first, and writes nothing for none or one. Two ID
// attributes give four lines: the heading, the two names and a spacer.
void CAttributeListDlg::ReportDuplicates(uint16_t declaredValue, const char* kind) {
    int count = 0;
    for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c))
        count += c->data->declaredValue == declaredValue;
    if (count <= 1) return;
    Report(std::string("An attribute list can have at most one ") + kind + "Duplicates found in :");
    for (auto* c = list->attributes.FirstCell(); c && reportCount <= kReportLimit;
         c = list->attributes.NextCell(c))
        if (c->data->declaredValue == declaredValue) Report(kIndent + ToText(c->data->name));
    Report("   ");
}

// Collects the conflicts of the list in reportLines and returns whether there are any. The rings
// and the count are reset first, since OK can be pressed again after a refused attempt.
bool CAttributeListDlg::BuildReport() {
    reportLines.DeleteAll();
    reportedValues.DeleteAll();
    reportCount = 0;
    if (!list) return false;
    ReportDuplicates(kValueId, "ID attribute. ");
    ReportDuplicates(kValueNotation, "NOTATION attribute. ");

    const XSCmp* names = model_->Syntax()->generalNames;
    // Name groups and NOTATION attributes are the kinds whose allowed values are compared with
    // each other.
    auto grouped = [](const Attribute* a) {
        return a->declaredValue == kValueNameGroup || a->declaredValue == kValueNotation;
    };
    bool anyConflict = false;
    for (auto* a = list->attributes.FirstCell(); a && reportCount < kReportLimit;
         a = list->attributes.NextCell(a)) {
        if (!grouped(a->data)) continue;
        for (auto* v = a->data->allowedValues.FirstCell(); v && reportCount < kReportLimit;
             v = a->data->allowedValues.NextCell(v)) {
            const XString& value = *v->data;
            bool reported = false;
            // A value reported for an earlier attribute is skipped, as that report already named
            // the later attributes that have it.
            for (auto* r = reportedValues.FirstCell(); r && !reported; r = reportedValues.NextCell(r))
                reported = r->data->Equals(names, value);
            if (reported) continue;
            bool first = true;
            // Starts after a, so each pair is compared once. With a (yes|no), b (no|maybe) and c
            // (no), the value "no" gives five lines: the general heading, the value, then a, b and
            // c. When b's turn comes, "no" is skipped.
            for (auto* b = list->attributes.NextCell(a); b && reportCount < kReportLimit;
                 b = list->attributes.NextCell(b)) {
                if (!grouped(b->data)) continue;
                bool clash = false;
                for (auto* w = b->data->allowedValues.FirstCell(); w && !clash;
                     w = b->data->allowedValues.NextCell(w))
                    clash = w->data->Equals(names, value);
                if (!clash) continue;
                if (!anyConflict) Report("Declared value must be unique in an attribute list. ");
                anyConflict = true;
                if (first) {
                    Report("Duplicated declared value: " + ToText(value) + "........" +
                           "Duplicates found in :");
                    reportedValues.Append(new XString(value));
                    Report(kIndent + ToText(a->data->name));
                    first = false;
                }
                Report(kIndent + ToText(b->data->name));
            }
        }
    }
    return reportCount > 0;
}

// Removes the list if it has no attributes and this object is its sole member, judged by the rows
// of the members box. The box must therefore still exist and be up to date. The list leaves the
// model before it is deleted.
void CAttributeListDlg::DiscardEmptyList() {
    if (!list || !list->attributes.Empty() || ListCount(::GetDlgItem(m_hWnd, kMembers)) != 1) return;
    if (Notations())
        model_->RemoveNotationAttList(list);
    else
        model_->RemoveElementAttList(list);
    delete list;
    list = nullptr;
}

// Returns 0 after telling the user what is wrong, and 1 to accept. Each check comes before the
// rename, so a refused OK leaves the list's title as it was.
int CAttributeListDlg::ValidateBindings() {
    title = ItemXText(m_hWnd, kTitleEdit, 255);
    if (listReadOnly) return 1;
    // The trimmed copy serves only to detect a blank title; the text as typed is what gets stored.
    XString trimmed(title);
    if (const TextServices* text = TextServices::Instance())
        text->NormalizeWhiteSpace(trimmed, true, true, false);
    if (!trimmed.Length()) {
        Error("Invalid title");
        CaretToStart(m_hWnd, kTitleEdit);
        return 0;
    }
    const XSCmp* titles = model_->Syntax()->titles;
    // With true as its last argument RenameAttList only tests whether the title is free; the call
    // further down with false does the renaming.
    if (list && !list->name.Equals(titles, title) && !model_->RenameAttList(list, title, true)) {
        ErrorWith("Attribute List Title [%s] already exists", title);
        CaretToStart(m_hWnd, kTitleEdit);
        return 0;
    }
    if (BuildReport()) {
        MessageHistoryDlg report(this, nullptr, AppString("Attribute List Conflicts Report"), reportLines);
        report.DoModal();
        return 0;
    }
    if (list && !list->attributes.Empty() && !list->name.Equals(titles, title))
        model_->RenameAttList(list, title, false);
    DiscardEmptyList();
    return 1;
}

// Changes made by the commands stay. Only a list that is still empty and unshared is taken away.
void CAttributeListDlg::OnCancel() {
    DiscardEmptyList();
    KitDialog::OnCancel();
}

// Finds the element definition behind the selected node: from an occurrence to its content, then
// from a reference to its definition. Selecting a repeated reference to an element thus edits the
// attributes of that element.
void RunAttributeListCommand(CWnd* parent, QvxCView* view, ContentNode* node) {
    if (node && node->Kind() == kKindOccurrence && node->FirstContent()) node = node->FirstContent();
    if (node && node->Type() == kTypeElementRef) node = static_cast<RefNode*>(node)->Definition();
    if (!node || node->Type() != kTypeElementDef) {
        if (g_frame) g_frame->ShowMessageId(IDS_SELECT_ELEMENT, 1);
        return;
    }
    auto* element = static_cast<DefNode*>(node);
    bool had = element->attList != nullptr;
    CAttributeListDlg dialog(parent, view, element);
    dialog.DoModal();
    // The views are told only if the element gained or lost its list, for example when a first
    // attribute was added or an empty list was discarded.
    if ((element->attList != nullptr) != had) view->GetModel()->NotifyViews(element, 2);
}
