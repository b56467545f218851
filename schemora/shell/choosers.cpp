// The choosers of the tree view's Choose command (terminal type, connector and occurrence,
// element or parameter-entity reference), the element editor, and the terminal picker for a new
// terminal. They change the model only through its operations, which record undo.
#include "objdlgs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"

#include "dlgtext.h"
#include "reportdlgs.h"
#include "undo.h"

using namespace dlgtext;

namespace {

// The ids are shared by the element and parameter-entity variants of the dialogs, so both
// resources must use the same numbers for the same fields.
enum : int {
    kName = 303,
    kBrowse = 48,
    kTitle = 317,
    kStartOptional = 106,
    kEndOptional = 107,
    kSummary = 51,
    kNewCopy = 52,
};

constexpr int kCantShow = 3;

// Ties a radio button to the node type it stands for, so the helpers below can serve each group of
// buttons from a table.
struct RadioType {
    int id;
    NodeType type;
};
// The first entry of each table matters: CheckedType returns its type when no button is checked.
constexpr RadioType kTerminalRadios[5] = {
    {414, kTypePcdata}, {437, kTypeCdata}, {417, kTypeRcdata}, {402, kTypeAny}, {410, kTypeEmpty}};
constexpr RadioType kOccurrenceRadios[4] = {
    {411, kTypeExactlyOne}, {412, kTypeZeroOrOne}, {415, kTypeOneOrMore}, {418, kTypeZeroOrMore}};
constexpr RadioType kConnectorRadios[3] = {{419, kTypeSequence}, {401, kTypeAll}, {413, kTypeSelection}};
// The order in which another terminal type is tried.
constexpr NodeType kTerminalOrder[5] = {kTypePcdata, kTypeCdata, kTypeAny, kTypeRcdata, kTypeEmpty};

// Checks the button of the given type and clears the others. A type missing from the table checks
// the fallback instead, so a group never opens without a choice as long as the fallback is in the
// table. For kTypeZeroOrOne button 412 is set and 411, 415 and 418 are cleared.
template <size_t N> void CheckByType(HWND dialog, const RadioType (&radios)[N], int type, int fallback) {
    bool any = false;
    for (const RadioType& r : radios)
        any = any || r.type == type;
    for (const RadioType& r : radios)
        ::CheckDlgButton(dialog, r.id, r.type == (any ? type : fallback) ? BST_CHECKED : BST_UNCHECKED);
}

template <size_t N> NodeType CheckedType(HWND dialog, const RadioType (&radios)[N]) {
    for (const RadioType& r : radios)
        if (::IsDlgButtonChecked(dialog, r.id) == BST_CHECKED) return r.type;
    return radios[0].type;
}

// Sets the clicked button and clears the rest of its own table, leaving other groups on the dialog
// alone. It returns false for an id outside the table, so a caller can try one group after another
// and then pass the command on.
template <size_t N> bool ClickRadio(HWND dialog, const RadioType (&radios)[N], int id) {
    for (const RadioType& r : radios)
        if (r.id == id) {
            for (const RadioType& other : radios)
                ::CheckDlgButton(dialog, other.id, other.id == id ? BST_CHECKED : BST_UNCHECKED);
            return true;
        }
    return false;
}

// Steps from an occurrence to the node it wraps. Other nodes, and an occurrence without content,
// come back unchanged; node must not be null.
ContentNode* PastOccurrence(ContentNode* node) {
    return node->Kind() == kKindOccurrence && node->FirstContent() ? node->FirstContent() : node;
}

void Warn(UINT id) {
    ::MessageBeep(MB_ICONWARNING);
    ErrorId(id);
}

} // namespace

// Tries the type on the node itself, checks the whole tree from its top, and puts the old type
// back. SetType is used directly because this is a trial and not a change to the model. Nothing
// may return between the two SetType calls, or the trial type would stay.
bool TerminalTypeFits(ContentNode* node, NodeType type) {
    TreeNode* top = node;
    while (top->Parent())
        top = top->Parent();
    // The structure rules depend on what the tree is, so the top node decides between the category
    // of an element definition and that of loose content.
    int category = static_cast<ContentNode*>(top)->IsDefinition() ? kCategoryElementDef : kCategoryContent;
    NodeType own = node->Type();
    node->SetType(type);
    bool fits = Model::FindStructureError(static_cast<ContentNode*>(top), category, false) == nullptr;
    node->SetType(own);
    return fits;
}

// Picks the dialog by the kind of node and returns its result, or IDCANCEL with a beep or message
// if there is nothing to choose.
int RunChooseDialog(CWnd* parent, QvxCView* view, ContentNode* node) {
    switch (node->Kind()) {
    case kKindTerminal:
    case kKindDeclared: {
        bool other = false;
        // The dialog opens only if at least one type other than the present one fits. The search
        // stops at the first that does.
        for (NodeType type : kTerminalOrder)
            if (type != node->Type() && TerminalTypeFits(node, type)) {
                other = true;
                break;
            }
        if (!other) {
            ErrorId(IDS_TERMINAL_FIXED);
            return IDCANCEL;
        }
        ChangeTerminalDlg dialog(parent, DialogPosition(IDD_CHOOSE_TERMINAL), view, node);
        return static_cast<int>(dialog.DoModal());
    }
    // An occurrence is judged by what it wraps, but the dialog gets the occurrence itself, so that
    // it can change both the occurrence and the content. Empty or other content only beeps.
    case kKindOccurrence: {
        ContentNode* child = node->FirstContent();
        if (child && child->IsReference()) {
            CChooseElementDlg dialog(parent, DialogPosition(IDD_CHOOSE_ELEMENT), view, node);
            return static_cast<int>(dialog.DoModal());
        }
        if (child && child->Kind() == kKindConnector) {
            CChooseConnectorDlg dialog(parent, DialogPosition(IDD_CHOOSE_CONNECTOR), view, node);
            return static_cast<int>(dialog.DoModal());
        }
        ::MessageBeep(MB_ICONWARNING);
        return IDCANCEL;
    }
    case kKindConnector: {
        CChooseConnectorDlg dialog(parent, DialogPosition(IDD_CHOOSE_CONNECTOR), view, node);
        return static_cast<int>(dialog.DoModal());
    }
    case kKindElement:
    case kKindParamEntity: {
        CChooseElementDlg dialog(parent, DialogPosition(IDD_CHOOSE_ELEMENT), view, node);
        return static_cast<int>(dialog.DoModal());
    }
    default:
        ::MessageBeep(MB_ICONWARNING);
        ::MessageBeep(MB_ICONWARNING);
        return IDCANCEL;
    }
}

// --- terminals -----------------------------------------------------------------------------------

ChangeTerminalDlg::ChangeTerminalDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node)
    : KitDialog(IDD_CHOOSE_TERMINAL, parent, position), view_(view), node_(node) {}

BOOL ChangeTerminalDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    // Types that would break the structure around the node are greyed, by the same test that let
    // the dialog open.
    for (const RadioType& r : kTerminalRadios)
        Enable(m_hWnd, r.id, TerminalTypeFits(node_, r.type));
    CheckByType(m_hWnd, kTerminalRadios, node_->Type(), kTypePcdata);
    return TRUE;
}

BOOL ChangeTerminalDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (ClickRadio(m_hWnd, kTerminalRadios, LOWORD(wParam))) return TRUE;
    return KitDialog::OnCommand(wParam, lParam);
}

int ChangeTerminalDlg::ValidateBindings() {
    NodeType type = CheckedType(m_hWnd, kTerminalRadios);
    // Choosing the present type again makes no model operation.
    if (type != node_->Type()) view_->GetModel()->ChangeNodeType(node_, type);
    return 1;
}

CChooseTerminalDlg::CChooseTerminalDlg(CWnd* parent, int32_t* position, ContentNode* node)
    : KitDialog(IDD_CHOOSE_TERMINAL, parent, position), node_(node) {}

BOOL CChooseTerminalDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    // A new terminal has no earlier choice to show, so PCDATA is preset, and all types stay
    // enabled because no fit test is made here.
    CheckByType(m_hWnd, kTerminalRadios, kTypePcdata, kTypePcdata);
    return TRUE;
}

BOOL CChooseTerminalDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (ClickRadio(m_hWnd, kTerminalRadios, LOWORD(wParam))) return TRUE;
    return KitDialog::OnCommand(wParam, lParam);
}

int CChooseTerminalDlg::ValidateBindings() {
    // The type is written straight to the node, without the model, unlike in ChangeTerminalDlg.
    node_->SetType(CheckedType(m_hWnd, kTerminalRadios));
    return 1;
}

// --- connectors ----------------------------------------------------------------------------------

CChooseConnectorDlg::CChooseConnectorDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node)
    : KitDialog(IDD_CHOOSE_CONNECTOR, parent, position), view_(view), node_(node),
      connector_(PastOccurrence(node)) {}

// node_ may be the occurrence around the connector or the connector itself. In the second case
// there is no occurrence to read, and "exactly one" is shown.
BOOL CChooseConnectorDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    CheckByType(m_hWnd, kConnectorRadios, connector_->Type(), kTypeSequence);
    CheckByType(m_hWnd, kOccurrenceRadios, node_ == connector_ ? kTypeExactlyOne : node_->Type(),
                kTypeExactlyOne);
    return TRUE;
}

BOOL CChooseConnectorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    // Both groups sit on one dialog; the second is tried only if the id is not in the first.
    if (ClickRadio(m_hWnd, kConnectorRadios, id) || ClickRadio(m_hWnd, kOccurrenceRadios, id)) return TRUE;
    return KitDialog::OnCommand(wParam, lParam);
}

// The occurrence is set through node_, the connector type through connector_, since node_ may be
// only the wrapper. The type is changed only if it differs.
int CChooseConnectorDlg::ValidateBindings() {
    Model* model = view_->GetModel();
    model->SetOccurrence(node_, CheckedType(m_hWnd, kOccurrenceRadios));
    NodeType type = CheckedType(m_hWnd, kConnectorRadios);
    if (type != connector_->Type()) model->ChangeNodeType(connector_, type);
    return 1;
}

// --- references ----------------------------------------------------------------------------------

CChooseElementDlg::CChooseElementDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node)
    : KitDialog(PastOccurrence(node)->Type() == kTypeParamRef ? IDD_CHOOSE_PARAM : IDD_CHOOSE_ELEMENT, parent,
                position),
      view_(view), model_(view->GetModel()), node_(node), reference_(PastOccurrence(node)) {}

// Decides the dialog's variant: which prefix, name rules and kind of definition are used.
bool CChooseElementDlg::Parameter() const {
    return reference_->Type() == kTypeParamRef;
}

BOOL CChooseElementDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    readOnly_ = reference_->ReadOnlyState() == 1;
    int occurrence = node_ != reference_ ? node_->Type() : kTypeExactlyOne;
    CheckByType(m_hWnd, kOccurrenceRadios, occurrence, kTypeExactlyOne);
    auto* parent = static_cast<ContentNode*>(reference_->Parent());
    // A reference directly inside an exception can't carry an occurrence, so the choices other
    // than "exactly one" are disabled.
    if (node_ == reference_ && parent && parent->Kind() == kKindException) {
        for (const RadioType& r : kOccurrenceRadios)
            if (r.type != kTypeExactlyOne) Enable(m_hWnd, r.id, false);
        CaretToStart(m_hWnd, kName);
    }
    DefNode* definition =
        reference_->IsReference() ? static_cast<RefNode*>(reference_)->Definition() : nullptr;
    if (definition) {
        name = definition->name;
        // The model keeps parameter-entity names with a marker in front. It is cut off for
        // display, and Apply and ValidateBindings put the prefix back.
        if (uint16_t marker = name.PrefixLength(model_->Syntax()->peMarker)) name.Remove(0, marker);
    }
    SetItemText(m_hWnd, kName, name);
    if (readOnly_) {
        Enable(m_hWnd, kName, false);
        Enable(m_hWnd, kBrowse, false);
    } else {
        SelectText(::GetDlgItem(m_hWnd, kName));
    }
    return TRUE;
}

// Writes the occurrence and then the target from the name field, so callers must set name first.
// For a parameter entity named body the target is the syntax's percent string followed by body;
// for an element it is just body.
void CChooseElementDlg::Apply() {
    model_->SetOccurrence(node_, CheckedType(m_hWnd, kOccurrenceRadios));
    if (!reference_->IsReference()) return;
    XString full(Parameter() ? model_->Syntax()->percent : XString());
    full.Append(name);
    model_->RetargetReference(reference_, full); // refused when it names that definition already
}

BOOL CChooseElementDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    if (ClickRadio(m_hWnd, kOccurrenceRadios, id)) return TRUE;
    // A chosen name is applied here at once and the dialog closes with IDOK. An empty one means
    // nothing was picked, and the dialog stays open.
    if (id == kBrowse) {
        XString chosen;
        CBrowseDlg browse(this, view_, &chosen, reference_->Kind() == kKindElement);
        if (browse.DoModal() == kCantShow) Error("Can't show dialog.");
        if (chosen.Length()) {
            name = chosen;
            if (uint16_t marker = name.PrefixLength(model_->Syntax()->peMarker)) name.Remove(0, marker);
            SetItemText(m_hWnd, kName, name);
            Apply();
            EndDialog(IDOK);
        }
        return TRUE;
    }
    return KitDialog::OnCommand(wParam, lParam);
}

int CChooseElementDlg::ValidateBindings() {
    // In a read-only reference the name is left alone, but the occurrence can still be changed.
    if (readOnly_) {
        model_->SetOccurrence(node_, CheckedType(m_hWnd, kOccurrenceRadios));
        return 1;
    }
    name = ItemXText(m_hWnd, kName);
    if (!name.Length()) {
        ErrorId(IDS_ELEMENT_NAME_REQUIRED);
        CaretToStart(m_hWnd, kName);
        return 0;
    }
    // The typed name is tested without its prefix, which is not part of a name.
    if (!name.Is(model_->Syntax()->name)) {
        Warn(IDS_INVALID_REPLACE_NAME);
        return 0;
    }
    XString full(Parameter() ? model_->Syntax()->percent : XString());
    full.Append(name);
    DefNode* current = reference_->IsReference() ? static_cast<RefNode*>(reference_)->Definition() : nullptr;
    // Entity names and general names can follow different rules on upper and lower case, so the
    // comparison must use the set that fits the reference.
    const XSCmp* names = Parameter() ? model_->Syntax()->entityNames : model_->Syntax()->generalNames;
    // With true RenameElement only asks whether the name is free. If a reference to para is
    // changed to note and note is unused, a definition is made for it; if note exists already, the
    // block is skipped and Apply just points the reference there.
    if (current && !current->name.Equals(names, full) && model_->RenameElement(current, full, true)) {
        // A new name: its definition is made and named in the element editor first.
        DefNode* made = Parameter() ? model_->GetParamEntityDef(full) : model_->GetElementDef(full);
        if (!made) return 0;
        CEditElementDlg editor(this, DialogPosition(IDD_EDIT_ELEMENT), view_, made, false);
        if (editor.DoModal() != IDOK) {
            // Cancelling the editor takes the new definition out again, so no unwanted one stays
            // in the model, and the user returns to the name field.
            model_->RemoveNode(made);
            SelectText(::GetDlgItem(m_hWnd, kName));
            ::SetFocus(::GetDlgItem(m_hWnd, kName));
            return 0;
        }
    }
    Apply();
    return 1;
}

// --- the element editor --------------------------------------------------------------------------

CEditElementDlg::CEditElementDlg(CWnd* parent, int32_t* position, QvxCView* view, DefNode* definition,
                                 bool nameEditable)
    : KitDialog(definition->Type() == kTypeParamDef ? IDD_EDIT_PARAM : IDD_EDIT_ELEMENT, parent, position),
      omitCode(definition->omitTag), view_(view), model_(view->GetModel()), definition_(definition),
      nameEditable_(nameEditable) {}

// After an accepted edit comments_ holds the definition's former lines, because ValidateBindings
// swaps the two. Otherwise it holds the unused working copy, or null.
CEditElementDlg::~CEditElementDlg() {
    DeleteLines(comments_);
}

bool CEditElementDlg::Parameter() const {
    return definition_->Type() == kTypeParamDef;
}

// A new copy lifts the read-only state for this dialog only; the mark on the definition itself is
// cleared on OK.
bool CEditElementDlg::ReadOnly() const {
    return definition_->readOnly != nullptr && !newCopy;
}

BOOL CEditElementDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    name = definition_->name;
    if (uint16_t marker = name.PrefixLength(model_->Syntax()->peMarker)) name.Remove(0, marker);
    title = definition_->title;
    SetItemText(m_hWnd, kName, name);
    // The normalized copy is only a test: a title of nothing but white space leaves the field
    // empty.
    XString blank(title);
    model_->Syntax()->NormalizeWhiteSpace(blank, true, true, true);
    if (blank.Length()) SetItemText(m_hWnd, kTitle, title);
    bool readOnly = definition_->readOnly != nullptr;
    // Bit 2 of omitCode belongs to the start button and bit 1 to the end button, so 3 checks both.
    // Parameter entities have no such setting.
    if (!Parameter()) {
        ::CheckDlgButton(m_hWnd, kStartOptional, (omitCode & 2) ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kEndOptional, (omitCode & 1) ? BST_CHECKED : BST_UNCHECKED);
        Enable(m_hWnd, kStartOptional, !readOnly);
        Enable(m_hWnd, kEndOptional, !readOnly);
    }
    Enable(m_hWnd, kName, nameEditable_ && !readOnly);
    Enable(m_hWnd, kTitle, !readOnly);
    Enable(m_hWnd, kNewCopy, !readOnly);
    if (!readOnly) SelectText(::GetDlgItem(m_hWnd, nameEditable_ ? kName : kTitle));
    return TRUE;
}

// Reads and normalizes both fields. An empty title takes over the name, also on screen, so the
// uniqueness test on OK never sees an empty title unless the name is empty too.
void CEditElementDlg::ReadFields() {
    name = ItemXText(m_hWnd, kName);
    title = ItemXText(m_hWnd, kTitle);
    model_->Syntax()->NormalizeWhiteSpace(name, true, true, true);
    model_->Syntax()->NormalizeWhiteSpace(title, true, true, true);
    if (!title.Length()) {
        title = name;
        SetItemText(m_hWnd, kTitle, title);
    }
}

BOOL CEditElementDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kName:
        // Leaving the name field fills an empty title right away instead of waiting for OK.
        if (code == EN_KILLFOCUS) ReadFields();
        return TRUE;
    case kStartOptional:
    case kEndOptional: {
        // The bit is flipped first and the button is then set from it, so omitCode is what counts
        // and the button follows. From 3, a click on the start button leaves 1.
        omitCode ^= id == kStartOptional ? 2 : 1;
        bool on = (omitCode & (id == kStartOptional ? 2 : 1)) != 0;
        ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    // The summary is edited in a copy that is made on first use and kept for later openings, so
    // Cancel leaves the definition's own lines as they were.
    case kSummary: {
        if (!comments_) comments_ = CopyLines(definition_->comments);
        if (!comments_) comments_ = new PtrRing<XString>;
        // Set as soon as the summary is opened, whether or not its text changes, so that OK knows
        // there is a copy to store.
        commentsEdited_ = true;
        SummaryTextDlg summary(this, nullptr, comments_,
                               AppString(Parameter() ? IDS_PARAM_SUMMARY : IDS_ELEMENT_SUMMARY), ReadOnly());
        summary.DoModal();
        return TRUE;
    }
    // Nothing in the model changes yet. The flag makes ReadOnly return false, and the title is
    // emptied so that the user can give another.
    case kNewCopy:
        newCopy = true;
        Enable(m_hWnd, kName, nameEditable_);
        Enable(m_hWnd, kTitle, true);
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        title.Clear();
        ::SetFocus(::GetDlgItem(m_hWnd, kTitle));
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

// First tests the name and the title, then stores. Since both tests come before the first change,
// a refusal leaves the definition untouched.
int CEditElementDlg::ValidateBindings() {
    if (ReadOnly()) return 1; // nothing to store
    ReadFields();
    XString full(Parameter() ? model_->Syntax()->percent : XString());
    full.Append(name);
    if (!name.Is(model_->Syntax()->name)) {
        Warn(IDS_INVALID_REPLACE_NAME);
        CaretToStart(m_hWnd, kName);
        return 0;
    }
    if (!model_->RenameElement(definition_, full, true)) {
        ::MessageBeep(MB_ICONWARNING);
        ErrorWith(LoadProgramString(IDS_ELEMENT_NAME_TAKEN).c_str(), name);
        CaretToStart(m_hWnd, kName);
        return 0;
    }
    // Elements and parameter entities have separate title operations. As with the name, true only
    // tests and the later call with false stores.
    bool titleFree = Parameter() ? model_->SetParamEntityTitle(definition_, title, true)
                                 : model_->SetElementTitle(definition_, title, true);
    if (!titleFree) {
        ::MessageBeep(MB_ICONWARNING);
        ErrorWith(LoadProgramString(IDS_ELEMENT_TITLE_TAKEN).c_str(), title);
        CaretToStart(m_hWnd, kTitle);
        return 0;
    }
    if (newCopy) definition_->MarkReadOnly(nullptr, false);
    // The name, title and omitted-tag changes go into one undo group, so they belong to a single
    // step. BeginGroup and EndGroup must stay paired.
    model_->Undo()->BeginGroup();
    // The exact text is compared, not the name under the syntax's rules, so a change of letter
    // case alone is stored too.
    if (ToText(definition_->name) != ToText(full)) model_->RenameElement(definition_, full, false);
    if (Parameter())
        model_->SetParamEntityTitle(definition_, title, false);
    else
        model_->SetElementTitle(definition_, title, false);
    if (!Parameter()) definition_->SetOmitTag(omitCode);
    // The swap hands the edited lines to the definition and the former ones to comments_, where
    // the destructor frees them. Without the flag a null comments_ would wipe the definition's
    // summary.
    if (commentsEdited_) std::swap(definition_->comments, comments_);
    model_->Undo()->EndGroup();
    model_->SetModified(true);
    return 1;
}
