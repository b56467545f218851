// The entity dialogs: the list of external parameter entities with their insertion order, the
// list of the other entities, an editor for each kind, and the multi-line value editor. The lists
// create and remove entities at once; an editor changes its entity only on OK.
#include "objdlgs.h"
#include "settings.h"
#include "app.h"
#include "statuspanel.h"
#include "treeview.h"

#include "dlgtext.h"
#include "reportdlgs.h"

#include <algorithm>

using namespace dlgtext;

namespace {

enum : int {
    kNames = 527,
    kTitles = 528,
    kScroll = 901,
    kOrderNames = 529,
    kOrderTitles = 530,
    kOrderScroll = 902,
    kNew = 29,
    kEdit = 42,
    kDelete = 50,
    kAddOrder = 35,
    kRemoveOrder = 46,
    // The editors.
    kName = 324,
    kTitle = 325,
    kPublic = 323,
    kSystem = 322,
    kValue = 328,
    // The same number as kDelete. The two don't clash, because one is handled by the list dialogs
    // and the other by an editor.
    kValueMore = 50,
    kNotation = 320,
    kDataAttributes = 319,
    kSummary = 51,
    kNewCopy = 52,
    kValueEdit = 329,
};

// A button's place in this array is the scope value itself: UpdateControls checks button i when i
// equals scope, and OnCommand stores i as the scope.
constexpr int kScopeRadios[3] = {470, 471, 473};
// Here too the place counts and not the id. Places 0 to 5 are the substitution index that
// SubstitutionIndex returns and SubstitutionCode takes.
constexpr int kSubstitutionRadios[6] = {474, 475, 437, 476, 477, 478};

void Warn(UINT id) {
    ::MessageBeep(MB_ICONWARNING);
    ErrorId(id);
}

bool HasLineEnd(const XString& text) {
    return ToText(text).find_first_of("\r\n") != std::string::npos;
}

// The whole text of an edit, line ends included.
XString WholeText(HWND edit) {
    // The buffer is sized from the edit itself, since ItemXText would stop at 255 characters. The
    // extra character takes the terminating zero, which the last resize cuts off again.
    int length = ::GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    ::GetWindowTextA(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return FromText(text);
}

} // namespace

// --- the lists ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(EntityListDlg, KitDialog)
ON_MESSAGE(WM_VSCROLL, &EntityListDlg::OnScrollMsg)
END_MESSAGE_MAP()

EntityListDlg::EntityListDlg(UINT id, CWnd* parent, int32_t* position, Model* model)
    : KitDialog(id, parent, position), model_(model) {}

// Either reason is enough: the entity has a read-only source, or the whole model is read only.
bool EntityListDlg::EntityReadOnly(const Entity* entity) const {
    return entity->readOnlySource != nullptr || model_->readOnlyFlag;
}

// Walks to the first entity whose name sorts above the given one, which relies on the vector being
// sorted already. Equal names are passed over, so a newcomer goes behind them: among A, C, C a new
// B gets place 1 and a new C place 3.
size_t EntityListDlg::SortedPlace(const Entity* entity) const {
    const XSCmp* order = TextServices::Instance() ? TextServices::Instance()->visualOrder : nullptr;
    size_t i = 0;
    while (i < entities.size() && !entities[i]->name.Greater(order, entity->name))
        ++i;
    return i;
}

// Called after an entity's name may have changed. It is taken out first, because SortedPlace needs
// the remaining entities in order and must not meet the entity itself.
void EntityListDlg::Resort(Entity* entity) {
    entities.erase(std::remove(entities.begin(), entities.end(), entity), entities.end());
    size_t at = SortedPlace(entity);
    entities.insert(entities.begin() + static_cast<long>(at), entity);
    Fill(static_cast<int>(at));
}

// Fills both boxes in the order of the vector, as the other methods use a row number as an index
// into entities. The wanted row is cut to the last one: after deleting row 4 of five, Fill(4)
// selects row 3, and an empty list gives -1, no selection.
void EntityListDlg::Fill(int select) {
    HWND names = ::GetDlgItem(m_hWnd, kNames), titles = ::GetDlgItem(m_hWnd, kTitles);
    ::SendMessageA(names, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(titles, LB_RESETCONTENT, 0, 0);
    for (Entity* entity : entities) {
        // The suffix goes onto a copy, so the entity keeps its bare name.
        XString name(entity->name);
        if (entity->readOnlySource) name.Append(AppString(IDS_READ_ONLY_SUFFIX));
        ListAdd(names, name);
        ListAdd(titles, entity->title);
    }
    Select(std::min(select, static_cast<int>(entities.size()) - 1));
}

int EntityListDlg::Selected() const {
    return ListSelection(::GetDlgItem(m_hWnd, kNames));
}

// Keeps the same row selected in names and titles. LB_SETCURSEL sends no LBN_SELCHANGE, so the
// buttons are updated by hand here and OnCommand is not entered again.
void EntityListDlg::Select(int row) {
    for (int id : {kNames, kTitles})
        ::SendDlgItemMessageA(m_hWnd, id, LB_SETCURSEL, static_cast<WPARAM>(row < 0 ? -1 : row), 0);
    UpdateButtons();
    AfterSelect();
}

void EntityListDlg::UpdateButtons() {
    int row = Selected();
    Entity* entity =
        row >= 0 && row < static_cast<int>(entities.size()) ? entities[static_cast<size_t>(row)] : nullptr;
    Enable(m_hWnd, kEdit, entity != nullptr);
    UINT caption = entity && EntityReadOnly(entity) ? IDS_READ_BUTTON : IDS_EDIT_BUTTON;
    // Applies without a selection as well, where the line above would choose the edit caption.
    if (model_->readOnlyFlag) caption = IDS_READ_BUTTON;
    ::SetDlgItemTextA(m_hWnd, kEdit, LoadProgramString(caption).c_str());
    // Deleting depends on a selection and the model's flag alone, while the caption above also
    // looks at the entity's own source.
    Enable(m_hWnd, kDelete, entity && !model_->readOnlyFlag);
    Enable(m_hWnd, kNew, !model_->readOnlyFlag);
}

// The rows a list box shows at once.
int EntityListDlg::VisibleRows(int list) const {
    HWND box = ::GetDlgItem(m_hWnd, list);
    RECT client{};
    if (!box || !::GetClientRect(box, &client)) return 1;
    auto height = static_cast<int>(::SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
    // Counts whole rows only: a client height of 100 with items 16 high gives 6. The result is at
    // least 1, even for a missing box or an item height of 0.
    return height > 0 ? std::max(1, static_cast<int>(client.bottom) / height) : 1;
}

// Brings both lists of a pair to the same top row, then sets the bar, whose range OnInitDialog
// fixed at 0 to 100 however many rows there are.
void EntityListDlg::ScrollLists(int bar, int top) {
    bool order = bar == kOrderScroll;
    int names = order ? kOrderNames : kNames;
    for (int id : {names, static_cast<int>(order ? kOrderTitles : kTitles)})
        ::SendDlgItemMessageA(m_hWnd, id, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    int rows = order ? OrderRows() : static_cast<int>(entities.size());
    ::SetScrollPos(::GetDlgItem(m_hWnd, bar), SB_CTL, PickerScrollPosition(top, rows, VisibleRows(names)),
                   TRUE);
}

LRESULT EntityListDlg::OnScrollMsg(WPARAM wParam, LPARAM lParam) {
    // Each bar moves its pair of lists: the declarations, or the insertion order.
    int bar = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    // Other scroll bars are ignored. A window's own bar sends a null handle, which yields no
    // matching id.
    if (bar != kScroll && bar != kOrderScroll) return 0;
    bool order = bar == kOrderScroll;
    int names = order ? kOrderNames : kNames;
    // The names list stands for its pair when the top row is read; ScrollLists then brings the
    // titles along.
    int top = static_cast<int>(::SendDlgItemMessageA(m_hWnd, names, LB_GETTOPINDEX, 0, 0));
    int rows = order ? OrderRows() : static_cast<int>(entities.size());
    // The high word is the thumb position, read as a signed 16-bit number.
    int next =
        ScrollPickerTop(LOWORD(wParam), top, rows, static_cast<int16_t>(HIWORD(wParam)), VisibleRows(names));
    ScrollLists(bar, next);
    return 0;
}

BOOL EntityListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kNames:
    case kTitles:
        if (code == LBN_SELCHANGE) {
            // The row is read from the box that was clicked and then selected in both, so either
            // column can be used.
            Select(ListSelection(::GetDlgItem(m_hWnd, id)));
        } else if (code == LBN_DBLCLK && Selected() >= 0) {
            EditEntity(Selected());
        }
        return TRUE;
    case kNew:
        if (!model_->readOnlyFlag) NewEntity();
        return TRUE;
    case kEdit:
        // Allowed in a read-only model too, since the editor then opens for reading and stores
        // nothing.
        if (Selected() >= 0) EditEntity(Selected());
        return TRUE;
    case kDelete:
        // The conditions are tested here again, so that a command arriving while its button is
        // disabled changes nothing.
        if (Selected() >= 0 && !model_->readOnlyFlag) DeleteEntity(Selected());
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

// --- external parameter entities -----------------------------------------------------------------

CExtParamEntitiesDlg::CExtParamEntitiesDlg(CWnd* parent, int32_t* position, Model* model)
    : EntityListDlg(IDD_EXT_PARAM_ENTITIES, parent, position, model) {}

BOOL CExtParamEntitiesDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    // Takes the parameter entities without text of their own. COtherEntitiesDlg uses the exact
    // opposite of this condition, so an entity belongs to one of the two lists and never to both.
    // Inserting each at its SortedPlace keeps the vector sorted from the start.
    for (Entity* e = model_->FirstEntity(); e; e = model_->NextEntity())
        if (e->isParameter && !e->hasText)
            entities.insert(entities.begin() + static_cast<long>(SortedPlace(e)), e);
    // The member order is a working copy of the model's insertion order. Adding and removing rows
    // touches only this copy until OnOK writes it back.
    PtrRing<Entity>::Cell* cursor = nullptr;
    for (Entity* e = model_->FirstExternalParamEntity(cursor); e; e = model_->NextExternalParamEntity(cursor))
        order.push_back(e);
    for (int id : {kScroll, kOrderScroll})
        ::SetScrollRange(::GetDlgItem(m_hWnd, id), SB_CTL, 0, 100, FALSE);
    Fill(0);
    FillOrder(-1);
    if (model_->readOnlyFlag)
        for (int id : {kNew, kDelete, kAddOrder, kRemoveOrder})
            Enable(m_hWnd, id, false);
    return TRUE;
}

// Rebuilds both order lists from the vector and selects the given row in each; -1 leaves none
// selected. It ends with AfterSelect because the remove button depends on that selection.
void CExtParamEntitiesDlg::FillOrder(int select) {
    HWND names = ::GetDlgItem(m_hWnd, kOrderNames), titles = ::GetDlgItem(m_hWnd, kOrderTitles);
    ::SendMessageA(names, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(titles, LB_RESETCONTENT, 0, 0);
    for (Entity* entity : order) {
        ListAdd(names, entity->name);
        ListAdd(titles, entity->title);
    }
    for (HWND list : {names, titles})
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
    AfterSelect();
}

// Reached from Select as well as from FillOrder, as the two buttons depend on different lists:
// adding needs a row among the entities, removing a row in the order.
void CExtParamEntitiesDlg::AfterSelect() {
    bool writable = !model_->readOnlyFlag;
    Enable(m_hWnd, kAddOrder, writable && Selected() >= 0);
    Enable(m_hWnd, kRemoveOrder, writable && ListSelection(::GetDlgItem(m_hWnd, kOrderNames)) >= 0);
}

void CExtParamEntitiesDlg::NewEntity() {
    // The entity is created in the model with an empty name before the editor opens, so the editor
    // has an object to fill. A cancelled editor takes it out again and deletes it.
    Entity* entity = model_->GetEntity(XString(), true);
    if (!entity) return;
    CExtParamEntityDlg editor(this, DialogPosition(IDD_EXT_PARAM_ENTITY), model_, entity);
    if (editor.DoModal() == IDOK) {
        entities.push_back(entity);
        Resort(entity);
    } else {
        model_->RemoveEntity(entity);
        delete entity;
    }
}

void CExtParamEntitiesDlg::EditEntity(int row) {
    Entity* entity = entities[static_cast<size_t>(row)];
    CExtParamEntityDlg editor(this, DialogPosition(IDD_EXT_PARAM_ENTITY), model_, entity);
    if (editor.DoModal() != IDOK) return;
    Resort(entity);
    // The order lists show names and titles too, so they are filled again with their selection
    // kept.
    FillOrder(ListSelection(::GetDlgItem(m_hWnd, kOrderNames)));
}

void CExtParamEntitiesDlg::DeleteEntity(int row) {
    Entity* entity = entities[static_cast<size_t>(row)];
    entities.erase(entities.begin() + row);
    // The vector holds plain pointers and may hold the same entity several times, since adding
    // doesn't check for that. Every occurrence must go before the delete below.
    order.erase(std::remove(order.begin(), order.end(), entity), order.end());
    model_->RemoveEntity(entity);
    delete entity;
    Fill(row);
    FillOrder(-1);
}

BOOL CExtParamEntitiesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kOrderNames:
    case kOrderTitles:
        // Refilling with the clicked row selects it in both order lists.
        if (code == LBN_SELCHANGE) FillOrder(ListSelection(::GetDlgItem(m_hWnd, id)));
        return TRUE;
    case kAddOrder: {
        int row = Selected();
        if (row < 0 || model_->readOnlyFlag) return TRUE;
        int before = ListSelection(::GetDlgItem(m_hWnd, kOrderNames));
        // The entity goes in front of the selected row, or to the end without a selection. With
        // three rows and row 1 selected it becomes row 1, and the old row 1 moves to 2.
        size_t at = before >= 0 ? static_cast<size_t>(before) : order.size();
        order.insert(order.begin() + static_cast<long>(at), entities[static_cast<size_t>(row)]);
        FillOrder(static_cast<int>(at));
        return TRUE;
    }
    case kRemoveOrder: {
        int row = ListSelection(::GetDlgItem(m_hWnd, kOrderNames));
        if (row < 0 || model_->readOnlyFlag) return TRUE;
        // Read before the erase, because the entity is needed below to find its row.
        Entity* entity = order[static_cast<size_t>(row)];
        order.erase(order.begin() + row);
        FillOrder(-1);
        auto found = std::find(entities.begin(), entities.end(), entity);
        // Only the place in the order is given up; the entity stays. Selecting it in the upper
        // lists lets the add button put it back at once, at the end, as the order has no selection
        // now.
        if (found != entities.end()) Select(static_cast<int>(found - entities.begin()));
        return TRUE;
    }
    default:
        return EntityListDlg::OnCommand(wParam, lParam);
    }
}

// Empties the model's order by removing its first entry until none is left, then adds the entities
// in the order shown. Cancelling skips this, so the model's order is not rewritten from the
// working copy.
void CExtParamEntitiesDlg::OnOK() {
    PtrRing<Entity>::Cell* cursor = nullptr;
    while (model_->FirstExternalParamEntity(cursor))
        model_->RemoveExternalParamEntity(cursor);
    for (Entity* entity : order)
        model_->AddExternalParamEntity(entity, nullptr);
    KitDialog::OnOK();
}

// --- other entities ------------------------------------------------------------------------------

COtherEntitiesDlg::COtherEntitiesDlg(CWnd* parent, int32_t* position, Model* model)
    : EntityListDlg(IDD_OTHER_ENTITIES, parent, position, model) {}

// Sets the model's modified flag to what the dialog knows. changed starts as the flag's value at
// opening and turns true when an entity is created, edited or deleted, so a cancelled New doesn't
// leave an unmodified model marked.
COtherEntitiesDlg::~COtherEntitiesDlg() {
    if (changed != model_->IsModified()) model_->SetModified(changed);
}

BOOL COtherEntitiesDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    // Everything that CExtParamEntitiesDlg leaves out: entities that are no parameter entities,
    // and parameter entities with their own text.
    for (Entity* e = model_->FirstEntity(); e; e = model_->NextEntity())
        if (!e->isParameter || e->hasText)
            entities.insert(entities.begin() + static_cast<long>(SortedPlace(e)), e);
    ::SetScrollRange(::GetDlgItem(m_hWnd, kScroll), SB_CTL, 0, 100, FALSE);
    Fill(0);
    changed = model_->IsModified();
    return TRUE;
}

void COtherEntitiesDlg::NewEntity() {
    Entity* entity = model_->GetEntity(XString(), false);
    if (!entity) return;
    // With text and not a parameter, the new entity opens in the editor with the scope
    // kScopeLocalInstance, as ScopeOf reads these two fields.
    entity->hasText = 1;
    entity->kind = kEntityText;
    COtherEntityDlg editor(this, DialogPosition(IDD_OTHER_ENTITY), model_, entity);
    if (editor.DoModal() == IDOK) {
        entities.push_back(entity);
        Resort(entity);
        changed = true;
    } else {
        model_->RemoveEntity(entity);
        delete entity;
    }
}

void COtherEntitiesDlg::EditEntity(int row) {
    Entity* entity = entities[static_cast<size_t>(row)];
    // Must be asked before the editor runs: storing a new copy clears readOnlySource, and the
    // entity would then look writable in any case.
    bool readOnly = EntityReadOnly(entity);
    COtherEntityDlg editor(this, DialogPosition(IDD_OTHER_ENTITY), model_, entity);
    // OK also closes an editor that stored nothing. Only a real change may resort the list and set
    // changed, so a read-only entity counts only if it was turned into a new copy.
    if (editor.DoModal() != IDOK || (readOnly && !editor.newCopy) || model_->readOnlyFlag) return;
    Resort(entity);
    changed = true;
}

void COtherEntitiesDlg::DeleteEntity(int row) {
    Entity* entity = entities[static_cast<size_t>(row)];
    entities.erase(entities.begin() + row);
    model_->RemoveEntity(entity);
    delete entity;
    changed = true;
    Fill(row);
}

// --- the editors ---------------------------------------------------------------------------------

EntityEditDlg::EntityEditDlg(UINT id, CWnd* parent, int32_t* position, Model* model, Entity* entity)
    : KitDialog(id, parent, position), model_(model), entity_(entity) {}

// Frees whichever lines the entity doesn't hold: the unused working copy after a cancel, or the
// former comments after TakeComments has swapped them.
EntityEditDlg::~EntityEditDlg() {
    DeleteLines(comments_);
}

// Asking for a new copy lifts the entity's own protection but not that of the model.
bool EntityEditDlg::ReadOnly() const {
    return (entity_->readOnlySource && !newCopy) || model_->readOnlyFlag;
}

// Refuses a name or title that another entity already has, and stores nothing itself. A blank
// title becomes the name before the comparison: "fig1" without a title is refused if another
// entity is titled "fig1". The caller's title is changed, so it must pass the same string on to
// StoreNameAndTitle.
bool EntityEditDlg::CheckNameAndTitle(const XString& name, XString& title) {
    if (Blank(title)) title.Assign(name);
    const SyntaxServices* syntax = model_->Syntax();
    for (auto* c = model_->Entities().FirstCell(); c; c = model_->Entities().NextCell(c)) {
        // The entity under edit is in the model as well and would otherwise clash with itself.
        if (c->data == entity_) continue;
        if (c->data->name.Equals(syntax->entityNames, name)) {
            Warn(IDS_DUPLICATE_NAME);
            CaretToStart(m_hWnd, kName);
            return false;
        }
        if (c->data->title.Equals(syntax->titles, title)) {
            Warn(IDS_DUPLICATE_TITLE);
            CaretToStart(m_hWnd, kTitle);
            return false;
        }
    }
    return true;
}

// A new copy is not a second object: the same entity loses its link to the read-only source. This
// happens only here, so cancelling after the button was pressed leaves the entity as it was.
void EntityEditDlg::StoreNameAndTitle(const XString& name, const XString& title) {
    if (newCopy) {
        entity_->readOnlySource = nullptr;
        entity_->cloneWord = 0;
    }
    model_->RenameEntity(entity_, name, title);
}

// Keeps each flag in step with its string. An identifier of nothing but white space counts as
// missing, so its flag becomes 0 and the string empty.
void EntityEditDlg::StoreIdentifiers(const XString& publicId, const XString& systemId) {
    entity_->hasPublic = Blank(publicId) ? 0 : 1;
    entity_->publicId.Assign(entity_->hasPublic ? publicId : XString());
    entity_->hasSystem = Blank(systemId) ? 0 : 1;
    entity_->systemId.Assign(entity_->hasSystem ? systemId : XString());
}

void EntityEditDlg::OpenSummary(UINT captionId) {
    // The summary works on a copy, made at the first opening and kept for later ones, so the
    // entity's comments stay untouched until OK.
    if (!comments_) comments_ = CopyLines(entity_->comments);
    // An entity without comments still needs a ring for the dialog to work on.
    if (!comments_) comments_ = new PtrRing<XString>;
    SummaryTextDlg summary(this, nullptr, comments_, AppString(captionId), ReadOnly());
    summary.DoModal();
}

void EntityEditDlg::TakeComments() {
    // Null means the summary was never opened, and the existing comments stay. Otherwise the swap
    // hands the old lines to comments_ for the destructor to free.
    if (comments_) std::swap(entity_->comments, comments_);
}

CExtParamEntityDlg::CExtParamEntityDlg(CWnd* parent, int32_t* position, Model* model, Entity* entity)
    : EntityEditDlg(IDD_EXT_PARAM_ENTITY, parent, position, model, entity) {}

BOOL CExtParamEntityDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetItemText(m_hWnd, kName, entity_->name);
    SetItemText(m_hWnd, kTitle, entity_->title);
    SetItemText(m_hWnd, kPublic, entity_->publicId);
    SetItemText(m_hWnd, kSystem, entity_->systemId);
    for (int id : {kName, kTitle, kPublic, kSystem})
        Enable(m_hWnd, id, !ReadOnly());
    SelectText(::GetDlgItem(m_hWnd, kName));
    if (model_->readOnlyFlag) Enable(m_hWnd, kNewCopy, false);
    return TRUE;
}

BOOL CExtParamEntityDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kSummary:
        OpenSummary(IDS_EXT_PE_SUMMARY);
        return TRUE;
    case kNewCopy:
        newCopy = true;
        // The edits are enabled before the focus is set below, as a disabled window cannot take
        // it. The title is emptied for a new one; left blank, it becomes the name on OK.
        for (int id : {kName, kTitle, kPublic, kSystem})
            Enable(m_hWnd, id, true);
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        ::SetFocus(::GetDlgItem(m_hWnd, kTitle));
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

// Returns 0 to keep the dialog open and 1 to let it close. All checks come before the first store,
// so a refused OK leaves the entity unchanged.
int CExtParamEntityDlg::ValidateBindings() {
    if (ReadOnly()) return 1; // closes with nothing stored
    XString name = ItemXText(m_hWnd, kName), title = ItemXText(m_hWnd, kTitle);
    XString publicId = ItemXText(m_hWnd, kPublic), systemId = ItemXText(m_hWnd, kSystem);
    if (!name.Is(model_->Syntax()->name)) {
        Warn(IDS_INVALID_NAME);
        CaretToStart(m_hWnd, kName);
        return 0;
    }
    if (!CheckNameAndTitle(name, title)) return 0;
    StoreNameAndTitle(name, title);
    StoreIdentifiers(publicId, systemId);
    TakeComments();
    return 1;
}

COtherEntityDlg::COtherEntityDlg(CWnd* parent, int32_t* position, Model* model, Entity* entity)
    : EntityEditDlg(IDD_OTHER_ENTITY, parent, position, model, entity) {}

// The scope is not stored but read from two fields: no text means external, and with text
// isParameter decides between the two local scopes.
int COtherEntityDlg::ScopeOf(const Entity& entity) {
    if (!entity.hasText) return kScopeExternal;
    return entity.isParameter ? kScopeLocalModel : kScopeLocalInstance;
}

// External and local codes share a button: codes 1 and 6 both give index 2. The way back therefore
// needs the scope as well. Codes above 8 fall back to index 0.
int COtherEntityDlg::SubstitutionIndex(uint32_t code) {
    static constexpr int kIndex[9] = {0, 2, 3, 4, 5, 0, 2, 3, 1};
    return code < 9 ? kIndex[code] : 0;
}

// The reverse of SubstitutionIndex, with one table for each kind of scope. Indexes that don't suit
// the scope get a default: external index 1, which can be left over from a local scope, gives
// kEntityNone, and local 4 or 5 gives kEntityText.
uint32_t COtherEntityDlg::SubstitutionCode(int scope, int index) {
    static constexpr uint32_t kExternal[6] = {kEntityNone,  kEntityNone,  kEntityCdata,
                                              kEntitySdata, kEntityNdata, kEntitySubdoc};
    static constexpr uint32_t kLocal[6] = {kEntityText,      kEntityPiText, kEntityCdataText,
                                           kEntitySdataText, kEntityText,   kEntityText};
    if (index < 0 || index > 5) index = 0;
    return scope == kScopeExternal ? kExternal[index] : kLocal[index];
}

BOOL COtherEntityDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetItemText(m_hWnd, kName, entity_->name);
    SetItemText(m_hWnd, kTitle, entity_->title);
    scope = ScopeOf(*entity_);
    // A working copy, which the value dialog may change; the entity's own text is replaced only on
    // OK.
    value.Assign(entity_->text);
    SetItemText(m_hWnd, kValue, value);
    SetItemText(m_hWnd, kPublic, entity_->publicId);
    SetItemText(m_hWnd, kSystem, entity_->systemId);
    if (entity_->notation) SetItemText(m_hWnd, kNotation, entity_->notation->name);
    substitution = SubstitutionIndex(entity_->kind);
    UpdateControls();
    if (model_->readOnlyFlag) Enable(m_hWnd, kNewCopy, false);
    return TRUE;
}

void COtherEntityDlg::UpdateControls() {
    bool local = scope != kScopeExternal;
    // A change of scope can leave a choice that the new scope doesn't offer. The local model scope
    // has only 0 and 1, the local instance scope 0 to 3; a higher index goes back to 0.
    if (scope == kScopeLocalModel && substitution >= 2) substitution = 0;
    if (scope == kScopeLocalInstance && substitution >= 4) substitution = 0;
    for (int i = 0; i < 3; ++i)
        ::CheckDlgButton(m_hWnd, kScopeRadios[i], i == scope ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 6; ++i)
        ::CheckDlgButton(m_hWnd, kSubstitutionRadios[i], i == substitution ? BST_CHECKED : BST_UNCHECKED);
    Enable(m_hWnd, kDataAttributes, false);
    if (ReadOnly()) {
        for (int id : {kName, kTitle, kValue, kPublic, kSystem, kNotation})
            Enable(m_hWnd, id, false);
        for (int id : kScopeRadios)
            Enable(m_hWnd, id, false);
        for (int id : kSubstitutionRadios)
            Enable(m_hWnd, id, false);
        // Stays enabled for local entities, so that a long value can still be read in its own
        // dialog.
        Enable(m_hWnd, kValueMore, local);
        return;
    }
    for (int id : {kName, kTitle})
        Enable(m_hWnd, id, true);
    for (int id : kScopeRadios)
        Enable(m_hWnd, id, true);
    Enable(m_hWnd, kSubstitutionRadios[0], true);
    Enable(m_hWnd, kSubstitutionRadios[1], local);
    Enable(m_hWnd, kSubstitutionRadios[2], scope != kScopeLocalModel);
    Enable(m_hWnd, kSubstitutionRadios[3], scope != kScopeLocalModel);
    Enable(m_hWnd, kSubstitutionRadios[4], scope == kScopeExternal);
    Enable(m_hWnd, kSubstitutionRadios[5], scope == kScopeExternal);
    // A value with line ends is kept out of the one-line edit. ValidateBindings reads the edit
    // only while it is enabled, and would otherwise replace the value with the edit's text.
    Enable(m_hWnd, kValue, local && !HasLineEnd(value));
    Enable(m_hWnd, kValueMore, local);
    Enable(m_hWnd, kPublic, !local);
    Enable(m_hWnd, kSystem, !local);
    // A notation goes only with the external choices 2 to 4, the same test ValidateBindings makes.
    Enable(m_hWnd, kNotation, !local && substitution >= 2 && substitution <= 4);
    SelectText(::GetDlgItem(m_hWnd, kName));
}

void COtherEntityDlg::EditValue() {
    HWND edit = ::GetDlgItem(m_hWnd, kValue);
    // Text just typed into the one-line edit is taken first, so that the larger dialog starts from
    // it. A disabled edit is not read, as value is then the only full copy.
    if (::IsWindowEnabled(edit)) value = ItemXText(m_hWnd, kValue);
    CEntityValueDlg editor(this, DialogPosition(IDD_ENTITY_VALUE), &value, ReadOnly());
    if (editor.DoModal() != IDOK) return;
    // The one-line edit shows the value again; a value of several lines leaves it disabled, and
    // OK then takes the value as "..." left it.
    SetItemText(m_hWnd, kValue, value);
    ::EnableWindow(edit, scope != kScopeExternal && !ReadOnly() && !HasLineEnd(value));
}

BOOL COtherEntityDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    for (int i = 0; i < 3; ++i)
        if (id == kScopeRadios[i]) {
            scope = i;
            UpdateControls();
            return TRUE;
        }
    for (int i = 0; i < 6; ++i)
        if (id == kSubstitutionRadios[i]) {
            // Only the buttons and the notation depend on the substitution, so a full
            // UpdateControls is not needed.
            substitution = i;
            for (int j = 0; j < 6; ++j)
                ::CheckDlgButton(m_hWnd, kSubstitutionRadios[j], j == i ? BST_CHECKED : BST_UNCHECKED);
            Enable(m_hWnd, kNotation, !ReadOnly() && scope == kScopeExternal && i >= 2 && i <= 4);
            return TRUE;
        }
    switch (id) {
    case kValueMore:
        EditValue();
        return TRUE;
    case kSummary:
        OpenSummary(IDS_OTHER_SUMMARY);
        return TRUE;
    case kNewCopy:
        // Set first, because UpdateControls asks ReadOnly, which looks at newCopy.
        newCopy = true;
        UpdateControls();
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        ::SetFocus(::GetDlgItem(m_hWnd, kTitle));
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

int COtherEntityDlg::ValidateBindings() {
    if (ReadOnly()) return 1; // closes with nothing stored
    const SyntaxServices* syntax = model_->Syntax();
    XString title = ItemXText(m_hWnd, kTitle), name = ItemXText(m_hWnd, kName);
    if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kValue))) value = ItemXText(m_hWnd, kValue);
    XString publicId = ItemXText(m_hWnd, kPublic), systemId = ItemXText(m_hWnd, kSystem);
    XString notationName = ItemXText(m_hWnd, kNotation);

    // "#DEFAULT" is accepted besides ordinary names, except in the local model scope. Without
    // TextServices there is no comparison and the exception doesn't apply.
    bool isDefault = scope != kScopeLocalModel && TextServices::Instance() &&
                     name.Equals(TextServices::Instance()->visualOrder, AppString("#DEFAULT"));
    if (!name.Is(syntax->name) && !isDefault) {
        Warn(IDS_INVALID_NAME);
        CaretToStart(m_hWnd, kName);
        return 0;
    }
    if (!CheckNameAndTitle(name, title)) return 0;
    bool external = scope == kScopeExternal;
    // The notation is checked only where it will be used, so text left in the disabled edit cannot
    // block OK.
    bool withNotation = external && substitution >= 2 && substitution <= 4;
    if (withNotation && !notationName.Is(syntax->name)) {
        Warn(IDS_INVALID_NAME);
        CaretToStart(m_hWnd, kNotation);
        return 0;
    }

    // From here on no check can refuse the input, so the fields change together.
    StoreNameAndTitle(name, title);
    if (external) {
        StoreIdentifiers(publicId, systemId);
        // The parts of the other scope are cleared, so that ScopeOf finds the same scope at the
        // next opening: no text here, and no identifiers or notation in the local case.
        entity_->text.Clear();
        entity_->hasText = 0;
        entity_->notation =
            withNotation && !Blank(notationName) ? model_->GetNotation(notationName) : nullptr;
    } else {
        StoreIdentifiers(XString(), XString());
        entity_->text.Assign(value);
        entity_->hasText = 1;
        entity_->notation = nullptr;
    }
    entity_->kind = SubstitutionCode(scope, substitution);
    // An external entity gets 0 here, which also keeps it in the list of COtherEntitiesDlg. With
    // kScopeLocalModel, hasText and isParameter are both 1, and ScopeOf leads back to that scope.
    entity_->isParameter = scope == kScopeLocalModel ? 1 : 0;
    TakeComments();
    model_->SetModified(true);
    return 1;
}

// The dialog keeps only the pointer, so the caller's string must outlive it.
CEntityValueDlg::CEntityValueDlg(CWnd* parent, int32_t* position, XString* value, bool readOnly)
    : KitDialog(IDD_ENTITY_VALUE, parent, position), value_(value), readOnly_(readOnly) {}

BOOL CEntityValueDlg::OnInitDialog() {
    KitDialog::OnInitDialog();
    SetItemText(m_hWnd, kValueEdit, *value_);
    if (readOnly_) Enable(m_hWnd, kValueEdit, false);
    return TRUE;
}

BOOL CEntityValueDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Drops any selection when the edit gets the focus and puts the caret at the start, so that
    // the first key doesn't replace the whole value.
    if (LOWORD(wParam) == kValueEdit && HIWORD(wParam) == EN_SETFOCUS) {
        ::SendDlgItemMessageA(m_hWnd, kValueEdit, EM_SETSEL, 0, 0);
        return TRUE;
    }
    return KitDialog::OnCommand(wParam, lParam);
}

void CEntityValueDlg::OnOK() {
    // The caller's string changes only here, so a cancel or a read-only value leaves it as it was.
    if (!readOnly_) *value_ = WholeText(::GetDlgItem(m_hWnd, kValueEdit));
    KitDialog::OnOK();
}
