// The attribute editor: one attribute definition of a list, edited on a working copy that OK
// checks against the SGML rules and hands to the model. A refusal, the model's included, keeps
// the dialog open.
#include "objdlgs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "treeview.h"

#include "dlgtext.h"

using namespace dlgtext;

namespace {

// The two radio groups sit in adjoining id runs: 437 to 452 for the declared value, 453 to 458 for
// the default. OnCommand tells them apart by range alone, so a new control must not take an id
// inside either run.
enum : int {
    kName = 311,
    kTitle = 318,
    kFirstType = 437,
    kLastType = 452,
    kAllowedEdit = 314,
    kAllowedList = 510,
    kAddAllowed = 35,
    kDeleteAllowed = 46,
    kValueRadio = 453,
    kLastDefault = 458,
    kDefaultEdit = 312,
    kDefaultList = 511,
    kAddDefault = 37,
    kDeleteDefault = 45,
    kSummary = 51,
    kNewCopy = 52,
};

constexpr int kFieldLimit = 256;
constexpr const char* kReadOnlyCaption = "        Read-only: cannot edit";

// These types hold several values, so their defaults live in the list box and in
// copy->defaultValues, row for row. Other types use the single edit field.
bool IsListForm(int code) {
    switch (code) {
    case kValueNames:
    case kValueNmtokens:
    case kValueNumbers:
    case kValueNutokens:
    case kValueEntities:
    case kValueIdrefs:
        return true;
    default:
        return false;
    }
}

// Only a plain default and a fixed one carry a literal value; the other kinds are bare keywords,
// for which the value field is disabled and OK stores no value.
bool TakesValue(int kind) {
    return kind == kDefaultValue || kind == kDefaultFixed;
}

// The inverse of kDeclaredValueRadioTable, serving both groups: 440 gives 4, a declared value, and
// 455 gives 18, a default kind. An id outside the table gives -1.
int IndexOfRadio(int id) {
    for (int i = 0; i < 22; ++i)
        if (kDeclaredValueRadioTable[i] == id) return i;
    return -1;
}

// The row of a list box equal to a value under the comparer, or -1.
int FindRow(HWND list, const XString& value, const XSCmp* comparer) {
    // Rows are compared through the SGML comparer rather than a list box search, so a duplicate is
    // judged by the same rule as names in the model.
    for (int i = 0, n = ListCount(list); i < n; ++i)
        if (FromText(ListText(list, i)).Equals(comparer, value)) return i;
    return -1;
}

// Unlinks the first equal value and frees what the ring hands back. It returns at once because the
// cell it stands on is gone and cannot be stepped from.
void RemoveValue(PtrRing<XString>& values, const XString& value, const XSCmp* comparer) {
    for (auto* c = values.FirstCell(); c; c = values.NextCell(c))
        if (c->data->Equals(comparer, value)) {
            delete values.RemoveCell(c);
            return;
        }
}

} // namespace

// One index space for both groups: slot 0 is the plain value radio, slots 1 to 16 the declared
// values, slots 17 to 21 the default keywords. The order must match the kValue and kDefault
// constants, which are used directly as indexes.
const int kDeclaredValueRadioTable[22] = {453, 437, 438, 439, 440, 441, 442, 443, 444, 445, 446,
                                          447, 448, 449, 450, 451, 452, 454, 455, 456, 457, 458};

bool CAttributeDlg::allowableValues = false;
// The control that sent the previous command; NormalizeEdit uses it to notice that an edit field
// has been left. It is static, so OnInitDialog resets it for each new dialog.
int CAttributeDlg::lastCommand = -1;

// Keeps the pointer to the caller's name as well as a copy of the text. The string must outlive
// the dialog, because OK writes the final name back through it.
CAttributeDlg::CAttributeDlg(CWnd* parent, QvxCView* view, AttList* list, XString* name, bool elementList)
    : KitDialog(IDD_ATTRIBUTE, parent, DialogPosition(IDD_ATTRIBUTE)), view_(view), model_(view->GetModel()),
      list_(list), nameOut_(name), name_(*name), elementList_(elementList) {}

CAttributeDlg::~CAttributeDlg() {
    // The radio bindings were built on raw pointers to typeValue_ and kindValue_, so they are
    // destroyed before those values.
    radios_.clear();
    delete copy;
}

// Any one of list, attribute or model is enough to lock the dialog. The attribute's flag is read
// from the working copy, which is why the new-copy command can lift it.
bool CAttributeDlg::ReadOnly() const {
    return (list_ && list_->readOnly) || (copy && copy->readOnly) || model_->readOnlyFlag;
}

BOOL CAttributeDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    lastCommand = -1;
    typeValue_ = std::make_unique<BoundValue>(this, 0, 1000, 0);
    kindValue_ = std::make_unique<BoundValue>(this, -1, 1000, -1);
    // The bindings must exist before LoadAttribute runs, since the click handlers it calls set
    // typeValue_ and kindValue_.
    for (int code = kValueCdata; code <= kValueNameGroup; ++code)
        radios_.push_back(
            std::make_unique<RadioBinding>(typeValue_.get(), kDeclaredValueRadioTable[code], code));
    radios_.push_back(std::make_unique<RadioBinding>(kindValue_.get(), kValueRadio, kDefaultValue));
    for (int kind = kDefaultFixed; kind <= kDefaultConref; ++kind)
        radios_.push_back(
            std::make_unique<RadioBinding>(kindValue_.get(), kDeclaredValueRadioTable[kind], kind));
    SetItemText(m_hWnd, kName, name_);
    ::SetDlgItemTextA(m_hWnd, kDefaultEdit, " ");
    LoadAttribute();

    std::string caption = ToText(AppString(IDS_ATTRIBUTE_CAPTION));
    // Asked only after LoadAttribute, because the attribute's own read-only flag is known once the
    // copy has been made.
    if (ReadOnly()) {
        caption += kReadOnlyCaption;
        EnableAll(false);
    } else {
        ApplyRestrictions();
    }
    SetWindowText(caption.c_str());
    // A read-only attribute in an editable model may still be turned into an editable copy; only a
    // read-only model rules that out.
    if (model_->readOnlyFlag) Enable(m_hWnd, kNewCopy, false);
    SelectText(::GetDlgItem(m_hWnd, kName));
    return TRUE;
}

// Finds the attribute by name and builds the working copy. The listed one is left unedited and
// serves later to tell the attribute's own name and title from another's. With no list or no
// match, a new CDATA, IMPLIED attribute is started.
void CAttributeDlg::LoadAttribute() {
    const XSCmp* names = model_->Syntax()->generalNames;
    listed = list_ ? list_->FindAttribute(name_, names) : nullptr;
    if (!listed) {
        copy = new Attribute;
        copy->name.Assign(name_);
        isNew = true;
        DeclaredValueClicked(kDeclaredValueRadioTable[kValueCdata]);
        DefaultClicked(kDeclaredValueRadioTable[kDefaultImplied]);
        return;
    }
    copy = new Attribute(*listed);
    SetItemText(m_hWnd, kTitle, copy->title);
    // Zero is skipped because slot 0 of the table is the plain value radio, not a type. The type
    // is set before the default kind, since DefaultClicked needs it to choose between the edit
    // field and the list.
    if (copy->declaredValue != 0 && copy->declaredValue <= kValueNameGroup)
        DeclaredValueClicked(kDeclaredValueRadioTable[copy->declaredValue]);
    if (copy->declaredValue == kValueNotation || copy->declaredValue == kValueNameGroup) {
        HWND allowed = ::GetDlgItem(m_hWnd, kAllowedList);
        // The rows are added directly, not through AddAllowable, as the values are already in the
        // copy's ring.
        for (auto* c = copy->allowedValues.FirstCell(); c; c = copy->allowedValues.NextCell(c))
            ListAdd(allowed, *c->data);
    }
    int kind = copy->defaultKind;
    if (kind == kDefaultValue || (kind >= kDefaultFixed && kind <= kDefaultConref))
        DefaultClicked(kDeclaredValueRadioTable[kind]);
    if (!TakesValue(kind)) return;
    if (IsListForm(copy->declaredValue)) {
        HWND defaults = ::GetDlgItem(m_hWnd, kDefaultList);
        for (auto* c = copy->defaultValues.FirstCell(); c; c = copy->defaultValues.NextCell(c))
            ListAdd(defaults, *c->data);
    } else if (auto* first = copy->defaultValues.FirstCell()) {
        SetItemText(m_hWnd, kDefaultEdit, *first->data);
        delete copy->defaultValues.RemoveCell(first); // OK puts it back from the field
    }
}

// Covers both radio groups, the edit fields and the add and delete buttons. The summary and
// new-copy buttons are left out, so they are not locked along with a read-only attribute.
void CAttributeDlg::EnableAll(bool on) {
    for (int id = kFirstType; id <= kLastDefault; ++id)
        Enable(m_hWnd, id, on);
    for (int id : {kAddAllowed, kDeleteAllowed, kAddDefault, kDeleteDefault, kName, kTitle, kAllowedEdit,
                   kDefaultEdit})
        Enable(m_hWnd, id, on);
}

// SGML does not allow these declared values, nor CURRENT and CONREF, on attributes of a notation.
// The radio ids from ENTITY to NOTATION are consecutive, so looping over ids reaches every type
// between them.
void CAttributeDlg::EnableElementOnly() {
    for (int id = kDeclaredValueRadioTable[kValueEntity]; id <= kDeclaredValueRadioTable[kValueNotation];
         ++id)
        Enable(m_hWnd, id, false);
    Enable(m_hWnd, kDeclaredValueRadioTable[kDefaultCurrent], false);
    Enable(m_hWnd, kDeclaredValueRadioTable[kDefaultConref], false);
}

void CAttributeDlg::ApplyRestrictions() {
    if (!elementList_) {
        EnableElementOnly();
        return;
    }
    // Follows the tree selection to an element definition: an occurrence gives way to its content,
    // a reference to its definition. Any other selection, or a view that is not a tree, leaves
    // everything enabled.
    auto* tree = dynamic_cast<ViewPort*>(view_);
    if (!tree || !tree->selected || !tree->selected->target) return;
    ContentNode* node = tree->selected->target;
    if (node->Kind() == kKindOccurrence && node->FirstContent()) node = node->FirstContent();
    if (node->IsReference()) node = static_cast<RefNode*>(node)->Definition();
    if (!node || node->Type() != kTypeElementDef) return;
    ContentNode* content = node->FirstContent();
    // In SGML an element declared EMPTY can have neither a NOTATION attribute nor a CONREF
    // default.
    if (content && content->Type() == kTypeEmpty) {
        Enable(m_hWnd, kDeclaredValueRadioTable[kValueNotation], false);
        Enable(m_hWnd, kDeclaredValueRadioTable[kDefaultConref], false);
    }
}

// Tidies the white space of an edit field once a command arrives from a different control. A CDATA
// default is exempt, because its spaces are part of the value. The type tested is the one in force
// before the new command is handled.
void CAttributeDlg::NormalizeEdit(int id) {
    if (id != lastCommand && !normalizing_ &&
        (lastCommand == kName || lastCommand == kAllowedEdit || lastCommand == kDefaultEdit) &&
        !(lastCommand == kDefaultEdit && declaredValue == kValueCdata)) {
        // Setting the text can send edit notifications back through OnCommand; the flag keeps such
        // a nested call from normalising again.
        normalizing_ = true;
        XString text = ItemXText(m_hWnd, lastCommand, kFieldLimit);
        model_->Syntax()->NormalizeWhiteSpace(text, true, true, false);
        SetItemText(m_hWnd, lastCommand, text);
        normalizing_ = false;
    }
    lastCommand = id;
}

// Applies a type to the copy, the radios and the dependent controls. With a fixed default, going
// from CDATA to NMTOKENS turns the default list on; going back turns it off and drops its
// selection. The rows stay, so a change of mind loses nothing before OK.
void CAttributeDlg::DeclaredValueClicked(int id) {
    int code = IndexOfRadio(id);
    HWND defaults = ::GetDlgItem(m_hWnd, kDefaultList);
    if (!IsListForm(code)) {
        defaultList = false;
        ::EnableWindow(defaults, FALSE);
        ::SendMessageA(defaults, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else if (TakesValue(defaultKind)) {
        defaultList = true;
    }
    if (TakesValue(defaultKind)) {
        Enable(m_hWnd, kDefaultEdit, true);
        if (IsListForm(code)) ::EnableWindow(defaults, TRUE);
    }
    declaredValue = code;
    copy->declaredValue = static_cast<uint16_t>(code);
    typeValue_->Set(code);
    allowableValues = code == kValueNotation || code == kValueNameGroup;
    Enable(m_hWnd, kAllowedEdit, allowableValues);
    Enable(m_hWnd, kAllowedList, allowableValues);
}

// The counterpart of DeclaredValueClicked: the list is on only when the kind takes a value and the
// current type is a list form. Each handler reads the state the other left, so together they keep
// defaultList right whichever radio changes.
void CAttributeDlg::DefaultClicked(int id) {
    int kind = IndexOfRadio(id);
    HWND defaults = ::GetDlgItem(m_hWnd, kDefaultList);
    bool listOn = false;
    Enable(m_hWnd, kDefaultEdit, TakesValue(kind));
    if (TakesValue(kind) && IsListForm(declaredValue)) listOn = true;
    ::EnableWindow(defaults, listOn ? TRUE : FALSE);
    if (!listOn) ::SendMessageA(defaults, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    defaultList = listOn;
    defaultKind = kind;
    copy->defaultKind = static_cast<uint16_t>(kind);
    kindValue_->Set(kind);
}

// Checks one token and returns the message to show, or null when it is acceptable. List types are
// checked a row at a time; listForm changes only the wording for the types that fall to the
// default case.
const char* CAttributeDlg::CheckValue(int code, const XString& value, bool listForm) const {
    const SyntaxServices* syntax = model_->Syntax();
    switch (code) {
    case kValueCdata:
        return nullptr;
    case kValueNmtoken:
    case kValueNmtokens:
        return value.Is(syntax->nameToken) ? nullptr : "Invalid name token.";
    case kValueNumber:
    case kValueNumbers:
        return value.Is(syntax->number) ? nullptr : "Invalid number.";
    case kValueNutoken:
    case kValueNutokens:
        return value.Is(syntax->numberToken) ? nullptr : "Invalid number token.";
    default:
        return value.Is(syntax->name) ? nullptr : (listForm ? "Invalid value." : "Invalid value name.");
    }
}

void CAttributeDlg::AddAllowable() {
    if (!allowableValues) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    const SyntaxServices* syntax = model_->Syntax();
    XString value = ItemXText(m_hWnd, kAllowedEdit, kFieldLimit);
    // Notation names must be full SGML names, while a name group also takes name tokens: in the
    // usual syntax "2col" passes for a group and is refused for NOTATION.
    const XSType* type = declaredValue == kValueNotation ? syntax->name : syntax->nameToken;
    if (!value.Is(type)) {
        Error("Invalid allowable value.");
        return;
    }
    HWND list = ::GetDlgItem(m_hWnd, kAllowedList);
    if (int row = FindRow(list, value, syntax->generalNames); row >= 0) {
        ErrorWith("Allowable value [%s] already exists.", FromText(ListText(list, row)));
        return;
    }
    // The ring and the list box must change together: OK checks the rows but hands the ring to the
    // model.
    copy->allowedValues.Append(new XString(value));
    int row = ListAdd(list, value);
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SetDlgItemTextA(m_hWnd, kAllowedEdit, "");
}

void CAttributeDlg::DeleteAllowable() {
    if (!allowableValues) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    HWND list = ::GetDlgItem(m_hWnd, kAllowedList);
    int row = ListSelection(list);
    if (row < 0) return;
    // The value is looked up by the row's text, so the ring has to be updated before the row is
    // deleted.
    RemoveValue(copy->allowedValues, FromText(ListText(list, row)), model_->Syntax()->generalNames);
    ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

void CAttributeDlg::AddDefault() {
    if (!defaultList) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // An empty value is refused here with its own message, ahead of the type check. After that the
    // steps mirror AddAllowable, with the ring and the list box both extended.
    XString value = ItemXText(m_hWnd, kDefaultEdit, kFieldLimit);
    if (!value.Length()) {
        Error("Value name required.");
        return;
    }
    if (const char* message = CheckValue(declaredValue, value, true)) {
        Error(message);
        return;
    }
    HWND list = ::GetDlgItem(m_hWnd, kDefaultList);
    if (int row = FindRow(list, value, model_->Syntax()->generalNames); row >= 0) {
        ErrorWith("Default value [%s] already exists.", FromText(ListText(list, row)));
        return;
    }
    copy->defaultValues.Append(new XString(value));
    int row = ListAdd(list, value);
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SetDlgItemTextA(m_hWnd, kDefaultEdit, "");
}

void CAttributeDlg::DeleteDefault() {
    if (!defaultList) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    HWND list = ::GetDlgItem(m_hWnd, kDefaultList);
    int row = ListSelection(list);
    if (ListCount(list) == 0 || row < 0) return;
    RemoveValue(copy->defaultValues, FromText(ListText(list, row)), model_->Syntax()->generalNames);
    ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

// Dispatches on the control id without looking at the notification code. Normalising comes first,
// so pressing OK tidies the field just left before the base class handles the command.
BOOL CAttributeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    NormalizeEdit(id);
    if (id >= kFirstType && id <= kLastType) {
        DeclaredValueClicked(id);
    } else if (id >= kValueRadio && id <= kLastDefault) {
        DefaultClicked(id);
    } else {
        switch (id) {
        case kAddAllowed:
            AddAllowable();
            break;
        case kDeleteAllowed:
            DeleteAllowable();
            break;
        case kAddDefault:
            AddDefault();
            break;
        case kDeleteDefault:
            DeleteDefault();
            break;
        case kSummary: {
            // The summary dialog is given the ring itself, so one has to exist. It belongs to the
            // working copy, not to the listed attribute.
            if (!copy->comments) copy->comments = new PtrRing<XString>;
            SummaryTextDlg summary(this, nullptr, copy->comments, AppString("Attribute Summary"), ReadOnly());
            summary.DoModal();
            break;
        }
        case kNewCopy:
            copy->readOnly = 0;
            copy->origin = 0;
            // EnableAll switches on even fields that the current type does not use, so both click
            // handlers run again to settle them, and the restrictions come last so that nothing
            // re-enables what they bar.
            EnableAll(true);
            DeclaredValueClicked(kDeclaredValueRadioTable[declaredValue > 0 ? declaredValue : kValueCdata]);
            DefaultClicked(kDeclaredValueRadioTable[defaultKind >= 0 ? defaultKind : kDefaultImplied]);
            ApplyRestrictions();
            copy->title.Clear();
            ::SetDlgItemTextA(m_hWnd, kTitle, "");
            SelectText(::GetDlgItem(m_hWnd, kTitle), 64);
            break;
        case kName:
        case kDefaultEdit:
        case kAllowedEdit:
            break; // only for the normalisation
        default:
            lastCommand = id;
            return KitDialog::OnCommand(wParam, lParam);
        }
    }
    // Clearing an edit field in an add handler sends a nested command that changes lastCommand;
    // this puts back the control that really caused the command.
    lastCommand = id;
    return TRUE;
}

// Returns 1 to accept and 0 to keep the dialog open. Name and title errors stop at once; the value
// rules are all tried before refusing. Only then is anything handed to the model.
int CAttributeDlg::ValidateBindings() {
    if (KitDialog::ValidateBindings() != 1) return 0;
    const SyntaxServices* syntax = model_->Syntax();
    const XSCmp* names = syntax->generalNames;

    XString name = ItemXText(m_hWnd, kName, kFieldLimit);
    // An existing attribute that keeps its name skips these checks.
    if (isNew || !listed || !name.Equals(names, listed->name)) {
        if (!name.Is(syntax->name)) {
            Error("Invalid attribute name.");
            CaretToStart(m_hWnd, kName);
            return 0;
        }
        if (list_ && !list_->NameIsFree(name, names, listed)) {
            ErrorWith("Attribute Name [%s] already exists", name);
            CaretToStart(m_hWnd, kName);
            return 0;
        }
        copy->name.Assign(name);
        name_.Assign(name);
    }

    XString title = ItemXText(m_hWnd, kTitle, kFieldLimit);
    // A blank title falls back on the name, which has already been updated above: a new attribute
    // "align" left untitled is shown and stored with the title "align".
    if (!title.Length()) {
        title.Assign(copy->name);
        SetItemText(m_hWnd, kTitle, title);
    }
    copy->title.Assign(title);
    bool titleTaken = false;
    if (isNew) {
        titleTaken = model_->ShareAttribute(&copy, true) == 0;
    } else {
        Attribute* owner = model_->FindAttributeByTitle(title);
        // Finding the title on the listed attribute itself is no clash, so an unchanged title
        // passes.
        titleTaken = owner && owner != listed;
    }
    if (titleTaken) {
        ErrorWith("Attribute Title [%s] already exists", title);
        CaretToStart(m_hWnd, kTitle);
        return 0;
    }

    // Collected rather than returned at once, so several errors appear in one attempt: an ID
    // attribute with the fixed value "1a" is told about both the default kind and the invalid
    // name.
    bool refused = false;
    if (declaredValue == kValueId && defaultKind != kDefaultImplied && defaultKind != kDefaultRequired) {
        Error("Default value of ID type must be IMPLIED or REQUIRED");
        refused = true;
    }
    HWND allowed = ::GetDlgItem(m_hWnd, kAllowedList);
    if (declaredValue == kValueNotation || declaredValue == kValueNameGroup) {
        if (ListCount(allowed) == 0) {
            Error("Allowable value required.");
            refused = true;
        }
    } else {
        copy->allowedValues.DeleteAll();
    }

    if (defaultList) {
        HWND defaults = ::GetDlgItem(m_hWnd, kDefaultList);
        if (ListCount(defaults) == 0) {
            Error("Default Value required");
            refused = true;
        }
        // Rows were checked when added, but the type may have changed since: "2col" entered under
        // NMTOKENS fails once the type is NAMES. The first bad row is selected to show which one
        // is meant.
        for (int i = 0, n = ListCount(defaults); i < n; ++i)
            if (const char* message = CheckValue(declaredValue, FromText(ListText(defaults, i)), false)) {
                ::SendMessageA(defaults, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                Error(message);
                refused = true;
                break;
            }
    } else {
        // Rebuilds the ring from the edit field, leaving exactly one value, or none for a keyword
        // such as IMPLIED.
        copy->defaultValues.DeleteAll();
        if (TakesValue(defaultKind)) {
            XString value = ItemXText(m_hWnd, kDefaultEdit, kFieldLimit);
            const char* message = nullptr;
            if (declaredValue == kValueNotation || declaredValue == kValueNameGroup) {
                // Rows entered while the type was a name group may be mere tokens, so NOTATION
                // tests them again as names. In both types the default must be one of the
                // allowable rows.
                for (int i = 0, n = ListCount(allowed); i < n && !message; ++i)
                    if (declaredValue == kValueNotation && !FromText(ListText(allowed, i)).Is(syntax->name))
                        message = "Invalid allowable value.";
                if (!message && FindRow(allowed, value, names) < 0) message = "Invalid value.";
            } else {
                message = CheckValue(declaredValue, value, false);
            }
            if (message) {
                Error(message);
                refused = true;
            } else {
                copy->defaultValues.Append(new XString(value));
            }
        }
    }
    if (refused) return 0;

    // The model may still refuse (a name or title taken meanwhile, no memory): the copy stays
    // the dialog's and the dialog stays open.
    Attribute* handed = new Attribute(*copy);
    int stored = isNew ? model_->AddAttributeToList(&handed, list_)
                       : model_->ReplaceAttribute(listed, *handed, list_, false);
    // A new attribute that was stored now belongs to the model. In the other cases the object is
    // freed here, unless the model's shared attributes hold it.
    if ((!isNew || !stored) && !model_->SharedAttributes().Find(handed)) delete handed;
    if (!stored) {
        // The result does not say why the model refused, so the name and title checks are repeated
        // to pick the message; if neither clashes, memory is reported.
        if (list_ && !list_->NameIsFree(copy->name, names, listed))
            ErrorWith("Attribute Name [%s] already exists", copy->name);
        else if (Attribute* owner = model_->FindAttributeByTitle(copy->title); owner && owner != listed)
            ErrorWith("Attribute Title [%s] already exists", copy->title);
        else
            ErrorId(IDS_NO_MEMORY);
        return 0;
    }
    // Cleared so that the destructor does not free it twice. The caller's name is written only on
    // this path, so a refusal or Cancel leaves it untouched.
    delete copy;
    copy = nullptr;
    *nameOut_ = name_;
    return 1;
}

void CAttributeDlg::OnCancel() {
    delete copy;
    copy = nullptr;
    KitDialog::OnCancel();
}
